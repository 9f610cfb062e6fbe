// The modal message box behind the window's messageBox, the counted texts,
// and the backup prompt and report dialogs.
#include "modalhelper.h"
#include "shellenvironment.h"
#include "testmain.h"

#include "ui/dialogs/backuppromptdialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/reportdialog.h"
#include "ui/shell/messagebox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using pk::ui::MessageBoxSpec;

namespace {

// Starting point for the Escape and close rows. The caller swaps in its own buttons and keeps the
// rest, so the object name and informative text set here are what it later expects to read from
// the open box.
MessageBoxSpec installSpec()
{
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("updatePrompt");
    spec.title = QStringLiteral("Update");
    spec.text = QStringLiteral("An update is ready.");
    spec.informativeText = QStringLiteral("More");
    spec.buttons = {QStringLiteral("Install Now"), QStringLiteral("Not Now")};
    spec.icon = 4;
    return spec;
}

// Matches the whole visible text and gives the first hit, or null when no button has it. The
// callers that click use the result directly, so their text has to equal a label in the spec
// exactly.
QPushButton *buttonNamed(QWidget *box, const QString &text)
{
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The tests of modal boxes hand their answer to answerNextModal before they open the box, because
// the opening call returns only once the box has closed. The other tests build a dialog, never run
// it, and read or change its controls directly.
class TestMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected number is an index into the button list, and in these rows it is the last one:
    // 1 for Install Now and Not Now, 0 for OK alone. Escape and closing have to agree on it.
    void escapeAndClosingGiveTheEscapeButton_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<int>("expected");
        QTest::newRow("two buttons, Escape") << QStringList{"Install Now", "Not Now"} << true << 1;
        QTest::newRow("two buttons, closed") << QStringList{"Install Now", "Not Now"} << false << 1;
        QTest::newRow("OK alone, closed") << QStringList{"OK"} << false << 0;
        QTest::newRow("OK alone, Escape") << QStringList{"OK"} << true << 0;
    }
    void escapeAndClosingGiveTheEscapeButton()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, byEscape);
        QFETCH(int, expected);
        MessageBoxSpec spec = installSpec();
        spec.buttons = buttons;
        QString objectName;
        QString informative;
        // The callback copies what it needs into locals and leaves the comparing to the test body.
        // A failing QCOMPARE returns only from the function it stands in, so inside the lambda it
        // would not end the test.
        pk::test::answerNextModal([&](QWidget *box) {
            objectName = box->objectName();
            informative = static_cast<QMessageBox *>(box)->informativeText();
            if (byEscape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        QCOMPARE(pk::ui::execMessageBox(nullptr, spec), expected);
        QCOMPARE(objectName, QStringLiteral("updatePrompt"));
        QCOMPARE(informative, QStringLiteral("More"));
    }

    // Clicks the middle button of three. Its index, 1, differs from both the default button's 0
    // and the last button's 2, so a result that fell back on either would not pass.
    void clickedButtonGivesItsIndex()
    {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("closeWithTasks");
        spec.buttons = {QStringLiteral("Wait for Them"), QStringLiteral("Cancel Tasks and Quit"),
                        QStringLiteral("Keep Working")};
        bool firstIsDefault = false;
        pk::test::answerNextModal([&](QWidget *box) {
            // Compared while the box is still open, since both sides are pointers to its buttons.
            // Only the bool leaves the callback.
            firstIsDefault = static_cast<QMessageBox *>(box)->defaultButton() == buttonNamed(box, spec.buttons[0]);
            buttonNamed(box, QStringLiteral("Cancel Tasks and Quit"))->click();
        });
        QCOMPARE(pk::ui::execMessageBox(nullptr, spec), 1);
        QVERIFY(firstIsDefault);
    }

    // The L in %L1 makes QString::arg format the number by the locale, which turns 12345 into
    // 12,345. Zero takes the plural text; only the row for 1 gets the singular.
    void countedTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1 << "1 photo";
        QTest::newRow("none takes the plural") << 0 << "0 photos";
        QTest::newRow("thousands are grouped") << 12345 << "12,345 photos";
    }
    void countedTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        pk::test::ShellEnvironment env;
        QCOMPARE(pk::ui::countText(count, QStringLiteral("1 photo"), QStringLiteral("%L1 photos")), expected);
    }

    void backupPromptReturnsItsAnswers()
    {
        // The dialog is never shown. Its getters answer from the controls at any time, not just
        // after it was accepted.
        pk::ui::BackupPromptDialog dialog(QStringLiteral("Trip"), QStringLiteral("/backups"));
        QCOMPARE(dialog.objectName(), QStringLiteral("backupPrompt"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Back Up Catalog"));
        QCOMPARE(dialog.width(), 520);
        auto *folder = dialog.findChild<QLineEdit *>(QStringLiteral("backupFolder"));
        QVERIFY(folder);
        QCOMPARE(folder->text(), QStringLiteral("/backups"));
        QVERIFY(dialog.testIntegrity());
        QVERIFY(!dialog.optimizeAfterBackup());
        // The intro is looked up by its whole text among all labels, so the test depends on the
        // wording and on the catalog name in it, not on an object name.
        bool introFound = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            introFound |= label->text() == QStringLiteral("A backup of the catalog \"Trip\" is due. The backup is a "
                                                          "dated copy of the catalog file; your photos are not copied.");
        QVERIFY(introFound);

        // Blanks around a typed path are dropped when it is read back; the field itself may hold
        // them.
        folder->setText(QStringLiteral("  /home/me/Backups/Daily  "));
        QCOMPARE(dialog.backupFolder(), QStringLiteral("/home/me/Backups/Daily"));
        // Both boxes are turned away from their starting state, on for the integrity test and off
        // for optimizing, so a getter that returned a fixed answer would fail.
        dialog.findChild<QCheckBox *>(QStringLiteral("backupTestIntegrity"))->setChecked(false);
        dialog.findChild<QCheckBox *>(QStringLiteral("backupOptimize"))->setChecked(true);
        QVERIFY(!dialog.testIntegrity());
        QVERIFY(dialog.optimizeAfterBackup());
    }

    // An empty button name stands for the Escape key, which has to end the dialog with the same
    // result as Skip This Time.
    void backupPromptButtonsAcceptAndReject_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("Back Up accepts") << "backupNow" << int(QDialog::Accepted);
        QTest::newRow("Skip This Time rejects") << "backupSkip" << int(QDialog::Rejected);
        QTest::newRow("Escape rejects") << "" << int(QDialog::Rejected);
    }
    void backupPromptButtonsAcceptAndReject()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        pk::ui::BackupPromptDialog dialog(QStringLiteral("Trip"), QStringLiteral("/backups"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("backupNow"))->text(), QStringLiteral("Back Up"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("backupSkip"))->text(),
                 QStringLiteral("Skip This Time"));
        pk::test::answerNextModal([&](QWidget *modal) {
            if (button.isEmpty())
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                modal->findChild<QPushButton *>(button)->click();
        });
        QCOMPARE(dialog.exec(), result);
    }

    void chooseGoesThroughThePathPrompt()
    {
        pk::ui::BackupPromptDialog dialog(QStringLiteral("Trip"), QStringLiteral("/backups"));
        QString askedStart;
        // Starts as a kind other than the expected Folder, so the later comparison also fails when
        // the handler was never called.
        pk::ui::PathKind askedKind = pk::ui::PathKind::OpenFile;
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &, const QString &start,
                                         const QString &) {
            askedKind = kind;
            askedStart = start;
            // The answer depends on the start folder. The first click passes /backups and gets
            // /chosen; the second passes /chosen, now in the field, and gets an empty string,
            // which is how the prompt reports a cancelled choice.
            return askedStart == QStringLiteral("/backups") ? QStringLiteral("/chosen") : QString();
        });
        QPushButton *choose = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("Choose..."))
                choose = b;
        }
        QVERIFY(choose);
        choose->click();
        QCOMPARE(askedKind, pk::ui::PathKind::Folder);
        QCOMPARE(dialog.backupFolder(), QStringLiteral("/chosen"));
        // A cancelled choice leaves the text alone.
        choose->click();
        // The handler refers to locals of this test, so it is taken out before they go.
        pk::ui::setPathPromptHandler({});
        QCOMPARE(dialog.backupFolder(), QStringLiteral("/chosen"));
    }

    void reportDialogListsTheRows()
    {
        const QList<pk::ui::ReportRow> rows{{QStringLiteral("a.jpg"), QStringLiteral("Disk full")},
                                            {QStringLiteral("b.jpg"), QStringLiteral("Unreadable")}};
        pk::ui::ReportDialog dialog(QStringLiteral("Export Report"), QStringLiteral("2 photos exported."), rows);
        QCOMPARE(dialog.objectName(), QStringLiteral("reportDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Report"));
        QCOMPARE(dialog.size(), QSize(640, 380));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("reportSummary"))->text(),
                 QStringLiteral("2 photos exported."));
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("reportRows"));
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Photo"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("What went wrong"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("b.jpg"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Unreadable"));
        // The tooltip repeats the reason, so a text too long for its column can still be read.
        QCOMPARE(list->topLevelItem(1)->toolTip(1), QStringLiteral("Unreadable"));

        // A report without rows still has its list widget, only empty.
        pk::ui::ReportDialog empty(QStringLiteral("Import Report"), QStringLiteral("Nothing."), {});
        QCOMPARE(empty.findChild<QTreeWidget *>(QStringLiteral("reportRows"))->topLevelItemCount(), 0);
    }
};

PK_TEST_CLASS(TestMessageBox)
#include "tst_messagebox.moc"
