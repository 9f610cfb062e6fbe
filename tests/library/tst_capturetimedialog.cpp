// The capture-time dialog: its explanation, the preview of the new time for
// each way of changing it, which editor is live, and the result it returns,
// with capture times kept as wall clocks in a time zone other than UTC.
#include "testmain.h"

#include "ui/library/capturetimedialog.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeZone>

using pk::ui::CaptureTimeDialog;

namespace {

// Looks up a descendant by object name and widget type; a name found on another type counts as
// missing too. A miss ends the whole run through qFatal, so callers use the pointer without a
// check.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Reads the label's text at the moment of the call, so a test calls it again after each change it
// makes to the dialog.
QString previewOf(CaptureTimeDialog &dialog)
{
    return child<QLabel>(&dialog, "captureTimePreview")->text();
}

} // namespace

// Each test builds its own dialog on the stack and reaches the editors and labels by object name,
// so the names set in the dialog are part of what these tests rely on. Functions ending in _data
// supply the rows that QtTest feeds to the function of the same name.
class TestCaptureTimeDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void explanation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // One row needs the singular "1 photo", the other the plural "12 photos"; the rest of the
        // sentence stays the same.
        QTest::newRow("one photo") << 1
                                   << "Change the capture time of 1 photo. The original files are not touched; the "
                                      "new time is written with the metadata.";
        QTest::newRow("twelve photos") << 12
                                       << "Change the capture time of 12 photos. The original files are not touched; "
                                          "the new time is written with the metadata.";
    }
    void explanation()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        CaptureTimeDialog dialog(QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC), count);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Capture Time"));
        QCOMPARE(child<QLabel>(&dialog, "captureTimeText")->text(), text);
        auto *box = dialog.findChild<QDialogButtonBox *>();
        // Found by type alone, the box may be null; this check leaves the test before
        // box->button() would dereference it.
        QVERIFY(box);
        QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Change"));
    }

    void withoutCaptureTime()
    {
        // In UTC the local wall clock and the UTC instant read the same, and the range check below
        // could not tell them apart.
        QVERIFY(qEnvironmentVariable("TZ") != QStringLiteral("UTC"));
        // The two clock readings bracket the constructor, so the time the dialog takes for itself
        // must lie between them.
        const QDateTime before = QDateTime::currentDateTime();
        CaptureTimeDialog dialog(QDateTime(), 3);
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime shown = child<QDateTimeEdit>(&dialog, "captureTimeEdit")->dateTime();
        // The local wall clock, marked UTC (not the UTC instant of now).
        QCOMPARE(shown.timeSpec(), Qt::UTC);
        // The lower bound drops its milliseconds: an editor that keeps whole seconds shows
        // 10:00:05.000 for a reading of 10:00:05.700, which would otherwise fall below the bound.
        // The upper bound needs no such step, because cutting milliseconds only makes the shown
        // time earlier.
        const QDateTime lo(before.date(), before.time().addMSecs(-before.time().msec()), Qt::UTC);
        const QDateTime hi(after.date(), after.time(), Qt::UTC);
        QVERIFY2(shown >= lo && shown <= hi, qPrintable(shown.toString(Qt::ISODate)));
        QCOMPARE(previewOf(dialog), QStringLiteral("The active photo has no capture time."));
        // Choosing to set a time makes no difference to the preview, since there is still no old
        // time to put on its left side.
        child<QRadioButton>(&dialog, "captureTimeSet")->setChecked(true);
        QCOMPARE(previewOf(dialog), QStringLiteral("The active photo has no capture time."));
    }

    void preview_data()
    {
        QTest::addColumn<QDateTime>("active");
        QTest::addColumn<QString>("mode"); // shift, zone, set
        // Hours for both shift and zone. The zone editor is a QSpinBox, so preview() casts the
        // amount to int; the set row's amount is not used.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("preview");
        const QDateTime utc(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC);
        // Same clock reading as utc, but another instant when the zone has an offset. At +05:30 a
        // conversion to UTC would show 04:30 in place of 10:00.
        const QDateTime local(QDate(2021, 5, 1), QTime(10, 0), Qt::LocalTime);
        QTest::newRow("shift 1.5 h") << utc << "shift" << 1.5
                                     << QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2021-05-01 11:30:00");
        QTest::newRow("zone -3") << utc << "zone" << -3.0
                                 << QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2021-05-01 07:00:00");
        QTest::newRow("local time stays a wall clock")
            << local << "shift" << 1.5
            << QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2021-05-01 11:30:00");
        // -0.01 h is -36 s, which takes 10:00:00 back to 09:59:24. The hours editor must keep at
        // least two decimals, or the amount would be rounded to 0 on entry.
        QTest::newRow("shift rounds to whole seconds")
            << utc << "shift" << -0.01 << QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2021-05-01 09:59:24");
        QTest::newRow("set") << utc << "set" << 0.0
                             << QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2022-03-04 05:06:07");
    }
    void preview()
    {
        QFETCH(QDateTime, active);
        QFETCH(QString, mode);
        QFETCH(double, amount);
        QFETCH(QString, preview);
        CaptureTimeDialog dialog(active, 1);
        // Before any edit both sides show the same time, so a difference found later comes from
        // the change made below.
        QCOMPARE(previewOf(dialog), QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2021-05-01 10:00:00"));
        // No radio button is touched here, because shift is the mode a new dialog starts in;
        // modes() checks that.
        if (mode == QLatin1String("shift")) {
            child<QDoubleSpinBox>(&dialog, "captureTimeHours")->setValue(amount);
        } else if (mode == QLatin1String("zone")) {
            child<QRadioButton>(&dialog, "captureTimeZone")->setChecked(true);
            child<QSpinBox>(&dialog, "captureTimeOffset")->setValue(int(amount));
        } else {
            child<QRadioButton>(&dialog, "captureTimeSet")->setChecked(true);
            child<QDateTimeEdit>(&dialog, "captureTimeEdit")
                ->setDateTime(QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::UTC));
        }
        QCOMPARE(previewOf(dialog), preview);
    }

    void modes_data()
    {
        // The numbers are the values of CaptureTimeChange::mode: 0 sets a time, 1 shifts by hours,
        // 2 moves by a zone offset.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("set") << "captureTimeSet" << 0 << "captureTimeEdit";
        QTest::newRow("shift") << "captureTimeShift" << 1 << "captureTimeHours";
        QTest::newRow("zone") << "captureTimeZone" << 2 << "captureTimeOffset";
    }
    void modes()
    {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(QString, enabled);
        CaptureTimeDialog dialog(QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC), 2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Shift starts chosen.
        QCOMPARE(dialog.result().mode, 1);
        QVERIFY(child<QDoubleSpinBox>(&dialog, "captureTimeHours")->isEnabled());
        QVERIFY(!child<QDateTimeEdit>(&dialog, "captureTimeEdit")->isEnabled());
        // Both amounts are filled in before a mode is clicked, and they differ, so result() has to
        // pick the one that belongs to the mode: 2.25 for shift, 5 for zone.
        child<QDoubleSpinBox>(&dialog, "captureTimeHours")->setValue(2.25);
        child<QSpinBox>(&dialog, "captureTimeOffset")->setValue(5);

        auto *radio = child<QRadioButton>(&dialog, button.toLatin1().constData());
        // Aims near the left edge, where the indicator is. A radio button stretched wider than its
        // text ignores clicks on the empty part, which the centre may be.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QVERIFY(radio->isChecked());
        // Goes through all three editors, so the test fails both when the chosen one is disabled
        // and when another stays live.
        for (const char *name : {"captureTimeEdit", "captureTimeHours", "captureTimeOffset"})
            QCOMPARE(child<QWidget>(&dialog, name)->isEnabled(), enabled == QLatin1String(name));
        const pk::ui::CaptureTimeChange change = dialog.result();
        QCOMPARE(change.mode, mode);
        if (mode == 1)
            QCOMPARE(change.hours, 2.25);
        // The zone offset comes back in hours as well; there is no separate field for it here.
        if (mode == 2)
            QCOMPARE(change.hours, 5.0);
        // The editor was not touched, so the result is the active photo's time that it was filled
        // with.
        if (mode == 0)
            QCOMPARE(change.time, QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC));
    }

    void typedTimeComesBackAsTyped()
    {
        // The offset of +05:30 is what gives the checks below their force: 10:00 in this zone is
        // 04:30 UTC, so a conversion anywhere on the way would show.
        QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("Asia/Kolkata"));
        CaptureTimeDialog dialog(QDateTime(QDate(2021, 5, 1), QTime(10, 0), QTimeZone("Asia/Kolkata")), 1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *set = child<QRadioButton>(&dialog, "captureTimeSet");
        QTest::mouseClick(set, Qt::LeftButton, {}, QPoint(6, set->height() / 2));
        auto *edit = child<QDateTimeEdit>(&dialog, "captureTimeEdit");
        // The zoned active time appears as its own wall clock.
        QCOMPARE(edit->dateTime(), QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC));
        edit->setFocus();
        // Typing replaces only the selected section. Year and hour change, while month, day,
        // minutes and seconds keep the active photo's values.
        edit->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(edit, QStringLiteral("2019"));
        edit->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(edit, QStringLiteral("23"));
        // Enter ends the edit, so the typed text is taken as the editor's value before result() is
        // read.
        QTest::keyClick(edit, Qt::Key_Enter);
        const pk::ui::CaptureTimeChange change = dialog.result();
        QCOMPARE(change.mode, 0);
        // The typed 23:00 is only marked UTC. Converted from the local zone it would come back as
        // 17:30.
        QCOMPARE(change.time.timeSpec(), Qt::UTC);
        QCOMPARE(change.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2019-05-01 23:00:00"));
        QCOMPARE(previewOf(dialog), QStringLiteral("Active photo: 2021-05-01 10:00:00  →  2019-05-01 23:00:00"));
    }

    void buttonsAcceptAndReject_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Change accepts") << true;
        QTest::newRow("Cancel rejects") << false;
    }
    void buttonsAcceptAndReject()
    {
        QFETCH(bool, ok);
        CaptureTimeDialog dialog(QDateTime(), 1);
        dialog.show();
        // The spy has to exist before the click, because finished is emitted while the click is
        // handled; its one argument is the dialog's result code.
        QSignalSpy finished(&dialog, &QDialog::finished);
        auto *box = dialog.findChild<QDialogButtonBox *>();
        QTest::mouseClick(box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
};

PK_TEST_CLASS(TestCaptureTimeDialog)
#include "tst_capturetimedialog.moc"
