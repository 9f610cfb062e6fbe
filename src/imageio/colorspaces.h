// Colour management over Little CMS 2: decoded images with their embedded
// profiles into the linear working space, rendered buffers out to output
// profiles, and the ICC bytes of the named output spaces.
#pragma once

#include "image/imagebuffer.h"

#include <QByteArray>
#include <QString>

class QImage;

namespace pk::imageio {

// Static functions only; no instances. The working space is linear light with
// sRGB primaries and a D65 white. The only shared state is the cache behind
// profileBytes, guarded by one mutex; every function may run on any thread.
// Failures are empty results (empty buffer, null image, empty bytes), never
// messages: callers word them. A profile that cannot be read on input is not
// an error: the image is taken as sRGB.
class ColorSpaces
{
public:
    // An lcms2 profile handle (cmsHPROFILE); the caller closes it.
    using ProfileHandle = void *;

    // The image (pixels encoded in the space of icc) as a working-space
    // buffer. Without a usable RGB or grey profile, or with one equivalent to
    // sRGB, the pixels are taken as sRGB. Empty for a null image or when the
    // buffer cannot be allocated. CMYK profiles are ignored (Qt has no CMYK
    // image format here; Qt converts CMYK JPEGs itself).
    static pk::image::ImageBuffer toWorkingSpace(const QImage &image, const QByteArray &icc);

    // The buffer in the output profile icc as an 8-bit Format_RGB888 image
    // (bitDepth <= 8) or a 16-bit Format_RGBX64 image whose fourth sample is
    // 65535. An empty icc or the sRGB output profile skips lcms2. Intents 0..3
    // are the ICC rendering intents; any other value is relative colorimetric.
    // Null for an empty buffer or a profile that is missing or not RGB.
    static QImage convertForOutput(const pk::image::ImageBuffer &buffer, const QByteArray &icc,
                                   int bitDepth, int intent);

    // The ICC bytes of a named output space ("srgb", "adobergb",
    // "displayp3", "prophoto"; exact, case-sensitive keys), the same bytes on
    // every call and every run. Empty for any other key. Thread-safe; each
    // known profile is built at most once per process.
    static QByteArray profileBytes(const QString &key);

    // The uncached builder behind profileBytes.
    static QByteArray buildProfile(const QString &key);

    // The trimmed description of a profile; empty when it has none or the
    // bytes are no profile.
    static QString profileDescription(const QByteArray &icc);

    // An lcms2 handle for the bytes, or null for fewer than 128 bytes or
    // bytes lcms2 cannot read.
    static ProfileHandle openProfile(const QByteArray &icc);

    // True when an RGB profile is close enough to sRGB (within 0.002 in
    // linear light on six test colours) for its transform to be skipped.
    static bool matchesSrgb(ProfileHandle profile);

    // The image composited over white into Format_RGBX64 when it has an alpha
    // channel, else unchanged. *deep tells whether the result should be
    // handled with 16 bits a sample.
    static QImage prepareForTransform(const QImage &image, bool *deep);
};

} // namespace pk::imageio
