// Speed of the widget kit: a pixmap served from the icon cache, a first
// render of a 16-pixel icon (the SVG parse and paint that the cache avoids),
// applying the theme again once its images exist, the image view's first fit
// paint, repaint, pan frame and spinner frame, the template editor's rebuild
// of a 20-token template, one keyword added to a tag editor that holds 100,
// restoring a column of 40 panel sections, expanding one in solo mode, the
// rating, flag and label marks of 2,000 grid cells, a tone-curve repaint with
// a 600-pixel plot, and the histogram widget's rebuild and cached repaint.
#include "image/histogram.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/colorwheelwidget.h"
#include "ui/widgets/histogramwidget.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/tokenedit.h"
#include "ui/widgets/tonecurvewidget.h"
#include "benchmain.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

#include <algorithm>

#include <benchmark/benchmark.h>

using namespace pk::ui;

namespace {

void BM_IconPixmapFromCache(benchmark::State &state)
{
    const QString name = QStringLiteral("star");
    const QColor color(0xd6, 0xd6, 0xd6);
    benchmark::DoNotOptimize(Icons::pixmap(name, 16, 1.0, color));
    for (auto _ : state) {
        QPixmap pixmap = Icons::pixmap(name, 16, 1.0, color);
        benchmark::DoNotOptimize(pixmap);
    }
}
BENCHMARK(BM_IconPixmapFromCache);

void BM_IconFirstRender16(benchmark::State &state)
{
    const QString name = QStringLiteral("settings");
    Icons::svgData(name);
    // A colour never asked for before makes every request a cache miss.
    quint32 serial = 0;
    for (auto _ : state) {
        const QColor color = QColor::fromRgb(QRgb(0xff000000u | (++serial & 0xffffffu)));
        QPixmap pixmap = Icons::pixmap(name, 16, 1.0, color);
        benchmark::DoNotOptimize(pixmap);
    }
}
BENCHMARK(BM_IconFirstRender16)->Unit(benchmark::kMicrosecond);

void BM_ThemeApplyAgain(benchmark::State &state)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    Theme::apply(*app, false);
    for (auto _ : state)
        Theme::apply(*app, false);
}
BENCHMARK(BM_ThemeApplyAgain)->Unit(benchmark::kMillisecond);

// The image view with a 6000 by 4000 photo in a 1920 by 1080 view, painted
// offscreen into a pixmap of the view's size.
QImage benchPhoto()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff);
    }
    return image;
}

struct BenchImageView
{
    ImageView view;
    QPixmap target{1920, 1080};
    QImage photo = benchPhoto();

    BenchImageView()
    {
        view.resize(1920, 1080);
        view.show();
        view.setImage(photo, photo.size());
    }
    void paint(const QRegion &region) { view.render(&target, QPoint(), region); }
    void paint() { paint(QRegion(view.rect())); }
};

// Showing the photo again drops its pyramid and cached pixmap, so every
// iteration builds the levels, scales the cached pixmap and paints.
void BM_ImageViewFirstFitPaint(benchmark::State &state)
{
    BenchImageView bench;
    for (auto _ : state) {
        bench.view.setImage(bench.photo, bench.photo.size());
        bench.paint();
    }
}
BENCHMARK(BM_ImageViewFirstFitPaint)->Unit(benchmark::kMillisecond);

void BM_ImageViewRepaintSameZoom(benchmark::State &state)
{
    BenchImageView bench;
    bench.paint();
    for (auto _ : state)
        bench.paint();
}
BENCHMARK(BM_ImageViewRepaintSameZoom)->Unit(benchmark::kMillisecond);

void BM_ImageViewPanFrameAt1to1(benchmark::State &state)
{
    BenchImageView bench;
    bench.view.setZoomRatio(1);
    bench.paint();
    double step = 1;
    for (auto _ : state) {
        bench.view.panBy(QPointF(step, step));
        step = -step;
        bench.paint();
    }
}
BENCHMARK(BM_ImageViewPanFrameAt1to1)->Unit(benchmark::kMillisecond);

void BM_ImageViewSpinnerFrame(benchmark::State &state)
{
    BenchImageView bench;
    bench.paint();
    bench.view.setBusy(true);
    const QRegion corner(QRect(1920 - 40, 0, 40, 40));
    for (auto _ : state)
        bench.paint(corner);
}
BENCHMARK(BM_ImageViewSpinnerFrame)->Unit(benchmark::kMicrosecond);

void BM_TokenEditRebuild20Tokens(benchmark::State &state)
{
    TokenEdit edit;
    QList<TokenEdit::Token> tokens;
    QString text;
    for (int i = 0; i < 20; ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        tokens.append({key, QStringLiteral("Label %1").arg(i), QStringLiteral("v%1").arg(i)});
        text += QLatin1Char('{') + key + QStringLiteral("}_");
    }
    edit.setTokens(tokens);
    edit.resize(600, 60);
    edit.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        edit.setDocumentFromTemplate(text);
        benchmark::DoNotOptimize(edit.templateText());
    }
}
BENCHMARK(BM_TokenEditRebuild20Tokens)->Unit(benchmark::kMicrosecond);

void BM_TagEditAddOneTo100(benchmark::State &state)
{
    TagEdit edit;
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QStringLiteral("keyword %1").arg(i));
    edit.setTags(hundred);
    edit.resize(400, 300);
    edit.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        edit.addTags(QStringLiteral("new keyword"));
        // The layout pass that places the rebuilt chips belongs to the cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.PauseTiming();
        edit.setTags(hundred);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TagEditAddOneTo100)->Unit(benchmark::kMillisecond);

// Restoring the saved state of a column of 40 sections.
void BM_PanelColumnRestore40(benchmark::State &state)
{
    PanelColumn column;
    for (int i = 0; i < 40; ++i)
        column.addSection(new PanelSection(QStringLiteral("Section %1").arg(i)));
    for (int i = 0; i < 40; i += 2)
        column.sections().at(i)->setCollapsed(true);
    const QByteArray collapsed = column.saveState();
    for (PanelSection *section : column.sections())
        section->setCollapsed(false);
    const QByteArray expanded = column.saveState();
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(column.restoreState(flip ? expanded : collapsed));
        flip = !flip;
    }
}
BENCHMARK(BM_PanelColumnRestore40)->Unit(benchmark::kMicrosecond);

// Expanding one section in solo mode among 30 (the others collapse).
void BM_PanelColumnSoloExpand30(benchmark::State &state)
{
    PanelColumn column;
    QList<PanelSection *> sections;
    for (int i = 0; i < 30; ++i) {
        auto *section = new PanelSection(QStringLiteral("Section %1").arg(i));
        auto *content = new QWidget;
        content->setFixedHeight(120);
        section->setContent(content);
        column.addSection(section);
        sections.append(section);
    }
    column.resize(280, 600);
    column.show();
    QCoreApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        column.soloSection(sections.at(next));
        QCoreApplication::processEvents();
        next = (next + 7) % 30;
    }
}
BENCHMARK(BM_PanelColumnSoloExpand30)->Unit(benchmark::kMicrosecond);

// The grid's per-cell marks: stars, flag and label for 2,000 cells.
void BM_MarksFor2000Cells(benchmark::State &state)
{
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int i = 0; i < 2000; ++i) {
            const int x = (i % 40) * 40;
            const int y = (i / 40) * 20;
            RatingEdit::paintStars(&painter, QRect(x, y, 40, 10), i % 6, QColor(), true, 6);
            FlagButtons::paintFlag(&painter, QRect(x, y + 10, 10, 10), Flag(i % 3 - 1), false);
            ColorLabelPicker::paintLabel(&painter, QRect(x + 12, y + 10, 10, 10), i % 6, false);
        }
    }
}
BENCHMARK(BM_MarksFor2000Cells)->Unit(benchmark::kMillisecond);

// The slider row: one paint of a 300 px row (plain groove with the accent
// bar, or a hue gradient), and the row's own work for one handle-drag move
// (value, signal, repaint request; the paint itself is measured above).
void BM_SliderRowPaint(benchmark::State &state)
{
    SliderRow row(QStringLiteral("Exposure"));
    row.setRange(-100, 100);
    row.setValue(35);
    if (state.range(0) == 1)
        row.setGradient(SliderRow::hueStops());
    row.resize(300, 22);
    row.show();
    QPixmap target(300, 22);
    for (auto _ : state)
        row.render(&target);
}
BENCHMARK(BM_SliderRowPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SliderRowDragMove(benchmark::State &state)
{
    SliderRow row(QStringLiteral("Exposure"));
    row.setRange(-100, 100);
    row.resize(300, 22);
    row.show();
    QCoreApplication::processEvents();
    const QPointF handle = row.handleCenter();
    QMouseEvent press(QEvent::MouseButtonPress, handle, row.mapToGlobal(handle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &press);
    int step = 0;
    for (auto _ : state) {
        // Every move lands on another value, so each one changes the row.
        const QPointF at(handle.x() + (step++ % 40) - 20, handle.y());
        QMouseEvent move(QEvent::MouseMove, at, row.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, handle, row.mapToGlobal(handle), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &release);
}
BENCHMARK(BM_SliderRowDragMove)->Unit(benchmark::kMicrosecond);

// The colour wheel's disc at 400 device pixels: building the image, and a
// repaint of the whole wheel once the image is cached.
void BM_ColorWheelDiscImage400(benchmark::State &state)
{
    for (auto _ : state) {
        QImage disc = ColorWheelWidget::discImage(400);
        benchmark::DoNotOptimize(disc);
    }
}
BENCHMARK(BM_ColorWheelDiscImage400)->Unit(benchmark::kMillisecond);

void BM_ColorWheelRepaint400(benchmark::State &state)
{
    ColorWheelWidget wheel;
    wheel.setWheel({200.0, 60.0, 10.0});
    wheel.resize(408, 434); // a 400 px disc above the luminance row
    wheel.show();
    QPixmap target(wheel.size());
    wheel.render(&target);
    for (auto _ : state)
        wheel.render(&target);
}
BENCHMARK(BM_ColorWheelRepaint400)->Unit(benchmark::kMillisecond);
// A histogram shaped like a photo's: smooth hills and some clipping.
pk::image::Histogram benchHistogram()
{
    QImage image(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(std::min(255, x * 300 / 600), (x + y) & 0xff, std::max(0, 255 - y));
    }
    return pk::image::histogram(image);
}

// One repaint of the tone curve with a 600-pixel plot over the histogram
// backdrop: point mode (arg 0) with a five-point curve, parametric mode (arg 1).
void BM_ToneCurveRepaint600(benchmark::State &state)
{
    ToneCurveWidget widget;
    pk::develop::ToneCurve curve;
    curve.rgb = {{0, 0.02}, {0.25, 0.2}, {0.5, 0.52}, {0.75, 0.83}, {1, 0.98}};
    curve.shadows = 30;
    curve.lights = -20;
    widget.setCurve(curve);
    widget.setHistogram(benchHistogram());
    if (state.range(0) == 1)
        widget.setMode(ToneCurveWidget::Mode::Parametric);
    widget.resize(612, widget.heightForWidth(612));
    widget.show();
    QCoreApplication::processEvents();
    QPixmap target(widget.size());
    widget.render(&target);
    for (auto _ : state)
        widget.render(&target);
}
BENCHMARK(BM_ToneCurveRepaint600)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The histogram at 280 by 120 painted at device pixel ratio 2.
struct BenchHistogram
{
    HistogramWidget widget;
    QPixmap target;
    pk::image::Histogram histogram = benchHistogram();

    BenchHistogram()
    {
        widget.resize(280, 120);
        widget.show();
        QCoreApplication::processEvents();
        target = QPixmap(widget.size() * 2);
        target.setDevicePixelRatio(2.0);
        widget.setHistogram(histogram);
        widget.render(&target);
    }
};

void BM_HistogramSetAndRepaint(benchmark::State &state)
{
    BenchHistogram bench;
    for (auto _ : state) {
        bench.widget.setHistogram(bench.histogram);
        bench.widget.render(&bench.target);
    }
}
BENCHMARK(BM_HistogramSetAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_HistogramRepaintFromCache(benchmark::State &state)
{
    BenchHistogram bench;
    for (auto _ : state)
        bench.widget.render(&bench.target);
}
BENCHMARK(BM_HistogramRepaintFromCache)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
