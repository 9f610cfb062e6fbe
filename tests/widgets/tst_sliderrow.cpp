// The slider row's values: range, rounding, step, position mapping, value
// text, silent setters, bad numbers, geometry, gradients and painting.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace pk::ui;

namespace {

// NaN fails every ordering comparison, so clamping to a range does not catch it. That is why it is
// tested apart from the two infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts every signal of a row.
struct RowSpies
{
    QSignalSpy changed;
    QSignalSpy started;
    QSignalSpy finished;
    QSignalSpy reset;
    explicit RowSpies(SliderRow *row)
        : changed(row, &SliderRow::valueChanged)
        , started(row, &SliderRow::editingStarted)
        , finished(row, &SliderRow::editingFinished)
        , reset(row, &SliderRow::resetRequested)
    {
    }
    // The counts are added into one int, so a test can prove silence on all four signals with a
    // single comparison against 0. The cast keeps both sides of QCOMPARE the same type.
    int total() const { return int(changed.count() + started.count() + finished.count() + reset.count()); }
};

// Compares the 8-bit red, green, blue and alpha values. QColor's own equality also compares the
// colour model, so a colour built from HSV could differ from an RGB colour that looks identical.
bool colorsMatch(const QColor &a, const QColor &b)
{
    return a.rgba() == b.rgba();
}

// A row 262 px wide: groove from x 99, 100 px long, so value v of a 0..100
// row sits at x 99 + v.
struct PaintedRow
{
    SliderRow row{QStringLiteral("Exposure")};
    PaintedRow()
    {
        row.resize(262, 22);
        row.show();
    }
};

} // namespace

// Qt Test runs each private slot as a test, in declaration order, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests share no slider row. The theme
// belongs to the application, so it carries over from one test to the next and a test that changes
// it must put it back.
class TestSliderRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. The painting tests look up their expected
    // colours in the current theme, so one must be applied before any row is painted.
    void initTestCase() { Theme::apply(*qApp, false); }

    // Pins the state that other tests rely on without setting it, such as the range 0 to 100, no
    // decimals, a default of 0 and the column widths of 84 and 48.
    void newRowDefaults()
    {
        SliderRow row(QStringLiteral("Contrast"));
        QCOMPARE(row.label(), QStringLiteral("Contrast"));
        QCOMPARE(row.accessibleName(), QStringLiteral("Contrast"));
        QCOMPARE(row.minimum(), 0.0);
        QCOMPARE(row.maximum(), 100.0);
        QCOMPARE(row.defaultValue(), 0.0);
        QCOMPARE(row.step(), 1.0);
        QCOMPARE(row.value(), 0.0);
        QCOMPARE(row.decimals(), 0);
        QVERIFY(!row.showPlusSign());
        QVERIFY(!row.isLogarithmic());
        QVERIFY(row.suffix().isEmpty());
        QVERIFY(row.gradient().isEmpty());
        QCOMPARE(row.labelWidth(), 84);
        QCOMPARE(row.valueWidth(), 48);
        QCOMPARE(row.focusPolicy(), Qt::StrongFocus);
        QVERIFY(row.hasMouseTracking());
        QCOMPARE(row.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(row.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // Both size hints are the two columns plus room for the groove and its margins: 120 px
        // preferred gives 252, and 56 px at least gives 188. The height is 22 in both.
        QCOMPARE(row.sizeHint(), QSize(84 + 48 + 120, 22));
        QCOMPARE(row.minimumSizeHint(), QSize(84 + 48 + 56, 22));
        QVERIFY(!row.isGestureOpen());
        QVERIFY(!row.valueEditor());
    }

    // The first four columns are the input and the last four the expected state. The streamed
    // values must match the column type exactly, hence 0.0 and not 0; Qt Test stops on a type
    // mismatch.
    void ranges_data()
    {
        QTest::addColumn<double>("defaultValue");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("newDefault");
        QTest::addColumn<double>("newValue");
        // setRange(100, -100) must give -100 to 100. The default 0 and the value 20 lie inside it,
        // so only the order of the ends changes.
        QTest::newRow("reversed pair is swapped") << 0.0 << 20.0 << 100.0 << -100.0 << -100.0 << 100.0 << 0.0 << 20.0;
        // The new range 20 to 50 lies above both the default 0 and the value 10, so each moves to
        // the nearest end, 20.
        QTest::newRow("default and value pulled up") << 0.0 << 10.0 << 20.0 << 50.0 << 20.0 << 50.0 << 20.0 << 20.0;
        QTest::newRow("default and value pulled down") << 80.0 << 90.0 << 0.0 << 50.0 << 0.0 << 50.0 << 50.0 << 50.0;
        // A range of a single value is accepted, not rejected: both ends are 5, and the default 0
        // and the value 30 both become 5.
        QTest::newRow("equal ends") << 0.0 << 30.0 << 5.0 << 5.0 << 5.0 << 5.0 << 5.0 << 5.0;
        QTest::newRow("inside stays") << 10.0 << 30.0 << -50.0 << 50.0 << -50.0 << 50.0 << 10.0 << 30.0;
    }
    void ranges()
    {
        QFETCH(double, defaultValue);
        QFETCH(double, value);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, newDefault);
        QFETCH(double, newValue);
        SliderRow row(QStringLiteral("Row"));
        // Default and value are set while the row still has its initial range 0 to 100, so the
        // inputs in the table must lie within that range to arrive unchanged.
        row.setDefaultValue(defaultValue);
        row.setValue(value);
        // Created after the set-up, so only setRange is counted. It must stay silent even when it
        // moves the value, as in the row where 90 becomes 50.
        RowSpies spies(&row);
        row.setRange(low, high);
        QCOMPARE(row.minimum(), minimum);
        QCOMPARE(row.maximum(), maximum);
        QCOMPARE(row.defaultValue(), newDefault);
        QCOMPARE(row.value(), newValue);
        QCOMPARE(spies.total(), 0);
    }

    void equalEndsMapEverythingToTheOneValue()
    {
        SliderRow row(QStringLiteral("Row"));
        row.setRange(5, 5);
        // With a span of 0 the usual division by maximum minus minimum has no result, so the
        // position is defined as 0 for every value.
        QCOMPARE(row.positionOf(5), 0.0);
        QCOMPARE(row.positionOf(100), 0.0);
        QCOMPARE(row.valueAt(0.7), 5.0);
        row.setValue(-3);
        QCOMPARE(row.value(), 5.0);
    }

    void rounding_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("text");
        // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13. It shows that
        // halves round away from zero, and the next row shows the same for negative numbers.
        QTest::newRow("0.125 with 2 decimals") << 2 << 0.125 << 0.13 << "0.13";
        QTest::newRow("-0.125 rounds away from zero") << 2 << -0.125 << -0.13 << "-0.13";
        // Rounding -0.001 to two decimals can leave a negative zero. That compares equal to 0.0,
        // so the stored value alone would not reveal it; the text column does, because it would
        // read -0.00.
        QTest::newRow("-0.001 is written without a minus") << 2 << -0.001 << 0.0 << "0.00";
        QTest::newRow("2.5 with no decimals") << 0 << 2.5 << 3.0 << "3";
        QTest::newRow("-2.5 with no decimals") << 0 << -2.5 << -3.0 << "-3";
        QTest::newRow("-0.4 with no decimals") << 0 << -0.4 << 0.0 << "0";
        QTest::newRow("six decimals") << 6 << 1.2345675 << 1.234568 << "1.234568";
        // With the decimals clamped to 0, 7.6 is stored as 8.
        QTest::newRow("decimals -3 clamp to 0") << -3 << 7.6 << 8.0 << "8";
        // Six decimals are the limit, so the seventh digit of 0.1234567 is rounded away and gives
        // 0.123457.
        QTest::newRow("decimals 9 clamp to 6") << 9 << 0.1234567 << 0.123457 << "0.123457";
    }
    void rounding()
    {
        QFETCH(int, decimals);
        QFETCH(double, given);
        QFETCH(double, stored);
        QFETCH(QString, text);
        SliderRow row(QStringLiteral("Row"));
        // The initial minimum is 0, so without this wider range the negative inputs would be
        // clamped to 0 before their rounding could be seen.
        row.setRange(-100, 100);
        row.setDecimals(decimals);
        QCOMPARE(row.decimals(), std::clamp(decimals, 0, 6));
        row.setValue(given);
        QCOMPARE(row.value(), stored);
        QCOMPARE(row.valueText(), text);
    }

    void fewerDecimalsRoundTheValueAgain()
    {
        SliderRow row(QStringLiteral("Row"));
        // Must come before setValue: a new row has no decimals and would store 12.345 as 12.
        row.setDecimals(3);
        row.setValue(12.345);
        QCOMPARE(row.value(), 12.345);
        // The stored number itself is rounded, not just its text: 12.345 becomes 12.3 and then 12.
        row.setDecimals(1);
        QCOMPARE(row.value(), 12.3);
        row.setDecimals(0);
        QCOMPARE(row.value(), 12.0);
    }

    void steps_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        // A step of 0 could not move the value and a negative one would reverse the direction, so
        // both fall back to 1.
        QTest::newRow("zero is 1") << 0.0 << 1.0;
        QTest::newRow("negative is 1") << -2.0 << 1.0;
        QTest::newRow("a fraction stays") << 0.25 << 0.25;
        QTest::newRow("a large step stays") << 50.0 << 50.0;
    }
    void steps()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        SliderRow row(QStringLiteral("Row"));
        row.setStep(given);
        QCOMPARE(row.step(), stored);
    }

    void nonFiniteNumbersAreIgnored_data()
    {
        QTest::addColumn<double>("bad");
        QTest::newRow("NaN") << kNaN;
        QTest::newRow("infinity") << kInf;
        QTest::newRow("minus infinity") << -kInf;
    }
    void nonFiniteNumbersAreIgnored()
    {
        QFETCH(double, bad);
        SliderRow row(QStringLiteral("Row"));
        row.setRange(-10, 10);
        // Set before the value, since with no decimals 3.5 would be stored as 4.
        row.setDecimals(1);
        row.setStep(0.5);
        row.setDefaultValue(2);
        row.setValue(3.5);
        RowSpies spies(&row);
        row.setValue(bad);
        row.setDefaultValue(bad);
        row.setStep(bad);
        // One bad end rejects the whole call. The valid 5 here and the valid -5 in the next call
        // must not be applied either, so the range is still -10 to 10 at the end.
        row.setRange(bad, 5);
        row.setRange(-5, bad);
        row.setRange(bad, bad);
        QCOMPARE(row.value(), 3.5);
        QCOMPARE(row.defaultValue(), 2.0);
        QCOMPARE(row.step(), 0.5);
        QCOMPARE(row.minimum(), -10.0);
        QCOMPARE(row.maximum(), 10.0);
        QCOMPARE(row.valueText(), QStringLiteral("3.5"));
        QCOMPARE(spies.total(), 0);
    }

    void settersNeverSignal()
    {
        SliderRow row(QStringLiteral("Row"));
        // Created right after the row, so every setter below is counted, including those that
        // really change the value.
        RowSpies spies(&row);
        row.setRange(-50, 50);
        row.setDecimals(2);
        row.setStep(0.1);
        row.setDefaultValue(10);
        row.setValue(20);
        row.setValue(-20);
        row.setLogarithmic(true);
        row.setShowPlusSign(true);
        row.setSuffix(QStringLiteral(" px"));
        row.setGradient(SliderRow::hueStops());
        row.setLabelWidth(40);
        row.setValueWidth(60);
        // The new range moves both stored numbers: the value -20 rises to 0 and the default 10
        // drops to 5. The two comparisons below prove that the change took place, so the silence
        // is not just the result of a call that did nothing.
        row.setRange(0, 5);
        QCOMPARE(row.value(), 0.0);
        QCOMPARE(row.defaultValue(), 5.0);
        QCOMPARE(spies.total(), 0);
    }

    void positions_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("position");
        // Linear positions are the distance from the minimum divided by the span: 0 in -100 to 100
        // is 100 / 200 = 0.5.
        QTest::newRow("linear middle") << -100.0 << 100.0 << false << 0.0 << 0.5;
        QTest::newRow("linear quarter") << 0.0 << 200.0 << false << 50.0 << 0.25;
        // On a logarithmic row equal ratios take equal distances. 10000 is 5 times the minimum and
        // the maximum is 25 times, so ln 5 / ln 25 = 0.5. A linear row would put it near 0.17.
        QTest::newRow("logarithmic 10000 in 2000..50000") << 2000.0 << 50000.0 << true << 10000.0 << 0.5;
        QTest::newRow("logarithmic minimum") << 2000.0 << 50000.0 << true << 2000.0 << 0.0;
        QTest::newRow("logarithmic maximum") << 2000.0 << 50000.0 << true << 50000.0 << 1.0;
        // A logarithmic scale needs a minimum above 0, as the logarithm of 0 or of a negative
        // number is not usable. The row then maps linearly although the flag is set: 25 in 0 to
        // 100 is 0.25.
        QTest::newRow("logarithmic with minimum 0 is linear") << 0.0 << 100.0 << true << 25.0 << 0.25;
        QTest::newRow("logarithmic with a negative minimum is linear") << -100.0 << 100.0 << true << 50.0 << 0.75;
    }
    void positions()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(bool, logarithmic);
        QFETCH(double, value);
        QFETCH(double, position);
        SliderRow row(QStringLiteral("Row"));
        row.setRange(minimum, maximum);
        row.setLogarithmic(logarithmic);
        // An absolute tolerance is used because some expected positions are 0, where QCOMPARE's
        // relative comparison would reject even a tiny rounding error.
        QVERIFY(std::abs(row.positionOf(value) - position) < 1e-12);
        // The way back must return the same value. The tolerance grows with the value, to 0.00005
        // at 50000, but std::max keeps it at 1e-9 or more, so a value of 0 still has some room.
        QVERIFY(std::abs(row.valueAt(position) - value) < 1e-9 * std::max(1.0, std::abs(value)));
        // Outside the range both sides clamp.
        QCOMPARE(row.positionOf(maximum + 1000), 1.0);
        QCOMPARE(row.positionOf(minimum - 1000), 0.0);
        QCOMPARE(row.valueAt(1.5), maximum);
        QCOMPARE(row.valueAt(-0.5), minimum);
    }

    void logarithmicPositionIsLn5OverLn25()
    {
        SliderRow row(QStringLiteral("Temperature"));
        row.setRange(2000, 50000);
        row.setLogarithmic(true);
        QCOMPARE(row.positionOf(10000), std::log(5.0) / std::log(25.0));
    }

    void valueTexts_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The text is built from an optional plus, the number with a fixed count of decimals, and
        // the suffix. The suffix brings its own leading space where one is wanted; the row adds
        // none.
        QTest::newRow("plain") << 0 << false << "" << 12.0 << "12";
        QTest::newRow("fixed decimals") << 2 << false << "" << 1.5 << "1.50";
        QTest::newRow("plus on a positive value") << 2 << true << "" << 1.5 << "+1.50";
        // The plus depends on the value being above 0, so zero is written bare.
        QTest::newRow("no plus on zero") << 2 << true << "" << 0.0 << "0.00";
        QTest::newRow("no plus on a negative value") << 1 << true << "" << -4.0 << "-4.0";
        QTest::newRow("suffix appended unchanged") << 0 << false << " K" << 5500.0 << "5500 K";
        QTest::newRow("plus and suffix") << 1 << true << " EV" << 0.3 << "+0.3 EV";
    }
    void valueTexts()
    {
        QFETCH(int, decimals);
        QFETCH(bool, plus);
        QFETCH(QString, suffix);
        QFETCH(double, value);
        QFETCH(QString, text);
        SliderRow row(QStringLiteral("Row"));
        // Wide enough for 5500, which the initial maximum of 100 would cut down.
        row.setRange(-10000, 10000);
        // Decimals go before the value, otherwise 1.5 would already be stored as 2 and the text
        // would read 2.00.
        row.setDecimals(decimals);
        row.setShowPlusSign(plus);
        row.setSuffix(suffix);
        row.setValue(value);
        QCOMPARE(row.valueText(), text);
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("labelGiven");
        QTest::addColumn<int>("labelStored");
        QTest::addColumn<int>("valueGiven");
        QTest::addColumn<int>("valueStored");
        // The label width has a floor of 0 and the value width a floor of 16. The value widths 17,
        // 16 and 3 test just above, at and below that floor.
        QTest::newRow("defaults kept") << 84 << 84 << 48 << 48;
        QTest::newRow("label 0 hides it") << 0 << 0 << 30 << 30;
        QTest::newRow("negative label width is 0") << -5 << 0 << 17 << 17;
        QTest::newRow("value width below 17 is 16") << 10 << 10 << 16 << 16;
        QTest::newRow("value width 3 is 16") << 10 << 10 << 3 << 16;
    }
    void columnWidths()
    {
        QFETCH(int, labelGiven);
        QFETCH(int, labelStored);
        QFETCH(int, valueGiven);
        QFETCH(int, valueStored);
        SliderRow row(QStringLiteral("Row"));
        row.setLabelWidth(labelGiven);
        row.setValueWidth(valueGiven);
        QCOMPARE(row.labelWidth(), labelStored);
        QCOMPARE(row.valueWidth(), valueStored);
        QCOMPARE(row.sizeHint(), QSize(labelStored + valueStored + 120, 22));
        QCOMPARE(row.minimumSizeHint(), QSize(labelStored + valueStored + 56, 22));
        row.resize(300, 22);
        // Without a label the 8 px gap goes too, so the groove starts at 7. With a label of 84 it
        // starts at 7 + 84 + 8 = 99.
        const int left = 7 + (labelStored > 0 ? labelStored + 8 : 0);
        QCOMPARE(row.grooveLeft(), left);
        // For the default widths this is 300 - 48 - 99 - 15 = 138. The value column always ends at
        // the right edge of the row, so widening it shortens the groove.
        QCOMPARE(row.grooveWidth(), std::max(1, 300 - valueStored - left - 15));
        QCOMPARE(row.valueRect(), QRect(300 - valueStored, 0, valueStored, 22));
        QCOMPARE(row.labelRect().isNull(), labelStored == 0);
    }

    void handleGeometry()
    {
        SliderRow row(QStringLiteral("Row"));
        row.resize(262, 22);
        QCOMPARE(row.grooveLeft(), 99);
        QCOMPARE(row.grooveWidth(), 100);
        row.setValue(30);
        // The value 30 of 0 to 100 is 30 px into the 100 px groove, so the centre is at 99 + 30 =
        // 129, and at half the row height, 11.
        QCOMPARE(row.handleCenter(), QPointF(129, 11));
        // A square of 16 px around the centre: 129 - 8 = 121 and 11 - 8 = 3.
        QCOMPARE(row.handleHitRect(), QRect(121, 3, 16, 16));
        // A row too narrow keeps a groove of one pixel.
        row.resize(100, 22);
        // The formula would give 100 - 48 - 99 - 15 = -62 here. The lower limit of 1 keeps the
        // width positive.
        QCOMPARE(row.grooveWidth(), 1);
    }

    void gradientStops()
    {
        const QGradientStops hue = SliderRow::hueStops();
        QCOMPARE(hue.size(), 13);
        for (int i = 0; i <= 12; ++i) {
            QCOMPARE(hue.at(i).first, i / 12.0);
            // Each stop advances the hue by 30 degrees. The last one, 12 * 30 = 360, wraps to 0,
            // so both ends of the groove show the same red.
            QVERIFY(colorsMatch(hue.at(i).second, QColor::fromHsv((30 * i) % 360, 200, 220)));
        }
        QVERIFY(colorsMatch(hue.last().second, QColor::fromHsv(0, 200, 220)));

        const QGradientStops temperature = SliderRow::temperatureStops();
        QCOMPARE(temperature.size(), 3);
        QCOMPARE(temperature.at(1).first, 0.5);
        QVERIFY(colorsMatch(temperature.at(0).second, QColor::fromHsv(218, 190, 215)));
        QVERIFY(colorsMatch(temperature.at(1).second, QColor::fromHsv(0, 0, 205)));
        QVERIFY(colorsMatch(temperature.at(2).second, QColor::fromHsv(48, 205, 232)));

        const QGradientStops tint = SliderRow::tintStops();
        QCOMPARE(tint.size(), 3);
        QVERIFY(colorsMatch(tint.at(0).second, QColor::fromHsv(128, 170, 185)));
        QVERIFY(colorsMatch(tint.at(1).second, QColor::fromHsv(0, 0, 205)));
        QVERIFY(colorsMatch(tint.at(2).second, QColor::fromHsv(300, 170, 205)));
        for (const QGradientStops &stops : {hue, temperature, tint})
            for (const auto &stop : stops)
                QCOMPARE(stop.second.alpha(), 255);
    }

    // The three cases put the default to the left of the handle, to its right and at the very
    // start of the groove, since the bar has to be drawn in either direction.
    void accentBarRunsFromDefaultToHandle_data()
    {
        QTest::addColumn<double>("defaultValue");
        QTest::addColumn<double>("value");
        QTest::newRow("above the default") << 50.0 << 80.0;
        QTest::newRow("below the default") << 50.0 << 10.0;
        QTest::newRow("from the minimum") << 0.0 << 60.0;
    }
    void accentBarRunsFromDefaultToHandle()
    {
        QFETCH(double, defaultValue);
        QFETCH(double, value);
        PaintedRow painted;
        SliderRow &row = painted.row;
        row.setDefaultValue(defaultValue);
        row.setValue(value);
        const QImage image = row.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("sliderrow"),
                                 QStringLiteral("accent-%1-%2").arg(defaultValue).arg(value));
        const QColor accent = Theme::color(Theme::accent);
        const QColor groove = Theme::color(Theme::sliderGroove);
        // On this row one unit is one pixel, so values convert to columns by adding 99. A default
        // of 50 and a value of 80 give columns 149 and 179.
        const int defaultX = 99 + int(defaultValue);
        const int handleX = 99 + int(value);
        const int from = std::min(defaultX, handleX);
        const int to = std::max(defaultX, handleX);
        // Between the two (clear of the handle): accent.
        for (int x = from + 2; x < to - 1; ++x) {
            if (std::abs(x - handleX) < 8)
                continue;
            QVERIFY2(pk::test::sameRgb(image.pixelColor(x, 11), accent, 2), qPrintable(QString::number(x)));
        }
        // Beyond the default and beyond the handle: the plain groove.
        const int pastDefault = defaultX + (defaultX < handleX ? -3 : 3);
        if (pastDefault >= 99 && pastDefault <= 199)
            QVERIFY(pk::test::sameRgb(image.pixelColor(pastDefault, 11), groove, 2));
        // The same on the far side of the handle, but 9 px away to clear the handle itself: 179 +
        // 9 = 188.
        const int pastHandle = handleX + (handleX < defaultX ? -9 : 9);
        if (pastHandle >= 99 && pastHandle <= 199)
            QVERIFY(pk::test::sameRgb(image.pixelColor(pastHandle, 11), groove, 2));
        // The groove is 3 px high: nothing of it 3 px off the middle.
        QVERIFY(!pk::test::holdsColor(image, accent, QRect(99, 14, 100, 1), 1, 2));
    }

    void noAccentBarAtTheDefaultOrWhenDisabled()
    {
        PaintedRow painted;
        SliderRow &row = painted.row;
        row.setDefaultValue(40);
        row.setValue(40);
        const QColor accent = Theme::color(Theme::accent);
        // With value and default equal the bar has no length, so no accent may appear anywhere in
        // the groove.
        QVERIFY(!pk::test::holdsColor(row.grab().toImage(), accent, QRect(99, 9, 100, 5), 1, 10));
        row.setValue(90);
        // Confirms that the bar is visible at 90 first, so that its absence after disabling can
        // only come from the disabled state.
        QVERIFY(pk::test::holdsColor(row.grab().toImage(), accent, QRect(99, 9, 100, 5), 250, 2));
        row.setEnabled(false);
        const QImage disabled = row.grab().toImage();
        pk::test::keepScreenshot(disabled, QStringLiteral("sliderrow"), QStringLiteral("disabled"));
        QVERIFY(!pk::test::holdsColor(disabled, accent, QRect(99, 9, 100, 5), 1, 10));
        // Handle and value text in textDisabled.
        QVERIFY(pk::test::sameRgb(disabled.pixelColor(99 + 90, 11), Theme::color(Theme::textDisabled), 2));
        QVERIFY(pk::test::holdsColor(disabled, Theme::color(Theme::textDisabled), row.valueRect(), 200, 30));
        QVERIFY(!pk::test::holdsColor(disabled, Theme::color(Theme::text), row.valueRect(), 200, 10));
    }

    void handleLabelAndValueColours()
    {
        PaintedRow painted;
        SliderRow &row = painted.row;
        row.setValue(50);
        const QImage image = row.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("sliderrow"), QStringLiteral("plain"));
        // The value 50 puts the handle centre at column 149.
        QVERIFY(pk::test::sameRgb(image.pixelColor(149, 11), Theme::color(Theme::sliderHandle), 2));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim), row.labelRect(), 200, 30));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::text), row.valueRect(), 200, 30));
        // A label too long for its column is elided inside it.
        row.setLabelWidth(30);
        row.setValue(0);
        const QImage narrow = row.grab().toImage();
        const QColor dim = Theme::color(Theme::textDim);
        QVERIFY(pk::test::holdsColor(narrow, dim, QRect(0, 0, 30, 22), 200, 30));
        // With a 30 px label column the groove starts at 45, so columns 30 to 37 are the empty
        // gap. Label colour there would mean that the text ran out of its column.
        QVERIFY(!pk::test::holdsColor(narrow, dim, QRect(30, 0, 8, 22), 100, 30));
    }

    void gradientGroove()
    {
        PaintedRow painted;
        SliderRow &row = painted.row;
        row.setGradient(SliderRow::hueStops());
        row.setDefaultValue(0);
        // Keeps the handle at the left end, column 99, clear of the columns 124 and 149 sampled
        // below.
        row.setValue(0);
        const QImage image = row.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("sliderrow"), QStringLiteral("hue-gradient"));
        // The middle of the groove is the gradient's middle stop, cyan.
        QVERIFY(pk::test::sameRgb(image.pixelColor(149, 11), QColor::fromHsv(180, 200, 220), 6));
        // Column 124 is a quarter of the way along, exactly on stop 3, whose hue is 3 * 30 = 90.
        QVERIFY(pk::test::sameRgb(image.pixelColor(124, 11), QColor::fromHsv(90, 200, 220), 6));
        // 5 px high with a border outline: the top row of the groove is the border colour.
        QVERIFY(pk::test::sameRgb(image.pixelColor(149, 8), Theme::color(Theme::border), 40));
        // No accent bar on a gradient groove.
        row.setValue(80);
        QVERIFY(!pk::test::holdsColor(row.grab().toImage(), Theme::color(Theme::accent), QRect(99, 11, 70, 1), 1, 4));
        // Disabled: painted at 40 % opacity, so no longer the full colour.
        row.setValue(0);
        row.setEnabled(false);
        QVERIFY(!pk::test::sameRgb(row.grab().toImage().pixelColor(149, 11), QColor::fromHsv(180, 200, 220), 20));
    }

    void focusedRowRingsTheHandleAndBrightensTheLabel()
    {
        QWidget window;
        // The window is the parent and deletes the row when it goes out of scope.
        auto *row = new SliderRow(QStringLiteral("Exposure"), &window);
        row->setGeometry(0, 0, 262, 22);
        // Default and value are equal, so there is no accent bar and any accent colour near the
        // handle must come from the focus ring.
        row->setDefaultValue(50);
        row->setValue(50);
        window.resize(262, 40);
        window.show();
        window.activateWindow();
        // A widget only holds the keyboard focus while its window is active, so hasFocus could not
        // become true without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Makes sure the comparison image shows the row without focus, whatever activating the
        // window did.
        row->clearFocus();
        const QImage before = row->grab().toImage();
        QVERIFY(!pk::test::holdsColor(before, Theme::color(Theme::accent), QRect(140, 0, 20, 22), 200, 10));
        row->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasFocus());
        const QImage image = row->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("sliderrow"), QStringLiteral("focused"));
        // The ring: 7.5 px from the handle centre.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::accent), QRect(149 + 6, 9, 3, 5), 150, 30));
        // Focus changes the label from textDim to text, the colour the value already has.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::text), row->labelRect(), 200, 30));
    }

    void repaintsOnThemeChange()
    {
        PaintedRow painted;
        painted.row.setValue(50);
        Theme::apply(*qApp, true);
        const QImage light = painted.row.grab().toImage();
        // Put back before the checks, because a failing QVERIFY returns at once and would leave
        // the light theme on for whatever runs next.
        Theme::apply(*qApp, false);
        // The current theme is no longer the light one here, so the expected colour is asked for
        // by theme with colorFor.
        QVERIFY(pk::test::sameRgb(light.pixelColor(149, 11), Theme::colorFor(Theme::sliderHandle, true), 2));
        // Column 120 lies on the accent bar, which runs from the default 0 at 99 to the handle at
        // 149.
        QVERIFY(pk::test::sameRgb(light.pixelColor(120, 11), Theme::colorFor(Theme::accent, true), 2));
    }
};

// A Q_OBJECT class declared in a .cpp file also needs the .moc include that follows, or its
// meta-object is undefined at link time.
PK_TEST_CLASS(TestSliderRow)
#include "tst_sliderrow.moc"
