// The history tool: a photo's develop history and snapshots, and moving
// between them. Going to a step or applying a snapshot stores its settings
// as a new change, so each changing action is one undo step of its own.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"
#include "services/developcontroller.h"
#include "services/workspace.h"

#include <QJsonDocument>

#include <cmath>

namespace pk::headless {

using develop::DevelopSettings;

namespace {

// The compact text of the changed-values form: two settings that write the
// same text are the same settings as far as the history list is concerned.
QByteArray settingsText(const DevelopSettings &settings)
{
    // The compact form has no spacing, and a QJsonObject writes its keys in sorted order, so equal
    // values give equal bytes whatever order they were set in.
    return QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
}

QString timeText(const QDateTime &time)
{
    // An invalid time becomes an empty text, so the "time" key is present in each listed entry.
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

// The failure of a controller call: the catalog's reason when it left one.
Session::Result stepFailure(const catalog::Catalog &catalog, const char *fallback)
{
    const QString error = catalog.lastError();
    return Session::Result::failure(error.isEmpty() ? headlessText(fallback) : error);
}

// The last of the photo's snapshots (in the controller's order) that
// `value` names: a number by id (its whole part), a text by name (trimmed,
// letter case ignored). Of snapshots sharing a name the last listed, the
// one with the highest id, wins. Null when none matches.
const catalog::SnapshotRecord *findSnapshot(const QList<catalog::SnapshotRecord> &snapshots, const QJsonValue &value)
{
    // The pointer leads into the caller's list and is valid only as long as that list lives
    // unchanged. The loops below don't stop at a hit, which is how the last match wins.
    const catalog::SnapshotRecord *found = nullptr;
    if (value.isDouble()) {
        qint64 id = 0;
        if (!readWholeNumber(value, -kMaxWholeNumber, kMaxWholeNumber, id))
            return nullptr;
        for (const catalog::SnapshotRecord &snapshot : snapshots) {
            if (snapshot.id == id)
                found = &snapshot;
        }
    } else if (value.isString()) {
        const QString name = value.toString().trimmed();
        for (const catalog::SnapshotRecord &snapshot : snapshots) {
            if (snapshot.name.compare(name, Qt::CaseInsensitive) == 0)
                found = &snapshot;
        }
    }
    return found;
}

} // namespace

// One tool with six actions. The checks and the choice of photo are shared; then each action has
// its own branch, and the ones that change something run in an edit of their own and add to the
// shared result only after it has succeeded.
Session::Result Session::history(const QJsonObject &arguments)
{
    const QString tool = QStringLiteral("history");
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    // Without an "action" the list is shown. Each name here has a branch below except
    // "delete_snapshot", which is what remains at the end. A new name therefore needs its own
    // branch before the snapshot lookup, or it would end up deleting a snapshot.
    const QString action = readAction(arguments, QStringLiteral("list"),
                                      {QStringLiteral("list"), QStringLiteral("go_to"), QStringLiteral("snapshots"),
                                       QStringLiteral("create_snapshot"), QStringLiteral("apply_snapshot"),
                                       QStringLiteral("delete_snapshot")},
                                      &error);
    if (action.isEmpty())
        return Result::failure(error);
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);

    catalog::Catalog *catalog = m_workspace->catalog();
    services::DevelopController *controller = m_workspace->developController();
    // History and snapshots belong to one photo, so only the first of the selection is used;
    // "photo" in the answer tells which one it was.
    const catalog::PhotoRecord record = catalog->photo(ids.first());
    const catalog::PhotoId photo = record.id;
    Result result;
    result.data.insert(QLatin1String("photo"), photo);

    if (action == QLatin1String("list")) {
        const QByteArray current = settingsText(controller->settings(photo));
        QJsonArray steps;
        // 0 stands for no match so far.
        qint64 currentStep = 0;
        for (const catalog::HistoryStep &step : controller->history(photo)) {
            steps.append(QJsonObject{{QLatin1String("step"), step.id},
                                     {QLatin1String("name"), step.stepName},
                                     {QLatin1String("time"), timeText(step.created)}});
            // The current step is found by comparing settings, not from a stored marker. Each
            // match replaces the one before: if the steps hold the settings A, B and A, and the
            // photo has A now, the third step is named.
            if (settingsText(develop::loadStoredSettings(step.settings, record.isRaw)) == current)
                currentStep = step.id;
        }
        result.data.insert(QLatin1String("steps"), steps);
        // The key is left out when the photo's settings match no step of its history.
        if (currentStep != 0)
            result.data.insert(QLatin1String("current_step"), currentStep);
        result.data.insert(QLatin1String("note"),
                           headlessText("Oldest first. go_to makes a step's settings current again (as a new undo "
                                        "step)."));
        return result;
    }

    if (action == QLatin1String("snapshots")) {
        QJsonArray list;
        for (const catalog::SnapshotRecord &snapshot : controller->snapshots(photo))
            list.append(QJsonObject{{QLatin1String("snapshot"), snapshot.id},
                                    {QLatin1String("name"), snapshot.name},
                                    {QLatin1String("time"), timeText(snapshot.created)}});
        result.data.insert(QLatin1String("snapshots"), list);
        return result;
    }

    if (action == QLatin1String("go_to")) {
        const QJsonValue stepValue = arguments.value(QLatin1String("step"));
        // This covers a missing "step" as well, since an absent value is not a number either.
        if (!stepValue.isDouble())
            return Result::failure(headlessText("\"step\" is required: a step id from the history list."));
        qint64 stepId = 0;
        // A number that can't be read as a whole number in this range is not refused at once. It
        // matches no step below and so gets the same "no history step" answer as an unknown id.
        const bool usable = readWholeNumber(stepValue, -kMaxWholeNumber, kMaxWholeNumber, stepId);
        QString stepName;
        bool known = false;
        for (const catalog::HistoryStep &step : controller->history(photo)) {
            // Looking the id up in this photo's own history does two things: it refuses a step
            // that belongs to another photo, and it finds the step's name for the undo text.
            if (usable && step.id == stepId) {
                stepName = step.stepName;
                known = true;
            }
        }
        if (!known) {
            // An id beyond any whole number a double holds exactly is named
            // as written, whole part only.
            const QString written =
                usable ? QString::number(stepId) : QString::number(std::trunc(stepValue.toDouble()), 'f', 0);
            return Result::failure(
                headlessText("Photo %1 has no history step %2.").arg(QString::number(photo), written));
        }
        Result stored = runEdit(headlessText("History: %1").arg(stepName), [&] {
            if (!controller->goToHistory(photo, stepId))
                return stepFailure(*catalog, "The history step could not be restored.");
            return Result();
        });
        if (!stored.ok())
            return stored;
        result.data.insert(QLatin1String("restored"), stepName);
        // Read again after the edit, so the answer shows the settings the photo now has, not those
        // recorded with the step.
        result.data.insert(QLatin1String("settings"), controller->settings(photo).toJson());
        return result;
    }

    if (action == QLatin1String("create_snapshot")) {
        const QString name = arguments.value(QLatin1String("name")).toString().trimmed();
        // A missing name, a value that is not text and a name of spaces only all arrive here as an
        // empty string.
        if (name.isEmpty())
            return Result::failure(headlessText("\"name\" is required: the snapshot's name."));
        // Declared outside the edit so that the lambda can hand the new id out to the answer. An
        // id of 0 means that no snapshot was created.
        qint64 snapshot = 0;
        Result stored = runEdit(headlessText("Create Snapshot"), [&] {
            snapshot = controller->addSnapshot(photo, name);
            if (snapshot == 0)
                return stepFailure(*catalog, "The snapshot could not be created.");
            return Result();
        });
        if (!stored.ok())
            return stored;
        result.data.insert(QLatin1String("snapshot"), snapshot);
        result.data.insert(QLatin1String("name"), name);
        return result;
    }

    // apply_snapshot and delete_snapshot name one of the photo's snapshots.
    const QList<catalog::SnapshotRecord> snapshots = controller->snapshots(photo);
    // The list above has to stay a named variable: the pointer found here leads into it, and a
    // temporary list would be gone after this statement.
    const catalog::SnapshotRecord *snapshot = findSnapshot(snapshots, arguments.value(QLatin1String("snapshot")));
    if (!snapshot)
        return Result::failure(headlessText("\"snapshot\" must be the id or name of one of the photo's snapshots "
                                            "(action \"snapshots\" lists them)."));
    // The id and name are copied out before the edit, so neither the edit nor the answer after it
    // needs the pointer any more.
    const qint64 snapshotId = snapshot->id;
    const QString snapshotName = snapshot->name;

    if (action == QLatin1String("apply_snapshot")) {
        Result stored = runEdit(headlessText("Snapshot: %1").arg(snapshotName), [&] {
            if (!controller->applySnapshot(photo, snapshotId))
                return stepFailure(*catalog, "The snapshot could not be applied.");
            return Result();
        });
        if (!stored.ok())
            return stored;
        result.data.insert(QLatin1String("applied"), snapshotName);
        result.data.insert(QLatin1String("settings"), controller->settings(photo).toJson());
        return result;
    }

    // Only "delete_snapshot" gets this far. deleteSnapshot is given no photo, just the id, so it
    // is the lookup in this photo's own list that keeps the call from reaching another photo's
    // snapshot.
    Result stored = runEdit(headlessText("Delete Snapshot"), [&] {
        if (!controller->deleteSnapshot(snapshotId))
            return stepFailure(*catalog, "The snapshot could not be deleted.");
        return Result();
    });
    if (!stored.ok())
        return stored;
    result.data.insert(QLatin1String("deleted"), snapshotName);
    return result;
}

} // namespace pk::headless
