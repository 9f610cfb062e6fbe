// Renaming a file or folder in place without ever replacing what already
// has the new name.
#pragma once

#include <QString>

namespace pk::platform {

// Renames from to to, failing when anything (a file, a folder, a dangling
// link) is at to. Uses renameat2 with RENAME_NOREPLACE, so the check and the
// rename are one step; where the file system or kernel lacks that flag it
// checks first and then uses rename(2). Never copies: a rename across file
// systems fails. False on failure, with nothing changed.
bool renameNoReplace(const QString &from, const QString &to);

} // namespace pk::platform
