// Speed of the widget kit's theme and icons: a pixmap served from the icon
// cache, a first render of a 16-pixel icon (the SVG parse and paint that the
// cache avoids), and applying the theme again once its images exist.
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QColor>
#include <QPixmap>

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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
