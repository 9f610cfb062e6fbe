// Mask coverage: linear, radial and brush components, density, erase,
// auto-mask, combine modes, amount and cancellation.
#include "develop/settings/developsettings.h"
#include "develop/stages/maskraster.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// Smoothstep, 3t² - 2t³, the curve the expected values are built from. It rises, so callers write
// 1 - smooth(t) for coverage that falls with distance.
float smooth(double t)
{
    // The clamp lets callers pass a raw position outside the ramp. For example, -0.5 / 50 becomes
    // 0, so the expected coverage there is exactly 1.
    t = std::clamp(t, 0.0, 1.0);
    return float((3 - 2 * t) * t * t);
}

// Points are fractions of the plane's width and height, not pixels. Coverage is 1 at p0 and before
// it, and falls to 0 at p1, so swapping the points reverses the gradient.
MaskComponent linear(QPointF p0, QPointF p1, MaskCombine combine = MaskCombine::Add)
{
    MaskComponent c;
    c.shape = MaskShape::Linear;
    c.p0 = p0;
    c.p1 = p1;
    c.combine = combine;
    return c;
}

// Centre and radii are fractions of the picture, while feather is a percentage of the radius given
// over to the soft edge: 0 is a hard edge, 100 starts the fall at the centre. Angle and invert
// keep their defaults, and tests that need them set them on the returned component.
MaskComponent radial(QPointF centre, double rx, double ry, double feather, MaskCombine combine = MaskCombine::Add)
{
    MaskComponent c;
    c.shape = MaskShape::Radial;
    c.center = centre;
    c.radiusX = rx;
    c.radiusY = ry;
    c.feather = feather;
    c.combine = combine;
    return c;
}

// Density is a percentage that caps what the whole stroke can reach, unlike flow, which belongs to
// each dab. The dabs are taken by value and moved into the component.
MaskComponent brush(QList<BrushDab> dabs, double density = 100.0, MaskCombine combine = MaskCombine::Add)
{
    MaskComponent c;
    c.shape = MaskShape::Brush;
    c.dabs = std::move(dabs);
    c.density = density;
    c.combine = combine;
    return c;
}

// Position and radius are fractions of the picture; feather and flow are percentages. The defaults
// give a hard, full-strength painting dab, so one such dab reaches full coverage by itself.
BrushDab dab(double x, double y, double radius, double feather = 0.0, double flow = 100.0, bool erase = false)
{
    BrushDab d;
    d.x = x;
    d.y = y;
    d.radius = radius;
    d.feather = feather;
    d.flow = flow;
    d.erase = erase;
    return d;
}

Mask maskOf(QList<MaskComponent> components, double amount = 100.0)
{
    Mask m;
    m.components = std::move(components);
    m.amount = amount;
    m.adjust.exposure = 1.0;
    return m;
}

// Coverage is one float per pixel, stored row by row. The width must be that of the rasterized
// plane, since a wrong one silently reads another pixel; nothing here checks the bounds.
float at(const pk::image::FloatVector &v, int width, int x, int y)
{
    return v[std::size_t(y * width + x)];
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows that QFETCH reads in the slot of the same name. The tests share no state: each builds its
// own mask with the helpers above. Expected values measure from pixel centres, so pixel x lies at
// x + 0.5, which is where the half pixels in the numbers come from.
class MaskRasterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyAndInactive_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("0 x 0 gives nothing") << QSize(0, 0) << 0 << 0;
        QTest::newRow("invalid size gives nothing") << QSize(-1, 5) << 0 << 0;
        QTest::newRow("disabled mask is zeros") << QSize(8, 6) << 1 << 48;
        QTest::newRow("no components is zeros") << QSize(8, 6) << 2 << 48;
        QTest::newRow("amount 0 is zeros") << QSize(8, 6) << 3 << 48;
        QTest::newRow("NaN amount is zeros") << QSize(8, 6) << 4 << 48;
    }
    void emptyAndInactive()
    {
        QFETCH(QSize, size);
        QFETCH(int, kind);
        QFETCH(int, expectedCount);
        // With both points equal this mask covers everything, as degenerateLinear checks. Zeros in
        // the rows below can therefore come only from the one setting that the kind switches off.
        Mask m = maskOf({linear(QPointF(0.5, 0.5), QPointF(0.5, 0.5))});
        if (kind == 1)
            m.enabled = false;
        else if (kind == 2)
            m.components.clear();
        else if (kind == 3)
            m.amount = 0.0;
        else if (kind == 4)
            m.amount = double(NAN);
        const auto v = rasterizeMask(m, size, nullptr, nullptr);
        // The count matters for the two rows without a valid size: all_of is true for an empty
        // vector, so the check after this one cannot fail for them.
        QCOMPARE(int(v.size()), expectedCount);
        // A NaN compares unequal to 0, so this also fails if the NaN amount leaks into the
        // coverage.
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 0.0f; }));
    }

    void linearGradient_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("expected");
        // p0 at y = 25, p1 at y = 75 on a 100-pixel-tall plane.
        QTest::newRow("above p0 full") << 10 << 1.0f;
        QTest::newRow("pixel nearest p0 close to 1") << 24 << 1.0f - smooth(-0.5 / 50);
        // Row 49 has its centre at 49.5, which is 24.5 pixels below p0 on a ramp of 50. That gives
        // t = 0.49 and a coverage of about 0.515, not exactly 0.5.
        QTest::newRow("half way 0.5") << 49 << 1.0f - smooth(24.5 / 50);
        QTest::newRow("pixel nearest p1 close to 0") << 74 << 1.0f - smooth(49.5 / 50);
        QTest::newRow("below p1 none") << 90 << 0.0f;
    }
    void linearGradient()
    {
        QFETCH(int, row);
        QFETCH(float, expected);
        const Mask m = maskOf({linear(QPointF(0.5, 0.25), QPointF(0.5, 0.75))});
        const auto v = rasterizeMask(m, QSize(40, 100), nullptr, nullptr);
        // The gradient runs straight down, so the left edge, an inner column and the right edge
        // must all give the same value.
        for (int x : {0, 17, 39})
            QVERIFY2(std::abs(at(v, 40, x, row) - expected) < 1e-6f, qPrintable(QString::number(at(v, 40, x, row))));
    }

    // Two equal points give a gradient of zero length, with no direction to measure along. The
    // rule is full coverage, which inversion then turns into none.
    void degenerateLinear()
    {
        Mask m = maskOf({linear(QPointF(0.3, 0.3), QPointF(0.3, 0.3))});
        auto v = rasterizeMask(m, QSize(10, 10), nullptr, nullptr);
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 1.0f; }));
        m.components[0].invert = true;
        v = rasterizeMask(m, QSize(10, 10), nullptr, nullptr);
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 0.0f; }));
    }

    void radialHardEdge()
    {
        // 100 x 100, radius 0.205 (20.5 pixels), feather 0: a one-pixel soft
        // rim from 20 to 21 pixels.
        const Mask m = maskOf({radial(QPointF(0.5, 0.5), 0.205, 0.205, 0.0)});
        const auto v = rasterizeMask(m, QSize(100, 100), nullptr, nullptr);
        QCOMPARE(at(v, 100, 50, 50), 1.0f);
        QCOMPARE(at(v, 100, 69, 50), 1.0f);  // centre 19.5 px out
        // QCOMPARE compares floats with a relative tolerance, which shrinks to nothing at 0. The
        // zero checks therefore demand an exact 0, not just a small value.
        QCOMPARE(at(v, 100, 71, 50), 0.0f);  // 21.5 px out
        // Pixel (70, 50) has its centre at (20.5, 0.5) from the centre:
        // just past the middle of the rim.
        const float rim = at(v, 100, 70, 50);
        // The distance is about 20.506, so t is about 0.506 from the start of the rim and the
        // expected coverage is about 0.491.
        const float expected = 1.0f - smooth(std::hypot(20.5, 0.5) - 20.0);
        QVERIFY2(std::abs(rim - expected) < 1e-4f, qPrintable(QString::number(rim)));
        QCOMPARE(at(v, 100, 0, 0), 0.0f);
    }

    void radialFeathered()
    {
        // Feather 100: inner radius 0, smooth fall from the centre to the rim.
        const Mask m = maskOf({radial(QPointF(0.5, 0.5), 0.4, 0.4, 100.0)});
        // An odd size puts the centre of pixel 50 at 50.5, exactly half of 101. The radius is 0.4
        // x 101 = 40.4 pixels, so pixel 70 lies 20 pixels out and pixel 95, at 45 pixels, is past
        // the rim.
        const auto v = rasterizeMask(m, QSize(101, 101), nullptr, nullptr);
        float previous = 1.0f;
        for (int x = 50; x < 91; ++x) {
            const float c = at(v, 101, x, 50);
            QVERIFY(c <= previous);
            previous = c;
        }
        QCOMPARE(at(v, 101, 50, 50), 1.0f); // the centre pixel sits on the centre
        QVERIFY(std::abs(at(v, 101, 70, 50) - (1.0f - smooth(20.0 / 40.4))) < 1e-5f);
        QCOMPARE(at(v, 101, 95, 50), 0.0f);
    }

    void radialOfRadiusZero()
    {
        // A zero-size ellipse covers nothing (pixel centres never sit on the
        // centre here), and inverted it covers everything.
        Mask m = maskOf({radial(QPointF(0.5, 0.5), 0.0, 0.0, 50.0)});
        auto v = rasterizeMask(m, QSize(30, 20), nullptr, nullptr);
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 0.0f; }));
        m.components[0].invert = true;
        v = rasterizeMask(m, QSize(30, 20), nullptr, nullptr);
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 1.0f; }));
    }

    void radialRotatedEllipse()
    {
        // A wide ellipse turned by 90 degrees becomes a tall one.
        const Mask m = maskOf({[] {
            MaskComponent c = radial(QPointF(0.5, 0.5), 0.4, 0.1, 0.0);
            c.angle = 90.0;
            return c;
        }()});
        const auto v = rasterizeMask(m, QSize(100, 100), nullptr, nullptr);
        // Both checks would flip if the angle were ignored. This pixel is 29.5 pixels above the
        // centre, inside the turned 40-pixel radius but outside the unturned 10-pixel one; the
        // next is 30.5 pixels to the side, where the reverse holds.
        QCOMPARE(at(v, 100, 50, 20), 1.0f);
        QCOMPARE(at(v, 100, 80, 50), 0.0f);
    }

    void brushDensity_data()
    {
        QTest::addColumn<double>("density");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<float>("expected");
        QTest::newRow("one dab at density 100 gives 1") << 100.0 << 1 << 1.0f;
        // Seven full-flow dabs on one spot would build up to 1 without the cap; density 50 must
        // hold them at 0.5, the same as a single dab.
        QTest::newRow("density 50 stops at 0.5") << 50.0 << 7 << 0.5f;
        QTest::newRow("one dab at density 50") << 50.0 << 1 << 0.5f;
    }
    void brushDensity()
    {
        QFETCH(double, density);
        QFETCH(int, repeats);
        QFETCH(float, expected);
        QList<BrushDab> dabs;
        for (int i = 0; i < repeats; ++i)
            dabs << dab(0.5, 0.5, 0.1);
        const Mask m = maskOf({brush(dabs, density)});
        const auto v = rasterizeMask(m, QSize(100, 80), nullptr, nullptr);
        // The dab is centred at (50, 40) with a radius of 10 pixels. The pixels read along this
        // row are about 0.5, 8.5 and 12.5 pixels out, clear of the one-pixel rim around 10.
        QCOMPARE(at(v, 100, 50, 40), expected);
        QCOMPARE(at(v, 100, 58, 40), expected); // inside 10 px
        QCOMPARE(at(v, 100, 62, 40), 0.0f);     // outside
        QCOMPARE(at(v, 100, 0, 0), 0.0f);
    }

    void brushFlowBuildsUp()
    {
        // Two dabs of flow 50: 0.5, then 0.5 + 0.5 x 0.5.
        const Mask m = maskOf({brush({dab(0.5, 0.5, 0.1, 0.0, 50.0), dab(0.5, 0.5, 0.1, 0.0, 50.0)})});
        const auto v = rasterizeMask(m, QSize(60, 60), nullptr, nullptr);
        QCOMPARE(at(v, 60, 30, 30), 0.75f);
    }

    void eraseDab()
    {
        // Both dabs belong to one component, with the eraser listed after the paint it removes.
        // The paint reaches 30 pixels; the eraser has full strength up to 5 pixels and fades out
        // at 10.
        const Mask m = maskOf({brush({dab(0.5, 0.5, 0.3), dab(0.5, 0.5, 0.1, 50.0, 100.0, true)})});
        const auto v = rasterizeMask(m, QSize(100, 100), nullptr, nullptr);
        QCOMPARE(at(v, 100, 50, 50), 0.0f); // inside the eraser's full-strength radius
        QCOMPARE(at(v, 100, 52, 50), 0.0f);
        QCOMPARE(at(v, 100, 70, 50), 1.0f); // painted, beyond the eraser
        // This pixel is about 7.5 pixels out, midway through the eraser's soft edge, so only part
        // of the paint may be gone.
        const float rim = at(v, 100, 57, 50);
        QVERIFY(rim > 0.0f && rim < 1.0f);
    }

    void dabsAtAndBeyondTheEdges()
    {
        const Mask m = maskOf({brush({dab(-0.5, 0.5, 0.1), dab(1.0, 0.0, 0.1), dab(2.0, 2.0, 0.05),
                                      dab(0.5, 0.5, 0.0), dab(0.5, 0.5, double(NAN)), dab(double(NAN), 0.5, 0.1)})});
        const auto v = rasterizeMask(m, QSize(50, 40), nullptr, nullptr);
        QCOMPARE(v.size(), std::size_t(2000));
        // The dab is centred on the corner point (50, 0) with a radius of 5 pixels, and this
        // pixel's centre is only about 0.7 pixels from it. The dab at x = -0.5 is centred 25
        // pixels left of the picture and ends well short of column 0.
        QCOMPARE(at(v, 50, 49, 0), 1.0f); // the corner dab reaches in
        QCOMPARE(at(v, 50, 25, 20), 0.0f); // radius 0 and NaN dabs paint nothing
        QCOMPARE(at(v, 50, 0, 20), 0.0f);  // the dab left of the picture does not reach
    }

    void autoMask_data()
    {
        QTest::addColumn<QSize>("sourceSize");
        QTest::addColumn<float>("blackSide");
        QTest::newRow("matching source restricts painting") << QSize(80, 40) << 0.0f;
        QTest::newRow("source of another size is ignored") << QSize(40, 20) << 1.0f;
    }
    void autoMask()
    {
        QFETCH(QSize, sourceSize);
        QFETCH(float, blackSide);
        ImageBuffer source(sourceSize.width(), sourceSize.height());
        float *px = source.data();
        for (int y = 0; y < sourceSize.height(); ++y)
            for (int x = sourceSize.width() / 2; x < sourceSize.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * sourceSize.width() + x) * 3 + c] = 0.8f;
        // The dab is centred at (48, 20), in the bright half, with a radius of 20 pixels. It
        // therefore spans the border at x = 40, and pixel 35 is within reach: only the colour
        // difference can keep it at 0.
        MaskComponent c = brush({dab(0.6, 0.5, 0.25)});
        c.autoMask = true;
        const auto v = rasterizeMask(maskOf({c}), QSize(80, 40), &source, nullptr);
        QCOMPARE(at(v, 80, 50, 20), 1.0f);       // white, like the centre
        QCOMPARE(at(v, 80, 35, 20), blackSide);  // black half
    }

    void combineModes_data()
    {
        // The modes are plain integers cast to MaskCombine, so these rows depend on the enum's
        // order: 0 is add, 1 subtract, 2 intersect.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<float>("overlap");
        QTest::addColumn<float>("firstOnly");
        QTest::addColumn<float>("secondOnly");
        // Two half-strength brush patches: left one and right one overlap in
        // the middle.
        QTest::newRow("add then add gives 0.75") << 0 << 0 << 0.75f << 0.5f << 0.5f;
        // With a for the coverage so far and b for the new component, add gives a + b - ab,
        // subtract a(1 - b) and intersect ab. For two halves that is 0.75, 0.25 and 0.25.
        QTest::newRow("add then subtract") << 0 << 1 << 0.25f << 0.5f << 0.0f;
        QTest::newRow("add then intersect") << 0 << 2 << 0.25f << 0.0f << 0.0f;
        // Coverage starts at 0, so there is nothing for a first subtract or intersect to act on.
        // The later add then stands alone with its 0.5.
        QTest::newRow("subtract first contributes nothing") << 1 << 0 << 0.5f << 0.0f << 0.5f;
        QTest::newRow("intersect first contributes nothing") << 2 << 0 << 0.5f << 0.0f << 0.5f;
    }
    void combineModes()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(float, overlap);
        QFETCH(float, firstOnly);
        QFETCH(float, secondOnly);
        const Mask m = maskOf({brush({dab(0.4, 0.5, 0.2)}, 50.0, MaskCombine(first)),
                               brush({dab(0.6, 0.5, 0.2)}, 50.0, MaskCombine(second))});
        const auto v = rasterizeMask(m, QSize(100, 100), nullptr, nullptr);
        // The patches span x = 20 to 60 and x = 40 to 80, so column 50 lies in both, 25 only in
        // the first and 75 only in the second.
        QCOMPARE(at(v, 100, 50, 50), overlap);
        QCOMPARE(at(v, 100, 25, 50), firstOnly);
        QCOMPARE(at(v, 100, 75, 50), secondOnly);
    }

    void combineWithGradients()
    {
        // A linear gradient intersected with an inverted radial: the radial
        // hole cuts the gradient.
        MaskComponent hole = radial(QPointF(0.5, 0.5), 0.1, 0.1, 0.0, MaskCombine::Intersect);
        hole.invert = true;
        const Mask m = maskOf({linear(QPointF(0.5, 0.0), QPointF(0.5, 1.0)), hole});
        const auto v = rasterizeMask(m, QSize(100, 100), nullptr, nullptr);
        QCOMPARE(at(v, 100, 50, 50), 0.0f);
        // Pixel 10 is about 39.5 pixels from the centre, far outside the 10-pixel hole. The
        // inverted radial is 1 there and leaves the gradient unchanged, at t = 50.5 / 100 = 0.505.
        QVERIFY(std::abs(at(v, 100, 10, 50) - (1.0f - smooth(0.505))) < 1e-6f);
        // A brush that is inverted as first component covers all but the dab.
        MaskComponent b = brush({dab(0.5, 0.5, 0.1)});
        b.invert = true;
        const auto inv = rasterizeMask(maskOf({b}), QSize(100, 100), nullptr, nullptr);
        QCOMPARE(at(inv, 100, 50, 50), 0.0f);
        QCOMPARE(at(inv, 100, 5, 5), 1.0f);
    }

    void amountScales()
    {
        const Mask m = maskOf({linear(QPointF(0.5, 0.5), QPointF(0.5, 0.5))}, 40.0);
        const auto v = rasterizeMask(m, QSize(10, 10), nullptr, nullptr);
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 0.4f; }));
    }

    // The flag is set before the call. A cancelled run still returns a vector of the full size, 12
    // x 9 = 108, so callers can index it, but without any of the full coverage this mask would
    // otherwise give.
    void cancelledGivesZeros()
    {
        std::atomic<bool> cancel{true};
        const Mask m = maskOf({linear(QPointF(0.5, 0.5), QPointF(0.5, 0.5))});
        const auto v = rasterizeMask(m, QSize(12, 9), nullptr, &cancel);
        QCOMPARE(v.size(), std::size_t(108));
        QVERIFY(std::all_of(v.begin(), v.end(), [](float c) { return c == 0.0f; }));
    }

    // A part of the coverage is evaluated on the part's pixels only and
    // equals the same pixels of the whole coverage; automatic masking reads
    // the whole source.
    void partEqualsThatPartOfTheWhole_data()
    {
        QTest::addColumn<QRect>("part");
        QTest::newRow("top-left corner") << QRect(0, 0, 30, 20);
        QTest::newRow("bottom-right corner") << QRect(61, 47, 36, 23);
        QTest::newRow("middle, one pixel wide") << QRect(50, 10, 1, 50);
        QTest::newRow("the whole") << QRect(0, 0, 97, 70);
    }
    void partEqualsThatPartOfTheWhole()
    {
        QFETCH(QRect, part);
        const QSize size(97, 70);
        ImageBuffer source(size.width(), size.height());
        float *px = source.data();
        // Diagonal stripes, 11 pixels in period, alternate light grey with a slightly tinted dark
        // tone. Automatic masking thus has colour edges to follow inside every part.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * size.width() + x) * 3 + c] = (x + y) % 11 < 5 ? 0.8f : 0.1f + 0.01f * float(c);
        // The first two dab centres fall near (29, 21) and (68, 42), just above or below the two
        // corner parts. Those parts match the whole only if the colour under a dab is read from
        // the full source, not from the part.
        MaskComponent auto1 = brush({dab(0.3, 0.3, 0.2, 40.0), dab(0.7, 0.6, 0.15, 60.0, 70.0),
                                     dab(0.5, 0.5, 0.05, 0.0, 100.0, true)},
                                    80.0);
        auto1.autoMask = true;
        MaskComponent inverted = radial(QPointF(0.4, 0.6), 0.3, 0.2, 50.0, MaskCombine::Intersect);
        inverted.invert = true;
        inverted.angle = 30.0;
        Mask m = maskOf({linear(QPointF(0.1, 0.1), QPointF(0.9, 0.8)), auto1, inverted,
                         brush({dab(0.8, 0.2, 0.1, 50.0)}, 100.0, MaskCombine::Subtract)});
        m.amount = 70.0;
        const auto whole = rasterizeMask(m, size, &source, nullptr);
        const auto v = rasterizeMask(m, size, &source, nullptr, part);
        QCOMPARE(v.size(), std::size_t(part.width()) * std::size_t(part.height()));
        bool someCoverage = false;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                // The whole is indexed with the full width and an offset, the part with its own
                // width and from its own origin.
                const float expected = whole[std::size_t(y + part.y()) * std::size_t(size.width())
                                             + std::size_t(x + part.x())];
                QCOMPARE(v[std::size_t(y) * std::size_t(part.width()) + std::size_t(x)], expected);
                someCoverage = someCoverage || expected > 0.0f;
            }
        // Guards against an empty success: two all-zero results would also match.
        QVERIFY(someCoverage);
    }

    void partOutsideTheMaskIsEmpty()
    {
        const Mask m = maskOf({radial(QPointF(0.5, 0.5), 0.3, 0.3, 50.0)});
        // This part starts inside the picture but runs to column 50 of 40. A part that does not
        // fit is refused with an empty vector, not clipped, and the same goes for a negative
        // origin or a zero width.
        QVERIFY(rasterizeMask(m, QSize(40, 30), nullptr, nullptr, QRect(30, 20, 20, 5)).empty());
        QVERIFY(rasterizeMask(m, QSize(40, 30), nullptr, nullptr, QRect(-1, 0, 5, 5)).empty());
        QVERIFY(rasterizeMask(m, QSize(40, 30), nullptr, nullptr, QRect(3, 3, 0, 5)).empty());
    }

    void falloffAndDabPreparation()
    {
        using pk::develop::stages::radialFalloff;
        // The arguments are inner radius, outer radius and distance. Coverage is 1 up to the inner
        // radius and 0 from the outer one; halfway, at 3 between 2 and 4, the curve gives 0.5.
        QCOMPARE(radialFalloff(2.0, 4.0, 1.0), 1.0f);
        QCOMPARE(radialFalloff(2.0, 4.0, 4.0), 0.0f);
        QCOMPARE(radialFalloff(2.0, 4.0, 3.0), 0.5f);
        // A dab whose soft edge would be thinner than a pixel gets a 1-pixel rim.
        MaskComponent c = brush({dab(0.5, 0.5, 0.1, 0.0, 0.0), dab(0.5, 0.5, 0.1, 0.0), dab(0.5, 0.5, 0.1, 50.0)});
        const auto dabs = pk::develop::stages::prepareDabs(c, QSize(100, 50), nullptr);
        QCOMPARE(int(dabs.size()), 2); // flow 0 is skipped
        // The radius is 0.1 of the 100-pixel width, so 10 pixels. Feather 0 would put both radii
        // at 10, and the rim is widened by half a pixel each way.
        QCOMPARE(dabs[0].inner, 9.5);
        QCOMPARE(dabs[0].outer, 10.5);
        QCOMPARE(dabs[1].inner, 5.0);
        QCOMPARE(dabs[1].outer, 10.0);
        // The centre is (50, 25) and the outer radius 10, so the dab reaches x = 40 to 60 and y =
        // 15 to 35. The stored bounds add one pixel on each side.
        QCOMPARE(dabs[1].x0, 39);
        QCOMPARE(dabs[1].x1, 61);
        QCOMPARE(dabs[1].y0, 14);
        QCOMPARE(dabs[1].y1, 36);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included here, after
// the class definition, for its meta-object code to compile.
PK_TEST_CLASS(MaskRasterTest)
#include "tst_maskraster.moc"
