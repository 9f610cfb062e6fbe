// Encoding a rendered buffer: output colour space and depth, the metadata
// record an export carries, and per format the pixel encoding followed by the
// metadata containers (TIFF takes its directories directly). JPEG output can
// be held under a byte limit by bisecting the quality.
#include "imageio/encode.h"

#include "image/imagebuffer.h"
#include "imageio/colorspaces.h"
#include "imageio/filemetadata.h"
#include "imageio/formats/exifbuilder.h"
#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffencoder.h"
#include "imageio/formats/webpcontainer.h"
#include "imageio/formats/xmppacket.h"
#include "imageio/imageiotext.h"
#include "imageio/xmpmapping.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pk::imageio {

namespace {

// Turns a float buffer into the bytes of an image file. Both encodeImage overloads end in
// encodeOwned, which checks the request, converts the pixels through the output profile to an 8-
// or 16-bit QImage, derives one metadata record with exportMetadata and then branches by format.
// JPEG, PNG and WebP are first encoded by encodeWithQt, and a writer for each format then adds
// metadata and profile to the finished bytes; TIFF is written in one step. A failed step returns
// an empty array, and nothing is kept between calls.
constexpr int kJpegMaxSide = 65535;
constexpr int kWebpMaxSide = 16383;

// A resolution in dots per metre that fits QImage's int, whatever the dpi.
int dotsPerMetre(double dpi)
{
    // An inch is 0.0254 m, so 300 dpi is 11811.02 dots per metre, rounded to 11811.
    const double dpm = std::round(dpi / 0.0254);
    // Compared as double before the cast, because casting a double beyond int's range is
    // undefined.
    return dpm >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(dpm);
}

// The JPEG file at quality q: Qt's encoding with the metadata segments.
QByteArray jpegAt(const QImage &image, int quality, const QByteArray &exif, const QByteArray &xmp,
                  const QByteArray &extended, const QByteArray &guid, const QByteArray &icc, QString *error)
{
    const QByteArray encoded = detail::encodeWithQt(image, "jpeg", quality, error);
    if (encoded.isEmpty())
        return {};
    QByteArray out;
    // A byte limit is tested against this result, so the EXIF, XMP and profile segments count
    // towards it.
    if (!detail::writeJpegMetadata(encoded, &exif, &xmp, extended, guid, &icc, out, error))
        return {};
    return out;
}

} // namespace

ImageMetadata exportMetadata(const ImageMetadata &source, int mode, bool removeLocation)
{
    ImageMetadata out;
    // Modes 0 and 1 copy everything and take fields away, while mode 2 adds to a blank record. A
    // camera or location field added to ImageMetadata is therefore exported in mode 1 until it is
    // cleared here.
    if (mode == 0 || mode == 1) {
        out = source;
        if (mode == 1) {
            out.make.clear();
            out.model.clear();
            out.lens.clear();
            out.serialNumber.clear();
            out.focalLength = 0.0;
            out.focalLength35 = 0.0;
            out.fNumber = 0.0;
            out.exposureTime = 0.0;
            out.iso = 0.0;
            out.exposureBias = 0.0;
            out.flashFired = false;
            out.hasGps = false;
            out.latitude = 0.0;
            out.longitude = 0.0;
            out.altitude = 0.0;
        }
    } else if (mode == 2) {
        out.rights = source.rights;
    }
    if (mode != 1 && removeLocation) {
        out.hasGps = false;
        out.latitude = 0.0;
        out.longitude = 0.0;
        out.altitude = 0.0;
    }
    // Set after the branches because modes 2 and 3 start from a blank record.
    out.width = source.width;
    out.height = source.height;
    out.orientation = source.orientation;
    out.iccDescription = source.iccDescription;
    out.iccProfile = source.iccProfile;
    return out;
}

QByteArray detail::encodeWithQt(const QImage &image, const char *format, int quality, QString *error)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which must outlive it; declaring bytes first gives
    // that order of destruction.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (qstrcmp(format, "jpeg") == 0) {
        writer.setOptimizedWrite(true);
        // During a bisection the file size can jump between quality 89 and 90, where full chroma
        // sets in.
        if (quality >= 90 && writer.supportedSubTypes().contains(QByteArrayLiteral("444")))
            writer.setSubType(QByteArrayLiteral("444"));
    }
    if (!writer.write(image)) {
        if (error)
            *error = ImageIoText::tr("The image cannot be encoded: %1").arg(writer.errorString());
        return {};
    }
    return bytes;
}

namespace {

// encodeImage on its own handle of the pixels, which it lets go once they
// are converted: the caller's copy, if any, keeps them.
QByteArray encodeOwned(pk::image::ImageBuffer buffer, const EncodeOptions &options, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };

    if (buffer.isNull())
        return fail(ImageIoText::tr("There is no image to encode."));

    QString format = options.format.toLower();
    if (format == QLatin1StringView("jpg"))
        format = QStringLiteral("jpeg");
    else if (format == QLatin1StringView("tif"))
        format = QStringLiteral("tiff");
    const bool jpeg = format == QLatin1StringView("jpeg");
    const bool png = format == QLatin1StringView("png");
    const bool tiff = format == QLatin1StringView("tiff");
    const bool webp = format == QLatin1StringView("webp");
    // Tested before the conversion, so an oversized picture costs no pixel work. A side of exactly
    // 65,535 passes.
    if (jpeg && (buffer.width() > kJpegMaxSide || buffer.height() > kJpegMaxSide))
        return fail(ImageIoText::tr("The image is too large for a JPEG file (65,535 pixels per side)."));
    if (!jpeg && !png && !tiff && !webp)
        return fail(ImageIoText::tr("Unknown output format \"%1\".").arg(options.format));
    if (webp && (buffer.width() > kWebpMaxSide || buffer.height() > kWebpMaxSide))
        return fail(ImageIoText::tr("The image is too large for a WebP file (16,383 pixels per side)."));

    const QString space = options.colorSpace.toLower();
    QByteArray icc;
    if (space == QLatin1StringView("custom")) {
        // Only emptiness is checked here; a profile that cannot be used shows up as a null image
        // after the conversion.
        icc = options.iccProfile;
        if (icc.isEmpty())
            return fail(ImageIoText::tr("No colour profile was given for the custom colour space."));
    } else {
        icc = ColorSpaces::profileBytes(space);
        if (icc.isEmpty())
            return fail(ImageIoText::tr("Unknown colour space \"%1\".").arg(options.colorSpace));
    }
    // Decided by name alone: a custom profile that happens to describe sRGB does not count as sRGB
    // in the EXIF data.
    const bool srgb = space == QLatin1StringView("srgb");

    const int depth = (png || tiff) && options.bitDepth == 16 ? 16 : 8;
    QImage image = ColorSpaces::convertForOutput(buffer, icc, depth, options.intent);
    // From here on sizes must come from image, as buffer is null.
    buffer = pk::image::ImageBuffer();
    if (image.isNull())
        return fail(ImageIoText::tr("The colour profile cannot be used for output (an RGB profile is needed)."));

    // Zero, negative and NaN values all fail this test, so dotsPerMetre never has to cast a NaN.
    if (options.dpi > 0.0) {
        const int dpm = dotsPerMetre(options.dpi);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }

    const int mode = options.metadataMode;
    ImageMetadata record = exportMetadata(options.metadata, mode, options.removeLocation);
    // The record still holds the source photo's size and orientation. The output may differ in
    // size, and a copied orientation would make viewers turn the finished pixels again.
    record.width = image.width();
    record.height = image.height();
    record.orientation = 1;
    const QJsonObject develop = mode == 0 ? options.developSettings : QJsonObject();

    XmpPacket packet;
    QByteArray xmpText;
    QByteArray exif;
    // In mode 3 the packet, the text and the EXIF block stay empty, but the format writers still
    // run because the colour profile is embedded in every mode.
    if (mode != 3) {
        packet = metadataToXmp(record, develop, false);
        xmpText = serializeXmpPacket(packet, true);
        exif = detail::exifBlock(record, image.size(), options.dpi, srgb, true);
    }
    const int quality = std::clamp(options.quality, 1, 100);

    if (jpeg) {
        QByteArray main;
        QByteArray extended;
        QByteArray guid;
        // A JPEG segment's length field has 16 bits, so a large packet has to be spread over
        // several. The split does not depend on quality and is done once, ahead of the bisection.
        if (mode != 3 && !splitXmpForJpeg(packet, main, extended, guid, error))
            return {};
        // With a limit set, options.quality plays no part: the search covers 1 to 100.
        if (options.maxBytes <= 0)
            return jpegAt(image, quality, exif, main, extended, guid, icc, error);

        // Bisection on the quality: at most 7 encodes over 1..100, keeping
        // the best file that fits with its metadata.
        int lo = 1;
        int hi = 100;
        QByteArray best;
        while (lo <= hi) {
            // If 62 is the highest quality that fits, q runs 50, 75, 62, 68, 65, 63 and the file
            // from 62 is kept. This relies on size growing with quality; otherwise the result
            // still fits but may not be the best possible.
            const int q = (lo + hi) / 2;
            QByteArray file = jpegAt(image, q, exif, main, extended, guid, icc, error);
            // A failed encode ends the search even when an earlier file did fit.
            if (file.isEmpty())
                return {};
            if (file.size() > options.maxBytes) {
                hi = q - 1;
            } else {
                // Each file that fits has a higher quality than the one before, since lo has moved
                // past it, so overwriting keeps the best.
                best = std::move(file);
                lo = q + 1;
            }
        }
        // Reached when q went 50, 25, 12, 6, 3, 1 and even quality 1 was too large.
        if (best.isEmpty())
            return fail(ImageIoText::tr("The image cannot be made to fit in %1 bytes; reduce its size.")
                            .arg(options.maxBytes));
        return best;
    }

    if (png) {
        const QByteArray encoded = detail::encodeWithQt(image, "png", -1, error);
        if (encoded.isEmpty())
            return {};
        QByteArray out;
        if (!detail::writePngMetadata(encoded, &exif, &xmpText, &icc, options.dpi, out, error))
            return {};
        return out;
    }

    if (tiff) {
        // Mode 3 is passed on separately, because a stripped record looks the same as that of a
        // photo without metadata.
        const detail::ExifDirectories dirs =
            detail::buildExifDirectories(record, image.size(), options.dpi, srgb, mode == 3, true);
        return detail::encodeTiff(image, options.tiffCompression.toLower(), dirs, icc, xmpText, error);
    }

    // WebP is what remains after the format check above; a further format accepted there needs its
    // own branch before this line.
    const QByteArray encoded = detail::encodeWithQt(image, "webp", quality, error);
    if (encoded.isEmpty())
        return {};
    QByteArray out;
    if (!detail::writeWebpMetadata(encoded, exif, xmpText, icc, out, error))
        return {};
    return out;
}

} // namespace

QByteArray encodeImage(const pk::image::ImageBuffer &buffer, const EncodeOptions &options, QString *error)
{
    return encodeOwned(buffer, options, error);
}

QByteArray encodeImage(pk::image::ImageBuffer &&buffer, const EncodeOptions &options, QString *error)
{
    // The caller's buffer is emptied before any check, so it is null after a failure too. The
    // reset in encodeOwned then frees the pixels unless another handle shares them.
    return encodeOwned(std::exchange(buffer, pk::image::ImageBuffer()), options, error);
}

} // namespace pk::imageio
