// The histogram statistics of rendered pictures: means, percentiles,
// clipping and bins of hand-made histograms whose answers are known.
#include "headless/session/histogramjson.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QTest>

using namespace pk::headless;
using pk::image::Histogram;

namespace {

// Every pixel counted at `level` in all four channels.
Histogram flat(int level, quint32 pixels)
{
    // Levels other than `level` keep the Histogram defaults, which the expected figures take as
    // zero counts.
    Histogram h;
    h.red[level] = h.green[level] = h.blue[level] = h.luma[level] = pixels;
    h.count = pixels;
    return h;
}

// Builds the expected bins of a picture with a single level: `size` zeros, with `value` in place
// of the one at index `at`.
QJsonArray zerosWith(int size, int at, double value)
{
    QJsonArray list;
    for (int i = 0; i < size; ++i)
        list.append(i == at ? value : 0.0);
    return list;
}

} // namespace

// Feeds hand-made counts straight to histogramJson(), binnedHistogram() and histogramMean(), so no
// picture has to be rendered. The expected figures are literals, so a change of rounding, key
// names or bin widths shows up here.
class HistogramJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void midGreyPicture()
    {
        const QJsonObject json = histogramJson(flat(128, 1000), 16, false);
        QCOMPARE(json.value(QStringLiteral("scale")).toString(),
                 QStringLiteral("levels 0..255 of the sRGB picture; bins and clipping in percent of the pixels"));
        // Comparing compact text checks the key names and values together; QJsonObject keeps its
        // keys sorted, so blue comes before green.
        QCOMPARE(pk::test::compact(json.value(QStringLiteral("mean")).toObject()),
                 QStringLiteral("{\"blue\":128,\"green\":128,\"luminance\":128,\"red\":128}"));
        QCOMPARE(pk::test::compact(json.value(QStringLiteral("percentiles")).toObject()),
                 QStringLiteral("{\"p1\":128,\"p5\":128,\"p50\":128,\"p95\":128,\"p99\":128}"));
        QCOMPARE(pk::test::compact(json.value(QStringLiteral("clipped")).toObject()),
                 QStringLiteral("{\"blue_highlights\":0,\"green_highlights\":0,\"highlights\":0,"
                                "\"red_highlights\":0,\"shadows\":0}"));
        // Levels 128..143 are the ninth of sixteen bins.
        QCOMPARE(json.value(QStringLiteral("luminance")).toArray(), zerosWith(16, 8, 100));
        // With false as the third argument the colour bins are left out, though the colour means
        // above are still there.
        QVERIFY(!json.contains(QStringLiteral("red")));
        // The five keys are scale, mean, percentiles, clipped and luminance.
        QCOMPARE(json.size(), 5);
    }

    void halfBlackHalfWhite()
    {
        // h.count is not set here, so the shares below have to come from the luminance counts,
        // which add up to 1000.
        Histogram h;
        h.red[0] = h.green[0] = h.blue[0] = h.luma[0] = 500;
        h.red[255] = h.green[255] = h.blue[255] = h.luma[255] = 500;
        const QJsonObject json = histogramJson(h, 16, true);
        const QJsonObject percentiles = json.value(QStringLiteral("percentiles")).toObject();
        // The running count reaches exactly half at level 0.
        QCOMPARE(percentiles.value(QStringLiteral("p50")).toInt(), 0);
        QCOMPARE(percentiles.value(QStringLiteral("p1")).toInt(), 0);
        // The 95 percent share is 950 pixels; level 0 holds 500 of them, so the running count gets
        // there at level 255.
        QCOMPARE(percentiles.value(QStringLiteral("p95")).toInt(), 255);
        QCOMPARE(percentiles.value(QStringLiteral("p99")).toInt(), 255);
        const QJsonObject clipped = json.value(QStringLiteral("clipped")).toObject();
        QCOMPARE(clipped.value(QStringLiteral("shadows")).toDouble(), 50.0);
        QCOMPARE(clipped.value(QStringLiteral("highlights")).toDouble(), 50.0);
        QCOMPARE(clipped.value(QStringLiteral("red_highlights")).toDouble(), 50.0);
        // (500 * 0 + 500 * 255) / 1000 = 127.5, so the mean keeps a decimal.
        QCOMPARE(json.value(QStringLiteral("mean")).toObject().value(QStringLiteral("luminance")).toDouble(), 127.5);
        // With 16 levels to a bin, level 0 lands in bin 0 and level 255 in bin 15, half of the
        // pixels in each.
        QJsonArray ends = zerosWith(16, 0, 50);
        ends[15] = 50.0;
        for (const char *channel : {"luminance", "red", "green", "blue"})
            QCOMPARE(json.value(QLatin1String(channel)).toArray(), ends);
    }

    void levelsOneAndTwoFiftyFourCountAsClipped()
    {
        // The luminance total is 1 + 3 + 4 = 8, so shadows are 1/8 = 12.5 percent and highlights
        // 3/8 = 37.5 percent.
        Histogram h;
        h.luma[1] = 1;
        h.luma[254] = 3;
        h.luma[100] = 4;
        h.red[255] = 2; // a colour channel's own clip, divided by the luminance total
        const QJsonObject clipped = histogramJson(h, 16, false).value(QStringLiteral("clipped")).toObject();
        QCOMPARE(clipped.value(QStringLiteral("shadows")).toDouble(), 12.5);
        QCOMPARE(clipped.value(QStringLiteral("highlights")).toDouble(), 37.5);
        // 2 of 8 is 25 percent; divided by red's own total of 2 it would be 100.
        QCOMPARE(clipped.value(QStringLiteral("red_highlights")).toDouble(), 25.0);
        QCOMPARE(clipped.value(QStringLiteral("green_highlights")).toDouble(), 0.0);
    }

    // Without luminance counts there is no total to divide by, so the result is an object with no
    // keys at all.
    void noLuminanceGivesAnEmptyObject()
    {
        Histogram h;
        h.red[10] = h.green[20] = h.blue[30] = 7;
        // Neither the colour counts nor a count of 7 stands in for the missing luminance.
        h.count = 7;
        QCOMPARE(histogramJson(h, 16, true), QJsonObject());
        QCOMPARE(histogramJson(Histogram(), 256, false), QJsonObject());
    }

    // A request is raised to the next of 16, 32, 64 and 256 bins. 128 is not among them, so 100
    // and 128 both give 256, and zero or less gives 16.
    void binCounts_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("bins");
        QTest::newRow("negative is 16") << -3 << 16;
        QTest::newRow("0 is 16") << 0 << 16;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("20 is 32") << 20 << 32;
        QTest::newRow("32") << 32 << 32;
        QTest::newRow("33 is 64") << 33 << 64;
        QTest::newRow("100 is 256") << 100 << 256;
        QTest::newRow("128 is 256") << 128 << 256;
        QTest::newRow("256") << 256 << 256;
    }

    void binCounts()
    {
        QFETCH(int, requested);
        QFETCH(int, bins);
        // The bins are 16, 8, 4 or 1 levels wide, so level 3 is in bin 0 for the first three
        // widths and in bin 3 for the last.
        const QJsonObject json = histogramJson(flat(3, 10), requested, true);
        for (const char *channel : {"luminance", "red", "green", "blue"})
            QCOMPARE(json.value(QLatin1String(channel)).toArray().size(), bins);
        // Level 3 falls into the first bin unless every bin is one level.
        QCOMPARE(json.value(QStringLiteral("luminance")).toArray(), zerosWith(bins, bins == 256 ? 3 : 0, 100));
    }

    void oneLevelBinsShowPureBlack()
    {
        Histogram h;
        h.luma[0] = 1;
        h.luma[1] = 2;
        h.luma[200] = 5;
        // The caller passes the total, here 1 + 2 + 5 = 8 pixels, so level 0 is 1/8 = 12.5
        // percent.
        const QJsonArray bins = binnedHistogram(h.luma, 256, 8.0);
        QCOMPARE(bins.at(0).toDouble(), 12.5);
        QCOMPARE(bins.at(1).toDouble(), 25.0);
        QCOMPARE(bins.at(200).toDouble(), 62.5);
        // Folded into 64 bins of four levels, 0 and 1 share the first bin.
        QCOMPARE(binnedHistogram(h.luma, 64, 8.0).at(0).toDouble(), 37.5);
    }

    void roundingOfEveryFigure()
    {
        Histogram h;
        h.luma[0] = 2;
        h.luma[1] = 1;
        // 1/3 of the pixels: 33.33 percent, each figure rounded on its own.
        QCOMPARE(binnedHistogram(h.luma, 256, 3.0).at(1).toDouble(), 33.33);
        QCOMPARE(binnedHistogram(h.luma, 256, 3.0).at(0).toDouble(), 66.67);
        // The mean is (2 * 0 + 1 * 1) / 3 = 0.333, kept to one decimal, whereas bins keep two.
        QCOMPARE(histogramMean(h.luma, 3.0), 0.3);
        // A mean of exactly 0.05 rounds away from zero.
        HistogramChannel channel{};
        // 19 pixels at 0 and one at 1 give 1/20 = 0.05.
        channel[0] = 19;
        channel[1] = 1;
        QCOMPARE(histogramMean(channel, 20.0), 0.1);
        // Percentiles: the first level whose running count reaches the share.
        Histogram spread;
        // One pixel on each of levels 0 to 99 makes a share of n percent equal n pixels, reached
        // at level n - 1: p5 needs 5 pixels and gives level 4.
        for (int level = 0; level < 100; ++level)
            spread.luma[level] = 1;
        const QJsonObject percentiles =
            histogramJson(spread, 16, false).value(QStringLiteral("percentiles")).toObject();
        QCOMPARE(pk::test::compact(percentiles),
                 QStringLiteral("{\"p1\":0,\"p5\":4,\"p50\":49,\"p95\":94,\"p99\":98}"));
    }
};

PK_TEST_CLASS(HistogramJsonTest)

#include "tst_histogramjson.moc"
