// The Library module's actions over a real catalog: every action and menu
// place compared with the table of the menu bar, the handlers that work on
// the module's own views (thumbnails, zoom, cycling, filter bar, sorting,
// filters, auto sync, view modes) and the grid's context menu.
#include "librarymodulefixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "ui/theme/theme.h"
#include "catalog/collectionrecord.h"
#include "catalog/query.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QToolButton>

using pk::catalog::PhotoIds;
using pk::test::GridPhoto;
using pk::test::ModuleFixture;
using pk::ui::ViewMode;

namespace {

// One row of the menu-bar table: "-" as id marks a separator.
struct Row
{
    // Stored without the "library." prefix that the action's objectName carries; actionTable()
    // adds it before looking the action up. Ids that begin with "view" are also expected to carry
    // the "global" property, so a new id with that beginning changes what the test demands.
    const char *id;
    // Read as UTF-8, because several texts end in an ellipsis that takes more than one byte and
    // would come out garbled as Latin-1.
    const char *text;
    // The bar is the separator here, so it cannot itself be listed as a key. An empty string means
    // the action must have no shortcut.
    const char *shortcuts; // joined by "|"
    const char *menu;
    // Empty when the entry sits directly in the menu rather than in a submenu.
    const char *submenu;
};

// clang-format off
const Row kRows[] = {
    {"viewGrid", "Grid", "G", "View", ""},
    {"viewLoupe", "Loupe", "E", "View", ""},
    {"viewCompare", "Compare", "C", "View", ""},
    {"viewSurvey", "Survey", "N", "View", ""},
    {"-", "", "", "View", ""},
    {"toggleZoom", "Toggle Zoom", "Z", "View", ""},
    {"zoomIn", "Zoom In", "Ctrl+=|Ctrl++", "View", ""},
    {"zoomOut", "Zoom Out", "Ctrl+-", "View", ""},
    {"thumbnailsLarger", "Larger Thumbnails", "=", "View", ""},
    {"thumbnailsSmaller", "Smaller Thumbnails", "-", "View", ""},
    {"cycleCellStyle", "Cycle Grid Cell Style", "J", "View", ""},
    {"cycleInfo", "Cycle Loupe Info Overlay", "I", "View", ""},
    {"-", "", "", "View", ""},
    {"toggleFilterBar", "Show Filter Bar", "\\", "View", ""},
    {"enableFilters", "Enable Filters", "Ctrl+L", "Library", ""},
    {"findText", "Find\u2026", "Ctrl+F", "Library", ""},
    {"-", "", "", "Library", ""},
    {"sort.capture_time", "Capture Time", "", "View", "Sort"},
    {"sort.added_order", "Added Order", "", "View", "Sort"},
    {"sort.edit_time", "Edit Time", "", "View", "Sort"},
    {"sort.file_name", "File Name", "", "View", "Sort"},
    {"sort.rating", "Rating", "", "View", "Sort"},
    {"sort.pick", "Pick", "", "View", "Sort"},
    {"sort.label", "Label", "", "View", "Sort"},
    {"sort.file_type", "File Type", "", "View", "Sort"},
    {"sort.aspect_ratio", "Aspect Ratio", "", "View", "Sort"},
    {"sort.custom_order", "Custom Order", "", "View", "Sort"},
    {"-", "", "", "View", "Sort"},
    {"sortDirection", "Reverse Sort Direction", "", "View", "Sort"},
    {"setRating0", "No Rating", "0|Shift+0", "Photo", "Set Rating"},
    {"setRating1", "1 Star", "1|Shift+1", "Photo", "Set Rating"},
    {"setRating2", "2 Stars", "2|Shift+2", "Photo", "Set Rating"},
    {"setRating3", "3 Stars", "3|Shift+3", "Photo", "Set Rating"},
    {"setRating4", "4 Stars", "4|Shift+4", "Photo", "Set Rating"},
    {"setRating5", "5 Stars", "5|Shift+5", "Photo", "Set Rating"},
    {"increaseRating", "Increase Rating", "]", "Photo", "Set Rating"},
    {"decreaseRating", "Decrease Rating", "[", "Photo", "Set Rating"},
    {"flagPick", "Flagged", "P|Shift+P", "Photo", "Set Flag"},
    {"flagUnflag", "Unflagged", "U|Shift+U", "Photo", "Set Flag"},
    {"flagReject", "Rejected", "X|Shift+X", "Photo", "Set Flag"},
    {"toggleFlag", "Toggle Flag", "`", "Photo", "Set Flag"},
    {"labelRed", "Red", "6|Shift+6", "Photo", "Set Colour Label"},
    {"labelYellow", "Yellow", "7|Shift+7", "Photo", "Set Colour Label"},
    {"labelGreen", "Green", "8|Shift+8", "Photo", "Set Colour Label"},
    {"labelBlue", "Blue", "9|Shift+9", "Photo", "Set Colour Label"},
    {"labelPurple", "Purple", "", "Photo", "Set Colour Label"},
    {"labelNone", "None", "", "Photo", "Set Colour Label"},
    {"-", "", "", "Photo", ""},
    {"rotateLeft", "Rotate Left", "Ctrl+[", "Photo", ""},
    {"rotateRight", "Rotate Right", "Ctrl+]", "Photo", ""},
    {"flipHorizontal", "Flip Horizontal", "", "Photo", ""},
    {"flipVertical", "Flip Vertical", "", "Photo", ""},
    {"-", "", "", "Photo", ""},
    {"createVirtualCopy", "Create Virtual Copy", "Ctrl+'", "Photo", ""},
    {"addToQuickCollection", "Add to Quick Collection", "B", "Photo", ""},
    {"addToTargetCollection", "Add to Target Collection", "Ctrl+Alt+B", "Photo", ""},
    {"groupIntoStack", "Group into Stack", "Ctrl+G", "Photo", "Stacking"},
    {"unstack", "Unstack", "Ctrl+Shift+G", "Photo", "Stacking"},
    {"toggleStack", "Collapse / Expand Stacks", "S", "Photo", "Stacking"},
    {"autoStack", "Auto-Stack by Capture Time\u2026", "", "Photo", "Stacking"},
    {"-", "", "", "Photo", ""},
    {"copySettings", "Copy Settings\u2026", "Ctrl+Shift+C", "Photo", "Develop Settings"},
    {"pasteSettings", "Paste Settings", "Ctrl+Shift+V", "Photo", "Develop Settings"},
    {"syncSettings", "Sync Settings\u2026", "Ctrl+Shift+S", "Photo", "Develop Settings"},
    {"autoSync", "Auto Sync", "", "Photo", "Develop Settings"},
    {"editInVantrel", "Edit In Pelkamor Vantrel", "Ctrl+E", "Photo", ""},
    {"showInExplorer", "Show in File Manager", "Ctrl+R", "Photo", ""},
    {"goToFolder", "Go to Folder in Library", "", "Photo", ""},
    {"-", "", "", "Photo", ""},
    {"removePhotos", "Remove Photo\u2026", "Del", "Photo", ""},
    {"deleteRejected", "Delete Rejected Photos\u2026", "Ctrl+Backspace", "Photo", ""},
    {"syncMetadata", "Sync Metadata\u2026", "", "Metadata", ""},
    {"editCaptureTime", "Edit Capture Time\u2026", "", "Metadata", ""},
    {"-", "", "", "Metadata", ""},
    {"saveMetadata", "Save Metadata to File", "Ctrl+S", "Metadata", ""},
    {"readMetadata", "Read Metadata from File\u2026", "", "Metadata", ""},
    {"newCollection", "New Collection\u2026", "", "Library", ""},
    {"newSmartCollection", "New Smart Collection\u2026", "", "Library", ""},
    {"newCollectionSet", "New Collection Set\u2026", "", "Library", ""},
    {"-", "", "", "Library", ""},
    {"findMissingPhotos", "Find Missing Photos", "", "Library", ""},
    {"locatePhoto", "Find Missing Photo\u2026", "", "Library", ""},
    {"synchronizeFolder", "Synchronise Folder\u2026", "", "Library", ""},
    {"selectAll", "Select All", "Ctrl+A", "Edit", ""},
    {"selectNone", "Select None", "Ctrl+D", "Edit", ""},
    {"invertSelection", "Invert Selection", "", "Edit", ""},
    {"selectPicked", "Flagged", "", "Edit", "Select by Flag"},
    {"selectUnflagged", "Unflagged", "", "Edit", "Select by Flag"},
    {"selectRejected", "Rejected", "", "Edit", "Select by Flag"},
    {"selectRating0", "No Rating", "", "Edit", "Select by Rating"},
    {"selectRating1", "1 Star", "", "Edit", "Select by Rating"},
    {"selectRating2", "2 Stars", "", "Edit", "Select by Rating"},
    {"selectRating3", "3 Stars", "", "Edit", "Select by Rating"},
    {"selectRating4", "4 Stars", "", "Edit", "Select by Rating"},
    {"selectRating5", "5 Stars", "", "Edit", "Select by Rating"},
    {"selectLabelRed", "Red", "", "Edit", "Select by Colour Label"},
    {"selectLabelYellow", "Yellow", "", "Edit", "Select by Colour Label"},
    {"selectLabelGreen", "Green", "", "Edit", "Select by Colour Label"},
    {"selectLabelBlue", "Blue", "", "Edit", "Select by Colour Label"},
    {"selectLabelPurple", "Purple", "", "Edit", "Select by Colour Label"},
    {"selectLabelNone", "No Label", "", "Edit", "Select by Colour Label"},
};
// clang-format on

QList<QKeySequence> parseKeys(const QString &joined)
{
    // An empty string must give an empty list, not a list with one empty sequence, or the
    // comparison fails for actions without shortcuts; SkipEmptyParts sees to that. "Ctrl+=|Ctrl++"
    // gives two sequences, and their order counts because the lists are compared element by
    // element.
    QList<QKeySequence> keys;
    for (const QString &text : joined.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        keys << QKeySequence::fromString(text, QKeySequence::PortableText);
    return keys;
}

// A module whose context menus are recorded, not shown; entry picks the
// action with that objectName to trigger, as a click would.
struct MenuRecorder
{
    // What the last menu contained; another menu overwrites it, while the count below keeps adding
    // up.
    QStringList entries;
    int shown = 0;
    // Matched against objectName or visible text. While it is empty nothing is triggered, as if
    // the user had closed the menu without choosing.
    QString pick;

    // The runner keeps a pointer to this recorder, so the recorder must stay alive and in place
    // for as long as the module may open a menu.
    void install(pk::ui::LibraryModule *module)
    {
        module->setMenuRunner([this](QMenu &run, const QPoint &) -> QAction * {
            QMenu *menu = &run;
            ++shown;
            // Taken down before anything is triggered, so the list shows the menu as it was
            // offered, whatever the chosen action then does.
            entries = pk::test::menuEntries(menu);
            // Looks through the top level of the menu without going into submenus, and stops at
            // the first match. An entry inside "Set Rating" therefore cannot be picked this way.
            for (QAction *a : menu->actions()) {
                if (!pick.isEmpty() && (a->objectName() == pick || a->text() == pick)) {
                    a->trigger();
                    return a;
                }
            }
            // QMenu::exec() also returns null when a menu is dismissed, so the module gets the
            // answer it would get from a real menu.
            return nullptr;
        });
    }
};

} // namespace

// Apart from the table test, the tests build a fixture of their own, so selection, view mode,
// toasts and recorded commands start fresh. A fixture that has not had start() called stands for a
// module without a catalog, and some tests depend on that difference.
class TestLibraryModuleActions : public QObject
{
    Q_OBJECT

private:
    // One module for all rows of the table.
    std::unique_ptr<ModuleFixture> m_table;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the test
    // settings are set up anew for rows that store a thumbnail size or a cell style.
    void init() { pk::test::useTestSettings(); }
    // The shared module outlives single rows, so it is released once, after the last test has run.
    void cleanupTestCase() { m_table.reset(); }

    // Makes one data row per table entry, so a wrong entry fails under its own name and the
    // remaining entries are still checked.
    void actionTable_data()
    {
        QTest::addColumn<int>("index");
        int index = 0;
        for (const Row &row : kRows) {
            // The index in front keeps the tags distinct: ten rows have the id "-", and some of
            // those would otherwise read the same.
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(index).arg(QLatin1String(row.id)))) << index;
            ++index;
        }
    }
    // Compares one table row with the contribution at the same position, so order matters as much
    // as content: an action inserted in the module needs its row at the same place here, or the
    // rows after it fail too. Sharing one module between rows is fine because this test reads the
    // actions without triggering them.
    void actionTable()
    {
        QFETCH(int, index);
        if (!m_table)
            m_table = std::make_unique<ModuleFixture>(QList<GridPhoto>());
        ModuleFixture *shared = m_table.get();
        const QList<pk::ui::MenuContribution> contributions = shared->module->menuContributions();
        // Must come before the lookup by index: QCOMPARE leaves the function on failure, so a
        // module with too few contributions fails here instead of being read past the end of its
        // list.
        QCOMPARE(contributions.size(), int(std::size(kRows)));
        const Row &row = kRows[index];
        const pk::ui::MenuContribution &c = contributions.at(index);
        QCOMPARE(c.menu, QLatin1String(row.menu));
        QCOMPARE(c.submenu, QString::fromUtf8(row.submenu));
        if (QLatin1String(row.id) == QLatin1String("-")) {
            // A separator is a contribution with a menu and submenu but a null action, so there is
            // nothing further to compare.
            QCOMPARE(c.action, nullptr);
            return;
        }
        QVERIFY(c.action);
        const QString name = QStringLiteral("library.") + QLatin1String(row.id);
        QCOMPARE(c.action->objectName(), name);
        // Ownership by the module is part of the contract: ninetyOneUniqueActions() counts the
        // module's direct children and relies on it.
        QCOMPARE(c.action->parent(), static_cast<QObject *>(shared->module.get()));
        QCOMPARE(shared->module->action(name), c.action);
        QCOMPARE(c.action->text(), QString::fromUtf8(row.text));
        const QList<QKeySequence> expected = parseKeys(QString::fromUtf8(row.shortcuts));
        // An expected key that came out empty would point to a bad table entry, so it fails here
        // and prints the row's own shortcut text.
        for (const QKeySequence &key : expected)
            QVERIFY2(!key.isEmpty(), row.shortcuts);
        // Compares the whole list, so a missing alternative such as Shift+3 beside 3 fails, as
        // does an extra one or a different order.
        QCOMPARE(c.action->shortcuts(), expected);
        QCOMPARE(c.action->shortcutContext(), Qt::WindowShortcut);
        const bool global = QByteArray(row.id).startsWith("view");
        // The four view mode actions are the ones marked global; viewModeActions() shows them
        // working while the module is not current.
        QCOMPARE(c.action->property("global").toBool(), global);
        // An unset property also reads as false through toBool(), so validity is checked as well:
        // the other actions must not carry the property at all, not even as false.
        QCOMPARE(c.action->property("global").isValid(), global);
        const bool checkable = QByteArray(row.id) == "toggleFilterBar" || QByteArray(row.id) == "enableFilters"
                               || QByteArray(row.id) == "autoSync";
        // Checks both ways: the three switches must be checkable, and nothing else may be,
        // including the sort keys and view modes, which could easily be taken for checkable ones.
        QCOMPARE(c.action->isCheckable(), checkable);
    }

    // The table has 101 rows, 10 of them separators, which leaves 91 actions. Adding an action
    // means changing the table and the three counts here.
    void ninetyOneUniqueActions()
    {
        ModuleFixture f(QList<GridPhoto>{});
        const QStringList names = f.module->actionNames();
        QCOMPARE(names.size(), 91);
        // Putting the names into a set drops duplicates, so an equal size proves that no two
        // actions share a name.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 91);
        // Catches an action that the module owns but does not list among its names. Direct
        // children only, so actions belonging to the module's widgets or menus do not disturb the
        // count.
        QCOMPARE(f.module->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly).size(), 91);
        QCOMPARE(f.module->action(QStringLiteral("library.nothing")), nullptr);
        // The lookup takes the full name; the short id without "library." must find nothing.
        QCOMPARE(f.module->action(QStringLiteral("viewGrid")), nullptr);
    }

    // One step is 24 pixels and the result stays within 96 to 420. From 180 the steps give 204 and
    // 156; from 410 a full step would give 434 and is cut to 420; from 100 it would give 76 and is
    // raised to 96. In the grid, zoomIn and zoomOut take the same steps.
    void thumbnailSteps_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("larger to the top") << "thumbnailsLarger" << 410 << 420;
        QTest::newRow("larger at the top") << "thumbnailsLarger" << 420 << 420;
        QTest::newRow("larger") << "thumbnailsLarger" << 180 << 204;
        QTest::newRow("smaller to the bottom") << "thumbnailsSmaller" << 100 << 96;
        QTest::newRow("smaller") << "thumbnailsSmaller" << 180 << 156;
        QTest::newRow("zoom in on the grid") << "zoomIn" << 180 << 204;
        QTest::newRow("zoom out on the grid") << "zoomOut" << 180 << 156;
    }
    void thumbnailSteps()
    {
        QFETCH(QString, action);
        QFETCH(int, from);
        QFETCH(int, to);
        ModuleFixture f;
        f.start();
        f.module->setThumbnailSize(from);
        f.trigger(action);
        // The size lives in three places that must agree after a step: the grid, the slider and
        // the stored setting. Updating one without the others would show a wrong slider or bring
        // back an old size later.
        QCOMPARE(f.grid()->thumbnailSize(), to);
        QCOMPARE(f.host->findChild<QSlider *>()->value(), to);
        QCOMPARE(QSettings().value(f.core()->settingsGroup() + QStringLiteral("/thumbnailSize")).toInt(), to);
        // Zooming in the grid changes the cell size and must not open the loupe, unlike
        // toggleZoom, which does.
        QCOMPARE(f.core()->viewMode(), ViewMode::Grid);
    }

    void zoomInPerMode_data()
    {
        // The numbers are cast to ViewMode and are also the page indexes of the centre stack.
        // Grid, 0, is left out because zooming there resizes thumbnails, which thumbnailSteps()
        // covers.
        QTest::addColumn<int>("mode");
        QTest::newRow("loupe") << 1;
        QTest::newRow("compare") << 2;
        QTest::newRow("survey") << 3;
    }
    void zoomInPerMode()
    {
        QFETCH(int, mode);
        ModuleFixture f;
        f.start();
        // Two photos are selected, with the first as the active one, so that compare and survey
        // have more than one photo to work with.
        f.selection()->setSelection({f.data.ids.at(0), f.data.ids.at(1)}, f.data.ids.at(0));
        pk::ui::ImageView *loupeImage = f.loupe()->imageView();
        pk::ui::ImageView *selectImage = f.compare()->imageView(0);
        // Compare zooms its first image view. Loupe and survey both act on the loupe's view, so in
        // survey the zoom changes a view that is not the page on show.
        pk::ui::ImageView *expected = mode == 2 ? selectImage : loupeImage;
        pk::ui::ImageView *other = mode == 2 ? loupeImage : selectImage;
        // The views zoom only with a picture: the loupe loads the active
        // photo first and keeps it while survey shows.
        if (mode == 3) {
            f.core()->setViewMode(ViewMode::Loupe);
            QTRY_VERIFY(!loupeImage->image().isNull());
        }
        f.core()->setViewMode(ViewMode(mode));
        // Pictures arrive asynchronously, so this waits before the starting ratio is read; zooming
        // without a picture would change nothing and the comparison would fail. For survey the
        // loupe's picture is already there from the step above.
        QTRY_VERIFY(!expected->image().isNull());
        const int size = f.grid()->thumbnailSize();
        const double before = expected->zoomRatio();
        const double otherBefore = other->zoomRatio();
        f.trigger(QStringLiteral("zoomIn"));
        QVERIFY(expected->zoomRatio() > before);
        // Zooming in must also leave Fit for a fixed ratio.
        QCOMPARE(expected->zoomMode(), pk::ui::ImageView::Ratio);
        // The view that is not addressed must keep its ratio, and the thumbnails their size. This
        // catches a handler that zooms whatever view it can reach instead of choosing by mode.
        QCOMPARE(other->zoomRatio(), otherBefore);
        QCOMPARE(f.grid()->thumbnailSize(), size);
        QCOMPARE(int(f.core()->viewMode()), mode);
        QCOMPARE(f.center()->currentIndex(), mode);
        const double zoomed = expected->zoomRatio();
        // Compared with the zoomed ratio, not with the first one: the step out has to make the
        // picture smaller but need not land exactly where the step in began.
        f.trigger(QStringLiteral("zoomOut"));
        QVERIFY(expected->zoomRatio() < zoomed);
    }

    // From the grid, toggleZoom first switches to the loupe. Whether that same trigger also zooms
    // depends on the picture having arrived, so the test accepts either and brings the view to a
    // known state before checking the way back.
    void toggleZoomFromTheGrid()
    {
        ModuleFixture f;
        f.start();
        f.selection()->select(f.data.ids.at(0));
        f.trigger(QStringLiteral("toggleZoom"));
        QCOMPARE(f.core()->viewMode(), ViewMode::Loupe);
        QCOMPARE(f.center()->currentIndex(), 1);
        pk::ui::ImageView *view = f.loupe()->imageView();
        QTRY_VERIFY(!view->image().isNull());
        // The first toggle may have come before the picture; toggle until
        // it zooms, then back to fit.
        if (view->zoomMode() == pk::ui::ImageView::Fit)
            f.trigger(QStringLiteral("toggleZoom"));
        QCOMPARE(view->zoomMode(), pk::ui::ImageView::Ratio);
        f.trigger(QStringLiteral("toggleZoom"));
        QCOMPARE(view->zoomMode(), pk::ui::ImageView::Fit);
    }

    // Both actions have three states and start at 0, so three triggers give 1, 2 and back to 0;
    // the last round proves the wrap-around. The two cycles are independent and merely share the
    // expected number here.
    void cycling()
    {
        ModuleFixture f;
        f.start();
        // One object can serve the whole loop, because QSettings objects for the same store in one
        // process see each other's changes at once.
        QSettings settings;
        const QString group = f.core()->settingsGroup();
        for (int expected : {1, 2, 0}) {
            f.trigger(QStringLiteral("cycleCellStyle"));
            QCOMPARE(f.grid()->cellStyle(), expected);
            QCOMPARE(settings.value(group + QStringLiteral("/cellStyle")).toInt(), expected);
            f.trigger(QStringLiteral("cycleInfo"));
            QCOMPARE(f.loupe()->infoMode(), expected);
            QCOMPARE(settings.value(group + QStringLiteral("/loupeInfo")).toInt(), expected);
        }
    }

    void filterBarToggleAndFind()
    {
        ModuleFixture f;
        f.start();
        QAction *toggle = f.action(QStringLiteral("toggleFilterBar"));
        QVERIFY(toggle->isChecked());
        f.trigger(QStringLiteral("toggleFilterBar"));
        // isHidden() tells whether the bar itself was hidden, whatever its parents' state;
        // isVisible() would also be false if the window were not shown.
        QVERIFY(f.filterBar()->isHidden());
        QVERIFY(!toggle->isChecked());
        QSettings settings;
        QCOMPARE(settings.value(f.core()->settingsGroup() + QStringLiteral("/filterBarVisible")).toBool(), false);
        // Find from another module: switch first, then the bar shows with
        // the search focused.
        f.module->deactivate();
        // QApplication::focusWidget() is null unless a window of the application is active, so the
        // focus checks below need the host window activated. Activation may take a moment, hence
        // the waiting check.
        f.host->activateWindow();
        f.trigger(QStringLiteral("findText"));
        // Exactly one command: find asks for the switch once and does not send anything else.
        QCOMPARE(f.commands, QStringList({"switch:library"}));
        QVERIFY(!f.filterBar()->isHidden());
        QVERIFY(toggle->isChecked());
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        // A focused line edit alone proves little, as another panel could own one; it has to be
        // inside the filter bar.
        QVERIFY(f.filterBar()->isAncestorOf(QApplication::focusWidget()));
        // Find also turns on the text part of the filter, so that what is typed takes effect.
        QVERIFY(f.query()->filter().textOn);
    }

    void enableFiltersFollowsTheQuery()
    {
        ModuleFixture f;
        f.start();
        QAction *enable = f.action(QStringLiteral("enableFilters"));
        // The starting state is read rather than assumed, and the expected marks and toasts follow
        // from it, so the test holds whichever way a query starts.
        const bool initially = f.query()->filtersEnabled();
        QCOMPARE(enable->isChecked(), initially);
        f.trigger(QStringLiteral("enableFilters"));
        QCOMPARE(f.query()->filtersEnabled(), !initially);
        QCOMPARE(enable->isChecked(), !initially);
        QCOMPARE(f.toasts.last(), initially ? QStringLiteral("Filters off") : QStringLiteral("Filters on"));
        f.trigger(QStringLiteral("enableFilters"));
        QCOMPARE(f.toasts.last(), initially ? QStringLiteral("Filters on") : QStringLiteral("Filters off"));
        // Someone else (the filmstrip's switch) changes the query: the mark follows.
        f.query()->setFiltersEnabled(!f.query()->filtersEnabled());
        // Set straight on the query, so the action hears of it through the query's own change.
        // Doing it twice covers both directions, on and off.
        QCOMPARE(enable->isChecked(), f.query()->filtersEnabled());
        f.query()->setFiltersEnabled(!f.query()->filtersEnabled());
        QCOMPARE(enable->isChecked(), f.query()->filtersEnabled());
    }

    void checkMarksWithoutTheirObject()
    {
        // Without a query the filters cannot change: no toast, no mark.
        ModuleFixture f;
        // start() was not called, so there is no query yet. Triggering a checkable QAction flips
        // its mark by itself, so the handler has to set it back; otherwise the menu would claim
        // filters are on.
        f.trigger(QStringLiteral("enableFilters"));
        QVERIFY(f.toasts.isEmpty());
        QVERIFY(!f.action(QStringLiteral("enableFilters"))->isChecked());
        // Without the filter bar its action stays unchecked.
        delete f.module->topBar();
        // The same self-flipping mark has to be undone here, since there is no bar whose state it
        // could show. The find action must also cope with the deleted bar and leave the mark
        // alone.
        f.trigger(QStringLiteral("toggleFilterBar"));
        QVERIFY(!f.action(QStringLiteral("toggleFilterBar"))->isChecked());
        f.trigger(QStringLiteral("findText"));
        QVERIFY(!f.action(QStringLiteral("toggleFilterBar"))->isChecked());
    }

    void autoSyncToggles()
    {
        ModuleFixture f;
        f.start();
        QAction *autoSync = f.action(QStringLiteral("autoSync"));
        QVERIFY(!autoSync->isChecked());
        f.trigger(QStringLiteral("autoSync"));
        QVERIFY(f.core()->autoSync());
        QVERIFY(autoSync->isChecked());
        QCOMPARE(f.toasts.last(), QStringLiteral("Auto Sync on: changes apply to every selected photo"));
        f.trigger(QStringLiteral("autoSync"));
        QVERIFY(!f.core()->autoSync());
        QVERIFY(!autoSync->isChecked());
        QCOMPARE(f.toasts.last(), QStringLiteral("Auto Sync off"));
        // The controller changes it on its own: the mark follows.
        f.core()->setAutoSync(true);
        QVERIFY(autoSync->isChecked());
    }

    // Custom order is accepted for regular and quick collections and refused for a folder or all
    // photographs. The source text picks the branch in the test below.
    void sortByCustomOrder_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("all photographs") << "all" << false;
        QTest::newRow("regular collection") << "collection" << true;
        QTest::newRow("quick collection") << "quick" << true;
    }
    void sortByCustomOrder()
    {
        QFETCH(QString, source);
        QFETCH(bool, accepted);
        ModuleFixture f;
        f.start();
        // "all" matches none of the branches and so tests the source that start() leaves in place.
        if (source == QLatin1String("folder"))
            f.core()->showFolder(f.data.space.folderId);
        else if (source == QLatin1String("collection"))
            f.core()->showCollection(
                f.catalog()->createCollection(QStringLiteral("Trip"), int(pk::catalog::CollectionKind::Regular), 0));
        else if (source == QLatin1String("quick"))
            f.core()->showQuickCollection();
        // Puts the query in a state that a reset would disturb: sort key 3 and a direction
        // opposite to the starting one. A refused custom order must leave both as they are.
        f.trigger(QStringLiteral("sort.file_name"));
        f.trigger(QStringLiteral("sortDirection"));
        const bool ascending = f.query()->ascending();
        QCOMPARE(f.query()->sort(), 3);
        // Clears earlier messages so that the exact comparisons below see what the custom order
        // action reports and nothing else.
        f.toasts.clear();
        f.trigger(QStringLiteral("sort.custom_order"));
        if (accepted) {
            // Custom order is key 9, the one after the nine keys tried in sortKeysAndDirection().
            // An accepted change shows no toast; a refused one shows exactly one.
            QCOMPARE(f.query()->sort(), 9);
            QVERIFY(f.toasts.isEmpty());
        } else {
            QCOMPARE(f.query()->sort(), 3);
            QCOMPARE(f.toasts, QStringList({"Custom Order is available in collections"}));
        }
        // Checked for both outcomes: choosing a sort key does not touch the direction.
        QCOMPARE(f.query()->ascending(), ascending);
    }

    void sortKeysAndDirection()
    {
        ModuleFixture f;
        f.start();
        // The position in this list is the number the query reports, from capture_time at 0 to
        // aspect_ratio at 8, so the order must not be rearranged.
        const QStringList keys = {"capture_time", "added_order", "edit_time", "file_name",  "rating",
                                  "pick",         "label",       "file_type", "aspect_ratio"};
        for (int key = 0; key < keys.size(); ++key) {
            const bool ascending = f.query()->ascending();
            f.trigger(QStringLiteral("sort.") + keys.at(key));
            QCOMPARE(f.query()->sort(), key);
            QCOMPARE(f.query()->ascending(), ascending);
            // The direction is left reversed for the next round, so the keys are chosen in turn
            // under ascending and descending order, and choosing a key must keep whichever is set.
            f.trigger(QStringLiteral("sortDirection"));
            QCOMPARE(f.query()->sort(), key);
            QCOMPARE(f.query()->ascending(), !ascending);
        }
    }

    void viewModeActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("mode");
        QTest::newRow("grid") << "viewGrid" << 0;
        QTest::newRow("loupe") << "viewLoupe" << 1;
        QTest::newRow("compare") << "viewCompare" << 2;
        QTest::newRow("survey") << "viewSurvey" << 3;
    }
    void viewModeActions()
    {
        QFETCH(QString, action);
        QFETCH(int, mode);
        ModuleFixture f;
        // Gives the module its context without activating it, so that the first trigger meets a
        // module that is not current.
        f.module->setContext(f.context());
        f.selection()->setSelection({f.data.ids.at(0), f.data.ids.at(1)}, f.data.ids.at(0));
        // Starts in a different mode from the one asked for, so the trigger has something to
        // change: the grid row begins in survey, the other rows in the grid.
        f.core()->setViewMode(mode == 0 ? ViewMode::Survey : ViewMode::Grid);
        // Not current: the module asks to be made current first.
        f.trigger(action);
        QCOMPARE(f.commands, QStringList({"switch:library"}));
        QCOMPARE(int(f.core()->viewMode()), mode);
        QCOMPARE(f.center()->currentIndex(), mode);
        // Current: no switch.
        f.module->activate();
        f.commands.clear();
        f.trigger(action);
        QVERIFY(f.commands.isEmpty());
    }

    void selectNoneAndAll()
    {
        ModuleFixture f;
        f.start();
        f.trigger(QStringLiteral("selectAll"));
        // The default fixture has five photos. Selecting everything first gives selectNone
        // something to clear.
        QCOMPARE(f.selection()->count(), 5);
        f.trigger(QStringLiteral("selectNone"));
        QCOMPARE(f.selection()->count(), 0);
    }

    void contextMenuOverAPhoto_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("present") << false;
        QTest::newRow("missing") << true;
    }
    // The menu is opened over the second photo, which is the one whose missing flag varies.
    void contextMenuOverAPhoto()
    {
        QFETCH(bool, missing);
        ModuleFixture f({pk::test::gridPhoto(0), pk::test::gridPhoto(0, 0, missing)});
        f.start();
        MenuRecorder menu;
        menu.install(f.module.get());
        f.module->showContextMenu(f.data.ids.at(1), QPoint(10, 10));
        // Notation of menuEntries(): a name ending in ">" opens a submenu, "<" closes it and "-"
        // is a separator. This menu is shorter than the menu bar: for example, toggleFlag, the
        // rating steps and autoSync are left out.
        QStringList expected = {"library.viewLoupe",
                                "library.viewCompare",
                                "library.viewSurvey",
                                "-",
                                "Set Rating>",
                                "library.setRating0",
                                "library.setRating1",
                                "library.setRating2",
                                "library.setRating3",
                                "library.setRating4",
                                "library.setRating5",
                                "<",
                                "Set Flag>",
                                "library.flagPick",
                                "library.flagUnflag",
                                "library.flagReject",
                                "<",
                                "Set Colour Label>",
                                "library.labelRed",
                                "library.labelYellow",
                                "library.labelGreen",
                                "library.labelBlue",
                                "library.labelPurple",
                                "library.labelNone",
                                "<",
                                "-",
                                "library.addToQuickCollection",
                                "library.addToTargetCollection",
                                "library.createVirtualCopy",
                                "Stacking>",
                                "library.groupIntoStack",
                                "library.unstack",
                                "library.toggleStack",
                                "library.autoStack",
                                "<",
                                "library.rotateLeft",
                                "library.rotateRight",
                                "-",
                                "Develop Settings>",
                                "library.copySettings",
                                "library.pasteSettings",
                                "library.syncSettings",
                                "<",
                                "Metadata>",
                                "library.syncMetadata",
                                "library.editCaptureTime",
                                "library.saveMetadata",
                                "library.readMetadata",
                                "<",
                                "-",
                                "library.editInVantrel",
                                "library.showInExplorer",
                                "library.goToFolder"};
        // A missing file adds exactly one entry, placed after goToFolder and before the last
        // separator. The present row proves that it stays out otherwise.
        if (missing)
            expected << QStringLiteral("library.locatePhoto");
        expected << QStringLiteral("-") << QStringLiteral("library.removePhotos");
        QCOMPARE(menu.shown, 1);
        QCOMPARE(menu.entries, expected);
    }

    void contextMenuOverEmptySpace()
    {
        ModuleFixture f;
        f.start();
        MenuRecorder menu;
        menu.install(f.module.get());
        // Picked by its visible text; its objectName, libraryContextImport, appears in the entries
        // checked below.
        menu.pick = QStringLiteral("Import…");
        // Id 0 stands for a click beside the photos, which brings the short menu without the photo
        // actions.
        f.module->showContextMenu(0, QPoint(5, 5));
        QCOMPARE(menu.entries, QStringList({"library.selectAll", "library.selectNone", "-", "libraryContextImport"}));
        // Import is passed on as a command and not done by the module itself; being current
        // already, the module does not ask for a switch first.
        QCOMPARE(f.commands, QStringList({"import"}));
    }

    void contextMenuActionWorksOnTargets()
    {
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        // The photo clicked below is part of this selection, so both selected photos are the
        // targets, not just the one under the mouse.
        f.selection()->setSelection({ids.at(0), ids.at(1)}, ids.at(0));
        MenuRecorder menu;
        menu.install(f.module.get());
        // Right-click on a cell: the grid asks for the menu at that photo.
        pk::test::setViewportSize(f.grid(), f.grid()->viewport(), 900, 600);
        QPoint asked;
        // Neither a photo nor the 0 used for empty space, so a signal that did not arrive cannot
        // be mistaken for either.
        pk::catalog::PhotoId askedId = -1;
        connect(f.grid(), &pk::ui::PhotoGridView::contextMenuRequested, this,
                [&](pk::catalog::PhotoId id, const QPoint &pos) {
                    askedId = id;
                    asked = pos;
                });
        // Taken from the grid's own layout, so the click stays on the first thumbnail even if
        // margins change. The viewport size is set beforehand because the layout depends on it.
        const QPoint cell = f.grid()->cellLayout(0).thumbnailArea.center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell, f.grid()->viewport()->mapToGlobal(cell));
        // sendEvent() delivers at once and the recorder does not block as a real menu would, so
        // the results can be checked on the next line without waiting.
        QApplication::sendEvent(f.grid()->viewport(), &event);
        QCOMPARE(askedId, ids.at(0));
        QCOMPARE(menu.shown, 1);
        QVERIFY(menu.entries.contains(QStringLiteral("library.removePhotos")));
        // The chosen entry works on the targets and leaves the selection.
        f.action(QStringLiteral("setRating4"))->trigger();
        // Both selected photos get 4 stars, while the third, which is not selected, keeps its 2.
        QCOMPARE(f.record(ids.at(0)).rating, 4);
        QCOMPARE(f.record(ids.at(1)).rating, 4);
        QCOMPARE(f.record(ids.at(2)).rating, 2);
    }

    void contextMenuWithoutCatalogOrPhoto()
    {
        ModuleFixture f;
        MenuRecorder menu;
        menu.install(f.module.get());
        // Before start() there is no catalog, and the module must not open any menu, so the runner
        // is not called at all.
        f.module->showContextMenu(0, QPoint());
        QCOMPARE(menu.shown, 0);
        // A photo deleted meanwhile: the menu shows without the locate entry.
        f.start();
        // The id is kept after the photo is removed, to ask for a menu over a record that can no
        // longer be read. Without that record the module cannot tell that the file is missing, so
        // the locate entry stays out and the rest is still offered.
        const pk::catalog::PhotoId gone = f.data.ids.at(0);
        QVERIFY(f.catalog()->removePhotos({gone}));
        f.module->showContextMenu(gone, QPoint());
        // Still 1 and not 2, because the earlier request without a catalog did not count.
        QCOMPARE(menu.shown, 1);
        QVERIFY(!menu.entries.contains(QStringLiteral("library.locatePhoto")));
        QVERIFY(menu.entries.contains(QStringLiteral("library.removePhotos")));
    }
};

// The class has Q_OBJECT in a source file, so the generated moc output is included below, after
// the class definition it needs. Without that include the test would not link.
PK_TEST_CLASS(TestLibraryModuleActions)
#include "tst_librarymodule_actions.moc"
