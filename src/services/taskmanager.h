// Registered background tasks with progress, cancellation and end states, and
// the value returned by every service call that starts an operation.
#pragma once

#include "image/cancelflag.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace pk::services {

// What starting a service operation returns. code 0: started, done at once or
// nothing to do; code 2: refused (message says why, translated). taskId is
// the registered task, 0 when none. Failures during the background work are
// reported by the task's end state, never through this value.
struct OpResult
{
    int code = 0;
    quint64 taskId = 0;
    QString message;
};

enum class TaskState : int { Running = 0, Succeeded = 1, Failed = 2, Cancelled = 3 };

// One task as the manager reports it. progress -1 means indeterminate.
struct TaskInfo
{
    quint64 id = 0;
    QString title;
    QString detail;
    double progress = -1.0;
    bool cancellable = true;
    bool cancelRequested = false;
    TaskState state = TaskState::Running;
};

// What a worker polls between units of work; null means "never cancelled".
// The service keeps the owning shared pointer alive while the worker runs.
using pk::image::CancelFlag;

// Called by workers from their own threads with (done, total, detail text).
using ProgressCallback = std::function<void(int done, int total, const QString &text)>;

class TaskManagerPrivate;

// The registry of running tasks of one workspace.
//
// Every method may be called from any thread. Every signal is emitted in the
// thread that owns the manager (the GUI thread in the window program); work
// asked for from another thread is posted there and runs in posting order,
// so a task added and finished by the same worker is announced before it is
// reported finished. Updates are coalesced: at most one taskUpdated per task
// per 50 ms flush, carrying the latest values. finish ends a task once; a
// second finish, and calls with ids that are not registered, do nothing.
// For update and finish a null detail leaves the detail as it is, an empty
// one clears it.
class TaskManager : public QObject
{
    Q_OBJECT

public:
    explicit TaskManager(QObject *parent = nullptr);
    ~TaskManager() override;

    quint64 add(const QString &title, bool cancellable);
    void update(quint64 id, double fraction, const QString &detail = QString());
    void finish(quint64 id, TaskState state, const QString &detail = QString());
    void requestCancel(quint64 id);
    void cancelAll();

    // The task's shared cancel flag; empty for an id that is not registered.
    std::shared_ptr<std::atomic_bool> cancelFlag(quint64 id) const;
    // Copies of every registered task, in registration order.
    QList<TaskInfo> tasks() const;
    // Registered tasks: a task leaves when its finish has been processed.
    int runningCount() const;

    // One registered task (defined with the manager's private data).
    struct Entry;

Q_SIGNALS:
    void taskAdded(const pk::services::TaskInfo &task);
    void taskUpdated(const pk::services::TaskInfo &task);
    void taskFinished(const pk::services::TaskInfo &task);
    void runningCountChanged(int count);

private:
    void flushUpdates();
    // Runs work at once in the manager's thread, else posts it there.
    void inOwnThread(std::function<void()> work);

    std::unique_ptr<TaskManagerPrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::TaskInfo)
