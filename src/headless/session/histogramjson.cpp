// Histogram statistics of a rendered picture. Every percentage is rounded
// on its own, so the bins need not add up to exactly 100.
#include "headless/session/histogramjson.h"

#include <QLatin1String>

#include <cmath>

namespace pk::headless {

namespace {

// 16 or less gives 16; then the next of 32, 64 and 256.
int foldBins(int requested)
{
    // Requests of zero or below land here too. 20 gives 32 and 100 gives 256. Each result divides
    // 256 evenly, which binnedHistogram needs for its group width.
    if (requested <= 16)
        return 16;
    if (requested <= 32)
        return 32;
    if (requested <= 64)
        return 64;
    return 256;
}

// count / total in percent, rounded half away from zero to two decimals.
double percentOf(double count, double total)
{
    // Scaling by 10000 before rounding keeps two decimals: 1 of 3 gives 3333.33, rounds to 3333
    // and ends as 33.33. The total must not be 0; histogramJson returns before it divides by one.
    return std::round(count / total * 10000.0) / 100.0;
}

// The first luminance level at which the running count reaches q of the
// total; 255 when the end comes first.
int percentile(const HistogramChannel &luminance, double q, double total)
{
    // Kept fractional: with 10 pixels, q = 0.01 wants 0.1 of a pixel, which the first level
    // holding a pixel satisfies.
    const double wanted = q * total;
    double running = 0.0;
    for (int level = 0; level < 256; ++level) {
        running += luminance[level];
        // An empty level cannot lift the count over a positive target, so the level returned here
        // holds pixels.
        if (running >= wanted)
            return level;
    }
    return 255;
}

} // namespace

double histogramMean(const HistogramChannel &channel, double total)
{
    // A double, because level times count soon leaves 32 bits: 20 million pixels at level 255
    // already add 5.1 billion.
    double sum = 0.0;
    for (int level = 0; level < 256; ++level)
        sum += double(level) * channel[level];
    // Three pixels at level 10 and one at 20 sum to 50, and over 4 pixels give 12.5.
    return std::round(sum / total * 10.0) / 10.0;
}

QJsonArray binnedHistogram(const HistogramChannel &channel, int bins, double total)
{
    const int count = foldBins(bins);
    const int width = 256 / count;
    QJsonArray values;
    for (int bin = 0; bin < count; ++bin) {
        double sum = 0.0;
        // The upper bound is exclusive, so groups neither overlap nor leave gaps: with 16 bins,
        // bin 1 covers levels 16 to 31.
        for (int level = bin * width; level < (bin + 1) * width; ++level)
            sum += channel[level];
        values.append(percentOf(sum, total));
    }
    return values;
}

QJsonObject histogramJson(const image::Histogram &histogram, int bins, bool channels)
{
    // Red, green and blue are divided by this same total, so their figures hold only if those
    // channels count the same pixels.
    double total = 0.0;
    for (const quint32 count : histogram.luma)
        total += count;
    // Every figure below divides by the total, so an empty histogram has to leave here.
    if (total == 0.0)
        return {};

    const HistogramChannel &luma = histogram.luma;
    QJsonObject object;
    object.insert(QLatin1String("scale"),
                  QLatin1String("levels 0..255 of the sRGB picture; bins and clipping in percent of the pixels"));
    object.insert(QLatin1String("mean"),
                  QJsonObject{{QLatin1String("luminance"), histogramMean(luma, total)},
                              {QLatin1String("red"), histogramMean(histogram.red, total)},
                              {QLatin1String("green"), histogramMean(histogram.green, total)},
                              {QLatin1String("blue"), histogramMean(histogram.blue, total)}});
    object.insert(QLatin1String("percentiles"),
                  QJsonObject{{QLatin1String("p1"), percentile(luma, 0.01, total)},
                              {QLatin1String("p5"), percentile(luma, 0.05, total)},
                              {QLatin1String("p50"), percentile(luma, 0.5, total)},
                              {QLatin1String("p95"), percentile(luma, 0.95, total)},
                              {QLatin1String("p99"), percentile(luma, 0.99, total)}});
    // Luminance clipping takes the two outermost levels at each end, the colours level 255 alone.
    // The cast to double comes before the addition, so two large 32-bit counts cannot wrap.
    object.insert(QLatin1String("clipped"),
                  QJsonObject{{QLatin1String("shadows"), percentOf(double(luma[0]) + luma[1], total)},
                              {QLatin1String("highlights"), percentOf(double(luma[254]) + luma[255], total)},
                              {QLatin1String("red_highlights"), percentOf(histogram.red[255], total)},
                              {QLatin1String("green_highlights"), percentOf(histogram.green[255], total)},
                              {QLatin1String("blue_highlights"), percentOf(histogram.blue[255], total)}});
    object.insert(QLatin1String("luminance"), binnedHistogram(luma, bins, total));
    // Only the bins depend on this flag; the colour means and clipping above are given either way.
    if (channels) {
        object.insert(QLatin1String("red"), binnedHistogram(histogram.red, bins, total));
        object.insert(QLatin1String("green"), binnedHistogram(histogram.green, bins, total));
        object.insert(QLatin1String("blue"), binnedHistogram(histogram.blue, bins, total));
    }
    return object;
}

} // namespace pk::headless
