// The system's own zlib/DEFLATE decoder (RFC 1950/1951) for the compressed
// chunks of PNG files, with a hard cap on the output size.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace pk::imageio::detail {

// Inflates a zlib stream into `out`. Fails (with `out` cleared) on a bad
// header, a preset dictionary, damaged or truncated data, or when the output
// would exceed `maxOutput` bytes. The Adler-32 checksum is not verified and
// bytes after the final block are ignored.
bool inflateZlib(QByteArrayView data, qint64 maxOutput, QByteArray &out);

} // namespace pk::imageio::detail
