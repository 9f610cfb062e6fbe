// Shared helpers of the Develop tests: a real workspace over a catalog file in
// a temporary folder whose photos are JPEGs and DNGs written here, a develop
// session attached to it with two image views shown offscreen, and a gate in
// front of the render service's decoder that holds decodes in flight.
#pragma once

#include "dngwriter.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "imageio/decode.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pk::test {

// Holds every decode that passes it while closed, until it is opened or the
// decode's cancel flag is set. Counts the decodes and remembers whether one
// was a full-size decode (no target size). Closed for full-size decodes only,
// it lets the sized decodes of the canvas through and holds a refine render.
// `waiting` counts the decodes being held right now.
struct DecodeGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    bool fullClosed = false;
    std::atomic_int decodes{0};
    std::atomic_int fullDecodes{0};
    std::atomic_int waiting{0};

    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    void closeToFullDecodes()
    {
        std::lock_guard lock(mutex);
        fullClosed = true;
    }
    // Runs events until at least `count` decodes are held.
    bool waitUntilHolding(int count = 1)
    {
        return QTest::qWaitFor([this, count] { return waiting.load() >= count; }, kWaitMs);
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            closed = false;
            fullClosed = false;
        }
        changed.notify_all();
    }

    pk::services::RenderService::Decoder decoder()
    {
        return [this](const QString &path, const pk::imageio::DecodeOptions &options) {
            ++decodes;
            const bool full = !options.targetSize.isValid() || options.targetSize.isEmpty();
            if (full)
                ++fullDecodes;
            {
                std::unique_lock lock(mutex);
                const auto holds = [&] {
                    return (closed || (full && fullClosed)) && !pk::image::isCancelled(options.cancel);
                };
                if (holds()) {
                    ++waiting;
                    while (holds())
                        changed.wait_for(lock, std::chrono::milliseconds(2));
                    --waiting;
                }
            }
            if (pk::image::isCancelled(options.cancel)) {
                pk::imageio::DecodedImage cancelled;
                cancelled.error = QStringLiteral("Cancelled.");
                return cancelled;
            }
            return pk::imageio::decode(path, options);
        };
    }
};

// One photo file of a test catalog.
struct DevelopPhoto
{
    enum Kind { Jpeg, Dng, Corrupt, Empty };
    Kind kind = Jpeg;
    int width = 300;
    int height = 200;
    bool recordSize = true; // false: the record says 0 x 0
    // Paints the JPEG's pixels; a three-band picture when not given.
    std::function<void(QImage &)> paint;
};

// Red, green and blue bands with a black and a white square: something to
// tell a render from a grey picture, with clipped pixels at both ends.
inline void paintBands(QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QColor c = x < w / 3 ? QColor(200, 60, 40) : x < 2 * w / 3 ? QColor(60, 170, 80) : QColor(50, 90, 210);
            if (y < h / 4 && x < w / 4)
                c = QColor(0, 0, 0);
            else if (y < h / 4 && x >= 3 * w / 4)
                c = QColor(255, 255, 255);
            else if (y >= 3 * h / 4 && x < w / 4)
                c = QColor(255, 0, 0);
            image.setPixelColor(x, y, c);
        }
    }
}

inline QByteArray jpegBytes(const QImage &image, int quality = 92)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A DNG of width x height (linear RGB) with an embedded JPEG preview a
// quarter of its size, and an as-shot neutral that is not grey.
inline DngSpec developDng(int width, int height)
{
    DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.layout = DngSpec::Layout::Linear;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    spec.fill([width](int x, int) {
        return std::array<double, 3>{0.1 + 0.3 * x / width, 0.25, 0.2};
    });
    QImage preview(width / 4, height / 4, QImage::Format_RGB888);
    preview.fill(QColor(200, 100, 50));
    spec.previewJpeg = jpegBytes(preview);
    spec.previewWidth = preview.width();
    spec.previewHeight = preview.height();
    return spec;
}

// A catalog with the photos, opened as a workspace whose render service
// decodes through gate.
class DevelopWorkspace
{
public:
    explicit DevelopWorkspace(const QList<DevelopPhoto> &photos)
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Develop.pkcat")), &error);
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        workspace->renderService()->setDecoder(gate.decoder());
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        const qint64 folderId = catalog()->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        int number = 0;
        for (const DevelopPhoto &photo : photos) {
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            const QString stem = QStringLiteral("p%1").arg(number++, 3, 10, QLatin1Char('0'));
            const QString dng = stem + QStringLiteral(".dng");
            const QString jpg = stem + QStringLiteral(".jpg");
            switch (photo.kind) {
            case DevelopPhoto::Jpeg: {
                record.fileName = jpg;
                record.fileType = QStringLiteral("JPG");
                QImage image(photo.width, photo.height, QImage::Format_RGB32);
                if (photo.paint)
                    photo.paint(image);
                else
                    paintBands(image);
                image.save(QDir(folder).filePath(jpg), "JPG", 98);
                break;
            }
            case DevelopPhoto::Dng:
                record.fileName = dng;
                record.fileType = QStringLiteral("DNG");
                record.isRaw = true;
                writeDng(QDir(folder).filePath(dng), developDng(photo.width, photo.height));
                break;
            case DevelopPhoto::Corrupt: {
                record.fileName = jpg;
                record.fileType = QStringLiteral("JPG");
                QFile file(QDir(folder).filePath(jpg));
                file.open(QIODevice::WriteOnly);
                file.write(QByteArray("\xff\xd8\xff\xe0 not really a picture", 26));
                break;
            }
            case DevelopPhoto::Empty: {
                record.fileName = jpg;
                record.fileType = QStringLiteral("JPG");
                QFile file(QDir(folder).filePath(jpg));
                file.open(QIODevice::WriteOnly);
                break;
            }
            }
            record.width = photo.recordSize ? photo.width : 0;
            record.height = photo.recordSize ? photo.height : 0;
            record.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, number), QTimeZone::utc());
            records << record;
        }
        if (!records.isEmpty())
            ids = catalog()->addPhotos(records);
    }
    ~DevelopWorkspace()
    {
        gate.open();
        if (workspace)
            workspace->close(false);
    }

    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }
    pk::services::SelectionModel *selection() const { return workspace->selectionModel(); }
    pk::services::RenderService *renders() const { return workspace->renderService(); }
    QString pathOf(pk::catalog::PhotoId id) const
    {
        const pk::catalog::PhotoRecord record = catalog()->photo(id);
        return QDir(record.folderPath).filePath(record.fileName);
    }

    QTemporaryDir dir;
    DecodeGate gate;
    std::unique_ptr<pk::services::Workspace> workspace;
    pk::catalog::PhotoIds ids;
};

// A session on a workspace with the after- and before-view shown offscreen
// at device pixel ratio 1.
class SessionFixture
{
public:
    explicit SessionFixture(const QList<DevelopPhoto> &photos, QSize viewSize = QSize(300, 200))
        : space(std::make_unique<DevelopWorkspace>(photos))
    {
        after = std::make_unique<pk::ui::ImageView>();
        before = std::make_unique<pk::ui::ImageView>();
        for (pk::ui::ImageView *view : {after.get(), before.get()}) {
            view->setDevicePixelRatioOverride(1.0);
            view->resize(viewSize);
            view->show();
        }
        session = std::make_unique<pk::ui::DevelopSession>();
        session->setView(after.get());
        session->setBeforeView(before.get());
        session->setWorkspace(space->workspace.get());
    }
    ~SessionFixture()
    {
        // The window's order: the session lets the workspace go first.
        if (session)
            session->setWorkspace(nullptr);
        session.reset();
    }

    // Makes id the active photo and the session active, and waits until the
    // canvas settled.
    bool openSettled(pk::catalog::PhotoId id)
    {
        space->selection()->select(id);
        session->setActive(true);
        return waitSettled();
    }
    bool waitSettled()
    {
        return QTest::qWaitFor([this] { return session->isSettled(); }, kWaitMs);
    }

    std::unique_ptr<DevelopWorkspace> space;
    std::unique_ptr<pk::ui::ImageView> after;
    std::unique_ptr<pk::ui::ImageView> before;
    std::unique_ptr<pk::ui::DevelopSession> session;
};

} // namespace pk::test
