// Decoding of ordinary image files through Qt's image reader: reduced-size
// JPEG decoding by DCT scaling, embedded profiles into the working space,
// EXIF orientation, and the size guard that refuses decompression bombs.
#include "imageio/decode.h"

#include "imageio/orientation.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <mutex>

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

} // namespace pk::imageio::detail
