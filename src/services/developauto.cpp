// Automatic tone and white balance: measured one photo after another on the
// controller's own thread, then stored on the controller's thread as one undo
// step, leaving alone photos whose white balance the user changed meanwhile.
#include "services/developcontroller.h"
#include "services/developcontroller_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"

#include <QMetaObject>
#include <QSet>

namespace pk::services {

using pk::catalog::PhotoRecord;
using pk::develop::DevelopSettings;
using pk::develop::WhiteBalanceMode;

namespace {

using SettingsTable = QHash<qint64, DevelopSettings>;

// Carries an automatic adjustment through three stages. On the controller's thread, runAuto turns
// the photos into self-contained requests; a pool job measures them one by one into tables of
// settings before and after; finishAuto, queued back to the controller's thread, merges the
// measured fields into what each photo holds by then and emits autoFinished. Closing is checked in
// each stage and ends the run without that signal, while a cancelled run stores nothing but still
// emits it.
bool sameWhiteBalance(const DevelopSettings &a, const DevelopSettings &b)
{
    // The mode counts as well as the numbers: equal temperature and tint under another mode is a
    // different white balance.
    return a.whiteBalance == b.whiteBalance && a.temperature == b.temperature && a.tint == b.tint;
}

} // namespace

OpResult DevelopController::autoTone(const QList<qint64> &ids)
{
    return runAuto(ids, false);
}

OpResult DevelopController::autoWhiteBalance(const QList<qint64> &ids)
{
    return runAuto(ids, true);
}

OpResult DevelopController::runAuto(const QList<qint64> &ids, bool whiteBalance)
{
    OpResult result;
    if (d->closing.load()) {
        result.code = 2;
        result.message = tr("The catalog is being closed.");
        return result;
    }
    // An edit still in progress is committed before the records are read, because the requests
    // take their settings from the stored records.
    if (!d->editIds.isEmpty())
        commitEdit(QString());

    QList<RenderRequest> requests;
    QSet<qint64> seen;
    for (const PhotoRecord &record : d->catalog->photos(ids)) {
        // Repeated ids are measured once, so 5, 5, 9 makes two requests and the progress count
        // stays right.
        if (record.id == 0 || record.missing || seen.contains(record.id))
            continue;
        seen.insert(record.id);
        RenderRequest request;
        request.photo = record.id;
        request.filePath = record.filePath();
        request.settings = DevelopControllerPrivate::stored(record);
        requests.append(request);
    }
    if (requests.isEmpty()) {
        result.code = 2;
        result.message = tr("No photo to adjust.");
        return result;
    }

    const QString title = whiteBalance ? tr("Auto White Balance") : tr("Auto Tone");
    quint64 taskId = 0;
    std::shared_ptr<std::atomic_bool> cancel;
    TaskManager *tasks = d->taskManager;
    // Without a task manager taskId stays 0, which finishAuto takes as no task to finish.
    if (tasks) {
        taskId = tasks->add(title, true);
        cancel = tasks->cancelFlag(taskId);
        d->autoTasks.append(taskId);
    }
    // The job works through these plain pointers rather than through d. The closing flag lives
    // inside the private object, so that object has to outlive the job.
    RenderService *service = d->renderService;
    std::atomic_bool *closing = &d->closing;
    DevelopController *controller = this;

    d->pool.start([controller, requests, whiteBalance, taskId, cancel, title, tasks, service, closing] {
        SettingsTable before;
        SettingsTable after;
        QList<qint64> order;
        for (const RenderRequest &request : requests)
            before.insert(request.photo, *request.settings);
        const int count = int(requests.size());
        int done = 0;
        for (const RenderRequest &request : requests) {
            // Checked between photos only; a measurement already running is completed first.
            if (closing->load() || pk::image::isCancelled(cancel.get()))
                break;
            // The request is complete, so the measuring never reads the
            // catalog, whose connection belongs to the controller's thread.
            RenderRequest measured = request;
            // Only the copy loses its id; results are still filed under request.photo.
            measured.photo = 0;
            DevelopSettings s = *request.settings;
            // A photo that could not be measured keeps its settings: the
            // neutral answer of a failed analysis is no measurement.
            QString error;
            if (whiteBalance) {
                const auto [temperature, tint] = service->estimateWhiteBalance(measured, nullptr, &error);
                s.whiteBalance = WhiteBalanceMode::Auto;
                s.temperature = temperature;
                s.tint = tint;
            } else {
                s = service->autoTone(measured, nullptr, &error);
            }
            // A failed photo is left out of the after table, which makes finishAuto skip it, yet
            // it still counts as done: after three of four photos the progress is 0.75 whether or
            // not one failed.
            if (error.isEmpty())
                after.insert(request.photo, s);
            order.append(request.photo);
            ++done;
            if (tasks)
                tasks->update(taskId, double(done) / count, QString());
        }
        // When closing, the task is finished from the pool thread and finishAuto is never queued.
        if (closing->load()) {
            if (tasks)
                tasks->finish(taskId, TaskState::Cancelled, QString());
            return;
        }
        // Read after the loop, so a cancel that arrives during the last photo still discards the
        // whole run.
        const bool cancelled = pk::image::isCancelled(cancel.get());
        // The controller outlives the job: its shutdown waits for it.
        QMetaObject::invokeMethod(
            controller,
            [controller, before, order, after, whiteBalance, taskId, cancelled, title] {
                controller->finishAuto(before, order, after, whiteBalance, taskId, cancelled,
                                       title);
            },
            Qt::QueuedConnection);
    });
    result.taskId = taskId;
    return result;
}

void DevelopController::finishAuto(const SettingsTable &before, const QList<qint64> &order,
                                   const SettingsTable &after, bool whiteBalance, quint64 taskId,
                                   bool cancelled, const QString &title)
{
    d->autoTasks.removeAll(taskId);
    // After shutdown nothing is stored: the catalog is being closed.
    if (d->closing.load()) {
        if (d->taskManager && taskId)
            d->taskManager->finish(taskId, TaskState::Cancelled, QString());
        return;
    }
    pk::catalog::PhotoIds changed;
    SettingsTable computed;
    bool failed = false;
    if (!cancelled) {
        const int stored = applyEach(
            order,
            [&](const PhotoRecord &record,
                const DevelopSettings &current) -> std::optional<DevelopSettings> {
                // No entry means the photo could not be measured; returning nothing leaves it out
                // of the change.
                const auto measured = after.constFind(record.id);
                if (measured == after.constEnd())
                    return std::nullopt;
                // Starting from the current settings, not the measured ones, keeps edits made to
                // other fields while the job ran.
                DevelopSettings n = current;
                if (whiteBalance) {
                    // A photo that has changed since but is in Auto mode, for instance after
                    // another automatic run, is still overwritten; only a differing non-Auto
                    // choice is kept.
                    const DevelopSettings old = before.value(record.id);
                    // A white balance the user chose meanwhile wins.
                    if (!sameWhiteBalance(current, old)
                        && current.whiteBalance != WhiteBalanceMode::Auto)
                        return std::nullopt;
                    n.whiteBalance = measured->whiteBalance;
                    n.temperature = measured->temperature;
                    n.tint = measured->tint;
                } else {
                    // Just these eight fields are taken from the measured settings. There is no
                    // comparison with the before table here, so tone values changed meanwhile are
                    // replaced.
                    n.exposure = measured->exposure;
                    n.contrast = measured->contrast;
                    n.highlights = measured->highlights;
                    n.shadows = measured->shadows;
                    n.whites = measured->whites;
                    n.blacks = measured->blacks;
                    n.vibrance = measured->vibrance;
                    n.saturation = measured->saturation;
                }
                // Photos already holding the computed values are not reported as changed.
                if (!(n == current)) {
                    changed.append(record.id);
                    computed.insert(record.id, n);
                }
                return n;
            },
            title);
        // Only photos that now hold what was computed were stored: a group
        // whose store failed is not reported.
        if (stored < changed.size()) {
            // Failure means that nothing at all was stored. With five photos changed and three
            // stored, the task still succeeds and the list shrinks to those whose re-read settings
            // equal the computed ones.
            failed = stored == 0 && !changed.isEmpty();
            pk::catalog::PhotoIds kept;
            for (const PhotoRecord &record : d->catalog->photos(changed)) {
                if (DevelopControllerPrivate::stored(record) == computed.value(record.id))
                    kept.append(record.id);
            }
            changed = kept;
        }
    }
    if (d->taskManager && taskId) {
        if (failed)
            d->taskManager->finish(taskId, TaskState::Failed, d->catalog->lastError());
        else
            d->taskManager->finish(taskId,
                                   cancelled ? TaskState::Cancelled : TaskState::Succeeded,
                                   QString());
    }
    // Reached after success, failure and cancelling alike; after a cancel the list is empty.
    Q_EMIT autoFinished(changed);
}

} // namespace pk::services
