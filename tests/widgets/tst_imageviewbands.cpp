// Drawing in bands of device rows: the bands are at most kMaxBandRows
// rows tall, meet without gap or overlap across the area, keep the
// painter's transform and any clip it had, and a tall translucent stroke
// drawn band by band comes out pixel for pixel as from one pass.
#include "devicepixels.h"
#include "testmain.h"

#include "ui/widgets/rowbands.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// A divider as the overlays draw one: a wide translucent shadow under a
// thin translucent line, square caps, not antialiased, on device-pixel
// centres.
void strokeBandTestLine(QPainter &painter, QPointF from, QPointF to, double ratio)
{
    // Snaps a point to the middle of its device pixel: x 200.3 at ratio 1.5 is 300.45, which
    // becomes 300.5 and so 200.33 logical. A line lying on a pixel boundary could round to either
    // side.
    const auto centre = [ratio](QPointF p) {
        return QPointF((std::floor(p.x() * ratio) + 0.5) / ratio, (std::floor(p.y() * ratio) + 0.5) / ratio);
    };
    // The draw callback runs once per band on the same painter, so pens and hints must not leak
    // into the next pass.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Being translucent, the stroke darkens a pixel if it is laid on twice, so overlapping bands
    // would show in the comparison.
    QPen shadow(QColor(20, 24, 30, 150), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen line(QColor(235, 235, 235, 235), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(shadow);
    painter.drawLine(centre(from), centre(to));
    painter.setPen(line);
    painter.drawLine(centre(from), centre(to));
    painter.restore();
}

QImage bandTestTarget(QSize logical, double ratio)
{
    // A patterned ground, so that a skipped or doubly blended row differs visibly from its
    // surroundings.
    QImage target =
        pk::test::pixelPattern((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    return target;
}

} // namespace

// The first test checks the clip of each band by its numbers, the second the resulting pixels, and
// the last the cases that are not split.
class TestImageViewBands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The counts fit bands of 64 device rows, rounded up: 1000 / 64 is 15.6, so 16, and 3000 / 64
    // is 46.9, so 47. The row of 32 at ratio 2 is exactly 64 and stays one pass.
    void bandsSplitTheAreaIntoShortRuns_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<int>("bands");
        // 1000 logical rows from 10: 1000, 1500, 2000 and 3000 device rows.
        QTest::newRow("tall at ratio 1") << 1.0 << QRectF(195, 10, 10, 1000) << 16;
        QTest::newRow("tall at ratio 1.5") << 1.5 << QRectF(195, 10, 10, 1000) << 24;
        QTest::newRow("tall at ratio 2") << 2.0 << QRectF(195, 10, 10, 1000) << 32;
        QTest::newRow("tall at ratio 3") << 3.0 << QRectF(195, 10, 10, 1000) << 47;
        // Starting and ending between device pixels: 995 rows from row 15.
        QTest::newRow("off the grid at ratio 1.5") << 1.5 << QRectF(195.2, 10.3, 10, 663.2) << 16;
        // One band's worth of rows and fewer: one pass, no clip of its own.
        QTest::newRow("one band at ratio 2") << 2.0 << QRectF(0, 100, 400, 32) << 1;
        QTest::newRow("short at ratio 1") << 1.0 << QRectF(0, 100, 400, 6) << 1;
    }
    void bandsSplitTheAreaIntoShortRuns()
    {
        QFETCH(double, ratio);
        QFETCH(QRectF, area);
        QFETCH(int, bands);
        QImage target = bandTestTarget(QSize(400, 1040), ratio);
        QPainter painter(&target);
        const QTransform world = painter.worldTransform();
        QList<QRect> seen;
        bool keptTransform = true;
        // The callback only records what it sees: a failing QVERIFY inside it would leave just the
        // lambda, not the test.
        pk::ui::drawInRowBands(painter, area, [&] {
            keptTransform = keptTransform && painter.worldTransform() == world;
            // A single pass sets no clip and is recorded as a null rectangle, which the check for
            // one band looks for.
            if (painter.hasClipping()) {
                // The clip is reported in logical units, so it is mapped to device pixels, and
                // lround removes the floating-point error. QRect corners are inclusive, hence the
                // - 1.
                const QRectF clip = painter.deviceTransform().mapRect(painter.clipBoundingRect());
                seen.append(QRect(QPoint(int(std::lround(clip.left())), int(std::lround(clip.top()))),
                                  QPoint(int(std::lround(clip.right())) - 1, int(std::lround(clip.bottom())) - 1)));
            } else
                seen.append(QRect());
        });
        painter.end();
        QVERIFY(keptTransform);
        QCOMPARE(seen.size(), bands);
        if (bands == 1) {
            QCOMPARE(seen.first(), QRect());
            return;
        }
        const QRectF device(area.topLeft() * ratio, area.size() * ratio);
        const int top = int(std::floor(device.top()));
        const int bottom = int(std::ceil(device.bottom()));
        // Each band must start on the row after the previous one ended. A gap or an overlap breaks
        // the chain, and the last band must end at the bottom of the area.
        int next = top;
        for (const QRect &band : std::as_const(seen)) {
            QVERIFY(band.height() <= pk::ui::kMaxBandRows);
            QCOMPARE(band.top(), next);
            // Sideways a band may be wider than the area but must not cut into it.
            QVERIFY(band.left() <= int(std::floor(device.left())));
            QVERIFY(band.right() >= int(std::ceil(device.right())) - 1);
            next = band.bottom() + 1;
        }
        QCOMPARE(next, bottom);
    }

    void bandsDrawAsOnePass_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("clipped");
        for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            QTest::addRow("vertical at ratio %g", ratio) << ratio << true << false;
            QTest::addRow("horizontal at ratio %g", ratio) << ratio << false << false;
            QTest::addRow("vertical inside a clip at ratio %g", ratio) << ratio << true << true;
        }
    }
    void bandsDrawAsOnePass()
    {
        QFETCH(double, ratio);
        QFETCH(bool, vertical);
        QFETCH(bool, clipped);
        const QSize logical(400, 1040);
        // The ends lie off the pixel grid on purpose, so that rounding comes into play.
        const QPointF from = vertical ? QPointF(200.3, 10.7) : QPointF(12.2, 520.6);
        const QPointF to = vertical ? QPointF(200.3, 1020.2) : QPointF(390.4, 520.6);
        // A repaint region that cuts the line: the bands keep to it.
        const QRegion region = QRegion(150, 100, 120, 300) + QRegion(100, 700, 200, 90);
        // The margin of 4 must hold the whole shadow, 1.5 to each side and 1.5 of square cap plus
        // the snapping; otherwise a band's clip would cut what the single pass draws.
        const QRectF area = QRectF(from, to).normalized().adjusted(-4, -4, 4, 4);

        QImage expected = bandTestTarget(logical, ratio);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, true);
            if (clipped)
                painter.setClipRegion(region);
            strokeBandTestLine(painter, from, to, ratio);
        }
        QImage banded = bandTestTarget(logical, ratio);
        int passes = 0;
        {
            QPainter painter(&banded);
            painter.setRenderHint(QPainter::Antialiasing, true);
            if (clipped)
                painter.setClipRegion(region);
            pk::ui::drawInRowBands(painter, area, [&] {
                ++passes;
                strokeBandTestLine(painter, from, to, ratio);
            });
        }
        // Without this, two untouched images would be equal and the comparison would prove
        // nothing.
        QVERIFY(expected != bandTestTarget(logical, ratio));
        QCOMPARE(banded, expected);
        // The horizontal area is 8 logical rows high, about 24 device rows at ratio 3, so it needs
        // one pass; the vertical one is over 1000 and needs several.
        QCOMPARE(passes > 1, vertical);
    }

    void aRotatedPainterDrawsOnce()
    {
        QImage target = bandTestTarget(QSize(400, 400), 2.0);
        QPainter painter(&target);
        painter.rotate(30.0);
        int passes = 0;
        // 300 rows at ratio 2 are 600 device rows, which would be split on an upright painter.
        // Under rotation the callback runs once.
        pk::ui::drawInRowBands(painter, QRectF(10, 0, 20, 300), [&] { ++passes; });
        QCOMPARE(passes, 1);
        // An empty area still gets its one call, bringing the total to 2, so the callback cannot
        // be left out.
        pk::ui::drawInRowBands(painter, QRectF(), [&] { ++passes; });
        QCOMPARE(passes, 2);
    }
};

PK_TEST_CLASS(TestImageViewBands)
#include "tst_imageviewbands.moc"
