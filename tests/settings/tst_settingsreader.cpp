// The validating settings reader: problem lines with their paths and exact
// messages, strict and lenient repairs, accepted-key lists, list caps and
// hostile values from outside.
#include "develop/settings/developsettings.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace pk::develop;

namespace {

// Turns the JSON text of a row into the object the reader takes. An array at the top level would
// come back as an empty object, so such text has to go through fromJsonText, as settingsText does.
QJsonObject parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A typo in a row has to stop the run: a document that failed to parse yields an empty object,
    // which the reader accepts as the defaults, so a row that expects the defaults would still
    // pass.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", text.constData());
    return document.object();
}

// Gives the stored form as exact bytes. QJsonObject keeps its keys sorted and the compact format
// has no spaces, so an expected result has to be typed with its keys in alphabetical order: "crop"
// comes before "processVersion", whatever order the input had.
QByteArray compact(const DevelopSettings &s)
{
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// A base with a mask, a spot and a master curve, so that rows can show what
// a patch keeps.
const char *const kBase =
    R"({"temperature":7000,"tint":5,"masks":[{"name":"Sky"}],"spots":[{"center":[0.1,0.1]}],)"
    R"("toneCurve":{"rgb":[[0,0],[1,0.9]]}})";

// Reads kBase into a record, then lays the patch over it, both strictly. Neither call gets a
// problem list, so a refused value shows here only by what the returned stored form still holds.
QByteArray withBase(const char *patch)
{
    return compact(DevelopSettings::applyJson(DevelopSettings::fromJson(parse(kBase), nullptr, false),
                                              parse(patch), nullptr, false));
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the rows
// of its namesake. No state is kept between tests: each builds its own JSON and record. fromJson
// starts from the defaults, while applyJson starts from a given record, which is how refused
// values can be told from reset ones.
class SettingsReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The values of a row must follow the order and the exact types of the columns. That is why
    // JSON is wrapped in QByteArray: Qt Test turns a bare string literal into a QString, which a
    // QByteArray column does not accept.
    void problemLines_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QByteArray>("result"); // stored form of fromJson

        // The stored form of a record left at its defaults, since default values are not written.
        // A row that expects it says that the input changed nothing, either because the value was
        // refused or because the repaired value equals the default.
        const QByteArray none = R"({"processVersion":1})";
        QTest::newRow("empty object reads as the defaults") << QByteArray("{}") << false << QStringList() << none;
        // This row and the next give the same input to both modes. Strict reports 6 and leaves
        // exposure at its default instead of at the limit; lenient stores the limit 5 and reports
        // nothing.
        QTest::newRow("strict rejects out-of-range exposure")
            << QByteArray(R"({"exposure":6})") << false
            << QStringList {"exposure: 6 is out of range (-5 to 5)"} << none;
        QTest::newRow("lenient clamps out-of-range exposure")
            << QByteArray(R"({"exposure":6})") << true << QStringList()
            << QByteArray(R"({"exposure":5,"processVersion":1})");
        // Lenient mode repairs a value of the right type that is out of range, but not a wrong
        // type: the string "1" is reported and not converted, even though it reads as a number.
        QTest::newRow("a string is not a number")
            << QByteArray(R"({"exposure":"1"})") << true
            << QStringList {"exposure: expected a number (-5 to 5)"} << none;
        QTest::newRow("a bool is not a number")
            << QByteArray(R"({"temperature":true})") << false
            << QStringList {"temperature: expected a number (2000 to 50000)"} << none;
        // The integer is too large for 64 bits and is read as a double. The message must keep more
        // than the six digits a plain g format gives, which would print 1.23457e+29.
        QTest::newRow("a huge integer is out of range")
            << QByteArray(R"({"contrast":123456789012345678901234567890})") << false
            << QStringList {"contrast: 1.23456789e+29 is out of range (-100 to 100)"} << none;
        QTest::newRow("small numbers are written in g format")
            << QByteArray(R"({"detail":{"sharpenRadius":1e-7}})") << false
            << QStringList {"detail.sharpenRadius: 1e-07 is out of range (0.5 to 3)"} << none;
        // Names given as values are matched without regard to case and stored in lower case. Keys
        // are not, as the row with "Exposure" shows.
        QTest::newRow("treatment name ignores case")
            << QByteArray(R"({"treatment":"BW"})") << false << QStringList()
            << QByteArray(R"({"processVersion":1,"treatment":"bw"})");
        QTest::newRow("treatment as a number is rejected")
            << QByteArray(R"({"treatment":1})") << true
            << QStringList {"treatment: expected one of: color, bw"} << none;
        // An empty string has the right type but names no mode, and gets the same kind of message
        // as a value of the wrong type. The list in the message is compared word for word, so a
        // new mode has to be added here too.
        QTest::newRow("empty white balance lists every mode")
            << QByteArray(R"({"whiteBalance":""})") << true
            << QStringList {"whiteBalance: expected one of: asshot, auto, daylight, cloudy, shade, tungsten, fluorescent, flash, custom"}
            << none;
        // Naming a mode also sets the numbers: 5500 and 10 appear in the result though the input
        // holds neither.
        QTest::newRow("daylight brings its preset numbers")
            << QByteArray(R"({"whiteBalance":"Daylight"})") << false << QStringList()
            << QByteArray(R"({"processVersion":1,"temperature":5500,"tint":10,"whiteBalance":"daylight"})");
        // The preset fills only what the input leaves out. Temperature stays at the given 6000,
        // while tint, which is not named, still takes 10 from the preset.
        QTest::newRow("an explicit temperature wins over the preset")
            << QByteArray(R"({"whiteBalance":"daylight","temperature":6000})") << false << QStringList()
            << QByteArray(R"({"processVersion":1,"temperature":6000,"tint":10,"whiteBalance":"daylight"})");
        // The presence of the tint key is what holds the preset back, not whether its value is
        // good. So tint stays 0 while temperature takes 2850, and the stored form writes that 0
        // although a default record writes neither number.
        QTest::newRow("a bad explicit tint is reported and the preset tint is not applied")
            << QByteArray(R"({"whiteBalance":"tungsten","tint":500})") << false
            << QStringList {"tint: 500 is out of range (-150 to 150)"}
            << QByteArray(R"({"processVersion":1,"temperature":2850,"tint":0,"whiteBalance":"tungsten"})");
        // An unsupported version does not stop the reading: exposure is still applied, and the
        // record is stored as version 1.
        QTest::newRow("other process version is reported, the rest applied")
            << QByteArray(R"({"processVersion":2,"exposure":1})") << false
            << QStringList {"processVersion: only process version 1 is supported"}
            << QByteArray(R"({"exposure":1,"processVersion":1})");
        // The message lists the keys in the order the reader holds them, not alphabetically.
        // Adding, renaming or moving a top-level key changes this row, the next one and the row on
        // step order at the end of the table.
        QTest::newRow("unknown top-level key lists the accepted keys in table order")
            << QByteArray(R"({"foo":1})") << true
            << QStringList {"foo: unknown key (accepted: processVersion, treatment, whiteBalance, masks, spots, temperature, tint, exposure, contrast, highlights, shadows, whites, blacks, texture, clarity, dehaze, vibrance, saturation, toneCurve, hsl, bwMix, colorGrading, detail, lens, transform, crop, effects, calibration)"}
            << none;
        QTest::newRow("keys are case-sensitive")
            << QByteArray(R"({"Exposure":1})") << true
            << QStringList {"Exposure: unknown key (accepted: processVersion, treatment, whiteBalance, masks, spots, temperature, tint, exposure, contrast, highlights, shadows, whites, blacks, texture, clarity, dehaze, vibrance, saturation, toneCurve, hsl, bwMix, colorGrading, detail, lens, transform, crop, effects, calibration)"}
            << none;
        QTest::newRow("a curve of one point is refused")
            << QByteArray(R"({"toneCurve":{"rgb":[[0,0]]}})") << true
            << QStringList {"toneCurve.rgb: a point curve needs at least two points (or none for the identity)"} << none;
        // The order of the points is a rule in strict mode and a repair in lenient mode. A refused
        // curve is dropped whole, so the default curve remains.
        QTest::newRow("strict refuses an unsorted curve")
            << QByteArray(R"({"toneCurve":{"rgb":[[1,1],[0,0]]}})") << false
            << QStringList {"toneCurve.rgb: points must be sorted by x"} << none;
        // Two points share x 0.5. The one with y 0.2 comes first in the input and has to stay
        // first; a sort that is not stable could swap them and change the curve.
        QTest::newRow("lenient sorts an unsorted curve, stable for equal x")
            << QByteArray(R"({"toneCurve":{"red":[[1,1],[0.5,0.2],[0,0],[0.5,0.7]]}})") << true << QStringList()
            << QByteArray(R"({"processVersion":1,"toneCurve":{"red":[[0,0],[0.5,0.2],[0.5,0.7],[1,1]]}})");
        // The path counts from zero: [1][1] is the second point and its y coordinate. One bad
        // coordinate refuses the whole curve, not just that point.
        QTest::newRow("strict refuses a curve point out of range")
            << QByteArray(R"({"toneCurve":{"rgb":[[0,0],[0.5,2],[1,1]]}})") << false
            << QStringList {"toneCurve.rgb[1][1]: 2 is out of range (0 to 1)"} << none;
        QTest::newRow("lenient clamps a curve point")
            << QByteArray(R"({"toneCurve":{"rgb":[[0,0],[0.5,2],[1,1]]}})") << true << QStringList()
            << QByteArray(R"({"processVersion":1,"toneCurve":{"rgb":[[0,0],[0.5,1],[1,1]]}})");
        QTest::newRow("a curve that is not an array")
            << QByteArray(R"({"toneCurve":{"blue":{}}})") << true
            << QStringList {"toneCurve.blue: expected an array"} << none;
        // The second point has one coordinate, so reading ends there. The third point is bad as
        // well, but its "x" gets no line of its own.
        QTest::newRow("a curve stops at its first bad point")
            << QByteArray(R"({"toneCurve":{"green":[[0,0],[0.5],[1,"x"]]}})") << true
            << QStringList {"toneCurve.green[1]: expected a point [x, y]"} << none;
        QTest::newRow("an x that fails skips the y")
            << QByteArray(R"({"toneCurve":{"green":[["a","b"],[1,1]]}})") << true
            << QStringList {"toneCurve.green[0][0]: expected a number (0 to 1)"} << none;
        // 450 degrees are five quarter turns, and five modulo four leaves one, so 90 is stored.
        QTest::newRow("lenient rounds orientation 450 to 90")
            << QByteArray(R"({"crop":{"orientation":450}})") << true << QStringList()
            << QByteArray(R"({"crop":{"orientation":90},"processVersion":1})");
        QTest::newRow("strict refuses orientation 450")
            << QByteArray(R"({"crop":{"orientation":450}})") << false
            << QStringList {"crop.orientation: 450 is not a quarter turn (expected 0, 90, 180 or 270)"} << none;
        QTest::newRow("orientation as a string")
            << QByteArray(R"({"crop":{"orientation":"90"}})") << true
            << QStringList {"crop.orientation: expected 0, 90, 180 or 270"} << none;
        // A negative turn is brought into the range from 0 up to 270: minus one quarter turn
        // equals three, which is 270. A plain C++ remainder would stay negative.
        QTest::newRow("lenient -90 is 270")
            << QByteArray(R"({"crop":{"orientation":-90}})") << true << QStringList()
            << QByteArray(R"({"crop":{"orientation":270},"processVersion":1})");
        // 44 / 90 is just under one half and rounds down to no turn. That is the default, so
        // nothing is stored. The next row has 45 / 90, exactly one half, which rounds up to 90.
        QTest::newRow("lenient 44 is 0")
            << QByteArray(R"({"crop":{"orientation":44}})") << true << QStringList() << none;
        QTest::newRow("lenient 45 is 90")
            << QByteArray(R"({"crop":{"orientation":45}})") << true << QStringList()
            << QByteArray(R"({"crop":{"orientation":90},"processVersion":1})");
        // Converting a double of this size to an integer type is undefined behaviour in C++, so
        // the reduction to a quarter turn has to happen before any such conversion. The expected
        // outcome is no turn, with no problem line.
        QTest::newRow("lenient 1e300 becomes a quarter turn without overflow")
            << QByteArray(R"({"crop":{"orientation":1e300}})") << true << QStringList() << none;
        QTest::newRow("lenient -1e300 becomes a quarter turn without overflow")
            << QByteArray(R"({"crop":{"orientation":-1e300}})") << true << QStringList() << none;
        QTest::newRow("strict 1e300 is reported")
            << QByteArray(R"({"crop":{"orientation":1e300}})") << false
            << QStringList {"crop.orientation: 1e+300 is not a quarter turn (expected 0, 90, 180 or 270)"} << none;
        QTest::newRow("a flag given as 1")
            << QByteArray(R"({"crop":{"enabled":1}})") << true
            << QStringList {"crop.enabled: expected true or false"} << none;
        // The choices and flags of the crop come first in the list and the numeric keys after
        // them. Where a flag stands differs by group: lens puts its flag first, transform last.
        QTest::newRow("unknown crop key lists orientation first")
            << QByteArray(R"({"crop":{"width":1}})") << true
            << QStringList {"crop.width: unknown key (accepted: orientation, flipHorizontal, flipVertical, enabled, angle, left, top, right, bottom, aspectRatio)"}
            << none;
        QTest::newRow("a group that is not an object")
            << QByteArray(R"({"lens":[]})") << true << QStringList {"lens: expected an object"} << none;
        QTest::newRow("unknown lens key lists the flag first")
            << QByteArray(R"({"lens":{"ca":true}})") << true
            << QStringList {"lens.ca: unknown key (accepted: removeChromaticAberration, distortion, vignetteAmount, vignetteMidpoint, defringePurpleAmount, defringeGreenAmount, defringePurpleHueLow, defringePurpleHueHigh, defringeGreenHueLow, defringeGreenHueHigh)"}
            << none;
        QTest::newRow("unknown transform key lists the flag last")
            << QByteArray(R"({"transform":{"x":1}})") << true
            << QStringList {"transform.x: unknown key (accepted: vertical, horizontal, rotate, aspect, scale, offsetX, offsetY, constrainCrop)"}
            << none;
        QTest::newRow("unknown tone-curve key")
            << QByteArray(R"({"toneCurve":{"luma":[]}})") << true
            << QStringList {"toneCurve.luma: unknown key (accepted: highlights, lights, darks, shadows, shadowSplit, midtoneSplit, highlightSplit, rgb, red, green, blue)"}
            << none;
        // Both problems of the group are reported: a refused style does not end the reading of
        // effects. The unknown key comes after the known one.
        QTest::newRow("effects vignette style and unknown key")
            << QByteArray(R"({"effects":{"vignetteStyle":"round","zz":0}})") << true
            << QStringList {"effects.vignetteStyle: expected one of: highlightpriority, colorpriority, paintoverlay",
                            "effects.zz: unknown key (accepted: vignetteStyle, vignetteAmount, vignetteMidpoint, vignetteRoundness, vignetteFeather, vignetteHighlights, grainAmount, grainSize, grainRoughness)"}
            << none;
        QTest::newRow("unknown detail and calibration keys")
            << QByteArray(R"({"detail":{"amount":1},"calibration":{"hue":1}})") << true
            << QStringList {"detail.amount: unknown key (accepted: sharpenAmount, sharpenRadius, sharpenDetail, sharpenMasking, luminanceNoise, luminanceDetail, luminanceContrast, colorNoise, colorDetail, colorSmoothness)",
                            "calibration.hue: unknown key (accepted: shadowsTint, redHue, redSaturation, greenHue, greenSaturation, blueHue, blueSaturation)"}
            << none;
        QTest::newRow("hsl band that is not an object")
            << QByteArray(R"({"hsl":{"red":5}})") << true << QStringList {"hsl.red: expected an object"} << none;
        QTest::newRow("unknown hsl band")
            << QByteArray(R"({"hsl":{"foo":{}}})") << true
            << QStringList {"hsl.foo: unknown key (accepted: red, orange, yellow, green, aqua, blue, purple, magenta)"} << none;
        // The path names each level down to the member. Reading goes on after the hue that is out
        // of range, so the unknown member of the same band is reported too.
        QTest::newRow("hsl band member path and unknown member")
            << QByteArray(R"({"hsl":{"aqua":{"hue":-101,"tone":1}}})") << false
            << QStringList {"hsl.aqua.hue: -101 is out of range (-100 to 100)",
                            "hsl.aqua.tone: unknown key (accepted: hue, saturation, luminance)"}
            << none;
        // Unlike the bands of hsl, a band of bwMix is a plain number, so its path ends at the band
        // and the message gives the range directly.
        QTest::newRow("bw mix band path and unknown band")
            << QByteArray(R"({"bwMix":{"aqua":"x","pink":1}})") << true
            << QStringList {"bwMix.aqua: expected a number (-100 to 100)",
                            "bwMix.pink: unknown key (accepted: red, orange, yellow, green, aqua, blue, purple, magenta)"}
            << none;
        // Three kinds of problem in one group: a number out of range inside a wheel, a wheel that
        // is no object, and an unknown key. None of them keeps the others from being reported.
        QTest::newRow("colour grading wheel paths")
            << QByteArray(R"({"colorGrading":{"shadows":{"hue":361},"global":3,"mix":1}})") << false
            << QStringList {"colorGrading.shadows.hue: 361 is out of range (0 to 360)",
                            "colorGrading.global: expected an object",
                            "colorGrading.mix: unknown key (accepted: shadows, midtones, highlights, global, blending, balance)"}
            << none;
        // The upper limit belongs to the range. 360 must not be folded to 0, although both are the
        // same angle, or a stored value would change on reading.
        QTest::newRow("lenient wheel hue 360 is kept")
            << QByteArray(R"({"colorGrading":{"midtones":{"hue":360}}})") << true << QStringList()
            << QByteArray(R"({"colorGrading":{"midtones":{"hue":360}},"processVersion":1})");
        QTest::newRow("masks and spots must be arrays")
            << QByteArray(R"({"masks":{},"spots":"none"})") << true
            << QStringList {"masks: expected an array", "spots: expected an array"} << none;
        // An element that is not an object leaves no mask behind, so the list gets shorter: two
        // elements go in and one mask comes out. Paths count positions in the input.
        QTest::newRow("a mask that is not an object is skipped")
            << QByteArray(R"({"masks":[1,{}]})") << true << QStringList {"masks[0]: expected an object"}
            << QByteArray(R"({"masks":[{}],"processVersion":1})");
        // A bad member costs only itself. The mask keeps its name, and its amount stays at the
        // default, which is not written.
        QTest::newRow("a mask with a bad amount is still appended")
            << QByteArray(R"({"masks":[{"name":"A","amount":300}]})") << false
            << QStringList {"masks[0].amount: 300 is out of range (0 to 100)"}
            << QByteArray(R"({"masks":[{"name":"A"}],"processVersion":1})");
        // Problems follow the order in which the reader takes the members, where enabled comes
        // before components and adjust. The accepted list has its own order, with enabled after
        // adjust, so neither order can be derived from the other.
        QTest::newRow("mask members in step order")
            << QByteArray(R"({"masks":[{"id":1,"name":[],"enabled":"no","components":{},"adjust":[],"x":0}]})") << true
            << QStringList {"masks[0].id: expected a string", "masks[0].name: expected a string",
                            "masks[0].enabled: expected true or false", "masks[0].components: expected an array",
                            "masks[0].adjust: expected an object",
                            "masks[0].x: unknown key (accepted: id, name, components, adjust, enabled, amount)"}
            << QByteArray(R"({"masks":[{}],"processVersion":1})");
        // The ranges of a mask's adjustments are their own: 4.5 would be a valid exposure at the
        // top level, which allows -5 to 5, but here the limit is 4.
        QTest::newRow("mask adjust path and unknown member")
            << QByteArray(R"({"masks":[{"adjust":{"exposure":4.5,"glow":1}}]})") << false
            << QStringList {"masks[0].adjust.exposure: 4.5 is out of range (-4 to 4)",
                            "masks[0].adjust.glow: unknown key (accepted: exposure, contrast, highlights, shadows, whites, blacks, temperature, tint, texture, clarity, dehaze, saturation, sharpness, noise, colorHue, colorSaturation)"}
            << QByteArray(R"({"masks":[{}],"processVersion":1})");
        // Of three components two remain. The bad shape falls back to linear and the refused p1 is
        // not stored, while the number 2 is no object and adds nothing.
        QTest::newRow("component paths and unknown component key")
            << QByteArray(R"({"masks":[{"components":[{},{"shape":"oval","p1":[0,11],"size":1},2]}]})") << false
            << QStringList {"masks[0].components[1].shape: expected one of: linear, radial, brush",
                            "masks[0].components[1].p1[1]: 11 is out of range (-10 to 10)",
                            "masks[0].components[1].size: unknown key (accepted: shape, combine, p0, p1, center, dabs, invert, autoMask, radiusX, radiusY, angle, feather, density)",
                            "masks[0].components[2]: expected an object"}
            << QByteArray(R"({"masks":[{"components":[{"shape":"linear"},{"shape":"linear"}]}],"processVersion":1})");
        // The dab is still appended, with x at 0. A dab is stored with its radius, x and y even
        // where these are defaults.
        QTest::newRow("strict dab out of range keeps the dab at its default")
            << QByteArray(R"({"masks":[{"components":[{"shape":"radial","dabs":[{"x":3}]}]}]})") << false
            << QStringList {"masks[0].components[0].dabs[0].x: 3 is out of range (-1 to 2)"}
            << QByteArray(R"({"masks":[{"components":[{"dabs":[{"radius":0.02,"x":0,"y":0}],"shape":"radial"}]}],"processVersion":1})");
        QTest::newRow("dab element and unknown dab key")
            << QByteArray(R"({"masks":[{"components":[{"shape":"brush","dabs":[{"x":0.5,"size":2},"d"]}]}]})") << true
            << QStringList {"masks[0].components[0].dabs[0].size: unknown key (accepted: x, y, radius, feather, flow, erase)",
                            "masks[0].components[0].dabs[1]: expected an object"}
            << QByteArray(R"({"masks":[{"components":[{"dabs":[{"radius":0.02,"x":0.5,"y":0}],"shape":"brush"}]}],"processVersion":1})");
        QTest::newRow("dabs that are not an array")
            << QByteArray(R"({"masks":[{"components":[{"dabs":5}]}]})") << true
            << QStringList {"masks[0].components[0].dabs: expected an array"}
            << QByteArray(R"({"masks":[{"components":[{"shape":"linear"}]}],"processVersion":1})");
        QTest::newRow("a spot with a short centre keeps the default centre")
            << QByteArray(R"({"spots":[{"center":[0.5]}]})") << true
            << QStringList {"spots[0].center: expected a point [x, y]"}
            << QByteArray(R"({"processVersion":1,"spots":[{"center":[0.5,0.5],"radius":0.01,"source":[0.6,0.5]}]})");
        // The two empty spots in front are there to show that the index in the path is the real
        // one, 2. All three spots are kept, and each writes its centre, radius and source even at
        // the defaults.
        QTest::newRow("spot paths and unknown spot key")
            << QByteArray(R"({"spots":[{},{},{"id":7,"mode":"blur","source":[0,3],"size":1}]})") << false
            << QStringList {"spots[2].id: expected a string", "spots[2].mode: expected one of: heal, clone",
                            "spots[2].source[1]: 3 is out of range (-1 to 2)",
                            "spots[2].size: unknown key (accepted: id, mode, center, source, radius, feather, opacity)"}
            << QByteArray(R"({"processVersion":1,"spots":[{"center":[0.5,0.5],"radius":0.01,"source":[0.6,0.5]},{"center":[0.5,0.5],"radius":0.01,"source":[0.6,0.5]},{"center":[0.5,0.5],"radius":0.01,"source":[0.6,0.5]}]})");
        // The input is out of order on purpose. Known keys are reported in the reader's order:
        // treatment, exposure, calibration. The unknown ones follow as aaa and then zzz, since
        // QJsonObject hands out its keys sorted and not as they were typed.
        QTest::newRow("problems come in step order, unknown keys last")
            << QByteArray(R"({"zzz":1,"calibration":{"redHue":200},"exposure":9,"aaa":1,"treatment":"sepia"})") << false
            << QStringList {"treatment: expected one of: color, bw", "exposure: 9 is out of range (-5 to 5)",
                            "calibration.redHue: 200 is out of range (-100 to 100)",
                            "aaa: unknown key (accepted: processVersion, treatment, whiteBalance, masks, spots, temperature, tint, exposure, contrast, highlights, shadows, whites, blacks, texture, clarity, dehaze, vibrance, saturation, toneCurve, hsl, bwMix, colorGrading, detail, lens, transform, crop, effects, calibration)",
                            "zzz: unknown key (accepted: processVersion, treatment, whiteBalance, masks, spots, temperature, tint, exposure, contrast, highlights, shadows, whites, blacks, texture, clarity, dehaze, vibrance, saturation, toneCurve, hsl, bwMix, colorGrading, detail, lens, transform, crop, effects, calibration)"}
            << none;
    }
    void problemLines()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, lenient);
        QFETCH(QStringList, problems);
        QFETCH(QByteArray, result);
        QStringList lines;
        const DevelopSettings s = DevelopSettings::fromJson(parse(json), &lines, lenient);
        // The lists are compared as a whole, so a missing line, an extra line or a changed order
        // fails as surely as a changed word.
        QCOMPARE(lines, problems);
        QCOMPARE(compact(s), result);
        // Without a list the same record comes out.
        QVERIFY(DevelopSettings::fromJson(parse(json), nullptr, lenient) == s);
    }

    void patchesKeepWhatTheyDoNotName_data()
    {
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QByteArray>("result");
        // The stored form of kBase. It is longer than the text in kBase because a spot also writes
        // its default radius and source.
        const QByteArray base = R"({"masks":[{"name":"Sky"}],"processVersion":1,"spots":[{"center":[0.1,0.1],"radius":0.01,"source":[0.6,0.5]}],"temperature":7000,"tint":5,"toneCurve":{"rgb":[[0,0],[1,0.9]]}})";
        QTest::newRow("empty patch returns the base") << QByteArray("{}") << base;
        // A value of the wrong type leaves the list as it was, while the empty array in the next
        // row is a valid value that replaces the masks with none.
        QTest::newRow("masks that are not an array keep the masks") << QByteArray(R"({"masks":{}})") << base;
        QTest::newRow("an empty mask list removes all masks")
            << QByteArray(R"({"masks":[]})")
            << QByteArray(R"({"processVersion":1,"spots":[{"center":[0.1,0.1],"radius":0.01,"source":[0.6,0.5]}],"temperature":7000,"tint":5,"toneCurve":{"rgb":[[0,0],[1,0.9]]}})");
        // An empty curve is accepted where one point is not. The identity is the default, so the
        // whole toneCurve group vanishes from the stored form.
        QTest::newRow("an empty curve is the identity")
            << QByteArray(R"({"toneCurve":{"rgb":[]}})")
            << QByteArray(R"({"masks":[{"name":"Sky"}],"processVersion":1,"spots":[{"center":[0.1,0.1],"radius":0.01,"source":[0.6,0.5]}],"temperature":7000,"tint":5})");
        QTest::newRow("a refused curve keeps the old curve") << QByteArray(R"({"toneCurve":{"rgb":[[0,0]]}})") << base;
        // Custom brings no preset numbers, so 7000 and 5 stay. Daylight would have set 5500 and
        // 10.
        QTest::newRow("custom white balance leaves the numbers alone")
            << QByteArray(R"({"whiteBalance":"custom"})")
            << QByteArray(R"({"masks":[{"name":"Sky"}],"processVersion":1,"spots":[{"center":[0.1,0.1],"radius":0.01,"source":[0.6,0.5]}],"temperature":7000,"tint":5,"toneCurve":{"rgb":[[0,0],[1,0.9]]},"whiteBalance":"custom"})");
    }
    void patchesKeepWhatTheyDoNotName()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QByteArray, result);
        QCOMPARE(withBase(patch.constData()), result);
    }

    void negativeZeroIsStoredPositive()
    {
        // Zero and negative zero compare as equal, so the check on the value alone would pass for
        // both. Only the sign bit tells them apart, and it is looked at for a plain number, a band
        // and a curve point, three different kinds of value.
        const DevelopSettings s = DevelopSettings::applyJson(
            DevelopSettings(), parse(R"({"exposure":-0.0,"bwMix":{"red":-0.0},"toneCurve":{"rgb":[[-0.0,0],[1,1]]}})"),
            nullptr, false);
        QCOMPARE(s.exposure, 0.0);
        QVERIFY(!std::signbit(s.exposure));
        QVERIFY(!std::signbit(s.bwMix[0]));
        QVERIFY(!std::signbit(s.toneCurve.rgb.first().x()));
    }

    // Values built in code (not parsed) can carry what JSON text cannot.
    void nonFiniteValuesAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("lenient");
        // Comparisons with NaN are false, so a range check that asks only whether a value lies
        // below the minimum or above the maximum would let it through.
        QTest::newRow("NaN strict") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("NaN lenient") << std::numeric_limits<double>::quiet_NaN() << true;
        // Lenient mode must not clamp infinity to the nearest limit: exposure would become 5, but
        // the test expects it to be refused like a wrong type.
        QTest::newRow("infinity lenient") << std::numeric_limits<double>::infinity() << true;
        QTest::newRow("minus infinity strict") << -std::numeric_limits<double>::infinity() << false;
    }
    void nonFiniteValuesAreRefused()
    {
        QFETCH(double, value);
        QFETCH(bool, lenient);
        QJsonObject crop;
        crop.insert(QStringLiteral("angle"), value);
        crop.insert(QStringLiteral("orientation"), value);
        QJsonObject object;
        object.insert(QStringLiteral("exposure"), value);
        object.insert(QStringLiteral("crop"), crop);
        QStringList lines;
        DevelopSettings base;
        // A value other than the default 0 shows that a refused number leaves the record alone and
        // does not reset it.
        base.exposure = 1;
        const DevelopSettings s = DevelopSettings::applyJson(base, object, &lines, lenient);
        QCOMPARE(s.exposure, 1.0);
        QCOMPARE(s.crop.angle, 0.0);
        QCOMPARE(s.crop.orientation, 0);
        // One line for each of the three values. Orientation is reported before angle, though
        // QJsonObject holds "angle" first, because the reader takes the keys in its own order.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("exposure: expected a number (-5 to 5)"));
        // Only the path is checked for orientation, so the wording of this message is left open
        // here.
        QVERIFY2(lines.at(1).startsWith(QLatin1String("crop.orientation: ")), qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), QStringLiteral("crop.angle: expected a number (-45 to 45)"));
    }

    void listCaps_data()
    {
        // The kind picks where the test puts the long list and which list it measures afterwards,
        // so a new kind needs a branch in both places of listCaps.
        QTest::addColumn<int>("kind"); // 0 masks, 1 spots, 2 components, 3 dabs
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("kept");
        // The index in the message is that of the first element left out: positions 0 to 99 are
        // kept, so 100 is named. The bare string literals work because the problem column is a
        // QString.
        QTest::newRow("strict reports mask 100") << 0 << false << "masks[100]: too many elements (at most 100)" << 100;
        QTest::newRow("lenient drops masks past 100") << 0 << true << "" << 100;
        QTest::newRow("strict reports spot 1000") << 1 << false << "spots[1000]: too many elements (at most 1000)" << 1000;
        QTest::newRow("lenient drops spots past 1000") << 1 << true << "" << 1000;
        QTest::newRow("strict reports component 50")
            << 2 << false << "masks[0].components[50]: too many elements (at most 50)" << 50;
        QTest::newRow("lenient drops components past 50") << 2 << true << "" << 50;
        QTest::newRow("strict reports dab 100000")
            << 3 << false << "masks[0].components[0].dabs[100000]: too many elements (at most 100000)" << 100000;
        QTest::newRow("lenient drops dabs past 100000") << 3 << true << "" << 100000;
    }
    void listCaps()
    {
        QFETCH(int, kind);
        QFETCH(bool, lenient);
        QFETCH(QString, problem);
        QFETCH(int, kept);
        // Two elements over the cap, not one, show that strict mode reports the excess once. With
        // a cap of 100 there are 102 elements, and index 101 must not get a line.
        const int count = kept + 2;
        QJsonArray elements;
        // Empty objects are valid elements in all four lists, so the only line that can appear is
        // the one about the cap.
        for (int i = 0; i < count; ++i)
            elements.append(QJsonObject());
        QJsonObject object;
        if (kind == 0) {
            object.insert(QStringLiteral("masks"), elements);
        } else if (kind == 1) {
            object.insert(QStringLiteral("spots"), elements);
        } else {
            // Components and dabs sit inside a mask, so one mask is built around them. For dabs it
            // holds a single component with the long list, which gives the path
            // masks[0].components[0].dabs[100000].
            QJsonObject component;
            if (kind == 3)
                component.insert(QStringLiteral("dabs"), elements);
            QJsonObject mask;
            mask.insert(QStringLiteral("components"), kind == 2 ? elements : QJsonArray {component});
            object.insert(QStringLiteral("masks"), QJsonArray {mask});
        }
        QStringList lines;
        const DevelopSettings s = DevelopSettings::fromJson(object, &lines, lenient);
        // An empty problem text stands for no lines at all, not for one empty line.
        QCOMPARE(lines, problem.isEmpty() ? QStringList() : QStringList {problem});
        // The calls to first() need a list that is not empty. The list of lines has been compared
        // by then, but it is the wrapping mask and component being kept that makes these calls
        // valid.
        const qsizetype size = kind == 0   ? s.masks.size()
                               : kind == 1 ? s.spots.size()
                               : kind == 2 ? s.masks.first().components.size()
                                           : s.masks.first().components.first().dabs.size();
        QCOMPARE(size, qsizetype(kept));
    }

    void curvePointCap_data()
    {
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<QString>("problem");
        QTest::newRow("strict reports point 1000")
            << false << "toneCurve.red[1000]: too many elements (at most 1000)";
        QTest::newRow("lenient drops points past 1000") << true << "";
    }
    void curvePointCap()
    {
        QFETCH(bool, lenient);
        QFETCH(QString, problem);
        QJsonArray points;
        // Dividing by 1001.0 spreads the 1002 points evenly from 0 to 1, in rising order and
        // within range, so neither sorting nor clamping plays a part. An integer division would
        // give 0 for all but the last.
        for (int i = 0; i < 1002; ++i)
            points.append(QJsonArray {i / 1001.0, 0.5});
        const QJsonObject object {{QStringLiteral("toneCurve"), QJsonObject {{QStringLiteral("red"), points}}}};
        QStringList lines;
        const DevelopSettings s = DevelopSettings::fromJson(object, &lines, lenient);
        QCOMPARE(lines, problem.isEmpty() ? QStringList() : QStringList {problem});
        QCOMPARE(s.toneCurve.red.size(), qsizetype(1000));
        // Index 999 is the last point kept, which shows that the first thousand are taken
        // unchanged and the excess is cut from the end.
        QCOMPARE(s.toneCurve.red.last(), QPointF(999 / 1001.0, 0.5));
        // A curve at the cap is read whole in both modes.
        points.removeLast();
        points.removeLast();
        // The reader appends to the list it is given, so the line from the strict row above would
        // otherwise still be there when the list is checked for being empty.
        lines.clear();
        const QJsonObject atCap {{QStringLiteral("toneCurve"), QJsonObject {{QStringLiteral("red"), points}}}};
        QCOMPARE(DevelopSettings::fromJson(atCap, &lines, lenient).toneCurve.red.size(), qsizetype(1000));
        QVERIFY(lines.isEmpty());
    }

    void problemListIsCapped_data()
    {
        QTest::addColumn<int>("unknownKeys");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("last");
        QTest::newRow("1000 problems are all listed") << 1000 << 1000 << "";
        // The cap of 1000 leaves room for one closing line with the rest: 1001 problems give 1000
        // lines and that one, and so do 5000, with 4000 as the count.
        QTest::newRow("1001 problems") << 1001 << 1001 << QStringLiteral("\u2026 and 1 more");
        QTest::newRow("5000 problems") << 5000 << 1001 << QStringLiteral("\u2026 and 4000 more");
    }
    void problemListIsCapped()
    {
        QFETCH(int, unknownKeys);
        QFETCH(int, lines);
        QFETCH(QString, last);
        QByteArray text = "{";
        // Padding the numbers to six digits makes the sorted order of the keys the numeric one.
        // Without it k10 would come before k2. The comma is put before each key but the first, so
        // the text stays valid JSON.
        for (int i = 0; i < unknownKeys; ++i)
            text += (i ? ",\"k" : "\"k") + QByteArray::number(i).rightJustified(6, '0') + "\":1";
        const QJsonObject object = parse(text + "}");
        // Equal keys would merge in the object, so this makes sure that the reader really gets as
        // many unknown keys as the row says.
        QCOMPARE(object.size(), qsizetype(unknownKeys));
        for (const bool lenient : {false, true}) {
            // Lines the caller already holds are kept and do not count.
            QStringList problems {QStringLiteral("earlier line")};
            DevelopSettings::fromJson(object, &problems, lenient);
            // The extra one is the earlier line. With 5000 unknown keys the list holds that line,
            // 1000 problems and the closing line, 1002 in all.
            QCOMPARE(problems.size(), lines + 1);
            QCOMPARE(problems.first(), QStringLiteral("earlier line"));
            QVERIFY2(problems.at(1).startsWith(QLatin1String("k000000: unknown key (accepted: ")),
                     qPrintable(problems.at(1)));
            // Exactly 1000 problems fit, so the last line must be an ordinary problem and not a
            // closing line that counts zero more.
            if (!last.isEmpty())
                QCOMPARE(problems.last(), last);
            else
                QVERIFY(problems.last().contains(QLatin1String(": unknown key")));
        }
    }

    void settingsText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<double>("exposure");
        QTest::newRow("an object is read")
            << QByteArray(R"({"exposure":1.5})") << QStringList() << 1.5;
        QTest::newRow("problems of the object are listed")
            << QByteArray(R"({"exposure":9})") << QStringList {QStringLiteral("exposure: 9 is out of range (-5 to 5)")}
            << 0.0;
        // This text is valid JSON but has an array at the top. The message has no path, since it
        // concerns the text as a whole.
        QTest::newRow("not an object")
            << QByteArray("[1]") << QStringList {QStringLiteral("the settings JSON is not an object")} << 0.0;
        // The padding alone is as long as the limit, and the text around it adds 25 bytes.
        // Exposure is 1.5 in the text but expected as 0, which shows that nothing of an oversized
        // text is applied.
        QByteArray huge = "{\"exposure\":1.5,\"pad\":\"";
        huge.append(QByteArray(kMaxSettingsJsonBytes, 'x'));
        huge.append("\"}");
        QTest::newRow("over 64 MiB")
            << huge
            << QStringList {QStringLiteral("the settings JSON is %1 bytes, more than the 67108864 bytes (64 MiB) accepted")
                                .arg(huge.size())}
            << 0.0;
    }
    void settingsText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, problems);
        QFETCH(double, exposure);
        QStringList lines;
        const DevelopSettings s = DevelopSettings::fromJsonText(text, &lines, false);
        QCOMPARE(lines, problems);
        QCOMPARE(s.exposure, exposure);
        // Text at the limit is parsed.
        if (text.size() > kMaxSettingsJsonBytes) {
            QByteArray atLimit = "{\"exposure\":1.5,\"pad\":\"";
            // The size is taken before the padding is added, and the 2 leaves room for the closing
            // quote and brace, so the text ends exactly at the limit. One byte more would be
            // refused.
            atLimit.append(QByteArray(kMaxSettingsJsonBytes - atLimit.size() - 2, 'x'));
            atLimit.append("\"}");
            QCOMPARE(atLimit.size(), kMaxSettingsJsonBytes);
            lines.clear();
            const DevelopSettings read = DevelopSettings::fromJsonText(atLimit, &lines, false);
            QCOMPARE(read.exposure, 1.5);
            // The single line about the unknown key pad shows that the text was parsed and went
            // through the reader instead of being turned away for its size.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(QLatin1String("pad: unknown key")), qPrintable(lines.first()));
        }
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the generated moc code has to be included
// after it; without that include the meta-object that Qt Test needs to find the slots would be
// undefined at link time.
PK_TEST_CLASS(SettingsReaderTest)
#include "tst_settingsreader.moc"
