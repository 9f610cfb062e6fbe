// Cutting a working image down inside its own block: the same values as a
// copy of the rectangle, the same block, and the image left alone when the
// rectangle does not fit.
#include "develop/pipeline/cutinplace.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::sameValues;

namespace {

// Every float a value of its own, so a row or a channel out of place shows.
ImageBuffer numbered(int width, int height)
{
    ImageBuffer image(width, height);
    float *px = image.data();
    for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
        px[i] = float(i) * 0.25f + 1.0f;
    return image;
}

} // namespace

class TestCutInPlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsACopy_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("rows off the top") << QSize(64, 48) << QRect(0, 7, 64, 41);
        QTest::newRow("rows off the bottom") << QSize(64, 48) << QRect(0, 0, 64, 30);
        QTest::newRow("one column off the left, every row moves a little") << QSize(300, 200) << QRect(1, 0, 299, 200);
        QTest::newRow("one column off the right") << QSize(300, 200) << QRect(0, 0, 299, 200);
        QTest::newRow("a margin on every side") << QSize(2091, 151) << QRect(60, 9, 1952, 134);
        QTest::newRow("a thin margin all round, rows set aside in bands") << QSize(808, 508) << QRect(4, 4, 800, 500);
        QTest::newRow("one row off the top of a tall image, in bands") << QSize(97, 640) << QRect(0, 1, 97, 639);
        QTest::newRow("a thin margin to the left only, in bands") << QSize(410, 300) << QRect(10, 0, 400, 300);
        QTest::newRow("a narrow middle strip") << QSize(120, 90) << QRect(55, 0, 3, 90);
        QTest::newRow("one pixel at the far corner") << QSize(40, 30) << QRect(39, 29, 1, 1);
        QTest::newRow("one row") << QSize(40, 30) << QRect(5, 12, 30, 1);
        QTest::newRow("the whole image") << QSize(40, 30) << QRect(0, 0, 40, 30);
    }

    void sameAsACopy()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, rect);
        ImageBuffer image = numbered(size.width(), size.height());
        const ImageBuffer expected = image.copy(rect);
        const float *block = image.constData();
        QVERIFY(cutInPlace(image, rect));
        QCOMPARE(image.size(), rect.size());
        QVERIFY(sameValues(image, expected));
        // Nothing was allocated: the pixels stay in the block they had.
        QCOMPARE(image.constData(), block);
    }

    // A buffer that shares its pixels is made private first: the other
    // holder keeps every value.
    void sharedPixelsStay()
    {
        ImageBuffer image = numbered(50, 40);
        const ImageBuffer other = image;
        const ImageBuffer before = numbered(50, 40);
        QVERIFY(cutInPlace(image, QRect(3, 4, 20, 30)));
        QVERIFY(sameValues(image, before.copy(QRect(3, 4, 20, 30))));
        QVERIFY(sameValues(other, before));
    }

    void badRectangleLeavesTheImage_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("reaches past the right edge") << QRect(10, 0, 41, 40);
        QTest::newRow("starts above the image") << QRect(0, -1, 10, 10);
        QTest::newRow("empty") << QRect(5, 5, 0, 10);
        QTest::newRow("null") << QRect();
    }

    void badRectangleLeavesTheImage()
    {
        QFETCH(QRect, rect);
        ImageBuffer image = numbered(50, 40);
        QVERIFY(!cutInPlace(image, rect));
        QVERIFY(sameValues(image, numbered(50, 40)));
    }

    void nullImageIsRefused()
    {
        ImageBuffer image;
        QVERIFY(!cutInPlace(image, QRect(0, 0, 1, 1)));
        QVERIFY(image.isNull());
    }
};

PK_TEST_CLASS(TestCutInPlace)
#include "tst_cutinplace.moc"
