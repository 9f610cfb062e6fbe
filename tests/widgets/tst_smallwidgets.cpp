// The elided label and the switch button: size answers, eliding with its
// tooltip, toggling by mouse and key, and what they paint.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/switchbutton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>

using namespace pk::ui;

// Checks the elided label and the switch button against the fonts and theme colours in force, not
// against stored pictures. Size tests compute the expected numbers from QFontMetrics. Paint tests
// show the widget, grab it into an image and look for theme colours in chosen places. Data
// functions supply the rows for the paint tests, passing theme roles as ints that are cast back to
// Theme::ColorRole before the lookup. Waiting for exposure or activation comes before any check
// that needs a shown or focused window.
class TestSmallWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so that the labels' fonts and the colours read through
    // Theme::color come from the same applied theme.
    void initTestCase() { Theme::apply(*qApp, false); }

    void labelSizes()
    {
        ElidedLabel label(QStringLiteral("Keywords and more"));
        const QFontMetrics metrics(label.font());
        // The height is the font's line height plus 2, but at least 16: a line of 17 gives 19, a
        // line of 10 gives 16.
        const int height = std::max(16, metrics.height() + 2);
        QCOMPARE(label.sizeHint(), QSize(metrics.horizontalAdvance(label.text()) + 1, height));
        QCOMPARE(label.minimumSizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("...")) + 4, height));
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(label.accessibleName(), QStringLiteral("Keywords and more"));
        ElidedLabel empty;
        QVERIFY(empty.sizeHint().height() >= 16);
        // No text has no advance, so only the one extra pixel is left.
        QCOMPARE(empty.sizeHint().width(), 1);
        QFont tiny = empty.font();
        // At 5 pixels the line height plus 2 stays under 16, which shows the floor at work.
        tiny.setPixelSize(5);
        empty.setFont(tiny);
        QCOMPARE(empty.sizeHint().height(), 16);
    }

    void labelTooltipFollowsEliding()
    {
        const QString text = QStringLiteral("A long title that will not fit");
        ElidedLabel label(text);
        // Measured in the label's own font, so full + 10 surely fits the text and full / 2 surely
        // elides it.
        const int full = QFontMetrics(label.font()).horizontalAdvance(text);
        label.resize(full + 10, 20);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.toolTip(), QString());
        label.resize(full / 2, 20);
        QTRY_COMPARE(label.toolTip(), text);
        label.resize(full + 10, 20);
        QTRY_COMPARE(label.toolTip(), QString());
        // A new text and a new elide mode refresh it at once.
        label.resize(full / 2, 20);
        // Waiting for the tooltip first proves that setText is what clears it afterwards.
        QTRY_COMPARE(label.toolTip(), text);
        label.setText(QStringLiteral("Short"));
        // Compared without polling: the tooltip must be right when setText returns. "Short" fits
        // in half the width of the long title.
        QCOMPARE(label.toolTip(), QString());
        QCOMPARE(label.accessibleName(), QStringLiteral("Short"));
    }

    void labelPaintsInItsRole_data()
    {
        QTest::addColumn<bool>("dim");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("role");
        QTest::newRow("plain: text") << false << true << int(Theme::text);
        QTest::newRow("dim: textDim") << true << true << int(Theme::textDim);
        // Dim is set here as well, so the row also shows that disabled wins over dim.
        QTest::newRow("disabled: textDisabled") << true << false << int(Theme::textDisabled);
    }
    void labelPaintsInItsRole()
    {
        QFETCH(bool, dim);
        QFETCH(bool, enabled);
        QFETCH(int, role);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // A plain black backdrop keeps the window's own colour from being taken for text.
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        auto *label = new ElidedLabel(QStringLiteral("MMMM WWWW IIII"), &window);
        label->setDim(dim);
        label->setEnabled(enabled);
        const int full = QFontMetrics(label->font()).horizontalAdvance(label->text());
        // Half the width forces eliding, while the wider window leaves room to catch overdrawing.
        // With full at 120 the label ends at 60 and the window at 140, and the strip searched
        // below runs from 60 to 140.
        label->setGeometry(0, 0, full / 2, 20);
        window.resize(full + 20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        // The row tag goes into the screenshot's name, and Windows file names can't hold a colon.
        pk::test::keepScreenshot(image, QStringLiteral("elidedlabel"), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(':'), QLatin1Char('-')));
        const QColor expected = Theme::color(Theme::ColorRole(role));
        QVERIFY(pk::test::holdsColor(image, expected, label->geometry(), 255, 12));
        // Elided to its width: nothing is drawn beyond it.
        QVERIFY(!pk::test::holdsColor(image, expected, QRect(full / 2, 0, full / 2 + 20, 20), 255, 60));
        // Right-aligned, a text that fits moves to the right edge.
        label->setText(QStringLiteral("MM"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // At full width "MM" takes less than half the label, so its colour must be missing on the
        // left and present on the right.
        label->setGeometry(0, 0, full, 20);
        const QImage right = window.grab().toImage();
        QVERIFY(!pk::test::holdsColor(right, expected, QRect(0, 0, full / 2, 20), 255, 60));
        QVERIFY(pk::test::holdsColor(right, expected, QRect(full / 2, 0, full / 2, 20), 255, 12));
    }

    void switchTogglesByMouseAndKey()
    {
        QWidget window;
        auto *button = new SwitchButton(&window);
        QVERIFY(button->isCheckable());
        // The switch starts out on, with no call to setChecked.
        QVERIFY(button->isChecked());
        QCOMPARE(button->sizeHint(), QSize(26, 16));
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
        // No layout sizes the button, so it is given its hint; the click at 13, 8 then lands in
        // its middle.
        button->resize(button->sizeHint());
        window.resize(60, 30);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy toggled(button, &SwitchButton::toggled);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(13, 8));
        QCOMPARE(toggled.count(), 1);
        QVERIFY(!button->isChecked());
        // The focus policy is TabFocus, so the click before did not bring the focus and the key
        // needs it set here.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Space);
        // The spy counts on from the click, so the key adds exactly one signal.
        QCOMPARE(toggled.count(), 2);
        QVERIFY(button->isChecked());
    }

    void switchPaintsTrackAndKnob_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("knob");
        // The sample points are the knob's centre and the centre of the place it would take in the
        // other state: 15 + 4 = 19 when on, 3 + 4 = 7 when off, and 4 + 4 = 8 down.
        QTest::addColumn<QPoint>("knobAt");
        QTest::addColumn<QPoint>("trackAt");
        // Track 1.5..24.5 by 2.5..13.5 (h 11): knob of 8 at x 15 (on) or 3 (off), y 4.
        QTest::newRow("on") << true << true << int(Theme::accent) << int(Theme::accentText) << QPoint(19, 8) << QPoint(7, 8);
        QTest::newRow("off") << false << true << int(Theme::sliderGroove) << int(Theme::textDim) << QPoint(7, 8) << QPoint(19, 8);
        // Disabled, the track has one colour for both states, while the knob's colour still tells
        // on from off.
        QTest::newRow("disabled on") << true << false << int(Theme::borderLight) << int(Theme::accentText) << QPoint(19, 8) << QPoint(7, 8);
        QTest::newRow("disabled off") << false << false << int(Theme::borderLight) << int(Theme::textDim) << QPoint(7, 8) << QPoint(19, 8);
    }
    void switchPaintsTrackAndKnob()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(int, track);
        QFETCH(int, knob);
        QFETCH(QPoint, knobAt);
        QFETCH(QPoint, trackAt);
        SwitchButton button;
        button.setChecked(checked);
        button.setEnabled(enabled);
        button.resize(26, 16);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Drops any focus the shown button holds, so the grab has its unfocused look.
        button.clearFocus();
        const QImage image = button.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("switchbutton"), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        // pixelColor counts image pixels, so the row's widget coordinates fit at a device pixel
        // ratio of 1.
        QVERIFY(pk::test::sameRgb(image.pixelColor(knobAt), Theme::color(Theme::ColorRole(knob)), 0));
        QVERIFY(pk::test::sameRgb(image.pixelColor(trackAt), Theme::color(Theme::ColorRole(track)), 0));
    }
};

PK_TEST_CLASS(TestSmallWidgets)
#include "tst_smallwidgets.moc"
