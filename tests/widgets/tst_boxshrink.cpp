// The fast thumbnail shrink: exact means where a block is taken whole, plain
// areas keeping their colour at any ratio, premultiplied averaging of clear
// pixels, and the sizes it leaves to Qt's smooth scaling.
#include "testmain.h"

#include "ui/widgets/boxshrink.h"

#include <QColor>
#include <QImage>

using pk::ui::boxShrink;

class TestBoxShrink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainAreaKeepsItsColour_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("by half") << QSize(320, 214) << QSize(160, 107);
        QTest::newRow("odd ratio, longer blocks") << QSize(320, 213) << QSize(86, 57);
        QTest::newRow("one pixel") << QSize(320, 213) << QSize(1, 1);
        QTest::newRow("one axis only") << QSize(320, 213) << QSize(320, 100);
    }
    void plainAreaKeepsItsColour()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QImage image(from, QImage::Format_RGB32);
        image.fill(QColor(201, 77, 13));
        const QImage out = boxShrink(image, to);
        QCOMPARE(out.size(), to);
        QCOMPARE(out.format(), QImage::Format_RGB32);
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                QCOMPARE(out.pixel(x, y), qRgb(201, 77, 13));
    }

    // Halving takes every two by two block whole: the mean, rounded half up.
    void halvingIsTheExactBlockMean()
    {
        QImage image(4, 2, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        image.setPixel(1, 0, qRgb(255, 255, 255));
        image.setPixel(0, 1, qRgb(255, 0, 10));
        image.setPixel(1, 1, qRgb(255, 0, 11));
        for (int x = 2; x < 4; ++x) {
            image.setPixel(x, 0, qRgb(10, 20, 30));
            image.setPixel(x, 1, qRgb(11, 21, 31));
        }
        const QImage out = boxShrink(image, QSize(2, 1));
        // (0 + 255 + 255 + 255) / 4 = 191.25; (0 + 255 + 0 + 0) / 4 = 63.75;
        // (0 + 255 + 10 + 11) / 4 = 69.
        QCOMPARE(out.pixel(0, 0), qRgb(191, 64, 69));
        // 10.5 rounds up to 11 in every channel.
        QCOMPARE(out.pixel(1, 0), qRgb(11, 21, 31));
    }

    // Averaged premultiplied, a clear pixel adds no colour: half an opaque
    // red block is red at half coverage, never a darker red.
    void clearPixelsAddNoColour()
    {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixel(0, 0, qRgba(255, 0, 0, 255));
        image.setPixel(1, 0, qRgba(255, 0, 0, 255));
        const QImage out = boxShrink(image, QSize(1, 1));
        QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        const QRgb p = out.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
        QCOMPARE(qAlpha(p), 128);
        QVERIFY(qRed(p) >= 254);
        QCOMPARE(qGreen(p), 0);
    }

    void sizesLeftToSmoothScaling_data()
    {
        QTest::addColumn<QSize>("to");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("same size") << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("larger") << QSize(80, 60) << QSize(80, 60);
        QTest::newRow("wider, shorter") << QSize(50, 20) << QSize(50, 20);
        QTest::newRow("empty becomes one pixel") << QSize(0, 0) << QSize(1, 1);
    }
    void sizesLeftToSmoothScaling()
    {
        QFETCH(QSize, to);
        QFETCH(QSize, expected);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 60));
        const QImage out = boxShrink(image, to);
        QCOMPARE(out.size(), expected);
        QCOMPARE(QColor(out.pixel(expected.width() / 2, expected.height() / 2)), QColor(20, 140, 60));
    }

    void nullStaysNull() { QVERIFY(boxShrink(QImage(), QSize(10, 10)).isNull()); }
};

PK_TEST_CLASS(TestBoxShrink)
#include "tst_boxshrink.moc"
