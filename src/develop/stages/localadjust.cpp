// Local adjustment stages. Each mask that has something to do in a stage
// costs one pass over the rows; masks with nothing to do cost nothing, and
// pixels outside a mask are skipped inside the pass.
#include "develop/stages/localadjust.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/color.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>

namespace pk::develop::stages {

namespace {

// A mask takes part only with its amounts and a coverage of the image's size.
bool covers(const LocalMask &mask, const pk::image::ImageBuffer &image)
{
    // The null test comes first, and the three stages below dereference mask.adjust without
    // another check once this returns true.
    return mask.adjust && matchingPlane(&mask.coverage, image);
}

} // namespace

// The member pointer selects which amount to sum, so one loop serves them all. No image is passed
// in, so the first mask with a nonzero amount sets the plane's size.
Plane localAmountPlane(const std::vector<LocalMask> &masks, double MaskAdjust::*amount)
{
    Plane sum;
    for (const LocalMask &mask : masks) {
        if (!mask.adjust)
            continue;
        // Each amount is clamped before summing, but the sum is not: two masks at 100 that both
        // cover a pixel fully give 2.0 there. applyLocalContrast clamps after adding its global
        // amount.
        const float a = float(clampSetting(mask.adjust->*amount, -100.0, 100.0) / 100.0);
        if (a == 0.0f)
            continue;
        if (sum.isEmpty())
            sum = Plane(mask.coverage.width, mask.coverage.height);
        // The loop below indexes both arrays with one counter, so a mask with a different sample
        // count is left out of the sum.
        if (mask.coverage.values.size() != sum.values.size())
            continue;
        const float *c = mask.coverage.values.data();
        float *s = sum.values.data();
        const std::size_t n = sum.values.size();
        for (std::size_t i = 0; i < n; ++i)
            s[i] += a * c[i];
    }
    return sum;
}

void applyLocalLinear(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                      pk::image::CancelFlag cancel)
{
    const int width = image.width();
    for (const LocalMask &mask : masks) {
        if (!covers(mask, image))
            continue;
        const MaskAdjust &adjust = *mask.adjust;
        if (adjust.exposure == 0.0 && adjust.temperature == 0.0 && adjust.tint == 0.0)
            continue;
        const std::array<float, 3> gains = localWhiteBalanceGains(adjust.temperature, adjust.tint);
        // Holding gain minus one lets coverage fade the gain linearly from 1: a gain of 1.2 at
        // coverage 0.5 multiplies by 1.1.
        const float gr = gains[0] - 1.0f;
        const float gg = gains[1] - 1.0f;
        const float gb = gains[2] - 1.0f;
        const float e = float(clampSetting(adjust.exposure, -4.0, 4.0));
        // Inverse of the headroom between the 0.65 knee and 1, about 2.857.
        const float K = 1.0f / (1.0f - 0.65f);
        float *pixels = image.data();
        forRows(image.height(), cancel, [&](int y) {
            float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
            const float *cov = mask.coverage.row(y);
            for (int x = 0; x < width; ++x, px += 3) {
                const float d = cov[x];
                // Written as a negated comparison so that NaN coverage is skipped too.
                if (!(d > 0.0f))
                    continue;
                float r = px[0] * (gr * d + 1.0f);
                float g = px[1] * (gg * d + 1.0f);
                float b = px[2] * (gb * d + 1.0f);
                if (e != 0.0f) {
                    // Coverage scales the stops, not the factor: exposure 2 at coverage 0.5 gives
                    // 2, not the 2.5 halfway between 1 and 4.
                    const float f = std::exp2(e * d);
                    float G = f;
                    if (f > 1.0f) {
                        // Taken after white balance. One factor derived from the largest channel
                        // multiplies all three, so the roll-off keeps their ratios.
                        const float m = std::max(r, std::max(g, b));
                        if (m * f > 0.65f) {
                            // A maximum already at 1 or above is not brightened. This meets the
                            // curve below, which yields exactly 1 at m = 1.
                            if (m >= 1.0f) {
                                G = 1.0f;
                            } else {
                                // Roll the brightened maximum smoothly into 0.65..1.
                                const float o = m * f - 0.65f;
                                // The curve leaves 0.65 with slope 1, so there is no visible knee.
                                // With f = 2 and m = 0.5, o is 0.35 and the maximum becomes about
                                // 0.85 instead of 1, so G is about 1.70. Since m * f exceeds 0.65
                                // here, m cannot be zero.
                                G = (0.65f + o / (1.0f + o * (K - 1.0f / (f - 0.65f)))) / m;
                            }
                        }
                    }
                    r *= G;
                    g *= G;
                    b *= G;
                }
                px[0] = r;
                px[1] = g;
                px[2] = b;
            }
        });
    }
}

void applyLocalTone(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                    pk::image::CancelFlag cancel)
{
    for (const LocalMask &mask : masks) {
        if (!covers(mask, image))
            continue;
        const MaskAdjust &adjust = *mask.adjust;
        if (adjust.contrast == 0.0 && adjust.whites == 0.0 && adjust.blacks == 0.0)
            continue;
        // Built per mask and applied in list order, so a later mask's table works on the pixels an
        // earlier one has already changed.
        const ToneLut lut(adjust.contrast, adjust.whites, adjust.blacks);
        applyToneLut(image, lut, &mask.coverage, cancel);
    }
}

void applyLocalColor(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                     pk::image::CancelFlag cancel)
{
    const int width = image.width();
    for (const LocalMask &mask : masks) {
        if (!covers(mask, image))
            continue;
        const MaskAdjust &adjust = *mask.adjust;
        const float s = float(clampSetting(adjust.saturation, -100.0, 100.0) / 100.0);
        const float c = float(clampSetting(adjust.colorSaturation, 0.0, 100.0) / 100.0);
        // A hue without colour saturation has no effect, so it does not cost a pass.
        if (s == 0.0f && c == 0.0f)
            continue;
        const std::array<float, 3> tint = hueTint(float(clampSetting(adjust.colorHue, -1e6, 1e6)));
        // At full strength a tint component moves its channel by at most 0.6 of its value: c = 0.5
        // with a component of -0.5 gives -0.15, a factor of 0.85 at full coverage.
        const float tr = c * 0.6f * tint[0];
        const float tg = c * 0.6f * tint[1];
        const float tb = c * 0.6f * tint[2];
        float *pixels = image.data();
        forRows(image.height(), cancel, [&](int y) {
            float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
            const float *cov = mask.coverage.row(y);
            for (int x = 0; x < width; ++x, px += 3) {
                const float d = cov[x];
                if (!(d > 0.0f))
                    continue;
                float r = px[0];
                float g = px[1];
                float b = px[2];
                if (s != 0.0f) {
                    // 1 leaves the pixel alone and 0 makes it grey; s = -1 at full coverage gives
                    // 0.
                    float k = s * d + 1.0f;
                    const float Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                    if (k > 1.0f) {
                        const float n = std::min(r, std::min(g, b));
                        if (n >= 0.0f) {
                            // Y / (Y - n) is the factor at which the lowest channel reaches zero:
                            // Y = 0.5 and n = 0.1 allow 1.25. A grey pixel has Y equal to n, so
                            // the test also avoids dividing by zero.
                            if (Y > n)
                                k = std::min(k, Y / (Y - n));
                        } else {
                            k = 1.0f; // already outside the gamut: not saturated further
                        }
                    }
                    // The luma weights sum to 1, so spreading the channels around Y leaves the
                    // luma unchanged.
                    r = Y + (r - Y) * k;
                    g = Y + (g - Y) * k;
                    b = Y + (b - Y) * k;
                }
                if (c > 0.0f) {
                    // The tint multiplies the already saturated values; the floor at zero keeps a
                    // strong negative tint from flipping a channel's sign.
                    r *= std::max(0.0f, 1.0f + tr * d);
                    g *= std::max(0.0f, 1.0f + tg * d);
                    b *= std::max(0.0f, 1.0f + tb * d);
                }
                px[0] = r;
                px[1] = g;
                px[2] = b;
            }
        });
    }
}

} // namespace pk::develop::stages
