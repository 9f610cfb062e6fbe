// The container sniffer: signatures tested in a fixed order.
#include "imageio/containers.h"

#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/formats/webpcontainer.h"

namespace pk::imageio::detail {

// Matches the leading bytes against fixed signatures and parses for a TIFF header only when none
// fits; kind is set before the matching reader runs.
void sniffContainer(QByteArrayView file, ContainerMetadata &result)
{
    const auto *d = reinterpret_cast<const uchar *>(file.data());
    const qint64 size = file.size();
    // The size test comes first, so d[2] is read only when a third byte exists.
    if (size > 2 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        result.kind = ContainerMetadata::Jpeg;
        readJpegMetadata(file, result);
    } else if (size >= 8 && file.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
        result.kind = ContainerMetadata::Png;
        readPngMetadata(file, result);
    } else if (size >= 12 && file.startsWith("RIFF") && file.sliced(8, 4) == QByteArrayView("WEBP")) {
        // Other formats share RIFF, so bytes 8 to 11 decide; the 12-byte minimum keeps sliced(8,
        // 4) in range.
        result.kind = ContainerMetadata::Webp;
        readWebpMetadata(file, result);
    } else if (openTiff(file).valid) {
        result.kind = ContainerMetadata::Tiff;
        // No copy is made, so the file's bytes must outlive the use of exif.
        result.exif = file;
    } else {
        result.kind = ContainerMetadata::None;
    }
}

} // namespace pk::imageio::detail
