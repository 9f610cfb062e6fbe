// Output sharpening: the unsharp mask on luminance that exports and prints
// apply after the photo has been brought to its output size.
#pragma once

namespace pk::image {
class ImageBuffer;
}

namespace pk::services {

// The medium the output is sharpened for (the export settings' "sharpenFor").
// A fixed underlying type, so any stored number is a valid value.
enum SharpenMedia : int {
    SharpenNone = 0,
    SharpenScreen = 1,
    SharpenMatte = 2,
    SharpenGlossy = 3,
};

// The strength of output sharpening (the export settings' "sharpenAmount").
enum SharpenAmount : int {
    SharpenLow = 0,
    SharpenStandard = 1,
    SharpenHigh = 2,
};

// Sharpens a linear-light buffer in place for its output medium.
//
// The mask's strength and width follow the medium and amount, and its width
// grows with the square root of the larger side (so a large print gets a
// wider mask than a small web picture). The detail added to a pixel is the
// same on R, G and B (hues are kept) and never exceeds a quarter of the
// pixel's luminance (at least 0.0125), which keeps halos off dark pixels.
// Does nothing for SharpenNone, a null buffer or a side below 3 pixels.
// Runs on the caller's thread and spreads its rows over the pool; the buffer
// is detached from any copy before it is written. Cannot fail; throws
// std::bad_alloc only when its scratch rows cannot be held.
void applyOutputSharpening(pk::image::ImageBuffer &image, SharpenMedia media, SharpenAmount amount);

} // namespace pk::services
