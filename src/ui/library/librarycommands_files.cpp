// The Library's file commands: removing photos from the catalog or moving
// their files to the trash, deleting the rejected photos of the view, moving
// files, finding missing files, synchronising a folder with the files on
// disk, reading and writing metadata files, showing a file in the file
// manager, the hand-off to the separate editor and going to a photo's folder.
#include "librarycore_p.h"

#include "librarytexts.h"

#include "platform/filemanager.h"
#include "services/externaleditor.h"
#include "services/fileoperations.h"
#include "services/importservice.h"
#include "services/importtypes.h"
#include "services/metadataservice.h"

#include <QDir>

using pk::catalog::SourceKind;

namespace pk::ui {

// Returns "remove", "delete" or an empty string for no action. The two counts can differ because
// virtual copies are photos without a file of their own.
QString LibraryCorePrivate::promptRemoveOrDelete(int photos, int files) const
{
    const QString title = LibraryCore::tr("Remove Photos");
    const QString text = LibraryCore::tr("Remove %1 from the catalog, or delete the files from disk as well?")
                             .arg(photoCountText(photos));
    const QString informative
        = LibraryCore::tr("\"Remove from Catalog\" leaves the files where they are. \"Delete from Disk\" moves %1 "
                          "to the Trash.")
              .arg(fileCountText(files));
    MessageBoxSpec spec;
    spec.title = title;
    spec.text = text;
    spec.informativeText = informative;
    // The order of the buttons is their meaning: the default, the escape button and the
    // comparisons below all refer to positions 0, 1 and 2, so a button moved here must be moved
    // there as well.
    spec.buttons
        = {LibraryCore::tr("Remove from Catalog"), LibraryCore::tr("Delete from Disk"), LibraryCore::tr("Cancel")};
    spec.defaultButton = 0;
    // Escape counts as Cancel. Position 2 matches neither comparison below and ends in the empty
    // string.
    spec.escapeButton = 2;
    spec.icon = 4;
    const int chosen = prompts.removePhotos(spec);
    if (chosen == 0)
        return QStringLiteral("remove");
    if (chosen == 1)
        return QStringLiteral("delete");
    return {};
}

// Asks whether to remove or delete, then does one of them. An empty answer matches neither branch,
// so a cancel changes nothing and shows no toast.
void LibraryCore::removePhotos(const PhotoIds &ids)
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || ids.isEmpty())
        return;
    // The catalog takes a master's virtual copies out with it, so the
    // question and the toast count those too; the file count stays that of
    // the photos chosen.
    const qsizetype going = d->catalogRef->photosToRemove(ids).size();
    // Two masters with three virtual copies between them give 5 photos here, while the question
    // still speaks of 2 files. If the catalog names none to remove, the number of ids passed in is
    // used.
    const int n = int(going > 0 ? going : ids.size());
    const QString choice = d->promptRemoveOrDelete(n, int(ids.size()));
    // The catalog may have closed while the question was open.
    if (!d->catalogRef || !d->workspaceRef)
        return;
    pk::services::FileOperations *files = workspace->fileOperations();
    if (choice == QLatin1String("remove")) {
        // The file service is preferred, but removing touches only the catalog, so the catalog can
        // do it alone. Deleting files needs the service, hence the extra condition on the other
        // branch.
        const bool ok = files ? files->removeFromCatalog(ids) : d->catalogRef->removePhotos(ids);
        if (d->reportWrite(ok))
            showToast(tr("Removed %1 from the catalog").arg(photoCountText(n)));
    } else if (choice == QLatin1String("delete") && files) {
        const pk::services::FileOpReport report = files->deletePhotos(ids);
        // Deleting can succeed in part, so this toast counts what the report lists as done and not
        // the number shown in the question.
        const int done = int(report.photos.size());
        if (!report.failures.isEmpty())
            showToast(tr("Deleted %1; %2 could not be deleted").arg(photoCountText(done)).arg(report.failures.size()));
        else
            showToast(tr("Moved %1 to the Trash").arg(photoCountText(done)));
    }
}

// In a source with a custom order, removing means leaving that collection, without a question.
// Elsewhere it goes through removePhotos, which asks first and may delete files.
void LibraryCore::removeSelected()
{
    if (!d->workspaceRef)
        return;
    if (sourceHasCustomOrder())
        removeFromCollection();
    else
        removePhotos(targetPhotos());
}

// Finds the rejected photos by narrowing the view's own query, so only those that match the
// current source and filter are taken, not all rejected photos of the catalog.
void LibraryCore::deleteRejected()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog || !d->workspaceRef || !d->queryRef || !d->selectionRef)
        return;
    // Only this local query is narrowed below; the view keeps its filter and its stacks setting.
    pk::catalog::Query query = d->queryRef->toCatalogQuery();
    pk::catalog::RuleGroup group;
    group.match = pk::catalog::MatchMode::All;
    group.rules.append(
        pk::catalog::Rule{pk::catalog::FilterField::Flag, pk::catalog::FilterOp::Equals, QStringLiteral("rejected")});
    // The view's filter goes in as a nested group so that it keeps its own match mode: "A or B"
    // becomes "rejected and (A or B)". Its rules added straight to the outer group would all have
    // to hold at once. An empty filter adds no group.
    if (!query.filter.rules.isEmpty() || !query.filter.groups.isEmpty())
        group.groups.append(query.filter);
    query.filter = group;
    // Rejected photos inside collapsed stacks count too.
    query.collapseStacks = false;
    const PhotoIds rejected = catalog->query(query);
    if (rejected.isEmpty()) {
        showToast(tr("There are no rejected photos here"));
        return;
    }
    // In a collection the rejected photos only leave that collection: no question is asked and no
    // file is touched.
    if (sourceHasCustomOrder()) {
        if (d->reportWrite(catalog->removeFromCollection(d->shownCollection(), rejected)))
            showToast(tr("Removed %1 from the collection").arg(photoCountText(int(rejected.size()))));
        return;
    }
    // From here the usual question follows, so nothing is removed or deleted until the user has
    // chosen.
    removePhotos(rejected);
}

// Asks first, then starts the move through the file service. A folder the catalog does not know
// ends the command before the question.
void LibraryCore::movePhotos(const PhotoIds &ids, qint64 folderId)
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->fileOperations() || ids.isEmpty())
        return;
    const pk::catalog::FolderRecord folder = d->catalogRef->folder(folderId);
    if (folder.id == 0)
        return;
    const QString text = tr("This moves %1 on disk to \"%2\". The files leave the folder they are in now.")
                             .arg(fileCountText(int(ids.size())), QDir::toNativeSeparators(folder.path));
    if (!d->prompts.movePhotos(d->window, tr("Move Photos on Disk"), text))
        return;
    // The question can let the workspace close, so the service is checked and fetched again here
    // and the pointer from the top is not used.
    if (!d->workspaceRef || !d->workspaceRef->fileOperations())
        return;
    const pk::services::OpResult started = d->workspaceRef->fileOperations()->movePhotos(ids, folder.path);
    // Only a failed start is reported here; a move that starts gives no toast from this method.
    if (started.code != 0)
        showToast(started.message.isEmpty() ? tr("The photos could not be moved") : started.message);
}

// The first of two steps: this starts the comparison and returns, and folderDiffArrived asks and
// synchronises once the result is there. A folder id of 0 means the shown folder or, failing that,
// the folder of the active photo.
void LibraryCore::synchronizeFolder(qint64 folderId)
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->importService() || !d->queryRef)
        return;
    qint64 folder = folderId;
    if (folder == 0) {
        if (d->queryRef->sourceKind() == int(SourceKind::Folder))
            folder = d->queryRef->sourceId();
        else if (const PhotoId active = activePhoto(); active != 0)
            folder = d->catalogRef->photo(active).folderId;
    }
    if (folder == 0) {
        showToast(tr("Choose a folder to synchronise"));
        return;
    }
    // Keeping the id is what ties the answer to this call. A second call overwrites it: after
    // requests 7 and 8 only the result of 8 is taken up.
    d->pendingSyncRequest = workspace->importService()->compareFolder(folder, true);
    showToast(tr("Comparing the folder with the catalog"));
}

// The second step of synchronizeFolder. Nothing is imported or changed until the user has agreed
// to the counts of the difference.
void LibraryCorePrivate::folderDiffArrived(quint64 requestId, const pk::services::FolderDiff &diff)
{
    // Only the answer to the latest comparison this controller asked for
    // counts; older or foreign requests are ignored.
    if (requestId == 0 || requestId != pendingSyncRequest || !workspaceRef || !workspaceRef->importService())
        return;
    // Cleared before the prompt opens, so the same answer arriving again while the question is
    // open would be ignored.
    pendingSyncRequest = 0;
    if (diff.isEmpty()) {
        q->showToast(LibraryCore::tr("The folder is up to date"));
        return;
    }
    const QString text = LibraryCore::tr("Synchronising \"%1\" will import %2 new photos, update %3 changed photos "
                                         "and mark %4 photos whose files are gone as missing.")
                             .arg(QDir::toNativeSeparators(diff.folderPath))
                             .arg(diff.newFiles.size())
                             .arg(diff.changedPhotos.size())
                             .arg(diff.missingPhotos.size());
    if (!prompts.synchronizeFolder(window, LibraryCore::tr("Synchronise Folder"), text))
        return;
    // Checked again because the workspace may have closed while the question was open.
    if (!workspaceRef || !workspaceRef->importService())
        return;
    pk::services::SyncOptions sync;
    sync.importNew = true;
    // Photos whose files are gone stay in the catalog, in line with the question, which promises
    // to mark them as missing and not to remove them.
    sync.removeMissing = false;
    sync.rereadChanged = true;
    // The default options add the new files where they are.
    workspaceRef->importService()->synchronize(diff, sync, pk::services::ImportOptions());
}

} // namespace pk::ui

namespace pk::ui {

// Does nothing when the grid is already shown, so callers can use it freely without a needless
// signal or save.
void LibraryCorePrivate::switchToGrid()
{
    if (viewMode == ViewMode::Grid)
        return;
    // Set before the signal goes out, so that a slot asking for the view mode gets the new one.
    viewMode = ViewMode::Grid;
    Q_EMIT q->viewModeChanged(viewMode);
    // While a saved state is being restored, the switch must not write a state of its own over it.
    if (!restoring)
        q->saveState();
}

// Lets the user point to the file of the active photo when the catalog has it marked as missing,
// then hands the chosen path to the file service.
void LibraryCore::locatePhoto()
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->fileOperations())
        return;
    const PhotoId active = activePhoto();
    if (active == 0)
        return;
    const pk::catalog::PhotoRecord record = d->catalogRef->photo(active);
    if (record.id == 0)
        return;
    // This goes by the mark in the catalog's record; the disk is not looked at here.
    if (!record.missing) {
        showToast(tr("The file of this photo is where the catalog expects it"));
        return;
    }
    const QString chosen = d->prompts.locatePhoto(d->window, tr("Where is \"%1\" now?").arg(record.fileName),
                                                  record.folderPath, QString());
    // An empty path means the user cancelled. The services are checked again because the dialog
    // may have outlived them.
    if (chosen.isEmpty() || !d->workspaceRef || !d->workspaceRef->fileOperations())
        return;
    QString message;
    // The result is a number of photos, and above 0 is success. Otherwise the message filled in by
    // the service is shown, or a general one if it left that empty.
    const int found = d->workspaceRef->fileOperations()->relocatePhoto(active, chosen, &message);
    if (found > 0)
        showToast(tr("Found %1").arg(photoCountText(found)));
    else
        showToast(message.isEmpty() ? tr("The photo could not be relocated") : message);
}

void LibraryCore::findMissingPhotos()
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->fileOperations())
        return;
    const pk::services::OpResult started = workspace->fileOperations()->findMissing({});
    // A refused check leaves the source as it is and says why.
    if (started.code != 0) {
        showToast(started.message);
        return;
    }
    // Done only after the check was accepted, so the view moves to the missing photos just when
    // there is a check running to fill it.
    if (d->queryRef)
        d->queryRef->setSource(int(SourceKind::Missing), 0, true, tr("Missing Photographs"));
    d->switchToGrid();
    showToast(tr("Checking for missing photos"));
}

void LibraryCore::readMetadataFromFile()
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->metadataService())
        return;
    // Gathered before the question, so the number it names and the photos read afterwards agree.
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const QString text = tr("Reading metadata from the files replaces the catalog's metadata, keywords and develop "
                            "settings of %1 by what the files say. This cannot be undone.")
                             .arg(photoCountText(int(targets.size())));
    // Asked because the catalog's data is overwritten and cannot be brought back;
    // saveMetadataToFile, the opposite direction, starts without a question.
    if (!d->prompts.readMetadata(d->window, tr("Read Metadata from File"), text))
        return;
    if (d->workspaceRef && d->workspaceRef->metadataService()) {
        const pk::services::OpResult started = d->workspaceRef->metadataService()->readFromFiles(targets);
        // Unlike moving photos, a failure without a message stays silent here, as there is no
        // general text to fall back on.
        if (started.code != 0 && !started.message.isEmpty())
            showToast(started.message);
    }
}

void LibraryCore::saveMetadataToFile()
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !workspace->metadataService())
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const pk::services::OpResult started = workspace->metadataService()->saveToFiles(targets);
    if (started.code != 0 && !started.message.isEmpty())
        showToast(started.message);
}

// Builds the path with forward slashes; showInExplorer turns it into the platform's form. Empty
// when there is no catalog, no active photo or no record for it.
QString LibraryCorePrivate::activeFilePath() const
{
    if (!catalogRef || !selectionRef || selectionRef->active() == 0)
        return {};
    const pk::catalog::PhotoRecord record = catalogRef->photo(selectionRef->active());
    if (record.id == 0)
        return {};
    if (record.folderPath.isEmpty())
        return record.fileName;
    // A root folder ends in a slash already: "C:/" with "a.jpg" gives "C:/a.jpg", where adding
    // another would double it. "D:/photos" has none and gets one below.
    if (record.folderPath.endsWith(QLatin1Char('/')))
        return record.folderPath + record.fileName;
    return record.folderPath + QLatin1Char('/') + record.fileName;
}

void LibraryCore::showInExplorer()
{
    const QString path = d->activeFilePath();
    if (path.isEmpty())
        return;
    // The launcher's answer comes when it ends, so the toast may follow later.
    pk::platform::showInFileManager(QDir::toNativeSeparators(path), this, [this](bool shown) {
        if (!shown)
            showToast(tr("The file manager could not be opened"));
    });
}

void LibraryCore::editInVantrel()
{
    pk::services::Workspace *workspace = d->workspaceRef;
    if (!d->catalogRef || !workspace || !d->selectionRef || !workspace->externalEditor())
        return;
    const PhotoId active = activePhoto();
    if (active == 0)
        return;
    pk::services::ExternalEditor *editor = workspace->externalEditor();
    // Checked before the photo is prepared, so a missing editor is reported at once and no work is
    // started.
    if (editor->editorPath().isEmpty()) {
        showToast(tr("Pelkamor Vantrel was not found on this computer"));
        return;
    }
    pk::services::EditInOptions options;
    options.mode = 0;
    options.colorSpace.clear();
    options.bitDepth = 16;
    options.compression = QStringLiteral("zip");
    options.stack = true;
    // The result tells only whether the preparation could start, which is why the toast for
    // success speaks of preparing and not of a finished hand-off.
    const pk::services::OpResult started = editor->editIn(active, options);
    if (started.code != 0)
        showToast(started.message.isEmpty() ? tr("The photo could not be handed to the editor") : started.message);
    else
        showToast(tr("Preparing the photo for Pelkamor Vantrel"));
}

// Shows the active photo among its neighbours: the source is changed first, then the view, and the
// photo is selected last.
void LibraryCore::goToFolder()
{
    if (!d->catalogRef || !d->selectionRef)
        return;
    const PhotoId active = activePhoto();
    if (active == 0)
        return;
    // Read before the source changes, since the folder to go to comes from this record.
    const pk::catalog::PhotoRecord record = d->catalogRef->photo(active);
    if (record.id == 0)
        return;
    if (d->queryRef) {
        const pk::catalog::FolderRecord folder = d->catalogRef->folder(record.folderId);
        // If the catalog does not find the folder, the source stays as it is, and the grid is
        // still shown with the photo selected.
        if (folder.id != 0)
            d->queryRef->setSource(int(SourceKind::Folder), folder.id, true, folder.name);
    }
    d->switchToGrid();
    // The new source's list may have dropped the selection; select again.
    d->selectionRef->select(active);
}

} // namespace pk::ui
