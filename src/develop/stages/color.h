// The colour stage: camera calibration, the eight-band HSL adjustments, the
// black-and-white conversion, colour grading, vibrance and saturation in one
// per-pixel pass, plus the hue helpers that other stages share.
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

#include <array>

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct DevelopSettings;
}

namespace pk::develop::stages {

// Everything the colour pass needs, turned from settings into a matrix and
// small tables once per call so that the per-pixel work is table lookups and
// a few multiplications. Read-only while the rows run.
struct ColorPlan
{
    bool calibrationActive = false;
    std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; // rows = output R, G, B
    float shadowsTint = 0.0f;
    bool blackAndWhite = false;
    bool hueActive = false;
    bool saturationActive = false;
    bool luminanceActive = false;
    bool mixActive = false;
    std::array<float, 361> hueTable{};        // degrees of hue shift by hue
    std::array<float, 361> saturationTable{}; // -1..1 by hue
    std::array<float, 361> luminanceTable{};  // stops, -1..1 by hue
    std::array<float, 361> mixTable{};        // black-and-white mix in stops by hue
    // The four tables above interleaved (hue, saturation, luminance, mix at
    // 4 * degree), so that the four-pixel pass reads a pixel's four entries
    // with one load.
    std::array<float, 361 * 4> hueEntries{};
    bool gradingActive = false;
    // R, G, B multipliers by sqrt-encoded luma, and one unused float at the
    // end so that the last entry can be read as four floats.
    std::array<float, 257 * 3 + 1> gradingTable{};
    float vibrance = 0.0f;
    float saturationFactor = 1.0f;
    bool needsHue = false;
};

// The plan of the settings. Amounts are clamped to their ranges; amounts that
// are not numbers count as 0.
ColorPlan makeColorPlan(const DevelopSettings &settings);

// True when the colour pass would change nothing: colour treatment, vibrance,
// saturation, calibration, HSL and every wheel's saturation and luminance 0.
bool colorIsNeutral(const DevelopSettings &settings);

// Applies the colour pass in place; returns at once when colorIsNeutral.
void applyColor(pk::image::ImageBuffer &image, const DevelopSettings &settings,
                pk::image::CancelFlag cancel);
// applyColor as a row pass (empty when the settings leave colour neutral).
PixelRowPass colorRowPass(const DevelopSettings &settings);

// RGB of a hue (degrees, any value), chroma and value.
std::array<float, 3> hsvToRgb(float hue, float chroma, float value);

struct Hsv
{
    float hue = 0.0f; // degrees, 0 .. 359.999
    float chroma = 0.0f;
    float value = 0.0f;
};
// Hue, chroma and value of the square roots of the (linear) channels, each
// clamped at 0 first.
Hsv rgbToHsv(float r, float g, float b);

// Adds the weights of the two bands whose centres enclose hue (red 0, orange
// 30, yellow 60, green 120, aqua 180, blue 240, purple 270, magenta 300, red
// 360) to weights, blending with a smooth step. A hue that is not a number
// adds nothing.
void hslBandWeights(float hue, std::array<float, 8> &weights);

// The tint direction of a hue: its fully saturated colour minus its luma,
// scaled so that the largest component is +-1; (0, 0, 0) when there is none.
std::array<float, 3> hueTint(float hue);

} // namespace pk::develop::stages
