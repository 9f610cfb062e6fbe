// Region renders: a region is rendered from the part of the source it reads
// (widened by the halos of the neighbourhood stages) and equals the same part
// of the whole render; stage mixes that read the whole picture and unusable
// regions give what the whole picture gives, as before.
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "regionpixels.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::sameValues;

namespace {

// Builds a smooth ramp, brighter to the right and downwards, with a fine checker on top. The ramp
// makes a shifted region show up as a difference, and the checker gives the neighbourhood stages
// detail to work on. At the sizes used here the values stay inside 0..1: the ramp ends below 0.85,
// so red peaks below 0.85 * 1.1 + 0.04 = 0.975.
ImageBuffer texturedImage(int width, int height)
{
    ImageBuffer image(width, height);
    float *px = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Three floats per pixel, rows packed without padding. The index is worked out in
            // std::size_t so that the product cannot overflow an int for a large picture.
            float *p = px + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            const float base = 0.05f + 0.6f * float(x) / float(width) + 0.2f * float(y) / float(height);
            // Integer division makes cells 3 pixels wide and 5 high: x = 4, y = 6 gives 1 + 1 = 2,
            // which is even, so -0.04; x = 4, y = 2 gives 1 + 0 = 1, so +0.04.
            const float pattern = ((x / 3 + y / 5) % 2) ? 0.04f : -0.04f;
            p[0] = base * 1.1f + pattern;
            // Green takes the pattern scaled by x % 7, and blue takes it with the opposite sign,
            // so the channels differ in local detail and not just in level.
            p[1] = base + pattern * float(x % 7) / 7.0f;
            p[2] = base * 0.8f - pattern;
        }
    return image;
}

// Soft-edged squares in green and blue; red carries them magnified by
// redScale about the centre, as a lens whose red image is larger gives.
ImageBuffer aberratedImage(int width, int height, double redScale)
{
    // The product of two sines with a period of 24 pixels changes sign every 12 pixels, which
    // gives the squares; tanh with a gain of 4 flattens their insides and leaves a soft edge.
    // Values run from about 0.10 to 0.80, so nothing clips.
    const auto pattern = [](double x, double y) {
        const double s = std::sin(2.0 * std::numbers::pi * x / 24.0) * std::sin(2.0 * std::numbers::pi * y / 24.0);
        return float(0.45 + 0.35 * std::tanh(4.0 * s));
    };
    ImageBuffer image(width, height);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        float *p = image.row(y);
        for (int x = 0; x < width; ++x) {
            // Positions are pixel centres, measured from the middle of the picture at width / 2,
            // so the magnification is symmetric about the true centre.
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Dividing the distance by redScale while sampling enlarges the red image: what green
            // shows at distance d, red shows at d * redScale. With a scale of 1.006 and a width of
            // 420, a feature at the left or right edge, 210 pixels out, moves by about 1.26
            // pixels.
            p[x * 3] = pattern(cx + (px - cx) / redScale, cy + (py - cy) / redScale);
            p[x * 3 + 1] = pattern(px, py);
            // Blue keeps green's geometry, so red is the one channel with a misfit in scale; the
            // faint ramp makes blue differ from side to side.
            p[x * 3 + 2] = 0.8f * pattern(px, py) + 0.1f * float(x) / float(width);
        }
    }
    return image;
}

// The base that the other mixes build on: colour and tone settings, with one extra group added by
// name. A name without a branch, such as "per-pixel stages", gives the bare base, so a misspelt
// name silently drops the extra group instead of failing.
DevelopSettings mix(const QString &name)
{
    DevelopSettings s = DevelopSettings::defaults(false);
    s.whiteBalance = WhiteBalanceMode::Custom;
    s.temperature = 6300.0;
    s.exposure = 0.4;
    s.contrast = 20.0;
    s.toneCurve.red = {QPointF(0, 0), QPointF(0.5, 0.56), QPointF(1, 1)};
    s.vibrance = 15.0;
    s.hsl[5].saturation = -20.0;
    if (name == QLatin1String("per-pixel stages and post-crop effects")) {
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
    } else if (name == QLatin1String("with clarity and sharpening")) {
        s.clarity = 30.0;
        s.detail.sharpenAmount = 50.0;
    } else if (name == QLatin1String("with lens vignetting")) {
        s.lens.vignetteAmount = 40.0;
    }
    return s;
}

// Changes only the crop, transform and lens distortion settings, in place, so it can follow any of
// the mixes. "none" has no branch and leaves the settings as they are.
void applyGeometryVariant(DevelopSettings &s, const QString &name)
{
    if (name == QLatin1String("rotated")) {
        s.crop.angle = 7.0;
    } else if (name == QLatin1String("cropped")) {
        s.crop.enabled = true;
        s.crop.left = 0.1;
        s.crop.top = 0.2;
        s.crop.right = 0.85;
        s.crop.bottom = 0.9;
    } else if (name == QLatin1String("quarter turn, flipped and cropped")) {
        // Top and bottom keep their defaults, so the crop cuts along one axis only, and by unequal
        // amounts (0.15 and 0.05). A turn or flip applied in the wrong order would therefore land
        // on other pixels.
        s.crop.orientation = 90;
        s.crop.flipHorizontal = true;
        s.crop.enabled = true;
        s.crop.left = 0.15;
        s.crop.right = 0.95;
    } else if (name == QLatin1String("perspective and distortion")) {
        s.transform.vertical = 20.0;
        s.lens.distortion = 15.0;
    }
}

// The per-pixel mix with one group of neighbourhood stages added, or with a
// stage that reads the whole picture or a pixel's place in it.
DevelopSettings neighbourhoodMix(const QString &name)
{
    DevelopSettings s = mix(QStringLiteral("per-pixel stages"));
    // The halo groups below are separate ifs, not an else chain, so that this one name switches
    // them all on together, while a group's own name switches on just that group.
    const bool all = name == QLatin1String("every halo stage");
    if (all || name == QLatin1String("noise reduction")) {
        s.detail.luminanceNoise = 40.0;
        s.detail.colorNoise = 50.0;
    }
    if (all || name == QLatin1String("highlights and shadows")) {
        s.highlights = -50.0;
        s.shadows = 40.0;
    }
    if (all || name == QLatin1String("texture and clarity")) {
        s.texture = 30.0;
        s.clarity = -25.0;
    }
    // Sharpening with masking and the post-crop effects have no name of their own in this
    // function; they come in only with the full mix.
    if (all) {
        s.detail.sharpenAmount = 60.0;
        s.detail.sharpenMasking = 30.0;
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
    }
    // These four are exclusive and stay out of "every halo stage". Dehaze and chromatic aberration
    // need figures taken from the whole picture, so the test expects no partial read for them; the
    // spot and the mask can still be rendered from a part. Each also sets one neighbourhood stage,
    // so that a halo is in play.
    if (name == QLatin1String("dehaze")) {
        s.dehaze = 30.0;
        s.clarity = 20.0;
    } else if (name == QLatin1String("chromatic aberration")) {
        s.lens.removeChromaticAberration = true;
        s.detail.sharpenAmount = 40.0;
    } else if (name == QLatin1String("a spot")) {
        Spot spot;
        spot.center = QPointF(0.2, 0.3);
        spot.source = QPointF(0.7, 0.6);
        spot.radius = 0.05;
        s.spots.append(spot);
        s.texture = 20.0;
    } else if (name == QLatin1String("a mask")) {
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Linear;
        mask.components.append(c);
        mask.adjust.exposure = 0.5;
        s.masks.append(mask);
        s.highlights = -30.0;
    }
    return s;
}

// Centre and source are fractions of the picture's width and height. The feather is fixed, so the
// mixes differ only in mode, place and size.
Spot spotAt(SpotMode mode, QPointF centre, QPointF source, double radius)
{
    Spot spot;
    spot.mode = mode;
    spot.center = centre;
    spot.source = source;
    spot.radius = radius;
    spot.feather = 40.0;
    return spot;
}

// Position is a fraction of the picture, as for spots. Feather and flow are fixed below full
// strength, so that overlapping dabs build up gradually and errors in their placing show in the
// values.
BrushDab dabAt(double x, double y, double radius, bool erase = false)
{
    BrushDab dab;
    dab.x = x;
    dab.y = y;
    dab.radius = radius;
    dab.feather = 60.0;
    dab.flow = 80.0;
    dab.erase = erase;
    return dab;
}

// Masks and spots laid over the whole picture, with neighbourhood stages
// after them: each mix names what it puts where.
DevelopSettings localMix(const QString &name)
{
    // As in mix(), an unknown name falls through to the bare base without masks or spots;
    // masksAndSpotsRenderFromAPart() checks for that before it renders.
    DevelopSettings s = mix(QStringLiteral("per-pixel stages"));
    if (name == QLatin1String("radial mask")) {
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Radial;
        c.center = QPointF(0.45, 0.4);
        c.radiusX = 0.2;
        c.radiusY = 0.3;
        c.angle = 25.0;
        c.feather = 70.0;
        mask.components.append(c);
        mask.adjust.exposure = 0.7;
        mask.adjust.temperature = 30.0;
        mask.adjust.clarity = 40.0;
        s.masks.append(mask);
        s.highlights = -30.0;
    } else if (name == QLatin1String("linear mask with local detail")) {
        // Unlike the radial mix, this one sets local sharpness and noise, adjustments that read
        // neighbouring pixels, at less than the full mask amount, next to global sharpening.
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Linear;
        c.p0 = QPointF(0.1, 0.2);
        c.p1 = QPointF(0.8, 0.7);
        mask.components.append(c);
        mask.amount = 70.0;
        mask.adjust.sharpness = 50.0;
        mask.adjust.noise = 40.0;
        mask.adjust.saturation = -30.0;
        mask.adjust.shadows = 35.0;
        s.masks.append(mask);
        s.detail.sharpenAmount = 30.0;
    } else if (name == QLatin1String("brush mask with automatic masking")) {
        Mask mask;
        MaskComponent brush;
        brush.shape = MaskShape::Brush;
        brush.autoMask = true;
        brush.density = 80.0;
        // The erasing dab comes after the painted ones around it. The last dab lies by itself near
        // (0.9, 0.85), so the bottom-right corner region has brush cover of its own, while the
        // others gather around the middle region.
        brush.dabs = {dabAt(0.3, 0.3, 0.06), dabAt(0.45, 0.45, 0.08), dabAt(0.55, 0.5, 0.05),
                      dabAt(0.5, 0.48, 0.03, true), dabAt(0.9, 0.85, 0.1)};
        mask.components.append(brush);
        // A second component takes a small ellipse out of the brushed area. It is centred in the
        // middle region, so the combining of components is exercised inside a rendered part.
        MaskComponent cut;
        cut.shape = MaskShape::Radial;
        cut.combine = MaskCombine::Subtract;
        cut.center = QPointF(0.5, 0.5);
        cut.radiusX = 0.05;
        cut.radiusY = 0.08;
        mask.components.append(cut);
        mask.adjust.exposure = -0.6;
        mask.adjust.texture = 50.0;
        s.masks.append(mask);
        s.texture = 10.0;
    } else if (name == QLatin1String("two masks, inverted and intersected")) {
        Mask first;
        MaskComponent radial;
        radial.shape = MaskShape::Radial;
        // Inverting the radial shape puts the adjustment mostly outside the ellipse, so regions
        // far from its centre are affected as well.
        radial.invert = true;
        radial.center = QPointF(0.6, 0.55);
        first.components.append(radial);
        first.adjust.exposure = -0.4;
        first.adjust.highlights = -50.0;
        s.masks.append(first);
        Mask second;
        MaskComponent linear;
        linear.p0 = QPointF(0.0, 0.0);
        linear.p1 = QPointF(1.0, 1.0);
        second.components.append(linear);
        MaskComponent brush;
        brush.shape = MaskShape::Brush;
        brush.combine = MaskCombine::Intersect;
        brush.invert = true;
        brush.dabs = {dabAt(0.5, 0.45, 0.1), dabAt(0.2, 0.7, 0.05)};
        second.components.append(brush);
        second.adjust.colorHue = 200.0;
        second.adjust.colorSaturation = 40.0;
        second.adjust.contrast = 30.0;
        s.masks.append(second);
        s.clarity = 20.0;
    } else if (name == QLatin1String("heal spot inside the region")) {
        // Centre and source both lie inside the middle region, x 0.4..0.6 and y 0.375..0.625, so
        // the spot calls for little beyond the region itself.
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.5, 0.5), QPointF(0.46, 0.43), 0.02));
        s.texture = 20.0;
    } else if (name == QLatin1String("clone spot across the region's edge")) {
        // The centre sits on the middle region's right edge at x = 0.6, so only part of the circle
        // is visible there, but its source at (0.8, 0.3) must still be read.
        s.spots.append(spotAt(SpotMode::Clone, QPointF(0.6, 0.5), QPointF(0.8, 0.3), 0.04));
        s.clarity = 20.0;
    } else if (name == QLatin1String("spot with its source outside the region")) {
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.5, 0.45), QPointF(0.1, 0.12), 0.03));
        s.highlights = -20.0;
    } else if (name == QLatin1String("spot whose source another spot changed")) {
        // A chain of two spots. The second copies from (0.15, 0.8), which is the first one's
        // centre, so the middle region depends on the first spot's own source at (0.3, 0.93) too.
        // Growing the part for the visible spot alone would miss it. The feeding spot has to be
        // appended first.
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.15, 0.8), QPointF(0.3, 0.93), 0.03));
        s.spots.append(spotAt(SpotMode::Clone, QPointF(0.5, 0.55), QPointF(0.15, 0.8), 0.03));
        s.detail.sharpenAmount = 40.0;
    } else if (name == QLatin1String("spot with its source beyond the picture")) {
        // A source at x = 1.2 has no pixels of its own. The data expects the part to reach the
        // picture's right edge for it.
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.55, 0.45), QPointF(1.2, 0.45), 0.03));
        s.detail.luminanceNoise = 30.0;
    } else if (name == QLatin1String("spot far from the region")) {
        // Neither the centre nor the source is near the middle region, so this spot should not
        // make the part grow; the data checks that the area around its source is left out.
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.1, 0.1), QPointF(0.9, 0.9), 0.03));
        s.texture = 20.0;
    } else if (name == QLatin1String("masks and spots with every halo stage")) {
        // Calls itself for two of the mixes above, one level deep. From the brush mix only the
        // masks are taken; its global texture setting is not, and texture is set anew below.
        s = localMix(QStringLiteral("radial mask"));
        const DevelopSettings brush = localMix(QStringLiteral("brush mask with automatic masking"));
        s.masks.append(brush.masks);
        s.spots.append(spotAt(SpotMode::Heal, QPointF(0.5, 0.5), QPointF(0.2, 0.25), 0.025));
        // Here the order is the reverse of the chained mix: the spot that changes the other's
        // source comes second. Swapping the two lines would test a different dependence.
        s.spots.append(spotAt(SpotMode::Clone, QPointF(0.2, 0.25), QPointF(0.3, 0.1), 0.02));
        s.detail.luminanceNoise = 30.0;
        s.detail.colorNoise = 40.0;
        s.detail.sharpenAmount = 50.0;
        s.texture = 20.0;
        s.effects.vignetteAmount = -20.0;
    }
    return s;
}

} // namespace

// Each render test takes a whole render as its reference, renders the region with otherwise equal
// settings and compares it with the same rectangle cut from the whole. Qt Test calls a slot once
// per row of the slot with the same name and the suffix _data, and the QFETCH types must match the
// columns. The last two tests check geometrySourceRect() directly.
class TestRegionRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void regionEqualsThatPartOfTheWhole_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        // Regions are fractions of the rendered output, after crop and turn, not of the source. On
        // an uncropped 240 by 160 picture the middle one is x 90 to 150 and y 40 to 120.
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.25, 0.25)},
            {"bottom-right corner", QRectF(0.75, 0.75, 0.25, 0.25)},
            {"middle", QRectF(0.375, 0.25, 0.25, 0.5)},
        };
        // The full product gives 3 * 5 * 3 * 2 = 90 rows, so the row name carries all four values
        // to tell a failing case apart.
        for (const char *stages : {"per-pixel stages", "with clarity and sharpening", "with lens vignetting"}) {
            for (const char *geometry : {"none", "rotated", "cropped", "quarter turn, flipped and cropped",
                                         "perspective and distortion"}) {
                for (const auto &[where, region] : regions) {
                    for (bool fast : {false, true}) {
                        QTest::addRow("%s, %s, %s%s", stages, geometry, where, fast ? ", fast" : "")
                            << QString::fromLatin1(stages) << QString::fromLatin1(geometry) << region << fast;
                    }
                }
            }
        }
        // The post-crop effects are laid over the whole frame; regions whose
        // edges fall on whole pixels see the same frame.
        QTest::newRow("post-crop effects, middle")
            << QStringLiteral("per-pixel stages and post-crop effects") << QStringLiteral("none")
            << QRectF(0.25, 0.25, 0.5, 0.5) << false;
        // At 240 by 160 this is x 180 to 240 and y 0 to 40, all whole numbers. Other fractions
        // could round the region's frame differently from the whole one and shift the effects.
        QTest::newRow("post-crop effects, corner")
            << QStringLiteral("per-pixel stages and post-crop effects") << QStringLiteral("none")
            << QRectF(0.75, 0.0, 0.25, 0.25) << true;
        // Unusable regions: the geometry stage's clamping, as before.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("region outside the picture") << QStringLiteral("per-pixel stages")
                                                    << QStringLiteral("rotated") << QRectF(1.5, 1.5, 0.5, 0.5)
                                                    << false;
        QTest::newRow("empty region") << QStringLiteral("per-pixel stages") << QStringLiteral("cropped")
                                      << QRectF(0.2, 0.2, 0.0, 0.0) << false;
        // Only x is NaN; width and height are ordinary, so the rectangle still counts as valid and
        // has to be caught by a separate check on x.
        QTest::newRow("region with a NaN edge") << QStringLiteral("per-pixel stages")
                                                << QStringLiteral("none") << QRectF(nan, 0.2, 0.3, 0.3) << false;
    }

    void regionEqualsThatPartOfTheWhole()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        // Static, so the picture is built once and shared by all rows. It is const, and each row
        // makes its own settings, so rows do not affect one another.
        static const ImageBuffer image = texturedImage(240, 160);
        const SourceFacts facts{false, 5500.0, 0.0, 1.0};
        DevelopSettings settings = mix(stages);
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        // Set only after the whole render, which relies on the default region of RenderOptions.
        // The same options object serves both renders, so the region is the one difference between
        // them.
        options.region = region;
        const ImageBuffer part = render(image, facts, settings, options);
        QVERIFY(!part.isNull());
        // isValid() is true when width and height are above zero, so it rejects the empty region
        // but lets the NaN row through; isfinite() stops that one. Both are expected to give the
        // whole frame. The region at 1.5 passes both checks, and regionPixels() works out its
        // rectangle.
        const bool usable = region.isValid() && std::isfinite(region.x());
        const QRect rect = usable ? pk::test::regionPixels(region, whole.size()) : QRect(QPoint(0, 0), whole.size());
        // Compared before the values, so that a region of the wrong size is reported as such; a
        // failed QCOMPARE leaves the function at once.
        QCOMPARE(part.size(), rect.size());
        QVERIFY(sameValues(part, whole.copy(rect)));
    }

    void neighbourhoodStagesRenderFromAPart_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<double>("scale");
        // Whether the render reads only a part of the source.
        QTest::addColumn<bool>("partial");
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.2, 0.25)},
            {"bottom-right corner", QRectF(0.8, 0.75, 0.2, 0.25)},
            {"middle", QRectF(0.4, 0.375, 0.2, 0.25)},
        };
        // The flag is the expected answer to whether regionSourceRect() finds a part. A new mix
        // whose stages need whole-picture figures belongs here with false, otherwise the
        // comparison in the test fails.
        const QList<std::pair<const char *, bool>> mixes = {
            {"noise reduction", true},      {"highlights and shadows", true},
            {"texture and clarity", true},  {"every halo stage", true},
            {"dehaze", false},              {"chromatic aberration", false},
            {"a spot", true},               {"a mask", true},
        };
        for (const auto &[stages, partial] : mixes) {
            for (const char *geometry : {"none", "rotated", "quarter turn, flipped and cropped"}) {
                for (int i = 0; i < regions.size(); ++i) {
                    // Fast mode is tried on the bottom-right corner alone, which covers it for
                    // each mix and geometry without doubling the rows.
                    const bool fast = i == 1;
                    QTest::addRow("%s, %s, %s%s", stages, geometry, regions[i].first, fast ? ", fast" : "")
                        << QString::fromLatin1(stages) << QString::fromLatin1(geometry) << regions[i].second
                        << fast << (std::strcmp(stages, "every halo stage") == 0 ? 0.5 : 1.0) << partial;
                }
            }
        }
        // Other radius scales change the halos and the block grid.
        for (double scale : {0.35, 0.2}) {
            for (bool fast : {false, true}) {
                QTest::addRow("every halo stage, rotated, middle, radius scale %g%s", scale, fast ? ", fast" : "")
                    << QStringLiteral("every halo stage") << QStringLiteral("rotated")
                    << QRectF(0.45, 0.3, 0.15, 0.3) << fast << scale << true;
            }
        }
    }

    void neighbourhoodStagesRenderFromAPart()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        QFETCH(double, scale);
        QFETCH(bool, partial);
        static const ImageBuffer image = texturedImage(400, 280);
        // The last field is the radius scale from the data row; it must be the same for both
        // renders and for regionSourceRect(), or they would work with different halos.
        const SourceFacts facts{false, 5500.0, 0.0, scale};
        DevelopSettings settings = neighbourhoodMix(stages);
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        options.region = region;
        const QRect read = regionSourceRect(image.size(), facts, settings, options);
        // A null rectangle means that the whole source is read. Checking this apart from the
        // pixels matters: a render that quietly fell back to the whole picture would still give
        // the right values.
        QCOMPARE(!read.isNull(), partial);
        if (partial) {
            // The part must lie inside the picture and be smaller in at least one direction. One
            // is enough, because a turned region with its halos may span the full width or height.
            QVERIFY(QRect(QPoint(0, 0), image.size()).contains(read));
            QVERIFY(read.width() < image.width() || read.height() < image.height());
        }
        const ImageBuffer part = render(image, facts, settings, options);
        QVERIFY(!part.isNull());
        const QRect rect = pk::test::regionPixels(region, whole.size());
        QCOMPARE(part.size(), rect.size());
        const ImageBuffer expected = whole.copy(rect);
        // A partial render may differ by one step in the converted image: 128 against 129 passes,
        // 128 against 130 fails. Rows that read the whole picture are held to the stricter check
        // below.
        QVERIFY2(pk::test::largestCodeDifference(part.toQImage(), expected.toQImage()) <= 1, qPrintable(stages));
        // The whole-frame path gives the very same values.
        if (!partial)
            QVERIFY(sameValues(part, expected));
    }

    // Masks and spots are laid out over the whole picture: a region renders
    // them from a part, grown by the spots whose circles feed it, and gives
    // the same values as the same part of the whole render.
    void masksAndSpotsRenderFromAPart_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        // A source pixel (normalised) that the part must hold; none outside
        // 0..1.
        QTest::addColumn<QPointF>("mustRead");
        // A source pixel it need not hold; none outside 0..1.
        QTest::addColumn<QPointF>("neednotRead");
        // A negative x marks a row without such a pixel; the test looks only at the sign of x
        // before it uses the point.
        const QPointF none(-1.0, -1.0);
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.25, 0.25)},
            {"bottom-right corner", QRectF(0.75, 0.75, 0.25, 0.25)},
            {"middle", QRectF(0.4, 0.375, 0.2, 0.25)},
        };
        for (const char *masks : {"radial mask", "linear mask with local detail",
                                  "brush mask with automatic masking", "two masks, inverted and intersected"}) {
            for (const char *geometry : {"none", "rotated", "quarter turn, flipped and cropped"}) {
                for (int i = 0; i < regions.size(); ++i) {
                    // Fast mode falls on the middle region here, not on the bottom-right corner as
                    // in the neighbourhood test.
                    const bool fast = i == 2;
                    QTest::addRow("%s, %s, %s%s", masks, geometry, regions[i].first, fast ? ", fast" : "")
                        << QString::fromLatin1(masks) << QString::fromLatin1(geometry) << regions[i].second
                        << fast << none << none;
                }
            }
        }
        // The spots against the middle region (source x 0.4..0.6, y
        // 0.375..0.625 without geometry).
        const QRectF middle = regions[2].second;
        // After the name come the point that must be read and the point that must not. For most
        // spots the first is the spot's source; for the chain it is the source of the feeding
        // spot, and for the source beyond the picture it is a point in the last column.
        const QList<std::tuple<const char *, QPointF, QPointF>> spots = {
            {"heal spot inside the region", QPointF(0.46, 0.43), none},
            {"clone spot across the region's edge", QPointF(0.8, 0.3), none},
            {"spot with its source outside the region", QPointF(0.1, 0.12), none},
            {"spot whose source another spot changed", QPointF(0.3, 0.93), none},
            {"spot with its source beyond the picture", QPointF(0.999, 0.45), none},
            {"spot far from the region", none, QPointF(0.9, 0.9)},
        };
        for (const auto &[stages, read, skip] : spots) {
            for (const char *geometry : {"none", "rotated"}) {
                for (bool fast : {false, true}) {
                    QTest::addRow("%s, %s%s", stages, geometry, fast ? ", fast" : "")
                        << QString::fromLatin1(stages) << QString::fromLatin1(geometry) << middle << fast
                        << read << skip;
                }
            }
        }
        for (const auto &[where, region] : regions) {
            QTest::addRow("masks and spots with every halo stage, rotated, %s", where)
                << QStringLiteral("masks and spots with every halo stage") << QStringLiteral("rotated") << region
                << false << none << none;
        }
    }

    void masksAndSpotsRenderFromAPart()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        QFETCH(QPointF, mustRead);
        QFETCH(QPointF, neednotRead);
        static const ImageBuffer image = texturedImage(400, 280);
        // Half the radii, so that the halos leave a part of this small picture.
        const SourceFacts facts{false, 5500.0, 0.0, 0.5};
        DevelopSettings settings = localMix(stages);
        // Guards against a stage name that localMix() does not know: without masks or spots the
        // rest of the test could pass and prove nothing.
        QVERIFY(!settings.masks.isEmpty() || !settings.spots.isEmpty());
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        options.region = region;
        const QRect read = regionSourceRect(image.size(), facts, settings, options);
        QVERIFY(!read.isNull());
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(read));
        QVERIFY(read.width() < image.width() || read.height() < image.height());
        // Truncates a fraction to a source pixel: (0.999, 0.45) on 400 by 280 becomes (399, 126).
        // A fraction of exactly 1.0 would give 400, one past the last column, which no rectangle
        // inside the picture contains.
        const auto pixel = [&](const QPointF &p) {
            return QPoint(int(p.x() * image.width()), int(p.y() * image.height()));
        };
        if (mustRead.x() >= 0.0)
            QVERIFY(read.contains(pixel(mustRead)));
        // For the far spot this is pixel (360, 252), while the middle region ends near x = 240 and
        // y = 175 without geometry. The halos may widen the part, but not as far as that.
        if (neednotRead.x() >= 0.0)
            QVERIFY(!read.contains(pixel(neednotRead)));

        const ImageBuffer part = render(image, facts, settings, options);
        QVERIFY(!part.isNull());
        const QRect rect = pk::test::regionPixels(region, whole.size());
        QCOMPARE(part.size(), rect.size());
        QVERIFY(sameValues(part, whole.copy(rect)));
    }

    // Lens corrections are centred on the whole picture: vignetting and
    // defringing render from a part as they are; the chromatic-aberration
    // correction does through a stream's cache, which keeps the scales
    // estimated from the whole picture.
    void lensCorrectionsRenderFromAPart_data()
    {
        QTest::addColumn<QString>("lens");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.25, 0.25)},
            {"bottom-right corner", QRectF(0.75, 0.75, 0.25, 0.25)},
            {"middle", QRectF(0.4, 0.375, 0.2, 0.25)},
        };
        for (const char *lens : {"vignetting", "defringing", "chromatic aberration",
                                 "every lens correction with masks, spots and dehaze"}) {
            for (const char *geometry : {"none", "rotated", "perspective and distortion"}) {
                for (int i = 0; i < regions.size(); ++i) {
                    const bool fast = i == 1;
                    QTest::addRow("%s, %s, %s%s", lens, geometry, regions[i].first, fast ? ", fast" : "")
                        << QString::fromLatin1(lens) << QString::fromLatin1(geometry) << regions[i].second << fast;
                }
            }
        }
    }

    void lensCorrectionsRenderFromAPart()
    {
        QFETCH(QString, lens);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        // Red is magnified by 1.006, so the chromatic-aberration estimate has something to find;
        // the plain textured picture has no such difference in scale between its channels.
        static const ImageBuffer image = aberratedImage(420, 300, 1.006);
        const SourceFacts facts{false, 5500.0, 0.0, 0.5};
        DevelopSettings settings = mix(QStringLiteral("per-pixel stages"));
        // Two names switch the correction on: "chromatic aberration" and the combined mix that
        // starts with "every". The combined mix also passes through the vignetting and defringing
        // branches below.
        const bool aberration = lens.startsWith(QLatin1String("chromatic")) || lens.startsWith(QLatin1String("every"));
        if (lens == QLatin1String("vignetting") || lens.startsWith(QLatin1String("every"))) {
            settings.lens.vignetteAmount = 50.0;
            settings.lens.vignetteMidpoint = 30.0;
        }
        if (lens == QLatin1String("defringing") || lens.startsWith(QLatin1String("every"))) {
            settings.lens.defringePurpleAmount = 12.0;
            settings.lens.defringeGreenAmount = 8.0;
            settings.clarity = 20.0;
        }
        settings.lens.removeChromaticAberration = aberration;
        if (lens.startsWith(QLatin1String("every"))) {
            // Only masks and spots are copied. The other settings of that mix, such as noise
            // reduction and highlights, stay out.
            const DevelopSettings local = localMix(QStringLiteral("masks and spots with every halo stage"));
            settings.masks = local.masks;
            settings.spots = local.spots;
            settings.dehaze = 25.0;
            settings.detail.sharpenAmount = 40.0;
        }
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        options.region = region;
        const QRect rect = pk::test::regionPixels(region, whole.size());
        const ImageBuffer expected = whole.copy(rect);

        // Where the geometry lets the region come from a part of the source,
        // without a cache only a render that needs nothing from the whole
        // picture reads a part.
        GeometryRequest request;
        // Asks the geometry stage alone, with the same region and mode, whether a part would do.
        // This keeps the reasons apart: geometry may rule out a part, or a later stage may need
        // the whole picture.
        request.region = region;
        request.fast = fast;
        const bool geometryPart = !geometrySourceRect(image.size(), settings, request).isNull();
        const bool wholeStatistics = aberration || settings.dehaze != 0.0;
        // Expects no part when either reason holds. Vignetting with usable geometry must give a
        // rectangle; chromatic aberration or dehaze must give a null one, whatever the geometry
        // allows.
        QCOMPARE(regionSourceRect(image.size(), facts, settings, options).isNull(),
                 wholeStatistics || !geometryPart);
        // Rendering without a cache must still give the right pixels, also where it has to read
        // the whole source.
        const ImageBuffer plain = render(image, facts, settings, options);
        QCOMPARE(plain.size(), rect.size());
        QVERIFY(sameValues(plain, expected));

        // A fresh cache per row, so the checks on its fields below show what this one render left
        // in it.
        StageCache cache;
        const ImageBuffer cached = renderCached(image, facts, settings, options, cache);
        QCOMPARE(cached.size(), rect.size());
        QVERIFY(sameValues(cached, expected));
        // The region came from a part: no whole working image was kept.
        QCOMPARE(cache.base.isNull(), geometryPart);
        // The remaining checks concern what a partial render keeps in the cache, so rows that
        // needed the whole source end here as passed.
        if (!geometryPart)
            return;
        QCOMPARE(cache.caKey.isEmpty(), !aberration);
        if (aberration) {
            // This picture's red is larger than its green: the estimate is
            // not nothing, so the correction really resamples the part.
            QVERIFY(cache.caRed != 0.0);
            const QByteArray key = cache.caKey;
            // The scales are kept: a second region takes them as they are.
            options.region = region.translated(region.x() > 0.5 ? -0.2 : 0.2, 0.0);
            const ImageBuffer again = renderCached(image, facts, settings, options, cache);
            QVERIFY(sameValues(again, whole.copy(pk::test::regionPixels(options.region, whole.size()))));
            // The key must not depend on the region, otherwise each pan of the view would estimate
            // the scales again from the whole picture.
            QCOMPARE(cache.caKey, key);
            // A change before the lens corrections estimates them again.
            settings.temperature = 5000.0;
            // Back to the first region, so that rect still names the pixels to compare. The new
            // temperature leaves the output size as it was.
            options.region = region;
            const ImageBuffer warmer = renderCached(image, facts, settings, options, cache);
            QVERIFY(cache.caKey != key);
            // The earlier whole render has the old temperature and cannot serve as reference.
            // Clearing the region gives a new whole one, made without the cache, so stale cached
            // scales would show up as a difference.
            options.region = QRectF();
            QVERIFY(sameValues(warmer, render(image, facts, settings, options).copy(rect)));
        }
    }

    void sourceRectCoversOnlyWhatTheRegionReads_data()
    {
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<bool>("part");
        QTest::newRow("no geometry") << QStringLiteral("none") << true;
        QTest::newRow("rotated") << QStringLiteral("rotated") << true;
        QTest::newRow("perspective and distortion") << QStringLiteral("perspective and distortion") << true;
    }

    void sourceRectCoversOnlyWhatTheRegionReads()
    {
        QFETCH(QString, geometry);
        QFETCH(bool, part);
        DevelopSettings settings;
        applyGeometryVariant(settings, geometry);
        GeometryRequest request;
        request.region = QRectF(0.4, 0.4, 0.2, 0.2);
        // Only sizes are passed and no pixels are rendered, so a large source costs nothing.
        // Without geometry the region covers 480 by 320 source pixels, far below the limits of
        // 1200 and 800; the slack is for rotation, perspective and the margins of resampling.
        const QSize source(2400, 1600);
        const QRect rect = geometrySourceRect(source, settings, request);
        QCOMPARE(!rect.isNull(), part);
        QVERIFY(QRect(QPoint(0, 0), source).contains(rect));
        // A fifth of the output in each direction reads well under half of the
        // source in each direction.
        QVERIFY(rect.width() < source.width() / 2);
        QVERIFY(rect.height() < source.height() / 2);

        // No region, or a reduction that shrinks the whole source first: no part.
        request.region = QRectF();
        QVERIFY(geometrySourceRect(source, settings, request).isNull());
        // The region is put back before the target size is set, so that the null result can come
        // only from the reduction and not from a missing region.
        request.region = QRectF(0.4, 0.4, 0.2, 0.2);
        request.targetSize = QSize(200, 200);
        QVERIFY(geometrySourceRect(source, settings, request).isNull());
    }

    // Without geometry a region is a copy of its own source pixels: the
    // geometry stage reads exactly those, and gives from them what it gives
    // from the whole source.
    void sourceRectWithoutGeometryIsTheRegion_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QRect>("pixels");
        // Fractions of the 240 by 140 picture: 0.4 * 240 = 96, 0.4 * 140 = 56, 0.2 * 240 = 48 and
        // 0.25 * 140 = 35. The regions are chosen to fall on whole pixels, so the expected
        // rectangles need no rounding rule.
        QTest::newRow("middle") << QRectF(0.4, 0.4, 0.2, 0.25) << QRect(96, 56, 48, 35);
        QTest::newRow("top-left corner") << QRectF(0.0, 0.0, 0.1, 0.1) << QRect(0, 0, 24, 14);
        QTest::newRow("bottom-right corner") << QRectF(0.75, 0.8, 0.25, 0.2) << QRect(180, 112, 60, 28);
    }

    void sourceRectWithoutGeometryIsTheRegion()
    {
        QFETCH(QRectF, region);
        QFETCH(QRect, pixels);
        const DevelopSettings settings;
        const ImageBuffer image = texturedImage(240, 140);
        GeometryRequest request;
        request.region = region;
        const QRect rect = geometrySourceRect(image.size(), settings, request);
        // Exact equality: with no resampling there must be no margin around the region, not even
        // one pixel.
        QCOMPARE(rect, pixels);
        // Despite its name this is the region's output, made from the whole source, which is why
        // its size is compared with the region's pixels below.
        const ImageBuffer whole = applyGeometry(image, settings, request);
        // Size and offset say where the cut-out lies in the full picture, since the region is
        // still given in fractions of the whole. They are set only now because the call above
        // passes the full image. The offset must be the top-left corner of the same rectangle that
        // is cut out.
        request.sourceSize = image.size();
        request.sourceOffset = rect.topLeft();
        const ImageBuffer fromPart = applyGeometry(image.copy(rect), settings, request);
        QCOMPARE(whole.size(), pixels.size());
        QVERIFY(sameValues(fromPart, whole));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated .moc has to be included
// after it; without that include its meta-object would be missing when linking.
PK_TEST_CLASS(TestRegionRender)
#include "tst_regionrender.moc"
