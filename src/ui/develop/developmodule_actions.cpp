// The Develop module's actions and menus, their enabled states and the
// commands behind them.
#include "developmodule.h"

#include "adjustpanel.h"
#include "developcanvas.h"
#include "developleftpanel.h"
#include "developsession.h"
#include "tools/croptool.h"

#include "catalog/catalog.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/widgets/imageview.h"

#include <QAction>

namespace pk::ui {

// Declares the actions under string names, and those names are the contract: updateActions() looks
// them up again to set the enabled states, so a renamed action must be renamed there too. Handlers
// capture this and read the panel, canvas and photo when triggered, so the actions can be declared
// before a photo is open.
void DevelopModule::createActions()
{
    // Submenu titles are kept in a variable because the three actions that share the submenu must
    // pass the same text to menu().
    const QString settingsBeforeAfter = tr("Before / After");

    m_actions.add(QStringLiteral("develop.newSnapshot"), tr("New Snapshot"))
        .keys({"Ctrl+N"})
        .menu(menus::Develop)
        .onTriggered([this] {
            // The left panel is a guarded pointer that can become null once its window deletes it,
            // so it is tested at trigger time along with the photo. Photo id 0 means that no photo
            // is open.
            if (m_leftPanel && m_session->photo() != 0)
                m_leftPanel->createSnapshot(QString());
        });
    m_actions.add(QStringLiteral("develop.newPreset"), tr("New Preset…"))
        .keys({"Ctrl+Shift+N"})
        .menu(menus::Develop)
        .onTriggered([this] { createPreset(); });
    m_actions.addSeparator(menus::Develop);
    m_actions.add(QStringLiteral("develop.autoTone"), tr("Auto Tone"))
        .keys({"Ctrl+U"})
        .menu(menus::Develop)
        .onTriggered([this] {
            if (m_adjustPanel && m_session->photo() != 0)
                m_adjustPanel->autoTone();
        });
    m_actions.add(QStringLiteral("develop.autoWhiteBalance"), tr("Auto White Balance"))
        .keys({"Ctrl+Shift+U"})
        .menu(menus::Develop)
        .onTriggered([this] {
            if (m_adjustPanel && m_session->photo() != 0)
                m_adjustPanel->autoWhiteBalance();
        });
    // The doubled ampersand is Qt's escape for a literal one; a single one would mark the next
    // character as the menu mnemonic.
    m_actions.add(QStringLiteral("develop.convertBW"), tr("Convert to Black && White"))
        .keys({"V"})
        .menu(menus::Develop)
        .onTriggered([this] { convertBlackAndWhite(); });
    m_actions.addSeparator(menus::Develop);
    // Two keys are bound so that the shortcut also works without Shift on keyboards where plus and
    // equals share a key. When no slider takes the step, nudge() zooms the picture instead.
    m_actions.add(QStringLiteral("develop.nudgeUp"), tr("Increase the Slider under the Pointer"))
        .keys({"+", "="})
        .menu(menus::Develop)
        .onTriggered([this] { nudge(1); });
    m_actions.add(QStringLiteral("develop.nudgeDown"), tr("Decrease the Slider under the Pointer"))
        .keys({"-"})
        .menu(menus::Develop)
        .onTriggered([this] { nudge(-1); });

    m_actions.add(QStringLiteral("develop.copySettings"), tr("Copy Settings…"))
        .keys({"Ctrl+Shift+C"})
        .menu(menus::Settings)
        .onTriggered([this] { copySettings(); });
    m_actions.add(QStringLiteral("develop.pasteSettings"), tr("Paste Settings"))
        .keys({"Ctrl+Shift+V"})
        .menu(menus::Settings)
        .onTriggered([this] { pasteSettings(); });
    m_actions.add(QStringLiteral("develop.pastePrevious"), tr("Paste Settings from Previous"))
        .keys({"Ctrl+Alt+V"})
        .menu(menus::Settings)
        .onTriggered([this] { pastePrevious(); });
    m_actions.add(QStringLiteral("develop.syncSettings"), tr("Sync Settings…"))
        .keys({"Ctrl+Shift+S"})
        .menu(menus::Settings)
        .onTriggered([this] { synchronize(); });
    // Checkable, so the handler receives the new state rather than a bare trigger. It has no
    // shortcut, and updateActions() leaves its enabled state alone.
    m_actions.add(QStringLiteral("develop.autoSync"), tr("Auto Sync"))
        .menu(menus::Settings)
        .checkable()
        .onToggled([this](bool checked) { setAutoSync(checked); });
    m_actions.addSeparator(menus::Settings);
    m_actions.add(QStringLiteral("develop.resetAll"), tr("Reset All Settings"))
        .keys({"Ctrl+Shift+R"})
        .menu(menus::Settings)
        .onTriggered([this] { resetAll(); });
    m_actions.addSeparator(menus::Settings);
    m_actions.add(QStringLiteral("develop.copyBeforeToAfter"), tr("Copy Before Settings to After"))
        .keys({"Ctrl+Alt+Shift+Right"})
        .menu(menus::Settings, settingsBeforeAfter)
        .onTriggered([this] { copyBeforeToAfter(); });
    m_actions.add(QStringLiteral("develop.copyAfterToBefore"), tr("Copy After Settings to Before"))
        .keys({"Ctrl+Alt+Shift+Left"})
        .menu(menus::Settings, settingsBeforeAfter)
        .onTriggered([this] { copyAfterToBefore(); });
    m_actions.add(QStringLiteral("develop.swapBeforeAfter"), tr("Swap Before and After Settings"))
        .keys({"Ctrl+Alt+Shift+Up"})
        .menu(menus::Settings, settingsBeforeAfter)
        .onTriggered([this] { swapBeforeAfter(); });

    m_actions.add(QStringLiteral("develop.toolCrop"), tr("Crop && Straighten"))
        .keys({"R"})
        .menu(menus::Tools)
        .onTriggered([this] { toggleTool(QStringLiteral("crop")); });
    m_actions.add(QStringLiteral("develop.toolSpot"), tr("Spot Removal"))
        .keys({"Q"})
        .menu(menus::Tools)
        .onTriggered([this] { toggleTool(QStringLiteral("spot")); });
    m_actions.add(QStringLiteral("develop.toolMasks"), tr("Masks"))
        .keys({"M"})
        .menu(menus::Tools)
        .onTriggered([this] { toggleTool(QStringLiteral("mask")); });
    // The shape is passed to newMaskShape() as a plain number: 1 for this linear gradient and 2
    // for the radial one below.
    m_actions.add(QStringLiteral("develop.maskLinear"), tr("New Linear Gradient"))
        .keys({"Shift+M"})
        .menu(menus::Tools)
        .onTriggered([this] { newMaskShape(1); });
    m_actions.add(QStringLiteral("develop.maskRadial"), tr("New Radial Gradient"))
        .keys({"Ctrl+Shift+M"})
        .menu(menus::Tools)
        .onTriggered([this] { newMaskShape(2); });
    m_actions.add(QStringLiteral("develop.toolBrush"), tr("Brush"))
        .keys({"K"})
        .menu(menus::Tools)
        .onTriggered([this] { toggleBrush(); });
    m_actions.add(QStringLiteral("develop.toolWhiteBalance"), tr("White Balance Selector"))
        .keys({"W"})
        .menu(menus::Tools)
        .onTriggered([this] { toggleTool(QStringLiteral("wb")); });
    m_actions.addSeparator(menus::Tools);
    // These actions differ only in name, text, key and the command word given to toolCommand(). A
    // new row here also needs a line in updateActions(), which decides under which tools the
    // action is enabled.
    const struct
    {
        const char *name;
        QString text;
        const char *key;
        const char *command;
    } toolCommands[] = {
        {"develop.toolOverlay", tr("Cycle Tool Overlay"), "O", "overlay"},
        {"develop.toolHide", tr("Hide Tool Overlays"), "H", "hide"},
        {"develop.spotVisualize", tr("Visualize Spots"), "A", "visualize"},
        {"develop.brushSmaller", tr("Decrease Brush Size"), "[", "sizeDown"},
        {"develop.brushLarger", tr("Increase Brush Size"), "]", "sizeUp"},
        {"develop.brushFeatherLess", tr("Decrease Brush Feather"), "Shift+[", "featherDown"},
        {"develop.brushFeatherMore", tr("Increase Brush Feather"), "Shift+]", "featherUp"},
    };
    for (const auto &row : toolCommands) {
        // Copied into a QString that the handler captures by value. The handler runs long after
        // this loop and the local table are gone, so it must not refer to the row.
        const QString command = QLatin1String(row.command);
        m_actions.add(QLatin1String(row.name), row.text)
            .keys({row.key})
            .menu(menus::Tools)
            .onTriggered([this, command] { toolCommand(command); });
    }

    // The handler gets the checked state, so setClipping() is told which state to reach and does
    // not have to flip one itself.
    m_actions.add(QStringLiteral("develop.showClipping"), tr("Show Clipping"))
        .keys({"J"})
        .menu(menus::View)
        .checkable()
        .onToggled([this](bool checked) { setClipping(checked); });
    m_actions.addSeparator(menus::View);
    const QString viewBeforeAfter = tr("Before / After");
    // The entries of this submenu are plain triggers, not checkable ones. Triggering the mode
    // already shown goes back to After, as setCanvasMode() describes, so the same key both enters
    // and leaves a comparison.
    m_actions.add(QStringLiteral("develop.beforeAfter"), tr("Before Only"))
        .keys({"\\"})
        .menu(menus::View, viewBeforeAfter)
        .onTriggered([this] { setCanvasMode(DevelopCanvas::Before); });
    m_actions.add(QStringLiteral("develop.beforeAfterLeftRight"), tr("Left / Right"))
        .keys({"Y"})
        .menu(menus::View, viewBeforeAfter)
        .onTriggered([this] { setCanvasMode(DevelopCanvas::SideBySide); });
    m_actions.add(QStringLiteral("develop.beforeAfterTopBottom"), tr("Top / Bottom"))
        .keys({"Alt+Y"})
        .menu(menus::View, viewBeforeAfter)
        .onTriggered([this] { setCanvasMode(DevelopCanvas::TopBottom); });
    m_actions.add(QStringLiteral("develop.beforeAfterSplit"), tr("Split Screen"))
        .keys({"Shift+Y"})
        .menu(menus::View, viewBeforeAfter)
        .onTriggered([this] { splitCycle(); });
    m_actions.addSeparator(menus::View);
    // Wraps a zoom function into a handler that fetches the after view at trigger time. Looking
    // the view up here once would leave the actions with a stale pointer if the canvas were
    // deleted; with the guarded pointer they then do nothing. The function is moved into the
    // returned lambda, which therefore owns it after onView itself has gone out of scope.
    const auto onView = [this](std::function<void(ImageView *)> act) {
        return [this, act = std::move(act)] {
            if (m_canvas)
                act(m_canvas->afterView());
        };
    };
    m_actions.add(QStringLiteral("develop.zoomFit"), tr("Zoom to Fit"))
        .keys({"Ctrl+0"})
        .menu(menus::View)
        .onTriggered(onView([](ImageView *view) { view->setZoomMode(ImageView::Fit); }));
    m_actions.add(QStringLiteral("develop.zoomFill"), tr("Zoom to Fill"))
        .keys({"Ctrl+Shift+0"})
        .menu(menus::View)
        .onTriggered(onView([](ImageView *view) { view->setZoomMode(ImageView::Fill); }));
    m_actions.add(QStringLiteral("develop.zoom100"), tr("Zoom 1:1"))
        .keys({"Ctrl+Alt+0"})
        .menu(menus::View)
        .onTriggered(onView([](ImageView *view) { view->setZoomRatio(1.0); }));
    m_actions.add(QStringLiteral("develop.zoomIn"), tr("Zoom In"))
        .keys({"Ctrl+="})
        .menu(menus::View)
        .onTriggered(onView([](ImageView *view) { view->zoomIn(); }));
    m_actions.add(QStringLiteral("develop.zoomOut"), tr("Zoom Out"))
        .keys({"Ctrl+-"})
        .menu(menus::View)
        .onTriggered(onView([](ImageView *view) { view->zoomOut(); }));
    // A key press has no click position, so the centre of the view stands in for it. Dividing by
    // 2.0 keeps the half pixel: a view 801 wide and 600 high gives the point (400.5, 300).
    m_actions.add(QStringLiteral("develop.toggleZoom"), tr("Toggle Zoom"))
        .keys({"Z"})
        .menu(menus::View)
        .onTriggered(
            onView([](ImageView *view) { view->toggleZoomAt(QPointF(view->width() / 2.0, view->height() / 2.0)); }));

    m_actions.add(QStringLiteral("develop.nextPhoto"), tr("Next Photo"))
        .keys({"Ctrl+Right"})
        .menu(menus::Photo)
        .onTriggered([this] { navigate(true); });
    m_actions.add(QStringLiteral("develop.previousPhoto"), tr("Previous Photo"))
        .keys({"Ctrl+Left"})
        .menu(menus::Photo)
        .onTriggered([this] { navigate(false); });
    m_actions.addSeparator(menus::Photo);
    m_actions.add(QStringLiteral("develop.virtualCopy"), tr("Create Virtual Copy"))
        .keys({"Ctrl+'"})
        .menu(menus::Photo)
        .onTriggered([this] { createVirtualCopy(); });
    m_actions.add(QStringLiteral("develop.rotateLeft"), tr("Rotate Left"))
        .keys({"Ctrl+["})
        .menu(menus::Photo)
        .onTriggered([this] { rotate(false); });
    m_actions.add(QStringLiteral("develop.rotateRight"), tr("Rotate Right"))
        .keys({"Ctrl+]"})
        .menu(menus::Photo)
        .onTriggered([this] { rotate(true); });
    m_actions.addSeparator(menus::Photo);
    const QString ratingMenu = tr("Set Rating");
    // The number serves as name suffix, shortcut and rating at once: n = 3 gives
    // "develop.setRating3" on key 3, which calls setRating(3). Zero is shown as None and clears
    // the rating. The handler captures n by value, since the loop variable changes and then
    // disappears.
    for (int n = 0; n <= 5; ++n) {
        m_actions
            .add(QStringLiteral("develop.setRating%1").arg(n), n == 0 ? tr("None") : tr("%n Star(s)", nullptr, n))
        .keys(QStringList{QString::number(n)})
        .menu(menus::Photo, ratingMenu)
        .onTriggered([this, n] { setRating(n); });
    }
    // Flags are passed as signed numbers: 1 for picked, 0 for none and -1 for rejected.
    const QString flagMenu = tr("Set Flag");
    m_actions.add(QStringLiteral("develop.flagPick"), tr("Flagged"))
        .keys({"P"})
        .menu(menus::Photo, flagMenu)
        .onTriggered([this] { setFlag(1); });
    m_actions.add(QStringLiteral("develop.flagNone"), tr("Unflagged"))
        .keys({"U"})
        .menu(menus::Photo, flagMenu)
        .onTriggered([this] { setFlag(0); });
    // Goes through rejectKey() and not straight to setFlag(-1), because the current tool may claim
    // the command for itself.
    m_actions.add(QStringLiteral("develop.flagReject"), tr("Rejected"))
        .keys({"X"})
        .menu(menus::Photo, flagMenu)
        .onTriggered([this] { rejectKey(); });
    const QString labelMenu = tr("Set Colour Label");
    // The keys 6 to 9 follow on from the ratings, which take 0 to 5, so a new label or rating
    // needs a key outside both ranges.
    const struct
    {
        const char *key;
        QString text;
        const char *shortcut;
    } labels[] = {
        {"red", tr("Red"), "6"},
        {"yellow", tr("Yellow"), "7"},
        {"green", tr("Green"), "8"},
        {"blue", tr("Blue"), "9"},
    };
    for (const auto &label : labels) {
        const QString key = QLatin1String(label.key);
        // Builds the action name from the key with its first letter raised: "red" becomes
        // "develop.labelRed". The shared "develop.label" prefix is what updateActions() matches.
        // The handler gets the lower-case key.
        const QString name = QStringLiteral("develop.label") + key.left(1).toUpper() + key.mid(1);
        m_actions.add(name, label.text)
            .keys({label.shortcut})
            .menu(menus::Photo, labelMenu)
            .onTriggered([this, key] { setLabel(key); });
    }
}

// Recomputes the enabled states from the open photo, the selection count, the copied settings and
// the current tool. Nothing here watches those values, so it has to be called again after one of
// them changes, as copySettings() does. Actions not handled here, such as the zoom and Before /
// After ones, keep the state they have.
void DevelopModule::updateActions()
{
    // An empty table means that createActions() has not run yet, and the lookups below would find
    // nothing.
    if (m_actions.byName().isEmpty())
        return;
    const bool photo = m_session->photo() != 0;
    // Actions that need an open photo and nothing else. The strings must match those in
    // createActions() exactly, because the looked-up action is used directly. Rating and label
    // actions are missing here because their names are built in loops; the prefix test below
    // covers them.
    static const char *const photoActions[] = {
        "develop.newSnapshot", "develop.newPreset", "develop.autoTone", "develop.autoWhiteBalance",
        "develop.convertBW", "develop.nudgeUp", "develop.nudgeDown", "develop.copySettings",
        "develop.pastePrevious", "develop.resetAll", "develop.copyBeforeToAfter", "develop.copyAfterToBefore",
        "develop.swapBeforeAfter", "develop.toolCrop", "develop.toolSpot", "develop.toolMasks",
        "develop.maskLinear", "develop.maskRadial", "develop.toolBrush", "develop.toolWhiteBalance",
        "develop.nextPhoto", "develop.previousPhoto", "develop.virtualCopy", "develop.rotateLeft",
        "develop.rotateRight", "develop.flagPick", "develop.flagNone", "develop.flagReject",
    };
    for (const char *name : photoActions)
        action(QLatin1String(name))->setEnabled(photo);
    for (auto it = m_actions.byName().cbegin(); it != m_actions.byName().cend(); ++it) {
        // Matching by prefix picks up ratings and labels added to the loops in createActions()
        // without a change here. It also means that another action whose name starts with one of
        // these prefixes would be tied to the photo as well.
        if (it.key().startsWith(QLatin1String("develop.setRating")) || it.key().startsWith(QLatin1String("develop.label")))
            it.value()->setEnabled(photo);
    }
    pk::services::DevelopController *controller = m_session->controller();
    // The same conditions under which pasteSettings() goes ahead, so the entry is not offered when
    // it would do nothing.
    action(QStringLiteral("develop.pasteSettings"))
        ->setEnabled(photo && controller && controller->hasCopiedSettings());
    // Synchronizing needs a source and at least one other photo, hence more than one selected.
    action(QStringLiteral("develop.syncSettings"))->setEnabled(photo && m_session->selectionCount() > 1);
    const QString &tool = m_currentTool;
    const bool crop = tool == QLatin1String("crop");
    const bool spot = tool == QLatin1String("spot");
    const bool mask = tool == QLatin1String("mask");
    // The tool commands depend on the current tool, not on the photo. With "mask" current, the
    // overlay, size and feather actions are on while hide and visualize are off; with "spot" it is
    // hide, visualize and size. With no tool all seven are off, and a disabled QAction does not
    // answer its shortcut either.
    action(QStringLiteral("develop.toolOverlay"))->setEnabled(crop || mask);
    action(QStringLiteral("develop.toolHide"))->setEnabled(spot);
    action(QStringLiteral("develop.spotVisualize"))->setEnabled(spot);
    action(QStringLiteral("develop.brushSmaller"))->setEnabled(spot || mask);
    action(QStringLiteral("develop.brushLarger"))->setEnabled(spot || mask);
    action(QStringLiteral("develop.brushFeatherLess"))->setEnabled(mask);
    action(QStringLiteral("develop.brushFeatherMore"))->setEnabled(mask);
}

// --- Commands ------------------------------------------------------------------

void DevelopModule::createPreset()
{
    // The prompt is a replaceable function and may be unset, in which case there is no way to ask
    // for a name and nothing is created.
    if (m_session->photo() == 0 || !askNewPreset)
        return;
    NewPresetFields start;
    // Starts with the same value that m_copyGroups is first given. The choice made for a preset is
    // not remembered, unlike the one made for copying.
    start.groups = SettingsGroups::fromInt(0xFFFF);
    // An answer without a value means that the question was dismissed, and nothing has been
    // changed by then.
    const std::optional<NewPresetFields> answer = askNewPreset(dialogParent(), start);
    if (!answer)
        return;
    const QString &name = answer->name;
    const QString &group = answer->group;
    const SettingsGroups groups = answer->groups;
    pk::services::Workspace *workspace = m_session->workspace();
    if (!workspace || !workspace->presetStore())
        return;
    pk::services::PresetStore *store = workspace->presetStore();
    // The settings are read from the session after the question is answered. An empty id reports
    // failure, and the message then comes from the develop preset store behind this one, provided
    // there is one.
    const QString id = store->createDevelopPreset(group, name, m_session->settings(), groups);
    if (!id.isEmpty())
        showToast(tr("Preset “%1” created").arg(name));
    else if (store->developPresets())
        showToast(store->developPresets()->lastError(), true);
}

void DevelopModule::copySettings()
{
    if (m_session->photo() == 0 || !chooseGroups)
        return;
    // m_copyGroups supplies the groups ticked at first and takes the answer back below, so the
    // next copy or synchronization starts from the last accepted choice. A dismissed question
    // leaves it as it was.
    const std::optional<GroupsChoice> answer = chooseGroups(
        dialogParent(),
        {tr("Copy Settings"), tr("Choose the settings to copy from this photo."), tr("Copy"), m_copyGroups});
    if (!answer)
        return;
    const SettingsGroups groups = answer->groups;
    m_copyGroups = groups;
    // The confirmation is shown only when a controller took the copy. The groups travel as an
    // integer bit set.
    if (pk::services::DevelopController *controller = m_session->controller()) {
        controller->copySettings(m_session->photo(), groups.toInt());
        showToast(tr("Settings copied"));
    }
    // Paste Settings depends on whether the controller holds copied settings, which may just have
    // changed, so the actions are brought up to date.
    updateActions();
}

void DevelopModule::pasteSettings()
{
    // The checks repeat those in updateActions() because the enabled state may be out of date when
    // this runs.
    pk::services::DevelopController *controller = m_session->controller();
    if (m_session->photo() == 0 || !controller || !controller->hasCopiedSettings())
        return;
    // Pastes to the session's targets, which can be several photos, and not just to the one shown.
    controller->paste(m_session->targetIds());
}

// Copies the chosen groups from the photo shown to the other selected photos. The targets come
// from the selection model itself, not from targetIds() as in the paste and reset commands.
void DevelopModule::synchronize()
{
    const int selected = m_session->selectionCount();
    if (m_session->photo() == 0 || selected <= 1 || !chooseGroups)
        return;
    // The count in the question leaves out the source: with 5 photos selected it speaks of 4
    // others. The ticked groups are shared with copySettings() through m_copyGroups.
    const std::optional<GroupsChoice> answer = chooseGroups(
        dialogParent(),
        {tr("Synchronize Settings"),
         tr("Choose the settings to copy from this photo to the %n other selected photo(s).", nullptr, selected - 1),
         tr("Synchronize"), m_copyGroups});
    if (!answer)
        return;
    const SettingsGroups groups = answer->groups;
    m_copyGroups = groups;
    pk::services::DevelopController *controller = m_session->controller();
    pk::services::Workspace *workspace = m_session->workspace();
    if (!controller || !workspace || !workspace->selectionModel())
        return;
    // Built from the selection after the question is answered, and the final message counts this
    // list, not the number used in the question.
    QList<qint64> targets;
    for (const pk::catalog::PhotoId id : workspace->selectionModel()->selectedIds()) {
        // The photo shown is the source and must not be among its own targets.
        if (id != m_session->photo())
            targets << id;
    }
    // Happens when the selection model holds nothing but the source photo; no message is shown
    // then.
    if (targets.isEmpty())
        return;
    controller->synchronize(m_session->photo(), targets, groups.toInt());
    showToast(tr("Settings synchronized to %n photo(s)", nullptr, int(targets.size())));
}

void DevelopModule::pastePrevious()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    // updateActions() enables this action for any open photo without asking about previous
    // settings, so the missing case is explained to the user here.
    if (!controller->hasPreviousSettings()) {
        showToast(tr("No previous photo to take settings from"));
        return;
    }
    controller->pastePrevious(m_session->targetIds());
}

void DevelopModule::resetAll()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    // Taken once before the question, so the number the user agrees to and the photos that are
    // reset come from the same list.
    const QList<qint64> targets = m_session->targetIds();
    // A single photo is reset without asking. If no confirm function is set, several photos are
    // reset without asking too.
    if (targets.size() > 1 && confirm) {
        const QString message =
            tr("Reset the develop settings of %n selected photo(s)? Each keeps its history, and Undo brings the "
               "settings back.",
               nullptr, int(targets.size()));
        if (!confirm(dialogParent(), tr("Reset All Settings"), message))
            return;
    }
    // Leaves the current tool before the settings under it are replaced. This comes after the
    // question, so declining keeps both the tool and the settings as they were.
    setTool(QString());
    controller->reset(targets);
}

// Steps through the split views: from any other mode to left/right, then to top/bottom, then back
// to After.
void DevelopModule::splitCycle()
{
    if (!m_canvas)
        return;
    const int mode = int(m_canvas->mode());
    // Both split modes ask for top/bottom. From left/right that is the next step; from top/bottom
    // it asks for the mode already shown, which setCanvasMode() turns into a return to After.
    // Removing the second test would make the cycle jump back to left/right and never end.
    if (mode == DevelopCanvas::SplitLeftRight || mode == DevelopCanvas::SplitTopBottom)
        setCanvasMode(DevelopCanvas::SplitTopBottom);
    else
        setCanvasMode(DevelopCanvas::SplitLeftRight);
}

void DevelopModule::createVirtualCopy()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    // The result is nonzero when the copy was made; on zero no message is shown.
    if (controller->createVirtualCopy(m_session->photo(), QString()) != 0)
        showToast(tr("Virtual copy created"));
}

void DevelopModule::rotate(bool clockwise)
{
    // While cropping, the turn belongs to the crop tool. The early return keeps the controller
    // from turning the photo as well, and the other target photos are left alone in this case.
    if (m_currentTool == QLatin1String("crop")) {
        m_cropTool->rotate(clockwise);
        return;
    }
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    // Outside the crop tool the turn applies to all the session's targets, not just to the photo
    // shown.
    controller->rotate(m_session->targetIds(),
                       clockwise ? pk::catalog::Turn::RotateRight : pk::catalog::Turn::RotateLeft);
}

// Rating, flag and label act on the current photo alone. A refused write
// shows the catalog's message instead of the result.
void DevelopModule::setRating(int rating)
{
    pk::services::Workspace *workspace = m_session->workspace();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!workspace || !workspace->catalog() || photo == 0)
        return;
    // The braces form a list holding just this photo. On false the catalog's own error text is
    // shown as a warning, and the success message is skipped.
    if (!workspace->catalog()->setRating({photo}, rating)) {
        showToast(workspace->catalog()->lastError(), true);
        return;
    }
    // Anything below 1 is reported as cleared, so setRating(0) from the None entry does not read
    // as a rating of 0.
    showToast(rating < 1 ? tr("Rating cleared") : tr("Rating set to %1").arg(rating));
}

void DevelopModule::setFlag(int flag)
{
    pk::services::Workspace *workspace = m_session->workspace();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!workspace || !workspace->catalog() || photo == 0)
        return;
    if (!workspace->catalog()->setFlag({photo}, flag)) {
        showToast(workspace->catalog()->lastError(), true);
        return;
    }
    // Only the sign matters for the message: above zero is a pick, below zero a rejection, and
    // zero no flag.
    showToast(flag > 0 ? tr("Flagged as Pick") : flag < 0 ? tr("Set as Rejected") : tr("Unflagged"));
}

// Works as a toggle: choosing the label that the photo already has takes it away.
void DevelopModule::setLabel(const QString &key)
{
    pk::services::Workspace *workspace = m_session->workspace();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!workspace || !workspace->catalog() || photo == 0)
        return;
    pk::catalog::Catalog *catalog = workspace->catalog();
    // The present label is read from the catalog just before the write and compared without regard
    // to case. With "Red" stored, key 6 passes "red", which matches and removes the label; with
    // "Blue" stored, the same key replaces it with "red".
    const bool remove = catalog->photo(photo).label.compare(key, Qt::CaseInsensitive) == 0;
    if (!catalog->setLabel({photo}, remove ? QString() : key)) {
        showToast(catalog->lastError(), true);
        return;
    }
    if (remove)
        showToast(tr("Color label removed"));
    else
        showToast(tr("Color label set to %1").arg(key.left(1).toUpper() + key.mid(1)));
}

// Offers the command to the current tool first and rejects the photo only if the tool does not
// take it. The menu entry comes through here as well, not just the X key.
void DevelopModule::rejectKey()
{
    if (DevelopTool *tool = toolFor(m_currentTool)) {
        // A true result means that the tool has used the command. Going on to setFlag() then would
        // reject the photo as a side effect of working with the tool.
        if (tool->command(QStringLiteral("swap")))
            return;
    }
    setFlag(-1);
}

// Moves the slider under the pointer, or zooms when the panel reports that it moved none. The
// actions call it with 1 and -1.
void DevelopModule::nudge(int steps)
{
    if (m_adjustPanel && m_adjustPanel->nudgeHovered(steps))
        return;
    if (!m_canvas)
        return;
    // Zooming looks only at the sign of steps and moves by a single zoom step whatever the amount.
    if (steps > 0)
        m_canvas->afterView()->zoomIn();
    else
        m_canvas->afterView()->zoomOut();
}

void DevelopModule::setAutoSync(bool on)
{
    m_session->setAutoSync(on);
}

// Switches the treatment back and forth, so the same key undoes the conversion. The change goes
// through the adjustment panel, and without a panel nothing happens.
void DevelopModule::convertBlackAndWhite()
{
    if (!m_adjustPanel || m_session->photo() == 0)
        return;
    // Decided from the session's current settings, so there is no separate state to keep in step:
    // black and white goes to colour, and any other treatment goes to black and white.
    const bool bw = m_session->settings().treatment == pk::develop::Treatment::BlackWhite;
    m_adjustPanel->setTreatment(bw ? pk::develop::Treatment::Color : pk::develop::Treatment::BlackWhite);
}

} // namespace pk::ui
