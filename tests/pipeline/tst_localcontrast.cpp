// Texture and clarity (two-scale guided local contrast) and dehaze (dark
// channel with the atmospheric light, or added haze).
#include "develop/stages/localcontrast.h"
#include "develop/stages/planefilters.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace pk::develop::stages;
using pk::image::ImageBuffer;
using pk::test::deepCopy;
using pk::test::filledImage;
using pk::test::sameValues;

namespace {

ImageBuffer texturedImage(int width, int height, quint32 seed)
{
    ImageBuffer image(width, height);
    float *px = image.data();
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float base = 0.15f + 0.5f * float(x) / float(width);
            const float n = float(rng.generateDouble()) * 0.1f;
            float *p = px + (y * width + x) * 3;
            p[0] = base + n;
            p[1] = (base + n) * 0.8f;
            p[2] = (base + n) * 0.6f;
        }
    return image;
}

// The dark and measure planes of dehaze, worked out pixel by pixel.
std::pair<Plane, Plane> darkAndMeasure(const ImageBuffer &image)
{
    Plane dark(image.width(), image.height());
    Plane measure(image.width(), image.height());
    for (qint64 i = 0; i < image.pixelCount(); ++i) {
        const float *p = image.constData() + 3 * i;
        const float mn = std::min(p[0], std::min(p[1], p[2]));
        dark.values[std::size_t(i)] = mn > 0.0f ? std::min(mn, 1.0f) : 0.0f;
        measure.values[std::size_t(i)] = std::min(
            1.5f, std::max(0.0f, (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] + std::max(p[0], std::max(p[1], p[2])))
                                     / 2.0f));
    }
    return {std::move(dark), std::move(measure)};
}

bool sameBits(const ImageBuffer &a, const ImageBuffer &b)
{
    return a.size() == b.size()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

} // namespace

class LocalContrastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingToDo()
    {
        ImageBuffer image = texturedImage(30, 20, 1);
        const ImageBuffer shared = image;
        applyLocalContrast(image, 0.0f, 0.0f, nullptr, nullptr, 1.0, false, nullptr);
        applyDehaze(image, 0.0f, nullptr, 1.0, false, nullptr);
        applyLocalContrast(image, float(NAN), float(NAN), nullptr, nullptr, 1.0, false, nullptr);
        QCOMPARE(image.constData(), shared.constData());
    }

    void flatGreyIsUnchanged_data()
    {
        QTest::addColumn<float>("texture");
        QTest::addColumn<float>("clarity");
        QTest::newRow("texture +1") << 1.0f << 0.0f;
        QTest::newRow("clarity -1") << 0.0f << -1.0f;
        QTest::newRow("both") << -0.5f << 0.7f;
    }
    void flatGreyIsUnchanged()
    {
        QFETCH(float, texture);
        QFETCH(float, clarity);
        ImageBuffer image = filledImage(64, 48, 0.3f, 0.3f, 0.3f);
        applyLocalContrast(image, texture, clarity, nullptr, nullptr, 1.0, false, nullptr);
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            QVERIFY(std::abs(image.constData()[i] - 0.3f) < 1e-5f);
    }

    void textureRaisesFineDetail()
    {
        const ImageBuffer source = texturedImage(80, 60, 4);
        ImageBuffer more = deepCopy(source);
        ImageBuffer less = deepCopy(source);
        applyLocalContrast(more, 1.0f, 0.0f, nullptr, nullptr, 1.0, false, nullptr);
        applyLocalContrast(less, -1.0f, 0.0f, nullptr, nullptr, 1.0, false, nullptr);
        const auto roughness = [](const ImageBuffer &img) {
            double s = 0.0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 1; x < img.width(); ++x)
                    s += std::abs(img.constRow(y)[x * 3] - img.constRow(y)[(x - 1) * 3]);
            return s;
        };
        QVERIFY(roughness(more) > 1.2 * roughness(source));
        QVERIFY(roughness(less) < 0.8 * roughness(source));
        // Channels keep their ratios.
        const float *p = more.constRow(30) + 40 * 3;
        QVERIFY(std::abs(p[1] / p[0] - 0.8f) < 1e-5f);
    }

    void textureFadesOnSmallRenders()
    {
        // At radius scale 0.2 and 0.25 the texture filter radius is 1 in both;
        // 0.2 applies 0.8 of the strength, so +1 there equals +0.8 at 0.25.
        const ImageBuffer source = texturedImage(60, 40, 8);
        ImageBuffer faded = deepCopy(source);
        ImageBuffer reference = deepCopy(source);
        applyLocalContrast(faded, 1.0f, 0.0f, nullptr, nullptr, 0.2, false, nullptr);
        applyLocalContrast(reference, 0.8f, 0.0f, nullptr, nullptr, 0.25, false, nullptr);
        for (qint64 i = 0; i < source.pixelCount() * 3; ++i)
            QVERIFY(std::abs(faded.constData()[i] - reference.constData()[i]) < 1e-6f);
    }

    void clarityAtAPixel()
    {
        // The per-pixel clarity term worked out from the same guided base and
        // slope: (n - base) x 1.2 x k x w(n) x (1 - slope).
        const ImageBuffer source = texturedImage(96, 64, 12);
        ImageBuffer image = deepCopy(source);
        applyLocalContrast(image, 0.0f, 0.6f, nullptr, nullptr, 0.5, false, nullptr);
        const Plane N = encodedNormPlane(source, nullptr);
        Plane slope;
        const Plane base = guidedFilter(N, 20.0, 0.006f, false, nullptr, &slope);
        for (int i : {0, 777, 3000, 96 * 64 - 1}) {
            const float n = N.values[std::size_t(i)];
            const float w = 0.3f + 2.8f * n * (1.0f - n);
            const float sum = (n - base.values[std::size_t(i)]) * 1.2f * 0.6f * w
                              * (1.0f - std::clamp(slope.values[std::size_t(i)], 0.0f, 1.0f));
            const float ratio = std::max(0.0f, n + sum) / n;
            QVERIFY2(std::abs(image.constData()[3 * i] - source.constData()[3 * i] * ratio * ratio) < 1e-6f,
                     qPrintable(QString::number(i)));
        }
    }

    void nearBlackChangesAdditively()
    {
        // Black next to bright: negative texture lifts the black pixel by
        // adding, without dividing by its zero norm.
        ImageBuffer image(20, 20);
        float *px = image.data();
        for (int y = 0; y < 20; ++y)
            for (int x = 10; x < 20; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * 20 + x) * 3 + c] = 0.8f;
        applyLocalContrast(image, -1.0f, 0.0f, nullptr, nullptr, 1.0, false, nullptr);
        const float *p = image.constRow(10) + 9 * 3;
        QVERIFY(p[0] > 0.0f && std::isfinite(p[0]));
        QCOMPARE(p[0], p[1]);
    }

    void localPlaneOnly()
    {
        const ImageBuffer source = texturedImage(40, 30, 3);
        ImageBuffer image = deepCopy(source);
        Plane local(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x)
                local.values[std::size_t(y * 40 + x)] = 1.0f;
        applyLocalContrast(image, 0.0f, 0.0f, &local, nullptr, 1.0, false, nullptr);
        bool leftChanged = false;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const qint64 i = (y * 40 + x) * 3;
                if (x >= 20)
                    QCOMPARE(image.constData()[i], source.constData()[i]);
                else
                    leftChanged = leftChanged || image.constData()[i] != source.constData()[i];
            }
        QVERIFY(leftChanged);
    }

    void atmosphericLightSelection_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<float>("measure");
        QTest::addColumn<float>("expected");
        QTest::newRow("fewer than 200 samples use the brightest") << 150 << 0.8f << 0.8f;
        QTest::newRow("1000 samples use the top 10") << 1000 << 0.7f << 0.7f;
        QTest::newRow("very dark is raised to 0.4") << 150 << 0.05f << 0.4f;
        QTest::newRow("very bright is capped at 1") << 150 << 1.5f << 1.0f;
    }
    void atmosphericLightSelection()
    {
        QFETCH(int, samples);
        QFETCH(float, measure);
        QFETCH(float, expected);
        // The brightest dark samples sit at the end; ties at the top are
        // broken by the lower index.
        Plane dark(samples, 1, 0.1f);
        Plane M(samples, 1, 0.0f);
        const int k = std::max(1, samples / 100);
        for (int i = 0; i < k; ++i) {
            dark.values[std::size_t(samples - 1 - i)] = 0.9f;
            M.values[std::size_t(samples - 1 - i)] = measure;
        }
        QCOMPARE(atmosphericLight(dark, M), expected);
    }

    void atmosphericLightTies()
    {
        // Three samples tie for brightest; with k = 1 the lowest index wins.
        Plane dark(50, 1, 0.2f);
        Plane M(50, 1, 0.5f);
        for (int i : {7, 20, 40})
            dark.values[std::size_t(i)] = 0.9f;
        M.values[7] = 0.6f;
        M.values[20] = 0.9f;
        QCOMPARE(atmosphericLight(dark, M), 0.6f);
        dark.values[3] = float(NAN); // a NaN never wins
        QCOMPARE(atmosphericLight(dark, M), 0.6f);
    }

    void addedHaze()
    {
        // -100 moves every channel 40 % of the way to max(0.7, A); for a flat
        // grey of 0.5, A = 0.5 and the haze level is 0.7.
        ImageBuffer image = filledImage(40, 30, 0.5f, 0.5f, 0.5f);
        applyDehaze(image, -1.0f, nullptr, 1.0, false, nullptr);
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            QVERIFY(std::abs(image.constData()[i] - 0.58f) < 1e-6f);
    }

    void hazeRemovalAtFullTransmissionFloor()
    {
        // Channels above 1: the dark channel clamps to 1 and A to 1, so the
        // transmission hits its floor 0.2 and distances from A grow 5 times.
        ImageBuffer image = filledImage(48, 36, 1.5f, 1.4f, 1.3f);
        applyDehaze(image, 1.0f, nullptr, 1.0, false, nullptr);
        const float *p = image.constRow(17) + 20 * 3;
        QVERIFY2(std::abs(p[0] - 3.5f) < 1e-4f && std::abs(p[1] - 3.0f) < 1e-4f && std::abs(p[2] - 2.5f) < 1e-4f,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2])));
    }

    void hazeRemovalOnADarkImage()
    {
        // A dark flat image: A is raised to 0.4; d = 0.01; the channel that
        // was in gamut stays at or above 0.
        ImageBuffer image = filledImage(48, 36, 0.01f, 0.01f, 0.01f);
        applyDehaze(image, 1.0f, nullptr, 1.0, true, nullptr);
        const float tau = 1.0f - 0.95f * 0.01f / 0.4f;
        const float expected = std::max(0.0f, (0.01f - 0.4f) / tau + 0.4f);
        const float *p = image.constRow(5) + 5 * 3;
        QVERIFY2(std::abs(p[0] - expected) < 1e-5f, qPrintable(QString::number(p[0])));
        QVERIFY(p[0] >= 0.0f);
    }

    void negativeChannelsAreLeftAsComputed()
    {
        ImageBuffer image = filledImage(40, 30, 0.6f, 0.6f, 0.6f);
        float *px = image.data();
        px[3 * 615] = -0.1f; // one pixel with a negative red
        applyDehaze(image, 1.0f, nullptr, 1.0, false, nullptr);
        // Its dark value is 0, so the transmission is 1: the negative channel
        // stays negative (not raised to 0) and the others stay as they were.
        QVERIFY(std::abs(image.constData()[3 * 615] + 0.1f) < 1e-6f);
        QVERIFY(std::abs(image.constData()[3 * 615 + 1] - 0.6f) < 1e-6f);
        // Its in-gamut neighbours lose haze but never go below 0.
        QVERIFY(image.constData()[3 * 616] >= 0.0f);
    }

    void dehazeLocalPlaneOnly()
    {
        ImageBuffer image = filledImage(40, 30, 0.5f, 0.5f, 0.5f);
        Plane local(40, 30);
        for (int x = 0; x < 20; ++x)
            local.values[std::size_t(x)] = -1.0f; // first row, left half
        applyDehaze(image, 0.0f, &local, 1.0, false, nullptr);
        QVERIFY(std::abs(image.constRow(0)[0] - 0.58f) < 1e-6f);
        QCOMPARE(image.constRow(0)[25 * 3], 0.5f);
        QCOMPARE(image.constRow(1)[0], 0.5f);
    }

    // Dehaze reduces its dark and measure values straight from the image's
    // rows and works each row's values out again in its final pass; every
    // pixel must still be what the plane-based steps give one after the
    // other: full-size planes, their block reductions, the light, the guided
    // model applied as a full-size plane, and dehazePixels. A light of NaN
    // means the image's own.
    void dehazeMatchesItsSteps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<float>("amount");
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<float>("light");
        QTest::addColumn<bool>("nanPixel");
        QTest::addColumn<bool>("outOfRange");
        const float own = float(NAN);
        QTest::newRow("blocks of 6, lifting") << 131 << 77 << 1.0 << false << 0.6f << false << own << false << false;
        QTest::newRow("blocks of 2 fast, flattening") << 131 << 77 << 0.25 << true << -0.5f << false << own << false << false;
        QTest::newRow("no blocks") << 131 << 77 << 0.2 << false << 0.8f << false << own << false << false;
        QTest::newRow("no blocks, local, given light") << 97 << 53 << 0.2 << false << 0.3f << true << 0.85f << false << false;
        QTest::newRow("no blocks, flattening, NaN pixel") << 64 << 41 << 0.1 << true << -0.7f << false << own << true << false;
        QTest::newRow("blocks of 3, local only") << 100 << 62 << 0.5 << false << 0.0f << true << own << false << false;
        QTest::newRow("blocks of 6, given light, NaN pixel") << 125 << 90 << 1.0 << false << 0.9f << false << 0.7f << true << false;
        QTest::newRow("blocks of 8 fast, local, flattening") << 130 << 71 << 1.0 << true << -0.4f << true << own << false << false;
        QTest::newRow("blocks of 12, local, NaN pixel") << 139 << 101 << 2.0 << false << 0.5f << true << own << true << false;
        QTest::newRow("blocks of 5, exact multiple") << 120 << 60 << 0.8 << false << 0.7f << false << 0.95f << false << false;
        QTest::newRow("one block larger than the image") << 11 << 7 << 3.0 << false << 1.0f << true << own << false << false;
        QTest::newRow("one row of blocks of 6") << 90 << 4 << 1.0 << false << 0.6f << false << own << false << false;
        // Channels above the clamps, negative and NaN in each position: the
        // dark and measure values' clamps and their NaN order.
        QTest::newRow("blocks of 6, channels out of range") << 131 << 77 << 1.0 << false << 0.6f << false << own << false << true;
        QTest::newRow("no blocks, channels out of range") << 97 << 53 << 0.2 << false << -0.5f << true << own << false << true;
    }

    void dehazeMatchesItsSteps()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radiusScale);
        QFETCH(bool, fast);
        QFETCH(float, amount);
        QFETCH(bool, withLocal);
        QFETCH(float, light);
        QFETCH(bool, nanPixel);
        QFETCH(bool, outOfRange);
        ImageBuffer source = texturedImage(width, height, quint32(31 + width * height));
        if (outOfRange) {
            float *px = source.data();
            for (qint64 i = 0; i < source.pixelCount(); ++i) {
                float *p = px + 3 * i;
                if (i % 7 == 0)
                    for (int c = 0; c < 3; ++c)
                        p[c] *= 3.0f;
                if (i % 11 == 0)
                    p[i % 3] = -p[i % 3];
                if (i % 97 == 0)
                    p[(i / 97) % 3] = float(NAN);
            }
        }
        if (nanPixel)
            source.data()[(std::size_t(height / 2) * std::size_t(width) + std::size_t(width / 3)) * 3 + 1] = float(NAN);
        Plane local(width, height);
        QRandomGenerator rng(quint32(7 + width));
        for (float &v : local.values)
            v = float(rng.generateDouble()) * 1.6f - 0.8f;
        const Plane *localPlane = withLocal ? &local : nullptr;
        const float *givenLight = std::isnan(light) ? nullptr : &light;
        ImageBuffer image = deepCopy(source);
        applyDehaze(image, amount, localPlane, radiusScale, fast, nullptr, givenLight);

        const auto [dark, measure] = darkAndMeasure(source);
        const int q = dehazeBlock(radiusScale, fast);
        Plane Ds = downsampleMin(dark, q);
        minFilter3x3(Ds);
        const Plane Ms = downsampleMean(measure, q);
        const float A = givenLight ? light : atmosphericLight(Ds, Ms);
        const Plane refined = guidedApply(guidedCoefficients(Ms, Ds, 4, 0.001f, q, nullptr), measure, nullptr);
        ImageBuffer expected = deepCopy(source);
        dehazePixels(expected, refined, dark, localPlane, amount, A, nullptr);
        QVERIFY(!sameBits(expected, source));
        QVERIFY(sameBits(image, expected));
        // The whole picture's light is the one taken from the same planes.
        QVERIFY(dehazeLight(source, radiusScale, fast, nullptr) == atmosphericLight(Ds, Ms));
    }

    // Unreduced, texture forms its base a * N + b row by row, and from two
    // megapixels on its filter goes down the image in bands, with clarity's
    // reduced base and slope upsampled span by span beside it; every pixel
    // must still be what guidedFilter's bases (and slope) give in the
    // stage's formula, in planes and in bands.
    void textureMatchesGuidedFilterBase_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<float>("texture");
        QTest::addColumn<float>("clarity");
        QTest::newRow("full size, radius 4") << 97 << 53 << 1.0 << 0.7f << 0.0f;
        QTest::newRow("preview, radius 1, less") << 97 << 53 << 0.25 << -0.6f << 0.0f;
        QTest::newRow("in bands, with clarity") << 1100 << 1950 << 1.0 << 0.5f << 0.6f;
        QTest::newRow("in bands, less clarity") << 2100 << 1000 << 1.0 << -0.4f << -0.5f;
    }

    void textureMatchesGuidedFilterBase()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radiusScale);
        QFETCH(float, texture);
        QFETCH(float, clarity);
        const ImageBuffer source = texturedImage(width, height, 17);
        ImageBuffer image = deepCopy(source);
        {
            // As a region render runs its stages: in bands from a quarter megapixel on.
            const BandScope bands;
            applyLocalContrast(image, texture, clarity, nullptr, nullptr, radiusScale, false, nullptr);
        }

        const Plane N = encodedNormPlane(source, nullptr);
        const double radius = std::max(4.0 * radiusScale, 1.0);
        QCOMPARE(guidedGeometry(radius, false).factor, 1);
        const Plane base = guidedFilter(N, radius, 0.003f, false, nullptr);
        Plane slope;
        const Plane clarityBase =
            guidedFilter(N, std::max(40.0 * radiusScale, 2.0), 0.006f, false, nullptr, &slope);
        const float kt = texture * float(std::min(4.0 * radiusScale, 1.0));
        ImageBuffer expected = deepCopy(source);
        float *px = expected.data();
        for (std::size_t i = 0; i < N.values.size(); ++i, px += 3) {
            const float n = N.values[i];
            float sum = 0.0f;
            if (clarity != 0.0f) {
                const float w = n < 1.0f ? 0.3f + 2.8f * n * (1.0f - n) : 0.3f;
                const float sl = std::clamp(slope.values[i], 0.0f, 1.0f);
                sum = (n - clarityBase.values[i]) * (clarity > 0.0f ? 1.2f : 0.8f) * clarity * w * (1.0f - sl);
            }
            sum += (n - base.values[i]) * kt * (kt > 0.0f ? 1.5f : 0.9f);
            if (sum == 0.0f)
                continue;
            const float v = std::max(0.0f, n + sum);
            if (n > 0.001f) {
                const float ratio = v / n;
                const float k = ratio * ratio;
                px[0] *= k;
                px[1] *= k;
                px[2] *= k;
            } else {
                const float add = v * v - n * n;
                px[0] += add;
                px[1] += add;
                px[2] += add;
            }
        }
        QVERIFY(!sameBits(expected, source));
        QVERIFY(sameBits(image, expected));
    }

    void cancelledLeavesTheImage()
    {
        std::atomic<bool> cancel{true};
        ImageBuffer image = texturedImage(40, 64, 2);
        const ImageBuffer before = deepCopy(image);
        applyLocalContrast(image, 1.0f, 1.0f, nullptr, nullptr, 1.0, false, &cancel);
        applyDehaze(image, 1.0f, nullptr, 1.0, false, &cancel);
        QVERIFY(sameValues(image, before));
    }
};

PK_TEST_CLASS(LocalContrastTest)
#include "tst_localcontrast.moc"
