// Read-only access to the content of a file, read whole or range by range.
// The bytes are read with ordinary reads, never memory-mapped, so a file that
// shrinks or vanishes while it is used cannot fault the process.
#pragma once

#include "imageio/formats/byteloader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace pk::imageio::detail {

// Opens path for reading when it is a regular file: without blocking, so a
// FIFO is refused rather than waited on, and anything else (a device, a
// directory) is refused too. True with `file` open and `length` set to the
// file's size; false with the reason in errorText and `file` closed.
bool openRegularFile(const QString &path, QFile &file, qint64 &length, QString &errorText);

// The content of one regular file. `data` and `size` describe the bytes (null
// and 0 when there are none); they live as long as the object.
//
// Read whole, all bytes are read at construction. Read on demand, `data`
// spans the whole file but holds zeros until load() has brought a range in;
// only the ranges readers ask for are read, so finding the metadata of a
// large file costs a few small reads. A file of at most 64 KiB is read whole
// either way (loader() is then null).
//
// Only regular files are read: the path is opened without blocking and
// anything else (a FIFO, a device, a directory) is refused with an error, so
// a reader never waits on a pipe or reads an endless device. A file that
// cannot be opened leaves `opened` false and sets `errorText`; an empty file
// is opened with no bytes and no error.
class FileContents final : public ByteLoader
{
public:
    enum class Reading { Whole, OnDemand };

    explicit FileContents(const QString &path, Reading reading = Reading::Whole);
    ~FileContents();
    FileContents(const FileContents &) = delete;
    FileContents &operator=(const FileContents &) = delete;

    // See ByteLoader. Read whole, this is only the bounds check.
    bool load(qint64 offset, qint64 length) const override;
    // Loads every byte; false when the file could not be read to its end.
    bool loadAll() const { return size <= 0 || load(0, size); }
    // The loader readers need for `data`: null when the file is read whole.
    const ByteLoader *loader() const;

    QFile file;
    QByteArray buffer;
    const char *data = nullptr;
    qint64 size = 0;
    bool opened = false;
    QString errorText;

private:
    struct OnDemand;
    std::unique_ptr<OnDemand> m_onDemand;
};

} // namespace pk::imageio::detail
