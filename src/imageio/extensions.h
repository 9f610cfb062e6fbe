// The file extensions treated as photos and as camera raw files.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::imageio {

// True when the lower-cased suffix of path is a camera raw extension.
bool isRawFile(const QString &path);
// True when the lower-cased suffix of path is an image or raw extension.
bool isSupportedFile(const QString &path);
// The image extensions Qt can read, followed by the raw extensions; lower
// case, without dot.
QStringList supportedExtensions();

namespace detail {

// The 27 camera raw extensions (built once, never changed).
const QStringList &rawExtensions();
// Of jpg, jpeg, png, tif, tiff, webp, bmp and gif, those Qt's image reader
// supported when first asked (built once, never changed).
const QStringList &imageExtensions();

} // namespace detail

} // namespace pk::imageio
