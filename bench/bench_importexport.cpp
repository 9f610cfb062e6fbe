// The import and export tools of the console session against the services
// they drive. Import: import_photos of 10,000 JPEGs of about 30 KB in 100
// folders (one in four with an XMP sidecar) into a fresh catalog, previews
// off, beside the bare scan and import run of the import service on the
// same tree (the tool should stay within 1.1 times of it). Export: one
// small photo exported through export_photos, beside the same export
// started on the export service directly; the difference is what the tool
// adds (argument checks, settings, the wait and the answer).
#include "catalog/catalog.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"
#include "services/exportservice.h"
#include "services/importservice.h"
#include "services/workspace.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace pk::headless;
using pk::catalog::Catalog;
using pk::services::ImportService;

namespace {

// The product of these two constants, 10,000, is the number of photos that both import benchmarks
// demand from a run; any other count is reported as an error.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// Held in UTC so that adding seconds never crosses a clock change. Its text form, 2021:07:04
// 09:30:15, is what the tree looks for inside the encoded JPEG.
const QDateTime kBaseDate(QDate(2021, 7, 4), QTime(9, 30, 15), Qt::UTC);

// Fills the picture with repeatable noise, which compresses poorly and so gives a large file for
// few pixels. The same seed gives the same picture. The capture time goes into the metadata
// because the tree later rewrites it in the encoded bytes.
QByteArray noisyJpeg(int width, int height, quint32 seed)
{
    pk::image::ImageBuffer buffer(width, height);
    quint32 state = seed;
    for (int y = 0; y < buffer.height(); ++y) {
        float *row = buffer.row(y);
        for (int i = 0; i < buffer.width() * 3; ++i) {
            // Unsigned 32-bit arithmetic wraps around, which the generator relies on. The top
            // eight bits become the sample: seed 7 gives 1025555898, whose top byte is 61, so the
            // first value is 61 / 255, about 0.239.
            state = state * 1664525u + 1013904223u;
            row[i] = float(state >> 24) / 255.0f;
        }
    }
    pk::imageio::EncodeOptions options;
    options.quality = 92;
    options.metadata.captureTime = kBaseDate;
    return pk::imageio::encodeImage(buffer, options);
}

// Replaces an existing file and counts a short write as failure. It creates no folders, so the
// callers make the folder first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The 10,000-file tree, made once: every file its own capture time, so
// none is a duplicate of another.
struct Tree
{
    QTemporaryDir dir;
    QString root;
    QString error;

    // Encodes one JPEG and writes patched copies of it, which is much cheaper than encoding 10,000
    // pictures. The first failure leaves its text in error and stops; the benchmarks test that
    // text before using root.
    Tree()
    {
        root = dir.filePath(QStringLiteral("card"));
        const QByteArray base = noisyJpeg(208, 156, 12345);
        const QByteArray stamp = kBaseDate.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        // The stamp must be present as plain text in the encoded bytes. Without it the replacement
        // below would change nothing and all the files would be identical.
        if (base.isEmpty() || !base.contains(stamp)) {
            error = QStringLiteral("the base JPEG could not be made");
            return;
        }
        pk::imageio::ImageMetadata metadata;
        metadata.keywords = {QStringLiteral("Places|Harbour"), QStringLiteral("Boats")};
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = root + QStringLiteral("/%1").arg(100 + folder);
            QDir().mkpath(path);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // A running number over the whole tree, 0 to 9999, so names and times do not
                // repeat between folders: folder 3, file 7 gives 307.
                const int n = folder * kFilesPerFolder + i;
                QByteArray bytes = base;
                // Times lie seven seconds apart. File 307 is 2149 seconds after the base, 10:06:04
                // on the same day; the last, 9999, falls at 04:56:48 on the next.
                const QByteArray date =
                    kBaseDate.addSecs(qint64(n) * 7).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
                qsizetype at = 0;
                // Every occurrence is replaced, since the metadata may hold the time more than
                // once. Old and new text are both 19 characters, so no length or offset stored in
                // the JPEG changes. The step past the replacement is essential: for file 0 the new
                // date equals the stamp, and searching again from the same place would never end.
                while ((at = bytes.indexOf(stamp, at)) >= 0) {
                    bytes.replace(at, date.size(), date);
                    at += date.size();
                }
                const QString name = path + QStringLiteral("/IMG_%1").arg(n, 5, 10, QLatin1Char('0'));
                // The sidecar takes the photo's base name, so IMG_00308.JPG has IMG_00308.xmp
                // beside it. Numbers divisible by four get one, 2500 in all. For the others the
                // second half of the test is not evaluated.
                if (!writeFile(name + QStringLiteral(".JPG"), bytes)
                    || (n % 4 == 0 && !pk::imageio::writeSidecar(name + QStringLiteral(".xmp"), metadata, {}))) {
                    error = QStringLiteral("a file could not be written");
                    return;
                }
            }
        }
    }
};

// The first caller pays for writing the tree, later callers share it. Both import benchmarks call
// this ahead of their timing loop, so the cost stays out of the figures.
Tree &tree()
{
    static Tree t;
    return t;
}

// The import service's own run, as the import benchmark measures it.
void BM_ImportServiceRun10k(benchmark::State &state)
{
    Tree &t = tree();
    if (!t.error.isEmpty()) {
        state.SkipWithError(qPrintable(t.error));
        return;
    }
    pk::services::ImportOptions options;
    options.buildPreviews = false;
    for (auto _ : state) {
        // Each iteration needs an empty catalog, because photos from the previous one would count
        // as duplicates. Creating it is kept off the clock.
        state.PauseTiming();
        QTemporaryDir catalogDir;
        auto catalog = Catalog::create(catalogDir.filePath(QStringLiteral("Bench.pkcat")));
        state.ResumeTiming();
        // The scan is timed together with the import, as the tool is handed only a path and has to
        // do both.
        const auto candidates = ImportService::scanNow({t.root}, {}, catalog.get(), nullptr, {});
        const pk::services::ImportReport report = ImportService::importNow(*catalog, candidates, options, nullptr, {}, {});
        state.PauseTiming();
        if (report.photos.size() != kFolders * kFilesPerFolder)
            state.SkipWithError("the import did not give the expected photos");
        // Closes the catalog while the clock is stopped, and before its folder is removed at the
        // end of the iteration.
        catalog.reset();
        state.ResumeTiming();
    }
}
// Real time is used because CPU time of the main thread would leave out disk waits and work on
// other threads. The count is fixed at two, since one run is long.
BENCHMARK(BM_ImportServiceRun10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same tree through the tool, into a fresh catalog each time.
void BM_ImportPhotosTool10k(benchmark::State &state)
{
    Tree &t = tree();
    if (!t.error.isEmpty()) {
        state.SkipWithError(qPrintable(t.error));
        return;
    }
    const QJsonObject arguments{{QStringLiteral("paths"), t.root}};
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir catalogDir;
        // Held by pointer so that the session can be closed at a chosen moment, with the clock
        // stopped, instead of at the end of the scope.
        auto session = std::make_unique<Session>();
        McpServer server(session.get());
        if (!session->newCatalog(catalogDir.filePath(QStringLiteral("Bench.pkcat"))).ok()) {
            state.SkipWithError("the catalog could not be created");
            break;
        }
        session->workspace()->setBackupPolicy(pk::services::Workspace::Never);
        state.ResumeTiming();
        const ToolResult result = server.callTool(QStringLiteral("import_photos"), arguments);
        state.PauseTiming();
        // The tool answers with JSON text. Text that does not parse gives an empty object, and a
        // missing count reads as 0, so both fail the check below.
        const QJsonObject data = QJsonDocument::fromJson(resultText(result).toUtf8()).object();
        if (isToolError(result) || data.value(QLatin1String("imported")).toInt() != kFolders * kFilesPerFolder)
            state.SkipWithError(qPrintable(resultText(result).left(200)));
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportPhotosTool10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A catalog with one imported 640 x 480 photo, shared by the export cases.
struct ExportSetup
{
    // The order of these members matters. The folder comes first and so is removed last, after the
    // session with the catalog inside it has gone. The server takes the session's address and
    // therefore follows it.
    QTemporaryDir dir;
    Session session;
    McpServer server{&session};
    pk::catalog::PhotoId photo = 0;
    QString out;
    QString error;

    ExportSetup()
    {
        const QString folder = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        out = dir.filePath(QStringLiteral("out"));
        if (!writeFile(folder + QStringLiteral("/one.jpg"), noisyJpeg(640, 480, 7))
            || !session.newCatalog(dir.filePath(QStringLiteral("Export.pkcat"))).ok()) {
            error = QStringLiteral("the export catalog could not be made");
            return;
        }
        session.workspace()->setBackupPolicy(pk::services::Workspace::Never);
        const Session::Result imported = session.importPhotos(QJsonObject{{QStringLiteral("paths"), folder}});
        // An empty or missing list yields an undefined value, which reads as 0, the mark for no
        // photo that the next check looks for.
        photo = imported.data.value(QLatin1String("photos")).toArray().first().toInteger();
        if (!imported.ok() || photo == 0)
            error = imported.error.isEmpty() ? QStringLiteral("nothing imported") : imported.error;
    }
};

// Made in main after the application object and closed before it goes.
ExportSetup *sharedExport = nullptr;

// Valid only while main has the pointer set, which covers the whole benchmark run.
ExportSetup &exportSetup()
{
    return *sharedExport;
}

void BM_ExportServiceDirect(benchmark::State &state)
{
    ExportSetup &s = exportSetup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    pk::services::ExportSettings settings;
    settings.folder = s.out;
    // Every iteration exports the same photo to the same folder, so from the second one on the
    // file is already there. The tool benchmark asks for the same treatment, which keeps the two
    // comparable.
    settings.conflict = pk::services::ExportSettings::ConflictOverwrite;
    pk::services::ExportService *exporter = s.session.workspace()->exportService();
    double outside = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        int exported = 0;
        qint64 runMs = 0;
        // Connected before the start so that the handler is in place when the run reports. It
        // writes to locals of this iteration by reference, so it is disconnected before they go.
        const auto connection = QObject::connect(exporter, &pk::services::ExportService::exportFinished, &loop,
                                                 [&](const pk::services::ExportReport &report) {
                                                     exported = int(report.exported.size());
                                                     runMs = report.elapsedMs;
                                                     loop.quit();
                                                 });
        // Only a started run will send the signal that ends the loop. After a refusal the wait is
        // skipped, exported stays 0 and the check below ends the benchmark.
        const pk::services::OpResult started = exporter->start({s.photo}, settings);
        if (started.code == 0)
            loop.exec();
        QObject::disconnect(connection);
        // A wall time of 12.5 ms with a reported run of 11 ms adds 1.5 ms. The report counts whole
        // milliseconds, so single values are coarse and the average over many iterations is what
        // counts.
        outside += double(clock.nsecsElapsed()) / 1e6 - double(runMs);
        if (exported != 1) {
            state.SkipWithError("the export wrote nothing");
            break;
        }
    }
    // Wall time not covered by the run's own elapsed time.
    state.counters["outside_run_ms"] = benchmark::Counter(outside, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExportServiceDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ExportPhotosTool(benchmark::State &state)
{
    ExportSetup &s = exportSetup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    const QJsonObject arguments{
        {QStringLiteral("photos"), s.photo},
        {QStringLiteral("spec"), QJsonObject{{QStringLiteral("folder"), s.out}, {QStringLiteral("conflict"), QStringLiteral("overwrite")}}}};
    double outside = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const ToolResult result = s.server.callTool(QStringLiteral("export_photos"), arguments);
        // Taken before the answer is examined, so parsing the JSON does not enter the overhead
        // counter, though it is part of the benchmark's own time.
        const double wall = double(clock.nsecsElapsed()) / 1e6;
        if (isToolError(result)) {
            state.SkipWithError(qPrintable(resultText(result).left(200)));
            break;
        }
        const QJsonObject data = QJsonDocument::fromJson(resultText(result).toUtf8()).object();
        outside += wall - data.value(QLatin1String("elapsed_ms")).toDouble();
    }
    // Wall time not covered by the run's own elapsed time: the tool's
    // overhead, which the service benchmark's figure shows the floor of.
    state.counters["outside_run_ms"] = benchmark::Counter(outside, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExportPhotosTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What the tool does before and after the run, without a run: reading the
// arguments into settings and the photo ids.
void BM_ExportPhotosArguments(benchmark::State &state)
{
    ExportSetup &s = exportSetup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    const QJsonObject arguments{
        {QStringLiteral("photos"), s.photo},
        {QStringLiteral("presets"), QJsonArray{QStringLiteral("Web 2048 px"), QStringLiteral("Email 1200 px")}},
        {QStringLiteral("spec"), QJsonObject{{QStringLiteral("folder"), s.out}}}};
    for (auto _ : state) {
        QList<pk::services::ExportSettings> settings;
        QString error;
        // This goes straight to the session and bypasses the server, so the cost of dispatching a
        // tool call and building its answer is not in this figure.
        const bool ok = s.session.readExportSettings(arguments, settings, &error);
        const pk::catalog::PhotoIds ids = s.session.photosArgument(arguments, &error);
        if (!ok || ids.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        // Uses the result, so that the compiler cannot discard the work that produced it.
        benchmark::DoNotOptimize(settings.size());
    }
}
BENCHMARK(BM_ExportPhotosArguments)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that it is removed last, after the setup and the application. The
    // variables are set before the application object exists, so nothing looks up the user's real
    // folders; settings and data land in this temporary home.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    // Built even when a filter selects only import benchmarks. A failure here does not end the
    // program: its text stays in the setup, and each export benchmark reports it.
    auto setup = std::make_unique<ExportSetup>();
    sharedExport = setup.get();
    const int code = pk::bench::runBenchmarks(argc, argv);
    // Cleared before the setup is destroyed on return, so the pointer never outlives its object.
    sharedExport = nullptr;
    return code;
}
