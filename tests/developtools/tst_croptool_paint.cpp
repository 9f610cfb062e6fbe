// What the crop tool paints on the after view, read back from grab(): the
// shade outside the crop, the handles, and the grid and angle label while
// the angle is dragged.
#include "cropfixture.h"
#include "developtoolsfixture.h"

#include "ui/develop/tools/croptool.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/theme/theme.h"

#include <QApplication>

using namespace pk::test;
using pk::develop::Crop;
using pk::develop::DevelopSettings;
using pk::ui::CropTool;

namespace {

// The crop is captured by value, so the edit does not depend on the caller's temporary. The result
// is openWithCropTool's own, and the tests wrap it in QVERIFY so that a failed opening ends them
// before a pixel is read.
bool openWithCrop(ToolsFixture &f, CropTool &tool, const Crop &crop)
{
    return openWithCropTool(f, tool, [crop](DevelopSettings &s) { s.crop = crop; });
}

// Grabs in device pixels: positions are scaled by the grab's ratio.
QColor pixelAt(const QImage &shot, const QPointF &p)
{
    // Both products are truncated, not rounded: at ratio 2 a logical x of 10.6 reads device column
    // 21.
    const double dpr = shot.devicePixelRatio();
    return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
}

// Each channel is held against the same value on its own, so one tinted channel is enough to fail:
// (118, 118, 122) is not near 118 within 3.
bool greyNear(const QColor &c, int value, int tolerance)
{
    return std::abs(c.red() - value) <= tolerance && std::abs(c.green() - value) <= tolerance
           && std::abs(c.blue() - value) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// Each test builds its own fixture and tool, so no crop, guide or half-finished drag carries over
// into the next.
class TstCropToolPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outsideTheCropIsShaded_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("shaded");
        // The crop 0.75, 0.1 - 0.95, 0.4 lies on the white patch (2/3..1, 0..0.5).
        QTest::newRow("left of the crop") << QPointF(0.7, 0.25) << true;
        // The outside points stay on the white patch too: 0.45 lies below the crop's end at 0.4
        // but above the patch's end at 0.5. The shade is thus measured over a known 255.
        QTest::newRow("below the crop") << QPointF(0.85, 0.45) << true;
        QTest::newRow("above the crop") << QPointF(0.8, 0.05) << true;
        QTest::newRow("right of the crop") << QPointF(0.97, 0.15) << true;
        // Both inside points keep clear of the crop's thirds (x 0.817 and 0.883, y 0.2 and 0.3),
        // where a guide line could be mistaken for shade.
        QTest::newRow("inside the crop") << QPointF(0.79, 0.15) << false;
        QTest::newRow("inside the crop, lower") << QPointF(0.9, 0.35) << false;
    }
    void outsideTheCropIsShaded()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, shaded);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCrop(f, tool, storedCrop(0.75, 0.1, 0.95, 0.4)));
        const QImage shot = f.after()->grab().toImage();
        const QColor c = pixelAt(shot, f.after()->imageToWidget(point));
        // The accepted ranges, 115 to 121 and 253 to 255, lie far apart, so a faint shade fails
        // either way.
        if (shaded)
            QVERIFY2(greyNear(c, 118, 3), qPrintable(describe(c)));
        else
            QVERIFY2(greyNear(c, 255, 2), qPrintable(describe(c)));
        tool.deactivate();
    }

    void theHandlesSitAtTheCornersAndEdgeCentres()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        // Over the blue patch (1/3..2/3, 0.5..1): the handles' light fill stands out.
        QVERIFY(openWithCrop(f, tool, storedCrop(0.4, 0.55, 0.6, 0.95)));
        // Without a guide, only the frame and the handles can brighten the sampled pixels.
        tool.setGuide(CropTool::Guide::None);
        const QImage shot = f.after()->grab().toImage();
        const QRectF c = f.after()->imageRectToWidget(tool.rect());
        // Blue is left out because the patch itself is strong in it; only red and green tell a
        // handle from the patch.
        const auto light = [](const QColor &color) { return color.red() > 150 && color.green() > 150; };
        for (int h = 0; h < 8; ++h) {
            // The sample moves 2 px towards the centre on each axis, or 1 px where the handle is
            // level with it: (2, 2) for the top left corner, (1, 2) for the top edge's centre.
            const QPointF at = tool.handlePos(CropTool::Handle(h));
            // Just inside the crop, off the frame line, within the 6 px square.
            const QPointF inward = at + QPointF(at.x() < c.center().x() ? 2 : at.x() > c.center().x() ? -2 : 1,
                                                at.y() < c.center().y() ? 2 : at.y() > c.center().y() ? -2 : 1);
            QVERIFY2(light(pixelAt(shot, inward)), qPrintable(QStringLiteral("handle %1: %2").arg(h).arg(describe(pixelAt(shot, inward)))));
        }
        // Between the handles, just inside the frame, the blue patch shows.
        for (const QPointF &between : {QPointF(c.left() + c.width() / 4, c.top() + 3), QPointF(c.right() - 3, c.top() + c.height() / 4),
                                       QPointF(c.left() + c.width() * 0.75, c.bottom() - 3), QPointF(c.left() + 3, c.top() + c.height() * 0.75)}) {
            const QColor colour = pixelAt(shot, between);
            QVERIFY2(colour.blue() > 150 && colour.red() < 100, qPrintable(describe(colour)));
        }
        tool.deactivate();
    }

    void aRotateDragShowsTheGridAndTheAngle()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCrop(f, tool, storedCrop(0.38, 0.55, 0.62, 0.95)));
        tool.setGuide(CropTool::Guide::None);
        tool.setConstrain(false);
        // Taken before the drag and reused during and after it, so the column checks count on the
        // crop keeping its place and size while it turns.
        const QRectF c = pk::ui::toolpaint::snapRect(f.after()->imageRectToWidget(tool.rect()), 1.0);
        // A twelfth of the way across, on a third of the height, and 4 px to its right.
        const auto gridColumn = [&](int i) { return pk::ui::toolpaint::snapToPixel(QPointF(c.left() + c.width() * i / 12.0, c.top() + c.height() / 2.4), 1.0); };
        const QImage still = f.after()->grab().toImage();
        // The baseline: column 5 is flat before the drag, so a difference found there later comes
        // from the grid.
        QCOMPARE(pixelAt(still, gridColumn(5)), pixelAt(still, gridColumn(5) + QPointF(4, 0)));

        const QPointF centre = f.after()->imageRectToWidget(tool.rect()).center();
        // The press must land outside the crop to start a rotation. If the picture spans a 1200 px
        // view, half the crop's width is 144 px, well short of 300.
        const QPointF from = centre + QPointF(300, 0);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, from);
        QCOMPARE(tool.dragHandle(), CropTool::Handle::Rotate);
        // An arc of 0.02 radians is about 1.15 degrees, just enough for the check above 1.0.
        sendCropMouse(f.after(), QEvent::MouseMove, centre + QPointF(300 * std::cos(0.02), 300 * std::sin(0.02)));
        QVERIFY(tool.workingCrop().angle > 1.0);
        // Grabbed with the button still down, as the grid and the label last only as long as the
        // drag.
        const QImage turning = f.after()->grab().toImage();
        // Columns 0 and 12 would fall on the crop's frame, so only the 11 inner ones are compared.
        for (int i = 1; i < 12; ++i) {
            const QPointF on = gridColumn(i);
            QVERIFY2(pixelAt(turning, on) != pixelAt(turning, on + QPointF(4, 0)),
                     qPrintable(QStringLiteral("column %1").arg(i)));
        }
        // The label's box left of and above the centre, in the toast colour.
        const QString text = QStringLiteral("%1\u00b0").arg(tool.workingCrop().angle, 0, 'f', 2);
        // The box is sized from the text, so the string must match the painted label, down to its
        // two decimals.
        const QRectF label = pk::ui::toolpaint::labelRect(c.center() - QPointF(28, 12), text);
        const QPointF inBox = label.topLeft() + QPointF(3, label.height() / 2);
        const QColor box = pixelAt(turning, inBox);
        // The toast colour is slightly translucent over the flat patch.
        const QColor toast = pk::ui::Theme::color(pk::ui::Theme::toastBackground);
        const QColor under = pixelAt(still, inBox);
        // Plain source-over blending in integers: 40 at alpha 204 over 255 gives (8160 + 13005) /
        // 255 = 83. The tolerance of 4 absorbs rounding differences.
        const auto blend = [&toast](int top, int bottom) { return (top * toast.alpha() + bottom * (255 - toast.alpha())) / 255; };
        QVERIFY2(std::abs(box.red() - blend(toast.red(), under.red())) <= 4
                     && std::abs(box.green() - blend(toast.green(), under.green())) <= 4
                     && std::abs(box.blue() - blend(toast.blue(), under.blue())) <= 4,
                 qPrintable(describe(box) + describe(under)));
        // Needed beside the blend check, which an unpainted pixel could pass if the toast colour
        // were close to the patch.
        QVERIFY(box != under);
        // Released where the last move ended, so the angle stays and only the end of the drag can
        // remove the grid.
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, centre + QPointF(300 * std::cos(0.02), 300 * std::sin(0.02)));
        const QImage released = f.after()->grab().toImage();
        const QPointF on = gridColumn(3);
        QCOMPARE(pixelAt(released, on), pixelAt(released, on + QPointF(4, 0)));
        tool.deactivate();
    }

    void anInactiveToolPaintsNothing()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCrop(f, tool, storedCrop(0.75, 0.1, 0.95, 0.4)));
        tool.deactivate();
        // Deactivating changes the picture shown, so the grab has to wait for the view to settle.
        QVERIFY(f.waitSettled());
        const QImage shot = f.after()->grab().toImage();
        // The cropped picture fills the view with white, nothing shaded.
        const QColor c = pixelAt(shot, f.after()->imageToWidget(QPointF(0.5, 0.5)));
        // The point is now the centre of the cropped picture. With the tool active, 0.5, 0.5 would
        // lie outside the crop, in the shade.
        QVERIFY2(greyNear(c, 255, 2), qPrintable(describe(c)));
    }
};

PK_TEST_CLASS(TstCropToolPaint)
#include "tst_croptool_paint.moc"
