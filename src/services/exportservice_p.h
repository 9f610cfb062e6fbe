// The export service's private data and the state shared by the photos of
// one export, split out so that planning, the photo work and the lifecycle
// each live in their own file.
#pragma once

#include "catalog/keywordrecord.h"
#include "services/exportservice.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <utility>

namespace pk::services {

struct DecodedPhoto;

// What an export's run needs, copied on the GUI thread when it starts.
struct ExportJob
{
    pk::catalog::PhotoIds ids;
    QList<ExportSettings> settings;
    quint64 taskId = 0;
    std::shared_ptr<std::atomic_bool> cancel;
    // Set by the run as it begins; shutdown ends the tasks of runs that
    // never began.
    std::shared_ptr<std::atomic_bool> started;
    QString catalogPath;
};

// Shared by every photo of one run. The report, the count and the progress
// call are guarded by mutex; the rest is read-only while photos run.
struct ExportRunState
{
    const QList<ExportSettings> *settings = nullptr;
    pk::image::CancelFlag cancel = nullptr;
    const std::atomic_bool *closing = nullptr;
    QMutex mutex;
    ExportReport *report = nullptr;
    int finished = 0;
    int planCount = 0;
    ProgressCallback progress;

    bool stopped() const
    {
        return (closing && closing->load()) || pk::image::isCancelled(cancel);
    }
};

class ExportServicePrivate
{
public:
    ExportService *q = nullptr;
    pk::catalog::Catalog *catalog = nullptr;
    RenderService *renderService = nullptr;
    // Guarded: the service may outlive its task manager during teardown.
    QPointer<TaskManager> taskManager;
    QThreadPool pool;
    QThreadPool workerPool;
    std::atomic_bool closing{false};
    ExportService::Launcher launcher;
    ExportService::Revealer revealer;
    ExportService::EditorPath editorPath;
    ExportService::MachineFigures machineFigures;
    // Lower-cased target paths of the running exports.
    QMutex reservedMutex;
    QSet<QString> reserved;
    // Tasks of started exports with their start flags (GUI thread).
    QList<std::pair<quint64, std::shared_ptr<std::atomic_bool>>> runs;

    void runJob(const ExportJob &job);
    ExportReport run(pk::catalog::Catalog *connection, const ExportJob &job,
                     const ProgressCallback &progress, QStringList *reservedPaths);
    // With reservedPaths given (an export's run), the final paths are added
    // to the service-wide reserved set and listed there for release.
    QList<ExportService::Plan> plan(pk::catalog::Catalog *connection, const pk::catalog::PhotoIds &ids,
                                    const QList<ExportSettings> &settings, bool applyConflict,
                                    QStringList *reservedPaths);
    static QString targetFolder(const pk::catalog::PhotoRecord &record, const ExportSettings &settings);
    void runPlan(pk::catalog::Catalog *connection, const QList<ExportService::Plan> &plans,
                 const QList<ExportSettings> &settings, ExportReport &report,
                 pk::image::CancelFlag cancel, const ProgressCallback &progress);
    // Exports one photo; decoded, when given, is the photo already decoded
    // by decodeAhead, taken from there.
    void exportPhoto(ExportRunState &state, const ExportService::Plan &plan, DecodedPhoto *decoded = nullptr);
    // Decodes the photo of a plan whose one render starts by shrinking it,
    // as exportPhoto would; false, with nothing decoded, for any other plan
    // and when the run has stopped or the original is missing, which
    // exportPhoto then reports itself.
    bool decodeAhead(ExportRunState &state, const ExportService::Plan &plan, DecodedPhoto *decoded);
    void addToCatalog(pk::catalog::Catalog *connection, const QList<ExportSettings> &settings,
                      ExportReport &report);
    // "%1 could not be copied." with source's file name, and the system's
    // reason when there is one.
    static QString copyFailure(const QString &source, const QString &reason);
    // Copies source to target through target + ".pkpart"; a failed copy's
    // message names the source and the system's reason, which also goes to
    // *reason when reason is not null.
    static bool copyThroughPart(const QString &source, const QString &target, bool overwrite,
                                QString *error, QString *reason = nullptr);
    void runPostAction(ExportReport &report, const QList<ExportSettings> &settings);
    void releaseReserved(const QStringList &paths);
    void stop();
};

// folder + "/" + name without doubling a "/" that folder ends with.
QString joinExportPath(const QString &folder, const QString &name);
// The sidecar an export in the original format gives the copy at path.
QString exportSidecarPath(const QString &path);
// The keyword texts of a photo exported with hierarchy paths, from its
// assigned keywords and the keywords above them (Catalog::keywordsForPhotos):
// the same list as MetadataService::keywordsForFile for export.
QStringList hierarchyKeywords(const QList<pk::catalog::KeywordRecord> &assigned,
                              const QHash<qint64, pk::catalog::KeywordRecord> &ancestors);

} // namespace pk::services
