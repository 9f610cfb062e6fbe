// IPTC-IIM reader: a bounded walk over datasets, skipping bytes that do not
// start a dataset, with extended lengths of up to four bytes.
#include "imageio/formats/iptc.h"

#include "imageio/formats/bytereader.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/imagemetadata.h"

namespace pk::imageio::detail {

namespace {
constexpr int kMaxSteps = 100000;
constexpr qint64 kMaxDatasetBytes = 1048576;
} // namespace

void readIptc(QByteArrayView bytes, ImageMetadata &metadata)
{
    const char *data = bytes.data();
    const qint64 size = bytes.size();
    QString title, caption, copyright;
    QStringList creators, keywords;

    qint64 pos = 0;
    // A dataset header takes five bytes: marker, record, dataset number and a two-byte length.
    for (int step = 0; step < kMaxSteps && size - pos >= 5; ++step) {
        if (uchar(data[pos]) != 0x1C) {
            ++pos;
            continue;
        }
        const int record = uchar(data[pos + 1]);
        const int dataset = uchar(data[pos + 2]);
        qint64 length = readU16BE(data + pos + 3);
        pos += 5;
        if (length & 0x8000) {
            // With the top bit set, the low bits count the length bytes that follow: 0x8004 with
            // 00 01 00 00 gives 65536.
            const qint64 lengthBytes = length & 0x7FFF;
            if (lengthBytes > 4 || lengthBytes > size - pos)
                break;
            length = 0;
            for (qint64 i = 0; i < lengthBytes; ++i)
                length = (length << 8) | uchar(data[pos + i]);
            pos += lengthBytes;
        }
        if (length > size - pos)
            break;
        // Other records and oversized datasets are passed over, but the position still advances by
        // their length.
        if (record == 2 && length < kMaxDatasetBytes) {
            const QString text = decodeText(QByteArrayView(data + pos, length));
            if (!text.isEmpty()) {
                switch (dataset) {
                case 5: title = text; break;
                case 25: keywords.append(text); break;
                case 80: creators.append(text); break;
                case 116: copyright = text; break;
                case 120: caption = text; break;
                default: break;
                }
            }
        }
        pos += length;
    }

    if (!title.isEmpty())
        metadata.title = title;
    if (!caption.isEmpty())
        metadata.description = caption;
    if (!copyright.isEmpty())
        metadata.rights = copyright;
    if (!creators.isEmpty())
        metadata.creator = creators.join(QStringLiteral(", "));
    if (!keywords.isEmpty()) {
        // Keywords found here replace the metadata's whole list and are not merged with it.
        keywords.removeDuplicates();
        metadata.keywords = keywords;
    }
}

} // namespace pk::imageio::detail
