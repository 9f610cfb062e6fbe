// LibRaw's byte sources: the memory view and the windowed file reader.
#include "imageio/rawstreams_p.h"

#include "platform/hugepages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace pk::imageio::detail {

namespace {

// The position a seek asks for, clamped to [0, size].
qint64 seekTarget(INT64 offset, int whence, qint64 position, qint64 size, bool *valid)
{
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = position;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET) {
        *valid = false;
        return position;
    }
    *valid = true;
    qint64 target = 0;
    if (offset > 0 && offset > std::numeric_limits<qint64>::max() - base)
        target = size;
    else
        target = base + offset;
    return std::clamp<qint64>(target, 0, size);
}

// After a value read by scanf_one: whether the position stops at c (white
// space, NUL, a byte that cannot be read) after `skipped` steps.
bool endsValue(int c, int skipped)
{
    return c < 0 || c == 0 || c == ' ' || c == '\t' || c == '\n' || skipped > 24;
}

} // namespace

// ByteStream

ByteStream::ByteStream(const char *data, qint64 size, const ByteLoader *loader)
    : m_data(data)
    , m_size(size)
    , m_loader(loader)
{
}

int ByteStream::valid()
{
    return m_data && m_size > 0 ? 1 : 0;
}

int ByteStream::read(void *target, size_t elementSize, size_t count)
{
    if (elementSize == 0 || m_position >= m_size)
        return 0;
    const qint64 left = m_size - m_position;
    const qint64 wanted = count > size_t(left) / elementSize ? left : qint64(elementSize * count);
    if (wanted < 1 || !ensureLoaded(m_loader, m_position, wanted))
        return 0;
    std::memcpy(target, m_data + m_position, size_t(wanted));
    m_position += wanted;
    return int((size_t(wanted) + elementSize - 1) / elementSize);
}

int ByteStream::seek(INT64 offset, int whence)
{
    bool valid = false;
    m_position = seekTarget(offset, whence, m_position, m_size, &valid);
    return valid ? 0 : -1;
}

INT64 ByteStream::tell()
{
    return m_position;
}

INT64 ByteStream::size()
{
    return m_size;
}

int ByteStream::get_char()
{
    if (m_position >= m_size || !ensureLoaded(m_loader, m_position, 1))
        return -1;
    return uchar(m_data[m_position++]);
}

char *ByteStream::gets(char *target, int length)
{
    if (length < 1 || m_position >= m_size)
        return nullptr;
    const qint64 span = std::min<qint64>(length - 1, m_size - m_position);
    if (!ensureLoaded(m_loader, m_position, span))
        return nullptr;
    qint64 n = 0;
    while (n < span) {
        const char c = m_data[m_position + n];
        target[n++] = c;
        if (c == '\n')
            break;
    }
    target[n] = 0;
    m_position += n;
    return target;
}

int ByteStream::scanf_one(const char *format, void *value)
{
    if (m_position >= m_size)
        return 0;
    char text[32] = {};
    const qint64 span = std::min<qint64>(sizeof text - 1, m_size - m_position);
    if (!ensureLoaded(m_loader, m_position, span))
        return 0;
    std::memcpy(text, m_data + m_position, size_t(span));
    const int result = std::sscanf(text, format, value);
    if (result > 0) {
        // Past the value: up to the next white space or NUL.
        for (int skipped = 0; m_position < m_size;) {
            ++m_position;
            ++skipped;
            if (m_position >= m_size || !ensureLoaded(m_loader, m_position, 1))
                break;
            if (endsValue(uchar(m_data[m_position]), skipped))
                break;
        }
    }
    return result;
}

int ByteStream::eof()
{
    return m_position >= m_size ? 1 : 0;
}

void *ByteStream::make_jas_stream()
{
    return nullptr;
}

// FileStream

FileStream::FileStream(int handle, qint64 size)
    : m_handle(handle)
    , m_size(size)
{
}

FileStream::~FileStream() = default;

int FileStream::valid()
{
    return m_handle >= 0 && m_size > 0 ? 1 : 0;
}

int FileStream::read(void *target, size_t elementSize, size_t count)
{
    if (elementSize == 0 || m_position >= m_size)
        return 0;
    const qint64 left = m_size - m_position;
    const qint64 wanted = count > size_t(left) / elementSize ? left : qint64(elementSize * count);
    if (wanted < 1)
        return 0;
    const qint64 done = copyAt(static_cast<char *>(target), m_position, wanted);
    m_position += done;
    return int((size_t(done) + elementSize - 1) / elementSize);
}

int FileStream::seek(INT64 offset, int whence)
{
    if (m_unpackedOwner) {
        // One buffer of samples for mosaic and one-colour sensors, three
        // samples a pixel for others; LibRaw makes it at least raw_width x
        // raw_height samples, so that much lies inside it.
        const libraw_rawdata_t &raw = m_unpackedOwner->rawdata;
        const libraw_image_sizes_t &sizes = m_unpackedOwner->sizes;
        const std::size_t samples = raw.raw_alloc == raw.raw_image ? 1 : raw.raw_alloc == raw.color3_image ? 3 : 0;
        if (raw.raw_alloc && samples > 0) {
            m_unpackedOwner = nullptr;
            pk::platform::adviseHugePages(raw.raw_alloc,
                                          std::size_t(sizes.raw_width) * sizes.raw_height * samples * sizeof(ushort));
        }
    }
    bool valid = false;
    m_position = seekTarget(offset, whence, m_position, m_size, &valid);
    return valid ? 0 : -1;
}

INT64 FileStream::tell()
{
    return m_position;
}

INT64 FileStream::size()
{
    return m_size;
}

int FileStream::get_char()
{
    const int c = byteAt(m_position);
    if (c >= 0)
        ++m_position;
    return c;
}

char *FileStream::gets(char *target, int length)
{
    if (length < 1 || m_position >= m_size)
        return nullptr;
    const qint64 span = std::min<qint64>(length - 1, m_size - m_position);
    if (span > 0 && byteAt(m_position) < 0)
        return nullptr;
    qint64 n = 0;
    while (n < span) {
        const int c = byteAt(m_position + n);
        if (c < 0)
            break;
        target[n++] = char(c);
        if (c == '\n')
            break;
    }
    target[n] = 0;
    m_position += n;
    return target;
}

int FileStream::scanf_one(const char *format, void *value)
{
    if (m_position >= m_size)
        return 0;
    char text[32] = {};
    const qint64 span = std::min<qint64>(sizeof text - 1, m_size - m_position);
    if (copyAt(text, m_position, span) != span)
        return 0;
    const int result = std::sscanf(text, format, value);
    if (result > 0) {
        // Past the value: up to the next white space or NUL.
        for (int skipped = 0; m_position < m_size;) {
            ++m_position;
            ++skipped;
            if (m_position >= m_size)
                break;
            if (endsValue(byteAt(m_position), skipped))
                break;
        }
    }
    return result;
}

int FileStream::eof()
{
    return m_position >= m_size ? 1 : 0;
}

void *FileStream::make_jas_stream()
{
    return nullptr;
}

void FileStream::adviseUnpackedSamples(const libraw_data_t *data)
{
    m_unpackedOwner = data;
}

// Reads up to length bytes at offset into target with as many reads as it
// takes; fewer at the end of the file or on a read error.
qint64 FileStream::readAt(char *target, qint64 length, qint64 offset) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_handle, target + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// Makes the window start at offset; false when nothing could be read there.
bool FileStream::fill(qint64 offset)
{
    const bool inOrder = m_windowLength > 0 && offset == m_windowStart + m_windowLength;
    const qint64 length = std::min(inOrder ? kLargeWindow : kSmallWindow, m_size - offset);
    if (!m_window)
        m_window = std::make_unique<char[]>(size_t(kLargeWindow));
    m_windowStart = offset;
    m_windowLength = length > 0 ? readAt(m_window.get(), length, offset) : 0;
    return m_windowLength > 0;
}

// Copies length bytes at offset into target: the number copied, fewer only
// when the file could not be read that far.
qint64 FileStream::copyAt(char *target, qint64 offset, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 at = offset + done;
        if (at >= m_windowStart && at < m_windowStart + m_windowLength) {
            const qint64 n = std::min(length - done, m_windowStart + m_windowLength - at);
            std::memcpy(target + done, m_window.get() + (at - m_windowStart), size_t(n));
            done += n;
            continue;
        }
        if (length - done >= kLargeWindow) {
            // Straight into the target; the window keeps what it holds.
            const qint64 wanted = length - done;
            const qint64 got = readAt(target + done, wanted, at);
            done += got;
            if (got < wanted)
                break;
            continue;
        }
        if (!fill(at))
            break;
    }
    return done;
}

// The byte at offset; -1 past the end or when it cannot be read.
int FileStream::byteAt(qint64 offset)
{
    if (offset < 0 || offset >= m_size)
        return -1;
    if (offset < m_windowStart || offset >= m_windowStart + m_windowLength) {
        if (!fill(offset))
            return -1;
    }
    return uchar(m_window[size_t(offset - m_windowStart)]);
}

} // namespace pk::imageio::detail
