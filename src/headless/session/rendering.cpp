// Seeing photos: render_image, histogram and the render command's render to
// a file. A photo of the catalog or any image file on disk is developed on
// the calling thread through the render service (which shares its decode
// cache with the background renders) and never changes the catalog: trial
// settings are laid over the stored ones for this render only.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/histogramjson.h"
#include "headless/session/missingkeys.h"
#include "headless/session/pathkind.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"
#include "imageio/extensions.h"
#include "imageio/readmetadata.h"
#include "platform/fileaccess.h"
#include "services/developcontroller.h"
#include "services/renderservice.h"
#include "services/workspace.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pk::headless {

namespace {

using pk::develop::DevelopSettings;

constexpr int kDefaultMaxSize = 1024;
constexpr int kMinEdge = 64;
constexpr int kMaxEdge = 4096;
// The long side assumed for a photo whose size is not known.
constexpr int kUnknownLongSide = 12000;
// Above this target edge the render service's standard decode is too small.
constexpr int kPreviewEdge = 2560;
// The gap between the two pictures of a side-by-side view, and its grey.
constexpr int kSideGap = 8;
constexpr int kGapGrey = 32;
constexpr int kFileJpegQuality = 92;

// The photo a render is of: a photo of the catalog (photo > 0) or a file
// that the catalog does not hold (photo 0).
struct Subject
{
    catalog::PhotoId photo = 0;
    QString path;
    bool raw = false;
    QSize size;
    DevelopSettings stored;
    DevelopSettings before;
};

// One rendered side of the picture.
struct Side
{
    QImage image;
    QSize developed;
    QJsonObject histogram;
};

// What the arguments ask of the render, once checked.
struct Plan
{
    int edge = kDefaultMaxSize;
    QRectF region; // null: the whole picture
    int bins = 16;
    bool channels = false;
    // A picture written to a file shows no histogram, so none is counted.
    bool histogram = true;
};

bool isWholeDecimal(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok, 10);
    return ok;
}

// Resolves "photo": a file the catalog does not hold is rendered from disk
// with the defaults of its kind (through the temporary catalog when none is
// open and temporaryCatalog asks for one), and a folder, pipe, device or
// link loop it does not hold is refused with that reason; everything else
// goes through the photo selection.
bool resolveSubject(Session &session, const QJsonValue &value, bool temporaryCatalog, Subject &subject,
                    QString *error)
{
    if (value.isUndefined() || value.isNull()) {
        *error = imageRequiredMessage();
        return false;
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        // Before any look-up: a path with a NUL is no file name at all.
        if (holdsNul(text)) {
            *error = notAFileMessage(text, PathKind::NulInName);
            return false;
        }
        if (!isWholeDecimal(text)) {
            const QString path = absoluteCleanPath(text);
            const services::Workspace *workspace = session.workspace();
            const PathKind kind = pathKind(path);
            if (kind != PathKind::Missing && (!workspace || workspace->catalog()->findByPath(path) == 0)) {
                // A folder, a pipe or a device names no photo of the catalog
                // either: its own reason comes before any about the catalog.
                if (kind != PathKind::File) {
                    *error = notAFileMessage(path, kind);
                    return false;
                }
                if (!imageio::isSupportedFile(path)) {
                    *error = headlessText("%1 is not a kind of image Orlenta reads.")
                                 .arg(QDir::toNativeSeparators(path));
                    return false;
                }
                if (!workspace && temporaryCatalog) {
                    const Session::Result opened = session.openTemporaryCatalog();
                    if (!opened.ok()) {
                        *error = opened.error;
                        return false;
                    }
                }
                subject.photo = 0;
                subject.path = path;
                subject.raw = imageio::isRawFile(path);
                subject.size = imageio::readMetadata(path).displaySize();
                subject.stored = DevelopSettings::defaults(subject.raw);
                subject.before = subject.stored;
                return true;
            }
        }
    }

    const catalog::PhotoIds ids = session.selectPhotos(value, error);
    if (ids.isEmpty())
        return false;
    services::Workspace *workspace = session.workspace();
    const catalog::PhotoRecord record = workspace->catalog()->photo(ids.first());
    subject.photo = ids.first();
    subject.raw = record.isRaw;
    subject.size = QSize(record.width, record.height);
    subject.stored = workspace->developController()->settings(subject.photo);
    subject.before = workspace->developController()->beforeSettings(subject.photo);
    return true;
}

// "bins" as a whole number for the statistics, 16 when absent; any value
// is folded to a bin count later.
int binsArgument(const QJsonValue &value)
{
    const double number = value.toDouble(16.0);
    if (!(number > -1e6 && number < 1e6))
        return number > 0 ? 256 : 16;
    return int(std::trunc(number));
}

// "region": [x, y, width, height] inside the unit square (with a little
// slack for rounding), intersected with it. False for anything else.
bool readRegion(const QJsonValue &value, QRectF &region)
{
    const QJsonArray list = value.toArray();
    if (list.size() != 4)
        return false;
    const double x = list.at(0).toDouble(-1.0);
    const double y = list.at(1).toDouble(-1.0);
    const double width = list.at(2).toDouble(-1.0);
    const double height = list.at(3).toDouble(-1.0);
    if (!(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= 1.0001 && y + height <= 1.0001))
        return false;
    region = QRectF(x, y, width, height).intersected(QRectF(0, 0, 1, 1));
    return true;
}

// Develops one side at edge `edge` (the long side of the picture wanted),
// or false with the render's message.
bool renderSide(services::RenderService *service, const Subject &subject, const DevelopSettings &settings,
                const Plan &plan, Side &side, QString *error)
{
    const double regionWidth = plan.region.isNull() ? 1.0 : plan.region.width();
    const double regionHeight = plan.region.isNull() ? 1.0 : plan.region.height();
    // The whole photo is developed large enough for the region to fill the
    // edge, but never beyond the photo's own long side.
    const double wanted = plan.region.isNull() ? plan.edge : plan.edge / std::max(regionWidth, regionHeight);
    const int longSide = subject.size.isEmpty() ? kUnknownLongSide
                                                : std::max(subject.size.width(), subject.size.height());
    const int target = int(std::min(double(std::max(longSide, kMinEdge)), std::ceil(wanted)));

    services::RenderRequest request;
    request.photo = subject.photo;
    request.filePath = subject.path;
    request.settings = settings;
    request.targetSize = QSize(target, target);
    request.region = plan.region;
    request.previewSize = target > kPreviewEdge ? services::PreviewSize::Full : services::PreviewSize::Standard;
    request.withHistogram = plan.histogram;
    request.allowPreliminary = false;
    const services::RenderResult result = service->render(request);
    if (!result.error.isEmpty() || result.image.isNull()) {
        *error = result.error.isEmpty() ? headlessText("The photo could not be rendered.") : result.error;
        return false;
    }

    side.developed = result.outputSize;
    if (plan.histogram)
        side.histogram = histogramJson(result.histogram, plan.bins, plan.channels);
    int output = plan.edge;
    if (!side.developed.isEmpty()) {
        const double regionEdge = std::max(side.developed.height() * regionHeight, side.developed.width() * regionWidth);
        output = std::min(plan.edge, std::max(1, int(std::ceil(regionEdge))));
    }
    side.image = result.image;
    if (std::max(side.image.width(), side.image.height()) > output)
        side.image = side.image.scaled(output, output, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return true;
}

// The before picture on the left, the after picture on the right, an
// 8-pixel dark gap between them and the same grey below the lower one.
QImage sideBySide(const QImage &before, const QImage &after)
{
    const QImage left = before.convertToFormat(QImage::Format_RGB888);
    const QImage right = after.convertToFormat(QImage::Format_RGB888);
    QImage joined(left.width() + kSideGap + right.width(), std::max(left.height(), right.height()),
                  QImage::Format_RGB888);
    if (joined.isNull())
        return joined;
    joined.fill(QColor(kGapGrey, kGapGrey, kGapGrey));
    const auto place = [&joined](const QImage &part, int x) {
        const size_t bytes = size_t(part.width()) * 3;
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(joined.scanLine(y) + size_t(x) * 3, part.constScanLine(y), bytes);
    };
    place(left, 0);
    place(right, left.width() + kSideGap);
    return joined;
}

QJsonArray sizeJson(const QSize &size)
{
    return QJsonArray{size.width(), size.height()};
}

RenderedImage failed(const QString &message)
{
    RenderedImage rendered;
    rendered.error = message;
    return rendered;
}

// render_image, the histogram tool and the render to a file. toFile: the
// picture goes to a file and nothing else is shown, so no histogram is
// counted, and a loose file is rendered by a render service of its own when
// no catalog is open, without making the temporary catalog.
RenderedImage renderPicture(Session &session, const QJsonObject &arguments, bool toFile)
{
    const bool histogramTool =
        arguments.contains(QLatin1String("bins")) || arguments.contains(QLatin1String("channels"));
    const QString tool = histogramTool ? QStringLiteral("histogram") : QStringLiteral("render_image");
    QString message = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!message.isEmpty())
        return failed(message);

    Subject subject;
    if (!resolveSubject(session, arguments.value(QLatin1String("photo")), !toFile, subject, &message))
        return failed(message);

    DevelopSettings effective = subject.stored;
    bool overridden = false;
    const QJsonValue trial = arguments.value(QLatin1String("settings"));
    if (!trial.isUndefined()) {
        if (!trial.isObject())
            return failed(headlessText("\"settings\" must be a develop settings object (it is merged onto the "
                                       "stored settings and not stored)."));
        QStringList problems;
        const DevelopSettings applied = DevelopSettings::applyJson(subject.stored, trial.toObject(), &problems, false);
        if (!problems.isEmpty())
            return failed(problems.join(QLatin1Char('\n')));
        effective = applied;
        overridden = true;
    }

    Plan plan;
    int maxSize = kDefaultMaxSize;
    if (!readInt(arguments, QStringLiteral("max_size"), kMinEdge, kMaxEdge, maxSize, nullptr))
        return failed(headlessText("\"max_size\" must be from 64 to 4096 pixels (the long edge of the picture)."));
    const QJsonValue regionValue = arguments.value(QLatin1String("region"));
    if (!regionValue.isUndefined() && !readRegion(regionValue, plan.region))
        return failed(headlessText("\"region\" must be [x, y, width, height] as fractions of the picture (0..1), "
                                   "e.g. [0.25, 0.25, 0.5, 0.5]."));
    const QString shows = arguments.value(QLatin1String("before_after")).toString(QStringLiteral("after"));
    if (shows != QLatin1String("after") && shows != QLatin1String("before") && shows != QLatin1String("side_by_side"))
        return failed(headlessText("\"before_after\" must be \"after\" (default), \"before\" or \"side_by_side\"."));
    const QString format = arguments.value(QLatin1String("format")).toString(QStringLiteral("jpeg"));
    if (format != QLatin1String("jpeg") && format != QLatin1String("png"))
        return failed(headlessText("\"format\" must be \"jpeg\" (default) or \"png\"."));
    int quality = 85;
    if (!readInt(arguments, QStringLiteral("quality"), 1, 100, quality, nullptr))
        return failed(headlessText("\"quality\" must be from 1 to 100."));

    const bool both = shows == QLatin1String("side_by_side");
    plan.edge = both ? std::max(kMinEdge, maxSize / 2) : maxSize;
    plan.bins = binsArgument(arguments.value(QLatin1String("bins")));
    plan.channels = arguments.value(QLatin1String("channels")).toBool(false);
    plan.histogram = !toFile;

    // Only a loose file is rendered without a workspace (resolveSubject
    // makes the temporary catalog in every other case).
    std::unique_ptr<services::RenderService> standalone;
    services::RenderService *service = nullptr;
    if (session.workspace()) {
        service = session.workspace()->renderService();
    } else {
        standalone = std::make_unique<services::RenderService>(nullptr);
        service = standalone.get();
    }
    RenderedImage rendered;
    QJsonObject histograms;
    Side last;
    if (both) {
        Side before;
        if (!renderSide(service, subject, subject.before, plan, before, &message))
            return failed(message);
        if (!renderSide(service, subject, effective, plan, last, &message))
            return failed(message);
        rendered.image = sideBySide(before.image, last.image);
        if (rendered.image.isNull())
            return failed(headlessText("The photo could not be rendered."));
        histograms.insert(QLatin1String("before"), before.histogram);
        histograms.insert(QLatin1String("after"), last.histogram);
        rendered.info.insert(QLatin1String("layout"), QLatin1String("before on the left, after on the right"));
        rendered.info.insert(QLatin1String("each_size"), sizeJson(last.image.size()));
    } else {
        const bool before = shows == QLatin1String("before");
        if (!renderSide(service, subject, before ? subject.before : effective, plan, last, &message))
            return failed(message);
        rendered.image = last.image;
        histograms = last.histogram;
    }

    QJsonObject &info = rendered.info;
    if (plan.histogram)
        info.insert(QLatin1String("histogram"), histograms);
    if (subject.photo != 0)
        info.insert(QLatin1String("photo"), subject.photo);
    else
        info.insert(QLatin1String("file"), QDir::toNativeSeparators(subject.path));
    info.insert(QLatin1String("shows"), shows);
    info.insert(QLatin1String("size"), sizeJson(rendered.image.size()));
    info.insert(QLatin1String("developed_size"), sizeJson(last.developed));
    if (!plan.region.isNull())
        info.insert(QLatin1String("region"), QJsonArray{plan.region.x(), plan.region.y(), plan.region.width(),
                                                        plan.region.height()});
    info.insert(QLatin1String("settings"), overridden ? QLatin1String("stored settings with your override (not stored)")
                                                      : QLatin1String("stored settings"));
    info.insert(QLatin1String("has_adjustments"), pk::develop::differsFromDefaults(effective, subject.raw));
    return rendered;
}

} // namespace

RenderedImage Session::renderImage(const QJsonObject &arguments)
{
    return renderPicture(*this, arguments, false);
}

Session::Result Session::histogram(const QJsonObject &arguments)
{
    const QString message = unknownKeyError(arguments, acceptedKeys(QStringLiteral("histogram")),
                                            QStringLiteral("histogram"));
    if (!message.isEmpty())
        return Result::failure(message);
    int bins = 16;
    if (!readInt(arguments, QStringLiteral("bins"), 16, 256, bins, nullptr)
        || (bins != 16 && bins != 32 && bins != 64 && bins != 256))
        return Result::failure(headlessText("\"bins\" must be 16, 32, 64 or 256."));

    QJsonObject renderArguments = arguments;
    renderArguments.insert(QLatin1String("bins"), bins);
    const RenderedImage rendered = renderImage(renderArguments);
    if (!rendered.error.isEmpty() || rendered.image.isNull())
        return Result::failure(rendered.error.isEmpty() ? headlessText("The photo could not be rendered.")
                                                        : rendered.error);
    Result result;
    result.data = rendered.info.value(QLatin1String("histogram")).toObject();
    for (const char *key : {"photo", "file", "settings"}) {
        const QJsonValue value = rendered.info.value(QLatin1String(key));
        if (!value.isUndefined())
            result.data.insert(QLatin1String(key), value);
    }
    return result;
}

Session::Result Session::renderToFile(const QJsonObject &arguments, const QString &outputPath)
{
    const QString suffix = QFileInfo(outputPath).suffix().toLower();
    const char *format = nullptr;
    if (suffix == QLatin1String("png"))
        format = "png";
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    else
        return Result::failure(headlessText("The output must be a .jpg or .png file."));

    const RenderedImage rendered = renderPicture(*this, arguments, true);
    if (!rendered.error.isEmpty() || rendered.image.isNull())
        return Result::failure(rendered.error.isEmpty() ? headlessText("The photo could not be rendered.")
                                                        : rendered.error);

    // Encoded first, then written whole: an existing file is replaced only by
    // a complete new one, and a failed write leaves nothing behind. A write
    // that fails once the file was made (a full disk) says the system's
    // reason.
    const QString path = absoluteCleanPath(outputPath);
    const QString nativePath = QDir::toNativeSeparators(path);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(kFileJpegQuality);
    if (!writer.write(rendered.image))
        return Result::failure(headlessText("Could not write %1").arg(nativePath));
    QString reason;
    bool opened = false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || !pk::platform::writeFileAtomically(path, bytes, &reason, &opened))
        return Result::failure(opened ? headlessText("Could not write %1: %2").arg(nativePath, reason)
                                      : headlessText("Could not write %1").arg(nativePath));

    Result result;
    result.data = rendered.info;
    result.data.insert(QLatin1String("path"), QDir::toNativeSeparators(path));
    result.data.insert(QLatin1String("bytes"), QFileInfo(path).size());
    return result;
}

} // namespace pk::headless
