// The front end over LibRaw: camera raw files into the linear working space,
// their embedded thumbnails, and the metadata LibRaw reads from them.
#pragma once

#include "imageio/formats/byteloader.h"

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
// target (options.targetSizeFor's answer when set) needs at most half the
// size; scale and fullSize then tell the true size. A decode of a colour sensor honours options.shrinkTo: the processed
// image is converted band by band straight into the shrink, which equals
// the full decode shrunk bit for bit. Each call owns its LibRaw object, so
// several decodes may run side by side; LibRaw's OpenMP threads are the
// decode's share of the cores (rawDecodeThreads of the decodes running,
// renewed at every LibRaw progress step). A set cancel flag ends the decode with "Cancelled." at the next
// check point or LibRaw progress step.
DecodedImage decodeRaw(const QString &path, const DecodeOptions &options);

// The OpenMP threads one raw decode may use while `running` raw decodes run
// at once on `cores` cores: every core for a decode alone; beside others
// the even share plus one (never more than the cores), at least one each.
int rawDecodeThreads(int running, int cores);

// The raw decodes running now in this process.
int runningRawDecodes();

// The embedded thumbnail of the raw file in bytes, upright (its own EXIF
// orientation, else the camera's flip); null on any failure. The bytes are
// only read during the call.
QImage rawThumbnail(const char *data, qint64 size);
// The same over a file read on demand (loader set): only what LibRaw reads
// is loaded. A JPEG thumbnail is decoded reduced when that still covers a
// valid, non-empty bound (in display orientation); one whose declared size
// passes the pixel cap or the memory available gives null.
QImage rawThumbnail(const char *data, qint64 size, const ByteLoader *loader, const QSize &bound);

// Fills record from what LibRaw reads of the file in bytes: size and
// orientation always, camera, exposure, time, text and GPS fields only where
// the record has none. False, with the record untouched, when LibRaw cannot
// open the bytes.
bool readRawMetadata(const char *data, qint64 size, ImageMetadata &record);
// The same over a file read on demand.
bool readRawMetadata(const char *data, qint64 size, const ByteLoader *loader, ImageMetadata &record);

// The EXIF orientation (1..8) of a LibRaw flip code; 1 for unknown codes.
int flipToOrientation(int flip);

} // namespace pk::imageio::detail
