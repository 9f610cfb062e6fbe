// The Library's navigator: a small picture of the active photo with a frame
// round the part the loupe shows, panning by click and drag, and the zoom
// buttons Fit, Fill, 1:1 and a ratio chosen from a menu.
#pragma once

#include "catalog/catalogtypes.h"
#include "ui/widgets/imageview.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace pk::ui {

class LibraryCore;
class NavigatorPanel;

// The picture. Shows whatever the core's PhotoImageHub holds of the active
// photo (never asking for a standard preview) and, while the navigated view
// is zoomed in far enough to pan, a frame round its visible region. A left
// click or drag centres the view on that point, clamped to the picture. A new
// photo keeps the previous picture until its own arrives. GUI thread only.
class NavigatorWidget : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    NavigatorWidget(LibraryCore *core, NavigatorPanel *parent = nullptr);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

    void setImageView(ImageView *view);
    ImageView *imageView() const { return m_view; }
    // Takes the hub's current picture of the active photo and repaints.
    void refresh();
    PhotoId photo() const { return m_photoId; }
    QImage image() const { return m_image; }
    // Where the picture is drawn: inside a 4-pixel border, aspect kept,
    // centred; empty without picture.
    QRect imageRect() const;
    // The frame of the view's visible region; empty unless the view shows a
    // photo larger than itself and is visible.
    QRectF viewRect() const;
    // Centres the view on the picture point under position.
    void centerOn(QPointF position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    LibraryCore *m_core = nullptr;
    QPointer<ImageView> m_view;
    QImage m_image;
    QPixmap m_scaledPixmap;
    PhotoId m_photoId = 0;
};

// The navigator section: the picture above a row of zoom buttons. The panel
// never zooms the view itself: its buttons emit zoomRequested (mode 0 Fit,
// 1 Fill, 2 Ratio; ratio 0 for Fit and Fill), which the Library module
// applies, and their checked states follow the view's zoom signals. The view
// is not owned and may go away at any time. GUI thread only.
class NavigatorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NavigatorPanel(LibraryCore *core, QWidget *parent = nullptr);

    void setImageView(ImageView *view);
    ImageView *imageView() const { return m_view; }
    NavigatorWidget *navigator() const { return m_navigator; }
    // The ratio the ratio button applies (2 until another is chosen).
    double ratio() const { return m_ratio; }
    // Checks the buttons that match the view's zoom; none without a view.
    void updateButtons();

    // The ratios of the menu, in its order.
    static QList<double> menuRatios();

Q_SIGNALS:
    void zoomRequested(int mode, double ratio);

private:
    LibraryCore *m_core = nullptr;
    NavigatorWidget *m_navigator = nullptr;
    QPointer<ImageView> m_view;
    QToolButton *m_fitButton = nullptr;
    QToolButton *m_fillButton = nullptr;
    QToolButton *m_oneToOneButton = nullptr;
    QToolButton *m_ratioButton = nullptr;
    double m_ratio = 2.0;
};

} // namespace pk::ui
