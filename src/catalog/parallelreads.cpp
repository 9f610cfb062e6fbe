// Independent reads on connections of their own, each on a thread of its
// own. The readers stay open with the catalog, so that what a read brought
// into memory (the mapped file, the pages of the log) is there for the next
// one; each connection is opened, used and closed on its own thread, as
// Qt's connections require.
#include "catalog/parallelreads_p.h"

#include "catalog/catalog.h"
#include "catalog/catalog_p.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pk::catalog {

namespace {

// How much of the file a reader maps into memory rather than copying page
// by page into its own cache: mapped, the pages of a whole table come
// straight from the system's file cache, and stay mapped from one read to
// the next. SQLite maps the file read-only and only as far as it is long.
constexpr qint64 kReaderMapBytes = qint64(1) << 30;

} // namespace

// One reader thread and its connection, opened at its first read. A read
// is handed over, and its end signalled, under the mutex.
struct ReaderPool::Reader
{
    std::unique_ptr<QThread> thread;
    std::mutex mutex;
    std::condition_variable wake;
    const ReadJob *job = nullptr;
    ReaderRun *run = nullptr;
    bool stop = false;

    void loop(const QString &path)
    {
        std::unique_ptr<Catalog> connection;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || job; });
            if (stop)
                break;
            // A connection that failed to open is tried again at the next read.
            if (!connection) {
                connection = Catalog::openReadOnly(path);
                if (connection)
                    CatalogPrivate::get(connection.get())
                        ->exec(QStringLiteral("PRAGMA mmap_size=%1").arg(kReaderMapBytes));
            }
            if (connection) {
                // The caller waits for this read and touches neither the
                // job nor the run meanwhile: the lock is not needed for it.
                const ReadJob *current = job;
                ReaderRun *into = run;
                lock.unlock();
                const CatalogPrivate *reader = CatalogPrivate::get(connection.get());
                into->opened = true;
                into->outcome.ok = current->read(reader);
                if (!into->outcome.ok)
                    into->outcome.error = reader->lastError;
                into->damaged = connection->isDamaged();
                lock.lock();
            }
            job = nullptr;
            run = nullptr;
            wake.notify_all();
        }
        connection.reset();
    }
};

ReaderPool::ReaderPool(const QString &path)
    : m_path(path)
{
}

ReaderPool::~ReaderPool()
{
    for (const std::unique_ptr<Reader> &reader : m_readers) {
        {
            const std::lock_guard<std::mutex> lock(reader->mutex);
            reader->stop = true;
        }
        reader->wake.notify_all();
        reader->thread->wait();
    }
}

void ReaderPool::run(const QList<const ReadJob *> &jobs, const QList<ReaderRun *> &runs,
                     const std::function<void()> &meanwhile)
{
    while (m_readers.size() < size_t(jobs.size())) {
        auto reader = std::make_unique<Reader>();
        Reader *raw = reader.get();
        const QString path = m_path;
        reader->thread.reset(QThread::create([raw, path] { raw->loop(path); }));
        reader->thread->start();
        m_readers.push_back(std::move(reader));
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        Reader &reader = *m_readers[size_t(i)];
        {
            const std::lock_guard<std::mutex> lock(reader.mutex);
            reader.job = jobs[i];
            reader.run = runs[i];
        }
        reader.wake.notify_all();
    }
    meanwhile();
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        Reader &reader = *m_readers[size_t(i)];
        std::unique_lock<std::mutex> lock(reader.mutex);
        reader.wake.wait(lock, [&reader] { return !reader.job; });
    }
}

QList<ReadOutcome> runReadsAtOnce(const CatalogPrivate *d, const QList<ReadJob> &jobs)
{
    QList<ReadOutcome> outcomes(jobs.size());
    const auto runOwn = [d, &jobs, &outcomes](qsizetype i) {
        outcomes[i].ok = jobs[i].read(d);
        if (!outcomes[i].ok)
            outcomes[i].error = d->lastError;
    };
    QList<const ReadJob *> handed;
    QList<qsizetype> handedIndex;
    const bool writeOpen = d->batch || !d->openWrites.empty();
    for (qsizetype i = 0; !writeOpen && i < jobs.size(); ++i) {
        if (!jobs[i].ownConnection) {
            handed.append(&jobs[i]);
            handedIndex.append(i);
        }
    }
    const auto ownReads = [&] {
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            if (writeOpen || jobs[i].ownConnection)
                runOwn(i);
        }
    };
    if (handed.isEmpty()) {
        ownReads();
        return outcomes;
    }

    // Each reader writes only its own run; they are read after the wait.
    QList<ReaderRun> runs(handed.size());
    QList<ReaderRun *> runPointers;
    for (ReaderRun &run : runs)
        runPointers.append(&run);
    if (!d->readers)
        d->readers = std::make_unique<ReaderPool>(d->path);
    d->readers->run(handed, runPointers, ownReads);

    bool damaged = false;
    for (qsizetype k = 0; k < handed.size(); ++k) {
        damaged = damaged || runs[k].damaged;
        if (runs[k].opened)
            outcomes[handedIndex[k]] = runs[k].outcome;
        else
            runOwn(handedIndex[k]);
    }
    if (damaged) {
        const QString kept = d->lastError;
        d->noteDamage();
        d->lastError = kept;
    }
    return outcomes;
}

} // namespace pk::catalog
