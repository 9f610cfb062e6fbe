// The Library module in an offscreen host over real catalogs: the pages and
// views it switches, the empty-state texts, the per-catalog view state in
// INI settings, grid activation, Escape in compare and survey, the reorder
// permission, the badges, the filmstrip factory and destruction.
#include "librarymodulefixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "ui/theme/theme.h"
#include "catalog/collectionrecord.h"
#include "ui/library/filmstrip.h"
#include "ui/library/keywordingpanel.h"
#include "ui/library/keywordlistpanel.h"
#include "ui/library/metadatapanel.h"
#include "ui/library/quickdeveloppanel.h"
#include "ui/library/librarytoolbar.h"
#include "ui/library/sourcetree.h"

#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QToolButton>
#include <QSignalSpy>
#include <QSlider>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::test::GridPhoto;
using pk::test::ModuleFixture;
using pk::ui::LibraryModule;
using pk::ui::ViewMode;

namespace {

// The section ids of a column in order.
QStringList sectionKeys(pk::ui::PanelColumn *column)
{
    // State keys are collected instead of titles because titles can change with the language,
    // while the saved panel state is matched by key. The order is the column's own, so comparing
    // this list checks the identity and the position of each section in one go.
    QStringList keys;
    for (pk::ui::PanelSection *section : column->sections())
        keys << section->stateKey();
    return keys;
}

} // namespace

// Each test builds its own ModuleFixture, so catalogs and selections do not carry over. Until
// start() is called the module has no context, which several tests use to prepare settings or
// widgets first. The centre's page numbers equal the ViewMode values: 0 grid, 1 loupe, 2 compare,
// 3 survey, and page 4 is the one without a catalog. Many tests emit a view's signal directly,
// which checks the module's reaction apart from the mouse handling of that view.
class TestLibraryModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. Tests such as
    // withoutCatalog and zoomWithoutCatalog depend on it, because they check that no library group
    // exists in the settings and would fail on one left by an earlier test.
    void init() { pk::test::useTestSettings(); }

    void withoutCatalog()
    {
        // The fixture is built but start() is not called, so the module has its widgets and no
        // context.
        ModuleFixture f;
        LibraryModule &m = *f.module;
        QCOMPARE(m.id(), QStringLiteral("library"));
        QCOMPARE(m.title(), QStringLiteral("Library"));
        QVERIFY(m.wantsFilmstrip());
        // The cast gives both arguments of QCOMPARE the same type, which the macro needs.
        QCOMPARE(m.object(), static_cast<QObject *>(&m));
        QCOMPARE(m.centerWidget()->objectName(), QStringLiteral("libraryCenter"));
        QCOMPARE(m.topBar()->objectName(), QStringLiteral("libraryTopBar"));
        QCOMPARE(m.leftPanel()->objectName(), QStringLiteral("libraryLeftPanel"));
        QCOMPARE(m.rightPanel()->objectName(), QStringLiteral("libraryRightPanel"));
        QVERIFY(qobject_cast<pk::ui::LibraryToolbar *>(m.toolbar()));
        QCOMPARE(f.center()->count(), 5);
        // Pages 0 to 3 belong to the view modes, so the page without a catalog is the fifth, index
        // 4.
        QCOMPARE(f.center()->currentIndex(), 4);
        auto *label = f.find<QLabel>(QStringLiteral("libraryNoCatalog"));
        QVERIFY(label);
        QCOMPARE(label->text(),
                 QStringLiteral("No catalog open\n\nOpen or create a catalog from the File menu to see your photos here."));
        QCOMPARE(label->property("dim").toBool(), true);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->font().pointSizeF(), pk::ui::Theme::font().pointSizeF() + 2);

        // Active without a catalog: no view is switched on, the empty state
        // is blank and nothing is saved.
        m.activate();
        QVERIFY(!f.loupe()->isActive());
        QCOMPARE(f.grid()->emptyText(), QString());
        QCOMPARE(f.grid()->emptyButtonText(), QString());
        m.deactivate();
        // childGroups() at the root lists the top-level groups, so a value written at any depth
        // below "library" would show up here as well.
        QVERIFY(!QSettings().childGroups().contains(QStringLiteral("library")));
    }

    void sectionsByIdInOrder()
    {
        ModuleFixture f;
        QCOMPARE(sectionKeys(f.column("libraryLeftPanel")),
                 QStringList({"navigator", "catalog", "folders", "collections"}));
        QCOMPARE(sectionKeys(f.column("libraryRightPanel")),
                 QStringList({"histogram", "quickDevelop", "keywording", "keywordList", "metadata"}));
        // Titles are gathered left column first and then right, so the expected list is the two
        // key lists above joined in that order.
        QStringList titles;
        for (const char *column : {"libraryLeftPanel", "libraryRightPanel"}) {
            for (pk::ui::PanelSection *section : f.column(column)->sections())
                titles << section->title();
        }
        QCOMPARE(titles, QStringList({"Navigator", "Catalog", "Folders", "Collections", "Histogram", "Quick Develop",
                                      "Keywording", "Keyword List", "Metadata"}));
        // Each section holds its panel.
        const QList<pk::ui::PanelSection *> right = f.column("libraryRightPanel")->sections();
        // The indexes follow the key order checked above: 1 is quickDevelop, 2 keywording, 3
        // keywordList and 4 metadata. A section inserted in the right column shifts them, and both
        // places have to change together.
        QVERIFY(qobject_cast<pk::ui::QuickDevelopPanel *>(right.at(1)->content()));
        QVERIFY(qobject_cast<pk::ui::KeywordingPanel *>(right.at(2)->content()));
        QVERIFY(qobject_cast<pk::ui::KeywordListPanel *>(right.at(3)->content()));
        QVERIFY(qobject_cast<pk::ui::MetadataPanel *>(right.at(4)->content()));
        // The collections header carries the panel's create button.
        QVERIFY(f.column("libraryLeftPanel")->sections().last()->findChild<QToolButton *>(
            QStringLiteral("collectionsCreate")));
    }

    void viewModesSwitchOneView_data()
    {
        // The number serves both as the ViewMode value and as the expected page of the centre, so
        // reordering either one breaks these rows. The focus column holds the object name of the
        // widget that takes the keys, which in loupe and compare is an image view inside the page
        // and not the page itself.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("focus");
        QTest::newRow("grid") << 0 << "libraryGrid";
        QTest::newRow("loupe") << 1 << "loupeImageView";
        QTest::newRow("compare") << 2 << "compareSelectView";
        QTest::newRow("survey") << 3 << "librarySurvey";
    }
    void viewModesSwitchOneView()
    {
        QFETCH(int, mode);
        QFETCH(QString, focus);
        ModuleFixture f;
        f.start();
        f.selection()->setSelection({f.data.ids.at(0), f.data.ids.at(1)}, f.data.ids.at(0));
        // Without an active window QApplication::focusWidget() is null, and the focus check below
        // could not succeed.
        f.host->activateWindow();
        f.core()->setViewMode(ViewMode(mode));
        QCOMPARE(f.center()->currentIndex(), mode);
        QCOMPARE(f.loupe()->isActive(), mode == 1);
        QCOMPARE(f.compare()->isActive(), mode == 2);
        QCOMPARE(f.survey()->isActive(), mode == 3);
        QVERIFY(f.histogram()->isActive());
        // Focus may arrive late, so the check is retried. The empty string stands in while nothing
        // has focus, which keeps a retry from calling objectName() on a null pointer.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);

        f.module->deactivate();
        QVERIFY(!f.loupe()->isActive());
        QVERIFY(!f.compare()->isActive());
        QVERIFY(!f.survey()->isActive());
        QVERIFY(!f.histogram()->isActive());
        QVERIFY(!f.module->isActive());
        // The centre keeps its page, and deactivation saved the view state.
        QCOMPARE(f.center()->currentIndex(), mode);
        QSettings settings;
        settings.beginGroup(f.core()->settingsGroup());
        // Nothing in this test changed the size, so 180 is the default; deactivation writes the
        // whole view state, not just values that were altered.
        QCOMPARE(settings.value(QStringLiteral("thumbnailSize")).toInt(), 180);
        QVERIFY(!settings.value(QStringLiteral("leftPanels")).toByteArray().isEmpty());
    }

    void inactiveModuleSwitchesNoViewOn()
    {
        // The context is set by hand and activate() is held back, which separates two things the
        // module does: the page follows the view mode at once, while the loupe and the histogram
        // are switched on only when the module itself becomes active.
        ModuleFixture f;
        f.module->setContext(f.context());
        f.core()->setViewMode(ViewMode::Loupe);
        QCOMPARE(f.center()->currentIndex(), 1);
        QVERIFY(!f.loupe()->isActive());
        QVERIFY(!f.histogram()->isActive());
        f.module->activate();
        QVERIFY(f.loupe()->isActive());
    }

    void contextSwitchWhileLoupeActive()
    {
        // The active view has to be switched off when its catalog goes, and switched on again when
        // the catalog returns, without a further call to activate(). The module stays active
        // throughout; only the context changes.
        ModuleFixture f;
        f.start();
        f.selection()->select(f.data.ids.at(2));
        f.core()->setViewMode(ViewMode::Loupe);
        QVERIFY(f.loupe()->isActive());
        // The window hands out the empty context when the catalog goes.
        pk::ui::ModuleContext empty;
        f.module->setContext(empty);
        QCOMPARE(f.center()->currentIndex(), 4);
        QVERIFY(!f.loupe()->isActive());
        // The grid must let go of both models here. A pointer kept after the switch could outlive
        // the catalog it came from.
        QCOMPARE(f.grid()->model(), nullptr);
        QCOMPARE(f.grid()->selectionModel(), nullptr);
        // And back: the catalog's stored loupe mode comes back with it.
        f.module->setContext(f.context());
        QCOMPARE(f.center()->currentIndex(), 1);
        QVERIFY(f.loupe()->isActive());
        QCOMPARE(f.grid()->model(), f.data.model.get());
    }

    void emptyStates_data()
    {
        // The rows show two rules. An active filter replaces the text of every source tried with
        // it and takes the button away, so "all" goes from an Import button to none. Without a
        // filter the button is offered for all photos, a folder and the previous import, and not
        // for collections, missing photos or keywords.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("filtering");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        const QString collectionText = QStringLiteral(
            "This collection is empty.\nDrag photos onto it in the Collections panel, or press B to add the "
            "selected photos.");
        const QString import = QStringLiteral("Import…");
        QTest::newRow("all") << "all" << false << "This catalog has no photos yet" << import;
        QTest::newRow("folder") << "folder" << false << "No photos in this folder" << import;
        QTest::newRow("collection") << "collection" << false << collectionText << QString();
        QTest::newRow("quick") << "quick" << false << collectionText << QString();
        QTest::newRow("previous import") << "import" << false << "Nothing has been imported yet" << import;
        QTest::newRow("missing") << "missing" << false << "No photos are missing" << QString();
        QTest::newRow("keyword") << "keyword" << false << "No photos here" << QString();
        QTest::newRow("filtered all") << "all" << true << "No photos match the filter" << QString();
        QTest::newRow("filtered folder") << "folder" << true << "No photos match the filter" << QString();
        QTest::newRow("filtered collection") << "collection" << true << "No photos match the filter" << QString();
    }
    void emptyStates()
    {
        QFETCH(QString, source);
        QFETCH(bool, filtering);
        QFETCH(QString, text);
        QFETCH(QString, button);
        // An explicitly empty photo list, since the default fixture holds five photos and the grid
        // would then have no empty state to show.
        ModuleFixture f(QList<GridPhoto>{});
        f.start();
        pk::ui::LibraryCore *core = f.core();
        // The row "all" matches none of these branches and so tests the source the module starts
        // with.
        if (source == QLatin1String("folder"))
            core->showFolder(f.data.space.folderId);
        else if (source == QLatin1String("collection"))
            core->showCollection(f.catalog()->createCollection(QStringLiteral("Trip"), int(pk::catalog::CollectionKind::Regular), 0));
        else if (source == QLatin1String("quick"))
            core->showQuickCollection();
        else if (source == QLatin1String("import"))
            core->showPreviousImport();
        else if (source == QLatin1String("missing"))
            core->showMissingPhotographs();
        else if (source == QLatin1String("keyword"))
            core->showKeyword(f.catalog()->createKeyword(QStringLiteral("Sea"), 0));
        // The catalog has no photos, so the filter hides nothing. The text still changes, which
        // shows that it depends on a filter being set and not on photos having been filtered out.
        if (filtering) {
            pk::ui::AttributeFilter attribute;
            attribute.rating = 3;
            f.query()->setAttributeFilter(attribute);
            QVERIFY(f.query()->isFiltering());
        }
        QCOMPARE(f.grid()->emptyText(), text);
        QCOMPARE(f.grid()->emptyButtonText(), button);
        // The button shows only over an empty list and runs "import".
        auto *pushButton = f.grid()->viewport()->findChild<QPushButton *>();
        // Visibility is retried because the button can appear or go after the text has changed.
        // For rows with an empty button text the same line checks that it stays hidden.
        QTRY_COMPARE(pushButton->isVisible(), !button.isEmpty());
        if (!button.isEmpty()) {
            QTest::mouseClick(pushButton, Qt::LeftButton);
            QCOMPARE(f.commands, QStringList({"import"}));
        }
    }

    void viewStateRestore_data()
    {
        QTest::addColumn<QVariant>("thumbnailSize");
        QTest::addColumn<QVariant>("cellStyle");
        QTest::addColumn<QVariant>("loupeInfo");
        QTest::addColumn<QVariant>("filterBarVisible");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("info");
        QTest::addColumn<bool>("filterBarShown");
        // An invalid QVariant means that the key is not written at all, which is how a row tests
        // the default. It differs from a stored value that cannot be read, as in the row "text".
        const QVariant none;
        QTest::newRow("defaults") << none << none << none << none << 180 << 0 << 0 << true;
        // Stored numbers are brought into range and not rejected: a size of 500 becomes 420, cell
        // style 7 becomes 2 and loupe info 9 becomes 2. The next row does the same at the lower
        // end, where 10 becomes 96 and negative values become 0.
        QTest::newRow("large") << QVariant(500) << QVariant(7) << QVariant(9) << QVariant(false) << 420 << 2 << 2
                               << false;
        QTest::newRow("small") << QVariant(10) << QVariant(-1) << QVariant(-4) << QVariant(true) << 96 << 0 << 0
                               << true;
        QTest::newRow("in range") << QVariant(250) << QVariant(1) << QVariant(1) << none << 250 << 1 << 1 << true;
        // Text that is no number converts to 0, and 0 is then raised to the smallest size. The
        // result is therefore 96, not the 180 that a key which is absent gives.
        QTest::newRow("text") << QVariant(QStringLiteral("big")) << QVariant(QStringLiteral("x")) << none << none << 96
                              << 0 << 0 << true;
    }
    void viewStateRestore()
    {
        QFETCH(QVariant, thumbnailSize);
        QFETCH(QVariant, cellStyle);
        QFETCH(QVariant, loupeInfo);
        QFETCH(QVariant, filterBarVisible);
        QFETCH(int, size);
        QFETCH(int, style);
        QFETCH(int, info);
        QFETCH(bool, filterBarShown);
        ModuleFixture f;
        {
            // The group is known only from the catalog the controller sees.
            pk::ui::LibraryCore probe;
            // A separate controller is asked for the group because the module has no context yet,
            // and giving it one would already trigger the restore under test. The block ends the
            // probe before the module gets the same catalog.
            probe.setContext(f.context());
            QSettings settings;
            settings.beginGroup(probe.settingsGroup());
            const QList<std::pair<const char *, QVariant>> values = {{"thumbnailSize", thumbnailSize},
                                                                     {"cellStyle", cellStyle},
                                                                     {"loupeInfo", loupeInfo},
                                                                     {"filterBarVisible", filterBarVisible}};
            for (const auto &[key, value] : values) {
                if (value.isValid())
                    settings.setValue(QLatin1String(key), value);
            }
        }
        // The module starts with values the restore must replace.
        f.module->setThumbnailSize(300);
        f.grid()->setCellStyle(pk::ui::PhotoGridView::ThumbnailOnly);
        f.filterBar()->hide();
        f.start();
        QCOMPARE(f.grid()->thumbnailSize(), size);
        // The slider has to follow the restored size too; otherwise its next move would start from
        // a value the grid does not have.
        QCOMPARE(f.host->findChild<QSlider *>()->value(), size);
        QCOMPARE(f.grid()->cellStyle(), style);
        QCOMPARE(f.loupe()->infoMode(), info);
        // isHidden() reads the widget's own hidden flag. isVisible() would also depend on whether
        // the host and the widgets around the bar are shown.
        QCOMPARE(!f.filterBar()->isHidden(), filterBarShown);
        QCOMPARE(f.action(QStringLiteral("toggleFilterBar"))->isChecked(), filterBarShown);
    }

    void panelStateByIdWhateverTheLanguage()
    {
        ModuleFixture f;
        f.start();
        pk::ui::PanelColumn *left = f.column("libraryLeftPanel");
        pk::ui::PanelColumn *right = f.column("libraryRightPanel");
        left->sections().at(1)->setCollapsed(true);
        right->sections().last()->setCollapsed(true);
        // The group name is taken while the catalog is set. Opening the settings before
        // deactivate() writes them is fine, since QSettings objects of one process on the same
        // file see each other's changes at once.
        QSettings settings;
        settings.beginGroup(f.core()->settingsGroup());
        f.module->deactivate();
        const QByteArray leftState = settings.value(QStringLiteral("leftPanels")).toByteArray();
        const QByteArray rightState = settings.value(QStringLiteral("rightPanels")).toByteArray();
        // The saved column state starts with the marker PKC1; badPanelStateLeavesColumn uses the
        // same four bytes with nothing after them.
        QVERIFY(leftState.startsWith("PKC1"));
        QVERIFY(rightState.startsWith("PKC1"));

        ModuleFixture g;
        // Changing the titles before start() imitates another interface language. A restore that
        // matched sections by title would find none of the left column's sections and leave the
        // second one open.
        for (pk::ui::PanelSection *section : g.column("libraryLeftPanel")->sections())
            section->setTitle(section->title() + QStringLiteral(" (de)"));
        // g works on its own catalog; give it f's stored columns.
        {
            pk::ui::LibraryCore probe;
            probe.setContext(g.context());
            QSettings other;
            other.beginGroup(probe.settingsGroup());
            other.setValue(QStringLiteral("leftPanels"), leftState);
            other.setValue(QStringLiteral("rightPanels"), rightState);
        }
        g.start();
        const QList<pk::ui::PanelSection *> sections = g.column("libraryLeftPanel")->sections();
        QVERIFY(!sections.at(0)->isCollapsed());
        // Index 1 is the section that was collapsed in the first fixture. Its neighbours are
        // checked as well, so a restore that collapsed too much would fail.
        QVERIFY(sections.at(1)->isCollapsed());
        QVERIFY(!sections.at(2)->isCollapsed());
        QVERIFY(g.column("libraryRightPanel")->sections().last()->isCollapsed());
    }

    void badPanelStateLeavesColumn_data()
    {
        // The three rows fail at different depths: no data at all, data without the marker, and
        // data whose marker is right but which ends where the sections should follow.
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("not a column state");
        QTest::newRow("magic only") << QByteArray("PKC1");
    }
    void badPanelStateLeavesColumn()
    {
        QFETCH(QByteArray, state);
        ModuleFixture f;
        // The section is collapsed before start(), so the column is in a state that neither a
        // reset nor a fully open default would give. Finding it unchanged afterwards shows that
        // bad data is ignored whole, not applied in part.
        f.column("libraryLeftPanel")->sections().at(2)->setCollapsed(true);
        {
            pk::ui::LibraryCore probe;
            probe.setContext(f.context());
            QSettings settings;
            settings.beginGroup(probe.settingsGroup());
            settings.setValue(QStringLiteral("leftPanels"), state);
        }
        f.start();
        const QList<pk::ui::PanelSection *> sections = f.column("libraryLeftPanel")->sections();
        QVERIFY(sections.at(2)->isCollapsed());
        QVERIFY(!sections.at(0)->isCollapsed());
        QVERIFY(!sections.at(3)->isCollapsed());
    }

    void switchingCatalogsSavesUnderTheOldGroup()
    {
        ModuleFixture a;
        // Being declared after the first fixture, this one is destroyed before it. The test ends
        // on the first catalog again, so the module no longer refers to this catalog's workspace
        // and list by then.
        pk::test::GridFixture other(pk::test::moduleTestPhotos(2));
        a.start();
        const QString groupA = a.core()->settingsGroup();
        a.module->setThumbnailSize(300);
        a.trigger(QStringLiteral("cycleCellStyle"));
        // B has a stored size of its own.
        pk::ui::ModuleContext contextB = a.context();
        // The context is a copy of the first one with only the workspace and the photo list
        // replaced; its other members stay shared.
        contextB.workspace = other.space.workspace.get();
        contextB.photoList = other.model.get();
        QString groupB;
        {
            pk::ui::LibraryCore probe;
            probe.setContext(contextB);
            groupB = probe.settingsGroup();
            QSettings settings;
            settings.beginGroup(groupB);
            settings.setValue(QStringLiteral("thumbnailSize"), 120);
        }
        // Had both catalogs the same group, the checks below could not tell a save under the wrong
        // one from a correct save.
        QVERIFY(groupA != groupB);
        // Change A once more without saving through the module.
        a.grid()->setThumbnailSize(340);
        a.module->setContext(contextB);
        QSettings settings;
        // The state must be saved before the module takes the new context, because the group name
        // comes from the current catalog. In the reverse order 340 would land in the new catalog's
        // group, replace its 120, and leave 300 here.
        QCOMPARE(settings.value(groupA + QStringLiteral("/thumbnailSize")).toInt(), 340);
        QCOMPARE(settings.value(groupA + QStringLiteral("/cellStyle")).toInt(), 1);
        QCOMPARE(settings.value(groupB + QStringLiteral("/thumbnailSize")).toInt(), 120);
        QCOMPARE(a.grid()->thumbnailSize(), 120);
        // The new catalog stored no cell style, so it gets the default 0. A 1 here would be the
        // first catalog's style carried over.
        QCOMPARE(a.grid()->cellStyle(), 0);
        QCOMPARE(a.grid()->model(), other.model.get());
        // Back to A: its state returns.
        a.module->setContext(a.context());
        QCOMPARE(a.grid()->thumbnailSize(), 340);
        QCOMPARE(a.grid()->cellStyle(), 1);
    }

    // The panels count a switch in the background: right after it no row
    // shows the old catalog's numbers, and the new catalog's arrive.
    void switchingCatalogsShowsTheNewCounts()
    {
        // Waiting and immediate checks are mixed on purpose. QTRY_COMPARE is used where a
        // background count has to arrive, and plain QCOMPARE where the state must hold right after
        // setContext(), before any waiting.
        ModuleFixture a;
        pk::test::GridFixture other(pk::test::moduleTestPhotos(2));
        a.start();
        auto *catalogRows = a.find<pk::ui::SourceTree>(QStringLiteral("catalogSources"));
        auto *folderRows = a.find<pk::ui::SourceTree>(QStringLiteral("folderSources"));
        QVERIFY(catalogRows && folderRows);
        QTRY_COMPARE(catalogRows->topLevelItem(0)->text(1), QStringLiteral("5"));
        QTRY_COMPARE(folderRows->topLevelItemCount(), 1);
        QCOMPARE(folderRows->topLevelItem(0)->text(1), QStringLiteral("5"));

        pk::ui::ModuleContext contextB = a.context();
        contextB.workspace = other.space.workspace.get();
        contextB.photoList = other.model.get();
        a.module->setContext(contextB);
        // The total's row stays and loses its number, while the folder rows go altogether. An old
        // 5 seen here would be a number of the wrong catalog, even if it were corrected a moment
        // later.
        QCOMPARE(catalogRows->topLevelItem(0)->text(1), QString());
        QCOMPARE(folderRows->topLevelItemCount(), 0);
        QTRY_COMPARE(catalogRows->topLevelItem(0)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(folderRows->topLevelItemCount(), 1);
        QCOMPARE(folderRows->topLevelItem(0)->text(1), QStringLiteral("2"));
        QCOMPARE(a.grid()->model(), other.model.get());

        a.module->setContext(a.context());
        QTRY_COMPARE(catalogRows->topLevelItem(0)->text(1), QStringLiteral("5"));
        QTRY_COMPARE(folderRows->topLevelItemCount(), 1);
        QCOMPARE(folderRows->topLevelItem(0)->text(1), QStringLiteral("5"));
    }

    // The collections panel places the new catalog's rows at once; the
    // counts of its sets and smart collections, read in the background,
    // follow, and the old catalog's never stay on a row of the new one.
    void switchingCatalogsShowsTheNewCollectionCounts()
    {
        ModuleFixture a;
        pk::test::GridFixture other(pk::test::moduleTestPhotos(2));
        // The rule gives the first catalog a count of 3. The second catalog's smart collection has
        // an empty rule group, which matches every photo and so gives 2. As the counts differ, one
        // left over from the other catalog cannot pass unnoticed.
        pk::catalog::RuleGroup picked;
        picked.addRule(pk::catalog::FilterField::Flag, pk::catalog::FilterOp::Equals, QStringLiteral("picked"));
        const qint64 mine = a.catalog()->createSmartCollection(QStringLiteral("Picked"), picked, 0);
        const qint64 theirs = other.space.catalog()->createSmartCollection(QStringLiteral("Everything"),
                                                                           pk::catalog::RuleGroup(), 0);
        QVERIFY(mine != 0 && theirs != 0);
        a.start();
        auto *rows = a.find<pk::ui::SourceTree>(QStringLiteral("collectionSources"));
        QVERIFY(rows);
        // Photos 0, 2 and 4 of five are picked.
        QTRY_COMPARE(pk::ui::SourceTree::findItem(rows, mine)->text(1), QStringLiteral("3"));

        pk::ui::ModuleContext contextB = a.context();
        contextB.workspace = other.space.workspace.get();
        contextB.photoList = other.model.get();
        a.module->setContext(contextB);
        // The row must exist at once, though its count is still blank. Later checks look it up
        // again on each retry, so they do not depend on this item surviving a refresh of the tree.
        QTreeWidgetItem *row = pk::ui::SourceTree::findItem(rows, theirs);
        QVERIFY(row);
        QCOMPARE(row->text(0), QStringLiteral("Everything"));
        QCOMPARE(row->text(1), QString());
        QTRY_COMPARE(pk::ui::SourceTree::findItem(rows, theirs)->text(1), QStringLiteral("2"));

        a.module->setContext(a.context());
        // Returning to a catalog counted before starts from a blank as well; its earlier 3 is not
        // shown until it has been read again.
        QCOMPARE(pk::ui::SourceTree::findItem(rows, mine)->text(1), QString());
        QTRY_COMPARE(pk::ui::SourceTree::findItem(rows, mine)->text(1), QStringLiteral("3"));
    }

    void gridActivation_data()
    {
        QTest::addColumn<bool>("inSelection");
        QTest::newRow("part of a multiple selection") << true;
        QTest::newRow("not selected") << false;
    }
    void gridActivation()
    {
        QFETCH(bool, inSelection);
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        // Three photos are selected with the first one active. Clicking the third keeps all three
        // and only moves the active photo, while clicking the fifth, outside the selection,
        // replaces the selection with that photo.
        f.selection()->setSelection({ids.at(0), ids.at(1), ids.at(2)}, ids.at(0));
        const PhotoId clicked = inSelection ? ids.at(2) : ids.at(4);
        // A double click on the photo's cell activates it.
        pk::test::setViewportSize(f.grid(), f.grid()->viewport(), 900, 600);
        // The row is looked up in the model because cells follow the list's order, which need not
        // be the order of the fixture's ids.
        const int row = f.data.model->ids().indexOf(clicked);
        QTest::mouseDClick(f.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           f.grid()->cellLayout(row).thumbnailArea.center());
        QCOMPARE(f.core()->viewMode(), ViewMode::Loupe);
        QCOMPARE(f.center()->currentIndex(), 1);
        QCOMPARE(f.selection()->active(), clicked);
        if (inSelection)
            QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(0), ids.at(1), ids.at(2)}));
        else
            QCOMPARE(f.selection()->selectedIds(), PhotoIds({clicked}));
    }

    void surveyActivationSelectsAlone()
    {
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        f.selection()->setSelection({ids.at(0), ids.at(1), ids.at(2)}, ids.at(0));
        f.core()->setViewMode(ViewMode::Survey);
        // The survey has to hold its three cells before one of them can be activated.
        QTRY_COMPARE(f.survey()->cells().size(), 3);
        // Unlike a double click in the grid, activation here reduces the selection to the one
        // photo even though it was part of the selection.
        Q_EMIT f.survey()->activated(ids.at(1));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(1)}));
        QCOMPARE(f.core()->viewMode(), ViewMode::Loupe);
    }

    void loupeBackGoesToGrid()
    {
        ModuleFixture f;
        f.start();
        f.selection()->select(f.data.ids.at(0));
        f.core()->setViewMode(ViewMode::Loupe);
        Q_EMIT f.loupe()->backRequested();
        QCOMPARE(f.core()->viewMode(), ViewMode::Grid);
        QCOMPARE(f.center()->currentIndex(), 0);
    }

    void escapeReturnsToGrid_data()
    {
        // Both columns matter: in the grid Escape must be neither consumed nor acted on, so that
        // it can reach whatever else handles it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("handled");
        QTest::newRow("compare") << 2 << true;
        QTest::newRow("survey") << 3 << true;
        QTest::newRow("grid") << 0 << false;
    }
    void escapeReturnsToGrid()
    {
        QFETCH(int, mode);
        QFETCH(bool, handled);
        ModuleFixture f;
        f.start();
        f.selection()->setSelection({f.data.ids.at(0), f.data.ids.at(1)}, f.data.ids.at(0));
        f.core()->setViewMode(ViewMode(mode));
        QWidget *view = f.center()->currentWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // A new key event starts out accepted. Clearing the flag gives the state of an event
        // nobody has handled yet, and calling the filter directly then makes its return value
        // testable.
        press.setAccepted(false);
        const bool consumed = f.module->eventFilter(view, &press);
        QCOMPARE(consumed, handled);
        QCOMPARE(f.core()->viewMode(), handled ? ViewMode::Grid : ViewMode(mode));
        if (handled) {
            // A real key press on the focused view arrives there too.
            f.core()->setViewMode(ViewMode(mode));
            // In compare the key goes to the select image, a widget inside the page, so Escape has
            // to work from there and not only on the page. The cast is needed because the two
            // branches have different pointer types.
            QWidget *focus = mode == 2 ? static_cast<QWidget *>(f.compare()->imageView(0)) : f.survey();
            QTest::keyClick(focus, Qt::Key_Escape);
            QCOMPARE(f.core()->viewMode(), ViewMode::Grid);
        }
        // Other keys pass.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QVERIFY(!f.module->eventFilter(f.survey(), &other));
    }

    void reorderOnlyWithCustomOrder()
    {
        ModuleFixture f;
        f.start();
        // Reordering makes sense only where the source keeps an order of its own. The test
        // alternates between sources with one (a regular collection, the quick collection) and
        // without (a folder, the missing photos), so the permission has to be withdrawn as well as
        // given.
        QVERIFY(!f.grid()->isReorderEnabled());
        const qint64 collection = f.catalog()->createCollection(QStringLiteral("Trip"), int(pk::catalog::CollectionKind::Regular), 0);
        f.core()->showCollection(collection);
        QVERIFY(f.grid()->isReorderEnabled());
        f.core()->showFolder(f.data.space.folderId);
        QVERIFY(!f.grid()->isReorderEnabled());
        f.core()->showQuickCollection();
        QVERIFY(f.grid()->isReorderEnabled());
        f.core()->showMissingPhotographs();
        QVERIFY(!f.grid()->isReorderEnabled());
    }

    void ratingBadge_data()
    {
        // The clicked photo decides whether a star sets or clears, and the result goes to the
        // whole selection if that photo is in it. Star 3 on row 3, already rated 3, clears rows 1
        // and 3. Star 5 on row 1 sets both to 5. Star 1 on row 4 changes only row 4.
        QTest::addColumn<int>("clickedRow");
        QTest::addColumn<int>("star");
        QTest::addColumn<QList<int>>("ratings");
        // Photos rated 0..4; rows 1 and 3 are selected.
        QTest::newRow("current star clears") << 3 << 3 << QList<int>{0, 0, 2, 0, 4};
        QTest::newRow("other star on selection") << 1 << 5 << QList<int>{0, 5, 2, 5, 4};
        QTest::newRow("outside the selection") << 4 << 1 << QList<int>{0, 1, 2, 3, 1};
    }
    void ratingBadge()
    {
        QFETCH(int, clickedRow);
        QFETCH(int, star);
        QFETCH(QList<int>, ratings);
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        f.selection()->setSelection({ids.at(1), ids.at(3)}, ids.at(1));
        Q_EMIT f.grid()->ratingClicked(ids.at(clickedRow), star);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(f.record(ids.at(i)).rating, ratings.at(i));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(1), ids.at(3)}));
    }

    void ratingBadgeClickedOnCell()
    {
        ModuleFixture f({pk::test::gridPhoto(3)});
        f.start();
        f.selection()->select(f.data.ids.at(0));
        pk::test::setViewportSize(f.grid(), f.grid()->viewport(), 900, 600);
        const pk::ui::PhotoGridView::CellLayout cell = f.grid()->cellLayout(0);
        QVERIFY(!cell.ratingRect.isEmpty());
        // The third star of a 3-star photo.
        const QPoint third(cell.ratingRect.left() + cell.starSize * 2 + cell.starSize / 2, cell.ratingRect.center().y());
        QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QTRY_COMPARE(f.record(f.data.ids.at(0)).rating, 0);
    }

    void flagBadge_data()
    {
        // The clicked photo's flag sets the direction for all. Row 0 is picked, so clicking it
        // unflags rows 0 and 1; row 1 is unflagged, so clicking it picks both. Rows 3 and 4 are
        // outside the selection and change alone.
        QTest::addColumn<int>("clickedRow");
        QTest::addColumn<QList<int>>("flags");
        // Flags 1,0,1,0,1 (rows 0, 2, 4 picked); rows 0 and 1 are selected.
        QTest::newRow("picked in selection unflags") << 0 << QList<int>{0, 0, 1, 0, 1};
        QTest::newRow("unflagged in selection picks") << 1 << QList<int>{1, 1, 1, 0, 1};
        QTest::newRow("outside the selection") << 3 << QList<int>{1, 0, 1, 1, 1};
        QTest::newRow("picked outside") << 4 << QList<int>{1, 0, 1, 0, 0};
    }
    void flagBadge()
    {
        QFETCH(int, clickedRow);
        QFETCH(QList<int>, flags);
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        f.selection()->setSelection({ids.at(0), ids.at(1)}, ids.at(0));
        Q_EMIT f.grid()->flagClicked(ids.at(clickedRow));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(flagValue(f.record(ids.at(i)).flag), flags.at(i));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(0), ids.at(1)}));
    }

    void rejectedFlagBadgePicks()
    {
        ModuleFixture f({pk::test::gridPhoto(0, -1)});
        f.start();
        Q_EMIT f.grid()->flagClicked(f.data.ids.at(0));
        // A rejected photo goes straight to picked, without stopping at unflagged. Only a flag
        // that is already picked is cleared by a click.
        QCOMPARE(flagValue(f.record(f.data.ids.at(0)).flag), 1);
    }

    void labelBadgeMenu_data()
    {
        QTest::addColumn<int>("clickedRow");
        // The entry is an index into the menu's actions, where the separator counts too: Blue is
        // 3, the separator 5 and None 6. The value -1 stands for a menu closed without a choice.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("labels");
        // Photo 4 starts green; photos 0 and 1 are selected.
        QTest::newRow("blue on selection") << 0 << 3 << QStringList{"blue", "blue", "", "", "green"};
        QTest::newRow("red outside") << 3 << 0 << QStringList{"", "", "", "red", "green"};
        QTest::newRow("none") << 4 << 6 << QStringList{"", "", "", "", ""};
        QTest::newRow("dismissed") << 0 << -1 << QStringList{"", "", "", "", "green"};
    }
    void labelBadgeMenu()
    {
        QFETCH(int, clickedRow);
        QFETCH(int, entry);
        QFETCH(QStringList, labels);
        ModuleFixture f;
        f.start();
        const PhotoIds ids = f.data.ids;
        f.catalog()->setLabel({ids.at(4)}, QStringLiteral("green"));
        f.selection()->setSelection({ids.at(0), ids.at(1)}, ids.at(0));
        QStringList entries;
        QPoint at;
        QObject *parent = nullptr;
        // The runner takes the place of showing the menu, which would otherwise wait for the user.
        // It records what it was given and returns the chosen action, or null for a dismissed
        // menu. It captures locals by reference, so it may run only while this function does, as
        // it does in the emit below.
        f.module->setMenuRunner([&](QMenu &shown, const QPoint &pos) -> QAction * {
            QMenu *menu = &shown;
            entries = pk::test::menuEntries(menu);
            at = pos;
            parent = menu->parent();
            return entry < 0 ? nullptr : menu->actions().at(entry);
        });
        Q_EMIT f.grid()->labelClicked(ids.at(clickedRow), QPoint(40, 50));
        QCOMPARE(entries, QStringList({"Red", "Yellow", "Green", "Blue", "Purple", "-", "None"}));
        QCOMPARE(at, QPoint(40, 50));
        QCOMPARE(parent, static_cast<QObject *>(f.grid()));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(f.record(ids.at(i)).label, labels.at(i));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(0), ids.at(1)}));
    }

    void stackBadgeTogglesCollapse()
    {
        ModuleFixture f;
        f.start();
        const bool before = f.query()->collapseStacks();
        Q_EMIT f.grid()->stackBadgeClicked(f.data.ids.at(0));
        // The flag belongs to the query and not to one stack, so a click on any photo's stack
        // badge switches it for the whole list.
        QCOMPARE(f.query()->collapseStacks(), !before);
    }

    void toolbarSizeAndZoom()
    {
        ModuleFixture f;
        f.start();
        f.selection()->select(f.data.ids.at(0));
        auto *slider = f.host->findChild<QSlider *>();
        // Moving the slider both resizes the grid and saves the size immediately, without waiting
        // for the module to be deactivated.
        slider->setValue(260);
        QCOMPARE(f.grid()->thumbnailSize(), 260);
        QSettings settings;
        QCOMPARE(settings.value(f.core()->settingsGroup() + QStringLiteral("/thumbnailSize")).toInt(), 260);
        // A zoom from the toolbar while the grid shows goes to the loupe.
        auto *toolbar = qobject_cast<pk::ui::LibraryToolbar *>(f.module->toolbar());
        Q_EMIT toolbar->zoomRequested(pk::ui::ImageView::Ratio, 2.0);
        QCOMPARE(f.core()->viewMode(), ViewMode::Loupe);
        QCOMPARE(f.loupe()->imageView()->zoomMode(), pk::ui::ImageView::Ratio);
        // The mode is set as soon as the request arrives, but the image comes later. Reading the
        // ratio after it has loaded also shows that a new image does not reset the requested zoom.
        QTRY_VERIFY(!f.loupe()->imageView()->image().isNull());
        QCOMPARE(f.loupe()->imageView()->zoomRatio(), 2.0);
        Q_EMIT toolbar->zoomRequested(pk::ui::ImageView::Fill, 0.0);
        QCOMPARE(f.loupe()->imageView()->zoomMode(), pk::ui::ImageView::Fill);
        // In compare, the select image.
        f.selection()->setSelection({f.data.ids.at(0), f.data.ids.at(1)}, f.data.ids.at(0));
        f.core()->setViewMode(ViewMode::Compare);
        QTRY_VERIFY(!f.compare()->imageView(0)->image().isNull());
        // Compare has an image of its own to zoom, so the request is carried out in place and the
        // view mode stays, whereas from the grid it led to the loupe.
        Q_EMIT toolbar->zoomRequested(pk::ui::ImageView::Ratio, 4.0);
        QCOMPARE(f.core()->viewMode(), ViewMode::Compare);
        QCOMPARE(f.compare()->imageView(0)->zoomRatio(), 4.0);
    }

    void zoomWithoutCatalog()
    {
        ModuleFixture f;
        f.module->activate();
        // With a catalog this request would switch from the grid to the loupe. Without one there
        // is no view to zoom, so the page must stay at 4 and nothing may be written to the
        // settings.
        f.module->zoomTo(pk::ui::ImageView::Ratio, 2.0);
        f.trigger(QStringLiteral("zoomIn"));
        f.trigger(QStringLiteral("toggleZoom"));
        QCOMPARE(f.center()->currentIndex(), 4);
        QVERIFY(!f.loupe()->isActive());
        QVERIFY(!QSettings().childGroups().contains(QStringLiteral("library")));
    }

    void filmstripHandle()
    {
        pk::test::GridFixture data(pk::test::moduleTestPhotos(3));
        // The window is held by a pointer so that the test can destroy it midway, and the strip
        // with it as its child. The photo data is declared first and outlives both.
        auto window = std::make_unique<QWidget>();
        const pk::ui::FilmstripHandle handle = pk::ui::createFilmstrip(window.get());
        auto *strip = qobject_cast<pk::ui::FilmstripWidget *>(handle.widget);
        QVERIFY(strip);
        QCOMPARE(strip->parentWidget(), window.get());
        pk::ui::ModuleContext context;
        context.workspace = data.space.workspace.get();
        context.photoList = data.model.get();
        handle.setContext(context);
        auto *grid = strip->findChild<pk::ui::PhotoGridView *>();
        QCOMPARE(grid->model(), data.model.get());
        window.reset();
        // Gone: binding does nothing.
        handle.setContext(context);
        handle.setContext(pk::ui::ModuleContext());
    }

    void destroyedAfterTheHostTookItsWidgets()
    {
        auto f = std::make_unique<ModuleFixture>();
        f->start();
        QPointer<QWidget> center = f->module->centerWidget();
        QPointer<QWidget> left = f->module->leftPanel();
        // The host took everything; it goes first, the module after.
        f->host.reset();
        // A QPointer becomes null when its object is destroyed, which proves that the host really
        // deleted the widgets it had taken.
        QVERIFY(!center);
        QVERIFY(!left);
        // The module must notice that its widgets are gone and return null, not an address that is
        // no longer valid. Its later destruction relies on the same knowledge to avoid deleting
        // them a second time.
        QCOMPARE(f->module->centerWidget(), nullptr);
        QCOMPARE(f->module->topBar(), nullptr);
        // Everything that needs a widget skips it.
        f->module->activate();
        f->module->deactivate();
        f->module->setContext(f->context());
        f->trigger(QStringLiteral("thumbnailsLarger"));
        f->trigger(QStringLiteral("toggleFilterBar"));
        f->trigger(QStringLiteral("newCollection"));
        f->module->showContextMenu(f->data.ids.at(0), QPoint());
        f->module.reset();
    }

    void destroyedWithWidgetsNeverTaken()
    {
        // Without a host the module deletes every widget itself; the
        // sanitizer reports anything left or deleted twice.
        auto module = std::make_unique<LibraryModule>(nullptr);
        QPointer<QWidget> center = module->centerWidget();
        QPointer<QWidget> top = module->topBar();
        QPointer<QWidget> toolbar = module->toolbar();
        // One widget taken by another owner stays with it.
        QWidget owner;
        // A new parent takes over ownership. The module may then delete only the widgets nobody
        // took, so this panel survives it and goes with the owner at the end of the test.
        module->rightPanel()->setParent(&owner);
        QPointer<QWidget> right = module->rightPanel();
        module.reset();
        QVERIFY(!center);
        QVERIFY(!top);
        QVERIFY(!toolbar);
        QVERIFY(right);
    }

    void windowDeletedAColumnEarly()
    {
        ModuleFixture f;
        f.start();
        delete f.module->leftPanel();
        // The getter returns null after the deletion, so code using a column has to check it on
        // each use and not keep the pointer.
        QCOMPARE(f.module->leftPanel(), nullptr);
        // Saving and restoring need both columns and are skipped whole.
        f.module->setThumbnailSize(330);
        QSettings settings;
        // The size did change in the grid, but one missing column stops the save as a whole, so
        // not even values unrelated to the columns are written.
        QVERIFY(!settings.contains(f.core()->settingsGroup() + QStringLiteral("/thumbnailSize")));
        f.module->setContext(f.context());
        // A restore would have found no stored size and set the default 180. That 330 is still
        // there shows the restore was skipped.
        QCOMPARE(f.grid()->thumbnailSize(), 330);
        // The collections section was part of the deleted left column, so this command has to cope
        // without its panel.
        f.trigger(QStringLiteral("newSmartCollection"));
    }
};

// The class is declared in a source file, so its moc output is included below it and must come
// after the full class definition.
PK_TEST_CLASS(TestLibraryModule)
#include "tst_librarymodule.moc"
