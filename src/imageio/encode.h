// Rendered images to file bytes: JPEG, PNG, TIFF and WebP in a chosen colour
// space and bit depth, with the photo's metadata embedded as the export asks,
// and the atomic write of those bytes to disk.
#pragma once

#include "imageio/imagemetadata.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QImage;

namespace pk::image {
class ImageBuffer;
}

namespace pk::imageio {

// How one image is encoded and which metadata it carries. A plain value,
// filled by the caller; the defaults are a quality-90 sRGB JPEG at 300 dpi
// with all metadata.
struct EncodeOptions
{
    // "jpeg" or "jpg", "png", "tiff" or "tif", "webp"; any case.
    QString format = QStringLiteral("jpeg");
    // JPEG and WebP quality, clamped to 1..100 when used.
    int quality = 90;
    // JPEG only: when above 0, the largest allowed file size in bytes.
    qint64 maxBytes = 0;
    // 16 gives 16-bit samples for PNG and TIFF; anything else 8 bits.
    int bitDepth = 8;
    // TIFF only, any case: "none", "lzw", "zip" or "deflate".
    QString tiffCompression = QStringLiteral("lzw");
    // "srgb", "adobergb", "displayp3", "prophoto" or "custom" (iccProfile); any case.
    QString colorSpace = QStringLiteral("srgb");
    QByteArray iccProfile;
    // ICC rendering intent 0..3; other values mean relative colorimetric.
    int intent = 1;
    // Pixels per inch; written only when above 0.
    double dpi = 300.0;
    ImageMetadata metadata;
    // 0 all metadata, 1 all except camera and location, 2 copyright only, 3 none.
    int metadataMode = 0;
    bool removeLocation = false;
    // Embedded in the XMP only with metadataMode 0.
    QJsonObject developSettings;
};

// The bytes of the image file the options describe; empty on failure with
// the reason in *error (when given). Reentrant: runs on the caller's thread
// and spreads pixel work over the global thread pool.
QByteArray encodeImage(const pk::image::ImageBuffer &buffer, const EncodeOptions &options,
                       QString *error = nullptr);
// encodeImage of a buffer the caller hands over and no longer needs: the
// float pixels are let go as soon as they are converted to the output's
// 8 or 16 bits, before the file is encoded. The buffer is left null.
QByteArray encodeImage(pk::image::ImageBuffer &&buffer, const EncodeOptions &options, QString *error = nullptr);

// encodeImage, then the bytes written to path through a save file: an
// existing file is replaced only when the whole new file is on disk, and is
// left untouched on any failure. False with the reason in *error.
bool writeImage(const pk::image::ImageBuffer &buffer, const QString &path, const EncodeOptions &options,
                QString *error = nullptr);
// writeImage of a buffer the caller hands over (see encodeImage).
bool writeImage(pk::image::ImageBuffer &&buffer, const QString &path, const EncodeOptions &options,
                QString *error = nullptr);

// The record an export carries for a metadata mode (see EncodeOptions); the
// pixel size, orientation and ICC fields are kept in every mode.
ImageMetadata exportMetadata(const ImageMetadata &source, int mode, bool removeLocation);

namespace detail {

// The image encoded by Qt's writer for the format ("jpeg", "png", "webp");
// quality -1 leaves the writer's default. JPEG is written optimised, and
// without chroma subsampling from quality 90 where the writer offers it.
QByteArray encodeWithQt(const QImage &image, const char *format, int quality, QString *error = nullptr);

} // namespace detail
} // namespace pk::imageio
