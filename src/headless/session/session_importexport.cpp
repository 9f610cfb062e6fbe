// The import_photos and export_photos tools: both hand the work to the
// workspace's services, wait for the service's report and turn it into one
// answer. Neither is an undoable edit: an import is refused inside a batch,
// an export there waits until the batch's edits are stored.
#include "catalog/catalog.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/exportspec.h"
#include "headless/session/importexport.h"
#include "headless/session/importspec.h"
#include "headless/session/keycase.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/exportservice.h"
#include "services/importservice.h"
#include "services/presetstore.h"
#include "services/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace pk::headless {

namespace {

} // namespace

// Tries the text as an id first and then as a name, so a preset whose id matches wins over one
// that merely has that name. A preset with an empty id means that nothing was found; the error
// text is set only in that case.
services::Preset findPreset(const services::JsonPresetStore &store, const QString &nameOrId, const QString &group,
                            QString *error)
{
    services::Preset found = store.preset(nameOrId);
    if (!found.id.isEmpty())
        return found;
    found = store.findByName(nameOrId, group);
    if (!found.id.isEmpty())
        return found;
    // The text carries its own leading space, so the message reads properly with a group and also
    // without one, when this part is empty.
    const QString where = group.isEmpty() ? QString() : headlessText(" in group \"%1\"").arg(group);
    setError(error, headlessText("There is no preset \"%1\"%2. list_presets shows them.").arg(nameOrId, where));
    return services::Preset();
}

QJsonArray exportedFilesJson(const QList<services::ExportReport::FileEntry> &files,
                             const catalog::PhotoIds &requested, const QList<services::ExportSettings> &settings)
{
    // Maps each photo id to its place in the request, so that the sort below doesn't have to
    // search the list at every comparison.
    QHash<catalog::PhotoId, qsizetype> position;
    for (qsizetype i = 0; i < requested.size(); ++i)
        position.insert(requested.at(i), i); // a repeated id keeps its last place; ids are unique
    // An id that was not in the request gets -1 and so sorts before the requested photos of its
    // preset.
    const auto place = [&](catalog::PhotoId id) { return position.value(id, -1); };

    QList<services::ExportReport::FileEntry> sorted = files;
    // Orders by preset first and by place in the request second. For requested photos 5 and 3,
    // files listed as preset 1 photo 5, preset 0 photo 3, preset 0 photo 5 come out as preset 0
    // photo 5, preset 0 photo 3, preset 1 photo 5. The stable sort keeps the report's order for
    // files that share both.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const services::ExportReport::FileEntry &a, const services::ExportReport::FileEntry &b) {
                         if (a.presetIndex != b.presetIndex)
                             return a.presetIndex < b.presetIndex;
                         return place(a.photo) < place(b.photo);
                     });

    QJsonArray out;
    for (const services::ExportReport::FileEntry &file : sorted) {
        QJsonObject entry;
        entry.insert(QLatin1String("photo"), file.photo);
        entry.insert(QLatin1String("path"), QDir::toNativeSeparators(file.path));
        // Presets are counted from 1 in the answer, so index 0 is shown as 1. With a single preset
        // the number would say nothing and is left out.
        if (settings.size() > 1)
            entry.insert(QLatin1String("preset"), file.presetIndex + 1);
        const QFileInfo info(file.path);
        // The size is read from the disk while the answer is built. For a file that is not there
        // the key is left out instead of showing 0.
        if (info.exists())
            entry.insert(QLatin1String("bytes"), info.size());
        out.append(entry);
    }
    return out;
}

// Runs as a chain in which each step needs the one before: read the arguments, scan the paths for
// candidates, start the import, wait for its report, turn the report into the answer.
Session::Result Session::importPhotos(const QJsonObject &arguments)
{
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    // Tested before the arguments are read, so that inside a batch no folder gets scanned for an
    // import that can't happen.
    if (m_batchDepth > 0)
        return Result::failure(headlessText("import_photos can't be part of a batch (it is not an undoable edit)."));

    catalog::Catalog *catalog = m_workspace->catalog();
    ImportSpec spec;
    QString error;
    if (!parseImportSpec(arguments, *catalog, &spec, &error))
        return Result::failure(error);

    const QList<services::ImportCandidate> candidates =
        services::ImportService::scanNow(spec.paths, spec.scan, catalog, nullptr, {});
    Result result;
    result.data.insert(QLatin1String("found"), candidates.size());
    // Finding nothing is a failure that names the searched paths, not a success with 0 photos, so
    // a mistyped folder is noticed.
    if (candidates.isEmpty()) {
        QStringList shown;
        for (const QString &path : spec.paths)
            shown.append(QDir::toNativeSeparators(path));
        return Result::failure(headlessText("No photos that can be imported were found in %1.")
                                   .arg(shown.join(QLatin1String(", "))));
    }

    services::ImportService *importer = m_workspace->importService();
    // This only starts the work. A code other than 0 means it did not start, and there is then no
    // report to wait for; otherwise the task id tells the wait below which report belongs to this
    // call.
    const services::OpResult started = importer->importCandidates(candidates, spec.options);
    if (started.code != 0)
        return Result::failure(started.message);
    services::ImportReport report;
    if (!waitForReport(importer, &services::ImportService::importFinished, started.taskId, &report, &error))
        return Result::failure(error);

    // Fails only when no photo came in and at least one file failed. If all files were duplicates,
    // the call succeeds with "imported" 0 and lists them as skipped. Only the first failure's
    // message is given here.
    if (report.photos.isEmpty() && !report.failures.isEmpty())
        return Result::failure(headlessText("Nothing was imported: %1").arg(report.failures.first().message));

    result.data.insert(QLatin1String("imported"), report.photos.size());
    result.data.insert(QLatin1String("photos"), idsJson(report.photos));
    if (!report.duplicates.isEmpty())
        result.data.insert(QLatin1String("skipped_duplicates"), QJsonArray::fromStringList(report.duplicates));
    // Reached when some photos were imported in spite of the failures, so each failed file is
    // listed with its reason and the call still counts as a success.
    if (!report.failures.isEmpty()) {
        QJsonArray failed;
        for (const services::ImportFailure &failure : report.failures)
            failed.append(QJsonObject{{QLatin1String("path"), failure.path},
                                      {QLatin1String("reason"), failure.message}});
        result.data.insert(QLatin1String("failed"), failed);
    }
    // A cancelled import can still have brought in photos, so this is a remark on the answer and
    // not a failure.
    if (report.cancelled)
        result.data.insert(QLatin1String("cancelled"), true);
    result.data.insert(QLatin1String("elapsed_ms"), report.elapsedMs);
    // Counted after the import, so the new photos are included.
    result.data.insert(QLatin1String("catalog_photos"), catalog->photoCount());
    return result;
}

// Checks the keys, the export settings and the photos completely before it decides when to run.
// Mistakes in the arguments are therefore reported by this call even inside a batch, where the
// export itself comes later.
Session::Result Session::exportPhotos(const QJsonObject &arguments)
{
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = unknownKeyError(arguments, acceptedKeys(QStringLiteral("export_photos")),
                                            QStringLiteral("export_photos"));
    if (!unknown.isEmpty())
        return Result::failure(unknown);

    QList<services::ExportSettings> settings;
    QString error;
    if (!readExportSettings(arguments, settings, &error))
        return Result::failure(error);
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);

    // Outside a batch the export runs at once and its report is the answer. Inside one it is
    // queued with copies of the ids and settings, since these local variables are gone by the time
    // it runs; the session itself is held by pointer and has to live until then.
    if (m_batchDepth == 0)
        return runExport(ids, settings);
    // The values resolved now travel with the action, so what runs after
    // the commit is exactly what this call asked for.
    queueAfterCommit([this, ids, settings] { return runExport(ids, settings); });
    // Nothing has been written yet, so this answer can only say what was queued, without files or
    // counts of results.
    Result queued;
    queued.data.insert(QLatin1String("queued"),
                       headlessText("export of %1 photo(s) with %2 preset(s), after the batch's edits are stored")
                           .arg(ids.size())
                           .arg(settings.size()));
    return queued;
}

// Turns "spec", "preset" and "presets" into one list of entries and builds one set of export
// settings from each. The caller's list is assigned only at the end, so after a failure it is as
// it was before.
bool Session::readExportSettings(const QJsonObject &arguments, QList<services::ExportSettings> &settings,
                                 QString *error)
{
    const QJsonValue specValue = arguments.value(QLatin1String("spec"));
    if (!specValue.isUndefined() && !specValue.isObject()) {
        setError(error, headlessText("\"spec\" must be an export spec object, e.g. {\"folder\": \"D:/Out\", "
                                     "\"resize\": \"long_edge\", \"resize_long_edge\": 2048}."));
        return false;
    }
    // An absent "spec" gives an empty object here, which the code below treats as nothing to add.
    const QJsonObject spec = specValue.toObject();

    QJsonArray entries;
    const QJsonValue presets = arguments.value(QLatin1String("presets"));
    const QJsonValue preset = arguments.value(QLatin1String("preset"));
    if (!presets.isUndefined()) {
        // "presets" has to be a list with at least one entry, and it can't be combined with
        // "preset", since it would then be unclear which of the two counts.
        if (!presets.isArray() || presets.toArray().isEmpty() || !preset.isUndefined()) {
            setError(error, headlessText("\"presets\" must be a list of export preset names and / or export spec "
                                         "objects (and replaces \"preset\")."));
            return false;
        }
        entries = presets.toArray();
    } else if (!preset.isUndefined()) {
        // A single preset is handled as a list of one. Its type is not tested here but in the
        // loop, together with the entries of "presets".
        entries.append(preset);
    } else if (spec.isEmpty()) {
        setError(error, headlessText("Say how to export: \"spec\" (an export spec with at least \"folder\"), and / "
                                     "or \"preset\" (list_presets with \"kind\": \"export\" shows them)."));
        return false;
    } else {
        // With a spec alone, one empty entry makes the loop run once: it starts from default
        // settings, and the spec supplies the values.
        entries.append(QJsonObject());
    }

    QList<services::ExportSettings> built;
    const services::JsonPresetStore *store = m_workspace->presetStore()->exportPresets();
    for (const QJsonValue &entry : entries) {
        services::ExportSettings one;
        if (entry.isString()) {
            const services::Preset found = findPreset(*store, entry.toString().trimmed(), QString(), error);
            // findPreset has already written the reason into the error text, so there is nothing
            // to add.
            if (found.id.isEmpty())
                return false;
            one = services::ExportSettings::fromJson(found.settings);
        } else if (entry.isObject()) {
            if (!parseExportSpec(entry.toObject(), one, error))
                return false;
        } else {
            setError(error, headlessText("An export preset is named by its name / id, or given as an export spec "
                                         "object."));
            return false;
        }
        // The shared spec goes on after the entry's own values, so a key given in both ends up
        // with the value from the spec. Two presets with a spec that names a folder, for example,
        // both export into that folder.
        if (!parseExportSpec(spec, one, error))
            return false;
        // The console program starts no other programs: a post action would
        // let the arguments choose one. Refused before the settings' own
        // checks, which would ask for the program first.
        if (one.postAction != services::ExportSettings::PostNone) {
            setError(error, headlessText("\"post_action\" must be \"none\": orlenta-cli does not start other "
                                         "programs."));
            return false;
        }
        QStringList keys;
        // The keys come back in a list parallel to the problems: the key at place i belongs to the
        // problem at place i.
        const QStringList problems = one.validate(&keys);
        if (!problems.isEmpty()) {
            // Each problem names the key it is about, as the agent spells it.
            QStringList lines;
            // All problems are reported together. A key such as resizeLongEdge is shown as
            // resize_long_edge, the way it is written in a spec. value(i) gives an empty text
            // where the key list is shorter, while at(i) would not allow that.
            for (qsizetype i = 0; i < problems.size(); ++i)
                lines << problems.at(i)
                             + headlessText(" (export spec key \"%1\".)").arg(camelToSnake(keys.value(i)));
            setError(error, lines.join(QLatin1Char(' ')));
            return false;
        }
        // Done after validate, which therefore sees the folder as it was given. Other destinations
        // don't use this step and keep their folder value untouched.
        if (one.destination == services::ExportSettings::DestinationFolder)
            one.folder = absoluteCleanPath(one.folder);
        built.append(one);
    }
    settings = built;
    return true;
}

// Shared by the direct call and the queued one. It starts the export, waits for the report of that
// task and builds the answer from it.
Session::Result Session::runExport(const catalog::PhotoIds &ids, const QList<services::ExportSettings> &settings)
{
    // A queued export runs later than the checks in exportPhotos, so the workspace is tested again
    // before it is used.
    if (!m_workspace)
        return requireCatalog();
    services::ExportService *exporter = m_workspace->exportService();
    // One set of settings uses the plain start and several go out as one batch, so there is a
    // single task id and a single report to wait for in both cases.
    const services::OpResult started =
        settings.size() == 1 ? exporter->start(ids, settings.first()) : exporter->startBatch(ids, settings);
    if (started.code != 0)
        return Result::failure(started.message);
    services::ExportReport report;
    QString error;
    if (!waitForReport(exporter, &services::ExportService::exportFinished, started.taskId, &report, &error))
        return Result::failure(error);

    // Fails only when no file was written and none was skipped. If all files existed already and
    // were skipped, the call succeeds with "count" 0 and lists them.
    if (report.exported.isEmpty() && report.skippedExisting.isEmpty()) {
        // Comes before the list of failures, because a cancelled export may have none, and the
        // message would then give no reason.
        if (report.cancelled)
            return Result::failure(headlessText("The export was cancelled; nothing was written."));
        QStringList lines;
        for (const services::ExportReport::Failure &failure : report.failed) {
            // A failure of no single file is its reason alone.
            lines.append(failure.fileName.isEmpty() ? failure.reason
                                                    : headlessText("%1: %2").arg(failure.fileName, failure.reason));
        }
        return Result::failure(headlessText("Nothing was exported. %1").arg(lines.join(QLatin1String("; "))));
    }

    Result result;
    // The request's ids and settings go along because they decide the order of the files and
    // whether a preset number is shown.
    result.data.insert(QLatin1String("exported"), exportedFilesJson(report.exported, ids, settings));
    // Counts files, not photos: two photos exported with two presets give 4 when all of them are
    // written.
    result.data.insert(QLatin1String("count"), report.exported.size());
    if (!report.skippedExisting.isEmpty())
        result.data.insert(QLatin1String("skipped_existing"), exportedFilesJson(report.skippedExisting, ids, settings));
    // Failures beside written or skipped files don't fail the call; they are listed with the
    // photo, so that the caller can try just those again.
    if (!report.failed.isEmpty()) {
        QJsonArray failed;
        for (const services::ExportReport::Failure &failure : report.failed)
            failed.append(QJsonObject{{QLatin1String("photo"), failure.photo},
                                      {QLatin1String("file_name"), failure.fileName},
                                      {QLatin1String("reason"), failure.reason}});
        result.data.insert(QLatin1String("failed"), failed);
    }
    if (!report.addedToCatalog.isEmpty())
        result.data.insert(QLatin1String("added_to_catalog"), idsJson(report.addedToCatalog));
    if (report.cancelled)
        result.data.insert(QLatin1String("cancelled"), true);
    result.data.insert(QLatin1String("elapsed_ms"), report.elapsedMs);
    return result;
}

} // namespace pk::headless
