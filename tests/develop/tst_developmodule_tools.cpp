// The Develop module's tool switching, the mask shape keys, the point pick
// for the detail preview and photo navigation, on a real workspace with the
// real canvas tools.
#include "testmain.h"

#include "developmodulefixture.h"

#include "services/selectionmodel.h"
#include "ui/develop/adjustpanel.h"
#include "ui/develop/detailpreview.h"
#include "ui/develop/tools/croptool.h"
#include "ui/develop/tools/hsltargettool.h"
#include "ui/develop/tools/masktool.h"
#include "ui/develop/tools/pointpickoverlay.h"
#include "ui/develop/tools/spottool.h"
#include "ui/develop/tools/whitebalancetool.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QPushButton>
#include <QSignalSpy>

using pk::test::ModuleFixture;

// Tools are named by string ids, and the module keeps at most one of them current, with an empty
// id for none. Tests change the tool through setTool, keys, panel signals or the toolbar, then
// often check both currentTool and the tool's isActive, because the two have to agree. The
// navigation tests use the selection in the same way: they trigger a step and read which photo is
// active.
class TestDevelopModuleTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setToolAndToggle()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        f.module->setTool(QStringLiteral("crop"));
        QCOMPARE(f.module->currentTool(), QStringLiteral("crop"));
        QVERIFY(f.module->cropTool()->isActive());
        // An open crop tool needs the clicks on the picture for itself, so click zoom is off until
        // the tool closes.
        QVERIFY(!f.view()->isClickZoomEnabled());
        QCOMPARE(f.module->adjustPanel()->activeToolText().isEmpty(), false);
        // The same id again changes nothing; toggling closes it.
        f.module->setTool(QStringLiteral("crop"));
        QVERIFY(f.module->cropTool()->isActive());
        f.module->toggleTool(QStringLiteral("crop"));
        QCOMPARE(f.module->currentTool(), QString());
        QVERIFY(!f.module->cropTool()->isActive());
        QVERIFY(f.view()->isClickZoomEnabled());
        // Switching moves from one tool to the next.
        f.module->setTool(QStringLiteral("spot"));
        // Set without closing the spot tool first; the module has to deactivate the old tool
        // itself, or two would handle the same input.
        f.module->setTool(QStringLiteral("mask"));
        QVERIFY(!f.module->spotTool()->isActive());
        QVERIFY(f.module->maskTool()->isActive());
    }

    // Ids are matched exactly, so "Crop" is as unknown as "lasso".
    void unknownIdsCloseTheTool_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("lasso");
        QTest::newRow("case") << QStringLiteral("Crop");
    }
    void unknownIdsCloseTheTool()
    {
        QFETCH(QString, id);
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        // A tool is opened first, since otherwise an id that was merely ignored would pass as
        // well.
        f.module->setTool(QStringLiteral("spot"));
        QVERIFY(f.module->toolFor(id) == nullptr);
        f.module->setTool(id);
        QCOMPARE(f.module->currentTool(), QString());
        QVERIFY(!f.module->spotTool()->isActive());
    }

    void noToolWithoutPhoto()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        // The module has its context and is activated, but no photo was opened. The request must
        // be dropped completely, with neither the id nor the tool's active state set.
        f.module->setContext(f.context);
        f.module->activate();
        f.module->setTool(QStringLiteral("crop"));
        QCOMPARE(f.module->currentTool(), QString());
        QVERIFY(!f.module->cropTool()->isActive());
    }

    void whiteBalanceSelectorHintAndDone()
    {
        ModuleFixture f(pk::test::modulePhotos(2));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Both widgets are looked up by object name, so these names have to stay in step with the
        // toolbar.
        auto *hint = f.module->toolbar()->findChild<pk::ui::ElidedLabel *>(QStringLiteral("develop.toolHint"));
        auto *done = f.module->toolbar()->findChild<QPushButton *>(QStringLiteral("develop.toolDone"));
        QVERIFY(!done->isVisible());
        f.key(Qt::Key_W);
        QCOMPARE(f.module->currentTool(), QStringLiteral("wb"));
        QCOMPARE(hint->text(), QStringLiteral("Click something that should be neutral grey"));
        QVERIFY(done->isVisible());
        // A real click on the button, so the path from the toolbar to the module is covered.
        // Closing must also clear the hint and hide the button again.
        QTest::mouseClick(done, Qt::LeftButton);
        QCOMPARE(f.module->currentTool(), QString());
        QCOMPARE(hint->text(), QString());
        QVERIFY(!done->isVisible());
    }

    // The second column says whether the tool survives a change of photo. The two selectors, wb
    // and hslTarget, close; crop, spot and mask stay open.
    void newPhotoClosesOnlyTheSelectors_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("stays");
        QTest::newRow("wb") << QStringLiteral("wb") << false;
        QTest::newRow("hslTarget") << QStringLiteral("hslTarget") << false;
        QTest::newRow("crop") << QStringLiteral("crop") << true;
        QTest::newRow("spot") << QStringLiteral("spot") << true;
        QTest::newRow("mask") << QStringLiteral("mask") << true;
    }
    void newPhotoClosesOnlyTheSelectors()
    {
        QFETCH(QString, tool);
        QFETCH(bool, stays);
        ModuleFixture f(pk::test::modulePhotos(2, pk::test::DevelopPhoto::Dng));
        QVERIFY(f.start());
        f.module->setTool(tool);
        QCOMPARE(f.module->currentTool(), tool);
        QVERIFY(f.open(1));
        QCOMPARE(f.module->currentTool(), stays ? tool : QString());
        // Checks the tool object too, so a current id with an inactive tool behind it would fail,
        // as would the reverse.
        QCOMPARE(f.module->toolFor(tool)->isActive(), stays);
    }

    // Tabs 0 to 2 give the channel of the same number. Tab 3 shows all of them and gives 1, the
    // same as the saturation tab. In black and white the tab does not count: tab 0 gives 3.
    void targetedAdjustmentChannel_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("blackWhite");
        QTest::addColumn<int>("channel");
        QTest::newRow("hue") << 0 << false << 0;
        QTest::newRow("saturation") << 1 << false << 1;
        QTest::newRow("luminance") << 2 << false << 2;
        QTest::newRow("all") << 3 << false << 1;
        QTest::newRow("bw on hue") << 0 << true << 3;
    }
    void targetedAdjustmentChannel()
    {
        QFETCH(int, tab);
        QFETCH(bool, blackWhite);
        QFETCH(int, channel);
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        auto *tabs = f.module->adjustPanel()->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.hslTabs"));
        QVERIFY(tabs);
        // A different tab first, so that choosing the wanted one is a change.
        Q_EMIT tabs->currentChanged((tab + 1) % 4);
        Q_EMIT tabs->currentChanged(tab);
        QCOMPARE(f.module->adjustPanel()->hslTab(), tab);
        // The conversion has to come before the tool is requested, because the channel is read
        // right after the tool opens.
        if (blackWhite)
            f.action("develop.convertBW")->trigger();
        Q_EMIT f.module->adjustPanel()->hslTargetRequested(true);
        QCOMPARE(f.module->currentTool(), QStringLiteral("hslTarget"));
        QCOMPARE(int(f.module->hslTargetTool()->channel()), channel);
        // The tool strip shows no tool for the targeted adjustment.
        Q_EMIT f.module->adjustPanel()->hslTargetRequested(false);
        QCOMPARE(f.module->currentTool(), QString());
    }

    // The strip sends the same signal to open and to close, so the module has to compare the id
    // with the current tool: the first "spot" opens it, the second closes it.
    void panelToolStripToggles()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        Q_EMIT f.module->adjustPanel()->toolRequested(QStringLiteral("spot"));
        QCOMPARE(f.module->currentTool(), QStringLiteral("spot"));
        Q_EMIT f.module->adjustPanel()->toolRequested(QStringLiteral("spot"));
        QCOMPARE(f.module->currentTool(), QString());
    }

    // The first K opens the mask tool ready to draw with the brush. The second finds that mode
    // already on and closes the tool.
    void brushKeyTwice()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.key(Qt::Key_K);
        QCOMPARE(f.module->currentTool(), QStringLiteral("mask"));
        QCOMPARE(f.module->maskTool()->drawingMode(), int(pk::ui::MaskTool::DrawBrush));
        f.key(Qt::Key_K);
        QCOMPARE(f.module->currentTool(), QString());
        QVERIFY(!f.module->maskTool()->isActive());
    }

    // Shift+M must give shape 1 and Ctrl+Shift+M shape 2. The modifiers travel as int, the
    // column's type, and are turned back into Qt flags when the key is sent.
    void gradientKeys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("shape");
        QTest::newRow("linear") << int(Qt::ShiftModifier) << 1;
        QTest::newRow("radial") << int(Qt::ShiftModifier | Qt::ControlModifier) << 2;
    }
    void gradientKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(int, shape);
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.key(Qt::Key_M, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.module->currentTool(), QStringLiteral("mask"));
        // The shape is compared as a number, so changing the order of the drawing modes in
        // MaskTool would break these rows.
        QCOMPARE(f.module->maskTool()->drawingMode(), shape);
    }

    void toolAsksToCloseFromItsOwnHandler()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        f.module->setTool(QStringLiteral("wb"));
        f.view()->setFocus();
        // The key goes straight to the view, where the open tool handles it. Closing at once would
        // deactivate the tool while its own handler was still running, so the request has to wait
        // for the event loop.
        QTest::keyClick(f.view(), Qt::Key_Escape);
        // Queued: still current right after the key, closed once the loop ran.
        QCOMPARE(f.module->currentTool(), QStringLiteral("wb"));
        QTRY_COMPARE(f.module->currentTool(), QString());
        QVERIFY(!f.module->whiteBalanceTool()->isActive());
    }

    // Arming lasts for one pick. The click gives a point in fractions of the picture, from 0 to 1
    // on both axes, and the same point must arrive in the detail preview.
    void detailPickMovesThePreview()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        Q_EMIT f.module->adjustPanel()->detailPickRequested();
        QVERIFY(f.module->pointPick()->isArmed());
        // The centre of the view lies on the picture, so the click has a point to report.
        const QPoint press = f.view()->rect().center();
        // The spy is connected before the click and lives to the end of the test, so the same
        // count also shows that the second click picks nothing.
        QSignalSpy picked(f.module->pointPick(), &pk::ui::PointPickOverlay::picked);
        QTest::mousePress(f.view(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(f.view(), Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(picked.size(), 1);
        QVERIFY(!f.module->pointPick()->isArmed());
        const QPointF point = picked.first().first().toPointF();
        QVERIFY(point.x() >= 0.0 && point.x() <= 1.0 && point.y() >= 0.0 && point.y() <= 1.0);
        QCOMPARE(f.module->adjustPanel()->detailPreview()->point(), point);
        // The next click is an ordinary one again.
        QTest::mousePress(f.view(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(f.view(), Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(picked.size(), 1);
    }

    // The active photo goes from order[0] to 1 with Ctrl+Right, stays at 1 with Shift, goes to 2
    // with the keypad modifier and back to 1 with Left. Once the picture is larger than the view,
    // the arrow key must leave the selection alone.
    void arrowKeysMoveOnlyWhileThePictureFits()
    {
        ModuleFixture f(pk::test::modulePhotos(3));
        QVERIFY(f.start());
        f.view()->setFocus();
        QVERIFY(!f.view()->isLargerThanView());
        // The list may fill only after the event loop has run, and the order below must not be
        // taken from a partial list.
        QTRY_COMPARE(f.list->ids().size(), 3);
        // Navigation follows the order of the list, which need not be that of f.space->ids.
        const pk::catalog::PhotoIds order = f.list->ids();
        QCOMPARE(f.space->selection()->active(), order[0]);
        // Ctrl+Right is the Next Photo action; Shift is never taken.
        QTest::keyClick(f.view(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.space->selection()->active(), order[1]);
        QTest::keyClick(f.view(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(f.space->selection()->active(), order[1]);
        // Some platforms, macOS among them, report ordinary arrow keys with the keypad modifier,
        // so it must count as no modifier.
        QTest::keyClick(f.view(), Qt::Key_Right, Qt::KeypadModifier);
        QCOMPARE(f.space->selection()->active(), order[2]);
        QTest::keyClick(f.view(), Qt::Key_Left);
        QCOMPARE(f.space->selection()->active(), order[1]);
        f.space->selection()->select(order[0]);
        // The first photo has to be open again before zooming, because the ratio set next belongs
        // to the picture on view.
        QVERIFY(f.open(0));
        f.view()->setZoomRatio(8.0);
        QVERIFY(f.view()->isLargerThanView());
        QTest::keyClick(f.view(), Qt::Key_Right);
        QCOMPARE(f.space->selection()->active(), f.space->ids[0]);
    }

    void nextPhotoWalksTheSelectionOrTheList()
    {
        ModuleFixture f(pk::test::modulePhotos(4));
        QVERIFY(f.start());
        QTRY_COMPARE(f.list->ids().size(), 4);
        const pk::catalog::PhotoIds order = f.list->ids();
        // Three selected: the active photo moves among them and stops at the last.
        f.space->selection()->setSelection({order[0], order[1], order[2]}, order[0]);
        // Three steps from order[0] reach 1 and 2, and the third changes nothing. Going round
        // would end at order[0], and leaving the selection would end at order[3].
        for (int i = 0; i < 3; ++i)
            f.action("develop.nextPhoto")->trigger();
        QCOMPARE(f.space->selection()->active(), order[2]);
        // Moving the active photo must not shrink the selection to that one photo.
        QCOMPARE(f.space->selection()->count(), 3);
        // One selected: the selection walks the list and stops at its end.
        f.space->selection()->select(order[2]);
        // The fixture opens photos by their index in ids, so the list's photo is first translated
        // into that index.
        QVERIFY(f.open(int(f.space->ids.indexOf(order[2]))));
        f.action("develop.nextPhoto")->trigger();
        QCOMPARE(f.space->selection()->active(), order[3]);
        // Already at the end of the list, so this step must neither wrap round nor clear the
        // selection.
        f.action("develop.nextPhoto")->trigger();
        QCOMPARE(f.space->selection()->active(), order[3]);
        QCOMPARE(f.space->selection()->count(), 1);
        f.action("develop.previousPhoto")->trigger();
        QCOMPARE(f.space->selection()->active(), order[2]);
    }
};

PK_TEST_CLASS(TestDevelopModuleTools)
#include "tst_developmodule_tools.moc"
