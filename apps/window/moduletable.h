// The window program's module table: the four modules in their order, each
// row making the module's own code, and the one filmstrip. main hands them
// to the window; the menu-bar and real-window tests build the same window
// from them.
#pragma once

#include "ui/develop/developmodule.h"
#include "ui/library/librarymodule.h"
#include "ui/output/slideshowmodule.h"
#include "ui/print/printmodule.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"

#include <QCoreApplication>

namespace pk::app {

// The window's modules: id, title (the window's own translation of the
// name) and the factory of each. A new module is one more row here.
inline QList<pk::ui::ModuleRow> moduleTable()
{
    using pk::ui::MainWindow;
    const auto title = [](const char *name) { return QCoreApplication::translate("pk::ui::MainWindow", name); };
    return {
        {QStringLiteral("library"), title("Library"), &pk::ui::createLibraryModule},
        {QStringLiteral("develop"), title("Develop"), [](MainWindow *window) { return pk::ui::createDevelopModule(window); }},
        {QStringLiteral("print"), title("Print"), [](MainWindow *window) { return pk::ui::createPrintModule(window); }},
        {QStringLiteral("slideshow"), title("Slideshow"),
         [](MainWindow *window) { return pk::ui::createSlideshowModule(window); }},
    };
}

inline pk::ui::FilmstripHandle makeFilmstrip(pk::ui::MainWindow *window)
{
    return pk::ui::createFilmstrip(window);
}

} // namespace pk::app
