// Writing an encoded image to disk atomically: the bytes go to a save file
// that replaces the target only once it is complete, so a failed write never
// damages an existing file.
#include "imageio/encode.h"

#include "image/imagebuffer.h"
#include "imageio/imageiotext.h"

#include <QSaveFile>

namespace pk::imageio {

bool writeImage(const pk::image::ImageBuffer &buffer, const QString &path, const EncodeOptions &options,
                QString *error)
{
    const QByteArray bytes = encodeImage(buffer, options, error);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = ImageIoText::tr("Cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
}

} // namespace pk::imageio
