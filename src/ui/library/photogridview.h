// The thumbnail view of the window program: the Library's grid and the
// filmstrip's row of cells, painted cell by cell from a photo list model and
// marked from the shared selection.
#pragma once

#include "catalog/catalogtypes.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QList>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QMimeData;
class QPushButton;

namespace pk::services {
class PhotoListModel;
class SelectionModel;
} // namespace pk::services

namespace pk::ui {

// Shows the rows of a PhotoListModel (not owned) in model order and marks the
// photos of a SelectionModel (not owned). Every cell is painted here; scaled
// thumbnails are kept in a pixmap cache bounded by bytes. The view changes
// the selection itself and requests everything else through its signals.
// A model or selection model destroyed while set counts as absent.
// GUI thread only.
class PhotoGridView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    enum Mode { Grid = 0, Filmstrip = 1 };
    Q_ENUM(Mode)
    enum CellStyle { Standard = 0, Expanded = 1, ThumbnailOnly = 2 };
    Q_ENUM(CellStyle)

    struct GridMetrics
    {
        int columns = 1;
        int cellWidth = 100;
        int cellHeight = 100;
        int rows = 0;
    };

    // Where the parts of one cell go; a part that is not shown is empty.
    struct CellLayout
    {
        QRect cell;
        QRect thumbnailArea;
        QRect flagRect;
        QRect ratingRect;
        QRect labelRect;
        QRect headerRect;
        int starSize = 0;
    };

    // What a drag of photos carries: the ids, their MIME data and the pixmap.
    struct DragPackage
    {
        PhotoIds ids;
        std::unique_ptr<QMimeData> mimeData;
        QPixmap pixmap;
    };

    // The MIME type of dragged photo ids.
    static const char *const kPhotoIdsMimeType;
    // The byte bound of the pixmap cache, in KiB (192 MiB).
    static constexpr int kPixmapCacheKiB = 192 * 1024;

    explicit PhotoGridView(Mode mode, QWidget *parent = nullptr);
    ~PhotoGridView() override;

    Mode mode() const { return m_mode; }

    void setModel(pk::services::PhotoListModel *model);
    pk::services::PhotoListModel *model() const;
    void setSelectionModel(pk::services::SelectionModel *selection);
    pk::services::SelectionModel *selectionModel() const;

    // Kept in 96..420; the grid keeps its top row's photo at the top.
    void setThumbnailSize(int size);
    int thumbnailSize() const { return m_thumbnailSize; }
    void setCellStyle(CellStyle style);
    int cellStyle() const { return m_cellStyle; }
    void setEmptyState(const QString &text, const QString &buttonText);
    // What an empty list shows: the text and the button's text (none when empty).
    QString emptyText() const { return m_emptyText; }
    QString emptyButtonText() const;
    void setReorderEnabled(bool enabled);
    bool isReorderEnabled() const { return m_reorderEnabled; }

    void scrollTo(int row);
    void scrollToActive();

    // Geometry, all in viewport coordinates.
    GridMetrics layoutMetrics() const;
    QRect cellRect(int row) const;
    int indexAt(const QPoint &p) const;
    int firstVisibleIndex() const;
    int lastVisibleIndex() const;
    CellLayout cellLayout(int row) const;
    static QRect fitRect(const QRect &area, double aspect);
    // The insertion index of a drop at p: 0..row count.
    int dropIndexAt(const QPoint &p) const;
    // The insertion index the drop indicator shows; -1 when none.
    int dropRow() const { return m_dropRow; }

    // What a drag that starts at the row carries; empty ids for no row.
    DragPackage dragPackage(int row) const;
    // Whether photo ids of this MIME data, dragged from source, may be
    // dropped here: only from this very view while reordering is on.
    bool acceptsDrop(const QMimeData *data, const QObject *source) const;
    // Turns a drop of ids at p into reorderRequested.
    void requestReorder(const PhotoIds &ids, const QPoint &p);

    // The device pixel ratio used for cached pixmaps instead of the
    // viewport's, when positive.
    void setDevicePixelRatioOverride(double ratio);
    // The pixmap cache's current cost in KiB, and the pixmap held for a photo
    // (null when none).
    int pixmapCacheCost() const;
    QPixmap cachedPixmap(PhotoId id) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(pk::catalog::PhotoId id);
    void ratingClicked(pk::catalog::PhotoId id, int rating);
    void flagClicked(pk::catalog::PhotoId id);
    void labelClicked(pk::catalog::PhotoId id, const QPoint &globalPos);
    void stackBadgeClicked(pk::catalog::PhotoId id);
    void contextMenuRequested(pk::catalog::PhotoId id, const QPoint &globalPos);
    void reorderRequested(const pk::catalog::PhotoIds &ids, pk::catalog::PhotoId before);
    void emptyActionClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct CachedThumbnail
    {
        QPixmap pixmap;
        qint64 imageKey = 0;
    };

    int rowCount() const;
    PhotoId idAt(int row) const;
    QImage thumbnailAt(int row) const;
    // For a photo marked missing, the pixmap last painted for it: its file
    // can give no new thumbnail, so the cell keeps the last good one. Null
    // for other photos.
    QPixmap keptPixmap(int row) const;
    QRect fittedThumbnail(int row, const CellLayout &layout, QImage *image = nullptr) const;
    static QRect stackBadgeRect(const QRect &fitted, int count);
    double pixelRatio() const;
    void updateScrollBars();
    void updateEmptyButton();
    void repaintRows(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void paintCell(QPainter &painter, int row, const CellLayout &layout);
    void paintEmptyState(QPainter &painter);
    void moveCurrent(int target, bool extend);
    void startDrag();

    const Mode m_mode;
    QPointer<pk::services::PhotoListModel> m_model;
    QPointer<pk::services::SelectionModel> m_selection;
    QList<QMetaObject::Connection> m_modelConnections;
    QList<QMetaObject::Connection> m_selectionConnections;
    int m_thumbnailSize = 180;
    CellStyle m_cellStyle = Standard;
    bool m_reorderEnabled = false;
    QCache<PhotoId, CachedThumbnail> m_pixmapCache;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragStarted = false;
    PhotoId m_anchor = 0;
    int m_dropRow = -1;
    QString m_emptyText;
    QPushButton *m_emptyButton = nullptr;
    double m_ratioOverride = 0.0;
};

} // namespace pk::ui
