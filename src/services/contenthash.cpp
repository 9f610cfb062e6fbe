// The copy checksum's lanes, stripes and final mix. The hot loop works on
// whole 32-byte stripes straight from the caller's buffer; only a stripe cut
// between two pieces goes through the pending bytes.
#include "services/contenthash.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pk::services {

namespace {

constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ull;
constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 kPrime3 = 0x165667B19E3779F9ull;
constexpr quint64 kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr quint64 kPrime5 = 0x27D4EB2F165667C5ull;

inline quint64 rotateLeft(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// One lane step: bijective in both the lane and the input word, so a changed
// word always leaves a changed lane.
inline quint64 mixWord(quint64 lane, quint64 word)
{
    lane += word * kPrime2;
    lane = rotateLeft(lane, 31);
    return lane * kPrime1;
}

inline quint64 word64(const uchar *bytes)
{
    return qFromLittleEndian<quint64>(bytes);
}

inline quint64 word32(const uchar *bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

} // namespace

ContentHash::ContentHash()
    : m_lanes{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1}
{
}

void ContentHash::stripe(const uchar *bytes)
{
    m_lanes[0] = mixWord(m_lanes[0], word64(bytes));
    m_lanes[1] = mixWord(m_lanes[1], word64(bytes + 8));
    m_lanes[2] = mixWord(m_lanes[2], word64(bytes + 16));
    m_lanes[3] = mixWord(m_lanes[3], word64(bytes + 24));
}

void ContentHash::add(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    auto bytes = reinterpret_cast<const uchar *>(data);
    m_total += quint64(size);
    if (m_pendingSize > 0) {
        const int take = int(std::min<qint64>(size, 32 - m_pendingSize));
        std::memcpy(m_pending + m_pendingSize, bytes, size_t(take));
        m_pendingSize += take;
        bytes += take;
        size -= take;
        if (m_pendingSize < 32)
            return;
        stripe(m_pending);
        m_pendingSize = 0;
    }
    // Local lanes keep the loop in registers.
    quint64 a = m_lanes[0], b = m_lanes[1], c = m_lanes[2], d = m_lanes[3];
    const uchar *end = bytes + (size & ~qint64(31));
    for (; bytes < end; bytes += 32) {
        a = mixWord(a, word64(bytes));
        b = mixWord(b, word64(bytes + 8));
        c = mixWord(c, word64(bytes + 16));
        d = mixWord(d, word64(bytes + 24));
    }
    m_lanes[0] = a;
    m_lanes[1] = b;
    m_lanes[2] = c;
    m_lanes[3] = d;
    m_pendingSize = int(size & 31);
    std::memcpy(m_pending, bytes, size_t(m_pendingSize));
}

quint64 ContentHash::result() const
{
    quint64 h;
    if (m_total >= 32) {
        h = rotateLeft(m_lanes[0], 1) + rotateLeft(m_lanes[1], 7) + rotateLeft(m_lanes[2], 12)
            + rotateLeft(m_lanes[3], 18);
        for (const quint64 lane : m_lanes) {
            h ^= mixWord(0, lane);
            h = h * kPrime1 + kPrime4;
        }
    } else {
        h = kPrime5;
    }
    h += m_total;

    const uchar *p = m_pending;
    const uchar *end = m_pending + m_pendingSize;
    for (; p + 8 <= end; p += 8) {
        h ^= mixWord(0, word64(p));
        h = rotateLeft(h, 27) * kPrime1 + kPrime4;
    }
    if (p + 4 <= end) {
        h ^= word32(p) * kPrime1;
        h = rotateLeft(h, 23) * kPrime2 + kPrime3;
        p += 4;
    }
    for (; p < end; ++p) {
        h ^= *p * kPrime5;
        h = rotateLeft(h, 11) * kPrime1;
    }

    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

} // namespace pk::services
