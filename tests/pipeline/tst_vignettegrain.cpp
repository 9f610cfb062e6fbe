// Post-crop vignette and grain: styles, weights, frame coordinates and
// determinism.
#include "develop/settings/developsettings.h"
#include "develop/stages/effects.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

using namespace pk::develop;
using namespace pk::develop::stages;
using pk::image::ImageBuffer;
using pk::test::filledImage;

namespace {

// Red runs with x and blue with y while green stays at 0.5, so a pixel read from the wrong place
// shows up as a wrong value. At 40 x 30, pixel (20, 15) is (0.5, 0.5, 0.5). Dividing by the size
// rather than size - 1 keeps every value below 1.
ImageBuffer gradient(int width, int height)
{
    ImageBuffer img(width, height);
    for (int y = 0; y < height; ++y) {
        float *p = img.row(y);
        for (int x = 0; x < width; ++x) {
            p[x * 3] = float(x) / float(width);
            p[x * 3 + 1] = 0.5f;
            p[x * 3 + 2] = float(y) / float(height);
        }
    }
    return img;
}

// The frame is exactly as large as the image and its offset stays at the default. Tests that
// render a region start from such a frame and then move the offset only.
OutputFrame frameOf(const ImageBuffer &img, double scale = 1.0)
{
    OutputFrame f;
    f.fullSize = img.size();
    f.scale = scale;
    return f;
}

// Sets the four vignette values and leaves roundness, highlight protection and all grain settings
// at the defaults of Effects. Tests that need those set them on the returned value.
Effects vignetteEffects(VignetteStyle style, double amount, double midpoint = 50, double feather = 50)
{
    Effects e;
    e.vignetteStyle = style;
    e.vignetteAmount = amount;
    e.vignetteMidpoint = midpoint;
    e.vignetteFeather = feather;
    return e;
}

// Equal bits, NaN included.
bool sameBytes(const ImageBuffer &a, const ImageBuffer &b)
{
    // The sizes are compared first, because memcmp reads the byte count of a from both buffers.
    // Unlike identicalBuffers, this tells -0.0 from 0.0.
    return a.size() == b.size()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

// Compares by float equality: 0.0 equals -0.0, and a NaN makes the result false even for a buffer
// compared with its own copy. Tests whose images hold NaN need sameBytes or a comparison of their
// own.
bool identicalBuffers(const ImageBuffer &a, const ImageBuffer &b)
{
    if (a.size() != b.size())
        return false;
    return std::equal(a.constData(), a.constData() + a.pixelCount() * 3, b.constData());
}

} // namespace

// Checks the two effects first against worked numbers at the corner and the centre, then against
// each other's renders: region against whole, kept fields against fresh ones, separate calls
// against one sweep. The render comparisons ask for equal values rather than close ones, so any
// path that rounds differently fails. Each slot with a _data partner runs once per row of that
// partner's table.
class VignetteGrainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingToDo()
    {
        const ImageBuffer original = gradient(40, 30);
        // The copy shares its pixels with the original until one of them is written to. Equal
        // constData() addresses therefore prove that neither effect asked for write access; data()
        // in the check would itself detach.
        ImageBuffer img = original;
        applyVignette(img, Effects(), frameOf(img), nullptr);
        applyGrain(img, Effects(), frameOf(img), nullptr);
        QCOMPARE(img.constData(), original.constData()); // not even detached

        // A frame whose size was never set gives no extent to measure distances by, so even a
        // full-strength vignette must leave the values alone. Only the values are compared here,
        // not the address.
        OutputFrame empty;
        applyVignette(img, vignetteEffects(VignetteStyle::ColorPriority, -100), empty, nullptr);
        QVERIFY(identicalBuffers(img, original));
    }

    // One channel value at the corner of the frame, where the weight is 1.
    void cornerStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("amount");
        QTest::addColumn<float>("before");
        QTest::addColumn<float>("after");

        // The factor at weight 1 for amount -100, about 0.1768, so the first row expects 0.5 to
        // become about 0.0884.
        const float E = std::exp2(-2.5f);
        QTest::newRow("colour priority -100 multiplies by 2^-2.5") << 1 << -100.0 << 0.5f << 0.5f * E;
        // The formula is x(x + 1)E / (xE + 1), and the next two rows are the same formula worked
        // out: x = 1 gives 2E / (E + 1) = 0.3004502, x = 100 gives 10100E / (100E + 1) = 95.59.
        // Small values get the gain E and large ones approach no change.
        QTest::newRow("highlight priority: a channel near 0 gets the full gain") << 0 << -100.0 << 1e-4f << 1e-4f * (1e-4f + 1) * E / (1e-4f * E + 1);
        QTest::newRow("highlight priority: 1.0 becomes about 0.300") << 0 << -100.0 << 1.0f << 0.3004502f;
        QTest::newRow("highlight priority: 100 keeps about 0.956 of itself") << 0 << -100.0 << 100.0f << 95.59185f;
        // At weight 1 the overlay replaces the pixel by its paint, white or black, but white paint
        // does not pull a value above 1 down: 3.0 stays 3.0.
        QTest::newRow("paint overlay +100 turns 0.3 white") << 2 << 100.0 << 0.3f << 1.0f;
        QTest::newRow("paint overlay +100 leaves values above 1") << 2 << 100.0 << 3.0f << 3.0f;
        QTest::newRow("paint overlay -100 turns black") << 2 << -100.0 << 0.7f << 0.0f;
        // The two directions differ in strength: -100 is 2.5 stops down, +100 is 1.5 stops up, so
        // 0.2 becomes about 0.566.
        QTest::newRow("colour priority +100 lightens by 1.5 stops") << 1 << 100.0 << 0.2f << 0.2f * std::exp2(1.5f);
        QTest::newRow("an unknown style changes nothing") << 7 << -100.0 << 0.4f << 0.4f;
    }
    void cornerStyles()
    {
        QFETCH(int, style);
        QFETCH(double, amount);
        QFETCH(float, before);
        QFETCH(float, after);
        ImageBuffer img = filledImage(30, 20, before, before, before);
        applyVignette(img, vignetteEffects(VignetteStyle(style), amount), frameOf(img), nullptr);
        const float got = img.constRow(0)[0];
        // The tolerance is absolute up to 1 and relative above it. It still tells the smallest row
        // apart: 1e-4 should become about 1.8e-5, and an unchanged pixel would be off by 8e-5,
        // more than the 1e-5 allowed.
        QVERIFY2(std::abs(got - after) <= 1e-5f * std::max(1.0f, std::abs(after)),
                 qPrintable(QStringLiteral("%1, expected %2").arg(got, 0, 'g', 9).arg(after, 0, 'g', 9)));
        // The frame's centre lies inside r0 - hw and keeps its value.
        const float centre = img.constRow(10)[15 * 3];
        QVERIFY(std::abs(centre - before) < 1e-3f * std::max(1.0f, before) || style == 7);
    }

    // At the exact centre of the frame (d = 0): untouched while r0 - hw >= 0;
    // midpoint 0 and feather 100 (r0 - hw = -0.3) give it a weight of 0.216.
    void centreWeight_data()
    {
        QTest::addColumn<double>("midpoint");
        QTest::addColumn<double>("feather");
        QTest::addColumn<float>("weight");
        QTest::newRow("midpoint 50, feather 50") << 50.0 << 50.0 << 0.0f;
        // The weight agrees with a smoothstep 3t^2 - 2t^3 at t = 0.3: 0.27 - 0.054 = 0.216.
        QTest::newRow("midpoint 0, feather 100") << 0.0 << 100.0 << 0.216f;
        QTest::newRow("midpoint 0, feather 0 (r0 - hw = 0.15)") << 0.0 << 0.0 << 0.0f;
    }
    void centreWeight()
    {
        QFETCH(double, midpoint);
        QFETCH(double, feather);
        QFETCH(float, weight);
        // An odd size puts pixel (50, 50) exactly on the centre, which the d = 0 cases need.
        ImageBuffer img = filledImage(101, 101, 0.5f, 0.5f, 0.5f);
        applyVignette(img, vignetteEffects(VignetteStyle::ColorPriority, -100, midpoint, feather),
                      frameOf(img), nullptr);
        // The weight scales the exponent, not the factor: 0.216 x 2.5 = 0.54 stops, so 0.5 becomes
        // about 0.344. Blending the colours by weight instead would give about 0.411.
        const float expected = 0.5f * std::exp2(-weight * 2.5f);
        QVERIFY(std::abs(img.constRow(50)[50 * 3] - expected) < 1e-5f);
    }

    void highlightsProtection_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("protectedPixel");
        QTest::newRow("darkening spares bright pixels") << -100.0 << true;
        QTest::newRow("no effect when the amount is positive") << 100.0 << false;
    }
    void highlightsProtection()
    {
        QFETCH(double, amount);
        QFETCH(bool, protectedPixel);
        Effects e = vignetteEffects(VignetteStyle::ColorPriority, amount);
        // Full protection is set for both rows; the sign of the amount decides whether it counts.
        // A white corner stays at 1.0 when darkened but rises to 2^1.5, about 2.83, when
        // lightened.
        e.vignetteHighlights = 100;
        ImageBuffer img = filledImage(30, 20, 1.0f, 1.0f, 1.0f); // luminance 1: fully protected
        applyVignette(img, e, frameOf(img), nullptr);
        const float corner = img.constRow(0)[0];
        if (protectedPixel)
            QCOMPARE(corner, 1.0f);
        else
            QVERIFY(std::abs(corner - std::exp2(1.5f)) < 1e-5f);
        // A dark pixel is not protected.
        ImageBuffer dark = filledImage(30, 20, 0.01f, 0.01f, 0.01f);
        applyVignette(dark, e, frameOf(dark), nullptr);
        // The check has to hold in both directions: without protection 0.01 becomes about 0.0018
        // at -100 and about 0.028 at +100, both further away than 0.003.
        QVERIFY(std::abs(dark.constRow(0)[0] - 0.01f) > 0.003f);
    }

    // On a 303 x 101 frame two pixels at the same normalised distance, one
    // along each axis: the frame-shaped and rectangular contours weigh them
    // alike, the circular one (equal pixel units) darkens the far one more.
    void roundness_data()
    {
        QTest::addColumn<double>("roundness");
        QTest::addColumn<bool>("equal");
        QTest::newRow("0 follows the frame") << 0.0 << true;
        QTest::newRow("-100 is nearly rectangular and symmetric") << -100.0 << true;
        QTest::newRow("100 is circular in pixels") << 100.0 << false;
    }
    void roundness()
    {
        QFETCH(double, roundness);
        QFETCH(bool, equal);
        Effects e = vignetteEffects(VignetteStyle::ColorPriority, -100, 30, 40);
        e.vignetteRoundness = roundness;
        ImageBuffer img = filledImage(303, 101, 0.5f, 0.5f, 0.5f);
        applyVignette(img, e, frameOf(img), nullptr);
        // Column 271 lies 120 pixels from the middle column 151 and row 90 lies 40 pixels from the
        // middle row 50. Divided by the half sizes 151.5 and 50.5 both give 0.792, yet in pixels
        // one is three times as far.
        const float alongX = img.constRow(50)[271 * 3];
        const float alongY = img.constRow(90)[151 * 3];
        // Makes sure the vignette reaches this pixel at all; two untouched pixels would pass the
        // equality below for the wrong reason.
        QVERIFY(alongX < 0.5f);
        if (equal)
            QCOMPARE(alongX, alongY);
        else
            QVERIFY2(alongX < alongY - 0.01f, qPrintable(QStringLiteral("%1 %2").arg(alongX).arg(alongY)));
    }

    // A region render equals the same pixels of the full render.
    void regionMatchesFull_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("roundness");
        QTest::addColumn<double>("scale");
        QTest::newRow("highlight priority, scale 1") << 0 << 0.0 << 1.0;
        QTest::newRow("colour priority, rectangular, scale 0.3") << 1 << -60.0 << 0.3;
        QTest::newRow("paint overlay, round, scale 2") << 2 << 80.0 << 2.0;
    }
    void regionMatchesFull()
    {
        QFETCH(int, style);
        QFETCH(double, roundness);
        QFETCH(double, scale);
        Effects e = vignetteEffects(VignetteStyle(style), -70);
        e.vignetteRoundness = roundness;
        e.vignetteHighlights = 40;
        e.grainAmount = 80;
        e.grainRoughness = 60;
        ImageBuffer full = gradient(160, 120);
        const OutputFrame frame = frameOf(full, scale);
        const QRect region(37, 61, 90, 41);
        // The region has to be cut out before the effects change the full image, or they would be
        // applied to it twice.
        ImageBuffer part = full.copy(region);
        applyVignette(full, e, frame, nullptr);
        applyGrain(full, e, frame, nullptr);
        OutputFrame partFrame = frame;
        // Only the offset moves. The frame keeps its full size and scale, so pixel (0, 0) of the
        // part is worked as frame pixel (37, 61).
        partFrame.offset = region.topLeft();
        applyVignette(part, e, partFrame, nullptr);
        applyGrain(part, e, partFrame, nullptr);
        QVERIFY(identicalBuffers(part, full.copy(region)));
    }

    // Rows are worked four pixels at a time with a scalar tail, so a pixel
    // may fall in either part depending on where its row starts: parts that
    // start one, two and three columns in, over values that stress every
    // branch (black, negatives, NaN, infinities), get the whole render's
    // bits (a NaN matches any NaN).
    void grainPartsOfOddRowsMatchWhole_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::newRow("one column in, tail of one") << 1 << 41;
        QTest::newRow("two columns in, no tail") << 2 << 40;
        QTest::newRow("three columns in, narrower than four") << 3 << 3;
        QTest::newRow("one column, every pixel alone") << 9 << 1;
    }
    void grainPartsOfOddRowsMatchWhole()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        Effects e;
        e.grainAmount = 100;
        e.grainRoughness = 70;
        ImageBuffer full(64, 24);
        // 1e-40 is a subnormal float, and -0.0 differs from 0.0 only in its sign bit, which the
        // memcmp below notices.
        const float odd[] = {0.0f, -0.0f, 0.0004f, 0.25f, 1.0f, 3.0f, -0.5f, float(qQNaN()), float(qInf()), float(-qInf()), 1e-40f};
        float *values = full.data();
        // Stepping by 7 through 11 values visits all of them, and i / 5 shifts the cycle so that
        // pixels get different mixtures. The first pixel takes entries 0, 7 and 3: black, NaN and
        // 0.25.
        for (qint64 i = 0; i < full.pixelCount() * 3; ++i)
            values[i] = odd[std::size_t((i * 7 + i / 5) % qint64(std::size(odd)))];
        const OutputFrame frame = frameOf(full, 0.5);
        // The whole is 64 wide, sixteen groups of four without a tail, so tails occur in the parts
        // only. With left 1 and width 41, column 41 belongs to a group in the whole but is the
        // lone tail pixel of the part.
        const QRect region(left, 5, width, 13);
        ImageBuffer part = full.copy(region);
        applyGrain(full, e, frame, nullptr);
        OutputFrame partFrame = frame;
        partFrame.offset = region.topLeft();
        applyGrain(part, e, partFrame, nullptr);
        const ImageBuffer expected = full.copy(region);
        for (qint64 i = 0; i < part.pixelCount() * 3; ++i) {
            const float got = part.constData()[i];
            const float want = expected.constData()[i];
            // The bits of a NaN may depend on which instructions produced it, so any NaN passes
            // against any other; everything else must match to the bit.
            if (std::isnan(got) && std::isnan(want))
                continue;
            QVERIFY2(std::memcmp(&got, &want, sizeof(float)) == 0,
                     qPrintable(QStringLiteral("value %1: %2, whole %3").arg(i).arg(double(got)).arg(double(want))));
        }
    }

    void grainIsDeterministic()
    {
        Effects e;
        e.grainAmount = 50;
        // Two different photos get the same noise at the same frame pixel:
        // on equal grey patches the results agree.
        ImageBuffer a = filledImage(64, 64, 0.3f, 0.3f, 0.3f);
        // This image differs from the flat one everywhere around the patch, so noise that depended
        // on picture content elsewhere would break the agreement inside it.
        ImageBuffer b = gradient(64, 64);
        for (int y = 20; y < 30; ++y)
            for (int x = 20; x < 30; ++x)
                for (int c = 0; c < 3; ++c)
                    b.row(y)[x * 3 + c] = 0.3f;
        applyGrain(a, e, frameOf(a), nullptr);
        applyGrain(b, e, frameOf(b), nullptr);
        for (int y = 20; y < 30; ++y)
            for (int x = 20; x < 30; ++x)
                QCOMPARE(a.constRow(y)[x * 3], b.constRow(y)[x * 3]);
        // The grain changes pixels, and a different scale changes the pattern.
        QVERIFY(!identicalBuffers(a, filledImage(64, 64, 0.3f, 0.3f, 0.3f)));
        // Same size and same grey as the first image, so the frame scale is the only thing that
        // can make the two results differ.
        ImageBuffer c = filledImage(64, 64, 0.3f, 0.3f, 0.3f);
        applyGrain(c, e, frameOf(c, 0.5), nullptr);
        QVERIFY(!identicalBuffers(a, c));
    }

    // On mid grey (square-root norm 0.5, where the midtone factor is 1) the
    // norm moves by at most the amplitude: 0.1 x amount at full scale, and
    // 0.16 of that at scale 0.1 with size 25.
    void grainAmplitude_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<float>("bound");
        QTest::newRow("full scale") << 1.0 << 0.1f;
        QTest::newRow("scale 0.1 fades to 0.16") << 0.1 << 0.016f;
    }
    void grainAmplitude()
    {
        QFETCH(double, scale);
        QFETCH(float, bound);
        // The grain size is not set, so the 0.016 bound for scale 0.1 relies on the default size.
        // Changing that default means working out the bound again.
        Effects e;
        e.grainAmount = 100;
        e.grainRoughness = 0; // one layer at weight 1: |N| <= 1
        ImageBuffer img = filledImage(200, 200, 0.25f, 0.25f, 0.25f);
        applyGrain(img, e, frameOf(img, scale), nullptr);
        float largest = 0.0f;
        for (qint64 i = 0; i < img.pixelCount(); ++i) {
            // The patch is neutral, so one channel is enough to recover the norm. At full scale it
            // may move between 0.4 and 0.6, that is, the pixel between 0.16 and 0.36.
            const float n = std::sqrt(img.constData()[i * 3]);
            largest = std::max(largest, std::abs(n - 0.5f));
        }
        QVERIFY2(largest <= bound * 1.0001f, qPrintable(QString::number(largest)));
        // The upper bound alone would pass if no grain were added. Among 40,000 pixels some must
        // reach at least half of the amplitude.
        QVERIFY2(largest >= bound * 0.5f, qPrintable(QString::number(largest)));
    }

    void grainOnBlackAndBadValues()
    {
        Effects e;
        e.grainAmount = 100;
        ImageBuffer img = filledImage(40, 40, 0.0f, 0.0f, 0.0f);
        // The index counts floats, not pixels: these three lines hit red, green and blue of pixel
        // 1 in rows 3, 4 and 5. One bad channel thus sits beside two black ones.
        img.row(3)[3] = qQNaN();
        img.row(4)[4] = -1.0f;
        img.row(5)[5] = qInf();
        applyGrain(img, e, frameOf(img), nullptr);
        // Black takes the additive form and never goes negative.
        QVERIFY(img.constRow(10)[30] >= 0.0f);
        // A NaN must come through as NaN rather than turn into an ordinary colour.
        QVERIFY(std::isnan(img.constRow(3)[3]));
    }

    void cancelledLeavesRows()
    {
        // The flag is set before the calls, so not a single row may be worked, with or without
        // kept fields.
        std::atomic<bool> cancel{true};
        Effects e = vignetteEffects(VignetteStyle::ColorPriority, -100);
        e.grainAmount = 100;
        const ImageBuffer original = gradient(50, 40);
        ImageBuffer img = original;
        applyVignette(img, e, frameOf(img), &cancel);
        applyGrain(img, e, frameOf(img), &cancel);
        QVERIFY(identicalBuffers(img, original));

        // A field cut short is not kept.
        EffectFields fields;
        applyVignette(img, e, frameOf(img), &cancel, &fields);
        applyGrain(img, e, frameOf(img), &cancel, &fields);
        QVERIFY(identicalBuffers(img, original));
        // A field stored after a cancelled call would match the same settings next time and be
        // reused with rows that were never filled in.
        QVERIFY(!fields.vignette && !fields.grain);
        QCOMPARE(fields.bytes(), qint64(0));
    }

    // Fields kept from one call to the next give the bytes of the effects
    // made in the call, through changes of the settings, the frame and the
    // size; a field is made again exactly when what it depends on changes.
    void keptFieldsGiveTheSameBytes_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("roundness");
        QTest::addColumn<int>("width");
        QTest::newRow("highlight priority, round, rows of whole fours") << 0 << 0.0 << 64;
        QTest::newRow("colour priority, oval, rows ending in three") << 1 << 40.0 << 67;
        QTest::newRow("paint overlay, rectangular, rows ending in one") << 2 << -50.0 << 65;
        QTest::newRow("highlight priority, rectangular, rows ending in two") << 0 << -80.0 << 66;
    }

    void keptFieldsGiveTheSameBytes()
    {
        QFETCH(int, style);
        QFETCH(double, roundness);
        QFETCH(int, width);
        ImageBuffer source = gradient(width, 45);
        // NaN and infinity in the source are the reason the checks below use sameBytes:
        // identicalBuffers would reject two equal results that contain NaN.
        source.row(3)[4] = std::nanf("");
        source.row(40)[7] = INFINITY;
        Effects e = vignetteEffects(VignetteStyle(style), -60);
        e.vignetteRoundness = roundness;
        e.vignetteHighlights = 30;
        e.grainAmount = 40;
        e.grainRoughness = 50;
        // The frame is larger than the image, which lies wholly inside it: for width 64 it covers
        // columns 5 to 68 of 80 and rows 9 to 53 of 60.
        OutputFrame frame{QSize(width + 16, 60), QPoint(5, 9), 0.4};
        EffectFields fields;
        // Captures by reference, so each call sees the current source, settings and frame, while
        // fields carries over from the step before. The plain render takes no fields and serves as
        // the expected result.
        const auto check = [&](const char *step) {
            ImageBuffer kept = source;
            ImageBuffer plain = source;
            applyVignette(kept, e, frame, nullptr, &fields);
            applyGrain(kept, e, frame, nullptr, &fields);
            applyVignette(plain, e, frame, nullptr);
            applyGrain(plain, e, frame, nullptr);
            // Guards against a comparison in which neither effect did anything.
            QVERIFY2(!sameBytes(plain, source), step);
            QVERIFY2(sameBytes(kept, plain), step);
            // Both effects in one sweep over the rows, from the same fields.
            ImageBuffer swept = source;
            // The vignette pass comes before the grain pass, the same order as the separate calls;
            // the grain works on the pixels the vignette has left.
            runRowPasses(swept,
                         {vignetteRowPass(e, frame, swept.size(), nullptr, fields),
                          grainRowPass(e, frame, swept.size(), nullptr, fields)},
                         nullptr);
            QVERIFY2(sameBytes(swept, plain), step);
        };
        // Holds shared pointers rather than bare addresses, which keeps the old fields alive.
        // Otherwise a new field could be allocated at a freed address and look unchanged.
        struct Kept
        {
            std::shared_ptr<const EffectField> vignette;
            std::shared_ptr<const EffectField> grain;
        } before;
        const auto remember = [&] { before = {fields.vignette, fields.grain}; };

        check("first call");
        QVERIFY(fields.vignette && fields.grain);
        // A field holds one float per pixel, not one per channel: for width 64 that is 2 x 64 x 45
        // x 4 = 23040 bytes.
        QCOMPARE(fields.bytes(), qint64(2 * width * 45 * sizeof(float)));
        remember();
        check("same settings");
        QCOMPARE(fields.vignette, before.vignette);
        QCOMPARE(fields.grain, before.grain);

        // The grain's amount and the vignette's highlight protection are
        // applied to the fields, not part of them.
        e.grainAmount = 80;
        e.vignetteHighlights = 0;
        check("grain amount and highlights");
        QCOMPARE(fields.vignette, before.vignette);
        QCOMPARE(fields.grain, before.grain);

        // Unlike the grain's amount, the vignette's amount is part of its field, so changing it
        // means making the field again.
        e.vignetteAmount = 35;
        check("vignette amount");
        QVERIFY(fields.vignette != before.vignette);
        QCOMPARE(fields.grain, before.grain);
        remember();

        e.grainSize = 70;
        check("grain size");
        QCOMPARE(fields.vignette, before.vignette);
        QVERIFY(fields.grain != before.grain);
        remember();

        // One setting of each effect changes in the same step, so both fields have to be replaced
        // in a single call.
        e.vignetteMidpoint = 20;
        e.grainRoughness = 0;
        check("midpoint and roughness");
        QVERIFY(fields.vignette != before.vignette);
        QVERIFY(fields.grain != before.grain);
        remember();

        // Both effects are worked out at frame coordinates, so moving the image by one column
        // makes both fields stale.
        frame.offset = QPoint(6, 9);
        check("frame offset");
        QVERIFY(fields.vignette != before.vignette);
        QVERIFY(fields.grain != before.grain);
        remember();

        // Vignette distances are relative to the frame size, so the scale leaves its field valid;
        // the grain pattern depends on the scale.
        frame.scale = 0.8;
        check("frame scale");
        QCOMPARE(fields.vignette, before.vignette);
        QVERIFY(fields.grain != before.grain);
        remember();

        // The reverse of the step before: the contour follows the frame size, while the grain
        // looks only at the pixel's place in the frame and the scale.
        frame.fullSize = QSize(width + 30, 70);
        check("frame size");
        QVERIFY(fields.vignette != before.vignette);
        QCOMPARE(fields.grain, before.grain);

        // One column more and one row less. The byte count shows that fields of the new size
        // replaced the old ones instead of being added to them.
        source = gradient(width + 1, 44);
        check("image size");
        QCOMPARE(fields.bytes(), qint64(2 * (width + 1) * 44 * sizeof(float)));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included below
// it.
PK_TEST_CLASS(VignetteGrainTest)
#include "tst_vignettegrain.moc"
