// The develop controller's apply core and the edits built on it: whole and
// partial settings, relative steps, reset, turns of the crop, and the live
// edit that a slider drag or a tool gesture keeps open until it is stored.
#include "services/developcontroller.h"
#include "services/developcontroller_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/changetitles.h"
#include "develop/settings/settingsgroups.h"
#include "develop/settings/settingskeys.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::develop::DevelopSettings;
using pk::develop::settingsBlob;

namespace {

// Photos stored between two progress reports, and the size from which a
// store is shown as a task.
constexpr int kProgressEvery = 200;
constexpr int kTaskFrom = 500;

// Rounds to twelve decimals to remove the error that subtracting from 1.0 leaves: 1.0 - 0.9 gives
// 0.09999999999999998, which comes back as 0.1. Without it, a turn and its reverse could leave
// edges a last bit apart, and applyEach, which compares settings for equality, would take them as
// changed.
double roundEdge(double x)
{
    return std::round(x * 1e12) / 1e12;
}

// Turns the crop group as a quarter turn or a mirror of the photo would.
void applyTurn(int turn, DevelopSettings &s)
{
    auto &c = s.crop;
    // The old edges are copied first because each new edge is made from a different old one;
    // reading c directly would pick up values already overwritten.
    const double l = c.left, t = c.top, r = c.right, b = c.bottom;
    // A mirror in exactly one axis reverses the sense of rotation, so the orientation step changes
    // sign then. With no mirror, or with both, the step keeps its plain direction.
    const bool same = c.flipHorizontal == c.flipVertical;
    switch (turn) {
    case 0: {
        const int d = same ? -90 : 90;
        // The % operator keeps the sign of its left side, so 360 is added before the second %:
        // from 0, a step of -90 gives -90, then 270.
        c.orientation = ((c.orientation + d) % 360 + 360) % 360;
        // Left 0.1, top 0.2, right 0.5, bottom 0.8 become 0.2, 0.5, 0.8, 0.9. Case 1 maps these
        // back to the first four, and left stays below right and top below bottom.
        c.left = t;
        c.top = 1.0 - r;
        c.right = b;
        c.bottom = 1.0 - l;
        break;
    }
    case 1: {
        const int d = same ? 90 : -90;
        c.orientation = ((c.orientation + d) % 360 + 360) % 360;
        c.left = 1.0 - b;
        c.top = l;
        c.right = 1.0 - t;
        c.bottom = r;
        break;
    }
    case 2:
        c.flipHorizontal = !c.flipHorizontal;
        // The edges trade places as they are mirrored, so left stays the smaller one: 0.1 and 0.5
        // become 0.5 and 0.9. The angle changes sign because a mirror reverses a tilt.
        c.left = 1.0 - r;
        c.right = 1.0 - l;
        c.angle = -c.angle;
        break;
    case 3:
        c.flipVertical = !c.flipVertical;
        c.top = 1.0 - b;
        c.bottom = 1.0 - t;
        c.angle = -c.angle;
        break;
    default:
        // Returns before the ratio and the rounding, so an unknown turn leaves the settings
        // exactly equal and nothing is stored for it.
        return;
    }
    // Only quarter turns swap width and height, so 1.5 becomes about 0.667 here and mirrors keep
    // the ratio. Zero and negative ratios stay as they are, which also avoids a division by zero.
    if ((turn == 0 || turn == 1) && c.aspectRatio > 0.0)
        c.aspectRatio = 1.0 / c.aspectRatio;
    c.left = roundEdge(c.left);
    c.top = roundEdge(c.top);
    c.right = roundEdge(c.right);
    c.bottom = roundEdge(c.bottom);
}

// The values of `next` that `base` does not hold equally, objects compared
// member by member, arrays as one value.
QJsonObject changedValues(const QJsonObject &base, const QJsonObject &next)
{
    QJsonObject out;
    for (auto it = next.begin(); it != next.end(); ++it) {
        // A key that base lacks yields an undefined value, which equals nothing that next can
        // hold, so a new key goes into the result whole.
        const QJsonValue old = base.value(it.key());
        if (old == it.value())
            continue;
        if (old.isObject() && it.value().isObject()) {
            // Recursing keeps unchanged members out of the patch: {b: {c: 2, d: 3}} against {b:
            // {c: 2, d: 4}} gives {b: {d: 4}}, so c is not forced on the photos that receive it.
            const QJsonObject inner = changedValues(old.toObject(), it.value().toObject());
            if (!inner.isEmpty())
                out.insert(it.key(), inner);
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

using QuickRow = pk::develop::SettingKey<DevelopSettings>;

// The key-table rows of the quick settings, in QuickSetting order: the field
// a step changes and the range it is clamped to.
constexpr std::array<const QuickRow *, 13> kQuickRows = {
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::exposure),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::contrast),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::highlights),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::shadows),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::whites),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::blacks),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::texture),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::clarity),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::dehaze),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::vibrance),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::saturation),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::temperature),
    &pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::tint),
};

// The row of a quick setting; null for a value outside the enumeration.
const QuickRow *quickRow(QuickSetting setting)
{
    // The enumerator's number is the index into the table, so the enumeration and kQuickRows must
    // be changed together. The range check covers integers cast to the enumeration.
    const int index = int(setting);
    if (index < 0 || index >= int(kQuickRows.size()))
        return nullptr;
    return kQuickRows[std::size_t(index)];
}

// One distinct result of an apply: the photos that store the same blob,
// flag and step name with one catalog call.
struct StoreGroup
{
    QByteArray blob;
    QString digest;
    // Whether the settings differ from the defaults of the photo's kind. Equal blobs can therefore
    // carry different flags for raw and other photos, which is why the flag is part of the
    // grouping key.
    bool flag = false;
    QString stepName;
    PhotoIds ids;
};

} // namespace

DevelopSettings DevelopControllerPrivate::stored(const PhotoRecord &record)
{
    return pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
}

// Copying, synchronising and snapshots read through this, so they take the values of a drag that
// is not stored yet. The other photos of an open edit still give their stored settings.
DevelopSettings DevelopControllerPrivate::current(qint64 id) const
{
    if (!editIds.isEmpty() && editIds.first() == id)
        return editLive;
    return stored(catalog->photo(id));
}

DevelopController::DevelopController(pk::catalog::Catalog *catalog, RenderService *renderService,
                                     TaskManager *taskManager, QObject *parent)
    : QObject(parent), d(std::make_unique<DevelopControllerPrivate>())
{
    d->catalog = catalog;
    d->renderService = renderService;
    d->taskManager = taskManager;
    // One thread makes queued jobs run one after another.
    d->pool.setMaxThreadCount(1);
    connect(catalog, &pk::catalog::Catalog::photosChanged, this,
            [this](const PhotoIds &ids, pk::catalog::ChangeFlags flags) {
                if (flags.testFlag(pk::catalog::Change::Develop))
                    Q_EMIT settingsChanged(ids);
            });
    // Drops the before settings of removed photos, so the hash does not keep entries for photos
    // that are gone.
    connect(catalog, &pk::catalog::Catalog::photosRemoved, this, [this](const PhotoIds &ids) {
        for (const qint64 id : ids)
            d->beforeByPhoto.remove(id);
    });
}

DevelopController::~DevelopController()
{
    shutdown();
}

void DevelopController::shutdown()
{
    // The order matters: the flag is raised while a job may still run, queued jobs are dropped,
    // and the wait, which has no time limit, ends before the remaining tasks are closed as
    // cancelled. A second call finds the task list empty, so calling this before the destructor
    // does no harm.
    d->closing.store(true);
    d->pool.clear();
    d->pool.waitForDone(-1);
    if (d->taskManager) {
        for (const quint64 id : std::as_const(d->autoTasks))
            d->taskManager->finish(id, TaskState::Cancelled, QString());
    }
    d->autoTasks.clear();
}

// Works in two passes: the first computes every photo's result and gathers equal results into
// groups, the second stores each group with one catalog call. Photos A, A and B thus need two
// calls instead of three. Since nothing is written in the first pass, the total for progress and
// the need for a batch are known before storing starts.
int DevelopController::applyEach(const QList<qint64> &ids, const Compute &compute,
                                 const QString &label)
{
    if (ids.isEmpty())
        return 0;
    // Must come before the records are read, or the computation would start from settings without
    // the open edit. commitEdit closes the edit before it calls back into this method, so the two
    // do not recurse endlessly.
    if (!d->editIds.isEmpty())
        commitEdit(QString());

    const QList<PhotoRecord> records = d->catalog->photos(ids);
    std::vector<StoreGroup> groups;
    QHash<QByteArray, std::size_t> groupOf;
    QSet<qint64> seen;
    QString firstName;
    int changed = 0;
    for (const PhotoRecord &record : records) {
        // A repeated id is one photo: it is computed and counted once.
        if (record.id == 0 || seen.contains(record.id))
            continue;
        seen.insert(record.id);
        const DevelopSettings current = DevelopControllerPrivate::stored(record);
        const std::optional<DevelopSettings> result = compute(record, current);
        // An equal result is left out, so it adds no history step and does not count in the
        // returned number.
        if (!result || *result == current)
            continue;
        // Without a label each photo is described by its own change, so equal results can still
        // get different step names and fall into separate groups.
        QString stepName = label;
        if (stepName.isEmpty())
            stepName = pk::develop::describeChange(current, *result);
        if (stepName.isEmpty())
            stepName = tr("Settings");
        if (firstName.isEmpty())
            firstName = stepName;
        const QByteArray blob = settingsBlob(*result);
        const bool flag = pk::develop::differsFromDefaults(*result, record.isRaw);
        QByteArray key = blob;
        key.append(flag ? '1' : '0');
        key.append(stepName.toUtf8());
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            StoreGroup group;
            group.blob = blob;
            group.digest = QString::fromLatin1(result->hash());
            group.flag = flag;
            group.stepName = stepName;
            // Holds an index, not a pointer, because push_back may move the groups in memory. The
            // size before the push is the index of the new group.
            groupOf.insert(key, groups.size());
            groups.push_back(std::move(group));
            groups.back().ids.append(record.id);
        } else {
            groups[*found].ids.append(record.id);
        }
        ++changed;
    }
    if (changed == 0)
        return 0;

    // One group is a single catalog call and needs no batch. When the caller already has a batch
    // open, the groups join it and its end is left to the caller.
    const bool useBatch = groups.size() >= 2 && !d->catalog->isBatchOpen();
    quint64 taskId = 0;
    if (changed >= kTaskFrom && d->taskManager)
        taskId = d->taskManager->add(tr("%1 on %n photo(s)", nullptr, changed).arg(firstName),
                                     false);
    auto fail = [&] {
        if (taskId)
            d->taskManager->finish(taskId, TaskState::Failed, d->catalog->lastError());
    };
    if (useBatch && !d->catalog->beginBatch(label.isEmpty() ? firstName : label)) {
        fail();
        return 0;
    }

    int stored = 0;
    int total = 0;
    for (const StoreGroup &group : groups) {
        // total counts the photos tried and stored only those whose call succeeded, so progress
        // reaches the end even when a group fails.
        const int count = int(group.ids.size());
        if (d->catalog->setDevelopSettings(group.ids, group.blob, group.digest, group.flag,
                                           group.stepName))
            stored += count;
        total += count;
        // True when this group crossed a multiple of kProgressEvery. With groups of 30, a total of
        // 190 leaves 190 and stays silent; the next total of 220 leaves 20, below 30, and reports.
        if (groups.size() > 1 && (total % kProgressEvery < count || total == changed)) {
            Q_EMIT batchProgress(total, changed);
            if (taskId)
                d->taskManager->update(taskId, double(total) / changed, QString());
        }
    }
    // A batch whose commit fails has stored nothing, whatever its groups did.
    if (useBatch && !d->catalog->endBatch())
        stored = 0;
    if (stored == 0)
        fail();
    else if (taskId)
        d->taskManager->finish(taskId, TaskState::Succeeded, QString());
    // Sent after failed stores too, and the only report when there is a single group, so a
    // listener can take it as the end of the store.
    Q_EMIT batchProgress(changed, changed);
    return stored;
}

// Writes one photo without comparing settings or looking at an open edit. Callers settle both
// first: commitEdit has closed the edit by then, and goToHistory cancels it.
bool DevelopController::storeSettings(const PhotoRecord &record, const DevelopSettings &settings,
                                      const QString &label)
{
    QString stepName = label;
    if (stepName.isEmpty())
        stepName = pk::develop::describeChange(DevelopControllerPrivate::stored(record), settings);
    if (stepName.isEmpty())
        stepName = tr("Settings");
    return d->catalog->setDevelopSettings({record.id}, settingsBlob(settings),
                                          QString::fromLatin1(settings.hash()),
                                          pk::develop::differsFromDefaults(settings, record.isRaw),
                                          stepName);
}

void DevelopController::rememberSettings(PhotoId id, const DevelopSettings &settings)
{
    // Moves the last entry back only when another photo follows. Changes to photos 7, 7 and 9
    // leave 9 as last and the newer settings of 7 as previous, which pastePrevious needs when its
    // target is 9 itself.
    if (d->lastApplied && d->lastApplied->first != id)
        d->previousApplied = d->lastApplied;
    d->lastApplied = std::make_pair(id, settings);
}

int DevelopController::apply(const QList<qint64> &ids, const Edit &edit, const QString &label)
{
    const int result = applyEach(
        ids,
        [&edit](const PhotoRecord &, const DevelopSettings &current) {
            // The edit works on a copy so that applyEach can compare it with the untouched
            // settings.
            DevelopSettings copy = current;
            edit(copy);
            return std::optional<DevelopSettings>(copy);
        },
        label);
    // Only a change to a single photo is remembered. The result is read back from the catalog
    // because the copy made in the lambda is gone by now.
    if (result > 0 && ids.size() == 1)
        rememberSettings(ids.first(), settings(ids.first()));
    return result;
}

int DevelopController::setSettings(const QList<qint64> &ids, const DevelopSettings &settings,
                                   const QString &label)
{
    const int result = applyEach(
        ids,
        [&settings](const PhotoRecord &, const DevelopSettings &) {
            return std::optional<DevelopSettings>(settings);
        },
        label);
    if (result > 0 && ids.size() == 1)
        rememberSettings(ids.first(), settings);
    return result;
}

int DevelopController::applyPartial(const QList<qint64> &ids, const QJsonObject &patch,
                                    const QString &label, QList<QString> *problems, bool strict)
{
    // A trial run on default settings collects the messages once, instead of once per photo. It
    // comes before applyEach, so a strict refusal leaves an open edit open; the later runs pass
    // null for the messages.
    QStringList messages;
    DevelopSettings::applyJson(DevelopSettings(), patch, &messages, true);
    if (problems)
        *problems = messages;
    if (strict && !messages.isEmpty())
        return 0;
    return applyEach(
        ids,
        [&patch](const PhotoRecord &, const DevelopSettings &current) {
            return std::optional<DevelopSettings>(
                DevelopSettings::applyJson(current, patch, nullptr, true));
        },
        label);
}

int DevelopController::adjustRelative(const QList<qint64> &ids, QuickSetting setting, double delta)
{
    const QuickRow *row = quickRow(setting);
    // A delta that is not a number would store a value no reader accepts.
    if (!row || !std::isfinite(delta))
        return 0;
    const bool whiteBalance =
        setting == QuickSetting::Temperature || setting == QuickSetting::Tint;
    return apply(
        ids,
        [&](DevelopSettings &s) {
            // Both values are set whichever one is stepped, since the mode leaves as shot for the
            // pair: a tint step of +5 from as shot gives 5500 and 5.
            if (whiteBalance && s.whiteBalance == pk::develop::WhiteBalanceMode::AsShot) {
                s.temperature = 5500.0;
                s.tint = 0.0;
            }
            double &value = s.*(row->field);
            // A value already at its limit stays equal after the clamp, so that photo is skipped
            // unless the white-balance mode changes.
            value = std::clamp(value + delta, row->minimum, row->maximum);
            if (whiteBalance)
                s.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
        },
        QString());
}

int DevelopController::reset(const QList<qint64> &ids)
{
    return applyEach(
        ids,
        [](const PhotoRecord &record, const DevelopSettings &) {
            // The defaults depend on the kind of photo, so a selection of raw and other photos can
            // receive two different results.
            return std::optional<DevelopSettings>(DevelopSettings::defaults(record.isRaw));
        },
        tr("Reset Settings"));
}

int DevelopController::rotate(const QList<qint64> &ids, pk::catalog::Turn turn)
{
    // The labels here and the cases in applyTurn rely on the same numbers 0 to 3, so a change to
    // the enumeration's values must reach both.
    const int t = int(turn);
    QString label;
    switch (t) {
    case 0: label = tr("Rotate Left"); break;
    case 1: label = tr("Rotate Right"); break;
    case 2: label = tr("Flip Horizontal"); break;
    case 3: label = tr("Flip Vertical"); break;
    default: break;
    }
    return apply(ids, [t](DevelopSettings &s) { applyTurn(t, s); }, label);
}

void DevelopController::beginEdit(const QList<qint64> &ids)
{
    // An edit still open is stored, not dropped, and this happens even when the new list is empty.
    if (!d->editIds.isEmpty())
        commitEdit(QString());
    if (ids.isEmpty())
        return;
    d->editBaseline = DevelopControllerPrivate::stored(d->catalog->photo(ids.first()));
    d->editLive = d->editBaseline;
    // A filled list is what marks the edit as open, so it is set once both copies of the settings
    // are ready.
    d->editIds = ids;
}

void DevelopController::updateLive(const Edit &edit)
{
    if (d->editIds.isEmpty())
        return;
    DevelopSettings copy = d->editLive;
    edit(copy);
    // The list is checked again because the callback may have closed the edit. An edit without
    // effect sends no signal.
    if (!d->editIds.isEmpty() && !(copy == d->editLive)) {
        d->editLive = copy;
        Q_EMIT liveSettingsChanged(d->editIds.first(), d->editLive);
    }
}

void DevelopController::cancelEdit()
{
    if (d->editIds.isEmpty())
        return;
    const qint64 first = d->editIds.first();
    const bool same = d->editLive == d->editBaseline;
    // Closed before the signal, so a slot that asks for the live settings gets the stored ones and
    // can begin a new edit.
    d->editIds.clear();
    if (!same)
        Q_EMIT liveSettingsChanged(first, d->editBaseline);
}

bool DevelopController::commitEdit(const QString &label)
{
    if (d->editIds.isEmpty())
        return false;
    const PhotoIds ids = d->editIds;
    const DevelopSettings baseline = d->editBaseline;
    const DevelopSettings live = d->editLive;
    // The state is copied and the edit closed before anything is stored: applyEach commits any
    // open edit and would otherwise call back here. Slots run by the store also see no open edit.
    d->editIds.clear();
    if (live == baseline)
        return false;

    QString stepName = label;
    if (stepName.isEmpty())
        stepName = pk::develop::describeChange(baseline, live);
    if (stepName.isEmpty())
        stepName = tr("Settings");

    const qint64 first = ids.first();
    int result = 0;
    if (ids.size() == 1) {
        // The photo is read again because it may have been removed during the edit; an id of 0
        // then counts as a failed store.
        const PhotoRecord record = d->catalog->photo(first);
        if (record.id != 0)
            result = storeSettings(record, live, stepName) ? 1 : 0;
    } else {
        // The other photos get only what the edit changed, as values and not as differences:
        // exposure dragged from 0 to 0.5 sets 0.5 on each of them and leaves their own contrast
        // alone.
        const QJsonObject patch =
            changedValues(baseline.toSparseJson(pk::develop::kAllSettingsGroups),
                          live.toSparseJson(pk::develop::kAllSettingsGroups));
        result = applyEach(
            ids,
            [&](const PhotoRecord &record, const DevelopSettings &current) {
                if (record.id == first)
                    return std::optional<DevelopSettings>(live);
                return std::optional<DevelopSettings>(
                    DevelopSettings::applyJson(current, patch, nullptr, true));
            },
            stepName);
    }
    if (result < 1) {
        // Nothing was stored, so views still showing the dragged values are sent back to the
        // stored ones.
        Q_EMIT liveSettingsChanged(first, settings(first));
        return false;
    }
    rememberSettings(first, live);
    return true;
}

PhotoIds DevelopController::editIds() const
{
    return d->editIds;
}

// Leaves out an open edit; liveSettings includes it.
DevelopSettings DevelopController::settings(PhotoId id) const
{
    return DevelopControllerPrivate::stored(d->catalog->photo(id));
}

DevelopSettings DevelopController::liveSettings(PhotoId id) const
{
    return d->current(id);
}

} // namespace pk::services
