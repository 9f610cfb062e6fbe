// PNG chunk reading and writing. Copied chunks keep their bytes and CRCs;
// new chunks are framed with a computed CRC. Compressed profiles and XMP are
// inflated with a cap so that a small file cannot claim huge memory.
#include "imageio/formats/pngchunks.h"

#include "imageio/formats/bytereader.h"
#include "imageio/formats/inflate.h"
#include "imageio/imageiotext.h"


#include <algorithm>
#include <array>
#include <cmath>

namespace pk::imageio::detail {

namespace {

const QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The length is given so that the closing NUL is part of the comparison; a longer keyword with the
// same beginning does not match.
const QByteArrayView kXmpKeyword("XML:com.adobe.xmp\0", 18);
// Caps on the inflated size in bytes, 32 MiB for a profile and 64 MiB for XMP.
constexpr qint64 kMaxIccInflated = 33554432;
constexpr qint64 kMaxXmpInflated = 67108864;
// PNG four-byte integers are limited to 2^31 - 1.
constexpr double kMaxPngInteger = 2147483647.0;

// The table for the reflected CRC-32 polynomial that PNG uses, built once on first use. Entry n is
// the effect of shifting the byte n through eight bit steps.
const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Skips the 4 length and 4 type bytes. The chunk must come from a scan of the same file, which has
// checked that its data lies inside.
QByteArrayView chunkData(QByteArrayView file, const PngChunk &c)
{
    return file.sliced(c.offset + 8, c.length);
}

bool isXmpText(QByteArrayView data)
{
    return data.startsWith(kXmpKeyword);
}

} // namespace

// The inversions on entry and exit cancel between calls, so a checksum can be continued: passing
// the CRC of the first part as crc gives the CRC of both parts together.
quint32 crc32(QByteArrayView bytes, quint32 crc)
{
    const auto &table = crcTable();
    quint32 c = ~crc;
    for (char ch : bytes)
        c = table[(c ^ uchar(ch)) & 0xFF] ^ (c >> 8);
    return ~c;
}

// True only once IEND is reached; bytes after it are not looked at. On damage `chunks` keeps what
// came before it. Stored CRCs are not compared.
bool scanPngChunks(QByteArrayView file, QList<PngChunk> &chunks)
{
    chunks.clear();
    if (!file.startsWith(kPngSignature))
        return false;
    const qint64 size = file.size();
    qint64 pos = 8;
    // Length, type and CRC take 12 bytes even in an empty chunk, so the subtraction in the length
    // check below cannot go negative.
    while (size - pos >= 12) {
        PngChunk c;
        c.length = readU32BE(file.data() + pos);
        c.type = file.sliced(pos + 4, 4).toByteArray();
        c.offset = pos;
        if (c.length > size - pos - 12)
            return false;
        chunks.append(c);
        if (c.type == "IEND")
            return true;
        pos += c.length + 12;
    }
    return false;
}

QByteArray pngChunk(const QByteArray &type, QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size() + 12);
    appendU32(out, quint32(data.size()), false);
    out.append(type);
    out.append(data);
    // The CRC covers type and data but not the length field.
    appendU32(out, crc32(data, crc32(type)), false);
    return out;
}

void readPngMetadata(QByteArrayView file, ContainerMetadata &result)
{
    QList<PngChunk> chunks;
    // The result is ignored on purpose: a file cut short still gives the metadata of its complete
    // chunks.
    scanPngChunks(file, chunks);
    for (const PngChunk &c : chunks) {
        const QByteArrayView data = chunkData(file, c);
        if (c.type == "IHDR" && data.size() >= 8) {
            const quint32 w = readU32BE(data.data());
            const quint32 h = readU32BE(data.data() + 4);
            // Sizes of 2^30 or more in either direction are not taken over; width and height then
            // keep their previous values.
            if (w < 0x40000000u && h < 0x40000000u) {
                result.width = w;
                result.height = h;
            }
        } else if (c.type == "iCCP" && result.icc.isEmpty()) {
            // A profile name has at most 79 bytes, so its NUL lies within the first 80. For the
            // name "ICC Profile" the NUL is at 11, the method byte at 12 and the stream at 13. The
            // size test below ensures that the method byte and at least one stream byte exist.
            qsizetype nameEnd = data.first(std::min<qsizetype>(80, data.size())).indexOf('\0');
            if (nameEnd < 0)
                nameEnd = 80;
            // The compression method byte, then more than one byte of stream.
            if (data.size() - nameEnd - 1 > 1 && data[nameEnd + 1] == 0) {
                QByteArray profile;
                // Inflates into a local, so a damaged stream leaves icc empty and a later iCCP
                // chunk can still supply it.
                if (inflateZlib(data.sliced(nameEnd + 2), kMaxIccInflated, profile))
                    result.icc = profile;
            }
        } else if (c.type == "eXIf" && result.exif.isNull()) {
            // A view into `file`, not a copy; the file's bytes must outlive the result.
            result.exif = data;
        } else if (c.type == "iTXt" && result.xmp.isEmpty() && data.size() >= 20
                   && isXmpText(data)) {
            // After the 18-byte keyword come the compression flag at 18, the method at 19, then
            // language and translated keyword, each ended by a NUL, then the text. With both
            // empty, the NULs are at 20 and 21 and the text starts at 22.
            const bool compressed = data[18] != 0;
            const qsizetype languageEnd = data.indexOf('\0', 20);
            if (languageEnd < 0)
                continue;
            const qsizetype translatedEnd = data.indexOf('\0', languageEnd + 1);
            if (translatedEnd < 0)
                continue;
            const QByteArrayView text = data.sliced(translatedEnd + 1);
            if (!compressed) {
                result.xmp = text.toByteArray();
            } else {
                QByteArray packet;
                if (inflateZlib(text, kMaxXmpInflated, packet))
                    result.xmp = packet;
            }
        }
    }
}

int countPngXmpChunks(QByteArrayView file)
{
    QList<PngChunk> chunks;
    scanPngChunks(file, chunks);
    return int(std::count_if(chunks.cbegin(), chunks.cend(), [file](const PngChunk &c) {
        // The same test by which writePngMetadata drops old packets, so this counts what a rewrite
        // would replace, including packets the reader cannot unpack.
        return c.type == "iTXt" && isXmpText(chunkData(file, c));
    }));
}

// For exif, xmp and icc a null pointer keeps the file's chunks, an empty array removes them and
// anything else replaces them. A dpi of 0 or less keeps the existing pHYs chunk.
bool writePngMetadata(const QByteArray &file, const QByteArray *exif, const QByteArray *xmp,
                      const QByteArray *icc, double dpi, QByteArray &out, QString *error)
{
    QList<PngChunk> chunks;
    // A successful scan holds at least IEND, so first() is valid when it is evaluated.
    if (!scanPngChunks(file, chunks) || chunks.first().type != "IHDR") {
        if (error)
            *error = ImageIoText::tr("The file is not a complete PNG image.");
        return false;
    }
    auto copy = [&](QByteArray &to, const PngChunk &c) {
        to.append(file.constData() + c.offset, c.length + 12);
    };

    QByteArray result;
    result.reserve(file.size() + (exif ? exif->size() : 0) + (xmp ? xmp->size() : 0)
                   + (icc ? icc->size() : 0) + 1024);
    result.append(kPngSignature);
    copy(result, chunks.first());

    // iCCP has to come before the palette and the image data, so it is written straight after
    // IHDR.
    if (icc && !icc->isEmpty()) {
        // qCompress prefixes the zlib stream with a 4-byte length.
        const QByteArray compressed = qCompress(*icc, 9);
        // The 11-character profile name, its NUL and the compression method 0.
        QByteArray data("ICC Profile\0\0", 13);
        data.append(QByteArrayView(compressed).sliced(4));
        result.append(pngChunk("iCCP", data));
    }
    if (dpi > 0) {
        // PNG stores pixels per metre: 300 dpi is 300 / 0.0254, rounded to 11811. The cap comes
        // before the cast to an integer. The same value serves both axes, and the unit byte 1
        // means metre.
        const double perMetre = std::min(std::round(dpi / 0.0254), kMaxPngInteger);
        QByteArray data;
        appendU32(data, quint32(perMetre), false);
        appendU32(data, quint32(perMetre), false);
        data.append(char(1));
        result.append(pngChunk("pHYs", data));
    }

    bool inserted = false;
    // Runs before every IDAT, but `inserted` lets only the first call write, so the new chunks
    // never split the run of image data.
    auto insertNewMetadata = [&] {
        if (inserted)
            return;
        inserted = true;
        if (exif && !exif->isEmpty())
            result.append(pngChunk("eXIf", *exif));
        if (xmp && !xmp->isEmpty()) {
            QByteArray data(kXmpKeyword.data(), kXmpKeyword.size());
            // Compression flag 0, method 0, and the NULs of an empty language tag and an empty
            // translated keyword; the packet follows uncompressed.
            data.append(QByteArrayView("\0\0\0\0", 4));
            data.append(*xmp);
            result.append(pngChunk("iTXt", data));
        }
    };

    const bool hasIdat = std::any_of(chunks.begin(), chunks.end(),
                                     [](const PngChunk &c) { return c.type == "IDAT"; });
    for (qsizetype i = 1; i < chunks.size(); ++i) {
        const PngChunk &c = chunks[i];
        if (c.type == (hasIdat ? "IDAT" : "IEND"))
            insertNewMetadata();
        // IHDR is already written, and IEND is added after the loop so that it comes last.
        if (c.type == "IHDR" || c.type == "IEND")
            continue;
        // sRGB, gAMA and cHRM also describe the colour space and could contradict the new profile,
        // so they go along with the old one, also when the profile is only removed.
        if (icc && (c.type == "iCCP" || c.type == "sRGB" || c.type == "gAMA" || c.type == "cHRM"))
            continue;
        if (dpi > 0 && c.type == "pHYs")
            continue;
        if (exif && c.type == "eXIf")
            continue;
        if (xmp && c.type == "iTXt" && isXmpText(chunkData(file, c)))
            continue;
        copy(result, c);
    }
    insertNewMetadata();
    // A fresh IEND closes the file; anything the source held after its own IEND is not carried
    // over.
    result.append(pngChunk("IEND", {}));
    out = result;
    return true;
}

} // namespace pk::imageio::detail
