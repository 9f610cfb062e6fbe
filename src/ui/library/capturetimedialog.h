// The dialog that asks how to change the capture time of the photos a
// Library command acts on: set a date and time, shift by hours, or correct
// a time zone.
#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace pk::ui {

// What the user chose. Mode 0 sets every photo to time (a wall clock marked
// UTC), mode 1 shifts by hours, mode 2 corrects a time zone by whole hours.
struct CaptureTimeChange
{
    int mode = 1;
    QDateTime time;
    double hours = 0.0;
};

// Collects a CaptureTimeChange; the caller changes the photos. Capture times
// are wall clocks: the active time is shown from its own date and time, never
// converted to local time. GUI thread only; run with exec and read result()
// when it returns Accepted.
class CaptureTimeDialog : public QDialog
{
    Q_OBJECT

public:
    // activeTime: the active photo's capture time (invalid when it has none);
    // count: the number of photos that will change.
    CaptureTimeDialog(const QDateTime &activeTime, int count, QWidget *parent = nullptr);

    CaptureTimeChange result() const;

public Q_SLOTS:
    // Enables the chosen row's editor only and writes the preview line.
    void updatePreview();

private:
    QDateTime m_active; // the wall clock marked UTC; invalid when none
    QRadioButton *m_setButton = nullptr;
    QRadioButton *m_shiftButton = nullptr;
    QRadioButton *m_zoneButton = nullptr;
    QDateTimeEdit *m_timeEdit = nullptr;
    QDoubleSpinBox *m_hoursSpin = nullptr;
    QSpinBox *m_zoneSpin = nullptr;
    QLabel *m_preview = nullptr;
};

} // namespace pk::ui
