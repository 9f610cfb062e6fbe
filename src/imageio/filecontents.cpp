// Whole-file reading for the file probes and decoders. The bytes are read into
// a buffer, so a file changing under the reader gives short data, not a fault.
#include "imageio/filecontents.h"

namespace pk::imageio::detail {

FileContents::FileContents(const QString &path)
    : file(path)
{
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = file.errorString();
        return;
    }
    opened = true;
    if (file.size() <= 0)
        return;
    buffer = file.readAll();
    if (!buffer.isEmpty()) {
        data = buffer.constData();
        size = buffer.size();
    }
}

FileContents::~FileContents()
{
    file.close();
}

} // namespace pk::imageio::detail
