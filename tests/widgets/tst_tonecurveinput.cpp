// Editing the tone curve with mouse and keys at plot coordinates: adding,
// dragging, taking out and deleting points, split handles, region drags,
// hover, and the gesture signals around every edit.
#include "testmain.h"
#include "tonecurvetesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/tonecurvemath.h"

#include <QApplication>

#include <cmath>

using namespace pk::ui;
using pk::develop::ToneCurve;
using pk::test::pointCurve;
using pk::test::ShownCurve;
using Region = ToneCurveWidget::Region;

namespace {

// The distance one arrow key moves a point; with Shift it is ten times as far. One plain and one
// shifted press add 11 steps, 0.5 + 11/255, which rounds to 0.5431.
constexpr double kStep = 1.0 / 255.0;

// Expected coordinates go through this because the widget stores four decimals. Without it a step
// such as 0.00392 would differ from the stored value by far more than nearPoint() allows.
double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

// The tolerance covers floating-point noise only, far below the four decimals that are stored. A
// not-a-number coordinate makes the result false, since such comparisons fail.
bool nearPoint(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// The splits are percentages of the plot width from left to right, and the values are taken as
// given, so a test can pass them out of order.
ToneCurve splits(double s1, double s2, double s3)
{
    ToneCurve curve;
    curve.shadowSplit = s1;
    curve.midtoneSplit = s2;
    curve.highlightSplit = s3;
    return curve;
}

// Mouse events are sent at whole pixels, so the centre is rounded. Split 0 is the shadow, 1 the
// midtone and 2 the highlight handle.
QPoint handleCentre(const ToneCurveWidget &widget, int split)
{
    const QPointF c = widget.splitHandleRect(split).center();
    return QPoint(int(std::lround(c.x())), int(std::lround(c.y())));
}

} // namespace

// Each test builds its own ShownCurve, sends events to its widget and reads back the curve and the
// counts of started, changed and finished signals. The plot is 200 pixels wide and high, so one
// pixel is 0.005 on the curve; the offsets and drag distances in the tests depend on that.
class TestToneCurveInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void clickAddsPointOnCurve_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        // An empty list stands for the identity with end points at 0 and 1, so the first added
        // point gets index 1.
        QTest::newRow("identity curve") << QList<QPointF>{} << 0.5 << 1;
        QTest::newRow("between two points") << QList<QPointF>{{0, 0}, {0.5, 0.8}, {1, 1}} << 0.25 << 1;
        QTest::newRow("right of a point") << QList<QPointF>{{0, 0}, {0.5, 0.8}, {1, 1}} << 0.75 << 2;
        // A distance of 0.01 is just outside the reach of a point, so the press adds a new one. At
        // 0.505, in pressNearPointDragsIt_data(), it takes the existing one.
        QTest::newRow("exactly 0.01 from a point") << QList<QPointF>{{0, 0}, {0.5, 0.8}, {1, 1}} << 0.51 << 2;
    }

    void clickAddsPointOnCurve()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, x);
        QFETCH(int, index);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve(points));
        QCOMPARE(shown.changed.count(), 0);
        // Pressed far off the curve: the point lands on the curve.
        const double y = round4(std::clamp(pointCurveValue(points, x), 0.0, 1.0));
        // Picks the far side of the plot from the curve, so a point placed at the pointer's height
        // would be noticed.
        const QPoint press = shown.at(x, y > 0.5 ? 0.05 : 0.95);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        // The press alone opens the gesture and reports the new curve; the end is reported on
        // release.
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.changed.count(), 1);
        QCOMPARE(shown.finished.count(), 0);
        const QList<QPointF> after = shown.lastCurve().rgb;
        // An empty list counts as its two implied end points, which are written out once a point
        // is added: the size goes from 0 to 3.
        QCOMPARE(after.size(), std::max<qsizetype>(points.size(), 2) + 1);
        QVERIFY(nearPoint(after.at(index), QPointF(x, y)));
        QCOMPARE(shown.widget.selectedPoint(), index);
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, press);
        QCOMPARE(shown.finished.count(), 1);
        // Releasing without a move closes the gesture and does not report the same curve again.
        QCOMPARE(shown.changed.count(), 1);
    }

    void pressNearPointDragsIt_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("taken");
        // One pixel to either side of the point at 0.5, well within the reach of 0.01.
        QTest::newRow("just right of the point") << 0.505 << 1;
        QTest::newRow("just left of the point") << 0.495 << 1;
        QTest::newRow("near the first end point") << 0.005 << 0;
        QTest::newRow("near the last end point") << 0.995 << 2;
    }

    void pressNearPointDragsIt()
    {
        QFETCH(double, x);
        QFETCH(int, taken);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QList<QPointF> points{{0, 0}, {0.5, 0.3}, {1, 1}};
        shown.widget.setCurve(pointCurve(points));
        // Far from the point vertically, so only its x is near.
        const QPoint press = shown.at(x, points.at(taken).y() > 0.5 ? 0.2 : 0.8);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        // Taking a point selects it but leaves the curve alone, so nothing is reported before the
        // pointer moves.
        QCOMPARE(shown.changed.count(), 0);
        QCOMPARE(shown.widget.curve().rgb.size(), 3);
        QCOMPARE(shown.widget.selectedPoint(), taken);
        // The drag moves that point by the pointer's movement (the last end
        // point left and down, the others right and up).
        const QPoint offset = taken == 2 ? QPoint(-10, 20) : QPoint(10, -20);
        QTest::mouseMove(&shown.widget, press + offset);
        QCOMPARE(shown.changed.count(), 1);
        const QPointF moved = shown.lastCurve().rgb.at(taken);
        // Pixel y grows downwards and curve y upwards, hence the minus sign. An offset of (10,
        // -20) adds 0.05 and 0.1, so {0.5, 0.3} goes to {0.55, 0.4}. The point keeps its distance
        // to the pointer and does not jump to it.
        const QPointF expected = points.at(taken) + QPointF(offset.x() / 200.0, -offset.y() / 200.0);
        QVERIFY2(nearPoint(moved, expected), qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, press + offset);
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.finished.count(), 1);
    }

    void dragKeepsSpacing_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("expected");
        // Points keep 0.01 between them: with the left neighbour at 0.3 the dragged point stops at
        // 0.31.
        QTest::newRow("left past the neighbour") << 2 << QPointF(0.1, 0.5) << QPointF(0.31, 0.5);
        // The target is 20 pixels beyond the right edge, too little to take the point out, so it
        // stops 0.01 before the end point at 1.
        QTest::newRow("right past the end") << 2 << QPointF(1.1, 0.5) << QPointF(0.99, 0.5);
        QTest::newRow("above the plot") << 2 << QPointF(0.6, 1.1) << QPointF(0.6, 1.0);
        // End points may move sideways as well, up to 0.01 before the next point: 0.3 - 0.01 =
        // 0.29.
        QTest::newRow("first end point sideways") << 0 << QPointF(0.6, 0.0) << QPointF(0.29, 0.0);
        QTest::newRow("last end point down") << 3 << QPointF(1.0, 0.4) << QPointF(1.0, 0.4);
    }

    void dragKeepsSpacing()
    {
        QFETCH(int, point);
        QFETCH(QPointF, target);
        QFETCH(QPointF, expected);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QList<QPointF> points{{0, 0}, {0.3, 0.3}, {0.5, 0.5}, {1, 1}};
        shown.widget.setCurve(pointCurve(points));
        // Pressing exactly on the point makes the offset between pointer and point zero, so the
        // target can be compared with the result directly.
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, shown.at(points.at(point).x(), points.at(point).y()));
        QCOMPARE(shown.widget.selectedPoint(), point);
        QTest::mouseMove(&shown.widget, shown.at(target.x(), target.y()));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, shown.at(target.x(), target.y()));
        const QList<QPointF> after = shown.widget.curve().rgb;
        QCOMPARE(after.size(), 4);
        QVERIFY2(nearPoint(after.at(point), expected),
                 qPrintable(QStringLiteral("%1, %2").arg(after.at(point).x()).arg(after.at(point).y())));
        // Checks the gap between all neighbours, not just around the moved point, since a drag
        // must leave the list sorted. The small allowance is for rounding in the subtraction.
        for (int i = 0; i + 1 < after.size(); ++i)
            QVERIFY(after.at(i + 1).x() - after.at(i).x() >= 0.01 - 1e-9);
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.finished.count(), 1);
    }

    void takeOutAndPutBack_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::newRow("released outside stays deleted") << false;
        QTest::newRow("back inside before the release") << true;
    }

    void takeOutAndPutBack()
    {
        QFETCH(bool, comeBack);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // There is a single interior point, so removing it leaves just the corners (0, 0) and (1,
        // 1), which is the identity and is stored as an empty list.
        shown.widget.setCurve(pointCurve({{0, 0}, {0.4, 0.6}, {1, 1}}));
        const QRect plot = shown.widget.plotRect();
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, shown.at(0.4, 0.6));
        // 25 px left of the plot is not out yet: the point stops at x 0.01.
        QTest::mouseMove(&shown.widget, QPoint(plot.left() - 25, shown.at(0.4, 0.6).y()));
        QCOMPARE(shown.widget.curve().rgb.size(), 3);
        QVERIFY(nearPoint(shown.widget.curve().rgb.at(1), QPointF(0.01, 0.6)));
        // More than 30 px out: the list becomes the identity.
        QTest::mouseMove(&shown.widget, QPoint(plot.left() - 31, shown.at(0.4, 0.6).y()));
        QVERIFY(shown.widget.curve().rgb.isEmpty());
        QVERIFY(shown.lastCurve().rgb.isEmpty());
        // Kept to show that further moves outside report nothing: the point is already gone and
        // the curve stays the same.
        const int changes = int(shown.changed.count());
        // Moving about outside changes nothing.
        QTest::mouseMove(&shown.widget, QPoint(plot.left() - 60, plot.top() - 60));
        QCOMPARE(shown.changed.count(), changes);
        if (comeBack) {
            // The removal is provisional while the button is down. Coming back puts the point in
            // again under the pointer, at its old index and selected.
            QTest::mouseMove(&shown.widget, shown.at(0.7, 0.2));
            const QList<QPointF> back = shown.widget.curve().rgb;
            QCOMPARE(back.size(), 3);
            QVERIFY(nearPoint(back.at(1), QPointF(0.7, 0.2)));
            QCOMPARE(shown.widget.selectedPoint(), 1);
            QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, shown.at(0.7, 0.2));
            QCOMPARE(shown.widget.curve().rgb.size(), 3);
        } else {
            // The release makes the removal final, and the selection is cleared because its point
            // no longer exists.
            QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, QPoint(plot.left() - 60, plot.top() - 60));
            QVERIFY(shown.widget.curve().rgb.isEmpty());
            QCOMPARE(shown.widget.selectedPoint(), -1);
        }
        // Taking out, wandering and putting back belong to one gesture, whichever way it ends.
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.finished.count(), 1);
    }

    void endPointsStay_data()
    {
        QTest::addColumn<int>("point");
        QTest::newRow("first") << 0;
        QTest::newRow("last") << 2;
    }

    void endPointsStay()
    {
        QFETCH(int, point);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.widget));
        // The end points are off the corners, so a change in their height, or a replacement by the
        // identity, shows up in the comparison.
        const QList<QPointF> points{{0, 0.2}, {0.5, 0.5}, {1, 0.8}};
        shown.widget.setCurve(pointCurve(points));
        const QPoint at = shown.at(points.at(point).x(), points.at(point).y());
        // Double-click, Delete and Backspace leave an end point alone.
        QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, at);
        QTest::keyClick(&shown.widget, Qt::Key_Delete);
        QTest::keyClick(&shown.widget, Qt::Key_Backspace);
        QCOMPARE(shown.widget.curve().rgb, points);
        QCOMPARE(shown.changed.count(), 0);
        // Dragged far out of the plot it only moves to the edge.
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, at);
        const QRect plot = shown.widget.plotRect();
        // This is 80 pixels out sideways and below, far past the 30 pixels that take out an
        // interior point. An end point is clamped instead, to x 0 or 1 and y 0.
        QTest::mouseMove(&shown.widget, QPoint(point == 0 ? plot.left() - 80 : plot.right() + 80, plot.bottom() + 80));
        // The release happens at the widget's top left corner, yet the point has to stay at the
        // bottom: its place comes from the last move, not from the release.
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, QPoint(0, 0));
        const QList<QPointF> after = shown.widget.curve().rgb;
        QCOMPARE(after.size(), 3);
        QVERIFY(nearPoint(after.at(point), QPointF(point == 0 ? 0.0 : 1.0, 0.0)));
    }

    void doubleClickDeletesPoint()
    {
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve({{0, 0}, {0.3, 0.5}, {0.7, 0.6}, {1, 1}}));
        QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, shown.at(0.3, 0.5));
        QCOMPARE(shown.widget.curve().rgb, (QList<QPointF>{{0, 0}, {0.7, 0.6}, {1, 1}}));
        // A deletion by double-click is a complete gesture of its own, so all three signals have
        // arrived before any release.
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.changed.count(), 1);
        QCOMPARE(shown.finished.count(), 1);
        // Deleting the last interior point leaves the identity, stored empty.
        QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, shown.at(0.7, 0.6));
        QVERIFY(shown.widget.curve().rgb.isEmpty());
        QCOMPARE(shown.finished.count(), 2);
        // Elsewhere a double-click is a press: it adds a point on the curve.
        shown.clearSpies();
        QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, shown.at(0.4, 0.9));
        QCOMPARE(shown.widget.curve().rgb.size(), 3);
        QCOMPARE(shown.changed.count(), 1);
        // Unlike a deletion, the added point is still being held and can be dragged, so the
        // gesture stays open until the release.
        QCOMPARE(shown.finished.count(), 0);
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, shown.at(0.4, 0.9));
        QCOMPARE(shown.finished.count(), 1);
    }

    void pointKeys_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<QPointF>>("expected");
        // The number of reported changes. Zero also means that no gesture may start, which
        // pointKeys() checks from the same column.
        QTest::addColumn<int>("changes");
        const QList<QPointF> three{{0, 0}, {0.5, 0.5}, {1, 1}};
        const QKeyCombination shiftUp = Qt::SHIFT | Qt::Key_Up;
        // With nothing selected, a plain arrow key just selects the first interior point and moves
        // nothing.
        QTest::newRow("first arrow selects point 1")
            << three << QList<QKeyCombination>{Qt::Key_Up} << 1 << three << 0;
        // The identity has no interior point, so the selection falls to the first end point.
        QTest::newRow("identity: first arrow selects point 0")
            << QList<QPointF>{} << QList<QKeyCombination>{Qt::Key_Right} << 0 << QList<QPointF>{} << 0;
        // The first key selects, the second moves by one step and the third by ten, which makes 11
        // steps in 2 changes.
        QTest::newRow("up, up with shift")
            << three << QList<QKeyCombination>{Qt::Key_Up, Qt::Key_Up, shiftUp} << 1
            << QList<QPointF>{{0, 0}, {0.5, round4(0.5 + 11 * kStep)}, {1, 1}} << 2;
        // Down selects, then Left and Down move by one step each. Both coordinates become 0.5 -
        // 1/255, rounded to 0.4961.
        QTest::newRow("left and down")
            << three << QList<QKeyCombination>{Qt::Key_Down, Qt::Key_Left, Qt::Key_Down} << 1
            << QList<QPointF>{{0, 0}, {round4(0.5 - kStep), round4(0.5 - kStep)}, {1, 1}} << 2;
        // Ctrl changes the meaning of Left and Right, which then walk through the points. With Up
        // it still moves the selected point by a normal step.
        QTest::newRow("ctrl+up moves too")
            << three << QList<QKeyCombination>{Qt::Key_Up, Qt::CTRL | Qt::Key_Up} << 1
            << QList<QPointF>{{0, 0}, {0.5, round4(0.5 + kStep)}, {1, 1}} << 1;
        // The selection stops at the last index, 2, and does not wrap around. Walking through the
        // points is no edit, so no change is expected.
        QTest::newRow("ctrl+right, ctrl+right clamps")
            << three << QList<QKeyCombination>{Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::Key_Right,
                                   Qt::CTRL | Qt::Key_Right}
            << 2 << three << 0;
        QTest::newRow("ctrl+left clamps at 0")
            << three << QList<QKeyCombination>{Qt::Key_Up, Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Left}
            << 0 << three << 0;
        // Ctrl+Left lands on point 0 even from an empty selection. Its y is already 0, so Down has
        // nowhere to go and no gesture starts.
        QTest::newRow("end point at the bottom stays")
            << three << QList<QKeyCombination>{Qt::CTRL | Qt::Key_Left, Qt::Key_Down} << 0 << three << 0;
        // Up selects index 1 and Delete removes it. The selection becomes -1 and does not pass to
        // a neighbour.
        QTest::newRow("delete interior")
            << QList<QPointF>{{0, 0}, {0.3, 0.4}, {0.6, 0.7}, {1, 1}} << QList<QKeyCombination>{Qt::Key_Up, Qt::Key_Delete}
            << -1 << QList<QPointF>{{0, 0}, {0.6, 0.7}, {1, 1}} << 1;
        QTest::newRow("backspace last interior")
            << three << QList<QKeyCombination>{Qt::Key_Up, Qt::Key_Backspace} << -1 << QList<QPointF>{} << 1;
        // The only gap runs from 0 to 1, so the point goes to its middle at 0.5 and is selected.
        QTest::newRow("insert into the identity")
            << QList<QPointF>{} << QList<QKeyCombination>{Qt::Key_Insert} << 1 << QList<QPointF>{{0, 0}, {0.5, 0.5}, {1, 1}}
            << 1;
        // The gaps are 0.2 and 0.8 wide. The middle of the wider one is 0.2 + 0.8 / 2 = 0.6, and
        // the height is read off the curve as it was before the insertion.
        QTest::newRow("insert into the widest gap")
            << QList<QPointF>{{0, 0}, {0.2, 0.4}, {1, 1}} << QList<QKeyCombination>{Qt::Key_Insert} << 2
            << QList<QPointF>{{0, 0}, {0.2, 0.4}, {0.6, round4(pointCurveValue({{0, 0}, {0.2, 0.4}, {1, 1}}, 0.6))},
                              {1, 1}}
            << 1;
    }

    void pointKeys()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(int, selected);
        QFETCH(QList<QPointF>, expected);
        QFETCH(int, changes);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve(points));
        for (const QKeyCombination key : keys)
            QTest::keyClick(&shown.widget, key.key(), key.keyboardModifiers());
        QCOMPARE(shown.widget.selectedPoint(), selected);
        const QList<QPointF> after = shown.widget.curve().rgb;
        QCOMPARE(after.size(), expected.size());
        for (int i = 0; i < after.size(); ++i)
            QVERIFY2(nearPoint(after.at(i), expected.at(i)),
                     qPrintable(QStringLiteral("%1: %2, %3").arg(i).arg(after.at(i).x()).arg(after.at(i).y())));
        QCOMPARE(shown.changed.count(), changes);
        // The keys make one gesture, which ends 450 ms after the last.
        QCOMPARE(shown.started.count(), changes > 0 ? 1 : 0);
        // QSignalSpy::wait() waits for a new signal and would time out if the only one had already
        // arrived, so it is skipped in that case.
        if (changes > 0 && shown.finished.isEmpty())
            QVERIFY(shown.finished.wait(pk::test::kWaitMs));
        QCOMPARE(shown.finished.count(), changes > 0 ? 1 : 0);
    }

    void insertWithoutRoom()
    {
        // Points 0.01 apart everywhere: no gap of 0.02 to insert into.
        QList<QPointF> dense;
        // 101 points fill the width with gaps of 0.01. A new point needs that distance on both
        // sides, which no gap here can give.
        for (int i = 0; i <= 100; ++i)
            dense.append(QPointF(i / 100.0, i / 100.0 * 0.8));
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve(dense));
        QTest::keyClick(&shown.widget, Qt::Key_Insert);
        QCOMPARE(shown.widget.curve().rgb, dense);
        QCOMPARE(shown.changed.count(), 0);
        // A key that cannot do anything must not open a gesture either, as there would be no edit
        // for it to enclose.
        QCOMPARE(shown.started.count(), 0);
    }

    void gestureEndsOnPressModeChannelAndFocus_data()
    {
        QTest::addColumn<int>("ending");
        // The number picks the branch of the switch in the test, so the rows and the cases have to
        // be kept in step.
        QTest::newRow("press") << 0;
        QTest::newRow("mode change") << 1;
        QTest::newRow("channel change") << 2;
        QTest::newRow("focus lost") << 3;
    }

    void gestureEndsOnPressModeChannelAndFocus()
    {
        QFETCH(int, ending);
        ShownCurve shown;
        // The window has to be active for the widget to hold the focus; otherwise clearFocus()
        // would have nothing to take away and the last row could not work.
        QVERIFY(QTest::qWaitForWindowActive(&shown.widget));
        shown.widget.setFocus();
        QTRY_VERIFY(shown.widget.hasFocus());
        shown.widget.setCurve(pointCurve({{0, 0}, {0.5, 0.5}, {1, 1}}));
        // The first Up selects the middle point, the second moves it and opens the gesture. It
        // then stays open, waiting for its timer.
        QTest::keyClick(&shown.widget, Qt::Key_Up);
        QTest::keyClick(&shown.widget, Qt::Key_Up);
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.finished.count(), 0);
        QSignalSpy channel(&shown.widget, &ToneCurveWidget::channelChanged);
        auto *selector = shown.widget.findChild<SegmentedControl *>();
        switch (ending) {
        case 0:
            // The corner pixel is away from the curve's points, and this press opens no gesture of
            // its own: the started count is still 1 at the end.
            QTest::mousePress(&shown.widget, Qt::LeftButton, {}, QPoint(1, 1));
            QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, QPoint(1, 1));
            break;
        case 1:
            shown.widget.setMode(ToneCurveWidget::Mode::Parametric);
            break;
        case 2:
            // Segment 1 is the red channel. Clicking the selector takes the same path as a user
            // does, which is why channelChanged is expected as well.
            QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(1).center());
            break;
        default:
            shown.widget.clearFocus();
            break;
        }
        // Exactly one editingFinished, at once, not from the timer.
        QCOMPARE(shown.finished.count(), 1);
        if (ending == 2) {
            QCOMPARE(channel.count(), 1);
            QCOMPARE(channel.first().at(0).value<ToneCurveWidget::Channel>(), ToneCurveWidget::Channel::Red);
            QCOMPARE(shown.widget.channel(), ToneCurveWidget::Channel::Red);
            QCOMPARE(shown.widget.selectedPoint(), -1);
            // Edits now go to the red list; the master list stays.
            QTest::mousePress(&shown.widget, Qt::LeftButton, {}, shown.at(0.25, 0.9));
            QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, shown.at(0.25, 0.9));
            // The red list was empty and thus the identity, so the click at x 0.25 puts its point
            // at y 0.25 despite the pointer being at 0.9.
            QCOMPARE(shown.widget.curve().red, (QList<QPointF>{{0, 0}, {0.25, 0.25}, {1, 1}}));
            QCOMPARE(shown.widget.curve().rgb.size(), 3);
            QCOMPARE(shown.finished.count(), 2);
        }
        // The channel row contains a second gesture, the click on the red curve, and so counts
        // two.
        QCOMPARE(shown.started.count(), ending == 2 ? 2 : 1);
    }

    void setCurveIsSilent()
    {
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve({{0, 0}, {0.3, 0.3}, {0.6, 0.7}, {1, 1}}));
        // Right selects index 1, and the two presses with Ctrl go on to 2 and 3 without changing
        // the curve.
        QTest::keyClick(&shown.widget, Qt::Key_Right);
        QTest::keyClick(&shown.widget, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(&shown.widget, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(shown.widget.selectedPoint(), 3);
        // Index 3 no longer exists: the selection is cleared.
        shown.widget.setCurve(pointCurve({{0, 0}, {0.3, 0.3}, {1, 1}}));
        QCOMPARE(shown.widget.selectedPoint(), -1);
        // The selection is empty again, so this key selects index 1 and does not move the point.
        QTest::keyClick(&shown.widget, Qt::Key_Right);
        QCOMPARE(shown.widget.selectedPoint(), 1);
        // Index 1 exists in the new list too, so it stays selected although the point there has
        // another x.
        shown.widget.setCurve(pointCurve({{0, 0}, {0.4, 0.3}, {1, 1}}));
        QCOMPARE(shown.widget.selectedPoint(), 1);
        // Covers the three setCurve() calls and the selecting keys together: none of them counts
        // as an edit.
        QCOMPARE(shown.changed.count(), 0);
        QCOMPARE(shown.started.count(), 0);
    }

    void badPointLists_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("not-a-number point") << QList<QPointF>{{0, 0}, {nan, 0.5}, {1, 1}};
        QTest::newRow("outside 0..1") << QList<QPointF>{{-0.5, -1}, {0.5, 2}, {1.5, 1}};
        QTest::newRow("unsorted") << QList<QPointF>{{0.8, 0.2}, {0, 0}, {1, 1}, {0.2, 0.9}};
        QTest::newRow("duplicates") << QList<QPointF>{{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 1}};
        QList<QPointF> many;
        for (int i = 0; i < 1000; ++i)
            many.append(QPointF(i / 999.0, std::fmod(i * 0.37, 1.0)));
        QTest::newRow("1000 points") << many;
    }

    void badPointLists()
    {
        QFETCH(QList<QPointF>, points);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pointCurve(points));
        // Grabbing paints the widget at once, so the drawing code has to cope with the list too,
        // not just the code that stores it.
        QVERIFY(!shown.widget.grab().isNull());
        // Every edit works without crashing and reports whole curves.
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, shown.at(0.33, 0.5));
        QTest::mouseMove(&shown.widget, shown.at(0.4, 0.6));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, shown.at(0.4, 0.6));
        // Runs the key edits on whatever the mouse drag left behind: moving, inserting and
        // deleting each have to work from such a list.
        QTest::keyClick(&shown.widget, Qt::Key_Up);
        QTest::keyClick(&shown.widget, Qt::Key_Insert);
        QTest::keyClick(&shown.widget, Qt::Key_Delete);
        QVERIFY(!shown.widget.grab().isNull());
        // The last key gesture ends with the timer; every gesture is closed.
        if (shown.finished.count() < shown.started.count())
            QVERIFY(shown.finished.wait(pk::test::kWaitMs));
        QCOMPARE(shown.finished.count(), shown.started.count());
    }

    void splitDrag_data()
    {
        QTest::addColumn<ToneCurve>("curve");
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("stored");
        // Splits keep 5 between them, so below a midtone split at 50 the shadow split can reach 45
        // at most.
        QTest::newRow("shadow split to 60 stops at 45") << splits(25, 50, 75) << 0 << 60.0 << 45.0;
        // The outer limits are 5 and 95; a pointer left of the plot, at -10, gives 5.
        QTest::newRow("shadow split to 0 stops at 5") << splits(25, 50, 75) << 0 << -10.0 << 5.0;
        // The lower limit comes from the neighbour here: 25 + 5 = 30.
        QTest::newRow("midtone split to 10 stops at 30") << splits(25, 50, 75) << 1 << 10.0 << 30.0;
        QTest::newRow("highlight split right out stops at 95") << splits(25, 50, 75) << 2 << 110.0 << 95.0;
        QTest::newRow("midtone split to 62") << splits(25, 50, 75) << 1 << 62.0 << 62.0;
        // With the midtone split at 100 the highlight split would need at least 105 but may be at
        // most 95. No value fits, so it keeps its 50.
        QTest::newRow("splits out of order: highlight stays") << splits(0, 100, 50) << 2 << 70.0 << 50.0;
    }

    void splitDrag()
    {
        QFETCH(ToneCurve, curve);
        QFETCH(int, split);
        QFETCH(double, to);
        QFETCH(double, stored);
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(curve);
        const QPoint press = handleCentre(shown.widget, split);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        const QRect plot = shown.widget.plotRect();
        // Turns the percentage into a pixel column of the plot. The pointer also goes 5 pixels
        // down, which must not matter because a split moves sideways only.
        const QPoint target(int(std::lround(plot.left() + plot.width() * to / 100.0)), press.y() + 5);
        QTest::mouseMove(&shown.widget, target);
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, target);
        const ToneCurve after = shown.widget.curve();
        const double values[3] = {after.shadowSplit, after.midtoneSplit, after.highlightSplit};
        QCOMPARE(values[split], stored);
        const double before[3] = {curve.shadowSplit, curve.midtoneSplit, curve.highlightSplit};
        // Pressing and dragging a handle whose value ends up unchanged gives no signals at all,
        // not even a started gesture.
        const bool moved = stored != before[split];
        QCOMPARE(shown.changed.count(), moved ? 1 : 0);
        QCOMPARE(shown.started.count(), moved ? 1 : 0);
        QCOMPARE(shown.finished.count(), moved ? 1 : 0);
    }

    void doubleClickResetsSplit_data()
    {
        QTest::addColumn<ToneCurve>("curve");
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("stored");
        // The highlight split returns to 75 by default, but that is below the midtone split at 80,
        // so it gets the nearest allowed value, 80 + 5 = 85.
        QTest::newRow("highlight with the midtone at 80 gets 85") << splits(25, 80, 90) << 2 << 85.0;
        QTest::newRow("shadow at 40 gets 25") << splits(40, 50, 75) << 0 << 25.0;
        // The split is already at its default, so the double-click is no edit and stays silent.
        QTest::newRow("midtone at 50 stays") << splits(25, 50, 75) << 1 << 50.0;
    }

    void doubleClickResetsSplit()
    {
        QFETCH(ToneCurve, curve);
        QFETCH(int, split);
        QFETCH(double, stored);
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(curve);
        QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, handleCentre(shown.widget, split));
        const ToneCurve after = shown.widget.curve();
        const double values[3] = {after.shadowSplit, after.midtoneSplit, after.highlightSplit};
        QCOMPARE(values[split], stored);
        // Compares the whole curve, so a reset that also changed another value would count as an
        // edit here.
        const int edits = after == curve ? 0 : 1;
        QCOMPARE(shown.started.count(), edits);
        QCOMPARE(shown.changed.count(), edits);
        QCOMPARE(shown.finished.count(), edits);
    }

    void regionDrag_data()
    {
        QTest::addColumn<double>("atPress");
        QTest::addColumn<int>("up");
        QTest::addColumn<double>("expected");
        // The full height of 200 pixels covers the range from -100 to 100, which makes one pixel
        // one unit.
        QTest::newRow("half the height up adds 100") << 0.0 << 100 << 100.0;
        QTest::newRow("from -30") << -30.0 << 100 << 70.0;
        QTest::newRow("clamped to 100") << 50.0 << 100 << 100.0;
        QTest::newRow("a quarter down") << 0.0 << -50 << -50.0;
        // A start value outside the range is accepted, and the first drag brings it back in: 1000
        // + 1 is clamped to 100.
        QTest::newRow("from 1000, one pixel up") << 1000.0 << 1 << 100.0;
        QTest::newRow("rounded to whole numbers") << 0.0 << 3 << 3.0;
    }

    void regionDrag()
    {
        QFETCH(double, atPress);
        QFETCH(int, up);
        QFETCH(double, expected);
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        ToneCurve curve;
        curve.lights = atPress;
        shown.widget.setCurve(curve);
        QSignalSpy hovered(&shown.widget, &ToneCurveWidget::hoveredRegionChanged);
        // With the default splits at 25, 50 and 75, x 0.6 lies between the midtone and the
        // highlight split, in the Lights region.
        const QPoint press = shown.at(0.6, 0.5);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        // The press sets the focused region for the arrow keys and the hovered one, even though no
        // move came before it.
        QCOMPARE(shown.widget.focusedRegion(), Region::Lights);
        QCOMPARE(shown.widget.hoveredRegion(), Region::Lights);
        QVERIFY(!hovered.isEmpty());
        QCOMPARE(hovered.last().at(0).value<Region>(), Region::Lights);
        // Moving sideways into another region keeps dragging the pressed one.
        QTest::mouseMove(&shown.widget, press + QPoint(-60, -up / 2));
        // 60 pixels to the left is 0.3 of the width, which puts the pointer at x 0.3, inside
        // Darks. The check on `darks` below shows that this region stays untouched.
        QTest::mouseMove(&shown.widget, press + QPoint(-60, -up));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, press + QPoint(-60, -up));
        QCOMPARE(shown.widget.curve().lights, expected);
        QCOMPARE(shown.widget.curve().darks, 0.0);
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.finished.count(), 1);
    }

    void parametricKeys_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<Region>("focused");
        QTest::addColumn<double>("expected");
        // No region was pressed before, so this also fixes that the keys act on Lights at first.
        QTest::newRow("up on lights") << 0.0 << QList<QKeyCombination>{Qt::Key_Up} << Region::Lights << 1.0;
        // With Shift a key counts ten: -10 - 1 = -11.
        QTest::newRow("shift+down, down") << 0.0 << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Down, Qt::Key_Down}
                                          << Region::Lights << -11.0;
        QTest::newRow("up at 100 stays") << 100.0 << QList<QKeyCombination>{Qt::Key_Up} << Region::Lights << 100.0;
        QTest::newRow("from 1000 clamps") << 1000.0 << QList<QKeyCombination>{Qt::Key_Up} << Region::Lights << 100.0;
        // From Lights the keys go to Darks and Shadows, and the third Left stays there. Up then
        // raises Shadows by 1, so Lights is expected to remain 0.
        QTest::newRow("left, left, left clamps at shadows")
            << 0.0 << QList<QKeyCombination>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up} << Region::Shadows << 0.0;
        QTest::newRow("right to highlights")
            << 0.0 << QList<QKeyCombination>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Up} << Region::Highlights << 0.0;
    }

    void parametricKeys()
    {
        QFETCH(double, start);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(Region, focused);
        QFETCH(double, expected);
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        ToneCurve curve;
        curve.lights = start;
        shown.widget.setCurve(curve);
        for (const QKeyCombination key : keys)
            QTest::keyClick(&shown.widget, key.key(), key.keyboardModifiers());
        QCOMPARE(shown.widget.focusedRegion(), focused);
        QCOMPARE(shown.widget.curve().lights, expected);
        const ToneCurve after = shown.widget.curve();
        // `expected` covers Lights alone; the one step made after leaving it has to be found in
        // the region the keys moved to.
        if (focused == Region::Shadows)
            QCOMPARE(after.shadows, 1.0);
        if (focused == Region::Highlights)
            QCOMPARE(after.highlights, 1.0);
        // Changing the focused region is no edit. With Up at 100 the curve stays equal too, and
        // then no gesture may start.
        const bool edited = !(after == curve);
        QCOMPARE(shown.started.count(), edited ? 1 : 0);
        if (edited && shown.finished.isEmpty())
            QVERIFY(shown.finished.wait(pk::test::kWaitMs));
        QCOMPARE(shown.finished.count(), edited ? 1 : 0);
    }

    void hoverRegions()
    {
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QSignalSpy hovered(&shown.widget, &ToneCurveWidget::hoveredRegionChanged);
        QTest::mouseMove(&shown.widget, shown.at(0.1, 0.5));
        // A hover move may reach the widget only when the event loop runs, so the region is polled
        // and not read once.
        QTRY_COMPARE(shown.widget.hoveredRegion(), Region::Shadows);
        QTest::mouseMove(&shown.widget, shown.at(0.9, 0.5));
        QTRY_COMPARE(shown.widget.hoveredRegion(), Region::Highlights);
        // In a region the cursor shows the up and down drag that changes its value; over a handle
        // it turns sideways to match the split's direction.
        QCOMPARE(shown.widget.cursor().shape(), Qt::SizeVerCursor);
        // Over a split handle: no region, the sideways cursor.
        QTest::mouseMove(&shown.widget, handleCentre(shown.widget, 1));
        QTRY_COMPARE(shown.widget.hoveredRegion(), Region::None);
        QCOMPARE(shown.widget.cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(&shown.widget, shown.at(0.4, 0.5));
        QTRY_COMPARE(shown.widget.hoveredRegion(), Region::Darks);
        QList<Region> seen;
        // as_const keeps the loop from detaching, and so copying, the spy's list.
        for (const QList<QVariant> &args : std::as_const(hovered))
            seen.append(args.at(0).value<Region>());
        // One signal per change and in this order: a repeated region, or an extra None between two
        // neighbours, would fail the comparison.
        QCOMPARE(seen, (QList<Region>{Region::Shadows, Region::Highlights, Region::None, Region::Darks}));
        // Leaving the widget ends the hover.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&shown.widget, &leave);
        QCOMPARE(shown.widget.hoveredRegion(), Region::None);
        QCOMPARE(hovered.last().at(0).value<Region>(), Region::None);
        // A mode change clears a hover too.
        QTest::mouseMove(&shown.widget, shown.at(0.6, 0.5));
        QTRY_COMPARE(shown.widget.hoveredRegion(), Region::Lights);
        // The count is taken after the region was polled, so the one signal expected below can
        // only come from the mode change.
        const auto before = hovered.count();
        shown.widget.setMode(ToneCurveWidget::Mode::Point);
        QCOMPARE(hovered.count(), before + 1);
        QCOMPARE(hovered.last().at(0).value<Region>(), Region::None);
        // Setting the mode that is already active changes nothing and must not report None a
        // second time.
        shown.widget.setMode(ToneCurveWidget::Mode::Point);
        QCOMPARE(hovered.count(), before + 1);
    }
};

PK_TEST_CLASS(TestToneCurveInput)
#include "tst_tonecurveinput.moc"
