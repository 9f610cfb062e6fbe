// EXIF orientations applied to buffers and to QImage values, checked against
// each other and against the orientation table.
#include "imageio/orientation.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

using pk::image::ImageBuffer;
using namespace pk::imageio::detail;

namespace {

// A buffer whose red value is the source index y * width + x, so every output
// pixel names the pixel it came from.
ImageBuffer indexed(int width, int height)
{
    ImageBuffer b(width, height);
    float *p = b.data();
    for (int i = 0; i < width * height; ++i) {
        p[i * 3] = float(i);
        // Quarters and halves are exact in binary floating point, so index 5 gives exactly 5, 5.25
        // and 5.5, and swapped or mixed channels cannot pass for the right ones.
        p[i * 3 + 1] = float(i) + 0.25f;
        p[i * 3 + 2] = float(i) + 0.5f;
    }
    return b;
}

// Red tells the column and green the row. qRgb keeps the low 8 bits, so row 69 gives 1380, stored
// as 100, and colours are unique only within 64 columns and 64 rows.
QImage indexedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 20, 7));
    return image;
}

} // namespace

// Buffers are checked pixel by pixel on a tiny source, images only by their size and one corner.
// bufferMatchesImage ties the two together by comparing whole pictures, so a change to one
// implementation has to be made in the other as well.
class OrientationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every output pixel of a 3 x 2 source follows the orientation table.
    void buffer_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("sources"); // source index of each output pixel

        // Source indices:  0 1 2
        //                  3 4 5
        QTest::newRow("2 mirrors horizontally") << 2 << QSize(3, 2) << QList<int>{2, 1, 0, 5, 4, 3};
        QTest::newRow("3 turns half way") << 3 << QSize(3, 2) << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("4 mirrors vertically") << 4 << QSize(3, 2) << QList<int>{3, 4, 5, 0, 1, 2};
        // From 5 on the sides swap, and the sources are listed row by row in the output's 2 x 3
        // shape. Here output (x, y) comes from source (y, x): output (1, 0) takes source (0, 1),
        // which is index 1 * 3 + 0 = 3.
        QTest::newRow("5 transposes") << 5 << QSize(2, 3) << QList<int>{0, 3, 1, 4, 2, 5};
        QTest::newRow("6: top-left is the source's bottom-left")
            << 6 << QSize(2, 3) << QList<int>{3, 0, 4, 1, 5, 2};
        QTest::newRow("7 transverses") << 7 << QSize(2, 3) << QList<int>{5, 2, 4, 1, 3, 0};
        QTest::newRow("8 turns counter-clockwise") << 8 << QSize(2, 3) << QList<int>{2, 5, 1, 4, 0, 3};
    }
    void buffer()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QList<int>, sources);
        const ImageBuffer src = indexed(3, 2);
        const ImageBuffer out = orientedBuffer(src, orientation);
        // A failed QCOMPARE leaves the slot, so this also keeps the loop below from reading six
        // pixels out of a smaller buffer.
        QCOMPARE(out.size(), size);
        for (int i = 0; i < int(sources.size()); ++i) {
            QCOMPARE(out.constData()[i * 3], float(sources[i]));
            QCOMPARE(out.constData()[i * 3 + 1], float(sources[i]) + 0.25f);
            QCOMPARE(out.constData()[i * 3 + 2], float(sources[i]) + 0.5f);
        }
        QVERIFY(out.constData() != src.constData());
    }

    void bufferUnchanged_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("1 returns the input") << 1;
        QTest::newRow("9 returns the input") << 9;
        QTest::newRow("0 returns the input") << 0;
        QTest::newRow("-3 returns the input") << -3;
    }
    // Equal data pointers show that the result shares the input's pixels instead of copying them.
    // That holds for 1 and for values outside 1 to 8, whereas buffer() requires separate pixels
    // for 2 to 8. A null buffer stays null even for 6, which would otherwise swap its sides.
    void bufferUnchanged()
    {
        QFETCH(int, orientation);
        const ImageBuffer src = indexed(3, 2);
        const ImageBuffer out = orientedBuffer(src, orientation);
        QCOMPARE(out.constData(), src.constData());
        QVERIFY(orientedBuffer(ImageBuffer(), 6).isNull());
    }

    // Large enough to run on several threads, and its rows differ in length
    // from its columns: buffers and images agree for every orientation.
    void bufferMatchesImage_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
    }
    void bufferMatchesImage()
    {
        QFETCH(int, orientation);
        const QImage image = indexedImage(13, 70).convertToFormat(QImage::Format_RGB888);
        // QImage equality also compares the format, so both results are brought to RGB888 before
        // they are compared.
        const QImage viaImage = orientedImage(image, orientation).convertToFormat(QImage::Format_RGB888);
        // This path passes through float samples and back to 8 bits. For orientation 1 nothing
        // moves, so that row checks the conversion alone.
        const QImage viaBuffer = orientedBuffer(ImageBuffer::fromQImage(image), orientation).toQImage();
        QCOMPARE(viaBuffer.size(), viaImage.size());
        QCOMPARE(viaBuffer, viaImage);
    }

    void image_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        // Size and corner together tell all eight orientations apart: 4 and 6 both start from (0,
        // 1), but only 6 comes out as 2 x 4.
        QTest::addColumn<QPoint>("topLeftFrom"); // source pixel at output (0, 0)

        QTest::newRow("1 copies") << 1 << QSize(4, 2) << QPoint(0, 0);
        QTest::newRow("2 mirrors horizontally") << 2 << QSize(4, 2) << QPoint(3, 0);
        QTest::newRow("3 turns half way") << 3 << QSize(4, 2) << QPoint(3, 1);
        QTest::newRow("4 mirrors vertically") << 4 << QSize(4, 2) << QPoint(0, 1);
        QTest::newRow("5 transposes") << 5 << QSize(2, 4) << QPoint(0, 0);
        QTest::newRow("6 turns clockwise") << 6 << QSize(2, 4) << QPoint(0, 1);
        QTest::newRow("7 transverses") << 7 << QSize(2, 4) << QPoint(3, 1);
        QTest::newRow("8 turns a landscape into a portrait") << 8 << QSize(2, 4) << QPoint(3, 0);
        QTest::newRow("an unknown value copies") << 42 << QSize(4, 2) << QPoint(0, 0);
    }
    void image()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeftFrom);
        const QImage src = indexedImage(4, 2);
        const QImage out = orientedImage(src, orientation);
        QCOMPARE(out.size(), size);
        QCOMPARE(out.pixel(0, 0), src.pixel(topLeftFrom));
    }

    void nullImage()
    {
        // Orientation 6 is used because it would turn a real picture; a null one must come back
        // null.
        QVERIFY(orientedImage(QImage(), 6).isNull());
    }
};

PK_TEST_CLASS(OrientationTest)
#include "tst_orientation.moc"
