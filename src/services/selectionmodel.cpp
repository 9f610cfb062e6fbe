// The shared selection. Every operation computes the new list and active id
// and hands them to setSelection, the only place that stores and signals, so
// the invariants and the signal order hold for all of them alike.
#include "services/selectionmodel.h"

#include <QSet>

namespace pk::services {

// Holds an ordered list of photo ids without repeats, plus one active id, where 0 means none. A
// set with the same ids answers membership tests, so the list is searched only when a position
// matters. The active id is a member of the list whenever the list has entries, and 0 when it is
// empty. Range and neighbour moves take their order from the caller, while step walks the
// selection's own order. Both remove and retain reduce to prune, which also picks the next active
// photo.
class SelectionModelPrivate
{
public:
    SelectionModel::PhotoIds selected;
    QSet<SelectionModel::PhotoId> selectedSet;
    SelectionModel::PhotoId active = 0;
};

SelectionModel::SelectionModel(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<SelectionModelPrivate>())
{
}

SelectionModel::~SelectionModel() = default;

SelectionModel::PhotoIds SelectionModel::selectedIds() const
{
    return d->selected;
}

bool SelectionModel::isSelected(PhotoId id) const
{
    return d->selectedSet.contains(id);
}

SelectionModel::PhotoId SelectionModel::active() const
{
    return d->active;
}

int SelectionModel::count() const
{
    return int(d->selected.size());
}

// Without wholeSelection the result is the active photo alone, or an empty list when nothing is
// active.
SelectionModel::PhotoIds SelectionModel::targets(bool wholeSelection) const
{
    if (wholeSelection)
        return d->selected;
    if (d->active == 0)
        return {};
    return {d->active};
}

// Zeros and repeats are dropped, the first occurrence keeping its place, and an active id outside
// the list falls back to the first entry: {5, 0, 7, 5} with active 9 becomes {5, 7} with active 5.
void SelectionModel::setSelection(const PhotoIds &ids, PhotoId active)
{
    // Built apart from the stored list because setActive and step pass that very list as ids.
    PhotoIds list;
    QSet<PhotoId> set;
    list.reserve(ids.size());
    for (PhotoId id : ids) {
        if (id == 0 || set.contains(id))
            continue;
        set.insert(id);
        list.append(id);
    }
    PhotoId newActive = 0;
    if (set.contains(active))
        newActive = active;
    else if (!list.isEmpty())
        newActive = list.first();

    // The comparison respects order, so the same ids rearranged count as a change. Both flags must
    // be taken before the moves below overwrite the old state.
    const bool listChanged = list != d->selected;
    const bool activeMoved = newActive != d->active;
    if (!listChanged && !activeMoved)
        return;
    // All three fields are stored before the first signal, so a slot that reads the model sees
    // list, set and active id in agreement.
    d->selected = std::move(list);
    d->selectedSet = std::move(set);
    d->active = newActive;
    if (listChanged)
        Q_EMIT selectionChanged();
    if (activeMoved)
        Q_EMIT activeChanged(newActive);
    Q_EMIT changed();
}

void SelectionModel::clear()
{
    setSelection({}, 0);
}

void SelectionModel::select(PhotoId id)
{
    if (id == 0)
        clear();
    else
        setSelection({id}, id);
}

// The active photo stays active if it is among ids; otherwise the first one takes over.
void SelectionModel::selectAll(const PhotoIds &ids)
{
    setSelection(ids, d->active);
}

// An id outside the selection replaces the whole selection; one inside it only moves the active
// mark.
void SelectionModel::setActive(PhotoId id)
{
    if (id == 0)
        return;
    if (d->selectedSet.contains(id))
        setSelection(d->selected, id);
    else
        select(id);
}

void SelectionModel::toggle(PhotoId id)
{
    if (id == 0)
        return;
    PhotoIds list = d->selected;
    if (!d->selectedSet.contains(id)) {
        list.append(id);
        setSelection(list, id);
        return;
    }
    const qsizetype index = list.indexOf(id);
    list.removeAt(index);
    PhotoId newActive = d->active;
    // Removing the active photo activates the one that slides into its place, or the new last one:
    // from {4, 6, 8}, dropping active 6 activates 8, and dropping active 8 activates 6.
    if (id == d->active) {
        if (list.isEmpty())
            newActive = 0;
        else
            newActive = list.at(std::min(index, list.size() - 1));
    }
    setSelection(list, newActive);
}

// The range runs from the active photo to id in either direction, and id then becomes active, so
// the next range starts there. With order {1, 2, 3, 4, 5}, active 4 and id 2, photos 2, 3 and 4
// are selected.
void SelectionModel::selectRange(const PhotoIds &order, PhotoId id, bool extend)
{
    const qsizetype target = order.indexOf(id);
    if (target < 0)
        return;
    qsizetype anchor = d->active != 0 ? order.indexOf(d->active) : -1;
    if (anchor < 0)
        anchor = target;
    const qsizetype first = std::min(anchor, target);
    const qsizetype last = std::max(anchor, target);
    // When extending, the range may overlap what is already selected; setSelection removes the
    // repeats.
    PhotoIds list = extend ? d->selected : PhotoIds();
    list.reserve(list.size() + (last - first + 1));
    for (qsizetype i = first; i <= last; ++i)
        list.append(order.at(i));
    setSelection(list, id);
}

// Reduces the selection to the one photo after the active one. At the end of order it returns 0
// and leaves the selection as it was.
SelectionModel::PhotoId SelectionModel::selectNext(const PhotoIds &order)
{
    if (order.isEmpty())
        return 0;
    const qsizetype index = d->active != 0 ? order.indexOf(d->active) : -1;
    PhotoId candidate = order.first();
    if (index >= 0) {
        if (index == order.size() - 1)
            return 0;
        candidate = order.at(index + 1);
    }
    select(candidate);
    return candidate;
}

SelectionModel::PhotoId SelectionModel::selectPrevious(const PhotoIds &order)
{
    if (order.isEmpty())
        return 0;
    const qsizetype index = d->active != 0 ? order.indexOf(d->active) : -1;
    // An active photo missing from order leads to the first photo here too, not the last.
    PhotoId candidate = order.first();
    if (index >= 0) {
        if (index == 0)
            return 0;
        candidate = order.at(index - 1);
    }
    select(candidate);
    return candidate;
}

// Moves only the active mark and keeps the selection. It returns 0 without wrapping at either end,
// and also for an empty selection, where the active id 0 is not found.
SelectionModel::PhotoId SelectionModel::step(int delta)
{
    const qsizetype index = d->selected.indexOf(d->active);
    if (index < 0)
        return 0;
    const qsizetype next = index + delta;
    if (next < 0 || next >= d->selected.size())
        return 0;
    const PhotoId id = d->selected.at(next);
    setSelection(d->selected, id);
    return id;
}

SelectionModel::PhotoId SelectionModel::activateNext()
{
    return step(1);
}

SelectionModel::PhotoId SelectionModel::activatePrevious()
{
    return step(-1);
}

void SelectionModel::prune(const PhotoIds &ids)
{
    if (d->selected.isEmpty() || ids.isEmpty())
        return;
    const QSet<PhotoId> removed(ids.cbegin(), ids.cend());
    PhotoIds kept;
    kept.reserve(d->selected.size());
    qsizetype keptBeforeActive = 0;
    bool activeRemoved = false;
    for (PhotoId id : std::as_const(d->selected)) {
        if (id == d->active) {
            // Counts the survivors ahead of the active photo, which is the index of the next
            // survivor in kept. Removing 2 and active 3 from {1, 2, 3, 4} gives 1, so 4 becomes
            // active.
            keptBeforeActive = kept.size();
            activeRemoved = removed.contains(id);
        }
        if (!removed.contains(id))
            kept.append(id);
    }
    PhotoId newActive = d->active;
    if (activeRemoved)
        newActive = kept.isEmpty() ? 0 : kept.at(std::min(keptBeforeActive, kept.size() - 1));
    setSelection(kept, newActive);
}

void SelectionModel::remove(const PhotoIds &ids)
{
    prune(ids);
}

// Turns the ids to keep into the ones to drop; an empty ids therefore clears the selection.
void SelectionModel::retain(const PhotoIds &ids)
{
    const QSet<PhotoId> keep(ids.cbegin(), ids.cend());
    PhotoIds leaving;
    for (PhotoId id : std::as_const(d->selected)) {
        if (!keep.contains(id))
            leaving.append(id);
    }
    prune(leaving);
}

} // namespace pk::services
