// SHA-256 on the processor's SHA instructions where it has them, with a
// portable implementation everywhere else.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace pk::platform {

// A streaming SHA-256 whose digests are the standard ones. Qt 6.4's own
// SHA-256 runs at about 200 MB/s, which made checking a large update package
// take seconds; the SHA extensions of most x86 processors since about 2017
// hash several times faster. Processors without them take the portable
// path. Not thread-safe; one object per stream.
class Sha256
{
public:
    enum class Engine {
        // The SHA instructions when this processor has them, else portable.
        Automatic,
        // Always the portable code (both paths are tested on one machine).
        Portable,
    };

    explicit Sha256(Engine engine = Engine::Automatic);

    void add(const char *data, qint64 size);
    void add(QByteArrayView bytes) { add(bytes.data(), bytes.size()); }
    // The 32-byte digest of everything added; the object starts over
    // afterwards, empty.
    QByteArray result();

    // Whether this object hashes on the SHA instructions.
    bool usesShaInstructions() const { return m_fast; }
    // Whether this processor has the SHA instructions (and the SSE levels
    // the fast path needs beside them).
    static bool hasShaInstructions();

private:
    void reset();
    void compress(const uchar *data, qint64 blocks);

    quint32 m_state[8];
    uchar m_pending[64];
    int m_pendingSize = 0;
    quint64 m_total = 0;
    bool m_fast = false;
};

} // namespace pk::platform
