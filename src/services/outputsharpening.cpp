// Output sharpening: an unsharp mask on luminance with a limited halo.
//
// Only the luminance of the blurred colour is ever used, and luminance is a
// linear mix of R, G and B, so the blur runs on one luminance plane instead of
// three colour channels: a third of the arithmetic and of the temporary
// memory, and the same result up to float rounding. The first pass writes the
// horizontally blurred luminance into a plane; the second blurs that plane
// vertically one output row at a time and adds the detail to the buffer in
// place. Each output pixel reads only its own original value, so no copy of
// the photo is kept. Rows are edge-padded into a scratch row so the inner
// loops carry no clamping; they take four pixels at a time, each with the
// scalar form's operations in its order, so the result is the same to the
// bit whichever form a pixel takes.
#include "services/outputsharpening.h"

#include "image/blockpool.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "develop/stages/lanes.h"
#include "platform/hugepages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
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

void freeLuminanceBlock(void *data) noexcept
{
    ::operator delete(data, std::align_val_t(pk::platform::kHugePageSize));
}

// Planes of at most this many bytes (a 16 MP output's) are kept as a
// thread's spare; larger ones are rare enough to go straight back.
constexpr std::size_t kSpareLuminanceBytes = std::size_t(64) << 20;

// The last large plane freed on this thread, for the next plane of exactly
// its size made here: an export worker sharpens photo after photo of one
// output size, and a fresh block would come back from the kernel to be
// cleared every time. Replaced by a plane of another size, freed when the
// thread ends; never more than one plane per thread.
struct SpareLuminanceBlock
{
    void *data = nullptr;
    std::size_t bytes = 0;

    ~SpareLuminanceBlock()
    {
        if (data)
            freeLuminanceBlock(data);
    }
    void *take(std::size_t wanted) noexcept
    {
        void *block = data;
        data = nullptr;
        if (block && bytes != wanted) {
            freeLuminanceBlock(block);
            block = nullptr;
        }
        return block;
    }
    void keep(void *block, std::size_t size) noexcept
    {
        if (data)
            freeLuminanceBlock(data);
        data = nullptr;
        if (size > kSpareLuminanceBytes) {
            freeLuminanceBlock(block);
            return;
        }
        data = block;
        bytes = size;
    }
};

thread_local SpareLuminanceBlock t_spareLuminance;

// The blurred luminance plane: whole huge pages of its own (the thread's
// spare when it has the size), kept as the thread's spare when the plane
// goes. It stays out of the pixel allocator's block pool on purpose: the
// pool reuses a block only for a request of exactly its size and gives back
// everything it holds on any other, so one more size beside the full-size
// planes of several photos exported at once would make those planes come
// back as fresh pages, which the kernel must clear, again and again.
class LuminancePlane
{
public:
    explicit LuminancePlane(std::size_t count)
        : m_large(count * sizeof(float) >= pk::platform::kHugePageSize)
    {
        const std::size_t page = pk::platform::kHugePageSize;
        m_bytes = m_large ? (count * sizeof(float) + page - 1) / page * page : count * sizeof(float);
        if (m_large) {
            m_data = static_cast<float *>(t_spareLuminance.take(m_bytes));
            if (!m_data)
                m_data = static_cast<float *>(pk::image::BlockPool::freshBlock(m_bytes));
        } else {
            m_data = static_cast<float *>(::operator new(m_bytes));
        }
    }
    ~LuminancePlane()
    {
        if (m_large)
            t_spareLuminance.keep(m_data, m_bytes);
        else
            ::operator delete(m_data);
    }
    LuminancePlane(const LuminancePlane &) = delete;
    LuminancePlane &operator=(const LuminancePlane &) = delete;

    float *data() const { return m_data; }

private:
    bool m_large;
    std::size_t m_bytes = 0;
    float *m_data = nullptr;
};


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

    // Detach once here: row() from several workers would race to detach.
    float *pixels = image.data();
    const LuminancePlane blurred(std::size_t(width) * std::size_t(height));

    pk::image::parallelForRows(height, [&](int begin, int end) {
        std::vector<float> padded(std::size_t(width + 2 * radius));
        // Tap j of output x reads padded[x + j].
        std::vector<const float *> sources(static_cast<std::size_t>(taps));
        for (int j = 0; j < taps; ++j)
            sources[std::size_t(j)] = padded.data() + j;
        float *lum = padded.data() + radius;
        for (int y = begin; y < end; ++y) {
            luminanceRow(pixels + std::size_t(y) * rowValues, lum, width);
            for (int i = 1; i <= radius; ++i) {
                lum[-i] = lum[0];
                lum[width - 1 + i] = lum[width - 1];
            }
            blurRow(sources.data(), kernel, taps, blurred.data() + std::size_t(y) * std::size_t(width), width);
        }
    });

    pk::image::parallelForRows(height, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(width));
        std::vector<const float *> sources(static_cast<std::size_t>(taps));
        float *lumBlur = row.data();
        for (int y = begin; y < end; ++y) {
            for (int j = 0; j < taps; ++j) {
                const int sourceRow = std::clamp(y + j - radius, 0, height - 1);
                sources[std::size_t(j)] = blurred.data() + std::size_t(sourceRow) * std::size_t(width);
            }
            blurRow(sources.data(), kernel, taps, lumBlur, width);
            addDetailRow(pixels + std::size_t(y) * rowValues, lumBlur, width, strength);
        }
    });
}
} // namespace pk::services
