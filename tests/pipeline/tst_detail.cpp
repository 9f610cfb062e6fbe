// Noise reduction (luminance and colour in the signed-square-root space) and
// sharpening (coring, halo limit, edge mask and its preview plane).
#include "develop/settings/developsettings.h"
#include "develop/stages/detail.h"
#include "develop/stages/planefilters.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pk::develop::stages;
using pk::develop::Detail;
using pk::image::ImageBuffer;
using pk::test::deepCopy;
using pk::test::sameValues;

namespace {

// A mid-grey image with independent noise in every channel, so both
// luminance and colour noise are present.
ImageBuffer noisyImage(int width, int height, quint32 seed)
{
    // Values run from 0.15 up to 0.25, so nothing here is negative and the square roots taken
    // later stay on their plain branch. Tests that need signs or values above 1 build their own
    // pictures.
    ImageBuffer image(width, height);
    float *px = image.data();
    // The caller's seed fixes the whole noise pattern, so a second call with the same arguments
    // gives the same picture and the variance limits below meet the same numbers on each run.
    QRandomGenerator rng(seed);
    for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
        px[i] = 0.2f + float(rng.generateDouble() - 0.5) * 0.1f;
    return image;
}

// A vertical edge: dark left half, bright right half.
ImageBuffer edgeImage(int width, int height)
{
    // The step lies between columns width / 2 - 1 and width / 2: at width 40, column 19 is the
    // last dark one and column 20 the first bright one. The sharpening tests index those columns
    // directly.
    ImageBuffer image(width, height);
    float *px = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                px[(y * width + x) * 3 + c] = x < width / 2 ? 0.1f : 0.5f;
    return image;
}

// Mean of the squares minus the square of the mean, summed in double so that many small terms do
// not lose the difference. The image must have pixels, since the sums are divided by their count.
double channelVariance(const ImageBuffer &image, int channel)
{
    double sum = 0.0;
    double sq = 0.0;
    const qint64 n = image.pixelCount();
    for (qint64 i = 0; i < n; ++i) {
        const double v = image.constData()[i * 3 + channel];
        sum += v;
        sq += v * v;
    }
    return sq / n - (sum / n) * (sum / n);
}

// Variance of the red-minus-green difference: colour noise.
double chromaVariance(const ImageBuffer &image)
{
    // Noise that moves red and green together cancels in the difference, so luminance smoothing
    // alone should hardly change this number.
    double sum = 0.0;
    double sq = 0.0;
    const qint64 n = image.pixelCount();
    for (qint64 i = 0; i < n; ++i) {
        const double v = image.constData()[i * 3] - image.constData()[i * 3 + 1];
        sum += v;
        sq += v * v;
    }
    return sq / n - (sum / n) * (sum / n);
}

// The signed-square-root split of the noise stage, computed directly.
void split(const ImageBuffer &image, Plane &Y, Plane &Cb, Plane &Cr)
{
    // The three planes are replaced, whatever size they had. Green is not stored: it follows from
    // luminance, red and blue, because the weights are fixed, and matchesSignedSquares and the
    // plane model both solve for it that way.
    const int w = image.width();
    const int h = image.height();
    Y = Plane(w, h);
    Cb = Plane(w, h);
    Cr = Plane(w, h);
    // The root keeps the sign, so -0.04 becomes -0.2 instead of NaN; v * abs(v) is its exact
    // counterpart on the way back.
    const auto sr = [](float v) { return v < 0 ? -std::sqrt(-v) : std::sqrt(v); };
    for (int i = 0; i < w * h; ++i) {
        const float *p = image.constData() + 3 * i;
        const float r = sr(p[0]), g = sr(p[1]), b = sr(p[2]);
        // The weights add up to 1, so for a grey pixel l equals the common root and both
        // differences come out as zero, up to rounding.
        const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        Y.values[std::size_t(i)] = l;
        Cb.values[std::size_t(i)] = b - l;
        Cr.values[std::size_t(i)] = r - l;
    }
}

// True when the pixel holds the signed squares of (r, g, b), with g solved
// from the luminance l.
bool matchesSignedSquares(const float *pixel, float l, float r, float b)
{
    // Green is what is left of the luminance once red and blue have taken their share. With l = r
    // = b = 0.5 that is (0.5 - 0.1063 - 0.0361) / 0.7152 = 0.5, and the pixel should then hold
    // 0.25 in all three channels. The small tolerance allows for arithmetic done in another order
    // than in the stage.
    const float g = (l - 0.2126f * r - 0.0722f * b) / 0.7152f;
    return std::abs(pixel[0] - r * std::abs(r)) < 1e-6f && std::abs(pixel[1] - g * std::abs(g)) < 1e-6f
        && std::abs(pixel[2] - b * std::abs(b)) < 1e-6f;
}

} // namespace

// Qt Test runs the private slots one by one; a slot whose name ends in _data supplies rows, and
// the slot of the same name without the ending runs once per row. The tests build their pictures
// and settings locally, so they can be reordered or run alone.
class DetailTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that are flat across give every column the same values: each
    // column then equals a picture one pixel wide, whose pixels go one at a
    // time, while the wider one's go four at a time where they can. Signs
    // and zeros of every channel are in the rows.
    void noiseReductionOfFlatRowsMatchesOneColumn_data()
    {
        // The rows switch on one smoothing, then both, then the other, so each path through the
        // stage has its own comparison.
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("colour");
        QTest::newRow("luminance only") << 60.0 << 0.0;
        QTest::newRow("luminance and colour") << 60.0 << 50.0;
        QTest::newRow("colour only") << 0.0 << 70.0;
    }
    void noiseReductionOfFlatRowsMatchesOneColumn()
    {
        QFETCH(double, luminance);
        QFETCH(double, colour);
        Detail detail;
        detail.luminanceNoise = luminance;
        detail.colorNoise = colour;
        const int height = 29;
        const auto flatRows = [height](int width) {
            ImageBuffer image(width, height);
            for (int y = 0; y < height; ++y) {
                // The different periods (5 and 7, 4 and 3, 6 and 9) keep the channels from
                // changing in step. At y = 0 red is 0.3 - 0.5 = -0.2, green is 0 and blue is 1.5;
                // at y = 1 blue is -0.02.
                const float v[3] = {0.3f + 0.05f * float(y % 5) - (y % 7 == 0 ? 0.5f : 0.0f),
                                    y % 4 == 0 ? 0.0f : 0.2f + 0.3f * float(y % 3),
                                    y % 6 == 1 ? -0.02f : 1.5f - 0.1f * float(y % 9)};
                for (int x = 0; x < width; ++x)
                    std::copy(v, v + 3, image.row(y) + x * 3);
            }
            return image;
        };
        ImageBuffer column = flatRows(1);
        applyNoiseReduction(column, detail, nullptr, 1.0, false, nullptr);
        // Without this check the test would also pass if the stage did nothing at all, since both
        // pictures start from the same rows.
        QVERIFY(!sameValues(column, flatRows(1)));
        // Eleven is two groups of four and three left over, so a row has pixels for the grouped
        // path as well as for the single one.
        ImageBuffer wide = flatRows(11);
        applyNoiseReduction(wide, detail, nullptr, 1.0, false, nullptr);
        // Exact equality is asked for at the side columns too, where a filter window is cut off by
        // the image border.
        for (int x = 0; x < wide.width(); ++x)
            QVERIFY2(sameValues(wide.copy(QRect(x, 0, 1, height)), column), qPrintable(QString::number(x)));
    }

    void noiseReductionOffQuery()
    {
        // Default settings must count as off; other tests rely on that when they pass a plain
        // Detail() and expect no change from the settings alone.
        Detail d;
        QVERIFY(noiseReductionOff(d));
        d.colorNoise = 1.0;
        QVERIFY(!noiseReductionOff(d));
        // Back to the defaults, so that the colour amount set above cannot be what makes the next
        // check pass.
        d = Detail();
        d.luminanceNoise = 0.5;
        QVERIFY(!noiseReductionOff(d));
    }

    void noiseReductionNothingToDo()
    {
        ImageBuffer image = noisyImage(40, 30, 1);
        // This copy shares the pixel block of the image. Comparing the two addresses afterwards
        // shows more than equal values: the stage did not even take a private block to write to.
        const ImageBuffer shared = image;
        applyNoiseReduction(image, Detail(), nullptr, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
        // A local plane of the wrong size is not read and switches nothing on.
        const Plane wrong(3, 3, 1.0f);
        // The plane holds 1.0 throughout, which would call for full luminance smoothing if it were
        // honoured, so an unchanged address shows that its 3 x 3 size was checked against the 40 x
        // 30 image.
        applyNoiseReduction(image, Detail(), &wrong, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
    }

    void noiseReductionSmooths_data()
    {
        // The two flags say which kind of noise must drop. The other kind has to survive, so a
        // stage that blurred everything would fail the first two rows.
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("colour");
        QTest::addColumn<bool>("lumaSmoother");
        QTest::addColumn<bool>("chromaSmoother");
        QTest::newRow("luminance only keeps colour noise") << 80.0 << 0.0 << true << false;
        QTest::newRow("colour only keeps luminance noise") << 0.0 << 80.0 << false << true;
        QTest::newRow("both") << 80.0 << 80.0 << true << true;
    }
    void noiseReductionSmooths()
    {
        QFETCH(double, luminance);
        QFETCH(double, colour);
        QFETCH(bool, lumaSmoother);
        QFETCH(bool, chromaSmoother);
        const ImageBuffer source = noisyImage(96, 64, 3);
        ImageBuffer image = deepCopy(source);
        Detail d;
        d.luminanceNoise = luminance;
        d.colorNoise = colour;
        applyNoiseReduction(image, d, nullptr, 1.0, false, nullptr);

        const auto lumaVariance = [](const ImageBuffer &img) {
            // Only the red channel of this helper image is filled, because channelVariance is
            // asked for channel 0 alone. Asking for another channel would read values not set
            // here.
            ImageBuffer y(img.width(), img.height());
            float *o = y.data();
            for (qint64 i = 0; i < img.pixelCount(); ++i) {
                const float *p = img.constData() + i * 3;
                o[i * 3] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            }
            return channelVariance(y, 0);
        };
        const double lumaBefore = lumaVariance(source);
        const double lumaAfter = lumaVariance(image);
        const double chromaBefore = chromaVariance(source);
        const double chromaAfter = chromaVariance(image);
        // The stage smooths square roots while these variances are taken from the pixel values
        // themselves, so smoothing one kind of noise shifts the other a little. Hence a margin of
        // 0.9 rather than equality for the kind that should stay.
        QVERIFY2(lumaSmoother ? lumaAfter < 0.7 * lumaBefore : lumaAfter > 0.9 * lumaBefore,
                 qPrintable(QStringLiteral("%1 -> %2").arg(lumaBefore).arg(lumaAfter)));
        // Colour noise has to fall further than luminance noise, to under half, when its smoothing
        // is on.
        QVERIFY2(chromaSmoother ? chromaAfter < 0.5 * chromaBefore : chromaAfter > 0.9 * chromaBefore,
                 qPrintable(QStringLiteral("%1 -> %2").arg(chromaBefore).arg(chromaAfter)));
    }

    void greyKeepsItsValuesUnderColourNoise()
    {
        // A grey pixel has no colour difference, so the colour planes are zero throughout and
        // smoothing them must give zero back. Only the rounding of root, split and square may
        // show.
        ImageBuffer image(50, 40);
        float *px = image.data();
        // 2000 is 50 x 40, the whole picture. The greys run from -0.3 to 96 / 50 - 0.3 = 1.62.
        for (int i = 0; i < 2000; ++i) {
            const float v = float(i % 97) / 50.0f - 0.3f; // greys, some negative, some above 1
            px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = v;
        }
        const ImageBuffer before = deepCopy(image);
        Detail d;
        d.colorNoise = 100.0;
        applyNoiseReduction(image, d, nullptr, 1.0, true, nullptr);
        // The limit is absolute up to magnitude 1 and relative above it, since float rounding
        // grows with the value.
        for (qint64 i = 0; i < 6000; ++i)
            QVERIFY2(std::abs(image.constData()[i] - before.constData()[i]) <= 2e-6f * std::max(1.0f, std::abs(before.constData()[i])),
                     qPrintable(QString::number(i)));
    }

    void smoothedChromaBlend_data()
    {
        QTest::addColumn<double>("colourNoise");
        QTest::addColumn<float>("weight");
        // Smoothness 50 at full size: radius 7.5, blend weight min(3 Cn, 1).
        QTest::newRow("colorNoise 50 blends fully") << 50.0 << 1.0f;
        // Just past the point where the weight stops growing: 3 x 0.34 = 1.02, cut to 1.
        QTest::newRow("colorNoise 34 blends fully") << 34.0 << 1.0f;
        // Below that point the weight is 3 x 0.20 = 0.6, so 0.4 of the unsmoothed colour
        // difference must remain.
        QTest::newRow("colorNoise 20 blends 0.6") << 20.0 << 0.6f;
    }
    void smoothedChromaBlend()
    {
        QFETCH(double, colourNoise);
        QFETCH(float, weight);
        const ImageBuffer source = noisyImage(64, 48, 21);
        ImageBuffer image = deepCopy(source);
        Detail d;
        d.colorNoise = colourNoise;
        applyNoiseReduction(image, d, nullptr, 1.0, false, nullptr);

        Plane Y, Cb, Cr;
        split(source, Y, Cb, Cr);
        // Epsilon: (1.6 - 0.6) x (0.12 Cn + 0.01)^2.
        const float c = 0.12f * float(colourNoise / 100.0) + 0.01f;
        // For colour noise 50 the epsilon is 0.07 x 0.07 = 0.0049. Both colour planes take the
        // same radius and epsilon, and luminance is not filtered since its amount is zero.
        const Plane Cbs = guidedFilter(Cb, 7.5, c * c, false, nullptr);
        const Plane Crs = guidedFilter(Cr, 7.5, c * c, false, nullptr);
        // The first and last pixels are corners, where the filter window is cut on two sides; the
        // other two lie on the top rows and inside the picture.
        for (int i : {0, 100, 1500, 64 * 48 - 1}) {
            const std::size_t k = std::size_t(i);
            const float l = Y.values[k];
            // The blend works on the difference to luminance, and the unchanged luminance is added
            // back afterwards to give the square root of red; the next line does the same for
            // blue.
            const float r = Cr.values[k] + (Crs.values[k] - Cr.values[k]) * weight + l;
            const float b = Cb.values[k] + (Cbs.values[k] - Cb.values[k]) * weight + l;
            QVERIFY2(matchesSignedSquares(image.constData() + 3 * i, l, r, b), qPrintable(QString::number(i)));
        }
    }

    // Every pixel is what the three smoothed planes give, bit for bit,
    // whichever of luminance and colour smoothing run, with a local plane,
    // at a radius that filters at full size and at one that reduces, on a
    // small picture (planes) and on pictures of a quarter megapixel or more
    // (the filters at full size go down the image in bands).
    void noiseReductionEqualsItsPlaneModel_data()
    {
        // Small pictures stay well under a quarter megapixel and the large ones well over it, so
        // both ways of running the filters are held to the same model.
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("colour");
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("luminance only, local plane") << 30.0 << 0.0 << true << false << 70 << 45;
        QTest::newRow("colour only") << 0.0 << 40.0 << false << false << 70 << 45;
        QTest::newRow("both, local plane") << 25.0 << 25.0 << true << false << 70 << 45;
        QTest::newRow("both, fast (reduced colour filters)") << 25.0 << 60.0 << false << true << 70 << 45;
        QTest::newRow("luminance only, in bands") << 30.0 << 0.0 << true << false << 1200 << 1800;
        QTest::newRow("both, in bands, local plane") << 25.0 << 25.0 << true << false << 1100 << 1950;
        // 640 x 420 is 268800 pixels, not far above the size at which the bands begin.
        QTest::newRow("both, in bands, a small part") << 25.0 << 25.0 << false << false << 640 << 420;
    }

    void noiseReductionEqualsItsPlaneModel()
    {
        QFETCH(double, luminance);
        QFETCH(double, colour);
        QFETCH(bool, withLocal);
        QFETCH(bool, fast);
        QFETCH(int, w);
        QFETCH(int, h);
        const ImageBuffer source = noisyImage(w, h, 9);
        // The local values go through eleven steps from -0.4 to 0.6 in a scattered order. Added to
        // the amount they reach both ends of the clamp: 0.375 - 0.4 is cut to 0 at luminance 25,
        // and 0.45 + 0.6 is cut to 1 at luminance 30.
        Plane local(w, h);
        for (int i = 0; i < w * h; ++i)
            local.values[std::size_t(i)] = float((i * 7) % 11) / 10.0f - 0.4f;
        ImageBuffer image = deepCopy(source);
        Detail d;
        d.luminanceNoise = luminance;
        d.colorNoise = colour;
        {
            // As a region render runs its stages: in bands from a quarter megapixel on.
            const BandScope bands;
            // The braces end the band scope here, so the guided filters of the model below run
            // outside it and on whole planes.
            applyNoiseReduction(image, d, withLocal ? &local : nullptr, 1.0, fast, nullptr);
        }

        // The stage's model, written out plane by plane.
        Plane Y, Cb, Cr;
        split(source, Y, Cb, Cr);
        const float Ln = float(luminance / 100.0);
        const float Cn = float(colour / 100.0);
        // A local plane turns luminance smoothing on even when the global amount is zero; colour
        // smoothing has no such second switch.
        const bool luminanceOn = Ln > 0.0f || withLocal;
        const bool colourOn = Cn > 0.0f;
        Plane Ys, Cbs, Crs;
        // The amount is full from two thirds upwards: luminance 30 gives 0.45, and 67 or more
        // gives 1.
        const float amount = std::min(1.5f * Ln, 1.0f);
        const float keep = float(d.luminanceContrast / 100.0) * 0.4f;
        if (luminanceOn) {
            // With a local plane the filter is built for a strength of at least 0.3, here 0.3 x
            // 0.07 + 0.006 = 0.027, because the plane may ask for smoothing where the global
            // amount is low.
            const float base = std::max(Ln, withLocal ? 0.3f : 0.0f) * 0.07f + 0.006f;
            // The detail factor is worked out in double, cast once, and then multiplied from left
            // to right. The final comparison is bit for bit, so regrouping these products can fail
            // the test.
            const float eps = float(1.6 - d.luminanceDetail * 1.2 / 100.0) * base * base;
            Ys = guidedFilter(Y, 2.5, eps, false, nullptr);
        }
        const double F = d.colorSmoothness * 9.0 / 100.0 + 3.0;
        // F is 3 or more for any smoothness from zero up, so the first factor is 1 here and the
        // weight comes from the colour amount: 0.75 at 25, and 1 at 40 and 60.
        const float w8 = float(std::min(F, 1.0)) * std::min(3.0f * Cn, 1.0f);
        if (colourOn) {
            const float c = 0.12f * Cn + 0.01f;
            const float eps = float(1.6 - d.colorDetail * 1.2 / 100.0) * c * c;
            Cbs = guidedFilter(Cb, F, eps, fast, nullptr);
            Crs = guidedFilter(Cr, F, eps, fast, nullptr);
        }
        const auto square = [](float v) { return v * std::abs(v); };
        for (int i = 0; i < w * h; ++i) {
            const std::size_t k = std::size_t(i);
            const float *in = source.constData() + 3 * i;
            const float *out = image.constData() + 3 * i;
            // Local and global amounts are added before the clamp, so a negative local value takes
            // away from the global smoothing.
            const float a = std::clamp((withLocal ? local.values[k] : 0.0f) + amount, 0.0f, 1.0f);
            float expected[3] = {in[0], in[1], in[2]};
            // Where nothing applies the input has to come through untouched. Passing it through
            // root and square would already change some bits.
            if (colourOn || a > 0.0f) {
                float Yp = Y.values[k];
                // The last factor is the share of fine luminance detail that stays. With a = 0.45
                // and keep = 0 it is 0.55; with a = 1 only the part given by keep remains.
                if (luminanceOn)
                    Yp = Ys.values[k] + (Y.values[k] - Ys.values[k]) * (a * keep + 1.0f - a);
                float cr = Cr.values[k];
                float cb = Cb.values[k];
                if (colourOn) {
                    cr = cr + (Crs.values[k] - cr) * w8;
                    cb = cb + (Cbs.values[k] - cb) * w8;
                }
                const float r = cr + Yp;
                const float b = cb + Yp;
                // Green is solved last, from the smoothed luminance and the new red and blue, so
                // that the weighted sum of the three roots is again Yp.
                const float g = (Yp - 0.2126f * r - 0.0722f * b) / 0.7152f;
                expected[0] = square(r);
                expected[1] = square(g);
                expected[2] = square(b);
            }
            // memcmp tells even 0.0 from -0.0, so the stage and this model have to carry out the
            // same float operations in the same order.
            QVERIFY2(std::memcmp(out, expected, sizeof(expected)) == 0, qPrintable(QString::number(i)));
        }
    }

    void smallRenderLuminanceAtAPixel()
    {
        // radiusScale 0.2: filter radius 1 and strength cap 0.5, so at full
        // amount (and no contrast kept) luminance moves halfway to the filter.
        const ImageBuffer source = noisyImage(64, 48, 31);
        ImageBuffer image = deepCopy(source);
        Detail d;
        d.luminanceNoise = 100.0;
        applyNoiseReduction(image, d, nullptr, 0.2, false, nullptr);
        Plane Y, Cb, Cr;
        split(source, Y, Cb, Cr);
        // At full luminance noise the base is 0.076 and the epsilon 0.076 x 0.076 = 0.005776; the
        // leading 1.0 in the next line stands for the detail factor.
        const float base = 1.0f * 0.07f + 0.006f;
        const Plane Ys = guidedFilter(Y, 1.0, 1.0f * base * base, false, nullptr);
        for (int i : {3, 640, 2000, 64 * 48 - 2}) {
            const std::size_t k = std::size_t(i);
            const float l = Ys.values[k] + (Y.values[k] - Ys.values[k]) * 0.5f;
            // Colour noise is off, so the original colour differences are added to the new
            // luminance without a blend.
            QVERIFY2(matchesSignedSquares(image.constData() + 3 * i, l, Cr.values[k] + l, Cb.values[k] + l),
                     qPrintable(QString::number(i)));
        }
    }

    void localNoisePlaneOnly()
    {
        // Colour noise off, a local plane positive on the left half only:
        // luminance smoothing there and nowhere else.
        const ImageBuffer source = noisyImage(80, 40, 5);
        ImageBuffer image = deepCopy(source);
        Plane local(80, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                local.values[std::size_t(y * 80 + x)] = 1.0f;
        // The right half has two kinds of no smoothing: zeros in columns 40 to 59, and -0.4 in
        // columns 60 to 79, which must be cut to zero instead of acting as a negative amount.
        for (int y = 0; y < 40; ++y)
            for (int x = 40; x < 80; ++x)
                local.values[std::size_t(y * 80 + x)] = x < 60 ? 0.0f : -0.4f;
        applyNoiseReduction(image, Detail(), &local, 1.0, false, nullptr);
        int changedLeft = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) {
                const qint64 i = (y * 80 + x) * 3;
                // The comparison is exact, so a pixel on the right that merely went through root
                // and square with a strength of zero could be caught.
                const bool same = image.constData()[i] == source.constData()[i]
                                  && image.constData()[i + 1] == source.constData()[i + 1];
                if (x >= 40)
                    QVERIFY2(same, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                else if (!same)
                    ++changedLeft;
            }
        // The left half has 40 x 40 = 1600 pixels. Nearly all must differ, with room for a few
        // whose filtered value happens to round to the old one.
        QVERIFY(changedLeft > 1500);
    }

    void noiseReductionCancelled()
    {
        ImageBuffer image = noisyImage(40, 64, 9);
        const ImageBuffer before = deepCopy(image);
        // The flag is set before the call, so the stage meets the cancellation from the start and
        // must hand back the image without a partly smoothed area.
        std::atomic<bool> cancel{true};
        Detail d;
        d.luminanceNoise = 50.0;
        d.colorNoise = 50.0;
        applyNoiseReduction(image, d, nullptr, 1.0, false, &cancel);
        QVERIFY(sameValues(image, before));
    }

    void smallRendersSmoothLess()
    {
        // radiusScale 0.2: cap 0.5 and filter radius 1 — so even full
        // strength moves pixels at most halfway to the filtered value.
        const ImageBuffer source = noisyImage(60, 60, 11);
        ImageBuffer full = deepCopy(source);
        ImageBuffer small = deepCopy(source);
        Detail d;
        d.luminanceNoise = 100.0;
        applyNoiseReduction(full, d, nullptr, 1.0, false, nullptr);
        applyNoiseReduction(small, d, nullptr, 0.2, false, nullptr);
        double moveFull = 0.0;
        double moveSmall = 0.0;
        for (qint64 i = 0; i < source.pixelCount() * 3; ++i) {
            // Absolute moves are summed, because moves up and down would cancel in a plain sum.
            moveFull += std::abs(full.constData()[i] - source.constData()[i]);
            moveSmall += std::abs(small.constData()[i] - source.constData()[i]);
        }
        // The smaller render also filters with a smaller radius, so its movement is not exactly
        // half of the full one; 0.75 leaves room for that.
        QVERIFY2(moveSmall < 0.75 * moveFull, qPrintable(QStringLiteral("%1 %2").arg(moveSmall).arg(moveFull)));
        // A stage that skipped small renders altogether would pass the check above, so some
        // movement is required.
        QVERIFY(moveSmall > 0.0);
    }

    void sharpeningAmountZeroChangesNothing()
    {
        ImageBuffer image = edgeImage(40, 20);
        const ImageBuffer shared = image;
        Detail d;
        d.sharpenAmount = 0.0;
        applySharpening(image, d, nullptr, 1.0, nullptr);
        QCOMPARE(image.constData(), shared.constData());
        // A local plane that only subtracts changes nothing either.
        const Plane negative(40, 20, -0.4f);
        applySharpening(image, d, &negative, 1.0, nullptr);
        // Values are compared here and not addresses: with a plane given, the stage may take a
        // block of its own as long as the pixels come out the same.
        QVERIFY(sameValues(image, shared));
    }

    void sharpeningRaisesEdgeContrast_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<float>("local");
        QTest::newRow("amount 150") << 150.0 << 0.0f;
        QTest::newRow("amount 40") << 40.0 << 0.0f;
        QTest::newRow("amount 0 with local +0.5") << 0.0 << 0.5f;
    }
    void sharpeningRaisesEdgeContrast()
    {
        QFETCH(double, amount);
        QFETCH(float, local);
        ImageBuffer image = edgeImage(40, 20);
        Detail d;
        d.sharpenAmount = amount;
        d.sharpenDetail = 25.0;
        const Plane plane(40, 20, local);
        applySharpening(image, d, local != 0.0f ? &plane : nullptr, 1.0, nullptr);
        // Row 10 is in the middle of the 20 rows, and columns 19 and 20 are the two sides of the
        // step.
        const float *row = image.constRow(10);
        QVERIFY(row[19 * 3] < 0.1f);  // dark side of the edge darker
        QVERIFY(row[20 * 3] > 0.5f);  // bright side brighter
        // Twenty columns from the step the blur sees flat luminance, so the pixel equals its own
        // blur and the factor is 1.
        QCOMPARE(row[0], 0.1f);       // far from the edge untouched
        QCOMPARE(row[39 * 3], 0.5f);
        // One factor for all channels.
        QCOMPARE(row[19 * 3], row[19 * 3 + 1]);
        // The factor stays within 0.25 .. 4.
        QVERIFY(row[19 * 3] >= 0.1f * 0.25f && row[20 * 3] <= 0.5f * 4.0f);
    }

    void sharpeningFactorAtAPixel_data()
    {
        QTest::addColumn<double>("detail");
        QTest::addColumn<double>("contrast");
        QTest::newRow("detail 0 cores a faint edge") << 0.0 << 0.01;
        QTest::newRow("detail 100 keeps a faint edge") << 100.0 << 0.01;
        QTest::newRow("detail 25 limits a strong edge") << 25.0 << 0.6;
        QTest::newRow("detail 60 on a medium edge") << 60.0 << 0.1;
    }
    void sharpeningFactorAtAPixel()
    {
        // The factor next to an edge, worked out from the blurred square-root
        // luminance: coring by T = 0.004 (1 - d)^2, halo limit H = 0.2 d + 0.04.
        QFETCH(double, detail);
        QFETCH(double, contrast);
        const int w = 24;
        const int h = 8;
        ImageBuffer image(w, h);
        float *px = image.data();
        for (int i = 0; i < w * h; ++i) {
            // The contrast is added to the pixel value, while sharpening works on its root: for
            // 0.6 the pixels go from 0.2 to 0.8 and the roots from about 0.447 to 0.894.
            const float v = (i % w) < w / 2 ? 0.2f : float(0.2 + contrast);
            px[3 * i] = v;
            px[3 * i + 1] = v;
            px[3 * i + 2] = v;
        }
        Plane blurred(w, h);
        for (int i = 0; i < w * h; ++i)
            blurred.values[std::size_t(i)] = std::sqrt(0.2126f * px[3 * i] + 0.7152f * px[3 * i + 1] + 0.0722f * px[3 * i + 2]);
        // The copy has to be taken before the next line, because gaussianBlur overwrites its plane
        // and the formula needs both versions.
        const Plane sharp = blurred;
        gaussianBlur(blurred, 1.0, nullptr);

        Detail d;
        d.sharpenAmount = 100.0; // k = 2
        d.sharpenDetail = detail;
        const ImageBuffer before = deepCopy(image);
        applySharpening(image, d, nullptr, 1.0, nullptr);
        // Columns 11 and 12 lie on either side of the step, so the difference e - f has one sign
        // on the first and the other on the second. Both are nonzero, which also keeps the coring
        // quotient defined at detail 100, where T is 0.
        for (int x : {w / 2 - 1, w / 2}) {
            const std::size_t i = std::size_t(4 * w + x);
            const double e = sharp.values[i];
            const double f = blurred.values[i];
            // At detail 25 this gives T = 0.004 x 0.5625 = 0.00225 and, on the next line, H = 0.05
            // + 0.04 = 0.09.
            const double T = 0.004 * (1 - detail / 100) * (1 - detail / 100);
            const double H = 0.2 * detail / 100 + 0.04;
            // Coring shrinks small differences most: one as large as T keeps half its size, while
            // one many times T passes almost whole.
            const double c = std::abs(e - f) / (std::abs(e - f) + T) * (e - f);
            // The halo limit bends large values towards H without reaching it: c = H gives H / 2.
            const double cl = c / (std::abs(c) / H + 1);
            // The factor applies to the square root of luminance, so its range of 0.5 to 2 becomes
            // 0.25 to 4 on the pixel values, which is why q * q is compared below.
            const double q = std::clamp((2.0 * cl + e) / e, 0.5, 2.0);
            const double got = image.constRow(4)[x * 3] / before.constRow(4)[x * 3];
            QVERIFY2(std::abs(got - q * q) < 1e-4, qPrintable(QStringLiteral("%1 vs %2").arg(got).arg(q * q)));
        }
    }

    // In a band scope, from a quarter megapixel on, sharpening blurs its
    // luminance down the image in bands and sharpens each row as soon as
    // its blur is final; every pixel must still be what the per-pixel step
    // gives from the luminance and its Gaussian blur as planes, in planes
    // and in bands, with a local plane and edge masking, at full size and
    // at a smaller scale.
    void sharpeningEqualsItsPlanes_data()
    {
        // Half scale turns the radius of 1.6 into 0.8, so the bands are tried with two different
        // blur widths.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<double>("masking");
        QTest::addColumn<bool>("withLocal");
        QTest::newRow("small, planes") << 93 << 40 << 1.0 << 0.0 << false;
        QTest::newRow("in bands, masking, local plane") << 1100 << 1950 << 1.0 << 10.0 << true;
        QTest::newRow("in bands, half scale") << 2100 << 1000 << 0.5 << 20.0 << false;
    }

    void sharpeningEqualsItsPlanes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radiusScale);
        QFETCH(double, masking);
        QFETCH(bool, withLocal);
        const ImageBuffer source = noisyImage(width, height, 31);
        Plane local(width, height);
        // Thirteen steps from -0.3 to 0.7. As 13 does not divide the widths used, the pattern
        // shifts from row to row and a plane read at the wrong row would show.
        for (std::size_t i = 0; i < local.values.size(); ++i)
            local.values[i] = float(i % 13) / 12.0f - 0.3f;
        Detail d;
        d.sharpenAmount = 70.0;
        d.sharpenRadius = 1.6;
        d.sharpenDetail = 35.0;
        d.sharpenMasking = masking;
        ImageBuffer image = deepCopy(source);
        {
            // As a region render runs its stages: in bands from a quarter megapixel on.
            const BandScope bands;
            applySharpening(image, d, withLocal ? &local : nullptr, radiusScale, nullptr);
        }

        Plane luma(width, height);
        const float *px = source.constData();
        // Weighted sums below zero are raised to zero before the root, which would otherwise give
        // NaN and spread through the blur.
        for (std::size_t i = 0; i < luma.values.size(); ++i, px += 3)
            luma.values[i] = std::sqrt(std::max(0.0f, 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2]));
        Plane blurred = luma;
        gaussianBlur(blurred, radiusScale * 1.6, nullptr);
        ImageBuffer expected = deepCopy(source);
        // The expected picture uses the stage's own per-pixel step, so this test holds the order
        // of work and the blur in bands to account; the formula itself is checked in
        // sharpeningFactorAtAPixel.
        sharpenPixels(expected, luma, blurred, withLocal ? &local : nullptr, sharpenStep(d), nullptr);
        const std::size_t bytes = std::size_t(source.pixelCount()) * 3 * sizeof(float);
        // Makes sure that sharpening changed something, so the equality on the next line is not
        // met by two untouched pictures.
        QVERIFY(std::memcmp(expected.constData(), source.constData(), bytes) != 0);
        QVERIFY(std::memcmp(image.constData(), expected.constData(), bytes) == 0);
    }

    void sharpeningStrengthOrder()
    {
        // Local +0.5 with amount 0 equals amount 25 (k = 0.5).
        Detail d;
        d.sharpenDetail = 40.0;
        ImageBuffer viaLocal = edgeImage(30, 12);
        const Plane plane(30, 12, 0.5f);
        applySharpening(viaLocal, d, &plane, 1.0, nullptr);
        ImageBuffer viaAmount = edgeImage(30, 12);
        // The amount is set only after the local run, which has to go through with the default
        // amount of zero. Set earlier, it would add to the local 0.5.
        d.sharpenAmount = 25.0;
        applySharpening(viaAmount, d, nullptr, 1.0, nullptr);
        QVERIFY(sameValues(viaLocal, viaAmount));
    }

    void sharpeningSkipsNearBlack()
    {
        // The sharpening factor divides by the root of luminance, which is zero in the left half
        // and about 0.001 in the right. Such pixels must be left alone, even at a high amount.
        ImageBuffer image(30, 10);
        float *px = image.data();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * 30 + x) * 3 + c] = x < 15 ? 0.0f : 1e-6f; // sqrt luma <= 0.001
        const ImageBuffer before = deepCopy(image);
        Detail d;
        d.sharpenAmount = 150.0;
        applySharpening(image, d, nullptr, 1.0, nullptr);
        QVERIFY(sameValues(image, before));
    }

    void edgeMask_data()
    {
        // The expected flat values follow 1 - masking / 20, held at zero: 1 at 0, 0.5 at 10, and 0
        // from 20 on.
        QTest::addColumn<double>("masking");
        QTest::addColumn<float>("flat");
        QTest::newRow("masking 0 is 1 everywhere") << 0.0 << 1.0f;
        QTest::newRow("masking 10 halves flat areas") << 10.0 << 0.5f;
        QTest::newRow("masking 20 blocks flat areas") << 20.0 << 0.0f;
        QTest::newRow("masking 100 blocks flat areas") << 100.0 << 0.0f;
    }
    void edgeMask()
    {
        QFETCH(double, masking);
        QFETCH(float, flat);
        ImageBuffer image = edgeImage(40, 20);
        const ImageBuffer shared = image;
        Detail d;
        d.sharpenMasking = masking;
        // Starts with the wrong size and a value no mask should hold, so the checks below show
        // that the stage replaced both.
        Plane mask(1, 1, 9.0f);
        applySharpening(image, d, nullptr, 1.0, nullptr, &mask);
        QCOMPARE(image.constData(), shared.constData()); // the image is not touched
        QCOMPARE(mask.width, 40);
        QCOMPARE(mask.height, 20);
        // Column 2 is far from the step and shows the flat value, while column 20 lies on the step
        // and must be 1 at each masking setting.
        QVERIFY(std::abs(mask.values[std::size_t(10 * 40 + 2)] - flat) < 1e-6f);
        QCOMPARE(mask.values[std::size_t(10 * 40 + 20)], 1.0f);
    }

    void maskingProtectsFlatNoise()
    {
        ImageBuffer image = noisyImage(40, 40, 2);
        const ImageBuffer before = deepCopy(image);
        Detail d;
        d.sharpenAmount = 100.0;
        d.sharpenMasking = 100.0;
        applySharpening(image, d, nullptr, 1.0, nullptr);
        // Noise of amplitude 0.05 gives gradients well below the mask's
        // lower bound (0.03): nothing is sharpened.
        QVERIFY(sameValues(image, before));
        // The same image can be used again because the check above proved it unchanged. With
        // masking off the same amount now alters it, so it was the mask that held the noise back.
        d.sharpenMasking = 0.0;
        applySharpening(image, d, nullptr, 1.0, nullptr);
        QVERIFY(!sameValues(image, before));
    }

    void sharpeningCancelled()
    {
        ImageBuffer image = edgeImage(40, 64);
        const ImageBuffer before = deepCopy(image);
        std::atomic<bool> cancel{true};
        Detail d;
        d.sharpenAmount = 100.0;
        applySharpening(image, d, nullptr, 1.0, &cancel);
        QVERIFY(sameValues(image, before));
        // Four values in a plane of 2 x 2: if the cancelled call had built a mask, its size would
        // be 40 x 64.
        Plane mask(2, 2, 3.0f);
        applySharpening(image, d, nullptr, 1.0, &cancel, &mask);
        QCOMPARE(mask.values.size(), std::size_t(4));
    }
};

// Q_OBJECT is used in a .cpp here, so the generated moc code has to be included below, after the
// class it refers to.
PK_TEST_CLASS(DetailTest)
#include "tst_detail.moc"
