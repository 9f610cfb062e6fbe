// The hue-band table (centre hues, names, slider gradients), the band
// buttons' mouse, keys, tooltips and painting, and the colour swatch.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/colorswatch.h"
#include "ui/widgets/huebandbuttons.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>

using namespace pk::ui;

namespace {

// Checks a row of eight hue buttons and a colour swatch in two ways. The static table functions
// are compared with literal rows, with no widget made. The widgets are then driven with synthetic
// clicks, keys and help events, and judged by their state, their signals and the pixels of a grab.
// Each test builds its own widget, so selections do not carry over, while the theme is set once
// beforehand and shared. The pixel checks read at widget coordinates, which fits a device pixel
// ratio of 1.
bool sameColor(const QColor &a, const QColor &b)
{
    // Compares the packed 8-bit channels. QColor's own == also compares how the colour is
    // specified, so an HSV colour would differ from the RGB colour it converts to.
    return a.rgba() == b.rgba();
}

} // namespace

class TestHueBandButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The painting checks read Theme::color, so the
    // widgets and the expected colours need the same applied theme.
    void initTestCase() { Theme::apply(*qApp, false); }

    // Feeds bandTable, which Qt Test finds by the name without the _data suffix. A streamed value
    // must have its column's exact type, hence 0.0 and not 0 for a hue.
    void bandTable_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<double>("hue");
        QTest::addColumn<QString>("name");
        // The hues are not evenly spaced: the steps are 30, 28, 62, 60, 45, 45 and 45. They cannot
        // be worked out from the index and have to be listed.
        QTest::newRow("0") << 0 << 0.0 << "Red";
        QTest::newRow("1") << 1 << 30.0 << "Orange";
        QTest::newRow("2") << 2 << 58.0 << "Yellow";
        QTest::newRow("3") << 3 << 120.0 << "Green";
        QTest::newRow("4") << 4 << 180.0 << "Aqua";
        QTest::newRow("5") << 5 << 225.0 << "Blue";
        QTest::newRow("6") << 6 << 270.0 << "Purple";
        QTest::newRow("7") << 7 << 315.0 << "Magenta";
        // An index outside 0 to 7 gives hue 0 and an empty name. Hue 0 is also Red's, so only the
        // name tells an invalid band from band 0.
        QTest::newRow("-1 is outside") << -1 << 0.0 << "";
        QTest::newRow("8 is outside") << 8 << 0.0 << "";
    }
    void bandTable()
    {
        QFETCH(int, band);
        QFETCH(double, hue);
        QFETCH(QString, name);
        QCOMPARE(HueBandButtons::bandHue(band), hue);
        QCOMPARE(HueBandButtons::bandName(band), name);
    }

    // Channel 0 sweeps the hue, 1 the saturation and 2 the luminance. Positions and colours are
    // parallel lists, so a row needs as many of one as of the other.
    void bandStops_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QList<double>>("positions");
        QTest::addColumn<QList<QColor>>("colors");
        // The hue sweep runs 30 degrees to either side of the band's own hue. For red, 0 - 30 is
        // -30, which must come out as 330 because fromHsv does not accept negative hues.
        QTest::newRow("red hue wraps below 0")
            << 0 << 0 << QList<double>{0, 0.5, 1}
            << QList<QColor>{QColor::fromHsv(330, 200, 222), QColor::fromHsv(0, 200, 222), QColor::fromHsv(30, 200, 222)};
        QTest::newRow("magenta hue wraps above 359")
            << 7 << 0 << QList<double>{0, 0.5, 1}
            << QList<QColor>{QColor::fromHsv(285, 200, 222), QColor::fromHsv(315, 200, 222), QColor::fromHsv(345, 200, 222)};
        // The saturation sweep has just two stops. Value rises from 150 to 222 along with
        // saturation, so the grey end is also the darker one.
        QTest::newRow("yellow saturation")
            << 2 << 1 << QList<double>{0, 1}
            << QList<QColor>{QColor::fromHsv(58, 0, 150), QColor::fromHsv(58, 230, 222)};
        // Luminance moves value and saturation in opposite directions: value goes 70, 200, 250
        // while saturation goes 220, 200, 70, from a deep dark blue to a pale light one.
        QTest::newRow("blue luminance")
            << 5 << 2 << QList<double>{0, 0.5, 1}
            << QList<QColor>{QColor::fromHsv(225, 220, 70), QColor::fromHsv(225, 200, 200), QColor::fromHsv(225, 70, 250)};
        // For a bad band or channel the expected lists are empty, so the loop in bandStops does
        // not run and the size comparison is the whole check.
        QTest::newRow("band 8 has none") << 8 << 0 << QList<double>{} << QList<QColor>{};
        QTest::newRow("band -1 has none") << -1 << 1 << QList<double>{} << QList<QColor>{};
        QTest::newRow("channel 3 has none") << 0 << 3 << QList<double>{} << QList<QColor>{};
        QTest::newRow("channel -1 has none") << 4 << -1 << QList<double>{} << QList<QColor>{};
    }
    void bandStops()
    {
        QFETCH(int, band);
        QFETCH(int, channel);
        QFETCH(QList<double>, positions);
        QFETCH(QList<QColor>, colors);
        const QGradientStops stops = HueBandButtons::bandStops(band, channel);
        // Has to come before the loop: a failed QCOMPARE leaves the function, so positions.at(i)
        // and colors.at(i) are not read past their ends.
        QCOMPARE(stops.size(), positions.size());
        for (int i = 0; i < stops.size(); ++i) {
            QCOMPARE(stops.at(i).first, positions.at(i));
            QVERIFY2(sameColor(stops.at(i).second, colors.at(i)), qPrintable(QString::number(i)));
            QCOMPARE(stops.at(i).second.alpha(), 255);
        }
    }

    void newButtons()
    {
        HueBandButtons buttons;
        QCOMPARE(buttons.currentBand(), 0);
        QCOMPARE(buttons.accessibleName(), QStringLiteral("Colour band"));
        QCOMPARE(buttons.focusPolicy(), Qt::TabFocus);
        QCOMPARE(buttons.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(buttons.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // The hint follows from the band layout: eight bands of 18 px, seven gaps of 4 px and 1 px
        // at each end make 144 + 28 + 2 = 174.
        QCOMPARE(buttons.sizeHint(), QSize(174, 24));
        buttons.resize(174, 24);
        QCOMPARE(buttons.bandRect(0), QRect(1, 3, 18, 18));
        // Bands start every 22 px, so band 7 is at 1 + 7 * 22 = 155.
        QCOMPARE(buttons.bandRect(7), QRect(155, 3, 18, 18));
        QVERIFY(buttons.bandRect(8).isNull());
        buttons.resize(174, 31);
        // Bands are centred vertically in whole pixels, rounding down: (31 - 18) / 2 gives 6. The
        // horizontal place stays 1 + 2 * 22 = 45.
        QCOMPARE(buttons.bandRect(2), QRect(45, 6, 18, 18));
    }

    // A band of -1 means that the click must change nothing and send no signal. Each band reaches
    // 2 px beyond its rectangle, so neighbours share the 4 px gap between them evenly.
    void mouse_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("band");
        QTest::newRow("middle of band 3") << QPoint(75, 12) << 3;
        // Band 5 starts at 1 + 5 * 22 = 111, so x 109 is the outermost column that still belongs
        // to it.
        QTest::newRow("2 px left of band 5") << QPoint(109, 12) << 5;
        QTest::newRow("2 px below band 6") << QPoint(140, 22) << 6;
        // Band 0 covers x 1 to 18 and band 1 starts at 23. Of the gap 19 to 22, the first two
        // columns go to band 0 and the last two to band 1. Band 0 is already current, so no signal
        // is due.
        QTest::newRow("2 px right of band 0 is still band 0") << QPoint(20, 12) << -1;
        QTest::newRow("next pixel is band 1") << QPoint(21, 12) << 1;
        QTest::newRow("above the bands") << QPoint(30, 0) << -1;
        QTest::newRow("beyond the last band") << QPoint(176, 12) << -1;
        QTest::newRow("the current band") << QPoint(10, 12) << -1;
    }
    void mouse()
    {
        QFETCH(QPoint, point);
        QFETCH(int, band);
        HueBandButtons buttons;
        // Wider than the hint of 174, so that the click at x 176 lands inside the widget but past
        // the last band.
        buttons.resize(180, 24);
        buttons.show();
        QSignalSpy selected(&buttons, &HueBandButtons::bandSelected);
        QTest::mouseClick(&buttons, Qt::LeftButton, {}, point);
        if (band < 0) {
            QCOMPARE(selected.count(), 0);
            QCOMPARE(buttons.currentBand(), 0);
            return;
        }
        QCOMPARE(buttons.currentBand(), band);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), band);
        // Another button does not select.
        QTest::mouseClick(&buttons, Qt::RightButton, {}, buttons.bandRect(0).center());
        // The rows that get this far selected band 1 or higher, so a right click that did select
        // band 0 would show up here.
        QCOMPARE(buttons.currentBand(), band);
        QCOMPARE(selected.count(), 1);
    }

    // The signal is tied to a change of band and not to the key press: at either end, or for Home
    // on band 0, the key leaves the band alone and signalled is false.
    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("band");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("End selects 7") << 0 << int(Qt::Key_End) << 7 << true;
        QTest::newRow("Home selects 0") << 4 << int(Qt::Key_Home) << 0 << true;
        QTest::newRow("Right") << 2 << int(Qt::Key_Right) << 3 << true;
        QTest::newRow("Left") << 2 << int(Qt::Key_Left) << 1 << true;
        QTest::newRow("Left stops at 0") << 0 << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("Right stops at 7") << 7 << int(Qt::Key_Right) << 7 << false;
        QTest::newRow("Home on 0") << 0 << int(Qt::Key_Home) << 0 << false;
        QTest::newRow("other keys") << 2 << int(Qt::Key_Up) << 2 << false;
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, band);
        QFETCH(bool, signalled);
        HueBandButtons buttons;
        buttons.resize(174, 24);
        buttons.show();
        // Home followed by start presses of Right brings the widget to the starting band by keys
        // alone. The comparison after the loop makes a failure here distinct from one in the key
        // under test.
        QTest::keyClick(&buttons, Qt::Key_Home);
        for (int i = 0; i < start; ++i)
            QTest::keyClick(&buttons, Qt::Key_Right);
        QCOMPARE(buttons.currentBand(), start);
        // Created only after the walk to the starting band, so the signals of that walk are not
        // counted.
        QSignalSpy selected(&buttons, &HueBandButtons::bandSelected);
        QTest::keyClick(&buttons, Qt::Key(key));
        QCOMPARE(buttons.currentBand(), band);
        QCOMPARE(selected.count(), signalled ? 1 : 0);
        if (signalled)
            QCOMPARE(selected.at(0).at(0).toInt(), band);
    }

    void tooltipsNameTheBand()
    {
        HueBandButtons buttons;
        buttons.resize(174, 24);
        buttons.show();
        QVERIFY(QTest::qWaitForWindowExposed(&buttons));
        const QPoint over = buttons.bandRect(2).center();
        // The help event is built by hand, which avoids waiting for the hover delay. It needs the
        // point in both widget and global coordinates.
        QHelpEvent help(QEvent::ToolTip, over, buttons.mapToGlobal(over));
        QVERIFY(QApplication::sendEvent(&buttons, &help));
        // Polls, because a tooltip may appear or vanish with a delay; the check for its hiding
        // below does so for the same reason.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Yellow"));
        // Within band 1's columns, 23 to 40, but 3 px above its top row, so beyond the 2 px reach.
        // The event must still be accepted, and must hide the tooltip.
        const QPoint gap(30, 0);
        QHelpEvent away(QEvent::ToolTip, gap, buttons.mapToGlobal(gap));
        QVERIFY(QApplication::sendEvent(&buttons, &away));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void painting()
    {
        QWidget window;
        auto *buttons = new HueBandButtons(&window);
        buttons->setGeometry(0, 0, 174, 24);
        window.resize(174, 40);
        window.show();
        // Keyboard focus needs an active window; without the wait the hasFocus check further down
        // could time out.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(buttons, Qt::Key_Right);
        QTest::keyClick(buttons, Qt::Key_Right);
        QCOMPARE(buttons->currentBand(), 2);
        // The first image must be free of the focus mark, as its top row is checked for having no
        // accent colour.
        buttons->clearFocus();
        const QImage image = buttons->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("huebandbuttons"), QStringLiteral("yellow"));
        // Column 21 lies in the gap between bands 0 and 1, so it shows the bare background that
        // the edge pixels are compared with.
        const QColor background = image.pixelColor(21, 12);
        for (int band = 0; band < 8; ++band) {
            const QRect r = buttons->bandRect(band);
            const QColor fill = QColor::fromHsv(int(HueBandButtons::bandHue(band)), 200, 222);
            QVERIFY2(pk::test::sameRgb(image.pixelColor(r.center()), fill, 2), qPrintable(QString::number(band)));
            // Only the current band is filled out to its edge; the others
            // are 2 px smaller on every side.
            const QColor nearEdge = image.pixelColor(r.left() + 1, r.center().y());
            if (band == 2)
                QVERIFY(!pk::test::sameRgb(nearEdge, background, 10));
            else
                QVERIFY2(pk::test::sameRgb(nearEdge, background, 2), qPrintable(QString::number(band)));
        }
        // The current band's ring in textBright.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textBright), buttons->bandRect(2), 150, 40));
        // Band 4 stands for the bands that are not current: the same search there must find no
        // ring.
        QVERIFY(!pk::test::holdsColor(image, Theme::color(Theme::textBright), buttons->bandRect(4), 150, 20));
        QVERIFY(!pk::test::holdsColor(image, Theme::color(Theme::accent), QRect(0, 0, 174, 1), 200, 10));

        buttons->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(buttons->hasFocus());
        const QImage focused = buttons->grab().toImage();
        pk::test::keepScreenshot(focused, QStringLiteral("huebandbuttons"), QStringLiteral("focused"));
        // Focus shows as accent along the top row, the very row that was checked to be without it
        // before.
        QVERIFY(pk::test::holdsColor(focused, Theme::color(Theme::accent), QRect(0, 0, 174, 1), 250, 2));

        // A disabled row loses its hues: all eight centres, the current band's included, take one
        // theme colour.
        buttons->setEnabled(false);
        const QImage disabled = buttons->grab().toImage();
        for (int band = 0; band < 8; ++band)
            QVERIFY(pk::test::sameRgb(disabled.pixelColor(buttons->bandRect(band).center()),
                                      Theme::color(Theme::borderLight), 2));
    }

    void swatch()
    {
        ColorSwatch swatch(QColor(200, 40, 60));
        QCOMPARE(swatch.focusPolicy(), Qt::TabFocus);
        QCOMPARE(swatch.sizeHint(), QSize(20, 16));
        QCOMPARE(swatch.color(), QColor(200, 40, 60));
        QSignalSpy clicked(&swatch, &ColorSwatch::clicked);
        swatch.resize(40, 24);
        swatch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&swatch));
        // Focus could change how the edge is drawn, and the outline is read from this image.
        swatch.clearFocus();
        const QImage filled = swatch.grab().toImage();
        pk::test::keepScreenshot(filled, QStringLiteral("colorswatch"), QStringLiteral("filled"));
        QVERIFY(pk::test::sameRgb(filled.pixelColor(20, 12), QColor(200, 40, 60), 0));
        // The outline 1.5 px in from the edge, in border.
        QVERIFY(pk::test::sameRgb(filled.pixelColor(20, 1), Theme::color(Theme::border), 30));

        // An invalid QColor is how the swatch is told to show no colour; it is handed back as such
        // and not replaced by a default.
        swatch.setColor(QColor());
        QVERIFY(!swatch.color().isValid());
        const QImage empty = swatch.grab().toImage();
        pk::test::keepScreenshot(empty, QStringLiteral("colorswatch"), QStringLiteral("empty"));
        // The point (8, 6) is clear of the diagonal, which at x 8 runs near y 19 in a 40 by 24
        // swatch, so it shows the plain fill.
        QVERIFY(pk::test::sameRgb(empty.pixelColor(8, 6), Theme::color(Theme::input), 2));
        // The diagonal from bottom left to top right in error.
        QVERIFY(pk::test::holdsColor(empty, Theme::color(Theme::error), QRect(17, 9, 6, 6), 200, 30));
        QVERIFY(pk::test::holdsColor(empty, Theme::color(Theme::error), QRect(4, 17, 6, 4), 150, 40));
        // The top left corner must stay free of the error colour, which proves a single diagonal
        // and not a cross.
        QVERIFY(!pk::test::holdsColor(empty, Theme::color(Theme::error), QRect(4, 3, 6, 4), 60, 40));
        // Setting a colour and painting must not count as clicks.
        QCOMPARE(clicked.count(), 0);

        // Pressed down: the outline turns textBright; a click is the button's own.
        QTest::mousePress(&swatch, Qt::LeftButton, {}, QPoint(20, 12));
        // Press and release are sent apart so that the held state can be grabbed in between;
        // clicked comes only with the release.
        QVERIFY(swatch.isDown());
        QVERIFY(pk::test::sameRgb(swatch.grab().toImage().pixelColor(20, 1), Theme::color(Theme::textBright), 40));
        QTest::mouseRelease(&swatch, Qt::LeftButton, {}, QPoint(20, 12));
        QCOMPARE(clicked.count(), 1);
    }
};

// A Q_OBJECT class declared in a source file needs its generated moc file included at the end, or
// its meta-object is missing at link time.
PK_TEST_CLASS(TestHueBandButtons)
#include "tst_huebandbuttons.moc"
