// libFuzzer entry point: runs every reader of metadata in outside files over
// one input, the way a file import would meet it.
#include "imageio/containers.h"
#include "imageio/formats/exifreader.h"
#include "imageio/formats/inflate.h"
#include "imageio/formats/iptc.h"
#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffxmp.h"
#include "imageio/formats/webpcontainer.h"
#include "imageio/imagemetadata.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// Results are dropped throughout: an input counts as a failure only when a call crashes, hangs or
// trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    using namespace pk::imageio;
    // The two low bits run through all four settings of parseExif's two switches; flags 2, for
    // example, passes false and true. Each pass starts from empty metadata, so no pass sees
    // another's values.
    for (int flags = 0; flags < 4; ++flags) {
        ImageMetadata md;
        detail::TiffBlockLocations locations;
        detail::parseExif(bytes, flags & 1, flags & 2, md, &locations);
    }
    ImageMetadata md;
    detail::readIptc(bytes, md);

    detail::ContainerMetadata container;
    detail::sniffContainer(bytes, container);
    // The test is for null, not empty, so a block that is present but has no bytes still reaches
    // the parser.
    if (!container.exif.isNull()) {
        ImageMetadata exifMetadata;
        detail::parseExif(container.exif, true, true, exifMetadata);
    }
    // This reads into md again, on top of whatever the raw pass above left there.
    if (!container.iptc.isEmpty())
        detail::readIptc(container.iptc, md);
    detail::findIptcResource(bytes);
    QByteArray inflated;
    detail::inflateZlib(bytes, 1 << 20, inflated);

    // The writers must refuse or rewrite any input without faulting.
    const QByteArray file = bytes.toByteArray();
    // The explicit length keeps the embedded zero bytes; without it the array would end at the
    // first one, after three characters.
    const QByteArray block("II*\0\x08\0\0\0\0\0", 10);
    QByteArray out;
    detail::writeJpegMetadata(file, &block, &block, block, "guid", &block, out);
    detail::writePngMetadata(file, &block, &block, &block, 300, out);
    detail::writeWebpMetadata(file, block, block, block, out);
    detail::updateTiffXmp(file, block, out);
    return 0;
}
