// The task registry: one mutex over the list and every entry, signals only
// outside it and only in the manager's own thread, progress coalesced into
// one flush per 50 ms.
#include "services/taskmanager.h"

#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QTimer>

namespace pk::services {

// Tracks running tasks in a mutex-guarded list and reports them from the manager's thread. Adding
// or finishing a task changes the list or entry under the lock, then hands over a closure that
// copies the entry under the lock and emits after releasing it, so a slot may call back into the
// manager without deadlock. A finished entry leaves the list only when its closure runs. Progress
// takes another path: update marks the entry dirty, and one delayed flush reports the dirty
// entries together.
struct TaskManager::Entry
{
    TaskInfo info;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    bool announced = false;
    bool dirty = false;
};

using EntryPtr = std::shared_ptr<TaskManager::Entry>;

class TaskManagerPrivate
{
public:
    mutable QMutex mutex;
    QList<EntryPtr> entries;
    // Starts at 1 because a task id of 0 means no task in OpResult. Being atomic, it lets add take
    // an id before locking.
    std::atomic<quint64> nextId{1};
    // True from the update that schedules a flush until that flush starts; updates in between only
    // change their entries.
    bool flushPending = false;

    // Callers hold the mutex.
    EntryPtr find(quint64 id) const
    {
        for (const EntryPtr &entry : entries) {
            if (entry->info.id == id)
                return entry;
        }
        return {};
    }
};

namespace {
constexpr int kFlushDelayMs = 50;
} // namespace

TaskManager::TaskManager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<TaskManagerPrivate>())
{
    // Queued connections to receivers in other threads need the type registered to carry it as an
    // argument.
    qRegisterMetaType<pk::services::TaskInfo>();
}

TaskManager::~TaskManager() = default;

void TaskManager::inOwnThread(std::function<void()> work)
{
    // In the manager's own thread the work runs before this returns and may lock the mutex, which
    // is not recursive, so callers must have released it.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

quint64 TaskManager::add(const QString &title, bool cancellable)
{
    auto entry = std::make_shared<Entry>();
    entry->info.id = d->nextId.fetch_add(1);
    entry->info.title = title;
    entry->info.cancellable = cancellable;
    {
        QMutexLocker lock(&d->mutex);
        d->entries.append(entry);
    }
    inOwnThread([this, entry] {
        TaskInfo copy;
        int count = 0;
        {
            QMutexLocker lock(&d->mutex);
            // A task finished in this thread before its posted announcement
            // ran is already gone; announcing it now would leave a task that
            // never finishes in every listener.
            if (!d->entries.contains(entry))
                return;
            // Until this is set, flushUpdates skips the task, so no flush reports progress ahead
            // of taskAdded.
            entry->announced = true;
            copy = entry->info;
            count = int(d->entries.size());
        }
        Q_EMIT taskAdded(copy);
        Q_EMIT runningCountChanged(count);
    });
    return entry->info.id;
}

void TaskManager::update(quint64 id, double fraction, const QString &detail)
{
    bool schedule = false;
    {
        QMutexLocker lock(&d->mutex);
        const EntryPtr entry = d->find(id);
        if (!entry)
            return;
        // The negated test also sends NaN to "indeterminate".
        if (!(fraction >= 0.0))
            entry->info.progress = -1.0;
        else if (fraction > 1.0)
            entry->info.progress = 1.0;
        else
            entry->info.progress = fraction;
        if (!detail.isNull())
            entry->info.detail = detail;
        entry->dirty = true;
        if (!d->flushPending) {
            d->flushPending = true;
            schedule = true;
        }
    }
    // Posted first, so that the delay is started in the manager's thread even when the calling
    // worker has no event loop.
    if (schedule) {
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kFlushDelayMs, this, [this] { flushUpdates(); }); },
            Qt::QueuedConnection);
    }
}

void TaskManager::flushUpdates()
{
    QList<TaskInfo> copies;
    {
        QMutexLocker lock(&d->mutex);
        // Cleared in the same locked section that collects the entries: an update arriving later
        // finds it false and schedules a new flush, so its values are not lost.
        d->flushPending = false;
        for (const EntryPtr &entry : std::as_const(d->entries)) {
            // An entry not yet announced stays dirty; its taskAdded will carry the values current
            // at that time.
            if (entry->announced && entry->dirty) {
                entry->dirty = false;
                copies.append(entry->info);
            }
        }
    }
    for (const TaskInfo &info : std::as_const(copies))
        Q_EMIT taskUpdated(info);
}

void TaskManager::finish(quint64 id, TaskState state, const QString &detail)
{
    EntryPtr entry;
    {
        QMutexLocker lock(&d->mutex);
        entry = d->find(id);
        // The entry stays registered until the closure below has run, so in that gap the state,
        // not the lookup, turns away a second finish.
        if (!entry || entry->info.state != TaskState::Running)
            return;
        // Running is not an end state; a caller that passes it ends the task as Succeeded.
        entry->info.state = state == TaskState::Running ? TaskState::Succeeded : state;
        if (!detail.isNull())
            entry->info.detail = detail;
        if (state == TaskState::Succeeded)
            entry->info.progress = 1.0;
    }
    inOwnThread([this, entry] {
        TaskInfo copy;
        int count = 0;
        {
            QMutexLocker lock(&d->mutex);
            // The captured pointer keeps the entry alive after its removal, and the count taken
            // next no longer includes it.
            d->entries.removeOne(entry);
            copy = entry->info;
            count = int(d->entries.size());
        }
        Q_EMIT taskFinished(copy);
        Q_EMIT runningCountChanged(count);
    });
}

void TaskManager::requestCancel(quint64 id)
{
    TaskInfo copy;
    {
        QMutexLocker lock(&d->mutex);
        const EntryPtr entry = d->find(id);
        if (!entry || !entry->info.cancellable || entry->info.cancelRequested)
            return;
        entry->info.cancelRequested = true;
        // The flag lives outside TaskInfo so that a worker can poll it without the mutex. Setting
        // it only asks; the task stays registered until finish is called.
        entry->cancel->exchange(true);
        copy = entry->info;
    }
    inOwnThread([this, copy] { Q_EMIT taskUpdated(copy); });
}

void TaskManager::cancelAll()
{
    // The ids are collected first because requestCancel locks the same mutex. A task that leaves
    // the list in between is simply not found there.
    QList<quint64> ids;
    {
        QMutexLocker lock(&d->mutex);
        for (const EntryPtr &entry : std::as_const(d->entries))
            ids.append(entry->info.id);
    }
    for (quint64 id : std::as_const(ids))
        requestCancel(id);
}

std::shared_ptr<std::atomic_bool> TaskManager::cancelFlag(quint64 id) const
{
    QMutexLocker lock(&d->mutex);
    const EntryPtr entry = d->find(id);
    // Shared ownership keeps the flag valid for its holder after the task has left the list.
    return entry ? entry->cancel : nullptr;
}

QList<TaskInfo> TaskManager::tasks() const
{
    QMutexLocker lock(&d->mutex);
    QList<TaskInfo> result;
    result.reserve(d->entries.size());
    for (const EntryPtr &entry : d->entries)
        result.append(entry->info);
    return result;
}

int TaskManager::runningCount() const
{
    QMutexLocker lock(&d->mutex);
    return int(d->entries.size());
}

} // namespace pk::services
