// Reuse of freed huge-page blocks: an exact size match comes back at the same
// address, the pool stays under its bound whatever sizes come and go, gives
// everything back on trim, idle time or a refused allocation, and holds up
// under threads allocating and freeing at once.
#include "image/blockpool.h"
#include "image/imagebuffer.h"
#include "image/pixelallocator.h"
#include "testmain.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

using pk::image::BlockPool;
using pk::image::FloatVector;
using pk::image::kLargeBlockBytes;

namespace {

// Sizes below are multiples of this page, so the expected sums hold whatever the page size is.
constexpr std::size_t kPage = pk::platform::kHugePageSize;
// One float more than this needs a second page, which the reuse test uses to get two different
// counts with the same block size.
constexpr std::size_t kPageFloats = kPage / sizeof(float);

// refusingSource() is a plain function without state of its own, so its counters live here. init()
// sets both to zero before a test.
std::atomic<int> g_sourceCalls{0};
std::atomic<int> g_refusals{0};

// Refuses as many times as g_refusals says, then allocates as usual.
void *refusingSource(std::size_t bytes)
{
    // Counted before the refusal, so a refused attempt counts as a call too.
    g_sourceCalls.fetch_add(1);
    if (g_refusals.load() > 0) {
        g_refusals.fetch_sub(1);
        throw std::bad_alloc();
    }
    // The block comes from the pool's own allocation function, so the pool can free it later even
    // though cleanup() has put the usual source back by then.
    return BlockPool::freshBlock(bytes);
}

bool aligned(const void *p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kPage == 0;
}

} // namespace

// The pool is one instance for the whole process, so limit, idle time, source and pooled blocks
// would carry over from test to test without init() and cleanup(). The tests drive it directly
// with allocate() and release(), which needs the block's size again, or through FloatVector and
// ImageBuffer, and read the outcome from heldBytes() and heldBlocks().
class BlockPoolTest : public QObject
{
    Q_OBJECT

    BlockPool &pool = BlockPool::instance();
    std::size_t savedLimit = 0;
    std::chrono::milliseconds savedIdle{0};

private Q_SLOTS:
    // Runs before a test function and again before each of its data rows. The limit is only saved
    // here; tests that depend on a certain bound set their own.
    void init()
    {
        savedLimit = pool.limit();
        savedIdle = pool.idleTime();
        // Idle aging is shown by its own test; elsewhere a slow machine must
        // not age blocks out under a test's feet.
        pool.setIdleTime(std::chrono::hours(1));
        // Blocks pooled earlier would upset the exact counts that the tests expect.
        pool.trim();
        g_sourceCalls.store(0);
        g_refusals.store(0);
    }

    // Runs after a failed test as well, so a check that returns early does not leave a small limit
    // or the refusing source to the next one. The trim comes last to drop what the test left
    // pooled.
    void cleanup()
    {
        pool.setSource(nullptr);
        pool.setLimit(savedLimit);
        pool.setIdleTime(savedIdle);
        pool.trim();
    }

    void freedBlockIsReused_data()
    {
        QTest::addColumn<qulonglong>("first");
        QTest::addColumn<qulonglong>("second");
        QTest::newRow("same count") << qulonglong(3 * kPageFloats) << qulonglong(3 * kPageFloats);
        // One float over a page rounds up to two pages, and the second request is exactly two
        // pages, so the block fits although the counts differ.
        QTest::newRow("different count, same pages") << qulonglong(kPageFloats + 1) << qulonglong(2 * kPageFloats);
        QTest::newRow("just the large size") << qulonglong(kLargeBlockBytes / sizeof(float))
                                             << qulonglong(kLargeBlockBytes / sizeof(float));
    }
    void freedBlockIsReused()
    {
        QFETCH(qulonglong, first);
        QFETCH(qulonglong, second);
        // Only kept for comparison after the vector is gone; nothing is read through it.
        const void *address = nullptr;
        {
            FloatVector v(first);
            v.back() = 1.0f;
            address = v.data();
        }
        QVERIFY(pool.heldBytes() > 0);
        // Leaving the inner scope freed the vector, and its block must now be in the pool rather
        // than back with the system.
        QCOMPARE(pool.heldBlocks(), 1);
        FloatVector again(second);
        QCOMPARE(static_cast<const void *>(again.data()), address);
        QVERIFY(aligned(again.data()));
        // A block that is handed out no longer counts as held.
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        // Writes the whole block. In the row with different counts this reaches past the end of
        // what the first vector asked for.
        std::fill(again.begin(), again.end(), 0.5f);
        QCOMPARE(again.back(), 0.5f);
    }

    void imagePixelsAreReused()
    {
        const void *address = nullptr;
        {
            const pk::image::ImageBuffer image(1024, 1024);
            address = image.constData();
        }
        const pk::image::ImageBuffer again(1024, 1024);
        QCOMPARE(static_cast<const void *>(again.constData()), address);
        // A reused block must look like a new image, which starts at zero.
        QCOMPARE(again.constData()[0], 0.0f);
    }

    void boundIsRespected()
    {
        // With a bound of three pages, one two-page block fits, two do not, and the four-page
        // block does not fit even alone.
        pool.setLimit(3 * kPage);
        void *a = pool.allocate(2 * kPage);
        void *b = pool.allocate(2 * kPage);
        void *c = pool.allocate(4 * kPage);
        pool.release(a, 2 * kPage);
        QCOMPARE(pool.heldBytes(), 2 * kPage);
        // b does not fit beside a: the older block makes room.
        pool.release(b, 2 * kPage);
        QCOMPARE(pool.heldBytes(), 2 * kPage);
        QCOMPARE(pool.heldBlocks(), 1);
        // Getting b back shows which of the two was dropped: a, the one released first.
        QCOMPARE(pool.allocate(2 * kPage), b);
        // Larger than the bound: freed at once.
        pool.release(c, 4 * kPage);
        // The pool was already empty, since b had just been taken out, so zero means that c was
        // not kept.
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        pool.release(b, 2 * kPage);
        // Lowering the bound trims at once; 0 turns pooling off.
        pool.setLimit(kPage);
        // The two pages of b exceed the new bound of one page and go without waiting for another
        // call to the pool.
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        pool.setLimit(0);
        pool.release(pool.allocate(kPage), kPage);
        QCOMPARE(pool.heldBytes(), std::size_t(0));
    }

    void mismatchedSizesStayUnderTheBound_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("growing") << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("shrinking") << QList<int>{6, 5, 4, 3, 2, 1};
        QTest::newRow("alternating") << QList<int>{1, 5, 1, 5, 2, 4, 2, 4};
        QTest::newRow("repeats") << QList<int>{3, 3, 1, 3, 3, 1, 1};
    }
    void mismatchedSizesStayUnderTheBound()
    {
        QFETCH(QList<int>, pages);
        const std::size_t limit = 5 * kPage;
        // Five pages is less than the largest blocks in the growing and shrinking rows, so those
        // also cover a six-page block that cannot be pooled.
        pool.setLimit(limit);
        // Two blocks live at a time, each freed as the one after the next
        // is made, as stages hand their output on.
        std::vector<std::pair<void *, std::size_t>> live;
        std::size_t liveBytes = 0;
        std::size_t livePeak = 0;
        for (const int n : pages) {
            const std::size_t bytes = std::size_t(n) * kPage;
            void *block = pool.allocate(bytes);
            QVERIFY(block);
            QVERIFY(aligned(block));
            // Touches the last byte, so a block shorter than requested has a chance to show.
            static_cast<char *>(block)[bytes - 1] = 1;
            live.emplace_back(block, bytes);
            liveBytes += bytes;
            livePeak = std::max(livePeak, liveBytes);
            // The pool never lifts memory above the most the same blocks
            // held live without it.
            QVERIFY2(pool.heldBytes() + liveBytes <= livePeak,
                     qPrintable(QStringLiteral("%1 pooled + %2 live > %3")
                                    .arg(pool.heldBytes())
                                    .arg(liveBytes)
                                    .arg(livePeak)));
            // Runs after the check, so three blocks are live while the peak is measured and two
            // are carried into the next round.
            if (live.size() > 2) {
                pool.release(live.front().first, live.front().second);
                liveBytes -= live.front().second;
                live.erase(live.begin());
            }
            QVERIFY(pool.heldBytes() <= limit);
        }
        for (const auto &[block, bytes] : live) {
            pool.release(block, bytes);
            QVERIFY(pool.heldBytes() <= limit);
        }
    }

    void mismatchKeepsWhatItNeedNotGiveBack_data()
    {
        // Pooled block sizes (oldest first), the request, and the sizes
        // still pooled after it.
        QTest::addColumn<QList<int>>("pooled");
        QTest::addColumn<int>("request");
        QTest::addColumn<QList<int>>("kept");
        // Nothing pooled has two pages. Blocks of four and three would both cover the request, and
        // the three-page one goes as the smaller.
        QTest::newRow("smallest covering block goes") << QList<int>{1, 4, 3} << 2 << QList<int>{1, 4};
        QTest::newRow("smaller request") << QList<int>{3, 2} << 1 << QList<int>{3};
        // No single block covers three pages, so they go by age: 1, then 1 + 1 = 2, then 4, which
        // is enough and leaves nothing.
        QTest::newRow("oldest go until covered") << QList<int>{1, 1, 2} << 3 << QList<int>{};
        QTest::newRow("oldest two cover") << QList<int>{2, 2, 1} << 4 << QList<int>{1};
        // A small request does not cost a block over 16 times its size.
        QTest::newRow("block 16 times the request goes") << QList<int>{16} << 1 << QList<int>{};
        // Sixteen times one page is 16, so the row above gives its block up, while 17 is over the
        // line and stays.
        QTest::newRow("block 17 times the request stays") << QList<int>{17} << 1 << QList<int>{17};
        // The limit for a two-page request is 32 pages, so the blocks of 40 are passed over and
        // the two small ones cover it.
        QTest::newRow("only the small blocks go") << QList<int>{1, 40, 1, 40} << 2 << QList<int>{40, 40};
        // The two oldest one-page blocks already make two pages, so the newest one stays along
        // with the large block.
        QTest::newRow("small blocks go as far as they cover") << QList<int>{1, 40, 1, 1} << 2 << QList<int>{40, 1};
    }
    void mismatchKeepsWhatItNeedNotGiveBack()
    {
        QFETCH(QList<int>, pooled);
        QFETCH(int, request);
        QFETCH(QList<int>, kept);
        // Well above the largest row, 1 + 40 + 1 + 40 = 82 pages, so the bound does not drop
        // blocks and only the request decides what goes.
        pool.setLimit(128 * kPage);
        std::vector<void *> blocks;
        for (const int n : pooled)
            blocks.push_back(pool.allocate(std::size_t(n) * kPage));
        // Releasing starts after the last allocation; otherwise a second block of the same size
        // would just be the first one reused. The order of release sets the ages.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            pool.release(blocks[i], std::size_t(pooled[qsizetype(i)]) * kPage);
        const std::size_t requestBytes = std::size_t(request) * kPage;
        // In these rows the request differs from the pooled sizes, so it cannot be met by an exact
        // match.
        void *fresh = pool.allocate(requestBytes);
        QVERIFY(fresh);

        std::size_t keptBytes = 0;
        for (const int n : kept)
            keptBytes += std::size_t(n) * kPage;
        QCOMPARE(pool.heldBytes(), keptBytes);
        QCOMPARE(pool.heldBlocks(), int(kept.size()));
        // What was kept is handed out again on its own size.
        std::vector<std::pair<void *, std::size_t>> again;
        for (const int n : kept) {
            const std::size_t bytes = std::size_t(n) * kPage;
            again.emplace_back(pool.allocate(bytes), bytes);
            // The total alone could not tell 1 + 4 from 2 + 3 pages. Asking for the expected sizes
            // and getting known addresses back shows that these very blocks were kept.
            QVERIFY(std::find(blocks.begin(), blocks.end(), again.back().first) != blocks.end());
        }
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        for (const auto &[block, bytes] : again)
            pool.release(block, bytes);
        pool.release(fresh, requestBytes);
    }

    void trimGivesBackEverything()
    {
        // Above the 1 + 2 + 3 + 4 = 10 pages released below, so the trim has four blocks to give
        // back.
        pool.setLimit(16 * kPage);
        std::vector<void *> blocks;
        for (int i = 1; i <= 4; ++i)
            blocks.push_back(pool.allocate(std::size_t(i) * kPage));
        for (int i = 1; i <= 4; ++i)
            pool.release(blocks[std::size_t(i - 1)], std::size_t(i) * kPage);
        QCOMPARE(pool.heldBytes(), 10 * kPage);
        QCOMPARE(pool.heldBlocks(), 4);
        pool.trim();
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        QCOMPARE(pool.heldBlocks(), 0);
    }

    void idleBlocksGoBack_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("heldAfter");
        QTest::newRow("kept while fresh") << 3600000 << 2;
        // With no idle time allowed, releasing b ages out a, but b itself has only just arrived
        // and stays.
        QTest::newRow("aged out at the next call") << 0 << 1;
    }
    void idleBlocksGoBack()
    {
        QFETCH(int, idleMs);
        QFETCH(int, heldAfter);
        pool.setLimit(16 * kPage);
        pool.setIdleTime(std::chrono::milliseconds(idleMs));
        void *a = pool.allocate(kPage);
        void *b = pool.allocate(2 * kPage);
        pool.release(a, kPage);
        pool.release(b, 2 * kPage);
        QCOMPARE(pool.heldBlocks(), heldAfter);
        // b has two pages and a has one, so when a single block is left this shows that it is b.
        QVERIFY(pool.heldBytes() >= 2 * kPage);
    }

    void refusedAllocationIsRetriedOnce_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("no refusal") << 0 << true;
        QTest::newRow("refused once") << 1 << true;
        QTest::newRow("refused twice") << 2 << false;
    }
    void refusedAllocationIsRetriedOnce()
    {
        QFETCH(int, refusals);
        QFETCH(bool, succeeds);
        pool.setLimit(16 * kPage);
        // Puts a block in the pool for a refusal to give back. It is done before the source is
        // replaced, so it does not add to the call count.
        pool.release(pool.allocate(kPage), kPage);
        QCOMPARE(pool.heldBlocks(), 1);
        pool.setSource(&refusingSource);
        g_refusals.store(refusals);
        void *block = nullptr;
        try {
            block = pool.allocate(3 * kPage);
        } catch (const std::bad_alloc &) {
        }
        QCOMPARE(block != nullptr, succeeds);
        // No refusal takes one call; one or two refusals take two, because a second refusal is
        // passed on as bad_alloc instead of tried again.
        QCOMPARE(g_sourceCalls.load(), std::min(refusals, 1) + 1);
        // Holds without a refusal too: the one-page block is given up for the larger request, as
        // in the mismatch test.
        QCOMPARE(pool.heldBytes(), std::size_t(0));
        if (block) {
            QVERIFY(aligned(block));
            pool.release(block, 3 * kPage);
        }
    }

    void refusedImageThrows()
    {
        pool.setSource(&refusingSource);
        // Two refusals use up both the first attempt and the retry, so the exception reaches the
        // caller.
        g_refusals.store(2);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, pk::image::ImageBuffer(1024, 1024));
        QCOMPARE(g_sourceCalls.load(), 2);
        // Small buffers never reach the pool.
        QCOMPARE(pk::image::ImageBuffer(16, 16).width(), 16);
    }

    void threadsAllocateAndFreeAtOnce()
    {
        const std::size_t limit = 6 * kPage;
        pool.setLimit(limit);
        // The threads only raise a flag, because a failed QVERIFY returns from the function it
        // stands in, which would be the lambda and not the test.
        std::atomic<bool> corrupt{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                std::vector<FloatVector> held;
                for (int i = 0; i < 60; ++i) {
                    const std::size_t pages = std::size_t((t + i) % 3 + 1);
                    // Up to four floats less still rounds to the same number of pages, so
                    // different counts compete for the same blocks.
                    FloatVector v(pages * kPageFloats - std::size_t(i % 5));
                    // Thread and round give a distinct number, at most 5059, which a float holds
                    // exactly.
                    const float mark = float(t * 1000 + i);
                    v.front() = mark;
                    v.back() = mark;
                    // The move passes the block on without allocating; erasing the oldest below is
                    // what returns blocks while other threads ask for them.
                    held.push_back(std::move(v));
                    if (held.size() > 2)
                        held.erase(held.begin());
                    for (const FloatVector &h : held)
                        if (h.front() != h.back())
                            corrupt.store(true);
                }
            });
        }
        // The threads' vectors are gone once they are joined, so the figures read below no longer
        // change.
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(!corrupt.load());
        QVERIFY(pool.heldBytes() <= limit);
        // A pooled block has at least one page, so six pages can hold at most six blocks.
        QVERIFY(pool.heldBlocks() <= 6);
    }
};

PK_TEST_CLASS(BlockPoolTest)
#include "tst_blockpool.moc"
