// Speed of the slide painter: one slide of a 2496 x 1404 photo painted into a
// 1920 x 1080 frame with pan and zoom and five overlays, as the player paints
// every frame of a moving slide, and the same slide still, without motion or
// overlays. And the player's whole frame on a 1920 x 1080 stage: during a
// cross-fade with pan and zoom (the tick is 16 ms), and a still frame from a
// prepared image, with photos rendered by a real workspace's render service.
// And the Slideshow panel's syncControls.
#include "ui/output/slidepainter.h"
#include "ui/output/slideshowmodule.h"
#include "ui/output/slideshowplayer.h"
#include "benchmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/workspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

using namespace pk::ui;

namespace {

QImage benchPhoto()
{
    QImage image(2496, 1404, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 0xff);
    }
    return image;
}

void BM_PaintSlidePanZoomFiveOverlays(benchmark::State &state)
{
    SlideContent content;
    content.image = benchPhoto();
    content.title = QStringLiteral("Harbour at dawn");
    content.caption = QStringLiteral("Boats leaving before the fog lifts");
    content.fileName = QStringLiteral("IMG_2041.dng");
    content.rating = 3;
    content.index = 4;
    content.count = 36;
    SlideshowOptions options;
    options.panZoom = true;
    options.strokeBorder = true;
    options.title = {true, 3};
    options.caption = {true, 4};
    options.fileName = {true, 3};
    options.rating = {true, 0};
    options.counter = {true, 5};
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double progress = 0.0;
    for (auto _ : state) {
        frame.fill(Qt::black);
        QPainter painter(&frame);
        paintSlide(painter, QRectF(frame.rect()), content, options, progress, 2);
        painter.end();
        progress = progress >= 1.0 ? 0.0 : progress + 0.01;
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintSlidePanZoomFiveOverlays)->Unit(benchmark::kMillisecond);

void BM_PaintSlideStill(benchmark::State &state)
{
    SlideContent content;
    content.image = benchPhoto();
    const SlideshowOptions options;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::black);
        QPainter painter(&frame);
        paintSlide(painter, QRectF(frame.rect()), content, options, -1.0, 0);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintSlideStill)->Unit(benchmark::kMillisecond);

// A workspace with two large photos of smooth colours, written as JPEG files.
struct ShowFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    pk::catalog::PhotoIds ids;

    ShowFixture()
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Bench.pkcat")), &error);
        if (!workspace) {
            std::fprintf(stderr, "workspace: %s\n", qPrintable(error));
            return;
        }
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        const qint64 folderId = workspace->catalog()->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < 2; ++i) {
            QImage photo = benchPhoto().scaled(3000, 1688);
            if (i == 1)
                photo = photo.mirrored(true, false);
            const QString name = QStringLiteral("photo%1.jpg").arg(i);
            photo.save(folder + QLatin1Char('/') + name, "JPEG", 90);
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            record.fileName = name;
            record.fileType = QStringLiteral("JPG");
            record.width = photo.width();
            record.height = photo.height();
            records << record;
        }
        ids = workspace->catalog()->addPhotos(records);
    }
    ~ShowFixture()
    {
        if (workspace)
            workspace->close(false);
    }
};

// Runs the event loop until the condition holds or 60 s have gone.
template<typename Condition>
bool waitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

void BM_RenderFrameCrossFadePanZoom(benchmark::State &state)
{
    ShowFixture fixture;
    qint64 now = 1000000;
    SlideshowOptions options;
    options.panZoom = true;
    options.title = {true, 3};
    options.counter = {true, 5};
    SlideshowPlayer player;
    player.setClock([&now] { return now; });
    player.setOptions(options);
    player.setWorkspace(fixture.workspace.get());
    player.resize(1920, 1080);
    player.start(fixture.ids);
    const auto cached = [&](pk::catalog::PhotoId id) { return player.cachedPhotos().contains(id); };
    if (fixture.ids.size() != 2 || !waitFor([&] { return cached(fixture.ids[0]) && cached(fixture.ids[1]); })
        || !waitFor([&] { return player.state() == SlideshowPlayer::State::Playing; })) {
        state.SkipWithError("the photos were not rendered");
        return;
    }
    now += 5000;
    player.next();
    if (player.currentPhoto() != fixture.ids[1]) {
        state.SkipWithError("the cross-fade did not start");
        return;
    }
    const qint64 fadeStart = now;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Somewhere within the one-second fade, a new time every frame.
        now = fadeStart + 100 + (step++ * 16) % 800;
        QPainter painter(&frame);
        player.renderFrame(painter, QRectF(frame.rect()), 1.0);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RenderFrameCrossFadePanZoom)->Unit(benchmark::kMillisecond);

void BM_RenderFrameStillPrepared(benchmark::State &state)
{
    ShowFixture fixture;
    SlideshowPlayer player;
    player.setWorkspace(fixture.workspace.get());
    player.resize(1920, 1080);
    if (fixture.ids.isEmpty()) {
        state.SkipWithError("no photos");
        return;
    }
    player.setPreviewPhoto(fixture.ids[0], 0, 2);
    if (!waitFor([&] { return player.cachedPhotos().contains(fixture.ids[0]); })) {
        state.SkipWithError("the photo was not rendered");
        return;
    }
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        // The first frame prepares the scaled copy; the timed ones reuse it.
        QPainter painter(&frame);
        player.renderFrame(painter, QRectF(frame.rect()), 1.0);
    }
    for (auto _ : state) {
        QPainter painter(&frame);
        player.renderFrame(painter, QRectF(frame.rect()), 1.0);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RenderFrameStillPrepared)->Unit(benchmark::kMillisecond);

// The Slideshow panel shows every option again after each change: all its
// refreshers, the screen list, the preview's aspect and the count label.
void BM_SlideshowSyncControls(benchmark::State &state)
{
    SlideshowModule module;
    SlideshowOptions options;
    options.strokeBorder = true;
    options.caption = {true, 1};
    module.setOptions(options);
    for (auto _ : state)
        module.syncControls();
}
BENCHMARK(BM_SlideshowSyncControls)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
