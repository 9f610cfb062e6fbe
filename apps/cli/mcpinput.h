// The standard-input transport of the mcp command: a reader thread hands
// each line to the main thread, which answers the lines strictly one after
// another, in arrival order.
#pragma once

#include "mcplines.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pk::headless {
class McpServer;
} // namespace pk::headless

namespace pk::cli {

// The input state the two threads share. Lines go from the reader thread to
// the main thread through a bounded queue: the reader reads the next line
// only while the lines waiting in the queue hold less than
// kMcpReadAheadBytes, so while a tool runs a client's further lines stay in
// the pipe instead of in memory. At most one line being answered, the
// read-ahead and one line being read are held at once, whatever the client
// sends. The guard lets a tool call that waits in a nested event loop be
// told of lines without starting on them: they are answered after the
// current message.
struct McpInput
{
    explicit McpInput(headless::McpServer &server);

    // The reader thread's body: every line nextMcpLine gives (a message, or
    // the mark of one over the size limit) is queued, waiting for room
    // before each read, then the end is noted; each is announced to the
    // main thread with a queued call of drain.
    void readLoop();
    // Main thread: answer queued lines in order, one reply line each (a
    // JSON-RPC error naming the limit for a line that was too long); quit
    // the event loop once input has ended and the queue is empty.
    void drain();

    headless::McpServer &server;

    // Shared by both threads, under `mutex`.
    std::mutex mutex;
    std::condition_variable room;
    std::deque<McpLine> queue;
    qsizetype queuedBytes = 0;
    bool ended = false;

    // Main thread only.
    bool draining = false;
};

// What the queued lines may hold before the reader stops reading: small
// against one line's limit, large against ordinary messages, so that a
// client's pipelined requests still arrive without a wait each.
inline constexpr qsizetype kMcpReadAheadBytes = qsizetype(1024) * 1024;

} // namespace pk::cli
