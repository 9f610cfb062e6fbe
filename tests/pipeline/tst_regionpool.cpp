// The block pool after a region render that first ran the whole picture for
// its statistics (the aberration scales, dehaze's light): it holds what a
// region render from kept statistics leaves, and no whole-sized block that
// no request of the part can take.
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/blockpool.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QTest>

using namespace pk::develop;
using pk::image::BlockPool;
using pk::image::ImageBuffer;

namespace {

// Large enough that the whole picture's planes and the part's both come
// from the pool (blocks of 2 MiB and more).
ImageBuffer stripedImage(int width, int height)
{
    ImageBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        float *p = image.row(y);
        for (int x = 0; x < width; ++x) {
            const float base = 0.1f + 0.5f * float(x) / float(width) + 0.2f * float(y) / float(height);
            const float stripe = ((x / 4 + y / 6) % 2) ? 0.05f : -0.05f;
            p[x * 3] = base * 1.05f + stripe;
            p[x * 3 + 1] = base;
            p[x * 3 + 2] = base * 0.9f - stripe;
        }
    }
    return image;
}

} // namespace

class TestRegionPool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statisticsPassLeavesThePoolAsAKeptOne_data()
    {
        QTest::addColumn<bool>("aberration");
        QTest::addColumn<bool>("dehaze");
        QTest::newRow("aberration scales") << true << false;
        QTest::newRow("dehaze's light") << false << true;
        QTest::newRow("both") << true << true;
    }

    void statisticsPassLeavesThePoolAsAKeptOne()
    {
        QFETCH(bool, aberration);
        QFETCH(bool, dehaze);
        static const ImageBuffer image = stripedImage(1600, 1000);
        const SourceFacts facts{false, 5500.0, 0.0, 1.0};
        DevelopSettings settings = DevelopSettings::defaults(false);
        settings.exposure = 0.3;
        settings.clarity = 20.0;
        settings.lens.removeChromaticAberration = aberration;
        settings.dehaze = dehaze ? 20.0 : 0.0;
        RenderOptions options;
        options.region = QRectF(0.3, 0.35, 0.4, 0.3);

        BlockPool &pool = BlockPool::instance();
        StageCache cache;
        pool.trim();
        {
            const ImageBuffer first = renderCached(image, facts, settings, options, cache);
            QVERIFY(!first.isNull());
        }
        QVERIFY(!cache.caKey.isEmpty() || !cache.lightKey.isEmpty());
        const std::size_t afterStatistics = pool.heldBytes();

        pool.trim();
        {
            const ImageBuffer again = renderCached(image, facts, settings, options, cache);
            QVERIFY(!again.isNull());
        }
        const std::size_t afterKept = pool.heldBytes();
        pool.trim();

        // The part's blocks went through the pool.
        QVERIFY(afterKept > 0);
        QCOMPARE(afterStatistics, afterKept);
    }
};

PK_TEST_CLASS(TestRegionPool)
#include "tst_regionpool.moc"
