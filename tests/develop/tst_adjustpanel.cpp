// The adjustment panel on a real develop session: its frame (names, sections,
// tool strip, bottom bar, photo changes, section switches and reset) and the
// edit gestures of its rows and histogram zones, driven with QTest input
// offscreen and read back from the develop controller's history.
#include "testmain.h"

#include "adjustpanelfixture.h"

#include "catalog/undostack.h"
#include "services/developcontroller.h"
#include "ui/develop/adjustpanel.h"
#include "ui/develop/sliderdefs.h"
#include "ui/widgets/huebandbuttons.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/panelsection_p.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/switchbutton.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>

#include <cmath>
#include <memory>
#include <vector>

using pk::catalog::PhotoId;
using pk::develop::DevelopSettings;
using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::AdjustPanel;
using pk::ui::HistogramWidget;
using pk::ui::PanelSection;
using pk::ui::SliderRow;

using pk::test::PanelFixture;
using pk::test::dragRow;
using pk::test::hover;
using pk::test::leave;

// Checks the adjustment panel from both directions. Input enters through its widgets or its public
// methods and is read back from the session's current settings and the history of stored steps;
// changes made in the session, the selection or the undo stack are read back from the rows and
// switches. The class keeps no fields, so tests that need a panel build their own. Edits need an
// open photo, hence the open() near the start of the editing tests. Waits appear where a result
// comes through a timer, the renderer or the catalog.
class TestAdjustPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameNamesItsWidgets()
    {
        PanelFixture p;
        QCOMPARE(p.panel->objectName(), QStringLiteral("develop.rightPanel"));
        for (const char *name : {"develop.rightColumn", "develop.histogram", "develop.toolArea", "develop.toolStrip",
                                 "develop.bottomBar", "develop.syncButton", "develop.autoSyncSwitch",
                                 "develop.previousButton", "develop.resetButton"})
            QVERIFY2(p.panel->findChild<QWidget *>(QLatin1String(name)), name);
        // Every slider definition has its row, named and tagged with its id.
        for (const auto &def : pk::ui::sliderDefs()) {
            // The row is found by the definition's id behind a fixed prefix, so renaming an id
            // also renames the widget that tests look up.
            auto *row = p.panel->findChild<SliderRow *>(QStringLiteral("slider.") + def.id);
            QVERIFY2(row, qPrintable(def.id));
            QCOMPARE(row->property("sliderId").toString(), def.id);
            QCOMPARE(row->label(), def.label);
            QCOMPARE(row->minimum(), def.min);
            QCOMPARE(row->maximum(), def.max);
            QCOMPARE(row->step(), def.step);
        }
        // Besides the definitions' rows only Temp and Tint carry a slider id;
        // the colour wheels' own luminance rows carry none.
        int tagged = 0;
        // property() returns an invalid QVariant when the property was never set, and the bool
        // adds 0 or 1, so this counts the tagged rows. With Temp and Tint included, 92 leaves 90
        // for the definitions; a new slider definition raises the number.
        for (const SliderRow *row : p.panel->findChildren<SliderRow *>())
            tagged += row->property("sliderId").isValid();
        QCOMPARE(tagged, 92);
        QCOMPARE(p.row("hsl.hue.3")->gradient(), pk::ui::HueBandButtons::bandStops(3, 0));
        QCOMPARE(p.row("calibration.shadowsTint")->gradient(), SliderRow::tintStops());
        QVERIFY(p.row("basic.exposure")->gradient().isEmpty());
    }

    void sectionsStartCollapsedExceptBasicAndToneCurve()
    {
        PanelFixture p;
        const auto *column = p.panel->findChild<pk::ui::PanelColumn *>(QStringLiteral("develop.rightColumn"));
        QStringList order;
        for (PanelSection *section : column->sections()) {
            order << section->stateKey();
            QCOMPARE(section->objectName(), QStringLiteral("section.") + section->stateKey());
            const bool expanded = section->stateKey() == QLatin1String("basic")
                || section->stateKey() == QLatin1String("tonecurve");
            QCOMPARE(section->isCollapsed(), !expanded);
            const auto *enable = section->findChild<pk::ui::SwitchButton *>();
            QVERIFY(enable);
            // isVisibleTo() asks whether the switch would show if the section did, so the answer
            // does not depend on the section being on screen. Basic has a switch object too, but
            // it stays hidden.
            QCOMPARE(enable->isVisibleTo(section), section->stateKey() != QLatin1String("basic"));
        }
        QCOMPARE(order, QStringList({"basic", "tonecurve", "hsl", "grading", "detail", "lens", "transform", "effects",
                                     "calibration"}));
        QCOMPARE(p.section("lens")->title(), QStringLiteral("Lens Corrections"));
        // The saved layout names sections by id, not by their titles.
        const QByteArray state = column->saveState();
        // Text in the machine's own byte order, the second form in which the id is accepted. On a
        // little-endian machine the letter c becomes the bytes 63 00.
        const auto utf16 = [](const QString &text) {
            return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        };
        const QString id = QStringLiteral("calibration");
        // QDataStream writes a QString as big-endian UTF-16, so c becomes 00 63. Putting a zero
        // before each character is enough here because the id is plain ASCII.
        QByteArray bigEndian;
        for (QChar c : id)
            bigEndian.append('\0').append(char(c.unicode()));
        QVERIFY(state.contains(bigEndian) || state.contains(utf16(id)));
        QByteArray title;
        for (QChar c : QStringLiteral("Lens Corrections"))
            title.append('\0').append(char(c.unicode()));
        QVERIFY(!state.contains(title));
    }

    void toolStripTooltips()
    {
        PanelFixture p;
        auto *strip = p.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.toolStrip"));
        QCOMPARE(strip->count(), 4);
        // Index -1 means that no segment is selected: a new panel has no active tool.
        QCOMPARE(strip->currentIndex(), -1);
        const QStringList expected = {"Crop & Straighten (R)", "Spot Removal (Q)", "Masks (M)",
                                      "White Balance Selector (W)"};
        for (int i = 0; i < 4; ++i) {
            const QPoint at = strip->segmentRect(i).center();
            QHelpEvent help(QEvent::ToolTip, at, strip->mapToGlobal(at));
            // Sending the help event directly brings the tooltip up without waiting for the
            // pointer to rest over the segment.
            QCoreApplication::sendEvent(strip, &help);
            QCOMPARE(QToolTip::text(), expected[i]);
        }
        // The tooltip belongs to the whole application, so it is hidden here to keep it from
        // reaching into the next test.
        QToolTip::hideText();
    }

    void setActiveToolShowsItsName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("label");
        QTest::newRow("crop") << "crop" << 0 << "Crop & Straighten";
        QTest::newRow("spot") << "spot" << 1 << "Spot Removal";
        QTest::newRow("mask") << "mask" << 2 << "Masks";
        QTest::newRow("wb") << "wb" << 3 << "White Balance Selector";
        // An id that has no segment clears the strip and the label just as an empty id does.
        QTest::newRow("unknown") << "hslTarget" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }
    void setActiveToolShowsItsName()
    {
        QFETCH(QString, id);
        PanelFixture p;
        auto *strip = p.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.toolStrip"));
        QSignalSpy requested(p.panel.get(), &AdjustPanel::toolRequested);
        // Starting from Masks makes the unknown and empty rows meaningful: they have to clear a
        // selection, whereas a new strip is at -1 anyway.
        p.panel->setActiveTool(QStringLiteral("mask"));
        p.panel->setActiveTool(id);
        QTEST(strip->currentIndex(), "segment");
        QTEST(p.panel->activeToolText(), "label");
        // Setting the tool from code must stay silent. Otherwise a listener that answers
        // toolRequested with setActiveTool() would be called again by its own answer.
        QCOMPARE(requested.count(), 0);
    }

    void toolStripClickRequestsTheTool()
    {
        PanelFixture p;
        auto *strip = p.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.toolStrip"));
        QSignalSpy requested(p.panel.get(), &AdjustPanel::toolRequested);
        // Segment 1 is Spot Removal, the same pairing as in the table above. A click raises the
        // request with the tool's id, not with its index.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->segmentRect(1).center());
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toString(), QStringLiteral("spot"));
    }

    void toolOptionsAreShownAndGivenBack()
    {
        PanelFixture p;
        auto *area = p.panel->findChild<QWidget *>(QStringLiteral("develop.toolArea"));
        QWidget options;
        auto other = std::make_unique<QWidget>();
        p.panel->setToolOptions(&options);
        // isVisible() is true only if the ancestors are shown as well, so this also proves that
        // the tool area has opened.
        QVERIFY(options.isVisible());
        QVERIFY(area->isAncestorOf(&options));
        p.panel->setToolOptions(other.get());
        QVERIFY(options.isHidden());
        QVERIFY(other->isVisible());
        p.panel->setToolOptions(nullptr);
        QVERIFY(other->isHidden());
        // The tool still owns both.
        QVERIFY(other->parentWidget());
        // A parent widget deletes its children. Detaching both leaves the stack and the unique_ptr
        // as their only owners.
        options.setParent(nullptr);
        other->setParent(nullptr);
    }

    void syncControlsFollowTheSession()
    {
        PanelFixture p({DevelopPhoto::Jpeg, DevelopPhoto::Jpeg});
        auto *previous = p.panel->findChild<QPushButton *>(QStringLiteral("develop.previousButton"));
        auto *reset = p.panel->findChild<QPushButton *>(QStringLiteral("develop.resetButton"));
        auto *syncButton = p.panel->findChild<QPushButton *>(QStringLiteral("develop.syncButton"));
        auto *autoSync = p.panel->findChild<pk::ui::SwitchButton *>(QStringLiteral("develop.autoSyncSwitch"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(!reset->isEnabled());
        QVERIFY(p.open(0));
        QVERIFY(previous->isEnabled());
        QVERIFY(reset->isEnabled());
        QVERIFY(!syncButton->isVisible());
        // The sync button depends on the number of selected photos: two bring it up, and going
        // back to one hides it.
        p.f.space->selection()->setSelection({p.id(0), p.id(1)}, p.id(0));
        QVERIFY(syncButton->isVisible());
        p.f.space->selection()->select(p.id(0));
        QVERIFY(!syncButton->isVisible());

        QSignalSpy toggled(p.panel.get(), &AdjustPanel::autoSyncToggled);
        // The value is flipped from whatever it was, so the switch really has to move. It follows
        // the session without raising autoSyncToggled, which is kept for clicks by the user.
        p.f.session->setAutoSync(!autoSync->isChecked());
        QCOMPARE(autoSync->isChecked(), p.f.session->autoSync());
        QCOMPARE(toggled.count(), 0);
        // Two photos again, because the sync button clicked further down is hidden while only one
        // is selected.
        p.f.space->selection()->setSelection({p.id(0), p.id(1)}, p.id(0));
        QTest::mouseClick(autoSync, Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);

        QSignalSpy previousSpy(p.panel.get(), &AdjustPanel::previousRequested);
        QSignalSpy resetSpy(p.panel.get(), &AdjustPanel::resetAllRequested);
        QSignalSpy syncSpy(p.panel.get(), &AdjustPanel::syncRequested);
        QTest::mouseClick(previous, Qt::LeftButton);
        QTest::mouseClick(reset, Qt::LeftButton);
        QTest::mouseClick(syncButton, Qt::LeftButton);
        QCOMPARE(previousSpy.count(), 1);
        QCOMPARE(resetSpy.count(), 1);
        QCOMPARE(syncSpy.count(), 1);
    }

    void rowDefaultsFollowThePhoto_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("reset");
        // The same slider resets to different values by kind of photo: sharpening goes back to 40
        // on a raw photo and to 0 on a JPEG. Scale and blending show that a default need not be
        // zero either.
        QTest::newRow("raw sharpening") << true << "detail.sharpenAmount" << 40.0;
        QTest::newRow("raw colour noise") << true << "detail.colorNoise" << 25.0;
        QTest::newRow("JPEG sharpening") << false << "detail.sharpenAmount" << 0.0;
        QTest::newRow("JPEG colour noise") << false << "detail.colorNoise" << 0.0;
        QTest::newRow("scale") << false << "transform.scale" << 100.0;
        QTest::newRow("blending") << true << "grading.blending" << 50.0;
    }
    void rowDefaultsFollowThePhoto()
    {
        QFETCH(bool, raw);
        QFETCH(QString, id);
        QFETCH(double, reset);
        PanelFixture p({DevelopPhoto::Jpeg, DevelopPhoto::Dng});
        // Index 0 is the JPEG and index 1 the DNG, so the flag picks the photo.
        QVERIFY(p.open(raw ? 1 : 0));
        QCOMPARE(p.row(id)->defaultValue(), reset);
        // The expected value comes from the definition's own getter, so the row is compared with
        // the settings and not with a number repeated here.
        QCOMPARE(p.row(id)->value(), pk::ui::findSliderDef(id)->get(p.settings()));
    }

    void withoutPhotoContentsAreDisabledAndNothingEdits()
    {
        PanelFixture p;
        for (const char *id : {"basic", "detail", "transform"})
            QVERIFY(!p.section(QLatin1String(id))->content()->isEnabled());
        QVERIFY(p.panel->histogram()->infoText().isEmpty());
        hover(p.row("basic.exposure"));
        // A hovered row is not enough: without a photo the nudge reports that it did nothing.
        QVERIFY(!p.panel->nudgeHovered(1));
        p.panel->resetSection(QStringLiteral("detail"));
        p.panel->setSectionEnabled(QStringLiteral("detail"), false);
        QCOMPARE(p.panel->stashSize(), 0);
        QVERIFY(p.open());
        QVERIFY(p.section("detail")->content()->isEnabled());
        // Opening the photo must not bring the earlier calls back. A reset or switch that had been
        // put off would show up here as a step.
        QVERIFY(p.steps().isEmpty());
    }

    void dragOfExposureIsOneStep()
    {
        PanelFixture p;
        QVERIFY(p.open());
        // The drag passes 0.1 and 0.3 on its way to 0.5, but only the final value reaches the
        // history, with its sign and two decimals.
        dragRow(p.row("basic.exposure"), {0.1, 0.3, 0.5});
        QCOMPARE(p.settings().exposure, 0.5);
        QCOMPARE(p.steps(), QStringList({"Exposure +0.50"}));
        // The controller is asked as well, since the session's settings also change while an edit
        // is open and do not prove that anything was stored.
        QCOMPARE(p.controller()->settings(p.id()).exposure, 0.5);
    }

    void dragOutAndBackLeavesNoStep()
    {
        PanelFixture p;
        QVERIFY(p.open());
        // The drag ends on the value it began with. Nothing is stored, yet the edit still has to
        // be closed, or the next change would fall into it.
        dragRow(p.row("basic.exposure"), {0.2, 0.6, 0.0});
        QCOMPARE(p.settings().exposure, 0.0);
        QVERIFY(p.steps().isEmpty());
        QVERIFY(!p.f.session->hasOpenEdit());
    }

    void doubleClickResetsInOneStep()
    {
        PanelFixture p;
        QVERIFY(p.open());
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.contrast = 30; }, QStringLiteral("Contrast")));
        SliderRow *row = p.row("basic.contrast");
        QCOMPARE(row->value(), 30.0);
        QTest::mouseDClick(row, Qt::LeftButton, {}, row->handleCenter().toPoint());
        QCOMPARE(p.settings().contrast, 0.0);
        // One step is the contrast edit from the setup and one is the reset; the presses that make
        // up the double-click add none.
        QCOMPARE(p.steps().size(), 2);
        // A double-click on a row at its default adds nothing.
        QTest::mouseDClick(row, Qt::LeftButton, {}, row->handleCenter().toPoint());
        QCOMPARE(p.steps().size(), 2);
    }

    void wheelAndKeysMakeOneStepEach()
    {
        PanelFixture p;
        QVERIFY(p.open());
        SliderRow *row = p.row("basic.exposure");
        row->setFocus();
        QSignalSpy finished(row, &SliderRow::editingFinished);
        for (int notch = 0; notch < 2; ++notch) {
            // The position is read again for each notch, because the first one has already moved
            // the handle.
            const QPointF at = row->handleCenter();
            // An angle delta of 120 is one notch of a common mouse wheel. Two notches of 0.05 give
            // the 0.10 expected below.
            QWheelEvent wheel(at, row->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(row, &wheel);
        }
        QCOMPARE(p.settings().exposure, 0.1);
        // The row reports the end of wheel input only after a pause, which is how both notches
        // land in one step. wait() counts only signals that arrive after it is called.
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(p.steps(), QStringList({"Exposure +0.10"}));

        QTest::keyClick(row, Qt::Key_Left);
        QTest::keyClick(row, Qt::Key_Left, Qt::ShiftModifier);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // Together the two keys take off 0.55, which fits one step of 0.05 for Left and ten for
        // Shift+Left: 0.10 - 0.05 - 0.50 = -0.45.
        QCOMPARE(p.settings().exposure, -0.45);
        QCOMPARE(p.steps().size(), 2);
    }

    void refreshMakesNoWidgetAndNoEdit()
    {
        PanelFixture p;
        QVERIFY(p.open());
        // Counting QObjects rather than widgets also catches layouts, timers or animations that a
        // refresh would create.
        const qsizetype objects = p.panel->findChildren<QObject *>().size();
        DevelopSettings changed = p.settings();
        changed.detail.luminanceNoise = 33;
        changed.hsl[4].saturation = -20;
        // applySettings() changes the session's current settings without a history step, unlike
        // applyEdit(), which takes a step name. Any step found below would thus come from a row
        // that mistook the refresh for user input.
        p.f.session->applySettings(changed);
        QCOMPARE(p.row("detail.luminanceNoise")->value(), 33.0);
        QCOMPARE(p.row("hsl.saturation.4")->value(), -20.0);
        QCOMPARE(p.panel->findChildren<QObject *>().size(), objects);
        QVERIFY(p.steps().isEmpty());
        QVERIFY(!p.f.session->hasOpenEdit());
    }

    void settingsChangeRepaintsNoSectionHeader()
    {
        PanelFixture p;
        QVERIFY(p.open());
        // The histogram comes from the renderer. Waiting for it here keeps its arrival out of the
        // paint counts taken below.
        QTRY_VERIFY(p.f.session->histogram().count > 0);
        // Every section that has an enable switch shows it.
        std::vector<std::unique_ptr<pk::test::PaintTally>> headers;
        for (PanelSection *section : p.panel->findChildren<PanelSection *>()) {
            // A hidden header is not painted in any case, so a count of zero would prove nothing
            // about it.
            if (section->isVisible())
                headers.push_back(std::make_unique<pk::test::PaintTally>(section->header()));
        }
        // Guards the loops below, which would pass without checking anything if no header had been
        // collected.
        QVERIFY(headers.size() >= 2);
        SliderRow *exposure = p.row("basic.exposure");
        pk::test::PaintTally row(exposure);
        // Paints still pending from opening the photo are carried out first and then wiped from
        // the tallies, so what remains is due to the change below.
        pk::test::PaintTally::flush();
        for (auto &tally : headers)
            tally->reset();
        row.reset();

        // A change of one value repaints its row; the section headers, whose
        // switches and titles stay as they were, are left alone.
        DevelopSettings changed = p.settings();
        changed.exposure = 1.25;
        p.f.session->applySettings(changed);
        pk::test::PaintTally::flush();
        QCOMPARE(exposure->value(), 1.25);
        QVERIFY(row.count() > 0);
        for (const auto &tally : headers)
            QCOMPARE(tally->count(), 0);
        for (PanelSection *section : p.panel->findChildren<PanelSection *>())
            QVERIFY(section->isSectionEnabled());
    }

    void undoAndRedoAddNoStep()
    {
        PanelFixture p;
        QVERIFY(p.open());
        dragRow(p.row("basic.exposure"), {0.5});
        QCOMPARE(p.steps().size(), 1);
        auto *undo = p.f.space->catalog()->undoStack();
        QVERIFY(undo->undo());
        // The undo runs on the catalog's stack, past the panel, and its result may reach the
        // session later, hence the retrying compare. The row is then checked at once.
        QTRY_COMPARE(p.settings().exposure, 0.0);
        QCOMPARE(p.row("basic.exposure")->value(), 0.0);
        QVERIFY(undo->redo());
        QTRY_COMPARE(p.settings().exposure, 0.5);
        QCOMPARE(p.row("basic.exposure")->value(), 0.5);
        QVERIFY(!p.f.session->hasOpenEdit());
        // Rows moved by undo or redo must not be taken for edits, as a new step would cut off what
        // can still be redone.
        QCOMPARE(p.steps().size(), 1);
    }

    void valuesOutsideTheRangeAreShownClamped()
    {
        PanelFixture p;
        QVERIFY(p.open());
        DevelopSettings wild = p.settings();
        wild.contrast = 250;
        p.f.session->applySettings(wild);
        // Only the display is limited. The row stops at its maximum of 100 while the settings keep
        // 250, so showing a photo does not rewrite its values.
        QCOMPARE(p.row("basic.contrast")->value(), 100.0);
        QCOMPARE(p.settings().contrast, 250.0);
        QVERIFY(p.steps().isEmpty());
    }

    void photoChangeDuringDragCommitsOnce()
    {
        PanelFixture p({DevelopPhoto::Jpeg, DevelopPhoto::Jpeg});
        QVERIFY(p.open(0));
        SliderRow *row = p.row("basic.exposure");
        const QPointF centre = row->handleCenter();
        const QPoint press(qRound(centre.x()), row->height() / 2);
        QTest::mousePress(row, Qt::LeftButton, {}, press);
        const int x = press.x() + 40;
        QTest::mouseMove(row, QPoint(x, press.y()));
        // Read while the button is still down: this live value is the one the commit has to store.
        const double dragged = p.settings().exposure;
        QVERIFY(dragged > 0.5);
        // The photo changes in the middle of the drag, so the open edit has to be stored for the
        // first photo.
        p.f.space->selection()->select(p.id(1));
        QCOMPARE(p.f.session->photo(), p.id(1));
        // The release arrives when the second photo is already open. It must neither store the
        // drag again nor write the value to the new photo.
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(x, press.y()));
        // The step name is built from the value that was reached, since that depends on the row's
        // width. A drag to 0.85 would read "Exposure +0.85".
        QCOMPARE(p.steps(0), QStringList({QStringLiteral("Exposure +%1").arg(dragged, 0, 'f', 2)}));
        QVERIFY(p.steps(1).isEmpty());
        QCOMPARE(p.settings().exposure, 0.0);
    }

    void sectionSwitchOnRawDetail()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        QCOMPARE(p.settings().detail.sharpenAmount, 40.0);
        p.expand(QStringLiteral("detail"));
        auto *enable = p.section("detail")->findChild<pk::ui::SwitchButton *>();
        QVERIFY(enable->isChecked());
        // Switching off sets the section to neutral values, here from 40 to 0, and keeps the old
        // ones in a stash entry for this photo and section. Switching on writes them back. Both
        // are ordinary steps that can be undone.
        QTest::mouseClick(enable, Qt::LeftButton);
        QCOMPARE(p.settings().detail.sharpenAmount, 0.0);
        QCOMPARE(p.steps().last(), QStringLiteral("Disable Detail"));
        QVERIFY(!enable->isChecked());
        QVERIFY(p.panel->hasStashEntry(p.id(), QStringLiteral("detail")));
        QTest::mouseClick(enable, Qt::LeftButton);
        QCOMPARE(p.settings().detail.sharpenAmount, 40.0);
        QCOMPARE(p.steps().last(), QStringLiteral("Enable Detail"));
        QVERIFY(enable->isChecked());
        QCOMPARE(p.steps().size(), 2);

        // Off, an Exposure change, on: only the detail fields come back.
        p.panel->setSectionEnabled(QStringLiteral("detail"), false);
        // An edit in another section must leave the stash entry alone; the switch stays off and
        // the new exposure survives the restore.
        dragRow(p.row("basic.exposure"), {0.5});
        QVERIFY(!enable->isChecked());
        p.panel->setSectionEnabled(QStringLiteral("detail"), true);
        QCOMPARE(p.settings().detail.sharpenAmount, 40.0);
        QCOMPARE(p.settings().exposure, 0.5);

        // Reset restores the raw defaults, not the plain ones.
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.detail.sharpenAmount = 90; }, QStringLiteral("x")));
        p.panel->resetSection(QStringLiteral("detail"));
        QCOMPARE(p.settings().detail.sharpenAmount, 40.0);
        QCOMPARE(p.steps().last(), QStringLiteral("Reset Detail"));
    }

    void neutralSectionSwitchesWithoutSteps()
    {
        PanelFixture p;
        QVERIFY(p.open());
        auto *enable = p.section("effects")->findChild<pk::ui::SwitchButton *>();
        p.expand(QStringLiteral("effects"));
        // Effects is already neutral, so off and on change no setting and store no step. Here the
        // stash entry alone marks the section as off, which is why it has to exist even with
        // nothing to restore.
        QTest::mouseClick(enable, Qt::LeftButton);
        QVERIFY(p.panel->hasStashEntry(p.id(), QStringLiteral("effects")));
        QVERIFY(!enable->isChecked());
        QTest::mouseClick(enable, Qt::LeftButton);
        QVERIFY(enable->isChecked());
        QVERIFY(!p.panel->hasStashEntry(p.id(), QStringLiteral("effects")));
        QVERIFY(p.steps().isEmpty());
    }

    void changeFromElsewhereTurnsTheSectionOn()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        auto *enable = p.section("detail")->findChild<pk::ui::SwitchButton *>();
        p.panel->setSectionEnabled(QStringLiteral("detail"), false);
        QVERIFY(!enable->isChecked());
        // A paste that changes detail.
        DevelopSettings pasted = p.settings();
        pasted.detail.luminanceNoise = 30;
        // The pasted settings make the section differ from neutral, which ends its off state: the
        // switch turns on and the stash entry is dropped.
        QVERIFY(p.f.session->applyEdit([pasted](DevelopSettings &s) { s = pasted; }, QStringLiteral("Paste Settings")));
        QVERIFY(enable->isChecked());
        QVERIFY(!p.panel->hasStashEntry(p.id(), QStringLiteral("detail")));
        // Switching on now restores nothing.
        p.panel->setSectionEnabled(QStringLiteral("detail"), true);
        // Sharpening stays at 0 and does not return to 40, because the stashed values are gone;
        // the paste is still the last step.
        QCOMPARE(p.settings().detail.sharpenAmount, 0.0);
        QCOMPARE(p.steps().last(), QStringLiteral("Paste Settings"));
    }

    void undoWhileSectionIsOff()
    {
        PanelFixture p({DevelopPhoto::Dng});
        QVERIFY(p.open());
        auto *enable = p.section("detail")->findChild<pk::ui::SwitchButton *>();
        p.panel->setSectionEnabled(QStringLiteral("detail"), false);
        // Undo takes back the "Disable Detail" step, so sharpening returns to 40 without the
        // stash. The entry has to go too, or the section would be shown as off while its values
        // apply.
        QVERIFY(p.f.space->catalog()->undoStack()->undo());
        QTRY_COMPARE(p.settings().detail.sharpenAmount, 40.0);
        QVERIFY(enable->isChecked());
        QVERIFY(!p.panel->hasStashEntry(p.id(), QStringLiteral("detail")));
    }

    void hslSwitchOfBlackAndWhitePhotoTakesTheMix()
    {
        PanelFixture p;
        QVERIFY(p.open());
        QVERIFY(p.f.session->applyEdit(
            [](DevelopSettings &s) {
                s.treatment = pk::develop::Treatment::BlackWhite;
                s.bwMix[2] = 30;
                s.hsl[2].hue = 15;
            },
            QStringLiteral("B&W")));
        p.panel->setSectionEnabled(QStringLiteral("hsl"), false);
        QCOMPARE(p.steps().last(), QStringLiteral("Disable HSL / Color"));
        // For a black and white photo the HSL section stands for the mix. Switching it off takes
        // the mix from 30 to 0 and leaves the hue of 15 alone, though both belong to the same
        // band.
        QCOMPARE(p.settings().bwMix[2], 0.0);
        QCOMPARE(p.settings().hsl[2].hue, 15.0);
        QVERIFY(!p.section("hsl")->isSectionEnabled());
        p.panel->setSectionEnabled(QStringLiteral("hsl"), true);
        QCOMPARE(p.settings().bwMix[2], 30.0);
        QVERIFY(p.section("hsl")->isSectionEnabled());
    }

    void unknownSectionsDoNothing()
    {
        PanelFixture p;
        QVERIFY(p.open());
        // A value away from its default, so that a reset of Basic by mistake would be seen.
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.exposure = 1; }, QStringLiteral("x")));
        p.panel->setSectionEnabled(QStringLiteral("nosuch"), false);
        p.panel->resetSection(QStringLiteral("nosuch"));
        // Ids are matched exactly: "Basic" with a capital is as unknown as "nosuch".
        p.panel->resetSection(QStringLiteral("Basic"));
        // Basic has no switch, so it is never switched off.
        p.panel->setSectionEnabled(QStringLiteral("basic"), false);
        QCOMPARE(p.panel->stashSize(), 0);
        QCOMPARE(p.settings().exposure, 1.0);
        QCOMPARE(p.steps().size(), 1);
    }

    void stashKeepsTheNewestEntries()
    {
        // The list is built by a lambda called on the spot. Photos of 16 x 16 pixels keep the 33
        // of them cheap, and the test waits only for the photo change, not for a render.
        SessionFixture f([&] {
            QList<DevelopPhoto> list;
            for (int i = 0; i < 33; ++i) {
                DevelopPhoto photo;
                photo.width = 16;
                photo.height = 16;
                list << photo;
            }
            return list;
        }());
        AdjustPanel panel(f.session.get());
        f.session->setActive(true);
        for (PhotoId id : f.space->ids) {
            f.space->selection()->select(id);
            QCOMPARE(f.session->photo(), id);
            // Basic has no switch and leaves no entry, so a photo adds 8 of them and 33 photos
            // offer 264, more than the stash holds.
            for (const auto &def : pk::ui::sectionDefs())
                panel.setSectionEnabled(def.id, false);
        }
        QCOMPARE(panel.stashSize(), AdjustPanel::kMaxStashEntries);
        // 33 photos x 8 sections: the first photo's entries went first.
        QVERIFY(!panel.hasStashEntry(f.space->ids[0], QStringLiteral("tonecurve")));
        // Tone Curve is the first section switched off for a photo, so it is the oldest entry of
        // its group. Finding it for the second photo shows that the cap has cut only into the
        // first.
        QVERIFY(panel.hasStashEntry(f.space->ids[1], QStringLiteral("tonecurve")));
        QVERIFY(panel.hasStashEntry(f.space->ids[32], QStringLiteral("calibration")));
        // Entries of other photos survive a photo change.
        f.space->selection()->select(f.space->ids[5]);
        QVERIFY(!panel.section(QStringLiteral("lens"))->isSectionEnabled());
        f.space->selection()->select(f.space->ids[0]);
        // The entry of the first photo was pushed out, and without an entry a neutral section
        // counts as on.
        QVERIFY(panel.section(QStringLiteral("lens"))->isSectionEnabled());
    }

    void zoneDrags_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("result");
        QTest::addColumn<QString>("step");
        // The fraction is a share of the plot's width. A full width is worth 200 on the tone
        // sliders and 5 on Exposure: 10 + 0.25 x 200 = 60, and 0.37 + 0.25 x 5 = 1.62, which is
        // not rounded to the slider's step of 0.05.
        QTest::newRow("shadows +0.25") << int(HistogramWidget::Shadows) << 10.0 << 0.25 << 60.0 << "Shadows +60";
        QTest::newRow("exposure +0.25") << int(HistogramWidget::Exposure) << 0.37 << 0.25 << 1.62
                                        << "Exposure +1.62";
        // This row and the next two run past the end of the range and are cut off there: 0 - 0.75
        // x 200 = -150 becomes -100, 50 + 100 becomes 100, and -2 x 5 = -10 becomes -5.
        QTest::newRow("blacks far left") << int(HistogramWidget::Blacks) << 0.0 << -0.75 << -100.0 << "Blacks -100";
        QTest::newRow("whites far right") << int(HistogramWidget::Whites) << 50.0 << 0.5 << 100.0 << "Whites +100";
        QTest::newRow("exposure far left") << int(HistogramWidget::Exposure) << 0.0 << -2.0 << -5.0
                                           << "Exposure -5.00";
    }
    void zoneDrags()
    {
        QFETCH(int, zone);
        QFETCH(double, start);
        QFETCH(double, fraction);
        QFETCH(double, result);
        PanelFixture p;
        QVERIFY(p.open());
        // Returns a reference, so the same mapping from zone to setting writes the start value and
        // reads the result.
        const auto field = [zone](DevelopSettings &s) -> double & {
            switch (zone) {
            case HistogramWidget::Blacks:
                return s.blacks;
            case HistogramWidget::Shadows:
                return s.shadows;
            case HistogramWidget::Exposure:
                return s.exposure;
            case HistogramWidget::Highlights:
                return s.highlights;
            default:
                return s.whites;
            }
        };
        // A start of zero equals the default, and an edit that changes nothing would leave no
        // step. The count is therefore taken after this optional one.
        if (start != 0.0)
            QVERIFY(p.f.session->applyEdit([&](DevelopSettings &s) { field(s) = start; }, QStringLiteral("Start")));
        const int before = p.steps().size();
        HistogramWidget *histogram = p.panel->histogram();
        // The pixel distances below are fractions of 400, so the expected values hold only for a
        // plot of this width.
        QCOMPARE(histogram->plotRect().width(), 400);
        const QRect rect = histogram->zoneRect(HistogramWidget::Zone(zone));
        const QPoint press = rect.center();
        QTest::mousePress(histogram, Qt::LeftButton, {}, press);
        // Through an intermediate position: each is measured from the start.
        QTest::mouseMove(histogram, press + QPoint(qRound(fraction * 200), 0));
        // With a fraction of -2 the end lies 800 pixels left of the press, outside the plot; the
        // drag still has to follow the pointer there.
        const QPoint end = press + QPoint(qRound(fraction * 400), 0);
        // If moves were added up instead, the shadows row would gain 25 at the halfway point and
        // another 50 here, ending at 85 and not at 60.
        QTest::mouseMove(histogram, end);
        QTest::mouseRelease(histogram, Qt::LeftButton, {}, end);
        // A local copy, because the mapping takes a reference it could write through.
        DevelopSettings now = p.settings();
        QCOMPARE(field(now), result);
        QCOMPARE(p.steps().size(), before + 1);
        QTEST(p.steps().last(), "step");
    }

    void clippingTogglesReachTheSession()
    {
        PanelFixture p;
        QVERIFY(p.open());
        HistogramWidget *histogram = p.panel->histogram();
        QTest::mouseClick(histogram, Qt::LeftButton, {}, histogram->highlightIndicatorRect().center());
        QVERIFY(p.f.session->clipHighlights());
        // The two indicators are independent: turning on the highlight warning leaves the shadow
        // one off.
        QVERIFY(!p.f.session->clipShadows());
        QTest::mouseClick(histogram, Qt::LeftButton, {}, histogram->shadowIndicatorRect().center());
        QVERIFY(p.f.session->clipShadows());
    }

    void histogramFollowsTheRender()
    {
        PanelFixture p;
        QVERIFY(p.open());
        QTRY_VERIFY(p.f.session->histogram().count > 0);
        // The widget shows what the session holds: grab it with and without.
        const QImage shown = p.panel->histogram()->grab().toImage();
        pk::image::Histogram empty;
        // The signal is raised by hand with an empty histogram. That reaches the widget and leaves
        // the session's own data as it was, so a difference between the images shows that the
        // widget draws what it is sent.
        Q_EMIT p.f.session->histogramChanged(empty);
        const QImage cleared = p.panel->histogram()->grab().toImage();
        QVERIFY(shown != cleared);
    }

    void hoverAndNudge()
    {
        PanelFixture p;
        QVERIFY(p.open());
        SliderRow *exposure = p.row("basic.exposure");
        SliderRow *contrast = p.row("basic.contrast");
        QVERIFY(!p.panel->nudgeHovered(1));
        hover(exposure);
        QCOMPARE(p.panel->hoveredSliderId(), QStringLiteral("basic.exposure"));
        // A nudge by zero steps reports false even over a row, and stores nothing.
        QVERIFY(!p.panel->nudgeHovered(0));
        QVERIFY(p.panel->nudgeHovered(1));
        QCOMPARE(p.settings().exposure, 0.05);
        QCOMPARE(p.steps().size(), 1);
        // Three steps down in one call are one history step: 0.05 - 3 x 0.05 = -0.10.
        QVERIFY(p.panel->nudgeHovered(-3));
        QCOMPARE(p.settings().exposure, -0.1);
        QCOMPARE(p.steps().size(), 2);
        // The next row's Enter before this row's Leave keeps the new row.
        hover(contrast);
        leave(exposure);
        // A Leave clears the hovered id only if it comes from the row that is still current, so
        // the late one from Exposure is ignored.
        QCOMPARE(p.panel->hoveredSliderId(), QStringLiteral("basic.contrast"));
        leave(contrast);
        QVERIFY(p.panel->hoveredSliderId().isEmpty());
        QVERIFY(!p.panel->nudgeHovered(1));
        QCOMPARE(p.steps().size(), 2);
    }

    void nudgeAtTheEndOfTheRangeStoresNothing()
    {
        PanelFixture p;
        QVERIFY(p.open());
        QVERIFY(p.f.session->applyEdit([](DevelopSettings &s) { s.shadows = 100; }, QStringLiteral("x")));
        hover(p.row("basic.shadows"));
        // The result says that a hovered row took the nudge, not that its value changed. At the
        // maximum it is true while the history keeps its single setup step.
        QVERIFY(p.panel->nudgeHovered(1));
        QCOMPARE(p.settings().shadows, 100.0);
        QCOMPARE(p.steps().size(), 1);
        QVERIFY(p.panel->nudgeHovered(-1));
        QCOMPARE(p.settings().shadows, 99.0);
    }

    void maskingPreviewFollowsAlt()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("detail"));
        SliderRow *masking = p.row("detail.sharpenMasking");
        bool sawPreview = false;
        // Ties the connection to this scope. Declared after the flag and the fixture, it is
        // destroyed before them, so the lambda cannot run on variables that are gone.
        QObject context;
        // The preview exists only during the drag, so it is sampled on each value change, and the
        // flag stays set once it has been seen.
        connect(masking, &SliderRow::valueChanged, &context, [&] { sawPreview = sawPreview || p.f.session->maskPreview(); });
        // Alt goes down through the window, as the platform delivers it, so
        // the application's modifiers hold it.
        QWindow *window = p.panel->window()->windowHandle();
        QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
        dragRow(masking, {20, 40}, Qt::AltModifier);
        QVERIFY(sawPreview);
        // Released with Alt still down: the preview is off.
        QVERIFY(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
        QVERIFY(!p.f.session->maskPreview());
        QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
        QCOMPARE(p.settings().detail.sharpenMasking, 40.0);
        // Without Alt the preview stays off.
        sawPreview = false;
        dragRow(masking, {10});
        QVERIFY(!sawPreview);
    }

    void transformRowsReportTheirGesture()
    {
        PanelFixture p;
        QVERIFY(p.open());
        p.expand(QStringLiteral("transform"));
        QStringList order;
        QObject context;
        connect(p.panel.get(), &AdjustPanel::transformGesture, &context,
                [&](bool active) { order << (active ? "start" : "end"); });
        // The session's signals go into the same list as the panel's, which makes their relative
        // order testable.
        connect(p.f.session.get(), &pk::ui::DevelopSession::settingsChanged, &context, [&] { order << "live"; });
        connect(p.f.session.get(), &pk::ui::DevelopSession::storedChanged, &context, [&] { order << "stored"; });
        dragRow(p.row("transform.vertical"), {10});
        QVERIFY(order.size() >= 3);
        QCOMPARE(order.first(), QStringLiteral("start"));
        QCOMPARE(order.last(), QStringLiteral("end"));
        QVERIFY(order.contains("stored"));
        // The edit is stored before the gesture is reported as over, so a listener to the end
        // finds the final settings in place.
        QVERIFY(order.lastIndexOf("stored") < order.lastIndexOf("end"));
        QCOMPARE(order.count("start"), 1);
        QCOMPARE(order.count("end"), 1);
        QCOMPARE(p.settings().transform.vertical, 10.0);
        // Rows of other sections raise nothing.
        order.clear();
        dragRow(p.row("basic.exposure"), {0.5});
        QVERIFY(!order.contains("start"));
    }

    void exposureSummary_data()
    {
        QTest::addColumn<int>("iso");
        QTest::addColumn<double>("focal");
        QTest::addColumn<double>("aperture");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("text");
        // Focal length is rounded to whole millimetres, 35.4 to 35, and a short time is written as
        // a fraction: 1 / 0.004 = 250.
        QTest::newRow("all four") << 100 << 35.4 << 2.8 << 0.004 << QString::fromUtf8("ISO 100 · 35 mm · f/2.8 · 1/250 s");
        // 1 / 0.4 would be 2.5, not a whole number, so this time stays a decimal. Values of zero
        // drop out together with their separator.
        QTest::newRow("0.4 s") << 0 << 0.0 << 0.0 << 0.4 << "0.4 s";
        QTest::newRow("2 s") << 0 << 0.0 << 0.0 << 2.0 << "2 s";
        QTest::newRow("f/11") << 0 << 0.0 << 11.0 << 0.0 << "f/11";
        QTest::newRow("focal rounds") << 0 << 49.6 << 0.0 << 0.0 << "50 mm";
        QTest::newRow("nothing") << 0 << 0.0 << 0.0 << 0.0 << "";
        // Negative values count as unknown, just like zeros, and do not reach the text.
        QTest::newRow("negatives") << -1 << -5.0 << -2.0 << -1.0 << "";
    }
    void exposureSummary()
    {
        pk::catalog::PhotoRecord record;
        QFETCH(int, iso);
        QFETCH(double, focal);
        QFETCH(double, aperture);
        QFETCH(double, time);
        record.iso = iso;
        record.focalLength = focal;
        record.aperture = aperture;
        record.exposureTime = time;
        // exposureSummary() is static and needs only a record, so no panel or photo is set up.
        QTEST(AdjustPanel::exposureSummary(record), "text");
    }

    void infoLineOfTheOpenPhoto()
    {
        PanelFixture p;
        pk::catalog::PhotoRecord record = p.f.space->catalog()->photo(p.id());
        record.iso = 400;
        record.exposureTime = 0.01;
        // The record is changed before the photo is opened, so the line built on opening already
        // has the new values.
        QVERIFY(p.f.space->catalog()->updatePhoto(record));
        QVERIFY(p.open());
        // 1 / 0.01 gives 1/100 s. Only the two values set above appear, so the test photo itself
        // brings no aperture or focal length.
        QCOMPARE(p.panel->histogram()->infoText(), QString::fromUtf8("ISO 400 · 1/100 s"));
        p.f.space->selection()->clear();
        // Photo id 0 stands for no photo. The session may get there a little after the selection
        // is cleared, and the info line has to be empty by then.
        QTRY_VERIFY(p.f.session->photo() == 0);
        QVERIFY(p.panel->histogram()->infoText().isEmpty());
    }
};

PK_TEST_CLASS(TestAdjustPanel)
#include "tst_adjustpanel.moc"
