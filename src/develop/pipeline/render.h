// The render driver: turns one decoded photo and its develop settings into a
// finished linear-light image of the requested size, running only the stages
// the settings need, in their one fixed order.
#pragma once

#include "develop/stages/effectfields.h"
#include "develop/stages/plane.h"
#include "develop/types.h"
#include "image/cancelflag.h"
#include "image/imagebuffer.h"

#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>
#include <vector>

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
// render of a source that the caller hands over and no longer needs: the
// same result, but the working image is the source itself once nothing
// reads the source any more, so the first stage that writes works in it in
// place instead of in a full-size copy beside it. The source is left null.
pk::image::ImageBuffer render(pk::image::ImageBuffer &&image, const SourceFacts &facts,
                              const DevelopSettings &settings, const RenderOptions &options);

// The size of the working image that render starts from for a source of
// sourceSize: smaller than the source when the render's first step shrinks
// it by ImageBuffer::scaled, after which nothing else of the source is read
// (the early downscale, or, with no stage before the geometry and an
// untouched frame, the geometry's shrink to the output size), else
// sourceSize itself. Regions always start from the source.
QSize renderWorkingSize(const QSize &sourceSize, const SourceFacts &facts, const DevelopSettings &settings,
                        const RenderOptions &options);

// render of a source of sourceSize that is given only as its first shrink,
// shrunk = source.scaled(renderWorkingSize(...)): the same result bit for
// bit, the facts being the source's. A null buffer when render would not
// start by shrinking or shrunk has another size.
pk::image::ImageBuffer renderShrunk(const pk::image::ImageBuffer &shrunk, const QSize &sourceSize,
                                    const SourceFacts &facts, const DevelopSettings &settings,
                                    const RenderOptions &options);

// runPipeline in mode 1 as an 8-bit sRGB image; a null QImage when the
// render gives a null buffer.
QImage renderPreview(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                     const DevelopSettings &settings, const RenderOptions &options);

// The rectangle of a source of sourceSize that render reads for the
// options' region: the pixels the region maps back to through the geometry,
// widened by the halos of the neighbourhood stages that run before the
// geometry (noise reduction, highlights and shadows, texture and clarity,
// sharpening) and by the circles of the spots that change what is read;
// masks are evaluated on the part itself. After an early downscale, the
// source pixels under the part of the reduced working image that the region
// reads, which is all that is shrunk. A null rectangle when the render runs
// on the whole source: no usable region, an active stage that reads the
// whole picture (the chromatic-aberration correction, dehaze), or masks with
// an early downscale (their automatic masking reads the whole reduced
// picture). The stages run on that part give the same region as the whole.
QRect regionSourceRect(const QSize &sourceSize, const SourceFacts &facts, const DevelopSettings &settings,
                       const RenderOptions &options);

// Working images that one stream of renders (a view re-rendered on every
// edit) keeps between its renders: the input of the first stage, after the
// early downscale, and the input of the stage whose settings changed at the
// last render, each with a key of everything upstream of it (the source
// image, the working size, the source facts, the quality switches and the
// settings that the stages before it read), and the post-crop effects'
// position-only fields. At most two working-size images and two floats per
// output pixel besides a shared reference to the source, which keeps the
// source's pixels alive so that its identity stays meaningful. A default
// value holds nothing; clear drops everything. A value serves one render at a time;
// copies share their pixels and are cheap.
struct StageCache
{
    pk::image::ImageBuffer source;
    QByteArray baseKey;
    pk::image::ImageBuffer base;
    // Index in the stage table of the row whose input stageInput holds; 0
    // when there is none.
    int stage = 0;
    QByteArray stageKey;
    pk::image::ImageBuffer stageInput;
    // The digest of every row's inputs at the last render, to find the first
    // stage whose inputs change at the next one.
    std::vector<QByteArray> rowKeys;
    // Dehaze's atmospheric light from the whole picture at full working
    // size, for region renders of parts of it, keyed like a stage input
    // (with a reference to its source, for the same reason). Survives a
    // change of working size; clear drops it.
    pk::image::ImageBuffer lightSource;
    QByteArray lightKey;
    float dehazeLight = 0.0f;
    // The chromatic-aberration scales of red and blue estimated from the
    // whole picture, kept the same way for region renders with the
    // aberration correction on.
    pk::image::ImageBuffer caSource;
    QByteArray caKey;
    double caRed = 0.0;
    double caBlue = 0.0;
    // The vignette's and the grain's fields at the last render, each with
    // the settings, frame and size it was made for: renders that keep those
    // (any edit but of the effects, the crop or the size) only apply them.
    stages::EffectFields effects;
    // The block a region render's banded stages keep their rings in, left
    // for the stream's next region render (see stages::BandScope).
    std::shared_ptr<stages::Plane> bandRings;

    void clear() { *this = StageCache(); }
    bool isEmpty() const { return base.isNull() && stageInput.isNull(); }
    // Bytes of the working images and fields held (the source is not
    // counted).
    qint64 bytes() const;
};

// render, resuming from the latest stage input in cache whose key matches
// and leaving in cache the input of the first stage whose settings changed
// since the previous render. The result is identical to render's. Only
// complete stage inputs are kept: a cancelled render leaves nothing partial
// behind, and its result is a null buffer as for render. A region render
// that reads only a part of the source (see regionSourceRect) runs as render
// does and leaves the stage inputs in cache as they were (the effects' fields
// are kept for its region, as for any output); with dehaze or the
// chromatic-aberration correction on, it takes dehaze's atmospheric light
// and the aberration scales from the whole picture, once per source and
// settings before that stage, and keeps them in cache (render itself renders
// such a region from the whole source).
pk::image::ImageBuffer renderCached(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                                    const DevelopSettings &settings, const RenderOptions &options,
                                    StageCache &cache);

} // namespace pk::develop
