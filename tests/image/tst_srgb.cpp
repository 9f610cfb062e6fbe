// The sRGB transfer functions and their tables.
#include "image/imagebuffer.h"
#include "image/srgb.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace pk::image;

// The transfer functions are checked first against fixed numbers; the table tests then take them
// as the reference for the decode tables and thresholds.
class SrgbTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transfer_data()
    {
        QTest::addColumn<float>("encoded");
        QTest::addColumn<float>("linear");

        QTest::newRow("0 is 0") << 0.0f << 0.0f;
        QTest::newRow("1 is 1") << 1.0f << 1.0f;
        // Below this threshold the curve is a straight line through zero, so the expected value is
        // a plain division by 12.92.
        QTest::newRow("the linear toe: 0.04045") << 0.04045f << 0.04045f / 12.92f;
        QTest::newRow("mid grey 0.5") << 0.5f << 0.2140411f;
        QTest::newRow("encoded 0.735357 is linear 0.5") << 0.7353570f << 0.5f;
        // The sign is carried over: the result for -0.5 is minus the result for 0.5.
        QTest::newRow("negative values mirror") << -0.5f << -0.2140411f;
        QTest::newRow("values above 1 continue the curve") << 2.0f << 4.953847f;
    }
    void transfer()
    {
        QFETCH(float, encoded);
        QFETCH(float, linear);
        // The tolerance is absolute up to 1 and relative above it: for the linear value 4.953847
        // it grows to about 1e-4, in step with the float's own spacing.
        const float tolerance = 2e-5f * std::max(1.0f, std::abs(linear));
        QVERIFY2(std::abs(srgbToLinear(encoded) - linear) <= tolerance,
                 qPrintable(QString::number(srgbToLinear(encoded), 'g', 9)));
        const float tolerance2 = 2e-5f * std::max(1.0f, std::abs(encoded));
        QVERIFY2(std::abs(linearToSrgb(linear) - encoded) <= tolerance2,
                 qPrintable(QString::number(linearToSrgb(linear), 'g', 9)));
    }

    // The two functions invert each other over the whole range, including
    // across both thresholds.
    void inverse()
    {
        // Runs from -1 to 2 in steps of 0.001. The encoded threshold 0.04045 falls between i = 40
        // and i = 41, and its mirror between -41 and -40.
        for (int i = -1000; i <= 2000; ++i) {
            const float x = float(i) / 1000.0f;
            const float back = linearToSrgb(srgbToLinear(x));
            QVERIFY2(std::abs(back - x) < 1e-5f * std::max(1.0f, std::abs(x)),
                     qPrintable(QStringLiteral("%1 -> %2").arg(x).arg(back)));
        }
    }

    void nanStaysNan()
    {
        // NaN equals nothing, itself included, so the result has to be tested with isnan and not
        // compared.
        QVERIFY(std::isnan(srgbToLinear(NAN)));
        QVERIFY(std::isnan(linearToSrgb(NAN)));
    }

    void tables_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0;
        QTest::newRow("shadow") << 3;
        QTest::newRow("middle") << 128;
        QTest::newRow("last 8-bit entry") << 255;
    }
    void tables()
    {
        QFETCH(int, index);
        const SrgbTables &t = srgbTables();
        QCOMPARE(t.decode8[std::size_t(index)], srgbToLinear(float(index) / 255.0f));
        // 257 is 65535 / 255, so both indices stand for the same fraction: 128 becomes 32896, and
        // 255 becomes 65535, the last 16-bit entry.
        const int i16 = index * 257;
        QCOMPARE(t.decode16[std::size_t(i16)], srgbToLinear(float(i16) / 65535.0f));
        // An 8-bit value and its 16-bit widening decode alike.
        QVERIFY(std::abs(t.decode16[std::size_t(i16)] - t.decode8[std::size_t(index)]) < 1e-6f);
    }

    void encodeTable()
    {
        const SrgbTables &t = srgbTables();
        QCOMPARE(int(t.encode8[0]), 0);
        // Entry 2048 stands for linear 2048 / 4096 = 0.5, which encodes to 0.735357; times 255
        // that is 187.5 and a little more, so it rounds to 188.
        QCOMPARE(int(t.encode8[2048]), 188);
        QCOMPARE(int(t.encode8[4096]), 255); // 1.0 has its own entry
        for (int i = 1; i <= 4096; ++i)
            QVERIFY(t.encode8[std::size_t(i)] >= t.encode8[std::size_t(i - 1)]);
        // The addresses are compared, not the contents: a second call must return the same object.
        QCOMPARE(&srgbTables(), &t); // one table for the process
    }

    // Below the table's reach every 8-bit code is the exactly rounded one:
    // at and beside each code's first value, and on a dense run of floats,
    // both through the code function and through a whole-image conversion.
    void shadowCodesExact_data()
    {
        QTest::addColumn<bool>("throughImage");
        QTest::newRow("code function") << false;
        QTest::newRow("toQImage") << true;
    }
    void shadowCodesExact()
    {
        QFETCH(bool, throughImage);
        const SrgbTables &t = srgbTables();
        std::vector<float> values;
        for (int k = 1; k < SrgbTables::kShadowCodes; ++k) {
            // For positive floats, neighbouring bit patterns are neighbouring values, so bits - 1
            // and bits + 1 are the floats directly below and above the threshold. Those at or past
            // kShadowLimit are dropped, since exact rounding is only required below it.
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(t.shadow8[std::size_t(k)]);
            for (std::uint32_t d : {bits - 1, bits, bits + 1}) {
                if (std::bit_cast<float>(d) < SrgbTables::kShadowLimit)
                    values.push_back(std::bit_cast<float>(d));
            }
        }
        const std::uint32_t limit = std::bit_cast<std::uint32_t>(SrgbTables::kShadowLimit);
        // Starts at the smallest denormal. Equal steps in the bit pattern give each power of two
        // the same number of samples, so very small values are covered as densely as larger ones.
        for (std::uint32_t bits = 1; bits < limit; bits += 16411)
            values.push_back(std::bit_cast<float>(bits));
        values.push_back(std::nextafter(SrgbTables::kShadowLimit, 0.0f));
        values.push_back(0.0031308f);
        values.push_back(1.0f / 4096.0f);

        std::vector<int> codes(values.size());
        if (throughImage) {
            // One row with a grey pixel for each value, so pixel i of the image answers for
            // values[i]. The green byte, at 3 * i + 1, is the one read back.
            ImageBuffer row(int(values.size()), 1);
            float *p = row.data();
            for (std::size_t i = 0; i < values.size(); ++i)
                p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = values[i];
            const QImage image = row.toQImage();
            const uchar *line = image.constScanLine(0);
            for (std::size_t i = 0; i < values.size(); ++i)
                codes[i] = line[3 * i + 1];
        } else {
            for (std::size_t i = 0; i < values.size(); ++i)
                codes[i] = encodeSrgb8(values[i], t);
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The reference is computed directly from the curve, without any table: encode, scale
            // to 255, round to nearest.
            const long expected = std::lround(linearToSrgb(values[i]) * 255.0f);
            QVERIFY2(codes[i] == expected, qPrintable(QStringLiteral("%1 gives %2, expected %3")
                                                          .arg(double(values[i]), 0, 'g', 9)
                                                          .arg(codes[i])
                                                          .arg(expected)));
        }
        // Each threshold is the first float of its code.
        for (int k = 1; k < SrgbTables::kShadowCodes; ++k) {
            // x must already round to k or more and the float just below it to less than k; the
            // two checks together leave room for no other first value.
            const float x = t.shadow8[std::size_t(k)];
            QVERIFY(std::lround(linearToSrgb(x) * 255.0f) >= k);
            QVERIFY(std::lround(linearToSrgb(std::nextafter(x, 0.0f)) * 255.0f) < k);
        }
    }

    // The code function gives what the 1/4096 table and the shadow
    // thresholds give, on a dense run of floats in (0, 1), beside every
    // threshold and at the edges of every slice, and 0 and 255 outside.
    void codesMatchTheTableWalk()
    {
        const SrgbTables &t = srgbTables();
        // A slow reference for encodeSrgb8, built from encode8 and shadow8, while the thresholds
        // added to the patterns below come from first8.
        const auto walk = [&t](float x) -> unsigned {
            // Written as a negated comparison so that NaN, for which x > 0 is false, gives 0 as
            // well.
            if (!(x > 0.0f))
                return 0;
            if (x >= 1.0f)
                return 255;
            if (x >= SrgbTables::kShadowLimit)
                return t.encode8[std::size_t(x * 4096.0f + 0.5f)];
            // The index is cut off here, not rounded as above: the loop can only raise k, so it
            // has to start from an entry at or below x. The bound on k + 1 keeps the read inside
            // shadow8.
            unsigned k = t.encode8[std::size_t(x * 4096.0f)];
            while (k + 1 < unsigned(SrgbTables::kShadowCodes) && t.shadow8[k + 1] <= x)
                ++k;
            return k;
        };
        std::vector<std::uint32_t> patterns;
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        for (std::uint32_t bits = 1; bits < one; bits += 4093)
            patterns.push_back(bits);
        for (int k = 1; k < 256; ++k) {
            // Five patterns for each code: its threshold and two floats on either side.
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(t.first8[std::size_t(k)]);
            for (std::uint32_t d = bits - 2; d <= bits + 2; ++d)
                patterns.push_back(d);
        }
        // Starts at 1 because slice 0 has no lower edge: subtracting 1 from pattern 0 would wrap
        // round. Each edge gives the last pattern of one slice and the first of the next.
        for (std::uint32_t b = 1; b < std::uint32_t(SrgbTables::kCodeBuckets); ++b) {
            patterns.push_back((b << SrgbTables::kCodeShift) - 1);
            patterns.push_back(b << SrgbTables::kCodeShift);
        }
        for (std::uint32_t bits : patterns) {
            const float x = std::bit_cast<float>(bits);
            // A plain comparison keeps the long run cheap: the message is only built for a value
            // that differs.
            if (encodeSrgb8(x, t) != walk(x))
                QFAIL(qPrintable(QStringLiteral("%1 gives %2, expected %3")
                                     .arg(double(x), 0, 'g', 9)
                                     .arg(encodeSrgb8(x, t))
                                     .arg(walk(x))));
        }
        // Zeros, negatives and NaN give 0; 1 and above, infinity included, give 255.
        for (float x : {0.0f, -0.0f, -1.0f, 1.0f, 2.0f, float(NAN), float(INFINITY), -float(INFINITY)})
            QCOMPARE(unsigned(encodeSrgb8(x, t)), walk(x));
        // Each threshold is the first float of its code.
        for (int k = 1; k < 256; ++k) {
            const float x = t.first8[std::size_t(k)];
            QVERIFY(walk(x) >= unsigned(k));
            QVERIFY(walk(std::nextafter(x, 0.0f)) < unsigned(k));
        }
    }
};

PK_TEST_CLASS(SrgbTest)
#include "tst_srgb.moc"
