// Turning photo files into pixels: the one decode entry point, quick
// thumbnails, reduced-size decoding and the content fingerprint of a file.
#pragma once

#include "image/cancelflag.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace pk::imageio {

struct DecodeOptions;
struct DecodedImage;
struct MemoryGate;

// Decodes any supported file into the linear working space: raw files
// through LibRaw, every other file through Qt's image reader and its
// embedded colour profile. Upright when options ask for it, reduced in size
// when the target allows. Never throws: every failure, allocation failures
// included, comes back as an empty image with a translated error. Reentrant;
// no locks.
DecodedImage decode(const QString &path, const DecodeOptions &options);

// Makes decoded.image from the picture of a decode whose shrink was
// deferred (DecodedImage::pendingShrink), bit for bit the image the decode
// would have shrunk itself, and drops decoded's share of the picture. True
// when the image is there (also when nothing was pending); false with error
// set ("Cancelled.", or not enough memory) and image null otherwise. Never
// throws.
bool finishShrink(DecodedImage &decoded, pk::image::CancelFlag cancel);

// A quick upright image for grids and lists: the embedded thumbnail or
// preview when there is one (raw files: whatever size it has; JPEG files:
// when it covers bound), else a reduced-size decode covering bound. Null on
// any failure, for a damaged file, and when the decode would need more
// memory than is available (the whole file counts); never throws.
QImage loadThumbnail(const QString &path, const QSize &bound);
// loadThumbnail whose decode of the whole file first asks the gate for the
// file's bytes and the decoded pixels (see MemoryGate); null also when the
// gate says stop. A decode that could never fit is refused unasked.
QImage loadThumbnail(const QString &path, const QSize &bound, const MemoryGate &memory);

// 40 lower-case hex digits of SHA-1 over the file size (8 bytes, least
// significant first), its first 64 KiB and its last 64 KiB; empty when the
// file cannot be read. For recognising duplicates only: it does not cover
// the middle of large files.
QByteArray fileFingerprint(const QString &path);

} // namespace pk::imageio
