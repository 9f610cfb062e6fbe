// The photo list behind the window's grids and strips: one row per photo id
// of the current library query, in the query's order, with records read
// lazily in blocks and rows kept current after catalog changes.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/photorecord.h"

#include <QAbstractListModel>

#include <memory>

namespace pk::catalog {
class Catalog;
struct Query;
} // namespace pk::catalog

namespace pk::services {

class PhotoListModelPrivate;
class PreviewCache;

// The rows of one query over an open catalog (not owned), for views.
//
// GUI thread only, catalog reads included. Rows change only through setQuery
// (always a model reset, then countChanged and queryRefreshed, even for the
// same ids) and refresh (nothing at all when the ids are the same; otherwise
// removals from the last range to the first, insertions from the first range
// to the last, or a reset, then countChanged and queryRefreshed). Catalog
// changes restart a 60 ms single-shot timer that refreshes; a burst of
// changes gives one refresh after its last change. A develop-only change
// leaves the rows alone when neither membership nor order can depend on it.
// Changed photos get dataChanged at once (one range over all rows when more
// than 2000 changed). Between a change and the refresh, rows of removed
// photos have no record: their roles give invalid values.
//
// Records are read 256 rows at a time and at most 8192 stay cached. The
// photo id role never reads the catalog. A failed query gives no rows.
//
// Thumbnail and decoration roles give the preview cache's thumbnail of the
// row's photo: a null image while it is being made (asking starts the job),
// an invalid value without a preview cache. A ready or invalidated thumbnail
// gives dataChanged for its row with those two roles. The preview cache is
// not owned and must outlive the model.
class PhotoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    enum Role {
        PhotoIdRole = Qt::UserRole + 1, // 257
        RecordRole,
        FileNameRole,
        ThumbnailRole,
        RatingRole,
        FlagRole,
        LabelRole,
        HasAdjustmentsRole,
        IsVirtualCopyRole,
        StackCountRole,
        StackPositionRole,
        MissingRole,
        MetadataDirtyRole,
        CaptureTimeRole,
        AspectRatioRole, // 271
    };

    explicit PhotoListModel(pk::catalog::Catalog *catalog, PreviewCache *previews = nullptr,
                            QObject *parent = nullptr);
    ~PhotoListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the query and its rows with a model reset.
    void setQuery(const pk::catalog::Query &query);
    const pk::catalog::Query &query() const;
    // The row ids in query order.
    const PhotoIds &ids() const;

    // A copy of the row's record; a default record when the row is out of
    // range or the catalog no longer holds the photo.
    pk::catalog::PhotoRecord recordAt(int row) const;
    // The row of a photo id, or -1.
    int rowOf(PhotoId id) const;

public Q_SLOTS:
    // Runs the current query again and applies the difference.
    void refresh();

Q_SIGNALS:
    void countChanged(int count);
    void queryRefreshed();

private:
    friend class PhotoListModelPrivate;
    std::unique_ptr<PhotoListModelPrivate> d;
};

} // namespace pk::services
