// The byte sources LibRaw reads raw files through: a view of bytes in memory
// (possibly loaded on demand) and an open file read through a window.
#pragma once

#include "imageio/formats/byteloader.h"

#include <libraw/libraw_datastream.h>
#include <libraw/libraw_types.h>

#include <QtGlobal>

#include <memory>

namespace pk::imageio::detail {

// LibRaw's view of file bytes: the whole file in memory, or a file read on
// demand, whose ranges are loaded as LibRaw reads them. Seeking and reading
// past the end behave as in LibRaw's own memory stream: a seek is clamped to
// the bytes there are, and a read there gives nothing.
class ByteStream final : public LibRaw_abstract_datastream
{
public:
    ByteStream(const char *data, qint64 size, const ByteLoader *loader);

    int valid() override;
    int read(void *target, size_t elementSize, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override;
    INT64 size() override;
    int get_char() override;
    char *gets(char *target, int length) override;
    int scanf_one(const char *format, void *value) override;
    int eof() override;
    void *make_jas_stream() override;

private:
    const char *m_data;
    qint64 m_size;
    const ByteLoader *m_loader;
    qint64 m_position = 0;
};

// LibRaw's view of an open file, read as LibRaw asks for it: positioned
// reads into a window that LibRaw's many small reads copy from, and a large
// read straight into LibRaw's own memory. The file is never held whole (for
// a large raw file, filling a buffer of the file's size costs more than
// reading it) and never mapped, so a file that shrinks while it is decoded
// only ends early: a read there gives what could still be read, and LibRaw
// reports a file it cannot decode. Otherwise every call answers as
// ByteStream over the file's bytes does. The size is the file's when it was
// opened; the handle stays the caller's and must outlive the stream.
class FileStream final : public LibRaw_abstract_datastream
{
public:
    FileStream(int handle, qint64 size);
    ~FileStream() override;

    int valid() override;
    int read(void *target, size_t elementSize, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override;
    INT64 size() override;
    int get_char() override;
    char *gets(char *target, int length) override;
    int scanf_one(const char *format, void *value) override;
    int eof() override;
    void *make_jas_stream() override;

    // Advises the buffer that LibRaw unpacks a sensor's samples into onto
    // huge pages before LibRaw fills it. LibRaw's unpack takes that buffer
    // fresh from malloc (tens of megabytes of 4 KiB pages, each faulted in
    // as a sample first lands on it) and then seeks to the image data: the
    // first seek that finds the buffer in `data` advises it, once. Only a
    // hint; nothing read changes. `data` must outlive the stream's use.
    void adviseUnpackedSamples(const libraw_data_t *data);

    // A read at a position that does not follow the window (the headers,
    // found here and there) takes kSmallWindow bytes; one that does (the
    // image data, read through in order) takes kLargeWindow, so that it
    // needs few reads. A read of kLargeWindow bytes or more that the window
    // does not hold goes straight into its target.
    static constexpr qint64 kSmallWindow = 64 * 1024;
    static constexpr qint64 kLargeWindow = 1024 * 1024;

private:
    qint64 readAt(char *target, qint64 length, qint64 offset) const;
    bool fill(qint64 offset);
    qint64 copyAt(char *target, qint64 offset, qint64 length);
    int byteAt(qint64 offset);

    int m_handle;
    qint64 m_size;
    qint64 m_position = 0;
    std::unique_ptr<char[]> m_window;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
    const libraw_data_t *m_unpackedOwner = nullptr;
};

} // namespace pk::imageio::detail
