// The mask tool's selection, drawing modes, one-step edits, commands and
// keys, and how it follows the session's photo and settings.
#include "masktool.h"
#include "maskindex_p.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QKeyEvent>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Mask;
using pk::develop::MaskCombine;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

// Keeps the selection and the drawing mode, and turns buttons, keys and commands into session
// edits. The selection is a pair of indices, with -1 for no mask or for the mask as a whole; the
// masks themselves stay in the session's settings. One-step edits check their indices before
// calling the session and again inside the edit, on the settings they are handed. When the
// settings change, the selection is brought back into range and an active tool refreshes its tree,
// options and overlay; a new photo clears selection and gesture state.
QString newMaskId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

MaskTool::MaskTool(DevelopSession *session, QObject *parent)
    : DevelopTool(session, parent)
{
    // The tool can exist without a session, and the methods below test for that. With the tool as
    // context object, both connections end when it is destroyed.
    if (m_session) {
        connect(m_session, &DevelopSession::photoChanged, this, [this] { onPhotoChanged(); });
        connect(m_session, &DevelopSession::settingsChanged, this,
                [this](const DevelopSettings &settings) { onSettingsChanged(settings); });
    }
}

MaskTool::~MaskTool() = default;

QString MaskTool::id() const
{
    return QStringLiteral("mask");
}

QString MaskTool::title() const
{
    return tr("Masks");
}

QString MaskTool::hint() const
{
    switch (m_drawingMode) {
    case DrawLinear:
        return tr("Drag from full effect to none  \u00b7  Shift snaps to 45\u00b0");
    case DrawRadial:
        return tr("Drag from the centre outwards  \u00b7  Shift makes a circle");
    case DrawBrush:
        return tr("Paint  \u00b7  Alt erases  \u00b7  [ ] size  \u00b7  O overlay");
    default:
        return tr("Select a mask or create one  \u00b7  O overlay");
    }
}

void MaskTool::activate(ImageView *view)
{
    // Comes first because the steps below depend on the view and the active state that the base
    // class sets.
    DevelopTool::activate(view);
    // Starts on the first mask rather than on nothing. The fields are set directly, so
    // selectionChanged is not emitted; the refresh below covers the panel and the overlay.
    if (m_selectedMask < 0 && m_session && !m_session->settings().masks.isEmpty()) {
        m_selectedMask = 0;
        m_selectedComponent = -1;
    }
    // While inactive the tool did not follow settings changes in its tree and options, so both are
    // brought up to date here.
    rebuildTree();
    syncOptions();
    refreshOverlay();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

void MaskTool::deactivate()
{
    // A gesture cut off by closing the tool is committed, not cancelled, so what was drawn so far
    // stays and the session is not left with an open edit.
    if (m_editOpen) {
        m_editOpen = false;
        if (m_session)
            m_session->commitEdit(m_label);
    }
    m_dragKind = NoDrag;
    m_drawingMode = NoDrawing;
    m_guideCache = GuideCache();
    if (!m_overlayImage.isNull()) {
        m_overlayImage = QImage();
        Q_EMIT overlayChanged();
    }
    DevelopTool::deactivate();
}

// Selection -----------------------------------------------------------------------

void MaskTool::setSelection(int mask, int component)
{
    // Without a session empty settings stand in, which puts every index out of range and ends in
    // no selection.
    static const DevelopSettings none;
    const DevelopSettings &settings = m_session ? m_session->settings() : none;
    // Bad indices are corrected, not refused: with two masks, mask 5 gives (-1, -1), and component
    // 9 of a mask with three gives that mask as a whole. The comparison below uses the corrected
    // pair, so a repeated request emits nothing.
    if (!validMask(settings, mask)) {
        mask = -1;
        component = -1;
    } else if (component < 0 || component >= settings.masks.at(mask).components.size()) {
        component = -1;
    }
    if (mask == m_selectedMask && component == m_selectedComponent)
        return;
    m_selectedMask = mask;
    m_selectedComponent = component;
    rebuildTree();
    syncOptions();
    refreshOverlay();
    Q_EMIT selectionChanged();
    updateView();
}

// The pointer leads into the session's settings, so fetch it again after an edit instead of
// keeping it. With the whole mask selected it gives the first component, and null when there is no
// component at all.
const MaskComponent *MaskTool::currentComponent() const
{
    if (!m_session || !validMask(m_session->settings(), m_selectedMask))
        return nullptr;
    const Mask &mask = m_session->settings().masks.at(m_selectedMask);
    if (mask.components.isEmpty())
        return nullptr;
    if (m_selectedComponent >= 0 && m_selectedComponent < mask.components.size())
        return &mask.components.at(m_selectedComponent);
    return &mask.components.first();
}

void MaskTool::startNewShape(int shape, bool newMask, int combine)
{
    m_drawingMode = std::clamp(shape, 0, 3);
    // Without a selected mask there is nothing to join, so the shape starts a new mask whatever
    // the caller asked for.
    m_newMask = newMask || m_selectedMask < 0;
    m_combine = std::clamp(combine, 0, 2);
    syncOptions();
    Q_EMIT hintChanged();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    updateView();
}

// The mask may have gone since the shape was chosen, by an undo for example, so the selection is
// checked against the settings being edited. A false result guarantees that the selected index is
// valid, and the two methods below rely on that.
bool MaskTool::addsNewMask(const DevelopSettings &settings) const
{
    return m_newMask || !validMask(settings, m_selectedMask);
}

bool MaskTool::canInsertComponent(const DevelopSettings &settings) const
{
    if (addsNewMask(settings))
        return settings.masks.size() < kMaxMasks;
    return settings.masks.at(m_selectedMask).components.size() < kMaxComponents;
}

// Leaves the settings untouched when the mask list, or the selected mask's component list, is
// full. Callers that need to know beforehand ask canInsertComponent.
void MaskTool::insertComponent(DevelopSettings &settings, const MaskComponent &component) const
{
    if (!canInsertComponent(settings))
        return;
    if (!addsNewMask(settings)) {
        MaskComponent joined = component;
        joined.combine = static_cast<MaskCombine>(m_combine);
        settings.masks[m_selectedMask].components.append(joined);
        return;
    }
    Mask mask;
    mask.id = newMaskId();
    // Counts the masks present, so the third is "Mask 3". The name is only a label; the id
    // identifies the mask.
    mask.name = tr("Mask %1").arg(settings.masks.size() + 1);
    mask.enabled = true;
    mask.amount = 100.0;
    mask.adjust = {};
    MaskComponent first = component;
    // The first component has nothing before it to subtract from or intersect with, so the chosen
    // combine mode is ignored.
    first.combine = MaskCombine::Add;
    mask.components = {first};
    settings.masks.append(mask);
}

// One-step edits --------------------------------------------------------------------

void MaskTool::afterSelectionEdit()
{
    // The callers have already changed the selection fields, so setSelection would see no
    // difference and return early. This does the same refresh without the comparison.
    rebuildTree();
    syncOptions();
    refreshOverlay();
    Q_EMIT selectionChanged();
    updateView();
}

void MaskTool::deleteSelected()
{
    if (!m_session || !validMask(m_session->settings(), m_selectedMask))
        return;
    const int mask = m_selectedMask;
    const int count = int(m_session->settings().masks.size());
    const int components = int(m_session->settings().masks.at(mask).components.size());
    // A component is removed alone only if another one remains; deleting the last component
    // deletes its mask.
    if (m_selectedComponent >= 0 && m_selectedComponent < components && components >= 2) {
        const int component = m_selectedComponent;
        // The selection moves before the edit, so that a settings change during applyEdit already
        // finds an index that fits.
        m_selectedComponent = -1;
        m_session->applyEdit(
            [mask, component](DevelopSettings &s) {
                if (validComponent(s, mask, component))
                    s.masks[mask].components.removeAt(component);
            },
            tr("Delete Mask Component"));
    } else {
        // Selects the mask that moves into the gap, or the new last one: of three masks, deleting
        // index 0 keeps 0, deleting index 2 gives 1, and deleting a single mask gives -1.
        m_selectedMask = count >= 2 ? std::min(mask, count - 2) : -1;
        m_selectedComponent = -1;
        m_session->applyEdit(
            [mask](DevelopSettings &s) {
                if (validMask(s, mask))
                    s.masks.removeAt(mask);
            },
            tr("Delete Mask"));
    }
    afterSelectionEdit();
}

void MaskTool::duplicateSelected()
{
    if (!m_session || !validMask(m_session->settings(), m_selectedMask))
        return;
    if (m_session->settings().masks.size() >= kMaxMasks)
        return;
    const int mask = m_selectedMask;
    const QString id = newMaskId();
    const QString nameFormat = tr("%1 Copy");
    const bool done = m_session->applyEdit(
        [mask, id, nameFormat](DevelopSettings &s) {
            if (!validMask(s, mask) || s.masks.size() >= kMaxMasks)
                return;
            Mask copy = s.masks.at(mask);
            // The copy needs its own id, or two masks would share one identity.
            copy.id = id;
            copy.name = nameFormat.arg(copy.name);
            // The copy goes directly after its original, which is why the selection then moves to
            // mask + 1.
            s.masks.insert(std::min<qsizetype>(mask + 1, s.masks.size()), copy);
        },
        tr("Duplicate Mask"));
    if (done)
        setSelection(mask + 1, -1);
}

void MaskTool::invertSelected()
{
    if (!m_session || !validMask(m_session->settings(), m_selectedMask)
        || m_session->settings().masks.at(m_selectedMask).components.isEmpty())
        return;
    const int mask = m_selectedMask;
    const int component = m_selectedComponent;
    m_session->applyEdit(
        [mask, component](DevelopSettings &s) {
            if (!validMask(s, mask))
                return;
            auto &components = s.masks[mask].components;
            if (component >= 0 && component < components.size()) {
                components[component].invert = !components[component].invert;
                return;
            }
            // For the whole mask each component's flag is flipped separately, so on, off becomes
            // off, on. They are not set to one common value.
            for (MaskComponent &c : components)
                c.invert = !c.invert;
        },
        tr("Invert Mask"));
}

void MaskTool::renameMask(int mask, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A name of spaces only is ignored and the old one stays.
    if (!m_session || trimmed.isEmpty() || !validMask(m_session->settings(), mask))
        return;
    m_session->applyEdit(
        [mask, trimmed](DevelopSettings &s) {
            if (validMask(s, mask))
                s.masks[mask].name = trimmed;
        },
        tr("Rename Mask"));
}

// Acts on the mask it is given, which need not be the selected one.
void MaskTool::setMaskEnabled(int mask, bool enabled)
{
    if (!m_session || !validMask(m_session->settings(), mask))
        return;
    m_session->applyEdit(
        [mask, enabled](DevelopSettings &s) {
            if (validMask(s, mask))
                s.masks[mask].enabled = enabled;
        },
        enabled ? tr("Enable Mask") : tr("Disable Mask"));
}

// Puts the amount back to 100 along with the adjustments, but leaves name, components and enabled
// state alone.
void MaskTool::resetAdjustments()
{
    if (!m_session || !validMask(m_session->settings(), m_selectedMask))
        return;
    const int mask = m_selectedMask;
    m_session->applyEdit(
        [mask](DevelopSettings &s) {
            if (!validMask(s, mask))
                return;
            s.masks[mask].adjust = {};
            s.masks[mask].amount = 100.0;
        },
        tr("Reset Mask Adjustments"));
}

// The setting is stored for strokes to come, and a selected brush component is changed as well.
// Without one there is no edit, only a refreshed check box.
void MaskTool::setAutoMask(bool on)
{
    m_autoMask = on;
    const MaskComponent *current = currentComponent();
    // A null component also covers a missing session, so the session can be used below without
    // another test.
    if (!current || current->shape != MaskShape::Brush) {
        syncOptions();
        return;
    }
    const int mask = m_selectedMask;
    const int component = m_selectedComponent >= 0 ? m_selectedComponent : 0;
    m_session->applyEdit(
        [mask, component, on](DevelopSettings &s) {
            if (validComponent(s, mask, component) && s.masks[mask].components[component].shape == MaskShape::Brush)
                s.masks[mask].components[component].autoMask = on;
        },
        on ? tr("Auto Mask On") : tr("Auto Mask Off"));
}

// Brush options and commands --------------------------------------------------------

void MaskTool::setBrushSize(double size)
{
    m_brushSize = std::clamp(size, 1.0, 100.0);
    syncOptions();
    updateView();
}

void MaskTool::setBrushFeather(double feather)
{
    m_brushFeather = std::clamp(feather, 0.0, 100.0);
    syncOptions();
    updateView();
}

void MaskTool::setBrushFlow(double flow)
{
    m_brushFlow = std::clamp(flow, 1.0, 100.0);
    syncOptions();
}

// The flag changes before refreshOverlay is called, so the refresh sees the new state. Hiding also
// drops the image instead of keeping it for the next time.
void MaskTool::setOverlayVisible(bool visible)
{
    if (visible == m_overlayVisible)
        return;
    m_overlayVisible = visible;
    if (!visible)
        m_overlayImage = QImage();
    refreshOverlay();
    syncOptions();
    Q_EMIT overlayChanged();
    updateView();
}

void MaskTool::stepSize(int direction)
{
    // A tenth of the size, so the steps feel alike at every size.
    const double step = std::max(1.0, std::round(m_brushSize * 0.1));
    // Size 34 moves by 3. At size 4 a tenth would round to 0, so the minimum step of 1 keeps small
    // brushes changing; a step up from 98 stops at 100.
    m_brushSize = std::clamp(m_brushSize + direction * step, 1.0, 100.0);
    syncOptions();
    updateView();
}

// An unknown name returns false and changes nothing. The feather moves in steps of 5 and its
// setter clamps it, so 3 goes down to 0.
bool MaskTool::command(const QString &name)
{
    if (name == QLatin1String("overlay")) {
        setOverlayVisible(!m_overlayVisible);
        return true;
    }
    if (name == QLatin1String("sizeDown") || name == QLatin1String("sizeUp")) {
        stepSize(name == QLatin1String("sizeUp") ? 1 : -1);
        return true;
    }
    if (name == QLatin1String("featherDown")) {
        setBrushFeather(m_brushFeather - 5.0);
        return true;
    }
    if (name == QLatin1String("featherUp")) {
        setBrushFeather(m_brushFeather + 5.0);
        return true;
    }
    return false;
}

// Keys that have a named command go through command, so both routes behave alike. Other keys
// return false and are left to the view.
bool MaskTool::keyPress(QKeyEvent *event, ImageView &)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_O:
        return command(QStringLiteral("overlay"));
    // With Shift held, some keyboards report the brace instead of the bracket, so both codes are
    // accepted and the modifier decides between size and feather.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return command(shift ? QStringLiteral("featherDown") : QStringLiteral("sizeDown"));
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return command(shift ? QStringLiteral("featherUp") : QStringLiteral("sizeUp"));
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteSelected();
        return true;
    case Qt::Key_Escape:
        // Escape works in two stages: the first press leaves the drawing mode, the next one asks
        // to close the tool.
        if (m_drawingMode != NoDrawing) {
            m_drawingMode = NoDrawing;
            syncOptions();
            Q_EMIT hintChanged();
            updateView();
        } else {
            Q_EMIT closeRequested();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT closeRequested();
        return true;
    default:
        return false;
    }
}

// Following the session ------------------------------------------------------------

void MaskTool::onPhotoChanged()
{
    // The flags and indices describe the former photo; an index kept from it could point at an
    // unrelated mask of the new one.
    m_overlayBusy = false;
    m_overlayPending = false;
    m_selectedMask = -1;
    m_selectedComponent = -1;
    m_drawingMode = NoDrawing;
    // The session has committed an open gesture edit with the old photo.
    m_dragKind = NoDrag;
    // With this cleared, a later deactivate does not commit a second time.
    m_editOpen = false;
    if (!m_overlayImage.isNull()) {
        m_overlayImage = QImage();
        Q_EMIT overlayChanged();
    }
    // An inactive tool only resets its fields, as activate rebuilds the tree and the options.
    if (m_active) {
        rebuildTree();
        syncOptions();
    }
}

void MaskTool::onSettingsChanged(const DevelopSettings &settings)
{
    // An undo or a deletion can shorten the lists, so the indices are corrected even while the
    // tool is inactive. If (1, 2) is selected and mask 1 is down to two components, the mask stays
    // selected as a whole.
    if (!validMask(settings, m_selectedMask)) {
        m_selectedMask = -1;
        m_selectedComponent = -1;
    } else if (m_selectedComponent >= settings.masks.at(m_selectedMask).components.size()) {
        m_selectedComponent = -1;
    }
    if (!m_active)
        return;
    // The rebuild is skipped while the signature is unchanged, which leaves the tree's items in
    // place.
    if (treeSignature() != m_treeSignature)
        rebuildTree();
    syncOptions();
    refreshOverlay();
    updateView();
}

// Accessors -------------------------------------------------------------------------

int MaskTool::selectedMask() const
{
    return m_selectedMask;
}

int MaskTool::selectedComponent() const
{
    return m_selectedComponent;
}

int MaskTool::drawingMode() const
{
    return m_drawingMode;
}

// Gives the stored request; addsNewMask also answers yes when the selected mask no longer exists.
bool MaskTool::startsNewMask() const
{
    return m_newMask;
}

int MaskTool::combine() const
{
    return m_combine;
}

double MaskTool::brushSize() const
{
    return m_brushSize;
}

double MaskTool::brushFeather() const
{
    return m_brushFeather;
}

double MaskTool::brushFlow() const
{
    return m_brushFlow;
}

double MaskTool::brushDensity() const
{
    return m_brushDensity;
}

bool MaskTool::autoMask() const
{
    return m_autoMask;
}

bool MaskTool::isOverlayVisible() const
{
    return m_overlayVisible;
}

// QImage shares its pixels until one side writes, so returning it by value is cheap. It is null
// after the tool is deactivated or the photo changes, until a new one is made.
QImage MaskTool::overlayImage() const
{
    return m_overlayImage;
}

bool MaskTool::isOverlayBusy() const
{
    return m_overlayBusy;
}

bool MaskTool::isOverlayPending() const
{
    return m_overlayPending;
}

int MaskTool::overlayJobs() const
{
    return m_overlayJobs;
}

int MaskTool::dragKind() const
{
    return m_dragKind;
}

QPointF MaskTool::hoverPoint() const
{
    return m_hoverPoint;
}

} // namespace pk::ui
