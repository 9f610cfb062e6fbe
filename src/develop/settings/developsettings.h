// The develop-settings record: every adjustment of one photo as a plain value
// type, with its defaults, comparison rules and JSON forms. Key tables and the
// change-line helpers live in settingskeys.h.
#pragma once

#include "develop/settings/settingsgroups.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>

namespace pk::develop {

// Enumerations hold any int: a value outside the table is kept as it is and
// written with the JSON name of value 0.
enum class Treatment : int { Color = 0, BlackWhite = 1 };

enum class WhiteBalanceMode : int {
    AsShot = 0,
    Auto = 1,
    Daylight = 2,
    Cloudy = 3,
    Shade = 4,
    Tungsten = 5,
    Fluorescent = 6,
    Flash = 7,
    Custom = 8,
};

enum class VignetteStyle : int { HighlightPriority = 0, ColorPriority = 1, PaintOverlay = 2 };
enum class MaskShape : int { Linear = 0, Radial = 1, Brush = 2 };
enum class MaskCombine : int { Add = 0, Subtract = 1, Intersect = 2 };
enum class SpotMode : int { Heal = 0, Clone = 1 };

// The eight hue bands index `hsl` and `bwMix` in the order red, orange,
// yellow, green, aqua, blue, purple, magenta (see hslBandNames).
inline constexpr int kHueBandCount = 8;

// The largest settings JSON text that is parsed at all (64 MiB).
inline constexpr qsizetype kMaxSettingsJsonBytes = qsizetype(64) * 1024 * 1024;

// A point curve: (x, y) pairs sorted by x, each 0 to 1; empty is the identity.
// Tone-curve points compare exactly (see ToneCurve::operator==), not with the
// tolerant QPointF comparison.
using PointCurve = QList<QPointF>;

// True when every point has x equal to y (an empty curve counts).
bool isIdentityCurve(const PointCurve &points);

// True when two point curves have the same length and exactly equal points
// (or share their data).
bool pointCurvesEqual(const PointCurve &a, const PointCurve &b);

// Parametric tone curve and the four point curves.
struct ToneCurve
{
    double highlights = 0.0;
    double lights = 0.0;
    double darks = 0.0;
    double shadows = 0.0;
    double shadowSplit = 25.0;
    double midtoneSplit = 50.0;
    double highlightSplit = 75.0;
    PointCurve rgb; // master curve
    PointCurve red;
    PointCurve green;
    PointCurve blue;

    // The parametric curve's offset at x (sRGB-encoded), 0 outside (0, 1).
    // The four region amounts (clamped to -100..100, NaN adding nothing)
    // raise or lower smooth bumps between the three splits.
    static double parametricOffset(const ToneCurve &curve, double x);

    // True when the four region amounts are 0 and all four point curves are
    // the identity (every point on the diagonal, or no points).
    bool isIdentity() const;
    // True when the red, green and blue point curves are the identity.
    bool channelCurvesAreIdentity() const;

    friend bool operator==(const ToneCurve &a, const ToneCurve &b);
};

struct HslBand
{
    double hue = 0.0;
    double saturation = 0.0;
    double luminance = 0.0;
    friend bool operator==(const HslBand &, const HslBand &) = default;
};

struct ColorWheel
{
    double hue = 0.0; // degrees, 0 to 360
    double saturation = 0.0;
    double luminance = 0.0;
    friend bool operator==(const ColorWheel &, const ColorWheel &) = default;
};

struct ColorGrading
{
    ColorWheel shadows;
    ColorWheel midtones;
    ColorWheel highlights;
    ColorWheel global;
    double blending = 50.0;
    double balance = 0.0;
    friend bool operator==(const ColorGrading &, const ColorGrading &) = default;
};

// Sharpening and noise reduction.
struct Detail
{
    double sharpenAmount = 0.0;
    double sharpenRadius = 1.0;
    double sharpenDetail = 25.0;
    double sharpenMasking = 0.0;
    double luminanceNoise = 0.0;
    double luminanceDetail = 50.0;
    double luminanceContrast = 0.0;
    double colorNoise = 0.0;
    double colorDetail = 50.0;
    double colorSmoothness = 50.0;
    friend bool operator==(const Detail &, const Detail &) = default;
};

struct LensCorrections
{
    bool removeChromaticAberration = false;
    double distortion = 0.0;
    double vignetteAmount = 0.0;
    double vignetteMidpoint = 50.0;
    double defringePurpleAmount = 0.0;
    double defringeGreenAmount = 0.0;
    double defringePurpleHueLow = 30.0;
    double defringePurpleHueHigh = 70.0;
    double defringeGreenHueLow = 40.0;
    double defringeGreenHueHigh = 60.0;
    friend bool operator==(const LensCorrections &, const LensCorrections &) = default;
};

// Perspective and placement.
struct Transform
{
    double vertical = 0.0;
    double horizontal = 0.0;
    double rotate = 0.0; // degrees
    double aspect = 0.0;
    double scale = 100.0; // percent
    double offsetX = 0.0; // percent
    double offsetY = 0.0; // percent
    bool constrainCrop = false;
    friend bool operator==(const Transform &, const Transform &) = default;
};

// Orientation, flips, straightening and the crop rectangle (which applies only
// while `enabled`; `aspectRatio` only remembers the crop tool's lock).
struct Crop
{
    int orientation = 0; // degrees clockwise: 0, 90, 180 or 270
    bool flipHorizontal = false;
    bool flipVertical = false;
    double angle = 0.0; // degrees, + = clockwise
    bool enabled = false;
    double left = 0.0;
    double top = 0.0;
    double right = 1.0;
    double bottom = 1.0;
    double aspectRatio = 0.0; // width / height, 0 = free
    friend bool operator==(const Crop &, const Crop &) = default;
};

// Post-crop vignette and grain.
struct Effects
{
    VignetteStyle vignetteStyle = VignetteStyle::HighlightPriority;
    double vignetteAmount = 0.0;
    double vignetteMidpoint = 50.0;
    double vignetteRoundness = 0.0;
    double vignetteFeather = 50.0;
    double vignetteHighlights = 0.0;
    double grainAmount = 0.0;
    double grainSize = 25.0;
    double grainRoughness = 50.0;
    friend bool operator==(const Effects &, const Effects &) = default;
};

struct Calibration
{
    double shadowsTint = 0.0;
    double redHue = 0.0;
    double redSaturation = 0.0;
    double greenHue = 0.0;
    double greenSaturation = 0.0;
    double blueHue = 0.0;
    double blueSaturation = 0.0;
    friend bool operator==(const Calibration &, const Calibration &) = default;
};

// One dab of a brush stroke; positions are normalised source coordinates.
struct BrushDab
{
    double x = 0.0;
    double y = 0.0;
    double radius = 0.02; // fraction of the long edge
    double feather = 50.0;
    double flow = 100.0;
    bool erase = false;
    friend bool operator==(const BrushDab &, const BrushDab &) = default;
};

// One shape of a mask. Points compare with QPointF's tolerant rule.
struct MaskComponent
{
    MaskShape shape = MaskShape::Linear;
    MaskCombine combine = MaskCombine::Add;
    bool invert = false;
    QPointF p0 {0.5, 0.25}; // linear: full effect
    QPointF p1 {0.5, 0.75}; // linear: no effect
    QPointF center {0.5, 0.5}; // radial
    double radiusX = 0.25; // fraction of the width
    double radiusY = 0.25; // fraction of the height
    double angle = 0.0;
    double feather = 50.0;
    QList<BrushDab> dabs;
    double density = 100.0;
    bool autoMask = false;
    friend bool operator==(const MaskComponent &a, const MaskComponent &b);
};

// The sixteen local amounts of a mask.
struct MaskAdjust
{
    double exposure = 0.0; // EV, -4 to 4
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;
    double temperature = 0.0;
    double tint = 0.0;
    double texture = 0.0;
    double clarity = 0.0;
    double dehaze = 0.0;
    double saturation = 0.0;
    double sharpness = 0.0;
    double noise = 0.0;
    double colorHue = 0.0; // degrees, 0 to 360
    double colorSaturation = 0.0;
    friend bool operator==(const MaskAdjust &, const MaskAdjust &) = default;
};

// One local adjustment: components combined in order, then the amounts.
struct Mask
{
    QString id;
    QString name;
    bool enabled = true;
    double amount = 100.0; // percent
    QList<MaskComponent> components;
    MaskAdjust adjust;

    // True when the mask does something: enabled, at least one component,
    // amount above 0 and some adjust amount other than colorHue (a hue
    // without saturation changes nothing) not exactly 0. NaN counts as set.
    bool isActive() const;

    friend bool operator==(const Mask &a, const Mask &b);
};

// One spot removal.
struct Spot
{
    QString id;
    SpotMode mode = SpotMode::Heal;
    QPointF center {0.5, 0.5};
    QPointF source {0.6, 0.5};
    double radius = 0.01; // fraction of the long edge
    double feather = 50.0;
    double opacity = 100.0;
    friend bool operator==(const Spot &a, const Spot &b);
};

// The complete, non-destructive develop state of one photo. A plain value:
// copies share the heap data (point curves, masks, spots) copy-on-write, so
// they are cheap and safe to hand to other threads. A moved-from record has
// empty point curves, masks and spots and keeps its numbers.
struct DevelopSettings
{
    int processVersion = 1;
    Treatment treatment = Treatment::Color;
    WhiteBalanceMode whiteBalance = WhiteBalanceMode::AsShot;
    double temperature = 5500.0; // kelvin, higher = warmer picture
    double tint = 0.0; // + = magenta
    double exposure = 0.0; // EV
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;
    double texture = 0.0;
    double clarity = 0.0;
    double dehaze = 0.0;
    double vibrance = 0.0;
    double saturation = 0.0;
    ToneCurve toneCurve;
    std::array<HslBand, kHueBandCount> hsl {};
    std::array<double, kHueBandCount> bwMix {};
    ColorGrading colorGrading;
    Detail detail;
    LensCorrections lens;
    Transform transform;
    Crop crop;
    Effects effects;
    Calibration calibration;
    QList<Mask> masks;
    QList<Spot> spots;

    // Field by field in declaration order; doubles exactly (a NaN is never
    // equal), tone-curve points exactly, mask and spot positions tolerantly.
    friend bool operator==(const DevelopSettings &a, const DevelopSettings &b);

    // The settings of a photo with none stored: the default-constructed
    // record, plus sharpening 40 and colour noise reduction 25 for raw files.
    static DevelopSettings defaults(bool raw);

    // The stored form: "processVersion" and every value that differs from
    // the default-constructed record. fromJson of it gives an equal record.
    QJsonObject toJson() const;
    // The group patch: "processVersion" and every value of the chosen groups,
    // defaults included.
    QJsonObject toSparseJson(SettingsGroups groups) const;
    QJsonObject toSparseJson(int groups) const { return toSparseJson(SettingsGroups::fromInt(groups)); }
    // 40 lower-case hex digits: SHA-1 of the stored form with every number
    // rounded to four decimals.
    QByteArray hash() const;

    // Reads a settings object over the default-constructed record / over a
    // copy of `base`. Never fails: every problem appends one line
    // ("path: message") to `problems` when it is not null, and the offending
    // value is skipped. `lenient` clamps out-of-range numbers, rounds
    // orientations to quarter turns and sorts unsorted curves instead.
    static DevelopSettings fromJson(const QJsonObject &object, QStringList *problems, bool lenient);
    static DevelopSettings applyJson(const DevelopSettings &base, const QJsonObject &object,
                                     QStringList *problems, bool lenient);
    // fromJson of settings JSON text. Text longer than kMaxSettingsJsonBytes
    // is not parsed; such text, and text that is not one JSON object, give
    // one problem line and the default-constructed record.
    static DevelopSettings fromJsonText(const QByteArray &text, QStringList *problems, bool lenient);
};

// True when the settings differ from DevelopSettings::defaults(raw).
bool differsFromDefaults(const DevelopSettings &settings, bool raw);

// The stored form of settings as bytes, as the catalog and snapshots keep
// it: the compact UTF-8 JSON of toJson. loadStoredSettings reads it back.
QByteArray settingsBlob(const DevelopSettings &settings);

// The settings held by stored JSON bytes: empty bytes, more than
// kMaxSettingsJsonBytes, bad JSON and a non-object give defaults(raw); an
// object is read leniently over the default-constructed record (stored
// JSON is complete by itself).
DevelopSettings loadStoredSettings(const QByteArray &stored, bool raw);

// The eight hue band names in band order ("red" ... "magenta").
QStringList hslBandNames();

// The text that explains the settings JSON to tool callers (64 lines, ASCII).
extern const char *const settingsSchemaText;

} // namespace pk::develop
