// The spot removal tool on the canvas: adding spots by click (source found in
// the background) and by drag, selecting and moving them, removing them, the
// mode, size and key commands, the cursor, the circles and the spot limit.
#include "tst_spotfixture.h"

#include "catalog/undostack.h"
#include "develop/stages/spots.h"
#include "imageio/decodedimage.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QUuid>

using namespace pk::test;

Q_DECLARE_METATYPE(pk::develop::SpotMode)

namespace {

// The identity geometry of the unedited photo: normalised source and output
// coordinates agree, so a spot's widget position is the view's mapping.
QPointF toSource(ToolsFixture &f, QPointF widget)
{
    return f.after()->widgetToImage(widget);
}

bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A decoder that fails (error text) or yields an empty picture.
pk::services::RenderService::Decoder brokenDecoder(bool withError)
{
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
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint p = (centre + QPointF(r + dx, dy)).toPoint();
            if (!grab.rect().contains(p))
                continue;
            const QColor c = grab.pixelColor(p);
            if (colour.hsvSaturation() > 80) {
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
        QTest::addColumn<SpotMode>("mode");
        QTest::addColumn<QPoint>("wobble");
        QTest::addColumn<QString>("step");
        QTest::newRow("heal click") << SpotMode::Heal << QPoint(0, 0) << QStringLiteral("Add Heal Spot");
        QTest::newRow("clone click") << SpotMode::Clone << QPoint(0, 0) << QStringLiteral("Add Clone Spot");
        QTest::newRow("a 3 px drag counts as a click") << SpotMode::Heal << QPoint(3, 0) << QStringLiteral("Add Heal Spot");
        QTest::newRow("a diagonal 2.8 px drag too") << SpotMode::Heal << QPoint(2, 2) << QStringLiteral("Add Heal Spot");
    }
    void aClickAddsASpotWithAFoundSource()
    {
        QFETCH(SpotMode, mode);
        QFETCH(QPoint, wobble);
        QFETCH(QString, step);
        SpotFixture f;
        QVERIFY(f.start());
        if (mode == SpotMode::Clone)
            f.tool->setMode(SpotMode::Clone);
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        // On the line across the green patch: the source must be searched.
        const QPoint at = f.widgetAt(QPointF(0.1, 0.6));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(f.tool->dragState(), 1);
        QTest::mouseMove(f.after(), at + wobble);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + wobble);
        QCOMPARE(f.tool->dragState(), 0);
        // The spot arrives with its source, not before.
        QVERIFY(f.session->settings().spots.isEmpty());
        QVERIFY(changed.wait(kWaitMs));
        const QList<Spot> spots = f.session->settings().spots;
        QCOMPARE(spots.size(), 1);
        const Spot spot = spots.first();
        QCOMPARE(spot.mode, mode);
        QVERIFY(near(spot.center, toSource(f, at)));
        QCOMPARE(spot.radius, 0.015);
        QCOMPARE(spot.feather, 50.0);
        QCOMPARE(spot.opacity, 100.0);
        QVERIFY(!spot.id.contains(QLatin1Char('{')));
        QVERIFY(!QUuid::fromString(spot.id).isNull());
        // What the automatic search gives on the decoded file.
        const pk::services::DecodedPhoto decoded = f.session->decodeSource(f.session->sourcePath());
        QVERIFY(decoded.error.isEmpty());
        const QPointF expected = pk::develop::autoSpotSource(decoded.image, spot.center, spot.radius);
        QVERIFY(near(spot.source, expected));
        QVERIFY(!near(spot.source, spot.center + QPointF(2.5 * 0.015, 0.0)));
        QCOMPARE(stepNames(f), QStringList{step});
        QCOMPARE(f.tool->selectedIndex(), 0);
        QCOMPARE(changed.count(), 1);
    }

    void twoClicksGiveTwoSpotsWithTheirOwnIds()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.3)));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.6, 0.3)));
        QTRY_COMPARE(changed.count(), 2);
        const QList<Spot> spots = f.session->settings().spots;
        QCOMPARE(spots.size(), 2);
        QVERIFY(spots[0].id != spots[1].id);
        QCOMPARE(stepNames(f).size(), 2);
    }

    void aDragAddsTheSpotAtOnce()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        const QPoint from = f.widgetAt(QPointF(0.5, 0.3));
        const QPoint to = f.widgetAt(QPointF(0.4, 0.2));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, from);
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
        QCOMPARE(stepNames(f), QStringList{QStringLiteral("Add Heal Spot")});
        QCOMPARE(f.tool->selectedIndex(), 0);
        QVERIFY(f.waitSettled());
        QVERIFY(!changed.wait(200));
        QCOMPARE(f.session->settings().spots.size(), 1);
    }

    void onlyAClickDecodesTheFile_data()
    {
        QTest::addColumn<bool>("drag");
        QTest::newRow("a click decodes the file once") << false;
        QTest::newRow("a drag decodes nothing") << true;
    }
    void onlyAClickDecodesTheFile()
    {
        QFETCH(bool, drag);
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        // The render service's only thread is held by a render of the other
        // photo at the closed counting gate, so the canvas's own renders
        // decode nothing meanwhile: every decode of the JPEG is the tool's.
        pk::services::RenderService *renders = f.space->renders();
        renders->setThreadCount(1);
        f.space->gate.close();
        pk::services::RenderRequest held;
        held.filePath = f.space->pathOf(f.dng());
        held.settings = DevelopSettings::defaults(true);
        held.allowPreliminary = false;
        renders->evictFile(held.filePath);
        QVERIFY(renders->request(held) != 0);
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        renders->evictFile(f.space->pathOf(f.jpeg()));
        const int decodes = f.space->gate.decodes.load();
        const QPoint from = f.widgetAt(QPointF(0.5, 0.3));
        if (drag) {
            QTest::mousePress(f.after(), Qt::LeftButton, {}, from);
            QTest::mouseMove(f.after(), from + QPoint(30, 0));
            QTest::mouseRelease(f.after(), Qt::LeftButton, {}, from + QPoint(30, 0));
            QCOMPARE(changed.count(), 1);
            QVERIFY(!QTest::qWaitFor([&] { return f.space->gate.decodes.load() != decodes; }, 300));
        } else {
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, from);
            QTRY_COMPARE(f.space->gate.decodes.load(), decodes + 1);
            QCOMPARE(changed.count(), 0);
        }
        f.space->gate.open();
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
    void aFileThatCannotBeDecodedKeepsTheProvisionalSource()
    {
        QFETCH(bool, withError);
        SpotFixture f;
        QVERIFY(f.open(f.jpeg()));
        f.space->renders()->setCacheLimit(0);
        f.space->renders()->setDecoder(brokenDecoder(withError));
        f.makeTool();
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        const QPoint at = f.widgetAt(QPointF(0.1, 0.6));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, at);
        QVERIFY(changed.wait(kWaitMs));
        const Spot spot = f.session->settings().spots.value(0);
        QVERIFY(near(spot.source, toSource(f, at) + QPointF(2.5 * 0.015, 0.0)));
    }

    void aSearchFinishedAfterAnotherPhotoWasLoadedAddsNothing()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        f.space->renders()->setCacheLimit(0);
        f.space->gate.close();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.3)));
        QTRY_COMPARE(f.space->gate.waiting.load(), 1);
        f.space->selection()->select(f.dng());
        QTRY_COMPARE(f.session->photo(), f.dng());
        f.space->gate.open();
        QTRY_COMPARE(f.space->gate.waiting.load(), 0);
        QVERIFY(!changed.wait(300));
        QVERIFY(f.controller()->settings(f.jpeg()).spots.isEmpty());
        QVERIFY(f.controller()->settings(f.dng()).spots.isEmpty());
        QVERIFY(stepNames(f).isEmpty());
    }

    void aPressOnASpotSelectsAndMovesIt_data()
    {
        QTest::addColumn<bool>("onSource");
        QTest::newRow("the source of an unselected spot") << true;
        QTest::newRow("the centre") << false;
    }
    void aPressOnASpotSelectsAndMovesIt()
    {
        QFETCH(bool, onSource);
        SpotFixture f;
        const Spot first = makeSpot(QStringLiteral("a"), {0.2, 0.2}, {0.3, 0.2}, 0.015);
        const Spot second = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({first, second}));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        const QPointF grabbed = f.after()->imageToWidget(onSource ? second.source : second.center);
        const QPoint press = (grabbed + QPointF(4, 3)).toPoint();
        QTest::mousePress(f.after(), Qt::LeftButton, {}, press);
        QCOMPARE(f.tool->selectedIndex(), 1);
        QCOMPARE(f.tool->dragState(), onSource ? 3 : 2);
        const QPoint to = press + QPoint(60, 40);
        QTest::mouseMove(f.after(), press + QPoint(20, 10));
        QTest::mouseMove(f.after(), to);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, to);
        QCOMPARE(f.tool->dragState(), 0);
        QCOMPARE(changed.count(), 1);
        const Spot moved = f.session->settings().spots.value(1);
        // The grabbed point keeps its offset from the pointer.
        const QPointF expected = toSource(f, grabbed + QPointF(to - press));
        QVERIFY(near(onSource ? moved.source : moved.center, expected, 1e-6));
        QCOMPARE(onSource ? moved.center : moved.source, onSource ? second.center : second.source);
        QCOMPARE(f.session->settings().spots.value(0), first);
        QCOMPARE(stepNames(f), QStringList({QStringLiteral("Test"), QStringLiteral("Move Spot")}));
    }

    void aClickOnASpotOnlySelectsIt()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({spot}));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        const QPoint at = f.after()->imageToWidget(spot.center).toPoint() + QPoint(2, 0);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseMove(f.after(), at + QPoint(2, 2));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + QPoint(2, 2));
        QCOMPARE(f.tool->selectedIndex(), 0);
        QVERIFY(!changed.wait(200));
        QCOMPARE(f.session->settings().spots.value(0), spot);
        QCOMPARE(stepNames(f).size(), 1);
    }

    void ofTwoOverlappingSpotsTheLaterIsPicked()
    {
        SpotFixture f;
        QVERIFY(f.start({makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.2, 0.2}, 0.02),
                         makeSpot(QStringLiteral("b"), {0.51, 0.3}, {0.8, 0.2}, 0.02)}));
        const QPoint at = f.widgetAt(QPointF(0.505, 0.3));
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(f.tool->selectedIndex(), 1);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
    }

    void withTheCirclesHiddenAPressStartsANewSpot()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({spot}));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(f.tool->isHidden());
        const QPoint at = f.widgetAt(spot.center);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(f.tool->dragState(), 1);
        QCOMPARE(f.tool->selectedIndex(), -1);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(f.session->settings().spots.size(), 2);
        QCOMPARE(f.tool->selectedIndex(), 1);
        // H again shows them; a press now selects.
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(!f.tool->isHidden());
    }

    void selectingACloneSpotTakesItsValues()
    {
        SpotFixture f;
        Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.05, SpotMode::Clone);
        spot.feather = 20.0;
        spot.opacity = 70.0;
        QVERIFY(f.start({spot}, SpotFixture::Panel::Hidden));
        auto *modeControl = f.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QVERIFY(modeControl);
        QCOMPARE(modeControl->currentIndex(), 0);
        const QPoint at = f.widgetAt(spot.center);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(f.tool->selectedIndex(), 0);
        QCOMPARE(modeControl->currentIndex(), 1);
        QCOMPARE(f.tool->mode(), SpotMode::Clone);
        QCOMPARE(f.tool->size(), 50.0);
        QCOMPARE(f.tool->feather(), 20.0);
        QCOMPARE(f.tool->opacity(), 70.0);
        QCOMPARE(f.panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotSize"))->value(), 50.0);
        QCOMPARE(f.panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotFeather"))->value(), 20.0);
        QCOMPARE(f.panel->findChild<pk::ui::SliderRow *>(QStringLiteral("develop.spotOpacity"))->value(), 70.0);
        QCOMPARE(f.session->settings().spots.value(0), spot);
        QCOMPARE(stepNames(f).size(), 1);
    }

    void deactivatingDuringAMoveCommitsIt()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({spot}));
        const QPoint at = f.widgetAt(spot.center);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseMove(f.after(), at + QPoint(30, 0));
        QVERIFY(f.session->hasOpenEdit());
        f.tool->deactivate();
        QCOMPARE(f.tool->dragState(), 0);
        QVERIFY(!f.session->hasOpenEdit());
        const QStringList names = stepNames(f);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.last() != QStringLiteral("Move Spot"));
        QVERIFY(!names.last().isEmpty());
        const Spot stored = f.controller()->settings(f.jpeg()).spots.value(0);
        QVERIFY(stored.center.x() > spot.center.x() + 0.01);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at + QPoint(30, 0));
        QCOMPARE(stepNames(f).size(), 2);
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
        SpotFixture f;
        const Spot a = makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015);
        const Spot b = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015);
        QVERIFY(f.start({a, b}));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        if (selected) {
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(a.center));
            QCOMPARE(f.tool->selectedIndex(), 0);
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QVERIFY(f.tool->keyPress(&press, *f.after()));
        if (selected) {
            QCOMPARE(f.session->settings().spots, QList<Spot>{b});
            QCOMPARE(stepNames(f).last(), QStringLiteral("Remove Spot"));
            QCOMPARE(f.tool->selectedIndex(), -1);
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(f.session->settings().spots, QList<Spot>({a, b}));
            QCOMPARE(stepNames(f).size(), 1);
            QCOMPARE(changed.count(), 0);
        }
    }

    void resetRemovesEverySpot_data()
    {
        QTest::addColumn<bool>("withSpots");
        QTest::newRow("two spots") << true;
        QTest::newRow("no spots") << false;
    }
    void resetRemovesEverySpot()
    {
        QFETCH(bool, withSpots);
        SpotFixture f;
        QList<Spot> spots;
        if (withSpots)
            spots = {makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015),
                     makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015)};
        QVERIFY(f.start(spots, SpotFixture::Panel::Shown));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        QPushButton *reset = nullptr;
        for (QPushButton *button : f.panel->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Reset"))
                reset = button;
        QVERIFY(reset);
        QCOMPARE(reset->toolTip(), QStringLiteral("Remove every spot of this photo"));
        const int steps = int(stepNames(f).size());
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(f.session->settings().spots.isEmpty());
        if (withSpots) {
            QCOMPARE(stepNames(f).size(), steps + 1);
            QCOMPARE(stepNames(f).last(), QStringLiteral("Remove All Spots"));
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(stepNames(f).size(), steps);
            QCOMPARE(changed.count(), 0);
        }
        delete f.panel;
    }

    void theModeControlSwitchesTheSelectedSpot()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({spot}, SpotFixture::Panel::Shown, {300, 200}));
        auto *modeControl = f.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(spot.center));
        QCOMPARE(f.tool->selectedIndex(), 0);
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(1).center());
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Clone);
        QCOMPARE(f.tool->mode(), SpotMode::Clone);
        QCOMPARE(stepNames(f).last(), QStringLiteral("Spot: Clone"));
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(0).center());
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Heal);
        QCOMPARE(stepNames(f).last(), QStringLiteral("Spot: Heal"));
        QCOMPARE(stepNames(f).size(), 3);
        delete f.panel;
    }

    void theModeControlWithoutSelectionSetsTheNextSpot()
    {
        SpotFixture f;
        QVERIFY(f.start({}, SpotFixture::Panel::Shown, {300, 200}));
        auto *modeControl = f.panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QTest::mouseClick(modeControl, Qt::LeftButton, {}, modeControl->segmentRect(1).center());
        QCOMPARE(f.tool->mode(), SpotMode::Clone);
        QVERIFY(stepNames(f).isEmpty());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.5, 0.3)));
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(f.session->settings().spots.value(0).mode, SpotMode::Clone);
        QCOMPARE(stepNames(f), QStringList{QStringLiteral("Add Clone Spot")});
        delete f.panel;
    }

    void sizeCommands_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("result");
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
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, start / 1000.0);
        QVERIFY(f.start({spot}));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(spot.center));
        QCOMPARE(f.tool->selectedIndex(), 0);
        QCOMPARE(f.tool->size(), start);
        QTest::keyClick(f.after(), Qt::Key(key));
        QCOMPARE(f.tool->size(), result);
        QCOMPARE(f.session->settings().spots.value(0).radius, result / 1000.0);
        if (result != start) {
            QCOMPARE(stepNames(f).size(), 2);
            QCOMPARE(stepNames(f).last(), QStringLiteral("Spot Size"));
        } else {
            QCOMPARE(stepNames(f).size(), 1);
        }
    }

    void sizeCommandsWithoutSelectionRecordNothing()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QVERIFY(f.tool->command(QStringLiteral("sizeUp")));
        QCOMPARE(f.tool->size(), 17.0);
        QVERIFY(f.tool->command(QStringLiteral("sizeDown")));
        QVERIFY(f.tool->command(QStringLiteral("sizeDown")));
        QCOMPARE(f.tool->size(), 13.0);
        QVERIFY(stepNames(f).isEmpty());
        QVERIFY(!f.tool->command(QStringLiteral("swap")));
        QVERIFY(!f.tool->command(QStringLiteral("featherUp")));
    }

    void keysAndHints()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy hints(f.tool.get(), &SpotTool::hintChanged);
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(f.tool->isVisualizing());
        QCOMPARE(hints.count(), 1);
        QCOMPARE(f.tool->hint(), QStringLiteral("Visualize Spots  \u00b7  click to heal, drag to pick the source"));
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(!f.tool->isVisualizing());
        QCOMPARE(hints.count(), 2);
        QCOMPARE(f.tool->hint(), QStringLiteral("Click to heal, drag to pick the source  \u00b7  A visualize  \u00b7  H hide"));
        QTest::keyClick(f.after(), Qt::Key_H);
        QVERIFY(f.tool->isHidden());
        QTest::keyClick(f.after(), Qt::Key_BracketRight);
        QCOMPARE(f.tool->size(), 17.0);
        QTest::keyClick(f.after(), Qt::Key_BracketLeft);
        QCOMPARE(f.tool->size(), 15.0);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
        QVERIFY(!f.tool->keyPress(&other, *f.after()));
        // Activating again shows the circles.
        f.tool->deactivate();
        f.tool->activate(f.after());
        QVERIFY(!f.tool->isHidden());
    }

    void closeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void closeKeys()
    {
        QFETCH(int, key);
        SpotFixture f;
        QVERIFY(f.start());
        QSignalSpy closed(f.tool.get(), &SpotTool::closeRequested);
        QTest::keyClick(f.after(), Qt::Key(key));
        QCOMPARE(closed.count(), 1);
    }

    void theCursorShowsWhatAPressWouldDo()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.4}, 0.015);
        QVERIFY(f.start({spot}));
        QCursor cursor;
        QVERIFY(f.tool->cursorAt(f.widgetAt(spot.center), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::SizeAllCursor);
        QVERIFY(f.tool->cursorAt(f.widgetAt(spot.source), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::SizeAllCursor);
        QVERIFY(f.tool->cursorAt(f.widgetAt(QPointF(0.1, 0.9)), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
        f.tool->command(QStringLiteral("hide"));
        QVERIFY(f.tool->cursorAt(f.widgetAt(spot.center), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
    }

    void theSelectedSpotShowsItsSourceCircle()
    {
        SpotFixture f;
        // On the flat grey patch: the circles are the only contrast there.
        const Spot spot = makeSpot(QStringLiteral("a"), {0.42, 0.25}, {0.58, 0.25}, 0.02);
        QVERIFY(f.start({spot}));
        const QPointF centre = f.after()->imageToWidget(spot.center);
        const QPointF source = f.after()->imageToWidget(spot.source);
        const double r = 0.02 * 1200.0;
        QImage grab = f.after()->grab().toImage();
        QVERIFY(circleHasColour(grab, centre, r, pk::ui::toolpaint::guideColor()));
        QVERIFY(!circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(f.tool->selectedIndex(), 0);
        grab = f.after()->grab().toImage();
        QVERIFY(circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QVERIFY(circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        // Hidden circles draw nothing.
        f.tool->command(QStringLiteral("hide"));
        grab = f.after()->grab().toImage();
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QVERIFY(!circleHasColour(grab, source, r, pk::ui::toolpaint::guideColor()));
        f.tool->command(QStringLiteral("hide"));
        QVERIFY(circleHasColour(f.after()->grab().toImage(), centre, r, pk::ui::toolpaint::accentColor()));
        // A removed spot's circles go at once.
        QTest::keyClick(f.after(), Qt::Key_Delete);
        QVERIFY(f.session->settings().spots.isEmpty());
        grab = f.after()->grab().toImage();
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::accentColor()));
        QVERIFY(!circleHasColour(grab, centre, r, pk::ui::toolpaint::guideColor()));
    }

    void noSpotPastTheLimit()
    {
        SpotFixture f;
        // 999 small spots on the white patch.
        QList<Spot> spots;
        for (int i = 0; i < SpotTool::kMaxSpots - 1; ++i) {
            const QPointF at(0.68 + 0.0045 * (i % 64), 0.02 + 0.028 * (i / 64));
            spots << makeSpot(QStringLiteral("s%1").arg(i), at, at, 0.001);
        }
        QVERIFY(f.start(spots));
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        // A click's search is held while a drag adds the thousandth spot.
        f.space->renders()->setCacheLimit(0);
        f.space->gate.close();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.6)));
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
        const int steps = int(stepNames(f).size());
        QTest::mousePress(f.after(), Qt::LeftButton, {}, from + QPoint(0, 40));
        QTest::mouseMove(f.after(), from + QPoint(40, 40));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, from + QPoint(40, 40));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.3, 0.8)));
        QVERIFY(!changed.wait(300));
        QCOMPARE(f.controller()->settings(f.jpeg()).spots.size(), SpotTool::kMaxSpots);
        QCOMPARE(int(stepNames(f).size()), steps);
    }

    void aSelectionLeftOutOfRangeByUndoIsReset()
    {
        SpotFixture f;
        const Spot a = makeSpot(QStringLiteral("a"), {0.2, 0.3}, {0.3, 0.3}, 0.015);
        const Spot b = makeSpot(QStringLiteral("b"), {0.5, 0.3}, {0.6, 0.3}, 0.015);
        QVERIFY(f.open(f.jpeg()));
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {a}; }));
        QVERIFY(f.editAndWait([&](DevelopSettings &s) { s.spots = {a, b}; }));
        f.makeTool();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(b.center));
        QCOMPARE(f.tool->selectedIndex(), 1);
        QVERIFY(f.space->catalog()->undoStack()->undo());
        QTRY_COMPARE(f.session->settings().spots.size(), 1);
        QCOMPARE(f.tool->selectedIndex(), -1);
        const int steps = int(stepNames(f).size());
        QTest::keyClick(f.after(), Qt::Key_Delete);
        QTest::keyClick(f.after(), Qt::Key_BracketRight);
        QCOMPARE(f.session->settings().spots, QList<Spot>{a});
        QCOMPARE(int(stepNames(f).size()), steps);
    }

    void nothingIsAddedWithoutAViewOrAPhoto_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("no view") << true;
        QTest::newRow("no photo") << false;
    }
    void nothingIsAddedWithoutAViewOrAPhoto()
    {
        QFETCH(bool, withPhoto);
        ToolsFixture f;
        SpotTool tool(f.session.get());
        QSignalSpy changed(&tool, &SpotTool::spotsChanged);
        if (withPhoto) {
            QVERIFY(f.open(f.jpeg()));
            tool.addSpotAt(QPointF(600, 300));
        } else {
            tool.activate(f.after());
            QCOMPARE(f.session->photo(), 0);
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
