// The Develop module of the main window: one develop session with its canvas,
// adjustment panel, left panel, canvas tools and toolbar, the module's
// actions and menus, and the switching between the canvas tools.
#pragma once

#include "develop/settings/settingsgroups.h"
#include "ui/dialogs/prompts.h"
#include "ui/shell/actionbuilder.h"
#include "ui/shell/imodule.h"
#include "ui/shell/modulebase.h"

#include <QHash>
#include <QKeySequence>
#include <QPointF>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace pk::ui {

class AdjustPanel;
class CropTool;
class DevelopCanvas;
class DevelopSession;
class DevelopTool;
class ElidedLabel;
class HslTargetTool;
class LeftPanel;
class MaskTool;
class NavKeysOverlay;
class PointPickOverlay;
class SegmentedControl;
class SpotTool;
class WhiteBalanceTool;

// Creates the Develop module with that parent and returns its interface.
IModule *createDevelopModule(QObject *parent);

// Everything an edit goes through belongs to the session, the develop
// controller or the catalog; the module itself keeps only the layout of the
// two side columns (per catalog, in the settings file) and the settings
// groups last chosen for copying.
//
// The canvas, both panels and the toolbar are made without parent and kept
// in guarded pointers: the main window re-parents them. The module deletes
// at its end only those that never got a parent. At most one canvas tool is
// current; every question goes through one of the three replaceable prompt
// functions. GUI thread only.
class DevelopModule : public ModuleBase
{
    Q_OBJECT

public:
    using SettingsGroups = pk::develop::SettingsGroups;
    // Which settings groups an operation covers: the question's texts and the
    // groups ticked at first; the answer carries the ticked groups.
    struct GroupsChoice
    {
        QString title;
        QString message;
        QString acceptLabel;
        SettingsGroups groups;
    };
    using ChooseGroups = AskForm<GroupsChoice>;
    // A new preset's name, group and settings groups.
    struct NewPresetFields
    {
        QString name;
        QString group;
        SettingsGroups groups;
    };
    using AskNewPreset = AskForm<NewPresetFields>;
    // A yes/no question before a change to several photos.
    using Confirm = AskYesNo;

    explicit DevelopModule(QObject *parent = nullptr);
    ~DevelopModule() override;

    // IModule.
    QWidget *centerWidget() override;
    QWidget *leftPanel() override;
    QWidget *rightPanel() override;
    QWidget *toolbar() override;
    bool wantsFilmstrip() const override;
    void setContext(const ModuleContext &context) override;
    void activate() override;
    void deactivate() override;
    QList<MenuContribution> menuContributions() override;

    // The context's showToast, else a toast over the canvas; warning marks a
    // failure (shown with the warning look on the canvas).
    void showToast(const QString &text, bool warning = false);
    // Takes the mode's number (see DevelopCanvas::Mode); an unknown number or
    // no photo asks for After, and asking for the current mode goes back to After.
    void setCanvasMode(int mode);
    void swapBeforeAfter();
    void setClipping(bool on);
    void updateToolbar();
    void updateActions();

    // Tools.
    DevelopTool *toolFor(const QString &id) const;
    void setTool(const QString &id);
    void toggleTool(const QString &id);
    QString currentTool() const { return m_currentTool; }
    void navigate(bool forward);

    // Read access for the window and the tests.
    DevelopSession *session() const { return m_session; }
    DevelopCanvas *canvas() const;
    AdjustPanel *adjustPanel() const;
    LeftPanel *developLeftPanel() const;
    QAction *action(const QString &name) const { return m_actions.named(name); }
    const QHash<QString, QAction *> &actions() const { return m_actions.byName(); }
    PointPickOverlay *pointPick() const { return m_pointPick; }
    CropTool *cropTool() const { return m_cropTool; }
    SpotTool *spotTool() const { return m_spotTool; }
    MaskTool *maskTool() const { return m_maskTool; }
    WhiteBalanceTool *whiteBalanceTool() const { return m_whiteBalanceTool; }
    HslTargetTool *hslTargetTool() const { return m_hslTargetTool; }
    SettingsGroups copyGroups() const { return m_copyGroups; }
    QString panelStateGroup() const;

    // The prompts; each defaults to its dialog.
    ChooseGroups chooseGroups;
    AskNewPreset askNewPreset;
    Confirm confirm;

private:
    // The zoom percentage of the picture shown, empty when none is.
    void updateZoomLabel();
    // Shell.
    void buildToolbar();
    void connectParts();
    void restorePanels();
    void savePanels();
    void showReadout(QPointF point);
    void updateLatency();
    QWidget *dialogParent() const;
    void copyBeforeToAfter();
    void copyAfterToBefore();

    // Tools.
    void createTools();
    void onPhotoChanged();
    void newMaskShape(int shape);
    void toggleBrush();
    void toolCommand(const QString &name);

    // Actions and commands. createActions declares every action through
    // m_actions.
    void createActions();
    void createPreset();
    void copySettings();
    void synchronize();
    void pastePrevious();
    void pasteSettings();
    void resetAll();
    void splitCycle();
    void createVirtualCopy();
    void rotate(bool clockwise);
    void setRating(int rating);
    void setFlag(int flag);
    void setLabel(const QString &key);
    void rejectKey();
    void nudge(int steps);
    void setAutoSync(bool on);
    void convertBlackAndWhite();

    DevelopSession *m_session = nullptr;
    QPointer<DevelopCanvas> m_canvas;
    QPointer<AdjustPanel> m_adjustPanel;
    QPointer<LeftPanel> m_leftPanel;
    QPointer<QWidget> m_toolbar;
    bool m_active = false;
    bool m_restoringPanels = false;

    CropTool *m_cropTool = nullptr;
    SpotTool *m_spotTool = nullptr;
    MaskTool *m_maskTool = nullptr;
    WhiteBalanceTool *m_whiteBalanceTool = nullptr;
    HslTargetTool *m_hslTargetTool = nullptr;
    PointPickOverlay *m_pointPick = nullptr;
    std::unique_ptr<NavKeysOverlay> m_navKeys;
    QString m_currentTool;
    SettingsGroups m_copyGroups = SettingsGroups::fromInt(0xFFFF);

    ActionBuilder m_actions{this};
    QHash<int, QToolButton *> m_modeButtons;
    QWidget *m_beforeAfterBar = nullptr;
    QToolButton *m_clipButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    ElidedLabel *m_toolHint = nullptr;
    SegmentedControl *m_zoomControl = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_latencyLabel = nullptr;
};

} // namespace pk::ui
