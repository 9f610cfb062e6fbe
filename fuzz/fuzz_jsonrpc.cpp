// libFuzzer entry point: one input as the standard input of the mcp command,
// taken apart into message lines by the transport, with its size limit set
// low so that over-long lines are met as often as whole ones, and each line
// read as a JSON-RPC message as the server reads it.
#include "headless/mcp/mcpprotocol.h"
#include "mcplines.h"
#include "platform/linereader.h"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input as a file in memory, one for the whole run: the line reader
    // reads a descriptor.
    static const int descriptor = ::memfd_create("fuzz_jsonrpc", 0);
    if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0 || ::lseek(descriptor, 0, SEEK_SET) != 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t wrote = ::write(descriptor, data + written, size - written);
        if (wrote <= 0)
            return 0;
        written += size_t(wrote);
    }
    if (::lseek(descriptor, 0, SEEK_SET) != 0)
        return 0;
    // The first byte picks the size limit, the real one included.
    const qsizetype first = size > 0 ? data[0] : 0;
    const qsizetype limit = first % 4 == 0 && size > 0 ? pk::headless::kMaxMessageBytes : first;
    pk::platform::LineReader reader(descriptor);
    pk::cli::McpLine line;
    while (pk::cli::nextMcpLine(reader, line, limit)) {
        if (line.tooLong) {
            pk::headless::messageTooLongReply();
            continue;
        }
        const pk::headless::RpcMessage message = pk::headless::readRpcMessage(line.message);
        if (!message.parsed)
            pk::headless::rpcError(QJsonValue::Null, pk::headless::kRpcParseError, QStringLiteral("Parse error"));
        else if (!message.notification)
            pk::headless::rpcResult(message.id, message.params);
    }
    return 0;
}
