// The typing-key guard: while a text field of any kind has the focus, the
// keys it types, edits and moves focus with reach it and no single-key window
// shortcut; Tab moves on to the form's next text field; shortcuts with Ctrl
// or Alt still run.
#include "testmain.h"

#include "ui/widgets/searchfield.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/tokenedit.h"
#include "ui/widgets/typingkeyguard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using pk::ui::TypingKeyGuard;

namespace {

// Counts the key presses of one key that reach a widget.
class KeyPressSpy : public QObject
{
public:
    // The filter watches the widget without owning it. The spy has no parent, so it must be a
    // local that outlives the presses it counts; QObject's destructor takes the filter off again.
    KeyPressSpy(QWidget *widget, int key)
        : m_key(key)
    {
        // A filter on the widget runs before the widget's own handler, so a press counts even if
        // the widget then ignores it. Filters on the application object run earlier still, and a
        // press swallowed there is not counted.
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    // Only KeyPress counts. Qt first offers the same key to the focus widget as a ShortcutOverride
    // event, and a release follows the press; counting either would turn one click into two.
    // Modifiers are not compared, just the key.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        // Returning true would eat the press, and the field under test would never act on it.
        return false;
    }

private:
    int m_key;
};

// A field under test: the widget placed in the form and the widget that
// takes the focus when the user clicks into it.
struct Field
{
    // Goes into the layout and stands for the whole field, so "still in the field" is judged
    // against this widget and its descendants.
    QWidget *widget = nullptr;
    // Differs from widget when an inner part takes the keys, such as the input of a TagEdit. Stays
    // null for the slider row until Form::open() has made its editor appear.
    QWidget *focus = nullptr;
};

// For widget types that take the focus themselves, so both members are the same pointer. T needs a
// constructor taking just a parent, which then owns the widget.
template<typename T>
Field plainField(QWidget *parent)
{
    auto *widget = new T(parent);
    return {widget, widget};
}

// Turns a kind name into a ready field owned by parent. A name without a branch falls through to
// an empty Field with two null pointers, which Form would go on to use, so each name in
// fieldKinds() needs a branch here.
Field makeField(const QString &kind, QWidget *parent)
{
    if (kind == QLatin1String("line edit")) {
        // ctrlKeysTheFieldUsesStayWithIt() compares the selected text with this word, so the two
        // must change together.
        auto *edit = new QLineEdit(QStringLiteral("Harbour"), parent);
        return {edit, edit};
    }
    if (kind == QLatin1String("text edit"))
        return plainField<QTextEdit>(parent);
    if (kind == QLatin1String("plain text edit"))
        return plainField<QPlainTextEdit>(parent);
    if (kind == QLatin1String("caption field")) {
        auto *edit = new QPlainTextEdit(parent);
        // Tab now leaves this editor instead of being typed into it. That is why
        // tabMovesAlongTheForm() keeps this kind while it skips the plain text edit built from the
        // same class.
        edit->setTabChangesFocus(true);
        return {edit, edit};
    }
    if (kind == QLatin1String("spin box"))
        return plainField<QSpinBox>(parent);
    if (kind == QLatin1String("double spin box"))
        return plainField<QDoubleSpinBox>(parent);
    if (kind == QLatin1String("date-time edit"))
        return plainField<QDateTimeEdit>(parent);
    if (kind == QLatin1String("editable combo box")) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("sRGB"), QStringLiteral("Display P3")});
        // An editable combo box takes the focus itself: Qt makes it the focus proxy of its inner
        // line edit, so QApplication::focusWidget() reports the combo box.
        return {combo, combo};
    }
    if (kind == QLatin1String("search field"))
        return plainField<pk::ui::SearchField>(parent);
    if (kind == QLatin1String("tag field")) {
        auto *tags = new pk::ui::TagEdit(parent);
        return {tags, tags->input()};
    }
    if (kind == QLatin1String("keyword chip")) {
        auto *tags = new pk::ui::TagEdit(parent);
        tags->setTags({QStringLiteral("harbour"), QStringLiteral("boats")});
        // The focus belongs on a chip, not on the input beside it, so tags must be set before the
        // chips are looked up. value(0) gives null instead of asserting when the list is empty.
        return {tags, tags->findChildren<pk::ui::TagChip *>().value(0)};
    }
    if (kind == QLatin1String("token field")) {
        auto *tokens = new pk::ui::TokenEdit(parent);
        // The inner editor is found by type among all descendants, since it is the part that takes
        // the focus; the lookup gives null if there is none.
        return {tokens, tokens->findChild<QTextEdit *>()};
    }
    if (kind == QLatin1String("slider row value editor")) {
        // The editor exists once the row is asked for a typed value.
        auto *row = new pk::ui::SliderRow(QStringLiteral("Exposure"), parent);
        row->setRange(-5, 5);
        return {row, nullptr};
    }
    return {};
}

// A form in its own active window: the field, a line edit after it and a
// window shortcut for the key under test.
struct Form
{
    // Owns all the widgets and actions below through Qt parentage, so the raw pointers in this
    // struct are valid for as long as the Form is.
    QWidget window;
    Field field;
    QLineEdit *next = nullptr;
    QAction *shortcut = nullptr;

    // The field is created before the next line edit, and Qt's default focus chain follows
    // creation order. Swapping them would change where Tab leads from the field.
    Form(const QString &kind, const QKeySequence &sequence)
    {
        window.setObjectName(QStringLiteral("form"));
        auto *layout = new QVBoxLayout(&window);
        field = makeField(kind, &window);
        layout->addWidget(field.widget);
        next = new QLineEdit(&window);
        next->setObjectName(QStringLiteral("next"));
        layout->addWidget(next);
        shortcut = new QAction(QStringLiteral("Shortcut"), &window);
        shortcut->setShortcut(sequence);
        shortcut->setShortcutContext(Qt::WindowShortcut);
        // Parentage only settles ownership. The shortcut becomes live once the action is added to
        // a widget, and with the window context it then applies wherever the focus is inside this
        // window.
        window.addAction(shortcut);
        window.resize(320, 240);
    }

    // Shows the window, makes it active and puts the focus into the field.
    bool open()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The cast is null for the other kinds, which already know their focus widget. For the
        // slider row the order matters: focus the row, press F2 to open the editor, then look the
        // editor up.
        if (auto *row = qobject_cast<pk::ui::SliderRow *>(field.widget)) {
            row->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(window.windowHandle(), Qt::Key_F2);
            field.focus = row->findChild<QLineEdit *>();
            if (!field.focus)
                return false;
        }
        // With the mouse reason a QLineEdit keeps its selection as it is, whereas focus by Tab
        // would select all its text and blur what a later key press did.
        field.focus->setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget() == field.focus;
    }

    // The click goes to the window, not to a named widget, so Qt weighs the shortcuts and then
    // delivers to whatever has the focus at that moment. Repeated calls therefore follow the focus
    // as Tab moves it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }
};

// Shared by two data functions so that a new kind joins both tests at once. The strings must match
// the branches of makeField() exactly.
const QStringList &fieldKinds()
{
    static const QStringList kinds{QStringLiteral("line edit"),
                                   QStringLiteral("text edit"),
                                   QStringLiteral("plain text edit"),
                                   QStringLiteral("caption field"),
                                   QStringLiteral("spin box"),
                                   QStringLiteral("double spin box"),
                                   QStringLiteral("date-time edit"),
                                   QStringLiteral("editable combo box"),
                                   QStringLiteral("search field"),
                                   QStringLiteral("tag field"),
                                   QStringLiteral("keyword chip"),
                                   QStringLiteral("token field"),
                                   QStringLiteral("slider row value editor")};
    return kinds;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Guards and windows are locals of the slots, so no row inherits focus, text or a guard from an
// earlier one.
class TestTypingKeyGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingKeysReachTheFieldAndNoShortcut_data()
    {
        // The values streamed into a row must follow the order and the exact types of these
        // columns, and QFETCH looks them up by these names.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("shortcut");
        struct KeyRow
        {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char *shortcut;
        };
        // Key with modifiers and the shortcut text must describe the same press; otherwise the
        // shortcut could not fire anyway and the row would prove nothing. Shift+Tab is pressed as
        // Key_Backtab, the code Qt delivers for it, while the sequence is written with Tab.
        const KeyRow keys[] = {
            {"letter", Qt::Key_T, Qt::NoModifier, "T"},
            {"capital letter", Qt::Key_B, Qt::ShiftModifier, "Shift+B"},
            {"digit", Qt::Key_6, Qt::NoModifier, "6"},
            {"digit with Shift", Qt::Key_3, Qt::ShiftModifier, "Shift+3"},
            {"bracket", Qt::Key_BracketRight, Qt::NoModifier, "]"},
            {"space", Qt::Key_Space, Qt::NoModifier, "Space"},
            {"Tab", Qt::Key_Tab, Qt::NoModifier, "Tab"},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
            {"Delete", Qt::Key_Delete, Qt::NoModifier, "Delete"},
            {"Left", Qt::Key_Left, Qt::NoModifier, "Left"},
            {"Right", Qt::Key_Right, Qt::NoModifier, "Right"},
            {"Up", Qt::Key_Up, Qt::NoModifier, "Up"},
            {"Down", Qt::Key_Down, Qt::NoModifier, "Down"},
            {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, "Shift+Home"},
            {"End", Qt::Key_End, Qt::NoModifier, "End"},
            {"Return", Qt::Key_Return, Qt::NoModifier, "Return"},
            {"Escape", Qt::Key_Escape, Qt::NoModifier, "Esc"},
        };
        // Every kind meets every key: 13 kinds times 18 keys gives 234 rows.
        for (const QString &kind : fieldKinds()) {
            for (const KeyRow &row : keys) {
                QTest::addRow("%s, %s", qPrintable(kind), row.name)
                    << kind << row.key << row.modifiers << QString::fromLatin1(row.shortcut);
            }
        }
    }

    void typingKeysReachTheFieldAndNoShortcut()
    {
        QFETCH(QString, kind);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, shortcut);
        // Declared before the form, so it is destroyed after it and is in force for the form's
        // whole life.
        TypingKeyGuard guard;
        // PortableText keeps the parsing of names such as "Shift+Home" independent of the system
        // language.
        Form form(kind, QKeySequence::fromString(shortcut, QKeySequence::PortableText));
        QVERIFY(form.open());
        QSignalSpy triggered(form.shortcut, &QAction::triggered);
        // Can be attached only after open(), which fills in the focus widget of the slider row.
        // The F2 press sent there is also left out of the count.
        KeyPressSpy reached(form.field.focus, key);

        form.press(key, modifiers);

        // Tab and Shift+Tab the guard uses itself, to move among the text
        // fields (or to commit a lone one), unless the field spends them on
        // itself; either way the focus stays in a text field.
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // A Tab that never reached the field must leave the focus in some text input. Everything
        // else must arrive exactly once: for the letter row, a count of 0 would mean the key was
        // swallowed and 2 that it was delivered twice.
        if (tab && reached.count == 0)
            QVERIFY(TypingKeyGuard::isTextInput(QApplication::focusWidget()));
        else
            QCOMPARE(reached.count, 1);
        QCOMPARE(triggered.size(), 0);
    }

    void tabMovesAlongTheForm_data()
    {
        QTest::addColumn<QString>("kind");
        // Three of the 13 kinds are left out, which leaves 10 rows.
        for (const QString &kind : fieldKinds()) {
            // A plain text edit types its tabs; the slider row's editor ends
            // its edit when it loses the focus.
            if (kind != QLatin1String("text edit") && kind != QLatin1String("plain text edit")
                && kind != QLatin1String("slider row value editor"))
                QTest::newRow(qPrintable(kind)) << kind;
        }
    }

    void tabMovesAlongTheForm()
    {
        QFETCH(QString, kind);
        TypingKeyGuard guard;
        // Tab and, through the second action, Shift+Tab are both window shortcuts here, so each
        // step in either direction competes with a live shortcut.
        Form form(kind, QKeySequence(Qt::Key_Tab));
        auto *backtab = new QAction(&form.window);
        backtab->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Tab));
        form.window.addAction(backtab);
        QVERIFY(form.open());
        QSignalSpy tabs(form.shortcut, &QAction::triggered);
        QSignalSpy backtabs(backtab, &QAction::triggered);

        // Tab steps through the field's own parts (the sections of a date,
        // the keyword editor's input after a chip), then on to the next text
        // field of the form, past any button (the token field's Insert
        // button too).
        const auto inField = [&form] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == form.field.widget || form.field.widget->isAncestorOf(focus));
        };
        QWidget *expected = form.next;
        // The limit of 8 ends the test with a failed comparison if Tab never gets out of the
        // field. For the line edit one pass is enough: the first Tab lands on next, inField()
        // turns false and the loop stops.
        for (int i = 0; i < 8 && inField() && QApplication::focusWidget() != expected; ++i)
            form.press(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), expected);
        // Shift+Tab from the next field goes back into this one.
        form.next->setFocus(Qt::TabFocusReason);
        form.press(Qt::Key_Backtab, Qt::ShiftModifier);
        // Any part of the field will do, because a field made of several widgets may take the
        // focus back in a different part from the one it started in.
        QVERIFY(inField());
        QCOMPARE(tabs.size(), 0);
        QCOMPARE(backtabs.size(), 0);
    }

    void typedTextLandsInTheFieldWhole()
    {
        TypingKeyGuard guard;
        // The text typed below holds both shortcut keys. keyClicks() is given no modifier, so the
        // capital T and the small t both arrive as Key_T without Shift, the very sequence of this
        // shortcut, and the blank matches the Space action.
        Form form(QStringLiteral("line edit"), QKeySequence(Qt::Key_T));
        auto *space = new QAction(&form.window);
        space->setShortcut(QKeySequence(Qt::Key_Space));
        form.window.addAction(space);
        QVERIFY(form.open());
        auto *edit = static_cast<QLineEdit *>(form.field.focus);
        // Removes the text makeField() put in, so the comparison sees only what was typed.
        edit->clear();
        QSignalSpy letters(form.shortcut, &QAction::triggered);
        QSignalSpy spaces(space, &QAction::triggered);
        QTest::keyClicks(edit, QStringLiteral("(c) Tester"));
        // Compares the full string, so a single character lost to a shortcut or typed twice shows
        // up, even if neither action fired.
        QCOMPARE(edit->text(), QStringLiteral("(c) Tester"));
        QCOMPARE(letters.size(), 0);
        QCOMPARE(spaces.size(), 0);
    }

    void commandKeysStillRunTheirShortcuts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("shortcut");
        // Four kinds with five keys each give 20 rows. F5 is the one without a modifier: it types
        // nothing, so it counts as a command key too.
        for (const char *kind : {"line edit", "plain text edit", "spin box", "token field"}) {
            const QString k = QString::fromLatin1(kind);
            // The explicit conversion is needed because a lone Qt::ControlModifier is a plain enum
            // value, while the column holds the flags type and Qt Test insists on an exact match.
            // Two modifiers joined with | are flags already.
            QTest::addRow("%s, Ctrl+K", kind) << k << Qt::Key_K << Qt::KeyboardModifiers(Qt::ControlModifier)
                                              << QStringLiteral("Ctrl+K");
            QTest::addRow("%s, Ctrl+Shift+E", kind)
                << k << Qt::Key_E << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                << QStringLiteral("Ctrl+Shift+E");
            QTest::addRow("%s, Alt+K", kind) << k << Qt::Key_K << Qt::KeyboardModifiers(Qt::AltModifier)
                                             << QStringLiteral("Alt+K");
            QTest::addRow("%s, Ctrl+Alt+1", kind)
                << k << Qt::Key_1 << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
                << QStringLiteral("Ctrl+Alt+1");
            QTest::addRow("%s, F5", kind) << k << Qt::Key_F5 << Qt::KeyboardModifiers() << QStringLiteral("F5");
        }
    }

    void commandKeysStillRunTheirShortcuts()
    {
        QFETCH(QString, kind);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, shortcut);
        TypingKeyGuard guard;
        Form form(kind, QKeySequence::fromString(shortcut, QKeySequence::PortableText));
        QVERIFY(form.open());
        QSignalSpy triggered(form.shortcut, &QAction::triggered);
        form.press(key, modifiers);
        // Exactly one: 0 would mean the key was kept from the shortcut, 2 that one press ran it
        // twice.
        QCOMPARE(triggered.size(), 1);
    }

    void ctrlKeysTheFieldUsesStayWithIt()
    {
        TypingKeyGuard guard;
        // The window's shortcut is the same Select All sequence the line edit handles itself. The
        // edit claims it when Qt offers the key as a ShortcutOverride, so the exception for Ctrl
        // keys does not take it away from the field.
        Form form(QStringLiteral("line edit"), QKeySequence(QKeySequence::SelectAll));
        QVERIFY(form.open());
        auto *edit = static_cast<QLineEdit *>(form.field.focus);
        QSignalSpy triggered(form.shortcut, &QAction::triggered);
        form.press(Qt::Key_A, Qt::ControlModifier);
        // open() gave the focus with the mouse reason, which selects nothing, so this selection
        // can only come from the key press.
        QCOMPARE(edit->selectedText(), QStringLiteral("Harbour"));
        QCOMPARE(triggered.size(), 0);
    }

    void keysOutsideTextFieldsRunShortcuts_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("shortcut");
        // The counterpart of the typing test: the same sort of keys, but with the focus on a
        // widget that accepts no typing. Two targets with three keys give 6 rows.
        for (const char *focus : {"button", "read-only line edit"}) {
            const QString f = QString::fromLatin1(focus);
            QTest::addRow("%s, T", focus) << f << Qt::Key_T << Qt::KeyboardModifiers() << QStringLiteral("T");
            QTest::addRow("%s, Tab", focus) << f << Qt::Key_Tab << Qt::KeyboardModifiers() << QStringLiteral("Tab");
            QTest::addRow("%s, Shift+Tab", focus)
                << f << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier) << QStringLiteral("Shift+Tab");
        }
    }

    // Builds its own window instead of a Form, since makeField() knows only widgets that take
    // text.
    void keysOutsideTextFieldsRunShortcuts()
    {
        QFETCH(QString, focus);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, shortcut);
        TypingKeyGuard guard;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *target = nullptr;
        if (focus == QLatin1String("button")) {
            target = new QPushButton(QStringLiteral("Import"), &window);
        } else {
            auto *edit = new QLineEdit(QStringLiteral("IMG_0001.dng"), &window);
            // This flag is the sole difference from an ordinary line edit, so the row shows that
            // the state of the widget counts and not just its class.
            edit->setReadOnly(true);
            target = edit;
        }
        layout->addWidget(target);
        // Gives Tab an editable field it could move to, so a triggered shortcut shows that the key
        // was not spent on a focus move.
        layout->addWidget(new QLineEdit(&window));
        auto *action = new QAction(&window);
        action->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
        window.addAction(action);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        target->setFocus(Qt::MouseFocusReason);
        // Without this check a target that refused the focus would let the press go elsewhere, and
        // the count below would say nothing about the target.
        QCOMPARE(QApplication::focusWidget(), target);
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(window.windowHandle(), key, modifiers);
        QCOMPARE(triggered.size(), 1);
    }

    void guardCoversEveryWindowAndEndsWithItsLife()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        auto *action = new QAction(&window);
        action->setShortcut(QKeySequence(Qt::Key_Tab));
        window.addAction(action);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::MouseFocusReason);
        // One spy serves both halves and its count adds up: 0 while the guard lives, then 1 after
        // it is gone.
        QSignalSpy triggered(action, &QAction::triggered);
        {
            // Made after the window, owned elsewhere: the window is covered.
            auto owner = std::make_unique<QObject>();
            // The plain new is not a leak: the owner deletes the guard as its child when the block
            // ends, and that is the moment the second half depends on.
            new TypingKeyGuard(owner.get());
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            QCOMPARE(triggered.size(), 0);
        }
        // Puts the focus back in the same place, so the only difference from the first press is
        // that the guard no longer exists.
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QCOMPARE(triggered.size(), 1);
    }

    // The kind names here belong to textInputsAreTold() and partly differ from those of
    // makeField(). For the combo box readOnly means not editable; the chip, the button and the
    // slider row ignore it.
    void textInputsAreTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("textInput");
        QTest::newRow("line edit") << QStringLiteral("line edit") << false << true;
        QTest::newRow("read-only line edit") << QStringLiteral("line edit") << true << false;
        QTest::newRow("text edit") << QStringLiteral("text edit") << false << true;
        QTest::newRow("read-only text edit") << QStringLiteral("text edit") << true << false;
        QTest::newRow("plain text edit") << QStringLiteral("plain text edit") << false << true;
        QTest::newRow("read-only plain text edit") << QStringLiteral("plain text edit") << true << false;
        QTest::newRow("spin box") << QStringLiteral("spin box") << false << true;
        QTest::newRow("read-only spin box") << QStringLiteral("spin box") << true << false;
        QTest::newRow("editable combo box") << QStringLiteral("combo box") << false << true;
        QTest::newRow("fixed combo box") << QStringLiteral("combo box") << true << false;
        QTest::newRow("keyword chip") << QStringLiteral("keyword chip") << false << true;
        QTest::newRow("button") << QStringLiteral("button") << false << false;
        QTest::newRow("slider row") << QStringLiteral("slider row") << false << false;
    }

    void textInputsAreTold()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readOnly);
        QFETCH(bool, textInput);
        // The parent is never shown, so the answer has to come from the widget's type and state,
        // without focus or visibility.
        QWidget parent;
        QWidget *widget = nullptr;
        if (kind == QLatin1String("line edit")) {
            auto *w = new QLineEdit(&parent);
            w->setReadOnly(readOnly);
            widget = w;
        } else if (kind == QLatin1String("text edit")) {
            auto *w = new QTextEdit(&parent);
            w->setReadOnly(readOnly);
            widget = w;
        } else if (kind == QLatin1String("plain text edit")) {
            auto *w = new QPlainTextEdit(&parent);
            w->setReadOnly(readOnly);
            widget = w;
        } else if (kind == QLatin1String("spin box")) {
            auto *w = new QSpinBox(&parent);
            w->setReadOnly(readOnly);
            widget = w;
        } else if (kind == QLatin1String("combo box")) {
            auto *w = new QComboBox(&parent);
            // Inverted because a combo box has no read-only switch of its own; one that is not
            // editable only offers its list.
            w->setEditable(!readOnly);
            widget = w;
        } else if (kind == QLatin1String("keyword chip")) {
            // Takes the chip, not the TagEdit around it, and may be null if no chip was found; the
            // check after the branches catches that.
            widget = makeField(kind, &parent).focus;
        } else if (kind == QLatin1String("button")) {
            widget = new QPushButton(&parent);
        } else {
            // Also the fallback for a name no branch knows, so a new kind needs its own branch
            // above. The row itself is no text input; the line edit it opens on F2 is a separate
            // widget.
            widget = new pk::ui::SliderRow(QStringLiteral("Exposure"), &parent);
        }
        QVERIFY(widget);
        QCOMPARE(TypingKeyGuard::isTextInput(widget), textInput);
        // A null widget must give false and not crash, because callers pass
        // QApplication::focusWidget(), which is null when nothing has the focus.
        QVERIFY(!TypingKeyGuard::isTextInput(nullptr));
    }
};

PK_TEST_CLASS(TestTypingKeyGuard)
#include "tst_typingkeyguard.moc"
