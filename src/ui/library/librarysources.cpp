// The Library controller's sources and selection commands.
#include "librarycore_p.h"

#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "ui/widgets/markpickers.h"

#include <QSet>

using pk::catalog::CollectionKind;
using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::SourceKind;

namespace pk::ui {

namespace {

// Writes the new source into the query as kind, id and display name, the common last step of the
// show commands here. A null query makes it a no-op, so commands that need no catalog lookup call
// it unchecked. Sources that aren't a single catalog record pass id 0.
void setSource(LibraryQuery *query, SourceKind kind, qint64 id, const QString &name)
{
    if (query)
        query->setSource(int(kind), id, true, name);
}

} // namespace

void LibraryCore::showAllPhotographs()
{
    setSource(d->queryRef, SourceKind::AllPhotos, 0, tr("All Photographs"));
}

void LibraryCore::showFolder(qint64 folderId)
{
    if (!d->queryRef || !d->catalogRef)
        return;
    const pk::catalog::FolderRecord folder = d->catalogRef->folder(folderId);
    // A record with id 0 means the folder was not found; the current source then stays as it is.
    // The lookup also supplies the name shown for the source.
    if (folder.id == 0)
        return;
    setSource(d->queryRef, SourceKind::Folder, folder.id, folder.name);
}

void LibraryCore::showCollection(pk::catalog::CollectionId id)
{
    if (!d->queryRef || !d->catalogRef)
        return;
    const pk::catalog::CollectionRecord collection = d->catalogRef->collection(id);
    if (collection.id == 0)
        return;
    // The Quick Collection reached through its own id becomes the same source that
    // showQuickCollection sets, with id 0, so later checks on the source kind see one form of it
    // and not two.
    if (collection.kind == CollectionKind::Quick)
        setSource(d->queryRef, SourceKind::QuickCollection, 0, tr("Quick Collection"));
    else
        setSource(d->queryRef, SourceKind::Collection, collection.id, collection.name);
}

void LibraryCore::showKeyword(qint64 keywordId)
{
    if (!d->queryRef || !d->catalogRef)
        return;
    const pk::catalog::KeywordRecord keyword = d->catalogRef->keyword(keywordId);
    if (keyword.id == 0)
        return;
    setSource(d->queryRef, SourceKind::Keyword, keyword.id, tr("Keyword: %1").arg(keyword.name));
}

void LibraryCore::showMissingPhotographs()
{
    setSource(d->queryRef, SourceKind::Missing, 0, tr("Missing Photographs"));
}

void LibraryCore::showPreviousImport()
{
    setSource(d->queryRef, SourceKind::PreviousImport, 0, tr("Previous Import"));
}

void LibraryCore::showQuickCollection()
{
    setSource(d->queryRef, SourceKind::QuickCollection, 0, tr("Quick Collection"));
}

// The toolbar offers Custom Order only when this returns true. The Quick Collection qualifies by
// source kind alone; a Collection source is looked up, because only the record tells its kind. A
// collection that is not found, or is of another kind, gives false.
bool LibraryCore::sourceHasCustomOrder() const
{
    if (!d->catalogRef || !d->queryRef)
        return false;
    const int kind = d->queryRef->sourceKind();
    if (kind == int(SourceKind::QuickCollection))
        return true;
    if (kind != int(SourceKind::Collection))
        return false;
    const pk::catalog::CollectionRecord record = d->catalogRef->collection(d->queryRef->sourceId());
    return record.id != 0 && (record.kind == CollectionKind::Regular || record.kind == CollectionKind::Quick);
}

void LibraryCore::selectAll()
{
    if (d->listAndSelection())
        d->selectionRef->selectAll(d->listRef->ids());
}

LibraryCore::PhotoId LibraryCore::nextPhoto()
{
    // Steps through the ids in the order the list shows them; without a list and selection the
    // result is 0, meaning no photo.
    return d->listAndSelection() ? d->selectionRef->selectNext(d->listRef->ids()) : 0;
}

LibraryCore::PhotoId LibraryCore::previousPhoto()
{
    return d->listAndSelection() ? d->selectionRef->selectPrevious(d->listRef->ids()) : 0;
}

void LibraryCore::invertSelection()
{
    if (!d->listAndSelection())
        return;
    const PhotoIds selected = d->selectionRef->selectedIds();
    // The set makes each membership test cheap on long lists. Walking the list, not the selection,
    // keeps list order and drops selected ids that the list does not hold: list 1, 2, 3, 4 with 2
    // and 4 selected gives 1, 3.
    const QSet<PhotoId> chosen(selected.cbegin(), selected.cend());
    PhotoIds inverted;
    for (PhotoId id : d->listRef->ids()) {
        if (!chosen.contains(id))
            inverted.append(id);
    }
    d->selectionRef->setSelection(inverted, 0);
}

void LibraryCore::selectByFlag(int flag)
{
    // A value that is neither picked nor rejected selects the unflagged photos.
    const Flag named = flagFromValue(flag);
    const QString value = named == Flag::Picked ? QStringLiteral("pick")
        : named == Flag::Rejected               ? QStringLiteral("rejected")
                                                : QStringLiteral("unflagged");
    selectMatching(pk::catalog::Rule{FilterField::Flag, FilterOp::Equals, value});
}

void LibraryCore::selectByRating(int rating)
{
    selectMatching(pk::catalog::Rule{FilterField::Rating, FilterOp::Equals, rating});
}

void LibraryCore::selectByLabel(int label)
{
    // Label 0 means no label and is matched as an empty field; other labels are compared by name,
    // so the number is turned into its name first.
    if (label == 0)
        selectMatching(pk::catalog::Rule{FilterField::Label, FilterOp::IsEmpty, QVariant()});
    else
        selectMatching(pk::catalog::Rule{FilterField::Label, FilterOp::Equals, colorLabelName(label)});
}

// Selects the photos of the current source and filter that also meet the rule. It works on a local
// catalog query, so the filter the user has set is not changed.
void LibraryCore::selectMatching(const pk::catalog::Rule &rule)
{
    if (!d->catalogRef || !d->queryRef || !d->selectionRef)
        return;
    pk::catalog::Query query = d->queryRef->toCatalogQuery();
    pk::catalog::RuleGroup group;
    group.match = pk::catalog::MatchMode::All;
    group.rules.append(rule);
    // The user's filter goes in as a nested group so that it keeps its own match mode. If it
    // accepts any of two ratings, adding the rule beside them would widen the result; nested, the
    // rule and the filter must both hold. An empty filter is left out.
    if (!query.filter.rules.isEmpty() || !query.filter.groups.isEmpty())
        group.groups.append(query.filter);
    query.filter = group;
    const PhotoIds matches = d->catalogRef->query(query);
    d->selectionRef->setSelection(matches, 0);
}

} // namespace pk::ui
