// Builds the EXIF directories of exported files from a metadata record. Only
// what the record holds is written; title, keywords and label travel in XMP.
#include "imageio/formats/exifbuilder.h"

#include "imageio/imagemetadata.h"

#include <QDateTime>

#include <cmath>

namespace pk::imageio::detail {

namespace {

constexpr double kMaxIso = 4000000000.0;

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Degrees, minutes and seconds of the magnitude of a coordinate.
QList<double> degreesMinutesSeconds(double value)
{
    const double v = std::fabs(value);
    const double d = std::floor(v);
    const double m = std::floor((v - d) * 60.0);
    const double s = std::max(0.0, ((v - d) * 60.0 - m) * 60.0);
    return {d, m, s};
}

} // namespace

ExifDirectories buildExifDirectories(const ImageMetadata &metadata, QSize pixelSize, double dpi,
                                     bool srgb, bool resolutionOnly, bool littleEndian)
{
    ExifDirectories dirs;
    dirs.ifd0.littleEndian = dirs.exif.littleEndian = dirs.gps.littleEndian = littleEndian;

    Ifd &ifd0 = dirs.ifd0;
    if (dpi > 0.0) {
        ifd0.setRational(282, dpi);
        ifd0.setRational(283, dpi);
        ifd0.setShort(296, 2);
    }
    if (resolutionOnly)
        return dirs;

    ifd0.setShort(274, 1);
    ifd0.setAscii(305, QStringLiteral("Pelkamor Orlenta"));
    ifd0.setAscii(270, metadata.description);
    ifd0.setAscii(271, metadata.make);
    ifd0.setAscii(272, metadata.model);
    ifd0.setAscii(315, metadata.creator);
    ifd0.setAscii(33432, metadata.rights);
    if (metadata.rating >= 1 && metadata.rating <= 5)
        ifd0.setShort(18246, quint16(metadata.rating));

    Ifd &exif = dirs.exif;
    exif.setBytes(36864, 7, QByteArrayLiteral("0232"));
    exif.setShort(40961, srgb ? 1 : 65535);
    if (pixelSize.isValid()) {
        exif.setLong(40962, quint32(pixelSize.width()));
        exif.setLong(40963, quint32(pixelSize.height()));
    }
    if (metadata.exposureTime > 0.0)
        exif.setRational(33434, metadata.exposureTime);
    if (metadata.fNumber > 0.0)
        exif.setRational(33437, metadata.fNumber);
    if (metadata.iso > 0.0) {
        const double iso = std::min(std::round(metadata.iso), kMaxIso);
        const quint32 n = quint32(iso);
        exif.setShort(34855, quint16(std::min<quint32>(n, 65535)));
        // Sensitivities beyond the SHORT tag's range go into the
        // recommended exposure index, as EXIF 2.3 provides.
        if (n >= 65535) {
            exif.setShort(34864, 2);
            exif.setLong(34866, n);
        }
    }
    const QDateTime &time = metadata.captureTime;
    if (time.isValid()) {
        const QDate date = time.date();
        const QTime clock = time.time();
        const QString text = QStringLiteral("%1:%2:%3 %4:%5:%6")
                                 .arg(date.year(), 4, 10, QLatin1Char('0'))
                                 .arg(two(date.month()), two(date.day()), two(clock.hour()),
                                      two(clock.minute()), two(clock.second()));
        exif.setAscii(36867, text);
        exif.setAscii(36868, text);
        if (clock.msec() != 0)
            exif.setAscii(37521, QStringLiteral("%1").arg(clock.msec(), 3, 10, QLatin1Char('0')));
        // Only an offset the photo's own metadata gave is written: the
        // program's capture times are wall clocks marked as UTC, and a
        // "+00:00" would claim a zone the camera never named.
        if (capturedWithOffset(time)) {
            const int offset = time.offsetFromUtc();
            const int minutes = std::abs(offset) / 60;
            exif.setAscii(36881, QStringLiteral("%1%2:%3")
                                     .arg(offset >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
                                     .arg(two(minutes / 60), two(minutes % 60)));
        }
    }
    const bool exposureData = metadata.exposureTime > 0.0 || metadata.fNumber > 0.0 || metadata.iso > 0.0;
    if (exposureData || metadata.exposureBias != 0.0)
        exif.setSRational(37380, metadata.exposureBias);
    if (exposureData || metadata.flashFired)
        exif.setShort(37385, metadata.flashFired ? 1 : 0);
    if (metadata.focalLength > 0.0)
        exif.setRational(37386, metadata.focalLength);
    if (metadata.focalLength35 > 0.0)
        exif.setShort(41989, quint16(std::min(std::round(metadata.focalLength35), 65535.0)));
    exif.setAscii(42033, metadata.serialNumber);
    exif.setAscii(42036, metadata.lens);

    if (metadata.hasGps) {
        Ifd &gps = dirs.gps;
        gps.setBytes(0, 1, QByteArray::fromHex("02030000"));
        gps.setAscii(1, metadata.latitude < 0.0 ? QStringLiteral("S") : QStringLiteral("N"));
        gps.setRationals(2, degreesMinutesSeconds(metadata.latitude));
        gps.setAscii(3, metadata.longitude < 0.0 ? QStringLiteral("W") : QStringLiteral("E"));
        gps.setRationals(4, degreesMinutesSeconds(metadata.longitude));
        // The record keeps 0 for a position without altitude: writing it
        // would put the photo at sea level.
        if (metadata.altitude != 0.0 && std::isfinite(metadata.altitude)) {
            gps.setBytes(5, 1, QByteArray(1, metadata.altitude < 0.0 ? '\1' : '\0'));
            gps.setRational(6, std::fabs(metadata.altitude));
        }
    }
    return dirs;
}

QByteArray exifBlock(const ImageMetadata &metadata, QSize pixelSize, double dpi, bool srgb,
                     bool littleEndian)
{
    return exifTiffBlock(buildExifDirectories(metadata, pixelSize, dpi, srgb, false, littleEndian),
                         littleEndian);
}

} // namespace pk::imageio::detail
