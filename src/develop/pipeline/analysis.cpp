// The automatic analyses. Each works on a shrunken copy (the picker on a small
// square of the full image), so its cost is bounded whatever the photo's size.
#include "develop/pipeline/analysis.h"

#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/whitebalance.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

// The weights add up to 1, so a grey pixel (v, v, v) has level v, and with no negative channel the
// level never exceeds the largest one.
float luma(const float *p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

WhiteBalanceValue asShot(const SourceFacts &facts)
{
    return {facts.asShotTemperature, facts.asShotTint};
}

// A pixel index inside 0..size - 1 from a normalised coordinate; NaN and
// values far outside never reach a float-to-int conversion.
int pixelIndex(double normalised, int size)
{
    // Truncation maps 0.5 of 100 pixels to index 50; 1.0 gives 100, which the clamp brings back to
    // 99. The size must be at least 1.
    double position = std::isnan(normalised) ? 0.0 : std::trunc(size * normalised);
    position = std::clamp(position, 0.0, double(size - 1));
    return int(position);
}

} // namespace

// Exposure comes first, from the median level. The other tone values are then judged on levels
// already multiplied by that exposure's gain, so they correct only what exposure leaves. Vibrance
// and saturation come from the ungained colours.
DevelopSettings autoTone(const ImageBuffer &image, const SourceFacts &facts,
                         const DevelopSettings &current)
{
    DevelopSettings result = current;
    if (image.isNull())
        return result;

    ImageBuffer work = image.scaledToFit(QSize(400, 400));
    // The gains lead from the as-shot pair to the current one, so the levels below are measured in
    // the colours the user has chosen.
    if (current.whiteBalance != WhiteBalanceMode::AsShot) {
        stages::applyWhiteBalance(work,
                                  stages::whiteBalanceGains(facts.asShotTemperature, facts.asShotTint,
                                                            current.temperature, current.tint),
                                  nullptr);
    }

    const std::size_t n = std::size_t(work.pixelCount());
    std::vector<float> levels(n);
    std::size_t colourful = 0;
    double colourfulness = 0.0;
    const float *pixels = work.constData();
    for (std::size_t i = 0; i < n; ++i) {
        const float *p = pixels + i * 3;
        // A negative level would break the square roots further down.
        const float level = std::max(0.0f, luma(p));
        levels[i] = level;
        const float mx = std::max({p[0], p[1], p[2]});
        const float mn = std::min({p[0], p[1], p[2]});
        // Near-black pixels have unreliable colour ratios and nearly clipped ones have lost
        // theirs, so neither counts towards the average.
        if (level > 0.02f && mx > 1e-4f && mx < 0.95f) {
            ++colourful;
            colourfulness += (mx - std::max(0.0f, mn)) / mx;
        }
    }

    std::vector<float> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&](double p) { return double(sorted[std::size_t(double(n - 1) * p)]); };

    // Moves the median 65% of the way, in stops, towards 0.16: a median of 0.04 is 2 stops short
    // and gives 1.3.
    double ev = 0.65 * std::log2(0.16 / std::max(1e-4, percentile(0.5)));
    if (ev > 0.0) {
        // Brightening stops where the 99th percentile would reach 1.3. At 0.65 there is one stop
        // of headroom, so 1.3 becomes 1. Darkening needs no such limit.
        const double headroom = std::max(0.0, std::log2(1.3 / std::max(1e-4, percentile(0.99))));
        ev = std::min(ev, headroom);
    }
    ev = std::clamp(ev, -3.0, 3.0);
    const double gain = std::exp2(ev);

    std::size_t bright = 0;
    std::size_t dark = 0;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (const float level : levels) {
        // The square root spaces dark tones wider, so 0.85 and 0.25 stand for gained levels of
        // about 0.72 and 0.06. The cap keeps extreme highlights from dominating mean and spread.
        const double m = std::min(1.2, std::sqrt(level * gain));
        if (m > 0.85)
            ++bright;
        if (m < 0.25)
            ++dark;
        sum += m;
        sumSquares += m * m;
    }
    const double hi = std::sqrt(std::min(16.0, percentile(0.995) * gain));
    const double lo = std::sqrt(percentile(0.005) * gain);
    const double count = double(n);
    const double mean = sum / count;
    // Rounding can leave the variance of a flat image slightly below zero.
    const double sd = std::sqrt(std::max(0.0, sumSquares / count - mean * mean));
    // With no pixel to judge, 0.3 makes both vibrance and saturation come out as 0.
    const double c = colourful > 0 ? colourfulness / double(colourful) : 0.3;

    result.exposure = std::round(ev / 0.05) * 0.05;
    // A white point of 0.86 is 0.1 short of 0.96 and gives +30; one above 0.96 gives a negative
    // value.
    result.whites = std::round(std::clamp((0.96 - hi) / 0.2 * 60.0, -70.0, 50.0));
    result.blacks = std::round(std::clamp((0.06 - lo) / 0.12 * 60.0, -60.0, 25.0));
    // With 10% bright pixels this is -25; the limit of -70 is reached at 28%.
    result.highlights = -std::round(std::clamp(double(bright) / count * 250.0, 0.0, 70.0));
    result.shadows = std::round(std::clamp(double(dark) / count * 150.0, 0.0, 60.0));
    result.contrast = std::round(std::clamp((0.2 - sd) * 250.0, -15.0, 35.0));
    // An average colourfulness of 0.1 gives vibrance 18 and saturation 2; from 0.3 upwards both
    // stay 0.
    result.vibrance = std::round(std::clamp((0.3 - c) * 90.0, 0.0, 30.0));
    result.saturation = std::round(std::clamp((0.15 - c) * 40.0, 0.0, 8.0));
    return result;
}

// Averages the colour of all usable pixels, trusting the greyer ones more, and takes the result as
// what should be neutral.
WhiteBalanceValue autoWhiteBalance(const ImageBuffer &image, const SourceFacts &facts)
{
    if (image.isNull())
        return asShot(facts);

    const ImageBuffer work = image.scaledToFit(QSize(256, 256));
    const std::size_t n = std::size_t(work.pixelCount());
    const float *pixels = work.constData();
    double weightSum = 0.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float *p = pixels + i * 3;
        const float level = luma(p);
        const float mx = std::max({p[0], p[1], p[2]});
        const float mn = std::min({p[0], p[1], p[2]});
        // Written so that a pixel that is not a number is skipped as well.
        if (!(level >= 0.02f) || !(mx <= 0.95f) || !(mn >= 0.0f))
            continue;
        const double s = double(mx - mn) / double(mx);
        // A grey pixel weighs 1, one with saturation 0.25 half, a pure colour 1/17.
        const double w = 1.0 / (16.0 * s * s + 1.0);
        weightSum += w;
        // Dividing by the level leaves only the tint, so bright pixels count no more than dark
        // ones.
        r += double(p[0]) / double(level) * w;
        g += double(p[1]) / double(level) * w;
        b += double(p[2]) / double(level) * w;
    }
    if (!(weightSum > 0.0))
        return asShot(facts);
    return stages::estimateWhiteBalance(r / weightSum, g / weightSum, b / weightSum,
                                        facts.asShotTemperature, facts.asShotTint);
}

WhiteBalanceValue pickWhiteBalance(const ImageBuffer &image, const SourceFacts &facts,
                                   const QPointF &point)
{
    if (image.isNull())
        return asShot(facts);

    const int width = image.width();
    const int height = image.height();
    const int x = pixelIndex(point.x(), width);
    const int y = pixelIndex(point.y(), height);
    // On a 6000-pixel side the radius is 24, a square of 49 pixels; small images still get 5 by 5
    // before clipping at the edges.
    const int radius = std::max(2, int(std::lround(0.004 * std::max(width, height))));

    const int x0 = std::max(0, x - radius);
    const int x1 = std::min(width - 1, x + radius);
    const int y0 = std::max(0, y - radius);
    const int y1 = std::min(height - 1, y + radius);
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    for (int row = y0; row <= y1; ++row) {
        const float *p = image.constRow(row) + std::size_t(x0) * 3;
        for (int column = x0; column <= x1; ++column, p += 3) {
            r += p[0];
            g += p[1];
            b += p[2];
        }
    }
    // The negated comparisons also turn away sums that are not a number.
    if (!(r > 0.0) || !(g > 0.0) || !(b > 0.0))
        return asShot(facts);
    return stages::estimateWhiteBalance(r, g, b, facts.asShotTemperature, facts.asShotTint);
}

std::array<double, 8> autoBlackWhiteMix(const ImageBuffer &image)
{
    std::array<double, 8> mix{};
    if (image.isNull())
        return mix;

    const ImageBuffer work = image.scaledToFit(QSize(256, 256));
    const std::size_t n = std::size_t(work.pixelCount());
    const float *pixels = work.constData();
    std::array<double, 8> sums{};
    std::size_t counted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float *p = pixels + i * 3;
        const stages::Hsv hsv = stages::rgbToHsv(p[0], p[1], p[2]);
        if (!(hsv.value > 1e-4f))
            continue;
        // Grey pixels are counted too, though they add nothing to the sums, so a mostly grey image
        // gets a weaker mix.
        ++counted;
        const float s = hsv.chroma / hsv.value;
        std::array<float, 8> weights{};
        stages::hslBandWeights(hsv.hue, weights);
        for (std::size_t band = 0; band < 8; ++band)
            sums[band] += double(weights[band] * s);
    }
    if (counted == 0)
        return mix;

    // A band whose average reaches 1/12 takes its full factor. At 0.05 the second band gets 0.6 of
    // 14, rounded to 8.
    static constexpr std::array<double, 8> factors{-10, 14, 18, -22, -18, -12, 12, 6};
    for (std::size_t band = 0; band < 8; ++band)
        mix[band] = std::round(std::min(1.0, 12.0 * sums[band] / double(counted)) * factors[band]);
    return mix;
}

} // namespace pk::develop
