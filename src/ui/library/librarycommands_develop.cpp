// The Library's develop commands: presets, automatic tone and white
// balance, named white balances, quick steps, reset, copy, paste and
// synchronise of settings, and turning photos. The develop controller does
// the work; each change it stores is one undo step with a history entry.
#include "librarycore_p.h"

#include "librarytexts.h"

#include "develop/settings/changetitles.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"

namespace pk::ui {

// Looked up anew at each call and null once the workspace is gone. Commands that ask a question
// call it again afterwards instead of keeping the pointer they had before.
pk::services::DevelopController *LibraryCorePrivate::develop() const
{
    return workspaceRef ? workspaceRef->developController() : nullptr;
}

void LibraryCore::applyPreset(const QString &presetId)
{
    pk::services::DevelopController *develop = d->develop();
    if (!develop || !d->workspaceRef->presetStore())
        return;
    pk::services::JsonPresetStore *store = d->workspaceRef->presetStore()->developPresets();
    if (!store)
        return;
    const PhotoIds targets = targetPhotos();
    // An unknown preset is recognised by the empty id of the record that comes back, which ends
    // the command below without a toast.
    const pk::services::Preset preset = store->preset(presetId);
    if (targets.isEmpty() || preset.id.isEmpty())
        return;
    // Keys the settings do not know are left out; the rest is merged.
    const int n = develop->applyPartial(targets, preset.settings, tr("Preset: %1").arg(preset.name), nullptr, false);
    // The count is the one applyPartial returned, which need not equal the number of targets.
    showToast(tr("Applied \"%1\" to %2").arg(preset.name, photoCountText(n)));
}

void LibraryCore::autoTone()
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoIds targets = targetPhotos();
    if (develop && !targets.isEmpty())
        develop->autoTone(targets);
}

// Three cases: Auto goes to the controller's own routine, as shot and custom change just the mode,
// and the named balances write the mode with a fixed temperature and tint.
void LibraryCore::setWhiteBalance(pk::develop::WhiteBalanceMode mode)
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoIds targets = targetPhotos();
    if (!develop || targets.isEmpty())
        return;
    using pk::develop::WhiteBalanceMode;
    // Auto has to leave here, since the function passed to apply below would give all targets the
    // same pair of numbers.
    if (mode == WhiteBalanceMode::Auto) {
        develop->autoWhiteBalance(targets);
        return;
    }
    // As shot and custom keep each photo's own temperature and tint.
    const bool ownNumbers = mode == WhiteBalanceMode::AsShot || mode == WhiteBalanceMode::Custom;
    // Looked up once, outside the function applied to the photos. For as shot and custom the value
    // is fetched but not written.
    const pk::develop::WhiteBalanceValue value = pk::develop::presetWhiteBalance(mode);
    develop->apply(
        targets,
        [mode, ownNumbers, value](pk::develop::DevelopSettings &settings) {
            settings.whiteBalance = mode;
            if (!ownNumbers) {
                settings.temperature = value.temperature;
                settings.tint = value.tint;
            }
        },
        tr("White Balance"));
}

// Passes on a step and not a final value, so targets that start from different values keep their
// differences as far as the controller's limits allow.
void LibraryCore::quickAdjust(pk::services::QuickSetting setting, double delta)
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoIds targets = targetPhotos();
    if (develop && !targets.isEmpty())
        develop->adjustRelative(targets, setting, delta);
}

void LibraryCore::resetSettings()
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoIds targets = targetPhotos();
    if (!develop || targets.isEmpty())
        return;
    const int n = int(targets.size());
    // One photo is reset without a question; from two on the user must agree. The order of the two
    // conditions matters, as the prompt runs only when the first holds.
    if (n >= 2
        && !d->prompts.resetSettings(d->window, tr("Reset All Settings"),
                                     tr("This resets the develop settings of %1 to their defaults.")
                                         .arg(photoCountText(n))))
        return;
    // The question runs an event loop: the catalog may have closed meanwhile.
    develop = d->develop();
    if (!develop)
        return;
    // These are the targets gathered before the question, so the photos it counted are the ones
    // reset, even if the selection has changed since.
    const int changed = develop->reset(targets);
    showToast(tr("Reset the settings of %1").arg(photoCountText(changed)));
}

void LibraryCore::copySettings()
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoId active = activePhoto();
    if (!develop || !d->selectionRef || active == 0)
        return;
    // Filled in by promptSettingsGroups; when that returns false the command ends and the settings
    // copied earlier stay in place.
    int groups = 0;
    if (!promptSettingsGroups(d->prompts.copySettings, tr("Copy Settings"),
                              tr("Copy these develop settings of the active photo:"), groups))
        return;
    // Fetched again because the prompt may have let the workspace close, which would leave the
    // earlier pointer dangling.
    develop = d->develop();
    if (!develop)
        return;
    develop->copySettings(active, groups);
    showToast(tr("Settings copied"));
}

void LibraryCore::pasteSettings()
{
    pk::services::DevelopController *develop = d->develop();
    const PhotoIds targets = targetPhotos();
    if (!develop || targets.isEmpty())
        return;
    // Checked after the targets, so the hint about copying first appears only when there are
    // photos to paste to.
    if (!develop->hasCopiedSettings()) {
        showToast(tr("Copy settings from a photo first"));
        return;
    }
    const int n = develop->paste(targets);
    showToast(tr("Pasted settings to %1").arg(photoCountText(n)));
}

// Works on the selection itself and not on targetPhotos(), because it needs one source, the active
// photo, and at least one other photo to receive its settings.
void LibraryCore::syncSettings()
{
    pk::services::DevelopController *develop = d->develop();
    if (!develop || !d->selectionRef)
        return;
    const PhotoId active = d->selectionRef->active();
    PhotoIds others = d->selectionRef->selectedIds();
    // The active photo is the source and must not be its own target. With 4 photos selected, 3
    // remain, and that is the number the question shows.
    others.removeAll(active);
    if (active == 0 || others.isEmpty()) {
        showToast(tr("Select the photos to synchronise with the active photo"));
        return;
    }
    int groups = 0;
    if (!promptSettingsGroups(
            d->prompts.syncSettings, tr("Synchronise Settings"),
            tr("Copy these develop settings from the active photo to the %1 other selected photos:").arg(others.size()),
            groups))
        return;
    develop = d->develop();
    if (!develop)
        return;
    // The active photo and the others were fixed before the question, so a selection changed
    // meanwhile does not alter what is written.
    const int n = develop->synchronize(active, others, groups);
    showToast(tr("Synchronised settings of %1").arg(photoCountText(n)));
}

void LibraryCore::rotate(pk::catalog::Turn turn)
{
    if (!d->workspaceRef)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    // With a develop controller the turn goes through it; otherwise the catalog turns the photos
    // directly, so rotating works without the controller too.
    if (pk::services::DevelopController *develop = d->develop())
        develop->rotate(targets, turn);
    else if (d->catalogRef)
        d->catalogRef->rotatePhotos(targets, turn);
}

} // namespace pk::ui
