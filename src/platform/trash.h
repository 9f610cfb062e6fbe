// Moving files to the desktop's trash instead of deleting them, so that a
// person can take them back.
#pragma once

#include <QString>

namespace pk::platform {

// Moves the file at path to the freedesktop trash: the trash below
// $XDG_DATA_HOME when the file is on the home folder's volume, else
// ".Trash-<uid>" at the top of the file's own volume, each with its
// ".trashinfo" entry. False when the file could not be moved; the file is
// then where it was and is never deleted outright instead.
bool moveToTrash(const QString &path);

} // namespace pk::platform
