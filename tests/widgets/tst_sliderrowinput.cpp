// The slider row's input: handle, groove and value-text drags, double-click
// resets, keys and their gesture timer, the wheel and its hand-off to a
// scroll area, and the inline value editor.
#include "colorinputhelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace pk::ui;
using pk::test::dragTo;
using pk::test::sendWheel;
using pk::test::showActive;

namespace {

// Every signal of a row in the order it came.
// The connections end with the log.
struct SignalLog
{
    // The receiver for every connection below: when it is destroyed with the log, Qt drops the
    // connections, so a row that outlives the log never calls a lambda whose captured `this` is
    // gone. As a QObject member it also keeps the log from being copied, which would leave the
    // lambdas pointing at the old one.
    QObject context;
    QStringList entries;
    // Each lambda appends one text, so the list keeps the order across different signals, which
    // separate spies would not show. arg() prints a double in its short form: 30.0 is logged as
    // "changed 30" and 0.1 as "changed 0.1". Expected lists have to use that form.
    explicit SignalLog(SliderRow *row)
    {
        QObject::connect(row, &SliderRow::editingStarted, &context, [this] { entries << QStringLiteral("started"); });
        QObject::connect(row, &SliderRow::valueChanged, &context,
                         [this](double v) { entries << QStringLiteral("changed %1").arg(v); });
        QObject::connect(row, &SliderRow::editingFinished, &context, [this] { entries << QStringLiteral("finished"); });
        QObject::connect(row, &SliderRow::resetRequested, &context, [this] { entries << QStringLiteral("reset"); });
    }
    // Matches by prefix because "changed" entries carry their value: count("changed") takes in
    // both "changed 1" and "changed 51".
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &entry : entries)
            n += entry.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// A focused 0..100 row in an active window, 262 px wide: the groove runs
// from x 99 over 100 px, so value v sits at x 99 + v; the value column is
// x 214 to 262.
struct ActiveRow
{
    // Declared first because members are built in order and the row and the line edit take its
    // address as their parent. The window also owns them and deletes them with itself, so the
    // struct needs no destructor, and a test may delete the row early.
    QWidget window;
    SliderRow *row = new SliderRow(QStringLiteral("Exposure"), &window);
    QLineEdit *other = new QLineEdit(&window);
    ActiveRow()
    {
        row->setGeometry(0, 0, 262, 22);
        other->setGeometry(0, 30, 100, 22);
        window.resize(262, 60);
    }
    // Returns a bool instead of using QVERIFY, which leaves its function with a plain return and
    // so fits only void functions. Callers wrap the call in QVERIFY. The window must be active
    // before the focus is set, since hasFocus() is true only inside an active window.
    bool activate()
    {
        if (!showActive(&window))
            return false;
        row->setFocus(Qt::OtherFocusReason);
        return row->hasFocus();
    }
};

// The handle's centre for a value, at half the row's height of 22 px: at(70) is (169, 11). The
// fraction is cut off, and the result holds only for the 0..100 range and the label width that
// ActiveRow starts with.
QPoint at(double value)
{
    return QPoint(99 + int(value), 11);
}

} // namespace

// QtTest finds the private slots through the meta-object and runs each as a test; a slot ending in
// _data fills the table for its namesake, which then runs once per row. Nearly all tests build
// their own ActiveRow, so no value, focus or timer passes from one to the next. The log is made
// after the starting value is set, so it holds only what the input caused.
class TestSliderRowInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the first test. The hover test compares painted pixels with
    // Theme colours, so the theme has to be applied before any row is drawn.
    void initTestCase() { Theme::apply(*qApp, false); }

    // Value 20 puts the handle centre at x 119, so the press at 122 keeps an offset of 3. The move
    // to 132 then means 129, value 30, and 142 means 40.
    void handleDragIsOneGesture()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(20);
        SignalLog log(row);
        // Grabbed 3 px right of the handle centre: the offset is kept.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(122, 11));
        // Pressing the handle neither moves it nor opens a gesture. "started" waits for the first
        // real change, so a press with no effect leaves no empty gesture behind.
        QVERIFY(log.entries.isEmpty());
        dragTo(row, QPointF(132, 11));
        dragTo(row, QPointF(142, 11));
        // Only y differs from the move before, so the value stays at 40 and the log gains no
        // second "changed 40".
        dragTo(row, QPointF(142, 15));
        // Shift gives the handle no fine mode.
        dragTo(row, QPointF(152, 11), Qt::ShiftModifier);
        // Far right of the groove, which ends at x 199: the value clamps to 100. The gesture stays
        // open until the button is released.
        dragTo(row, QPointF(400, 11));
        QVERIFY(row->isGestureOpen());
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(400, 11));
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 30"),
                                           QStringLiteral("changed 40"), QStringLiteral("changed 50"),
                                           QStringLiteral("changed 100"), QStringLiteral("finished")}));
        QCOMPARE(row->value(), 100.0);
        QVERIFY(!row->isGestureOpen());
    }

    // The handle centre for 5 is x 149. Moving 3 px either way gives 5.3 and 4.7, and both round
    // to 5 because the row shows whole numbers. The comparison is made on the rounded value, so no
    // signal goes out.
    void dragThatChangesNothingSendsNothing()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setRange(0, 10); // 10 px a unit
        row->setValue(5);
        SignalLog log(row);
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(149, 11));
        dragTo(row, QPointF(152, 11));
        dragTo(row, QPointF(146, 11));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(146, 11));
        // A press and release on the label, and a right click, change nothing either.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 11));
        QTest::mouseClick(row, Qt::RightButton, {}, QPoint(170, 11));
        QCOMPARE(log.entries, QStringList());
        QCOMPARE(row->value(), 5.0);
    }

    void grooveClicks_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("value");
        // x 159 is 60 px into the groove. The handle for the starting value 50 is centred on x
        // 149, so these presses miss it and count as presses on the groove.
        QTest::newRow("on the groove") << 159 << 60.0;
        QTest::newRow("8 px left of the groove") << 91 << 0.0;
        // The last groove pixel is x 198, so 206 is still inside the 8 px margin and clamps to
        // 100, while 210 is outside it and leaves the value alone.
        QTest::newRow("8 px right of its last pixel") << 206 << 100.0;
        QTest::newRow("beyond the margin") << 210 << 50.0;
        QTest::newRow("on the label") << 40 << 50.0;
    }
    void grooveClicks()
    {
        QFETCH(int, x);
        QFETCH(double, value);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(50);
        SignalLog log(row);
        // Pressed at y 3, well above the middle line, to show that the groove reacts over more of
        // the row's height than the line at y 11. The value is read before the release because a
        // groove press moves the handle at once.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(x, 3));
        QCOMPARE(row->value(), value);
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(x, 3));
        // The starting value 50 doubles as the mark for "nothing happened", so a data row that
        // expects 50 also expects an empty log. A row that really moves to 50 would need another
        // starting value.
        const QStringList expected = value == 50.0
            ? QStringList()
            : QStringList{QStringLiteral("started"), QStringLiteral("changed %1").arg(value),
                          QStringLiteral("finished")};
        QCOMPARE(log.entries, expected);
    }

    // The drag covers 60 px of the 120 px that stand for the whole range of 100, which gives 50.
    // With Shift the same 60 px give a tenth of that, 5.
    void valueTextDrag_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("value");
        QTest::newRow("whole range over 120 px") << int(Qt::NoModifier) << 50.0;
        QTest::newRow("Shift is ten times finer") << int(Qt::ShiftModifier) << 5.0;
    }
    // A press on the value text can become a click, which opens the editor, or a drag, which
    // changes the value. The distance from the press decides between them.
    void valueTextDrag()
    {
        QFETCH(int, modifiers);
        QFETCH(double, value);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        SignalLog log(row);
        // The row starts at 0 and the press is at x 240. The later move to 300 counts as the full
        // 60 px: the pixels used up before the drag began are not taken off.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(240, 11));
        // Under 3 px it is still a click.
        dragTo(row, QPointF(242, 11));
        QVERIFY(log.entries.isEmpty());
        // The groove is 100 px, so the drag runs over 120 px: 60 px is half.
        dragTo(row, QPointF(300, 11), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(row->value(), value);
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(300, 11));
        QCOMPARE(log.count(QStringLiteral("started")), 1);
        QCOMPARE(log.count(QStringLiteral("finished")), 1);
        // Once the press has turned into a drag, its release must not open the editor as a click
        // would.
        QVERIFY(!row->valueEditor());
        // Dragging back below the minimum clamps.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(240, 11));
        // 240 px to the left is twice the whole range, so from either 50 or 5 the unclamped result
        // would lie far below 0.
        dragTo(row, QPointF(0, 11));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(0, 11));
        QCOMPARE(row->value(), 0.0);
    }

    // A click on the value text opens the editor with the formatted text, suffix included, all
    // selected so that typing replaces it. Opening it is not yet an edit: the log stays empty
    // until a value is committed.
    void clickOnTheValueOpensTheEditor()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setSuffix(QStringLiteral(" %"));
        row->setValue(42);
        SignalLog log(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(240, 11));
        QLineEdit *editor = row->valueEditor();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("42 %"));
        QCOMPARE(editor->selectedText(), QStringLiteral("42 %"));
        // The mask strips the vertical bits from the flags, so only the horizontal alignment is
        // compared.
        QCOMPARE(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Over the value column, widened to 60 px, 1 px in at top and bottom.
        QCOMPARE(editor->geometry(), QRect(262 - 60, 1, 60, 20));
        // Waits instead of checking once, since the focus may reach the new editor only after
        // events have been handled.
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(log.entries.isEmpty());
    }

    void doubleClicks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QStringList>("expected");
        // A reset away from the default is announced first and then sent as a complete gesture of
        // its own. At the default the value does not change, so only "reset" comes out.
        const QStringList full{QStringLiteral("reset"), QStringLiteral("started"), QStringLiteral("changed 10"),
                               QStringLiteral("finished")};
        QTest::newRow("label at the default") << 10.0 << QPoint(20, 11) << QStringList{QStringLiteral("reset")};
        QTest::newRow("label away from the default") << 70.0 << QPoint(20, 11) << full;
        // The point is 4 px right of and 4 px below the handle centre, at (173, 15), so the whole
        // handle and not just its centre takes the reset.
        QTest::newRow("handle away from the default") << 70.0 << at(70) + QPoint(4, 4) << full;
        QTest::newRow("groove elsewhere is a press")
            << 70.0 << at(30) << QStringList{QStringLiteral("started"), QStringLiteral("changed 30")};
        QTest::newRow("value column is a press") << 70.0 << QPoint(240, 11) << QStringList();
    }
    // The default is 10, not the minimum, so a reset cannot be mistaken for a clamp to 0.
    void doubleClicks()
    {
        QFETCH(double, value);
        QFETCH(QPoint, point);
        QFETCH(QStringList, expected);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setDefaultValue(10);
        row->setValue(value);
        SignalLog log(row);
        QTest::mouseDClick(row, Qt::LeftButton, {}, point);
        // Compared before the button is released. A double-click on the groove at 30 acts as a
        // press that is still held, which is why its expected list has "started" and "changed 30"
        // but no "finished".
        QCOMPARE(log.entries, expected);
        QTest::mouseRelease(row, Qt::LeftButton, {}, point);
    }

    // The key press leaves a gesture open that waits for its timer. The double-click has to close
    // it before "reset", otherwise the reset's own "started" would come inside the earlier gesture
    // and the pairs would no longer match.
    void doubleClickEndsAnOpenGestureFirst()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(50);
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key_Right);
        QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(20, 11));
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 51"),
                                           QStringLiteral("finished"), QStringLiteral("reset"),
                                           QStringLiteral("started"), QStringLiteral("changed 0"),
                                           QStringLiteral("finished")}));
        // Another button on the label does not reset.
        row->setValue(30);
        // Cleared after setValue so that the next comparison sees only what the right button
        // causes.
        log.entries.clear();
        QTest::mouseDClick(row, Qt::RightButton, {}, QPoint(20, 11));
        QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(20, 11));
        QCOMPARE(log.entries, QStringList());
        // Without a label column the left end is no reset target.
        row->setLabelWidth(0);
        // With the label gone, x 2 belongs to the groove's left end. The double-click acts as a
        // press there and takes the value from 30 to the minimum 0, with no "reset" and with the
        // gesture open until the release.
        QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(2, 11));
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 0")}));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(2, 11));
    }

    void keys_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("value");
        // Enums are stored as int columns, so the table needs no registered metatype for them;
        // keys() turns them back into Qt::Key and Qt::KeyboardModifiers.
        const int none = int(Qt::NoModifier);
        const int shift = int(Qt::ShiftModifier);
        const int alt = int(Qt::AltModifier);
        QTest::newRow("Right") << 0 << 1.0 << int(Qt::Key_Right) << none << 1.0;
        QTest::newRow("Up") << 0 << 1.0 << int(Qt::Key_Up) << none << 1.0;
        QTest::newRow("Left") << 0 << 1.0 << int(Qt::Key_Left) << none << -1.0;
        QTest::newRow("Down") << 0 << 1.0 << int(Qt::Key_Down) << none << -1.0;
        QTest::newRow("Page Up") << 0 << 1.0 << int(Qt::Key_PageUp) << none << 10.0;
        QTest::newRow("Page Down") << 0 << 1.0 << int(Qt::Key_PageDown) << none << -10.0;
        QTest::newRow("Shift+Right is ten steps") << 0 << 1.0 << int(Qt::Key_Right) << shift << 10.0;
        QTest::newRow("Alt+Right is a tenth") << 1 << 1.0 << int(Qt::Key_Right) << alt << 0.1;
        // A tenth of the step 0.5 is 0.05, which two decimals can hold. The step is scaled first,
        // and a move finer than the last shown decimal is raised to one unit of that decimal, as
        // the next two rows show: 0.1 and 0.2 with no decimals both become 1.
        QTest::newRow("Alt+Left is a tenth") << 2 << 0.5 << int(Qt::Key_Left) << alt << -0.05;
        QTest::newRow("Alt+Right on whole numbers still moves 1") << 0 << 1.0 << int(Qt::Key_Right) << alt << 1.0;
        QTest::newRow("step 0.2 with no decimals moves 1") << 0 << 0.2 << int(Qt::Key_Right) << none << 1.0;
        QTest::newRow("step 0.2 with one decimal") << 1 << 0.2 << int(Qt::Key_Left) << none << -0.2;
        // The factors multiply: Page Up is ten steps and Shift makes it a hundred, so the value
        // goes from 0 to exactly the upper bound.
        QTest::newRow("Shift+Page Up") << 0 << 1.0 << int(Qt::Key_PageUp) << shift << 100.0;
        QTest::newRow("Home") << 0 << 1.0 << int(Qt::Key_Home) << none << -100.0;
        QTest::newRow("End") << 0 << 1.0 << int(Qt::Key_End) << none << 100.0;
    }
    // The range runs below zero so that Left, Down and Page Down have room to move from the
    // starting value 0. Each data row is a single key press.
    void keys()
    {
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, value);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setRange(-100, 100);
        row->setDecimals(decimals);
        row->setStep(step);
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(row->value(), value);
        // No "finished" yet: a key gesture stays open in case another key follows, and the log is
        // read before the timer can run out.
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed %1").arg(value)}));
        QVERIFY(row->isGestureOpen());
        // Stepping against a bound changes nothing and sends nothing.
        row->setValue(100);
        log.entries.clear();
        QTest::keyClick(row, Qt::Key_Up);
        QTest::keyClick(row, Qt::Key_End);
        QVERIFY(log.entries.isEmpty());
    }

    // The timer has to restart with each key press. The presses come at about 0, 100 and 200 ms,
    // and "finished" is due 450 ms after the third, not after the first.
    void keyRunIsOneGestureEnding450msAfterTheLast()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        SignalLog log(row);
        QSignalSpy finished(row, &SliderRow::editingFinished);
        QElapsedTimer sinceLast;
        int finishedBetween = 0;
        // Three presses 100 ms apart, driven by timers.
        QTest::keyClick(row, Qt::Key_Right);
        sinceLast.start();
        // The lambdas take the test's locals by reference, which works because the wait below runs
        // the event loop while those locals are still alive. Each one reads the spy before its key
        // press, so a gesture that ended too early shows in finishedBetween.
        QTimer::singleShot(100, row, [&] {
            finishedBetween += int(finished.count());
            QTest::keyClick(row, Qt::Key_Right);
            sinceLast.restart();
            QTimer::singleShot(100, row, [&] {
                finishedBetween += int(finished.count());
                QTest::keyClick(row, Qt::Key_Right);
                sinceLast.restart();
            });
        });
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(finishedBetween, 0);
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(sinceLast.elapsed() >= 420, qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 1"),
                                           QStringLiteral("changed 2"), QStringLiteral("changed 3"),
                                           QStringLiteral("finished")}));
    }

    // End and Home jump to a bound instead of stepping, yet they join the same gesture: End goes
    // from 50 to 100, Home to 0, and one "finished" covers both.
    void homeAndEndRestartTheGestureTimer()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(50);
        QSignalSpy finished(row, &SliderRow::editingFinished);
        QTest::keyClick(row, Qt::Key_End);
        QVERIFY(row->isGestureOpen());
        QTest::keyClick(row, Qt::Key_Home);
        QCOMPARE(row->value(), 0.0);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!row->isGestureOpen());
    }

    // A key gesture need not run out its timer. A mouse press, even on the label where it changes
    // nothing, and the loss of focus both end it at once.
    void pressAndFocusLossEndAKeyGesture()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        QSignalSpy finished(row, &SliderRow::editingFinished);
        QTest::keyClick(row, Qt::Key_Right);
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 11));
        // Read right after the press, with no wait in between, so it is the press and not the
        // timer that ended the gesture.
        QCOMPARE(finished.count(), 1);
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 11));
        QTest::keyClick(row, Qt::Key_Right);
        QVERIFY(row->isGestureOpen());
        active.other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(active.other->hasFocus());
        // The count goes up by exactly one: the focus loss ends the second gesture, and the first
        // is not finished again.
        QCOMPARE(finished.count(), 2);
        QVERIFY(!row->isGestureOpen());
    }

    // An empty editorText stands for "no editor opens". The characters that do open it are those a
    // number can begin with, including both decimal marks; Ctrl and Alt keep a digit free for
    // shortcuts, while Shift is allowed because some layouts need it for the plus sign.
    void typedCharactersOpenTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("editorText");
        QTest::newRow("digit") << int(Qt::Key_7) << "7" << int(Qt::NoModifier) << "7";
        QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << int(Qt::NoModifier) << "-";
        QTest::newRow("plus with Shift") << int(Qt::Key_Plus) << "+" << int(Qt::ShiftModifier) << "+";
        QTest::newRow("point") << int(Qt::Key_Period) << "." << int(Qt::NoModifier) << ".";
        QTest::newRow("comma") << int(Qt::Key_Comma) << "," << int(Qt::NoModifier) << ",";
        QTest::newRow("Ctrl+digit does not") << int(Qt::Key_7) << "7" << int(Qt::ControlModifier) << "";
        QTest::newRow("Alt+digit does not") << int(Qt::Key_7) << "7" << int(Qt::AltModifier) << "";
        QTest::newRow("a letter does not") << int(Qt::Key_A) << "a" << int(Qt::NoModifier) << "";
    }
    void typedCharactersOpenTheEditor()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, editorText);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        // Built by hand so that key, modifiers and text are set separately, as a keyboard layout
        // would deliver them, and sent straight to the row.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(row, &press);
        if (editorText.isEmpty()) {
            QVERIFY(!row->valueEditor());
            return;
        }
        QVERIFY(row->valueEditor());
        QCOMPARE(row->valueEditor()->text(), editorText);
        // The first character must not be selected, or the second one typed would replace it:
        // typing 3 and 3 has to give 33.
        QVERIFY(!row->valueEditor()->hasSelectedText());
    }

    void editorKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("F2") << int(Qt::Key_F2);
    }
    // Unlike a typed character, these keys open the editor on the present value with all of it
    // selected.
    void editorKeys()
    {
        QFETCH(int, key);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setDecimals(1);
        row->setValue(12.5);
        QTest::keyClick(row, Qt::Key(key));
        QVERIFY(row->valueEditor());
        QCOMPARE(row->valueEditor()->selectedText(), QStringLiteral("12.5"));
        // A second request while it is open changes nothing.
        QLineEdit *editor = row->valueEditor();
        QTest::keyClick(row, Qt::Key_F2);
        QCOMPARE(row->valueEditor(), editor);
    }

    // Text is turned into a value in steps: the suffix comes off whatever its case and spacing, a
    // comma counts as a decimal point, and the result is rounded and clamped. So "3,25" with one
    // decimal becomes 3.3, and "250" becomes 100.
    void typedValues_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal comma") << 1 << "" << "12,5" << 12.5;
        QTest::newRow("suffix typed") << 1 << " K" << "12.5 K" << 12.5;
        QTest::newRow("suffix in another case") << 1 << " K" << "12.5k" << 12.5;
        QTest::newRow("spaces around") << 0 << "" << "  -7  " << -7.0;
        QTest::newRow("plus sign") << 0 << "" << "+8" << 8.0;
        QTest::newRow("rounded to the decimals") << 1 << "" << "3,25" << 3.3;
        QTest::newRow("clamped to the range") << 0 << "" << "250" << 100.0;
        QTest::newRow("letters change nothing") << 0 << "" << "abc" << 20.0;
        QTest::newRow("empty changes nothing") << 0 << "" << "" << 20.0;
        QTest::newRow("the same value sends nothing") << 0 << "" << "20" << 20.0;
        // Qt's own number parsing accepts "nan" and "inf", so a successful parse is not enough:
        // the result must also be finite, or it would get past the clamp or end up at a bound.
        QTest::newRow("not a number") << 0 << "" << "nan" << 20.0;
        QTest::newRow("infinity is no number") << 0 << "" << "inf" << 20.0;
    }
    // The whole path of an edit by keyboard: Return opens the editor, the text is replaced, and a
    // second Return commits it, closes the editor and hands the focus back to the row.
    void typedValues()
    {
        QFETCH(int, decimals);
        QFETCH(QString, suffix);
        QFETCH(QString, typed);
        QFETCH(double, value);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setRange(-100, 100);
        row->setDecimals(decimals);
        row->setSuffix(suffix);
        row->setValue(20);
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key_Return);
        QLineEdit *editor = row->valueEditor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        // The old text is fully selected, so one Backspace empties the editor. The row with
        // nothing to type depends on this: without it the old text would be committed instead of
        // an empty one.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!row->valueEditor());
        QCOMPARE(row->value(), value);
        // Here 20, the starting value, marks the cases that must send nothing, whether the text
        // was refused or gave the same value. A commit that changes the value is a complete
        // gesture, opened and closed at once.
        const QStringList expected = value == 20.0
            ? QStringList()
            : QStringList{QStringLiteral("started"), QStringLiteral("changed %1").arg(value),
                          QStringLiteral("finished")};
        QCOMPARE(log.entries, expected);
        QTRY_VERIFY(row->hasFocus());
        QVERIFY(!row->isGestureOpen());
    }

    // The editor holds "55" when Escape is pressed, a valid number that differs from 20, so a
    // commit by mistake would show in both the value and the log. The focus leaving the closing
    // editor must not commit it either.
    void escapeKeepsTheValue()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(20);
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key_5);
        QLineEdit *editor = row->valueEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!row->valueEditor());
        // The row has already let go of the editor, but the object still exists and is only
        // hidden. It cannot be deleted at once, as its own key event is still being handled.
        QVERIFY(editor->isHidden());
        QCOMPARE(row->value(), 20.0);
        QVERIFY(log.entries.isEmpty());
        QTRY_VERIFY(row->hasFocus());
        // The closed editor goes away with the next pass of the event loop.
        QPointer<QLineEdit> gone(editor);
        QTRY_VERIFY(gone.isNull());
    }

    // Leaving the editor for another field counts as accepting the text. The first 3 opens the
    // editor, the second follows it, and the focus change commits 33 as one gesture.
    void focusLossCommits()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key_3);
        QVERIFY(row->valueEditor());
        QTest::keyClicks(row->valueEditor(), QStringLiteral("3"));
        active.other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(active.other->hasFocus());
        QVERIFY(!row->valueEditor());
        QCOMPARE(row->value(), 33.0);
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 33"),
                                           QStringLiteral("finished")}));
        // The row does not pull the focus back from where the user went.
        QVERIFY(active.other->hasFocus());
    }

    // Backtab is the key Qt reports for Shift+Tab, so the test sends it with Shift held. Three
    // Tabs in a row check that the repeats do nothing more.
    void tabCommitsAndKeepsTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("tabs");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 1;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << 1;
        QTest::newRow("three Tabs") << int(Qt::Key_Tab) << 3;
    }
    void tabCommitsAndKeepsTheEditor()
    {
        // Another field sits beside the row: Tab must not go there either.
        QFETCH(int, key);
        QFETCH(int, tabs);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setRange(-100, 100);
        SignalLog log(row);
        QTest::keyClick(row, Qt::Key_1);
        QLineEdit *editor = row->valueEditor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("5"));
        // The first pass commits 15. Later passes find 15 in the editor and 15 in the row, so they
        // send nothing and the log still holds a single gesture.
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(editor, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        // Committed as Return commits it, one gesture.
        QCOMPARE(row->value(), 15.0);
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), QStringLiteral("changed 15"),
                                           QStringLiteral("finished")}));
        QVERIFY(!row->isGestureOpen());
        // The editor stays, with the focus and the value ready to be typed over.
        QCOMPARE(row->valueEditor(), editor);
        QVERIFY(editor->hasFocus());
        QVERIFY(!active.other->hasFocus());
        QCOMPARE(editor->selectedText(), QStringLiteral("15"));
        // The selected "15" is replaced by the new text. The letter is let in, since the text is
        // judged only on commit, and the row's value stays 15 until then.
        QTest::keyClicks(editor, QStringLiteral("3p"));
        QCOMPARE(editor->text(), QStringLiteral("3p"));
        QCOMPARE(row->value(), 15.0);
        // Tab from the row itself still moves on.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_Tab);
        QTRY_VERIFY(active.other->hasFocus());
    }

    // The click lands where an enabled row would open its editor, as in the test for clicks on the
    // value.
    void disabledRowOpensNoEditor()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setEnabled(false);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(240, 11));
        QVERIFY(!row->valueEditor());
    }

    // The editor holds 9 while the row is at 0, so there is an uncommitted change when the row
    // dies. Losing the editor in the destructor must not be taken for a focus loss that commits,
    // as that would send signals from a half-destroyed row.
    void rowDestroyedWhileItsEditorIsOpen()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        auto *row = active.row;
        int emitted = 0;
        // The window is the receiver because it outlives the row, so the counter would still catch
        // a signal sent during the row's destruction.
        connect(row, &SliderRow::valueChanged, &active.window, [&emitted] { ++emitted; });
        connect(row, &SliderRow::editingFinished, &active.window, [&emitted] { ++emitted; });
        QTest::keyClick(row, Qt::Key_9);
        QPointer<QLineEdit> editor(row->valueEditor());
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        // The editor is a descendant of the row and goes with it, which the QPointer shows by
        // turning null. active.row dangles from here on and is not used again.
        delete row;
        QVERIFY(editor.isNull());
        QCOMPARE(emitted, 0);
        // The window goes on working.
        QTest::keyClicks(active.other, QStringLiteral("x"));
    }

    // A row under the pointer must not change by accident while the user scrolls the panel.
    // Without the focus it leaves the wheel event to its parents, and the scroll area picks it up.
    void wheelOverAnUnfocusedRowScrollsThePanel()
    {
        QScrollArea area;
        auto *content = new QWidget;
        // 2000 px of content in an area 200 px high gives the vertical bar room to move. The width
        // of 290 leaves space for that bar beside the 262 px row. setWidget() hands the content,
        // and the row in it, to the area.
        content->resize(262, 2000);
        auto *row = new SliderRow(QStringLiteral("Exposure"), content);
        row->setGeometry(0, 40, 262, 22);
        row->setValue(50);
        area.setWidget(content);
        area.resize(290, 200);
        QVERIFY(showActive(&area));
        area.setFocus();
        row->clearFocus();
        QVERIFY(!row->hasFocus());
        SignalLog log(row);
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        sendWheel(row, QPoint(0, -120));
        QVERIFY(bar->value() > 0);
        QCOMPARE(row->value(), 50.0);
        QVERIFY(log.entries.isEmpty());

        // Focused, the row takes the wheel and the panel stays put.
        row->setFocus(Qt::OtherFocusReason);
        QVERIFY(row->hasFocus());
        // The position after the first scroll is above zero, so an upward notch that leaked
        // through to the panel would move the bar back and be noticed.
        const int scrolled = bar->value();
        QVERIFY(sendWheel(row, QPoint(0, 120)));
        QCOMPARE(row->value(), 51.0);
        QCOMPARE(bar->value(), scrolled);

        // A disabled row passes the wheel on even with the focus.
        row->setEnabled(false);
        sendWheel(row, QPoint(0, -120));
        QCOMPARE(row->value(), 51.0);
        QVERIFY(bar->value() > scrolled);
    }

    // Each entry of values is the row's value after the delta at the same index, so both lists
    // need the same length. A notch is 120 units, and the row starts at 50 with step 1.
    void wheelSteps_data()
    {
        QTest::addColumn<QList<QPoint>>("deltas");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<double>>("values");
        const int none = int(Qt::NoModifier);
        QTest::newRow("one notch up") << QList<QPoint>{{0, 120}} << none << QList<double>{51};
        QTest::newRow("one notch down") << QList<QPoint>{{0, -120}} << none << QList<double>{49};
        QTest::newRow("two notches at once") << QList<QPoint>{{0, 240}} << none << QList<double>{52};
        QTest::newRow("small deltas add up") << QList<QPoint>{{0, 40}, {0, 40}, {0, 40}, {0, 40}} << none
                                             << QList<double>{50, 50, 51, 51};
        // The sums are 100, then 200, which is one step with 80 over, then 180, which is another
        // with 60 over. Dropping the rest at each step would lose the third result.
        QTest::newRow("the rest is kept") << QList<QPoint>{{0, 100}, {0, 100}, {0, 100}} << none
                                          << QList<double>{50, 51, 52};
        // The rest carries a sign: 60 and -60 cancel out, so the following -120 is exactly one
        // step down to 49.
        QTest::newRow("back and forth") << QList<QPoint>{{0, 60}, {0, -60}, {0, -120}} << none
                                        << QList<double>{50, 50, 49};
        QTest::newRow("Shift is ten steps") << QList<QPoint>{{0, 120}} << int(Qt::ShiftModifier)
                                            << QList<double>{60};
        // Some platforms turn a vertical wheel into a horizontal one while Alt is held, so with
        // Alt the row has to read whichever axis carries the delta. Without Alt a horizontal delta
        // is ignored.
        QTest::newRow("Alt on the horizontal axis") << QList<QPoint>{{120, 0}, {-120, 0}, {-120, 0}}
                                                    << int(Qt::AltModifier) << QList<double>{50.1, 50, 49.9};
        QTest::newRow("Alt with a vertical delta") << QList<QPoint>{{0, -120}} << int(Qt::AltModifier)
                                                   << QList<double>{49.9};
        QTest::newRow("horizontal without Alt does nothing") << QList<QPoint>{{120, 0}} << none
                                                             << QList<double>{50};
    }
    void wheelSteps()
    {
        QFETCH(QList<QPoint>, deltas);
        QFETCH(int, modifiers);
        QFETCH(QList<double>, values);
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        // One decimal is needed for the Alt cases: with whole numbers a tenth of a step would be
        // raised to 1, and 50.1 could not be reached.
        row->setDecimals(1);
        row->setValue(50);
        SignalLog log(row);
        for (int i = 0; i < deltas.size(); ++i) {
            QVERIFY(sendWheel(row, deltas.at(i), Qt::KeyboardModifiers(modifiers)));
            QCOMPARE(row->value(), values.at(i));
        }
        // The second half covers a run that changes the value and comes back to 50, where the last
        // value alone would look like no movement.
        const bool moved = values.last() != 50.0 || log.count(QStringLiteral("changed")) > 0;
        QCOMPARE(log.count(QStringLiteral("started")), moved ? 1 : 0);
        if (moved) {
            // Like key presses, wheel steps share one gesture that a pause ends, so it is still
            // open here and its end has to be waited for. If nothing moved there is no gesture,
            // and waiting would only run into the time limit.
            QSignalSpy finished(row, &SliderRow::editingFinished);
            QVERIFY(finished.wait(pk::test::kWaitMs));
        }
        QCOMPARE(log.count(QStringLiteral("finished")), moved ? 1 : 0);
    }

    // The handle for 50 is centred on x 149, and that pixel is read from a rendering of the row.
    // Pixel and widget coordinates agree only at a device pixel ratio of 1.
    void hoverBrightensTheHandle()
    {
        ActiveRow active;
        QVERIFY(active.activate());
        SliderRow *row = active.row;
        row->setValue(50);
        active.other->setFocus();
        // A move with no button held, sent by hand so that the result does not depend on where the
        // real pointer is. x 151 is 2 px off the centre and still on the handle.
        QMouseEvent over(QEvent::MouseMove, QPointF(151, 11), row->mapToGlobal(QPointF(151, 11)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &over);
        QVERIFY(pk::test::sameRgb(row->grab().toImage().pixelColor(149, 11), Theme::color(Theme::textBright), 2));
        QCOMPARE(row->cursor().shape(), Qt::ArrowCursor);
        // Over the value text the handle goes back to its normal colour, and the cursor shows that
        // the text can be dragged sideways.
        QMouseEvent onValue(QEvent::MouseMove, QPointF(240, 11), row->mapToGlobal(QPointF(240, 11)),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &onValue);
        QVERIFY(pk::test::sameRgb(row->grab().toImage().pixelColor(149, 11), Theme::color(Theme::sliderHandle), 2));
        QCOMPARE(row->cursor().shape(), Qt::SizeHorCursor);
        // While dragged the handle stays bright.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 11));
        // Pressed 1 px right of the centre, so the move to 170 puts the centre at x 169, value 70.
        // The pixel is read there and not at the old place.
        dragTo(row, QPointF(170, 11));
        QVERIFY(pk::test::sameRgb(row->grab().toImage().pixelColor(169, 11), Theme::color(Theme::textBright), 2));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(170, 11));
    }
};

PK_TEST_CLASS(TestSliderRowInput)
#include "tst_sliderrowinput.moc"
