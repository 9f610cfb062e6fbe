// The Keyboard Shortcuts dialog over real registries: its tree, the pending
// copy with assign, reassign, remove and the defaults, the filter, the key
// editor, and OK and Cancel on the registry, the actions and the settings.
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/shortcuteditordialog.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/widgets/searchfield.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using pk::ui::ShortcutEditorDialog;
using pk::ui::ShortcutRegistry;

namespace {

// A registry over actions of its own: File and Edit commands active
// everywhere, Library and Develop commands in their module.
struct Commands
{
    // Declared before the registry and so destroyed after it: the actions are children of this
    // object and still exist while the registry goes.
    QObject owner;
    ShortcutRegistry registry;

    // registerAction gets neither the id nor the keys as arguments, so both are put on the action
    // first. The keys set here are the ones the tests later expect as the command's defaults.
    QAction *add(const QString &id, const QString &scope, const QString &path, const QList<QKeySequence> &keys)
    {
        auto *action = new QAction(&owner);
        action->setObjectName(id);
        action->setShortcuts(keys);
        registry.registerAction(action, scope, path);
        return action;
    }

    // The order of the calls is part of the fixture: the tree test expects the groups File, Edit,
    // Photo, Settings, and shownIds() is compared with lists in this order. An empty scope is the
    // one the dialog shows as Everywhere. app.redo alone has two keys, for the cases where one key
    // is lost and the other stays.
    Commands()
    {
        add(QStringLiteral("app.open"), QString(), QStringLiteral("&File > &Open Catalog..."),
            {QKeySequence(QStringLiteral("Ctrl+O"))});
        add(QStringLiteral("app.export"), QString(), QStringLiteral("&File > &Export..."),
            {QKeySequence(QStringLiteral("Ctrl+Shift+E"))});
        add(QStringLiteral("app.redo"), QString(), QStringLiteral("&Edit > &Redo"),
            {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
        add(QStringLiteral("library.rate1"), QStringLiteral("library"), QStringLiteral("&Photo > Rating > One Star"),
            {QKeySequence(QStringLiteral("1"))});
        add(QStringLiteral("library.pick"), QStringLiteral("library"), QStringLiteral("&Photo > Pick"),
            {QKeySequence(QStringLiteral("P"))});
        add(QStringLiteral("develop.reset"), QStringLiteral("develop"), QStringLiteral("&Settings > Reset"),
            {QKeySequence(QStringLiteral("Ctrl+Shift+R"))});
    }
    // Reads the live action and not the dialog's pending copy, so a test can tell what OK has
    // really applied. The list is empty for an unknown id, for an action already destroyed and for
    // an action without keys, so an empty result does not tell these apart.
    QList<QKeySequence> keys(const char *id) const
    {
        const ShortcutRegistry::Entry *entry = registry.find(QLatin1String(id));
        return entry && entry->action ? entry->action->shortcuts() : QList<QKeySequence>();
    }
};

// Gives null when the name is missing or the child is of another type. The default type is enough
// for checks such as isEnabled().
template<typename T = QWidget>
T *part(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

// The command id is stored in column 0 under Qt::UserRole + 1, and the dialog has to use the same
// role. The iterator runs without flags, so rows hidden by the filter are found too. An unknown id
// gives null.
QTreeWidgetItem *rowOf(QWidget &dialog, const QString &id)
{
    auto *tree = part<QTreeWidget>(dialog, "shortcuts.tree");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole + 1).toString() == id)
            return *it;
    }
    return nullptr;
}

// Makes the row current, which is what the dialog's editor follows in these tests; a selection
// alone would be a different change.
void select(QWidget &dialog, const QString &id)
{
    part<QTreeWidget>(dialog, "shortcuts.tree")->setCurrentItem(rowOf(dialog, id));
}

QString message(QWidget &dialog)
{
    return part<QLabel>(dialog, "shortcuts.message")->text();
}

// Puts the key in directly, without key events. The typed path is covered by
// keyEditorKeepsOneCombination().
void setKey(QWidget &dialog, const QString &key)
{
    part<QKeySequenceEdit>(dialog, "shortcuts.edit")->setKeySequence(QKeySequence(key));
}

// QPushButton::click() does nothing on a disabled button, so a test may press a button that the
// current state does not allow and then check that nothing changed.
void click(QWidget &dialog, const char *name)
{
    auto *button = part<QPushButton>(dialog, name);
    // A failure here returns from this helper and not from the calling test, which goes on with
    // the failure recorded.
    QVERIFY(button);
    button->click();
}

// Finds the box by its type, so it takes for granted that the dialog has one such box and that it
// holds the button asked for.
void clickBox(QWidget &dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox *>()->button(which)->click();
}

// Lists the command ids a user can see, from top to bottom, for comparison with the expected rows
// of filter().
QStringList shownIds(QWidget &dialog)
{
    QStringList ids;
    auto *tree = part<QTreeWidget>(dialog, "shortcuts.tree");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString id = (*it)->data(0, Qt::UserRole + 1).toString();
        // isHidden() tells only about the item's own flag, so a command under a hidden group needs
        // the check of its parent. The test for an empty id comes first because group rows have no
        // id and no parent to ask.
        if (!id.isEmpty() && !(*it)->isHidden() && !(*it)->parent()->isHidden())
            ids << id;
    }
    return ids;
}

} // namespace

// Each test builds its own environment, registry and dialog, so a pending change never carries
// over into the next. The slots ending in _data supply the rows for the test of the same name.
class TestShortcutEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeOfGroupsAndCommands()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        // The dialog is given a pointer to the registry, so it is declared after the commands and
        // destroyed before them.
        ShortcutEditorDialog dialog(&c.registry);
        QCOMPARE(dialog.objectName(), QStringLiteral("shortcutEditorDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Keyboard Shortcuts"));
        QCOMPARE(dialog.size(), QSize(760, 600));
        auto *tree = part<QTreeWidget>(dialog, "shortcuts.tree");
        // Six commands make four groups, because the group is the first step of the menu path with
        // its ampersand removed.
        QCOMPARE(tree->topLevelItemCount(), 4);
        QStringList groups;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            groups << tree->topLevelItem(i)->text(0);
        QCOMPARE(groups, QStringList({"File", "Edit", "Photo", "Settings"}));
        // A group cannot be selected by the user, but code can still make it the current row, as
        // selectionEnablesTheEditor() does.
        QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
        QTreeWidgetItem *rate = rowOf(dialog, QStringLiteral("library.rate1"));
        // Only the first step becomes the group. "&Photo > Rating > One Star" gives the group
        // Photo and the command text "Rating > One Star".
        QCOMPARE(rate->text(0), QStringLiteral("Rating > One Star"));
        QCOMPARE(rate->text(1), QStringLiteral("1"));
        QCOMPARE(rate->text(2), QStringLiteral("Library"));
        QCOMPARE(rate->toolTip(0), QStringLiteral("library.rate1"));
        QCOMPARE(rowOf(dialog, QStringLiteral("app.open"))->text(2), QStringLiteral("Everywhere"));
        // Italics in the shortcut column mark a command whose pending keys differ from its
        // defaults, so a fresh dialog shows none here.
        QVERIFY(!rate->font(1).italic());
        QVERIFY(part<QLabel>(dialog, "shortcuts.message")->text().isEmpty());
    }

    void selectionEnablesTheEditor_data()
    {
        QTest::addColumn<bool>("command");
        QTest::newRow("group row") << false;
        QTest::newRow("command row") << true;
    }
    void selectionEnablesTheEditor()
    {
        QFETCH(bool, command);
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        auto *tree = part<QTreeWidget>(dialog, "shortcuts.tree");
        select(dialog, QStringLiteral("app.export"));
        // The command is made current first and the Edit group afterwards, so the group case
        // checks that the controls are switched off again and not merely that they start out
        // disabled.
        if (!command)
            tree->setCurrentItem(tree->topLevelItem(1));
        for (const char *name : {"shortcuts.edit", "shortcuts.assign", "shortcuts.clear", "shortcuts.reset"})
            QCOMPARE(part(dialog, name)->isEnabled(), command);
        // Reassign stays off for a command as well, since it needs a refused assignment before it.
        QVERIFY(!part(dialog, "shortcuts.reassign")->isEnabled());
        QCOMPARE(part<QKeySequenceEdit>(dialog, "shortcuts.edit")->keySequence(),
                 command ? QKeySequence(QStringLiteral("Ctrl+Shift+E")) : QKeySequence());
        // Assign with no command does nothing.
        setKey(dialog, QStringLiteral("Ctrl+K"));
        click(dialog, "shortcuts.assign");
        // With the group row the Assign button is disabled and the click leaves the message empty.
        // With app.export, Ctrl+K is free, so the assignment goes through and is reported.
        QCOMPARE(message(dialog).isEmpty(), !command);
    }

    void conflictThenReassign()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        // A module command takes a window-wide key: refused.
        select(dialog, QStringLiteral("library.pick"));
        setKey(dialog, QStringLiteral("Ctrl+O"));
        click(dialog, "shortcuts.assign");
        // The dialog's messages use the platform's own spelling of a key, so the expected text is
        // built the same way and not written out.
        const QString ctrlO = QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText);
        QCOMPARE(message(dialog), QStringLiteral("%1 is already the shortcut of \"File > Open Catalog...\". Choose "
                                                 "Reassign to move it here, or pick another key.")
                                      .arg(ctrlO));
        QVERIFY(part(dialog, "shortcuts.reassign")->isEnabled());
        // A refusal leaves the pending copy as it was; the command keeps P until Reassign is
        // pressed.
        QCOMPARE(dialog.pendingShortcuts(QStringLiteral("library.pick")), QList<QKeySequence>{QKeySequence("P")});
        click(dialog, "shortcuts.reassign");
        QCOMPARE(message(dialog), QStringLiteral("%1 now runs \"Photo > Pick\".").arg(ctrlO));
        // Ctrl+O was the only key of app.open, so moving it leaves that command with none. Both
        // rows now differ from their defaults and turn italic.
        QVERIFY(dialog.pendingShortcuts(QStringLiteral("app.open")).isEmpty());
        QVERIFY(rowOf(dialog, QStringLiteral("app.open"))->font(1).italic());
        QVERIFY(rowOf(dialog, QStringLiteral("library.pick"))->font(1).italic());
        QVERIFY(!part(dialog, "shortcuts.reassign")->isEnabled());
        // Nothing reached the actions yet.
        QCOMPARE(c.keys("app.open"), QList<QKeySequence>{QKeySequence("Ctrl+O")});
    }

    // Library and Develop commands may hold the same key, as their scopes do not overlap. A
    // command with an empty scope does clash with a module command, which conflictThenReassign()
    // shows.
    void separateModulesShareAKey()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        select(dialog, QStringLiteral("develop.reset"));
        setKey(dialog, QStringLiteral("1"));
        click(dialog, "shortcuts.assign");
        QCOMPARE(message(dialog), QStringLiteral("1 now runs \"Settings > Reset\"."));
        QCOMPARE(dialog.pendingShortcuts(QStringLiteral("library.rate1")), QList<QKeySequence>{QKeySequence("1")});
        // Asked for library.pick, the answer is the command in the same scope. develop.reset also
        // holds 1 by now and is not reported. An unknown id has no conflict at all.
        QCOMPARE(dialog.pendingConflict(QStringLiteral("library.pick"), QKeySequence("1")),
                 QStringLiteral("library.rate1"));
        QVERIFY(dialog.pendingConflict(QStringLiteral("nothing"), QKeySequence("1")).isEmpty());
    }

    void assignEmptyAndRemove_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Assign with an empty editor") << "shortcuts.assign";
        QTest::newRow("Remove") << "shortcuts.clear";
    }
    void assignEmptyAndRemove()
    {
        QFETCH(QString, button);
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        select(dialog, QStringLiteral("app.export"));
        // Selecting the command loaded Ctrl+Shift+E into the editor, so the editor must be emptied
        // for Assign to mean "no shortcut". Remove needs no such step.
        if (button == QLatin1String("shortcuts.assign"))
            part<QKeySequenceEdit>(dialog, "shortcuts.edit")->clear();
        // The temporary byte array lives until the end of this statement, so the pointer is good
        // for the whole call.
        click(dialog, button.toLatin1().constData());
        QCOMPARE(message(dialog), QStringLiteral("\"File > Export...\" has no shortcut now."));
        QVERIFY(dialog.pendingShortcuts(QStringLiteral("app.export")).isEmpty());
        QVERIFY(part<QKeySequenceEdit>(dialog, "shortcuts.edit")->keySequence().isEmpty());
        QCOMPARE(rowOf(dialog, QStringLiteral("app.export"))->text(1), QString());
    }

    // Going back to the default wins over a later assignment. app.open takes Ctrl+Y from app.redo
    // and gives up Ctrl+O for it; when app.redo is reset it takes Ctrl+Y back, and app.open ends
    // with no key, not with its old one.
    void defaultTakesItsKeyBack()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        select(dialog, QStringLiteral("app.open"));
        setKey(dialog, QStringLiteral("Ctrl+Y"));
        click(dialog, "shortcuts.assign");
        click(dialog, "shortcuts.reassign");
        // Only the key that was moved is lost; the second one stays.
        QCOMPARE(dialog.pendingShortcuts(QStringLiteral("app.redo")),
                 QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z")});
        select(dialog, QStringLiteral("app.redo"));
        click(dialog, "shortcuts.reset");
        QCOMPARE(dialog.pendingShortcuts(QStringLiteral("app.redo")),
                 QList<QKeySequence>({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
        QVERIFY(dialog.pendingShortcuts(QStringLiteral("app.open")).isEmpty());
        // The editor shows the first key of a command with several.
        QCOMPARE(part<QKeySequenceEdit>(dialog, "shortcuts.edit")->keySequence(), QKeySequence("Ctrl+Y"));
        QVERIFY(!rowOf(dialog, QStringLiteral("app.redo"))->font(1).italic());
    }

    // Two commands trade keys in the pending copy, although in the registry each key still belongs
    // to the other until OK. Whatever order OK applies them in, both have to end with the new key.
    void swapAndOk()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        select(dialog, QStringLiteral("app.open"));
        setKey(dialog, QStringLiteral("Ctrl+Shift+E"));
        click(dialog, "shortcuts.assign");
        click(dialog, "shortcuts.reassign");
        select(dialog, QStringLiteral("app.export"));
        setKey(dialog, QStringLiteral("Ctrl+O"));
        click(dialog, "shortcuts.assign");
        // Ctrl+O has been free in the pending copy since app.open took its new key, so the Assign
        // before this already succeeded and there is no holder left to take it from.
        click(dialog, "shortcuts.reassign");
        clickBox(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(c.keys("app.open"), QList<QKeySequence>{QKeySequence("Ctrl+Shift+E")});
        QCOMPARE(c.keys("app.export"), QList<QKeySequence>{QKeySequence("Ctrl+O")});
        // Untouched commands keep every shortcut they have.
        QCOMPARE(c.keys("app.redo").size(), 2);
        QSettings settings;
        settings.beginGroup(QStringLiteral("shortcuts"));
        QCOMPARE(settings.value(QStringLiteral("app.open")).toString(), QStringLiteral("Ctrl+Shift+E"));
        // Only the two changed commands are stored. app.redo is at its defaults and leaves no
        // entry.
        QCOMPARE(settings.childKeys().size(), 2);
    }

    void resetAllThenCancelOrOk_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }
    void resetAllThenCancelOrOk()
    {
        QFETCH(bool, ok);
        pk::test::ShellEnvironment env;
        // Declared before the window, because the probes given to the window hold a pointer to it.
        pk::test::ProbeLog log;
        pk::ui::MainWindow window(pk::test::fourProbes(&log));
        ShortcutRegistry *registry = window.shortcutRegistry();
        // Two overrides are saved before the dialog opens: another key for app.redo and no key for
        // app.undo. Having no key is an override of its own and is stored too, which is why Cancel
        // finds two entries below.
        QVERIFY(registry->assign(QStringLiteral("app.redo"), QKeySequence("Ctrl+Alt+R"), true));
        QVERIFY(registry->assign(QStringLiteral("app.undo"), QKeySequence(), true));
        registry->save();
        QSettings().sync();
        int runs = 0;
        // The handler works the dialog in place of a user. QVERIFY returns without a value and
        // does not fit a lambda that returns int, so a failed check ends with Rejected. The casts
        // give every return the same type, which the deduced return type needs.
        window.setDialogHandler([&runs, ok](QDialog *dialog) {
            ++runs;
            if (!qobject_cast<ShortcutEditorDialog *>(dialog))
                return int(QDialog::Rejected);
            QTreeWidgetItem *redo = rowOf(*dialog, QStringLiteral("app.redo"));
            if (!redo || !redo->font(1).italic())
                return int(QDialog::Rejected);
            click(*dialog, "shortcuts.resetAll");
            // The row was looked up before the reset and is read again here, so the dialog has to
            // update its rows in place; rebuilding the tree would leave this pointer dangling.
            if (redo->font(1).italic() || message(*dialog) != QLatin1String("All shortcuts are back to their defaults."))
                return int(QDialog::Rejected);
            clickBox(*dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            return dialog->result();
        });
        window.runCommand(QStringLiteral("shortcuts"));
        QCOMPARE(runs, 1);
        QAction *redo = window.action(QStringLiteral("app.redo"));
        QSettings settings;
        settings.beginGroup(QStringLiteral("shortcuts"));
        if (ok) {
            QCOMPARE(redo->shortcuts(),
                     QList<QKeySequence>({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
            QCOMPARE(window.action(QStringLiteral("app.undo"))->shortcut(), QKeySequence("Ctrl+Z"));
            // A command back at its defaults has its stored entry removed; the default is not
            // written out in its place.
            QVERIFY(settings.childKeys().isEmpty());
        } else {
            QCOMPARE(redo->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Alt+R")});
            QCOMPARE(settings.childKeys().size(), 2);
        }
        // The Edit and Help entries open the same editor.
        window.action(QStringLiteral("app.shortcutList"))->trigger();
        window.action(QStringLiteral("app.shortcuts"))->trigger();
        // One run comes from runCommand() and two from the triggers. The count goes up before any
        // check in the handler, so a run that leaves early, as when app.redo is already at its
        // default, is counted as well.
        QCOMPARE(runs, 3);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // app.redo matches through its second key, Ctrl+Shift+Z, so every key of a command is
        // searched and not just the first.
        QTest::newRow("shortcut text in another case") << "ctrl+shift+"
                                                       << QStringList{"app.export", "app.redo", "develop.reset"};
        // Spaces around the text are ignored, and a match on the group's name shows its commands.
        QTest::newRow("menu key") << "  photo " << QStringList{"library.rate1", "library.pick"};
        QTest::newRow("command name") << "star" << QStringList{"library.rate1"};
        // The word does appear in the third column, so an empty result means that this column is
        // left out of the search.
        QTest::newRow("scope is not searched") << "Everywhere" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{"app.open", "app.export", "app.redo", "library.rate1",
                                                     "library.pick", "develop.reset"};
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        auto *search = part<pk::ui::SearchField>(dialog, "shortcuts.search");
        // The field reports a change only after this pause in milliseconds, so the checks below
        // wait for the signal and do not read the tree straight after typing.
        QCOMPARE(search->debounceInterval(), 80);
        QCOMPARE(search->placeholderText(), QStringLiteral("Search commands and shortcuts"));
        QSignalSpy spy(search, &pk::ui::SearchField::searchChanged);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Something first, so that the empty text is a change too.
        QTest::keyClicks(search, QStringLiteral("zzz"));
        QVERIFY(spy.wait(pk::test::kWaitMs));
        QVERIFY(shownIds(dialog).isEmpty());
        search->selectAll();
        // For the empty row this is the only change, as keyClicks() then types nothing.
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClicks(search, text);
        // An earlier signal may still carry an intermediate text, so this waits until the last one
        // matches the field. The wait for "zzz" has already put one signal in the spy, so last()
        // has something to return. The signal carries the text with its spaces.
        QTRY_VERIFY(spy.last().at(0).toString() == search->text());
        QCOMPARE(shownIds(dialog), shown);
    }

    void keyEditorKeepsOneCombination()
    {
        pk::test::ShellEnvironment env;
        Commands c;
        ShortcutEditorDialog dialog(&c.registry);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        select(dialog, QStringLiteral("app.open"));
        auto *edit = part<QKeySequenceEdit>(dialog, "shortcuts.edit");
        edit->setFocus();
        QSignalSpy finished(edit, &QKeySequenceEdit::editingFinished);
        // A QKeySequenceEdit can record several combinations in one sequence, but a shortcut here
        // is a single one. Ctrl+K ends the edit, and Ctrl+J right after it is not appended.
        QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(edit->keySequence(), QKeySequence("Ctrl+K"));
        // Read without waiting, so the edit has to finish with the first combination itself and
        // not after the widget's usual pause.
        QCOMPARE(finished.count(), 1);
        // A third combination starts a new edit.
        QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(edit->keySequence(), QKeySequence("Ctrl+L"));
        click(dialog, "shortcuts.assign");
        QCOMPARE(dialog.pendingShortcuts(QStringLiteral("app.open")), QList<QKeySequence>{QKeySequence("Ctrl+L")});
    }

    // Both objects are held by pointer so that the test can choose the order in which they are
    // destroyed.
    void destroyedActionsAndRegistry()
    {
        pk::test::ShellEnvironment env;
        auto c = std::make_unique<Commands>();
        auto dialog = std::make_unique<ShortcutEditorDialog>(&c->registry);
        select(*dialog, QStringLiteral("app.export"));
        setKey(*dialog, QStringLiteral("Ctrl+K"));
        click(*dialog, "shortcuts.assign");
        select(*dialog, QStringLiteral("app.open"));
        setKey(*dialog, QStringLiteral("Ctrl+Shift+E"));
        click(*dialog, "shortcuts.assign");
        click(*dialog, "shortcuts.reassign");
        // The action goes away while the dialog holds a pending Ctrl+K for it. OK has to pass over
        // that command and still apply the change to app.open.
        delete c->registry.find(QStringLiteral("app.export"))->action.data();
        clickBox(*dialog, QDialogButtonBox::Ok);
        QCOMPARE(c->keys("app.open"), QList<QKeySequence>{QKeySequence("Ctrl+Shift+E")});

        // A registry gone while the dialog is open: OK changes nothing.
        auto again = std::make_unique<ShortcutEditorDialog>(&c->registry);
        select(*again, QStringLiteral("library.pick"));
        // Takes the registry and all its actions while the dialog still has a command selected.
        // Assign and OK must then do without them, and the dialog still closes as accepted.
        c.reset();
        click(*again, "shortcuts.assign");
        clickBox(*again, QDialogButtonBox::Ok);
        QCOMPARE(again->result(), int(QDialog::Accepted));
    }
};

PK_TEST_CLASS(TestShortcutEditor)
#include "tst_shortcuteditor.moc"
