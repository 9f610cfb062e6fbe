// The displayed size of a metadata record.
#include "imageio/imagemetadata.h"

namespace pk::imageio {

QSize ImageMetadata::displaySize() const
{
    if (orientation >= 5 && orientation <= 8)
        return QSize(height, width);
    return QSize(width, height);
}

} // namespace pk::imageio
