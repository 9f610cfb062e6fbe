// The tone stages: exposure with its shoulder, highlights and shadows through
// the guided filter, the tone table (contrast, whites, blacks, parametric and
// master curves) and the red, green and blue point curves.
#pragma once

#include "develop/settings/monotonecubic.h"
#include "develop/stages/plane.h"
#include "image/cancelflag.h"

#include <QList>
#include <QPointF>

#include <vector>

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct ToneCurve;
}

namespace pk::develop::stages {

// Number of entries of the square-root-domain tables: entry i stands for the
// linear value (i / 1024)^2 (0 to 16) and holds the square root of the output.
inline constexpr int kToneTableSize = 4097;

// Multiplies the image by 2^ev. Positive exposure rolls values over 0.65 off
// towards 1 on a shoulder that keeps hue (one factor for all channels) and
// leaves pixels already at 1 or above alone; negative exposure is a plain
// multiplication. ev = 0 (or not a number) does nothing.
void applyExposure(pk::image::ImageBuffer &image, double ev, pk::image::CancelFlag cancel);
// applyExposure as a row pass (empty where it does nothing).
PixelRowPass exposureRowPass(double ev);

// Highlight (h < 0 recovers) and shadow (s > 0 lifts) tone on a guided-filter
// smoothed norm, with optional per-pixel local amounts added to h and s.
// h and s are on -1..1; local planes must have the image's size (others are
// ignored). radiusScale is working pixels per full-resolution pixel.
void applyHighlightsShadows(pk::image::ImageBuffer &image, float highlights, float shadows,
                            const Plane *localHighlights, const Plane *localShadows,
                            double radiusScale, bool fast, pk::image::CancelFlag cancel);
// The per-pixel step of applyHighlightsShadows, in place, from the smoothed
// norm base: each pixel's gain from its base value and its amounts (h and s
// plus its local amounts; local planes may be null). Planes of another size
// than the image are not read (a base of another size: nothing is done).
void highlightsShadowsPixels(pk::image::ImageBuffer &image, const Plane &base, const Plane *localHighlights,
                             const Plane *localShadows, float h, float s, pk::image::CancelFlag cancel);
// applyHighlightsShadows as a row pass: the smoothed norm is taken from
// image (the stage's input) now, and the pass keeps it and the local planes
// (empty ones, or ones of another size, are not read). Empty where the stage
// does nothing, and when cancelled.
PixelRowPass highlightsShadowsRowPass(const pk::image::ImageBuffer &image, float highlights, float shadows,
                                      Plane localHighlights, Plane localShadows, double radiusScale, bool fast,
                                      pk::image::CancelFlag cancel);

// The monotone cubic through a point curve (x, y on the sRGB-encoded scale).
// Empty (the identity) for fewer than two distinct points or when every point
// lies on the diagonal.
class PointCurveSpline
{
public:
    PointCurveSpline() = default;
    explicit PointCurveSpline(const QList<QPointF> &points);

    bool isEmpty() const { return m_cubic.isEmpty(); }
    // y at x: clamped to the end values outside the knots, except that a
    // curve reaching x = 1 continues above it with its end slope (never down).
    double value(double x) const;

private:
    MonotoneCubic m_cubic;
};

// The tone table: contrast, whites and blacks (settings scale -100..100) and,
// when a tone curve is given, its parametric bands and master point curve,
// evaluated once per entry. Entries are >= 0 and never decrease.
class ToneLut
{
public:
    ToneLut(double contrast, double whites, double blacks, const ToneCurve *curve = nullptr);

    const std::vector<float> &table() const { return m_table; }

private:
    std::vector<float> m_table;
};

// Applies the table to every pixel's norm (mean of luma and the largest
// channel), scaling the pixel so that hue is kept. With a strength plane (of
// the image's size) a pixel is blended by its strength and skipped where the
// strength is <= 0.
void applyToneLut(pk::image::ImageBuffer &image, const ToneLut &lut, const Plane *strength,
                  pk::image::CancelFlag cancel);
// applyToneLut without a strength plane as a row pass; it keeps its own copy
// of the table.
PixelRowPass toneLutRowPass(const ToneLut &lut);

// The square-root-domain table of one point curve.
std::vector<float> curveLut(const QList<QPointF> &points);

// Applies the red, green and blue point curves of the tone curve, each to its
// own channel; identity curves are skipped.
void applyChannelCurves(pk::image::ImageBuffer &image, const ToneCurve &curve,
                        pk::image::CancelFlag cancel);
// applyChannelCurves as a row pass (empty when every curve is the identity).
PixelRowPass channelCurvesRowPass(const ToneCurve &curve);

} // namespace pk::develop::stages
