// Speed of the widget kit's theme and icons: a pixmap served from the icon
// cache, a first render of a 16-pixel icon (the SVG parse and paint that the
// cache avoids), and applying the theme again once its images exist.
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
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
