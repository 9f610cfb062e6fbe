// The mcp command: the console program as a Model Context Protocol server,
// one JSON-RPC message per line over standard input and output. Standard
// output carries nothing but replies.
#include "commandline.h"
#include "mcpinput.h"
#include "output.h"

#include "headless/mcp/mcpprotocol.h"
#include "headless/mcp/mcpserver.h"
#include "platform/linereader.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>

namespace pk::cli {

McpInput::McpInput(headless::McpServer &server)
    : server(server)
{
}

namespace {

// What a queued line counts against the read-ahead: its bytes and a share
// for its bookkeeping, so that a flood of empty marks is bounded too.
qsizetype queuedCost(const McpLine &line)
{
    return line.message.size() + 64;
}

} // namespace

void McpInput::readLoop()
{
    platform::LineReader reader;
    McpLine line;
    bool more = true;
    while (more) {
        {
            std::unique_lock lock(mutex);
            room.wait(lock, [this] { return queuedBytes < kMcpReadAheadBytes; });
        }
        more = nextMcpLine(reader, line);
        {
            const std::lock_guard lock(mutex);
            if (more) {
                queuedBytes += queuedCost(line);
                queue.push_back(std::move(line));
                line = McpLine();
            } else {
                ended = true;
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { drain(); }, Qt::QueuedConnection);
    }
}

void McpInput::drain()
{
    if (draining)
        return;
    draining = true;
    bool finished = false;
    for (;;) {
        McpLine line;
        {
            const std::lock_guard lock(mutex);
            if (queue.empty()) {
                finished = ended;
                break;
            }
            line = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= queuedCost(line);
        }
        room.notify_one();
        QByteArray reply = line.tooLong ? headless::messageTooLongReply() : server.handleMessage(line.message);
        line = McpLine();
        if (reply.isEmpty())
            continue;
        // The transport's own writer: the reply, one line feed, flushed.
        reply.append('\n');
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fflush(stdout);
    }
    draining = false;
    if (finished)
        QCoreApplication::quit();
}

int runMcp(QStringList arguments, headless::Session &session, headless::McpServer &server)
{
    bool missingValue = false;
    const QString catalogPath = takeOptionValue(arguments, QStringLiteral("--catalog"), missingValue);
    if (missingValue || !arguments.isEmpty()) {
        printErrorLine(cliText("mcp takes only --catalog FILE.pkcat"));
        return 2;
    }
    // Standard input and output need no binary mode on Linux: no line-end
    // translation happens in either direction.
    if (!openCatalogOption(session, catalogPath))
        return 1;
    printErrorLine(cliText("orlenta-cli %1 MCP server ready. %2").arg(QCoreApplication::applicationVersion(), QString()));

    McpInput input(server);
    std::thread reader([&input] { input.readLoop(); });
    const int exitCode = QCoreApplication::exec();
    // The loop quits only after the end of input was handled, so the reader
    // has finished.
    reader.join();
    return exitCode;
}

} // namespace pk::cli
