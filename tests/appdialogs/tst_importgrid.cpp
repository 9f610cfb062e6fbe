// The import dialog's grid: sorting with check states kept, tooltips,
// suspected duplicates, counts, thumbnails and their placeholders, and
// acceptance.
#include "importdialogfixture.h"

#include "windowtestenv.h"

#include <QDialogButtonBox>

using pk::test::ImportFixture;
using pk::ui::ImportDialog;

// QTest keeps the value of a data column by its meta-type, so the list of times must be known to
// the meta-type system before sorting_data() can use it as a column.
Q_DECLARE_METATYPE(QList<QDateTime>)

namespace {

// Renders the item's icon at the size the pixel checks below count in: x and y run from 0 to 149.
QImage iconImage(const QListWidgetItem *item)
{
    return item->icon().pixmap(150, 150).toImage();
}

// Asks the theme instead of naming a colour, so the pixel checks follow a change of the palette.
QColor gridCell()
{
    return pk::ui::Theme::color(pk::ui::Theme::gridCell);
}

// Whether any pixel of the middle band differs from the grid-cell colour.
bool hasDrawingInTheMiddle(const QImage &image)
{
    // Looks at columns 20 to 129 of rows 60 to 89 and stops at the first pixel that differs. The
    // image must be at least 130 by 90: pixelColor() outside it gives an invalid colour, which
    // would count as drawing. The caller therefore checks the size first.
    for (int y = 60; y < 90; ++y) {
        for (int x = 20; x < 130; ++x) {
            if (image.pixelColor(x, y) != gridCell())
                return true;
        }
    }
    return false;
}

void selectSort(ImportDialog &dialog, int data)
{
    // The argument is the item's data, not its row: 0 sorts by capture time, 1 by file name. Data
    // that no item holds gives index -1, which leaves the box without a choice.
    auto *sort = pk::test::child<QComboBox>(&dialog, "import.sort");
    sort->setCurrentIndex(sort->findData(data));
}

QString countText(const ImportDialog &dialog)
{
    return pk::test::child<QLabel>(&dialog, "import.count")->text();
}

// The button's text doubles as a count in these tests: "Import 2" with two photos checked, plain
// "Import" with none.
QPushButton *startButton(const ImportDialog &dialog)
{
    return pk::test::child<QPushButton>(&dialog, "import.start");
}

} // namespace

// Each test builds its own ImportFixture and a dialog on that fixture's workspace. The grid is
// filled in one of two ways: sorting() hands made-up candidates to the dialog with
// showCandidates(), the others write files below src and let scanPaths() find them. After that the
// tests read the grid items, the labels and checkedCandidates(), which have to agree with each
// other.
class TestImportGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sorting_data()
    {
        // A default-constructed QDateTime is invalid and stands for a photo without a capture
        // time.
        const QDateTime none;
        const QDateTime nine = pk::test::wallClock(2024, 7, 1, 9, 0);
        const QDateTime ten = pk::test::wallClock(2024, 7, 1, 10, 0);
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QDateTime>>("times");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        // b.jpg and A.png have no time and lead, ordered A, b. z.jpg at nine then precedes m.jpg
        // at ten, although its name comes later.
        QTest::newRow("no capture time first, by file name")
            << QStringList{"z.jpg", "b.jpg", "A.png", "m.jpg"} << QList<QDateTime>{nine, none, none, ten} << 0
            << QStringList{"A.png", "b.jpg", "z.jpg", "m.jpg"};
        // b.jpg and C.jpg share nine o'clock, so the name decides. A comparison by character code
        // would put the capital C first.
        QTest::newRow("equal times by file name without regard to case")
            << QStringList{"C.jpg", "b.jpg", "a.jpg"} << QList<QDateTime>{nine, nine, ten} << 0
            << QStringList{"b.jpg", "C.jpg", "a.jpg"};
        QTest::newRow("earlier first") << QStringList{"late.jpg", "early.jpg"} << QList<QDateTime>{ten, nine} << 0
                                       << QStringList{"early.jpg", "late.jpg"};
        // Sort 1 must ignore the times: a.jpg has the latest one and still comes first, b.jpg has
        // none and lands in the middle.
        QTest::newRow("by file name") << QStringList{"b.jpg", "C.jpg", "a.jpg"} << QList<QDateTime>{none, nine, ten} << 1
                                      << QStringList{"a.jpg", "b.jpg", "C.jpg"};
        // Neither the time nor the name without its case tells these two apart, so the order they
        // arrived in has to survive. The expected names lack the folders because gridNames() gives
        // file names only.
        QTest::newRow("equal names keep their order")
            << QStringList{"x/same.jpg", "y/SAME.jpg"} << QList<QDateTime>{ten, ten} << 1
            << QStringList{"same.jpg", "SAME.jpg"};
    }
    void sorting()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<QDateTime>, times);
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        ImportFixture f;
        // The dialog is pointed at a real folder with nothing in it. If the results of really
        // scanning it were taken, they would empty the grid and the last comparison would fail.
        QVERIFY(QDir().mkpath(f.tree.path(QStringLiteral("empty"))));
        QList<pk::services::ImportCandidate> candidates;
        // Pairs names[i] with times[i], so a data row needs as many times as names.
        for (int i = 0; i < int(names.size()); ++i)
            candidates.append(pk::test::candidateFor(f.tree.path(names[i]), times[i]));
        ImportDialog dialog(f.workspace.get());
        // The order is chosen while the grid is still empty, so this tests sorting on arrival;
        // resortingKeepsCheckStates() covers a change afterwards.
        selectSort(dialog, sort);
        // Both spies have to exist before the candidates are shown, or they miss signals. One
        // counts the results the dialog took, the other the results the service reported.
        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        QSignalSpy finished(f.service(), &pk::services::ImportService::scanFinished);
        pk::test::showCandidates(dialog, f.service(), f.tree.path(QStringLiteral("empty")), candidates);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(pk::test::gridNames(&dialog), expected);
        // Nothing was unchecked, so this shows that new candidates start out checked.
        QCOMPARE(dialog.checkedCandidates().size(), names.size());
        // The real results of the probe and of that scan, arriving after the
        // one the test sent, are dropped.
        QTRY_COMPARE(finished.count(), 3);
        // Three finished scans but still one completion: only the result sent by the test counted.
        QCOMPARE(completed.count(), 1);
        QCOMPARE(pk::test::gridNames(&dialog), expected);
    }

    void resortingKeepsCheckStates()
    {
        ImportFixture f;
        const QStringList names{"d.jpg", "a.jpg", "c.jpg", "b.jpg"};
        // The minute follows the index: d.jpg 9:00, a.jpg 9:01, c.jpg 9:02, b.jpg 9:03. Capture
        // order is thus the order of names and differs from the alphabetical one, so each re-sort
        // really moves items.
        for (int i = 0; i < int(names.size()); ++i)
            QVERIFY(!f.tree.jpeg(QStringLiteral("src/") + names[i], pk::test::wallClock(2024, 8, 1, 9, i), 10 + i)
                         .isEmpty());
        ImportDialog dialog(f.workspace.get());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        // No sort was chosen yet, so this also fixes capture time as the starting order.
        QCOMPARE(pk::test::gridNames(&dialog), names);
        pk::test::gridItem(&dialog, QStringLiteral("a.jpg"))->setCheckState(Qt::Unchecked);
        pk::test::gridItem(&dialog, QStringLiteral("b.jpg"))->setCheckState(Qt::Unchecked);
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 2"));

        selectSort(dialog, 1);
        QCOMPARE(pk::test::gridNames(&dialog), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        selectSort(dialog, 0);
        QCOMPARE(pk::test::gridNames(&dialog), names);
        // The items are looked up by name again after sorting; no pointer from before a sort is
        // reused.
        QCOMPARE(pk::test::gridItem(&dialog, QStringLiteral("a.jpg"))->checkState(), Qt::Unchecked);
        QCOMPARE(pk::test::gridItem(&dialog, QStringLiteral("b.jpg"))->checkState(), Qt::Unchecked);
        QCOMPARE(pk::test::gridItem(&dialog, QStringLiteral("c.jpg"))->checkState(), Qt::Checked);
        // The candidates come in grid order, d.jpg (9:00) before c.jpg (9:02), not by name.
        const QList<pk::services::ImportCandidate> checked = dialog.checkedCandidates();
        QCOMPARE(checked.size(), 2);
        QCOMPARE(QFileInfo(checked[0].path).fileName(), QStringLiteral("d.jpg"));
        QCOMPARE(QFileInfo(checked[1].path).fileName(), QStringLiteral("c.jpg"));
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 2"));
    }

    // Capture times are the camera's wall clock and are shown unconverted
    // (the tests run with TZ=Asia/Kolkata).
    void tooltipLines()
    {
        ImportFixture f;
        const QString jpeg = f.tree.jpeg(QStringLiteral("src/IMG_0001.jpg"), pk::test::wallClock(2024, 3, 1, 10, 0));
        // The raw file and the JPEG share folder and base name, so the scan joins them: three
        // files give two grid items, and the item bears the raw file's name.
        QVERIFY(!f.tree.dng(QStringLiteral("src/RAW_0002.dng"), QStringLiteral("2024:03:01 11:30:00")).isEmpty());
        QVERIFY(!f.tree.jpeg(QStringLiteral("src/RAW_0002.jpg"), pk::test::wallClock(2024, 3, 1, 11, 30), 90).isEmpty());
        ImportDialog dialog(f.workspace.get());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        QCOMPARE(pk::test::gridNames(&dialog), (QStringList{"IMG_0001.jpg", "RAW_0002.dng"}));
        // A photo without a companion has three lines: path, size, capture time.
        const QStringList lines = pk::test::gridItem(&dialog, QStringLiteral("IMG_0001.jpg"))->toolTip().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], pk::services::cleanPath(jpeg));
        QCOMPARE(lines[1], pk::ui::formatDataSize(QFileInfo(jpeg).size()));
        // Were 10:00 read as UTC and converted to the test zone, 15:30 would stand here. Using
        // contains() leaves open how the date and time are joined.
        QVERIFY2(lines[2].contains(QLatin1String("10:00")), qPrintable(lines[2]));
        QVERIFY(lines[2].contains(QLatin1String("3/1/24")));
        const QStringList raw = pk::test::gridItem(&dialog, QStringLiteral("RAW_0002.dng"))->toolTip().split('\n');
        // The companion adds a fourth line with its file name.
        QCOMPARE(raw.size(), 4);
        QVERIFY2(raw[2].contains(QLatin1String("11:30")), qPrintable(raw[2]));
        QCOMPARE(raw[3], QStringLiteral("With RAW_0002.jpg"));
        // The item keeps its path under this role in cleaned form; for a pair it is the raw file's
        // path.
        QCOMPARE(pk::test::gridItem(&dialog, QStringLiteral("RAW_0002.dng"))->data(Qt::UserRole + 1).toString(),
                 pk::services::cleanPath(f.tree.path(QStringLiteral("src/RAW_0002.dng"))));
    }

    void suspectedDuplicates()
    {
        ImportFixture f;
        // in.jpg is in the catalog under its own path. copy.jpg is not: it only matches
        // lib/orig.jpg, which was made with the same time and the same last argument. The two
        // reach the duplicate state by different routes.
        const QString inCatalog = f.tree.jpeg(QStringLiteral("src/in.jpg"), pk::test::wallClock(2024, 9, 1, 9, 0), 10);
        const QString original = f.tree.jpeg(QStringLiteral("lib/orig.jpg"), pk::test::wallClock(2024, 9, 1, 9, 1), 20);
        const QString copy = f.tree.jpeg(QStringLiteral("src/copy.jpg"), pk::test::wallClock(2024, 9, 1, 9, 1), 20);
        QVERIFY(!f.tree.jpeg(QStringLiteral("src/new.jpg"), pk::test::wallClock(2024, 9, 1, 9, 2), 30).isEmpty());
        // The catalog has to hold both photos before the scan, whose status line already counts
        // the duplicates.
        QVERIFY(f.addToCatalog(inCatalog));
        QVERIFY(f.addToCatalog(original));
        ImportDialog dialog(f.workspace.get());
        auto *skip = pk::test::child<QCheckBox>(&dialog, "import.skipDuplicates");
        QVERIFY(skip->isChecked());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        // The three are in.jpg, copy.jpg and new.jpg; lib/orig.jpg lies outside the scanned
        // folder.
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("3 photos found, 2 already in the catalog"));

        for (const QString &path : {inCatalog, copy}) {
            QListWidgetItem *item = pk::test::gridItem(&dialog, QFileInfo(path).fileName());
            QCOMPARE(item->checkState(), Qt::Unchecked);
            // The flags are compared as a whole: without ItemIsEnabled and ItemIsSelectable the
            // user can neither check nor select the item.
            QCOMPARE(item->flags(), Qt::ItemFlags(Qt::ItemIsUserCheckable));
            QCOMPARE(item->toolTip(), QStringLiteral("Already in the catalog\n") + pk::services::cleanPath(path));
        }
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 1"));
        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.uncheckAll"), Qt::LeftButton);
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import"));
        // Checking all must pass over the disabled duplicates, hence one photo and not three.
        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.checkAll"), Qt::LeftButton);
        QCOMPARE(pk::test::gridItem(&dialog, QStringLiteral("in.jpg"))->checkState(), Qt::Unchecked);
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 1"));
        QCOMPARE(dialog.checkedCandidates().size(), 1);

        // Switching the option off checks the two duplicates and enables them again: 1 + 2 = 3.
        skip->setChecked(false);
        for (const QString &name : {QStringLiteral("in.jpg"), QStringLiteral("copy.jpg")}) {
            QListWidgetItem *item = pk::test::gridItem(&dialog, name);
            QCOMPARE(item->checkState(), Qt::Checked);
            QVERIFY(item->flags().testFlag(Qt::ItemIsEnabled));
            QVERIFY(item->flags().testFlag(Qt::ItemIsSelectable));
        }
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 3"));
        QVERIFY(!dialog.importOptions().skipDuplicates);
    }

    void counts()
    {
        ImportFixture f;
        QList<QString> paths;
        for (int i = 0; i < 5; ++i) {
            // Each file is padded to 524288 bytes, half a megabyte as shown in the label: five
            // make 2.5 MB, three make 1.5 MB. The picture itself must be smaller than that for the
            // padding to work out.
            QByteArray bytes = pk::test::jpegWithDate(pk::test::wallClock(2024, 10, 1, 9, i), 20 * i);
            bytes.append(QByteArray(524288 - bytes.size(), char(i)));
            const QString path = f.tree.path(QStringLiteral("src/c%1.jpg").arg(i));
            QVERIFY(pk::test::writeBytes(path, bytes));
        }
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        QCOMPARE(countText(dialog), QStringLiteral("5 of 5 photos \u00b7 2.5 MB"));
        pk::test::gridItem(&dialog, QStringLiteral("c0.jpg"))->setCheckState(Qt::Unchecked);
        pk::test::gridItem(&dialog, QStringLiteral("c3.jpg"))->setCheckState(Qt::Unchecked);
        QCOMPARE(countText(dialog), QStringLiteral("3 of 5 photos \u00b7 1.5 MB"));
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import 3"));
        // Waiting here keeps the screenshot from depending on how far the loading of thumbnails
        // has got.
        pk::test::finishThumbnails(&dialog);
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"), QStringLiteral("import"));
        QVERIFY(startButton(dialog)->isEnabled());

        // Selection is not what is imported.
        pk::test::grid(&dialog)->selectAll();
        QCOMPARE(countText(dialog), QStringLiteral("3 of 5 photos \u00b7 1.5 MB"));
        QCOMPARE(dialog.checkedCandidates().size(), 3);

        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.uncheckAll"), Qt::LeftButton);
        // The text for zero bytes comes from the formatter itself, so only the count and the
        // separator are fixed here.
        QCOMPARE(countText(dialog), QStringLiteral("0 of 5 photos \u00b7 ") + pk::ui::formatDataSize(0));
        QCOMPARE(startButton(dialog)->text(), QStringLiteral("Import"));
        QVERIFY(!startButton(dialog)->isEnabled());
    }

    void thumbnails()
    {
        ImportFixture f;
        // One picture that can be decoded and two files that cannot. All three get a place in the
        // grid; the latter two keep their placeholders.
        QVERIFY(!pk::test::writePng(f.tree.path(QStringLiteral("src/wide.png")), QSize(40, 20), Qt::red).isEmpty());
        QVERIFY(!f.tree.junk(QStringLiteral("src/broken.jpg"), QByteArrayLiteral("no image here")).isEmpty());
        QVERIFY(!f.tree.junk(QStringLiteral("src/junk.nef"), QByteArrayLiteral("no raw here")).isEmpty());
        ImportDialog dialog(f.workspace.get());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        QCOMPARE(pk::test::grid(&dialog)->count(), 3);

        // Taken before any thumbnail is waited for; the image serves as the reference for the
        // later comparisons.
        const QImage jpegHolder = iconImage(pk::test::gridItem(&dialog, QStringLiteral("broken.jpg")));
        QCOMPARE(jpegHolder.size(), QSize(150, 150));
        QCOMPARE(jpegHolder.pixelColor(0, 0), gridCell());
        QCOMPARE(jpegHolder.pixelColor(149, 149), gridCell());
        QVERIFY(hasDrawingInTheMiddle(jpegHolder));
        const QImage nefHolder = iconImage(pk::test::gridItem(&dialog, QStringLiteral("junk.nef")));
        // The placeholder depends on the kind of file, so the two must not look alike.
        QVERIFY(nefHolder != jpegHolder);

        pk::test::finishThumbnails(&dialog);
        // 40 by 20 scaled to fit 150 gives 150 by 75, centred from about row 37 to row 112. Rows
        // 37 and 75 are therefore red, rows 30 and 120 bare cell. Left at its own size, the
        // picture would not reach row 37.
        const QImage wide = iconImage(pk::test::gridItem(&dialog, QStringLiteral("wide.png")));
        QCOMPARE(wide.pixelColor(75, 75), QColor(Qt::red));
        QCOMPARE(wide.pixelColor(75, 37), QColor(Qt::red));
        QCOMPARE(wide.pixelColor(75, 30), gridCell());
        QCOMPARE(wide.pixelColor(75, 120), gridCell());
        QCOMPARE(iconImage(pk::test::gridItem(&dialog, QStringLiteral("broken.jpg"))), jpegHolder);

        // A re-sort reads no file again: the picture stays with its path.
        QVERIFY(QFile::remove(f.tree.path(QStringLiteral("src/wide.png"))));
        selectSort(dialog, 1);
        QCOMPARE(iconImage(pk::test::gridItem(&dialog, QStringLiteral("wide.png"))).pixelColor(75, 75), QColor(Qt::red));
        // Gives any loading started by the re-sort time to end; a failed read of the removed file
        // must not have replaced the picture.
        pk::test::finishThumbnails(&dialog);
        QCOMPARE(iconImage(pk::test::gridItem(&dialog, QStringLiteral("wide.png"))).pixelColor(75, 75), QColor(Qt::red));

        // A thumbnail for a path no longer in the grid is dropped; one for a
        // path in it is shown.
        QImage blue(150, 100, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // Calls the slot by name and, within one thread, at once, so the grid can be checked on
        // the next line. It returns false if no slot has that name and those arguments.
        QVERIFY(QMetaObject::invokeMethod(&dialog, "deliverThumbnail", Q_ARG(QString, f.tree.path(QStringLiteral("gone.jpg"))),
                                          Q_ARG(QImage, blue)));
        QCOMPARE(pk::test::grid(&dialog)->count(), 3);
        QCOMPARE(iconImage(pk::test::gridItem(&dialog, QStringLiteral("broken.jpg"))), jpegHolder);
        // The path is passed in cleaned form, the form the items keep.
        QVERIFY(QMetaObject::invokeMethod(
            &dialog, "deliverThumbnail",
            Q_ARG(QString, pk::services::cleanPath(f.tree.path(QStringLiteral("src/broken.jpg")))), Q_ARG(QImage, blue)));
        QCOMPARE(iconImage(pk::test::gridItem(&dialog, QStringLiteral("broken.jpg"))).pixelColor(75, 75), QColor(Qt::blue));
    }

    void accepting()
    {
        ImportFixture f;
        QVERIFY(!f.tree.jpeg(QStringLiteral("src/one.jpg"), pk::test::wallClock(2024, 11, 1, 9, 0)).isEmpty());
        QVERIFY(!f.tree.jpeg(QStringLiteral("src/two.jpg"), pk::test::wallClock(2024, 11, 1, 9, 1), 50).isEmpty());
        ImportDialog dialog(f.workspace.get());
        // isVisible() on the message is true only while the dialog itself is shown.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        auto *message = pk::test::child<QLabel>(&dialog, "import.message");

        QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.uncheckAll"), Qt::LeftButton);
        // Emitted directly because the start button is disabled while nothing is checked, so a
        // click would not reach the dialog's own check.
        Q_EMIT buttons->accepted();
        QVERIFY(dialog.isVisible());
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("Check at least one photo to import."));

        pk::test::gridItem(&dialog, QStringLiteral("two.jpg"))->setCheckState(Qt::Checked);
        QTest::mouseClick(startButton(dialog), Qt::LeftButton);
        // Accepting closes the dialog, which makes isVisible() false for its children anyway.
        // isHidden() still tells whether the message itself was hidden.
        QVERIFY(message->isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // The choice stays readable after the dialog has closed.
        QCOMPARE(dialog.checkedCandidates().size(), 1);
        QCOMPARE(QFileInfo(dialog.checkedCandidates()[0].path).fileName(), QStringLiteral("two.jpg"));
        QCOMPARE(dialog.importOptions().mode, 0);
    }
};

PK_TEST_CLASS(TestImportGrid)
#include "tst_importgrid.moc"
