// The slider, section and mask-slider tables read as tables, the point-curve
// presets and the relative Kelvin scale of the temperature slider.
#include "testmain.h"

#include "develop/settings/settingskeys.h"
#include "ui/develop/sliderdefs.h"

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <limits>

using pk::develop::DevelopSettings;
using pk::ui::SliderDef;

namespace {

// Every double member of a settings record that a slider can reach, as a
// flat list, so a test can tell which fields a setter touched.
QList<double> numbers(const DevelopSettings &s)
{
    // One getter call per table entry, in table order, so result[j] belongs to sliderDefs()[j].
    // setterWritesOnlyItsField depends on that matching index when it names the slider that moved.
    QList<double> all;
    for (const SliderDef &def : pk::ui::sliderDefs())
        all << def.get(s);
    return all;
}

// What a slider's key-table row says: its range and decimals, and how to
// write its field, so a test can see that the slider reads that very field.
struct KeyRowFacts
{
    // Stays false for an unknown table or key. Check it before using the rest: the range is then 0
    // to 0 and `write` is an empty std::function, which throws when called.
    bool found = false;
    double minimum = 0.0;
    double maximum = 0.0;
    // The black-and-white mix rows never set this, so for them the default of 0 is the value
    // compared with the slider's decimals.
    int decimals = 0;
    std::function<void(DevelopSettings &, double)> write;
};

// Each key table has its own Record type, so `write` bridges the gap: it takes the whole settings
// and returns a reference to the sub-record that row.field points into. That lets one KeyRowFacts
// type serve every table.
template <class Record, size_t N, class Write>
KeyRowFacts rowFacts(const std::array<pk::develop::SettingKey<Record>, N> &table, const QString &key, Write write)
{
    KeyRowFacts facts;
    for (const pk::develop::SettingKey<Record> &row : table) {
        if (key != QLatin1String(row.key))
            continue;
        facts.found = true;
        facts.minimum = row.minimum;
        facts.maximum = row.maximum;
        facts.decimals = row.decimals;
        // The closure outlives this call, so it captures the accessor and the member pointer by
        // value rather than the loop's `row`. For "curve.lights" it takes s.toneCurve and assigns
        // v to the member named by the "lights" row.
        facts.write = [write, field = row.field](DevelopSettings &s, double v) { write(s).*field = v; };
    }
    return facts;
}

// The row of a slider id: the part before the first dot names the table,
// the last part the row's key ("curve.lights" is toneCurveKeys' "lights",
// "hsl.hue.3" the band row "hue" of band 3, "bw.3" the B&W mix range).
KeyRowFacts rowOfSlider(const QString &id)
{
    using namespace pk::develop;
    // "hsl.hue.3" splits into "hsl", "hue" and "3", while "bw.3" gives only "bw" and "3". The
    // second part is therefore a key for most tables but a band number for the mix.
    const QStringList parts = id.split(QLatin1Char('.'));
    const QString table = parts.first();
    // An id without a dot yields a single part. The size check keeps at(1) in range, and the empty
    // key then goes through the ordinary lookup.
    const QString key = parts.size() > 1 ? parts.at(1) : QString();
    // The explicit reference return type matters here and in the accessors below: a plain lambda
    // would return a copy of the record, and the write could not reach `s`.
    if (table == QLatin1String("basic"))
        return rowFacts(globalKeys, key, [](DevelopSettings &s) -> DevelopSettings & { return s; });
    if (table == QLatin1String("curve"))
        return rowFacts(toneCurveKeys, key, [](DevelopSettings &s) -> ToneCurve & { return s.toneCurve; });
    if (table == QLatin1String("grading"))
        return rowFacts(colorGradingKeys, key, [](DevelopSettings &s) -> ColorGrading & { return s.colorGrading; });
    if (table == QLatin1String("detail"))
        return rowFacts(detailKeys, key, [](DevelopSettings &s) -> Detail & { return s.detail; });
    if (table == QLatin1String("lens"))
        return rowFacts(lensKeys, key, [](DevelopSettings &s) -> LensCorrections & { return s.lens; });
    if (table == QLatin1String("transform"))
        return rowFacts(transformKeys, key, [](DevelopSettings &s) -> Transform & { return s.transform; });
    if (table == QLatin1String("effects"))
        return rowFacts(effectsKeys, key, [](DevelopSettings &s) -> Effects & { return s.effects; });
    if (table == QLatin1String("calibration"))
        return rowFacts(calibrationKeys, key, [](DevelopSettings &s) -> Calibration & { return s.calibration; });
    if (table == QLatin1String("hsl")) {
        // The band is the third part: "hsl.hue.3" selects s.hsl[3]. value(2) gives an empty string
        // when that part is absent, which toInt turns into 0.
        const size_t band = size_t(parts.value(2).toInt());
        return rowFacts(hslBandKeys, key, [band](DevelopSettings &s) -> HslBand & { return s.hsl[band]; });
    }
    if (table == QLatin1String("bw")) {
        const size_t band = size_t(parts.value(1).toInt());
        // The mix has one shared range instead of a row per band, so the facts are filled in by
        // hand and there is no key to look up. "bw.3" writes s.bwMix[3].
        KeyRowFacts facts;
        facts.found = true;
        facts.minimum = bwMixRange.minimum;
        facts.maximum = bwMixRange.maximum;
        facts.write = [band](DevelopSettings &s, double v) { s.bwMix[band] = v; };
        return facts;
    }
    return {};
}

} // namespace

// Qt Test calls each _data slot first and then runs the slot of the same name once per row. A
// failed QVERIFY or QCOMPARE returns from the slot at once, so the loops below stop at their first
// bad entry, and an early check can guard the lines after it.
class TestSliderDefs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableHasItsEntriesInOrder_data()
    {
        // The rows pin the positions of the generated blocks. Hue, saturation, luminance and mix
        // follow each other from index 15 with eight bands apiece: saturation band 1 is 15 + 8 + 1
        // = 24, luminance band 7 is 15 + 16 + 7 = 38 and mix band 7 is 15 + 24 + 7 = 46. Adding a
        // slider shifts every index after it.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("group");
        QTest::newRow("first") << 0 << "basic.exposure" << "basic" << "tone";
        QTest::newRow("last curve row") << 14 << "curve.shadows" << "tonecurve" << "regions";
        QTest::newRow("16th") << 15 << "hsl.hue.0" << "hsl" << "hue";
        QTest::newRow("saturation of orange") << 24 << "hsl.saturation.1" << "hsl" << "saturation";
        QTest::newRow("luminance of magenta") << 38 << "hsl.luminance.7" << "hsl" << "luminance";
        QTest::newRow("47th") << 46 << "bw.7" << "hsl" << "bw";
        QTest::newRow("after the generated rows") << 47 << "grading.blending" << "grading" << "balance";
        QTest::newRow("sharpening amount") << 49 << "detail.sharpenAmount" << "detail" << "sharpening";
        QTest::newRow("last") << 89 << "calibration.blueSaturation" << "calibration" << "blue";
    }
    void tableHasItsEntriesInOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QString, section);
        QFETCH(QString, group);
        const auto &defs = pk::ui::sliderDefs();
        // Must come before the indexing: once the size is known to be 90, the highest index in the
        // rows, 89, is in range.
        QCOMPARE(defs.size(), 90);
        QCOMPARE(defs[index].id, id);
        QCOMPARE(defs[index].section, section);
        QCOMPARE(defs[index].group, group);
        // This compares addresses, so the lookup has to return the entry inside the table itself;
        // an equal copy would fail.
        QCOMPARE(pk::ui::findSliderDef(id), &defs[index]);
    }

    void idsAreUniqueAndSectionsKnown()
    {
        QSet<QString> ids;
        for (const SliderDef &def : pk::ui::sliderDefs()) {
            // Tested before the insert, so the second use of an id is the one that fails and is
            // named in the message.
            QVERIFY2(!ids.contains(def.id), qPrintable(def.id));
            ids.insert(def.id);
            QVERIFY2(pk::ui::findSectionDef(def.section), qPrintable(def.id));
            QVERIFY(!def.label.isEmpty());
            // Strictly less: a slider whose ends coincide fails too.
            QVERIFY(def.min < def.max);
        }
    }

    void lookupsAreExact_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("exposure") << "basic.exposure" << true;
        // Lookup is case-sensitive, and the mask sliders' keys, which live in a table of their
        // own, are not found here.
        QTest::newRow("other case") << "Basic.Exposure" << false;
        QTest::newRow("mask key") << "mask.exposure" << false;
        QTest::newRow("empty") << "" << false;
    }
    void lookupsAreExact()
    {
        QFETCH(QString, id);
        QFETCH(bool, found);
        QCOMPARE(pk::ui::findSliderDef(id) != nullptr, found);
    }

    void rowsCarryTheirRangesAndLabels_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("plus");
        // Holds the gradient enumerator as a plain integer, so reordering that enum changes the
        // expected numbers.
        QTest::addColumn<int>("gradient");
        // For band sliders this is the number at the end of the id ("hsl.hue.2" has band 2); the
        // other rows expect -1.
        QTest::addColumn<int>("band");
        // The step is separate from the decimals: exposure shows two decimals but moves by 0.05,
        // and the X offset shows one but moves by 0.5.
        QTest::newRow("exposure") << "basic.exposure" << "Exposure" << -5.0 << 5.0 << 2 << 0.05 << true << 0 << -1;
        QTest::newRow("hue of yellow") << "hsl.hue.2" << "Yellow" << -100.0 << 100.0 << 0 << 1.0 << true << 3 << 2;
        QTest::newRow("saturation of blue") << "hsl.saturation.5" << "Blue" << -100.0 << 100.0 << 0 << 1.0 << true
                                            << 4 << 5;
        QTest::newRow("bw of aqua") << "bw.4" << "Aqua" << -100.0 << 100.0 << 0 << 1.0 << true << 5 << 4;
        QTest::newRow("blending") << "grading.blending" << "Blending" << 0.0 << 100.0 << 0 << 1.0 << false << 0 << -1;
        QTest::newRow("sharpen amount") << "detail.sharpenAmount" << "Amount" << 0.0 << 150.0 << 0 << 1.0 << false
                                        << 0 << -1;
        QTest::newRow("sharpen radius") << "detail.sharpenRadius" << "Radius" << 0.5 << 3.0 << 1 << 0.1 << false
                                        << 0 << -1;
        QTest::newRow("defringe amount") << "lens.defringeGreenAmount" << "Amount" << 0.0 << 20.0 << 0 << 1.0
                                         << false << 0 << -1;
        QTest::newRow("hue from") << "lens.defringePurpleHueLow" << "Hue from" << 0.0 << 100.0 << 0 << 1.0 << false
                                  << 0 << -1;
        QTest::newRow("rotate") << "transform.rotate" << "Rotate" << -10.0 << 10.0 << 1 << 0.1 << true << 0 << -1;
        QTest::newRow("scale") << "transform.scale" << "Scale" << 50.0 << 150.0 << 0 << 1.0 << false << 0 << -1;
        QTest::newRow("x offset") << "transform.offsetX" << "X Offset" << -100.0 << 100.0 << 1 << 0.5 << true << 0
                                  << -1;
        QTest::newRow("shadows tint") << "calibration.shadowsTint" << "Tint" << -100.0 << 100.0 << 0 << 1.0 << true
                                      << 2 << -1;
    }
    void rowsCarryTheirRangesAndLabels()
    {
        QFETCH(QString, id);
        const SliderDef *def = pk::ui::findSliderDef(id);
        // Stops here on an unknown id, before the pointer is used.
        QVERIFY(def);
        // QTEST fetches the expected value from the named column itself, so these columns need no
        // QFETCH. The types must agree, which is why the gradient is cast to int.
        QTEST(def->label, "label");
        QTEST(def->min, "min");
        QTEST(def->max, "max");
        QTEST(def->decimals, "decimals");
        QTEST(def->step, "step");
        QTEST(def->showPlusSign, "plus");
        QTEST(int(def->gradient), "gradient");
        QTEST(def->band, "band");
    }

    // Every slider's range and decimals are those of its key-table row, its
    // plus sign shows where that range goes negative, and it reads the very
    // field the row describes.
    void everyDefinitionMatchesItsKeyTableRow()
    {
        for (const SliderDef &def : pk::ui::sliderDefs()) {
            const KeyRowFacts row = rowOfSlider(def.id);
            // Has to precede the rest: without a row there is nothing to compare, and row.write
            // below would be empty.
            QVERIFY2(row.found, qPrintable(def.id));
            QCOMPARE(def.min, row.minimum);
            QCOMPARE(def.max, row.maximum);
            QCOMPARE(def.decimals, row.decimals);
            QCOMPARE(def.showPlusSign, row.minimum < 0.0);
            DevelopSettings s;
            // An eighth of the range below the top: 3.75 for -5 to 5, 87.5 for 0 to 100. The value
            // goes in through the key row and comes out through the slider, so a getter bound to
            // another field returns that field's default instead.
            const double value = row.maximum - (row.maximum - row.minimum) / 8.0;
            row.write(s, value);
            QVERIFY2(def.get(s) == value, qPrintable(def.id));
        }
        for (const pk::ui::MaskSliderDef &def : pk::ui::maskSliderDefs()) {
            // Everything after the first dot, so "mask.exposure" is looked up as "exposure".
            const QString key = def.key.section(QLatin1Char('.'), 1);
            bool found = false;
            for (const auto &row : pk::develop::maskAdjustKeys) {
                if (key != QLatin1String(row.key))
                    continue;
                found = true;
                QCOMPARE(def.min, row.minimum);
                QCOMPARE(def.max, row.maximum);
                QCOMPARE(def.decimals, row.decimals);
                QCOMPARE(def.showPlusSign, row.minimum < 0.0);
                // Both sides are pointers to members, so equality proves they name the same field
                // without writing to a record.
                QVERIFY2(def.amount == row.field, qPrintable(def.key));
            }
            // Needed because a key that matches no row skips the comparisons above and would
            // otherwise pass unnoticed.
            QVERIFY2(found, qPrintable(def.key));
        }
    }

    // For every entry, set then get gives the value, and no other slider's
    // field moved.
    void setterWritesOnlyItsField()
    {
        const auto &defs = pk::ui::sliderDefs();
        for (qsizetype i = 0; i < defs.size(); ++i) {
            DevelopSettings s;
            const QList<double> before = numbers(s);
            // A value inside the range that should differ from the default, such as -1.9 for -5 to
            // 5 or 30.1 for 0 to 100. If it equalled the default, a setter that did nothing would
            // pass.
            const double value = defs[i].min + (defs[i].max - defs[i].min) * 0.3 + 0.1;
            defs[i].set(s, value);
            QCOMPARE(defs[i].get(s), value);
            const QList<double> after = numbers(s);
            for (qsizetype j = 0; j < defs.size(); ++j) {
                // Compared with == rather than QCOMPARE, whose floating-point comparison is
                // tolerant, so even a tiny change in another field is caught.
                if (j != i)
                    QVERIFY2(after[j] == before[j], qPrintable(defs[i].id + " moved " + defs[j].id));
            }
            // Fields no slider reaches stay too.
            DevelopSettings back = s;
            // Undoes the edit by writing the field's default back. The whole record must then
            // equal a fresh one, so a side effect on any member that operator== compares shows up,
            // even if no slider reads it.
            defs[i].set(back, defs[i].get(DevelopSettings()));
            QVERIFY2(back == DevelopSettings(), qPrintable(defs[i].id));
        }
    }

    void resetValuesFollowTheDefaults_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<double>("reset");
        // Sharpening and colour noise are the pairs whose reset value depends on the file kind: 0
        // for a JPEG, but 40 and 25 for a raw.
        QTest::newRow("sharpening, JPEG") << "detail.sharpenAmount" << false << 0.0;
        QTest::newRow("sharpening, raw") << "detail.sharpenAmount" << true << 40.0;
        QTest::newRow("colour noise, JPEG") << "detail.colorNoise" << false << 0.0;
        QTest::newRow("colour noise, raw") << "detail.colorNoise" << true << 25.0;
        QTest::newRow("scale") << "transform.scale" << false << 100.0;
        QTest::newRow("blending") << "grading.blending" << true << 50.0;
        QTest::newRow("radius") << "detail.sharpenRadius" << true << 1.0;
        QTest::newRow("purple hue to") << "lens.defringePurpleHueHigh" << false << 70.0;
        QTest::newRow("grain size") << "effects.grainSize" << false << 25.0;
    }
    void resetValuesFollowTheDefaults()
    {
        QFETCH(QString, id);
        QFETCH(bool, raw);
        QFETCH(double, reset);
        // The reset value is read from the default settings through the slider's own getter, so a
        // changed default must be changed in the rows as well.
        QCOMPARE(pk::ui::findSliderDef(id)->get(DevelopSettings::defaults(raw)), reset);
    }

    void sectionsInDisplayOrder()
    {
        QStringList ids;
        for (const auto &def : pk::ui::sectionDefs()) {
            ids << def.id;
            // "basic" is the one section without an enable switch.
            QCOMPARE(def.hasEnableSwitch, def.id != QLatin1String("basic"));
        }
        QCOMPARE(ids, QStringList({"basic", "tonecurve", "hsl", "grading", "detail", "lens", "transform", "effects",
                                   "calibration"}));
        QCOMPARE(pk::ui::findSectionDef("hsl")->title, QStringLiteral("HSL / Color"));
        // The id is "detail"; section lookup is case-sensitive like slider lookup.
        QVERIFY(!pk::ui::findSectionDef("Detail"));
    }

    // Every slider's field is copied by its own section's copy and by no other.
    void sectionCopiesCoverTheirSliders()
    {
        for (const SliderDef &def : pk::ui::sliderDefs()) {
            DevelopSettings from;
            // Must differ from the field's default. Otherwise `from` would equal an untouched
            // `to`, and every section would seem to have copied it.
            def.set(from, def.min + 0.25);
            for (const auto &section : pk::ui::sectionDefs()) {
                DevelopSettings to;
                // The source comes first, the destination second. `to` is fresh for each section,
                // so nothing carried by an earlier copy can hide a missing one.
                section.copy(from, to);
                // A colour destination takes the HSL values, not the mix.
                const bool copied = section.id == def.section && def.group != QLatin1String("bw");
                // Only one field of `from` differs from the defaults, so the records are equal
                // exactly when this section carried that field. Mix sliders expect false for every
                // section, their own included, because `to` is in colour.
                QVERIFY2((to == from) == copied, qPrintable(def.id + " / " + section.id));
            }
        }
    }

    // The destination's treatment picks what is copied; `from` keeps its default treatment
    // throughout. The black-and-white target takes the mix value -40 but keeps its own hue 0 and
    // saturation 12, while the colour target takes hue 30 and leaves its mix at 0.
    void hslCopyIntoBlackAndWhiteCopiesTheMixOnly()
    {
        const auto *hsl = pk::ui::findSectionDef("hsl");
        DevelopSettings from;
        from.hsl[2].hue = 30;
        from.bwMix[3] = -40;
        DevelopSettings to;
        to.treatment = pk::develop::Treatment::BlackWhite;
        to.hsl[1].saturation = 12;
        hsl->copy(from, to);
        QCOMPARE(to.bwMix[3], -40.0);
        QCOMPARE(to.hsl[2].hue, 0.0);
        QCOMPARE(to.hsl[1].saturation, 12.0);
        DevelopSettings colour;
        hsl->copy(from, colour);
        QCOMPARE(colour.hsl[2].hue, 30.0);
        QCOMPARE(colour.bwMix[3], 0.0);
    }

    void transformCopyCarriesConstrainCrop()
    {
        DevelopSettings from;
        // A bool, so it is set directly here rather than through a slider's double setter.
        from.transform.constrainCrop = true;
        from.transform.vertical = 20;
        DevelopSettings to;
        // An edit outside the section, already in the destination. It has to survive, which shows
        // that the copy changes its own part and does not replace the whole record.
        to.exposure = 1;
        pk::ui::findSectionDef("transform")->copy(from, to);
        QVERIFY(to.transform.constrainCrop);
        QCOMPARE(to.transform.vertical, 20.0);
        QCOMPARE(to.exposure, 1.0);
    }

    void basicCopyCarriesTreatmentAndWhiteBalance()
    {
        DevelopSettings from;
        from.treatment = pk::develop::Treatment::BlackWhite;
        from.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
        from.temperature = 4100;
        from.tint = 7;
        from.vibrance = 9;
        // The counterexample: this belongs to the tone curve section, so it must stay behind and
        // `to` keeps 0.
        from.toneCurve.darks = 5;
        DevelopSettings to;
        pk::ui::findSectionDef("basic")->copy(from, to);
        QCOMPARE(to.treatment, from.treatment);
        QCOMPARE(to.whiteBalance, from.whiteBalance);
        QCOMPARE(to.temperature, 4100.0);
        QCOMPARE(to.tint, 7.0);
        QCOMPARE(to.vibrance, 9.0);
        QCOMPARE(to.toneCurve.darks, 0.0);
    }

    void maskSliders_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("gradient");
        // Mask ranges are their own: exposure spans -4 to 4 here but -5 to 5 in the basic section.
        // Color Hue starts at 0, so it shows no plus sign.
        QTest::newRow("exposure") << 0 << "mask.exposure" << "Exposure" << -4.0 << 4.0 << true << 0;
        QTest::newRow("temperature") << 6 << "mask.temperature" << "Temp" << -100.0 << 100.0 << true << 1;
        QTest::newRow("tint") << 7 << "mask.tint" << "Tint" << -100.0 << 100.0 << true << 2;
        QTest::newRow("noise") << 13 << "mask.noise" << "Noise" << -100.0 << 100.0 << true << 0;
        QTest::newRow("colour hue") << 14 << "mask.colorHue" << "Color Hue" << 0.0 << 360.0 << false << 6;
        QTest::newRow("colour saturation") << 15 << "mask.colorSaturation" << "Color Sat." << 0.0 << 100.0 << false
                                           << 0;
    }
    void maskSliders()
    {
        QFETCH(int, index);
        const auto &defs = pk::ui::maskSliderDefs();
        // Guards the index below, which goes up to 15.
        QCOMPARE(defs.size(), 16);
        const auto &def = defs[index];
        QTEST(def.key, "key");
        QTEST(def.label, "label");
        QTEST(def.min, "min");
        QTEST(def.max, "max");
        QTEST(def.showPlusSign, "plus");
        QTEST(int(def.gradient), "gradient");
    }

    // The amounts follow the adjustment's member order: writing the i-th
    // amount changes exactly the i-th member.
    void maskSlidersEditTheirAmountInOrder()
    {
        const auto &defs = pk::ui::maskSliderDefs();
        for (int i = 0; i < defs.size(); ++i) {
            pk::develop::MaskAdjust adjust;
            // The member pointer is taken from defs[i] first and then applied to `adjust`. A fresh
            // adjustment has its amounts at 0.0, so after writing entry 2 only position 2 may read
            // 3.0.
            adjust.*defs[i].amount = 3.0;
            const double *first = &adjust.exposure;
            for (int j = 0; j < 16; ++j)
                QCOMPARE(first[j], j == i ? 3.0 : 0.0);
        }
    }

    void curvePresets_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("preset");
        const QList<QPointF> medium = pk::ui::curvePresetPoints(1);
        // A separate list: changing a point through ry() detaches it, so `medium` keeps its exact
        // points for the rows below.
        QList<QPointF> nearMedium = medium;
        nearMedium[1].ry() += 5e-7;
        QList<QPointF> offMedium = medium;
        offMedium[1].ry() += 2e-6;
        // Preset numbers: 0 for an empty list, 1 for medium, 2 for strong and 3 for a list that
        // matches none of them. The two shifted lists bracket the matching tolerance: 5e-7 still
        // counts as medium, 2e-6 does not.
        QTest::newRow("empty") << QList<QPointF>() << 0;
        QTest::newRow("medium") << medium << 1;
        QTest::newRow("medium, y off by 5e-7") << nearMedium << 1;
        QTest::newRow("medium, y off by 2e-6") << offMedium << 3;
        QTest::newRow("strong") << pk::ui::curvePresetPoints(2) << 2;
        // A straight diagonal is not treated as an empty list, although it bends nothing.
        QTest::newRow("diagonal") << QList<QPointF>({{0, 0}, {1, 1}}) << 3;
        // The number of points has to match too: four points that agree with the start of medium
        // are not enough.
        QTest::newRow("medium without its last point") << medium.mid(0, 4) << 3;
    }
    void curvePresets()
    {
        QFETCH(QList<QPointF>, points);
        QTEST(pk::ui::curvePresetOf(points), "preset");
    }

    void curvePresetPointLists()
    {
        QVERIFY(pk::ui::curvePresetPoints(0).isEmpty());
        // 3 is an answer curvePresetOf can give, yet it has no points of its own. It returns an
        // empty list, as does an index below 0.
        QVERIFY(pk::ui::curvePresetPoints(3).isEmpty());
        QVERIFY(pk::ui::curvePresetPoints(-1).isEmpty());
        // value(3) yields a default point if the list is too short, so the comparison fails
        // instead of reading past the end.
        QCOMPARE(pk::ui::curvePresetPoints(2).value(3), QPointF(0.75, 0.83));
        QCOMPARE(pk::ui::curvePresetName(1), QStringLiteral("Medium Contrast"));
    }

    void sliderToKelvin_data()
    {
        QTest::addColumn<double>("slider");
        QTest::addColumn<double>("asShot");
        QTest::addColumn<double>("kelvin");
        QTest::newRow("0") << 0.0 << 5500.0 << 5500.0;
        QTest::newRow("+100") << 100.0 << 5500.0 << 50000.0;
        QTest::newRow("-100") << -100.0 << 5500.0 << 2000.0;
        QTest::newRow("+150") << 150.0 << 5500.0 << 50000.0;
        // The scale is linear in mired, 1,000,000 / K. 5500 K is 181.82 mired and the 50000 K end
        // is 20, so half way is 100.91 mired, or 9909.91 K. At -50 the other end is 2000 K, 500
        // mired: half way is 340.91, or 2933.33 K.
        QTest::newRow("+50, mired-linear") << 50.0 << 5500.0 << 9909.91;
        QTest::newRow("-50, mired-linear") << -50.0 << 5500.0 << 2933.33;
        // The as-shot value is clamped to 2000 to 50000 K before use, so slider 0 gives 2000 K
        // here, not 1000 K.
        QTest::newRow("as shot 1000 K") << 0.0 << 1000.0 << 2000.0;
        QTest::newRow("NaN slider") << qQNaN() << 60000.0 << 50000.0;
    }
    void sliderToKelvin()
    {
        QFETCH(double, slider);
        QFETCH(double, asShot);
        QFETCH(double, kelvin);
        const double got = pk::ui::sliderToKelvin(slider, asShot);
        // The expected values are rounded to two decimals, hence the 0.01. A NaN result fails as
        // well, since a comparison with NaN is false.
        QVERIFY2(std::abs(got - kelvin) < 0.01, qPrintable(QString::number(got, 'f', 4)));
    }

    void kelvinToSlider_data()
    {
        QTest::addColumn<double>("kelvin");
        QTest::addColumn<double>("asShot");
        QTest::addColumn<double>("slider");
        QTest::newRow("as shot") << 5500.0 << 5500.0 << 0.0;
        // 3000 K is 333.33 mired, 151.52 from the as-shot 181.82. The lower half spans 318.18
        // mired down to 2000 K, so the slider is at -100 * 151.52 / 318.18 = -47.619.
        QTest::newRow("3000 K") << 3000.0 << 5500.0 << -47.619;
        QTest::newRow("above the end") << 60000.0 << 5500.0 << 100.0;
        QTest::newRow("below the end") << 1000.0 << 5500.0 << -100.0;
        // With the as-shot value at 50000 K the upper half has no length, and a plain division
        // would be 0 / 0. The result has to be 0; the bottom row covers the same case at 2000 K
        // after clamping.
        QTest::newRow("as shot at the top, above it") << 60000.0 << 50000.0 << 0.0;
        QTest::newRow("as shot at the top, at it") << 50000.0 << 50000.0 << 0.0;
        QTest::newRow("as shot at the bottom") << 2000.0 << 1000.0 << 0.0;
        QTest::newRow("NaN") << qQNaN() << 5500.0 << 0.0;
    }
    void kelvinToSlider()
    {
        QFETCH(double, kelvin);
        QFETCH(double, asShot);
        QFETCH(double, slider);
        const double got = pk::ui::kelvinToSlider(kelvin, asShot);
        QVERIFY(!std::isnan(got));
        QVERIFY2(std::abs(got - slider) < 0.001, qPrintable(QString::number(got, 'f', 4)));
    }

    // A property check: inside the clamps the two functions invert each other.
    void kelvinFunctionsInvertEachOther()
    {
        // A fixed seed gives the same sequence on each run, so a failing pair can be reproduced.
        QRandomGenerator random(66);
        for (int i = 0; i < 10000; ++i) {
            const double asShot = 2000.0 + random.generateDouble() * 48000.0;
            const double slider = -100.0 + random.generateDouble() * 200.0;
            const double kelvin = pk::ui::sliderToKelvin(slider, asShot);
            // The small margin allows for rounding in the conversion to mired and back.
            QVERIFY(kelvin >= 2000.0 - 1e-6 && kelvin <= 50000.0 + 1e-6);
            const double back = pk::ui::kelvinToSlider(kelvin, asShot);
            // At an as-shot end one half of the scale collapses to a point.
            if (asShot > 2000.0 + 1e-6 && asShot < 50000.0 - 1e-6)
                QVERIFY2(std::abs(back - slider) < 1e-6, qPrintable(QStringLiteral("%1 %2").arg(slider).arg(asShot)));
            // The other direction needs no exception at the ends: a collapsed half contains only
            // the as-shot temperature itself. The tolerance is relative, 0.002 K at 2000 K and
            // 0.05 K at 50000 K.
            const double k2 = 2000.0 + random.generateDouble() * 48000.0;
            QVERIFY(std::abs(pk::ui::sliderToKelvin(pk::ui::kelvinToSlider(k2, asShot), asShot) - k2) < 1e-6 * k2);
        }
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it for
// the meta-object code to be built.
PK_TEST_CLASS(TestSliderDefs)
#include "tst_sliderdefs.moc"
