// TIFF directory building, serialising and bounded reading. Values of entries
// being built are kept little-endian and swapped per element group when a
// big-endian directory is written; reads check every range against the data.
#include "imageio/formats/tiffdirectory.h"

#include "imageio/formats/bytereader.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pk::imageio::detail {

namespace {

// The largest value of a signed 32-bit word, so a numerator within it fits the unsigned words of
// type 5 and, negated too, the signed words of type 10.
constexpr qint64 kMaxNumerator = 2147483647;
constexpr qint64 kRationalDenominator = 1000000;
constexpr qint64 kMaxStringBytes = 0x100000;

// Writes the low `bytes` bytes of `v`, lowest first, without looking at the directory's byte
// order. That lets writeDirectories change littleEndian after the entries are filled; orderedValue
// does the swapping at write time.
void appendLE(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The bytes of the value as they are written in the directory's byte order.
QByteArray orderedValue(const IfdEntry &entry, bool littleEndian)
{
    const int size = tiffTypeSize(entry.type);
    if (littleEndian || size <= 1)
        return entry.value;
    // Rationals are two words; each word is swapped on its own.
    const int group = (entry.type == 5 || entry.type == 10) ? 4 : size;
    QByteArray out = entry.value;
    char *d = out.data();
    // Only whole groups are reversed. Left-over bytes of a value that is no multiple of its
    // element size stay as they are, which keeps the loop inside the buffer.
    const qsizetype whole = out.size() - out.size() % group;
    for (qsizetype at = 0; at < whole; at += group)
        std::reverse(d + at, d + at + group);
    return out;
}

// a * x1 + x2 > limit, for non-negative operands with x2 <= limit.
bool exceeds(qint64 a, qint64 x1, qint64 x2, qint64 limit)
{
    // Has to come before the division below. toRational starts with a zero k1, so its first step
    // takes this path.
    if (x1 == 0)
        return x2 > limit;
    // Dividing instead of multiplying keeps the test itself from overflowing. For 3a + 2 against a
    // limit of 31, (31 - 2) / 3 is 9: a = 9 gives 29 and passes, a = 10 gives 32 and exceeds.
    return a > (limit - x2) / x1;
}

bool inside(const TiffView &view, qint64 offset, qint64 length)
{
    // The length is compared with what remains after the offset, never added to it, so large
    // values from a file cannot overflow the sum. The tests on the left must pass before the
    // subtraction means anything. A zero length at the very end counts as inside.
    return offset >= 0 && length >= 0 && offset <= view.size && length <= view.size - offset;
}

} // namespace

int tiffTypeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        // The zero doubles as the mark of an unknown type: readDirectory skips such entries and
        // numericValue returns 0 for them.
        return 0;
    }
}

// Returns the first match, or null when the tag is absent. The pointer refers into `entries`, so a
// later setter or remove can leave it dangling.
const IfdEntry *Ifd::find(quint16 tag) const
{
    for (const IfdEntry &e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

void Ifd::remove(quint16 tag)
{
    entries.removeIf([tag](const IfdEntry &e) { return e.tag == tag; });
}

void Ifd::setAscii(quint16 tag, const QString &text)
{
    if (text.isEmpty())
        return;
    QByteArray value = text.toUtf8();
    // The terminator is part of the value and so of the count. "abc" takes 4 bytes and still fits
    // inside the entry, while "abcd" takes 5 and is written out of line.
    value.append('\0');
    setBytes(tag, 2, value);
}

// The count stored is the number of bytes, so `type` should be one whose elements are one byte
// wide (1, 2, 6 or 7).
void Ifd::setBytes(quint16 tag, quint16 type, const QByteArray &bytes)
{
    remove(tag);
    entries.append(IfdEntry{tag, type, quint32(bytes.size()), bytes});
}

void Ifd::setShort(quint16 tag, quint16 value)
{
    setShorts(tag, {value});
}

void Ifd::setShorts(quint16 tag, const QList<quint16> &values)
{
    QByteArray value;
    for (quint16 v : values)
        appendLE(value, v, 2);
    remove(tag);
    entries.append(IfdEntry{tag, 3, quint32(values.size()), value});
}

void Ifd::setLong(quint16 tag, quint32 value)
{
    setLongs(tag, {value});
}

void Ifd::setLongs(quint16 tag, const QList<quint32> &values)
{
    QByteArray value;
    for (quint32 v : values)
        appendLE(value, v, 4);
    remove(tag);
    entries.append(IfdEntry{tag, 4, quint32(values.size()), value});
}

void Ifd::setRational(quint16 tag, double value)
{
    setRationals(tag, {value});
}

void Ifd::setRationals(quint16 tag, const QList<double> &values)
{
    QByteArray value;
    for (double v : values) {
        // The comparison is false for NaN as well as for zero and negatives, so these all become
        // 0/1. 300.0 is stored as 300/1, and a positive value too small for the denominator limit,
        // such as 0.0000001, as 0/1.
        const Rational r = toRational(v > 0.0 ? v : 0.0, kRationalDenominator);
        appendLE(value, quint32(r.numerator), 4);
        appendLE(value, quint32(r.denominator), 4);
    }
    remove(tag);
    entries.append(IfdEntry{tag, 5, quint32(values.size()), value});
}

void Ifd::setSRational(quint16 tag, double value)
{
    setSRationals(tag, {value});
}

void Ifd::setSRationals(quint16 tag, const QList<double> &values)
{
    QByteArray value;
    for (double v : values) {
        const Rational r = toRational(v, kRationalDenominator);
        // The cast through qint32 keeps the sign as two's complement: -0.5 becomes -1/2, with FF
        // FF FF FF as its numerator bytes.
        appendLE(value, quint32(qint32(r.numerator)), 4);
        appendLE(value, quint32(r.denominator), 4);
    }
    remove(tag);
    entries.append(IfdEntry{tag, 10, quint32(values.size()), value});
}

qint64 byteSize(const Ifd &ifd)
{
    // Each entry takes 12 bytes; the other 6 are the 2-byte entry count and the 4-byte next
    // offset. Values over 4 bytes add their size rounded up to even, so one entry with a 5-byte
    // value gives 12 + 6 + 6 = 24. This must match serialize exactly, because writeDirectories
    // places the following directories by it.
    qint64 size = 12 * qint64(ifd.entries.size()) + 6;
    for (const IfdEntry &e : ifd.entries)
        if (e.value.size() > 4)
            size += (e.value.size() + 1) & ~qint64(1);
    return size;
}

QByteArray serialize(const Ifd &ifd, qint64 offset, quint32 nextOffset)
{
    QList<IfdEntry> sorted = ifd.entries;
    // TIFF wants entries in ascending tag order, while the setters append in call order. A stable
    // sort keeps entries with equal tags, possible when `entries` is filled directly, in their
    // given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const IfdEntry &a, const IfdEntry &b) { return a.tag < b.tag; });
    const bool le = ifd.littleEndian;
    const qint64 dataStart = offset + 12 * qint64(sorted.size()) + 6;

    QByteArray dir;
    QByteArray data;
    dir.reserve(12 * sorted.size() + 6);
    appendU16(dir, quint16(sorted.size()), le);
    for (const IfdEntry &e : sorted) {
        appendU16(dir, e.tag, le);
        appendU16(dir, e.type, le);
        appendU32(dir, e.count, le);
        QByteArray value = orderedValue(e, le);
        if (value.size() > 4) {
            // The offset counts from the start of the TIFF structure, not of this directory, which
            // is why the caller must pass the directory's final position.
            appendU32(dir, quint32(dataStart + data.size()), le);
            data.append(value);
            // Padding to even length keeps the next value on an even offset when the directory
            // itself starts on one, and agrees with the rounding in byteSize.
            if (data.size() % 2)
                data.append('\0');
        } else {
            // Short values stand at the left of the 4-byte field in both byte orders, so the zeros
            // go in after the swap. A SHORT of 1 is written big-endian as 00 01 00 00.
            value.append(QByteArray(4 - value.size(), '\0'));
            dir.append(value);
        }
    }
    appendU32(dir, nextOffset, le);
    return dir + data;
}

namespace {

// Steps shared by serializeDirectories and exifTiffBlock: fill the pointer
// tags of ifd0 and write the directories from `base` on in `littleEndian`.
QByteArray writeDirectories(const ExifDirectories &dirs, qint64 base, bool littleEndian)
{
    Ifd ifd0 = dirs.ifd0;
    Ifd exif = dirs.exif;
    Ifd gps = dirs.gps;
    ifd0.littleEndian = exif.littleEndian = gps.littleEndian = littleEndian;
    // The pointer entries go in with a dummy 0 first, because byteSize must count their 12 bytes
    // each before the real offsets can be worked out. With base 8, one inline entry and the EXIF
    // pointer, ifd0 takes 2 * 12 + 6 = 30 bytes and the EXIF directory starts at 38.
    if (!exif.isEmpty())
        ifd0.setLong(34665, 0);
    if (!gps.isEmpty())
        ifd0.setLong(34853, 0);
    const qint64 s0 = byteSize(ifd0);
    const qint64 se = exif.isEmpty() ? 0 : byteSize(exif);
    // Replacing a LONG keeps the size but moves the entry to the end; the
    // order does not matter because serialize sorts by tag.
    if (!exif.isEmpty())
        ifd0.setLong(34665, quint32(base + s0));
    if (!gps.isEmpty())
        ifd0.setLong(34853, quint32(base + s0 + se));

    QByteArray out = serialize(ifd0, base, 0);
    if (!exif.isEmpty())
        out += serialize(exif, base + s0, 0);
    if (!gps.isEmpty())
        out += serialize(gps, base + s0 + se, 0);
    return out;
}

} // namespace

QByteArray serializeDirectories(const ExifDirectories &dirs, qint64 baseOffset)
{
    // The flag of ifd0 decides for all three directories; those of the other two are overridden on
    // the copies.
    return writeDirectories(dirs, baseOffset, dirs.ifd0.littleEndian);
}

QByteArray exifTiffBlock(const ExifDirectories &dirs, bool littleEndian)
{
    if (dirs.ifd0.isEmpty() && dirs.exif.isEmpty() && dirs.gps.isEmpty())
        return {};
    QByteArray out;
    if (littleEndian)
        out.append("II", 2);
    else
        out.append("MM", 2);
    appendU16(out, 42, littleEndian);
    // The header is 2 bytes of order mark, 2 of magic and this 4-byte offset, so ifd0 follows
    // directly at 8, the same base that writeDirectories gets.
    appendU32(out, 8, littleEndian);
    out += writeDirectories(dirs, 8, littleEndian);
    return out;
}

// Each early return hands back a view with `valid` still false, which readDirectory refuses. Only
// the last step sets it, after the order mark, the magic and the first offset have passed.
TiffView openTiff(QByteArrayView bytes, const ByteLoader *loader)
{
    TiffView view;
    view.data = bytes.data();
    view.size = bytes.size();
    view.loader = loader;
    if (view.size < 8 || !view.data || !ensureLoaded(loader, 0, 8))
        return view;
    if (view.data[0] == 'I' && view.data[1] == 'I')
        view.littleEndian = true;
    else if (view.data[0] == 'M' && view.data[1] == 'M')
        view.littleEndian = false;
    else
        return view;
    const quint16 magic = readU16(view.data + 2, view.littleEndian);
    if (magic != 42 && magic != 85 && magic != 0x4F52 && magic != 0x5352)
        return view;
    const qint64 first = readU32(view.data + 4, view.littleEndian);
    if (!inside(view, first, 2) || !ensureLoaded(loader, first, 2))
        return view;
    view.ifd0Offset = first;
    view.valid = true;
    return view;
}

bool readDirectory(const TiffView &view, qint64 offset, QList<IfdEntryView> &entries,
                   qint64 *nextOffset)
{
    entries.clear();
    if (nextOffset)
        *nextOffset = 0;
    if (!view.valid || offset < 8 || !inside(view, offset, 2) || !ensureLoaded(view.loader, offset, 2))
        return false;
    const bool le = view.littleEndian;
    const qint64 declared = readU16(view.data + offset, le);
    const qint64 fitting = (view.size - offset - 2) / 12;
    // A damaged count is cut to the entries that fit. In 100 bytes with the directory at 8, (100 -
    // 8 - 2) / 12 leaves room for 7, so a declared 10 yields 7 and marks the directory as
    // truncated.
    const qint64 count = std::min(declared, fitting);
    const bool truncated = count < declared;
    // The extra 4 bytes are the next offset. The minimum keeps the request within the data when
    // they are missing; a failed load returns false with `entries` empty.
    if (!ensureLoaded(view.loader, offset + 2, std::min(12 * count + 4, view.size - offset - 2)))
        return false;
    entries.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = offset + 2 + 12 * i;
        IfdEntryView e;
        e.tag = readU16(view.data + at, le);
        e.type = readU16(view.data + at + 2, le);
        e.count = readU32(view.data + at + 4, le);
        const int elementSize = tiffTypeSize(e.type);
        if (elementSize == 0)
            continue;
        // Widened before multiplying, since a 32-bit count times 8 does not fit in 32 bits.
        e.byteLength = qint64(e.count) * elementSize;
        // Values of up to 4 bytes stand in the entry's own last field, so their offset is that
        // field's position; longer ones are found through the offset stored there.
        e.valueOffset = e.byteLength > 4 ? qint64(readU32(view.data + at + 8, le)) : at + 8;
        if (!inside(view, e.valueOffset, e.byteLength))
            continue;
        entries.append(e);
    }
    const qint64 after = offset + 2 + 12 * count;
    // `after` counts skipped entries too, as they still occupy their 12 bytes. In a truncated
    // directory that position is not where the next offset belongs, so 0 stays.
    if (nextOffset && !truncated && inside(view, after, 4))
        *nextOffset = readU32(view.data + after, le);
    return true;
}

double numericValue(const TiffView &view, const IfdEntryView &entry, quint32 index)
{
    const int size = tiffTypeSize(entry.type);
    if (index >= entry.count || size == 0)
        return 0.0;
    const qint64 at = entry.valueOffset + qint64(index) * size;
    // Checked per element, so a view entry that did not come from readDirectory is also kept
    // within the data, and only the element asked for is loaded.
    if (!inside(view, at, size) || !ensureLoaded(view.loader, at, size))
        return 0.0;
    const char *p = view.data + at;
    const bool le = view.littleEndian;
    double result = 0.0;
    switch (entry.type) {
    case 1: case 2: case 7:
        result = double(uchar(*p));
        break;
    case 6:
        result = double(qint8(*p));
        break;
    case 3:
        result = double(readU16(p, le));
        break;
    case 8:
        result = double(qint16(readU16(p, le)));
        break;
    case 4: case 13:
        result = double(readU32(p, le));
        break;
    case 9:
        result = double(qint32(readU32(p, le)));
        break;
    case 5: {
        const quint32 den = readU32(p + 4, le);
        result = den == 0 ? 0.0 : double(readU32(p, le)) / double(den);
        break;
    }
    case 10: {
        const qint32 den = qint32(readU32(p + 4, le));
        result = den == 0 ? 0.0 : double(qint32(readU32(p, le))) / double(den);
        break;
    }
    case 11: {
        // readU32 settles the byte order first; memcpy then reinterprets the bits as a float
        // without breaking the aliasing rules.
        const quint32 bits = readU32(p, le);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        result = double(f);
        break;
    }
    case 12: {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i) {
            // Little-endian puts byte 0 at bit 0, big-endian at bit 56, so both orders build the
            // same 64-bit pattern.
            const int shift = le ? 8 * i : 56 - 8 * i;
            bits |= quint64(uchar(p[i])) << shift;
        }
        std::memcpy(&result, &bits, sizeof result);
        break;
    }
    default:
        break;
    }
    return std::isfinite(result) ? result : 0.0;
}

quint32 unsignedValue(const TiffView &view, const IfdEntryView &entry, quint32 index)
{
    const double v = numericValue(view, entry, index);
    // Written as a negated test so that NaN would land here too. Together with the upper clamp it
    // keeps the cast below in range, where it drops the fraction: 2.9 gives 2.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return quint32(v);
}

QString stringValue(const TiffView &view, const IfdEntryView &entry)
{
    if (entry.type != 1 && entry.type != 2 && entry.type != 7)
        return {};
    // The size limit and the range test run before the load, so an oversized count is turned down
    // without reading its bytes.
    if (entry.byteLength < 1 || entry.byteLength > kMaxStringBytes
        || !inside(view, entry.valueOffset, entry.byteLength)
        || !ensureLoaded(view.loader, entry.valueOffset, entry.byteLength))
        return {};
    return decodeText(QByteArrayView(view.data + entry.valueOffset, entry.byteLength));
}

QString decodeText(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to QString, so the explicit type
    // matters: with auto, hasError would be asked before anything was decoded. A lone byte 0xE9 is
    // an error here and is then read as Latin-1.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text.trimmed();
}

Rational toRational(double value, qint64 maxDenominator)
{
    Rational result;
    if (!std::isfinite(value))
        return result;
    const bool negative = value < 0.0;
    const double v = std::min(std::fabs(value), double(kMaxNumerator));
    double f = v;
    // h1/k1 is the latest convergent and h2/k2 the one before. For 2.5 the first step gives 2/1
    // and leaves f = 2, the second gives (2 * 2 + 1) / (2 * 1 + 0) = 5/2 and stops.
    qint64 h1 = 1, k1 = 0, h2 = 0, k2 = 1;
    for (int step = 0; step < 48; ++step) {
        const qint64 a = qint64(std::floor(f));
        // Tested before anything is updated, so on leaving here h1/k1 still holds the last
        // fraction within both limits.
        if (exceeds(a, k1, k2, maxDenominator) || exceeds(a, h1, h2, kMaxNumerator))
            break;
        const qint64 k = a * k1 + k2;
        const qint64 h = a * h1 + h2;
        h2 = h1;
        k2 = k1;
        h1 = h;
        k1 = k;
        // The second test also protects the division below: the remainder is at least 1e-12 there,
        // so f stays within about 1e12 and its floor fits a qint64.
        if (double(h) / double(k) == v || f - double(a) < 1e-12)
            break;
        f = 1.0 / (f - double(a));
    }
    // Reached only when `maxDenominator` is below 1 and the first step was refused; the value is
    // then rounded to a whole number over the default denominator of 1.
    if (k1 == 0) {
        result.numerator = qint64(std::llround(v));
    } else {
        result.numerator = h1;
        result.denominator = k1;
    }
    if (negative)
        result.numerator = -result.numerator;
    return result;
}

} // namespace pk::imageio::detail
