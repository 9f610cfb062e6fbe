// The Develop module's costs, offscreen, on a real workspace holding two
// 6000 x 4000 JPEGs:
//
//   Build: making the whole module (session, canvas, both panels, five
//       tools, 59 actions); its destruction is not timed.
//   Activate: activate on a photo whose standard decode is cached, until
//       the rendered picture is on screen.
//   NextPhoto/<cached>: Next Photo while the module is active, until the
//       rendered picture of the other photo is on screen; the counter
//       keyMs is the GUI time spent inside the action's handling. 0: the
//       decode cache is emptied first (cold), 1: both decodes are cached.
#include "benchmain.h"

#include "../tests/develop/developfixture.h"

#include "catalog/query.h"
#include "services/photolistmodel.h"
#include "ui/develop/developcanvas.h"
#include "ui/develop/developmodule.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Times building, activating and stepping through the module against one shared workspace. The
// main function fills a Fixture and points g_fixture at it before the benchmarks run. The
// activation and stepping benchmarks each place a module of their own on that fixture, select a
// photo, activate, and then pump the event loop until the session reports the wanted picture.
// Setup and teardown within the loops fall in paused stretches, so the clock covers only the step
// under test.
struct Fixture
{
    std::unique_ptr<pk::test::DevelopWorkspace> space;
    std::unique_ptr<pk::services::PhotoListModel> list;
};
// Not owning, and set only while runBenchmarks runs; the registered functions receive nothing but
// their State, so they reach the workspace through it.
Fixture *g_fixture = nullptr;

std::unique_ptr<pk::ui::DevelopModule> placedModule()
{
    auto module = std::make_unique<pk::ui::DevelopModule>();
    QWidget *canvas = module->centerWidget();
    // A fixed ratio of 1.0 keeps the screen's scale from changing how many pixels the 1200 x 800
    // canvas asks for.
    module->canvas()->afterView()->setDevicePixelRatioOverride(1.0);
    canvas->resize(1200, 800);
    canvas->show();
    pk::ui::ModuleContext context;
    context.workspace = g_fixture->space->workspace.get();
    context.photoList = g_fixture->list.get();
    module->setContext(context);
    return module;
}

// Runs the event loop while it polls, for up to 60 s, and returns false on timeout. The photo's id
// alone is not enough: the session must also have settled and hold a picture.
bool waitShown(pk::ui::DevelopModule &module, pk::catalog::PhotoId id)
{
    return QTest::qWaitFor(
        [&] { return module.session()->photo() == id && module.session()->isSettled() && !module.session()->image().isNull(); },
        60000);
}

void BM_Build(benchmark::State &state)
{
    for (auto _ : state) {
        auto module = std::make_unique<pk::ui::DevelopModule>();
        benchmark::DoNotOptimize(module.get());
        state.PauseTiming();
        // Destroyed here by hand, since leaving it to the end of the scope would put the
        // destruction inside the timed part.
        module.reset();
        state.ResumeTiming();
    }
}

void BM_Activate(benchmark::State &state)
{
    const pk::catalog::PhotoId id = g_fixture->space->ids[0];
    g_fixture->space->selection()->select(id);
    auto module = placedModule();
    // An untimed first activation, so that the first decode is over before the loop starts and its
    // first deactivate has an active module to work on.
    module->activate();
    if (!waitShown(*module, id)) {
        state.SkipWithError("the photo did not render");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        module->deactivate();
        // Handles what deactivation left in the event queue before the clock resumes.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        module->activate();
        if (!waitShown(*module, id)) {
            state.SkipWithError("the photo did not render");
            break;
        }
    }
    module->setContext(pk::ui::ModuleContext());
}

void BM_NextPhoto(benchmark::State &state)
{
    const bool cached = state.range(0) != 0;
    auto module = placedModule();
    const pk::catalog::PhotoIds &ids = g_fixture->space->ids;
    g_fixture->space->selection()->select(ids[0]);
    module->activate();
    if (!waitShown(*module, ids[0]) || !QTest::qWaitFor([&] { return g_fixture->list->ids().size() == 2; }, 60000)) {
        state.SkipWithError("the photo did not render");
        return;
    }
    double keyMs = 0.0;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // With two photos the steps alternate: next from ids[0] to ids[1], then previous back, so
        // eight iterations make four each way.
        const bool forward = module->session()->photo() == ids[0];
        const pk::catalog::PhotoId target = forward ? ids[1] : ids[0];
        if (!cached) {
            pk::services::RenderService *renders = g_fixture->space->renders();
            const qint64 limit = renders->cacheLimit();
            // A limit of 0 empties the cache; the old limit returns at once, so the timed step
            // runs under the usual one.
            renders->setCacheLimit(0);
            renders->setCacheLimit(limit);
        }
        state.ResumeTiming();
        QElapsedTimer key;
        key.start();
        module->action(forward ? QStringLiteral("develop.nextPhoto") : QStringLiteral("develop.previousPhoto"))
            ->trigger();
        // Read before waitShown, so it holds only what trigger() did before returning; 2,500,000
        // ns adds 2.5 ms.
        keyMs += key.nsecsElapsed() / 1e6;
        ++steps;
        if (!waitShown(*module, target)) {
            state.SkipWithError("the photo did not render");
            break;
        }
    }
    state.counters["keyMs"] = steps ? keyMs / steps : 0.0;
    module->setContext(pk::ui::ModuleContext());
}

} // namespace

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Activate)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NextPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pk::test::DevelopPhoto photo;
    photo.width = 6000;
    photo.height = 4000;
    Fixture fixture;
    fixture.space = std::make_unique<pk::test::DevelopWorkspace>(QList<pk::test::DevelopPhoto>{photo, photo});
    fixture.list = std::make_unique<pk::services::PhotoListModel>(fixture.space->catalog());
    fixture.list->setQuery(pk::catalog::Query());
    g_fixture = &fixture;
    const int code = pk::bench::runBenchmarks(argc, argv);
    g_fixture = nullptr;
    // The list was made from the workspace's catalog, so it goes first.
    fixture.list.reset();
    return code;
}
