// A print run: the start with its refusals, one page at a time rendered on a
// one-thread pool, JPEG pages painted and written there, printer and PDF
// pages painted on the GUI thread, and the end that puts files in place.

#include "services/print/printjob.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "image/rgb32image.h"
#include "imageio/colorspaces.h"
#include "platform/fileaccess.h"
#include "services/namingtemplate.h"
#include "services/outputsharpening.h"
#include "services/print/printlayout.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace pk::services {

namespace {

// The limit is 16,777,216 bytes; start() checks it once against the file's size and again against
// what was really read.
constexpr qint64 kMaxIccBytes = 16 * 1024 * 1024;
// Larger pages would exhaust memory before a pixel is painted.
constexpr qint64 kMaxPageSide = 65500;
// An RGB32 page takes 4 bytes a pixel, so the largest accepted page needs about 1.6 GB.
constexpr qint64 kMaxPagePixels = 400000000;
// Appended to the final path, so the part file sits in the same folder as its target and the
// closing rename stays within one directory.
const QString kPartSuffix = QStringLiteral(".pkpart");

enum Target : int { PrinterTarget = 0, PdfTarget = 1, JpegTarget = 2 };

// The JPEG page raster of a page size in points at dpi.
QSize rasterSize(const QSizeF &points, int dpi, qint64 *width = nullptr, qint64 *height = nullptr)
{
    // Sizes are in points, 72 to the inch: A4 of 595 x 842 points at 300 dpi gives 2479 x 3508
    // pixels. At least one pixel is kept on each side.
    const qint64 w = std::max<qint64>(1, std::llround(points.width() / 72.0 * dpi));
    const qint64 h = std::max<qint64>(1, std::llround(points.height() / 72.0 * dpi));
    // The computed sides are handed out before the limits are tested, so that a refusal can name
    // the size that was too large.
    if (width)
        *width = w;
    if (height)
        *height = h;
    // Both limits count: 20000 x 20000 is just accepted, while 20000 x 20001 fails on the pixel
    // count although its sides are short enough. The invalid QSize returned here is the sign of a
    // refusal.
    if (w > kMaxPageSide || h > kMaxPageSide || w * h > kMaxPagePixels)
        return QSize();
    return QSize(int(w), int(h));
}

// False with the system's reason in *reason when the rename fails.
bool renameOver(const QString &from, const QString &to, QString *reason)
{
    // rename(2) replaces an existing target in one step; QFile::rename
    // refuses one.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = qt_error_string(errno);
    return false;
}

// The message of an output file that could not be written, with the
// system's reason when there is one.
QString notWritten(const QString &path, const QString &reason)
{
    return reason.isEmpty() ? PrintJob::tr("%1 could not be written.").arg(path)
                            : PrintJob::tr("%1 could not be written: %2").arg(path, reason);
}

} // namespace

// One print, shared by the job and the queued work of its pages. Everything
// but report, parts and the painting objects is written before the first
// page is queued and only read afterwards.
struct PrintRun
{
    int target = JpegTarget;
    // Not owned: either the caller's printer, which must stay alive until the run has ended, or
    // pdfWriter. It stays null for JPEG pages, which have no device spanning the run.
    QPagedPaintDevice *device = nullptr;
    // The PDF's temporary file, which the PDF writer streams into; it keeps
    // the system's reason for a failed write, which the writer would drop.
    std::unique_ptr<pk::platform::StreamedFile> pdfFile;
    // Filled by closeDevice() just before it frees pdfFile, because finishRun() needs the reason
    // after the file object is gone.
    QString pdfWriteFailure;
    // Writes into pdfFile and is painted on by painter. The three are declared in this order so
    // that destruction runs painter, writer, file.
    std::unique_ptr<QPdfWriter> pdfWriter;
    std::unique_ptr<QPainter> painter;
    QString outputFile;
    QString tempFile;
    QString folder;
    QString baseName;
    int jpegQuality = 92;
    // In points for every target: the whole sheet for a PDF, the paintable area for a printer, the
    // caller's size for JPEG pages.
    QSizeF pageSize;
    QPageLayout pageLayout;
    PrintSettings settings;
    PrintLayout layout;
    // One entry a chosen photo, in print order; known is false for an id the
    // catalog does not hold, which then prints as a grey box in its cell.
    pk::catalog::PhotoIds ids;
    // This list, requests, outputSizes and captions run parallel to ids; the index of a layout
    // cell addresses all of them, so each must get one entry for every id.
    QList<bool> known;
    QList<RenderRequest> requests;
    QList<QSize> outputSizes;
    QStringList captions;
    QByteArray iccProfileData;
    // Touched on the job's thread only; the worker puts its findings into a PageResult, which
    // paintPage() merges here.
    PrintReport report;
    // JPEG pages written so far, as part files, and their final paths.
    QStringList partFiles;
    // Entry i is the final path of partFiles entry i, so both lists are appended to together.
    QStringList pageFiles;
    // Shared with the task manager when there is one. start() makes sure it is set before the
    // first page is queued, so later code dereferences it without a check.
    std::shared_ptr<std::atomic_bool> cancelFlag;
    RenderService *renderService = nullptr;

    bool cancelled() const { return cancelFlag->load(); }
};

// What the worker hands back for one page.
struct PageResult
{
    int page = 0;
    // Keyed by the photo's index in the run, not by its catalog id. An index without an entry
    // yields a null image when the page is painted.
    QHash<int, QImage> images;
    QList<PrintReport::Failure> failures;
    QString partFile;
    QString pageFile;
    QString writeError;
};

// Runs the pages as a loop across two threads: start() queues page 0 through renderPage(), the
// worker posts its PageResult to paintPage(), and that queues the next page or calls finishRun().
class PrintJobPrivate
{
public:
    explicit PrintJobPrivate(PrintJob *owner)
        : q(owner)
    {
    }

    OpResult start(std::shared_ptr<PrintRun> run);
    void renderPage(const std::shared_ptr<PrintRun> &run, int page);
    void paintPage(const std::shared_ptr<PrintRun> &run, const PageResult &result);
    void finishRun(const std::shared_ptr<PrintRun> &run);
    void buildCaptions(PrintRun &run, const QHash<pk::catalog::PhotoId, pk::catalog::PhotoRecord> &records) const;
    // Static, as is writeJpegPage(), because both run on the worker: they see the run, their own
    // result and the flags, not the job's members.
    static void renderCells(PrintRun &run, PageResult &result, const std::atomic_bool &stopping);
    static void writeJpegPage(PrintRun &run, PageResult &result);
    // Ends and frees the painter and the PDF writer, which completes the
    // PDF's temporary file.
    static void closeDevice(PrintRun &run);

    static OpResult refused(const QString &message)
    {
        OpResult result;
        result.code = 2;
        result.message = message;
        return result;
    }

    PrintJob *q;
    pk::catalog::Catalog *catalog = nullptr;
    RenderService *renderService = nullptr;
    // Becomes null by itself when the task manager is destroyed, hence the test before each use.
    QPointer<TaskManager> taskManager;
    pk::catalog::PhotoIds photos;
    PrintSettings settings;
    QThreadPool pool;
    // Set by the destructor only. Unlike the run's cancel flag, which still leads to a posted
    // result and a finished signal, it makes the worker end without posting anything.
    std::atomic_bool stopping{false};
    bool running = false;
    // Holds the run from a successful start() until finishRun(), so that the destructor can reach
    // its files and its task.
    std::shared_ptr<PrintRun> current;
};

PrintJob::PrintJob(pk::catalog::Catalog *catalog, RenderService *renderService, TaskManager *taskManager,
                   QObject *parent)
    : QObject(parent)
    , d(std::make_unique<PrintJobPrivate>(this))
{
    qRegisterMetaType<pk::services::PrintReport>("pk::services::PrintReport");
    d->catalog = catalog;
    d->renderService = renderService;
    d->taskManager = taskManager;
    // One thread keeps the pages in order and lets the worker use the run without a lock.
    d->pool.setMaxThreadCount(1);
}

// Raises both flags before waiting, so that a render in progress can give up early. Only after the
// worker has ended are the painter, writer and files taken down, since the worker uses the run and
// a raw pointer to this job. No finished signal is sent.
PrintJob::~PrintJob()
{
    d->stopping = true;
    if (d->current)
        d->current->cancelFlag->store(true);
    d->pool.clear();
    d->pool.waitForDone(-1);
    // Device first, files second: the PDF's temporary file is closed before it is deleted. The
    // task is then ended as cancelled so that it does not stay listed as running.
    if (const std::shared_ptr<PrintRun> run = std::exchange(d->current, nullptr)) {
        PrintJobPrivate::closeDevice(*run);
        if (!run->tempFile.isEmpty())
            QFile::remove(run->tempFile);
        for (const QString &part : std::as_const(run->partFiles))
            QFile::remove(part);
        if (d->taskManager && run->report.taskId != 0)
            d->taskManager->finish(run->report.taskId, TaskState::Cancelled, QStringLiteral(""));
    }
}

// Takes effect at the next start; a running print works on its own copy, and the same holds for
// setSettings().
void PrintJob::setPhotos(const pk::catalog::PhotoIds &photos)
{
    d->photos = photos;
}

void PrintJob::setSettings(const PrintSettings &settings)
{
    d->settings = settings;
}

// Already false when finished is emitted.
bool PrintJob::isRunning() const
{
    return d->running;
}

OpResult PrintJob::printToPrinter(QPrinter *printer)
{
    if (!printer)
        return PrintJobPrivate::refused(tr("No printer was chosen."));
    auto run = std::make_shared<PrintRun>();
    run->target = PrinterTarget;
    run->device = printer;
    return d->start(std::move(run));
}

OpResult PrintJob::printToJpeg(const QString &folder, const QString &baseName, const QSizeF &pageSize,
                               int jpegQuality)
{
    auto run = std::make_shared<PrintRun>();
    run->target = JpegTarget;
    run->folder = folder;
    run->baseName = NamingTemplate::sanitizeFileName(baseName);
    run->pageSize = pageSize;
    run->jpegQuality = jpegQuality;
    return d->start(std::move(run));
}

OpResult PrintJob::printToPdf(const QString &filePath, const QPageLayout &pageLayout)
{
    auto run = std::make_shared<PrintRun>();
    run->target = PdfTarget;
    run->outputFile = filePath;
    run->pageLayout = pageLayout;
    return d->start(std::move(run));
}

// Looks only at the end of the file, which a PDF writer writes last, so a file cut short by a
// failed write is told apart from a finished one. The rest of the content is not examined.
bool PrintJob::isCompletePdf(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    // The end marker sits in the last bytes; a kilobyte leaves room for any
    // white space after it.
    const qint64 tail = std::min<qint64>(file.size(), 1024);
    // A file of 5000 bytes is read from offset 3976; one of 300 bytes is read whole from offset 0.
    if (!file.seek(file.size() - tail))
        return false;
    return file.read(tail).trimmed().endsWith("%%EOF");
}

// Does everything that can be refused before the task is added and the first page queued, so a
// refusal leaves no task and no finished signal. Any refusal after the PDF's temporary file was
// created must also close and delete it.
OpResult PrintJobPrivate::start(std::shared_ptr<PrintRun> r)
{
    if (running)
        return refused(PrintJob::tr("A print job is already running."));
    if (photos.isEmpty())
        return refused(PrintJob::tr("No photo was chosen."));
    PrintRun &run = *r;
    run.settings = settings;
    run.renderService = renderService;

    if (!run.settings.iccProfile.isEmpty()) {
        // Only a regular file of bounded size: a FIFO or a device would hang
        // or exhaust memory.
        const QFileInfo info(run.settings.iccProfile);
        QFile file(run.settings.iccProfile);
        const QString unreadable = PrintJob::tr("The ICC profile %1 could not be read.").arg(run.settings.iccProfile);
        if (!info.isFile() || info.size() > kMaxIccBytes || !file.open(QIODevice::ReadOnly))
            return refused(unreadable);
        // One byte more than allowed is requested: the file may have grown since its size was
        // checked, and the extra byte reveals that.
        run.iccProfileData = file.read(kMaxIccBytes + 1);
        if (run.iccProfileData.size() > kMaxIccBytes)
            return refused(unreadable);
    }

    // Every chosen photo keeps its own cell; ids the catalog does not know
    // stay in place as grey boxes.
    QHash<pk::catalog::PhotoId, pk::catalog::PhotoRecord> records;
    // Without a catalog the hash stays empty and every photo counts as unknown. A photo chosen
    // twice has one record here but still two entries in the run.
    if (catalog) {
        const QList<pk::catalog::PhotoRecord> found = catalog->photos(photos);
        for (const pk::catalog::PhotoRecord &record : found)
            records.insert(record.id, record);
    }
    run.ids = photos;
    for (const pk::catalog::PhotoId id : std::as_const(photos)) {
        const auto it = records.constFind(id);
        const bool known = id != 0 && it != records.constEnd();
        run.known.append(known);
        RenderRequest request;
        request.photo = id;
        request.previewSize = PreviewSize::Full;
        request.withHistogram = false;
        request.allowPreliminary = false;
        request.cacheDecode = false;
        QSize outputSize(3000, 2000);
        if (known) {
            const pk::catalog::PhotoRecord &record = it.value();
            request.filePath = record.filePath();
            request.settings = pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
            const QSize source = record.width < 1 || record.height < 1 ? QSize(3000, 2000)
                                                                         : QSize(record.width, record.height);
            // The size after the photo's stored geometry settings, not the size of the file,
            // because the cell must fit the picture as it will be rendered.
            outputSize = pk::develop::planGeometry(source, *request.settings, false).outputSize();
        }
        run.requests.append(request);
        run.outputSizes.append(outputSize);
    }
    // Needs ids and known to be complete, since it walks both.
    buildCaptions(run, records);

    if (run.target == PdfTarget) {
        const QString folder = QFileInfo(QFileInfo(run.outputFile).absolutePath()).absoluteFilePath();
        if (!QDir().mkpath(folder))
            return refused(PrintJob::tr("The folder %1 could not be created.").arg(folder));
        run.tempFile = run.outputFile + kPartSuffix;
        run.pdfFile = std::make_unique<pk::platform::StreamedFile>(run.tempFile);
        if (!run.pdfFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            run.pdfFile.reset();
            QFile::remove(run.tempFile);
            return refused(PrintJob::tr("The printer could not be started."));
        }
        run.pdfWriter = std::make_unique<QPdfWriter>(run.pdfFile.get());
        run.pdfWriter->setResolution(run.settings.resolution);
        QPageLayout full = run.pageLayout;
        // In full page mode the painter's origin is the corner of the sheet instead of the corner
        // of the margins, which matches the full sheet used as the page size below.
        full.setMode(QPageLayout::FullPageMode);
        run.pdfWriter->setPageLayout(full);
        run.pageSize = full.fullRectPoints().size();
        run.device = run.pdfWriter.get();
    } else if (run.target == PrinterTarget) {
        auto *printer = static_cast<QPrinter *>(run.device);
        run.pageSize = printer->pageLayout().paintRectPoints().size();
    }
    // Also catches an empty size passed in for JPEG pages; for those there is no device to close
    // and no temporary file.
    if (run.pageSize.isEmpty()) {
        closeDevice(run);
        if (!run.tempFile.isEmpty())
            QFile::remove(run.tempFile);
        return refused(PrintJob::tr("The page has no printable area."));
    }
    // Tested here with the same function that later sizes the page image, so an oversized page is
    // refused at once instead of failing after its photos were rendered.
    if (run.target == JpegTarget) {
        qint64 width = 0;
        qint64 height = 0;
        if (!rasterSize(run.pageSize, run.settings.resolution, &width, &height).isValid())
            return refused(PrintJob::tr("The output size %1 x %2 is too large.").arg(width).arg(height));
    }

    run.layout = PrintLayout(run.settings, run.pageSize, int(photos.size()));

    // The painter stays open over all pages, until closeDevice().
    if (run.device) {
        run.painter = std::make_unique<QPainter>();
        if (!run.painter->begin(run.device)) {
            run.painter.reset();
            closeDevice(run);
            if (!run.tempFile.isEmpty())
                QFile::remove(run.tempFile);
            return refused(PrintJob::tr("The printer could not be started."));
        }
        // Lets the layout paint in points: on a 300 dpi device the factor is about 4.17, so 72
        // points cover 300 dots.
        run.painter->scale(run.device->logicalDpiX() / 72.0, run.device->logicalDpiY() / 72.0);
    }

    const int pageCount = int(run.layout.pages.size());
    if (taskManager) {
        run.report.taskId = taskManager->add(PrintJob::tr("Printing %n page(s)", nullptr, pageCount), true);
        run.cancelFlag = taskManager->cancelFlag(run.report.taskId);
    }
    // The fallback flag is never raised by a user but spares the rest of the code a null check.
    if (!run.cancelFlag)
        run.cancelFlag = std::make_shared<std::atomic_bool>(false);

    // Set before the first page is queued. The page's result arrives through the event loop, so
    // the caller has the task id before paintPage() can run.
    running = true;
    current = r;
    renderPage(r, 0);
    OpResult result;
    result.taskId = r->report.taskId;
    return result;
}

void PrintJobPrivate::buildCaptions(PrintRun &run,
                                    const QHash<pk::catalog::PhotoId, pk::catalog::PhotoRecord> &records) const
{
    const NamingTemplate caption = NamingTemplate::parse(run.settings.captionTemplate);
    for (int i = 0; i < run.ids.size(); ++i) {
        const auto it = records.constFind(run.ids.at(i));
        // An empty caption is appended rather than skipped, otherwise the captions of all later
        // photos would move to the wrong cells.
        if (!run.known.at(i) || it == records.constEnd() || it->id == 0) {
            run.captions.append(QString());
            continue;
        }
        run.captions.append(caption.render(NamingTemplate::valuesFor(it.value(), QString()), i, 1));
    }
}

// Queues one page. The closure shares ownership of the run, while the job and the stop flag are
// plain pointers that the destructor's wait keeps valid.
void PrintJobPrivate::renderPage(const std::shared_ptr<PrintRun> &run, int page)
{
    PrintJob *job = q;
    std::atomic_bool *stop = &stopping;
    pool.start([run, page, job, stop] {
        PageResult result;
        result.page = page;
        renderCells(*run, result, *stop);
        // A cancelled page may lack pictures, so it is not written. Its result is still posted,
        // because paintPage() has to end the run.
        if (run->target == JpegTarget && !*stop && !run->cancelled())
            writeJpegPage(*run, result);
        if (*stop)
            return;
        // The job waits for this pool before it goes, so it is alive here;
        // the posted call dies with it.
        QMetaObject::invokeMethod(
            job, [job, run, result] { job->d->paintPage(run, result); }, Qt::QueuedConnection);
    });
}

// Renders the pictures of one page. A photo that fails is noted and leaves its cell without an
// image; the remaining cells and pages go on.
void PrintJobPrivate::renderCells(PrintRun &run, PageResult &result, const std::atomic_bool &stopping)
{
    const PrintLayout::Page &page = run.layout.pages.at(result.page);
    for (const PrintLayout::Cell &cell : page.cells) {
        const int index = cell.index;
        if (index < 0 || index >= run.requests.size())
            continue;
        if (stopping || run.cancelled())
            break;
        const pk::catalog::PhotoId id = run.ids.at(index);
        if (!run.known.at(index)) {
            result.failures.append({id, PrintJob::tr("Photo %1 is not in the catalog.").arg(id)});
            continue;
        }
        // A copy, because the target size belongs to this cell while the run's requests are only
        // read once pages are queued.
        RenderRequest request = run.requests.at(index);
        request.targetSize = run.layout.pixelSizeFor(cell, run.outputSizes.at(index), run.settings.resolution);
        QString error;
        pk::image::ImageBuffer buffer;
        if (run.renderService)
            buffer = run.renderService->loadImage(request, nullptr, &error, run.cancelFlag.get());
        else
            error = PrintJob::tr("The photo could not be rendered.");
        if (buffer.isNull()) {
            // A render broken off by cancelling also lacks an image but says nothing about the
            // photo, so it is not reported as a failure.
            if (!run.cancelled())
                result.failures.append({id, error});
            continue;
        }
        // Done at the final print size and before either conversion below.
        applyOutputSharpening(buffer, SharpenMedia(run.settings.sharpenMedia),
                              SharpenAmount(run.settings.sharpenAmount));
        QImage image;
        // When the profile conversion yields no image, the plain RGB32 conversion below takes
        // over, so the photo is still printed.
        if (!run.iccProfileData.isEmpty())
            image = pk::imageio::ColorSpaces::convertForOutput(buffer, run.iccProfileData, 8,
                                                               run.settings.renderingIntent);
        // The painters, the raster page and the PDF writer alike, work in
        // 32-bit pixels: handing them that format spares a conversion of the
        // whole picture when it is drawn.
        if (image.isNull())
            image = pk::image::toRgb32Image(buffer);
        result.images.insert(index, image);
    }
}

void PrintJobPrivate::writeJpegPage(PrintRun &run, PageResult &result)
{
    const int dpi = run.settings.resolution;
    // The first page has the bare name and later ones count from 2: "album.jpg", "album-2.jpg",
    // "album-3.jpg".
    const QString name = run.baseName
        + (result.page > 0 ? QLatin1Char('-') + QString::number(result.page + 1) : QString())
        + QStringLiteral(".jpg");
    const QString path = run.folder + QLatin1Char('/') + name;
    const QString part = path + kPartSuffix;
    const QString failed = PrintJob::tr("%1 could not be written.").arg(path);

    QImage page;
    try {
        page = QImage(rasterSize(run.pageSize, dpi), QImage::Format_RGB32);
    } catch (const std::bad_alloc &) {
        page = QImage();
    }
    // Covers both ways an allocation can fail, the null image and the exception caught above.
    if (page.isNull()) {
        result.writeError = failed;
        return;
    }
    // An inch is 0.0254 m, so 300 dpi becomes 11811 dots per metre, which carries the print size
    // into the JPEG.
    const int dotsPerMetre = int(dpi / 0.0254);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    {
        // The block ends the painter before the image is encoded.
        QPainter painter(&page);
        painter.scale(dpi / 72.0, dpi / 72.0);
        const QHash<int, QImage> &images = result.images;
        run.layout.paintPage(
            &painter, result.page, [&images](int index, const QSize &) { return images.value(index); },
            run.captions, true, dpi);
    }
    // The page is only kept as a part file here; it takes its name when the
    // whole run has ended well. Encoded first, it is written whole, so that a
    // full disk fails the page with the system's reason.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    bool opened = false;
    QString reason;
    // The chain stops at the first failure. If that comes before the part file was opened, opened
    // is still false and the message goes without a reason.
    const bool written = buffer.open(QIODevice::WriteOnly) && page.save(&buffer, "JPG", run.jpegQuality)
        && QDir().mkpath(run.folder) && pk::platform::writeFileAtomically(part, bytes, &reason, &opened);
    if (!written) {
        result.writeError = opened ? notWritten(path, reason) : failed;
        return;
    }
    result.partFile = part;
    result.pageFile = path;
}

// Takes in the worker's result on the job's thread, paints the page if there is a device, and
// decides whether the run goes on.
void PrintJobPrivate::paintPage(const std::shared_ptr<PrintRun> &r, const PageResult &result)
{
    PrintRun &run = *r;
    PrintReport &report = run.report;
    report.failures.append(result.failures);
    if (!result.writeError.isEmpty()) {
        if (report.error.isEmpty())
            report.error = result.writeError;
    } else if (!result.partFile.isEmpty()) {
        // Recorded before the cancel check, so that finishRun() also deletes the part file of a
        // page finished just as the run was cancelled.
        run.partFiles.append(result.partFile);
        run.pageFiles.append(result.pageFile);
    }
    if (run.cancelled()) {
        report.cancelled = true;
        finishRun(r);
        return;
    }
    const int pageCount = int(run.layout.pages.size());
    if (report.error.isEmpty()) {
        ++report.pages;
        if (run.painter) {
            // Beginning the painter has already opened the first page, so only later pages ask for
            // a new one.
            if (result.page > 0 && !run.device->newPage()) {
                report.error = PrintJob::tr("The printer did not accept a new page.");
            } else {
                const QHash<int, QImage> &images = result.images;
                run.layout.paintPage(
                    run.painter.get(), result.page,
                    [&images](int index, const QSize &) { return images.value(index); }, run.captions, false,
                    run.settings.resolution);
            }
        }
    }
    // Of four pages, the first reports 0.25 and the last 1.0.
    if (taskManager && report.taskId != 0)
        taskManager->update(report.taskId, double(result.page + 1) / pageCount);
    Q_EMIT q->progress(result.page + 1, pageCount);
    // The next page is queued only after this one was painted, so rendered pages do not pile up in
    // memory. The first error ends the run.
    if (result.page + 1 < pageCount && report.error.isEmpty())
        renderPage(r, result.page + 1);
    else
        finishRun(r);
}

// Works from the painter down to the file, as each writes into the next. A second call finds the
// pointers empty, does nothing and keeps the recorded failure.
void PrintJobPrivate::closeDevice(PrintRun &run)
{
    if (run.painter) {
        if (run.painter->isActive())
            run.painter->end();
        run.painter.reset();
    }
    run.pdfWriter.reset();
    if (run.pdfFile) {
        // Read after the writer is gone, so that a failure while writing the PDF's last bytes is
        // included.
        run.pdfWriteFailure = run.pdfFile->writeFailure();
        run.pdfFile.reset();
    }
}

void PrintJobPrivate::finishRun(const std::shared_ptr<PrintRun> &r)
{
    PrintRun &run = *r;
    PrintReport &report = run.report;
    // Comes first because the PDF can only be checked and renamed once its writer has finished it.
    closeDevice(run);

    const bool clean = report.error.isEmpty() && !report.cancelled;
    if (run.target == PdfTarget) {
        if (clean) {
            // A recorded write failure skips the remaining checks. An incomplete file leaves the
            // reason empty, and a failed rename fills it in.
            QString reason = run.pdfWriteFailure;
            if (reason.isEmpty() && PrintJob::isCompletePdf(run.tempFile)
                && renameOver(run.tempFile, run.outputFile, &reason))
                report.files.append(run.outputFile);
            else
                report.error = notWritten(run.outputFile, reason);
        }
        // After a successful rename nothing is left under this name and the call has no effect.
        QFile::remove(run.tempFile);
    } else if (run.target == JpegTarget) {
        // Stops at the first rename that fails; a run with an error or a cancel moves no page at
        // all.
        for (int i = 0; clean && report.error.isEmpty() && i < run.partFiles.size(); ++i) {
            QString reason;
            if (renameOver(run.partFiles.at(i), run.pageFiles.at(i), &reason))
                report.files.append(run.pageFiles.at(i));
            else
                report.error = notWritten(run.pageFiles.at(i), reason);
        }
        // If page 2 of 3 cannot be renamed, the parts of pages 2 and 3 are deleted, and so is page
        // 1, which already had its final name. The report then lists no files.
        if (!report.error.isEmpty() || report.cancelled) {
            for (const QString &part : std::as_const(run.partFiles))
                QFile::remove(part);
            for (const QString &file : std::as_const(report.files))
                QFile::remove(file);
            report.files.clear();
        }
    }

    if (taskManager && report.taskId != 0) {
        // Cancelling takes precedence over an error.
        const TaskState state = report.cancelled ? TaskState::Cancelled
            : report.error.isEmpty()             ? TaskState::Succeeded
                                                 : TaskState::Failed;
        taskManager->finish(report.taskId, state, report.error);
    }
    // Cleared before the signal, so a slot connected to finished can start the next print at once.
    // The caller's shared pointer keeps the run, and with it the report, alive after current lets
    // go.
    running = false;
    current = nullptr;
    Q_EMIT q->finished(report);
}

} // namespace pk::services
