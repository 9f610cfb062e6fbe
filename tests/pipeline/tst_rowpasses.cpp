// Per-pixel stages that run back to back share one sweep over the rows: the
// render gives the very bits that running the stages one after the other
// over the whole image gives, at any width (the four-pixel paths and their
// scalar tails), with masks between the stages or not, for non-finite
// pixels too, and through a stream's cache that keeps a stage input in the
// middle of such a run.
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/tone.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// Bit-for-bit equality, NaNs included.
bool sameBitsAfterSweep(const ImageBuffer &a, const ImageBuffer &b)
{
    return !a.isNull() && a.size() == b.size()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

// The first pixel index whose bits differ, or -1.
qint64 firstDifferentPixel(const ImageBuffer &a, const ImageBuffer &b)
{
    for (qint64 i = 0; i < a.pixelCount() * 3; ++i) {
        if (std::memcmp(a.constData() + i, b.constData() + i, sizeof(float)) != 0)
            return i / 3;
    }
    return -1;
}

// Exposure, the tone table with a master curve, a channel curve and a colour
// pass with every part on: four per-pixel stages in a row.
DevelopSettings sweepEdit()
{
    DevelopSettings s = DevelopSettings::defaults(true);
    // No neighbourhood stage between or after them.
    s.detail.sharpenAmount = 0.0;
    s.detail.colorNoise = 0.0;
    s.detail.luminanceNoise = 0.0;
    s.exposure = 0.45;
    s.contrast = 22.0;
    s.whites = 10.0;
    s.blacks = -6.0;
    s.toneCurve.darks = -12.0;
    s.toneCurve.rgb = {QPointF(0.0, 0.0), QPointF(0.5, 0.56), QPointF(1.0, 1.0)};
    s.toneCurve.red = {QPointF(0.0, 0.0), QPointF(0.5, 0.53), QPointF(1.0, 1.0)};
    s.toneCurve.blue = {QPointF(0.0, 0.04), QPointF(0.6, 0.55), QPointF(1.0, 1.0)};
    s.hsl[1].saturation = 14.0;
    s.hsl[1].luminance = 8.0;
    s.hsl[5].hue = 6.0;
    s.hsl[5].saturation = -12.0;
    s.vibrance = 15.0;
    s.saturation = 5.0;
    s.colorGrading.shadows.hue = 220.0;
    s.colorGrading.shadows.saturation = 18.0;
    s.calibration.redHue = 10.0;
    s.calibration.shadowsTint = 5.0;
    return s;
}

// The same with highlights and shadows, the tone, curve and colour stages
// left out.
DevelopSettings withoutToneAndColour(DevelopSettings s)
{
    const DevelopSettings plain = DevelopSettings::defaults(true);
    s.highlights = s.shadows = 0.0;
    s.contrast = s.whites = s.blacks = 0.0;
    s.toneCurve = plain.toneCurve;
    s.hsl = plain.hsl;
    s.vibrance = s.saturation = 0.0;
    s.colorGrading = plain.colorGrading;
    s.calibration = plain.calibration;
    return s;
}

Mask sweepRadialMask()
{
    Mask mask;
    MaskComponent component;
    component.shape = MaskShape::Radial;
    component.radiusX = 0.4;
    component.radiusY = 0.4;
    mask.components.append(component);
    mask.adjust.exposure = 0.6;
    return mask;
}

// A textured image with, optionally, non-finite and negative pixels spread
// over the four-pixel groups and the scalar tail of the rows.
ImageBuffer sweepInput(int width, int height, bool nonFinite)
{
    ImageBuffer image = pk::test::edgedTexture(width, height);
    if (!nonFinite)
        return image;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[][3] = {{nan, 0.2f, 0.3f}, {0.4f, inf, 0.1f}, {0.3f, 0.2f, -inf}, {nan, nan, nan},
                            {inf, inf, inf},   {-0.2f, 0.5f, 0.1f}, {40.0f, 0.0f, 0.0f}, {-0.0f, 1e-30f, 0.0f}};
    float *px = image.data();
    const qint64 count = image.pixelCount();
    for (qint64 i = 0; i < count; i += 3) {
        const float *v = odd[(i / 3) % 8];
        px[3 * i] = v[0];
        px[3 * i + 1] = v[1];
        px[3 * i + 2] = v[2];
    }
    // The last pixel of every other row, the one the scalar tail takes.
    for (int y = 1; y < height; y += 2) {
        float *last = image.data() + (qint64(y) * width + width - 1) * 3;
        last[0] = nan;
        last[1] = inf;
        last[2] = 0.5f;
    }
    return image;
}

// Dehaze's per-pixel step written out one pixel at a time.
void dehazeOnePixelAtATime(ImageBuffer &image, const stages::Plane &refined, const stages::Plane &dark,
                           const stages::Plane *local, float amount, float A)
{
    const float haze = std::max(0.7f, A);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            float *px = image.data() + (qint64(y) * image.width() + x) * 3;
            const std::size_t i = std::size_t(y) * std::size_t(image.width()) + std::size_t(x);
            const float s = std::clamp((local ? local->values[i] : 0.0f) + amount, -1.0f, 1.0f);
            if (s > 0.0f) {
                const float d = std::min(std::max(0.0f, std::min(refined.values[i], dark.values[i])), A);
                const float tau = std::max(0.2f, 1.0f - 0.95f * s * d / A);
                for (int c = 0; c < 3; ++c) {
                    const float v = (px[c] - A) / tau + A;
                    px[c] = px[c] >= 0.0f ? std::max(0.0f, v) : v;
                }
            } else if (s < 0.0f) {
                const float k = -0.4f * s;
                for (int c = 0; c < 3; ++c)
                    px[c] = px[c] + (haze - px[c]) * k;
            }
        }
    }
}

// Highlights and shadows' per-pixel step written out one pixel at a time.
void highlightsShadowsOnePixelAtATime(ImageBuffer &image, const stages::Plane &base, const stages::Plane *localH,
                                      const stages::Plane *localS, float h, float s)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            float *px = image.data() + (qint64(y) * image.width() + x) * 3;
            const std::size_t i = std::size_t(y) * std::size_t(image.width()) + std::size_t(x);
            const float fx = base.values[i];
            float L = 1.0f;
            const float hh = std::clamp((localH ? localH->values[i] : 0.0f) + h, -1.0f, 1.0f);
            if (hh != 0.0f && fx > 0.45f) {
                const float t = fx <= 1.0f ? (fx - 0.45f) * (fx - 0.45f) / 0.55f : (fx - 1.0f) * 2.0f + 0.55f;
                L = hh * 0.3f * t / fx + 1.0f;
            }
            const float ss = std::clamp((localS ? localS->values[i] : 0.0f) + s, -1.0f, 1.0f);
            if (ss != 0.0f && fx < 0.6f) {
                const float u = 1.0f - fx / 0.6f;
                L = L + ss * (ss > 0.0f ? 1.0f : 0.7f) * u * u;
            }
            if (L != 1.0f) {
                const float m = L > 0.0f ? L * L : 0.0f;
                for (int c = 0; c < 3; ++c)
                    px[c] *= m;
            }
        }
    }
}

// Sharpening's per-pixel step written out one pixel at a time.
void sharpenOnePixelAtATime(ImageBuffer &image, const stages::Plane &luma, const stages::Plane &blurred,
                            const stages::Plane *local, const stages::SharpenStep &step)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float *px = image.data() + (qint64(y) * width + x) * 3;
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const float a = local ? std::max(0.0f, step.localGain * local->values[i] + step.amount) : step.amount;
            if (!(a > 0.0f))
                continue;
            const float e = luma.values[i];
            const float diff = e - blurred.values[i];
            const float ad = std::abs(diff);
            if (ad <= 1e-7f || e <= 0.001f)
                continue;
            const float c = ad / (ad + step.coring) * diff;
            const float cl = c / (std::abs(c) / step.haloLimit + 1.0f);
            float mask = 1.0f;
            if (step.masking > 0.0f) {
                const float *row = blurred.row(y);
                const float gx = row[std::min(x + 1, width - 1)] - row[std::max(x - 1, 0)];
                const float gy = blurred.row(std::min(y + 1, height - 1))[x] - blurred.row(std::max(y - 1, 0))[x];
                const float t = std::clamp(
                    (0.5f * std::sqrt(gx * gx + gy * gy) - step.maskLow) / (step.maskHigh - step.maskLow), 0.0f, 1.0f);
                mask = 1.0f - step.maskFlat * (1.0f - (3.0f - 2.0f * t) * t * t);
            }
            const float q = std::clamp((mask * a * cl + e) / e, 0.5f, 2.0f);
            // A factor that is not a number makes the pixel the quiet NaN.
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = std::isnan(q) ? std::numeric_limits<float>::quiet_NaN() : px[ch] * (q * q);
        }
    }
}

// A plane of width x height with values from lo to hi in a scattered order,
// and, optionally, a NaN, an infinity and a negative value among them.
stages::Plane sweepPlane(int width, int height, float lo, float hi, int seed, bool nonFinite)
{
    stages::Plane plane(width, height);
    for (std::size_t i = 0; i < plane.values.size(); ++i)
        plane.values[i] = lo + (hi - lo) * float((i * 37 + std::size_t(seed) * 11) % 29) / 28.0f;
    if (nonFinite && plane.values.size() > 3) {
        plane.values[1] = std::numeric_limits<float>::quiet_NaN();
        plane.values[2] = std::numeric_limits<float>::infinity();
        plane.values[3] = -0.5f;
    }
    return plane;
}

} // namespace

class RowPassesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sweepEqualsStagesOneByOne_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("masks");
        QTest::addColumn<bool>("nonFinite");
        QTest::addColumn<bool>("highlightsShadows");
        for (const int width : {1, 3, 5, 7, 13, 64}) {
            for (const bool masks : {false, true}) {
                for (const bool nonFinite : {false, true}) {
                    for (const bool tone : {false, true}) {
                        const QByteArray name = QByteArray::number(width) + (masks ? " masks" : " no masks")
                                              + (nonFinite ? " non-finite" : " finite")
                                              + (tone ? " highlights and shadows" : "");
                        QTest::newRow(name.constData()) << width << 9 << masks << nonFinite << tone;
                    }
                }
            }
        }
    }

    void sweepEqualsStagesOneByOne()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, masks);
        QFETCH(bool, nonFinite);
        QFETCH(bool, highlightsShadows);
        const ImageBuffer input = sweepInput(width, height, nonFinite);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        DevelopSettings settings = sweepEdit();
        if (masks)
            settings.masks.append(sweepRadialMask());
        if (highlightsShadows) {
            settings.highlights = -45.0;
            settings.shadows = 35.0;
        }
        const StageFlags flags = stageFlags(settings, facts, RenderOptions());
        QVERIFY(flags.exposure && flags.toneLut && flags.channelCurves && flags.color);
        QCOMPARE(flags.masks, masks);
        QCOMPARE(flags.highlightsShadows, highlightsShadows);
        QVERIFY(!flags.noiseReduction && !flags.localContrast && !flags.dehaze
                && !flags.sharpen && !flags.vignette && !flags.grain);
        const StageFlags before = stageFlags(withoutToneAndColour(settings), facts, RenderOptions());
        QVERIFY(before.exposure && !before.highlightsShadows && !before.toneLut && !before.channelCurves
                && !before.color);

        // The stages up to the tone table, then each of the rest over the
        // whole image in turn.
        ImageBuffer expected = render(input, facts, withoutToneAndColour(settings), RenderOptions());
        QVERIFY(!expected.isNull());
        expected.detach();
        if (highlightsShadows) {
            stages::applyHighlightsShadows(expected, float(settings.highlights / 100.0),
                                           float(settings.shadows / 100.0), nullptr, nullptr, 1.0, false, nullptr);
        }
        stages::applyToneLut(expected,
                             stages::ToneLut(settings.contrast, settings.whites, settings.blacks,
                                             &settings.toneCurve),
                             nullptr, nullptr);
        stages::applyChannelCurves(expected, settings.toneCurve, nullptr);
        stages::applyColor(expected, settings, nullptr);
        // The stages did change the picture, so a render that skipped them
        // could not pass.
        const ImageBuffer untoned = render(input, facts, withoutToneAndColour(settings), RenderOptions());
        QVERIFY(!sameBitsAfterSweep(expected, untoned));

        const ImageBuffer actual = render(input, facts, settings, RenderOptions());
        QVERIFY2(sameBitsAfterSweep(actual, expected),
                 qPrintable(QStringLiteral("first pixel that differs: %1").arg(firstDifferentPixel(actual, expected))));
    }

    // The row passes the stages hand out do what the stages do, at widths
    // that leave every length of scalar tail.
    void rowPassEqualsStage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("nonFinite");
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 finite").arg(width))) << width << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 non-finite").arg(width))) << width << true;
        }
    }

    void rowPassEqualsStage()
    {
        QFETCH(int, width);
        QFETCH(bool, nonFinite);
        const DevelopSettings settings = sweepEdit();
        const ImageBuffer input = sweepInput(width, 5, nonFinite);
        const stages::ToneLut lut(settings.contrast, settings.whites, settings.blacks, &settings.toneCurve);
        // Local highlight amounts of both signs, so that the highlight and
        // shadow branches mix within the four-pixel groups.
        const stages::Plane localHighlights = sweepPlane(width, 5, -0.6f, 0.6f, 4, nonFinite);
        using Stage = std::function<void(ImageBuffer &)>;
        const std::pair<const char *, Stage> plain[] = {
            {"exposure", [&](ImageBuffer &i) { stages::applyExposure(i, settings.exposure, nullptr); }},
            {"tone table", [&](ImageBuffer &i) { stages::applyToneLut(i, lut, nullptr, nullptr); }},
            {"channel curves", [&](ImageBuffer &i) { stages::applyChannelCurves(i, settings.toneCurve, nullptr); }},
            {"colour", [&](ImageBuffer &i) { stages::applyColor(i, settings, nullptr); }},
            {"highlights and shadows",
             [&](ImageBuffer &i) {
                 stages::applyHighlightsShadows(i, -0.5f, 0.4f, &localHighlights, nullptr, 0.5, false, nullptr);
             }},
        };
        const stages::PixelRowPass passes[] = {
            stages::exposureRowPass(settings.exposure), stages::toneLutRowPass(lut),
            stages::channelCurvesRowPass(settings.toneCurve), stages::colorRowPass(settings),
            stages::highlightsShadowsRowPass(input, -0.5f, 0.4f, localHighlights, stages::Plane(), 0.5, false,
                                             nullptr)};
        for (std::size_t k = 0; k < 5; ++k) {
            QVERIFY2(passes[k], plain[k].first);
            ImageBuffer expected = pk::test::deepCopy(input);
            plain[k].second(expected);
            // (Non-finite pixels make highlights and shadows' whole
            // smoothed norm NaN, which leaves every pixel as it is.)
            if (!nonFinite || k < 4)
                QVERIFY2(!sameBitsAfterSweep(expected, input), plain[k].first);
            ImageBuffer actual = pk::test::deepCopy(input);
            for (int y = 0; y < actual.height(); ++y)
                passes[k](actual.data() + qint64(y) * width * 3, width, y);
            QVERIFY2(sameBitsAfterSweep(actual, expected), plain[k].first);
        }
    }

    // Stages that leave the image alone hand out no pass, and a sweep of
    // only such passes leaves the image as it was.
    void emptyPasses()
    {
        const DevelopSettings plain = DevelopSettings::defaults(true);
        QVERIFY(!stages::exposureRowPass(0.0));
        QVERIFY(!stages::exposureRowPass(std::nan("")));
        QVERIFY(!stages::channelCurvesRowPass(plain.toneCurve));
        QVERIFY(!stages::colorRowPass(plain));
        QVERIFY(!stages::highlightsShadowsRowPass(sweepInput(6, 4, false), 0.0f, 0.0f, stages::Plane(),
                                                  stages::Plane(), 1.0, false, nullptr));
        // A local plane of another size is not read: with no amounts the
        // stage has nothing to do.
        QVERIFY(!stages::highlightsShadowsRowPass(sweepInput(6, 4, false), 0.0f, std::nanf(""),
                                                  stages::Plane(5, 4), stages::Plane(), 1.0, false, nullptr));
        const ImageBuffer input = sweepInput(6, 4, true);
        ImageBuffer image = pk::test::deepCopy(input);
        stages::runRowPasses(image, {stages::PixelRowPass(), stages::exposureRowPass(0.0)}, nullptr);
        QVERIFY(sameBitsAfterSweep(image, input));
    }

    // Dehaze's per-pixel step, four pixels at a time with a scalar tail,
    // gives each pixel the bits of the one-pixel form: lifting, flattening
    // and untouched pixels side by side, with and without a local plane.
    void dehazePixelsEqualOnePixelAtATime_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<float>("amount");
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<bool>("nonFinite");
        for (const int width : {1, 3, 4, 5, 7, 17}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 lift").arg(width))) << width << 0.6f << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 flatten").arg(width))) << width << -0.5f << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 local mix").arg(width))) << width << 0.1f << true << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 local mix non-finite").arg(width)))
                << width << 0.0f << true << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 lift non-finite").arg(width))) << width << 1.0f << false << true;
        }
    }

    void dehazePixelsEqualOnePixelAtATime()
    {
        QFETCH(int, width);
        QFETCH(float, amount);
        QFETCH(bool, withLocal);
        QFETCH(bool, nonFinite);
        const int height = 6;
        const ImageBuffer input = sweepInput(width, height, nonFinite);
        const stages::Plane refined = sweepPlane(width, height, -0.1f, 0.9f, 1, nonFinite);
        const stages::Plane dark = sweepPlane(width, height, 0.0f, 0.8f, 2, nonFinite);
        // Local amounts of both signs and zero, so neighbouring pixels take
        // different branches.
        const stages::Plane local = sweepPlane(width, height, -0.8f, 0.8f, 3, nonFinite);
        const float light = 0.85f;

        ImageBuffer expected = pk::test::deepCopy(input);
        dehazeOnePixelAtATime(expected, refined, dark, withLocal ? &local : nullptr, amount, light);
        QVERIFY(!sameBitsAfterSweep(expected, input));
        ImageBuffer actual = pk::test::deepCopy(input);
        stages::dehazePixels(actual, refined, dark, withLocal ? &local : nullptr, amount, light, nullptr);
        QVERIFY2(sameBitsAfterSweep(actual, expected),
                 qPrintable(QStringLiteral("first pixel that differs: %1").arg(firstDifferentPixel(actual, expected))));
    }

    // Highlights and shadows' per-pixel step, four pixels at a time with a
    // scalar tail, gives each pixel the bits of the one-pixel form: smoothed
    // values below, between and above the two ranges, amounts of both signs.
    void highlightsShadowsPixelsEqualOnePixelAtATime_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<float>("highlights");
        QTest::addColumn<float>("shadows");
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<bool>("nonFinite");
        for (const int width : {1, 3, 4, 5, 7, 17}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 recover and lift").arg(width)))
                << width << -0.6f << 0.5f << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 boost and darken").arg(width)))
                << width << 0.7f << -0.4f << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 local mix").arg(width))) << width << 0.0f << 0.2f << true << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 local mix non-finite").arg(width)))
                << width << -0.3f << 0.0f << true << true;
        }
    }

    void highlightsShadowsPixelsEqualOnePixelAtATime()
    {
        QFETCH(int, width);
        QFETCH(float, highlights);
        QFETCH(float, shadows);
        QFETCH(bool, withLocal);
        QFETCH(bool, nonFinite);
        const int height = 6;
        const ImageBuffer input = sweepInput(width, height, nonFinite);
        // Smoothed values from 0 to 1.6 cover every branch.
        const stages::Plane base = sweepPlane(width, height, 0.0f, 1.6f, 5, nonFinite);
        const stages::Plane localH = sweepPlane(width, height, -0.9f, 0.9f, 6, nonFinite);
        const stages::Plane localS = sweepPlane(width, height, -0.7f, 0.7f, 7, nonFinite);
        const stages::Plane *lh = withLocal ? &localH : nullptr;
        const stages::Plane *ls = withLocal ? &localS : nullptr;

        ImageBuffer expected = pk::test::deepCopy(input);
        highlightsShadowsOnePixelAtATime(expected, base, lh, ls, highlights, shadows);
        QVERIFY(!sameBitsAfterSweep(expected, input));
        ImageBuffer actual = pk::test::deepCopy(input);
        stages::highlightsShadowsPixels(actual, base, lh, ls, highlights, shadows, nullptr);
        QVERIFY2(sameBitsAfterSweep(actual, expected),
                 qPrintable(QStringLiteral("first pixel that differs: %1").arg(firstDifferentPixel(actual, expected))));
    }

    // Sharpening's per-pixel step, four pixels at a time between a one-pixel
    // first and tail, gives each pixel the bits of the one-pixel form: with
    // and without the edge mask and local amounts of both signs, at widths
    // that leave every length of tail.
    void sharpenPixelsEqualOnePixelAtATime_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("masking");
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<bool>("nonFinite");
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 unmasked").arg(width))) << width << 0.0 << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 masked").arg(width))) << width << 40.0 << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 masked local").arg(width))) << width << 70.0 << true << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 masked local non-finite").arg(width)))
                << width << 25.0 << true << true;
        }
    }

    void sharpenPixelsEqualOnePixelAtATime()
    {
        QFETCH(int, width);
        QFETCH(double, masking);
        QFETCH(bool, withLocal);
        QFETCH(bool, nonFinite);
        const int height = 5;
        DevelopSettings settings = DevelopSettings::defaults(true);
        settings.detail.sharpenAmount = 60.0;
        settings.detail.sharpenMasking = masking;
        settings.detail.sharpenDetail = 30.0;
        const stages::SharpenStep step = stages::sharpenStep(settings.detail);
        const ImageBuffer input = sweepInput(width, height, nonFinite);
        // Luminances at, below and above the blur, some at or under the
        // darkest that is sharpened; blurred values close enough together
        // that the edge mask's gradients fall on its ramp.
        const stages::Plane luma = sweepPlane(width, height, 0.0f, 0.9f, 8, nonFinite);
        const stages::Plane blurred = sweepPlane(width, height, 0.35f, 0.5f, 9, nonFinite);
        const stages::Plane local = sweepPlane(width, height, -0.8f, 0.6f, 10, nonFinite);
        const stages::Plane *lp = withLocal ? &local : nullptr;

        ImageBuffer expected = pk::test::deepCopy(input);
        sharpenOnePixelAtATime(expected, luma, blurred, lp, step);
        QVERIFY(!sameBitsAfterSweep(expected, input));
        ImageBuffer actual = pk::test::deepCopy(input);
        stages::sharpenPixels(actual, luma, blurred, lp, step, nullptr);
        QVERIFY2(sameBitsAfterSweep(actual, expected),
                 qPrintable(QStringLiteral("first pixel that differs: %1").arg(firstDifferentPixel(actual, expected))));
    }

    // Edits that move the stream cache's kept input into the middle of the
    // per-pixel run and out again: each cached render has the plain
    // render's bits.
    void cachedSweepEqualsPlain()
    {
        const ImageBuffer input = sweepInput(37, 23, false);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        DevelopSettings settings = sweepEdit();
        settings.detail.luminanceNoise = 20.0;
        StageCache cache;
        const std::pair<const char *, std::function<void(DevelopSettings &)>> edits[] = {
            {"first render", [](DevelopSettings &) {}},
            {"vibrance", [](DevelopSettings &s) { s.vibrance = 25.0; }},
            {"vibrance again", [](DevelopSettings &s) { s.vibrance = 30.0; }},
            {"red curve", [](DevelopSettings &s) { s.toneCurve.red[1] = QPointF(0.5, 0.58); }},
            {"red curve again", [](DevelopSettings &s) { s.toneCurve.red[1] = QPointF(0.5, 0.6); }},
            {"contrast", [](DevelopSettings &s) { s.contrast = 30.0; }},
            {"exposure", [](DevelopSettings &s) { s.exposure = 0.6; }},
            {"exposure again", [](DevelopSettings &s) { s.exposure = 0.7; }},
            {"saturation after exposure", [](DevelopSettings &s) { s.saturation = -20.0; }},
        };
        for (const auto &[name, edit] : edits) {
            edit(settings);
            const ImageBuffer cached = renderCached(input, facts, settings, RenderOptions(), cache);
            const ImageBuffer plain = render(input, facts, settings, RenderOptions());
            QVERIFY2(sameBitsAfterSweep(cached, plain), name);
        }
    }
    // Highlights and shadows' reduced-model pass keeps each thread's
    // upsampled rows from one row to the next; rows of another pass (another
    // picture's model, or one made after the first is gone) must never be
    // upsampled from them. Each pass's rows give the plain stage's bits.
    void highlightsShadowsPassesKeepTheirOwnModels_data()
    {
        QTest::addColumn<bool>("interleaved");
        QTest::newRow("two passes' rows taken in turns") << true;
        QTest::newRow("a pass made after another is gone") << false;
    }

    void highlightsShadowsPassesKeepTheirOwnModels()
    {
        QFETCH(bool, interleaved);
        const int width = 61;
        const int height = 47;
        QVERIFY(stages::guidedGeometry(24.0, true).factor > 1);
        const ImageBuffer first = pk::test::edgedTexture(width, height);
        ImageBuffer second = pk::test::deepCopy(first);
        // A second picture: the first turned upside down and darkened.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                second.data()[qint64(y) * width * 3 + x] = first.constData()[qint64(height - 1 - y) * width * 3 + x] * 0.6f;
        const auto expectedOf = [](const ImageBuffer &input) {
            ImageBuffer out = pk::test::deepCopy(input);
            stages::applyHighlightsShadows(out, -0.7f, 0.5f, nullptr, nullptr, 1.0, true, nullptr);
            return out;
        };
        const auto passOf = [](const ImageBuffer &input) {
            return stages::highlightsShadowsRowPass(input, -0.7f, 0.5f, stages::Plane(), stages::Plane(), 1.0, true,
                                                    nullptr);
        };
        const ImageBuffer expectedFirst = expectedOf(first);
        const ImageBuffer expectedSecond = expectedOf(second);
        QVERIFY(!sameBitsAfterSweep(expectedFirst, first));
        QVERIFY(!sameBitsAfterSweep(expectedSecond, expectedFirst));

        ImageBuffer actualFirst = pk::test::deepCopy(first);
        ImageBuffer actualSecond = pk::test::deepCopy(second);
        if (interleaved) {
            const stages::PixelRowPass a = passOf(first);
            const stages::PixelRowPass b = passOf(second);
            QVERIFY(a && b);
            for (int y = 0; y < height; ++y) {
                a(actualFirst.data() + qint64(y) * width * 3, width, y);
                b(actualSecond.data() + qint64(y) * width * 3, width, y);
            }
        } else {
            {
                const stages::PixelRowPass a = passOf(first);
                QVERIFY(a);
                for (int y = 0; y < height; ++y)
                    a(actualFirst.data() + qint64(y) * width * 3, width, y);
            }
            const stages::PixelRowPass b = passOf(second);
            QVERIFY(b);
            for (int y = 0; y < height; ++y)
                b(actualSecond.data() + qint64(y) * width * 3, width, y);
        }
        QVERIFY(sameBitsAfterSweep(actualFirst, expectedFirst));
        QVERIFY(sameBitsAfterSweep(actualSecond, expectedSecond));
    }
};

PK_TEST_CLASS(RowPassesTest)
#include "tst_rowpasses.moc"
