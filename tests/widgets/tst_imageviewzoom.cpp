// The image view's zoom and position: labels, steps, the wheel, zooming about
// an anchor, clamping the centre, replacing the image, detail coverage,
// linking two views, and what bad input does.
#include "imageviewtesthelpers.h"
#include "testmain.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>

using namespace pk::ui;
using pk::test::shownView;

namespace {

// Takes the angle before the pixel delta, while QWheelEvent wants the pixel delta first; swapping
// them would compile unnoticed. sendEvent delivers at once, so the result can be checked on the
// next line.
void sendWheel(ImageView &view, QPointF position, QPoint angle, QPoint pixel,
               Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(position, view.mapToGlobal(position), pixel, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

} // namespace

class TestImageViewZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void zoomLabel_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 is 1:1") << 1.0 << QStringLiteral("1:1");
        QTest::newRow("2 is 2:1") << 2.0 << QStringLiteral("2:1");
        QTest::newRow("0.5 is 1:2") << 0.5 << QStringLiteral("1:2");
        QTest::newRow("1/3 is 1:3") << 1.0 / 3 << QStringLiteral("1:3");
        QTest::newRow("0.25 is 1:4") << 0.25 << QStringLiteral("1:4");
        // A ratio that is neither a whole number nor one over a whole number is shown as a rounded
        // percentage: 66.67 becomes 67%.
        QTest::newRow("2/3 is 67%") << 2.0 / 3 << QStringLiteral("67%");
        QTest::newRow("0.37 is 37%") << 0.37 << QStringLiteral("37%");
        QTest::newRow("1.5 is 150%") << 1.5 << QStringLiteral("150%");
        // Near a whole ratio the label tolerates small deviations, here 0.4 percent, instead of
        // turning to 100%.
        QTest::newRow("1.004 is still 1:1") << 1.004 << QStringLiteral("1:1");
        QTest::newRow("0 is empty") << 0.0 << QString();
        // Ratios that no view can have give an empty label, not a number or a failure.
        QTest::newRow("negative is empty") << -2.0 << QString();
        QTest::newRow("NaN is empty") << std::nan("") << QString();
    }

    void zoomLabel()
    {
        QFETCH(double, ratio);
        QFETCH(QString, label);
        QCOMPARE(ImageView::zoomLabel(ratio), label);
    }

    void stepZoom_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("expected");
        // 0.37 is not a step itself. It lies between 1/3 and 1/2, and one step goes to the
        // neighbour in the chosen direction.
        QTest::newRow("in from fitted 0.37 goes to 1/2") << true << 0.5;
        QTest::newRow("out from fitted 0.37 goes to 1/3") << false << 1.0 / 3;
    }

    void stepZoom()
    {
        QFETCH(bool, in);
        QFETCH(double, expected);
        auto view = shownView(QSize(370, 370));
        QVERIFY(view);
        view->setImage(pk::test::plain(100, 100, Qt::gray), QSize(1000, 1000));
        // 370 / 1000. The ratio is measured against the full size; against the 100-pixel image
        // handed over it would be 3.7.
        QVERIFY(qFuzzyCompare(view->zoomRatio(), 0.37));
        // Created after the image is set, so it counts only the switch from Fit to Ratio that
        // stepping causes.
        QSignalSpy modes(view.get(), &ImageView::zoomModeChanged);
        in ? view->zoomIn() : view->zoomOut();
        QCOMPARE(view->zoomMode(), ImageView::Ratio);
        QVERIFY(qFuzzyCompare(view->zoomRatio(), expected));
        QCOMPARE(modes.count(), 1);
    }

    void stepZoomFromOneAndAtTheLimits()
    {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setImage(pk::test::plain(100, 100, Qt::gray), QSize(4000, 3000));
        view->setZoomRatio(1);
        view->zoomIn();
        QCOMPARE(view->zoomRatio(), 2.0);

        // The largest step. Zooming in from here must leave ratio and centre alone.
        view->setZoomRatio(8);
        QSignalSpy changed(view.get(), &ImageView::viewChanged);
        QSignalSpy zoom(view.get(), &ImageView::zoomChanged);
        const QPointF center = view->center();
        view->zoomIn();
        QCOMPARE(view->zoomRatio(), 8.0);
        QCOMPARE(view->center(), center);

        view->setZoomRatio(1.0 / 16);
        // Setting the ratio has itself sent signals. Without clearing, the zero counts below would
        // fail.
        changed.clear();
        zoom.clear();
        view->zoomOut();
        QCOMPARE(view->zoomRatio(), 1.0 / 16);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(zoom.count(), 0);

        // Finite ratios beyond the limits are clamped to the nearest one, not refused.
        view->setZoomRatio(100);
        QCOMPARE(view->zoomRatio(), 8.0);
    }

    void ctrlWheel_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("angle");
        QTest::addColumn<double>("expected");
        // A 1000-pixel photo fitted into a square of side pixels zooms to side / 1000.
        QTest::newRow("one notch from 0.85 lands on 1") << 850 << 120 << 1.0;
        // One notch multiplies by 1.2. From 0.85 that gives 1.02, close enough to 1 to snap to it;
        // 1.14 also passes 1 but is too far away to snap.
        QTest::newRow("one notch from 0.95 goes to 1.14") << 950 << 120 << 0.95 * 1.2;
        QTest::newRow("one notch down from 0.5") << 500 << -120 << 0.5 / 1.2;
        // An angle of n zooms by 1.2 to the power n / 120, so 120 single units add up to one
        // notch. One unit takes 0.5 to about 0.50076.
        QTest::newRow("a touchpad unit zooms a little") << 500 << 1 << 0.5 * std::pow(1.2, 1 / 120.0);
    }

    void ctrlWheel()
    {
        QFETCH(int, side);
        QFETCH(int, angle);
        QFETCH(double, expected);
        auto view = shownView(QSize(side, side));
        QVERIFY(view);
        view->setImage(pk::test::plain(100, 100, Qt::gray), QSize(1000, 1000));
        QSignalSpy zoom(view.get(), &ImageView::zoomChanged);
        sendWheel(*view, QPointF(side / 2.0, side / 2.0), QPoint(0, angle), QPoint(),
                  Qt::ControlModifier);
        // One wheel event must report one zoom change, even when the ratio snaps.
        QCOMPARE(zoom.count(), 1);
        QVERIFY2(std::abs(view->zoomRatio() - expected) < 1e-12,
                 qPrintable(QString::number(view->zoomRatio(), 'g', 17)));
        if (expected == 1.0)
            QCOMPARE(view->zoomRatio(), 1.0);
    }

    void wheelPans()
    {
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // At 1:1 the photo is ten times the view in both directions, so no clamping disturbs the
        // small pans below.
        view->setZoomRatio(1);
        const QPointF start = view->center();
        // One notch down scrolls 48 pixels: the photo moves up.
        sendWheel(*view, QPointF(300, 200), QPoint(0, -120), QPoint(), Qt::NoModifier);
        // The centre is a fraction of the photo: 48 of 4000 pixels moves y from 0.5 to 0.512.
        QVERIFY(std::abs(view->center().y() - (start.y() + 48.0 / 4000)) < 1e-12);
        // A pixel delta wins over the angle; Shift turns vertical into horizontal.
        sendWheel(*view, QPointF(300, 200), QPoint(0, -120), QPoint(0, -10), Qt::ShiftModifier);
        // Only the 10 pixels of the pixel delta count; the angle alone would have moved 48.
        // Comparing with the original x works because the first scroll was vertical.
        QVERIFY(std::abs(view->center().x() - (start.x() + 10.0 / 6000)) < 1e-12);

        // Without an image and without Ctrl on a photo that fits, the event is ignored.
        view->setZoomMode(ImageView::Fit);
        // Built here and not through sendWheel, because the test needs the event afterwards to
        // read whether it was accepted. An ignored wheel event goes on to the parent widget.
        QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        QVERIFY(!event.isAccepted());
        // With no image there is nothing to zoom, so even Ctrl leaves the event ignored.
        view->clear();
        QWheelEvent zoomEvent(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &zoomEvent);
        QVERIFY(!zoomEvent.isAccepted());
    }

    void zoomToKeepsAnchor_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("dpr");
        // Points near two opposite corners, the exact middle, and one off the pixel grid. With two
        // device pixel ratios and four zooms this makes 32 rows.
        const QList<QPointF> anchors{QPointF(10, 10), QPointF(300, 200), QPointF(590, 390),
                                     QPointF(123.5, 77.25)};
        for (double dpr : {1.0, 2.0}) {
            for (double ratio : {0.5, 1.0, 3.0, 8.0}) {
                for (const QPointF &a : anchors) {
                    QTest::addRow("anchor %g,%g ratio %g dpr %g", a.x(), a.y(), ratio, dpr)
                        << a << ratio << dpr;
                }
            }
        }
    }

    void zoomToKeepsAnchor()
    {
        QFETCH(QPointF, anchor);
        QFETCH(double, ratio);
        QFETCH(double, dpr);
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setDevicePixelRatioOverride(dpr);
        QCOMPARE(view->effectiveDevicePixelRatio(), dpr);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // Fit gives 600 / 6000 = 0.1 widget pixels per photo pixel, and the ratio counts device
        // pixels, hence the factor dpr.
        QVERIFY(std::abs(view->zoomRatio() - 0.1 * dpr) < 1e-12);
        const QPointF before = view->widgetToImage(anchor);
        // Every row zooms in, since the smallest target of 0.5 is above the largest fitted ratio
        // of 0.2. The photo starts out filling the view exactly, so clamping the centre never has
        // to pull the anchor away.
        view->zoomTo(ratio, anchor);
        QVERIFY(std::abs(view->zoomRatio() - ratio) < 1e-12);
        const QPointF after = view->widgetToImage(anchor);
        QVERIFY2(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                .arg(before.x(), 0, 'g', 17)
                                .arg(before.y(), 0, 'g', 17)
                                .arg(after.x(), 0, 'g', 17)
                                .arg(after.y(), 0, 'g', 17)));
        // imageToWidget is the inverse.
        const QPointF back = view->imageToWidget(after);
        // The tolerance is in widget pixels here, so it is wider than the one for photo positions:
        // the zoom magnifies rounding errors.
        QVERIFY(std::abs(back.x() - anchor.x()) < 1e-6 && std::abs(back.y() - anchor.y()) < 1e-6);
    }

    void smallPhotoStaysCentred()
    {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setImage(pk::test::plain(100, 50, Qt::gray), QSize(100, 50));
        view->setZoomRatio(1);
        QVERIFY(!view->isLargerThanView());
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        // (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
        QCOMPARE(view->displayRect(), QRectF(150, 125, 100, 50));
        // While both sides fit, the centre is held at the middle, whether it is set directly,
        // panned or dragged.
        view->setCenter(QPointF(0.1, 0.9));
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        view->panBy(QPointF(30, 30));
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        // Starts from a different cursor, so that the arrow found below was set by the view on
        // hover and is not just the default.
        view->setCursor(Qt::CrossCursor);
        pk::test::hoverAt(*view, QPoint(200, 150));
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        // A drag does not move it either.
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        QTest::mouseMove(view.get(), QPoint(240, 180));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 180));
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        // The visible part is limited to the photo, although the view shows canvas around it.
        QCOMPARE(view->visibleRect(), QRectF(0, 0, 1, 1));
    }

    void largerAxisIsClamped()
    {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setImage(pk::test::plain(100, 10, Qt::gray), QSize(1000, 50));
        view->setZoomRatio(1);
        // One side is enough: 1000 is wider than 400, while 50 fits into 300.
        QVERIFY(view->isLargerThanView());
        view->setCenter(QPointF(0, 0.1));
        // Half the view is 200 of 1000 photo pixels, so x may run from 0.2 to 0.8. The height
        // fits, so y stays at 0.5 whatever is asked for.
        QCOMPARE(view->center(), QPointF(0.2, 0.5));
        QCOMPARE(view->displayRect().left(), 0.0);
        view->setCenter(QPointF(5, 0.1));
        QCOMPARE(view->center(), QPointF(0.8, 0.5));
        QCOMPARE(view->displayRect().right(), 400.0);
        const QRectF visible = view->visibleRect();
        // The view shows 400 / 1000 = 0.4 of the width, so the right end starts at 0.6.
        QVERIFY(std::abs(visible.left() - 0.6) < 1e-12 && std::abs(visible.width() - 0.4) < 1e-12);
        QCOMPARE(visible.top(), 0.0);
        QCOMPARE(visible.height(), 1.0);
        pk::test::hoverAt(*view, QPoint(200, 150));
        // The open hand appears as soon as one direction can be dragged.
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
    }

    void replacingImage()
    {
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // Moves the centre away from 0.5, so keeping it can be told apart from recentring.
        view->zoomTo(2, QPointF(100, 100));
        const QPointF center = view->center();
        // The detail has to match what is visible now, so it is taken from visibleRect after the
        // zoom.
        QVERIFY(view->setDetailImage(pk::test::plain(600, 400, Qt::red), view->visibleRect()));
        QVERIFY(!view->detailImage().isNull());

        QSignalSpy changed(view.get(), &ImageView::viewChanged);
        QSignalSpy zoom(view.get(), &ImageView::zoomChanged);
        QSignalSpy modes(view.get(), &ImageView::zoomModeChanged);
        // A sharper image of the same photo, as when a preview is replaced. The full size is
        // equal, so ratio, mode and centre stay and no signal is sent.
        view->setImage(pk::test::plain(600, 400, Qt::darkGray), QSize(6000, 4000));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(zoom.count(), 0);
        QCOMPARE(modes.count(), 0);
        QCOMPARE(view->zoomRatio(), 2.0);
        QCOMPARE(view->center(), center);
        // The detail goes even though the view has not moved: it belonged to the image just
        // replaced. A caller that wants one must set it again.
        QVERIFY(view->detailImage().isNull());
        QVERIFY(view->detailRect().isNull());
        QCOMPARE(view->image().size(), QSize(600, 400));
        QCOMPARE(view->fullSize(), QSize(6000, 4000));

        // A new full size recentres.
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(3000, 2000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(zoom.count(), 0); // still 2:1 in Ratio mode
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        view->setZoomMode(ImageView::Fit);
        // The switch to Fit has sent signals of its own, so counting starts afresh. Fit is 0.2 for
        // the 3000-pixel photo and 0.5 for the 1200-pixel one, which is a real zoom change.
        changed.clear();
        zoom.clear();
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(1200, 800));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(zoom.count(), 1);
        // The signal carries the new ratio as its first argument.
        QCOMPARE(zoom.at(0).at(0).toDouble(), 0.5);

        // Clearing reports once; clearing again says nothing.
        changed.clear();
        view->clear();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!view->hasImage());
        view->clear();
        QCOMPARE(changed.count(), 1);
    }

    void detailCoverage_data()
    {
        QTest::addColumn<QRectF>("shift"); // added to the visible rectangle, in units of t
        QTest::addColumn<bool>("taken");
        QTest::newRow("exactly the visible region") << QRectF(0, 0, 0, 0) << true;
        // Left and width change together, so the right edge stays where it was and only one edge
        // is tested at a time.
        QTest::newRow("left half a t inside") << QRectF(0.5, 0, -0.5, 0) << true;
        QTest::newRow("left two t inside") << QRectF(2, 0, -2, 0) << false;
        QTest::newRow("top two t inside") << QRectF(0, 2, 0, -2) << false;
        QTest::newRow("right two t short") << QRectF(0, 0, -2, 0) << false;
        QTest::newRow("bottom half a t short") << QRectF(0, 0, 0, -0.5) << true;
        QTest::newRow("bottom two t short") << QRectF(0, 0, 0, -2) << false;
        // Grows the rectangle by 3000 t = 0.5 on each side. Reaching beyond the photo is no reason
        // for refusal.
        QTest::newRow("larger than the photo") << QRectF(-3000, -3000, 6000, 6000) << true;
    }

    void detailCoverage()
    {
        QFETCH(QRectF, shift);
        QFETCH(bool, taken);
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // Photo point (2000, 1500) stays under (200, 150), so the view shows 0.3 to 0.4 across and
        // 0.3375 to 0.4375 down, well away from the edges.
        view->zoomTo(1, QPointF(200, 150));
        // One photo pixel across. The same t serves for the vertical shifts, where it is two
        // thirds of a photo pixel; half a t short passes and two t fail.
        const double t = 1.0 / 6000;
        const QRectF visible = view->visibleRect();
        const QRectF rect(visible.left() + shift.left() * t, visible.top() + shift.top() * t,
                          visible.width() + shift.width() * t, visible.height() + shift.height() * t);
        const QImage detail = pk::test::plain(64, 64, Qt::red);
        QCOMPARE(view->setDetailImage(detail, rect), taken);
        // A refused detail leaves none behind, so the return value and the stored image must
        // agree.
        QCOMPARE(view->detailImage().isNull(), !taken);
        if (taken)
            QCOMPARE(view->detailRect(), rect);

        // Panning far away drops a detail that no longer covers.
        if (taken && shift.width() < 1000) {
            // 500 of the view's 600 pixels move out from under a detail about as large as the
            // view. The oversized rectangle is left out of this check because it would still
            // cover.
            view->panBy(QPointF(-500, 0));
            QVERIFY(view->detailImage().isNull());
        }
    }

    void detailRefusals()
    {
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        // Refused because there is no photo yet for a detail to belong to.
        QVERIFY(!view->setDetailImage(pk::test::plain(8, 8, Qt::red), QRectF(0, 0, 1, 1)));
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // At Fit this rectangle covers all that is visible, so the null image is the only reason
        // for refusal. The next two lines turn this round: good image, unusable rectangle.
        QVERIFY(!view->setDetailImage(QImage(), QRectF(0, 0, 1, 1)));
        QVERIFY(!view->setDetailImage(pk::test::plain(8, 8, Qt::red), QRectF()));
        QVERIFY(!view->setDetailImage(pk::test::plain(8, 8, Qt::red), QRectF(0, 0, -1, 1)));
        QVERIFY(view->detailImage().isNull());
    }

    void linkedViews()
    {
        auto a = shownView(QSize(600, 400));
        auto b = shownView(QSize(600, 400));
        QVERIFY(a && b);
        a->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        b->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // Zoomed before linking, so that the views differ and syncWith has something to pass on:
        // the other view takes over the caller's ratio and centre.
        a->zoomTo(2, QPointF(100, 100));
        a->syncWith(b.get());
        QCOMPARE(a->linkedView(), b.get());
        QCOMPARE(b->linkedView(), a.get());
        QCOMPARE(b->zoomRatio(), 2.0);
        QCOMPARE(b->center(), a->center());

        QSignalSpy changedA(a.get(), &ImageView::viewChanged);
        QSignalSpy changedB(b.get(), &ImageView::viewChanged);
        QSignalSpy zoomB(b.get(), &ImageView::zoomChanged);
        b->zoomIn();
        // One change gives one signal on each side. If the follower echoed it back to the view
        // that began it, the counts would be higher or the two would call each other without end.
        QCOMPARE(changedA.count(), 1);
        QCOMPARE(changedB.count(), 1);
        QCOMPARE(zoomB.count(), 1);
        QCOMPARE(a->zoomRatio(), 3.0);
        // Linking has no fixed leader: the zoom went from b to a, and this pan goes from a to b.
        a->panBy(QPointF(20, -10));
        QCOMPARE(changedA.count(), 2);
        QCOMPARE(changedB.count(), 2);
        QCOMPARE(b->center(), a->center());

        // Linking again to the same view changes nothing; unlink ends both sides.
        a->syncWith(b.get());
        // Both views already agree, so repeating the link must not send another change.
        QCOMPARE(changedB.count(), 2);
        // Destroys the view while it is linked. The survivor must drop its pointer, or its next
        // zoom would reach into a deleted object.
        b.reset();
        QCOMPARE(a->linkedView(), nullptr);
        a->zoomOut();
        QCOMPARE(a->zoomRatio(), 2.0);
    }

    void linkedViewDestroyedMidZoom_data()
    {
        QTest::addColumn<bool>("destroyFollower");
        QTest::newRow("the follower deletes itself") << true;
        QTest::newRow("the follower deletes the leader") << false;
    }

    void linkedViewDestroyedMidZoom()
    {
        QFETCH(bool, destroyFollower);
        auto leader = shownView(QSize(300, 200));
        auto follower = shownView(QSize(300, 200));
        QVERIFY(leader && follower);
        leader->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        follower->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        leader->syncWith(follower.get());
        // Connected after syncWith, so that only the zoom below can trigger it. The lambda runs
        // inside the leader's setZoomRatio call and deletes a view whose code is still on the
        // stack, so after a signal a view must check that it and its partner still exist before
        // touching either.
        connect(follower.get(), &ImageView::viewChanged, this, [&] {
            if (destroyFollower)
                follower.reset();
            else
                leader.reset();
        });
        // Read only in the branch where the leader survives.
        QSignalSpy leaderZoom(leader.get(), &ImageView::zoomChanged);
        leader->setZoomRatio(1);
        if (destroyFollower) {
            QVERIFY(!follower);
            QCOMPARE(leader->linkedView(), nullptr);
            QCOMPARE(leader->zoomRatio(), 1.0);
            // Losing the follower halfway must not swallow the leader's own signal, nor send it
            // twice.
            QCOMPARE(leaderZoom.count(), 1);
            leader->zoomIn();
            QCOMPARE(leader->zoomRatio(), 2.0);
        } else {
            QVERIFY(!leader);
            // The leader is gone, but the follower has already taken over ratio 1 and must be left
            // unlinked.
            QCOMPARE(follower->linkedView(), nullptr);
            QCOMPARE(follower->zoomRatio(), 1.0);
        }
    }

    void badInput()
    {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        QSignalSpy changed(view.get(), &ImageView::viewChanged);
        // Null image, invalid size, zero side, negative side: each is refused as a whole, leaving
        // the view empty and silent.
        view->setImage(QImage(), QSize(100, 100));
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize());
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize(0, 100));
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize(-5, 100));
        QVERIFY(!view->hasImage());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view->displayRect(), QRectF());
        QCOMPARE(view->visibleRect(), QRectF());
        // Without an image the conversion has nothing to divide by and gives the origin.
        QCOMPARE(view->widgetToImage(QPointF(5, 5)), QPointF(0, 0));

        // A source rectangle that is not valid stands for the whole photo.
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize(100, 100), QRectF(0.5, 0.5, 0, 1));
        QCOMPARE(view->sourceRect(), QRectF(0, 0, 1, 1));
        const double nan = std::nan("");
        // A comparison with NaN is false, so a plain test for a positive size would let this
        // through; the position has to be checked for finite values too.
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize(100, 100), QRectF(nan, 0, 1, 1));
        QCOMPARE(view->sourceRect(), QRectF(0, 0, 1, 1));
        // One outside 0..1 is kept and simply drawn where it falls.
        view->setImage(pk::test::plain(10, 10, Qt::gray), QSize(100, 100), QRectF(-0.5, 0.5, 2, 1));
        QCOMPARE(view->sourceRect(), QRectF(-0.5, 0.5, 2, 1));
        // Painting has to cope with a source rectangle that reaches outside the photo.
        QVERIFY(!view->grab().isNull());

        // NaN anchors zoom about the centre; NaN ratios and centres are ignored.
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        view->zoomTo(1, QPointF(nan, nan));
        QCOMPARE(view->zoomRatio(), 1.0);
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        changed.clear();
        view->zoomTo(nan, QPointF(10, 10));
        // Infinity is ignored and not clamped to 8 as a finite 100 is.
        view->setZoomRatio(std::numeric_limits<double>::infinity());
        // One NaN coordinate rejects the whole point; the valid y is not used on its own. The same
        // goes for the pan below.
        view->setCenter(QPointF(nan, 0.2));
        view->panBy(QPointF(nan, 1));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view->zoomRatio(), 1.0);
        // A NaN that got into the centre would stay there, since later pans add to it.
        QVERIFY(std::isfinite(view->center().x()) && std::isfinite(view->center().y()));
        // A non-positive override falls back to the widget's ratio.
        view->setDevicePixelRatioOverride(-3);
        QCOMPARE(view->effectiveDevicePixelRatio(), view->devicePixelRatioF());
    }

    void zeroSizedWidget()
    {
        // Not shown, so it keeps its size of zero, where fitting would give a scale of 0 and later
        // divisions by it.
        ImageView view;
        view.resize(0, 0);
        view.setImage(pk::test::checkerboard(64, 64), QSize(640, 640));
        QVERIFY(view.hasImage());
        // The scale is one widget pixel per photo pixel, which makes the ratio equal to the device
        // pixel ratio.
        QCOMPARE(view.zoomRatio(), view.effectiveDevicePixelRatio()); // scale 1 without area
        view.zoomIn();
        view.zoomOut();
        view.panBy(QPointF(10, 10));
        QVERIFY(std::isfinite(view.center().x()));
        QImage target(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Runs the painting code with no area to draw on; the step passes if nothing fails in it.
        view.render(&target);
        QVERIFY(!view.setDetailImage(QImage(), QRectF(0, 0, 1, 1)));
    }

    void construction()
    {
        ImageView view;
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
        // Without tracking, Qt sends mouse moves only while a button is held, and the cursor could
        // not change on hover.
        QVERIFY(view.hasMouseTracking());
        // Qt then does not clear the background, so each paint must fill the whole region it is
        // given, canvas included.
        QVERIFY(view.testAttribute(Qt::WA_OpaquePaintEvent));
        QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(view.minimumSizeHint(), QSize(64, 64));
        QCOMPARE(view.accessibleName(), QStringLiteral("Photo"));
        QCOMPARE(view.zoomMode(), ImageView::Fit);
        QVERIFY(view.isClickZoomEnabled());
        const auto steps = ImageView::zoomSteps();
        // The ends of this list are also the limits that setZoomRatio clamps to, so a new step at
        // either end would widen the zoom range.
        QCOMPARE(steps.size(), std::size_t(11));
        QCOMPARE(steps.front(), 1.0 / 16);
        QCOMPARE(steps.back(), 8.0);
    }

    void zoomModes()
    {
        auto view = shownView(QSize(600, 300));
        QVERIFY(view);
        view->setImage(pk::test::plain(60, 40, Qt::gray), QSize(6000, 4000));
        // Fit takes the smaller of 600 / 6000 = 0.1 and 300 / 4000 = 0.075; Fill takes the larger.
        QCOMPARE(view->zoomRatio(), 0.075);
        QSignalSpy modes(view.get(), &ImageView::zoomModeChanged);
        view->setZoomMode(ImageView::Fill);
        QCOMPARE(view->zoomRatio(), 0.1);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(modes.at(0).at(0).value<ImageView::ZoomMode>(), ImageView::Fill);
        // Under Fill the photo is 400 high in a view of 300, so the centre can move down. That
        // gives the later switch to Fit something to reset.
        view->setCenter(QPointF(0.5, 0.9));
        view->setZoomMode(ImageView::Ratio); // to the last ratio, 1
        QCOMPARE(view->zoomRatio(), 1.0);
        view->setZoomMode(ImageView::Fit);
        QCOMPARE(view->center(), QPointF(0.5, 0.5));
        // Resizing in Fit reports the new zoom.
        QSignalSpy zoom(view.get(), &ImageView::zoomChanged);
        view->resize(300, 300);
        QCOMPARE(zoom.count(), 1);
        // The width is now the tighter side: 300 / 6000 = 0.05 against 300 / 4000 = 0.075.
        QCOMPARE(view->zoomRatio(), 0.05);
    }
};

PK_TEST_CLASS(TestImageViewZoom)
#include "tst_imageviewzoom.moc"
