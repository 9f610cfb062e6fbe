// The checksum that verified copies compare: a 64-bit hash of a file's whole
// content, fed piece by piece while the bytes stream past.
#pragma once

#include <QtGlobal>

namespace pk::services {

// A streaming 64-bit hash in the XXH64 construction: four independent
// multiply-rotate lanes over 32-byte stripes, then a final mix of the lanes,
// the length and the last bytes. It guards copies against damage, not
// against an adversary; changing any single 8-byte word of the input always
// changes the result, wider damage is missed with odds of about 2^-64. It
// runs at memory speed, so hashing a copy and its read-back costs little
// beside the copy itself. Pieces may have any size: the result depends only
// on the bytes in order. Not thread-safe; one object per stream.
class ContentHash
{
public:
    ContentHash();

    void add(const char *data, qint64 size);
    // The hash of every byte added so far; adding may go on afterwards.
    quint64 result() const;

private:
    void stripe(const uchar *bytes);

    quint64 m_lanes[4];
    uchar m_pending[32];
    int m_pendingSize = 0;
    quint64 m_total = 0;
};

} // namespace pk::services
