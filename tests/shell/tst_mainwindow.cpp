// The main window's shell: construction, the module switch as probe modules
// see it, the layout kept between runs, the status texts and the module
// context, with the real workspace over real catalog files.
#include "shellfixture.h"
#include "testmain.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/windowactions.h"
#include "ui/shell/windowcatalog.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowlayout.h"
#include "ui/theme/theme.h"
#include "ui/widgets/collapsiblesidebar.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

using pk::test::ProbeLog;
using pk::test::ProbeModule;
using pk::ui::MainWindow;

namespace {

// Finds the splitter by its object name. Its sizes are, in order, the left column, the centre and
// the right column.
QSplitter *horizontal(MainWindow &w)
{
    return pk::test::part<QSplitter>(w, "shell.horizontalSplit");
}

// Drags the handle of the splitter before widget index to x (splitter coordinates).
void dragHandle(QSplitter *splitter, int index, QPoint to)
{
    // Handle 1 is the one between the left column and the centre. Qt keeps handle 0 hidden, as
    // there is nothing in front of the first widget.
    QSplitterHandle *handle = splitter->handle(index);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, handle->mapFrom(splitter, to));
    // The target is mapped again for the release, because the handle has moved with the first
    // mouse move and its own coordinates have moved with it.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, to));
}

} // namespace

// Most tests build the window from probe modules, which write their calls and contexts to a shared
// log; a few use the default module table instead. The log and the environment are declared before
// the window, as the modules still refer to the log while the window lives. Tests that click or
// drag show the window first, since they need real geometry.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartWithAnEmptyStore()
    {
        pk::test::ShellEnvironment env;
        // The default table supplies the module titles and the placeholder checked below. The
        // store is empty, so sizes, panels and current module are the built-in defaults.
        MainWindow window(pk::ui::defaultModuleTable());
        QCOMPARE(window.objectName(), QStringLiteral("mainWindow"));
        QCOMPARE(window.size(), QSize(1440, 900));
        QCOMPARE(window.leftWidth(), 280);
        QCOMPARE(window.rightWidth(), 312);
        QCOMPARE(window.filmstripHeight(), 130);
        // The numbers 0 to 3 stand for top bar, filmstrip, left panels and right panels.
        for (int panel = 0; panel < 4; ++panel)
            QVERIFY(window.isPanelExpanded(panel));
        QVERIFY(window.currentModule());
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Pelkamor Orlenta"));
        QCOMPARE(pk::test::summaryText(window), QStringLiteral("No catalog is open"));

        auto *picker = pk::test::part<pk::ui::SegmentedControl>(window, "shell.modulePicker");
        QVERIFY(picker);
        QCOMPARE(picker->count(), 4);
        QCOMPARE(picker->currentIndex(), 0);
        const QFontMetrics metrics(pk::ui::Theme::font());
        const QStringList titles{"Library", "Develop", "Print", "Slideshow"};
        for (int i = 0; i < 4; ++i) {
            // A segment is its text in the theme's font plus 16 pixels, so a title 50 pixels wide
            // gives a segment of 66. Measuring with another font would give other widths.
            QCOMPARE(picker->segmentWidth(i), 16 + metrics.horizontalAdvance(titles[i]));
            QCOMPARE(window.modules().at(i)->title(), titles[i]);
        }
        // The corner widget is a container around the picker, not the picker itself.
        QCOMPARE(window.menuBar()->cornerWidget(Qt::TopRightCorner), picker->parentWidget());

        // The name is passed on as the failure message, so a missing part is named in the output.
        for (const char *name : {"shell.verticalSplit", "shell.centerArea", "shell.topBar", "shell.center",
                                 "shell.toolbar", "shell.filmstrip", "shell.leftPanels", "shell.rightPanels",
                                 "shell.tasks", "updateIndicator", "placeholder.library"})
            QVERIFY2(pk::test::part(window, name), name);
        // isHidden() is asked because the window is never shown here: isVisible() would be false
        // for each part, hidden on purpose or not.
        QVERIFY(pk::test::part(window, "updateIndicator")->isHidden());
        // Without a filmstrip factory there is no filmstrip.
        QVERIFY(pk::test::part(window, "shell.filmstrip")->isHidden());
        // The placeholders have no top bar.
        QVERIFY(pk::test::part(window, "shell.topBar")->isHidden());
    }

    void everyModuleGetsAContextWithoutCatalog()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        // The contexts arrive during construction, once for each module and in table order, even
        // though no catalog is open.
        QCOMPARE(log.contextOwners, (QStringList{"library", "develop", "print", "slideshow"}));
        for (const pk::ui::ModuleContext &context : log.contexts) {
            QVERIFY(!context.workspace);
            QVERIFY(!context.photoList);
            QCOMPARE(context.window, &window);
        }
        // The functions reach the window.
        log.contexts.first().switchModule(QStringLiteral("print"));
        // The function came from the library's context and still switches to print: it acts on the
        // window, not on the module that holds it.
        QCOMPARE(window.currentModule()->id(), QStringLiteral("print"));
    }

    void aNullFactoryIsLeftOut()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        QList<pk::ui::ModuleRow> rows = pk::test::fourProbes(&log);
        // Only the second row is changed. The window must drop it from the module list, the lookup
        // and the picker alike, or the picker's indexes would no longer match the modules.
        rows[1].factory = [](MainWindow *) -> pk::ui::IModule * { return nullptr; };
        MainWindow window(rows);
        QCOMPARE(window.modules().size(), 3);
        QVERIFY(!window.moduleById(QStringLiteral("develop")));
        QCOMPARE(pk::test::part<pk::ui::SegmentedControl>(window, "shell.modulePicker")->count(), 3);
        // A switch to an id the window does not know leaves the current module as it is.
        window.switchModule(QStringLiteral("develop"));
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
    }

    void clickingASegmentSwitchesOnce()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        window.show();
        // The click below needs a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *picker = pk::test::part<pk::ui::SegmentedControl>(window, "shell.modulePicker");
        // Drops what the log gathered during construction, so the lists below hold only the calls
        // made by the clicks.
        log.calls.clear();
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
        // The old module is deactivated before the new one is activated.
        QCOMPARE(log.calls, (QStringList{"library:deactivate", "develop:activate"}));
        QCOMPARE(window.currentModule()->id(), QStringLiteral("develop"));
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
        // The second click hits the segment that is already current. The log stays at two calls,
        // so the module is not deactivated and activated again.
        QCOMPARE(log.calls.size(), 2);
        QVERIFY(pk::test::part(window, "develop.center")->isVisible());
        QVERIFY(!pk::test::part(window, "library.center")->isVisible());

        window.switchToPreviousModule();
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
        QCOMPARE(picker->currentIndex(), 0);
        // Ids are compared with case. "Develop" is the title, not the id, so nothing happens.
        window.switchModule(QStringLiteral("Develop"));
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
    }

    void aModuleWithoutLeftPanelHidesTheColumn()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        // Only the second module lacks a left panel, so switching back and forth shows the column
        // both going and returning.
        ProbeModule::Parts noLeft;
        noLeft.left = false;
        MainWindow window({pk::test::probeRow(QStringLiteral("library"), &log),
                           pk::test::probeRow(QStringLiteral("develop"), &log, noLeft)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *left = pk::test::part(window, "shell.leftPanels");
        window.switchModule(QStringLiteral("develop"));
        QVERIFY(left->isHidden());
        // The column drops to 0 pixels, but leftWidth() must not take that over: it is the width
        // used when the library returns.
        QCOMPARE(horizontal(window)->sizes().at(0), 0);
        window.switchModule(QStringLiteral("library"));
        QVERIFY(!left->isHidden());
        QCOMPARE(horizontal(window)->sizes().at(0), window.leftWidth());
    }

    void storedLayoutIsClampedOnRestore_data()
    {
        QTest::addColumn<QVariant>("left");
        QTest::addColumn<QVariant>("right");
        QTest::addColumn<QVariant>("strip");
        QTest::addColumn<int>("expectedLeft");
        QTest::addColumn<int>("expectedRight");
        QTest::addColumn<int>("expectedStrip");
        // Shows three bounds at once: 100 rises to the minimum of 220, 900 falls to the maximum of
        // 480, and a filmstrip height of 10 rises to 60.
        QTest::newRow("100, 900, 10") << QVariant(100) << QVariant(900) << QVariant(10) << 220 << 480 << 60;
        QTest::newRow("negative widths") << QVariant(-50) << QVariant(-1) << QVariant(-9) << 220 << 220 << 60;
        QTest::newRow("in range") << QVariant(300) << QVariant(250) << QVariant(200) << 300 << 250 << 200;
    }
    void storedLayoutIsClampedOnRestore()
    {
        QFETCH(QVariant, left);
        QFETCH(QVariant, right);
        QFETCH(QVariant, strip);
        pk::test::ShellEnvironment env;
        QSettings settings;
        // The settings have to be written before the window is built, because it restores its
        // layout during construction.
        settings.setValue(QStringLiteral("window/leftWidth"), left);
        settings.setValue(QStringLiteral("window/rightWidth"), right);
        settings.setValue(QStringLiteral("window/filmstripHeight"), strip);
        // An unknown module falls back to the library, and bytes that are no geometry leave the
        // size at 1440 by 900.
        settings.setValue(QStringLiteral("window/activeModule"), QStringLiteral("nope"));
        settings.setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
        // A single text in place of a list. QVariant turns it into a list with one entry, so the
        // left panels, number 2, are collapsed and the right ones stay open.
        settings.setValue(QStringLiteral("window/panelsCollapsed"), QStringLiteral("left"));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QFETCH(int, expectedLeft);
        QFETCH(int, expectedRight);
        QFETCH(int, expectedStrip);
        QCOMPARE(window.leftWidth(), expectedLeft);
        QCOMPARE(window.rightWidth(), expectedRight);
        QCOMPARE(window.filmstripHeight(), expectedStrip);
        QCOMPARE(window.currentModule()->id(), QStringLiteral("library"));
        QCOMPARE(window.size(), QSize(1440, 900));
        QVERIFY(!window.isPanelExpanded(2));
        QVERIFY(window.isPanelExpanded(3));
    }

    void layoutIsSavedAndRestored()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        {
            // The inner scope destroys the first window before the second is built, so only the
            // settings can carry the layout over.
            MainWindow window(pk::test::fourProbes(&log));
            window.switchModule(QStringLiteral("print"));
            window.setPanelExpanded(0, false);
            window.setPanelExpanded(3, false);
            window.setToolbarVisible(false);
            window.saveLayout();
        }
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("window/activeModule")).toString(), QStringLiteral("print"));
        // Panels are stored by name, in the order of their numbers: 0 is "top" and 3 is "right".
        QCOMPARE(settings.value(QStringLiteral("window/panelsCollapsed")).toStringList(),
                 (QStringList{"top", "right"}));
        QCOMPARE(settings.value(QStringLiteral("window/toolbarVisible")).toBool(), false);
        MainWindow again(pk::test::fourProbes(&log));
        QCOMPARE(again.currentModule()->id(), QStringLiteral("print"));
        QVERIFY(!again.isPanelExpanded(0));
        QVERIFY(again.isPanelExpanded(1));
        QVERIFY(!again.isPanelExpanded(3));
    }

    void narrowDragsAndCollapsingKeepTheStoredWidth()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSplitter *split = horizontal(window);
        dragHandle(split, 1, QPoint(300, split->height() / 2));
        // Compared with the splitter's real size and not with 300, because the place where the
        // handle is gripped shifts the result by a few pixels.
        QCOMPARE(window.leftWidth(), split->sizes().at(0));
        const int dragged = window.leftWidth();
        // If the drag had no effect the width would still be 280, and the later checks would pass
        // without proving anything.
        QVERIFY(dragged != 280);
        // Dragging the column nearly shut leaves it at most 20 pixels wide. Such a width is not
        // stored, so the last useful one is still known.
        dragHandle(split, 1, QPoint(15, split->height() / 2));
        QVERIFY(split->sizes().at(0) <= 20);
        QCOMPARE(window.leftWidth(), dragged);
        // Puts the column back to its stored width, so that collapsing starts from a normal
        // layout.
        window.applySplitterSizes();

        window.setPanelExpanded(2, false);
        // A collapsed column keeps a strip of 10 pixels. That is not taken as the new width
        // either, so expanding brings the dragged width back.
        QCOMPARE(split->sizes().at(0), 10);
        QCOMPARE(window.leftWidth(), dragged);
        window.setPanelExpanded(2, true);
        QCOMPARE(split->sizes().at(0), dragged);
    }

    void sizesSetBeforeShowingSurviveTheFirstLayout()
    {
        // The window builds its splitter sizes while the splitter is still
        // narrow; the centre then takes at least 200 pixels of a virtual
        // width, so the side columns keep theirs when the window appears.
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        // Checks the precondition: the splitter is still narrower than 792 pixels, the sum of both
        // side columns and the smallest centre.
        QVERIFY(horizontal(window)->width() < 280 + 312 + 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<int> sizes = horizontal(window)->sizes();
        QCOMPARE(sizes.at(0), 280);
        QCOMPARE(sizes.at(2), 312);
        QVERIFY(sizes.at(1) >= 200);
        // There is no filmstrip here, so the lower part of the vertical splitter gets no height.
        QCOMPARE(pk::test::part<QSplitter>(window, "shell.verticalSplit")->sizes().at(1), 0);
    }

    void panelToggles()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        // All panels start expanded, so the first toggle collapses them.
        window.toggleAllPanels();
        for (int panel = 0; panel < 4; ++panel)
            QVERIFY(!window.isPanelExpanded(panel));
        // Looks only at the two side panels: both are collapsed, so both open, while the top bar
        // and the filmstrip are left alone. The second call closes them again.
        window.toggleSidePanels();
        QVERIFY(window.isPanelExpanded(2));
        QVERIFY(window.isPanelExpanded(3));
        window.toggleSidePanels();
        QVERIFY(!window.isPanelExpanded(2));
        // By now all four are collapsed once more, so this toggle expands them all.
        window.toggleAllPanels();
        for (int panel = 0; panel < 4; ++panel)
            QVERIFY(window.isPanelExpanded(panel));
    }

    void panelsByNameAndByNumber_data()
    {
        QTest::addColumn<pk::ui::WindowPanel>("panel");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("sidebar");
        QTest::addColumn<QString>("toggle");
        // Each row ties together the four ways to reach a panel: its enum value, its number, its
        // widget's name and the action that toggles it.
        QTest::newRow("top bar is panel 0") << pk::ui::WindowPanel::TopBar << 0 << "shell.topBar" << "app.toggleTop";
        QTest::newRow("filmstrip is panel 1")
            << pk::ui::WindowPanel::Filmstrip << 1 << "shell.filmstrip" << "app.toggleFilmstrip";
        QTest::newRow("left panels are panel 2")
            << pk::ui::WindowPanel::Left << 2 << "shell.leftPanels" << "app.toggleLeft";
        QTest::newRow("right panels are panel 3")
            << pk::ui::WindowPanel::Right << 3 << "shell.rightPanels" << "app.toggleRight";
    }

    void panelsByNameAndByNumber()
    {
        QFETCH(pk::ui::WindowPanel, panel);
        QFETCH(int, number);
        QFETCH(QString, sidebar);
        QFETCH(QString, toggle);
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        auto *bar = window.findChild<pk::ui::CollapsibleSidebar *>(sidebar);
        QVERIFY(bar);
        QAction *action = window.action(toggle);
        QVERIFY(action);

        // Collapses by enum value and expands by number, checking each time through the other
        // form, so a mismatch between the two shows up.
        window.setPanelExpanded(panel, false);
        QVERIFY(bar->isCollapsed());
        QVERIFY(!window.isPanelExpanded(number));
        QVERIFY(!action->isChecked());
        // Of all panels only the one under test may be collapsed: the expected value is false for
        // it and true for the rest.
        for (pk::ui::WindowPanel other : pk::ui::kWindowPanels)
            QCOMPARE(window.isPanelExpanded(other), other != panel);
        window.setPanelExpanded(number, true);
        QVERIFY(!bar->isCollapsed());
        QVERIFY(window.isPanelExpanded(panel));
        QVERIFY(action->isChecked());

        // A number that names no panel is never expanded and changes nothing.
        for (int wrong : {-1, 4}) {
            QVERIFY(!window.isPanelExpanded(wrong));
            window.setPanelExpanded(wrong, false);
        }
        for (pk::ui::WindowPanel any : pk::ui::kWindowPanels)
            QVERIFY(window.isPanelExpanded(any));
    }

    void statusSummaryAndTitleFollowTheCatalog()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("cat/Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 12));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        const pk::catalog::PhotoIds ids = window.photoList()->ids();
        QCOMPARE(ids.size(), 12);
        // Three photos are selected and the first of them is active. The summary counts the
        // selected ones, so it shows 3.
        window.workspace()->selectionModel()->setSelection({ids[0], ids[1], ids[2]}, ids[0]);
        // The title uses the file name without folder or extension.
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Trip \u2013 Pelkamor Orlenta"));
        QCOMPARE(pk::test::summaryText(window), QString::fromUtf8("Trip  \u00b7  12 photos  \u00b7  3 selected"));
        window.releaseWorkspace();
        QCOMPARE(pk::test::summaryText(window), QStringLiteral("No catalog is open"));

        // The same file name in another folder, with one photo. The text must use the singular and
        // drop the part about the selection when nothing is selected.
        const QString one = env.path(QStringLiteral("cat2/Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(one, 1));
        QVERIFY(window.openCatalogAt(one));
        QCOMPARE(pk::test::summaryText(window), QString::fromUtf8("Trip  \u00b7  1 photo"));
    }

    void switchingOutsideTheLibrarySelectsTheFirstPhoto()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 5));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        pk::services::SelectionModel *selection = window.workspace()->selectionModel();
        // 0 means that no photo is active. Opening a catalog does not select one by itself.
        QCOMPARE(selection->active(), 0);
        // The library copes without an active photo, so switching to it leaves the selection
        // empty.
        window.switchModule(QStringLiteral("library"));
        QCOMPARE(selection->active(), 0);
        log.calls.clear();
        // The photo is active before the module is activated.
        pk::catalog::PhotoId activeAtActivate = -1;
        // Notes the active photo whenever the selection changes. The value stays at -1, which is
        // neither a photo nor "none", if the switch signals no change.
        QObject::connect(selection, &pk::services::SelectionModel::changed, &window,
                         [&] { activeAtActivate = selection->active(); });
        window.switchModule(QStringLiteral("develop"));
        QCOMPARE(selection->active(), window.photoList()->ids().first());
        QCOMPARE(selection->count(), 1);
        QCOMPARE(activeAtActivate, window.photoList()->ids().first());
        QCOMPARE(log.calls, (QStringList{"library:deactivate", "develop:activate"}));

        // With the selection emptied again, going back to the library must not fill it, unlike the
        // switch to develop.
        selection->clear();
        window.switchModule(QStringLiteral("library"));
        QCOMPARE(selection->active(), 0);
    }

    void adoptionHandsEveryModuleTheNewContext()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 2));
        ProbeLog log;
        // Declared before the window, because the filmstrip's context function writes to it by
        // reference.
        QList<pk::ui::ModuleContext> filmstripContexts;
        auto filmstrip = [&filmstripContexts](MainWindow *) {
            pk::ui::FilmstripHandle handle;
            handle.widget = new QWidget;
            handle.widget->setObjectName(QStringLiteral("probe.filmstrip"));
            handle.setContext = [&filmstripContexts](const pk::ui::ModuleContext &c) { filmstripContexts << c; };
            return handle;
        };
        MainWindow window(pk::test::fourProbes(&log), filmstrip);
        QVERIFY(!pk::test::part(window, "shell.filmstrip")->isHidden());
        // Like the modules, the filmstrip gets a first context without a catalog during
        // construction.
        QCOMPARE(filmstripContexts.size(), 1);
        // Removes the contexts from construction, so what follows comes from opening the catalog
        // alone.
        log.contexts.clear();
        log.contextOwners.clear();
        QVERIFY(window.openCatalogAt(path));
        // One round only: no workspace was open before, so there is no emptying round first.
        QCOMPARE(log.contextOwners, (QStringList{"library", "develop", "print", "slideshow"}));
        for (const pk::ui::ModuleContext &context : log.contexts) {
            QCOMPARE(context.workspace, window.workspace());
            QCOMPARE(context.photoList, window.photoList());
        }
        QCOMPARE(filmstripContexts.size(), 2);
        QCOMPARE(filmstripContexts.last().workspace, window.workspace());

        // On release every module and the filmstrip hold a context without
        // workspace before the old workspace is destroyed.
        bool emptiedFirst = false;
        // The check runs at the moment the old workspace goes away. Afterwards the contexts would
        // already hold the new workspace, and the order could no longer be seen.
        QObject::connect(window.workspace(), &QObject::destroyed, &window, [&] {
            emptiedFirst = !filmstripContexts.last().workspace;
            // The last four contexts in the log are the latest ones of the four modules. With
            // another number of probes this count has to change too.
            for (int i = int(log.contexts.size()) - 4; i < log.contexts.size(); ++i)
                emptiedFirst = emptiedFirst && !log.contexts.at(i).workspace && !log.contexts.at(i).photoList;
        });
        const QString other = env.path(QStringLiteral("Other.pkcat"));
        QVERIFY(pk::test::makeCatalog(other, 0));
        // Opening a second catalog releases the first, which fires the check above. A catalog
        // without photos is enough for that.
        QVERIFY(window.openCatalogAt(other));
        QVERIFY(emptiedFirst);
    }

    void reopeningTheOpenCatalogKeepsTheWorkspace()
    {
        pk::test::ShellEnvironment env;
        QDir().mkpath(env.path(QStringLiteral("dir")));
        const QString path = env.path(QStringLiteral("dir/a.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 1));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        pk::services::Workspace *first = window.workspace();
        // The same file under another spelling. The window has to compare resolved paths, or it
        // would close and reopen the catalog and the workspace pointer would change.
        QVERIFY(window.openCatalogAt(env.path(QStringLiteral("dir/../dir/a.pkcat"))));
        QCOMPARE(window.workspace(), first);
        QString error;
        // A failed open reports why through the error text and leaves the catalog that is already
        // open untouched.
        QVERIFY(!window.openCatalogAt(env.path(QStringLiteral("dir/missing.pkcat")), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(window.workspace(), first);
    }
    // The window's parts do the work behind its functions: a change made
    // through a part is what the window reports, and the other parts follow
    // it (the panel toggle's check mark, the status texts).
    void thePartsAreTheWindowsOwn()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Parts.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 2));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));

        // The part and the window must hand out the same registry and the same action, not equal
        // copies.
        QCOMPARE(window.windowActions().shortcutRegistry(), window.shortcutRegistry());
        QAction *toggleLeft = window.windowActions().action(QStringLiteral("app.toggleLeft"));
        QVERIFY(toggleLeft);
        QCOMPARE(window.action(QStringLiteral("app.toggleLeft")), toggleLeft);
        // Changed through the part and read through the window, then the other way round. The
        // check mark of the toggle has to follow in both directions.
        window.windowLayout().setPanelExpanded(pk::ui::WindowPanel::Left, false);
        QVERIFY(!window.isPanelExpanded(pk::ui::WindowPanel::Left));
        QVERIFY(!toggleLeft->isChecked());
        window.setPanelExpanded(pk::ui::WindowPanel::Left, true);
        QVERIFY(window.windowLayout().isPanelExpanded(pk::ui::WindowPanel::Left));
        QVERIFY(toggleLeft->isChecked());

        QStringList asked;
        // The handler answers in place of a real message box, which would otherwise wait for a
        // user. The number 3 is arbitrary and only shows that the answer travels back through the
        // window.
        window.windowDialogs().setMessageBoxHandler([&asked](const pk::ui::MessageBoxSpec &spec) {
            asked << spec.objectName;
            return 3;
        });
        pk::ui::MessageBoxSpec spec;
        spec.objectName = QStringLiteral("probe");
        QCOMPARE(window.messageBox(spec), 3);
        QCOMPARE(asked, QStringList{QStringLiteral("probe")});

        QVERIFY(!window.windowCatalog().workspace());
        // Opening through the part must do as much as opening through the window, including the
        // window title.
        QVERIFY(window.windowCatalog().openCatalogAt(path));
        QVERIFY(window.workspace());
        QCOMPARE(window.workspace(), window.windowCatalog().workspace());
        QCOMPARE(window.photoList(), window.windowCatalog().photoList());
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Parts \u2013 Pelkamor Orlenta"));
        // Released through the window this time, and the part must have let go of its workspace as
        // well.
        window.releaseWorkspace();
        QVERIFY(!window.windowCatalog().workspace());
        QCOMPARE(pk::test::summaryText(window), QStringLiteral("No catalog is open"));
    }
};

PK_TEST_CLASS(TestMainWindow)
#include "tst_mainwindow.moc"
