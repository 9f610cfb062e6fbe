// The area-averaging line kernels: every vector form gives the portable
// kernels' bits for every shrink factor, value range and row end, and the
// kernels in use are the widest the processor has.
#include "image/areashrink.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using pk::image::detail::ShrinkIsa;
using pk::image::detail::ShrinkKernels;

namespace {

// count x 3 floats of a fixed noise between low and high; every
// seventeenth value is a denormal or a negative zero when asked for.
std::vector<float> kernelTestRow(std::size_t count, float low, float high, bool odd)
{
    std::vector<float> row(count);
    std::uint32_t state = 2024u;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        row[i] = low + (high - low) * float(state >> 8) / float(1u << 24);
        if (odd && i % 17 == 5)
            row[i] = (i / 17) % 2 ? std::numeric_limits<float>::denorm_min() * 3.0f : -0.0f;
    }
    return row;
}

bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

class AreaShrinkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The row is the exact length, so the last output's taps end at the
    // row's last float: a read past it would show under the address
    // sanitizer.
    void wideShrinkRowMatchesPortable_data()
    {
        QTest::addColumn<int>("isa");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<bool>("odd");
        for (const auto &[isa, name] : {std::pair{ShrinkIsa::Avx, "AVX"}, std::pair{ShrinkIsa::Avx512, "AVX-512"}}) {
            const int i = int(isa);
            QTest::addRow("%s, 6000 to 2048, the 24 MP export's factor", name) << i << 6000 << 2048 << 0.0f << 1.0f << false;
            QTest::addRow("%s, uneven factor, values past 0..1", name) << i << 1001 << 333 << -0.5f << 2.5f << false;
            QTest::addRow("%s, just under 2x", name) << i << 97 << 49 << 0.0f << 1.0f << false;
            QTest::addRow("%s, exact 3x", name) << i << 90 << 30 << 0.0f << 1.0f << false;
            QTest::addRow("%s, barely smaller", name) << i << 50 << 49 << 0.0f << 1.0f << false;
            QTest::addRow("%s, to one pixel", name) << i << 37 << 1 << 0.0f << 1.0f << false;
            QTest::addRow("%s, to two pixels", name) << i << 37 << 2 << 0.0f << 1.0f << false;
            QTest::addRow("%s, two pixels to one", name) << i << 2 << 1 << 0.0f << 1.0f << false;
            QTest::addRow("%s, large values", name) << i << 500 << 123 << -1.0e6f << 3.0e7f << false;
            QTest::addRow("%s, denormals and negative zeros", name) << i << 300 << 71 << 0.0f << 1.0e-30f << true;
        }
    }
    void wideShrinkRowMatchesPortable()
    {
        QFETCH(int, isa);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(bool, odd);
        const ShrinkKernels wide = pk::image::detail::shrinkKernelsFor(ShrinkIsa(isa));
        if (!wide.shrinkRow)
            QSKIP("This processor has no such kernels.");
        const ShrinkKernels portable = pk::image::detail::shrinkKernelsFor(ShrinkIsa::Portable);
        const pk::image::detail::ShrinkTaps taps =
            pk::image::detail::shrinkTaps(inputs, outputs, double(inputs) / double(outputs));
        const std::vector<float> row = kernelTestRow(std::size_t(inputs) * 3, low, high, odd);
        std::vector<float> expected(std::size_t(outputs) * 3, -1.0f);
        std::vector<float> actual(std::size_t(outputs) * 3, -2.0f);
        portable.shrinkRow(taps, outputs, inputs, row.data(), expected.data());
        wide.shrinkRow(taps, outputs, inputs, row.data(), actual.data());
        QVERIFY(sameBits(actual, expected));
    }

    // Every length, so both the vector loops and their tails are covered;
    // the sums are then divided by a weight sum, or by none.
    void wideVerticalKernelsMatchPortable_data()
    {
        QTest::addColumn<int>("isa");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("sum");
        for (const auto &[isa, name] : {std::pair{ShrinkIsa::Avx, "AVX"}, std::pair{ShrinkIsa::Avx512, "AVX-512"}}) {
            for (int count : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 6144}) {
                QTest::addRow("%s, %d values, weight 0.37", name, count) << int(isa) << count << 0.37 << 2.9;
                QTest::addRow("%s, %d values, weight 1/3", name, count) << int(isa) << count << 1.0 / 3.0 << 0.7;
            }
            QTest::addRow("%s, no weight", name) << int(isa) << 13 << 0.5 << 0.0;
        }
    }
    void wideVerticalKernelsMatchPortable()
    {
        QFETCH(int, isa);
        QFETCH(int, count);
        QFETCH(double, weight);
        QFETCH(double, sum);
        const ShrinkKernels wide = pk::image::detail::shrinkKernelsFor(ShrinkIsa(isa));
        if (!wide.accumulateRow)
            QSKIP("This processor has no such kernels.");
        const ShrinkKernels portable = pk::image::detail::shrinkKernelsFor(ShrinkIsa::Portable);
        const std::vector<float> row = kernelTestRow(std::size_t(count), -0.25f, 1.75f, false);
        std::vector<double> expected(std::size_t(count), 0.1);
        std::vector<double> actual(std::size_t(count), 0.1);
        // Three rows, as a vertical span sums them.
        for (int k = 0; k < 3; ++k) {
            portable.accumulateRow(expected.data(), row.data(), weight * (k + 1), count);
            wide.accumulateRow(actual.data(), row.data(), weight * (k + 1), count);
        }
        QVERIFY(sameBits(actual, expected));
        std::vector<float> expectedRow(std::size_t(count), -1.0f);
        std::vector<float> actualRow(std::size_t(count), -2.0f);
        portable.normaliseRow(expected.data(), sum, expectedRow.data(), count);
        wide.normaliseRow(actual.data(), sum, actualRow.data(), count);
        QVERIFY(sameBits(actualRow, expectedRow));
    }

    // The portable shrink is the plain weighted mean.
    void portableShrinkRowIsTheAreaMean()
    {
        const std::vector<float> row{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
        const pk::image::detail::ShrinkTaps taps = pk::image::detail::shrinkTaps(3, 2, 1.5);
        std::vector<float> out(6, -1.0f);
        pk::image::detail::shrinkKernelsFor(ShrinkIsa::Portable).shrinkRow(taps, 2, 3, row.data(), out.data());
        // Output 0 covers pixel 0 and half of pixel 1; output 1 the other
        // half of pixel 1 and pixel 2.
        QCOMPARE(out[0], float((0.0 + 0.5 * 3.0) / 1.5));
        QCOMPARE(out[2], float((2.0 + 0.5 * 5.0) / 1.5));
        QCOMPARE(out[3], float((0.5 * 3.0 + 6.0) / 1.5));
        QCOMPARE(out[5], float((0.5 * 5.0 + 8.0) / 1.5));
    }

    // The kernels in use are the widest the processor has.
    void kernelsInUseAreTheWidestThereAre()
    {
        const ShrinkKernels &used = pk::image::detail::shrinkKernels();
        ShrinkKernels expected = pk::image::detail::shrinkKernelsFor(ShrinkIsa::Avx512);
        if (!expected.shrinkRow)
            expected = pk::image::detail::shrinkKernelsFor(ShrinkIsa::Avx);
        if (!expected.shrinkRow)
            expected = pk::image::detail::shrinkKernelsFor(ShrinkIsa::Portable);
        QVERIFY(used.shrinkRow == expected.shrinkRow);
        QVERIFY(used.accumulateRow == expected.accumulateRow);
        QVERIFY(used.normaliseRow == expected.normaliseRow);
    }
};

PK_TEST_CLASS(AreaShrinkTest)
#include "tst_areashrink.moc"
