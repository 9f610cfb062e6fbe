// JPEG files at the level of their marker segments, for the tests: building
// segments (an APP1 "Exif" segment around a small little-endian TIFF block
// among them) and splicing one in right after the start marker, where
// cameras put it; and reading the quantisation tables back out.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pk::test {

// A JPEG marker segment: 0xFF, the marker, the big-endian length (the
// payload and the two length bytes) and the payload.
QByteArray jpegSegment(int marker, const QByteArray &payload);

// An APP1 segment holding "Exif\0\0" and the TIFF block.
QByteArray exifSegment(const QByteArray &tiff);

// The JPEG with `segment` put right after its start marker (SOI).
QByteArray withSegmentAfterStart(const QByteArray &jpeg, const QByteArray &segment);

// A little-endian TIFF block whose first directory holds only the
// Orientation tag (274, one SHORT); nextDirectory is the offset of the
// directory after it, 0 for none. The block is kOrientationTiffSize bytes,
// so a next directory appended to it stands at that offset.
QByteArray orientationTiff(int orientation, quint32 nextDirectory = 0);
inline constexpr quint32 kOrientationTiffSize = 26;

// A TIFF directory standing at offset `at` of its block that points at a
// JPEG thumbnail (JPEGInterchangeFormat 513 and its length 514), with no
// directory after it, followed by the thumbnail's bytes.
QByteArray thumbnailDirectory(const QByteArray &thumbnail, quint32 at);

// The JPEG with an EXIF segment right after its start marker whose only
// tag is the orientation (1..8, or any value a test wants to try).
QByteArray jpegWithOrientation(const QByteArray &jpeg, int orientation);

// The payloads of every DQT segment before the scan, in file order. They
// follow from the quality a JPEG was written at alone, so equal tables show
// an equal quality.
QByteArray quantisationTables(const QByteArray &jpeg);

} // namespace pk::test
