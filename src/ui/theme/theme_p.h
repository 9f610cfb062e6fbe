// Internals of the theme shared by its own files and its tests.
#pragma once

#include <QString>

namespace pk::ui::Theme::detail {

// The folder that holds the themed images, made on first call: a temporary
// folder ("pk-theme-XXXXXX" in the temporary location), else "theme" under the
// cache location; empty when neither can be made (the next call tries again).
QString imageFolder();

// Deletes the temporary image folder with its files, as the application's
// destruction does; the next imageFolder() makes a new one. The cache
// location's folder is left in place.
void releaseImageFolder();

} // namespace pk::ui::Theme::detail
