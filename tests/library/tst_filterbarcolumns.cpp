// The filter bar's metadata columns over a real catalog of varied photos:
// adding, removing and re-fielding columns, the cascade from left to right,
// the "All" row, counts and texts, stored selections matched across JSON
// number and text forms, the refill timer, and every value row checked end
// to end against the photo list it selects; the values read in the
// background, an earlier read's values dropped.
#include "filterfixture.h"
#include "manykeywords.h"
#include "testmain.h"
#include "ui/theme/theme.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

using pk::catalog::FilterField;
using pk::catalog::FilterValue;
using pk::test::FilterFixture;
using pk::ui::FilterColumn;

namespace {

// Reduces columns to their field numbers so that a whole layout compares in one line. The
// fixture's default reads {13, 16, 17, 9}, shown by the choosers as Date, Camera, Lens and Label.
QList<int> fieldIds(const QList<FilterColumn> &columns)
{
    QList<int> ids;
    for (const FilterColumn &column : columns)
        ids << column.fieldId;
    return ids;
}

// Every value row of a tree, depth first.
QList<QTreeWidgetItem *> valueRows(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> rows;
    // A lambda held in an auto variable cannot call itself by name; std::function, captured by
    // reference, makes the recursion possible.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        // Role UserRole + 1 marks a value row, while UserRole holds the value itself. The "All"
        // row lacks the marker and is therefore left out.
        if (item->data(0, Qt::UserRole + 1).toBool())
            rows << item;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return rows;
}

// Child rows are not included: a date column gives its "All" row and the years, but no months or
// days.
QStringList topLevelTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QTreeWidgetItem *rowWithText(QTreeWidget *tree, const QString &text)
{
    // The search goes through child rows too and compares the whole text of column 0. If several
    // rows read the same, such as a day "5" in two months, the first one found is returned; with
    // no match the result is null.
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

void clickRow(QTreeWidget *tree, QTreeWidgetItem *item, Qt::KeyboardModifiers modifiers = {})
{
    // visualItemRect() is relative to the viewport and is of use only for a row in view, hence the
    // scrolling first. Item views receive their mouse events on the viewport, so the click goes
    // there and not to the tree.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(item).center());
}

// The first photo whose camera is not camera.
pk::catalog::PhotoId photoNotFrom(FilterFixture &f, const QString &camera)
{
    for (pk::catalog::PhotoId id : std::as_const(f.ids)) {
        if (f.ws.catalog()->photo(id).cameraModel != camera)
            return id;
    }
    // 0 stands for "no such photo"; the callers' checks treat it as a failure.
    return 0;
}

// Sets a photo's camera through a plain SQLite connection, past the
// catalog and its signals.
bool setCameraPastTheCatalog(const QString &catalogPath, pk::catalog::PhotoId id, const QString &camera)
{
    const QString name = QStringLiteral("past-the-catalog");
    bool ok = false;
    {
        // The inner block ends the life of the connection object and the query before
        // removeDatabase() runs. Qt warns that a connection is still in use if either of them
        // outlives that call. The name of its own keeps this connection apart from the default
        // one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogPath);
        if (db.open()) {
            QSqlQuery update(db);
            ok = update.prepare(QStringLiteral("UPDATE photos SET camera_model = ? WHERE id = ?"));
            update.addBindValue(camera);
            update.addBindValue(id);
            // ok becomes true only if opening, preparing and executing all succeed. The values are
            // bound by position: the camera first, then the id.
            ok = ok && update.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

namespace pk::ui {

// Starts the bar's column refill at once, as its timer does.
class FilterBarTest
{
public:
    static void refresh(FilterBar &bar) { bar.refreshColumnValues(); }
};

} // namespace pk::ui

// Tests of the metadata columns. A change to the query or the catalog asks for a refill, which
// ends later, so a test has to wait before it reads rows: on isColumnRefreshPending(), on
// columnValuesShown, on a tree's modelReset or through waitForFill(). The query's columns and the
// photo list, by contrast, are checked straight after a selection. Row 0 of a tree is its "All"
// row, and text 1 of a row is its photo count.
class TestFilterBarColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    // A refill returns at once: the columns keep their rows until the
    // values, counted on the bar's own thread, arrive with the change.
    void columnCountsArriveFromTheBackground()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        // Any fill that showColumns() set off has to be over first; otherwise it could finish
        // later and be mistaken for the one this test starts.
        QTRY_VERIFY(!f.bar->isColumnRefreshPending());
        const QString camera = QStringLiteral("X-T4");
        const int before = rowWithText(f.tree(1), camera)->text(1).toInt();
        const pk::catalog::PhotoId other = photoNotFrom(f, camera);
        QVERIFY(other);
        // Written behind the catalog's back, the new camera sets off no refill by itself. The rows
        // can change only through the explicit refresh below.
        QVERIFY(setCameraPastTheCatalog(f.ws.catalog()->path(), other, camera));

        QSignalSpy shown(f.bar.get(), &pk::ui::FilterBar::columnValuesShown);
        pk::ui::FilterBarTest::refresh(*f.bar);
        QVERIFY(f.bar->isColumnRefreshPending());
        // No event has been processed since the refresh, so the old count must still be there. A
        // refill that read its values on the spot would already show the new one.
        QCOMPARE(rowWithText(f.tree(1), camera)->text(1).toInt(), before);
        QVERIFY(shown.wait(pk::test::kWaitMs));
        // The changed photo had another camera before, so this row gains exactly one.
        QCOMPARE(rowWithText(f.tree(1), camera)->text(1).toInt(), before + 1);
        QVERIFY(!f.bar->isColumnRefreshPending());
    }

    // A refill asked for while another is being read drops the earlier
    // one's values: the columns are filled once, with the newer values.
    void anEarlierRefillIsDropped()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        QTRY_VERIFY(!f.bar->isColumnRefreshPending());
        const QString camera = QStringLiteral("X-T4");
        const int before = rowWithText(f.tree(1), camera)->text(1).toInt();
        // Both spies start after the first fill has settled, so they count what the two refreshes
        // below bring and nothing else.
        QSignalSpy shown(f.bar.get(), &pk::ui::FilterBar::columnValuesShown);
        QSignalSpy resets(f.tree(1)->model(), &QAbstractItemModel::modelReset);

        pk::ui::FilterBarTest::refresh(*f.bar);
        QVERIFY(setCameraPastTheCatalog(f.ws.catalog()->path(), photoNotFrom(f, camera), camera));
        // The camera changes between the two refreshes, so the first may have read the old values
        // while the second reads the new ones.
        pk::ui::FilterBarTest::refresh(*f.bar);
        QTRY_VERIFY(!f.bar->isColumnRefreshPending());
        // The final count alone could not tell a dropped fill from one that was shown and then
        // overwritten. One signal and one model reset for two refreshes show that the first never
        // reached the tree.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(rowWithText(f.tree(1), camera)->text(1).toInt(), before + 1);
    }

    // A column of many values is put into its tree a slice at a time: the
    // event loop runs between slices (a call posted while the rows go in
    // runs while the column holds only some of them), the bar counts as
    // busy until the last slice, and then every value is there, once.
    void manyValuesGoInBetweenTurnsOfTheEventLoop()
    {
        FilterFixture f;
        constexpr int kMany = 45000;
        QVERIFY(pk::test::insertManyKeywords(f.ws.catalog()->path(), f.ids.first(), kMany));
        QVERIFY(f.showColumns());
        QComboBox *chooser = f.fieldChooser(1);
        chooser->setCurrentIndex(chooser->findText(QStringLiteral("Keyword")));
        // The wait is given its own limit in place of Qt's default, as this fill puts in tens of
        // thousands of rows.
        QTRY_VERIFY_WITH_TIMEOUT(!f.bar->isColumnRefreshPending(), pk::test::kWaitMs);
        QTreeWidget *keywords = f.tree(1);
        // The "All" row and the keywords the photos already had are counted too, so the total is
        // above kMany. Later it is the yardstick for a complete refill.
        const int total = keywords->topLevelItemCount();
        QVERIFY2(total > kMany, qPrintable(QString::number(total)));

        // Each insertion posts a probe (one at a time) that notes how many
        // rows the column held when the event loop came round to it.
        QList<int> seen;
        QList<bool> busy;
        bool probing = false;
        const auto watching = connect(keywords->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            // With one probe under way further insertions are ignored; without this flag every
            // insertion signal would queue a call of its own.
            if (probing)
                return;
            probing = true;
            // A queued call runs only when control is back in the event loop. A direct call would
            // run inside the insertion and prove nothing about turns between slices.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    probing = false;
                    seen << keywords->topLevelItemCount();
                    busy << f.bar->isColumnRefreshPending();
                },
                Qt::QueuedConnection);
        });
        QSignalSpy shown(f.bar.get(), &pk::ui::FilterBar::columnValuesShown);
        pk::ui::FilterBarTest::refresh(*f.bar);
        QVERIFY(shown.wait(pk::test::kWaitMs));
        // The last probe can still be queued when the fill ends. It writes to local variables by
        // reference, so it has to run before they are read and before the function returns.
        QTRY_VERIFY(!probing);
        disconnect(watching);

        QCOMPARE(shown.count(), 1);
        // The same total as before the refill means that no row was lost and none was added twice.
        QCOMPARE(keywords->topLevelItemCount(), total);
        QVERIFY(!f.bar->isColumnRefreshPending());
        QVERIFY2(pk::test::filledBetweenTurns(seen, busy, total),
                 qPrintable(QStringLiteral("rows seen between turns: %1").arg(seen.size())));
        QVERIFY(rowWithText(keywords, QStringLiteral("Many 00000")));
        // The numbers are five digits wide, from 00000 to 44999, so this and the line above check
        // both ends of the inserted range.
        QVERIFY(rowWithText(keywords, QStringLiteral("Many %1").arg(kMany - 1)));
    }

    void addingAndRemovingColumns()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        QCOMPARE(f.fieldChooser(0)->count(), 13);
        QToolButton *add = f.button(QStringLiteral("filterAddColumn"));
        QToolButton *remove = f.button(QStringLiteral("filterRemoveColumn"));
        QTest::mouseClick(add, Qt::LeftButton);
        // The new column comes with a field that no other column shows yet: after Date, Camera,
        // Lens and Label it is 18, ISO.
        QCOMPARE(fieldIds(f.query()->columns()), (QList<int>{13, 16, 17, 9, 18}));
        QCOMPARE(f.fieldChooser(4)->currentText(), QStringLiteral("ISO"));
        // Three more columns after the fifth bring the bar to eight, with fields 19, 20 and 21.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(fieldIds(f.query()->columns()), (QList<int>{13, 16, 17, 9, 18, 19, 20, 21}));
        // Eight is the upper limit, so this click must change neither the query nor the number of
        // trees.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(f.query()->columns().size(), 8);
        QCOMPARE(f.bar->findChildren<QTreeWidget *>().size(), 8);
        // Seven clicks are enough to get from eight columns to one. The other two check that the
        // last column cannot be removed.
        for (int i = 0; i < 9; ++i)
            QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(fieldIds(f.query()->columns()), QList<int>{13});
        QCOMPARE(f.bar->findChildren<QTreeWidget *>().size(), 1);
        // Trees are named by position, starting at filterColumn0, so a leftover second tree would
        // be found under this name.
        QVERIFY(!f.bar->findChild<QTreeWidget *>(QStringLiteral("filterColumn1")));
    }

    void changingAFieldDropsItsSelectionAndLaterOnes()
    {
        FilterFixture f;
        QJsonObject filter = f.query()->filterJson();
        QJsonArray columns;
        // Fields 13, 16, 17 and 9 are the default layout, now with a selection in every column, so
        // that each loss or survival can be seen.
        columns.append(QJsonObject{{"fieldId", 13}, {"selected", QJsonArray{"2023"}}});
        columns.append(QJsonObject{{"fieldId", 16}, {"selected", QJsonArray{"EOS R5"}}});
        columns.append(QJsonObject{{"fieldId", 17}, {"selected", QJsonArray{"RF24-70mm F2.8"}}});
        columns.append(QJsonObject{{"fieldId", 9}, {"selected", QJsonArray{"red"}}});
        filter.insert(QStringLiteral("columns"), columns);
        filter.insert(QStringLiteral("metadataOn"), true);
        f.query()->setFilterJson(filter);

        QComboBox *chooser = f.fieldChooser(1);
        chooser->setCurrentIndex(chooser->findText(QStringLiteral("Keyword")));
        const QList<FilterColumn> now = f.query()->columns();
        // Only column 1 changes its field, from 16 to 26. Its own selection belonged to cameras
        // and goes; those of columns 2 and 3 go too, though their fields stay, because they were
        // made under the old column 1. Column 0, to the left, keeps its year.
        QCOMPARE(fieldIds(now), (QList<int>{13, 26, 17, 9}));
        QCOMPARE(now[0].selected, QVariantList{QStringLiteral("2023")});
        QVERIFY(now[1].selected.isEmpty());
        QVERIFY(now[2].selected.isEmpty());
        QVERIFY(now[3].selected.isEmpty());
    }

    void aYearNarrowsTheColumnsToItsRight()
    {
        FilterFixture f;
        f.bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.bar.get()));
        QVERIFY(f.showColumns());
        QCOMPARE(topLevelTexts(f.tree(1)), (QStringList{"All (3 values)", "EOS R5", "X-T4", "Z 8"}));

        clickRow(f.tree(0), rowWithText(f.tree(0), QStringLiteral("2023")));
        // The selection is in the query right after the click; only the other columns' values
        // arrive later, hence the wait that follows.
        QCOMPARE(f.query()->columns()[0].selected, QVariantList{QStringLiteral("2023")});
        QVERIFY(f.waitForFill());
        QCOMPARE(topLevelTexts(f.tree(1)), (QStringList{"All (2 values)", "EOS R5", "Z 8"}));
        // Three photos from the EOS R5 and one from the Z 8 make up the four photos listed below.
        // The X-T4 has none in 2023, so its row is gone.
        QCOMPARE(rowWithText(f.tree(1), QStringLiteral("EOS R5"))->text(1), QStringLiteral("3"));
        QCOMPARE(rowWithText(f.tree(1), QStringLiteral("Z 8"))->text(1), QStringLiteral("1"));
        QCOMPARE(f.ws.list->rowCount(), 4);
        // The year's own column still lists every year.
        QCOMPARE(topLevelTexts(f.tree(0)), (QStringList{"All (3 values)", "2023", "2024", "Unknown"}));
    }

    void aSelectionSwitchesTheMetadataSectionOn()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        // showColumns() had switched the section on, so this click switches it off and hides the
        // trees.
        QTest::mouseClick(f.button(QStringLiteral("filterMetadata")), Qt::LeftButton);
        QVERIFY(!f.query()->filter().metadataOn);
        // The hidden trees keep their rows; a selection made in one counts.
        QTreeWidgetItem *camera = rowWithText(f.tree(1), QStringLiteral("X-T4"));
        QVERIFY(camera);
        // setCurrentItem() selects the row as well, and unlike a mouse click it does not need the
        // tree to be on screen.
        f.tree(1)->setCurrentItem(camera);
        QVERIFY(f.query()->filter().metadataOn);
        QCOMPARE(f.query()->columns()[1].selected, QVariantList{QStringLiteral("X-T4")});
        QCOMPARE(f.ws.list->rowCount(), 3);
        QVERIFY(f.button(QStringLiteral("filterMetadata"))->isChecked());
    }

    void theAllRowWithValuesSelectsEverything()
    {
        FilterFixture f;
        f.bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.bar.get()));
        QVERIFY(f.showColumns());
        QTreeWidget *tree = f.tree(1);
        clickRow(tree, rowWithText(tree, QStringLiteral("Z 8")));
        QCOMPARE(f.query()->columns()[1].selected, QVariantList{QStringLiteral("Z 8")});
        QVERIFY(f.waitForFill());
        // The row is looked up again: a refill resets the tree's model, so an item pointer taken
        // before it may no longer be valid.
        clickRow(tree, rowWithText(tree, QStringLiteral("EOS R5")), Qt::ControlModifier);
        QCOMPARE(f.query()->columns()[1].selected.size(), 2);
        QVERIFY(f.waitForFill());
        clickRow(tree, tree->topLevelItem(0), Qt::ControlModifier);
        // Ctrl adds the "All" row to Z 8 and EOS R5, which makes three selected rows in the tree.
        // In the query "All" wins over the single values: an empty selection, which lets every
        // photo through.
        QCOMPARE(tree->selectedItems().size(), 3);
        QVERIFY(f.query()->columns()[1].selected.isEmpty());
        QCOMPARE(f.ws.list->rowCount(), f.ids.size());
    }

    void aKeywordColumnCountsPhotosOnceInItsAllRow()
    {
        FilterFixture f;
        QList<FilterColumn> columns = f.query()->columns();
        columns[1] = FilterColumn{int(FilterField::Keyword), {}};
        f.query()->setColumns(columns);
        // 3 June 2023: one photo with three keywords, one with two.
        f.query()->setColumnSelection(0, {QStringLiteral("2023-06-03")});
        QVERIFY(f.waitForFill());
        QTreeWidget *tree = f.tree(1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("All (4 values)"));
        // The value rows below add up to 2 + 1 + 1 + 1 = 5, as a photo counts under each of its
        // keywords. The "All" row must still say 2, the number of photos.
        QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("2"));
        QCOMPARE(rowWithText(tree, QStringLiteral("Beach"))->text(1), QStringLiteral("2"));
        QCOMPARE(rowWithText(tree, QStringLiteral("Family"))->text(1), QStringLiteral("1"));
        QCOMPARE(rowWithText(tree, QStringLiteral("Friends"))->text(1), QStringLiteral("1"));
        QCOMPARE(rowWithText(tree, QStringLiteral("Mountain"))->text(1), QStringLiteral("1"));
        // Both photos of that day share one lens and carry two labels (red and none).
        QCOMPARE(f.tree(2)->topLevelItem(0)->text(0), QStringLiteral("All (1 value)"));
        // "No label" counts as a value of its own next to red, which makes two. The lens column
        // above checks the singular, "1 value".
        QCOMPARE(f.tree(3)->topLevelItem(0)->text(0), QStringLiteral("All (2 values)"));
        QCOMPARE(f.tree(3)->topLevelItem(0)->text(1), QStringLiteral("2"));
    }

    void twelveValuesReadAsTwelve()
    {
        // The test builds its own workspace because it needs twelve photos with twelve different
        // ISO values, 100 to 1200.
        pk::test::LibraryWorkspace ws;
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < 12; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = ws.folderId;
            record.fileName = QStringLiteral("p%1.jpg").arg(i);
            record.fileType = QStringLiteral("JPG");
            record.iso = 100 * (i + 1);
            records << record;
        }
        QVERIFY(!ws.catalog()->addPhotos(records).isEmpty());
        pk::ui::LibraryCore core;
        core.setContext(ws.context());
        pk::ui::FilterBar bar(&core);
        core.query()->setColumns({FilterColumn{int(FilterField::Iso), {}}});
        auto *tree = bar.findChild<QTreeWidget *>(QStringLiteral("filterColumn0"));
        // The tree exists as soon as the columns are set, before it has any values. The spy is
        // attached ahead of switching the section on, so the first fill cannot slip past it.
        QSignalSpy reset(tree->model(), &QAbstractItemModel::modelReset);
        core.query()->setFilterSections(false, false, true);
        QVERIFY(reset.wait(pk::test::kWaitMs));
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("All (12 values)"));
        QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("12"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("ISO 100"));
        // Row 12 is the last, after "All" in row 0. The order is by number: sorted as text, "ISO
        // 1000" would come right after "ISO 100" and "ISO 1200" would not be last.
        QCOMPARE(tree->topLevelItem(12)->text(0), QStringLiteral("ISO 1200"));
        // With nothing selected in the query, the "All" row is the one shown as selected.
        QVERIFY(tree->topLevelItem(0)->isSelected());
    }

    void storedSelectionsMatchAcrossNumberAndTextForms_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("row");
        QTest::newRow("3 and the rating 3") << int(FilterField::Rating) << QJsonValue(3) << QStringLiteral("★★★");
        QTest::newRow("50 and the focal length 50.0")
            << int(FilterField::FocalLength) << QJsonValue(50) << QStringLiteral("50 mm");
        // The year's value is text while the stored one is a number; the ISO row below is the
        // opposite case. Both must still find their row.
        QTest::newRow("2024 and the year \"2024\"") << int(FilterField::CaptureDate) << QJsonValue(2024)
                                                  << QStringLiteral("2024");
        QTest::newRow("\"800\" and the ISO 800") << int(FilterField::Iso) << QJsonValue(QStringLiteral("800"))
                                               << QStringLiteral("ISO 800");
    }

    void storedSelectionsMatchAcrossNumberAndTextForms()
    {
        QFETCH(int, field);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, row);
        FilterFixture f;
        QJsonObject filter = f.query()->filterJson();
        filter.insert(QStringLiteral("metadataOn"), true);
        // A single column is stored, so the field under test is always in tree 0.
        filter.insert(QStringLiteral("columns"),
                      QJsonArray{QJsonObject{{"fieldId", field}, {"selected", QJsonArray{stored}}}});
        f.query()->setFilterJson(filter);
        QVERIFY(f.waitForFill());
        const QList<QTreeWidgetItem *> selected = f.tree(0)->selectedItems();
        QCOMPARE(selected.size(), 1);
        // The text is compared too, since a size of 1 would also hold if the "All" row were the
        // one selected.
        QCOMPARE(selected.first()->text(0), row);
    }

    void aSelectedDayShowsWithItsMonthAndYearOpen()
    {
        FilterFixture f;
        f.query()->setColumnSelection(0, {QStringLiteral("2024-03-05")});
        QVERIFY(f.waitForFill());
        const QList<QTreeWidgetItem *> selected = f.tree(0)->selectedItems();
        QCOMPARE(selected.size(), 1);
        QTreeWidgetItem *day = selected.first();
        // The value is the full date, but each level shows only its own part: 2024, then March,
        // then 5.
        QCOMPARE(day->text(0), QStringLiteral("5"));
        QCOMPARE(day->text(1), QStringLiteral("2"));
        QVERIFY(day->parent()->isExpanded());
        QCOMPARE(day->parent()->text(0), QStringLiteral("March"));
        QVERIFY(day->parent()->parent()->isExpanded());
        QCOMPARE(day->parent()->parent()->text(0), QStringLiteral("2024"));
        // Only the path to the selected day is opened; a year without a selection stays closed.
        QVERIFY(!rowWithText(f.tree(0), QStringLiteral("2023"))->isExpanded());
        QVERIFY(!f.tree(0)->topLevelItem(0)->isSelected());
    }

    // Every row of every column shows its count on the right in the dimmed
    // text colour, the "All" row as the value rows, children included; a
    // value row holds its value and the marker that sets it apart.
    void countsShowDimmedOnTheRight()
    {
        FilterFixture f;
        f.bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.bar.get()));
        QVERIFY(f.showColumns());
        const QColor dim = pk::ui::Theme::color(pk::ui::Theme::textDim);
        // Counts the rows looked at, so that the test cannot pass on nearly empty trees.
        int checked = 0;
        for (int column = 0; column < 4; ++column) {
            QTreeWidget *tree = f.tree(column);
            const QList<QTreeWidgetItem *> rows = QList<QTreeWidgetItem *>{tree->topLevelItem(0)} + valueRows(tree);
            QVERIFY(rows.size() > 1);
            for (QTreeWidgetItem *row : rows) {
                QCOMPARE(row->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
                QCOMPARE(row->foreground(1).color(), dim);
                // toInt() gives 0 for text that is not a number, so this catches an unreadable
                // count as well as a value listed without photos.
                QVERIFY(row->text(1).toInt() > 0);
                // The view paints from the model, so the same facts are read through an index too
                // and must agree with the item.
                const QModelIndex count = tree->indexFromItem(row, 1);
                QCOMPARE(count.data(Qt::DisplayRole).toString(), row->text(1));
                QCOMPARE(count.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
                ++checked;
            }
            for (QTreeWidgetItem *row : valueRows(tree)) {
                // The value behind "Unknown" can be an empty text, which is still a valid
                // QVariant; an invalid one would mean that the row was never given a value.
                QVERIFY(row->data(0, Qt::UserRole).isValid());
                QCOMPARE(tree->indexFromItem(row, 0).data(Qt::DisplayRole).toString(), row->text(0));
                QVERIFY(!row->text(0).isEmpty());
            }
            QVERIFY(!tree->topLevelItem(0)->data(0, Qt::UserRole + 1).toBool());
        }
        QVERIFY(checked > 20);
    }

    void everyValueRowSelectsExactlyItsCount()
    {
        FilterFixture f;
        f.bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.bar.get()));
        QVERIFY(f.showColumns());
        // The rows are kept as plain copies, not as item pointers, because the loop below refills
        // the trees again and again.
        struct Row
        {
            int column;
            QVariant value;
            QString text;
            int count;
        };
        QList<Row> rows;
        for (int column = 0; column < 4; ++column) {
            for (QTreeWidgetItem *item : valueRows(f.tree(column)))
                rows << Row{column, item->data(0, Qt::UserRole), item->text(0), item->text(1).toInt()};
        }
        QVERIFY(rows.size() > 20);
        for (const Row &row : std::as_const(rows)) {
            // The selection from the previous round has to go, or it would narrow the columns to
            // its right and hide rows. Metadata is then switched on again, since the columns are
            // refilled only while it is on.
            f.query()->clearFilters();
            f.query()->setFilterSections(false, false, true);
            QVERIFY(f.waitForFill());
            QTreeWidget *tree = f.tree(row.column);
            QTreeWidgetItem *item = nullptr;
            for (QTreeWidgetItem *candidate : valueRows(tree)) {
                if (candidate->data(0, Qt::UserRole) == row.value && candidate->text(0) == row.text)
                    item = candidate;
            }
            QVERIFY(item);
            tree->setCurrentItem(item);
            // The photo list is read without waiting: it follows the selection at once, and only
            // the column values come from the background. The message names the column and the
            // row, as the loop covers them all.
            QVERIFY2(f.ws.list->rowCount() == row.count,
                     qPrintable(QStringLiteral("column %1, %2: %3 listed, %4 counted")
                                    .arg(row.column)
                                    .arg(row.text)
                                    .arg(f.ws.list->rowCount())
                                    .arg(row.count)));
        }
    }

    void valueTexts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        auto row = [](const char *name, FilterField field, const QVariant &value, const QString &label,
                      const QString &text) { QTest::newRow(name) << int(field) << value << label << text; };
        row("rating 3", FilterField::Rating, 3, "3", QString(3, QChar(0x2605)));
        // Zero reads differently by field: a rating of 0 is "Unrated", a flag of 0 "Unflagged",
        // while ISO, aperture and shutter speed of 0 are "Unknown".
        row("rating 0", FilterField::Rating, 0, "0", "Unrated");
        // The text follows the value and not the label here: "Pick" comes in and "Picked" goes
        // out.
        row("picked", FilterField::Flag, 1, "Pick", "Picked");
        row("rejected", FilterField::Flag, -1, "Rejected", "Rejected");
        row("unflagged", FilterField::Flag, 0, "Unflagged", "Unflagged");
        row("purple", FilterField::Label, "purple", "purple", "Purple");
        row("no label", FilterField::Label, "", "", "No Label");
        // A label text that is not one of the known colours passes through unchanged, without a
        // capital.
        row("another label text", FilterField::Label, "orange", "orange", "orange");
        row("nef", FilterField::FileType, "nef", "nef", "NEF");
        row("no file type", FilterField::FileType, "", "", "Unknown");
        row("iso 0", FilterField::Iso, 0, "0", "Unknown");
        row("iso 200", FilterField::Iso, 200, "200", "ISO 200");
        row("aperture 2.8", FilterField::Aperture, 2.8, "2.8", "f/2.8");
        row("aperture 0", FilterField::Aperture, 0.0, "0", "Unknown");
        row("focal length 50", FilterField::FocalLength, 50.0, "50", "50 mm");
        row("focal length 5.65", FilterField::FocalLength, 5.65, "5.65", "5.65 mm");
        // The value is 0.004 seconds and is shown as a fraction, since 1 / 0.004 = 250.
        row("1/250 s", FilterField::ExposureTime, 1.0 / 250, "0.004", "1/250 s");
        row("no shutter speed", FilterField::ExposureTime, 0.0, "0", "Unknown");
        row("edited", FilterField::HasAdjustments, true, "Yes", "Edited");
        row("unedited", FilterField::HasAdjustments, false, "No", "Unedited");
        // For a month the label is shown, as the value "2024-03" is meant for matching. The camera
        // row further down is the reverse: its label is empty, so the value is shown.
        row("a month", FilterField::CaptureDate, "2024-03", "March", "March");
        row("undated", FilterField::CaptureDate, "", "", "Unknown");
        row("a keyword", FilterField::Keyword, 5, "Beach", "Beach");
        row("a camera without label", FilterField::Camera, "Z 8", "", "Z 8");
        row("no lens", FilterField::Lens, "", "", "Unknown");
    }

    void valueTexts()
    {
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(QString, label);
        QFETCH(QString, text);
        FilterValue entry;
        entry.value = value;
        entry.label = label;
        QCOMPARE(pk::ui::filterValueText(field, entry), text);
    }

    void aBurstOfCatalogChangesRefreshesOnce()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        QSignalSpy refills(f.tree(0)->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(&f.core, &pk::ui::LibraryCore::photosChanged);
        for (int i = 0; i < 20; ++i) {
            const pk::catalog::PhotoId id = f.ids[i % f.ids.size()];
            // Adding 1 modulo 6 keeps the rating between 0 and 5 and always makes it differ from
            // the old one, 5 going back to 0, so each of the twenty calls is a real change.
            QVERIFY(f.ws.catalog()->setRating({id}, (f.ws.catalog()->photo(id).rating + 1) % 6));
        }
        // All twenty signals have arrived before the event loop runs again, so the refill timer
        // sees them as one burst.
        QCOMPARE(changes.count(), 20);
        QVERIFY(refills.wait(pk::test::kWaitMs));
        // A further 300 ms without a reset shows that no second refill was waiting behind the
        // first.
        QVERIFY(!refills.wait(300));
        QCOMPARE(refills.count(), 1);
    }

    void nothingRefreshesWhileMetadataIsOff()
    {
        FilterFixture f;
        QVERIFY(f.showColumns());
        QTest::mouseClick(f.button(QStringLiteral("filterMetadata")), Qt::LeftButton);
        QSignalSpy refills(f.tree(0)->model(), &QAbstractItemModel::modelReset);
        QVERIFY(f.ws.catalog()->setRating({f.ids[0]}, 5));
        // Nothing may happen in this time: with the section off a catalog change does not refill
        // the columns, and the old rows stay as they are.
        QVERIFY(!refills.wait(300));
        QCOMPARE(f.tree(0)->topLevelItem(0)->text(0), QStringLiteral("All (3 values)"));
        QTest::mouseClick(f.button(QStringLiteral("filterMetadata")), Qt::LeftButton);
        // Switching the section back on must bring the refill that was held back, or the rows
        // would stay out of date.
        QVERIFY(refills.wait(pk::test::kWaitMs));
    }

    void storedColumnsOutOfRange_data()
    {
        QTest::addColumn<QJsonArray>("columns");
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<QStringList>("choosers");
        QJsonArray nine;
        for (int i = 0; i < 9; ++i)
            nine.append(QJsonObject{{"fieldId", 18}});
        // The query keeps the stored 3, although no chooser offers it, and the chooser falls back
        // to Date. That is why fields and chooser texts are given as separate lists.
        QTest::newRow("a field no chooser carries shows Date")
            << QJsonArray{QJsonObject{{"fieldId", 3}}, QJsonObject{{"fieldId", 16}}} << QList<int>{3, 16}
            << QStringList{"Date", "Camera"};
        QTest::newRow("no columns keeps the current ones")
            << QJsonArray{} << QList<int>{13, 16, 17, 9} << QStringList{"Date", "Camera", "Lens", "Label"};
        // Everything after the eighth column is cut off. Repeating one field is accepted when it
        // comes from stored data.
        QTest::newRow("nine columns keep eight") << nine << QList<int>(8, 18) << QStringList(8, "ISO");
    }

    void storedColumnsOutOfRange()
    {
        QFETCH(QJsonArray, columns);
        QFETCH(QList<int>, fields);
        QFETCH(QStringList, choosers);
        FilterFixture f;
        QJsonObject filter = f.query()->filterJson();
        filter.insert(QStringLiteral("columns"), columns);
        filter.insert(QStringLiteral("metadataOn"), true);
        f.query()->setFilterJson(filter);
        QCOMPARE(fieldIds(f.query()->columns()), fields);
        QStringList shown;
        for (int i = 0; i < fields.size(); ++i)
            shown << f.fieldChooser(i)->currentText();
        QCOMPARE(shown, choosers);
        QCOMPARE(f.bar->findChildren<QTreeWidget *>().size(), fields.size());
        // The fill has to finish for these layouts too, including the column whose field no
        // chooser offers.
        QVERIFY(f.waitForFill());
    }
};

PK_TEST_CLASS(TestFilterBarColumns)
#include "tst_filterbarcolumns.moc"
