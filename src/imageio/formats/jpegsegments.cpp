// JPEG metadata segments. The scanner walks marker segments up to the start
// of scan; the writer rebuilds the header with new metadata segments right
// after APP0 and copies the rest byte for byte; the reader reassembles ICC
// and Extended XMP chunks that may come in any order.
#include "imageio/formats/jpegsegments.h"

#include "imageio/formats/bytereader.h"
#include "imageio/imageiotext.h"

#include <QMap>

#include <algorithm>

namespace pk::imageio::detail {

namespace {

// The storage signatures of XMP in JPEG files, each with its NUL.
const QByteArrayView kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArrayView kExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);
// Both NULs belong to the signature, so the EXIF structure starts 6 bytes into the payload.
const QByteArrayView kExifSignature("Exif\0\0", 6);
const QByteArrayView kIccSignature("ICC_PROFILE\0", 12);
const QByteArrayView kPhotoshopSignature("Photoshop 3.0\0", 14);

// A segment's length field holds at most 65535 and counts its own 2 bytes. Less the 6-byte EXIF
// signature that leaves 65527.
constexpr qint64 kMaxExifBlock = 65527;
constexpr qint64 kMaxXmpPacket = 65502;
// 65535 less the 2 length bytes, the 12-byte signature, and one byte each for chunk number and
// chunk count.
constexpr qint64 kIccChunk = 65519;
constexpr qint64 kMaxIccProfile = 16707346; // 255 chunks of kIccChunk, plus one
// Each chunk also carries 75 bytes of signature, GUID, full length and offset, so its length field
// reaches 65077 at most.
constexpr qint64 kExtendedChunk = 65000;
constexpr qint64 kMaxExtendedXmp = 67108864;

// Skips the FF byte, the marker and the two length bytes. The segment must come from a scan of the
// same file, which guarantees end >= begin + 4.
QByteArrayView payloadOf(QByteArrayView file, const JpegSegment &s)
{
    return file.sliced(s.begin + 4, s.end - s.begin - 4);
}

// Sorts a segment by marker and signature together, because EXIF, XMP and Extended XMP share APP1.
// An APP1 or APP2 with another signature is Other, and so is APP13: the reader picks Photoshop
// data out of that kind by its marker, and the writer carries it over unchanged.
int classify(quint8 marker, QByteArrayView payload)
{
    if (marker == 0xE0)
        return JpegSegment::App0;
    if (marker == 0xE1) {
        if (payload.startsWith(kExifSignature))
            return JpegSegment::Exif;
        if (payload.startsWith(kXmpSignature))
            return JpegSegment::Xmp;
        if (payload.startsWith(kExtendedSignature))
            return JpegSegment::ExtendedXmp;
    }
    if (marker == 0xE2 && payload.startsWith(kIccSignature))
        return JpegSegment::Icc;
    return JpegSegment::Other;
}

// The length written counts itself, header and data but not the two marker bytes. It is cut to 16
// bits, so callers must keep header plus data within 65533 bytes; the size limits above see to
// that.
void appendSegment(QByteArray &out, quint8 marker, QByteArrayView header, QByteArrayView data)
{
    out.append(char(0xFF));
    out.append(char(marker));
    appendU16(out, quint16(2 + header.size() + data.size()), false);
    out.append(header);
    out.append(data);
}

// Copies whole segments, marker and length included, in their file order. Calling it once per kind
// is what regroups the header.
void appendSegmentsOfKind(QByteArray &out, const QByteArray &file,
                          const QList<JpegSegment> &segments, int kind)
{
    for (const JpegSegment &s : segments)
        if (s.kind == kind)
            out.append(file.constData() + s.begin, s.end - s.begin);
}

// The GUID a main XMP packet names in its HasExtendedXMP property, written
// as an attribute (HasExtendedXMP="...") or an element (>...<).
QByteArray namedExtendedGuid(const QByteArray &xmp)
{
    // A plain text search, not an XML parse: only the first occurrence counts, and if neither form
    // follows it the result is empty.
    const qsizetype at = xmp.indexOf("HasExtendedXMP");
    if (at < 0)
        return {};
    qsizetype pos = at + 14;
    while (pos < xmp.size() && QChar::isSpace(uchar(xmp[pos])))
        ++pos;
    if (pos >= xmp.size())
        return {};
    if (xmp[pos] == '=') {
        ++pos;
        while (pos < xmp.size() && QChar::isSpace(uchar(xmp[pos])))
            ++pos;
        if (pos >= xmp.size() || (xmp[pos] != '"' && xmp[pos] != '\''))
            return {};
        // The value must close with the same quote character that opened it; without one there is
        // no GUID.
        const char quote = xmp[pos];
        const qsizetype close = xmp.indexOf(quote, pos + 1);
        return close < 0 ? QByteArray() : xmp.mid(pos + 1, close - pos - 1).trimmed();
    }
    if (xmp[pos] == '>') {
        const qsizetype close = xmp.indexOf('<', pos + 1);
        return close < 0 ? QByteArray() : xmp.mid(pos + 1, close - pos - 1).trimmed();
    }
    return {};
}

} // namespace

// Each step leaves pos at or below size, so the subtractions below never go negative. Segments are
// appended only after their length has been checked, which lets callers slice them without further
// tests.
bool scanJpegSegments(QByteArrayView file, QList<JpegSegment> &segments, qint64 &sosOffset)
{
    segments.clear();
    sosOffset = -1;
    const auto *d = reinterpret_cast<const uchar *>(file.data());
    const qint64 size = file.size();
    if (size < 2 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qint64 pos = 2;
    for (;;) {
        if (size - pos < 2 || d[pos] != 0xFF)
            return false;
        // Skips fill bytes but stops while two bytes remain, so d[pos + 1] stays readable.
        // Afterwards pos is on the last FF, and fill bytes belong to no segment.
        while (d[pos + 1] == 0xFF && size - (pos + 1) >= 2)
            ++pos;
        const quint8 marker = d[pos + 1];
        if (marker == 0xDA) {
            sosOffset = pos;
            return true;
        }
        // The image ends before any scan, so there is no compressed data to keep.
        if (marker == 0xD9)
            return false;
        // These markers stand alone with no length field; reading one would take the next marker's
        // bytes for a length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (size - pos < 4)
            return false;
        const qint64 length = readU16BE(file.data() + pos + 2);
        // The length counts its own two bytes, so less than 2 is impossible. With pos 2 and length
        // 16 the segment ends at 20 and its payload is the 14 bytes from offset 6.
        if (length < 2 || length > size - pos - 2)
            return false;
        JpegSegment s;
        s.marker = marker;
        s.begin = pos;
        s.end = pos + 2 + length;
        s.kind = classify(marker, file.sliced(pos + 4, length - 2));
        segments.append(s);
        pos = s.end;
    }
}

bool writeJpegMetadata(const QByteArray &file, const QByteArray *exif, const QByteArray *xmp,
                       const QByteArray &extendedXmp, const QByteArray &guid,
                       const QByteArray *icc, QByteArray &out, QString *error)
{
    // Every failure leaves through here before `out` is assigned; error may be null.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QList<JpegSegment> segments;
    qint64 sos = -1;
    if (!scanJpegSegments(file, segments, sos))
        return fail(ImageIoText::tr("The file is not a complete JPEG image."));
    // All sizes are checked before anything is built, since appendSegment cannot report a length
    // that does not fit.
    if (exif && exif->size() > kMaxExifBlock)
        return fail(ImageIoText::tr("The EXIF block is too large for a JPEG file."));
    if (xmp && xmp->size() > kMaxXmpPacket)
        return fail(ImageIoText::tr("The XMP packet is too large for a JPEG file."));
    // The limit is one past the largest profile, hence >=: 255 chunks of 65519 bytes, 16707345 in
    // all, still pass.
    if (icc && icc->size() >= kMaxIccProfile)
        return fail(ImageIoText::tr("The colour profile is too large for a JPEG file."));

    QByteArray result;
    result.reserve(file.size() + (exif ? exif->size() : 0) + (xmp ? xmp->size() : 0)
                   + extendedXmp.size() + (icc ? icc->size() : 0) + 1024);
    result.append(char(0xFF));
    result.append(char(0xD8));
    // A JFIF APP0 has to follow SOI directly, so all APP0 segments go first even if the file had
    // them later.
    appendSegmentsOfKind(result, file, segments, JpegSegment::App0);

    if (!exif)
        appendSegmentsOfKind(result, file, segments, JpegSegment::Exif);
    else if (!exif->isEmpty())
        appendSegment(result, 0xE1, kExifSignature, *exif);

    // The main packet and its extension are kept or dropped together, because the packet names the
    // extension by GUID. An empty xmp therefore removes both.
    if (!xmp) {
        appendSegmentsOfKind(result, file, segments, JpegSegment::Xmp);
        appendSegmentsOfKind(result, file, segments, JpegSegment::ExtendedXmp);
    } else if (!xmp->isEmpty()) {
        appendSegment(result, 0xE1, kXmpSignature, *xmp);
        // The GUID field is exactly 32 bytes, and the reader finds the length and offset behind it
        // by fixed position. A longer GUID is cut and a shorter one filled with '0'.
        QByteArray paddedGuid = guid.left(32);
        paddedGuid.append(QByteArray(32 - paddedGuid.size(), '0'));
        // Each chunk repeats the full length and gives its own offset. For 150000 bytes the
        // offsets are 0, 65000 and 130000, the last chunk holding 20000 bytes. An empty extension
        // writes no segment.
        for (qint64 offset = 0; offset < extendedXmp.size(); offset += kExtendedChunk) {
            QByteArray header(kExtendedSignature.data(), kExtendedSignature.size());
            header += paddedGuid;
            appendU32(header, quint32(extendedXmp.size()), false);
            appendU32(header, quint32(offset), false);
            appendSegment(result, 0xE1, header,
                          QByteArrayView(extendedXmp).sliced(
                              offset, std::min(kExtendedChunk, extendedXmp.size() - offset)));
        }
    }

    if (!icc) {
        appendSegmentsOfKind(result, file, segments, JpegSegment::Icc);
    } else if (!icc->isEmpty()) {
        // Rounds up: a profile of 100000 bytes gives 2 chunks, of 65519 and 34481 bytes. Numbers
        // start at 1, and number and count take one byte each, which is why 255 chunks is the
        // limit.
        const qint64 chunks = (icc->size() + kIccChunk - 1) / kIccChunk;
        for (qint64 i = 0; i < chunks; ++i) {
            QByteArray header(kIccSignature.data(), kIccSignature.size());
            header.append(char(i + 1));
            header.append(char(chunks));
            appendSegment(result, 0xE2, header,
                          QByteArrayView(*icc).sliced(i * kIccChunk,
                                                      std::min(kIccChunk, icc->size() - i * kIccChunk)));
        }
    }

    appendSegmentsOfKind(result, file, segments, JpegSegment::Other);
    // Everything from the SOS marker to the end of the file is copied as it stands, including
    // later scans and bytes after the end marker.
    result.append(file.constData() + sos, file.size() - sos);
    // Assigned last, once nothing more is read from `file`.
    out = result;
    return true;
}

void readJpegMetadata(QByteArrayView file, ContainerMetadata &result)
{
    QList<JpegSegment> segments;
    qint64 sos = -1;
    // The result is ignored on purpose: a damaged file still gives the metadata of the segments
    // before the damage.
    scanJpegSegments(file, segments, sos);

    // The main packet first: it names the one Extended XMP GUID to assemble.
    for (const JpegSegment &s : segments) {
        // A segment with nothing after its signature leaves xmp empty, so the next one gets its
        // turn.
        if (s.kind == JpegSegment::Xmp && result.xmp.isEmpty())
            result.xmp = payloadOf(file, s).sliced(kXmpSignature.size()).toByteArray();
    }
    // Stays empty when the main packet names no GUID. No 32-byte GUID equals that, so the
    // extension chunks are then passed over.
    QByteArray wantedGuid = result.xmp.isEmpty() ? QByteArray() : namedExtendedGuid(result.xmp);
    const bool haveMain = !result.xmp.isEmpty();
    qint64 fullLength = -1;
    bool rejectedChunk = false;
    QList<std::pair<qint64, qint64>> covered; // [begin, end) of each assembled chunk

    QMap<int, QByteArrayView> iccChunks;
    QByteArray photoshop;
    for (const JpegSegment &s : segments) {
        const QByteArrayView payload = payloadOf(file, s);
        switch (s.kind) {
        case JpegSegment::Exif:
            // The first EXIF segment wins, even an empty one, since its view is not null. It is a
            // view into `file`, which must outlive the result.
            if (result.exif.isNull())
                result.exif = payload.sliced(kExifSignature.size());
            break;
        case JpegSegment::ExtendedXmp: {
            // The fixed part is 35 bytes of signature, 32 of GUID, 4 of full length and 4 of
            // offset; the chunk's text starts at 75.
            if (payload.size() < 75)
                break;
            const QByteArrayView guid = payload.sliced(35, 32);
            const qint64 full = readU32BE(payload.data() + 67);
            const qint64 offset = readU32BE(payload.data() + 71);
            const QByteArrayView chunk = payload.sliced(75);
            // The full length comes from the file and sets the size allocated below, so it is
            // capped first. The sum is taken in 64 bits and cannot wrap, which keeps the copy
            // inside the buffer.
            if (full < 1 || full > kMaxExtendedXmp || offset + chunk.size() > full) {
                // A left-out part of the named extension: what is assembled
                // is not all the file holds.
                rejectedChunk = rejectedChunk || (haveMain && guid == wantedGuid);
                break;
            }
            // With no main packet, the first chunk that passes the range check chooses the GUID.
            if (wantedGuid.isEmpty() && !haveMain)
                wantedGuid = guid.toByteArray();
            if (guid != wantedGuid)
                break;
            // The first accepted chunk fixes the length and allocates the whole buffer, filled
            // with spaces; chunks can then land in any order. One that claims another length is
            // left out.
            if (fullLength < 0) {
                fullLength = full;
                result.extendedXmp.insert(wantedGuid, QByteArray(full, ' '));
            } else if (full != fullLength) {
                rejectedChunk = rejectedChunk || haveMain;
                break;
            }
            QByteArray &data = result.extendedXmp[wantedGuid];
            std::copy(chunk.begin(), chunk.end(), data.begin() + offset);
            covered.append({offset, offset + chunk.size()});
            break;
        }
        case JpegSegment::Icc:
            if (payload.size() > 14) {
                const int sequence = uchar(payload[12]);
                // The chunk number is the map key, so chunks stored in the order 2, 1 are joined
                // as 1, 2. Of two with the same number the first is kept.
                if (!iccChunks.contains(sequence))
                    iccChunks.insert(sequence, payload.sliced(14));
            }
            break;
        default:
            // Resource data may run on from one APP13 segment into the next, so the payloads are
            // joined before being searched.
            if (s.marker == 0xED && payload.size() >= 14 && payload.startsWith(kPhotoshopSignature))
                photoshop.append(payload.sliced(14));
            // Frame headers are C0 to CF except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding). The payload starts with a precision byte, then height, then
            // width. The first frame with a non-zero width counts.
            if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8
                && s.marker != 0xCC && payload.size() >= 5 && result.width == 0) {
                result.height = readU16BE(payload.data() + 1);
                result.width = readU16BE(payload.data() + 3);
            }
            break;
        }
    }

    // Checks that the chunks cover the extension without a gap. With [0, 65000) and [130000,
    // 150000) the walk stops at 65000, short of 150000, so the extension is incomplete.
    if (haveMain && fullLength > 0) {
        std::sort(covered.begin(), covered.end());
        qint64 reached = 0;
        for (const auto &[begin, end] : std::as_const(covered)) {
            if (begin > reached)
                break;
            // Chunks may overlap, and a short one may lie inside an earlier one, so the end
            // reached must never move back.
            reached = std::max(reached, end);
        }
        result.extendedXmpIncomplete = rejectedChunk || reached < fullLength;
    } else {
        // rejectedChunk is set only with a main packet; it is true here when chunks of the named
        // extension turned up but none was accepted.
        result.extendedXmpIncomplete = rejectedChunk;
    }

    for (const QByteArrayView &chunk : std::as_const(iccChunks))
        result.icc.append(chunk);
    if (!photoshop.isEmpty()) {
        // The view points into the local `photoshop`, so the data is copied before that goes away.
        const QByteArrayView iptc = findIptcResource(photoshop);
        if (!iptc.isEmpty())
            result.iptc = iptc.toByteArray();
    }
}

int countJpegXmpPackets(QByteArrayView file)
{
    QList<JpegSegment> segments;
    qint64 sos = -1;
    scanJpegSegments(file, segments, sos);
    return int(std::count_if(segments.cbegin(), segments.cend(), [file](const JpegSegment &s) {
        // A bare signature holds no packet and is not counted, just as readJpegMetadata passes
        // over it.
        return s.kind == JpegSegment::Xmp && payloadOf(file, s).size() > kXmpSignature.size();
    }));
}

QByteArrayView findIptcResource(QByteArrayView resources)
{
    const char *d = resources.data();
    const qint64 size = resources.size();
    qint64 pos = 0;
    // The smallest block is 12 bytes: signature 4, id 2, empty name 2, data size 4. Padding can
    // carry pos past size; the difference then goes negative and ends the loop.
    while (size - pos >= 12) {
        if (QByteArrayView(d + pos, 4) != QByteArrayView("8BIM"))
            return {};
        const quint16 id = readU16BE(d + pos + 4);
        const qint64 nameLength = uchar(d[pos + 6]);
        // The name is a length byte plus text, padded to an even total: length 0 takes 2 bytes, 3
        // takes 4, and 4 takes 6.
        pos += 6 + ((1 + nameLength + 1) & ~qint64(1));
        if (size - pos < 4)
            return {};
        const qint64 dataSize = readU32BE(d + pos);
        pos += 4;
        if (dataSize > size - pos)
            return {};
        // The first match ends the search, and the view returned lies within `resources`.
        if (id == 0x0404)
            return QByteArrayView(d + pos, dataSize);
        // Data is padded to an even size too, but dataSize does not count the padding byte.
        pos += (dataSize + 1) & ~qint64(1);
    }
    return {};
}

} // namespace pk::imageio::detail
