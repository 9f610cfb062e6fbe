// How the develop tools feel on the GUI thread: the canvas's split overlay,
// the white-balance loupe and a targeted-adjustment drag step, on a real
// workspace with a 3000 x 2000 JPEG of flat patches and a develop session.
//
//   SplitRepaint/<kept>: the after view in a split mode at 1920 x 1080
//       logical pixels and ratio 2 painted into a device-sized image; 1 with
//       the scaled before picture kept, 0 building it first.
//   SplitOverlayPaint/<kept>: the split overlay's own share of that repaint:
//       its paint alone, on a painter set up as the view sets it up.
//   AfterViewRepaint: the same view without the overlay, so the picture's
//       own share of SplitRepaint/1.
//   LoupeHover: the selector's hover (colour read and repaint request).
//   LoupePaint: the loupe's paint alone.
//   TargetDragStep: one move of a targeted-adjustment drag (live edit and
//       render request; the render itself runs on the service's threads).
//   CropDragStep: one move of a crop corner with Constrain to Image on a
//       photo straightened by 10 degrees with a radial lens term (a
//       128-point outline): the inside test and the bisection, over 10,000
//       synthetic moves; rectangle changes alone render nothing.
#include "benchtoolsmain.h"

#include "ui/develop/developcanvas.h"
#include "ui/develop/tools/croptool.h"
#include "ui/develop/tools/hsltargettool.h"
#include "ui/develop/tools/whitebalancetool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

pk::test::ToolsFixture *g_fixture = nullptr;

// The after view in SplitLeftRight at 1920 x 1080 logical pixels and ratio
// 2 with a blue picture, the split overlay on it with a red before picture,
// and a device-sized target, painted once so that the overlay's cache is
// built.
struct SplitScene
{
    SplitScene()
        : after(3840, 2160, QImage::Format_RGB32)
        , before(3840, 2160, QImage::Format_RGB32)
        , target(3840, 2160, QImage::Format_ARGB32_Premultiplied)
    {
        view.setDevicePixelRatioOverride(2.0);
        view.resize(1920, 1080);
        after.fill(QColor(0, 0, 255));
        before.fill(QColor(255, 0, 0));
        view.setImage(after, QSize(3840, 2160));
        overlay.split = 1;
        overlay.setImage(before);
        view.addOverlay(&overlay);
        target.setDevicePixelRatio(2.0);
        view.render(&target);
    }
    ~SplitScene() { view.removeOverlay(&overlay); }

    pk::ui::ImageView view;
    pk::ui::SplitOverlay overlay;
    QImage after;
    QImage before;
    QImage target;
};

void BM_SplitRepaint(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    SplitScene scene;
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            scene.overlay.setImage(scene.before);
            state.ResumeTiming();
        }
        scene.view.render(&scene.target);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.counters["cacheBuilds"] = scene.overlay.cacheBuilds();
}

void BM_SplitOverlayPaint(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    SplitScene scene;
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            scene.overlay.setImage(scene.before);
            state.ResumeTiming();
        }
        // The painter as the view hands it to its overlays.
        QPainter painter(&scene.target);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.save();
        scene.overlay.paint(painter, scene.view);
        painter.restore();
        painter.end();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.counters["cacheBuilds"] = scene.overlay.cacheBuilds();
}

void BM_AfterViewRepaint(benchmark::State &state)
{
    SplitScene scene;
    scene.view.removeOverlay(&scene.overlay);
    for (auto _ : state) {
        scene.view.render(&scene.target);
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}

void BM_LoupeHover(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    pk::ui::WhiteBalanceTool tool(f.session.get());
    tool.activate(f.after());
    const QPointF at = f.after()->imageToWidget(pk::test::patch::grey);
    int step = 0;
    for (auto _ : state) {
        tool.hover(at + QPointF(step++ % 20, 0), *f.after());
        benchmark::DoNotOptimize(tool.hoverColor());
    }
    tool.deactivate();
}

void BM_LoupePaint(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    pk::ui::WhiteBalanceTool tool(f.session.get());
    tool.activate(f.after());
    tool.hover(f.after()->imageToWidget(pk::test::patch::grey), *f.after());
    QImage target(1200, 800, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing, true);
        tool.paint(painter, *f.after());
    }
    tool.deactivate();
}

void BM_TargetDragStep(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    pk::ui::HslTargetTool tool(f.session.get());
    tool.activate(f.after());
    const QPointF at = f.after()->imageToWidget(pk::test::patch::red);
    QMouseEvent press(QEvent::MouseButtonPress, at, f.after()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    if (!tool.mousePress(&press, *f.after())) {
        state.SkipWithError("the press was not taken");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const QPointF to = at - QPointF(0, (step++ % 200) - 100);
        QMouseEvent move(QEvent::MouseMove, to, f.after()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        tool.mouseMove(&move, *f.after());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, f.after()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    tool.mouseRelease(&release, *f.after());
    f.waitSettled();
    tool.deactivate();
}

void BM_CropDragStep(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    const pk::develop::DevelopSettings original = f.session->settings();
    if (!f.editAndWait([](pk::develop::DevelopSettings &s) {
            s.crop.angle = 10.0;
            s.lens.distortion = 40.0;
        })) {
        state.SkipWithError("the straightened settings were not applied");
        return;
    }
    pk::ui::CropTool tool(f.session.get());
    tool.activate(f.after());
    f.waitSettled();
    const int outline = int(tool.workingPlan().sourceOutline().size());
    const QPointF corner = tool.handlePos(pk::ui::CropTool::Handle::TopLeft);
    QMouseEvent press(QEvent::MouseButtonPress, corner, f.after()->mapToGlobal(corner), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    if (!tool.mousePress(&press, *f.after())) {
        state.SkipWithError("the press was not taken");
        return;
    }
    // Back and forth across the picture's corner, so that most moves leave
    // the picture and need the bisection.
    int step = 0;
    for (auto _ : state) {
        const double t = (step++ % 400) / 400.0;
        const QPointF to = corner + QPointF(-150.0 + 300.0 * t, 120.0 - 240.0 * t);
        QMouseEvent move(QEvent::MouseMove, to, f.after()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        tool.mouseMove(&move, *f.after());
        benchmark::DoNotOptimize(tool.rect());
    }
    QMouseEvent release(QEvent::MouseButtonRelease, corner, f.after()->mapToGlobal(corner), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    tool.mouseRelease(&release, *f.after());
    // Esc drops the working crop, so leaving the tool writes nothing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    tool.keyPress(&escape, *f.after());
    tool.deactivate();
    f.editAndWait([original](pk::develop::DevelopSettings &s) { s = original; });
    state.counters["outlinePoints"] = outline;
}

} // namespace

BENCHMARK(BM_SplitRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SplitOverlayPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AfterViewRepaint)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoupeHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoupePaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TargetDragStep)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_CropDragStep)->Unit(benchmark::kMicrosecond)->Iterations(10000);

int main(int argc, char **argv)
{
    return pk::bench::runWithToolsFixture(argc, argv, g_fixture);
}
