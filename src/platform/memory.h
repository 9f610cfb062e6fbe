// How much memory the machine has free, for sizing caches and worker pools.
#pragma once

#include <QtGlobal>

namespace pk::platform {

// Available physical memory in bytes: MemAvailable from /proc/meminfo, else
// free pages times the page size from sysconf, else 4 GiB. Never 0.
quint64 availableMemory();

// The MemAvailable value of a /proc/meminfo text in bytes, 0 when the text
// has no usable line. Split out so the parsing can be checked on fixed text.
quint64 memAvailableFromMeminfo(const QByteArray &meminfo);

} // namespace pk::platform
