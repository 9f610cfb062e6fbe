// The catalog panel over a real workspace and Library controller: its rows
// and counts, the current row following the shown source, clicks that show
// sources, drops on the Quick Collection, and which catalog changes count
// again.
#include "libraryfixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "catalog/collectionrecord.h"
#include "ui/library/catalogpanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/library/photogridview.h"
#include "ui/library/sourcetree.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

using pk::catalog::PhotoIds;
using pk::catalog::SourceKind;
using pk::test::LibraryWorkspace;
using pk::ui::CatalogPanel;
using pk::ui::LibraryCore;
using pk::ui::SourceTree;

namespace {

// Five photos, three more from one import (the last of them missing), two
// of the five in the Quick Collection; a controller on them and the panel,
// shown.
struct CatalogFixture
{
    // With bind false the controller gets no context, and the panel starts without a catalog. The
    // photos and the Quick Collection are written before the context is set and the panel is
    // built, so the first counts already include them.
    explicit CatalogFixture(bool bind = true)
    {
        pk::catalog::Catalog *catalog = space.catalog();
        const qint64 session = catalog->beginImportSession();
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < 3; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = space.folderId;
            record.fileName = QStringLiteral("imported%1.jpg").arg(i);
            record.fileType = QStringLiteral("JPG");
            record.importSession = session;
            // Only the last import is missing. Together with the five photos of the workspace this
            // gives the counts the tests start from: 5 + 3 = 8 in all, 2 in the Quick Collection,
            // 3 in the previous import, 1 missing.
            record.missing = i == 2;
            records << record;
        }
        imported = catalog->addPhotos(records);
        // Takes the first two photos; tests that want a photo outside the Quick Collection use
        // index 2 or higher.
        catalog->addToCollection(catalog->quickCollectionId(), space.ids.mid(0, 2));
        if (bind)
            core.setContext(space.context(&toasts));
        panel = std::make_unique<CatalogPanel>(&core);
        panel->resize(260, 200);
        panel->show();
        // A missed exposure only warns, and the test goes on to its own checks.
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("the panel was not exposed");
        tree = panel->findChild<SourceTree *>(QStringLiteral("catalogSources"));
    }

    // The count column of the top-level rows, in row order. An empty text stands for a count not
    // read yet, which differs from "0".
    QStringList counts() const
    {
        QStringList texts;
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            texts << tree->topLevelItem(row)->text(1);
        return texts;
    }
    int currentRow() const
    {
        // -1 means that no row is current, as when the shown source has no row in this panel.
        return tree->currentItem() ? tree->indexOfTopLevelItem(tree->currentItem()) : -1;
    }
    int shownKind() const { return core.query() ? core.query()->sourceKind() : -1; }
    void clickRow(int row)
    {
        // visualItemRect() answers in viewport coordinates, so the click must go to the viewport
        // and not to the tree itself.
        const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Drops photo ids on a row as a drag from a widget of this program would.
    void dropOnRow(int row, const PhotoIds &ids)
    {
        QMimeData data;
        data.setData(QString::fromLatin1(pk::ui::PhotoGridView::kPhotoIdsMimeType), pk::ui::encodePhotoIds(ids));
        QWidget grid;
        const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
        // dropAt() must return true here even for rows that add nothing, so tests judge a drop by
        // the counts afterwards. A failure returns from this helper only; the calling test is
        // marked failed but runs on.
        QVERIFY(tree->dropAt(&data, &grid, at));
    }
    int quickCount() const
    {
        // Asks the catalog and not the panel, so a test can tell what was stored from what the row
        // shows.
        return space.catalog()->collectionPhotoCount(space.catalog()->quickCollectionId());
    }

    // Members are destroyed in reverse order: the panel goes first, then the controller, then the
    // toast list and the workspace they use. Keep the workspace first and the panel after the
    // controller. The tree belongs to the panel and must not be used once the panel is gone.
    LibraryWorkspace space{pk::test::fivePhotos()};
    PhotoIds imported;
    QStringList toasts;
    LibraryCore core;
    std::unique_ptr<CatalogPanel> panel;
    SourceTree *tree = nullptr;
};

} // namespace

// Each test builds a fresh CatalogFixture, so no count carries over from one test to the next.
// Changes go through the controller, the catalog or the tree, and the result is read back from the
// rows.
class TestCatalogPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once, ahead of the first init(), so the settings are set up before anything
    // clears them.
    void initTestCase() { pk::test::useTestSettings(); }
    // Runs before every test function and every data row, so settings left by one do not reach the
    // next.
    void init() { QSettings().clear(); }

    void rowsAndCounts()
    {
        CatalogFixture f;
        QVERIFY(f.panel->isEnabled());
        QVERIFY(f.tree);
        QVERIFY(!f.tree->rootIsDecorated());
        QCOMPARE(f.tree->dragDropMode(), QAbstractItemView::DropOnly);
        QCOMPARE(f.tree->maximumFitHeight(), 360);
        QCOMPARE(f.tree->topLevelItemCount(), 4);
        const QStringList names = {QStringLiteral("All Photographs"), QStringLiteral("Quick Collection"),
                                   QStringLiteral("Previous Import"), QStringLiteral("Missing Photographs")};
        for (int row = 0; row < 4; ++row) {
            QTreeWidgetItem *item = f.tree->topLevelItem(row);
            QCOMPARE(item->text(0), names.at(row));
            // An item's id is its row number, in the fixed order of the names above.
            QCOMPARE(SourceTree::itemId(item), qint64(row));
            QVERIFY(!item->icon(0).isNull());
        }
        QCOMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));
        QCOMPARE(f.panel->countForRow(0), 8);
        QCOMPARE(f.panel->countForRow(3), 1);
        // Rows outside 0 to 3 count as 0 on both sides of the range.
        QCOMPARE(f.panel->countForRow(-1), 0);
        QCOMPARE(f.panel->countForRow(4), 0);
    }

    void withoutCatalog()
    {
        CatalogFixture f(false);
        QVERIFY(!f.panel->isEnabled());
        // Without a catalog the rows show "0" and not the empty text, because no count is on its
        // way.
        QCOMPARE(f.counts(), QStringList({"0", "0", "0", "0"}));
        QCOMPARE(f.panel->countForRow(0), 0);
        QCOMPARE(f.currentRow(), -1);

        f.core.setContext(f.space.context());
        QVERIFY(f.panel->isEnabled());
        // Polled, since counts after a switch of context may arrive later; the current row is
        // checked without waiting.
        QTRY_COMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));
        QCOMPARE(f.currentRow(), 0);

        f.core.setContext(pk::ui::ModuleContext());
        QVERIFY(!f.panel->isEnabled());
        QCOMPARE(f.counts(), QStringList({"0", "0", "0", "0"}));
        QCOMPARE(f.currentRow(), -1);
        // Drops do nothing then.
        const int before = f.quickCount();
        // The photo at index 4 is not in the Quick Collection, so a drop that did take effect
        // would raise the count from 2 to 3.
        f.dropOnRow(1, {f.space.ids.at(4)});
        QCOMPARE(f.quickCount(), before);
    }

    void currentRowFollowsTheShownSource()
    {
        CatalogFixture f;
        QCOMPARE(f.currentRow(), 0);
        // A folder is a source without a row in this panel, so both the current row and the
        // selection must be cleared.
        f.core.showFolder(f.space.folderId);
        QCOMPARE(f.shownKind(), int(SourceKind::Folder));
        QCOMPARE(f.currentRow(), -1);
        QVERIFY(f.tree->selectedItems().isEmpty());
        f.core.showAllPhotographs();
        QCOMPARE(f.currentRow(), 0);
        f.core.showMissingPhotographs();
        QCOMPARE(f.currentRow(), 3);
        f.core.showQuickCollection();
        QCOMPARE(f.currentRow(), 1);
        // Qt keeps the current item and the selection apart, so the selection is compared as well.
        QCOMPARE(f.tree->selectedItems(), QList<QTreeWidgetItem *>({f.tree->topLevelItem(1)}));
    }

    void clicksShowSources_data()
    {
        // All Photographs has no data row, because it is current from the start and a first click
        // on it would change nothing. The test clicks it at the end instead, coming from another
        // source.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("Quick Collection") << 1 << int(SourceKind::QuickCollection) << QStringLiteral("Quick Collection");
        QTest::newRow("Previous Import") << 2 << int(SourceKind::PreviousImport) << QStringLiteral("Previous Import");
        QTest::newRow("Missing Photographs")
            << 3 << int(SourceKind::Missing) << QStringLiteral("Missing Photographs");
    }
    void clicksShowSources()
    {
        QFETCH(int, row);
        QFETCH(int, kind);
        QFETCH(QString, name);
        CatalogFixture f;
        QSignalSpy queries(&f.core, &LibraryCore::queryChanged);
        f.clickRow(row);
        QCOMPARE(f.shownKind(), kind);
        QCOMPARE(f.core.query()->sourceName(), name);
        QCOMPARE(f.currentRow(), row);
        // How many signals a click causes is left open, as long as there is one; the second click
        // is measured against this number.
        const int changes = queries.count();
        QVERIFY(changes > 0);

        // The current row clicked again shows nothing again.
        f.clickRow(row);
        QCOMPARE(queries.count(), changes);

        f.clickRow(0);
        QCOMPARE(f.shownKind(), int(SourceKind::AllPhotos));
        QCOMPARE(f.currentRow(), 0);
    }

    void drops_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("adds");
        QTest::newRow("on All Photographs") << 0 << false;
        QTest::newRow("on the Quick Collection") << 1 << true;
        QTest::newRow("on Previous Import") << 2 << false;
        QTest::newRow("on Missing Photographs") << 3 << false;
    }
    void drops()
    {
        QFETCH(int, row);
        QFETCH(bool, adds);
        CatalogFixture f;
        // Neither photo is in the Quick Collection yet, so a drop that adds them takes it from 2
        // to 4.
        f.dropOnRow(row, {f.space.ids.at(3), f.space.ids.at(4)});
        QCOMPARE(f.quickCount(), adds ? 4 : 2);
        QCOMPARE(f.counts().at(1), adds ? QStringLiteral("4") : QStringLiteral("2"));
        // A drop that adds nothing must report nothing; after one that adds, a toast is allowed
        // but not required.
        QVERIFY(f.toasts.isEmpty() || adds);
    }

    void unknownIdsAreLeftOut()
    {
        CatalogFixture f;
        // Lies far past the last imported id. The drop mixes it with a negative id and one real
        // photo, and only the real one may be stored: 2 + 1 = 3.
        const qint64 unknown = f.imported.last() + 1000;
        f.dropOnRow(1, {unknown, f.space.ids.at(4), -3});
        QCOMPARE(f.space.catalog()->query([] {
            pk::catalog::Query q;
            q.kind = SourceKind::QuickCollection;
            return q;
        }()).size(), 3);
        QCOMPARE(f.quickCount(), 3);

        // Nothing the catalog holds: no command runs, nothing is reported.
        f.toasts.clear();
        // Created after the first drop, so it records only what the second one causes.
        QSignalSpy collections(&f.core, &LibraryCore::collectionsChanged);
        f.dropOnRow(1, {unknown, unknown + 1});
        QCOMPARE(collections.count(), 0);
        QVERIFY(f.toasts.isEmpty());
    }

    void countsFollowFileChangesOnly()
    {
        CatalogFixture f;
        QCOMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));
        // A photo written behind the catalog's back shows only when the
        // panel counts again.
        {
            // The block ends the filler's life before the catalog is written to again.
            pk::test::CatalogFiller filler(f.space.catalog()->path());
            filler.photo(f.space.folderId);
            QVERIFY2(filler.ok(), qPrintable(filler.error()));
        }
        QVERIFY(f.space.catalog()->setRating({f.space.ids.at(0)}, 4));
        QVERIFY(f.space.catalog()->setLabel({f.space.ids.at(0)}, QStringLiteral("blue")));
        // Had the rating or the label caused a new count, the first row would read 9, with the
        // extra photo in it.
        QCOMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));

        // This change does count again: the extra photo appears as the ninth, and the photo marked
        // here joins the imported one as missing.
        QVERIFY(f.space.catalog()->setMissing({f.space.ids.at(1)}, true));
        QCOMPARE(f.counts(), QStringList({"9", "2", "3", "2"}));

        // The removed photo was in the Quick Collection and missing, so three rows drop by one: 9
        // to 8, 2 to 1 and 2 to 1. It was not imported, so Previous Import stays at 3.
        QVERIFY(f.space.catalog()->removePhotos({f.space.ids.at(1)}));
        QCOMPARE(f.counts(), QStringList({"8", "1", "3", "1"}));
        QVERIFY(f.space.catalog()->addToCollection(f.space.catalog()->quickCollectionId(), {f.space.ids.at(2)}));
        QCOMPARE(f.counts().at(1), QStringLiteral("2"));
    }

    // A switch counts in the background: the rows lose the old catalog's
    // counts at once and get the new catalog's when they are read.
    void aSwitchShowsTheNewCatalogsCounts()
    {
        CatalogFixture f;
        QCOMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));
        LibraryWorkspace other(pk::test::fivePhotos().mid(0, 3));
        QVERIFY(other.catalog()->addToCollection(other.catalog()->quickCollectionId(), other.ids.mid(0, 1)));
        // Set up before the switch, so that the signal cannot be missed.
        QSignalSpy refreshed(f.panel.get(), &CatalogPanel::countsRefreshed);

        f.core.setContext(other.context());
        QVERIFY(f.panel->isEnabled());
        QCOMPARE(f.counts(), QStringList({"", "", "", ""}));
        QVERIFY(f.panel->isRefreshPending());
        QCOMPARE(f.currentRow(), 0);
        QVERIFY(refreshed.wait(pk::test::kWaitMs));
        QCOMPARE(f.counts(), QStringList({"3", "1", "0", "0"}));
        QVERIFY(!f.panel->isRefreshPending());
        QCOMPARE(f.panel->countForRow(0), 3);

        f.core.setContext(f.space.context());
        // wait() needs a further signal and is not satisfied by the earlier one, so the counts
        // below are those of the second switch.
        QVERIFY(refreshed.wait(pk::test::kWaitMs));
        QCOMPARE(f.counts(), QStringList({"8", "2", "3", "1"}));
        // One signal for each of the two switches.
        QCOMPARE(refreshed.count(), 2);
    }

    // Counts read for a catalog the panel has left never land, nor do
    // counts older than a refresh made since.
    void staleCountsNeverLand()
    {
        CatalogFixture f;
        // The three catalogs hold 8, 3 and 4 photos, so the first count alone tells which catalog
        // a result came from.
        LibraryWorkspace other(pk::test::fivePhotos().mid(0, 3));
        LibraryWorkspace third(pk::test::fivePhotos().mid(0, 4));
        QSignalSpy refreshed(f.panel.get(), &CatalogPanel::countsRefreshed);
        QList<QStringList> shown;
        // Records the rows at every signal, so a stale result shows up even if a newer one
        // replaces it at once.
        connect(f.panel.get(), &CatalogPanel::countsRefreshed, this, [&] { shown << f.counts(); });

        // Through the other catalog straight on to the third.
        f.core.setContext(other.context());
        f.core.setContext(third.context());
        QVERIFY(refreshed.wait(pk::test::kWaitMs));
        // Exactly one entry, from the third catalog; a landed result of the one passed through
        // would have added a row starting with "3".
        QCOMPARE(shown, QList<QStringList>({{"4", "0", "0", "0"}}));
        QTRY_VERIFY(!f.panel->isRefreshPending());

        // A change counted at once wins over the read still running.
        f.core.setContext(other.context());
        QVERIFY(f.panel->isRefreshPending());
        QVERIFY(other.catalog()->removePhotos({other.ids.at(0)}));
        // 3 - 1 = 2, read with no wait: the removal counts directly and also ends the pending
        // state.
        QCOMPARE(f.counts(), QStringList({"2", "0", "0", "0"}));
        QVERIFY(!f.panel->isRefreshPending());
        // Leaving the catalog waits for the read still running; its result
        // is dropped.
        f.core.setContext(pk::ui::ModuleContext());
        // Gives a late result the chance to be delivered. The list still has one entry, so neither
        // the direct count nor leaving the catalog emitted countsRefreshed.
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(f.counts(), QStringList({"0", "0", "0", "0"}));
    }

    // A panel hidden at the switch reads when it is shown.
    void aHiddenPanelCountsWhenShown()
    {
        CatalogFixture f;
        LibraryWorkspace other(pk::test::fivePhotos().mid(0, 3));
        f.panel->hide();
        f.core.setContext(other.context());
        // While hidden, the panel still drops the old counts at once, but the new ones stay
        // pending.
        QCOMPARE(f.counts(), QStringList({"", "", "", ""}));
        QVERIFY(f.panel->isRefreshPending());
        QSignalSpy refreshed(f.panel.get(), &CatalogPanel::countsRefreshed);
        f.panel->show();
        QVERIFY(refreshed.wait(pk::test::kWaitMs));
        QCOMPARE(f.counts(), QStringList({"3", "0", "0", "0"}));
        // other is declared after the fixture and so is destroyed before it; the controller has to
        // let go of that catalog first.
        f.core.setContext(pk::ui::ModuleContext());
    }

    // A catalog whose file cannot be opened a second time is counted on the
    // controller's own connection.
    void countsWithoutASecondConnection()
    {
        CatalogFixture f;
        LibraryWorkspace other(pk::test::fivePhotos().mid(0, 3));
        const QString path = other.catalog()->path();
        // The open connection goes on working on the renamed file, but nothing can be opened under
        // the old path any more. The counts can then come only through the connection that is
        // already open.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        QSignalSpy refreshed(f.panel.get(), &CatalogPanel::countsRefreshed);
        f.core.setContext(other.context());
        QVERIFY(refreshed.wait(pk::test::kWaitMs));
        QCOMPARE(f.counts(), QStringList({"3", "0", "0", "0"}));
        // Leaves the catalog before the file gets its old name back and before other is destroyed.
        f.core.setContext(pk::ui::ModuleContext());
        QVERIFY(QFile::rename(path + QStringLiteral(".moved"), path));
    }
};

PK_TEST_CLASS(TestCatalogPanel)
#include "tst_catalogpanel.moc"
