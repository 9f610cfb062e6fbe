// The decode entry point and quick thumbnails. Raw files go to the LibRaw
// front end; other files are read by Qt's image reader with reduced-size JPEG
// decoding (DCT scaling), their embedded profile and EXIF orientation, behind
// a pixel cap that refuses decompression bombs before anything is allocated.
#include "imageio/decode.h"
#include "imageio/decode_p.h"

#include "image/hugepageimage.h"
#include "image/srgb.h"
#include "imageio/colorspaces.h"
#include "imageio/decodedimage.h"
#include "imageio/extensions.h"
#include "imageio/filecontents.h"
#include "imageio/formats/cancelcheck.h"
#include "imageio/formats/containerbounds.h"
#include "imageio/formats/jpegmarkerwalk.h"
#include "imageio/formats/metadataprobe.h"
#include "imageio/imageiotext.h"
#include "imageio/orientation.h"
#include "imageio/rawdecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace pk::imageio {

// The stored 8-bit picture of a decode, turned by nothing yet, and how it
// is shrunk into the working space.
struct PendingShrink
{
    QImage picture;
    QByteArray icc;
    int orientation = 1;
    QSize size;
    QString path;
};

} // namespace pk::imageio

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

bool exceedsMemory(qint64 bytes, quint64 available)
{
    return bytes > 0 && quint64(bytes) > available;
}

namespace {

// The figure tests set in place of the platform's; 0 when none is set.
std::atomic<quint64> g_availableMemoryOverride{0};

// Reads of up to this many bytes are neither checked against the memory
// available nor asked of a memory gate: reading the figure costs a small file
// read, and the many small reads of ordinary photos go on without waiting.
constexpr qint64 kUncheckedBytes = qint64(64) << 20;

} // namespace

GateHold::GateHold(const MemoryGate &gate)
    : m_gate(gate)
{
}

GateHold::~GateHold()
{
    if (m_held != 0 && m_gate.release)
        m_gate.release(m_held);
}

bool GateHold::asks() const
{
    return bool(m_gate.acquire);
}

bool GateHold::take(qint64 bytes)
{
    if (!m_gate.acquire || bytes <= kUncheckedBytes || m_held != 0)
        return true;
    if (!m_gate.acquire(quint64(bytes)))
        return false;
    m_held = quint64(bytes);
    return true;
}

void overrideAvailableMemory(quint64 bytes)
{
    g_availableMemoryOverride.store(bytes, std::memory_order_relaxed);
}

bool exceedsAvailableMemory(qint64 bytes)
{
    if (bytes <= kUncheckedBytes)
        return false;
    const quint64 forced = g_availableMemoryOverride.load(std::memory_order_relaxed);
    return exceedsMemory(bytes, forced != 0 ? forced : pk::platform::availableMemory());
}

qint64 imageDecodeBytes(const QSize &size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    // The decoded QImage (at most 8 bytes a pixel for the formats Qt's
    // readers give) and a converted copy of it.
    return qint64(size.width()) * size.height() * 16;
}

bool jpegComplete(const char *data, qint64 size)
{
    const auto *d = reinterpret_cast<const uchar *>(data);
    if (!d || size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qint64 pos = 2;
    for (;;) {
        const JpegMarkerStop stop = walkJpegMarkers(d, size, pos);
        if (stop.kind == JpegMarkerStop::EndOfImage)
            return true;
        if (stop.kind != JpegMarkerStop::StartOfScan)
            return false;
        pos = stop.at;
        // Entropy-coded data: it ends at the first 0xFF that is followed by
        // neither a stuffed zero, a restart marker nor another 0xFF.
        for (;;) {
            const void *found = std::memchr(d + pos, 0xFF, size_t(size - pos));
            if (!found)
                return false;
            pos = static_cast<const uchar *>(found) - d;
            if (size - pos < 2)
                return false;
            const uchar next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
}

QImage decodeEmbeddedJpeg(QByteArrayView bytes, const QSize &bound, QSize *stored)
{
    if (stored)
        *stored = QSize();
    if (bytes.size() <= 0)
        return QImage();
    raiseAllocationLimit();
    ByteView view(bytes.data(), bytes.size());
    QImageReader reader(view.device(), "jpeg");
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || exceedsPixelCap(size.width(), size.height()))
        return QImage();
    if (stored)
        *stored = size;
    QSize target = size;
    if (bound.isValid() && !bound.isEmpty()) {
        target = reducedJpegSize(size, bound);
        if (target != size)
            reader.setScaledSize(target);
    }
    if (exceedsAvailableMemory(imageDecodeBytes(target)))
        return QImage();
    return reader.read();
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
    if (stored.isEmpty() || bound.isEmpty())
        return stored;
    // The reduction must cover the photo fitted into the bound, not the bound
    // itself: 6000 x 4000 within 2560 x 2560 needs 2560 x 1706, which half
    // size (3000 x 2000) covers.
    const QSize fitted = stored.scaled(bound, Qt::KeepAspectRatio);
    const qint64 w = stored.width();
    const qint64 h = stored.height();
    for (int shift = 3; shift >= 1; --shift) {
        const qint64 d = qint64(1) << shift;
        const qint64 cw = (w + d - 1) >> shift;
        const qint64 ch = (h + d - 1) >> shift;
        if (cw >= fitted.width() && ch >= fitted.height())
            return QSize(int(cw), int(ch));
    }
    return stored;
}

namespace {

// The size in stored orientation that decodeScaled decodes to cover.
QSize scaledTarget(const QSize &bound, int orientation, bool isJpeg)
{
    QSize target = bound;
    if (!target.isValid() || target.isEmpty())
        target = isJpeg ? QSize(1, 1) : QSize(256, 256);
    if (orientation >= 5 && orientation <= 8)
        target.transpose();
    return target;
}

// The size Qt's reader makes of the picture the file's header declares:
// reduced for JPEG by DCT scaling, at full size for the other readers, which
// scale only afterwards. Invalid when the header cannot be read or declares
// more pixels than the cap, which the decode then refuses.
QSize headerDecodeSize(QIODevice *device, const QSize &target, bool isJpeg)
{
    QImageReader reader(device, QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || exceedsPixelCap(stored.width(), stored.height()))
        return QSize();
    return isJpeg ? reducedJpegSize(stored, target) : stored;
}

} // namespace

QImage decodeScaled(const char *data, qint64 size, const QSize &bound, int orientation, bool isJpeg)
{
    if (!data || size <= 0 || !declaredLengthsFit(QByteArrayView(data, qsizetype(size))))
        return QImage();
    raiseAllocationLimit();
    ByteView view(data, size);
    QImageReader reader(view.device(), QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();

    const QSize target = scaledTarget(bound, orientation, isJpeg);
    const QSize stored = reader.size();
    if (exceedsPixelCap(stored.width(), stored.height()))
        return QImage();
    if (stored.isValid() && !stored.isEmpty()) {
        QSize decoded = stored;
        if (isJpeg) {
            decoded = reducedJpegSize(stored, target);
            if (decoded != stored)
                reader.setScaledSize(decoded);
        } else {
            const double m = std::max(double(target.height()) / stored.height(),
                                      double(target.width()) / stored.width());
            if (m < 1.0) {
                // Qt's other readers decode at full size and scale afterwards.
                reader.setScaledSize(QSize(std::max(1, int(std::ceil(stored.width() * m))),
                                           std::max(1, int(std::ceil(stored.height() * m)))));
            }
        }
        if (exceedsAvailableMemory(imageDecodeBytes(decoded)))
            return QImage();
    }
    return orientedImage(reader.read(), orientation);
}

bool convertsRowByRow(const QImage &image, const QByteArray &icc, int orientation)
{
    if (!icc.isEmpty() || (orientation >= 5 && orientation <= 8))
        return false;
    return image.format() == QImage::Format_RGB32
        || (image.format() == QImage::Format_Grayscale8 && !image.colorSpace().isValid());
}

namespace {

bool insideFile(const BlockRange &range, qint64 size)
{
    return range.length > 0 && range.offset >= 0 && range.offset <= size && range.length <= size - range.offset;
}

// The stored 8-bit image (Qt's JPEG formats) in the working space, turned by
// orientation and shrunk to size band by band. Each band of upright rows is
// a strip of stored rows (or of stored columns, for the turned
// orientations) converted and turned by the very functions that convert and
// turn the whole image, pixel by pixel, so the result equals
// orientedBuffer(toWorkingSpace(image, icc), orientation).scaled(size) bit
// for bit while no full-size float image is ever made. Null on cancel or
// when memory runs out.
pk::image::ImageBuffer shrunkWorkingImage(const QImage &image, const QByteArray &icc, int orientation,
                                          const QSize &size, pk::image::CancelFlag cancel)
{
    const bool turned = orientation >= 5 && orientation <= 8;
    const bool upsideDown = orientation == 3 || orientation == 4;
    const bool fromRight = orientation == 7 || orientation == 8;
    const int width = image.width();
    const int height = image.height();
    const QImage::Format format = image.format();
    const int pixelBytes = image.depth() / 8;
    const uchar *const bits = image.constBits();
    const qsizetype bpl = image.bytesPerLine();
    const QSize upright = turned ? QSize(height, width) : QSize(width, height);
    return pk::image::ImageBuffer::shrunkFromRows(upright, size, [&](int first, int count) {
        if (pk::image::isCancelled(cancel))
            return pk::image::ImageBuffer();
        try {
            QImage strip;
            if (!turned) {
                const int top = upsideDown ? height - first - count : first;
                strip = QImage(bits + qsizetype(top) * bpl, width, count, bpl, format);
            } else {
                const int left = fromRight ? width - first - count : first;
                strip = QImage(count, height, format);
                if (strip.isNull())
                    return pk::image::ImageBuffer();
                uchar *const out = strip.bits();
                const qsizetype stripBpl = strip.bytesPerLine();
                for (int y = 0; y < height; ++y)
                    std::memcpy(out + y * stripBpl, bits + y * bpl + qsizetype(left) * pixelBytes,
                                std::size_t(count) * std::size_t(pixelBytes));
            }
            return orientedBuffer(ColorSpaces::toWorkingSpace(strip, icc), orientation);
        } catch (const std::bad_alloc &) {
            return pk::image::ImageBuffer();
        }
    });
}

// shrunkWorkingImage for an image that convertsRowByRow: each upright row
// is decoded from its stored row through the sRGB table straight into the
// shrinking worker's row, with no band between, so the result equals
// orientedBuffer(toWorkingSpace(image, icc), orientation).scaled(size) bit
// for bit. Null on cancel or when memory runs out.
pk::image::ImageBuffer shrunkWorkingRows(const QImage &image, int orientation, const QSize &size,
                                         pk::image::CancelFlag cancel)
{
    const bool mirrored = orientation == 2 || orientation == 3;
    const bool upsideDown = orientation == 3 || orientation == 4;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const int width = image.width();
    const int height = image.height();
    const uchar *const bits = image.constBits();
    const qsizetype bpl = image.bytesPerLine();
    const float *const decode = pk::image::srgbTables().decode8.data();
    try {
        return pk::image::ImageBuffer::shrunkFromEachRow(image.size(), size, [&](int y, float *out) {
            if (pk::image::isCancelled(cancel))
                return false;
            const uchar *const line = bits + qsizetype(upsideDown ? height - 1 - y : y) * bpl;
            // The stored column of upright column x is x, or width - 1 - x.
            const int start = mirrored ? width - 1 : 0;
            const int step = mirrored ? -1 : 1;
            if (grey) {
                for (int x = 0, s = start; x < width; ++x, s += step, out += 3)
                    out[0] = out[1] = out[2] = decode[line[s]];
            } else {
                const auto *words = reinterpret_cast<const quint32 *>(line);
                for (int x = 0, s = start; x < width; ++x, s += step, out += 3) {
                    const quint32 rgb = words[s];
                    out[0] = decode[(rgb >> 16) & 0xffu];
                    out[1] = decode[(rgb >> 8) & 0xffu];
                    out[2] = decode[rgb & 0xffu];
                }
            }
            return true;
        });
    } catch (const std::bad_alloc &) {
        return pk::image::ImageBuffer();
    }
}

// The working image of a pending shrink: row by row when the picture
// allows, else band by band. Null on cancel or when memory runs out.
pk::image::ImageBuffer shrinkPicture(const PendingShrink &pending, pk::image::CancelFlag cancel)
{
    return convertsRowByRow(pending.picture, pending.icc, pending.orientation)
               ? shrunkWorkingRows(pending.picture, pending.orientation, pending.size, cancel)
               : shrunkWorkingImage(pending.picture, pending.icc, pending.orientation, pending.size, cancel);
}

} // namespace

namespace {

// What decodeImageFile holds at its peak for a file, from its header alone.
struct ReadBytes
{
    // The file read whole.
    qint64 file = 0;
    // The working memory checked against the memory available.
    qint64 working = 0;
};

// ReadBytes of the file at path. The orientation is not known before the
// file is read, so a JPEG reduced for targetSize counts as the larger of its
// two reductions. No working memory when the header cannot be read or
// declares more pixels than the cap (the decode refuses those); nothing when
// the file cannot be opened.
ReadBytes imageReadBytes(const QString &path, const QSize &targetSize)
{
    QFile file;
    ReadBytes bytes;
    QString error;
    if (!openRegularFile(path, file, bytes.file, error))
        return {};
    QImageReader reader(&file, QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || exceedsPixelCap(stored.width(), stored.height()))
        return bytes;
    const QByteArray format = reader.format().toLower();
    QSize decoded = stored;
    if ((format == "jpeg" || format == "jpg") && targetSize.isValid() && !targetSize.isEmpty()) {
        const QSize upright = reducedJpegSize(stored, targetSize);
        const QSize turned = reducedJpegSize(stored, targetSize.transposed());
        decoded = qint64(upright.width()) * upright.height() >= qint64(turned.width()) * turned.height() ? upright
                                                                                                          : turned;
    }
    bytes.working = imageDecodeBytes(decoded) + qint64(decoded.width()) * decoded.height() * 12;
    return bytes;
}

} // namespace

DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options)
{
    DecodedImage result;
    // A decode that shares memory with other reads asks for it before the
    // file is read whole, which for a file of gigabytes is most of the cost;
    // one that could never fit is refused first rather than wait its turn.
    GateHold hold(options.memory);
    if (hold.asks()) {
        const ReadBytes need = imageReadBytes(path, options.targetSize);
        if (exceedsAvailableMemory(need.working)) {
            result.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
            return result;
        }
        if (!hold.take(need.file + need.working)) {
            result.error = ImageIoText::tr("Cancelled.");
            return result;
        }
    }
    FileContents file(path);
    if (!file.opened) {
        result.error = cannotOpenMessage(path, file.errorText);
        return result;
    }
    if (!file.data || file.size <= 0) {
        result.error = ImageIoText::tr("%1 is empty.").arg(path);
        return result;
    }
    if (!declaredLengthsFit(QByteArrayView(file.data, qsizetype(file.size)))) {
        // Qt's readers would allocate what the damaged length claims.
        result.error = ImageIoText::tr("%1 cannot be read: %2")
                           .arg(path, ImageIoText::tr("the file is damaged: it declares more data than it holds"));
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
        result.error = ImageIoText::tr("%1 cannot be read: %2").arg(path, reader.errorString());
        return result;
    }
    const QByteArray format = reader.format().toLower();
    QSize stored = reader.size();
    if (exceedsPixelCap(stored.width(), stored.height())) {
        result.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
        return result;
    }
    if ((format == "jpeg" || format == "jpg") && stored.isValid() && options.targetSize.isValid()
        && !options.targetSize.isEmpty()) {
        const QSize bound = turned ? options.targetSize.transposed() : options.targetSize;
        const QSize reduced = reducedJpegSize(stored, bound);
        if (reduced != stored)
            reader.setScaledSize(reduced);
    }
    const bool jpeg = format == "jpeg" || format == "jpg";
    if (jpeg && !jpegComplete(file.data, file.size)) {
        // Qt's reader would fill the missing part with grey and call it a
        // success, at the full cost of the claimed size.
        result.error = ImageIoText::tr("%1 cannot be read: %2")
                           .arg(path, ImageIoText::tr("the JPEG data ends before the image is complete"));
        return result;
    }
    if (stored.isValid() && !stored.isEmpty()) {
        const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : stored;
        // The decoded image, its converted copy and the working buffer.
        const qint64 working = imageDecodeBytes(decoded) + qint64(decoded.width()) * decoded.height() * 12;
        if (exceedsAvailableMemory(working)) {
            result.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
            return result;
        }
    }
    if (checkCancelled(options, result))
        return result;
    QImage image;
    if (jpeg && stored.isValid() && !stored.isEmpty()) {
        // Qt's JPEG reader fills an image of its own size and format in
        // place. Given one on huge pages it never touches the fresh small
        // pages of an image it would allocate itself, which costs several
        // times the decode.
        const QImage::Format own = reader.imageFormat();
        const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : stored;
        if (own == QImage::Format_RGB32 || own == QImage::Format_Grayscale8)
            image = pk::image::newHugePageImage(decoded.width(), decoded.height(), own);
    }
    if (!reader.read(&image) || image.isNull()) {
        result.error = ImageIoText::tr("%1 cannot be read: %2").arg(path, reader.errorString());
        return result;
    }
    if (checkCancelled(options, result))
        return result;
    if (!stored.isValid() || stored.isEmpty())
        stored = image.size();

    QByteArray icc = probe.icc;
    if (icc.isEmpty() && image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        icc = image.colorSpace().iccProfile();
    result.fullSize = turned ? stored.transposed() : stored;
    result.scale = double(image.width()) / double(stored.width());

    // A decode that is only to be shrunk is shrunk as it is converted.
    const QSize decoded = turned ? image.size().transposed() : image.size();
    QSize shrunk;
    if (options.shrinkTo && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_Grayscale8))
        shrunk = options.shrinkTo(decoded, result.facts());
    pk::image::ImageBuffer buffer;
    if (shrunk.width() >= 1 && shrunk.height() >= 1 && shrunk.width() < decoded.width()
        && shrunk.height() < decoded.height()) {
        PendingShrink pending{image, icc, orientation, shrunk, path};
        image = QImage();
        if (options.deferShrink) {
            result.shrunkFrom = decoded;
            result.pendingShrink = std::make_shared<const PendingShrink>(std::move(pending));
            return result;
        }
        buffer = shrinkPicture(pending, options.cancel);
        if (checkCancelled(options, result))
            return result;
        result.shrunkFrom = decoded;
    } else {
        buffer = orientedBuffer(ColorSpaces::toWorkingSpace(image, icc), orientation);
    }
    if (buffer.isNull()) {
        DecodedImage failed;
        failed.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
        return failed;
    }
    result.image = buffer;
    return result;
}

} // namespace pk::imageio::detail

namespace pk::imageio {

bool finishShrink(DecodedImage &decoded, pk::image::CancelFlag cancel)
{
    if (!decoded.pendingShrink)
        return !decoded.image.isNull();
    const std::shared_ptr<const PendingShrink> pending = std::exchange(decoded.pendingShrink, nullptr);
    try {
        decoded.image = detail::shrinkPicture(*pending, cancel);
    } catch (const std::bad_alloc &) {
        decoded.image = pk::image::ImageBuffer();
    }
    if (!decoded.image.isNull())
        return true;
    if (pk::image::isCancelled(cancel))
        decoded.error = ImageIoText::tr("Cancelled.");
    else
        decoded.error = ImageIoText::tr("Not enough memory to decode %1.").arg(pending->path);
    return false;
}

DecodedImage decode(const QString &path, const DecodeOptions &options)
{
    const bool raw = isRawFile(path);
    try {
        return raw ? detail::decodeRaw(path, options) : detail::decodeImageFile(path, options);
    } catch (const std::bad_alloc &) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
        return failed;
    } catch (const std::exception &e) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error =
            ImageIoText::tr("%1 cannot be decoded: %2").arg(path, QString::fromLocal8Bit(e.what()));
        return failed;
    } catch (...) {
        DecodedImage failed;
        failed.raw = raw;
        failed.error = ImageIoText::tr("%1 cannot be decoded.").arg(path);
        return failed;
    }
}

QImage loadThumbnail(const QString &path, const QSize &bound)
{
    return loadThumbnail(path, bound, MemoryGate());
}

QImage loadThumbnail(const QString &path, const QSize &bound, const MemoryGate &memory)
{
    try {
        // Read on demand: an embedded thumbnail or preview costs only the
        // reads of the headers and of its own bytes.
        detail::FileContents file(path, detail::FileContents::Reading::OnDemand);
        if (!file.opened || !file.data || file.size <= 0)
            return QImage();
        const bool raw = isRawFile(path);
        detail::MetadataProbe probe;
        detail::probeFile(file.data, file.size, file.loader(), raw, probe);
        const int orientation = probe.exifMetadata.orientation;
        // The request in stored orientation.
        QSize storedBound = bound;
        if (storedBound.isValid() && orientation >= 5 && orientation <= 8)
            storedBound.transpose();
        if (raw) {
            QImage thumb = detail::rawThumbnail(file.data, file.size, file.loader(), bound);
            const detail::BlockRange &preview = probe.locations.preview;
            if (thumb.isNull() && detail::insideFile(preview, file.size)
                && file.load(preview.offset, preview.length)) {
                const QByteArrayView jpeg(file.data + preview.offset, qsizetype(preview.length));
                thumb = detail::orientedImage(detail::decodeEmbeddedJpeg(jpeg, storedBound), orientation);
            }
            return thumb;
        }
        const bool jpeg = probe.container.kind == detail::ContainerMetadata::Jpeg;
        if (jpeg && detail::insideFile(probe.locations.thumbnail, probe.container.exif.size())) {
            const QByteArrayView bytes(probe.container.exif.data() + probe.locations.thumbnail.offset,
                                       qsizetype(probe.locations.thumbnail.length));
            QSize stored;
            const QImage thumb = detail::orientedImage(detail::decodeEmbeddedJpeg(bytes, storedBound, &stored),
                                                       orientation);
            const bool tooSmall = storedBound.isValid() && !storedBound.isEmpty()
                && (stored.width() < storedBound.width() || stored.height() < storedBound.height());
            if (!thumb.isNull() && !tooSmall)
                return thumb;
        }
        // The decode below reads the whole file into memory first; like the
        // decode's own working memory, that has to fit in what is available,
        // or a file of gigabytes costs gigabytes for a thumbnail.
        if (detail::exceedsAvailableMemory(file.size))
            return QImage();
        // Shared with the reads beside it, both are asked for before the
        // file is read: the decoded size comes from the file's header, and a
        // decode that could never fit is refused before it waits its turn.
        detail::GateHold hold(memory);
        if (hold.asks()) {
            file.file.seek(0);
            const qint64 decodeBytes = detail::imageDecodeBytes(
                detail::headerDecodeSize(&file.file, detail::scaledTarget(bound, orientation, jpeg), jpeg));
            if (detail::exceedsAvailableMemory(decodeBytes) || !hold.take(file.size + decodeBytes))
                return QImage();
        }
        if (!file.loadAll())
            return QImage();
        return detail::decodeScaled(file.data, file.size, bound, orientation, jpeg);
    } catch (...) {
        return QImage();
    }
}

} // namespace pk::imageio
