// Read-only work spread over connections of its own, so that independent
// reads of one catalog run at once rather than one after another. Included
// only by catalog code.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pk::catalog {

class CatalogPrivate;

// One read: it reads through the connection it is given (and may use that
// connection's temporary tables) and returns false on a failure, leaving the
// text in that connection's lastError. It must touch nothing shared with
// the other reads but what it alone writes.
struct ReadJob
{
    std::function<bool(const CatalogPrivate *connection)> read;
    // Whether the read goes through the catalog's own connection, whose
    // page cache holds what it read before (an index), rather than through
    // a new one (a whole table, larger than any cache).
    bool ownConnection = true;
};

// How one read ended; error is empty when it succeeded.
struct ReadOutcome
{
    bool ok = false;
    QString error;
};

// What a reader hands back: the read's outcome, whether the reader found
// the file damaged, and whether it had a connection at all.
struct ReaderRun
{
    ReadOutcome outcome;
    bool opened = false;
    bool damaged = false;
};

// The reader threads of one catalog connection, each with a read-only
// connection of its own to the file, opened at its first read and kept
// until the pool goes. Owned and used by the catalog connection's thread;
// its destructor ends the threads and closes their connections.
class ReaderPool
{
public:
    explicit ReaderPool(const QString &path);
    ~ReaderPool();
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    // Hands jobs[i] to reader i, making readers as needed, runs meanwhile
    // on the calling thread, then waits for every job; runs[i] gets job i's
    // end. A reader whose connection cannot be opened leaves its run
    // unopened.
    void run(const QList<const ReadJob *> &jobs, const QList<ReaderRun *> &runs,
             const std::function<void()> &meanwhile);

private:
    struct Reader;
    QString m_path;
    std::vector<std::unique_ptr<Reader>> m_readers;
};

// Runs the reads and waits for all of them: those on the own connection one
// after another on the calling thread through d, each other at the same
// time on a reader of d's pool. Every read sees the catalog as last
// committed, as d's own reads do outside a transaction.
//
// With a write open on d, whose rows no other connection sees yet, every
// read runs through d, one after another, in order; so does a read whose
// connection cannot be opened, after the others. A damaged file found by any
// read is noted on d as its own statements note it. Returns one outcome a
// read, in order; d's lastError is left as the reads through d left it.
QList<ReadOutcome> runReadsAtOnce(const CatalogPrivate *d, const QList<ReadJob> &jobs);

} // namespace pk::catalog
