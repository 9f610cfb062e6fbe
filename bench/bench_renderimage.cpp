// Seeing photos, timed. The render command of a 24-megapixel DNG to a
// 2048-pixel JPEG as a whole process (start-up, decode, develop, encode,
// write), printed beside LibRaw's own half-size decode of the same file (in
// this process, and as its dcraw_emu program when installed); render_image
// of a 24-megapixel JPEG at max_size 1024 with an empty decode cache (a new
// session each time) and with a warm one; and a side-by-side view beside one
// side. The console program is the release build's orlenta-cli, or the one
// ORLENTA_BENCH_CLI names.
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "benchmain.h"

// The DNG fixture writer of the tests; each benchmark is a single file.
#include "../tests/common/dngwriter.cpp"

#include <libraw/libraw.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace pk::headless;

namespace {

QTemporaryDir *root = nullptr;
QString dngPath;
QString jpegPath;

// Writes the two 24-megapixel fixtures once.
bool writeFixtures()
{
    pk::test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.whiteLevel = 16383; // 14-bit samples
    spec.colorMatrix1 = {0.9, -0.2, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6};
    spec.colorMatrix2 = spec.colorMatrix1;
    spec.asShotNeutral = {0.55, 1.0, 0.75};
    // Smooth gradients with some texture, so demosaicing does real work.
    spec.fill([](int x, int y) {
        const double t = 0.5 + 0.4 * std::sin(x * 0.013) * std::cos(y * 0.017);
        const double n = ((x * 7 + y * 13) % 17) / 400.0;
        return std::array<double, 3>{0.5 * t + n, 0.6 * (1 - t) + n, 0.3 + 0.2 * t};
    });
    dngPath = root->filePath(QStringLiteral("IMG_0001.dng"));
    if (!pk::test::writeDng(dngPath, spec))
        return false;

    QImage image(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            line[3 * x] = uchar((x * 255) / 6000);
            line[3 * x + 1] = uchar((y * 255) / 4000);
            line[3 * x + 2] = uchar(((x ^ y) >> 3) & 0xFF);
        }
    }
    jpegPath = root->filePath(QStringLiteral("IMG_0002.jpg"));
    QImageWriter writer(jpegPath, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

// Home, XDG folders and settings in the scratch folder.
QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ORLENTA_CLI_SETTINGS_DIR"})
        env.insert(QLatin1String(name), root->filePath(QLatin1String(name)));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root->path());
    return env;
}

// The console program timed: the release build's, or the one named by
// ORLENTA_BENCH_CLI (to time another build in the same run).
QString cliProgram()
{
    const QString chosen = qEnvironmentVariable("ORLENTA_BENCH_CLI");
    return chosen.isEmpty() ? QStringLiteral(ORLENTA_CLI_BINARY) : chosen;
}

bool runProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// `orlenta-cli render IMG_0001.dng -o out.jpg`: 2048 pixels by default.
void BM_RenderCommandDngTo2048Jpeg(benchmark::State &state)
{
    const QProcessEnvironment env = cliEnvironment();
    const QStringList arguments{QStringLiteral("render"), dngPath, QStringLiteral("-o"),
                                root->filePath(QStringLiteral("out.jpg"))};
    for (auto _ : state) {
        if (!runProcess(cliProgram(), arguments, env)) {
            state.SkipWithError("orlenta-cli render failed");
            break;
        }
    }
}
BENCHMARK(BM_RenderCommandDngTo2048Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same command on a 64 x 48 PNG: what a render costs besides decoding
// and developing a large photo (start-up, the temporary catalog, encoding,
// shut-down).
void BM_RenderCommandTinyPng(benchmark::State &state)
{
    const QString tiny = root->filePath(QStringLiteral("tiny.png"));
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(120, 90, 60));
    if (!picture.save(tiny)) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    const QProcessEnvironment env = cliEnvironment();
    const QStringList arguments{QStringLiteral("render"), tiny, QStringLiteral("-o"),
                                root->filePath(QStringLiteral("tiny-out.jpg")), QStringLiteral("--size"),
                                QStringLiteral("64")};
    for (auto _ : state) {
        if (!runProcess(cliProgram(), arguments, env)) {
            state.SkipWithError("orlenta-cli render failed");
            break;
        }
    }
}
BENCHMARK(BM_RenderCommandTinyPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// LibRaw's half-size decode of the same file in this process: open, unpack
// and process into a 3000 x 2000 picture.
void BM_LibRawHalfSizeDecode(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(dngPath);
    for (auto _ : state) {
        auto raw = std::make_unique<LibRaw>();
        raw->imgdata.params.half_size = 1;
        if (raw->open_file(file.constData()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS
            || raw->dcraw_process() != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw could not decode the file");
            break;
        }
        benchmark::DoNotOptimize(raw->imgdata.image);
    }
}
BENCHMARK(BM_LibRawHalfSizeDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// LibRaw's dcraw_emu -h, a whole process writing a TIFF.
void BM_DcrawEmuHalfSizeProcess(benchmark::State &state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (program.isEmpty()) {
        state.SkipWithError("dcraw_emu is not installed");
        return;
    }
    const QStringList arguments{QStringLiteral("-h"), QStringLiteral("-T"), QStringLiteral("-Z"),
                                root->filePath(QStringLiteral("dcraw.tiff")), dngPath};
    for (auto _ : state) {
        if (!runProcess(program, arguments, QProcessEnvironment::systemEnvironment())) {
            state.SkipWithError("dcraw_emu failed");
            break;
        }
    }
}
BENCHMARK(BM_DcrawEmuHalfSizeProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QJsonObject renderArguments(const QString &shows)
{
    return QJsonObject{{QStringLiteral("photo"), jpegPath},
                       {QStringLiteral("max_size"), 1024},
                       {QStringLiteral("before_after"), shows}};
}

bool renderOnce(McpServer &server, const QJsonObject &arguments, benchmark::State &state)
{
    const ToolResult result = server.callTool(QStringLiteral("render_image"), arguments);
    if (isToolError(result)) {
        state.SkipWithError(qPrintable(resultText(result)));
        return false;
    }
    return true;
}

// render_image of the JPEG with nothing cached: each call in a new session,
// which opens its temporary catalog, decodes, develops and encodes.
void BM_RenderImageJpeg1024Cold(benchmark::State &state)
{
    const QJsonObject arguments = renderArguments(QStringLiteral("after"));
    for (auto _ : state) {
        auto session = std::make_unique<Session>();
        McpServer server(session.get());
        if (!renderOnce(server, arguments, state))
            break;
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderImageJpeg1024Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same call again in one session: the decode comes from the cache.
// Argument 0: one side ("after"); 1: before and after side by side.
void BM_RenderImageJpeg1024Warm(benchmark::State &state)
{
    Session session;
    McpServer server(&session);
    const QJsonObject arguments = renderArguments(state.range(0) == 1 ? QStringLiteral("side_by_side")
                                                                      : QStringLiteral("after"));
    if (!renderOnce(server, arguments, state))
        return;
    for (auto _ : state) {
        if (!renderOnce(server, arguments, state))
            break;
    }
}
BENCHMARK(BM_RenderImageJpeg1024Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One side beside side by side on the raw file, warm.
void BM_RenderImageDng1024Warm(benchmark::State &state)
{
    Session session;
    McpServer server(&session);
    QJsonObject arguments = renderArguments(state.range(0) == 1 ? QStringLiteral("side_by_side")
                                                                : QStringLiteral("after"));
    arguments.insert(QStringLiteral("photo"), dngPath);
    if (!renderOnce(server, arguments, state))
        return;
    for (auto _ : state) {
        if (!renderOnce(server, arguments, state))
            break;
    }
}
BENCHMARK(BM_RenderImageDng1024Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    root = &scratch;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(scratch.filePath(QLatin1String(name))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("config")));
    if (!writeFixtures()) {
        std::fprintf(stderr, "The fixtures could not be written.\n");
        return 1;
    }
    return pk::bench::runBenchmarks(argc, argv);
}
