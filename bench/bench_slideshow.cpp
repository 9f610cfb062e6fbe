// Speed of the slide painter: one slide of a 2496 x 1404 photo painted into a
// 1920 x 1080 frame with pan and zoom and five overlays, as the player paints
// every frame of a moving slide, and the same slide still, without motion or
// overlays.
#include "ui/output/slidepainter.h"
#include "benchmain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
