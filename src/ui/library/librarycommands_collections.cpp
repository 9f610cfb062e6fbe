// The Library's collection and stack commands: the Quick Collection, the
// target collection and regular collections, their custom order, stacks
// made by hand or by capture time, and virtual copies.
#include "librarycore_p.h"

#include "librarytexts.h"

#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"

#include <QSet>

using pk::catalog::CollectionKind;
using pk::catalog::SourceKind;

namespace pk::ui {

namespace {

// The gap, in seconds, that auto-stacking offers first, and its bounds.
constexpr int kStackGapDefault = 5;
// Because the smallest valid gap is 1, promptStackGap can return 0 to mean that the question was
// cancelled.
constexpr int kStackGapMinimum = 1;
// In seconds, so one hour. promptStackGap cuts a larger answer down to this: 4000 becomes 3600.
constexpr int kStackGapMaximum = 3600;

} // namespace

// The collection that removing and reordering write to, or 0 without a catalog or a query. Apart
// from the Quick Collection, whose id comes from the catalog, the query's source id is returned
// whatever its kind, so a folder's id would come back as if it were a collection's. Callers
// therefore check sourceHasCustomOrder() first.
pk::catalog::CollectionId LibraryCorePrivate::shownCollection() const
{
    if (!catalogRef || !queryRef)
        return 0;
    return queryRef->sourceKind() == int(SourceKind::QuickCollection) ? catalogRef->quickCollectionId()
                                                                       : queryRef->sourceId();
}

// Sets and smart collections are turned away here with their own message, before anything is
// written. An id of 0 or an empty list does nothing and shows no toast.
void LibraryCore::addToCollection(pk::catalog::CollectionId id, const PhotoIds &ids)
{
    if (!d->catalogRef || ids.isEmpty() || id == 0)
        return;
    const pk::catalog::CollectionRecord record = d->catalogRef->collection(id);
    if (record.kind == CollectionKind::Set || record.kind == CollectionKind::Smart) {
        showToast(tr("Photos can only be added to a regular collection"));
        return;
    }
    // A collection that is gone reads back as a regular one; the catalog
    // refuses the write and its error is the toast.
    if (d->reportWrite(d->catalogRef->addToCollection(id, ids)))
        showToast(tr("Added %1 to \"%2\"").arg(photoCountText(int(ids.size())), record.name));
}

// Removes only when all targets are members already; a mixed selection is completed first. With 5
// targets of which 3 are members, the first call adds and the second takes all 5 out.
void LibraryCore::toggleQuickCollection()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const pk::catalog::CollectionId quick = catalog->quickCollectionId();
    // The members are read with one query, so a large selection costs one
    // read, not one per photo.
    pk::catalog::Query members;
    members.kind = SourceKind::QuickCollection;
    const PhotoIds inQuick = catalog->query(members);
    // A set, because the check below looks up each target, and searching the list would walk the
    // members again for each one.
    const QSet<PhotoId> memberSet(inQuick.cbegin(), inQuick.cend());
    // all_of is true for an empty range, so without the earlier return on empty targets this would
    // go on to the removal and its toast.
    const bool allIn = std::all_of(targets.cbegin(), targets.cend(),
                                   [&memberSet](PhotoId id) { return memberSet.contains(id); });
    if (!allIn) {
        if (d->reportWrite(catalog->addToCollection(quick, targets)))
            showToast(tr("Added to Quick Collection"));
    } else if (d->reportWrite(catalog->removeFromCollection(quick, targets))) {
        showToast(tr("Removed from Quick Collection"));
    }
}

// Calling this twice undoes itself only when the target is the Quick Collection, which is toggled.
// With another target the second call adds again and removes nothing.
void LibraryCore::addToTargetCollection()
{
    if (!d->catalogRef)
        return;
    const pk::catalog::CollectionId target = d->catalogRef->targetCollection();
    if (target == d->catalogRef->quickCollectionId())
        toggleQuickCollection();
    else
        addToCollection(target, targetPhotos());
}

// Takes the photos out of the shown collection only; the catalog keeps them. The custom order
// check keeps a folder's id from reaching the catalog as a collection id.
void LibraryCore::removeFromCollection()
{
    if (!d->catalogRef || !d->queryRef || !sourceHasCustomOrder())
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    if (d->reportWrite(d->catalogRef->removeFromCollection(d->shownCollection(), targets)))
        showToast(tr("Removed %1 from the collection").arg(photoCountText(int(targets.size()))));
}

void LibraryCore::reorderInCollection(const PhotoIds &ids, PhotoId before)
{
    if (!d->catalogRef || !d->queryRef || ids.isEmpty() || !sourceHasCustomOrder())
        return;
    // The order is written before the view is touched, so a refused write leaves the current sort
    // as it was.
    if (!d->reportWrite(d->catalogRef->reorderCollection(d->shownCollection(), ids, before)))
        return;
    // The new order can be seen only under the custom sort, so another sort gives way to it. If
    // the view has that sort already there is nothing to switch, and the list is reloaded instead.
    if (d->queryRef->sort() != int(pk::catalog::SortKey::CustomOrder))
        d->queryRef->setSort(int(pk::catalog::SortKey::CustomOrder), true);
    else if (d->listRef)
        d->listRef->refresh();
}

void LibraryCore::groupIntoStack()
{
    if (!d->catalogRef || !d->selectionRef)
        return;
    PhotoIds photos = d->selectionRef->selectedIds();
    if (photos.size() < 2) {
        showToast(tr("Select two or more photos of one folder to stack them"));
        return;
    }
    // The catalog numbers a stack in list order: the active photo goes first
    // so that it becomes the top.
    const PhotoId active = d->selectionRef->active();
    // The test leaves out both -1, when the active photo is not among the selected, and 0, when it
    // leads already. Photos 7, 8, 9 with 9 active become 9, 7, 8.
    if (const qsizetype at = photos.indexOf(active); at > 0)
        photos.move(at, 0);
    if (d->catalogRef->stackPhotos(photos) != 0)
        showToast(tr("Stacked %1").arg(photoCountText(int(photos.size()))));
    else
        showToast(tr("Only photos of the same folder can be stacked"));
}

void LibraryCore::unstack()
{
    if (!d->catalogRef || !d->selectionRef)
        return;
    const PhotoIds photos = d->selectionRef->selectedIds();
    if (photos.isEmpty())
        return;
    if (d->reportWrite(d->catalogRef->unstack(photos)))
        showToast(tr("Unstacked"));
}

void LibraryCore::toggleCollapseStacks()
{
    if (!d->catalogRef || !d->queryRef)
        return;
    // The toast below reads the value back from the query, so it names the state after the flip.
    d->queryRef->setCollapseStacks(!d->queryRef->collapseStacks());
    showToast(d->queryRef->collapseStacks() ? tr("Stacks collapsed") : tr("Stacks expanded"));
}

// A shown folder wins over the active photo's folder, which is used only when the view has another
// kind of source, such as a collection.
void LibraryCore::autoStack()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog || !d->queryRef)
        return;
    qint64 folderId = 0;
    if (d->queryRef->sourceKind() == int(SourceKind::Folder))
        folderId = d->queryRef->sourceId();
    else if (const PhotoId active = activePhoto(); active != 0)
        folderId = catalog->photo(active).folderId;
    // With no folder id an empty record stands in, so the one check below covers both no folder
    // chosen and a folder the catalog does not find.
    const pk::catalog::FolderRecord folder = folderId != 0 ? catalog->folder(folderId) : pk::catalog::FolderRecord();
    if (folder.id == 0) {
        showToast(tr("Choose a folder to auto-stack its photos"));
        return;
    }
    const int gap = d->promptStackGap(folder.name);
    if (gap <= 0)
        return;
    const int made = catalog->autoStackByCaptureTime(folder.id, gap);
    if (made < 0)
        return;
    // A result of 0 is reported too, as "Made 0 stacks"; only 1 has its own wording.
    showToast(made == 1 ? tr("Made 1 stack") : tr("Made %1 stacks").arg(made));
}

int LibraryCorePrivate::promptStackGap(const QString &folderName) const
{
    const QString title = LibraryCore::tr("Auto-Stack by Capture Time");
    const QString text = LibraryCore::tr("Stack photos of \"%1\" taken within this many seconds of each other:").arg(folderName);
    const std::optional<int> value
        = prompts.autoStackGap(window, title, text, kStackGapDefault, kStackGapMinimum, kStackGapMaximum);
    // An answer is clamped and a cancel is not, so the two stay apart: a typed 0 becomes 1, while
    // no value gives 0 and autoStack stops.
    return value ? qBound(kStackGapMinimum, *value, kStackGapMaximum) : 0;
}

LibraryCore::PhotoIds LibraryCore::createVirtualCopies()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog)
        return {};
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return {};
    PhotoIds copies;
    pk::catalog::UndoStack *undo = catalog->undoStack();
    // The copies are made inside one macro so that a single undo takes them all back. Nothing may
    // return between here and endMacro, or the macro would stay open.
    undo->beginMacro(tr("Create Virtual Copies"));
    for (PhotoId id : targets) {
        // A target the catalog refuses is skipped and the rest go on: 3 targets with one refusal
        // give 2 copies, and the toast counts 2.
        if (const PhotoId copy = catalog->createVirtualCopy(id, QString()); copy != 0)
            copies.append(copy);
    }
    undo->endMacro();
    if (copies.isEmpty()) {
        // Nothing was made, so reportWrite is called with false just to have the catalog's error
        // shown.
        d->reportWrite(false);
        return {};
    }
    // The list was read before the copies existed, so it is refreshed first and the selection then
    // set to rows it can hold.
    if (d->listRef)
        d->listRef->refresh();
    if (d->selectionRef)
        d->selectionRef->setSelection(copies, copies.first());
    showToast(copies.size() == 1 ? tr("Created a virtual copy")
                                 : tr("Created %1 virtual copies").arg(copies.size()));
    return copies;
}

} // namespace pk::ui
