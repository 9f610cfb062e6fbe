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

namespace {

QList<QKeySequence> keys(const QKeySequence &sequence)
{
    return {sequence};
}

QList<QKeySequence> keys(const QString &text)
{
    return {QKeySequence(text)};
}

} // namespace

QAction *DevelopModule::addAction(const QString &name, const QString &text, const QString &menu,
                                  const QString &submenu, const QList<QKeySequence> &shortcuts,
                                  std::function<void()> handler)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    m_actions.insert(name, action);
    m_contributions.append(MenuContribution{menu, submenu, action});
    return action;
}

void DevelopModule::addSeparator(const QString &menu, const QString &submenu)
{
    m_contributions.append(MenuContribution{menu, submenu, nullptr});
}

void DevelopModule::createActions()
{
    const QString settingsBeforeAfter = tr("Before / After");
    const QString none;

    addAction(QStringLiteral("develop.newSnapshot"), tr("New Snapshot"), tr("Develop"), none, keys(QStringLiteral("Ctrl+N")),
              [this] {
                  if (m_leftPanel && m_session->photo() != 0)
                      m_leftPanel->createSnapshot(QString());
              });
    addAction(QStringLiteral("develop.newPreset"), tr("New Preset…"), tr("Develop"), none,
              keys(QStringLiteral("Ctrl+Shift+N")), [this] { createPreset(); });
    addSeparator(tr("Develop"));
    addAction(QStringLiteral("develop.autoTone"), tr("Auto Tone"), tr("Develop"), none, keys(QStringLiteral("Ctrl+U")),
              [this] {
                  if (m_adjustPanel && m_session->photo() != 0)
                      m_adjustPanel->autoTone();
              });
    addAction(QStringLiteral("develop.autoWhiteBalance"), tr("Auto White Balance"), tr("Develop"), none,
              keys(QStringLiteral("Ctrl+Shift+U")), [this] {
                  if (m_adjustPanel && m_session->photo() != 0)
                      m_adjustPanel->autoWhiteBalance();
              });
    addAction(QStringLiteral("develop.convertBW"), tr("Convert to Black && White"), tr("Develop"), none,
              keys(QKeySequence(Qt::Key_V)), [this] { convertBlackAndWhite(); });
    addSeparator(tr("Develop"));
    addAction(QStringLiteral("develop.nudgeUp"), tr("Increase the Slider under the Pointer"), tr("Develop"), none,
              {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}, [this] { nudge(1); });
    addAction(QStringLiteral("develop.nudgeDown"), tr("Decrease the Slider under the Pointer"), tr("Develop"), none,
              keys(QKeySequence(Qt::Key_Minus)), [this] { nudge(-1); });

    addAction(QStringLiteral("develop.copySettings"), tr("Copy Settings…"), tr("Settings"), none,
              keys(QStringLiteral("Ctrl+Shift+C")), [this] { copySettings(); });
    addAction(QStringLiteral("develop.pasteSettings"), tr("Paste Settings"), tr("Settings"), none,
              keys(QStringLiteral("Ctrl+Shift+V")), [this] { pasteSettings(); });
    addAction(QStringLiteral("develop.pastePrevious"), tr("Paste Settings from Previous"), tr("Settings"), none,
              keys(QStringLiteral("Ctrl+Alt+V")), [this] { pastePrevious(); });
    addAction(QStringLiteral("develop.syncSettings"), tr("Sync Settings…"), tr("Settings"), none,
              keys(QStringLiteral("Ctrl+Shift+S")), [this] { synchronize(); });
    QAction *autoSync = addAction(QStringLiteral("develop.autoSync"), tr("Auto Sync"), tr("Settings"), none, {}, {});
    autoSync->setCheckable(true);
    connect(autoSync, &QAction::triggered, this, [this](bool checked) { setAutoSync(checked); });
    addSeparator(tr("Settings"));
    addAction(QStringLiteral("develop.resetAll"), tr("Reset All Settings"), tr("Settings"), none,
              keys(QStringLiteral("Ctrl+Shift+R")), [this] { resetAll(); });
    addSeparator(tr("Settings"));
    addAction(QStringLiteral("develop.copyBeforeToAfter"), tr("Copy Before Settings to After"), tr("Settings"),
              settingsBeforeAfter, keys(QStringLiteral("Ctrl+Alt+Shift+Right")), [this] { copyBeforeToAfter(); });
    addAction(QStringLiteral("develop.copyAfterToBefore"), tr("Copy After Settings to Before"), tr("Settings"),
              settingsBeforeAfter, keys(QStringLiteral("Ctrl+Alt+Shift+Left")), [this] { copyAfterToBefore(); });
    addAction(QStringLiteral("develop.swapBeforeAfter"), tr("Swap Before and After Settings"), tr("Settings"),
              settingsBeforeAfter, keys(QStringLiteral("Ctrl+Alt+Shift+Up")), [this] { swapBeforeAfter(); });

    addAction(QStringLiteral("develop.toolCrop"), tr("Crop && Straighten"), tr("Tools"), none,
              keys(QKeySequence(Qt::Key_R)), [this] { toggleTool(QStringLiteral("crop")); });
    addAction(QStringLiteral("develop.toolSpot"), tr("Spot Removal"), tr("Tools"), none, keys(QKeySequence(Qt::Key_Q)),
              [this] { toggleTool(QStringLiteral("spot")); });
    addAction(QStringLiteral("develop.toolMasks"), tr("Masks"), tr("Tools"), none, keys(QKeySequence(Qt::Key_M)),
              [this] { toggleTool(QStringLiteral("mask")); });
    addAction(QStringLiteral("develop.maskLinear"), tr("New Linear Gradient"), tr("Tools"), none,
              keys(QStringLiteral("Shift+M")), [this] { newMaskShape(1); });
    addAction(QStringLiteral("develop.maskRadial"), tr("New Radial Gradient"), tr("Tools"), none,
              keys(QStringLiteral("Ctrl+Shift+M")), [this] { newMaskShape(2); });
    addAction(QStringLiteral("develop.toolBrush"), tr("Brush"), tr("Tools"), none, keys(QKeySequence(Qt::Key_K)),
              [this] { toggleBrush(); });
    addAction(QStringLiteral("develop.toolWhiteBalance"), tr("White Balance Selector"), tr("Tools"), none,
              keys(QKeySequence(Qt::Key_W)), [this] { toggleTool(QStringLiteral("wb")); });
    addSeparator(tr("Tools"));
    const struct
    {
        const char *name;
        QString text;
        QKeySequence key;
        const char *command;
    } toolCommands[] = {
        {"develop.toolOverlay", tr("Cycle Tool Overlay"), QKeySequence(Qt::Key_O), "overlay"},
        {"develop.toolHide", tr("Hide Tool Overlays"), QKeySequence(Qt::Key_H), "hide"},
        {"develop.spotVisualize", tr("Visualize Spots"), QKeySequence(Qt::Key_A), "visualize"},
        {"develop.brushSmaller", tr("Decrease Brush Size"), QKeySequence(Qt::Key_BracketLeft), "sizeDown"},
        {"develop.brushLarger", tr("Increase Brush Size"), QKeySequence(Qt::Key_BracketRight), "sizeUp"},
        {"develop.brushFeatherLess", tr("Decrease Brush Feather"), QKeySequence(Qt::SHIFT | Qt::Key_BracketLeft),
         "featherDown"},
        {"develop.brushFeatherMore", tr("Increase Brush Feather"), QKeySequence(Qt::SHIFT | Qt::Key_BracketRight),
         "featherUp"},
    };
    for (const auto &row : toolCommands) {
        const QString command = QLatin1String(row.command);
        addAction(QLatin1String(row.name), row.text, tr("Tools"), none, keys(row.key),
                  [this, command] { toolCommand(command); });
    }

    QAction *clipping = addAction(QStringLiteral("develop.showClipping"), tr("Show Clipping"), tr("View"), none,
                                  keys(QKeySequence(Qt::Key_J)), {});
    clipping->setCheckable(true);
    connect(clipping, &QAction::triggered, this, [this](bool checked) { setClipping(checked); });
    addSeparator(tr("View"));
    const QString viewBeforeAfter = tr("Before / After");
    addAction(QStringLiteral("develop.beforeAfter"), tr("Before Only"), tr("View"), viewBeforeAfter,
              keys(QKeySequence(Qt::Key_Backslash)), [this] { setCanvasMode(DevelopCanvas::Before); });
    addAction(QStringLiteral("develop.beforeAfterLeftRight"), tr("Left / Right"), tr("View"), viewBeforeAfter,
              keys(QKeySequence(Qt::Key_Y)), [this] { setCanvasMode(DevelopCanvas::SideBySide); });
    addAction(QStringLiteral("develop.beforeAfterTopBottom"), tr("Top / Bottom"), tr("View"), viewBeforeAfter,
              keys(QStringLiteral("Alt+Y")), [this] { setCanvasMode(DevelopCanvas::TopBottom); });
    addAction(QStringLiteral("develop.beforeAfterSplit"), tr("Split Screen"), tr("View"), viewBeforeAfter,
              keys(QStringLiteral("Shift+Y")), [this] { splitCycle(); });
    addSeparator(tr("View"));
    const auto onView = [this](std::function<void(ImageView *)> act) {
        return [this, act = std::move(act)] {
            if (m_canvas)
                act(m_canvas->afterView());
        };
    };
    addAction(QStringLiteral("develop.zoomFit"), tr("Zoom to Fit"), tr("View"), none, keys(QStringLiteral("Ctrl+0")),
              onView([](ImageView *view) { view->setZoomMode(ImageView::Fit); }));
    addAction(QStringLiteral("develop.zoomFill"), tr("Zoom to Fill"), tr("View"), none,
              keys(QStringLiteral("Ctrl+Shift+0")), onView([](ImageView *view) { view->setZoomMode(ImageView::Fill); }));
    addAction(QStringLiteral("develop.zoom100"), tr("Zoom 1:1"), tr("View"), none, keys(QStringLiteral("Ctrl+Alt+0")),
              onView([](ImageView *view) { view->setZoomRatio(1.0); }));
    addAction(QStringLiteral("develop.zoomIn"), tr("Zoom In"), tr("View"), none, keys(QStringLiteral("Ctrl+=")),
              onView([](ImageView *view) { view->zoomIn(); }));
    addAction(QStringLiteral("develop.zoomOut"), tr("Zoom Out"), tr("View"), none, keys(QStringLiteral("Ctrl+-")),
              onView([](ImageView *view) { view->zoomOut(); }));
    addAction(QStringLiteral("develop.toggleZoom"), tr("Toggle Zoom"), tr("View"), none, keys(QKeySequence(Qt::Key_Z)),
              onView([](ImageView *view) { view->toggleZoomAt(QPointF(view->width() / 2.0, view->height() / 2.0)); }));

    addAction(QStringLiteral("develop.nextPhoto"), tr("Next Photo"), tr("Photo"), none,
              keys(QStringLiteral("Ctrl+Right")), [this] { navigate(true); });
    addAction(QStringLiteral("develop.previousPhoto"), tr("Previous Photo"), tr("Photo"), none,
              keys(QStringLiteral("Ctrl+Left")), [this] { navigate(false); });
    addSeparator(tr("Photo"));
    addAction(QStringLiteral("develop.virtualCopy"), tr("Create Virtual Copy"), tr("Photo"), none,
              keys(QStringLiteral("Ctrl+'")), [this] { createVirtualCopy(); });
    addAction(QStringLiteral("develop.rotateLeft"), tr("Rotate Left"), tr("Photo"), none, keys(QStringLiteral("Ctrl+[")),
              [this] { rotate(false); });
    addAction(QStringLiteral("develop.rotateRight"), tr("Rotate Right"), tr("Photo"), none,
              keys(QStringLiteral("Ctrl+]")), [this] { rotate(true); });
    addSeparator(tr("Photo"));
    const QString ratingMenu = tr("Set Rating");
    for (int n = 0; n <= 5; ++n) {
        addAction(QStringLiteral("develop.setRating%1").arg(n), n == 0 ? tr("None") : tr("%n Star(s)", nullptr, n),
                  tr("Photo"), ratingMenu, keys(QKeySequence(Qt::Key(Qt::Key_0 + n))), [this, n] { setRating(n); });
    }
    const QString flagMenu = tr("Set Flag");
    addAction(QStringLiteral("develop.flagPick"), tr("Flagged"), tr("Photo"), flagMenu, keys(QKeySequence(Qt::Key_P)),
              [this] { setFlag(1); });
    addAction(QStringLiteral("develop.flagNone"), tr("Unflagged"), tr("Photo"), flagMenu, keys(QKeySequence(Qt::Key_U)),
              [this] { setFlag(0); });
    addAction(QStringLiteral("develop.flagReject"), tr("Rejected"), tr("Photo"), flagMenu,
              keys(QKeySequence(Qt::Key_X)), [this] { rejectKey(); });
    const QString labelMenu = tr("Set Colour Label");
    const struct
    {
        const char *key;
        QString text;
        Qt::Key shortcut;
    } labels[] = {
        {"red", tr("Red"), Qt::Key_6},
        {"yellow", tr("Yellow"), Qt::Key_7},
        {"green", tr("Green"), Qt::Key_8},
        {"blue", tr("Blue"), Qt::Key_9},
    };
    for (const auto &label : labels) {
        const QString key = QLatin1String(label.key);
        const QString name = QStringLiteral("develop.label") + key.left(1).toUpper() + key.mid(1);
        addAction(name, label.text, tr("Photo"), labelMenu, keys(QKeySequence(label.shortcut)),
                  [this, key] { setLabel(key); });
    }
}

void DevelopModule::updateActions()
{
    if (m_actions.isEmpty())
        return;
    const bool photo = m_session->photo() != 0;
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
        m_actions.value(QLatin1String(name))->setEnabled(photo);
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("develop.setRating")) || it.key().startsWith(QLatin1String("develop.label")))
            it.value()->setEnabled(photo);
    }
    pk::services::DevelopController *controller = m_session->controller();
    m_actions.value(QStringLiteral("develop.pasteSettings"))
        ->setEnabled(photo && controller && controller->hasCopiedSettings());
    m_actions.value(QStringLiteral("develop.syncSettings"))->setEnabled(photo && m_session->selectionCount() > 1);
    const QString &tool = m_currentTool;
    const bool crop = tool == QLatin1String("crop");
    const bool spot = tool == QLatin1String("spot");
    const bool mask = tool == QLatin1String("mask");
    m_actions.value(QStringLiteral("develop.toolOverlay"))->setEnabled(crop || mask);
    m_actions.value(QStringLiteral("develop.toolHide"))->setEnabled(spot);
    m_actions.value(QStringLiteral("develop.spotVisualize"))->setEnabled(spot);
    m_actions.value(QStringLiteral("develop.brushSmaller"))->setEnabled(spot || mask);
    m_actions.value(QStringLiteral("develop.brushLarger"))->setEnabled(spot || mask);
    m_actions.value(QStringLiteral("develop.brushFeatherLess"))->setEnabled(mask);
    m_actions.value(QStringLiteral("develop.brushFeatherMore"))->setEnabled(mask);
}

// --- Commands ------------------------------------------------------------------

void DevelopModule::createPreset()
{
    if (m_session->photo() == 0 || !askNewPreset)
        return;
    QString name;
    QString group;
    SettingsGroups groups = SettingsGroups::fromInt(0xFFFF);
    if (!askNewPreset(name, group, groups))
        return;
    pk::services::Workspace *workspace = m_session->workspace();
    if (!workspace || !workspace->presetStore())
        return;
    pk::services::PresetStore *store = workspace->presetStore();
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
    SettingsGroups groups = m_copyGroups;
    if (!chooseGroups(tr("Copy Settings"), tr("Choose the settings to copy from this photo."), tr("Copy"), groups))
        return;
    m_copyGroups = groups;
    if (pk::services::DevelopController *controller = m_session->controller()) {
        controller->copySettings(m_session->photo(), groups.toInt());
        showToast(tr("Settings copied"));
    }
    updateActions();
}

void DevelopModule::pasteSettings()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (m_session->photo() == 0 || !controller || !controller->hasCopiedSettings())
        return;
    controller->paste(m_session->targetIds());
}

void DevelopModule::synchronize()
{
    const int selected = m_session->selectionCount();
    if (m_session->photo() == 0 || selected <= 1 || !chooseGroups)
        return;
    SettingsGroups groups = m_copyGroups;
    if (!chooseGroups(tr("Synchronize Settings"),
                      tr("Choose the settings to copy from this photo to the %n other selected photo(s).", nullptr,
                         selected - 1),
                      tr("Synchronize"), groups))
        return;
    m_copyGroups = groups;
    pk::services::DevelopController *controller = m_session->controller();
    pk::services::Workspace *workspace = m_session->workspace();
    if (!controller || !workspace || !workspace->selectionModel())
        return;
    QList<qint64> targets;
    for (const pk::catalog::PhotoId id : workspace->selectionModel()->selectedIds()) {
        if (id != m_session->photo())
            targets << id;
    }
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
    const QList<qint64> targets = m_session->targetIds();
    if (targets.size() > 1 && confirm) {
        const QString message =
            tr("Reset the develop settings of %n selected photo(s)? Each keeps its history, and Undo brings the "
               "settings back.",
               nullptr, int(targets.size()));
        if (!confirm(dialogParent(), tr("Reset All Settings"), message))
            return;
    }
    setTool(QString());
    controller->reset(targets);
}

void DevelopModule::splitCycle()
{
    if (!m_canvas)
        return;
    const int mode = int(m_canvas->mode());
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
    if (controller->createVirtualCopy(m_session->photo(), QString()) != 0)
        showToast(tr("Virtual copy created"));
}

void DevelopModule::rotate(bool clockwise)
{
    if (m_currentTool == QLatin1String("crop")) {
        m_cropTool->rotate(clockwise);
        return;
    }
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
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
    if (!workspace->catalog()->setRating({photo}, rating)) {
        showToast(workspace->catalog()->lastError(), true);
        return;
    }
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
    showToast(flag > 0 ? tr("Flagged as Pick") : flag < 0 ? tr("Set as Rejected") : tr("Unflagged"));
}

void DevelopModule::setLabel(const QString &key)
{
    pk::services::Workspace *workspace = m_session->workspace();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!workspace || !workspace->catalog() || photo == 0)
        return;
    pk::catalog::Catalog *catalog = workspace->catalog();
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

void DevelopModule::rejectKey()
{
    if (DevelopTool *tool = toolFor(m_currentTool)) {
        if (tool->command(QStringLiteral("swap")))
            return;
    }
    setFlag(-1);
}

void DevelopModule::nudge(int steps)
{
    if (m_adjustPanel && m_adjustPanel->nudgeHovered(steps))
        return;
    if (!m_canvas)
        return;
    if (steps > 0)
        m_canvas->afterView()->zoomIn();
    else
        m_canvas->afterView()->zoomOut();
}

void DevelopModule::setAutoSync(bool on)
{
    m_session->setAutoSync(on);
}

void DevelopModule::convertBlackAndWhite()
{
    if (!m_adjustPanel || m_session->photo() == 0)
        return;
    const bool bw = m_session->settings().treatment == pk::develop::Treatment::BlackWhite;
    m_adjustPanel->setTreatment(bw ? pk::develop::Treatment::Color : pk::develop::Treatment::BlackWhite);
}

} // namespace pk::ui
