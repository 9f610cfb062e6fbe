// The slider, section and mask-slider tables and the curve-preset and Kelvin
// helpers. A slider names the key-table row of its field and takes range,
// decimals and plus sign from it; only its id, section, group, label, step
// and gradient are the window's own.
#include "ui/develop/sliderdefs.h"

#include "develop/settings/settingskeys.h"
#include "ui/widgets/huebandbuttons.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::MaskAdjust;
using pk::develop::SettingKey;

// QT_TRANSLATE_NOOP at the call sites only marks a literal for extraction and yields it unchanged;
// the lookup happens here, at run time. A new label passed without that mark would not be picked
// up for translation.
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
    // The expression groups from the left, as (s.*outer).*inner: with &D::detail and
    // &Detail::sharpenAmount it reaches s.detail.sharpenAmount. As no settings object is captured,
    // one pair serves every record it is called with.
    return {[outer, inner](const DevelopSettings &s) { return s.*outer.*inner; },
            [outer, inner](DevelopSettings &s, double v) { s.*outer.*inner = v; }};
}

// The overload for members that sit directly in the settings record, such as exposure, where there
// is no group record to step through.
std::pair<Getter, Setter> field(double DevelopSettings::*member)
{
    return {[member](const DevelopSettings &s) { return s.*member; },
            [member](DevelopSettings &s, double v) { s.*member = v; }};
}

// The section a fixed slider belongs to: its id's prefix, "curve" being the
// Tone Curve section.
QString sectionOf(const QString &id)
{
    // "detail.sharpenAmount" gives "detail", while "curve.lights" gives "curve" and so
    // "tonecurve". The result has to equal an id from `buildSections`; nothing here checks that,
    // so a new prefix needs a section of the same name or a mapping here.
    const QString prefix = id.section(QLatin1Char('.'), 0, 0);
    return prefix == QLatin1String("curve") ? QStringLiteral("tonecurve") : prefix;
}

// The key-table row that holds `field`, found while compiling: a field
// without a row does not build.
template <class Record, size_t N>
consteval const SettingKey<Record> &rowOf(const std::array<SettingKey<Record>, N> &table, double Record::*field)
{
    // A consteval call must yield a constant expression, so the returned reference can only name
    // an object with static storage. It therefore stays valid for the run-time code that reads the
    // row.
    return pk::develop::keyRow(table, field);
}

// A slider whose range and decimals are its key-table row's; the plus sign
// shows on fields that can go negative, as in change titles.
template <class Record>
SliderDef fromRow(const char *id, const char *group, const char *label, const SettingKey<Record> &row, double step,
                  std::pair<Getter, Setter> access)
{
    // The gradient and the band are not set here and keep the defaults of SliderDef.
    // `buildSliders` fills them in for the sliders that need them.
    SliderDef def;
    def.id = QString::fromLatin1(id);
    // Derived from the id set one line above, so the two assignments must stay in this order.
    def.section = sectionOf(def.id);
    def.group = QString::fromLatin1(group);
    def.label = developTr(label);
    def.min = row.minimum;
    def.max = row.maximum;
    def.decimals = row.decimals;
    def.step = step;
    // A row from -100 to 100 would show +25, one from 0 to 100 plain 25.
    def.showPlusSign = row.minimum < 0.0;
    def.get = std::move(access.first);
    def.set = std::move(access.second);
    return def;
}

// A slider over a field of the settings record itself.
SliderDef slider(const char *id, const char *group, const char *label, const SettingKey<DevelopSettings> &row,
                 double step = 1.0)
{
    // The accessors are built from the member pointer stored in the row, so the range and the
    // value it limits cannot come from different fields.
    return fromRow(id, group, label, row, step, field(row.field));
}

// A slider over a field of one of the settings' group records.
template <class Record>
SliderDef slider(const char *id, const char *group, const char *label, Record DevelopSettings::*outer,
                 const SettingKey<Record> &row, double step = 1.0)
{
    // Record is deduced from both the outer pointer and the row, and the two must agree. Pairing
    // &D::detail with a row of the lens table therefore does not compile.
    return fromRow(id, group, label, row, step, field(outer, row.field));
}

// The one accessor of the generated HSL and B&W rows: channel 0..2 is the
// band's hue, saturation or luminance, channel 3 its B&W mix value.
double readBand(const DevelopSettings &s, int channel, int band)
{
    // Neither array access checks its index, so the band must lie within both arrays. The loop in
    // `buildSliders` passes 0 up to kHueBandCount - 1.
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

// The mirror of `readBand`. Both switches must map a channel to the same member, or a slider would
// show one value and change another. Here too the default case takes channel 3 and any other
// number, so a new channel needs its own case in both functions.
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

// Builds the table in three runs: the basic and curve sliders, the generated band sliders, then
// the remaining sections. Ids must be unique over all three, because `findSliderDef` stops at the
// first match and a duplicate further down would be unreachable.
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
    using pk::develop::calibrationKeys;
    using pk::develop::colorGradingKeys;
    using pk::develop::detailKeys;
    using pk::develop::effectsKeys;
    using pk::develop::globalKeys;
    using pk::develop::lensKeys;
    using pk::develop::toneCurveKeys;
    using pk::develop::transformKeys;
    QList<SliderDef> list;
    // Only a size hint; the list still grows if it is too small. There are 58 sliders written out
    // by hand and four more per hue band, so eight bands make 58 + 32 = 90.
    list.reserve(90);
    // The optional last argument is the step: exposure moves by 0.05, the other sliders of this
    // run by the default 1. The first argument is the lookup id and the second the group within
    // the section, so a label such as Highlights can appear in both Basic and Tone Curve.
    list << slider("basic.exposure", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Exposure"), rowOf(globalKeys,
                   &D::exposure), 0.05)
         << slider("basic.contrast", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"), rowOf(globalKeys,
                   &D::contrast))
         << slider("basic.highlights", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"), rowOf(globalKeys,
                   &D::highlights))
         << slider("basic.shadows", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"), rowOf(globalKeys,
                   &D::shadows))
         << slider("basic.whites", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Whites"), rowOf(globalKeys,
                   &D::whites))
         << slider("basic.blacks", "tone", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blacks"), rowOf(globalKeys,
                   &D::blacks))
         << slider("basic.texture", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Texture"), rowOf(globalKeys,
                   &D::texture))
         << slider("basic.clarity", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Clarity"), rowOf(globalKeys,
                   &D::clarity))
         << slider("basic.dehaze", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Dehaze"), rowOf(globalKeys,
                   &D::dehaze))
         << slider("basic.vibrance", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Vibrance"), rowOf(globalKeys,
                   &D::vibrance))
         << slider("basic.saturation", "presence", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                   rowOf(globalKeys, &D::saturation))
         << slider("curve.highlights", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"), &D::toneCurve,
                   rowOf(toneCurveKeys, &ToneCurve::highlights))
         << slider("curve.lights", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Lights"), &D::toneCurve,
                   rowOf(toneCurveKeys, &ToneCurve::lights))
         << slider("curve.darks", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Darks"), &D::toneCurve,
                   rowOf(toneCurveKeys, &ToneCurve::darks))
         << slider("curve.shadows", "regions", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"), &D::toneCurve,
                   rowOf(toneCurveKeys, &ToneCurve::shadows));

    // The position in this array is the channel number that `readBand` and `writeBand` switch on,
    // and for the first three also the index into hslBandKeys. Reordering the words alone would
    // put the wrong name on a value.
    static const char *const channels[] = {"hue", "saturation", "luminance", "bw"};
    for (int channel = 0; channel < 4; ++channel) {
        for (int band = 0; band < pk::develop::kHueBandCount; ++band) {
            SliderDef def;
            const QString word = QString::fromLatin1(channels[channel]);
            // Channel 1 and band 2 give "hsl.saturation.2"; channel 3 and band 2 give "bw.2".
            def.id = channel < 3 ? QStringLiteral("hsl.%1.%2").arg(word).arg(band) : QStringLiteral("bw.%1").arg(band);
            // Set by hand, because `sectionOf` would turn "bw.2" into "bw", which is not a section
            // id. The black-and-white mix shares the HSL section.
            def.section = QStringLiteral("hsl");
            def.group = word;
            def.label = HueBandButtons::bandName(band);
            // Ranges as the key tables declare them: a band's hue,
            // saturation and luminance rows, and the B&W mix range.
            if (channel < 3) {
                const SettingKey<pk::develop::HslBand> &row = pk::develop::hslBandKeys[size_t(channel)];
                def.min = row.minimum;
                def.max = row.maximum;
                def.decimals = row.decimals;
            } else {
                // The mix range supplies only the two limits here, so the decimals of these
                // sliders stay at the default of SliderDef.
                def.min = pk::develop::bwMixRange.minimum;
                def.max = pk::develop::bwMixRange.maximum;
            }
            def.showPlusSign = def.min < 0.0;
            // The sum works only while the three band gradients are consecutive enum values in
            // channel order: hue, saturation, luminance. The mix sliders reuse the luminance
            // gradient, as channel 3 would step past the three.
            def.gradient = channel < 3 ? SliderGradient(BandHueGradient + channel) : BandLuminanceGradient;
            def.band = band;
            // Channel and band are captured by value, since the loop variables are gone by the
            // time a slider calls its accessors.
            def.get = [channel, band](const DevelopSettings &s) { return readBand(s, channel, band); };
            def.set = [channel, band](DevelopSettings &s, double v) { writeBand(s, channel, band, v); };
            list << def;
        }
    }

    // Many labels repeat in this run, so only the id identifies a slider: "lens.vignetteAmount"
    // and "effects.vignetteAmount" are both labelled Amount. Sharpening radius and rotation step
    // by 0.1 and the two offsets by 0.5; the rest use the default step of 1.
    list << slider("grading.blending", "balance", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blending"), &D::colorGrading,
                   rowOf(colorGradingKeys, &ColorGrading::blending))
         << slider("grading.balance", "balance", QT_TRANSLATE_NOOP("pk::ui::Develop", "Balance"), &D::colorGrading,
                   rowOf(colorGradingKeys, &ColorGrading::balance))
         << slider("detail.sharpenAmount", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), &D::detail,
                   rowOf(detailKeys, &Detail::sharpenAmount))
         << slider("detail.sharpenRadius", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Radius"), &D::detail,
                   rowOf(detailKeys, &Detail::sharpenRadius), 0.1)
         << slider("detail.sharpenDetail", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), &D::detail,
                   rowOf(detailKeys, &Detail::sharpenDetail))
         << slider("detail.sharpenMasking", "sharpening", QT_TRANSLATE_NOOP("pk::ui::Develop", "Masking"), &D::detail,
                   rowOf(detailKeys, &Detail::sharpenMasking))
         << slider("detail.luminanceNoise", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Luminance"), &D::detail,
                   rowOf(detailKeys, &Detail::luminanceNoise))
         << slider("detail.luminanceDetail", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), &D::detail,
                   rowOf(detailKeys, &Detail::luminanceDetail))
         << slider("detail.luminanceContrast", "noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"), &D::detail,
                   rowOf(detailKeys, &Detail::luminanceContrast))
         << slider("detail.colorNoise", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color"), &D::detail,
                   rowOf(detailKeys, &Detail::colorNoise))
         << slider("detail.colorDetail", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Detail"), &D::detail,
                   rowOf(detailKeys, &Detail::colorDetail))
         << slider("detail.colorSmoothness", "colornoise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Smoothness"),
                   &D::detail, rowOf(detailKeys, &Detail::colorSmoothness))
         << slider("lens.distortion", "distortion", QT_TRANSLATE_NOOP("pk::ui::Develop", "Distortion"), &D::lens,
                   rowOf(lensKeys, &LensCorrections::distortion))
         << slider("lens.vignetteAmount", "vignetting", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), &D::lens,
                   rowOf(lensKeys, &LensCorrections::vignetteAmount))
         << slider("lens.vignetteMidpoint", "vignetting", QT_TRANSLATE_NOOP("pk::ui::Develop", "Midpoint"), &D::lens,
                   rowOf(lensKeys, &LensCorrections::vignetteMidpoint))
         << slider("lens.defringePurpleAmount", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringePurpleAmount))
         << slider("lens.defringePurpleHueLow", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue from"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringePurpleHueLow))
         << slider("lens.defringePurpleHueHigh", "defringePurple", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue to"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringePurpleHueHigh))
         << slider("lens.defringeGreenAmount", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringeGreenAmount))
         << slider("lens.defringeGreenHueLow", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue from"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringeGreenHueLow))
         << slider("lens.defringeGreenHueHigh", "defringeGreen", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue to"),
                   &D::lens, rowOf(lensKeys, &LensCorrections::defringeGreenHueHigh))
         << slider("transform.vertical", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Vertical"), &D::transform,
                   rowOf(transformKeys, &Transform::vertical))
         << slider("transform.horizontal", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Horizontal"),
                   &D::transform, rowOf(transformKeys, &Transform::horizontal))
         << slider("transform.rotate", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Rotate"), &D::transform,
                   rowOf(transformKeys, &Transform::rotate), 0.1)
         << slider("transform.aspect", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Aspect"), &D::transform,
                   rowOf(transformKeys, &Transform::aspect))
         << slider("transform.scale", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Scale"), &D::transform,
                   rowOf(transformKeys, &Transform::scale))
         << slider("transform.offsetX", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "X Offset"), &D::transform,
                   rowOf(transformKeys, &Transform::offsetX), 0.5)
         << slider("transform.offsetY", "transform", QT_TRANSLATE_NOOP("pk::ui::Develop", "Y Offset"), &D::transform,
                   rowOf(transformKeys, &Transform::offsetY), 0.5)
         << slider("effects.vignetteAmount", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), &D::effects,
                   rowOf(effectsKeys, &Effects::vignetteAmount))
         << slider("effects.vignetteMidpoint", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Midpoint"),
                   &D::effects, rowOf(effectsKeys, &Effects::vignetteMidpoint))
         << slider("effects.vignetteRoundness", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Roundness"),
                   &D::effects, rowOf(effectsKeys, &Effects::vignetteRoundness))
         << slider("effects.vignetteFeather", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Feather"),
                   &D::effects, rowOf(effectsKeys, &Effects::vignetteFeather))
         << slider("effects.vignetteHighlights", "vignette", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"),
                   &D::effects, rowOf(effectsKeys, &Effects::vignetteHighlights))
         << slider("effects.grainAmount", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Amount"), &D::effects,
                   rowOf(effectsKeys, &Effects::grainAmount))
         << slider("effects.grainSize", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Size"), &D::effects,
                   rowOf(effectsKeys, &Effects::grainSize))
         << slider("effects.grainRoughness", "grain", QT_TRANSLATE_NOOP("pk::ui::Develop", "Roughness"), &D::effects,
                   rowOf(effectsKeys, &Effects::grainRoughness))
         << slider("calibration.shadowsTint", "shadows", QT_TRANSLATE_NOOP("pk::ui::Develop", "Tint"),
                   &D::calibration, rowOf(calibrationKeys, &Calibration::shadowsTint))
         << slider("calibration.redHue", "red", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"), &D::calibration,
                   rowOf(calibrationKeys, &Calibration::redHue))
         << slider("calibration.redSaturation", "red", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                   &D::calibration, rowOf(calibrationKeys, &Calibration::redSaturation))
         << slider("calibration.greenHue", "green", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"), &D::calibration,
                   rowOf(calibrationKeys, &Calibration::greenHue))
         << slider("calibration.greenSaturation", "green", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                   &D::calibration, rowOf(calibrationKeys, &Calibration::greenSaturation))
         << slider("calibration.blueHue", "blue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Hue"), &D::calibration,
                   rowOf(calibrationKeys, &Calibration::blueHue))
         << slider("calibration.blueSaturation", "blue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                   &D::calibration, rowOf(calibrationKeys, &Calibration::blueSaturation));
    // `fromRow` takes no gradient, so the one handwritten slider that has one gets it after the
    // list is complete. The match is by id: renaming the slider above without changing this string
    // would silently drop its gradient.
    for (SliderDef &def : list) {
        if (def.id == QLatin1String("calibration.shadowsTint"))
            def.gradient = TintGradient;
    }
    return list;
}

// The copy function overwrites in its second argument only the members that belong to the section
// and leaves the rest of that record alone, so a single section can be taken over from other
// settings.
SectionDef section(const char *id, const char *title, bool enableSwitch,
                   std::function<void(const DevelopSettings &, DevelopSettings &)> copy)
{
    // The values are matched to SectionDef by position, so their order here must follow its
    // declaration.
    return SectionDef {QString::fromLatin1(id), developTr(title), enableSwitch, std::move(copy)};
}

QList<SectionDef> buildSections()
{
    // The ids must match what `sectionOf` derives from the slider ids, plus the "hsl" that the
    // band sliders set directly. Basic is the one section without an enable switch.
    QList<SectionDef> list;
    list << section("basic", QT_TRANSLATE_NOOP("pk::ui::Develop", "Basic"), false,
                    [](const DevelopSettings &from, DevelopSettings &to) {
                        // These fields sit directly in the settings record, so each is copied by
                        // name, and a new Basic field must be added here. The sections that copy a
                        // whole group record pick up new members by themselves. Copying the
                        // treatment also affects the HSL section, which tests the target's
                        // treatment: if both are copied into one target, the order decides whether
                        // it takes the mix or the HSL bands.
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

// A mask slider whose range and decimals are its key-table row's.
MaskSliderDef maskSlider(const char *key, const char *label, const SettingKey<MaskAdjust> &row, double step = 1.0,
                         SliderGradient gradient = NoGradient)
{
    // The values go in by position: step, plus sign, gradient and field follow the three taken
    // from the row. The def keeps the bare member pointer instead of a getter and setter, which is
    // enough because each mask field sits directly in MaskAdjust.
    return MaskSliderDef {QString::fromLatin1(key), developTr(label), row.minimum, row.maximum, row.decimals,
                          step, row.minimum < 0.0, gradient, row.field};
}

QList<MaskSliderDef> buildMaskSliders()
{
    using M = MaskAdjust;
    using pk::develop::maskAdjustKeys;
    QList<MaskSliderDef> list;
    // Where a gradient is given, the step of 1.0 has to be written out too, since it comes before
    // the gradient in the parameter list.
    list << maskSlider("mask.exposure", QT_TRANSLATE_NOOP("pk::ui::Develop", "Exposure"),
                       rowOf(maskAdjustKeys, &M::exposure), 0.05)
         << maskSlider("mask.contrast", QT_TRANSLATE_NOOP("pk::ui::Develop", "Contrast"),
                       rowOf(maskAdjustKeys, &M::contrast))
         << maskSlider("mask.highlights", QT_TRANSLATE_NOOP("pk::ui::Develop", "Highlights"),
                       rowOf(maskAdjustKeys, &M::highlights))
         << maskSlider("mask.shadows", QT_TRANSLATE_NOOP("pk::ui::Develop", "Shadows"),
                       rowOf(maskAdjustKeys, &M::shadows))
         << maskSlider("mask.whites", QT_TRANSLATE_NOOP("pk::ui::Develop", "Whites"), rowOf(maskAdjustKeys, &M::whites))
         << maskSlider("mask.blacks", QT_TRANSLATE_NOOP("pk::ui::Develop", "Blacks"), rowOf(maskAdjustKeys, &M::blacks))
         << maskSlider("mask.temperature", QT_TRANSLATE_NOOP("pk::ui::Develop", "Temp"),
                       rowOf(maskAdjustKeys, &M::temperature), 1.0, TemperatureGradient)
         << maskSlider("mask.tint", QT_TRANSLATE_NOOP("pk::ui::Develop", "Tint"), rowOf(maskAdjustKeys, &M::tint), 1.0,
                       TintGradient)
         << maskSlider("mask.texture", QT_TRANSLATE_NOOP("pk::ui::Develop", "Texture"),
                       rowOf(maskAdjustKeys, &M::texture))
         << maskSlider("mask.clarity", QT_TRANSLATE_NOOP("pk::ui::Develop", "Clarity"),
                       rowOf(maskAdjustKeys, &M::clarity))
         << maskSlider("mask.dehaze", QT_TRANSLATE_NOOP("pk::ui::Develop", "Dehaze"), rowOf(maskAdjustKeys, &M::dehaze))
         << maskSlider("mask.saturation", QT_TRANSLATE_NOOP("pk::ui::Develop", "Saturation"),
                       rowOf(maskAdjustKeys, &M::saturation))
         << maskSlider("mask.sharpness", QT_TRANSLATE_NOOP("pk::ui::Develop", "Sharpness"),
                       rowOf(maskAdjustKeys, &M::sharpness))
         << maskSlider("mask.noise", QT_TRANSLATE_NOOP("pk::ui::Develop", "Noise"), rowOf(maskAdjustKeys, &M::noise))
         << maskSlider("mask.colorHue", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color Hue"),
                       rowOf(maskAdjustKeys, &M::colorHue), 1.0, HueCircleGradient)
         << maskSlider("mask.colorSaturation", QT_TRANSLATE_NOOP("pk::ui::Develop", "Color Sat."),
                       rowOf(maskAdjustKeys, &M::colorSaturation));
    return list;
}

// Converts the as-shot temperature to mired, one million divided by Kelvin, the scale on which
// both conversions below are linear. 5000 K gives 200.
double asShotMired(double asShot)
{
    // Tested before the clamp, because NaN fails both comparisons in std::clamp and would come out
    // unchanged. The substitute of 5500 K gives about 181.8 mired.
    if (std::isnan(asShot))
        asShot = 5500.0;
    return 1e6 / std::clamp(asShot, kMinKelvin, kMaxKelvin);
}

} // namespace

// Function-local statics: C++ makes their first initialisation thread-safe.
const QList<SliderDef> &sliderDefs()
{
    // Labels are translated while the list is built, so they keep the language of the first call
    // even if a translator is installed later. The list is const and lives until the program ends,
    // so references and pointers into it stay valid.
    static const QList<SliderDef> list = buildSliders();
    return list;
}

const QList<SectionDef> &sectionDefs()
{
    // Section titles are fixed at the first call in the same way as the slider labels.
    static const QList<SectionDef> list = buildSections();
    return list;
}

const QList<MaskSliderDef> &maskSliderDefs()
{
    // A list of its own, so `findSliderDef` does not find ids that start with "mask.".
    static const QList<MaskSliderDef> list = buildMaskSliders();
    return list;
}

// A linear, case-sensitive search. The result points into the static table, so the caller must not
// delete it and may keep it; an unknown id gives null, which has to be checked before use.
const SliderDef *findSliderDef(const QString &id)
{
    for (const SliderDef &def : sliderDefs()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

// Takes section ids, not slider prefixes: "tonecurve" is found, "curve" gives null.
const SectionDef *findSectionDef(const QString &id)
{
    for (const SectionDef &def : sectionDefs()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

// Points run from (0, 0) to (1, 1) in rising x. Both presets keep the middle at 0.5, lower the
// quarter point and raise the three-quarter point; the medium one moves 0.25 to 0.22 and 0.75 to
// 0.78.
QList<QPointF> curvePresetPoints(int preset)
{
    switch (preset) {
    case CurveMediumContrast:
        return {{0.0, 0.0}, {0.25, 0.22}, {0.5, 0.5}, {0.75, 0.78}, {1.0, 1.0}};
    case CurveStrongContrast:
        return {{0.0, 0.0}, {0.25, 0.18}, {0.5, 0.5}, {0.75, 0.83}, {1.0, 1.0}};
    default:
        // Linear is represented by no points at all. Custom and unknown numbers get the same empty
        // list, so storing the result for CurveCustom would turn the curve into what
        // `curvePresetOf` reports as Linear.
        return {};
    }
}

// Works out the preset from the points alone, by comparing them with what `curvePresetPoints`
// returns, so the two functions must agree on every preset.
int curvePresetOf(const QList<QPointF> &points)
{
    // Only an empty list counts as Linear. The two points (0, 0) and (1, 1) differ in number from
    // both presets and come out as Custom, though they lie on a straight line.
    if (points.isEmpty())
        return CurveLinear;
    // Holds the presets that have points; a new one must be added here as well, or its curve would
    // be reported as Custom.
    for (int preset : {CurveMediumContrast, CurveStrongContrast}) {
        const QList<QPointF> reference = curvePresetPoints(preset);
        // Equal sizes are what keeps reference[i] within range in the loop below.
        if (reference.size() != points.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < points.size() && same; ++i) {
            // The tolerance absorbs rounding, for example from saving and loading: 0.2200001 still
            // matches 0.22, while 0.2201 does not. A NaN coordinate fails the comparison and so
            // makes the curve Custom.
            same = std::abs(points[i].x() - reference[i].x()) < 1e-6
                && std::abs(points[i].y() - reference[i].y()) < 1e-6;
        }
        if (same)
            return preset;
    }
    return CurveCustom;
}

// Translated on each call, so unlike the table labels these names follow a later change of
// language. An unknown number gives an empty string.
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

// Maps -100..100 to Kelvin with the as-shot temperature at 0. Each half is linear in mired: +100
// reaches 20 mired, which is 50000 K, and -100 reaches 500 mired, which is 2000 K. For 5000 K as
// shot, m0 is 200, so +50 gives 200 - 180 * 0.5 = 110 mired or about 9091 K, and -50 gives 200 +
// 300 * 0.5 = 350 mired or about 2857 K.
double sliderToKelvin(double value, double asShotKelvin)
{
    const double m0 = asShotMired(asShotKelvin);
    // NaN counts as 0 and so gives the as-shot temperature; values beyond the slider's ends are
    // held at the ends.
    const double t = std::isnan(value) ? 0.0 : std::clamp(value, -100.0, 100.0) / 100.0;
    // In the second branch t is negative, so subtracting the product adds to m0 and moves it
    // towards 500.
    const double mired = t >= 0.0 ? m0 + (20.0 - m0) * t : m0 - (500.0 - m0) * t;
    return 1e6 / mired;
}

// The inverse of `sliderToKelvin`, with the same two halves. With 5000 K as shot, 9091 K is about
// 110 mired and gives (200 - 110) * 100 / 180 = 50; 2857 K is about 350 mired and gives -100 * 150
// / 300 = -50.
double kelvinToSlider(double kelvin, double asShotKelvin)
{
    const double m0 = asShotMired(asShotKelvin);
    if (std::isnan(kelvin))
        return 0.0;
    // Clamped to the same limits as the as-shot value, which also keeps zero and negative
    // temperatures out of the division.
    const double m = 1e6 / std::clamp(kelvin, kMinKelvin, kMaxKelvin);
    // Fewer mired mean a higher temperature, so this is the positive half. An equal temperature
    // also lands here and gives 0.
    if (m0 >= m) {
        const double d = m0 - 20.0;
        // With 50000 K as shot, m0 is already 20 and this half has no width; the test returns 0
        // instead of dividing by zero. The round trip is lost there, as every positive slider
        // value then means the same temperature.
        return d > 1e-9 ? (m0 - m) * 100.0 / d : 0.0;
    }
    const double d = 500.0 - m0;
    // The same guard for the negative half, whose width shrinks to nothing as the as-shot value
    // nears 2000 K.
    return d > 1e-9 ? -100.0 * (m - m0) / d : 0.0;
}

} // namespace pk::ui
