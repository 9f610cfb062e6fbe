// The console program seen from a client: --version from spawn to exit,
// spawn to the initialize reply, one MCP round trip at a time, and 10,000
// pings written at once over a plain pipe (replies a second and resident
// memory). The binary is the release build's orlenta-cli.
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir *root = nullptr;

// Home, XDG folders and settings in a scratch folder, so nothing a benchmark
// does touches the user's own.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ORLENTA_CLI_SETTINGS_DIR"})
        env.insert(QLatin1String(name), root->filePath(QLatin1String(name)));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root->path());
    return env;
}

class McpProcess
{
public:
    McpProcess()
    {
        m_process.setProcessEnvironment(environment());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(ORLENTA_CLI_BINARY), {QStringLiteral("mcp")});
        m_process.waitForStarted();
    }

    ~McpProcess()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished();
    }

    qint64 pid() const { return m_process.processId(); }

    void send(const QByteArray &bytes)
    {
        m_process.write(bytes);
        m_process.waitForBytesWritten(0);
    }

    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return {};
        }
        return m_process.readLine();
    }

private:
    QProcess m_process;
};

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

const QByteArray kPing = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
const QByteArray kInitialize = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
                               "\"2025-06-18\",\"capabilities\":{},\"clientInfo\":{\"name\":\"bench\",\"version\":\"1\"}}}\n";

// `orlenta-cli --version`: spawn to exit.
void BM_Version(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(ORLENTA_CLI_BINARY), {QStringLiteral("--version")});
        if (!process.waitForFinished() || process.exitCode() != 0)
            state.SkipWithError("--version failed");
    }
}
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

// From spawning `orlenta-cli mcp` to the initialize reply.
void BM_SpawnToInitialize(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        McpProcess process;
        process.send(kInitialize);
        if (process.readLine().isEmpty())
            state.SkipWithError("no initialize reply");
        // Only up to the reply: closing the process is not timed.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SpawnToInitialize)->Unit(benchmark::kMillisecond)->UseManualTime();

// One ping, then wait for its reply: the round trip over the pipes.
void BM_PingRoundTrip(benchmark::State &state)
{
    McpProcess process;
    process.send(kInitialize);
    process.readLine();
    for (auto _ : state) {
        process.send(kPing);
        if (process.readLine().isEmpty())
            state.SkipWithError("no reply");
    }
}
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 pings written at once; replies a second, and the server's resident
// memory before and after (it should stay flat).
void BM_PipelinedPings(benchmark::State &state)
{
    constexpr int kPings = 10000;
    QByteArray burst;
    for (int i = 0; i < kPings; ++i)
        burst += kPing;
    McpProcess process;
    process.send(kInitialize);
    process.readLine();
    const qint64 before = residentKiB(process.pid());
    for (auto _ : state) {
        process.send(burst);
        for (int i = 0; i < kPings; ++i) {
            if (process.readLine().isEmpty()) {
                state.SkipWithError("missing reply");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPings);
    state.counters["rss_before_kib"] = double(before);
    state.counters["rss_after_kib"] = double(residentKiB(process.pid()));
}
BENCHMARK(BM_PipelinedPings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    root = &scratch;
    return pk::bench::runBenchmarks(argc, argv);
}
