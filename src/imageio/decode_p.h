// Decode internals shared by the ordinary and raw decoders and their tests:
// the reduced-size JPEG path, the pixel cap and Qt's allocation limit.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace pk::imageio {

struct DecodeOptions;
struct DecodedImage;

namespace detail {

// The non-raw path of decode; may throw (decode catches).
DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options);

// The bytes decoded by Qt's reader at the smallest size that still covers
// bound (JPEG by DCT scaling at 1/8, 1/4 or 1/2), turned by orientation. An
// invalid or empty bound means 1 x 1 for JPEG (the 1/8 decode) and 256 x 256
// otherwise. Null when the bytes cannot be read or claim more pixels than
// may be decoded. The bytes are not copied and only read during the call.
QImage decodeScaled(const char *data, qint64 size, const QSize &bound, int orientation, bool isJpeg);

// The reduced-size JPEG rule: the largest DCT reduction (8, 4, 2) of the
// stored size that still covers bound, or the stored size when none does.
QSize reducedJpegSize(const QSize &stored, const QSize &bound);

// Raises Qt's image reader allocation limit to 8192 MB once per process
// (a limit of 0, no limit, is left alone).
void raiseAllocationLimit();

// True when width x height exceeds the most pixels any decode accepts
// (400 megapixels); such files are refused before allocating.
bool exceedsPixelCap(qint64 width, qint64 height);

} // namespace detail

} // namespace pk::imageio
