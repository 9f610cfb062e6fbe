// Output sharpening: an unsharp mask on luminance with a limited halo.
//
// Only the luminance of the blurred colour is ever used, and luminance is a
// linear mix of R, G and B, so the blur runs on one luminance plane instead of
// three colour channels: a third of the arithmetic and of the temporary
// memory, and the same result up to float rounding. Each row's luminance is
// blurred across into a ring of rows; once the rows below it are in the
// ring, the row's blur down is made from them and its detail added to the
// buffer in place. Each output pixel reads only its own original value, so
// no copy of the photo is kept. Rows are edge-padded into a scratch row so
// the inner loops carry no clamping; they take four pixels at a time, each
// with the scalar form's operations in its order, so the result is the same
// to the bit whichever form a pixel takes.
#include "services/outputsharpening.h"

#include "develop/stages/lanes.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pk::services {

namespace {

using namespace pk::develop::stages;

constexpr float kRed = 0.2126f;
constexpr float kGreen = 0.7152f;
constexpr float kBlue = 0.0722f;

struct MaskParameters
{
    float strength = 0.0f;
    int radius = 1;
    std::vector<float> kernel; // 2 * radius + 1 weights summing to 1
};

MaskParameters maskParameters(int width, int height, SharpenMedia media, SharpenAmount amount)
{
    double strength = 0.35;
    double sigma = 0.6;
    if (media == SharpenMatte) {
        strength = 0.7;
        sigma = 1.1;
    } else if (media == SharpenGlossy) {
        strength = 0.55;
        sigma = 0.9;
    }
    if (amount == SharpenLow)
        strength *= 0.55;
    else if (amount == SharpenHigh)
        strength *= 1.6;

    // Large outputs get a wider mask, small ones a narrower one; the limits
    // cap sigma at 2.2 pixels and the radius at 6.
    const double sizeFactor = std::clamp(std::sqrt(std::max(width, height) / 2048.0), 0.7, 2.0);
    sigma *= sizeFactor;

    MaskParameters p;
    p.strength = float(strength);
    p.radius = std::max(1, int(std::ceil(2.5 * sigma)));
    p.kernel.resize(std::size_t(2 * p.radius + 1));
    float sum = 0.0f;
    for (int i = -p.radius; i <= p.radius; ++i) {
        const float weight = float(std::exp(-double(i) * i / (2.0 * sigma * sigma)));
        p.kernel[std::size_t(i + p.radius)] = weight;
        sum += weight;
    }
    for (float &weight : p.kernel)
        weight /= sum;
    return p;
}

// The luminance of a row of width pixels at px.
void luminanceRow(const float *px, float *lum, int width)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        const RgbLanes in = loadRgbLanes(px + 3 * x);
        storeLanes(lum + x, lanes(kRed) * in.r + lanes(kGreen) * in.g + lanes(kBlue) * in.b);
    }
#endif
    for (; x < width; ++x)
        lum[x] = kRed * px[3 * x] + kGreen * px[3 * x + 1] + kBlue * px[3 * x + 2];
}

// out[x] = the weighted sum of sources[j][x] over the taps, added up from
// the first tap to the last, starting from zero.
void blurRow(const float *const *sources, const float *kernel, int taps, float *out, int width)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        Lanes sum = lanes(0.0f);
        for (int j = 0; j < taps; ++j)
            sum = sum + lanes(kernel[j]) * loadLanes(sources[j] + x);
        storeLanes(out + x, sum);
    }
#endif
    for (; x < width; ++x) {
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j)
            sum += kernel[j] * sources[j][x];
        out[x] = sum;
    }
}

// Adds each pixel's detail, its luminance less the blurred luminance times
// the strength, limited to a quarter of its luminance (of 0.05 at least) either
// way, to the three channels of a row of width pixels at px.
void addDetailRow(float *px, const float *lumBlur, int width, float strength)
{
    int x = 0;
#if defined(__SSE2__)
    const Lanes sign = lanes(-0.0f);
    for (; x + 4 <= width; x += 4) {
        float *p = px + 3 * x;
        const RgbLanes in = loadRgbLanes(p);
        const Lanes lum = lanes(kRed) * in.r + lanes(kGreen) * in.g + lanes(kBlue) * in.b;
        const Lanes limit = lanes(0.25f) * maxOf(lum, lanes(0.05f));
        const Lanes negative = {_mm_xor_ps(limit.v, sign.v)};
        const Lanes detail = minOf(maxOf((lum - loadLanes(lumBlur + x)) * lanes(strength), negative), limit);
        storeRgbLanes(p, in.r + detail, in.g + detail, in.b + detail);
    }
#endif
    for (; x < width; ++x) {
        const float r = px[3 * x];
        const float g = px[3 * x + 1];
        const float b = px[3 * x + 2];
        const float lum = kRed * r + kGreen * g + kBlue * b;
        const float limit = 0.25f * std::max(lum, 0.05f);
        // min and max rather than a compare and branch: on photo noise the
        // limit is hit at random and a branch mispredicts.
        const float detail = std::min(std::max((lum - lumBlur[x]) * strength, -limit), limit);
        px[3 * x] = r + detail;
        px[3 * x + 1] = g + detail;
        px[3 * x + 2] = b + detail;
    }
}

} // namespace

void applyOutputSharpening(pk::image::ImageBuffer &image, SharpenMedia media, SharpenAmount amount)
{
    if (media == SharpenNone || image.isNull() || image.width() < 3 || image.height() < 3)
        return;

    const int width = image.width();
    const int height = image.height();
    const MaskParameters mask = maskParameters(width, height, media, amount);
    const int radius = mask.radius;
    const int taps = 2 * radius + 1;
    const float *kernel = mask.kernel.data();
    const float strength = mask.strength;
    const std::size_t rowValues = std::size_t(width) * 3;
    const std::size_t rowFloats = std::size_t(width);

    // Detach once here: row() from several workers would race to detach.
    float *pixels = image.data();

    // A row's luminance, edge-padded by the radius, and the taps over it:
    // tap j of output x reads padded[x + j]. One a worker.
    struct AcrossScratch
    {
        std::vector<float> padded;
        std::vector<const float *> taps;
    };
    const auto newScratch = [&] {
        AcrossScratch scratch;
        scratch.padded.resize(std::size_t(width + 2 * radius));
        for (int j = 0; j < taps; ++j)
            scratch.taps.push_back(scratch.padded.data() + j);
        return scratch;
    };
    // Row y's luminance blurred across into out.
    const auto blurAcross = [&](int y, AcrossScratch &scratch, float *out) {
        float *lum = scratch.padded.data() + radius;
        luminanceRow(pixels + std::size_t(y) * rowValues, lum, width);
        for (int i = 1; i <= radius; ++i) {
            lum[-i] = lum[0];
            lum[width - 1 + i] = lum[width - 1];
        }
        blurRow(scratch.taps.data(), kernel, taps, out, width);
    };

    // The rows go in ranges over the pool. A range blurs its rows across
    // into a ring a window tall, a few rows ahead of the row it sharpens,
    // so each row is read again while it is still in cache and no plane of
    // the picture's size is held. The windows of a range's first and last
    // rows reach the radius rows beyond it, which the neighbouring range
    // sharpens in place, maybe first: those rows are blurred across from
    // the untouched pixels before any range starts, into one band of
    // 2 x radius rows at each edge between two ranges.
    const int ranges = std::min(std::max(1, height / 16), 4 * pk::image::parallelThreads());
    const auto rangeStart = [&](int k) { return int(qint64(height) * k / ranges); };
    const int edgeRows = 2 * radius;
    std::vector<float> edges(std::size_t(std::max(0, ranges - 1)) * std::size_t(edgeRows) * rowFloats);
    // Row y of the band at the edge above range k (k >= 1): rows
    // rangeStart(k) - radius .. rangeStart(k) + radius - 1.
    const auto edgeRow = [&](int k, int y) {
        return edges.data() + (std::size_t(k - 1) * std::size_t(edgeRows) + std::size_t(y - (rangeStart(k) - radius)))
            * rowFloats;
    };
    pk::image::parallelForChunks(ranges - 1, [&](int i) {
        AcrossScratch scratch = newScratch();
        const int k = i + 1;
        for (int y = std::max(0, rangeStart(k) - radius); y < std::min(height, rangeStart(k) + radius); ++y)
            blurAcross(y, scratch, edgeRow(k, y));
    });

    pk::image::parallelForChunks(ranges, [&](int k) {
        const int begin = rangeStart(k);
        const int end = rangeStart(k + 1);
        AcrossScratch scratch = newScratch();
        std::vector<float> ring(static_cast<std::size_t>(taps) * rowFloats);
        const auto ringRow = [&](int y) { return ring.data() + std::size_t(y % taps) * rowFloats; };
        std::vector<float> lumBlur(rowFloats);
        std::vector<const float *> window(static_cast<std::size_t>(taps));
        // The row blurred across: from the ring inside the range, from the
        // edge bands beyond it.
        const auto across = [&](int y) -> const float * {
            if (y < begin)
                return edgeRow(k, y);
            if (y >= end)
                return edgeRow(k + 1, y);
            return ringRow(y);
        };
        int made = begin;
        for (int y = begin; y < end; ++y) {
            // Every row of the window is blurred across before row y is
            // written, and a ring slot is reused only for a row a window
            // further on.
            for (const int last = std::min(end - 1, y + radius); made <= last; ++made)
                blurAcross(made, scratch, ringRow(made));
            for (int j = 0; j < taps; ++j)
                window[std::size_t(j)] = across(std::clamp(y + j - radius, 0, height - 1));
            blurRow(window.data(), kernel, taps, lumBlur.data(), width);
            addDetailRow(pixels + std::size_t(y) * rowValues, lumBlur.data(), width, strength);
        }
    });
}

} // namespace pk::services
