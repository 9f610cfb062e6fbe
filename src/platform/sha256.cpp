// SHA-256 blocks two ways: on the SHA extensions, two rounds an instruction
// with the message schedule computed four words at a time beside them, and
// in portable C++. The padding and byte order are the standard's, so both
// give the digests of any other SHA-256.
#include "platform/sha256.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PK_SHA256_X86 1
#endif

namespace pk::platform {

namespace {

constexpr quint32 kInitialState[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                      0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

alignas(16) constexpr quint32 kRoundConstants[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

void compressPortable(quint32 *state, const uchar *data, qint64 blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        quint32 w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = qFromBigEndian<quint32>(data + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const quint32 s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const quint32 s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        quint32 a = state[0], b = state[1], c = state[2], d = state[3];
        quint32 e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const quint32 s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const quint32 choice = (e & f) ^ (~e & g);
            const quint32 t1 = h + s1 + choice + kRoundConstants[i] + w[i];
            const quint32 s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const quint32 majority = (a & b) ^ (a & c) ^ (b & c);
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + majority;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef PK_SHA256_X86

// Asked of CPUID itself: __builtin_cpu_supports does not know the name
// "sha" in every compiler the project builds with (clang 14 refuses it). The
// fast path needs SSSE3 (byte shuffles, alignr) and SSE4.1 (blends) beside
// the SHA instructions.
bool detectShaInstructions()
{
    constexpr unsigned int kSsse3 = 1u << 9;   // leaf 1, ECX
    constexpr unsigned int kSse41 = 1u << 19;  // leaf 1, ECX
    constexpr unsigned int kSha = 1u << 29;    // leaf 7 sub-leaf 0, EBX
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool sse = (ecx & kSsse3) != 0 && (ecx & kSse41) != 0;
    // False when the processor has no leaf 7.
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return sse && (ebx & kSha) != 0;
}

#define PK_SHA256_TARGET __attribute__((target("sha,sse4.1")))

// The instructions keep the state as two registers, {A, B, E, F} and
// {C, D, G, H}, each with its first word in the highest lane (register names
// list the words from the highest lane down). Word 0 of a block is
// big-endian and goes to the lowest lane, as the round constants do.
PK_SHA256_TARGET void compressShaInstructions(quint32 *state, const uchar *data, qint64 blocks)
{
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;
        // w[g & 3] holds the words of group g (words 4g .. 4g+3); from group
        // 4 on each new group replaces the one of four groups before.
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), byteOrder);
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i &words = w[g & 3];
            if (g >= 4) {
                // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]).
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(g + 1) & 3]),
                                                  _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                words = _mm_sha256msg2_epu32(sum, w[(g + 3) & 3]);
            }
            __m128i message = _mm_add_epi32(
                words, _mm_load_si128(reinterpret_cast<const __m128i *>(kRoundConstants + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool detectShaInstructions()
{
    return false;
}

void compressShaInstructions(quint32 *state, const uchar *data, qint64 blocks)
{
    compressPortable(state, data, blocks);
}

#endif

} // namespace

bool Sha256::hasShaInstructions()
{
    static const bool has = detectShaInstructions();
    return has;
}

Sha256::Sha256(Engine engine)
    : m_fast(engine == Engine::Automatic && hasShaInstructions())
{
    reset();
}

void Sha256::reset()
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
    m_pendingSize = 0;
    m_total = 0;
}

void Sha256::compress(const uchar *data, qint64 blocks)
{
    if (m_fast)
        compressShaInstructions(m_state, data, blocks);
    else
        compressPortable(m_state, data, blocks);
}

void Sha256::add(const char *data, qint64 size)
{
    if (size <= 0)
        return;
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
        compress(m_pending, 1);
        m_pendingSize = 0;
    }
    const qint64 blocks = size / 64;
    if (blocks > 0)
        compress(bytes, blocks);
    m_pendingSize = int(size % 64);
    std::memcpy(m_pending, bytes + blocks * 64, size_t(m_pendingSize));
}

QByteArray Sha256::result()
{
    // Padding: 0x80, zeros up to 56 bytes into a block, the length in bits.
    const quint64 bits = m_total * 8;
    uchar tail[128] = {};
    std::memcpy(tail, m_pending, size_t(m_pendingSize));
    tail[m_pendingSize] = 0x80;
    const int length = m_pendingSize < 56 ? 64 : 128;
    qToBigEndian<quint64>(bits, tail + length - 8);
    compress(tail, length / 64);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        qToBigEndian<quint32>(m_state[i], digest.data() + 4 * i);
    reset();
    return digest;
}

} // namespace pk::platform
