// Speed of the export's finishing steps on a 6000 x 4000 photo, output
// sharpening and a text watermark, beside a plain parallel copy of the same
// buffer as the memory-bandwidth yardstick; and of one million file-name
// template renders.
#include "benchphoto.h"
#include "image/imagebuffer.h"
#include "services/namingtemplate.h"
#include "services/outputsharpening.h"
#include "services/watermark.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

using pk::image::ImageBuffer;

namespace {

// A private copy of the shared photo, made once outside the timed loop; the
// steps below change it in place, which does not change their cost.
ImageBuffer privatePhoto()
{
    ImageBuffer image = pk::bench::noisyGradientPhoto();
    image.detach();
    return image;
}

void BM_ParallelCopyPhoto(benchmark::State &state)
{
    const ImageBuffer &src = pk::bench::noisyGradientPhoto();
    ImageBuffer dst(src.width(), src.height());
    for (auto _ : state) {
        pk::bench::parallelCopy(src, dst);
        benchmark::DoNotOptimize(dst.constData());
    }
}

void BM_OutputSharpeningScreenStandard(benchmark::State &state)
{
    ImageBuffer image = privatePhoto();
    for (auto _ : state) {
        pk::services::applyOutputSharpening(image, pk::services::SharpenScreen, pk::services::SharpenStandard);
        benchmark::DoNotOptimize(image.constData());
    }
}

// The default text watermark (the copyright sign at a quarter of the width,
// with its shadow), drawn and blended.
void BM_TextWatermark24MP(benchmark::State &state)
{
    ImageBuffer image = privatePhoto();
    pk::services::Watermark watermark;
    watermark.kind = pk::services::Watermark::Text;
    watermark.text = QStringLiteral("\u00A9 Harbour Studio");
    for (auto _ : state) {
        if (!watermark.applyTo(image))
            state.SkipWithError("watermark failed");
        benchmark::DoNotOptimize(image.constData());
    }
}

// One iteration renders 1,000,000 names with a date, the base name and a
// padded sequence number.
void BM_TemplateRender1M(benchmark::State &state)
{
    const pk::services::NamingTemplate names =
        pk::services::NamingTemplate::parse(QStringLiteral("{date:yyyyMMdd}_{filename}_{sequence:4}"));
    pk::services::NamingValues values;
    values.fileName = QStringLiteral("IMG_0042");
    values.extension = QStringLiteral("CR3");
    values.captureTime = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22), Qt::UTC);
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < 1'000'000; ++i)
            total += names.render(values, i, 1).size();
        benchmark::DoNotOptimize(total);
    }
}

// The sanitiser's share of a render: a long name with characters to replace.
void BM_SanitizeFileName1M(benchmark::State &state)
{
    const QString name = QStringLiteral("Harbour at dusk: boats/ships  2024-05-17 .");
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < 1'000'000; ++i)
            total += pk::services::NamingTemplate::sanitizeFileName(name).size();
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_ParallelCopyPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputSharpeningScreenStandard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextWatermark24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TemplateRender1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SanitizeFileName1M)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
