// The histogram widget: clipping states from real histograms of generated
// images and the indicator fills in grab() pixels, the smoothed plot, zone
// drags and keyboard nudges, the overlay toggles and the lines under the plot.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "image/histogram.h"
#include "ui/theme/theme.h"
#include "ui/widgets/histogramwidget.h"

#include <QApplication>
#include <QSignalSpy>

#include <algorithm>

using namespace pk::ui;
using Zone = HistogramWidget::Zone;

namespace {

// A 1000 by 1000 image of mid grey whose first `count` pixels have `colour`.
QImage millionPixels(int count, QRgb colour)
{
    QImage image(1000, 1000, QImage::Format_RGB32);
    // Level 128 lies away from both ends of the scale, so the background adds nothing to levels 0
    // and 255 and the clipping counts come from the coloured pixels alone.
    image.fill(qRgb(128, 128, 128));
    // Pixel i lies in row i / 1000 at column i % 1000: a count of 501 colours columns 0 to 500 of
    // row 0, and 2000 fills the first two rows. The count must not pass 1000000, or scanLine() is
    // asked for a row below the image.
    for (int i = 0; i < count; ++i)
        reinterpret_cast<QRgb *>(image.scanLine(i / 1000))[i % 1000] = colour;
    return image;
}

// The expected fill of an indicator for a channel mask: 1 is red, 2 is green, 4 is blue. A full
// mask of 7 takes the accent text colour; a smaller one adds up the colours of its channels, so 3
// gives histogramRed plus histogramGreen.
QColor fillFor(int bits)
{
    if (bits == 7)
        return Theme::color(Theme::accentText);
    int r = 0;
    int g = 0;
    int b = 0;
    const Theme::ColorRole roles[3] = {Theme::histogramRed, Theme::histogramGreen, Theme::histogramBlue};
    for (int i = 0; i < 3; ++i) {
        if (bits & (1 << i)) {
            r += Theme::color(roles[i]).red();
            g += Theme::color(roles[i]).green();
            b += Theme::color(roles[i]).blue();
        }
    }
    // Sums can pass 255, and QColor treats a component out of range as invalid, so they are capped
    // first.
    return QColor(std::min(r, 255), std::min(g, 255), std::min(b, 255));
}

// Paints the widget into an image of one fixed format, so that whole grabs can be compared with
// each other. The tests read it at widget coordinates, which match image pixels only at a device
// pixel ratio of 1.
QImage grabOf(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A shown widget whose plot is 250 px wide (and 96 px high).
struct ShownHistogram
{
    // Stays the first member: members are built in the order of their declaration, and the spies
    // below connect to this widget.
    HistogramWidget widget;
    QSignalSpy toggled{&widget, &HistogramWidget::clippingOverlayToggled};
    QSignalSpy started{&widget, &HistogramWidget::zoneDragStarted};
    QSignalSpy dragged{&widget, &HistogramWidget::zoneDragged};
    QSignalSpy finished{&widget, &HistogramWidget::zoneDragFinished};

    ShownHistogram()
    {
        // The margins of 4 px on the left and right leave a plot of 250 px, which turns drag
        // distances into round fractions: 50 px is 0.2. The drag rows rely on this width.
        widget.resize(258, 120);
        widget.show();
    }

    // A point of the plot at a fraction of its width, half way down.
    QPoint at(double fraction) const
    {
        // The offset is cut to whole pixels: at(0.5) is x = 4 + 125 = 129, and at(0.95) is 4 + 237
        // = 241. Half way down keeps the point clear of the indicator squares at the top.
        const QRect plot = widget.plotRect();
        return QPoint(plot.left() + int(plot.width() * fraction), plot.center().y());
    }

    // The sum over the four signals; zero proves that an action was silent altogether.
    int signalCount() const
    {
        return int(toggled.count() + started.count() + dragged.count() + finished.count());
    }
};

// A histogram of `count` pixels, `flat` pixels on every level from 1 to 254
// of every channel, and `ends` at levels 0 and 255.
pk::image::Histogram flatHistogram(quint32 flat, quint32 ends, qint64 count)
{
    // The pixel count is set apart from the levels and is not checked against their sum, so a test
    // can build histograms that contradict themselves, such as full levels with a count of 0.
    pk::image::Histogram histogram;
    for (auto *channel : {&histogram.red, &histogram.green, &histogram.blue, &histogram.luma}) {
        channel->fill(flat);
        (*channel)[0] = ends;
        (*channel)[255] = ends;
    }
    histogram.count = count;
    return histogram;
}

} // namespace

// Qt Test runs the private slots in order and repeats a slot for each row of its _data function.
// The slots build their own widgets, so the state they share is the application's theme.
class TestHistogramWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected colours are read from Theme while the tests run, so a theme has to be in place
    // before the first slot.
    void initTestCase() { Theme::apply(*qApp, false); }

    void construction()
    {
        HistogramWidget widget;
        QCOMPARE(widget.focusPolicy(), Qt::TabFocus);
        QVERIFY(widget.hasMouseTracking());
        QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(widget.accessibleName(), QStringLiteral("Histogram"));
        QCOMPARE(widget.sizeHint(), QSize(280, 120));
        QCOMPARE(widget.minimumSizeHint(), QSize(120, 72));
        // A zone is chosen from the start, before the widget has the focus or its zones are
        // enabled, so the first nudge key has a target.
        QCOMPARE(widget.focusedZone(), HistogramWidget::Exposure);
        widget.resize(258, 120);
        // Of the 120 px of height, 4 lie above the plot and 20 below it: 16 for the readout line
        // and a margin of 4.
        QCOMPARE(widget.plotRect(), QRect(4, 4, 250, 96));
        QCOMPARE(widget.shadowIndicatorRect(), QRect(6, 6, 13, 13));
        // Both squares sit 2 px inside the plot. The right one ends at 239 + 13 = 252, and the
        // plot ends at 254.
        QCOMPARE(widget.highlightIndicatorRect(), QRect(239, 6, 13, 13));
        // Zones are shares of the plot width: Blacks is the first tenth (25 px), Exposure runs
        // from 0.3 to 0.7 (x 79 to 179), and Whites is the last tenth.
        QCOMPARE(widget.zoneRect(HistogramWidget::Blacks), QRect(4, 4, 25, 96));
        QCOMPARE(widget.zoneRect(HistogramWidget::Exposure), QRect(79, 4, 100, 96));
        QCOMPARE(widget.zoneRect(HistogramWidget::Whites), QRect(229, 4, 25, 96));
        // Tiny: the plot keeps at least 1 px.
        widget.resize(4, 10);
        // Taking off the margins would leave 4 - 8 = -4 px of width and 10 - 24 = -14 px of
        // height; both are raised to 1, so the rectangle is never empty.
        QCOMPARE(widget.plotRect(), QRect(4, 4, 1, 1));
    }

    void clipping_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<uint>("colour");
        // Both masks use 1 for red, 2 for green and 4 for blue, the same bits that fillFor()
        // reads.
        QTest::addColumn<int>("shadowBits");
        QTest::addColumn<int>("highlightBits");
        // This row and the next one pin the limit: of a million pixels, 500 (0.05 %) are not
        // enough to light a channel, and 501 are.
        QTest::newRow("500 red at 255 stay unlit") << 500 << uint(qRgb(255, 128, 128)) << 0 << 0;
        QTest::newRow("501 red at 255 light it") << 501 << uint(qRgb(255, 128, 128)) << 0 << 1;
        QTest::newRow("red and green") << 501 << uint(qRgb(255, 255, 128)) << 0 << 3;
        QTest::newRow("all three") << 501 << uint(qRgb(255, 255, 255)) << 0 << 7;
        QTest::newRow("blue shadows") << 501 << uint(qRgb(128, 128, 0)) << 4 << 0;
        QTest::newRow("black shadows, white-free") << 2000 << uint(qRgb(0, 0, 0)) << 7 << 0;
        // One colour can clip at both ends: red at 255 sets highlight bit 1, green at 0 sets
        // shadow bit 2, and blue at 128 sets neither.
        QTest::newRow("green shadows, red highlights") << 800 << uint(qRgb(255, 0, 128)) << 2 << 1;
    }

    void clipping()
    {
        QFETCH(int, pixels);
        QFETCH(uint, colour);
        QFETCH(int, shadowBits);
        QFETCH(int, highlightBits);
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // The counts come from the real histogram function, so its counting and the widget's limit
        // are tested together.
        const pk::image::Histogram histogram = pk::image::histogram(millionPixels(pixels, colour));
        // The rows are worked out for a million pixels; a histogram taken from a sample of the
        // image would shift the limit, so the count is checked first.
        QCOMPARE(histogram.count, 1000000);
        shown.widget.setHistogram(histogram);
        QCOMPARE(shown.widget.shadowClipping(), shadowBits);
        QCOMPARE(shown.widget.highlightClipping(), highlightBits);
        const QImage image = grabOf(shown.widget);
        const QRect shadow = shown.widget.shadowIndicatorRect();
        const QRect highlight = shown.widget.highlightIndicatorRect();
        // Inside each triangle, away from its outline.
        const QPoint inShadow(shadow.left() + 3, shadow.top() + 3);
        // The two points mirror each other, (9, 9) and (248, 9), as the triangles do.
        const QPoint inHighlight(highlight.right() - 3, highlight.top() + 3);
        const QColor background = Theme::color(Theme::histogramBackground);
        // With no channel clipping the triangle is left unfilled, and the plot background shows
        // through it.
        QVERIFY(pk::test::sameRgb(image.pixelColor(inShadow), shadowBits ? fillFor(shadowBits) : background));
        QVERIFY2(pk::test::sameRgb(image.pixelColor(inHighlight), highlightBits ? fillFor(highlightBits) : background),
                 qPrintable(image.pixelColor(inHighlight).name()));
        pk::test::keepScreenshot(image, QStringLiteral("histogram"), QString::fromLatin1(QTest::currentDataTag()));
        // The outline is opaque while its channels clip, faint otherwise.
        const QPoint outline(highlight.left() + 6, highlight.top());
        const QColor luma = Theme::color(Theme::histogramLuma);
        // Comparing the match with the expected state tests both directions: a lit outline must
        // have the full luma colour, and an unlit one must not.
        QCOMPARE(pk::test::sameRgb(image.pixelColor(outline), luma, 6), highlightBits != 0);
        // Clearing has to drop the masks as well as the plot; otherwise the fill would stay lit
        // with no histogram behind it.
        shown.widget.clear();
        QCOMPARE(shown.widget.highlightClipping(), 0);
        QCOMPARE(shown.widget.shadowClipping(), 0);
        QVERIFY(pk::test::sameRgb(grabOf(shown.widget).pixelColor(inHighlight), background));
    }

    void zeroPixelCountDrawsOnlyTheBackground()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // Counts without a pixel count are no histogram.
        shown.widget.setHistogram(flatHistogram(5000, 900000, 0));
        QCOMPARE(shown.widget.shadowClipping(), 0);
        QCOMPARE(shown.widget.highlightClipping(), 0);
        const QImage image = grabOf(shown.widget);
        // One pixel is taken off each side, so the edge of the plot is left out of the exact
        // comparison below.
        const QRect plot = shown.widget.plotRect().adjusted(1, 1, -1, -1);
        const QColor background = Theme::color(Theme::histogramBackground);
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                // The indicators draw their faint outlines even without a histogram, so their
                // squares are skipped with 2 px to spare.
                if (shown.widget.shadowIndicatorRect().adjusted(-2, -2, 2, 2).contains(x, y)
                    || shown.widget.highlightIndicatorRect().adjusted(-2, -2, 2, 2).contains(x, y))
                    continue;
                // A tolerance of 0: a trace of the 5000 counts per level would already fail here.
                QVERIFY2(pk::test::sameRgb(image.pixelColor(x, y), background, 0),
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        }
    }

    void equalHistogramIsNotDrawnAgain()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // Levels 40 and 215 mirror each other (255 - 40 = 215), so the two histograms have the
        // same total and differ in where their counts lie.
        const pk::image::Histogram dark = pk::image::histogram(millionPixels(400000, qRgb(40, 40, 40)));
        const pk::image::Histogram bright = pk::image::histogram(millionPixels(400000, qRgb(215, 215, 215)));
        shown.widget.setHistogram(dark);
        const QImage before = grabOf(shown.widget);

        // Set up after the first grab and reset, so that the painting done so far is not counted.
        pk::test::PaintTally tally(&shown.widget);
        tally.reset();
        // A separate object with equal contents: the widget has to compare the values, since the
        // address differs.
        const pk::image::Histogram same = dark;
        shown.widget.setHistogram(same);
        // update() merely queues a repaint, so pending painting is flushed before the tally is
        // read; a count of 0 would prove nothing earlier.
        pk::test::PaintTally::flush();
        QCOMPARE(tally.count(), 0);
        QCOMPARE(grabOf(shown.widget), before);

        // The grab just above paints the widget too and can raise the tally, so the next check
        // starts from the present count rather than from 0.
        const int seen = tally.count();
        shown.widget.setHistogram(bright);
        pk::test::PaintTally::flush();
        QVERIFY(tally.count() > seen);
        QVERIFY(grabOf(shown.widget) != before);
        // Back to the first counts: drawn as at first.
        shown.widget.setHistogram(dark);
        // The same counts must give the same pixels whatever was shown in between, so nothing of
        // the bright plot may linger.
        QCOMPARE(grabOf(shown.widget), before);
    }

    void endsDoNotFlattenTheRest()
    {
        ShownHistogram huge;
        ShownHistogram plain;
        QVERIFY(QTest::qWaitForWindowExposed(&huge.widget));
        QVERIFY(QTest::qWaitForWindowExposed(&plain.widget));
        // Counts that add up to far more than the pixel count are drawn too.
        huge.widget.setHistogram(flatHistogram(1000, 50000000, 1000));
        // The reference has 1000 on all 256 levels, so replacing its ends by their neighbours
        // changes nothing. If the 50000000 of the other histogram set the peak, its 1000 would be
        // 0.00002 of the height, far under a pixel.
        plain.widget.setHistogram(flatHistogram(1000, 1000, 1000));
        const QImage a = grabOf(huge.widget);
        const QImage b = grabOf(plain.widget);
        // The comparison starts 20 px under the top, as the indicator squares reach 2 + 13 = 15 px
        // down.
        const QRect plot = huge.widget.plotRect();
        // The end levels take their neighbours' values before smoothing and
        // before the peak: both plots are the same below the indicators.
        for (int y = plot.top() + 20; y < plot.bottom(); ++y)
            for (int x = plot.left() + 1; x < plot.right(); ++x)
                QVERIFY2(a.pixel(x, y) == b.pixel(x, y), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
        // The flat histogram reaches 2 px under the top in the middle.
        const QColor background = Theme::color(Theme::histogramBackground);
        // Two equal but empty plots would pass the loop above, so this makes sure that something
        // was drawn, and nearly to the top.
        QVERIFY(!pk::test::sameRgb(a.pixelColor(plot.center().x(), plot.top() + 4), background, 10));
        pk::test::keepScreenshot(a, QStringLiteral("histogram"), QStringLiteral("huge ends"));
    }

    void overlappingChannelsAddUp()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // A real photo-like histogram: a colour ramp.
        QImage ramp(256, 100, QImage::Format_RGB32);
        // Red rises with x, blue falls, and green is shifted by one level per row and wraps at
        // 256. Each channel thus has 100 pixels on every level, and the three plots cover one
        // another across the whole width.
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x, (x + y) & 0xff, 255 - x));
        shown.widget.setHistogram(pk::image::histogram(ramp));
        const QImage image = grabOf(shown.widget);
        const QRect plot = shown.widget.plotRect();
        // Low in the plot all three channels overlap: brighter than any one.
        const QColor low = image.pixelColor(plot.center().x(), plot.bottom() - 3);
        // All three components have to be high at once, which the colour of a single channel drawn
        // over the others would not give.
        QVERIFY(low.red() > 150 && low.green() > 150 && low.blue() > 150);
        pk::test::keepScreenshot(image, QStringLiteral("histogram"), QStringLiteral("ramp"));
    }

    void zoneDrag_data()
    {
        QTest::addColumn<double>("pressAt");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("zone");
        // The expected fraction is dx over the plot width of 250 px; 0.0 marks the row in which no
        // signal may come.
        QTest::addColumn<double>("fraction");
        QTest::newRow("1 px emits nothing") << 0.5 << 1 << int(HistogramWidget::Exposure) << 0.0;
        QTest::newRow("50 px of 250 is 0.2") << 0.5 << 50 << int(HistogramWidget::Exposure) << 0.2;
        // The press at 0.2 lands on x = 54, inside the zone between Blacks and Exposure; -25 / 250
        // = -0.1, so the sign follows the direction.
        QTest::newRow("25 px left in shadows") << 0.2 << -25 << int(HistogramWidget::Shadows) << -0.1;
        // The shortest drag that counts: 2 / 250 = 0.008. With the 1 px row it fixes the distance
        // at which a drag starts.
        QTest::newRow("2 px starts") << 0.95 << 2 << int(HistogramWidget::Whites) << 0.008;
    }

    void zoneDrag()
    {
        QFETCH(double, pressAt);
        QFETCH(int, dx);
        QFETCH(int, zone);
        QFETCH(double, fraction);
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QPoint press = shown.at(pressAt);
        // With zones off a drag does nothing.
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        QTest::mouseMove(&shown.widget, press + QPoint(dx, 0));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, press + QPoint(dx, 0));
        // Nothing may come of the whole press, move and release, and no press may be left pending
        // for the drag that follows.
        QCOMPARE(shown.signalCount(), 0);
        shown.widget.setZonesEnabled(true);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, press);
        // The press alone moves the focused zone, before the pointer has moved; this holds for the
        // 1 px row as well.
        QCOMPARE(int(shown.widget.focusedZone()), zone);
        // A step on the way that also strays 3 px down. In the 1 px row dx / 2 is 0, so this is a
        // purely vertical move, which must not start a drag.
        QTest::mouseMove(&shown.widget, press + QPoint(dx / 2, 3));
        QTest::mouseMove(&shown.widget, press + QPoint(dx, 0));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, press + QPoint(dx, 0));
        if (fraction == 0.0) {
            QCOMPARE(shown.signalCount(), 0);
            return;
        }
        // Two moves, yet the start is announced once.
        QCOMPARE(shown.started.count(), 1);
        QCOMPARE(shown.started.first().at(0).value<Zone>(), Zone(zone));
        QVERIFY(!shown.dragged.isEmpty());
        QCOMPARE(shown.dragged.last().at(0).value<Zone>(), Zone(zone));
        // The fraction is measured from the press, not from the move before: after 25 px and then
        // 50 px the last value is 0.2, where the second step alone would give 0.1.
        QCOMPARE(shown.dragged.last().at(1).toDouble(), fraction);
        QCOMPARE(shown.finished.count(), 1);
        QCOMPARE(shown.finished.first().at(0).value<Zone>(), Zone(zone));
        QCOMPARE(shown.toggled.count(), 0);
    }

    void keyboardNudges_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        // Zones are numbered from left to right: 0 is Blacks, 2 is Exposure, where the widget
        // starts, and 4 is Whites.
        QTest::addColumn<int>("zone");
        QTest::addColumn<double>("delta");
        // Shift makes the step five times as large: 0.1 in place of 0.02.
        QTest::newRow("up with shift") << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Up} << 2 << 0.1;
        QTest::newRow("up") << QList<QKeyCombination>{Qt::Key_Up} << 2 << 0.02;
        QTest::newRow("down with shift") << QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Down} << 2 << -0.1;
        QTest::newRow("plus") << QList<QKeyCombination>{Qt::Key_Plus} << 2 << 0.02;
        QTest::newRow("minus") << QList<QKeyCombination>{Qt::Key_Minus} << 2 << -0.02;
        QTest::newRow("left, down") << QList<QKeyCombination>{Qt::Key_Left, Qt::Key_Down} << 1 << -0.02;
        // From 2 the presses lead to 3, 4 and 4 again; the zone stops at the end and does not wrap
        // round to Blacks.
        QTest::newRow("right thrice clamps at whites")
            << QList<QKeyCombination>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up} << 4 << 0.02;
        QTest::newRow("left thrice clamps at blacks")
            << QList<QKeyCombination>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up} << 0 << 0.02;
    }

    void keyboardNudges()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(int, zone);
        QFETCH(double, delta);
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // Zones off: the zone keys do nothing.
        for (const QKeyCombination key : keys)
            QTest::keyClick(&shown.widget, key.key(), key.keyboardModifiers());
        QCOMPARE(shown.signalCount(), 0);
        // Left and Right must not move the focused zone either while zones are off, or the second
        // pass would start from the wrong zone.
        QCOMPARE(shown.widget.focusedZone(), HistogramWidget::Exposure);
        shown.widget.setZonesEnabled(true);
        // The spies count each signal on its own and cannot tell which came first, so one shared
        // list records the order across all three.
        QList<QByteArray> order;
        connect(&shown.widget, &HistogramWidget::zoneDragStarted, this, [&] { order.append("started"); });
        connect(&shown.widget, &HistogramWidget::zoneDragged, this, [&] { order.append("dragged"); });
        connect(&shown.widget, &HistogramWidget::zoneDragFinished, this, [&] { order.append("finished"); });
        for (const QKeyCombination key : keys)
            QTest::keyClick(&shown.widget, key.key(), key.keyboardModifiers());
        QCOMPARE(int(shown.widget.focusedZone()), zone);
        // One complete drag for the whole key sequence: Left and Right choose a zone silently, and
        // the nudge key alone sends the three signals.
        QCOMPARE(order, (QList<QByteArray>{"started", "dragged", "finished"}));
        QCOMPARE(shown.started.first().at(0).value<Zone>(), Zone(zone));
        QCOMPARE(shown.dragged.first().at(0).value<Zone>(), Zone(zone));
        QCOMPARE(shown.dragged.first().at(1).toDouble(), delta);
        QCOMPARE(shown.finished.first().at(0).value<Zone>(), Zone(zone));
    }

    void toggleKey_data()
    {
        QTest::addColumn<bool>("shadows");
        QTest::addColumn<bool>("highlights");
        // The key turns both overlays on if neither is on, and otherwise turns both off; a mixed
        // state therefore never swaps sides.
        QTest::addColumn<bool>("after");
        QTest::newRow("both off turns both on") << false << false << true;
        QTest::newRow("shadows on turns both off") << true << false << false;
        QTest::newRow("highlights on turns both off") << false << true << false;
        QTest::newRow("both on turns both off") << true << true << false;
    }

    void toggleKey()
    {
        QFETCH(bool, shadows);
        QFETCH(bool, highlights);
        QFETCH(bool, after);
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setClippingIndicators(shadows, highlights);
        // Setting the state from code sends no signal, so the count below belongs to the key
        // alone.
        QCOMPARE(shown.toggled.count(), 0);
        QTest::keyClick(&shown.widget, Qt::Key_J);
        // Both overlays change in a single signal that carries the shadow state first and the
        // highlight state second. Zones are still off here, so the key does not depend on them.
        QCOMPARE(shown.toggled.count(), 1);
        QCOMPARE(shown.toggled.first().at(0).toBool(), after);
        QCOMPARE(shown.toggled.first().at(1).toBool(), after);
        QCOMPARE(shown.widget.shadowOverlay(), after);
        QCOMPARE(shown.widget.highlightOverlay(), after);
    }

    void indicatorClicks()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // The shadow square (x 6 to 18) lies over the Blacks zone (x 4 to 28). With zones enabled,
        // a click there has two possible targets, and the indicator must win.
        shown.widget.setZonesEnabled(true);
        const QRect shadow = shown.widget.shadowIndicatorRect();
        const QRect highlight = shown.widget.highlightIndicatorRect();
        // The pixel column just left of the square, where a frame appears while the shadow overlay
        // is on.
        const QPoint frame(shadow.left() - 1, shadow.center().y());
        const QColor accentText = Theme::color(Theme::accentText);
        QVERIFY(!pk::test::sameRgb(grabOf(shown.widget).pixelColor(frame), accentText, 30));
        // 3 px beside the square still hits it.
        QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, QPoint(shadow.left() - 2, shadow.top() + 4));
        QCOMPARE(shown.toggled.count(), 1);
        QCOMPARE(shown.toggled.last().at(0).toBool(), true);
        // A click flips its own side and reports the other as it stands.
        QCOMPARE(shown.toggled.last().at(1).toBool(), false);
        QVERIFY(pk::test::sameRgb(grabOf(shown.widget).pixelColor(frame), accentText, 30));
        QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, highlight.center());
        QCOMPARE(shown.toggled.count(), 2);
        QCOMPARE(shown.toggled.last().at(0).toBool(), true);
        QCOMPARE(shown.toggled.last().at(1).toBool(), true);
        QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, shadow.center());
        QCOMPARE(shown.toggled.last().at(0).toBool(), false);
        QCOMPARE(shown.toggled.last().at(1).toBool(), true);
        // No zone press or drag came of these clicks; the setter is silent.
        QCOMPARE(shown.started.count() + shown.finished.count(), 0);
        // The highlight overlay is on at this point, so the call does change the state, and the
        // count must still stay at 3.
        shown.widget.setClippingIndicators(false, false);
        QCOMPARE(shown.toggled.count(), 3);
        QVERIFY(!shown.widget.highlightOverlay());
        // The right button does nothing.
        QTest::mouseClick(&shown.widget, Qt::RightButton, {}, shadow.center());
        QCOMPARE(shown.toggled.count(), 3);
    }

    void hoverAndHighlight()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setZonesEnabled(true);
        // With the focus the focused zone would be lit already.
        shown.widget.clearFocus();
        QTRY_VERIFY(!shown.widget.hasFocus());
        // The probe lies at (129, 31), 20 px above the pointer and well inside the Exposure zone.
        // No histogram is set, so it shows the bare background.
        const QPoint probe = shown.at(0.5) + QPoint(0, -20);
        const QColor before = grabOf(shown.widget).pixelColor(probe);
        QTest::mouseMove(&shown.widget, shown.at(0.5));
        // Mouse moves can reach the widget with a delay, so the zone is polled rather than read
        // once.
        QTRY_COMPARE(shown.widget.hoveredZone(), HistogramWidget::Exposure);
        QCOMPARE(shown.widget.cursor().shape(), Qt::SizeHorCursor);
        // The hovered zone is lightened.
        const QColor hovered = grabOf(shown.widget).pixelColor(probe);
        QVERIFY(qGray(hovered.rgb()) > qGray(before.rgb()));
        pk::test::keepScreenshot(grabOf(shown.widget), QStringLiteral("histogram"), QStringLiteral("exposure hovered"));
        QTest::mouseMove(&shown.widget, shown.widget.highlightIndicatorRect().center());
        // The square lies inside the Whites zone, but over it the indicator takes the pointer and
        // no zone is hovered.
        QTRY_COMPARE(shown.widget.hoveredZone(), HistogramWidget::NoZone);
        QCOMPARE(shown.widget.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(&shown.widget, shown.at(0.05));
        QTRY_COMPARE(shown.widget.hoveredZone(), HistogramWidget::Blacks);
        QEvent leave(QEvent::Leave);
        // The leave event is sent by hand and handled before sendEvent() returns, so the next
        // check needs no waiting.
        QApplication::sendEvent(&shown.widget, &leave);
        QCOMPARE(shown.widget.hoveredZone(), HistogramWidget::NoZone);
        QVERIFY(pk::test::sameRgb(grabOf(shown.widget).pixelColor(probe), before, 0));
        // Switching zones off clears the hover.
        QTest::mouseMove(&shown.widget, shown.at(0.5));
        QTRY_COMPARE(shown.widget.hoveredZone(), HistogramWidget::Exposure);
        shown.widget.setZonesEnabled(false);
        // The pointer has not moved since the last check, so the setter itself has to drop the
        // hover.
        QCOMPARE(shown.widget.hoveredZone(), HistogramWidget::NoZone);
    }

    void linesUnderThePlot()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QCOMPARE(shown.widget.plotRect().height(), 96);
        shown.widget.setInfoText(QStringLiteral("ISO 200   1/250 s   f/8"));
        // The widget keeps its height of 120 px, so the new line of 16 px is taken from the plot:
        // 96 - 16 = 80. The size hints grow by the same 16 px to make up for it.
        QCOMPARE(shown.widget.plotRect().height(), 80);
        QCOMPARE(shown.widget.sizeHint(), QSize(280, 136));
        QCOMPARE(shown.widget.minimumSizeHint(), QSize(120, 88));
        const QRect plot = shown.widget.plotRect();
        // The plot ends at y = 83 and the text line starts at 86, which leaves a gap of 2 px; the
        // readout line follows from 102 to 117.
        const QRect infoLine(plot.left(), plot.bottom() + 3, plot.width(), 16);
        const QRect readoutLine = infoLine.translated(0, 16);
        const QColor dim = Theme::color(Theme::textDim);
        QImage image = grabOf(shown.widget);
        QVERIFY(pk::test::holdsColor(image, dim, infoLine, 128, 40));
        // The readout line keeps its space while it has no values, so the plot does not jump when
        // they come and go.
        QVERIFY(!pk::test::holdsColor(image, dim, readoutLine, 128, 40));
        shown.widget.setReadout(12.25, 45.5, 100);
        image = grabOf(shown.widget);
        QVERIFY(pk::test::holdsColor(image, dim, readoutLine, 128, 40));
        pk::test::keepScreenshot(image, QStringLiteral("histogram"), QStringLiteral("info and readout"));
        shown.widget.clearReadout();
        QVERIFY(!pk::test::holdsColor(grabOf(shown.widget), dim, readoutLine, 128, 40));
        // A disabled widget writes its info line in the disabled colour.
        shown.widget.setEnabled(false);
        image = grabOf(shown.widget);
        QVERIFY(!pk::test::holdsColor(image, dim, infoLine, 128, 20));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDisabled), infoLine, 128, 30));
        // Enabled again, since the last check looks for the dim colour, which a disabled widget
        // would not use for its text.
        shown.widget.setEnabled(true);

        // An empty info text after a non-empty one: 16 px taller.
        shown.widget.setInfoText(QString());
        QCOMPARE(shown.widget.plotRect().height(), 96);
        QCOMPARE(shown.widget.sizeHint(), QSize(280, 120));
        // Without the readout line: 16 px more.
        shown.widget.setReadoutVisible(false);
        // Only the two margins remain: 120 - 4 - 4 = 112. The hints shrink by 16 px to match.
        QCOMPARE(shown.widget.plotRect().height(), 112);
        QCOMPARE(shown.widget.sizeHint(), QSize(280, 104));
        QCOMPARE(shown.widget.minimumSizeHint(), QSize(120, 56));
        shown.widget.setReadout(1, 2, 3);
        // Values set while the line is hidden must not be drawn; the strip from y = 100 to 119
        // covers the place where they stood before.
        QVERIFY(!pk::test::holdsColor(grabOf(shown.widget), dim, QRect(4, 100, 250, 20), 128, 40));
    }

    void themeChangeRedrawsThePlot()
    {
        ShownHistogram shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // With no histogram set, the middle of the plot shows the plain background, which must
        // match the theme exactly.
        const QPoint probe = shown.at(0.5);
        QVERIFY(pk::test::sameRgb(grabOf(shown.widget).pixelColor(probe),
                                  Theme::colorFor(Theme::histogramBackground, false), 0));
        Theme::apply(*qApp, true);
        const QColor light = grabOf(shown.widget).pixelColor(probe);
        // The colour is kept and the first theme restored before the check: a failing QVERIFY
        // returns from the slot at once and would otherwise leave the other theme in place.
        Theme::apply(*qApp, false);
        QVERIFY(pk::test::sameRgb(light, Theme::colorFor(Theme::histogramBackground, true), 0));
        // The way back is checked too, so a plot drawn under the other theme may not be shown
        // again.
        QVERIFY(pk::test::sameRgb(grabOf(shown.widget).pixelColor(probe),
                                  Theme::colorFor(Theme::histogramBackground, false), 0));
    }
};

PK_TEST_CLASS(TestHistogramWidget)
#include "tst_histogramwidget.moc"
