// Whole-file reading for the file probes and decoders. The name is kept from
// the mapped design; the bytes are read into a buffer so that a file changing
// under the reader gives short data, not a fault.
#include "imageio/mappedfile.h"

namespace pk::imageio::detail {

MappedFile::MappedFile(const QString &path)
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

MappedFile::~MappedFile()
{
    file.close();
}

} // namespace pk::imageio::detail
