// The Library's prompts: what the prompt handler is sent and how its answers
// are read, the develop-settings group choice, and the real dialogs that run
// when no handler is installed.
#include "libraryfixture.h"
#include "testmain.h"

#include "ui/library/librarycore.h"
#include "ui/library/libraryprompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using pk::ui::LibraryCore;

namespace {

// One question as the handler received it: the id tells which prompt asked, the request what was
// sent with it.
struct PromptCall
{
    QString id;
    QVariantMap request;
};

// A handler that records every call and gives the fixed answer.
pk::test::PromptAnswerer recorder(QList<PromptCall> *calls, const QVariantMap &answer)
{
    // calls is captured as a pointer, so the list must outlive the use of this handler, while
    // answer is copied into the lambda and may be a temporary at the call.
    return [calls, answer](const QString &id, const QVariantMap &request) {
        calls->append(PromptCall{id, request});
        return answer;
    };
}

// Asks question and, when it is answered, puts the answer into text.
bool askInto(const pk::ui::AskText &question, const QString &title, const QString &label, QString &text)
{
    // text goes in as the initial value and is overwritten only when there is an answer. A
    // declined prompt gives an empty optional and leaves text as it was, which lets the tests tell
    // a decline from an empty text that was confirmed.
    const std::optional<QString> answer = question(nullptr, title, label, text);
    if (answer)
        text = *answer;
    return answer.has_value();
}

// Asks question to tick items and, when it is answered, puts the states into checked.
bool checkInto(const pk::ui::AskForm<pk::ui::Checklist> &question, const QString &title, const QString &text,
               const QStringList &items, QList<bool> &checked)
{
    // The braces fill a Checklist in the order title, text, items, checked. Items and checked are
    // matched by index, and only the checked list of the answer is read back.
    const std::optional<pk::ui::Checklist> answer = question(nullptr, {title, text, items, checked});
    if (answer)
        checked = answer->checked;
    return answer.has_value();
}

QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestLibraryPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void settingsGroups_data()
    {
        QTest::addColumn<int>("answer"); // 0 unchanged, 1 only Crop, 2 nothing, 3 declined
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("groups");
        // Bit i of the result stands for item i of the checklist. 0x33FF has bits 0 to 9, 12 and
        // 13 set, which are the boxes ticked at the start; bits 10, 11, 14 and 15 are clear.
        QTest::newRow("accepted unchanged") << 0 << true << 0x33FF;
        // Crop is item 11, and 1 << 11 is 2048.
        QTest::newRow("only Crop ticked") << 1 << true << 2048;
        // Confirming with nothing ticked counts as no choice, yet the caller's value is still
        // overwritten with 0. Declining, in the next row, leaves the caller's 77.
        QTest::newRow("nothing ticked") << 2 << false << 0;
        QTest::newRow("declined leaves the groups") << 3 << false << 77;
    }
    void settingsGroups()
    {
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(int, groups);
        LibraryCore core;
        QList<PromptCall> calls;
        pk::test::answerPrompts(core, [&](const QString &id, const QVariantMap &request) {
            calls.append(PromptCall{id, request});
            // The reply starts from the states that were sent, so answer 0 confirms the preset
            // ticks without repeating them here.
            QVariantList checked = request.value(QStringLiteral("checked")).toList();
            if (answer == 1 || answer == 2) {
                for (QVariant &state : checked)
                    state = false;
                if (answer == 1)
                    checked[11] = true;
            }
            // For answer 3 the ticked list goes back along with the refusal, so that row shows
            // that accepted decides and the list is then ignored.
            return QVariantMap{{QStringLiteral("accepted"), answer != 3}, {QStringLiteral("checked"), checked}};
        });
        // 77 is binary 1001101, and it does not tick the boxes: item 1 is expected to be ticked at
        // the end of this test although bit 1 of 77 is clear.
        int chosen = 77;
        QCOMPARE(core.promptSettingsGroups(core.prompts().copySettings, QStringLiteral("Copy Settings"),
                                           QStringLiteral("Choose"), chosen),
                 accepted);
        QCOMPARE(chosen, groups);

        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].id, QStringLiteral("copySettings"));
        const QVariantMap &request = calls[0].request;
        QCOMPARE(sortedKeys(request),
                 (QStringList{QStringLiteral("checked"), QStringLiteral("items"), QStringLiteral("text"),
                              QStringLiteral("title")}));
        // The order matters, since an item's position is its bit in the result. Inserting or
        // moving a name changes the value of the ones it displaces.
        QCOMPARE(
            request.value(QStringLiteral("items")).toStringList(),
            (QStringList{QStringLiteral("White Balance"), QStringLiteral("Basic Tone"), QStringLiteral("Presence"),
                         QStringLiteral("Tone Curve"), QStringLiteral("Treatment & B&W Mix"),
                         QStringLiteral("HSL / Color"), QStringLiteral("Color Grading"), QStringLiteral("Sharpening"),
                         QStringLiteral("Noise Reduction"), QStringLiteral("Lens Corrections"),
                         QStringLiteral("Transform"), QStringLiteral("Crop"), QStringLiteral("Effects"),
                         QStringLiteral("Calibration"), QStringLiteral("Masks"), QStringLiteral("Spot Removal")}));
        QVariantList initial;
        // True except for Transform, Crop, Masks and Spot Removal. This is 0x33FF written out box
        // by box.
        for (int i = 0; i < 16; ++i)
            initial << !(i == 10 || i == 11 || i == 14 || i == 15);
        QCOMPARE(request.value(QStringLiteral("checked")).toList(), initial);
    }

    void handlerIsAskedInsteadOfADialog_data()
    {
        QTest::addColumn<int>("prompt"); // 0 confirm, 1 text, 2 file, 3 folder, 4 checklist
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("confirm") << 0 << QStringLiteral("movePhotos")
                                 << QStringList{QStringLiteral("text"), QStringLiteral("title")};
        QTest::newRow("text") << 1 << QStringLiteral("renameFolder")
                              << QStringList{QStringLiteral("label"), QStringLiteral("text"), QStringLiteral("title")};
        QTest::newRow("file") << 2 << QStringLiteral("locatePhoto")
                              << QStringList{QStringLiteral("start"), QStringLiteral("title")};
        QTest::newRow("folder") << 3 << QStringLiteral("findMissingFolder")
                                << QStringList{QStringLiteral("start"), QStringLiteral("title")};
        QTest::newRow("checklist") << 4 << QStringLiteral("syncMetadata")
                                   << QStringList{QStringLiteral("checked"), QStringLiteral("items"),
                                                  QStringLiteral("text"), QStringLiteral("title")};
    }
    void handlerIsAskedInsteadOfADialog()
    {
        QFETCH(int, prompt);
        QFETCH(QString, id);
        QFETCH(QStringList, keys);
        pk::test::LibraryWorkspace ws;
        // Created before the snapshot of top-level widgets below, because a QWidget without a
        // parent is listed there even while hidden.
        QWidget window;
        LibraryCore core;
        pk::ui::ModuleContext context = ws.context();
        core.setContext(context);
        QList<PromptCall> calls;
        // One reply carries the fields for all five kinds of prompt, and each case below depends
        // on its own: accepted for the confirmation, text for the name, path for file and folder,
        // checked for the list.
        pk::test::answerPrompts(core, recorder(&calls,
                                       {{QStringLiteral("accepted"), true},
                                        {QStringLiteral("text"), QStringLiteral("New")},
                                        {QStringLiteral("path"), QStringLiteral("/photos/a.jpg")},
                                        {QStringLiteral("checked"), QVariantList{false, true}}}));
        QVERIFY(core.prompts().movePhotos);
        const QWidgetList before = QApplication::topLevelWidgets();
        QString text = QStringLiteral("Old");
        QList<bool> states{true, false};
        switch (prompt) {
        case 0:
            QVERIFY(core.prompts().movePhotos(&window, QStringLiteral("Move Photos on Disk"), QStringLiteral("Sure?")));
            break;
        case 1:
            // text is both the value sent and the variable overwritten. It is New after this call,
            // so the later check for Old has to read the recorded request.
            QVERIFY(askInto(core.prompts().renameFolder, QStringLiteral("Rename"), QStringLiteral("Name:"), text));
            QCOMPARE(text, QStringLiteral("New"));
            break;
        case 2:
            QCOMPARE(
                core.prompts().locatePhoto(&window, QStringLiteral("Locate"), QStringLiteral("/photos"), QString()),
                     QStringLiteral("/photos/a.jpg"));
            break;
        case 3:
            QCOMPARE(
                core.prompts().findMissingFolder(&window, QStringLiteral("Find"), QStringLiteral("/photos"), QString()),
                     QStringLiteral("/photos/a.jpg"));
            break;
        case 4:
            QVERIFY(checkInto(core.prompts().syncMetadata, QStringLiteral("Sync"), QStringLiteral("Which?"),
                              {QStringLiteral("Title"), QStringLiteral("Caption")}, states));
            // Both states flip, so a reply that was ignored or read in reverse order would fail
            // here.
            QCOMPARE(states, (QList<bool>{false, true}));
            break;
        }
        // A dialog opened beside the handler and left behind would show up as an extra top-level
        // widget.
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].id, id);
        QCOMPARE(sortedKeys(calls[0].request), keys);
        if (prompt == 1)
            QCOMPARE(calls[0].request.value(QStringLiteral("text")).toString(), QStringLiteral("Old"));
        if (prompt == 2 || prompt == 3)
            QCOMPARE(calls[0].request.value(QStringLiteral("start")).toString(), QStringLiteral("/photos"));
    }

    // An empty reply is read differently by kind: a confirmation and a checklist count as
    // declined, a text prompt as accepted, and the file and folder prompts give an empty path.
    void missingAnswerKeys()
    {
        LibraryCore core;
        QList<PromptCall> calls;
        pk::test::answerPrompts(core, recorder(&calls, {}));
        QVERIFY(!core.prompts().resetSettings(nullptr, QStringLiteral("T"), QStringLiteral("X")));
        QString text = QStringLiteral("kept");
        // A text answer without "accepted" counts as accepted, with the text sent.
        QVERIFY(askInto(core.prompts().filterPresetName, QStringLiteral("T"), QStringLiteral("L"), text));
        QCOMPARE(text, QStringLiteral("kept"));
        QCOMPARE(core.prompts().locatePhoto(nullptr, QStringLiteral("T"), QString(), QString()), QString());
        QCOMPARE(core.prompts().findMissingFolder(nullptr, QStringLiteral("T"), QString(), QString()), QString());
        QList<bool> states{true};
        QVERIFY(!checkInto(core.prompts().syncMetadata, QStringLiteral("T"), QString(), {QStringLiteral("a")}, states));
        QCOMPARE(states, QList<bool>{true});
        QCOMPARE(calls.size(), 5);
    }

    void declinedTextKeepsTheText_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        // The reply holds a text as well as the refusal, and the x must not reach the caller.
        QTest::newRow("declined") << QVariantMap{{QStringLiteral("accepted"), false},
                                                 {QStringLiteral("text"), QStringLiteral("x")}}
                                  << false << QStringLiteral("start");
        // An empty text that was confirmed is a real answer. Reading it as a decline would leave
        // start in place and fail this row.
        QTest::newRow("an empty text confirmed")
            << QVariantMap{{QStringLiteral("accepted"), true}, {QStringLiteral("text"), QString()}} << true
            << QString();
    }
    void declinedTextKeepsTheText()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        LibraryCore core;
        QList<PromptCall> calls;
        pk::test::answerPrompts(core, recorder(&calls, answer));
        QString value = QStringLiteral("start");
        QCOMPARE(askInto(core.prompts().createFolder, QStringLiteral("New Folder"), QStringLiteral("Name:"), value),
                 accepted);
        QCOMPARE(value, text);
    }

    // No handler is installed here, so a real dialog opens. The prompt does not return until that
    // dialog closes, which is why each answerNextModal callback is registered before the prompt it
    // is meant for.
    void checklistDialogWithoutHandler()
    {
        LibraryCore core;
        QList<bool> states{true, false};
        QString title;
        // The title is recorded here and compared later, because a failing QCOMPARE inside a
        // lambda would return from the lambda and not from the test.
        pk::test::answerNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!checkInto(core.prompts().syncMetadata, QStringLiteral("T"), QString(),
                           {QStringLiteral("a"), QStringLiteral("b")}, states));
        QCOMPARE(title, QStringLiteral("T"));
        QCOMPARE(states, (QList<bool>{true, false}));

        pk::test::answerNextModal([](QWidget *modal) {
            // The button is found by its object name, checkAll here and checkNone below. The names
            // have to match the dialog's, as findChild returns null when nothing fits.
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("checkAll")), Qt::LeftButton);
            QTest::mouseClick(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QVERIFY(checkInto(core.prompts().syncMetadata, QStringLiteral("T"), QString(),
                          {QStringLiteral("a"), QStringLiteral("b")}, states));
        QCOMPARE(states, (QList<bool>{true, true}));

        // The settings groups ask through the same dialog; nothing ticked
        // is no choice.
        int groups = 5;
        pk::test::answerNextModal([](QWidget *modal) {
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("checkNone")), Qt::LeftButton);
            QTest::mouseClick(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        // OK was pressed, yet the result is false and groups goes from 5 to 0, unlike Escape,
        // which would leave the value alone.
        QVERIFY(!core.promptSettingsGroups(core.prompts().syncSettings, QStringLiteral("T"), QString(), groups));
        QCOMPARE(groups, 0);
    }

    void confirmationBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Escape declines") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter accepts") << int(Qt::Key_Return) << true;
    }
    void confirmationBox()
    {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        LibraryCore core;
        QString title, text, objectName;
        QStringList buttons;
        bool question = false;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // Something other than a message box is closed at once, so the prompt can return and
            // the comparisons below fail instead of the test waiting on an open dialog. close()
            // gives a bool, hence the return true at the end of the lambda.
            if (!box)
                return modal->close();
            title = box->windowTitle();
            text = box->text();
            objectName = box->objectName();
            question = box->icon() == QMessageBox::Question;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text().remove(QLatin1Char('&'));
            // Sorted so the check does not depend on the order in which the box lists its buttons.
            buttons.sort();
            QTest::keyClick(box, Qt::Key(key));
            return true;
        });
        // Enter gives true, so the accepting button is the one Enter triggers when the box opens.
        QCOMPARE(core.prompts().removeFolder(nullptr, QStringLiteral("Remove Folder"), QStringLiteral("Remove it?")),
                 accepted);
        QCOMPARE(title, QStringLiteral("Remove Folder"));
        QCOMPARE(text, QStringLiteral("Remove it?"));
        QVERIFY(objectName.isEmpty());
        QVERIFY(question);
        QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Remove")}));
    }

    void textDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::newRow("a new name") << QStringLiteral("Trips") << int(Qt::Key_Return) << true
                                    << QStringLiteral("Trips");
        QTest::newRow("an empty text confirmed") << QString() << int(Qt::Key_Return) << true << QString();
        // Trips is typed before Escape, so a result of Old shows that the typed text was dropped.
        QTest::newRow("Escape keeps the text")
            << QStringLiteral("Trips") << int(Qt::Key_Escape) << false << QStringLiteral("Old");
    }
    void textDialog()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        LibraryCore core;
        QString initial;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *edit = modal->findChild<QLineEdit *>();
            // The cast to void keeps the lambda's return type void, as the normal path returns
            // nothing.
            if (!edit)
                return void(modal->close());
            initial = edit->text();
            // Without this the typed text could be added to the old name, giving OldTrips in the
            // first row.
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key(key));
        });
        QString text = QStringLiteral("Old");
        QCOMPARE(askInto(core.prompts().renameCollection, QStringLiteral("Rename"), QStringLiteral("Name:"), text),
                 accepted);
        QCOMPARE(initial, QStringLiteral("Old"));
        QCOMPARE(text, result);
    }

    // The real choosers open and Escape closes them in turn. An empty path is how both report a
    // cancel, the same result a handler's reply without a path gives.
    void cancelledChoosersGiveEmptyPaths()
    {
        LibraryCore core;
        pk::test::answerNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QCOMPARE(core.prompts().locatePhoto(nullptr, QStringLiteral("Locate"), QDir::tempPath(), QString()), QString());
        pk::test::answerNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QCOMPARE(core.prompts().findMissingFolder(nullptr, QStringLiteral("Find"), QDir::tempPath(), QString()),
                 QString());
    }
};

// The moc include has to follow the class, because the generated code for a Q_OBJECT class in a
// .cpp file needs the full class definition.
PK_TEST_CLASS(TestLibraryPrompts)
#include "tst_libraryprompts.moc"
