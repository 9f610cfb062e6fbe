// Available memory on Linux. /proc/meminfo's MemAvailable counts reclaimable
// page cache too, which is what a cache budget wants; free pages alone would
// make a long-running desktop look almost out of memory.
#include "platform/memory.h"

#include <QByteArray>
#include <QFile>

#include <limits>

#include <unistd.h>

namespace pk::platform {

namespace {
constexpr quint64 kFallbackBytes = quint64(4) * 1024 * 1024 * 1024;
} // namespace

quint64 memAvailableFromMeminfo(const QByteArray &meminfo)
{
    const QList<QByteArray> lines = meminfo.split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // "MemAvailable:   12345678 kB"
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            return 0;
        const QByteArray unit = parts.value(1).toLower();
        quint64 factor = 1;
        if (unit == "kb")
            factor = 1024;
        else if (unit == "mb")
            factor = 1024 * 1024;
        else if (!unit.isEmpty())
            return 0;
        if (value > std::numeric_limits<quint64>::max() / factor)
            return 0;
        return value * factor;
    }
    return 0;
}

quint64 availableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (file.open(QIODevice::ReadOnly)) {
        // /proc files report size 0: read until the end instead of by size.
        const quint64 bytes = memAvailableFromMeminfo(file.readAll());
        if (bytes > 0)
            return bytes;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0
        && quint64(pages) <= std::numeric_limits<quint64>::max() / quint64(pageSize))
        return quint64(pages) * quint64(pageSize);
    return kFallbackBytes;
}

} // namespace pk::platform
