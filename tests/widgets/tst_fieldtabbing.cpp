// Tab among the text fields of a panel: the next and previous field along
// the focus chain, wrapping, past buttons, hidden, disabled and read-only
// fields, keyword chips and spin box insides, and the commit where a field
// stands alone, the focus kept.
#include "colorinputhelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/tagedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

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
        // A spin box hands the focus on to its line edit.
        QWidget *focus = QApplication::focusWidget();
        QWidget *expected = form.widget(to);
        QVERIFY(focus && expected);
        QVERIFY2(focus == expected || expected->isAncestorOf(focus), qPrintable(focus->objectName()));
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
};

PK_TEST_CLASS(TestFieldTabbing)
#include "tst_fieldtabbing.moc"
