// History titles of develop changes and the white-balance preset numbers.
#include "develop/settings/changetitles.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace pk::develop;

namespace {

// Builds a record from a row's JSON text with the production reader. A problem the reader reports
// ends the run, so describeChange is not handed a record from which a rejected key or value was
// dropped.
DevelopSettings read(const QByteArray &json)
{
    QStringList problems;
    const DevelopSettings s =
        DevelopSettings::fromJson(QJsonDocument::fromJson(json).object(), &problems, false);
    // QVERIFY cannot serve here: on failure it leaves with a bare return, which a function that
    // returns a record does not allow.
    if (!problems.isEmpty())
        qFatal("bad test settings: %s", qPrintable(problems.join(QLatin1Char('\n'))));
    return s;
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test calls the slot of the same name once per
// row. The titles table writes both records as JSON; the smaller tests set fields directly to
// reach process versions and orientations that no row of that table has.
class ChangeTitlesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titles_data()
    {
        // Rows must stream exactly these types in this order. A bare string literal is stored as
        // QString, so it fits the title column, while JSON literals need the QByteArray wrapper.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("title");
        // An empty object leaves the fields at their defaults, so a title against it describes
        // just the keys in the row's other text.
        const QByteArray none = "{}";
        // Two masks of different shape, so a title that names the wrong one is noticed.
        const QByteArray twoMasks =
            R"({"masks":[{"id":"a","components":[{"shape":"linear"}]},{"id":"b","components":[{"shape":"radial"}]}]})";
        QTest::newRow("exposure 0 to 0.5") << none << QByteArray(R"({"exposure":0.5})") << "Exposure +0.50";
        // The title states the new value, not the difference: going from 0.5 to 0 gives 0, without
        // sign or decimals.
        QTest::newRow("exposure 0.5 to 0") << QByteArray(R"({"exposure":0.5})") << none << "Exposure 0";
        QTest::newRow("two single lines are joined")
            << none << QByteArray(R"({"exposure":0.5,"contrast":10})") << "Exposure +0.50, Contrast +10";
        // Three lines from one group collapse into the group's title; the next row stops at two
        // lines, which are kept.
        QTest::newRow("three HSL values of one band give the group title")
            << none << QByteArray(R"({"hsl":{"red":{"hue":10,"saturation":-5,"luminance":3}}})") << "HSL";
        QTest::newRow("two HSL values give both lines")
            << none << QByteArray(R"({"hsl":{"red":{"hue":10,"saturation":-5}}})")
            << "Red Hue +10, Red Saturation -5";
        // With a new mode the title is the mode alone. The next row keeps the mode, and there the
        // two numbers get lines of their own.
        QTest::newRow("white balance mode change hides temperature and tint")
            << none << QByteArray(R"({"whiteBalance":"daylight"})") << "White Balance: Daylight";
        QTest::newRow("same mode shows temperature and tint")
            << none << QByteArray(R"({"temperature":6500,"tint":10})") << "Temperature 6500, Tint +10";
        // Exposure, contrast, rotation and the spot give four lines from different groups, so no
        // group title can shorten them and the general title replaces the list.
        QTest::newRow("four changes in different groups")
            << none << QByteArray(R"({"exposure":1,"contrast":5,"crop":{"orientation":90},"spots":[{}]})")
            << "Multiple Settings";
        QTest::newRow("black and white") << none << QByteArray(R"({"treatment":"bw"})") << "Convert to Black & White";
        QTest::newRow("back to colour") << QByteArray(R"({"treatment":"bw"})") << none << "Convert to Color";
        // The turn is the difference modulo 360: 0 - 270 = -270, which is 90, a right turn. The
        // next row gives 270, a left turn, and 270 - 90 = 180 has no direction.
        QTest::newRow("orientation 270 to 0") << QByteArray(R"({"crop":{"orientation":270}})") << none << "Rotate Right";
        QTest::newRow("orientation 0 to 270") << none << QByteArray(R"({"crop":{"orientation":270}})") << "Rotate Left";
        QTest::newRow("orientation 90 to 270") << QByteArray(R"({"crop":{"orientation":90}})")
                                               << QByteArray(R"({"crop":{"orientation":270}})") << "Rotate 180\u00B0";
        // An angle changed together with an edge is a single crop edit. The angle appears with its
        // number only when it changes alone, as in the next row.
        QTest::newRow("crop angle and left give only Crop")
            << none << QByteArray(R"({"crop":{"angle":2,"left":0.1}})") << "Crop";
        QTest::newRow("crop angle alone") << none << QByteArray(R"({"crop":{"angle":1.5}})") << "Crop Angle +1.50";
        QTest::newRow("flips") << none << QByteArray(R"({"crop":{"flipHorizontal":true,"flipVertical":true}})")
                               << "Flip Horizontal, Flip Vertical";
        QTest::newRow("aspect ratio lock is a crop change") << none << QByteArray(R"({"crop":{"aspectRatio":1.5}})") << "Crop";
        // A change in the red channel's curve is called Point Curve without naming the channel.
        QTest::newRow("tone curve numbers and point curve")
            << none << QByteArray(R"({"toneCurve":{"lights":-10,"red":[[0,0],[1,0.9]]}})")
            << "Tone Curve Lights -10, Point Curve";
        QTest::newRow("three tone curve lines give the title")
            << none << QByteArray(R"({"toneCurve":{"lights":-10,"darks":5,"rgb":[[0,0],[1,0.9]]}})") << "Tone Curve";
        QTest::newRow("black and white mix") << none << QByteArray(R"({"bwMix":{"red":20}})") << "B&W Red +20";
        // A changed wheel is reported by name without its numbers, whereas blending, a plain
        // number of the group, shows its value.
        QTest::newRow("colour grading wheel and blending")
            << none << QByteArray(R"({"colorGrading":{"shadows":{"hue":200},"blending":70}})")
            << "Color Grading: Shadows, Color Grading Blending 70";
        QTest::newRow("sharpening with one decimal radius")
            << none << QByteArray(R"({"detail":{"sharpenAmount":40,"sharpenRadius":1.5}})")
            << "Sharpening 40, Sharpen Radius 1.5";
        // Sharpening and noise reduction share the JSON object "detail" but count as separate
        // groups, so three noise lines collapse under the noise title.
        QTest::newRow("noise reduction group title")
            << none << QByteArray(R"({"detail":{"luminanceNoise":10,"colorNoise":20,"colorDetail":30}})") << "Noise Reduction";
        // Lens lists flags before numbers and transform, in the next row, numbers before flags.
        // Changing either order changes the titles.
        QTest::newRow("lens flag first, then numbers")
            << none << QByteArray(R"({"lens":{"removeChromaticAberration":true,"distortion":5}})")
            << "Remove Chromatic Aberration On, Lens Distortion +5";
        QTest::newRow("transform numbers, then flag")
            << none << QByteArray(R"({"transform":{"rotate":1.5,"constrainCrop":true}})")
            << "Transform Rotate +1.5, Constrain Crop On";
        QTest::newRow("vignette style") << none << QByteArray(R"({"effects":{"vignetteStyle":"paintoverlay"}})")
                                        << "Vignette Style: Paint Overlay";
        QTest::newRow("calibration") << none << QByteArray(R"({"calibration":{"redHue":-12}})") << "Calibration Red Hue -12";
        // A mask is called after its component's shape, here radial; without components it is
        // plain "Mask", as the next row shows.
        QTest::newRow("adding a radial mask") << none
                                              << QByteArray(R"({"masks":[{"components":[{"shape":"radial"}]}]})")
                                              << "Add Radial Gradient";
        QTest::newRow("adding a mask without components") << none << QByteArray(R"({"masks":[{}]})") << "Add Mask";
        // The list is empty afterwards, so the name of the deleted mask has to come from the
        // earlier record.
        QTest::newRow("deleting a brush mask")
            << QByteArray(R"({"masks":[{"components":[{"shape":"brush"}]}]})") << QByteArray(R"({"masks":[]})")
            << "Delete Brush Mask";
        // Just mask b gains an adjustment, so the title has to name the radial mask although the
        // linear one comes first.
        QTest::newRow("a slider of the second of two masks")
            << twoMasks
            << QByteArray(R"({"masks":[{"id":"a","components":[{"shape":"linear"}]},{"id":"b","components":[{"shape":"radial"}],"adjust":{"exposure":1}}]})")
            << "Update Radial Gradient";
        // Both masks are unchanged and only their order differs. The title is an update of the
        // mask now at index 0, which is b, the radial one.
        QTest::newRow("two masks swapped name the mask now first")
            << twoMasks
            << QByteArray(R"({"masks":[{"id":"b","components":[{"shape":"radial"}]},{"id":"a","components":[{"shape":"linear"}]}]})")
            << "Update Radial Gradient";
        // The added mask equals the one already there, so it does not count as new even though the
        // list grew from one to two.
        QTest::newRow("an equal mask added twice is a reorder")
            << QByteArray(R"({"masks":[{}]})") << QByteArray(R"({"masks":[{},{}]})") << "Reorder Masks";
        // The names x and y keep the three masks unequal to each other; equal ones would run into
        // the rule of the row above.
        QTest::newRow("three mask lines give the group title")
            << none << QByteArray(R"({"masks":[{},{"name":"x"},{"name":"y"}]})") << "Masks";
        QTest::newRow("adding a spot") << none << QByteArray(R"({"spots":[{}]})") << "Add Spot Removal";
        QTest::newRow("deleting a spot") << QByteArray(R"({"spots":[{},{}]})") << QByteArray(R"({"spots":[{}]})")
                                         << "Delete Spot Removal";
        // The number of spots stays at one, so this is an update and neither an addition nor a
        // deletion.
        QTest::newRow("moving a spot") << QByteArray(R"({"spots":[{}]})") << QByteArray(R"({"spots":[{"center":[0.2,0.2]}]})")
                                       << "Update Spot Removal";
    }
    void titles()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, title);
        QCOMPARE(describeChange(read(before), read(after)), title);
    }

    void equalSettingsHaveNoTitle()
    {
        const DevelopSettings s = read(R"({"exposure":1,"masks":[{}]})");
        // The result must be a null string, not merely an empty one, and this holds for edited
        // records as well as for default ones.
        QVERIFY(describeChange(s, s).isNull());
        QVERIFY(describeChange(DevelopSettings(), DevelopSettings()).isNull());
    }

    void differenceWithoutLineIsSettings()
    {
        DevelopSettings after;
        // The process version makes the records unequal but has no line of its own, so the general
        // word must appear instead of an empty title.
        after.processVersion = 2;
        QCOMPARE(describeChange(DevelopSettings(), after), QStringLiteral("Settings"));
    }

    void orientationsOutsideTheQuarterTurns_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("title");
        // 450 - 0 = 450, which is 90 modulo 360, so a full extra turn does not matter.
        QTest::newRow("450 after 0 is a right turn") << 0 << 450 << "Rotate Right";
        // The plain difference, -4294967295, does not fit in an int. Modulo 360 it is 105, and the
        // opposite row gives 255; neither is 90 or 270, so both end in the title for a half turn.
        QTest::newRow("lowest int after highest int does not overflow")
            << std::numeric_limits<int>::max() << std::numeric_limits<int>::min() << "Rotate 180\u00B0";
        QTest::newRow("highest int after lowest int does not overflow")
            << std::numeric_limits<int>::min() << std::numeric_limits<int>::max() << "Rotate 180\u00B0";
    }
    void orientationsOutsideTheQuarterTurns()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, title);
        DevelopSettings b;
        // The field is set directly so that the reader has no say in which orientations reach
        // describeChange.
        b.crop.orientation = before;
        DevelopSettings a;
        a.crop.orientation = after;
        QCOMPARE(describeChange(b, a), title);
    }

    void presetWhiteBalance_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        // The first column is the numeric value of the enumeration, so reordering WhiteBalanceMode
        // breaks these rows.
        QTest::newRow("as shot") << 0 << 5500.0 << 0.0;
        QTest::newRow("auto") << 1 << 5500.0 << 0.0;
        QTest::newRow("daylight") << 2 << 5500.0 << 10.0;
        QTest::newRow("cloudy") << 3 << 6500.0 << 10.0;
        QTest::newRow("shade") << 4 << 7500.0 << 10.0;
        QTest::newRow("tungsten") << 5 << 2850.0 << 0.0;
        QTest::newRow("fluorescent") << 6 << 3800.0 << 21.0;
        QTest::newRow("flash") << 7 << 5500.0 << 0.0;
        QTest::newRow("custom") << 8 << 5500.0 << 0.0;
        // A mode that is not in the table gets 5500 and 0, the same numbers as the as-shot row.
        QTest::newRow("value outside the table") << 42 << 5500.0 << 0.0;
    }
    void presetWhiteBalance()
    {
        QFETCH(int, mode);
        QFETCH(double, temperature);
        QFETCH(double, tint);
        // The namespace is spelled out because this slot has the same name and would otherwise
        // hide the function under test.
        const WhiteBalanceValue value = pk::develop::presetWhiteBalance(WhiteBalanceMode(mode));
        QCOMPARE(value.temperature, temperature);
        QCOMPARE(value.tint, tint);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it, as the next line does.
PK_TEST_CLASS(ChangeTitlesTest)
#include "tst_changetitles.moc"
