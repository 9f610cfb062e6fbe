// The interface of the window's modules and what the window hands them: the
// module context, the menu contributions and the rows of the module table.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QObject;
class QWidget;

namespace pk::services {
class PhotoListModel;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class MainWindow;

// What the window gives every module and the filmstrip. A plain value; the
// functions capture only the window, which outlives every module. workspace
// and photoList are null while no catalog is open.
struct ModuleContext
{
    pk::services::Workspace *workspace = nullptr;
    pk::services::PhotoListModel *photoList = nullptr;
    MainWindow *window = nullptr;
    std::function<void(const QString &)> showToast;
    std::function<void(const QString &)> switchModule;
    std::function<void(const QString &)> runCommand;
};

// One menu entry of a module: the top-level menu and optional submenu by
// their plain titles ("&" ignored when matched), and the module's action, or
// null for a separator. An action with the dynamic property "global" set
// stays enabled whichever module is current.
struct MenuContribution
{
    QString menu;
    QString submenu;
    QAction *action = nullptr;
};

// A window module. Implementations derive from ModuleBase (modulebase.h),
// which is QObject first and IModule second and answers everything but the
// centre widget with "none"; object returns that QObject. The widgets belong to the module; the
// window re-parents them into its slots and asks again at every switch, so a
// module may build them lazily. setContext may come at any time, with a null
// workspace too, and the module then drops what it holds of the old catalog.
class IModule
{
public:
    virtual ~IModule() = default;
    virtual QString id() const = 0;
    virtual QString title() const = 0;
    virtual QWidget *centerWidget() = 0;
    virtual QWidget *leftPanel() = 0;
    virtual QWidget *rightPanel() = 0;
    virtual QWidget *topBar() = 0;
    virtual QWidget *toolbar() = 0;
    virtual bool wantsFilmstrip() const = 0;
    virtual void setContext(const ModuleContext &context) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual QList<MenuContribution> menuContributions() = 0;
    virtual QObject *object() = 0;
};

// Makes a module with the window as parent; may return null, and the module
// is then left out everywhere.
using ModuleFactory = std::function<IModule *(MainWindow *window)>;

// One row of the module table that main hands the window.
struct ModuleRow
{
    QString id;
    QString title;
    ModuleFactory factory;
};

// The filmstrip widget and the function that hands it a context.
struct FilmstripHandle
{
    QWidget *widget = nullptr;
    std::function<void(const ModuleContext &)> setContext;
};
using FilmstripFactory = std::function<FilmstripHandle(MainWindow *window)>;

// A stand-in for a module whose own code is not built yet: its title centred
// on a page in the theme's canvas colour (object name "placeholder.<id>"),
// plain empty left and right panels, no top bar, toolbar or menu entries,
// and the filmstrip wanted.
IModule *createPlaceholderModule(const QString &id, const QString &title, QObject *parent);

// The table of the four modules in their order, each a placeholder: the
// light window of tests that do not need the modules' own code. The window
// program's table of the real modules is apps/window/moduletable.h.
QList<ModuleRow> defaultModuleTable();

} // namespace pk::ui
