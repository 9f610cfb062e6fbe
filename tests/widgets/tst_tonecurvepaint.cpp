// The tone curve as drawn: the widget's interpolation and parametric curve
// against the render pipeline's, the curve found in grab() pixels, the
// histogram backdrop, the region band and label, and the geometry.
#include "testmain.h"
#include "tonecurvetesthelpers.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "develop/stages/tone.h"
#include "image/histogram.h"
#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/tonecurvemath.h"

#include <QApplication>
#include <QImage>

#include <cmath>
#include <functional>
#include <limits>

using namespace pk::ui;
using pk::develop::ToneCurve;
using pk::test::ShownCurve;

namespace {

using Curve = std::function<double(double)>;

// Both the pixel probes and the whole-image comparison work on this one format, so the platform's
// native pixmap format never decides a result.
QImage curveGrab(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The row of the brightest pixel of a column inside the plot: on the dark
// theme's plot that is the curve, drawn in the text colour.
int brightestRow(const QImage &image, const QRect &plot, int column)
{
    // Starting below 0 lets even a black pixel become the first candidate, so -1 comes back only
    // for a plot without rows. The strict comparison below keeps the topmost of equally bright
    // rows.
    int best = -1;
    int bestValue = -1;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        const int value = qGray(image.pixel(column, y));
        if (value > bestValue) {
            bestValue = value;
            best = y;
        }
    }
    return best;
}

// Checks that every column of the plot (away from its border and from the
// given levels, where points are drawn) shows the curve within 1.2 px.
bool drawnCurveFollows(QWidget &widget, const QRect &plot, const Curve &expected, const QList<double> &skip,
                       QString *failure)
{
    // One grab serves all columns. The width alone scales both axes, which relies on the plot
    // being square, as geometry() checks.
    const QImage image = curveGrab(widget);
    const double s = plot.width();
    for (int column = plot.left() + 3; column <= plot.right() - 3; ++column) {
        // The level is taken at the pixel's centre: on a 200 px plot the column 50 px from the
        // left stands for 50.5 / 200 = 0.2525.
        const double x = (column + 0.5 - plot.left()) / s;
        bool nearPoint = false;
        for (double level : skip)
            nearPoint = nearPoint || std::abs(x - level) * s < 6.0;
        if (nearPoint)
            continue;
        // Clamping puts an expected value outside 0..1 exactly on the border, where the row test
        // below skips it. Clamped stretches therefore need a check of their own, as
        // drawnParametricCurve() does for its function 3.
        const double y = std::clamp(expected(x), 0.0, 1.0);
        // Rows count downwards, so the value is turned over: 0.75 on a 200 px plot lies 50 px
        // below the top.
        const double row = plot.top() + s * (1.0 - y);
        // Rows touching the border are the border's, not the curve's.
        if (row < plot.top() + 2.0 || row > plot.bottom() - 2.0)
            continue;
        // The found row is compared by its centre, hence the added 0.5. For an expected position
        // of 50.0 px below the top, rows 49 and 50 are both off by 0.5 and pass, while row 51 is
        // off by 1.5 and fails.
        const int found = brightestRow(image, plot, column);
        if (std::abs(found + 0.5 - row) > 1.2) {
            *failure = QStringLiteral("column %1 (x %2): curve at row %3, expected %4")
                           .arg(column)
                           .arg(x)
                           .arg(found)
                           .arg(row);
            // Only the first column that is off gets reported; the failure text stays untouched
            // when the curve matches.
            return false;
        }
    }
    return true;
}

// Spreads the points evenly from x = 0 to x = 1 inclusive, so count must be at least 2: a single
// point would divide 0 by 0. The sine runs through 12 radians, nearly two periods, and keeps y
// within 0.1 to 0.9, so the curve rises and falls without being clamped.
QList<QPointF> manyPoints(int count)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double x = double(i) / (count - 1);
        points.append(QPointF(x, 0.5 + 0.4 * std::sin(x * 12.0)));
    }
    return points;
}

// The amounts and splits go in exactly as given, unordered and unclamped, because some data rows
// depend on handing over splits that cross or coincide and amounts far beyond 100.
ToneCurve parametric(double shadows, double darks, double lights, double highlights, double s1 = 25.0,
                     double s2 = 50.0, double s3 = 75.0)
{
    ToneCurve curve;
    curve.shadows = shadows;
    curve.darks = darks;
    curve.lights = lights;
    curve.highlights = highlights;
    curve.shadowSplit = s1;
    curve.midtoneSplit = s2;
    curve.highlightSplit = s3;
    return curve;
}

} // namespace

// Each test builds its own widget, so curve, mode, selection and histogram don't carry over from
// one to the next. The application's theme is the one state they share: a test that changes it has
// to put the dark one back before it can return.
class TestToneCurvePaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pixel tests need the dark theme, since brightestRow() finds the curve only where it is
    // lighter than everything else in its column.
    void initTestCase() { Theme::apply(*qApp, false); }

    void interpolationMatchesPipeline_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("empty") << QList<QPointF>{};
        QTest::newRow("one point") << QList<QPointF>{{0.4, 0.7}};
        QTest::newRow("end points") << QList<QPointF>{{0, 0}, {1, 1}};
        QTest::newRow("on the diagonal") << QList<QPointF>{{0.2, 0.2}, {0.8, 0.8}};
        QTest::newRow("lifted, inside") << QList<QPointF>{{0.2, 0.3}, {0.8, 0.9}};
        QTest::newRow("s-curve") << QList<QPointF>{{0, 0}, {0.25, 0.18}, {0.75, 0.84}, {1, 1}};
        QTest::newRow("peak and valley") << QList<QPointF>{{0, 0.1}, {0.3, 0.9}, {0.6, 0.2}, {1, 0.95}};
        QTest::newRow("flat stretch") << QList<QPointF>{{0, 0}, {0.3, 0.5}, {0.6, 0.5}, {1, 1}};
        QTest::newRow("steep step") << QList<QPointF>{{0, 0}, {0.5, 0.0}, {0.51, 1.0}, {1, 1}};
        QTest::newRow("inverted") << QList<QPointF>{{0, 1}, {0.5, 0.6}, {1, 0}};
        QTest::newRow("unsorted") << QList<QPointF>{{0.7, 0.8}, {0, 0}, {1, 1}, {0.3, 0.2}};
        // Two points share x = 0.5 and a third lies only 1e-7 beyond, so a slope taken between
        // them would divide by zero or by almost nothing. The test asks only that both
        // implementations settle this the same way.
        QTest::newRow("duplicate x") << QList<QPointF>{{0, 0}, {0.5, 0.4}, {0.5, 0.9}, {0.5000001, 0.1}, {1, 1}};
        // The first point lies left of 0, the last stops at 0.9 and one y exceeds 1, so this row
        // covers limiting of the inputs as well as the stretch after the last point.
        QTest::newRow("outside 0..1") << QList<QPointF>{{-0.2, -0.5}, {0.5, 1.4}, {0.9, 0.7}};
        // The points lie about 0.001 apart and the test samples every 0.0005, so roughly two
        // samples fall into each interval.
        QTest::newRow("1000 points") << manyPoints(1000);
    }

    // The widget has its own copy of the interpolation, and this keeps it numerically equal to the
    // one the render pipeline uses. A change to either side alone makes it fail.
    void interpolationMatchesPipeline()
    {
        QFETCH(QList<QPointF>, points);
        const pk::develop::stages::PointCurveSpline reference(points);
        const MonotoneCurve curve(points);
        // Steps of 0.0005 put samples inside even the 0.01 wide rise of the steep step, about
        // twenty of them.
        for (int i = 0; i <= 2000; ++i) {
            const double x = i / 2000.0;
            const double expected = reference.value(x);
            // A NaN from either side fails as well, because no comparison with NaN is true.
            QVERIFY2(std::abs(curve.value(x) - expected) <= 1e-12,
                     qPrintable(QStringLiteral("x %1: %2 against %3").arg(x).arg(curve.value(x)).arg(expected)));
            // The one-shot function takes the raw point list and has to agree with the prepared
            // curve object, including for unsorted and duplicate points.
            QCOMPARE(pointCurveValue(points, x), curve.value(x));
        }
    }

    // A NaN in either coordinate drops the whole point and leaves its neighbours alone: without
    // its second and fourth entries the dirty list is the clean one, so both curves must give the
    // same values.
    void pointsThatAreNotNumbersAreLeftOut()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QList<QPointF> clean{{0, 0}, {0.4, 0.6}, {1, 1}};
        const QList<QPointF> dirty{{0, 0}, {nan, 0.3}, {0.4, 0.6}, {0.7, nan}, {1, 1}};
        const MonotoneCurve expected(clean);
        const MonotoneCurve curve(dirty);
        for (int i = 0; i <= 100; ++i)
            QCOMPARE(curve.value(i / 100.0), expected.value(i / 100.0));
    }

    void parametricMatchesOffset_data()
    {
        QTest::addColumn<ToneCurve>("curve");
        QTest::newRow("all zero") << parametric(0, 0, 0, 0);
        QTest::newRow("each region") << parametric(40, -30, 25, -60);
        QTest::newRow("full amounts") << parametric(100, 100, 100, 100);
        // Amounts this large push the sum far beyond 0..1, so the final clamp on both sides has
        // work to do.
        QTest::newRow("amounts of 1000") << parametric(1000, -1000, 1000, -1000);
        QTest::newRow("moved splits") << parametric(50, -50, 50, -50, 10, 60, 90);
        QTest::newRow("splits out of order") << parametric(30, 40, -20, 60, 0, 100, 50);
        QTest::newRow("splits on one spot") << parametric(30, 40, -20, 60, 50, 50, 50);
        // This row passes only if the offset itself turns a NaN amount into a usable number:
        // std::clamp() hands NaN through, and the tolerance test would then fail.
        QTest::newRow("not-a-number amount")
            << parametric(std::numeric_limits<double>::quiet_NaN(), 20, 0, 0);
    }

    void parametricMatchesOffset()
    {
        QFETCH(ToneCurve, curve);
        // The samples run from -0.01 to 1.01, so levels slightly outside the valid range are
        // compared too.
        for (int i = -10; i <= 1010; ++i) {
            const double x = i / 1000.0;
            const double expected = std::clamp(x + ToneCurve::parametricOffset(curve, x), 0.0, 1.0);
            QVERIFY2(std::abs(parametricCurveValue(curve, x) - expected) <= 1e-12,
                     qPrintable(QStringLiteral("x %1: %2 against %3")
                                    .arg(x)
                                    .arg(parametricCurveValue(curve, x))
                                    .arg(expected)));
        }
    }

    // Rows marked as diagonal are compared with y = x itself and not with the pipeline's spline,
    // so an error shared by both implementations would still show.
    void drawnPointCurve_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("diagonal");
        QTest::newRow("on the diagonal is the full diagonal") << QList<QPointF>{{0.2, 0.2}, {0.8, 0.8}} << true;
        QTest::newRow("empty list is the diagonal") << QList<QPointF>{} << true;
        QTest::newRow("lifted is flat outside") << QList<QPointF>{{0.2, 0.3}, {0.8, 0.9}} << false;
        QTest::newRow("s-curve") << QList<QPointF>{{0, 0}, {0.25, 0.15}, {0.75, 0.85}, {1, 1}} << false;
        QTest::newRow("unsorted") << QList<QPointF>{{0.7, 0.5}, {0, 0.1}, {1, 0.9}, {0.3, 0.4}} << false;
    }

    void drawnPointCurve()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, diagonal);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(pk::test::pointCurve(points));
        // The points are drawn as markers over the curve and would win the search for the
        // brightest pixel, so the columns around their levels are left out.
        QList<double> skip;
        for (const QPointF &p : points)
            skip.append(p.x());
        const pk::develop::stages::PointCurveSpline reference(points);
        QString failure;
        // Each lambda has its own type, so both are wrapped in Curve to give the conditional
        // operator a common one. The second holds a reference to the spline, which has to live
        // until the last comparison.
        const Curve expected = diagonal ? Curve([](double x) { return x; })
                                        : Curve([&](double x) { return reference.value(x); });
        QVERIFY2(drawnCurveFollows(shown.widget, shown.widget.plotRect(), expected, skip, &failure),
                 qPrintable(failure));
        // Only the lifted row gets here. Its expected values are written out by hand, independent
        // of the spline: 0.3 up to x = 0.2, then x + 0.1, so 0.6 at 0.5, and 0.9 from x = 0.8 on.
        if (!diagonal && points.size() == 2) {
            // Flat below the first point and above the last.
            QVERIFY(drawnCurveFollows(shown.widget, shown.widget.plotRect(),
                                      [](double x) { return x < 0.2 ? 0.3 : (x > 0.8 ? 0.9 : x + 0.1); },
                                      skip, &failure));
        }
        pk::test::keepScreenshot(shown.widget.grab().toImage(), QStringLiteral("tonecurve"),
                                 QString::fromLatin1(QTest::currentDataTag()));
    }

    // The function number selects what is installed: 0 leaves the built-in curve, 1 a counting
    // copy of the same formula, 2 a function returning NaN and 3 a straight line that leaves 0..1
    // at both ends.
    void drawnParametricCurve_data()
    {
        QTest::addColumn<ToneCurve>("curve");
        QTest::addColumn<int>("function");
        QTest::newRow("all zero is the diagonal") << parametric(0, 0, 0, 0) << 0;
        QTest::newRow("built-in curve") << parametric(60, -40, 50, -70) << 0;
        QTest::newRow("installed function") << parametric(60, -40, 50, -70) << 1;
        QTest::newRow("function giving NaN is the identity") << parametric(60, 0, 0, 0) << 2;
        QTest::newRow("function out of range is clamped") << parametric(0, 0, 0, 0) << 3;
    }

    void drawnParametricCurve()
    {
        QFETCH(ToneCurve, curve);
        QFETCH(int, function);
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setCurve(curve);
        int calls = 0;
        Curve expected = [&](double x) { return std::clamp(x + ToneCurve::parametricOffset(curve, x), 0.0, 1.0); };
        // The installed function draws the same curve as the built-in one, so the pixels can't
        // tell them apart. Only the call count shows that the widget used it.
        if (function == 1) {
            shown.widget.setParametricFunction([&calls](const ToneCurve &c, double x) {
                ++calls;
                return std::clamp(x + ToneCurve::parametricOffset(c, x), 0.0, 1.0);
            });
        } else if (function == 2) {
            // The curve has a Shadows amount of 60, so falling back to the built-in formula would
            // bend the line. Expecting y = x makes sure that a NaN gives the identity instead.
            shown.widget.setParametricFunction([](const ToneCurve &, double) {
                return std::numeric_limits<double>::quiet_NaN();
            });
            expected = [](double x) { return x; };
        } else if (function == 3) {
            // Below 0 under x = 1/6 and above 1 over x = 5/6.
            shown.widget.setParametricFunction([](const ToneCurve &, double x) { return x * 1.5 - 0.25; });
            expected = [](double x) { return std::clamp(x * 1.5 - 0.25, 0.0, 1.0); };
        }
        QString failure;
        QVERIFY2(drawnCurveFollows(shown.widget, shown.widget.plotRect(), expected, {}, &failure),
                 qPrintable(failure));
        // The count has to be read before anything else grabs the widget: it covers the single
        // grab in drawnCurveFollows(). 200 steps with both ends included make 201 samples.
        if (function == 1) {
            // Once per sample: 201 samples on a 200 px plot.
            QCOMPARE(calls, 201);
        }
        if (function == 3) {
            // The clamped curve runs along the plot's top edge on the right,
            // its pen reaching 1 px out of the plot.
            const QImage image = curveGrab(shown.widget);
            const QRect plot = shown.widget.plotRect();
            // The column at 180 px stands for x = 0.9025, where the function gives about 1.104.
            // Unclamped, the curve would run some 21 px above the plot; clamped, it lights the row
            // just above the top edge and leaves the next one dark.
            QVERIFY(qGray(image.pixel(plot.left() + 180, plot.top() - 1)) > 120);
            QVERIFY(qGray(image.pixel(plot.left() + 180, plot.top() - 2)) < 120);
        }
    }

    // Segment 0 is the combined RGB curve, so the channels start at 1. The colour role travels as
    // an int and is cast back in the test.
    void channelCurveColours_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<int>("role");
        QTest::newRow("red") << 1 << int(Theme::histogramRed);
        QTest::newRow("green") << 2 << int(Theme::histogramGreen);
        QTest::newRow("blue") << 3 << int(Theme::histogramBlue);
    }

    void channelCurveColours()
    {
        QFETCH(int, segment);
        QFETCH(int, role);
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        ToneCurve curve;
        // All three channels get the same shape, so the colour is the only thing that tells which
        // of them is drawn. The combined curve keeps its default.
        curve.red = curve.green = curve.blue = {{0, 0}, {0.5, 0.7}, {1, 1}};
        shown.widget.setCurve(curve);
        const QColor colour = Theme::color(Theme::ColorRole(role));
        const QRect plot = shown.widget.plotRect();
        // With RGB selected the channel's colour must be absent from the plot; otherwise finding
        // it after the click would prove nothing.
        QVERIFY(!pk::test::holdsColor(curveGrab(shown.widget), colour, plot));
        auto *selector = shown.widget.findChild<SegmentedControl *>();
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(segment).center());
        const QImage image = curveGrab(shown.widget);
        // The curve and its points are drawn in the channel's colour.
        const QPoint middle = shown.at(0.5, 0.7);
        QVERIFY(pk::test::holdsColor(image, colour, QRect(middle - QPoint(5, 5), QSize(11, 11)), 128, 10));
        // This one pixel wide strip at x = 0.3 is well away from the points at 0, 0.5 and 1, so a
        // match comes from the line and not from a marker. The y passed to at() doesn't matter,
        // since only the x is used.
        QVERIFY(pk::test::holdsColor(image, colour, QRect(shown.at(0.3, 0.0).x(), plot.top(), 1, plot.height()),
                                     128, 40));
    }

    void backdrop_data()
    {
        QTest::addColumn<bool>("parametricMode");
        QTest::addColumn<int>("segment");
        QTest::newRow("point mode, RGB reads luminance") << false << 0;
        QTest::newRow("point mode, R reads red") << false << 1;
        QTest::newRow("parametric mode reads luminance") << true << 0;
    }

    void backdrop()
    {
        QFETCH(bool, parametricMode);
        QFETCH(int, segment);
        // One channel tall in the middle levels, with huge counts at both
        // ends that must not flatten it.
        pk::image::Histogram histogram;
        // A histogram whose count is 0 isn't shown at all, as the end of this test checks, so the
        // count has to be set along with the levels.
        histogram.count = 1000000;
        std::array<quint32, 256> &tall = segment == 1 ? histogram.red : histogram.luma;
        for (std::size_t i = 1; i < 255; ++i)
            tall[i] = 1000;
        // If these ends set the scale, the middle levels would reach only 1000 / 400000 of the
        // height, well under one pixel on a 200 px plot.
        tall[0] = tall[255] = 400000;
        ShownCurve shown(parametricMode ? ToneCurveWidget::Mode::Parametric : ToneCurveWidget::Mode::Point);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QRect plot = shown.widget.plotRect();
        const QColor input = Theme::color(Theme::input);
        // A column away from the grid, the diagonal and the curve.
        const int column = plot.left() + 30;
        // The two probes bracket the top of the backdrop, which lies 10 % below the plot's top. On
        // a 200 px plot that is 20 px down, with one probe at 30 px and the other at 12 px.
        const int filled = plot.top() + int(plot.height() * 0.15);
        const int above = plot.top() + int(plot.height() * 0.06);
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(column, filled), input));
        // Only point mode has a visible channel selector; the parametric row uses segment 0 and
        // never needs the click.
        if (segment > 0) {
            auto *selector = shown.widget.findChild<SegmentedControl *>();
            QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(segment).center());
        }
        // The channel is chosen before the histogram arrives, so the widget has to pick the
        // matching counts when they are set. backdropFollowsChannelAndTheme() covers the opposite
        // order.
        shown.widget.setHistogram(histogram);
        QVERIFY(shown.widget.isHistogramShown());
        QImage image = curveGrab(shown.widget);
        // Scaled by the largest count among levels 1 to 254: 0.9 of the height.
        QVERIFY(!pk::test::sameRgb(image.pixelColor(column, filled), input, 4));
        QVERIFY(pk::test::sameRgb(image.pixelColor(column, above), input));
        pk::test::keepScreenshot(image, QStringLiteral("tonecurve"),
                                 QStringLiteral("backdrop %1").arg(QString::fromLatin1(QTest::currentDataTag())));

        shown.widget.clearHistogram();
        QVERIFY(!shown.widget.isHistogramShown());
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(column, filled), input));
        // Setting a histogram without any counts has to act like clearing it, not draw an empty
        // backdrop.
        pk::image::Histogram empty;
        shown.widget.setHistogram(empty);
        QVERIFY(!shown.widget.isHistogramShown());
    }

    // Here the counts come from the real histogram function instead of being written by hand. Each
    // grey level occurs once in every row, which makes 64 pixels per level.
    void backdropOfRealImage()
    {
        // A rendered gradient gives every level some pixels.
        QImage gradient(256, 64, QImage::Format_RGB32);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgb(x, x, x));
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QImage before = curveGrab(shown.widget);
        shown.widget.setHistogram(pk::image::histogram(gradient));
        QVERIFY(shown.widget.isHistogramShown());
        const QImage after = curveGrab(shown.widget);
        const QRect plot = shown.widget.plotRect();
        // The flat histogram fills up to 0.9 of the height everywhere.
        const int row = plot.top() + int(plot.height() * 0.45);
        QVERIFY(pk::test::sameRgb(before.pixelColor(plot.left() + 170, row), Theme::color(Theme::input)));
        QVERIFY(!pk::test::sameRgb(after.pixelColor(plot.left() + 170, row), Theme::color(Theme::input), 4));
    }

    // The widget must skip work for equal counts, yet notice every real change and still draw
    // again after a clear.
    void equalHistogramKeepsTheBackdrop()
    {
        // Luminance counts on the lower half only, then on the upper half.
        pk::image::Histogram lower;
        lower.count = 127000;
        for (std::size_t i = 1; i < 128; ++i)
            lower.luma[i] = 1000;
        pk::image::Histogram upper;
        // Both histograms hold 127 levels of 1000 and so have the same total. A comparison of the
        // totals alone would miss the change; the levels themselves have to be compared.
        upper.count = 127000;
        for (std::size_t i = 128; i < 255; ++i)
            upper.luma[i] = 1000;
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setHistogram(lower);
        const QRect plot = shown.widget.plotRect();
        // The left probe stands for about level 38 and the right one for about level 166, so each
        // histogram fills exactly one of them.
        const QPoint left(plot.left() + 30, plot.top() + int(plot.height() * 0.15));
        const QPoint right(plot.left() + int(plot.width() * 0.65), plot.top() + int(plot.height() * 0.15));
        const QColor input = Theme::color(Theme::input);
        const QImage before = curveGrab(shown.widget);
        QVERIFY(!pk::test::sameRgb(before.pixelColor(left), input, 4));
        QVERIFY(pk::test::sameRgb(before.pixelColor(right), input));

        // An equal histogram (a new render of the same picture) asks for no
        // paint at all.
        pk::test::PaintTally tally(&shown.widget);
        // Paints caused by showing the widget and by the earlier calls are dropped here, so the
        // tally counts only what the next call asks for.
        tally.reset();
        // A separate copy makes sure that equality is judged by the contents and not by the
        // object's address.
        const pk::image::Histogram same = lower;
        shown.widget.setHistogram(same);
        pk::test::PaintTally::flush();
        QCOMPARE(tally.count(), 0);
        QVERIFY(shown.widget.isHistogramShown());
        // The grab comes after the tally has been checked, because grabbing paints the widget
        // itself.
        QCOMPARE(curveGrab(shown.widget), before);

        // Different counts redraw the backdrop.
        const int seen = tally.count();
        shown.widget.setHistogram(upper);
        pk::test::PaintTally::flush();
        QVERIFY(tally.count() > seen);
        QImage image = curveGrab(shown.widget);
        QVERIFY(pk::test::sameRgb(image.pixelColor(left), input));
        QVERIFY(!pk::test::sameRgb(image.pixelColor(right), input, 4));

        // After a clear, the same counts as before show the backdrop again.
        shown.widget.clearHistogram();
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(right), input));
        // If the clear left the old counts in place for the comparison, this call would look like
        // no change and the backdrop would stay hidden.
        shown.widget.setHistogram(upper);
        QVERIFY(shown.widget.isHistogramShown());
        image = curveGrab(shown.widget);
        QVERIFY(!pk::test::sameRgb(image.pixelColor(right), input, 4));
    }

    void backdropFollowsChannelAndTheme()
    {
        // Only the red channel has counts: the RGB backdrop (luminance) is
        // flat, the R backdrop tall.
        pk::image::Histogram histogram;
        histogram.count = 254000;
        for (std::size_t i = 1; i < 255; ++i)
            histogram.red[i] = 1000;
        ShownCurve shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        shown.widget.setHistogram(histogram);
        const QRect plot = shown.widget.plotRect();
        const QPoint probe(plot.left() + 30, plot.top() + int(plot.height() * 0.15));
        const QColor input = Theme::color(Theme::input);
        // All luminance counts are 0 here, so there is no largest count to scale by; the plot must
        // simply stay unfilled.
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(probe), input));
        auto *selector = shown.widget.findChild<SegmentedControl *>();
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(1).center());
        QVERIFY(!pk::test::sameRgb(curveGrab(shown.widget).pixelColor(probe), input, 4));
        // Going back to RGB has to drop the red backdrop again, so a backdrop kept from the last
        // channel would show up here.
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(0).center());
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(probe), input));
        // A theme change repaints the plot in the new colours.
        const QPoint empty(plot.left() + 30, plot.top() + 5);
        // The dark theme is restored before the first check: a failing QVERIFY leaves the function
        // at once and would hand the light theme to the tests that follow. colorFor() names the
        // theme explicitly, so the light grab can still be compared afterwards.
        Theme::apply(*qApp, true);
        const QColor light = curveGrab(shown.widget).pixelColor(empty);
        Theme::apply(*qApp, false);
        QVERIFY(pk::test::sameRgb(light, Theme::colorFor(Theme::input, true)));
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(empty), Theme::colorFor(Theme::input, false)));
    }

    void regionBandAndLabel()
    {
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        // Without the focus no region is highlighted until one is hovered.
        shown.widget.clearFocus();
        // The keyboard focus alone can highlight a region, so the idle picture below is only valid
        // once the focus is really gone.
        QTRY_VERIFY(!shown.widget.hasFocus());
        QCOMPARE(ToneCurveWidget::regionLabel(ToneCurveWidget::Region::Shadows, 25), QStringLiteral("Shadows +25"));
        QCOMPARE(ToneCurveWidget::regionLabel(ToneCurveWidget::Region::Darks, -40), QStringLiteral("Darks -40"));
        // Positive amounts carry a plus sign, but zero carries none.
        QCOMPARE(ToneCurveWidget::regionLabel(ToneCurveWidget::Region::Lights, 0), QStringLiteral("Lights 0"));
        QCOMPARE(ToneCurveWidget::regionLabel(ToneCurveWidget::Region::Highlights, 100),
                 QStringLiteral("Highlights +100"));
        ToneCurve curve;
        curve.shadows = 25;
        shown.widget.setCurve(curve);
        const QRect plot = shown.widget.plotRect();
        const QRect labelArea(plot.left() + 2, plot.top() + 1, 80, 14);
        const QImage idle = curveGrab(shown.widget);
        // Nothing is highlighted: no band, no label.
        QVERIFY(!pk::test::holdsColor(idle, Theme::color(Theme::textDim), labelArea, 128, 30));
        QTest::mouseMove(&shown.widget, shown.at(0.1, 0.5));
        // The move is handled through the event loop, so the hovered region is polled for before
        // the picture is taken.
        QTRY_COMPARE(shown.widget.hoveredRegion(), ToneCurveWidget::Region::Shadows);
        const QImage hovered = curveGrab(shown.widget);
        pk::test::keepScreenshot(hovered, QStringLiteral("tonecurve"), QStringLiteral("parametric hover"));
        QVERIFY(pk::test::holdsColor(hovered, Theme::color(Theme::textDim), labelArea, 128, 30));
        // The band covers the Shadows region only: level 0 to the shadow split.
        QColor band = Theme::color(Theme::accent);
        const QColor input = Theme::color(Theme::input);
        // Computes the accent colour laid over the plot's background with the given alpha out of
        // 255. A channel of 200 over 40 at alpha 36 gives (7200 + 8760) / 255 = 62 after integer
        // division; the comparisons leave room for rounding in the painter.
        const auto blend = [&](int alpha) {
            return QColor((band.red() * alpha + input.red() * (255 - alpha)) / 255,
                          (band.green() * alpha + input.green() * (255 - alpha)) / 255,
                          (band.blue() * alpha + input.blue() * (255 - alpha)) / 255);
        };
        // With the default shadow split at 25, x = 0.15 is inside Shadows and x = 0.35 is in the
        // next region. The height of 0.55 keeps both probes well above the curve.
        const QPoint inside = shown.at(0.15, 0.55);
        const QPoint outside = shown.at(0.35, 0.55);
        QVERIFY(pk::test::sameRgb(hovered.pixelColor(inside), blend(36), 3));
        QVERIFY(pk::test::sameRgb(hovered.pixelColor(outside), input));
        // A region drag paints the band stronger.
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, inside);
        // The grab has to happen while the button is still down, since the stronger band belongs
        // to the drag.
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(inside), blend(60), 3));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, inside);
    }

    void splitHandlesAndPoints()
    {
        ShownCurve shown(ToneCurveWidget::Mode::Parametric);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const QRect plot = shown.widget.plotRect();
        const QImage image = curveGrab(shown.widget);
        const QColor handle = Theme::color(Theme::sliderHandle);
        for (int i = 0; i < 3; ++i) {
            const QRectF r = shown.widget.splitHandleRect(i);
            QCOMPARE(r.size(), QSizeF(12, 12));
            // Written as top + height because QRect::bottom() is one pixel less. The handles begin
            // 1 px under the plot's lower edge.
            QCOMPARE(r.top(), plot.top() + plot.height() + 1.0);
            // The default splits are 25, 50 and 75, which puts the centres 50, 100 and 150 px from
            // the left on a 200 px plot.
            QCOMPARE(r.center().x(), plot.left() + plot.width() * (25.0 + 25.0 * i) / 100.0);
            QVERIFY(pk::test::holdsColor(image, handle, r.toAlignedRect()));
        }
        // Point mode: the points, the selected one in the accent colour.
        ShownCurve points;
        QVERIFY(QTest::qWaitForWindowExposed(&points.widget));
        points.widget.setCurve(pk::test::pointCurve({{0, 0}, {0.5, 0.3}, {1, 1}}));
        const QRect around(points.at(0.5, 0.3) - QPoint(4, 4), QSize(9, 9));
        const QColor accent = Theme::color(Theme::accent);
        // The accent colour must be missing before the click, so that finding it afterwards shows
        // the selection and not the normal look of a point.
        QVERIFY(!pk::test::holdsColor(curveGrab(points.widget), accent, around));
        QTest::mousePress(&points.widget, Qt::LeftButton, {}, points.at(0.5, 0.3));
        // Pressing and releasing on the same spot selects the point without dragging it, so it is
        // still at (0.5, 0.3) for the colour check.
        QTest::mouseRelease(&points.widget, Qt::LeftButton, {}, points.at(0.5, 0.3));
        QCOMPARE(points.widget.selectedPoint(), 1);
        const QImage selected = curveGrab(points.widget);
        QVERIFY(pk::test::holdsColor(selected, accent, around));
        // The readout strip under the plot now holds text.
        const QRect plotRect = points.widget.plotRect();
        QVERIFY(pk::test::holdsColor(selected, Theme::color(Theme::textDim),
                                     QRect(plotRect.left(), plotRect.bottom() + 2, plotRect.width(), 14), 128, 40));
        pk::test::keepScreenshot(selected, QStringLiteral("tonecurve"), QStringLiteral("point selected"));
    }

    void focusBorder()
    {
        ShownCurve shown;
        // Keyboard focus is only granted in an active window, so being exposed, which is enough
        // for the other tests, isn't enough here.
        QVERIFY(QTest::qWaitForWindowActive(&shown.widget));
        shown.widget.setFocus();
        QTRY_VERIFY(shown.widget.hasFocus());
        const QRect plot = shown.widget.plotRect();
        // A third of the way along the top edge the default diagonal is far below, so the pixel
        // shows the border alone.
        const QPoint edge(plot.left() + plot.width() / 3, plot.top());
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(edge), Theme::color(Theme::accent)));
        shown.widget.clearFocus();
        QTRY_VERIFY(!shown.widget.hasFocus());
        QVERIFY(pk::test::sameRgb(curveGrab(shown.widget).pixelColor(edge), Theme::color(Theme::borderLight)));
    }

    void geometry()
    {
        ToneCurveWidget widget;
        QCOMPARE(widget.focusPolicy(), Qt::StrongFocus);
        QVERIFY(widget.hasMouseTracking());
        QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        QVERIFY(widget.sizePolicy().hasHeightForWidth());
        QCOMPARE(widget.accessibleName(), QStringLiteral("Tone curve"));
        auto *selector = widget.findChild<SegmentedControl *>();
        QVERIFY(selector);
        QCOMPARE(selector->accessibleName(), QStringLiteral("Curve channel"));
        QCOMPARE(selector->count(), 4);
        QCOMPARE(selector->currentIndex(), 0);
        const int selectorHeight = selector->sizeHint().height();
        // The 10 px are a 6 px margin above the selector and 4 px below it; the plot's side is the
        // width less 6 px on each side. The widget isn't shown yet and its selector therefore not
        // visible, but the height has to include it all the same.
        QCOMPARE(widget.heightForWidth(300), selectorHeight + 10 + 288 + 20);
        // A width of 10 leaves -2 px between the margins, so the plot's minimum of 16 px takes
        // over.
        QCOMPARE(widget.heightForWidth(10), selectorHeight + 10 + 16 + 20);
        QCOMPARE(widget.minimumSizeHint(), QSize(140, widget.heightForWidth(140)));

        widget.resize(400, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(selector->isVisible());
        QCOMPARE(selector->geometry(), QRect(6, 6, std::max(160, selector->sizeHint().width()), selectorHeight));
        // A square plot, centred, as high as the space above the 20 px strip.
        const int top = selectorHeight + 10;
        const int side = 300 - top - 20;
        // The 388 px are the widget's width less both margins; what the square leaves over is
        // split evenly between left and right.
        QCOMPARE(widget.plotRect(), QRect(6 + (388 - side) / 2, top, side, side));

        widget.setMode(ToneCurveWidget::Mode::Parametric);
        QVERIFY(!selector->isVisible());
        // Without the selector only the 6 px top margin remains above the plot, so the same width
        // needs less height.
        QCOMPARE(widget.heightForWidth(300), 6 + 288 + 20);
        // The height now gives 300 - 6 - 20 = 274 px for the side, and the left edge lands at 6 +
        // 57 = 63.
        QCOMPARE(widget.plotRect(), QRect(6 + (388 - 274) / 2, 6, 274, 274));
        // Narrow: the plot never gets smaller than 16 px.
        widget.setMode(ToneCurveWidget::Mode::Point);
        widget.resize(20, 300);
        // Only 8 px remain between the margins, less than the smallest plot and the smallest
        // selector. Both keep their minimum and reach past the space available instead of
        // shrinking to nothing.
        QCOMPARE(widget.plotRect().width(), 16);
        QCOMPARE(selector->width(), 40);
    }
};

PK_TEST_CLASS(TestToneCurvePaint)
#include "tst_tonecurvepaint.moc"
