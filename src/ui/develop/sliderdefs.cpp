// The slider, section and mask-slider tables, transcribed once, and the
// curve-preset and Kelvin helpers.
#include "ui/develop/sliderdefs.h"

#include "ui/widgets/huebandbuttons.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::MaskAdjust;

QString developTr(const char *text)
{
    return DevelopText::tr(text);
}

namespace {

using Getter = std::function<double(const DevelopSettings &)>;
using Setter = std::function<void(DevelopSettings &, double)>;

// A getter and setter pair of one double member reached through a path of
// member pointers; the lambdas keep only the pointers.
template<typename Outer, typename Inner>
std::pair<Getter, Setter> field(Outer DevelopSettings::*outer, double Inner::*inner)
{
    return {[outer, inner](const DevelopSettings &s) { return s.*outer.*inner; },
            [outer, inner](DevelopSettings &s, double v) { s.*outer.*inner = v; }};
}

std::pair<Getter, Setter> field(double DevelopSettings::*member)
{
    return {[member](const DevelopSettings &s) { return s.*member; },
            [member](DevelopSettings &s, double v) { s.*member = v; }};
}

// The section a fixed slider belongs to: its id's prefix, "curve" being the
// Tone Curve section.
QString sectionOf(const QString &id)
{
    const QString prefix = id.section(QLatin1Char('.'), 0, 0);
    return prefix == QLatin1String("curve") ? QStringLiteral("tonecurve") : prefix;
}

SliderDef full(const char *id, const char *group, const char *label, double min, double max, int decimals,
               double step, bool plus, std::pair<Getter, Setter> access)
{
    SliderDef def;
    def.id = QString::fromLatin1(id);
    def.section = sectionOf(def.id);
    def.group = QString::fromLatin1(group);
    def.label = developTr(label);
    def.min = min;
    def.max = max;
    def.decimals = decimals;
    def.step = step;
    def.showPlusSign = plus;
    def.get = std::move(access.first);
    def.set = std::move(access.second);
    return def;
}

SliderDef symmetric(const char *id, const char *group, const char *label, std::pair<Getter, Setter> access)
{
    return full(id, group, label, -100.0, 100.0, 0, 1.0, true, std::move(access));
}

SliderDef positive(const char *id, const char *group, const char *label, double max,
                   std::pair<Getter, Setter> access)
{
    return full(id, group, label, 0.0, max, 0, 1.0, false, std::move(access));
}

// The one accessor of the generated HSL and B&W rows: channel 0..2 is the
// band's hue, saturation or luminance, channel 3 its B&W mix value.
double readBand(const DevelopSettings &s, int channel, int band)
{
    const auto &b = s.hsl[size_t(band)];
    switch (channel) {
    case 0:
        return b.hue;
    case 1:
        return b.saturation;
    case 2:
        return b.luminance;
    default:
        return s.bwMix[size_t(band)];
    }
}

void writeBand(DevelopSettings &s, int channel, int band, double value)
{
    auto &b = s.hsl[size_t(band)];
    switch (channel) {
    case 0:
        b.hue = value;
        break;
    case 1:
        b.saturation = value;
        break;
    case 2:
        b.luminance = value;
        break;
    default:
        s.bwMix[size_t(band)] = value;
        break;
    }
}

QList<SliderDef> buildSliders()
{
    using D = DevelopSettings;
    using pk::develop::Calibration;
    using pk::develop::ColorGrading;
    using pk::develop::Detail;
    using pk::develop::Effects;
    using pk::develop::LensCorrections;
    using pk::develop::ToneCurve;
    using pk::develop::Transform;
    QList<SliderDef> list;
    list.reserve(90);
    list << full("basic.exposure", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Exposure"), -5.0, 5.0, 2, 0.05,
                 true, field(&D::exposure))
         << symmetric("basic.contrast", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"), field(&D::contrast))
         << symmetric("basic.highlights", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"),
                      field(&D::highlights))
         << symmetric("basic.shadows", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"), field(&D::shadows))
         << symmetric("basic.whites", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Whites"), field(&D::whites))
         << symmetric("basic.blacks", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blacks"), field(&D::blacks))
         << symmetric("basic.texture", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Texture"),
                      field(&D::texture))
         << symmetric("basic.clarity", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Clarity"),
                      field(&D::clarity))
         << symmetric("basic.dehaze", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Dehaze"), field(&D::dehaze))
         << symmetric("basic.vibrance", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Vibrance"),
                      field(&D::vibrance))
         << symmetric("basic.saturation", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                      field(&D::saturation))
         << symmetric("curve.highlights", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"),
                      field(&D::toneCurve, &ToneCurve::highlights))
         << symmetric("curve.lights", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Lights"),
                      field(&D::toneCurve, &ToneCurve::lights))
         << symmetric("curve.darks", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Darks"),
                      field(&D::toneCurve, &ToneCurve::darks))
         << symmetric("curve.shadows", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"),
                      field(&D::toneCurve, &ToneCurve::shadows));

    static const char *const channels[] = {"hue", "saturation", "luminance", "bw"};
    for (int channel = 0; channel < 4; ++channel) {
        for (int band = 0; band < pk::develop::kHueBandCount; ++band) {
            SliderDef def;
            const QString word = QString::fromLatin1(channels[channel]);
            def.id = channel < 3 ? QStringLiteral("hsl.%1.%2").arg(word).arg(band) : QStringLiteral("bw.%1").arg(band);
            def.section = QStringLiteral("hsl");
            def.group = word;
            def.label = HueBandButtons::bandName(band);
            def.gradient = channel < 3 ? 3 + channel : 5;
            def.band = band;
            def.get = [channel, band](const DevelopSettings &s) { return readBand(s, channel, band); };
            def.set = [channel, band](DevelopSettings &s, double v) { writeBand(s, channel, band, v); };
            list << def;
        }
    }

    list << positive("grading.blending", "balance", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blending"), 100.0,
                     field(&D::colorGrading, &ColorGrading::blending))
         << symmetric("grading.balance", "balance", QT_TRANSLATE_NOOP("pk::ui::Develop", "Balance"),
                      field(&D::colorGrading, &ColorGrading::balance))
         << positive("detail.sharpenAmount", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), 150.0,
                     field(&D::detail, &Detail::sharpenAmount))
         << full("detail.sharpenRadius", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Radius"), 0.5, 3.0, 1, 0.1,
                 false, field(&D::detail, &Detail::sharpenRadius))
         << positive("detail.sharpenDetail", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), 100.0,
                     field(&D::detail, &Detail::sharpenDetail))
         << positive("detail.sharpenMasking", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Masking"), 100.0,
                     field(&D::detail, &Detail::sharpenMasking))
         << positive("detail.luminanceNoise", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Luminance"), 100.0,
                     field(&D::detail, &Detail::luminanceNoise))
         << positive("detail.luminanceDetail", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), 100.0,
                     field(&D::detail, &Detail::luminanceDetail))
         << positive("detail.luminanceContrast", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"), 100.0,
                     field(&D::detail, &Detail::luminanceContrast))
         << positive("detail.colorNoise", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color"), 100.0,
                     field(&D::detail, &Detail::colorNoise))
         << positive("detail.colorDetail", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), 100.0,
                     field(&D::detail, &Detail::colorDetail))
         << positive("detail.colorSmoothness", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Smoothness"), 100.0,
                     field(&D::detail, &Detail::colorSmoothness))
         << symmetric("lens.distortion", "distortion", QT_TRANSLATE_NOOP("pk::ui::Develop", "Distortion"),
                      field(&D::lens, &LensCorrections::distortion))
         << symmetric("lens.vignetteAmount", "vignetting", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"),
                      field(&D::lens, &LensCorrections::vignetteAmount))
         << positive("lens.vignetteMidpoint", "vignetting", QT_TRANSLATE_NOOP("pk::ui::Develop", "Midpoint"), 100.0,
                     field(&D::lens, &LensCorrections::vignetteMidpoint))
         << positive("lens.defringePurpleAmount", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), 20.0,
                     field(&D::lens, &LensCorrections::defringePurpleAmount))
         << positive("lens.defringePurpleHueLow", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue from"),
                     100.0, field(&D::lens, &LensCorrections::defringePurpleHueLow))
         << positive("lens.defringePurpleHueHigh", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue to"),
                     100.0, field(&D::lens, &LensCorrections::defringePurpleHueHigh))
         << positive("lens.defringeGreenAmount", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), 20.0,
                     field(&D::lens, &LensCorrections::defringeGreenAmount))
         << positive("lens.defringeGreenHueLow", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue from"),
                     100.0, field(&D::lens, &LensCorrections::defringeGreenHueLow))
         << positive("lens.defringeGreenHueHigh", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue to"),
                     100.0, field(&D::lens, &LensCorrections::defringeGreenHueHigh))
         << symmetric("transform.vertical", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Vertical"),
                      field(&D::transform, &Transform::vertical))
         << symmetric("transform.horizontal", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Horizontal"),
                      field(&D::transform, &Transform::horizontal))
         << full("transform.rotate", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Rotate"), -10.0, 10.0, 1, 0.1,
                 true, field(&D::transform, &Transform::rotate))
         << symmetric("transform.aspect", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Aspect"),
                      field(&D::transform, &Transform::aspect))
         << full("transform.scale", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Scale"), 50.0, 150.0, 0, 1.0,
                 false, field(&D::transform, &Transform::scale))
         << full("transform.offsetX", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "X Offset"), -100.0, 100.0, 1,
                 0.5, true, field(&D::transform, &Transform::offsetX))
         << full("transform.offsetY", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Y Offset"), -100.0, 100.0, 1,
                 0.5, true, field(&D::transform, &Transform::offsetY))
         << symmetric("effects.vignetteAmount", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"),
                      field(&D::effects, &Effects::vignetteAmount))
         << positive("effects.vignetteMidpoint", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Midpoint"), 100.0,
                     field(&D::effects, &Effects::vignetteMidpoint))
         << symmetric("effects.vignetteRoundness", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Roundness"),
                      field(&D::effects, &Effects::vignetteRoundness))
         << positive("effects.vignetteFeather", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Feather"), 100.0,
                     field(&D::effects, &Effects::vignetteFeather))
         << positive("effects.vignetteHighlights", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"), 100.0,
                     field(&D::effects, &Effects::vignetteHighlights))
         << positive("effects.grainAmount", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), 100.0,
                     field(&D::effects, &Effects::grainAmount))
         << positive("effects.grainSize", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Size"), 100.0,
                     field(&D::effects, &Effects::grainSize))
         << positive("effects.grainRoughness", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Roughness"), 100.0,
                     field(&D::effects, &Effects::grainRoughness))
         << symmetric("calibration.shadowsTint", "shadows", QT_TRANSLATE_NOOP("pk::ui::Develop", "Tint"),
                      field(&D::calibration, &Calibration::shadowsTint))
         << symmetric("calibration.redHue", "red", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"),
                      field(&D::calibration, &Calibration::redHue))
         << symmetric("calibration.redSaturation", "red", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                      field(&D::calibration, &Calibration::redSaturation))
         << symmetric("calibration.greenHue", "green", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"),
                      field(&D::calibration, &Calibration::greenHue))
         << symmetric("calibration.greenSaturation", "green", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                      field(&D::calibration, &Calibration::greenSaturation))
         << symmetric("calibration.blueHue", "blue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"),
                      field(&D::calibration, &Calibration::blueHue))
         << symmetric("calibration.blueSaturation", "blue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                      field(&D::calibration, &Calibration::blueSaturation));
    for (SliderDef &def : list) {
        if (def.id == QLatin1String("calibration.shadowsTint"))
            def.gradient = 2;
    }
    return list;
}

SectionDef section(const char *id, const char *title, bool enableSwitch,
                   std::function<void(const DevelopSettings &, DevelopSettings &)> copy)
{
    return SectionDef {QString::fromLatin1(id), developTr(title), enableSwitch, std::move(copy)};
}

QList<SectionDef> buildSections()
{
    QList<SectionDef> list;
    list << section("basic", QT_TRANSLATE_NOOP("pk::ui::Develop", "Basic"), false,
                    [](const DevelopSettings &from, DevelopSettings &to) {
                        to.treatment = from.treatment;
                        to.whiteBalance = from.whiteBalance;
                        to.temperature = from.temperature;
                        to.tint = from.tint;
                        to.exposure = from.exposure;
                        to.contrast = from.contrast;
                        to.highlights = from.highlights;
                        to.shadows = from.shadows;
                        to.whites = from.whites;
                        to.blacks = from.blacks;
                        to.texture = from.texture;
                        to.clarity = from.clarity;
                        to.dehaze = from.dehaze;
                        to.vibrance = from.vibrance;
                        to.saturation = from.saturation;
                    })
         << section("tonecurve", QT_TRANSLATE_NOOP("pk::ui::Develop", "Tone Curve"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.toneCurve = from.toneCurve; })
         << section("hsl", QT_TRANSLATE_NOOP("pk::ui::Develop", "HSL / Color"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) {
                        // The section shows the B&W mix for black-and-white
                        // photos, so that is what it copies for them.
                        if (to.treatment == pk::develop::Treatment::BlackWhite)
                            to.bwMix = from.bwMix;
                        else
                            to.hsl = from.hsl;
                    })
         << section("grading", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color Grading"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.colorGrading = from.colorGrading; })
         << section("detail", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.detail = from.detail; })
         << section("lens", QT_TRANSLATE_NOOP("pk::ui::Develop", "Lens Corrections"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.lens = from.lens; })
         << section("transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Transform"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.transform = from.transform; })
         << section("effects", QT_TRANSLATE_NOOP("pk::ui::Develop", "Effects"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.effects = from.effects; })
         << section("calibration", QT_TRANSLATE_NOOP("pk::ui::Develop", "Calibration"), true,
                    [](const DevelopSettings &from, DevelopSettings &to) { to.calibration = from.calibration; });
    return list;
}

MaskSliderDef maskSlider(const char *key, const char *label, double MaskAdjust::*amount, double min = -100.0,
                         double max = 100.0, int decimals = 0, double step = 1.0, bool plus = true, int gradient = 0)
{
    return MaskSliderDef {QString::fromLatin1(key), developTr(label), min, max, decimals, step, plus, gradient, amount};
}

QList<MaskSliderDef> buildMaskSliders()
{
    QList<MaskSliderDef> list;
    list << maskSlider("mask.exposure", QT_TRANSLATE_NOOP("pk::ui::Develop", "Exposure"), &MaskAdjust::exposure, -4.0,
                       4.0, 2, 0.05)
         << maskSlider("mask.contrast", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"), &MaskAdjust::contrast)
         << maskSlider("mask.highlights", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"), &MaskAdjust::highlights)
         << maskSlider("mask.shadows", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"), &MaskAdjust::shadows)
         << maskSlider("mask.whites", QT_TRANSLATE_NOOP("pk::ui::Develop", "Whites"), &MaskAdjust::whites)
         << maskSlider("mask.blacks", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blacks"), &MaskAdjust::blacks)
         << maskSlider("mask.temperature", QT_TRANSLATE_NOOP("pk::ui::Develop", "Temp"), &MaskAdjust::temperature,
                       -100.0, 100.0, 0, 1.0, true, 1)
         << maskSlider("mask.tint", QT_TRANSLATE_NOOP("pk::ui::Develop", "Tint"), &MaskAdjust::tint, -100.0, 100.0, 0,
                       1.0, true, 2)
         << maskSlider("mask.texture", QT_TRANSLATE_NOOP("pk::ui::Develop", "Texture"), &MaskAdjust::texture)
         << maskSlider("mask.clarity", QT_TRANSLATE_NOOP("pk::ui::Develop", "Clarity"), &MaskAdjust::clarity)
         << maskSlider("mask.dehaze", QT_TRANSLATE_NOOP("pk::ui::Develop", "Dehaze"), &MaskAdjust::dehaze)
         << maskSlider("mask.saturation", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"), &MaskAdjust::saturation)
         << maskSlider("mask.sharpness", QT_TRANSLATE_NOOP("pk::ui::Develop", "Sharpness"), &MaskAdjust::sharpness)
         << maskSlider("mask.noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Noise"), &MaskAdjust::noise)
         << maskSlider("mask.colorHue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color Hue"), &MaskAdjust::colorHue, 0.0,
                       360.0, 0, 1.0, false, 6)
         << maskSlider("mask.colorSaturation", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color Sat."),
                       &MaskAdjust::colorSaturation, 0.0, 100.0, 0, 1.0, false, 0);
    return list;
}

double asShotMired(double asShot)
{
    if (std::isnan(asShot))
        asShot = 5500.0;
    return 1e6 / std::clamp(asShot, kMinKelvin, kMaxKelvin);
}

} // namespace

// Function-local statics: C++ makes their first initialisation thread-safe.
const QList<SliderDef> &sliderDefs()
{
    static const QList<SliderDef> list = buildSliders();
    return list;
}

const QList<SectionDef> &sectionDefs()
{
    static const QList<SectionDef> list = buildSections();
    return list;
}

const QList<MaskSliderDef> &maskSliderDefs()
{
    static const QList<MaskSliderDef> list = buildMaskSliders();
    return list;
}

const SliderDef *findSliderDef(const QString &id)
{
    for (const SliderDef &def : sliderDefs()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

const SectionDef *findSectionDef(const QString &id)
{
    for (const SectionDef &def : sectionDefs()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

QList<QPointF> curvePresetPoints(int preset)
{
    switch (preset) {
    case CurveMediumContrast:
        return {{0.0, 0.0}, {0.25, 0.22}, {0.5, 0.5}, {0.75, 0.78}, {1.0, 1.0}};
    case CurveStrongContrast:
        return {{0.0, 0.0}, {0.25, 0.18}, {0.5, 0.5}, {0.75, 0.83}, {1.0, 1.0}};
    default:
        return {};
    }
}

int curvePresetOf(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return CurveLinear;
    for (int preset : {CurveMediumContrast, CurveStrongContrast}) {
        const QList<QPointF> reference = curvePresetPoints(preset);
        if (reference.size() != points.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < points.size() && same; ++i) {
            same = std::abs(points[i].x() - reference[i].x()) < 1e-6
                && std::abs(points[i].y() - reference[i].y()) < 1e-6;
        }
        if (same)
            return preset;
    }
    return CurveCustom;
}

QString curvePresetName(int preset)
{
    switch (preset) {
    case CurveLinear:
        return developTr(QT_TRANSLATE_NOOP("pk::ui::Develop", "Linear"));
    case CurveMediumContrast:
        return developTr(QT_TRANSLATE_NOOP("pk::ui::Develop", "Medium Contrast"));
    case CurveStrongContrast:
        return developTr(QT_TRANSLATE_NOOP("pk::ui::Develop", "Strong Contrast"));
    case CurveCustom:
        return developTr(QT_TRANSLATE_NOOP("pk::ui::Develop", "Custom"));
    default:
        return {};
    }
}

double sliderToKelvin(double value, double asShotKelvin)
{
    const double m0 = asShotMired(asShotKelvin);
    const double t = std::isnan(value) ? 0.0 : std::clamp(value, -100.0, 100.0) / 100.0;
    const double mired = t >= 0.0 ? m0 + (20.0 - m0) * t : m0 - (500.0 - m0) * t;
    return 1e6 / mired;
}

double kelvinToSlider(double kelvin, double asShotKelvin)
{
    const double m0 = asShotMired(asShotKelvin);
    if (std::isnan(kelvin))
        return 0.0;
    const double m = 1e6 / std::clamp(kelvin, kMinKelvin, kMaxKelvin);
    if (m0 >= m) {
        const double d = m0 - 20.0;
        return d > 1e-9 ? (m0 - m) * 100.0 / d : 0.0;
    }
    const double d = 500.0 - m0;
    return d > 1e-9 ? -100.0 * (m - m0) / d : 0.0;
}

} // namespace pk::ui
