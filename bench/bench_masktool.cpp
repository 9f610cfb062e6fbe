// How the mask tool's gestures feel on the GUI thread, on a real workspace
// with a 3000 x 2000 JPEG and a develop session.
//
//   BrushMove20k: one move of a brush stroke into a component that already
//       holds 20,000 dabs: the tool, the session's live edit and the
//       settingsChanged handlers (the render itself runs on the pools).
//   GradientDragStep: one move of a new linear gradient drag, rebuilt from
//       the press's snapshot.
//   RasterizeOverlay: the coverage layer at bound 900 of a mask of a linear,
//       a radial and a 2,000-dab brush component (3000 x 2000 source).
//   OverlayLookup: the same call for a mask without components, whose
//       rasterisation is a zero fill: what the per-pixel lookup costs.
//   AfterViewRepaint/<tool>: the after view at 1600 x 1000 painted with the
//       layer, radial guides and 20 pins (1), or the picture alone (0).
//   MaskOverlayPaint: the tool's own share of that repaint: its paint alone,
//       on a painter set up as the view sets it up (guides from the cache).
//   MaskOverlayPaintDirect: the same with the guides cache off, every
//       outline and pin drawn on each repaint.
//   MaskGuidesRedraw: the tool's paint without the layer when the selection
//       alternates between two masks, so the guides are drawn again into
//       the cache each time.
//   TreeRebuild100: selecting another of 100 masks (tree rebuild and panel
//       sync).
#include "benchtoolsmain.h"

#include "ui/develop/developcanvas.h"
#include "ui/develop/tools/masktool.h"

#include "develop/pipeline/geometryplan.h"
#include "ui/widgets/imageview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <QTest>

#include <cmath>
#include <memory>

namespace {

using pk::develop::DevelopSettings;

pk::test::ToolsFixture *g_fixture = nullptr;

void sendMove(pk::ui::MaskTool &tool, pk::ui::ImageView &view, QPointF to)
{
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    tool.mouseMove(&move, view);
}

void finish(pk::test::ToolsFixture &f, pk::ui::MaskTool &tool, QPointF at)
{
    QMouseEvent release(QEvent::MouseButtonRelease, at, f.after()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    tool.mouseRelease(&release, *f.after());
    f.waitSettled();
    tool.deactivate();
    // Back to a photo without masks for the next benchmark.
    f.session->applyEdit([](DevelopSettings &s) { s.masks.clear(); }, QStringLiteral("Clear"));
    f.waitSettled();
}

void BM_BrushMove20k(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    pk::develop::Mask mask;
    mask.id = QStringLiteral("bench");
    mask.name = QStringLiteral("Brush");
    pk::develop::MaskComponent brush;
    brush.shape = pk::develop::MaskShape::Brush;
    pk::develop::BrushDab dab;
    dab.x = 0.3;
    dab.y = 0.3;
    brush.dabs = QList<pk::develop::BrushDab>(20000, dab);
    mask.components = {brush};
    f.session->applyEdit([mask](DevelopSettings &s) { s.masks = {mask}; }, QStringLiteral("Seed"));
    f.waitSettled();
    pk::ui::MaskTool tool(f.session.get());
    tool.activate(f.after());
    tool.setSelection(0, 0);
    tool.startNewShape(3, false, 0);
    const QPointF at = f.after()->imageToWidget(QPointF(0.2, 0.5));
    QMouseEvent press(QEvent::MouseButtonPress, at, f.after()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    if (!tool.mousePress(&press, *f.after())) {
        state.SkipWithError("the press was not taken");
        return;
    }
    // Each move goes one dab spacing or a little more, so it lays one or two dabs.
    const double spacing = std::max(1.0, 0.25 * 60.0 * (f.after()->imageToWidget(QPointF(1, 0)).x()
                                                         - f.after()->imageToWidget(QPointF(0, 0)).x()) / 3000.0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        sendMove(tool, *f.after(), at + QPointF(std::fmod(step * spacing * 1.2, 400.0), 0));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["dabs"] = double(f.session->settings().masks.value(0).components.value(0).dabs.size());
    finish(f, tool, at);
}

void BM_GradientDragStep(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    pk::ui::MaskTool tool(f.session.get());
    tool.activate(f.after());
    tool.startNewShape(1, true, 0);
    const QPointF at = f.after()->imageToWidget(QPointF(0.3, 0.3));
    QMouseEvent press(QEvent::MouseButtonPress, at, f.after()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    if (!tool.mousePress(&press, *f.after())) {
        state.SkipWithError("the press was not taken");
        return;
    }
    sendMove(tool, *f.after(), at + QPointF(10, 10));
    int step = 0;
    for (auto _ : state) {
        ++step;
        sendMove(tool, *f.after(), at + QPointF(10 + step % 200, 10 + step % 150));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    finish(f, tool, at);
}

pk::develop::Mask threeComponentMask()
{
    pk::develop::Mask mask;
    mask.id = QStringLiteral("bench");
    mask.name = QStringLiteral("Three");
    pk::develop::MaskComponent linear;
    linear.p0 = QPointF(0.2, 0.2);
    linear.p1 = QPointF(0.6, 0.7);
    pk::develop::MaskComponent radial;
    radial.shape = pk::develop::MaskShape::Radial;
    radial.combine = pk::develop::MaskCombine::Subtract;
    radial.center = QPointF(0.5, 0.5);
    radial.radiusX = 0.2;
    radial.radiusY = 0.3;
    pk::develop::MaskComponent brush;
    brush.shape = pk::develop::MaskShape::Brush;
    for (int i = 0; i < 2000; ++i) {
        pk::develop::BrushDab dab;
        dab.x = 0.1 + 0.8 * (i % 200) / 200.0;
        dab.y = 0.2 + 0.6 * (i / 200) / 10.0;
        dab.radius = 0.02;
        brush.dabs << dab;
    }
    mask.components = {linear, radial, brush};
    return mask;
}

void BM_RasterizeOverlay(benchmark::State &state)
{
    const pk::develop::Mask mask = state.range(0) ? threeComponentMask() : pk::develop::Mask();
    const auto plan = pk::develop::planGeometry(QSize(3000, 2000), DevelopSettings(), false);
    for (auto _ : state) {
        const QImage image = pk::ui::rasterizeOverlay(mask, plan, QSize(3000, 2000), QColor(214, 69, 69), 900, nullptr);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The after view at 1600 x 1000 over a photo with 20 radial masks; with the
// tool, the mask tool active on it with mask 10 selected and its layer
// computed. The view's size and the masks are put back when it goes.
struct RepaintScene
{
    explicit RepaintScene(bool withTool)
        : f(*g_fixture)
        , tool(f.session.get())
    {
        QList<pk::develop::Mask> masks;
        for (int i = 0; i < 20; ++i) {
            pk::develop::Mask mask;
            mask.id = QString::number(i);
            mask.name = QString::number(i);
            pk::develop::MaskComponent radial;
            radial.shape = pk::develop::MaskShape::Radial;
            radial.center = QPointF(0.1 + 0.04 * i, 0.3 + 0.02 * i);
            radial.radiusX = 0.1;
            radial.radiusY = 0.15;
            mask.components = {radial};
            masks << mask;
        }
        f.session->applyEdit([masks](DevelopSettings &s) { s.masks = masks; }, QStringLiteral("Seed"));
        old = f.canvas->size();
        f.canvas->resize(1600 + (f.canvas->width() - f.after()->width()),
                         1000 + (f.canvas->height() - f.after()->height()));
        f.waitSettled();
        if (withTool) {
            tool.activate(f.after());
            tool.setSelection(10, 0);
            ready = QTest::qWaitFor([this] { return !tool.overlayImage().isNull(); }, pk::test::kWaitMs);
        }
    }
    ~RepaintScene()
    {
        tool.deactivate();
        f.canvas->resize(old);
        f.session->applyEdit([](DevelopSettings &s) { s.masks.clear(); }, QStringLiteral("Clear"));
        f.waitSettled();
    }

    pk::test::ToolsFixture &f;
    QSize old;
    pk::ui::MaskTool tool;
    bool ready = true;
};

void BM_AfterViewRepaint(benchmark::State &state)
{
    RepaintScene scene(state.range(0) != 0);
    if (!scene.ready) {
        state.SkipWithError("no overlay");
        return;
    }
    pk::ui::ImageView *view = scene.f.after();
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["width"] = view->width();
    state.counters["height"] = view->height();
}

// The tool's paint on a painter as the view hands it to its overlays.
void paintToolOnce(pk::ui::MaskTool &tool, pk::ui::ImageView &view, QImage &target)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.save();
    tool.paint(painter, view);
    painter.restore();
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
}

void BM_MaskOverlayPaint(benchmark::State &state)
{
    RepaintScene scene(true);
    if (!scene.ready) {
        state.SkipWithError("no overlay");
        return;
    }
    pk::ui::ImageView *view = scene.f.after();
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&target);
    for (auto _ : state)
        paintToolOnce(scene.tool, *view, target);
}

void BM_MaskOverlayPaintDirect(benchmark::State &state)
{
    RepaintScene scene(true);
    if (!scene.ready) {
        state.SkipWithError("no overlay");
        return;
    }
    scene.tool.setGuideCaching(false);
    pk::ui::ImageView *view = scene.f.after();
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&target);
    for (auto _ : state)
        paintToolOnce(scene.tool, *view, target);
}

void BM_MaskGuidesRedraw(benchmark::State &state)
{
    RepaintScene scene(true);
    scene.tool.setOverlayVisible(false);
    pk::ui::ImageView *view = scene.f.after();
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&target);
    const int before = scene.tool.guideCacheBuilds();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.tool.setSelection(9 + step++ % 2, 0);
        state.ResumeTiming();
        paintToolOnce(scene.tool, *view, target);
    }
    state.counters["redraws"] = double(scene.tool.guideCacheBuilds() - before);
}

void BM_TreeRebuild100(benchmark::State &state)
{
    pk::test::ToolsFixture &f = *g_fixture;
    QList<pk::develop::Mask> masks;
    for (int i = 0; i < 100; ++i) {
        pk::develop::Mask mask;
        mask.id = QString::number(i);
        mask.name = QStringLiteral("Mask %1").arg(i + 1);
        pk::develop::MaskComponent linear;
        pk::develop::MaskComponent radial;
        radial.shape = pk::develop::MaskShape::Radial;
        mask.components = {linear, radial};
        masks << mask;
    }
    f.session->applyEdit([masks](DevelopSettings &s) { s.masks = masks; }, QStringLiteral("Seed"));
    f.waitSettled();
    pk::ui::MaskTool tool(f.session.get());
    std::unique_ptr<QWidget> panel(tool.optionsPanel());
    tool.activate(f.after());
    tool.setOverlayVisible(false);
    const int before = tool.treeBuilds();
    int step = 0;
    for (auto _ : state)
        tool.setSelection(step++ % 2, -1);
    state.counters["rebuilds"] = double(tool.treeBuilds() - before);
    tool.deactivate();
    f.session->applyEdit([](DevelopSettings &s) { s.masks.clear(); }, QStringLiteral("Clear"));
    f.waitSettled();
}

} // namespace

BENCHMARK(BM_RasterizeOverlay)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AfterViewRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MaskOverlayPaint)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MaskOverlayPaintDirect)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MaskGuidesRedraw)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TreeRebuild100)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_BrushMove20k)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_GradientDragStep)->Unit(benchmark::kMicrosecond)->Iterations(300);

int main(int argc, char **argv)
{
    return pk::bench::runWithToolsFixture(argc, argv, g_fixture);
}
