// Installs the application dialogs as the main window's dialog runners.
#pragma once

namespace pk::ui {

// Makes the main windows open the import, export, catalog settings and
// about dialogs of this layer; each runs modally through the window's
// execDialog with the window as parent and is destroyed afterwards. The
// window program calls it once before it opens its window.
void installAppDialogs();

} // namespace pk::ui
