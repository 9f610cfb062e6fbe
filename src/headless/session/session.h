// The console program's hold on one open catalog: every tool of the console
// program is one method of the session that takes the tool's arguments and
// answers with a Session::Result.
#pragma once

#include "catalog/catalogtypes.h"
#include "headless/session/renderedimage.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace pk::services {
class ExportSettings;
class Workspace;
}

namespace pk::headless {

// Reads "action": absent gives `defaultAction`; present, its text (a value
// that is not text reads as empty text) when `allowed` holds it exactly.
// Otherwise an empty text, with ""action": "x" is not one of a, b." through
// `error` when it is not null.
QString readAction(const QJsonObject &arguments, const QString &defaultAction, const QStringList &allowed,
                   QString *error);

// The ids as JSON numbers, in list order.
QJsonArray idsJson(const catalog::PhotoIds &ids);

// The absolute form of `path` (a relative path is resolved against the
// current directory) with '/' separators, cleaned of "." and ".." parts.
QString absoluteCleanPath(const QString &path);

// One open catalog (a Workspace with all its services) and the tools that
// work on it.
//
// A plain object of the console program's main thread: every call comes
// from there, one at a time. It owns the workspace of the open catalog, or
// none. Tools never throw: every failure is a Result whose error holds the
// whole message, and a failed call changes nothing. Switching catalogs makes
// the new workspace first and closes the old one only when that succeeded.
//
// The temporary catalog exists only so that loose files can be rendered:
// while it is the only catalog, requireCatalog answers the no-catalog
// message, so nothing made there is lost silently when another catalog
// opens. catalog_info still describes it, with "temporary": true.
class Session
{
public:
    // What every tool answers: its data, or an error text (and empty data).
    struct Result
    {
        QJsonObject data;
        QString error;

        bool ok() const { return error.isEmpty(); }
        static Result failure(const QString &text);
    };

    // Every wait for a background operation gives up after waitTimeoutMs.
    explicit Session(int waitTimeoutMs = 1800000);
    // Closes the catalog; queued post-commit actions are dropped unrun.
    ~Session();

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The open workspace; null when no catalog is open.
    services::Workspace *workspace() const { return m_workspace.get(); }
    // True while the open catalog is the session's temporary catalog.
    bool isTemporaryCatalog() const { return m_temporaryDir != nullptr; }
    int waitTimeoutMs() const { return m_waitTimeoutMs; }

    // open_catalog: the trimmed path; empty opens the start-up catalog (the
    // most recent existing one, else the default catalog).
    Result openCatalog(const QString &path);
    // new_catalog: a new catalog file at the path (".pkcat" appended).
    Result newCatalog(const QString &path);
    // catalog_info: the summary of the open catalog.
    Result catalogInfo();
    // A throw-away catalog in a temporary folder, for rendering loose files
    // when no catalog is open; closing it removes the folder.
    Result openTemporaryCatalog();

    // Organising. Each takes the tool's whole argument object and answers
    // with its data or one message; a failure changes nothing. Changes are
    // one edit each (runEdit), so one undo step or part of a batch.
    // search_photos: one page of a search as photo JSON.
    Result searchPhotos(const QJsonObject &arguments);
    // get_photo: the detailed photo JSON of the first selected photo, with
    // its develop settings and history count.
    Result getPhoto(const QJsonObject &arguments);
    // set_metadata: rating, flag, label, texts and capture time.
    Result setMetadata(const QJsonObject &arguments);
    // keywords: list, add, set, remove, create, rename, delete.
    Result keywords(const QJsonObject &arguments);
    // write_metadata: writes the files and waits; inside a batch, queued
    // until the batch is stored.
    Result writeMetadata(const QJsonObject &arguments);
    // collections: list, create, create_smart, add, remove, delete, rename.
    Result collections(const QJsonObject &arguments);
    // stack: stack, unstack, auto, set_top, remove.
    Result stack(const QJsonObject &arguments);
    // virtual_copy: one copy of each selected photo.
    Result virtualCopy(const QJsonObject &arguments);
    // remove_photos: out of the catalog; the files stay.
    Result removePhotos(const QJsonObject &arguments);

    // Empty success when a catalog other than the temporary one is open,
    // else the no-catalog message.
    Result requireCatalog() const;

    // Photo selection. Each returns the ids in order, or an empty list with
    // one message through `error` (which may be null).
    // Reads "photos", or "photo" when there is no "photos" key at all.
    catalog::PhotoIds photosArgument(const QJsonObject &arguments, QString *error);
    // An id, a path, a list of those, or a search spec object.
    catalog::PhotoIds selectPhotos(const QJsonValue &value, QString *error);

    // One tool call's changes as one undo step named undoText: committed
    // when the step succeeds, rolled back completely when it fails. Inside
    // a batch the step only runs, its writes joining the batch.
    Result runEdit(const QString &undoText, const std::function<Result()> &step);
    // The steps as one catalog write and one undo step named `name`
    // ("Batch" when empty). `steps` returns an empty text when every step
    // succeeded, else the message of the failure, which discards the batch
    // and the file work it queued. Queued file work runs after the commit;
    // its outcomes are listed under "after_commit".
    Result runBatch(const QString &name, const std::function<QString()> &steps);
    // undo and redo: "steps" (1 to 500, default 1) steps of the undo stack.
    Result undo(const QJsonObject &arguments);
    Result redo(const QJsonObject &arguments);

    // Import and export.
    // import_photos: scans the named files and folders and imports what it
    // finds; refused inside a batch.
    Result importPhotos(const QJsonObject &arguments);
    // export_photos: the photos by an export settings object, by presets or both; inside a
    // batch the export is queued to run after the batch's edits are stored.
    Result exportPhotos(const QJsonObject &arguments);
    // One validated settings record per preset or settings-object entry, each with the
    // common "spec" laid on top; false with one message through `error`.
    bool readExportSettings(const QJsonObject &arguments, QList<services::ExportSettings> &settings,
                            QString *error);
    // Runs one export of the photos with every settings record and waits
    // for its report.
    Result runExport(const catalog::PhotoIds &ids, const QList<services::ExportSettings> &settings);

    // Develop settings, presets and history.
    // get_develop_settings: one photo's settings, changed values only unless
    // "all" is true.
    Result getDevelopSettings(const QJsonObject &arguments);
    // set_develop_settings: a partial settings object merged onto the photos
    // (onto the defaults of their kind with "replace": true).
    Result setDevelopSettings(const QJsonObject &arguments);
    // apply_preset: a develop preset, by id or name, applied to the photos.
    Result applyPreset(const QJsonObject &arguments);
    // copy_settings: chosen settings groups of "from" copied to the photos.
    Result copySettings(const QJsonObject &arguments);
    // auto_tone: tone (and optionally white balance) measured from pixels.
    Result autoTone(const QJsonObject &arguments);
    // list_presets: the develop or export presets.
    Result listPresets(const QJsonObject &arguments);
    // history: the history steps and snapshots of one photo, and moving
    // between them.
    Result history(const QJsonObject &arguments);

    // Seeing photos. None of them changes the catalog: trial settings are
    // never stored. They render on the calling thread.
    // render_image: one photo of the catalog, or any image file (through the
    // temporary catalog when none is open), as developed; on failure a null
    // picture and the message.
    RenderedImage renderImage(const QJsonObject &arguments);
    // histogram: the statistics of the rendered photo.
    Result histogram(const QJsonObject &arguments);
    // renderImage written to `outputPath` (.jpg, .jpeg or .png in any case)
    // through a save file; the info plus "path" and "bytes".
    Result renderToFile(const QJsonObject &arguments, const QString &outputPath);

    // True while the steps of a batch run.
    bool inBatch() const { return m_batchDepth > 0; }
    // Queues file work (an export, a metadata write) to run after the
    // running batch commits; its answer becomes one "after_commit" entry.
    // Only inside a batch.
    void queueAfterCommit(std::function<Result()> action);

    // Waits, in a nested event loop, for `finished` of `service` to deliver
    // the report of run `runId` (a report of another non-zero run is
    // ignored; one with run id 0 is taken). The caller starts the run and
    // calls this at once. True when the report came in time; it is then in
    // `report`. After waitTimeoutMs the run is asked to cancel through the
    // task manager and the service has 20 s more to report; the answer is
    // then false with "The operation took longer than N s and was
    // cancelled." even when the report came in that grace period. False
    // with "The operation ended without a result." when the loop ended
    // otherwise. `error` may be null.
    template <typename Service, typename Report>
    bool waitForReport(Service *service, void (Service::*finished)(const Report &), quint64 runId, Report *report,
                       QString *error)
    {
        QEventLoop loop;
        bool arrived = false;
        const QMetaObject::Connection connection =
            QObject::connect(service, finished, &loop, [&](const Report &delivered) {
                if (runId != 0 && delivered.taskId != 0 && delivered.taskId != runId)
                    return;
                if (report)
                    *report = delivered;
                arrived = true;
                loop.quit();
            });
        const bool done = runWaitLoop(loop, runId, arrived, error);
        QObject::disconnect(connection);
        return done;
    }

private:
    friend struct SessionTestAccess;

    // The summary that catalog_info, open_catalog and new_catalog answer.
    Result summary() const;
    catalog::PhotoId resolvePhoto(const QJsonValue &value, QString *error);
    // The opening checks of a tool that works on "photos": an open catalog,
    // only the tool's own keys, at least one photo. Empty success with the
    // photos in `ids`, else the first failure.
    Result openPhotoTool(const QJsonObject &arguments, const QString &tool, catalog::PhotoIds *ids);
    Result undoRedo(const QJsonObject &arguments, bool redo);
    // Closes whatever catalog is open, and the temporary folder with it.
    void closeCatalog();
    void adoptWorkspace(std::unique_ptr<services::Workspace> workspace);
    // The timer and outcome half of waitForReport.
    bool runWaitLoop(QEventLoop &loop, quint64 runId, const bool &arrived, QString *error);

    std::unique_ptr<services::Workspace> m_workspace;
    std::unique_ptr<QTemporaryDir> m_temporaryDir;
    const int m_waitTimeoutMs;
    int m_batchDepth = 0;
    // File work that tools queued inside a batch, run after its commit.
    std::vector<std::function<Result()>> m_afterCommit;
};

} // namespace pk::headless
