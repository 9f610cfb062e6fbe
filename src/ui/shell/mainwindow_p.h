// The main window's private state, shared by its source files: the modules
// and the parts that hold the rest.
#pragma once

#include "ui/shell/apppreferences.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/windowactions.h"
#include "ui/shell/windowcatalog.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowlayout.h"
#include "ui/shell/windowupdates.h"

#include <QList>

#include <memory>

class QLabel;

namespace pk::ui {

class ShortcutRegistry;

class MainWindowPrivate
{
public:
    QList<IModule *> modules;
    FilmstripHandle filmstrip;
    IModule *current = nullptr;
    QString previousModuleId;
    AppPreferences preferences;
    QLabel *summary = nullptr;
    bool closing = false;

    // A child of the window; the dialogs and the actions share it.
    ShortcutRegistry *registry = nullptr;
    // The parts, made in this order at construction, before the modules,
    // each on those before it; they go in the reverse order.
    std::unique_ptr<WindowDialogs> dialogs;
    std::unique_ptr<WindowLayout> layout;
    std::unique_ptr<WindowCatalog> catalog;
    std::unique_ptr<WindowUpdates> updates;
    std::unique_ptr<WindowActions> actions;

    int indexOf(const IModule *module) const { return int(modules.indexOf(const_cast<IModule *>(module))); }
};

} // namespace pk::ui
