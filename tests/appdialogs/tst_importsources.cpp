// The import dialog's frame, its sources pane and its scanning: the volume
// entries and their labels, sub-folders listed on demand, the chosen entry,
// the file choosers, scans in succession and destruction mid-scan.
#include "importdialogfixture.h"

#include "imageio/extensions.h"

#include <QSplitter>
#include <QTimer>

#include <unistd.h>

// Lets the "volumes" column of sourceEntriesInOrder_data carry lists of ImportVolume. Like any
// Q_DECLARE_METATYPE, it belongs at global scope.
Q_DECLARE_METATYPE(pk::services::ImportVolume)

using pk::test::ImportFixture;
using pk::ui::ImportDialog;

namespace {

QStringList topLevelTexts(const QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(0));
    return texts;
}

// Sees just the items already in the tree. Sub-folders are listed on demand, so the row has to be
// expanded before its children are read.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Compares the full label, including a path in brackets, and returns the first match, or null when
// no row has that text.
QTreeWidgetItem *topLevelEntry(const QTreeWidget *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// The row is scrolled into view first, because a click outside the visible part would miss it.
// Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates,
// so the click goes there and not to the tree itself.
void clickEntry(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Searches the dialog's children at any depth by exact label, including the three dots. Returns
// the first match, or null when there is none.
QPushButton *buttonWithText(const QObject *dialog, const QString &text)
{
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// An empty dcim stands for a volume that is not a camera card. The name may be empty or repeat the
// root path, the two ways in which a volume without a label appears in the rows below.
pk::services::ImportVolume volume(const QString &root, const QString &name, const QString &dcim)
{
    pk::services::ImportVolume v;
    v.rootPath = root;
    v.name = name;
    v.dcimPath = dcim;
    v.removable = true;
    return v;
}

} // namespace

// Scans run asynchronously: choosing a source starts one, the service emits scanFinished, and the
// dialog emits scanCompleted for a result it accepts. The tests therefore create their spy before
// the action that starts the scan, and read the grid after the wait.
class TestImportSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newDialogFrame()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("importDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Photos"));
        QCOMPARE(dialog.size(), QSize(1220, 760));
        auto *splitter = dialog.findChild<QSplitter *>();
        QVERIFY(splitter);
        QCOMPARE(splitter->count(), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The middle pane, the only one that stretches, takes what the
        // dialog's margins leave of its 620.
        const QList<int> sizes = splitter->sizes();
        QCOMPARE(sizes.size(), 3);
        QCOMPARE(sizes[0], 250);
        QCOMPARE(sizes[2], 330);
        // Three panes have two handles between them. The side panes keep 250 and 330, and whatever
        // remains belongs to the middle.
        QCOMPARE(sizes[1], splitter->width() - 250 - 330 - 2 * splitter->handleWidth());
        QCOMPARE(splitter->widget(2)->objectName(), QStringLiteral("import.options"));
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("Choose a source on the left."));
        auto *start = pk::test::child<QPushButton>(&dialog, "import.start");
        QCOMPARE(start->text(), QStringLiteral("Import"));
        // Without a source there is nothing to import, so the button is disabled although it is
        // already the dialog's default button.
        QVERIFY(!start->isEnabled());
        QVERIFY(start->isDefault());
        QCOMPARE(pk::test::child<QLabel>(&dialog, "import.modeHint")->text(),
                 QStringLiteral("The files stay where they are."));
        QCOMPARE(pk::test::child<QLabel>(&dialog, "import.count")->text(), QString());
        // isHidden tells whether the label itself was hidden, independent of whether its parents
        // are on screen.
        QVERIFY(pk::test::child<QLabel>(&dialog, "import.message")->isHidden());
        QCOMPARE(pk::test::child<QComboBox>(&dialog, "import.preset")->itemText(0), QStringLiteral("None"));
        const int threads = pk::test::child<QThreadPool>(&dialog, "import.thumbnailPool")->maxThreadCount();
        // Half the ideal thread count, kept between 1 and 4: 1 thread gives 0 and is raised to 1,
        // 6 give 3, and 16 give 8 and are cut to 4.
        QCOMPARE(threads, std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        QCOMPARE(pk::test::grid(&dialog)->iconSize(), QSize(150, 150));
        QCOMPARE(pk::test::grid(&dialog)->gridSize(), QSize(172, 194));
    }

    // The segment number is both the count of Right presses needed from the first segment and the
    // value expected in ImportOptions::mode: 0 adds in place, 1 copies, 2 moves.
    void modeHintFollowsTheMode_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("hint");
        QTest::newRow("copy") << 1 << QStringLiteral("The files are copied; the originals stay on the source.");
        QTest::newRow("move") << 2
                              << QStringLiteral(
                                     "The files are moved; each one leaves the source only after its copy is verified.");
        QTest::newRow("add again") << 0 << QStringLiteral("The files stay where they are.");
    }
    void modeHintFollowsTheMode()
    {
        QFETCH(int, segment);
        QFETCH(QString, hint);
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *mode = pk::test::child<QWidget>(&dialog, "import.mode");
        // The dialog opens in mode 0 with this hint already showing. Going right and back left
        // proves that the text is restored, not merely never changed.
        if (segment == 0) {
            QTest::keyClick(mode, Qt::Key_Right);
            QTest::keyClick(mode, Qt::Key_Left);
        } else {
            for (int i = 0; i < segment; ++i)
                QTest::keyClick(mode, Qt::Key_Right);
        }
        QCOMPARE(pk::test::child<QLabel>(&dialog, "import.modeHint")->text(), hint);
        QCOMPARE(dialog.importOptions().mode, segment);
    }

    // "cards" lists the rows expected above the Pictures entry and "afterPictures" those below it.
    // A volume with a DCIM folder appears in both, once as a card and once as a plain volume.
    void sourceEntriesInOrder_data()
    {
        QTest::addColumn<QList<pk::services::ImportVolume>>("volumes");
        QTest::addColumn<QStringList>("afterPictures");
        QTest::addColumn<QStringList>("cards");
        // The name equals the root path, which counts as having no label. The card row then shows
        // the path once in brackets and the volume row is the bare path, instead of "/media/u/CARD
        // (/media/u/CARD)".
        QTest::newRow("card without a label")
            << QList<pk::services::ImportVolume>{volume(QStringLiteral("/media/u/CARD"), QStringLiteral("/media/u/CARD"),
                                                        QStringLiteral("/media/u/CARD/DCIM"))}
            << QStringList{QStringLiteral("/media/u/CARD")} << QStringList{QStringLiteral("Camera card (/media/u/CARD)")};
        QTest::newRow("card with an empty name")
            << QList<pk::services::ImportVolume>{volume(QStringLiteral("/media/u/CARD"), QString(),
                                                        QStringLiteral("/media/u/CARD/DCIM"))}
            << QStringList{QStringLiteral("/media/u/CARD")} << QStringList{QStringLiteral("Camera card (/media/u/CARD)")};
        // "/mnt/data" has no DCIM path and so gets no card row. The labelled volume shows its
        // label before the path in both of its rows.
        QTest::newRow("labelled card and a plain volume")
            << QList<pk::services::ImportVolume>{volume(QStringLiteral("/mnt/data"), QStringLiteral("/mnt/data"), QString()),
                                                 volume(QStringLiteral("/media/u/EOS_DIGITAL"), QStringLiteral("EOS_DIGITAL"),
                                                        QStringLiteral("/media/u/EOS_DIGITAL/DCIM"))}
            << QStringList{QStringLiteral("/mnt/data"), QStringLiteral("EOS_DIGITAL (/media/u/EOS_DIGITAL)")}
            << QStringList{QStringLiteral("Camera card EOS_DIGITAL (/media/u/EOS_DIGITAL)")};
        QTest::newRow("no volumes") << QList<pk::services::ImportVolume>{} << QStringList{} << QStringList{};
    }
    void sourceEntriesInOrder()
    {
        QFETCH(QList<pk::services::ImportVolume>, volumes);
        QFETCH(QStringList, afterPictures);
        QFETCH(QStringList, cards);
        ImportFixture f;
        // The tree is read straight after construction, so the lister has to be in place before
        // the dialog is built. The lambda keeps its own copy of the list.
        ImportDialog::setVolumeLister([volumes] { return volumes; });
        ImportDialog dialog(f.workspace.get());
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");
        // For the labelled case this gives the camera card, Pictures, "/mnt/data" and then the
        // EOS_DIGITAL volume.
        const QStringList expected = cards + QStringList{QStringLiteral("Pictures")} + afterPictures;
        QCOMPARE(topLevelTexts(tree), expected);
        // Cards come first, so the number of cards is also the index of the Pictures entry: 1 with
        // one card, 0 without volumes.
        QTreeWidgetItem *pictures = tree->topLevelItem(int(cards.size()));
        // UserRole + 1 holds the paths an entry stands for. It is a list because a chosen entry
        // can cover several files and folders.
        QCOMPARE(pictures->data(0, Qt::UserRole + 1).toStringList(),
                 QStringList{QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)});
        for (int i = 0; i < int(cards.size()); ++i) {
            QTreeWidgetItem *card = tree->topLevelItem(i);
            QVERIFY(card->font(0).bold());
            // The expander is offered before anything is listed, since sub-folders are read only
            // when the row is opened.
            QCOMPARE(card->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
            QVERIFY(card->data(0, Qt::UserRole + 1).toStringList().value(0).endsWith(QLatin1String("/DCIM")));
        }
    }

    // The card entry scans the DCIM folder, the volume entry the whole volume.
    void cardAndVolumeEntriesScanTheirFolders()
    {
        ImportFixture f;
        const QString root = f.tree.path(QStringLiteral("EOS_DIGITAL"));
        QVERIFY(!f.tree.jpeg(QStringLiteral("EOS_DIGITAL/DCIM/100CANON/IMG_0001.JPG"),
                             pk::test::wallClock(2024, 5, 1, 10, 0)).isEmpty());
        // This photo lies on the volume but outside DCIM, so it tells the two entries apart: the
        // card scan must miss it and the volume scan must find it.
        QVERIFY(!f.tree.jpeg(QStringLiteral("EOS_DIGITAL/other/notes.jpg"), pk::test::wallClock(2024, 5, 1, 11, 0), 60)
                     .isEmpty());
        const QList<pk::services::ImportVolume> volumes{
            volume(root, QStringLiteral("EOS_DIGITAL"), root + QStringLiteral("/DCIM"))};
        ImportDialog::setVolumeLister([volumes] { return volumes; });
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");

        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        clickEntry(tree, tree->topLevelItem(0));
        // Read before the event loop runs again, so the dialog has to set this text during the
        // click itself and not when the scan reports back.
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("Looking for photos..."));
        QVERIFY(completed.wait(pk::test::kWaitMs));
        QCOMPARE(pk::test::gridNames(&dialog), QStringList{QStringLiteral("IMG_0001.JPG")});

        clickEntry(tree, topLevelEntry(tree, QStringLiteral("EOS_DIGITAL (%1)").arg(root)));
        // wait() needs a new emission, so the signal left in the spy by the card scan does not
        // satisfy it.
        QVERIFY(completed.wait(pk::test::kWaitMs));
        QCOMPARE(pk::test::gridNames(&dialog), (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("notes.jpg")}));
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("2 photos found"));
    }

    void expandingListsSubFoldersOnce()
    {
        ImportFixture f;
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The standard Pictures folder need not exist on the test machine, and QTemporaryDir does
        // not create missing parents.
        QVERIFY(QDir().mkpath(pictures));
        // A unique folder inside Pictures lets the test reach its own data through the Pictures
        // entry, whatever else is stored there. The guard removes it at the end of the test.
        QTemporaryDir guard(pictures + QStringLiteral("/run-XXXXXX"));
        QVERIFY(guard.isValid());
        const QString base = guard.path();
        // The names cover the listing rules: mixed case for the order, a dot folder that must stay
        // out, one folder without children and one that cannot be read.
        for (const char *name : {"b", "C", "a", ".hidden", "empty", "locked"})
            QVERIFY(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(name)));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/b/inner")));
        QVERIFY(pk::test::writeBytes(base + QStringLiteral("/file.jpg"), QByteArrayLiteral("x")));
        QVERIFY(QFile::setPermissions(base + QStringLiteral("/locked"), QFileDevice::Permissions()));

        ImportDialog dialog(f.workspace.get());
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");
        QTreeWidgetItem *picturesEntry = topLevelEntry(tree, QStringLiteral("Pictures"));
        QVERIFY(picturesEntry);
        picturesEntry->setExpanded(true);
        // Pictures may hold other folders too, so the run folder is looked up by its generated
        // name and not by position.
        QTreeWidgetItem *run = nullptr;
        for (int i = 0; i < picturesEntry->childCount(); ++i) {
            if (picturesEntry->child(i)->text(0) == QFileInfo(base).fileName())
                run = picturesEntry->child(i);
        }
        QVERIFY(run);
        run->setExpanded(true);
        // The order ignores case: plain character order would put "C" before "a". Neither
        // ".hidden" nor file.jpg is listed, which leaves five rows, and the indexes used below
        // depend on this order.
        QCOMPARE(childTexts(run),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("empty"),
                              QStringLiteral("locked")}));
        QCOMPARE(run->child(1)->data(0, Qt::UserRole + 1).toStringList(), QStringList{base + QStringLiteral("/b")});
        run->setExpanded(false);
        run->setExpanded(true);
        // Opening the row again must not append the listing a second time, which would make ten
        // children.
        QCOMPARE(run->childCount(), 5);

        // A folder with sub-folders keeps its expander; one without, or one
        // that cannot be read, loses it.
        run->child(1)->setExpanded(true);
        // Index 1 is "b", the one folder here with a child.
        QCOMPARE(run->child(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(childTexts(run->child(1)), QStringList{QStringLiteral("inner")});
        // Index 3 is "empty" and index 4 is "locked". As "locked" has no content either, the
        // outcome is the same for a super-user, whom permissions do not stop.
        run->child(3)->setExpanded(true);
        QCOMPARE(run->child(3)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        run->child(4)->setExpanded(true);
        QCOMPARE(run->child(4)->childCount(), 0);
        QCOMPARE(run->child(4)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        // Gives access back so that the guard can read and remove the folder when it goes out of
        // scope.
        QFile::setPermissions(base + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner);
    }

    void choosingFilesTwiceKeepsOneChosenEntry()
    {
        ImportFixture f;
        const QString a = f.tree.jpeg(QStringLiteral("one/a.jpg"), pk::test::wallClock(2024, 1, 1, 9, 0));
        const QString b = f.tree.jpeg(QStringLiteral("two/b.jpg"), pk::test::wallClock(2024, 1, 1, 9, 0), 40);
        const QString c = f.tree.jpeg(QStringLiteral("two/c.jpg"), pk::test::wallClock(2024, 1, 1, 9, 5), 80);
        // The second answer mixes two files with the folder "one", which holds a.jpg. Three paths
        // therefore lead to three photos, one of them found through the folder.
        const QList<QStringList> answers{{a}, {b, c, f.tree.path(QStringLiteral("one"))}};
        QStringList filters;
        int asked = 0;
        // Title and filter are appended in pairs, so index 0 is the first title and index 1 the
        // first filter. The captures are by reference, so the lists must live as long as the
        // chooser can be called.
        pk::ui::setPathListPromptHandler([&](QWidget *, const QString &title, const QString &, const QString &filter) {
            filters.append(title);
            filters.append(filter);
            // A third call asks past the end of the answers, where value() returns an empty list.
            // That stands for a cancelled chooser in the last step.
            return answers.value(asked++);
        });
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");
        const int before = tree->topLevelItemCount();
        QPushButton *chooseFiles = buttonWithText(&dialog, QStringLiteral("Choose Files..."));
        QVERIFY(chooseFiles);

        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        QTest::mouseClick(chooseFiles, Qt::LeftButton);
        QVERIFY(completed.wait(pk::test::kWaitMs));
        // A single chosen path is labelled with its file name; several are labelled with their
        // number.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("a.jpg"));
        QTest::mouseClick(chooseFiles, Qt::LeftButton);
        QVERIFY(completed.wait(pk::test::kWaitMs));

        // The second choice replaces the first one's entry, so two choices add one row in total.
        QCOMPARE(tree->topLevelItemCount(), before + 1);
        QTreeWidgetItem *chosen = tree->topLevelItem(0);
        QCOMPARE(chosen->text(0), QStringLiteral("3 files and folders"));
        QCOMPARE(chosen->data(0, Qt::UserRole + 1).toStringList(), answers[1]);
        // UserRole + 2 holds the kind of the entry and marks this row as the chosen one.
        QCOMPARE(chosen->data(0, Qt::UserRole + 2).toString(), QStringLiteral("chosen"));
        QCOMPARE(chosen->toolTip(0), answers[1].join(QLatin1Char('\n')));
        QCOMPARE(chosen->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        QCOMPARE(tree->currentItem(), chosen);
        // a.jpg is in the result again because the folder "one" belongs to the second choice, not
        // because anything was kept from the first scan.
        QCOMPARE(pk::test::gridNames(&dialog),
                 (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}));
        QCOMPARE(filters.value(0), QStringLiteral("Import Files"));
        QVERIFY(filters.value(1).startsWith(QLatin1String("Photos (*.")));
        QVERIFY(filters.value(1).endsWith(QLatin1Char(')')));
        // "Photos (" is eight characters long, so mid(8) drops it and chopped(1) drops the closing
        // bracket: "Photos (*.jpg *.dng)" becomes "*.jpg *.dng" and splits into two patterns.
        const QStringList patterns = filters.value(1).mid(8).chopped(1).split(QLatin1Char(' '));
        QVERIFY2(patterns.contains(QLatin1String("*.jpg")), qPrintable(filters.value(1)));
        QVERIFY(patterns.contains(QLatin1String("*.dng")));
        QCOMPARE(patterns.size(), pk::imageio::supportedExtensions().size());

        // A cancelled chooser changes nothing.
        QTest::mouseClick(chooseFiles, Qt::LeftButton);
        // Compares the item pointer and not the text, so an entry rebuilt with the same label
        // would fail.
        QCOMPARE(tree->topLevelItem(0), chosen);
        QCOMPARE(pk::test::grid(&dialog)->count(), 3);
    }

    void choosingAFolder()
    {
        ImportFixture f;
        QVERIFY(!f.tree.jpeg(QStringLiteral("shoot/x.jpg"), pk::test::wallClock(2024, 1, 1, 9, 0)).isEmpty());
        QStringList titles;
        // The folder is returned only for a request of kind Folder with no start path. Any other
        // request gets an empty string, as if cancelled, and the wait for the scan below would
        // then fail.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &title, const QString &start,
                                         const QString &) {
            titles.append(title);
            return kind == pk::ui::PathKind::Folder && start.isEmpty() ? f.tree.path(QStringLiteral("shoot")) : QString();
        });
        ImportDialog dialog(f.workspace.get());
        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        QTest::mouseClick(buttonWithText(&dialog, QStringLiteral("Choose Folder...")), Qt::LeftButton);
        QVERIFY(completed.wait(pk::test::kWaitMs));
        QCOMPARE(titles, QStringList{QStringLiteral("Import from Folder")});
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("shoot"));
        QCOMPARE(pk::test::gridNames(&dialog), QStringList{QStringLiteral("x.jpg")});
    }

    // Without a workspace the tree is filled and entries can be chosen, but
    // nothing is scanned; choosing the root labels the entry "/".
    void noWorkspaceStartsNoScan()
    {
        ImportFixture f;
        QVERIFY(!f.tree.jpeg(QStringLiteral("p.jpg"), pk::test::wallClock(2024, 1, 1, 9, 0)).isEmpty());
        ImportDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *tree = pk::test::child<QTreeWidget>(&dialog, "import.sources");
        QVERIFY(topLevelEntry(tree, QStringLiteral("Pictures")));
        // The root has no file name to use as a label, so the path itself is shown.
        dialog.setChosenPaths({QStringLiteral("/")});
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("/"));
        dialog.setChosenPaths({f.tree.path(QStringLiteral("p.jpg"))});
        // Clicking the entry and then toggling the sub-folder switch are two more ways to start a
        // scan; neither may do so here.
        clickEntry(tree, tree->topLevelItem(0));
        QTest::mouseClick(pk::test::child<QCheckBox>(&dialog, "import.recursive"), Qt::LeftButton);
        // Gives queued work a chance to run before checking that the status and grid are
        // unchanged.
        QCoreApplication::processEvents();
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("Choose a source on the left."));
        QCOMPARE(pk::test::grid(&dialog)->count(), 0);
        QCOMPARE(dialog.importOptions().mode, 0);
    }

    void includeSubFoldersRescansOnlyWithASource()
    {
        ImportFixture f;
        QVERIFY(!f.tree.jpeg(QStringLiteral("top.jpg"), pk::test::wallClock(2024, 1, 1, 9, 0)).isEmpty());
        QVERIFY(!f.tree.jpeg(QStringLiteral("deep/inner.jpg"), pk::test::wallClock(2024, 1, 1, 9, 1), 30).isEmpty());
        ImportDialog dialog(f.workspace.get());
        auto *recursive = pk::test::child<QCheckBox>(&dialog, "import.recursive");
        QVERIFY(recursive->isChecked());
        QSignalSpy scans(f.service(), &pk::services::ImportService::scanFinished);
        // With no source chosen, toggling must neither scan nor change the status. The switch is
        // then turned on again so that the first real scan goes into sub-folders.
        recursive->setChecked(false);
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("Choose a source on the left."));
        recursive->setChecked(true);

        QVERIFY(pk::test::scanPaths(dialog, {f.tree.dir.path()}));
        QCOMPARE(pk::test::grid(&dialog)->count(), 2);
        // The spy has listened since before the two toggles, so a count of 1 shows that they
        // started no scan of their own.
        QCOMPARE(scans.count(), 1);

        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        recursive->setChecked(false);
        // Toggling with a source starts the new scan at once. Without sub-folders, deep/inner.jpg
        // then drops out of the grid.
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("Looking for photos..."));
        QVERIFY(completed.wait(pk::test::kWaitMs));
        QCOMPARE(pk::test::gridNames(&dialog), QStringList{QStringLiteral("top.jpg")});
    }

    // The first scan is cancelled; its result, however late, is dropped.
    void scansInSuccession()
    {
        ImportFixture f;
        // Forty files give the first scan enough work that the second request is likely to arrive
        // while it is still running.
        for (int i = 0; i < 40; ++i)
            QVERIFY(!f.tree.jpeg(QStringLiteral("first/f%1.jpg").arg(i), pk::test::wallClock(2024, 2, 1, 9, i), i)
                         .isEmpty());
        QVERIFY(!f.tree.jpeg(QStringLiteral("second/s.jpg"), pk::test::wallClock(2024, 2, 2, 9, 0)).isEmpty());
        ImportDialog dialog(f.workspace.get());
        QSignalSpy finished(f.service(), &pk::services::ImportService::scanFinished);
        QSignalSpy completed(&dialog, &ImportDialog::scanCompleted);
        dialog.setChosenPaths({f.tree.path(QStringLiteral("first"))});
        // No events are processed between the two calls, so the dialog cannot have received the
        // first result before the second scan is asked for.
        dialog.setChosenPaths({f.tree.path(QStringLiteral("second"))});
        QVERIFY(completed.wait(pk::test::kWaitMs));
        // The service reports the cancelled scan as finished too. It may arrive after the accepted
        // one, hence the retrying comparison; the dialog itself must still have announced just one
        // completion.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(pk::test::gridNames(&dialog), QStringList{QStringLiteral("s.jpg")});

        // The two results can arrive in either order, so the earlier scan is recognised by its
        // smaller id and not by its place in the spy.
        const quint64 firstId = std::min(finished[0][0].value<quint64>(), finished[1][0].value<quint64>());
        // scanNow returns its result directly, giving the complete list of 40 photos that a
        // cancelled scan might not deliver.
        const QList<pk::services::ImportCandidate> late = pk::services::ImportService::scanNow(
            {f.tree.path(QStringLiteral("first"))}, pk::services::ScanOptions(), nullptr, nullptr, {});
        QCOMPARE(late.size(), 40);
        // Replays the full result under the old id. The dialog has to compare the id with that of
        // its current scan; taking the list as it comes would put 40 photos in place of s.jpg.
        Q_EMIT f.service()->scanFinished(firstId, late);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(pk::test::gridNames(&dialog), QStringList{QStringLiteral("s.jpg")});
        QCOMPARE(pk::test::statusText(&dialog), QStringLiteral("1 photo found"));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("inCatalog");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing") << 0 << 0 << QStringLiteral("No photos were found there.");
        QTest::newRow("one") << 1 << 0 << QStringLiteral("1 photo found");
        QTest::newRow("one already in the catalog") << 1 << 1 << QStringLiteral("1 photos found, 1 already in the catalog");
        // Numbers from a thousand up are shown with a group separator, which is why this row needs
        // so many files.
        QTest::newRow("many") << 1204 << 0 << QStringLiteral("1,204 photos found");
        QTest::newRow("many, two in the catalog") << 3 << 2 << QStringLiteral("3 photos found, 2 already in the catalog");
    }
    void statusTexts()
    {
        QFETCH(int, files);
        QFETCH(int, inCatalog);
        QFETCH(QString, status);
        ImportFixture f;
        QVERIFY(QDir().mkpath(f.tree.path(QStringLiteral("src"))));
        // The image is encoded once and reused, which keeps the row with 1204 files quick.
        const QByteArray bytes = pk::test::jpegWithDate(pk::test::wallClock(2024, 3, 1, 8, 0));
        for (int i = 0; i < files; ++i) {
            // The number is padded to four digits, so 7 becomes p0007.jpg and names sort in
            // numeric order up to 9999.
            const QString path = f.tree.path(QStringLiteral("src/p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            // Distinct bytes after the end of the image keep fingerprints apart.
            QVERIFY(pk::test::writeBytes(path, bytes + QByteArray::number(i)));
            // The first files go into the catalog before the scan, so that the scan can recognise
            // them.
            if (i < inCatalog)
                QVERIFY(f.addToCatalog(path));
        }
        ImportDialog dialog(f.workspace.get());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("src"))}));
        QCOMPARE(pk::test::statusText(&dialog), status);
        // Photos already in the catalog are counted in the status but still get their place in the
        // grid.
        QCOMPARE(pk::test::grid(&dialog)->count(), files);
    }

    // Unreadable folders, undecodable and empty files, odd names: the scan
    // result is shown and every bad file keeps its placeholder.
    void badInputIsShown()
    {
        ImportFixture f;
        QVERIFY(!f.tree.jpeg(QStringLiteral("bad/good.jpg"), pk::test::wallClock(2024, 4, 1, 9, 0)).isEmpty());
        QVERIFY(!f.tree.junk(QStringLiteral("bad/broken.jpg"), QByteArrayLiteral("not a jpeg at all")).isEmpty());
        QVERIFY(!f.tree.junk(QStringLiteral("bad/empty.png"), QByteArray()).isEmpty());
        QVERIFY(!f.tree.jpeg(QStringLiteral("bad/two\nlines.jpg"), pk::test::wallClock(2024, 4, 1, 9, 1), 20).isEmpty());
        // A lone 0xE9 byte is not valid UTF-8. The name is decoded once with decodeName, and the
        // check below takes the file name from that same path, so both sides went through the same
        // conversion.
        const QString latin = f.tree.path(QStringLiteral("bad/")) + QFile::decodeName(QByteArray("caf\xe9.jpg"));
        QVERIFY(pk::test::writeBytes(latin, pk::test::jpegWithDate(pk::test::wallClock(2024, 4, 1, 9, 2), 70)));
        QVERIFY(!f.tree.jpeg(QStringLiteral("bad/locked/hidden.jpg"), pk::test::wallClock(2024, 4, 1, 9, 3)).isEmpty());
        const QString locked = f.tree.path(QStringLiteral("bad/locked"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

        ImportDialog dialog(f.workspace.get());
        QVERIFY(pk::test::scanPaths(dialog, {f.tree.path(QStringLiteral("bad"))}));
        // Access is restored right after the scan and before the checks, because a failing QVERIFY
        // returns from the function and would leave a folder that cannot be cleaned up.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QStringList names = pk::test::gridNames(&dialog);
        QVERIFY2(names.contains(QStringLiteral("good.jpg")), qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY(names.contains(QStringLiteral("broken.jpg")));
        QVERIFY(names.contains(QStringLiteral("two\nlines.jpg")));
        QVERIFY(names.contains(QFileInfo(latin).fileName()));
        // Permissions do not stop the super-user.
        if (::geteuid() != 0)
            QVERIFY(!names.contains(QStringLiteral("hidden.jpg")));
        // Thumbnails are decoded in the background, so the icon is read only after they are done.
        pk::test::finishThumbnails(&dialog);
        const QImage broken = pk::test::gridItem(&dialog, QStringLiteral("broken.jpg"))->icon().pixmap(150, 150).toImage();
        // Samples the middle column close to the top edge, where the placeholder shows the theme's
        // cell colour.
        QCOMPARE(broken.pixelColor(75, 2), pk::ui::Theme::color(pk::ui::Theme::gridCell));
    }

    // Closing during a scan cancels it; nothing reaches the dialog afterwards.
    void destroyedMidScan()
    {
        ImportFixture f;
        for (int i = 0; i < 60; ++i)
            QVERIFY(!f.tree.jpeg(QStringLiteral("many/m%1.jpg").arg(i), pk::test::wallClock(2024, 6, 1, 9, i), i)
                         .isEmpty());
        QSignalSpy finished(f.service(), &pk::services::ImportService::scanFinished);
        // Held by a unique_ptr so that the test, not the end of the scope, decides when the
        // destructor runs.
        auto dialog = std::make_unique<ImportDialog>(f.workspace.get());
        dialog->setChosenPaths({f.tree.path(QStringLiteral("many"))});
        // Destroyed before any event is processed, so the scan's result cannot have reached the
        // dialog yet.
        dialog.reset();
        // The service belongs to the fixture and outlives the dialog, so it still reports the end
        // of the scan. A connection left to the destroyed dialog would show up here.
        QVERIFY(finished.wait(pk::test::kWaitMs));

        // Mid-thumbnails: the destructor waits for the running decodes.
        dialog = std::make_unique<ImportDialog>(f.workspace.get());
        QVERIFY(pk::test::scanPaths(*dialog, {f.tree.path(QStringLiteral("many"))}));
        // Found photos start out ticked, so all 60 count as checked without any click.
        QCOMPARE(dialog->checkedCandidates().size(), 60);
        dialog.reset();
        // Delivers what is still queued, so a late thumbnail result that reaches for the destroyed
        // dialog fails inside this test and not in a later one.
        QCoreApplication::sendPostedEvents();
    }
};

// As this Q_OBJECT class is defined in a source file, its moc output is included directly below.
PK_TEST_CLASS(TestImportSources)
#include "tst_importsources.moc"
