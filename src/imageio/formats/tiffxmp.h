// Replacing the XMP packet of a classic TIFF file in place.
#pragma once

#include <QByteArray>
#include <QString>

namespace pk::imageio::detail {

// Appends the packet and a copy of the first directory with a new tag 700
// (the old one dropped; none when the packet is empty) and points the header
// at the copy. The old directory stays in the file. The file keeps its byte
// order. Only classic TIFF (magic 42) is accepted. On failure `out` is
// untouched and `error` says why.
bool updateTiffXmp(const QByteArray &file, const QByteArray &xmp, QByteArray &out,
                   QString *error = nullptr);

} // namespace pk::imageio::detail
