// Writing an encoded image to disk atomically: the bytes go to a save file
// that replaces the target only once it is complete, so a failed write never
// damages an existing file.
#include "imageio/encode.h"

#include "image/imagebuffer.h"
#include "imageio/sidecar.h"

#include <utility>

namespace pk::imageio {

namespace {

bool writeBytes(const QByteArray &bytes, const QString &path, QString *error)
{
    if (bytes.isEmpty())
        return false;
    // The same atomic write as every metadata write, with the system's
    // reason in its message when it fails.
    return writeFileAtomically(path, bytes, error);
}

} // namespace

bool writeImage(const pk::image::ImageBuffer &buffer, const QString &path, const EncodeOptions &options,
                QString *error)
{
    return writeBytes(encodeImage(buffer, options, error), path, error);
}

bool writeImage(pk::image::ImageBuffer &&buffer, const QString &path, const EncodeOptions &options,
                QString *error)
{
    return writeBytes(encodeImage(std::move(buffer), options, error), path, error);
}

} // namespace pk::imageio
