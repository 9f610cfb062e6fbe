// Spot removal: circular patches copied from another place of the picture,
// either cloned with a feathered edge or healed with a smooth boundary
// correction; and the automatic choice of a source for a new spot.
#pragma once

#include "image/cancelflag.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <array>
#include <complex>
#include <vector>

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct Spot;

// Applies the spots in list order, each to the picture as the previous ones
// left it, in place. A spot reads its whole patch before writing any of it.
// Spots with no radius, no opacity or a box outside the image are skipped;
// the cancel flag (may be null) is read before each spot.
//
// With a valid whole size, image is only the part of a picture of that size
// whose top-left pixel lies at offset: the spots are laid out over the whole
// picture and change the part's pixels as they change the same pixels of the
// whole, provided the part holds what spotsReadRect asks for.
void applySpots(pk::image::ImageBuffer &image, const QList<Spot> &spots, pk::image::CancelFlag cancel,
                const QSize &whole = QSize(), const QPoint &offset = QPoint());

// The pixels of a picture of size whole that applySpots reads to give the
// pixels in wanted: wanted itself, grown by the target and source circles of
// every spot that changes what is read after it.
QRect spotsReadRect(const QList<Spot> &spots, const QSize &whole, const QRect &wanted);

// A source point (normalised) for a spot of the given radius (fraction of the
// long edge) at the normalised target: the nearby ring that best matches the
// target's surroundings, or the opposite edge when nothing fits.
QPointF autoSpotSource(const pk::image::ImageBuffer &image, const QPointF &target, double radius);

} // namespace pk::develop

namespace pk::develop::stages {

// The boundary correction of one healed spot: the harmonic interpolation
// into the disc of (target - source) sampled around the rim.
struct HealModel
{
    std::array<double, 3> mean{};
    std::array<std::vector<std::complex<double>>, 3> coefficients;
    double cx = 0.0;
    double cy = 0.0;
    double inverseRadius = 0.0;

    // The correction of each channel at (px, py) in pixel-centre coordinates.
    std::array<double, 3> correction(double px, double py) const;
};

// Builds the model for a target and source centre and a radius in pixels;
// pixels is width x height x 3 floats.
// With offsets, pixels is a part of a larger picture whose top-left pixel
// lies at (offsetX, offsetY) and the centres are in that picture's pixels.
HealModel buildHealModel(const float *pixels, int width, int height, double cx, double cy, double sx,
                         double sy, double radius, double offsetX = 0.0, double offsetY = 0.0);

} // namespace pk::develop::stages
