// Which masks are active, the summed strength planes, and the local linear,
// tone and colour stages.
#include "develop/settings/developsettings.h"
#include "develop/stages/localadjust.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop::stages;
using pk::develop::Mask;
using pk::develop::MaskAdjust;
using pk::image::ImageBuffer;

namespace {

using Rgb = std::array<float, 3>;

// A 2-column image: column 0 outside the mask (coverage 0), column 1 inside
// with the given coverage.
struct Fixture
{
    // The 40 rows let a test sample away from the first and last row; column 0 serves as the
    // untouched control for column 1.
    ImageBuffer image;
    std::vector<LocalMask> masks;
};

// Keeps a pointer to adjust, not a copy, so the caller's MaskAdjust must outlive the returned
// Fixture. Passing a temporary here would leave the mask with a dangling pointer.
Fixture fixture(Rgb pixel, const MaskAdjust &adjust, float coverage)
{
    Fixture f{ImageBuffer(2, 40), {}};
    float *px = f.image.data();
    // Fills all 2 x 40 = 80 pixels as one run of floats, which relies on rows lying back to back
    // without padding.
    for (int i = 0; i < 80; ++i)
        for (int c = 0; c < 3; ++c)
            px[3 * i + c] = pixel[std::size_t(c)];
    LocalMask m;
    m.adjust = &adjust;
    m.coverage = Plane(2, 40);
    // Writes column 1 only, so column 0 keeps the 0 the plane starts with. Row 3, for example,
    // sets index 3 * 2 + 1 = 7.
    for (int y = 0; y < 40; ++y)
        m.coverage.values[std::size_t(y * 2 + 1)] = coverage;
    f.masks.push_back(std::move(m));
    return f;
}

Rgb pixelAt(const ImageBuffer &image, int x, int y)
{
    const float *p = image.constRow(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// A channel that is not a number fails the check, because a comparison with NaN is false.
bool nearRgb(Rgb a, Rgb b, float tolerance)
{
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance && std::abs(a[2] - b[2]) <= tolerance;
}

QString rgbText(Rgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two
// names have to change together.
class LocalAdjustTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activeMasks_data()
    {
        // The number picks the case of the switch in activeMasks(); 0 has no case and keeps the
        // mask as first built.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("active");
        QTest::newRow("exposure makes it active") << 0 << true;
        QTest::newRow("colour hue alone does nothing") << 1 << false;
        QTest::newRow("colour saturation counts") << 2 << true;
        QTest::newRow("disabled") << 3 << false;
        QTest::newRow("no components") << 4 << false;
        QTest::newRow("amount 0") << 5 << false;
        QTest::newRow("all amounts 0") << 6 << false;
    }
    void activeMasks()
    {
        QFETCH(int, change);
        QFETCH(bool, active);
        Mask m;
        m.components.append(pk::develop::MaskComponent());
        // The starting mask is active: one component and a non-zero exposure. Cases 1, 2 and 6
        // replace the whole adjustment, since a leftover exposure would keep the mask active;
        // cases 3 to 5 keep it, so that only the switch, the components or the amount can turn the
        // mask off.
        m.adjust.exposure = 2.0;
        switch (change) {
        case 1: m.adjust = MaskAdjust(); m.adjust.colorHue = 120.0; break;
        case 2: m.adjust = MaskAdjust(); m.adjust.colorSaturation = 10.0; break;
        case 3: m.enabled = false; break;
        case 4: m.components.clear(); break;
        case 5: m.amount = 0.0; break;
        case 6: m.adjust = MaskAdjust(); break;
        default: break;
        }
        QCOMPARE(m.isActive(), active);
    }

    void summedPlanes()
    {
        MaskAdjust plus;
        plus.texture = 50.0;
        plus.clarity = 250.0; // clamped to 100
        MaskAdjust minus;
        minus.texture = -50.0;
        std::vector<LocalMask> masks(2);
        masks[0].adjust = &plus;
        masks[0].coverage = Plane(3, 2, 1.0f);
        masks[1].adjust = &minus;
        masks[1].coverage = Plane(3, 2, 1.0f);
        // Takes the second mask off sample 0, so the sum there is 50 / 100 = 0.5 while the other
        // samples cancel to 0.
        masks[1].coverage.values[0] = 0.0f;
        const Plane texture = localAmountPlane(masks, &MaskAdjust::texture);
        QCOMPARE(texture.width, 3);
        QCOMPARE(texture.values[0], 0.5f); // only the first mask covers sample 0
        QCOMPARE(texture.values[1], 0.0f); // +50 and -50 cancel
        const Plane clarity = localAmountPlane(masks, &MaskAdjust::clarity);
        // Index 4 is column 1 of row 1 in a plane 3 wide.
        QCOMPARE(clarity.values[4], 1.0f);
        // An amount that no mask sets gives an empty plane rather than one full of zeros, and so
        // does an empty list of masks.
        QVERIFY(localAmountPlane(masks, &MaskAdjust::dehaze).isEmpty());
        QVERIFY(localAmountPlane({}, &MaskAdjust::noise).isEmpty());
    }

    void localExposure_data()
    {
        QTest::addColumn<double>("ev");
        QTest::addColumn<Rgb>("pixel");
        QTest::addColumn<Rgb>("expected");
        QTest::newRow("+1 below the roll-off doubles") << 1.0 << Rgb{0.2f, 0.1f, 0.05f} << Rgb{0.4f, 0.2f, 0.1f};
        // The three channels share one gain, about 1.702 instead of 2, so their ratios and the hue
        // hold: 0.5 becomes 0.851 and 0.3 becomes 0.511.
        QTest::newRow("+1 rolls off towards 1")
            << 1.0 << Rgb{0.5f, 0.4f, 0.3f} << Rgb{0.8510638f, 0.6808511f, 0.5106383f};
        QTest::newRow("+1 leaves max 1.2 alone") << 1.0 << Rgb{1.2f, 0.4f, 0.3f} << Rgb{1.2f, 0.4f, 0.3f};
        // Darkening has no roll-off: channels above 1 and below 0 are halved like the rest.
        QTest::newRow("-1 halves") << -1.0 << Rgb{1.6f, 0.4f, -0.2f} << Rgb{0.8f, 0.2f, -0.1f};
        // -9 is held at -4, a gain of 1/16: 1.6 becomes 0.1 and 0.16 becomes 0.01.
        QTest::newRow("beyond 4 acts as 4") << -9.0 << Rgb{1.6f, 0.8f, 0.16f} << Rgb{0.1f, 0.05f, 0.01f};
    }
    void localExposure()
    {
        QFETCH(double, ev);
        QFETCH(Rgb, pixel);
        QFETCH(Rgb, expected);
        MaskAdjust adjust;
        adjust.exposure = ev;
        Fixture f = fixture(pixel, adjust, 1.0f);
        applyLocalLinear(f.image, f.masks, nullptr);
        QVERIFY2(nearRgb(pixelAt(f.image, 1, 20), expected, 2e-6f), qPrintable(rgbText(pixelAt(f.image, 1, 20))));
        // Compared exactly, without a tolerance: coverage 0 must leave the very same floats.
        QCOMPARE(pixelAt(f.image, 0, 20), pixel); // outside the mask
    }

    void localTemperatureByCoverage()
    {
        MaskAdjust adjust;
        adjust.temperature = 60.0;
        adjust.tint = -20.0;
        Fixture f = fixture({0.4f, 0.4f, 0.4f}, adjust, 0.5f);
        applyLocalLinear(f.image, f.masks, nullptr);
        const auto g = localWhiteBalanceGains(60.0, -20.0);
        // Coverage blends the gain towards 1, not the slider values: at 0.5 a gain of 1.2 would
        // act as 1.1.
        const Rgb expected{0.4f * ((g[0] - 1) * 0.5f + 1), 0.4f * ((g[1] - 1) * 0.5f + 1), 0.4f * ((g[2] - 1) * 0.5f + 1)};
        QVERIFY2(nearRgb(pixelAt(f.image, 1, 3), expected, 1e-6f), qPrintable(rgbText(pixelAt(f.image, 1, 3))));
        QVERIFY(pixelAt(f.image, 1, 3)[0] > pixelAt(f.image, 1, 3)[2]); // warmer
    }

    void masksApplyInOrder()
    {
        // Two masks of +1 EV each at full coverage: 0.1 becomes 0.4.
        MaskAdjust adjust;
        adjust.exposure = 1.0;
        Fixture f = fixture({0.1f, 0.1f, 0.1f}, adjust, 1.0f);
        // The copy points at the same adjust. The second mask works on the first one's result, 0.1
        // to 0.2 to 0.4, which stays below the roll-off.
        f.masks.push_back(f.masks.front());
        applyLocalLinear(f.image, f.masks, nullptr);
        QVERIFY(nearRgb(pixelAt(f.image, 1, 0), Rgb{0.4f, 0.4f, 0.4f}, 1e-6f));
    }

    void coverageOfTheWrongSizeIsSkipped()
    {
        MaskAdjust adjust;
        adjust.exposure = 1.0;
        // Exposure, contrast and saturation together give each of the three stages below something
        // to do, so a stage that leaves the image alone does so because of the coverage.
        adjust.contrast = 50.0;
        adjust.saturation = 50.0;
        Fixture f = fixture({0.3f, 0.2f, 0.1f}, adjust, 1.0f);
        f.masks[0].coverage = Plane(5, 5, 1.0f);
        // A second handle on the same pixels. A stage that asked for write access would detach
        // f.image and move its data, so the equal pointers checked at the end show that nothing
        // was even opened for writing.
        const ImageBuffer shared = f.image;
        applyLocalLinear(f.image, f.masks, nullptr);
        applyLocalTone(f.image, f.masks, nullptr);
        applyLocalColor(f.image, f.masks, nullptr);
        QCOMPARE(f.image.constData(), shared.constData());
    }

    void localToneMatchesTheGlobalTable()
    {
        MaskAdjust adjust;
        adjust.whites = 40.0;
        adjust.blacks = -20.0;
        Fixture f = fixture({0.6f, 0.3f, 0.2f}, adjust, 1.0f);
        applyLocalTone(f.image, f.masks, nullptr);
        ImageBuffer reference(1, 1);
        float *r = reference.data();
        r[0] = 0.6f;
        r[1] = 0.3f;
        r[2] = 0.2f;
        // The global stage with the same whites and blacks, on a single pixel. At full coverage
        // the local result has to equal it exactly, not just closely.
        applyToneLut(reference, ToneLut(0.0, 40.0, -20.0), nullptr, nullptr);
        QCOMPARE(pixelAt(f.image, 1, 7), pixelAt(reference, 0, 0));
        QCOMPARE(pixelAt(f.image, 0, 7), (Rgb{0.6f, 0.3f, 0.2f}));
    }

    void localSaturation_data()
    {
        QTest::addColumn<double>("saturation");
        QTest::addColumn<Rgb>("pixel");
        QTest::addColumn<Rgb>("expected");
        // Channels move away from the luminance, here 0.2566, by one common factor. It stops at
        // 0.2566 / (0.2566 - 0.1) = 1.639, where blue reaches 0; red becomes 0.2566 + 0.2434 *
        // 1.639 = 0.6555.
        QTest::newRow("+100 is limited by the gamut")
            << 100.0 << Rgb{0.5f, 0.2f, 0.1f} << Rgb{0.6555f, 0.1639f, 0.0f};
        QTest::newRow("+100 leaves out-of-gamut pixels") << 100.0 << Rgb{0.5f, 0.2f, -0.1f} << Rgb{0.5f, 0.2f, -0.1f};
        // At -100 each channel's distance from the luminance shrinks to nothing, so all three end
        // on this weighted sum.
        const float y = 0.2126f * 0.5f + 0.7152f * 0.2f + 0.0722f * 0.1f;
        QTest::newRow("-100 gives grey") << -100.0 << Rgb{0.5f, 0.2f, 0.1f} << Rgb{y, y, y};
    }
    void localSaturation()
    {
        QFETCH(double, saturation);
        QFETCH(Rgb, pixel);
        QFETCH(Rgb, expected);
        MaskAdjust adjust;
        adjust.saturation = saturation;
        Fixture f = fixture(pixel, adjust, 1.0f);
        applyLocalColor(f.image, f.masks, nullptr);
        QVERIFY2(nearRgb(pixelAt(f.image, 1, 11), expected, 1e-4f), qPrintable(rgbText(pixelAt(f.image, 1, 11))));
        // The tolerance above would let blue slip just below 0. This holds it at 0 or more, or at
        // its input value where that was already negative.
        QVERIFY(pixelAt(f.image, 1, 11)[2] >= std::min(0.0f, pixel[2]));
    }

    void localColourTint()
    {
        MaskAdjust adjust;
        // The saturation sets the strength of the tint; a hue by itself changes nothing, as
        // activeMasks() checks.
        adjust.colorSaturation = 100.0;
        adjust.colorHue = 0.0; // red
        Fixture f = fixture({0.3f, 0.3f, 0.3f}, adjust, 1.0f);
        applyLocalColor(f.image, f.masks, nullptr);
        const Rgb out = pixelAt(f.image, 1, 5);
        // The pixel is grey, so the colour comes from the tint alone: red rises to 0.3 * 1.6 =
        // 0.48, and green and blue fall by equal amounts because hue 0 favours neither.
        QVERIFY(std::abs(out[0] - 0.3f * 1.6f) < 1e-6f);
        QVERIFY(out[1] < 0.3f && out[2] < 0.3f);
        QCOMPARE(out[1], out[2]);
    }
};

PK_TEST_CLASS(LocalAdjustTest)
#include "tst_localadjust.moc"
