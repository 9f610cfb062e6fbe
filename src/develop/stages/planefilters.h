// The neighbourhood filters that the develop stages run on single-channel
// planes: box and Gaussian blur, block reduction, the guided filter with its
// coefficient form, a 3 x 3 minimum and the encoded norm of an image.
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

#include <functional>
#include <memory>
#include <vector>

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop::stages {

// The local linear model of a guided filter: output = a * guide + b, with a
// and b computed at 1/scale of the guide's size (scale 1 = same size).
// An empty a means the computation was cancelled.
struct GuidedCoefficients
{
    Plane a;
    Plane b;
    int scale = 1;
};

// All filters keep no state, run their rows on the global pool and treat an
// empty plane as a no-op (or give an empty / zero result). A cancel pointer
// may be null (never cancelled); a cancelled filter leaves partial work that
// the caller discards.

// Mean over the (2r + 1)^2 window clipped to the plane, in place; windows at
// the borders are normalised by their own sample count. r <= 0 does nothing.
void boxBlur(Plane &plane, int radius, pk::image::CancelFlag cancel);

// Separable Gaussian blur with replicated edges, in place. Sigma below 0.05
// (or not a number) does nothing.
void gaussianBlur(Plane &plane, double sigma, pk::image::CancelFlag cancel);

// The rows of an image that the banded Gaussian blurs: source(y, out)
// writes row y of the plane to blur (width samples); apply(y, plane, blur,
// above, below) receives row y of the plane, its blur and the blur's rows
// above and below it (repeated at the edges). Both are called from several
// threads at once for different rows; rows go down the image in bands and
// every row's source is asked for before any row that its blur reaches is
// applied, so apply may rewrite the image rows that source reads.
struct GaussianBandRows
{
    std::function<void(int y, float *out)> source;
    std::function<void(int y, const float *plane, const float *blur, const float *above, const float *below)> apply;
};

// gaussianBlur's values, streamed down the image in bands of rows in rings
// a few bands tall, so that no plane of the image's size is held. False
// (and some rows applied) when cancelled, or when the size or sigma is out
// of range (nothing done).
bool gaussianBlurInBands(int width, int height, double sigma, const GaussianBandRows &rows,
                         pk::image::CancelFlag cancel);

// ceil(w / f) x ceil(h / f) block means (or minima); the right and bottom
// blocks may be smaller. A factor below 2 gives a copy.
Plane downsampleMean(const Plane &plane, int factor);
Plane downsampleMin(const Plane &plane, int factor);

// Row j of the block means (or minima) of plane by factor (1 or more), into
// dst (ceil(width / factor) values), with exactly the arithmetic of
// downsampleMean and downsampleMin: for a caller that makes a plane's rows a
// band at a time and reduces each band as it goes.
void downsampleMeanRow(const Plane &plane, int factor, int j, float *dst);
void downsampleMinRow(const Plane &plane, int factor, int j, float *dst);

// The box-mean guided filter coefficients of input by guide at radius r.
// Passing the same plane object as guide and input takes the self-guided
// shortcut. Guide and input must have the same size; otherwise, and when
// cancelled, the coefficients come back empty.
GuidedCoefficients guidedCoefficients(const Plane &guide, const Plane &input, int radius,
                                      float epsilon, int scale, pk::image::CancelFlag cancel);

// a * guide + b at the guide's size, upsampling the coefficients bilinearly
// when their scale is above 1. Empty coefficients give a zero plane. When
// cancelled, some rows are left unwritten and the plane must be discarded.
Plane guidedApply(const GuidedCoefficients &coefficients, const Plane &guide,
                  pk::image::CancelFlag cancel);

// The column taps of the bilinear upsampling that guidedApply does for a
// guide of width guideWidth: built once per apply and shared by the
// threads. Refers to the coefficients, which must outlive it.
struct GuidedUpsampling
{
    struct Tap
    {
        int i0;
        int i1;
        float f;
    };
    GuidedUpsampling(const GuidedCoefficients &model, int guideWidth);
    Tap rowTap(int y) const;

    const GuidedCoefficients &coefficients;
    int width;
    std::vector<Tap> columns;
};

// guidedApply's upsampled a * guide + b one row at a time, with exactly its
// arithmetic, for a pass that uses each row once and so never needs the
// whole plane. One object per thread and range of rows: it keeps the
// interpolated coefficient rows for the pair of coefficient rows its last
// row lay between. Only for coefficients that guidedUpsamples accepts.
class GuidedRows
{
public:
    explicit GuidedRows(const GuidedUpsampling &upsampling);
    // Writes row y of the output (width values) from row y of the guide.
    void apply(int y, const float *guide, float *out);
    // The same over columns c0 .. c1 - 1 only (guide and out are whole
    // rows, indexed by column): the values of those columns are apply's.
    void apply(int y, const float *guide, float *out, int c0, int c1);

private:
    const GuidedUpsampling &m_up;
    std::vector<float> m_spans;
    int m_top = -1;
    int m_bottom = -1;
    int m_c0 = 0;
    int m_c1 = 0;
};

// Whether the coefficients are reduced (scale above 1) and well formed, so
// that GuidedRows can apply them to that guide.
bool guidedUpsamples(const GuidedCoefficients &coefficients, const Plane &guide);

// The coefficients that guidedFilter computes for input at radius R (at the
// guide's size when its factor is 1); an empty a when cancelled.
GuidedCoefficients guidedModel(const Plane &input, double radius, float epsilon, bool fast,
                               pk::image::CancelFlag cancel);

// guidedModel taking its input over: at a factor of 1 the input's samples
// become the guide's mean instead of being copied, so the caller must read
// the guide for the application from a copy of its own (the samples it was
// made from).
GuidedCoefficients guidedModelTaking(Plane input, double radius, float epsilon, bool fast,
                                     pk::image::CancelFlag cancel);

// guidedModel of a plane of width x height that is never held whole:
// row(y, out) writes its row y (from several threads at once, for different
// rows). With block reduction only the reduced guide is made, from the
// rows a block at a time; without, the plane is filled and taken over.
GuidedCoefficients guidedModelOfRows(int width, int height, const std::function<void(int y, float *out)> &row,
                                     double radius, float epsilon, bool fast, pk::image::CancelFlag cancel);

// The model whose application gives the slope a of a guided model at the
// guide's size (what guidedFilter hands back as its slope).
GuidedCoefficients guidedSlopeModel(const GuidedCoefficients &model);

// The block factor and reduced radius that guidedFilter takes for a radius.
struct GuidedGeometry
{
    int factor = 1;
    int radius = 1;
};
GuidedGeometry guidedGeometry(double radius, bool fast);

// Self-guided filter of input at radius R computed at a reduced size
// (factor R / 4, or R / 2 when fast, within 1..32). When slope is given and
// the filter completed, it receives the model's slope at the input's size.
Plane guidedFilter(const Plane &input, double radius, float epsilon, bool fast,
                   pk::image::CancelFlag cancel, Plane *slope = nullptr);

// Whether a stage on an image of width x height goes down it in bands
// (guidedFilterInBands, gaussianBlurInBands) rather than holding planes of
// its size: only while a BandScope is open on the calling thread, and from
// a quarter megapixel on. Below that a plane is a megabyte or less, and the
// bands' extra sweeps over the team cost more time than the memory is worth.
bool inBands(int width, int height);

// While one lives, the stages run on its thread go down images of a
// quarter megapixel or more in bands (inBands). A region render opens one:
// its peak is judged against its small result, and a stage's planes of the
// part's size would double it. Whole renders keep their planes, which take
// fewer sweeps and so less time.
//
// The scope also keeps the block of the banded filters' rings for the next
// filter (takeRings, keepRings): the stages' rings differ in size, and the
// block pool reuses a block only for its exact size, so each stage would
// otherwise take a fresh block whose pages the kernel zeroes again. Given a
// home, the scope starts from the block kept there and leaves its block
// there when it ends: a stream's region renders, one after another, then
// take no fresh ring block at all once the first has grown it.
class BandScope
{
public:
    explicit BandScope(std::shared_ptr<Plane> *home = nullptr);
    ~BandScope();
    BandScope(const BandScope &) = delete;
    BandScope &operator=(const BandScope &) = delete;

    // A plane of width x height for a banded filter's rings, its samples
    // uninitialised: the kept block when it is large enough, else a new one
    // (the kept block, too small, is let go first).
    static Plane takeRings(int width, int height);
    // Takes rings back when done: the open scope keeps the larger of them
    // and its kept block; without a scope they are freed.
    static void keepRings(Plane &&rings);

private:
    BandScope *m_outer;
    std::shared_ptr<Plane> *m_home;
    Plane m_kept;
};

// Rings of width x height taken from the open BandScope (takeRings) for as
// long as it lives, and handed back to it (keepRings) when it ends.
struct HeldRings
{
    HeldRings(int width, int height)
        : plane(BandScope::takeRings(width, height))
    {
    }
    ~HeldRings() { BandScope::keepRings(std::move(plane)); }
    HeldRings(const HeldRings &) = delete;
    HeldRings &operator=(const HeldRings &) = delete;

    Plane plane;
};

// The rows of an image that the banded guided filter smooths: guide(y, c0,
// c1, g) writes the guide's row y over columns c0 .. c1 - 1 into g[c0] ..
// g[c1 - 1] (c0 a multiple of four, c1 one too or the row's end, so a span
// groups its columns as the whole row does); apply(y, c0, c1, g, a, b)
// receives row y's coefficients, final over columns c0 .. c1 - 1 (a[x] and
// b[x] for x in that span), beside the guide's row as guide wrote it when
// keepGuide (else g is null: the caller can read the guide where it made
// it). Both are called from several threads at once, for overlapping spans
// of one row too, and a row's guide may be asked for more than once. Every
// column of a row has its guide asked for before apply rewrites that column
// of that row, so apply may rewrite the image that guide reads, and guide
// must not write it.
struct GuidedBandRows
{
    std::function<void(int y, int c0, int c1, float *guide)> guide;
    std::function<void(int y, int c0, int c1, const float *guide, const float *a, const float *b)> apply;
    bool keepGuide = false;
};

// The block the banded guided filter keeps its strips' rings in. Passed to
// several filters of one image in turn, it is made once (fresh pages cost
// their zeroing).
struct GuidedBandRings
{
    GuidedBandRings() = default;
    // The store goes back to the open BandScope (keepRings).
    ~GuidedBandRings();
    GuidedBandRings(const GuidedBandRings &) = delete;
    GuidedBandRings &operator=(const GuidedBandRings &) = delete;

    Plane store;
};

// The self-guided filter without block reduction (guidedGeometry's factor
// 1) at radius >= 1, streamed down the image so that no plane of the
// image's size is held: the image is cut into strips of columns, one a
// thread, and each strip's guide, means, a and b and their blurs live in
// rings a few dozen rows tall. The coefficients are guidedModel's (factor 1)
// to the bit: the vertical blurs carry their sums down the whole height and
// the horizontal ones across the whole width, as the one-plane filter does.
// False (and some rows applied) when cancelled, or when the size or radius
// is out of range (nothing done).
bool guidedFilterInBands(int width, int height, int radius, float epsilon, const GuidedBandRows &rows,
                         pk::image::CancelFlag cancel, GuidedBandRings *rings = nullptr);

// In-place 3 x 3 minimum with clamped borders.
void minFilter3x3(Plane &plane);

// sqrt(max(0, (luma + max(R, G, B)) / 2)) of every pixel: the square-root
// domain norm that the tone table is indexed by. When cancelled, some rows
// are left unwritten and the plane must be discarded.
Plane encodedNormPlane(const pk::image::ImageBuffer &image, pk::image::CancelFlag cancel);
// One row of encodedNormPlane: width pixels at px (RGB) into o.
void encodedNormRow(const float *px, float *o, int width);

} // namespace pk::develop::stages
