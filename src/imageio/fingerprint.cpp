// The partial content fingerprint of a file: cheap on huge files, enough to
// recognise a file again or spot a duplicate. Read with ordinary reads, so a
// file that shrinks meanwhile gives an empty result, never a fault.
#include "imageio/decode.h"

#include <QCryptographicHash>
#include <QFile>

namespace pk::imageio {

QByteArray fileFingerprint(const QString &path)
{
    constexpr qint64 kBlock = 65536;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 n = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    char size[8];
    for (int i = 0; i < 8; ++i)
        size[i] = char((quint64(n) >> (8 * i)) & 0xFF);
    hash.addData(QByteArrayView(size, 8));

    const QByteArray head = file.read(kBlock);
    if (head.size() < qMin(n, kBlock))
        return {};
    hash.addData(head);
    if (!file.seek(qMax<qint64>(n - kBlock, 0)))
        return {};
    hash.addData(file.read(kBlock));
    return hash.result().toHex();
}

} // namespace pk::imageio
