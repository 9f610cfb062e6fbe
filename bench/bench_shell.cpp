// The window shell's costs: building the main window with the four
// placeholder modules and with modules contributing 200 actions, filling the
// export-preset menu, loading 300 stored shortcuts, adopting a 100,000-photo catalog, switching modules,
// a second start handing its arguments over, and a whole screenshot run of
// the window program. Settings and folders live in a temporary home.
#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/jsonpresetstore.h"
#include "services/photolistmodel.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/preferencesdialog.h"
#include "ui/shell/shortcuteditordialog.h"
#include "ui/widgets/searchfield.h"
#include "services/previewcache.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/singleinstance.h"
#include "ui/theme/theme.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLargeCatalog = 100000;

// Borrowed pointer to the temporary folder that lives in main. It is set before any benchmark or
// catalog helper runs and stays valid until main returns.
QTemporaryDir *home = nullptr;
// Both paths are filled in by main before the benchmarks run; the benchmarks only read them.
QString largeCatalog;
QString smallCatalog;
// The photo count reported by the generator, which the adopted photo list must match.
int largeRows = 0;

// Runs pending events once, then delivers events posted to objects in the meantime. It does not
// wait for background work that has not posted anything yet.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// The window is local to the loop body and is destroyed after timing resumes, so each time covers
// construction and destruction.
void BM_ConstructMainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        pk::ui::MainWindow window(pk::ui::defaultModuleTable());
        benchmark::DoNotOptimize(window.currentModule());
        state.PauseTiming();
        // Stored settings are wiped with the clock stopped, so the next window does not start from
        // values saved while this one was being built.
        QSettings().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructMainWindow)->Unit(benchmark::kMillisecond);

// GUI-thread time from the opened workspace to an idle window.
void BM_AdoptWorkspace100k(benchmark::State &state)
{
    pk::ui::MainWindow window(pk::ui::defaultModuleTable());
    window.show();
    settle();
    for (auto _ : state) {
        state.PauseTiming();
        // Opening the catalog happens with the clock stopped. Only the adoption and the events
        // that follow it are measured.
        std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::open(largeCatalog);
        if (!ws) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        // Ownership moves to the window here. From now on the workspace can only be let go through
        // releaseWorkspace.
        window.adoptWorkspace(std::move(ws));
        // Inside the timed part on purpose: work that adoption leaves in the event queue belongs
        // to the cost.
        settle();
        state.PauseTiming();
        // Guards the measurement: a window that had not loaded every photo would otherwise give a
        // time that is too short.
        if (window.photoList()->rowCount() != largeRows)
            state.SkipWithError("wrong row count");
        // The same window is used again, so it must give up this workspace before the next one is
        // adopted.
        window.releaseWorkspace();
        state.ResumeTiming();
    }
}
// The fixed count matters because each iteration also opens the large catalog off the clock. Left
// to itself, the library would repeat until enough timed work had built up.
BENCHMARK(BM_AdoptWorkspace100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The photo list's own query over the same catalog, for comparison.
void BM_PhotoListQuery100k(benchmark::State &state)
{
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::open(largeCatalog);
    for (auto _ : state) {
        // A new model for each iteration means no rows are left over from the previous query. Its
        // construction and destruction are timed too.
        pk::services::PhotoListModel model(ws->catalog(), ws->previewCache());
        model.setQuery(pk::catalog::Query());
        benchmark::DoNotOptimize(model.rowCount());
    }
    // Closed only after the loop, when the models that use its catalog and preview cache are gone.
    ws->close(false);
}
BENCHMARK(BM_PhotoListQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SwitchModule(benchmark::State &state)
{
    pk::ui::MainWindow window(pk::ui::defaultModuleTable());
    window.show();
    settle();
    // Flipped after each switch, so the loop goes develop, library, develop and so on, and never
    // asks for the same module twice in a row.
    bool develop = true;
    for (auto _ : state) {
        window.switchModule(develop ? QStringLiteral("develop") : QStringLiteral("library"));
        develop = !develop;
    }
}
BENCHMARK(BM_SwitchModule)->Unit(benchmark::kMicrosecond);

// Runs the window program to its end and returns its exit code, or -1 if it did not start within
// ten seconds or crashed. Callers treat anything but 0 as a failure.
int runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child needs no display, whatever platform this process uses. The rest of the environment
    // is inherited, including the temporary home folders set by main.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // The macro must expand to a string literal, because QStringLiteral accepts nothing else.
    process.start(QStringLiteral(ORLENTA_WINDOW_PROGRAM), arguments);
    if (!process.waitForStarted(10000))
        return -1;
    // The running instance answers from this process's event loop.
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Waits at most 1 ms, which keeps the loop from spinning while still returning to this
        // process's own events quickly. One long blocking wait would leave a child that needs an
        // answer from here stuck.
        process.waitForFinished(1);
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A second start whose arguments a running instance (this process) takes.
void BM_SecondStartHandOff(benchmark::State &state)
{
    pk::ui::SingleInstance instance(pk::ui::SingleInstance::serverName());
    // Must come before the loop, so that this process is already the running instance when the
    // first child starts.
    instance.forwardOrListen({});
    for (auto _ : state) {
        if (runProgram({smallCatalog}) != 0)
            state.SkipWithError("the second start failed");
    }
}
BENCHMARK(BM_SecondStartHandOff)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(1)
    ->ComputeStatistics("median", [](const std::vector<double> &v) {
        // The values arrive as a const reference, so a copy is sorted.
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        // Five values give index 2, the middle one. Four values also give index 2, the upper of
        // the two in the middle.
        return sorted[sorted.size() / 2];
    });

// A whole --screenshot run on the 12-photo catalog, from process start to exit.
void BM_ScreenshotRun(benchmark::State &state)
{
    // Every run writes to the same path inside the temporary home, so pictures do not pile up.
    const QString png = home->filePath(QStringLiteral("shot.png"));
    for (auto _ : state) {
        if (runProgram({QStringLiteral("--screenshot=") + png, smallCatalog}) != 0)
            state.SkipWithError("the screenshot run failed");
    }
}
BENCHMARK(BM_ScreenshotRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// A module that contributes count named actions to three menus.
class ContributingModule : public QObject, public pk::ui::IModule
{
public:
    ContributingModule(const QString &id, int count, QObject *parent)
        : QObject(parent)
        , m_id(id)
        , m_center(new QWidget)
    {
        const QString menus[3] = {QStringLiteral("Photo"), QStringLiteral("View"), QStringLiteral("Extras")};
        for (int i = 0; i < count; ++i) {
            // The module is the parent, so the actions are deleted with it and the contribution
            // list must not be used after that.
            auto *action = new QAction(QStringLiteral("Action %1").arg(i), this);
            // The module id as prefix keeps names apart between modules, as in "library.action0",
            // which the benchmark below looks up.
            action->setObjectName(id + QStringLiteral(".action%1").arg(i));
            // Menus rotate by three and every fifth action goes into a submenu. With 50 actions,
            // Photo and View get 17 each and Extras 16, and ten of them sit under "Sub"; action 5,
            // for example, lands in Extras under "Sub".
            m_contributions.append({menus[i % 3], i % 5 == 0 ? QStringLiteral("Sub") : QString(), action});
        }
    }
    // The QPointer turns null when the widget has been deleted elsewhere, and deleting null does
    // nothing. A plain pointer would be deleted twice here.
    ~ContributingModule() override { delete m_center.data(); }
    QString id() const override { return m_id; }
    QString title() const override { return m_id; }
    QWidget *centerWidget() override { return m_center; }
    QWidget *leftPanel() override { return nullptr; }
    QWidget *rightPanel() override { return nullptr; }
    QWidget *topBar() override { return nullptr; }
    QWidget *toolbar() override { return nullptr; }
    bool wantsFilmstrip() const override { return false; }
    void setContext(const pk::ui::ModuleContext &) override {}
    void activate() override {}
    void deactivate() override {}
    QList<pk::ui::MenuContribution> menuContributions() override { return m_contributions; }
    QObject *object() override { return this; }

private:
    QString m_id;
    // The window's shell deletes the widget first when it goes.
    QPointer<QWidget> m_center;
    QList<pk::ui::MenuContribution> m_contributions;
};

// The whole window with four modules contributing 200 actions in all; the
// actions and menus are part of it (compare BM_ConstructMainWindow).
void BM_ConstructWithContributedActions(benchmark::State &state)
{
    QList<pk::ui::ModuleRow> rows;
    for (const char *id : {"library", "develop", "print", "slideshow"}) {
        const QString name = QLatin1String(id);
        // The name is captured by value because the factory runs later, when the loop variable is
        // gone. The window becomes the module's parent and so owns it.
        rows.append({name, name, [name](pk::ui::MainWindow *window) -> pk::ui::IModule * {
                         // Four modules with 50 actions each make the 200.
                         return new ContributingModule(name, 50, window);
                     }});
    }
    for (auto _ : state) {
        pk::ui::MainWindow window(rows);
        benchmark::DoNotOptimize(window.action(QStringLiteral("library.action0")));
        state.PauseTiming();
        QSettings().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructWithContributedActions)->Unit(benchmark::kMillisecond);

void BM_FillExportPresetMenu200(benchmark::State &state)
{
    pk::ui::MainWindow window(pk::ui::defaultModuleTable());
    if (!window.openCatalogAt(smallCatalog)) {
        state.SkipWithError("the catalog did not open");
        return;
    }
    // Borrowed from the window's workspace, so it must not be used after releaseWorkspace.
    pk::services::JsonPresetStore *store = window.workspace()->presetStore()->exportPresets();
    // Tops the store up to 200 instead of adding 200. With 5 presets present it saves numbers 5 to
    // 199; the groups hold 20 each, so preset 45 goes to "Group 2". A store that already has 200
    // gets nothing.
    for (int i = int(store->presets().size()); i < 200; ++i)
        store->save(QStringLiteral("Group %1").arg(i / 20), QStringLiteral("Preset %1").arg(i), QJsonObject());
    auto *menu = window.findChild<QMenu *>(QStringLiteral("menu.exportPreset"));
    for (auto _ : state)
        window.fillExportPresetMenu();
    // Counts only the menu's direct entries, where a submenu is one entry. It stays 0 if the menu
    // was not found.
    state.counters["items"] = double(menu ? menu->actions().size() : 0);
    window.releaseWorkspace();
}
BENCHMARK(BM_FillExportPresetMenu200)->Unit(benchmark::kMillisecond);

void BM_ShortcutRegistryLoad300(benchmark::State &state)
{
    // Declared before the registry and therefore destroyed after it, so the actions outlive the
    // registry that refers to them.
    QObject owner;
    pk::ui::ShortcutRegistry registry;
    QSettings settings;
    for (int i = 0; i < 300; ++i) {
        auto *action = new QAction(&owner);
        action->setObjectName(QStringLiteral("bench.action%1").arg(i));
        // The letters repeat after 26, so actions 0 and 26 both get Ctrl+Alt+A and the registry
        // has to cope with many shared shortcuts.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_A + i % 26)));
        registry.registerAction(action, QStringLiteral("scope%1").arg(i % 4), QStringLiteral("Bench > %1").arg(i));
        // Every second action gets a stored shortcut, 150 in all. As the index is even here, only
        // odd function keys occur: 0 gives F1, 2 gives F3, 10 gives F11 and 12 gives F1 again.
        if (i % 2 == 0)
            settings.setValue(QStringLiteral("shortcuts/bench.action%1").arg(i),
                              QStringLiteral("Ctrl+Shift+F%1").arg(1 + i % 12));
    }
    // Writes the values out before timing starts, so the first load does not pay for it.
    settings.sync();
    for (auto _ : state)
        registry.load();
    // Removes the whole group, so that windows built by later benchmarks do not pick up these
    // shortcuts.
    settings.remove(QStringLiteral("shortcuts"));
}
BENCHMARK(BM_ShortcutRegistryLoad300)->Unit(benchmark::kMicrosecond);

// Returns true only if the catalog was created and all 12 photos were added.
bool makeSmallCatalog(const QString &path)
{
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    if (!ws)
        return false;
    // Only the folder's path is recorded. No image files are written here, so the records point at
    // photos that are not on disk.
    const qint64 folder = ws->catalog()->ensureFolder(home->filePath(QStringLiteral("photos")));
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < 12; ++i) {
        pk::catalog::PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("IMG_%1.jpg").arg(i);
        r.fileType = QStringLiteral("jpg");
        records.append(r);
    }
    const bool ok = ws->catalog()->addPhotos(records).size() == 12;
    // Closed before returning, because the benchmarks and the started programs open this catalog
    // again by its path.
    ws->close(false);
    return ok;
}

// Building the Preferences dialog over an open catalog (the target is 150 ms).
void BM_OpenPreferencesDialog(benchmark::State &state)
{
    std::unique_ptr<pk::services::Workspace> workspace = pk::services::Workspace::open(smallCatalog);
    if (!workspace) {
        state.SkipWithError("the catalog did not open");
        return;
    }
    for (auto _ : state) {
        // The dialog borrows the workspace and is destroyed within each iteration, before the
        // workspace is closed below.
        pk::ui::PreferencesDialog dialog(pk::ui::AppPreferences(), workspace.get());
        benchmark::DoNotOptimize(dialog.preferences().previewQuality);
    }
    workspace->close(false);
}
BENCHMARK(BM_OpenPreferencesDialog)->Unit(benchmark::kMillisecond);

// A registry of n commands over a few menus and scopes.
struct ManyCommands
{
    // Must stay above the registry: members are destroyed in reverse order, so the actions go
    // last.
    QObject owner;
    pk::ui::ShortcutRegistry registry;
    explicit ManyCommands(int n)
    {
        const QStringList menus{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Library"),
                                QStringLiteral("Photo"), QStringLiteral("Develop"), QStringLiteral("View")};
        const QStringList scopes{QString(), QStringLiteral("library"), QStringLiteral("develop")};
        for (int i = 0; i < n; ++i) {
            auto *action = new QAction(&owner);
            action->setObjectName(QStringLiteral("cmd.%1").arg(i));
            // Scopes also rotate by three, so every command with a shortcut falls into the first,
            // empty scope. Of 300 commands 100 have one, spread over 26 letters: commands 0 and 78
            // share Ctrl+Alt+A.
            if (i % 3 == 0)
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_A + i % 26)));
            // Command 7, for example, gets the scope "library" and the text "Edit > Command number
            // 7".
            registry.registerAction(action, scopes.at(i % scopes.size()),
                                    QStringLiteral("%1 > Command number %2").arg(menus.at(i % menus.size())).arg(i));
        }
    }
};

// Filling the shortcut editor with 300 commands (the target is 30 ms).
void BM_ShortcutEditorFill(benchmark::State &state)
{
    ManyCommands commands(int(state.range(0)));
    for (auto _ : state) {
        pk::ui::ShortcutEditorDialog dialog(&commands.registry);
        benchmark::DoNotOptimize(dialog.findChild<QObject *>(QStringLiteral("shortcuts.tree")));
    }
}
BENCHMARK(BM_ShortcutEditorFill)->Arg(300)->Unit(benchmark::kMillisecond);

// Filtering 300 commands by a search text (the target is 5 ms).
void BM_ShortcutEditorFilter(benchmark::State &state)
{
    ManyCommands commands(int(state.range(0)));
    pk::ui::ShortcutEditorDialog dialog(&commands.registry);
    // The signal is emitted on the field directly, so no key events or typing delays are part of
    // the time.
    auto *search = dialog.findChild<pk::ui::SearchField *>(QStringLiteral("shortcuts.search"));
    int i = 0;
    for (auto _ : state) {
        // Two texts alternate so that each round really changes the filter. "number 1" occurs in
        // 111 of the 300 command texts (1, 10 to 19, 100 to 199), while the second text fits the
        // 100 shortcuts.
        Q_EMIT search->searchChanged((++i % 2) ? QStringLiteral("number 1") : QStringLiteral("ctrl+alt+"), 0);
    }
}
BENCHMARK(BM_ShortcutEditorFilter)->Arg(300)->Unit(benchmark::kMillisecond);

// Measuring a preview cache of n files in the background (the target is 5 s
// for 200,000 files). Reports the longest event-loop turn meanwhile as
// "maxTurnMs" (the target is 16 ms).
void BM_MeasurePreviewCache(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cache.pkcat"));
    std::unique_ptr<pk::services::Workspace> workspace = pk::services::Workspace::create(path);
    if (!workspace || !workspace->previewCache()) {
        state.SkipWithError("no catalog");
        return;
    }
    const QString root = workspace->previewCache()->rootFolder();
    const int files = int(state.range(0));
    for (int i = 0; i < files; ++i) {
        // Spreads the files over two levels of folders named with two hex digits. File 300 goes to
        // "2c/01", since 300 % 256 is 44 and 300 / 256 is 1.
        const QString folder = root + QStringLiteral("/%1/%2").arg(i % 256, 2, 16, QLatin1Char('0')).arg(i / 256 % 256, 2, 16, QLatin1Char('0'));
        // The first 65,536 files cover every pair of folders once. File 65,536 is back at "00/00",
        // so later files need no new folder.
        if (i < 65536)
            QDir().mkpath(folder);
        // The running number keeps names unique where several files share a folder.
        QFile file(folder + QStringLiteral("/%1_default_s.jpg").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    pk::ui::PreferencesDialog dialog(pk::ui::AppPreferences(), workspace.get());
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("prefs.cacheInfo"));
    // Kept outside the loop, so it holds the longest turn over all iterations.
    qint64 longestTurn = 0;
    for (auto _ : state) {
        dialog.updateCacheInfo();
        QElapsedTimer turn;
        // The label's text is the sign that the measurement has finished, so this wait depends on
        // the exact ending the dialog writes.
        while (!label->text().endsWith(QLatin1String(" on disk"))) {
            // Restarted before each call, so it measures a single turn. A handler that blocks the
            // thread for 40 ms shows up as at least 40.
            turn.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            longestTurn = std::max(longestTurn, turn.elapsed());
        }
        // Text left from this round could end the next wait at once, before anything was measured.
        label->clear();
    }
    state.counters["maxTurnMs"] = double(longestTurn);
    workspace->close(false);
}
BENCHMARK(BM_MeasurePreviewCache)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application, so the folder is removed only after the application object
    // is gone.
    QTemporaryDir dir;
    home = &dir;
    // These must be set before the application and the first QSettings exist; otherwise the user's
    // real settings could be read and cleared.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = dir.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        // Qt expects the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QSettings made without arguments finds its storage through these two names, so they must
    // be set before the benchmarks use one.
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QApplication app(argc, argv);
    // Runs after Qt has taken its own options out of the arguments. What neither of them knows
    // ends the program before the slow catalog generation.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pk::ui::Theme::apply(app, false);

    QElapsedTimer timer;
    timer.start();
    largeCatalog = dir.filePath(QStringLiteral("large.pkcat"));
    const pk::test::GeneratedLibrary made = pk::test::generateLibrary(largeCatalog, kLargeCatalog);
    smallCatalog = dir.filePath(QStringLiteral("Trip.pkcat"));
    // The small catalog is attempted only if the large one succeeded.
    if (!made.ok || !makeSmallCatalog(smallCatalog)) {
        std::fprintf(stderr, "making the catalogs failed: %s\n", qPrintable(made.error));
        return 1;
    }
    largeRows = made.photos;
    // Printed to stderr, so it does not mix with the benchmark report on stdout. The time covers
    // both catalogs.
    std::fprintf(stderr, "generated %d photos in %lld ms\n", made.photos, static_cast<long long>(timer.elapsed()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
