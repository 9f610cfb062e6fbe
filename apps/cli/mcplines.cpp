// Message lines of the mcp transport, on the platform's line reader with its
// size limit.
#include "mcplines.h"

#include "platform/linereader.h"

namespace pk::cli {

bool nextMcpLine(platform::LineReader &reader, McpLine &line, qsizetype maxBytes)
{
    for (;;) {
        line = McpLine();
        // One byte more for the carriage return that is dropped below.
        switch (reader.readLine(line.message, maxBytes + 1)) {
        case platform::LineReader::Status::End:
            return false;
        case platform::LineReader::Status::TooLong:
            line.tooLong = true;
            return true;
        case platform::LineReader::Status::Line:
            break;
        }
        if (line.message.endsWith('\r'))
            line.message.chop(1);
        if (line.message.size() > maxBytes) {
            line = McpLine();
            line.tooLong = true;
            return true;
        }
        if (!line.message.isEmpty())
            return true;
    }
}

} // namespace pk::cli
