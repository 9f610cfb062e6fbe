// How the Develop left panel keeps up: a real workspace with one JPEG photo
// and 500 user presets in 20 groups under a temporary data folder, the
// panel shown offscreen. Wall time with CPU time beside it.
//
//   PresetTreeRebuild: the whole preset tree rebuilt from the store (what
//       every store change does).
//   PresetSweep: the pointer moved over 20 presets within one second; the
//       counter "maxOutstanding" is the largest number of navigator renders
//       issued and not yet finished or dropped at any time.
//   HoverPreview: a 6000 x 4000 DNG on screen with its standard decode
//       cached; from the pointer entering a preset to the preview picture
//       in the navigator.
//   DetailPreviewCrop/0 and /1: the 1:1 crop of the detail preview (264 x
//       120) on the 6000 x 4000 DNG, from the request (the end of the
//       350 ms debounce) to the picture, with the full decode cached (0) or
//       evicted before each crop (1).
//   AutoMixWithDetailPreview/0 and /1: the automatic black & white mix of
//       the adjustment panel and a new 1:1 crop running together, both
//       decodes evicted first; the counter "maxGapMs" is the longest time
//       the GUI thread's event loop went without running a 1 ms timer (the
//       meter's own reading of the kernel's figures is not counted),
//       "cpuWaitMs" how much of that gap the thread spent runnable but
//       waiting for a processor and "guiCpuMs" how much it ran (both from
//       /proc/thread-self/schedstat): a gap that is nearly all waiting is
//       the machine's load, not work done on the GUI thread; "maxTurnCpuMs"
//       is the most the GUI thread ran between two ticks in any gap, the
//       longest turn of its own work whatever the load, and
//       "maxTurnEventCpuMs" the most it ran inside the events it delivered
//       (timers, posted calls, layout and painting) between two ticks. On a
//       virtual machine the kernel may charge a thread for time it spends
//       asleep in poll() while its processor is taken away, which shows in
//       the first two run-time figures; the last counts only time spent
//       inside events. "gapPollMs" is how much of the longest gap the GUI
//       thread spent inside poll(), where the event dispatcher looks for
//       (in /0, without waiting) or waits for events, and
//       "maxTurnOutsidePollMs" the most wall time it spent outside poll()
//       between two ticks in any gap: the dispatcher's own work, the events
//       and any wait for a processor there, everything the program can
//       shorten. A gap spent inside a poll() that does not wait is the
//       kernel's or the hypervisor's. In /0 the
//       benchmark polls the event loop without ever sleeping; in /1 the
//       loop sleeps until its next event, as the application's own loop
//       does. A thread that never sleeps counts as a processor hog to the
//       scheduler, which then lets the pool's workers run before it, so /0
//       shows more waiting than the application would see.
//   IdleEventLoopGap/0 and /1: the same measure over two seconds with
//       nothing to do, the floor that the machine's load sets for the one
//       above.
#include "benchmain.h"

#include "../tests/common/dngwriter.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/develop/adjustpanel.h"
#include "ui/develop/detailpreview.h"
#include "ui/develop/developleftpanel.h"
#include "ui/develop/developnavigator.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/panelsection.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <memory>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <utility>

namespace {

// The GUI thread, once main() has started it.
pthread_t g_guiThread{};
bool g_guiThreadKnown = false;
// Wall time in nanoseconds the GUI thread has spent inside poll().
qint64 g_guiPollNs = 0;

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// The event dispatcher's poll(), timed on the GUI thread (the executable
// exports this definition, so the libraries' calls come here first).
// <poll.h> stays out: it may declare poll() in a form this one would clash
// with.
struct pollfd;
extern "C" int poll(pollfd *fds, unsigned long count, int timeout)
{
    using Poll = int (*)(pollfd *, unsigned long, int);
    static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (!g_guiThreadKnown || !pthread_equal(pthread_self(), g_guiThread))
        return real(fds, count, timeout);
    const qint64 start = monotonicNs();
    const int result = real(fds, count, timeout);
    g_guiPollNs += monotonicNs() - start;
    return result;
}

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::ui::DevelopSession> session;
    std::unique_ptr<pk::ui::LeftPanel> panel;
    pk::catalog::PhotoId dng = 0;

    bool make()
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Bench.pkcat")), &error);
        if (!workspace)
            return false;
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        QImage image(1600, 1067, QImage::Format_RGB32);
        image.fill(QColor(120, 140, 90));
        image.save(QDir(folder).filePath(QStringLiteral("a.jpg")), "JPG", 92);
        pk::catalog::PhotoRecord record;
        record.folderId = workspace->catalog()->ensureFolder(folder);
        record.fileName = QStringLiteral("a.jpg");
        record.fileType = QStringLiteral("JPG");
        record.width = image.width();
        record.height = image.height();
        pk::test::DngSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.layout = pk::test::DngSpec::Layout::Cfa;
        spec.whiteLevel = 16383;
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        spec.fill([](int x, int y) {
            return std::array<double, 3>{0.05 + 0.5 * x / 6000.0, 0.1 + 0.4 * y / 4000.0, 0.2};
        });
        QImage embedded(1620, 1080, QImage::Format_RGB888);
        embedded.fill(QColor(90, 110, 70));
        QBuffer buffer(&spec.previewJpeg);
        buffer.open(QIODevice::WriteOnly);
        embedded.save(&buffer, "JPEG", 90);
        spec.previewWidth = embedded.width();
        spec.previewHeight = embedded.height();
        if (!pk::test::writeDng(QDir(folder).filePath(QStringLiteral("b.dng")), spec))
            return false;
        pk::catalog::PhotoRecord raw = record;
        raw.fileName = QStringLiteral("b.dng");
        raw.fileType = QStringLiteral("DNG");
        raw.isRaw = true;
        raw.width = 6000;
        raw.height = 4000;
        const pk::catalog::PhotoIds ids = workspace->catalog()->addPhotos({record, raw});
        if (ids.size() != 2)
            return false;
        dng = ids.at(1);
        pk::services::JsonPresetStore *store = workspace->presetStore()->developPresets();
        for (int i = 0; i < 500; ++i) {
            QJsonObject settings;
            settings.insert(QStringLiteral("exposure"), -2.0 + 0.008 * i);
            if (store->save(QStringLiteral("Group %1").arg(i % 20, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Preset %1").arg(i, 3, 10, QLatin1Char('0')), settings)
                    .isEmpty())
                return false;
        }
        session = std::make_unique<pk::ui::DevelopSession>();
        session->setWorkspace(workspace.get());
        // The panel exists before the photo, as in the Develop module, so its
        // navigator hears the photo change.
        panel = std::make_unique<pk::ui::LeftPanel>(session.get());
        panel->resize(300, 1000);
        panel->show();
        workspace->selectionModel()->select(ids.first());
        session->setActive(true);
        QElapsedTimer wait;
        wait.start();
        while (panel->navigator()->image().isNull() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !panel->navigator()->image().isNull();
    }
};

Fixture *g_fixture = nullptr;

// The thread's own processor time in nanoseconds.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The application object, which adds up the GUI thread's processor time
// inside every event it delivers at the outermost level (nested events are
// part of their outer one), except those of an ignored object: the gap
// meter's own timer.
class MeteredApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0 || receiver == m_ignored)
            return countedNotify(receiver, event);
        const qint64 start = threadCpuNs();
        const bool result = countedNotify(receiver, event);
        m_eventNs += threadCpuNs() - start;
        return result;
    }

    qint64 eventNs() const { return m_eventNs; }
    void setIgnored(QObject *object) { m_ignored = object; }

private:
    bool countedNotify(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    qint64 m_eventNs = 0;
    QObject *m_ignored = nullptr;
    int m_depth = 0;
};

MeteredApplication *meteredApp()
{
    return dynamic_cast<MeteredApplication *>(QCoreApplication::instance());
}

void PresetTreeRebuild(benchmark::State &state)
{
    pk::services::JsonPresetStore *store = g_fixture->workspace->presetStore()->developPresets();
    for (auto _ : state)
        Q_EMIT store->changed();
    state.counters["rows"] = g_fixture->panel->presetTree()->topLevelItemCount();
}
BENCHMARK(PresetTreeRebuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void PresetSweep(benchmark::State &state)
{
    QTreeWidget *tree = g_fixture->panel->presetTree();
    pk::ui::NavigatorView *navigator = g_fixture->panel->navigator();
    pk::services::RenderService *renders = g_fixture->workspace->renderService();
    int issued = 0;
    int ended = 0;
    int maxOutstanding = 0;
    QObject context;
    QObject::connect(renders, &pk::services::RenderService::renderFinished, &context,
                     [&](const pk::services::RenderResult &r) {
                         if (r.tag == QStringLiteral("develop-navigator") && !r.preliminary)
                             ++ended;
                     });
    QObject::connect(renders, &pk::services::RenderService::renderDropped, &context,
                     [&](quint64, const QString &tag) {
                         if (tag == QStringLiteral("develop-navigator"))
                             ++ended;
                     });
    // The first user group (the built-in groups come first and are smaller).
    QTreeWidgetItem *group = nullptr;
    for (int g = 0; g < tree->topLevelItemCount() && !group; ++g) {
        if (tree->topLevelItem(g)->childCount() >= 20)
            group = tree->topLevelItem(g);
    }
    if (!group) {
        state.SkipWithError("no group with 20 presets");
        return;
    }
    group->setExpanded(true);
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            QTreeWidgetItem *item = group->child(i);
            tree->scrollToItem(item);
            const QPoint pos = tree->visualItemRect(item).center();
            QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(tree->viewport()->mapToGlobal(pos)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            const quint64 before = navigator->outstandingId();
            QCoreApplication::sendEvent(tree->viewport(), &move);
            if (navigator->outstandingId() != 0 && navigator->outstandingId() != before)
                ++issued;
            maxOutstanding = std::max(maxOutstanding, issued - ended);
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 50) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                maxOutstanding = std::max(maxOutstanding, issued - ended);
            }
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tree->viewport(), &leave);
    }
    state.counters["maxOutstanding"] = maxOutstanding;
    state.counters["issued"] = issued;
}
BENCHMARK(PresetSweep)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

bool waitFor(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

// As waitFor, but the thread sleeps in the event loop between events, as in
// QApplication::exec(); a 5 ms timer bounds each sleep so that the limit is
// kept even when nothing else happens.
bool waitSleeping(const std::function<bool()> &done, int limitMs)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void HoverPreview(benchmark::State &state)
{
    QTreeWidget *tree = g_fixture->panel->presetTree();
    pk::ui::NavigatorView *navigator = g_fixture->panel->navigator();
    g_fixture->workspace->selectionModel()->select(g_fixture->dng);
    if (!waitFor([&] { return !navigator->image().isNull() && navigator->outstandingId() == 0; }, 300000)) {
        state.SkipWithError("the DNG never reached the navigator");
        return;
    }
    QTreeWidgetItem *group = tree->topLevelItem(0);
    group->setExpanded(true);
    const auto moveTo = [tree](QTreeWidgetItem *item) {
        tree->scrollToItem(item);
        const QPoint pos = tree->visualItemRect(item).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(tree->viewport()->mapToGlobal(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
    };
    int i = 0;
    for (auto _ : state) {
        QTreeWidgetItem *preset = group->child(i++ % 2);
        moveTo(preset);
        waitFor([&] { return navigator->outstandingId() == 0; }, 60000);
        state.PauseTiming();
        moveTo(group);
        waitFor([&] { return navigator->outstandingId() == 0; }, 60000);
        state.ResumeTiming();
    }
}
BENCHMARK(HoverPreview)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();

QString dngPath()
{
    const pk::catalog::PhotoRecord record = g_fixture->workspace->catalog()->photo(g_fixture->dng);
    return QDir(record.folderPath).filePath(record.fileName);
}

// Makes the DNG the session's photo and waits for its canvas to settle.
bool openDng()
{
    pk::ui::DevelopSession *session = g_fixture->session.get();
    g_fixture->workspace->selectionModel()->select(g_fixture->dng);
    return waitFor([session] { return session->photo() == g_fixture->dng && session->isSettled(); }, 300000);
}

void DetailPreviewCrop(benchmark::State &state)
{
    const bool cold = state.range(0) != 0;
    if (!openDng()) {
        state.SkipWithError("the DNG never settled");
        return;
    }
    pk::ui::DetailPreview preview(g_fixture->session.get());
    preview.resize(264, 120);
    preview.show();
    // The first crop fills the full decode's cache entry.
    if (!waitFor([&] { return !preview.image().isNull() && preview.pendingJob() == 0; }, 300000)) {
        state.SkipWithError("no first crop");
        return;
    }
    QElapsedTimer clock;
    QObject context;
    QObject::connect(preview.renderTimer(), &QTimer::timeout, &context, [&clock] { clock.start(); });
    pk::services::RenderService *renders = g_fixture->workspace->renderService();
    int i = 0;
    for (auto _ : state) {
        if (cold)
            renders->evictFile(dngPath());
        const QImage before = preview.image();
        preview.setPoint(QPointF(0.1 + 0.8 * ((i++ * 37) % 100) / 100.0, 0.5));
        waitFor([&] { return preview.pendingJob() != 0; }, 60000);
        waitFor([&] { return preview.pendingJob() == 0; }, 300000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (preview.image().cacheKey() == before.cacheKey()) {
            state.SkipWithError("the crop failed");
            break;
        }
    }
}
BENCHMARK(DetailPreviewCrop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Follows the GUI thread's event loop with a 1 ms timer: the longest time
// between the end of one tick and the start of the next, and how much of
// that time the thread spent runnable but waiting for a processor (from
// /proc/thread-self/schedstat, 0 where the kernel does not say). The file
// stays open and is read once a tick, after the gap is taken, so the
// meter's own reading never counts in a gap.
class GapMeter
{
public:
    GapMeter()
        : m_stat(QStringLiteral("/proc/thread-self/schedstat"))
    {
        m_stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] { onTick(); });
    }

    void start()
    {
        const std::pair<qint64, qint64> times = schedTimes();
        m_lastRun = times.first;
        m_lastWait = times.second;
        if (MeteredApplication *app = meteredApp()) {
            app->setIgnored(&m_tick);
            m_lastEvents = app->eventNs();
        }
        m_lastPoll = g_guiPollNs;
        m_sinceTick.start();
        m_tick.start();
    }
    void stop()
    {
        m_tick.stop();
        if (MeteredApplication *app = meteredApp())
            app->setIgnored(nullptr);
    }

    qint64 maxGapNs() const { return m_maxGap; }
    qint64 maxGapWaitNs() const { return m_maxGapWait; }
    qint64 maxGapRunNs() const { return m_maxGapRun; }
    // The most the thread ran between two ticks, in any gap.
    qint64 maxRunNs() const { return m_maxRun; }
    // The most the thread ran inside delivered events between two ticks.
    qint64 maxEventRunNs() const { return m_maxEventRun; }
    // The wall time inside poll() in the longest gap.
    qint64 maxGapPollNs() const { return m_maxGapPoll; }
    // The most wall time outside poll() between two ticks.
    qint64 maxOutsidePollNs() const { return m_maxOutsidePoll; }

private:
    void onTick()
    {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        const qint64 polled = g_guiPollNs - m_lastPoll;
        m_maxOutsidePoll = std::max(m_maxOutsidePoll, gap - polled);
        const auto [run, wait] = schedTimes();
        m_maxRun = std::max(m_maxRun, run - m_lastRun);
        if (MeteredApplication *app = meteredApp()) {
            m_maxEventRun = std::max(m_maxEventRun, app->eventNs() - m_lastEvents);
            m_lastEvents = app->eventNs();
        }
        if (gap > m_maxGap) {
            m_maxGap = gap;
            m_maxGapRun = run - m_lastRun;
            m_maxGapWait = wait - m_lastWait;
            m_maxGapPoll = polled;
        }
        m_lastRun = run;
        m_lastWait = wait;
        // The meter's own reading above lies outside every gap.
        m_lastPoll = g_guiPollNs;
        m_sinceTick.restart();
    }

    // The thread's time on a processor and its time runnable but waiting,
    // in nanoseconds.
    std::pair<qint64, qint64> schedTimes()
    {
        if (!m_stat.isOpen() || !m_stat.seek(0))
            return {0, 0};
        char text[128];
        const qint64 n = m_stat.read(text, sizeof text - 1);
        if (n <= 0)
            return {0, 0};
        const QList<QByteArray> fields = QByteArray(text, int(n)).split(' ');
        return {fields.value(0).toLongLong(), fields.value(1).toLongLong()};
    }

    QFile m_stat;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_lastRun = 0;
    qint64 m_lastWait = 0;
    qint64 m_maxGap = 0;
    qint64 m_maxGapRun = 0;
    qint64 m_maxRun = 0;
    qint64 m_maxGapWait = 0;
    qint64 m_lastEvents = 0;
    qint64 m_maxEventRun = 0;
    qint64 m_lastPoll = 0;
    qint64 m_maxGapPoll = 0;
    qint64 m_maxOutsidePoll = 0;
};

void AutoMixWithDetailPreview(benchmark::State &state)
{
    const auto wait = state.range(0) != 0 ? waitSleeping : waitFor;
    if (!openDng()) {
        state.SkipWithError("the DNG never settled");
        return;
    }
    pk::ui::DevelopSession *session = g_fixture->session.get();
    pk::ui::AdjustPanel panel(session);
    panel.resize(360, 1700);
    panel.show();
    panel.section(QStringLiteral("detail"))->setCollapsed(false);
    pk::ui::DetailPreview *preview = panel.detailPreview();
    session->applyEdit([](pk::develop::DevelopSettings &s) { s.treatment = pk::develop::Treatment::BlackWhite; },
                       QString());
    pk::services::RenderService *renders = g_fixture->workspace->renderService();
    const std::array<double, 8> zeros{};
    qint64 maxGapNs = 0;
    qint64 maxGapRunNs = 0;
    qint64 maxGapWaitNs = 0;
    qint64 maxTurnRunNs = 0;
    qint64 maxTurnEventNs = 0;
    qint64 maxGapPollNs = 0;
    qint64 maxOutsidePollNs = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session->applyEdit([](pk::develop::DevelopSettings &s) { s.bwMix = {}; }, QString());
        wait([&] { return session->isSettled() && preview->pendingJob() == 0; }, 300000);
        renders->evictFile(dngPath());
        state.ResumeTiming();

        GapMeter meter;
        meter.start();
        panel.autoBlackAndWhite();
        preview->setPoint(QPointF(0.2 + 0.1 * (i++ % 6), 0.5));
        wait([&] { return session->settings().bwMix != zeros && preview->pendingJob() != 0; }, 300000);
        wait([&] { return preview->pendingJob() == 0; }, 300000);
        meter.stop();
        maxTurnRunNs = std::max(maxTurnRunNs, meter.maxRunNs());
        maxTurnEventNs = std::max(maxTurnEventNs, meter.maxEventRunNs());
        maxOutsidePollNs = std::max(maxOutsidePollNs, meter.maxOutsidePollNs());
        if (meter.maxGapNs() > maxGapNs) {
            maxGapNs = meter.maxGapNs();
            maxGapRunNs = meter.maxGapRunNs();
            maxGapWaitNs = meter.maxGapWaitNs();
            maxGapPollNs = meter.maxGapPollNs();
        }
    }
    state.counters["maxGapMs"] = maxGapNs / 1e6;
    state.counters["guiCpuMs"] = maxGapRunNs / 1e6;
    state.counters["cpuWaitMs"] = maxGapWaitNs / 1e6;
    state.counters["maxTurnCpuMs"] = maxTurnRunNs / 1e6;
    state.counters["maxTurnEventCpuMs"] = maxTurnEventNs / 1e6;
    state.counters["gapPollMs"] = maxGapPollNs / 1e6;
    state.counters["maxTurnOutsidePollMs"] = maxOutsidePollNs / 1e6;
}
BENCHMARK(AutoMixWithDetailPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void IdleEventLoopGap(benchmark::State &state)
{
    const auto wait = state.range(0) != 0 ? waitSleeping : waitFor;
    qint64 maxGapNs = 0;
    qint64 maxGapRunNs = 0;
    qint64 maxGapWaitNs = 0;
    qint64 maxTurnRunNs = 0;
    qint64 maxTurnEventNs = 0;
    qint64 maxGapPollNs = 0;
    qint64 maxOutsidePollNs = 0;
    for (auto _ : state) {
        GapMeter meter;
        meter.start();
        QElapsedTimer run;
        run.start();
        wait([&] { return run.elapsed() >= 2000; }, 3000);
        meter.stop();
        maxTurnRunNs = std::max(maxTurnRunNs, meter.maxRunNs());
        maxTurnEventNs = std::max(maxTurnEventNs, meter.maxEventRunNs());
        maxOutsidePollNs = std::max(maxOutsidePollNs, meter.maxOutsidePollNs());
        if (meter.maxGapNs() > maxGapNs) {
            maxGapNs = meter.maxGapNs();
            maxGapRunNs = meter.maxGapRunNs();
            maxGapWaitNs = meter.maxGapWaitNs();
            maxGapPollNs = meter.maxGapPollNs();
        }
    }
    state.counters["maxGapMs"] = maxGapNs / 1e6;
    state.counters["guiCpuMs"] = maxGapRunNs / 1e6;
    state.counters["cpuWaitMs"] = maxGapWaitNs / 1e6;
    state.counters["maxTurnCpuMs"] = maxTurnRunNs / 1e6;
    state.counters["maxTurnEventCpuMs"] = maxTurnEventNs / 1e6;
    state.counters["gapPollMs"] = maxGapPollNs / 1e6;
    state.counters["maxTurnOutsidePollMs"] = maxOutsidePollNs / 1e6;
}
BENCHMARK(IdleEventLoopGap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Presets go to a data folder of this run only.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    g_guiThread = pthread_self();
    g_guiThreadKnown = true;
    MeteredApplication app(argc, argv);
    Fixture fixture;
    if (!fixture.make()) {
        std::fprintf(stderr, "the panel fixture could not be made\n");
        return 1;
    }
    g_fixture = &fixture;
    const int code = pk::bench::runBenchmarks(argc, argv);
    fixture.panel.reset();
    fixture.session->setWorkspace(nullptr);
    fixture.session.reset();
    fixture.workspace->close(false);
    return code;
}
