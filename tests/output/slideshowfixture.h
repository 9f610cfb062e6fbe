// Shared pieces of the slideshow player tests: a real workspace over a
// catalog of photos written as flat-coloured JPEG files (and DNG files with
// an embedded preview), a clock the test steps by hand, a decoder that keeps
// chosen photos rendering until the test lets them go, and helpers that run
// the player's tick and read its frames.
#pragma once

#include "dngwriter.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "imageio/decode.h"
#include "services/renderservice.h"
#include "services/workspace.h"
#include "ui/output/slideshowplayer.h"
#include "workspacetestaccess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <cmath>
#include <memory>

namespace pk::test {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::ui::SlideshowPlayer;

inline bool near(QRgb pixel, const QColor &expected, int tolerance = 14)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

inline QByteArray describe(QRgb pixel)
{
    return QByteArray::number(qRed(pixel)) + "," + QByteArray::number(qGreen(pixel)) + ","
        + QByteArray::number(qBlue(pixel));
}

#define VERIFY_NEAR(pixel, colour)                                                                               \
    QVERIFY2(::pk::test::near((pixel), (colour)),                                                               \
             QByteArray("pixel " + ::pk::test::describe(pixel) + " is not " + ::pk::test::describe((colour).rgb())) \
                 .constData())

// Options of a show that cuts from slide to slide, with no fade between:
// every frame shows one photo alone.
inline pk::ui::SlideshowOptions cutOptions()
{
    pk::ui::SlideshowOptions options;
    options.fadeDuration = 0;
    return options;
}

// Starts a show and waits for its first slide.
#define START_AND_PLAY(player, ...)                                                                     \
    do {                                                                                               \
        QVERIFY((player)->start(__VA_ARGS__));                                                         \
        QTRY_COMPARE((player)->state(), ::pk::ui::SlideshowPlayer::State::Playing);                    \
    } while (false)

// A clock that stands still until the test moves it.
struct SteppedClock
{
    qint64 time = 100000;
    SlideshowPlayer::Clock function()
    {
        return [this] { return time; };
    }
};

// Keeps every photo whose file name contains "held" decoding until release.
class HeldDecoder
{
public:
    pk::services::RenderService::Decoder function()
    {
        return [this](const QString &path, const pk::imageio::DecodeOptions &options) {
            if (path.contains(QStringLiteral("held"))) {
                QMutexLocker lock(&m_mutex);
                ++m_waiting;
                while (!m_released)
                    m_condition.wait(&m_mutex);
                --m_waiting;
            }
            return pk::imageio::decode(path, options);
        };
    }
    int waiting()
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        m_condition.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_released = false;
    int m_waiting = 0;
};

// A catalog in its own temporary folder, opened as a workspace, whose photos
// are JPEG files of one flat colour each.
class SlideshowWorkspace
{
public:
    SlideshowWorkspace()
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Show.pkcat")), &error);
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        QDir().mkpath(folder());
        folderId = catalog()->ensureFolder(folder());
    }
    ~SlideshowWorkspace()
    {
        held.release();
        if (workspace)
            workspace->close(false);
    }

    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }
    pk::services::RenderService *renders() const { return workspace->renderService(); }
    QString folder() const { return dir.filePath(QStringLiteral("shoot")); }

    // Writes a JPEG of the colour (no file when write is false) and records it.
    PhotoId addJpeg(const QString &name, const QColor &colour, bool write = true)
    {
        if (write) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colour);
            if (!image.save(folder() + QLatin1Char('/') + name, "JPEG", 95))
                qFatal("could not write %s", qPrintable(name));
        }
        return record(name, QStringLiteral("JPG"), false);
    }

    // Writes the picture as a JPEG and records it.
    PhotoId addImage(const QString &name, const QImage &image)
    {
        if (!image.save(folder() + QLatin1Char('/') + name, "JPEG", 95))
            qFatal("could not write %s", qPrintable(name));
        return record(name, QStringLiteral("JPG"), false);
    }

    // A raw file of mid grey whose embedded preview is the colour (none
    // for an invalid colour).
    PhotoId addDng(const QString &name, const QColor &preview)
    {
        QImage previewImage(160, 120, QImage::Format_RGB888);
        previewImage.fill(preview);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        previewImage.save(&buffer, "JPEG", 95);
        DngSpec spec;
        spec.width = 96;
        spec.height = 72;
        spec.layout = DngSpec::Layout::Linear;
        spec.fill([](int, int) { return std::array<double, 3>{0.18, 0.18, 0.18}; });
        if (preview.isValid()) {
            spec.previewJpeg = jpeg;
            spec.previewWidth = 160;
            spec.previewHeight = 120;
        }
        if (!writeDng(folder() + QLatin1Char('/') + name, spec))
            qFatal("could not write %s", qPrintable(name));
        return record(name, QStringLiteral("DNG"), true);
    }

    PhotoIds addColours(const QList<QColor> &colours)
    {
        PhotoIds ids;
        for (int i = 0; i < colours.size(); ++i)
            ids << addJpeg(QStringLiteral("photo%1.jpg").arg(i), colours.at(i));
        return ids;
    }

    // Opens the catalog again read-only, as a catalog on a locked share.
    void reopenReadOnly()
    {
        const QString path = workspace->catalogPath();
        workspace->close(false);
        workspace.reset();
        QString error;
        std::unique_ptr<pk::catalog::Catalog> readOnly = pk::catalog::Catalog::openReadOnly(path, &error);
        if (!readOnly)
            qFatal("read-only catalog: %s", qPrintable(error));
        workspace = pk::services::WorkspaceTestAccess::adopt(std::move(readOnly));
    }

    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    qint64 folderId = 0;
    HeldDecoder held;

private:
    PhotoId record(const QString &name, const QString &type, bool raw)
    {
        pk::catalog::PhotoRecord record;
        record.folderId = folderId;
        record.fileName = name;
        record.fileType = type;
        record.isRaw = raw;
        record.width = 160;
        record.height = 120;
        const PhotoIds ids = catalog()->addPhotos({record});
        if (ids.size() != 1)
            qFatal("could not record %s: %s", qPrintable(name), qPrintable(catalog()->lastError()));
        return ids.constFirst();
    }
};

inline QTimer *playerTimer(SlideshowPlayer *player, const char *name)
{
    return player->findChild<QTimer *>(QString::fromLatin1(name));
}

// Runs one tick of the player now, as its 16 ms timer would.
inline void tick(SlideshowPlayer *player)
{
    QTimer *timer = playerTimer(player, "slideshow.tickTimer");
    if (timer && timer->isActive())
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Moves the clock and lets the tick see it.
inline void step(SlideshowPlayer *player, SteppedClock &clock, qint64 ms)
{
    clock.time += ms;
    tick(player);
}

inline QImage frame(SlideshowPlayer *player)
{
    return player->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb centre(SlideshowPlayer *player)
{
    const QImage image = frame(player);
    return image.pixel(image.width() / 2, image.height() / 2);
}

inline bool cached(SlideshowPlayer *player, PhotoId id)
{
    return player->cachedPhotos().contains(id);
}

// A player of the workspace on the stepped clock, shown offscreen at 480 x 270.
inline std::unique_ptr<SlideshowPlayer> makePlayer(SlideshowWorkspace &fixture, SteppedClock &clock,
                                                   const pk::ui::SlideshowOptions &options, QWidget *parent = nullptr)
{
    auto player = std::make_unique<SlideshowPlayer>(parent);
    player->setClock(clock.function());
    player->setOptions(options);
    player->setWorkspace(fixture.workspace.get());
    player->resize(480, 270);
    if (parent)
        parent->show();
    else
        player->show();
    if (!QTest::qWaitForWindowExposed(player->window()))
        qWarning("the player's window was not exposed");
    return player;
}

} // namespace pk::test
