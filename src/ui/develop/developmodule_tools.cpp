// The Develop module's canvas tools: making them, switching between them,
// the mask shape commands, the tool commands and photo navigation.
#include "developmodule.h"

#include "adjustpanel.h"
#include "developcanvas.h"
#include "developsession.h"
#include "navkeysoverlay.h"
#include "tools/croptool.h"
#include "tools/hsltargettool.h"
#include "tools/masktool.h"
#include "tools/pointpickoverlay.h"
#include "tools/spottool.h"
#include "tools/whitebalancetool.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/widgets/imageview.h"

namespace pk::ui {

// Must run before a tool is requested, because toolFor hands out the pointers set here. The
// overlay reports a direction through the callback, and navigate does the stepping.
void DevelopModule::createTools()
{
    m_cropTool = new CropTool(m_session, this);
    m_spotTool = new SpotTool(m_session, this);
    m_maskTool = new MaskTool(m_session, this);
    m_whiteBalanceTool = new WhiteBalanceTool(m_session, this);
    m_hslTargetTool = new HslTargetTool(m_session, this);
    m_pointPick = new PointPickOverlay(this);
    m_navKeys = std::make_unique<NavKeysOverlay>([this](bool forward) { navigate(forward); });
}

// An id that matches nothing, including the empty one that stands for no tool, gives nullptr.
// setTool and toolCommand rely on that.
DevelopTool *DevelopModule::toolFor(const QString &id) const
{
    if (id == QLatin1String("crop"))
        return m_cropTool;
    if (id == QLatin1String("spot"))
        return m_spotTool;
    if (id == QLatin1String("mask"))
        return m_maskTool;
    if (id == QLatin1String("wb"))
        return m_whiteBalanceTool;
    if (id == QLatin1String("hslTarget"))
        return m_hslTargetTool;
    return nullptr;
}

void DevelopModule::setTool(const QString &requested)
{
    DevelopTool *tool = toolFor(requested);
    QString id = requested;
    // An unknown id and a missing photo both turn the request into switching off, so m_currentTool
    // holds either the empty id or one that toolFor knows.
    if (!tool || m_session->photo() == 0) {
        tool = nullptr;
        id.clear();
    }
    // Asking for the current tool again changes nothing and does not activate it a second time;
    // toggleTool is the call that switches it off.
    if (id == m_currentTool)
        return;
    // The old tool has to be looked up before m_currentTool is overwritten.
    if (DevelopTool *previous = toolFor(m_currentTool))
        previous->deactivate();
    m_currentTool = id;

    ImageView *view = m_canvas ? m_canvas->afterView() : nullptr;
    if (tool && view) {
        // The tool is activated on the after view, so the canvas is put into the mode for that
        // view first.
        if (m_canvas->mode() != DevelopCanvas::After)
            m_canvas->setMode(DevelopCanvas::After);
        // The channel follows the panel's HSL tab: 0 is hue, 2 is luminance, and any other value
        // or no panel gives saturation. The black and white treatment overrides the tab, so tab 2
        // on such a photo still gives BwMix.
        if (tool == m_hslTargetTool) {
            HslTargetTool::Channel channel = HslTargetTool::Saturation;
            const int tab = m_adjustPanel ? m_adjustPanel->hslTab() : 1;
            if (tab == 0)
                channel = HslTargetTool::Hue;
            else if (tab == 2)
                channel = HslTargetTool::Luminance;
            if (m_session->settings().treatment == pk::develop::Treatment::BlackWhite)
                channel = HslTargetTool::BwMix;
            m_hslTargetTool->setChannel(channel);
        }
        tool->activate(view);
        view->setFocus(Qt::OtherFocusReason);
        // Click zoom is off while a tool is active, as a click would otherwise zoom too. The
        // branch below turns it back on when no tool is left.
        view->setClickZoomEnabled(false);
    } else if (view) {
        view->setClickZoomEnabled(true);
    }

    if (m_adjustPanel) {
        // The HSL target tool is shown by its own check mark, so for it the panel gets an empty
        // tool id and no options.
        const bool strip = tool && tool != m_hslTargetTool;
        m_adjustPanel->setActiveTool(strip ? id : QString());
        m_adjustPanel->setToolOptions(strip ? tool->optionsPanel() : nullptr);
        m_adjustPanel->setHslTargetChecked(tool && tool == m_hslTargetTool);
    }
    updateToolbar();
    updateActions();
}

void DevelopModule::toggleTool(const QString &id)
{
    setTool(id == m_currentTool ? QString() : id);
}

void DevelopModule::onPhotoChanged()
{
    // These two tools end with the photo, while crop, spot and mask stay current for the next one.
    if (m_currentTool == QLatin1String("wb") || m_currentTool == QLatin1String("hslTarget"))
        setTool(QString());
    // A tool kept across photos may have become unusable: without a photo no
    // tool stays current.
    if (m_session->photo() == 0)
        setTool(QString());
    // Repeated here because setTool returns before its own updates when the tool does not change.
    updateToolbar();
    updateActions();
}

// --- Mask shapes -----------------------------------------------------------------
// Everything the module asks of the mask tool is in these two functions.

void DevelopModule::newMaskShape(int shape)
{
    setTool(QStringLiteral("mask"));
    // Without a photo setTool leaves no tool current, so the result is checked before a shape is
    // started.
    if (m_currentTool == QLatin1String("mask"))
        m_maskTool->startNewShape(shape, true, 0);
}

void DevelopModule::toggleBrush()
{
    // The command switches the tool off just when the brush is already drawing. With the mask tool
    // in another mode, setTool below does nothing and a brush shape is started.
    if (m_currentTool == QLatin1String("mask") && m_maskTool->drawingMode() == MaskTool::DrawBrush) {
        setTool(QString());
        return;
    }
    setTool(QStringLiteral("mask"));
    // The second argument is true when selectedMask() is negative, whereas newMaskShape passes
    // true in every case.
    if (m_currentTool == QLatin1String("mask"))
        m_maskTool->startNewShape(MaskTool::DrawBrush, m_maskTool->selectedMask() < 0, 0);
}

void DevelopModule::toolCommand(const QString &name)
{
    if (DevelopTool *tool = toolFor(m_currentTool))
        tool->command(name);
}

// --- Navigation --------------------------------------------------------------------

void DevelopModule::navigate(bool forward)
{
    pk::services::Workspace *workspace = m_session->workspace();
    if (!workspace || !workspace->selectionModel())
        return;
    pk::services::SelectionModel *selection = workspace->selectionModel();
    // With several photos selected the step goes through the selection model's activate calls;
    // otherwise it follows the order of the photo list.
    if (selection->count() > 1) {
        if (forward)
            selection->activateNext();
        else
            selection->activatePrevious();
        return;
    }
    if (!context().photoList)
        return;
    const pk::catalog::PhotoIds order = context().photoList->ids();
    if (forward)
        selection->selectNext(order);
    else
        selection->selectPrevious(order);
}

} // namespace pk::ui
