// The session's catalog switching, its catalog tools (open_catalog,
// new_catalog, catalog_info and the temporary catalog), the checks every
// tool starts with and the wait for a background operation.
#include "headless/session/session.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "catalog/query.h"
#include "catalog/undostack.h"
#include "headless/session/missingkeys.h"
#include "headless/session/pathkind.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/taskmanager.h"
#include "services/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace pk::headless {

namespace {

// How long a cancelled run may still take to deliver its report.
constexpr int kCancelGraceMs = 20000;
// The folders catalog_info lists at most.
constexpr int kMaxListedFolders = 200;

QJsonValue textOrNull(bool present, const QString &text)
{
    return present ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString readAction(const QJsonObject &arguments, const QString &defaultAction, const QStringList &allowed,
                   QString *error)
{
    const QJsonValue value = arguments.value(QLatin1String("action"));
    if (value.isUndefined())
        return defaultAction;
    const QString action = value.toString();
    if (allowed.contains(action, Qt::CaseSensitive))
        return action;
    setError(error, headlessText("\"action\": \"%1\" is not one of %2.").arg(action, allowed.join(QLatin1String(", "))));
    return QString();
}

QJsonArray idsJson(const catalog::PhotoIds &ids)
{
    QJsonArray array;
    for (catalog::PhotoId id : ids)
        array.append(QJsonValue(id));
    return array;
}

QString absoluteCleanPath(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

Session::Result Session::Result::failure(const QString &text)
{
    Result result;
    result.error = text;
    return result;
}

Session::Session(int waitTimeoutMs)
    : m_waitTimeoutMs(waitTimeoutMs)
{
}

Session::~Session()
{
    closeCatalog();
}

Session::Result Session::requireCatalog() const
{
    if (m_workspace && !m_temporaryDir)
        return Result();
    return Result::failure(headlessText("No catalog is open. Call open_catalog (the path of a .pkcat file; no path "
                                        "opens the default catalog) or new_catalog first."));
}

Session::Result Session::openCatalog(const QString &path)
{
    if (m_batchDepth > 0)
        return Result::failure(headlessText("A catalog can't be opened inside a batch."));
    const QString trimmed = path.trimmed();
    QString error;
    std::unique_ptr<services::Workspace> opened;
    if (trimmed.isEmpty()) {
        opened = services::Workspace::openStartupCatalog(&error);
    } else {
        // Before any look-up: a path with a NUL is no file name at all.
        if (holdsNul(trimmed))
            return Result::failure(notAFileMessage(trimmed, PathKind::NulInName));
        const QString file = absoluteCleanPath(trimmed);
        const PathKind kind = pathKind(file);
        if (m_workspace && QFileInfo(m_workspace->catalogPath()) == QFileInfo(file))
            return summary();
        if (kind == PathKind::Missing)
            return Result::failure(
                headlessText("There is no catalog at %1. new_catalog creates one.").arg(QDir::toNativeSeparators(file)));
        if (kind != PathKind::File)
            return Result::failure(notAFileMessage(file, kind));
        opened = services::Workspace::open(file, &error);
    }
    if (!opened)
        return Result::failure(error.isEmpty() ? headlessText("The catalog could not be opened.") : error);
    adoptWorkspace(std::move(opened));
    return summary();
}

Session::Result Session::newCatalog(const QString &path)
{
    if (m_batchDepth > 0)
        return Result::failure(headlessText("A catalog can't be created inside a batch."));
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return Result::failure(catalogPathRequiredMessage());
    if (holdsNul(trimmed))
        return Result::failure(notAFileMessage(trimmed, PathKind::NulInName));
    // Links that lead round in a loop would otherwise fail as a database
    // that cannot be opened.
    const QString file = services::Workspace::catalogFilePath(absoluteCleanPath(trimmed));
    if (pathKind(file) == PathKind::LinkLoop)
        return Result::failure(notAFileMessage(file, PathKind::LinkLoop));
    QString error;
    std::unique_ptr<services::Workspace> created = services::Workspace::create(file, &error);
    if (!created)
        return Result::failure(error.isEmpty() ? headlessText("The catalog could not be created.") : error);
    adoptWorkspace(std::move(created));
    return summary();
}

Session::Result Session::openTemporaryCatalog()
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return Result::failure(headlessText("A temporary folder could not be created."));
    QString error;
    std::unique_ptr<services::Workspace> created =
        services::Workspace::createTemporary(folder->filePath(QStringLiteral("Temporary.pkcat")), &error);
    if (!created)
        return Result::failure(error.isEmpty() ? headlessText("The catalog could not be created.") : error);
    adoptWorkspace(std::move(created));
    m_temporaryDir = std::move(folder);
    return summary();
}

Session::Result Session::catalogInfo()
{
    if (!m_workspace)
        return requireCatalog();
    return summary();
}

Session::Result Session::summary() const
{
    const catalog::Catalog *catalog = m_workspace->catalog();
    QJsonObject data;
    data.insert(QLatin1String("catalog"), QDir::toNativeSeparators(m_workspace->catalogPath()));
    data.insert(QLatin1String("name"), m_workspace->catalogName());
    if (m_temporaryDir)
        data.insert(QLatin1String("temporary"), true);
    data.insert(QLatin1String("photos"), catalog->photoCount());

    // Folders that hold photos of their own, and every top folder; a
    // subfolder without photos is left out, its photos counted above it.
    QJsonArray folders;
    for (const catalog::FolderRecord &folder : catalog->folders()) {
        if (folders.size() >= kMaxListedFolders)
            break;
        if (folder.photoCount <= 0 && folder.parentId != 0)
            continue;
        folders.append(QJsonObject{{QLatin1String("path"), folder.path},
                                   {QLatin1String("photos"), folder.photoCount},
                                   {QLatin1String("with_subfolders"), folder.totalPhotoCount}});
    }
    data.insert(QLatin1String("folders"), folders);

    // Every catalog has a Quick Collection; it is listed once it holds
    // photos, so that a new catalog answers an empty list.
    QJsonArray collections;
    for (const catalog::CollectionRecord &collection : catalog->collections()) {
        if (collection.kind == catalog::CollectionKind::Quick && catalog->collectionPhotoCount(collection.id) == 0)
            continue;
        collections.append(collection.name);
    }
    data.insert(QLatin1String("collections"), collections);
    data.insert(QLatin1String("keywords"), catalog->keywordCount());

    catalog::Query previous;
    previous.kind = catalog::SourceKind::PreviousImport;
    data.insert(QLatin1String("previous_import"), catalog->count(previous));

    const catalog::UndoStack *stack = catalog->undoStack();
    data.insert(QLatin1String("undo"), textOrNull(stack->canUndo(), stack->undoText()));
    data.insert(QLatin1String("redo"), textOrNull(stack->canRedo(), stack->redoText()));
    data.insert(QLatin1String("raw_support"), true);

    Result result;
    result.data = data;
    return result;
}

void Session::closeCatalog()
{
    if (m_workspace) {
        catalog::Catalog *catalog = m_workspace->catalog();
        if (catalog->isBatchOpen())
            catalog->abortBatch();
        const QString file = m_workspace->catalogPath();
        // The temporary catalog never goes on the recent list; it is taken
        // off only when something has put it there, so that closing does
        // not rewrite the settings file for nothing.
        const bool listed = m_temporaryDir && services::Workspace::recentCatalogs().contains(file);
        m_workspace.reset();
        if (listed)
            services::Workspace::removeRecentCatalog(file);
    }
    // After the workspace: a catalog file is not removed while it is open.
    m_temporaryDir.reset();
    m_batchDepth = 0;
    m_afterCommit.clear();
}

void Session::adoptWorkspace(std::unique_ptr<services::Workspace> workspace)
{
    closeCatalog();
    m_workspace = std::move(workspace);
}

bool Session::runWaitLoop(QEventLoop &loop, quint64 runId, const bool &arrived, QString *error)
{
    bool timedOut = false;
    QPointer<services::TaskManager> tasks = m_workspace ? m_workspace->taskManager() : nullptr;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the time-out is a promise.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (timedOut) {
            loop.quit();
            return;
        }
        // First expiry: ask the run to stop and give it a grace period in
        // which its report still counts as delivered.
        timedOut = true;
        if (tasks)
            tasks->requestCancel(runId);
        timer.start(kCancelGraceMs);
    });
    timer.start(qMax(m_waitTimeoutMs, 1));
    if (!arrived)
        loop.exec();
    timer.stop();

    if (timedOut) {
        setError(error, headlessText("The operation took longer than %1 s and was cancelled.")
                            .arg(m_waitTimeoutMs / 1000));
        return false;
    }
    if (!arrived) {
        setError(error, headlessText("The operation ended without a result."));
        return false;
    }
    return true;
}

} // namespace pk::headless
