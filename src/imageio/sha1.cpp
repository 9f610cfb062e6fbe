// SHA-1 blocks on the SHA extensions: four rounds an instruction, the
// message schedule computed four words at a time beside them. The padding
// and the byte order are the standard's, so digests equal those of any other
// SHA-1; the fallback is Qt's own implementation.
#include "imageio/sha1.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PK_SHA1_X86 1
#endif

namespace pk::imageio {

namespace {

constexpr quint32 kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

#ifdef PK_SHA1_X86

bool detectShaInstructions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

#define PK_SHA1_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Rounds 4g .. 4g+3 of one block; F selects the round function (0 to 3).
template<int F>
PK_SHA1_TARGET inline void fourRounds(__m128i &abcd, __m128i &previous, __m128i &e, const __m128i &words,
                                      bool first)
{
    const __m128i roundE = first ? _mm_add_epi32(e, words) : _mm_sha1nexte_epu32(previous, words);
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, roundE, F);
}

// Twenty rounds with one round function: groups g = 5F .. 5F+4. The four
// schedule registers hold the words of groups g-4 .. g-1 in a ring; from
// group 4 on each new group's words replace the oldest.
template<int F>
PK_SHA1_TARGET inline void twentyRounds(__m128i &abcd, __m128i &previous, __m128i &e, __m128i (&w)[4])
{
    for (int k = 0; k < 5; ++k) {
        const int g = F * 5 + k;
        __m128i &slot = w[g & 3];
        if (g >= 4) {
            slot = _mm_sha1msg2_epu32(
                _mm_xor_si128(_mm_sha1msg1_epu32(slot, w[(g + 1) & 3]), w[(g + 2) & 3]), w[(g + 3) & 3]);
        }
        fourRounds<F>(abcd, previous, e, slot, g == 0);
    }
}

PK_SHA1_TARGET void compressBlocks(quint32 *state, const uchar *data, qint64 blocks)
{
    // Word 0 of a block is big-endian and goes to the highest lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), byteOrder);
        __m128i previous = abcd;
        twentyRounds<0>(abcd, previous, e, w);
        twentyRounds<1>(abcd, previous, e, w);
        twentyRounds<2>(abcd, previous, e, w);
        twentyRounds<3>(abcd, previous, e, w);
        e = _mm_sha1nexte_epu32(previous, savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = quint32(_mm_extract_epi32(e, 3));
}

#else

bool detectShaInstructions()
{
    return false;
}

void compressBlocks(quint32 *, const uchar *, qint64) {}

#endif

} // namespace

bool Sha1::hasShaInstructions()
{
    static const bool has = detectShaInstructions();
    return has;
}

Sha1::Sha1()
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
    if (!hasShaInstructions())
        m_fallback = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1);
}

Sha1::~Sha1() = default;

void Sha1::add(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    if (m_fallback) {
        m_fallback->addData(QByteArrayView(data, size));
        return;
    }
    auto bytes = reinterpret_cast<const uchar *>(data);
    m_total += quint64(size);
    if (m_pendingSize > 0) {
        const int take = int(std::min<qint64>(size, 64 - m_pendingSize));
        std::memcpy(m_pending + m_pendingSize, bytes, size_t(take));
        m_pendingSize += take;
        bytes += take;
        size -= take;
        if (m_pendingSize < 64)
            return;
        compressBlocks(m_state, m_pending, 1);
        m_pendingSize = 0;
    }
    const qint64 blocks = size / 64;
    if (blocks > 0)
        compressBlocks(m_state, bytes, blocks);
    m_pendingSize = int(size % 64);
    std::memcpy(m_pending, bytes + blocks * 64, size_t(m_pendingSize));
}

QByteArray Sha1::result()
{
    if (m_fallback)
        return m_fallback->result();
    // Padding: 0x80, zeros up to 56 bytes into a block, the length in bits.
    const quint64 bits = m_total * 8;
    uchar tail[128] = {};
    std::memcpy(tail, m_pending, size_t(m_pendingSize));
    tail[m_pendingSize] = 0x80;
    const int length = m_pendingSize < 56 ? 64 : 128;
    qToBigEndian<quint64>(bits, tail + length - 8);
    compressBlocks(m_state, tail, length / 64);
    m_pendingSize = 0;
    QByteArray digest(20, Qt::Uninitialized);
    for (int i = 0; i < 5; ++i)
        qToBigEndian<quint32>(m_state[i], digest.data() + 4 * i);
    return digest;
}

} // namespace pk::imageio
