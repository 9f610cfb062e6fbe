// The spot tool's options panel and its visualisation: the controls, slider
// drags as history steps, the edge map on small generated pictures, and the
// background jobs that compute it.
#include "tst_spotfixture.h"

#include "ui/develop/tools/toolpaint.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>
#include <QRandomGenerator>

using namespace pk::test;
using pk::ui::SliderRow;

namespace {

// Checks the spot tool's options panel, the black-and-white edge map from
// SpotTool::visualizationImage() and the background job that computes it for the view. The map is
// tested directly on small generated pictures, where the expected white pixels can be worked out
// by hand or by a slow reference loop. The panel tests drag real sliders and compare the tool's
// values, the stored spot and the history. The job tests call holdPool() after the photo is open,
// which keeps the map's job queued until the test opens the gate, so its busy and pending states
// can be seen without a race.
QImage greyImage(int width, int height, int level)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(level, level, level));
    return image;
}

// Lists the white pixels row by row, so expected lists must be sorted by y and then x. A pixel
// that is neither black nor white makes the result the single point (-1, -1), which matches no
// expected list and so fails the comparison.
QList<QPoint> whitePixels(const QImage &image)
{
    QList<QPoint> white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                white << QPoint(x, y);
            else if (p != qRgb(0, 0, 0))
                return {QPoint(-1, -1)};
        }
    return white;
}

// Drags a slider row's handle from one fraction of its groove to another.
void dragSlider(SliderRow *row, double from, double to)
{
    const int y = row->height() / 2;
    // Turns a fraction of the groove into a widget x, so callers need not know the width of the
    // label or the value beside it.
    const auto x = [row](double p) { return int(row->grooveLeft() + p * row->grooveWidth()); };
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(x(from), y));
    // The stop half way makes the drag change the value more than once, which matters to the tests
    // that expect one history step per drag.
    QTest::mouseMove(row, QPoint(x((from + to) / 2.0), y));
    QTest::mouseMove(row, QPoint(x(to), y));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(x(to), y));
}

// Starts decodes of both photos on the session's two pool threads and holds
// them at the closed gate, so that work queued after them waits. (Two decodes
// of one file would share one decode in the render service's cache.)
bool holdPool(ToolsFixture &f)
{
    // Without a cache both decodes really run and reach the gate. The caller has to open the gate
    // again before it waits for any result.
    f.space->renders()->setCacheLimit(0);
    f.space->gate.close();
    const int waiting = f.space->gate.waiting.load();
    pk::ui::DevelopSession *session = f.session.get();
    for (const QString &path : {f.space->pathOf(f.jpeg()), f.space->pathOf(f.dng())})
        session->runInBackground([session, path](pk::image::CancelFlag cancel) { session->decodeSource(path, cancel); },
                                 {});
    // Counts from the number already waiting and returns false on a timeout. Once both decodes are
    // held, no pool thread is free for the map's job.
    return QTest::qWaitFor([&] { return f.space->gate.waiting.load() == waiting + 2; }, kWaitMs);
}

} // namespace

class TstSpotOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePanelAndItsControls()
    {
        ToolsFixture f;
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        QVERIFY(panel);
        // The panel is built on the first call and handed out again afterwards. It has no parent,
        // so whoever places it decides where it goes.
        QCOMPARE(tool.optionsPanel(), panel);
        QCOMPARE(panel->objectName(), QStringLiteral("develop.spotOptions"));
        QCOMPARE(panel->parent(), nullptr);
        auto *layout = qobject_cast<QVBoxLayout *>(panel->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(8, 4, 8, 8));
        QCOMPARE(layout->spacing(), 4);
        auto *mode = panel->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.spotMode"));
        QVERIFY(mode);
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->currentIndex(), 0);
        struct Row
        {
            const char *name;
            const char *label;
            double minimum, maximum, value;
        };
        // The last number is checked as both the value and the default, since a new tool starts
        // with its defaults.
        const Row rows[] = {{"develop.spotSize", "Size", 1, 150, 15},
                            {"develop.spotFeather", "Feather", 0, 100, 50},
                            {"develop.spotOpacity", "Opacity", 0, 100, 100},
                            {"develop.spotThreshold", "Threshold", 0, 100, 50}};
        for (const Row &row : rows) {
            auto *slider = panel->findChild<SliderRow *>(QLatin1String(row.name));
            QVERIFY2(slider, row.name);
            QCOMPARE(slider->label(), QLatin1String(row.label));
            QCOMPARE(slider->minimum(), row.minimum);
            QCOMPARE(slider->maximum(), row.maximum);
            QCOMPARE(slider->value(), row.value);
            QCOMPARE(slider->defaultValue(), row.value);
        }
        auto *check = panel->findChild<QCheckBox *>(QStringLiteral("develop.spotVisualize"));
        QVERIFY(check);
        QCOMPARE(check->text(), QStringLiteral("Visualize Spots"));
        QVERIFY(!check->isChecked());
        // The threshold affects nothing but the visualisation, so its slider stays disabled until
        // the check box is set.
        QVERIFY(!panel->findChild<SliderRow *>(QStringLiteral("develop.spotThreshold"))->isEnabled());
        QStringList buttons;
        for (QPushButton *button : panel->findChildren<QPushButton *>())
            buttons << button->text();
        QCOMPARE(buttons, QStringList({QStringLiteral("Reset"), QStringLiteral("Done")}));
        // A deleted panel is built again.
        delete panel;
        // The tool has to notice that its panel was deleted from outside; handing out the old
        // pointer here would be a use after free.
        QWidget *again = tool.optionsPanel();
        QVERIFY(again);
        QCOMPARE(again->objectName(), QStringLiteral("develop.spotOptions"));
    }

    void doneAsksToClose()
    {
        ToolsFixture f;
        SpotTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        panel->show();
        QSignalSpy closed(&tool, &SpotTool::closeRequested);
        for (QPushButton *button : panel->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Done"))
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
    }

    void theVisualizeCheckEnablesTheThreshold()
    {
        SpotFixture f;
        QVERIFY(f.start({}, SpotFixture::Panel::Shown, {300, 220}));
        auto *check = f.panel->findChild<QCheckBox *>(QStringLiteral("develop.spotVisualize"));
        auto *threshold = f.panel->findChild<SliderRow *>(QStringLiteral("develop.spotThreshold"));
        QSignalSpy hints(f.tool.get(), &SpotTool::hintChanged);
        // Clicks 8 px from the left, on the box itself. The check box may be wider than its text,
        // and Qt ignores clicks on the empty part.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        QVERIFY(f.tool->isVisualizing());
        QVERIFY(threshold->isEnabled());
        QCOMPARE(hints.count(), 1);
        // The map comes from a background job, so it appears some time after the click. Switching
        // off, below, clears it at once and needs no wait.
        QTRY_VERIFY(!f.tool->visualization().isNull());
        // The A key switches it off again, and the panel follows.
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(!f.tool->isVisualizing());
        QVERIFY(!check->isChecked());
        QVERIFY(!threshold->isEnabled());
        QVERIFY(f.tool->visualization().isNull());
    }

    void aSliderDragOnTheSelectedSpotIsOneStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Size") << QStringLiteral("develop.spotSize");
        QTest::newRow("Feather") << QStringLiteral("develop.spotFeather");
        QTest::newRow("Opacity") << QStringLiteral("develop.spotOpacity");
    }
    void aSliderDragOnTheSelectedSpotIsOneStep()
    {
        QFETCH(QString, name);
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.5, 0.3}, {0.7, 0.3}, 0.015);
        QVERIFY(f.start({spot}, SpotFixture::Panel::Shown, {300, 220}));
        // A click on the spot's centre selects it. From then on the sliders edit this spot as well
        // as the values for the next one.
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(spot.center));
        QCOMPARE(f.tool->selectedIndex(), 0);
        auto *slider = f.panel->findChild<SliderRow *>(name);
        dragSlider(slider, 0.2, 0.7);
        const double value = slider->value();
        // A value strictly between the ends shows that the drag moved the handle to a real
        // position and was not just stopped at a limit.
        QVERIFY(value > slider->minimum() && value < slider->maximum());
        const Spot stored = f.controller()->settings(f.jpeg()).spots.value(0);
        if (name.endsWith(QLatin1String("Size"))) {
            // The slider counts in thousandths of the unit in which the radius is stored: 15 on
            // the slider is a radius of 0.015.
            QCOMPARE(stored.radius, value / 1000.0);
            QCOMPARE(f.tool->size(), value);
        } else if (name.endsWith(QLatin1String("Feather"))) {
            QCOMPARE(stored.feather, value);
            QCOMPARE(f.tool->feather(), value);
        } else {
            QCOMPARE(stored.opacity, value);
            QCOMPARE(f.tool->opacity(), value);
        }
        // "Test" is the step with which the fixture stored the spot. The drag with its several
        // moves adds exactly one.
        QCOMPARE(stepNames(f), QStringList({QStringLiteral("Test"), QStringLiteral("Spot Removal")}));
        QVERIFY(!f.session->hasOpenEdit());
    }

    void aSliderDragWithoutSelectionSetsOnlyTheNextSpot()
    {
        SpotFixture f;
        QVERIFY(f.start({}, SpotFixture::Panel::Shown, {300, 220}));
        auto *slider = f.panel->findChild<SliderRow *>(QStringLiteral("develop.spotSize"));
        dragSlider(slider, 0.1, 0.4);
        const double size = slider->value();
        // The size must differ from the default of 15. Otherwise the new spot's radius below could
        // not show where it came from.
        QVERIFY(size != 15.0);
        QCOMPARE(f.tool->size(), size);
        QVERIFY(stepNames(f).isEmpty());
        QVERIFY(!f.session->hasOpenEdit());
        QSignalSpy changed(f.tool.get(), &SpotTool::spotsChanged);
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, f.widgetAt(QPointF(0.5, 0.3)));
        // The spot is not there as soon as the click returns, so the test waits for the signal
        // before it reads the session.
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(f.session->settings().spots.value(0).radius, size / 1000.0);
    }

    void visualizationImage_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QList<QPoint>>("white");

        QTest::newRow("uniform 320 x 200: all black") << greyImage(320, 200, 90) << 50.0 << QList<QPoint>{};
        // The strictest case for a flat picture: at threshold 100 the limit is 1, and a difference
        // of 0 still stays below it.
        QTest::newRow("uniform at threshold 100: all black") << greyImage(320, 200, 90) << 100.0 << QList<QPoint>{};

        QImage speck = greyImage(320, 200, 100);
        speck.setPixel(50, 60, qRgb(130, 130, 130));
        // The window is 5 x 5 here, so the mean around the speck is (24 * 100 + 130) / 25 = 101.2
        // and the speck is 28.8 above it. Its neighbours see the same mean but are just 1.2 below
        // it, far from the limit of 13, and stay black.
        QTest::newRow("a speck 30 levels up is the only white pixel") << speck << 50.0 << QList<QPoint>{{50, 60}};

        // The speck is 28.8 above its window's mean: white even at
        // threshold 0, where the limit is 25.
        QTest::newRow("the speck at threshold 0 (limit 25)") << speck << 0.0 << QList<QPoint>{{50, 60}};
        QImage faint = greyImage(320, 200, 100);
        faint.setPixel(50, 60, qRgb(112, 112, 112));
        // The speck itself raises the mean by 12 / 25 = 0.48, so the difference is 11.52 and not
        // 12.
        QTest::newRow("12 levels up stays black at 50 (limit 13)") << faint << 50.0 << QList<QPoint>{};
    }
    void visualizationImage()
    {
        QFETCH(QImage, image);
        QFETCH(double, threshold);
        QFETCH(QList<QPoint>, white);
        const QImage map = SpotTool::visualizationImage(image, threshold);
        QCOMPARE(map.size(), image.size());
        QCOMPARE(map.format(), QImage::Format_RGB32);
        QCOMPARE(whitePixels(map), white);
    }

    void oneLevelOffTheMeanAtThreshold100()
    {
        // 100 among 23 pixels of 99 and one of 98 in its 5 x 5 window: the
        // mean is 99.0 exactly, one level below.
        QImage image = greyImage(320, 200, 40);
        // The block covers the whole window of the pixel at (150, 100), so the surrounding level
        // of 40 does not enter its mean.
        for (int y = 98; y <= 102; ++y)
            for (int x = 148; x <= 152; ++x)
                image.setPixel(x, y, qRgb(99, 99, 99));
        image.setPixel(150, 100, qRgb(100, 100, 100));
        image.setPixel(148, 98, qRgb(98, 98, 98));
        // At threshold 100 the limit is exactly 1, and a difference equal to the limit counts as
        // white.
        QCOMPARE(SpotTool::visualizationImage(image, 100.0).pixel(150, 100), qRgb(255, 255, 255));
        QCOMPARE(SpotTool::visualizationImage(image, 150.0).pixel(150, 100), qRgb(255, 255, 255));
        // One threshold step lower the limit is 1.24, and the same difference of 1 is no longer
        // enough.
        QCOMPARE(SpotTool::visualizationImage(image, 99.0).pixel(150, 100), qRgb(0, 0, 0));
    }

    void theWindowGrowsWithThePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // A step from 0 to 200 at column w / 2. With radius r a dark pixel k
        // columns left of it sees a mean of 200 (r - k + 1) / (2r + 1), a
        // bright one j columns right 200 - 200 (r - j) / (2r + 1); white from
        // 13 levels on (threshold 50).
        QTest::newRow("320 x 200: radius 2") << QSize(320, 200) << 158 << 161;
        // The radius is the longer side divided by 160, 1600 / 160 = 10, so the window is 21 wide.
        // Nine columns left of the step the mean is 200 * 2 / 21 = 19, which is white; ten columns
        // left it is 9.5, which is black. That makes 800 - 9 = 791 the first white column. On the
        // bright side column 808 differs by 19 and column 809 by 9.5.
        QTest::newRow("1600 x 1000: radius 10") << QSize(1600, 1000) << 791 << 808;
        QTest::newRow("200 x 400 portrait: radius 2") << QSize(200, 400) << 98 << 101;
    }
    void theWindowGrowsWithThePicture()
    {
        QFETCH(QSize, size);
        QFETCH(int, first);
        QFETCH(int, last);
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 0));
        for (int y = 0; y < size.height(); ++y)
            for (int x = size.width() / 2; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(200, 200, 200));
        const QImage map = SpotTool::visualizationImage(image, 50.0);
        // In the top and bottom rows part of the window lies outside the picture. All rows are
        // alike, so the mean over the remaining part must give the same columns.
        for (int y : {0, size.height() / 2, size.height() - 1}) {
            QList<int> columns;
            for (int x = 0; x < size.width(); ++x)
                if (map.pixel(x, y) == qRgb(255, 255, 255))
                    columns << x;
            // The count together with the first and last column proves that the white band has no
            // gaps. It also stops the test before first() is called on an empty list.
            QCOMPARE(columns.size(), last - first + 1);
            QCOMPARE(columns.first(), first);
            QCOMPARE(columns.last(), last);
        }
    }

    void aNoisyPictureMatchesTheWindowMeansOneByOne_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("threshold");
        QTest::newRow("333 x 171, radius 2") << QSize(333, 171) << 30.0;
        QTest::newRow("161 x 640, radius 4") << QSize(161, 640) << 60.0;
        // The radius never goes below 2, so near the middle of this picture the window reaches
        // past opposite edges at once.
        QTest::newRow("5 x 3, smaller than a window") << QSize(5, 3) << 90.0;
    }
    void aNoisyPictureMatchesTheWindowMeansOneByOne()
    {
        QFETCH(QSize, size);
        QFETCH(double, threshold);
        QImage image(size, QImage::Format_RGB32);
        // A fixed seed gives the same noise on every run, so a failing pixel can be found again.
        QRandomGenerator random(11);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        const auto luma = [&image](int x, int y) {
            const QRgb p = image.pixel(x, y);
            // The weights add up to 32 and the shift divides by 32, so a grey pixel keeps its
            // level: 100 gives 3200 >> 5 = 100.
            return (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) >> 5;
        };
        const int r = std::max(2, std::max(size.width(), size.height()) / 160);
        // Goes linearly from 25 at threshold 0 to 1 at threshold 100; the 30 of the first row
        // gives 70 * 0.24 + 1 = 17.8. This and the radius above must change together with the
        // tool's own rule.
        const double limit = (100.0 - threshold) * 0.24 + 1.0;
        const QImage map = SpotTool::visualizationImage(image, threshold);
        int white = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                long sum = 0;
                int count = 0;
                // The window is cut off at the borders and the sum is divided by the pixels really
                // in it. With radius 2 a corner pixel is compared with the mean of 3 x 3 = 9
                // pixels.
                for (int v = std::max(0, y - r); v < std::min(size.height(), y + r + 1); ++v)
                    for (int u = std::max(0, x - r); u < std::min(size.width(), x + r + 1); ++u) {
                        sum += luma(u, v);
                        ++count;
                    }
                const bool expected = std::abs(luma(x, y) - double(sum) / count) >= limit;
                white += expected;
                QVERIFY2((map.pixel(x, y) == qRgb(255, 255, 255)) == expected,
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        // Both colours occur, so the comparison says something.
        QVERIFY(white > 0 && white < size.width() * size.height());
    }

    void theLumaWeighsTheChannels()
    {
        // Pure green 160 has luma 80, pure blue 160 has 25: against a black
        // surround both are far above 13, pure blue 64 (luma 10) is not.
        QImage image = greyImage(320, 200, 0);
        // The three dots are 80 px apart, far more than the radius of 2, so none of them enters
        // another's mean.
        image.setPixel(40, 40, qRgb(0, 160, 0));
        image.setPixel(120, 40, qRgb(0, 0, 160));
        image.setPixel(200, 40, qRgb(0, 0, 64));
        QCOMPARE(whitePixels(SpotTool::visualizationImage(image, 50.0)), QList<QPoint>({{40, 40}, {120, 40}}));
        // Other formats are read as RGB.
        const QImage rgb888 = image.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(SpotTool::visualizationImage(rgb888, 50.0), SpotTool::visualizationImage(image, 50.0));
    }

    void aNullImageGivesANullImage()
    {
        QVERIFY(SpotTool::visualizationImage(QImage(), 50.0).isNull());
    }

    void noJobWithoutAPreview()
    {
        SpotFixture f;
        // Makes the tool without start(), so no photo is open and there is no picture to compute a
        // map from.
        f.makeTool();
        QVERIFY(f.session->image().isNull());
        f.tool->setVisualize(true);
        // Being switched on and having a job are separate states: the switch holds, but no run is
        // started or counted.
        QVERIFY(f.tool->isVisualizing());
        QVERIFY(!f.tool->isVisualizationBusy());
        QCOMPARE(f.tool->visualizationRuns(), 0);
    }

    void thresholdMovesDuringAJobStartOneMoreRun()
    {
        SpotFixture f;
        QVERIFY(f.start({}, SpotFixture::Panel::Shown, {300, 220}));
        QVERIFY(holdPool(f));
        f.tool->setVisualize(true);
        QVERIFY(f.tool->isVisualizationBusy());
        // A run is counted when its job is queued, not when it ends: here the job is still waiting
        // behind the two held decodes.
        QCOMPARE(f.tool->visualizationRuns(), 1);
        auto *threshold = f.panel->findChild<SliderRow *>(QStringLiteral("develop.spotThreshold"));
        dragSlider(threshold, 0.5, 0.7);
        dragSlider(threshold, 0.7, 0.9);
        const double latest = threshold->value();
        QCOMPARE(f.tool->threshold(), latest);
        // However often the threshold moves during a job, the tool just remembers that one more
        // run is due. The run count therefore stays at 1 through both drags.
        QVERIFY(f.tool->isVisualizationPending());
        QCOMPARE(f.tool->visualizationRuns(), 1);
        f.space->gate.open();
        // Both conditions are needed. The count reaches 2 as soon as the second job starts, and
        // the tool is not busy before that job has ended.
        QTRY_VERIFY(!f.tool->isVisualizationBusy() && f.tool->visualizationRuns() == 2);
        QVERIFY(!f.tool->isVisualizationPending());
        // The second run must use the threshold as it was last set, not the value at which the
        // first drag stopped.
        QCOMPARE(f.tool->visualization(), SpotTool::visualizationImage(f.session->image(), latest));
        QVERIFY(f.waitSettled());
        QCOMPARE(f.tool->visualizationRuns(), 2);
    }

    void switchingOffDuringAJobDropsItsResult()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QVERIFY(holdPool(f));
        f.tool->setVisualize(true);
        QVERIFY(f.tool->isVisualizationBusy());
        // Switched off while the job is still queued. When the gate opens, the job's end has to
        // clear the busy flag without bringing a map back.
        f.tool->setVisualize(false);
        f.space->gate.open();
        QTRY_VERIFY(!f.tool->isVisualizationBusy());
        QVERIFY(f.tool->visualization().isNull());
        QCOMPARE(f.tool->visualizationRuns(), 1);
    }

    void loadingAnotherPhotoClearsTheJobFlags()
    {
        SpotFixture f;
        QVERIFY(f.start());
        QVERIFY(holdPool(f));
        f.tool->setVisualize(true);
        // Changing the threshold while the job is held sets the pending flag, so the load below
        // has both flags to clear.
        f.tool->setThreshold(80);
        QVERIFY(f.tool->isVisualizationBusy());
        QVERIFY(f.tool->isVisualizationPending());
        // The flags as the tool leaves them on the load (the tool's own
        // handler was connected first).
        int flagsAtLoad = -1;
        const QMetaObject::Connection watch =
            connect(f.session.get(), &pk::ui::DevelopSession::photoChanged, f.tool.get(), [&] {
                // Packs the flags into one number: 1 for busy, 2 for pending, 3 for both. The
                // initial -1 would mean that the signal never came.
                flagsAtLoad = int(f.tool->isVisualizationBusy()) + 2 * int(f.tool->isVisualizationPending());
            });
        // Still held: the job cannot have ended before the load.
        f.space->selection()->select(f.dng());
        QTRY_COMPARE(f.session->photo(), f.dng());
        // The lambda writes to a local variable and has done its work; a later signal must not
        // overwrite the recorded value.
        disconnect(watch);
        QCOMPARE(flagsAtLoad, 0);
        f.space->gate.open();
        // The next picture starts a job of its own.
        QTRY_VERIFY(!f.tool->visualization().isNull() && f.tool->visualization().size() == f.session->image().size()
                    && !f.tool->isVisualizationBusy());
        QVERIFY(f.waitSettled());
        // The picture may be rendered again while things settle, which starts another run, so the
        // test waits once more before comparing. The expected map uses 80: the threshold outlives
        // the change of photo.
        QTRY_VERIFY(!f.tool->isVisualizationBusy());
        QCOMPARE(f.tool->visualization(), SpotTool::visualizationImage(f.session->image(), 80.0));
    }

    void theVisualizationIsPaintedUnderTheCircles()
    {
        SpotFixture f;
        const Spot spot = makeSpot(QStringLiteral("a"), {0.42, 0.25}, {0.58, 0.25}, 0.02);
        QVERIFY(f.start({spot}));
        const QPoint flat = f.widgetAt(QPointF(0.5, 0.1));
        QImage grab = f.after()->grab().toImage();
        QVERIFY(grab.pixelColor(flat) != QColor(Qt::black));
        f.tool->setVisualize(true);
        QTRY_VERIFY(!f.tool->visualization().isNull() && !f.tool->isVisualizationBusy());
        grab = f.after()->grab().toImage();
        // The flat grey patch is black, the border between patches white.
        QCOMPARE(grab.pixelColor(flat), QColor(Qt::black));
        const QPoint border = f.widgetAt(QPointF(2.0 / 3.0, 0.25));
        bool white = false;
        // Looks 3 px to both sides, since the exact column of the border depends on how the
        // picture is scaled into the view.
        for (int dx = -3; dx <= 3; ++dx)
            white = white || grab.pixelColor(border + QPoint(dx, 0)) == QColor(Qt::white);
        QVERIFY(white);
        // The spot's circle lies on top of it.
        const QPointF centre = f.after()->imageToWidget(spot.center);
        // The radius is a fraction of the picture's width, which spans 1200 px in the view: 0.02 *
        // 1200 = 24 px. The loop below looks for the circle's line around that distance to the
        // right of the centre.
        const double r = 0.02 * 1200.0;
        // On the black of the flat patch, a bright pixel that is not the
        // map's white can only be the circle.
        bool circle = false;
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = grab.pixelColor((centre + QPointF(r + dx, 0)).toPoint());
            circle = circle || (c.value() > 100 && c != QColor(Qt::white));
        }
        QVERIFY(circle);
        f.tool->setVisualize(false);
        grab = f.after()->grab().toImage();
        QVERIFY(grab.pixelColor(flat) != QColor(Qt::black));
    }

    void deactivatingSwitchesTheVisualizationOff()
    {
        SpotFixture f;
        QVERIFY(f.start());
        f.tool->setVisualize(true);
        QTRY_VERIFY(!f.tool->visualization().isNull());
        f.tool->deactivate();
        // Deactivating does more than hide the map: the switch itself goes off and the map is
        // dropped, both before deactivate() returns.
        QVERIFY(!f.tool->isVisualizing());
        QVERIFY(f.tool->visualization().isNull());
    }
};

PK_TEST_CLASS(TstSpotOptions)
#include "tst_spotoptions.moc"
