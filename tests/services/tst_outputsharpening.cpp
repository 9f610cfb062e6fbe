// Output sharpening: which buffers it leaves alone, the width and strength of
// its mask for each medium, amount and size, the halo limit, and agreement
// with a straightforward per-channel unsharp mask.
#include "image/imagebuffer.h"
#include "services/outputsharpening.h"
#include "testmain.h"

#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <vector>

using pk::image::ImageBuffer;
using pk::services::SharpenAmount;
using pk::services::SharpenMedia;

namespace {

ImageBuffer filled(int width, int height, float r, float g, float b)
{
    // Pixels are three interleaved floats, so pixel i starts at element 3 * i.
    ImageBuffer image(width, height);
    float *p = image.data();
    for (qint64 i = 0; i < image.pixelCount(); ++i) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    }
    return image;
}

// Deterministic texture: smooth ramps plus a hashed pattern, values 0..1.2.
ImageBuffer texture(int width, int height)
{
    ImageBuffer image(width, height);
    // The seed is fixed and restarts on each call, so two calls with the same size give equal
    // pixels. The tests rely on this to recreate an untouched reference instead of copying one.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        float *row = image.row(y);
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // each platform.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the noise lies in
            // 0 to just below 1.
            const float noise = float(state >> 8) / float(1u << 24);
            row[3 * x] = 0.6f * float(x) / float(width) + 0.4f * noise;
            row[3 * x + 1] = 0.8f * float(y) / float(height) + 0.2f * noise * noise;
            // Blue alternates between dark and noisy blocks 5 pixels wide and 3 high. This gives
            // hard steps in both directions and values above 1, which the ramps of red and green
            // do not reach.
            row[3 * x + 2] = (x / 5 + y / 3) % 2 ? 1.2f * noise : 0.05f;
        }
    }
    return image;
}

double maxDifference(const ImageBuffer &a, const ImageBuffer &b)
{
    // The loop runs over the size of a, so b must have at least as many pixels.
    double worst = 0.0;
    for (qint64 i = 0; i < a.pixelCount() * 3; ++i)
        worst = std::max(worst, std::fabs(double(a.constData()[i]) - double(b.constData()[i])));
    return worst;
}

// The strengths are repeated here rather than read from the service, so a changed constant there
// makes the tests fail. Values other than 2 and 3 fall through to the screen strength, which the
// row with medium 7 uses.
double mediaStrength(int media)
{
    return media == 2 ? 0.7 : media == 3 ? 0.55 : 0.35;
}

double mediaSigma(int media)
{
    return media == 2 ? 1.1 : media == 3 ? 0.9 : 0.6;
}

// Only 0 and 2 are special. Any other amount, such as the 9 in the test data, counts as standard
// with factor 1.
double amountFactor(int amount)
{
    return amount == 0 ? 0.55 : amount == 2 ? 1.6 : 1.0;
}

// Builds 2 * radius + 1 weights, where the weight for offset i is at index i + radius. Cutting the
// curve off at the radius loses a little of its sum, so the weights are divided by the sum they
// really have. Without that a flat area would change its level when blurred.
std::vector<double> gaussian(double sigma, int radius)
{
    std::vector<double> k(std::size_t(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        k[std::size_t(i + radius)] = std::exp(-double(i * i) / (2.0 * sigma * sigma));
        sum += k[std::size_t(i + radius)];
    }
    for (double &w : k)
        w /= sum;
    return k;
}

// The weights add up to 1, so a grey pixel's luminance is its own value, and adding the same
// amount to R, G and B moves the luminance by that amount.
double luminance(const float *p)
{
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, which Qt Test runs once
// per row. Expected values come from the helpers above or from fixed numbers in the rows, so the
// service is checked against a separate calculation.
class OutputSharpeningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leavesAlone_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("media");

        // This size is large enough to be sharpened, so only the medium can be the reason for
        // leaving it alone. The next two rows do the opposite: a real medium, but one side of only
        // 2 pixels.
        QTest::newRow("media none") << 64 << 48 << 0;
        QTest::newRow("2 x 100 pixels") << 2 << 100 << 1;
        QTest::newRow("100 x 2 pixels") << 100 << 2 << 2;
        // With no pixels the comparison loop has nothing to do. What remains tested is that the
        // call returns and the size stays 0 by 0.
        QTest::newRow("null buffer") << 0 << 0 << 3;
    }

    void leavesAlone()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, media);
        ImageBuffer image = texture(width, height);
        const ImageBuffer before = texture(width, height);
        // The strongest amount makes an unwanted change as large as possible.
        pk::services::applyOutputSharpening(image, SharpenMedia(media), pk::services::SharpenHigh);
        QCOMPARE(image.size(), before.size());
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            QCOMPARE(image.constData()[i], before.constData()[i]);
    }

    void flatImageUnchanged_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("amount");
        for (int media = 1; media <= 3; ++media) {
            for (int amount = 0; amount <= 2; ++amount)
                QTest::addRow("media %d amount %d", media, amount) << media << amount;
        }
    }

    void flatImageUnchanged()
    {
        QFETCH(int, media);
        QFETCH(int, amount);
        ImageBuffer image = filled(300, 200, 0.2f, 0.5f, 0.8f);
        const ImageBuffer flat = filled(300, 200, 0.2f, 0.5f, 0.8f);
        pk::services::applyOutputSharpening(image, SharpenMedia(media), SharpenAmount(amount));
        // Blurring a constant gives the same constant, also at the clamped edges, so the detail
        // that is added is zero. The tolerance leaves room for weights whose rounded sum is not
        // exactly 1.
        QVERIFY(maxDifference(image, flat) < 1e-6);
    }

    // One bright pixel on a dim background: the change spreads exactly the
    // mask's radius, and each value matches the Gaussian of the expected
    // sigma times the expected strength.
    void maskWidthAndStrength_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("amount");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("radius");

        // The sigma for screen is 0.6 at a long side of 2048 and grows with the square root of the
        // size: 6000 / 2048 is about 2.93, its root about 1.71, and 0.6 times that about 1.03. The
        // radius is 2.5 sigma rounded up, here 2.57 to 3.
        const double wide = 0.6 * std::sqrt(6000.0 / 2048.0);
        QVERIFY(std::fabs(wide - 1.03) < 0.005);
        QTest::newRow("6000 wide for screen, standard: sigma about 1.03, radius 3")
            << 6000 << 24 << 1 << 1 << wide << 3;
        // The root of 1000 / 2048 is about 0.699, just under the lower limit of 0.7, so sigma is
        // 0.6 * 0.7 = 0.42. Then 2.5 * 0.42 = 1.05 rounds up to radius 2.
        QTest::newRow("1000 x 800 at the lower limit: sigma 0.42, radius 2") << 1000 << 800 << 1 << 1 << 0.42 << 2;
        QTest::newRow("matte, high, at 2048") << 2048 << 20 << 2 << 2 << 1.1 << 3;
        // The long side is the height here. The root of 9000 / 2048 is about 2.1 and is held at 2,
        // so sigma is 0.9 * 2 = 1.8, and 4.5 rounds up to radius 5.
        QTest::newRow("glossy, low, at the upper limit") << 24 << 9000 << 3 << 0 << 1.8 << 5;
        QTest::newRow("an unknown medium and amount act as screen, standard") << 2048 << 20 << 7 << 9 << 0.6 << 2;
    }

    void maskWidthAndStrength()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, media);
        QFETCH(int, amount);
        QFETCH(double, sigma);
        QFETCH(int, radius);

        // A dim background and a bright impulse, so even the faint outer
        // weights of the narrowest mask move a pixel measurably.
        ImageBuffer image = filled(width, height, 0.1f, 0.1f, 0.1f);
        // In each row the centre is further than radius + 1 from the borders, so edge clamping
        // plays no part in the expected values.
        const int cx = width / 2;
        const int cy = height / 2;
        for (int c = 0; c < 3; ++c)
            image.row(cy)[3 * cx + c] = 2.0f;
        pk::services::applyOutputSharpening(image, SharpenMedia(media), SharpenAmount(amount));

        const std::vector<double> k = gaussian(sigma, radius);
        const double strength = mediaStrength(media) * amountFactor(amount);
        // The window goes one pixel beyond the radius on each side. There the weight is 0, so a
        // mask that is too wide shows up as a changed background pixel.
        for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
            for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
                const bool centre = dx == 0 && dy == 0;
                const bool inside = std::abs(dx) <= radius && std::abs(dy) <= radius;
                // The blur is separable, so the weight at an offset is the product of the column
                // weight and the row weight.
                const double weight = inside ? k[std::size_t(dx + radius)] * k[std::size_t(dy + radius)] : 0.0;
                const double original = centre ? 2.0 : 0.1;
                // The picture is 0.1 everywhere plus 1.9 more at the impulse. The weights sum to
                // 1, so the background stays 0.1 and the impulse adds 1.9 times its weight.
                const double blurred = 0.1 + 1.9 * weight;
                // The pixels are grey, so the value is the luminance, and 0.1 is above the floor
                // of 0.05. The limit is 0.5 at the impulse and 0.025 around it. For matte high the
                // centre would gain about 1.85 and is held at 0.5, giving 2.5.
                const double limit = 0.25 * original;
                const double expected = original + std::clamp((original - blurred) * strength, -limit, limit);
                const float *p = image.constRow(cy + dy) + 3 * (cx + dx);
                for (int c = 0; c < 3; ++c) {
                    if (std::fabs(p[c] - expected) > 1e-6) {
                        QFAIL(qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                             .arg(dx)
                                             .arg(dy)
                                             .arg(double(p[c]), 0, 'g', 9)
                                             .arg(expected, 0, 'g', 9)));
                    }
                }
                // The ends of the mask really reach the pixel.
                if ((std::abs(dx) == radius && dy == 0) || (dx == 0 && std::abs(dy) == radius))
                    QVERIFY(std::fabs(p[0] - 0.1) > 1e-6);
            }
        }
    }

    // A hard edge between black and white: no pixel moves by more than a
    // quarter of its luminance (0.0125 on black), and R, G and B move alike.
    void haloIsLimited_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("amount");
        QTest::newRow("matte, high") << 2 << 2;
        QTest::newRow("screen, standard") << 1 << 1;
        QTest::newRow("glossy, low") << 3 << 0;
    }

    void haloIsLimited()
    {
        QFETCH(int, media);
        QFETCH(int, amount);
        const int width = 64;
        const int height = 32;
        // Only the right half is written below, so the test depends on a new buffer starting out
        // black.
        ImageBuffer image(width, height);
        for (int y = 0; y < height; ++y) {
            float *row = image.row(y);
            for (int x = width / 2; x < width; ++x) {
                row[3 * x] = 1.0f;
                row[3 * x + 1] = 0.9f;
                row[3 * x + 2] = 0.7f;
            }
        }
        const ImageBuffer before = image;
        pk::services::applyOutputSharpening(image, SharpenMedia(media), SharpenAmount(amount));

        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float *a = before.constRow(y) + 3 * x;
                const float *b = image.constRow(y) + 3 * x;
                // The change of red serves as the reference that green and blue must match,
                // because the same detail is added to all three channels.
                const double change = double(b[0]) - a[0];
                // The floor of 0.05 keeps the limit above zero on black: 0.25 * 0.05 = 0.0125. On
                // the bright side the luminance is about 0.907, so the limit there is about 0.227.
                QVERIFY(std::fabs(change) <= 0.25 * std::max(luminance(a), 0.05) + 1e-6);
                QVERIFY(std::fabs((double(b[1]) - a[1]) - change) < 1e-6);
                QVERIFY(std::fabs((double(b[2]) - a[2]) - change) < 1e-6);
                if (x < width / 2)
                    QVERIFY(std::fabs(change) <= 0.0125 + 1e-7);
            }
        }
        // The black pixel beside the edge is darkened by the full limit.
        QVERIFY(std::fabs(image.constRow(10)[3 * (width / 2 - 1)] + 0.0125f) < 1e-6);
        // And the white pixel beside it brightened.
        QVERIFY(image.constRow(10)[3 * (width / 2)] > 1.0f);
    }

    // The result equals an unsharp mask that blurs R, G and B separately with
    // clamped edges and takes the luminance of the blurred colour. On one
    // thread the rows are sharpened range after range, so a range whose
    // window read its neighbour's rows after they were sharpened would show.
    void matchesPerChannelMask_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("oneThread");
        QTest::newRow("small landscape, screen") << 61 << 37 << 1 << 1 << false;
        QTest::newRow("narrow portrait, matte high") << 3 << 50 << 2 << 2 << false;
        // The radius is 2 here, so the window of 5 is wider than the image and each pixel's blur
        // uses clamped edge samples.
        QTest::newRow("3 x 3, glossy low") << 3 << 3 << 3 << 0 << false;
        QTest::newRow("four ranges on one thread, screen") << 45 << 70 << 1 << 1 << true;
        QTest::newRow("four ranges on one thread, matte high") << 20 << 95 << 2 << 2 << true;
    }

    void matchesPerChannelMask()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, media);
        QFETCH(int, amount);
        QFETCH(bool, oneThread);
        const ImageBuffer original = texture(width, height);
        // The copy shares its pixels with the original until one of them is written, so sharpening
        // must detach first.
        ImageBuffer image = original;
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        if (oneThread)
            pool->setMaxThreadCount(1);
        pk::services::applyOutputSharpening(image, SharpenMedia(media), SharpenAmount(amount));
        // The pool belongs to the whole process. Its thread count is restored before the next
        // check, because a failing check returns from the slot at once and would leave later tests
        // on one thread.
        pool->setMaxThreadCount(threads);
        QVERIFY(maxDifference(original, texture(width, height)) == 0.0); // the shared copy kept its pixels

        // The images in these rows are at most 95 pixels long, so the size factor is the lower
        // limit of 0.7: sigma is 0.42 for screen, 0.77 for matte and 0.63 for glossy.
        const double sigma =
            mediaSigma(media) * std::clamp(std::sqrt(std::max(width, height) / 2048.0), 0.7, 2.0);
        const int radius = std::max(1, int(std::ceil(2.5 * sigma)));
        const std::vector<double> k = gaussian(sigma, radius);
        const double strength = mediaStrength(media) * amountFactor(amount);
        // The reference blurs along rows into this buffer and then along columns from it. It works
        // in double, so its own rounding stays far below the tolerance.
        std::vector<double> horizontal(std::size_t(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    double sum = 0.0;
                    for (int j = -radius; j <= radius; ++j)
                        sum += k[std::size_t(j + radius)] * original.constRow(y)[3 * std::clamp(x + j, 0, width - 1) + c];
                    horizontal[(std::size_t(y) * width + x) * 3 + c] = sum;
                }
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double blurred[3] = {0.0, 0.0, 0.0};
                for (int c = 0; c < 3; ++c) {
                    for (int j = -radius; j <= radius; ++j) {
                        blurred[c] += k[std::size_t(j + radius)]
                            * horizontal[(std::size_t(std::clamp(y + j, 0, height - 1)) * width + x) * 3 + c];
                    }
                }
                const float *p = original.constRow(y) + 3 * x;
                const double lum = luminance(p);
                // Luminance is a weighted sum, so blurring the channels and then weighting them
                // gives the same as blurring the luminance itself, apart from rounding.
                const double lumBlur = 0.2126 * blurred[0] + 0.7152 * blurred[1] + 0.0722 * blurred[2];
                const double limit = 0.25 * std::max(lum, 0.05);
                const double detail = std::clamp((lum - lumBlur) * strength, -limit, limit);
                for (int c = 0; c < 3; ++c)
                    QVERIFY(std::fabs(image.constRow(y)[3 * x + c] - (p[c] + detail)) < 2e-6);
            }
        }
    }
};

PK_TEST_CLASS(OutputSharpeningTest)
#include "tst_outputsharpening.moc"
