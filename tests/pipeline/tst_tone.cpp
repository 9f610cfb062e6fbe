// Exposure, highlights and shadows, the tone table, the parametric curve, the
// monotone point-curve spline and the channel curves.
#include "develop/settings/developsettings.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/tone.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

using namespace pk::develop::stages;
using pk::develop::ToneCurve;
using pk::image::ImageBuffer;
using pk::test::filledImage;

namespace {

// Linear light to the sRGB curve, the tests' own reference for encoded values. Inputs above 1
// follow the same power law, so encode(4.0) is about 1.825, and negative ones stay on the straight
// segment and come out negative.
double encode(double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// Inverse of encode for positive values, also beyond 1. Values at or below 0 become 0, so a
// negative input does not survive encode followed by decode.
double decode(double y)
{
    return y <= 0.0 ? 0.0 : y <= 0.04045 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
}

// Absolute tolerance, limits included. A NaN on either side makes the comparison false, so a NaN
// pixel fails the check instead of slipping through; callers that want a relative tolerance scale
// it themselves.
bool within(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// Qt Test calls a slot once for each row added by the slot of the same name ending in _data. The
// names and types given to QFETCH must match the addColumn calls there. QVERIFY and QCOMPARE
// return from the slot on failure, so later checks of that row are not reached.
class ToneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The factor column is the gain expected on all three channels at once, which is what keeps
    // the hue.
    void exposure_data()
    {
        QTest::addColumn<double>("ev");
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("g");
        QTest::addColumn<float>("b");
        QTest::addColumn<float>("factor");
        QTest::newRow("+1 below the shoulder doubles") << 1.0 << 0.2f << 0.2f << 0.2f << 2.0f;
        // A plain doubling would take the largest channel from 0.5 to 1.0. The shoulder gives 0.5
        // * 1.7021277 = 0.851 instead, and the other two follow by the same factor: 0.25 to 0.4255
        // and 0.1 to 0.170.
        QTest::newRow("+1 on the shoulder keeps hue") << 1.0 << 0.5f << 0.25f << 0.1f << 1.7021277f;
        QTest::newRow("+1 leaves max 1.2 alone") << 1.0 << 1.2f << 0.3f << 0.1f << 1.0f;
        // Green is the largest channel here, so the choice to leave a pixel alone depends on the
        // maximum and not on red: red at 0.2 would double if it were judged by itself.
        QTest::newRow("+1 leaves max 1 alone") << 1.0 << 0.2f << 1.0f << 0.1f << 1.0f;
        // Lowering exposure has no shoulder and no exemption for bright pixels: 3.0 becomes 1.5,
        // and the negative channel scales too, from -0.2 to -0.1.
        QTest::newRow("-1 halves values above 1") << -1.0 << 3.0f << 0.5f << -0.2f << 0.5f;
        QTest::newRow("0 changes nothing") << 0.0 << 0.7f << 0.1f << 0.3f << 1.0f;
        QTest::newRow("NaN changes nothing") << double(NAN) << 0.7f << 0.1f << 0.3f << 1.0f;
    }
    void exposure()
    {
        QFETCH(double, ev);
        QFETCH(float, r);
        QFETCH(float, g);
        QFETCH(float, b);
        QFETCH(float, factor);
        ImageBuffer image = filledImage(3, 40, r, g, b);
        applyExposure(image, ev, nullptr);
        // Third pixel of the last row, the very end of the image, so a loop that stops a row or a
        // pixel early is caught.
        const float *px = image.constRow(39) + 6;
        QVERIFY2(within(px[0], r * factor, 1e-6) && within(px[1], g * factor, 1e-6) && within(px[2], b * factor, 1e-6),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(px[0]).arg(px[1]).arg(px[2])));
    }

    void exposureShoulderIsContinuousAtOne()
    {
        // Just below 1 the shoulder lands just below 1: no jump where pixels
        // switch to being left alone.
        ImageBuffer image = filledImage(1, 1, 0.9999f, 0.5f, 0.2f);
        // Two stops are a gain of 4, which would give almost 4 without the shoulder. The two
        // bounds pin the result between 0.9998 and 1.
        applyExposure(image, 2.0, nullptr);
        QVERIFY(image.constData()[0] < 1.0f);
        QVERIFY(image.constData()[0] > 0.9998f);
    }

    // On a flat image smoothing changes nothing, so the result depends on the value and the
    // amounts alone. The factors are easier to read as squares: highlights give 0.835 and 1.165
    // squared on white, an even 0.165 either way, while shadows at 0.04 give 1.4444 and 0.6889
    // squared, a stronger lift than deepening.
    void highlightsAndShadowsOnFlatImages_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("highlights");
        QTest::addColumn<float>("shadows");
        QTest::addColumn<float>("localHighlights");
        QTest::addColumn<float>("expected");
        QTest::newRow("highlights -1 on white") << 1.0f << -1.0f << 0.0f << 0.0f << 0.697225f;
        QTest::newRow("local highlights -1 on white") << 1.0f << 0.0f << 0.0f << -1.0f << 0.697225f;
        // The amounts add up to -2, and the expected value is that of -1 alone, so the limit
        // applies to the sum and not just to each part.
        QTest::newRow("global and local sum clamps to -1") << 1.0f << -1.0f << 0.0f << -1.0f << 0.697225f;
        QTest::newRow("highlights +1 brightens white") << 1.0f << 1.0f << 0.0f << 0.0f << 1.357225f;
        QTest::newRow("shadows +1 lifts dark grey") << 0.04f << 0.0f << 1.0f << 0.0f << 0.04f * 2.0864198f;
        QTest::newRow("shadows -1 deepens dark grey") << 0.04f << 0.0f << -1.0f << 0.0f << 0.04f * 0.4745679f;
        QTest::newRow("shadows leave white alone") << 1.0f << 0.0f << 1.0f << 0.0f << 1.0f;
        QTest::newRow("highlights leave dark grey alone") << 0.04f << -1.0f << 0.0f << 0.0f << 0.04f;
    }
    void highlightsAndShadowsOnFlatImages()
    {
        QFETCH(float, value);
        QFETCH(float, highlights);
        QFETCH(float, shadows);
        QFETCH(float, localHighlights);
        QFETCH(float, expected);
        ImageBuffer image = filledImage(40, 30, value, value, value);
        const Plane local(40, 30, localHighlights);
        // A zero local amount is passed as no plane at all, so these rows cover both the path with
        // a plane and the one without.
        applyHighlightsShadows(image, highlights, shadows, localHighlights != 0.0f ? &local : nullptr,
                               nullptr, 1.0, false, nullptr);
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            QVERIFY2(within(image.constData()[i], expected, 2e-5),
                     qPrintable(QString::number(image.constData()[i], 'g', 8)));
    }

    // With a reduced model the stage holds neither the norm nor its
    // smoothing as planes, making the norm again row by row; every pixel
    // must still be what the per-pixel step gives from guidedFilter's
    // smoothed norm, with and without a local plane, fast or not.
    void highlightsShadowsMatchGuidedFilterBase_data()
    {
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<bool>("withLocal");
        QTest::newRow("full size, factor 6") << 1.0 << false << false;
        QTest::newRow("full size fast, local plane") << 1.0 << true << true;
        QTest::newRow("a third, factor 2, local plane") << 1.0 / 3.0 << false << true;
    }

    void highlightsShadowsMatchGuidedFilterBase()
    {
        QFETCH(double, radiusScale);
        QFETCH(bool, fast);
        QFETCH(bool, withLocal);
        // The radius has to be worked out as the stage does it, 24 pixels at full scale with a
        // floor of 2, or the reference below would be smoothed differently. A scale of one third
        // gives 8.
        const double radius = std::max(24.0 * radiusScale, 2.0);
        // With a factor of 1 there would be no reduced model, and the row-by-row path this test is
        // about would not be exercised.
        QVERIFY(guidedGeometry(radius, fast).factor > 1);
        // Neither side divides by the reduction factor: 131 leaves 5 and 97 leaves 1 after blocks
        // of 6, and both leave 1 after blocks of 2, so partial blocks at the right and bottom
        // edges take part.
        ImageBuffer source(131, 97);
        QRandomGenerator rng(23);
        // Values reach 1.3 so that pixels above white are compared as well; the fixed seed makes a
        // failure repeatable.
        for (qint64 i = 0; i < source.pixelCount() * 3; ++i)
            source.data()[i] = float(rng.generateDouble() * 1.3);
        Plane local(source.width(), source.height());
        for (float &v : local.values)
            v = float(rng.generateDouble() - 0.5);
        const Plane *lh = withLocal ? &local : nullptr;

        ImageBuffer image = pk::test::deepCopy(source);
        applyHighlightsShadows(image, -0.6f, 0.4f, lh, nullptr, radiusScale, fast, nullptr);
        ImageBuffer expected = pk::test::deepCopy(source);
        // The reference takes the long way: the full norm plane of the untouched source, smoothed
        // as a whole, then one pass over the pixels. Base must come from source and not from
        // expected, which the next call changes in place.
        const Plane base = guidedFilter(encodedNormPlane(source, nullptr), radius, 0.01f, fast, nullptr);
        highlightsShadowsPixels(expected, base, lh, nullptr, -0.6f, 0.4f, nullptr);
        // Guards against an empty pass, since two images that were both left alone would also be
        // equal. Twelve is the bytes of one pixel, three floats of four bytes.
        QVERIFY(std::memcmp(expected.constData(), source.constData(), std::size_t(source.pixelCount()) * 12) != 0);
        // Compared bit for bit, with no tolerance, so both paths must do the same float operations
        // in the same order.
        QVERIFY(std::memcmp(image.constData(), expected.constData(), std::size_t(source.pixelCount()) * 12) == 0);
    }

    // The copy shares its pixels with image until one of them is written. QCOMPARE here compares
    // the two data addresses, so it also fails when a stage detaches the buffer and writes back
    // identical values; a no-op must not touch the pixels at all.
    void highlightsAndShadowsNoOps()
    {
        ImageBuffer image = filledImage(20, 20, 1.0f, 0.5f, 0.2f);
        const ImageBuffer shared = image;
        applyHighlightsShadows(image, 0.0f, 0.0f, nullptr, nullptr, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
        applyHighlightsShadows(image, float(NAN), float(NAN), nullptr, nullptr, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
        // A local plane of the wrong size is not read.
        const Plane wrong(5, 5, -1.0f);
        applyHighlightsShadows(image, 0.0f, 0.0f, &wrong, nullptr, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
    }

    void highlightsRecoverOnlyBrightAreas()
    {
        // Left half bright, right half dark: highlight recovery darkens the
        // bright side and leaves the far dark side as it was.
        ImageBuffer image(200, 60);
        float *px = image.data();
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * 200 + x) * 3 + c] = x < 100 ? 0.9f : 0.05f;
        // At scale 1 the smoothing radius is 24 pixels. The bright sample is in column 0 and the
        // dark one in column 199, both about a hundred columns from the edge at x = 100, so
        // neither sees the other half through the smoothing.
        applyHighlightsShadows(image, -1.0f, 0.0f, nullptr, nullptr, 1.0, true, nullptr);
        QVERIFY(image.constRow(30)[0] < 0.85f);
        QCOMPARE(image.constRow(30)[199 * 3], 0.05f);
    }

    // Entry i of the table stands for linear (i / 1024) squared and holds the square root of the
    // output, so a table that changes nothing holds i / 1024. The tolerance becomes relative above
    // 1, where floats are coarser.
    void neutralToneLutIsTheIdentity()
    {
        const ToneLut lut(0.0, 0.0, 0.0, nullptr);
        QCOMPARE(int(lut.table().size()), kToneTableSize);
        for (int i = 0; i < kToneTableSize; ++i)
            QVERIFY2(within(lut.table()[std::size_t(i)], i / 1024.0, 2e-6 * std::max(1.0, i / 1024.0)),
                     qPrintable(QString::number(i)));
        const ToneCurve neutral;
        const ToneLut withCurve(0.0, 0.0, 0.0, &neutral);
        // A default curve must give the same table as no curve at all, so callers may pass either.
        QCOMPARE(withCurve.table(), lut.table());
    }

    void toneLutShapes_data()
    {
        QTest::addColumn<double>("contrast");
        QTest::addColumn<double>("whites");
        QTest::addColumn<double>("blacks");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("encodedOut");
        // Index 1024 is linear 1 (encoded 1); index 0 is black.
        QTest::newRow("whites +100 lift 1 by 0.2") << 0.0 << 100.0 << 0.0 << 1024 << 1.2;
        QTest::newRow("whites -100 lower 1 by 0.2") << 0.0 << -100.0 << 0.0 << 1024 << 0.8;
        // Amounts are limited to 100, so 400 gives the same 1.2 as the full setting.
        QTest::newRow("whites beyond 100 act as 100") << 0.0 << 400.0 << 0.0 << 1024 << 1.2;
        QTest::newRow("blacks +100 lift 0 by 0.12") << 0.0 << 0.0 << 100.0 << 0 << 0.12;
        QTest::newRow("contrast keeps 1") << 100.0 << 0.0 << 0.0 << 1024 << 1.0;
        // Index 2048 is linear 4, encoded 1.825. The part above 1, 0.825, keeps 0.4 of its size,
        // so the result is about 1.330.
        QTest::newRow("contrast above 1 has slope 0.4")
            << 100.0 << 0.0 << 0.0 << 2048 << encode(4.0) - (encode(4.0) - 1.0) * 0.6;
        // Index 256 is linear 0.0625, encoded 0.2773. The pull is 0.3 * 0.2773 * (0.46 - 0.2773) /
        // 0.46 = 0.033, which leaves about 0.244. It fades to nothing both at black and at the
        // pivot 0.46.
        QTest::newRow("contrast darkens below the pivot")
            << 50.0 << 0.0 << 0.0 << 256 << encode(0.0625) - 0.3 * encode(0.0625) * (0.46 - encode(0.0625)) / 0.46;
        QTest::newRow("NaN contrast is neutral") << double(NAN) << 0.0 << 0.0 << 256 << encode(0.0625);
    }
    void toneLutShapes()
    {
        QFETCH(double, contrast);
        QFETCH(double, whites);
        QFETCH(double, blacks);
        QFETCH(int, index);
        QFETCH(double, encodedOut);
        const ToneLut lut(contrast, whites, blacks);
        // The rows give encoded outputs while the table holds square roots of linear ones, hence
        // the conversion. For whites +100, encoded 1.2 is linear 1.517 and the entry is about
        // 1.232.
        const double expected = std::sqrt(decode(encodedOut));
        QVERIFY2(within(lut.table()[std::size_t(index)], expected, 2e-6 * std::max(1.0, expected)),
                 qPrintable(QStringLiteral("%1 vs %2").arg(lut.table()[std::size_t(index)]).arg(expected)));
        // Whatever the settings, a brighter input must not come out darker. Together with the
        // check on entry 0 this rules out negative entries, and a NaN entry fails the comparison
        // too.
        for (int i = 1; i < kToneTableSize; ++i)
            QVERIFY(lut.table()[std::size_t(i)] >= lut.table()[std::size_t(i - 1)]);
        QVERIFY(lut.table()[0] >= 0.0f);
    }

    void toneLutNeverDecreases()
    {
        // Blacks -100 pull the shadows below 0; the table floors and stays
        // monotone instead of folding back.
        const ToneLut lut(-100.0, -100.0, -100.0);
        QCOMPARE(lut.table()[0], 0.0f);
        // Equal neighbours are allowed, because the entries held at the floor form a flat stretch.
        for (int i = 1; i < kToneTableSize; ++i)
            QVERIFY(lut.table()[std::size_t(i)] >= lut.table()[std::size_t(i - 1)]);
    }

    // The curve works on encoded values: black goes to encoded 0.2, linear 0.0331, so entry 0
    // becomes about 0.182. White sits on the end point (1, 1) and must not move.
    void toneLutAppliesTheMasterCurve()
    {
        ToneCurve curve;
        curve.rgb = {QPointF(0.0, 0.2), QPointF(1.0, 1.0)};
        const ToneLut lut(0.0, 0.0, 0.0, &curve);
        QVERIFY(within(lut.table()[0], std::sqrt(decode(0.2)), 1e-6));
        QVERIFY(within(lut.table()[1024], 1.0, 1e-6));
    }

    void parametricOffset_data()
    {
        QTest::addColumn<double>("shadows");
        QTest::addColumn<double>("highlights");
        QTest::addColumn<double>("split1");
        QTest::addColumn<double>("split2");
        QTest::addColumn<double>("split3");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        // Height of a bump per unit of half its width, about 0.573. The highlights region runs
        // from the split at 0.75 to 1, so its half-width is 0.125 and its peak, at 0.875, is
        // 0.0716.
        const double slope = 0.9 * 2.0 / M_PI;
        QTest::newRow("0 at x = 0") << 100.0 << 100.0 << 25.0 << 50.0 << 75.0 << 0.0 << 0.0;
        QTest::newRow("0 at x = 1") << 100.0 << 100.0 << 25.0 << 50.0 << 75.0 << 1.0 << 0.0;
        QTest::newRow("0 outside") << 100.0 << 100.0 << 25.0 << 50.0 << 75.0 << 1.3 << 0.0;
        QTest::newRow("0 with all amounts 0") << 0.0 << 0.0 << 25.0 << 50.0 << 75.0 << 0.4 << 0.0;
        QTest::newRow("highlights peak at their centre")
            << 0.0 << 100.0 << 25.0 << 50.0 << 75.0 << 0.875 << 0.125 * slope;
        // The amount stops at -100, which gives the exact negative of the row before.
        QTest::newRow("highlights amount is clamped")
            << 0.0 << -250.0 << 25.0 << 50.0 << 75.0 << 0.875 << -0.125 * slope;
        // The peak lies at 0.4, half of the shadow split. Half-width times slope would be 0.4 *
        // 0.573 = 0.229, so it is the limit of 0.1 that decides.
        QTest::newRow("shadows height is capped") << 100.0 << 0.0 << 80.0 << 90.0 << 95.0 << 0.4 << 0.1;
        // Splits closer than 0.05 are pushed apart upwards from the first. The shadow split stays
        // at 0.1, so the peak is at 0.05 with height 0.05 * 0.573 = 0.0286.
        QTest::newRow("splits 10/12/13 become 0.1/0.15/0.2")
            << 100.0 << 0.0 << 10.0 << 12.0 << 13.0 << 0.05 << 0.05 * slope;
        QTest::newRow("shadows end at the midtone split")
            << 100.0 << 0.0 << 10.0 << 12.0 << 13.0 << 0.15 << 0.0;
    }
    void parametricOffset()
    {
        QFETCH(double, shadows);
        QFETCH(double, highlights);
        QFETCH(double, split1);
        QFETCH(double, split2);
        QFETCH(double, split3);
        QFETCH(double, x);
        QFETCH(double, expected);
        ToneCurve curve;
        curve.shadows = shadows;
        curve.highlights = highlights;
        curve.shadowSplit = split1;
        curve.midtoneSplit = split2;
        curve.highlightSplit = split3;
        QVERIFY2(within(ToneCurve::parametricOffset(curve, x), expected, 1e-12),
                 qPrintable(QString::number(ToneCurve::parametricOffset(curve, x), 'g', 12)));
    }

    // Outside the knots the two ends differ: below the first the value is held, while beyond the
    // last it depends on where the curve ends and on its slope there.
    void spline_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        const QList<QPointF> line{QPointF(0, 0.1), QPointF(1, 0.9)};
        QTest::newRow("two points are a straight line") << line << 0.5 << 0.5;
        QTest::newRow("below the first knot is its y") << line << -0.5 << 0.1;
        // The line rises by 0.8 per unit, so half a unit past its end at 0.9 gives 0.9 + 0.4 =
        // 1.3. This is what keeps detail above white.
        QTest::newRow("a curve reaching 1 continues with its slope") << line << 1.5 << 1.3;
        // The last knot lies short of x = 1, so the curve is held at its last y instead of being
        // continued.
        const QList<QPointF> short9{QPointF(0, 0), QPointF(0.9, 0.6)};
        QTest::newRow("a curve ending at 0.9 stays flat") << short9 << 0.95 << 0.6;
        // Continuing the falling slope would bring values above white down further as they
        // brighten, so it is replaced by a flat line at 0.7.
        QTest::newRow("falling end slope never descends above 1")
            << QList<QPointF>{QPointF(0, 0), QPointF(0.5, 0.8), QPointF(1, 0.7)} << 1.5 << 0.7;
        QTest::newRow("identity points are the identity")
            << QList<QPointF>{QPointF(0.2, 0.2), QPointF(0.7, 0.7)} << 0.33 << 0.33;
        // One point does not define a curve, so its y of 0.9 has no effect.
        QTest::newRow("one point is the identity") << QList<QPointF>{QPointF(0.5, 0.9)} << 0.3 << 0.3;
        QTest::newRow("unsorted points are sorted") << QList<QPointF>{QPointF(1, 0.9), QPointF(0, 0.1)} << 0.25 << 0.3;
        QTest::newRow("a knot is hit exactly")
            << QList<QPointF>{QPointF(0, 0), QPointF(0.3, 0.5), QPointF(1, 1)} << 0.3 << 0.5;
    }
    void spline()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, x);
        QFETCH(double, expected);
        QVERIFY2(within(PointCurveSpline(points).value(x), expected, 1e-12),
                 qPrintable(QString::number(PointCurveSpline(points).value(x), 'g', 12)));
    }

    // Knots with the same x would divide by zero in the secants. Of a group that shares an x, here
    // also one only 5e-7 away, the first given is kept: y = 0.2 stays, and 0.8 and 0.9 go.
    void splineDropsDuplicateX()
    {
        const PointCurveSpline withDuplicate(
            {QPointF(0, 0), QPointF(0.5, 0.2), QPointF(0.5, 0.8), QPointF(0.5 + 5e-7, 0.9), QPointF(1, 1)});
        const PointCurveSpline without({QPointF(0, 0), QPointF(0.5, 0.2), QPointF(1, 1)});
        for (double x = 0.0; x <= 1.0; x += 0.05)
            QCOMPARE(withDuplicate.value(x), without.value(x));
        // Dropping the duplicate leaves a single point, which counts as no curve.
        QVERIFY(PointCurveSpline({QPointF(0.3, 0.1), QPointF(0.3, 0.9)}).isEmpty());
    }

    void splineIsMonotone()
    {
        // Steep data next to flat data: a plain cubic spline overshoots here,
        // the monotone one must not.
        const PointCurveSpline s({QPointF(0, 0), QPointF(0.4, 0.05), QPointF(0.5, 0.9), QPointF(1, 1)});
        double previous = s.value(0.0);
        for (int i = 1; i <= 1000; ++i) {
            const double v = s.value(i / 1000.0);
            // The tiny slack allows for rounding between neighbouring samples on the flat parts.
            QVERIFY(v >= previous - 1e-15);
            QVERIFY(v <= 1.0 + 1e-12);
            previous = v;
        }
        // The secant signs differ at the middle knot: its tangent is 0.
        const PointCurveSpline peak({QPointF(0, 0), QPointF(0.5, 1), QPointF(1, 0)});
        // Close to the knot on either side the curve stays under 1, so the knot itself is the top
        // and nothing bulges past it.
        QVERIFY(peak.value(0.49) < 1.0);
        QVERIFY(peak.value(0.51) < 1.0);
    }

    void applyToneLutKeepsHueAndBlends()
    {
        const ToneLut brighter(0.0, 100.0, 0.0);
        ImageBuffer image = filledImage(10, 20, 0.8f, 0.4f, 0.2f);
        ImageBuffer half = image;
        // Gives half its own pixels before the first stage writes, so the two runs start from the
        // same values without sharing storage.
        half.detach();
        applyToneLut(image, brighter, nullptr, nullptr);
        const float *px = image.constData();
        QVERIFY(px[0] > 0.8f);
        QVERIFY(within(px[1] / px[0], 0.5, 1e-6));
        QVERIFY(within(px[2] / px[0], 0.25, 1e-6));

        // Pixel 0 gets strength 0, pixel 1 a negative strength and all the others 0.5, so pixel 2,
        // at offset 6, shows the blend.
        Plane strength(10, 20, 0.5f);
        strength.values[0] = 0.0f;
        strength.values[1] = -1.0f;
        applyToneLut(half, brighter, &strength, nullptr);
        const float *hp = half.constData();
        QCOMPARE(hp[0], 0.8f);   // strength 0: untouched
        QCOMPARE(hp[3], 0.8f);   // negative strength: untouched
        // The norm the table is applied to is the mean of the luminance and the largest channel:
        // (0.4706 + 0.8) / 2 = 0.6353 for this pixel.
        const float n = (0.2126f * 0.8f + 0.7152f * 0.4f + 0.0722f * 0.2f + 0.8f) * 0.5f;
        // All channels share one gain, so the fully toned norm can be recovered from how far red
        // moved in the first run. The blend then goes half of the way from n to it, and red scales
        // by the blended norm over n.
        const float full = n * px[0] / 0.8f;
        QVERIFY(within(hp[6], 0.8 * ((full - n) * 0.5 + n) / n, 1e-5));
    }

    void applyToneLutOnBlackAdds()
    {
        // A black pixel has no hue to keep: the lift is added to each channel.
        const ToneLut lift(0.0, 0.0, 100.0);
        ImageBuffer image = filledImage(2, 2, 0.0f, -0.2f, 0.0f);
        applyToneLut(image, lift, nullptr, nullptr);
        // Blacks +100 lift black to encoded 0.12, linear 0.0134. Red goes from 0 to 0.0134 and
        // green from -0.2 to about -0.1866, with no multiplication that would enlarge the negative
        // value.
        const float add = float(decode(0.12));
        QVERIFY(within(image.constData()[0], add, 1e-6));
        QVERIFY(within(image.constData()[1], -0.2f + add, 1e-6));
    }

    // Red has a straight curve from 0.1 to 1 in encoded values. Black becomes linear 0.0100, so
    // -0.01 ends just above 0; linear 4, encoded 1.825, continues along the line to 1.742, which
    // is about 3.59 in linear light.
    void channelCurves_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("negative values are offset by the black lift") << -0.01f << -0.01 + decode(0.1);
        QTest::newRow("black is lifted") << 0.0f << decode(0.1);
        QTest::newRow("white stays white") << 1.0f << 1.0;
        QTest::newRow("above white continues") << 4.0f << decode(0.1 + 0.9 * encode(4.0));
    }
    void channelCurves()
    {
        QFETCH(float, value);
        QFETCH(double, expected);
        ToneCurve curve;
        curve.red = {QPointF(0.0, 0.1), QPointF(1.0, 1.0)};
        ImageBuffer image = filledImage(4, 40, value, value, value);
        applyChannelCurves(image, curve, nullptr);
        const float *px = image.constRow(17);
        QVERIFY2(within(px[0], expected, 2e-4 * std::max(1.0, std::abs(expected))), qPrintable(QString::number(px[0])));
        // Green and blue have no curve, so they must keep their values while red changes in the
        // same pixel.
        QCOMPARE(px[1], value);
        QCOMPARE(px[2], value);
    }

    // Red has no points, green's points lie on the diagonal and blue has a single one, three forms
    // of no curve. The address comparison shows that the stage returned without detaching the
    // shared pixels.
    void identityChannelCurvesAreSkipped()
    {
        ToneCurve curve;
        curve.green = {QPointF(0, 0), QPointF(1, 1)};
        curve.blue = {QPointF(0.5, 0.2)};
        ImageBuffer image = filledImage(4, 4, 0.3f, 0.3f, 0.3f);
        const ImageBuffer shared = image;
        applyChannelCurves(image, curve, nullptr);
        QCOMPARE(image.constData(), shared.constData());
    }

    void identityQueries()
    {
        ToneCurve curve;
        QVERIFY(curve.isIdentity());
        QVERIFY(curve.channelCurvesAreIdentity());
        curve.rgb = {QPointF(0, 0), QPointF(0.5, 0.5)};
        QVERIFY(curve.isIdentity());
        // A NaN amount does not count as identity, even with all else neutral; the master curve's
        // points on the diagonal did.
        curve.darks = double(NAN);
        QVERIFY(!curve.isIdentity());
        curve.darks = 0.0;
        curve.blue = {QPointF(0, 0), QPointF(1, 0.9)};
        QVERIFY(!curve.isIdentity());
        QVERIFY(!curve.channelCurvesAreIdentity());
        QVERIFY(pk::develop::isIdentityCurve({}));
        // This query judges the points themselves: a lone point off the diagonal is no identity,
        // although a spline built from one point behaves as one.
        QVERIFY(!pk::develop::isIdentityCurve({QPointF(0.1, 0.2)}));
    }

    void cancelledStagesLeaveRows_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("exposure") << 0;
        QTest::newRow("highlights and shadows") << 1;
        QTest::newRow("tone table") << 2;
        QTest::newRow("channel curves") << 3;
    }
    void cancelledStagesLeaveRows()
    {
        QFETCH(int, stage);
        // Set before the stage starts, so not a single row may be processed.
        std::atomic<bool> cancel{true};
        ImageBuffer image = filledImage(8, 64, 0.9f, 0.5f, 0.1f);
        ToneCurve curve;
        // Red at 0.9 would move under this curve, as it would under the settings of the other
        // stages, so a row processed in spite of the flag shows in its first sample.
        curve.red = {QPointF(0, 0.3), QPointF(1, 1)};
        switch (stage) {
        case 0: applyExposure(image, 1.0, &cancel); break;
        case 1: applyHighlightsShadows(image, -1.0f, 1.0f, nullptr, nullptr, 1.0, false, &cancel); break;
        case 2: applyToneLut(image, ToneLut(50.0, 0.0, 0.0), nullptr, &cancel); break;
        default: applyChannelCurves(image, curve, &cancel); break;
        }
        for (int y = 0; y < 64; ++y)
            QCOMPARE(image.constRow(y)[0], 0.9f);
    }
    // Exposure, the tone table and the channel curves work rows four pixels
    // at a time; each pixel must still get the bits it gets alone (the
    // one-pixel form): values over the whole table, above white, negative,
    // tiny, infinite and NaN, in every position of a group and in the tail.
    void rowGivesEachPixelItsOwnBits_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("tone table") << 0;
        QTest::newRow("channel curves") << 1;
        QTest::newRow("exposure up, with the shoulder") << 2;
        QTest::newRow("exposure down") << 3;
    }

    void rowGivesEachPixelItsOwnBits()
    {
        QFETCH(int, stage);
        ToneCurve curve;
        curve.rgb = {QPointF(0.0, 0.0), QPointF(0.4, 0.5), QPointF(1.0, 1.0)};
        curve.red = {QPointF(0.0, 0.08), QPointF(0.5, 0.55), QPointF(1.0, 0.95)};
        curve.green = {QPointF(0.0, 0.0), QPointF(0.3, 0.2), QPointF(1.0, 1.0)};
        curve.blue = {QPointF(0.0, 0.02), QPointF(1.0, 1.0)};
        const ToneLut lut(35.0, 15.0, -10.0, &curve);
        const std::function<void(ImageBuffer &)> apply = [&](ImageBuffer &image) {
            switch (stage) {
            case 0: applyToneLut(image, lut, nullptr, nullptr); break;
            case 1: applyChannelCurves(image, curve, nullptr); break;
            case 2: applyExposure(image, 1.3, nullptr); break;
            default: applyExposure(image, -0.7, nullptr); break;
            }
        };

        // 103 is 25 groups of four and a tail of three.
        const int width = 103;
        const int height = 9;
        ImageBuffer input(width, height);
        float *in = input.data();
        const float odd[] = {0.0f,   -0.0f, 1.0f, -0.3f, std::numeric_limits<float>::quiet_NaN(),
                             INFINITY, -INFINITY, 1e-7f, 1e-40f, 3e38f, 16.0f, 1e-12f};
        for (qint64 i = 0; i < input.pixelCount() * 3; ++i) {
            // 257 is prime and does not divide 7919, so any 257 samples in a row meet each k once.
            // The 30 lowest pick from the odd values; the rest give 0.1375 to 1.55. The pattern
            // drifts against the pixel groups, which puts odd values in different lanes.
            const std::size_t k = std::size_t(i * 7919 % 257);
            in[i] = k < 30 ? odd[k % std::size(odd)] : float(k) / 160.0f - 0.05f;
        }
        ImageBuffer whole = pk::test::deepCopy(input);
        apply(whole);
        QVERIFY(std::memcmp(whole.constData(), input.constData(), std::size_t(input.pixelCount()) * 12) != 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ImageBuffer single(1, 1);
                std::copy(input.constRow(y) + 3 * x, input.constRow(y) + 3 * x + 3, single.data());
                apply(single);
                // Bytes are compared because NaN equals nothing, itself included, and because -0
                // and 0 would pass as equal floats.
                if (std::memcmp(single.constData(), whole.constRow(y) + 3 * x, 3 * sizeof(float)) != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs in the row").arg(x).arg(y)));
            }
        }
    }

    // The tone table's and highlights and shadows' eight-pixel forms (where
    // the processor has them) give every pixel the bits of the four-pixel
    // and scalar forms: rows with values of every kind (non-finite,
    // negative, beyond 1), widths that leave groups of four and single
    // pixels after the groups of eight, with and without local amounts.
    void wideAndPortableToneRowsGiveTheSameBits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("local");
        QTest::addColumn<float>("shadows");
        // 77 is nine groups of eight, one of four and one single pixel; the row of 7 further down
        // is one group of four and three single pixels.
        QTest::newRow("groups of eight, four and a tail") << 77 << false << 0.5f;
        QTest::newRow("darker shadows") << 77 << false << -0.7f;
        QTest::newRow("local amounts of both signs") << 77 << true << 0.2f;
        QTest::newRow("a row shorter than eight") << 7 << true << -0.4f;
    }

    void wideAndPortableToneRowsGiveTheSameBits()
    {
        QFETCH(int, width);
        QFETCH(bool, local);
        QFETCH(float, shadows);
        if (!wideLanesSupported())
            QSKIP("this processor has no eight-lane form");
        // The switch for the wide form outlives this slot. The destructor turns it back on
        // whichever way the slot ends, including the early return of a failed check, so later
        // tests do not run with it off.
        struct Restored
        {
            ~Restored() { setWideLanesAllowed(true); }
        } restore;
        const int height = 23;
        ImageBuffer input(width, height);
        const float odd[] = {0.0f, -0.0f, -0.3f, 1.5f, 40.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 1e-7f, 1e-40f};
        QRandomGenerator random(515 + quint32(width));
        for (qint64 i = 0; i < input.pixelCount() * 3; ++i)
            input.data()[i] = random.bounded(12) == 0 ? odd[random.bounded(int(std::size(odd)))]
                                                      : float(random.generateDouble() * 1.2);
        // Local amounts reach 0.8 either way. Added to the global highlights of -0.6 they run from
        // -1.4 to 0.2, so the limit at -1 is crossed in some pixels and not in others.
        Plane localHighlights(width, height);
        for (float &v : localHighlights.values)
            v = float(random.generateDouble() * 1.6 - 0.8);
        Plane localShadows(width, height);
        for (float &v : localShadows.values)
            v = float(random.generateDouble() * 1.6 - 0.8);
        const ToneLut lut(35.0, -20.0, 15.0);
        // Runs both stages with the wide form on or off. Each run starts from fresh copies of
        // input, so the result of one cannot leak into the other.
        const auto run = [&](bool wide) {
            setWideLanesAllowed(wide);
            ImageBuffer out = input;
            applyToneLut(out, lut, nullptr, nullptr);
            // Without finite pixels everywhere the smoothed norm turns NaN
            // and leaves the rows alone, so highlights and shadows run on a
            // copy of the input with its non-finite values made 0.
            ImageBuffer finite = input;
            for (qint64 i = 0; i < finite.pixelCount() * 3; ++i)
                if (!std::isfinite(finite.data()[i]))
                    finite.data()[i] = 0.0f;
            applyHighlightsShadows(finite, -0.6f, shadows, local ? &localHighlights : nullptr,
                                   local ? &localShadows : nullptr, 0.25, true, nullptr);
            return std::pair(out, finite);
        };
        const auto [portableTone, portableShadows] = run(false);
        const auto [wideTone, wideShadows] = run(true);
        const std::size_t bytes = std::size_t(input.pixelCount()) * 3 * sizeof(float);
        // The comparison of the two forms would also hold if neither did anything, so the tone
        // table must have changed the input.
        QVERIFY(std::memcmp(wideTone.constData(), input.constData(), bytes) != 0);
        QVERIFY(std::memcmp(wideTone.constData(), portableTone.constData(), bytes) == 0);
        QVERIFY(std::memcmp(wideShadows.constData(), portableShadows.constData(), bytes) == 0);
        // The highlights and shadows result has to be held against the input with its non-finite
        // values made 0, as the run did; against the raw input, that replacement alone would pass
        // for a change.
        ImageBuffer untouched = input;
        for (qint64 i = 0; i < untouched.pixelCount() * 3; ++i)
            if (!std::isfinite(untouched.data()[i]))
                untouched.data()[i] = 0.0f;
        QVERIFY(std::memcmp(wideShadows.constData(), untouched.constData(), bytes) != 0);
    }
};

PK_TEST_CLASS(ToneTest)
#include "tst_tone.moc"
