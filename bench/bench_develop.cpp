// How the Develop module feels: the develop session on a real workspace with
// a 6000 x 4000 14-bit RGGB DNG (embedded 1620 x 1080 JPEG preview) and a
// typical edit, its after-view an image view shown offscreen at device pixel
// ratio 1. Wall time with CPU time beside it.
//
//   SettledChange/<w>/<h>: one Exposure change on a settled canvas with the
//       standard decode cached, until the new picture is in the view;
//       median and 95th percentile in the counters.
//   Drag: Exposure moved by a 60 Hz timer for 3 s; the session's latency
//       figures, pictures a second, the longest event-loop turn and the
//       session's own work per value change.
//   OpenPhoto: a photo with nothing cached (embedded preview, first render)
//       and with its standard decode cached.
//   ClippingOverlay: re-presenting a settled 2560 x 1440 picture with both
//       clipping flags (conversion and overlay on one pool thread).
//   Refine/<zoom %>: the refine render of the visible region with the full
//       decode cached.
//   RefineRender/<zoom %>: the same render alone, synchronously through the
//       render service.
#include "benchmain.h"

#include "../tests/common/dngwriter.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/develop/clippingoverlay.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using pk::develop::DevelopSettings;
using pk::services::Workspace;
using pk::ui::DevelopSession;
using pk::ui::ImageView;

namespace {

// The directory is made on the first call and shared by the catalog and the photos. As a function
// static it outlives the Fixture in main, so the files are removed only after the workspace that
// uses them is gone.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// White balance, exposure, contrast, highlights and shadows, HSL, sharpening
// and luminance noise reduction: the render driver benchmark's typical edit.
DevelopSettings typicalEdit()
{
    // Exposure 0.35 is also the value from which the benchmarks below start their own changes.
    const char *json = R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "exposure":0.35,"contrast":18,"highlights":-40,"shadows":30,
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "detail":{"sharpenAmount":40,"luminanceNoise":25}})";
    QList<QString> problems;
    return DevelopSettings::applyJson(DevelopSettings::defaults(true),
                                      QJsonDocument::fromJson(QByteArray(json)).object(), &problems, false);
}

// Returns the path on success and an empty string when writing fails, which is what make() tests
// for.
QString writeBenchDng(const QString &path)
{
    pk::test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.layout = pk::test::DngSpec::Layout::Cfa;
    // 16383 is 2^14 - 1, the largest 14-bit sample.
    spec.whiteLevel = 16383;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    spec.fill([](int x, int y) {
        const double fx = x / 6000.0;
        const double fy = y / 4000.0;
        // A checkerboard of 40-pixel squares: at (40, 0) the sum is 1 and 0.05 is added, at (40,
        // 40) it is 2 and nothing is. Red peaks near 0.6, green near 0.5 and blue at 0.35, so no
        // sample reaches the white level.
        const double ripple = 0.05 * (((x / 40) + (y / 40)) % 2);
        return std::array<double, 3>{0.05 + 0.5 * fx + ripple, 0.1 + 0.4 * fy, 0.3 - 0.2 * fx + ripple};
    });
    QImage preview(1620, 1080, QImage::Format_RGB888);
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            preview.setPixelColor(x, y, QColor(40 + x % 200, 60 + y % 150, 90));
    // The buffer writes straight into spec.previewJpeg, so the JPEG has to be saved before
    // writeDng() reads the spec.
    QBuffer buffer(&spec.previewJpeg);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "JPEG", 90);
    spec.previewWidth = preview.width();
    spec.previewHeight = preview.height();
    return pk::test::writeDng(path, spec) ? path : QString();
}

// Processes events until done() holds (at most limitMs).
bool waitUntil(const std::function<bool()> &done, int limitMs = 120000)
{
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. Callers that wait for a new picture must therefore also count a signal. The limit is
    // checked only between batches of events, so a long handler can overrun it.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Members are destroyed in reverse order: the session first, then the view and the workspace, to
// which it was given plain pointers. Keep the session declared last.
struct Fixture
{
    std::unique_ptr<Workspace> workspace;
    pk::catalog::PhotoIds ids;
    std::unique_ptr<ImageView> view;
    std::unique_ptr<DevelopSession> session;

    // Builds the whole setup in order and returns false at the first step that fails, including a
    // session that has not settled within waitUntil()'s two minutes.
    bool make()
    {
        QString error;
        workspace = Workspace::create(scratch().filePath(QStringLiteral("Develop.pkcat")), &error);
        if (!workspace)
            return false;
        const QString folder = scratch().filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        const QString first = writeBenchDng(QDir(folder).filePath(QStringLiteral("a.dng")));
        // The second photo is a byte copy under another path, so opening either one costs the same
        // work while its cached decode can be dropped by path.
        if (first.isEmpty() || !QFile::copy(first, QDir(folder).filePath(QStringLiteral("b.dng"))))
            return false;
        const qint64 folderId = workspace->catalog()->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        for (const char *name : {"a.dng", "b.dng"}) {
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            record.fileName = QString::fromLatin1(name);
            record.fileType = QStringLiteral("DNG");
            record.isRaw = true;
            // These must match the size that writeBenchDng() gives the DNG.
            record.width = 6000;
            record.height = 4000;
            records << record;
        }
        ids = workspace->catalog()->addPhotos(records);
        // Both photos get the same edit, so switching between them compares like with like.
        workspace->developController()->setSettings(ids, typicalEdit(), QStringLiteral("Typical"));
        view = std::make_unique<ImageView>();
        view->setDevicePixelRatioOverride(1.0);
        view->resize(1600, 1000);
        view->show();
        session = std::make_unique<DevelopSession>();
        session->setView(view.get());
        session->setWorkspace(workspace.get());
        workspace->selectionModel()->select(ids[0]);
        session->setActive(true);
        // Waiting here keeps the first render out of whichever benchmark runs first.
        return waitUntil([this] { return session->isSettled(); });
    }

    // Changes the canvas size and waits for the render that follows, so that it does not fall into
    // the caller's timed loop. With the size unchanged there is nothing to wait for.
    void resize(QSize size)
    {
        if (view->size() == size)
            return;
        view->resize(size);
        session->viewSizeChanged();
        waitUntil([this] { return session->isSettled(); });
    }
};

// Benchmark functions receive only a State, so the fixture reaches them through this pointer.
// main() owns it and sets it before the benchmarks run. They all share one session, so the size,
// zoom and clipping flags one of them leaves behind are what the next one finds.
Fixture *g_fixture = nullptr;

// Picks the nearest measured value without interpolating; an empty list gives 0. For 20 values, p
// = 0.5 gives 9.5 + 0.5 = index 10, and p = 0.95 gives 18.05 + 0.5, cut to index 18, the second
// largest. The vector is taken by value so that sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void BM_SettledChange(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(int(state.range(0)), int(state.range(1))));
    std::vector<double> times;
    double exposure = 0.35;
    for (auto _ : state) {
        // Exposure climbs by 0.05 and falls back to 0.2 once it is above 0.5, so each iteration
        // sets a value other than the one before and there is a real change to render.
        exposure = exposure > 0.5 ? 0.2 : exposure + 0.05;
        int shown = 0;
        // Connected before the edit so that no picture is missed, and disconnected at the end of
        // the iteration because the lambda refers to a counter that lives only that long.
        QMetaObject::Connection c =
            QObject::connect(f.session.get(), &DevelopSession::imageChanged, [&shown] { ++shown; });
        QElapsedTimer clock;
        clock.start();
        f.session->applyEdit([exposure](DevelopSettings &s) { s.exposure = exposure; }, QString());
        // Both conditions are needed: the count proves that a picture arrived after this edit, and
        // the settled state that no further one is due.
        waitUntil([&] { return shown > 0 && f.session->isSettled(); });
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(c);
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
}

void BM_Drag(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(1600, 1000));
    for (auto _ : state) {
        // Attaching the workspace again zeroes the session's figures.
        state.PauseTiming();
        f.session->setWorkspace(nullptr);
        f.session->setWorkspace(f.workspace.get());
        waitUntil([&] { return f.session->isSettled(); });
        state.ResumeTiming();
        // The render that follows attaching is already in these figures, so the drag's own share
        // is the difference from this snapshot.
        const pk::ui::RenderStats before = f.session->stats();
        // Canvas jobs ended (finished or dropped) since the drag began.
        int ended = 0;
        // A preliminary result does not end a job, so it is skipped and the job is counted once.
        // The tag keeps other renders, such as the detail render, out of the count.
        QMetaObject::Connection finished = QObject::connect(
            f.workspace->renderService(), &pk::services::RenderService::renderFinished,
            [&ended](const pk::services::RenderResult &r) {
                if (r.tag == QStringLiteral("develop-canvas") && !r.preliminary)
                    ++ended;
            });
        QMetaObject::Connection dropped = QObject::connect(
            f.workspace->renderService(), &pk::services::RenderService::renderDropped,
            [&ended](quint64, const QString &tag) {
                if (tag == QStringLiteral("develop-canvas"))
                    ++ended;
            });
        // The largest gap between two turns of a 1 ms timer.
        QElapsedTimer gapClock;
        // Zero means that no tick has come yet. The first tick only sets the starting point, so
        // the time to get the timer going is not taken for a gap. A handler that blocks the event
        // loop for 20 ms shows up as a gap of at least about that length.
        qint64 lastTick = 0;
        qint64 largestGap = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = gapClock.nsecsElapsed();
            if (lastTick > 0)
                largestGap = std::max(largestGap, now - lastTick);
            lastTick = now;
        });
        // The maximum is collected here from each statsChanged, so latencies from before the drag
        // do not enter it.
        double dragMax = 0;
        QMetaObject::Connection latency = QObject::connect(f.session.get(), &DevelopSession::statsChanged, [&] {
            dragMax = std::max(dragMax, f.session->stats().lastLatencyMs);
        });
        int maxInFlight = 0;
        double ownWorkNs = 0;
        int changes = 0;
        QTimer tick;
        // 16 ms is 62.5 changes a second, so about 187 in 3 s. At 0.01 each they take Exposure
        // from 0.35 to roughly 2.2.
        tick.setInterval(16);
        QElapsedTimer drag;
        double value = 0.35;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            value += 0.01;
            QElapsedTimer own;
            own.start();
            f.session->applyLive([value](DevelopSettings &s) { s.exposure = value; });
            // Only the time until applyLive() returns is added, that is, what a value change costs
            // the UI thread itself.
            ownWorkNs += double(own.nsecsElapsed());
            ++changes;
            // Jobs started since the snapshot minus jobs ended since then: 5 started and 4 ended
            // leave 1 in flight. It is sampled right after each change, when a new job may just
            // have been started.
            maxInFlight = std::max(maxInFlight, f.session->stats().rendersStarted - before.rendersStarted - ended);
        });
        gapClock.start();
        probe.start();
        // The live changes must lie between beginEdit() and commitEdit(), so the timer is stopped
        // before the commit.
        f.session->beginEdit();
        drag.start();
        tick.start();
        // This wait also runs the event loop that delivers the tick and probe timers; without it
        // no change would be made.
        waitUntil([&] { return drag.elapsed() >= 3000; });
        tick.stop();
        f.session->commitEdit(QString());
        // Settling before the figures are read lets the picture of the last change count too.
        waitUntil([&] { return f.session->isSettled(); });
        probe.stop();
        // These lambdas refer to locals of this iteration while their senders live on, so they
        // must be disconnected. The two timers are locals themselves and take their connections
        // with them.
        QObject::disconnect(finished);
        QObject::disconnect(dropped);
        QObject::disconnect(latency);
        const pk::ui::RenderStats after = f.session->stats();
        const int frames = after.framesShown - before.framesShown;
        // The session keeps a mean over all its pictures, so mean times count restores the sums.
        // With 2 pictures at 50 ms before and 12 at 30 ms after, the drag's 10 pictures average
        // (360 - 100) / 10 = 26 ms.
        const double dragMean = frames > 0 ? (after.meanLatencyMs * after.framesShown
                                              - before.meanLatencyMs * before.framesShown) / frames
                                           : 0.0;
        state.counters["frames_per_s"] = frames / 3.0;
        // Taken without subtracting the snapshot, so it counts from the attaching of the
        // workspace.
        state.counters["drops"] = after.rendersDropped;
        state.counters["mean_latency_ms"] = dragMean;
        state.counters["max_latency_ms"] = dragMax;
        state.counters["max_in_flight"] = maxInFlight;
        state.counters["largest_gap_ms"] = double(largestGap) / 1e6;
        state.counters["own_work_per_change_ms"] = changes ? ownWorkNs / changes / 1e6 : 0;
    }
}

void BM_OpenPhoto(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(1600, 1000));
    // Argument 1: the standard decode is cached; 0: nothing is cached for the file.
    const bool cached = state.range(0) != 0;
    // This has to be the file of ids[1], the photo selected in the timed part, or the wrong decode
    // would be cached or evicted.
    const QString path = QDir(scratch().filePath(QStringLiteral("shoot"))).filePath(QStringLiteral("b.dng"));
    std::vector<double> preliminary;
    std::vector<double> rendered;
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the first photo makes the timed selection a real change in every
        // iteration. This and the preparation of the cache happen while timing is paused.
        f.workspace->selectionModel()->select(f.ids[0]);
        waitUntil([&] { return f.session->isSettled(); });
        if (cached)
            f.workspace->renderService()->decode(path, pk::services::PreviewSize::Standard);
        else
            f.workspace->renderService()->evictFile(path);
        state.ResumeTiming();
        // Zero stands for not seen yet, so only the first preliminary result sets the time.
        double early = 0;
        int shown = 0;
        QElapsedTimer clock;
        QMetaObject::Connection b = QObject::connect(f.workspace->renderService(),
                                                     &pk::services::RenderService::renderFinished,
                                                     [&](const pk::services::RenderResult &r) {
                                                         if (r.preliminary && early == 0)
                                                             early = double(clock.nsecsElapsed()) / 1e6;
                                                     });
        QMetaObject::Connection c =
            QObject::connect(f.session.get(), &DevelopSession::imageChanged, [&shown] { ++shown; });
        clock.start();
        f.workspace->selectionModel()->select(f.ids[1]);
        // The load itself emits imageChanged once; the render is the second.
        waitUntil([&] { return shown >= 2 && f.session->isSettled(); });
        rendered.push_back(double(clock.nsecsElapsed()) / 1e6);
        // A run without a preliminary result adds no value, and when none had one the counter is
        // left out rather than shown as 0.
        if (early > 0)
            preliminary.push_back(early);
        QObject::disconnect(b);
        QObject::disconnect(c);
    }
    state.counters["first_render_ms"] = percentile(rendered, 0.5);
    if (!preliminary.empty())
        state.counters["embedded_preview_ms"] = percentile(preliminary, 0.5);
}

void BM_ClippingOverlay(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(2560, 1440));
    bool on = false;
    for (auto _ : state) {
        // The flags flip each time so that every call changes something. Half of the ten
        // iterations thus turn the overlay on and half turn it off, and the reported time is the
        // mean of both.
        on = !on;
        int shown = 0;
        QMetaObject::Connection c =
            QObject::connect(f.session.get(), &DevelopSession::imageChanged, [&shown] { ++shown; });
        f.session->setClipping(on, on);
        waitUntil([&] { return shown > 0 && f.session->isSettled(); });
        QObject::disconnect(c);
    }
    // Leaves the shared session without the overlay for the benchmarks that follow.
    f.session->setClipping(false, false);
    waitUntil([&] { return f.session->isSettled(); });
}

// The overlay pass alone, as one pool thread runs it on a 2560 x 1440
// picture in which a tenth of the pixels clip at either end.
void BM_ClippingOverlayPass(benchmark::State &state)
{
    QImage plain(2560, 1440, QImage::Format_RGB32);
    for (int y = 0; y < plain.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(plain.scanLine(y));
        for (int x = 0; x < plain.width(); ++x) {
            // v runs from -22 to 277. Blue is 0 for v up to 9 and green is 255 for v from 246,
            // which is 32 of 300 values, or about 11 %, at each end.
            const int v = (x * 7 + y * 3) % 300 - 22;
            const int c = std::clamp(v, 0, 255);
            row[x] = qRgb(c, std::clamp(c + 9, 0, 255), std::max(0, c - 9));
        }
    }
    for (auto _ : state) {
        const QImage shown = pk::ui::withClipping(plain, true, true, 0xff2050c0, 0xffe02020);
        benchmark::DoNotOptimize(shown.constBits());
    }
}

void BM_Refine(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(1600, 1000));
    const QString path = f.session->sourcePath();
    // Decoded before the loop, so the iterations time the render and not the reading of the raw
    // file.
    f.workspace->renderService()->decode(path, pk::services::PreviewSize::Full);
    const double zoom = double(state.range(0)) / 100.0;
    f.view->setZoomRatio(zoom);
    double exposure = 0.35;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        exposure = exposure > 0.5 ? 0.2 : exposure + 0.05;
        // The edit and its canvas render are done while timing is paused; the timed part begins
        // with the wait for the refine pass.
        f.session->applyEdit([exposure](DevelopSettings &s) { s.exposure = exposure; }, QString());
        waitUntil([&] { return f.session->isSettled(); });
        bool requested = false;
        QElapsedTimer clock;
        // The clock starts when the refine timer fires, so refine_ms leaves out the timer's delay,
        // which the benchmark's own time includes.
        QMetaObject::Connection a = QObject::connect(f.session->refineTimer(), &QTimer::timeout, [&] {
            requested = true;
            clock.start();
        });
        state.ResumeTiming();
        bool done = false;
        QMetaObject::Connection b = QObject::connect(f.workspace->renderService(),
                                                     &pk::services::RenderService::renderFinished,
                                                     [&](const pk::services::RenderResult &r) {
                                                         if (r.tag == QStringLiteral("develop-detail"))
                                                             done = true;
                                                     });
        // A finished render is not enough: the detail image must also have reached the view.
        waitUntil([&] { return done && !f.view->detailImage().isNull(); });
        // If the timer fired before the connection was made, the clock never started and the
        // iteration gives no value.
        if (requested)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
    // Back to the fitted zoom, since the view is shared with the other benchmarks.
    f.view->setZoomMode(ImageView::Fit);
    state.counters["refine_ms"] = percentile(times, 0.5);
}

// The refine render alone, synchronously through the render service: the
// region the session asks for at this zoom (the visible rectangle widened
// by a tenth on each side) at the size the zoom needs, the full decode
// cached. What the refine pass costs without the event loop around it.
void BM_RefineRender(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    f.resize(QSize(1600, 1000));
    const QString path = f.session->sourcePath();
    f.workspace->renderService()->decode(path, pk::services::PreviewSize::Full);
    const double zoom = double(state.range(0)) / 100.0;
    f.view->setZoomRatio(zoom);
    const QRectF visible = f.view->visibleRect();
    // Above 100 % the picture is only enlarged on screen, so no more pixels are asked for than the
    // output has.
    const double e = std::min(zoom, 1.0);
    const QSize output = f.session->outputSize();
    pk::services::RenderRequest request;
    request.photo = f.session->photo();
    request.settings = f.session->settings();
    // This is the size of the whole picture at this zoom, not of the region: an output of 6000 x
    // 4000 at 50 % gives 3000 x 2000.
    request.targetSize = QSize(int(std::lround(output.width() * e)), int(std::lround(output.height() * e)));
    // The rectangle is in fractions of the picture. A visible span from 0.25 to 0.75 is widened by
    // 0.05 on each side to 0.2 to 0.8; at a border the intersection cuts it off at 0 or 1.
    request.region = visible
                         .adjusted(-0.1 * visible.width(), -0.1 * visible.height(), 0.1 * visible.width(),
                                   0.1 * visible.height())
                         .intersected(QRectF(0, 0, 1, 1));
    request.previewSize = pk::services::PreviewSize::Full;
    // Without the histogram and a preliminary picture, only the render itself is timed.
    request.withHistogram = false;
    request.allowPreliminary = false;
    for (auto _ : state) {
        const pk::services::RenderResult result = f.workspace->renderService()->render(request);
        benchmark::DoNotOptimize(result.image.constBits());
    }
    f.view->setZoomMode(ImageView::Fit);
}

} // namespace

// The work runs on pool threads while this one waits, so wall time is what counts, and the CPU
// time is taken for the whole process. The fixed 20 iterations give the percentiles enough values.
BENCHMARK(BM_SettledChange)->Args({1600, 1000})->Args({2560, 1440})->Iterations(20)
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// One iteration is a full 3 s drag, and each would overwrite the counters of the one before.
BENCHMARK(BM_Drag)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OpenPhoto)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ClippingOverlay)->Iterations(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// This pass runs entirely on the calling thread, so the default timing is enough.
BENCHMARK(BM_ClippingOverlayPass)->Unit(benchmark::kMillisecond);
// The arguments are zoom percentages, divided by 100 in the function.
BENCHMARK(BM_Refine)->Arg(50)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RefineRender)->Arg(50)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // that is already set wins, so the benchmark can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application so that its widgets are destroyed before it.
    Fixture fixture;
    if (!fixture.make()) {
        std::fprintf(stderr, "the develop fixture could not be made\n");
        return 1;
    }
    g_fixture = &fixture;
    const int code = pk::bench::runBenchmarks(argc, argv);
    // The session lets go of the workspace and is destroyed before the workspace closes, so that
    // it cannot use a closed one.
    fixture.session->setWorkspace(nullptr);
    fixture.session.reset();
    fixture.workspace->close(false);
    return code;
}
