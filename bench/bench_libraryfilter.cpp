// The Library filter bar and toolbar on generated catalogs of 100,000 and
// 500,000 photos: refilling the four default metadata columns plus a Keyword
// column in the background, with the longest the GUI thread waits (and the
// catalog's share of it, column by column and as one row), a
// filter bar sync from the query, the toolbar's refresh after a selection
// change of 100,000 photos, and one toolbar resize with its relayout.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/filtervalues.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/filterbar.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytoolbar.h"
#include "ui/shell/imodule.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <time.h>

using pk::services::PhotoListModel;
using pk::services::Workspace;
using pk::ui::FilterBar;
using pk::ui::LibraryCore;
using pk::ui::LibraryToolbar;

namespace pk::ui {

// Reaches the bar's refill, which otherwise runs only from its timer.
class FilterBarBenchmark
{
public:
    static void refresh(FilterBar &bar) { bar.refreshColumnValues(); }
};

} // namespace pk::ui

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A generated catalog with the window's photo list, a controller, its filter
// bar with the default columns plus Keyword, and its toolbar.
struct Library
{
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<PhotoListModel> list;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<FilterBar> bar;
    std::unique_ptr<LibraryToolbar> toolbar;
};

std::unique_ptr<Library> libraries[2];

std::unique_ptr<Library> openLibrary(const QString &name, int photos)
{
    auto library = std::make_unique<Library>();
    const QString path = scratch().filePath(name);
    const pk::test::GeneratedLibrary generated = pk::test::generateLibrary(path, photos);
    if (!generated.ok) {
        std::fprintf(stderr, "generating %s failed: %s\n", qPrintable(name), qPrintable(generated.error));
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
    library->core = std::make_unique<LibraryCore>();
    pk::ui::ModuleContext context;
    context.workspace = library->workspace.get();
    context.photoList = library->list.get();
    library->core->setContext(context);
    library->bar = std::make_unique<FilterBar>(library->core.get());

    pk::ui::LibraryQuery *query = library->core->query();
    QList<pk::ui::FilterColumn> columns = pk::ui::LibraryFilter::defaultColumns();
    columns << pk::ui::FilterColumn{int(pk::catalog::FilterField::Keyword), {}};
    query->setColumns(columns);
    query->setFilterSections(false, false, true);
    return library;
}

Library *libraryFor(const benchmark::State &state)
{
    return libraries[state.range(0) == 100000 ? 0 : 1].get();
}

// The toolbar is made only for its own benchmarks, so that it takes no part
// in the filter bar's.
LibraryToolbar *toolbarFor(Library *library)
{
    if (!library->toolbar)
        library->toolbar = std::make_unique<LibraryToolbar>(library->core.get());
    return library->toolbar.get();
}

// The processor time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One refill of the five columns, until they show the values. The values
// are counted and their rows built on the bar's reader thread;
// "gui_wait_ms" is the longest the GUI thread was busy in one go meanwhile
// (starting the refill, then each turn of the event loop that puts rows
// into the columns), which is how long the window stops answering;
// "gui_cpu_ms" is the processor time of that longest turn, which a loaded
// machine does not stretch as it stretches the wall time.
void BM_RefreshColumnValues(benchmark::State &state)
{
    Library *library = libraryFor(state);
    FilterBar *bar = library->bar.get();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        bool shown = false;
        const auto watching = QObject::connect(bar, &FilterBar::columnValuesShown, [&shown] { shown = true; });
        QElapsedTimer turn;
        turn.start();
        double cpu = threadCpuMs();
        pk::ui::FilterBarBenchmark::refresh(*bar);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        while (!shown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            turn.restart();
            cpu = threadCpuMs();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        }
        QObject::disconnect(watching);
    }
    state.counters["gui_wait_ms"] = longest;
    state.counters["gui_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_RefreshColumnValues)
    ->Arg(100000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The catalog's share of that refill: the value query of one column (second
// argument 0..4: Date, Camera, Lens, Label, Keyword with its count) or of all
// five (-1), without any tree.
void BM_CatalogColumnValues(benchmark::State &state)
{
    Library *library = libraryFor(state);
    pk::ui::LibraryQuery *query = library->core->query();
    pk::catalog::Catalog *catalog = library->workspace->catalog();
    const QList<pk::ui::FilterColumn> columns = query->columns();
    const int only = int(state.range(1));
    for (auto _ : state) {
        for (int i = 0; i < columns.size(); ++i) {
            if (only >= 0 && i != only)
                continue;
            const pk::catalog::Query limited = query->toCatalogQuery(i);
            const auto field = pk::catalog::FilterField(columns[i].fieldId);
            benchmark::DoNotOptimize(catalog->filterColumnValues(limited, field));
            if (field == pk::catalog::FilterField::Keyword)
                benchmark::DoNotOptimize(catalog->count(limited));
        }
    }
}
BENCHMARK(BM_CatalogColumnValues)
    ->ArgsProduct({{100000, 500000}, {-1, 0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The catalog's share of the refill as the bar asks for it: the five
// columns in one call, which reads the photos table once, without any tree.
void BM_CatalogColumnRow(benchmark::State &state)
{
    Library *library = libraryFor(state);
    pk::ui::LibraryQuery *query = library->core->query();
    pk::catalog::Catalog *catalog = library->workspace->catalog();
    const QList<pk::ui::FilterColumn> columns = query->columns();
    QList<pk::catalog::FilterColumnRequest> requests;
    for (int i = 0; i < columns.size(); ++i)
        requests.append({pk::catalog::FilterField(columns[i].fieldId), query->columnSelectionGroup(i)});
    const pk::catalog::Query base = query->toCatalogQuery(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(pk::catalog::filterColumnsValues(*catalog, base, requests));
}
BENCHMARK(BM_CatalogColumnRow)
    ->Arg(100000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The bar redraws every control from the query, as on every query change.
void BM_SyncFromQuery(benchmark::State &state)
{
    Library *library = libraryFor(state);
    for (auto _ : state)
        Q_EMIT library->core->queryChanged();
}
BENCHMARK(BM_SyncFromQuery)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The toolbar follows a selection of 100,000 photos: the active photo's
// marks and the count.
void BM_ToolbarSelectionChange(benchmark::State &state)
{
    Library *library = libraryFor(state);
    toolbarFor(library);
    pk::services::SelectionModel *selection = library->workspace->selectionModel();
    const pk::catalog::PhotoIds ids = library->list->ids().mid(0, 100000);
    selection->setSelection(ids, ids.value(ids.size() / 2));
    for (auto _ : state)
        Q_EMIT library->core->selectionChanged();
    selection->clear();
}
BENCHMARK(BM_ToolbarSelectionChange)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One resize of the shown toolbar, alternating between a width that hides
// every collapse group and one that shows them all.
void BM_ToolbarRelayout(benchmark::State &state)
{
    Library *library = libraryFor(state);
    LibraryToolbar *toolbar = toolbarFor(library);
    // Inside a host, as in the window: a toolbar of its own would be a
    // window that its layout keeps at least as wide as its minimum.
    QWidget host;
    host.resize(1700, 100);
    toolbar->setParent(&host);
    const int height = toolbar->sizeHint().height();
    toolbar->resize(1600, height);
    host.show();
    QCoreApplication::processEvents();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        toolbar->resize(narrow ? 400 : 1600, height);
    }
    toolbar->setParent(nullptr);
}
BENCHMARK(BM_ToolbarRelayout)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("OrlentaBench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch().filePath(QStringLiteral("data"))));
    pk::ui::Theme::apply(app, false);

    libraries[0] = openLibrary(QStringLiteral("Filter100k.pkcat"), 100000);
    libraries[1] = openLibrary(QStringLiteral("Filter500k.pkcat"), 500000);
    if (!libraries[0] || !libraries[1])
        return 1;
    const int result = pk::bench::runBenchmarks(argc, argv);
    for (std::unique_ptr<Library> &library : libraries) {
        library->toolbar.reset();
        library->bar.reset();
        library->core.reset();
        library->list.reset();
        library->workspace->close(false);
        // Everything goes before the application object does.
        library.reset();
    }
    return result;
}
