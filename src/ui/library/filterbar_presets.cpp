// The filter bar's presets menu: four ready-made attribute filters, the
// user's saved filter presets (the workspace's "filter" store, shared by
// every catalog), saving the current filter and deleting saved ones. Saved
// presets are listed, applied and deleted by id, so two presets whose names
// differ only in letter case never stand in for each other.
#include "filterbar.h"

#include "librarycore.h"
#include "libraryprompts.h"
#include "libraryquery.h"

#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/widgets/uihelpers.h"

#include <QAction>
#include <QJsonObject>
#include <QMenu>

namespace pk::ui {

namespace {

const QString kFilterKey = QStringLiteral("libraryFilterBar");
const QString kUserGroup = QStringLiteral("User");

// A filter preset holds the bar's filter JSON as an object under the key;
// anything else in the store (catalog rules alone, a damaged value, a filter
// with a part of the wrong type) is not one and is neither listed nor
// applied.
bool isFilterPreset(const pk::services::Preset &preset)
{
    const QJsonValue filter = preset.settings.value(kFilterKey);
    return !preset.id.isEmpty() && filter.isObject() && LibraryQuery::isFilterJson(filter.toObject());
}

AttributeFilter builtinFilter(int which)
{
    AttributeFilter filter;
    switch (which) {
    case 0:
        filter.pick = true;
        break;
    case 1:
        filter.rating = 1;
        filter.ratingOp = RatingOp::AtLeast;
        break;
    case 2:
        filter.rating = 0;
        filter.ratingOp = RatingOp::Exactly;
        break;
    default:
        filter.edited = EditedChoice::Edited;
        break;
    }
    return filter;
}

} // namespace

pk::services::JsonPresetStore *FilterBar::presetStore() const
{
    pk::services::Workspace *workspace = m_core ? m_core->workspace() : nullptr;
    pk::services::PresetStore *stores = workspace ? workspace->presetStore() : nullptr;
    return stores ? stores->filterPresets() : nullptr;
}

void FilterBar::rebuildPresetsMenu()
{
    m_presetsMenu->clear();
    if (!query())
        return;

    m_presetsMenu->addAction(tr("Filters Off"), this, [this] {
        if (LibraryQuery *q = query())
            q->clearFilters();
    });
    const QString builtins[] = {tr("Flagged"), tr("Rated"), tr("Unrated"), tr("Edited")};
    for (int which = 0; which < 4; ++which) {
        m_presetsMenu->addAction(builtins[which], this, [this, which] {
            LibraryQuery *q = query();
            if (!q)
                return;
            q->clearFilters();
            q->setAttributeFilter(builtinFilter(which));
            q->setFiltersEnabled(true);
        });
    }

    QList<pk::services::Preset> saved;
    if (pk::services::JsonPresetStore *store = presetStore()) {
        const QList<pk::services::Preset> all = store->presets();
        for (const pk::services::Preset &preset : all) {
            if (isFilterPreset(preset))
                saved << preset;
        }
    }
    if (!saved.isEmpty()) {
        m_presetsMenu->addSeparator();
        for (const pk::services::Preset &preset : std::as_const(saved)) {
            QAction *action = m_presetsMenu->addAction(escapeMnemonics(preset.name), this,
                                                       [this, id = preset.id] { applyPreset(id); });
            action->setData(preset.id);
        }
    }

    m_presetsMenu->addSeparator();
    m_presetsMenu->addAction(tr("Save Current Filter as Preset…"), this, &FilterBar::promptSavePreset);

    if (!saved.isEmpty()) {
        QMenu *remove = m_presetsMenu->addMenu(tr("Delete Preset"));
        for (const pk::services::Preset &preset : std::as_const(saved)) {
            QAction *action = remove->addAction(escapeMnemonics(preset.name), this, [this, id = preset.id] { deletePreset(id); });
            action->setData(preset.id);
        }
    }
}

void FilterBar::applyPreset(const QString &id)
{
    pk::services::JsonPresetStore *store = presetStore();
    LibraryQuery *q = query();
    if (!store || !q)
        return;
    const pk::services::Preset preset = store->preset(id);
    if (!isFilterPreset(preset))
        return;
    q->setFilterJson(preset.settings.value(kFilterKey).toObject());
    q->setFiltersEnabled(true);
}

void FilterBar::promptSavePreset()
{
    if (!m_core)
        return;
    const std::optional<QString> name
        = m_core->prompts().filterPresetName(m_core->window(), tr("Save Filter Preset"), tr("Preset name:"), QString());
    if (!name)
        return;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return;
    if (savePreset(trimmed)) {
        m_core->showToast(tr("Saved the filter preset \"%1\"").arg(trimmed));
        return;
    }
    // A refusal is never silent: the store says why (a name taken by another
    // preset's file, a folder that cannot be written).
    pk::services::JsonPresetStore *store = presetStore();
    if (store && query() && !store->lastError().isEmpty())
        m_core->showToast(store->lastError());
}

bool FilterBar::savePreset(const QString &name)
{
    pk::services::JsonPresetStore *store = presetStore();
    LibraryQuery *q = query();
    const QString trimmed = name.trimmed();
    if (!store || !q || trimmed.isEmpty())
        return false;
    QJsonObject settings = q->filterGroup().toJson();
    settings.insert(kFilterKey, q->filterJson());
    return !store->save(kUserGroup, trimmed, settings).isEmpty();
}

void FilterBar::deletePreset(const QString &id)
{
    pk::services::JsonPresetStore *store = presetStore();
    if (!m_core || !store)
        return;
    const pk::services::Preset preset = store->preset(id);
    if (preset.id.isEmpty())
        return;
    if (!m_core->prompts().deleteFilterPreset(m_core->window(), tr("Delete Filter Preset"),
                                              tr("Delete the filter preset \"%1\"?").arg(preset.name)))
        return;
    // The store may have gone with its workspace while the question was open.
    if (pk::services::JsonPresetStore *current = presetStore())
        current->remove(id);
}

} // namespace pk::ui
