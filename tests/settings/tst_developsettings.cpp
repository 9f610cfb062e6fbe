// The develop-settings record: defaults, equality rules, copies and moves,
// value texts, change lines and settings groups.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace pk::develop;

namespace {

// Builds a record with one mask of one radial component. Two results differ only in the centre, so
// comparing them tests the comparison of that point.
DevelopSettings withMask(const QPointF &center)
{
    DevelopSettings s;
    Mask mask;
    MaskComponent component;
    component.shape = MaskShape::Radial;
    component.center = center;
    mask.components.append(component);
    s.masks.append(mask);
    return s;
}

} // namespace

// Works through the record from the inside out: defaults and loading first, then equality, copying
// and moving, and finally the texts that history titles are made of. Expected records are mostly
// checked with the record's own equality or its compact stored form, so a fault in either shows up
// in several tests at once. The text helpers are called with key tables and plain string lists,
// without describeChange.
class DevelopSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsOfPlainAndRawPhotos()
    {
        QVERIFY(DevelopSettings() == DevelopSettings::defaults(false));
        DevelopSettings raw = DevelopSettings::defaults(true);
        QCOMPARE(raw.detail.sharpenAmount, 40.0);
        QCOMPARE(raw.detail.colorNoise, 25.0);
        // The raw defaults must differ first, otherwise the equality after the two resets below
        // would prove nothing.
        QVERIFY(!(raw == DevelopSettings()));
        // Only sharpening amount and colour noise differ from the plain record.
        raw.detail.sharpenAmount = 0.0;
        raw.detail.colorNoise = 0.0;
        // Equality after resetting two fields shows that no third field differs; a new raw default
        // has to be reset here as well.
        QVERIFY(raw == DevelopSettings());
    }

    void differsFromDefaults_data()
    {
        // Selects the change made to the starting record: 0 none, 1 an exposure value, 2 an added
        // spot.
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("settingsRaw");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("differs");
        QTest::newRow("raw defaults of a raw photo") << 0 << true << true << false;
        // The comparison is with the defaults for the photo's kind. A plain record has sharpening
        // 0 where a raw photo starts at 40, so it counts as edited though nobody touched it.
        QTest::newRow("plain record of a raw photo") << 0 << false << true << true;
        QTest::newRow("plain record of a plain photo") << 0 << false << false << false;
        QTest::newRow("raw defaults of a plain photo") << 0 << true << false << true;
        QTest::newRow("exposure edit of a plain photo") << 1 << false << false << true;
        QTest::newRow("added spot of a raw photo") << 2 << true << true << true;
    }
    void differsFromDefaults()
    {
        QFETCH(int, edit);
        QFETCH(bool, settingsRaw);
        QFETCH(bool, raw);
        QFETCH(bool, differs);
        // The record's kind and the photo's kind are separate inputs, which allows the two
        // mismatched rows.
        DevelopSettings s = DevelopSettings::defaults(settingsRaw);
        if (edit == 1)
            s.exposure = 0.25;
        if (edit == 2)
            s.spots.append(Spot());
        // Qualified because the slot of the same name hides the function.
        QCOMPARE(pk::develop::differsFromDefaults(s, raw), differs);
    }

    void loadStoredSettings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("expected"); // compact stored form of the result
        // Keys come out in sorted order because QJsonObject keeps them sorted, so the expected
        // texts must be written that way too.
        QTest::newRow("empty bytes give raw defaults") << QByteArray() << true
                                                       << QByteArray(R"({"detail":{"colorNoise":25,"sharpenAmount":40},"processVersion":1})");
        QTest::newRow("empty bytes give plain defaults") << QByteArray() << false
                                                         << QByteArray(R"({"processVersion":1})");
        // Valid JSON that is not an object is treated like missing data and gives the defaults for
        // the photo's kind.
        QTest::newRow("json array gives raw defaults") << QByteArray("[1,2]") << true
                                                       << QByteArray(R"({"detail":{"colorNoise":25,"sharpenAmount":40},"processVersion":1})");
        QTest::newRow("text that is not json gives raw defaults") << QByteArray("exposure=1") << true
                                                                  << QByteArray(R"({"detail":{"colorNoise":25,"sharpenAmount":40},"processVersion":1})");
        // An empty object is a stored record, not a missing one. Absent keys therefore mean plain
        // values, and the raw sharpening of 40 must not come back.
        QTest::newRow("empty object is the plain record even for raw") << QByteArray("{}") << true
                                                                        << QByteArray(R"({"processVersion":1})");
        // The text is a well-formed object with exposure 1.5, so parsing it would show that value
        // in the result. The padding alone is as long as the limit, and the rest pushes the text
        // over it.
        QByteArray huge = "{\"exposure\":1.5,\"pad\":\"";
        huge.append(QByteArray(pk::develop::kMaxSettingsJsonBytes, 'x'));
        huge.append("\"}");
        QTest::newRow("text over 64 MiB is not parsed and gives raw defaults")
            << huge << true << QByteArray(R"({"detail":{"colorNoise":25,"sharpenAmount":40},"processVersion":1})");
        // Exposure 9 is cut to the upper bound 5 and the unknown key foo disappears; neither makes
        // the loader fall back to defaults.
        QTest::newRow("object read leniently, clamped") << QByteArray(R"({"exposure":9,"foo":1})") << false
                                                        << QByteArray(R"({"exposure":5,"processVersion":1})");
    }
    void loadStoredSettings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, raw);
        QFETCH(QByteArray, expected);
        const DevelopSettings s = pk::develop::loadStoredSettings(stored, raw);
        QCOMPARE(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact), expected);
    }

    void positionsCompareTolerantlyCurvesExactly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");
        // kind 0: mask center x; 1: spot source y; 2: tone-curve point; 3: brush dab x
        QTest::newRow("mask centre 1e-15 apart is equal") << 0 << 0.5 << 0.5 + 1e-15 << true;
        // At 0.5 a gap of 1e-15 is accepted and one of 1e-9 is not, so the tolerance absorbs
        // rounding noise but not a real move.
        QTest::newRow("mask centre 1e-9 apart differs") << 0 << 0.5 << 0.5 + 1e-9 << false;
        // A purely relative tolerance shrinks to nothing at 0, so values near zero need an
        // absolute limit: 1e-13 passes and 1e-11 does not.
        QTest::newRow("mask centre near zero within 1e-12 is equal") << 0 << 0.0 << 1e-13 << true;
        QTest::newRow("mask centre near zero beyond 1e-12 differs") << 0 << 0.0 << 1e-11 << false;
        QTest::newRow("spot source 1e-15 apart is equal") << 1 << 0.5 << 0.5 + 1e-15 << true;
        // 0.5 + 1e-15 is a different double from 0.5, and curve points are compared exactly. Using
        // QPointF's own tolerant equality for them would make this row fail.
        QTest::newRow("curve point 1e-15 apart differs") << 2 << 0.5 << 0.5 + 1e-15 << false;
        QTest::newRow("curve points the same are equal") << 2 << 0.5 << 0.5 << true;
        QTest::newRow("brush dab x 1e-15 apart differs") << 3 << 0.5 << 0.5 + 1e-15 << false;
    }
    void positionsCompareTolerantlyCurvesExactly()
    {
        QFETCH(int, kind);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        // Builds the whole record for one value, so a and b differ in a single coordinate and the
        // other fields cannot affect the result.
        const auto make = [kind](double v) {
            DevelopSettings s;
            if (kind == 0) {
                s = withMask(QPointF(v, 0.5));
            } else if (kind == 1) {
                Spot spot;
                spot.source = QPointF(0.6, v);
                s.spots.append(spot);
            } else if (kind == 2) {
                // The tested value is the x of the middle point; the end points stay the same on
                // both sides.
                s.toneCurve.rgb = {QPointF(0, 0), QPointF(v, 0.4), QPointF(1, 1)};
            } else {
                s = withMask(QPointF(0.5, 0.5));
                BrushDab dab;
                dab.x = v;
                s.masks[0].components[0].dabs.append(dab);
            }
            return s;
        };
        QCOMPARE(make(a) == make(b), equal);
        // Equality has to give the same answer in both directions.
        QCOMPARE(make(b) == make(a), equal);
    }

    void nanIsNeverEqual()
    {
        DevelopSettings s;
        s.detail.luminanceContrast = std::numeric_limits<double>::quiet_NaN();
        // Even the same object is unequal to itself, so the comparison must not return early when
        // both sides have one address.
        QVERIFY(!(s == s));
        DevelopSettings m = withMask(QPointF(0.5, 0.5));
        m.masks[0].adjust.clarity = std::numeric_limits<double>::quiet_NaN();
        // The mask list is shared with itself, but the copy detached below is not.
        DevelopSettings other = m;
        // While two QLists share their data they compare equal without a look at the elements, and
        // the NaN would go unnoticed. Detaching gives the copy its own data and forces the
        // comparison of elements.
        other.masks.detach();
        QVERIFY(!(m == other));
    }

    void copiesShareAndMovesEmpty()
    {
        DevelopSettings s = withMask(QPointF(0.3, 0.3));
        s.toneCurve.rgb = {QPointF(0, 0), QPointF(1, 1)};
        s.toneCurve.blue = {QPointF(0, 0.1), QPointF(1, 0.9)};
        s.spots.append(Spot());
        s.exposure = 1.5;
        const DevelopSettings copy = s;
        // Equal data pointers show that the copy shares the list instead of duplicating it.
        // constData is used because the non-const data() would detach and change the very thing
        // being tested.
        QCOMPARE(copy.masks.constData(), s.masks.constData());
        QCOMPARE(copy.toneCurve.rgb.constData(), s.toneCurve.rgb.constData());
        QVERIFY(copy == s);

        // From here on s is read on purpose after the move: its lists must be empty, while plain
        // numbers such as exposure are copied and keep their value.
        DevelopSettings moved(std::move(s));
        QVERIFY(moved == copy);
        QVERIFY(s.masks.isEmpty()); // NOLINT: the moved-from state is the contract
        QVERIFY(s.spots.isEmpty());
        QVERIFY(s.toneCurve.rgb.isEmpty());
        QVERIFY(s.toneCurve.blue.isEmpty());
        QCOMPARE(s.exposure, 1.5);

        DevelopSettings target;
        // Move assignment has to follow the same contract as the move constructor above.
        target = std::move(moved);
        QVERIFY(target == copy);
        QVERIFY(moved.masks.isEmpty());
        QVERIFY(moved.toneCurve.rgb.isEmpty());
        QCOMPARE(moved.exposure, 1.5);
    }

    void componentRecordsCompare()
    {
        Crop a;
        Crop b;
        QVERIFY(a == b);
        b.orientation = 90;
        QVERIFY(!(a == b));
        ToneCurve c;
        ToneCurve d;
        // An absent curve and an explicit straight line from (0,0) to (1,1) are different records,
        // although they describe the same mapping.
        d.red = {QPointF(0, 0), QPointF(1, 1)};
        QVERIFY(!(c == d));
        // The pipeline's "does this mask do anything" test ignores the hue.
        MaskAdjust adjust;
        adjust.colorHue = 200;
        MaskAdjust probe = adjust;
        // Clearing the hue in a copy first is how a caller ignores it; equality itself does
        // include the hue.
        probe.colorHue = 0;
        QVERIFY(probe == MaskAdjust());
    }

    void valueText_data()
    {
        QTest::addColumn<double>("value");
        // The lower bound of the field decides on the plus sign: fields that can go negative show
        // it, others do not.
        QTest::addColumn<double>("minimum");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("exposure 0.5 gets a plus sign") << 0.5 << -5.0 << 2 << "+0.50";
        QTest::newRow("temperature has no sign, minimum positive") << 5600.0 << 2000.0 << 0 << "5600";
        // The sign is settled after rounding, so a value that rounds to zero never appears as "-0"
        // or "+0.00".
        QTest::newRow("tiny negative contrast is 0") << -0.004 << -100.0 << 0 << "0";
        // With zero decimals 12.5 would be rounded to a whole number, so a visible fraction gets
        // one decimal. The -0.004 above still prints as 0 because one decimal shows nothing of it.
        QTest::newRow("fraction of a whole-number field shows one decimal") << 12.5 << -100.0 << 0 << "+12.5";
        QTest::newRow("-0.001 with two decimals is 0") << -0.001 << -5.0 << 2 << "0";
        QTest::newRow("0.001 with two decimals is 0 without sign") << 0.001 << -5.0 << 2 << "0";
        QTest::newRow("negative value keeps its minus") << -25.0 << -100.0 << 0 << "-25";
        QTest::newRow("zero is 0") << 0.0 << -100.0 << 0 << "0";
        QTest::newRow("crop angle with two decimals") << 1.5 << -45.0 << 2 << "+1.50";
        // Formatting must cope with values that are not finite, as equality lets a NaN count as a
        // change.
        QTest::newRow("NaN is shown, not converted") << std::numeric_limits<double>::quiet_NaN() << -5.0 << 2 << "nan";
        QTest::newRow("infinity is shown with its sign") << std::numeric_limits<double>::infinity() << -100.0 << 0 << "+inf";
    }
    void valueText()
    {
        QFETCH(double, value);
        QFETCH(double, minimum);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(pk::develop::valueText(value, minimum, decimals), text);
    }

    void numberAndFlagChangeLines()
    {
        DevelopSettings before;
        DevelopSettings after;
        after.exposure = 0.5;
        after.clarity = -20;
        after.temperature = 6500; // outside the rows asked for below
        QStringList lines;
        // The last two arguments limit which rows of the table are looked at. Exposure and clarity
        // lie within them, temperature does not, so its change to 6500 produces no line.
        appendNumberChanges(lines, before, after, globalKeys, QString(), 2, 13);
        QCOMPARE(lines, QStringList({"Exposure +0.50", "Clarity -20"}));

        lines.clear();
        HslBand band;
        HslBand changed;
        changed.hue = 10;
        // The prefix is put in front as it stands, so it has to bring its own trailing space.
        appendNumberChanges(lines, band, changed, hslBandKeys, QStringLiteral("Red "));
        QCOMPARE(lines, QStringList({"Red Hue +10"}));

        lines.clear();
        DevelopSettings nan;
        nan.contrast = std::numeric_limits<double>::quiet_NaN();
        // The same record is passed as before and after; the line appears only because NaN is
        // unequal to itself.
        appendNumberChanges(lines, nan, nan, globalKeys, QString(), 3, 4);
        QCOMPARE(lines.size(), 1); // a NaN always differs

        lines.clear();
        LensCorrections lens;
        LensCorrections lensOn;
        lensOn.removeChromaticAberration = true;
        appendFlagChanges(lines, lens, lensOn, lensFlags);
        appendFlagChanges(lines, lensOn, lens, lensFlags);
        // Equal records add nothing, so three calls leave two lines, the first for switching on
        // and the second for switching off.
        appendFlagChanges(lines, lens, lens, lensFlags);
        QCOMPARE(lines, QStringList({"Remove Chromatic Aberration On", "Remove Chromatic Aberration Off"}));
    }

    void groupChangeLines_data()
    {
        QTest::addColumn<QStringList>("group");
        QTest::addColumn<QStringList>("expected");
        // The list already holds an exposure line in each row, which must survive in first place
        // whether the group is kept or replaced.
        QTest::newRow("no lines add nothing") << QStringList() << QStringList({"Exposure +1.00"});
        QTest::newRow("two lines are kept") << QStringList({"A", "B"})
                                            << QStringList({"Exposure +1.00", "A", "B"});
        // Three is the point at which a group's lines give way to its title; the row above keeps
        // two.
        QTest::newRow("three lines become the title") << QStringList({"A", "B", "C"})
                                                      << QStringList({"Exposure +1.00", "HSL"});
    }
    void groupChangeLines()
    {
        QFETCH(QStringList, group);
        QFETCH(QStringList, expected);
        QStringList lines {QStringLiteral("Exposure +1.00")};
        appendGroupChanges(lines, group, QStringLiteral("HSL"));
        QCOMPARE(lines, expected);
    }

    void maskDisplayName_data()
    {
        QTest::addColumn<int>("shape"); // -1: no components
        QTest::addColumn<QString>("name");
        QTest::newRow("no components") << -1 << "Mask";
        QTest::newRow("linear") << 0 << "Linear Gradient";
        QTest::newRow("radial") << 1 << "Radial Gradient";
        QTest::newRow("brush") << 2 << "Brush Mask";
        // A shape without a name gives an empty string, unlike a mask without components, which is
        // called "Mask".
        QTest::newRow("shape outside the table") << 7 << "";
    }
    void maskDisplayName()
    {
        QFETCH(int, shape);
        QFETCH(QString, name);
        Mask mask;
        if (shape >= 0) {
            MaskComponent first;
            first.shape = MaskShape(shape);
            MaskComponent second;
            second.shape = MaskShape::Brush;
            // The second component is always a brush, so the linear and radial rows fail if the
            // name is taken from any but the first.
            mask.components = {first, second};
        }
        QCOMPARE(pk::develop::maskDisplayName(mask), name);
    }

    void settingsGroupNames_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<QString>("name");
        QTest::newRow("white balance") << 0x0001 << "White Balance";
        QTest::newRow("treatment") << 0x0010 << "Treatment & B&W Mix";
        QTest::newRow("hsl") << 0x0020 << "HSL / Color";
        QTest::newRow("noise reduction") << 0x0100 << "Noise Reduction";
        QTest::newRow("spot removal") << 0x8000 << "Spot Removal";
        QTest::newRow("all sixteen") << 0xFFFF << "All Settings";
        // Labels exist for one flag or for the complete set; other combinations, like zero, give
        // an empty string.
        QTest::newRow("two flags have no label") << 0x0003 << "";
        QTest::newRow("zero has no label") << 0 << "";
    }
    void settingsGroupNames()
    {
        QFETCH(int, groups);
        QFETCH(QString, name);
        QCOMPARE(settingsGroupName(groups), name);
    }

    void allGroupsInOrder()
    {
        const QList<SettingsGroup> groups = allSettingsGroups();
        QCOMPARE(groups.size(), 16);
        QCOMPARE(groups.first(), SettingsGroup::WhiteBalance);
        QCOMPARE(groups.last(), SettingsGroup::SpotRemoval);
        int all = 0;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            // Strict ascent rules out duplicates as well as a wrong order.
            QVERIFY(i == 0 || int(groups[i]) > int(groups[i - 1]));
            QVERIFY(!settingsGroupName(groups[i]).isEmpty());
            all |= int(groups[i]);
        }
        // The sixteen values together must fill the low sixteen bits, so a group missing from the
        // list shows up as a gap here.
        QCOMPARE(all, 0xFFFF);
        QCOMPARE(settingsGroupName(SettingsGroup::Crop | SettingsGroup::Transform), QString());
    }

    void bandNames()
    {
        // The position in this list is the index into hsl and bwMix: the stored form writes
        // bwMix[4] as aqua and hsl[7] as magenta. Reordering the names would reassign stored
        // values to other bands.
        QCOMPARE(hslBandNames(), QStringList({"red", "orange", "yellow", "green", "aqua", "blue",
                                              "purple", "magenta"}));
    }
};

PK_TEST_CLASS(DevelopSettingsTest)
#include "tst_developsettings.moc"
