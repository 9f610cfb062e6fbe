// The mask tool's gestures on the real canvas: new gradients with Shift,
// brush strokes and their dab spacing, moving masks by their pins, handles,
// hit tests, coordinates through the geometry and commits.
#include "tst_maskfixture.h"

#include <QLineF>

#include <cmath>
#include <numbers>

using namespace pk::test;

namespace {

// Returns degrees between -180 and 180. Widget and picture y both grow downwards, so a positive
// angle points below the horizontal: (1, 1) gives 45.
double angleOf(QPointF d)
{
    return std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi;
}

// Rounds to the nearest pixel, so callers may pass fractional points, but the rounded point has to
// lie inside the image. Widget points can be used unchanged as long as the shot has one image
// pixel per widget pixel.
int greyAt(const QImage &image, QPointF p)
{
    return qGray(image.pixel(p.toPoint()));
}

} // namespace

// Each test builds its own fixture, so masks, history and tool state start afresh. Gestures are
// sent as whole widget pixels, while masks are stored in fractions of the source picture: at()
// goes from fraction to pixel, sourceOf() and widgetOf() convert back and forth without that
// rounding. Expected values are therefore mostly taken from sourceOf() of the pixel that was
// really pressed. The drawing modes passed as numbers are 0 for none, 1 linear, 2 radial and 3
// brush. The history length and the last step's label show whether a gesture was committed, and as
// what.
class TstMaskGestures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallDragsMakeNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("new linear") << "linear";
        QTest::newRow("new radial") << "radial";
        QTest::newRow("move by the pin") << "move";
        QTest::newRow("handle") << "handle";
    }
    // The pointer gets no further than 3 pixels from the press: (2, 2) is about 2.8 away and (3,
    // 0) exactly 3. At that distance all four kinds of drag have to end without a mask, a changed
    // mask, a history step or an open edit.
    void smallDragsMakeNothing()
    {
        QFETCH(QString, what);
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"), {0.3, 0.2}, {0.3, 0.7})}));
        // Selecting the mask without a component (-1) is enough to make the handles of its
        // gradient grabbable, which the "handle" row relies on.
        m.tool->setSelection(0, -1);
        QPoint from = m.at({0.8, 0.4});
        int mode = 0;
        // The two drawing rows press on empty picture. The pin of a linear mask lies midway
        // between its ends, (0.2 + 0.7) / 2 = 0.45, and the last row presses on the start point
        // itself.
        if (what == QLatin1String("linear"))
            mode = 1;
        else if (what == QLatin1String("radial"))
            mode = 2;
        else if (what == QLatin1String("move"))
            from = m.at({0.3, 0.45});
        else
            from = m.at({0.3, 0.2});
        if (mode)
            m.tool->startNewShape(mode, true, 0);
        // Taken after seeding, so the comparisons below see what the gesture did and not the step
        // that seed() may have added.
        const DevelopSettings before = m.settings();
        const int steps = int(m.history().size());
        m.press(from);
        m.move(from + QPoint(2, 2));
        m.move(from + QPoint(3, 0));
        m.release(from + QPoint(3, 0));
        QCOMPARE(m.history().size(), steps);
        QVERIFY(m.settings().masks == before.masks);
        QVERIFY(!m.f.session->hasOpenEdit());
        // A drag that made nothing leaves the drawing mode on, so the user can try again at once.
        // A completed gradient switches it off, see releasingANewGradientSelectsIt().
        QCOMPARE(m.tool->drawingMode(), mode);
        QCOMPARE(m.tool->dragKind(), 0);
    }

    // There is no move between press and release, so the single dab must come from the press.
    // Release must not lay a second one on the same spot.
    void aBrushClickLaysOneDab()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->setBrushFeather(20);
        m.tool->setBrushFlow(70);
        m.tool->startNewShape(3, true, 0);
        const QPoint at = m.at({0.5, 0.5});
        m.press(at);
        m.release(at);
        QCOMPARE(m.masks().size(), 1);
        QCOMPARE(m.masks().at(0).components.size(), 1);
        const MaskComponent &c = m.masks().at(0).components.at(0);
        QCOMPARE(c.shape, MaskShape::Brush);
        QCOMPARE(c.density, 100.0);
        QCOMPARE(c.dabs.size(), 1);
        // Not simply (0.5, 0.5): at() rounded to a whole widget pixel, and the dab belongs where
        // that pixel maps to.
        const QPointF source = m.sourceOf(at);
        QCOMPARE(c.dabs.at(0).x, source.x());
        QCOMPARE(c.dabs.at(0).y, source.y());
        // No size is set here, so this is the radius of the tool's initial brush size, as a
        // fraction of the long side.
        QCOMPARE(c.dabs.at(0).radius, 0.02);
        QCOMPARE(c.dabs.at(0).feather, 20.0);
        QCOMPARE(c.dabs.at(0).flow, 70.0);
        QVERIFY(!c.dabs.at(0).erase);
        QCOMPARE(m.lastStep(), QStringLiteral("Add Brush Mask"));
        // Unlike a gradient, a brush stays in its drawing mode after the release, so that further
        // strokes can follow.
        QCOMPARE(m.tool->drawingMode(), 3);
        QCOMPARE(m.tool->selectedMask(), 0);
        QCOMPARE(m.tool->selectedComponent(), 0);
    }

    void shiftSnapsANewLinearGradientTo45Degrees()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->startNewShape(1, true, 0);
        // The angle is atan(119 / 100), about 49.96 degrees, and the nearest multiple of 45 is 45.
        // The drag is about 155.4 pixels long. Snapping turns it without changing that length, so
        // the end lands near (109.9, 109.9) from the start instead of (100, 119).
        const QPoint from = m.at({0.3, 0.2});
        // About 50 degrees below the horizontal.
        const QPoint to = from + QPoint(100, 119);
        m.press(from, Qt::ShiftModifier);
        m.move(from + QPoint(50, 60), Qt::ShiftModifier);
        m.move(to, Qt::ShiftModifier);
        m.release(to, Qt::ShiftModifier);
        QCOMPARE(m.lastStep(), QStringLiteral("Add Linear Gradient Mask"));
        const MaskComponent &c = m.masks().at(0).components.at(0);
        const QPointF start = m.widgetOf(c.p0);
        const QPointF end = m.widgetOf(c.p1);
        // widgetOf() keeps fractions of a pixel, which is what allows so small a tolerance: the
        // snapped end generally falls between whole pixels.
        QVERIFY(std::abs(angleOf(end - start) - 45.0) < 1e-6);
        QVERIFY(std::abs(QLineF(start, end).length() - QLineF(from, to).length()) < 1e-6);
        // In source pixels the angle is the same.
        const QPointF pixels((c.p1.x() - c.p0.x()) * 3000.0, (c.p1.y() - c.p0.y()) * 2000.0);
        // p0 and p1 are fractions of a 3000 by 2000 picture. At 45 degrees their y difference is
        // 1.5 times their x difference, so without scaling to pixels the angle would come out at
        // about 56.3.
        QVERIFY(std::abs(angleOf(pixels) - 45.0) < 1e-6);
    }

    void radialDrags_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("rx");
        QTest::addColumn<double>("ry");
        // The two radii are fractions of different sides. With Shift the longer offset, 300
        // pixels, serves for both: 300 / 3000 = 0.1 and 300 / 2000 = 0.15. Without Shift each axis
        // takes its own offset, so y becomes 100 / 2000 = 0.05.
        QTest::newRow("Shift: a circle") << QPoint(300, 100) << true << 0.1 << 0.15;
        QTest::newRow("an ellipse") << QPoint(300, 100) << false << 0.1 << 0.05;
        // No horizontal travel would mean a radius of zero. The x radius is held at the least
        // value, 0.005, instead.
        QTest::newRow("straight down") << QPoint(0, 100) << false << 0.005 << 0.05;
    }
    void radialDrags()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, shift);
        QFETCH(double, rx);
        QFETCH(double, ry);
        MaskFixture m;
        QVERIFY(m.open());
        // At 100 % a widget pixel is a source pixel.
        m.f.after()->setZoomRatio(1.0);
        m.tool->startNewShape(2, true, 0);
        // Starts as far up and left of the view's centre as the (300, 100) drag ends down and
        // right of it, which keeps the gesture around the middle of the view.
        const QPoint from = m.f.after()->rect().center() - QPoint(150, 50);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        m.drag(from, from + offset, modifiers);
        QCOMPARE(m.lastStep(), QStringLiteral("Add Radial Gradient Mask"));
        const MaskComponent &c = m.masks().at(0).components.at(0);
        QCOMPARE(c.shape, MaskShape::Radial);
        // The press point becomes the centre and the drag spans the radii. It is not a bounding
        // box drawn from corner to corner.
        QCOMPARE(c.center, m.sourceOf(from));
        QCOMPARE(c.radiusX, rx);
        QCOMPARE(c.radiusY, ry);
        QCOMPARE(c.angle, 0.0);
        QCOMPARE(c.feather, 50.0);
        // The linear end points play no part in a radial drag: they hold the same values whatever
        // the offset was.
        QCOMPARE(c.p0, QPointF(0.5, 0.25));
        QCOMPARE(c.p1, QPointF(0.5, 0.75));
    }

    void dabSpacing_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("spacing");
        // Size 10 is 0.02 of the long side, 60 source pixels.
        QTest::newRow("radius 8 px: 2 px apart") << 8.0 / 60.0 << 2.0;
        // 60 source pixels at 1/16 make 3.75 widget pixels. A quarter of the radius, which gives 2
        // in the row above, would be about 0.94 here, and the spacing stays at 1 pixel instead.
        QTest::newRow("radius 3.75 px: 1 px apart") << 1.0 / 16.0 << 1.0;
    }
    void dabSpacing()
    {
        QFETCH(double, zoom);
        QFETCH(double, spacing);
        MaskFixture m;
        QVERIFY(m.open());
        m.f.after()->setZoomRatio(zoom);
        m.tool->startNewShape(3, true, 0);
        const QPoint from = m.f.after()->rect().center();
        m.press(from);
        m.move(from + QPoint(21, 0));
        // The remainder carries over: one more pixel lays one more dab at the
        // 1 px spacing and none at 2 px until the next.
        m.move(from + QPoint(22, 0));
        m.release(from + QPoint(22, 0));
        const auto &dabs = m.masks().at(0).components.at(0).dabs;
        // One dab for the press plus one for each full spacing travelled: 1 + 22 / 2 = 12, or 1 +
        // 22 / 1 = 23. At 2 pixels the first move lays dabs up to 20 and leaves 1 pixel over, and
        // the second move completes the dab at 22. Dropping the remainder between moves would lose
        // that one.
        const int expected = 1 + int(22 / spacing);
        QCOMPARE(dabs.size(), expected);
        // Checks each gap between neighbours, including the one that spans the two moves, where a
        // lost remainder would show as an uneven distance.
        for (qsizetype i = 1; i < dabs.size(); ++i) {
            const QPointF a = m.widgetOf({dabs.at(i - 1).x, dabs.at(i - 1).y});
            const QPointF b = m.widgetOf({dabs.at(i).x, dabs.at(i).y});
            QVERIFY2(std::abs(QLineF(a, b).length() - spacing) < 1e-6, qPrintable(QString::number(i)));
        }
        QCOMPARE(m.history().size(), 1);
    }

    // Alt is read from each move event, so one stroke can hold painted and erasing dabs and still
    // be a single history step.
    void altHalfwayThroughAStrokeErasesInOneStep()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({maskOf(QStringLiteral("A"), {brushComponent({0.1, 0.9})})}));
        m.tool->setSelection(0, -1);
        m.tool->startNewShape(3, false, 0);
        const int steps = int(m.history().size());
        const QPoint from = m.at({0.5, 0.5});
        m.press(from);
        m.move(from + QPoint(20, 0));
        m.move(from + QPoint(40, 0));
        m.move(from + QPoint(60, 0), Qt::AltModifier);
        m.move(from + QPoint(80, 0), Qt::AltModifier);
        m.release(from + QPoint(80, 0), Qt::AltModifier);
        QCOMPARE(m.history().size(), steps + 1);
        QCOMPARE(m.lastStep(), QStringLiteral("Brush Stroke"));
        const auto &dabs = m.masks().at(0).components.at(0).dabs;
        QVERIFY(dabs.size() > 3);
        qsizetype firstErase = -1;
        // Dab 0 is the seeded one, so the stroke starts at index 1. Once an erasing dab is found,
        // the rest must erase too: paint and erase may not alternate after Alt went down.
        for (qsizetype i = 1; i < dabs.size(); ++i) {
            if (dabs.at(i).erase && firstErase < 0)
                firstErase = i;
            if (firstErase >= 0)
                QVERIFY(dabs.at(i).erase);
        }
        // At least dabs 1 and 2 were painted before Alt took effect. This also fails when nothing
        // erased and the index is still -1.
        QVERIFY(firstErase > 2);
        QCOMPARE(m.masks().size(), 1);
        // The selection named no component, yet the stroke went into the brush component already
        // there and did not append another.
        QCOMPARE(m.masks().at(0).components.size(), 1);
    }

    void theNextStrokeOfANewBrushMaskPaintsIntoIt()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->startNewShape(3, true, 0);
        m.drag(m.at({0.4, 0.4}), m.at({0.5, 0.4}));
        QCOMPARE(m.lastStep(), QStringLiteral("Add Brush Mask"));
        QCOMPARE(m.tool->selectedMask(), 0);
        QCOMPARE(m.tool->selectedComponent(), 0);
        // Committing the first stroke switches the tool from making a new mask to painting into
        // the one it just selected. Otherwise the second drag would create a second mask.
        QVERIFY(!m.tool->startsNewMask());
        const qsizetype dabs = m.masks().at(0).components.at(0).dabs.size();
        m.drag(m.at({0.4, 0.6}), m.at({0.5, 0.6}));
        QCOMPARE(m.lastStep(), QStringLiteral("Brush Stroke"));
        QCOMPARE(m.masks().size(), 1);
        QCOMPARE(m.masks().at(0).components.size(), 1);
        QVERIFY(m.masks().at(0).components.at(0).dabs.size() > dabs);
        QCOMPARE(m.history().size(), 2);
    }

    void hitTests()
    {
        MaskFixture m;
        QVERIFY(m.open());
        const QPointF p0(0.3, 0.2);
        const QPointF p1(0.3, 0.7);
        Mask radial = maskOf(QStringLiteral("R"), {radialComponent({0.7, 0.5}, 0.05, 0.1)});
        QVERIFY(m.seed({linearMask(QStringLiteral("A"), p0, p1), radial}));
        m.tool->setSelection(0, -1);
        const QPointF start = m.widgetOf(p0);
        // A handle is hit up to 9 widget pixels away and missed at 9.5. The pin reaches slightly
        // further, hit at 10 and missed at 10.5. The offsets are fractional points so that both
        // sides of each limit can be probed.
        QCOMPARE(m.cursorAt(start + QPointF(9, 0)), Qt::SizeAllCursor);
        QCOMPARE(m.cursorAt(m.widgetOf(p1) - QPointF(0, 9)), Qt::SizeAllCursor);
        QCOMPARE(m.cursorAt(start + QPointF(9.5, 0)), Qt::BlankCursor);
        const QPointF pin = m.widgetOf({0.3, 0.45});
        QCOMPARE(m.cursorAt(pin + QPointF(10, 0)), Qt::PointingHandCursor);
        QCOMPARE(m.cursorAt(pin + QPointF(0, 10.5)), Qt::BlankCursor);
        // In a drawing mode the rest of the picture shows a cross.
        m.tool->startNewShape(1, false, 0);
        QCOMPARE(m.cursorAt(pin + QPointF(0, 10.5)), Qt::CrossCursor);
        // The radial handles, on both sides of both axes.
        m.tool->setSelection(1, 0);
        // The centre is (0.7, 0.5) with radii 0.05 and 0.1, so the ends lie at x 0.75 and 0.65 and
        // at y 0.6 and 0.4.
        QCOMPARE(m.cursorAt(m.widgetOf({0.75, 0.5})), Qt::SizeAllCursor);
        QCOMPARE(m.cursorAt(m.widgetOf({0.65, 0.5})), Qt::SizeAllCursor);
        QCOMPARE(m.cursorAt(m.widgetOf({0.7, 0.6})), Qt::SizeAllCursor);
        QCOMPARE(m.cursorAt(m.widgetOf({0.7, 0.4})), Qt::SizeAllCursor);
        // The unselected linear mask has no handles, only its pin.
        QCOMPARE(m.cursorAt(start), Qt::CrossCursor);
    }

    void aHandleBeatsAPin()
    {
        MaskFixture m;
        QVERIFY(m.open());
        // A gradient 8 widget pixels long: its pin lies 4 pixels from each handle.
        const QPointF p0(0.5, 0.5);
        // Built from widget pixels, so the gradient is 8 pixels long whatever the zoom. The pin is
        // then within reach of the pin itself and of both handles, and the order of the hit tests
        // decides.
        const QPointF p1 = m.sourceOf(m.widgetOf(p0) + QPointF(0, 8));
        QVERIFY(m.seed({linearMask(QStringLiteral("A"), p0, p1)}));
        m.tool->setSelection(0, -1);
        const QPointF pin = m.widgetOf((p0 + p1) / 2.0);
        QCOMPARE(m.cursorAt(pin), Qt::SizeAllCursor);
        m.drag(pin.toPoint(), pin.toPoint() + QPoint(-40, -40));
        QCOMPARE(m.lastStep(), QStringLiteral("Edit Linear Gradient"));
        // Both ends are about equally near the press, and the start is the one that moves. The
        // label above tells a handle drag from a pin drag, which would read "Move Mask".
        QCOMPARE(m.masks().at(0).components.at(0).p1, p1);
        QVERIFY(m.masks().at(0).components.at(0).p0 != p0);
    }

    // The pin wins over painting even with the brush active and another mask selected. The press
    // selects the mask under the pin, and the drag moves it.
    void aPressNearAPinInBrushModeMovesThatMask()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A")),
                        maskOf(QStringLiteral("B"), {brushComponent({0.6, 0.6}, 3)})}));
        m.tool->setSelection(0, -1);
        m.tool->startNewShape(3, false, 0);
        const QPoint from = (m.widgetOf({0.6, 0.6}) + QPointF(6, 0)).toPoint();
        const QPoint to = from + QPoint(50, 30);
        m.drag(from, to);
        QCOMPARE(m.lastStep(), QStringLiteral("Move Mask"));
        QCOMPARE(m.tool->selectedMask(), 1);
        const MaskComponent &c = m.masks().at(1).components.at(0);
        // Still the three seeded dabs, so the drag laid no paint on its way.
        QCOMPARE(c.dabs.size(), 3);
        const QPointF delta = m.sourceOf(to) - m.sourceOf(from);
        QCOMPARE(c.dabs.at(0).x, 0.6 + delta.x());
        QCOMPARE(c.dabs.at(2).y, 0.6 + delta.y());
        // Radii stay; the other mask stays.
        QCOMPARE(c.dabs.at(0).radius, 0.02);
        // Compares with a newly built mask of the same arguments, so a change in any field that
        // Mask's equality looks at fails the test.
        QVERIFY(m.masks().at(0) == linearMask(QStringLiteral("A")));
    }

    void movingAMaskMovesEveryComponent()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = linearMask(QStringLiteral("A"));
        mask.components.append(radialComponent({0.7, 0.5}, 0.05, 0.1));
        QVERIFY(m.seed({mask}));
        // The pin of this two-component mask is at the middle of its first component, (0.3, 0.3)
        // to (0.3, 0.6). Nothing has to be selected before the press.
        const QPoint from = m.at({0.3, 0.45});
        const QPoint to = from + QPoint(40, -20);
        m.drag(from, to);
        const QPointF delta = m.sourceOf(to) - m.sourceOf(from);
        const auto &cs = m.masks().at(0).components;
        QCOMPARE(cs.at(0).p0, QPointF(0.3, 0.3) + delta);
        QCOMPARE(cs.at(0).p1, QPointF(0.3, 0.6) + delta);
        // All components take the same offset in source fractions. Radii are sizes and not
        // positions, so they must stay as they were.
        QCOMPARE(cs.at(1).center, QPointF(0.7, 0.5) + delta);
        QCOMPARE(cs.at(1).radiusX, 0.05);
        QCOMPARE(cs.at(1).radiusY, 0.1);
    }

    void radialHandles_data()
    {
        QTest::addColumn<QPointF>("handle");
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<double>("rx");
        QTest::addColumn<double>("ry");
        // Dragging an end of the x axis to (0.8, 0.55) counts along that axis alone: 0.8 - 0.7 =
        // 0.1, and the extra 0.05 downwards is ignored. The y radius keeps its 0.1. In the next
        // row, likewise, 0.5 - 0.25 = 0.25 and the sideways 0.02 is ignored.
        QTest::newRow("x axis outwards") << QPointF(0.75, 0.5) << QPointF(0.8, 0.55) << 0.1 << 0.1;
        QTest::newRow("y axis from the other side") << QPointF(0.7, 0.4) << QPointF(0.72, 0.25) << 0.05 << 0.25;
        QTest::newRow("x axis onto the centre: the least radius") << QPointF(0.65, 0.5) << QPointF(0.7, 0.5) << 0.005 << 0.1;
    }
    void radialHandles()
    {
        QFETCH(QPointF, handle);
        QFETCH(QPointF, target);
        QFETCH(double, rx);
        QFETCH(double, ry);
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({maskOf(QStringLiteral("R"), {radialComponent({0.7, 0.5}, 0.05, 0.1)})}));
        m.tool->setSelection(0, 0);
        const QPoint to = m.at(target);
        m.drag(m.at(handle), to);
        QCOMPARE(m.lastStep(), QStringLiteral("Edit Radial Gradient"));
        const MaskComponent &c = m.masks().at(0).components.at(0);
        const QPointF p = m.sourceOf(to);
        // The pointer's projection onto the axis, from the rounded widget point.
        const double expectX = rx == 0.005 ? 0.005 : std::abs(p.x() - 0.7);
        const double expectY = std::abs(p.y() - 0.5);
        // The x handles in the table are the ones at the centre's height, y 0.5. The radius of the
        // dragged axis must match the pointer, the other must equal its seeded value.
        QCOMPARE(c.radiusX, handle.y() == 0.5 ? expectX : rx);
        QCOMPARE(c.radiusY, handle.y() == 0.5 ? ry : expectY);
        // Ties the result to the table as well. The tolerance covers the rounding of the target to
        // a whole widget pixel.
        QVERIFY(std::abs(c.radiusX - rx) < 0.01 && std::abs(c.radiusY - ry) < 0.01);
        QCOMPARE(c.center, QPointF(0.7, 0.5));
    }

    void releasingANewGradientSelectsIt_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("newMask");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("component");
        // Mask A is seeded at index 0. A new mask is therefore index 1 with its first component 0,
        // while a shape added to A is component 1 of mask 0.
        QTest::newRow("linear, new mask") << 1 << true << 1 << 0;
        QTest::newRow("radial, new mask") << 2 << true << 1 << 0;
        QTest::newRow("linear into the mask") << 1 << false << 0 << 1;
        QTest::newRow("radial into the mask") << 2 << false << 0 << 1;
    }
    void releasingANewGradientSelectsIt()
    {
        QFETCH(int, shape);
        QFETCH(bool, newMask);
        QFETCH(int, mask);
        QFETCH(int, component);
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
        m.tool->setSelection(0, -1);
        m.tool->startNewShape(shape, newMask, 0);
        // Created after startNewShape(), so signals from entering the drawing mode are not
        // counted. The whole drag, including leaving that mode, may announce the hint once.
        QSignalSpy hintChanged(m.tool.get(), &MaskTool::hintChanged);
        m.drag(m.at({0.8, 0.2}), m.at({0.85, 0.4}));
        QCOMPARE(m.tool->drawingMode(), 0);
        QCOMPARE(m.tool->selectedMask(), mask);
        QCOMPARE(m.tool->selectedComponent(), component);
        QCOMPARE(hintChanged.count(), 1);
        // Drawing modes start at 1 because 0 means none, so each is one above its MaskShape value.
        QCOMPARE(m.masks().at(mask).components.at(component).shape, MaskShape(shape - 1));
    }

    void aQuarterTurnMapsTheDragToTheSource()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.f.editAndWait([](DevelopSettings &s) { s.crop.orientation = 90; }));
        QCOMPARE(m.f.session->geometry().outputSize(), QSize(2000, 3000));
        m.tool->startNewShape(1, true, 0);
        // These are fractions of the turned picture, not of the source as with at(). After the
        // quarter turn, output (x, y) comes from source (y, 1 - x): (0.2, 0.5) becomes (0.5, 0.8)
        // and (0.8, 0.5) becomes (0.5, 0.2).
        m.drag(m.f.widgetAt({0.2, 0.5}), m.f.widgetAt({0.8, 0.5}));
        const MaskComponent &c = m.masks().at(0).components.at(0);
        QVERIFY2(QLineF(c.p0, QPointF(0.5, 0.8)).length() < 0.005, qPrintable(QStringLiteral("%1 %2").arg(c.p0.x()).arg(c.p0.y())));
        QVERIFY2(QLineF(c.p1, QPointF(0.5, 0.2)).length() < 0.005, qPrintable(QStringLiteral("%1 %2").arg(c.p1.x()).arg(c.p1.y())));
    }

    void theEffectIsStrongestWhereTheDragBegan()
    {
        MaskFixture m;
        QVERIFY(m.open());
        // The overlay would tint the grabbed picture and falsify the grey values read below.
        m.tool->setOverlayVisible(false);
        m.tool->startNewShape(1, true, 0);
        // Across the grey patch, from left to right.
        const QPoint from = m.at({0.36, 0.25});
        const QPoint to = m.at({0.64, 0.25});
        m.drag(from, to);
        // The gradient alone changes no pixels that can be measured. Two stops of exposure make
        // its falloff visible as brightness.
        QVERIFY(m.f.editAndWait([](DevelopSettings &s) { s.masks[0].adjust.exposure = 2.0; }));
        const QImage shot = m.f.after()->grab().toImage();
        const QPointF span = QPointF(to - from);
        const int nearStart = greyAt(shot, QPointF(from) + span * 0.15);
        // Off the guide lines at the start, the middle and the end.
        const int middle = greyAt(shot, QPointF(from) + span * 0.4);
        const int nearEnd = greyAt(shot, QPointF(from) + span * 0.85);
        QVERIFY2(nearStart > middle + 10 && middle > nearEnd + 10,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(nearStart).arg(middle).arg(nearEnd)));
        // Past the end the picture is untouched grey.
        QVERIFY(std::abs(greyAt(shot, QPointF(to) + QPointF(30, 0)) - 128) < 12);
    }

    void everyStepStartsFromTheSnapshot()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->startNewShape(1, true, 0);
        const QPoint from = m.at({0.2, 0.2});
        m.press(from);
        QPoint last;
        for (int i = 1; i <= 200; ++i) {
            // The offsets jump back and forth within 4 to 100 across and 4 to 74 down. For i = 200
            // they are 600 % 97 + 4 = 22 and 400 % 71 + 4 = 49. Adding moves up instead of
            // recomputing from the press would end far from there.
            last = from + QPoint(i * 3 % 97 + 4, i * 2 % 71 + 4);
            m.move(last);
        }
        // A copy, so that it keeps the state before the release.
        const MaskComponent live = m.masks().at(0).components.at(0);
        const QPointF expected = m.sourceOf(last);
        // Plain == asks for exact equality, where QCOMPARE on doubles accepts a small relative
        // difference. Error gathered over the 200 moves would show here.
        QVERIFY(live.p1.x() == expected.x() && live.p1.y() == expected.y());
        QCOMPARE(m.masks().size(), 1);
        QCOMPARE(m.masks().at(0).components.size(), 1);
        m.release(last);
        QCOMPARE(m.history().size(), 1);
        QCOMPARE(m.masks().at(0).components.at(0).p1, expected);
    }

    void deactivatingMidGestureCommitsIt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("label");
        QTest::newRow("new linear") << 1 << "Add Linear Gradient Mask";
        QTest::newRow("new brush") << 3 << "Add Brush Mask";
        QTest::newRow("move") << 0 << "Move Mask";
    }
    void deactivatingMidGestureCommitsIt()
    {
        QFETCH(int, mode);
        QFETCH(QString, label);
        MaskFixture m;
        QVERIFY(m.open());
        QPoint from = m.at({0.8, 0.3});
        if (mode == 0) {
            QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
            // The middle of the default linear mask, where its pin is.
            from = m.at({0.3, 0.45});
        } else {
            m.tool->startNewShape(mode, true, 0);
        }
        // Counted after the seeding, so the one extra step expected below is the gesture's own.
        const int steps = int(m.history().size());
        m.press(from);
        m.move(from + QPoint(20, 10));
        m.move(from + QPoint(40, 20));
        QVERIFY(m.f.session->hasOpenEdit());
        m.tool->deactivate();
        QVERIFY(!m.f.session->hasOpenEdit());
        QCOMPARE(m.history().size(), steps + 1);
        QCOMPARE(m.lastStep(), label);
        QCOMPARE(m.tool->dragKind(), 0);
        QCOMPARE(m.tool->drawingMode(), 0);
        // The button comes up after the tool has gone. This late release must not commit the
        // gesture a second time.
        m.release(from + QPoint(40, 20));
        QCOMPARE(m.history().size(), steps + 1);
    }

    // Bad input ---------------------------------------------------------------------

    void withoutPhotoPressesAreNotHandled()
    {
        // No photo is opened. The fixture is declared before the tool so that it is destroyed
        // after it, since the tool was given a plain pointer to the session.
        ToolsFixture f;
        MaskTool tool(f.session.get());
        tool.activate(f.after());
        tool.startNewShape(3, true, 0);
        QCOMPARE(f.session->photo(), 0);
        // The event is built by hand because the test needs the return value of mousePress():
        // false leaves the press to the view.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), f.after()->mapToGlobal(QPointF(100, 100)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!tool.mousePress(&press, *f.after()));
        QCOMPARE(tool.dragKind(), 0);
    }

    void otherButtonsAreNotHandled()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->startNewShape(1, true, 0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), m.f.after()->mapToGlobal(QPointF(300, 300)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QVERIFY(!m.tool->mousePress(&press, *m.f.after()));
        // Outside a drawing mode a press on empty picture is left to the view.
        m.tool->startNewShape(0, true, 0);
        // No masks exist here, so there is neither a pin nor a handle under the pointer.
        QMouseEvent left(QEvent::MouseButtonPress, QPointF(300, 300), m.f.after()->mapToGlobal(QPointF(300, 300)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!m.tool->mousePress(&left, *m.f.after()));
    }

    void aStrokeWhoseTargetVanishesLaysNothing()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({maskOf(QStringLiteral("A"), {brushComponent({0.1, 0.9})})}));
        m.tool->setSelection(0, 0);
        m.tool->startNewShape(3, false, 0);
        const QPoint from = m.at({0.5, 0.5});
        m.press(from);
        QCOMPARE(m.masks().at(0).components.at(0).dabs.size(), 2);
        // Takes the mask away in the middle of the stroke, which was aimed at component 0 of mask
        // 0. The moves that follow must notice that these indexes no longer exist, and must
        // neither reach into the empty list nor create a mask anew.
        m.f.session->applyLive([](DevelopSettings &s) { s.masks.clear(); });
        m.move(from + QPoint(30, 0));
        m.move(from + QPoint(60, 0));
        QVERIFY(m.masks().isEmpty());
        m.release(from + QPoint(60, 0));
        QVERIFY(m.masks().isEmpty());
        QCOMPARE(m.tool->selectedMask(), -1);
        QCOMPARE(m.tool->selectedComponent(), -1);
    }

    void anotherPhotoMidGestureEndsTheDrag()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->startNewShape(1, true, 0);
        const QPoint from = m.at({0.8, 0.3});
        m.press(from);
        m.move(from + QPoint(30, 30));
        QVERIFY(m.f.session->hasOpenEdit());
        m.f.space->selection()->select(m.f.dng());
        // The session need not change photos at once, so this keeps the event loop running until
        // it has.
        QTRY_COMPARE(m.f.session->photo(), m.f.dng());
        QCOMPARE(m.tool->dragKind(), 0);
        QVERIFY(!m.f.session->hasOpenEdit());
        // Read after the switch, whatever it did to the unfinished gradient. What is checked is
        // that the late events add nothing to the old photo and do not spill over into the new
        // one.
        const int jpegSteps = int(m.f.controller()->history(m.f.jpeg()).size());
        m.move(from + QPoint(60, 60));
        m.release(from + QPoint(60, 60));
        m.tool->deactivate();
        QVERIFY(m.f.controller()->history(m.f.dng()).isEmpty());
        QCOMPARE(m.f.controller()->history(m.f.jpeg()).size(), jpegSteps);
        QVERIFY(m.f.session->settings().masks.isEmpty());
    }
};

// The class uses Q_OBJECT inside a source file, so moc's output for it has to be included below,
// after the class is complete.
PK_TEST_CLASS(TstMaskGestures)
#include "tst_maskgestures.moc"
