// Telling whether a process recorded earlier is still running: its id and
// start time, so that an id the system has since given to another process is
// not mistaken for it.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pk::platform {

// A process as the system knows it: its id and its start time in clock ticks
// since boot. Together they name one process for as long as the machine runs.
struct ProcessIdentity
{
    qint64 pid = 0;
    quint64 startTime = 0;
};

// This process.
ProcessIdentity currentProcess();

// True while the process named runs: its id exists, it has not ended (a
// zombie waiting for its parent has ended) and it started at the recorded
// time. False for an id of 0 or below.
bool isRunning(const ProcessIdentity &process);

// The start time and state letter in a /proc/<pid>/stat text; false when the
// text cannot be read that way. Split out so the parsing can be checked on
// fixed text (the command name may hold spaces and parentheses).
bool parseProcStat(const QByteArray &stat, quint64 *startTime, char *state);

} // namespace pk::platform
