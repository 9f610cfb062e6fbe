// How the adjustment panel feels: the develop session on a real workspace
// with a 3000 x 2000 RGGB DNG and a typical edit, its after-view and the
// panel shown offscreen. Wall time with CPU time beside it.
//
//   PanelDrag: the Exposure row dragged with mouse moves at 60 Hz for 3 s;
//       the session's latency figures, pictures a second, the longest
//       event-loop turn and the GUI thread's work per value change (row,
//       session, controller and the panel's refresh, all inside the move).
//   SyncFromSettings: the panel's refresh from settings that differ in one
//       field, and how many widgets it made (none is the contract).
#include "benchmain.h"

#include "../tests/common/dngwriter.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/develop/adjustpanel.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using pk::develop::DevelopSettings;
using pk::services::Workspace;
using pk::ui::AdjustPanel;
using pk::ui::DevelopSession;
using pk::ui::ImageView;
using pk::ui::SliderRow;

namespace {

// The folder is made on the first call and removed when the statics go, after main has returned.
// The fixture, a local of main, is gone by then, so the catalog and the DNG outlive everything
// that opened them.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

DevelopSettings typicalEdit()
{
    const char *json = R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "exposure":-1.0,"contrast":18,"highlights":-40,"shadows":30,
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "detail":{"sharpenAmount":40,"luminanceNoise":25}})";
    return DevelopSettings::applyJson(DevelopSettings::defaults(true),
                                      QJsonDocument::fromJson(QByteArray(json)).object(), nullptr, false);
}

// Turns the calling thread's event loop until done() holds. done() is asked before the first turn,
// so a condition already met returns true with no event handled. The limit is looked at between
// turns, so one slow handler can overrun it; false means the time ran out.
bool waitUntil(const std::function<bool()> &done, int limitMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Members are destroyed from last to first: the panel before the session it was built on, the
// session before the view and the workspace whose raw pointers it was given. Keep this order when
// adding a member, since a failed make() relies on it alone.
struct Fixture
{
    std::unique_ptr<Workspace> workspace;
    pk::catalog::PhotoIds ids;
    std::unique_ptr<ImageView> view;
    std::unique_ptr<DevelopSession> session;
    std::unique_ptr<AdjustPanel> panel;

    // Returns false if the workspace, the DNG or the first settled picture fails; what was made so
    // far stays in the members.
    bool make()
    {
        QString error;
        workspace = Workspace::create(scratch().filePath(QStringLiteral("Panel.pkcat")), &error);
        if (!workspace)
            return false;
        const QString folder = scratch().filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        pk::test::DngSpec spec;
        spec.width = 3000;
        spec.height = 2000;
        spec.layout = pk::test::DngSpec::Layout::Cfa;
        spec.whiteLevel = 16383;
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        // The ripple is a checkerboard of 40-pixel squares in red and blue over slow gradients. At
        // (0, 0) red is 0.05, at (40, 0) it is 0.05 + 0.0067 + 0.05, about 0.107. Over the whole
        // frame red stays below 0.6, green below 0.5 and blue between 0.1 and 0.35, so no channel
        // leaves 0 to 1.
        spec.fill([](int x, int y) {
            const double ripple = 0.05 * (((x / 40) + (y / 40)) % 2);
            return std::array<double, 3>{0.05 + x / 6000.0 + ripple, 0.1 + y / 5000.0, 0.3 - x / 15000.0 + ripple};
        });
        if (!pk::test::writeDng(QDir(folder).filePath(QStringLiteral("a.dng")), spec))
            return false;
        // The record is filled in by hand, not read from the file, so its name, size and raw flag
        // have to be changed together with the spec above.
        pk::catalog::PhotoRecord record;
        record.folderId = workspace->catalog()->ensureFolder(folder);
        record.fileName = QStringLiteral("a.dng");
        record.fileType = QStringLiteral("DNG");
        record.isRaw = true;
        record.width = 3000;
        record.height = 2000;
        ids = workspace->catalog()->addPhotos({record});
        // Stored before the session exists, so the session first meets the photo with the edit
        // already on it.
        workspace->developController()->setSettings(ids, typicalEdit(), QStringLiteral("Typical"));
        view = std::make_unique<ImageView>();
        view->setDevicePixelRatioOverride(1.0);
        view->resize(1600, 1000);
        view->show();
        session = std::make_unique<DevelopSession>();
        session->setView(view.get());
        session->setWorkspace(workspace.get());
        panel = std::make_unique<AdjustPanel>(session.get());
        panel->resize(380, 1000);
        panel->show();
        workspace->selectionModel()->select(ids[0]);
        // Selection and activation come last, when view, workspace and panel are all in place.
        // Waiting for the session to settle keeps this first load out of both benchmarks.
        session->setActive(true);
        return waitUntil([this] { return session->isSettled(); });
    }
};

// Benchmark functions receive only their state, so they reach the fixture through this pointer.
// main owns the fixture and sets the pointer before any benchmark runs.
Fixture *g_fixture = nullptr;

void BM_PanelDrag(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    SliderRow *row = f.panel->findChild<SliderRow *>(QStringLiteral("slider.basic.exposure"));
    for (auto _ : state) {
        state.PauseTiming();
        // Taking the workspace off and putting it back makes the session start over; that work
        // settles while the timer is paused, before the first figures are taken.
        f.session->setWorkspace(nullptr);
        f.session->setWorkspace(f.workspace.get());
        waitUntil([&] { return f.session->isSettled(); });
        state.ResumeTiming();
        const pk::ui::RenderStats before = f.session->stats();
        // The probe asks to fire every millisecond, so the time between two firings shows how long
        // the event loop was held: a handler that runs 12 ms gives a gap of at least 12 ms. A
        // lastTick of 0 means no firing yet, so the first one only sets the start.
        QElapsedTimer gapClock;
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
        // Keeps the largest of the latencies reported during this drag. The connection stays until
        // the session has settled, so the last picture after the release counts too.
        double dragMax = 0;
        QMetaObject::Connection latency = QObject::connect(f.session.get(), &DevelopSession::statsChanged, [&] {
            dragMax = std::max(dragMax, f.session->stats().lastLatencyMs);
        });
        int changes = 0;
        QMetaObject::Connection counted =
            QObject::connect(row, &SliderRow::valueChanged, [&changes] { ++changes; });
        double moveNs = 0;
        const QPointF centre = row->handleCenter();
        const QPoint press(qRound(centre.x()), row->height() / 2);
        int x = press.x();
        int direction = 1;
        QTest::mousePress(row, Qt::LeftButton, {}, press);
        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // One pixel per tick, turning two pixels inside either end of the groove. With a
            // groove from 100 to 300 the pointer turns at 298 and next goes to 297. Ticks of 16 ms
            // over 3 s give at most about 187 moves.
            x += direction;
            if (x >= row->grooveLeft() + row->grooveWidth() - 2 || x <= row->grooveLeft() + 2)
                direction = -direction;
            QElapsedTimer own;
            own.start();
            QTest::mouseMove(row, QPoint(x, press.y()));
            moveNs += double(own.nsecsElapsed());
        });
        QElapsedTimer drag;
        gapClock.start();
        probe.start();
        drag.start();
        tick.start();
        waitUntil([&] { return drag.elapsed() >= 3000; });
        tick.stop();
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(x, press.y()));
        waitUntil([&] { return f.session->isSettled(); });
        probe.stop();
        // The session and the row outlive this iteration, while the lambdas hold references to its
        // locals, so both connections must be cut here. The timers are locals and take their own
        // connections with them.
        QObject::disconnect(latency);
        QObject::disconnect(counted);
        const pk::ui::RenderStats after = f.session->stats();
        const int frames = after.framesShown - before.framesShown;
        state.counters["value_changes"] = changes;
        state.counters["frames_per_s"] = frames / 3.0;
        state.counters["drops"] = after.rendersDropped;
        // Each running mean times its frame count gives back a sum, and the difference of the sums
        // is this drag's share. With 10 frames at 40 ms before and 110 at 30 ms after, it is (3300
        // - 400) / 100 = 29 ms.
        state.counters["mean_latency_ms"] = frames > 0 ? (after.meanLatencyMs * after.framesShown
                                                          - before.meanLatencyMs * before.framesShown)
                / frames
                                                       : 0.0;
        state.counters["max_latency_ms"] = dragMax;
        state.counters["largest_gap_ms"] = double(largestGap) / 1e6;
        // The time of all moves is shared among the value changes alone, so a move that left the
        // value as it was still adds its cost.
        state.counters["gui_work_per_change_ms"] = changes ? moveNs / changes / 1e6 : 0;
    }
}

void BM_SyncFromSettings(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    // A copy, so the session's own settings keep their contrast while the signal carries the
    // changed one.
    DevelopSettings settings = f.session->settings();
    const int widgetsBefore = int(f.panel->findChildren<QObject *>().size());
    double value = 0;
    for (auto _ : state) {
        // Contrast runs 1, 2 and so on to 51, then 0 and up again, so no two refreshes in a row
        // carry the same value and the panel has a difference to show each time.
        value = value > 50 ? 0 : value + 1;
        settings.contrast = value;
        // The refresh the session's settingsChanged runs, without a render.
        Q_EMIT f.session->settingsChanged(settings);
    }
    state.counters["objects_made"] = int(f.panel->findChildren<QObject *>().size()) - widgetsBefore;
}

} // namespace

// One iteration is already a whole 3 s drag. Process CPU time takes in the work of other threads,
// which the main thread's CPU time would leave out.
BENCHMARK(BM_PanelDrag)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SyncFromSettings)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture fixture;
    if (!fixture.make()) {
        std::fprintf(stderr, "the panel fixture could not be made\n");
        return 1;
    }
    g_fixture = &fixture;
    const int code = pk::bench::runBenchmarks(argc, argv);
    // The panel goes first because it was built on the session. The session then lets go of the
    // workspace and is destroyed before the workspace closes; the view is left to the fixture's
    // destructor.
    fixture.panel.reset();
    fixture.session->setWorkspace(nullptr);
    fixture.session.reset();
    fixture.workspace->close(false);
    return code;
}
