// The segmented control: segments and the current one, geometry from the
// theme font, mouse and keyboard choice, tooltips and painting.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>

using namespace pk::ui;

namespace {

// Measures with the theme font, so the expected widths follow whatever font the machine provides
// and are not fixed pixel numbers.
int advance(const QString &text)
{
    return QFontMetrics(Theme::font()).horizontalAdvance(text);
}

// The module picker's four text segments, shown at its natural size.
struct Picker
{
    SegmentedControl control;
    // The constructor sizes the control but does not show it, so tests that need a window call
    // show() themselves. The first segment becomes current when it is added, so a picker starts on
    // "Library".
    Picker()
    {
        for (const char *title : {"Library", "Develop", "Print", "Slideshow"})
            control.addSegment(QString::fromLatin1(title));
        // At the size hint there is no spare width to share out, so each segment has its natural
        // width.
        control.resize(control.sizeHint());
    }
};

// A point inside segment i, clear of its separator and text.
QPoint clearPoint(const SegmentedControl &control, int i)
{
    // The separator is drawn in a segment's leftmost column, so four pixels further in the grabbed
    // image shows the plain fill. That lets the tests compare it with a theme colour exactly, with
    // a tolerance of 0.
    const QRect r = control.segmentRect(i);
    return QPoint(r.left() + 4, r.center().y());
}

} // namespace

// Two signals are told apart throughout: currentChanged for a user's choice that moves the current
// segment, and segmentClicked for a choice even if the segment was current already. Changes made
// in code emit neither.
class TestSegmentedControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    // An index of -1 means no current segment. Adding to a control in that state makes a segment
    // current, so one that has just been filled is never without a choice, and no signal is sent
    // for it.
    void firstSegmentBecomesCurrentSilently()
    {
        SegmentedControl control;
        QSignalSpy changed(&control, &SegmentedControl::currentChanged);
        QSignalSpy clicked(&control, &SegmentedControl::segmentClicked);
        QCOMPARE(control.currentIndex(), -1);
        QCOMPARE(control.count(), 0);
        QCOMPARE(control.addSegment(QStringLiteral("A")), 0);
        QCOMPARE(control.currentIndex(), 0);
        QCOMPARE(control.addSegment(QStringLiteral("B")), 1);
        QCOMPARE(control.currentIndex(), 0);
        QCOMPARE(control.count(), 2);
        control.setCurrentIndex(1);
        QCOMPARE(control.currentIndex(), 1);
        control.setCurrentIndex(-1);
        QCOMPARE(control.currentIndex(), -1);
        QCOMPARE(control.addSegment(QStringLiteral("C")), 2);
        // With the current segment cleared, adding "C" at index 2 makes index 0 current and not
        // the new segment.
        QCOMPARE(control.currentIndex(), 0);
        // With three segments 7 is out of range. The control then has no current segment: it
        // neither keeps the old one nor moves to the nearest.
        control.setCurrentIndex(7);
        QCOMPARE(control.currentIndex(), -1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(clicked.count(), 0);
    }

    // The extra column is the width beyond the text. An empty segment has 16, an icon adds 16 more
    // for 32, and an icon beside a text needs another 4 between them for 36.
    void naturalWidths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("extra");
        QTest::newRow("text only") << "Library" << "" << 16;
        QTest::newRow("icon only") << "" << "grid" << 32;
        QTest::newRow("icon and text") << "Develop" << "grid" << 36;
        QTest::newRow("empty") << "" << "" << 16;
    }
    void naturalWidths()
    {
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(int, extra);
        SegmentedControl control;
        control.addSegment(text, icon);
        const int expected = extra + (text.isEmpty() ? 0 : advance(text));
        QCOMPARE(control.segmentWidth(0), expected);
        // The control asks for at least 24 pixels of width even when its segment is narrower: the
        // empty row has a segment of 16 and still a hint of 24 by 24.
        QCOMPARE(control.sizeHint(), QSize(std::max(24, expected), 24));
        QCOMPARE(control.minimumSizeHint(), control.sizeHint());
    }

    // Without segments the queries still have defined answers: a null rectangle for an index that
    // does not exist and -1 for a point that hits nothing.
    void emptyControlAsksForTheMinimum()
    {
        SegmentedControl control;
        QCOMPARE(control.sizeHint(), QSize(24, 24));
        QVERIFY(control.segmentRect(0).isNull());
        QCOMPARE(control.segmentAt(QPoint(3, 3)), -1);
    }

    void spareWidthIsSharedAndNarrowKeepsNaturalWidths()
    {
        SegmentedControl control;
        control.addSegment(QString(), QStringLiteral("grid"));
        control.addSegment(QString(), QStringLiteral("loupe"));
        control.addSegment(QString(), QStringLiteral("compare"));
        control.resize(100, 24);
        // 96 natural pixels, 4 spare: 1.33 each, rounded at each boundary.
        QCOMPARE(control.segmentRect(0), QRect(0, 0, 33, 24));
        QCOMPARE(control.segmentRect(1), QRect(33, 0, 34, 24));
        QCOMPARE(control.segmentRect(2), QRect(67, 0, 33, 24));
        QVERIFY(control.segmentRect(3).isNull());
        QVERIFY(control.segmentRect(-1).isNull());
        // Narrower than the natural 96 pixels, the segments keep 32 each and do not shrink. The
        // third then starts at 64, beyond the right edge at 50.
        control.resize(50, 24);
        QCOMPARE(control.segmentRect(0), QRect(0, 0, 32, 24));
        QCOMPARE(control.segmentRect(1), QRect(32, 0, 32, 24));
        QCOMPARE(control.segmentRect(2), QRect(64, 0, 32, 24));
        QCOMPARE(control.segmentAt(QPoint(31, 5)), 0);
        // A boundary column belongs to the segment on its right: x 31 is the last column of
        // segment 0, and x 32 the first of segment 1.
        QCOMPARE(control.segmentAt(QPoint(32, 5)), 1);
        // x 40 lies within segment 1, but y 30 is below the 24 rows of the control, so the point
        // hits nothing.
        QCOMPARE(control.segmentAt(QPoint(40, 30)), -1);
    }

    void mouseChoosesSegments()
    {
        Picker picker;
        SegmentedControl &control = picker.control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QSignalSpy changed(&control, &SegmentedControl::currentChanged);
        QSignalSpy clicked(&control, &SegmentedControl::segmentClicked);
        // The spies count each signal separately and cannot tell which came first. Both
        // connections write to this one list, which shows that currentChanged precedes
        // segmentClicked, so a click handler already finds the new index.
        QList<QString> order;
        connect(&control, &SegmentedControl::currentChanged, &control, [&order] { order << QStringLiteral("changed"); });
        connect(&control, &SegmentedControl::segmentClicked, &control, [&order] { order << QStringLiteral("clicked"); });

        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center());
        QCOMPARE(control.currentIndex(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(order, (QList<QString>{QStringLiteral("changed"), QStringLiteral("clicked")}));

        // The current segment again: clicked only.
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(clicked.count(), 2);

        // Another button changes nothing.
        QTest::mouseClick(&control, Qt::RightButton, {}, control.segmentRect(3).center());
        QCOMPARE(control.currentIndex(), 1);
        QCOMPARE(clicked.count(), 2);

        // A disabled segment cannot be chosen.
        control.setSegmentEnabled(3, false);
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(3).center());
        QCOMPARE(control.currentIndex(), 1);
        // A disabled segment does not report the click either, so a receiver of segmentClicked
        // need not check for it.
        QCOMPARE(clicked.count(), 2);

        // setCurrentIndex mirrors without a signal.
        control.setCurrentIndex(0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(clicked.count(), 2);
    }

    // Every row starts from a picker with four segments, 0 to 3. The last two columns give the
    // expected currentChanged and segmentClicked counts, and a row with 0 and 1 means the key
    // chose the segment that was already current.
    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("clicks");
        const QList<int> none;
        QTest::newRow("right moves on") << 1 << none << int(Qt::Key_Right) << 2 << 1 << 1;
        QTest::newRow("left moves back") << 1 << none << int(Qt::Key_Left) << 0 << 1 << 1;
        QTest::newRow("left on the first clicks it again") << 0 << none << int(Qt::Key_Left) << 0 << 0 << 1;
        QTest::newRow("right on the last clicks it again") << 3 << none << int(Qt::Key_Right) << 3 << 0 << 1;
        QTest::newRow("home") << 2 << none << int(Qt::Key_Home) << 0 << 1 << 1;
        QTest::newRow("end") << 1 << none << int(Qt::Key_End) << 3 << 1 << 1;
        // From 0 the key passes over the disabled 1 and lands on 2, as a single change and a
        // single click.
        QTest::newRow("right skips a disabled segment") << 0 << QList<int>{1} << int(Qt::Key_Right) << 2 << 1 << 1;
        QTest::newRow("home finds the first enabled") << 3 << QList<int>{0} << int(Qt::Key_Home) << 1 << 1 << 1;
        // With 3 and 2 disabled, the search from the end stops at 1.
        QTest::newRow("end finds the last enabled") << 0 << QList<int>{3, 2} << int(Qt::Key_End) << 1 << 1 << 1;
        // Compare "right on the last clicks it again": there the key stays on an enabled segment
        // and counts as a click. Here a further segment exists but is disabled, so the key finds
        // nothing to choose and no signal is sent.
        QTest::newRow("right with the last disabled does nothing") << 2 << QList<int>{3} << int(Qt::Key_Right) << 2 << 0 << 0;
        QTest::newRow("home with all disabled does nothing") << 2 << QList<int>{0, 1, 2, 3} << int(Qt::Key_Home) << 2 << 0 << 0;
        QTest::newRow("end with all disabled does nothing") << 2 << QList<int>{0, 1, 2, 3} << int(Qt::Key_End) << 2 << 0 << 0;
        // Without a current segment both arrows lead to 0, so the keyboard can make a first choice
        // in either direction.
        QTest::newRow("right without a current starts at 0") << -1 << none << int(Qt::Key_Right) << 0 << 1 << 1;
        QTest::newRow("left without a current tries 0") << -1 << none << int(Qt::Key_Left) << 0 << 1 << 1;
        QTest::newRow("other keys do nothing") << 1 << none << int(Qt::Key_Down) << 1 << 0 << 0;
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, disabled);
        QFETCH(int, key);
        QFETCH(int, current);
        QFETCH(int, changes);
        QFETCH(int, clicks);
        Picker picker;
        SegmentedControl &control = picker.control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        control.setCurrentIndex(start);
        // The row's current segment may itself be in this list, as in the two rows with all four
        // disabled. It stays current at 2, since disabling prevents choosing a segment but does
        // not clear the choice.
        for (int i : disabled)
            control.setSegmentEnabled(i, false);
        QSignalSpy changed(&control, &SegmentedControl::currentChanged);
        QSignalSpy clicked(&control, &SegmentedControl::segmentClicked);
        QTest::keyClick(&control, Qt::Key(key));
        QCOMPARE(control.currentIndex(), current);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(clicked.count(), clicks);
    }

    // The tooltip depends on the segment below the pointer and not on the control as a whole. The
    // test sends the help events itself, with local and global positions, so it need not wait for
    // the hover delay.
    void tooltipsBelongToSegments()
    {
        SegmentedControl control;
        control.addSegment(QString(), QStringLiteral("grid"), QStringLiteral("Grid view"));
        control.addSegment(QStringLiteral("Loupe"));
        control.resize(control.sizeHint());
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const QPoint first = control.segmentRect(0).center();
        QHelpEvent over(QEvent::ToolTip, first, control.mapToGlobal(first));
        QVERIFY(QApplication::sendEvent(&control, &over));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Grid view"));
        // A segment with a text but no tooltip shows none.
        const QPoint second = control.segmentRect(1).center();
        QHelpEvent plain(QEvent::ToolTip, second, control.mapToGlobal(second));
        QVERIFY(QApplication::sendEvent(&control, &plain));
        // The first tooltip is still up when the second event is sent, so this shows that it is
        // taken down and not merely that none appeared. QToolTip hides after a short delay, hence
        // the retry.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // One image covers the three fills: segment 0 is current, 2 is hovered, and 1 and 3 are plain.
    // The steps after it change one condition at a time, so their order matters.
    void paintsCurrentHoverAndText()
    {
        Picker picker;
        SegmentedControl &control = picker.control;
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        // A shown top-level control takes the focus; the unfocused frame is wanted here.
        control.clearFocus();
        QVERIFY(!control.hasFocus());
        QTest::mouseMove(&control, control.segmentRect(2).center());
        // The mouse move may take effect only after events have been processed, so the control is
        // grabbed again until the hover fill appears. The image used below is taken after that.
        QTRY_VERIFY(pk::test::sameRgb(control.grab().toImage().pixelColor(clearPoint(control, 2)),
                                      Theme::color(Theme::hover), 0));
        const QImage image = control.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("segmentedcontrol"), QStringLiteral("picker"));
        QVERIFY(pk::test::sameRgb(image.pixelColor(clearPoint(control, 0)), Theme::color(Theme::selection), 0));
        QVERIFY(pk::test::sameRgb(image.pixelColor(clearPoint(control, 1)), Theme::color(Theme::panelHeader), 0));
        QVERIFY(pk::test::sameRgb(image.pixelColor(clearPoint(control, 3)), Theme::color(Theme::panelHeader), 0));
        // Separator before every segment but the first, in borderLight.
        const QRect second = control.segmentRect(1);
        QVERIFY(pk::test::sameRgb(image.pixelColor(second.left(), second.center().y()),
                                  Theme::color(Theme::borderLight), 0));
        // Frame in borderLight without focus.
        QVERIFY(pk::test::sameRgb(image.pixelColor(control.width() / 2, 0), Theme::color(Theme::borderLight), 40));
        // Texts: selectionText on the current segment, text on the others.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::selectionText), control.segmentRect(0), 255, 40));
        QVERIFY(!pk::test::holdsColor(image, Theme::color(Theme::selectionText), control.segmentRect(1), 0, 30));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::text), control.segmentRect(1), 255, 40));

        // A hovered disabled segment gets no fill; leaving clears the hover.
        control.setSegmentEnabled(2, false);
        control.update();
        QTRY_VERIFY(pk::test::sameRgb(control.grab().toImage().pixelColor(clearPoint(control, 2)),
                                      Theme::color(Theme::panelHeader), 0));
        // Enabled again before the leave event, because a disabled segment has no hover fill
        // anyway and the check would then pass even if the hover had been kept.
        control.setSegmentEnabled(2, true);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&control, &leave);
        QVERIFY(pk::test::sameRgb(control.grab().toImage().pixelColor(clearPoint(control, 2)),
                                  Theme::color(Theme::panelHeader), 0));

        // A disabled control still shows its current segment filled.
        control.setEnabled(false);
        const QImage disabled = control.grab().toImage();
        QVERIFY(pk::test::sameRgb(disabled.pixelColor(clearPoint(control, 0)), Theme::color(Theme::selection), 0));
        QVERIFY(!pk::test::holdsColor(disabled, Theme::color(Theme::selectionText), control.segmentRect(0), 0, 60));
    }

    // The control sits in a window of its own here, so focus is given to it deliberately. The
    // pixel read is the middle of the top row, the same spot that shows borderLight in the
    // painting test when there is no focus.
    void focusFramesInAccent()
    {
        QWidget window;
        auto *control = new SegmentedControl(&window);
        control->addSegment(QStringLiteral("One"));
        control->addSegment(QStringLiteral("Two"));
        control->resize(control->sizeHint());
        window.resize(200, 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage image = control->grab().toImage();
        QVERIFY(pk::test::sameRgb(image.pixelColor(control->width() / 2, 0), Theme::color(Theme::accent), 40));
        // Segment 0 is current from the start, so Right must lead to 1. This shows that the
        // focused control acts on the keyboard as well as drawing its frame.
        QTest::keyClick(control, Qt::Key_Right);
        QCOMPARE(control->currentIndex(), 1);
    }

    // The control was built and shown under the first theme, so finding the other theme's colours
    // in the new image shows that it looks them up when painting and keeps no copies.
    void repaintsOnThemeChange()
    {
        Picker picker;
        picker.control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker.control));
        Theme::apply(*qApp, true);
        const QImage light = picker.control.grab().toImage();
        // Switched back before the checks, because a failing QVERIFY returns from the test at once
        // and would leave the other theme in place for the tests that follow.
        Theme::apply(*qApp, false);
        // The theme has been switched back by now, so Theme::color would give the wrong variant.
        // colorFor names the variant the image was taken with.
        QVERIFY(pk::test::sameRgb(light.pixelColor(clearPoint(picker.control, 0)),
                                  Theme::colorFor(Theme::selection, true), 0));
        QVERIFY(pk::test::sameRgb(light.pixelColor(clearPoint(picker.control, 1)),
                                  Theme::colorFor(Theme::panelHeader, true), 0));
    }
};

// The moc include that follows supplies the meta-object code for the test class, which is declared
// in this source file.
PK_TEST_CLASS(TestSegmentedControl)
#include "tst_segmentedcontrol.moc"
