// The render driver: stage selection, the early downscale, mask rasterising,
// the fixed stage order, geometry and the post-crop effects, with the cancel
// flag read at every hand-over so that abandoned work never leaves the call.
#include "develop/pipeline/render.h"

#include "develop/pipeline/cutinplace.h"
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/shrinkpart.h"
#include "develop/pipeline/stagetable.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/planefilters.h"
#include "develop/settings/developsettings.h"
#include "image/blockpool.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

// lround for sizes and offsets: never converts a non-finite or out-of-range
// value to int.
int roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, -double(1 << 30), double(1 << 30))));
}

// A usable region that leaves part of the picture out.
bool isPartOfPicture(const QRectF &region)
{
    return !region.isNull() && region.isValid() && std::isfinite(region.x()) && std::isfinite(region.y())
        && std::isfinite(region.width()) && std::isfinite(region.height())
        && !region.contains(QRectF(0.0, 0.0, 1.0, 1.0));
}

// The size every stage runs at: the source's own, or, when the output is
// well below the photo's planned size, a reduced one (the early downscale).
QSize workingSize(const QSize &source, const DevelopSettings &settings, const RenderOptions &options)
{
    const QSize target = options.targetSize;
    if (target.width() <= 0 || target.height() <= 0)
        return source;
    const QSize planned = planGeometry(source, settings, options.uncropped).outputSize();
    const double r = std::min(double(target.width()) / std::max(1, planned.width()),
                              double(target.height()) / std::max(1, planned.height()));
    if (!(r < 0.9))
        return source;
    return QSize(std::max(1, roundToInt(source.width() * r)), std::max(1, roundToInt(source.height() * r)));
}

// The key of everything the first stage's input depends on besides the
// settings: the source (by identity; the cache holds a reference, so equal
// addresses mean the same pixels), the working size and radius scale, the
// source facts and the switches that change what stages do.
QByteArray baseKey(const ImageBuffer &image, const SourceFacts &facts, const DevelopSettings &settings,
                   const RenderOptions &options, int mode, const QSize &workSize, double radiusScale)
{
    StageDigest d;
    d.add(quintptr(image.constData()));
    d.add(image.width());
    d.add(image.height());
    d.add(facts.raw);
    d.add(facts.asShotTemperature);
    d.add(facts.asShotTint);
    d.add(facts.scale);
    d.add(options.fast);
    d.add(options.skipDetail);
    d.add(mode);
    d.add(workSize.width());
    d.add(workSize.height());
    d.add(radiusScale);
    d.add(settings.processVersion);
    return d.result();
}

// rect grown by radius on every side, clipped to bounds.
QRect grown(const QRect &rect, int radius, const QRect &bounds)
{
    const qint64 r = radius;
    const qint64 left = std::max<qint64>(bounds.left(), rect.left() - r);
    const qint64 top = std::max<qint64>(bounds.top(), rect.top() - r);
    const qint64 right = std::min<qint64>(qint64(bounds.x()) + bounds.width(), qint64(rect.x()) + rect.width() + r);
    const qint64 bottom = std::min<qint64>(qint64(bounds.y()) + bounds.height(), qint64(rect.y()) + rect.height() + r);
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// The part of a whole working image of size whole that the stages before
// the geometry stage read to give the pixels in wanted: walking the rows
// from the last to the first, each neighbourhood stage grows what is read
// by its halo and each row with a reach of its own maps it back; the
// top-left corner then moves down onto the grid of every reduced plane. A
// null rectangle when a stage can only run on the whole picture, or when the
// reduced-plane grids grow beyond a few hundred pixels, where a part is not
// worth it.
QRect stagesReadRect(std::span<const StageRow> table, const StageFlags &flags, const StageContext &context,
                     const QRect &wanted, const QSize &whole)
{
    const QRect bounds(QPoint(0, 0), whole);
    QRect rect = wanted & bounds;
    if (rect.isEmpty())
        return QRect();
    int grid = 1;
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const StageRow &row = *it;
        if (row.phase == StagePhase::Output || !(flags.*row.flag) || row.perPixel)
            continue;
        if (row.reads) {
            rect = row.reads(rect, whole, context) & bounds;
            if (rect.isEmpty())
                return QRect();
            continue;
        }
        if (!row.halo)
            return QRect();
        const StageHalo halo = row.halo(context);
        if (halo.radius < 0)
            return QRect();
        rect = grown(rect, halo.radius, bounds);
        if (rect.isEmpty())
            return QRect();
        grid = std::lcm(grid, std::max(1, halo.grid));
        if (grid > 512)
            return QRect();
    }
    const int left = rect.left() / grid * grid;
    const int top = rect.top() / grid * grid;
    return QRect(left, top, rect.x() + rect.width() - left, rect.y() + rect.height() - top);
}

// The part of the source that a region render at the source's own working
// size reads: the region's source pixels (to geometryRead when given),
// through the stages before the geometry stage (see stagesReadRect). A null
// rectangle when the render reads the whole source: no usable region, a
// stage that needs the whole picture, or a part that would be the whole.
QRect partToRead(const QSize &source, const DevelopSettings &settings, const StageFlags &flags,
                 const StageContext &context, const GeometryRequest &request, QRect *geometryRead = nullptr)
{
    if (!isPartOfPicture(request.region))
        return QRect();
    const QRect read = geometrySourceRect(source, settings, request);
    if (read.isNull())
        return QRect();
    const QRect part = stagesReadRect(stageTable(), flags, context, read, source);
    if (geometryRead)
        *geometryRead = read;
    return part == QRect(QPoint(0, 0), source) ? QRect() : part;
}

// The samples of plane inside rect (which must lie inside it).
stages::Plane cropPlane(const stages::Plane &plane, const QRect &rect)
{
    stages::Plane out = stages::Plane::uninitialised(rect.width(), rect.height());
    for (int y = 0; y < rect.height(); ++y) {
        const float *from = plane.row(rect.y() + y) + rect.x();
        std::copy(from, from + rect.width(), out.row(y));
    }
    return out;
}

// The part of the whole working image that the remaining rows read, when
// cutting the working image down to it is worth a copy (see
// cropToRemaining); a null rectangle otherwise.
QRect worthwhileCut(const StageContext &context, std::span<const StageRow> remaining, const StageFlags &flags,
                    const QRect &geometryRead)
{
    const QRect needed = stagesReadRect(remaining, flags, context, geometryRead, context.wholeSize);
    if (needed.isNull() || !context.part.contains(needed))
        return QRect();
    if (qint64(needed.width()) * needed.height() * 10 > qint64(context.part.width()) * context.part.height() * 9)
        return QRect();
    return needed;
}

// After a stage that reads a neighbourhood (or a reach of its own) on a
// part of the working image, the rows after it need less of the picture:
// their halos only, not its. The working image, its place in the whole and
// the masks' coverage are cut down to what the remaining rows read for the
// geometry stage's pixels (see stagesReadRect), so that later stages run on
// fewer pixels. The cut is made in the part's own block (see cutInPlace).
// Only a cut that drops a tenth of the pixels or more is made: moving the
// rows costs a pass of its own. The remaining stages give the wanted pixels
// as on the larger part, since it reached their halos too.
void cropToRemaining(ImageBuffer &work, StageContext &context, std::span<const StageRow> remaining,
                     const StageFlags &flags, const QRect &geometryRead)
{
    const QRect needed = worthwhileCut(context, remaining, flags, geometryRead);
    if (needed.isNull())
        return;
    const QRect inPart = needed.translated(-context.part.topLeft());
    for (stages::LocalMask &mask : context.localMasks) {
        if (mask.coverage.width != work.width() || mask.coverage.height != work.height())
            return;
    }
    // In the part's own block: a fresh copy would hold the part twice.
    if (!cutInPlace(work, inPart))
        return;
    for (stages::LocalMask &mask : context.localMasks)
        mask.coverage = cropPlane(mask.coverage, inPart);
    context.part = needed;
}

// Whether a region could be rendered from a part of the source once the
// statistics that stages take from the whole picture (the aberration scales,
// dehaze's atmospheric light) are known.
bool partPossible(const ImageBuffer &image, const SourceFacts &facts, const DevelopSettings &settings,
                  const RenderOptions &options, const StageFlags &flags, const StageContext &context)
{
    GeometryRequest request;
    request.targetSize = options.targetSize;
    request.region = options.region;
    request.uncropped = options.uncropped;
    request.fast = options.fast;
    StageContext probe(settings, facts);
    probe.radiusScale = context.radiusScale;
    probe.fast = context.fast;
    probe.dehazeLight = 0.5f;
    probe.caScales = stages::CaScales();
    return !partToRead(image.size(), settings, flags, probe, request).isNull();
}

// The index of the row with this flag (the table's size when none has it).
std::size_t rowIndex(std::span<const StageRow> table, bool StageFlags::*flag)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].flag == flag)
            return i;
    }
    return table.size();
}

// The key of the input of row `end` at the source's own size: the source,
// the switches and the settings of every row before it.
QByteArray wholeInputKey(const ImageBuffer &image, const SourceFacts &facts, const DevelopSettings &settings,
                         const RenderOptions &options, const StageFlags &flags, double radiusScale,
                         std::size_t end)
{
    const std::span<const StageRow> table = stageTable();
    StageDigest key;
    key.addBytes(baseKey(image, facts, settings, options, 0, image.size(), radiusScale));
    for (std::size_t i = 0; i < end && i < table.size(); ++i) {
        key.add(bool(flags.*table[i].flag));
        if (table[i].digest)
            table[i].digest(key, settings);
    }
    return key.result();
}

// The whole source run through the rows before row `end`, masks included;
// a null buffer when cancelled.
ImageBuffer wholeInputOf(const ImageBuffer &image, const StageFlags &flags, StageContext &whole,
                         std::size_t end)
{
    const std::span<const StageRow> table = stageTable();
    // Masks are made only when a row before `end` may use them: the local
    // rows, and the neighbourhood stages through their local planes.
    const bool masksUsed = std::any_of(table.begin(), table.begin() + std::ptrdiff_t(std::min(end, table.size())),
                                       [](const StageRow &row) { return row.local || row.halo; });
    ImageBuffer work = image;
    for (std::size_t i = 0; i < end && i < table.size(); ++i) {
        const StageRow &row = table[i];
        if (pk::image::isCancelled(whole.cancel))
            return {};
        if (row.phase == StagePhase::Prepare) {
            if (!masksUsed)
                continue;
            ImageBuffer source = image;
            if (stageRuns(row, flags, false) && !row.run(source, whole))
                return {};
            continue;
        }
        if (row.phase == StagePhase::Working && stageRuns(row, flags, !whole.localMasks.empty())
            && !row.run(work, whole))
            return {};
    }
    whole.localMasks.clear();
    if (pk::image::isCancelled(whole.cancel))
        return {};
    return work;
}

// The aberration scales of the whole picture for a region render: taken
// from the cache when its key (the source, the switches and the settings of
// every stage before lens corrections) matches, else estimated from the
// whole source run through those stages and kept. Empty when cancelled.
std::optional<stages::CaScales> keptCaScales(const ImageBuffer &image, const SourceFacts &facts,
                                             const DevelopSettings &settings, const RenderOptions &options,
                                             const StageFlags &flags, const StageContext &context,
                                             StageCache &cache)
{
    const std::size_t lens = rowIndex(stageTable(), &StageFlags::lens);
    const QByteArray wanted = wholeInputKey(image, facts, settings, options, flags, context.radiusScale, lens);
    if (cache.caKey == wanted && cache.caSource.constData() == image.constData())
        return stages::CaScales{cache.caRed, cache.caBlue};

    StageContext whole(settings, facts);
    whole.radiusScale = context.radiusScale;
    whole.fast = context.fast;
    whole.cancel = context.cancel;
    const ImageBuffer input = wholeInputOf(image, flags, whole, lens);
    if (input.isNull())
        return std::nullopt;
    const stages::CaScales scales = stages::lens::estimateChromaticAberration(input, context.cancel);
    if (pk::image::isCancelled(context.cancel))
        return std::nullopt;
    cache.caSource = image;
    cache.caKey = wanted;
    cache.caRed = scales.red;
    cache.caBlue = scales.blue;
    return scales;
}

// Dehaze's atmospheric light from the whole picture, for a region render:
// taken from the cache when its key (the source, the switches and the
// settings of every stage before dehaze) matches, else from the whole source
// run through the stages before dehaze and kept. Empty when cancelled.
std::optional<float> keptDehazeLight(const ImageBuffer &image, const SourceFacts &facts,
                                     const DevelopSettings &settings, const RenderOptions &options,
                                     const StageFlags &flags, const StageContext &context, StageCache &cache)
{
    const std::size_t dehaze = rowIndex(stageTable(), &StageFlags::dehaze);
    const QByteArray wanted = wholeInputKey(image, facts, settings, options, flags, context.radiusScale, dehaze);
    if (cache.lightKey == wanted && cache.lightSource.constData() == image.constData())
        return cache.dehazeLight;

    StageContext whole(settings, facts);
    whole.radiusScale = context.radiusScale;
    whole.fast = context.fast;
    whole.cancel = context.cancel;
    // The whole picture's lens corrections take the scales already known.
    whole.caScales = context.caScales;
    const ImageBuffer input = wholeInputOf(image, flags, whole, dehaze);
    if (input.isNull())
        return std::nullopt;
    const float light = stages::dehazeLight(input, context.radiusScale, context.fast, context.cancel);
    if (pk::image::isCancelled(context.cancel) || !std::isfinite(light))
        return std::nullopt;
    cache.lightSource = image;
    cache.lightKey = wanted;
    cache.dehazeLight = light;
    return light;
}

// The end of the run of rows from row `first` (which runs) whose stages can
// share one sweep over the rows: the first row's and per-pixel rows' with a
// row pass, and rows between them that do not run. The run stops before row
// `split`, whose input a cache keeps. first + 1 when the row sweeps alone.
std::size_t rowPassRun(std::span<const StageRow> table, const StageFlags &flags, const StageContext &context,
                       std::size_t first, std::size_t split)
{
    if (!table[first].rowPass)
        return first + 1;
    std::size_t end = first + 1;
    for (std::size_t j = first + 1; j < table.size() && j != split; ++j) {
        const StageRow &row = table[j];
        if (row.phase != StagePhase::Working)
            break;
        if (!stageRuns(row, flags, !context.localMasks.empty()))
            continue;
        if (!row.rowPass || !row.perPixel)
            break;
        end = j + 1;
    }
    return end;
}

// The rows in rect of image, copied row by row with the passes run on each
// row while it is at hand: one sweep where the copy and the stages' first
// sweep took two. The passes see the copy's row indices, as on the copy.
ImageBuffer copiedThroughPasses(const ImageBuffer &image, const QRect &rect,
                                const std::vector<stages::PixelRowPass> &passes, pk::image::CancelFlag cancel)
{
    // Grown from one pixel in its own record: the pixel allocator leaves the
    // new values unset (every one is written below), where the sized
    // constructor would zero them in a pass of its own.
    ImageBuffer out(1, 1);
    ImageBuffer::Data *record = out.detach();
    record->pixels.resize(std::size_t(rect.width()) * std::size_t(rect.height()) * 3);
    record->width = rect.width();
    record->height = rect.height();
    std::vector<const stages::PixelRowPass *> active;
    for (const stages::PixelRowPass &pass : passes) {
        if (pass)
            active.push_back(&pass);
    }
    float *const pixels = out.data();
    const int width = rect.width();
    const std::size_t rowValues = std::size_t(width) * 3;
    stages::forRows(rect.height(), cancel, [&](int y) {
        float *row = pixels + std::size_t(y) * rowValues;
        std::memcpy(row, image.constRow(rect.y() + y) + std::size_t(rect.x()) * 3, rowValues * sizeof(float));
        for (const stages::PixelRowPass *pass : active)
            (*pass)(row, width, y);
    });
    return out;
}

// The shared driver; with a cache, the stages resume from the latest kept
// input that still matches and leave the input of the first changed stage.
// A valid shrunkFrom says that image is not the source but its first shrink
// (see renderWorkingSize) already made from a source of that size.
// image is this render's own handle: a caller that hands its buffer over
// (render with an rvalue) leaves the working image its only holder.
ImageBuffer develop(ImageBuffer image, const SourceFacts &facts, const DevelopSettings &settings,
                    const RenderOptions &options, int mode, StageCache *cache, const QSize &shrunkFrom = QSize())
{
    pk::image::CancelFlag cancel = options.cancel;
    if (image.isNull() || pk::image::isCancelled(cancel))
        return {};

    StageContext context(settings, facts);
    context.maskView = mode == 1;
    context.fast = options.fast;
    context.cancel = cancel;
    context.radiusScale = facts.scale > 0.0 ? facts.scale : 1.0;

    StageFlags flags = stageFlags(settings, facts, options);
    if (context.maskView) {
        flags.sharpen = true;
        flags.vignette = false;
        flags.grain = false;
    }

    const std::span<const StageRow> table = stageTable();
    const bool anyStage = std::any_of(table.begin(), table.end(), [&](const StageRow &row) {
        return row.phase != StagePhase::Output && flags.*row.flag;
    });

    GeometryRequest request;
    request.targetSize = options.targetSize;
    request.region = options.region;
    request.uncropped = options.uncropped;
    request.fast = options.fast;
    request.cancel = cancel;

    ImageBuffer work = image;
    // The working image's size as a whole; work itself may be only the part
    // of it that a region reads.
    QSize wholeWork = shrunkFrom.isValid() ? shrunkFrom : image.size();
    // Whether work is only a part of the working image, this render's own.
    bool onPart = false;
    // Where the effects' fields are kept: a render from a part keeps them
    // too (they hold the region's output pixels, not a working image).
    StageCache *const fieldCache = cache;
    if (anyStage) {
        const QSize sourceSize = shrunkFrom.isValid() ? shrunkFrom : image.size();
        const QSize workSize = workingSize(sourceSize, settings, options);
        context.radiusScale *= double(workSize.width()) / double(sourceSize.width());

        // Statistics from the whole picture, kept in the cache, let a region
        // with such stages render from a part too.
        const bool caOn = flags.lens && settings.lens.removeChromaticAberration;
        if (cache && (flags.dehaze || caOn) && !context.maskView && workSize == image.size()
            && partPossible(image, facts, settings, options, flags, context)) {
            const QByteArray caKey = cache->caKey;
            const QByteArray lightKey = cache->lightKey;
            if (caOn)
                context.caScales = keptCaScales(image, facts, settings, options, flags, context, *cache);
            if (flags.dehaze && (!caOn || context.caScales))
                context.dehazeLight = keptDehazeLight(image, facts, settings, options, flags, context, *cache);
            // A pass over the whole picture leaves the block pool holding
            // whole-sized blocks that no request of the part can take; kept,
            // they would sit beside the part's blocks through this render and
            // the next. They go back now, once per change of the statistics.
            if (cache->caKey != caKey || cache->lightKey != lightKey)
                pk::image::BlockPool::instance().trim();
        }

        // A region needs only the part of the working image that it reads;
        // after an early downscale, only that part is shrunk, from the source
        // pixels under it. Such a render leaves a stream's kept stage inputs
        // as they are: they hold whole working images, which a part can
        // neither use nor replace.
        ImageBuffer shrunkWhole;
        QRect geometryRead;
        // The rows before this one already ran while the part was copied.
        std::size_t sweptTo = 0;
        if (!context.maskView) {
            const QRect part = partToRead(workSize, settings, flags, context, request, &geometryRead);
            if (!part.isNull()) {
                cache = nullptr;
                if (workSize == image.size()) {
                    context.wholeInput = &image;
                    // When the first stages are per-pixel row passes (and no
                    // masks need the part as it was), they run on each row
                    // of the part as it is copied.
                    const auto first = std::find_if(table.begin(), table.end(), [&](const StageRow &row) {
                        return row.phase == StagePhase::Working && stageRuns(row, flags, false);
                    });
                    if (!flags.masks && first != table.end() && first->perPixel && first->rowPass) {
                        const std::size_t i = std::size_t(first - table.begin());
                        sweptTo = rowPassRun(table, flags, context, i, table.size());
                        std::vector<stages::PixelRowPass> passes;
                        for (std::size_t j = i; j < sweptTo; ++j) {
                            if (stageRuns(table[j], flags, false))
                                passes.push_back(table[j].rowPass(work, context));
                        }
                        work = copiedThroughPasses(image, part, passes, cancel);
                    } else {
                        work = image.copy(part);
                    }
                } else if (flags.masks) {
                    // Masks read the whole first stage input for their
                    // automatic masking.
                    shrunkWhole = image.scaled(workSize.width(), workSize.height());
                    work = shrunkWhole.copy(part);
                    context.wholeInput = &shrunkWhole;
                } else {
                    work = shrunkPart(image, workSize, part);
                }
                if (work.isNull())
                    return {};
                onPart = true;
                request.sourceSize = workSize;
                request.sourceOffset = part.topLeft();
                context.part = part;
                context.wholeSize = workSize;
            }
        }
        wholeWork = workSize;

        // With a cache: the key of every row's input, and where to resume.
        std::size_t from = 0;
        std::size_t keep = 0;
        std::vector<QByteArray> upstream;
        bool fromCache = false;
        ImageBuffer base;
        if (cache) {
            std::vector<QByteArray> rowKeys(table.size());
            upstream.resize(table.size() + 1);
            upstream[0] = baseKey(image, facts, settings, options, mode, workSize, context.radiusScale);
            for (std::size_t i = 0; i < table.size(); ++i) {
                StageDigest row;
                row.add(bool(flags.*table[i].flag));
                if (table[i].digest)
                    table[i].digest(row, settings);
                rowKeys[i] = row.result();
                StageDigest chain;
                chain.addBytes(upstream[i]);
                chain.addBytes(rowKeys[i]);
                upstream[i + 1] = chain.result();
            }
            if (cache->baseKey != upstream[0] || cache->source.constData() != image.constData()
                || cache->base.isNull()) {
                const StageCache kept = *cache;
                cache->clear();
                cache->lightSource = kept.lightSource;
                cache->lightKey = kept.lightKey;
                cache->dehazeLight = kept.dehazeLight;
                cache->caSource = kept.caSource;
                cache->caKey = kept.caKey;
                cache->caRed = kept.caRed;
                cache->caBlue = kept.caBlue;
                cache->bandRings = kept.bandRings;
            } else {
                fromCache = true;
                base = cache->base;
                work = base;
                if (cache->stage > 0 && !cache->stageInput.isNull()
                    && cache->stageKey == upstream[std::size_t(cache->stage)]) {
                    from = std::size_t(cache->stage);
                    work = cache->stageInput;
                }
            }
            // The stage whose inputs changed since the last render is likely
            // to change again at the next one: its input is worth keeping.
            if (cache->rowKeys.size() == rowKeys.size()) {
                for (std::size_t i = 0; i < table.size(); ++i) {
                    if (cache->rowKeys[i] != rowKeys[i]) {
                        keep = i;
                        break;
                    }
                }
            }
            cache->rowKeys = std::move(rowKeys);
        }

        if (!fromCache) {
            if (!onPart && workSize != image.size()) {
                work = image.scaled(workSize.width(), workSize.height());
                if (work.isNull())
                    return {};
            }
            base = work;
            if (cache && !pk::image::isCancelled(cancel)) {
                cache->source = image;
                cache->baseKey = upstream[0];
                cache->base = base;
            }
        }
        if (pk::image::isCancelled(cancel))
            return {};
        from = std::max(from, sweptTo);
        // Nothing below reads the source of a whole-picture render: let go
        // here, a source the caller handed over leaves work its only holder,
        // so the first stage that writes does so in place, not in a copy.
        if (!onPart)
            image = ImageBuffer();

        // A part's stages keep their scratch in bands of rows, not in
        // planes of the part's size: see BandScope.
        std::optional<stages::BandScope> bands;
        if (onPart)
            bands.emplace(fieldCache ? &fieldCache->bandRings : nullptr);

        for (std::size_t i = 0; i < table.size(); ++i) {
            const StageRow &row = table[i];
            if (row.phase == StagePhase::Output || pk::image::isCancelled(cancel))
                continue;
            if (row.phase == StagePhase::Prepare) {
                // Masks are always made from the first stage's input.
                ImageBuffer source = base;
                if (stageRuns(row, flags, false) && !row.run(source, context))
                    return {};
                // Nothing reads it after the masks (a cache keeps its own
                // reference); held on, it would make the first stage that
                // writes copy the working image.
                base = ImageBuffer();
                continue;
            }
            if (i < from)
                continue;
            if (cache && i == keep && i > from) {
                cache->stage = int(i);
                cache->stageKey = upstream[i];
                cache->stageInput = work;
            }
            if (!stageRuns(row, flags, !context.localMasks.empty()))
                continue;
            std::size_t end = rowPassRun(table, flags, context, i, cache ? keep : table.size());
            // On a part, a neighbourhood stage that would open a sweep runs
            // alone when the cut after it is worth making: the per-pixel
            // stages that would have shared its sweep then run on the cut
            // part, which costs them fewer pixels than the extra pass costs.
            if (onPart && !row.perPixel && end > i + 1
                && !worthwhileCut(context, table.subspan(i + 1), flags, geometryRead).isNull())
                end = i + 1;
            if (end > i + 1) {
                // Per-pixel stages back to back go over the rows together.
                std::vector<stages::PixelRowPass> passes;
                for (std::size_t j = i; j < end; ++j) {
                    if (stageRuns(table[j], flags, !context.localMasks.empty()))
                        passes.push_back(table[j].rowPass(work, context));
                }
                if (pk::image::isCancelled(cancel))
                    return {};
                stages::runRowPasses(work, passes, cancel);
                // The passes hold the planes they were made with: gone
                // before the cut, they do not sit beside both copies.
                passes.clear();
                i = end - 1;
                if (onPart && !row.perPixel)
                    cropToRemaining(work, context, table.subspan(end), flags, geometryRead);
                continue;
            }
            if (!row.run(work, context))
                return {};
            if (onPart && !row.perPixel)
                cropToRemaining(work, context, table.subspan(i + 1), flags, geometryRead);
        }
        if (onPart)
            request.sourceOffset = context.part.topLeft();
        if (pk::image::isCancelled(cancel))
            return {};
        context.localMasks.clear();
        base = ImageBuffer();
    }

    // Without a stage before it, the geometry of an untouched frame only
    // shrinks the source to the output size: a source given already shrunk
    // is its result. On a part at 1:1 with no geometry to apply, the
    // geometry stage only cuts the region out: cut in the part's own block,
    // the part and the region's copy are never held at once.
    ImageBuffer result;
    const QRect copied = onPart ? geometryCopiedRect(work.size(), settings, request) : QRect();
    if (shrunkFrom.isValid() && !anyStage)
        result = work;
    else if (!copied.isNull() && cutInPlace(work, copied))
        result = std::move(work);
    else
        result = applyGeometry(work, settings, request);
    if (result.isNull() || pk::image::isCancelled(cancel))
        return {};
    if (fieldCache) {
        // A field of an effect that no longer runs is not kept.
        if (!flags.vignette)
            fieldCache->effects.vignette.reset();
        if (!flags.grain)
            fieldCache->effects.grain.reset();
    }

    if (flags.vignette || flags.grain) {
        // The effects are laid over the whole output frame; a region's
        // result is placed in it where the geometry stage took it from.
        stages::OutputFrame &frame = context.frame;
        frame.offset = geometryOutputRegion(wholeWork, settings, request, &frame.fullSize).topLeft();
        const QSize workOutput = planGeometry(wholeWork, settings, options.uncropped).outputSize();
        frame.scale = frame.fullSize.width() * context.radiusScale / std::max(1, workOutput.width());
        work = ImageBuffer();
        if (fieldCache)
            context.effectFields = &fieldCache->effects;

        if (context.effectFields) {
            // Their fields kept, the effects share one sweep over the rows.
            std::vector<stages::PixelRowPass> passes;
            for (const StageRow &row : table) {
                if (row.phase == StagePhase::Output && stageRuns(row, flags, false))
                    passes.push_back(row.rowPass(result, context));
            }
            if (pk::image::isCancelled(cancel))
                return {};
            stages::runRowPasses(result, passes, cancel);
        } else {
            for (const StageRow &row : table) {
                if (row.phase != StagePhase::Output || pk::image::isCancelled(cancel))
                    continue;
                if (stageRuns(row, flags, false) && !row.run(result, context))
                    return {};
            }
        }
        if (pk::image::isCancelled(cancel))
            return {};
    }
    return result;
}

} // namespace

QRect regionSourceRect(const QSize &sourceSize, const SourceFacts &facts, const DevelopSettings &settings,
                       const RenderOptions &options)
{
    if (sourceSize.isEmpty())
        return QRect();
    const StageFlags flags = stageFlags(settings, facts, options);
    // Without a stage before it, the geometry stage reads the source itself.
    const std::span<const StageRow> table = stageTable();
    if (std::none_of(table.begin(), table.end(), [&](const StageRow &row) {
            return row.phase != StagePhase::Output && flags.*row.flag;
        }))
        return QRect();
    const QSize workSize = workingSize(sourceSize, settings, options);
    StageContext context(settings, facts);
    context.fast = options.fast;
    context.radiusScale = facts.scale > 0.0 ? facts.scale : 1.0;
    context.radiusScale *= double(workSize.width()) / double(sourceSize.width());
    GeometryRequest request;
    request.targetSize = options.targetSize;
    request.region = options.region;
    request.uncropped = options.uncropped;
    request.fast = options.fast;
    const QRect part = partToRead(workSize, settings, flags, context, request);
    if (part.isNull() || workSize == sourceSize)
        return part;
    // After an early downscale only the source pixels under the part are
    // shrunk, unless masks need the whole shrunk picture.
    if (flags.masks)
        return QRect();
    const QRect read = shrunkPartSource(sourceSize, workSize, part);
    return read == QRect(QPoint(0, 0), sourceSize) ? QRect() : read;
}

QSize renderWorkingSize(const QSize &sourceSize, const SourceFacts &facts, const DevelopSettings &settings,
                        const RenderOptions &options)
{
    if (sourceSize.isEmpty() || isPartOfPicture(options.region))
        return sourceSize;
    const StageFlags flags = stageFlags(settings, facts, options);
    const std::span<const StageRow> table = stageTable();
    if (std::any_of(table.begin(), table.end(), [&](const StageRow &row) {
            return row.phase != StagePhase::Output && flags.*row.flag;
        }))
        return workingSize(sourceSize, settings, options);
    // With no stage before it, the geometry of an untouched frame shrinks
    // the source straight to the output size, when that is smaller both
    // ways.
    if (!planGeometry(sourceSize, settings, options.uncropped).isIdentity())
        return sourceSize;
    GeometryRequest request;
    request.targetSize = options.targetSize;
    request.uncropped = options.uncropped;
    request.fast = options.fast;
    QSize output;
    geometryOutputRegion(sourceSize, settings, request, &output);
    return output.width() < sourceSize.width() && output.height() < sourceSize.height() ? output : sourceSize;
}

ImageBuffer renderShrunk(const ImageBuffer &shrunk, const QSize &sourceSize, const SourceFacts &facts,
                         const DevelopSettings &settings, const RenderOptions &options)
{
    const QSize workSize = renderWorkingSize(sourceSize, facts, settings, options);
    if (shrunk.isNull() || workSize == sourceSize || shrunk.size() != workSize)
        return {};
    return develop(shrunk, facts, settings, options, 0, nullptr, sourceSize);
}

qint64 StageCache::bytes() const
{
    qint64 total = 0;
    if (!base.isNull() && base.constData() != source.constData())
        total += base.pixelCount() * 3 * qint64(sizeof(float));
    if (!stageInput.isNull())
        total += stageInput.pixelCount() * 3 * qint64(sizeof(float));
    if (bandRings)
        total += qint64(bandRings->values.capacity() * sizeof(float));
    return total + effects.bytes();
}

ImageBuffer runPipeline(const ImageBuffer &image, const SourceFacts &facts,
                        const DevelopSettings &settings, const RenderOptions &options, int mode)
{
    return develop(image, facts, settings, options, mode, nullptr);
}

ImageBuffer renderCached(const ImageBuffer &image, const SourceFacts &facts, const DevelopSettings &settings,
                         const RenderOptions &options, StageCache &cache)
{
    return develop(image, facts, settings, options, 0, &cache);
}

ImageBuffer render(const ImageBuffer &image, const SourceFacts &facts,
                   const DevelopSettings &settings, const RenderOptions &options)
{
    return runPipeline(image, facts, settings, options, 0);
}

ImageBuffer render(ImageBuffer &&image, const SourceFacts &facts, const DevelopSettings &settings,
                   const RenderOptions &options)
{
    return develop(std::exchange(image, ImageBuffer()), facts, settings, options, 0, nullptr);
}

QImage renderPreview(const ImageBuffer &image, const SourceFacts &facts,
                     const DevelopSettings &settings, const RenderOptions &options)
{
    const ImageBuffer result = runPipeline(image, facts, settings, options, 1);
    if (result.isNull())
        return QImage();
    return result.toQImage();
}

} // namespace pk::develop
