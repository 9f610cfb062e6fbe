// The develop controller's history, snapshots, before settings and virtual
// copies: going back is itself a new stored change, so the history only grows.
#include "services/developcontroller.h"
#include "services/developcontroller_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"

#include <algorithm>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;
using pk::develop::DevelopSettings;

QList<pk::catalog::HistoryStep> DevelopController::history(PhotoId photo) const
{
    return d->catalog->history(photo);
}

bool DevelopController::clearHistory(PhotoId photo)
{
    return d->catalog->clearHistory(photo);
}

bool DevelopController::goToHistory(PhotoId photo, qint64 step)
{
    const PhotoRecord record = d->catalog->photo(photo);
    const QList<pk::catalog::HistoryStep> steps = d->catalog->history(photo);
    // Searches only this photo's steps, so the id of another photo's step is refused.
    const auto found = std::find_if(steps.cbegin(), steps.cend(),
                                    [step](const auto &s) { return s.id == step; });
    if (record.id == 0 || found == steps.cend())
        return false;
    const DevelopSettings target = pk::develop::loadStoredSettings(found->settings, record.isRaw);
    // Already at the wanted settings: this counts as success, adds no step and leaves an open edit
    // open.
    if (target == DevelopControllerPrivate::stored(record))
        return true;
    // Cancelled and not committed, because a commit would put the half-finished edit into the
    // history just before the step that replaces it. storeSettings does not deal with an open edit
    // itself.
    cancelEdit();
    return storeSettings(record, target, tr("History: %1").arg(found->stepName));
}

QList<pk::catalog::SnapshotRecord> DevelopController::snapshots(PhotoId photo) const
{
    return d->catalog->snapshots(photo);
}

qint64 DevelopController::addSnapshot(PhotoId photo, const QString &name)
{
    // Takes the live values of a photo under edit and leaves the edit open.
    return d->catalog->createSnapshot(photo, name, pk::develop::settingsBlob(d->current(photo)));
}

bool DevelopController::applySnapshot(PhotoId photo, qint64 snapshot)
{
    const PhotoRecord record = d->catalog->photo(photo);
    const QList<pk::catalog::SnapshotRecord> list = d->catalog->snapshots(photo);
    const auto found = std::find_if(list.cbegin(), list.cend(),
                                    [snapshot](const auto &s) { return s.id == snapshot; });
    if (record.id == 0 || found == list.cend())
        return false;
    const DevelopSettings target = pk::develop::loadStoredSettings(found->settings, record.isRaw);
    // Unlike goToHistory, this goes through applyEach, so an open edit is stored as its own step
    // before the snapshot's settings.
    const int stored = applyEach(
        {photo},
        [&target](const PhotoRecord &, const DevelopSettings &) {
            return std::optional<DevelopSettings>(target);
        },
        tr("Snapshot: %1").arg(found->name));
    // Zero stands for a failed store as well as for settings that already matched. The comparison
    // with the record read at the start tells them apart, and only a match is a success.
    if (stored < 1)
        return target == DevelopControllerPrivate::stored(record);
    // applyEach does not remember what it stored, so this makes the snapshot's settings available
    // to pastePrevious.
    rememberSettings(photo, target);
    return true;
}

bool DevelopController::renameSnapshot(qint64 snapshot, const QString &name)
{
    return d->catalog->renameSnapshot(snapshot, name);
}

bool DevelopController::deleteSnapshot(qint64 snapshot)
{
    return d->catalog->deleteSnapshot(snapshot);
}

DevelopSettings DevelopController::beforeSettings(PhotoId photo) const
{
    // A photo for which nothing was set falls back to the defaults of its kind. The fallback is
    // not put into the hash, so it is worked out again on each call.
    const auto found = d->beforeByPhoto.constFind(photo);
    if (found != d->beforeByPhoto.constEnd())
        return *found;
    return DevelopSettings::defaults(d->catalog->photo(photo).isRaw);
}

void DevelopController::setBefore(PhotoId photo, const DevelopSettings &settings)
{
    d->beforeByPhoto.insert(photo, settings);
    Q_EMIT beforeChanged(photo);
}

bool DevelopController::copyAfterToBefore(PhotoId photo)
{
    // Uses the live values when the photo is being edited. Only memory changes, so there is no
    // history step and nothing to undo.
    d->beforeByPhoto.insert(photo, d->current(photo));
    Q_EMIT beforeChanged(photo);
    return true;
}

bool DevelopController::copyBeforeToAfter(PhotoId photo)
{
    const DevelopSettings before = beforeSettings(photo);
    const int stored = applyEach(
        {photo},
        [&before](const PhotoRecord &, const DevelopSettings &) {
            return std::optional<DevelopSettings>(before);
        },
        tr("Copy Before Settings to After"));
    // False also when the photo already had these settings, since applyEach counts only photos
    // that changed; applySnapshot reports that case as true.
    if (stored < 1)
        return false;
    rememberSettings(photo, before);
    return true;
}

PhotoId DevelopController::createVirtualCopy(PhotoId photo, const QString &name)
{
    // Stored first, so that the catalog makes the copy with the edit's values already in place.
    if (!d->editIds.isEmpty())
        commitEdit(QString());
    return d->catalog->createVirtualCopy(photo, name);
}

} // namespace pk::services
