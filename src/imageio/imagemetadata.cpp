// The displayed size of a metadata record and the zone rule of written
// capture times.
#include "imageio/imagemetadata.h"

#include <QTimeZone>

namespace pk::imageio {

QSize ImageMetadata::displaySize() const
{
    if (orientation >= 5 && orientation <= 8)
        return QSize(height, width);
    return QSize(width, height);
}

bool capturedWithOffset(const QDateTime &time)
{
    const Qt::TimeSpec spec = time.timeSpec();
    return time.isValid() && (spec == Qt::OffsetFromUTC || spec == Qt::TimeZone)
        && time.offsetFromUtc() != 0;
}

QDateTime withOffsetOf(const QDateTime &time, const QDateTime &fromFile)
{
    if (!time.isValid() || capturedWithOffset(time) || !capturedWithOffset(fromFile)
        || time.date() != fromFile.date() || time.time() != fromFile.time())
        return time;
    return QDateTime(time.date(), time.time(), QTimeZone(fromFile.offsetFromUtc()));
}

} // namespace pk::imageio
