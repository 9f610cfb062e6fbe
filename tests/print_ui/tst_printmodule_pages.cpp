// The Print module's pages and preview images: empty sources and no
// catalog, repeated photos, the current page through relayouts and the
// active photo, clicks in the preview, and the preview renders with their
// reuse rule, bursts, failures, stale results and cancelling.
#include "testmain.h"

#include "printmodulefixture.h"

#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>

using namespace pk::ui;
using pk::catalog::PhotoIds;
using pk::test::PrintWorkspace;

namespace {

// The found action is dereferenced straight away, so id has to name an action the module already
// owns, such as "nextPage".
bool navigationEnabled(const PrintModule &module, const char *id)
{
    return module.action(QLatin1String(id))->isEnabled();
}

// The long edge refreshPreviewImages asks for the photo in a cell.
int neededLongEdge(const PrintModule &module, int cell, const QSize &photoSize)
{
    // Reads the module's live layout, so the module must have at least one page and the cell must
    // exist on the current one. Call it before anything changes the page, settings or preview
    // size, or the answer no longer describes the request being checked.
    const pk::services::PrintLayout::Cell &c = module.printLayout().pages.at(module.currentPage()).cells.at(cell);
    const QSize needed = module.printLayout().pixelSizeFor(c, photoSize, module.preview()->previewDpi());
    return std::max(needed.width(), needed.height());
}

} // namespace

// Each test builds its own temporary catalog, hands its context to a fresh module and drives the
// module through public calls, actions or the selection. The workspace is declared before the
// module so that it is destroyed after it: the context holds raw pointers into the workspace and a
// toast callback that captures it. Plain QCOMPARE checks what must have happened when the call
// returns; QTRY_COMPARE and QTRY_VERIFY let the event loop run for work that finishes later.
class TestPrintModulePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anEmptySourceHasNoPages()
    {
        PrintWorkspace ws({});
        PrintModule module;
        module.setContext(ws.context());
        QVERIFY(module.printLayout().pages.isEmpty());
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("No pages"));
        for (const char *id : {"firstPage", "previousPage", "nextPage", "lastPage"})
            QVERIFY2(!navigationEnabled(module, id), id);
        // Unlike the page actions, print stays enabled when a catalog is open but has nothing to
        // print.
        QVERIFY(module.action(QStringLiteral("print"))->isEnabled());
        QCOMPARE(module.preview()->emptyText(),
                 QStringLiteral("There are no photos to print.\nSelect photos in the filmstrip or choose another "
                                "source in the Library."));
    }

    void withoutACatalogEverythingIsDisabled()
    {
        PrintModule module;
        // A default context carries no workspace. This is a different case from an empty catalog,
        // with its own message and with the print action disabled too.
        module.setContext(ModuleContext());
        QCOMPARE(module.preview()->emptyText(), QStringLiteral("Open a catalog to print photos."));
        // Walks the module's actions through the object tree, so a newly added action is covered
        // without being listed here. The object name identifies the culprit on failure.
        for (const QAction *a : module.findChildren<QAction *>())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(!module.rightPanel()->isEnabled());
        QVERIFY(module.pagePhotos().isEmpty());
    }

    void pagesAndTheirLabel()
    {
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        QCOMPARE(module.pagePhotos(), ws.ids);
        // The default settings put one photo on a page, so three photos give three pages.
        QCOMPARE(module.printLayout().pages.size(), 3);
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("Page 1 of 3"));
        QVERIFY(!navigationEnabled(module, "firstPage"));
        QVERIFY(navigationEnabled(module, "nextPage"));
        module.action(QStringLiteral("lastPage"))->trigger();
        // currentPage counts from zero while the label counts from one: index 2 reads "Page 3 of
        // 3". The module and its preview must agree on the index.
        QCOMPARE(module.currentPage(), 2);
        QCOMPARE(module.preview()->currentPage(), 2);
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("Page 3 of 3"));
        QVERIFY(!navigationEnabled(module, "lastPage"));
        module.action(QStringLiteral("previousPage"))->trigger();
        QCOMPARE(module.currentPage(), 1);
        // Page numbers outside the range are clamped: with three pages, 99 becomes 2 and -4
        // becomes 0.
        module.showPage(99);
        QCOMPARE(module.currentPage(), 2);
        module.showPage(-4);
        QCOMPARE(module.currentPage(), 0);

        // A relayout with fewer pages than the current one shows the last.
        module.showPage(2);
        QSignalSpy layouts(&module, &PrintModule::layoutChanged);
        // Two cells a page need two pages for three photos, so index 2 no longer exists and the
        // current page falls back to 1.
        module.setSettings(pk::test::contactSheet(2, 1));
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(module.printLayout().pages.size(), 2);
        QCOMPARE(module.currentPage(), 1);
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("Page 2 of 2"));
    }

    void repeatOne_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("pages");
        QTest::newRow("single image: each photo once") << false << 3 << 3;
        // The repeat count is the number of cells on a page: 4 x 5 gives 20, and three photos give
        // 3 x 20 = 60 entries on 3 pages. A single image page has one cell, so nothing is
        // multiplied.
        QTest::newRow("4 x 5 sheet: a page of 20 each") << true << 60 << 3;
    }

    void repeatOne()
    {
        QFETCH(bool, sheet);
        QFETCH(int, entries);
        QFETCH(int, pages);
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        if (sheet)
            module.setSettings(pk::test::contactSheet(4, 5));
        // Starts from the current options and changes one field, so the others keep their values.
        PrintOptions o = module.options();
        o.repeatOne = true;
        module.setOptions(o);
        QCOMPARE(module.pagePhotos().size(), entries);
        QCOMPARE(module.printLayout().pages.size(), pages);
        // Copies of a photo stand together: with 60 entries each is 20, so entries 0 to 19 are the
        // first photo and 20 to 39 the second. With 3 entries each is 1 and the order is the
        // catalog's.
        const int each = entries / 3;
        for (int i = 0; i < entries; ++i)
            QCOMPARE(module.pagePhotos().at(i), ws.ids.at(i / each));
    }

    void theActivePhotoMovesThePreview()
    {
        PrintWorkspace ws(pk::test::flatPhotos(5));
        PrintModule module;
        module.setContext(ws.context());
        module.setSettings(pk::test::contactSheet(2, 1));
        module.activate();
        // Selecting one photo does not narrow the pages to it, it only moves the preview. At two
        // photos a page, position 3 is on page 3 / 2 = 1 and position 4 on page 2.
        ws.workspace->selectionModel()->setSelection({ws.ids.at(3)}, ws.ids.at(3));
        QCOMPARE(module.currentPage(), 1);
        // The highlight is compared with the position among the page photos, not with a catalog
        // id.
        QCOMPARE(module.preview()->highlightedPhoto(), 3);
        ws.workspace->selectionModel()->setSelection({ws.ids.at(4)}, ws.ids.at(4));
        QCOMPARE(module.currentPage(), 2);
        QCOMPARE(module.preview()->highlightedPhoto(), 4);
    }

    void clickingThePreviewSelects()
    {
        PrintWorkspace ws(pk::test::flatPhotos(4));
        PrintModule module;
        module.setContext(ws.context());
        module.setSettings(pk::test::contactSheet(2, 2));
        PrintPreviewWidget *preview = module.preview();
        // The widget is not shown, so it is given a definite size here for the page rectangle and
        // scale used by the clicks.
        preview->resize(640, 480);
        // Turns a cell of the current page into a widget position: the cell's centre in page units
        // times the preview scale, offset by the page's top left corner and rounded to whole
        // pixels.
        const auto clickCell = [preview](int cell) {
            const auto &c = preview->printLayout().pages.at(preview->currentPage()).cells.at(cell);
            QTest::mouseClick(preview, Qt::LeftButton, {},
                              (preview->pageRect().topLeft() + c.cellRect.center() * preview->scale()).toPoint());
        };
        pk::services::SelectionModel *selection = ws.workspace->selectionModel();
        // Two selected: the module works on them, and a click on one of
        // them only makes it active.
        selection->setSelection({ws.ids.at(0), ws.ids.at(2)}, ws.ids.at(0));
        // Wait for the relayout before clicking. The pages now hold only the two selected photos,
        // so cell 1 is the third photo of the catalog, not the second.
        QTRY_COMPARE(module.pagePhotos(), (PhotoIds{ws.ids.at(0), ws.ids.at(2)}));
        clickCell(1);
        QCOMPARE(selection->selectedIds(), (PhotoIds{ws.ids.at(0), ws.ids.at(2)}));
        QCOMPARE(selection->active(), ws.ids.at(2));

        // A photo that is not selected is selected alone.
        selection->setSelection({ws.ids.at(1)}, ws.ids.at(1));
        // With a single photo selected the pages return to the whole list. Clicking before that
        // would aim at the old two-photo layout, in which the fourth photo has no place.
        QTRY_COMPARE(module.pagePhotos(), ws.ids);
        clickCell(3);
        QCOMPARE(selection->selectedIds(), PhotoIds{ws.ids.at(3)});
        QCOMPARE(selection->active(), ws.ids.at(3));
    }

    void theReuseRule_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("needed");
        QTest::addColumn<bool>("asks");
        // The two boundary rows fit a tolerance of 5 percent: 95 percent of 1052 is 999.4, which
        // 1000 covers, while 95 percent of 1053 is 1000.35, which it does not.
        QTest::newRow("1052 reuses 1000") << 1000 << 1052 << false;
        QTest::newRow("1053 asks again") << 1000 << 1053 << true;
        QTest::newRow("smaller reuses") << 1000 << 400 << false;
        QTest::newRow("the same reuses") << 1000 << 1000 << false;
    }

    void theReuseRule()
    {
        QFETCH(int, requested);
        QFETCH(int, needed);
        QFETCH(bool, asks);
        QCOMPARE(PrintModule::needsRender(requested, needed), asks);
    }

    void previewImagesArriveAndArePainted()
    {
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        // Sized before activation, so that the request made there matches the preview that
        // neededLongEdge reads afterwards.
        module.preview()->resize(640, 480);
        // Nothing is fetched while the module is not current.
        module.refreshPreviewImages();
        QCOMPARE(module.previewRequestCount(), 0);
        module.activate();
        // One request for three photos: only the photo on the current page is fetched.
        QCOMPARE(module.previewRequestCount(), 1);
        QCOMPARE(module.requestedLongEdge(ws.ids.at(0)), neededLongEdge(module, 0, QSize(60, 40)));
        QTRY_VERIFY(module.hasRenderedImage(ws.ids.at(0)));
        const QImage image = module.previewImage(0);
        QVERIFY(!image.isNull());
        // The argument is a position in the page photos. Position 7 is past the three that exist
        // and gives a null image.
        QVERIFY(module.previewImage(7).isNull());
        // The same need asks nothing; the next page asks for its photo.
        module.refreshPreviewImages();
        QCOMPARE(module.previewRequestCount(), 1);
        module.action(QStringLiteral("nextPage"))->trigger();
        // Checked without returning to the event loop, so turning the page has to ask at once and
        // not through the preview timer.
        QCOMPARE(module.previewRequestCount(), 2);
    }

    void aBurstOfChangesFetchesOnce()
    {
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        // The spy is attached after activation, so that it counts only timeouts belonging to the
        // burst.
        QSignalSpy fetches(&module.previewTimer(), &QTimer::timeout);
        pk::services::PrintSettings s = module.settings();
        for (int i = 0; i < 50; ++i) {
            // A different margin in each round, from 36 to 85, so that consecutive settings are
            // not equal.
            s.marginLeft = 36 + i;
            module.setSettings(s);
        }
        QVERIFY(module.previewTimer().isActive());
        QVERIFY(fetches.wait(pk::test::kWaitMs));
        QCOMPARE(fetches.count(), 1);
        // An idle timer after the first timeout shows that no second fetch is waiting, which the
        // count alone could not prove.
        QVERIFY(!module.previewTimer().isActive());
    }

    void renderResults_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("preliminary");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stored");
        // Stored and stillRequested are separate outcomes. An ignored result leaves the request
        // open, while a failure clears it so that the next refresh can ask again.
        QTest::addColumn<bool>("stillRequested");
        QTest::newRow("a final result is stored") << "print-preview/" << false << "" << true << true;
        QTest::newRow("another tag is ignored") << "slideshow/" << false << "" << false << true;
        QTest::newRow("a tag in other letter case is ignored") << "Print-Preview/" << false << "" << false << true;
        // The emitted result carries an image in this row too, so the error text must outweigh the
        // image.
        QTest::newRow("a failure is asked again") << "print-preview/" << false << "broken" << false << false;
        QTest::newRow("a preliminary first result is stored") << "print-preview/" << true << "" << true << true;
    }

    void renderResults()
    {
        QFETCH(QString, tag);
        QFETCH(bool, preliminary);
        QFETCH(QString, error);
        QFETCH(bool, stored);
        QFETCH(bool, stillRequested);
        // The photo's file is missing, so the service's own render fails
        // and the test's results are the only ones that can be stored.
        PrintWorkspace ws({pk::test::PrintPhoto{Qt::red, 60, 40, false}});
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        const pk::catalog::PhotoId id = ws.ids.at(0);
        QVERIFY(module.requestedLongEdge(id) > 0);
        // Let the service's own failure come and go first.
        QTRY_COMPARE(module.requestedLongEdge(id), 0);
        module.refreshPreviewImages();
        // The failure set the requested edge back to 0, so the same need counts as a new request.
        QCOMPARE(module.previewRequestCount(), 2);
        QTRY_COMPARE(module.requestedLongEdge(id), 0);
        // Opens a third request. From here to the emission the test does not return to the event
        // loop, leaving this request open for the result made below.
        module.refreshPreviewImages();
        QVERIFY(module.requestedLongEdge(id) > 0);

        pk::services::RenderResult result;
        result.tag = tag + QString::number(id);
        result.photo = id;
        result.preliminary = preliminary;
        result.error = error;
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        result.image = image;
        // Emitted by hand in the service's name. The module handles it before the next line runs,
        // so the checks need no waiting.
        Q_EMIT ws.workspace->renderService()->renderFinished(result);
        QCOMPARE(module.hasRenderedImage(id), stored);
        if (stillRequested)
            QVERIFY(module.requestedLongEdge(id) > 0);
        else
            QCOMPARE(module.requestedLongEdge(id), 0);
    }

    void aPreliminaryResultNeverReplacesAFinalOne()
    {
        PrintWorkspace ws({pk::test::PrintPhoto{Qt::red, 60, 40, false}});
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        const pk::catalog::PhotoId id = ws.ids.at(0);
        pk::services::RenderResult result;
        result.tag = PrintModule::previewTag(id);
        result.photo = id;
        QImage final(30, 20, QImage::Format_RGB32);
        final.fill(Qt::green);
        result.image = final;
        Q_EMIT ws.workspace->renderService()->renderFinished(result);
        QImage early(30, 20, QImage::Format_RGB32);
        early.fill(Qt::yellow);
        result.image = early;
        // The same tag and photo again, now preliminary and yellow. The green pixel below shows
        // that the late arrival was discarded.
        result.preliminary = true;
        Q_EMIT ws.workspace->renderService()->renderFinished(result);
        QCOMPARE(module.previewImage(0).pixelColor(5, 5), QColor(Qt::green));
    }

    void thumbnailsShowUntilRendersArriveAndOutliveFailures()
    {
        PrintWorkspace ws({pk::test::PrintPhoto{Qt::red, 60, 40, false}, pk::test::PrintPhoto{Qt::red, 60, 40, false}});
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        const pk::catalog::PhotoId id = ws.ids.at(0);
        // Wait until the service's own failure has cleared the first request, so that the refresh
        // below opens a new one.
        QTRY_COMPARE(module.requestedLongEdge(id), 0);
        module.refreshPreviewImages();
        QVERIFY(module.requestedLongEdge(id) > 0);

        QImage thumbnail(16, 12, QImage::Format_RGB32);
        thumbnail.fill(Qt::magenta);
        pk::services::PreviewCache *cache = ws.workspace->previewCache();
        Q_EMIT cache->thumbnailReady(id, thumbnail);
        QVERIFY(module.hasThumbnail(id));
        QCOMPARE(module.previewImage(0).pixelColor(1, 1), QColor(Qt::magenta));
        // A photo that is not on the pages is not kept.
        Q_EMIT cache->thumbnailReady(id + 1000, thumbnail);
        QVERIFY(!module.hasThumbnail(id + 1000));
        // A null image is no thumbnail.
        Q_EMIT cache->thumbnailReady(ws.ids.at(1), QImage());
        QVERIFY(!module.hasThumbnail(ws.ids.at(1)));

        // A failed render keeps the thumbnail and is asked again next time.
        pk::services::RenderResult failed;
        failed.tag = PrintModule::previewTag(id);
        failed.photo = id;
        failed.error = QStringLiteral("unreadable");
        Q_EMIT ws.workspace->renderService()->renderFinished(failed);
        QCOMPARE(module.requestedLongEdge(id), 0);
        QCOMPARE(module.previewImage(0).pixelColor(1, 1), QColor(Qt::magenta));
        // Taken as a baseline, so the check does not depend on how many requests came before.
        const int asked = module.previewRequestCount();
        module.refreshPreviewImages();
        QCOMPARE(module.previewRequestCount(), asked + 1);

        // Stale thumbnails are dropped with their requests and fetched again
        // after the delay.
        Q_EMIT cache->thumbnailsInvalidated({id});
        QVERIFY(!module.hasThumbnail(id));
        // The refresh above had just opened a request, so this shows that invalidation closes it.
        // The running timer then leads to the new fetch.
        QCOMPARE(module.requestedLongEdge(id), 0);
        QVERIFY(module.previewTimer().isActive());
    }

    void anUnknownPixelSizeCountsAs3000By2000()
    {
        // A width of 0 beside a valid height is enough for the record to count as unknown, even
        // though the file itself is 60 x 40.
        PrintWorkspace ws({pk::test::PrintPhoto{Qt::red, 0, 40}});
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        QCOMPARE(module.requestedLongEdge(ws.ids.at(0)), neededLongEdge(module, 0, QSize(3000, 2000)));
        // Guards the check above. Both sizes have the same 3:2 shape, so if only the shape
        // mattered the two edges would be equal and the test would prove nothing.
        QVERIFY(neededLongEdge(module, 0, QSize(3000, 2000)) != neededLongEdge(module, 0, QSize(60, 40)));
    }

    void leavingCancelsRendersOnTheirWay()
    {
        PrintWorkspace ws(pk::test::flatPhotos(4));
        PrintModule module;
        module.setContext(ws.context());
        // A 2 x 2 sheet brings the four photos onto one page, so each of them has an open request
        // when the module is left.
        module.setSettings(pk::test::contactSheet(2, 2));
        module.activate();
        for (const pk::catalog::PhotoId id : ws.ids)
            QVERIFY(module.requestedLongEdge(id) > 0);
        module.deactivate();
        for (const pk::catalog::PhotoId id : ws.ids)
            QCOMPARE(module.requestedLongEdge(id), 0);
        QVERIFY(!module.previewTimer().isActive());
    }

    void aCatalogSwitchCancelsPendingRenders()
    {
        // Large files on one render thread, so that renders are still queued
        // when the catalog changes.
        QList<pk::test::PrintPhoto> large;
        for (int i = 0; i < 4; ++i)
            large << pk::test::PrintPhoto{Qt::gray, 3000, 2000, true, QSize(3000, 2000)};
        PrintWorkspace first(large);
        PrintWorkspace second(pk::test::flatPhotos(1));
        first.workspace->renderService()->setThreadCount(1);
        PrintModule module;
        module.setContext(first.context());
        module.setSettings(pk::test::contactSheet(2, 2));
        module.activate();
        QCOMPARE(module.previewRequestCount(), 4);
        // Both spies are attached before the switch, so that requests dropped during setContext
        // are counted.
        QSignalSpy dropped(first.workspace->renderService(), &pk::services::RenderService::renderDropped);
        QSignalSpy finished(first.workspace->renderService(), &pk::services::RenderService::renderFinished);
        module.setContext(second.context());
        for (const pk::catalog::PhotoId id : first.ids)
            QCOMPARE(module.requestedLongEdge(id), 0);
        // Every request of the old catalog ends, and none of them lands in
        // the new catalog's tables.
        QTRY_COMPARE(dropped.count() + finished.count(), 4);
        // The sum above would also be reached if each render simply finished, so at least one must
        // really have been dropped.
        QVERIFY(dropped.count() >= 1);
        // Each catalog numbers its own photos, so an id of the first can also exist in the second.
        // An image under such an id may rightly belong to the new catalog and is not held against
        // the module.
        for (const pk::catalog::PhotoId id : first.ids)
            QVERIFY(!module.hasRenderedImage(id) || second.ids.contains(id));
    }

    void photosRemovedWhileShownLeaveThePages()
    {
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        module.activate();
        module.showPage(2);
        QVERIFY(ws.workspace->catalog()->removePhotos({ws.ids.at(2)}));
        // The removal reaches the module through the event loop, hence the wait. The page index 2
        // shown before is then past the end and becomes 1.
        QTRY_COMPARE(module.pagePhotos(), (PhotoIds{ws.ids.at(0), ws.ids.at(1)}));
        QCOMPARE(module.currentPage(), 1);
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("Page 2 of 2"));
    }

    void aCatalogSwitchEmptiesTheTables()
    {
        PrintWorkspace first(pk::test::flatPhotos(2));
        PrintWorkspace second(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(first.context());
        module.activate();
        // At least one image must be stored before the switch, or the empty tables below would
        // prove nothing.
        QTRY_VERIFY(module.hasRenderedImage(first.ids.at(0)));
        module.setContext(second.context());
        QVERIFY(!module.hasRenderedImage(first.ids.at(0)));
        // Read before the event loop runs again, so no render of the second catalog can have
        // arrived yet and the count must be exactly zero.
        QCOMPARE(module.renderedImageCount(), 0);
        QCOMPARE(module.pagePhotos(), second.ids);
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("Page 1 of 1"));
    }
};

PK_TEST_CLASS(TestPrintModulePages)
#include "tst_printmodule_pages.moc"
