// The hand-off to the separate editor: where the editor is, which file it
// gets, the rendered copy that joins the catalog, and starting the editor.
#include "services/externaleditor.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "platform/programs.h"
#include "services/externaleditor_p.h"
#include "services/filehelpers.h"
#include "services/metadataservice.h"
#include "services/renderservice.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;
using pk::develop::DevelopSettings;

namespace {

constexpr int kReloadDelayMs = 800;
const char *const kPathKey = "externalEditor/path";
const char *const kColorSpaceKey = "externalEditor/colorSpace";
const char *const kProgramName = "PelkamorVantrel";

// The stored settings of a photo as the hand-off judges them: a stored JSON
// object read leniently, else the defaults of the photo's kind.
DevelopSettings storedSettings(const PhotoRecord &record)
{
    // Empty or malformed bytes give a document that is not an object, so a photo without readable
    // settings ends up with the defaults.
    const QJsonDocument document = QJsonDocument::fromJson(record.developSettings);
    if (document.isObject())
        return DevelopSettings::fromJson(document.object(), nullptr, true);
    return DevelopSettings::defaults(record.isRaw);
}

} // namespace

// The locator and launcher start out as the real ones; the setters on ExternalEditor can replace
// them.
ExternalEditorPrivate::ExternalEditorPrivate(ExternalEditor *owner, pk::catalog::Catalog *cat, RenderService *render,
                                             PreviewCache *previews, TaskManager *tm)
    : q(owner)
    , catalog(cat)
    , renderService(render)
    , previewCache(previews)
    , tasks(tm)
    , locator(&ExternalEditor::locateEditor)
    , launcher(&pk::platform::startDetached)
{
    // One thread means hand-offs are rendered one after another. Two edits of the same photo
    // therefore get different file names, since the second looks for a free name after the first
    // has written its file.
    pool.setMaxThreadCount(1);
    timer.setSingleShot(true);
    timer.setInterval(kReloadDelayMs);
}

ExternalEditor::ExternalEditor(pk::catalog::Catalog *catalog, RenderService *renderService,
                               PreviewCache *previewCache, TaskManager *taskManager, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<ExternalEditorPrivate>(this, catalog, renderService, previewCache, taskManager))
{
    qRegisterMetaType<EditInResult>();
    connect(&d->timer, &QTimer::timeout, this, &ExternalEditor::reloadChangedFiles);
    connect(&d->watcher, &QFileSystemWatcher::fileChanged, this, &ExternalEditor::onFileChanged);
    if (catalog)
        connect(catalog, &pk::catalog::Catalog::photosRemoved, this, &ExternalEditor::forgetPhotos);
}

ExternalEditor::~ExternalEditor()
{
    d->stop();
}

// The order matters. The closing flag comes first so that editIn refuses new work, then jobs not
// yet started are dropped, then the running one is waited for without a time limit. Ids still
// queued after that belong to dropped jobs, whose tasks nobody else would finish. A second call
// finds nothing left to do, so shutdown followed by the destructor is fine.
void ExternalEditorPrivate::stop()
{
    closing.store(true);
    pool.clear();
    pool.waitForDone(-1);
    QList<quint64> dropped;
    {
        // The list is swapped out under the lock and the tasks are finished after it is released,
        // so the task manager is never called with the mutex held.
        QMutexLocker lock(&queuedMutex);
        dropped.swap(queuedTasks);
    }
    for (quint64 id : std::as_const(dropped))
        tasks->finish(id, TaskState::Cancelled, QString());
}

void ExternalEditor::shutdown()
{
    d->stop();
}

void ExternalEditor::setLocator(Locator locator)
{
    d->locator = std::move(locator);
}

void ExternalEditor::setLauncher(Launcher launcher)
{
    d->launcher = std::move(launcher);
}

QString ExternalEditor::editorPath() const
{
    // An unset locator gives an empty path, which editIn treats as the editor not being found.
    return d->locator ? d->locator() : QString();
}

QString ExternalEditor::locateEditor()
{
    const QString configured = QSettings().value(QLatin1String(kPathKey)).toString();
    // A configured path counts only while it names an existing file; if the editor has been moved
    // or removed, the search by program name takes over.
    if (!configured.isEmpty() && QFileInfo(configured).isFile())
        return configured;
    return pk::platform::findExecutable(QLatin1String(kProgramName));
}

QString ExternalEditor::colorSpace()
{
    const QString stored = QSettings().value(QLatin1String(kColorSpaceKey), QStringLiteral("prophoto")).toString();
    // Anything stored other than "srgb" reads as "prophoto". The setter stores its argument
    // unchecked, so this is the place where the choice is narrowed.
    return stored == QLatin1StringView("srgb") ? stored : QStringLiteral("prophoto");
}

void ExternalEditor::setColorSpace(const QString &space)
{
    QSettings().setValue(QLatin1String(kColorSpaceKey), space);
}

void ExternalEditor::setEditorPath(const QString &path)
{
    QSettings settings;
    // An empty path removes the key, which returns locateEditor to searching.
    if (path.isEmpty())
        settings.remove(QLatin1String(kPathKey));
    else
        settings.setValue(QLatin1String(kPathKey), path);
}

// Finds a free name beside the original: IMG_1.CR2 gives IMG_1-Edit.tif, then IMG_1-Edit-2.tif,
// IMG_1-Edit-3.tif and so on. Only the last suffix is cut off, so a.b.nef becomes a.b-Edit.tif.
// The file itself is not created here.
QString ExternalEditor::handOffPath(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-Edit");
    const auto taken = [](const QString &path) {
        const QFileInfo candidate(path);
        // exists() follows links and is false for a broken one, so the link test is needed to keep
        // such a name from being used.
        return candidate.exists() || candidate.isSymLink();
    };
    QString path = base + QStringLiteral(".tif");
    for (int n = 2; taken(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".tif");
    return path;
}

// Checks everything that can be refused at once, then returns 0 and a task id while the work is
// still ahead. The outcome comes later through editFinished. A refusal returns 2 with a message
// and creates no task.
OpResult ExternalEditor::editIn(PhotoId id, const EditInOptions &options)
{
    if (d->closing.load())
        return {2, 0, tr("The catalog is being closed.")};
    const PhotoRecord record = d->catalog->photo(id);
    if (record.id == 0)
        return {2, 0, tr("The photo is not in the catalog.")};
    const QString file = record.filePath();
    if (!QFileInfo(file).isFile())
        return {2, 0, tr("%1 is missing.").arg(record.fileName)};
    if (editorPath().isEmpty())
        return {2, 0, tr("Pelkamor Vantrel was not found. Install it, or choose its location in Preferences.")};

    const DevelopSettings settings = storedSettings(record);
    // The original file goes to the editor only if it is not raw, has no adjustments and the mode
    // is not 0. Raw photos are settled by the first test, so comparing with the non-raw defaults
    // is enough.
    const bool render = record.isRaw || settings != DevelopSettings::defaults(false) || options.mode == 0;
    const QString title = tr("Edit In: %1").arg(record.fileName);

    if (!render) {
        EditInResult result;
        result.taskId = d->tasks->add(title, false);
        result.photo = id;
        // Setting the edited photo here tells finishEdit that there is no new file to add. A photo
        // with a master is represented by that master.
        result.editedPhoto = record.masterId != 0 ? record.masterId : id;
        result.file = file;
        // Queued even though no rendering is needed, so the caller has the task id before
        // editFinished is emitted.
        QMetaObject::invokeMethod(this, [this, result] { d->finishEdit(result, false); }, Qt::QueuedConnection);
        return {0, result.taskId, QString()};
    }

    ExternalEditorPrivate::Job job;
    job.result.taskId = d->tasks->add(title, true);
    job.result.photo = id;
    job.cancel = d->tasks->cancelFlag(job.result.taskId);
    job.stack = options.stack;
    job.request.photo = id;
    job.request.filePath = file;
    job.request.settings = settings;
    job.request.previewSize = PreviewSize::Full;
    job.request.withHistogram = false;
    job.request.allowPreliminary = false;
    job.encode.format = QStringLiteral("tiff");
    // Every depth except 8 becomes 16.
    job.encode.bitDepth = options.bitDepth == 8 ? 8 : 16;
    job.encode.tiffCompression = options.compression;
    job.encode.colorSpace = options.colorSpace.isEmpty() ? colorSpace() : options.colorSpace;
    // Record, keywords and settings are gathered here and copied into the job, so the worker does
    // not have to read them from the catalog.
    job.encode.metadata =
        MetadataService::metadataForPhoto(record, MetadataService::keywordsForFile(d->catalog, id, false));
    // The copy holds the developed picture upright.
    job.encode.metadata.orientation = 1;
    {
        // The id has to be on the list before the pool starts the job. A worker that began earlier
        // would not find it and would return without finishing the task.
        QMutexLocker lock(&d->queuedMutex);
        d->queuedTasks.append(job.result.taskId);
    }
    d->pool.start([this, job] { d->renderHandOff(job); });
    return {0, job.result.taskId, QString()};
}

void ExternalEditorPrivate::renderHandOff(const Job &job)
{
    {
        QMutexLocker lock(&queuedMutex);
        // Taking the id off the list makes this job responsible for finishing the task. If it is
        // already gone, the task belongs to whoever removed it, and the job does nothing.
        if (!queuedTasks.removeOne(job.result.taskId))
            return;
    }
    EditInResult result = job.result;
    const QString output = ExternalEditor::handOffPath(job.request.filePath);
    QString error;
    const pk::image::ImageBuffer buffer =
        renderService->loadImage(job.request, nullptr, &error, job.cancel.get());
    if (!buffer.isNull()) {
        pk::imageio::EncodeOptions encode = job.encode;
        // The size comes from the rendered buffer, since the developed picture need not have the
        // dimensions of the original.
        encode.metadata.width = buffer.width();
        encode.metadata.height = buffer.height();
        if (pk::imageio::writeImage(buffer, output, encode, &error))
            result.file = output;
    }
    // An empty file name marks failure of either the rendering or the writing. The cancel flag is
    // looked at first, so a cancelled job says so instead of showing the error the interruption
    // caused.
    if (result.file.isEmpty()) {
        if (job.cancel && job.cancel->load())
            result.error = ExternalEditor::tr("Cancelled.");
        else
            result.error = error.isEmpty() ? ExternalEditor::tr("The copy could not be made.") : error;
    }
    // stop() can no longer finish this task, because its id left the list at the start, so it is
    // done here.
    if (closing.load()) {
        tasks->finish(result.taskId, TaskState::Cancelled, QString());
        return;
    }
    const bool stack = job.stack;
    // Hands the result to the thread that owns the ExternalEditor, where the catalog is changed
    // and the signal emitted.
    QMetaObject::invokeMethod(q, [this, result, stack] { finishEdit(result, stack); }, Qt::QueuedConnection);
}

// The common end of both routes: adds a rendered copy to the catalog if there is one, starts the
// editor, watches the file and finishes the task. An error in the first step skips the launch but
// still reaches editFinished; only closing ends without the signal.
void ExternalEditorPrivate::finishEdit(EditInResult result, bool stack)
{
    if (closing.load()) {
        tasks->finish(result.taskId, TaskState::Cancelled, QString());
        return;
    }
    if (result.error.isEmpty() && result.editedPhoto == 0) {
        // The source is read again because it may have been removed while the copy was being
        // rendered.
        const PhotoRecord source = catalog->photo(result.photo);
        PhotoRecord copy;
        QStringList keywords;
        QString error;
        if (source.id == 0) {
            result.error = ExternalEditor::tr("The photo is no longer in the catalog.");
        } else if (!MetadataService::readFile(result.file, &copy, &keywords, nullptr, &error, false)) {
            result.error = error.isEmpty() ? ExternalEditor::tr("The photo is no longer in the catalog.") : error;
        } else {
            // Folder, rating, flag and label are carried over from the source's record, whatever
            // was read from the file.
            copy.folderId = source.folderId;
            copy.rating = source.rating;
            copy.flag = source.flag;
            copy.label = source.label;
            // One undo step, unless the caller already has a batch open.
            const bool ownBatch = !catalog->isBatchOpen() && catalog->beginBatch(ExternalEditor::tr("Edit In"));
            const PhotoId added = catalog->addPhoto(copy);
            if (added == 0) {
                result.error = catalog->lastError();
                // Only a batch opened here is aborted or ended; one that was already open stays in
                // the caller's hands.
                if (ownBatch)
                    catalog->abortBatch();
            } else {
                result.editedPhoto = added;
                MetadataService::assignKeywords(catalog, {added}, keywords, false);
                // As in editIn, a photo with a master is represented by the master, so the new
                // copy is stacked with that one.
                if (stack)
                    catalog->stackPhotos({added, source.masterId != 0 ? source.masterId : source.id});
                if (ownBatch)
                    catalog->endBatch();
            }
        }
    }
    if (result.error.isEmpty()) {
        const QString program = q->editorPath();
        // The tests run from left to right, so an unset launcher or an empty path counts as not
        // started and nothing is called.
        result.started = launcher && !program.isEmpty() && launcher(program, {QDir::toNativeSeparators(result.file)});
        if (!result.started)
            result.error = ExternalEditor::tr("Pelkamor Vantrel could not be started.");
        // The path is taken from the catalog's record, and the file is watched even if the launch
        // failed, provided it exists.
        const PhotoRecord edited = catalog->photo(result.editedPhoto);
        const QString path = edited.id != 0 ? cleanPath(edited.filePath()) : QString();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            watch(path, edited.id);
    }
    tasks->finish(result.taskId, result.error.isEmpty() ? TaskState::Succeeded : TaskState::Failed,
                  result.error.isEmpty() ? QString() : result.error);
    Q_EMIT q->editFinished(result);
}

} // namespace pk::services
