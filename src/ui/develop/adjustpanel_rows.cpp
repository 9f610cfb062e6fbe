// The adjustment panel's slider rows and the edit gestures of its continuous
// controls: a gesture opens an edit on the session, applies every value live
// and commits one step at its end; plus hover tracking with its keyboard
// nudge and the drag of the histogram's tone zones.
#include "ui/develop/adjustpanel.h"

#include "develop/settings/settingskeys.h"
#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/theme/theme.h"
#include "ui/widgets/huebandbuttons.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;

namespace {

QGradientStops gradientOf(const SliderDef &def)
{
    switch (def.gradient) {
    case TemperatureGradient:
        return SliderRow::temperatureStops();
    case TintGradient:
        return SliderRow::tintStops();
    case BandHueGradient:
    case BandSaturationGradient:
    case BandLuminanceGradient:
        return HueBandButtons::bandStops(def.band, def.gradient - BandHueGradient);
    case HueCircleGradient:
        return SliderRow::hueStops();
    case NoGradient:
        break;
    }
    return {};
}

bool altHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

} // namespace

void AdjustPanel::addGroup(QBoxLayout *layout, const QString &section, const QString &group)
{
    for (const SliderDef &def : sliderDefs()) {
        if (def.section == section && def.group == group)
            addSlider(static_cast<QVBoxLayout *>(layout), def.id);
    }
}

SliderRow *AdjustPanel::addSlider(QVBoxLayout *layout, const QString &sliderId)
{
    const SliderDef *def = findSliderDef(sliderId);
    auto *row = new SliderRow(def->label);
    row->setObjectName(QStringLiteral("slider.") + sliderId);
    row->setRange(def->min, def->max);
    row->setDecimals(def->decimals);
    row->setStep(def->step);
    row->setShowPlusSign(def->showPlusSign);
    row->setGradient(gradientOf(*def));
    const bool transform = def->section == QLatin1String("transform");
    const bool masking = def->id == QLatin1String("detail.sharpenMasking");

    connect(row, &SliderRow::editingStarted, this, [this, transform, masking] {
        m_session->beginEdit();
        if (transform)
            Q_EMIT transformGesture(true);
        if (masking)
            m_session->setMaskPreview(altHeld());
    });
    // Alt is read at every value, so Alt pressed once the drag has begun
    // works where the window manager takes Alt+press.
    connect(row, &SliderRow::valueChanged, this, [this, def, masking](double value) {
        if (masking)
            m_session->setMaskPreview(altHeld());
        auto set = def->set;
        m_session->applyLive([set, value](DevelopSettings &s) { set(s, value); });
    });
    connect(row, &SliderRow::editingFinished, this, [this, transform, masking] {
        m_session->commitEdit(QString());
        if (transform)
            Q_EMIT transformGesture(false);
        if (masking)
            m_session->setMaskPreview(false);
    });
    row->installEventFilter(this);
    row->setProperty("sliderId", sliderId);
    layout->addWidget(row);
    m_sliders.insert(sliderId, row);
    return row;
}

QWidget *AdjustPanel::captionRow(const QString &title, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 2);
    layout->setSpacing(4);
    auto *label = new QLabel(title, row);
    label->setFont(Theme::boldFont());
    layout->addWidget(label);
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

bool AdjustPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        m_hoveredSliderId = watched->property("sliderId").toString();
    } else if (event->type() == QEvent::Leave) {
        // A Leave that arrives after the next row's Enter keeps the new row.
        if (watched->property("sliderId").toString() == m_hoveredSliderId)
            m_hoveredSliderId.clear();
    }
    return QWidget::eventFilter(watched, event);
}

bool AdjustPanel::nudgeHovered(int steps)
{
    SliderRow *row = m_sliders.value(m_hoveredSliderId);
    if (!row || m_session->photo() == 0 || steps == 0)
        return false;
    const SliderDef *def = findSliderDef(m_hoveredSliderId);
    const double value = std::max(std::min(row->value() + steps * row->step(), row->maximum()), row->minimum());
    if (!def) {
        // Of the rows without a definition only Temp and Tint edit.
        if (row != m_temperatureRow && row != m_tintRow)
            return false;
        m_session->beginEdit();
        editWhiteBalance(row == m_temperatureRow, value);
        m_session->commitEdit(QString());
        return true;
    }
    auto set = def->set;
    m_session->applyEdit([set, value](DevelopSettings &s) { set(s, value); }, QString());
    return true;
}

void AdjustPanel::onZoneDragStarted(HistogramWidget::Zone zone)
{
    Q_UNUSED(zone);
    m_zoneDragStart = m_session->settings();
    m_session->beginEdit();
}

void AdjustPanel::onZoneDragged(HistogramWidget::Zone zone, double delta)
{
    using pk::develop::globalKeys;
    using pk::develop::keyRow;
    // Every position is measured from the start of the drag, so the value
    // never drifts with the number of moves. A drag across the whole
    // histogram moves a tone zone through its whole range and exposure by
    // half of its own; the value is rounded to its row's decimals and kept
    // within its row's range.
    const DevelopSettings &start = m_zoneDragStart;
    const auto drag = [this, &start, delta](const pk::develop::SettingKey<DevelopSettings> &row, double perWidth) {
        const double scale = std::pow(10.0, row.decimals);
        const double v = std::clamp(std::round((start.*row.field + delta * perWidth) * scale) / scale, row.minimum,
                                    row.maximum);
        m_session->applyLive([field = row.field, v](DevelopSettings &s) { s.*field = v; });
    };
    constexpr double kToneWidth = 200.0;
    constexpr double kExposureWidth = 5.0;
    switch (zone) {
    case HistogramWidget::Blacks:
        drag(keyRow(globalKeys, &DevelopSettings::blacks), kToneWidth);
        break;
    case HistogramWidget::Shadows:
        drag(keyRow(globalKeys, &DevelopSettings::shadows), kToneWidth);
        break;
    case HistogramWidget::Exposure:
        drag(keyRow(globalKeys, &DevelopSettings::exposure), kExposureWidth);
        break;
    case HistogramWidget::Highlights:
        drag(keyRow(globalKeys, &DevelopSettings::highlights), kToneWidth);
        break;
    case HistogramWidget::Whites:
        drag(keyRow(globalKeys, &DevelopSettings::whites), kToneWidth);
        break;
    default:
        break;
    }
}

void AdjustPanel::onZoneDragFinished(HistogramWidget::Zone zone)
{
    Q_UNUSED(zone);
    m_session->commitEdit(QString());
}

} // namespace pk::ui
