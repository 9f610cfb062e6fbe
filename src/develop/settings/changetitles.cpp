// Builds history titles from the key tables: each group contributes lines,
// busy groups collapse to their title, and a busy change becomes "Multiple
// Settings".
#include "develop/settings/changetitles.h"
#include "develop/settings/developtext.h"
#include "develop/settings/settingskeys.h"


namespace pk::develop {

namespace {

// A mask of `list` that matches `mask`: the same id, or for a mask without an
// id an equal mask.
bool hasMatch(const Mask &mask, const QList<Mask> &list)
{
    for (const Mask &other : list) {
        // An id settles the match alone, so a mask that was renamed or edited still counts as the
        // same one. Without an id only full equality matches, so editing such a mask shows up in
        // maskLines as one Add line and one Delete line.
        if (mask.id.isEmpty() ? other == mask : other.id == mask.id)
            return true;
    }
    return false;
}

QString enumLabel(std::span<const EnumName> table, int value)
{
    // An enum can hold a number that has no row in the table. The label is then a null string, and
    // a title built from it ends after its colon.
    const EnumName *row = findEnum(table, value);
    return row ? QLatin1String(row->label) : QString();
}

// Looks at presence before content: an edited mask is searched for only when no mask was added or
// deleted, so adding one mask while changing another reports just the addition. Call it only for
// lists that differ, because it adds text even when it finds no difference.
void maskLines(QStringList &lines, const QList<Mask> &before, const QList<Mask> &after)
{
    QStringList group;
    for (const Mask &mask : after) {
        if (!hasMatch(mask, before))
            group.append(QLatin1String("Add ") + maskDisplayName(mask));
    }
    // Deleted masks exist only in `before`, so their names have to be taken from there.
    for (const Mask &mask : before) {
        if (!hasMatch(mask, after))
            group.append(QLatin1String("Delete ") + maskDisplayName(mask));
    }
    if (group.isEmpty()) {
        // The lengths can differ even though every mask found a match, since masks sharing an id
        // all match each other. The shorter length keeps both at() calls in range.
        const qsizetype shorter = std::min(before.size(), after.size());
        for (qsizetype i = 0; i < shorter; ++i) {
            if (!(before.at(i) == after.at(i))) {
                group.append(QLatin1String("Update ") + maskDisplayName(after.at(i)));
                // Stopping at the first difference means an edit of several masks gives a single
                // Update line, under the mask's new name.
                break;
            }
        }
        if (group.isEmpty())
            group.append(DevelopText::tr("Reorder Masks"));
    }
    appendGroupChanges(lines, group, DevelopText::tr("Masks"));
}

// Expects two crops that differ. Turn, flips and frame are judged separately, so one call can add
// up to four lines.
void cropLines(QStringList &lines, const Crop &b, const Crop &a)
{
    if (a.orientation != b.orientation) {
        // In 64 bits: orientations set by code may hold any int.
        const long long d = ((static_cast<long long>(a.orientation) - b.orientation) % 360 + 360) % 360;
        if (d == 90)
            lines.append(DevelopText::tr("Rotate Right"));
        else if (d == 270)
            lines.append(DevelopText::tr("Rotate Left"));
        else
            lines.append(DevelopText::tr("Rotate 180\u00B0"));
    }
    if (a.flipHorizontal != b.flipHorizontal)
        lines.append(DevelopText::tr("Flip Horizontal"));
    if (a.flipVertical != b.flipVertical)
        lines.append(DevelopText::tr("Flip Vertical"));
    // A NaN counts as changed even against another NaN, in step with the Crop comparison that led
    // here.
    const auto differs = [](double x, double y) { return !(x == y); };
    if (a.enabled != b.enabled || differs(a.left, b.left) || differs(a.top, b.top)
        || differs(a.right, b.right) || differs(a.bottom, b.bottom)
        || differs(a.aspectRatio, b.aspectRatio)) {
        lines.append(DevelopText::tr("Crop"));
    } else if (differs(a.angle, b.angle)) {
        // The angle gets a line of its own only while the frame, its switch and its aspect ratio
        // are unchanged. When both change, the title says just "Crop".
        lines.append(QLatin1String("Crop Angle ") + valueText(a.angle, -45.0, 2));
    }
}

} // namespace

// Walks the record section by section, and the order of the sections is the order of the parts in
// the title. `group` is one scratch list shared by most sections; it must be cleared before each
// reuse, or lines of the previous section would be reported again under the next title.
QString describeChange(const DevelopSettings &before, const DevelopSettings &after)
{
    // Uses the record's own equality, so a mask point moved within the QPointF tolerance gives no
    // title, while a record holding a NaN number differs even from its copy and goes on.
    if (before == after)
        return QString();
    const DevelopSettings &b = before;
    const DevelopSettings &a = after;
    QStringList lines;
    QStringList group;

    if (a.treatment != b.treatment)
        lines.append(a.treatment == Treatment::BlackWhite ? DevelopText::tr("Convert to Black & White")
                                                          : DevelopText::tr("Convert to Color"));

    // The first two rows of globalKeys are reported as numbers only while the mode stays the same.
    // On a change of mode the mode line stands in for them.
    if (a.whiteBalance == b.whiteBalance)
        appendNumberChanges(lines, b, a, globalKeys, QString(), 0, 2);
    else
        lines.append(QLatin1String("White Balance: ") + enumLabel(whiteBalanceNames, int(a.whiteBalance)));

    // Starts at row 2 because rows 0 and 1 were dealt with above, whichever branch ran.
    appendNumberChanges(lines, b, a, globalKeys, QString(), 2, int(globalKeys.size()));

    appendNumberChanges(group, b.toneCurve, a.toneCurve, toneCurveKeys);
    // The four point curves share one line, however many of them changed.
    if (!pointCurvesEqual(a.toneCurve.rgb, b.toneCurve.rgb) || !pointCurvesEqual(a.toneCurve.red, b.toneCurve.red)
        || !pointCurvesEqual(a.toneCurve.green, b.toneCurve.green)
        || !pointCurvesEqual(a.toneCurve.blue, b.toneCurve.blue))
        group.append(DevelopText::tr("Point Curve"));
    appendGroupChanges(lines, group, DevelopText::tr("Tone Curve"));

    group.clear();
    // The band label goes in front of each line, since all bands use the same key rows and could
    // not be told apart otherwise.
    for (size_t band = 0; band < hueBands.size(); ++band)
        appendNumberChanges(group, b.hsl[band], a.hsl[band], hslBandKeys,
                            QLatin1String(hueBands[band].label) + QLatin1Char(' '));
    appendGroupChanges(lines, group, DevelopText::tr("HSL"));

    group.clear();
    for (size_t band = 0; band < hueBands.size(); ++band) {
        if (!(a.bwMix[band] == b.bwMix[band]))
            group.append(QStringLiteral("B&W %1 %2")
                             .arg(QLatin1String(hueBands[band].label), valueText(a.bwMix[band], -100.0, 0)));
    }
    appendGroupChanges(lines, group, DevelopText::tr("Black & White Mix"));

    group.clear();
    // Pointers to members let one loop compare the four wheels. A wheel adds one line without a
    // number, whether one or all three of its values changed.
    const std::pair<const char *, const ColorWheel ColorGrading::*> wheels[] = {
        {"Shadows", &ColorGrading::shadows},
        {"Midtones", &ColorGrading::midtones},
        {"Highlights", &ColorGrading::highlights},
        {"Global", &ColorGrading::global},
    };
    for (const auto &[label, wheel] : wheels) {
        if (!(a.colorGrading.*wheel == b.colorGrading.*wheel))
            group.append(QLatin1String("Color Grading: ") + QLatin1String(label));
    }
    appendNumberChanges(group, b.colorGrading, a.colorGrading, colorGradingKeys);
    appendGroupChanges(lines, group, DevelopText::tr("Color Grading"));

    group.clear();
    // Detail is one struct with one key table, but it is titled as two groups: rows before
    // kSharpeningRows here, the remaining rows below. Reordering detailKeys across that boundary
    // moves a row to the other title.
    appendNumberChanges(group, b.detail, a.detail, detailKeys, QString(), 0, kSharpeningRows);
    appendGroupChanges(lines, group, DevelopText::tr("Sharpening"));

    group.clear();
    appendNumberChanges(group, b.detail, a.detail, detailKeys, QString(), kSharpeningRows,
                        int(detailKeys.size()));
    appendGroupChanges(lines, group, DevelopText::tr("Noise Reduction"));

    group.clear();
    appendFlagChanges(group, b.lens, a.lens, lensFlags);
    appendNumberChanges(group, b.lens, a.lens, lensKeys);
    appendGroupChanges(lines, group, DevelopText::tr("Lens Corrections"));

    group.clear();
    appendNumberChanges(group, b.transform, a.transform, transformKeys);
    appendFlagChanges(group, b.transform, a.transform, transformFlags);
    appendGroupChanges(lines, group, DevelopText::tr("Transform"));

    // Crop lines go straight into `lines` and never collapse to a group title. A turn, both flips
    // and a new frame make four lines, which alone is enough for "Multiple Settings".
    if (!(a.crop == b.crop))
        cropLines(lines, b.crop, a.crop);

    group.clear();
    if (a.effects.vignetteStyle != b.effects.vignetteStyle)
        group.append(QLatin1String("Vignette Style: ")
                     + enumLabel(vignetteStyleNames, int(a.effects.vignetteStyle)));
    appendNumberChanges(group, b.effects, a.effects, effectsKeys);
    appendGroupChanges(lines, group, DevelopText::tr("Effects"));

    group.clear();
    appendNumberChanges(group, b.calibration, a.calibration, calibrationKeys);
    appendGroupChanges(lines, group, DevelopText::tr("Calibration"));

    if (a.masks != b.masks)
        maskLines(lines, b.masks, a.masks);

    // Only the number of spots picks the wording, and it gives one line at most: going from 3 to 5
    // spots reads "Add Spot Removal", and swapping one spot for another reads as an update.
    if (a.spots != b.spots) {
        if (a.spots.size() > b.spots.size())
            lines.append(DevelopText::tr("Add Spot Removal"));
        else if (a.spots.size() < b.spots.size())
            lines.append(DevelopText::tr("Delete Spot Removal"));
        else
            lines.append(DevelopText::tr("Update Spot Removal"));
    }

    if (lines.isEmpty())
        return DevelopText::tr("Settings");
    // Up to three lines are shown in full, such as "Flip Horizontal, Crop, Add Spot Removal". A
    // fourth replaces the whole text instead of being cut off.
    if (lines.size() <= 3)
        return lines.join(QLatin1String(", "));
    return DevelopText::tr("Multiple Settings");
}

WhiteBalanceValue presetWhiteBalance(WhiteBalanceMode mode)
{
    switch (mode) {
    case WhiteBalanceMode::Daylight: return {5500.0, 10.0};
    case WhiteBalanceMode::Cloudy: return {6500.0, 10.0};
    case WhiteBalanceMode::Shade: return {7500.0, 10.0};
    case WhiteBalanceMode::Tungsten: return {2850.0, 0.0};
    case WhiteBalanceMode::Fluorescent: return {3800.0, 21.0};
    // The same temperature and tint as a default-constructed DevelopSettings.
    default: return {5500.0, 0.0};
    }
}

} // namespace pk::develop
