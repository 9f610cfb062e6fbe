// Rows encoded to 8-bit sRGB: the AVX-512 and AVX2 forms give
// encodeSrgb8's byte for every value class (at and around every code's
// threshold, zero and below, NaN, one and above, denormals) and at every row
// length, and the form in use is the widest there is.
#include "image/srgb.h"
#include "image/srgbrow.h"
#include "testmain.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Values around every threshold of the 8-bit codes, one float below, at and
// above each, and the special values.
std::vector<float> srgbRowEdgeValues()
{
    const pk::image::SrgbTables &t = pk::image::srgbTables();
    std::vector<float> values;
    for (int k = 1; k <= 255; ++k) {
        const float at = t.first8[std::size_t(k)];
        values.push_back(std::nextafter(at, 0.0f));
        values.push_back(at);
        values.push_back(std::nextafter(at, 2.0f));
    }
    const float special[] = {0.0f,
                             -0.0f,
                             -1.0f,
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             std::nextafter(1.0f, 0.0f),
                             1.0f,
                             1.5f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::max()};
    // At the start, in the vector loop, and at the end, in its tail.
    values.insert(values.begin(), std::begin(special), std::end(special));
    values.insert(values.end(), std::begin(special), std::end(special));
    return values;
}

} // namespace

class SrgbRowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wideRowMatchesTheScalarCode_data()
    {
        QTest::addColumn<bool>("avx512");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        for (const bool avx512 : {true, false}) {
            const char *form = avx512 ? "AVX-512" : "AVX2";
            QTest::addRow("%s: thresholds and special values", form) << avx512 << 0 << 0;
            QTest::addRow("%s: every 97th float pattern in 0..1", form) << avx512 << 1 << 0;
            QTest::addRow("%s: every float pattern within 2048 of a threshold", form) << avx512 << 3 << 0;
            for (int length : {1, 7, 8, 9, 15, 16, 17, 33})
                QTest::addRow("%s: a row of %d", form, length) << avx512 << 2 << length;
        }
    }
    void wideRowMatchesTheScalarCode()
    {
        QFETCH(bool, avx512);
        QFETCH(int, kind);
        QFETCH(int, length);
        const pk::image::detail::EncodeSrgb8Row wide =
            avx512 ? pk::image::detail::encodeSrgb8RowAvx512() : pk::image::detail::encodeSrgb8RowAvx2();
        if (!wide)
            QSKIP(avx512 ? "This processor has no AVX-512." : "This processor has no AVX2 with FMA.");
        const pk::image::SrgbTables &t = pk::image::srgbTables();
        std::vector<float> values;
        if (kind == 0) {
            values = srgbRowEdgeValues();
        } else if (kind == 1) {
            for (std::uint32_t bits = 0; bits <= 0x3f800000u; bits += 97)
                values.push_back(std::bit_cast<float>(bits));
        } else if (kind == 3) {
            // Where a code is decided by its threshold alone, not by the
            // curve the vector form estimates it from.
            for (int k = 1; k <= 255; ++k) {
                const std::uint32_t at = std::bit_cast<std::uint32_t>(t.first8[std::size_t(k)]);
                for (std::uint32_t bits = at - 2048; bits <= at + 2048; ++bits)
                    values.push_back(std::bit_cast<float>(bits));
            }
        } else {
            for (int i = 0; i < length; ++i)
                values.push_back(float(i) / float(length) * 1.2f - 0.1f);
        }
        std::vector<std::uint8_t> actual(values.size(), 7);
        wide(values.data(), actual.data(), std::ptrdiff_t(values.size()), t);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (actual[i] != pk::image::encodeSrgb8(values[i], t))
                QFAIL(qPrintable(QStringLiteral("value %1 (bits %2) gives %3, not %4")
                                     .arg(double(values[i]), 0, 'g', 9)
                                     .arg(std::bit_cast<std::uint32_t>(values[i]), 8, 16, QLatin1Char('0'))
                                     .arg(actual[i])
                                     .arg(pk::image::encodeSrgb8(values[i], t))));
        }
    }

    void rowInUseIsTheWidestThereIs()
    {
        const pk::image::detail::EncodeSrgb8Row avx512 = pk::image::detail::encodeSrgb8RowAvx512();
        const pk::image::detail::EncodeSrgb8Row avx2 = pk::image::detail::encodeSrgb8RowAvx2();
        QVERIFY(pk::image::detail::encodeSrgb8Row()
                == (avx512 ? avx512 : avx2 ? avx2 : &pk::image::detail::encodeSrgb8RowPortable));
    }
};

PK_TEST_CLASS(SrgbRowTest)
#include "tst_srgbrow.moc"
