// The kernel's flags for the mapping that holds an address, as tests of the
// huge-page advice read them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace pk::test {

// The VmFlags of the mapping that holds address, from /proc/self/smaps;
// empty when it cannot be read. An advised mapping's flags hold " hg".
inline QByteArray mappingFlags(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto target = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        // A mapping's first line starts with its range; the lines after it
        // start with a field name and a colon.
        if (dash > 0 && space > dash && line[space - 1] != ':') {
            bool okStart = false;
            bool okEnd = false;
            const auto start = line.left(dash).toULongLong(&okStart, 16);
            const auto end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            inside = okStart && okEnd && target >= start && target < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8);
        }
    }
    return {};
}

} // namespace pk::test
