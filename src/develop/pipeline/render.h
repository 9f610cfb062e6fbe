// The render driver: turns one decoded photo and its develop settings into a
// finished linear-light image of the requested size, running only the stages
// the settings need, in their one fixed order.
#pragma once

#include "develop/types.h"
#include "image/cancelflag.h"
#include "image/imagebuffer.h"

#include <QRectF>
#include <QSize>

class QImage;

namespace pk::develop {

struct DevelopSettings;

// How one render is to be made. A plain value built by the caller per render.
struct RenderOptions
{
    // Box the output is fitted into (aspect kept); invalid or empty = the
    // natural output size.
    QSize targetSize;
    // Part of the fitted output to produce, normalised to it; a null, invalid
    // or empty rectangle = all of it.
    QRectF region;
    // The whole transformed frame without the crop; also turns the post-crop
    // vignette off.
    bool uncropped = false;
    // Reduced-quality neighbourhood stages and geometry resampling.
    bool fast = false;
    // Noise reduction and sharpening are not run.
    bool skipDetail = false;
    // Set by another thread to abandon the render; null = never cancelled.
    pk::image::CancelFlag cancel = nullptr;
};

// Which stages one render runs, in pipeline order.
struct StageFlags
{
    bool whiteBalance = false;
    bool lens = false;
    bool spots = false;
    bool masks = false;
    bool noiseReduction = false;
    bool exposure = false;
    bool highlightsShadows = false;
    bool toneLut = false;
    bool channelCurves = false;
    bool color = false;
    bool localContrast = false;
    bool dehaze = false;
    bool sharpen = false;
    bool vignette = false;
    bool grain = false;
};

// The stages that settings need for a source with these facts under these
// options. A test "amount differs from 0" also holds for an amount that is
// not a number.
StageFlags stageFlags(const DevelopSettings &settings, const SourceFacts &facts,
                      const RenderOptions &options);

// The pipeline in mode 0 (normal) or 1 (the sharpening-mask view, grey
// pixels whose 8-bit form shows the edge mask). Runs on the caller's thread;
// stages spread rows over the global pool. Returns a null buffer for a null
// input or when cancelled; no partial result ever reaches the caller. The
// input is only read; settings must outlive the call.
pk::image::ImageBuffer runPipeline(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                                   const DevelopSettings &settings, const RenderOptions &options,
                                   int mode);

// runPipeline in mode 0.
pk::image::ImageBuffer render(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                              const DevelopSettings &settings, const RenderOptions &options);

// runPipeline in mode 1 as an 8-bit sRGB image; a null QImage when the
// render gives a null buffer.
QImage renderPreview(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                     const DevelopSettings &settings, const RenderOptions &options);

} // namespace pk::develop
