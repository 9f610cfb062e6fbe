// The centre of the Print module: one page of the print layout as it will
// print, on a canvas with a shadow, with rulers, margin and cell guides,
// cell dimension labels and the active photo outlined. The page is painted
// by the layout's own page painter, the one printers and files use.
#pragma once

#include "services/print/printlayout.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace pk::ui {

// Everything is in widget pixels except the layout, which is in points. The
// page shown is always clamped to the layout's pages; the pan is clamped so
// that a page that fits cannot move and a larger page stops 28 pixels inside
// the view. photoClicked comes for a left click (a press and release that
// moved at most 4 pixels) on a filled cell; viewChanged when the view's size
// or scale changed (resize, zoom mode, rulers), so that images may be needed
// at another size. The image provider is called while painting and must
// answer at once. GUI thread only.
class PrintPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    struct Guides
    {
        bool rulers = true;
        bool margins = true;
        bool cells = true;
        bool dimensions = false;

        friend bool operator==(const Guides &, const Guides &) = default;
    };

    // Width of the ruler bands.
    static constexpr int kRulerSize = 20;
    // What a fitted page leaves free on each side.
    static constexpr int kFitGap = 28;

    explicit PrintPreviewWidget(QWidget *parent = nullptr);

    void setPrintLayout(const pk::services::PrintLayout &layout, const QStringList &captions);
    const pk::services::PrintLayout &printLayout() const { return m_layout; }
    void setCaptions(const QStringList &captions);
    QStringList captions() const { return m_captions; }
    void setImageProvider(pk::services::PrintLayout::ImageProvider provider);

    void setCurrentPage(int page);
    int currentPage() const { return m_currentPage; }
    enum ZoomMode { FitPage = 0, ActualSize = 1 };
    // Takes the mode's number: ActualSize shows the page at 96 dpi, any other
    // number fits it into the view.
    void setZoomMode(int mode);
    int zoomMode() const { return m_zoomMode; }
    void setGuides(const Guides &guides);
    Guides guides() const { return m_guides; }
    void setUnits(int units);
    int units() const { return m_units; }
    void setHighlightedPhoto(int index);
    int highlightedPhoto() const { return m_highlightedPhoto; }
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }

    // Widget pixels per point; 1 without a page.
    double scale() const;
    // The view without the ruler bands.
    QRectF viewRect() const;
    // The page in widget pixels; null without a page.
    QRectF pageRect() const;
    QPointF pan() const { return m_pan; }
    bool hasPage() const;
    // The dots per inch page images are needed at: at least 24.
    int previewDpi() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The ruler units: 0 inches, 1 centimetres, 2 millimetres, any other
    // value points.
    static double pointsPerUnit(int units);
    static int unitDecimals(int units);
    static QString unitSuffix(int units);
    // points in the unit, in the default locale, with the unit's decimals.
    static QString formatLength(double points, int units);

    // The rulers' major step in units and its number of subdivisions for a
    // number of widget pixels per unit.
    struct RulerScale
    {
        int step = 1000;
        int subdivisions = 10;
    };
    static RulerScale rulerScale(double pixelsPerUnit, int units);

Q_SIGNALS:
    void photoClicked(int photoIndex);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF toWidget(const QRectF &points) const;
    void clampPan();
    void paintShadow(QPainter &painter, const QRectF &page) const;
    void paintGuides(QPainter &painter) const;
    void paintDimensions(QPainter &painter) const;
    void paintRulers(QPainter &painter) const;

    pk::services::PrintLayout m_layout;
    QStringList m_captions;
    pk::services::PrintLayout::ImageProvider m_imageProvider;
    int m_currentPage = 0;
    ZoomMode m_zoomMode = FitPage;
    Guides m_guides;
    int m_units = 0;
    int m_highlightedPhoto = -1;
    QString m_emptyText;
    QPointF m_pan;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
};

} // namespace pk::ui
