// The MCP server's instructions text.
#pragma once

#include <QString>

namespace pk::headless {

// The text sent as "instructions" with every "initialize" answer: the
// introduction, the argument reference, the heading "DEVELOP SETTINGS" and
// the develop settings schema text, each ending with a line feed
// (166 lines, 13,505 bytes of UTF-8).
QString serverInstructions();

} // namespace pk::headless
