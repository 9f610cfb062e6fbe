// What a process holds in memory, from /proc, for the tests that bound it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pk::test {

// A field of a process's status file in bytes ("VmRSS" resident now,
// "VmHWM" the most it was resident since the last reset); -1 when unknown.
// pid 0 reads this process.
inline qint64 statusBytes(const QByteArray &field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Lowers this process's resident peak (VmHWM) to what is resident now.
inline bool resetResidentPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && refs.write("5", 1) == 1;
}

} // namespace pk::test
