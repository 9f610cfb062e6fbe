// How this platform compares file names and folder paths: Linux file systems
// are case-sensitive, so the catalog's path and file-name columns collate
// BINARY and in-memory path comparisons are case-sensitive.
#pragma once

#include <Qt>

namespace pk::platform {

// The SQLite collation of catalog columns that hold file names or folder paths.
inline constexpr const char *kPathCollation = "BINARY";

// The case sensitivity of every in-memory comparison of paths and file names.
inline constexpr Qt::CaseSensitivity kPathCaseSensitivity = Qt::CaseSensitive;

} // namespace pk::platform
