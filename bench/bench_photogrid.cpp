// The photo grid's hot paths on a generated catalog of 500,000 photos: one
// paint of a 2560 x 1440 viewport at thumbnail size 96 with every pixmap
// cached and with every pixmap to be scaled, scrolling one row in the middle
// of the list (as painted on screen, and with a forced whole repaint), the
// End and PageDown keys, and a burst of 1,000 thumbnail changes for visible
// rows.
//
// The thumbnails stand in for the preview cache's memory: the list answers
// the thumbnail role from a pool of ready 320-pixel images (the preview
// cache's thumbnail edge), so no file is decoded while measuring.
#include "benchmain.h"

#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/photogridview.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using pk::services::PhotoListModel;
using pk::services::Workspace;
using pk::ui::PhotoGridView;

namespace {

constexpr int kPhotoCount = 500000;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The photo list whose thumbnails are all in memory.
class MemoryThumbnailList : public PhotoListModel
{
public:
    explicit MemoryThumbnailList(pk::catalog::Catalog *catalog)
        : PhotoListModel(catalog)
    {
        for (int i = 0; i < 64; ++i) {
            QImage image(320, 213, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 320, 213);
            gradient.setColorAt(0, QColor::fromHsv(i * 5, 160, 200));
            gradient.setColorAt(1, QColor::fromHsv(i * 5 + 40, 120, 90));
            painter.fillRect(image.rect(), gradient);
            m_pool << image;
        }
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == ThumbnailRole && index.isValid())
            return m_pool.at(int(ids().at(index.row()) % m_pool.size()));
        return PhotoListModel::data(index, role);
    }

private:
    QList<QImage> m_pool;
};

struct Grid
{
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<MemoryThumbnailList> list;
    std::unique_ptr<PhotoGridView> view;
    QImage target{2560, 1440, QImage::Format_ARGB32_Premultiplied};

    // Runs the view's paint event into the target.
    void paint() { view->viewport()->render(&target); }
    int middle() const { return view->verticalScrollBar()->maximum() / 2; }
};

Grid *grid = nullptr;

// Counts the viewport's paint events and the pixels they cover.
class PaintCounter : public QObject
{
public:
    int count = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

void BM_PaintAllCached(benchmark::State &state)
{
    grid->view->verticalScrollBar()->setValue(grid->middle());
    grid->paint();
    for (auto _ : state)
        grid->paint();
    state.counters["cells"] = grid->view->lastVisibleIndex() - grid->view->firstVisibleIndex() + 1;
}
BENCHMARK(BM_PaintAllCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintAllScaled(benchmark::State &state)
{
    const int value = grid->middle();
    for (auto _ : state) {
        state.PauseTiming();
        grid->view->setModel(grid->list.get()); // empties the pixmap cache
        grid->view->verticalScrollBar()->setValue(value);
        state.ResumeTiming();
        grid->paint();
    }
}
BENCHMARK(BM_PaintAllScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each step scrolls one row further down and then paints the whole viewport
// into an image, scaling the new row: the scroll as it was first measured,
// kept beside the on-screen case below for comparison.
void BM_ScrollOneRow(benchmark::State &state)
{
    QScrollBar *bar = grid->view->verticalScrollBar();
    const int row = grid->view->layoutMetrics().cellHeight;
    bar->setValue(grid->middle());
    grid->paint();
    for (auto _ : state) {
        bar->setValue(bar->value() + row);
        grid->paint();
    }
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each step scrolls one row further down and lets the event loop paint what
// the scroll left to paint, as a user sees it: the pixels already on screen
// move and only the uncovered row is painted (its new pixmaps scaled). The
// counters say how many paints each step ran and how many rows of cells
// they covered.
void BM_ScrollOneRowOnScreen(benchmark::State &state)
{
    QScrollBar *bar = grid->view->verticalScrollBar();
    const int row = grid->view->layoutMetrics().cellHeight;
    bar->setValue(grid->middle());
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid->view->viewport()->installEventFilter(&counter);
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + row);
        QCoreApplication::processEvents();
        ++steps;
    }
    grid->view->viewport()->removeEventFilter(&counter);
    const double stepCount = std::max(steps, 1);
    state.counters["paintsPerStep"] = counter.count / stepCount;
    state.counters["rowsPerStep"] = double(counter.pixels) / (double(grid->view->viewport()->width()) * row) / stepCount;
}
BENCHMARK(BM_ScrollOneRowOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void sendKey(int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->view.get(), &event);
}

void BM_KeyPageDown(benchmark::State &state)
{
    pk::services::SelectionModel *selection = grid->workspace->selectionModel();
    const pk::catalog::PhotoId start = grid->list->ids().at(kPhotoCount / 2);
    selection->select(start);
    int steps = 0;
    for (auto _ : state) {
        sendKey(Qt::Key_PageDown);
        if (++steps == 1000) {
            state.PauseTiming();
            selection->select(start);
            steps = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_KeyPageDown)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KeyEnd(benchmark::State &state)
{
    pk::services::SelectionModel *selection = grid->workspace->selectionModel();
    const pk::catalog::PhotoId start = grid->list->ids().at(kPhotoCount / 2);
    for (auto _ : state) {
        state.PauseTiming();
        selection->select(start);
        state.ResumeTiming();
        sendKey(Qt::Key_End);
    }
}
BENCHMARK(BM_KeyEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1,000 thumbnail changes for single visible rows, then one event-loop turn;
// the counter says how many paints that turn ran.
void BM_ThumbnailBurst(benchmark::State &state)
{
    grid->view->verticalScrollBar()->setValue(grid->middle());
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid->view->viewport()->installEventFilter(&counter);
    const int first = grid->view->firstVisibleIndex();
    const int visible = grid->view->lastVisibleIndex() - first + 1;
    const QList<int> roles{PhotoListModel::ThumbnailRole, Qt::DecorationRole};
    int turns = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QModelIndex index = grid->list->index(first + i % visible);
            Q_EMIT grid->list->dataChanged(index, index, roles);
        }
        QCoreApplication::processEvents();
        ++turns;
    }
    grid->view->viewport()->removeEventFilter(&counter);
    state.counters["paintsPerTurn"] = double(counter.count) / std::max(turns, 1);
}
BENCHMARK(BM_ThumbnailBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = scratch().filePath(QStringLiteral("Grid.pkcat"));
    const pk::test::GeneratedLibrary generated = pk::test::generateLibrary(path, kPhotoCount);
    if (!generated.ok) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(generated.error));
        return 1;
    }
    Grid state;
    QString error;
    state.workspace = Workspace::open(path, &error);
    if (!state.workspace) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
        return 1;
    }
    state.list = std::make_unique<MemoryThumbnailList>(state.workspace->catalog());
    state.list->setQuery(pk::catalog::Query());
    state.view = std::make_unique<PhotoGridView>(PhotoGridView::Grid);
    state.view->setModel(state.list.get());
    state.view->setSelectionModel(state.workspace->selectionModel());
    state.view->setThumbnailSize(96);
    state.view->show();
    const QSize frame = state.view->size() - state.view->viewport()->size();
    state.view->resize(QSize(2560, 1440) + frame);
    QCoreApplication::processEvents();
    grid = &state;

    const int result = pk::bench::runBenchmarks(argc, argv);
    grid = nullptr;
    state.view.reset();
    state.list.reset();
    state.workspace->close(false);
    return result;
}
