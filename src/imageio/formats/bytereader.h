// Byte-order helpers of the file-format code: unaligned big- and little-endian
// reads from raw bytes and appends to a QByteArray. Reads go through single
// bytes, so no misaligned access happens whatever the offset.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pk::imageio::detail {

// The readers build a value from single bytes and the append and write helpers take one apart,
// with littleEndian choosing which end comes first. None of them checks bounds on reading: the
// caller must know that two or four bytes exist at p.
inline quint16 readU16(const char *p, bool littleEndian)
{
    const auto *b = reinterpret_cast<const uchar *>(p);
    return littleEndian ? quint16(b[0] | (b[1] << 8)) : quint16((b[0] << 8) | b[1]);
}

inline quint32 readU32(const char *p, bool littleEndian)
{
    const auto *b = reinterpret_cast<const uchar *>(p);
    // Each byte is widened to quint32 before its shift; as a promoted int, a top byte of 0x80 or
    // more would reach the sign bit.
    if (littleEndian)
        return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

inline quint16 readU16BE(const char *p) { return readU16(p, false); }
inline quint32 readU32BE(const char *p) { return readU32(p, false); }
inline quint16 readU16LE(const char *p) { return readU16(p, true); }
inline quint32 readU32LE(const char *p) { return readU32(p, true); }

inline void appendU16(QByteArray &out, quint16 v, bool littleEndian)
{
    if (littleEndian) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    } else {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    }
}

inline void appendU32(QByteArray &out, quint32 v, bool littleEndian)
{
    if (littleEndian) {
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((v >> shift) & 0xFF));
    } else {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    }
}

// Overwrites four bytes already present, so `at` must lie between 0 and out.size() - 4.
inline void writeU32At(QByteArray &out, qsizetype at, quint32 v, bool littleEndian)
{
    for (int i = 0; i < 4; ++i) {
        // At i = 0 the shift is 0 or 24, so 0x01020304 starts with 04 little-endian and 01
        // big-endian.
        const int shift = littleEndian ? 8 * i : 24 - 8 * i;
        out[at + i] = char((v >> shift) & 0xFF);
    }
}

} // namespace pk::imageio::detail
