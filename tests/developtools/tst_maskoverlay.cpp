// The mask tool's coverage layer: its rasterisation, size bound and
// background jobs, and what the tool paints on the after view.
#include "tst_maskfixture.h"

#include "develop/pipeline/geometryplan.h"
#include "imageio/decodedimage.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"

using namespace pk::test;
using pk::ui::rasterizeOverlay;

namespace {

// A mask that covers everything: one brush component without dabs, inverted.
Mask fullMask(double amount = 100.0)
{
    // With no dabs the component covers nothing by itself, so the inversion gives an even, full
    // coverage without any feathered edge. Tests can then expect one single value for all pixels
    // of the picture.
    MaskComponent brush;
    brush.shape = MaskShape::Brush;
    brush.invert = true;
    Mask mask = maskOf(QStringLiteral("Full"), {brush});
    mask.amount = amount;
    return mask;
}

// Returns the 32-bit value as it is stored, so the colour of an overlay layer comes back
// premultiplied. The cast needs a 32-bit format, and x and y must lie inside the image because
// nothing is checked here.
QRgb rawPixel(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

pk::develop::GeometryPlan planFor(const DevelopSettings &settings)
{
    // The plan is made for a source of 3000 x 2000. Tests that rasterise with it pass the same
    // size to rasterizeOverlay, apart from the one that checks empty sizes.
    return pk::develop::planGeometry(QSize(3000, 2000), settings, false);
}

// In decimals this is 214, 69, 69, the numbers from which the expected pixel values are worked
// out.
const QColor kError(0xd6, 0x45, 0x45);

// How many pixels differ between two grabs inside a rectangle.
int differences(const QImage &a, const QImage &b, const QRect &rect)
{
    int count = 0;
    // Only the bounds of a clip the rectangle, so b must be at least as large. The grabs compared
    // here come from one view that keeps its size. A rectangle that lies fully outside counts as 0
    // differences.
    const QRect r = rect.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

QImage grabOf(MaskFixture &m)
{
    // grab() renders the widget at once, so no paint event has to be awaited. Converting both
    // sides of a comparison to RGB32 leaves only the colours to differ, not the format or the
    // alpha.
    return m.f.after()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The first tests call rasterizeOverlay directly with a plan and need no open photo. The job tests
// open one and hold a decode at a gate, so that the states during a job can be looked at. The
// painting tests grab the view before and after a change and compare pixels.
class TstMaskOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullCoverageIsTheErrorColourAt055_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("alpha");
        // Full coverage is drawn at an opacity of 0.55: 0.55 * 255 = 140.25, stored as 140. Half
        // the amount gives half of that, 70. The enabled switch must not change the layer.
        QTest::newRow("amount 100") << 100.0 << true << 140;
        QTest::newRow("amount 50") << 50.0 << true << 70;
        QTest::newRow("disabled: drawn as if enabled") << 100.0 << false << 140;
    }
    void fullCoverageIsTheErrorColourAt055()
    {
        QFETCH(double, amount);
        QFETCH(bool, enabled);
        QFETCH(int, alpha);
        Mask mask = fullMask(amount);
        mask.enabled = enabled;
        // 900 bounds the longer side, so 3000 x 2000 shrinks to 900 x 600 with its proportions
        // kept.
        const QImage image = rasterizeOverlay(mask, planFor(DevelopSettings()), QSize(3000, 2000), kError, 900, nullptr);
        QCOMPARE(image.size(), QSize(900, 600));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // The stored channels are multiplied by alpha and cut to whole numbers. For alpha 140, red
        // is 214 * 140 / 255 = 117.49, so 117, and green and blue are 69 * 140 / 255 = 37.88, so
        // 37.
        const QRgb expected = qRgba(214 * alpha / 255, 69 * alpha / 255, 69 * alpha / 255, alpha);
        // Ties the formula above to literal numbers, so that a slip in the formula can't go
        // unnoticed.
        if (alpha == 140)
            QCOMPARE(expected, qRgba(117, 37, 37, 140));
        // Compares by hand instead of with QCOMPARE, so that a failure names the position and the
        // value in hex. QFAIL leaves the test at the first wrong pixel.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (rawPixel(image, x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 is %3").arg(x).arg(y).arg(rawPixel(image, x, y), 8, 16)));
    }

    void aCropShowsOnlyTheCroppedFrame()
    {
        // A gradient from full effect at the left edge to none at the right.
        const Mask mask = maskOf(QStringLiteral("L"), {linearComponent({0.0, 0.5}, {1.0, 0.5})});
        const QImage whole = rasterizeOverlay(mask, planFor(DevelopSettings()), QSize(3000, 2000), kError, 900, nullptr);
        DevelopSettings cropped;
        cropped.crop.enabled = true;
        // Cutting off the left half leaves 1500 x 2000 source pixels. The longer side is now the
        // height, so the layer becomes 675 x 900.
        cropped.crop.left = 0.5;
        const QImage right = rasterizeOverlay(mask, planFor(cropped), QSize(3000, 2000), kError, 900, nullptr);
        QCOMPARE(right.size(), QSize(675, 900));
        // The cropped frame's left edge is the middle of the whole picture.
        const int middle = qAlpha(rawPixel(whole, 450, 300));
        // Column 0 of the crop and column 450 of the whole layer both lie at about x = 0.5 of the
        // source. They sample it at slightly different points and scales, hence the tolerance of
        // 2.
        QVERIFY(std::abs(qAlpha(rawPixel(right, 0, 450)) - middle) <= 2);
        // A layer of even alpha would pass the comparison above, so the gradient itself is checked
        // too: clearly stronger at the left edge, nearly gone in the last column of the crop.
        QVERIFY(qAlpha(rawPixel(whole, 0, 300)) > middle + 30);
        QVERIFY(qAlpha(rawPixel(right, 674, 450)) < 5);
    }

    void pixelsOutsideAStraightenedPictureAreTransparent()
    {
        DevelopSettings straightened;
        straightened.crop.enabled = true;
        straightened.crop.angle = 10.0;
        const pk::develop::GeometryPlan plan = planFor(straightened);
        const QImage image = rasterizeOverlay(fullMask(), plan, QSize(3000, 2000), kError, 900, nullptr);
        QVERIFY(!image.isNull());
        // Each output pixel is transparent exactly when its source point lies outside.
        int outside = 0;
        // A step of 7 keeps the check quick and still meets both the inside and the outside of the
        // turned picture.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                // The plan maps fractions of the output to fractions of the source. Adding 0.5
                // takes the centre of the pixel, and the upper limits are exclusive, so a point at
                // exactly 1 counts as outside.
                const QPointF p = plan.outputToSource(
                    QPointF((x + 0.5) / image.width(), (y + 0.5) / image.height()));
                const bool in = p.x() >= 0 && p.x() < 1 && p.y() >= 0 && p.y() < 1;
                outside += in ? 0 : 1;
                QCOMPARE(qAlpha(rawPixel(image, x, y)), in ? 140 : 0);
            }
        }
        // Without a single sample outside the picture the loop would prove nothing about
        // transparency.
        QVERIFY(outside > 0);
    }

    void nothingToRasterizeGivesANullImage()
    {
        // A default QSize is invalid, with both sides at -1. The second call has one usable side
        // and a height of 0. The mask and the plan are usable in both, so the size alone decides.
        QVERIFY(rasterizeOverlay(fullMask(), planFor(DevelopSettings()), QSize(), kError, 900, nullptr).isNull());
        QVERIFY(rasterizeOverlay(fullMask(), planFor(DevelopSettings()), QSize(3000, 0), kError, 900, nullptr).isNull());
    }

    void theBoundFollowsTheView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bound");
        QTest::newRow("1600 x 1000") << QSize(1600, 1000) << 900;
        QTest::newRow("400 x 300") << QSize(400, 300) << 256;
        QTest::newRow("1000 x 700") << QSize(1000, 700) << 600;
        // The invalid size stands for a missing view. The test passes nullptr for this row and
        // expects the fixed fallback of 640.
        QTest::newRow("no view") << QSize() << 640;
    }
    void theBoundFollowsTheView()
    {
        QFETCH(QSize, size);
        QFETCH(int, bound);
        if (!size.isValid()) {
            QCOMPARE(MaskTool::overlayBound(nullptr), bound);
            return;
        }
        pk::ui::ImageView view;
        view.resize(size);
        QCOMPARE(MaskTool::overlayBound(&view), bound);
    }

    // Jobs ---------------------------------------------------------------------------

    void requestsDuringAJobCostOneMoreJob()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = maskOf(QStringLiteral("Auto"), {brushComponent({0.5, 0.5}, 3)});
        // Auto mask makes the job decode a source image. That decode is the point where the gate
        // can hold the job for as long as the test needs.
        mask.components[0].autoMask = true;
        QVERIFY(m.seed({mask}));
        // With nothing selected no layer is wanted. Waiting for idle afterwards gives a job count
        // that no longer moves, which the later counts build on.
        m.tool->setSelection(-1, -1);
        QTRY_VERIFY(!m.tool->isOverlayBusy());
        const int jobs = m.tool->overlayJobs();
        // The job's decode of the auto-mask source is held at the gate.
        m.f.space->renders()->setCacheLimit(0);
        m.f.space->gate.close();
        m.tool->setSelection(0, -1);
        QVERIFY(m.tool->isOverlayBusy());
        QCOMPARE(m.tool->overlayJobs(), jobs + 1);
        // Continues only once the decode really stands at the gate, so the edits below arrive
        // while the job is running.
        QVERIFY(m.f.space->gate.waitUntilHolding());
        // Twenty live edits take the amount from 99 down to 80. They start no job of their own and
        // are remembered together as one pending request.
        for (int i = 1; i <= 20; ++i)
            m.f.session->applyLive([i](DevelopSettings &s) { s.masks[0].amount = 100 - i; });
        QCOMPARE(m.tool->overlayJobs(), jobs + 1);
        QVERIFY(m.tool->isOverlayPending());
        m.f.space->gate.open();
        QTRY_COMPARE(m.tool->overlayJobs(), jobs + 2);
        QTRY_VERIFY(!m.tool->isOverlayBusy());
        QVERIFY(!m.tool->isOverlayPending());
        // The count is read again once the tool is idle, since a third job could still have
        // started after the first match. The held job and one follow-up make two.
        QCOMPARE(m.tool->overlayJobs(), jobs + 2);
        QVERIFY(!m.tool->overlayImage().isNull());
        m.f.session->cancelEdit();
    }

    void aPhotoChangeDropsTheRunningJob()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = maskOf(QStringLiteral("Auto"), {brushComponent({0.5, 0.5}, 3)});
        mask.components[0].autoMask = true;
        QVERIFY(m.seed({mask}));
        m.tool->setSelection(-1, -1);
        QTRY_VERIFY(!m.tool->isOverlayBusy());
        m.f.space->renders()->setCacheLimit(0);
        m.f.space->gate.close();
        m.tool->setSelection(0, -1);
        // An edit during the held job leaves a pending request, so the photo change has both a
        // running job and a waiting one to drop.
        m.f.session->applyLive([](DevelopSettings &s) { s.masks[0].amount = 50; });
        QVERIFY(m.tool->isOverlayBusy());
        QVERIFY(m.tool->isOverlayPending());
        m.f.space->selection()->select(m.f.dng());
        QTRY_COMPARE(m.f.session->photo(), m.f.dng());
        // The gate is still closed here. The tool must let go of the job at once and not wait for
        // its decode to end.
        QVERIFY(!m.tool->isOverlayBusy());
        QVERIFY(!m.tool->isOverlayPending());
        const int jobs = m.tool->overlayJobs();
        m.f.space->gate.open();
        // Lets the held decode finish and its late result arrive. That result belongs to the
        // former photo, so it must neither set an image nor start another job.
        QVERIFY(m.f.waitSettled());
        QCoreApplication::processEvents();
        QVERIFY(m.tool->overlayImage().isNull());
        QCOMPARE(m.tool->overlayJobs(), jobs);
    }

    void aFailedSourceDecodeShowsTheBrushWithoutRestriction()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = maskOf(QStringLiteral("Auto"), {brushComponent({0.5, 0.5}, 3)});
        mask.components[0].autoMask = true;
        QVERIFY(m.seed({mask}));
        m.tool->setSelection(-1, -1);
        // The photo has to be settled before the decoder is replaced, or its own loading would run
        // into the failing decoder. The empty cache then sends the auto-mask source through that
        // decoder.
        QVERIFY(m.f.waitSettled());
        m.f.space->renders()->setCacheLimit(0);
        m.f.space->renders()->setDecoder([](const QString &, const pk::imageio::DecodeOptions &) {
            pk::imageio::DecodedImage decoded;
            decoded.error = QStringLiteral("broken");
            return decoded;
        });
        m.tool->setSelection(0, -1);
        QTRY_VERIFY(!m.tool->overlayImage().isNull());
        QTRY_VERIFY(!m.tool->isOverlayBusy());
        const QImage layer = m.tool->overlayImage();
        // The dab's centre is covered as it would be without auto mask.
        Mask plain = mask;
        plain.components[0].autoMask = false;
        // Uses the session's geometry, the theme's colour and the bound of the actual view,
        // because the two images must match exactly in size and in each pixel.
        const QImage expected = rasterizeOverlay(plain, m.f.session->geometry(), QSize(3000, 2000),
                                                 pk::ui::Theme::color(pk::ui::Theme::error),
                                                 MaskTool::overlayBound(m.f.after()), nullptr);
        QCOMPARE(layer, expected);
        // Two empty layers would also be equal. The dab sits at 0.5, 0.5, so the middle pixel must
        // come close to the full alpha of 140.
        QVERIFY(qAlpha(rawPixel(layer, layer.width() / 2, layer.height() / 2)) > 100);
    }

    void theImageIsDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hiding the overlay") << "hide";
        QTest::newRow("selecting a mask without components") << "empty";
        QTest::newRow("deactivating the tool") << "deactivate";
        QTest::newRow("another photo") << "photo";
    }
    void theImageIsDropped()
    {
        QFETCH(QString, how);
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A")), maskOf(QStringLiteral("Empty"), {})}));
        QSignalSpy changed(m.tool.get(), &MaskTool::overlayChanged);
        m.tool->setSelection(0, -1);
        QTRY_VERIFY(!m.tool->overlayImage().isNull());
        // The picture is 3:2 and wider than high, so the width takes the bound and the height is
        // two thirds of it.
        QCOMPARE(m.tool->overlayImage().size(), QSize(MaskTool::overlayBound(m.f.after()),
                                                      MaskTool::overlayBound(m.f.after()) * 2 / 3));
        // Forgets the signals sent while the layer appeared, so that the count at the end covers
        // only its removal.
        changed.clear();
        if (how == QLatin1String("hide")) {
            m.tool->setOverlayVisible(false);
        } else if (how == QLatin1String("empty")) {
            m.tool->setSelection(1, -1);
        } else if (how == QLatin1String("deactivate")) {
            m.tool->deactivate();
        } else {
            m.f.space->selection()->select(m.f.dng());
            QTRY_COMPARE(m.f.session->photo(), m.f.dng());
        }
        QVERIFY(m.tool->overlayImage().isNull());
        QVERIFY(changed.count() >= 1);
    }

    // Painting ---------------------------------------------------------------------

    void theLayerShowsOverTheSelectedMaskOnly()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({maskOf(QStringLiteral("Left"), {radialComponent({0.2, 0.5}, 0.1, 0.15)}),
                        maskOf(QStringLiteral("Right"), {radialComponent({0.8, 0.5}, 0.1, 0.15)})}));
        // The mask is selected with the layer off, so the first grab already holds the pin and the
        // guides. The second grab then differs by the layer alone.
        m.tool->setOverlayVisible(false);
        m.tool->setSelection(0, -1);
        QVERIFY(m.f.waitSettled());
        const QImage plain = grabOf(m);
        m.tool->setOverlayVisible(true);
        QTRY_VERIFY(!m.tool->overlayImage().isNull());
        const QImage shown = grabOf(m);
        // Inside the left mask, off its guides and pin.
        const QPoint left = m.at({0.2, 0.56});
        const QPoint right = m.at({0.8, 0.56});
        const QColor before = plain.pixelColor(left);
        const QColor after = shown.pixelColor(left);
        // Blending in 214, 69, 69 lifts red against green whatever the photo's colour is there.
        // The margin of 20 leaves room for partial coverage.
        QVERIFY2(after.red() - after.green() > before.red() - before.green() + 20,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), after.name())));
        QCOMPARE(shown.pixelColor(right), plain.pixelColor(right));
    }

    // The layer is cached scaled and blended only where it covers anything:
    // the picture must come out as if the whole scaled layer were blended.
    void theLayerIsBlendedAsScaledWhereverItCovers_data()
    {
        QTest::addColumn<Mask>("mask");
        MaskComponent patch;
        patch.shape = MaskShape::Brush;
        // The dabs run from 0.25, 0.4 to 0.37, 0.48, so the patch covers a small part of the
        // picture and leaves most of the layer empty. The other row is the opposite case.
        for (int i = 0; i < 5; ++i) {
            BrushDab dab;
            dab.x = 0.25 + 0.03 * i;
            dab.y = 0.4 + 0.02 * i;
            dab.radius = 0.04;
            patch.dabs << dab;
        }
        QTest::newRow("a brushed patch") << maskOf(QStringLiteral("Patch"), {patch});
        QTest::newRow("everything covered") << fullMask();
    }
    void theLayerIsBlendedAsScaledWhereverItCovers()
    {
        QFETCH(Mask, mask);
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->setOverlayVisible(false);
        QVERIFY(m.seed({mask}));
        m.tool->setSelection(0, -1);
        QVERIFY(m.f.waitSettled());
        const QImage plain = grabOf(m);
        m.tool->setOverlayVisible(true);
        QTRY_VERIFY(!m.tool->overlayImage().isNull());
        const QImage shown = grabOf(m);
        const QRectF display = m.f.after()->displayRect();
        QImage expected = plain;
        {
            // The inner block ends the painter before the image is read. The reference scales the
            // whole layer smoothly to the display size and draws it from a whole pixel, with no
            // regard to where it covers.
            QPainter painter(&expected);
            painter.drawImage(QPointF(std::round(display.left()), std::round(display.top())),
                              m.tool->overlayImage().scaled(display.size().toSize(), Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation));
        }
        // Everywhere but at the pin, which is drawn over the layer.
        const QRect pin(m.at(MaskTool::pinPosition(mask)) - QPoint(12, 12), QSize(25, 25));
        int covered = 0;
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (pin.contains(x, y))
                    continue;
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                // Counts pixels that differ from the grab without the layer. If no layer were
                // painted at all this would stay near 0, and the test must not pass on an empty
                // patch.
                covered += a != plain.pixel(x, y) ? 1 : 0;
                const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b))});
                // One level per channel is allowed for rounding in the blend.
                wrong += off > 1 ? 1 : 0;
            }
        QCOMPARE(wrong, 0);
        QVERIFY2(covered > 5000, qPrintable(QString::number(covered)));
    }

    void theInnerRadialOutline_data()
    {
        QTest::addColumn<double>("feather");
        QTest::addColumn<bool>("halfway");
        QTest::newRow("feather 0: none") << 0.0 << false;
        QTest::newRow("feather 100: none") << 100.0 << false;
        QTest::newRow("feather 50: halfway") << 50.0 << true;
    }
    void theInnerRadialOutline()
    {
        QFETCH(double, feather);
        QFETCH(bool, halfway);
        MaskFixture m;
        QVERIFY(m.open());
        m.tool->setOverlayVisible(false);
        MaskComponent radial = radialComponent({0.5, 0.5}, 0.3, 0.3);
        // The baseline is grabbed with the tool off and no mask present, so it holds no outline,
        // handle or pin. With the layer hidden as well, the differences found later come from the
        // guides.
        m.tool->deactivate();
        const QImage baseline = grabOf(m);
        radial.feather = feather;
        QVERIFY(m.seed({maskOf(QStringLiteral("R"), {radial})}));
        QVERIFY(m.f.waitSettled());
        m.tool->activate(m.f.after());
        m.tool->setSelection(0, 0);
        const QImage shown = grabOf(m);
        // Along the x axis: the outer outline at rx, the inner one at rx / 2.
        const QPointF centre = m.widgetOf({0.5, 0.5});
        const QPointF outer = m.widgetOf({0.8, 0.5});
        const QPointF inner = (centre + outer) / 2.0;
        const auto around = [](QPointF p) { return QRect(p.toPoint() - QPoint(3, 3), QSize(7, 7)); };
        // The handles sit on the outer outline; look beside the axis.
        QVERIFY(differences(baseline, shown, around(outer + QPointF(0, -12))) > 0);
        // Compares two truth values, so the row decides whether the inner outline must be there or
        // must be missing. The spot between it and the centre has to stay untouched in all rows.
        QCOMPARE(differences(baseline, shown, around(inner)) > 0, halfway);
        QCOMPARE(differences(baseline, shown, around((centre + inner) / 2.0)), 0);
    }

    void theBrushCircle()
    {
        MaskFixture m;
        QVERIFY(m.open());
        m.f.after()->setZoomRatio(1.0 / 16.0);
        QVERIFY(m.f.waitSettled());
        m.tool->setBrushSize(1);
        m.tool->setBrushFeather(0);
        m.tool->startNewShape(3, true, 0);
        // Taken after the brush is chosen but before the pointer hovers, so only the circle can
        // differ.
        const QImage baseline = grabOf(m);
        const QPoint at = m.f.after()->rect().center();
        m.tool->hover(at, *m.f.after());
        const QImage shown = grabOf(m);
        // A dab of 6 source pixels is under half a widget pixel at 1/16; the
        // circle is still drawn with a radius of 2 pixels.
        int ring = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const double d = std::hypot(dx, dy);
                // The true radius of 6 / 16 = 0.375 pixels lies well inside this band, so changes
                // here show that the minimum size is used. The strip checked afterwards starts 6
                // pixels to the right and shows that the circle isn't larger either.
                if (d >= 2.5 && d <= 3.5)
                    ring += shown.pixel(at + QPoint(dx, dy)) != baseline.pixel(at + QPoint(dx, dy)) ? 1 : 0;
            }
        QVERIFY(ring > 4);
        QCOMPARE(differences(baseline, shown, QRect(at + QPoint(6, -6), QSize(10, 12))), 0);
    }

    void theBrushCircleHidesWhileAMaskMoves()
    {
        MaskFixture m;
        QVERIFY(m.open());
        // Moving the mask would move its layer too. With the layer hidden, changes around the
        // hover point come from the brush circle.
        m.tool->setOverlayVisible(false);
        // A small radial mask, far from where the brush hovers.
        QVERIFY(m.seed({maskOf(QStringLiteral("R"), {radialComponent({0.3, 0.45}, 0.03, 0.03)})}));
        m.tool->setSelection(0, -1);
        m.tool->startNewShape(3, false, 0);
        QVERIFY(m.f.waitSettled());
        const QPoint hoverAt = m.at({0.7, 0.3});
        const QImage baseline = grabOf(m);
        m.tool->hover(hoverAt, *m.f.after());
        // First proves that the circle is visible at this spot. Otherwise the check during the
        // drag would pass without showing anything.
        QVERIFY(differences(baseline, grabOf(m), QRect(hoverAt - QPoint(30, 30), QSize(61, 61))) > 0);
        const QPoint pin = m.at({0.3, 0.45});
        m.press(pin);
        m.move(pin + QPoint(0, 20));
        // A press on the pin moves the mask even though the brush is the active shape.
        QCOMPARE(m.tool->dragKind(), int(MaskTool::MoveMask));
        QCOMPARE(differences(baseline, grabOf(m), QRect(hoverAt - QPoint(30, 30), QSize(61, 61))), 0);
        m.release(pin + QPoint(0, 20));
    }
};

PK_TEST_CLASS(TstMaskOverlay)
#include "tst_maskoverlay.moc"
