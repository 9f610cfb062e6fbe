// The checklist dialog: its grid of boxes, their initial states, Check All
// and Check None, and the shared OK / Cancel row.
#include "mnemonictext.h"
#include "testmain.h"

#include "ui/library/checklistdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using pk::ui::ChecklistDialog;

namespace {

// Counts from one, so itemNames(3) gives "Item 1", "Item 2" and "Item 3". The names differ and
// hold no ampersand, so columns() can compare them with a box's raw text.
QStringList itemNames(int n)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("Item %1").arg(i + 1);
    return items;
}

// findChild searches the whole child tree and gives null when there is no grid layout, so the
// caller checks the pointer before using it.
QGridLayout *gridOf(QDialog &dialog)
{
    return dialog.findChild<QGridLayout *>();
}

} // namespace

class TestChecklistDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Items come from data (settings groups, keyword names): each box shows
    // its item as written and marks no mnemonic.
    void itemsShowAsWritten()
    {
        // The ampersand appears between spaces and between letters, because Qt reads a single one
        // in a button's text as the mark of a mnemonic.
        const QStringList names = {QStringLiteral("Treatment & B&W Mix"), QStringLiteral("R&D"), QStringLiteral("Plain")};
        ChecklistDialog dialog(QStringLiteral("Sync Settings"), QStringLiteral("Choose"), names, {},
                               QStringLiteral("Synchronize"));
        const QList<QCheckBox *> boxes = dialog.findChildren<QCheckBox *>();
        QCOMPARE(boxes.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            // text() returns the label as stored, where a literal ampersand has to be doubled, so
            // it is turned into the shown form before it is compared with the item.
            QCOMPARE(pk::test::shownMnemonicText(boxes.at(i)->text()), names.at(i));
            QVERIFY(!pk::test::marksMnemonic(boxes.at(i)->text()));
        }
    }

    void columns_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("8 items make one column") << 8 << 8 << 1;
        // Nine items over two columns need five rows, since the first column takes the odd one.
        QTest::newRow("9 items make columns of 5 and 4") << 9 << 5 << 2;
        QTest::newRow("10 items make columns of 5 and 5") << 10 << 5 << 2;
        QTest::newRow("one item") << 1 << 1 << 1;
    }
    void columns()
    {
        QFETCH(int, items);
        QFETCH(int, rows);
        QFETCH(int, columns);
        const QStringList names = itemNames(items);
        ChecklistDialog dialog(QStringLiteral("Sync Metadata"), QStringLiteral("Choose"), names, {},
                               QStringLiteral("Synchronize"));
        QGridLayout *grid = gridOf(dialog);
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 24);
        QCOMPARE(grid->verticalSpacing(), 4);
        QCOMPARE(grid->rowCount(), rows);
        QCOMPARE(grid->columnCount(), columns);
        for (int i = 0; i < items; ++i) {
            // Boxes fill a column from top to bottom before the next begins: with nine items in
            // five rows, index 6 belongs at row 1, column 1.
            auto *box = qobject_cast<QCheckBox *>(grid->itemAtPosition(i % rows, i / rows)->widget());
            QVERIFY(box);
            QCOMPARE(box->text(), names.at(i));
        }
        // Five rows of two columns make ten cells, so nine items leave the last cell of the second
        // column empty.
        if (items == 9)
            QVERIFY(!grid->itemAtPosition(4, 1));
    }

    void initialStates_data()
    {
        QTest::addColumn<QList<bool>>("given");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("all given") << QList<bool>{false, true, false} << QList<bool>{false, true, false};
        // One state for three items: it goes to the first box, and the two boxes without a state
        // default to checked.
        QTest::newRow("missing states are checked") << QList<bool>{false} << QList<bool>{false, true, true};
        QTest::newRow("no states") << QList<bool>{} << QList<bool>{true, true, true};
    }
    void initialStates()
    {
        QFETCH(QList<bool>, given);
        QFETCH(QList<bool>, shown);
        ChecklistDialog dialog(QStringLiteral("T"), QStringLiteral("X"), itemNames(3), given, QStringLiteral("OK"));
        QCOMPARE(dialog.checkedItems(), shown);
    }

    void checkAllAndNoneThenAcceptEmpty()
    {
        ChecklistDialog dialog(QStringLiteral("Choose Fields"), QStringLiteral("Which fields?"), itemNames(4),
                               {true, false, true, false}, QStringLiteral("Copy"));
        dialog.show();
        // The mouse clicks below need widgets with their final geometry, so the test waits until
        // the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Fields"));
        QVERIFY(dialog.findChild<QLabel *>()->wordWrap());
        QCOMPARE(dialog.findChild<QLabel *>()->text(), QStringLiteral("Which fields?"));
        // The buttons are found by object name because OK and Cancel are QPushButtons too.
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("checkAll")), Qt::LeftButton);
        QCOMPARE(dialog.checkedItems(), (QList<bool>{true, true, true, true}));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("checkNone")), Qt::LeftButton);
        QCOMPARE(dialog.checkedItems(), (QList<bool>{false, false, false, false}));

        // A box clicked by hand, then nothing at all: both may be accepted.
        auto *second = dialog.findChildren<QCheckBox *>().at(1);
        // The click lands near the left edge, where the indicator is; a box can be wider than its
        // label, and a click at its centre could then miss the part that toggles it.
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
        QCOMPARE(dialog.checkedItems(), (QList<bool>{false, true, false, false}));
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
        auto *box = dialog.findChild<QDialogButtonBox *>();
        QPushButton *ok = box->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("Copy"));
        QVERIFY(ok->isEnabled());
        // A spy records only what is emitted after it is attached, so it has to exist before the
        // click.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.checkedItems(), (QList<bool>{false, false, false, false}));
    }

    void cancelRejects()
    {
        ChecklistDialog dialog(QStringLiteral("T"), QStringLiteral("X"), itemNames(2), {}, QStringLiteral("OK"));
        dialog.show();
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(rejected.size(), 1);
    }
};

PK_TEST_CLASS(TestChecklistDialog)
#include "tst_checklistdialog.moc"
