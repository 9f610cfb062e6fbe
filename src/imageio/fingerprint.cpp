// The partial content fingerprint of a file: cheap on huge files, enough to
// recognise a file again or spot a duplicate. Read with ordinary reads, so a
// file that shrinks meanwhile gives an empty result, never a fault. A file
// of at most one block is read once and its bytes hashed as both blocks.
// Only a regular file is read: a FIFO named like a photo would otherwise
// block the open for good.
#include "imageio/decode.h"
#include "imageio/filecontents.h"
#include "imageio/sha1.h"

#include <QFile>

namespace pk::imageio {

QByteArray fileFingerprint(const QString &path)
{
    constexpr qint64 kBlock = 65536;
    QFile file;
    qint64 n = 0;
    QString reason;
    if (!detail::openRegularFile(path, file, n, reason))
        return {};
    Sha1 hash;
    char size[8];
    for (int i = 0; i < 8; ++i)
        size[i] = char((quint64(n) >> (8 * i)) & 0xFF);
    hash.add(size, 8);

    const QByteArray head = file.read(kBlock);
    if (head.size() < qMin(n, kBlock))
        return {};
    hash.add(head);
    if (n <= kBlock) {
        // The last block starts at 0 too: the same bytes again.
        hash.add(head);
        return hash.result().toHex();
    }
    if (!file.seek(n - kBlock))
        return {};
    hash.add(file.read(kBlock));
    return hash.result().toHex();
}

} // namespace pk::imageio
