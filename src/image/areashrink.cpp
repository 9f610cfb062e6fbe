// Area-averaging line kernels. The wide forms hold one pixel's three
// channels (and one unused lane) in a vector of four doubles, so a tap is one
// load, one widening, one multiply and one add instead of three of each. They
// are built for AVX without FMA: a fused multiply-add rounds once where the
// portable loop rounds twice, and the results must stay bit for bit those of
// the portable loop on every processor.
#include "image/areashrink.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PK_WIDE_SHRINK 1
#endif

namespace pk::image::detail {

ShrinkTaps shrinkTaps(int count, int n, double s)
{
    ShrinkTaps taps;
    taps.first.resize(std::size_t(n));
    taps.count.resize(std::size_t(n));
    taps.offset.resize(std::size_t(n));
    taps.sums.resize(std::size_t(n));
    for (int j = 0; j < n; ++j) {
        const double start = j * s;
        const double end = (j + 1) * s;
        const int t0 = int(std::floor(start));
        const int t1 = std::min(count, int(std::ceil(end)));
        taps.first[std::size_t(j)] = t0;
        taps.offset[std::size_t(j)] = int(taps.weights.size());
        double sum = 0.0;
        for (int t = t0; t < t1; ++t) {
            const double w = std::min(end, double(t + 1)) - std::max(start, double(t));
            if (w > 0.0) {
                taps.weights.push_back(w);
                sum += w;
            } else {
                taps.weights.push_back(0.0);
            }
        }
        taps.count[std::size_t(j)] = t1 - t0;
        taps.sums[std::size_t(j)] = sum;
    }
    return taps;
}

namespace {

// One output pixel of the portable horizontal shrink.
inline void shrinkPixel(const ShrinkTaps &taps, int j, const float *row, float *o)
{
    const std::size_t js = std::size_t(j);
    const float *v = row + std::ptrdiff_t(taps.first[js]) * 3;
    const double *w = taps.weights.data() + taps.offset[js];
    double r = 0.0, g = 0.0, b = 0.0;
    for (int k = 0; k < taps.count[js]; ++k, v += 3) {
        r += w[k] * v[0];
        g += w[k] * v[1];
        b += w[k] * v[2];
    }
    const double sum = taps.sums[js];
    o[0] = sum > 0.0 ? float(r / sum) : 0.0f;
    o[1] = sum > 0.0 ? float(g / sum) : 0.0f;
    o[2] = sum > 0.0 ? float(b / sum) : 0.0f;
}

#ifdef PK_WIDE_SHRINK

// A pixel is read as four floats, the next pixel's red in the fourth lane,
// which no lane that is kept ever mixes with. Outputs whose last tap is the
// row's last pixel, where that read would pass the row's end, take the
// portable form, which gives the same bits.
__attribute__((target("avx"))) void shrinkRowWide(const ShrinkTaps &taps, int n, int inputCount,
                                                  const float *row, float *out)
{
    const int *const first = taps.first.data();
    const int *const count = taps.count.data();
    const int *const offset = taps.offset.data();
    const double *const weights = taps.weights.data();
    const double *const sums = taps.sums.data();
    for (int j = 0; j < n; ++j) {
        float *const o = out + std::ptrdiff_t(j) * 3;
        const int taken = count[j];
        if (first[j] + taken >= inputCount) {
            shrinkPixel(taps, j, row, o);
            continue;
        }
        const float *v = row + std::ptrdiff_t(first[j]) * 3;
        const double *w = weights + offset[j];
        __m256d acc = _mm256_setzero_pd();
        for (int k = 0; k < taken; ++k, v += 3) {
            const __m256d value = _mm256_cvtps_pd(_mm_loadu_ps(v));
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(w[k]), value));
        }
        const double sum = sums[j];
        if (sum > 0.0) {
            const __m128 result = _mm256_cvtpd_ps(_mm256_div_pd(acc, _mm256_set1_pd(sum)));
            _mm_storel_pi(reinterpret_cast<__m64 *>(o), result);
            _mm_store_ss(o + 2, _mm_movehl_ps(result, result));
        } else {
            o[0] = o[1] = o[2] = 0.0f;
        }
    }
}

__attribute__((target("avx"))) void accumulateRowWide(double *acc, const float *row, double weight,
                                                      std::ptrdiff_t count)
{
    const __m256d w = _mm256_set1_pd(weight);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d value = _mm256_cvtps_pd(_mm_loadu_ps(row + i));
        _mm256_storeu_pd(acc + i, _mm256_add_pd(_mm256_loadu_pd(acc + i), _mm256_mul_pd(w, value)));
    }
    for (; i < count; ++i)
        acc[i] += weight * row[i];
}

#endif

} // namespace

void shrinkRowPortable(const ShrinkTaps &taps, int n, int /*inputCount*/, const float *row, float *out)
{
    for (int j = 0; j < n; ++j)
        shrinkPixel(taps, j, row, out + std::ptrdiff_t(j) * 3);
}

void accumulateRowPortable(double *acc, const float *row, double weight, std::ptrdiff_t count)
{
    for (std::ptrdiff_t i = 0; i < count; ++i)
        acc[i] += weight * row[i];
}

ShrinkKernels portableShrinkKernels()
{
    return {&shrinkRowPortable, &accumulateRowPortable};
}

ShrinkKernels wideShrinkKernels()
{
#ifdef PK_WIDE_SHRINK
    if (__builtin_cpu_supports("avx"))
        return {&shrinkRowWide, &accumulateRowWide};
#endif
    return {nullptr, nullptr};
}

const ShrinkKernels &shrinkKernels()
{
    static const ShrinkKernels chosen = [] {
        const ShrinkKernels wide = wideShrinkKernels();
        return wide.shrinkRow ? wide : portableShrinkKernels();
    }();
    return chosen;
}

void writeNormalised(const double *acc, double sum, float *out, std::ptrdiff_t count)
{
    if (sum > 0.0) {
        for (std::ptrdiff_t i = 0; i < count; ++i)
            out[i] = float(acc[i] / sum);
    } else {
        std::fill(out, out + count, 0.0f);
    }
}

} // namespace pk::image::detail
