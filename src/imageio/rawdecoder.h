// The front end over LibRaw: camera raw files into the linear working space,
// their embedded thumbnails, and the metadata LibRaw reads from them.
#pragma once

#include <QImage>
#include <QString>

namespace pk::imageio {
struct DecodeOptions;
struct DecodedImage;
struct ImageMetadata;
}

namespace pk::imageio::detail {

// Decodes a camera raw file. Never returns an image together with an error;
// raw is always true; the as-shot temperature and tint are set when the
// camera's multipliers allow. A decode runs LibRaw's half-size mode when the
// target needs at most half the size; scale and fullSize then tell the true
// size. Each call owns its LibRaw object and runs LibRaw on one thread, so
// several decodes may run side by side. A set cancel flag ends the decode
// with "Cancelled." at the next check point or LibRaw progress step.
DecodedImage decodeRaw(const QString &path, const DecodeOptions &options);

// The embedded thumbnail of the raw file in bytes, upright (its own EXIF
// orientation, else the camera's flip); null on any failure. The bytes are
// only read during the call.
QImage rawThumbnail(const char *data, qint64 size);

// Fills record from what LibRaw reads of the file in bytes: size and
// orientation always, camera, exposure, time, text and GPS fields only where
// the record has none. False, with the record untouched, when LibRaw cannot
// open the bytes.
bool readRawMetadata(const char *data, qint64 size, ImageMetadata &record);

// The EXIF orientation (1..8) of a LibRaw flip code; 1 for unknown codes.
int flipToOrientation(int flip);

} // namespace pk::imageio::detail
