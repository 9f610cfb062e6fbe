// Pictures on huge pages: the requested size and format with rows padded as
// QImage pads its own, pixels that hold what is written into them, the block
// aligned to a huge page and left to the pool's users alone, copies that
// detach like any QImage, and invalid sizes refused.
#include "image/blockpool.h"
#include "image/hugepageimage.h"
#include "platform/hugepages.h"
#include "testmain.h"

#include <QTest>
#include <QThread>

#include <cstdint>

namespace {

bool onHugePageBoundary(const void *p)
{
    return reinterpret_cast<std::uintptr_t>(p) % pk::platform::kHugePageSize == 0;
}

} // namespace

class TestHugePageImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<qsizetype>("bytesPerLine");
        QTest::newRow("colour photo") << QSize(1500, 1000) << int(QImage::Format_RGB32) << qsizetype(6000);
        QTest::newRow("grey, rows padded") << QSize(1001, 700) << int(QImage::Format_Grayscale8) << qsizetype(1004);
        QTest::newRow("packed bytes, rows padded") << QSize(3, 2) << int(QImage::Format_RGB888) << qsizetype(12);
    }
    void shapes()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(qsizetype, bytesPerLine);
        pk::image::BlockPool &pool = pk::image::BlockPool::instance();
        pool.trim();
        QImage image = pk::image::newHugePageImage(size.width(), size.height(), QImage::Format(format));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format(format));
        QCOMPARE(image.bytesPerLine(), bytesPerLine);
        QVERIFY(onHugePageBoundary(image.constBits()));
        // Written and read back through Qt, in place.
        QImage red(1, 1, QImage::Format(format));
        red.fill(Qt::red);
        QImage blue(1, 1, QImage::Format(format));
        blue.fill(Qt::blue);
        const uchar *before = image.constBits();
        image.fill(Qt::red);
        QCOMPARE(image.constBits(), before);
        QCOMPARE(image.pixel(size.width() - 1, size.height() - 1), red.pixel(0, 0));
        // A copy that is written detaches; the original keeps its pixels.
        QImage copy = image;
        copy.fill(Qt::blue);
        QCOMPARE(image.constBits(), before);
        QVERIFY(copy.constBits() != before);
        QCOMPARE(image.pixel(0, 0), red.pixel(0, 0));
        QCOMPARE(copy.pixel(0, 0), blue.pixel(0, 0));
        // Freeing it leaves the block pool untouched.
        image = QImage();
        copy = QImage();
        QCOMPARE(pool.heldBlocks(), 0);
    }

    // A freed picture's block serves the next one of exactly its size made
    // on the same thread; another thread gets a block of its own.
    void freedBlockServesTheNextPictureOfItsSize()
    {
        const uchar *first = nullptr;
        {
            QImage image = pk::image::newHugePageImage(2000, 1500, QImage::Format_RGB32);
            QVERIFY(!image.isNull());
            image.fill(Qt::green);
            first = image.constBits();
        }
        {
            const QImage again = pk::image::newHugePageImage(2000, 1500, QImage::Format_RGB32);
            QCOMPARE(again.constBits(), first);
        }
        const uchar *elsewhere = nullptr;
        QThread *thread = QThread::create([&elsewhere] {
            elsewhere = pk::image::newHugePageImage(2000, 1500, QImage::Format_RGB32).constBits();
        });
        thread->start();
        QVERIFY(thread->wait(pk::test::kWaitMs));
        delete thread;
        QVERIFY(elsewhere != nullptr);
        QVERIFY(elsewhere != first);
    }

    void invalidSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::newRow("no width") << QSize(0, 10) << int(QImage::Format_RGB32);
        QTest::newRow("negative height") << QSize(10, -1) << int(QImage::Format_RGB32);
        QTest::newRow("invalid format") << QSize(10, 10) << int(QImage::Format_Invalid);
    }
    void invalidSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QVERIFY(pk::image::newHugePageImage(size.width(), size.height(), QImage::Format(format)).isNull());
    }
};

PK_TEST_CLASS(TestHugePageImage)
#include "tst_hugepageimage.moc"
