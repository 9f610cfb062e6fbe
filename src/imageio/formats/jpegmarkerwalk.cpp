// One walk over JPEG marker segments for the readers that check framing; each
// reader decides what a stop means for it (the length check accepts anything
// but a damaged length, the completeness check only the end marker).
#include "imageio/formats/jpegmarkerwalk.h"

namespace pk::imageio::detail {

JpegMarkerStop walkJpegMarkers(const uchar *data, qint64 size, qint64 pos)
{
    for (;;) {
        if (pos >= size)
            return {JpegMarkerStop::DataEnds, pos};
        if (data[pos] != 0xFF)
            return {JpegMarkerStop::NotAMarker, pos};
        if (size - pos < 2)
            return {JpegMarkerStop::DataEnds, pos};
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // a fill byte before the marker
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            return {JpegMarkerStop::EndOfImage, pos};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (size - pos < 4)
            return {JpegMarkerStop::BadLength, pos};
        const qint64 length = (qint64(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || length > size - pos - 2)
            return {JpegMarkerStop::BadLength, pos};
        pos += 2 + length;
        if (marker == 0xDA)
            return {JpegMarkerStop::StartOfScan, pos};
    }
}

} // namespace pk::imageio::detail
