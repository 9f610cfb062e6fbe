// The two-column tree of the Library's source panels and keyword list: name
// with icon and photo count, a height that follows the visible rows, and the
// drop handling of dragged photos and dragged rows.
#pragma once

#include "catalog/catalogtypes.h"

#include <QSet>
#include <QTreeWidget>

class QMimeData;

namespace pk::ui {

// Every row keeps its identifier (a row number, folder, collection or
// keyword id) as a 64-bit integer under Qt::UserRole in column 0, and its
// photo count as the text of column 1. The tree knows nothing of the
// catalog: its panels fill it and act on its signals. GUI thread only.
//
// Drops: photos ("application/x-pkor-photo-ids") are taken only on a row and
// only from a widget of this program; a source row (kSourceRowMimeType) only
// from this very tree, on a row or on the empty area. A drag without source
// (another program, a synthetic event) is foreign and refused. The drag
// functions below do the work of the drag events with the drag's source
// given, so that callers can drive them directly.
//
// The drop highlight never outlives its row: removing rows or clearing the
// tree forgets it.
class SourceTree : public QTreeWidget
{
    Q_OBJECT

public:
    using PhotoIds = pk::catalog::PhotoIds;

    // The MIME type of a dragged row; its payload is the row's identifier
    // in decimal ASCII.
    static const char *const kSourceRowMimeType;

    explicit SourceTree(QWidget *parent = nullptr);
    ~SourceTree() override;

    // The cap of the fitted height in pixels, 360 unless set. (Named apart
    // from QWidget's maximum height, which the fitting itself sets.)
    int maximumFitHeight() const { return m_maximumHeight; }
    void setMaximumFitHeight(int height) { m_maximumHeight = height; }
    int fittedHeight() const { return m_fittedHeight; }

    // Fixes the height to the visible rows (at least one row of at least
    // 22 pixels, plus 2), capped at maximumFitHeight. Runs on every expand and
    // collapse; panels call it after filling the tree.
    void fitHeightToContents();
    // Lets rows be dragged out (and dropped back) or makes the tree drop-only.
    void setRowDragEnabled(bool on);

    // The rows below parent that are not hidden, counting the rows below an
    // expanded row too.
    static int visibleRowCount(const QTreeWidgetItem *parent);
    // The identifiers of all expanded rows.
    static QSet<qint64> expandedIds(const QTreeWidget *tree);
    // The first row in pre-order whose identifier is id; null when none.
    static QTreeWidgetItem *findItem(const QTreeWidget *tree, qint64 id);
    // Column 1 shows the count, right-aligned in the dimmed text colour.
    static void setCount(QTreeWidgetItem *item, int count);
    // The identifier of a row; 0 for null.
    static qint64 itemId(const QTreeWidgetItem *item);

    // The source-row payload of an identifier and its reading: a value that
    // is not a decimal number reads as 0.
    static QByteArray rowPayload(qint64 id);
    static qint64 rowFromPayload(const QByteArray &payload);

    // Whether a drag of this data from this source may come in at all.
    bool acceptsDrag(const QMimeData *data, const QObject *source) const;
    // The drag handling: true when the drag is accepted at that point (in
    // viewport coordinates). dropAt emits photosDropped or rowDropped.
    bool dragEnterWith(const QMimeData *data, const QObject *source);
    bool dragMoveTo(const QMimeData *data, const QObject *source, const QPoint &position);
    void dragLeft();
    bool dropAt(const QMimeData *data, const QObject *source, const QPoint &position);
    // The row highlighted under a hovering drag; null when none.
    QTreeWidgetItem *dropTarget() const { return m_dropTarget; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The one type a row leaves as.
    QStringList mimeTypes() const override;
    // The payload of the first row; null for no rows (no drag starts).
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;

Q_SIGNALS:
    void photosDropped(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids);
    void rowDropped(qint64 draggedId, QTreeWidgetItem *target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropTarget(QTreeWidgetItem *item);
    void forgetDropTargetBelow(const QModelIndex &parent, int first, int last);

    int m_maximumHeight = 360;
    int m_fittedHeight = 0;
    QTreeWidgetItem *m_dropTarget = nullptr;
};

} // namespace pk::ui
