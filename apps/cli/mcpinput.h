// The standard-input transport of the mcp command: a reader thread hands
// each line to the main thread, which answers the lines strictly one after
// another, in arrival order.
#pragma once

#include "mcplines.h"

#include <QByteArray>

#include <deque>

namespace pk::headless {
class McpServer;
} // namespace pk::headless

namespace pk::cli {

// The input state the two threads share. The reader thread only reads and
// posts queued calls to the application object; the queue and the flags are
// touched on the main thread only, so no lock is needed. The guard lets a
// tool call that waits in a nested event loop receive lines without
// starting on them: they are answered after the current message.
struct McpInput
{
    explicit McpInput(headless::McpServer &server);

    // The reader thread's body: every line nextMcpLine gives (a message, or
    // the mark of one over the size limit) is posted to onLine, then the
    // end to onEnd.
    void readLoop();
    // Main thread: queue the line and work through the queue.
    void onLine(const McpLine &line);
    // Main thread: note the end of input and work through the queue.
    void onEnd();
    // Main thread: answer queued lines in order, one reply line each (a
    // JSON-RPC error naming the limit for a line that was too long); quit
    // the event loop once input has ended and the queue is empty.
    void drain();

    headless::McpServer &server;
    std::deque<McpLine> queue;
    bool draining = false;
    bool ended = false;
};

} // namespace pk::cli
