// Shared pieces of the photo grid tests: a real workspace whose photos are
// JPEG files beside the catalog, a photo list model over them (with or
// without the workspace's preview cache), the workspace's selection, and
// helpers that size a view's viewport and read its pixels.
#pragma once

#include "libraryfixture.h"

#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "ui/library/photogridview.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace pk::test {

// One photo of a grid test: its file is a solid JPEG of the given size, and
// the record carries the marks.
struct GridPhoto
{
    int width = 300;
    int height = 200;
    int rating = 0;
    int flag = 0;
    QString label;
    bool edited = false;
    bool dirty = false;
    bool missing = false;
    bool recordSize = true; // false: the record has width and height 0
};

inline const QColor kThumbnailColor(40, 160, 220);

class GridFixture
{
public:
    // previews: whether the model asks the workspace's preview cache for thumbnails.
    explicit GridFixture(const QList<GridPhoto> &photos, bool previews = true)
    {
        const QString folder = space.dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        QList<pk::catalog::PhotoRecord> records;
        int number = 0;
        for (const GridPhoto &photo : photos) {
            pk::catalog::PhotoRecord record;
            record.folderId = space.folderId;
            record.fileName = QStringLiteral("p%1.jpg").arg(number++, 5, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("JPG");
            record.width = photo.recordSize ? photo.width : 0;
            record.height = photo.recordSize ? photo.height : 0;
            record.rating = photo.rating;
            record.flag = pk::catalog::flagFromValue(photo.flag);
            record.label = photo.label;
            record.hasAdjustments = photo.edited;
            record.metadataDirty = photo.dirty;
            record.missing = photo.missing;
            record.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()).addSecs(60 * number);
            if (!photo.missing) {
                QImage image(photo.width, photo.height, QImage::Format_RGB32);
                image.fill(kThumbnailColor);
                image.save(QDir(folder).filePath(record.fileName), "JPG", 95);
            }
            records << record;
        }
        if (!records.isEmpty())
            ids = space.catalog()->addPhotos(records);
        makeModel(previews);
    }

    void makeModel(bool previews)
    {
        model = std::make_unique<pk::services::PhotoListModel>(space.catalog(),
                                                               previews ? space.workspace->previewCache() : nullptr);
        model->setQuery(pk::catalog::Query());
    }

    pk::services::SelectionModel *selection() const { return space.selection(); }

    // Asks for every row's thumbnail and waits until all are in memory.
    bool waitForThumbnails(int first = 0, int last = -1)
    {
        if (last < 0)
            last = model->rowCount() - 1;
        auto ready = [&] {
            for (int row = first; row <= last; ++row) {
                if (model->data(model->index(row), pk::services::PhotoListModel::ThumbnailRole)
                        .value<QImage>()
                        .isNull())
                    return false;
            }
            return true;
        };
        return QTest::qWaitFor(ready, kWaitMs);
    }

    LibraryWorkspace space;
    std::unique_ptr<pk::services::PhotoListModel> model;
    pk::catalog::PhotoIds ids;
};

// The fixture's workspace with the fixture's own photo list, which holds
// the photos it wrote.
inline pk::ui::ModuleContext viewContext(GridFixture &fixture)
{
    pk::ui::ModuleContext context = fixture.space.context();
    context.photoList = fixture.model.get();
    return context;
}

// Resizes the view so that its viewport is exactly w x h.
inline void setViewportSize(QWidget *view, QWidget *viewport, int w, int h)
{
    for (int i = 0; i < 3 && viewport->size() != QSize(w, h); ++i) {
        view->resize(w + view->width() - viewport->width(), h + view->height() - viewport->height());
        QCoreApplication::processEvents();
    }
}

// The viewport as painted now, at one image pixel per logical pixel.
inline QImage grabViewport(pk::ui::PhotoGridView &view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether two colours differ by at most tolerance in each channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether every pixel of the rectangle has colour c exactly.
inline bool allPixels(const QImage &image, const QRect &rect, const QColor &c)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() != c.rgb())
                return false;
    return true;
}

// Whether some pixel of the rectangle is within tolerance of c.
inline bool anyPixelNear(const QImage &image, const QRect &rect, const QColor &c, int tolerance = 24)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixelColor(x, y), c, tolerance))
                return true;
    return false;
}

} // namespace pk::test
