// The Library's large views on a workspace of 200 JPEG photos of 3000 x 2000
// whose standard previews and thumbnails are on disk in the preview cache,
// plus one 24 MP DNG:
// - arrowing through the 200 photos in the loupe at ten keys a second: the
//   GUI thread's busy time per key (the time it did not spend waiting for
//   events), the key handler alone, and the hub's memory;
// - a detail render of a 1000 x 700 loupe at 1:1 on the DNG, its full decode
//   cached: from the presenter's request to the sharper picture on the view;
// - the survey of 64 photos: its layout, and a paint with every scaled
//   pixmap cached.
#include "benchmain.h"

#include "../tests/common/dngwriter.cpp"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "ui/library/imagepresenter.h"
#include "ui/library/librarycore.h"
#include "ui/library/loupeview.h"
#include "ui/library/photoimagehub.h"
#include "ui/library/surveyview.h"
#include "ui/shell/imodule.h"
#include "ui/widgets/imageview.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::PreviewSize;

namespace {

constexpr int kPhotos = 200;
constexpr int kJpegWidth = 3000;
constexpr int kJpegHeight = 2000;
constexpr int kRawWidth = 6000;
constexpr int kRawHeight = 4000;
// Ten keys a second. The 199 steps of one pass therefore take about 20 seconds, which is why the
// arrowing benchmark runs a single iteration.
constexpr int kKeyIntervalMs = 100;
constexpr int kSurveyCells = 64;

// A picture with gradients and fine texture, so it compresses like a photo.
bool writeJpeg(const QString &path, int seed)
{
    // The seed shifts red and blue so that the photos differ. Red moves by seed * 7 modulo 256,
    // and as 7 is odd, the seeds 0 to 199 all give different shifts; seed 199 gives 1393 & 255 =
    // 113.
    QImage image(kJpegWidth, kJpegHeight, QImage::Format_RGB32);
    for (int y = 0; y < kJpegHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int g = y * 255 / kJpegHeight;
        for (int x = 0; x < kJpegWidth; ++x) {
            const int r = (x * 255 / kJpegWidth + seed * 7) & 255;
            const int b = (((x ^ y) & 31) * 3 + seed * 13 + g / 2) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    return image.save(path, "JPG", 90);
}

// Computes the picture from the position as a fraction of the frame, so the gradients do not
// depend on the size. The texture adds at most 15 / 300 = 0.05, which keeps the largest value, red
// at the right edge, at about 0.75 and so below 1.
bool writeRaw(const QString &path)
{
    pk::test::DngSpec spec;
    spec.width = kRawWidth;
    spec.height = kRawHeight;
    spec.fill([](int x, int y) {
        const double u = double(x) / kRawWidth;
        const double v = double(y) / kRawHeight;
        const double texture = ((x ^ y) & 15) / 300.0;
        return std::array<double, 3>{0.1 + 0.6 * u + texture, 0.15 + 0.5 * v, 0.2 + 0.3 * (1 - u) + texture};
    });
    return pk::test::writeDng(path, spec);
}

// Runs the event loop until done() or the timeout; false on timeout.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Returns as soon as nothing is pending, so this polls and does not block; the 20 ms only
        // limit how long a stream of events can delay the next test. Queued results from other
        // threads are delivered here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
void spin(int ms)
{
    // A key that used up its whole interval leaves nothing to wait for.
    if (ms <= 0)
        return;
    // Unlike waitFor(), a real event loop blocks while idle. That makes the dispatcher emit the
    // signals IdleClock counts by, so the arrowing benchmark has to wait this way.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The folder is the first member, so it is removed last, after the workspace whose files lie in
// it. The list and the core follow the workspace because they point into it.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    std::unique_ptr<pk::ui::LibraryCore> core;
    PhotoIds jpegs;
    PhotoId raw = 0;
    QString error;

    // Writes the files, enters them in the catalog, builds their previews, and only then makes the
    // list and the core. Each step waits for the one before it. On failure it returns false with
    // the reason in error, and the later members may still be null.
    bool build()
    {
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Views.pkcat")), &error);
        if (!workspace)
            return false;
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        // The six writers share one job counter, and each atomic increment hands an index to
        // exactly one thread. Jobs 0 to 199 are the JPEGs and job 200 is the DNG.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < 6; ++t) {
            writers.emplace_back([&] {
                // Every thread stops at its first index above 200, so the counter ends at 207: 201
                // jobs and one surplus draw for each of the six threads.
                for (int i = next++; i <= kPhotos; i = next++) {
                    const bool ok = i == kPhotos
                                        ? writeRaw(QDir(folder).filePath(QStringLiteral("raw.dng")))
                                        : writeJpeg(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i, 3, 10,
                                                                                                        QLatin1Char('0'))),
                                                    i);
                    // Only ever set, never cleared, so one failure survives the later successes of
                    // other threads. It is read after the joins.
                    if (!ok)
                        failed = true;
                }
            });
        }
        // The threads use local variables by reference, so all of them must be joined before any
        // return. The joins also ensure that the files are complete before previews are built from
        // them.
        for (std::thread &writer : writers)
            writer.join();
        if (failed) {
            error = QStringLiteral("could not write the photos");
            return false;
        }
        pk::catalog::Catalog *catalog = workspace->catalog();
        const qint64 folderId = catalog->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        // The names repeat the pattern used by the writers, with three digits padded by zeros, so
        // record 7 refers to p007.jpg.
        for (int i = 0; i < kPhotos; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("JPG");
            r.width = kJpegWidth;
            r.height = kJpegHeight;
            records << r;
        }
        jpegs = catalog->addPhotos(records);
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = QStringLiteral("raw.dng");
        r.fileType = QStringLiteral("DNG");
        r.isRaw = true;
        r.width = kRawWidth;
        r.height = kRawHeight;
        raw = catalog->addPhoto(r);
        // Fewer ids than records, or an id of 0 for the DNG, counts as failure.
        if (jpegs.size() != kPhotos || raw == 0) {
            error = QStringLiteral("could not add the photos");
            return false;
        }
        // The builds run one after another and stop at the first failure. The DNG gets only a
        // standard preview, the one BM_DetailRender waits for before it zooms in.
        if (!buildPreviews(jpegs, PreviewSize::Thumbnail) || !buildPreviews(jpegs, PreviewSize::Standard)
            || !buildPreviews({raw}, PreviewSize::Standard)) {
            error = QStringLiteral("could not build the previews");
            return false;
        }
        list = std::make_unique<pk::services::PhotoListModel>(catalog, workspace->previewCache());
        list->setQuery(pk::catalog::Query());
        core = std::make_unique<pk::ui::LibraryCore>();
        pk::ui::ModuleContext context;
        context.workspace = workspace.get();
        context.photoList = list.get();
        core->setContext(context);
        return true;
    }

    // Starts a build and turns its asynchronous end into a return value: true only if the task
    // reached the Succeeded state.
    bool buildPreviews(const PhotoIds &ids, PreviewSize size)
    {
        pk::services::TaskManager *tasks = workspace->taskManager();
        QEventLoop loop;
        bool succeeded = false;
        // Captured by reference because the handler is connected before the id is known.
        // Connecting first means that the end of a quick task cannot be missed.
        quint64 taskId = 0;
        const auto connection = QObject::connect(tasks, &pk::services::TaskManager::taskFinished, &loop,
                                                 [&](const pk::services::TaskInfo &info) {
                                                     // The manager reports every task through this
                                                     // signal, so the others are skipped.
                                                     if (info.id != taskId)
                                                         return;
                                                     succeeded = info.state == pk::services::TaskState::Succeeded;
                                                     loop.quit();
                                                 });
        const pk::services::OpResult started = workspace->previewCache()->buildPreviews(ids, size);
        taskId = started.taskId;
        // A call that started no task has no end to wait for; it skips the loop and returns false.
        if (started.code == 0 && taskId != 0)
            loop.exec();
        QObject::disconnect(connection);
        return succeeded;
    }
};

// Set by main() once build() has succeeded. The benchmarks use it without a check.
Fixture *fixture = nullptr;

// Time the GUI thread spends blocked waiting for events.
class IdleClock : public QObject
{
public:
    // instance() gives the dispatcher of the calling thread, so the clock must be made on the GUI
    // thread while the application object exists.
    IdleClock()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_blocked.start(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            // awake can also come without a preceding aboutToBlock. The check leaves such a
            // wake-up out, and invalidating afterwards keeps one wait from being added twice.
            if (m_blocked.isValid())
                m_idleNs += m_blocked.nsecsElapsed();
            m_blocked.invalidate();
        });
    }
    qint64 idleNs() const { return m_idleNs; }
    // Clears the sum but not a wait in progress, so call it outside the event loop, as the key
    // loop does.
    void reset() { m_idleNs = 0; }

private:
    QElapsedTimer m_blocked;
    qint64 m_idleNs = 0;
};

// Each key gets a window of about 100 ms, and its busy time is the length of the window less the
// time the thread was blocked in it: 100 ms with 92 ms blocked is 8 ms busy. The benchmark's own
// time mostly reflects this fixed pace, so the counters carry the result.
void BM_LoupeArrowing(benchmark::State &state)
{
    pk::ui::LoupeView loupe(fixture->core.get());
    loupe.resize(1600, 1000);
    loupe.show();
    pk::ui::PhotoImageHub *hub = fixture->core->imageHub();
    pk::services::SelectionModel *selection = fixture->workspace->selectionModel();
    const PhotoIds order = fixture->list->ids();
    IdleClock idle;
    std::vector<double> busy, handlers;
    int hubMax = 0;
    for (auto _ : state) {
        // Starts from the first photo, so that 199 steps to the right reach the last of the 200.
        selection->setSelection({order.first()}, order.first());
        loupe.setActive(true);
        // Waits for the first picture, so that its loading is not charged to the first key.
        waitFor([&] { return loupe.imageView()->hasImage(); });
        for (int i = 1; i < kPhotos; ++i) {
            QElapsedTimer window;
            window.start();
            idle.reset();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QElapsedTimer handler;
            handler.start();
            // sendEvent() runs the handler before it returns, so this timer covers the handler
            // alone. Work it posts or leaves to other threads arrives during spin() and counts
            // only as busy time.
            QApplication::sendEvent(loupe.imageView(), &key);
            const double keyMs = handler.nsecsElapsed() / 1e6;
            // The time already used is taken off to hold the pace: after a handler of 30 ms it
            // spins for 70 ms.
            spin(kKeyIntervalMs - int(window.elapsed()));
            // The window is read again because the timer may fire late; the sum must cover the
            // same span as the idle time.
            const double busyMs = (window.nsecsElapsed() - idle.idleNs()) / 1e6;
            busy.push_back(busyMs);
            handlers.push_back(keyMs);
            // Sampled once per key, at the end of its window.
            hubMax = std::max(hubMax, hub->cachedCostMiB());
        }
        loupe.setActive(false);
    }
    // Mean, 95th percentile and worst key, the worst one being exposed to
    // whatever else the machine runs at that moment.
    const auto report = [&state](const char *name, std::vector<double> values) {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double v : values)
            sum += v;
        state.counters[std::string(name) + "_mean"] = sum / double(values.size());
        // For 199 keys the index is 199 * 95 / 100 = 189, the 190th smallest value. The index is
        // always below the size, since empty lists returned above.
        state.counters[std::string(name) + "_p95"] = values.at(values.size() * 95 / 100);
        state.counters[std::string(name) + "_max"] = values.back();
    };
    report("busy_ms", busy);
    report("key_ms", handlers);
    state.counters["hub_MiB_max"] = hubMax;
}
BENCHMARK(BM_LoupeArrowing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Brings the view to 1:1 with the file decoded, then pans once per iteration. The reported time
// runs from the presenter's detail timer firing to the arrival of the final render, so the delay
// before the timer fires is not part of it.
void BM_DetailRender(benchmark::State &state)
{
    pk::ui::PhotoImageHub *hub = fixture->core->imageHub();
    pk::services::RenderService *renders = fixture->workspace->renderService();
    // 4 GiB, to leave room for the full decode between iterations. The cast comes before the shift
    // because 4 << 30 does not fit in an int.
    renders->setCacheLimit(qint64(4) << 30);
    pk::ui::ImageView view;
    // Fixes the render at 1000 x 700 pixels, whatever the screen's own ratio.
    view.setDevicePixelRatioOverride(1.0);
    view.resize(1000, 700);
    view.show();
    pk::ui::ImagePresenter presenter(&view, hub);
    presenter.setPhoto(fixture->raw);
    // Equal cache keys mean that the view shows the very image the hub holds. Two null images
    // would also compare equal, with key 0, so hasPreview() is asked first.
    if (!waitFor([&] { return hub->hasPreview(fixture->raw) && view.image().cacheKey() == hub->image(fixture->raw, false).cacheKey(); })) {
        state.SkipWithError("no standard preview of the raw photo");
        return;
    }
    QElapsedTimer clock;
    qint64 finishedNs = -1;
    int finished = 0;
    // Owns both connections. It is declared after everything the handlers refer to, so it is
    // destroyed before them; the render service outlives this function and would otherwise call
    // into dead variables.
    QObject context;
    QObject::connect(presenter.detailTimer(), &QTimer::timeout, &context, [&] { clock.start(); });
    QObject::connect(renders, &pk::services::RenderService::renderFinished, &context,
                     [&](const pk::services::RenderResult &result) {
                         // Skips the renders of other requesters and the presenter's preliminary
                         // pictures, so only a final result stops the clock.
                         if (result.tag != presenter.tag() || result.preliminary)
                             return;
                         ++finished;
                         finishedNs = clock.nsecsElapsed();
                     });
    // Zooming comes after the connections are made, so the first final render is seen by the
    // counter.
    view.setZoomRatio(1.0);
    // The first request decodes the file into the decode cache.
    if (!waitFor([&] { return finished > 0; })) {
        state.SkipWithError("no detail render");
        return;
    }
    bool left = true;
    for (auto _ : state) {
        // The whole step runs with the library's timer paused; the time reported is the one set by
        // hand below.
        state.PauseTiming();
        const QImage before = view.detailImage();
        const int seen = finished;
        // Alternates between two centres 0.3 of the width apart, 1800 pixels of the DNG against a
        // view 1000 wide, so each pan needs pixels that the previous detail picture does not hold.
        view.setCenter(QPointF(left ? 0.35 : 0.65, 0.5));
        left = !left;
        // Waits for the render to finish and also for the view to take a new detail picture, so
        // the next pan starts from a settled view.
        waitFor([&] { return finished > seen && view.detailImage().cacheKey() != before.cacheKey(); });
        state.ResumeTiming();
        state.SetIterationTime(finishedNs / 1e9);
    }
    const QString path = fixture->workspace->catalog()->photo(fixture->raw).filePath();
    // Shows whether the full decode was still cached at the end; with 0, the times may include
    // decoding.
    state.counters["decode_cached"] = renders->isCached(path, PreviewSize::Full) ? 1 : 0;
}
BENCHMARK(BM_DetailRender)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// A survey of the first 64 photos, in a 1920 x 1080 view, whose thumbnails
// are in memory and painted once.
struct Survey
{
    // Made by the first prepare() and kept, so both survey benchmarks work on the same view.
    std::unique_ptr<pk::ui::SurveyView> view;
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    // Can be called again before each benchmark. It returns false if a thumbnail is still missing
    // at the timeout or the view does not hold exactly 64 cells, for instance when the list is
    // shorter.
    bool prepare()
    {
        if (!view) {
            view = std::make_unique<pk::ui::SurveyView>(fixture->core.get());
            view->resize(target.size());
            view->show();
        }
        const PhotoIds chosen = fixture->list->ids().mid(0, kSurveyCells);
        fixture->workspace->selectionModel()->setSelection(chosen, chosen.first());
        view->setActive(true);
        pk::ui::PhotoImageHub *hub = fixture->core->imageHub();
        view->render(&target);
        const bool ready = waitFor([&] {
            return std::all_of(chosen.begin(), chosen.end(), [&](PhotoId id) { return !hub->image(id, false).isNull(); });
        });
        // Painted again now that the thumbnails are in memory, so that the timed paints do not
        // include the first use of them.
        view->render(&target);
        return ready && view->cells().size() == kSurveyCells;
    }
};

// A global would outlive the core and the application object, so main() resets its view by hand.
Survey survey;

void BM_SurveyLayout(benchmark::State &state)
{
    if (!survey.prepare()) {
        state.SkipWithError("the survey's thumbnails did not arrive");
        return;
    }
    for (auto _ : state)
        survey.view->layoutCells();
    state.counters["cells"] = double(survey.view->cells().size());
}
BENCHMARK(BM_SurveyLayout)->Unit(benchmark::kMicrosecond);

void BM_SurveyPaintCached(benchmark::State &state)
{
    if (!survey.prepare()) {
        state.SkipWithError("the survey's thumbnails did not arrive");
        return;
    }
    for (auto _ : state)
        survey.view->render(&survey.target);
    // Read after the paints, to show how many scaled pixmaps the view was holding.
    state.counters["pixmaps"] = survey.view->cachedPixmaps();
}
BENCHMARK(BM_SurveyPaintCached)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application object, so it is destroyed before it, also when build()
    // fails.
    Fixture state;
    if (!state.build()) {
        std::fprintf(stderr, "building the workspace failed: %s\n", qPrintable(state.error));
        return 1;
    }
    fixture = &state;

    const int code = pk::bench::runBenchmarks(argc, argv);
    // The survey's view goes first because it was made on the core. Then the core and the list go,
    // and the workspace is closed last, when nothing here uses it any more.
    survey.view.reset();
    state.core.reset();
    state.list.reset();
    state.workspace->close(false);
    return code;
}
