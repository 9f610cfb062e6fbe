/*
 * Builds develop settings by laying a JSON edit over the raw defaults, and keeps one shared edit
 * made that way for callers to borrow by reference.
 */
#include "benchedits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace pk::bench {

pk::develop::DevelopSettings settingsFromJson(const char *json)
{
    using pk::develop::DevelopSettings;
    // The list is dropped on return. Text that fails to parse becomes an empty object, so a typo
    // in an edit raises no error here.
    QStringList problems;
    return DevelopSettings::applyJson(DevelopSettings::defaults(true),
                                      QJsonDocument::fromJson(QByteArray(json)).object(), &problems, false);
}

const pk::develop::DevelopSettings &everyGlobalStageEdit()
{
    // Parsed once, on the first call; later calls return the same object, which lives until the
    // program exits.
    static const pk::develop::DevelopSettings s = settingsFromJson(R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "lens":{"removeChromaticAberration":true,"vignetteAmount":20,"defringePurpleAmount":5,
                "defringeGreenAmount":5},
        "detail":{"sharpenAmount":40,"luminanceNoise":25,"colorNoise":25},
        "exposure":0.35,"contrast":18,"highlights":-40,"shadows":30,"whites":10,"blacks":-5,
        "toneCurve":{"darks":-10,"rgb":[[0,0],[0.5,0.55],[1,1]],"red":[[0,0],[0.5,0.52],[1,1]]},
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "colorGrading":{"shadows":{"hue":220,"saturation":15}},"vibrance":10,
        "texture":15,"clarity":20,"dehaze":10,
        "effects":{"vignetteAmount":-25,"grainAmount":15}})");
    return s;
}

} // namespace pk::bench
