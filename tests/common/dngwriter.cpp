// Builds little-endian TIFF/DNG files from a DngSpec: image directories with
// their out-of-line values laid out after the directory, then the strip data.
#include "dngwriter.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace pk::test {

namespace {

// The TIFF codes for how an entry's value bytes are read: one byte for Byte and Ascii, two for
// Short, four for Long, and eight for the two rationals, stored as numerator then denominator.
enum Type : quint16 { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SRational = 10 };

// One directory entry before layout. count is the number of values, not bytes: three SHORTs have
// count 3 and six value bytes, one rational has count 1 and eight.
struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray value; // little-endian value bytes
};

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes that already exist, so nothing after them moves. That lets an offset
// written as zero be filled in once its target's place is known.
void set32(QByteArray &out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Collects entries in whatever order the callers add them; appendDirectory sorts them. Nothing
// merges duplicates, so a tag must be added only once per directory.
struct Directory
{
    std::vector<Entry> entries;
    // Tags whose LONG value is an offset known only at layout time.
    std::vector<quint16> patched;

    void shorts(quint16 tag, std::initializer_list<int> values)
    {
        Entry e{tag, Short, quint32(values.size()), {}};
        for (int v : values)
            put16(e.value, quint16(v));
        entries.push_back(e);
    }
    void longs(quint16 tag, std::initializer_list<quint32> values)
    {
        Entry e{tag, Long, quint32(values.size()), {}};
        for (quint32 v : values)
            put32(e.value, v);
        entries.push_back(e);
    }
    void bytes(quint16 tag, std::initializer_list<int> values)
    {
        Entry e{tag, Byte, quint32(values.size()), {}};
        for (int v : values)
            e.value.append(char(v));
        entries.push_back(e);
    }
    void ascii(quint16 tag, const QString &text)
    {
        Entry e{tag, Ascii, 0, text.toLatin1()};
        // The terminating NUL belongs to the value and is counted: "Testmaker" has nine characters
        // and gets count 10.
        e.value.append('\0');
        e.count = quint32(e.value.size());
        entries.push_back(e);
    }
    void rationals(quint16 tag, bool isSigned, const double *values, int count)
    {
        Entry e{tag, quint16(isSigned ? SRational : Rational), quint32(count), {}};
        for (int i = 0; i < count; ++i) {
            // Values become millionths over a fixed denominator, so 0.3 is stored as
            // 300000/1000000. The clamps keep the numerator within 32 bits, which limits signed
            // values to -2000..2000 and unsigned ones to 0..4000.
            const double scaled = std::round(values[i] * 1000000.0);
            if (isSigned)
                put32(e.value, quint32(qint32(std::clamp(scaled, -2.0e9, 2.0e9))));
            else
                put32(e.value, quint32(std::clamp(scaled, 0.0, 4.0e9)));
            put32(e.value, 1000000u);
        }
        entries.push_back(e);
    }
    // A LONG holding an offset filled in by the layout (strip or sub-IFD).
    void offset(quint16 tag)
    {
        // The zero is a placeholder. A single LONG is exactly four bytes, so it stays inside its
        // entry, where appendDirectory can note its position for patching.
        longs(tag, {0});
        patched.push_back(tag);
    }
};

// Appends the directory at the end of out (word aligned), its out-of-line
// values after it; returns where each patched tag's value lies and where the
// next-directory link is.
qsizetype appendDirectory(QByteArray &out, Directory &dir,
                          std::vector<std::pair<quint16, qsizetype>> *patchAt)
{
    // TIFF directories start on an even offset.
    if (out.size() % 2)
        out.append('\0');
    // TIFF requires ascending tags, while the callers mix raw, preview and camera tags freely.
    std::sort(dir.entries.begin(), dir.entries.end(),
              [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    const qsizetype start = out.size();
    const qsizetype count = qsizetype(dir.entries.size());
    // Out-of-line values start right after the directory: two bytes of count, twelve per entry and
    // four for the link. With 20 entries at offset 8 that is 8 + 2 + 240 + 4 = 254.
    qsizetype extra = start + 2 + count * 12 + 4;
    QByteArray tail;
    put16(out, quint16(count));
    for (const Entry &e : dir.entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // A value of up to four bytes sits in the entry itself, padded with zeros at the end: the
        // SHORT 16 becomes 10 00 00 00 in hex. Longer values leave an offset here instead.
        if (e.value.size() <= 4) {
            const qsizetype at = out.size();
            QByteArray v = e.value;
            v.resize(4, '\0');
            out.append(v);
            if (std::find(dir.patched.begin(), dir.patched.end(), e.tag) != dir.patched.end())
                patchAt->emplace_back(e.tag, at);
        } else {
            // This offset counts from the start of out, so out must hold the file from its first
            // byte. Padding the tail keeps each value on an even offset.
            put32(out, quint32(extra + tail.size()));
            tail.append(e.value);
            if (tail.size() % 2)
                tail.append('\0');
        }
    }
    const qsizetype link = out.size();
    // A zero link ends the chain of directories.
    put32(out, 0);
    out.append(tail);
    return link;
}

// Describes the samples as a single uncompressed strip: the rows per strip equal the image height,
// so one offset and one byte count suffice.
void addRawTags(Directory &dir, const DngSpec &spec)
{
    const bool cfa = spec.layout == DngSpec::Layout::Cfa;
    const int spp = spec.layout == DngSpec::Layout::Linear ? 3 : 1;
    dir.longs(254, {0});
    dir.longs(256, {quint32(spec.width)});
    dir.longs(257, {quint32(spec.height)});
    if (spp == 3)
        dir.shorts(258, {16, 16, 16});
    else
        dir.shorts(258, {16});
    dir.shorts(259, {1});
    // Linear and Mono share one photometric code; a reader tells them apart by the samples per
    // pixel, 3 or 1.
    dir.shorts(262, {cfa ? 32803 : 34892});
    dir.offset(273);
    dir.shorts(277, {spp});
    dir.longs(278, {quint32(spec.height)});
    // Computed from the dimensions rather than from samples, so the two must agree, as they do
    // after fill(). A 128 x 96 mosaic gives 128 * 96 * 1 * 2 = 24576 bytes.
    dir.longs(279, {quint32(qint64(spec.width) * spec.height * spp * 2)});
    dir.shorts(284, {1});
    if (cfa) {
        dir.shorts(33421, {2, 2});
        // The 2 x 2 pattern by rows, with 0 red, 1 green and 2 blue. It must match the channel
        // fill() picks for each position.
        dir.bytes(33422, {0, 1, 1, 2});
        dir.bytes(50710, {0, 1, 2});
        dir.shorts(50711, {1});
    }
    dir.longs(50714, {quint32(spec.blackLevel)});
    dir.longs(50717, {quint32(spec.whiteLevel)});
}

// These tags go into the file's first directory: the raw one, or the preview's when there is a
// preview.
void addCameraTags(Directory &dir, const DngSpec &spec)
{
    const bool mono = spec.layout == DngSpec::Layout::Mono;
    if (!spec.description.isEmpty())
        dir.ascii(270, spec.description);
    dir.ascii(271, spec.make);
    dir.ascii(272, spec.model);
    dir.shorts(274, {spec.orientation});
    if (!spec.dateTime.isEmpty())
        dir.ascii(306, spec.dateTime);
    if (!spec.artist.isEmpty())
        dir.ascii(315, spec.artist);
    dir.bytes(50706, {1, 4, 0, 0});
    dir.bytes(50707, {1, 1, 0, 0});
    dir.ascii(50708, spec.make + QLatin1Char(' ') + spec.model);
    if (mono) {
        // One colour plane: a one-row matrix and a one-value neutral.
        const double row[3] = {0.3, 1.0, 0.2};
        const double neutral = 1.0;
        dir.rationals(50721, true, row, 3);
        dir.shorts(50778, {21});
        dir.rationals(50728, false, &neutral, 1);
        // Mono ends here, so the spec's own matrices, neutral and baseline exposure are not
        // written for it.
        return;
    }
    dir.rationals(50721, true, spec.colorMatrix1.data(), 9);
    dir.shorts(50778, {spec.illuminant1});
    if (spec.writeColorMatrix2) {
        dir.rationals(50722, true, spec.colorMatrix2.data(), 9);
        dir.shorts(50779, {spec.illuminant2});
    }
    dir.rationals(50728, false, spec.asShotNeutral.data(), 3);
    if (spec.baselineExposure != 0.0)
        dir.rationals(50730, true, &spec.baselineExposure, 1);
}

QByteArray sampleBytes(const DngSpec &spec)
{
    // Left uninitialized because the loop writes both bytes of each sample, low byte first
    // whatever the host's byte order.
    QByteArray data(qsizetype(spec.samples.size()) * 2, Qt::Uninitialized);
    char *p = data.data();
    for (quint16 v : spec.samples) {
        *p++ = char(v & 0xFF);
        *p++ = char(v >> 8);
    }
    return data;
}

} // namespace

// Uses the size, layout and levels as they are now, so set them before the call; changing them
// later leaves samples that no longer fit.
void DngSpec::fill(const std::function<std::array<double, 3>(int x, int y)> &camera)
{
    const int spp = layout == Layout::Linear ? 3 : 1;
    samples.assign(size_t(std::max(0, width)) * size_t(std::max(0, height)) * size_t(spp), 0);
    const double range = double(whiteLevel - blackLevel);
    // Maps 0 to the black level and 1 to the white level, after clamping the input. With black 512
    // and white 4608, 0.25 becomes 512 + 0.25 * 4096 = 1536. The outer clamp keeps the result
    // within 16 bits whatever the levels are.
    auto quantise = [&](double v) {
        return quint16(std::clamp(std::lround(blackLevel + std::clamp(v, 0.0, 1.0) * range), 0L, 65535L));
    };
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<double, 3> c = camera(x, y);
            if (layout == Layout::Linear) {
                for (int k = 0; k < 3; ++k)
                    samples[i++] = quantise(c[size_t(k)]);
            } else if (layout == Layout::Mono) {
                samples[i++] = quantise(c[0]);
            } else {
                // RGGB: red at (even, even), blue at (odd, odd), green elsewhere.
                const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
                samples[i++] = quantise(c[size_t(channel)]);
            }
        }
    }
}

// Lays the file out front to back: header, directories, preview data if present, then the raw
// strip. Offsets to later parts are patched when out has grown to the point where that part
// begins.
QByteArray dngBytes(const DngSpec &spec)
{
    QByteArray out;
    const bool jpegPreview = !spec.previewJpeg.isEmpty();
    // The JPEG wins when both kinds of preview are set.
    const QByteArray &previewData = jpegPreview ? spec.previewJpeg : spec.previewRgb;
    out.reserve(qsizetype(spec.samples.size()) * 2 + previewData.size() + 4096);
    out.append("II", 2);
    put16(out, 42);
    // The first directory follows the eight-byte header directly, so nothing may be appended
    // between here and the first appendDirectory call.
    put32(out, 8);

    std::vector<std::pair<quint16, qsizetype>> patchRaw;
    std::vector<std::pair<quint16, qsizetype>> patchPreview;
    const QByteArray raw = sampleBytes(spec);

    if (previewData.isEmpty()) {
        Directory dir;
        addRawTags(dir, spec);
        addCameraTags(dir, spec);
        appendDirectory(out, dir, &patchRaw);
    } else {
        Directory preview;
        preview.longs(254, {1});
        preview.longs(256, {quint32(spec.previewWidth)});
        preview.longs(257, {quint32(spec.previewHeight)});
        preview.shorts(258, {8, 8, 8});
        // JPEG data is declared as compression 7 with YCbCr colour (6), plain bytes as
        // uncompressed (1) with RGB (2).
        preview.shorts(259, {jpegPreview ? 7 : 1});
        preview.shorts(262, {jpegPreview ? 6 : 2});
        preview.offset(273);
        preview.shorts(277, {3});
        preview.longs(278, {quint32(spec.previewHeight)});
        preview.longs(279, {quint32(previewData.size())});
        preview.shorts(284, {1});
        preview.offset(330);
        addCameraTags(preview, spec);
        appendDirectory(out, preview, &patchPreview);

        Directory rawDir;
        addRawTags(rawDir, spec);
        // Padding must come before the offset is taken. Otherwise appendDirectory would add the
        // byte itself and rawDirAt would point at the padding instead of the directory.
        if (out.size() % 2)
            out.append('\0');
        const qsizetype rawDirAt = out.size();
        appendDirectory(out, rawDir, &patchRaw);
        for (const auto &[tag, at] : patchPreview)
            if (tag == 330)
                set32(out, at, quint32(rawDirAt));
        if (out.size() % 2)
            out.append('\0');
        for (const auto &[tag, at] : patchPreview)
            if (tag == 273)
                set32(out, at, quint32(out.size()));
        out.append(previewData);
    }

    if (out.size() % 2)
        out.append('\0');
    // Both branches fill patchRaw, so this serves files with and without a preview. out now ends
    // exactly where the raw strip starts.
    for (const auto &[tag, at] : patchRaw)
        if (tag == 273)
            set32(out, at, quint32(out.size()));
    out.append(raw);
    return out;
}

bool writeDng(const QString &path, const DngSpec &spec)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = dngBytes(spec);
    // The flush pushes buffered bytes out before returning, so a failure there is reported as well
    // as a short write. A failed call can leave a partial file behind.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace pk::test
