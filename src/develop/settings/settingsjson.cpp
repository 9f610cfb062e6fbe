// The JSON writer of the develop settings: the stored form that leaves
// defaults out, the group patch that keeps them, and the settings hash.
// Non-finite numbers never reach the text: they are written as the default of
// their place (and so left out of the stored form), since a NaN or infinity
// cannot be read back and Qt would write it as null.
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace pk::develop {

namespace {

QJsonValue number(double value, double fallback)
{
    if (!std::isfinite(value))
        value = fallback;
    // Negative zero is written as 0.
    return QJsonValue(value == 0.0 ? 0.0 : value);
}

QJsonArray pointArray(const QPointF &point, const QPointF &fallback)
{
    return QJsonArray {number(point.x(), fallback.x()), number(point.y(), fallback.y())};
}

QJsonArray curveArray(const PointCurve &curve)
{
    QJsonArray array;
    for (const QPointF &point : curve)
        array.append(pointArray(point, QPointF(0.0, 0.0)));
    return array;
}

QLatin1String enumText(std::span<const EnumName> table, int value)
{
    const EnumName *row = findEnum(table, value);
    return QLatin1String(row ? row->name : table.front().name);
}

// Inserts the rows [first, end) that differ from `reference` (all of them
// when `complete`). A non-finite value counts as the reference value.
template <class Record, size_t N>
void putNumbers(QJsonObject &object, const Record &record, const Record &reference,
                const std::array<SettingKey<Record>, N> &table, bool complete, int first = 0,
                int end = int(N))
{
    for (int i = first; i < end; ++i) {
        const SettingKey<Record> &row = table[size_t(i)];
        const double def = reference.*row.field;
        double value = record.*row.field;
        if (!std::isfinite(value))
            value = def;
        if (complete || value != def)
            object.insert(QLatin1String(row.key), number(value, def));
    }
}

template <class Record, size_t N>
void putFlags(QJsonObject &object, const Record &record, const Record &reference,
              const std::array<FlagKey<Record>, N> &table, bool complete)
{
    for (const FlagKey<Record> &row : table) {
        const bool value = record.*row.field;
        if (complete || value != reference.*row.field)
            object.insert(QLatin1String(row.key), value);
    }
}

void putObject(QJsonObject &parent, QLatin1String key, const QJsonObject &object)
{
    if (!object.isEmpty())
        parent.insert(key, object);
}

QJsonObject dabJson(const BrushDab &dab)
{
    static const BrushDab reference;
    QJsonObject object;
    // Position and size always, so a dab is never written as {}.
    putNumbers(object, dab, reference, brushDabKeys, true, 0, 3);
    putNumbers(object, dab, reference, brushDabKeys, false, 3, 5);
    putFlags(object, dab, reference, brushDabFlags, false);
    return object;
}

QJsonObject componentJson(const MaskComponent &component)
{
    static const MaskComponent reference;
    QJsonObject object;
    object.insert(QLatin1String("shape"), enumText(maskShapeNames, int(component.shape)));
    if (component.combine != MaskCombine::Add)
        object.insert(QLatin1String("combine"), enumText(maskCombineNames, int(component.combine)));
    putFlags(object, component, reference, maskComponentFlags, false);
    const auto putPoint = [&](const char *key, const QPointF &point, const QPointF &def) {
        const QJsonArray array = pointArray(point, def);
        const QPointF written(array.at(0).toDouble(), array.at(1).toDouble());
        if (!(written == def))
            object.insert(QLatin1String(key), array);
    };
    putPoint("p0", component.p0, reference.p0);
    putPoint("p1", component.p1, reference.p1);
    putPoint("center", component.center, reference.center);
    putNumbers(object, component, reference, maskComponentKeys, false);
    if (!component.dabs.isEmpty()) {
        QJsonArray dabs;
        for (const BrushDab &dab : component.dabs)
            dabs.append(dabJson(dab));
        object.insert(QLatin1String("dabs"), dabs);
    }
    return object;
}

QJsonObject maskJson(const Mask &mask)
{
    static const Mask reference;
    QJsonObject object;
    if (!mask.id.isEmpty())
        object.insert(QLatin1String("id"), mask.id);
    if (!mask.name.isEmpty())
        object.insert(QLatin1String("name"), mask.name);
    putFlags(object, mask, reference, maskFlags, false);
    putNumbers(object, mask, reference, maskKeys, false);
    if (!mask.components.isEmpty()) {
        QJsonArray components;
        for (const MaskComponent &component : mask.components)
            components.append(componentJson(component));
        object.insert(QLatin1String("components"), components);
    }
    QJsonObject adjust;
    putNumbers(adjust, mask.adjust, reference.adjust, maskAdjustKeys, false);
    putObject(object, QLatin1String("adjust"), adjust);
    return object;
}

QJsonObject spotJson(const Spot &spot)
{
    static const Spot reference;
    QJsonObject object;
    if (!spot.id.isEmpty())
        object.insert(QLatin1String("id"), spot.id);
    if (spot.mode != SpotMode::Heal)
        object.insert(QLatin1String("mode"), enumText(spotModeNames, int(spot.mode)));
    object.insert(QLatin1String("center"), pointArray(spot.center, reference.center));
    object.insert(QLatin1String("source"), pointArray(spot.source, reference.source));
    putNumbers(object, spot, reference, spotKeys, true, 0, 1);
    putNumbers(object, spot, reference, spotKeys, false, 1, 3);
    return object;
}

bool hasPresetNumbers(WhiteBalanceMode mode)
{
    switch (mode) {
    case WhiteBalanceMode::Daylight:
    case WhiteBalanceMode::Cloudy:
    case WhiteBalanceMode::Shade:
    case WhiteBalanceMode::Tungsten:
    case WhiteBalanceMode::Fluorescent:
    case WhiteBalanceMode::Flash:
        return true;
    default:
        return false;
    }
}

bool has(SettingsGroups groups, SettingsGroup group)
{
    return groups.testFlag(group);
}

QJsonObject writeSettings(const DevelopSettings &s, SettingsGroups groups, bool complete)
{
    static const DevelopSettings reference;
    QJsonObject out;
    out.insert(QLatin1String("processVersion"), s.processVersion);

    if (has(groups, SettingsGroup::Treatment)) {
        if (complete || s.treatment != reference.treatment)
            out.insert(QLatin1String("treatment"), enumText(treatmentNames, int(s.treatment)));
        QJsonObject mix;
        for (int band = 0; band < kHueBandCount; ++band) {
            const double value = std::isfinite(s.bwMix[size_t(band)]) ? s.bwMix[size_t(band)] : 0.0;
            if (complete || value != 0.0)
                mix.insert(QLatin1String(hueBands[size_t(band)].name), number(value, 0.0));
        }
        putObject(out, QLatin1String("bwMix"), mix);
    }
    if (has(groups, SettingsGroup::WhiteBalance)) {
        if (complete || s.whiteBalance != reference.whiteBalance)
            out.insert(QLatin1String("whiteBalance"), enumText(whiteBalanceNames, int(s.whiteBalance)));
        // A named mode read without its numbers brings its own preset
        // numbers, so they are written whenever the mode has them: otherwise
        // a daylight record with tint 0 would read back with tint 10.
        putNumbers(out, s, reference, globalKeys, complete || hasPresetNumbers(s.whiteBalance), 0, 2);
    }
    if (has(groups, SettingsGroup::BasicTone))
        putNumbers(out, s, reference, globalKeys, complete, 2, 8);
    if (has(groups, SettingsGroup::Presence))
        putNumbers(out, s, reference, globalKeys, complete, 8, 13);
    if (has(groups, SettingsGroup::ToneCurve)) {
        QJsonObject curve;
        putNumbers(curve, s.toneCurve, reference.toneCurve, toneCurveKeys, complete);
        const auto putCurve = [&](const char *key, const PointCurve &points) {
            if (complete || !points.isEmpty())
                curve.insert(QLatin1String(key), curveArray(points));
        };
        putCurve("rgb", s.toneCurve.rgb);
        putCurve("red", s.toneCurve.red);
        putCurve("green", s.toneCurve.green);
        putCurve("blue", s.toneCurve.blue);
        putObject(out, QLatin1String("toneCurve"), curve);
    }
    if (has(groups, SettingsGroup::HslColor)) {
        QJsonObject hsl;
        for (int band = 0; band < kHueBandCount; ++band) {
            QJsonObject bandObject;
            putNumbers(bandObject, s.hsl[size_t(band)], HslBand(), hslBandKeys, complete);
            putObject(hsl, QLatin1String(hueBands[size_t(band)].name), bandObject);
        }
        putObject(out, QLatin1String("hsl"), hsl);
    }
    if (has(groups, SettingsGroup::ColorGrading)) {
        QJsonObject grading;
        const std::pair<const char *, const ColorWheel *> wheels[] = {
            {"shadows", &s.colorGrading.shadows},
            {"midtones", &s.colorGrading.midtones},
            {"highlights", &s.colorGrading.highlights},
            {"global", &s.colorGrading.global},
        };
        for (const auto &[key, wheel] : wheels) {
            QJsonObject wheelObject;
            putNumbers(wheelObject, *wheel, ColorWheel(), colorWheelKeys, complete);
            putObject(grading, QLatin1String(key), wheelObject);
        }
        putNumbers(grading, s.colorGrading, reference.colorGrading, colorGradingKeys, complete);
        putObject(out, QLatin1String("colorGrading"), grading);
    }
    {
        QJsonObject detail;
        if (has(groups, SettingsGroup::Sharpening))
            putNumbers(detail, s.detail, reference.detail, detailKeys, complete, 0, kSharpeningRows);
        if (has(groups, SettingsGroup::NoiseReduction))
            putNumbers(detail, s.detail, reference.detail, detailKeys, complete, kSharpeningRows,
                       int(detailKeys.size()));
        putObject(out, QLatin1String("detail"), detail);
    }
    if (has(groups, SettingsGroup::LensCorrections)) {
        QJsonObject lens;
        putFlags(lens, s.lens, reference.lens, lensFlags, complete);
        putNumbers(lens, s.lens, reference.lens, lensKeys, complete);
        putObject(out, QLatin1String("lens"), lens);
    }
    if (has(groups, SettingsGroup::Transform)) {
        QJsonObject transform;
        putNumbers(transform, s.transform, reference.transform, transformKeys, complete);
        putFlags(transform, s.transform, reference.transform, transformFlags, complete);
        putObject(out, QLatin1String("transform"), transform);
    }
    if (has(groups, SettingsGroup::Crop)) {
        QJsonObject crop;
        if (complete || s.crop.orientation != reference.crop.orientation)
            crop.insert(QLatin1String("orientation"), s.crop.orientation);
        putFlags(crop, s.crop, reference.crop, cropFlags, complete);
        putNumbers(crop, s.crop, reference.crop, cropKeys, complete);
        putObject(out, QLatin1String("crop"), crop);
    }
    if (has(groups, SettingsGroup::Effects)) {
        QJsonObject effects;
        if (complete || s.effects.vignetteStyle != reference.effects.vignetteStyle)
            effects.insert(QLatin1String("vignetteStyle"),
                           enumText(vignetteStyleNames, int(s.effects.vignetteStyle)));
        putNumbers(effects, s.effects, reference.effects, effectsKeys, complete);
        putObject(out, QLatin1String("effects"), effects);
    }
    if (has(groups, SettingsGroup::Calibration)) {
        QJsonObject calibration;
        putNumbers(calibration, s.calibration, reference.calibration, calibrationKeys, complete);
        putObject(out, QLatin1String("calibration"), calibration);
    }
    if (has(groups, SettingsGroup::Masks) && (complete || !s.masks.isEmpty())) {
        QJsonArray masks;
        for (const Mask &mask : s.masks)
            masks.append(maskJson(mask));
        out.insert(QLatin1String("masks"), masks);
    }
    if (has(groups, SettingsGroup::SpotRemoval) && (complete || !s.spots.isEmpty())) {
        QJsonArray spots;
        for (const Spot &spot : s.spots)
            spots.append(spotJson(spot));
        out.insert(QLatin1String("spots"), spots);
    }
    return out;
}

// Rounds every number to four decimals so that differences below that do not
// change the hash. Values too large to scale are kept as they are.
QJsonValue canonical(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double x = value.toDouble();
        double rounded = x;
        if (std::fabs(x) < 1e15)
            rounded = std::round(x * 10000.0) / 10000.0;
        return QJsonValue(rounded == 0.0 ? 0.0 : rounded);
    }
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(canonical(element));
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), canonical(it.value()));
        return out;
    }
    default:
        return value;
    }
}

} // namespace

QJsonObject DevelopSettings::toJson() const
{
    return writeSettings(*this, SettingsGroups::fromInt(kAllSettingsGroups), false);
}

QJsonObject DevelopSettings::toSparseJson(SettingsGroups groups) const
{
    return writeSettings(*this, groups, true);
}

QByteArray DevelopSettings::hash() const
{
    const QJsonObject object = canonical(toJson()).toObject();
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

} // namespace pk::develop
