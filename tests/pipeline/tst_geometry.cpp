// The geometry stage: shortcuts, exact quarter turns, fitting, regions,
// sampling, reduction and cancellation.
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/geometryplan.h"
#include "developmetatypes.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// Every value distinct: red x, green y, blue a hash of both.
ImageBuffer ramp(int width, int height)
{
    // Assumes three interleaved floats per pixel, so pixel x of a row starts at x * 3.
    ImageBuffer b(width, height);
    for (int y = 0; y < height; ++y) {
        float *p = b.row(y);
        for (int x = 0; x < width; ++x) {
            // Dividing by the width rather than width - 1 keeps red below 1: the last of 64
            // columns holds 63 / 64 = 0.984375.
            p[x * 3] = float(x) / float(width);
            p[x * 3 + 1] = float(y) / float(height);
            // One step right adds 7 and one step down adds 13, modulo 17, so direct neighbours
            // differ in blue and a copy shifted by one pixel is caught. For x = 1, y = 2: (7 + 26)
            // % 17 = 16, giving 16 / 17.
            p[x * 3 + 2] = float((x * 7 + y * 13) % 17) / 17.0f;
        }
    }
    return b;
}

ImageBuffer constant(int width, int height, float v)
{
    ImageBuffer b(width, height);
    float *p = b.data();
    // Fills across row boundaries in one go, which relies on the rows lying back to back in the
    // buffer.
    std::fill(p, p + b.pixelCount() * 3, v);
    return b;
}

// Compares with exact float equality, without tolerance; a NaN in either image counts as a
// difference. The position at is the pixel of full where the top-left of part belongs. Nothing is
// bounds-checked and an empty part passes, so callers compare the sizes first.
bool sameRegion(const ImageBuffer &part, const ImageBuffer &full, const QPoint &at)
{
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width() * 3; ++x)
            if (part.constRow(y)[x] != full.constRow(y + at.y())[at.x() * 3 + x])
                return false;
    return true;
}

} // namespace

// Checks applyGeometry through small synthetic images. Qt Test runs each private slot as a test; a
// slot whose name ends in _data runs before its namesake and fills the rows that QFETCH reads by
// column name, so names and types must match in both. Expected pixels come from the input image
// itself, from the GeometryPlan mapping, from a full render, or from values worked out by hand.
class GeometryStageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A null result also stands for a cancelled run, see cancelled(), so null by itself does not
    // tell a caller which of the two happened.
    void nullInput()
    {
        QVERIFY(applyGeometry(ImageBuffer(), DevelopSettings(), GeometryRequest()).isNull());
    }

    void identitySameSizeShares()
    {
        const ImageBuffer in = ramp(64, 48);
        const ImageBuffer out = applyGeometry(in, DevelopSettings(), GeometryRequest());
        // Compares the two pointers, not the pixels: with nothing to do, the result has to use the
        // same storage as the input. A deep copy with equal values would fail here.
        QCOMPARE(out.constData(), in.constData());

        GeometryRequest r;
        // Regions are fractions of the output, given as left, top, width and height. On 64 x 48
        // this one starts at column 32, row 12 and covers 32 x 24 pixels.
        r.region = QRectF(0.5, 0.25, 0.5, 0.5);
        const ImageBuffer part = applyGeometry(in, DevelopSettings(), r);
        QCOMPARE(part.size(), QSize(32, 24));
        QVERIFY(sameRegion(part, in, QPoint(32, 12)));
    }

    // On a part of the source, the rectangle that the geometry stage's
    // result is a plain copy of: exactly the pixels applyGeometry gives, and
    // none when it resamples or the request is not for a part.
    void copiedRect_data()
    {
        QTest::addColumn<DevelopSettings>("settings");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QRect>("part");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QRect>("expected");

        const DevelopSettings plain;
        // On the 320 x 240 image used below, this is the rectangle at (80, 60) of 160 x 120
        // pixels.
        const QRectF middle(0.25, 0.25, 0.5, 0.5);
        // The expected rectangle is relative to the part, not to the whole image: the region
        // starts at (80, 60) and the part at (70, 50), which leaves (10, 10).
        QTest::newRow("1:1 region inside the part") << plain << QSize() << QRect(70, 50, 180, 140) << middle
                                                    << QRect(10, 10, 160, 120);
        QTest::newRow("part of exactly the region") << plain << QSize() << QRect(80, 60, 160, 120) << middle
                                                    << QRect(0, 0, 160, 120);
        // The part starts at column 90 but the region at column 80, so ten columns are missing and
        // no rectangle can describe the result.
        QTest::newRow("a region reaching past the part") << plain << QSize() << QRect(90, 50, 180, 140) << middle
                                                         << QRect();
        QTest::newRow("scaled to a smaller target") << plain << QSize(160, 120) << QRect(70, 50, 180, 140)
                                                    << middle << QRect();
        // A quarter turn copies pixels exactly but puts them in another order, so it is no plain
        // copy of a rectangle, even with a part that spans the full source.
        DevelopSettings turned;
        turned.crop.orientation = 90;
        QTest::newRow("a quarter turn") << turned << QSize() << QRect(0, 0, 320, 240) << middle << QRect();
        DevelopSettings rotated;
        rotated.crop.angle = 2;
        QTest::newRow("a straightening angle") << rotated << QSize() << QRect(60, 40, 200, 160) << middle
                                               << QRect();
        // No rectangle is expected here although the crop moves no pixel off the grid, 0.1 to 0.9
        // of 320 being columns 32 to 288. An empty answer therefore does not mean that resampling
        // is unavoidable.
        DevelopSettings cropped;
        cropped.crop.enabled = true;
        cropped.crop.left = 0.1;
        cropped.crop.right = 0.9;
        cropped.crop.top = 0.0;
        cropped.crop.bottom = 1.0;
        QTest::newRow("a crop") << cropped << QSize() << QRect(0, 0, 320, 240) << middle << QRect();
        QTest::newRow("no region") << plain << QSize() << QRect(70, 50, 180, 140) << QRectF() << QRect();
    }
    void copiedRect()
    {
        QFETCH(DevelopSettings, settings);
        QFETCH(QSize, target);
        QFETCH(QRect, part);
        QFETCH(QRectF, region);
        QFETCH(QRect, expected);
        const ImageBuffer whole = ramp(320, 240);
        GeometryRequest r;
        r.targetSize = target;
        r.region = region;
        // sourceSize and sourceOffset tell where the part lies in the whole image, so that the
        // region's fractions keep referring to the whole 320 x 240 and not to the part.
        r.sourceSize = whole.size();
        r.sourceOffset = part.topLeft();
        // Needs just the size of the part, no pixels, so the answer is available before any image
        // is rendered.
        const QRect rect = geometryCopiedRect(part.size(), settings, r);
        QCOMPARE(rect, expected);
        // Rows that expect no copy end here; the checks below need a rectangle to compare against.
        if (rect.isNull())
            return;
        const ImageBuffer fromPart = whole.copy(part);
        const ImageBuffer out = applyGeometry(fromPart, settings, r);
        QCOMPARE(out.size(), rect.size());
        // Comparing with the part at rect's own corner ties the two functions together: the
        // rectangle that geometryCopiedRect names must hold precisely the pixels that
        // applyGeometry returns.
        QVERIFY(sameRegion(out, fromPart, rect.topLeft()));
        // Without a part the request says nothing of where the image lies.
        GeometryRequest wholeRequest = r;
        // The offset and region stay set, so the empty answer comes from the unset sourceSize
        // alone.
        wholeRequest.sourceSize = QSize();
        QCOMPARE(geometryCopiedRect(whole.size(), settings, wholeRequest), QRect());
    }

    void identitySmallerUsesTheResampler()
    {
        const ImageBuffer in = ramp(64, 48);
        GeometryRequest r;
        // The target is a box to fit into, not a size to fill: the smaller of 16 / 64 and 16 / 48
        // is 0.25, which makes 16 x 12.
        r.targetSize = QSize(16, 16);
        const ImageBuffer out = applyGeometry(in, DevelopSettings(), r);
        QCOMPARE(out.size(), QSize(16, 12));
        QVERIFY(sameRegion(out, in.scaled(16, 12), QPoint(0, 0)));
    }

    // Quarter turns and flips are pixel-exact copies.
    void exactTurns_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::newRow("90") << 90 << false << false;
        QTest::newRow("180") << 180 << false << false;
        QTest::newRow("270") << 270 << false << false;
        QTest::newRow("flip horizontal") << 0 << true << false;
        // Combining a turn with a flip checks their order too, since the flip acts on the image as
        // already turned.
        QTest::newRow("90 and flip vertical") << 90 << false << true;
    }
    void exactTurns()
    {
        QFETCH(int, orientation);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        DevelopSettings s;
        s.crop.orientation = orientation;
        s.crop.flipHorizontal = flipH;
        s.crop.flipVertical = flipV;
        // Both sides are odd and unequal, so a swapped width and height or an off-by-one in the
        // mirrored index shows up.
        const ImageBuffer in = ramp(37, 23);
        const ImageBuffer out = applyGeometry(in, s, GeometryRequest());
        // The plan serves as the reference: its point mapping predicts which source pixel belongs
        // at each place of the rendered output.
        const GeometryPlan plan = planGeometry(in.size(), s, false);
        QCOMPARE(out.size(), plan.outputSize());
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                // Maps pixel centres, so truncating to int gives the index without landing on a
                // boundary. After a turn by 90, output pixel (22, 0) has centre (22.5, 0.5), which
                // maps to (0.5, 0.5) and so to source pixel (0, 0).
                const QPointF src = plan.transformedToSource(QPointF(x + 0.5, y + 0.5));
                const float *expected = in.constRow(int(src.y())) + int(src.x()) * 3;
                const float *got = out.constRow(y) + x * 3;
                // Exact equality is intended, as a copied pixel passes through no arithmetic; the
                // message names the first pixel that differs.
                QVERIFY2(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2],
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
    }

    void quarterTurnAtFullSize()
    {
        DevelopSettings s;
        s.crop.orientation = 90;
        const ImageBuffer in = ramp(4000, 3000);
        const ImageBuffer out = applyGeometry(in, s, GeometryRequest());
        QCOMPARE(out.size(), QSize(3000, 4000));
        // (0.5, 0.5) of the source lands at (2999.5, 0.5).
        QCOMPARE(out.constRow(0)[2999 * 3], in.constRow(0)[0]);
        QCOMPARE(out.constRow(0)[2999 * 3 + 1], in.constRow(0)[1]);
        QCOMPARE(out.constRow(3999)[0], in.constRow(2999)[3999 * 3]);
        // Output column x, row y comes from source column y, row 2999 - x. With x = 567 and y =
        // 1234 that is column 1234 of row 2432, a pixel away from the borders.
        QCOMPARE(out.constRow(1234)[567 * 3 + 2], in.constRow(3000 - 1 - 567)[1234 * 3 + 2]);
    }

    void fitting_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("output");
        QTest::newRow("800 x 800 for 4000 x 3000 is 800 x 600")
            << QSize(4000, 3000) << 0 << QSize(800, 800) << QSize(800, 600);
        // The box applies after the turn: 400 x 300 becomes 300 x 400, and the smaller of 100 /
        // 300 and 100 / 400 is 0.25, giving 75 x 100.
        QTest::newRow("turned 400 x 300 into 100 x 100 is 75 x 100")
            << QSize(400, 300) << 90 << QSize(100, 100) << QSize(75, 100);
        // The factor is the smaller of 400 / 40 and 400 / 30, so 10; a target is not capped at the
        // size of the source.
        QTest::newRow("a larger target enlarges")
            << QSize(40, 30) << 180 << QSize(400, 400) << QSize(400, 300);
        // A zero in one dimension makes the whole target empty; the 50 is then ignored rather than
        // used as a height limit.
        QTest::newRow("an empty target is the plan's size")
            << QSize(40, 30) << 90 << QSize(0, 50) << QSize(30, 40);
    }
    void fitting()
    {
        QFETCH(QSize, input);
        QFETCH(int, orientation);
        QFETCH(QSize, target);
        QFETCH(QSize, output);
        DevelopSettings s;
        s.crop.orientation = orientation;
        GeometryRequest r;
        r.targetSize = target;
        // A flat image is enough because the output size is the sole thing compared.
        QCOMPARE(applyGeometry(constant(input.width(), input.height(), 0.5f), s, r).size(), output);
    }

    // A region render equals the same part of a full render.
    void regionMatchesFull_data()
    {
        QTest::addColumn<DevelopSettings>("settings");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QRectF>("region");

        DevelopSettings rotated;
        rotated.crop.angle = 2;
        QTest::newRow("right half, bicubic") << rotated << QSize(200, 200) << false << QRectF(0.5, 0, 0.5, 1);
        QTest::newRow("middle, fast bilinear") << rotated << QSize(200, 200) << true << QRectF(0.25, 0.3, 0.5, 0.4);
        // A strong reduction takes several samples per output pixel; these too must fall on the
        // same places whether or not a region is set.
        QTest::newRow("supersampled reduction") << rotated << QSize(60, 60) << false << QRectF(0.1, 0.5, 0.6, 0.5);
        DevelopSettings distorted = rotated;
        distorted.lens.distortion = -40;
        distorted.transform.vertical = 20;
        QTest::newRow("distortion and perspective") << distorted << QSize(150, 150) << false
                                                   << QRectF(0.3, 0.1, 0.4, 0.8);
        DevelopSettings turned;
        turned.crop.orientation = 270;
        QTest::newRow("exact copy path") << turned << QSize() << false << QRectF(0.2, 0.2, 0.3, 0.3);
    }
    void regionMatchesFull()
    {
        QFETCH(DevelopSettings, settings);
        QFETCH(QSize, target);
        QFETCH(bool, fast);
        QFETCH(QRectF, region);
        const ImageBuffer in = ramp(320, 240);
        GeometryRequest r;
        r.targetSize = target;
        r.fast = fast;
        // The full render has to come before the region is set, because the same request is then
        // reused and both runs must differ in nothing else.
        const ImageBuffer full = applyGeometry(in, settings, r);
        r.region = region;
        const ImageBuffer part = applyGeometry(in, settings, r);
        // The expected edges are rounded one by one and the size is their difference, so adjoining
        // regions meet without gap or overlap. The turned row gives a 240 x 320 output: left 0.2
        // is column 48, right 0.5 is column 120, so the part is 72 wide.
        const QPoint at(int(std::lround(region.left() * full.width())),
                        int(std::lround(region.top() * full.height())));
        QCOMPARE(part.width(), int(std::lround(region.right() * full.width())) - at.x());
        QCOMPARE(part.height(), int(std::lround(region.bottom() * full.height())) - at.y());
        // Equality is exact even for interpolated rows, so a region must sample at the positions
        // of the full output grid and not on a grid of its own.
        QVERIFY(sameRegion(part, full, at));
    }

    void regionClamping_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("outside on the right keeps one column") << QRectF(2, 0, 1, 1) << QRect(99, 0, 1, 50);
        QTest::newRow("a NaN region means all") << QRectF(qQNaN(), 0, 1, 1) << QRect(0, 0, 100, 50);
        QTest::newRow("an invalid region means all") << QRectF(0.5, 0.5, -0.2, 0.3) << QRect(0, 0, 100, 50);
        // Both edges round to the same row, 0.5 * 50 = 25 and 0.500001 * 50 = 25.00005, which
        // would leave a height of zero; one row is kept instead.
        QTest::newRow("a sliver keeps one row") << QRectF(0, 0.5, 1, 1e-6) << QRect(0, 25, 100, 1);
    }
    void regionClamping()
    {
        QFETCH(QRectF, region);
        QFETCH(QRect, pixels);
        DevelopSettings s;
        // A half turn keeps the size at 100 x 50 but is not the identity, so the clamping is
        // tested on a stage that has work to do.
        s.crop.orientation = 180;
        const ImageBuffer in = ramp(100, 50);
        const ImageBuffer full = applyGeometry(in, s, GeometryRequest());
        GeometryRequest r;
        r.region = region;
        const ImageBuffer part = applyGeometry(in, s, r);
        QCOMPARE(part.size(), pixels.size());
        QVERIFY(sameRegion(part, full, pixels.topLeft()));
    }

    // Two pixels 0 and 1 enlarged four times: Catmull-Rom and bilinear give
    // their own values between the pixel centres.
    void samplers_data()
    {
        QTest::addColumn<bool>("fast");
        // The bicubic value at t = 0.375, with neighbours 0, 0, 1, 1 when the border pixels
        // repeat: the Catmull-Rom weights of the last two are 0.3896484 and -0.0439453, which add
        // up to 0.3457031.
        QTest::addColumn<float>("value");
        // Output column 3 samples the source at u = 0.375 between the two.
        QTest::newRow("bicubic") << false << 0.3457031f;
        // Linear weights 0.625 and 0.375 on the values 0 and 1.
        QTest::newRow("bilinear in fast mode") << true << 0.375f;
    }
    void samplers()
    {
        QFETCH(bool, fast);
        QFETCH(float, value);
        // Pixel 0 is left as constructed, and the checks count on it being black; just the second
        // pixel is written.
        ImageBuffer in(2, 1);
        float *p = in.data();
        p[3] = p[4] = p[5] = 1.0f;
        GeometryRequest r;
        r.targetSize = QSize(8, 4);
        r.fast = fast;
        const ImageBuffer out = applyGeometry(in, DevelopSettings(), r);
        QCOMPARE(out.size(), QSize(8, 4));
        // Index 9 is red of column 3. Its centre 3.5 / 4 = 0.875 lies 0.375 past the first source
        // centre at 0.5.
        QVERIFY2(std::abs(out.constRow(2)[9] - value) < 1e-6f, qPrintable(QString::number(out.constRow(2)[9], 'g', 9)));
        // The outermost columns lie beyond the source centres, at -0.375 and 1.375. Unlimited
        // Catmull-Rom over repeated borders would give about -0.073 and 1.073 there, so 0 and 1
        // also show that overshoot is held back.
        QCOMPARE(out.constRow(0)[0], 0.0f);
        QCOMPARE(out.constRow(3)[21], 1.0f);
    }

    // The bicubic sampler never overshoots the values around it.
    void bicubicDoesNotRing()
    {
        ImageBuffer in(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 8; x < 16; ++x)
                for (int c = 0; c < 3; ++c)
                    in.row(y)[x * 3 + c] = 1.0f;
        DevelopSettings s;
        // A slight angle puts the samples at many different offsets across the black to white
        // edge, which is where a bicubic kernel would overshoot.
        s.crop.angle = 1;
        GeometryRequest r;
        r.targetSize = QSize(64, 64);
        r.uncropped = true;
        const ImageBuffer out = applyGeometry(in, s, r);
        // The limits carry no tolerance: even a tiny overshoot fails.
        for (qint64 i = 0; i < out.pixelCount() * 3; ++i)
            QVERIFY(out.constData()[i] >= 0.0f && out.constData()[i] <= 1.0f);
    }

    void outsideStaysBlack()
    {
        DevelopSettings s;
        s.transform.vertical = 100;
        s.transform.horizontal = 60;
        const ImageBuffer out = applyGeometry(constant(200, 150, 0.5f), s, [] {
            GeometryRequest r;
            r.uncropped = true;
            return r;
        }());
        QCOMPARE(out.size(), QSize(200, 150));
        const float *centre = out.constRow(75) + 100 * 3;
        QVERIFY(std::abs(centre[0] - 0.5f) < 1e-6f);
        int black = 0;
        // Which corners lose their source depends on the direction of the tilt, so the corners are
        // counted and one exactly black corner is enough.
        for (int y : {0, 149})
            for (int x : {0, 199})
                black += out.constRow(y)[x * 3] == 0.0f ? 1 : 0;
        QVERIFY(black >= 1);
    }

    // The automatic crop of a constrained perspective correction cuts the
    // black wedges away: every output pixel comes from the source.
    void constrainedPerspectiveHasNoWedges_data()
    {
        QTest::addColumn<bool>("constrain");
        QTest::newRow("constrained: no black") << true;
        QTest::newRow("unconstrained: black wedges") << false;
    }
    void constrainedPerspectiveHasNoWedges()
    {
        QFETCH(bool, constrain);
        DevelopSettings s;
        s.transform.vertical = 60;
        s.transform.horizontal = -30;
        s.transform.constrainCrop = constrain;
        // Both rows use the same tilt; the unconstrained row proves that it does produce wedges,
        // without which the constrained row would show nothing.
        const ImageBuffer out = applyGeometry(constant(240, 160, 0.5f), s, GeometryRequest());
        float darkest = 1.0f;
        for (qint64 i = 0; i < out.pixelCount() * 3; ++i)
            darkest = std::min(darkest, out.constData()[i]);
        // On a flat 0.5, a limit of 0.49 leaves room for rounding but fails a pixel that takes two
        // percent or more from black.
        if (constrain)
            QVERIFY2(darkest > 0.49f, qPrintable(QString::number(darkest)));
        else
            QCOMPARE(darkest, 0.0f);
    }

    // Fine stripes (every third column lit) reduced twelve times: the
    // pre-shrink and the supersampling average them to their mean of 1/3,
    // where the fast path's 2 x 2 samples land between lit and dark columns.
    void strongReduction_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("quality reduction finds the mean") << false;
        QTest::newRow("fast reduction does not") << true;
    }
    void strongReduction()
    {
        QFETCH(bool, fast);
        // The columns not written below must start black for the mean to be 1/3: an output pixel
        // spans 12 columns, 4 of them lit.
        ImageBuffer in(1200, 900);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; x += 3)
                for (int c = 0; c < 3; ++c)
                    in.row(y)[x * 3 + c] = 1.0f;
        DevelopSettings s;
        // The half turn keeps this off the identity route, whose reduction
        // identitySmallerUsesTheResampler covers.
        s.crop.orientation = 180;
        GeometryRequest r;
        r.targetSize = QSize(100, 100);
        r.fast = fast;
        const ImageBuffer out = applyGeometry(in, s, r);
        QCOMPARE(out.size(), QSize(100, 75));
        float worst = 0.0f;
        for (qint64 i = 0; i < out.pixelCount() * 3; ++i)
            worst = std::max(worst, std::abs(out.constData()[i] - 1.0f / 3.0f));
        // The fast row must miss the mean clearly; if it did not, the stripes would be too easy a
        // pattern to tell the two paths apart.
        if (fast)
            QVERIFY2(worst > 0.1f, qPrintable(QString::number(worst)));
        else
            QVERIFY2(worst < 0.02f, qPrintable(QString::number(worst)));
    }

    void distortionKeepsFlatFlat()
    {
        DevelopSettings s;
        s.lens.distortion = 70;
        const ImageBuffer out = applyGeometry(constant(120, 80, 0.25f), s, GeometryRequest());
        QCOMPARE(out.size(), QSize(120, 80));
        // Border pixels are included, so this fails both when sample weights do not add up to one
        // and when the correction pulls black in from outside the frame.
        for (qint64 i = 0; i < out.pixelCount() * 3; ++i)
            QVERIFY(std::abs(out.constData()[i] - 0.25f) < 1e-6f);
    }

    void cancelled_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::newRow("resampling pass") << QSize();
        QTest::newRow("after the pre-shrink") << QSize(20, 20);
    }
    void cancelled()
    {
        QFETCH(QSize, target);
        // The flag is set before the call, which makes the outcome independent of timing and needs
        // no second thread.
        std::atomic<bool> cancel{true};
        DevelopSettings s;
        s.crop.angle = 3;
        GeometryRequest r;
        r.targetSize = target;
        // The request holds a pointer, so the flag has to outlive the call, and clearing it below
        // takes effect without touching the request.
        r.cancel = &cancel;
        QVERIFY(applyGeometry(ramp(300, 200), s, r).isNull());
        cancel = false;
        QVERIFY(!applyGeometry(ramp(300, 200), s, r).isNull());
    }

    void badSettingsDoNotCrash_data()
    {
        QTest::addColumn<DevelopSettings>("settings");
        DevelopSettings s;
        s.transform.rotate = qQNaN();
        QTest::newRow("NaN rotation") << s;
        // Resetting between rows keeps one row's extreme value from leaking into the next.
        s = DevelopSettings();
        s.transform.offsetX = 1e300;
        QTest::newRow("huge offset") << s;
        s = DevelopSettings();
        s.lens.distortion = qInf();
        QTest::newRow("infinite distortion") << s;
        s = DevelopSettings();
        s.transform.scale = 0;
        s.transform.vertical = -100;
        QTest::newRow("tiny scale, strong perspective") << s;
    }
    void badSettingsDoNotCrash()
    {
        QFETCH(DevelopSettings, settings);
        GeometryRequest r;
        r.targetSize = QSize(64, 64);
        const ImageBuffer out = applyGeometry(ramp(80, 60), settings, r);
        QVERIFY(!out.isNull());
        // Pixel values are left open for such input; what is required is an image that exists and
        // still fits the 64 x 64 box.
        QVERIFY(out.width() <= 64 && out.height() <= 64);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file; it
// brings in the meta-object code through which Qt Test finds the slots.
PK_TEST_CLASS(GeometryStageTest)
#include "tst_geometry.moc"
