// Lens corrections. Lateral chromatic aberration is estimated by correlating
// green edge gradients with red and blue gradients under trial radial scales
// and corrected by resampling red and blue; fringes are desaturated where a
// chosen hue meets a strong edge; lens vignetting is a radial gain table.
#include "develop/stages/lenscorrections.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/planefilters.h"
#include "image/bilinear.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pk::develop::stages {

using pk::image::bilinearChannelAt;
using pk::image::ImageBuffer;
using pk::image::parallelForRows;

namespace {

float smoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return (3.0f - 2.0f * t) * t * t;
}

#if defined(__SSE2__)
// smoothStep of four values, to the bit.
Lanes smoothStepOf(Lanes t)
{
    t = clampOf(t, lanes(0.0f), lanes(1.0f));
    return (lanes(3.0f) - lanes(2.0f) * t) * t * t;
}
#endif

struct Centre
{
    double cx;
    double cy;
    double halfDiagonal;

    explicit Centre(const ImageBuffer &image)
        : Centre(image.size())
    {
    }
    explicit Centre(const QSize &size)
        : cx(size.width() / 2.0)
        , cy(size.height() / 2.0)
        , halfDiagonal(std::sqrt(cx * cx + cy * cy))
    {
    }
};

// Where an image lies in the picture the corrections are laid out over: the
// whole picture's size and the image's top-left pixel in it.
struct Frame
{
    QSize whole;
    int left = 0;
    int top = 0;

    static Frame of(const ImageBuffer &image, const LensPart *part)
    {
        if (part && part->whole.isValid())
            return {part->whole, part->offset.x(), part->offset.y()};
        return {image.size(), 0, 0};
    }
};

// The rows of an image height rows tall written together when the scratch
// is kept in bands: a quarter of them, at least 16. A band's rows and the
// few around it that it reads are what the windows hold, so they take about
// a quarter of what planes would. Every band costs two parallel calls, and
// each call waits for every thread it woke: on a busy machine one of them
// is often switched out for a while, so taller bands, fewer calls.
int lensBandRows(int height)
{
    constexpr int kBands = 4;
    constexpr int kLeastRows = 16;
    return std::max(kLeastRows, height / kBands + (height % kBands != 0 ? 1 : 0));
}

// Calls rowFunction(begin, end) on ranges of four rows that together cover
// [from, to), in parallel. parallelForRows would cut a band into at most 32
// ranges; finer ones leave less of the band to a thread switched out.
void forRowsOfBand(int from, int to, const std::function<void(int begin, int end)> &rowFunction)
{
    constexpr int kRowsARange = 4;
    if (to <= from)
        return;
    pk::image::parallelForChunks((to - from + kRowsARange - 1) / kRowsARange, [&](int k) {
        const int begin = from + k * kRowsARange;
        rowFunction(begin, std::min(to, begin + kRowsARange));
    });
}

} // namespace

namespace lens {

namespace {

// The Catmull-Rom weights of the four taps around a fraction t.
inline void cubicWeights(float t, float *w)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = (-t3 + 2.0f * t2 - t) / 2.0f;
    w[1] = (3.0f * t3 - 5.0f * t2 + 2.0f) / 2.0f;
    w[2] = (-3.0f * t3 + 4.0f * t2 + t) / 2.0f;
    w[3] = (t3 - t2) / 2.0f;
}

// The vertical half of a bicubic sample: the four clamped source rows and
// their weights for one y. A radial correction samples a whole output row
// at one y per channel, so this is worked out once a row, not once a pixel.
//
// Positions are in the pixels of a whole picture of wholeHeight rows (and
// the given whole width) whose part from (left, top) on the pixels hold, so
// that a part samples what the whole picture samples; taps clamp to the
// whole picture's edges and then, for safety, to the part.
struct BicubicRows
{
    const float *rows[4];
    float wy[4];

    // pixelStride: floats from one pixel to the next (3 in an image, 1 in
    // a plane of one channel).
    BicubicRows() = default;
    BicubicRows(const float *pixels, int width, int height, int channel, float y, int top = 0,
                int wholeHeight = 0, int pixelStride = 3)
    {
        int index[4];
        tapRows(height, y, top, wholeHeight, index, wy);
        const std::ptrdiff_t stride = std::ptrdiff_t(width) * pixelStride;
        for (int j = 0; j < 4; ++j)
            rows[j] = pixels + index[j] * stride + channel;
    }

    // The same taps read from a window of rows of a plane of one channel
    // (of a part of height rows): window holds windowRows rows, row i of
    // the part in its row i % windowRows.
    static BicubicRows inWindow(const float *window, int windowRows, int width, int height, float y, int top,
                                int wholeHeight)
    {
        BicubicRows taps;
        int index[4];
        tapRows(height, y, top, wholeHeight, index, taps.wy);
        for (int j = 0; j < 4; ++j)
            taps.rows[j] = window + std::ptrdiff_t(index[j] % windowRows) * width;
        return taps;
    }

    // The rows (0 .. height - 1 of the part) that a sample at y reads, and
    // their weights.
    static void tapRows(int height, float y, int top, int wholeHeight, int index[4], float weights[4])
    {
        const int whole = wholeHeight > 0 ? wholeHeight : height;
        y -= 0.5f;
        const float fy0 = std::floor(y);
        // Positions far outside clamp to the edge anyway; bounding them
        // first keeps the conversion to int defined.
        const int y0 = int(std::clamp(fy0, -2.0f, float(whole) + 1.0f));
        cubicWeights(y - fy0, weights);
        for (int j = 0; j < 4; ++j)
            index[j] = std::clamp(std::clamp(y0 - 1 + j, 0, whole - 1) - top, 0, height - 1);
    }

    // The column taps of x: their weights and their offsets in a row.
    static void columnTaps(int width, float x, int left, int wholeWidth, float wx[4], int offset[4],
                           int pixelStride = 3)
    {
        const int whole = wholeWidth > 0 ? wholeWidth : width;
        x -= 0.5f;
        const float fx0 = std::floor(x);
        const int x0 = int(std::clamp(fx0, -2.0f, float(whole) + 1.0f));
        cubicWeights(x - fx0, wx);
        for (int i = 0; i < 4; ++i)
            offset[i] = std::clamp(std::clamp(x0 - 1 + i, 0, whole - 1) - left, 0, width - 1) * pixelStride;
    }

    // The sample at x on these rows, clamped to the range of its 16 taps.
    float at(int width, float x, int left = 0, int wholeWidth = 0) const
    {
        float wx[4];
        int offset[4];
        columnTaps(width, x, left, wholeWidth, wx, offset);
        return atTaps(wx, offset);
    }

    // at() with the column taps worked out beforehand.
    float atTaps(const float wx[4], const int offset[4]) const
    {
        float sum = 0.0f;
        float lo = rows[0][offset[0]];
        float hi = lo;
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const float v = rows[j][offset[i]];
                sum += wy[j] * wx[i] * v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        return std::clamp(sum, lo, hi);
    }

    // atTaps for count outputs of a row, written to every third float from
    // out, with each output's four weights and offsets following the last
    // one's. Four outputs go at once where their taps are the same columns
    // one apart in a plane of one channel, as nearly all are under a radial
    // scale close to 1: the lanes then load their taps side by side. Each
    // lane sums its 16 products in atTaps' order, so every output has
    // atTaps' bits; the others take atTaps itself.
    void rowAtTaps(float *out, int count, const float *weights, const int *offsets) const
    {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= count; x += 4) {
            const int *off = offsets + std::size_t(x) * 4;
            bool sideBySide = true;
            for (int l = 1; l < 4; ++l) {
                for (int i = 0; i < 4; ++i)
                    sideBySide = sideBySide && off[l * 4 + i] == off[i] + l;
            }
            if (!sideBySide) {
                for (int l = 0; l < 4; ++l)
                    out[std::size_t(x + l) * 3] = atTaps(weights + std::size_t(x + l) * 4, off + l * 4);
                continue;
            }
            // The weights of the four outputs, one lane set a tap.
            __m128 w0 = _mm_loadu_ps(weights + std::size_t(x) * 4);
            __m128 w1 = _mm_loadu_ps(weights + std::size_t(x) * 4 + 4);
            __m128 w2 = _mm_loadu_ps(weights + std::size_t(x) * 4 + 8);
            __m128 w3 = _mm_loadu_ps(weights + std::size_t(x) * 4 + 12);
            _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
            const Lanes wx[4] = {{w0}, {w1}, {w2}, {w3}};
            Lanes sum = lanes(0.0f);
            Lanes lo = loadLanes(rows[0] + off[0]);
            Lanes hi = lo;
            for (int j = 0; j < 4; ++j) {
                const Lanes w = lanes(wy[j]);
                for (int i = 0; i < 4; ++i) {
                    const Lanes v = loadLanes(rows[j] + off[i]);
                    sum = sum + w * wx[i] * v;
                    lo = minOf(lo, v);
                    hi = maxOf(hi, v);
                }
            }
            float values[4];
            storeLanes(values, clampOf(sum, lo, hi));
            for (int l = 0; l < 4; ++l)
                out[std::size_t(x + l) * 3] = values[l];
        }
#endif
        for (; x < count; ++x)
            out[std::size_t(x) * 3] = atTaps(weights + std::size_t(x) * 4, offsets + std::size_t(x) * 4);
    }
};

} // namespace

float sampleBicubicClamped(const float *pixels, int width, int height, int channel, float x, float y)
{
    return BicubicRows(pixels, width, height, channel, y).at(width, x);
}

QList<CaSample> collectCaSamples(const ImageBuffer &image)
{
    QList<CaSample> samples;
    if (image.isNull())
        return samples;
    const int width = image.width();
    const int height = image.height();
    const Centre c(image);
    const float *pixels = image.constData();
    const int m = std::max(1, int(std::sqrt(double(width) * double(height) / 600000.0)));
    // The grid rows y = 2, 2 + m, ... below height - 2 are gathered in
    // parallel, each into its own list, and joined in row order afterwards,
    // so the samples and their order are those of a single top-to-bottom scan.
    const int gridRows = height > 4 ? (height - 5) / m + 1 : 0;
    std::vector<std::vector<CaSample>> rows(static_cast<std::size_t>(gridRows));
    std::vector<float> rowLargest(static_cast<std::size_t>(gridRows), 0.0f);
    parallelForRows(gridRows, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = 2 + row * m;
            std::vector<CaSample> &found = rows[std::size_t(row)];
            float largest = 0.0f;
            for (int x = 2; x < width - 2; x += m) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                const double d = std::hypot(px - c.cx, py - c.cy);
                if (d < 0.2 * c.halfDiagonal)
                    continue;
                const float dx = float((px - c.cx) / d);
                const float dy = float((py - c.cy) / d);
                const float g = bilinearChannelAt(pixels, width, height, 1, float(px) + dx, float(py) + dy)
                                - bilinearChannelAt(pixels, width, height, 1, float(px) - dx, float(py) - dy);
                // A NaN or infinite gradient would poison the estimate and
                // the ordering by weight below, so such samples are dropped
                // with the flat ones.
                if (g == 0.0f || !std::isfinite(g))
                    continue;
                CaSample s;
                s.x = float(px);
                s.y = float(py);
                s.dirX = dx;
                s.dirY = dy;
                s.gradient = g;
                s.weight = std::abs(g) * float(d / c.halfDiagonal);
                found.push_back(s);
                largest = std::max(largest, std::abs(g));
            }
            rowLargest[std::size_t(row)] = largest;
        }
    });
    const float largest = rowLargest.empty() ? 0.0f : *std::max_element(rowLargest.begin(), rowLargest.end());
    const float floor = 0.05f * largest;
    qsizetype kept = 0;
    for (const std::vector<CaSample> &found : rows)
        for (const CaSample &s : found)
            kept += std::abs(s.gradient) >= floor ? 1 : 0;
    samples.reserve(kept);
    for (const std::vector<CaSample> &found : rows)
        for (const CaSample &s : found)
            if (std::abs(s.gradient) >= floor)
                samples.append(s);
    constexpr qsizetype kMaxSamples = 40000;
    if (samples.size() > kMaxSamples) {
        std::nth_element(samples.begin(), samples.begin() + (kMaxSamples - 1), samples.end(),
                         [](const CaSample &a, const CaSample &b) { return a.weight > b.weight; });
        samples.resize(kMaxSamples);
    }
    return samples;
}

double caCorrelation(double shift, int channel, const QList<CaSample> &samples,
                     const ImageBuffer &image)
{
    if (image.isNull())
        return 0.0;
    const Centre c(image);
    const double k = 1.0 + shift / c.halfDiagonal;
    const float *pixels = image.constData();
    const int width = image.width();
    const int height = image.height();
    double gc = 0.0, gg = 0.0, cc = 0.0;
    for (const CaSample &s : samples) {
        const float qx = float(c.cx + k * (s.x - c.cx));
        const float qy = float(c.cy + k * (s.y - c.cy));
        const double cg = double(bilinearChannelAt(pixels, width, height, channel, qx + s.dirX, qy + s.dirY))
                          - double(bilinearChannelAt(pixels, width, height, channel, qx - s.dirX, qy - s.dirY));
        const double g = s.gradient;
        gc += g * cg;
        gg += g * g;
        cc += cg * cg;
    }
    if (!(gg > 0.0) || !(cc > 0.0))
        return 0.0;
    return gc / std::sqrt(gg * cc);
}

// Each sample is visited once for every shift, so the positions it reads for
// neighbouring shifts (a quarter pixel apart at most) are still in cache;
// one shift at a time re-reads the whole image for every shift. The sums run
// in fixed blocks of samples, added in block order, so the result does not
// depend on the number of threads.
std::vector<double> caCorrelations(int n, int channel, const QList<CaSample> &samples,
                                   const ImageBuffer &image)
{
    const int count = 2 * n + 1;
    std::vector<double> corr(static_cast<std::size_t>(count), 0.0);
    if (image.isNull() || samples.isEmpty())
        return corr;
    const Centre c(image);
    const float *pixels = image.constData();
    const int width = image.width();
    const int height = image.height();
    std::vector<double> scale(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scale[std::size_t(i)] = 1.0 + (i - n) * 0.25 / c.halfDiagonal;

    constexpr qsizetype kBlock = 1024;
    const int blocks = int((samples.size() + kBlock - 1) / kBlock);
    // Per block: gg, then gc and cc for every shift.
    const std::size_t stride = 1 + 2 * std::size_t(count);
    std::vector<double> partial(std::size_t(blocks) * stride, 0.0);
    parallelForRows(blocks, [&](int begin, int end) {
        for (int block = begin; block < end; ++block) {
            double *sums = partial.data() + std::size_t(block) * stride;
            double *gc = sums + 1;
            double *cc = gc + count;
            const qsizetype first = block * kBlock;
            const qsizetype last = std::min(samples.size(), first + kBlock);
            for (qsizetype at = first; at < last; ++at) {
                const CaSample &s = samples[at];
                const double g = s.gradient;
                sums[0] += g * g;
                for (int i = 0; i < count; ++i) {
                    const double k = scale[std::size_t(i)];
                    const float qx = float(c.cx + k * (s.x - c.cx));
                    const float qy = float(c.cy + k * (s.y - c.cy));
                    const double cg =
                        double(bilinearChannelAt(pixels, width, height, channel, qx + s.dirX, qy + s.dirY))
                        - double(bilinearChannelAt(pixels, width, height, channel, qx - s.dirX, qy - s.dirY));
                    gc[i] += g * cg;
                    cc[i] += cg * cg;
                }
            }
        }
    });
    double gg = 0.0;
    std::vector<double> gc(static_cast<std::size_t>(count), 0.0);
    std::vector<double> cc(static_cast<std::size_t>(count), 0.0);
    for (int block = 0; block < blocks; ++block) {
        const double *sums = partial.data() + std::size_t(block) * stride;
        gg += sums[0];
        for (int i = 0; i < count; ++i) {
            gc[std::size_t(i)] += sums[1 + i];
            cc[std::size_t(i)] += sums[1 + count + i];
        }
    }
    for (int i = 0; i < count; ++i) {
        const double ci = cc[std::size_t(i)];
        if (gg > 0.0 && ci > 0.0)
            corr[std::size_t(i)] = gc[std::size_t(i)] / std::sqrt(gg * ci);
    }
    return corr;
}

double estimateCaScale(const ImageBuffer &image, int channel, const QList<CaSample> &samples)
{
    if (image.isNull() || samples.isEmpty())
        return 0.0;
    const Centre c(image);
    const int n = int(std::ceil((0.002 * c.halfDiagonal + 1.5) * 4.0));
    const int count = 2 * n + 1;
    const std::vector<double> corr = caCorrelations(n, channel, samples, image);
    int best = n; // the zero shift
    double bestValue = 0.0;
    for (int i = 0; i < count; ++i) {
        if (corr[std::size_t(i)] > bestValue + 1e-12) {
            best = i;
            bestValue = corr[std::size_t(i)];
        }
    }
    if (bestValue < 0.5 || bestValue < corr[std::size_t(n)] + 1e-4)
        return 0.0;
    double steps = best - n;
    if (best > 0 && best < count - 1) {
        const double l = corr[std::size_t(best - 1)];
        const double r = corr[std::size_t(best + 1)];
        const double k = l - 2.0 * bestValue + r;
        if (k < -1e-12)
            steps += std::clamp(0.5 * (l - r) / k, -0.5, 0.5);
    }
    const double shift = steps * 0.25;
    if (std::abs(shift) < 0.1)
        return 0.0;
    return shift / c.halfDiagonal;
}

CaScales estimateChromaticAberration(const ImageBuffer &image, pk::image::CancelFlag cancel)
{
    if (image.width() <= 15 || image.height() <= 15)
        return {};
    const QList<CaSample> samples = collectCaSamples(image);
    if (samples.size() < 64 || pk::image::isCancelled(cancel))
        return {};
    CaScales scales;
    scales.red = estimateCaScale(image, 0, samples);
    scales.blue = estimateCaScale(image, 2, samples);
    return scales;
}

namespace {

// The bicubic taps of each column of a part laid out in frame, for red
// scaled about the centre by kRed and blue by kBlue; a scale of 0 leaves
// that channel's taps unset. They are the same on every row, so a pass
// works them out once.
class ColumnTaps
{
public:
    ColumnTaps(int width, const Frame &frame, const Centre &c, double kRed, double kBlue)
        : m_taps(std::size_t(width) * 4)
        , m_weights(2 * m_taps)
        , m_offsets(2 * m_taps)
    {
        const int wholeWidth = frame.whole.width();
        for (int x = 0; x < width; ++x) {
            const double px = (x + frame.left) + 0.5 - c.cx;
            const std::size_t i = std::size_t(x) * 4;
            if (kRed != 0.0)
                BicubicRows::columnTaps(width, float(c.cx + kRed * px), frame.left, wholeWidth, &m_weights[i],
                                        &m_offsets[i], 1);
            if (kBlue != 0.0)
                BicubicRows::columnTaps(width, float(c.cx + kBlue * px), frame.left, wholeWidth,
                                        &m_weights[m_taps + i], &m_offsets[m_taps + i], 1);
        }
    }

    // Channel 0 (red) or 1 (blue).
    const float *weights(int channel) const { return m_weights.data() + std::size_t(channel) * m_taps; }
    const int *offsets(int channel) const { return m_offsets.data() + std::size_t(channel) * m_taps; }

private:
    std::size_t m_taps;
    std::vector<float> m_weights;
    std::vector<int> m_offsets;
};

// resampleChromaticAberration by non-zero finite scales sR or sB of image,
// laid out in frame, with the values of red and blue it reads kept in a
// window of rows. The rows are written in bands from the top; before a band
// is written, the rows up to the last it reads or writes are copied into the
// window, in order and before any band overwrites them. The samples read the
// values the planes would hold, in the same order, so the pixels are the
// planes' to the bit.
void resampleInBands(ImageBuffer &image, const Frame &frame, double sR, double sB, pk::image::CancelFlag cancel)
{
    const int width = image.width();
    const int height = image.height();
    const int wholeHeight = frame.whole.height();
    const Centre c(frame.whole);
    float *dst = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const bool red = sR != 0.0;
    const bool blue = sB != 0.0;
    const double kR = 1.0 + sR;
    const double kB = 1.0 + sB;
    // Where row y samples a channel scaled by k.
    const auto sampleY = [&](int y, double k) { return float(c.cy + k * ((y + frame.top) + 0.5 - c.cy)); };

    // The rows held while band b is written: from the first row it reads
    // or writes (under a scale below 1 a band below the centre reads rows
    // above it, already overwritten), to one past the last row that it or a
    // band above it reads or writes (a band's own rows are copied before it
    // overwrites them, whether or not it reads them).
    const int bandRows = lensBandRows(height);
    const int bands = (height + bandRows - 1) / bandRows;
    std::vector<int> holdFirst(std::size_t(bands), 0);
    std::vector<int> holdEnd(std::size_t(bands), 0);
    for (int b = 0; b < bands; ++b) {
        const int first = b * bandRows;
        const int last = std::min(height, first + bandRows);
        int lo = first;
        int hi = last;
        for (int y = first; y < last; ++y) {
            for (const auto &[on, k] : {std::pair(red, kR), std::pair(blue, kB)}) {
                if (!on)
                    continue;
                int index[4];
                float weights[4];
                BicubicRows::tapRows(height, sampleY(y, k), frame.top, wholeHeight, index, weights);
                lo = std::min(lo, index[0]);
                hi = std::max(hi, index[3] + 1);
            }
        }
        holdFirst[std::size_t(b)] = lo;
        holdEnd[std::size_t(b)] = hi;
    }
    for (int b = 1; b < bands; ++b)
        holdEnd[std::size_t(b)] = std::max(holdEnd[std::size_t(b)], holdEnd[std::size_t(b - 1)]);
    // Row i sits in the window's row i % windowRows. With windowRows at
    // least each band's span, a row copied in for band b replaces one above
    // holdFirst[b]: the window holds every row the band reads.
    int windowRows = 1;
    for (int b = 0; b < bands; ++b)
        windowRows = std::max(windowRows, holdEnd[std::size_t(b)] - holdFirst[std::size_t(b)]);
    // Red's window above blue's, in one block of the band scope's rings.
    HeldRings held(width, (red ? windowRows : 0) + (blue ? windowRows : 0));
    float *const redHeld = held.plane.row(0);
    float *const blueHeld = held.plane.row(red ? windowRows : 0);

    // A column's taps are the same on every row: worked out once.
    const ColumnTaps columnTaps(width, frame, c, red ? kR : 0.0, blue ? kB : 0.0);
    const float *redWeights = columnTaps.weights(0);
    const float *blueWeights = columnTaps.weights(1);
    const int *redOffsets = columnTaps.offsets(0);
    const int *blueOffsets = columnTaps.offsets(1);

    // One past the last row copied into the window.
    int heldEnd = 0;
    for (int b = 0; b < bands; ++b) {
        if (pk::image::isCancelled(cancel))
            return;
        const int first = b * bandRows;
        const int last = std::min(height, first + bandRows);
        // Rows from heldEnd on are not written yet: their values are the
        // ones to keep.
        forRowsOfBand(heldEnd, holdEnd[std::size_t(b)], [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float *p = dst + y * stride;
                const std::size_t row = std::size_t(y % windowRows) * std::size_t(width);
                if (red) {
                    for (int x = 0; x < width; ++x)
                        redHeld[row + std::size_t(x)] = p[std::size_t(x) * 3];
                }
                if (blue) {
                    for (int x = 0; x < width; ++x)
                        blueHeld[row + std::size_t(x)] = p[std::size_t(x) * 3 + 2];
                }
            }
        });
        heldEnd = holdEnd[std::size_t(b)];
        forRowsOfBand(first, last, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (pk::image::isCancelled(cancel))
                    return;
                float *const o = dst + y * stride;
                if (red) {
                    const BicubicRows rows = BicubicRows::inWindow(redHeld, windowRows, width, height,
                                                                   sampleY(y, kR), frame.top, wholeHeight);
                    rows.rowAtTaps(o, width, redWeights, redOffsets);
                }
                if (blue) {
                    const BicubicRows rows = BicubicRows::inWindow(blueHeld, windowRows, width, height,
                                                                   sampleY(y, kB), frame.top, wholeHeight);
                    rows.rowAtTaps(o + 2, width, blueWeights, blueOffsets);
                }
            }
        });
    }
}

} // namespace

void resampleChromaticAberration(ImageBuffer &image, const CaScales &scales, pk::image::CancelFlag cancel,
                                 const LensPart *part, Scratch scratch)
{
    const double sR = scales.red;
    const double sB = scales.blue;
    if (image.isNull() || (sR == 0.0 && sB == 0.0) || !std::isfinite(sR) || !std::isfinite(sB)
        || pk::image::isCancelled(cancel))
        return;
    const int width = image.width();
    const int height = image.height();
    const Frame frame = Frame::of(image, part);
    const int wholeHeight = frame.whole.height();
    const Centre c(frame.whole);
    float *dst = image.data();
    if (scratch == Scratch::Bands) {
        resampleInBands(image, frame, sR, sB, cancel);
        return;
    }
    // Reads come from the unchanged values of the channels that move, kept
    // as planes: a copy of the whole image would also hold green.
    const std::size_t planeSize = std::size_t(width) * std::size_t(height);
    pk::image::FloatVector redBefore(sR != 0.0 ? planeSize : 0);
    pk::image::FloatVector blueBefore(sB != 0.0 ? planeSize : 0);
    parallelForRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float *p = dst + std::size_t(y) * std::size_t(width) * 3;
            const std::size_t row = std::size_t(y) * std::size_t(width);
            if (sR != 0.0) {
                for (int x = 0; x < width; ++x)
                    redBefore[row + std::size_t(x)] = p[std::size_t(x) * 3];
            }
            if (sB != 0.0) {
                for (int x = 0; x < width; ++x)
                    blueBefore[row + std::size_t(x)] = p[std::size_t(x) * 3 + 2];
            }
        }
    });
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const double kR = 1.0 + sR;
    const double kB = 1.0 + sB;
    // A column's taps are the same on every row: each range works them out
    // once for the red and the blue positions.
    parallelForRows(height, [&](int begin, int end) {
        const ColumnTaps columnTaps(width, frame, c, sR != 0.0 ? kR : 0.0, sB != 0.0 ? kB : 0.0);
        const float *redWeights = columnTaps.weights(0);
        const float *blueWeights = columnTaps.weights(1);
        const int *redOffsets = columnTaps.offsets(0);
        const int *blueOffsets = columnTaps.offsets(1);
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            const double py = (y + frame.top) + 0.5 - c.cy;
            float *const o = dst + y * stride;
            if (sR != 0.0) {
                const BicubicRows red(redBefore.data(), width, height, 0, float(c.cy + kR * py), frame.top,
                                      wholeHeight, 1);
                red.rowAtTaps(o, width, redWeights, redOffsets);
            }
            if (sB != 0.0) {
                const BicubicRows blue(blueBefore.data(), width, height, 0, float(c.cy + kB * py), frame.top,
                                       wholeHeight, 1);
                blue.rowAtTaps(o + 2, width, blueWeights, blueOffsets);
            }
        }
    });
}

namespace {

// Work for one row of the image, handed its pixels and its index, run on
// each row while the pass before it has the row at hand.
using RowHook = std::function<void(float *row, int y)>;

// Defringing made ready for one image: its hue ranges and window, and the
// row minima and maxima of square-root luminance over the window, which the
// first pass fills row by row (windowsOfRow, on the image as defringing
// finds it) and the second reads across the rows of each window (row).
//
// The minima and maxima are kept for every row (planes), or for the rows of
// one band and radius rows either side (bands): there the first pass runs
// on the rows a band adds before the second runs on the band, and
// dropRowsAbove lets the window slide down.
class Fringes
{
public:
    Fringes(const LensCorrections &lens, double radiusScale, int width, int height, Scratch scratch)
        : m_ranges{makeDefringeRange(lens.defringePurpleAmount, lens.defringePurpleHueLow,
                                     lens.defringePurpleHueHigh, 220, 360),
                   makeDefringeRange(lens.defringeGreenAmount, lens.defringeGreenHueLow,
                                     lens.defringeGreenHueHigh, 60, 180)}
        , m_width(width)
        , m_height(height)
    {
        m_active = m_ranges[0].amount > 0.0f || m_ranges[1].amount > 0.0f;
        if (!m_active)
            return;
        // Bounded before the conversion so that a huge scale cannot overflow.
        m_radius = std::max(1, int(std::round(std::min(1e6, std::max(0.0, radiusScale) * 3.0))));
        m_banded = scratch == Scratch::Bands;
        // The radius is at most a million rows, so the sum cannot overflow.
        const int rows = m_banded ? std::min(height, lensBandRows(height) + 2 * m_radius) : height;
        // Left uninitialised: the first pass writes every entry, and zeroing
        // two full-size planes on one thread would cost more than the pass.
        if (m_banded) {
            // Minima above maxima, in one block of the band scope's rings.
            m_held.emplace(width, 2 * rows);
            m_minData = m_held->plane.row(0);
            m_maxData = m_held->plane.row(rows);
        } else {
            const std::size_t planeSize = std::size_t(width) * std::size_t(rows);
            m_rowMin = pk::image::FloatVector(planeSize);
            m_rowMax = pk::image::FloatVector(planeSize);
            m_minData = m_rowMin.data();
            m_maxData = m_rowMax.data();
        }
    }
    Fringes(const Fringes &) = delete;
    Fringes &operator=(const Fringes &) = delete;

    bool active() const { return m_active; }
    bool banded() const { return m_banded; }
    int radius() const { return m_radius; }
    // One past the last row whose windows the first pass has made.
    int heldEnd() const { return m_end; }
    // The first pass has made the windows of the rows up to end.
    void heldTo(int end) { m_end = std::max(m_end, end); }

    // Bands only: forgets the rows above first, the rows held from it on
    // moving to the top of the window.
    void dropRowsAbove(int first)
    {
        if (first <= m_first)
            return;
        const std::size_t width = std::size_t(m_width);
        const std::size_t keep = std::size_t(std::max(0, m_end - first)) * width;
        const std::size_t drop = std::size_t(first - m_first) * width;
        if (keep > 0) {
            std::memmove(m_minData, m_minData + drop, keep * sizeof(float));
            std::memmove(m_maxData, m_maxData + drop, keep * sizeof(float));
        }
        m_first = first;
        m_end = std::max(m_end, first);
    }

    // The first pass on row y, whose pixels are src: its window minima and
    // maxima; e is a scratch row of the image's width.
    void windowsOfRow(const float *src, int y, float *e)
    {
        const int width = m_width;
        const int r = m_radius;
        float *const rowMinData = m_minData;
        float *const rowMaxData = m_maxData;
        const float *p = src;
        int x = 0;
#if defined(__SSE2__)
        // Four at a time: the square root's errno keeps the compiler
        // from vectorising the plain loop.
        for (; x + 4 <= width; x += 4, p += 12) {
            const RgbLanes in = loadRgbLanes(p);
            const Lanes luma = lanes(0.2126f) * in.r + lanes(0.7152f) * in.g + lanes(0.0722f) * in.b;
            storeLanes(e + x, sqrtOf(clampOf(luma, lanes(0.0f), lanes(4.0f))));
        }
#endif
        for (; x < width; ++x, p += 3) {
            const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            e[std::size_t(x)] = std::sqrt(std::clamp(luma, 0.0f, 4.0f));
        }
        float *mn = rowMinData + std::size_t(y - m_first) * std::size_t(width);
        float *mx = rowMaxData + std::size_t(y - m_first) * std::size_t(width);
        x = 0;
        // The clipped windows at the ends one at a time; between them
        // four windows at once, each lane taking its samples in
        // windowAt's order (which decides what a NaN gives).
        const auto windowAt = [&](int at) {
            const int x0 = std::max(0, at - r);
            const int x1 = std::min(width - 1, at + r);
            float lo = e[std::size_t(x0)], hi = lo;
            for (int i = x0 + 1; i <= x1; ++i) {
                lo = std::min(lo, e[std::size_t(i)]);
                hi = std::max(hi, e[std::size_t(i)]);
            }
            mn[at] = lo;
            mx[at] = hi;
        };
#if defined(__SSE2__)
        for (; x < std::min(r, width); ++x)
            windowAt(x);
        for (; x + 4 + r <= width; x += 4) {
            const float *w = e + (x - r);
            Lanes lo = loadLanes(w);
            Lanes hi = lo;
            for (int i = 1; i <= 2 * r; ++i) {
                const Lanes v = loadLanes(w + i);
                lo = minOf(lo, v);
                hi = maxOf(hi, v);
            }
            storeLanes(mn + x, lo);
            storeLanes(mx + x, hi);
        }
#endif
        for (; x < width; ++x)
            windowAt(x);
    }

    // The second pass on row y, whose pixels are dst, once every row's
    // windows are made.
    void row(float *dst, int y) const
    {
        const int width = m_width;
        const int height = m_height;
        const DefringeRange(&ranges)[2] = m_ranges;
        const int r = m_radius;
        const int y0 = std::max(0, y - r);
        const int y1 = std::min(height - 1, y + r);
        // The windows of rows y0 .. y1, one row after another from these.
        const float *const rowMinData = m_minData + std::size_t(y0 - m_first) * std::size_t(width);
        const float *const rowMaxData = m_maxData + std::size_t(y0 - m_first) * std::size_t(width);
        const int rows = y1 - y0;
        float *p = dst;
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time where all their samples are finite (the
        // rest take the loop below): every step is the loop's own IEEE
        // operation in its order, both sides of each branch worked and
        // the lane's own chosen, and the column windows read only for
        // quads with a pixel of a chosen hue. Most pixels are of none.
        for (; x + 4 <= width; x += 4, p += 12) {
            const RgbLanes in = loadRgbLanes(p);
            const Lanes zero = lanes(0.0f);
            const Lanes one = lanes(1.0f);
            const LaneMask finite = (in.r - in.r) == zero && (in.g - in.g) == zero && (in.b - in.b) == zero;
            if (laneBits(finite) != 0xf) {
                for (int k = 0; k < 4; ++k)
                    pixel(p + 3 * k, x + k, rowMinData, rowMaxData, rows);
                continue;
            }
            const Lanes M = maxOf(maxOf(in.r, in.g), in.b);
            const Lanes C = M - minOf(minOf(in.r, in.g), in.b);
            LaneMask on = M > zero && C >= lanes(0.04f) * M;
            if (!laneBits(on))
                continue;
            const Lanes hueR = lanes(60.0f) * (in.g - in.b) / C;
            const Lanes hueG = lanes(60.0f) * (in.b - in.r) / C + lanes(120.0f);
            const Lanes hueB = lanes(60.0f) * (in.r - in.g) / C + lanes(240.0f);
            Lanes h = select(M == in.r, hueR, select(M == in.g, hueG, hueB));
            h = select(h < zero, h + lanes(360.0f), h);
            Lanes W = zero;
            for (const DefringeRange &range : ranges) {
                if (!(range.amount > 0.0f))
                    continue;
                const Lanes low = lanes(range.hueLow);
                const Lanes high = lanes(range.hueHigh);
                const Lanes inside = select(h < low, low - h, select(h > high, h - high, zero));
                const Lanes across = minOf(absOf(h + lanes(360.0f) - high), absOf(h - lanes(360.0f) - low));
                const Lanes d = clampOf(minOf(inside, across) / lanes(15.0f), zero, one);
                W = maxOf(W, (one - smoothStepOf(d)) * lanes(range.amount));
            }
            on = on && W > zero;
            if (!laneBits(on))
                continue;
            Lanes lo = loadLanes(rowMinData + std::size_t(x));
            Lanes hi = loadLanes(rowMaxData + std::size_t(x));
            for (int j = 1; j <= rows; ++j) {
                const std::size_t at = std::size_t(j) * std::size_t(width) + std::size_t(x);
                lo = minOf(lo, loadLanes(rowMinData + at));
                hi = maxOf(hi, loadLanes(rowMaxData + at));
            }
            const Lanes edge = clampOf((hi - lo - lanes(0.15f)) / lanes(0.3f), zero, one);
            const Lanes sat = clampOf((C / M - lanes(0.04f)) / lanes(0.12f), zero, one);
            const Lanes f = smoothStepOf(edge) * W * smoothStepOf(sat);
            on = on && f > zero;
            if (!laneBits(on))
                continue;
            const Lanes L = lanes(0.2126f) * in.r + lanes(0.7152f) * in.g + lanes(0.0722f) * in.b;
            storeRgbLanes(p, select(on, in.r + (L - in.r) * f, in.r), select(on, in.g + (L - in.g) * f, in.g),
                          select(on, in.b + (L - in.b) * f, in.b));
        }
#endif
        for (; x < width; ++x, p += 3)
            pixel(p, x, rowMinData, rowMaxData, rows);
    }

private:
    // One pixel at p, column x, whose column window spans the windows of
    // rows + 1 rows, the first of them at rowMinData and rowMaxData.
    void pixel(float *p, int x, const float *rowMinData, const float *rowMaxData, int rows) const
    {
        const int width = m_width;
        const DefringeRange(&ranges)[2] = m_ranges;
        const float R = p[0], G = p[1], B = p[2];
        const float M = std::max({R, G, B});
        if (!(M > 0.0f))
            return;
        const float C = M - std::min({R, G, B});
        if (!(C >= 0.04f * M))
            return;
        float h;
        if (M == R)
            h = 60.0f * (G - B) / C;
        else if (M == G)
            h = 60.0f * (B - R) / C + 120.0f;
        else
            h = 60.0f * (R - G) / C + 240.0f;
        if (h < 0.0f)
            h += 360.0f;
        float W = 0.0f;
        for (const DefringeRange &range : ranges) {
            if (!(range.amount > 0.0f))
                continue;
            const float inside = h < range.hueLow    ? range.hueLow - h
                                 : h > range.hueHigh ? h - range.hueHigh
                                                     : 0.0f;
            const float across = std::min(std::abs(h + 360.0f - range.hueHigh),
                                          std::abs(h - 360.0f - range.hueLow));
            const float d = std::clamp(std::min(inside, across) / 15.0f, 0.0f, 1.0f);
            W = std::max(W, (1.0f - smoothStep(d)) * range.amount);
        }
        if (!(W > 0.0f))
            return;
        float lo = rowMinData[std::size_t(x)];
        float hi = rowMaxData[std::size_t(x)];
        for (int j = 1; j <= rows; ++j) {
            const std::size_t at = std::size_t(j) * std::size_t(width) + std::size_t(x);
            lo = std::min(lo, rowMinData[at]);
            hi = std::max(hi, rowMaxData[at]);
        }
        const float edge = std::clamp((hi - lo - 0.15f) / 0.3f, 0.0f, 1.0f);
        const float sat = std::clamp((C / M - 0.04f) / 0.12f, 0.0f, 1.0f);
        const float f = smoothStep(edge) * W * smoothStep(sat);
        if (!(f > 0.0f))
            return;
        const float L = 0.2126f * R + 0.7152f * G + 0.0722f * B;
        p[0] = R + (L - R) * f;
        p[1] = G + (L - G) * f;
        p[2] = B + (L - B) * f;
    }

    DefringeRange m_ranges[2];
    int m_width = 0;
    int m_height = 0;
    int m_radius = 1;
    bool m_active = false;
    bool m_banded = false;
    // The rows whose windows are held, from m_first (row 0 of the planes)
    // to one before m_end.
    int m_first = 0;
    int m_end = 0;
    pk::image::FloatVector m_rowMin;
    pk::image::FloatVector m_rowMax;
    std::optional<HeldRings> m_held;
    float *m_minData = nullptr;
    float *m_maxData = nullptr;
};

// The lens vignette made ready for one image: its gain table and each
// column's squared distance from the whole picture's centre.
class VignetteGains
{
public:
    VignetteGains(const LensCorrections &lens, const ImageBuffer &image, const LensPart *part)
    {
        const double a = unitAmount(lens.vignetteAmount);
        if (a == 0.0 || image.isNull())
            return;
        m_active = true;
        const double p = std::clamp(lens.vignetteMidpoint, 0.0, 100.0);
        const double exponent = std::isnan(p) ? 2.0 : p / 50.0 + 1.0;
        m_table.resize(4098);
        for (int i = 0; i < 4098; ++i)
            m_table[std::size_t(i)] = float(std::exp2(a * std::pow(i / 4096.0, exponent)));
        m_width = image.width();
        const Frame frame = Frame::of(image, part);
        const Centre c(frame.whole);
        m_top = frame.top;
        m_cy = c.cy;
        m_hd2 = c.halfDiagonal * c.halfDiagonal;
        // A column's squared distance is the same on every row.
        m_across.resize(std::size_t(m_width));
        for (int x = 0; x < m_width; ++x) {
            const double dx = (x + frame.left) + 0.5 - c.cx;
            m_across[std::size_t(x)] = dx * dx;
        }
    }

    bool active() const { return m_active; }

    // Row y's gains applied to its pixels at dst.
    void row(float *dst, int y) const
    {
        const int width = m_width;
        const double hd2 = m_hd2;
        const std::vector<float> &table = m_table;
        const std::vector<double> &across = m_across;
        const double dy = (y + m_top) + 0.5 - m_cy;
        const double dy2 = dy * dy;
        float *o = dst;
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time, the distances in double two at a time:
        // each step is the loop's own operation, so the gains are its
        // to the bit (the division kept the plain loop scalar).
        const __m128d down = _mm_set1_pd(dy2);
        const __m128d scale = _mm_set1_pd(hd2);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d steps = _mm_set1_pd(4096.0);
        for (; x + 4 <= width; x += 4, o += 12) {
            const double *d2 = across.data() + x;
            const __m128d rho01 = _mm_div_pd(_mm_add_pd(_mm_loadu_pd(d2), down), scale);
            const __m128d rho23 = _mm_div_pd(_mm_add_pd(_mm_loadu_pd(d2 + 2), down), scale);
            // std::min(1.0, rho): rho when it is below 1.
            const __m128 e = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_min_pd(rho01, one), steps)),
                                           _mm_cvtpd_ps(_mm_mul_pd(_mm_min_pd(rho23, one), steps)));
            const __m128i i = _mm_cvttps_epi32(e);
            alignas(16) int at[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(at), i);
            const Lanes f{_mm_sub_ps(e, _mm_cvtepi32_ps(i))};
            const auto [t0, t1] = loadPairs(table.data(), at);
            const Lanes gain = t0 + (t1 - t0) * f;
            const RgbLanes in = loadRgbLanes(o);
            storeRgbLanes(o, in.r * gain, in.g * gain, in.b * gain);
        }
#endif
        for (; x < width; ++x, o += 3) {
            const double rho = (across[std::size_t(x)] + dy2) / hd2;
            const float e = float(std::min(1.0, rho) * 4096.0);
            const int i = int(e);
            const float f = e - float(i);
            const float gain = table[std::size_t(i)] + (table[std::size_t(i) + 1] - table[std::size_t(i)]) * f;
            o[0] *= gain;
            o[1] *= gain;
            o[2] *= gain;
        }
    }

private:
    bool m_active = false;
    int m_width = 0;
    int m_top = 0;
    double m_cy = 0.0;
    double m_hd2 = 1.0;
    std::vector<float> m_table;
    std::vector<double> m_across;
};

// Defringing's two passes over image; each row defringed is handed to after
// (when given) while the second pass has it at hand.
void defringeRows(ImageBuffer &image, Fringes &fringes, pk::image::CancelFlag cancel, const RowHook *after)
{
    const int width = image.width();
    const int height = image.height();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    float *dst = image.data();
    // The first pass over rows begin .. end - 1, and the second.
    const auto windows = [&](int begin, int end) {
        std::vector<float> e(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y)
            fringes.windowsOfRow(dst + y * stride, y, e.data());
    };
    const auto defringed = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            fringes.row(dst + y * stride, y);
            if (after)
                (*after)(dst + y * stride, y);
        }
    };
    if (fringes.banded()) {
        // Band by band: the windows of the rows the band adds (rows not
        // defringed yet), then the band's rows.
        const int r = fringes.radius();
        const int bandRows = lensBandRows(height);
        for (int first = 0; first < height; first += bandRows) {
            const int last = std::min(height, first + bandRows);
            fringes.dropRowsAbove(std::max(0, first - r));
            const int to = last + std::min(r, height - last);
            forRowsOfBand(fringes.heldEnd(), to, windows);
            fringes.heldTo(to);
            if (pk::image::isCancelled(cancel))
                return;
            forRowsOfBand(first, last, defringed);
        }
        return;
    }
    parallelForRows(height, windows);
    if (pk::image::isCancelled(cancel))
        return;
    parallelForRows(height, defringed);
}

} // namespace

void removeChromaticAberration(ImageBuffer &image, pk::image::CancelFlag cancel)
{
    const CaScales scales = estimateChromaticAberration(image, cancel);
    resampleChromaticAberration(image, scales, cancel, nullptr);
}

DefringeRange makeDefringeRange(double amount, double hueLow, double hueHigh, double baseHue,
                                double topHue)
{
    const double lo = std::clamp(std::min(hueLow, hueHigh), 0.0, 100.0);
    const double hi = std::clamp(std::max(hueLow, hueHigh), 0.0, 100.0);
    DefringeRange r;
    r.amount = float(std::clamp(amount, 0.0, 20.0) / 20.0);
    r.hueLow = float(baseHue + (topHue - baseHue) * lo / 100.0);
    r.hueHigh = float(baseHue + (topHue - baseHue) * hi / 100.0);
    return r;
}

void defringe(ImageBuffer &image, const LensCorrections &lens, double radiusScale,
              pk::image::CancelFlag cancel, Scratch scratch)
{
    if (image.isNull())
        return;
    Fringes fringes(lens, radiusScale, image.width(), image.height(), scratch);
    if (fringes.active())
        defringeRows(image, fringes, cancel, nullptr);
}

void vignette(ImageBuffer &image, const LensCorrections &lens, pk::image::CancelFlag cancel,
              const LensPart *part)
{
    const VignetteGains gains(lens, image, part);
    if (!gains.active())
        return;
    float *dst = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(image.width()) * 3;
    parallelForRows(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            gains.row(dst + y * stride, y);
        }
    });
}

int defringeRadius(const LensCorrections &lens, double radiusScale)
{
    const bool on = std::clamp(lens.defringePurpleAmount, 0.0, 20.0) > 0.0
        || std::clamp(lens.defringeGreenAmount, 0.0, 20.0) > 0.0;
    if (!on)
        return 0;
    const double scale = radiusScale > 0.0 ? radiusScale : 1.0;
    return std::max(1, int(std::round(std::min(1e6, std::max(0.0, scale) * 3.0))));
}

} // namespace lens

namespace {

// The rows (or columns) [first, last) of a whole picture of size whole that
// the Catmull-Rom resampling by a radial scale k about centre reads.
std::pair<int, int> resampledSpan(int first, int last, double centre, double k, int whole)
{
    const double a = centre + k * ((first + 0.5) - centre) - 0.5;
    const double b = centre + k * ((last - 0.5) - centre) - 0.5;
    const double lo = std::clamp(std::floor(std::min(a, b)) - 2.0, 0.0, double(whole - 1));
    // One more on each side than the four taps: the sampler rounds the
    // position to float first.
    const double hi = std::clamp(std::floor(std::max(a, b)) + 4.0, lo + 1.0, double(whole));
    return {int(lo), int(hi)};
}

} // namespace

QRect lensReadRect(const LensCorrections &lens, double radiusScale, const CaScales *scales,
                   const QSize &whole, const QRect &wanted)
{
    const QRect bounds(QPoint(0, 0), whole);
    QRect rect = wanted & bounds;
    if (rect.isEmpty())
        return QRect();
    // Backwards through the steps: the vignette reads each pixel alone,
    // defringing a square window around it, the aberration correction the
    // resampled places of red and blue.
    const int r = lens::defringeRadius(lens, radiusScale);
    rect = rect.adjusted(-r, -r, r, r) & bounds;
    if (lens.removeChromaticAberration) {
        if (!scales)
            return QRect();
        if (whole.width() <= 15 || whole.height() <= 15)
            return rect;
        const Centre c(whole);
        QRect read = rect;
        for (double s : {scales->red, scales->blue}) {
            if (s == 0.0)
                continue;
            if (!std::isfinite(s))
                return QRect();
            const auto [x0, x1] = resampledSpan(rect.left(), rect.x() + rect.width(), c.cx, 1.0 + s, whole.width());
            const auto [y0, y1] = resampledSpan(rect.top(), rect.y() + rect.height(), c.cy, 1.0 + s, whole.height());
            read |= QRect(x0, y0, x1 - x0, y1 - y0);
        }
        rect = read & bounds;
    }
    return rect;
}

void applyLensCorrections(ImageBuffer &image, const LensCorrections &lens, double radiusScale,
                          pk::image::CancelFlag cancel, const LensPart *part)
{
    if (image.isNull())
        return;
    // A part of a larger picture (a region render) keeps its scratch in
    // bands, so that the part and the stage's scratch together stay small;
    // a whole picture keeps planes, which are faster.
    const lens::Scratch scratch = part && part->whole.isValid() && part->whole != image.size()
        ? lens::Scratch::Bands
        : lens::Scratch::Planes;
    if (lens.removeChromaticAberration && !pk::image::isCancelled(cancel)) {
        if (part)
            lens::resampleChromaticAberration(image, part->scales, cancel, part, scratch);
        else
            lens::removeChromaticAberration(image, cancel);
    }
    if (pk::image::isCancelled(cancel))
        return;
    // The vignette follows defringing row by row, each row's gains the same
    // as in its own pass. Defringing's planes are made only now: beside the
    // aberration correction's planes they would raise the stage's peak.
    lens::Fringes fringes(lens, radiusScale > 0.0 ? radiusScale : 1.0, image.width(), image.height(), scratch);
    const lens::VignetteGains gains(lens, image, part);
    if (fringes.active()) {
        const lens::RowHook vignetteRow = [&](float *row, int y) { gains.row(row, y); };
        lens::defringeRows(image, fringes, cancel, gains.active() ? &vignetteRow : nullptr);
    } else {
        lens::vignette(image, lens, cancel, part);
    }
}

} // namespace pk::develop::stages
