// The Library's right-hand panels on a generated catalog of 100,000 photos
// with 5,000 keywords: the metadata refresh over 500 targets (with the
// develop-settings read of each for its cropped size), the keyword list's
// rebuild and its check states over 500 targets, the keywording refresh over
// 500 targets, and the histogram's 512 x 512 render of a 24 MP JPEG.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "services/photolistmodel.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/histogrampanel.h"
#include "ui/library/keywordingpanel.h"
#include "ui/library/keywordlistpanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/metadatapanel.h"
#include "ui/shell/imodule.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using pk::services::PhotoListModel;
using pk::services::Workspace;

namespace {

constexpr int kPhotoCount = 100000;
// trimKeywords() cuts the generated catalog down to this count. It only deletes, so a catalog that
// starts with fewer keywords keeps what it has.
constexpr int kKeywordCount = 5000;
constexpr int kTargets = 500;
constexpr int kJpegWidth = 6000;
constexpr int kJpegHeight = 4000;

// Made on the first call, which main() makes before the application object exists. As a
// function-local static it is removed after main() has returned, so the folder outlives the open
// catalog inside it.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Members are declared in the order they depend on each other: the panels take the core, and the
// core's context points at the list and the workspace. Destruction runs in reverse, so an early
// return from main() also drops the users before what they use. Keep a new member below whatever
// it points to.
struct Panels
{
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<PhotoListModel> list;
    std::unique_ptr<pk::ui::LibraryCore> core;
    std::unique_ptr<pk::ui::MetadataPanel> metadata;
    std::unique_ptr<pk::ui::KeywordListPanel> keywordList;
    std::unique_ptr<pk::ui::KeywordingPanel> keywording;
    std::unique_ptr<pk::ui::HistogramPanel> histogram;
    pk::catalog::PhotoIds targets;
    pk::catalog::PhotoId bigJpeg = 0;
};

// Points at main()'s local state, and only while the benchmarks run. The benchmarks use it without
// a null check, so it has to be set before runBenchmarks().
Panels *panels = nullptr;

// Each benchmark over the targets calls this first, because BM_HistogramRender24MP leaves a single
// photo selected and the benchmarks must not depend on their order. The first target becomes the
// active photo, so the list must not be empty.
void selectTargets()
{
    panels->workspace->selectionModel()->setSelection(panels->targets, panels->targets.first());
    panels->core->setViewMode(pk::ui::ViewMode::Grid);
}

void BM_MetadataRefresh500(benchmark::State &state)
{
    selectTargets();
    for (auto _ : state)
        panels->metadata->refresh();
    // Asked of the core instead of using kTargets, so the report shows how many photos the refresh
    // really covered.
    state.counters["targets"] = double(panels->core->targetPhotos().size());
}
BENCHMARK(BM_MetadataRefresh500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeywordListRebuild(benchmark::State &state)
{
    selectTargets();
    for (auto _ : state)
        panels->keywordList->rebuild();
    state.counters["keywords"] = double(panels->workspace->catalog()->keywordCount());
}
BENCHMARK(BM_KeywordListRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The catalog read a rebuild starts with, as the yardstick of the rebuild.
void BM_CatalogKeywords(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(panels->workspace->catalog()->keywords());
}
BENCHMARK(BM_CatalogKeywords)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the check states alone: updateChecks() runs repeatedly with no rebuild() between the
// calls.
void BM_KeywordListChecks500(benchmark::State &state)
{
    selectTargets();
    for (auto _ : state)
        panels->keywordList->updateChecks();
}
BENCHMARK(BM_KeywordListChecks500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeywordingRefresh500(benchmark::State &state)
{
    selectTargets();
    for (auto _ : state)
        panels->keywording->refresh();
    state.counters["suggestions"] = double(panels->keywording->suggestions().size());
}
BENCHMARK(BM_KeywordingRefresh500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel's own request, from the refresh to the histogram's arrival.
void BM_HistogramRender24MP(benchmark::State &state)
{
    // Replaces the 500 selected targets by the one large photo, before the timed loop starts.
    panels->workspace->selectionModel()->select(panels->bigJpeg);
    pk::services::RenderService *service = panels->workspace->renderService();
    int failures = 0;
    for (auto _ : state) {
        // The loop is also the context object of both connections below, so neither can fire into
        // a later iteration once it is gone.
        QEventLoop loop;
        const QMetaObject::Connection done = QObject::connect(
            service, &pk::services::RenderService::renderFinished, &loop,
            [&loop, &failures](const pk::services::RenderResult &result) {
                // The service announces the renders of every requester through this one signal;
                // the tag picks out the histogram's.
                if (result.tag != QLatin1String("library-histogram"))
                    return;
                // An invalid result still ends the wait, so a failed render shows up in the
                // counter and does not hold the run until the timeout.
                if (!result.isValid())
                    ++failures;
                loop.quit();
            });
        // Bounds the iteration to a minute if no result with the tag arrives.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        panels->histogram->refresh();
        loop.exec();
        QObject::disconnect(done);
    }
    state.counters["failures"] = failures;
}
BENCHMARK(BM_HistogramRender24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the first keywords and drops the rest with their assignments. The
// generator's parents all sit among the first keywords, so the tree stays whole.
bool trimKeywords(const QString &path, QString *error)
{
    pk::test::CatalogFiller fill(path);
    // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no limit. With 5000
    // this yields the ids from the 5001st lowest on, and nothing if there are no more than 5000
    // keywords.
    const QString beyond = QStringLiteral("SELECT id FROM keywords ORDER BY id LIMIT -1 OFFSET %1").arg(kKeywordCount);
    // The assignments have to go first: the subquery reads the keywords table, so once the surplus
    // keywords were deleted it would find no ids and the assignments would stay behind.
    fill.exec(QStringLiteral("DELETE FROM photo_keywords WHERE keyword_id IN (%1)").arg(beyond));
    fill.exec(QStringLiteral("DELETE FROM keywords WHERE id IN (%1)").arg(beyond));
    if (!fill.ok())
        *error = fill.error();
    return fill.ok();
}

// A picture with gradients and fine texture, so it compresses like a photo.
bool writeJpeg(const QString &path)
{
    // RGB32 stores each pixel as one 32-bit QRgb, which is what allows a scan line to be written
    // through the cast pointer.
    QImage image(kJpegWidth, kJpegHeight, QImage::Format_RGB32);
    for (int y = 0; y < kJpegHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Runs from 0 in the top row to 254 in the last: 3999 * 255 / 4000 = 254 in integer
        // division.
        const int g = y * 255 / kJpegHeight;
        // Red runs from 0 to 254 across the row. The texture in blue adds at most 31 * 3 = 93 to
        // at most 127 from the gradient, so blue peaks at 220 and the mask never wraps it.
        for (int x = 0; x < kJpegWidth; ++x)
            line[x] = qRgb(x * 255 / kJpegWidth, g, (((x ^ y) & 31) * 3 + g / 2) & 255);
    }
    return image.save(path, "JPG", 90);
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables are read when the application starts up, so they are set before it is
    // constructed. A platform chosen in the environment wins over the offscreen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Library keeps its state in the settings: keep them in the scratch folder.
    qputenv("XDG_CONFIG_HOME", scratch().filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    const QString path = scratch().filePath(QStringLiteral("Panels.pkcat"));
    // The catalog is generated and trimmed while no workspace has it open. If generating fails,
    // trimKeywords() is skipped and its error string stays empty in the message.
    const pk::test::GeneratedLibrary generated = pk::test::generateLibrary(path, kPhotoCount);
    QString error;
    if (!generated.ok || !trimKeywords(path, &error)) {
        std::fprintf(stderr, "generating the catalog failed: %s %s\n", qPrintable(generated.error), qPrintable(error));
        return 1;
    }
    // Declared after the application object, so it is destroyed first on every way out, as widgets
    // need.
    Panels state;
    state.workspace = Workspace::open(path, &error);
    if (!state.workspace) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
        return 1;
    }
    pk::catalog::Catalog *catalog = state.workspace->catalog();

    const QString folder = scratch().filePath(QStringLiteral("big"));
    QDir().mkpath(folder);
    if (!writeJpeg(QDir(folder).filePath(QStringLiteral("big.jpg")))) {
        std::fprintf(stderr, "writing the JPEG failed\n");
        return 1;
    }
    // The photo is entered directly and not imported, so its type and size are filled in by hand
    // and must match the file written above.
    pk::catalog::PhotoRecord big;
    big.folderId = catalog->ensureFolder(folder);
    big.fileName = QStringLiteral("big.jpg");
    big.fileType = QStringLiteral("JPG");
    big.width = kJpegWidth;
    big.height = kJpegHeight;
    state.bigJpeg = catalog->addPhoto(big);

    state.list = std::make_unique<PhotoListModel>(catalog);
    state.list->setQuery(pk::catalog::Query());
    pk::ui::ModuleContext context;
    context.workspace = state.workspace.get();
    context.photoList = state.list.get();
    state.core = std::make_unique<pk::ui::LibraryCore>();
    state.core->setContext(context);
    // 500 photos spread over the catalog, so their keywords differ.
    const pk::catalog::PhotoIds all = state.list->ids();
    // Multiplying before dividing spaces the picks evenly: with 100,000 ids they are the indexes
    // 0, 200, 400 up to 99,800. The result stays below the size for any list that is not empty.
    for (int i = 0; i < kTargets; ++i)
        state.targets << all.at(qsizetype(i) * all.size() / kTargets);
    state.workspace->selectionModel()->setSelection(state.targets, state.targets.first());

    state.metadata = std::make_unique<pk::ui::MetadataPanel>(state.core.get());
    state.keywordList = std::make_unique<pk::ui::KeywordListPanel>(state.core.get());
    state.keywording = std::make_unique<pk::ui::KeywordingPanel>(state.core.get());
    state.histogram = std::make_unique<pk::ui::HistogramPanel>(state.core.get());
    // Fixed sizes keep the layout work the same from run to run.
    state.metadata->resize(320, 700);
    state.keywordList->resize(320, 400);
    state.keywording->resize(320, 300);
    state.histogram->resize(320, 200);
    state.histogram->show();
    // Handles the events of showing the histogram now, so that they do not fall into the first
    // timing.
    QCoreApplication::processEvents();
    panels = &state;

    const int result = pk::bench::runBenchmarks(argc, argv);
    // Taken down in reverse order of construction. The workspace is closed only after the panels,
    // the core and the list that work on it are gone.
    panels = nullptr;
    state.histogram.reset();
    state.keywording.reset();
    state.keywordList.reset();
    state.metadata.reset();
    state.core.reset();
    state.list.reset();
    state.workspace->close(false);
    return result;
}
