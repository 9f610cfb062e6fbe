// The neighbourhood filters that the develop stages run on single-channel
// planes: box and Gaussian blur, block reduction, the guided filter with its
// coefficient form, a 3 x 3 minimum and the encoded norm of an image.
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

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

// ceil(w / f) x ceil(h / f) block means (or minima); the right and bottom
// blocks may be smaller. A factor below 2 gives a copy.
Plane downsampleMean(const Plane &plane, int factor);
Plane downsampleMin(const Plane &plane, int factor);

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

private:
    const GuidedUpsampling &m_up;
    std::vector<float> m_spans;
    int m_top = -1;
    int m_bottom = -1;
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

// In-place 3 x 3 minimum with clamped borders.
void minFilter3x3(Plane &plane);

// sqrt(max(0, (luma + max(R, G, B)) / 2)) of every pixel: the square-root
// domain norm that the tone table is indexed by. When cancelled, some rows
// are left unwritten and the plane must be discarded.
Plane encodedNormPlane(const pk::image::ImageBuffer &image, pk::image::CancelFlag cancel);

} // namespace pk::develop::stages
