// The console's develop tools and batch tool on a real catalog file:
// set_develop_settings on 1,000 photos (one undo step, one history step a
// photo), auto_tone on 24-megapixel JPEGs decoded afresh each time, and
// batches of 1,000 steps (set_metadata steps once that tool exists, and
// set_develop_settings steps).
//
// Every call goes through McpServer::callTool, as an agent's does. The
// application settings and the user's folders point into a temporary folder.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "services/renderservice.h"
#include "services/workspace.h"
#include "benchmain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

using namespace pk::headless;

namespace {

constexpr int kManyPhotos = 1000;
// Distinct 24 MP files, so that no decode comes from another's cache entry.
constexpr int kLargeJpegs = 4;

Session *session = nullptr;
McpServer *server = nullptr;
QJsonArray manyIds;
QList<pk::catalog::PhotoRecord> largeRecords;

// A 6000 x 4000 JPEG with gradients, noise and edges: what a camera writes,
// as far as the decoder and the tone analysis care.
bool writeLargeJpeg(const QString &path, int seed)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            const int base = (x * 200 / image.width() + y * 40 / image.height() + seed * 10) % 230;
            const int edge = (x / 400 + y / 400) % 2 == 0 ? 0 : 20;
            line[x] = qRgb(qMin(255, base + noise + edge), qMin(255, base * 9 / 10 + noise),
                           qMin(255, base * 3 / 4 + noise));
        }
    }
    return image.save(path, "JPEG", 90);
}

bool failed(benchmark::State &state, const ToolResult &result)
{
    if (!isToolError(result))
        return false;
    state.SkipWithError(qPrintable(resultText(result)));
    return true;
}

void BM_SetDevelopSettings1000(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        // A new value each round, so that every photo changes every time.
        QJsonObject arguments{{QStringLiteral("photos"), manyIds},
                              {QStringLiteral("settings"),
                               QJsonObject{{QStringLiteral("exposure"), 0.01 * (++round % 400)}}}};
        if (failed(state, server->callTool(QStringLiteral("set_develop_settings"), arguments)))
            break;
    }
    state.SetItemsProcessed(state.iterations() * kManyPhotos);
}
BENCHMARK(BM_SetDevelopSettings1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One 24 MP JPEG a round, its decode dropped from the cache first: the time
// of a photo that auto_tone has never seen.
void BM_AutoTone24MpJpeg(benchmark::State &state)
{
    pk::services::RenderService *render = session->workspace()->renderService();
    int round = 0;
    for (auto _ : state) {
        const pk::catalog::PhotoRecord &record = largeRecords.at(round++ % kLargeJpegs);
        state.PauseTiming();
        render->evictFile(record.filePath());
        state.ResumeTiming();
        if (failed(state, server->callTool(QStringLiteral("auto_tone"),
                                           QJsonObject{{QStringLiteral("photos"), record.id},
                                                       {QStringLiteral("white_balance"), true}})))
            break;
    }
}
BENCHMARK(BM_AutoTone24MpJpeg)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// The same with the decode already cached: what the tool adds to the
// decode (the tone and white-balance measurements and the store).
void BM_AutoToneCachedDecode(benchmark::State &state)
{
    const pk::catalog::PhotoRecord &record = largeRecords.first();
    int round = 0;
    for (auto _ : state) {
        // Alternate the white balance, so that every round stores a change.
        if (failed(state, server->callTool(QStringLiteral("auto_tone"),
                                           QJsonObject{{QStringLiteral("photos"), record.id},
                                                       {QStringLiteral("white_balance"), ++round % 2 == 0}})))
            break;
    }
}
BENCHMARK(BM_AutoToneCachedDecode)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// The readability decode alone, as auto_tone makes it: the part of the
// figure above that is the render service's, not the tool's.
void BM_StandardDecode24MpJpeg(benchmark::State &state)
{
    pk::services::RenderService *render = session->workspace()->renderService();
    int round = 0;
    for (auto _ : state) {
        const pk::catalog::PhotoRecord &record = largeRecords.at(round++ % kLargeJpegs);
        state.PauseTiming();
        render->evictFile(record.filePath());
        state.ResumeTiming();
        const pk::services::DecodedPhoto decoded =
            render->decode(record.filePath(), pk::services::PreviewSize::Standard, QSize(), nullptr, true);
        if (decoded.image.isNull()) {
            state.SkipWithError(qPrintable(decoded.error));
            break;
        }
    }
}
BENCHMARK(BM_StandardDecode24MpJpeg)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// A batch of 1,000 steps of one tool, each on one photo.
void runBatchOf(benchmark::State &state, const std::function<QJsonObject(int step, int round)> &arguments,
                const QString &tool)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        QJsonArray operations;
        for (int i = 0; i < kManyPhotos; ++i)
            operations.append(QJsonObject{{QStringLiteral("tool"), tool},
                                          {QStringLiteral("arguments"), arguments(i, round)}});
        const QJsonObject batch{{QStringLiteral("operations"), operations}};
        state.ResumeTiming();
        if (failed(state, server->callTool(QStringLiteral("batch"), batch)))
            break;
    }
}

void BM_BatchOf1000SetMetadata(benchmark::State &state)
{
    runBatchOf(
        state,
        [](int step, int round) {
            return QJsonObject{{QStringLiteral("photos"), manyIds.at(step)},
                               {QStringLiteral("rating"), (step + round) % 6}};
        },
        QStringLiteral("set_metadata"));
}
BENCHMARK(BM_BatchOf1000SetMetadata)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BatchOf1000DevelopSteps(benchmark::State &state)
{
    runBatchOf(
        state,
        [](int step, int round) {
            return QJsonObject{{QStringLiteral("photos"), manyIds.at(step)},
                               {QStringLiteral("settings"),
                                QJsonObject{{QStringLiteral("contrast"), (step + round) % 100}}}};
        },
        QStringLiteral("set_develop_settings"));
}
BENCHMARK(BM_BatchOf1000DevelopSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));

    Session opened;
    McpServer dispatcher(&opened);
    const Session::Result made = opened.newCatalog(home.filePath(QStringLiteral("Bench.pkcat")));
    if (!made.ok()) {
        std::fprintf(stderr, "the catalog could not be made: %s\n", qPrintable(made.error));
        return 1;
    }
    opened.workspace()->setBackupPolicy(pk::services::Workspace::Never);
    pk::catalog::Catalog *catalog = opened.workspace()->catalog();

    QList<pk::catalog::PhotoRecord> records;
    const qint64 many = catalog->ensureFolder(home.filePath(QStringLiteral("many")));
    for (int i = 0; i < kManyPhotos; ++i) {
        pk::catalog::PhotoRecord record;
        record.folderId = many;
        record.fileName = QStringLiteral("M_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        record.fileType = QStringLiteral("JPG");
        record.width = 6000;
        record.height = 4000;
        records.append(record);
    }
    for (const pk::catalog::PhotoId id : catalog->addPhotos(records))
        manyIds.append(id);

    const QString large = home.filePath(QStringLiteral("large"));
    QDir().mkpath(large);
    const qint64 largeFolder = catalog->ensureFolder(large);
    for (int i = 0; i < kLargeJpegs; ++i) {
        pk::catalog::PhotoRecord record;
        record.folderId = largeFolder;
        record.fileName = QStringLiteral("L_%1.jpg").arg(i);
        record.fileType = QStringLiteral("JPG");
        record.width = 6000;
        record.height = 4000;
        if (!writeLargeJpeg(large + QLatin1Char('/') + record.fileName, i)) {
            std::fprintf(stderr, "the 24 MP JPEG could not be written\n");
            return 1;
        }
        record.id = catalog->addPhoto(record);
        largeRecords.append(catalog->photo(record.id));
    }
    if (manyIds.size() != kManyPhotos || largeRecords.size() != kLargeJpegs || largeRecords.last().id == 0) {
        std::fprintf(stderr, "the photos could not be added: %s\n", qPrintable(catalog->lastError()));
        return 1;
    }

    session = &opened;
    server = &dispatcher;
    return pk::bench::runBenchmarks(argc, argv);
}
