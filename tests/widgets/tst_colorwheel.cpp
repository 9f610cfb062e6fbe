// The colour wheel: geometry, silent setting, picking on the disc with Shift
// and Ctrl, keys, resets, the luminance row's gestures, the wheel hand-off
// and the painted disc.
#include "colorinputhelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/colorwheelwidget.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <numbers>

using namespace pk::ui;
using pk::develop::ColorWheel;
using pk::test::mouseAt;
using pk::test::sendWheel;
using pk::test::showActive;

namespace {

// Every signal of a wheel in the order it came; the connections end with the log.
struct WheelLog
{
    // Receiver of the connections, whose lambdas hold this log's address. As a QObject it also
    // keeps the log from being copied, which would leave them writing to the old one.
    QObject context;
    QStringList entries;
    // Filled by changes alone, so its size is the number of changes. It runs in step with the
    // "changed" entries until a test clears one of the two lists.
    QList<ColorWheel> values;
    explicit WheelLog(ColorWheelWidget *wheel)
    {
        QObject::connect(wheel, &ColorWheelWidget::editingStarted, &context,
                         [this] { entries << QStringLiteral("started"); });
        QObject::connect(wheel, &ColorWheelWidget::wheelChanged, &context, [this](const ColorWheel &value) {
            // Numbers are printed in the short general form: 101.0 becomes 101, and noise beyond
            // six digits disappears. changed() has to format in the same way, since the tests
            // compare the texts.
            entries << QStringLiteral("changed %1 %2 %3").arg(value.hue).arg(value.saturation).arg(value.luminance);
            values << value;
        });
        QObject::connect(wheel, &ColorWheelWidget::editingFinished, &context,
                         [this] { entries << QStringLiteral("finished"); });
    }
    int count(const QString &prefix) const
    {
        // Counts by the start of the text, so "changed" finds a change whatever its values are.
        int n = 0;
        for (const QString &entry : entries)
            n += entry.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// The entry WheelLog writes for these values, for comparing a whole log with an expected list.
QString changed(double hue, double saturation, double luminance)
{
    return QStringLiteral("changed %1 %2 %3").arg(hue).arg(saturation).arg(luminance);
}

// A wheel 200 x 226 without title: the disc's square is (4, 4, 192, 192),
// centred on (100, 100) with radius 96; the luminance row lies at y 200.
struct ActiveWheel
{
    QWidget window;
    // Relies on the window being declared before it, as the initialiser takes the window's
    // address. The window deletes the wheel.
    ColorWheelWidget *wheel = new ColorWheelWidget(&window);
    ActiveWheel()
    {
        // Placed by hand and not by a layout, so the pixel positions in the tests hold even if the
        // window gets another size. The window stays hidden until a test shows it.
        wheel->setGeometry(0, 0, 200, 226);
        window.resize(200, 240);
    }
    bool activate()
    {
        if (!showActive(&window))
            return false;
        // Showing the window may give the focus to another child, so the wheel asks for it. A
        // false result covers both a window that did not activate and a focus that did not arrive.
        wheel->setFocus(Qt::OtherFocusReason);
        return wheel->hasFocus();
    }
};

// The point at an angle (degrees, counter-clockwise from the right) and a
// fraction of the radius.
QPointF polar(double degrees, double fraction)
{
    const double a = degrees * std::numbers::pi / 180.0;
    // The sine is subtracted because y grows downwards on screen: 90 degrees at half the radius is
    // (100, 52), above the centre. The point keeps its fractions, so angles between pixels can be
    // tested.
    return QPointF(100.0 + 96.0 * fraction * std::cos(a), 100.0 - 96.0 * fraction * std::sin(a));
}

QColor discColor(double degrees, double fraction)
{
    // The colour expected on the disc: saturation grows from 0 at the centre to 0.85 at the rim
    // with a fixed brightness of 0.82. 180 degrees at fraction 0.5 gives hue 0.5 and saturation
    // 0.425. Degrees must stay within 0 to 360, the range fromHsvF() takes as 0 to 1.
    return QColor::fromHsvF(float(degrees / 360.0), float(fraction * 0.85), 0.82f);
}

// The press already counts as the first point, so a list with one point is a plain click. The
// release repeats the last point and should bring no further change. The list must not be empty.
void drag(ColorWheelWidget *wheel, const QList<QPointF> &points, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouseAt(wheel, QEvent::MouseButtonPress, points.first(), modifiers);
    for (int i = 1; i < points.size(); ++i)
        mouseAt(wheel, QEvent::MouseMove, points.at(i), modifiers);
    mouseAt(wheel, QEvent::MouseButtonRelease, points.last(), modifiers);
}

} // namespace

class TestColorWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sets the theme before the first test, so the colours read from it later match what the wheel
    // paints.
    void initTestCase() { Theme::apply(*qApp, false); }

    void newWheel()
    {
        ColorWheelWidget wheel;
        QCOMPARE(wheel.wheel(), ColorWheel());
        QCOMPARE(wheel.accessibleName(), QStringLiteral("Colour wheel"));
        QCOMPARE(wheel.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(wheel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(wheel.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // The height is a sum of parts: 104 for the disc and 26 for the luminance row make 130,
        // and a title adds 16 more, so 146 below.
        QCOMPARE(wheel.sizeHint(), QSize(104, 104 + 26));
        QCOMPARE(wheel.minimumSizeHint(), QSize(64, 64 + 26));
        SliderRow *row = wheel.luminanceRow();
        QVERIFY(row);
        QCOMPARE(row->parentWidget(), &wheel);
        QCOMPARE(row->label(), QStringLiteral("Luminance"));
        QCOMPARE(row->toolTip(), QStringLiteral("Luminance"));
        // The label takes no width in the row, which leaves the room to the groove. The name is
        // still there as label text and tool tip.
        QCOMPARE(row->labelWidth(), 0);
        QCOMPARE(row->valueWidth(), 30);
        QCOMPARE(row->minimum(), -100.0);
        QCOMPARE(row->maximum(), 100.0);
        QVERIFY(row->showPlusSign());
        QCOMPARE(row->decimals(), 0);
        QCOMPARE(row->step(), 1.0);

        ColorWheelWidget titled(QStringLiteral("Shadows"));
        QCOMPARE(titled.title(), QStringLiteral("Shadows"));
        QCOMPARE(titled.accessibleName(), QStringLiteral("Shadows"));
        QCOMPARE(titled.sizeHint(), QSize(104, 104 + 26 + 16));
        QCOMPARE(titled.minimumSizeHint(), QSize(64, 64 + 26 + 16));
        titled.luminanceRow()->hide();
        // Nothing here is ever shown, yet the row counted for 26 pixels until it was hidden. The
        // hint must therefore go by whether the row was explicitly hidden; asking whether it is
        // visible would drop it too early.
        QCOMPARE(titled.sizeHint(), QSize(104, 104 + 16));
    }

    void geometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("rowHidden");
        QTest::addColumn<QRect>("disc");
        // The luminance row takes 26 of 226 pixels, which leaves 200 by 200. With 4 pixels kept
        // free on each side the disc gets 192.
        QTest::newRow("square fits") << QSize(200, 226) << "" << false << QRect(4, 4, 192, 192);
        // The height limits the side to 192 again, and (300 - 192) / 2 puts it at x 54.
        QTest::newRow("wide centres horizontally") << QSize(300, 226) << "" << false << QRect(54, 4, 192, 192);
        // The title takes 16 pixels at the top and the row 26 at the bottom, so 258 remain.
        // Centred in them, the disc starts at 16 + (258 - 192) / 2 = 49.
        QTest::newRow("tall with title centres vertically") << QSize(200, 300) << "Midtones" << false
                                                            << QRect(4, 49, 192, 192);
        // The hidden row gives its 26 pixels to the disc's area: (226 - 192) / 2 = 17. The width
        // still limits the side.
        QTest::newRow("row hidden") << QSize(200, 226) << "" << true << QRect(4, 17, 192, 192);
        // The side would come out at 2 or less, so the minimum of 16 applies. Centring then puts x
        // at (10 - 16) / 2 = -3, while y stays at the margin of 4.
        QTest::newRow("tiny keeps 16 px") << QSize(10, 10) << "" << false << QRect(-3, 4, 16, 16);
    }
    void geometry()
    {
        QFETCH(QSize, size);
        QFETCH(QString, title);
        QFETCH(bool, rowHidden);
        QFETCH(QRect, disc);
        ColorWheelWidget wheel(title);
        if (rowHidden)
            wheel.luminanceRow()->hide();
        wheel.resize(size);
        // The row is placed by the resize event, which a hidden widget gets when shown.
        wheel.show();
        QCOMPARE(wheel.discRect(), disc);
        // Taken as a QRectF on purpose: the centre of (4, 4, 192, 192) is then (100, 100), where
        // the integer QRect would give (99, 99).
        QCOMPARE(wheel.discCenter(), QRectF(disc).center());
        QCOMPARE(wheel.discRadius(), disc.width() / 2.0);
        // The row keeps its place even when hidden, and its width never falls below 40: a wheel 10
        // pixels wide still has a row of 40.
        QCOMPARE(wheel.luminanceRow()->geometry(),
                 QRect(4, size.height() - 26, std::max(size.width() - 8, 40), 22));
    }

    void setWheelIsSilent_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("storedHue");
        QTest::addColumn<double>("storedSaturation");
        QTest::addColumn<double>("storedLuminance");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("as given") << 123.45 << 33.3 << -12.0 << 123.45 << 33.3 << -12.0;
        QTest::newRow("hue 360 wraps to 0") << 360.0 << 40.0 << 0.0 << 0.0 << 40.0 << 0.0;
        // Negative hues wrap upwards: -10 + 360 = 350. A plain remainder would keep the minus
        // sign.
        QTest::newRow("hue -10 wraps to 350") << -10.0 << 40.0 << 0.0 << 350.0 << 40.0 << 0.0;
        QTest::newRow("hue 725 wraps to 5") << 725.0 << 40.0 << 0.0 << 5.0 << 40.0 << 0.0;
        // The old values are the 200, 20 and 10 set at the start of the test. Each of the three
        // fields must reject a value that is not finite.
        QTest::newRow("NaN keeps the old value") << nan << nan << nan << 200.0 << 20.0 << 10.0;
        QTest::newRow("infinity keeps the old value") << inf << -inf << inf << 200.0 << 20.0 << 10.0;
    }
    void setWheelIsSilent()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, luminance);
        QFETCH(double, storedHue);
        QFETCH(double, storedSaturation);
        QFETCH(double, storedLuminance);
        ColorWheelWidget wheel;
        // Set before anything is connected, so these values are a known start and not part of the
        // log.
        wheel.setWheel({200.0, 20.0, 10.0});
        WheelLog log(&wheel);
        // The row has to follow the wheel without emitting valueChanged, or a silent setWheel()
        // would look like an edit to whoever listens to the row.
        QSignalSpy rowChanged(wheel.luminanceRow(), &SliderRow::valueChanged);
        wheel.setWheel({hue, saturation, luminance});
        QCOMPARE(wheel.wheel().hue, storedHue);
        QCOMPARE(wheel.wheel().saturation, storedSaturation);
        QCOMPARE(wheel.wheel().luminance, storedLuminance);
        QCOMPARE(wheel.luminanceRow()->value(), storedLuminance);
        QVERIFY(log.entries.isEmpty());
        QCOMPARE(rowChanged.count(), 0);
    }

    void picks_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        const int none = int(Qt::NoModifier);
        // The wheel starts at hue 10, saturation 20, luminance 5.
        QTest::newRow("right rim") << QPointF(196, 100) << none << 0.0 << 100.0;
        // 100 - 52 = 48 pixels, half the radius of 96, gives saturation 50. Straight up is hue 90.
        QTest::newRow("half way up") << QPointF(100, 52) << none << 90.0 << 50.0;
        QTest::newRow("half way left") << QPointF(52, 100) << none << 180.0 << 50.0;
        QTest::newRow("half way down") << QPointF(100, 148) << none << 270.0 << 50.0;
        // Hue and saturation are kept to one decimal, so the exact numbers come back from a point
        // with fractions.
        QTest::newRow("between pixels") << polar(123.4, 0.456) << none << 123.4 << 45.6;
        // 100 pixels from the centre is 4 beyond the radius of 96. The press still counts and the
        // saturation is held at 100; one pixel farther, in the next row, it is ignored.
        QTest::newRow("within 4 px outside the rim") << QPointF(200, 100) << none << 0.0 << 100.0;
        QTest::newRow("farther out does nothing") << QPointF(201, 100) << none << 10.0 << 20.0;
        // The centre has no direction, so the hue must stay as it was instead of jumping to 0.
        QTest::newRow("the centre keeps the hue") << QPointF(100, 100) << none << 10.0 << 0.0;
        QTest::newRow("Shift keeps the hue") << QPointF(100, 52) << int(Qt::ShiftModifier) << 10.0 << 50.0;
        QTest::newRow("Ctrl keeps the saturation") << QPointF(100, 52) << int(Qt::ControlModifier) << 90.0 << 20.0;
        // Ctrl lets nothing but the hue change, so at the centre the hue is set after all, to 0,
        // and the saturation keeps its 20.
        QTest::newRow("Ctrl at the centre takes hue 0") << QPointF(100, 100) << int(Qt::ControlModifier) << 0.0
                                                       << 20.0;
        // -0.04 degrees is 359.96, which rounds to 360.0. That has to wrap to 0 after the
        // rounding, since a hue of 360 is not stored.
        QTest::newRow("359.96 is stored as 0") << polar(-0.04, 0.5) << none << 0.0 << 50.0;
        // The other side of the rounding limit: 359.94 rounds down to 359.9 and needs no wrap.
        QTest::newRow("359.94 is 359.9") << polar(-0.06, 0.5) << none << 359.9 << 50.0;
    }
    void picks()
    {
        QFETCH(QPointF, point);
        QFETCH(int, modifiers);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        ActiveWheel active;
        ColorWheelWidget *wheel = active.wheel;
        wheel->setWheel({10.0, 20.0, 5.0});
        WheelLog log(wheel);
        drag(wheel, {point}, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(wheel->wheel().hue, hue);
        QCOMPARE(wheel->wheel().saturation, saturation);
        QCOMPARE(wheel->wheel().luminance, 5.0);
        // A press that leaves the values as they were must log nothing at all, not even a start.
        // Otherwise one complete gesture with a single change is expected.
        const bool moved = hue != 10.0 || saturation != 20.0;
        const QStringList expected = moved ? QStringList{QStringLiteral("started"), changed(hue, saturation, 5),
                                                         QStringLiteral("finished")}
                                           : QStringList();
        QCOMPARE(log.entries, expected);
    }

    void dragThroughTheCentreKeepsTheHueThenJumps()
    {
        ActiveWheel active;
        ColorWheelWidget *wheel = active.wheel;
        WheelLog log(wheel);
        // 60 right and 60 up is hue 45 at a distance of 84.9, and 84.9 / 96 gives saturation 88.4.
        mouseAt(wheel, QEvent::MouseButtonPress, QPointF(160, 40));
        mouseAt(wheel, QEvent::MouseMove, QPointF(130, 70));
        mouseAt(wheel, QEvent::MouseMove, QPointF(100, 100));
        // Passing the centre sets saturation 0 but must not end the drag.
        QVERIFY(wheel->isGestureOpen());
        mouseAt(wheel, QEvent::MouseMove, QPointF(80, 120));
        // About 127 pixels from the centre, far beyond the 4 pixel limit for a press. A drag that
        // is already open goes on there with the saturation held at 100.
        mouseAt(wheel, QEvent::MouseMove, QPointF(10, 190));
        mouseAt(wheel, QEvent::MouseButtonRelease, QPointF(10, 190));
        QCOMPARE(log.count(QStringLiteral("started")), 1);
        QCOMPARE(log.count(QStringLiteral("finished")), 1);
        QCOMPARE(log.entries.last(), QStringLiteral("finished"));
        // One value for the press and one for each of the four moves. The release at the last
        // point adds none.
        QCOMPARE(log.values.size(), 5);
        const QList<double> hues{45, 45, 45, 225, 225};
        const QList<double> saturations{88.4, 44.2, 0, 29.5, 100};
        for (int i = 0; i < 5; ++i) {
            // The hue stays 45 at the centre and turns to 225, the opposite direction, at the
            // first point beyond it.
            QCOMPARE(log.values.at(i).hue, hues.at(i));
            QCOMPARE(log.values.at(i).saturation, saturations.at(i));
        }
    }

    void shiftAndCtrlDragsChangeOneThing()
    {
        ActiveWheel active;
        ColorWheelWidget *wheel = active.wheel;
        wheel->setWheel({45.0, 50.0, 0.0});
        WheelLog log(wheel);
        // The angles differ at each point, but with Shift just the distance may count: saturation
        // ends at 70 from the last fraction of 0.7.
        drag(wheel, {polar(0, 1), polar(90, 0.9), polar(180, 0.3), polar(300, 0.7)}, Qt::ShiftModifier);
        QCOMPARE(log.values.size(), 4);
        for (const ColorWheel &value : log.values)
            QCOMPARE(value.hue, 45.0);
        QCOMPARE(log.values.last().saturation, 70.0);
        // Only the values are cleared. The entries go on, which is why two starts and two finishes
        // are expected at the end.
        log.values.clear();
        // Now the distances vary and must be ignored: saturation stays at the 70 left by the first
        // drag, while the hue follows to 300.
        drag(wheel, {polar(0, 1), polar(90, 0.2), polar(180, 0.5), polar(300, 0.1)}, Qt::ControlModifier);
        QCOMPARE(log.values.size(), 4);
        for (const ColorWheel &value : log.values)
            QCOMPARE(value.saturation, 70.0);
        QCOMPARE(log.values.last().hue, 300.0);
        QCOMPARE(log.count(QStringLiteral("started")), 2);
        QCOMPARE(log.count(QStringLiteral("finished")), 2);
    }

    void otherButtonsDoNotPick()
    {
        ActiveWheel active;
        WheelLog log(active.wheel);
        // The point lies well inside the disc, so nothing but the button can be the reason for the
        // silence.
        QTest::mouseClick(active.wheel, Qt::RightButton, {}, QPoint(150, 100));
        QVERIFY(log.entries.isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("startHue");
        QTest::addColumn<double>("startSaturation");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        const int none = int(Qt::NoModifier);
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("Left turns the hue up") << int(Qt::Key_Left) << none << 100.0 << 50.0 << 101.0 << 50.0;
        QTest::newRow("Right turns it down") << int(Qt::Key_Right) << none << 100.0 << 50.0 << 99.0 << 50.0;
        QTest::newRow("Up adds saturation") << int(Qt::Key_Up) << none << 100.0 << 50.0 << 100.0 << 51.0;
        QTest::newRow("Down takes it away") << int(Qt::Key_Down) << none << 100.0 << 50.0 << 100.0 << 49.0;
        QTest::newRow("Shift+Left is 10") << int(Qt::Key_Left) << shift << 100.0 << 50.0 << 110.0 << 50.0;
        QTest::newRow("Shift+Down is 10") << int(Qt::Key_Down) << shift << 100.0 << 50.0 << 100.0 << 40.0;
        QTest::newRow("Shift+Left at 355 wraps to 5") << int(Qt::Key_Left) << shift << 355.0 << 50.0 << 5.0 << 50.0;
        QTest::newRow("Right at 0 wraps to 359") << int(Qt::Key_Right) << none << 0.0 << 50.0 << 359.0 << 50.0;
        // 0.96 - 1 is -0.04, which wraps to 359.96 and rounds to 360.0, so it must end as 0. Keys
        // keep to the same rounding rule as picks.
        QTest::newRow("Right at 0.96 gives 0, not 359.96") << int(Qt::Key_Right) << none << 0.96 << 50.0 << 0.0
                                                           << 50.0;
        // 95 + 10 would be 105. The step is cut at the bound instead of being dropped.
        QTest::newRow("Up stops at 100") << int(Qt::Key_Up) << shift << 100.0 << 95.0 << 100.0 << 100.0;
        QTest::newRow("Down stops at 0") << int(Qt::Key_Down) << shift << 100.0 << 5.0 << 100.0 << 0.0;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, startHue);
        QFETCH(double, startSaturation);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        ActiveWheel active;
        QVERIFY(active.activate());
        ColorWheelWidget *wheel = active.wheel;
        wheel->setWheel({startHue, startSaturation, 7.0});
        WheelLog log(wheel);
        QTest::keyClick(wheel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(wheel->wheel().hue, hue);
        QCOMPARE(wheel->wheel().saturation, saturation);
        // No finish yet: a key step leaves the gesture open for further steps, and the finish
        // comes by itself after a pause.
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), changed(hue, saturation, 7)}));
        QSignalSpy finished(wheel, &ColorWheelWidget::editingFinished);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // At a bound a further step changes nothing and sends nothing.
        if (saturation == 100.0 || saturation == 0.0) {
            // The first gesture is finished by now, so its late finish cannot land in the cleared
            // log and spoil the check.
            log.entries.clear();
            QTest::keyClick(wheel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // A step that changes nothing must not open a gesture either, so not even a start is
            // allowed.
            QVERIFY(log.entries.isEmpty());
        }
    }

    void keyRunIsOneGesture()
    {
        ActiveWheel active;
        QVERIFY(active.activate());
        ColorWheelWidget *wheel = active.wheel;
        WheelLog log(wheel);
        QSignalSpy finished(wheel, &ColorWheelWidget::editingFinished);
        QTest::keyClick(wheel, Qt::Key_Up);
        QTest::keyClick(wheel, Qt::Key_Left);
        QTest::keyClick(wheel, Qt::Key_Up);
        QVERIFY(wheel->isGestureOpen());
        // Three steps on two different keys so far, and the gesture is still open: changing the
        // key does not end a run.
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // From a new wheel at zero: Up gives saturation 1, Left hue 1, Up saturation 2, all
        // between a single start and a single finish.
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), changed(0, 1, 0), changed(1, 1, 0),
                                           changed(1, 2, 0), QStringLiteral("finished")}));
        // Losing the focus ends a run at once.
        QTest::keyClick(wheel, Qt::Key_Up);
        QVERIFY(wheel->isGestureOpen());
        wheel->luminanceRow()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!wheel->hasFocus());
        // Read without waiting for the pause: the second finish has to be out as soon as the focus
        // is lost.
        QCOMPARE(finished.count(), 2);
        QVERIFY(!wheel->isGestureOpen());
    }

    void resets_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("resets");
        QTest::newRow("Backspace") << "Backspace" << QPoint() << true;
        QTest::newRow("Delete") << "Delete" << QPoint() << true;
        QTest::newRow("double-click in the disc") << "click" << QPoint(130, 90) << true;
        // About 133 pixels from the centre, so outside the circle but inside its square. A reset
        // takes the whole square, unlike a pick.
        QTest::newRow("double-click in a corner of the square") << "click" << QPoint(6, 6) << true;
        // The square starts at 4 and is 192 wide, so 195 is its last pixel in both directions.
        QTest::newRow("double-click in the far corner") << "click" << QPoint(195, 195) << true;
        // Two pixels under the square and still above the luminance row at y 200, so the wheel
        // itself gets the click and must ignore it.
        QTest::newRow("double-click below the square") << "click" << QPoint(100, 197) << false;
    }
    void resets()
    {
        QFETCH(QString, how);
        QFETCH(QPoint, point);
        QFETCH(bool, resets);
        ActiveWheel active;
        QVERIFY(active.activate());
        ColorWheelWidget *wheel = active.wheel;
        // All three values differ from zero, so a reset that forgets one of them shows.
        wheel->setWheel({120.0, 60.0, 30.0});
        WheelLog log(wheel);
        if (how == QLatin1String("Backspace"))
            QTest::keyClick(wheel, Qt::Key_Backspace);
        else if (how == QLatin1String("Delete"))
            QTest::keyClick(wheel, Qt::Key_Delete);
        else
            QTest::mouseDClick(wheel, Qt::LeftButton, {}, point);
        if (!resets) {
            QVERIFY(log.entries.isEmpty());
            QCOMPARE(wheel->wheel().hue, 120.0);
        } else {
            // A reset is a complete gesture at once, even from a key, where a step would leave it
            // open. Hue, saturation and luminance go to zero in one change, not in three.
            QCOMPARE(log.entries,
                     (QStringList{QStringLiteral("started"), changed(0, 0, 0), QStringLiteral("finished")}));
            QCOMPARE(wheel->wheel(), ColorWheel());
            QCOMPARE(wheel->luminanceRow()->value(), 0.0);
        }
        // Ends the double-click as a real mouse would. It comes before the log is cleared, so the
        // checks below start with no button held.
        if (how == QLatin1String("click"))
            QTest::mouseRelease(wheel, Qt::LeftButton, {}, point);
        // A reset of a wheel already at zero sends nothing.
        log.entries.clear();
        // Silent, and needed for the rows that did not reset: those still hold 120, 60 and 30.
        wheel->setWheel({});
        QTest::keyClick(wheel, Qt::Key_Backspace);
        QTest::mouseDClick(wheel, Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(6, 6));
        QVERIFY(log.entries.isEmpty());
    }

    void luminanceDragIsOneGestureAcrossTheDisc()
    {
        ActiveWheel active;
        QVERIFY(active.activate());
        ColorWheelWidget *wheel = active.wheel;
        // Hue and saturation are set to non-zero values so that the checks below can tell they
        // survive a luminance drag.
        wheel->setWheel({200.0, 40.0, 0.0});
        SliderRow *row = wheel->luminanceRow();
        // The row is 192 px wide without a label: groove from x 7, 140 px long.
        QCOMPARE(row->grooveLeft(), 7);
        QCOMPARE(row->grooveWidth(), 140);
        WheelLog log(wheel);
        // Pressing on the handle's centre keeps the value, so the press opens no change of its own
        // and the three moves give exactly three values.
        const QPoint handle = row->handleCenter().toPoint();
        QTest::mousePress(row, Qt::LeftButton, {}, handle);
        // The pointer wanders over the disc while the row holds the drag.
        for (const QPointF &overDisc : {QPointF(100, 100), QPointF(150, 50), QPointF(30, 60)})
            pk::test::dragTo(row, row->mapFrom(wheel, overDisc));
        // Released at the last move's point, given in the row's coordinates as the moves were, so
        // no fourth value arises.
        QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFrom(wheel, QPoint(30, 60)));
        QCOMPARE(log.entries.first(), QStringLiteral("started"));
        QCOMPARE(log.entries.last(), QStringLiteral("finished"));
        QCOMPARE(log.count(QStringLiteral("started")), 1);
        QCOMPARE(log.count(QStringLiteral("finished")), 1);
        // One value per move: the row keeps the drag although the pointer is over the disc, and no
        // pick of the disc mixes in.
        QCOMPARE(log.values.size(), 3);
        for (const ColorWheel &value : log.values) {
            QCOMPARE(value.hue, 200.0);
            QCOMPARE(value.saturation, 40.0);
        }
        // x 96 in the row is position 89 / 140 of -100..100.
        QCOMPARE(log.values.at(0).luminance, std::round(-100.0 + 200.0 * 89.0 / 140.0));
        // Wheel and row must agree after the drag, since both hold the luminance.
        QCOMPARE(wheel->wheel().luminance, row->value());
    }

    void discAndLuminanceShareOneGesture()
    {
        ActiveWheel active;
        QVERIFY(active.activate());
        ColorWheelWidget *wheel = active.wheel;
        WheelLog log(wheel);
        QSignalSpy finished(wheel, &ColorWheelWidget::editingFinished);
        // A key step on the row opens the wheel's gesture; it ends with the row's.
        wheel->luminanceRow()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(wheel->luminanceRow()->hasFocus());
        QTest::keyClick(wheel->luminanceRow(), Qt::Key_Right);
        QTest::keyClick(wheel->luminanceRow(), Qt::Key_Right);
        // The row's steps come out as changes of the whole wheel, with hue and saturation
        // unchanged, under a single start.
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), changed(0, 0, 1), changed(0, 0, 2)}));
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // Both steps together finish once. A finish passed on twice, or one for each step, would
        // break the undo of a run into parts for anyone who counts gestures.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wheel->isGestureOpen());
    }

    void wheelOverTheDiscScrollsThePanel()
    {
        QScrollArea area;
        auto *content = new QWidget;
        // Much taller than the scroll area, so there is room to scroll and a moved bar can be
        // seen.
        content->resize(200, 2000);
        auto *wheel = new ColorWheelWidget(content);
        wheel->setGeometry(0, 20, 200, 226);
        area.setWidget(content);
        area.resize(230, 300);
        QVERIFY(showActive(&area));
        // The disc has the focus here, which shows that even then it passes the wheel on to the
        // panel.
        wheel->setFocus(Qt::OtherFocusReason);
        QVERIFY(wheel->hasFocus());
        WheelLog log(wheel);
        QScrollBar *bar = area.verticalScrollBar();
        // One notch down, with the pointer on the middle of the disc.
        sendWheel(wheel, QPoint(0, -120), Qt::NoModifier, QPointF(100, 100));
        QVERIFY(bar->value() > 0);
        QVERIFY(log.entries.isEmpty());
        // The focused luminance row takes it and steps once per notch.
        SliderRow *row = wheel->luminanceRow();
        row->setFocus(Qt::OtherFocusReason);
        // Remembered to show that the row keeps the notch for itself: the panel must not scroll
        // along while the luminance changes.
        const int scrolled = bar->value();
        QVERIFY(sendWheel(row, QPoint(0, 120)));
        QCOMPARE(bar->value(), scrolled);
        // A notch of 120 is one step of 1, and it opens a gesture as a key step does.
        QCOMPARE(log.entries, (QStringList{QStringLiteral("started"), changed(0, 0, 1)}));
        QSignalSpy finished(wheel, &ColorWheelWidget::editingFinished);
        // The notch has no release to end it, so the gesture closes after a pause. Waiting here
        // shows that it does.
        QVERIFY(finished.wait(pk::test::kWaitMs));
    }

    void discImage()
    {
        // A size of zero or less still gives one pixel, so a caller never gets a null image for
        // it.
        QCOMPARE(ColorWheelWidget::discImage(0).size(), QSize(1, 1));
        QCOMPARE(ColorWheelWidget::discImage(-5).size(), QSize(1, 1));
        const QImage disc = ColorWheelWidget::discImage(400);
        QCOMPARE(disc.size(), QSize(400, 400));
        QCOMPARE(disc.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(disc.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(disc.pixel(399, 399)), 0);
        QCOMPARE(qAlpha(disc.pixel(200, 200)), 255);
        // Pixel centres (x + 0.5, y + 0.5) against the image centre (200, 200).
        const QList<QPoint> points{{380, 200}, {200, 20}, {50, 250}, {300, 330}};
        for (const QPoint &p : points) {
            const double dx = p.x() + 0.5 - 200.0;
            const double dy = p.y() + 0.5 - 200.0;
            // atan2() gives -180 to 180, so negative angles are moved up by 360. The point (380,
            // 200) has dx 180.5 and dy 0.5, which is -0.16 degrees and becomes 359.84.
            double degrees = std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
            if (degrees < 0)
                degrees += 360.0;
            // The radius is half the image, 200. For (380, 200) the fraction is 180.5 / 200, about
            // 0.9.
            const double fraction = std::hypot(dx, dy) / 200.0;
            const QColor expected = QColor::fromHsvF(float(degrees / 360.0), float(fraction * 0.85), 0.82f);
            QVERIFY2(pk::test::sameRgb(disc.pixelColor(p), expected, 1),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
        // The rim is antialiased: pixels whose centres lie within half a
        // pixel of the circle are partly covered, all others fully or not at all.
        int partial = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Measured from pixel centres, in the same way as the colour points above, so the
                // limits of 199.5 and 200.5 are exactly half a pixel on either side of the circle.
                const double distance = std::hypot(x + 0.5 - 200.0, y + 0.5 - 200.0);
                const int alpha = qAlpha(disc.pixel(x, y));
                if (distance <= 199.5)
                    QCOMPARE(alpha, 255);
                else if (distance >= 200.5)
                    QCOMPARE(alpha, 0);
                else
                    partial += alpha > 0 && alpha < 255 ? 1 : 0;
            }
        }
        // The band is one pixel wide along a circumference of about 2 * pi * 200 = 1257, so well
        // over 1000 pixels are partly covered. A disc with hard edges would have none.
        QVERIFY(partial > 1000);
    }

    void paintsDiscRimAndMarker()
    {
        ActiveWheel active;
        ColorWheelWidget *wheel = active.wheel;
        // Hue 0 at half the radius puts the marker at 100 + 48 = 148 on the centre line, the point
        // checked below.
        wheel->setWheel({0.0, 50.0, 0.0});
        active.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&active.window));
        // Showing the window may have given the wheel the focus, and a focused rim has another
        // colour.
        wheel->clearFocus();
        const QImage image = wheel->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("colorwheel"), QStringLiteral("plain"));
        // Disc colours off the marker, its line and the cross.
        const QList<QPair<double, double>> spots{{90, 0.5}, {180, 0.5}, {270, 0.5}, {45, 0.8}, {200, 0.25}};
        for (const auto &spot : spots) {
            const QPoint p = polar(spot.first, spot.second).toPoint();
            // The tolerance allows for the disc image being fitted to the widget and for pixel
            // positions being rounded.
            QVERIFY2(pk::test::sameRgb(image.pixelColor(p), discColor(spot.first, spot.second), 6),
                     qPrintable(QStringLiteral("%1 degrees").arg(spot.first)));
        }
        // The marker at hue 0, half way out, filled with accentText.
        QVERIFY(pk::test::sameRgb(image.pixelColor(148, 100), Theme::color(Theme::accentText), 4));
        // The line from the centre to the marker covers the disc under it;
        // at saturation 0 there is none.
        wheel->setWheel({0.0, 0.0, 0.0});
        const QImage plain = wheel->grab().toImage();
        // x 125 lies between the centre and the marker, so the line covers it in the first image
        // and the bare disc shows in the second. The colours must differ by more than the
        // tolerance.
        QVERIFY(!pk::test::sameRgb(image.pixelColor(125, 100), plain.pixelColor(125, 100), 12));
        // The centre of pixel 125 is at 125.5, so the fraction is 25.5 / 96.
        QVERIFY(pk::test::sameRgb(plain.pixelColor(125, 100), discColor(0, 25.5 / 96.0), 6));
        // Brings the marker back to (148, 100), where the disabled image is checked for it.
        wheel->setWheel({0.0, 50.0, 0.0});
        // The rim without focus: a 1 px border circle.
        QVERIFY(pk::test::sameRgb(image.pixelColor(100, 4), Theme::color(Theme::border), 30));
        // Outside the circle, in the square's corner: no disc.
        QVERIFY(!pk::test::holdsColor(image, discColor(135, 1.0), QRect(4, 4, 12, 12), 1, 30));

        // Disabled: the disc at 35 % opacity, the marker in textDisabled.
        wheel->setEnabled(false);
        const QImage disabled = wheel->grab().toImage();
        pk::test::keepScreenshot(disabled, QStringLiteral("colorwheel"), QStringLiteral("disabled"));
        // The spot has no marker or line on it, so a clear difference from the full colour can
        // come from the fading alone.
        QVERIFY(!pk::test::sameRgb(disabled.pixelColor(polar(90, 0.5).toPoint()), discColor(90, 0.5), 30));
        QVERIFY(pk::test::sameRgb(disabled.pixelColor(148, 100), Theme::color(Theme::textDisabled), 4));
    }

    void unchangedWheelIsNotPaintedAgain()
    {
        ActiveWheel active;
        ColorWheelWidget *wheel = active.wheel;
        wheel->setWheel({0.0, 50.0, 0.0});
        active.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&active.window));
        pk::test::PaintTally tally(wheel);
        // Showing the window has painted the wheel already. Those paints must not count.
        tally.reset();
        // The panel passes every wheel its values after each settings change.
        wheel->setWheel({0.0, 50.0, 0.0});
        // 360 is stored as 0, so this is the value the wheel has. The comparison has to come after
        // the wrap, or this call would paint.
        wheel->setWheel({360.0, 50.0, 0.0});
        // Paint requests wait in the event queue. Without the flush the count would be 0 even if a
        // repaint had been asked for.
        pk::test::PaintTally::flush();
        QCOMPARE(tally.count(), 0);
        // A new value paints the marker at its new place.
        wheel->setWheel({180.0, 50.0, 0.0});
        pk::test::PaintTally::flush();
        // How often it is painted is left open; what matters is that the new value does not go
        // unseen.
        QVERIFY(tally.count() > 0);
        const QImage image = wheel->grab().toImage();
        // Hue 180 at half the radius is 100 - 48 = 52. The old place is checked too, so a marker
        // left behind fails.
        QVERIFY(pk::test::sameRgb(image.pixelColor(52, 100), Theme::color(Theme::accentText), 4));
        QVERIFY(!pk::test::sameRgb(image.pixelColor(148, 100), Theme::color(Theme::accentText), 4));
    }

    void focusedRimIsAccent()
    {
        ActiveWheel active;
        QVERIFY(active.activate());
        const QImage image = active.wheel->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("colorwheel"), QStringLiteral("focused"));
        // The topmost point of the rim, the same as in the unfocused check, where it has the
        // border colour.
        QVERIFY(pk::test::sameRgb(image.pixelColor(100, 4), Theme::color(Theme::accent), 30));
        // With saturation 0 the marker sits on the centre.
        QVERIFY(pk::test::sameRgb(image.pixelColor(100, 100), Theme::color(Theme::accentText), 4));
    }

    void titleIsDrawnAboveTheDisc()
    {
        QWidget window;
        auto *wheel = new ColorWheelWidget(QStringLiteral("Highlights"), &window);
        // 16 pixels higher than the wheel without a title, so the disc keeps its 192 pixels and
        // just moves down from y 4 to 20.
        wheel->setGeometry(0, 0, 200, 242);
        wheel->setWheel({225.0, 70.0, -20.0});
        window.resize(200, 242);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(wheel->discRect(), QRect(4, 20, 192, 192));
        const QImage image = wheel->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("colorwheel"), QStringLiteral("titled"));
        // The search covers the band from y 4 to 19, which ends right above the disc, so nothing
        // painted in the disc can pass for the title.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim), QRect(0, 4, 200, 16), 200, 40));
        // The luminance given to the wheel also has to appear as text in its row, with the sign.
        QCOMPARE(wheel->luminanceRow()->valueText(), QStringLiteral("-20"));
    }
};

PK_TEST_CLASS(TestColorWheel)
#include "tst_colorwheel.moc"
