// A small canonical-Huffman DEFLATE decoder. Codes are decoded bit by bit
// from per-length counts (no tables to build), which is fast enough for the
// metadata chunks it serves and keeps every step easy to bound.
#include "imageio/formats/inflate.h"

#include <array>

namespace pk::imageio::detail {

namespace {

// Input bits pass through a small buffer to become symbols, and symbols become bytes appended to
// the output, which doubles as the history that back references copy from. inflateZlib checks the
// two header bytes and then lets an Inflater process blocks until one is marked last. Fixed and
// dynamic blocks differ only in where their two codes come from and share one decoding loop.
// Running out of input sets a lasting failure flag, so several fields can be read and tested once.
constexpr int kMaxBits = 15;
constexpr int kMaxLitLen = 286;
constexpr int kMaxDist = 30;
constexpr int kFixedLitLen = 288;

struct Huffman
{
    // The number of codes of each length; count[0] holds the unused symbols. `symbol` lists the
    // used ones by code length, then by value, and together they define the whole code.
    std::array<short, kMaxBits + 1> count{};
    std::array<short, kFixedLitLen> symbol{};
};

const short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const short kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                             33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Builds the canonical code of `n` code lengths. Returns 0 for a complete
// code, a positive number for an incomplete one, negative when over-subscribed.
int construct(Huffman &h, const short *lengths, int n)
{
    h.count.fill(0);
    for (int s = 0; s < n; ++s)
        ++h.count[lengths[s]];
    if (h.count[0] == n)
        return 0; // no codes: complete, but decoding any symbol fails
    // `left` is the number of unused codes at the current length, doubling with each added bit.
    // Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0: complete.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0)
            return left;
    }
    // offs[len] is where the symbols of that length begin. Filling in ascending symbol order gives
    // the order canonical codes need.
    std::array<short, kMaxBits + 1> offs{};
    for (int len = 1; len < kMaxBits; ++len)
        offs[len + 1] = short(offs[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0)
            h.symbol[offs[lengths[s]]++] = short(s);
    return left;
}

class Inflater
{
public:
    Inflater(QByteArrayView in, qint64 maxOutput, QByteArray &out)
        : m_in(reinterpret_cast<const uchar *>(in.data()))
        , m_size(in.size())
        , m_max(maxOutput)
        , m_out(out)
    {
    }

    bool run()
    {
        int last = 0;
        do {
            last = bits(1);
            const int type = bits(2);
            // Must be tested before the type is used: a failed read returns 0, which would look
            // like a stored block. Type 3 matches no branch and fails through `ok`.
            if (m_failed)
                return false;
            bool ok = false;
            if (type == 0)
                ok = stored();
            else if (type == 1)
                ok = fixed();
            else if (type == 2)
                ok = dynamic();
            if (!ok || m_failed)
                return false;
        } while (!last);
        return true;
    }

private:
    int bits(int need)
    {
        quint32 val = m_bitBuf;
        while (m_bitCount < need) {
            if (m_pos >= m_size) {
                m_failed = true;
                return 0;
            }
            // Bits enter above those still held, lowest bit first. `need` is at most 13 in this
            // decoder, so the buffer holds at most 20 bits and the shift cannot overflow. A need
            // of 0 reads nothing and returns 0.
            val |= quint32(m_in[m_pos++]) << m_bitCount;
            m_bitCount += 8;
        }
        m_bitBuf = val >> need;
        m_bitCount -= need;
        return int(val & ((1u << need) - 1));
    }

    bool room(qint64 n) const { return qint64(m_out.size()) + n <= m_max; }

    bool stored()
    {
        // Stored data starts on a byte boundary. Fewer than 8 bits are left over after each read,
        // so dropping them skips just the rest of the current byte.
        m_bitBuf = 0;
        m_bitCount = 0;
        if (m_size - m_pos < 4)
            return false;
        const unsigned len = m_in[m_pos] | (unsigned(m_in[m_pos + 1]) << 8);
        const unsigned nlen = m_in[m_pos + 2] | (unsigned(m_in[m_pos + 3]) << 8);
        m_pos += 4;
        // The second number is the bitwise complement of the length: 0x0005 goes with 0xFFFA.
        if (len != (~nlen & 0xFFFFu))
            return false;
        if (m_size - m_pos < qint64(len) || !room(len))
            return false;
        m_out.append(reinterpret_cast<const char *>(m_in + m_pos), qsizetype(len));
        m_pos += len;
        return true;
    }

    // Next symbol of code `h`, or -1 when the input ends or no code matches.
    int decode(const Huffman &h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= bits(1);
            if (m_failed)
                return -1;
            const int count = h.count[len];
            // `first` is the lowest code of this length and `index` the position of its symbol. In
            // the fixed code, seven zero bits hit the 24 seven-bit codes at symbol[0], which is
            // 256. For eight bits `first` is 48 and `index` 24, so code 48 gives symbol[24], which
            // is 0.
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

    bool codes(const Huffman &lencode, const Huffman &distcode)
    {
        for (;;) {
            int symbol = decode(lencode);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                if (!room(1))
                    return false;
                m_out.append(char(symbol));
                continue;
            }
            if (symbol == 256)
                return true;
            symbol -= 257;
            // The fixed code also has symbols 286 and 287, which stand for no length and lie past
            // the end of the tables.
            if (symbol >= 29)
                return false;
            // Symbol 265 becomes 8, with base 11 and one extra bit, so the length is 11 or 12.
            const int len = kLengthBase[symbol] + bits(kLengthExtra[symbol]);
            symbol = decode(distcode);
            if (symbol < 0 || symbol >= 30)
                return false;
            const qint64 dist = kDistBase[symbol] + bits(kDistExtra[symbol]);
            // A distance may not reach back before the start of the output. The flag also covers
            // both reads of extra bits above.
            if (m_failed || dist > m_out.size() || !room(len))
                return false;
            // Byte by byte: the source may overlap what is being written.
            qsizetype from = m_out.size() - qsizetype(dist);
            for (int i = 0; i < len; ++i)
                m_out.append(m_out.at(from++));
        }
    }

    bool fixed()
    {
        // Built on first use and shared by all later calls. The 30 distance codes of 5 bits leave
        // two patterns unused, for which decode returns -1.
        static const auto tables = [] {
            std::pair<Huffman, Huffman> t;
            short lengths[kFixedLitLen];
            int s = 0;
            for (; s < 144; ++s) lengths[s] = 8;
            for (; s < 256; ++s) lengths[s] = 9;
            for (; s < 280; ++s) lengths[s] = 7;
            for (; s < kFixedLitLen; ++s) lengths[s] = 8;
            construct(t.first, lengths, kFixedLitLen);
            for (s = 0; s < kMaxDist; ++s) lengths[s] = 5;
            construct(t.second, lengths, kMaxDist);
            return t;
        }();
        return codes(tables.first, tables.second);
    }

    bool dynamic()
    {
        static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
        // The counts can come out as high as 288 and 32, so the test below is what keeps them
        // within the arrays.
        const int nlen = bits(5) + 257;
        const int ndist = bits(5) + 1;
        const int ncode = bits(4) + 4;
        if (m_failed || nlen > kMaxLitLen || ndist > kMaxDist)
            return false;

        short lengths[kMaxLitLen + kMaxDist] = {};
        int index = 0;
        // Lengths arrive in the order of the table above, and those not sent stay 0.
        for (; index < ncode; ++index)
            lengths[order[index]] = short(bits(3));
        if (m_failed)
            return false;
        Huffman lencode, distcode;
        if (construct(lencode, lengths, 19) != 0)
            return false;

        // The array is reused from the start; the code just built no longer needs it.
        index = 0;
        while (index < nlen + ndist) {
            int symbol = decode(lencode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = short(symbol);
                continue;
            }
            short len = 0;
            if (symbol == 16) {
                if (index == 0)
                    return false;
                // Symbol 16 repeats the previous length, so it cannot come first. 17 and 18 write
                // runs of zeros.
                len = lengths[index - 1];
                symbol = 3 + bits(2);
            } else if (symbol == 17) {
                symbol = 3 + bits(3);
            } else {
                symbol = 11 + bits(7);
            }
            // Literal and distance lengths form one sequence, so a run may cross from one into the
            // other but not past the end.
            if (m_failed || index + symbol > nlen + ndist)
                return false;
            while (symbol--)
                lengths[index++] = len;
        }
        // Without a code for symbol 256 the block could never end.
        if (lengths[256] == 0)
            return false;

        int err = construct(lencode, lengths, nlen);
        // The subtraction counts the symbols in use. An incomplete code is accepted only when it
        // has a single symbol.
        if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1))
            return false;
        err = construct(distcode, lengths + nlen, ndist);
        if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1))
            return false;
        return codes(lencode, distcode);
    }

    const uchar *m_in;
    qint64 m_size;
    qint64 m_pos = 0;
    quint32 m_bitBuf = 0;
    int m_bitCount = 0;
    bool m_failed = false;
    qint64 m_max;
    QByteArray &m_out;
};

} // namespace

bool inflateZlib(QByteArrayView data, qint64 maxOutput, QByteArray &out)
{
    out.clear();
    if (data.size() < 2)
        return false;
    const auto b0 = uchar(data[0]);
    const auto b1 = uchar(data[1]);
    // Checks for the deflate method, a header divisible by 31 and no preset dictionary: 0x789C is
    // 30876 = 31 * 996 and passes.
    if ((b0 & 0x0F) != 8 || ((b0 << 8) | b1) % 31 != 0 || (b1 & 0x20) != 0)
        return false;
    Inflater inflater(data.sliced(2), maxOutput, out);
    if (!inflater.run()) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace pk::imageio::detail
