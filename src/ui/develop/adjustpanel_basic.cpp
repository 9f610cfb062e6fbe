// The Basic section of the adjustment panel: treatment, white balance with
// its mode box, picker and Temp and Tint rows, and the Tone and Presence
// groups with the automatic tone. White balance is the one adjustment whose
// rows have no slider definition: Temp works in Kelvin for raw photos and on
// a relative scale around the as-shot value for other photos, and every
// change of Temp or Tint makes the mode Custom.
#include "ui/develop/adjustpanel.h"

#include "develop/settings/changetitles.h"
#include "services/developcontroller.h"
#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/theme/icons.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/uihelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Treatment;
using pk::develop::WhiteBalanceMode;

namespace {

// Limits a Kelvin value to kMinKelvin..kMaxKelvin. configureWhiteBalance uses it for the default
// of a raw photo's Temp row and editWhiteBalance for a dragged raw value.
double clampKelvin(double kelvin)
{
    // NaN is tested first because std::clamp would hand it back unchanged: each comparison with
    // NaN is false.
    return std::isnan(kelvin) ? 5500.0 : std::clamp(kelvin, kMinKelvin, kMaxKelvin);
}

} // namespace

// The numbers are WhiteBalanceMode values cast to int. configureWhiteBalance stores them as item
// data, and setWhiteBalanceMode treats 2 to 7 as presets, so a change to the enum's order has to
// be carried through all three places.
QString AdjustPanel::whiteBalanceModeName(int mode)
{
    switch (mode) {
    case 0:
        return tr("As Shot");
    case 1:
        return tr("Auto");
    case 2:
        return tr("Daylight");
    case 3:
        return tr("Cloudy");
    case 4:
        return tr("Shade");
    case 5:
        return tr("Tungsten");
    case 6:
        return tr("Fluorescent");
    case 7:
        return tr("Flash");
    default:
        return tr("Custom");
    }
}

// Creates the controls and connects them, but leaves what depends on the photo open: the mode box
// stays empty and the Temp row gets no range until configureWhiteBalance runs. That method and
// syncBasic use the pointers set here without a null check, so this must run first.
void AdjustPanel::buildBasic()
{
    auto [section, layout] = addSection(QStringLiteral("basic"));
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    auto *treatmentRow = new QHBoxLayout;
    treatmentRow->setContentsMargins(0, 0, 0, 4);
    QLabel *treatmentLabel = makeDimLabel(tr("Treatment"), content);
    treatmentLabel->setFixedWidth(84);
    treatmentRow->addWidget(treatmentLabel);
    m_treatmentControl = new SegmentedControl(content);
    m_treatmentControl->setObjectName(QStringLiteral("develop.treatment"));
    m_treatmentControl->addSegment(tr("Color"), QString(), QString());
    m_treatmentControl->addSegment(tr("Black & White"), QString(), QString());
    treatmentRow->addWidget(m_treatmentControl);
    treatmentRow->addStretch(1);
    layout->addLayout(treatmentRow);

    auto *whiteBalanceRow = new QHBoxLayout;
    whiteBalanceRow->setContentsMargins(0, 0, 0, 2);
    QLabel *whiteBalanceLabel = makeDimLabel(tr("WB"), content);
    whiteBalanceLabel->setFixedWidth(84);
    whiteBalanceRow->addWidget(whiteBalanceLabel);
    m_whiteBalanceBox = new QComboBox(content);
    m_whiteBalanceBox->setObjectName(QStringLiteral("develop.whiteBalance"));
    whiteBalanceRow->addWidget(m_whiteBalanceBox, 1);
    m_whiteBalancePicker = new QToolButton(content);
    m_whiteBalancePicker->setObjectName(QStringLiteral("develop.whiteBalancePicker"));
    m_whiteBalancePicker->setIcon(Icons::icon(QStringLiteral("eyedropper")));
    m_whiteBalancePicker->setToolTip(tr("White Balance Selector (W)"));
    m_whiteBalancePicker->setCheckable(true);
    m_whiteBalancePicker->setAutoRaise(true);
    whiteBalanceRow->addWidget(m_whiteBalancePicker);
    layout->addLayout(whiteBalanceRow);

    m_temperatureRow = addWhiteBalanceRow(layout, QStringLiteral("basic.temperature"), tr("Temp"), true);
    m_temperatureRow->setGradient(SliderRow::temperatureStops());
    // The last argument tells the shared edit handler which of the two values the row changes:
    // true for Temp, false for Tint.
    m_tintRow = addWhiteBalanceRow(layout, QStringLiteral("basic.tint"), tr("Tint"), false);
    m_tintRow->setGradient(SliderRow::tintStops());
    // The Tint range is the same for raw and other photos, so it is set once here, unlike the Temp
    // range. editWhiteBalance clamps to the same limits.
    m_tintRow->setRange(-kMaxTint, kMaxTint);
    m_tintRow->setShowPlusSign(true);

    auto *autoButton = new QPushButton(tr("Auto"));
    autoButton->setObjectName(QStringLiteral("develop.autoTone"));
    autoButton->setToolTip(
        tr("Set exposure, contrast, highlights, shadows, whites, blacks, vibrance and saturation from the picture"));
    layout->addWidget(captionRow(tr("Tone"), autoButton));
    addGroup(layout, QStringLiteral("basic"), QStringLiteral("tone"));
    layout->addWidget(captionRow(tr("Presence")));
    addGroup(layout, QStringLiteral("basic"), QStringLiteral("presence"));

    // The segments were added as Color, then Black & White, so index 1 means black and white;
    // syncBasic relies on the same order. Without a photo setTreatment would return without
    // touching the control, so the handler itself puts the segment back to the settings.
    connect(m_treatmentControl, &SegmentedControl::currentChanged, this, [this](int index) {
        if (m_session->photo() == 0) {
            syncBasic(m_session->settings());
            return;
        }
        setTreatment(index == 1 ? Treatment::BlackWhite : Treatment::Color);
    });
    // QComboBox emits activated for a user's choice alone, so refilling the box or setting its
    // index from code starts no edit. It also fires when the current entry is chosen again, which
    // lets a second Auto measure anew.
    connect(m_whiteBalanceBox, &QComboBox::activated, this, [this](int index) {
        // The mode comes from the item data because positions differ by photo: for a photo that is
        // not raw, the third entry sits at index 2 but carries mode 8.
        setWhiteBalanceMode(WhiteBalanceMode(m_whiteBalanceBox->itemData(index).toInt()));
    });
    // A checkable button has already toggled itself when clicked arrives, so inverting the state
    // restores what was shown before the click. setChecked does not emit clicked, so the handler
    // is not entered again.
    connect(m_whiteBalancePicker, &QToolButton::clicked, this, [this] {
        // The checked state is the module's to set, through setActiveTool.
        m_whiteBalancePicker->setChecked(!m_whiteBalancePicker->isChecked());
        Q_EMIT toolRequested(QStringLiteral("wb"));
    });
    connect(autoButton, &QPushButton::clicked, this, &AdjustPanel::autoTone);
}

// Builds one row whose gesture is a single edit: beginEdit at the start, editWhiteBalance for
// every value, commitEdit at the end. The row is entered in m_sliders under its id, so slider()
// finds it although it does not come from addGroup.
SliderRow *AdjustPanel::addWhiteBalanceRow(QVBoxLayout *layout, const QString &sliderId, const QString &label,
                                           bool temperature)
{
    auto *row = new SliderRow(label);
    row->setObjectName(QStringLiteral("slider.") + sliderId);
    row->setProperty("sliderId", sliderId);
    row->installEventFilter(this);
    connect(row, &SliderRow::editingStarted, this, [this] { m_session->beginEdit(); });
    connect(row, &SliderRow::valueChanged, this,
            [this, temperature](double value) { editWhiteBalance(temperature, value); });
    connect(row, &SliderRow::editingFinished, this, [this] { m_session->commitEdit(QString()); });
    layout->addWidget(row);
    m_sliders.insert(sliderId, row);
    return row;
}

// Adapts the mode box and the row ranges to the current photo. syncBasic must follow, since the
// selected mode and the row values are not restored here, and it depends on both m_isRaw and the
// refilled box.
void AdjustPanel::configureWhiteBalance()
{
    // The photo id is tested first, so the record is not read without a photo; that case is
    // handled like a photo that is not raw.
    m_isRaw = m_session->photo() != 0 && m_session->record().isRaw;
    m_whiteBalanceBox->clear();
    // The light presets 2 to 7 are offered for raw photos alone; other photos get As Shot, Auto
    // and Custom.
    const QList<int> modes = m_isRaw ? QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} : QList<int>{0, 1, 8};
    for (int mode : modes)
        m_whiteBalanceBox->addItem(whiteBalanceModeName(mode), mode);

    // The range first, so that the default and the value are limited to it.
    if (m_isRaw) {
        // A logarithmic scale needs positive bounds, and the row may still hold -100..100 from the
        // photo before. It is therefore made linear, given the Kelvin range and then made
        // logarithmic again.
        m_temperatureRow->setLogarithmic(false);
        m_temperatureRow->setRange(kMinKelvin, kMaxKelvin);
        m_temperatureRow->setLogarithmic(true);
        m_temperatureRow->setShowPlusSign(false);
        // The step is in the row's own unit: two steps are 100 K for a raw photo, but 2 points on
        // the relative scale below.
        m_temperatureRow->setStep(50.0);
        m_temperatureRow->setDefaultValue(clampKelvin(m_session->asShotTemperature()));
    } else {
        // The logarithmic scale of a raw photo must be off before the range gets a negative bound.
        m_temperatureRow->setLogarithmic(false);
        m_temperatureRow->setRange(-100.0, 100.0);
        m_temperatureRow->setShowPlusSign(true);
        m_temperatureRow->setStep(1.0);
        m_temperatureRow->setDefaultValue(0.0);
    }
    m_tintRow->setDefaultValue(m_session->asShotTint());
}

// Shows the settings in the treatment, mode, Temp and Tint controls. The edit methods also call it
// when nothing may have been stored, to take back a choice the control already displays.
void AdjustPanel::syncBasic(const DevelopSettings &settings)
{
    m_treatmentControl->setCurrentIndex(settings.treatment == Treatment::BlackWhite ? 1 : 0);

    // A stored mode may be missing from the box, for example Daylight (2) on a photo that is not
    // raw. It is then displayed as Custom, while the settings keep their mode.
    int index = m_whiteBalanceBox->findData(int(settings.whiteBalance));
    if (index < 0)
        index = m_whiteBalanceBox->findData(int(WhiteBalanceMode::Custom));
    m_whiteBalanceBox->setCurrentIndex(index);

    const double asShot = m_session->asShotTemperature();
    const bool asShotMode = settings.whiteBalance == WhiteBalanceMode::AsShot;
    // In As Shot mode the stored temperature and tint are ignored and the session's values shown
    // instead. Whatever those two fields hold must therefore be replaced when the mode becomes
    // Custom.
    const double kelvin = asShotMode ? asShot : settings.temperature;
    m_temperatureRow->setValue(m_isRaw ? kelvin : kelvinToSlider(kelvin, asShot));
    m_tintRow->setValue(asShotMode ? m_session->asShotTint() : settings.tint);
}

// Applies one value of a Temp or Tint gesture. It opens and commits nothing itself; the row's
// start and end signals do that.
void AdjustPanel::editWhiteBalance(bool temperature, double value)
{
    const double asShotKelvin = m_session->asShotTemperature();
    const double asShotTint = m_session->asShotTint();
    // Copied to a local because naming m_isRaw inside the lambda would capture the panel pointer
    // instead of the value.
    const bool raw = m_isRaw;
    m_session->applyLive([=](DevelopSettings &s) {
        // The value not being dragged keeps what was shown.
        if (s.whiteBalance == WhiteBalanceMode::AsShot) {
            // With As Shot at 5200 K and tint 6, dragging Tint to 10 stores 5200 and 10. Without
            // this step the temperature would jump to whatever the unused field held.
            s.temperature = asShotKelvin;
            s.tint = asShotTint;
        }
        s.whiteBalance = WhiteBalanceMode::Custom;
        // A raw row delivers Kelvin directly; another photo's row delivers a position that is
        // converted relative to the as-shot temperature. A NaN tint becomes 0.
        if (temperature)
            s.temperature = raw ? clampKelvin(value) : sliderToKelvin(value, asShotKelvin);
        else
            s.tint = std::isnan(value) ? 0.0 : std::clamp(value, -kMaxTint, kMaxTint);
    });
}

void AdjustPanel::setWhiteBalanceMode(WhiteBalanceMode mode)
{
    if (m_session->photo() == 0) {
        syncBasic(m_session->settings());
        return;
    }
    // Auto writes no mode here, since the controller stores mode and values together from its
    // measurement.
    if (mode == WhiteBalanceMode::Auto) {
        autoWhiteBalance();
    } else {
        const double asShotKelvin = m_session->asShotTemperature();
        const double asShotTint = m_session->asShotTint();
        m_session->applyEdit(
            [=](DevelopSettings &s) {
                const int m = int(mode);
                if (mode == WhiteBalanceMode::Custom) {
                    // Custom keeps the picture as it is.
                    if (s.whiteBalance == WhiteBalanceMode::AsShot) {
                        s.temperature = asShotKelvin;
                        s.tint = asShotTint;
                    }
                } else if (m >= 2 && m <= 7) {
                    // Presets overwrite both values. As Shot (0) falls through both branches and
                    // changes the mode alone, leaving the stored numbers, which syncBasic does not
                    // read in that mode.
                    const pk::develop::WhiteBalanceValue preset = pk::develop::presetWhiteBalance(mode);
                    s.temperature = preset.temperature;
                    s.tint = preset.tint;
                }
                s.whiteBalance = mode;
            },
            tr("White Balance: %1").arg(whiteBalanceModeName(int(mode))));
    }
    // The box already shows the choice; when nothing was stored (or the
    // automatic measurement failed) it must show the settings again.
    syncBasic(m_session->settings());
}

// Returns early when the treatment is already set, so choosing the same one again adds no step.
void AdjustPanel::setTreatment(Treatment treatment)
{
    if (m_session->photo() == 0 || m_session->settings().treatment == treatment)
        return;
    const QString label = treatment == Treatment::BlackWhite ? tr("Convert to Black & White") : tr("Convert to Color");
    m_session->applyEdit([treatment](DevelopSettings &s) { s.treatment = treatment; }, label);
    // Needed when the call does not come from the segmented control, which then still shows the
    // former treatment.
    syncBasic(m_session->settings());
}

void AdjustPanel::autoTone()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    // The session's target ids are passed rather than the current photo's id, so the automatic
    // tone may reach several photos at once.
    controller->autoTone(m_session->targetIds());
}

void AdjustPanel::autoWhiteBalance()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (!controller || m_session->photo() == 0)
        return;
    controller->autoWhiteBalance(m_session->targetIds());
}

} // namespace pk::ui
