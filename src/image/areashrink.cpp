// Area-averaging line kernels. The vector forms hold one pixel's three
// channels (and one unused lane) in a vector of four doubles, so a tap is one
// load, one widening, one multiply and one add instead of three of each, and
// the AVX-512 form divides two pixels at once. None uses fused multiply-adds:
// one rounds once where the portable loop rounds twice, and the results must
// stay bit for bit those of the portable loop on every processor.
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
    return shrinkTaps(count, s, 0, n);
}

ShrinkTaps shrinkTaps(int count, double s, int j0, int j1)
{
    ShrinkTaps taps;
    const std::size_t outputs = std::size_t(std::max(0, j1 - j0));
    taps.first.resize(outputs);
    taps.count.resize(outputs);
    taps.offset.resize(outputs);
    taps.sums.resize(outputs);
    for (int j = j0; j < j1; ++j) {
        const std::size_t js = std::size_t(j - j0);
        const double start = j * s;
        const double end = (j + 1) * s;
        const int t0 = int(std::floor(start));
        const int t1 = std::min(count, int(std::ceil(end)));
        taps.first[js] = t0;
        taps.offset[js] = int(taps.weights.size());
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
        taps.count[js] = t1 - t0;
        taps.sums[js] = sum;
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
__attribute__((target("avx"))) inline __m256d tapSumsAvx(const float *v, const double *w, int taken)
{
    __m256d acc = _mm256_setzero_pd();
    for (int k = 0; k < taken; ++k, v += 3)
        acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(w[k]), _mm256_cvtps_pd(_mm_loadu_ps(v))));
    return acc;
}

__attribute__((target("avx"))) void shrinkRowAvx(const ShrinkTaps &taps, int n, int inputCount, const float *row,
                                                 float *out)
{
    const int *const first = taps.first.data();
    const int *const count = taps.count.data();
    const int *const offset = taps.offset.data();
    const double *const weights = taps.weights.data();
    const double *const sums = taps.sums.data();
    for (int j = 0; j < n; ++j) {
        float *const o = out + std::ptrdiff_t(j) * 3;
        if (first[j] + count[j] >= inputCount) {
            shrinkPixel(taps, j, row, o);
            continue;
        }
        const __m256d acc = tapSumsAvx(row + std::ptrdiff_t(first[j]) * 3, weights + offset[j], count[j]);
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

__attribute__((target("avx"))) void accumulateRowAvx(double *acc, const float *row, double weight,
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

__attribute__((target("avx"))) void writeNormalisedAvx(const double *acc, double sum, float *out,
                                                       std::ptrdiff_t count)
{
    if (!(sum > 0.0)) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const __m256d divisor = _mm256_set1_pd(sum);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_div_pd(_mm256_loadu_pd(acc + i), divisor)));
    for (; i < count; ++i)
        out[i] = float(acc[i] / sum);
}

// AVX-512 brings fused multiply-adds with it; contraction is turned off so
// that every multiply and add rounds on its own, as in the portable loops.
#define PK_AVX512 __attribute__((target("avx512f,avx512vl"), optimize("fp-contract=off")))

// Two outputs at a time: their sums side by side in one vector of eight
// doubles, so one division serves both. The zero-masked forms of the
// intrinsics give the same results as the plain ones, whose undefined upper
// halves the compiler takes for uninitialised values.
PK_AVX512 void shrinkRowAvx512(const ShrinkTaps &taps, int n, int inputCount, const float *row, float *out)
{
    const int *const first = taps.first.data();
    const int *const count = taps.count.data();
    const int *const offset = taps.offset.data();
    const double *const weights = taps.weights.data();
    const double *const sums = taps.sums.data();
    int j = 0;
    // first + count never falls from one output to the next, so once the
    // second output's read would pass the row's end the rest go one by one.
    for (; j + 1 < n && first[j + 1] + count[j + 1] < inputCount; j += 2) {
        __m256d a = _mm256_setzero_pd();
        const float *v = row + std::ptrdiff_t(first[j]) * 3;
        const double *w = weights + offset[j];
        for (int k = 0; k < count[j]; ++k, v += 3)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(w[k]), _mm256_cvtps_pd(_mm_loadu_ps(v))));
        __m256d b = _mm256_setzero_pd();
        v = row + std::ptrdiff_t(first[j + 1]) * 3;
        w = weights + offset[j + 1];
        for (int k = 0; k < count[j + 1]; ++k, v += 3)
            b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_set1_pd(w[k]), _mm256_cvtps_pd(_mm_loadu_ps(v))));
        const double sumA = sums[j];
        const double sumB = sums[j + 1];
        const __m512d both = _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_broadcast_f64x4(0xFF, a), b, 1);
        const __m512d divisors = _mm512_maskz_insertf64x4(0xFF, _mm512_set1_pd(sumA), _mm256_set1_pd(sumB), 1);
        // Lanes 0 to 2 are output j, 4 to 6 output j + 1; an output whose
        // taps weigh nothing is 0.
        const __mmask8 kept = __mmask8((sumA > 0.0 ? 0x07 : 0) | (sumB > 0.0 ? 0x70 : 0));
        const __m256 result = _mm256_maskz_mov_ps(kept, _mm512_maskz_cvtpd_ps(0xFF, _mm512_div_pd(both, divisors)));
        _mm256_mask_storeu_ps(out + std::ptrdiff_t(j) * 3, 0x3F, _mm256_maskz_compress_ps(0x77, result));
    }
    for (; j < n; ++j)
        shrinkPixel(taps, j, row, out + std::ptrdiff_t(j) * 3);
}

PK_AVX512 void accumulateRowAvx512(double *acc, const float *row, double weight, std::ptrdiff_t count)
{
    const __m512d w = _mm512_set1_pd(weight);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d value = _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(row + i));
        _mm512_storeu_pd(acc + i, _mm512_add_pd(_mm512_loadu_pd(acc + i), _mm512_mul_pd(w, value)));
    }
    for (; i < count; ++i)
        acc[i] += weight * row[i];
}

PK_AVX512 void writeNormalisedAvx512(const double *acc, double sum, float *out, std::ptrdiff_t count)
{
    if (!(sum > 0.0)) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const __m512d divisor = _mm512_set1_pd(sum);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(out + i, _mm512_maskz_cvtpd_ps(0xFF, _mm512_div_pd(_mm512_loadu_pd(acc + i), divisor)));
    for (; i < count; ++i)
        out[i] = float(acc[i] / sum);
}

#undef PK_AVX512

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

ShrinkKernels shrinkKernelsFor(ShrinkIsa isa)
{
    switch (isa) {
    case ShrinkIsa::Portable:
        return {&shrinkRowPortable, &accumulateRowPortable, &writeNormalised};
#ifdef PK_WIDE_SHRINK
    case ShrinkIsa::Avx:
        if (__builtin_cpu_supports("avx"))
            return {&shrinkRowAvx, &accumulateRowAvx, &writeNormalisedAvx};
        break;
    case ShrinkIsa::Avx512:
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
            return {&shrinkRowAvx512, &accumulateRowAvx512, &writeNormalisedAvx512};
        break;
#else
    default:
        break;
#endif
    }
    return {nullptr, nullptr, nullptr};
}

const ShrinkKernels &shrinkKernels()
{
    static const ShrinkKernels chosen = [] {
        for (ShrinkIsa isa : {ShrinkIsa::Avx512, ShrinkIsa::Avx}) {
            const ShrinkKernels kernels = shrinkKernelsFor(isa);
            if (kernels.shrinkRow)
                return kernels;
        }
        return shrinkKernelsFor(ShrinkIsa::Portable);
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
