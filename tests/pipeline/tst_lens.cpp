// Lens corrections: chromatic-aberration estimate and correction, defringing
// and lens vignetting.
#include "develop/settings/developsettings.h"
#include "develop/stages/lenscorrections.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <utility>

using namespace pk::develop;
using namespace pk::develop::stages;
using pk::image::ImageBuffer;
using pk::test::filledImage;

namespace {

// A soft-edged checkerboard of 40-pixel squares.
float pattern(double x, double y)
{
    const double s = std::sin(2.0 * M_PI * x / 40.0) * std::sin(2.0 * M_PI * y / 40.0);
    return float(0.5 + 0.4 * std::tanh(4.0 * s));
}

// Green and blue carry the pattern; red carries it magnified by `redScale`
// about the centre, like a lens whose red image is larger.
ImageBuffer aberrated(int width, int height, double redScale)
{
    ImageBuffer img(width, height);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        float *p = img.row(y);
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            p[x * 3] = pattern(cx + (px - cx) / redScale, cy + (py - cy) / redScale);
            p[x * 3 + 1] = pattern(px, py);
            p[x * 3 + 2] = pattern(px, py);
        }
    }
    return img;
}

bool equalBuffers(const ImageBuffer &a, const ImageBuffer &b)
{
    return a.size() == b.size()
           && std::equal(a.constData(), a.constData() + a.pixelCount() * 3, b.constData());
}

double channelError(const ImageBuffer &img, int channel)
{
    double sum = 0.0;
    for (qint64 i = 0; i < img.pixelCount(); ++i)
        sum += std::abs(img.constData()[i * 3 + channel] - img.constData()[i * 3 + 1]);
    return sum / double(img.pixelCount());
}

// Purple defringing over every hue, and green defringing, both strong.
LensCorrections defringeSettings()
{
    LensCorrections settings;
    settings.defringePurpleAmount = 20;
    settings.defringePurpleHueLow = 0;
    settings.defringePurpleHueHigh = 100;
    settings.defringeGreenAmount = 20;
    return settings;
}

// Squares 5 pixels wide and squareHeight tall of scattered hues and
// saturations on a dark ground, so that hue weights, edges and saturations
// take values inside their ramps, with a blue far above 1 in the ground of
// every 11th column, or of every 11th row where spikeRows.
ImageBuffer scatteredHues(int width, int height, int squareHeight, bool spikeRows)
{
    ImageBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float *p = image.row(y) + x * 3;
            const bool bright = ((x / 5 + y / squareHeight) % 2) == 0;
            const float n = float((x * 7919 + y * 104729) % 1000) / 1000.0f;
            const float m = float((x * 3571 + y * 7723) % 1000) / 1000.0f;
            const bool spike = (spikeRows ? y : x) % 11 == 0;
            p[0] = bright ? 0.5f + 0.4f * n : 0.05f;
            p[1] = bright ? 0.35f + 0.4f * m : 0.03f + 0.02f * n;
            p[2] = bright ? 0.55f + 0.35f * (1.0f - n) : (spike ? 5.0f : -0.01f);
        }
    }
    return image;
}

} // namespace

class LensCorrectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingToDo()
    {
        const ImageBuffer original = aberrated(60, 40, 1.01);
        ImageBuffer img = original;
        applyLensCorrections(img, LensCorrections(), 1.0, nullptr);
        QCOMPARE(img.constData(), original.constData()); // untouched, not even copied
    }

    // All trial shifts computed together agree with one call a shift, for
    // aberrated and clean images and both channels, whatever the sample count
    // (one partial block, several blocks).
    void correlationsOfAllShiftsMatchOneAtATime_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("keep");
        QTest::newRow("red scaled, every sample") << 1.002 << 0 << 0;
        QTest::newRow("blue clean, every sample") << 1.002 << 2 << 0;
        QTest::newRow("red scaled, 700 samples (one partial block)") << 1.002 << 0 << 700;
        QTest::newRow("clean image") << 1.0 << 0 << 0;
    }
    void correlationsOfAllShiftsMatchOneAtATime()
    {
        QFETCH(double, scale);
        QFETCH(int, channel);
        QFETCH(int, keep);
        const ImageBuffer img = aberrated(400, 300, scale);
        QList<lens::CaSample> samples = lens::collectCaSamples(img);
        if (keep > 0)
            samples.resize(std::min<qsizetype>(keep, samples.size()));
        QVERIFY(samples.size() > 64);
        if (keep == 0)
            QVERIFY(samples.size() > 2048); // several blocks of samples
        const int n = 7;
        const std::vector<double> together = lens::caCorrelations(n, channel, samples, img);
        QCOMPARE(together.size(), std::size_t(2 * n + 1));
        for (int i = 0; i <= 2 * n; ++i) {
            const double single = lens::caCorrelation((i - n) * 0.25, channel, samples, img);
            QVERIFY2(std::abs(together[std::size_t(i)] - single) <= 1e-12,
                     qPrintable(QStringLiteral("shift %1: %2 vs %3").arg(i - n).arg(together[std::size_t(i)]).arg(single)));
        }
    }

    void chromaticAberration()
    {
        const double scale = 1.001;
        ImageBuffer img = aberrated(800, 600, scale);
        const double halfDiagonal = 500.0;
        const QList<lens::CaSample> samples = lens::collectCaSamples(img);
        QVERIFY(samples.size() >= 64);
        QVERIFY(samples.size() <= 40000);
        const double sR = lens::estimateCaScale(img, 0, samples);
        QVERIFY2(std::abs(sR * halfDiagonal - (scale - 1.0) * halfDiagonal) <= 0.25,
                 qPrintable(QString::number(sR * halfDiagonal)));
        QCOMPARE(lens::estimateCaScale(img, 2, samples), 0.0);

        const ImageBuffer before = img;
        const double errorBefore = channelError(img, 0);
        LensCorrections settings;
        settings.removeChromaticAberration = true;
        applyLensCorrections(img, settings, 1.0, nullptr);
        const double errorAfter = channelError(img, 0);
        QVERIFY2(errorAfter < errorBefore * 0.3,
                 qPrintable(QStringLiteral("%1 -> %2").arg(errorBefore).arg(errorAfter)));
        // Green and blue are never touched.
        for (qint64 i = 0; i < img.pixelCount(); ++i) {
            QCOMPARE(img.constData()[i * 3 + 1], before.constData()[i * 3 + 1]);
            QCOMPARE(img.constData()[i * 3 + 2], before.constData()[i * 3 + 2]);
        }
    }

    void nothingToEstimate_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("flat");
        QTest::newRow("15 pixels wide is too small") << QSize(15, 200) << false;
        QTest::newRow("15 pixels high is too small") << QSize(200, 15) << false;
        QTest::newRow("a flat image has no edges") << QSize(200, 150) << true;
    }
    void nothingToEstimate()
    {
        QFETCH(QSize, size);
        QFETCH(bool, flat);
        const ImageBuffer original = flat ? filledImage(size.width(), size.height(), 0.3f, 0.5f, 0.2f)
                                          : aberrated(size.width(), size.height(), 1.02);
        ImageBuffer img = original;
        lens::removeChromaticAberration(img, nullptr);
        QVERIFY(equalBuffers(img, original));
        if (flat)
            QVERIFY(lens::collectCaSamples(img).isEmpty());
    }

    // Non-finite pixels are no edges: they neither crash the estimate nor
    // spoil it.
    void badPixels()
    {
        ImageBuffer img = aberrated(400, 300, 1.002);
        for (int i = 0; i < 300; i += 7) {
            img.row(i)[(i % 400) * 3 + 1] = qQNaN();
            img.row(i)[((i * 3) % 400) * 3 + 1] = qInf();
        }
        const QList<lens::CaSample> samples = lens::collectCaSamples(img);
        for (const lens::CaSample &s : samples)
            QVERIFY(std::isfinite(s.gradient) && std::isfinite(s.weight));
        lens::removeChromaticAberration(img, nullptr);
    }

    void bicubicSample_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("expected");
        // Channel 0 of a 4 x 1 row 0, 0, 1, 1.
        QTest::newRow("a pixel centre is the pixel") << 2.5f << 0.5f << 1.0f;
        QTest::newRow("between equal pixels") << 1.0f << 0.5f << 0.0f;
        QTest::newRow("the middle of the step") << 2.0f << 0.5f << 0.5f;
        QTest::newRow("beyond the left edge clamps") << -30.0f << 0.5f << 0.0f;
        QTest::newRow("beyond the right edge clamps") << 1e9f << 0.5f << 1.0f;
    }
    void bicubicSample()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, expected);
        const float pixels[12] = {0, 9, 9, 0, 9, 9, 1, 9, 9, 1, 9, 9};
        QCOMPARE(lens::sampleBicubicClamped(pixels, 4, 1, 0, x, y), expected);
    }

    void bicubicNeverOvershoots()
    {
        const float pixels[15] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        for (float x = 0.0f; x <= 5.0f; x += 0.05f) {
            const float v = lens::sampleBicubicClamped(pixels, 5, 1, 1, x, 0.5f);
            QVERIFY(v >= 0.0f && v <= 1.0f);
        }
    }

    void defringeRange_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<float>("expectedAmount");
        QTest::addColumn<float>("hueLow");
        QTest::addColumn<float>("hueHigh");
        QTest::newRow("purple 0..100 is 220..360") << 20.0 << 0.0 << 100.0 << 1.0f << 220.0f << 360.0f;
        QTest::newRow("reversed hues are swapped") << 10.0 << 70.0 << 30.0 << 0.5f << 262.0f << 318.0f;
        QTest::newRow("out of range values are clamped") << 50.0 << -20.0 << 150.0 << 1.0f << 220.0f << 360.0f;
    }
    void defringeRange()
    {
        QFETCH(double, amount);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(float, expectedAmount);
        QFETCH(float, hueLow);
        QFETCH(float, hueHigh);
        const lens::DefringeRange r = lens::makeDefringeRange(amount, low, high, 220, 360);
        QCOMPARE(r.amount, expectedAmount);
        QCOMPARE(r.hueLow, hueLow);
        QCOMPARE(r.hueHigh, hueHigh);
    }

    // A coloured pixel at (20, 20) of a dark image, with or without a white
    // block whose edge lies `gap` columns to its left.
    void defringe_data()
    {
        QTest::addColumn<QList<float>>("colour");
        QTest::addColumn<int>("gap");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<bool>("greyed");

        const QList<float> purple280{0.2f, 0.0f, 0.3f};
        QTest::newRow("purple 280 beside a white edge turns grey") << purple280 << 1 << 1.0 << true;
        QTest::newRow("purple 280 with no edge nearby keeps its colour") << purple280 << 0 << 1.0 << false;
        QTest::newRow("hue 212 (8 degrees outside) is still reduced") << QList<float>{0.0f, 0.14f, 0.3f} << 1 << 1.0 << true;
        QTest::newRow("hue 200 (20 degrees outside) is not") << QList<float>{0.0f, 0.2f, 0.3f} << 1 << 1.0 << false;
        QTest::newRow("an edge 3 pixels away counts at full size") << purple280 << 3 << 1.0 << true;
        QTest::newRow("at quarter size the window radius is 1") << purple280 << 3 << 0.25 << false;
    }
    void defringe()
    {
        QFETCH(QList<float>, colour);
        QFETCH(int, gap);
        QFETCH(double, radiusScale);
        QFETCH(bool, greyed);
        ImageBuffer img = filledImage(40, 40, 0.02f, 0.02f, 0.02f);
        if (gap > 0) {
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x <= 20 - gap; ++x)
                    for (int c = 0; c < 3; ++c)
                        img.row(y)[x * 3 + c] = 1.0f;
        }
        float *p = img.row(20) + 20 * 3;
        for (int c = 0; c < 3; ++c)
            p[c] = colour[c];
        LensCorrections settings;
        settings.defringePurpleAmount = 20;
        settings.defringePurpleHueLow = 0;
        settings.defringePurpleHueHigh = 100;
        applyLensCorrections(img, settings, radiusScale, nullptr);
        const float *q = img.constRow(20) + 20 * 3;
        const float L = 0.2126f * colour[0] + 0.7152f * colour[1] + 0.0722f * colour[2];
        if (greyed) {
            QVERIFY(std::abs(q[0] - q[2]) < std::abs(colour[0] - colour[2]) * 0.9f);
            // Luminance is kept.
            QVERIFY(std::abs(0.2126f * q[0] + 0.7152f * q[1] + 0.0722f * q[2] - L) < 1e-5f);
        } else {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(q[c], colour[c]);
        }
        if (gap == 1 && colour == QList<float>{0.2f, 0.0f, 0.3f}) {
            // Inside the range at full weight, beside a strong edge: grey.
            QVERIFY(std::abs(q[0] - L) < 1e-5f && std::abs(q[1] - L) < 1e-5f && std::abs(q[2] - L) < 1e-5f);
        }
    }

    void vignette_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("cornerGain");
        QTest::addColumn<double>("halfwayGain");
        QTest::newRow("+100 doubles the corners") << 100.0 << 2.0 << std::exp2(1.0 / 16.0);
        QTest::newRow("-100 halves them") << -100.0 << 0.5 << std::exp2(-1.0 / 16.0);
    }
    void vignette()
    {
        QFETCH(double, amount);
        QFETCH(double, cornerGain);
        QFETCH(double, halfwayGain);
        LensCorrections settings;
        settings.vignetteAmount = amount;
        settings.vignetteMidpoint = 50;
        ImageBuffer img = filledImage(1001, 1001, 0.5f, 0.5f, 0.5f);
        applyLensCorrections(img, settings, 1.0, nullptr);
        QCOMPARE(img.constRow(500)[500 * 3], 0.5f); // the centre pixel is untouched
        QVERIFY(std::abs(img.constRow(0)[0] / 0.5 - cornerGain) < 0.01 * cornerGain);
        // 354 pixels right of the centre is half the half-diagonal (353.9).
        QVERIFY2(std::abs(img.constRow(500)[854 * 3] / 0.5 - halfwayGain) < 1e-3,
                 qPrintable(QString::number(img.constRow(500)[854 * 3] / 0.5, 'g', 9)));
    }

    void vignetteMidpointShapesFalloff()
    {
        // At half the half-diagonal: midpoint 0 gives (1/2)^2, 100 gives (1/2)^6.
        for (const auto &[midpoint, power] : {std::pair{0.0, 2.0}, std::pair{100.0, 6.0}}) {
            LensCorrections settings;
            settings.vignetteAmount = 100;
            settings.vignetteMidpoint = midpoint;
            ImageBuffer img = filledImage(1001, 1001, 0.5f, 0.5f, 0.5f);
            lens::vignette(img, settings, nullptr);
            const double expected = std::exp2(std::pow(354.0 / 353.9357, power) / std::exp2(power));
            QVERIFY2(std::abs(img.constRow(500)[854 * 3] / 0.5 - expected) < 1e-3,
                     qPrintable(QString::number(img.constRow(500)[854 * 3] / 0.5, 'g', 9)));
        }
    }

    // On the part that lensReadRect asks for, with the scales estimated
    // from the whole picture, the corrections give the wanted pixels as they
    // give them on the whole.
    void partEqualsThatPartOfTheWhole_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<double>("radiusScale");
        QTest::newRow("top-left corner") << QRect(0, 0, 50, 40) << 1.0;
        QTest::newRow("bottom-right corner") << QRect(330, 250, 70, 50) << 1.0;
        QTest::newRow("middle, larger defringing window") << QRect(150, 110, 60, 45) << 2.5;
        QTest::newRow("one row near the top") << QRect(20, 3, 300, 1) << 1.0;
    }
    void partEqualsThatPartOfTheWhole()
    {
        QFETCH(QRect, wanted);
        QFETCH(double, radiusScale);
        LensCorrections settings;
        settings.removeChromaticAberration = true;
        settings.vignetteAmount = -60;
        settings.vignetteMidpoint = 20;
        settings.defringePurpleAmount = 15;
        settings.defringeGreenAmount = 10;
        ImageBuffer original = aberrated(400, 300, 1.008);
        // Some purple, so that defringing has hues to work on.
        for (int y = 0; y < 300; y += 2)
            for (int x = (y / 2) % 3; x < 400; x += 5)
                original.row(y)[x * 3 + 2] = 0.9f;
        const CaScales scales = lens::estimateChromaticAberration(original, nullptr);
        QVERIFY(scales.red > 0.0);
        ImageBuffer whole = original;
        applyLensCorrections(whole, settings, radiusScale, nullptr);

        const QRect read = lensReadRect(settings, radiusScale, &scales, original.size(), wanted);
        QVERIFY(read.contains(wanted));
        QVERIFY(read.width() < original.width() || read.height() < original.height());
        QVERIFY(lensReadRect(settings, radiusScale, nullptr, original.size(), wanted).isNull());
        LensPart part;
        part.whole = original.size();
        part.offset = read.topLeft();
        part.scales = scales;
        ImageBuffer partImage = original.copy(read);
        applyLensCorrections(partImage, settings, radiusScale, nullptr, &part);
        const ImageBuffer got = partImage.copy(wanted.translated(-read.topLeft()));
        QVERIFY(equalBuffers(got, whole.copy(wanted)));
        QVERIFY(!equalBuffers(got, original.copy(wanted)));

        // The same scales on the whole picture give what the estimate gives.
        LensPart all;
        all.whole = original.size();
        all.scales = scales;
        ImageBuffer again = original;
        applyLensCorrections(again, settings, radiusScale, nullptr, &all);
        QVERIFY(equalBuffers(again, whole));
    }

    // Red and blue are moved by the Catmull-Rom sample at each pixel's
    // scaled place, to the bit, whether four neighbouring pixels' taps lie
    // side by side (a scale close to 1) or not (a large one), at the ends
    // of rows of any width and with samples that are not finite; on
    // pictures tall enough to be corrected in many bands of rows, each
    // band's samples read the values from before any band was corrected,
    // however far above or below the scale moves them.
    void resampledChannelsAreBicubicSamples_data()
    {
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("blue");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("nonFinite");
        QTest::newRow("scales close to 1") << 0.004 << -0.006 << 203 << 47 << false;
        QTest::newRow("large scales") << 0.3 << -0.25 << 61 << 47 << false;
        QTest::newRow("red only, width a multiple of four") << 0.01 << 0.0 << 96 << 47 << false;
        QTest::newRow("NaN and infinite samples") << 0.004 << -0.006 << 150 << 47 << true;
        QTest::newRow("many bands, scales close to 1") << 0.004 << -0.006 << 203 << 300 << false;
        QTest::newRow("many bands, large scales") << 0.3 << -0.25 << 61 << 517 << false;
        QTest::newRow("many bands, blue only, pulled in") << 0.0 << -0.2 << 40 << 390 << false;
        QTest::newRow("many bands, red only, pushed out") << 0.15 << 0.0 << 33 << 641 << false;
        QTest::newRow("one band and one row more") << 0.05 << -0.05 << 20 << 129 << false;
    }
    void resampledChannelsAreBicubicSamples()
    {
        QFETCH(double, red);
        QFETCH(double, blue);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, nonFinite);
        ImageBuffer original = aberrated(width, height, 1.01);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                original.row(y)[x * 3 + 2] = pattern(x * 1.7, y * 0.9) - 0.2f;
        if (nonFinite) {
            original.row(20)[33 * 3] = NAN;
            original.row(30)[70 * 3 + 2] = INFINITY;
            original.row(5)[101 * 3] = -INFINITY;
        }
        ImageBuffer image = original;
        lens::resampleChromaticAberration(image, CaScales{red, blue}, nullptr);
        const double cx = width / 2.0;
        const double cy = height / 2.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double px = x + 0.5 - cx;
                const double py = y + 0.5 - cy;
                for (const auto &[channel, scale] : {std::pair(0, red), std::pair(2, blue)}) {
                    const float expected = scale == 0.0
                        ? original.constRow(y)[x * 3 + channel]
                        : lens::sampleBicubicClamped(original.constData(), width, height, channel,
                                                     float(cx + (1.0 + scale) * px),
                                                     float(cy + (1.0 + scale) * py));
                    const float got = image.constRow(y)[x * 3 + channel];
                    if (std::memcmp(&got, &expected, sizeof(float)) != 0)
                        QFAIL(qPrintable(QStringLiteral("pixel %1, %2, channel %3: %4 for %5")
                                             .arg(x).arg(y).arg(channel).arg(got).arg(expected)));
                }
            }
        }
    }

    // Defringing four pixels at a time (its row windows and its pixels)
    // gives what one at a time gives: each pixel of a wide picture equals
    // that pixel of a strip just wide enough for its window, whose pixels
    // all go one at a time (at a window of one pixel a side the strip is
    // three wide, under the four of a quad; at three a side its row windows
    // still go one at a time).
    void defringeMatchesOneAtATime_data()
    {
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<int>("radius");
        QTest::newRow("window of one pixel a side") << 0.34 << 1;
        QTest::newRow("window of three pixels a side") << 1.0 << 3;
    }
    void defringeMatchesOneAtATime()
    {
        QFETCH(double, radiusScale);
        QFETCH(int, radius);
        const LensCorrections settings = defringeSettings();
        const ImageBuffer original = scatteredHues(64, 40, 4, false);
        ImageBuffer wide = original;
        lens::defringe(wide, settings, radiusScale, nullptr);
        QVERIFY(!equalBuffers(wide, original));
        const int r = lens::defringeRadius(settings, radiusScale);
        QCOMPARE(r, radius);
        for (int x = r; x + r < 64; ++x) {
            ImageBuffer strip = original.copy(QRect(x - r, 0, 2 * r + 1, 40));
            lens::defringe(strip, settings, radiusScale, nullptr);
            QVERIFY2(equalBuffers(strip.copy(QRect(r, 0, 1, 40)), wide.copy(QRect(x, 0, 1, 40))),
                     qPrintable(QString::number(x)));
        }
    }

    // On a picture tall enough to be defringed in many bands of rows, each
    // row equals that row of a strip of rows just tall enough for its
    // window, defringed alone: every band reads the extremes of the rows
    // as they were before any band changed them, across band boundaries.
    void defringeMatchesRowStrips_data()
    {
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<int>("height");
        QTest::newRow("window of one row a side, 300 rows") << 0.34 << 300;
        QTest::newRow("window of three rows a side, 257 rows") << 1.0 << 257;
        QTest::newRow("window of six rows a side, 390 rows") << 2.0 << 390;
    }
    void defringeMatchesRowStrips()
    {
        QFETCH(double, radiusScale);
        QFETCH(int, height);
        const LensCorrections settings = defringeSettings();
        const int width = 23;
        // Squares three rows tall and spikes across the rows, so that edges
        // sit at every band boundary.
        const ImageBuffer original = scatteredHues(width, height, 3, true);
        ImageBuffer tall = original;
        lens::defringe(tall, settings, radiusScale, nullptr);
        QVERIFY(!equalBuffers(tall, original));
        const int r = lens::defringeRadius(settings, radiusScale);
        for (int y = 0; y < height; ++y) {
            const int top = std::max(0, y - r);
            const int bottom = std::min(height, y + r + 1);
            ImageBuffer strip = original.copy(QRect(0, top, width, bottom - top));
            lens::defringe(strip, settings, radiusScale, nullptr);
            QVERIFY2(equalBuffers(strip.copy(QRect(0, y - top, width, 1)), tall.copy(QRect(0, y, width, 1))),
                     qPrintable(QString::number(y)));
        }
    }

    // The lens vignette four pixels at a time gives each pixel what a part
    // one column wide at its place, whose pixels go one at a time, gives.
    void vignetteMatchesOneColumnParts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("midpoint");
        QTest::newRow("darkened corners") << -60.0 << 20.0;
        QTest::newRow("brightened corners") << 45.0 << 80.0;
    }
    void vignetteMatchesOneColumnParts()
    {
        QFETCH(double, amount);
        QFETCH(double, midpoint);
        LensCorrections settings;
        settings.vignetteAmount = amount;
        settings.vignetteMidpoint = midpoint;
        const ImageBuffer original = aberrated(67, 31, 1.0);
        ImageBuffer wide = original;
        lens::vignette(wide, settings, nullptr);
        QVERIFY(!equalBuffers(wide, original));
        for (int x = 0; x < original.width(); ++x) {
            LensPart part;
            part.whole = original.size();
            part.offset = QPoint(x, 0);
            ImageBuffer column = original.copy(QRect(x, 0, 1, original.height()));
            lens::vignette(column, settings, nullptr, &part);
            QVERIFY2(equalBuffers(column, wide.copy(QRect(x, 0, 1, original.height()))), qPrintable(QString::number(x)));
        }
    }

    void cancelled()
    {
        std::atomic<bool> cancel{true};
        LensCorrections settings;
        settings.removeChromaticAberration = true;
        settings.vignetteAmount = 50;
        settings.defringeGreenAmount = 10;
        const ImageBuffer original = aberrated(200, 150, 1.01);
        ImageBuffer img = original;
        applyLensCorrections(img, settings, 1.0, &cancel);
        QVERIFY(equalBuffers(img, original));
    }
};

PK_TEST_CLASS(LensCorrectionsTest)
#include "tst_lens.moc"
