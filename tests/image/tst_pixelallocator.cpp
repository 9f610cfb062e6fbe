// Pixel storage: small and large blocks hold their values, large blocks sit
// on huge-page boundaries, growth across the size boundary keeps the
// contents, and absurd sizes fail cleanly instead of wrapping around.
#include "image/pixelallocator.h"
#include "testmain.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <new>

using pk::image::FloatVector;
using pk::image::kLargeBlockBytes;
using pk::image::PixelAllocator;

namespace {

// The smallest float count that fills a large block: one float fewer stays below kLargeBlockBytes,
// so the tests can step over the boundary by single floats.
constexpr std::size_t kLargeFloats = kLargeBlockBytes / sizeof(float);

// Values run from 0 to 510 in halves, all exact in a float, so hasPattern can compare without a
// tolerance. The period of 1021 is no power of two, so contents displaced by a power-of-two
// distance do not match.
void fillPattern(FloatVector &v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 1021) * 0.5f;
}

bool hasPattern(const FloatVector &v, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (v[i] != float(i % 1021) * 0.5f)
            return false;
    return true;
}

} // namespace

class PixelAllocatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksHoldTheirValues_data()
    {
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<bool>("large");
        QTest::newRow("one float") << qulonglong(1) << false;
        QTest::newRow("just under the large size") << qulonglong(kLargeFloats - 1) << false;
        QTest::newRow("exactly the large size") << qulonglong(kLargeFloats) << true;
        QTest::newRow("one float past it") << qulonglong(kLargeFloats + 1) << true;
        // The extra 7 floats make the size no whole multiple of the large size.
        QTest::newRow("three pages and a bit") << qulonglong(3 * kLargeFloats + 7) << true;
    }
    void blocksHoldTheirValues()
    {
        QFETCH(qulonglong, count);
        QFETCH(bool, large);
        FloatVector v(count);
        QCOMPARE(v.size(), std::size_t(count));
        // Alignment is checked for large blocks alone; the small rows make no demand on the
        // address.
        if (large)
            QCOMPARE(reinterpret_cast<std::uintptr_t>(v.data()) % pk::platform::kHugePageSize, std::uintptr_t(0));
        fillPattern(v);
        const FloatVector copy = v;
        QVERIFY(hasPattern(copy, count));
        FloatVector moved = std::move(v);
        QVERIFY(hasPattern(moved, count));
    }

    void explicitFillStillFills()
    {
        const FloatVector v(kLargeFloats + 3, 0.25f);
        for (const float x : v)
            QCOMPARE(x, 0.25f);
    }

    void growingAcrossTheBoundaryKeepsValues()
    {
        FloatVector v(1000);
        fillPattern(v);
        // Only the first 1000 values are checked after this, since the pattern was written to no
        // others.
        v.resize(2 * kLargeFloats);
        QVERIFY(hasPattern(v, 1000));
        QCOMPARE(reinterpret_cast<std::uintptr_t>(v.data()) % pk::platform::kHugePageSize, std::uintptr_t(0));
        // resize alone keeps the capacity; shrink_to_fit is what may move the ten values into a
        // smaller block.
        v.resize(10);
        v.shrink_to_fit();
        QVERIFY(hasPattern(v, 10));
    }

    void absurdSizesThrow()
    {
        PixelAllocator<float> allocator;
        // The largest count whose byte size still fits: with 64 bits, most * 4 is 2^64 - 4. The
        // multiplication does not wrap, but rounding that size up to a page would.
        const std::size_t most = std::numeric_limits<std::size_t>::max() / sizeof(float);
        QVERIFY_THROWS_EXCEPTION(std::bad_array_new_length, (void)allocator.allocate(most));
        QVERIFY_THROWS_EXCEPTION(std::bad_array_new_length, (void)allocator.allocate(most - 1));
    }
};

PK_TEST_CLASS(PixelAllocatorTest)
#include "tst_pixelallocator.moc"
