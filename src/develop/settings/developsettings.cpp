// Value operations of the develop-settings record: comparison under its
// exact and tolerant rules, the defaults of a photo, reading stored bytes and
// the parametric tone curve.
#include "develop/settings/developsettings.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pk::develop {

bool pointCurvesEqual(const PointCurve &a, const PointCurve &b)
{
    if (a.size() != b.size())
        return false;
    // Copies that still share their data are equal without a walk over the points. This also makes
    // a shared curve holding a NaN equal to itself, whereas a detached copy of it would not be.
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

// Written out by hand because a defaulted comparison would compare the point lists with QPointF's
// tolerant rule.
bool operator==(const ToneCurve &a, const ToneCurve &b)
{
    return a.highlights == b.highlights && a.lights == b.lights && a.darks == b.darks
        && a.shadows == b.shadows && a.shadowSplit == b.shadowSplit
        && a.midtoneSplit == b.midtoneSplit && a.highlightSplit == b.highlightSplit
        && pointCurvesEqual(a.rgb, b.rgb) && pointCurvesEqual(a.red, b.red)
        && pointCurvesEqual(a.green, b.green) && pointCurvesEqual(a.blue, b.blue);
}

// Mixes two rules: the three points tolerate rounding noise, while radii, angle, feather, density
// and the brush dabs must match exactly.
bool operator==(const MaskComponent &a, const MaskComponent &b)
{
    // QPointF's operator== is the tolerant point rule for positions.
    return a.shape == b.shape && a.combine == b.combine && a.invert == b.invert && a.p0 == b.p0
        && a.p1 == b.p1 && a.center == b.center && a.radiusX == b.radiusX
        && a.radiusY == b.radiusY && a.angle == b.angle && a.feather == b.feather
        && a.dabs == b.dabs && a.density == b.density && a.autoMask == b.autoMask;
}

// The id takes part, so two masks that look alike but have different ids are different. The order
// of the components counts too.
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

// The fields are listed by hand, so a new field has to be added here as well. Otherwise a change
// to it alone would leave differsFromDefaults false and describeChange without a title.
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
        // Radius and detail repeat the values Detail starts with; only the sharpening amount and
        // the colour noise differ from a non-raw photo.
        settings.detail.sharpenRadius = 1.0;
        settings.detail.sharpenDetail = 25.0;
        settings.detail.colorNoise = 25.0;
    }
    return settings;
}

// The flag has to fit the photo: a default-constructed record differs from the raw defaults, since
// its sharpening amount is 0 and not 40.
bool differsFromDefaults(const DevelopSettings &settings, bool raw)
{
    return !(settings == DevelopSettings::defaults(raw));
}

// toJson leaves out what equals the default-constructed record, not defaults(raw), so no raw flag
// is needed here. An untouched raw photo therefore stores its sharpening 40 and colour noise 25
// explicitly.
QByteArray settingsBlob(const DevelopSettings &settings)
{
    return QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
}

DevelopSettings loadStoredSettings(const QByteArray &stored, bool raw)
{
    // The size is checked before parsing, so an oversized blob costs no parsing time or memory.
    if (stored.isEmpty() || stored.size() > kMaxSettingsJsonBytes)
        return DevelopSettings::defaults(raw);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return DevelopSettings::defaults(raw);
    // `raw` plays no part once an object was read: a stored "{}" gives sharpening 0 even for a raw
    // photo. Problems are dropped because no list is passed.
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

// Looks at each point alone, not at order or count: (0, 0), (0.5, 0.5), (1, 1) is an identity and
// so is a single point on the diagonal. The comparison is exact, and a NaN point is not an
// identity.
bool isIdentityCurve(const PointCurve &points)
{
    return std::all_of(points.cbegin(), points.cend(),
                       [](const QPointF &p) { return p.x() == p.y(); });
}

// Adds up four overlapping bumps, one for each region amount. A bump follows a squared sine from 0
// at its low edge to full height at its centre and back to 0 at its high edge, with zero slope at
// all three, so the sum has no kinks.
double ToneCurve::parametricOffset(const ToneCurve &curve, double x)
{
    // The negated test also sends a NaN x to 0. Both ends of the curve stay fixed.
    if (!(x > 0.0 && x < 1.0))
        return 0.0;
    // Each clamp takes the upper bound first, so too-close splits are pushed
    // apart by 0.05 rather than squeezed.
    const auto bound = [](double v, double lo, double hi) { return v > hi ? hi : (v < lo ? lo : v); };
    // The limits leave room for the next split, keeping 0 < s1 < s2 < s3 < 1 for numeric splits
    // and so the band widths below above zero. Splits of 25, 50, 75 give 0.25, 0.5, 0.75; splits
    // of 90, 10, 10 give 0.85, 0.9, 0.95.
    const double s1 = bound(curve.shadowSplit / 100.0, 0.05, 0.85);
    const double s2 = bound(curve.midtoneSplit / 100.0, s1 + 0.05, 0.9);
    const double s3 = bound(curve.highlightSplit / 100.0, s2 + 0.05, 0.95);

    struct Band
    {
        double amount;
        double low;
        double centre;
        double high;
        // Upper limit of the bump's height, which applies when the slope bound allows more. With
        // default splits the shadows' narrow side is 0.125 wide and allows about 0.072, below the
        // cap of 0.1; the darks' 0.375 would allow about 0.215 and is held at 0.15.
        double cap;
    };
    // With default splits the bands run 0 to 0.5, 0 to 0.75, 0.25 to 1 and 0.5 to 1, with centres
    // at 0.125, 0.375, 0.625 and 0.875.
    const Band bands[4] = {
        {curve.shadows, 0.0, s1 / 2.0, s2, 0.1},
        {curve.darks, 0.0, (s1 + s2) / 2.0, s3, 0.15},
        {curve.lights, s1, (s2 + s3) / 2.0, 1.0, 0.15},
        {curve.highlights, s2, (s3 + 1.0) / 2.0, 1.0, 0.1},
    };
    double offset = 0.0;
    for (const Band &band : bands) {
        // A NaN amount adds nothing rather than poisoning the whole curve.
        if (band.amount == 0.0 || std::isnan(band.amount))
            continue;
        if (x <= band.low || x >= band.high)
            continue;
        // Bounding the height keeps the steepest slope of one bump at 0.9.
        const double height = std::min(std::min(band.high - band.centre, band.centre - band.low) * 0.9 * 2.0
                                           / std::numbers::pi,
                                       band.cap);
        // Goes from 0 at the edge to 1 at the centre. Each side is scaled by its own width,
        // because the centre need not lie midway between the edges.
        const double u = x < band.centre ? (x - band.low) / (band.centre - band.low)
                                         : (band.high - x) / (band.high - band.centre);
        const double s = std::sin(std::numbers::pi / 2.0 * u);
        // With shadows at 50, default splits and x = 0.25, u is 2/3 and s squared is 0.75, so this
        // adds 0.5 * 0.0716 * 0.75, about 0.027.
        offset += std::clamp(band.amount, -100.0, 100.0) / 100.0 * height * s * s;
    }
    return offset;
}

// The splits are left out because they have no effect while all four amounts are 0. A curve with
// moved splits can thus be an identity and still differ from a default ToneCurve.
bool ToneCurve::isIdentity() const
{
    return highlights == 0.0 && lights == 0.0 && darks == 0.0 && shadows == 0.0
        && isIdentityCurve(rgb) && channelCurvesAreIdentity();
}

bool ToneCurve::channelCurvesAreIdentity() const
{
    return isIdentityCurve(red) && isIdentityCurve(green) && isIdentityCurve(blue);
}

bool Mask::isActive() const
{
    if (!enabled || components.isEmpty() || !(amount > 0.0))
        return false;
    // Comparing a copy with only the hue reset covers every other amount, including ones added
    // later, as long as their default means no effect.
    MaskAdjust withoutHue = adjust;
    withoutHue.colorHue = 0.0;
    return !(withoutHue == MaskAdjust());
}

} // namespace pk::develop
