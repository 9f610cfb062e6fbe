// The size limits of the console program's input, declared once: what one
// MCP message line, one run script and the parts of one tool call may hold.
// No real catalog comes near them; they exist so that hostile or broken
// input is refused before it is parsed, instead of costing gigabytes of
// memory and minutes of a blocked server.
#pragma once

#include "develop/settings/developsettings.h"

#include <QtGlobal>

namespace pk::headless {

// One JSON-RPC message line of the mcp command, in bytes (64 MiB). A longer
// line is skipped unread and answered with a JSON-RPC error.
inline constexpr qsizetype kMaxMessageBytes = qsizetype(64) * 1024 * 1024;

// How deep one message's JSON may nest arrays and objects inside one
// another: the limit of Qt's JSON parser, which refuses deeper documents.
inline constexpr int kMaxJsonNesting = 1024;

// The script file of the run command, in bytes (64 MiB): the same bound as
// one message, since a script is parsed whole like one.
inline constexpr qsizetype kMaxScriptBytes = qsizetype(64) * 1024 * 1024;

// One text anywhere in a tool call's arguments, in UTF-16 code units
// (1 Mi characters): a title, caption, search text, name, path or template.
inline constexpr qsizetype kMaxTextLength = qsizetype(1024) * 1024;

// The names in one "keywords" list: a photo carries tens of keywords, and
// large keyword trees hold a few thousand.
inline constexpr qsizetype kMaxKeywordNames = 10000;

// A develop settings object ("settings", "develop_settings") as compact
// JSON, in bytes: the 64 MiB the catalog accepts for stored settings text.
// Every settings the catalog can read back fit; larger ones (the reader
// allows 100 masks of 50 components with 100,000 brush dabs each, gigabytes
// of JSON) could be stored but never read again.
inline constexpr qsizetype kMaxSettingsBytes = develop::kMaxSettingsJsonBytes;

} // namespace pk::headless
