// Compiled for AVX2 and nothing wider (no FMA, whose fused rounding would
// change bits); the shared headers are read first, for the baseline target.
#include "develop/stages/boxblurwide.h"

#include "develop/stages/lanes8.h"
#include "develop/stages/widetarget.h"

#include <algorithm>

#if PK_WIDE_LANES

// Computes box-blur means with running sums held in double, four lanes at a time. The horizontal
// pass puts one row in each lane and slides a window along x; the vertical pass puts four
// neighbouring columns in the lanes and moves the window down by adding one row and subtracting
// another. Sums belong to the caller between calls, so a span or strip can stop and be carried on
// later. Columns left over after the groups of four go through scalar loops with the same
// operations in the same order, which keeps the result independent of where a group ends.
PK_WIDE_TARGET_BEGIN

namespace pk::develop::stages {

namespace {

// Sample x of the four rows, widened to double (exactly).
inline __m256d samplesAt(const float *in0, const float *in1, const float *in2, const float *in3, int x)
{
    return _mm256_cvtps_pd(_mm_setr_ps(in0[x], in1[x], in2[x], in3[x]));
}

// The column step with the add and subtract known at compile time.
template <bool Add, bool Subtract>
void columnStep(double *acc, int columns, double inverse, float *out, float *save, const float *add,
                const float *sub)
{
    // The caller supplies the reciprocal because the whole strip shares one window height, unlike
    // the horizontal pass, where the count changes near the edges.
    const __m256d inv = _mm256_set1_pd(inverse);
    int c = 0;
    for (; c + 4 <= columns; c += 4) {
        __m256d a = _mm256_loadu_pd(acc + c);
        // The old output samples must be saved before the next store overwrites them. The add and
        // sub rows are loaded after both stores, so a row that shares memory with save is read
        // with its new contents.
        _mm_storeu_ps(save + c, _mm_loadu_ps(out + c));
        _mm_storeu_ps(out + c, _mm256_cvtpd_ps(_mm256_mul_pd(a, inv)));
        if constexpr (Add)
            a = _mm256_add_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(add + c)));
        if constexpr (Subtract)
            a = _mm256_sub_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(sub + c)));
        _mm256_storeu_pd(acc + c, a);
    }
    // Takes the last zero to three columns: with 10 columns the vector loop covers 0 to 7 and this
    // one 8 and 9.
    for (; c < columns; ++c) {
        double a = acc[c];
        save[c] = out[c];
        out[c] = float(a * inverse);
        if constexpr (Add)
            a += add[c];
        if constexpr (Subtract)
            a -= sub[c];
        acc[c] = a;
    }
}

} // namespace

// Builds the window sums for column 0, then lets the span version slide them over the full width.
// The mark of -1 matches no column, so the null marked pointer is not written.
void boxBlurFourRowsWide(const float *const *in, float *const *out, int width, int r)
{
    __m256d sum = _mm256_setzero_pd();
    // At column 0 the window reaches from 0 to r, cut at the last sample when the row is shorter
    // than that. Samples are added from left to right because the order of additions decides the
    // rounding.
    const int first = std::min(width - 1, r);
    for (int x = 0; x <= first; ++x)
        sum = _mm256_add_pd(sum, samplesAt(in[0], in[1], in[2], in[3], x));
    double sums[4];
    _mm256_storeu_pd(sums, sum);
    boxBlurSpanFourRowsWide(in, 0, out, 0, width, r, 0, width, sums, -1, nullptr);
}

// Writes the mean for column x before moving the window on to x + 1. Input and output must not
// share samples: in[x - r] is read after out[x] has been written, so an in-place call would
// subtract means instead of the original samples.
void boxBlurSpanFourRowsWide(const float *const *in, int inBase, float *const *out, int outBase, int width, int r,
                             int from, int to, double *sum, int mark, double *marked)
{
    const float *in0 = in[0];
    const float *in1 = in[1];
    const float *in2 = in[2];
    const float *in3 = in[3];
    float *out0 = out[0];
    float *out1 = out[1];
    float *out2 = out[2];
    float *out3 = out[3];
    __m256d sums = _mm256_loadu_pd(sum);
    // The window's sample count at column from, kept as the full pass keeps it.
    int count = std::min(width - 1, from + r) - std::max(0, from - r) + 1;
    for (int x = from; x < to; ++x) {
        // The sums are recorded before this column's window moves, so marked receives what a later
        // span starting at mark needs as its sum.
        if (x == mark)
            _mm256_storeu_pd(marked, sums);
        const __m128 mean = _mm256_cvtpd_ps(_mm256_div_pd(sums, _mm256_set1_pd(double(count))));
        const int o = x - outBase;
        _mm_store_ss(out0 + o, mean);
        _mm_store_ss(out1 + o, _mm_shuffle_ps(mean, mean, 1));
        _mm_store_ss(out2 + o, _mm_shuffle_ps(mean, mean, 2));
        _mm_store_ss(out3 + o, _mm_shuffle_ps(mean, mean, 3));
        // The window gains a sample on the right while one exists and loses one on the left once
        // it has fully entered the row. With width 10 and r 2 the count is 3 at column 0, 4 at
        // column 1, 5 from column 2 to 7, then 4 and 3.
        if (x + r + 1 < width) {
            sums = _mm256_add_pd(sums, samplesAt(in0, in1, in2, in3, x + r + 1 - inBase));
            ++count;
        }
        if (x - r >= 0) {
            sums = _mm256_sub_pd(sums, samplesAt(in0, in1, in2, in3, x - r - inBase));
            --count;
        }
    }
    // The loop stops before column to, so a mark placed exactly there is served here, from sums
    // already moved on to that column.
    if (to == mark)
        _mm256_storeu_pd(marked, sums);
    _mm256_storeu_pd(sum, sums);
}

void boxBlurColumnStepWide(double *acc, int columns, double inverse, float *out, float *save, const float *add,
                           const float *sub)
{
    // Picks the loop once per strip, so the columns carry no null tests. A null row means that the
    // window gains or loses nothing at this step, as at the top and bottom of a picture.
    if (add && sub)
        columnStep<true, true>(acc, columns, inverse, out, save, add, sub);
    else if (add)
        columnStep<true, false>(acc, columns, inverse, out, save, add, sub);
    else if (sub)
        columnStep<false, true>(acc, columns, inverse, out, save, add, sub);
    else
        columnStep<false, false>(acc, columns, inverse, out, save, add, sub);
}

// Swaps the loops of the single step: for four columns it runs the steps in order while the sums
// stay in a register, and loads and stores acc once. No column reads another column's samples, so
// the result equals whole steps run one after another. The add and sub rows are used without a
// null test, so steps at the picture's edges have to go through the single-step function.
void boxBlurColumnStepsWide(double *acc, int columns, double inverse, int steps, float *const *out,
                            float *const *save, const float *const *add, const float *const *sub)
{
    const __m256d inv = _mm256_set1_pd(inverse);
    int c = 0;
    for (; c + 4 <= columns; c += 4) {
        __m256d a = _mm256_loadu_pd(acc + c);
        for (int k = 0; k < steps; ++k) {
            _mm_storeu_ps(save[k] + c, _mm_loadu_ps(out[k] + c));
            _mm_storeu_ps(out[k] + c, _mm256_cvtpd_ps(_mm256_mul_pd(a, inv)));
            a = _mm256_add_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(add[k] + c)));
            a = _mm256_sub_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(sub[k] + c)));
        }
        _mm256_storeu_pd(acc + c, a);
    }
    for (; c < columns; ++c) {
        double a = acc[c];
        for (int k = 0; k < steps; ++k) {
            save[k][c] = out[k][c];
            out[k][c] = float(a * inverse);
            a += add[k][c];
            a -= sub[k][c];
        }
        acc[c] = a;
    }
}

} // namespace pk::develop::stages

PK_WIDE_TARGET_END

#else

namespace pk::develop::stages {

// Without wide lanes these bodies do nothing, leaving outputs and running sums as they were, so a
// call made by mistake gives stale rows rather than an error.
void boxBlurFourRowsWide(const float *const *, float *const *, int, int) {}
void boxBlurSpanFourRowsWide(const float *const *, int, float *const *, int, int, int, int, int, double *, int,
                             double *)
{
}
void boxBlurColumnStepWide(double *, int, double, float *, float *, const float *, const float *) {}
void boxBlurColumnStepsWide(double *, int, double, int, float *const *, float *const *, const float *const *,
                            const float *const *)
{
}

} // namespace pk::develop::stages

#endif
