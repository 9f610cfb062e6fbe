// A decode whose pixel blocks are refused, even after the block pool has
// given back what it held, fails with an out-of-memory message instead of
// crashing or returning an empty success.
#include "dngwriter.h"
#include "image/blockpool.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "testmain.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <new>

using pk::image::BlockPool;

namespace {

void *refuseEveryBlock(std::size_t)
{
    throw std::bad_alloc();
}

} // namespace

class DecodeMemoryTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup()
    {
        BlockPool::instance().setSource(nullptr);
    }

    void refusedBlocksFailTheDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PNG") << "large.png" << "Not enough memory to decode %1.";
        // The raw decoder says so when its output buffer cannot be had.
        QTest::newRow("DNG") << "large.dng" << "Not enough memory to decode the raw file.";
    }
    void refusedBlocksFailTheDecode()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(name);
        if (name.endsWith(QLatin1String(".png"))) {
            QImage image(1200, 900, QImage::Format_RGB32);
            image.fill(QColor(90, 120, 200));
            QVERIFY(image.save(path));
        } else {
            pk::test::DngSpec spec;
            spec.width = 1200;
            spec.height = 900;
            spec.fill([](int, int) { return std::array<double, 3>{0.4, 0.5, 0.3}; });
            QVERIFY(pk::test::writeDng(path, spec));
        }

        // Some pooled memory to give back first.
        BlockPool &pool = BlockPool::instance();
        pool.release(pool.allocate(pk::platform::kHugePageSize), pk::platform::kHugePageSize);
        pool.setSource(&refuseEveryBlock);
        const pk::imageio::DecodedImage refused = pk::imageio::decode(path, pk::imageio::DecodeOptions());
        QCOMPARE(refused.error, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
        QVERIFY(refused.image.isNull());
        QCOMPARE(pool.heldBytes(), std::size_t(0));

        pool.setSource(nullptr);
        const pk::imageio::DecodedImage decoded = pk::imageio::decode(path, pk::imageio::DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.width(), 1200);
    }
};

PK_TEST_CLASS(DecodeMemoryTest)
#include "tst_decodememory.moc"
