// The capture-time dialog. Every time here is a wall clock held as UTC so
// that neither the editor nor the preview ever moves it by the local zone.
#include "capturetimedialog.h"

#include "dialogbuttons.h"
#include "librarytexts.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace pk::ui {

namespace {

// Offers three exclusive ways to change a capture time and previews the chosen one on the active
// photo. Each edit or switch of mode runs updatePreview, which recomputes everything from the
// widgets, and result reads the same widgets when the caller asks. The two must pick the mode
// alike, or the preview would promise a different change from the one returned.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime wallClock(const QDateTime &time)
{
    // Relabels the date and time fields instead of converting them: 14:30 in a zone two hours
    // ahead of UTC stays 14:30, where toUTC would give 12:30.
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

} // namespace

CaptureTimeDialog::CaptureTimeDialog(const QDateTime &activeTime, int count, QWidget *parent)
    : QDialog(parent)
    , m_active(activeTime.isValid() ? wallClock(activeTime) : QDateTime())
{
    setWindowTitle(tr("Edit Capture Time"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *explanation = new QLabel(tr("Change the capture time of %1. The original files are not touched; the new "
                                      "time is written with the metadata.")
                                       .arg(photoCountText(count)),
                                   this);
    explanation->setObjectName(QStringLiteral("captureTimeText"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    m_setButton = new QRadioButton(tr("Set to a date and time"), this);
    m_setButton->setObjectName(QStringLiteral("captureTimeSet"));
    m_timeEdit = new QDateTimeEdit(this);
    m_timeEdit->setObjectName(QStringLiteral("captureTimeEdit"));
    m_timeEdit->setDisplayFormat(kTimeFormat);
    m_timeEdit->setCalendarPopup(true);
    // Qt 6.4 has no setTimeZone here; the UTC spec keeps the wall clock.
    m_timeEdit->setTimeSpec(Qt::UTC);
    // Without an active time the editor starts at the current local clock reading, so the Set row
    // still has a sensible start.
    m_timeEdit->setDateTime(m_active.isValid() ? m_active : wallClock(QDateTime::currentDateTime()));
    grid->addWidget(m_setButton, 0, 0);
    grid->addWidget(m_timeEdit, 0, 1);

    m_shiftButton = new QRadioButton(tr("Shift by hours"), this);
    m_shiftButton->setObjectName(QStringLiteral("captureTimeShift"));
    m_hoursSpin = new QDoubleSpinBox(this);
    m_hoursSpin->setObjectName(QStringLiteral("captureTimeHours"));
    // 87600 hours are 3650 days, about ten years either way. Two decimals make the finest step
    // 0.01 h, which is 36 seconds.
    m_hoursSpin->setRange(-87600.0, 87600.0);
    m_hoursSpin->setDecimals(2);
    m_hoursSpin->setSingleStep(1.0);
    m_hoursSpin->setSuffix(tr(" h"));
    grid->addWidget(m_shiftButton, 1, 0);
    grid->addWidget(m_hoursSpin, 1, 1);

    m_zoneButton = new QRadioButton(tr("Time zone correction"), this);
    m_zoneButton->setObjectName(QStringLiteral("captureTimeZone"));
    m_zoneSpin = new QSpinBox(this);
    m_zoneSpin->setObjectName(QStringLiteral("captureTimeOffset"));
    m_zoneSpin->setRange(-14, 14);
    m_zoneSpin->setPrefix(tr("UTC offset change "));
    m_zoneSpin->setSuffix(tr(" h"));
    grid->addWidget(m_zoneButton, 2, 0);
    grid->addWidget(m_zoneSpin, 2, 1);
    layout->addLayout(grid);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("captureTimePreview"));
    layout->addWidget(m_preview);
    layout->addWidget(makeButtonBox(this, tr("Change")));

    // The radio buttons share this parent, so Qt keeps them exclusive. Checking one before the
    // connections are made keeps the slot from running during setup; the call at the end then sets
    // the first enabled states and preview.
    m_shiftButton->setChecked(true);
    for (QRadioButton *button : {m_setButton, m_shiftButton, m_zoneButton})
        connect(button, &QRadioButton::toggled, this, &CaptureTimeDialog::updatePreview);
    connect(m_timeEdit, &QDateTimeEdit::dateTimeChanged, this, &CaptureTimeDialog::updatePreview);
    connect(m_hoursSpin, &QDoubleSpinBox::valueChanged, this, &CaptureTimeDialog::updatePreview);
    connect(m_zoneSpin, &QSpinBox::valueChanged, this, &CaptureTimeDialog::updatePreview);
    updatePreview();
}

void CaptureTimeDialog::updatePreview()
{
    m_timeEdit->setEnabled(m_setButton->isChecked());
    m_hoursSpin->setEnabled(m_shiftButton->isChecked());
    m_zoneSpin->setEnabled(m_zoneButton->isChecked());
    // Only the preview depends on the active time. The editors are already enabled above, and
    // result still returns the chosen change.
    if (!m_active.isValid()) {
        m_preview->setText(tr("The active photo has no capture time."));
        return;
    }
    QDateTime next;
    if (m_setButton->isChecked()) {
        next = wallClock(m_timeEdit->dateTime());
    } else {
        const double hours = m_zoneButton->isChecked() ? double(m_zoneSpin->value()) : m_hoursSpin->value();
        // The fraction is rounded to whole seconds, so binary error in the product cannot drop
        // one. With 1.5 h the shift is 5400 seconds, and 23:30:00 becomes 01:00:00 the next day.
        // In UTC no daylight saving jump can alter that.
        next = m_active.addSecs(std::llround(hours * 3600.0));
    }
    m_preview->setText(tr("Active photo: %1  →  %2").arg(m_active.toString(kTimeFormat), next.toString(kTimeFormat)));
}

// Fills only the field its mode uses: mode 0 leaves hours at 0, and modes 1 and 2 leave time
// invalid, so a caller must check mode first.
CaptureTimeChange CaptureTimeDialog::result() const
{
    CaptureTimeChange change;
    if (m_setButton->isChecked()) {
        change.mode = 0;
        change.time = wallClock(m_timeEdit->dateTime());
    } else if (m_zoneButton->isChecked()) {
        change.mode = 2;
        change.hours = m_zoneSpin->value();
    } else {
        change.mode = 1;
        change.hours = m_hoursSpin->value();
    }
    return change;
}

} // namespace pk::ui
