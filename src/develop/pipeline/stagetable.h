// The pipeline's stages as one ordered table: each row says when its stage is
// needed and how it runs, side by side, so the stage flags and the driver's
// fixed order both come from the same list.
#pragma once

#include "develop/pipeline/render.h"
#include "develop/stages/effects.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localadjust.h"
#include "develop/stages/plane.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace pk::develop {

struct MaskAdjust;

// Where a row runs: before the stages on the working image (the masks), as
// one of the stages on the working image, or on the geometry stage's output.
enum class StagePhase { Prepare, Working, Output };

// What one render hands every stage: the settings and source facts, the
// working image's radius scale, the quality switches, the cancel flag and
// the active masks. The masks row fills localMasks; the output frame is set
// by the driver before the output rows run. Lives for one render.
struct StageContext
{
    StageContext(const DevelopSettings &s, const SourceFacts &f)
        : settings(s)
        , facts(f)
    {
    }

    const DevelopSettings &settings;
    const SourceFacts &facts;
    double radiusScale = 1.0;
    bool fast = false;
    // The sharpening-mask view: sharpening writes its edge mask as grey.
    bool maskView = false;
    pk::image::CancelFlag cancel = nullptr;
    std::vector<stages::LocalMask> localMasks;
    stages::OutputFrame frame;
    // The effects' position-only fields kept by a stream of renders, read
    // and refreshed by the output rows; null = made per render, not kept.
    stages::EffectFields *effectFields = nullptr;
    // Dehaze's atmospheric light taken from the whole picture, for a render
    // of a part of it; empty = dehaze takes it from the image it is given.
    std::optional<float> dehazeLight;
    // The chromatic-aberration scales taken from the whole picture, likewise;
    // empty = the lens corrections estimate them from the image they are
    // given (and cannot run on a part).
    std::optional<stages::CaScales> caScales;
    // For a render of a part of the working image: where that part lies in
    // the whole working image of wholeSize (a null part = the rows are given
    // the whole image), and the whole first stage input, which masks read
    // for their automatic masking.
    QRect part;
    QSize wholeSize;
    const pk::image::ImageBuffer *wholeInput = nullptr;

    // The summed local plane of one mask amount; empty when no mask sets it.
    stages::Plane localPlane(double MaskAdjust::*amount) const;
};

// A hash of the values one stage reads, so that two renders can tell whether
// a stage's inputs changed. Values are hashed by their bytes: a -0 or a NaN
// never matches a 0, which can only cost a cache hit, never give a wrong one.
class StageDigest
{
public:
    template <typename T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
    void add(T value)
    {
        m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(&value), sizeof(T)));
    }
    void add(const QPointF &point)
    {
        add(point.x());
        add(point.y());
    }
    void addBytes(QByteArrayView bytes) { m_hash.addData(bytes); }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha1};
};

// The neighbourhood a stage reads around each pixel of the working image,
// and the grid of the reduced planes it computes: run on a part of the
// picture whose offset is a multiple of grid and which reaches radius pixels
// beyond the pixels wanted (or to the picture's edge), the stage gives those
// pixels as it gives them on the whole picture.
struct StageHalo
{
    int radius = 0;
    int grid = 1;
};

// One stage. needed is the flag's test (null on the local-adjustment rows,
// which follow the masks flag that an earlier row sets); local rows run only
// when at least one mask was prepared. run works on the image in place and
// returns false when the render must end with a null buffer.
struct StageRow
{
    const char *name;
    StagePhase phase;
    bool StageFlags::*flag;
    bool (*needed)(const DevelopSettings &settings, const SourceFacts &facts, const RenderOptions &options);
    bool local;
    // Each pixel's result depends on that pixel alone (not on its
    // neighbours, its position or the whole picture), so the stage gives the
    // same pixels when it runs on a part of the picture.
    bool perPixel;
    bool (*run)(pk::image::ImageBuffer &image, StageContext &context);
    // Adds every settings value the stage reads (null: it reads none beyond
    // what earlier rows and the render's own inputs cover).
    void (*digest)(StageDigest &digest, const DevelopSettings &settings);
    // The halo of a neighbourhood stage under this render's context; null
    // on per-pixel rows, and on rows that read the whole picture or depend
    // on where a pixel lies in it (those run on the whole picture only). A
    // negative radius: this render's context lacks what the stage needs
    // from the whole picture.
    StageHalo (*halo)(const StageContext &context);
    // For rows whose reach is not a halo (they read where the settings put
    // things): the pixels of a whole working image of size whole that the
    // row reads to give the pixels in wanted; a null rectangle when this
    // render's context lacks what the row needs to run on a part. Null on
    // the other rows.
    QRect (*reads)(const QRect &wanted, const QSize &whole, const StageContext &context);
    // On rows whose stage can share a sweep over the rows with the per-pixel
    // stages after it: the stage made ready for this render as a row pass,
    // doing to input exactly what run does (empty where run leaves the image
    // alone). A row that is not perPixel reads what it needs from input when
    // its pass is made, so it can only open such a sweep. Null on the other
    // rows. On the output rows (the post-crop effects): the stage as a row
    // pass reading the fields that the context keeps, so that the output
    // rows share one sweep; empty when the context keeps none.
    stages::PixelRowPass (*rowPass)(const pk::image::ImageBuffer &input, const StageContext &context);
};

// Every row in the fixed pipeline order: masks; white balance, lens
// corrections, spots, noise reduction, exposure, local linear amounts,
// highlights and shadows, tone table, local tone, channel curves, colour,
// local colour, local contrast, dehaze, sharpening; vignette and grain.
std::span<const StageRow> stageTable();

// Whether a row's stage runs under these flags with this many prepared masks.
inline bool stageRuns(const StageRow &row, const StageFlags &flags, bool hasLocalMasks)
{
    return flags.*row.flag && (!row.local || hasLocalMasks);
}

} // namespace pk::develop
