// The walk over a JPEG's marker segments, shared by the readers that check a
// file's framing: fill bytes, standalone markers and segments with a length
// are stepped over until something ends the walk.
#pragma once

#include <QtGlobal>

namespace pk::imageio::detail {

// Where and why a walk over marker segments stopped.
struct JpegMarkerStop
{
    enum Kind {
        EndOfImage,  // the EOI marker starts at `at`
        StartOfScan, // an SOS segment whose header ends at `at`; entropy-coded data follows
        NotAMarker,  // the byte at `at` is not 0xFF where a marker belongs
        DataEnds,    // fewer than two bytes are left at `at`: nothing, or a lone 0xFF
        BadLength,   // the segment at `at` has its length cut, below 2 or past the end
    };
    Kind kind = DataEnds;
    qint64 at = 0;
};

// Walks from pos (a marker's 0xFF, e.g. 2 just after SOI) over fill bytes
// 0xFF, standalone markers (TEM, RSTn, a repeated SOI) and length-prefixed
// segments, and stops at the first EOI, SOS, byte that is no marker, end of
// data or damaged length. Reads no byte at or past size; pos must not exceed
// size. Never fails: every end is a stop the caller judges.
JpegMarkerStop walkJpegMarkers(const uchar *data, qint64 size, qint64 pos);

} // namespace pk::imageio::detail
