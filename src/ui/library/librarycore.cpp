// The Library controller's context, handles, relayed signals, target photos,
// view mode and auto sync, and the per-catalog Library state.
#include "librarycore_p.h"

#include "librarytexts.h"

#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "services/developcontroller.h"
#include "services/importservice.h"
#include "services/importtypes.h"
#include "services/metadataservice.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <cmath>

namespace pk::ui {

namespace {

// Saving and restoring share these names; changing one makes the values already stored under it
// unreachable.
const QString kQueryKey = QStringLiteral("query");
const QString kViewModeKey = QStringLiteral("viewMode");
const QString kAutoSyncKey = QStringLiteral("autoSync");

// A catalog id that cannot nest into or overwrite another catalog's group.
QString safeCatalogKey(const QString &id)
{
    // A slash would open a nested settings group, so it is not among the plain characters. An
    // empty or overlong id fails the pattern too and is hashed; the hex digest of 40 characters
    // fits the same pattern.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    if (plain.match(id).hasMatch())
        return id;
    return QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// The handles are kept because several slots are lambdas, which can be disconnected only through
// their connection. Clearing the list makes a repeated call harmless.
void LibraryCorePrivate::disconnectAll()
{
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}

// Each source is connected on its own, so a missing handle only leaves out its signals. Every
// connection must enter the list, and disconnectAll must run before this is called again, or
// signals would be relayed twice.
void LibraryCorePrivate::connectAll()
{
    using pk::catalog::Catalog;
    using pk::services::PhotoListModel;
    using pk::services::SelectionModel;

    if (pk::catalog::Catalog *catalog = catalogRef) {
        connections << QObject::connect(catalog, &Catalog::photosChanged, q, &LibraryCore::photosChanged);
        connections << QObject::connect(catalog, &Catalog::photosAdded, q, &LibraryCore::photosAddedOrRemoved);
        // The selection is pruned before the relay, so that listeners do not find removed photos
        // still selected.
        connections << QObject::connect(catalog, &Catalog::photosRemoved, q, [this](const pk::catalog::PhotoIds &ids) {
            if (selectionRef)
                selectionRef->prune(ids);
            Q_EMIT q->photosAddedOrRemoved();
        });
        connections << QObject::connect(catalog, &Catalog::foldersChanged, q, &LibraryCore::foldersChanged);
        connections << QObject::connect(catalog, &Catalog::collectionsChanged, q, &LibraryCore::collectionsChanged);
        // Listeners get one signal for both kinds of collection change; the lambda drops the
        // arguments, which collectionsChanged does not take.
        connections << QObject::connect(catalog, &Catalog::collectionContentChanged, q,
                                        [this] { Q_EMIT q->collectionsChanged(); });
        connections << QObject::connect(catalog, &Catalog::keywordsChanged, q, &LibraryCore::keywordsChanged);
    }
    if (SelectionModel *selection = selectionRef) {
        connections << QObject::connect(selection, &SelectionModel::changed, q, &LibraryCore::selectionChanged);
        connections << QObject::connect(selection, &SelectionModel::activeChanged, q, &LibraryCore::activeChanged);
    }
    if (PhotoListModel *list = listRef) {
        // The selection keeps only photos the list still shows.
        auto listed = [this] {
            // Runs before listChanged is emitted, so listeners see a selection that already fits
            // the list. An empty selection has nothing to retain.
            if (listAndSelection() && selectionRef->count() > 0)
                selectionRef->retain(listRef->ids());
            Q_EMIT q->listChanged();
        };
        connections << QObject::connect(list, &PhotoListModel::modelReset, q, listed);
        connections << QObject::connect(list, &PhotoListModel::rowsInserted, q, listed);
        connections << QObject::connect(list, &PhotoListModel::rowsRemoved, q, listed);
        connections << QObject::connect(list, &PhotoListModel::queryRefreshed, q, listed);
    }
    if (LibraryQuery *query = queryRef) {
        connections << QObject::connect(query, &LibraryQuery::changed, q, [this] {
            Q_EMIT q->queryChanged();
            // While restoreState runs, saving would write the current view mode and auto sync over
            // the stored values before restoreState has read them.
            if (!restoring)
                q->saveState();
        });
    }
    if (pk::services::Workspace *workspace = workspaceRef) {
        if (auto *develop = workspace->developController())
            connections << QObject::connect(develop, &pk::services::DevelopController::settingsChanged, q,
                                            &LibraryCore::developChanged);
        if (auto *import = workspace->importService()) {
            connections << QObject::connect(import, &pk::services::ImportService::folderDiffReady, q,
                                            [this](quint64 requestId, const pk::services::FolderDiff &diff) {
                                                folderDiffArrived(requestId, diff);
                                            });
        }
        if (auto *metadata = workspace->metadataService()) {
            connections << QObject::connect(
                metadata, &pk::services::MetadataService::writeFinished, q,
                [this](const pk::services::MetadataReport &report) {
                    // Any failure brings up the text with both counts, even when nothing was
                    // written. A report with no photos and no failures shows no toast.
                    const int written = int(report.photos.size());
                    const int failed = int(report.failures.size());
                    if (failed > 0)
                        q->showToast(LibraryCore::tr("Metadata saved to %1 files, %2 failed").arg(written).arg(failed));
                    else if (written > 0)
                        q->showToast(LibraryCore::tr("Metadata saved to %1").arg(fileCountText(written)));
                });
        }
    }
}

LibraryCore::LibraryCore(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<LibraryCorePrivate>(this))
{
    // Registration lets these types travel as arguments through queued signal connections.
    qRegisterMetaType<pk::services::FolderDiff>("pk::services::FolderDiff");
    qRegisterMetaType<pk::services::MetadataReport>("pk::services::MetadataReport");
    qRegisterMetaType<pk::ui::ViewMode>("pk::ui::ViewMode");
    // The hub is a child of this object, so Qt deletes it and the private part only points to it.
    d->imageHub = new PhotoImageHub(this);
    d->installDefaultPrompts();
}

// The lambdas from connectAll use the private object, which is destroyed before QObject's own
// destructor would cut the connections. They are therefore cut here first.
LibraryCore::~LibraryCore()
{
    d->disconnectAll();
}

void LibraryCore::setContext(const ModuleContext &context)
{
    // Must come before the handles change, because both the settings group and the query to save
    // are taken from the current ones.
    if (d->catalogRef && d->queryRef)
        saveState();
    d->disconnectAll();

    d->window = context.window;
    d->showToastFn = context.showToast;
    d->switchModuleFn = context.switchModule;
    d->runCommandFn = context.runCommand;

    pk::services::Workspace *workspace = context.workspace;
    d->workspaceRef = workspace;
    // Without a workspace every handle becomes null, the photo list included, even if the context
    // carries one.
    d->catalogRef = workspace ? workspace->catalog() : nullptr;
    d->selectionRef = workspace ? workspace->selectionModel() : nullptr;
    d->listRef = workspace ? context.photoList : nullptr;
    d->queryRef = LibraryQuery::forModel(d->listRef);
    // A folder comparison requested under the previous context is no longer waited for.
    d->pendingSyncRequest = 0;
    d->imageHub->setServices(d->catalogRef, workspace ? workspace->previewCache() : nullptr,
                             workspace ? workspace->renderService() : nullptr);

    // Connected before the state is restored, so that query changes made while restoring are
    // relayed as well.
    d->connectAll();
    if (d->catalogRef)
        restoreState();

    // Emitted once all handles and the restored state are in place. restoreState may have emitted
    // viewModeChanged and autoSyncChanged before this point. Without a catalog the view mode and
    // auto sync keep their last values.
    Q_EMIT contextChanged();
    Q_EMIT queryChanged();
    Q_EMIT listChanged();
    Q_EMIT selectionChanged();
}

pk::services::Workspace *LibraryCore::workspace() const
{
    return d->workspaceRef;
}

pk::catalog::Catalog *LibraryCore::catalog() const
{
    return d->catalogRef;
}

pk::services::SelectionModel *LibraryCore::selectionModel() const
{
    return d->selectionRef;
}

pk::services::PhotoListModel *LibraryCore::listModel() const
{
    return d->listRef;
}

PhotoImageHub *LibraryCore::imageHub() const
{
    return d->imageHub;
}

LibraryQuery *LibraryCore::query() const
{
    return d->queryRef;
}

QWidget *LibraryCore::window() const
{
    return d->window;
}

ViewMode LibraryCore::viewMode() const
{
    return d->viewMode;
}

bool LibraryCore::autoSync() const
{
    return d->autoSync;
}

LibraryCore::PhotoId LibraryCore::activePhoto() const
{
    return d->selectionRef ? d->selectionRef->active() : 0;
}

LibraryCore::PhotoIds LibraryCore::targetPhotos() const
{
    if (!d->selectionRef)
        return {};
    // With five photos selected, Grid and Survey give all five; Loupe and Compare give the active
    // one unless auto sync is on.
    const bool whole = d->viewMode == ViewMode::Grid || d->viewMode == ViewMode::Survey || d->autoSync;
    return d->selectionRef->targets(whole);
}

bool LibraryCore::targetsAre(const PhotoIds &photos) const
{
    const PhotoIds targets = targetPhotos();
    if (targets.size() != photos.size())
        return false;
    // Equal order is the cheap case and avoids building two sets; the sets are needed only for
    // something like 3, 1, 2 against 1, 2, 3.
    if (targets == photos)
        return true;
    return QSet<PhotoId>(targets.cbegin(), targets.cend()) == QSet<PhotoId>(photos.cbegin(), photos.cend());
}

void LibraryCore::showToast(const QString &text) const
{
    if (d->showToastFn)
        d->showToastFn(text);
}

void LibraryCore::runCommand(const QString &command) const
{
    if (d->runCommandFn)
        d->runCommandFn(command);
}

void LibraryCore::setViewMode(ViewMode mode)
{
    if (mode == d->viewMode)
        return;
    d->viewMode = mode;
    // Every view but the grid gets an active photo if the list has one to offer. It is selected
    // before viewModeChanged, so listeners already find it.
    if (mode != ViewMode::Grid && d->listAndSelection() && d->selectionRef->active() == 0
        && !d->listRef->ids().isEmpty())
        d->selectionRef->select(d->listRef->ids().first());
    Q_EMIT viewModeChanged(mode);
    if (!d->restoring)
        saveState();
}

void LibraryCore::setAutoSync(bool on)
{
    if (on == d->autoSync)
        return;
    d->autoSync = on;
    Q_EMIT autoSyncChanged(on);
    saveState();
}

QString LibraryCore::settingsGroup() const
{
    if (!d->catalogRef)
        return QStringLiteral("library/none");
    return QStringLiteral("library/") + safeCatalogKey(d->catalogRef->catalogId());
}

// Writes all three values each time, whichever of them changed. The query is stored as compact
// JSON text in a single value, and without a catalog or a query nothing is written.
void LibraryCore::saveState()
{
    if (!d->catalogRef || !d->queryRef)
        return;
    QSettings settings;
    settings.beginGroup(settingsGroup());
    settings.setValue(kQueryKey,
                      QString::fromUtf8(QJsonDocument(d->queryRef->toJson()).toJson(QJsonDocument::Compact)));
    settings.setValue(kViewModeKey, int(d->viewMode));
    settings.setValue(kAutoSyncKey, d->autoSync);
}

void LibraryCore::restoreState()
{
    if (!d->catalogRef || !d->queryRef)
        return;
    // Keeps the query's change handler and setViewMode from saving until all stored values have
    // been read.
    d->restoring = true;
    QSettings settings;
    settings.beginGroup(settingsGroup());

    const QByteArray text = settings.value(kQueryKey).toString().toUtf8();
    // With no stored text the query is left as it is. Text that does not parse gives an empty
    // object, which is still handed to the query.
    if (!text.isEmpty()) {
        QJsonObject object = QJsonDocument::fromJson(text).object();
        const int kind = object.value(QLatin1String("sourceKind")).toInt(0);
        const double storedId = object.value(QLatin1String("sourceId")).toDouble(0);
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53. An infinite or
        // larger value cannot be converted reliably and becomes 0.
        const qint64 id = std::isfinite(storedId) && std::abs(storedId) <= 9007199254740992.0 ? qint64(storedId) : 0;
        // The stored source may have been deleted since it was saved. Only folders, collections
        // and keywords are looked up; other kinds are taken as stored.
        bool gone = false;
        pk::catalog::Catalog *catalog = d->catalogRef;
        if (kind == int(pk::catalog::SourceKind::Folder))
            gone = !catalog->hasFolder(id);
        else if (kind == int(pk::catalog::SourceKind::Collection))
            gone = catalog->collection(id).id == 0;
        else if (kind == int(pk::catalog::SourceKind::Keyword))
            gone = catalog->keyword(id).id == 0;
        // Only the source is replaced; the other members of the stored query are kept.
        if (gone) {
            object.insert(QStringLiteral("sourceKind"), 0);
            object.insert(QStringLiteral("sourceId"), 0);
            object.insert(QStringLiteral("sourceName"), tr("All Photographs"));
        }
        d->queryRef->fromJson(object);
    }

    // Limited to the values of ViewMode before the cast: a stored 7 gives Survey and -1 gives
    // Grid.
    const int mode = qBound(0, settings.value(kViewModeKey, 0).toInt(), 3);
    d->autoSync = settings.value(kAutoSyncKey, false).toBool();
    // Cleared before the signals below, so that a listener which changes the view mode in response
    // has it saved.
    d->restoring = false;

    if (ViewMode(mode) != d->viewMode) {
        d->viewMode = ViewMode(mode);
        Q_EMIT viewModeChanged(d->viewMode);
    }
    // Sent even when the value is unchanged, unlike viewModeChanged.
    Q_EMIT autoSyncChanged(d->autoSync);
}

} // namespace pk::ui
