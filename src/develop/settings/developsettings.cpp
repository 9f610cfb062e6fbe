// Value operations of the develop-settings record: comparison under its
// exact and tolerant rules, the defaults of a photo and reading stored bytes.
#include "develop/settings/developsettings.h"

#include <QJsonDocument>

#include <algorithm>

namespace pk::develop {

bool pointCurvesEqual(const PointCurve &a, const PointCurve &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Exact, unlike QPointF's fuzzy operator==: a curve edited by 1e-15
        // is a different curve.
        if (!(a.at(i).x() == b.at(i).x()) || !(a.at(i).y() == b.at(i).y()))
            return false;
    }
    return true;
}

bool operator==(const ToneCurve &a, const ToneCurve &b)
{
    return a.highlights == b.highlights && a.lights == b.lights && a.darks == b.darks
        && a.shadows == b.shadows && a.shadowSplit == b.shadowSplit
        && a.midtoneSplit == b.midtoneSplit && a.highlightSplit == b.highlightSplit
        && pointCurvesEqual(a.rgb, b.rgb) && pointCurvesEqual(a.red, b.red)
        && pointCurvesEqual(a.green, b.green) && pointCurvesEqual(a.blue, b.blue);
}

bool operator==(const MaskComponent &a, const MaskComponent &b)
{
    // QPointF's operator== is the tolerant point rule for positions.
    return a.shape == b.shape && a.combine == b.combine && a.invert == b.invert && a.p0 == b.p0
        && a.p1 == b.p1 && a.center == b.center && a.radiusX == b.radiusX
        && a.radiusY == b.radiusY && a.angle == b.angle && a.feather == b.feather
        && a.dabs == b.dabs && a.density == b.density && a.autoMask == b.autoMask;
}

bool operator==(const Mask &a, const Mask &b)
{
    return a.id == b.id && a.name == b.name && a.enabled == b.enabled && a.amount == b.amount
        && a.components == b.components && a.adjust == b.adjust;
}

bool operator==(const Spot &a, const Spot &b)
{
    return a.id == b.id && a.mode == b.mode && a.center == b.center && a.source == b.source
        && a.radius == b.radius && a.feather == b.feather && a.opacity == b.opacity;
}

bool operator==(const DevelopSettings &a, const DevelopSettings &b)
{
    return a.processVersion == b.processVersion && a.treatment == b.treatment
        && a.whiteBalance == b.whiteBalance && a.temperature == b.temperature && a.tint == b.tint
        && a.exposure == b.exposure && a.contrast == b.contrast && a.highlights == b.highlights
        && a.shadows == b.shadows && a.whites == b.whites && a.blacks == b.blacks
        && a.texture == b.texture && a.clarity == b.clarity && a.dehaze == b.dehaze
        && a.vibrance == b.vibrance && a.saturation == b.saturation && a.toneCurve == b.toneCurve
        && a.hsl == b.hsl && a.bwMix == b.bwMix && a.colorGrading == b.colorGrading
        && a.detail == b.detail && a.lens == b.lens && a.transform == b.transform
        && a.crop == b.crop && a.effects == b.effects && a.calibration == b.calibration
        && a.masks == b.masks && a.spots == b.spots;
}

DevelopSettings DevelopSettings::defaults(bool raw)
{
    DevelopSettings settings;
    if (raw) {
        settings.detail.sharpenAmount = 40.0;
        settings.detail.sharpenRadius = 1.0;
        settings.detail.sharpenDetail = 25.0;
        settings.detail.colorNoise = 25.0;
    }
    return settings;
}

bool differsFromDefaults(const DevelopSettings &settings, bool raw)
{
    return !(settings == DevelopSettings::defaults(raw));
}

DevelopSettings loadStoredSettings(const QByteArray &stored, bool raw)
{
    if (stored.isEmpty())
        return DevelopSettings::defaults(raw);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return DevelopSettings::defaults(raw);
    return DevelopSettings::fromJson(document.object(), nullptr, true);
}

QStringList hslBandNames()
{
    return {QStringLiteral("red"), QStringLiteral("orange"), QStringLiteral("yellow"),
            QStringLiteral("green"), QStringLiteral("aqua"), QStringLiteral("blue"),
            QStringLiteral("purple"), QStringLiteral("magenta")};
}

} // namespace pk::develop

namespace pk::develop {

namespace {
bool isIdentityPointCurve(const PointCurve &points)
{
    return std::all_of(points.cbegin(), points.cend(),
                       [](const QPointF &p) { return p.x() == p.y(); });
}
} // namespace

bool ToneCurve::isIdentity() const
{
    return highlights == 0.0 && lights == 0.0 && darks == 0.0 && shadows == 0.0
        && isIdentityPointCurve(rgb) && channelCurvesAreIdentity();
}

bool ToneCurve::channelCurvesAreIdentity() const
{
    return isIdentityPointCurve(red) && isIdentityPointCurve(green) && isIdentityPointCurve(blue);
}

bool Mask::isActive() const
{
    if (!enabled || components.isEmpty() || !(amount > 0.0))
        return false;
    MaskAdjust withoutHue = adjust;
    withoutHue.colorHue = 0.0;
    return !(withoutHue == MaskAdjust());
}

} // namespace pk::develop
