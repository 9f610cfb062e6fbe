// Speed of the output modules' shared base and of the Print module: the
// photo source over a large filmstrip and selection, the flagged source,
// rebuilding a template browser of 500 templates, painting the print preview
// of a 5 x 8 contact sheet from cached images (plain, and with rulers and
// dimension labels), and a relayout with control syncing over 1,000 photos.
// The page walk counts the preview renders asked against the distinct
// (photo, size) needs, which must be equal: no photo is asked twice for the
// same size.
#include "benchmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/jsonpresetstore.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/output/outputmodule.h"
#include "ui/output/templatebrowser.h"
#include "ui/print/printmodule.h"
#include "ui/print/printpreviewwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QAction>
#include <QSet>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// A workspace over a new catalog of count photos (every third one picked)
// and a photo list over all of them.
struct BenchWorkspace
{
    // Builds the catalog in a temporary folder. If it cannot be created, the error is printed and
    // workspace and list stay null and ids stays empty.
    explicit BenchWorkspace(int count)
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Bench.pkcat")), &error);
        if (!workspace) {
            std::fprintf(stderr, "workspace: %s\n", qPrintable(error));
            return;
        }
        // The photos are catalog rows only: no image file is written here, so the width, height
        // and type below are simply what the records claim.
        const qint64 folder = workspace->catalog()->ensureFolder(dir.filePath(QStringLiteral("shoot")));
        QList<pk::catalog::PhotoRecord> records;
        records.reserve(count);
        const QDateTime start(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            // Padding to six digits makes name order equal index order: photo 42 becomes
            // IMG_000042.jpg.
            record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("JPG");
            record.width = 6000;
            record.height = 4000;
            // The remainder decides the flag: 0 is picked, 1 rejected, 2 unflagged. At 20,000
            // photos that makes 6,667 picked, 6,667 rejected and 6,666 unflagged.
            record.flag = i % 3 == 0 ? pk::catalog::Flag::Picked
                          : (i % 3 == 1 ? pk::catalog::Flag::Rejected : pk::catalog::Flag::Unflagged);
            // One second apart, so no two photos share a capture time and time order agrees with
            // index order.
            record.captureTime = start.addSecs(i);
            records << record;
        }
        // The benchmarks use ids by position, taking ids.at(i) as the photo made from record i.
        ids = workspace->catalog()->addPhotos(records);
        list = std::make_unique<pk::services::PhotoListModel>(workspace->catalog(), workspace->previewCache());
        list->setQuery(pk::catalog::Query());
    }
    ~BenchWorkspace()
    {
        // The list was built on the workspace's catalog and preview cache, so it has to go before
        // the workspace is closed.
        list.reset();
        if (workspace)
            workspace->close(false);
    }
    // The context carries plain pointers and owns nothing, so it must not be used after this
    // struct is gone.
    pk::ui::ModuleContext context()
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        return c;
    }

    // Declared first so that it is destroyed last: the folder holding the catalog file is removed
    // only after the workspace has been released.
    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    pk::catalog::PhotoIds ids;
};

// Returns one workspace per photo count, built on first request and then reused. The library may
// call a benchmark function several times while it looks for an iteration count, and a rebuild
// each time would be slow. Benchmarks asking for the same count also share its selection, so each
// one that depends on the selection must set or clear it first.
BenchWorkspace *sharedWorkspace(int count)
{
    static std::map<int, std::unique_ptr<BenchWorkspace>> made;
    std::unique_ptr<BenchWorkspace> &slot = made[count];
    if (!slot)
        slot = std::make_unique<BenchWorkspace>(count);
    return slot.get();
}

void BM_PhotosForSelection(benchmark::State &state)
{
    BenchWorkspace *ws = sharedWorkspace(50000);
    pk::catalog::PhotoIds selected;
    // Every other photo of the first 40,000, in reverse, so the result must
    // follow the filmstrip's order.
    for (int i = 39998; i >= 0; i -= 2)
        selected << ws->ids.at(i);
    // Selects 20,000 photos, the even indexes from 39,998 down to 0; the second argument is photo
    // 39,998.
    ws->workspace->selectionModel()->setSelection(selected, selected.first());
    const pk::ui::ModuleContext context = ws->context();
    for (auto _ : state) {
        // The second argument chooses the photo source: 0 here for the selection, 2 in
        // BM_PhotosForFlagged for the flagged photos.
        const QList<pk::catalog::PhotoId> photos = pk::ui::OutputModule::photosFor(context, 0);
        // Uses the result, so the compiler cannot drop the measured call.
        benchmark::DoNotOptimize(photos.size());
    }
    state.counters["filmstrip"] = double(ws->list->ids().size());
    state.counters["selected"] = double(selected.size());
}
BENCHMARK(BM_PhotosForSelection)->Unit(benchmark::kMillisecond);

void BM_PhotosForFlagged(benchmark::State &state)
{
    BenchWorkspace *ws = sharedWorkspace(20000);
    const pk::ui::ModuleContext context = ws->context();
    for (auto _ : state) {
        const QList<pk::catalog::PhotoId> photos = pk::ui::OutputModule::photosFor(context, 2);
        benchmark::DoNotOptimize(photos.size());
    }
    state.counters["filmstrip"] = double(ws->list->ids().size());
}
BENCHMARK(BM_PhotosForFlagged)->Unit(benchmark::kMillisecond);

void BM_TemplateBrowserRebuild(benchmark::State &state)
{
    QTemporaryDir dir;
    pk::services::JsonPresetStore store(dir.path(), QStringLiteral("pkbench"), QStringLiteral("bench"));
    QList<pk::services::Preset> presets;
    for (int i = 0; i < 500; ++i) {
        pk::services::Preset p;
        p.id = QStringLiteral("builtin.bench.%1").arg(i);
        // Integer division makes ten groups of fifty: templates 0 to 49 fall in Group 0, and
        // template 250 is the first of Group 5.
        p.group = QStringLiteral("Group %1").arg(i / 50);
        p.name = QStringLiteral("Template %1").arg(i);
        presets << p;
    }
    store.setBuiltins(presets);
    pk::ui::TemplateBrowser browser;
    // The browser is given a pointer to the store, which is declared earlier and therefore
    // outlives it.
    browser.setStore(&store);
    browser.setCurrentTemplate(QStringLiteral("builtin.bench.250"));
    for (auto _ : state)
        browser.rebuild();
}
BENCHMARK(BM_TemplateBrowserRebuild)->Unit(benchmark::kMillisecond);

// Shared body of the two paint benchmarks. Only the guides differ between them, so the gap between
// their times is the cost of rulers and dimension labels.
void paintPreview(benchmark::State &state, bool extras)
{
    pk::services::PrintSettings settings;
    settings.style = pk::services::PrintSettings::ContactSheet;
    settings.columns = 5;
    settings.rows = 8;
    settings.showCaption = true;
    // The page is A4 portrait in points, and 40 photos fill its 5 x 8 cells exactly, giving one
    // full page.
    const pk::services::PrintLayout layout(settings, QSizeF(595, 842), 40);
    QList<QImage> cache;
    for (int i = 0; i < 40; ++i) {
        QImage image(180, 120, QImage::Format_RGB32);
        // The hue must stay below 360; the last image reaches 39 * 9 = 351.
        image.fill(QColor::fromHsv(i * 9, 180, 200));
        cache << image;
    }
    QStringList captions;
    for (int i = 0; i < 40; ++i)
        captions << QStringLiteral("IMG_%1.jpg").arg(i);
    pk::ui::PrintPreviewWidget preview;
    preview.resize(1200, 900);
    preview.setPrintLayout(layout, captions);
    // The provider ignores the wanted size and hands back a ready image, so only painting is
    // timed. It captures the cache by reference, which works because the cache is declared before
    // the preview and outlives it.
    preview.setImageProvider([&cache](int index, const QSize &) { return cache.value(index); });
    pk::ui::PrintPreviewWidget::Guides guides;
    guides.rulers = extras;
    guides.dimensions = extras;
    preview.setGuides(guides);
    preview.setUnits(1);
    QImage target(preview.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Draws the widget straight into the image, so it need not be shown and no event loop has
        // to run.
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_PreviewPaintContactSheet(benchmark::State &state)
{
    paintPreview(state, false);
}
BENCHMARK(BM_PreviewPaintContactSheet)->Unit(benchmark::kMillisecond);

void BM_PreviewPaintRulersAndLabels(benchmark::State &state)
{
    paintPreview(state, true);
}
BENCHMARK(BM_PreviewPaintRulersAndLabels)->Unit(benchmark::kMillisecond);

void BM_RelayoutAndSync(benchmark::State &state)
{
    BenchWorkspace *ws = sharedWorkspace(1000);
    // BM_PreviewRequestsOnAWalk selects 100 photos in this same workspace; without the clear, the
    // result would depend on which benchmark ran first.
    ws->workspace->selectionModel()->clear();
    pk::ui::PrintModule module;
    module.setContext(ws->context());
    pk::services::PrintSettings sheet;
    sheet.style = pk::services::PrintSettings::ContactSheet;
    sheet.columns = 4;
    sheet.rows = 5;
    sheet.showCaption = true;
    module.setSettings(sheet);
    for (auto _ : state) {
        module.relayout();
        module.syncControls();
    }
    state.counters["photos"] = double(module.pagePhotos().size());
    // At 4 x 5 cells a page holds 20 photos, so 1,000 photos should report 50 pages.
    state.counters["pages"] = double(module.printLayout().pages.size());
    // The shared workspace lives on for later runs, so the module lets go of it before being
    // destroyed.
    module.setContext(pk::ui::ModuleContext());
}
BENCHMARK(BM_RelayoutAndSync)->Unit(benchmark::kMillisecond);

// A zoom and page walk over a 4 x 5 sheet of 100 photos: the renders asked
// against the distinct needs met on the way.
void BM_PreviewRequestsOnAWalk(benchmark::State &state)
{
    BenchWorkspace *ws = sharedWorkspace(1000);
    ws->workspace->selectionModel()->setSelection(ws->ids.mid(0, 100), ws->ids.first());
    for (auto _ : state) {
        // A new module for the walk, so its request count holds nothing from an earlier one.
        pk::ui::PrintModule module;
        module.preview()->resize(900, 700);
        module.setContext(ws->context());
        pk::services::PrintSettings sheet;
        sheet.style = pk::services::PrintSettings::ContactSheet;
        sheet.columns = 4;
        sheet.rows = 5;
        module.setSettings(sheet);
        module.activate();
        // A set, so a photo met again at the same long edge counts once, while a second long edge
        // for it counts as another need.
        QSet<QPair<pk::catalog::PhotoId, int>> needs;
        int requests = module.previewRequestCount();
        const auto walk = [&] {
            for (int page = 0; page < module.printLayout().pages.size(); ++page) {
                module.showPage(page);
                // Must come before the needs are read below, so that requestedLongEdge() reflects
                // this page at the current zoom.
                module.refreshPreviewImages();
                for (const int index : module.printLayout().photosOnPage(page)) {
                    // photosOnPage() yields positions in the module's photo list, not photo ids.
                    const pk::catalog::PhotoId id = module.pagePhotos().at(index);
                    needs.insert({id, module.requestedLongEdge(id)});
                }
            }
        };
        walk();
        module.action(QStringLiteral("zoomActual"))->trigger();
        walk();
        // The third walk goes over the pages again after the zoom has changed. A photo asked again
        // at a size already met would raise requests but not distinctNeeds, and the two counters
        // would part.
        module.action(QStringLiteral("zoomFit"))->trigger();
        walk();
        requests = module.previewRequestCount();
        module.deactivate();
        module.setContext(pk::ui::ModuleContext());
        state.counters["requests"] = double(requests);
        state.counters["distinctNeeds"] = double(needs.size());
    }
}
// One iteration is enough: the counters describe a single walk and matter more than the time.
BENCHMARK(BM_PreviewRequestsOnAWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which reads it to load the platform plugin.
    // A value already in the environment is kept, so the benchmarks can also run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
