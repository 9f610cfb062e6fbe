// Turning photo files into pixels: the one decode entry point, quick
// thumbnails, reduced-size decoding and the content fingerprint of a file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace pk::imageio {

struct DecodeOptions;
struct DecodedImage;

// Decodes any supported file into the linear working space: raw files
// through LibRaw, every other file through Qt's image reader and its
// embedded colour profile. Upright when options ask for it, reduced in size
// when the target allows. Never throws: every failure, allocation failures
// included, comes back as an empty image with a translated error. Reentrant;
// no locks.
DecodedImage decode(const QString &path, const DecodeOptions &options);

// A quick upright image for grids and lists: the embedded thumbnail or
// preview when there is one (raw files: whatever size it has; JPEG files:
// when it covers bound), else a reduced-size decode covering bound. Null on
// any failure; never throws.
QImage loadThumbnail(const QString &path, const QSize &bound);

// 40 lower-case hex digits of SHA-1 over the file size (8 bytes, least
// significant first), its first 64 KiB and its last 64 KiB; empty when the
// file cannot be read. For recognising duplicates only: it does not cover
// the middle of large files.
QByteArray fileFingerprint(const QString &path);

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
