// The histogram statistics that the render tools answer with: the counts of
// a rendered 8-bit sRGB picture turned into means, percentiles, clipping and
// a few equal bins, so an agent can judge exposure without the pixels.
#pragma once

#include "image/histogram.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace pk::headless {

// One channel of a histogram: 256 counts, level 0 first.
using HistogramChannel = std::array<quint32, 256>;

// The statistics object: "scale", "mean", "percentiles", "clipped",
// "luminance" and, with `channels`, "red", "green" and "blue". The total is
// the sum of the luminance counts (the histogram's own pixel count is not
// used); when it is 0 the object is empty. `bins` is folded up to 16, 32, 64
// or 256. Cannot fail.
QJsonObject histogramJson(const image::Histogram &histogram, int bins, bool channels);

// The channel's mean level over `total` pixels, rounded to one decimal.
double histogramMean(const HistogramChannel &channel, double total);

// The channel in `bins` equal groups of levels (folded as histogramJson
// folds), darkest first, each in percent of `total` rounded to two decimals.
QJsonArray binnedHistogram(const HistogramChannel &channel, int bins, double total);

} // namespace pk::headless
