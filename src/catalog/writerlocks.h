// The lock files that count the connections holding a catalog open for
// writing. Each writing connection keeps one file beside the catalog, named
// "<catalog file>-writer-<uuid>", that records its process (id, start time)
// and host. SQLite still arbitrates the writes themselves; the files only let
// the clean-close bookkeeping tell a running writer from one that ended
// without closing.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::catalog::writerlocks {

// The lock files of other connections, read at one moment.
struct Survey
{
    // Files whose process is still running (or runs on another host, which
    // cannot be asked).
    int running = 0;
    // Files whose process has ended, or that cannot be read: writers that
    // never closed.
    QStringList stale;

    bool empty() const { return running == 0 && stale.isEmpty(); }
};

// Writes a new lock file for this process beside catalogPath and returns its
// path; empty with a message in error when the file cannot be written. The
// file appears complete or not at all.
QString create(const QString &catalogPath, QString *error);

// The lock files beside catalogPath other than own (which may be empty).
Survey survey(const QString &catalogPath, const QString &own);

// Removes the given lock files; a file already gone is no failure.
void remove(const QStringList &files);

} // namespace pk::catalog::writerlocks
