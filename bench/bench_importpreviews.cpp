// An import with previews, the whole way a person waits for it: the photos
// of a folder are scanned and imported in place into a fresh catalog with
// previews on (standard previews and thumbnails), and the program waits for
// the preview task to finish. Beside it, a grid of SCREEN cells asks for the
// thumbnails of the first photos as the import announces them, as the
// Library's grid does, and the time until all of them arrived is printed.
// The console program starts no such wait (its session ends the preview task
// when it exits), so bench/importpreviews.sh runs this program and
// vipsthumbnail side by side.
//   bench_importpreviews --import=FOLDER --catalog=FILE [--screen=N] [--trace]
// Prints one line: "import_ms A first_screen_ms B previews_ms C photos N
// first_photos_ms D scan_ms E first_thumbnail_ms F batch_ms G", D being when
// the import announced its first photos, E when the folder's scan ended, F
// when the first of the screen's thumbnails arrived and G when the batch of
// previews was added; all from the start of the scan. With --trace, every
// announcement, thumbnail and task event goes to standard error with its time.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/importservice.h"
#include "services/previewcache.h"
#include "services/taskmanager.h"
#include "services/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;

namespace {

QString option(const QStringList &arguments, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &argument : arguments)
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString folder = option(arguments, QStringLiteral("import"));
    const QString catalogPath = option(arguments, QStringLiteral("catalog"));
    const int screen = option(arguments, QStringLiteral("screen")).isEmpty()
                           ? 48
                           : option(arguments, QStringLiteral("screen")).toInt();
    const bool trace = arguments.contains(QStringLiteral("--trace"));
    if (folder.isEmpty() || catalogPath.isEmpty()) {
        std::fprintf(stderr, "usage: bench_importpreviews --import=FOLDER --catalog=FILE [--screen=N] [--trace]\n");
        return 2;
    }
    QString error;
    std::unique_ptr<pk::services::Workspace> workspace = pk::services::Workspace::create(catalogPath, &error);
    if (!workspace) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    pk::services::ImportService *importer = workspace->importService();
    pk::services::PreviewCache *previews = workspace->previewCache();
    pk::services::TaskManager *tasks = workspace->taskManager();

    QElapsedTimer clock;
    clock.start();
    qint64 importMs = -1;
    qint64 screenMs = -1;
    qint64 shownMs = -1;
    qint64 previewsMs = -1;
    qint64 scanMs = -1;
    qint64 firstThumbnailMs = -1;
    qint64 batchMs = -1;
    const auto note = [&](const char *what, long long value) {
        if (trace)
            std::fprintf(stderr, "%7lld ms  %s %lld\n", static_cast<long long>(clock.elapsed()), what, value);
    };
    quint64 importTask = 0;
    quint64 previewTask = 0;
    int imported = 0;
    bool failed = false;
    PhotoIds shown;
    QSet<PhotoId> waiting;
    QEventLoop loop;
    const auto checkDone = [&] {
        if (previewsMs >= 0 && screenMs >= 0)
            loop.quit();
    };

    // The grid: its first cells ask for their thumbnails as the photos come.
    QObject::connect(importer, &pk::services::ImportService::photosImported, &loop, [&](const PhotoIds &ids) {
        if (shownMs < 0)
            shownMs = clock.elapsed();
        note("photos announced", ids.size());
        // Like the grid's model, the cells' records come in one read, and
        // each cell asks for its record's thumbnail.
        const PhotoIds cells = ids.mid(0, std::max<qsizetype>(0, screen - shown.size()));
        for (const pk::catalog::PhotoRecord &record : workspace->catalog()->photos(cells)) {
            if (record.id == 0)
                continue;
            shown.append(record.id);
            waiting.insert(record.id);
            if (!previews->requestThumbnail(record).isNull())
                waiting.remove(record.id);
        }
        note("thumbnails waited for", waiting.size());
        if (waiting.isEmpty() && shown.size() >= screen && screenMs < 0)
            screenMs = clock.elapsed();
    });
    QObject::connect(previews, &pk::services::PreviewCache::thumbnailReady, &loop, [&](PhotoId id, const QImage &) {
        if (waiting.contains(id)) {
            if (firstThumbnailMs < 0)
                firstThumbnailMs = clock.elapsed();
            note("thumbnail of photo", id);
        }
        if (waiting.remove(id) && waiting.isEmpty() && screenMs < 0) {
            screenMs = clock.elapsed();
            note("first screen complete, cells", shown.size());
            checkDone();
        }
    });
    QObject::connect(tasks, &pk::services::TaskManager::taskAdded, &loop,
                     [&](const pk::services::TaskInfo &task) {
                         if (importTask != 0 && task.id != importTask && previewTask == 0) {
                             previewTask = task.id;
                             batchMs = clock.elapsed();
                             note("batch of previews added, task", static_cast<long long>(task.id));
                         }
                     });
    QObject::connect(tasks, &pk::services::TaskManager::taskFinished, &loop,
                     [&](const pk::services::TaskInfo &task) {
                         if (task.id != previewTask || previewTask == 0)
                             return;
                         failed = task.state != pk::services::TaskState::Succeeded;
                         previewsMs = clock.elapsed();
                         note("batch of previews ended, failed", failed ? 1 : 0);
                         if (failed)
                             loop.quit();
                         checkDone();
                     });
    QObject::connect(importer, &pk::services::ImportService::importFinished, &loop,
                     [&](const pk::services::ImportReport &report) {
                         importMs = clock.elapsed();
                         note("import finished, photos", report.photos.size());
                         imported = int(report.photos.size());
                         if (imported == 0 || previewTask == 0) {
                             failed = true;
                             loop.quit();
                         }
                         // A screen larger than the import is full with every photo.
                         if (shown.size() < screen && waiting.isEmpty() && screenMs < 0)
                             screenMs = clock.elapsed();
                         checkDone();
                     });

    pk::services::ScanOptions scan;
    scan.findDuplicates = false;
    const QList<pk::services::ImportCandidate> candidates =
        pk::services::ImportService::scanNow({folder}, scan, workspace->catalog(), nullptr, {});
    scanMs = clock.elapsed();
    note("scan found", candidates.size());
    pk::services::ImportOptions options;
    options.mode = 0;
    options.skipDuplicates = false;
    options.useSidecars = false;
    options.buildPreviews = true;
    options.standardPreviews = true;
    const pk::services::OpResult started = importer->importCandidates(candidates, options);
    if (started.code != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        return 1;
    }
    importTask = started.taskId;
    loop.exec();
    if (failed) {
        std::fprintf(stderr, "the import or its previews failed (%d photos imported)\n", imported);
        return 1;
    }
    std::printf("import_ms %lld first_screen_ms %lld previews_ms %lld photos %d first_photos_ms %lld scan_ms %lld "
                "first_thumbnail_ms %lld batch_ms %lld\n",
                importMs, screenMs, previewsMs, imported, shownMs, scanMs, firstThumbnailMs, batchMs);
    workspace->close();
    return 0;
}
