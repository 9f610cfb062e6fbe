// Lens corrections on the linear working image in source orientation:
// lateral chromatic aberration, purple and green fringes, and lens vignetting.
#pragma once

#include "image/cancelflag.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop {
struct LensCorrections;
}

namespace pk::develop::stages {

// The radial scales of red and blue against green that the
// chromatic-aberration correction applies (0 = that channel is left alone).
struct CaScales
{
    double red = 0.0;
    double blue = 0.0;
};

// For corrections run on a part of a picture: the whole picture's size, the
// part's top-left pixel in it, and the aberration scales estimated from the
// whole picture (a part cannot estimate them itself).
struct LensPart
{
    QSize whole;
    QPoint offset;
    CaScales scales;
};

// Runs, in this order and each skipped once cancel (may be null) is set: the
// chromatic-aberration correction (when the settings ask for it), defringing
// and the lens vignette, in place. radiusScale is working pixels per source
// pixel (values <= 0 count as 1). Nothing is reported; a cancelled call
// leaves the image partly processed.
//
// With a part, image holds only the pixels of a larger picture described by
// it: the corrections are centred on the whole picture and the aberration
// correction applies the part's scales. Where the part holds what
// lensReadRect asks for, its pixels come out as the same pixels of the whole.
void applyLensCorrections(pk::image::ImageBuffer &image, const LensCorrections &lens,
                          double radiusScale, pk::image::CancelFlag cancel,
                          const LensPart *part = nullptr);

// The pixels of a picture of size whole that applyLensCorrections reads to
// give the pixels in wanted: wanted grown by the defringing window and by
// the resampled places of red and blue. A null rectangle when the
// aberration correction is on and no scales are given.
QRect lensReadRect(const LensCorrections &lens, double radiusScale, const CaScales *scales,
                   const QSize &whole, const QRect &wanted);

// The steps of the stage, for its own use and its tests.
namespace lens {

// An edge sample for the chromatic-aberration estimate.
struct CaSample
{
    float x = 0; // pixel centre
    float y = 0;
    float dirX = 0; // unit vector from the image centre
    float dirY = 0;
    float gradient = 0; // green one pixel outwards minus one pixel inwards
    float weight = 0; // |gradient| * distance / half-diagonal
};

// A hue range in degrees and its strength 0..1.
struct DefringeRange
{
    float hueLow = 0;
    float hueHigh = 0;
    float amount = 0;
};

// How the aberration correction and defringing keep the values they read
// while they write the image in place: in planes of the image's size, or in
// windows of rows that slide down the image band by band, a band being a
// quarter of its rows. The pixels come out the same; planes are faster,
// bands hold about a quarter of the memory. applyLensCorrections takes
// bands on a part of a larger picture (a region render), planes otherwise.
enum class Scratch { Planes, Bands };

// Scales red and blue about the centre to line their edges up with green.
// Images of 15 pixels or less in either side are left alone.
void removeChromaticAberration(pk::image::ImageBuffer &image, pk::image::CancelFlag cancel);
// The scales removeChromaticAberration applies to this image: none for
// images of 15 pixels or less in either side, too few edge samples, or when
// cancelled.
CaScales estimateChromaticAberration(const pk::image::ImageBuffer &image, pk::image::CancelFlag cancel);
// Scales red and blue about the centre of the picture by 1 + scale; with a
// part, image is that part of the larger picture it describes.
void resampleChromaticAberration(pk::image::ImageBuffer &image, const CaScales &scales,
                                 pk::image::CancelFlag cancel, const LensPart *part = nullptr,
                                 Scratch scratch = Scratch::Planes);
// Edge samples on a grid of at most about 600,000 positions, outside the
// middle fifth of the half-diagonal; at most 40,000 kept.
QList<CaSample> collectCaSamples(const pk::image::ImageBuffer &image);
// The relative radial scale of channel (0 red, 2 blue) against green; 0 when
// the correlation has no clear peak.
double estimateCaScale(const pk::image::ImageBuffer &image, int channel,
                       const QList<CaSample> &samples);
// The normalised correlation of green and channel gradients with the channel
// scaled radially by a shift of `shift` pixels at the half-diagonal.
double caCorrelation(double shift, int channel, const QList<CaSample> &samples,
                     const pk::image::ImageBuffer &image);
// caCorrelation for the 2n + 1 trial shifts (i - n) / 4 pixels, i = 0 .. 2n,
// computed together; equal to one call a shift up to the order of additions.
std::vector<double> caCorrelations(int n, int channel, const QList<CaSample> &samples,
                                   const pk::image::ImageBuffer &image);
// Catmull-Rom sample of one channel at pixel-centre coordinates (x, y),
// indices clamped to the image, the result clamped to its 16 taps.
float sampleBicubicClamped(const float *pixels, int width, int height, int channel,
                           float x, float y);
// Desaturates saturated pixels of the chosen hues next to strong edges.
void defringe(pk::image::ImageBuffer &image, const LensCorrections &lens, double radiusScale,
              pk::image::CancelFlag cancel, Scratch scratch = Scratch::Planes);
// amount 0..20 to 0..1; low and high (0..100, swapped when reversed) placed
// between baseHue and topHue degrees.
DefringeRange makeDefringeRange(double amount, double hueLow, double hueHigh, double baseHue,
                                double topHue);
// Brightens (positive amount) or darkens the corners by up to one stop;
// with a part, the corners are those of the larger picture.
void vignette(pk::image::ImageBuffer &image, const LensCorrections &lens,
              pk::image::CancelFlag cancel, const LensPart *part = nullptr);
// The half-width of defringing's window; 0 when defringing is off.
int defringeRadius(const LensCorrections &lens, double radiusScale);

} // namespace lens

} // namespace pk::develop::stages
