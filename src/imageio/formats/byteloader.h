// Bytes of a file brought into memory only when a reader needs them.
#pragma once

#include <QtGlobal>

namespace pk::imageio::detail {

// Makes ranges of a byte view valid on demand. A view that comes with a
// loader holds the whole file's extent, but only the ranges loaded so far
// hold the file's bytes; readers call load before they touch a range.
class ByteLoader
{
public:
    // True when bytes [offset, offset + length) lie inside the view and now
    // hold the file's content; false when the range is outside or cannot be
    // read.
    virtual bool load(qint64 offset, qint64 length) const = 0;

protected:
    ~ByteLoader() = default;
};

// True when the view has no loader (all of it is there) or the loader could
// bring in the range.
inline bool ensureLoaded(const ByteLoader *loader, qint64 offset, qint64 length)
{
    return !loader || loader->load(offset, length);
}

} // namespace pk::imageio::detail
