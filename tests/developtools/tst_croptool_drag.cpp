// The crop tool's drags: sides that stop before the opposite side, the
// aspect lock, moving against the frame's borders, the hit areas and cursors,
// and the constraint to a straightened, distorted picture.
#include "cropfixture.h"
#include "developtoolsfixture.h"

#include "ui/develop/tools/croptool.h"

#include <QApplication>
#include <QRandomGenerator>

using namespace pk::test;
using pk::develop::Crop;
using pk::develop::DevelopSettings;
using pk::ui::CropTool;

// QTest stores the values of a data column as QVariants, so the handle enum has to be a registered
// metatype before addColumn and QFETCH can use it. The macro belongs at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(pk::ui::CropTool::Handle)

namespace {

// The tolerance is absolute, in fractions of the frame for most callers: 1e-9 of a 3000 pixel side
// is far below one pixel. An absolute difference also works for an expected 0.0, where the
// relative comparison QCOMPARE does for doubles is of no use.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// Mouse events are sent to the "after" view in widget pixels, while the crop is read back in
// fractions of the frame. On the 1200 x 800 display 12 px across or 8 px down make 0.01. QTest
// finds the rows of a test through the slot of the same name with _data added, so the two have to
// be renamed together. Each run builds its own fixture and tool, so no crop or drag carries over
// from one row to the next.
class TstCropToolDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSideDraggedPastTheOppositeStopsBeforeIt_data()
    {
        QTest::addColumn<CropTool::Handle>("handle");
        // The travel is far longer than the crop: 900 px of 1200 is 0.75 of the width, so an
        // unchecked left side would go from 0.25 to 1.0, well past the right side at 0.75. It has
        // to stop at 0.75 - 0.03 = 0.72 instead.
        QTest::addColumn<QPointF>("travel");
        QTest::addColumn<QRectF>("result");
        // From 0.25, 0.25 - 0.75, 0.75; 0.03 of the frame before the opposite side.
        QTest::newRow("left past the right") << CropTool::Handle::Left << QPointF(900, 0)
                                             << QRectF(QPointF(0.72, 0.25), QPointF(0.75, 0.75));
        QTest::newRow("right past the left") << CropTool::Handle::Right << QPointF(-900, 0)
                                              << QRectF(QPointF(0.25, 0.25), QPointF(0.28, 0.75));
        QTest::newRow("top past the bottom") << CropTool::Handle::Top << QPointF(0, 600)
                                              << QRectF(QPointF(0.25, 0.72), QPointF(0.75, 0.75));
        QTest::newRow("bottom past the top") << CropTool::Handle::Bottom << QPointF(0, -600)
                                              << QRectF(QPointF(0.25, 0.25), QPointF(0.75, 0.28));
        // A corner moves two sides, and each stops on its own axis: 0.75 - 0.03 = 0.72 both across
        // and down.
        QTest::newRow("top-left past both") << CropTool::Handle::TopLeft << QPointF(900, 600)
                                             << QRectF(QPointF(0.72, 0.72), QPointF(0.75, 0.75));
        QTest::newRow("bottom-right past both") << CropTool::Handle::BottomRight << QPointF(-900, -600)
                                                 << QRectF(QPointF(0.25, 0.25), QPointF(0.28, 0.28));
    }
    void aSideDraggedPastTheOppositeStopsBeforeIt()
    {
        QFETCH(CropTool::Handle, handle);
        QFETCH(QPointF, travel);
        QFETCH(QRectF, result);
        // The tool holds a plain pointer to the fixture's session. Locals are destroyed in reverse
        // order, so the fixture has to be declared first for the session to outlive the tool.
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.25, 0.25, 0.75, 0.75); }));
        const QPointF from = tool.handlePos(handle);
        // This shows that the press will land on the handle under test; otherwise a wrong result
        // could come from dragging something else.
        QCOMPARE(tool.hitTest(from), handle);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, from);
        QCOMPARE(tool.dragHandle(), handle);
        sendCropMouse(f.after(), QEvent::MouseMove, from + travel);
        // The rectangle is read before the release, so the limit has to hold during the drag and
        // not just once it ends.
        const QRectF r = tool.rect();
        QVERIFY2(near(r.left(), result.left()) && near(r.top(), result.top()) && near(r.right(), result.right())
                     && near(r.bottom(), result.bottom()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom())));
        // The override follows the drag live; the settings do not.
        QVERIFY(near(f.session->cropOverride()->left, result.left()));
        QCOMPARE(f.session->settings().crop.left, 0.25);
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, from + travel);
        tool.deactivate();
    }

    void theLockKeepsTheOppositeCornerOrTheCentre_data()
    {
        QTest::addColumn<CropTool::Handle>("handle");
        QTest::addColumn<QPointF>("travel");
        // 60 px across is 0.05 of the width but 20 px up is 0.025 of the height, so the pointer
        // itself does not keep the ratio and the tool has to work out a size that does.
        QTest::newRow("top-right corner outwards") << CropTool::Handle::TopRight << QPointF(60, -20);
        QTest::newRow("top-right corner inwards") << CropTool::Handle::TopRight << QPointF(-80, 10);
        // The 30 px along the edge are there on purpose: they must not shift the crop's vertical
        // centre. The bottom edge row does the same with 20 px sideways.
        QTest::newRow("left edge") << CropTool::Handle::Left << QPointF(-50, 30);
        QTest::newRow("bottom edge") << CropTool::Handle::Bottom << QPointF(20, 40);
    }
    void theLockKeepsTheOppositeCornerOrTheCentre()
    {
        QFETCH(CropTool::Handle, handle);
        QFETCH(QPointF, travel);
        ToolsFixture f;
        CropTool tool(f.session.get());
        // 1200 x 800 pixels of the 3000 x 2000 frame, locked at 3 : 2.
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.3, 0.3, 0.7, 0.7, 1.5); }));
        QVERIFY(tool.isAspectLocked());
        const QRectF start = tool.rect();
        dragCrop(f.after(), tool.handlePos(handle), tool.handlePos(handle) + travel);
        const QRectF r = tool.rect();
        // The starting rectangle already meets all the checks below, so a drag that did nothing
        // would pass without this one.
        QVERIFY(r != start);
        // The aspect counts pixels, not fractions: a crop of 0.4 x 0.4 of the 3000 x 2000 frame is
        // 1200 x 800, which gives 1.5.
        QVERIFY2(near(tool.rectAspect(), 1.5), qPrintable(QString::number(tool.rectAspect())));
        // The fixed point depends on the handle. A corner drag holds the opposite corner; an edge
        // drag holds the opposite edge and the centre along the dragged edge, so the crop grows or
        // shrinks evenly to both sides of it.
        if (handle == CropTool::Handle::TopRight) {
            QVERIFY(near(r.left(), start.left()));
            QVERIFY(near(r.bottom(), start.bottom()));
        } else if (handle == CropTool::Handle::Left) {
            QVERIFY(near(r.center().y(), start.center().y()));
            QVERIFY(near(r.right(), start.right()));
        } else {
            QVERIFY(near(r.center().x(), start.center().x()));
            QVERIFY(near(r.top(), start.top()));
        }
        tool.deactivate();
    }

    void movingPastABorderStopsThereWithoutResizing_data()
    {
        QTest::addColumn<QPointF>("travel");
        QTest::addColumn<QPointF>("topLeft");
        // Only the blocked axis stops. The left side would go to 0.2 - 0.75 and is held at 0.0,
        // while the 10 px down still count: 0.3 + 10 / 800 = 0.3125.
        QTest::newRow("left") << QPointF(-900, 10) << QPointF(0.0, 0.3 + 10.0 / 800.0);
        // The crop is 0.4 wide, so its left side can go no further than 1.0 - 0.4 = 0.6. The same
        // limit holds for the top in the last row.
        QTest::newRow("right") << QPointF(900, 0) << QPointF(0.6, 0.3);
        QTest::newRow("up") << QPointF(0, -700) << QPointF(0.2, 0.0);
        QTest::newRow("down and right") << QPointF(900, 700) << QPointF(0.6, 0.6);
    }
    void movingPastABorderStopsThereWithoutResizing()
    {
        QFETCH(QPointF, travel);
        QFETCH(QPointF, topLeft);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.3, 0.6, 0.7); }));
        // The point is kept from before the drag, since the centre of the rectangle moves with it
        // while the travel counts from the press.
        const QPointF centre = f.after()->imageRectToWidget(tool.rect()).center();
        QCOMPARE(tool.hitTest(centre), CropTool::Handle::Move);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, centre);
        QCursor cursor;
        // The closed hand is expected only after the press; hovering inside the crop without a
        // button down shows the open hand, as the hit area rows check.
        QVERIFY(tool.cursorAt(centre, *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::ClosedHandCursor);
        sendCropMouse(f.after(), QEvent::MouseMove, centre + travel);
        const QRectF r = tool.rect();
        QVERIFY2(near(r.left(), topLeft.x()) && near(r.top(), topLeft.y()),
                 qPrintable(QStringLiteral("%1 %2").arg(r.left()).arg(r.top())));
        // Stopping by cutting off the side beyond the border would also give the right top-left
        // corner in some rows, so the size is checked separately.
        QVERIFY(near(r.width(), 0.4));
        QVERIFY(near(r.height(), 0.4));
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, centre + travel);
        tool.deactivate();
    }

    void hitAreasAndCursors_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("corner");
        QTest::addColumn<CropTool::Handle>("handle");
        QTest::addColumn<int>("cursor");
        // Offsets from the crop's top-left corner (widget 240, 160 for the
        // crop 0.2, 0.2 - 0.8, 0.8 on a 1200 x 800 display).
        QTest::newRow("11 px from the corner") << QPointF(-11, 0) << 0 << CropTool::Handle::TopLeft << int(Qt::SizeFDiagCursor);
        QTest::newRow("13 px from the corner, on the top edge's line")
            << QPointF(13, 0) << 0 << CropTool::Handle::Top << int(Qt::SizeVerCursor);
        QTest::newRow("9 px below the top edge") << QPointF(100, 9) << 0 << CropTool::Handle::Top << int(Qt::SizeVerCursor);
        QTest::newRow("10 px below the top edge") << QPointF(100, 10) << 0 << CropTool::Handle::Move << int(Qt::OpenHandCursor);
        QTest::newRow("left edge from outside") << QPointF(-8, 100) << 0 << CropTool::Handle::Left << int(Qt::SizeHorCursor);
        // Beyond the reach of an edge the side matters: 10 px inside the crop moves it, 10 px
        // outside turns the picture.
        QTest::newRow("outside to the left") << QPointF(-10, 100) << 0 << CropTool::Handle::Rotate << int(Qt::CrossCursor);
        // The crop measures 720 x 480 px on the display, so this point is 5 px below its top-right
        // corner. The rows after it are read the same way: 728 is 8 px outside the right edge, 487
        // is 7 px below the bottom one.
        QTest::newRow("top-right corner") << QPointF(720, 5) << 0 << CropTool::Handle::TopRight << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left corner") << QPointF(3, 482) << 0 << CropTool::Handle::BottomLeft << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right corner") << QPointF(725, 485) << 0 << CropTool::Handle::BottomRight << int(Qt::SizeFDiagCursor);
        QTest::newRow("right edge") << QPointF(728, 200) << 0 << CropTool::Handle::Right << int(Qt::SizeHorCursor);
        QTest::newRow("bottom edge") << QPointF(300, 487) << 0 << CropTool::Handle::Bottom << int(Qt::SizeVerCursor);
    }
    void hitAreasAndCursors()
    {
        QFETCH(QPointF, offset);
        QFETCH(CropTool::Handle, handle);
        QFETCH(int, cursor);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        const QRectF c = f.after()->imageRectToWidget(tool.rect());
        // The offsets in the rows are valid only for this place and size, so a fixture with
        // another display size fails here first.
        QCOMPARE(c, QRectF(240, 160, 720, 480));
        const QPointF at = c.topLeft() + offset;
        QCOMPARE(tool.hitTest(at), handle);
        QCursor shape;
        QVERIFY(tool.cursorAt(at, *f.after(), shape));
        QCOMPARE(int(shape.shape()), cursor);
        tool.deactivate();
    }

    // With the photo straightened by 10 degrees and a radial term on, no
    // corner of the crop ever leaves the picture, whatever is dragged where.
    void constrainedDragsStayInsideTheStraightenedPicture()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) {
            s.crop.angle = 10.0;
            s.lens.distortion = 40.0;
        }));
        QVERIFY(tool.constrain());
        // The plan is taken once and used for the whole test, which is right only while angle and
        // distortion stay as they are. The drags below may change the rectangle but not the
        // geometry.
        const pk::develop::GeometryPlan plan = tool.workingPlan();
        QCOMPARE(plan.sourceOutline().size(), 128);
        const QSizeF size = plan.transformedSize();
        const QSize source = f.session->sourceSize();
        // The tool allows 0.0006 of the long side (1.8 px) of slack at the outline.
        const double slack = 2.0;
        // Each corner goes from fractions to pixels of the transformed picture and then back
        // through the plan to source pixels, where the picture is a plain upright rectangle. That
        // makes the check independent of the tool's own test against the outline.
        const auto inside = [&](const QRectF &r, QString *why) {
            for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
                const QPointF s = plan.transformedToSource(QPointF(corner.x() * size.width(), corner.y() * size.height()));
                if (s.x() < -slack || s.y() < -slack || s.x() > source.width() + slack || s.y() > source.height() + slack) {
                    *why = QStringLiteral("corner %1, %2 maps to %3, %4").arg(corner.x()).arg(corner.y()).arg(s.x()).arg(s.y());
                    return false;
                }
            }
            return true;
        };
        QString why;
        QVERIFY2(inside(tool.rect(), &why), qPrintable(why));

        // The fixed seed gives the same numbers in each run, so the move number in a failure
        // message leads back to the same drag.
        QRandomGenerator random(20261215);
        const QRectF display = f.after()->displayRect();
        int changedMoves = 0;
        for (int move = 0; move < 200; ++move) {
            // bounded(9) gives 0 to 8, cast straight to the enum. Which handles get picked
            // therefore depends on the order of its values.
            const int pick = int(random.bounded(9));
            const CropTool::Handle handle = CropTool::Handle(pick);
            QPointF from = tool.handlePos(handle);
            if (handle == CropTool::Handle::Move)
                from = f.after()->imageRectToWidget(tool.rect()).center();
            // The targets reach up to 50 px beyond the display on each side, so drags past the
            // frame's borders are covered too. The rectangle is not reset between moves; each drag
            // starts from what the last one left.
            const QPointF to(display.left() - 50 + random.bounded(display.width() + 100.0),
                             display.top() - 50 + random.bounded(display.height() + 100.0));
            const QRectF before = tool.rect();
            sendCropMouse(f.after(), QEvent::MouseButtonPress, from);
            // A turn would change the angle and leave the plan above out of date. The press is
            // released without a move, so nothing is dragged.
            if (tool.dragHandle() == CropTool::Handle::Rotate) {
                // A handle squeezed under another: let it go.
                sendCropMouse(f.after(), QEvent::MouseButtonRelease, from);
                continue;
            }
            sendCropMouse(f.after(), QEvent::MouseMove, (from + to) / 2.0);
            QVERIFY2(inside(tool.rect(), &why), qPrintable(QStringLiteral("move %1, halfway: %2").arg(move).arg(why)));
            sendCropMouse(f.after(), QEvent::MouseMove, to);
            QVERIFY2(inside(tool.rect(), &why), qPrintable(QStringLiteral("move %1: %2").arg(move).arg(why)));
            QVERIFY(tool.rect().width() > 0.0 && tool.rect().height() > 0.0);
            sendCropMouse(f.after(), QEvent::MouseButtonRelease, to);
            if (tool.rect() != before)
                ++changedMoves;
        }
        // A tool that ignored the mouse would never leave the picture either. More than half of
        // the 200 moves have to change the rectangle for the checks above to mean something.
        QVERIFY2(changedMoves > 100, qPrintable(QString::number(changedMoves)));
        tool.deactivate();
    }

    void withoutConstrainTheCropMayLeaveThePicture()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) {
            s.crop = storedCrop(0.3, 0.3, 0.7, 0.7);
            s.crop.angle = 10.0;
        }));
        // The constraint is on after opening, so it has to be switched off before the drag for the
        // corner to reach 0, 0, which the turned picture no longer covers.
        tool.setConstrain(false);
        const QPointF from = tool.handlePos(CropTool::Handle::TopLeft);
        dragCrop(f.after(), from, f.after()->imageToWidget(QPointF(0.0, 0.0)));
        QVERIFY(near(tool.rect().left(), 0.0, 1e-6));
        QVERIFY(near(tool.rect().top(), 0.0, 1e-6));
        QVERIFY(!tool.isInsideImage(tool.rect()));
        tool.deactivate();
    }

    void anInvalidLargestCropLeavesTheRectangle()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        // A small crop in the corner that the picture leaves when turned by 45 degrees.
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.0, 0.0, 0.05, 0.05); }));
        // This has to come before the turn, so that the rectangle is not fitted to the picture
        // while the angle changes.
        tool.setConstrain(false);
        tool.setAngle(45.0);
        const QRectF r = tool.rect();
        QVERIFY(!tool.isInsideImage(r));
        // This secures the case under test: around the crop's centre the plan finds no valid
        // rectangle of this aspect. Switching the constraint back on then has nothing to fit to
        // and must keep the old rectangle rather than take the invalid one.
        QVERIFY(!tool.workingPlan().maxCropRect(r.center(), tool.rectAspect()).isValid());
        tool.setConstrain(true);
        QCOMPARE(tool.rect(), r);
        tool.deactivate();
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its moc output has to
// be included here, after the class.
PK_TEST_CLASS(TstCropToolDrag)
#include "tst_croptool_drag.moc"
