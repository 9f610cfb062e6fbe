// Read-only access to the whole content of a file. The bytes are read with
// ordinary reads, never memory-mapped, so a file that shrinks or vanishes
// while it is used cannot fault the process.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pk::imageio::detail {

// The content of one file, read at construction. `data` and `size` describe
// the bytes (null and 0 when there are none); they live as long as the object.
// A file that cannot be opened leaves `opened` false and sets `errorText`;
// an empty file is opened with no bytes and no error.
class FileContents
{
public:
    explicit FileContents(const QString &path);
    ~FileContents();
    FileContents(const FileContents &) = delete;
    FileContents &operator=(const FileContents &) = delete;

    QFile file;
    QByteArray buffer;
    const char *data = nullptr;
    qint64 size = 0;
    bool opened = false;
    QString errorText;
};

} // namespace pk::imageio::detail
