// The geometry of a render: orientation and flips, the lens-distortion term,
// the perspective and straightening warp and the crop, planned from a source
// size and develop settings, with point mappings in both directions.
#pragma once

#include "develop/settings/developsettings.h"
#include "develop/types.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>

namespace pk::develop {

// A 2 x 3 affine matrix, row-major: the first two rows of a 3 x 3 matrix
// whose third row is (0, 0, 1).
using Affine2x3 = std::array<double, 6>;

// The geometry of one render for a source size and settings. A plain value,
// a pure function of (source size, settings, uncropped); it holds no pixels
// and never changes after planGeometry built it. Safe to copy between threads.
//
// Spaces: source pixels (0..W, 0..H), oriented pixels (0..W', 0..H', after
// quarter turns and flips), transformed pixels (same extent, after the radial
// term and the warp), normalised source (source / (W, H)) and normalised
// output (position inside the crop rectangle). Pixel centres lie at +0.5.
//
// A point that cannot be mapped (behind the perspective's horizon) comes back
// as (-1e12, -1e12); callers treat it as outside everything.
class GeometryPlan
{
public:
    GeometryPlan() = default;

    // The output size in pixels: the crop of the transformed image, at least
    // 1 x 1; 1 x 1 for a plan of an invalid source size.
    QSize outputSize() const;
    // W' x H'; (-1, -1) for a plan of an invalid source size.
    QSizeF transformedSize() const { return m_transformedSize; }
    // W x H; invalid (-1 x -1) for a plan of an invalid or empty size.
    QSize sourceSize() const { return m_sourceSize; }
    // The crop in transformed coordinates normalised by W' and H'.
    QRectF crop() const { return m_crop; }
    // The settings the plan was built from.
    const DevelopSettings &settings() const { return m_settings; }
    // True when the plan changes nothing.
    bool isIdentity() const { return m_identity; }

    // The automatic crop (normalised): the largest centred rectangle of the
    // image's aspect whose border maps inside the source, when straightening
    // or a constrained transform needs one; else (0, 0, 1, 1).
    QRectF autoCropRect() const;
    // The largest rectangle of the given aspect (width / height in pixels;
    // <= 0 means W' / H') centred on centre (normalised) whose border maps
    // inside the source, normalised; empty at the centre when none fits.
    QRectF maxCropRect(const QPointF &centre, double aspect) const;

    QPointF transformedToSource(const QPointF &point) const;
    QPointF sourceToTransformed(const QPointF &point) const;
    // Normalised output to normalised source and back; the argument itself
    // for a plan of an invalid source size.
    QPointF outputToSource(const QPointF &point) const;
    QPointF sourceToOutput(const QPointF &point) const;
    // The source's border in transformed pixels, clockwise from the top-left
    // corner: 4 points, or 128 when a radial term bends the edges; empty for
    // a plan of an invalid source size.
    QList<QPointF> sourceOutline() const;

    // The plan's parts, for the geometry stage.
    const Matrix3 &warp() const { return m_warp; }
    const Matrix3 &inverseWarp() const { return m_inverseWarp; }
    bool warped() const { return m_warped; }
    double radialK() const { return m_radialK; }
    double radialScale() const { return m_radialScale; }
    int quarterTurns() const { return m_quarterTurns; }
    bool flipHorizontal() const { return m_flipHorizontal; }
    bool flipVertical() const { return m_flipVertical; }
    const Affine2x3 &orientation() const { return m_orientation; }
    const Affine2x3 &inverseOrientation() const { return m_inverseOrientation; }

private:
    friend GeometryPlan planGeometry(const QSize &, const DevelopSettings &, bool);

    bool fitsInSource(double x, double y) const;
    bool halfHeightFits(double cx, double cy, double h, double aspect) const;

    QSize m_sourceSize{-1, -1};
    QSizeF m_transformedSize{-1.0, -1.0};
    QRectF m_crop{0.0, 0.0, 1.0, 1.0};
    DevelopSettings m_settings;
    bool m_identity = true;
    Matrix3 m_warp{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Matrix3 m_inverseWarp{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double m_radialK = 0.0;
    int m_quarterTurns = 0;
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    double m_radialScale = 1.0;
    Affine2x3 m_orientation{1, 0, 0, 0, 1, 0};
    Affine2x3 m_inverseOrientation{1, 0, 0, 0, 1, 0};
    bool m_warped = false;
};

// Plans the geometry of sourceSize under settings. uncropped ignores the
// crop (the crop tool's view of the whole transformed image).
GeometryPlan planGeometry(const QSize &sourceSize, const DevelopSettings &settings, bool uncropped);

// The radial term maps a normalised radius u to rho = u (1 + k u^2) / s; this
// returns u / rho for a given rho (Newton's method, bounded where the curve
// turns back for k < 0). s for rho below 1e-12.
double inverseRadialFactor(double rho, double k, double s);

// The inverse by cofactors; the identity when |determinant| < 1e-300.
Matrix3 invert3x3(const Matrix3 &m);

} // namespace pk::develop
