// The Library commands' own dialogs when no prompt handler answers: the
// remove-or-delete box and the auto-stack gap, answered through the real
// widgets as a person would.
#include "libraryfixture.h"
#include "testmain.h"

#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using pk::test::LibraryWorkspace;
using pk::ui::LibraryCore;

// Runs LibraryCore with no prompt handler set, so its questions come up as modal widgets. Each
// test hands a callback to answerNextModal before it calls the command, because the answer has to
// be given while the command is still waiting in the dialog. The callback notes what the widget
// shows and answers it; once the command has returned, the test compares those notes with the
// toasts and the catalog. A widget of an unexpected type is closed, which leaves the notes at
// their starting values and makes the comparisons fail.
class TestLibraryCommandDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void theRemoveBox_data()
    {
        // An empty button stands for the Escape key, and an empty toast means that no toast may
        // appear.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("photosLeft");
        QTest::addColumn<QString>("toast");
        QTest::newRow("remove from catalog") << QStringLiteral("Remove from Catalog") << 3
                                             << QStringLiteral("Removed 2 photos from the catalog");
        QTest::newRow("cancel") << QStringLiteral("Cancel") << 5 << QString();
        QTest::newRow("escape") << QString() << 5 << QString();
    }
    void theRemoveBox()
    {
        QFETCH(QString, button);
        QFETCH(int, photosLeft);
        QFETCH(QString, toast);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        QStringList texts;
        QStringList buttons;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            texts << box->windowTitle() << box->text() << box->informativeText();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // The default button is the one Enter presses, so it has to be the choice that leaves
            // the files in place.
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("Remove from Catalog"));
            if (button.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *b : box->buttons()) {
                // A style may put a mnemonic ampersand in a label, as in "&Cancel". It is stripped
                // from the returned text, not from the button itself.
                if (b->text().remove(QLatin1Char('&')) == button) {
                    b->click();
                    return;
                }
            }
            // With no matching button the box is still closed, so that removePhotos can return.
            box->reject();
        });
        core.removePhotos({ws.ids[0], ws.ids[1]});
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Remove Photos"),
                              QStringLiteral("Remove 2 photos from the catalog, or delete the files from disk as well?"),
                              QStringLiteral("\"Remove from Catalog\" leaves the files where they are. \"Delete from "
                                             "Disk\" moves 2 files to the Trash.")}));
        QVERIFY(buttons.contains(QStringLiteral("Delete from Disk")));
        QCOMPARE(ws.catalog()->photoCount(), photosLeft);
        // Without a toast the list itself must be empty; a list holding one empty string would not
        // match.
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    void theGapDialog()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        core.showFolder(ws.folderId);
        QString label;
        // Zero differs from each expected number, so a callback that never ran cannot pass the
        // comparisons below.
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            label = dialog->labelText();
            minimum = dialog->intMinimum();
            maximum = dialog->intMaximum();
            value = dialog->intValue();
            // 120 lies inside the dialog's range of 1 to 3600, so it is taken unchanged and
            // replaces the proposed 5 before the dialog is accepted.
            dialog->setIntValue(120);
            dialog->accept();
        });
        core.autoStack();
        QCOMPARE(label, QStringLiteral("Stack photos of \"shoot\" taken within this many seconds of each other:"));
        QCOMPARE(minimum, 1);
        QCOMPARE(maximum, 3600);
        QCOMPARE(value, 5);
        QCOMPARE(toasts, QStringList{QStringLiteral("Made 1 stack")});
        // A stack id other than 0 shows that the first photo really was stacked in the catalog,
        // beyond what the toast says.
        QVERIFY(ws.catalog()->photo(ws.ids[0]).stackId != 0);
    }
};

PK_TEST_CLASS(TestLibraryCommandDialogs)

#include "tst_librarycommands_dialogs.moc"
