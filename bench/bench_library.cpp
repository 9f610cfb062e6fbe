// The Library query and controller on a generated catalog of 500,000
// photos: an attribute filter until the list has its new rows, an apply that
// leaves the catalog query as it is, selecting 50,000 rejected photos, and a
// catalog switch that restores the saved Library state. On a generated
// catalog of 20,000 photos: rating, the Quick Collection and removing a
// keyword on 10,000 selected photos, and synchronising keywords to 1,000.
// The Library module on the big catalog, shown with every panel as in the
// window: a catalog switch with its view state and rebinding (and, apart,
// the time until every shown panel has the new catalog's rows and counts),
// and the switch from the grid to the loupe; the two longest panel reads of
// the switch apart.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/collectioncounts.h"
#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/catalogpanel.h"
#include "ui/library/collectionspanel.h"
#include "ui/library/folderspanel.h"
#include "ui/library/keywordlistpanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryprompts.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarymodule.h"
#include "ui/library/photogridview.h"
#include "ui/shell/imodule.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using pk::services::PhotoListModel;
using pk::services::Workspace;
using pk::ui::LibraryCore;
using pk::ui::LibraryQuery;

namespace {

constexpr int kPhotoCount = 500000;
constexpr int kRejected = 50000;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The open big catalog with the window's photo list over it.
struct Library
{
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<PhotoListModel> list;
    pk::test::GeneratedLibrary generated;

    pk::ui::ModuleContext context() const
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        return c;
    }
};

Library *big = nullptr;
Library *small = nullptr;
Library *commands = nullptr;

// A controller over the commands catalog in the grid with the first n
// listed photos selected, the first of them active.
std::unique_ptr<LibraryCore> selectFirst(int n)
{
    auto core = std::make_unique<LibraryCore>();
    core->setContext(commands->context());
    core->setViewMode(pk::ui::ViewMode::Grid);
    const pk::catalog::PhotoIds ids = commands->list->ids().mid(0, n);
    commands->workspace->selectionModel()->setSelection(ids, ids.first());
    return core;
}

// The module's centre, top bar and both columns in one shown window, every
// section expanded, as the window program lays them out.
struct ShownModule
{
    pk::ui::LibraryModule module{nullptr};
    QWidget host;

    ShownModule()
    {
        auto *rows = new QVBoxLayout(&host);
        rows->addWidget(module.topBar());
        auto *columns = new QHBoxLayout;
        columns->addWidget(module.leftPanel());
        columns->addWidget(module.centerWidget(), 1);
        columns->addWidget(module.rightPanel());
        rows->addLayout(columns, 1);
        host.resize(1600, 1000);
        host.show();
    }
    ~ShownModule()
    {
        // The module deletes only what no window took: hand the widgets back.
        for (QWidget *widget : {module.topBar(), module.leftPanel(), module.centerWidget(), module.rightPanel()})
            widget->setParent(nullptr);
    }

    bool panelsPending() const
    {
        const auto *catalogPanel = host.findChild<pk::ui::CatalogPanel *>();
        const auto *folders = host.findChild<pk::ui::FoldersPanel *>();
        const auto *keywords = host.findChild<pk::ui::KeywordListPanel *>();
        const auto *collections = host.findChild<pk::ui::CollectionsPanel *>();
        return catalogPanel->isRefreshPending() || folders->isRebuildPending() || keywords->isRebuildPending()
            || collections->isCountPending();
    }
    // The wall time, from since, at which each panel last stopped being
    // pending: catalog, folders, keywords, collections.
    struct PanelTimes
    {
        double ms[4] = {0, 0, 0, 0};
    };
    PanelTimes settleTimed(const QElapsedTimer &since) const
    {
        const auto *catalogPanel = host.findChild<pk::ui::CatalogPanel *>();
        const auto *folders = host.findChild<pk::ui::FoldersPanel *>();
        const auto *keywords = host.findChild<pk::ui::KeywordListPanel *>();
        const auto *collections = host.findChild<pk::ui::CollectionsPanel *>();
        PanelTimes times;
        const auto note = [&] {
            const bool pending[4] = {catalogPanel->isRefreshPending(), folders->isRebuildPending(),
                                     keywords->isRebuildPending(), collections->isCountPending()};
            const double now = double(since.nsecsElapsed()) / 1e6;
            for (int i = 0; i < 4; ++i) {
                if (pending[i])
                    times.ms[i] = now;
            }
            return pending[0] || pending[1] || pending[2] || pending[3];
        };
        while (note())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return times;
    }
    // Runs the event loop until every shown panel has its rows and counts,
    // then waits until the rows a panel left behind are freed (on the pool
    // threads), which a switch right after would otherwise share its
    // processor with.
    void settle() const
    {
        while (panelsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QThreadPool::globalInstance()->waitForDone();
    }
};

std::unique_ptr<Library> openLibrary(const QString &name, int photos)
{
    auto library = std::make_unique<Library>();
    const QString path = scratch().filePath(name);
    library->generated = pk::test::generateLibrary(path, photos);
    if (!library->generated.ok) {
        std::fprintf(stderr, "generating %s failed: %s\n", qPrintable(name), qPrintable(library->generated.error));
        return nullptr;
    }
    QString error;
    library->workspace = Workspace::open(path, &error);
    if (!library->workspace) {
        std::fprintf(stderr, "opening %s failed: %s\n", qPrintable(name), qPrintable(error));
        return nullptr;
    }
    library->list = std::make_unique<PhotoListModel>(library->workspace->catalog());
    library->list->setQuery(pk::catalog::Query());
    return library;
}

// Rating at least 4 against no filter: each timed call runs the catalog
// query of the new filter and resets the list with its rows.
void BM_SetAttributeFilterRating4(benchmark::State &state)
{
    LibraryQuery *query = LibraryQuery::forModel(big->list.get());
    pk::ui::AttributeFilter ratedFour;
    ratedFour.rating = 4;
    for (auto _ : state) {
        state.PauseTiming();
        query->clearFilters();
        state.ResumeTiming();
        query->setAttributeFilter(ratedFour);
    }
    state.counters["rows"] = double(big->list->rowCount());
    query->clearFilters();
}
BENCHMARK(BM_SetAttributeFilterRating4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// The catalog query's JSON is built and compared, and nothing re-runs.
void BM_ApplyUnchanged(benchmark::State &state)
{
    LibraryQuery *query = LibraryQuery::forModel(big->list.get());
    pk::ui::TextFilter text{pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("beach")};
    query->setTextFilter(text);
    int refreshes = 0;
    const auto counting = QObject::connect(big->list.get(), &PhotoListModel::queryRefreshed, [&] { ++refreshes; });
    for (auto _ : state)
        query->apply();
    QObject::disconnect(counting);
    state.counters["queries"] = double(refreshes);
    query->clearFilters();
}
BENCHMARK(BM_ApplyUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SelectRejected50000(benchmark::State &state)
{
    LibraryCore core;
    core.setContext(big->context());
    for (auto _ : state) {
        state.PauseTiming();
        big->workspace->selectionModel()->clear();
        state.ResumeTiming();
        core.selectByFlag(-1);
    }
    state.counters["selected"] = double(big->workspace->selectionModel()->count());
}
BENCHMARK(BM_SelectRejected50000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// From the small catalog back to the big one, whose window list starts
// over with All Photographs (as the window makes a new list for every
// catalog) and whose saved state shows one folder: the save of the small
// catalog's state, the restore, and the catalog queries it runs.
void BM_CatalogSwitchRestore(benchmark::State &state)
{
    LibraryCore core;
    core.setContext(big->context());
    core.showFolder(big->generated.rootFolder);
    core.setViewMode(pk::ui::ViewMode::Loupe);
    int refreshes = 0;
    int switches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        core.setContext(small->context());
        big->list->setQuery(pk::catalog::Query());
        const auto counting = QObject::connect(big->list.get(), &PhotoListModel::queryRefreshed, [&] { ++refreshes; });
        state.ResumeTiming();
        core.setContext(big->context());
        state.PauseTiming();
        QObject::disconnect(counting);
        ++switches;
        state.ResumeTiming();
    }
    state.counters["queries_per_switch"] = double(refreshes) / double(qMax(switches, 1));
    state.counters["rows"] = double(big->list->rowCount());
    core.showAllPhotographs();
}
BENCHMARK(BM_CatalogSwitchRestore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// The same switch through the Library module, shown with every panel: its
// view state is saved for the catalog being left, the controller takes the
// context, the grid is rebound and the big catalog's view state restored,
// and every panel takes the switch. The panels' counts and record lists
// are read in the background; "panels_ready_ms" is the wall time from the
// switch until every shown panel shows the big catalog's rows and counts,
// their filling on the GUI thread included; "catalog_ms", "folders_ms",
// "keywords_ms" and "collections_ms" when each panel was last seen busy;
// "longest_gui_turn_ms" the longest the GUI thread did not answer.
void BM_ModuleCatalogSwitch(benchmark::State &state)
{
    ShownModule shown;
    pk::ui::LibraryModule &module = shown.module;
    module.setContext(big->context());
    module.core()->showFolder(big->generated.rootFolder);
    module.activate();
    shown.settle();
    int refreshes = 0;
    int switches = 0;
    double readyMs = 0;
    double panelMs[4] = {0, 0, 0, 0};
    double longestTurnMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        module.setContext(small->context());
        shown.settle();
        big->list->setQuery(pk::catalog::Query());
        const auto counting = QObject::connect(big->list.get(), &PhotoListModel::queryRefreshed, [&] { ++refreshes; });
        QElapsedTimer ready;
        // A 1 ms timer's longest gap: the longest the GUI thread did not
        // answer, the switch's own call included.
        QTimer ticks;
        ticks.setInterval(1);
        qint64 lastTick = 0;
        double longest = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = ready.nsecsElapsed();
            longest = std::max(longest, double(now - lastTick) / 1e6);
            lastTick = now;
        });
        ticks.start();
        ready.start();
        state.ResumeTiming();
        module.setContext(big->context());
        state.PauseTiming();
        const ShownModule::PanelTimes times = shown.settleTimed(ready);
        ticks.stop();
        longestTurnMs = std::max(longestTurnMs, longest);
        readyMs += double(ready.nsecsElapsed()) / 1e6;
        for (int i = 0; i < 4; ++i)
            panelMs[i] += times.ms[i];
        shown.settle();
        QObject::disconnect(counting);
        ++switches;
        state.ResumeTiming();
    }
    state.counters["queries_per_switch"] = double(refreshes) / double(qMax(switches, 1));
    state.counters["panels_ready_ms"] = readyMs / double(qMax(switches, 1));
    state.counters["longest_gui_turn_ms"] = longestTurnMs;
    // When each panel was last seen pending, from the switch.
    const char *const panelNames[4] = {"catalog_ms", "folders_ms", "keywords_ms", "collections_ms"};
    for (int i = 0; i < 4; ++i)
        state.counters[panelNames[i]] = panelMs[i] / double(qMax(switches, 1));
    module.core()->showAllPhotographs();
    module.deactivate();
    module.setContext(pk::ui::ModuleContext());
}
BENCHMARK(BM_ModuleCatalogSwitch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// The panels' two longest reads of a switch, each on a connection of its
// own as a panel's reader opens it: the big catalog's 100,000 keywords with
// their photo counts, and the counts of its collection sets and smart
// collections (a pass over the photos).
void BM_SwitchReadKeywords(benchmark::State &state)
{
    std::unique_ptr<pk::catalog::Catalog> connection
        = pk::catalog::Catalog::openSecondary(big->workspace->catalog()->path());
    qsizetype keywords = 0;
    for (auto _ : state)
        keywords = connection->keywords().size();
    state.counters["keywords"] = double(keywords);
}
BENCHMARK(BM_SwitchReadKeywords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

void BM_SwitchReadCollectionCounts(benchmark::State &state)
{
    std::unique_ptr<pk::catalog::Catalog> connection
        = pk::catalog::Catalog::openSecondary(big->workspace->catalog()->path());
    QList<pk::catalog::CollectionId> ids;
    for (const pk::catalog::CollectionRecord &record : connection->collections()) {
        if (record.kind == pk::catalog::CollectionKind::Set || record.kind == pk::catalog::CollectionKind::Smart)
            ids.append(record.id);
    }
    qint64 photos = 0;
    for (auto _ : state) {
        photos = 0;
        const QHash<pk::catalog::CollectionId, int> counts = pk::catalog::collectionPhotoCounts(*connection, ids);
        for (int count : counts)
            photos += count;
    }
    state.counters["collections"] = double(ids.size());
    state.counters["photos"] = double(photos);
}
BENCHMARK(BM_SwitchReadCollectionCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// The module's own share of a switch, without the panels' refreshes: the
// view state saved and restored (both columns included), the grid rebound
// to the 500,000-row list and its selection, the view mode shown and the
// check marks set.
void BM_ModuleViewStateAndRebind(benchmark::State &state)
{
    pk::ui::LibraryModule module(nullptr);
    module.setContext(big->context());
    module.activate();
    auto *grid = module.centerWidget()->findChild<pk::ui::PhotoGridView *>(QStringLiteral("libraryGrid"));
    for (auto _ : state) {
        state.PauseTiming();
        grid->setModel(nullptr);
        grid->setSelectionModel(nullptr);
        state.ResumeTiming();
        module.saveViewState();
        grid->setModel(big->list.get());
        grid->setSelectionModel(big->workspace->selectionModel());
        module.restoreViewState();
        module.applyViewMode();
        module.updateActionStates();
    }
    state.counters["rows"] = double(grid->model()->rowCount());
    module.deactivate();
    module.setContext(pk::ui::ModuleContext());
}
BENCHMARK(BM_ModuleViewStateAndRebind)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->UseRealTime();

// Grid to loupe with a photo of the big catalog active: the page switch,
// the views switched on and off and the focus; the preview arrives later
// on the service's threads and is not part of it.
void BM_ModuleGridToLoupe(benchmark::State &state)
{
    pk::ui::LibraryModule module(nullptr);
    module.setContext(big->context());
    module.activate();
    big->workspace->selectionModel()->select(big->list->ids().at(big->list->rowCount() / 2));
    for (auto _ : state) {
        state.PauseTiming();
        module.core()->setViewMode(pk::ui::ViewMode::Grid);
        state.ResumeTiming();
        module.core()->setViewMode(pk::ui::ViewMode::Loupe);
    }
    module.core()->setViewMode(pk::ui::ViewMode::Grid);
    module.deactivate();
    module.setContext(pk::ui::ModuleContext());
}
BENCHMARK(BM_ModuleGridToLoupe)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->UseRealTime();

void BM_RateTargets10000(benchmark::State &state)
{
    std::unique_ptr<LibraryCore> core = selectFirst(10000);
    int rating = 0;
    for (auto _ : state)
        core->rateTargets(rating++ % 2 == 0 ? 3 : 4);
    state.counters["targets"] = double(core->targetPhotos().size());
}
BENCHMARK(BM_RateTargets10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// Alternately adds the 10,000 targets and takes them out again.
void BM_ToggleQuickCollection10000(benchmark::State &state)
{
    std::unique_ptr<LibraryCore> core = selectFirst(10000);
    for (auto _ : state)
        core->toggleQuickCollection();
    state.counters["targets"] = double(core->targetPhotos().size());
}
BENCHMARK(BM_ToggleQuickCollection10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(8)->UseRealTime();

// A keyword on 50 of the 10,000 targets and another of the same name in
// another branch on 50 more; both go in one step.
void BM_RemoveKeyword10000(benchmark::State &state)
{
    std::unique_ptr<LibraryCore> core = selectFirst(10000);
    pk::catalog::Catalog *catalog = commands->workspace->catalog();
    const qint64 one = catalog->ensureKeywordPath(QStringLiteral("Bench|Drop me"));
    const qint64 two = catalog->ensureKeywordPath(QStringLiteral("Other|drop ME"));
    const pk::catalog::PhotoIds targets = core->targetPhotos();
    for (auto _ : state) {
        state.PauseTiming();
        catalog->assignKeyword(targets.mid(100, 50), one);
        catalog->assignKeyword(targets.mid(9000, 50), two);
        state.ResumeTiming();
        core->removeKeyword(QStringLiteral(" drop me "));
    }
    state.counters["left"] = double(catalog->keywordPhotoCount(one, false) + catalog->keywordPhotoCount(two, false));
}
BENCHMARK(BM_RemoveKeyword10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

// The active photo carries 3 keywords; the 1,000 others carry 10 each, of
// which 8 are dropped (one write per keyword) and the 3 assigned.
void BM_SyncMetadataKeywords1000(benchmark::State &state)
{
    std::unique_ptr<LibraryCore> core = selectFirst(1001);
    core->prompts().syncMetadata = [](QWidget *, const pk::ui::Checklist &start) -> std::optional<pk::ui::Checklist> {
        pk::ui::Checklist answer = start;
        answer.checked = {false, false, false, false, false, false, false, true};
        return answer;
    };
    pk::catalog::Catalog *catalog = commands->workspace->catalog();
    QList<qint64> keywords;
    for (int i = 0; i < 11; ++i)
        keywords << catalog->ensureKeywordPath(QStringLiteral("Sync|K%1").arg(i));
    const pk::catalog::PhotoIds targets = core->targetPhotos();
    const pk::catalog::PhotoId active = targets.first();
    const pk::catalog::PhotoIds others = targets.mid(1);
    for (auto _ : state) {
        state.PauseTiming();
        for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(active, false))
            catalog->unassignKeyword({active}, keyword.id);
        catalog->assignKeywords({active}, keywords.mid(8, 3));
        for (pk::catalog::PhotoId photo : others) {
            for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false))
                catalog->unassignKeyword({photo}, keyword.id);
        }
        catalog->assignKeywords(others, keywords.mid(0, 10));
        state.ResumeTiming();
        core->syncMetadata();
    }
    state.counters["keywords_of_last"] = double(catalog->keywordsForPhoto(others.last(), false).size());
}
BENCHMARK(BM_SyncMetadataKeywords1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// Brings the rejected photos of the big catalog up to exactly kRejected.
bool rejectFiftyThousand()
{
    pk::catalog::Catalog *catalog = big->workspace->catalog();
    pk::catalog::Query rejected;
    rejected.filter.addRule(pk::catalog::FilterField::Flag, pk::catalog::FilterOp::Equals, QStringLiteral("rejected"));
    const qsizetype have = catalog->query(rejected).size();
    if (have > kRejected)
        return false;
    pk::catalog::Query unflagged;
    unflagged.filter.addRule(pk::catalog::FilterField::Flag, pk::catalog::FilterOp::Equals,
                             QStringLiteral("unflagged"));
    const pk::catalog::PhotoIds more = catalog->query(unflagged).mid(0, kRejected - have);
    if (!more.isEmpty() && !catalog->setFlag(more, -1))
        return false;
    return catalog->count(rejected) == kRejected;
}

} // namespace

int main(int argc, char **argv)
{
    // The module's widgets need a widget application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("OrlentaBench"));
    // The Library state and the recent list go to the scratch folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch().filePath(QStringLiteral("data"))));

    std::unique_ptr<Library> bigLibrary = openLibrary(QStringLiteral("Big.pkcat"), kPhotoCount);
    std::unique_ptr<Library> smallLibrary = openLibrary(QStringLiteral("Small.pkcat"), 2000);
    std::unique_ptr<Library> commandsLibrary = openLibrary(QStringLiteral("Commands.pkcat"), 20000);
    if (!bigLibrary || !smallLibrary || !commandsLibrary)
        return 1;
    big = bigLibrary.get();
    small = smallLibrary.get();
    commands = commandsLibrary.get();
    if (!rejectFiftyThousand()) {
        std::fprintf(stderr, "could not mark %d photos rejected\n", kRejected);
        return 1;
    }
    const int result = pk::bench::runBenchmarks(argc, argv);
    for (Library *library : {big, small, commands}) {
        library->list.reset();
        library->workspace->close(false);
    }
    return result;
}
