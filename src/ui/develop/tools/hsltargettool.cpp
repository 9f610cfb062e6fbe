// The targeted adjustment's band weights and drag.
#include "hsltargettool.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Treatment;

namespace {

// Turns a vertical drag on the picture into new values for the hue bands near the colour under the
// press. The press samples that colour, fixes the band weights, copies the settings and opens a
// session edit. Moves recompute the values from that copy, and the release or Escape closes the
// edit. The centres below are hues in degrees, and their order is the index order shared by the
// weights, the HSL bands and the black-and-white mix.
constexpr std::array<double, 8> kBandCentres{0.0, 30.0, 58.0, 120.0, 180.0, 225.0, 270.0, 315.0};

} // namespace

HslTargetTool::HslTargetTool(DevelopSession *session, QObject *parent)
    : DevelopTool(session, parent)
{
}

QString HslTargetTool::id() const
{
    return QStringLiteral("hslTarget");
}

QString HslTargetTool::title() const
{
    return tr("Targeted Adjustment");
}

QString HslTargetTool::hint() const
{
    return tr("Drag up or down on a colour in the picture");
}

void HslTargetTool::setChannel(Channel channel)
{
    m_channel = channel;
}

HslTargetTool::Channel HslTargetTool::channel() const
{
    return m_channel;
}

bool HslTargetTool::isDragging() const
{
    return m_dragging;
}

const HslTargetTool::Weights &HslTargetTool::weights() const
{
    return m_weights;
}

// One pass keeps the two smallest distances. A hue of 40 is 10 from the band at 30 and 18 from the
// one at 58, so they get 18/28 = 0.64 and 10/28 = 0.36. Expects a hue from 0 to 360.
HslTargetTool::Weights HslTargetTool::hueWeights(double h)
{
    Weights weights{};
    int nearest = 0;
    int second = 1;
    double dn = 1e9;
    double dm = 1e9;
    for (int b = 0; b < 8; ++b) {
        const double diff = std::abs(h - kBandCentres[b]);
        // Takes the shorter way round the circle: 350 is 10 from the band at 0, not 350.
        const double distance = std::min(diff, 360.0 - diff);
        if (distance < dn) {
            second = nearest;
            dm = dn;
            nearest = b;
            dn = distance;
        } else if (distance < dm) {
            second = b;
            dm = distance;
        }
    }
    if (dn + dm < 1e-9) {
        weights[nearest] = 1.0;
    } else {
        // Each band gets the other's distance as its share, so the two weights add up to 1.
        weights[nearest] = dm / (dn + dm);
        weights[second] = dn / (dn + dm);
    }
    return weights;
}

bool HslTargetTool::mousePress(QMouseEvent *event, ImageView &view)
{
    if (event->button() != Qt::LeftButton || !m_session || m_session->photo() == 0)
        return false;
    const QColor c = m_session->colorAt(view.widgetToImage(event->position()));
    if (!c.isValid())
        return false;
    m_weights.fill(0.0);
    // A nearly grey colour has no dependable hue, so its weights stay 0.
    if (c.hsvSaturationF() >= 0.02)
        m_weights = hueWeights(std::max(0.0, double(c.hsvHueF())) * 360.0);
    const bool mono = m_session->settings().treatment == Treatment::BlackWhite;
    // The mix acts on greys too, so a colour without weights gets an equal eighth per band: 80
    // pixels of travel move each by 10.
    if ((m_channel == BwMix || mono) && std::none_of(m_weights.begin(), m_weights.end(), [](double w) { return w > 0.0; }))
        m_weights.fill(0.125);
    m_pressPos = event->position();
    m_startSettings = m_session->settings();
    m_dragging = true;
    m_session->beginEdit();
    return true;
}

bool HslTargetTool::mouseMove(QMouseEvent *event, ImageView &)
{
    if (!m_dragging)
        return false;
    // Widget y grows downwards, so dragging up gives a positive change.
    const double dy = m_pressPos.y() - event->position().y();
    const Channel target = m_startSettings.treatment == Treatment::BlackWhite ? BwMix : m_channel;
    std::array<double, 8> values{};
    for (int b = 0; b < 8; ++b) {
        const pk::develop::HslBand &band = m_startSettings.hsl[b];
        const double start = target == Hue          ? band.hue
                             : target == Saturation ? band.saturation
                             : target == Luminance  ? band.luminance
                                                    : m_startSettings.bwMix[b];
        // Works from the value at the press, so steps do not add up and returning to the press
        // point restores it. With weight 0.6, a travel of 25 adds 15, and 90 stops at 100.
        values[b] = std::clamp(start + std::round(m_weights[b] * dy), -100.0, 100.0);
    }
    m_session->applyLive([target, values](DevelopSettings &settings) {
        for (int b = 0; b < 8; ++b) {
            switch (target) {
            case Hue:
                settings.hsl[b].hue = values[b];
                break;
            case Saturation:
                settings.hsl[b].saturation = values[b];
                break;
            case Luminance:
                settings.hsl[b].luminance = values[b];
                break;
            case BwMix:
                settings.bwMix[b] = values[b];
                break;
            }
        }
    });
    return true;
}

bool HslTargetTool::mouseRelease(QMouseEvent *event, ImageView &)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    if (m_session)
        m_session->commitEdit(QString());
    return true;
}

bool HslTargetTool::keyPress(QKeyEvent *event, ImageView &)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    if (m_dragging) {
        // With the flag cleared, the button release that follows commits nothing.
        m_dragging = false;
        if (m_session)
            m_session->cancelEdit();
    }
    Q_EMIT closeRequested();
    return true;
}

bool HslTargetTool::cursorAt(const QPointF &, ImageView &, QCursor &cursor)
{
    cursor = QCursor(m_dragging ? Qt::SizeVerCursor : Qt::CrossCursor);
    return true;
}

} // namespace pk::ui
