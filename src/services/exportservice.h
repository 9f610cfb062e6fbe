// The export service: turns catalog photos into image files on disk, named by
// file-name templates, rendered through the develop pipeline, sharpened,
// watermarked and encoded, or copied unchanged; and the report of one export.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/photorecord.h"
#include "services/exportsettings.h"
#include "services/taskmanager.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pk::catalog {
class Catalog;
}

namespace pk::services {

class RenderService;

// The outcome of one export; a plain value delivered by exportFinished.
// Entries of one photo appear together; photos appear in the order in which
// they finished.
struct ExportReport
{
    struct FileEntry
    {
        pk::catalog::PhotoId photo = 0;
        QString path;
        int presetIndex = 0;
    };
    // photo 0 and an empty file name: the failure concerns no single photo
    // (the catalog connection, a settings problem, a post action).
    struct Failure
    {
        pk::catalog::PhotoId photo = 0;
        QString fileName;
        QString reason;
        int presetIndex = 0;
    };

    quint64 taskId = 0;
    // Planned outputs: photos found times settings.
    int total = 0;
    QList<FileEntry> exported;
    QList<FileEntry> skippedExisting;
    QList<Failure> failed;
    pk::catalog::PhotoIds addedToCatalog;
    // Cancelled through the task, or the service was closing.
    bool cancelled = false;
    // From the start of the run until the files were written and added.
    qint64 elapsedMs = 0;
};

class ExportServicePrivate;

// Exports run in the background, at most two at a time, each with its own
// catalog connection and its own task; the photos of one export are
// exported in parallel on a worker pool sized at the start of every export
// from the processor count and the free memory (1 to 4 workers).
//
// Threads: every public call, both signals and the post actions belong to
// the thread that owns the workspace's catalog (the GUI thread).
// exportProgress and exportFinished are emitted there; every start that
// returned code 0 ends with exactly one exportFinished, unless shutdown came
// first (then none).
//
// Originals are never written over: a target that is a photo's own file,
// its sidecar, its companion JPEG or any file the catalog holds as a photo
// gets the next free "-n" name under every conflict rule (skip skips it).
// Running exports share one set of reserved paths, so two exports into one
// folder never choose the same name.
//
// Failures: a refused start returns code 2 with the message; everything
// that goes wrong afterwards is a failure entry of the report, per target,
// per settings or for the whole run. The task ends failed only when nothing
// was exported and something failed (or the catalog could not be opened).
class ExportService : public QObject
{
    Q_OBJECT

public:
    // Starts a program with its arguments; true when it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Shows one file in the file manager; the result is not used.
    using Revealer = std::function<bool(const QString &path)>;
    // The separate editor's executable, empty when there is none.
    using EditorPath = std::function<QString()>;
    // Logical processors and free physical memory in bytes.
    using MachineFigures = std::function<std::pair<int, quint64>()>;

    // One output file of a photo.
    struct Target
    {
        int presetIndex = 0;
        // Absolute, "/" separators.
        QString path;
        // An existing file that the conflict rule says to leave alone.
        bool skip = false;
    };
    // One photo of an export with a target per settings, in settings order.
    struct Plan
    {
        pk::catalog::PhotoRecord record;
        QStringList keywords;
        // Filled only when some settings exports keywords as hierarchies.
        QStringList hierarchyKeywords;
        QList<Target> targets;
    };

    ExportService(pk::catalog::Catalog *catalog, RenderService *renderService,
                  TaskManager *taskManager, QObject *parent = nullptr);
    // Shuts down first.
    ~ExportService() override;

    // startBatch with one settings.
    OpResult start(const pk::catalog::PhotoIds &ids, const ExportSettings &settings);
    // Refused (code 2) while closing ("The catalog is being closed."),
    // without ids or settings ("No photo was chosen.") or with the problems
    // of the first invalid settings joined by "\n". Otherwise stores the
    // first settings as "export/previous", registers a cancellable task and
    // queues the export.
    OpResult startBatch(const pk::catalog::PhotoIds &ids, const QList<ExportSettings> &settings);

    // The target paths that exist on disk, planned without the conflict rule
    // (one entry per target, repeats kept). Synchronous.
    QStringList existingFiles(const pk::catalog::PhotoIds &ids, const ExportSettings &settings);
    // The file names an export would write now, conflict rule applied,
    // skipped targets included. Synchronous.
    QStringList plannedFileNames(const pk::catalog::PhotoIds &ids, const ExportSettings &settings);

    // Whether "export/previous" holds settings, and those settings (the
    // defaults when the stored text is empty or unreadable).
    static bool hasPreviousSettings();
    static ExportSettings previousSettings();

    // Refuses further starts, drops the queued exports (their tasks end
    // cancelled) and waits without a time limit for the running ones; no
    // report is delivered afterwards.
    void shutdown();

    // The worker count for a machine: half the logical processors and one
    // per 1200 MiB of free memory, whichever is smaller, within 1 to 4.
    static int workerCount(int logicalProcessors, quint64 freeBytes);
    // The worker pool's size as the latest export set it.
    int workerThreadCount() const;

    // Replaceable collaborators; set them before starting exports. The
    // defaults start a detached process, open the file's folder, find no
    // editor and read the machine's own figures.
    void setLauncher(Launcher launcher);
    void setRevealer(Revealer revealer);
    void setEditorPath(EditorPath editorPath);
    void setMachineFigures(MachineFigures figures);

Q_SIGNALS:
    // Photos finished and photos in the export.
    void exportProgress(int done, int total);
    void exportFinished(const pk::services::ExportReport &report);

private:
    friend class ExportServicePrivate;
    std::unique_ptr<ExportServicePrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::ExportReport)
