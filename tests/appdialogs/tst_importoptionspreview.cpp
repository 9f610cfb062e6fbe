// The import dialog's destination preview and destinationFolders: branches
// per date path with their counts, folders not on disk in italics, the
// total, unticked photos, add mode, the root "/" and date formats that try
// to leave the root.
#include "importdialogfixture.h"

#include "windowtestenv.h"

#include <QLineEdit>

using pk::services::ImportCandidate;
using pk::services::ImportOptions;
using pk::test::ImportFixture;
using pk::ui::ImportDialog;

using FolderCounts = QList<QPair<QString, int>>;
// The "expected" column of formatsStayBelowTheRoot_data keeps its values in QVariants, which need
// FolderCounts known to the meta-type system. The macro has to stand at global scope, so it comes
// before the anonymous namespace.
Q_DECLARE_METATYPE(FolderCounts)

namespace {

QTreeWidget *preview(const ImportDialog *dialog)
{
    return pk::test::child<QTreeWidget>(dialog, "import.destinationPreview");
}

// The tree as lines "depth name count", italics marked with "*".
QStringList treeLines(const QTreeWidget *tree)
{
    QStringList lines;
    // A std::function instead of auto, because the lambda calls itself by name for the children.
    std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item, int depth) {
        // A new folder 2024 at depth 1 without a count becomes "1 2024* ". The space before an
        // empty count stays, so expected lines must end in it. The three texts go in through a
        // single arg call, so a percent sign in a folder name is not taken for a placeholder.
        lines.append(QStringLiteral("%1 %2%3 %4")
                         .arg(depth)
                         .arg(item->text(0), item->font(0).italic() ? QStringLiteral("*") : QString(), item->text(1)));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// Photos taken on these days (camera wall clock, marked UTC).
QList<ImportCandidate> photosOn(const ImportFixture &f, const QList<QDate> &days)
{
    // The index goes into both the file name and the minute, so two photos of the same day stay
    // distinct: three days give IMG_0.jpg to IMG_2.jpg, taken at 10:00, 10:01 and 10:02. As it is
    // used as a minute, the list must stay below 61 days.
    QList<ImportCandidate> candidates;
    for (int i = 0; i < int(days.size()); ++i) {
        const QDate day = days[i];
        candidates.append(pk::test::candidateFor(f.tree.path(QStringLiteral("card/IMG_%1.jpg").arg(i)),
                                                 pk::test::wallClock(day.year(), day.month(), day.day(), 10, i)));
    }
    return candidates;
}

// Returns false when the window does not appear or the grid does not hold exactly as many items as
// candidates were given. The tests call it before setOptions, so the preview is checked against a
// grid that is already filled.
bool showPhotos(ImportFixture &f, ImportDialog &dialog, const QList<ImportCandidate> &candidates)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    // The source folder must exist but holds no photos, so it has nothing of its own to add to the
    // candidates passed in.
    const QString empty = f.tree.path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    pk::test::showCandidates(dialog, f.service(), empty, candidates);
    return pk::test::grid(&dialog)->count() == candidates.size();
}

// Mode 1 copies. The subfolder value picks how folders are named below the root: 0 puts photos
// straight into the root, 1 builds folders from the date format, 2 uses the custom text. The
// format therefore matters here only with subfolder 1.
ImportOptions copyInto(const QString &root, int subfolder = 1, const QString &format = QStringLiteral("yyyy/yyyy-MM-dd"))
{
    ImportOptions options;
    options.mode = 1;
    options.destinationRoot = root;
    options.subfolder = subfolder;
    options.dateFormat = format;
    return options;
}

} // namespace

// The tests look at the same result from two sides: destinationFolders gives paths relative to the
// root with their counts, and the tree shows those paths split into levels. A change to the
// grouping has to keep both in step.
class TestImportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void branchesByDate()
    {
        ImportFixture f;
        const QString root = f.tree.clean(QStringLiteral("library"));
        // Just the year folder exists, so "2023" is expected upright while the day below it and
        // the whole 2024 branch are italic.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/2023")));
        ImportDialog dialog(f.workspace.get());
        // The two photos of 1 May are not adjacent in the list, so a count of 2 proves grouping by
        // folder and not by runs. IMG_1.jpg is the single photo of 2024, which the unticking below
        // relies on.
        QVERIFY(showPhotos(f, dialog, photosOn(f, {QDate(2023, 5, 1), QDate(2024, 1, 2), QDate(2023, 5, 1)})));
        dialog.setOptions(copyInto(root));
        QCOMPARE(dialog.destinationFolders(),
                 (FolderCounts{{QStringLiteral("2023/2023-05-01"), 2}, {QStringLiteral("2024/2024-01-02"), 1}}));
        // The total 3 stands on the root and the counts 2 and 1 on the day folders. The year rows
        // carry no number, as no photo goes directly into them.
        QCOMPARE(treeLines(preview(&dialog)),
                 (QStringList{"0 " + QDir::toNativeSeparators(root) + " 3", "1 2023 ", "2 2023-05-01* 2",
                              "1 2024* ", "2 2024-01-02* 1"}));
        const QTreeWidgetItem *top = preview(&dialog)->topLevelItem(0);
        QCOMPARE(top->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(top->child(0)->child(0)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!top->icon(0).isNull());
        QVERIFY(top->child(1)->isExpanded());
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"),
                                 QStringLiteral("import-options"));
        QCOMPARE(preview(&dialog)->headerItem()->text(0), QStringLiteral("Folder"));
        QCOMPARE(preview(&dialog)->headerItem()->text(1), QStringLiteral("New"));

        // Unticking a photo follows at once.
        pk::test::gridItem(&dialog, QStringLiteral("IMG_1.jpg"))->setCheckState(Qt::Unchecked);
        // IMG_1.jpg was the last photo for 2024, so that whole branch goes, not just its count.
        QCOMPARE(treeLines(preview(&dialog)),
                 (QStringList{"0 " + QDir::toNativeSeparators(root) + " 2", "1 2023 ", "2 2023-05-01* 2"}));
        // Unticking all leaves the top item alone, without a count.
        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.uncheckAll"), Qt::LeftButton);
        QCOMPARE(treeLines(preview(&dialog)), QStringList{"0 " + QDir::toNativeSeparators(root) + " "});
        QCOMPARE(dialog.destinationFolders(), FolderCounts());
        // Add mode shows nothing at all.
        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.checkAll"), Qt::LeftButton);
        // The top item is confirmed to be back first, so the empty tree after the switch to mode 0
        // is due to the mode and not to unticked photos.
        QCOMPARE(preview(&dialog)->topLevelItemCount(), 1);
        pk::test::chooseMode(dialog, 0);
        QCOMPARE(preview(&dialog)->topLevelItemCount(), 0);
        QCOMPARE(dialog.destinationFolders(), FolderCounts());
    }

    void followsTheControls()
    {
        ImportFixture f;
        const QString root = f.tree.clean(QStringLiteral("out"));
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showPhotos(f, dialog, photosOn(f, {QDate(2022, 12, 31)})));
        dialog.setOptions(copyInto(root));
        auto *format = pk::test::child<QComboBox>(&dialog, "import.dateFormat");
        // The options were set once by setOptions; from here on the widgets are edited directly,
        // and the preview must follow without another call.
        format->setCurrentText(QStringLiteral("yyyy-MM"));
        QCOMPARE(dialog.destinationFolders(), (FolderCounts{{QStringLiteral("2022-12"), 1}}));
        QCOMPARE(treeLines(preview(&dialog)).last(), QStringLiteral("1 2022-12* 1"));

        auto *organise = pk::test::child<QComboBox>(&dialog, "import.subfolder");
        pk::test::chooseItem(organise, organise->findData(2));
        pk::test::child<QLineEdit>(&dialog, "import.customSubfolder")->setText(QStringLiteral("Trips/Day 1"));
        // The slash in the custom text makes two levels and the space stays part of the name. The
        // count stands on the last level.
        QCOMPARE(treeLines(preview(&dialog)).mid(1), (QStringList{"1 Trips* ", "2 Day 1* 1"}));
        pk::test::chooseItem(organise, organise->findData(0));
        // Straight into the root: the count stands on the top item.
        QCOMPARE(dialog.destinationFolders(), (FolderCounts{{QString(), 1}}));
        QCOMPARE(treeLines(preview(&dialog)), QStringList{"0 " + QDir::toNativeSeparators(root) + " 1"});

        const QString other = f.tree.clean(QStringLiteral("elsewhere"));
        pk::test::child<QLineEdit>(&dialog, "import.destinationRoot")->setText(QDir::toNativeSeparators(other));
        QCOMPARE(preview(&dialog)->topLevelItem(0)->text(0), QDir::toNativeSeparators(other));
        // A root of nothing but spaces counts as no destination, so even the top item disappears.
        pk::test::child<QLineEdit>(&dialog, "import.destinationRoot")->setText(QStringLiteral("  "));
        QCOMPARE(preview(&dialog)->topLevelItemCount(), 0);
    }

    void duplicateSwitchRefreshesThePreview()
    {
        ImportFixture f;
        const QString root = f.tree.clean(QStringLiteral("out"));
        QList<ImportCandidate> candidates = photosOn(f, {QDate(2021, 3, 4), QDate(2021, 3, 4)});
        // Both photos fall on the same day, but the second is already in the catalog. With
        // duplicates skipped it is left out, so the folder starts with a count of 1 and reaches 2
        // once the switch is off.
        candidates[1].inCatalog = true;
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showPhotos(f, dialog, candidates));
        dialog.setOptions(copyInto(root, 1, QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(dialog.destinationFolders(), (FolderCounts{{QStringLiteral("2021-03-04"), 1}}));
        auto *skip = pk::test::child<QCheckBox>(&dialog, "import.skipDuplicates");
        // Clicks near the left edge at half height, where the box is drawn. The centre of a wide
        // check box could lie past its label.
        QTest::mouseClick(skip, Qt::LeftButton, {}, QPoint(6, skip->height() / 2));
        QVERIFY(!skip->isChecked());
        QCOMPARE(treeLines(preview(&dialog)).last(), QStringLiteral("1 2021-03-04* 2"));
    }

    // Date formats cannot climb out of the root or make empty levels, and
    // the root "/" is joined without a doubled separator.
    void formatsStayBelowTheRoot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("format");
        QTest::addColumn<FolderCounts>("expected");
        QTest::newRow("slashes at both ends") << "out" << "/yyyy/" << FolderCounts{{QStringLiteral("2023"), 1}};
        QTest::newRow("doubled slashes") << "out" << "yyyy//MM" << FolderCounts{{QStringLiteral("2023/05"), 1}};
        // The photo is from 1 May 2023, so the levels are 2023, ".." and 05. An empty level is
        // dropped, as in the row above, but a ".." level is replaced by "untitled", which keeps
        // the depth.
        QTest::newRow("dot dot level") << "out" << "yyyy/../MM"
                                       << FolderCounts{{QStringLiteral("2023/untitled/05"), 1}};
        // Single quotes mark literal text in a Qt date format, so this yields a bare ".." as the
        // whole path.
        QTest::newRow("dot dot only") << "out" << "'..'" << FolderCounts{{QStringLiteral("untitled"), 1}};
        QTest::newRow("root slash") << "/" << "'tmp'" << FolderCounts{{QStringLiteral("tmp"), 1}};
    }
    void formatsStayBelowTheRoot()
    {
        QFETCH(QString, root);
        QFETCH(QString, format);
        QFETCH(FolderCounts, expected);
        ImportFixture f;
        // "/" is used as it stands; another root name becomes a folder inside the fixture's tree.
        const QString rootPath = root == QLatin1String("/") ? root : f.tree.clean(root);
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showPhotos(f, dialog, photosOn(f, {QDate(2023, 5, 1)})));
        dialog.setOptions(copyInto(rootPath, 1, format));
        QCOMPARE(dialog.destinationFolders(), expected);
        const QStringList lines = treeLines(preview(&dialog));
        QCOMPARE(lines.first(), QStringLiteral("0 ") + QDir::toNativeSeparators(rootPath) + QStringLiteral(" 1"));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QLatin1String("..")), qPrintable(line));
        if (root == QLatin1String("/")) {
            // "/tmp" exists, so its item is upright.
            QCOMPARE(lines.last(), QStringLiteral("1 tmp 1"));
        }
    }

    // Existing folders are looked up below the root, not anywhere else.
    void italicsFollowTheDisk()
    {
        ImportFixture f;
        const QString root = f.tree.clean(QStringLiteral("lib"));
        // One dated folder is made below the root and the other beside it, under the same relative
        // path it would have below the root. Just the first may turn its rows upright; a lookup
        // from the wrong base would also change the 2024 rows.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/2023/2023-05-01")));
        QVERIFY(QDir().mkpath(f.tree.clean(QStringLiteral("2024/2024-01-02"))));
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showPhotos(f, dialog, photosOn(f, {QDate(2023, 5, 1), QDate(2024, 1, 2)})));
        dialog.setOptions(copyInto(root));
        QCOMPARE(treeLines(preview(&dialog)).mid(1),
                 (QStringList{"1 2023 ", "2 2023-05-01 1", "1 2024* ", "2 2024-01-02* 1"}));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
PK_TEST_CLASS(TestImportPreview)
#include "tst_importoptionspreview.moc"
