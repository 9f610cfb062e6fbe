// The Library's histogram section over a real workspace: the render service
// of the controller's image hub renders the photos the fixture wrote.
#include "testmain.h"

#include "photogridfixture.h"

#include "catalog/catalog.h"
#include "develop/settings/developsettings.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "services/workspace.h"
#include "ui/library/histogrampanel.h"
#include "ui/library/librarycore.h"
#include "ui/widgets/histogramwidget.h"

#include <QLayout>
#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::services::RenderResult;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::viewContext;
using pk::ui::HistogramPanel;
using pk::ui::LibraryCore;

namespace {

// Results are filtered by this tag because the render service may finish renders with other tags.
// It must equal the tag the panel gives its own requests, or histogramResults() stays empty.
const QString kTag = QStringLiteral("library-histogram");

// The inside of the histogram's plot as painted now, without the frame that
// shows keyboard focus.
QImage plotPixels(pk::ui::HistogramWidget *widget)
{
    // Both sides of a comparison go through the same RGB32 conversion, since QImage's equality
    // also depends on the format. The inset takes 2 pixels off each side, so a 100 x 60 plot
    // yields 96 x 56.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
        widget->plotRect().adjusted(2, 2, -2, -2));
}

} // namespace

// Each test builds its own fixture, core, panel and spy with useFixture(), then drives the panel
// through the selection or the catalog. Refreshes are deferred: a change makes isRefreshPending()
// true at once, and the work runs once the event loop turns. Plain checks right after a change
// therefore see the state before the refresh, while the QTRY macros let it run.
class TestHistogramPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<HistogramPanel> panel;
    std::unique_ptr<QSignalSpy> finished;
    // The plot of an empty histogram of the panel's size and info line.
    QImage blankPlot() const
    {
        // Size and info text are copied from the panel's histogram so that both plots cover the
        // same area; otherwise the images could differ by geometry alone.
        pk::ui::HistogramWidget empty;
        empty.setReadoutVisible(false);
        empty.setInfoText(panel->histogram()->infoText());
        empty.resize(panel->histogram()->size());
        return plotPixels(&empty);
    }

    void useFixture(int photos = 3)
    {
        QList<GridPhoto> list;
        for (int i = 0; i < photos; ++i)
            list << GridPhoto();
        fixture = std::make_unique<GridFixture>(list);
        core = std::make_unique<LibraryCore>();
        // The core gets its workspace before the panel is built on it, so the panel starts with an
        // open catalog and no later context change adds a refresh.
        core->setContext(viewContext(*fixture));
        panel = std::make_unique<HistogramPanel>(core.get());
        panel->resize(280, 200);
        panel->show();
        // A hidden panel requests no render, as collapsedKeepsHistogram() checks, so the window
        // has to be on screen before a test waits for one.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // The spy comes last because renders() goes through the fixture's workspace. A new one per
        // test starts its counts at zero.
        finished = std::make_unique<QSignalSpy>(renders(), &pk::services::RenderService::renderFinished);
    }
    pk::services::RenderService *renders() const { return fixture->space.workspace->renderService(); }
    pk::catalog::Catalog *catalog() const { return fixture->space.catalog(); }
    void activate(int index)
    {
        // The photo becomes both the whole selection and the active photo. The index must lie
        // within the fixture's photo count, 0 to 2 by default.
        fixture->selection()->setSelection({fixture->ids.at(index)}, fixture->ids.at(index));
    }
    // The histogram results the spy saw so far.
    QList<RenderResult> histogramResults() const
    {
        QList<RenderResult> results;
        // Arrival order is kept, so at(0) is the first histogram render of the test and at(1) the
        // second.
        for (const QList<QVariant> &args : *finished) {
            const auto result = args.at(0).value<RenderResult>();
            if (result.tag == kTag)
                results << result;
        }
        return results;
    }
    // Waits until the pending refresh ran and its render came back.
    void waitForHistogram(int count)
    {
        // The count is the total since useFixture(), not the number of further results, and must
        // match exactly.
        QTRY_COMPARE(histogramResults().size(), count);
        // A result in the spy does not prove that the panel has taken it, so the plot is checked
        // too. This only tells something while the plot was blank before; tests waiting for a
        // second result compare the count directly.
        QTRY_VERIFY(plotPixels(panel->histogram()) != blankPlot());
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void cleanup()
    {
        // Teardown runs against the order of creation: the panel holds a plain pointer to the
        // core, and the core's context comes from the fixture. Qt Test calls this after each test
        // function and each data row.
        finished.reset();
        panel.reset();
        core.reset();
        fixture.reset();
    }

    void layoutAndStart()
    {
        useFixture();
        QCOMPARE(panel->layout()->contentsMargins(), QMargins(8, 4, 8, 4));
        QVERIFY(!panel->histogram()->zonesEnabled());
        QVERIFY(!panel->isActive());
        activate(0);
        // An inactive panel schedules nothing on a selection change; setActive(true) below makes
        // up for it.
        QVERIFY(!panel->isRefreshPending());
        panel->setActive(true);
        QVERIFY(panel->isRefreshPending());
        waitForHistogram(1);
        const RenderResult result = histogramResults().at(0);
        QCOMPARE(result.photo, fixture->ids.at(0));
        QVERIFY(result.image.width() <= HistogramPanel::kRenderSize);
        QVERIFY(result.image.height() <= HistogramPanel::kRenderSize);
        QVERIFY(!result.preliminary);
        QCOMPARE(panel->requestedPhoto(), fixture->ids.at(0));
        // The uniform photo puts its whole count into one bin per channel.
        QCOMPARE(result.histogram.count, qint64(result.image.width()) * result.image.height());
    }

    void infoLine()
    {
        useFixture();
        pk::catalog::PhotoRecord record = catalog()->photo(fixture->ids.at(1));
        record.iso = 200;
        record.focalLength = 35;
        record.aperture = 2.8;
        // The info line shows short times as a fraction: 1 / 0.004 = 250, hence "1/250 s".
        record.exposureTime = 0.004;
        QVERIFY(catalog()->updatePhoto(record));
        panel->setActive(true);
        activate(1);
        QTRY_COMPARE(panel->histogram()->infoText(), QString::fromUtf8("ISO 200 · 35 mm · f/2.8 · 1/250 s"));
    }

    void burstGivesOneRequest()
    {
        useFixture(10);
        panel->setActive(true);
        // Lets the refresh from setActive() run out first, so the pending one checked below can
        // only come from the selection changes.
        QTRY_VERIFY(!panel->isRefreshPending());
        for (int i = 0; i < 10; ++i)
            activate(i);
        // The event loop has not run during the loop, so ten changes share one pending refresh. It
        // reads the active photo when it runs, which is why only the last, index 9, is rendered.
        QVERIFY(panel->isRefreshPending());
        waitForHistogram(1);
        QTRY_VERIFY(!panel->isRefreshPending());
        QCOMPARE(histogramResults().size(), 1);
        QCOMPARE(histogramResults().at(0).photo, fixture->ids.at(9));
        QCOMPARE(panel->requestedPhoto(), fixture->ids.at(9));
    }

    // The first column picks the branch in changesThatRefresh(), where "otherDevelop" falls to the
    // final else. The second is the expected isRefreshPending() right after the change.
    void changesThatRefresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("keywords") << "keywords" << false;
        QTest::newRow("capture time") << "capture" << true;
        QTest::newRow("develop") << "develop" << true;
        QTest::newRow("file") << "missing" << true;
        QTest::newRow("other photo's develop") << "otherDevelop" << false;
    }
    void changesThatRefresh()
    {
        QFETCH(QString, change);
        QFETCH(bool, refreshes);
        useFixture();
        panel->setActive(true);
        activate(0);
        waitForHistogram(1);
        // A refresh still pending here would fail the rows expecting none and make the others pass
        // without proof.
        QTRY_VERIFY(!panel->isRefreshPending());
        const PhotoId active = fixture->ids.at(0);
        pk::develop::DevelopSettings settings;
        settings.exposure = 1.0;
        // Both develop rows write this same blob, so they differ only in the photo they change.
        const QByteArray blob = pk::develop::settingsBlob(settings);
        if (change == QLatin1String("keywords")) {
            const qint64 keyword = catalog()->createKeyword(QStringLiteral("Beach"), 0);
            QVERIFY(keyword > 0);
            QVERIFY(catalog()->assignKeyword({active}, keyword));
        } else if (change == QLatin1String("capture")) {
            QVERIFY(catalog()->setCaptureTime({active}, QDateTime(QDate(2020, 1, 2), QTime(3, 4), QTimeZone::utc())));
        } else if (change == QLatin1String("develop")) {
            QVERIFY(catalog()->setDevelopSettings({active}, blob, QStringLiteral("d1"), true, QStringLiteral("Exposure")));
        } else if (change == QLatin1String("missing")) {
            QVERIFY(catalog()->setMissing({active}, true));
        } else {
            QVERIFY(catalog()->setDevelopSettings({fixture->ids.at(1)}, blob, QStringLiteral("d1"), true,
                                                  QStringLiteral("Exposure")));
        }
        // Compared without waiting, since a turn of the event loop could run the refresh and reset
        // the flag.
        QCOMPARE(panel->isRefreshPending(), refreshes);
    }

    void staleResultsIgnored()
    {
        useFixture();
        panel->setActive(true);
        activate(0);
        waitForHistogram(1);
        const QImage first = plotPixels(panel->histogram());
        // This result was accepted once, so its tag, photo and image are right. Each variant below
        // spoils one property of a copy, which ties a rejection to that property.
        const RenderResult good = histogramResults().at(0);
        // A darker histogram than the photo's, for the same photo.
        RenderResult other = good;
        other.histogram = pk::image::Histogram();
        // All 100 counted pixels sit in bin 10 of each channel, matching the count, so the plot
        // would visibly change if one of these results were taken.
        other.histogram.red[10] = other.histogram.green[10] = other.histogram.blue[10] = other.histogram.luma[10] = 100;
        other.histogram.count = 100;

        RenderResult wrongTag = other;
        wrongTag.tag = QStringLiteral("loupe");
        panel->onRenderFinished(wrongTag);
        RenderResult failed = other;
        failed.error = QStringLiteral("decode failed");
        panel->onRenderFinished(failed);
        RenderResult nullImage = other;
        nullImage.image = QImage();
        panel->onRenderFinished(nullImage);
        QCOMPARE(plotPixels(panel->histogram()), first);

        // The user moved on before the result came: it is not shown.
        activate(1);
        // The panel last requested photo 0 and its new refresh has not run, so the result still
        // matches the request. It is turned down because photo 1 is active.
        panel->onRenderFinished(other);
        QCOMPARE(plotPixels(panel->histogram()), first);
        // The same result while its photo is active and requested is shown.
        activate(0);
        panel->onRenderFinished(other);
        QVERIFY(plotPixels(panel->histogram()) != first);
    }

    void collapsedKeepsHistogram()
    {
        useFixture();
        // Both have an info line, so the plot keeps its size.
        pk::catalog::PhotoRecord record = catalog()->photo(fixture->ids.at(1));
        record.iso = 400;
        QVERIFY(catalog()->updatePhoto(record));
        record = catalog()->photo(fixture->ids.at(0));
        record.iso = 100;
        QVERIFY(catalog()->updatePhoto(record));
        panel->setActive(true);
        activate(0);
        waitForHistogram(1);
        const QImage shown = plotPixels(panel->histogram());
        panel->hide();
        activate(1);
        // The refresh still runs while the panel is hidden and updates the info line, but it
        // leaves out the render request.
        QTRY_COMPARE(panel->histogram()->infoText(), QStringLiteral("ISO 400"));
        QTRY_VERIFY(!panel->isRefreshPending());
        // requestedPhoto() names the last photo a render was asked for, so it stays on photo 0
        // although photo 1 is active.
        QCOMPARE(panel->requestedPhoto(), fixture->ids.at(0));
        QCOMPARE(plotPixels(panel->histogram()), shown);
        QCOMPARE(histogramResults().size(), 1);
        // Shown again, it asks for the active photo's histogram.
        panel->show();
        QVERIFY(panel->isRefreshPending());
        QTRY_COMPARE(histogramResults().size(), 2);
        QCOMPARE(histogramResults().at(1).photo, fixture->ids.at(1));
    }

    void inactiveUntilReactivated()
    {
        useFixture();
        panel->setActive(true);
        activate(0);
        waitForHistogram(1);
        QTRY_VERIFY(!panel->isRefreshPending());
        panel->setActive(false);
        activate(1);
        activate(2);
        QVERIFY(!panel->isRefreshPending());
        QCOMPARE(panel->requestedPhoto(), fixture->ids.at(0));
        panel->setActive(true);
        QVERIFY(panel->isRefreshPending());
        QTRY_COMPARE(histogramResults().size(), 2);
        // Photo 1 was active only while the panel was inactive, so it never gets a render;
        // reactivation looks at the current photo alone.
        QCOMPARE(histogramResults().at(1).photo, fixture->ids.at(2));
        QTRY_VERIFY(!panel->isRefreshPending());
        QCOMPARE(histogramResults().size(), 2);
    }

    void deactivationStopsPendingRefresh()
    {
        useFixture();
        panel->setActive(true);
        activate(0);
        QVERIFY(panel->isRefreshPending());
        panel->setActive(false);
        QVERIFY(!panel->isRefreshPending());
        // The event loop did not run between activation and deactivation, so no request was made
        // and the id is still 0.
        QCOMPARE(panel->requestedPhoto(), PhotoId(0));
    }

    void closingCatalogClears()
    {
        useFixture();
        pk::catalog::PhotoRecord record = catalog()->photo(fixture->ids.at(0));
        record.iso = 100;
        QVERIFY(catalog()->updatePhoto(record));
        panel->setActive(true);
        activate(0);
        waitForHistogram(1);
        QCOMPARE(panel->histogram()->infoText(), QStringLiteral("ISO 100"));
        core->setContext(pk::ui::ModuleContext());
        // Clearing happens inside setContext(), before any refresh. The info text is checked first
        // because blankPlot() copies it.
        QCOMPARE(panel->histogram()->infoText(), QString());
        QCOMPARE(plotPixels(panel->histogram()), blankPlot());
        QCOMPARE(panel->requestedPhoto(), PhotoId(0));
        // The refresh that follows finds no catalog and keeps it clear.
        QTRY_VERIFY(!panel->isRefreshPending());
        QCOMPARE(panel->histogram()->infoText(), QString());
        QCOMPARE(plotPixels(panel->histogram()), blankPlot());
    }

    void noActivePhoto()
    {
        useFixture();
        panel->setActive(true);
        QTRY_VERIFY(!panel->isRefreshPending());
        // This also covers a render that was requested but has not come back, which the result
        // count below would miss.
        QCOMPARE(panel->requestedPhoto(), PhotoId(0));
        QCOMPARE(histogramResults().size(), 0);
        QCOMPARE(panel->histogram()->infoText(), QString());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc file has to be included after the class
// definition.
PK_TEST_CLASS(TestHistogramPanel)
#include "tst_histogrampanel.moc"
