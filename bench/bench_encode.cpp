// Encoding speed of a 6000 x 4000 render: whole encodes (output conversion,
// pixels and metadata) to JPEG at quality 90 and to 16-bit TIFF with each
// compression, and the TIFF writer alone on an already converted image.
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "imageio/colorspaces.h"
#include "imageio/encode.h"
#include "imageio/formats/tiffencoder.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimeZone>

#include <cmath>

using pk::image::ImageBuffer;
using namespace pk::imageio;

namespace {

// The picture's size in pixels, 24 million in all. render() fills exactly this many, so changing
// either number changes the work behind each figure in this program.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth gradients with fine texture, like a photo's mix of sky and detail.
const ImageBuffer &render()
{
    // A local static, so the picture is computed on the first call and later calls return the same
    // buffer. The benchmarks thus work on identical pixels.
    static const ImageBuffer image = [] {
        ImageBuffer img(kWidth, kHeight);
        float *px = img.data();
        // A sample depends only on its own x and y, so the picture comes out the same however the
        // rows are split into ranges.
        pk::image::parallelForRows(kHeight, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float *row = px + std::ptrdiff_t(y) * kWidth * 3;
                for (int x = 0; x < kWidth; ++x) {
                    // The product of sine and cosine lies in -1 to 1, so t lies in 0.1 to 0.9.
                    const float t = 0.5f + 0.4f * std::sin(x * 0.013f) * std::cos(y * 0.017f);
                    // A remainder of 0 to 16 gives a texture of 0 to 0.04; x = 1, y = 0 gives 7 /
                    // 400 = 0.0175. The largest sample is green's, at most 0.6 * 0.9 + 0.04 =
                    // 0.58, so no channel leaves 0 to 1.
                    const float n = float((x * 7 + y * 13) % 17) / 400.0f;
                    row[3 * x] = 0.5f * t + n;
                    row[3 * x + 1] = 0.6f * (1 - t) + n;
                    row[3 * x + 2] = 0.3f + 0.2f * t;
                }
            }
        });
        return img;
    }();
    return image;
}

// Options not set here keep their EncodeOptions defaults; BM_EncodeTiff16 adds its bit depth and
// compression to the result.
EncodeOptions exportOptions(const char *format)
{
    EncodeOptions o;
    o.format = QString::fromLatin1(format);
    o.metadata.make = QStringLiteral("Maker");
    o.metadata.iso = 400;
    o.metadata.exposureTime = 0.01;
    // A fixed offset of 7200 seconds, two hours east of UTC, keeps the time independent of the
    // machine's own zone.
    o.metadata.captureTime = QDateTime(QDate(2021, 7, 4), QTime(9, 30, 15), QTimeZone(7200));
    o.metadata.title = QStringLiteral("Benchmark");
    return o;
}

void BM_EncodeJpegQuality90(benchmark::State &state)
{
    const EncodeOptions o = exportOptions("jpeg");
    for (auto _ : state) {
        const QByteArray bytes = encodeImage(render(), o);
        if (bytes.isEmpty())
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes.constData());
    }
}

// range(0): 0 none, 1 LZW, 2 Deflate
const char *compressionName(int index)
{
    // Any index other than 0 and 1 gives deflate, so a fourth compression needs its own case here
    // as well as an Arg.
    return index == 0 ? "none" : index == 1 ? "lzw" : "deflate";
}

void BM_EncodeTiff16(benchmark::State &state)
{
    EncodeOptions o = exportOptions("tiff");
    o.bitDepth = 16;
    o.tiffCompression = QString::fromLatin1(compressionName(int(state.range(0))));
    state.SetLabel(compressionName(int(state.range(0))));
    for (auto _ : state) {
        const QByteArray bytes = encodeImage(render(), o);
        if (bytes.isEmpty())
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void BM_TiffWriterOnly16(benchmark::State &state)
{
    // Converted ahead of the loop and kept for the runs of all three compressions, so the
    // conversion stays out of the writer's time.
    static const QImage image = ColorSpaces::convertForOutput(render(), {}, 16, 1);
    const QString compression = QString::fromLatin1(compressionName(int(state.range(0))));
    state.SetLabel(compressionName(int(state.range(0))));
    for (auto _ : state) {
        const QByteArray bytes = detail::encodeTiff(image, compression, {}, {}, {});
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void BM_OutputConversion(benchmark::State &state)
{
    // Fetched before the loop, so the profile lookup is not timed with the conversion.
    const QByteArray srgb = ColorSpaces::profileBytes(QStringLiteral("srgb"));
    for (auto _ : state) {
        const QImage image = ColorSpaces::convertForOutput(render(), srgb, int(state.range(0)), 1);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

// CPU time is taken for the whole process, because work on other threads would be missing from the
// main thread's own time; the wall clock decides how many iterations run.
BENCHMARK(BM_EncodeJpegQuality90)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_EncodeTiff16)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TiffWriterOnly16)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OutputConversion)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
