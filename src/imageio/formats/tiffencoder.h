// The TIFF writer: one chunky RGB image of 8 or 16 bits a sample in strips,
// uncompressed or compressed with LZW or Deflate behind the horizontal
// predictor, followed by the EXIF, GPS, XMP and ICC data it is given.
#pragma once

#include "imageio/formats/tiffdirectory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QImage;

namespace pk::imageio::detail {

// The bytes of a little-endian baseline TIFF file of `image`
// (Format_RGB888 gives 8 bits a sample, Format_RGBX64 16 bits; the fourth
// channel is dropped). `compression` is "none", "lzw", "zip" or "deflate",
// matched exactly. The image tags replace entries of the same tag in
// directories.ifd0; the other entries are kept. An empty ICC profile or XMP
// packet writes no such tag. Strips are encoded on the global thread pool;
// the call returns when the file is complete. Failure: empty bytes and
// *error (when given) says why; nothing partial is returned.
QByteArray encodeTiff(const QImage &image, const QString &compression, ExifDirectories directories,
                      const QByteArray &iccProfile, const QByteArray &xmpPacket,
                      QString *error = nullptr);

// One TIFF LZW code stream (Clear first, End of Information last, codes
// widened one code early as TIFF readers expect) of the input bytes.
QByteArray lzwEncode(QByteArrayView input);

} // namespace pk::imageio::detail
