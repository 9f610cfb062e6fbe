// The work of one export on its photos: the worker pool, each photo decoded
// once and rendered, resampled, sharpened, watermarked and encoded per
// settings (or its original copied through a part file), and the written
// files added to the catalog.
#include "services/exportservice_p.h"

#include "catalog/catalog.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/parallelrows.h"
#include "imageio/colorspaces.h"
#include "imageio/decode.h"
#include "imageio/encode.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "services/filehelpers.h"
#include "services/memorybudget.h"
#include "services/metadataservice.h"
#include "services/outputsharpening.h"
#include "services/renderservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

constexpr quint64 kBytesPerWorker = 1200ull * 1024 * 1024;
// What the photos in flight at once may hold together: a quarter of the
// free memory, at least 512 MiB and at most 1.75 GiB. The estimates below
// leave out scratch and the rest of the program, about half a gigabyte more
// at the peak of a batch of full-size 24 MP raw files, which then stays
// under 2.5 GB however many cores the runners have.
constexpr quint64 kMaxBudget = 1792ull * 1024 * 1024;
constexpr quint64 kMinBudget = 512ull * 1024 * 1024;
// Bytes a pixel of the photo costs while it is read, and then until it is
// written. A raw file decoded at full size holds LibRaw's unpacked samples
// (2 bytes), its processed image (four 16-bit values) and the float working
// image (three floats) at once; any other image the decoded 8-bit picture
// (4 bytes) beside the working image. Once read, the photo holds the working
// image, in which the render works, and a little scratch; the encoder's 3
// bytes come once the floats are gone. A decode at half size or shrunk while
// it is read holds a quarter of that or less, beside the unpacked samples of
// a raw file.
constexpr quint64 kRawReadBytesPerPixel = 2 + 8 + 12;
constexpr quint64 kImageReadBytesPerPixel = 4 + 12;
constexpr quint64 kHeldBytesPerPixel = 12 + 2;
constexpr quint64 kRawReducedBytesPerPixel = 2 + 5;
constexpr quint64 kImageReducedBytesPerPixel = 4 + 1;
// A photo whose size the catalog does not know is taken as 24 MP.
constexpr quint64 kUnknownPixels = 24'000'000;
// Larger outputs would exhaust memory or the encoders' limits.
constexpr int kMaxSide = 65500;
constexpr int kMaxWebpSide = 16383;
constexpr qint64 kMaxPixels = 400'000'000;
constexpr qint64 kMaxIccBytes = 16 * 1024 * 1024;

const char *encoderFormat(int format)
{
    switch (format) {
    case ExportSettings::Png:
        return "png";
    case ExportSettings::Tiff:
        return "tiff";
    case ExportSettings::Webp:
        return "webp";
    default:
        return "jpeg";
    }
}

// The bytes of an ICC profile named by export settings: only a regular file
// of at most 16 MiB that Little CMS can use as an RGB output profile.
bool readIccProfile(const QString &path, int intent, QByteArray *bytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxIccBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(kMaxIccBytes + 1);
    if (bytes->isEmpty() || bytes->size() > kMaxIccBytes)
        return false;
    pk::image::ImageBuffer probe(1, 1);
    return !pk::imageio::ColorSpaces::convertForOutput(probe, *bytes, 8, intent).isNull();
}

// The size of a rendered target of a photo of fullSize, from a decode of
// decodedSize (the full size itself, or a reduced decode of it); sets the
// render options' target size that gives it.
QSize renderedSize(const ExportSettings &config, const pk::develop::DevelopSettings &develop,
                   const QSize &fullSize, const QSize &decodedSize, pk::develop::RenderOptions *options)
{
    const QSize planned = pk::develop::planGeometry(fullSize, develop, false).outputSize();
    const QSize size = config.outputSize(planned);
    const QSize decodedPlanned =
        decodedSize == fullSize ? planned : pk::develop::planGeometry(decodedSize, develop, false).outputSize();
    if (size.width() < decodedPlanned.width() || size.height() < decodedPlanned.height())
        options->targetSize = size;
    return size;
}

// The size a decode is planned from: the photo's full size for a reduced
// decode, else the decode's own size (the size the pixels were decoded at,
// before any shrink).
QSize plannedFrom(const DecodedPhoto &decoded)
{
    const QSize decodedSize = decoded.shrunkFrom.isValid() ? decoded.shrunkFrom : decoded.image.size();
    return decoded.scale < 1.0 && decoded.fullSize.isValid() ? decoded.fullSize : decodedSize;
}

// Whether an output of that size exceeds what the settings' encoder, or
// memory, allows.
bool tooLarge(const ExportSettings &config, const QSize &size)
{
    const int maxSide = config.format == ExportSettings::Webp ? kMaxWebpSide : kMaxSide;
    return size.width() > maxSide || size.height() > maxSide || qint64(size.width()) * size.height() > kMaxPixels;
}

// The target a plan renders when it renders exactly one, else -1.
int soleRenderedTarget(const ExportService::Plan &plan, const QList<ExportSettings> &settings)
{
    int rendered = -1;
    for (int t = 0; t < plan.targets.size(); ++t) {
        const ExportService::Target &target = plan.targets.at(t);
        if (target.skip || settings.at(target.presetIndex).format == ExportSettings::Original)
            continue;
        if (rendered >= 0)
            return -1;
        rendered = t;
    }
    return rendered;
}

// The decode an output of config needs from a raw photo of fullSize: half
// of it (LibRaw's half size, which rounds up) when the output, planned from
// the full photo, still fits into what the half decode plans, so nothing is
// enlarged; otherwise the full decode (an invalid size). Demosaicing the
// full sensor for a web-sized output costs several times the rest of the
// export, and what it adds is averaged away by the shrink.
QSize rawDecodeSize(const ExportSettings &config, const pk::develop::DevelopSettings &develop, const QSize &fullSize)
{
    if (fullSize.width() < 2 || fullSize.height() < 2)
        return QSize();
    pk::develop::RenderOptions options;
    const QSize size = renderedSize(config, develop, fullSize, fullSize, &options);
    if (tooLarge(config, size))
        return QSize();
    const QSize half((fullSize.width() + 1) / 2, (fullSize.height() + 1) / 2);
    const QSize halfPlanned = pk::develop::planGeometry(half, develop, false).outputSize();
    if (size.width() > halfPlanned.width() || size.height() > halfPlanned.height())
        return QSize();
    return half;
}

// One render that starts by shrinking the photo needs only the shrunk
// photo: it is decoded straight to that size, without the full-size working
// image, and a raw file at half size when the output allows (see
// rawDecodeSize). With deferShrink the shrink may be left to finishShrink.
DecodedPhoto decodeForOneRender(RenderService *renderService, const QString &source, const ExportSettings &config,
                                const pk::develop::DevelopSettings &develop, pk::image::CancelFlag cancel,
                                bool deferShrink = false)
{
    // The full size the raw decoder reports, asked before the shrink: a
    // reduced decode's output is planned from it.
    QSize fullSize;
    DecodedPhoto decoded = renderService->decodeShrunk(
        source,
        [&config, &develop, &fullSize](const QSize &decodedSize, const pk::develop::SourceFacts &facts) {
            const QSize from = facts.scale < 1.0 && fullSize.isValid() ? fullSize : decodedSize;
            pk::develop::RenderOptions options;
            if (tooLarge(config, renderedSize(config, develop, from, decodedSize, &options)))
                return QSize();
            return pk::develop::renderWorkingSize(decodedSize, facts, develop, options);
        },
        cancel, deferShrink,
        [&config, &develop, &fullSize](const QSize &full) {
            fullSize = full;
            return rawDecodeSize(config, develop, full);
        });
    // The render plans from the same size as the shrink did.
    if (decoded.scale < 1.0 && fullSize.isValid())
        decoded.fullSize = fullSize;
    return decoded;
}

// What a photo's export reserves in the run's memory budget, from its size
// in the catalog and how it is decoded (see kRawReadBytesPerPixel): read
// while it is read, held from then until it is written. A plan that only
// copies originals reserves nothing.
struct ExportBytes
{
    quint64 read = 0;
    quint64 held = 0;
};

ExportBytes exportBytes(const ExportService::Plan &plan, const QList<ExportSettings> &settings)
{
    const PhotoRecord &record = plan.record;
    const bool sized = record.width > 0 && record.height > 0;
    const quint64 pixels = sized ? quint64(record.width) * quint64(record.height) : kUnknownPixels;
    bool reduced = soleRenderedTarget(plan, settings) >= 0;
    bool rendered = false;
    for (const ExportService::Target &target : plan.targets) {
        const ExportSettings &config = settings.at(target.presetIndex);
        if (target.skip || config.format == ExportSettings::Original)
            continue;
        rendered = true;
        // An output of at most a quarter of the photo's pixels lets a raw
        // file decode at half size and any other shrink as it is read.
        const QSize size = sized ? config.outputSize(QSize(record.width, record.height)) : QSize();
        if (!size.isValid() || quint64(size.width()) * quint64(size.height()) * 4 > pixels)
            reduced = false;
    }
    if (!rendered)
        return {};
    if (reduced) {
        const quint64 bytes = pixels * (record.isRaw ? kRawReducedBytesPerPixel : kImageReducedBytesPerPixel);
        return {bytes, bytes};
    }
    return {pixels * (record.isRaw ? kRawReadBytesPerPixel : kImageReadBytesPerPixel),
            pixels * kHeldBytesPerPixel};
}

} // namespace

int ExportService::workerCount(int logicalProcessors, quint64 freeBytes)
{
    const qint64 byMemory = qint64(freeBytes / kBytesPerWorker);
    const qint64 byProcessors = logicalProcessors / 2;
    return int(std::clamp<qint64>(std::min(byMemory, byProcessors), 1, 4));
}

void ExportServicePrivate::runPlan(Catalog *connection, const QList<ExportService::Plan> &plans,
                                   const QList<ExportSettings> &settings, ExportReport &report,
                                   pk::image::CancelFlag cancel, const ProgressCallback &progress)
{
    // A folder that cannot be made here is reported by each photo's check.
    QSet<QString> folders;
    for (const ExportService::Plan &p : plans) {
        for (const ExportService::Target &t : p.targets) {
            if (!t.skip)
                folders.insert(QFileInfo(t.path).path());
        }
    }
    for (const QString &folder : std::as_const(folders))
        QDir().mkpath(folder);

    const auto [processors, freeBytes] = machineFigures();
    const int workers = ExportService::workerCount(processors, freeBytes);
    workerPool.setMaxThreadCount(workers);
    // Each photo reserves what its reading holds before it is read, keeps
    // what it holds from then on until it is written, and gives that back,
    // so the photos in flight follow memory rather than the runners' count.
    MemoryBudget budget(std::clamp(freeBytes / 4, kMinBudget, kMaxBudget));

    ExportRunState state;
    state.settings = &settings;
    state.cancel = cancel;
    state.closing = &closing;
    state.report = &report;
    state.planCount = int(plans.size());
    state.progress = progress;

    // Each runner takes the next photo until none is left; the run waits for
    // its own runners only, so two exports can share the worker pool.
    const int runners = std::max(1, std::min(workers, int(plans.size())));
    std::atomic_int next{0};
    std::latch done(runners);
    for (int r = 0; r < runners; ++r) {
        workerPool.start([this, &state, &plans, &next, &done, &budget] {
            const pk::image::PoolOnlyScope poolOnly;
            // A photo read here is shrunk, rendered, sharpened and encoded
            // on the shared pool while this runner reads the next one: the
            // read runs on one core, and without the overlap the cores it
            // leaves idle wait for it. One photo at a time is handed on, so
            // a runner holds at most the photo it reads and the one being
            // finished.
            QSemaphore finished;
            bool finishing = false;
            // The stored picture of the photo being finished, let go here
            // once it is finished: this thread's next read then reuses its
            // memory (see DecodedImage::pendingShrink).
            std::shared_ptr<const pk::imageio::PendingShrink> finishingPicture;
            for (int i = next.fetch_add(1); i < plans.size(); i = next.fetch_add(1)) {
                const ExportService::Plan &plan = plans.at(i);
                const ExportBytes need = exportBytes(plan, *state.settings);
                quint64 bytes = need.read;
                if (!budget.acquire(bytes, [&state] { return state.stopped(); })) {
                    // Stopped while waiting: counted as any stopped photo.
                    exportPhoto(state, plan);
                    continue;
                }
                auto decoded = std::make_shared<DecodedPhoto>();
                if (!decodeAhead(state, plan, decoded.get())) {
                    exportPhoto(state, plan);
                    budget.release(bytes);
                    continue;
                }
                // Read: what only the reading needed goes back for the
                // next photo.
                if (need.held < bytes) {
                    budget.release(bytes - need.held);
                    bytes = need.held;
                }
                if (finishing)
                    finished.acquire();
                finishingPicture = decoded->pendingShrink;
                try {
                    // Queued, not tried: no task of the shared pool ever
                    // waits for an export's runner, so the photo starts as
                    // soon as a thread is free.
                    QThreadPool::globalInstance()->start([this, &state, &plan, decoded, &finished, &budget, bytes] {
                        const pk::image::PoolOnlyScope poolOnly;
                        exportPhoto(state, plan, decoded.get());
                        budget.release(bytes);
                        finished.release();
                    });
                    finishing = true;
                } catch (const std::bad_alloc &) {
                    finishing = false;
                    exportPhoto(state, plan, decoded.get());
                    budget.release(bytes);
                }
            }
            if (finishing)
                finished.acquire();
            finishingPicture.reset();
            done.count_down();
        });
    }
    done.wait();

    report.cancelled = closing.load() || pk::image::isCancelled(cancel);
    addToCatalog(connection, settings, report);
}

bool ExportServicePrivate::decodeAhead(ExportRunState &state, const ExportService::Plan &plan,
                                       DecodedPhoto *decoded)
{
    const PhotoRecord &record = plan.record;
    const int rendered = renderService ? soleRenderedTarget(plan, *state.settings) : -1;
    if (rendered < 0 || state.stopped())
        return false;
    try {
        const QString source = record.filePath();
        if (!QFileInfo(source).isFile())
            return false;
        const pk::develop::DevelopSettings develop =
            pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
        *decoded = decodeForOneRender(renderService, source,
                                      state.settings->at(plan.targets.at(rendered).presetIndex), develop,
                                      state.cancel, true);
        return true;
    } catch (...) {
        // exportPhoto meets the same failure and reports it.
        *decoded = DecodedPhoto();
        return false;
    }
}

void ExportServicePrivate::exportPhoto(ExportRunState &state, const ExportService::Plan &plan,
                                       DecodedPhoto *ahead)
{
    // A photo decoded before a cancel is finished and written, as it would
    // have been had it not been decoded ahead of its turn; only closing the
    // service stops it.
    const bool decodedBefore = ahead && (!ahead->image.isNull() || ahead->pendingShrink);
    const pk::image::CancelFlag cancel = decodedBefore ? state.closing : state.cancel;
    const auto stopped = [&] { return decodedBefore ? pk::image::isCancelled(cancel) : state.stopped(); };

    const PhotoRecord &record = plan.record;
    const QString source = record.filePath();
    const QList<ExportSettings> &settings = *state.settings;
    QList<ExportReport::FileEntry> exported;
    QList<ExportReport::FileEntry> skipped;
    QList<ExportReport::Failure> failed;
    // Targets that have an entry, so that an exception fails only the rest.
    QSet<int> settled;

    const auto fail = [&](int target, const QString &reason) {
        failed.append({record.id, record.fileName, reason, plan.targets.at(target).presetIndex});
        settled.insert(target);
    };
    const auto failRest = [&](const QString &reason) {
        for (int t = 0; t < plan.targets.size(); ++t) {
            if (!plan.targets.at(t).skip && !settled.contains(t))
                fail(t, reason);
        }
    };

    bool needsRender = false;
    // The last target rendered from the decode: the full-size decode is let
    // go as soon as it is rendered, before that target is sharpened and
    // encoded, so the other workers can take its block while this one
    // encodes.
    int lastRendered = -1;
    int renderedCount = 0;
    for (int t = 0; t < plan.targets.size(); ++t) {
        const ExportService::Target &target = plan.targets.at(t);
        if (target.skip) {
            skipped.append({record.id, target.path, target.presetIndex});
        } else if (settings.at(target.presetIndex).format != ExportSettings::Original) {
            needsRender = true;
            lastRendered = t;
            ++renderedCount;
        }
    }

    try {
        const pk::develop::DevelopSettings develop =
            pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
        if (!stopped()) {
            if (!QFileInfo(source).isFile()) {
                failRest(ExportService::tr("The original file is missing."));
            } else {
                DecodedPhoto decoded;
                if (ahead) {
                    decoded = std::move(*ahead);
                    *ahead = DecodedPhoto();
                    // A failed shrink leaves the image null and its reason
                    // in error, which the targets report.
                    pk::imageio::finishShrink(decoded, cancel);
                } else if (needsRender && renderService && renderedCount == 1) {
                    decoded = decodeForOneRender(renderService, source,
                                                 settings.at(plan.targets.at(lastRendered).presetIndex), develop,
                                                 state.cancel);
                } else if (needsRender && renderService) {
                    decoded = renderService->decode(source, PreviewSize::Full, QSize(), state.cancel, false);
                }
                // An offset that the photo's own metadata gives for the
                // capture time's digits travels into rendered files; the
                // catalog keeps only the wall clock. Read once, and only
                // for a target that carries the capture time.
                std::optional<QDateTime> ownCaptureTime;
                for (int t = 0; t < plan.targets.size(); ++t) {
                    const ExportService::Target &target = plan.targets.at(t);
                    if (target.skip)
                        continue;
                    if (stopped())
                        break;
                    const ExportSettings &config = settings.at(target.presetIndex);
                    const QString folder = QFileInfo(target.path).absolutePath();
                    if (!QFileInfo(folder).isDir()) {
                        fail(t, ExportService::tr("The folder %1 could not be created.").arg(folder));
                        continue;
                    }

                    if (config.format == ExportSettings::Original) {
                        QString error;
                        if (!copyThroughPart(source, target.path,
                                             config.conflict == ExportSettings::ConflictOverwrite, &error)) {
                            fail(t, error);
                            continue;
                        }
                        exported.append({record.id, target.path, target.presetIndex});
                        settled.insert(t);
                        // Edits travel in the sidecar; it is never copied
                        // over the source's own.
                        const QString sidecar = existingSidecar(source);
                        const QString sidecarTarget = exportSidecarPath(target.path);
                        QString reason;
                        if (!sidecar.isEmpty() && sidecarTarget != sidecar
                            && !copyThroughPart(sidecar, sidecarTarget,
                                                config.conflict == ExportSettings::ConflictOverwrite,
                                                &error, &reason)) {
                            failed.append({record.id, record.fileName, copyFailure(sidecar, reason),
                                           target.presetIndex});
                        }
                        continue;
                    }

                    if (decoded.image.isNull()) {
                        if (stopped())
                            break;
                        fail(t, decoded.error.isEmpty() ? ExportService::tr("The photo could not be rendered.")
                                                        : decoded.error);
                        continue;
                    }

                    const bool shrunk = decoded.shrunkFrom.isValid();
                    pk::develop::RenderOptions options;
                    options.cancel = cancel;
                    const QSize size = renderedSize(config, develop, plannedFrom(decoded),
                                                    shrunk ? decoded.shrunkFrom : decoded.image.size(), &options);
                    if (tooLarge(config, size)) {
                        fail(t, ExportService::tr("The output size %1 x %2 is too large.")
                                    .arg(size.width())
                                    .arg(size.height()));
                        continue;
                    }

                    pk::image::ImageBuffer image;
                    if (shrunk)
                        image = pk::develop::renderShrunk(decoded.image, decoded.shrunkFrom, decoded.facts(), develop,
                                                          options);
                    else if (t == lastRendered)
                        // The last render takes the decode over, so its
                        // stages work in the decoded pixels instead of a
                        // full-size copy beside them.
                        image = pk::develop::render(std::move(decoded.image), decoded.facts(), develop, options);
                    else
                        image = pk::develop::render(decoded.image, decoded.facts(), develop, options);
                    if (t == lastRendered)
                        decoded = DecodedPhoto();
                    if (image.isNull()) {
                        if (stopped())
                            break;
                        fail(t, ExportService::tr("The photo could not be rendered."));
                        continue;
                    }
                    // The pipeline only approximates a smaller target, and
                    // enlargements are rendered at full size.
                    if (image.size() != size)
                        image = image.scaled(size.width(), size.height());

                    applyOutputSharpening(image, SharpenMedia(config.sharpenFor),
                                          SharpenAmount(config.sharpenAmount));
                    QString error;
                    if (!config.watermark.applyTo(image, &error)) {
                        fail(t, error);
                        continue;
                    }

                    pk::imageio::EncodeOptions encode;
                    encode.format = QString::fromLatin1(encoderFormat(config.format));
                    encode.quality = config.quality;
                    encode.maxBytes = config.limitFileSize && config.format == ExportSettings::Jpeg
                                          ? qint64(config.limitFileSizeKb) * 1024
                                          : 0;
                    encode.bitDepth = config.bitDepth;
                    encode.tiffCompression = config.tiffCompression;
                    encode.colorSpace = config.colorSpace;
                    encode.intent = config.renderingIntent;
                    encode.dpi = config.dpi;
                    if (config.colorSpace == QLatin1String("custom")
                        && !readIccProfile(config.iccProfile, config.renderingIntent, &encode.iccProfile)) {
                        fail(t, ExportService::tr("The ICC profile %1 could not be read.").arg(config.iccProfile));
                        continue;
                    }
                    encode.metadata = MetadataService::metadataForPhoto(
                        record, config.keywordsAsHierarchy ? plan.hierarchyKeywords : plan.keywords);
                    encode.metadata.width = image.width();
                    encode.metadata.height = image.height();
                    encode.metadata.orientation = 1;
                    if (encode.metadata.captureTime.isValid()
                        && (config.metadata == ExportSettings::MetadataAll
                            || config.metadata == ExportSettings::MetadataAllExceptCameraAndLocation)) {
                        if (!ownCaptureTime)
                            ownCaptureTime = pk::imageio::readMetadata(source).captureTime;
                        encode.metadata.captureTime =
                            pk::imageio::withOffsetOf(encode.metadata.captureTime, *ownCaptureTime);
                    }
                    encode.metadataMode = config.metadata;
                    encode.removeLocation = config.removeLocation;

                    if (stopped())
                        break;
                    // Handed over: the float pixels go once they are
                    // converted for the encoder.
                    if (!pk::imageio::writeImage(std::move(image), target.path, encode, &error)) {
                        fail(t, error.isEmpty() ? ExportService::tr("The file could not be written.") : error);
                        continue;
                    }
                    exported.append({record.id, target.path, target.presetIndex});
                    settled.insert(t);
                }
            }
        }
    } catch (const std::bad_alloc &) {
        failRest(ExportService::tr("Not enough memory to export %1.").arg(record.fileName));
    } catch (const std::exception &e) {
        failRest(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failRest(ExportService::tr("An unexpected error stopped this photo."));
    }

    QMutexLocker lock(&state.mutex);
    state.report->exported.append(exported);
    state.report->skippedExisting.append(skipped);
    state.report->failed.append(failed);
    ++state.finished;
    if (state.progress)
        state.progress(state.finished, state.planCount, record.fileName);
}

QString ExportServicePrivate::copyFailure(const QString &source, const QString &reason)
{
    const QString name = QFileInfo(source).fileName();
    return reason.isEmpty() ? ExportService::tr("%1 could not be copied.").arg(name)
                            : ExportService::tr("%1 could not be copied: %2").arg(name, reason);
}

bool ExportServicePrivate::copyThroughPart(const QString &source, const QString &target, bool overwrite,
                                           QString *error, QString *reason)
{
    const QString part = target + QStringLiteral(".pkpart");
    QFile::remove(part);
    QString why;
    if (!copyContent(source, part, &why)) {
        QFile::remove(part);
        if (error)
            *error = copyFailure(source, why);
        if (reason)
            *reason = why;
        return false;
    }
    QFile::setPermissions(part, QFile::permissions(source) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    // rename(2) replaces the target only once the copy is complete, so a
    // failure leaves the old file in place; without overwrite an existing
    // target is refused.
    bool renamed = false;
    if (overwrite)
        renamed = std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    else
        renamed = QFile::rename(part, target);
    if (!renamed) {
        QFile::remove(part);
        if (error)
            *error = ExportService::tr("%1 could not be created.").arg(target);
        return false;
    }
    return true;
}

void ExportServicePrivate::addToCatalog(Catalog *connection, const QList<ExportSettings> &settings,
                                        ExportReport &report)
{
    if (!connection)
        return;
    QHash<QString, qint64> folderIds;
    QList<PhotoRecord> records;
    QList<QStringList> keywordLists;
    for (const ExportReport::FileEntry &entry : std::as_const(report.exported)) {
        if (!settings.value(entry.presetIndex).addToCatalog || connection->findByPath(entry.path) != 0)
            continue;
        PhotoRecord record;
        QStringList keywords;
        QJsonObject develop;
        QString error;
        if (!MetadataService::readFile(entry.path, &record, &keywords, &develop, &error, true))
            continue;
        if (!develop.isEmpty())
            MetadataService::setDevelopJson(&record, develop);
        const QString folder = cleanPath(QFileInfo(entry.path).absolutePath());
        auto found = folderIds.constFind(folder);
        if (found == folderIds.cend())
            found = folderIds.insert(folder, connection->ensureFolder(folder));
        if (*found == 0)
            continue;
        record.folderId = *found;
        records.append(record);
        keywordLists.append(keywords);
    }
    if (records.isEmpty())
        return;
    const PhotoIds ids = connection->addPhotos(records);
    for (int i = 0; i < ids.size() && i < keywordLists.size(); ++i) {
        if (ids.at(i) == 0)
            continue;
        if (!keywordLists.at(i).isEmpty())
            MetadataService::assignKeywords(connection, {ids.at(i)}, keywordLists.at(i), false);
        report.addedToCatalog.append(ids.at(i));
    }
}

} // namespace pk::services
