// The area-averaging shrink of one line of pixels and the running sums of a
// vertical shrink, each as a portable loop and as vector kernels picked at
// run time when the processor has them. Every form does the same double
// operations in the same order, so their results agree to the bit.
#pragma once

#include <cstddef>
#include <vector>

namespace pk::image::detail {

// The taps of every output sample of an area-averaging line shrink: output j
// covers [j * s, (j + 1) * s) of the input, and each input sample weighs by
// its overlap with that span.
struct ShrinkTaps
{
    std::vector<int> first;      // first input sample per output
    std::vector<int> count;      // number of taps per output
    std::vector<int> offset;     // index of the first weight per output
    std::vector<double> weights; // weights, output after output
    std::vector<double> sums;    // sum of the weights per output
};

// The taps of shrinking count samples to n, s = count / n (s > 1).
ShrinkTaps shrinkTaps(int count, int n, double s);
// The taps of outputs j0 .. j1 - 1 alone of that shrink, stored from index
// 0: the same values as those outputs' taps in the whole line's.
ShrinkTaps shrinkTaps(int count, double s, int j0, int j1);

// One row of a horizontal shrink: n output pixels (three floats each) from
// a row of inputCount pixels. Each channel is the double sum, tap by tap, of
// weight x value, divided by the taps' weight sum and rounded to float; 0
// where the taps weigh nothing.
using ShrinkRowFunction = void (*)(const ShrinkTaps &taps, int n, int inputCount, const float *row, float *out);
// acc[i] += weight x row[i] in double for i in 0..count - 1.
using AccumulateRowFunction = void (*)(double *acc, const float *row, double weight, std::ptrdiff_t count);

// Writes the running sums of a vertical shrink divided by their total
// weight, rounded to float; zeros when no input row had weight.
using NormaliseRowFunction = void (*)(const double *acc, double sum, float *out, std::ptrdiff_t count);

// The portable kernels, for callers that always want them.
void shrinkRowPortable(const ShrinkTaps &taps, int n, int inputCount, const float *row, float *out);
void accumulateRowPortable(double *acc, const float *row, double weight, std::ptrdiff_t count);
void writeNormalised(const double *acc, double sum, float *out, std::ptrdiff_t count);

// The kernels of one instruction set.
struct ShrinkKernels
{
    ShrinkRowFunction shrinkRow;
    AccumulateRowFunction accumulateRow;
    NormaliseRowFunction normaliseRow;
};

// The instruction sets there are kernels for, narrowest first.
enum class ShrinkIsa { Portable, Avx, Avx512 };

// The kernels of that instruction set: plain C++ loops for Portable, on
// every processor; four-lane double vectors for Avx; two pixels of four
// lanes at a time for Avx512. Null functions when the processor or the
// build lacks the instruction set.
ShrinkKernels shrinkKernelsFor(ShrinkIsa isa);
// The widest kernels the processor has; chosen once.
const ShrinkKernels &shrinkKernels();

} // namespace pk::image::detail
