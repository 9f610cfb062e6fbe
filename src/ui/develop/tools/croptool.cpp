// The crop tool's working crop: reading it from and writing it to the
// photo's settings, the session's uncropped view with the crop override, and
// the operations of the options panel and the Develop module (turns, flips,
// angle, aspect, reset).
#include "croptool.h"

#include "cropoptionspanel.h"

#include "ui/develop/developsession.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/widgets/imageview.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::Crop;
using pk::develop::DevelopSettings;

namespace {

// Holds a working crop apart from the photo's settings and writes it back as one edit. The frame,
// its enabled flag and its aspect live in their own members, while m_crop carries the angle,
// orientation and flips; currentCrop joins them. Frame coordinates are fractions, 0 to 1, of the
// turned picture, whereas aspects are width over height in pixels. Operations change this state
// and push it to the session as an override, so the settings stay untouched until commit. Settings
// changed elsewhere are compared with m_committed to decide whether the working crop must be
// reloaded.
QRectF spanned(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

CropTool::CropTool(DevelopSession *session, QObject *parent)
    : DevelopTool(session, parent)
    , m_prompt(runTextDialog)
{
    if (!m_session)
        return;
    connect(m_session, &DevelopSession::photoChanged, this, [this] {
        // A change of photo reloads without comparing crops: the new photo may store the same crop
        // as the old one, and uncommitted work must not carry over. An inactive tool skips this
        // because activate loads anyway.
        ++m_settingsSerial;
        if (m_active)
            reloadAndSync();
    });
    connect(m_session, &DevelopSession::settingsChanged, this, &CropTool::onSettingsChanged);
}

CropTool::~CropTool()
{
    // A panel the Develop module never placed has no owner but the tool.
    if (m_panel && !m_panel->parent())
        delete m_panel.data();
}

QString CropTool::id() const
{
    return QStringLiteral("crop");
}

QString CropTool::title() const
{
    return tr("Crop & Straighten");
}

// The text contains the guide's name, so whatever changes the guide must also emit hintChanged.
QString CropTool::hint() const
{
    return tr("Overlay: %1  \u00b7  Enter applies, Esc cancels").arg(guideName(m_guide));
}

QString CropTool::guideName(Guide guide)
{
    switch (guide) {
    case Guide::Thirds: return tr("Thirds");
    case Guide::Diagonal: return tr("Diagonal");
    case Guide::GoldenRatio: return tr("Golden Ratio");
    case Guide::Grid: return tr("Grid");
    case Guide::None: return tr("None");
    }
    return {};
}

// Positive ratios are long side over short side. Negative ones are markers that applyAspectPreset
// resolves: -1 is the picture's own ratio, -2 that of the committed crop, -3 asks the user.
QList<CropTool::AspectPreset> CropTool::aspectPresets()
{
    return {{tr("Original"), -1.0},
            {tr("As Shot"), -2.0},
            {tr("1 : 1"), 1.0},
            {tr("4 : 5  /  8 : 10"), 1.25},
            {tr("5 : 7"), 1.4},
            {tr("2 : 3  /  4 : 6"), 1.5},
            {tr("3 : 4"), 4.0 / 3.0},
            {tr("16 : 9"), 16.0 / 9.0},
            {tr("16 : 10"), 1.6},
            {tr("Custom\u2026"), -3.0}};
}

void CropTool::activate(ImageView *view)
{
    // A second activation with the same view must not reload, as that would throw away uncommitted
    // changes.
    if (m_active && m_view.data() == view)
        return;
    DevelopTool::activate(view);
    if (m_session)
        m_session->setUncropped(true);
    // The override is assembled from the working state, so loading has to come first.
    loadFromSettings();
    updateOverride();
    syncPanel();
    if (m_view) {
        m_view->setZoomMode(ImageView::Fit);
        m_view->setFocus();
    }
}

void CropTool::deactivate()
{
    if (m_active) {
        m_dragHandle = Handle::None;
        // Commits while the override is still in place. When the override is lifted below, the
        // view falls back to settings that already hold the same crop.
        commit();
        m_levelMode = false;
        m_levelDrawing = false;
        if (m_session) {
            m_session->setCropOverride(std::nullopt);
            m_session->setUncropped(false);
        }
        syncPanel();
    }
    DevelopTool::deactivate();
}

bool CropTool::command(const QString &name)
{
    if (name == QLatin1String("overlay")) {
        // Wraps from the last of the five guides to the first: 4 + 1 = 5, and 5 % 5 = 0.
        m_guide = Guide((int(m_guide) + 1) % 5);
        syncPanel();
        Q_EMIT hintChanged();
        updateView();
        return true;
    }
    if (name == QLatin1String("swap")) {
        swapAspect();
        return true;
    }
    return false;
}

// A crop that is not enabled is written as the full frame, whatever m_rect holds, and an unlocked
// aspect as 0, although m_aspect may still hold a ratio.
Crop CropTool::currentCrop() const
{
    Crop c = m_crop;
    c.enabled = m_enabled;
    if (m_enabled) {
        c.left = m_rect.left();
        c.top = m_rect.top();
        c.right = m_rect.right();
        c.bottom = m_rect.bottom();
    } else {
        c.left = 0.0;
        c.top = 0.0;
        c.right = 1.0;
        c.bottom = 1.0;
    }
    c.aspectRatio = m_aspectLocked ? m_aspect : 0.0;
    return c;
}

Crop CropTool::normalised(const Crop &crop)
{
    // The same steps as loading into the working state and assembling it
    // again, so a crop read and not touched compares equal to its assembly.
    Crop c = crop;
    if (c.enabled) {
        // QRectF stores a corner and a size, so right() is computed as left + (right - left) and
        // can differ from the stored number in its last bit. The same round trip here keeps the
        // comparisons with currentCrop exact.
        const QRectF r = spanned(crop.left, crop.top, crop.right, crop.bottom);
        c.left = r.left();
        c.top = r.top();
        c.right = r.right();
        c.bottom = r.bottom();
    } else {
        c.left = 0.0;
        c.top = 0.0;
        c.right = 1.0;
        c.bottom = 1.0;
    }
    // Negative and NaN ratios fail the test and become 0, as they do in loadFromSettings.
    c.aspectRatio = crop.aspectRatio > 0.0 ? crop.aspectRatio : 0.0;
    return c;
}

void CropTool::updateOverride()
{
    if (m_active && m_session)
        m_session->setCropOverride(currentCrop());
}

void CropTool::loadFromSettings()
{
    const Crop stored = m_session ? m_session->settings().crop : Crop();
    m_crop = stored;
    m_committed = normalised(stored);
    m_enabled = stored.enabled;
    m_aspectLocked = stored.aspectRatio > 0.0;
    m_aspect = m_aspectLocked ? stored.aspectRatio : 0.0;
    // Without a stored crop the frame starts at the plan's automatic rectangle, but m_enabled
    // stays false. Opening the tool and leaving it untouched therefore commits nothing.
    m_rect = m_enabled ? spanned(stored.left, stored.top, stored.right, stored.bottom) : workingPlan().autoCropRect();
    m_levelDrawing = false;
    m_dragHandle = Handle::None;
}

void CropTool::reloadAndSync()
{
    loadFromSettings();
    updateOverride();
    syncPanel();
}

void CropTool::onSettingsChanged(const DevelopSettings &settings)
{
    // Counted before the early returns, so the serial also moves for the tool's own commits and
    // while it is inactive.
    ++m_settingsSerial;
    // The change signal of the tool's own commit can arrive before m_committed is updated and
    // would look like a foreign change.
    if (!m_active || m_committing)
        return;
    // An edit to some other setting leaves the stored crop equal to m_committed, so a crop still
    // being worked on survives it. Only a changed crop, such as one restored by undo, replaces the
    // working state.
    if (normalised(settings.crop) == m_committed)
        return;
    reloadAndSync();
    updateView();
}

// The common end of the operations that alter the crop. The override and panel are brought up to
// date before cropChanged goes out, so its receivers find both current.
void CropTool::finishChange()
{
    updateOverride();
    syncPanel();
    Q_EMIT cropChanged();
    updateView();
}

bool CropTool::commit()
{
    if (!m_session || m_session->photo() == 0)
        return false;
    const Crop c = currentCrop();
    // Prevents an edit that changes nothing, for instance when deactivate follows Done.
    if (c == m_committed)
        return false;
    m_committing = true;
    const bool written = m_session->applyEdit([c](DevelopSettings &settings) { settings.crop = c; }, tr("Crop"));
    m_committing = false;
    m_committed = c;
    updateOverride();
    return written;
}

void CropTool::setAngle(double angle)
{
    if (!std::isfinite(angle))
        return;
    const double a = std::clamp(angle, -kMaxAngle, kMaxAngle);
    // Treats angles that differ only by rounding as equal. The offset of 100 keeps the relative
    // tolerance usable around zero: for an angle of 0 it is 1e-10 instead of 0.
    if (std::abs((a + 100.0) - (m_crop.angle + 100.0)) <= 1e-12 * std::abs(a + 100.0))
        return;
    m_crop.angle = a;
    fitRect();
    finishChange();
}

void CropTool::rotate(bool clockwise)
{
    int step = clockwise ? 90 : -90;
    // With exactly one flip the picture is mirrored, and a turn seen as clockwise is anticlockwise
    // beneath the mirror. Two flips cancel out in this respect.
    if (m_crop.flipHorizontal != m_crop.flipVertical)
        step = -step;
    // The remainder of a negative number is negative in C++, hence the added 360: 0 - 90 gives
    // -90, then 270.
    m_crop.orientation = (((m_crop.orientation + step) % 360) + 360) % 360;
    const QRectF r = m_rect;
    // A clockwise turn takes the point (x, y) to (1 - y, x). A frame with left 0.1, top 0.2, right
    // 0.5, bottom 0.8 becomes left 0.2, top 0.1, right 0.8, bottom 0.5.
    m_rect = clockwise ? spanned(1.0 - r.bottom(), r.left(), 1.0 - r.top(), r.right())
                       : spanned(r.top(), 1.0 - r.right(), r.bottom(), 1.0 - r.left());
    // Width and height have changed places, so 1.5 becomes 0.667. This is done for an unlocked
    // ratio too, so that it keeps matching the frame.
    if (m_aspect > 0.0)
        m_aspect = 1.0 / m_aspect;
    fitRect();
    finishChange();
}

void CropTool::flip(bool horizontal)
{
    const QRectF r = m_rect;
    if (horizontal) {
        m_crop.flipHorizontal = !m_crop.flipHorizontal;
        // The edges swap roles as they are mirrored: left 0.1 and right 0.5 become left 0.5 and
        // right 0.9.
        m_rect = spanned(1.0 - r.right(), r.top(), 1.0 - r.left(), r.bottom());
    } else {
        m_crop.flipVertical = !m_crop.flipVertical;
        m_rect = spanned(r.left(), 1.0 - r.bottom(), r.right(), 1.0 - r.top());
    }
    // Mirroring reverses the sense of the angle. Adding 0.0 turns the -0.0 that comes from
    // negating zero into a plain 0.
    m_crop.angle = -m_crop.angle + 0.0;
    fitRect();
    finishChange();
}

// Takes a pixel ratio. Zero, negative and non-finite values clear the aspect and the lock and
// leave the frame as it is.
void CropTool::setAspect(double ratio, bool lock)
{
    if (!std::isfinite(ratio))
        ratio = 0.0;
    ratio = std::max(ratio, 0.0);
    m_aspect = ratio;
    m_aspectLocked = lock && ratio > 0.0;
    if (ratio > 0.0) {
        const QSizeF s = transformedSize();
        // Converts the pixel ratio into one between fractions. In a 6000 by 4000 picture a ratio
        // of 1 gives k = 0.667, so a full frame becomes 0.667 wide and 1 high, which is 4000 by
        // 4000 pixels.
        const double k = s.height() * ratio / s.width();
        QRectF r = m_rect;
        if (k > 0.0) {
            // The largest frame of the ratio that fits in the present one, so this step never
            // makes it wider or higher.
            const double w = std::min(m_rect.width(), m_rect.height() * k);
            r = QRectF(0.0, 0.0, w, w / k);
            r.moveCenter(m_rect.center());
        }
        if (m_constrain && !isInsideImage(r)) {
            const QRectF fitted = workingPlan().maxCropRect(r.center(), m_aspect);
            if (fitted.isValid() && fitted.width() > 0.0)
                r = fitted;
        }
        m_rect = r;
        m_enabled = true;
    }
    finishChange();
}

void CropTool::swapAspect()
{
    const double before = rectAspect();
    // Written as a negation so that NaN is turned away along with zero.
    if (!(before > 0.0))
        return;
    const QSizeF s = transformedSize();
    const double W = s.width();
    const double H = s.height();
    const double rw = m_rect.width();
    const double rh = m_rect.height();
    // Swapping pixel sides can overrun the picture, so both are scaled alike. A full frame of 6000
    // by 4000 would become 0.667 by 1.5; the scale 0.667 makes it 0.444 by 1, or 2667 by 4000
    // pixels.
    const double scale = std::min({1.0, 1.0 / (rw * W / H), 1.0 / (rh * H / W)});
    QRectF r(0.0, 0.0, rh * H / W * scale, rw * W / H * scale);
    r.moveCenter(m_rect.center());
    // After scaling neither side is longer than 1, so sliding the frame is enough to bring it back
    // between 0 and 1 without changing its shape.
    if (r.left() < 0.0)
        r.moveLeft(0.0);
    if (r.top() < 0.0)
        r.moveTop(0.0);
    if (r.right() > 1.0)
        r.moveRight(1.0);
    if (r.bottom() > 1.0)
        r.moveBottom(1.0);
    // Lying between 0 and 1 does not by itself satisfy isInsideImage, so the constraint is checked
    // separately, with the swapped ratio.
    if (m_constrain && !isInsideImage(r)) {
        const QRectF fitted = workingPlan().maxCropRect(r.center(), 1.0 / before);
        if (fitted.isValid() && fitted.width() > 0.0)
            r = fitted;
    }
    m_rect = r;
    m_enabled = true;
    if (m_aspect > 0.0)
        m_aspect = 1.0 / m_aspect;
    finishChange();
}

// Drops the turns, flips and angle along with the frame, but keeps the guide, constraint and level
// mode. The photo's settings change only at the next commit.
void CropTool::reset()
{
    m_crop = Crop();
    m_enabled = false;
    m_aspectLocked = false;
    m_aspect = 0.0;
    m_rect = QRectF(0.0, 0.0, 1.0, 1.0);
    finishChange();
}

void CropTool::setAspectLocked(bool locked)
{
    if (locked == m_aspectLocked)
        return;
    // Locks to the shape the frame already has, so the frame need not move.
    if (locked)
        m_aspect = rectAspect();
    m_aspectLocked = locked;
    updateOverride();
    syncPanel();
    Q_EMIT cropChanged();
}

void CropTool::setLevelMode(bool on)
{
    if (on == m_levelMode)
        return;
    m_levelMode = on;
    // Cleared in both directions, so a half-drawn line never outlives a change of mode.
    m_levelDrawing = false;
    syncPanel();
    updateView();
}

void CropTool::setGuide(Guide guide)
{
    if (guide == m_guide || int(guide) < 0 || int(guide) > 4)
        return;
    m_guide = guide;
    syncPanel();
    Q_EMIT hintChanged();
    updateView();
}

void CropTool::setConstrain(bool on)
{
    if (on == m_constrain)
        return;
    m_constrain = on;
    // Switching the constraint on may have to refit the frame; switching it off leaves the frame
    // where it is.
    if (on)
        fitRect();
    finishChange();
}

void CropTool::setTextPrompt(TextPrompt prompt)
{
    // An empty prompt restores the standard dialog, so m_prompt can be called without a check.
    m_prompt = prompt ? std::move(prompt) : TextPrompt(runTextDialog);
}

std::optional<double> CropTool::parseRatio(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[:xX/]"));
    // Needs exactly two parts: "16x9" and "3 : 2" pass, "1.5" and "3:2:1" do not.
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    // Numbers use a decimal point whatever the user's locale. Rejecting group separators keeps
    // "1,500" from being read as 1500.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool okWidth = false;
    bool okHeight = false;
    const double width = c.toDouble(parts[0].trimmed(), &okWidth);
    const double height = c.toDouble(parts[1].trimmed(), &okHeight);
    if (!okWidth || !okHeight || !std::isfinite(width) || !std::isfinite(height) || !(width > 0.0)
        || !(height > 0.0))
        return std::nullopt;
    const double ratio = width / height;
    // Checked again because dividing two finite numbers can still overflow. Ratios beyond 100 to 1
    // either way are refused.
    if (!std::isfinite(ratio) || ratio < 0.01 || ratio > 100.0)
        return std::nullopt;
    return ratio;
}

void CropTool::applyAspectPreset(int index)
{
    const QList<AspectPreset> presets = aspectPresets();
    if (index < 0 || index >= presets.size())
        return;
    m_aspectPreset = index;
    double r = presets[index].ratio;
    const QSizeF s = transformedSize();
    const double W = s.width();
    const double H = s.height();
    if (r == -1.0) {
        r = W / H;
    } else if (r == -2.0) {
        const Crop &c = m_committed;
        const double height = c.bottom - c.top;
        // The committed fractions are turned into pixels: half the width and the full height of
        // 6000 by 4000 give 3000 / 4000 = 0.75. A disabled or empty crop falls back to the
        // picture's ratio.
        r = c.enabled && height > 0.0 && c.right > c.left ? W * (c.right - c.left) / (H * height) : W / H;
    } else if (r == -3.0) {
        QWidget *parent = m_panel ? m_panel->window() : nullptr;
        const std::optional<QString> answer =
            m_prompt(parent, tr("Custom Aspect Ratio"), tr("Width : height (for example 3 : 2 or 2.39 : 1)"),
                     QStringLiteral("3 : 2"));
        if (answer) {
            if (const std::optional<double> ratio = parseRatio(*answer))
                setAspect(*ratio, true);
        }
        // Runs after a cancelled or unreadable answer too, when setAspect was not called and the
        // panel would otherwise not be refreshed.
        syncPanel();
        return;
    } else if (r > 0.0 && rectAspect() < 1.0) {
        // Fixed ratios are long over short, in the crop's own orientation.
        r = 1.0 / r;
    }
    // For a tall frame the 2 : 3 preset arrives here as 0.667, otherwise as 1.5. The ratios of
    // Original and As Shot are used as computed, without that inversion.
    setAspect(r, true);
}

void CropTool::syncPanel()
{
    if (m_panel)
        m_panel->sync();
}

// Creates the panel on first request, without a parent; the caller places it. The pointer has to
// be stored before syncPanel, which does nothing while there is no panel.
QWidget *CropTool::optionsPanel()
{
    if (!m_panel) {
        m_panel = new CropOptionsPanel(this);
        syncPanel();
    }
    return m_panel.data();
}

} // namespace pk::ui
