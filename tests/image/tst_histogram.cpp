// Channel and luma counts of 8-bit renderings.
#include "image/histogram.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

using pk::image::Histogram;
using pk::image::histogram;

// Checks histogram() on tiny images whose bins can be worked out by hand: two opposite pixels, one
// flat colour, and no pixels.
class HistogramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whiteAndBlack()
    {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 255, 255));
        image.setPixel(1, 0, qRgb(0, 0, 0));
        const Histogram h = histogram(image);
        QCOMPARE(h.count, qint64(2));
        for (const auto *channel : {&h.red, &h.green, &h.blue, &h.luma}) {
            QCOMPARE((*channel)[255], 1u);
            QCOMPARE((*channel)[0], 1u);
            // Bins 0 and 255 hold one pixel each, so a total of 2 proves that the 254 bins between
            // them are empty.
            quint64 total = 0;
            for (quint32 v : *channel)
                total += v;
            QCOMPARE(total, quint64(2));
        }
    }

    void luma_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<int>("bin");

        // The weights 54, 183 and 19 add up to 256, and integer division rounds down: red gives
        // 13770 / 256 = 53. White reaches bin 255 only if the products are summed before dividing;
        // rounding each one first gives 53 + 182 + 18 = 253.
        QTest::newRow("pure red") << qRgb(255, 0, 0) << (54 * 255) / 256;
        QTest::newRow("pure green") << qRgb(0, 255, 0) << (183 * 255) / 256;
        QTest::newRow("pure blue") << qRgb(0, 0, 255) << (19 * 255) / 256;
        QTest::newRow("grey 128 stays 128") << qRgb(128, 128, 128) << 128;
    }
    void luma()
    {
        QFETCH(QRgb, colour);
        QFETCH(int, bin);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(colour);
        const Histogram h = histogram(image);
        QCOMPARE(h.count, qint64(6));
        QCOMPARE(h.luma[std::size_t(bin)], 6u);
        // Pure red must fill red[255], green[0] and blue[0], so swapped channels fail here.
        QCOMPARE(h.red[std::size_t(qRed(colour))], 6u);
        QCOMPARE(h.green[std::size_t(qGreen(colour))], 6u);
        QCOMPARE(h.blue[std::size_t(qBlue(colour))], 6u);
    }

    void nullImage()
    {
        const Histogram h = histogram(QImage());
        QCOMPARE(h.count, qint64(0));
        for (int i = 0; i < 256; ++i)
            QCOMPARE(h.red[std::size_t(i)] + h.green[std::size_t(i)] + h.blue[std::size_t(i)]
                         + h.luma[std::size_t(i)],
                     0u);
    }
};

PK_TEST_CLASS(HistogramTest)
#include "tst_histogram.moc"
