// SHA-1 for the file fingerprint, on the processor's SHA instructions where
// it has them.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <memory>

namespace pk::imageio {

// A streaming SHA-1 whose results equal QCryptographicHash's. Processors
// with the SHA extensions (most x86 processors since about 2017) hash
// several times faster than Qt's portable code, which made fingerprinting
// the costliest part of scanning a card of small JPEGs; elsewhere the hash
// falls back to QCryptographicHash. Not thread-safe; one object per stream.
class Sha1
{
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1 &) = delete;
    Sha1 &operator=(const Sha1 &) = delete;

    void add(const char *data, qint64 size);
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    // The 20-byte digest of everything added; the object is done afterwards.
    QByteArray result();

    // Whether this processor takes the fast path.
    static bool hasShaInstructions();

private:
    std::unique_ptr<QCryptographicHash> m_fallback;
    quint32 m_state[5];
    uchar m_pending[64];
    int m_pendingSize = 0;
    quint64 m_total = 0;
};

} // namespace pk::imageio
