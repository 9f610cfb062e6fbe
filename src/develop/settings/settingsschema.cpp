// The text that explains the develop-settings JSON to tool callers; the
// console program's instructions end with it. Every space and line break is
// part of the text.
#include "develop/settings/developsettings.h"

namespace pk::develop {

// Holds one raw string literal, so quotes, brackets and line breaks reach the tool caller exactly
// as typed, starting right after the opening bracket and ending with a line break. Indentation
// carries meaning: a name at the left margin is a section, and the keys indented beneath it belong
// inside that object. Ranges, defaults and enum spellings are typed by hand as prose, and nothing
// in this string is computed from the key table, so a change to a key's range, default or accepted
// words has to be repeated here or callers will be told the wrong limits.
const char *const settingsSchemaText = R"SCHEMA(Develop settings JSON (process version 1). Sparse: give only what you change; a missing key keeps its
value, {} changes nothing, and an unknown key or out-of-range value is rejected with the accepted list.
Arrays (masks, spots, curve points) replace the whole array. Enums are lowercase strings.

Top level
  processVersion      1
  treatment           "color" | "bw"
  whiteBalance        "asshot" | "auto" | "daylight" | "cloudy" | "shade" | "tungsten" |
                      "fluorescent" | "flash" | "custom". "asshot" ignores temperature / tint; a named
                      preset given without them sets its own numbers.
  temperature         2000..50000 K (higher = warmer picture)      tint  -150..150 (+ = magenta)
  exposure            -5..5 EV
  contrast, highlights, shadows, whites, blacks                    -100..100
  texture, clarity, dehaze, vibrance, saturation                   -100..100
toneCurve
  highlights, lights, darks, shadows                               -100..100 (parametric regions)
  shadowSplit, midtoneSplit, highlightSplit                        0..100 percent (default 25, 50, 75)
  rgb, red, green, blue    point curves [[x,y],...], x and y 0..1, sorted by x, at least 2 points;
                           [] = identity. Example S-curve: [[0,0],[0.25,0.2],[0.75,0.8],[1,1]]
hsl      one object per band: red, orange, yellow, green, aqua, blue, purple, magenta
  hue, saturation, luminance                                       -100..100
bwMix    red, orange, yellow, green, aqua, blue, purple, magenta   -100..100 (used when treatment is "bw")
colorGrading
  shadows, midtones, highlights, global   wheels {hue 0..360 degrees, saturation 0..100, luminance -100..100}
  blending 0..100 (default 50)             balance -100..100
detail
  sharpenAmount 0..150   sharpenRadius 0.5..3 px   sharpenDetail 0..100 (default 25)   sharpenMasking 0..100
  luminanceNoise 0..100  luminanceDetail 0..100 (default 50)   luminanceContrast 0..100
  colorNoise 0..100      colorDetail 0..100 (default 50)       colorSmoothness 0..100 (default 50)
lens
  removeChromaticAberration true|false
  distortion -100..100 (+ corrects barrel)   vignetteAmount -100..100 (+ brightens corners)   vignetteMidpoint 0..100
  defringePurpleAmount, defringeGreenAmount 0..20
  defringePurpleHueLow, defringePurpleHueHigh, defringeGreenHueLow, defringeGreenHueHigh   0..100
transform
  vertical, horizontal, aspect -100..100   rotate -10..10 degrees   scale 50..150 percent
  offsetX, offsetY -100..100 percent       constrainCrop true|false
crop
  orientation 0|90|180|270 (clockwise quarter turns)   flipHorizontal, flipVertical true|false
  angle -45..45 degrees (straighten, + = clockwise)
  enabled true|false with left, top, right, bottom 0..1 (fractions of the frame)
  aspectRatio 0..100 (width / height lock of the crop tool, 0 = free; does not change the render)
effects
  vignetteStyle "highlightpriority" | "colorpriority" | "paintoverlay"
  vignetteAmount -100..100 (- darkens corners)   vignetteMidpoint 0..100   vignetteRoundness -100..100
  vignetteFeather 0..100   vignetteHighlights 0..100
  grainAmount 0..100   grainSize 0..100 (default 25)   grainRoughness 0..100 (default 50)
calibration
  shadowsTint -100..100 (green..magenta)
  redHue, redSaturation, greenHue, greenSaturation, blueHue, blueSaturation   -100..100
masks    array of local adjustments. Positions are normalised SOURCE coordinates: (0,0) top-left,
         (1,1) bottom-right of the uncropped picture.
  id, name (strings)   enabled true|false   amount 0..100
  components   array, combined in order:
    shape "linear" | "radial" | "brush"   combine "add" | "subtract" | "intersect"   invert true|false
    linear: p0 [x,y] (full effect) -> p1 [x,y] (no effect)
    radial: center [x,y], radiusX, radiusY (fractions of width / height), angle degrees, feather 0..100
    brush:  dabs [{x, y, radius (fraction of the long edge), feather 0..100, flow 0..100, erase true|false}],
            density 0..100, autoMask true|false
  adjust   exposure -4..4 EV; contrast, highlights, shadows, whites, blacks, temperature, tint, texture,
           clarity, dehaze, saturation, sharpness, noise -100..100; colorHue 0..360 with colorSaturation 0..100
spots    array of spot removals (normalised source coordinates)
  id (string)   mode "heal" | "clone"   center [x,y]   source [x,y]
  radius (fraction of the long edge)   feather 0..100   opacity 0..100
)SCHEMA";

} // namespace pk::develop
