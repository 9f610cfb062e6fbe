// The spot removal tool on the canvas: adding spots by click (source found in
// the background) and by drag, selecting and moving them, removing them, the
// mode, size and key commands, the cursor, the circles and the spot limit.
#include "developtoolsfixture.h"

#include "catalog/undostack.h"
#include "develop/stages/spots.h"
#include "imageio/decodedimage.h"
#include "ui/develop/tools/spottool.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QUuid>

using namespace pk::test;
using pk::develop::DevelopSettings;
using pk::develop::Spot;
using pk::develop::SpotMode;
using pk::ui::SpotTool;

// Drives the spot tool with real mouse and key events on a fixture's view and reads the outcome
// back from the session's settings, the photo's history step names and the spotsChanged signal. A
// test usually opens the JPEG, seeds spots through editAndWait, builds the tool on the session,
// activates it on the view and only then attaches the spies, so the seeding is not counted. A drag
// commits within the release, while a click commits later from a background search, so click tests
// wait for the signal or hold the search at the fixture's decode gate. No state passes between
// tests: each builds its own fixture, declared before the tool so that the tool is destroyed
// first.
Q_DECLARE_METATYPE(pk::develop::SpotMode)

namespace {

// Takes the steps of the JPEG even when another photo is loaded, and does not filter them: a
// seeding editAndWait shows up as a step named "Test". The newest step is last, which is why tests
// look at last() and compare sizes against the seeded count.
QStringList spotStepNames(ToolsFixture &f)
{
    QStringList names;
    for (const pk::catalog::HistoryStep &step : f.controller()->history(f.jpeg()))
        names << step.stepName;
    return names;
}

// Leaves feather and opacity at the defaults of Spot. The fixed ids let tests compare whole spots
// for equality; spots added by the tool itself get generated ids instead.
Spot makeSpot(const QString &id, QPointF centre, QPointF source, double radius,
              SpotMode mode = SpotMode::Heal)
{
    Spot spot;
    spot.id = id;
    spot.mode = mode;
    spot.center = centre;
    spot.source = source;
    spot.radius = radius;
    return spot;
}

// The identity geometry of the unedited photo: normalised source and output
// coordinates agree, so a spot's widget position is the view's mapping.
QPointF toSource(ToolsFixture &f, QPointF widget)
{
    return f.after()->widgetToImage(widget);
}

// Compares per axis, not by distance. The default tolerance is only for rounding in the last
// digits, since both sides are normally computed through the same mapping; callers that go to the
// widget and back pass a larger one.
bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A decoder that fails (error text) or yields an empty picture.
pk::services::RenderService::Decoder brokenDecoder(bool withError)
{
    // The flag is captured by value because the render service keeps and calls the decoder after
    // this function has returned. With no error text the returned picture is still empty, so the
    // two cases differ only in how the failure is reported.
    return [withError](const QString &, const pk::imageio::DecodeOptions &) {
        pk::imageio::DecodedImage decoded;
        if (withError)
            decoded.error = QStringLiteral("Cannot read the file.");
        return decoded;
    };
}

// Whether a pixel within 3 px of the circle of radius r around centre, on
// its right-hand side, shows the colour over the flat grey patch: a hue near
// the colour's for a saturated colour, else a grey well brighter than the
// patch (the white guide, blended by antialiasing).
bool circleHasColour(const QImage &grab, QPointF centre, double r, QColor colour)
{
    // Scans 7 by 3 pixels around the circle's rightmost point, which absorbs pen width and
    // rounding. For a centre at x = 600 and r = 24 it looks at x from 621 to 627. One matching
    // pixel is enough.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint p = (centre + QPointF(r + dx, dy)).toPoint();
            if (!grab.rect().contains(p))
                continue;
            const QColor c = grab.pixelColor(p);
            if (colour.hsvSaturation() > 80) {
                // The pixel's own saturation is checked first because the hue of a nearly grey
                // pixel means nothing.
                if (c.hsvSaturation() > 80 && std::abs(c.hsvHue() - colour.hsvHue()) < 20)
                    return true;
            } else if (c.hsvSaturation() < 30 && c.value() > 165) {
                return true;
            }
        }
    return false;
}

} // namespace

class TstSpotTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checked before a photo is opened or a view attached, so these values come from the
    // constructor alone. Other tests rely on them, above all on size 15, which becomes a radius of
    // 0.015.
    void namesHintAndStartValues()
    {
        ToolsFixture f;
        SpotTool tool(f.session.get());
        QCOMPARE(tool.id(), QStringLiteral("spot"));
        QCOMPARE(tool.title(), QStringLiteral("Spot Removal"));
        QCOMPARE(tool.hint(), QStringLiteral("Click to heal, drag to pick the source  \u00b7  A visualize  \u00b7  H hide"));
        QCOMPARE(tool.mode(), SpotMode::Heal);
        QCOMPARE(tool.size(), 15.0);
        QCOMPARE(tool.feather(), 50.0);
        QCOMPARE(tool.opacity(), 100.0);
        QCOMPARE(tool.selectedIndex(), -1);
        QVERIFY(!tool.isHidden());
        QCOMPARE(tool.dragState(), 0);
        QVERIFY(!tool.isVisualizing());
        QCOMPARE(tool.threshold(), 50.0);
    }

    void aClickAddsASpotWithAFoundSource_data()
    {
        // The column holds the enum itself, for which the metatype is declared at the top of the
        // file.
        QTest::addColumn<SpotMode>("mode");
        QTest::addColumn<QPoint>("wobble");
        QTest::addColumn<QString>("step");
        QTest::newRow("heal click") << SpotMode::Heal << QPoint(0, 0) << QStringLiteral("Add Heal Spot");
        QTest::newRow("clone click") << SpotMode::Clone << QPoint(0, 0) << QStringLiteral("Add Clone Spot");
        // The wobble rows pin the distance below which a press and release still count as a click.
        // A move of (2, 2) is about 2.83 px long, so it falls under the limit just as 3 px along
        // one axis does.
        QTest::newRow("a 3 px drag counts as a click") << SpotMode::Heal << QPoint(3, 0) << QStringLiteral("Add Heal Spot");
        QTest::newRow("a diagonal 2.8 px drag too") << SpotMode::Heal << QPoint(2, 2) << QStringLiteral("Add Heal Spot");
    }
    // Follows one click from press to stored spot: the press opens a pending gesture, the release
    // starts the source search, and the spot is written once, complete, when the search is done.
    void aClickAddsASpotWithAFoundSource()
    {
        QFETCH(SpotMode, mode);
        QFETCH(QPoint, wobble);
        QFETCH(QString, step);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        // Called only for the clone row, so the heal rows also prove that heal is the starting
        // mode. With nothing selected the change records no step, which the exact step list below
        // depends on.
        if (mode == SpotMode::Clone)
            tool.setMode(SpotMode::Clone);
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        // On the line across the green patch: the source must be searched.
        const QPoint at = f.widgetAt(QPointF(0.1, 0.6));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        // State 1 is a press on empty picture, not yet decided between click and drag. The other
        // values seen in these tests are 0 for idle, 2 for moving a centre and 3 for moving a
        // source.
        QCOMPARE(tool.dragState(), 1);
        QTest::mouseMove(f.after(), at + wobble);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + wobble);
        QCOMPARE(tool.dragState(), 0);
        // The spot arrives with its source, not before.
        QVERIFY(f.session->settings().spots.isEmpty());
        QVERIFY(changed.wait(kWaitMs));
        const QList<Spot> spots = f.session->settings().spots;
        QCOMPARE(spots.size(), 1);
        const Spot spot = spots.first();
        QCOMPARE(spot.mode, mode);
        // The expected centre is computed from the whole-pixel press position, not from (0.1,
        // 0.6), because rounding to a pixel shifts the point by more than the tolerance.
        QVERIFY(near(spot.center, toSource(f, at)));
        // Size 15 divided by 1000.
        QCOMPARE(spot.radius, 0.015);
        QCOMPARE(spot.feather, 50.0);
        QCOMPARE(spot.opacity, 100.0);
        // QUuid writes braces by default, so their absence has to be checked separately.
        // fromString returns a null id for text that is not a UUID.
        QVERIFY(!spot.id.contains(QLatin1Char('{')));
        QVERIFY(!QUuid::fromString(spot.id).isNull());
        // What the automatic search gives on the decoded file.
        const pk::services::DecodedPhoto decoded = f.session->decodeSource(f.session->sourcePath());
        QVERIFY(decoded.error.isEmpty());
        // The search is repeated on a fresh decode with the stored centre and radius, so the test
        // needs no fixed coordinates. It works only as long as the search gives the same result
        // for the same input.
        const QPointF expected = pk::develop::autoSpotSource(decoded.image, spot.center, spot.radius);
        QVERIFY(near(spot.source, expected));
        // The fallback source lies 2.5 radii to the right, 0.0375 in x, so about 0.1375 for a
        // centre at 0.1. Without this check a search that silently fell back could go unnoticed.
        QVERIFY(!near(spot.source, spot.center + QPointF(2.5 * 0.015, 0.0)));
        QCOMPARE(spotStepNames(f), QStringList{step});
        QCOMPARE(tool.selectedIndex(), 0);
        QCOMPARE(changed.count(), 1);
    }

    // The second click comes without waiting for the first one's result, so a pending search must
    // not be dropped or replaced by the next. The order in which the two spots arrive is not
    // checked.
    void twoClicksGiveTwoSpotsWithTheirOwnIds()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.3)));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.6, 0.3)));
        QTRY_COMPARE(changed.count(), 2);
        const QList<Spot> spots = f.session->settings().spots;
        QCOMPARE(spots.size(), 2);
        QVERIFY(spots[0].id != spots[1].id);
        QCOMPARE(spotStepNames(f).size(), 2);
    }

    void aDragAddsTheSpotAtOnce()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        const QPoint from = f.widgetAt(QPointF(0.5, 0.3));
        const QPoint to = f.widgetAt(QPointF(0.4, 0.2));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, from);
        // The first move goes up and to the right, the end point lies up and to the left. The
        // source must therefore come from where the pointer was released, not from where the drag
        // was first recognised.
        QTest::mouseMove(f.after(), from + QPoint(10, -10));
        QTest::mouseMove(f.after(), to);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, to);
        // Committed within the release, not by a background search.
        QCOMPARE(changed.count(), 1);
        const QList<Spot> spots = f.session->settings().spots;
        QCOMPARE(spots.size(), 1);
        QVERIFY(near(spots[0].center, toSource(f, from)));
        QVERIFY(near(spots[0].source, toSource(f, to)));
        QCOMPARE(spots[0].radius, 0.015);
        QCOMPARE(spotStepNames(f), QStringList{QStringLiteral("Add Heal Spot")});
        QCOMPARE(tool.selectedIndex(), 0);
        QVERIFY(f.waitSettled());
        // A further 200 ms without a signal shows that the drag did not also start a click's
        // search, which would commit a second time.
        QVERIFY(!changed.wait(200));
        QCOMPARE(f.session->settings().spots.size(), 1);
    }

    void onlyAClickDecodesTheFile_data()
    {
        QTest::addColumn<bool>("drag");
        QTest::newRow("a click decodes the file once") << false;
        QTest::newRow("a drag decodes nothing") << true;
    }
    // Counts decodes while the render thread is blocked, so the only decode that can raise the
    // count is one the tool asks for on its own.
    void onlyAClickDecodesTheFile()
    {
        QFETCH(bool, drag);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        // The render service's only thread is held by a render of the other
        // photo at the closed counting gate, so the canvas's own renders
        // decode nothing meanwhile: every decode of the JPEG is the tool's.
        pk::services::RenderService *renders = f.space->renders();
        // With a single thread, one held request is enough to stop all rendering. With more
        // threads the canvas could still decode the JPEG and spoil the count.
        renders->setThreadCount(1);
        f.space->gate.close();
        pk::services::RenderRequest held;
        held.filePath = f.space->pathOf(f.dng());
        held.settings = DevelopSettings::defaults(true);
        held.allowPreliminary = false;
        // Dropping the cached DNG forces the request to decode and so to stop at the gate; a
        // cached picture would let it finish and free the thread.
        renders->evictFile(held.filePath);
        QVERIFY(renders->request(held) != 0);
        // The baseline may be taken only once the render thread is really standing at the gate,
        // since its own decode counts too.
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        // The JPEG was decoded when it was opened. Unless that copy is dropped, the click's search
        // could use it and the count would stay the same.
        renders->evictFile(f.space->pathOf(f.jpeg()));
        const int decodes = f.space->gate.decodes.load();
        const QPoint from = f.widgetAt(QPointF(0.5, 0.3));
        if (drag) {
            QTest::mousePress(f.after(), Qt::LeftButton, {}, from);
            QTest::mouseMove(f.after(), from + QPoint(30, 0));
            QTest::mouseRelease(f.after(), Qt::LeftButton, {}, from + QPoint(30, 0));
            QCOMPARE(changed.count(), 1);
            // qWaitFor returns true as soon as the count changes, so the negation demands the full
            // 300 ms without a decode.
            QVERIFY(!QTest::qWaitFor([&] { return f.space->gate.decodes.load() != decodes; }, 300));
        } else {
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, from);
            // The count rises while the gate is still closed, so it is taken on entering the
            // decoder. The search is then held there, which is why no spot has been signalled yet
            // on the next line.
            QTRY_COMPARE(f.space->gate.decodes.load(), decodes + 1);
            QCOMPARE(changed.count(), 0);
        }
        f.space->gate.open();
        // The drag's spot was signalled before the gate opened, so waiting for another signal in
        // that row would only time out.
        if (!drag)
            QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.session->settings().spots.size(), 1);
    }

    void aFileThatCannotBeDecodedKeepsTheProvisionalSource_data()
    {
        QTest::addColumn<bool>("withError");
        QTest::newRow("decode error") << true;
        QTest::newRow("empty picture") << false;
    }
    // A failed search must not lose the user's click: the spot is still added, with the fallback
    // source 2.5 radii to the right of its centre.
    void aFileThatCannotBeDecodedKeepsTheProvisionalSource()
    {
        QFETCH(bool, withError);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // Both changes come after opening, because the view needs a real picture first. The cache
        // is then emptied so that the search has to call the failing decoder instead of reusing
        // the good picture.
        f.space->renders()->setCacheLimit(0);
        f.space->renders()->setDecoder(brokenDecoder(withError));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        const QPoint at = f.widgetAt(QPointF(0.1, 0.6));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, at);
        QVERIFY(changed.wait(kWaitMs));
        // value(0) gives a default spot when the list is empty, so a missing spot fails the
        // comparison instead of reading past the end.
        const Spot spot = f.session->settings().spots.value(0);
        // 2.5 times 0.015 is 0.0375, so a click near x = 0.1 gets its source near 0.1375 at the
        // same height.
        QVERIFY(near(spot.source, toSource(f, at) + QPointF(2.5 * 0.015, 0.0)));
    }

    // The search belongs to the photo that was clicked. If another photo is loaded when it ends,
    // the spot must reach neither the old photo nor the one now shown.
    void aSearchFinishedAfterAnotherPhotoWasLoadedAddsNothing()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        f.space->renders()->setCacheLimit(0);
        f.space->gate.close();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.3)));
        // The selection may change only once the search is at the gate, otherwise the switch could
        // come before the search has begun to decode.
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        f.space->selection()->select(f.dng());
        QTRY_COMPARE(f.session->photo(), f.dng());
        f.space->gate.open();
        QTRY_COMPARE(f.space->gate.waiting.load(), 0);
        // An empty gate says only that the decode has gone on; the result still has to travel
        // back. The extra 300 ms gives a wrong late commit time to appear.
        QVERIFY(!changed.wait(300));
        QVERIFY(f.controller()->settings(f.jpeg()).spots.isEmpty());
        QVERIFY(f.controller()->settings(f.dng()).spots.isEmpty());
        QVERIFY(spotStepNames(f).isEmpty());
    }

    void aPressOnASpotSelectsAndMovesIt_data()
    {
        QTest::addColumn<bool>("onSource");
        // The source of an unselected spot draws no circle, yet it can be grabbed and selects its
        // spot.
        QTest::newRow("the source of an unselected spot") << true;
        QTest::newRow("the centre") << false;
    }
    // One drag must select the spot, move just the grabbed point and leave one history step,
    // however many mouse moves it took.
    void aPressOnASpotSelectsAndMovesIt()
    {
        QFETCH(bool, onSource);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot first = makeSpot(QStringLiteral("a"), {0.2, 0.2}, {0.3, 0.2}, 0.015);
        const Spot second = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {first, second}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        const QPointF grabbed = f.after()->imageToWidget(onSource ? second.source : second.center);
        // The press is 5 px off the grabbed point, well inside a circle of 0.015 times 1200, or 18
        // px. The offset makes a jump of the point to the pointer visible.
        const QPoint press = (grabbed + QPointF(4, 3)).toPoint();
        QTest::mousePress(f.after(), Qt::LeftButton, {}, press);
        QCOMPARE(tool.selectedIndex(), 1);
        QCOMPARE(tool.dragState(), onSource ? 3 : 2);
        const QPoint to = press + QPoint(60, 40);
        QTest::mouseMove(f.after(), press + QPoint(20, 10));
        QTest::mouseMove(f.after(), to);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, to);
        QCOMPARE(tool.dragState(), 0);
        QCOMPARE(changed.count(), 1);
        const Spot moved = f.session->settings().spots.value(1);
        // The grabbed point keeps its offset from the pointer.
        const QPointF expected = toSource(f, grabbed + QPointF(to - press));
        // The looser tolerance allows for the rounding of mapping to the widget and back. The
        // point that was not grabbed is compared directly on the next line.
        QVERIFY(near(onSource ? moved.source : moved.center, expected, 1e-6));
        QCOMPARE(onSource ? moved.center : moved.source, onSource ? second.center : second.source);
        QCOMPARE(f.session->settings().spots.value(0), first);
        // "Test" is the seeding edit; the two moves and the release together add a single step.
        QCOMPARE(spotStepNames(f), QStringList({QStringLiteral("Test"), QStringLiteral("Move Spot")}));
    }

    // Selecting must not nudge a spot. The pointer moves (2, 2), about 2.8 px, which stays under
    // the drag limit, so neither a signal nor a step may follow.
    void aClickOnASpotOnlySelectsIt()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        const QPoint at = f.after()->imageToWidget(spot.center).toPoint() + QPoint(2, 0);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseMove(f.after(), at + QPoint(2, 2));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + QPoint(2, 2));
        QCOMPARE(tool.selectedIndex(), 0);
        QVERIFY(!changed.wait(200));
        QCOMPARE(f.session->settings().spots.value(0), spot);
        QCOMPARE(spotStepNames(f).size(), 1);
    }

    // The centres are 0.01 apart with radii of 0.02, and the press at 0.505 lies 0.005 from both,
    // so distance cannot decide. The later spot in the list wins.
    void ofTwoOverlappingSpotsTheLaterIsPicked()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QVERIFY(f.editAndWait([](DevelopSettings &s) {
            s.spots = {makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.2, 0.2}, 0.02),
                       makeSpot(QStringLiteral("b"), {0.51, 0.3}, {0.8, 0.2}, 0.02)};
        }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        const QPoint at = f.widgetAt(QPointF(0.505, 0.3));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(tool.selectedIndex(), 1);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
    }

    // What cannot be seen cannot be grabbed: with the circles hidden, even a press exactly on a
    // spot's centre starts a new spot.
    void withTheCirclesHiddenAPressStartsANewSpot()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(tool.isHidden());
        const QPoint at = f.widgetAt(spot.center);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(tool.dragState(), 1);
        QCOMPARE(tool.selectedIndex(), -1);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(f.session->settings().spots.size(), 2);
        // The new spot is appended to the list and becomes the selection, here index 1 after the
        // seeded spot.
        QCOMPARE(tool.selectedIndex(), 1);
        // H again shows them; a press now selects.
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(!tool.isHidden());
    }

    // Selecting copies the spot's values into the tool and its panel. Setting the sliders must not
    // feed back as an edit, so the spot has to stay identical and the history must keep only the
    // seeding step.
    void selectingACloneSpotTakesItsValues()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // Mode, size, feather and opacity all differ from the tool's start values, so a value that
        // was not taken over is noticed. A radius of 0.05 must show as size 50.
        Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.05, SpotMode::Clone);
        spot.feather = 20.0;
        spot.opacity = 70.0;
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        tool.activate(f.after());
        auto *modeControl = panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QVERIFY(modeControl);
        QCOMPARE(modeControl->currentIndex(), 0);
        const QPoint at = f.widgetAt(spot.center);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(tool.selectedIndex(), 0);
        QCOMPARE(modeControl->currentIndex(), 1);
        QCOMPARE(tool.mode(), SpotMode::Clone);
        QCOMPARE(tool.size(), 50.0);
        QCOMPARE(tool.feather(), 20.0);
        QCOMPARE(tool.opacity(), 70.0);
        QCOMPARE(panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotSize"))->value(), 50.0);
        QCOMPARE(panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotFeather"))->value(), 20.0);
        QCOMPARE(panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotOpacity"))->value(), 70.0);
        QCOMPARE(f.session->settings().spots.value(0), spot);
        QCOMPARE(spotStepNames(f).size(), 1);
    }

    // Leaving the tool in the middle of a drag keeps what was moved so far and closes the open
    // edit, so no half-finished edit stays behind in the session.
    void deactivatingDuringAMoveCommitsIt()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        const QPoint at = f.widgetAt(spot.center);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseMove(f.after(), at + QPoint(30, 0));
        // A move runs as an open edit that the release normally closes. This makes sure there is
        // one for deactivate() to finish.
        QVERIFY(f.session->hasOpenEdit());
        tool.deactivate();
        QCOMPARE(tool.dragState(), 0);
        QVERIFY(!f.session->hasOpenEdit());
        const QStringList names = spotStepNames(f);
        QCOMPARE(names.size(), 2);
        // The step committed here has a name of its own, not the one a normal release gives; the
        // test requires only that it differs and is not empty.
        QVERIFY(names.last() != QStringLiteral("Move Spot"));
        QVERIFY(!names.last().isEmpty());
        // Read from the controller rather than the session, to show that the move was stored for
        // the photo. The 30 px move is about 0.025 of the picture at 1200 px per unit, well above
        // the 0.01 asked for.
        const Spot stored = f.controller()->settings(f.jpeg()).spots.value(0);
        QVERIFY(stored.center.x() > spot.center.x() + 0.01);
        // The button comes up after the tool has let go of the view. This late release must not
        // commit the same move again.
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + QPoint(30, 0));
        QCOMPARE(spotStepNames(f).size(), 2);
    }

    void removeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("selected");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << true;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << true;
        QTest::newRow("Backspace without selection") << int(Qt::Key_Backspace) << false;
        QTest::newRow("Delete without selection") << int(Qt::Key_Delete) << false;
    }
    void removeKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, selected);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot a = makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015);
        const Spot b = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {a, b}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        if (selected) {
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(a.center));
            QCOMPARE(tool.selectedIndex(), 0);
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Called directly because keyClick does not pass the result on. The key counts as handled
        // even with nothing selected, while the spots and the history stay as they were.
        QVERIFY(tool.keyPress(&press, *f.after()));
        if (selected) {
            QCOMPARE(f.session->settings().spots, QList<Spot>{b});
            QCOMPARE(spotStepNames(f).last(), QStringLiteral("Remove Spot"));
            QCOMPARE(tool.selectedIndex(), -1);
            // The spy was there before the selecting click, so a count of one also shows that
            // selecting alone does not signal a change of the spots.
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(f.session->settings().spots, QList<Spot>({a, b}));
            QCOMPARE(spotStepNames(f).size(), 1);
            QCOMPARE(changed.count(), 0);
        }
    }

    void resetRemovesEverySpot_data()
    {
        QTest::addColumn<bool>("withSpots");
        QTest::newRow("two spots") << true;
        QTest::newRow("no spots") << false;
    }
    // Reset on a photo without spots must leave no step, otherwise undo would gain an entry that
    // changes nothing.
    void resetRemovesEverySpot()
    {
        QFETCH(bool, withSpots);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        if (withSpots)
            QVERIFY(f.editAndWait([](DevelopSettings &s) {
                s.spots = {makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015),
                           makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015)};
            }));
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        panel->show();
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        QPushButton *reset = nullptr;
        // The button is looked up by its label, so changing the label breaks this search.
        for (QPushButton *button : panel->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Reset"))
                reset = button;
        QVERIFY(reset);
        QCOMPARE(reset->toolTip(), QStringLiteral("Remove every spot of this photo"));
        const int steps = int(spotStepNames(f).size());
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(f.session->settings().spots.isEmpty());
        if (withSpots) {
            QCOMPARE(spotStepNames(f).size(), steps + 1);
            QCOMPARE(spotStepNames(f).last(), QStringLiteral("Remove All Spots"));
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(spotStepNames(f).size(), steps);
            QCOMPARE(changed.count(), 0);
        }
        // The panel goes while the tool still exists, so the tool's destruction must not depend on
        // the panel.
        delete panel;
    }

    // With a spot selected the control edits that spot, and switching back is a step of its own:
    // the seeding edit, "Spot: Clone" and "Spot: Heal" make three.
    void theModeControlSwitchesTheSelectedSpot()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        // The click positions come from segmentRect, so the panel gets a definite size before the
        // segments are asked for. Segment 0 is heal and segment 1 is clone.
        panel->resize(300, 200);
        panel->show();
        tool.activate(f.after());
        auto *modeControl = panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(spot.center));
        QCOMPARE(tool.selectedIndex(), 0);
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(1).center());
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Clone);
        QCOMPARE(tool.mode(), SpotMode::Clone);
        QCOMPARE(spotStepNames(f).last(), QStringLiteral("Spot: Clone"));
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(0).center());
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Heal);
        QCOMPARE(spotStepNames(f).last(), QStringLiteral("Spot: Heal"));
        QCOMPARE(spotStepNames(f).size(), 3);
        delete panel;
    }

    // Without a selection the control changes only the tool's mode. Nothing is recorded until a
    // click adds a spot, which then carries the chosen mode.
    void theModeControlWithoutSelectionSetsTheNextSpot()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        panel->resize(300, 200);
        panel->show();
        tool.activate(f.after());
        auto *modeControl = panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(1).center());
        QCOMPARE(tool.mode(), SpotMode::Clone);
        QVERIFY(spotStepNames(f).isEmpty());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.5, 0.3)));
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Clone);
        QCOMPARE(spotStepNames(f), QStringList{QStringLiteral("Add Clone Spot")});
        delete panel;
    }

    void sizeCommands_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("result");
        // The step grows with the size: 1 at size 4, 2 at size 15, and at least 5 at 145, where
        // the result is cut off at 150. The range runs from 1 to 150.
        QTest::newRow("15 up by 2") << 15.0 << int(Qt::Key_BracketRight) << 17.0;
        QTest::newRow("15 down by 2") << 15.0 << int(Qt::Key_BracketLeft) << 13.0;
        QTest::newRow("4 down by 1") << 4.0 << int(Qt::Key_BracketLeft) << 3.0;
        QTest::newRow("4 up by 1") << 4.0 << int(Qt::Key_BracketRight) << 5.0;
        QTest::newRow("145 up ends at 150") << 145.0 << int(Qt::Key_BracketRight) << 150.0;
        QTest::newRow("150 up stays 150") << 150.0 << int(Qt::Key_BracketRight) << 150.0;
        QTest::newRow("1 down stays 1") << 1.0 << int(Qt::Key_BracketLeft) << 1.0;
    }
    void sizeCommands()
    {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(double, result);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // Sizes are thousandths of the radius unit, so size 15 is stored as 0.015 and the upper
        // limit 150 as 0.15.
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, start / 1000.0);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(spot.center));
        QCOMPARE(tool.selectedIndex(), 0);
        // The size is taken over from the spot by selecting it, so the key starts from the row's
        // value and not from the tool's own 15.
        QCOMPARE(tool.size(), start);
        QTest::keyClick(f.after(), Qt::Key(key));
        QCOMPARE(tool.size(), result);
        QCOMPARE(f.session->settings().spots.value(0).radius, result / 1000.0);
        // At either end of the range the key leaves the value as it is, and then no step may be
        // recorded.
        if (result != start) {
            QCOMPARE(spotStepNames(f).size(), 2);
            QCOMPARE(spotStepNames(f).last(), QStringLiteral("Spot Size"));
        } else {
            QCOMPARE(spotStepNames(f).size(), 1);
        }
    }

    void sizeCommandsWithoutSelectionRecordNothing()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        // command() returns whether it knows the name. From 15, one step up gives 17 and two steps
        // down pass 15 to reach 13.
        QVERIFY(tool.command(QStringLiteral("sizeUp")));
        QCOMPARE(tool.size(), 17.0);
        QVERIFY(tool.command(QStringLiteral("sizeDown")));
        QVERIFY(tool.command(QStringLiteral("sizeDown")));
        QCOMPARE(tool.size(), 13.0);
        QVERIFY(spotStepNames(f).isEmpty());
        // Names this tool does not handle must be refused, so that the caller can tell they had no
        // effect.
        QVERIFY(!tool.command(QStringLiteral("swap")));
        QVERIFY(!tool.command(QStringLiteral("featherUp")));
    }

    void keysAndHints()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy hints(&tool, &SpotTool::hintChanged);
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(tool.isVisualizing());
        // The hint text depends on whether spots are being visualized, so each toggle must
        // announce the change for the new text to be shown.
        QCOMPARE(hints.count(), 1);
        QCOMPARE(tool.hint(), QStringLiteral("Visualize Spots  \u00b7  click to heal, drag to pick the source"));
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(!tool.isVisualizing());
        QCOMPARE(hints.count(), 2);
        QCOMPARE(tool.hint(), QStringLiteral("Click to heal, drag to pick the source  \u00b7  A visualize  \u00b7  H hide"));
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(tool.isHidden());
        // The size keys keep working while the circles are hidden.
        QTest::keyClick(f.after(), Qt::Key_BracketRight);
        QCOMPARE(tool.size(), 17.0);
        QTest::keyClick(f.after(), Qt::Key_BracketLeft);
        QCOMPARE(tool.size(), 15.0);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
        // A key without a meaning for the tool is reported as not handled, which leaves it free
        // for others.
        QVERIFY(!tool.keyPress(&other, *f.after()));
        // Activating again shows the circles.
        tool.deactivate();
        tool.activate(f.after());
        QVERIFY(!tool.isHidden());
    }

    void closeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    // The tool only asks to be closed, once per key press. Return and Enter have separate rows
    // because Qt gives the main key and the keypad key different codes.
    void closeKeys()
    {
        QFETCH(int, key);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy closed(&tool, &SpotTool::closeRequested);
        QTest::keyClick(f.after(), Qt::Key(key));
        QCOMPARE(closed.count(), 1);
    }

    // The cursor must agree with what a press does: the move cursor over a centre and also over
    // the undrawn source of an unselected spot, the cross wherever a press would start a new spot.
    void theCursorShowsWhatAPressWouldDo()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QCursor cursor;
        QVERIFY(tool.cursorAt(f.widgetAt(spot.center), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::SizeAllCursor);
        QVERIFY(tool.cursorAt(f.widgetAt(spot.source), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::SizeAllCursor);
        QVERIFY(tool.cursorAt(f.widgetAt(QPointF(0.1, 0.9)), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
        tool.command(QStringLiteral("hide"));
        // The same point that gave the move cursor now gives the cross, since a hidden spot cannot
        // be grabbed.
        QVERIFY(tool.cursorAt(f.widgetAt(spot.center), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
    }

    void theSelectedSpotShowsItsSourceCircle()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // On the flat grey patch: the circles are the only contrast there.
        const Spot spot = makeSpot(QStringLiteral("a"), {0.42, 0.25}, {0.58, 0.25}, 0.02);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {spot}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        const QPointF centre = f.after()->imageToWidget(spot.center);
        const QPointF source = f.after()->imageToWidget(spot.source);
        // At 1200 px per unit the radius is 24 px. The two centres are 0.16 apart, or 192 px, so
        // the pixels sampled for one circle cannot belong to the other.
        const double r = 0.02 * 1200.0;
        QImage grab = f.after()->grab().toImage();
        QVERIFY(circleHasColour(grab, centre, r, pk::ui::toolpaint::guideColor()));
        // An unselected spot draws just its centre circle, in the guide colour. Selecting it turns
        // that circle to the accent colour and adds the source circle in the guide colour.
        QVERIFY(!circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(tool.selectedIndex(), 0);
        grab = f.after()->grab().toImage();
        QVERIFY(circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QVERIFY(circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        // Hidden circles draw nothing.
        tool.command(QStringLiteral("hide"));
        grab = f.after()->grab().toImage();
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QVERIFY(!circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        tool.command(QStringLiteral("hide"));
        // The accent colour after hiding and showing again proves that hiding did not drop the
        // selection.
        QVERIFY(circleHasColour(f.after()->grab().toImage(), centre, r, pk::ui::toolpaint::accentColor()));
        // A removed spot's circles go at once.
        QTest::keyClick(f.after(), Qt::Key_Delete);
        QVERIFY(f.session->settings().spots.isEmpty());
        grab = f.after()->grab().toImage();
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        // Both colours are checked, because a circle left behind without its selection would be
        // drawn in the guide colour and pass the accent test alone.
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::guideColor()));
    }

    // The limit must hold at two moments: when a new gesture is made on a full photo, and when a
    // search started earlier ends after the photo has filled up.
    void noSpotPastTheLimit()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // 999 small spots on the white patch.
        QList<Spot> spots;
        for (int i = 0; i < SpotTool::kMaxSpots - 1; ++i) {
            // Lays the spots out in rows of 64 using integer division. Spot 65 is in column 1 of
            // row 1, at (0.6845, 0.048); the last one, 998, is in column 38 of row 15, at (0.851,
            // 0.44). They stay clear of the places pressed below.
            const QPointF at(0.68 + 0.0045 * (i % 64), 0.02 + 0.028 * (i / 64));
            spots << makeSpot(QStringLiteral("s%1").arg(i), at, at, 0.001);
        }
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = spots; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        // A click's search is held while a drag adds the thousandth spot.
        f.space->renders()->setCacheLimit(0);
        f.space->gate.close();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.6)));
        // The click was accepted while one place was still free. Its search must be waiting before
        // the drag takes that place.
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        const QPoint from = f.widgetAt(QPointF(0.2, 0.3));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, from);
        QTest::mouseMove(f.after(), from + QPoint(40, 0));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, from + QPoint(40, 0));
        QCOMPARE(f.session->settings().spots.size(), SpotTool::kMaxSpots);
        QCOMPARE(changed.count(), 1);
        f.space->gate.open();
        QTRY_COMPARE(f.space->gate.waiting.load(), 0);
        // The held search finds the photo full.
        QVERIFY(!changed.wait(300));
        QCOMPARE(f.session->settings().spots.size(), SpotTool::kMaxSpots);
        // Neither a drag nor a click adds a thousand-and-first spot.
        const int steps = int(spotStepNames(f).size());
        // Starting 40 px below the earlier press keeps clear of the spot just added, whose circle
        // is 18 px in radius. A press inside it would move that spot instead of trying to add one.
        QTest::mousePress(f.after(), Qt::LeftButton, {}, from + QPoint(0, 40));
        QTest::mouseMove(f.after(), from + QPoint(40, 40));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, from + QPoint(40, 40));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.8)));
        // The wait is for the click, which would add its spot only after a search; a drag would
        // have signalled already.
        QVERIFY(!changed.wait(300));
        QCOMPARE(f.controller()->settings(f.jpeg()).spots.size(), SpotTool::kMaxSpots);
        QCOMPARE(int(spotStepNames(f).size()), steps);
    }

    // The selection is an index into the list, so it can point past the end when the list shrinks
    // without the tool's doing.
    void aSelectionLeftOutOfRangeByUndoIsReset()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const Spot a = makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015);
        const Spot b = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015);
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {a}; }));
        // Seeding in two edits lets a single undo take away just spot b, leaving index 1 selected
        // in a list of one.
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {a, b}; }));
        SpotTool tool(f.session.get());
        tool.activate(f.after());
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(b.center));
        QCOMPARE(tool.selectedIndex(), 1);
        QVERIFY(f.space->catalog()->undoStack()->undo());
        QTRY_COMPARE(f.session->settings().spots.size(), 1);
        QCOMPARE(tool.selectedIndex(), -1);
        const int steps = int(spotStepNames(f).size());
        // With the selection gone, neither key may touch the remaining spot or the history. Delete
        // has nothing to remove, and the size key can change only the size for the next spot.
        QTest::keyClick(f.after(), Qt::Key_Delete);
        QTest::keyClick(f.after(), Qt::Key_BracketRight);
        QCOMPARE(f.session->settings().spots, QList<Spot>{a});
        QCOMPARE(int(spotStepNames(f).size()), steps);
    }

    void nothingIsAddedWithoutAViewOrAPhoto_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("no view") << true;
        QTest::newRow("no photo") << false;
    }
    // Adding a spot needs both a view, to turn widget coordinates into picture coordinates, and a
    // loaded photo to store it in. With either missing, the request must be ignored.
    void nothingIsAddedWithoutAViewOrAPhoto()
    {
        QFETCH(bool, withPhoto);
        ToolsFixture f;
        SpotTool tool(f.session.get());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        if (withPhoto) {
            QVERIFY(f.open(f.jpeg()));
            // The tool has a photo here but was not activated, so it has no view to map this
            // position with.
            tool.addSpotAt(QPointF(600, 300));
        } else {
            tool.activate(f.after());
            QCOMPARE(f.session->photo(), 0);
            // The event is built by hand to get at the return value of mousePress: without a photo
            // the press must be reported as not handled.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(600, 300), f.after()->mapToGlobal(QPointF(600, 300)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QVERIFY(!tool.mousePress(&press, *f.after()));
            tool.addSpotAt(QPointF(600, 300));
        }
        QVERIFY(!changed.wait(300));
        QVERIFY(f.session->settings().spots.isEmpty());
    }
};

PK_TEST_CLASS(TstSpotTool)
#include "tst_spottool.moc"
