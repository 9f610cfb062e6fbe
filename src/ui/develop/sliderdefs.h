// The tables the Develop panels are built from: the sections of the
// adjustment panel, its sliders with the settings field each one reads and
// writes, the sliders of a mask's local adjustment, and two small pieces of
// shared vocabulary (the point-curve presets and the relative Kelvin scale).
#pragma once

#include "develop/settings/developsettings.h"

#include <QCoreApplication>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

namespace pk::ui {

// The translation context of the tables' labels and section titles. Labels
// kept in the tables are marked QT_TRANSLATE_NOOP("pk::ui::Develop", ...).
class DevelopText
{
    Q_DECLARE_TR_FUNCTIONS(pk::ui::Develop)
};

// The translation of text in the context "pk::ui::Develop".
QString developTr(const char *text);

// The colour strip under a slider's track. The three band gradients are in
// HueBandButtons::bandStops' order (hue, saturation, luminance) and show the
// slider's band.
enum SliderGradient : int {
    NoGradient = 0,
    TemperatureGradient = 1,
    TintGradient = 2,
    BandHueGradient = 3,
    BandSaturationGradient = 4,
    BandLuminanceGradient = 5,
    HueCircleGradient = 6,
};

// One adjustment slider. It has no default value of its own: its reset value
// is get applied to the photo's default settings. min, max and decimals are
// those of the field's row in the settings key tables (settingskeys.h), and
// showPlusSign is whether that range goes below zero; the table fills them
// from the row, never from numbers of its own.
struct SliderDef
{
    QString id;
    QString section;
    QString group;
    QString label;
    double min = -100.0;
    double max = 100.0;
    int decimals = 0;
    double step = 1.0;
    bool showPlusSign = true;
    SliderGradient gradient = NoGradient;
    int band = -1;
    std::function<double(const pk::develop::DevelopSettings &)> get;
    std::function<void(pk::develop::DevelopSettings &, double)> set;
};

// One section of the adjustment panel; copy copies the section's fields from
// the first settings into the second and nothing else.
struct SectionDef
{
    QString id;
    QString title;
    bool hasEnableSwitch = false;
    std::function<void(const pk::develop::DevelopSettings &, pk::develop::DevelopSettings &)> copy;
};

// One slider of a mask's local adjustment; amount is the member it edits.
// Range, decimals and plus sign come from its row of maskAdjustKeys.
struct MaskSliderDef
{
    QString key;
    QString label;
    double min = -100.0;
    double max = 100.0;
    int decimals = 0;
    double step = 1.0;
    bool showPlusSign = true;
    SliderGradient gradient = NoGradient;
    double pk::develop::MaskAdjust::*amount = nullptr;
};

enum CurvePreset : int { CurveLinear = 0, CurveMediumContrast = 1, CurveStrongContrast = 2, CurveCustom = 3 };

// The lists are built on first use (safe from any thread) and never change;
// pointers into them stay valid until the program ends.
const QList<SliderDef> &sliderDefs();
const QList<SectionDef> &sectionDefs();
const QList<MaskSliderDef> &maskSliderDefs();
// Exact, case-sensitive lookups; null when there is none.
const SliderDef *findSliderDef(const QString &id);
const SectionDef *findSectionDef(const QString &id);

// The preset's points; empty for every id but Medium and Strong Contrast.
QList<QPointF> curvePresetPoints(int preset);
// The preset a point list is: empty is Linear; a list within 1e-6 of a
// preset's points is that preset; anything else is Custom.
int curvePresetOf(const QList<QPointF> &points);
// The translated name of a preset ("Linear" ... "Custom"); empty otherwise.
QString curvePresetName(int preset);

// The white balance range the Develop controls offer and clamp to.
inline constexpr double kMinKelvin = 2000.0;
inline constexpr double kMaxKelvin = 50000.0;
inline constexpr double kMaxTint = 150.0;

// The relative temperature scale: -100..+100 with 0 at the as-shot
// temperature, ends at 2,000 K and 50,000 K, linear in mired. Both clamp the
// as-shot temperature to 2,000..50,000 K; a NaN slider value counts as 0, a
// NaN temperature as the as-shot one, so NaN never comes out.
double sliderToKelvin(double value, double asShotKelvin);
double kelvinToSlider(double kelvin, double asShotKelvin);

} // namespace pk::ui
