// Process identity on Linux, from /proc/<pid>/stat: field 3 is the state and
// field 22 the start time in clock ticks since boot.
#include "platform/process.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace pk::platform {

namespace {

bool readStat(qint64 pid, quint64 *startTime, char *state)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The line is short; 4 KiB holds it with the longest command name.
    return parseProcStat(file.read(4096), startTime, state);
}

} // namespace

bool parseProcStat(const QByteArray &stat, quint64 *startTime, char *state)
{
    // The command name sits in parentheses and may itself hold ") ", so the
    // fields start after the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    if (fields.size() < 20 || fields[0].size() != 1)
        return false;
    bool ok = false;
    const quint64 start = fields[19].toULongLong(&ok);
    if (!ok)
        return false;
    if (startTime)
        *startTime = start;
    if (state)
        *state = fields[0].at(0);
    return true;
}

ProcessIdentity currentProcess()
{
    ProcessIdentity self;
    self.pid = static_cast<qint64>(::getpid());
    readStat(self.pid, &self.startTime, nullptr);
    return self;
}

bool isRunning(const ProcessIdentity &process)
{
    if (process.pid <= 0)
        return false;
    quint64 start = 0;
    char state = 0;
    if (!readStat(process.pid, &start, &state))
        return false;
    // 'Z' a zombie, 'X' (and 'x' on older kernels) a dying process.
    if (state == 'Z' || state == 'X' || state == 'x')
        return false;
    return start == process.startTime;
}

} // namespace pk::platform
