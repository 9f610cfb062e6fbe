// The geometry stage: resamples the developed, uncropped image through its
// geometry plan into the output image of the requested size and region.
#pragma once

#include "image/cancelflag.h"
#include "image/imagebuffer.h"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace pk::develop {

struct DevelopSettings;

// What the render driver asks of the geometry stage.
struct GeometryRequest
{
    // Box the output is fitted into (aspect kept, may enlarge); invalid or
    // empty = the plan's output size.
    QSize targetSize;
    // Part of the fitted output to produce, normalised to it; null or
    // invalid = all of it.
    QRectF region;
    // Plan without the crop.
    bool uncropped = false;
    // Preview quality: bilinear sampling, at most 2 x 2 sub-samples, no
    // pre-shrink.
    bool fast = false;
    // Cancellation flag; may be null.
    pk::image::CancelFlag cancel = nullptr;
    // When valid, the image is only the part of a source of this size whose
    // top-left pixel lies at sourceOffset (see geometrySourceRect); invalid =
    // the image is the whole source.
    QSize sourceSize;
    QPoint sourceOffset;
};

// The pixels of the request's region (all of them without a usable region)
// inside the whole fitted output of a source of sourceSize, whose size goes
// to fullSize when given: where applyGeometry's result lies in the picture.
QRect geometryOutputRegion(const QSize &sourceSize, const DevelopSettings &settings,
                           const GeometryRequest &request, QSize *fullSize);

// The rectangle of source pixels (of a source of sourceSize) that the
// request's region reads, with a margin for the sampling kernels; applied to
// that part of the source (sourceSize and sourceOffset set), applyGeometry
// gives the same pixels as applied to the whole. A null rectangle when the
// request has no usable region, or when its output cannot be made from a
// part: a reduction that shrinks the whole source first or scales it
// without a warp, or a region reaching behind a perspective's horizon.
QRect geometrySourceRect(const QSize &sourceSize, const DevelopSettings &settings,
                         const GeometryRequest &request);

// The rectangle of a part of the source, of partSize and placed as the
// request says (sourceSize and sourceOffset set), that applyGeometry's result
// is a plain copy of: with no geometry to apply and the output at the
// source's own size, the region's own pixels. A null rectangle when the
// result is resampled, when the request is not for a part, or when the
// region does not lie inside the part.
QRect geometryCopiedRect(const QSize &partSize, const DevelopSettings &settings,
                         const GeometryRequest &request);

// Applies orientation, flips, distortion, the warp and the crop, resampled to
// the fitted target size, and returns the region. The input is only read.
// Returns the input itself (shared) when nothing changes and the sizes agree;
// a null image for a null input or when cancelled. Pixels that map outside
// the source are black. Rows run on the global thread pool.
pk::image::ImageBuffer applyGeometry(const pk::image::ImageBuffer &image,
                                     const DevelopSettings &settings,
                                     const GeometryRequest &request);

} // namespace pk::develop
