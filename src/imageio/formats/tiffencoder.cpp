// TIFF writing: strips are filled (with the horizontal predictor when
// compressed) and compressed in parallel, then laid out after the header with
// the directories behind them, so every offset is known before the directory
// is serialised. Uncompressed strips, whose sizes are known up front, are
// filled in parallel straight into the file: no strip copies, and the 4 GB
// check comes before any pixel work. The LZW coder keeps its string table in a
// fixed hash on the stack: no allocation per byte.
#include "imageio/formats/tiffencoder.h"

#include "image/parallelrows.h"
#include "imageio/imageiotext.h"

#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pk::imageio::detail {

namespace {

constexpr qint64 kStripBytes = 262144;
constexpr qint64 kMaxFileSize = 4294967280LL; // 0xFFFFFFF0

// The TIFF LZW string table and bit writer of one code stream.
class LzwCoder
{
public:
    // out must hold maxOutput(size) bytes for an input of size bytes.
    explicit LzwCoder(uchar *out) : m_out(out) { reset(); }

    // At most one 12-bit code per input byte, plus Clear codes (one per
    // 3,836 codes), the first and last codes and a final partial byte.
    static qsizetype maxOutput(qsizetype size) { return size * 3 / 2 + size / 1024 + 32; }
    qsizetype written() const { return m_written; }

    void encode(const uchar *data, qsizetype size)
    {
        put(kClear);
        if (size == 0) {
            put(kEnd);
            flush();
            return;
        }
        int current = data[0];
        for (qsizetype i = 1; i < size; ++i) {
            const int c = data[i];
            const qint32 key = (current << 8) | c;
            quint32 slot = slotOf(key);
            while (m_keys[slot] != -1 && m_keys[slot] != key)
                slot = (slot + 1) & kSlotMask;
            if (m_keys[slot] == key) {
                current = m_codes[slot];
                continue;
            }
            put(current);
            m_keys[slot] = key;
            m_codes[slot] = quint16(m_next);
            current = c;
            if (m_next == kLastCode) {
                put(kClear);
                reset();
            } else {
                ++m_next;
                if (m_next > (1 << m_width) - 1)
                    ++m_width;
            }
        }
        put(current);
        // The reader adds one more string after this code; keep the width in
        // step with it for the End of Information code.
        if (m_next == kLastCode) {
            put(kClear);
            m_width = 9;
        } else if (m_next + 1 > (1 << m_width) - 1) {
            ++m_width;
        }
        put(kEnd);
        flush();
    }

private:
    static constexpr int kClear = 256;
    static constexpr int kEnd = 257;
    static constexpr int kLastCode = 4093;
    static constexpr int kSlots = 8192;
    static constexpr quint32 kSlotMask = kSlots - 1;

    static quint32 slotOf(qint32 key) { return (quint32(key) * 2654435761u) >> 19; }

    void reset()
    {
        m_keys.fill(-1);
        m_next = 258;
        m_width = 9;
    }

    void put(int code)
    {
        m_bits = (m_bits << m_width) | quint32(code);
        m_pending += m_width;
        while (m_pending >= 8) {
            m_pending -= 8;
            m_out[m_written++] = uchar((m_bits >> m_pending) & 0xFF);
        }
        m_bits &= (1u << m_pending) - 1;
    }

    void flush()
    {
        if (m_pending > 0)
            m_out[m_written++] = uchar((m_bits << (8 - m_pending)) & 0xFF);
        m_pending = 0;
        m_bits = 0;
    }

    uchar *m_out;
    qsizetype m_written = 0;
    std::array<qint32, kSlots> m_keys;
    std::array<quint16, kSlots> m_codes{};
    int m_next = 258;
    int m_width = 9;
    quint32 m_bits = 0;
    int m_pending = 0;
};

// Rows y0..y1 of the image as strip samples: RGB, little-endian samples,
// each replaced by its difference to the previous pixel's when predicting.
void fillStrip(const QImage &image, int y0, int y1, qint64 rowBytes, bool deep, bool predict,
               uchar *out)
{
    const int width = image.width();
    for (int y = y0; y < y1; ++y) {
        uchar *dst = out + (y - y0) * rowBytes;
        if (!deep) {
            const uchar *src = image.constScanLine(y);
            if (!predict) {
                std::memcpy(dst, src, size_t(rowBytes));
                continue;
            }
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            for (qint64 i = 3; i < rowBytes; ++i)
                dst[i] = uchar(src[i] - src[i - 3]);
            continue;
        }
        const quint16 *src = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        if (!predict) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    qToLittleEndian<quint16>(src[4 * x + c], dst + 6 * x + 2 * c);
            continue;
        }
        quint16 prev[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const quint16 *p = src + 4 * x;
            uchar *d = dst + 6 * x;
            for (int c = 0; c < 3; ++c) {
                qToLittleEndian<quint16>(quint16(p[c] - prev[c]), d + 2 * c);
                prev[c] = p[c];
            }
        }
    }
}

} // namespace

QByteArray lzwEncode(QByteArrayView input)
{
    // Codes go into a worst-case scratch buffer through a plain pointer (no
    // capacity check per byte); the result is one copy of what was written.
    std::unique_ptr<uchar[]> scratch(new uchar[size_t(LzwCoder::maxOutput(input.size()))]);
    LzwCoder coder(scratch.get());
    coder.encode(reinterpret_cast<const uchar *>(input.data()), input.size());
    return QByteArray(reinterpret_cast<const char *>(scratch.get()), coder.written());
}

QByteArray encodeTiff(const QImage &image, const QString &compression, ExifDirectories directories,
                      const QByteArray &iccProfile, const QByteArray &xmpPacket, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };

    if (image.isNull()
        || (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGBX64))
        return fail(ImageIoText::tr("Unsupported pixel format for TIFF."));

    quint16 code = 0;
    if (compression == QLatin1StringView("none"))
        code = 1;
    else if (compression == QLatin1StringView("lzw"))
        code = 5;
    else if (compression == QLatin1StringView("zip") || compression == QLatin1StringView("deflate"))
        code = 8;
    else
        return fail(ImageIoText::tr("Unknown TIFF compression \"%1\".").arg(compression));

    const bool deep = image.format() == QImage::Format_RGBX64;
    const bool predict = code != 1;
    const int width = image.width();
    const int height = image.height();
    const qint64 rowBytes = qint64(width) * (deep ? 6 : 3);
    const int rowsPerStrip = int(std::max<qint64>(1, std::min<qint64>(kStripBytes / rowBytes, height)));
    const int stripCount = int((qint64(height) + rowsPerStrip - 1) / rowsPerStrip);

    // Uncompressed strips have known sizes: the directory is laid out first
    // and the strips are filled straight into the file, with no strip copies.
    const bool direct = code == 1;
    std::vector<QByteArray> strips(direct ? 0 : static_cast<size_t>(stripCount));
    std::atomic<bool> outOfMemory{false};
    if (!direct) {
        // Each worker writes only its own strips; an allocation failure on a
        // pool thread must not escape it, so it is noted and reported here.
        pk::image::parallelForRows(stripCount, [&](int begin, int end) {
            try {
                for (int s = begin; s < end && !outOfMemory.load(std::memory_order_relaxed); ++s) {
                    const int y0 = s * rowsPerStrip;
                    const int y1 = std::min(y0 + rowsPerStrip, height);
                    QByteArray raw(qsizetype((y1 - y0) * rowBytes), Qt::Uninitialized);
                    fillStrip(image, y0, y1, rowBytes, deep, predict, reinterpret_cast<uchar *>(raw.data()));
                    if (code == 5) {
                        strips[size_t(s)] = lzwEncode(raw);
                    } else {
                        const QByteArray z = qCompress(raw, 6);
                        strips[size_t(s)] = z.size() > 4 ? z.sliced(4) : QByteArray();
                    }
                }
            } catch (const std::bad_alloc &) {
                outOfMemory.store(true);
            }
        });
        if (outOfMemory.load())
            return fail(ImageIoText::tr("Not enough memory to encode the image."));
    }

    QList<quint32> offsets;
    QList<quint32> counts;
    offsets.reserve(stripCount);
    counts.reserve(stripCount);
    qint64 at = 8;
    for (int s = 0; s < stripCount; ++s) {
        const qint64 length = direct ? qint64(std::min(rowsPerStrip, height - s * rowsPerStrip)) * rowBytes
                                     : qint64(strips[size_t(s)].size());
        offsets.append(quint32(at));
        counts.append(quint32(length));
        at += length + (length & 1);
    }
    const qint64 directoryOffset = at;

    // The file is little-endian throughout, whatever the caller's directories say.
    directories.ifd0.littleEndian = directories.exif.littleEndian = directories.gps.littleEndian = true;
    Ifd &ifd0 = directories.ifd0;
    const quint16 bits = deep ? 16 : 8;
    ifd0.setLong(256, quint32(width));
    ifd0.setLong(257, quint32(height));
    ifd0.setShorts(258, {bits, bits, bits});
    ifd0.setShort(259, code);
    ifd0.setShort(262, 2);
    ifd0.setLongs(273, offsets);
    ifd0.setShort(274, 1);
    ifd0.setShort(277, 3);
    ifd0.setLong(278, quint32(rowsPerStrip));
    ifd0.setLongs(279, counts);
    ifd0.setShort(284, 1);
    if (predict)
        ifd0.setShort(317, 2);
    else
        ifd0.remove(317);
    if (!xmpPacket.isEmpty())
        ifd0.setBytes(700, 1, xmpPacket);
    if (!iccProfile.isEmpty())
        ifd0.setBytes(34675, 7, iccProfile);

    const qint64 estimated = directoryOffset + byteSize(directories.gps) + byteSize(directories.exif)
        + byteSize(ifd0) + 64;
    if (estimated > kMaxFileSize)
        return fail(ImageIoText::tr("The image is too large for a TIFF file (4 GB limit)."));

    try {
        const QByteArray tail = serializeDirectories(directories, directoryOffset);
        QByteArray out(qsizetype(directoryOffset + tail.size()), Qt::Uninitialized);
        char *base = out.data();
        std::memcpy(base, "II\x2A\x00", 4);
        qToLittleEndian<quint32>(quint32(directoryOffset), base + 4);
        if (direct) {
            pk::image::parallelForRows(stripCount, [&](int begin, int end) {
                for (int s = begin; s < end; ++s) {
                    const int y0 = s * rowsPerStrip;
                    const int y1 = std::min(y0 + rowsPerStrip, height);
                    uchar *dst = reinterpret_cast<uchar *>(base) + offsets[s];
                    fillStrip(image, y0, y1, rowBytes, deep, false, dst);
                    if (counts[s] & 1)
                        dst[counts[s]] = 0;
                }
            });
        } else {
            for (int s = 0; s < stripCount; ++s) {
                QByteArray &strip = strips[size_t(s)];
                std::memcpy(base + offsets[s], strip.constData(), size_t(strip.size()));
                if (strip.size() & 1)
                    base[offsets[s] + strip.size()] = 0;
                strip = QByteArray(); // release as we go: peak memory stays near one file
            }
        }
        std::memcpy(base + directoryOffset, tail.constData(), size_t(tail.size()));
        return out;
    } catch (const std::bad_alloc &) {
        return fail(ImageIoText::tr("Not enough memory to encode the image."));
    }
}

} // namespace pk::imageio::detail
