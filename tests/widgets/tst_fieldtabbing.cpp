// Tab among the text fields of a panel: the next and previous field along
// the focus chain, wrapping, past buttons, hidden, disabled and read-only
// fields, keyword chips and spin box insides, and the commit where a field
// stands alone, the focus kept. With the typing-key guard, any text field of
// any window without modality: its panel is its section, a widget made a
// panel, or its window; a lone field takes what was typed as Return would,
// and a modeless dialog's lone field leaves the dialog open. In a modal
// dialog Tab is Qt's: it moves to the next control, text field or not, and
// never commits a field by a Return or answers the dialog.
#include "colorinputhelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/tokenedit.h"
#include "ui/widgets/typingkeyguard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace pk::ui;
using pk::test::showActive;

namespace {

// A panel that keeps Tab among its text fields and logs its commits.
class TabbingPanel : public QWidget
{
public:
    using QWidget::QWidget;
    QStringList commits;

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (tabAmongTextFields(this, next, [this](QWidget *field) { commits << field->objectName(); }))
            return true;
        return QWidget::focusNextPrevChild(next);
    }
};

// Whether the focus is on widget or inside it: a spin box hands the focus
// on to its line edit.
bool hasFocusIn(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && widget && (focus == widget || widget->isAncestorOf(focus));
}

QString focusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(no focus)");
}

template<typename T>
T *addNamed(QWidget *parent, const QString &name)
{
    auto *widget = new T(parent);
    widget->setObjectName(name);
    parent->layout()->addWidget(widget);
    return widget;
}

// A window with a field before the panel and one after it; the panel holds
// (in order) a field, a button, a read-only field, a hidden field, a
// disabled field, a keyword editor, a spin box and a field out of the Tab
// order.
struct TabbingForm
{
    QWidget window;
    TabbingPanel *panel = nullptr;
    TabbingForm()
    {
        auto *layout = new QVBoxLayout(&window);
        addNamed<QLineEdit>(&window, QStringLiteral("before"));
        panel = new TabbingPanel(&window);
        panel->setObjectName(QStringLiteral("panel"));
        layout->addWidget(panel);
        addNamed<QLineEdit>(&window, QStringLiteral("after"));
        new QVBoxLayout(panel);
        addNamed<QLineEdit>(panel, QStringLiteral("first"));
        addNamed<QPushButton>(panel, QStringLiteral("button"));
        addNamed<QLineEdit>(panel, QStringLiteral("readOnly"))->setReadOnly(true);
        addNamed<QLineEdit>(panel, QStringLiteral("hidden"))->hide();
        addNamed<QLineEdit>(panel, QStringLiteral("disabled"))->setEnabled(false);
        auto *tags = addNamed<TagEdit>(panel, QStringLiteral("tags"));
        tags->input()->setObjectName(QStringLiteral("tagInput"));
        tags->setTags({QStringLiteral("Beach"), QStringLiteral("Sea")});
        addNamed<QSpinBox>(panel, QStringLiteral("spin"));
        addNamed<QLineEdit>(panel, QStringLiteral("clickOnly"))->setFocusPolicy(Qt::ClickFocus);
    }
    QWidget *widget(const QString &name) const { return window.findChild<QWidget *>(name); }
};

// A window with a field before a section, the section ("Page": a field, a
// button, a token field, a spin box) and a field after it; a window
// shortcut on "3", which no key typed into a field may run. The section
// keeps the Tab of its fields, the guard that of the fields outside it.
struct SectionForm
{
    QWidget window;
    PanelSection *section = nullptr;
    QWidget *content = nullptr;
    QAction *three = nullptr;
    SectionForm()
    {
        auto *layout = new QVBoxLayout(&window);
        addNamed<QLineEdit>(&window, QStringLiteral("before"));
        section = new PanelSection(QStringLiteral("Page"), &window);
        layout->addWidget(section);
        content = new QWidget;
        new QVBoxLayout(content);
        addNamed<QLineEdit>(content, QStringLiteral("identity"));
        addNamed<QPushButton>(content, QStringLiteral("button"));
        auto *tokens = addNamed<TokenEdit>(content, QStringLiteral("caption"));
        tokens->findChild<QTextEdit *>()->setObjectName(QStringLiteral("captionText"));
        auto *spin = addNamed<QSpinBox>(content, QStringLiteral("spin"));
        spin->setKeyboardTracking(false);
        section->setContent(content);
        addNamed<QLineEdit>(&window, QStringLiteral("after"));
        three = new QAction(&window);
        three->setShortcut(QKeySequence(Qt::Key_3));
        window.addAction(three);
    }
    QWidget *widget(const QString &name) const { return window.findChild<QWidget *>(name); }
    void press(int key)
    {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }
};

// A window with a shortcut on "3" and its modal dialog: a field ("name"),
// a section ("Options": a field, a button, a spin box), a slider row and the
// dialog's own buttons, "ok" the default. "lone" leaves out the section and
// the row: the name field stands alone, as in a file chooser.
struct ModalForm
{
    QWidget window;
    QAction *three = nullptr;
    QDialog *dialog = nullptr;
    QLineEdit *name = nullptr;
    SliderRow *amount = nullptr;
    explicit ModalForm(bool lone)
    {
        three = new QAction(&window);
        three->setShortcut(QKeySequence(Qt::Key_3));
        three->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(three);
        window.resize(400, 300);
        dialog = new QDialog(&window);
        auto *layout = new QVBoxLayout(dialog);
        name = addNamed<QLineEdit>(dialog, QStringLiteral("name"));
        if (!lone) {
            auto *section = new PanelSection(QStringLiteral("Options"), dialog);
            layout->addWidget(section);
            auto *content = new QWidget;
            new QVBoxLayout(content);
            addNamed<QLineEdit>(content, QStringLiteral("first"));
            addNamed<QPushButton>(content, QStringLiteral("browse"))->setAutoDefault(false);
            addNamed<QSpinBox>(content, QStringLiteral("count"));
            section->setContent(content);
            amount = new SliderRow(QStringLiteral("Amount"), dialog);
            amount->setObjectName(QStringLiteral("amount"));
            amount->setRange(0, 100);
            layout->addWidget(amount);
        }
        auto *ok = addNamed<QPushButton>(dialog, QStringLiteral("ok"));
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        auto *cancel = addNamed<QPushButton>(dialog, QStringLiteral("cancel"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    QWidget *widget(const QString &name) const { return window.findChild<QWidget *>(name); }
    // Shows the window and opens the dialog over it, modal, as the program
    // runs its dialogs.
    bool open()
    {
        if (!showActive(&window))
            return false;
        dialog->open();
        return dialog->isModal() && QTest::qWaitForWindowActive(dialog);
    }
    void press(int key)
    {
        QTest::keyClick(dialog->windowHandle(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }
};

} // namespace

class TestFieldTabbing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabGoesToTheNextFieldOfThePanel_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("to");
        QTest::newRow("past the button and the fields out of reach") << "first" << true << "tagInput";
        QTest::newRow("past the chips to the spin box") << "tagInput" << true << "spin";
        QTest::newRow("wrapping after the last") << "spin" << true << "first";
        QTest::newRow("back, wrapping before the first") << "first" << false << "spin";
        QTest::newRow("back past the chips") << "spin" << false << "tagInput";
        QTest::newRow("back from the keyword editor") << "tagInput" << false << "first";
        QTest::newRow("from a field only a click reaches") << "clickOnly" << true << "first";
    }
    void tabGoesToTheNextFieldOfThePanel()
    {
        QFETCH(QString, from);
        QFETCH(bool, forward);
        QFETCH(QString, to);
        TabbingForm form;
        QVERIFY(showActive(&form.window));
        QWidget *start = form.widget(from);
        QVERIFY(start);
        start->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(start->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QVERIFY2(hasFocusIn(form.widget(to)), qPrintable(focusName()));
        QVERIFY(form.panel->commits.isEmpty());
    }

    void aLoneFieldCommitsAndKeepsTheFocus_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << true;
        QTest::newRow("Shift+Tab") << false;
    }
    void aLoneFieldCommitsAndKeepsTheFocus()
    {
        QFETCH(bool, forward);
        TabbingForm form;
        for (const char *name : {"tags", "spin"})
            form.widget(QLatin1String(name))->hide();
        QVERIFY(showActive(&form.window));
        auto *first = static_cast<QLineEdit *>(form.widget(QStringLiteral("first")));
        first->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(first->hasFocus());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(first, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(form.panel->commits, QStringList(3, QStringLiteral("first")));
        QVERIFY(first->hasFocus());
        QTest::keyClicks(first, QStringLiteral("3"));
        QCOMPARE(first->text(), QStringLiteral("3"));
    }

    void widgetsThatAreNoFieldsMoveOn()
    {
        // From a button the panel's Tab is Qt's: on along the window's chain.
        TabbingForm form;
        QVERIFY(showActive(&form.window));
        QWidget *button = form.widget(QStringLiteral("button"));
        button->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != button);
        QVERIFY(form.panel->commits.isEmpty());
        // Nor does the panel reach fields outside it.
        QWidget *before = form.widget(QStringLiteral("before"));
        before->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QVERIFY(!tabAmongTextFields(form.panel, true, {}));
        QVERIFY(before->hasFocus());
    }

    void theGuardKeepsTabAmongTheFieldsOfASection_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("past the button to the token field") << "identity" << int(Qt::Key_Tab) << "captionText";
        QTest::newRow("from the token field past its Insert button") << "captionText" << int(Qt::Key_Tab) << "spin";
        QTest::newRow("wrapping after the last") << "spin" << int(Qt::Key_Tab) << "identity";
        QTest::newRow("Shift+Tab, wrapping before the first") << "identity" << int(Qt::Key_Backtab) << "spin";
        QTest::newRow("Shift+Tab into the token field") << "spin" << int(Qt::Key_Backtab) << "captionText";
        QTest::newRow("a field outside the section: the window's") << "after" << int(Qt::Key_Tab) << "before";
    }
    void theGuardKeepsTabAmongTheFieldsOfASection()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        TypingKeyGuard guard;
        SectionForm form;
        QVERIFY(showActive(&form.window));
        QSignalSpy threes(form.three, &QAction::triggered);
        QWidget *start = form.widget(from);
        start->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(start->hasFocus());
        form.press(key);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), to);
        form.press(Qt::Key_3);
        QCOMPARE(threes.size(), 0);
    }

    void theGuardCommitsALoneFieldAndKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        for (const char *kind :
             {"line edit", "spin box", "editable combo box", "item view's editor", "modeless dialog's line edit"}) {
            QTest::addRow("%s, Tab", kind) << QString::fromLatin1(kind) << int(Qt::Key_Tab);
            QTest::addRow("%s, Shift+Tab", kind) << QString::fromLatin1(kind) << int(Qt::Key_Backtab);
        }
    }
    void theGuardCommitsALoneFieldAndKeepsTheFocus()
    {
        // The field alone in its section (a dialog: in the dialog, shown
        // without modality) with a button beside it and a field outside.
        QFETCH(QString, kind);
        QFETCH(int, key);
        TypingKeyGuard guard;
        const bool inDialog = kind == QLatin1String("modeless dialog's line edit");
        QDialog dialog;
        SectionForm form;
        QWidget *window = inDialog ? static_cast<QWidget *>(&dialog) : &form.window;
        QWidget *field = nullptr;
        QLineEdit *line = nullptr;
        auto *spin = static_cast<QSpinBox *>(form.widget(QStringLiteral("spin")));
        auto *combo = new QComboBox(form.content);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("Matte")});
        form.content->layout()->addWidget(combo);
        for (const char *name : {"identity", "caption", "spin"})
            form.widget(QLatin1String(name))->hide();
        if (kind == QLatin1String("spin box")) {
            combo->hide();
            spin->show();
            field = spin;
        } else if (kind == QLatin1String("editable combo box")) {
            field = combo;
        } else if (kind == QLatin1String("item view's editor")) {
            combo->hide();
            auto *list = new QListWidget(form.content);
            form.content->layout()->addWidget(list);
            auto *item = new QListWidgetItem(QStringLiteral("Beach"), list);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            QVERIFY(showActive(window));
            list->editItem(item);
            QTRY_VERIFY((line = qobject_cast<QLineEdit *>(QApplication::focusWidget())) != nullptr);
            field = line;
        } else if (inDialog) {
            combo->hide();
            auto *layout = new QVBoxLayout(&dialog);
            line = new QLineEdit(&dialog);
            layout->addWidget(line);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            buttons->button(QDialogButtonBox::Ok)->setDefault(true);
            QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            layout->addWidget(buttons);
            field = line;
        } else {
            combo->hide();
            line = static_cast<QLineEdit *>(form.widget(QStringLiteral("identity")));
            line->show();
            field = line;
        }
        QVERIFY(showActive(window));
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        std::unique_ptr<QSignalSpy> returns;
        if (line) {
            returns = std::make_unique<QSignalSpy>(line, &QLineEdit::returnPressed);
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("Harbour"));
        } else if (field == spin) {
            spin->selectAll();
            QTest::keyClicks(spin, QStringLiteral("12"));
            QCOMPARE(spin->value(), 0);
        } else {
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo, QStringLiteral("Glossy"));
        }

        const QPointer<QWidget> kept = field;
        QTest::keyClick(window->windowHandle(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

        // Taken as Return takes it, and the focus stays (an item view's
        // editor closed by the key would be gone).
        QVERIFY(kept);
        QCOMPARE(QApplication::focusWidget(), field);
        if (auto *list = form.content->findChild<QListWidget *>())
            QCOMPARE(list->item(0)->text(), QStringLiteral("Harbour"));
        else if (line)
            QCOMPARE(returns->size(), 1);
        else if (field == spin)
            QCOMPARE(spin->value(), 12);
        else
            QVERIFY(combo->findText(QStringLiteral("Glossy")) >= 0);
        // The dialog stays open: its default button never saw the key.
        QVERIFY(dialog.isVisible() == inDialog);
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(dialog.result(), 0);
    }

    void tabInAModalDialogMovesAsQtMovesIt_data()
    {
        QTest::addColumn<bool>("lone");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        const int tab = Qt::Key_Tab;
        const int back = Qt::Key_Backtab;
        QTest::newRow("a lone field, as a file chooser's name: to the default button") << true << "name" << tab << "ok";
        QTest::newRow("a lone field, Shift+Tab: back to the last button") << true << "name" << back << "cancel";
        QTest::newRow("in a section: to its button, not its next field") << false << "first" << tab << "browse";
        QTest::newRow("from a section's last field: on out of it") << false << "count" << tab << "amount";
        QTest::newRow("Shift+Tab in a section: back to its button") << false << "count" << back << "browse";
        QTest::newRow("Shift+Tab from the first field: round to the last button") << false << "name" << back << "cancel";
    }
    void tabInAModalDialogMovesAsQtMovesIt()
    {
        QFETCH(bool, lone);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        TypingKeyGuard guard;
        ModalForm form(lone);
        QVERIFY(form.open());
        QSignalSpy returns(form.name, &QLineEdit::returnPressed);
        QSignalSpy threes(form.three, &QAction::triggered);
        QWidget *start = form.widget(from);
        QVERIFY(start);
        start->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(start->hasFocus());
        if (auto *line = qobject_cast<QLineEdit *>(start))
            QTest::keyClicks(line, QStringLiteral("tabcat"));

        form.press(key);
        QVERIFY2(hasFocusIn(form.widget(to)), qPrintable(focusName()));
        // The field was not committed by a Return and the dialog still asks.
        QCOMPARE(returns.size(), 0);
        QVERIFY(form.dialog->isVisible());
        QCOMPARE(form.dialog->result(), 0);
        // The dialog takes every key: none reaches the window's shortcuts.
        form.press(Qt::Key_3);
        QCOMPARE(threes.size(), 0);
        QVERIFY(form.dialog->isVisible());
    }

    void aSliderEditorInAModalDialogIsCommittedAsItIsLeft_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << "ok";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << "count";
    }
    void aSliderEditorInAModalDialogIsCommittedAsItIsLeft()
    {
        QFETCH(int, key);
        QFETCH(QString, to);
        TypingKeyGuard guard;
        ModalForm form(false);
        QVERIFY(form.open());
        form.amount->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form.amount->hasFocus());
        // A digit on the row opens its value editor with the digit typed.
        form.press(Qt::Key_1);
        QLineEdit *editor = form.amount->valueEditor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("5"));

        form.press(key);
        QVERIFY2(hasFocusIn(form.widget(to)), qPrintable(focusName()));
        // Left, the editor gave the row its value and closed.
        QCOMPARE(form.amount->value(), 15.0);
        QVERIFY(!form.amount->valueEditor());
        QVERIFY(form.dialog->isVisible());
        QCOMPARE(form.dialog->result(), 0);
    }
};

PK_TEST_CLASS(TestFieldTabbing)
#include "tst_fieldtabbing.moc"
