// The box blur's two inner loops four doubles at a time, compiled for AVX2 in
// a file of their own so that the rest of the program keeps running on any
// x86-64. Each gives every sample the sums, their order and the division or
// multiplication of the portable loops, so the bits are the same.
#pragma once

namespace pk::develop::stages {

// The horizontal pass for four rows at once: in[k] is row k as it was, out[k]
// receives its window means of radius r over width samples. One double
// division serves the four rows. Only to be called when wideLanesInUse().
void boxBlurFourRowsWide(const float *const *in, float *const *out, int width, int r);

// The horizontal pass for four rows over the output columns from .. to - 1
// only, carried on from the running sums a pass from column 0 holds at
// column from (sum[k] for row k; see boxBlurSpanRowsPortable): in[k][x -
// inBase] is sample x of row k and out[k][x - outBase] receives mean x. On
// return sum holds the sums at column to, and marked the sums at column
// mark when mark lies in from .. to. Only to be called when
// wideLanesInUse().
void boxBlurSpanFourRowsWide(const float *const *in, int inBase, float *const *out, int outBase, int width, int r,
                             int from, int to, double *sum, int mark, double *marked);

// One step of the vertical pass over a strip of columns (see
// boxBlurColumnStep): saves out into save, writes acc * inverse into out,
// then adds add and subtracts sub (each when not null) into acc. Only to be
// called when wideLanesInUse().
void boxBlurColumnStepWide(double *acc, int columns, double inverse, float *out, float *save, const float *add,
                           const float *sub);

// steps steps of the vertical pass in one sweep over the strip, for rows
// where the window both gains and loses a row: step k saves out[k] into
// save[k], writes acc * inverse into out[k], then adds add[k] and subtracts
// sub[k]. Each sample gets the operations of the steps one after another,
// in their order, so any of the rows may be another step's (the ring's
// slots come round again within the sweep). Only to be called when
// wideLanesInUse().
void boxBlurColumnStepsWide(double *acc, int columns, double inverse, int steps, float *const *out,
                            float *const *save, const float *const *add, const float *const *sub);

} // namespace pk::develop::stages
