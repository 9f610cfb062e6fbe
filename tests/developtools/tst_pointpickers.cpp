// The point pickers: the white-balance selector with its loupe and
// background measurement, the targeted adjustment's band weights and drag,
// and the point-pick overlay.
#include "developtoolsfixture.h"

#include "imageio/decodedimage.h"

#include <QCursor>
#include "ui/develop/tools/hsltargettool.h"
#include "ui/develop/tools/pointpickoverlay.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/develop/tools/whitebalancetool.h"
#include "ui/theme/theme.h"

using namespace pk::test;
using pk::develop::DevelopSettings;
using pk::ui::HslTargetTool;
using pk::ui::WhiteBalanceTool;

// Drives the white-balance selector, the targeted adjustment and the point-pick overlay with mouse
// and key events on the fixture's after view, then checks the stored settings and the history. The
// usual order is to build a ToolsFixture, open the JPEG, activate the tool on the after view and
// send events. White-balance picks finish later, through a measurement in the render service, so
// those tests wait on signals; targeted drags change the session's settings at once and reach the
// controller on release. The declaration here lets a Channel travel in a data column.
Q_DECLARE_METATYPE(pk::ui::HslTargetTool::Channel)

namespace {

// A decoder that yields a black picture whose as-shot white balance is the
// given one: the measurement of a black spot falls back to it unclamped.
pk::services::RenderService::Decoder blackWithAsShot(double temperature, double tint)
{
    // Captures the two numbers by value, because the render service runs the decoder long after
    // this function has returned. Path and options are ignored, so whichever photo is opened
    // decodes to the same picture.
    return [temperature, tint](const QString &, const pk::imageio::DecodeOptions &) {
        pk::imageio::DecodedImage decoded;
        decoded.image = pk::image::ImageBuffer(300, 200);
        decoded.asShotTemperature = temperature;
        decoded.asShotTint = tint;
        return decoded;
    };
}

QList<pk::catalog::HistoryStep> historyOf(ToolsFixture &f, pk::catalog::PhotoId id)
{
    return f.controller()->history(id);
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the suffix, which then runs once per row and reads its columns
// with QFETCH.
class TstPointPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // White-balance selector ---------------------------------------------------

    void whiteBalanceNamesAndHint()
    {
        ToolsFixture f;
        WhiteBalanceTool tool(f.session.get());
        QCOMPARE(tool.id(), QStringLiteral("wb"));
        QCOMPARE(tool.title(), QStringLiteral("White Balance Selector"));
        QCOMPARE(tool.hint(), QStringLiteral("Click something that should be neutral grey"));
        QCOMPARE(tool.optionsPanel(), nullptr);
        // (-1, -1) with an invalid colour is the state without a pointer over the view.
        // Deactivating the tool has to bring the position back to this value.
        QCOMPARE(tool.hoverPos(), QPointF(-1, -1));
        QVERIFY(!tool.hoverColor().isValid());
        QVERIFY(!tool.isBusy());
    }

    void aClickOnGreySetsACustomWhiteBalanceInOneStep()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        // Both lambdas append to one list, so it records the order of the two signals, which two
        // separate spies could not show. The pick has to be announced before the request to close.
        QStringList order;
        connect(&tool, &WhiteBalanceTool::picked, this, [&] { order << QStringLiteral("picked"); });
        connect(&tool, &WhiteBalanceTool::closeRequested, this, [&] { order << QStringLiteral("close"); });
        QSignalSpy closed(&tool, &WhiteBalanceTool::closeRequested);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(patch::grey));
        // Busy is set within the click itself, while the measurement is still to come. The wait
        // below runs the event loop that delivers its result.
        QVERIFY(tool.isBusy());
        QVERIFY(closed.wait(kWaitMs));
        QVERIFY(!tool.isBusy());
        QCOMPARE(order, QStringList({QStringLiteral("picked"), QStringLiteral("close")}));
        const DevelopSettings stored = f.controller()->settings(f.jpeg());
        QCOMPARE(stored.whiteBalance, pk::develop::WhiteBalanceMode::Custom);
        // These are the limits to which a measurement is clamped; measurementsAreClamped() covers
        // values beyond them.
        QVERIFY(stored.temperature >= 2000.0 && stored.temperature <= 50000.0);
        QVERIFY(stored.tint >= -150.0 && stored.tint <= 150.0);
        // What the service measures for the same spot.
        pk::services::RenderRequest request;
        request.filePath = f.session->sourcePath();
        request.settings = DevelopSettings::defaults(false);
        // Measures again, this time in a direct call and with default settings, as the photo had
        // no edits before the pick. The click landed on a whole widget pixel while this asks for
        // an exact point, so the two results need to agree only within 1 K and 0.5 of tint.
        const auto [temperature, tint] = f.space->renders()->whiteBalanceAt(request, QPointF(0.5, 0.25));
        QVERIFY(std::abs(stored.temperature - temperature) < 1.0);
        QVERIFY(std::abs(stored.tint - tint) < 0.5);
        const auto history = historyOf(f, f.jpeg());
        // Mode, temperature and tint change together, yet they must be undoable as a single step.
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.last().stepName, QStringLiteral("White Balance: Custom"));
        // The tool stays active until the module switches it off.
        QVERIFY(tool.isActive());
    }

    void measurementsAreClamped_data()
    {
        QTest::addColumn<double>("measuredTemperature");
        QTest::addColumn<double>("measuredTint");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        // The two rows reach all four limits between them: here the temperature is too high and
        // the tint too low, in the next row the other way round.
        QTest::newRow("60000 K and tint -200") << 60000.0 << -200.0 << 50000.0 << -150.0;
        QTest::newRow("1000 K and tint 400") << 1000.0 << 400.0 << 2000.0 << 150.0;
    }
    void measurementsAreClamped()
    {
        QFETCH(double, measuredTemperature);
        QFETCH(double, measuredTint);
        QFETCH(double, temperature);
        QFETCH(double, tint);
        // The decoder is installed through the fixture's set-up callback, so it is in place before
        // open() decodes anything.
        ToolsFixture f([&](DevelopWorkspace &space) {
            space.renders()->setDecoder(blackWithAsShot(measuredTemperature, measuredTint));
        });
        QVERIFY(f.open(f.jpeg()));
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy picked(&tool, &WhiteBalanceTool::picked);
        // pickAt() takes a widget position, as a click would give it, and starts the same
        // measurement without a mouse event.
        tool.pickAt(f.widgetAt(patch::grey));
        QVERIFY(picked.wait(kWaitMs));
        const DevelopSettings stored = f.controller()->settings(f.jpeg());
        QCOMPARE(stored.temperature, temperature);
        QCOMPARE(stored.tint, tint);
    }

    void picksThatDoNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("outside the picture") << QStringLiteral("outside");
        QTest::newRow("while measuring") << QStringLiteral("busy");
        QTest::newRow("without workspace") << QStringLiteral("noWorkspace");
        QTest::newRow("right button") << QStringLiteral("right");
    }
    void picksThatDoNothing()
    {
        QFETCH(QString, what);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy picked(&tool, &WhiteBalanceTool::picked);
        QSignalSpy closed(&tool, &WhiteBalanceTool::closeRequested);
        // Each row picks its branch by name, and the last else serves the right button. A new row
        // without a branch of its own would end up there.
        if (what == QLatin1String("outside")) {
            // At a zoom of 0.1 the picture covers just the middle of the view, so the corner at
            // (5, 5) lies outside it.
            f.after()->setZoomRatio(0.1);
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(!tool.isBusy());
        } else if (what == QLatin1String("busy")) {
            // The pick's decode is held at the gate.
            f.space->renders()->setCacheLimit(0);
            // Without a cache the measurement has to decode again, and the closed gate stops that
            // decode. The tool therefore stays busy for as long as the test needs.
            f.space->gate.close();
            const int decodes = f.space->gate.decodes;
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(patch::grey));
            QVERIFY(tool.isBusy());
            // The first decode must have reached the gate before the second click. Otherwise the
            // count below could be read too early and prove nothing.
            QTRY_COMPARE(f.space->gate.waiting.load(), 1);
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(patch::white));
            QCoreApplication::processEvents();
            // One decode more than before the first click: the second click started no measurement
            // of its own.
            QCOMPARE(f.space->gate.decodes.load(), decodes + 1);
            f.space->gate.open();
            // Only the first pick is applied.
            QVERIFY(picked.wait(kWaitMs));
            // wait() returns false when its time runs out, so this gives a wrongly queued second
            // pick 300 ms to show up.
            QVERIFY(!picked.wait(300));
            QCOMPARE(picked.count(), 1);
            QCOMPARE(historyOf(f, f.jpeg()).size(), 1);
            // This row leaves one step in the history, so it must not reach the shared checks
            // below, which expect none.
            return;
        } else if (what == QLatin1String("noWorkspace")) {
            f.session->setWorkspace(nullptr);
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
            QVERIFY(!tool.isBusy());
        } else {
            QTest::mouseClick(f.after(), Qt::RightButton, {}, f.widgetAt(patch::grey));
            QVERIFY(!tool.isBusy());
        }
        // For the other rows nothing may arrive even later: no pick, no request to close, no
        // history step, and the tool stays on.
        QVERIFY(!picked.wait(300));
        QCOMPARE(closed.count(), 0);
        QVERIFY(tool.isActive());
        QCOMPARE(historyOf(f, f.jpeg()).size(), 0);
    }

    void busyIsClearedWhenThePickIsDropped_data()
    {
        QTest::addColumn<bool>("byPhotoChange");
        QTest::newRow("the session loads another photo") << true;
        QTest::newRow("the tool is deactivated") << false;
    }
    void busyIsClearedWhenThePickIsDropped()
    {
        QFETCH(bool, byPhotoChange);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy picked(&tool, &WhiteBalanceTool::picked);
        f.space->renders()->setCacheLimit(0);
        f.space->gate.close();
        tool.pickAt(f.widgetAt(patch::grey));
        QVERIFY(tool.isBusy());
        // Waits until the pick's decode is really held, so that the photo change or the
        // deactivation below falls in the middle of a measurement.
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        if (byPhotoChange) {
            f.space->selection()->select(f.dng());
            QTRY_COMPARE(f.session->photo(), f.dng());
            // Checked while the gate is still closed: the flag was cleared by the photo change,
            // not by the end of the measurement.
            QVERIFY(!tool.isBusy());
            f.space->gate.open();
            QVERIFY(f.waitSettled());
            // The dropped pick never lands on either photo.
            QVERIFY(!picked.wait(300));
            QCOMPARE(f.controller()->settings(f.jpeg()).whiteBalance, pk::develop::WhiteBalanceMode::AsShot);
            // And a new pick is taken.
            QTRY_VERIFY(f.after()->hasImage());
            tool.pickAt(f.widgetAt(patch::grey));
            QVERIFY(tool.isBusy());
            QVERIFY(picked.wait(kWaitMs));
            // The JPEG was left at AsShot above, and the DNG now has the custom balance. This
            // shows both that the dropped pick did not block the tool and that a pick goes to the
            // photo loaded at the time.
            QCOMPARE(f.controller()->settings(f.dng()).whiteBalance, pk::develop::WhiteBalanceMode::Custom);
        } else {
            tool.deactivate();
            QVERIFY(!tool.isBusy());
            QVERIFY(!tool.isActive());
            QCOMPARE(tool.hoverPos(), QPointF(-1, -1));
            // Releases the held decode before the tool and the fixture are destroyed at the end of
            // the test.
            f.space->gate.open();
        }
    }

    void keysCloseTheSelector_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        // Qt has separate key codes for the main Return key and the keypad's Enter, so both need a
        // row.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("A") << int(Qt::Key_A) << false;
    }
    void keysCloseTheSelector()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        // No photo is opened: the closing keys have to work on an empty view too.
        ToolsFixture f;
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy closed(&tool, &WhiteBalanceTool::closeRequested);
        QTest::keyClick(f.after(), Qt::Key(key));
        QCOMPARE(closed.count(), closes ? 1 : 0);
    }

    void loupeFlipsNearTheEdges_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("origin");
        const QSize view(1200, 800);
        // The loupe normally starts 18 px right of and below the pointer. The limits in the rows
        // follow from a size of 74 x 96: it needs 18 + 74 = 92 px to the right and 18 + 96 = 114
        // px below. When flipped it keeps a gap of 14 px, hence the offsets 74 + 14 = 88 and 96 +
        // 14 = 110. The two axes flip independently.
        QTest::newRow("room on both sides") << QPointF(100, 100) << QPointF(118, 118);
        QTest::newRow("92 px from the right: still right") << QPointF(1108, 100) << QPointF(1126, 118);
        QTest::newRow("91 px from the right: left") << QPointF(1109, 100) << QPointF(1109 - 88, 118);
        QTest::newRow("114 px from the bottom: still below") << QPointF(100, 686) << QPointF(118, 704);
        QTest::newRow("113 px from the bottom: above") << QPointF(100, 687) << QPointF(118, 687 - 110);
        QTest::newRow("corner: left and above") << QPointF(1190, 790) << QPointF(1102, 680);
        // The origin is rounded to whole pixels after the offset is added: 118.4 becomes 118 and
        // 118.6 becomes 119.
        QTest::newRow("rounded") << QPointF(100.4, 100.6) << QPointF(118, 119);
    }
    void loupeFlipsNearTheEdges()
    {
        QFETCH(QPointF, pos);
        QFETCH(QPointF, origin);
        QCOMPARE(WhiteBalanceTool::loupeOrigin(pos, QSize(1200, 800)), origin);
    }

    void loupeReadout()
    {
        QCOMPARE(WhiteBalanceTool::readout(QColor(255, 0, 0)), QStringLiteral("R 100.0  G 0.0  B 0.0 %"));
        // Channels are shown as percentages of 255 with one decimal: 128 / 255 is 50.2 and 64 /
        // 255 is 25.1.
        QCOMPARE(WhiteBalanceTool::readout(QColor(128, 64, 255)), QStringLiteral("R 50.2  G 25.1  B 100.0 %"));
    }

    void hoverShowsTheLoupe()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        WhiteBalanceTool tool(f.session.get());
        tool.activate(f.after());
        // Taken before the pointer moves, as the reference both for the changed pixels and for the
        // clean-up at the end.
        const QImage plain = f.after()->grab().toImage();
        // Near the top left: with QT_SCALE_FACTOR=2 the offscreen screen is
        // smaller than the canvas and drops moves beyond it.
        const QPoint at = f.widgetAt(patch::red);
        QTest::mouseMove(f.after(), at);
        // Under a scale factor the event's position may be off by a pixel.
        QVERIFY((tool.hoverPos() - QPointF(at)).manhattanLength() <= 2.0);
        QVERIFY(tool.hoverColor().isValid());
        QCOMPARE(tool.hoverColor(), f.session->colorAt(f.after()->widgetToImage(tool.hoverPos())));
        QCOMPARE(f.after()->cursor().shape(), Qt::CrossCursor);
        const QImage shot = f.after()->grab().toImage();
        // Grabs are in device pixels (QT_SCALE_FACTOR=2 doubles them).
        const double dpr = shot.devicePixelRatio();
        const auto device = [dpr](QPointF p) { return QPoint(int(p.x() * dpr), int(p.y() * dpr)); };
        // Computed from the tool's own position rather than from the one sent, because the two may
        // differ by a pixel and the loupe follows the former.
        const QPointF origin = WhiteBalanceTool::loupeOrigin(tool.hoverPos(), f.after()->size());
        // A cell of the loupe shows the picture's colour under the pointer.
        QCOMPARE(shot.pixelColor(device(origin + QPointF(15, 15))), tool.hoverColor());
        // The label box below it, and nothing changed far from the pointer.
        const QRectF label = pk::ui::toolpaint::labelRect(origin + QPointF(0, 74), WhiteBalanceTool::readout(tool.hoverColor()));
        // Two pixels in from the left edge at mid height, a point that belongs to the label's box.
        const QPoint inLabel = device(label.topLeft() + QPointF(2, label.height() / 2));
        QVERIFY(shot.pixelColor(inLabel) != plain.pixelColor(inLabel));
        QCOMPARE(shot.pixelColor(device(QPointF(10, 10))), plain.pixelColor(device(QPointF(10, 10))));
        tool.deactivate();
        // Compares the whole grab, so a leftover of the loupe or its label anywhere in the view
        // would fail.
        QCOMPARE(f.after()->grab().toImage(), plain);
    }

    // Targeted adjustment -----------------------------------------------------

    void targetNamesAndHint()
    {
        ToolsFixture f;
        HslTargetTool tool(f.session.get());
        QCOMPARE(tool.id(), QStringLiteral("hslTarget"));
        QCOMPARE(tool.title(), QStringLiteral("Targeted Adjustment"));
        QCOMPARE(tool.hint(), QStringLiteral("Drag up or down on a colour in the picture"));
        // Saturation is the default channel. The drag tests that never call setChannel() rely on
        // it.
        QCOMPARE(tool.channel(), HslTargetTool::Saturation);
        QVERIFY(!tool.isDragging());
    }

    void hueWeights_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<QList<double>>("weights");
        QTest::newRow("15: red and orange halves") << 15.0 << QList<double>{0.5, 0.5, 0, 0, 0, 0, 0, 0};
        // The list runs from red to magenta, and its weights add up to 1. A band's share shrinks
        // with its distance: 350 is 10 degrees from red at 0 and 35 from magenta, so red gets 35
        // of 45 and magenta 10. The row also covers the wrap from 360 back to 0.
        QTest::newRow("350: red 35/45, magenta 10/45")
            << 350.0 << QList<double>{35.0 / 45.0, 0, 0, 0, 0, 0, 0, 10.0 / 45.0};
        QTest::newRow("0: red alone") << 0.0 << QList<double>{1, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("120: green alone") << 120.0 << QList<double>{0, 0, 0, 1, 0, 0, 0, 0};
        QTest::newRow("44: orange and yellow, a tie goes to the earlier band")
            << 44.0 << QList<double>{0, 0.5, 0.5, 0, 0, 0, 0, 0};
        QTest::newRow("200: aqua 25/45, blue 20/45")
            << 200.0 << QList<double>{0, 0, 0, 0, 25.0 / 45.0, 20.0 / 45.0, 0, 0};
    }
    void hueWeights()
    {
        QFETCH(double, hue);
        QFETCH(QList<double>, weights);
        const HslTargetTool::Weights result = HslTargetTool::hueWeights(hue);
        // Uses a fixed tolerance, because the relative comparison QCOMPARE makes for doubles does
        // not work where the expected weight is 0.
        for (int b = 0; b < 8; ++b)
            QVERIFY2(std::abs(result[b] - weights[b]) < 1e-12, qPrintable(QStringLiteral("band %1: %2").arg(b).arg(result[b])));
    }

    void aGreyPress_data()
    {
        QTest::addColumn<HslTargetTool::Channel>("channel");
        QTest::addColumn<bool>("blackAndWhite");
        QTest::addColumn<bool>("mixMoves");
        QTest::newRow("Hue") << HslTargetTool::Hue << false << false;
        QTest::newRow("Saturation") << HslTargetTool::Saturation << false << false;
        QTest::newRow("Luminance") << HslTargetTool::Luminance << false << false;
        QTest::newRow("BwMix") << HslTargetTool::BwMix << false << true;
        // The channel is Saturation here, yet the mix moves: on a black-and-white photo the
        // treatment decides, not the channel.
        QTest::newRow("black-and-white photo") << HslTargetTool::Saturation << true << true;
    }
    void aGreyPress()
    {
        QFETCH(HslTargetTool::Channel, channel);
        QFETCH(bool, blackAndWhite);
        QFETCH(bool, mixMoves);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        if (blackAndWhite)
            QVERIFY(f.editAndWait([](DevelopSettings &s) { s.treatment = pk::develop::Treatment::BlackWhite; }));
        // Counted after the optional change of treatment, which adds a step of its own. The start
        // settings are taken at the same point for the same reason.
        const int steps = int(historyOf(f, f.jpeg()).size());
        const DevelopSettings start = f.session->settings();
        HslTargetTool tool(f.session.get());
        tool.setChannel(channel);
        tool.activate(f.after());
        const QPoint at = f.widgetAt(patch::grey);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QVERIFY(tool.isDragging());
        // Grey has no hue to choose a band by. For the mix all eight bands share equally, 1 / 8 =
        // 0.125; for the colour channels all weights are 0, although the press still starts a
        // drag.
        for (int b = 0; b < 8; ++b)
            QCOMPARE(tool.weights()[b], mixMoves ? 0.125 : 0.0);
        QTest::mouseMove(f.after(), at - QPoint(0, 50));
        QTest::mouseMove(f.after(), at - QPoint(0, 100));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at - QPoint(0, 100));
        QVERIFY(!tool.isDragging());
        const DevelopSettings stored = f.controller()->settings(f.jpeg());
        if (mixMoves) {
            // 100 px up times 0.125 is 12.5, which rounds to 13. Rounding the two moves of 50 px
            // separately would give 6 + 6 = 12, so the value must come from the whole distance
            // since the press.
            for (int b = 0; b < 8; ++b)
                QCOMPARE(stored.bwMix[b], start.bwMix[b] + 13.0);
            QCOMPARE(int(historyOf(f, f.jpeg()).size()), steps + 1);
        } else {
            // With zero weights the drag changes nothing, and such a drag must not leave an empty
            // step in the history.
            QVERIFY(stored == start);
            QCOMPARE(int(historyOf(f, f.jpeg()).size()), steps);
        }
    }

    void aDragUpEndsClamped()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QVERIFY(f.editAndWait([](DevelopSettings &s) { s.hsl[3].saturation = -50.0; }));
        HslTargetTool tool(f.session.get());
        tool.activate(f.after());
        const QPoint at = f.widgetAt(patch::green);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        // With a weight above 0.8, 300 px add more than 240 to the starting -50. The sum would
        // pass 190, so the drag is sure to run into the limit of 100.
        QVERIFY(tool.weights()[3] > 0.8);
        QCursor cursor;
        QVERIFY(tool.cursorAt(QPointF(at), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::SizeVerCursor);
        // 300 px up in small steps (the view is 800 high: the pointer may
        // leave the widget; the drag keeps its grab).
        for (int dy = 30; dy <= 300; dy += 30)
            QTest::mouseMove(f.after(), at - QPoint(0, dy));
        // Read before the release: the session already shows the value while the drag is open. The
        // controller is checked after the release.
        QCOMPARE(f.session->settings().hsl[3].saturation, 100.0);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at - QPoint(0, 300));
        QCOMPARE(f.controller()->settings(f.jpeg()).hsl[3].saturation, 100.0);
        QVERIFY(tool.cursorAt(QPointF(at), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
    }

    void theDragWeighsTheBand()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        HslTargetTool tool(f.session.get());
        tool.setChannel(HslTargetTool::Luminance);
        tool.activate(f.after());
        const QPoint at = f.widgetAt(patch::blue);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        const HslTargetTool::Weights weights = tool.weights();
        QTest::mouseMove(f.after(), at + QPoint(0, 40));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + QPoint(0, 40));
        const DevelopSettings stored = f.controller()->settings(f.jpeg());
        for (int b = 0; b < 8; ++b) {
            // A pixel of travel is worth one unit times the band's weight, and downwards is
            // negative: 40 px down at a weight of 0.75 would give -30. Each band is rounded
            // separately.
            QCOMPARE(stored.hsl[b].luminance, std::round(weights[b] * -40.0));
            QCOMPARE(stored.hsl[b].saturation, 0.0);
        }
    }

    void oneDragIsOneStepAndEscRestores()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        HslTargetTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy closed(&tool, &HslTargetTool::closeRequested);
        const QPoint at = f.widgetAt(patch::red);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        for (int dy = 5; dy <= 40; dy += 5)
            QTest::mouseMove(f.after(), at - QPoint(0, dy));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at - QPoint(0, 40));
        QCOMPARE(historyOf(f, f.jpeg()).size(), 1);
        const DevelopSettings afterDrag = f.controller()->settings(f.jpeg());
        // 40 px at full weight would give 40, so more than 20 means that red carried over half of
        // the weight.
        QVERIFY(afterDrag.hsl[0].saturation > 20.0);
        QVERIFY(tool.isActive());
        QCOMPARE(closed.count(), 0);

        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        for (int dy = 5; dy <= 40; dy += 5)
            QTest::mouseMove(f.after(), at - QPoint(0, dy));
        // Makes sure that the second drag has changed the session before Esc is pressed; otherwise
        // the restore below would prove nothing.
        QVERIFY(f.session->settings().hsl[0].saturation > afterDrag.hsl[0].saturation);
        QTest::keyClick(f.after(), Qt::Key_Escape);
        QVERIFY(!tool.isDragging());
        QCOMPARE(closed.count(), 1);
        // Esc goes back to the state at the second press, not to the photo's defaults, so the
        // first drag and its step survive.
        QVERIFY(f.session->settings() == afterDrag);
        QVERIFY(f.controller()->settings(f.jpeg()) == afterDrag);
        QCOMPARE(historyOf(f, f.jpeg()).size(), 1);
        QVERIFY(!f.session->hasOpenEdit());
        // Other keys are the view's.
        QTest::keyClick(f.after(), Qt::Key_A);
        QCOMPARE(closed.count(), 1);
    }

    void clippingWarningsDoNotChangeThePickedBand()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QSignalSpy shown(f.session.get(), &pk::ui::DevelopSession::imageChanged);
        f.session->setClipping(true, true);
        // The signal may already have been sent inside setClipping(), and wait() notices only
        // later ones, so the count is looked at first.
        QVERIFY(shown.count() > 0 || shown.wait(kWaitMs));
        QVERIFY(f.waitSettled());
        // The picture in the view shows the warning over the clipped patch.
        const QImage shownImage = f.session->shownImage();
        const QPoint pixel(int(shownImage.width() * patch::clippedOrange.x()),
                           int(shownImage.height() * patch::clippedOrange.y()));
        // Proves that the warning really covers the spot about to be pressed. Without this the
        // weights below could be right simply because nothing was painted there.
        QCOMPARE(shownImage.pixelColor(pixel).rgb(), pk::ui::Theme::color(pk::ui::Theme::error).rgb());
        HslTargetTool tool(f.session.get());
        tool.activate(f.after());
        QTest::mousePress(f.after(), Qt::LeftButton, {}, f.widgetAt(patch::clippedOrange));
        // Hue about 33 degrees: orange and yellow, never the warning's red.
        QCOMPARE(tool.weights()[0], 0.0);
        QVERIFY(tool.weights()[1] > 0.5);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, f.widgetAt(patch::clippedOrange));
    }

    void pressesTheToolDoesNotTake()
    {
        ToolsFixture f;
        HslTargetTool tool(f.session.get());
        tool.activate(f.after());
        // No photo.
        QTest::mousePress(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QVERIFY(!tool.isDragging());
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QVERIFY(f.open(f.jpeg()));
        // Outside the picture there is no colour: the view keeps the press.
        f.after()->setClickZoomEnabled(false);
        // The small zoom puts (5, 5) outside the picture. With click zoom off, the view reports
        // the click it keeps as clickedNormalized, which is counted below.
        f.after()->setZoomRatio(0.1);
        QSignalSpy clicked(f.after(), &pk::ui::ImageView::clickedNormalized);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!tool.isDragging());
        QCOMPARE(clicked.count(), 1);
        // The right button is not the tool's either.
        QTest::mousePress(f.after(), Qt::RightButton, {}, f.widgetAt(patch::red));
        QVERIFY(!tool.isDragging());
        QTest::mouseRelease(f.after(), Qt::RightButton, {}, f.widgetAt(patch::red));
        QCOMPARE(historyOf(f, f.jpeg()).size(), 0);
    }

    // Point pick ----------------------------------------------------------------

    void pointPick()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        pk::ui::PointPickOverlay overlay;
        f.after()->addOverlay(&overlay);
        f.after()->setClickZoomEnabled(false);
        f.after()->setZoomRatio(0.1);
        QSignalSpy picked(&overlay, &pk::ui::PointPickOverlay::picked);
        QSignalSpy clicked(f.after(), &pk::ui::ImageView::clickedNormalized);

        // Unarmed: the press is the view's.
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QCOMPARE(picked.count(), 0);
        QCOMPARE(clicked.count(), 1);

        overlay.setArmed(true);
        QTest::mouseMove(f.after(), QPoint(590, 390));
        QCOMPARE(f.after()->cursor().shape(), Qt::CrossCursor);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(5, 795));
        QCOMPARE(picked.count(), 1);
        // Unlike the two tools, the armed overlay accepts a click outside the picture and moves it
        // to the nearest edge: bottom left of the picture becomes (0, 1).
        QCOMPARE(picked.first().first().toPointF(), QPointF(0, 1));
        QVERIFY(!overlay.isArmed());
        // Still the one click from before arming: the overlay took this one, and the view did not
        // see it.
        QCOMPARE(clicked.count(), 1);

        // Disarmed again: the next click is the view's.
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(clicked.count(), 2);
        // The view holds the overlay's address and is destroyed after it, since the fixture was
        // declared first, so the overlay is taken off while it still exists.
        f.after()->removeOverlay(&overlay);
    }

    void pointPickInsideThePicture()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        pk::ui::PointPickOverlay overlay;
        f.after()->addOverlay(&overlay);
        overlay.setArmed(true);
        QSignalSpy picked(&overlay, &pk::ui::PointPickOverlay::picked);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.25, 0.75)));
        QCOMPARE(picked.count(), 1);
        const QPointF p = picked.first().first().toPointF();
        // The click falls on a whole pixel, so the position comes back slightly off; 0.002 of the
        // picture's size allows for that.
        QVERIFY(std::abs(p.x() - 0.25) < 0.002 && std::abs(p.y() - 0.75) < 0.002);
        f.after()->removeOverlay(&overlay);
    }
};

PK_TEST_CLASS(TstPointPickers)
#include "tst_pointpickers.moc"
