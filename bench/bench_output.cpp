// Speed of the Print module's panel and print road: syncControls (every
// refresher once) over a 4 x 5 contact sheet of 1,000 photos; one change of
// a panel control over the same sheet, the whole change cycle (relayout,
// syncControls, the save scheduled); constructing the module with its
// panels, offscreen; and printing 20 JPEG photos of 12 megapixels, one a
// page, to an A4 PDF at 300 dpi, from the "print" action to the finished
// report (with the process's CPU time over all threads and its peak
// memory).
#include "benchmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/print/printmodule.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The process's peak resident set in bytes (VmHWM); 0 when unknown.
double peakRssBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0.0;
}

// CPU time of the whole process, every thread, in seconds. Beside the wall
// time of a run on a loaded machine it tells how much work the run was.
double processCpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A workspace over a new catalog of count photos of size, in a photo list
// over all of them. With writeFiles every photo is a real JPEG file: one
// noisy gradient encoded once and copied under each name.
struct BenchWorkspace
{
    BenchWorkspace(int count, const QSize &size, bool writeFiles)
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Bench.pkcat")), &error);
        if (!workspace) {
            std::fprintf(stderr, "workspace: %s\n", qPrintable(error));
            return;
        }
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        const qint64 folderId = workspace->catalog()->ensureFolder(folder);
        QString master;
        if (writeFiles) {
            QImage image(size, QImage::Format_RGB32);
            QRandomGenerator random(17);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int n = int(random.bounded(16)) - 8;
                    line[x] = qRgb(std::clamp(x * 255 / size.width() + n, 0, 255),
                                   std::clamp(y * 255 / size.height() + n, 0, 255), 120 + n);
                }
            }
            master = dir.filePath(QStringLiteral("master.jpg"));
            if (!image.save(master, "JPEG", 90))
                std::fprintf(stderr, "could not write the photo\n");
        }
        QList<pk::catalog::PhotoRecord> records;
        records.reserve(count);
        const QDateTime start(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("JPG");
            record.width = size.width();
            record.height = size.height();
            record.captureTime = start.addSecs(i);
            records << record;
            if (writeFiles)
                QFile::copy(master, folder + QLatin1Char('/') + record.fileName);
        }
        ids = workspace->catalog()->addPhotos(records);
        list = std::make_unique<pk::services::PhotoListModel>(workspace->catalog(), workspace->previewCache());
        list->setQuery(pk::catalog::Query());
    }
    ~BenchWorkspace()
    {
        list.reset();
        if (workspace)
            workspace->close(false);
    }
    pk::ui::ModuleContext context()
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        c.showToast = [](const QString &) {};
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    pk::catalog::PhotoIds ids;
};

BenchWorkspace *thousandPhotos()
{
    static std::unique_ptr<BenchWorkspace> made;
    if (!made)
        made = std::make_unique<BenchWorkspace>(1000, QSize(6000, 4000), false);
    return made.get();
}

QPageLayout a4()
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// The module over the 1,000 photos (none selected, so the whole filmstrip),
// current, with its preview and right panel shown as in the window, on a
// 4 x 5 contact sheet with captions.
void setUpSheet(pk::ui::PrintModule &module, BenchWorkspace *ws)
{
    ws->workspace->selectionModel()->clear();
    module.setContext(ws->context());
    module.preview()->resize(900, 700);
    module.preview()->show();
    module.rightPanel()->resize(300, 900);
    module.rightPanel()->show();
    module.activate();
    pk::services::PrintSettings sheet;
    sheet.style = pk::services::PrintSettings::ContactSheet;
    sheet.columns = 4;
    sheet.rows = 5;
    sheet.showCaption = true;
    module.setSettings(sheet);
}

void tearDownSheet(pk::ui::PrintModule &module)
{
    module.deactivate();
    module.setContext(pk::ui::ModuleContext());
}

void BM_SyncControls(benchmark::State &state)
{
    BenchWorkspace *ws = thousandPhotos();
    pk::ui::PrintModule module;
    setUpSheet(module, ws);
    // The refreshers really run: a box put out of line is put back.
    auto *box = module.rightPanel()->findChild<QCheckBox *>(QStringLiteral("print.pageNumbers"));
    if (box) {
        const QSignalBlocker blocker(box);
        box->setChecked(!module.settings().pageNumbers);
    }
    module.syncControls();
    if (!box || box->isChecked() != module.settings().pageNumbers) {
        state.SkipWithError("the controls were not synced");
        return;
    }
    for (auto _ : state)
        module.syncControls();
    state.counters["photos"] = double(module.pagePhotos().size());
    tearDownSheet(module);
}
BENCHMARK(BM_SyncControls)->Unit(benchmark::kMillisecond);

// One click's worth of change: the Page Numbers box toggled, which writes
// the field and runs the change cycle.
void BM_ChangeCycle1000Photos(benchmark::State &state)
{
    BenchWorkspace *ws = thousandPhotos();
    pk::ui::PrintModule module;
    setUpSheet(module, ws);
    auto *box = module.rightPanel()->findChild<QCheckBox *>(QStringLiteral("print.pageNumbers"));
    if (!box) {
        state.SkipWithError("no Page Numbers box");
        return;
    }
    for (auto _ : state)
        box->setChecked(!box->isChecked());
    state.counters["photos"] = double(module.pagePhotos().size());
    state.counters["pages"] = double(module.printLayout().pages.size());
    tearDownSheet(module);
}
BENCHMARK(BM_ChangeCycle1000Photos)->Unit(benchmark::kMillisecond);

// The module's constructor (actions, preview, toolbar, both panels, the
// setup buttons, the first sync and layout); the destruction is not timed.
void BM_ConstructPrintModule(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto module = std::make_unique<pk::ui::PrintModule>();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(module->rightPanel());
        module.reset();
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ConstructPrintModule)->Unit(benchmark::kMillisecond)->UseManualTime();

// 20 JPEG photos of 4000 x 3000, single image, A4 at 300 dpi, to a PDF file:
// the "print" action with the save hook answering, to printFinished.
void BM_Print20Photos12MpToPdf(benchmark::State &state)
{
    static BenchWorkspace ws(20, QSize(4000, 3000), true);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("Print.pdf"));
    pk::ui::PrintModule module;
    module.setContext(ws.context());
    module.setPageLayout(a4());
    pk::ui::PrintOptions options = module.options();
    options.target = pk::ui::PdfFile;
    module.setOptions(options);
    module.setChooseOutputFile([&pdf](QWidget *, const QString &, const QString &, const QString &) { return pdf; });
    module.setRunPrinterDialog([](const QString &, QPrinter *) { return false; });
    pk::services::PrintReport report;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        report = pk::services::PrintReport();
        QEventLoop loop;
        const QMetaObject::Connection done = QObject::connect(
            &module, &pk::ui::PrintModule::printFinished, &loop, [&](const pk::services::PrintReport &r) {
                report = r;
                loop.quit();
            });
        QElapsedTimer timer;
        const double cpuBefore = processCpuSeconds();
        timer.start();
        module.action(QStringLiteral("print"))->trigger();
        if (module.job() && module.job()->isRunning())
            loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        cpuSeconds += processCpuSeconds() - cpuBefore;
        QObject::disconnect(done);
        if (!report.error.isEmpty() || report.cancelled || !report.failures.isEmpty() || report.files.isEmpty()) {
            state.SkipWithError("print failed");
            break;
        }
    }
    state.counters["pages"] = double(report.pages);
    state.counters["processCpuS"] = cpuSeconds / double(std::max<qint64>(1, state.iterations()));
    state.counters["peakRssMB"] = peakRssBytes() / (1024.0 * 1024.0);
    module.setContext(pk::ui::ModuleContext());
}
BENCHMARK(BM_Print20Photos12MpToPdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
