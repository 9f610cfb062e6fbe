// WebP RIFF chunks. Sizes come from the first chunk that gives one (VP8X,
// lossy VP8 key frame or lossless VP8L header); writing rebuilds the file
// around the image chunks so that the VP8X flags match what is present.
#include "imageio/formats/webpcontainer.h"

#include "imageio/formats/bytereader.h"
#include "imageio/imageiotext.h"


namespace pk::imageio::detail {

namespace {

// Turns a RIFF container into a list of chunk positions and uses that list both to read metadata
// and to rebuild the file. The scanner checks each chunk against the container end, so the later
// steps can slice the file by offset and length without checks of their own. The reader uses
// whatever was listed, even if the scan stopped part way, while the writer gives up on a failed
// scan. The writer turns the canvas it finds into a fresh VP8X header and copies the image chunks
// behind it unchanged.
const QByteArrayView kExifPrefix("Exif\0\0", 6);

struct Canvas
{
    bool found = false;
    quint32 width = 0;
    quint32 height = 0;
    bool alpha = false;
};

// The chunk must come from a scan of this same file; its range was checked there and is not
// checked again.
QByteArrayView chunkData(QByteArrayView file, const RiffChunk &c)
{
    return file.sliced(c.offset, c.length);
}

quint32 readU24LE(const char *p)
{
    const auto *b = reinterpret_cast<const uchar *>(p);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16);
}

// The canvas of one chunk, when it is an image chunk that gives one.
Canvas canvasOf(const RiffChunk &c, QByteArrayView data)
{
    Canvas canvas;
    if (c.type == "VP8X" && data.size() >= 10) {
        canvas.found = true;
        // VP8X stores each side minus one in three bytes, so the result lies between 1 and
        // 16,777,216.
        canvas.width = 1 + readU24LE(data.data() + 4);
        canvas.height = 1 + readU24LE(data.data() + 7);
        canvas.alpha = (uchar(data[0]) & 0x10) != 0;
    } else if (c.type == "VP8 " && data.size() >= 10 && uchar(data[3]) == 0x9D
               && uchar(data[4]) == 0x01 && uchar(data[5]) == 0x2A) {
        canvas.found = true;
        // The top two bits of each field are a scaling hint and are masked off. Nothing is added
        // here, so a side can be 0, which the writer refuses.
        canvas.width = readU16LE(data.data() + 6) & 0x3FFF;
        canvas.height = readU16LE(data.data() + 8) & 0x3FFF;
    } else if (c.type == "VP8L" && data.size() >= 5 && uchar(data[0]) == 0x2F) {
        // Width and height minus one are packed in 14 bits each, with the alpha hint in bit 28:
        // 0x1077C27F gives 639 + 1 = 640, 479 + 1 = 480 and alpha set.
        const quint32 b = readU32LE(data.data() + 1);
        canvas.found = true;
        canvas.width = (b & 0x3FFF) + 1;
        canvas.height = ((b >> 14) & 0x3FFF) + 1;
        canvas.alpha = (b >> 28) & 1;
    }
    return canvas;
}

void appendChunk(QByteArray &out, QByteArrayView type, QByteArrayView data)
{
    out.append(type);
    // The size field holds the length without the pad byte; the pad keeps the next chunk at an
    // even offset.
    appendU32(out, quint32(data.size()), true);
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
}

} // namespace

bool scanWebpChunks(QByteArrayView file, QList<RiffChunk> &chunks)
{
    chunks.clear();
    if (file.size() < 12 || !file.startsWith("RIFF") || file.sliced(8, 4) != QByteArrayView("WEBP"))
        return false;
    // The RIFF size leaves out its own first eight bytes, hence the + 8. Bytes after that end are
    // ignored.
    const qint64 end = std::min<qint64>(qint64(readU32LE(file.data() + 4)) + 8, file.size());
    // Twelve header bytes plus an eight-byte chunk header make 20; below that there is no chunk,
    // which counts as a successful scan with an empty list.
    if (end < 20)
        return true;
    qint64 pos = 12;
    for (;;) {
        RiffChunk c;
        c.type = file.sliced(pos, 4).toByteArray();
        c.length = readU32LE(file.data() + pos + 4);
        c.offset = pos + 8;
        // Chunks listed before the damaged one stay in the list.
        if (c.length > end - c.offset)
            return false;
        chunks.append(c);
        // Odd data is followed by a pad byte: length 5 at offset 20 ends at 25, and the next chunk
        // starts at 26.
        const qint64 next = c.offset + c.length + (c.length & 1);
        if (next + 8 > end)
            return true;
        pos = next;
    }
}

void readWebpMetadata(QByteArrayView file, ContainerMetadata &result)
{
    QList<RiffChunk> chunks;
    // The result is ignored on purpose of tolerance: a truncated file still yields the chunks
    // before the damage.
    scanWebpChunks(file, chunks);
    bool sized = false;
    for (const RiffChunk &c : chunks) {
        const QByteArrayView data = chunkData(file, c);
        if (!sized) {
            const Canvas canvas = canvasOf(c, data);
            if (canvas.found) {
                sized = true;
                result.width = canvas.width;
                result.height = canvas.height;
            }
        }
        // The first non-empty profile wins, so an empty ICCP chunk does not block a later one; XMP
        // follows the same rule.
        if (c.type == "ICCP" && result.icc.isEmpty())
            result.icc = data.toByteArray();
        else if (c.type == "EXIF" && result.exif.isNull())
            result.exif = data.startsWith(kExifPrefix) ? data.sliced(6) : data;
        else if (c.type == "XMP " && result.xmp.isEmpty())
            result.xmp = data.toByteArray();
    }
}

bool writeWebpMetadata(const QByteArray &file, const QByteArray &exif, const QByteArray &xmp,
                       const QByteArray &icc, QByteArray &out, QString *error)
{
    // This comes before the scan, so the input is returned unchecked. Once one block is given, an
    // empty one means that its old chunk is dropped, so callers must pass everything that should
    // survive.
    if (exif.isEmpty() && xmp.isEmpty() && icc.isEmpty()) {
        out = file;
        return true;
    }
    auto fail = [error] {
        if (error)
            *error = ImageIoText::tr("The file is not a complete WebP image.");
        return false;
    };
    QList<RiffChunk> chunks;
    if (!scanWebpChunks(file, chunks))
        return fail();
    Canvas canvas;
    bool hasImage = false;
    for (const RiffChunk &c : chunks) {
        if (!canvas.found)
            canvas = canvasOf(c, chunkData(file, c));
        if (c.type == "VP8 " || c.type == "VP8L")
            hasImage = true;
    }
    // Without a top-level image chunk (an animation keeps its frames in ANMF
    // chunks) the rebuilt file would hold no picture at all.
    if (!canvas.found || canvas.width == 0 || canvas.height == 0 || !hasImage)
        return fail();

    QByteArray body;
    body.reserve(file.size() + exif.size() + xmp.size() + icc.size() + 64);
    QByteArray vp8x(10, '\0');
    uchar flags = 0;
    if (!icc.isEmpty())
        flags |= 0x20;
    if (canvas.alpha)
        flags |= 0x10;
    if (!exif.isEmpty())
        flags |= 0x08;
    if (!xmp.isEmpty())
        flags |= 0x04;
    vp8x[0] = char(flags);
    // Sides are written minus one, low byte first: a width of 4000 is stored as 3999, the bytes 9F
    // 0F 00.
    for (int i = 0; i < 3; ++i) {
        vp8x[4 + i] = char(((canvas.width - 1) >> (8 * i)) & 0xFF);
        vp8x[7 + i] = char(((canvas.height - 1) >> (8 * i)) & 0xFF);
    }
    appendChunk(body, "VP8X", vp8x);
    if (!icc.isEmpty())
        appendChunk(body, "ICCP", icc);
    // File order is kept, so an ALPH chunk stays ahead of the VP8 data it belongs to.
    for (const RiffChunk &c : chunks)
        if (c.type == "ALPH" || c.type == "VP8 " || c.type == "VP8L")
            appendChunk(body, c.type, chunkData(file, c));
    if (!exif.isEmpty())
        appendChunk(body, "EXIF", exif);
    if (!xmp.isEmpty())
        appendChunk(body, "XMP ", xmp);

    QByteArray result("RIFF");
    // The size counts "WEBP" and the body: a body of 100 bytes gives 104 in a file of 112.
    appendU32(result, quint32(body.size() + 4), true);
    result.append("WEBP");
    result.append(body);
    out = result;
    return true;
}

} // namespace pk::imageio::detail
