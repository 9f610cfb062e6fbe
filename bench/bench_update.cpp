// The updater against the loopback HTTPS server the tests use: one feed
// check, a 500 MB package streamed to disk (with the growth of resident
// memory it costs) and the digest check of that package; beside them the
// SHA-256 paths alone over a buffer in memory.
#include "benchmain.h"
#include "httpsserver.h"

#include "platform/sha256.h"

#include "update/updatechecker.h"
#include "update/updatedownloader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr qint64 kPackageBytes = qint64(500) * 1024 * 1024;
constexpr qint64 kPatternPeriod = 65521;

pk::test::HttpsTestServer *g_server = nullptr;

// A value in kB from /proc/self/status ("VmRSS", "VmHWM").
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Restarts the peak resident size from the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The digest of the first size bytes of the server's pattern, without
// holding them: the pattern repeats every kPatternPeriod bytes.
QString patternSha256(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray block = pk::test::HttpsTestServer::patternBytes(kPatternPeriod * 16);
    while (size >= block.size()) {
        hash.addData(block);
        size -= block.size();
    }
    hash.addData(pk::test::HttpsTestServer::patternBytes(size));
    return QString::fromLatin1(hash.result().toHex());
}

pk::update::UpdateInfo packageInfo()
{
    static const QString digest = patternSha256(kPackageBytes);
    pk::update::UpdateInfo info;
    info.version = QStringLiteral("9.0");
    info.url = g_server->url(QStringLiteral("/bench/Orlenta-9.0.deb"));
    info.size = kPackageBytes;
    info.sha256 = digest;
    return info;
}

// Downloads the package; false on failure.
bool download(pk::update::UpdateDownloader &downloader)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&downloader, &pk::update::UpdateDownloader::downloadComplete, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&downloader, &pk::update::UpdateDownloader::downloadFailed, &loop, [&] { loop.quit(); });
    downloader.start(packageInfo());
    loop.exec();
    return ok;
}

void BM_FeedCheck(benchmark::State &state)
{
    pk::update::UpdateChecker checker;
    checker.setFeed({QStringLiteral("Custom"), g_server->url(QStringLiteral("/bench/latest.json"))});
    QEventLoop loop;
    bool ok = true;
    QObject::connect(&checker, &pk::update::UpdateChecker::upToDate, &loop, &QEventLoop::quit);
    QObject::connect(&checker, &pk::update::UpdateChecker::updateCheckFailed, &loop, [&] {
        ok = false;
        loop.quit();
    });
    for (auto _ : state) {
        checker.checkNow();
        loop.exec();
    }
    if (!ok)
        state.SkipWithError("a feed check failed");
}
BENCHMARK(BM_FeedCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download500MB(benchmark::State &state)
{
    qint64 growthKb = 0;
    for (auto _ : state) {
        pk::update::UpdateDownloader downloader;
        const qint64 before = statusKb("VmRSS:");
        resetPeak();
        if (!download(downloader)) {
            state.SkipWithError("the download failed");
            return;
        }
        growthKb = std::max(growthKb, statusKb("VmHWM:") - before);
        state.PauseTiming();
        downloader.cancel();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_Download500MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Verify500MB(benchmark::State &state)
{
    pk::update::UpdateDownloader downloader;
    if (!download(downloader)) {
        state.SkipWithError("the download failed");
        return;
    }
    for (auto _ : state) {
        if (!downloader.verify()) {
            state.SkipWithError("the package did not verify");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
    downloader.cancel();
}
BENCHMARK(BM_Verify500MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The digest of 64 MB in memory: 0 Qt's SHA-256, 1 our portable code, 2 the
// SHA instructions (the portable code again where the processor has none).
void BM_Sha256Memory(benchmark::State &state)
{
    const QByteArray bytes = pk::test::HttpsTestServer::patternBytes(64 * 1024 * 1024);
    const int path = int(state.range(0));
    QByteArray digest;
    for (auto _ : state) {
        if (path == 0) {
            digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        } else {
            pk::platform::Sha256 hash(path == 1 ? pk::platform::Sha256::Engine::Portable
                                                : pk::platform::Sha256::Engine::Automatic);
            hash.add(bytes);
            digest = hash.result();
        }
        benchmark::DoNotOptimize(digest.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    const bool fast = path == 2 && pk::platform::Sha256::hasShaInstructions();
    state.SetLabel(path == 0 ? "qt" : fast ? "sha instructions" : "portable");
}
BENCHMARK(BM_Sha256Memory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The package and settings go to a folder of this run, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QCoreApplication app(argc, argv);
    pk::test::trustTestAuthority();

    pk::test::HttpsTestServer server;
    if (!server.isListening())
        return 1;
    g_server = &server;
    pk::test::HttpsTestServer::Response feed;
    feed.body = "{\"version\":\"1.0.0\"}";
    server.setResponse("/bench/latest.json", feed);
    pk::test::HttpsTestServer::Response package;
    package.generatedBytes = kPackageBytes;
    server.setResponse("/bench/Orlenta-9.0.deb", package);
    return pk::bench::runBenchmarks(argc, argv);
}
