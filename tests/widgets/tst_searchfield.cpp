// The search field: debounce, Return, Escape, the clear mark and the
// magnifier, each search reported once.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/searchfield.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace pk::ui;

namespace {

// A field and a second focusable widget in one shown, active window.
struct Window
{
    // The window owns the field and the line edit through Qt's parent relation, so the two raw
    // pointers are valid for as long as this object lives and must not be deleted.
    QWidget window;
    SearchField *field = nullptr;
    QLineEdit *other = nullptr;
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        field = new SearchField(&window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(240, 80);
        window.show();
        // This asks for activation without waiting for it. A test that depends on focus has to
        // call qWaitForWindowActive first, since a widget does not report focus in an inactive
        // window.
        window.activateWindow();
    }
};

// Gives the tests the field's own timer, so they can see whether a wait is pending and when it
// runs out, which searchChanged alone would not reveal.
QTimer *debounceOf(SearchField &field)
{
    return field.findChild<QTimer *>(QStringLiteral("debounce"));
}

// The clear mark and the magnifier are actions of the line edit, told apart here by their exact
// tooltip. Changing one of those texts in the widget makes this return null.
QAction *actionWithTip(SearchField &field, const QString &tip)
{
    const QList<QAction *> actions = field.actions();
    for (QAction *action : actions) {
        if (action->toolTip() == tip)
            return action;
    }
    return nullptr;
}

// QLineEdit shows an action placed inside it through a tool button whose default action is that
// action. The tests need this button because an action has no geometry and cannot take a mouse
// click.
QToolButton *buttonOf(SearchField &field, QAction *action)
{
    const QList<QToolButton *> buttons = field.findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->defaultAction() == action)
            return button;
    }
    return nullptr;
}

} // namespace

// The counts in these tests follow from one rule: a search is reported when the text differs from
// the one last reported, which is empty at first. Typing waits for the debounce timer, whereas
// Return, Escape, the clear mark and the magnifier report at once.
class TestSearchField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    // The field is not shown here. That does not disturb the visibility checks, because they ask
    // the action for its own flag and not a widget on screen.
    void startsEmptyAndQuiet()
    {
        SearchField field;
        QSignalSpy spy(&field, &SearchField::searchChanged);
        QCOMPARE(field.placeholderText(), QStringLiteral("Search"));
        QCOMPARE(field.accessibleName(), QStringLiteral("Search"));
        QCOMPARE(field.debounceInterval(), 250);
        QAction *clear = actionWithTip(field, QStringLiteral("Clear the search"));
        QVERIFY(clear);
        QVERIFY(!clear->isVisible());
        QVERIFY(actionWithTip(field, QStringLiteral("Search")));
        // Text set in code shows the clear mark and reports nothing.
        field.setText(QStringLiteral("owl"));
        QVERIFY(clear->isVisible());
        // Text set in code must not start the wait, or a program filling the field would cause a
        // search a quarter of a second later.
        QVERIFY(!debounceOf(field)->isActive());
        field.setText(QString());
        QVERIFY(!clear->isVisible());
        field.setSearchPlaceholder(QStringLiteral("Search commands and shortcuts"));
        QCOMPARE(field.placeholderText(), QStringLiteral("Search commands and shortcuts"));
        // The spy has been listening since the field was built, so this covers both setText calls
        // and the change of placeholder as well.
        QCOMPARE(spy.count(), 0);
    }

    void quickTypingEmitsOnceAfterTheInterval_data()
    {
        QTest::addColumn<int>("interval");
        // Zero stands for leaving the interval alone, so this row tests the built-in default, and
        // the other row tests setDebounceInterval.
        QTest::newRow("default 250 ms") << 0;
        QTest::newRow("set to 80 ms") << 80;
    }

    void quickTypingEmitsOnceAfterTheInterval()
    {
        QFETCH(int, interval);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        if (interval > 0)
            w.field->setDebounceInterval(interval);
        const int expected = interval > 0 ? interval : 250;
        QSignalSpy spy(w.field, &SearchField::searchChanged);
        QTest::keyClicks(w.field, QStringLiteral("owl"));
        // Started after the last key, so the time measured is no longer than the field's real
        // wait. An early report cannot be hidden by the time spent typing.
        QElapsedTimer sinceLast;
        sinceLast.start();
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(pk::test::kWaitMs));
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(sinceLast.elapsed() >= expected * 95 / 100,
                 qPrintable(QString::number(sinceLast.elapsed())));
        // Three keys but one report: each key restarts the wait, so it runs out once, after the
        // last of them, with the complete text.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("owl"));
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
        QVERIFY(!debounceOf(*w.field)->isActive());
    }

    // Return reports what is pending without waiting for the timer. The extra Enter and Return
    // find the same text already reported and add nothing.
    void returnEmitsAtOnceAndOnlyOnce()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QSignalSpy spy(w.field, &SearchField::searchChanged);
        QTest::keyClicks(w.field, QStringLiteral("owl"));
        QVERIFY(debounceOf(*w.field)->isActive());
        QTest::keyClick(w.field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("owl"));
        // The pending wait is stopped, so it cannot report again.
        QVERIFY(!debounceOf(*w.field)->isActive());
        QTest::keyClick(w.field, Qt::Key_Enter);
        QTest::keyClick(w.field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
    }

    // Typing "a" and deleting it brings the text back to the empty one the field started with, so
    // there is nothing new to report when the wait ends.
    void letterTypedAndDeletedEmitsNothing()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.field->setDebounceInterval(80);
        QSignalSpy spy(w.field, &SearchField::searchChanged);
        // Watching the timer itself proves that the wait really ran out. Without it, a
        // searchChanged count of 0 might just mean that the check came too early.
        QSignalSpy timeout(debounceOf(*w.field), &QTimer::timeout);
        QTest::keyClick(w.field, Qt::Key_A);
        QTest::keyClick(w.field, Qt::Key_Backspace);
        QVERIFY(timeout.wait(pk::test::kWaitMs));
        // One timeout for two keys, because Backspace restarts the running wait and does not add
        // another.
        QCOMPARE(timeout.count(), 1);
        QCOMPARE(spy.count(), 0);
    }

    // QDialog rejects itself when an Escape key press reaches it. An empty field therefore has to
    // leave the key unhandled so that it travels on to the parent.
    void escapeInAnEmptyFieldReachesTheDialog()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *field = new SearchField(&dialog);
        layout->addWidget(field);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        QSignalSpy spy(field, &SearchField::searchChanged);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), 0);
    }

    void escapeWithTextClearsAndEmitsOnce()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *field = new SearchField(&dialog);
        layout->addWidget(field);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        QSignalSpy spy(field, &SearchField::searchChanged);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::keyClicks(field, QStringLiteral("owl"));
        // Return makes "owl" the reported text, so the empty text that Escape leaves behind is a
        // change and brings the count from 1 to 2.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QString());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QString());
        // The field used this Escape to clear its text and kept it from the dialog, which
        // therefore stays open.
        QCOMPARE(rejected.count(), 0);
        QVERIFY(dialog.isVisible());
        // Clearing must not leave a wait running that would report the empty text later.
        QVERIFY(!debounceOf(*field)->isActive());
        // The second Escape finds the field empty and closes the dialog.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(rejected.count(), 1);
    }

    void clearMarkClearsEmitsAndKeepsTheFocus()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.field->setFocus();
        QSignalSpy spy(w.field, &SearchField::searchChanged);
        QTest::keyClicks(w.field, QStringLiteral("owl"));
        QTest::keyClick(w.field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QAction *clear = actionWithTip(*w.field, QStringLiteral("Clear the search"));
        QToolButton *button = buttonOf(*w.field, clear);
        QVERIFY(button);
        // The button may appear a little after its action is made visible, and a click needs the
        // button on screen.
        QTRY_VERIFY(button->isVisible());
        // Focus is moved to the other widget first, so the check after the click shows that
        // clearing brings it back to the field and not merely that it stayed there.
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(w.field->text(), QString());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QString());
        QTRY_VERIFY(w.field->hasFocus());
        QVERIFY(!clear->isVisible());
    }

    // The first click comes with the field still empty, so there is nothing to report. setText
    // then changes the text silently, the second click reports "heron", and the third finds it
    // already reported.
    void magnifierEmitsAChangedText()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QSignalSpy spy(w.field, &SearchField::searchChanged);
        QAction *search = actionWithTip(*w.field, QStringLiteral("Search"));
        QToolButton *button = buttonOf(*w.field, search);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(spy.count(), 0);
        w.field->setText(QStringLiteral("heron"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("heron"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(spy.count(), 1);
    }

    void clearMarkIsPaintedOnlyWithText()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QAction *clear = actionWithTip(*w.field, QStringLiteral("Clear the search"));
        QToolButton *button = buttonOf(*w.field, clear);
        QVERIFY(button);
        // Taken before typing, to compare the same spot with and without the mark.
        const QImage empty = w.field->grab().toImage();
        QTest::keyClicks(w.field, QStringLiteral("o"));
        QTRY_VERIFY(button->isVisible());
        const QImage typed = w.field->grab().toImage();
        pk::test::keepScreenshot(typed, QStringLiteral("searchfield"), QStringLiteral("typed"));
        // The button is a child of the field, so its geometry is already in the coordinates of the
        // grabbed image.
        const QRect mark = button->geometry();
        // QImage::copy returns the whole image for a null rectangle. The typed letter alone would
        // then make the two copies differ, and the comparison below would pass without a mark.
        QVERIFY(!mark.isEmpty());
        QVERIFY(empty.copy(mark) != typed.copy(mark));
        // The magnifier is drawn in front in both states.
        const QRect front = buttonOf(*w.field, actionWithTip(*w.field, QStringLiteral("Search")))
                                ->geometry();
        // Either of two theme colours is accepted for the magnifier, so the check does not depend
        // on which of them the icon is drawn in.
        QVERIFY(pk::test::holdsColor(typed, Theme::color(Theme::text), front, 128, 40)
                || pk::test::holdsColor(typed, Theme::color(Theme::textBright), front, 128, 40));
    }
};

// As the class is defined in this source file, its moc output is included right after it.
PK_TEST_CLASS(TestSearchField)
#include "tst_searchfield.moc"
