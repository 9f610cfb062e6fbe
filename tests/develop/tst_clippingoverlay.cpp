// The clipping overlay: which pixels take the highlight or shadow colour
// under each pair of switches, highlights over shadows, and the shown copy
// leaving the plain picture as it was.
#include "testmain.h"

#include "ui/develop/clippingoverlay.h"

#include <QImage>

using pk::ui::withClipping;

namespace {

// Both colours are opaque because pixel() on an RGB32 picture returns alpha 255, and QCOMPARE
// compares the whole QRgb. Neither occurs among the input pixels, so finding one in the output
// means it was painted.
constexpr QRgb kShadow = 0xff2050c0;
constexpr QRgb kHighlight = 0xffe02020;

} // namespace

class TestClippingOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A highlight needs just one channel at 255, a shadow needs all three at 0. So (10, 10, 255)
    // is marked, while (254, 254, 254) and (0, 1, 0) stay with both switches on.
    void pixel_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<bool>("shadows");
        QTest::addColumn<bool>("highlights");
        QTest::addColumn<QRgb>("shown");
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        QTest::newRow("red at 255, highlights") << qRgb(255, 10, 10) << false << true << kHighlight;
        QTest::newRow("green at 255, highlights") << qRgb(10, 255, 10) << false << true << kHighlight;
        QTest::newRow("blue at 255, both") << qRgb(10, 10, 255) << true << true << kHighlight;
        QTest::newRow("254 everywhere stays") << qRgb(254, 254, 254) << true << true << qRgb(254, 254, 254);
        QTest::newRow("black, shadows") << black << true << false << kShadow;
        QTest::newRow("black, highlights only") << black << false << true << black;
        QTest::newRow("one channel above 0 stays") << qRgb(0, 1, 0) << true << true << qRgb(0, 1, 0);
        QTest::newRow("white, shadows only") << white << true << false << white;
        QTest::newRow("white, both: highlight") << white << true << true << kHighlight;
    }
    void pixel()
    {
        QFETCH(QRgb, pixel);
        QFETCH(bool, shadows);
        QFETCH(bool, highlights);
        QFETCH(QRgb, shown);
        QImage plain(7, 3, QImage::Format_RGB32);
        plain.fill(qRgb(100, 120, 140));
        plain.setPixel(4, 1, pixel);
        // copy() duplicates the pixels. A plain assignment would share them with the picture under
        // test, and a write into the shared buffer would change both sides of the comparison.
        const QImage before = plain.copy();
        const QImage out = withClipping(plain, shadows, highlights, kShadow, kHighlight);
        QCOMPARE(out.format(), QImage::Format_RGB32);
        QCOMPARE(out.pixel(4, 1), shown);
        // The left neighbour has no channel at 0 or 255, so it must come through unchanged.
        QCOMPARE(out.pixel(3, 1), qRgb(100, 120, 140));
        QCOMPARE(plain, before);
    }

    void neitherSwitchGivesThePlainPicture()
    {
        QImage plain(5, 5, QImage::Format_RGB32);
        plain.fill(qRgb(255, 255, 255));
        const QImage out = withClipping(plain, false, false, kShadow, kHighlight);
        // Equal cache keys mean that the same image data came back, not an equal copy. The fill is
        // white, which the highlight switch would have marked.
        QCOMPARE(out.cacheKey(), plain.cacheKey());
        QVERIFY(withClipping(QImage(), true, true, kShadow, kHighlight).isNull());
    }

    // A picture in another format is read as RGB32: alpha plays no part.
    void otherFormatsAreRead()
    {
        QImage plain(2, 1, QImage::Format_ARGB32);
        plain.setPixel(0, 0, qRgba(255, 0, 0, 255));
        plain.setPixel(1, 0, qRgba(30, 30, 30, 255));
        const QImage out = withClipping(plain, true, true, kShadow, kHighlight);
        QCOMPARE(out.format(), QImage::Format_RGB32);
        // Opaque red has one channel at 255 and counts as a highlight. The grey beside it passes
        // through, but in the RGB32 result.
        QCOMPARE(out.pixel(0, 0), kHighlight);
        QCOMPARE(out.pixel(1, 0), qRgb(30, 30, 30));
    }
};

PK_TEST_CLASS(TestClippingOverlay)
#include "tst_clippingoverlay.moc"
