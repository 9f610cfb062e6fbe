// Decoding speed on a 6000 x 4000 synthetic DNG and JPEG: raw decodes into
// the working space beside LibRaw's own dcraw_emu on the same file (skipped
// when dcraw_emu is not installed), a reduced-size JPEG decode and the
// conversion of an image with a non-sRGB profile into the working space.
// With --write-dng=PATH it only writes its 24 MP DNG there and ends (the
// end-to-end script bench/road.sh times the programs on that file).
#include "imageio/colorspaces.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"

// The DNG fixture writer of the tests; each benchmark is a single file.
#include "../tests/common/dngwriter.cpp"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Fixtures
{
    QTemporaryDir dir;
    QString dng;
    QString jpeg;
    QImage image;
    QByteArray adobeRgb;
};

// The 6000 x 4000 DNG every raw benchmark decodes.
bool writeBenchDng(const QString &path)
{
    pk::test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.colorMatrix1 = {0.9, -0.2, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6};
    spec.colorMatrix2 = spec.colorMatrix1;
    spec.asShotNeutral = {0.55, 1.0, 0.75};
    // Smooth gradients with some texture, so demosaicing does real work.
    spec.fill([](int x, int y) {
        const double t = 0.5 + 0.4 * std::sin(x * 0.013) * std::cos(y * 0.017);
        const double n = ((x * 7 + y * 13) % 17) / 400.0;
        return std::array<double, 3>{0.5 * t + n, 0.6 * (1 - t) + n, 0.3 + 0.2 * t};
    });
    return pk::test::writeDng(path, spec);
}

Fixtures &fixtures()
{
    static Fixtures f = [] {
        Fixtures r;
        r.dng = r.dir.filePath(QStringLiteral("bench.dng"));
        writeBenchDng(r.dng);

        r.image = QImage(6000, 4000, QImage::Format_RGB888);
        for (int y = 0; y < r.image.height(); ++y) {
            uchar *line = r.image.scanLine(y);
            for (int x = 0; x < r.image.width(); ++x) {
                line[3 * x] = uchar((x * 255) / 6000);
                line[3 * x + 1] = uchar((y * 255) / 4000);
                line[3 * x + 2] = uchar(((x ^ y) >> 3) & 0xFF);
            }
        }
        r.jpeg = r.dir.filePath(QStringLiteral("bench.jpg"));
        r.image.save(r.jpeg, "JPG", 90);
        r.adobeRgb = pk::imageio::ColorSpaces::profileBytes(QStringLiteral("adobergb"));
        return r;
    }();
    return f;
}

void rawDecode(benchmark::State &state, QSize target)
{
    const QString path = fixtures().dng;
    pk::imageio::DecodeOptions options;
    options.targetSize = target;
    for (auto _ : state) {
        const pk::imageio::DecodedImage decoded = pk::imageio::decode(path, options);
        if (!decoded.error.isEmpty()) {
            state.SkipWithError(qPrintable(decoded.error));
            break;
        }
        benchmark::DoNotOptimize(decoded.image.constData());
    }
}

void BM_RawFull(benchmark::State &state) { rawDecode(state, QSize()); }
void BM_RawHalf(benchmark::State &state) { rawDecode(state, QSize(1000, 700)); }
// The render service's standard decode: a square bound that the 3:2 photo,
// fitted into it, lets decode at half size.
void BM_RawStandard2560(benchmark::State &state) { rawDecode(state, QSize(2560, 2560)); }

// Eight thumbnail-sized decodes side by side, as a batch of thumbnails runs:
// the decodes share the cores, so LibRaw's threads must not multiply.
void BM_RawEightSideBySide(benchmark::State &state)
{
    const QString path = fixtures().dng;
    pk::imageio::DecodeOptions options;
    options.targetSize = QSize(320, 320);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::atomic<bool> failed{false};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                if (!pk::imageio::decode(path, options).error.isEmpty())
                    failed.store(true);
            });
        for (std::thread &t : threads)
            t.join();
        if (failed.load()) {
            state.SkipWithError("a decode failed");
            break;
        }
    }
}

// LibRaw's own command-line decoder on the same file, writing a TIFF. With
// oneThread it runs under OMP_NUM_THREADS=1 (LibRaw's share when decodes
// run side by side on every core).
void dcrawEmu(benchmark::State &state, const QStringList &flags, bool oneThread)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (program.isEmpty()) {
        state.SkipWithError("dcraw_emu is not installed");
        return;
    }
    const QString output = fixtures().dir.filePath(QStringLiteral("dcraw.tiff"));
    for (auto _ : state) {
        QProcess process;
        if (oneThread) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
            process.setProcessEnvironment(environment);
        }
        process.start(program, flags + QStringList{QStringLiteral("-Z"), output, fixtures().dng});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("dcraw_emu failed");
            break;
        }
    }
}

// Argument 1: one OpenMP thread; 0: LibRaw's default.
void BM_DcrawEmuFull(benchmark::State &state) { dcrawEmu(state, {QStringLiteral("-T")}, state.range(0) == 1); }
void BM_DcrawEmuHalf(benchmark::State &state)
{
    dcrawEmu(state, {QStringLiteral("-h"), QStringLiteral("-T")}, state.range(0) == 1);
}

void jpegDecode(benchmark::State &state, QSize target)
{
    const QString path = fixtures().jpeg;
    pk::imageio::DecodeOptions options;
    options.targetSize = target;
    for (auto _ : state) {
        const pk::imageio::DecodedImage decoded = pk::imageio::decode(path, options);
        if (!decoded.error.isEmpty()) {
            state.SkipWithError(qPrintable(decoded.error));
            break;
        }
        benchmark::DoNotOptimize(decoded.image.constData());
    }
}

void BM_JpegFor1500x1000(benchmark::State &state) { jpegDecode(state, QSize(1500, 1000)); }
// The standard decode's square bound: half size since the bound is fitted.
void BM_JpegFor2560Square(benchmark::State &state) { jpegDecode(state, QSize(2560, 2560)); }

// Argument 0: the whole 6000 x 4000 image; 1: a 1500 x 1000 preview of it.
void BM_ToWorkingSpaceAdobeRgb(benchmark::State &state)
{
    const QImage image = state.range(0) == 0 ? fixtures().image
                                             : fixtures().image.scaled(1500, 1000, Qt::IgnoreAspectRatio,
                                                                       Qt::FastTransformation);
    const QByteArray &icc = fixtures().adobeRgb;
    for (auto _ : state) {
        const pk::image::ImageBuffer buffer = pk::imageio::ColorSpaces::toWorkingSpace(image, icc);
        benchmark::DoNotOptimize(buffer.constData());
    }
}

} // namespace

BENCHMARK(BM_RawFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DcrawEmuFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawStandard2560)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEightSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DcrawEmuHalf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegFor1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegFor2560Square)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToWorkingSpaceAdobeRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString writeOption = QStringLiteral("--write-dng=");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(writeOption))
            return writeBenchDng(arg.mid(writeOption.size())) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    fixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
