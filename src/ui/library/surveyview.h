// The Library's view for judging several photos at once: the selected photos
// laid out as large as the widget allows, each with a caption of stars, flag
// and colour label, the active one framed.
#pragma once

#include "catalog/catalogtypes.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace pk::catalog {
struct PhotoRecord;
} // namespace pk::catalog

namespace pk::ui {

class LibraryCore;

// Paints everything itself from the core's PhotoImageHub: at most 64 of the
// selected photos, in list order, with the number left out in a footer.
// Standard previews are asked for only while fewer than 10 photos are shown;
// scaled pixmaps are kept per photo until the picture or its size changes.
// Ratings, flags and labels are read at paint time. Inactive after
// construction, with no cells; while active every selection change rebuilds
// the cells. The core is not owned. GUI thread only.
class SurveyView : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    static constexpr int kMaxCells = 64;

    struct Cell
    {
        PhotoId id = 0;
        double aspect = 1.5;
        QRect cell;
        QRect image;
        QRect caption;
    };

    explicit SurveyView(LibraryCore *core, QWidget *parent = nullptr);
    ~SurveyView() override;

    void setActive(bool on);
    bool isActive() const { return m_active; }
    const QList<Cell> &cells() const { return m_cells; }
    // Selected photos beyond the first 64.
    int hidden() const { return m_hidden; }
    int hover() const { return m_hover; }
    // The footer's text; empty when nothing is left out.
    QString footerText() const;
    // The cell under a point (its image with the caption below), or -1.
    int cellAt(QPoint point) const;
    // The close button over a cell's image; empty for an empty image.
    static QRect closeButtonRect(const Cell &cell);
    // The number of scaled pixmaps held.
    int cachedPixmaps() const { return int(m_pixmaps.size()); }

    // Builds the cells from the selection, then lays them out.
    void rebuild();
    // Places the cells in the widget for the row count that covers the most area.
    void layoutCells();

Q_SIGNALS:
    void activated(pk::catalog::PhotoId id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct CachedPixmap
    {
        QPixmap pixmap;
        qint64 imageKey = 0;
    };

    pk::catalog::PhotoRecord record(PhotoId id) const;
    void setPhotoRating(PhotoId id, int rating);
    void setPhotoFlag(PhotoId id, int flag);

    LibraryCore *m_core = nullptr;
    QList<Cell> m_cells;
    QHash<PhotoId, CachedPixmap> m_pixmaps;
    bool m_active = false;
    int m_hover = -1;
    int m_hidden = 0;
    // Whether the last press hit a close button; the double click
    // that may follow that press must not open the photo now under it.
    bool m_pressClosed = false;
};

} // namespace pk::ui
