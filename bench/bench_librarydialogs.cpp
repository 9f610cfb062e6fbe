// The collections panel and the smart collection editor on a generated
// catalog of 100,000 photos with 200 collections and 20 smart collections:
// the collections rebuild that a burst of photo changes ends in (the time
// it holds the GUI thread, beside the time until its counts are shown), and
// one live count of a "Title contains" rule.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/workspace.h"
#include "ui/library/catalogreader.h"
#include "ui/library/collectionspanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/rulegroupwidget.h"
#include "ui/library/rulerowwidget.h"
#include "ui/library/smartcollectiondialog.h"
#include "ui/shell/imodule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <memory>

using pk::services::PhotoListModel;
using pk::services::Workspace;

namespace {

constexpr int kPhotoCount = 100000;
constexpr int kCollections = 200;
constexpr int kSmartCollections = 20;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<Workspace> workspace;
std::unique_ptr<PhotoListModel> photoList;
pk::test::GeneratedLibrary generated;

bool makeCatalog()
{
    const QString path = scratch().filePath(QStringLiteral("Collections.pkcat"));
    generated = pk::test::generateLibrary(path, kPhotoCount);
    if (!generated.ok) {
        std::fprintf(stderr, "generating failed: %s\n", qPrintable(generated.error));
        return false;
    }
    {
        // Collections in ten sets of twenty, each with a few hundred photos,
        // and smart collections by rating, flag and title.
        pk::test::CatalogFiller fill(path);
        QList<qint64> sets;
        for (int s = 0; s < 10; ++s)
            sets << fill.collection(QStringLiteral("Year %1").arg(2010 + s), 0);
        for (int c = 0; c < kCollections; ++c) {
            const qint64 id = fill.collection(QStringLiteral("Shoot %1").arg(c, 3, 10, QLatin1Char('0')), 1,
                                              sets.at(c % sets.size()));
            for (int p = 0; p < 300; ++p)
                fill.exec(QStringLiteral("INSERT OR IGNORE INTO collection_photos(collection_id, photo_id, position) "
                                         "VALUES(?, ?, ?)"),
                          {id, 1 + (qint64(c) * 7919 + qint64(p) * 104729) % generated.photos, p});
        }
        for (int s = 0; s < kSmartCollections; ++s) {
            pk::catalog::RuleGroup rules;
            rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, s % 6);
            if (s % 2)
                rules.addRule(pk::catalog::FilterField::Title, pk::catalog::FilterOp::Contains, QStringLiteral("a"));
            fill.smartCollection(QStringLiteral("Smart %1").arg(s), rules, s < 10 ? sets.at(s) : 0);
        }
        if (!fill.ok()) {
            std::fprintf(stderr, "filling failed: %s\n", qPrintable(fill.error()));
            return false;
        }
    }
    QString error;
    workspace = Workspace::open(path, &error);
    if (!workspace) {
        std::fprintf(stderr, "opening failed: %s\n", qPrintable(error));
        return false;
    }
    photoList = std::make_unique<PhotoListModel>(workspace->catalog());
    photoList->setQuery(pk::catalog::Query());
    return true;
}

pk::ui::ModuleContext context()
{
    pk::ui::ModuleContext c;
    c.workspace = workspace.get();
    c.photoList = photoList.get();
    return c;
}

// Times the deliveries of a panel's background reader on the GUI thread:
// from the moment the queued delivery reaches the reader until the panel
// says the counts are shown.
class DeliveryClock : public QObject
{
public:
    DeliveryClock(pk::ui::CatalogReader *reader, pk::ui::CollectionsPanel *panel)
    {
        reader->installEventFilter(this);
        QObject::connect(panel, &pk::ui::CollectionsPanel::countsShown, this, [this] {
            if (m_started)
                appliedNs += m_clock.nsecsElapsed();
            m_started = false;
        });
    }

    qint64 appliedNs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall) {
            m_clock.start();
            m_started = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    bool m_started = false;
};

// A burst of 50 rating changes restarts the panel's 300 ms timer 50 times
// (untimed; bursts_pending counts the bursts that left the timer running).
// The time reported is the GUI thread's share of the rebuild the burst ends
// in: the rebuild call, which places the rows, plus the delivery of the
// counts read in the background (one pass over the photos counts every set
// and smart collection). counts_shown_ms is the time from the rebuild's
// start until those counts are shown; the GUI thread is free meanwhile.
void BM_CollectionsRebuildAfterBurst(benchmark::State &state)
{
    pk::ui::LibraryCore core;
    core.setContext(context());
    pk::ui::CollectionsPanel panel(&core);
    auto *timer = panel.findChild<QTimer *>();
    auto *reader = panel.findChild<pk::ui::CatalogReader *>();
    if (!reader) {
        state.SkipWithError("the panel has no background reader");
        return;
    }
    DeliveryClock delivery(reader, &panel);
    pk::catalog::Catalog *catalog = workspace->catalog();
    // The first build's counts are not part of a burst.
    {
        QEventLoop loop;
        QObject::connect(&panel, &pk::ui::CollectionsPanel::countsShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (panel.isCountPending())
            loop.exec();
    }
    static int round = 0;
    int pending = 0;
    double rebuildMs = 0;
    double appliedMs = 0;
    double shownMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i)
            catalog->setRating({1 + (round * 50 + i) % 1000}, (round + i) % 6);
        ++round;
        if (timer && timer->isActive())
            ++pending;
        if (timer)
            timer->stop();
        delivery.appliedNs = 0;
        QEventLoop loop;
        QObject::connect(&panel, &pk::ui::CollectionsPanel::countsShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        panel.rebuild();
        const qint64 rebuildNs = clock.nsecsElapsed();
        if (panel.isCountPending())
            loop.exec();
        const qint64 shownNs = clock.nsecsElapsed();
        if (panel.isCountPending()) {
            state.SkipWithError("the counts were not shown within a minute");
            break;
        }
        state.SetIterationTime(double(rebuildNs + delivery.appliedNs) / 1e9);
        rebuildMs += double(rebuildNs) / 1e6;
        appliedMs += double(delivery.appliedNs) / 1e6;
        shownMs += double(shownNs) / 1e6;
    }
    state.counters["bursts_pending"] = pending;
    state.counters["rebuild_call_ms"] = benchmark::Counter(rebuildMs, benchmark::Counter::kAvgIterations);
    state.counters["counts_applied_ms"] = benchmark::Counter(appliedMs, benchmark::Counter::kAvgIterations);
    state.counters["counts_shown_ms"] = benchmark::Counter(shownMs, benchmark::Counter::kAvgIterations);
    int rows = 0;
    for (QTreeWidgetItemIterator it(panel.tree()); *it; ++it)
        ++rows;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CollectionsRebuildAfterBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->UseManualTime();

// Each iteration types one more letter into the rule's text, which runs the
// count of the whole catalog at once.
void BM_LiveCountTitleContains(benchmark::State &state)
{
    pk::ui::SmartCollectionDialog dialog(workspace->catalog(), QStringLiteral("Create Smart Collection"));
    pk::catalog::RuleGroup rules;
    rules.addRule(pk::catalog::FilterField::Title, pk::catalog::FilterOp::Contains, QString());
    dialog.setRules(rules);
    auto *edit = dialog.rootGroup()->rows().first()->findChild<QLineEdit *>();
    const QStringList texts{QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("bea"), QStringLiteral("beach")};
    int i = 0;
    for (auto _ : state)
        edit->setText(texts.at(i++ % texts.size()));
    state.SetLabel(dialog.findChild<QLabel *>(QStringLiteral("smartCollectionCount"))->text().toStdString());
}
BENCHMARK(BM_LiveCountTitleContains)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("OrlentaBench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    if (!makeCatalog())
        return 1;
    const int result = pk::bench::runBenchmarks(argc, argv);
    photoList.reset();
    workspace->close(false);
    workspace.reset();
    return result;
}
