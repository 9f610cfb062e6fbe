// The develop presets that ship with the program: compiled-in sparse
// settings objects, turned into a list once per process.
#include "develop/settings/builtinpresets.h"

#include <QJsonDocument>

namespace pk::develop {

namespace {

// Keeps a fixed table of develop presets as plain string literals and converts it, on first
// request, into a list of presets holding Qt strings and parsed JSON objects. The table is
// constant data with no Qt objects in it, so the conversion work is put off until builtinPresets()
// is first called. That call walks the rows in order, builds the full id and parses the settings
// text; later calls hand back the same list. A preset is added or changed by editing a row alone,
// since the conversion takes its length and order from the table.
struct PresetRow
{
    // Joined to the prefix "builtin." to form the full id, so "color.natural" becomes
    // "builtin.color.natural". It is read as Latin-1, unlike the group and name, so keep it to
    // plain ASCII. The part before the dot is not parsed here and need not match the group:
    // "bw.soft" belongs to "Black & White". Nothing checks for duplicates, so a new row needs a
    // suffix that no other row has.
    const char *idSuffix;
    // Written out in full on each row and copied as it stands. Rows belong together only by having
    // the same text here, so a different spelling or letter case makes a different group value.
    const char *group;
    // Distinct only together with the group: "Light", "Medium" and "Heavy" each occur under both
    // Grain and Vignetting. Code that must single out one preset should therefore use the id.
    const char *name;
    // JSON text whose top level must be an object. A key left out stays absent from the parsed
    // result; no default is filled in here, so an absent key differs from one written as 0, such
    // as "sharpenMasking":0 in the Scenic row. The raw string literal ends at the first closing
    // parenthesis followed by a double quote, so that pair cannot appear inside the text.
    const char *settings;
};

// In display order: Color, Black & White, Creative, Curve, Sharpening, Grain,
// Vignetting.
const PresetRow kPresets[] = {
    {"color.natural", "Color", "Natural",
     R"({"contrast":8,"highlights":-15,"shadows":12,"vibrance":10,"clarity":4})"},
    {"color.vivid", "Color", "Vivid",
     R"({"contrast":18,"highlights":-25,"shadows":15,"whites":8,"blacks":-8,"vibrance":28,"saturation":6,"clarity":10})"},
    {"color.punchy", "Color", "High Contrast & Detail",
     R"({"contrast":30,"highlights":-35,"shadows":25,"whites":12,"blacks":-15,"clarity":22,"vibrance":15,"texture":10})"},
    {"color.soft", "Color", "Soft & Muted",
     R"({"contrast":-15,"highlights":-20,"shadows":20,"blacks":12,"vibrance":-12,"clarity":-8})"},
    {"color.warm", "Color", "Warm Light",
     R"({"contrast":6,"vibrance":10,"colorGrading":{"highlights":{"hue":45,"saturation":18},"shadows":{"hue":30,"saturation":8},"balance":10}})"},
    {"color.cool", "Color", "Cool Light",
     R"({"contrast":6,"vibrance":8,"colorGrading":{"highlights":{"hue":205,"saturation":12},"shadows":{"hue":220,"saturation":14},"balance":-10}})"},
    {"color.landscape", "Color", "Landscape",
     R"({"contrast":12,"highlights":-40,"shadows":30,"dehaze":12,"clarity":14,"vibrance":22,"hsl":{"blue":{"saturation":12,"luminance":-10},"green":{"saturation":10},"aqua":{"hue":-8}}})"},
    {"color.portrait", "Color", "Portrait",
     R"({"contrast":4,"highlights":-20,"shadows":14,"texture":-12,"clarity":-6,"vibrance":8,"hsl":{"orange":{"saturation":-6,"luminance":8},"red":{"saturation":-4}}})"},
    {"color.sunset", "Color", "Golden Hour",
     R"({"highlights":-30,"shadows":20,"vibrance":20,"hsl":{"orange":{"saturation":18},"yellow":{"hue":-10,"saturation":10},"red":{"saturation":8}},"colorGrading":{"highlights":{"hue":40,"saturation":22},"blending":70}})"},
    {"color.clean", "Color", "Clean & Bright",
     R"({"exposure":0.3,"contrast":5,"highlights":-25,"shadows":25,"whites":15,"vibrance":12})"},
    {"bw.neutral", "Black & White", "B&W Neutral",
     R"({"treatment":"bw","contrast":8})"},
    {"bw.contrast", "Black & White", "B&W High Contrast",
     R"({"treatment":"bw","contrast":40,"highlights":-20,"shadows":10,"whites":15,"blacks":-25,"clarity":18})"},
    {"bw.soft", "Black & White", "B&W Soft",
     R"({"treatment":"bw","contrast":-12,"shadows":20,"blacks":15,"clarity":-10})"},
    {"bw.landscape", "Black & White", "B&W Landscape",
     R"({"treatment":"bw","contrast":22,"highlights":-30,"shadows":20,"clarity":20,"dehaze":8,"bwMix":{"blue":-45,"aqua":-25,"green":15,"yellow":20,"orange":10}})"},
    {"bw.portrait", "Black & White", "B&W Portrait",
     R"({"treatment":"bw","contrast":12,"highlights":-15,"texture":-8,"bwMix":{"red":10,"orange":22,"yellow":10,"blue":-10}})"},
    {"bw.redfilter", "Black & White", "B&W Red Filter",
     R"({"treatment":"bw","contrast":20,"bwMix":{"red":45,"orange":30,"yellow":10,"green":-20,"aqua":-40,"blue":-60,"purple":-20}})"},
    {"bw.greenfilter", "Black & White", "B&W Green Filter",
     R"({"treatment":"bw","contrast":12,"bwMix":{"red":-20,"orange":-5,"yellow":20,"green":40,"aqua":10,"blue":-25,"magenta":-25}})"},
    {"bw.sepia", "Black & White", "B&W Sepia Tone",
     R"({"treatment":"bw","contrast":10,"colorGrading":{"shadows":{"hue":35,"saturation":22},"highlights":{"hue":45,"saturation":14},"blending":80}})"},
    {"bw.selenium", "Black & White", "B&W Selenium Tone",
     R"({"treatment":"bw","contrast":14,"colorGrading":{"shadows":{"hue":265,"saturation":14},"highlights":{"hue":40,"saturation":6},"balance":-15}})"},
    {"bw.split", "Black & White", "B&W Split Tone",
     R"({"treatment":"bw","contrast":16,"colorGrading":{"shadows":{"hue":220,"saturation":20},"highlights":{"hue":48,"saturation":18}}})"},
    {"creative.matte", "Creative", "Matte",
     R"({"contrast":-6,"blacks":25,"toneCurve":{"rgb":[[0,0.07],[0.25,0.24],[0.75,0.77],[1,0.96]]},"vibrance":-8})"},
    {"creative.cinematic", "Creative", "Teal & Orange",
     R"({"contrast":14,"highlights":-20,"shadows":10,"colorGrading":{"shadows":{"hue":195,"saturation":26},"highlights":{"hue":35,"saturation":22},"blending":60},"vibrance":6})"},
    {"creative.crossprocess", "Creative", "Cross Process",
     R"({"contrast":20,"toneCurve":{"red":[[0,0],[0.3,0.24],[0.7,0.78],[1,1]],"green":[[0,0],[0.35,0.36],[0.7,0.74],[1,1]],"blue":[[0,0.08],[0.5,0.48],[1,0.9]]},"colorGrading":{"highlights":{"hue":60,"saturation":15}}})"},
    {"creative.vintage", "Creative", "Vintage",
     R"({"contrast":-8,"blacks":18,"saturation":-18,"colorGrading":{"shadows":{"hue":215,"saturation":12},"highlights":{"hue":48,"saturation":24}},"effects":{"grainAmount":28,"grainSize":35,"vignetteAmount":-18}})"},
    {"creative.faded", "Creative", "Faded Film",
     R"({"toneCurve":{"rgb":[[0,0.1],[0.2,0.22],[0.8,0.8],[1,0.93]]},"saturation":-12,"highlights":-15,"effects":{"grainAmount":18}})"},
    {"creative.bleach", "Creative", "Bleach Bypass",
     R"({"contrast":38,"saturation":-40,"clarity":25,"blacks":-12,"highlights":-10})"},
    {"creative.dreamy", "Creative", "Dreamy",
     R"({"exposure":0.2,"contrast":-10,"clarity":-35,"texture":-15,"highlights":-10,"vibrance":10,"colorGrading":{"highlights":{"hue":330,"saturation":8}}})"},
    {"creative.moody", "Creative", "Moody",
     R"({"exposure":-0.3,"contrast":18,"highlights":-45,"shadows":-10,"blacks":10,"vibrance":-15,"hsl":{"green":{"saturation":-30,"hue":-15},"yellow":{"saturation":-20}},"colorGrading":{"shadows":{"hue":200,"saturation":14}}})"},
    {"creative.coldchrome", "Creative", "Cold Chrome",
     R"({"contrast":22,"saturation":-25,"clarity":15,"colorGrading":{"global":{"hue":210,"saturation":10},"shadows":{"hue":225,"saturation":12}}})"},
    {"creative.aged", "Creative", "Aged Photo",
     R"({"treatment":"bw","contrast":-10,"blacks":22,"colorGrading":{"global":{"hue":38,"saturation":26}},"effects":{"grainAmount":40,"grainSize":45,"grainRoughness":65,"vignetteAmount":-25,"vignetteFeather":70}})"},
    {"curve.medium", "Curve", "Medium Contrast",
     R"({"toneCurve":{"rgb":[[0,0],[0.25,0.22],[0.5,0.5],[0.75,0.78],[1,1]]}})"},
    {"curve.strong", "Curve", "Strong Contrast",
     R"({"toneCurve":{"rgb":[[0,0],[0.25,0.18],[0.5,0.5],[0.75,0.83],[1,1]]}})"},
    {"curve.lift", "Curve", "Lifted Shadows",
     R"({"toneCurve":{"shadows":35,"darks":15}})"},
    {"curve.rolloff", "Curve", "Soft Highlights",
     R"({"toneCurve":{"highlights":-35,"lights":-10}})"},
    {"curve.flat", "Curve", "Flat",
     R"({"toneCurve":{"rgb":[[0,0.04],[0.25,0.29],[0.75,0.72],[1,0.97]]}})"},
    {"sharpen.faces", "Sharpening", "Faces",
     R"({"detail":{"sharpenAmount":35,"sharpenRadius":1.4,"sharpenDetail":15,"sharpenMasking":60}})"},
    {"sharpen.scenic", "Sharpening", "Scenic",
     R"({"detail":{"sharpenAmount":40,"sharpenRadius":0.8,"sharpenDetail":35,"sharpenMasking":0}})"},
    {"sharpen.strong", "Sharpening", "Strong",
     R"({"detail":{"sharpenAmount":80,"sharpenRadius":1.0,"sharpenDetail":30,"sharpenMasking":20}})"},
    {"sharpen.highiso", "Sharpening", "High ISO (with Noise Reduction)",
     R"({"detail":{"sharpenAmount":30,"sharpenRadius":1.2,"sharpenDetail":10,"sharpenMasking":40,"luminanceNoise":35,"colorNoise":40}})"},
    {"grain.light", "Grain", "Light",
     R"({"effects":{"grainAmount":15,"grainSize":20,"grainRoughness":40}})"},
    {"grain.medium", "Grain", "Medium",
     R"({"effects":{"grainAmount":30,"grainSize":30,"grainRoughness":50}})"},
    {"grain.heavy", "Grain", "Heavy",
     R"({"effects":{"grainAmount":55,"grainSize":50,"grainRoughness":70}})"},
    {"vignette.light", "Vignetting", "Light",
     R"({"effects":{"vignetteAmount":-12,"vignetteMidpoint":50,"vignetteFeather":60}})"},
    {"vignette.medium", "Vignetting", "Medium",
     R"({"effects":{"vignetteAmount":-24,"vignetteMidpoint":45,"vignetteFeather":60}})"},
    {"vignette.heavy", "Vignetting", "Heavy",
     R"({"effects":{"vignetteAmount":-42,"vignetteMidpoint":35,"vignetteFeather":65,"vignetteHighlights":20}})"},
    {"vignette.white", "Vignetting", "White Fade",
     R"({"effects":{"vignetteStyle":"paintoverlay","vignetteAmount":35,"vignetteMidpoint":40,"vignetteFeather":80}})"},
};

} // namespace

// Returns a reference to a list that lives until the program's statics are destroyed, so callers
// may hold on to it while the program runs. It is const because all callers share the one list; a
// caller that wants to alter presets has to take a copy.
const QList<BuiltinPreset> &builtinPresets()
{
    // The lambda runs once, when control first reaches this line, and lets the list be filled step
    // by step yet stay const afterwards. The language makes threads that arrive during the
    // initialisation wait for it to finish, so no separate lock is needed. The table itself is
    // constant-initialised, so it is ready even if the first call comes from another static's
    // constructor.
    static const QList<BuiltinPreset> presets = [] {
        QList<BuiltinPreset> list;
        // The row count is known up front, so one allocation serves all the appends. The cast
        // turns the unsigned result of std::size into the signed size type that QList uses.
        list.reserve(qsizetype(std::size(kPresets)));
        // No sorting follows, so the order of the rows is the order of the returned list.
        for (const PresetRow &row : kPresets) {
            // The values are given by position: id, group, name, settings. For the "bw.neutral"
            // row that is "builtin.bw.neutral", "Black & White", "B&W Neutral" and an object with
            // two keys, treatment "bw" and contrast 8. No parse error is collected: malformed text
            // gives a null document, whose object() is empty, so the preset would still be listed
            // but with no settings. Check the JSON by hand when editing a row.
            list.append({QLatin1String("builtin.") + QLatin1String(row.idSuffix), QString::fromUtf8(row.group),
                         QString::fromUtf8(row.name),
                         QJsonDocument::fromJson(QByteArray(row.settings)).object()});
        }
        return list;
    }();
    return presets;
}

} // namespace pk::develop
