// Planning the geometry of a render: orientation, flips, distortion, warp,
// crops, and point mappings in both directions.
#include "develop/pipeline/geometryplan.h"
#include "developmetatypes.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop;

// Lets a Matrix3 travel in a QVariant, as the test column in invert_data() requires. The macro
// specialises a Qt template, so it stands outside any namespace and takes the fully qualified
// name.
Q_DECLARE_METATYPE(pk::develop::Matrix3)

namespace {

// The tolerance applies to each axis separately, and a NaN coordinate makes the result false
// because comparisons with NaN fail.
bool nearPoint(const QPointF &a, const QPointF &b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

QString pointText(const QPointF &p)
{
    // Twelve significant digits let a failure message show deviations down to 1e-9 on a coordinate
    // of about 300.
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
}

DevelopSettings withOrientation(int orientation, bool flipH = false, bool flipV = false)
{
    DevelopSettings s;
    s.crop.orientation = orientation;
    s.crop.flipHorizontal = flipH;
    s.crop.flipVertical = flipV;
    return s;
}

} // namespace

// Checks the plan without rendering an image. Points are handled in three spaces: source pixels,
// transformed pixels (after orientation, distortion and warp, before the crop) and normalised
// output coordinates from 0 to 1 inside the crop. The tests compare mappings with hand-computed
// positions, run them forwards and back, and test the matrix and radial helpers on their own.
class GeometryPlanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("0 x 0") << QSize(0, 0);
        // A default QSize is -1 x -1, so both sides are negative here, while the last row has one
        // negative side.
        QTest::newRow("invalid") << QSize();
        QTest::newRow("0 x 5") << QSize(0, 5);
        QTest::newRow("-3 x 5") << QSize(-3, 5);
    }
    void invalidSize()
    {
        QFETCH(QSize, size);
        // Settings that would normally turn and straighten, so the identity below can come from
        // the unusable size alone.
        DevelopSettings s = withOrientation(90);
        s.crop.angle = 3;
        const GeometryPlan plan = planGeometry(size, s, false);
        QVERIFY(plan.isIdentity());
        // Even 0 x 5 is reported as an invalid size; the plan does not hand back the size it was
        // given.
        QVERIFY(!plan.sourceSize().isValid());
        // One pixel rather than none, so code that divides by the output size does not divide by
        // zero.
        QCOMPARE(plan.outputSize(), QSize(1, 1));
        QVERIFY(plan.sourceOutline().isEmpty());
        QCOMPARE(plan.outputToSource(QPointF(0.3, 0.7)), QPointF(0.3, 0.7));
        QCOMPARE(plan.sourceToOutput(QPointF(0.3, 0.7)), QPointF(0.3, 0.7));
        QCOMPARE(plan.settings().crop.angle, 3.0); // the settings are kept all the same
        QCOMPARE(plan.maxCropRect(QPointF(0.5, 0.5), 0), QRectF(0, 0, 1, 1));
    }

    void defaultsAreIdentity()
    {
        DevelopSettings s;
        s.transform.scale = 100; // the transform group at its defaults
        const GeometryPlan plan = planGeometry(QSize(400, 300), s, false);
        QVERIFY(plan.isIdentity());
        QVERIFY(!plan.warped());
        QCOMPARE(plan.outputSize(), QSize(400, 300));
        QCOMPARE(plan.crop(), QRectF(0, 0, 1, 1));
        // An identity plan still has its four corners, in contrast to the empty outline of a plan
        // without a usable size.
        QCOMPARE(plan.sourceOutline().size(), 4);
    }

    void quarterTurns_data()
    {
        // Multiples of 90 count as degrees and are divided by 90; other values count as turns
        // already. Both are then reduced to 0..3, negative ones upwards: -90 gives -1 and then 3.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("turns");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("90 and 1 mean the same") << 90 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("180") << 180 << 2;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("270") << 270 << 3;
        QTest::newRow("-90 is three turns") << -90 << 3;
        QTest::newRow("45 is not a multiple of 90: 45 mod 4 = 1") << 45 << 1;
        QTest::newRow("360 is none") << 360 << 0;
        QTest::newRow("-1 is three turns") << -1 << 3;
    }
    void quarterTurns()
    {
        QFETCH(int, orientation);
        QFETCH(int, turns);
        const GeometryPlan plan = planGeometry(QSize(40, 30), withOrientation(orientation), false);
        QCOMPARE(plan.quarterTurns(), turns);
        // An odd number of turns swaps the sides; the transformed size is the frame before any
        // crop.
        QCOMPARE(plan.transformedSize(), turns % 2 ? QSizeF(30, 40) : QSizeF(40, 30));
        QCOMPARE(plan.isIdentity(), turns == 0);
    }

    // Where the source's top-left pixel centre and its opposite corner land.
    void orientedPoints_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<QSize>("output");

        // On 4000 x 3000 a turn by 90 takes (x, y) to (3000 - y, x), so (0.5, 0.5) lands at
        // (2999.5, 0.5). Turns by 180 and 270 give (4000 - x, 3000 - y) and (y, 4000 - x).
        QTest::newRow("90 on 4000 x 3000") << 90 << false << false << QPointF(2999.5, 0.5) << QSize(3000, 4000);
        QTest::newRow("180") << 180 << false << false << QPointF(3999.5, 2999.5) << QSize(4000, 3000);
        QTest::newRow("270") << 270 << false << false << QPointF(0.5, 3999.5) << QSize(3000, 4000);
        QTest::newRow("flip horizontal only") << 0 << true << false << QPointF(3999.5, 0.5) << QSize(4000, 3000);
        QTest::newRow("flip vertical only") << 0 << false << true << QPointF(0.5, 2999.5) << QSize(4000, 3000);
        // The turn yields (2999.5, 0.5) and the flip mirrors it across the new width of 3000: 3000
        // - 2999.5 = 0.5. Flipping before the turn would give another point.
        QTest::newRow("90 then flip horizontal acts on the turned image")
            << 90 << true << false << QPointF(0.5, 0.5) << QSize(3000, 4000);
        QTest::newRow("90 then both flips") << 90 << true << true << QPointF(0.5, 3999.5) << QSize(3000, 4000);
    }
    void orientedPoints()
    {
        QFETCH(int, orientation);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        QFETCH(QPointF, topLeft);
        QFETCH(QSize, output);
        const GeometryPlan plan =
            planGeometry(QSize(4000, 3000), withOrientation(orientation, flipH, flipV), false);
        QCOMPARE(plan.outputSize(), output);
        // Turns and flips form a case between the two flags: not the identity, yet not warped
        // either, which is what permits copying pixels instead of resampling.
        QVERIFY(!plan.warped());
        QVERIFY(!plan.isIdentity());
        const QPointF mapped = plan.sourceToTransformed(QPointF(0.5, 0.5));
        QVERIFY2(nearPoint(mapped, topLeft, 1e-9), qPrintable(pointText(mapped)));
        QVERIFY(nearPoint(plan.transformedToSource(mapped), QPointF(0.5, 0.5), 1e-9));
        // Whole coefficients take pixel centres, which end in .5, exactly onto pixel centres; a
        // stray 1e-17 from a sine or cosine is not expected here.
        for (const double v : plan.inverseOrientation())
            QCOMPARE(v, std::round(v));
    }

    // Mapping a point there and back returns it.
    void roundTrip_data()
    {
        QTest::addColumn<DevelopSettings>("settings");
        DevelopSettings s;
        s.crop.angle = 7.5;
        QTest::newRow("straightened") << s;
        s = DevelopSettings();
        s.transform.vertical = 40;
        s.transform.horizontal = -25;
        QTest::newRow("perspective") << s;
        s = DevelopSettings();
        s.lens.distortion = 60;
        QTest::newRow("barrel correction (negative k)") << s;
        // Continues from the previous row and changes just the distortion, as the other fields are
        // still at their defaults.
        s.lens.distortion = -80;
        QTest::newRow("pincushion correction (positive k)") << s;
        // Combines steps that do not commute, so an inverse that undoes them in the wrong order
        // fails here even if the single-step rows pass.
        s = withOrientation(270, true, false);
        s.lens.distortion = 30;
        s.transform.rotate = -12;
        s.transform.aspect = 50;
        s.transform.scale = 120;
        s.transform.offsetX = 5;
        s.transform.offsetY = -3;
        s.crop.angle = -2;
        QTest::newRow("everything at once") << s;
    }
    void roundTrip()
    {
        QFETCH(DevelopSettings, settings);
        const GeometryPlan plan = planGeometry(QSize(600, 400), settings, false);
        // The points include the centre, spots near the borders and one off the pixel-centre grid,
        // since distortion and perspective errors grow with the distance from the centre.
        for (const QPointF p : {QPointF(0.5, 0.5), QPointF(300, 200), QPointF(599, 17), QPointF(123.25, 399.5),
                                QPointF(10, 390)}) {
            const QPointF t = plan.sourceToTransformed(p);
            // Rules out the -1e12 marker that stands for a point behind the horizon, see
            // behindTheHorizon(); a marker would make the way back meaningless.
            QVERIFY(t.x() > -1e11);
            const QPointF back = plan.transformedToSource(t);
            QVERIFY2(nearPoint(back, p, 1e-6), qPrintable(pointText(p) + " -> " + pointText(t) + " -> " + pointText(back)));
        }
        // And in normalised output coordinates.
        for (const QPointF o : {QPointF(0.5, 0.5), QPointF(0.1, 0.9), QPointF(0.95, 0.05)}) {
            // Starts from the output this time, so the crop takes part in the round trip as well.
            // A tolerance of 1e-8 is 6e-6 pixels on a width of 600.
            const QPointF back = plan.sourceToOutput(plan.outputToSource(o));
            QVERIFY2(nearPoint(back, o, 1e-8), qPrintable(pointText(o) + " -> " + pointText(back)));
        }
    }

    void straightenCrops_data()
    {
        QTest::addColumn<bool>("uncropped");
        QTest::newRow("angle 5 crops automatically") << false;
        QTest::newRow("angle 5 uncropped shows everything") << true;
    }
    void straightenCrops()
    {
        QFETCH(bool, uncropped);
        DevelopSettings s;
        s.crop.angle = 5;
        const GeometryPlan plan = planGeometry(QSize(3000, 2000), s, uncropped);
        // The angle warps the image in both rows; the uncropped flag changes the crop and not the
        // mapping.
        QVERIFY(plan.warped());
        if (uncropped) {
            QCOMPARE(plan.crop(), QRectF(0, 0, 1, 1));
            return;
        }
        const QRectF c = plan.crop();
        // The automatic crop is the largest rectangle around the centre. The second argument is an
        // aspect ratio in pixels, with 0 meaning the image's own, which the 1.5 below confirms.
        QCOMPARE(c, plan.maxCropRect(QPointF(0.5, 0.5), 0));
        // For a 3:2 image turned by 5 degrees the factor is 1 / (cos 5 + 1.5 * sin 5) = 1 /
        // 1.1269, about 0.887, well inside these bounds.
        QVERIFY(c.width() < 0.95 && c.width() > 0.7);
        // Centred, with the image's own aspect ratio in pixels.
        QVERIFY(std::abs(c.center().x() - 0.5) < 1e-9 && std::abs(c.center().y() - 0.5) < 1e-9);
        QVERIFY(std::abs(c.width() * 3000 / (c.height() * 2000) - 1.5) < 1e-6);
        // Its corners map inside the source, and a slightly larger one does not.
        const auto inside = [&](double nx, double ny) {
            // Normalised coordinates are scaled by 3000 x 2000 because straightening leaves the
            // size of the transformed frame unchanged. The slack of 1e-6 pixels absorbs rounding
            // where a corner touches the border.
            const QPointF p = plan.transformedToSource(QPointF(nx * 3000, ny * 2000));
            return p.x() >= -1e-6 && p.x() <= 3000 + 1e-6 && p.y() >= -1e-6 && p.y() <= 2000 + 1e-6;
        };
        QVERIFY(inside(c.left(), c.top()) && inside(c.right(), c.top()) && inside(c.right(), c.bottom())
                && inside(c.left(), c.bottom()));
        const double grow = 1e-3;
        // Growing by 0.001 moves the edges out by 3 pixels across and 2 down. One corner leaving
        // the source is enough to show that the crop could not have been larger.
        QVERIFY(!(inside(c.left() - grow, c.top() - grow) && inside(c.right() + grow, c.top() - grow)
                  && inside(c.right() + grow, c.bottom() + grow)
                  && inside(c.left() - grow, c.bottom() + grow)));
        // The output is the crop in transformed pixels, each side rounded to the nearest: 0.887 of
        // 3000 x 2000 comes to about 2662 x 1775.
        QCOMPARE(plan.outputSize(), QSize(int(std::lround(c.width() * 3000)), int(std::lround(c.height() * 2000))));
    }

    void userCrop_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<QRectF>("crop");

        QTest::newRow("plain crop") << 0.1 << 0.2 << 0.6 << 0.9 << QRectF(0.1, 0.2, 0.5, 0.7);
        QTest::newRow("left above right is swapped") << 0.6 << 0.2 << 0.1 << 0.9 << QRectF(0.1, 0.2, 0.5, 0.7);
        // Each side is clamped for itself: left -0.5 becomes 0 and right 1.5 becomes 1, while the
        // bottom at 0.5 stays as set.
        QTest::newRow("values outside 0..1 are clamped") << -0.5 << 0.0 << 1.5 << 0.5 << QRectF(0, 0, 1, 0.5);
        QTest::newRow("narrower than 1e-9 falls back to whole") << 0.3 << 0.1 << 0.3 << 0.9 << QRectF(0, 0, 1, 1);
        QTest::newRow("flat falls back to whole") << 0.1 << 0.4 << 0.9 << 0.4 << QRectF(0, 0, 1, 1);
        // One NaN side discards the whole crop, including the three usable sides.
        QTest::newRow("NaN falls back to whole") << qQNaN() << 0.1 << 0.9 << 0.9 << QRectF(0, 0, 1, 1);
    }
    void userCrop()
    {
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, right);
        QFETCH(double, bottom);
        QFETCH(QRectF, crop);
        DevelopSettings s;
        s.crop.enabled = true;
        s.crop.left = left;
        s.crop.top = top;
        s.crop.right = right;
        s.crop.bottom = bottom;
        const GeometryPlan plan = planGeometry(QSize(1000, 800), s, false);
        QCOMPARE(plan.crop(), crop);
        // An enabled crop that ends up covering everything leaves the plan an identity, so the
        // enabled flag alone does not decide.
        QCOMPARE(plan.isIdentity(), crop == QRectF(0, 0, 1, 1));
        // For the plain crop, 0.5 * 1000 by 0.7 * 800 gives 500 x 560 pixels.
        QCOMPARE(plan.outputSize(), QSize(int(std::lround(crop.width() * 1000)), int(std::lround(crop.height() * 800))));
        // The crop tool's view ignores it.
        QCOMPARE(planGeometry(QSize(1000, 800), s, true).crop(), QRectF(0, 0, 1, 1));
    }

    void maxCropOnBorder_data()
    {
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("left edge") << QPointF(0, 0.5);
        QTest::newRow("bottom edge") << QPointF(0.3, 1.0);
        QTest::newRow("beyond the right edge clamps onto it") << QPointF(1.7, 0.5);
    }
    void maxCropOnBorder()
    {
        QFETCH(QPointF, centre);
        DevelopSettings s;
        s.crop.angle = 3;
        const GeometryPlan plan = planGeometry(QSize(800, 600), s, false);
        const QRectF r = plan.maxCropRect(centre, 0);
        // The rectangle is centred on the given point, so a point on the border has no room on one
        // side and the size drops to zero in both directions.
        QCOMPARE(r.size(), QSizeF(0, 0));
        // The empty rectangle still has a position, the clamped centre: (1.7, 0.5) becomes (1,
        // 0.5).
        QCOMPARE(r.topLeft(), QPointF(std::clamp(centre.x(), 0.0, 1.0), std::clamp(centre.y(), 0.0, 1.0)));
    }

    void maxCropWithoutWarp()
    {
        const GeometryPlan plan = planGeometry(QSize(800, 600), DevelopSettings(), false);
        // Square crop around an off-centre point: limited by the nearest edge.
        const QRectF r = plan.maxCropRect(QPointF(0.25, 0.5), 1.0);
        // The centre lies 200 pixels from the left edge of 800, so the square is 400 pixels wide
        // and starts at 0. Its 400 pixels of height fit around the middle of 600.
        QVERIFY(std::abs(r.left()) < 1e-12);
        // Square means equal in pixels, not in fractions: 0.5 of 800 equals two thirds of 600.
        QVERIFY(std::abs(r.width() * 800 - r.height() * 600) < 1e-9);
        QVERIFY(std::abs(r.width() - 0.5) < 1e-12);
    }

    void distortionConstrained()
    {
        DevelopSettings s;
        s.lens.distortion = 50;
        s.transform.constrainCrop = true;
        GeometryPlan plan = planGeometry(QSize(900, 600), s, false);
        // Distortion alone does not count as a warp; it shows in radialK(), with the opposite sign
        // of the setting. Code that has to know whether pixels move must look at both.
        QVERIFY(!plan.warped());
        QVERIFY(plan.radialK() < 0);
        // Distortion bends the edges, so four corners no longer describe the outline and it is
        // sampled at more points.
        QCOMPARE(plan.sourceOutline().size(), 128);
        // The radial scale keeps the whole border inside the source.
        QCOMPARE(plan.crop(), QRectF(0, 0, 1, 1));

        // With a rotation as well the crop shrinks, and its curved border
        // (sampled densely here) stays inside the source.
        s.transform.rotate = 4;
        plan = planGeometry(QSize(900, 600), s, false);
        const QRectF c = plan.crop();
        // With constrainCrop set and no user crop, the plan's crop is the automatic rectangle
        // itself.
        QCOMPARE(c, plan.autoCropRect());
        QVERIFY(c.width() < 0.99 && c.width() > 0.5);
        // Visits 41 points along each of the four sides. Corners alone would not do, because a
        // curved border can cut into the rectangle between them; the 0.05 pixel allowance covers
        // that curvature.
        for (int i = 0; i <= 40; ++i) {
            const double f = i / 40.0;
            for (const QPointF n : {QPointF(c.left() + f * c.width(), c.top()),
                                    QPointF(c.right(), c.top() + f * c.height()),
                                    QPointF(c.left() + f * c.width(), c.bottom()),
                                    QPointF(c.left(), c.top() + f * c.height())}) {
                const QPointF p = plan.transformedToSource(QPointF(n.x() * 900, n.y() * 600));
                QVERIFY2(p.x() >= -0.05 && p.x() <= 900.05 && p.y() >= -0.05 && p.y() <= 600.05,
                         qPrintable(pointText(p)));
            }
        }
        // Without constraining, a transform alone keeps the whole frame.
        s.transform.constrainCrop = false;
        // The rotation by 4 is still set. Unlike crop.angle, which crops by itself in
        // straightenCrops(), transform.rotate needs constrainCrop before anything is cut.
        QCOMPARE(planGeometry(QSize(900, 600), s, false).crop(), QRectF(0, 0, 1, 1));
    }

    // With a negative coefficient the long edges' midpoints stay in place;
    // with a positive one the corners do.
    void radialScaleFixedPoints_data()
    {
        QTest::addColumn<double>("distortion");
        QTest::addColumn<QPointF>("fixed");
        // On 900 x 600 the point (450, 0) is 300 pixels from the centre and (0, 0) about 541: the
        // nearest and the farthest points of the border.
        QTest::newRow("barrel correction keeps the long edges' midpoints") << 50.0 << QPointF(450, 0);
        QTest::newRow("pincushion correction keeps the corners") << -50.0 << QPointF(0, 0);
    }
    void radialScaleFixedPoints()
    {
        QFETCH(double, distortion);
        QFETCH(QPointF, fixed);
        DevelopSettings s;
        s.lens.distortion = distortion;
        const GeometryPlan plan = planGeometry(QSize(900, 600), s, false);
        // A point is fixed when it maps to itself, so the same coordinates serve as transformed
        // input and as expected source position.
        QVERIFY2(nearPoint(plan.transformedToSource(fixed), fixed, 1e-9),
                 qPrintable(pointText(plan.transformedToSource(fixed))));
    }

    void outlineClockwise()
    {
        const GeometryPlan plan = planGeometry(QSize(40, 30), withOrientation(90), false);
        // The outline is in transformed pixels and follows the source's own corners, top-left
        // first. The turn takes (x, y) to (30 - y, x), so (0, 0) becomes (30, 0) and (40, 0)
        // becomes (30, 40).
        const QList<QPointF> outline = plan.sourceOutline();
        QCOMPARE(outline.size(), 4);
        // The source's corners after a clockwise turn of the 40 x 30 image.
        QCOMPARE(outline[0], QPointF(30, 0));
        QCOMPARE(outline[1], QPointF(30, 40));
        QCOMPARE(outline[2], QPointF(0, 40));
        QCOMPARE(outline[3], QPointF(0, 0));
    }

    void behindTheHorizon()
    {
        DevelopSettings s;
        s.transform.vertical = 100;
        s.transform.scale = 1; // shrinks the image so the horizon comes into view
        const GeometryPlan plan = planGeometry(QSize(400, 400), s, true);
        // Somewhere in a band above or below the picture the denominator turns
        // negative; scan a line for it.
        bool found = false;
        // Which side the horizon falls on is left open, so the scan runs both ways along the
        // centre column, at most 801 points, and stops at the first hit.
        for (int y = -200000; y <= 200000 && !found; y += 500) {
            const QPointF p = plan.transformedToSource(QPointF(200, y));
            // Points without a source are marked by this pair of coordinates, far outside any
            // picture, so an ordinary bounds check rejects them.
            if (p == QPointF(-1e12, -1e12))
                found = true;
        }
        QVERIFY(found);
        // The plan never hands out a NaN for such a point.
        const QPointF q = plan.sourceToTransformed(QPointF(200, 1e9));
        // Excludes NaN and nothing more; the value for such a distant point is not specified.
        QVERIFY(!std::isnan(q.x()) && !std::isnan(q.y()));
    }

    void invert_data()
    {
        QTest::addColumn<Matrix3>("m");
        // The nine values are stored row by row: 0.6 and 0.8 form a rotation because their squares
        // add up to 1, and 5 and -3 are the shift.
        QTest::newRow("rotation and shift") << Matrix3{0.6, -0.8, 5, 0.8, 0.6, -3, 0, 0, 1};
        QTest::newRow("projective") << Matrix3{2, 0.1, 3, -0.2, 1.5, 7, 0.001, -0.002, 1};
        // The determinant is 1e-270, tiny but still a normal double, so a fixed small threshold
        // for singular matrices would wrongly reject this one.
        QTest::newRow("tiny but regular") << Matrix3{1e-90, 0, 0, 0, 1e-90, 0, 0, 0, 1e-90};
    }
    void invert()
    {
        QFETCH(Matrix3, m);
        const Matrix3 p = multiply3x3(m, invert3x3(m));
        // Indices 0, 4 and 8 are the diagonal, hence i % 4 == 0 for the places where the product
        // must be 1.
        for (int i = 0; i < 9; ++i)
            QVERIFY2(std::abs(p[std::size_t(i)] - (i % 4 == 0 ? 1.0 : 0.0)) < 1e-9,
                     qPrintable(QString::number(p[std::size_t(i)])));
    }

    void invertSingular()
    {
        const Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
        // The second row is twice the first, so the determinant is zero. The fallback is the
        // identity, which means a caller cannot tell a failed inversion from a real identity by
        // the result.
        QCOMPARE(invert3x3(Matrix3{1, 2, 3, 2, 4, 6, 0, 0, 1}), identity);
        QCOMPARE(invert3x3(Matrix3{}), identity);
        QCOMPARE(invert3x3(Matrix3{qQNaN(), 0, 0, 0, 1, 0, 0, 0, 1}), identity);
    }

    void inverseRadial_data()
    {
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("u");
        QTest::newRow("negative k, small radius") << -0.06 << 0.2;
        QTest::newRow("negative k, corner") << -0.12 << 1.0;
        QTest::newRow("positive k, corner") << 0.12 << 1.0;
        QTest::newRow("positive k, beyond the corner") << 0.05 << 1.7;
    }
    void inverseRadial()
    {
        QFETCH(double, k);
        QFETCH(double, u);
        const double s = 1.0 + k * 0.4;
        // Applies the forward formula to a known radius u, so the inverse has an exact answer to
        // find. For k = -0.12 and u = 1: s = 0.952, rho = 0.88 / 0.952 = 0.9244, and the factor
        // should be 1 / 0.9244 = 1.0818.
        const double rho = u * (1.0 + k * u * u) / s;
        const double factor = inverseRadialFactor(rho, k, s);
        QVERIFY2(std::abs(factor * rho - u) < 1e-12, qPrintable(QString::number(factor * rho, 'g', 17)));
        // Near the centre the cubic term vanishes and u is about s * rho, so the factor tends to
        // s. Returning s there avoids dividing zero by zero.
        QCOMPARE(inverseRadialFactor(1e-13, k, s), s);
        QCOMPARE(inverseRadialFactor(0.0, k, s), s);
    }

    // Beyond the turning radius of a negative coefficient the inverse stays
    // at the bound instead of running away.
    void inverseRadialBeyondTurn()
    {
        const double k = -0.12;
        // u * (1 + k * u * u) stops growing where 1 + 3 * k * u * u = 0. For k = -0.12 that is u =
        // 1.667, and the bound sits just below it at 1.665.
        const double uMax = 0.999 * std::sqrt(1.0 / (-3.0 * k));
        // With a scale of 1 the forward formula peaks at about 1.11, so a radius of 5 has no
        // solution at all and the bound has to take effect.
        const double f = inverseRadialFactor(5.0, k, 1.0);
        QVERIFY(std::isfinite(f));
        // The factor times the input radius is the recovered radius, and this is what must not
        // pass the bound.
        QVERIFY(f * 5.0 <= uMax + 1e-12);
    }
};

PK_TEST_CLASS(GeometryPlanTest)
#include "tst_geometryplan.moc"
