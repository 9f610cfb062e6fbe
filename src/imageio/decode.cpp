// The decode entry point and quick thumbnails. Raw files go to the LibRaw
// front end; other files are read by Qt's image reader with reduced-size JPEG
// decoding (DCT scaling), their embedded profile and EXIF orientation, behind
// a pixel cap that refuses decompression bombs before anything is allocated.
#include "imageio/decode.h"
#include "imageio/decode_p.h"

#include "imageio/colorspaces.h"
#include "imageio/decodedimage.h"
#include "imageio/extensions.h"
#include "imageio/filecontents.h"
#include "imageio/formats/cancelcheck.h"
#include "imageio/formats/metadataprobe.h"
#include "imageio/orientation.h"
#include "imageio/rawdecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>

namespace pk::imageio::detail {

namespace {

// A read-only QBuffer over bytes that stay owned by the caller.
class ByteView
{
public:
    ByteView(const char *data, qint64 size)
        : m_bytes(QByteArray::fromRawData(data, qsizetype(size)))
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
    }
    QIODevice *device() { return &m_buffer; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
};

} // namespace

bool exceedsPixelCap(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height > 400'000'000;
}

void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int limit = QImageReader::allocationLimit();
        if (limit != 0 && limit < 8192)
            QImageReader::setAllocationLimit(8192);
    });
}

QSize reducedJpegSize(const QSize &stored, const QSize &bound)
{
    const qint64 w = stored.width();
    const qint64 h = stored.height();
    for (int shift = 3; shift >= 1; --shift) {
        const qint64 d = qint64(1) << shift;
        const qint64 cw = (w + d - 1) >> shift;
        const qint64 ch = (h + d - 1) >> shift;
        if (cw >= bound.width() && ch >= bound.height())
            return QSize(int(cw), int(ch));
    }
    return stored;
}

QImage decodeScaled(const char *data, qint64 size, const QSize &bound, int orientation, bool isJpeg)
{
    if (!data || size <= 0)
        return QImage();
    raiseAllocationLimit();
    ByteView view(data, size);
    QImageReader reader(view.device(), QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();

    QSize target = bound;
    if (!target.isValid() || target.isEmpty())
        target = isJpeg ? QSize(1, 1) : QSize(256, 256);
    if (orientation >= 5 && orientation <= 8)
        target.transpose();

    const QSize stored = reader.size();
    if (exceedsPixelCap(stored.width(), stored.height()))
        return QImage();
    if (stored.isValid() && !stored.isEmpty()) {
        if (isJpeg) {
            const QSize reduced = reducedJpegSize(stored, target);
            if (reduced != stored)
                reader.setScaledSize(reduced);
        } else {
            const double m = std::max(double(target.height()) / stored.height(),
                                      double(target.width()) / stored.width());
            if (m < 1.0)
                reader.setScaledSize(QSize(std::max(1, int(std::ceil(stored.width() * m))),
                                           std::max(1, int(std::ceil(stored.height() * m)))));
        }
    }
    return orientedImage(reader.read(), orientation);
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("pk::imageio", text);
}

bool insideFile(const BlockRange &range, qint64 size)
{
    return range.length > 0 && range.offset >= 0 && range.offset <= size && range.length <= size - range.offset;
}

} // namespace

DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options)
{
    DecodedImage result;
    FileContents file(path);
    if (!file.opened) {
        result.error = tr("Cannot open %1: %2").arg(path, file.errorText);
        return result;
    }
    if (!file.data || file.size <= 0) {
        result.error = tr("%1 is empty.").arg(path);
        return result;
    }
    MetadataProbe probe;
    probeFile(file.data, file.size, false, probe);
    const int orientation = options.applyOrientation ? probe.exifMetadata.orientation : 1;
    const bool turned = orientation >= 5 && orientation <= 8;

    raiseAllocationLimit();
    ByteView view(file.data, file.size);
    QImageReader reader(view.device(), QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        result.error = tr("%1 cannot be read: %2").arg(path, reader.errorString());
        return result;
    }
    const QByteArray format = reader.format().toLower();
    QSize stored = reader.size();
    if (exceedsPixelCap(stored.width(), stored.height())) {
        result.error = tr("Not enough memory to decode %1.").arg(path);
        return result;
    }
    if ((format == "jpeg" || format == "jpg") && stored.isValid() && options.targetSize.isValid()
        && !options.targetSize.isEmpty()) {
        const QSize bound = turned ? options.targetSize.transposed() : options.targetSize;
        const QSize reduced = reducedJpegSize(stored, bound);
        if (reduced != stored)
            reader.setScaledSize(reduced);
    }
    if (checkCancelled(options, result))
        return result;
    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = tr("%1 cannot be read: %2").arg(path, reader.errorString());
        return result;
    }
    if (checkCancelled(options, result))
        return result;
    if (!stored.isValid() || stored.isEmpty())
        stored = image.size();

    QByteArray icc = probe.icc;
    if (icc.isEmpty() && image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        icc = image.colorSpace().iccProfile();
    const pk::image::ImageBuffer buffer = orientedBuffer(ColorSpaces::toWorkingSpace(image, icc), orientation);
    if (buffer.isNull()) {
        result.error = tr("Not enough memory to decode %1.").arg(path);
        return result;
    }
    result.image = buffer;
    result.fullSize = turned ? stored.transposed() : stored;
    result.scale = double(image.width()) / double(stored.width());
    return result;
}

} // namespace pk::imageio::detail

namespace pk::imageio {

DecodedImage decode(const QString &path, const DecodeOptions &options)
{
    const bool raw = isRawFile(path);
    try {
        return raw ? detail::decodeRaw(path, options) : detail::decodeImageFile(path, options);
    } catch (const std::bad_alloc &) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error = detail::tr("Not enough memory to decode %1.").arg(path);
        return failed;
    } catch (const std::exception &e) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error = detail::tr("%1 cannot be decoded: %2").arg(path, QString::fromLocal8Bit(e.what()));
        return failed;
    } catch (...) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error = detail::tr("%1 cannot be decoded.").arg(path);
        return failed;
    }
}

QImage loadThumbnail(const QString &path, const QSize &bound)
{
    try {
        detail::FileContents file(path);
        if (!file.opened || !file.data || file.size <= 0)
            return QImage();
        const bool raw = isRawFile(path);
        detail::MetadataProbe probe;
        detail::probeFile(file.data, file.size, raw, probe);
        const int orientation = probe.exifMetadata.orientation;
        if (raw) {
            QImage thumb = detail::rawThumbnail(file.data, file.size);
            if (thumb.isNull() && detail::insideFile(probe.locations.preview, file.size)) {
                const QByteArray jpeg = QByteArray::fromRawData(file.data + probe.locations.preview.offset,
                                                                qsizetype(probe.locations.preview.length));
                thumb = detail::orientedImage(QImage::fromData(jpeg, "JPG"), orientation);
            }
            return thumb;
        }
        const bool jpeg = probe.container.kind == detail::ContainerMetadata::Jpeg;
        if (jpeg && detail::insideFile(probe.locations.thumbnail, probe.container.exif.size())) {
            const QByteArray bytes = QByteArray::fromRawData(
                probe.container.exif.data() + probe.locations.thumbnail.offset,
                qsizetype(probe.locations.thumbnail.length));
            const QImage thumb = detail::orientedImage(QImage::fromData(bytes, "JPG"), orientation);
            const bool tooSmall = bound.isValid() && !bound.isEmpty()
                && (thumb.width() < bound.width() || thumb.height() < bound.height());
            if (!thumb.isNull() && !tooSmall)
                return thumb;
        }
        return detail::decodeScaled(file.data, file.size, bound, orientation, jpeg);
    } catch (...) {
        return QImage();
    }
}

} // namespace pk::imageio
