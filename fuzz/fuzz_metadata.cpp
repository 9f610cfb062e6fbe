// libFuzzer entry point: runs every reader of metadata in outside files over
// one input, the way a file import would meet it.
#include "imageio/exifreader.h"
#include "imageio/imagemetadata.h"
#include "imageio/iptc.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    using namespace pk::imageio;
    for (int flags = 0; flags < 4; ++flags) {
        ImageMetadata md;
        detail::TiffBlockLocations locations;
        detail::parseExif(bytes, flags & 1, flags & 2, md, &locations);
    }
    ImageMetadata md;
    detail::readIptc(bytes, md);
    return 0;
}
