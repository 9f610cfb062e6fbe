// The main window's actions and menus: the action table, the menu bar merged
// from the window's entries and test modules' contributions, the shortcut
// registry over real settings files, catalog- and module-bound states, real
// key events on the activated window, full screen, lights out and the themed
// check boxes of item views.
#include "menubarfile.h"
#include "mnemonictext.h"
#include "shellfixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "services/exportservice.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/shell/lightsoutoverlay.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/windowactions.h"
#include "ui/shell/windowcatalog.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowlayout.h"
#include "ui/shell/windowupdates.h"
#include "ui/theme/theme.h"
#include "ui/widgets/checkboxdelegate.h"
#include "ui/widgets/collapsiblesidebar.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QAction>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <QWindow>

using pk::test::ProbeLog;
using pk::test::ProbeModule;
using pk::ui::MainWindow;
using pk::ui::MenuContribution;

namespace {

using Contributions = std::function<QList<MenuContribution>(QObject *owner)>;

// A probe module that contributes menu entries made by a function.
class ContributingModule : public ProbeModule
{
public:
    // The base is constructed first, so make can already use this object as the owner of its
    // actions. An empty function gives a module without entries.
    ContributingModule(const QString &id, ProbeLog *log, const Contributions &make, QObject *parent)
        : ProbeModule(id, log, {}, parent)
        , m_contributions(make ? make(this) : QList<MenuContribution>{})
    {
    }
    // Returns the list made in the constructor. Asking twice gives the same actions and creates no
    // second set.
    QList<MenuContribution> menuContributions() override { return m_contributions; }

private:
    // The list does not own the actions. They belong to whatever owner make gave them, which in
    // these tests is the module itself.
    QList<MenuContribution> m_contributions;
};

// The id also fills the second field of the row. The factory holds copies of its arguments and
// runs when the window creates its modules; the module is then a child of the window and is
// deleted with it.
pk::ui::ModuleRow row(const QString &id, ProbeLog *log, const Contributions &make = {})
{
    return {id, id, [id, log, make](MainWindow *window) -> pk::ui::IModule * {
                return new ContributingModule(id, log, make, window);
            }};
}

// The object name is what the tests later pass to window.action() and to the registry. Without
// keys the action's list of shortcuts stays empty, so the registry sees no default for it.
QAction *named(QObject *owner, const QString &name, const QString &text, const QString &keys = QString())
{
    auto *a = new QAction(text, owner);
    a->setObjectName(name);
    if (!keys.isEmpty())
        a->setShortcut(QKeySequence(keys));
    return a;
}

// Gives the raw texts including "&", so comparisons check the mnemonics too. A separator becomes
// "--", and a submenu appears as one entry with its title.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

// Uses object names, which don't depend on the title or its mnemonic. Each entry of the bar must
// have a menu, because the pointer is used without a check.
QStringList barMenus(MainWindow &window)
{
    QStringList names;
    for (const QAction *a : window.menuBar()->actions())
        names << a->menu()->objectName();
    return names;
}

// Looks at direct children of the bar only, so a nested menu such as "menu.recent" is not found
// this way. The result is null for a menu that was never created, and tests use that to show its
// absence.
QMenu *menu(MainWindow &window, const char *name)
{
    return window.menuBar()->findChild<QMenu *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The title must match exactly, including "&". Only one level is searched, and null means there is
// no such submenu.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->menu() && a->menu()->title() == title)
            return a->menu();
    }
    return nullptr;
}

// Emits the signal without opening the menu. The recent and the preset menus fill themselves at
// that moment, so tests call this before they read the entries.
void fillMenu(QMenu *menu)
{
    QMetaObject::invokeMethod(menu, "aboutToShow");
}

// Window shortcuts react to keys only in the active window, so callers verify the result before
// they send any key.
bool showActive(MainWindow &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Translates a point of the widget into the window's image. A grab has device pixels: at a ratio
// of 2, the window point (10, 5) is read at pixel (20, 10).
QColor pixelAt(const QImage &image, QWidget *window, QWidget *widget, QPoint at)
{
    return image.pixelColor(widget->mapTo(window, at) * image.devicePixelRatio());
}

// Plays a window manager: the window system reports each state in turn to the
// window, as X11 delivers a window manager's property changes. True once the
// last one has reached the window.
class StateReports : public QObject
{
public:
    explicit StateReports(QWindow *window)
        : m_window(window)
    {
        // The filter sits on the QWindow, where reports from the window system arrive, and not on
        // the widget. Qt drops it when this object is destroyed.
        window->installEventFilter(this);
    }
    // The states in the order of their arrival, as plain integers so that they can be compared
    // with the expected lists.
    QList<int> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // spontaneous() picks the events that come from the window system and leaves out those the
        // program sends itself. The event carries the old state, so the new one is read from the
        // window.
        if (event->type() == QEvent::WindowStateChange && event->spontaneous())
            seen << int(m_window->windowStates());
        // The filter only watches. Returning true would keep the report from the window, and the
        // window has to react to it.
        return false;
    }

private:
    QWindow *m_window;
};

// Sends the states one after another and then lets the event loop run until they have come back.
// The window must have been shown before, since windowHandle() is null without a native window.
bool reportStates(MainWindow &window, const QList<int> &states)
{
    StateReports reports(window.windowHandle());
    for (const int state : states)
        window.windowHandle()->setWindowStates(Qt::WindowStates(state));
    // Only the end of the list has to match. For {0, 2}, a record of {4, 0, 2} is accepted, so
    // reports still pending from an earlier step do no harm. The size test keeps mid() from
    // starting before the list.
    return QTest::qWaitFor([&] { return reports.seen.size() >= states.size() && reports.seen.mid(reports.seen.size() - states.size()) == states; },
                           pk::test::kWaitMs);
}

// Plain integers, so that lists of states can be test data and can be compared with the recorded
// reports.
constexpr int kNormal = Qt::WindowNoState;
constexpr int kMaximised = Qt::WindowMaximized;
constexpr int kFull = Qt::WindowFullScreen;
// Full screen with the maximised flag kept, 2 | 4 = 6. Such a window returns to maximised when the
// full-screen flag goes.
constexpr int kBoth = Qt::WindowMaximized | Qt::WindowFullScreen;

// Compares channel by channel and ignores alpha. With a tolerance of 2, a red of 100 matches 98 to
// 102.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The area must lie inside the image; callers cut it down first. QRect's bottom and right are the
// last row and column of the area, hence "<=". An empty area counts as 0.
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    }
    return n;
}

// PortableText spells keys the same way on each platform, so the expected texts can be written as
// literals. The order of the list is kept, because the first key is the primary one.
QStringList keysOf(const QList<QKeySequence> &list)
{
    QStringList keys;
    for (const QKeySequence &k : list)
        keys << k.toString(QKeySequence::PortableText);
    return keys;
}

// Opens a new catalog with photo rows in the window.
pk::catalog::PhotoIds adoptCatalog(MainWindow &window, const QString &path, int photos)
{
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    // An empty list of ids tells the caller that the catalog could not be created. The window then
    // keeps whatever it had.
    if (!ws)
        return {};
    // The rows are added before the window takes over the workspace, so the window meets a catalog
    // that is already filled.
    const pk::catalog::PhotoIds ids = pk::test::addPhotoRows(ws->catalog(), photos);
    window.adoptWorkspace(std::move(ws));
    return ids;
}

} // namespace

// Tests that check the window's own actions build it from the default module table. Those about
// contributions and scopes use probe modules whose entries are made by small functions. Settings
// needed at start are written after the ShellEnvironment and before the window.
class TestWindowActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The actions' part on the four parts below it, in a plain QMainWindow:
    // its actions start the parts' work directly, its check marks and
    // enabled states follow their signals, and what only the window can do
    // it asks for.
    void theActionsStandOnThePartsBelow()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Actions.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        ProbeLog log;
        QMainWindow window;
        auto *library = new ProbeModule(QStringLiteral("library"), &log, {}, &window);
        auto *develop = new ProbeModule(QStringLiteral("develop"), &log, {}, &window);
        const pk::ui::AppPreferences preferences;
        auto *registry = new pk::ui::ShortcutRegistry(&window);
        // Each part takes references to parts made before it, so this order is required.
        // Destruction runs the other way round, and the window, declared first, goes last.
        pk::ui::WindowDialogs dialogs(window, preferences, *registry);
        pk::ui::WindowLayout layout(window);
        pk::ui::WindowCatalog catalog(window, preferences, dialogs);
        pk::ui::WindowUpdates updates(window, preferences, dialogs);
        pk::ui::WindowActions actions(window, preferences, *registry, dialogs, layout, catalog, updates);
        // Records what the actions ask of the window. In a plain QMainWindow nobody carries out
        // these requests, so the list shows that the actions only ask.
        QStringList asked;
        connect(&actions, &pk::ui::WindowActions::moduleRequested, this,
                [&asked](const QString &id) { asked << QStringLiteral("module:") + id; });
        connect(&actions, &pk::ui::WindowActions::previousModuleRequested, this,
                [&asked] { asked << QStringLiteral("previous"); });
        connect(&actions, &pk::ui::WindowActions::themeRequested, this,
                [&asked](const QString &theme) { asked << QStringLiteral("theme:") + theme; });
        // The layout is built from the modules before the actions are, and both receive the same
        // list in the same order.
        layout.build({library, develop}, nullptr);
        catalog.addTaskProgress(window.statusBar());
        actions.build({library, develop});
        QVERIFY(registry->find(QStringLiteral("app.fullScreen")));
        QVERIFY(window.menuBar()->findChild<QMenu *>(QStringLiteral("menu.File")));

        // The catalog actions follow the open catalog.
        QAction *import = actions.action(QStringLiteral("app.import"));
        QVERIFY(import);
        actions.updateActionStates();
        QVERIFY(!import->isEnabled());
        QVERIFY(catalog.openCatalogAt(path));
        // There is no call of updateActionStates() in between: opening the catalog has to reach
        // the action through the catalog part's signals.
        QVERIFY(import->isEnabled());

        // Check marks follow the layout; a toggle changes the layout.
        QAction *lightsOut = actions.action(QStringLiteral("app.lightsOut"));
        QAction *toggleLeft = actions.action(QStringLiteral("app.toggleLeft"));
        layout.cycleLightsOut();
        // The level was changed through the layout and not through the action, so the check mark
        // can only have followed the layout's signal.
        QVERIFY(lightsOut->isChecked());
        layout.setPanelExpanded(pk::ui::WindowPanel::Left, false);
        QVERIFY(!toggleLeft->isChecked());
        toggleLeft->trigger();
        // Tests the opposite direction: triggering the action changes the layout, and the check
        // mark then agrees with it again.
        QVERIFY(layout.isPanelExpanded(pk::ui::WindowPanel::Left));
        QVERIFY(toggleLeft->isChecked());
        actions.action(QStringLiteral("app.toggleToolbar"))->trigger();
        QVERIFY(!layout.isToolbarVisible());
        QVERIFY(!actions.action(QStringLiteral("app.toggleToolbar"))->isChecked());

        // Modules and themes are the window's to switch.
        actions.action(QStringLiteral("app.module.develop"))->trigger();
        actions.action(QStringLiteral("app.previousModule"))->trigger();
        actions.action(QStringLiteral("app.themeLight"))->trigger();
        // Order matters here: one request per trigger, in the order of the triggers, with the id
        // or the theme name taken from the action.
        QCOMPARE(asked, (QStringList{QStringLiteral("module:develop"), QStringLiteral("previous"),
                                     QStringLiteral("theme:light")}));
        // The requests above switched nothing. The marks move only when the window confirms the
        // module, and the same holds for checkTheme() below.
        actions.syncModuleSwitchActions(develop);
        QVERIFY(actions.action(QStringLiteral("app.module.develop"))->isChecked());
        QVERIFY(!actions.action(QStringLiteral("app.module.library"))->isChecked());
        actions.checkTheme(QStringLiteral("dark"));
        QVERIFY(actions.action(QStringLiteral("app.themeDark"))->isChecked());
        QVERIFY(!actions.action(QStringLiteral("app.themeLight"))->isChecked());
        // Gives up the open catalog while the parts listening to it still exist.
        catalog.releaseWorkspace();
    }

    void actionTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("checkable");
        // The window's own actions as the golden menu-bar file lists them.
        const QStringList checkable = {"app.toggleTop", "app.toggleFilmstrip", "app.toggleLeft",
                                       "app.toggleRight", "app.toggleToolbar", "app.fullScreen",
                                       "app.lightsOut", "app.themeDark", "app.themeLight", "app.module.library",
                                       "app.module.develop", "app.module.print", "app.module.slideshow"};
        // Counts the rows taken from the file. A test that gets its data from a file would
        // otherwise pass quietly when entries are missing there.
        int rows = 0;
        for (const pk::test::MenuBarEntry &entry : pk::test::menuBarFileEntries()) {
            // The file also lists entries that are not the window's own; these have no "app."
            // prefix.
            if (!entry.objectName.startsWith(QLatin1String("app.")))
                continue;
            QTest::newRow(qPrintable(entry.objectName))
                << entry.objectName << entry.text << entry.shortcuts << checkable.contains(entry.objectName);
            ++rows;
        }
        // Stops the run instead of testing less: a file with 32 matching entries ends here with
        // that number in the message. Adding an action to the window means changing this number as
        // well as the file.
        if (rows != 33)
            qFatal("The golden menu-bar file lists %d of the window's 33 actions", rows);
    }
    void actionTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(bool, checkable);
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        QAction *a = window.action(name);
        QVERIFY(a);
        QCOMPARE(a->objectName(), name);
        QCOMPARE(a->text(), text);
        QCOMPARE(keysOf(a->shortcuts()), keys);
        QCOMPARE(a->isCheckable(), checkable);
        // Marks the action as belonging to no single module, so that switching modules leaves its
        // enabled state alone.
        QCOMPARE(a->property("global").toBool(), true);
        QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
        QCOMPARE(a->parent(), &window);
        // An action's shortcut works only if the action has been added to a widget. Being a child
        // of the window is not enough.
        QVERIFY(window.actions().contains(a));
        // An empty scope means the whole window. A key used here therefore conflicts with the same
        // key in any module.
        QCOMPARE(window.shortcutRegistry()->find(name)->scope, QString());
        // Compares the full list of default keys, not just the first, because an action such as
        // "app.redo" has two.
        QCOMPARE(keysOf(window.shortcutRegistry()->find(name)->defaults), keys);
        // An unknown name gives null and not a new or a default action.
        QVERIFY(!window.action(QStringLiteral("nope")));
    }

    void checkMarksAfterConstruction()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        // These are the states with empty settings: the panels and the toolbar are shown, the dark
        // theme is on and the library module is active. QVERIFY2 prints the name of the action
        // that fails.
        for (const char *name : {"app.toggleTop", "app.toggleFilmstrip", "app.toggleLeft", "app.toggleRight",
                                 "app.toggleToolbar", "app.themeDark", "app.module.library"})
            QVERIFY2(window.action(QLatin1String(name))->isChecked(), name);
        for (const char *name : {"app.fullScreen", "app.lightsOut", "app.themeLight", "app.module.develop"})
            QVERIFY2(!window.action(QLatin1String(name))->isChecked(), name);
        QVERIFY(!window.action(QStringLiteral("app.import"))->icon().isNull());
        QVERIFY(!window.action(QStringLiteral("app.lightsOut"))->icon().isNull());
    }

    void menuBarWithPlaceholders()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        // The default modules contribute no entries here, so only the window's own five menus
        // exist. Menus such as Photo or Tools appear once a module fills them.
        QCOMPARE(barMenus(window), QStringList({"menu.File", "menu.Edit", "menu.View", "menu.Window", "menu.Help"}));
        QStringList titles;
        for (const QAction *a : window.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));
        // The bar must stay inside the window. The full-screen tests hide it as a widget and check
        // that it is hidden.
        QVERIFY(!window.menuBar()->isNativeMenuBar());

        QCOMPARE(menuTexts(menu(window, "menu.File")),
                 QStringList({"&New Catalog...", "&Open Catalog...", "Open &Recent", "--", "&Import Photos...",
                              "&Export...", "Export with &Previous", "Export with Prese&t", "--",
                              "Catalog &Settings...", "Optimise Catalog", "Back Up Catalog Now", "--", "E&xit"}));
        QCOMPARE(menuTexts(menu(window, "menu.Edit")),
                 QStringList({"&Undo", "&Redo", "--", "Pre&ferences...", "&Keyboard Shortcuts..."}));
        QMenu *view = menu(window, "menu.View");
        QCOMPARE(menuTexts(view), QStringList({"Panels", "Show Tool&bar", "--", "&Full Screen", "Lights &Out", "--",
                                               "Theme"}));
        QCOMPARE(menuTexts(submenu(view, QStringLiteral("Panels"))),
                 QStringList({"Show &Top Bar", "Show &Filmstrip", "Show &Left Panels", "Show &Right Panels",
                              "Toggle &Side Panels", "Toggle &All Panels"}));
        QCOMPARE(menuTexts(submenu(view, QStringLiteral("Theme"))), QStringList({"&Dark", "&Light"}));
        QCOMPARE(menuTexts(menu(window, "menu.Window")),
                 QStringList({"Library", "Develop", "Print", "Slideshow", "--", "Go Back to &Previous Module"}));
        QCOMPARE(menuTexts(menu(window, "menu.Help")),
                 QStringList({"&Documentation", "&Keyboard Shortcuts", "--", "Check for &Updates...", "--",
                              "&About Pelkamor Orlenta"}));
        // These menus are looked up recursively below File, as menu() finds only the menus
        // directly on the bar.
        QVERIFY(menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.recent")));
        QVERIFY(menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.exportPreset")));
    }

    void menuTitles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        // The mnemonics of the known menus differ from one another: Photo has taken P, so Print
        // uses R and Play uses A. A key that is not known stays as it is, and "file" shows that
        // upper and lower case matter.
        const char *rows[][2] = {{"File", "&File"},       {"Edit", "&Edit"},         {"Library", "&Library"},
                                 {"Photo", "&Photo"},     {"Metadata", "&Metadata"}, {"Develop", "&Develop"},
                                 {"Settings", "&Settings"}, {"Print", "P&rint"},     {"Play", "Pl&ay"},
                                 {"Tools", "&Tools"},     {"View", "&View"},         {"Window", "&Window"},
                                 {"Help", "&Help"},       {"Extras", "Extras"},      {"file", "file"}};
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }
    void menuTitles()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QCOMPARE(pk::ui::menuTitle(key), title);
        // Window and Help are not in this order because they always come last: in
        // moduleContributions() the unknown menu Extras is placed after View and before those two.
        QCOMPARE(pk::ui::standardMenuOrder(),
                 QStringList({"File", "Edit", "Library", "Photo", "Metadata", "Develop", "Settings", "Print", "Play",
                              "Tools", "View"}));
    }

    void moduleContributions()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        // Keeps hold of the action without an object name, which cannot be fetched by name later.
        // It turns null if the action is deleted.
        QPointer<QAction> unnamed;
        const Contributions library = [&unnamed](QObject *o) -> QList<MenuContribution> {
            unnamed = new QAction(QStringLiteral("No Name"), o);
            // "&Photo" and "Photo" have to end in the same menu, since "&" does not count in the
            // key. An entry with a null action stands for a separator, and one alone, as for
            // Tools, must not create a menu.
            return {{QStringLiteral("&Photo"), QString(), named(o, "lib.rate", "&Rate")},
                    {QStringLiteral("Photo"), QStringLiteral("Set &Rating"), named(o, "lib.star", "One Star")},
                    {QStringLiteral("View"), QString(), named(o, "lib.grid", "&Grid")},
                    {QStringLiteral("Extras"), QString(), named(o, "lib.extra", "Extra")},
                    {QStringLiteral("Window"), QString(), named(o, "lib.window", "Lib Window")},
                    {QStringLiteral("Help"), QString(), named(o, "lib.help", "Lib Help")},
                    {QStringLiteral("Tools"), QString(), nullptr},
                    {QStringLiteral("&"), QString(), named(o, "lib.nomenu", "Nowhere")},
                    {QStringLiteral("Metadata"), QString(), unnamed}};
        };
        const Contributions develop = [](QObject *o) -> QList<MenuContribution> {
            // Two separators in a row have to shrink to one. "Set Rating" without "&" has to find
            // the submenu that the first module created as "Set &Rating".
            return {{QStringLiteral("View"), QString(), nullptr},
                    {QStringLiteral("View"), QString(), nullptr},
                    {QStringLiteral("View"), QString(), named(o, "dev.zoom", "&Zoom")},
                    {QStringLiteral("Photo"), QStringLiteral("Set Rating"), named(o, "dev.star", "Two Stars")}};
        };
        MainWindow window({row("library", &log, library), row("develop", &log, develop)});
        // Standard menus come in their fixed order, the unknown Extras after them, and Window and
        // Help at the end. Tools is absent because nothing but a separator was meant for it.
        QCOMPARE(barMenus(window), QStringList({"menu.File", "menu.Edit", "menu.Photo", "menu.Metadata", "menu.View",
                                                "menu.Extras", "menu.Window", "menu.Help"}));
        QCOMPARE(menu(window, "menu.Photo")->title(), QStringLiteral("&Photo"));
        QCOMPARE(menu(window, "menu.Extras")->title(), QStringLiteral("Extras"));
        QVERIFY(!menu(window, "menu.Tools"));
        QMenu *photo = menu(window, "menu.Photo");
        QCOMPARE(menuTexts(photo), QStringList({"&Rate", "Set &Rating"}));
        // Both modules' entries share one submenu, in module order, and its title keeps the
        // spelling of the first contribution.
        QCOMPARE(menuTexts(submenu(photo, QStringLiteral("Set &Rating"))), QStringList({"One Star", "Two Stars"}));
        // In View the modules' entries come before the window's own. The two null entries left a
        // single separator between Grid and Zoom.
        QCOMPARE(menuTexts(menu(window, "menu.View")),
                 QStringList({"&Grid", "--", "&Zoom", "--", "Panels", "Show Tool&bar", "--", "&Full Screen",
                              "Lights &Out", "--", "Theme"}));
        // In Window and Help the order is the other way round: the window's own entries come first
        // and the contributions follow after a separator.
        QCOMPARE(menuTexts(menu(window, "menu.Window")),
                 QStringList({"Library", "Develop", "--", "Go Back to &Previous Module", "--", "Lib Window"}));
        // The first five entries of Help are the window's own and are checked in
        // menuBarWithPlaceholders(); index 5 is the About entry.
        QCOMPARE(menuTexts(menu(window, "menu.Help")).mid(5), QStringList({"&About Pelkamor Orlenta", "--", "Lib Help"}));

        // Placed but neither registered nor filed.
        QVERIFY(unnamed);
        QCOMPARE(menuTexts(menu(window, "menu.Metadata")), QStringList({"No Name"}));
        QVERIFY(window.actions().contains(unnamed.data()));
        // An empty name finds nothing, although an action with an empty object name has been
        // placed in a menu.
        QVERIFY(!window.action(QString()));
        for (const pk::ui::ShortcutRegistry::Entry &entry : window.shortcutRegistry()->entries())
            QVERIFY(entry.action != unnamed);
        // A contribution whose menu is empty without "&" is dropped.
        QVERIFY(!window.action(QStringLiteral("lib.nomenu")));

        pk::ui::ShortcutRegistry *registry = window.shortcutRegistry();
        // The path is for display: "&" is removed from each part, and the parts are joined from
        // the bar down to the action.
        QCOMPARE(registry->find(QStringLiteral("lib.star"))->menuPath, QStringLiteral("Photo > Set Rating > One Star"));
        // The scope of a contributed action is the id of its module. This is what allows two
        // modules to use the same key.
        QCOMPARE(registry->find(QStringLiteral("lib.star"))->scope, QStringLiteral("library"));
        QCOMPARE(registry->find(QStringLiteral("dev.zoom"))->scope, QStringLiteral("develop"));
        QVERIFY(window.action(QStringLiteral("lib.rate")));
        QVERIFY(window.actions().contains(window.action(QStringLiteral("dev.zoom"))));
    }

    void registeredMenuPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // Separate rows cover an entry directly in a menu, an entry in a submenu, a module switch
        // and a theme.
        QTest::newRow("new catalog") << "app.newCatalog" << "File > New Catalog...";
        QTest::newRow("top bar") << "app.toggleTop" << "View > Panels > Show Top Bar";
        QTest::newRow("library") << "app.module.library" << "Window > Library";
        QTest::newRow("light") << "app.themeLight" << "View > Theme > Light";
    }
    void registeredMenuPaths()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        const pk::ui::ShortcutRegistry::Entry *entry = window.shortcutRegistry()->find(name);
        QVERIFY(entry);
        QCOMPARE(entry->menuPath, path);
        // The registry keeps the order in which actions are registered, starting with the first
        // entry of the File menu.
        QCOMPARE(window.shortcutRegistry()->entries().first().id, QStringLiteral("app.newCatalog"));
    }

    void moduleActionStates()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        // These are filled while the window constructor runs, when the modules make their entries.
        // QPointer turns null if an action is deleted, so a wrong lifetime shows as a failed
        // check.
        QPointer<QAction> libOn, libOff, devOn, global;
        const Contributions library = [&](QObject *o) -> QList<MenuContribution> {
            libOn = named(o, "lib.on", "On");
            libOff = named(o, "lib.off", "Off");
            // Switched off by the module itself before the window sees it. This wish has to
            // survive all module switches.
            libOff->setEnabled(false);
            global = named(o, "lib.global", "Global");
            // Set before the action is contributed, so the window already sees it as global when
            // it takes the entry over.
            global->setProperty("global", true);
            return {{"Library", {}, libOn}, {"Library", {}, libOff}, {"Library", {}, global}};
        };
        const Contributions develop = [&](QObject *o) -> QList<MenuContribution> {
            devOn = named(o, "dev.on", "On");
            return {{"Develop", {}, devOn}};
        };
        // Construction ends with the first switch: check the states on the
        // way there through a window whose first switch is observed.
        MainWindow window({row("library", &log, library), row("develop", &log, develop)});
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
        QVERIFY(libOn->isEnabled());
        // The library module is active, but its action stays off: activating a module restores
        // each action's own state and does not simply enable all of them.
        QVERIFY(!libOff->isEnabled());
        QVERIFY(!devOn->isEnabled());
        QVERIFY(global->isEnabled());
        // The global property also removes the module from the scope, so the action's key counts
        // for the whole window.
        QCOMPARE(window.shortcutRegistry()->find(QStringLiteral("lib.global"))->scope, QString());

        // The inactive module enables its action: held back, and given back at its switch.
        devOn->setEnabled(false);
        devOn->setEnabled(true);
        // The module has just turned its action off and on again. The window has to remember the
        // last wish but keep the action disabled while its module is inactive.
        QVERIFY(!devOn->isEnabled());
        window.switchModule(QStringLiteral("develop"));
        // The remembered wish is applied at the switch. Had only the state seen on screen been
        // kept, the action would stay disabled here.
        QVERIFY(devOn->isEnabled());
        QVERIFY(!libOn->isEnabled());
        QVERIFY(global->isEnabled());
        QVERIFY(window.action(QStringLiteral("app.module.develop"))->isChecked());
        QVERIFY(!window.action(QStringLiteral("app.module.library"))->isChecked());
        window.switchModule(QStringLiteral("library"));
        QVERIFY(libOn->isEnabled());
        // Checked again after a switch away and back: holding the action back and releasing it
        // must not lose the module's own "off".
        QVERIFY(!libOff->isEnabled());
        QVERIFY(!devOn->isEnabled());
        // Global window actions never change with a switch.
        QVERIFY(window.action(QStringLiteral("app.openCatalog"))->isEnabled());

        // Indexes outside the module list do nothing.
        window.setModuleActionsEnabled(-1, true);
        // There are two modules, so 0 and 1 are valid. -1 and 7 have to be ignored without reading
        // outside the list.
        window.setModuleActionsEnabled(7, true);
        QVERIFY(!devOn->isEnabled());
    }

    void moduleActionsStartDisabled()
    {
        pk::test::ShellEnvironment env;
        // Makes develop the first active module. The library's action then has never been active
        // and must start disabled, even though its module created it enabled.
        QSettings().setValue(QStringLiteral("window/activeModule"), QStringLiteral("develop"));
        ProbeLog log;
        QPointer<QAction> libOn;
        const Contributions library = [&](QObject *o) -> QList<MenuContribution> {
            libOn = named(o, "lib.on", "On");
            return {{"Library", {}, libOn}};
        };
        MainWindow window({row("library", &log, library), row("develop", &log)});
        QCOMPARE(window.currentModule()->id(), QStringLiteral("develop"));
        QVERIFY(!libOn->isEnabled());
        window.switchModule(QStringLiteral("library"));
        // The state the action was created with is not lost by starting disabled; it appears at
        // the module's first activation.
        QVERIFY(libOn->isEnabled());
    }

    void catalogActionStates()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        // These depend on nothing but an open catalog. "app.exportPrevious" is checked separately
        // because it needs stored settings as well.
        const QStringList catalogActions{"app.import", "app.export", "app.catalogSettings", "app.optimizeCatalog",
                                         "app.backupCatalog"};
        auto *presets = menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.exportPreset"));
        for (const QString &name : catalogActions)
            QVERIFY2(!window.action(name)->isEnabled(), qPrintable(name));
        QVERIFY(!window.action(QStringLiteral("app.exportPrevious"))->isEnabled());
        QVERIFY(!presets->isEnabled());
        QAction *undo = window.action(QStringLiteral("app.undo"));
        QAction *redo = window.action(QStringLiteral("app.redo"));
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QCOMPARE(redo->text(), QStringLiteral("&Redo"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        // Undo with nothing to undo shows no toast.
        undo->trigger();
        // An empty text shows that the trigger on an empty history passed without any message.
        QCOMPARE(pk::test::toastText(window), QString());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const pk::catalog::PhotoIds ids = adoptCatalog(window, env.path(QStringLiteral("a.pkcat")), 2);
        QCOMPARE(ids.size(), 2);
        for (const QString &name : catalogActions)
            QVERIFY2(window.action(name)->isEnabled(), qPrintable(name));
        // A catalog is open now, but no earlier export settings are stored, so this one has to
        // stay disabled.
        QVERIFY(!window.action(QStringLiteral("app.exportPrevious"))->isEnabled());
        QVERIFY(presets->isEnabled());

        // Rates two photos in one call, which has to become one undo step: after a single undo
        // below, the history is empty again.
        QVERIFY(window.workspace()->catalog()->setRating(ids, 3));
        // The name comes from the top step of the history. When it is empty the plain "&Undo"
        // returns.
        QCOMPARE(undo->text(), QStringLiteral("&Undo Set Rating"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(pk::test::toastText(window), QStringLiteral("Undo Set Rating"));
        QCOMPARE(redo->text(), QStringLiteral("&Redo Set Rating"));
        QVERIFY(redo->isEnabled());
        // The step has moved to the redo side, so the undo action loses both its name and its
        // enabled state.
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!undo->isEnabled());
        redo->trigger();
        QCOMPARE(pk::test::toastText(window), QStringLiteral("Redo Set Rating"));
        QCOMPARE(undo->text(), QStringLiteral("&Undo Set Rating"));

        // Previous export settings appear.
        QSettings().setValue(QStringLiteral("export/previous"), QStringLiteral("{\"format\":\"jpeg\"}"));
        // Writing a setting sends no signal, so the window has to be told to look again.
        window.updateActionStates();
        QCOMPARE(window.action(QStringLiteral("app.exportPrevious"))->isEnabled(),
                 pk::services::ExportService::hasPreviousSettings());
        // The comparison above would also pass if both sides were false. This line makes sure that
        // the settings were found.
        QVERIFY(window.action(QStringLiteral("app.exportPrevious"))->isEnabled());

        // Without a workspace even the stored export settings must not enable
        // "app.exportPrevious": it needs both the catalog and the settings.
        window.releaseWorkspace();
        window.updateActionStates();
        window.updateUndoRedoActions();
        QVERIFY(!window.action(QStringLiteral("app.exportPrevious"))->isEnabled());
        QVERIFY(!window.action(QStringLiteral("app.import"))->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
    }

    void recentMenu()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        // Answers any box at once with its first button, so an unexpected question cannot stop the
        // test.
        window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &) { return 0; });
        auto *recent = menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.recent"));
        QVERIFY(recent);
        fillMenu(recent);
        QCOMPARE(menuTexts(recent), QStringList({"No recent catalogs"}));
        // The placeholder only informs, so it must not be selectable.
        QVERIFY(!recent->actions().first()->isEnabled());

        QStringList paths;
        // Creates four real catalog files and records each as recent. Real files are needed
        // because missing ones are left out of the menu.
        for (const char *name : {"one.pkcat", "two.pkcat", "gone.pkcat", "three.pkcat"}) {
            paths << env.path(QLatin1String(name));
            QVERIFY(pk::test::makeCatalog(paths.last(), 0));
            pk::services::Workspace::addRecentCatalog(paths.last());
        }
        // The path stays in the list of recent catalogs, but its file is gone. With four recorded
        // and one missing, three entries have to remain.
        QVERIFY(QFile::remove(paths.at(2)));
        QVERIFY(window.openCatalogAt(paths.at(1)));
        fillMenu(recent);
        const QStringList shown = menuTexts(recent);
        QCOMPARE(shown.size(), 3);
        QVERIFY(!shown.contains(QDir::toNativeSeparators(paths.at(2))));
        for (QAction *item : recent->actions()) {
            QVERIFY(item->isCheckable());
            // Exactly the entry of the open catalog carries the check mark. Paths are compared in
            // native form because that is how the menu shows them.
            QCOMPARE(item->isChecked(), item->text() == QDir::toNativeSeparators(paths.at(1)));
        }
        // Found by its text and not by its position, so the test does not depend on the order of
        // the entries.
        QAction *first = nullptr;
        for (QAction *item : recent->actions()) {
            if (item->text() == QDir::toNativeSeparators(paths.at(0)))
                first = item;
        }
        QVERIFY(first);
        first->trigger();
        // QFileInfo compares the files that the paths refer to, so a different spelling of the
        // same path does not matter.
        QCOMPARE(QFileInfo(window.workspace()->catalogPath()), QFileInfo(paths.at(0)));
        // Filled afresh each time.
        fillMenu(recent);
        // The menu was filled twice before, so a fill that only added entries would now show more
        // than three.
        QCOMPARE(recent->actions().size(), 3);
    }

    void exportPresetMenu()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        auto *presets = menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.exportPreset"));
        fillMenu(presets);
        // Without a catalog there is no preset store to read, so one disabled entry says what is
        // needed.
        QCOMPARE(menuTexts(presets), QStringList({"Open a catalog first"}));
        QVERIFY(!presets->actions().first()->isEnabled());

        adoptCatalog(window, env.path(QStringLiteral("a.pkcat")), 1);
        pk::services::JsonPresetStore *store = window.workspace()->presetStore()->exportPresets();
        // save() is expected to return something non-empty for a stored preset; an empty result
        // counts as a failure.
        QVERIFY(!store->save(QStringLiteral("Web"), QStringLiteral("Small"), QJsonObject()).isEmpty());
        QVERIFY(!store->save(QStringLiteral("Web"), QStringLiteral("Large"), QJsonObject()).isEmpty());
        QVERIFY(!store->save(QStringLiteral("Print"), QStringLiteral("Proof"), QJsonObject()).isEmpty());
        fillMenu(presets);
        QStringList sections;
        int items = 0;
        for (QAction *a : presets->actions()) {
            // Group headings are separators that carry a text, so the two kinds of entry can be
            // told apart without a fixed position.
            if (a->isSeparator())
                sections << a->text();
            else
                ++items;
        }
        // The store lists the built-ins first, then user presets sorted by group.
        QCOMPARE(sections, QStringList({"Built-in", "Print", "Web"}));
        // The number of built-in presets is not written here; it is enough that each stored preset
        // has exactly one entry.
        QCOMPARE(items, int(store->presets().size()));
        fillMenu(presets);
        // The extra 3 are the group headings Built-in, Print and Web. After a second fill the
        // total must be the same, so the old entries were removed.
        QCOMPARE(presets->actions().size(), items + 3);
    }

    // Names and paths from data show in the menus as written: an "&" in them
    // marks no mnemonic.
    void menuEntriesFromDataShowAsWritten()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &) { return 0; });
        const QString path = env.path(QStringLiteral("Me & You.pkcat"));
        // Also creates the file at that path. A recent entry without a file would not be listed.
        adoptCatalog(window, path, 1);
        pk::services::Workspace::addRecentCatalog(path);
        auto *recent = menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.recent"));
        fillMenu(recent);
        // The raw text has its "&" escaped for the menu. The helper turns it back into what the
        // user sees, and this has to equal the path exactly.
        QCOMPARE(pk::test::shownMnemonicText(recent->actions().first()->text()), QDir::toNativeSeparators(path));
        QVERIFY(!pk::test::marksMnemonic(recent->actions().first()->text()));

        pk::services::JsonPresetStore *store = window.workspace()->presetStore()->exportPresets();
        QVERIFY(!store->save(QStringLiteral("Web & Print"), QStringLiteral("R&D Proofs"), QJsonObject()).isEmpty());
        auto *presets = menu(window, "menu.File")->findChild<QMenu *>(QStringLiteral("menu.exportPreset"));
        fillMenu(presets);
        QStringList shown;
        for (QAction *a : presets->actions()) {
            // Covers the group headings as well as the entries, since group names come from the
            // user too. Left as it is, "R&D Proofs" would show as "RD Proofs" with the D
            // underlined.
            QVERIFY2(!pk::test::marksMnemonic(a->text()), qPrintable(a->text()));
            shown << pk::test::shownMnemonicText(a->text());
        }
        QVERIFY(shown.contains(QStringLiteral("Web & Print")));
        QVERIFY(shown.contains(QStringLiteral("R&D Proofs")));
    }

    void storedShortcuts()
    {
        pk::test::ShellEnvironment env;
        {
            QSettings s;
            // An empty text means that the user removed the shortcut. It is different from having
            // no value, which would mean the default.
            s.setValue(QStringLiteral("shortcuts/app.import"), QString());
            // This text is not a usable key, so the action has to keep its default, Ctrl+Shift+E.
            s.setValue(QStringLiteral("shortcuts/app.export"), QStringLiteral("Ctrl+Nope+Nope"));
            // Ctrl+O already belongs to the window-wide "app.openCatalog", so this stored value
            // conflicts with it.
            s.setValue(QStringLiteral("shortcuts/lib.open"), QStringLiteral("Ctrl+O"));
            // The same key is stored for two modules that are never active together, so both may
            // keep it.
            s.setValue(QStringLiteral("shortcuts/lib.k"), QStringLiteral("Ctrl+K"));
            s.setValue(QStringLiteral("shortcuts/dev.k"), QStringLiteral("Ctrl+K"));
            s.setValue(QStringLiteral("shortcuts/lib.dup"), QStringLiteral("Ctrl+J"));
            // No action has this id. The value must do no harm when loading, and it is gone after
            // the next save.
            s.setValue(QStringLiteral("shortcuts/nobody"), QStringLiteral("Ctrl+U"));
        }
        ProbeLog log;
        QPointer<QAction> open, libK, devK, dup1, dup2;
        const Contributions library = [&](QObject *o) -> QList<MenuContribution> {
            open = named(o, "lib.open", "Open", "Ctrl+P");
            libK = named(o, "lib.k", "K");
            dup1 = named(o, "lib.dup", "Dup one");
            // Uses the name of the action before it. Only the first one is registered; the second
            // keeps its own key and does not take the stored one.
            dup2 = named(o, "lib.dup", "Dup two", "Ctrl+H");
            return {{"Library", {}, open}, {"Library", {}, libK}, {"Library", {}, dup1}, {"Library", {}, dup2}};
        };
        const Contributions develop = [&](QObject *o) -> QList<MenuContribution> {
            devK = named(o, "dev.k", "K");
            return {{"Develop", {}, devK}};
        };
        MainWindow window({row("library", &log, library), row("develop", &log, develop)});
        QVERIFY(window.action(QStringLiteral("app.import"))->shortcuts().isEmpty());
        QCOMPARE(keysOf(window.action(QStringLiteral("app.export"))->shortcuts()), QStringList({"Ctrl+Shift+E"}));
        // After the conflict the action has no key at all. It returns neither to the stored Ctrl+O
        // nor to its own default, Ctrl+P.
        QVERIFY(open->shortcuts().isEmpty());
        QCOMPARE(keysOf(window.action(QStringLiteral("app.openCatalog"))->shortcuts()), QStringList({"Ctrl+O"}));
        QCOMPARE(keysOf(libK->shortcuts()), QStringList({"Ctrl+K"}));
        QCOMPARE(keysOf(devK->shortcuts()), QStringList({"Ctrl+K"}));
        // The stored key goes to the action that was registered first under the name.
        QCOMPARE(keysOf(dup1->shortcuts()), QStringList({"Ctrl+J"}));
        QCOMPARE(keysOf(dup2->shortcuts()), QStringList({"Ctrl+H"}));
        int dups = 0;
        for (const pk::ui::ShortcutRegistry::Entry &entry : window.shortcutRegistry()->entries())
            dups += entry.id == QLatin1String("lib.dup") ? 1 : 0;
        QCOMPARE(dups, 1);

        // save writes the differences only, the removed shortcut as empty text.
        window.shortcutRegistry()->save();
        QSettings s;
        s.beginGroup(QStringLiteral("shortcuts"));
        QStringList keys = s.childKeys();
        keys.sort();
        // "app.export" is missing because its unusable text was replaced by the default, and
        // "nobody" because no action has that id. "lib.open" is present as it now differs from its
        // default.
        QCOMPARE(keys, QStringList({"app.import", "dev.k", "lib.dup", "lib.k", "lib.open"}));
        QCOMPARE(s.value(QStringLiteral("app.import")).toString(), QString());
        // toString() gives an empty text for a missing value as well, so isValid() is needed to
        // show that the removal was really stored.
        QVERIFY(s.value(QStringLiteral("app.import")).isValid());
        QCOMPARE(s.value(QStringLiteral("lib.open")).toString(), QString());
    }

    void assignAndReset()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        QPointer<QAction> libA, libB, devA, gone;
        const Contributions library = [&](QObject *o) -> QList<MenuContribution> {
            // Ctrl+R is the default of one action in each module. This is allowed, and it gives a
            // later window-wide assignment two holders to clear.
            libA = named(o, "lib.a", "A", "Ctrl+R");
            libB = named(o, "lib.b", "B");
            gone = named(o, "lib.gone", "Gone", "Ctrl+G");
            return {{"Library", {}, libA}, {"Library", {}, libB}, {"Library", {}, gone}};
        };
        const Contributions develop = [&](QObject *o) -> QList<MenuContribution> {
            devA = named(o, "dev.a", "A", "Ctrl+R");
            return {{"Develop", {}, devA}};
        };
        MainWindow window({row("library", &log, library), row("develop", &log, develop)});
        pk::ui::ShortcutRegistry *registry = window.shortcutRegistry();
        QSignalSpy changed(registry, &pk::ui::ShortcutRegistry::changed);
        const QKeySequence ctrlR(QStringLiteral("Ctrl+R"));

        QCOMPARE(registry->conflictFor(QStringLiteral("lib.b"), ctrlR), QStringLiteral("lib.a"));
        // An empty sequence means no shortcut, so it never conflicts, although other actions have
        // none either.
        QCOMPARE(registry->conflictFor(QStringLiteral("lib.b"), QKeySequence()), QString());
        QCOMPARE(registry->conflictFor(QStringLiteral("nope"), ctrlR), QString());
        // A window-wide action meets both modules' use of the key. The first holder in the
        // registry's order is reported.
        QCOMPARE(registry->conflictFor(QStringLiteral("app.redo"), ctrlR), QStringLiteral("lib.a"));
        // With the last argument false, a conflict is refused and nothing changes: the old keys
        // stay and no signal is sent.
        QVERIFY(!registry->assign(QStringLiteral("app.redo"), ctrlR, false));
        QCOMPARE(keysOf(window.action(QStringLiteral("app.redo"))->shortcuts()), QStringList({"Ctrl+Y", "Ctrl+Shift+Z"}));
        QCOMPARE(changed.count(), 0);

        // Reassigning takes the key from every holder in an overlapping scope.
        QVERIFY(registry->assign(QStringLiteral("app.redo"), ctrlR, true));
        // Three actions changed their keys, but listeners are told once, after the assignment as a
        // whole.
        QCOMPARE(changed.count(), 1);
        // The new key replaces the whole list, so the second default, Ctrl+Shift+Z, is gone as
        // well.
        QCOMPARE(keysOf(window.action(QStringLiteral("app.redo"))->shortcuts()), QStringList({"Ctrl+R"}));
        QVERIFY(libA->shortcuts().isEmpty());
        QVERIFY(devA->shortcuts().isEmpty());
        QCOMPARE(registry->currentShortcut(QStringLiteral("app.redo")), ctrlR);
        // Of several default keys this returns the first one. An action without a default and an
        // unknown id both give an empty sequence.
        QCOMPARE(registry->defaultShortcut(QStringLiteral("app.redo")), QKeySequence(QStringLiteral("Ctrl+Y")));
        QCOMPARE(registry->defaultShortcut(QStringLiteral("lib.b")), QKeySequence());
        QCOMPARE(registry->defaultShortcut(QStringLiteral("nope")), QKeySequence());

        // Same key in two module scopes is fine.
        QVERIFY(registry->assign(QStringLiteral("lib.b"), QKeySequence(QStringLiteral("Ctrl+M")), false));
        // "lib.b" took Ctrl+M just before. The two modules' scopes don't overlap, so no permission
        // to take the key away is needed.
        QVERIFY(registry->assign(QStringLiteral("dev.a"), QKeySequence(QStringLiteral("Ctrl+M")), false));
        // Assigning an empty sequence removes the shortcut and needs no conflict check.
        QVERIFY(registry->assign(QStringLiteral("dev.a"), QKeySequence(), false));
        QVERIFY(devA->shortcuts().isEmpty());

        // A destroyed action is skipped and refused.
        delete gone.data();
        // The entry outlives its action, so code that walks the entries has to expect a null
        // action.
        QVERIFY(registry->find(QStringLiteral("lib.gone")));
        QVERIFY(!registry->assign(QStringLiteral("lib.gone"), QKeySequence(QStringLiteral("Ctrl+E")), true));
        QCOMPARE(registry->currentShortcut(QStringLiteral("lib.gone")), QKeySequence());
        // Ctrl+G was the default of the destroyed action. A key held by nobody alive must not be
        // reported as taken.
        QCOMPARE(registry->conflictFor(QStringLiteral("lib.b"), QKeySequence(QStringLiteral("Ctrl+G"))), QString());
        registry->save();
        // Stores a key for the destroyed action, so that load() meets a value whose entry has no
        // action left.
        QSettings().setValue(QStringLiteral("shortcuts/lib.gone"), QStringLiteral("Ctrl+E"));
        registry->load();

        // Resetting must succeed for each living action, and a refusal is accepted only where the
        // action is gone.
        for (const pk::ui::ShortcutRegistry::Entry &entry : registry->entries())
            QVERIFY(registry->resetToDefaults(entry.id) || !entry.action);
        registry->save();
        // Both defaults are back. Ctrl+R is free again for the two modules, as each action was
        // reset to its own list.
        QCOMPARE(keysOf(window.action(QStringLiteral("app.redo"))->shortcuts()), QStringList({"Ctrl+Y", "Ctrl+Shift+Z"}));
        QCOMPARE(keysOf(libA->shortcuts()), QStringList({"Ctrl+R"}));
        QSettings s;
        s.beginGroup(QStringLiteral("shortcuts"));
        // After a full reset nothing differs from the defaults, so the group is empty. The value
        // written by hand for the destroyed action is gone as well.
        QCOMPARE(s.childKeys(), QStringList());
    }

    void keysOnTheActiveWindow()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        QVERIFY(showActive(window));
        // A single letter works as a shortcut as long as no text field has the focus. The next key
        // has modifiers and leads back to the library module.
        QTest::keyClick(&window, Qt::Key_D);
        QCOMPARE(window.currentModule()->id(), QStringLiteral("develop"));
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));

        // A text field in the centre keeps its letters.
        auto *edit = new QLineEdit(window.currentModule()->centerWidget());
        // A child added to a window that is already visible stays hidden until it is shown, and a
        // hidden field cannot take the focus.
        edit->show();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // A line edit claims printable keys before shortcuts are looked up. Without this the
        // letter would switch the module instead of being typed.
        QTest::keyClick(edit, Qt::Key_D);
        QCOMPARE(edit->text(), QStringLiteral("d"));
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
        // Deleted so that the keys below go to the window and no longer meet a text field.
        delete edit;

        QAction *left = window.action(QStringLiteral("app.toggleLeft"));
        QTest::keyClick(&window, Qt::Key_F7);
        // Panel 2 is the one that "app.toggleLeft" controls. The key has to change the panel and
        // the check mark together.
        QVERIFY(!window.isPanelExpanded(2));
        QVERIFY(!left->isChecked());
        QTest::keyClick(&window, Qt::Key_F7);
        QVERIFY(window.isPanelExpanded(2));
        QVERIFY(left->isChecked());
        auto *sidebar = pk::test::part<pk::ui::CollapsibleSidebar>(window, "shell.leftPanels");
        // Collapses the panel at the sidebar itself, past the action, so the check mark can only
        // follow through the layout.
        QTest::mouseClick(sidebar->strip(), Qt::LeftButton);
        QVERIFY(!window.isPanelExpanded(2));
        QVERIFY(!left->isChecked());

        // F1 opens the manual through the URL handler.
        QList<QUrl> urls;
        // The handler records the address instead of opening a browser, and it has to be in place
        // before the key is sent.
        window.setUrlHandler([&urls](const QUrl &url) { urls << url; });
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(urls, QList<QUrl>({QUrl(QStringLiteral("https://www.pelkamor.com/Apps/orlenta/manual"))}));
    }

    void lightTheme()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        QAction *light = window.action(QStringLiteral("app.themeLight"));
        QAction *dark = window.action(QStringLiteral("app.themeDark"));
        light->trigger();
        QVERIFY(light->isChecked());
        QVERIFY(!dark->isChecked());
        QCOMPARE(QSettings().value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("light"));
        // The theme changes the application's palette at once, without a restart.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#f0f0f0")));
        // Going back matters beyond this test: the palette belongs to the whole application and
        // would otherwise stay light for the tests that follow.
        dark->trigger();
        QVERIFY(!light->isChecked());
        QCOMPARE(QSettings().value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("dark"));
    }

    void fullScreenStages()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Panel 3 is collapsed before full screen. When full screen ends it must still be
        // collapsed, which shows that the earlier state returns and not a default.
        window.setPanelExpanded(3, false);
        QAction *full = window.action(QStringLiteral("app.fullScreen"));
        full->trigger();
        // Presses lead from stage 0 to 1 to 2 and back to 0. Stage 1 only makes the window full
        // screen; stage 2 also hides the panels, the menu bar and the status bar.
        QCOMPARE(window.fullScreenStage(), 1);
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        QVERIFY(full->isChecked());
        full->trigger();
        QCOMPARE(window.fullScreenStage(), 2);
        for (int panel = 0; panel < 4; ++panel)
            QVERIFY(!window.isPanelExpanded(panel));
        QVERIFY(window.menuBar()->isHidden());
        QVERIFY(window.statusBar()->isHidden());
        // The mark stands for "not stage 0", so it stays on when the stage goes from 1 to 2.
        QVERIFY(full->isChecked());
        full->trigger();
        QCOMPARE(window.fullScreenStage(), 0);
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
        QVERIFY(!full->isChecked());
        QVERIFY(window.isPanelExpanded(0));
        QVERIFY(window.isPanelExpanded(1));
        QVERIFY(window.isPanelExpanded(2));
        // The other three panels return, but this one was already collapsed before the first press
        // and stays so.
        QVERIFY(!window.isPanelExpanded(3));
        QVERIFY(!window.menuBar()->isHidden());
        QVERIFY(!window.statusBar()->isHidden());

        // Leaving through the window system in stage 1.
        full->trigger();
        // Removes just the full-screen flag and keeps any others, as a change from outside would.
        // No action is involved, so the stage has to follow the window's state.
        window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
        QCOMPARE(window.fullScreenStage(), 0);
        QVERIFY(!full->isChecked());
        full->trigger();
        QCOMPARE(window.fullScreenStage(), 1);
        // Leaves full screen before the window is destroyed at the end of the test.
        window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    }

    // Full screen under a window manager: the state change comes back later,
    // passing through other states (from a maximised window X11 first
    // reports "not maximised", then "maximised", then "full screen"). The
    // stages follow the presses, and the check mark follows the stage.
    void fullScreenUnderWindowManager_data()
    {
        // Each row holds the states reported after the press that enters full screen and after the
        // one that leaves it. The last state of each list is where the window comes to rest.
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QList<int>>("entering");
        QTest::addColumn<QList<int>>("leaving");
        QTest::newRow("maximised unset, set again, then dropped for full screen")
            << true << QList<int>{kNormal, kMaximised, kFull} << QList<int>{kMaximised};
        // Here the maximised flag is kept in full screen, so entering ends in both flags; in the
        // row before, it ended in full screen alone.
        QTest::newRow("maximised unset and set again on the way") << true << QList<int>{kNormal, kMaximised, kBoth}
                                                                  << QList<int>{kFull, kNormal, kMaximised};
        QTest::newRow("maximised dropped in full screen") << true << QList<int>{kNormal, kFull}
                                                          << QList<int>{kNormal, kMaximised};
        QTest::newRow("full screen before maximised returns") << true << QList<int>{kNormal, kFull, kBoth}
                                                              << QList<int>{kBoth, kMaximised};
        QTest::newRow("old state reported again") << true << QList<int>{kMaximised, kBoth}
                                                  << QList<int>{kBoth, kNormal, kMaximised};
        QTest::newRow("normal window, direct") << false << QList<int>{kFull} << QList<int>{kNormal};
        // The first report repeats the state the window is already in. This must not be taken for
        // a refusal or for leaving.
        QTest::newRow("normal window, old state first") << false << QList<int>{kNormal, kFull}
                                                        << QList<int>{kFull, kNormal};
    }

    void fullScreenUnderWindowManager()
    {
        QFETCH(bool, maximised);
        QFETCH(QList<int>, entering);
        QFETCH(QList<int>, leaving);
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        // Set before the window is shown, so it is maximised from the start and the reports begin
        // from that state.
        if (maximised)
            window.setWindowState(Qt::WindowMaximized);
        QVERIFY(showActive(window));
        QAction *full = window.action(QStringLiteral("app.fullScreen"));

        QTest::keyClick(&window, Qt::Key_F);
        // The reports are played after the press, so the window has already asked for full screen
        // when the first, still different, state arrives.
        QVERIFY(reportStates(window, entering));
        // States on the way, such as "normal", must not have ended the stage: one press has to
        // count as one stage.
        QCOMPARE(window.fullScreenStage(), 1);
        QVERIFY(window.isFullScreen());
        QVERIFY(full->isChecked());

        QTest::keyClick(&window, Qt::Key_F);
        // Going from stage 1 to 2 changes only what the window shows, so no report is needed here.
        QCOMPARE(window.fullScreenStage(), 2);
        QVERIFY(window.menuBar()->isHidden());
        QVERIFY(full->isChecked());

        QTest::keyClick(&window, Qt::Key_F);
        QVERIFY(reportStates(window, leaving));
        QCOMPARE(window.fullScreenStage(), 0);
        QVERIFY(!window.isFullScreen());
        QVERIFY(!full->isChecked());
        QVERIFY(!window.menuBar()->isHidden());
        // After leaving, the window has to be as it was before: maximised in the rows that started
        // so, and normal in the others.
        QCOMPARE(window.isMaximized(), maximised);
    }

    void fullScreenFollowsTheWindowManager()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        window.setWindowState(Qt::WindowMaximized);
        QVERIFY(showActive(window));
        QAction *full = window.action(QStringLiteral("app.fullScreen"));

        // A second press while the window manager is still on its way counts.
        QTest::keyClick(&window, Qt::Key_F);
        // Only the first report has arrived and it says "normal". The window is not full screen
        // yet, but the stage already follows the press.
        QVERIFY(reportStates(window, {kNormal}));
        QCOMPARE(window.fullScreenStage(), 1);
        QVERIFY(full->isChecked());
        QTest::keyClick(&window, Qt::Key_F);
        // Pressed between the first report and the last ones, so the stage goes on from 1 to 2 and
        // does not start over.
        QCOMPARE(window.fullScreenStage(), 2);
        QVERIFY(reportStates(window, {kMaximised, kBoth}));
        // The reports that complete the first request come in late and must not set the stage
        // back.
        QCOMPARE(window.fullScreenStage(), 2);
        QTest::keyClick(&window, Qt::Key_F);
        QVERIFY(reportStates(window, {kFull, kNormal, kMaximised}));
        QCOMPARE(window.fullScreenStage(), 0);
        QVERIFY(!full->isChecked());

        // The window manager's own full-screen key, both ways, once the
        // window's request has arrived.
        QTest::keyClick(&window, Qt::Key_F);
        QVERIFY(reportStates(window, {kNormal, kMaximised, kBoth}));
        QCOMPARE(window.fullScreenStage(), 1);
        // No key was pressed in the program: the full-screen flag goes by itself, after the
        // request has been fulfilled, so this counts as leaving.
        QVERIFY(reportStates(window, {kMaximised}));
        QCOMPARE(window.fullScreenStage(), 0);
        QVERIFY(!full->isChecked());
        QVERIFY(reportStates(window, {kBoth}));
        // Entering from outside leads to stage 1, the same as a first press, and never straight to
        // stage 2.
        QCOMPARE(window.fullScreenStage(), 1);
        QVERIFY(full->isChecked());
        QVERIFY(reportStates(window, {kMaximised}));
        QCOMPARE(window.fullScreenStage(), 0);

        // A window manager that refuses full screen: once it has had its
        // time, the stage and the check mark follow the window.
        QTest::keyClick(&window, Qt::Key_F);
        QVERIFY(reportStates(window, {kNormal, kMaximised}));
        // The window cannot tell a refusal from a slow answer at once, so it holds the stage for a
        // while and then gives it up. QTRY_COMPARE waits for that moment.
        QTRY_COMPARE(window.fullScreenStage(), 0);
        QVERIFY(!full->isChecked());
        QVERIFY(!window.isFullScreen());
    }

    void quitInFullScreen()
    {
        pk::test::ShellEnvironment env;
        {
            MainWindow window(pk::ui::defaultModuleTable());
            // Panel 1 is the filmstrip, as the saved name below shows. It is the only one
            // collapsed by choice.
            window.setPanelExpanded(1, false);
            window.toggleFullScreen();
            window.toggleFullScreen();
            // In stage 2 all four panels are collapsed, so saving what is on screen would store
            // four names.
            QCOMPARE(window.fullScreenStage(), 2);
            QVERIFY(window.close());
        }
        QSettings settings;
        // The stored list has the state from before full screen. The next start then shows the
        // other three panels again.
        QCOMPARE(settings.value(QStringLiteral("window/panelsCollapsed")).toStringList(), QStringList({"filmstrip"}));
        // No geometry is written while in full screen, so the next start does not take the
        // full-screen size for the normal one.
        QVERIFY(!settings.contains(QStringLiteral("window/geometry")));
    }

    void lightsOut()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *status = window.statusBar();
        QWidget *center = window.currentModule()->centerWidget();
        const QPoint statusPoint(2, status->height() / 2);
        const QPoint centerPoint(center->width() / 2, center->height() / 2);
        // Taken before the overlay appears. All later colours are compared with these two points,
        // so no theme colour has to be written into the test.
        const QImage before = window.grab().toImage();
        const QColor statusNormal = pixelAt(before, &window, status, statusPoint);
        const QColor centerNormal = pixelAt(before, &window, center, centerPoint);

        QAction *lights = window.action(QStringLiteral("app.lightsOut"));
        lights->trigger();
        QCOMPARE(window.lightsOutLevel(), 1);
        QVERIFY(lights->isChecked());
        auto *overlay = window.findChild<pk::ui::LightsOutOverlay *>(QStringLiteral("lightsOutOverlay"));
        QVERIFY(overlay && overlay->isVisible());
        // The overlay spans the whole window, and the centre stays bright through a hole in it and
        // not through a smaller overlay.
        QCOMPARE(overlay->geometry(), window.rect());
        QImage dim = window.grab().toImage();
        pk::test::keepScreenshot(dim, QStringLiteral("windowactions"), QStringLiteral("lightsOut1"));
        // Black laid over a colour with opacity 0.8 leaves 0.2 of each channel: 45 becomes 9. The
        // factor f is the part that remains.
        const auto scaled = [](const QColor &c, double f) {
            return QColor(qRound(c.red() * f), qRound(c.green() * f), qRound(c.blue() * f));
        };
        // A tolerance of 2 allows for rounding when colours are blended.
        QVERIFY(near(pixelAt(dim, &window, status, statusPoint), scaled(statusNormal, 0.2), 2));
        // The centre has to match exactly, as it must not be dimmed at all.
        QCOMPARE(pixelAt(dim, &window, center, centerPoint), centerNormal);

        // The dim preference changes the darkness at once.
        pk::ui::AppPreferences prefs = window.preferences();
        prefs.lightsOutDim = 50;
        window.applyPreferences(prefs);
        dim = window.grab().toImage();
        // A preference of 50 leaves half of each channel. Lights out stays on throughout, so the
        // overlay takes the new value without being switched off and on.
        QVERIFY(near(pixelAt(dim, &window, status, statusPoint), scaled(statusNormal, 0.5), 2));

        // Clicks reach the module picker under the overlay.
        auto *picker = pk::test::part<pk::ui::SegmentedControl>(window, "shell.modulePicker");
        const QPoint onDevelop = picker->mapTo(&window, picker->segmentRect(1).center());
        // childAt() passes over widgets that are transparent for mouse events, so finding the
        // picker here shows that the overlay on top does not catch the click.
        QCOMPARE(window.childAt(onDevelop), picker);
        // The position is given in the picker's own coordinates, while the lookup used those of
        // the window.
        QTest::mouseClick(window.childAt(onDevelop), Qt::LeftButton, {}, picker->segmentRect(1).center());
        QCOMPARE(window.currentModule()->id(), QStringLiteral("develop"));

        lights->trigger();
        QCOMPARE(window.lightsOutLevel(), 2);
        // The click has switched the module, so the old pointer leads to another module's centre,
        // which is no longer the one on screen.
        center = window.currentModule()->centerWidget();
        const QImage black = window.grab().toImage();
        pk::test::keepScreenshot(black, QStringLiteral("windowactions"), QStringLiteral("lightsOut2"));
        QCOMPARE(pixelAt(black, &window, status, statusPoint), QColor(Qt::black));
        // At level 2 the surroundings are fully black, but the hole must have moved on to the new
        // module's centre.
        QVERIFY(pixelAt(black, &window, center, QPoint(center->width() / 2, center->height() / 2)) != QColor(Qt::black));

        lights->trigger();
        // The third press closes the circle of 0, 1, 2 and 0.
        QCOMPARE(window.lightsOutLevel(), 0);
        QVERIFY(!lights->isChecked());
        QVERIFY(!overlay->isVisible());
    }

    void overlayBounds()
    {
        QWidget parent;
        parent.resize(200, 100);
        auto *hole = new QWidget(&parent);
        hole->setGeometry(10, 10, 50, 50);
        // Both objects are on the stack. The overlay is declared later and so is destroyed first
        // and leaves its parent, which would otherwise try to delete it.
        pk::ui::LightsOutOverlay overlay(&parent);
        QVERIFY(overlay.isHidden());
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // A null entry has to be accepted. The real one covers x and y from 10 to 59.
        overlay.setHoles({hole, nullptr});
        overlay.setOpacity(1.5);
        // Opacity is limited to the range 0 to 1, so 1.5 becomes 1.0. A value above 0 also shows
        // the overlay.
        QCOMPARE(overlay.opacity(), 1.0);
        QVERIFY(!overlay.isHidden());
        parent.resize(300, 150);
        // The overlay follows the size of its parent without being told by the caller.
        QCOMPARE(overlay.geometry(), QRect(0, 0, 300, 150));
        delete hole;
        QImage image = parent.grab().toImage();
        // The point (20, 20) lay inside the hole. Its widget has been deleted, so the place must
        // be covered again, and painting must not touch the dead widget.
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::black));
        overlay.setOpacity(-0.2);
        QCOMPARE(overlay.opacity(), 0.0);
        // A negative value is raised to 0, and with nothing left to dim the overlay hides itself.
        QVERIFY(overlay.isHidden());
    }

    void checkItemDelegate()
    {
        pk::test::ShellEnvironment env;
        pk::ui::Theme::apply(*qApp, false);
        QListWidget list;
        // The view does not take ownership of a delegate, so the list is given as its parent to
        // have it deleted.
        list.setItemDelegate(new pk::ui::CheckBoxDelegate(&list, pk::ui::CheckBoxDelegate::PartialMark::Empty));
        list.resize(240, 140);
        const auto add = [&list](Qt::CheckState state, bool enabled) {
            auto *item = new QListWidgetItem(QStringLiteral("Item"), &list);
            // Leaving out ItemIsEnabled gives a disabled item that still has a check state, which
            // is the case with the faded box.
            item->setFlags(Qt::ItemIsUserCheckable | (enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags));
            item->setCheckState(state);
            return item;
        };
        QListWidgetItem *checked = add(Qt::Checked, true);
        QListWidgetItem *partial = add(Qt::PartiallyChecked, true);
        QListWidgetItem *disabled = add(Qt::Checked, false);
        // No check state is set on this item, so no box may be drawn. It serves as the counterpart
        // for the colours counted below.
        auto *plain = new QListWidgetItem(QStringLiteral("Plain"), &list);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage image = list.viewport()->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("windowactions"), QStringLiteral("checkItemDelegate"));
        const auto rowRect = [&](QListWidgetItem *item) {
            const QRect r = list.visualItemRect(item);
            // Looks only at the first 40 pixels of a row, where the box is, so the rest of the row
            // cannot disturb the counts. The intersection keeps countNear() inside the image.
            return QRect(r.left(), r.top(), std::min(r.width(), 40), r.height()).intersected(image.rect());
        };
        const QColor accent = pk::ui::Theme::color(pk::ui::Theme::accent);
        const QColor input = pk::ui::Theme::color(pk::ui::Theme::input);
        const QColor accentText = pk::ui::Theme::color(pk::ui::Theme::accentText);
        // More than 60 pixels of the accent colour mean a filled box and not just an outline or a
        // few blended edge pixels.
        QVERIFY(countNear(image, rowRect(checked), accent, 2) > 60);
        // The check mark: thin antialiased strokes in the accent text colour.
        QVERIFY(countNear(image, rowRect(checked), accentText, 90) > 10);
        // With PartialMark::Empty a partially checked item shows a box filled with the input
        // colour, and not a single pixel of the accent colour.
        QVERIFY(countNear(image, rowRect(partial), input, 2) > 60);
        QCOMPARE(countNear(image, rowRect(partial), accent, 2), 0);
        const QColor base = list.palette().color(QPalette::Base);
        // A disabled box is the accent colour at 35 percent over the list's background: with an
        // accent channel of 200 and a base of 40 this gives 70 + 26 = 96.
        const QColor faded(qRound(accent.red() * 0.35 + base.red() * 0.65),
                           qRound(accent.green() * 0.35 + base.green() * 0.65),
                           qRound(accent.blue() * 0.35 + base.blue() * 0.65));
        QVERIFY(countNear(image, rowRect(disabled), faded, 3) > 60);
        // The full accent colour must not appear in the disabled row, or the box would look like
        // one that can be clicked.
        QCOMPARE(countNear(image, rowRect(disabled), accent, 2), 0);
        QCOMPARE(countNear(image, rowRect(plain), accent, 2), 0);
        // The empty box's outline marks the partially checked item only.
        const QColor outline = pk::ui::Theme::color(pk::ui::Theme::borderLight);
        QVERIFY(countNear(image, rowRect(partial), outline, 2) > 20);
        // A few matching pixels are allowed here, since the smoothed edges of the text can come
        // close to the outline's colour by chance.
        QVERIFY(countNear(image, rowRect(plain), outline, 2) < 5);
    }
};

PK_TEST_CLASS(TestWindowActions)
#include "tst_windowactions.moc"
