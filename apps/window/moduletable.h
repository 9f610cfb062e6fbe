// The window program's module table: the four modules' own code in the
// rows of the window's table, and the one filmstrip. main hands them to the
// window; the menu-bar test builds the same window from them.
#pragma once

#include "ui/develop/developmodule.h"
#include "ui/library/librarymodule.h"
#include "ui/output/slideshowmodule.h"
#include "ui/print/printmodule.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"

namespace pk::app {

// The window's modules, each row's factory making the module's own code in
// place of its stand-in; and the one filmstrip.
inline QList<pk::ui::ModuleRow> moduleTable()
{
    QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
    for (pk::ui::ModuleRow &row : rows) {
        if (row.id == QLatin1String("library"))
            row.factory = &pk::ui::createLibraryModule;
        else if (row.id == QLatin1String("develop"))
            row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createDevelopModule(window); };
        else if (row.id == QLatin1String("slideshow"))
            row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createSlideshowModule(window); };
        else if (row.id == QLatin1String("print"))
            row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createPrintModule(window); };
    }
    return rows;
}

inline pk::ui::FilmstripHandle makeFilmstrip(pk::ui::MainWindow *window)
{
    return pk::ui::createFilmstrip(window);
}

} // namespace pk::app
