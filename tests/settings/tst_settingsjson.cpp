// The JSON writer of the develop settings: stored form, group patch, hash,
// schema text, and the seeded round trip through the reader.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace pk::develop;

namespace {

// QJsonObject keeps its keys sorted, so equal objects give identical bytes and can be compared as
// text.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads a reference file from the directory fixed at build time. It is opened without text
// translation, so line endings count in the comparison.
QByteArray golden(const char *name)
{
    QFile file(QStringLiteral(ORLENTA_TEST_DATA_DIR "/settings/") + QLatin1String(name));
    // The message is returned as if it were the content; the comparison then fails and prints the
    // name of the file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name;
    return file.readAll();
}

// The hash as defined: SHA-1 of Qt's compact text of the stored form with
// every number rounded to four decimals (halves away from zero, no -0).
QJsonValue canonical(const QJsonValue &value)
{
    if (value.isDouble()) {
        // For example 0.50004 becomes 5000.4, rounds to 5000 and returns as 0.5. std::round takes
        // halves away from zero, so 0.00005 becomes 0.0001.
        double rounded = std::round(value.toDouble() * 10000.0) / 10000.0;
        // The largest double times 10000 is infinite, and Qt would write that as null; such a
        // number keeps its unrounded value.
        if (!std::isfinite(rounded)) // too large to scale: kept, never null
            rounded = value.toDouble();
        // -0.00004 rounds to -0.0, which equals 0.0 and is replaced by it, so the sign cannot
        // reach the text.
        return QJsonValue(rounded == 0.0 ? 0.0 : rounded);
    }
    if (value.isArray()) {
        QJsonArray out;
        // Nested arrays and objects go through the same function, so points inside curves and dabs
        // inside masks are rounded as well.
        for (const QJsonValue &element : value.toArray())
            out.append(canonical(element));
        return out;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), canonical(it.value()));
        return out;
    }
    // Strings and booleans pass through unchanged.
    return value;
}

// A second, slower way to the same hash, built from Qt's own writer. Tests compare
// DevelopSettings::hash() with it, so the two must not share code beyond toJson.
QByteArray referenceHash(const DevelopSettings &s)
{
    const QByteArray text = QJsonDocument(canonical(s.toJson()).toObject()).toJson(QJsonDocument::Compact);
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A random record within every valid range, for round trips.
class RandomSettings
{
public:
    // The same seed gives the same sequence of records, which makes a failing round repeatable. An
    // added or removed draw shifts what follows it.
    explicit RandomSettings(quint32 seed) : m_random(seed) {}

    DevelopSettings make()
    {
        DevelopSettings s;
        s.treatment = Treatment(m_random.bounded(2));
        // The bound is the number of modes, 0 to 8; a new mode needs a larger bound to be drawn at
        // all.
        s.whiteBalance = WhiteBalanceMode(m_random.bounded(9));
        // Fields are filled from the key tables, so a number added to a table is covered here
        // without further work.
        numbers(s, globalKeys);
        numbers(s.toneCurve, toneCurveKeys);
        // The loop variable hides the member function of the same name, hence the explicit this.
        for (PointCurve *curve : {&s.toneCurve.rgb, &s.toneCurve.red, &s.toneCurve.green, &s.toneCurve.blue})
            *curve = this->curve();
        for (HslBand &band : s.hsl)
            numbers(band, hslBandKeys);
        for (double &mix : s.bwMix)
            mix = maybe(-100, 100, 0);
        for (ColorWheel *wheel : {&s.colorGrading.shadows, &s.colorGrading.midtones,
                                  &s.colorGrading.highlights, &s.colorGrading.global})
            numbers(*wheel, colorWheelKeys);
        numbers(s.colorGrading, colorGradingKeys);
        numbers(s.detail, detailKeys);
        numbers(s.lens, lensKeys);
        flags(s.lens, lensFlags);
        numbers(s.transform, transformKeys);
        flags(s.transform, transformFlags);
        // Orientation is an int without a key row here, so it is drawn by hand as 0, 90, 180 or
        // 270.
        s.crop.orientation = 90 * int(m_random.bounded(4));
        numbers(s.crop, cropKeys);
        flags(s.crop, cropFlags);
        s.effects.vignetteStyle = VignetteStyle(m_random.bounded(3));
        numbers(s.effects, effectsKeys);
        numbers(s.calibration, calibrationKeys);
        const int masks = int(m_random.bounded(4));
        for (int i = 0; i < masks; ++i)
            s.masks.append(mask(i));
        const int spots = int(m_random.bounded(4));
        for (int i = 0; i < spots; ++i) {
            Spot spot;
            // Leaving out the id in about half the spots covers both the written and the omitted
            // form.
            if (coin())
                spot.id = QStringLiteral("spot-%1").arg(i);
            spot.mode = SpotMode(m_random.bounded(2));
            // Positions may lie outside the picture, from -1 to 2, and not just between 0 and 1.
            spot.center = point(-1, 2, spot.center);
            spot.source = point(-1, 2, spot.source);
            numbers(spot, spotKeys);
            s.spots.append(spot);
        }
        return s;
    }

private:
    bool coin() { return m_random.bounded(2) == 0; }

    // Half the time the field keeps its value, else a value from the range,
    // sometimes a bound, sometimes a negative zero.
    double maybe(double minimum, double maximum, double current)
    {
        // Of eight equally likely cases four keep the value, so many fields stay at their defaults
        // and the omission of defaults is tested along with the writing.
        switch (m_random.bounded(8)) {
        case 0: case 1: case 2: case 3: return current;
        case 4: return minimum;
        case 5: return maximum;
        // Negative zero is used only when zero is in range; for a field that starts at 2000, say,
        // the minimum is returned instead.
        case 6: return minimum <= 0 && maximum >= 0 ? -0.0 : minimum;
        default: return minimum + (maximum - minimum) * m_random.generateDouble();
        }
    }

    QPointF point(double minimum, double maximum, const QPointF &current)
    {
        return QPointF(maybe(minimum, maximum, current.x()), maybe(minimum, maximum, current.y()));
    }

    PointCurve curve()
    {
        PointCurve points;
        if (coin())
            return points;
        // Gives two to six points; the empty curve was handled above.
        const int count = 2 + int(m_random.bounded(5));
        for (int i = 0; i < count; ++i)
            points.append(QPointF(m_random.generateDouble(), m_random.generateDouble()));
        // The points are ordered by x, as in the curves written by hand in these tests; y is left
        // free to rise or fall.
        std::stable_sort(points.begin(), points.end(),
                         [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        return points;
    }

    // Works for any record type: each row holds a member pointer along with the range, and
    // record.*row.field reads and writes that member.
    template <class Record, size_t N>
    void numbers(Record &record, const std::array<SettingKey<Record>, N> &table)
    {
        for (const auto &row : table)
            record.*row.field = maybe(row.minimum, row.maximum, record.*row.field);
    }

    // The counterpart for booleans. A flag is drawn afresh and does not keep its default the way
    // numbers often do.
    template <class Record, size_t N>
    void flags(Record &record, const std::array<FlagKey<Record>, N> &table)
    {
        for (const auto &row : table)
            record.*row.field = coin();
    }

    Mask mask(int index)
    {
        Mask mask;
        if (coin())
            mask.id = QStringLiteral("mask-%1").arg(index);
        // The quotes in the name make the writer escape them and the reader undo it.
        if (coin())
            mask.name = QStringLiteral("Sky \"%1\"").arg(index);
        flags(mask, maskFlags);
        numbers(mask, maskKeys);
        numbers(mask.adjust, maskAdjustKeys);
        const int components = int(m_random.bounded(4));
        for (int j = 0; j < components; ++j) {
            MaskComponent component;
            component.shape = MaskShape(m_random.bounded(3));
            component.combine = MaskCombine(m_random.bounded(3));
            component.p0 = point(-10, 10, component.p0);
            component.p1 = point(-10, 10, component.p1);
            component.center = point(-10, 10, component.center);
            numbers(component, maskComponentKeys);
            flags(component, maskComponentFlags);
            // Dabs are added whatever the shape, so the round trip also covers linear and radial
            // components that carry dabs.
            const int dabs = int(m_random.bounded(4));
            for (int k = 0; k < dabs; ++k) {
                BrushDab dab;
                numbers(dab, brushDabKeys);
                flags(dab, brushDabFlags);
                component.dabs.append(dab);
            }
            mask.components.append(component);
        }
        return mask;
    }

    // One generator serves every helper, so the order of calls is part of what a seed means.
    QRandomGenerator m_random;
};

} // namespace

// Checks the writer from three sides. Fixed texts pin the sparse stored form and the group
// patches, random records are written and read back, and the hash is compared with a reference
// built from Qt's text and with literal digests. The random records come from RandomSettings with
// fixed seeds.
class SettingsJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedForm_data()
    {
        // The number picks the case in storedForm that edits a default record; the rows need not
        // be in numeric order.
        QTest::addColumn<int>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("default record is process version alone") << 0 << QByteArray(R"({"processVersion":1})");
        // Values are left out by comparison with the plain defaults, not the raw ones, so raw
        // defaults are written in full and do not depend on the photo when read.
        QTest::newRow("raw defaults keep raw sharpening and noise")
            << 1 << QByteArray(R"({"detail":{"colorNoise":25,"sharpenAmount":40},"processVersion":1})");
        // Members are left out one by one: top and bottom moved and are written, left and right
        // did not and are missing.
        QTest::newRow("exposure, master curve and crop rectangle")
            << 2 << QByteArray(R"({"crop":{"bottom":0.9,"enabled":true,"top":0.1},"exposure":0.5,"processVersion":1,"toneCurve":{"rgb":[[0,0],[0.25,0.2],[0.75,0.8],[1,1]]}})");
        // Contrast, tint and the mask's exposure hold -0.0, equal to their default 0, and are
        // omitted. Point p0 differs from its default, so it is written, but without the minus
        // sign.
        QTest::newRow("negative zero is written as 0, -5 stays -5")
            << 3 << QByteArray(R"({"exposure":-5,"masks":[{"components":[{"p0":[0,0],"shape":"linear"}]}],"processVersion":1})");
        // The names of value 0 are normally omitted as defaults. They appear here because the
        // stored numbers 42, -3 and 9 are not the default values.
        QTest::newRow("enumeration outside its table is written as value 0")
            << 4 << QByteArray(R"({"effects":{"vignetteStyle":"highlightpriority"},"processVersion":1,"treatment":"color","whiteBalance":"asshot"})");
        // Some members are written even at their defaults: the shape of a component and the
        // radius, x and y of a dab. A default mask shrinks to {}, yet keeps its place in the list.
        QTest::newRow("element defaults: mask {}, component shape, dab position and size")
            << 5 << QByteArray(R"({"masks":[{"components":[{"shape":"linear"},{"dabs":[{"radius":0.02,"x":0,"y":0}],"shape":"brush"}]},{}],"processVersion":1})");
        // A number that is not finite falls back to its default: the spot's centre becomes
        // [0.5,0.5] and the dab's x becomes 0. Where a default would be omitted, as with exposure,
        // the key vanishes.
        QTest::newRow("non-finite numbers never reach the text")
            << 6 << QByteArray(R"({"masks":[{"components":[{"dabs":[{"radius":0.02,"x":0,"y":0.5}],"shape":"brush"}]}],"processVersion":1,"spots":[{"center":[0.5,0.5],"radius":0.01,"source":[0.6,0.5]}]})");
        QTest::newRow("hsl band, bw mix, wheel and spot members")
            << 7 << QByteArray(R"({"bwMix":{"aqua":-25},"colorGrading":{"blending":70,"shadows":{"hue":30}},"hsl":{"magenta":{"luminance":12}},"processVersion":1,"spots":[{"center":[0.2,0.3],"feather":10,"id":"s1","mode":"clone","radius":0.05,"source":[0.6,0.5]}]})");
        // Temperature 5500 and tint 0 are defaults, yet a mode other than as-shot brings them into
        // the text.
        QTest::newRow("named white balance keeps its numbers")
            << 9 << QByteArray(R"({"processVersion":1,"temperature":5500,"tint":0,"whiteBalance":"daylight"})");
        QTest::newRow("crop orientation, flags and lens flag")
            << 8 << QByteArray(R"({"crop":{"flipVertical":true,"orientation":270},"lens":{"defringeGreenHueHigh":65,"removeChromaticAberration":true},"processVersion":1,"transform":{"constrainCrop":true,"scale":120}})");
    }
    void storedForm()
    {
        QFETCH(int, edit);
        QFETCH(QByteArray, expected);
        DevelopSettings s;
        switch (edit) {
        case 1:
            s = DevelopSettings::defaults(true);
            break;
        case 2:
            s.exposure = 0.5;
            s.toneCurve.rgb = {QPointF(0, 0), QPointF(0.25, 0.2), QPointF(0.75, 0.8), QPointF(1, 1)};
            s.crop.enabled = true;
            s.crop.top = 0.1;
            s.crop.bottom = 0.9;
            break;
        case 3: {
            s.exposure = -5;
            s.contrast = -0.0;
            s.tint = -0.0;
            Mask mask;
            MaskComponent component;
            // The point must differ from the default for p0, or it would be omitted and the sign
            // of zero never tested.
            component.p0 = QPointF(-0.0, -0.0);
            mask.components.append(component);
            mask.adjust.exposure = -0.0;
            s.masks.append(mask);
            break;
        }
        case 4:
            s.whiteBalance = WhiteBalanceMode(42);
            s.treatment = Treatment(-3);
            s.effects.vignetteStyle = VignetteStyle(9);
            break;
        case 5: {
            Mask mask;
            mask.components.append(MaskComponent());
            MaskComponent brush;
            brush.shape = MaskShape::Brush;
            brush.dabs.append(BrushDab());
            mask.components.append(brush);
            // The second, untouched mask shows the shortest form next to a filled one.
            s.masks = {mask, Mask()};
            break;
        }
        case 6: {
            s.exposure = kNaN;
            s.temperature = kInf;
            s.bwMix[2] = -kInf;
            s.toneCurve.shadowSplit = kNaN;
            Mask mask;
            mask.amount = kNaN;
            mask.adjust.clarity = kInf;
            MaskComponent brush;
            brush.shape = MaskShape::Brush;
            // One bad coordinate drops the whole point back to its default, so the component's
            // centre does not appear in the text.
            brush.center = QPointF(kNaN, 0.5);
            BrushDab dab;
            dab.x = kNaN;
            dab.y = 0.5;
            dab.feather = kInf;
            brush.dabs.append(dab);
            mask.components.append(brush);
            s.masks.append(mask);
            Spot spot;
            spot.center = QPointF(kNaN, kInf);
            spot.opacity = kNaN;
            s.spots.append(spot);
            break;
        }
        case 7: {
            // Index 4 is aqua and index 7, used for hsl below, is magenta, in the order of
            // hslBandNames.
            s.bwMix[4] = -25;
            s.colorGrading.blending = 70;
            s.colorGrading.shadows.hue = 30;
            s.hsl[7].luminance = 12;
            Spot spot;
            spot.id = QStringLiteral("s1");
            spot.mode = SpotMode::Clone;
            spot.center = QPointF(0.2, 0.3);
            spot.radius = 0.05;
            spot.feather = 10;
            s.spots.append(spot);
            break;
        }
        case 8:
            s.crop.orientation = 270;
            s.crop.flipVertical = true;
            s.lens.removeChromaticAberration = true;
            s.lens.defringeGreenHueHigh = 65;
            s.transform.constrainCrop = true;
            s.transform.scale = 120;
            break;
        case 9:
            s.whiteBalance = WhiteBalanceMode::Daylight;
            break;
        default:
            break;
        }
        QCOMPARE(compact(s.toJson()), expected);
    }

    void groupPatch_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<QByteArray>("expected");
        // Unlike the stored form, a patch also writes defaults. Applied to a photo with contrast
        // 30, it has to set 0, which a missing key could not do.
        QTest::newRow("basic tone writes its six numbers, zeros included")
            << 0x2 << QByteArray(R"({"blacks":0,"contrast":0,"exposure":0.5,"highlights":0,"processVersion":1,"shadows":0,"whites":0})");
        // Noise reduction lives in the same detail object. Its raw value colorNoise 25 must stay
        // out, or pasting sharpening would change noise too.
        QTest::newRow("sharpening writes its four detail members only")
            << 0x80 << QByteArray(R"({"detail":{"sharpenAmount":40,"sharpenDetail":25,"sharpenMasking":0,"sharpenRadius":1},"processVersion":1})");
        // The empty array is what removes the target's masks when the patch is applied; without
        // the key they would remain.
        QTest::newRow("masks without masks is an empty array")
            << 0x4000 << QByteArray(R"({"masks":[],"processVersion":1})");
        QTest::newRow("white balance writes mode and numbers")
            << 0x1 << QByteArray(R"({"processVersion":1,"temperature":5500,"tint":0,"whiteBalance":"asshot"})");
        QTest::newRow("treatment writes every band of the mix")
            << 0x10 << QByteArray(R"({"bwMix":{"aqua":0,"blue":0,"green":0,"magenta":0,"orange":0,"purple":0,"red":0,"yellow":0},"processVersion":1,"treatment":"color"})");
        QTest::newRow("no group is process version alone") << 0 << QByteArray(R"({"processVersion":1})");
    }
    void groupPatch()
    {
        QFETCH(int, groups);
        QFETCH(QByteArray, expected);
        // Raw defaults with an exposure edit give some groups values that must appear and others
        // values that must not leak into the patch.
        DevelopSettings s = DevelopSettings::defaults(true);
        s.exposure = 0.5;
        QCOMPARE(compact(s.toSparseJson(groups)), expected);
        // The int and the flag-set overload have to agree.
        QCOMPARE(compact(s.toSparseJson(SettingsGroups::fromInt(groups))), expected);
    }

    void groupPatchOfEveryGroupMatchesGolden()
    {
        // All sixteen groups of a default record list each key a patch can contain, so a new key
        // or changed default needs a new golden file.
        const QByteArray text = QJsonDocument(DevelopSettings().toSparseJson(0xFFFF)).toJson(QJsonDocument::Indented);
        QCOMPARE(text, golden("all_groups_defaults.json"));
    }

    // Applying the patch of one group makes that group equal to the source's
    // and leaves every other group as it was.
    void groupPatchCarriesExactlyItsGroup_data()
    {
        QTest::addColumn<int>("group");
        // Rows are made from the list of groups and named after their labels, so a new group is
        // tested without an edit here.
        for (SettingsGroup group : allSettingsGroups())
            QTest::newRow(qPrintable(settingsGroupName(group))) << int(group);
    }
    void groupPatchCarriesExactlyItsGroup()
    {
        QFETCH(int, group);
        // The group number goes into the seed, which gives each row its own repeatable records.
        RandomSettings random(quint32(group) * 7919u);
        for (int round = 0; round < 20; ++round) {
            const DevelopSettings source = random.make();
            const DevelopSettings target = random.make();
            QStringList problems;
            const DevelopSettings patched =
                DevelopSettings::applyJson(target, source.toSparseJson(group), &problems, false);
            // The reader must accept whatever the patch writer produces without a single
            // complaint.
            QCOMPARE(problems, QStringList());
            // Patch every other group from the target: the result must then be
            // the source's group over the target's everything else.
            const DevelopSettings expected = DevelopSettings::applyJson(
                source, target.toSparseJson(0xFFFF & ~group), nullptr, false);
            // Both routes must meet: the source's group laid over the target, and the target's
            // other groups laid over the source. For group 0x2 the second route patches 0xFFFD.
            // The text is printed on failure.
            QVERIFY2(patched == expected, compact(patched.toJson()).constData());
            // And only the chosen group moved.
            const DevelopSettings back =
                DevelopSettings::applyJson(patched, target.toSparseJson(group), nullptr, false);
            // Putting the target's own group back must restore the target exactly, which would
            // fail if the first patch had touched another group.
            QVERIFY(back == target);
        }
    }

    void seededRoundTrip()
    {
        RandomSettings random(20261214u);
        for (int round = 0; round < 300; ++round) {
            const DevelopSettings s = random.make();
            const QByteArray text = compact(s.toJson());
            QStringList problems;
            const DevelopSettings read =
                DevelopSettings::fromJson(QJsonDocument::fromJson(text).object(), &problems, false);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            // The generator also yields -0.0, which is written as 0; the records still match
            // because the two compare equal.
            QVERIFY2(read == s, text.constData());
            // Writing what was read must give the same bytes, so saving an unchanged record does
            // not alter its text.
            QCOMPARE(compact(read.toJson()), text);
            QCOMPARE(read.hash(), s.hash());
            // The comparison with the reference runs on full random records, beyond the single
            // numbers of the edge table below.
            QCOMPARE(s.hash(), referenceHash(s));
        }
    }

    // Names with characters that need escaping and numbers at the edges of
    // Qt's integer and exponent forms hash as Qt's own text would.
    void hashMatchesQtTextAtTheEdges_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("name");
        // Covers the quote, the backslash, controls with a short escape, controls without one, and
        // the slash.
        QTest::newRow("quote, backslash and controls") << 0.5 << QString::fromUtf8("a\"b\\c\x01\x1f\x7f\b\f\n\r\t/");
        // Has characters that take two, three and four bytes in UTF-8; the last is a surrogate
        // pair in a QString.
        QTest::newRow("non-ASCII name") << 1.25 << QString::fromUtf8("Himmel \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80");
        // Half a surrogate pair is not valid Unicode, so the hash must treat it the way Qt's
        // writer does.
        QTest::newRow("lone surrogate") << 2.0 << QString(QChar(0xD800));
        QTest::newRow("tiny value") << 1e-7 << "x";
        QTest::newRow("large integral value") << 1e15 << "x";
        QTest::newRow("integral value written in full") << 5e15 << "x";
        // Above 2^53, about 9.007e15, doubles no longer hold every whole number; 5e15 in the row
        // before lies below that limit and this value above it.
        QTest::newRow("integral value past 2^53 in exponent form") << 9.1e15 << "x";
        QTest::newRow("integral value past 2^53") << 123456789012345678.0 << "x";
        // This is 2^63 - 1024, the largest double below 2^63 and so the last that fits in a signed
        // 64-bit integer; 2^63 itself, in the next row, does not.
        QTest::newRow("just below 2^63") << 9223372036854774784.0 << "x";
        QTest::newRow("2^63") << 9223372036854775808.0 << "x";
        QTest::newRow("below -2^63") << -9223372036854777856.0 << "x";
        QTest::newRow("-2^63") << -9223372036854775808.0 << "x";
        QTest::newRow("huge") << 1e300 << "x";
        // Scaling by 10000 overflows here, whereas 1e300 above only reaches 1e304, so the two rows
        // take different paths through the rounding.
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << "x";
        QTest::newRow("fraction past four decimals") << 0.123456789 << "x";
        QTest::newRow("one tenth") << 0.1 << "x";
        // 0.09999 scales to 999.9, rounds to 1000 and must give the same text as 0.1.
        QTest::newRow("just below one tenth") << 0.09999 << "x";
        QTest::newRow("minus one tenth") << -0.1 << "x";
        QTest::newRow("small fraction in exponent form") << 0.0001 << "x";
        QTest::newRow("sixteenths") << 0.0625 << "x";
        QTest::newRow("large value with a fraction") << 123456789.5 << "x";
        QTest::newRow("fifteen digits") << 99999999999.9999 << "x";
        QTest::newRow("sixteen digits") << 999999999999.9999 << "x";
    }
    void hashMatchesQtTextAtTheEdges()
    {
        QFETCH(double, number);
        QFETCH(QString, name);
        DevelopSettings s;
        s.exposure = number;
        Mask mask;
        mask.name = name;
        mask.id = name;
        mask.adjust.noise = number;
        s.masks.append(mask);
        Spot spot;
        // The negated y sends each number through the hash with the opposite sign as well.
        spot.center = QPointF(number, -number);
        s.spots.append(spot);
        // The fields are set directly, so numbers far outside their ranges reach the hash without
        // being clamped.
        QCOMPARE(s.hash(), referenceHash(s));
    }

    void hash_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("same");
        // 0.50004 scales to 5000.4 and rounds to 5000 like 0.5, while 0.5001 in the next row gives
        // 5001.
        QTest::newRow("0.5 and 0.50004 share a hash") << 0.5 << 0.50004 << true;
        QTest::newRow("0.5 and 0.5001 do not") << 0.5 << 0.5001 << false;
        // The two scale to 0.3 and -0.4; both round to zero, and the minus of the second must be
        // dropped.
        QTest::newRow("0.00003 and -0.00004 share a hash") << 0.00003 << -0.00004 << true;
        QTest::newRow("negative zero and zero share a hash") << -0.0 << 0.0 << true;
        QTest::newRow("halves round away from zero") << 0.00005 << 0.0001 << true;
        QTest::newRow("huge values stay apart") << 1e300 << -1e300 << false;
    }
    void hash()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, same);
        DevelopSettings first;
        first.exposure = a;
        DevelopSettings second;
        second.exposure = b;
        QCOMPARE(first.hash() == second.hash(), same);
        // A SHA-1 digest has 20 bytes, written as 40 hexadecimal digits.
        QCOMPARE(first.hash().size(), 40);
    }

    void hashIsSha1OfCanonicalText()
    {
        // The reference hash follows changes in toJson, but these literals do not. They fail when
        // the stored form of a default record or the rounding changes, and hashes computed earlier
        // would then no longer match.
        QCOMPARE(DevelopSettings().hash(), QByteArray("b71eef408205107e125213d71f7eef92e9941728"));
        DevelopSettings s;
        s.exposure = 0.50004;
        QCOMPARE(s.hash(), QByteArray("b3ef41ee1b003eacbce8ea7f7a562359193fa259"));
    }

    void schemaText()
    {
        const QByteArray text(settingsSchemaText);
        // The exact bytes are compared first; the size and line count below also catch a golden
        // file that was regenerated along with an unintended change.
        QCOMPARE(text, golden("schema.txt"));
        QCOMPARE(text.size(), 4444);
        QCOMPARE(text.count('\n'), 64);
        QVERIFY(text.endsWith('\n'));
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass the comparison with 0x80.
        for (char c : text)
            QVERIFY(uchar(c) < 0x80);
    }
};

PK_TEST_CLASS(SettingsJsonTest)
#include "tst_settingsjson.moc"
