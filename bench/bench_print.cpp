// Speed of printing: 40 photos of 24 megapixels on a 5 x 8 contact sheet to
// a PDF file at 300 dpi (with the process's peak memory), painting a 30 x 30
// sheet on an A4 page at 300 dpi from cached 180-pixel images, and one
// 8 x 10 inch JPEG page at 300 dpi written by the job.
//
// The yardstick beside the PDF run: the same photos rendered alone, one after
// another, with the job's requests at the contact sheet's cell size.
//
// The photo count of the PDF run is 40 unless PK_BENCH_PRINT_PHOTOS says
// otherwise (the fixture takes about 400 MB of disk at 40).
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "services/print/printjob.h"
#include "services/print/printlayout.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

int photoCount()
{
    // An unset or non-numeric variable reads as 0, so it falls back to 40 just as a negative
    // number does.
    const int n = qEnvironmentVariableIntValue("PK_BENCH_PRINT_PHOTOS");
    return n > 0 ? n : 40;
}

// The process's peak resident set in bytes (VmHWM); 0 when unknown.
double peakRssBytes()
{
    // This file exists on Linux; where it cannot be opened the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    // Read in one go because files under /proc report a size of 0, which makes a loop on atEnd()
    // stop at once.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is in kB: "VmHWM: 204800 kB" loses its label, yields 204800 and returns
        // 209,715,200 bytes, which the counter shows as 200 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0.0;
}

// A catalog of count 6000 x 4000 JPEGs (noisy gradients), built once.
struct Library
{
    // Declared before the catalog so that the folder is removed only after the catalog has been
    // released.
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    pk::catalog::PhotoIds ids;

    // Fills one image and saves the same pixels under count names, so each photo is a separate
    // file to read and decode. The image size is the caller's choice; the JPEG page benchmark uses
    // a smaller one.
    Library(int count, const QSize &size)
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        const QString folder = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        const qint64 folderId = catalog->ensureFolder(folder);
        QImage image(size, QImage::Format_RGB32);
        // A fixed seed gives the same pixels, and so the same decoding work, in every run.
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The noise runs from -8 to 7. Red and green can leave the byte range at the edges
                // and are clamped; blue stays within 112 to 127 and needs no clamp.
                const int n = int(random.bounded(16)) - 8;
                line[x] = qRgb(std::clamp(x * 255 / size.width() + n, 0, 255),
                               std::clamp(y * 255 / size.height() + n, 0, 255), 120 + n);
            }
        }
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            image.save(folder + QLatin1Char('/') + name, "JPEG", 90);
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = name;
            r.fileType = QStringLiteral("jpg");
            r.width = size.width();
            r.height = size.height();
            ids.append(catalog->addPhoto(r));
        }
    }
};

// Runs start on the job and waits for its report; false when refused or failed.
template<typename Start>
bool runJob(pk::services::PrintJob &job, Start start)
{
    // The loop is also the connection's context object, so the lambda, which refers to locals
    // here, is disconnected when the function returns.
    QEventLoop loop;
    pk::services::PrintReport report;
    QObject::connect(&job, &pk::services::PrintJob::finished, &loop, [&](const pk::services::PrintReport &r) {
        report = r;
        loop.quit();
    });
    // The connection is already in place when the job starts. A nonzero code means the job was
    // refused, so waiting for a report is skipped.
    if (start().code != 0)
        return false;
    loop.exec();
    // A single failed photo is enough to make the run count as failed.
    return report.error.isEmpty() && !report.cancelled && report.failures.isEmpty();
}

void BM_ContactSheet40PhotosToPdf(benchmark::State &state)
{
    // Built on the first entry and kept, outside the timed part. BM_Render40PhotosAloneAtCellSize
    // has its own static library, so running both writes the photos twice.
    static Library lib(photoCount(), QSize(6000, 4000));
    pk::services::TaskManager tasks;
    pk::services::RenderService render(lib.catalog.get());
    pk::services::PrintJob job(lib.catalog.get(), &render, &tasks);
    pk::services::PrintSettings settings;
    settings.style = pk::services::PrintSettings::ContactSheet;
    settings.columns = 5;
    settings.rows = 8;
    settings.showCaption = true;
    job.setPhotos(lib.ids);
    job.setSettings(settings);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!runJob(job, [&] { return job.printToPdf(pdf, a4); })) {
            state.SkipWithError("print failed");
            break;
        }
        // The library expects seconds, so 1,500 ms is reported as 1.5.
        state.SetIterationTime(timer.elapsed() / 1000.0);
    }
    // This is the peak over the whole life of the process, so it includes building the photos and
    // any benchmark run earlier.
    state.counters["peakRssMB"] = peakRssBytes() / (1024.0 * 1024.0);
    render.shutdown();
}

void BM_Render40PhotosAloneAtCellSize(benchmark::State &state)
{
    static Library lib(photoCount(), QSize(6000, 4000));
    pk::services::RenderService render(lib.catalog.get());
    // Records are loaded before the timer starts, so catalog reads stay out of the yardstick.
    const QList<pk::catalog::PhotoRecord> records = lib.catalog->photos(lib.ids);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const pk::catalog::PhotoRecord &record : records) {
            pk::services::RenderRequest request;
            request.photo = record.id;
            request.filePath = record.filePath();
            request.settings = pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
            request.previewSize = pk::services::PreviewSize::Full;
            request.withHistogram = false;
            request.allowPreliminary = false;
            request.cacheDecode = false;
            // The size keeps the 3:2 shape of the 6000 x 4000 photos. It is a fixed number, so a
            // change to the sheet's cells in the PDF benchmark has to be repeated here for the
            // comparison to hold.
            request.targetSize = QSize(396, 264);
            benchmark::DoNotOptimize(render.loadImage(request));
        }
        state.SetIterationTime(timer.elapsed() / 1000.0);
    }
    render.shutdown();
}

void BM_PaintPage30x30A4At300Dpi(benchmark::State &state)
{
    pk::services::PrintSettings settings;
    settings.style = pk::services::PrintSettings::ContactSheet;
    settings.columns = 30;
    settings.rows = 30;
    settings.spacingH = 2;
    settings.spacingV = 2;
    const QSizeF a4 = QPageSize(QPageSize::A4).sizePoints();
    // 30 x 30 cells take exactly 900 photos, so everything lies on page 0.
    const pk::services::PrintLayout layout(settings, a4, 900);
    QList<QImage> cache;
    for (int i = 0; i < 16; ++i) {
        QImage image(180, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 22, 180, 200));
        cache.append(image);
    }
    // The 900 cells share 16 images in turn: cell 20 gets image 4.
    const auto images = [&cache](int index, const QSize &) { return cache.at(index % cache.size()); };
    // A4 is 595 x 842 points; times 300 / 72 that is 2479 x 3508 pixels.
    QImage page(2479, 3508, QImage::Format_RGB32);
    // Touched once, so the first iteration does not time the page faults.
    page.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&page);
        // The layout works in points, so the painter maps 72 of them to 300 pixels. A new painter
        // per iteration keeps the scale from building up.
        painter.scale(300.0 / 72.0, 300.0 / 72.0);
        layout.paintPage(&painter, 0, images, {}, true, 300);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    }
}

void BM_JpegPage8x10At300Dpi(benchmark::State &state)
{
    static Library lib(1, QSize(1200, 800));
    pk::services::TaskManager tasks;
    pk::services::RenderService render(lib.catalog.get());
    pk::services::PrintJob job(lib.catalog.get(), &render, &tasks);
    job.setPhotos(lib.ids);
    QTemporaryDir out;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The page size is in points: 576 x 720 is 8 x 10 inches at 72 per inch. No settings are
        // given to this job, so it prints with its defaults.
        if (!runJob(job, [&] { return job.printToJpeg(out.path(), QStringLiteral("page"), QSizeF(576, 720), 92); })) {
            state.SkipWithError("print failed");
            break;
        }
        state.SetIterationTime(timer.elapsed() / 1000.0);
    }
    render.shutdown();
}

} // namespace

// Manual time makes the library use the values from SetIterationTime(). The sheet and the
// yardstick each run once because one pass already handles the whole set of photos.
BENCHMARK(BM_ContactSheet40PhotosToPdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Render40PhotosAloneAtCellSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PaintPage30x30A4At300Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPage8x10At300Dpi)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed; a platform chosen by the caller is left
    // alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
