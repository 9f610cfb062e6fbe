// Test helper: small real image files (JPEG, PNG, TIFF, WebP) written by Qt,
// with an EXIF block or an XMP packet put in through the container writers.
#pragma once

#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffdirectory.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QString>

namespace pk::test {

// A 24 x 16 gradient in sRGB (so that JPEG and PNG carry an ICC profile).
inline QImage xmpTestImage()
{
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Saves the test image in `format` ("jpg", "png", "tif", "webp") at path.
inline bool saveTestImage(const QString &path, const char *format)
{
    return xmpTestImage().save(path, format);
}

// An EXIF block with camera make and model, orientation and, when above 0,
// exposure time and f-number.
inline QByteArray exifBlock(const QString &make, const QString &model, int orientation,
    double exposureTime = 0.0, double fNumber = 0.0)
{
    pk::imageio::detail::ExifDirectories dirs;
    dirs.ifd0.setAscii(271, make);
    dirs.ifd0.setAscii(272, model);
    dirs.ifd0.setShort(274, quint16(orientation));
    if (exposureTime > 0.0)
        dirs.exif.setRational(33434, exposureTime);
    if (fNumber > 0.0)
        dirs.exif.setRational(33437, fNumber);
    return pk::imageio::detail::exifTiffBlock(dirs, true);
}

// The JPEG file at path rewritten with the given EXIF block and/or XMP
// packet (null keeps the file's own).
inline bool putJpegMetadata(const QString &path, const QByteArray *exif, const QByteArray *xmp,
    const QByteArray &extended = {}, const QByteArray &guid = {})
{
    QByteArray out;
    return pk::imageio::detail::writeJpegMetadata(
               readBytes(path), exif, xmp, extended, guid, nullptr, out)
        && writeBytes(path, out);
}

inline bool putPngMetadata(const QString &path, const QByteArray *exif, const QByteArray *xmp)
{
    QByteArray out;
    return pk::imageio::detail::writePngMetadata(readBytes(path), exif, xmp, nullptr, 0.0, out)
        && writeBytes(path, out);
}

} // namespace pk::test
