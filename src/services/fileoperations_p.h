// The private data of the file operations, shared by the files that carry
// out its operations (lifecycle and deleting, moves and the missing-file
// search, renames and relocations).
#pragma once

#include "services/errorout_p.h"
#include "services/fileoperations.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>

namespace pk::services {

class FileOperationsPrivate
{
public:
    FileOperationsPrivate(FileOperations *owner, pk::catalog::Catalog *catalog, TaskManager *tasks);

    FileOperations *q;
    pk::catalog::Catalog *catalog;
    TaskManager *tasks;
    QThreadPool pool;
    std::atomic_bool closing{false};
    FileOperations::TrashFunction trashFile;

    // Tasks of runs queued on the pool that have not started. A run removes
    // its id when it starts; shutdown finishes the rest as cancelled, since
    // the pool drops them without running them.
    QMutex queuedMutex;
    QList<quint64> queuedTasks;

    // Queues a run on the pool under its task.
    void startRun(quint64 taskId, std::function<void()> run);
    // Called first by a run on the pool: false when shutdown dropped it.
    bool takeQueued(quint64 taskId);
    // Runs work on the main thread as a queued call on the service object,
    // after every call posted before it.
    void post(std::function<void()> work);
    void stop();

    // The workers (fileoperations_move.cpp), on the pool thread.
    struct MoveRun;
    void runMove(const std::shared_ptr<MoveRun> &run);
    void runFindMissing(pk::catalog::PhotoIds ids, quint64 taskId,
                        std::shared_ptr<std::atomic_bool> cancel, QString catalogPath);
};

} // namespace pk::services
