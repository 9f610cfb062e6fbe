// The spot removal tool's costs, on a real workspace holding one 6000 x 4000
// JPEG (gradients, noise and edges) with a develop session and canvas:
//
//   VisualizationImage: the edge map of a 3840 x 2160 picture on one thread;
//       the counter transientMB is the rise of the process's peak resident
//       memory during one call (result included).
//   ClickToCommit: a click on the after view until the spot is committed,
//       with the source searched on the cached decode of the file.
//   HoverRepaint: a hover over the after view at 1200 x 800 with 1,000
//       spots, and the view's repaint (picture and circles) into an image.
//   HoverPaint/<hidden>: the tool's part of that repaint alone; 1 with the
//       circles hidden (the brush circle only).
#include "benchmain.h"

#include "../tests/develop/developfixture.h"

#include "services/developcontroller.h"
#include "ui/develop/developcanvas.h"
#include "ui/develop/tools/spottool.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <cstdio>

namespace {

struct Fixture
{
    std::unique_ptr<pk::test::DevelopWorkspace> space;
    std::unique_ptr<pk::ui::DevelopSession> session;
    std::unique_ptr<pk::ui::DevelopCanvas> canvas;
};
Fixture *g_fixture = nullptr;

void paintCameraLike(QImage &image)
{
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            const int base = (x * 200 / image.width() + y * 40 / image.height()) % 230;
            const int edge = (x / 400 + y / 400) % 2 == 0 ? 0 : 20;
            line[x] = qRgb(qMin(255, base + noise + edge), qMin(255, base * 9 / 10 + noise),
                           qMin(255, base * 3 / 4 + noise));
        }
    }
}

// The peak resident set in kB since the last reset, or the current one.
long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

void BM_VisualizationImage(benchmark::State &state)
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    paintCameraLike(image);
    double transient = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long before = statusKb("VmRSS:");
        state.ResumeTiming();
        const QImage map = pk::ui::SpotTool::visualizationImage(image, 50.0);
        benchmark::DoNotOptimize(map.constBits());
        state.PauseTiming();
        transient = std::max(transient, (statusKb("VmHWM:") - before) / 1024.0);
        state.ResumeTiming();
    }
    state.counters["transientMB"] = transient;
}

void BM_ClickToCommit(benchmark::State &state)
{
    Fixture &f = *g_fixture;
    pk::ui::SpotTool tool(f.session.get());
    pk::ui::ImageView *view = f.canvas->afterView();
    tool.activate(view);
    QSignalSpy committed(&tool, &pk::ui::SpotTool::spotsChanged);
    int step = 0;
    for (auto _ : state) {
        const QPoint at = view->imageToWidget(QPointF(0.1 + 0.02 * (step % 40), 0.2 + 0.1 * (step / 40 % 6)))
                              .toPoint();
        ++step;
        const int before = int(committed.count());
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        while (committed.count() == before)
            if (!committed.wait(5000)) {
                state.SkipWithError("no spot was committed");
                return;
            }
    }
    tool.deactivate();
}

void withThousandSpots(const std::function<void(pk::ui::SpotTool &, pk::ui::ImageView &)> &run)
{
    Fixture &f = *g_fixture;
    QList<pk::develop::Spot> spots;
    for (int i = 0; i < pk::ui::SpotTool::kMaxSpots; ++i) {
        pk::develop::Spot spot;
        spot.id = QStringLiteral("s%1").arg(i);
        spot.center = QPointF(0.02 + 0.03 * (i % 32), 0.02 + 0.03 * (i / 32));
        spot.source = spot.center + QPointF(0.01, 0.0);
        spot.radius = 0.004;
        spots << spot;
    }
    f.session->applyEdit([spots](pk::develop::DevelopSettings &s) { s.spots = spots; }, QStringLiteral("Spots"));
    if (!QTest::qWaitFor([&f] { return f.session->isSettled(); }, 60000))
        std::fprintf(stderr, "the spots were not rendered in time\n");
    pk::ui::SpotTool tool(f.session.get());
    pk::ui::ImageView *view = f.canvas->afterView();
    tool.activate(view);
    run(tool, *view);
    tool.deactivate();
}

void BM_HoverRepaint(benchmark::State &state)
{
    withThousandSpots([&state](pk::ui::SpotTool &tool, pk::ui::ImageView &view) {
        QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
        int step = 0;
        for (auto _ : state) {
            tool.hover(QPointF(300 + step++ % 400, 300), view);
            view.render(&target);
            benchmark::DoNotOptimize(target.constBits());
        }
    });
}

void BM_HoverPaint(benchmark::State &state)
{
    withThousandSpots([&state](pk::ui::SpotTool &tool, pk::ui::ImageView &view) {
        if (state.range(0) != 0)
            tool.command(QStringLiteral("hide"));
        QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        int step = 0;
        for (auto _ : state) {
            tool.hover(QPointF(300 + step++ % 400, 300), view);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing, true);
            tool.paint(painter, view);
        }
    });
}

} // namespace

BENCHMARK(BM_VisualizationImage)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClickToCommit)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pk::test::DevelopPhoto photo;
    photo.width = 6000;
    photo.height = 4000;
    photo.paint = paintCameraLike;
    Fixture fixture;
    fixture.space = std::make_unique<pk::test::DevelopWorkspace>(QList<pk::test::DevelopPhoto>{photo});
    fixture.session = std::make_unique<pk::ui::DevelopSession>();
    fixture.canvas = std::make_unique<pk::ui::DevelopCanvas>(fixture.session.get(), nullptr);
    fixture.canvas->afterView()->setDevicePixelRatioOverride(1.0);
    fixture.canvas->beforeView()->setDevicePixelRatioOverride(1.0);
    fixture.canvas->resize(1200, 800);
    fixture.canvas->show();
    fixture.session->setWorkspace(fixture.space->workspace.get());
    const pk::catalog::PhotoId id = fixture.space->ids.value(0);
    fixture.space->selection()->select(id);
    fixture.session->setActive(true);
    const bool opened = QTest::qWaitFor(
        [&] { return fixture.session->photo() == id && fixture.session->isSettled(); }, 60000);
    int code = 1;
    if (!opened) {
        std::fprintf(stderr, "the photo could not be opened\n");
    } else {
        // The source search reads the cached decode, as after the first click.
        fixture.session->decodeSource(fixture.session->sourcePath());
        g_fixture = &fixture;
        code = pk::bench::runBenchmarks(argc, argv);
        g_fixture = nullptr;
    }
    fixture.session->setWorkspace(nullptr);
    fixture.canvas.reset();
    fixture.session.reset();
    return code;
}
