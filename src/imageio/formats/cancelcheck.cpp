// Cancellation check of a decode: reads the shared flag without locking.
#include "imageio/formats/cancelcheck.h"

#include "image/cancelflag.h"
#include "imageio/decodedimage.h"
#include "imageio/imageiotext.h"

namespace pk::imageio::detail {

bool checkCancelled(const DecodeOptions &options, DecodedImage &result)
{
    if (!pk::image::isCancelled(options.cancel))
        return false;
    result.error = ImageIoText::tr("Cancelled.");
    return true;
}

} // namespace pk::imageio::detail
