// The import dialog's grid: showing a scan result of 5,000 files in a grid
// that already holds 5,000, re-sorting 5,000 entries whose thumbnails are in,
// decoding thumbnails of 24 MP JPEGs on the dialog's own threads, and the
// GUI thread's share of one thumbnail delivery. Its options: the destination
// preview of 5,000 checked photos over 40 date folders, and Check All on
// 5,000 photos with the preview it refreshes.
#include "benchmain.h"

#include "services/importservice.h"
#include "services/workspace.h"
#include "ui/appdialogs/importdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <memory>

using pk::services::ImportCandidate;
using pk::ui::ImportDialog;

namespace {

constexpr int kEntries = 5000;
constexpr int kLargeFiles = 48;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<pk::services::Workspace> &workspace()
{
    static std::unique_ptr<pk::services::Workspace> open;
    return open;
}

QString emptyFolder()
{
    const QString path = scratch().filePath(QStringLiteral("empty"));
    QDir().mkpath(path);
    return path;
}

// Small real JPEGs with distinct capture times, written once.
QList<ImportCandidate> smallFiles()
{
    static QList<ImportCandidate> candidates;
    if (!candidates.isEmpty())
        return candidates;
    const QString folder = scratch().filePath(QStringLiteral("small"));
    QDir().mkpath(folder);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
    for (int i = 0; i < kEntries; ++i) {
        ImportCandidate c;
        c.path = folder + QStringLiteral("/IMG_%1.jpg").arg(kEntries - i, 5, 10, QLatin1Char('0'));
        QFile file(c.path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        c.sourceRoot = folder;
        c.fileSize = bytes.size();
        c.captureTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(i % 977 * 60);
        candidates.append(c);
    }
    return candidates;
}

// Shows the candidates as the result of the scan the dialog starts now (the
// service's ids rise one by one, so a probe tells the next), and drains the
// real results that follow.
void showCandidates(ImportDialog &dialog, const QList<ImportCandidate> &candidates)
{
    pk::services::ImportService *service = workspace()->importService();
    QSignalSpy finished(service, &pk::services::ImportService::scanFinished);
    const quint64 probe = service->scan({}, pk::services::ScanOptions());
    dialog.setChosenPaths({emptyFolder()});
    Q_EMIT service->scanFinished(probe + 1, candidates);
    while (finished.count() < 3)
        finished.wait(1000);
}

void waitForThumbnails(ImportDialog &dialog)
{
    dialog.findChild<QThreadPool *>(QStringLiteral("import.thumbnailPool"))->waitForDone(-1);
    QCoreApplication::sendPostedEvents();
}

void BM_ShowScanResult5000(benchmark::State &state)
{
    const QList<ImportCandidate> candidates = smallFiles();
    ImportDialog dialog(workspace().get());
    showCandidates(dialog, candidates);
    waitForThumbnails(dialog);
    pk::services::ImportService *service = workspace()->importService();
    for (auto _ : state) {
        state.PauseTiming();
        QSignalSpy finished(service, &pk::services::ImportService::scanFinished);
        const quint64 probe = service->scan({}, pk::services::ScanOptions());
        state.ResumeTiming();
        // A new scan empties the filled grid; its result fills it again.
        dialog.setChosenPaths({emptyFolder()});
        Q_EMIT service->scanFinished(probe + 1, candidates);
        state.PauseTiming();
        while (finished.count() < 3)
            finished.wait(1000);
        waitForThumbnails(dialog);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(dialog.findChild<QListWidget *>(QStringLiteral("import.grid"))->count());
}
BENCHMARK(BM_ShowScanResult5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every thumbnail is in: a re-sort decodes nothing and reads no file.
void BM_Resort5000(benchmark::State &state)
{
    ImportDialog dialog(workspace().get());
    showCandidates(dialog, smallFiles());
    waitForThumbnails(dialog);
    auto *sort = dialog.findChild<QComboBox *>(QStringLiteral("import.sort"));
    auto *pool = dialog.findChild<QThreadPool *>(QStringLiteral("import.thumbnailPool"));
    int started = 0;
    for (auto _ : state) {
        sort->setCurrentIndex(1 - sort->currentIndex());
        started += pool->activeThreadCount();
    }
    state.counters["thumbnail_jobs_running_after"] = double(started);
}
BENCHMARK(BM_Resort5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// 24 MP JPEGs without an embedded thumbnail: every one is a reduced-size
// decode on the dialog's own threads (at most four).
void BM_Thumbnails24MP(benchmark::State &state)
{
    const QString folder = scratch().filePath(QStringLiteral("large"));
    QDir().mkpath(folder);
    QList<ImportCandidate> candidates;
    {
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb(x * 255 / 6000, y * 255 / 4000, (x ^ y) & 255);
        }
        const QString first = folder + QStringLiteral("/L0000.jpg");
        image.save(first, "JPEG", 90);
        for (int i = 0; i < kLargeFiles; ++i) {
            ImportCandidate c;
            c.path = folder + QStringLiteral("/L%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            if (i > 0)
                QFile::copy(first, c.path);
            c.sourceRoot = folder;
            c.fileSize = QFileInfo(c.path).size();
            candidates.append(c);
        }
    }
    ImportDialog dialog(workspace().get());
    double perSecond = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        showCandidates(dialog, candidates);
        waitForThumbnails(dialog);
        perSecond = kLargeFiles * 1000.0 / double(std::max<qint64>(1, timer.elapsed()));
    }
    state.counters["thumbnails_per_second"] = perSecond;
    state.counters["file_mb"] = double(candidates.first().fileSize) / 1048576.0;
    state.counters["threads"] =
        double(dialog.findChild<QThreadPool *>(QStringLiteral("import.thumbnailPool"))->maxThreadCount());
}
BENCHMARK(BM_Thumbnails24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

// The GUI thread's work for one delivered thumbnail: find the item, draw
// the picture centred on the cell colour, set the icon.
void BM_ThumbnailDelivery(benchmark::State &state)
{
    ImportDialog dialog(workspace().get());
    showCandidates(dialog, smallFiles());
    waitForThumbnails(dialog);
    QImage image(150, 100, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString path = smallFiles().at(kEntries / 2).path;
    for (auto _ : state)
        QMetaObject::invokeMethod(&dialog, "deliverThumbnail", Q_ARG(QString, path), Q_ARG(QImage, image));
}
BENCHMARK(BM_ThumbnailDelivery)->Unit(benchmark::kMicrosecond);

// 5,000 photos taken on 40 days; their files need not exist (their
// thumbnails fail at once and keep the placeholder).
QList<ImportCandidate> photosOnFortyDays()
{
    static QList<ImportCandidate> candidates;
    if (!candidates.isEmpty())
        return candidates;
    const QString folder = scratch().filePath(QStringLiteral("days"));
    for (int i = 0; i < kEntries; ++i) {
        ImportCandidate c;
        c.path = folder + QStringLiteral("/D_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        c.sourceRoot = folder;
        c.fileSize = 1000;
        c.captureTime = QDateTime(QDate(2023, 11, 1).addDays(i % 40), QTime(9, 0), QTimeZone::utc()).addSecs(i);
        candidates.append(c);
    }
    return candidates;
}

// The dialog in copy mode into a root where half the year folders exist,
// with the photos shown and every thumbnail attempt finished.
void prepareCopyInto(ImportDialog &dialog, const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/2023/2023-11-01"));
    QDir().mkpath(root + QStringLiteral("/2023/2023-11-15"));
    pk::services::ImportOptions options;
    options.mode = 1;
    options.destinationRoot = root;
    dialog.setOptions(options);
    showCandidates(dialog, photosOnFortyDays());
    waitForThumbnails(dialog);
}

// One refresh of the preview, started by the root field: two spellings of
// one folder, so that every refresh builds the same tree.
void BM_DestinationPreview5000(benchmark::State &state)
{
    ImportDialog dialog(workspace().get());
    const QString root = scratch().filePath(QStringLiteral("destination"));
    prepareCopyInto(dialog, root);
    auto *rootEdit = dialog.findChild<QLineEdit *>(QStringLiteral("import.destinationRoot"));
    auto *preview = dialog.findChild<QTreeWidget *>(QStringLiteral("import.destinationPreview"));
    bool slash = false;
    for (auto _ : state) {
        slash = !slash;
        rootEdit->setText(slash ? root + QLatin1Char('/') : root);
    }
    int folders = 0;
    for (QTreeWidgetItemIterator it(preview); *it; ++it)
        ++folders;
    state.counters["tree_items"] = double(folders);
    state.counters["checked"] = double(dialog.checkedCandidates().size());
}
BENCHMARK(BM_DestinationPreview5000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Check All after Uncheck All: every item, the counts and one preview refresh
// (counted by the preview model's resets).
void BM_CheckAll5000(benchmark::State &state)
{
    ImportDialog dialog(workspace().get());
    prepareCopyInto(dialog, scratch().filePath(QStringLiteral("destination")));
    auto *checkAll = dialog.findChild<QPushButton *>(QStringLiteral("import.checkAll"));
    auto *uncheckAll = dialog.findChild<QPushButton *>(QStringLiteral("import.uncheckAll"));
    auto *preview = dialog.findChild<QTreeWidget *>(QStringLiteral("import.destinationPreview"));
    int refreshes = 0;
    QObject::connect(preview->model(), &QAbstractItemModel::modelReset, preview, [&refreshes] { ++refreshes; });
    for (auto _ : state) {
        state.PauseTiming();
        uncheckAll->click();
        refreshes = 0;
        state.ResumeTiming();
        checkAll->click();
    }
    state.counters["preview_refreshes_per_check_all"] = double(refreshes);
    state.counters["checked"] = double(dialog.checkedCandidates().size());
}
BENCHMARK(BM_CheckAll5000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the catalog list and settings the workspace writes out of the
    // user's own configuration.
    const QString home = scratch().filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    QApplication app(argc, argv);
    pk::ui::ImportDialog::setVolumeLister([] { return QList<pk::services::ImportVolume>(); });
    QString error;
    workspace() = pk::services::Workspace::create(scratch().filePath(QStringLiteral("bench.pkcat")), &error);
    if (!workspace()) {
        std::fprintf(stderr, "workspace: %s\n", qPrintable(error));
        return 1;
    }
    const int code = pk::bench::runBenchmarks(argc, argv);
    workspace().reset();
    return code;
}
