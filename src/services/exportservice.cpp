// The export service's lifecycle: starts on the GUI thread, runs on a pool
// of two with their own catalog connections, the report and the post action
// delivered back on the GUI thread, the remembered previous settings and the
// synchronous planning queries of the dialogs.
#include "services/exportservice_p.h"

#include "catalog/catalog.h"
#include "services/catalogrelay.h"
#include "services/filehelpers.h"
#include "services/renderservice.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QUrl>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;

namespace {

// Holds compact JSON text in the application's default QSettings store. startBatch writes it;
// hasPreviousSettings and previousSettings read it back, so a changed key loses what was
// remembered.
const QString kPreviousKey = QStringLiteral("export/previous");

} // namespace

ExportService::ExportService(Catalog *catalog, RenderService *renderService, TaskManager *taskManager,
                             QObject *parent)
    : QObject(parent), d(std::make_unique<ExportServicePrivate>())
{
    qRegisterMetaType<pk::services::ExportReport>();
    d->q = this;
    d->catalog = catalog;
    d->renderService = renderService;
    d->taskManager = taskManager;
    // Further exports wait in this pool's queue, which is where stop can still drop them.
    d->pool.setMaxThreadCount(2);
    d->launcher = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments, QString());
    };
    // Until the platform layer offers the file manager's own call, the
    // file's folder is opened.
    d->revealer = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    d->editorPath = [] { return QString(); };
    // runPlan calls this on a pool thread at the start of each export. With 8 logical processors
    // and 4096 MiB free, workerCount takes the smaller of 4 and 3, giving 3 workers.
    d->machineFigures = [] {
        return std::pair<int, quint64>(QThread::idealThreadCount(), availablePhysicalMemory());
    };
}

ExportService::~ExportService()
{
    // The runs hold plain pointers to the private data and to this object, so they must have ended
    // before either goes. After an earlier shutdown this finds nothing left to wait for.
    d->stop();
}

OpResult ExportService::start(const PhotoIds &ids, const ExportSettings &settings)
{
    return startBatch(ids, {settings});
}

OpResult ExportService::startBatch(const PhotoIds &ids, const QList<ExportSettings> &settings)
{
    OpResult result;
    // Set up front so that every early return below is a refusal; it becomes 0 only once the
    // export is queued.
    result.code = 2;
    if (d->closing.load()) {
        result.message = tr("The catalog is being closed.");
        return result;
    }
    if (ids.isEmpty() || settings.isEmpty()) {
        result.message = tr("No photo was chosen.");
        return result;
    }
    // All settings are checked before anything is stored or registered, so a refused batch leaves
    // neither a task nor changed previous settings behind.
    for (const ExportSettings &s : settings) {
        const QStringList problems = s.validate();
        if (!problems.isEmpty()) {
            result.message = problems.join(QLatin1Char('\n'));
            return result;
        }
    }
    // Stored before the export runs, so a cancelled or failed export is remembered too. Of a batch
    // only the first settings are kept.
    QSettings().setValue(kPreviousKey,
                         QString::fromUtf8(QJsonDocument(settings.first().toJson()).toJson(QJsonDocument::Compact)));

    ExportJob job;
    job.ids = ids;
    job.settings = settings;
    // Without a task manager the task id stays 0 and the cancel flag null; such an export can be
    // stopped only by closing the service.
    if (d->taskManager) {
        job.taskId = d->taskManager->add(tr("Exporting %n photo(s)", nullptr, int(ids.size())), true);
        job.cancel = d->taskManager->cancelFlag(job.taskId);
    }
    job.started = std::make_shared<std::atomic_bool>(false);
    job.catalogPath = d->catalog ? d->catalog->path() : QString();
    d->runs.append({job.taskId, job.started});
    d->pool.start([this, job] { d->runJob(job); });

    result.code = 0;
    result.taskId = job.taskId;
    return result;
}

void ExportServicePrivate::runJob(const ExportJob &job)
{
    // From here on runJob ends the task itself. A flag still false after stop has emptied the pool
    // means the job was dropped from the queue, and stop ends its task instead.
    job.started->store(true);
    // The task manager outlives every run: shutdown waits for the pool.
    TaskManager *tasks = taskManager.data();
    ExportReport report;
    QStringList reservedPaths;
    bool openFailed = false;
    QString error;
    std::unique_ptr<Catalog> connection = Catalog::openSecondary(job.catalogPath, &error);
    if (!connection) {
        openFailed = true;
        report.failed.append(
            {0, QString(), error.isEmpty() ? ExportService::tr("The catalog could not be opened.") : error, 0});
    } else {
        if (catalog)
            forwardCatalogSignals(connection.get(), catalog);
        const quint64 taskId = job.taskId;
        // Called by exportPhoto on worker threads with the run's mutex held, so the signal is
        // posted rather than emitted directly. 3 of 12 photos give the task 0.25; a total below 1
        // gives -1 and avoids a division by zero.
        const ProgressCallback progress = [this, tasks, taskId](int done, int total, const QString &text) {
            if (tasks)
                tasks->update(taskId, total < 1 ? -1.0 : double(done) / total, text);
            QMetaObject::invokeMethod(
                q,
                [this, done, total] {
                    if (!closing.load())
                        Q_EMIT q->exportProgress(done, total);
                },
                Qt::QueuedConnection);
        };
        report = run(connection.get(), job, progress, &reservedPaths);
    }
    connection.reset();
    // The names stay reserved until the files are written and added, so that a parallel export
    // cannot pick one that is not on disk yet.
    releaseReserved(reservedPaths);
    report.taskId = job.taskId;

    // Cancellation wins over failure. 9 files written and 1 failed is a success, and so is an
    // export whose targets were all skipped. Post actions run later, so their failures reach the
    // report but not the task.
    TaskState state = TaskState::Succeeded;
    if (report.cancelled)
        state = TaskState::Cancelled;
    else if (openFailed || (report.exported.isEmpty() && !report.failed.isEmpty()))
        state = TaskState::Failed;
    // Comes before the closing check, so the task ends even when no report will be delivered.
    if (tasks)
        tasks->finish(job.taskId, state, QString());
    if (closing.load())
        return;
    const QList<ExportSettings> settings = job.settings;
    QMetaObject::invokeMethod(
        q,
        [this, report, settings]() mutable {
            // Checked again because shutdown may have come between the posting and this call.
            if (closing.load())
                return;
            runs.removeIf([&report](const auto &run) { return run.first == report.taskId; });
            // Runs before the signal, so that a program that failed to start is already listed in
            // the report the receivers get.
            runPostAction(report, settings);
            Q_EMIT q->exportFinished(report);
        },
        Qt::QueuedConnection);
}

ExportReport ExportServicePrivate::run(Catalog *connection, const ExportJob &job,
                                       const ProgressCallback &progress, QStringList *reservedPaths)
{
    QElapsedTimer timer;
    timer.start();
    ExportReport report;
    // An export can wait in the queue, so the settings are validated again. One invalid settings
    // ends the whole export before any path is reserved; unlike in startBatch, the problems of all
    // settings are collected.
    for (int i = 0; i < job.settings.size(); ++i) {
        for (const QString &problem : job.settings.at(i).validate())
            report.failed.append({0, QString(), problem, i});
    }
    if (!report.failed.isEmpty())
        return report;

    const QList<ExportService::Plan> plans = plan(connection, job.ids, job.settings, true, reservedPaths);
    // 10 photos with 2 settings make 20 outputs, while progress counts the 10 photos.
    report.total = int(plans.size() * job.settings.size());
    runPlan(connection, plans, job.settings, report, job.cancel.get(), progress);
    report.elapsedMs = timer.elapsed();
    return report;
}

void ExportServicePrivate::runPostAction(ExportReport &report, const QList<ExportSettings> &settings)
{
    if (report.cancelled || report.exported.isEmpty())
        return;
    // Each settings acts only on the files it produced, and not at all when it produced none. A
    // program gets all of them in one start; the file manager is shown only the first, which
    // belongs to the photo that finished first.
    for (int i = 0; i < settings.size(); ++i) {
        QStringList files;
        for (const ExportReport::FileEntry &entry : std::as_const(report.exported)) {
            if (entry.presetIndex == i)
                files.append(QDir::toNativeSeparators(entry.path));
        }
        if (files.isEmpty())
            continue;
        const ExportSettings &config = settings.at(i);
        switch (config.postAction) {
        case ExportSettings::PostReveal:
            if (revealer)
                revealer(files.first());
            break;
        case ExportSettings::PostVantrel: {
            const QString program = editorPath ? editorPath() : QString();
            if (program.isEmpty() || !launcher || !launcher(program, files))
                report.failed.append({0, QString(), ExportService::tr("Pelkamor Vantrel could not be started."), i});
            break;
        }
        case ExportSettings::PostApplication:
            if (config.postApplication.isEmpty() || !launcher || !launcher(config.postApplication, files))
                report.failed.append(
                    {0, QString(), ExportService::tr("%1 could not be started.").arg(config.postApplication), i});
            break;
        default:
            break;
        }
    }
}

QStringList ExportService::existingFiles(const PhotoIds &ids, const ExportSettings &settings)
{
    QStringList paths;
    // The conflict rule stays off because it could move a target to a free name and so hide the
    // very clash being looked for.
    for (const Plan &p : d->plan(d->catalog, ids, {settings}, false, nullptr)) {
        for (const Target &t : p.targets) {
            if (QFileInfo::exists(t.path))
                paths.append(t.path);
        }
    }
    return paths;
}

QStringList ExportService::plannedFileNames(const PhotoIds &ids, const ExportSettings &settings)
{
    QStringList names;
    // Nothing is reserved here, so a later export may get other names if these are taken in the
    // meantime.
    for (const Plan &p : d->plan(d->catalog, ids, {settings}, true, nullptr)) {
        for (const Target &t : p.targets)
            names.append(QFileInfo(t.path).fileName());
    }
    return names;
}

bool ExportService::hasPreviousSettings()
{
    // Tests only for stored text, not whether it parses: unreadable text still answers true, and
    // previousSettings then builds its result from an empty JSON object.
    return !QSettings().value(kPreviousKey).toString().isEmpty();
}

ExportSettings ExportService::previousSettings()
{
    const QByteArray text = QSettings().value(kPreviousKey).toString().toUtf8();
    return ExportSettings::fromJson(QJsonDocument::fromJson(text).object());
}

void ExportService::shutdown()
{
    d->stop();
}

void ExportServicePrivate::stop()
{
    // The order matters: the flag makes startBatch refuse and running photos stop, clearing drops
    // the queued jobs, and only then does the wait begin. The GUI thread blocks here, so a run
    // must only post to it; a blocking call would deadlock.
    closing.store(true);
    pool.clear();
    pool.waitForDone(-1);
    // A runner counts down its run's latch just before it returns, so the run can be over while
    // its worker thread is still leaving.
    workerPool.waitForDone(-1);
    // Exports that never began would otherwise stay registered for ever.
    for (const auto &[taskId, started] : std::as_const(runs)) {
        if (!started->load() && taskManager)
            taskManager->finish(taskId, TaskState::Cancelled);
    }
    runs.clear();
}

int ExportService::workerThreadCount() const
{
    // The configured maximum, not the number of busy threads; before the first export it is
    // QThreadPool's default.
    return d->workerPool.maxThreadCount();
}

void ExportService::setLauncher(Launcher launcher)
{
    // An empty function is accepted: runPostAction then reports the program as not started.
    d->launcher = std::move(launcher);
}

void ExportService::setRevealer(Revealer revealer)
{
    d->revealer = std::move(revealer);
}

void ExportService::setEditorPath(EditorPath editorPath)
{
    d->editorPath = std::move(editorPath);
}

void ExportService::setMachineFigures(MachineFigures figures)
{
    // Read without a lock by runs on pool threads, so replace it only while no export is queued or
    // running. It must not be empty, as runPlan calls it unchecked.
    d->machineFigures = std::move(figures);
}

} // namespace pk::services
