// The application dialogs: one watermark preview render with its delivery to
// the screen, and opening the catalog settings on a large catalog.
#include "benchcatalog.h"
#include "benchmain.h"

#include "image/imagebuffer.h"
#include "services/watermark.h"
#include "services/workspace.h"
#include "ui/dialogs/app/catalogsettingsdialog.h"
#include "ui/dialogs/app/watermarkeditordialog.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

QImage sample520()
{
    QImage image(520, 346, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    return image;
}

pk::services::Watermark textMark()
{
    pk::services::Watermark mark;
    mark.kind = pk::services::Watermark::Text;
    mark.text = QStringLiteral("© Pelkamor 2026");
    return mark;
}

// The work of one preview job: the sample into a buffer, the mark drawn, the
// buffer back into an image (what runs on the pool).
void BM_WatermarkPreviewJob(benchmark::State &state)
{
    const QImage sample = sample520();
    const pk::services::Watermark mark = textMark();
    for (auto _ : state) {
        pk::image::ImageBuffer buffer = pk::image::ImageBuffer::fromQImage(sample);
        mark.applyTo(buffer);
        QImage out = buffer.toQImage();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WatermarkPreviewJob)->Unit(benchmark::kMillisecond);

// One edit in the editor until its preview is on screen: the 40 ms timer,
// the pool job and the delivery on the GUI thread.
void BM_WatermarkEditToPreview(benchmark::State &state)
{
    pk::ui::WatermarkEditorDialog dialog(textMark(), sample520(), nullptr);
    auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("watermark.text"));
    QEventLoop loop;
    QObject::connect(&dialog, &pk::ui::WatermarkEditorDialog::previewRendered, &loop,
                     &QEventLoop::quit);
    loop.exec();
    int i = 0;
    for (auto _ : state) {
        text->setText(QStringLiteral("© Pelkamor %1").arg(++i));
        loop.exec();
    }
}
BENCHMARK(BM_WatermarkEditToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the GUI thread does with a finished preview: the pixmap for the label.
void BM_WatermarkPreviewDelivery(benchmark::State &state)
{
    const QImage preview = sample520();
    QLabel label;
    for (auto _ : state)
        label.setPixmap(QPixmap::fromImage(preview));
}
BENCHMARK(BM_WatermarkPreviewDelivery)->Unit(benchmark::kMillisecond);

void BM_CatalogSettingsOpen(benchmark::State &state)
{
    auto generated = pk::bench::generateCatalog(int(state.range(0)));
    if (!generated) {
        state.SkipWithError("no catalog");
        return;
    }
    const QString path = generated->dir.filePath(QStringLiteral("bench.pkcat"));
    generated->catalog.reset();
    QString error;
    auto workspace = pk::services::Workspace::open(path, &error);
    if (!workspace) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        pk::ui::CatalogSettingsDialog dialog(workspace.get());
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_CatalogSettingsOpen)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pk::ui::Theme::apply(app, false);
    return pk::bench::runBenchmarks(argc, argv);
}
