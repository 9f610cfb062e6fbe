// The key tables of the develop settings: one row per numeric field, flag and
// enumeration value, walked by the JSON writer, the reader and the change
// titles alike. Row order matters: it is the order of accepted-key lists.
// Labels are marked for translation in the develop layer's context
// ("pk::develop"): a caller that shows one passes it through DevelopText::tr.
#pragma once

#include "develop/settings/developsettings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>
#include <stdexcept>

namespace pk::develop {

// One numeric field of a group record: JSON key, field, valid range, label
// shown in change titles (may be empty) and decimals shown there.
template <class Record>
struct SettingKey
{
    // Compared as Latin-1 text and case-sensitively with the object's keys. The JSON path in a
    // problem line ends in it too, so renaming a key changes the document format as well as the
    // messages.
    const char *key;
    // A pointer to member, applied as record.*row.field, so one loop can read, clamp or compare
    // the fields of a record. It also identifies the row for keyRow.
    double Record::*field;
    // Inclusive bound: a value equal to it is accepted. Its sign matters beyond validation,
    // because valueText receives it to decide whether positive values carry a plus sign.
    double minimum;
    // Inclusive as well. Lenient reading stores this number for anything larger, so it has to be a
    // usable value in itself.
    double maximum;
    const char *label;
    // Display only: the reader stores the value with its full precision and never rounds it to
    // this many digits.
    int decimals;
};

// The range of numbers that are not fields of a group record.
struct SettingRange
{
    // Both ends are inclusive, as in SettingKey, since the reader hands them to the same number
    // check.
    double minimum;
    double maximum;
};

// One bool field of a group record.
template <class Record>
struct FlagKey
{
    const char *key;
    // Must be a plain bool member: the reader assigns a JSON true or false straight through it.
    bool Record::*field;
    const char *label;
};

// One value of an enumeration: value, lower-case JSON name, display label.
struct EnumName
{
    // The reader casts this number to the enumeration type, so it has to equal the enumerator's
    // own value. Changing one without the other would silently select a different mode.
    int value;
    // Has to stay lower-case: the reader lower-cases the document's text before comparing, so a
    // row with a capital letter could never match.
    const char *name;
    const char *label;
};

// One hue band: JSON name and display label, in band order.
struct BandName
{
    // The band's position in the table, not its name, picks the array element the value goes to.
    const char *name;
    const char *label;
};

// The row count is spelled out here and in the tables below. One row too many does not compile,
// but one too few leaves a trailing row with null pointers that the loops would still visit, so
// adjust the count with the rows. These keys sit at the top level of the document, beside the
// group objects, and so must not share a name with a group.
inline constexpr std::array<SettingKey<DevelopSettings>, 13> globalKeys {{
    {"temperature", &DevelopSettings::temperature, 2000, 50000, QT_TRANSLATE_NOOP("pk::develop", "Temperature"), 0},
    {"tint", &DevelopSettings::tint, -150, 150, QT_TRANSLATE_NOOP("pk::develop", "Tint"), 0},
    {"exposure", &DevelopSettings::exposure, -5, 5, QT_TRANSLATE_NOOP("pk::develop", "Exposure"), 2},
    {"contrast", &DevelopSettings::contrast, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Contrast"), 0},
    {"highlights", &DevelopSettings::highlights, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Highlights"), 0},
    {"shadows", &DevelopSettings::shadows, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Shadows"), 0},
    {"whites", &DevelopSettings::whites, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Whites"), 0},
    {"blacks", &DevelopSettings::blacks, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Blacks"), 0},
    {"texture", &DevelopSettings::texture, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Texture"), 0},
    {"clarity", &DevelopSettings::clarity, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Clarity"), 0},
    {"dehaze", &DevelopSettings::dehaze, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Dehaze"), 0},
    {"vibrance", &DevelopSettings::vibrance, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Vibrance"), 0},
    {"saturation", &DevelopSettings::saturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Saturation"), 0},
}};

// Keys such as "highlights" also exist in globalKeys. They do not clash, because these are looked
// up inside the toneCurve object and reported as "toneCurve.highlights". The point curves of the
// same record are lists, not numbers, and are read separately.
inline constexpr std::array<SettingKey<ToneCurve>, 7> toneCurveKeys {{
    {"highlights", &ToneCurve::highlights, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Highlights"), 0},
    {"lights", &ToneCurve::lights, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Lights"), 0},
    {"darks", &ToneCurve::darks, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Darks"), 0},
    {"shadows", &ToneCurve::shadows, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Shadows"), 0},
    {"shadowSplit", &ToneCurve::shadowSplit, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Shadow Split"), 0},
    {"midtoneSplit", &ToneCurve::midtoneSplit, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Midtone Split"), 0},
    {"highlightSplit", &ToneCurve::highlightSplit, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Tone Curve Highlight Split"), 0},
}};

// One table serves all hue bands. The labels do not say which band is meant, so a change title
// needs that from the prefix argument of appendNumberChanges.
inline constexpr std::array<SettingKey<HslBand>, 3> hslBandKeys {{
    {"hue", &HslBand::hue, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Hue"), 0},
    {"saturation", &HslBand::saturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Saturation"), 0},
    {"luminance", &HslBand::luminance, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Luminance"), 0},
}};

// Hue here runs from 0 to 360, unlike the signed hue of an HSL band. Both ends are accepted, and
// 360 is stored as 360, not folded to 0.
inline constexpr std::array<SettingKey<ColorWheel>, 3> colorWheelKeys {{
    {"hue", &ColorWheel::hue, 0, 360, QT_TRANSLATE_NOOP("pk::develop", "Hue"), 0},
    {"saturation", &ColorWheel::saturation, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Saturation"), 0},
    {"luminance", &ColorWheel::luminance, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Luminance"), 0},
}};

// Only the numbers that belong to the grading as a whole; the wheels nested in the same JSON
// object go through colorWheelKeys.
inline constexpr std::array<SettingKey<ColorGrading>, 2> colorGradingKeys {{
    {"blending", &ColorGrading::blending, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Color Grading Blending"), 0},
    {"balance", &ColorGrading::balance, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Color Grading Balance"), 0},
}};

// Rows 0 to 3 are the Sharpening group, rows 4 to 9 Noise Reduction.
inline constexpr int kSharpeningRows = 4;
// The two groups are told apart by row index alone: [0, 4) and [4, 10) are the ranges to pass as
// first and end. A new sharpening row must go before row 4 and raise kSharpeningRows, or it would
// count as noise reduction. The radius starts at 0.5, so a lenient read turns 0 into 0.5.
inline constexpr std::array<SettingKey<Detail>, 10> detailKeys {{
    {"sharpenAmount", &Detail::sharpenAmount, 0, 150, QT_TRANSLATE_NOOP("pk::develop", "Sharpening"), 0},
    {"sharpenRadius", &Detail::sharpenRadius, 0.5, 3, QT_TRANSLATE_NOOP("pk::develop", "Sharpen Radius"), 1},
    {"sharpenDetail", &Detail::sharpenDetail, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Sharpen Detail"), 0},
    {"sharpenMasking", &Detail::sharpenMasking, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Sharpen Masking"), 0},
    {"luminanceNoise", &Detail::luminanceNoise, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Luminance Noise Reduction"), 0},
    {"luminanceDetail", &Detail::luminanceDetail, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Luminance Noise Detail"), 0},
    {"luminanceContrast", &Detail::luminanceContrast, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Luminance Noise Contrast"), 0},
    {"colorNoise", &Detail::colorNoise, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Color Noise Reduction"), 0},
    {"colorDetail", &Detail::colorDetail, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Color Noise Detail"), 0},
    {"colorSmoothness", &Detail::colorSmoothness, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Color Noise Smoothness"), 0},
}};

// The low and high ends of a hue range share one label, so changing both gives two title lines
// with the same wording and different numbers. Code that needs a particular end has to go by field
// or key, not by label.
inline constexpr std::array<SettingKey<LensCorrections>, 9> lensKeys {{
    {"distortion", &LensCorrections::distortion, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Lens Distortion"), 0},
    {"vignetteAmount", &LensCorrections::vignetteAmount, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Lens Vignetting"), 0},
    {"vignetteMidpoint", &LensCorrections::vignetteMidpoint, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Lens Vignetting Midpoint"), 0},
    {"defringePurpleAmount", &LensCorrections::defringePurpleAmount, 0, 20, QT_TRANSLATE_NOOP("pk::develop", "Defringe Purple Amount"), 0},
    {"defringeGreenAmount", &LensCorrections::defringeGreenAmount, 0, 20, QT_TRANSLATE_NOOP("pk::develop", "Defringe Green Amount"), 0},
    {"defringePurpleHueLow", &LensCorrections::defringePurpleHueLow, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Defringe Purple Hue"), 0},
    {"defringePurpleHueHigh", &LensCorrections::defringePurpleHueHigh, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Defringe Purple Hue"), 0},
    {"defringeGreenHueLow", &LensCorrections::defringeGreenHueLow, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Defringe Green Hue"), 0},
    {"defringeGreenHueHigh", &LensCorrections::defringeGreenHueHigh, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Defringe Green Hue"), 0},
}};

// Scale has a positive minimum, so its titles carry no plus sign, while 2.5 degrees of rotation
// can show one. The two offsets and the rotation show a decimal, the other rows whole numbers.
inline constexpr std::array<SettingKey<Transform>, 7> transformKeys {{
    {"vertical", &Transform::vertical, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Transform Vertical"), 0},
    {"horizontal", &Transform::horizontal, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Transform Horizontal"), 0},
    {"rotate", &Transform::rotate, -10, 10, QT_TRANSLATE_NOOP("pk::develop", "Transform Rotate"), 1},
    {"aspect", &Transform::aspect, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Transform Aspect"), 0},
    {"scale", &Transform::scale, 50, 150, QT_TRANSLATE_NOOP("pk::develop", "Transform Scale"), 0},
    {"offsetX", &Transform::offsetX, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Transform X Offset"), 1},
    {"offsetY", &Transform::offsetY, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Transform Y Offset"), 1},
}};

// The edges are limited to 0 to 1 and shown with four decimals, since whole numbers would hide
// nearly every change. Each range covers its own row; no row expresses a relation between left and
// right or top and bottom. The orientation is missing here because it takes four fixed values, not
// a range.
inline constexpr std::array<SettingKey<Crop>, 6> cropKeys {{
    {"angle", &Crop::angle, -45, 45, QT_TRANSLATE_NOOP("pk::develop", "Crop Angle"), 2},
    {"left", &Crop::left, 0, 1, QT_TRANSLATE_NOOP("pk::develop", "Crop"), 4},
    {"top", &Crop::top, 0, 1, QT_TRANSLATE_NOOP("pk::develop", "Crop"), 4},
    {"right", &Crop::right, 0, 1, QT_TRANSLATE_NOOP("pk::develop", "Crop"), 4},
    {"bottom", &Crop::bottom, 0, 1, QT_TRANSLATE_NOOP("pk::develop", "Crop"), 4},
    {"aspectRatio", &Crop::aspectRatio, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Crop"), 4},
}};

// The vignette keys repeat names used in lensKeys; the enclosing object keeps them apart in JSON
// and the "Post-Crop" wording does so in titles. The vignette style is an enumeration and has its
// own table.
inline constexpr std::array<SettingKey<Effects>, 8> effectsKeys {{
    {"vignetteAmount", &Effects::vignetteAmount, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Post-Crop Vignette Amount"), 0},
    {"vignetteMidpoint", &Effects::vignetteMidpoint, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Post-Crop Vignette Midpoint"), 0},
    {"vignetteRoundness", &Effects::vignetteRoundness, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Post-Crop Vignette Roundness"), 0},
    {"vignetteFeather", &Effects::vignetteFeather, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Post-Crop Vignette Feather"), 0},
    {"vignetteHighlights", &Effects::vignetteHighlights, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Post-Crop Vignette Highlights"), 0},
    {"grainAmount", &Effects::grainAmount, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Grain Amount"), 0},
    {"grainSize", &Effects::grainSize, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Grain Size"), 0},
    {"grainRoughness", &Effects::grainRoughness, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Grain Roughness"), 0},
}};

// All rows are signed, so a red hue going from 0 to 12 is titled "Calibration Red Hue +12".
inline constexpr std::array<SettingKey<Calibration>, 7> calibrationKeys {{
    {"shadowsTint", &Calibration::shadowsTint, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Shadows Tint"), 0},
    {"redHue", &Calibration::redHue, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Red Hue"), 0},
    {"redSaturation", &Calibration::redSaturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Red Saturation"), 0},
    {"greenHue", &Calibration::greenHue, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Green Hue"), 0},
    {"greenSaturation", &Calibration::greenSaturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Green Saturation"), 0},
    {"blueHue", &Calibration::blueHue, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Blue Hue"), 0},
    {"blueSaturation", &Calibration::blueSaturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Calibration Blue Saturation"), 0},
}};

// Shares keys and labels with globalKeys but not all ranges: exposure stops at 4 instead of 5, and
// temperature is a signed amount up to 100. A global temperature of 5500 copied into a mask is
// therefore rejected in strict mode and becomes 100 in lenient mode. Do not merge the two tables.
inline constexpr std::array<SettingKey<MaskAdjust>, 16> maskAdjustKeys {{
    {"exposure", &MaskAdjust::exposure, -4, 4, QT_TRANSLATE_NOOP("pk::develop", "Exposure"), 2},
    {"contrast", &MaskAdjust::contrast, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Contrast"), 0},
    {"highlights", &MaskAdjust::highlights, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Highlights"), 0},
    {"shadows", &MaskAdjust::shadows, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Shadows"), 0},
    {"whites", &MaskAdjust::whites, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Whites"), 0},
    {"blacks", &MaskAdjust::blacks, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Blacks"), 0},
    {"temperature", &MaskAdjust::temperature, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Temperature"), 0},
    {"tint", &MaskAdjust::tint, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Tint"), 0},
    {"texture", &MaskAdjust::texture, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Texture"), 0},
    {"clarity", &MaskAdjust::clarity, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Clarity"), 0},
    {"dehaze", &MaskAdjust::dehaze, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Dehaze"), 0},
    {"saturation", &MaskAdjust::saturation, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Saturation"), 0},
    {"sharpness", &MaskAdjust::sharpness, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Sharpness"), 0},
    {"noise", &MaskAdjust::noise, -100, 100, QT_TRANSLATE_NOOP("pk::develop", "Noise"), 0},
    {"colorHue", &MaskAdjust::colorHue, 0, 360, QT_TRANSLATE_NOOP("pk::develop", "Color"), 0},
    {"colorSaturation", &MaskAdjust::colorSaturation, 0, 100, QT_TRANSLATE_NOOP("pk::develop", "Color"), 0},
}};

// The labels are empty, so appendNumberChanges would yield lines that show a number with no name;
// these rows serve reading and writing. The component's points are not rows, because each is a
// pair of numbers.
inline constexpr std::array<SettingKey<MaskComponent>, 5> maskComponentKeys {{
    {"radiusX", &MaskComponent::radiusX, 0, 10, "", 4},
    {"radiusY", &MaskComponent::radiusY, 0, 10, "", 4},
    {"angle", &MaskComponent::angle, -360, 360, "", 2},
    {"feather", &MaskComponent::feather, 0, 100, "", 0},
    {"density", &MaskComponent::density, 0, 100, "", 0},
}};

// Positions may lie up to one unit outside the 0 to 1 span on either side, so a dab centred beyond
// an edge is kept as it is instead of being moved onto the edge.
inline constexpr std::array<SettingKey<BrushDab>, 5> brushDabKeys {{
    {"x", &BrushDab::x, -1, 2, "", 5},
    {"y", &BrushDab::y, -1, 2, "", 5},
    {"radius", &BrushDab::radius, 0, 1, "", 5},
    {"feather", &BrushDab::feather, 0, 100, "", 0},
    {"flow", &BrushDab::flow, 0, 100, "", 0},
}};

// A table of one row lets the amount go through the same range check, clamping and accepted-key
// list as the larger records.
inline constexpr std::array<SettingKey<Mask>, 1> maskKeys {{
    {"amount", &Mask::amount, 0, 100, "", 0},
}};

// The centre and source of a spot are points and the mode is an enumeration, so only these three
// plain numbers are listed.
inline constexpr std::array<SettingKey<Spot>, 3> spotKeys {{
    {"radius", &Spot::radius, 0, 1, "", 5},
    {"feather", &Spot::feather, 0, 100, "", 0},
    {"opacity", &Spot::opacity, 0, 100, "", 0},
}};

// Flags are kept apart from lensKeys because they have no range, yet both tables feed the accepted
// keys of the same "lens" object, so a key may appear in only one of them.
inline constexpr std::array<FlagKey<LensCorrections>, 1> lensFlags {{
    {"removeChromaticAberration", &LensCorrections::removeChromaticAberration, QT_TRANSLATE_NOOP("pk::develop", "Remove Chromatic Aberration")},
}};
// Read after transformKeys, so this key comes last in the list of keys accepted by "transform".
inline constexpr std::array<FlagKey<Transform>, 1> transformFlags {{
    {"constrainCrop", &Transform::constrainCrop, QT_TRANSLATE_NOOP("pk::develop", "Constrain Crop")},
}};
// The label of the last row is just "Crop", which makes its titles read "Crop On" and "Crop Off".
inline constexpr std::array<FlagKey<Crop>, 3> cropFlags {{
    {"flipHorizontal", &Crop::flipHorizontal, QT_TRANSLATE_NOOP("pk::develop", "Flip Horizontal")},
    {"flipVertical", &Crop::flipVertical, QT_TRANSLATE_NOOP("pk::develop", "Flip Vertical")},
    {"enabled", &Crop::enabled, QT_TRANSLATE_NOOP("pk::develop", "Crop")},
}};
// Empty labels again: appendFlagChanges on this table would give a bare " On" or " Off".
inline constexpr std::array<FlagKey<MaskComponent>, 2> maskComponentFlags {{
    {"invert", &MaskComponent::invert, ""},
    {"autoMask", &MaskComponent::autoMask, ""},
}};
// Belongs to the same JSON object as brushDabKeys, one per dab.
inline constexpr std::array<FlagKey<BrushDab>, 1> brushDabFlags {{
    {"erase", &BrushDab::erase, ""},
}};
// Belongs to the same JSON object as maskKeys, one per mask.
inline constexpr std::array<FlagKey<Mask>, 1> maskFlags {{
    {"enabled", &Mask::enabled, ""},
}};

// The JSON name is the short "bw", not the label: "Black & White" in a document is reported as
// unknown.
inline constexpr std::array<EnumName, 2> treatmentNames {{
    {0, "color", QT_TRANSLATE_NOOP("pk::develop", "Color")},
    {1, "bw", QT_TRANSLATE_NOOP("pk::develop", "Black & White")},
}};
// Names carry no spaces, so "AsShot" matches after lower-casing but "As Shot" does not. Daylight
// to Flash have preset numbers in the reader; As Shot, Auto and Custom have none.
inline constexpr std::array<EnumName, 9> whiteBalanceNames {{
    {0, "asshot", QT_TRANSLATE_NOOP("pk::develop", "As Shot")},
    {1, "auto", QT_TRANSLATE_NOOP("pk::develop", "Auto")},
    {2, "daylight", QT_TRANSLATE_NOOP("pk::develop", "Daylight")},
    {3, "cloudy", QT_TRANSLATE_NOOP("pk::develop", "Cloudy")},
    {4, "shade", QT_TRANSLATE_NOOP("pk::develop", "Shade")},
    {5, "tungsten", QT_TRANSLATE_NOOP("pk::develop", "Tungsten")},
    {6, "fluorescent", QT_TRANSLATE_NOOP("pk::develop", "Fluorescent")},
    {7, "flash", QT_TRANSLATE_NOOP("pk::develop", "Flash")},
    {8, "custom", QT_TRANSLATE_NOOP("pk::develop", "Custom")},
}};
// The order of the rows is the order in which a problem line lists the accepted styles.
inline constexpr std::array<EnumName, 3> vignetteStyleNames {{
    {0, "highlightpriority", QT_TRANSLATE_NOOP("pk::develop", "Highlight Priority")},
    {1, "colorpriority", QT_TRANSLATE_NOOP("pk::develop", "Color Priority")},
    {2, "paintoverlay", QT_TRANSLATE_NOOP("pk::develop", "Paint Overlay")},
}};
// Besides the JSON name, the label matters here: maskDisplayName uses it to name a mask after its
// first component.
inline constexpr std::array<EnumName, 3> maskShapeNames {{
    {0, "linear", QT_TRANSLATE_NOOP("pk::develop", "Linear Gradient")},
    {1, "radial", QT_TRANSLATE_NOOP("pk::develop", "Radial Gradient")},
    {2, "brush", QT_TRANSLATE_NOOP("pk::develop", "Brush Mask")},
}};
// Says how a component joins the others of its mask; the row's number is what the record stores.
inline constexpr std::array<EnumName, 3> maskCombineNames {{
    {0, "add", QT_TRANSLATE_NOOP("pk::develop", "Add")},
    {1, "subtract", QT_TRANSLATE_NOOP("pk::develop", "Subtract")},
    {2, "intersect", QT_TRANSLATE_NOOP("pk::develop", "Intersect")},
}};
// A spot whose document gives no mode keeps the default of the Spot record, which need not be the
// first row here.
inline constexpr std::array<EnumName, 2> spotModeNames {{
    {0, "heal", QT_TRANSLATE_NOOP("pk::develop", "Heal")},
    {1, "clone", QT_TRANSLATE_NOOP("pk::develop", "Clone")},
}};

// Every band of the black-and-white mix (bwMix) takes this range.
inline constexpr SettingRange bwMixRange {-100, 100};

// The index is shared with the record: the reader puts row i into hsl[i] and bwMix[i]. Reordering
// rows would move saved "red" values to another band, and a larger kHueBandCount needs a matching
// row, or a null name would be read.
inline constexpr std::array<BandName, kHueBandCount> hueBands {{
    {"red", QT_TRANSLATE_NOOP("pk::develop", "Red")},
    {"orange", QT_TRANSLATE_NOOP("pk::develop", "Orange")},
    {"yellow", QT_TRANSLATE_NOOP("pk::develop", "Yellow")},
    {"green", QT_TRANSLATE_NOOP("pk::develop", "Green")},
    {"aqua", QT_TRANSLATE_NOOP("pk::develop", "Aqua")},
    {"blue", QT_TRANSLATE_NOOP("pk::develop", "Blue")},
    {"purple", QT_TRANSLATE_NOOP("pk::develop", "Purple")},
    {"magenta", QT_TRANSLATE_NOOP("pk::develop", "Magenta")},
}};

// The row of a number table that holds `field`: the one place a field's
// range, decimals and label are read from. Meant for constant expressions,
// where a field missing from the table does not compile.
template <class Record, size_t N>
constexpr const SettingKey<Record> &keyRow(const std::array<SettingKey<Record>, N> &table,
                                           double Record::*field)
{
    // A linear search is enough, as the lookup is meant to run during compilation. The result
    // refers into the table, so the table must outlive it, as the inline ones above do.
    for (const SettingKey<Record> &row : table) {
        // Compares member pointers, not labels, so rows that share a label, such as the crop
        // edges, are still told apart.
        if (row.field == field)
            return row;
    }
    // Reaching a throw ends constant evaluation, which is what turns a missing row into a compile
    // error. In a call evaluated at run time it is an ordinary exception.
    throw std::logic_error("the field has no row in this table");
}

// The row of an enumeration table holding `value`, or null.
const EnumName *findEnum(std::span<const EnumName> table, int value);

// A value as shown in change titles: `decimals` digits (one more when a
// whole-number row holds a fraction), "0" for anything that rounds to zero,
// and a plus sign for positive values of fields that can go negative.
QString valueText(double value, double minimum, int decimals);

// Appends prefix + label + " " + valueText(after) for every row in
// [first, end) whose field differs (not exactly equal; a NaN always differs).
template <class Record>
void appendNumberChanges(QStringList &lines, const Record &before, const Record &after,
                         std::span<const SettingKey<Record>> table, const QString &prefix,
                         int first, int end)
{
    // The caller must keep first and end within the table, since indexing a span is not checked.
    // With first equal to end nothing is appended. For detailKeys, 4 and 10 cover just the noise
    // rows.
    for (int i = first; i < end; ++i) {
        const SettingKey<Record> &row = table[size_t(i)];
        // Here b is the old value and a the new one; only the new one reaches the text.
        const double b = before.*row.field;
        const double a = after.*row.field;
        // Compares the stored doubles, not their displayed text, so exposure moving from 0.5 to
        // 0.501 gives a line although the row shows two decimals. 0.0 and -0.0 count as equal and
        // give none.
        if (!(a == b))
            lines.append(prefix + QLatin1String(row.label) + QLatin1Char(' ')
                         + valueText(a, row.minimum, row.decimals));
    }
}

// Template deduction does not convert an array to a span, so this overload takes the array,
// deduces its length and uses it as the default end. Without range arguments the whole table is
// compared.
template <class Record, size_t N>
void appendNumberChanges(QStringList &lines, const Record &before, const Record &after,
                         const std::array<SettingKey<Record>, N> &table, const QString &prefix = {},
                         int first = 0, int end = int(N))
{
    // The explicit span selects the overload above; passing the array again would call this
    // function without end.
    appendNumberChanges<Record>(lines, before, after, std::span<const SettingKey<Record>>(table),
                                prefix, first, end);
}

// Appends label + " On" / " Off" for every flag row whose value differs.
template <class Record, size_t N>
void appendFlagChanges(QStringList &lines, const Record &before, const Record &after,
                       const std::array<FlagKey<Record>, N> &table)
{
    // Flags need no number formatting, so a line consists of the label and the new state only.
    for (const FlagKey<Record> &row : table) {
        const bool value = after.*row.field;
        // Turning a flag from false to true gives "Flip Horizontal On", and the way back "Flip
        // Horizontal Off"; an equal flag adds nothing.
        if (value != before.*row.field)
            lines.append(QLatin1String(row.label) + (value ? QLatin1String(" On") : QLatin1String(" Off")));
    }
}

// Appends the title alone when the group has 3 or more lines, else its lines.
void appendGroupChanges(QStringList &lines, const QStringList &groupLines, const QString &title);

// The label of the first component's shape, "" for a shape outside the
// table, or "Mask" when the mask has no components.
QString maskDisplayName(const Mask &mask);

} // namespace pk::develop
