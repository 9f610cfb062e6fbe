// The cancellation check that the decoders run at their check points.
#pragma once

namespace pk::imageio {
struct DecodeOptions;
struct DecodedImage;
}

namespace pk::imageio::detail {

// True, with result.error set to "Cancelled.", when the options carry a
// cancel flag and it is set.
bool checkCancelled(const DecodeOptions &options, DecodedImage &result);

} // namespace pk::imageio::detail
