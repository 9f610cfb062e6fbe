// File reading for the file probes and decoders. Whole files are read into a
// buffer; on demand, a zero-filled anonymous mapping of the file's size takes
// the ranges read so far (pages never touched cost no memory), so the byte
// parsers work on one contiguous view either way. Files of one page or less
// are always read whole.
#include "imageio/filecontents.h"

#include "imageio/imageiotext.h"
#include "platform/fileaccess.h"

#include <algorithm>
#include <vector>

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace pk::imageio::detail {

namespace {

// Ranges are read in whole pages of this size.
constexpr qint64 kPage = 64 * 1024;

} // namespace

struct FileContents::OnDemand
{
    char *region = nullptr;
    qint64 length = 0;
    std::vector<bool> loaded;
    int handle = -1;

    ~OnDemand()
    {
        if (region)
            munmap(region, size_t(length));
    }
};

bool openRegularFile(const QString &path, QFile &file, qint64 &length, QString &errorText)
{
    const pk::platform::RegularFile opened = pk::platform::openRegularFile(path);
    if (opened.descriptor < 0) {
        errorText = opened.notRegular ? ImageIoText::tr("not a regular file") : opened.error;
        return false;
    }
    if (!file.open(opened.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.descriptor);
        errorText = file.errorString();
        return false;
    }
    length = opened.size;
    return true;
}

FileContents::FileContents(const QString &path, Reading reading)
{
    qint64 length = 0;
    if (!openRegularFile(path, file, length, errorText))
        return;
    opened = true;
    if (length <= 0)
        return;

    // A file of at most one page would be read whole by its first load
    // anyway; a heap buffer spares it the mapping, whose removal stops every
    // thread of the process to flush its address translations, which cost
    // more than the read itself when thousands of small photos are probed
    // in parallel.
    if (reading == Reading::OnDemand && length > kPage) {
        void *region = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (region != MAP_FAILED) {
            m_onDemand = std::make_unique<OnDemand>();
            m_onDemand->region = static_cast<char *>(region);
            m_onDemand->length = length;
            m_onDemand->loaded.assign(size_t((length + kPage - 1) / kPage), false);
            m_onDemand->handle = file.handle();
            data = m_onDemand->region;
            size = length;
            return;
        }
        // No address space for the view: read the file whole instead.
    }
    buffer = file.readAll();
    if (!buffer.isEmpty()) {
        data = buffer.constData();
        size = buffer.size();
    }
}

FileContents::~FileContents()
{
    m_onDemand.reset();
    file.close();
}

const ByteLoader *FileContents::loader() const
{
    return m_onDemand ? this : nullptr;
}

bool FileContents::load(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || offset > size || length > size - offset)
        return false;
    if (!m_onDemand || length == 0)
        return true;
    OnDemand &d = *m_onDemand;
    const qint64 first = offset / kPage;
    const qint64 last = (offset + length - 1) / kPage;
    qint64 page = first;
    while (page <= last) {
        if (d.loaded[size_t(page)]) {
            ++page;
            continue;
        }
        // One read for a run of missing pages.
        qint64 end = page;
        while (end + 1 <= last && !d.loaded[size_t(end + 1)])
            ++end;
        const qint64 from = page * kPage;
        const qint64 to = std::min((end + 1) * kPage, d.length);
        qint64 done = 0;
        while (from + done < to) {
            const ssize_t got = ::pread(d.handle, d.region + from + done, size_t(to - from - done), off_t(from + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // read error, or the file shrank under us
            done += got;
        }
        for (qint64 p = page; p <= end; ++p)
            d.loaded[size_t(p)] = true;
        page = end + 1;
    }
    return true;
}

} // namespace pk::imageio::detail
