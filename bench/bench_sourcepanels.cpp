// The Library's source panels and the filmstrip header on a generated
// catalog of 500,000 photos in about 5,000 folders: the folders panel's
// rebuild, the catalog panel's four counts, the filmstrip's unfiltered
// total (counted once per filter change) and its header refresh on a
// selection change, which counts nothing.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/catalogpanel.h"
#include "ui/library/filmstrip.h"
#include "ui/library/folderspanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using pk::services::PhotoListModel;
using pk::services::Workspace;

namespace {

constexpr int kPhotoCount = 500000;
constexpr int kPhotosPerFolder = 100;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

struct Panels
{
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<PhotoListModel> list;
    std::unique_ptr<pk::ui::LibraryCore> core;
    std::unique_ptr<pk::ui::FoldersPanel> folders;
    std::unique_ptr<pk::ui::CatalogPanel> catalog;
    std::unique_ptr<pk::ui::FilmstripWidget> filmstrip;
};

Panels *panels = nullptr;

void BM_FoldersRebuild(benchmark::State &state)
{
    for (auto _ : state)
        panels->folders->rebuild();
    state.counters["folders"] = double(panels->workspace->catalog()->folders().size());
}
BENCHMARK(BM_FoldersRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatalogCounts(benchmark::State &state)
{
    for (auto _ : state)
        panels->catalog->refreshCounts();
}
BENCHMARK(BM_CatalogCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of the query's settings forgets the total; the header refresh
// that follows counts it once.
void BM_FilmstripUnfilteredTotal(benchmark::State &state)
{
    pk::ui::LibraryQuery *query = pk::ui::LibraryQuery::forModel(panels->list.get());
    int turn = 0;
    for (auto _ : state)
        query->setSourceName(QStringLiteral("All Photographs %1").arg(++turn % 2));
}
BENCHMARK(BM_FilmstripUnfilteredTotal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilmstripSelectionHeader(benchmark::State &state)
{
    pk::services::SelectionModel *selection = panels->workspace->selectionModel();
    const pk::catalog::PhotoIds ids = panels->list->ids().mid(0, 3);
    int turn = 0;
    for (auto _ : state) {
        const pk::catalog::PhotoIds chosen = ids.mid(0, 1 + (++turn % 3));
        selection->setSelection(chosen, chosen.first());
    }
}
BENCHMARK(BM_FilmstripSelectionHeader)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Library keeps its state in the settings: keep them in the scratch folder.
    qputenv("XDG_CONFIG_HOME", scratch().filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    const QString path = scratch().filePath(QStringLiteral("Sources.pkcat"));
    const pk::test::GeneratedLibrary generated = pk::test::generateLibrary(path, kPhotoCount, 1, kPhotosPerFolder);
    if (!generated.ok) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(generated.error));
        return 1;
    }
    Panels state;
    QString error;
    state.workspace = Workspace::open(path, &error);
    if (!state.workspace) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
        return 1;
    }
    state.list = std::make_unique<PhotoListModel>(state.workspace->catalog());
    state.list->setQuery(pk::catalog::Query());
    pk::ui::ModuleContext context;
    context.workspace = state.workspace.get();
    context.photoList = state.list.get();
    state.core = std::make_unique<pk::ui::LibraryCore>();
    state.core->setContext(context);
    state.folders = std::make_unique<pk::ui::FoldersPanel>(state.core.get());
    state.catalog = std::make_unique<pk::ui::CatalogPanel>(state.core.get());
    state.filmstrip = std::make_unique<pk::ui::FilmstripWidget>();
    state.filmstrip->resize(1600, 132);
    state.filmstrip->show();
    state.filmstrip->setContext(context);
    // A filter that keeps the picked photos: the header shows "n of total".
    pk::ui::AttributeFilter picked;
    picked.pick = true;
    pk::ui::LibraryQuery::forModel(state.list.get())->setAttributeFilter(picked);
    QCoreApplication::processEvents();
    panels = &state;

    const int result = pk::bench::runBenchmarks(argc, argv);
    panels = nullptr;
    state.filmstrip.reset();
    state.catalog.reset();
    state.folders.reset();
    state.core.reset();
    state.list.reset();
    state.workspace->close(false);
    return result;
}
