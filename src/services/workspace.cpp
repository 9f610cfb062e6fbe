// The workspace: creating and opening catalogs, making the services over one
// in a fixed order and stopping them in another, recent catalogs and backups.
#include "services/workspace.h"

#include "catalog/catalog.h"
#include "imageio/imageiotext.h"
#include "platform/fileaccess.h"
#include "platform/pathkind.h"
#include "services/developcontroller.h"
#include "services/errorout_p.h"
#include "services/exportservice.h"
#include "services/externaleditor.h"
#include "services/fileoperations.h"
#include "services/filehelpers.h"
#include "services/importservice.h"
#include "services/metadataservice.h"
#include "services/presetstore.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace pk::services {

namespace {

const QString kRecentKey = QStringLiteral("catalogs/recent");
const QString kPolicyKey = QStringLiteral("backup/policy");
const QString kFolderKey = QStringLiteral("backup/folder");
const QString kLastKey = QStringLiteral("backup/last");
const QString kAutoWriteKey = QStringLiteral("metadata/autoWriteXmp");
const QString kCatalogSuffix = QStringLiteral(".pkcat");

constexpr qsizetype kMaxRecent = 12;
constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kWeekSeconds = 7 * kDaySeconds;

// Linux file names differ by letter case, so two paths that differ only in
// case are two catalogs.
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;

void removePath(QStringList &list, const QString &path)
{
    list.removeIf([&](const QString &entry) { return entry.compare(path, kPathCase) == 0; });
}

} // namespace

class WorkspacePrivate
{
public:
    std::unique_ptr<pk::catalog::Catalog> catalog;
    TaskManager *tasks = nullptr;
    SelectionModel *selection = nullptr;
    PresetStore *presets = nullptr;
    RenderService *render = nullptr;
    PreviewCache *previews = nullptr;
    DevelopController *develop = nullptr;
    MetadataService *metadata = nullptr;
    FileOperations *files = nullptr;
    ImportService *import = nullptr;
    ExportService *exports = nullptr;
    ExternalEditor *editor = nullptr;
    bool closed = false;
};

Workspace::Workspace(std::unique_ptr<pk::catalog::Catalog> catalog)
    : QObject(nullptr)
    , d(std::make_unique<WorkspacePrivate>())
{
    d->catalog = std::move(catalog);
    pk::catalog::Catalog *cat = d->catalog.get();

    d->tasks = new TaskManager(this);
    d->selection = new SelectionModel(this);
    d->presets = new PresetStore(QString(), this);
    d->render = new RenderService(cat, this);
    d->previews = new PreviewCache(cat, d->render, d->tasks, this);
    d->develop = new DevelopController(cat, d->render, d->tasks, this);
    d->metadata = new MetadataService(cat, d->tasks, this);
    d->files = new FileOperations(cat, d->tasks, this);
    d->import = new ImportService(cat, d->tasks, d->previews, this);
    d->exports = new ExportService(cat, d->render, d->tasks, this);
    d->editor = new ExternalEditor(cat, d->render, d->previews, d->tasks, this);

    // The export's "open in the editor" action finds the editor the way the
    // hand-off does, through the editor's own setting.
    WorkspacePrivate *state = d.get();
    d->exports->setEditorPath([state] { return state->editor ? state->editor->editorPath() : QString(); });
    d->metadata->setAutoWrite(cat->setting(kAutoWriteKey, false).toBool());
    connect(cat, &pk::catalog::Catalog::photosRemoved, d->selection, &SelectionModel::prune);
    // A preview or render that failed because the photo's file is gone marks
    // the photo missing at once, so every view shows it without a search;
    // one that read the file of a photo marked missing clears the mark.
    FileOperations *files = d->files;
    connect(d->previews, &PreviewCache::previewFailed, files,
            [files](pk::catalog::PhotoId id, const QString &) { files->markMissingIfGone(id); });
    connect(d->previews, &PreviewCache::missingFileRead, files,
            [files](pk::catalog::PhotoId id) { files->clearMissingIfFound(id); });
    connect(d->render, &RenderService::renderFinished, files, [files](const RenderResult &result) {
        if (result.photo == 0 || result.preliminary)
            return;
        if (result.isValid())
            files->clearMissingIfFound(result.photo);
        else
            files->markMissingIfGone(result.photo);
    });
}

Workspace::~Workspace()
{
    close();
    // The reverse of the order of creation: each service goes before the
    // services it was given, and the catalog after all of them.
    delete d->editor;
    d->editor = nullptr;
    delete d->exports;
    d->exports = nullptr;
    delete d->import;
    d->import = nullptr;
    delete d->files;
    d->files = nullptr;
    delete d->metadata;
    d->metadata = nullptr;
    delete d->develop;
    d->develop = nullptr;
    delete d->previews;
    d->previews = nullptr;
    delete d->render;
    d->render = nullptr;
    delete d->presets;
    d->presets = nullptr;
    delete d->selection;
    d->selection = nullptr;
    delete d->tasks;
    d->tasks = nullptr;
    d->catalog.reset();
}

namespace {

// The folder itself when it exists, else the nearest folder above it that
// does (its missing folders would be made in that one); empty when
// something other than a folder stands in the way.
QString nearestExistingFolder(const QString &folder)
{
    QString at = folder;
    for (;;) {
        const pk::platform::PathKind kind = pk::platform::pathKind(at);
        if (kind == pk::platform::PathKind::Folder)
            return at;
        if (kind != pk::platform::PathKind::Missing && kind != pk::platform::PathKind::Denied)
            return QString();
        const QString above = QFileInfo(at).path();
        if (above == at)
            return QString();
        at = above;
    }
}

// A new catalog file at catalogFilePath(path), with every missing folder
// made; null with the message on failure. A folder that refuses new files
// is named with the system's reason: SQLite would only say that it is
// "unable to open database file".
std::unique_ptr<pk::catalog::Catalog> createCatalogFile(const QString &path, QString *error)
{
    const QString file = Workspace::catalogFilePath(path);
    const QString folder = QFileInfo(file).absolutePath();
    const pk::platform::PathKind kind = pk::platform::pathKind(file);
    if (kind == pk::platform::PathKind::Missing || kind == pk::platform::PathKind::Denied) {
        const QString existing = nearestExistingFolder(folder);
        const QString refusal = existing.isEmpty() ? QString() : pk::platform::folderWriteRefusal(existing);
        if (!refusal.isEmpty()) {
            setError(error, Workspace::tr("The catalog %1 cannot be created because the folder %2 cannot be "
                                          "written: %3")
                                .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(existing), refusal));
            return nullptr;
        }
    }
    if (!QDir().mkpath(folder)) {
        setError(error, Workspace::tr("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
        return nullptr;
    }
    return pk::catalog::Catalog::create(file, error);
}

} // namespace

std::unique_ptr<Workspace> Workspace::create(const QString &path, QString *error)
{
    const QString file = catalogFilePath(path);
    std::unique_ptr<pk::catalog::Catalog> catalog = createCatalogFile(file, error);
    if (!catalog)
        return nullptr;
    addRecentCatalog(file);
    return std::unique_ptr<Workspace>(new Workspace(std::move(catalog)));
}

std::unique_ptr<Workspace> Workspace::createTemporary(const QString &path, QString *error)
{
    std::unique_ptr<pk::catalog::Catalog> catalog = createCatalogFile(path, error);
    if (!catalog)
        return nullptr;
    // The file is deleted when its user is done with it, so nothing it holds
    // is worth a wait for the disk, a backup, or a place among the catalogs
    // the user opened. Neither setting is worth failing over: the catalog
    // works either way.
    catalog->setWaitsForDisk(false);
    std::unique_ptr<Workspace> workspace(new Workspace(std::move(catalog)));
    workspace->setBackupPolicy(Never);
    return workspace;
}

std::unique_ptr<Workspace> Workspace::open(const QString &path, QString *error)
{
    const QString file = cleanPath(path);
    if (!QFileInfo(file).isFile()) {
        // Behind a folder that may not be searched, a catalog may well be.
        if (pk::platform::pathKind(file) == pk::platform::PathKind::Denied)
            setError(error, pk::imageio::cannotOpenMessage(QDir::toNativeSeparators(file),
                                                           pk::platform::deniedReason()));
        else
            setError(error, tr("The catalog %1 does not exist.").arg(QDir::toNativeSeparators(file)));
        return nullptr;
    }
    std::unique_ptr<pk::catalog::Catalog> catalog = pk::catalog::Catalog::open(file, error);
    if (!catalog)
        return nullptr;
    addRecentCatalog(file);
    return std::unique_ptr<Workspace>(new Workspace(std::move(catalog)));
}

std::unique_ptr<Workspace> Workspace::openStartupCatalog(QString *error)
{
    const QStringList recent = recentCatalogs();
    if (!recent.isEmpty()) {
        // No fall-back to the default catalog: the user expects the catalog
        // they used last, and is told why it did not open.
        QString message;
        std::unique_ptr<Workspace> workspace = open(recent.first(), &message);
        if (!workspace)
            setError(error, message);
        return workspace;
    }
    const QString path = defaultCatalogPath();
    return QFileInfo::exists(path) ? open(path, error) : create(path, error);
}

QString Workspace::defaultCatalogPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return cleanPath(base + QStringLiteral("/Orlenta/Orlenta.pkcat"));
}

QString Workspace::catalogFilePath(const QString &path)
{
    QString file = cleanPath(path);
    if (!file.endsWith(kCatalogSuffix, Qt::CaseInsensitive))
        file += kCatalogSuffix;
    return file;
}

QStringList Workspace::recentCatalogs()
{
    const QStringList stored = QSettings().value(kRecentKey).toStringList();
    QStringList result;
    for (const QString &path : stored) {
        if (QFileInfo(path).isFile() && !result.contains(path, kPathCase))
            result.append(path);
    }
    return result;
}

void Workspace::addRecentCatalog(const QString &path)
{
    const QString file = cleanPath(path);
    QSettings settings;
    QStringList list = settings.value(kRecentKey).toStringList();
    removePath(list, file);
    list.prepend(file);
    while (list.size() > kMaxRecent)
        list.removeLast();
    settings.setValue(kRecentKey, list);
}

void Workspace::removeRecentCatalog(const QString &path)
{
    const QString file = cleanPath(path);
    QSettings settings;
    QStringList list = settings.value(kRecentKey).toStringList();
    removePath(list, file);
    settings.setValue(kRecentKey, list);
}

pk::catalog::Catalog *Workspace::catalog() const
{
    return d->catalog.get();
}

TaskManager *Workspace::taskManager() const
{
    return d->tasks;
}

SelectionModel *Workspace::selectionModel() const
{
    return d->selection;
}

PresetStore *Workspace::presetStore() const
{
    return d->presets;
}

RenderService *Workspace::renderService() const
{
    return d->render;
}

PreviewCache *Workspace::previewCache() const
{
    return d->previews;
}

DevelopController *Workspace::developController() const
{
    return d->develop;
}

MetadataService *Workspace::metadataService() const
{
    return d->metadata;
}

FileOperations *Workspace::fileOperations() const
{
    return d->files;
}

ImportService *Workspace::importService() const
{
    return d->import;
}

ExportService *Workspace::exportService() const
{
    return d->exports;
}

ExternalEditor *Workspace::externalEditor() const
{
    return d->editor;
}

QString Workspace::catalogPath() const
{
    return d->catalog->path();
}

QString Workspace::catalogName() const
{
    return QFileInfo(d->catalog->path()).completeBaseName();
}

bool Workspace::checkIntegrity(QString *details)
{
    return d->catalog->checkIntegrity(details);
}

bool Workspace::optimiseCatalog()
{
    return d->catalog->optimise();
}

bool Workspace::recoveredFromCrash() const
{
    return d->catalog->wasUncleanShutdown();
}

bool Workspace::autoWriteXmp() const
{
    return d->catalog->setting(kAutoWriteKey, false).toBool();
}

void Workspace::setAutoWriteXmp(bool on)
{
    d->catalog->setSetting(kAutoWriteKey, on);
    d->metadata->setAutoWrite(on);
}

QString Workspace::backupFolder() const
{
    const QString folder = d->catalog->setting(kFolderKey).toString();
    if (!folder.isEmpty())
        return folder;
    return QFileInfo(d->catalog->path()).absolutePath() + QStringLiteral("/Backups");
}

void Workspace::setBackupFolder(const QString &folder)
{
    d->catalog->setSetting(kFolderKey, folder);
}

int Workspace::backupPolicy() const
{
    const QString text = d->catalog->setting(kPolicyKey, QStringLiteral("weekly")).toString();
    if (text == QLatin1String("never"))
        return Never;
    if (text == QLatin1String("daily"))
        return Daily;
    if (text == QLatin1String("every_time"))
        return EveryTime;
    return Weekly;
}

void Workspace::setBackupPolicy(int policy)
{
    QString text = QStringLiteral("weekly");
    if (policy == Never)
        text = QStringLiteral("never");
    else if (policy == Daily)
        text = QStringLiteral("daily");
    else if (policy == EveryTime)
        text = QStringLiteral("every_time");
    d->catalog->setSetting(kPolicyKey, text);
}

QDateTime Workspace::lastBackup() const
{
    return QDateTime::fromString(d->catalog->setting(kLastKey).toString(), Qt::ISODate);
}

bool Workspace::backupPolicyDue(int policy, const QDateTime &last, const QDateTime &now)
{
    qint64 interval = 0;
    switch (policy) {
    case EveryTime:
        return true;
    case Daily:
        interval = kDaySeconds;
        break;
    case Weekly:
        interval = kWeekSeconds;
        break;
    default:
        return false;
    }
    return !last.isValid() || last.secsTo(now) >= interval;
}

bool Workspace::isBackupDue() const
{
    if (d->catalog->isReadOnly())
        return false;
    return backupPolicyDue(backupPolicy(), lastBackup(), QDateTime::currentDateTimeUtc());
}

QString Workspace::backupNow()
{
    const QString path = d->catalog->backup(backupFolder());
    if (path.isEmpty())
        return QString();
    d->catalog->setSetting(kLastKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    Q_EMIT backupFinished(path);
    return path;
}

QString Workspace::close(bool policyBackup)
{
    if (d->closed)
        return QString();
    d->closed = true;

    // Cancel first, so that every running job sees its flag, then wait for
    // each service; the render service goes last because the others render
    // through it.
    d->tasks->cancelAll();
    d->render->cancelAll();
    d->editor->shutdown();
    d->exports->shutdown();
    d->import->shutdown();
    d->files->shutdown();
    d->metadata->shutdown();
    d->develop->shutdown();
    d->previews->shutdown();
    d->render->shutdown();

    if (d->catalog->isReadOnly() || !policyBackup)
        return QString();
    if (!isBackupDue())
        return QString();
    // An empty catalog is not worth a file, and a backup cannot be taken in
    // the middle of a batch.
    if (d->catalog->photoCount() <= 0 || d->catalog->isBatchOpen())
        return QString();
    return backupNow();
}

} // namespace pk::services
