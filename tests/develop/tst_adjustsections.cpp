// The adjustment panel's sections on a real develop session: white balance
// and treatment of the Basic section on JPEGs and DNGs with a known as-shot
// neutral, the tone curve and its presets, the HSL tabs and the automatic
// black-and-white mix on the session's pool, the colour wheels, and the
// check boxes and style box of the last sections. Driven with QTest input
// offscreen and read back from the develop controller's history.
#include "testmain.h"

#include "adjustpanelfixture.h"

#include "catalog/undostack.h"
#include "services/renderservice.h"
#include "ui/develop/detailpreview.h"
#include "ui/develop/sliderdefs.h"
#include "ui/widgets/colorwheelwidget.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/switchbutton.h"
#include "ui/widgets/tonecurvewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cmath>
#include <limits>

using pk::catalog::PhotoId;
using pk::develop::DevelopSettings;
using pk::develop::Treatment;
using pk::develop::WhiteBalanceMode;
using pk::test::DevelopPhoto;
using pk::test::PanelFixture;
using pk::ui::AdjustPanel;
using pk::ui::ColorWheelWidget;
using pk::ui::SegmentedControl;
using pk::ui::SliderRow;
using pk::ui::ToneCurveWidget;

namespace {

// Item order is part of the result, so a comparison with a fixed list fails on a reordered box as
// well as on a missing item.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// toInt() gives 0 for data that is no number, so an item without data would read like As Shot,
// whose number is also 0.
QList<int> itemData(const QComboBox *box)
{
    QList<int> data;
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i).toInt();
    return data;
}

// Chooses an item as the user does with the arrow keys, which activates it.
void chooseItem(QComboBox *box, int index)
{
    // setCurrentIndex() alone does not emit activated(), so the neighbour is selected silently and
    // one arrow key makes the last move. Index 8 of nine goes to 7 and then Down. Index 0 has no
    // neighbour above, so it goes to 1 and then Up. The box therefore needs at least two items,
    // and index is a position in the box, not the item's data.
    box->setFocus();
    if (index > 0) {
        box->setCurrentIndex(index - 1);
        QTest::keyClick(box, Qt::Key_Down);
    } else {
        box->setCurrentIndex(1);
        QTest::keyClick(box, Qt::Key_Up);
    }
}

// The centre comes from the control's own segmentRect(), in the control's coordinates, so the
// click does not depend on label widths or on where the control sits in the panel.
void clickSegment(SegmentedControl *control, int index)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
}

// Presses at from, moves to to in a few steps and releases there.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // The steps are quarters of the way: a drag of 20 pixels moves to 5, 10, 15 and 20, so the
    // last move already stands at the release point. The several moves matter to the tests that
    // expect one history step for a whole gesture.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / 4);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// A DNG whose camera neutral gives an as-shot temperature below 2,000 K:
// far more red than blue. (The decoder reports 1,667 to 25,000 K, so the
// top of the row's range is never passed by a real file.)
pk::test::DngSpec coldDng()
{
    pk::test::DngSpec spec = pk::test::developDng(64, 48);
    spec.asShotNeutral = {1.0, 0.6, 0.18};
    return spec;
}

// qWaitFor() runs the event loop, so what the decode reports can be delivered meanwhile, and it
// returns at once when the information is already there. It gives false on a timeout, so callers
// wrap it in QVERIFY. Without this wait a raw photo's rows may still show 5500 instead of the
// as-shot values.
bool waitSourceInfo(PanelFixture &p)
{
    return QTest::qWaitFor([&] { return p.f.session->hasSourceInfo(); }, pk::test::kWaitMs);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// test builds its own fixture, so no settings or history pass from one to the next. The usual path
// is open a photo, act on a widget or call the panel, then compare three things: the session's
// settings, the step names in the history (newest last) and what the widgets show. Work that ends
// in the background is awaited with QTRY_ macros or signal spies.
class TestAdjustSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- Basic: white balance ---------------------------------------------

    void whiteBalanceModesOfThePhoto_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("modes");
        // On a JPEG Custom is the third item but carries the number 8, so position and mode differ
        // there. On a DNG the two are the same, which the tests that choose by index rely on.
        QTest::newRow("a JPEG offers As Shot, Auto and Custom")
            << int(DevelopPhoto::Jpeg) << QStringList{"As Shot", "Auto", "Custom"} << QList<int>{0, 1, 8};
        QTest::newRow("a DNG offers all nine modes in order")
            << int(DevelopPhoto::Dng)
            << QStringList{"As Shot", "Auto", "Daylight", "Cloudy", "Shade", "Tungsten", "Fluorescent", "Flash",
                           "Custom"}
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    }

    void whiteBalanceModesOfThePhoto()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, modes);
        PanelFixture p({DevelopPhoto::Kind(kind)});
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        QVERIFY(box);
        // The box is looked up before the photo opens, so this also shows that the same widget is
        // refilled for the photo's kind and not replaced.
        QVERIFY(p.open());
        QCOMPARE(itemTexts(box), names);
        QCOMPARE(itemData(box), modes);
        QCOMPARE(box->currentText(), QStringLiteral("As Shot"));
    }

    void jpegTemperatureIsRelative()
    {
        PanelFixture p({DevelopPhoto::Jpeg});
        QVERIFY(p.open());
        SliderRow *temp = p.row("basic.temperature");
        QVERIFY(temp);
        QCOMPARE(temp->property("sliderId").toString(), QStringLiteral("basic.temperature"));
        // Without a camera neutral in kelvin the row counts from 0 in both directions, which is
        // why it shows a plus sign and is linear. The stored setting is still in kelvin;
        // draggingTempInAsShotSwitchesToCustom checks the conversion.
        QCOMPARE(temp->minimum(), -100.0);
        QCOMPARE(temp->maximum(), 100.0);
        QCOMPARE(temp->step(), 1.0);
        QVERIFY(temp->showPlusSign());
        QVERIFY(!temp->isLogarithmic());
        QCOMPARE(temp->value(), 0.0);
        QCOMPARE(temp->defaultValue(), 0.0);
        SliderRow *tint = p.row("basic.tint");
        QCOMPARE(tint->minimum(), -150.0);
        QCOMPARE(tint->maximum(), 150.0);
        QVERIFY(tint->showPlusSign());
    }

    void rawTemperatureIsInKelvin()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        const double asShot = p.f.session->asShotTemperature();
        // 5500 is what the row shows before the decode reports, so an as-shot value equal to it
        // could not prove that the real one arrived.
        QVERIFY(asShot > 2000 && asShot < 50000 && asShot != 5500);
        SliderRow *temp = p.row("basic.temperature");
        QCOMPARE(temp->minimum(), 2000.0);
        QCOMPARE(temp->maximum(), 50000.0);
        QCOMPARE(temp->step(), 50.0);
        QVERIFY(temp->isLogarithmic());
        QVERIFY(!temp->showPlusSign());
        // The default keeps the exact as-shot temperature while the shown value is rounded to a
        // whole kelvin: 5123.4 would be the default and 5123 the value. Comparing both with the
        // same number would fail.
        QCOMPARE(temp->defaultValue(), asShot);
        QCOMPARE(temp->value(), std::round(asShot));
        QCOMPARE(p.row("basic.tint")->value(), std::round(p.f.session->asShotTint()));
    }

    void asShotOutsideTheRangeIsLimited()
    {
        PanelFixture p({DevelopPhoto::Dng});
        // The fixture's DNG is overwritten before open(), so the first decode already reads the
        // cold neutral.
        pk::test::writeDng(p.f.space->pathOf(p.id()), coldDng());
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        // Checks the premise first: if the file's temperature were inside the row's range, the
        // limits tested below would never come into play. The message prints the value found.
        QVERIFY2(p.f.session->asShotTemperature() < 2000,
                 qPrintable(QString::number(p.f.session->asShotTemperature())));
        SliderRow *temp = p.row("basic.temperature");
        // Both the default and the value stop at the row's minimum, although the session goes on
        // reporting the lower as-shot temperature.
        QCOMPARE(temp->defaultValue(), 2000.0);
        QCOMPARE(temp->value(), 2000.0);
        // A drag from there writes values inside the range.
        const QPoint handle = temp->handleCenter().toPoint();
        // The handle stands at the left end of the track, so only a drag to the right can change
        // the value.
        drag(temp, handle, handle + QPoint(20, 0));
        QVERIFY(p.settings().temperature > 2000 && p.settings().temperature <= 50000);
        // On a raw photo the row's number is the stored temperature, with no conversion between
        // them.
        QCOMPARE(p.settings().temperature, temp->value());
    }

    void asShotMissingUntilTheDecodeSaysOtherwise()
    {
        PanelFixture p({DevelopPhoto::Dng});
        // The gate closes before the photo is selected, so the decode cannot report as-shot values
        // before the checks below have run.
        p.f.space->gate.close();
        p.f.space->selection()->select(p.id());
        p.f.session->setActive(true);
        QCOMPARE(p.f.session->photo(), p.id());
        // The session has its photo at once, but the source information comes only from the
        // decode. The rows must be usable between the two.
        QVERIFY(!p.f.session->hasSourceInfo());
        SliderRow *temp = p.row("basic.temperature");
        QCOMPARE(temp->maximum(), 50000.0); // the record says raw
        // Until the decode reports, a raw photo's row stands at 5500 K within the full kelvin
        // range, so its limits need not change later, only its value and default.
        QCOMPARE(temp->defaultValue(), 5500.0);
        QCOMPARE(temp->value(), 5500.0);
        // The spy is connected before the gate opens, so the signal cannot be missed. The row must
        // then follow without any edit or new selection.
        QSignalSpy info(p.f.session.get(), &pk::ui::DevelopSession::sourceInfoChanged);
        p.f.space->gate.open();
        QVERIFY(info.wait(pk::test::kWaitMs));
        QCOMPARE(temp->defaultValue(), p.f.session->asShotTemperature());
        QCOMPARE(temp->value(), std::round(p.f.session->asShotTemperature()));
    }

    void draggingTempInAsShotSwitchesToCustom_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("DNG") << int(DevelopPhoto::Dng);
        QTest::newRow("JPEG") << int(DevelopPhoto::Jpeg);
    }

    void draggingTempInAsShotSwitchesToCustom()
    {
        QFETCH(int, kind);
        PanelFixture p({DevelopPhoto::Kind(kind)});
        QVERIFY(p.open());
        if (kind == DevelopPhoto::Dng)
            QVERIFY(waitSourceInfo(p));
        const double asShot = p.f.session->asShotTemperature();
        const double asShotTint = p.f.session->asShotTint();
        SliderRow *temp = p.row("basic.temperature");
        const QPoint handle = temp->handleCenter().toPoint();
        drag(temp, handle, handle - QPoint(30, 0));
        // The press, the four moves and the release together make one step, so a single undo takes
        // back the whole drag.
        QCOMPARE(p.steps().size(), 1);
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::Custom);
        // Leaving As Shot has to store both values. If only the dragged temperature were written,
        // the tint would jump from the as-shot one to whatever the settings held before.
        QCOMPARE(p.settings().tint, asShotTint);
        // On a DNG the row is already in kelvin. On a JPEG it holds a relative number, which
        // sliderToKelvin() turns into kelvin starting from the as-shot temperature.
        const double expected = kind == DevelopPhoto::Dng ? temp->value()
                                                          : pk::ui::sliderToKelvin(temp->value(), asShot);
        QCOMPARE(p.settings().temperature, expected);
        QVERIFY(p.settings().temperature < asShot);
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        QCOMPARE(box->currentText(), QStringLiteral("Custom"));
    }

    void tintDragKeepsTheShownTemperature()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        SliderRow *tint = p.row("basic.tint");
        const QPoint handle = tint->handleCenter().toPoint();
        // This camera neutral gives the greatest tint: the drag goes left.
        drag(tint, handle, handle - QPoint(25, 0));
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::Custom);
        // The stored temperature is the exact as-shot one, not the whole number that the row
        // shows, so changing the tint does not shift the temperature by a fraction of a kelvin.
        QCOMPARE(p.settings().temperature, p.f.session->asShotTemperature());
        QCOMPARE(p.settings().tint, tint->value());
        QVERIFY(tint->value() < p.f.session->asShotTint());
    }

    void choosingModesInTheBox()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        const double asShot = p.f.session->asShotTemperature();
        const double asShotTint = p.f.session->asShotTint();

        // Custom from As Shot keeps the picture: the values become the as-shot ones.
        chooseItem(box, 8);
        // On a DNG index 8 is the item with mode 8. Choosing it makes a step although the picture
        // stays the same, because the stored mode changes.
        QCOMPARE(p.steps(), QStringList{"White Balance: Custom"});
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::Custom);
        QCOMPARE(p.settings().temperature, asShot);
        QCOMPARE(p.settings().tint, asShotTint);

        chooseItem(box, 2);
        QCOMPARE(p.steps().last(), QStringLiteral("White Balance: Daylight"));
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::Daylight);
        // A named mode writes its own pair into the settings: 5500 and 10 for Daylight here, 2850
        // and 0 for Tungsten below. The rows then show these stored values instead of the as-shot
        // ones.
        QCOMPARE(p.settings().temperature, 5500.0);
        QCOMPARE(p.settings().tint, 10.0);
        QCOMPARE(p.row("basic.temperature")->value(), 5500.0);

        // Custom after Daylight keeps the Daylight values.
        chooseItem(box, 8);
        QCOMPARE(p.steps().last(), QStringLiteral("White Balance: Custom"));
        QCOMPARE(p.settings().temperature, 5500.0);
        QCOMPARE(p.settings().tint, 10.0);

        chooseItem(box, 5);
        QCOMPARE(p.settings().temperature, 2850.0);
        QCOMPARE(p.settings().tint, 0.0);

        // As Shot changes only the mode; the rows show the as-shot values.
        chooseItem(box, 0);
        QCOMPARE(p.steps().last(), QStringLiteral("White Balance: As Shot"));
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::AsShot);
        QCOMPARE(p.settings().temperature, 2850.0);
        QCOMPARE(p.row("basic.temperature")->value(), std::round(asShot));
        // Five choices made five steps: Custom, Daylight, Custom, Tungsten and As Shot. The
        // neighbour that chooseItem() selects on its way recorded nothing, so the panel reacts
        // only to activation by the user.
        QCOMPARE(p.steps().size(), 5);
    }

    void autoGoesToTheController()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        chooseItem(box, 1);
        // The controller measures in the background and names its own step.
        QTRY_COMPARE(p.steps(), QStringList{"Auto White Balance"});
        // The mode and the box text are polled as well, because they follow the background
        // measurement and not the key press.
        QTRY_COMPARE(p.settings().whiteBalance, WhiteBalanceMode::Auto);
        QTRY_COMPARE(box->currentText(), QStringLiteral("Auto"));
    }

    void storedModeTheBoxDoesNotOffer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        // 2 and 7 are real modes that a JPEG's box does not list; 12, -1 and 9 lie outside the
        // table of 0 to 8. The two cases must end alike.
        QTest::newRow("Daylight on a JPEG") << int(DevelopPhoto::Jpeg) << 2;
        QTest::newRow("Flash on a JPEG") << int(DevelopPhoto::Jpeg) << 7;
        QTest::newRow("12 on a JPEG") << int(DevelopPhoto::Jpeg) << 12;
        QTest::newRow("-1 on a DNG") << int(DevelopPhoto::Dng) << -1;
        QTest::newRow("9 on a DNG") << int(DevelopPhoto::Dng) << 9;
    }

    void storedModeTheBoxDoesNotOffer()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        PanelFixture p({DevelopPhoto::Kind(kind)});
        QVERIFY(p.open());
        // Handed to the session as the controller does; a number outside the
        // table would not survive the catalog's JSON.
        DevelopSettings stored = p.settings();
        stored.whiteBalance = WhiteBalanceMode(mode);
        stored.temperature = 6100;
        stored.tint = 7;
        // The settings go straight into the session and add no history step, which is why the
        // steps can be expected empty at the end.
        p.f.session->applySettings(stored);
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        QCOMPARE(box->currentText(), QStringLiteral("Custom"));
        QCOMPARE(box->currentData().toInt(), 8);
        // The row shows the stored tint of 7, so the unknown mode is treated like Custom for the
        // values too and not like As Shot.
        QCOMPARE(p.row("basic.tint")->value(), 7.0);
        // Showing Custom is only a matter of display. The stored mode keeps its odd number,
        // because a refresh that wrote its fallback back would edit a photo merely by opening it.
        QVERIFY(p.settings() == stored);
        QVERIFY(p.steps().isEmpty());
    }

    void nudgingTempOnARawPhoto()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QVERIFY(waitSourceInfo(p));
        SliderRow *temp = p.row("basic.temperature");
        const double shown = temp->value();
        // nudgeHovered() acts on the row under the pointer, so the hover has to come first and is
        // checked before the nudge.
        pk::test::hover(temp);
        QCOMPARE(p.panel->hoveredSliderId(), QStringLiteral("basic.temperature"));
        QVERIFY(p.panel->nudgeHovered(-1));
        QCOMPARE(p.settings().whiteBalance, WhiteBalanceMode::Custom);
        // One nudge is one step of the row, 50 K, counted from the rounded value shown: 5123
        // becomes 5073. A drag of the tint, in contrast, keeps the exact as-shot temperature.
        QCOMPARE(p.settings().temperature, shown - 50.0);
        QCOMPARE(p.settings().tint, p.f.session->asShotTint());
        QCOMPARE(p.steps().size(), 1);
        QCOMPARE(temp->value(), shown - 50.0);
        pk::test::hover(p.row("basic.tint"));
        // The nudge goes down because this DNG's as-shot tint already stands at the top of the
        // row. A nudge on a different row starts its own step, so there are now two.
        QVERIFY(p.panel->nudgeHovered(-3));
        QCOMPARE(p.settings().tint, p.row("basic.tint")->value());
        QCOMPARE(p.steps().size(), 2);
    }

    void pickerButtonRequestsTheTool()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *picker = p.panel->findChild<QToolButton *>(QStringLiteral("develop.whiteBalancePicker"));
        QVERIFY(picker);
        QCOMPARE(picker->toolTip(), QStringLiteral("White Balance Selector (W)"));
        QSignalSpy requested(p.panel.get(), &AdjustPanel::toolRequested);
        QTest::mouseClick(picker, Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        // The signal's argument is the tool's name, the same string that setActiveTool() takes
        // below to check the button.
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("wb"));
        // Only the module checks it.
        QVERIFY(!picker->isChecked());
        // The button follows the active tool's name: "wb" checks it and another tool's name
        // unchecks it, so it cannot stay lit beside a second tool.
        p.panel->setActiveTool(QStringLiteral("wb"));
        QVERIFY(picker->isChecked());
        p.panel->setActiveTool(QStringLiteral("crop"));
        QVERIFY(!picker->isChecked());
    }

    // --- Basic: treatment and automatic tone -----------------------------

    void treatmentSteps()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.panel->setTreatment(Treatment::BlackWhite);
        QCOMPARE(p.steps(), QStringList{"Convert to Black & White"});
        // Setting the treatment that is already set adds no step. The click on the selected
        // segment at the end of this test must behave the same way.
        p.panel->setTreatment(Treatment::BlackWhite);
        QCOMPARE(p.steps().size(), 1);
        auto *control = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.treatment"));
        QCOMPARE(control->currentIndex(), 1);
        p.panel->setTreatment(Treatment::Color);
        QCOMPARE(p.steps().last(), QStringLiteral("Convert to Color"));
        QCOMPARE(control->currentIndex(), 0);
        // The segments make the same steps.
        clickSegment(control, 1);
        QCOMPARE(p.steps().size(), 3);
        QCOMPARE(p.settings().treatment, Treatment::BlackWhite);
        clickSegment(control, 1);
        QCOMPARE(p.steps().size(), 3);
    }

    void autoToneButtonAsksTheController()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *button = p.panel->findChild<QPushButton *>(QStringLiteral("develop.autoTone"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Polled because the click only starts the work; the step may be added after mouseClick()
        // has returned.
        QTRY_COMPARE(p.steps(), QStringList{"Auto Tone"});
    }

    void withoutPhotoNothingEdits()
    {
        PanelFixture p;
        // No photo selected: every call is refused and nothing crashes.
        p.panel->setTreatment(Treatment::BlackWhite);
        p.panel->setWhiteBalanceMode(WhiteBalanceMode::Daylight);
        p.panel->setWhiteBalanceMode(WhiteBalanceMode::Auto);
        p.panel->applyCurvePreset(pk::ui::CurveStrongContrast);
        p.panel->autoBlackAndWhite();
        p.panel->autoTone();
        QCOMPARE(p.f.session->photo(), PhotoId(0));
        QCOMPARE(p.settings().treatment, Treatment::Color);
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.whiteBalance"));
        // With no photo the box offers the same three modes as for a JPEG, not the longer list of
        // a raw photo.
        QCOMPARE(itemData(box), (QList<int>{0, 1, 8}));
        QCOMPARE(box->currentText(), QStringLiteral("As Shot"));
        // The fixture has a photo that was never selected. Its history is read as well, so an edit
        // that reached it by mistake would show.
        QVERIFY(p.f.space->workspace->developController()->history(p.id()).isEmpty());
    }

    // --- Tone curve ------------------------------------------------------

    void curvePresets()
    {
        PanelFixture p;
        QVERIFY(p.open());
        const QList<QPointF> red{{0, 0}, {0.5, 0.6}, {1, 1}};
        // A red curve and a Darks value are set first, so that a preset that replaced the whole
        // tone curve instead of the rgb points would be noticed.
        QVERIFY(p.f.session->applyEdit(
            [red](DevelopSettings &s) {
                s.toneCurve.red = red;
                s.toneCurve.darks = 12;
            },
            QStringLiteral("red")));
        const DevelopSettings before = p.settings();
        auto *preset = p.panel->findChild<QComboBox *>(QStringLiteral("develop.curvePreset"));
        QCOMPARE(itemTexts(preset), (QStringList{"Linear", "Medium Contrast", "Strong Contrast", "Custom"}));
        // The box names the rgb curve alone: it says Linear although the red channel is bent and
        // Darks is 12.
        QCOMPARE(preset->currentText(), QStringLiteral("Linear"));

        // Custom describes points that match no preset and has no points of its own. Choosing it
        // by hand therefore stores nothing, and the box falls back to the name of the current
        // curve.
        chooseItem(preset, 3);
        QVERIFY(p.settings() == before);
        QCOMPARE(p.steps().size(), 1);
        QCOMPARE(preset->currentText(), QStringLiteral("Linear"));

        chooseItem(preset, 1);
        QCOMPARE(p.steps().last(), QStringLiteral("Point Curve: Medium Contrast"));
        QCOMPARE(p.settings().toneCurve.rgb, pk::ui::curvePresetPoints(pk::ui::CurveMediumContrast));
        QCOMPARE(p.settings().toneCurve.red, red);
        QCOMPARE(p.settings().toneCurve.darks, 12.0);
        QCOMPARE(preset->currentText(), QStringLiteral("Medium Contrast"));

        p.panel->applyCurvePreset(pk::ui::CurveStrongContrast);
        QCOMPARE(p.steps().last(), QStringLiteral("Point Curve: Strong Contrast"));
        p.panel->applyCurvePreset(pk::ui::CurveLinear);
        QCOMPARE(p.steps().last(), QStringLiteral("Point Curve: Linear"));
        // The linear curve is stored as an empty list and not as the two end points, so code that
        // reads the rgb points must accept an empty list.
        QVERIFY(p.settings().toneCurve.rgb.isEmpty());
        // The four steps are the red edit made above and the three presets. The choice of Custom
        // added none.
        QCOMPARE(p.steps().size(), 4);
    }

    void draggedPointShowsCustomAndBack()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.panel->applyCurvePreset(pk::ui::CurveMediumContrast);
        auto *mode = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.curveMode"));
        auto *curve = p.panel->findChild<ToneCurveWidget *>(QStringLiteral("develop.toneCurve"));
        auto *preset = p.panel->findChild<QComboBox *>(QStringLiteral("develop.curvePreset"));
        clickSegment(mode, 1);
        QCOMPARE(curve->mode(), ToneCurveWidget::Mode::Point);
        QCOMPARE(p.steps().size(), 1); // the mode is a view choice

        const QRect plot = curve->plotRect();
        // Aims at the preset's point at 0.75, 0.78. Widget y grows downward, hence 1 - 0.78, and
        // the plot's width also serves as its height because the plot is taken as square. With a
        // plot 200 pixels wide this is 150 pixels from the left and 44 from the top.
        const QPoint at(qRound(plot.left() + 0.75 * plot.width()), qRound(plot.top() + (1 - 0.78) * plot.width()));
        const QPoint moved = at - QPoint(0, 20);
        drag(curve, at, moved);
        QCOMPARE(p.steps().size(), 2);
        QVERIFY(p.settings().toneCurve.rgb != pk::ui::curvePresetPoints(pk::ui::CurveMediumContrast));
        QCOMPARE(preset->currentText(), QStringLiteral("Custom"));

        // Dragging the point back is a third step and not an undo. The box still returns to Medium
        // Contrast, because the name is worked out from the points and not from how they were
        // made.
        drag(curve, moved, at);
        QCOMPARE(preset->currentText(), QStringLiteral("Medium Contrast"));
        QCOMPARE(pk::ui::curvePresetOf(p.settings().toneCurve.rgb), int(pk::ui::CurveMediumContrast));
        QCOMPARE(p.steps().size(), 3);
    }

    void curveModeIsNotStored()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *mode = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.curveMode"));
        auto *curve = p.panel->findChild<ToneCurveWidget *>(QStringLiteral("develop.toneCurve"));
        QCOMPARE(mode->currentIndex(), 0);
        QCOMPARE(curve->mode(), ToneCurveWidget::Mode::Parametric);
        SliderRow *region = p.row("curve.highlights");
        // isVisibleTo() asks whether the row would show if the panel did, so the answer depends on
        // the curve mode and not on the state of the window.
        QVERIFY(region && region->isVisibleTo(p.panel.get()));
        const DevelopSettings before = p.settings();
        clickSegment(mode, 1);
        QCOMPARE(curve->mode(), ToneCurveWidget::Mode::Point);
        QVERIFY(!region->isVisibleTo(p.panel.get()));
        QVERIFY(p.settings() == before);
        QVERIFY(p.steps().isEmpty());
        // A refresh leaves the view choice alone.
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.exposure = 1; }, QStringLiteral("x")));
        QCOMPARE(mode->currentIndex(), 1);
        QCOMPARE(curve->mode(), ToneCurveWidget::Mode::Point);
        clickSegment(mode, 0);
        QVERIFY(region->isVisibleTo(p.panel.get()));
    }

    void parametricDragIsOneStep()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *curve = p.panel->findChild<ToneCurveWidget *>(QStringLiteral("develop.toneCurve"));
        const QRect plot = curve->plotRect();
        // The press is at nine tenths of the width, inside the highlights region: 180 pixels on a
        // plot 200 wide. Its height is simply the middle of the plot, so a parametric drag need
        // not start on the curve; the horizontal position picks the region.
        const QPoint at(plot.left() + plot.width() * 9 / 10, plot.center().y());
        drag(curve, at, at - QPoint(0, 30));
        QCOMPARE(p.steps().size(), 1);
        // Moving up raises the value. The drag and the highlights row edit the same setting, so
        // the row must show the new number too.
        QVERIFY(p.settings().toneCurve.highlights > 0);
        QCOMPARE(p.row("curve.highlights")->value(), p.settings().toneCurve.highlights);
    }

    // --- HSL / Color -----------------------------------------------------

    void hslTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("captions");
        // The black-and-white group is in none of these lists, so each row also checks that it
        // stays hidden for a colour photo. Captions are expected only under All, where three
        // groups stand together and need telling apart.
        QTest::newRow("Hue") << 0 << QStringList{"hue"} << false;
        QTest::newRow("Saturation") << 1 << QStringList{"saturation"} << false;
        QTest::newRow("Luminance") << 2 << QStringList{"luminance"} << false;
        QTest::newRow("All") << 3 << QStringList{"hue", "saturation", "luminance"} << true;
    }

    void hslTabs()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, shown);
        QFETCH(bool, captions);
        PanelFixture p;
        QVERIFY(p.open());
        // The section is opened first, so that the segments are laid out and can take the click.
        p.expand(QStringLiteral("hsl"));
        auto *tabs = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.hslTabs"));
        clickSegment(tabs, tab);
        QCOMPARE(p.panel->hslTab(), tab);
        QCOMPARE(tabs->currentIndex(), tab);
        for (const QString key : {"hue", "saturation", "luminance", "bw"}) {
            auto *group = p.panel->findChild<QWidget *>(QStringLiteral("hslGroup.") + key);
            QVERIFY(group);
            QCOMPARE(group->isVisibleTo(p.panel.get()), shown.contains(key));
            auto *caption = group->findChild<QWidget *>(QStringLiteral("hslCaption"));
            // A caption needs both its group shown and the All tab. A hidden group hides its
            // caption in any case, which is why the two conditions are joined.
            QCOMPARE(caption->isVisibleTo(p.panel.get()), shown.contains(key) && captions);
        }
        QVERIFY(!p.panel->findChild<QPushButton *>(QStringLiteral("develop.bwAuto"))->isVisibleTo(p.panel.get()));
        QCOMPARE(p.section("hsl")->title(), QStringLiteral("HSL / Color"));
        QVERIFY(p.steps().isEmpty());
    }

    void blackAndWhiteShowsTheMix()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("hsl"));
        auto *tabs = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.hslTabs"));
        // Luminance is chosen instead of the first tab, so that the check after the undo can tell
        // a remembered tab from a reset one.
        clickSegment(tabs, 2);
        p.panel->setTreatment(Treatment::BlackWhite);
        const QWidget *panel = p.panel.get();
        QVERIFY(!tabs->isVisibleTo(panel));
        QVERIFY(p.panel->findChild<QPushButton *>(QStringLiteral("develop.bwAuto"))->isVisibleTo(panel));
        for (const QString key : {"hue", "saturation", "luminance"})
            QVERIFY(!p.panel->findChild<QWidget *>(QStringLiteral("hslGroup.") + key)->isVisibleTo(panel));
        auto *bw = p.panel->findChild<QWidget *>(QStringLiteral("hslGroup.bw"));
        QVERIFY(bw->isVisibleTo(panel));
        QVERIFY(!bw->findChild<QWidget *>(QStringLiteral("hslCaption"))->isVisibleTo(panel));
        QCOMPARE(p.section("hsl")->title(), QStringLiteral("B&W Mix"));
        // Only the title follows the treatment. The key stays "hsl", so whatever is kept under it
        // applies to both forms of the section.
        QCOMPARE(p.section("hsl")->stateKey(), QStringLiteral("hsl"));
        // Undo brings colour back and with it the tab chosen before.
        QVERIFY(p.f.space->catalog()->undoStack()->undo());
        QTRY_COMPARE(p.settings().treatment, Treatment::Color);
        QVERIFY(tabs->isVisibleTo(panel));
        QCOMPARE(p.panel->hslTab(), 2);
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(p.panel->findChild<QWidget *>(QStringLiteral("hslGroup.luminance"))->isVisibleTo(panel));
        QVERIFY(!bw->isVisibleTo(panel));
        QCOMPARE(p.section("hsl")->title(), QStringLiteral("HSL / Color"));
    }

    void targetButtonRaisesItsRequest()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("hsl"));
        auto *target = p.panel->findChild<QToolButton *>(QStringLiteral("develop.hslTarget"));
        QVERIFY(target && target->isCheckable());
        QSignalSpy requested(p.panel.get(), &AdjustPanel::hslTargetRequested);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toBool(), true);
        // Setting the button from outside sends no request: the count stays at one. Otherwise a
        // receiver that unchecks the button would be called again by its own change.
        p.panel->setHslTargetChecked(false);
        QVERIFY(!target->isChecked());
        QCOMPARE(requested.size(), 1);
    }

    // --- Automatic black-and-white mix -----------------------------------

    void weightsBecomeMixValues_data()
    {
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("mix");
        QTest::newRow("120.4 is limited to 100") << 120.4 << 100.0;
        QTest::newRow("-37.6 rounds to -38") << -37.6 << -38.0;
        QTest::newRow("12.5 rounds away from zero") << 12.5 << 13.0;
        QTest::newRow("-250 is limited to -100") << -250.0 << -100.0;
        // NaN compares false with both limits, so a plain limit would let it through into the
        // settings. It has to be caught on its own.
        QTest::newRow("NaN gives 0") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void weightsBecomeMixValues()
    {
        QFETCH(double, weight);
        QFETCH(double, mix);
        std::array<double, 8> weights{};
        weights.fill(weight);
        // The last weight differs from the other seven, so each value must be converted for
        // itself: 3.2 becomes 3 even when all the others are NaN.
        weights[7] = 3.2;
        const std::array<double, 8> values = AdjustPanel::mixFromWeights(weights);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(values[i], mix);
        QCOMPARE(values[7], 3.0);
    }

    void autoMixIsOneStepFromTheService()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("hsl"));
        p.panel->setTreatment(Treatment::BlackWhite);
        // What the service measures for this picture, asked directly.
        pk::services::RenderRequest request;
        request.filePath = p.f.space->pathOf(p.id());
        // The request uses the same file and the same settings, treatment included, as the session
        // has when the button is clicked. Otherwise the two measurements could differ.
        request.settings = p.settings();
        QString error;
        const auto weights = p.f.space->renders()->autoBlackAndWhite(request, nullptr, nullptr, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto expected = AdjustPanel::mixFromWeights(weights);
        // An all-zero mix would equal the untouched settings, and the comparison below would pass
        // without the button having done anything.
        QVERIFY(expected != (std::array<double, 8>{}));

        QSignalSpy toasts(p.panel.get(), &AdjustPanel::toastRequested);
        QTest::mouseClick(p.panel->findChild<QPushButton *>(QStringLiteral("develop.bwAuto")), Qt::LeftButton);
        // The first step is the conversion to black and white. All eight mix values arrive
        // together in the second, so one undo removes the whole automatic mix.
        QTRY_COMPARE(p.steps().size(), 2);
        QCOMPARE(p.steps().last(), QStringLiteral("Auto Black & White Mix"));
        QCOMPARE(p.settings().bwMix, expected);
        QCOMPARE(p.row("bw.0")->value(), expected[0]);
        QCOMPARE(toasts.size(), 0);
    }

    void autoMixKeepsTheGuiThreadFree()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.panel->setTreatment(Treatment::BlackWhite);
        // The canvas shows the treatment first, so the gate holds the measurement only.
        QVERIFY(p.f.waitSettled());
        // The measurement decodes again, and the gate holds that decode.
        p.f.space->renders()->evictFile(p.f.space->pathOf(p.id()));
        p.f.space->gate.close();
        // The count is taken after the canvas has settled and before the measurement starts, so
        // the rise checked below comes from the measurement's own decode.
        const int decodes = p.f.space->gate.decodes;
        // This call has to return while the gate is closed. Only this thread opens the gate, so a
        // measurement made inside the call would hang the test here.
        p.panel->autoBlackAndWhite();
        QVERIFY(p.f.space->gate.waitUntilHolding());
        QVERIFY(p.f.space->gate.decodes > decodes);
        // The event loop runs a timer while the worker is held.
        QTimer tick;
        tick.setSingleShot(true);
        QSignalSpy ticked(&tick, &QTimer::timeout);
        tick.start(5);
        QVERIFY(ticked.wait(pk::test::kWaitMs));
        // Still only the conversion step: the mix is not written before the held decode has
        // finished.
        QCOMPARE(p.steps().size(), 1);
        p.f.space->gate.open();
        QTRY_COMPARE(p.steps().size(), 2);
        QCOMPARE(p.steps().last(), QStringLiteral("Auto Black & White Mix"));
    }

    void autoMixAfterAPhotoChangeIsDropped()
    {
        PanelFixture p({DevelopPhoto::Jpeg, DevelopPhoto::Jpeg});
        QVERIFY(p.open(0));
        p.panel->setTreatment(Treatment::BlackWhite);
        // The canvas shows the treatment first, so the gate holds the measurement only.
        QVERIFY(p.f.waitSettled());
        p.f.space->renders()->evictFile(p.f.space->pathOf(p.id(0)));
        p.f.space->gate.close();
        p.panel->autoBlackAndWhite();
        QVERIFY(p.f.space->gate.waitUntilHolding());
        // The photo changes while the measurement of the first one is held in its decode, so its
        // result arrives when the session already shows another photo.
        p.f.space->selection()->select(p.id(1));
        QCOMPARE(p.f.session->photo(), p.id(1));
        p.f.space->gate.open();
        QVERIFY(p.f.waitSettled());
        // Letting the workspace go drains the session's pool; whatever the
        // worker posted is delivered next.
        p.f.session->setWorkspace(nullptr);
        QCoreApplication::processEvents();
        // Both histories are read: the late result must reach neither the photo it was measured
        // for nor the one that is now open.
        QCOMPARE(p.steps(0), QStringList{"Convert to Black & White"});
        QVERIFY(p.steps(1).isEmpty());
    }

    void autoMixStopsWhenThePhotoGoes()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.panel->setTreatment(Treatment::BlackWhite);
        // The canvas shows the treatment first, so the gate holds the measurement only.
        QVERIFY(p.f.waitSettled());
        p.f.space->renders()->evictFile(p.f.space->pathOf(p.id()));
        p.f.space->gate.close();
        QSignalSpy toasts(p.panel.get(), &AdjustPanel::toastRequested);
        p.panel->autoBlackAndWhite();
        QVERIFY(p.f.space->gate.waitUntilHolding());
        // No photo any more: the session's cancel flag reaches the held
        // decode, which ends although the gate stays closed.
        p.f.space->selection()->clear();
        QCOMPARE(p.f.session->photo(), PhotoId(0));
        // The count of held decodes falls to zero with the gate still closed, so only the cancel
        // flag can have released the worker.
        QTRY_COMPARE(p.f.space->gate.waiting.load(), 0);
        p.f.session->setWorkspace(nullptr);
        QCoreApplication::processEvents();
        // A cancelled measurement is not a failure to report: it ends with neither a message nor a
        // step.
        QCOMPARE(toasts.size(), 0);
        QCOMPARE(p.steps(), QStringList{"Convert to Black & White"});
        p.f.space->gate.open();
    }

    void undecodableFileMakesNoEditAndAToast()
    {
        PanelFixture p({DevelopPhoto::Corrupt});
        p.f.space->selection()->select(p.id());
        p.f.session->setActive(true);
        QVERIFY(p.f.waitSettled());
        // The value 25 serves as a marker: a failed measurement that still wrote its result would
        // overwrite it. Treatment and mix go into one edit, so the history holds exactly one step
        // before the button's work.
        QVERIFY(p.f.session->applyEdit(
            [](DevelopSettings &s) {
                s.treatment = Treatment::BlackWhite;
                s.bwMix[3] = 25;
            },
            QStringLiteral("B&W")));
        pk::services::RenderRequest request;
        request.filePath = p.f.space->pathOf(p.id());
        request.settings = p.settings();
        QString error;
        // The returned weights are ignored; only the error text is wanted. It must not be empty,
        // or the message below could lose its reason unnoticed.
        p.f.space->renders()->autoBlackAndWhite(request, nullptr, nullptr, &error);
        QVERIFY(!error.isEmpty());

        QSignalSpy toasts(p.panel.get(), &AdjustPanel::toastRequested);
        p.panel->autoBlackAndWhite();
        QVERIFY(toasts.wait(pk::test::kWaitMs));
        // The message is the panel's own sentence followed by the service's error text, unchanged.
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("The black & white mix could not be set: ") + error);
        QCOMPARE(p.settings().bwMix[3], 25.0);
        QCOMPARE(p.steps(), QStringList{"B&W"});
    }

    // --- Color Grading ---------------------------------------------------

    void wheelCopiesShowTheSameMember()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("grading"));
        // The shadows have two wheels, one in the three-way view and one on a page of its own.
        // Both show the same setting, so a drag on one must move the other.
        auto *threeWay = p.panel->findChild<ColorWheelWidget *>(QStringLiteral("wheel.3way.shadows"));
        auto *single = p.panel->findChild<ColorWheelWidget *>(QStringLiteral("wheel.shadows"));
        QVERIFY(threeWay && single);
        // Scrolls the column until the wheel is in view before the drag is sent to it.
        p.panel->findChild<pk::ui::PanelColumn *>(QStringLiteral("develop.rightColumn"))->ensureWidgetVisible(threeWay);
        const QPointF centre = threeWay->discCenter();
        const QPoint from = centre.toPoint();
        // The drag ends half a radius to the right of the centre, 20 pixels for a radius of 40.
        // That is well inside the disc and far enough out to give a saturation above 0.
        const QPoint to = (centre + QPointF(threeWay->discRadius() * 0.5, 0)).toPoint();
        drag(threeWay, from, to);
        QCOMPARE(p.steps().size(), 1);
        const pk::develop::ColorWheel shadows = p.settings().colorGrading.shadows;
        QVERIFY(shadows.saturation > 0);
        QVERIFY(threeWay->wheel() == shadows);
        QVERIFY(single->wheel() == shadows);
        // The neighbouring wheel still has its default values, so the drag wrote to the shadows
        // alone.
        QVERIFY(p.settings().colorGrading.midtones == pk::develop::ColorWheel());
    }

    void gradingViewSetsTheStackHeight()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("grading"));
        auto *view = p.panel->findChild<SegmentedControl *>(QStringLiteral("develop.gradingView"));
        auto *stack = p.panel->findChild<QStackedWidget *>(QStringLiteral("develop.gradingStack"));
        QVERIFY(view && stack);
        QCOMPARE(stack->count(), 5);
        const int threeWay = stack->widget(0)->sizeHint().height();
        const int global = stack->widget(4)->sizeHint().height();
        // If the two pages were equally high, the height checks below would pass even with a stack
        // that never changed.
        QVERIFY(threeWay != global);
        // A QStackedWidget by itself asks for room for its largest page. Minimum and maximum are
        // both set to the current page's height, so a smaller page leaves no gap, and both must
        // change with each switch.
        QCOMPARE(stack->minimumHeight(), threeWay);
        QCOMPARE(stack->maximumHeight(), threeWay);
        clickSegment(view, 4);
        QCOMPARE(stack->currentIndex(), 4);
        QCOMPARE(stack->minimumHeight(), global);
        QCOMPARE(stack->maximumHeight(), global);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("wheel.global"));
        clickSegment(view, 0);
        QCOMPARE(stack->minimumHeight(), threeWay);
        QCOMPARE(stack->maximumHeight(), threeWay);
        QVERIFY(p.steps().isEmpty());
    }

    // --- Detail, Lens, Transform, Effects ----------------------------------

    void checkBoxesMakeNamedSteps_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("chromatic aberration") << "lens" << "develop.removeCA" << "Remove Chromatic Aberration";
        QTest::newRow("constrain crop") << "transform" << "develop.constrainCrop" << "Constrain Crop";
    }

    void checkBoxesMakeNamedSteps()
    {
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QString, text);
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(section);
        auto *check = p.panel->findChild<QCheckBox *>(name);
        QVERIFY(check);
        QCOMPARE(check->text(), text);
        p.panel->findChild<pk::ui::PanelColumn *>(QStringLiteral("develop.rightColumn"))->ensureWidgetVisible(check);
        // On the box itself: the row is wider than what takes clicks.
        const QPoint box(8, check->height() / 2);
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        // The step names are built from the visible text, for example "Constrain Crop On", so
        // changing a label changes the history entry too.
        QCOMPARE(p.steps(), (QStringList{text + QStringLiteral(" On"), text + QStringLiteral(" Off")}));
        QVERIFY(!check->isChecked());
        // Undo of the Off step checks the box again through the refresh.
        QVERIFY(p.f.space->catalog()->undoStack()->undo());
        QTRY_VERIFY(check->isChecked());
        QVERIFY(p.f.space->catalog()->undoStack()->undo());
        QTRY_VERIFY(!check->isChecked());
        // Both flags are checked for either row: the box under test is back at its default, and
        // the other one was never touched.
        QCOMPARE(p.settings().lens.removeChromaticAberration, false);
        QCOMPARE(p.settings().transform.constrainCrop, false);
    }

    void vignetteStyle()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("effects"));
        auto *box = p.panel->findChild<QComboBox *>(QStringLiteral("develop.vignetteStyle"));
        QCOMPARE(itemTexts(box), (QStringList{"Highlight Priority", "Color Priority", "Paint Overlay"}));
        QCOMPARE(box->currentIndex(), 0);
        // The style already set stores nothing.
        box->setCurrentIndex(1);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Up);
        QVERIFY(p.steps().isEmpty());
        QCOMPARE(box->currentIndex(), 0);
        chooseItem(box, 2);
        QCOMPARE(p.steps(), QStringList{"Vignette Style: Paint Overlay"});
        QCOMPARE(p.settings().effects.vignetteStyle, pk::develop::VignetteStyle::PaintOverlay);

        // Off resets the style with the other effect fields, on restores it.
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.effects.grainAmount = 30; }, QStringLiteral("g")));
        p.panel->setSectionEnabled(QStringLiteral("effects"), false);
        QCOMPARE(p.settings().effects.vignetteStyle, pk::develop::VignetteStyle::HighlightPriority);
        QCOMPARE(p.settings().effects.grainAmount, 0.0);
        QCOMPARE(box->currentIndex(), 0);
        p.panel->setSectionEnabled(QStringLiteral("effects"), true);
        QCOMPARE(p.settings().effects.vignetteStyle, pk::develop::VignetteStyle::PaintOverlay);
        QCOMPARE(p.settings().effects.grainAmount, 30.0);
        QCOMPARE(box->currentIndex(), 2);

        // A style outside the table selects nothing.
        DevelopSettings odd = p.settings();
        odd.effects.vignetteStyle = pk::develop::VignetteStyle(5);
        // 5 is outside the three styles, so the box shows no selection. This differs from the
        // white balance box, which shows Custom for a number it does not know.
        p.f.session->applySettings(odd);
        QCOMPARE(box->currentIndex(), -1);
    }

    void detailSectionHeaderAndRows()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *pick = p.panel->findChild<QToolButton *>(QStringLiteral("develop.detailPick"));
        QVERIFY(pick);
        // The button holds no state of its own: a click sends one request and leaves nothing
        // checked.
        QVERIFY(!pick->isCheckable());
        QCOMPARE(pick->iconSize(), QSize(14, 14));
        p.expand(QStringLiteral("detail"));
        QSignalSpy picked(p.panel.get(), &AdjustPanel::detailPickRequested);
        QTest::mouseClick(pick, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(p.row("detail.sharpenMasking")->toolTip(),
                 QStringLiteral("Hold Alt while dragging to see what is sharpened (white)"));
        auto *preview = p.panel->findChild<pk::ui::DetailPreview *>(QStringLiteral("develop.detailPreview"));
        QVERIFY(preview);
        QCOMPARE(p.panel->detailPreview(), preview);
        // The preview sits in the section's content widget and not beside it, so it is laid out
        // with the section's rows.
        QCOMPARE(preview->parentWidget(), p.section("detail")->content());
    }

    void toneCurveBackdropFollowsTheHistogram()
    {
        PanelFixture p;
        auto *curve = p.panel->findChild<ToneCurveWidget *>(QStringLiteral("develop.toneCurve"));
        QVERIFY(!curve->isHistogramShown());
        QVERIFY(p.open());
        // The histogram comes with a picture rendered in the background, so its appearance is
        // polled.
        QTRY_VERIFY(curve->isHistogramShown());
        p.f.space->selection()->clear();
        QTRY_COMPARE(p.f.session->photo(), PhotoId(0));
        // There is nothing to wait for here: once the session has no photo, the backdrop must
        // already be gone, or the curve would show the histogram of a photo that is no longer
        // open.
        QVERIFY(!curve->isHistogramShown());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header; without it the class's meta-object code would be missing at link time.
PK_TEST_CLASS(TestAdjustSections)
#include "tst_adjustsections.moc"
