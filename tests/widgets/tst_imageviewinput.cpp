// The image view's mouse, key and overlay input: clicks against drags and
// pans, the click-zoom flag, keys, and how overlays paint, take presses,
// hold the mouse grab, hover, consume keys and choose the cursor.
#include "imageviewtesthelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>

using namespace pk::ui;
using pk::test::RecordingOverlay;
using pk::test::shownView;

namespace {

// A 6000 by 4000 photo at 1:1 in a 600 by 400 view: it can be panned.
std::unique_ptr<ImageView> pannableView()
{
    auto view = shownView(QSize(600, 400));
    // QVERIFY expands to a plain return and cannot be used in a function that returns a value, so
    // a null view is handed on and each caller checks it before using it.
    if (!view)
        return nullptr;
    // The bitmap is only 60 by 40; the second argument gives the photo's size, and zoom and pan
    // are measured against that. This is why the tests divide widget pixels by 6000 and 4000.
    view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
    // At 1:1 with the centre in the middle, (6000 - 600) / 2 = 2700 photo pixels lie hidden on the
    // left and right and (4000 - 400) / 2 = 1800 above and below, so the short pans in these tests
    // do not reach an edge.
    view->setZoomRatio(1);
    return view;
}

// Compares normalized image points, where the whole photo spans 0 to 1: the tolerance of 1e-9 is
// 0.000006 of a pixel on a 6000 pixel side, enough for rounding but far below a one pixel error.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

// Each test builds its own view, sends it synthetic events and reads the result from the view's
// state, from signal spies or from the log that the recording overlays write to. No test depends
// on the zoom or overlays left by another.
class TestImageViewInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    // Every row starts from the pannable view at ratio 1, so a mode of Fit means the click toggled
    // the zoom and Ratio means that it did not.
    void clickOrDrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("clickZoom");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<ImageView::ZoomMode>("mode");
        QTest::addColumn<double>("panned"); // horizontal photo movement in widget pixels

        const auto none = Qt::KeyboardModifiers();
        // This row and the next fix the limit between click and drag for the left button: 3 pixels
        // still count as a click. From 4 on it is a pan, and the photo then moves the full 4
        // pixels, not just the part beyond the limit.
        QTest::newRow("left moved 3 is a click that toggles to fit")
            << Qt::LeftButton << none << 3 << true << true << ImageView::Fit << 0.0;
        QTest::newRow("left moved 4 is a pan without click")
            << Qt::LeftButton << none << 4 << true << false << ImageView::Ratio << 4.0;
        QTest::newRow("left moved 10 pans 10")
            << Qt::LeftButton << none << 10 << true << false << ImageView::Ratio << 10.0;
        QTest::newRow("middle released in place reports nothing")
            << Qt::MiddleButton << none << 0 << true << false << ImageView::Ratio << 0.0;
        // The middle button has no such limit: 2 pixels would still be a click with the left
        // button, but here they already pan.
        QTest::newRow("middle moved 2 pans 2")
            << Qt::MiddleButton << none << 2 << true << false << ImageView::Ratio << 2.0;
        QTest::newRow("click-zoom off reports the click and keeps the zoom")
            << Qt::LeftButton << none << 3 << false << true << ImageView::Ratio << 0.0;
        // Click-zoom is on in this row and the next, so it is the button or the modifier, not the
        // flag, that keeps the zoom as it was.
        QTest::newRow("right click is reported and does not zoom")
            << Qt::RightButton << none << 0 << true << true << ImageView::Ratio << 0.0;
        QTest::newRow("shift click is reported and does not zoom")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << true << true
            << ImageView::Ratio << 0.0;
    }

    void clickOrDrag()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, distance);
        QFETCH(bool, clickZoom);
        QFETCH(bool, clicked);
        QFETCH(ImageView::ZoomMode, mode);
        QFETCH(double, panned);
        auto view = pannableView();
        QVERIFY(view);
        view->setClickZoomEnabled(clickZoom);
        QCOMPARE(view->isClickZoomEnabled(), clickZoom);
        const QPointF center = view->center();
        QSignalSpy clicks(view.get(), &ImageView::clickedNormalized);
        QSignalSpy moves(view.get(), &ImageView::mouseMovedNormalized);

        const QPoint press(300, 200);
        const QPoint release = press + QPoint(distance, 0);
        // The reported point is the one under the release, not the press. It has to be worked out
        // before the click, because a click that toggles to fit changes the mapping. For a
        // distance of 3 the release is at x 303, which is 0.5 + 3 / 6000 = 0.5005.
        const QPointF expectedPoint = view->widgetToImage(QPointF(release));
        QTest::mousePress(view.get(), button, modifiers, press);
        // A row with distance 0 sends no move at all, which is also why the check for reported
        // moves at the end is skipped for it.
        if (distance > 0)
            QTest::mouseMove(view.get(), release);
        QTest::mouseRelease(view.get(), button, modifiers, release);

        QCOMPARE(clicks.count(), clicked ? 1 : 0);
        if (clicked) {
            QVERIFY(near(clicks.at(0).at(0).toPointF(), expectedPoint));
            QCOMPARE(clicks.at(0).at(1).value<Qt::MouseButton>(), button);
            QCOMPARE(clicks.at(0).at(2).value<Qt::KeyboardModifiers>(), modifiers);
        }
        QCOMPARE(view->zoomMode(), mode);
        // Dragging right moves the photo right, so the centre's fraction falls: a pan of 10 gives
        // 0.5 - 10 / 6000 = 0.49833. In the rows with a pan of 0 this also shows that a movement
        // within the click limit leaves no small shift behind. After a toggle to fit the centre is
        // not compared.
        if (mode == ImageView::Ratio)
            QVERIFY(std::abs(view->center().x() - (center.x() - panned / 6000)) < 1e-12);
        if (distance > 0)
            QVERIFY(moves.count() >= 1);
    }

    void clickInFitZoomsToLastRatioAboutThePoint()
    {
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // The ratio is set before the switch to fit so that the view has a last ratio to return
        // to. It is 2 rather than 1, so a click that simply went to 1:1 would fail.
        view->setZoomRatio(2);
        view->setZoomMode(ImageView::Fit);
        const QPoint point(150, 120);
        // Taken while the photo is fitted at a tenth of its size: (150, 120) in the 600 by 400
        // view is the image point (0.25, 0.3). The same image point must lie under the mouse after
        // the zoom.
        const QPointF before = view->widgetToImage(QPointF(point));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(view->zoomMode(), ImageView::Ratio);
        QCOMPARE(view->zoomRatio(), 2.0);
        QVERIFY(near(view->widgetToImage(QPointF(point)), before));
        // A click without an image reports nothing.
        view->clear();
        // Created only now, so the click that zoomed above is not in its count.
        QSignalSpy clicks(view.get(), &ImageView::clickedNormalized);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(clicks.count(), 0);
    }

    void spaceDragPans()
    {
        auto view = pannableView();
        QVERIFY(view);
        QSignalSpy clicks(view.get(), &ImageView::clickedNormalized);
        const QPointF center = view->center();
        QTest::keyPress(view.get(), Qt::Key_Space);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        QCOMPARE(view->cursor().shape(), Qt::ClosedHandCursor);
        // A movement of one pixel left and two down would be a click for a plain left press; with
        // Space held it pans at once and in full.
        QTest::mouseMove(view.get(), QPoint(299, 202));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(299, 202));
        // The photo went left by 1 and down by 2, so the centre moves the opposite way, by +1 /
        // 6000 across and -2 / 4000 down.
        QVERIFY(std::abs(view->center().x() - (center.x() + 1.0 / 6000)) < 1e-12);
        QVERIFY(std::abs(view->center().y() - (center.y() - 2.0 / 4000)) < 1e-12);
        QCOMPARE(clicks.count(), 0);
        // Space held, pressed and released in place: still no click.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(clicks.count(), 0);
        QTest::keyRelease(view.get(), Qt::Key_Space);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor); // the photo is larger

        // Space released before the button: the press counts as a click.
        QTest::keyPress(view.get(), Qt::Key_Space);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::keyRelease(view.get(), Qt::Key_Space);
        // The press began with Space held, as in the case before, and the mouse has not moved; the
        // difference is that Space is already up when the button is released.
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(clicks.count(), 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("panned"); // photo movement in widget pixels
        QTest::newRow("plus zooms in") << int(Qt::Key_Plus) << 2.0 << QPointF();
        QTest::newRow("equal zooms in") << int(Qt::Key_Equal) << 2.0 << QPointF();
        // From ratio 1 the steps are not mirror images: plus doubles the ratio, while minus goes
        // to two thirds and not to a half.
        QTest::newRow("minus zooms out") << int(Qt::Key_Minus) << 2.0 / 3 << QPointF();
        // An arrow key moves the view towards its side, so the photo goes the other way. For Left
        // the photo moves 64 pixels right and the centre goes from 0.5 to 0.5 - 64 / 6000 =
        // 0.48933.
        QTest::newRow("left pans right") << int(Qt::Key_Left) << 1.0 << QPointF(64, 0);
        QTest::newRow("right pans left") << int(Qt::Key_Right) << 1.0 << QPointF(-64, 0);
        QTest::newRow("up pans down") << int(Qt::Key_Up) << 1.0 << QPointF(0, 64);
        QTest::newRow("down pans up") << int(Qt::Key_Down) << 1.0 << QPointF(0, -64);
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(double, ratio);
        QFETCH(QPointF, panned);
        auto view = pannableView();
        QVERIFY(view);
        const QPointF center = view->center();
        QTest::keyClick(view.get(), Qt::Key(key));
        QVERIFY(std::abs(view->zoomRatio() - ratio) < 1e-12);
        // The centre is compared only in the arrow rows. The ratio here is the literal from the
        // table, so the exact comparison is reliable, unlike the one with the view's own ratio
        // above, which needs a tolerance for 2 / 3.
        if (ratio == 1.0) {
            QVERIFY(std::abs(view->center().x() - (center.x() - panned.x() / 6000)) < 1e-12);
            QVERIFY(std::abs(view->center().y() - (center.y() - panned.y() / 4000)) < 1e-12);
        }
    }

    void homeAndZ()
    {
        auto view = pannableView();
        QVERIFY(view);
        // Moves the centre off the middle, to about (0.4833, 0.475), so that the check after Home
        // shows it being reset and not merely left alone.
        view->panBy(QPointF(100, 100));
        QTest::keyClick(view.get(), Qt::Key_Home);
        QCOMPARE(view->zoomMode(), ImageView::Fit);
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        // Z switches between fit and the last ratio, here the 1 that pannableView() set.
        QTest::keyClick(view.get(), Qt::Key_Z);
        QCOMPARE(view->zoomMode(), ImageView::Ratio);
        QCOMPARE(view->zoomRatio(), 1.0);
        QTest::keyClick(view.get(), Qt::Key_Z);
        QCOMPARE(view->zoomMode(), ImageView::Fit);
        // Z with a modifier and arrows with a modifier are left to Qt.
        QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->zoomMode(), ImageView::Fit);
        // Back to a ratio at which the photo can be panned, so that an unchanged centre means the
        // arrow with Shift was ignored.
        view->setZoomRatio(1);
        const QPointF center = view->center();
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view->center(), center);
    }

    void overlaysPaintInOrderAndTakeInputInReverse()
    {
        auto view = pannableView();
        QVERIFY(view);
        QStringList log;
        RecordingOverlay first(QStringLiteral("A"), &log);
        RecordingOverlay second(QStringLiteral("B"), &log);
        first.color = Qt::red;
        second.color = Qt::blue;
        // The squares cover 10 to 59 and 30 to 79 on both axes. So (20, 20) lies only in the
        // first, (40, 40) in both and (70, 70) only in the second.
        first.paintRect = QRect(10, 10, 50, 50);
        second.paintRect = QRect(30, 30, 50, 50);
        view->addOverlay(&first);
        view->addOverlay(&second);
        // If the second add counted, the paint log below would hold A twice or list it after B.
        view->addOverlay(&first); // ignored
        view->addOverlay(nullptr);

        log.clear();
        const QImage image = view->grab().toImage();
        QCOMPARE(log, QStringList({"A.paint", "B.paint"}));
        QVERIFY(pk::test::sameRgb(image.pixelColor(20, 20), Qt::red));
        QVERIFY(pk::test::sameRgb(image.pixelColor(40, 40), Qt::blue)); // later on top
        QVERIFY(pk::test::sameRgb(image.pixelColor(70, 70), Qt::blue));

        // A move without grab: hover and the cursor, last added first.
        log.clear();
        pk::test::hoverAt(*view, QPoint(200, 200));
        QVERIFY(log.endsWith(QStringLiteral("A.cursor")));
        // For one move every overlay is asked about the hover first and about the cursor after
        // that. Only the last four entries are compared, so earlier ones do not matter. As neither
        // overlay gives a cursor, the view's own open hand is used.
        QCOMPARE(log.mid(log.size() - 4),
                 QStringList({"B.hover", "A.hover", "B.cursor", "A.cursor"}));
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
        first.giveCursor = true;
        pk::test::hoverAt(*view, QPoint(210, 200));
        QCOMPARE(view->cursor().shape(), Qt::CrossCursor);
        // Taking the hover stops it from reaching A but does not settle the cursor: B gives none,
        // so A is still asked for one.
        second.takeHover = true;
        log.clear();
        QTest::mouseMove(view.get(), QPoint(230, 200));
        QCOMPARE(log, QStringList({"B.hover", "B.cursor", "A.cursor"}));

        // The first that takes the press grabs every move and the release.
        first.takePress = true;
        QSignalSpy clicks(view.get(), &ImageView::clickedNormalized);
        const QPointF center = view->center();
        log.clear();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // B is asked first and declines, so the press goes on to A, which takes it.
        QCOMPARE(log, QStringList({"B.press", "A.press"}));
        log.clear();
        QTest::mouseMove(view.get(), QPoint(120, 100));
        QTest::mouseMove(view.get(), QPoint(160, 130));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 130));
        // Paint and cursor entries are filtered out. Hover stays in the filter because B still has
        // takeHover set and would show up here if moves during a grab were offered to the others.
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("move|release|hover|press"))),
                 QStringList({"A.move", "A.move", "A.release"}));
        QCOMPARE(clicks.count(), 0);
        // The mouse went 60 pixels across, far beyond the click limit, so an ungrabbed press would
        // have moved the centre.
        QCOMPARE(view->center(), center); // the view did not pan

        // A pan press never reaches the overlays.
        log.clear();
        QTest::mousePress(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseRelease(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
        // A still has takePress set and would have taken this press had it been offered.
        QVERIFY(log.filter(QStringLiteral("press")).isEmpty());

        view->removeOverlay(&first);
        view->removeOverlay(&second);
        log.clear();
        view->grab();
        QVERIFY(log.isEmpty());
    }

    void removingTheGrabberEndsTheGrab()
    {
        auto view = pannableView();
        QVERIFY(view);
        QStringList log;
        RecordingOverlay first(QStringLiteral("A"), &log);
        RecordingOverlay second(QStringLiteral("B"), &log);
        first.takePress = true;
        view->addOverlay(&first);
        view->addOverlay(&second);
        QSignalSpy clicks(view.get(), &ImageView::clickedNormalized);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // Removed with the button still down, so the move and the release below arrive when the
        // overlay that held the grab is no longer in the list.
        view->removeOverlay(&first);
        log.clear();
        QTest::mouseMove(view.get(), QPoint(140, 100));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(140, 100));
        QVERIFY(!log.contains(QStringLiteral("A.move")));
        QVERIFY(!log.contains(QStringLiteral("A.release")));
        // With the grab gone, the move is handled as a hover and offered to the overlay that
        // remains.
        QVERIFY(log.contains(QStringLiteral("B.hover")));
        // The release does not turn into a click of the view, since the press had gone to an
        // overlay.
        QCOMPARE(clicks.count(), 0);
        view->removeOverlay(&first); // not in the list any more: nothing happens

        // An overlay with the default slots takes nothing: the click is the view's.
        pk::test::SilentOverlay silent;
        view->addOverlay(&silent);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(clicks.count(), 1);
        view->removeOverlay(&silent);
    }

    void doubleClickArrivesAsPress()
    {
        auto view = pannableView();
        QVERIFY(view);
        QStringList log;
        RecordingOverlay overlay(QStringLiteral("A"), &log);
        overlay.takePress = true;
        view->addOverlay(&overlay);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
        // The double click comes through the same press slot as a single one; an overlay can tell
        // them apart by the event type.
        QVERIFY(overlay.pressTypes.contains(QEvent::MouseButtonDblClick));
        // The double click's press holds the grab until its release.
        log.clear();
        QTest::mouseMove(view.get(), QPoint(90, 80));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(90, 80));
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("move|release"))),
                 QStringList({"A.move", "A.release"}));
        view->removeOverlay(&overlay);
    }

    void keysGoToOverlaysFirst()
    {
        auto view = pannableView();
        QVERIFY(view);
        QStringList log;
        RecordingOverlay first(QStringLiteral("A"), &log);
        RecordingOverlay second(QStringLiteral("B"), &log);
        view->addOverlay(&first);
        view->addOverlay(&second);
        second.takeKey = true;
        QTest::keyClick(view.get(), Qt::Key_Plus);
        // B was added last and is asked first. Taking the key keeps it from both A and the view,
        // so the zoom stays at 1.
        QCOMPARE(log.filter(QStringLiteral(".key")), QStringList({"B.key"}));
        QCOMPARE(view->zoomRatio(), 1.0);
        second.takeKey = false;
        log.clear();
        QTest::keyClick(view.get(), Qt::Key_Plus);
        QCOMPARE(log.filter(QStringLiteral(".key")), QStringList({"B.key", "A.key"}));
        // Only when every overlay has declined does the view act on the key itself, here with the
        // step from 1 to 2.
        QCOMPARE(view->zoomRatio(), 2.0);
    }

    void mouseLeftIsReported()
    {
        auto view = pannableView();
        QVERIFY(view);
        QSignalSpy left(view.get(), &ImageView::mouseLeft);
        QEvent leave(QEvent::Leave);
        // sendEvent() delivers the event before it returns and does not take ownership, so the
        // event can live on the stack and the count can be read at once.
        QApplication::sendEvent(view.get(), &leave);
        QCOMPARE(left.count(), 1);
    }
};

// The .moc include below is needed because the class with Q_OBJECT is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
PK_TEST_CLASS(TestImageViewInput)
#include "tst_imageviewinput.moc"
