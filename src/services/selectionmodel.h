// The one selection of photos that every window module shares: the selected
// ids in selection order and the active photo among them.
#pragma once

#include "catalog/catalogtypes.h"

#include <QObject>

#include <memory>

namespace pk::services {

class SelectionModelPrivate;

// Which photos are selected, in which order, and which one is active.
//
// GUI thread only, no locking. The selection never holds 0 or an id twice;
// the active photo is always one of the selected ones, and 0 exactly when
// nothing is selected. Every change goes through setSelection, which stores
// and then emits, in this order: selectionChanged when the list changed
// (order counts), activeChanged when the active id changed, and changed
// whenever either did; a call that changes nothing emits nothing.
// Operations that depend on a display order take it as an argument.
class SelectionModel : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    explicit SelectionModel(QObject *parent = nullptr);
    ~SelectionModel() override;

    PhotoIds selectedIds() const;
    bool isSelected(PhotoId id) const;
    PhotoId active() const;
    // The number of selected photos.
    int count() const;
    // The whole selection, or only the active photo (empty when none).
    PhotoIds targets(bool wholeSelection) const;

    void setSelection(const PhotoIds &ids, PhotoId active);
    void clear();
    void select(PhotoId id);
    void selectAll(const PhotoIds &ids);
    void setActive(PhotoId id);
    void toggle(PhotoId id);
    // Selects the part of order between the active photo and id (both
    // included) with id active; extend keeps the current selection in front.
    void selectRange(const PhotoIds &order, PhotoId id, bool extend);
    // Collapse the selection onto the photo after (before) the active one in
    // order; return it, or 0 at the end (start) of order.
    PhotoId selectNext(const PhotoIds &order);
    PhotoId selectPrevious(const PhotoIds &order);
    // Move the active photo within the selection order; 0 at either end.
    PhotoId activateNext();
    PhotoId activatePrevious();
    // Take ids out of the selection; when the active photo leaves, the one
    // that followed it becomes active (or the new last one).
    void prune(const PhotoIds &ids);
    void remove(const PhotoIds &ids);
    // Keep only the selected ids that are among ids.
    void retain(const PhotoIds &ids);

Q_SIGNALS:
    void selectionChanged();
    void activeChanged(pk::catalog::PhotoId active);
    void changed();

private:
    PhotoId step(int delta);

    std::unique_ptr<SelectionModelPrivate> d;
};

} // namespace pk::services
