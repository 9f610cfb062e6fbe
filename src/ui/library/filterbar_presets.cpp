// The filter bar's presets menu; filled in with the filter preset store.
#include "filterbar.h"

#include <QMenu>

namespace pk::ui {

pk::services::JsonPresetStore *FilterBar::presetStore() const
{
    return nullptr;
}

void FilterBar::rebuildPresetsMenu()
{
    m_presetsMenu->clear();
}

void FilterBar::applyPreset(const QString &)
{
}

void FilterBar::promptSavePreset()
{
}

bool FilterBar::savePreset(const QString &)
{
    return false;
}

void FilterBar::deletePreset(const QString &)
{
}

} // namespace pk::ui
