// The reading side of the mcp command's transport: standard input taken
// apart into the message lines the server answers, each bounded in size
// before it is held in memory.
#pragma once

#include "headless/session/inputlimits.h"

#include <QByteArray>

namespace pk::platform {
class LineReader;
} // namespace pk::platform

namespace pk::cli {

// One line to answer: a message, or the mark of a line that was too long.
struct McpLine
{
    QByteArray message;
    // The line had more than the limit's bytes and was skipped unread;
    // `message` is empty. It is answered with messageTooLongReply().
    bool tooLong = false;
};

// Reads the next line to answer: one trailing carriage return is dropped
// and empty lines are skipped. A line of more than `maxBytes` bytes (its
// line feed not counted) is never held whole; it comes back as tooLong. False
// at the end of input or on a read error.
bool nextMcpLine(platform::LineReader &reader, McpLine &line,
                 qsizetype maxBytes = headless::kMaxMessageBytes);

} // namespace pk::cli
