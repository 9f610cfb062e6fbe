// The survey view over a real workspace: the Library controller and its
// selection, the real preview cache and image hub, the view shown offscreen
// and driven by mouse and key events.
#include "testmain.h"

#include "photogridfixture.h"

#include "catalog/catalog.h"
#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "ui/library/librarycore.h"
#include "ui/library/photoimagehub.h"
#include "ui/library/surveyview.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::viewContext;
using pk::ui::LibraryCore;
using pk::ui::SurveyView;

namespace {

// Builds one photo's description for the fixture; fields not set here, such as recordSize, keep
// the defaults of GridPhoto. The 120 by 80 default has an aspect of 1.5, which is also the aspect
// the view falls back to, so tests of the aspect itself pass another size.
GridPhoto photo(int width = 120, int height = 80, int rating = 0, int flag = 0)
{
    GridPhoto p;
    p.width = width;
    p.height = height;
    p.rating = rating;
    p.flag = flag;
    return p;
}

// Grabbing renders the widget at once through its own paint code, so the call also makes the view
// run a paint. The conversion gives the result the same format as expectedMessage, because two
// QImages of different formats do not compare equal.
QImage surveyGrab(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A test calls useFixture first, which builds the workspace, the controller over it and the view
// over the controller. It then changes the selection or sends events, and reads the outcome from
// the view's cells, from grabbed pixels, from the selection or from the catalog. Cells are laid
// out from the window size, so the numbers in the tests hold for the size given to useFixture.
class TestSurveyView : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<SurveyView> survey;

    // Passing withContext as false leaves the controller without a context, the state in which the
    // view reports that no catalog is open; the test can set a context later through core.
    void useFixture(const QList<GridPhoto> &photos, QSize size = QSize(1200, 800), bool withContext = true)
    {
        fixture = std::make_unique<GridFixture>(photos);
        core = std::make_unique<LibraryCore>();
        if (withContext)
            core->setContext(viewContext(*fixture));
        survey = std::make_unique<SurveyView>(core.get());
        survey->resize(size);
        survey->show();
        QVERIFY(QTest::qWaitForWindowExposed(survey.get()));
        // Click points and expected rectangles are derived from the requested size, so a platform
        // that gave the window another size has to show up here and not as shifted geometry later.
        QCOMPARE(survey->size(), size);
    }
    pk::services::SelectionModel *selection() const { return fixture->selection(); }
    const PhotoIds &ids() const { return fixture->ids; }
    pk::catalog::Catalog *catalog() const { return fixture->space.catalog(); }
    // Selects the first count photos, the first active, and activates the view.
    void survey_(int count)
    {
        // The selection is set before the activation, so the cells come from the view reading an
        // existing selection and not from a change signal. With no photos, value(0) gives a
        // default id where at(0) would assert.
        selection()->setSelection(ids().mid(0, count), ids().value(0));
        survey->setActive(true);
    }
    // The empty view's message as the survey draws it.
    QImage expectedMessage(const QString &text) const
    {
        // The image is later compared pixel by pixel with a grab, so size, background, font, pen,
        // margins and text flags must all match the view's own painting; a change to one of them
        // there needs the same change here.
        QImage image(survey->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), pk::ui::Theme::color(pk::ui::Theme::canvas));
        QFont font = pk::ui::Theme::font();
        font.setPointSizeF(font.pointSizeF() + 2);
        painter.setFont(font);
        painter.setPen(pk::ui::Theme::color(pk::ui::Theme::textDim));
        // The text keeps 24 pixels free on every side and wraps inside the rest: a 500 by 300 view
        // leaves 452 by 252.
        painter.drawText(image.rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, text);
        return image;
    }
    void press(const QPoint &point) { QTest::mouseClick(survey.get(), Qt::LeftButton, Qt::NoModifier, point); }
    // The mouse moves over the view without a button held.
    void hoverAt(const QPoint &point)
    {
        // Button and buttons are both empty, which makes this a plain hover and not a drag.
        // QApplication drops such moves for a widget without mouse tracking, so the hover tests
        // also depend on the view having it turned on. The event is delivered before sendEvent
        // returns, so hover() can be read straight after.
        QMouseEvent move(QEvent::MouseMove, point, survey->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(survey.get(), &move);
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    // Runs after each test and each data row, also when a check failed. The order is the reverse
    // of useFixture: the view holds a pointer to the controller, and the controller's context
    // points into the fixture's workspace.
    void cleanup()
    {
        survey.reset();
        core.reset();
        fixture.reset();
    }

    // The rows lie around the limit of 64: 70 leaves 6 hidden and a plural footer, 65 leaves 1 and
    // the singular, and 64 fits exactly and has no footer.
    void atMost64Cells_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("footer");
        QTest::newRow("70") << 70 << 64 << "6 more selected photos are not shown";
        QTest::newRow("65") << 65 << 64 << "1 more selected photo is not shown";
        QTest::newRow("64") << 64 << 64 << "";
    }
    void atMost64Cells()
    {
        QFETCH(int, selected);
        QFETCH(int, cells);
        QFETCH(QString, footer);
        useFixture(QList<GridPhoto>(selected, photo(30, 20)));
        // Selected in reverse; the cells follow the list's order.
        PhotoIds chosen = ids();
        std::reverse(chosen.begin(), chosen.end());
        selection()->setSelection(chosen, chosen.first());
        survey->setActive(true);
        QCOMPARE(survey->cells().size(), cells);
        QCOMPARE(survey->hidden(), selected - cells);
        QCOMPARE(survey->footerText(), footer);
        // With 70 photos chosen in reverse, the cells have to be the first 64 of the list; cutting
        // the selection before sorting it would lose the list's first 6.
        const PhotoIds order = fixture->model->ids();
        for (int i = 0; i < cells; ++i)
            QCOMPARE(survey->cells().at(i).id, order.at(i));
        // Room is left for the footer line.
        const int bottomInset = footer.isEmpty() ? 10 : 28;
        int bottom = 0;
        for (const SurveyView::Cell &cell : survey->cells())
            bottom = std::max(bottom, cell.cell.bottom());
        // In the 800 pixel high view the lowest cell must end above 772 with a footer and above
        // 790 without one.
        QVERIFY(bottom < survey->height() - bottomInset);
        // The lower bound keeps the layout from passing by being far too small: the cells must
        // reach at least 708 with a footer, or 726 without, so up to 64 pixels may stay unused.
        QVERIFY(bottom >= survey->height() - bottomInset - 64);
    }

    // Follows one 3:2 photo through the layout of a 1200 by 800 view. A margin of 10 leaves a cell
    // of 1180 by 780, and the cell's insets leave 1170 by 748 for the picture. The height is the
    // limit: 748 * 1.5 = 1122, and half of the 48 spare pixels moves the left edge from 15 to 39.
    void onePhotoGeometry()
    {
        useFixture({photo(600, 400)});
        survey_(1);
        QCOMPARE(survey->cells().size(), 1);
        const SurveyView::Cell cell = survey->cells().at(0);
        QCOMPARE(cell.aspect, 1.5);
        QCOMPARE(cell.cell, QRect(10, 10, 1180, 780));
        // The 27 pixels taken off the bottom hold the caption: a gap of 2, the caption's 18 and 7
        // below it.
        QCOMPARE(cell.cell.adjusted(5, 5, -5, -27), QRect(15, 15, 1170, 748));
        QCOMPARE(cell.image, QRect(39, 15, 1122, 748));
        QCOMPARE(cell.caption, QRect(39, 765, 1122, 18));
        // The picture's last column is 39 + 1122 - 1 = 1160. The button starts 23 pixels left of
        // it and 5 below the picture's top.
        QCOMPARE(SurveyView::closeButtonRect(cell), QRect(1160 - 23, 20, 18, 18));
    }

    // The expected split is the one that keeps the pictures large. Gaps aside, four photos in one
    // row of an 800 pixel square would get about 195 pixels of width each, while two rows of two
    // give about 390. In a view of 1600 by 300 the height is the limit, so one row is better. When
    // no split leaves usable room, everything goes in one row.
    void rowCount_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("perRow");
        QTest::newRow("four, wide and low") << QSize(1600, 300) << 4 << QList<int>{4};
        QTest::newRow("four, square") << QSize(800, 800) << 4 << QList<int>{2, 2};
        QTest::newRow("three, square") << QSize(800, 800) << 3 << QList<int>{2, 1};
        QTest::newRow("too small for any row count") << QSize(60, 60) << 3 << QList<int>{3};
    }
    void rowCount()
    {
        QFETCH(QSize, size);
        QFETCH(int, count);
        QFETCH(QList<int>, perRow);
        useFixture(QList<GridPhoto>(count, photo(300, 200)), size);
        survey_(count);
        // Cells of one row share their top edge, so that is the key. QMap iterates in ascending
        // key order, which makes the counts run from the top row to the bottom one.
        QMap<int, QList<QRect>> rows;
        for (const SurveyView::Cell &cell : survey->cells())
            rows[cell.cell.y()] << cell.cell;
        QList<int> counts;
        for (const QList<QRect> &row : std::as_const(rows))
            counts << int(row.size());
        QCOMPARE(counts, perRow);
        // Every row is centred in the area.
        for (const QList<QRect> &row : std::as_const(rows)) {
            const int left = row.first().left() - 10;
            // QRect::right() is the last column inside the rectangle, hence the extra 1. A cell
            // from 10 to 1189 in a view 1200 wide gives 0 on both sides. An odd remainder cannot
            // be halved evenly, so a difference of 1 is accepted.
            const int right = survey->width() - 10 - 1 - row.last().right();
            QVERIFY2(std::abs(left - right) <= 1, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        }
    }

    // Both photos are 200 by 400, but the first one's record has no size. It gets the default
    // aspect of 1.5, while the second gets 200 / 400 = 0.5.
    void aspectOfARecordWithoutSize()
    {
        GridPhoto unsized = photo(200, 400);
        unsized.recordSize = false;
        useFixture({unsized, photo(200, 400)});
        survey_(2);
        QCOMPARE(survey->cells().at(0).aspect, 1.5);
        QCOMPARE(survey->cells().at(1).aspect, 0.5);
    }

    void emptyViews()
    {
        useFixture({photo()}, QSize(500, 300), false);
        survey->setActive(true);
        QVERIFY(survey->cells().isEmpty());
        QCOMPARE(surveyGrab(survey.get()), expectedMessage("No catalog open"));

        // The context arrives while the view is already active, so the message has to change
        // without another setActive call.
        core->setContext(viewContext(*fixture));
        QVERIFY(survey->cells().isEmpty());
        QCOMPARE(surveyGrab(survey.get()), expectedMessage("Select photos in the grid or the filmstrip to survey them"));

        // Ids the catalog does not know make no cells.
        selection()->setSelection({ids().at(0) + 100, ids().at(0) + 200}, ids().at(0) + 100);
        QVERIFY(survey->cells().isEmpty());
        // One unknown id beside a known one drops out alone; the known photo still gets its cell.
        selection()->setSelection({ids().at(0) + 100, ids().at(0)}, ids().at(0));
        QCOMPARE(survey->cells().size(), 1);
    }

    // Without a photo list there is no list order to sort by, so the cells keep the order of the
    // selection, here the third photo before the first.
    void withoutPhotoListTheSelectionOrderStays()
    {
        useFixture(QList<GridPhoto>(3, photo(600, 400, 4)));
        pk::ui::ModuleContext context = viewContext(*fixture);
        context.photoList = nullptr;
        core->setContext(context);
        selection()->setSelection({ids().at(2), ids().at(0)}, ids().at(2));
        survey->setActive(true);
        QCOMPARE(survey->cells().size(), 2);
        QCOMPARE(survey->cells().at(0).id, ids().at(2));
        QCOMPARE(survey->cells().at(1).id, ids().at(0));
        // The rating is read from the catalog: the third star sets 3, and
        // clears it the second time.
        const SurveyView::Cell cell = survey->cells().at(1);
        // Stars are 13 pixels wide from the caption's left edge, so the third covers offsets 26 to
        // 38 and the click lands at 32.
        press(QPoint(cell.caption.x() + 2 * 13 + 6, cell.caption.center().y()));
        QCOMPARE(catalog()->photo(ids().at(0)).rating, 3);
        press(QPoint(cell.caption.x() + 2 * 13 + 6, cell.caption.center().y()));
        QCOMPARE(catalog()->photo(ids().at(0)).rating, 0);
    }

    void followsTheSelectionOnlyWhileActive()
    {
        useFixture(QList<GridPhoto>(4, photo()));
        selection()->setSelection(ids().mid(0, 2), ids().at(0));
        QVERIFY(survey->cells().isEmpty());
        survey->setActive(true);
        QCOMPARE(survey->cells().size(), 2);
        selection()->setSelection(ids().mid(0, 3), ids().at(0));
        QCOMPARE(survey->cells().size(), 3);
        survey->setActive(false);
        selection()->setSelection(ids().mid(0, 4), ids().at(0));
        // Deactivating keeps the last layout of 3 cells but gives up the pixmaps. The fourth
        // photo, selected in the meantime, appears when the next activation reads the selection
        // again.
        QCOMPARE(survey->cells().size(), 3);
        QCOMPARE(survey->cachedPixmaps(), 0);
        survey->setActive(true);
        QCOMPARE(survey->cells().size(), 4);
    }

    void paintsPicturesAndTheActiveFrame()
    {
        useFixture(QList<GridPhoto>(3, photo(600, 400)), QSize(900, 400));
        survey_(3);
        pk::ui::PhotoImageHub *hub = core->imageHub();
        // Fewer than 10 cells: standard previews are asked for.
        for (PhotoId id : ids().mid(0, 3))
            QTRY_VERIFY(hub->hasPreview(id));
        QImage painted = surveyGrab(survey.get());
        QCOMPARE(survey->cachedPixmaps(), 3);
        const QColor bright = pk::ui::Theme::color(pk::ui::Theme::textBright);
        for (int i = 0; i < 3; ++i) {
            const SurveyView::Cell cell = survey->cells().at(i);
            // The previews were waited for above, so the cell's centre must show the picture's
            // colour and not a placeholder.
            QVERIFY(pk::test::near(painted.pixelColor(cell.image.center()), pk::test::kThumbnailColor));
            // The active photo's frame is bright, the others' are not.
            const QColor edge = painted.pixelColor(cell.image.left() - 2, cell.image.center().y());
            // The frame is sampled 2 pixels outside the picture's left edge; one comparison covers
            // both cases, bright for cell 0 and not bright for the others.
            QCOMPARE(pk::test::near(edge, bright, 40), i == 0);
        }
        // Moving the active photo moves the frame.
        selection()->setActive(ids().at(1));
        painted = surveyGrab(survey.get());
        QVERIFY(!pk::test::near(painted.pixelColor(survey->cells().at(0).image.left() - 2,
                                                   survey->cells().at(0).image.center().y()),
                                bright, 40));
        QVERIFY(pk::test::near(painted.pixelColor(survey->cells().at(1).image.left() - 2,
                                                  survey->cells().at(1).image.center().y()),
                               bright, 40));

        // A smaller selection drops the others' pixmaps at the next paint.
        selection()->setSelection({ids().at(2)}, ids().at(2));
        QCOMPARE(survey->cachedPixmaps(), 1);
    }

    // Ten cells is the first count at which the view makes do with thumbnails. Ten of the eleven
    // photos are surveyed; the last one stays outside and serves as a marker.
    void noStandardPreviewsFromTenCells()
    {
        useFixture(QList<GridPhoto>(11, photo(600, 400)), QSize(900, 600));
        // The spy has to exist before the view is activated, or a preview that came in early would
        // go unnoticed.
        QSignalSpy previews(fixture->space.workspace->previewCache(), &pk::services::PreviewCache::previewReady);
        survey_(10);
        QCOMPARE(survey->cells().size(), 10);
        pk::ui::PhotoImageHub *hub = core->imageHub();
        surveyGrab(survey.get());
        // The thumbnails come in and are painted.
        QTRY_VERIFY(std::all_of(ids().begin(), ids().begin() + 10,
                                [&](PhotoId id) { return !hub->image(id, false).isNull(); }));
        // A standard preview of the photo outside the survey, asked for
        // after the paint, arrives; none of the survey's were asked for.
        hub->requestStandard(ids().at(10));
        QTRY_VERIFY(hub->hasPreview(ids().at(10)));
        surveyGrab(survey.get());
        for (const QList<QVariant> &ready : std::as_const(previews))
            QCOMPARE(ready.at(0).value<PhotoId>(), ids().at(10));
        for (PhotoId id : ids().mid(0, 10))
            QVERIFY(!hub->hasPreview(id));
    }

    // Clicking star n sets the rating to n, except when the rating is already n; then it clears to
    // 0.
    void starClicks_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("star");
        QTest::addColumn<int>("expected");
        QTest::newRow("third star of a 3 clears") << 3 << 3 << 0;
        QTest::newRow("fourth star of a 3") << 3 << 4 << 4;
        QTest::newRow("first star of a 0") << 0 << 1 << 1;
        QTest::newRow("fifth star of a 2") << 2 << 5 << 5;
    }
    void starClicks()
    {
        QFETCH(int, rating);
        QFETCH(int, star);
        QFETCH(int, expected);
        useFixture({photo(600, 400, rating), photo(600, 400, 1)});
        survey_(2);
        const SurveyView::Cell cell = survey->cells().at(1);
        QVERIFY(cell.caption.width() >= 110);
        // Photo 0 is active; the other photo's stars are clicked.
        const int rated = catalog()->photo(ids().at(0)).rating;
        QCOMPARE(rated, rating);
        // The rating changes in the catalog after the cells were laid out, so the click must work
        // on the current value. In the row that clicks the first star of a 0, a stale rating of 1
        // would be cleared to 0 instead of set to 1.
        catalog()->setRating({ids().at(1)}, rating);
        // The click aims near the middle of the star: the fifth lies at 4 * 13 + 6 = 58 pixels
        // from the caption's left edge.
        press(QPoint(cell.caption.x() + (star - 1) * 13 + 6, cell.caption.center().y()));
        QCOMPARE(catalog()->photo(ids().at(1)).rating, expected);
        QCOMPARE(catalog()->photo(ids().at(0)).rating, rating);
        // Rating a photo by its stars must neither touch the active photo's rating nor make the
        // rated photo active.
        QCOMPARE(selection()->active(), ids().at(0));
    }

    // A click switches between picked and unflagged; a rejected photo becomes picked, and no click
    // leads to rejected.
    void flagClicks_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("expected");
        QTest::newRow("rejected is picked") << -1 << 1;
        QTest::newRow("picked is unflagged") << 1 << 0;
        QTest::newRow("unflagged is picked") << 0 << 1;
    }
    void flagClicks()
    {
        QFETCH(int, flag);
        QFETCH(int, expected);
        useFixture({photo(600, 400, 0, flag)});
        survey_(1);
        const SurveyView::Cell cell = survey->cells().at(0);
        // The flag sits at the right end of the caption, and 5 pixels in from the edge is inside
        // it.
        press(QPoint(cell.caption.right() - 5, cell.caption.center().y()));
        QCOMPARE(flagValue(catalog()->photo(ids().at(0)).flag), expected);
    }

    void captionMiddleAndImageActivate()
    {
        useFixture(QList<GridPhoto>(2, photo(600, 400, 2)));
        survey_(2);
        const SurveyView::Cell cell = survey->cells().at(1);
        // The middle of this wide caption lies between the stars on the left, 5 * 13 = 65 pixels,
        // and the flag on the right, so the click activates the photo and changes no mark.
        press(QPoint(cell.caption.center().x(), cell.caption.center().y()));
        QCOMPARE(selection()->active(), ids().at(1));
        // Activating by click keeps the selection as it was; otherwise the survey would shrink to
        // the clicked photo.
        QCOMPARE(selection()->selectedIds(), ids().mid(0, 2));
        press(survey->cells().at(0).image.center());
        QCOMPARE(selection()->active(), ids().at(0));
        QCOMPARE(catalog()->photo(ids().at(1)).rating, 2);
        QCOMPARE(flagValue(catalog()->photo(ids().at(1)).flag), 0);
        // Other buttons do nothing.
        QTest::mouseClick(survey.get(), Qt::RightButton, Qt::NoModifier, cell.image.center());
        QCOMPARE(selection()->active(), ids().at(0));
    }

    void narrowCaptionHasNoMarks()
    {
        // The 200 by 180 pixels inside the margins keep the captions narrow in either arrangement.
        // Gaps aside, side by side a picture is at most 100 - 10 = 90 wide; stacked it is (90 -
        // 32) * 1.5 = 87. Both are under the 110 needed for marks.
        useFixture(QList<GridPhoto>(2, photo(600, 400, 3, -1)), QSize(220, 200));
        survey_(2);
        const SurveyView::Cell cell = survey->cells().at(1);
        QVERIFY(cell.caption.width() < 110);
        // Hovered, the wide caption would show stars and flag; this one
        // stays bare.
        hoverAt(cell.image.center());
        QCOMPARE(survey->hover(), 1);
        const QImage painted = surveyGrab(survey.get());
        QVERIFY(pk::test::allPixels(painted, cell.caption.intersected(painted.rect()),
                                    pk::ui::Theme::color(pk::ui::Theme::canvas)));
        // A click on its stars only activates.
        press(QPoint(cell.caption.x() + 2, cell.caption.center().y()));
        QCOMPARE(selection()->active(), ids().at(1));
        QCOMPARE(catalog()->photo(ids().at(1)).rating, 3);
        QCOMPARE(flagValue(catalog()->photo(ids().at(1)).flag), -1);
    }

    // The picture is 348 * 1.5 = 522 pixels wide, well above 110, and the photo is active, so the
    // marks appear without a hover being sent.
    void wideCaptionShowsMarks()
    {
        useFixture({photo(600, 400, 3, -1)}, QSize(600, 400));
        survey_(1);
        const SurveyView::Cell cell = survey->cells().at(0);
        const QImage painted = surveyGrab(survey.get());
        const QColor star = pk::ui::Theme::color(pk::ui::Theme::star);
        const QColor reject = pk::ui::Theme::color(pk::ui::Theme::flagReject);
        // The 70 pixels cover the five stars. One pixel near the colour is enough, since smoothed
        // edges blend into the background.
        QVERIFY(pk::test::anyPixelNear(painted, QRect(cell.caption.x(), cell.caption.y(), 70, 18), star, 40));
        QVERIFY(pk::test::anyPixelNear(painted, QRect(cell.caption.right() - 17, cell.caption.y(), 16, 16), reject,
                                       40));
    }

    void closeButtonAndDoubleClick()
    {
        useFixture(QList<GridPhoto>(3, photo(600, 400)));
        survey_(3);
        QSignalSpy activated(survey.get(), &SurveyView::activated);
        // The cell is a copy, so its rectangles stay usable after the view lays itself out again.
        SurveyView::Cell cell = survey->cells().at(1);
        // QTest::mouseDClick sends a widget just the double click event, without a press before
        // it. The photo therefore stays in the survey, and the next double click still finds it in
        // cell 1.
        QTest::mouseDClick(survey.get(), Qt::LeftButton, Qt::NoModifier, SurveyView::closeButtonRect(cell).center());
        QCOMPARE(activated.count(), 0);
        QTest::mouseDClick(survey.get(), Qt::LeftButton, Qt::NoModifier, cell.image.center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).value<PhotoId>(), ids().at(1));

        // The press on the close button drops the photo from the survey.
        hoverAt(cell.image.center());
        QCOMPARE(survey->hover(), 1);
        press(SurveyView::closeButtonRect(cell).center());
        QCOMPARE(selection()->selectedIds(), (PhotoIds{ids().at(0), ids().at(2)}));
        QCOMPARE(survey->cells().size(), 2);
        // After the removal index 1 belongs to a different photo, so a kept hover would point at
        // the wrong one.
        QCOMPARE(survey->hover(), -1);

        // A real double click on a close button: press, release, double
        // click. The first press closes the photo; the double click lands
        // on whatever moved under it and must not open it.
        cell = survey->cells().at(0);
        const QPoint point = SurveyView::closeButtonRect(cell).center();
        QTest::mouseClick(survey.get(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(survey->cells().size(), 1);
        // The remaining photo must really lie under the point; on empty canvas the double click
        // below would open nothing and prove nothing.
        QVERIFY(survey->cellAt(point) >= 0);
        QTest::mouseDClick(survey.get(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(activated.count(), 1);
    }

    void hoverFollowsTheMouse()
    {
        useFixture(QList<GridPhoto>(2, photo(600, 400)));
        survey_(2);
        QCOMPARE(survey->hover(), -1);
        // The caption counts as part of its photo for hovering, not just the picture.
        hoverAt(survey->cells().at(1).caption.center());
        QCOMPARE(survey->hover(), 1);
        // The pictures are in, and the close button shows over the hovered
        // photo only.
        QTRY_VERIFY(!core->imageHub()->image(ids().at(0), false).isNull()
                    && !core->imageHub()->image(ids().at(1), false).isNull());
        const QImage hovered = surveyGrab(survey.get());
        // An offset from the button's corner that falls on the button when it is drawn and on the
        // plain picture when it is not.
        const QPoint corner(4, 2);
        QVERIFY(!pk::test::near(hovered.pixelColor(SurveyView::closeButtonRect(survey->cells().at(1)).topLeft() + corner),
                                pk::test::kThumbnailColor));
        QVERIFY(pk::test::near(hovered.pixelColor(SurveyView::closeButtonRect(survey->cells().at(0)).topLeft() + corner),
                               pk::test::kThumbnailColor));
        // This point lies in the 10 pixel margin, outside every cell.
        hoverAt(QPoint(2, 2));
        QCOMPARE(survey->hover(), -1);
        QEvent leave(QEvent::Leave);
        hoverAt(survey->cells().at(0).image.center());
        QCOMPARE(survey->hover(), 0);
        QApplication::sendEvent(survey.get(), &leave);
        QCOMPARE(survey->hover(), -1);
    }

    // The middle one of three photos is active, so Right leads to index 2 and Left to 0, with or
    // without the modifiers listed. Up leaves the active photo at 1 and the event unaccepted, so
    // that something else can handle it.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 2 << true;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 0 << true;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << 2 << true;
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 0 << true;
        QTest::newRow("Up is passed on") << int(Qt::Key_Up) << 0 << 1 << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        QFETCH(bool, accepted);
        useFixture(QList<GridPhoto>(3, photo()));
        selection()->setSelection(ids(), ids().at(1));
        survey->setActive(true);
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(survey.get(), &event);
        QCOMPARE(event.isAccepted(), accepted);
        QCOMPARE(selection()->active(), ids().at(expected));
    }

    // The view is still active when the context is replaced by an empty one, so it must drop cells
    // and pixmaps by itself, although the old workspace lives on in the fixture.
    void contextChangeEmpties()
    {
        useFixture(QList<GridPhoto>(2, photo()));
        survey_(2);
        surveyGrab(survey.get());
        QTRY_VERIFY(survey->cells().size() == 2);
        core->setContext(pk::ui::ModuleContext());
        QVERIFY(survey->cells().isEmpty());
        QCOMPARE(survey->cachedPixmaps(), 0);
        QCOMPARE(surveyGrab(survey.get()), expectedMessage("No catalog open"));
    }
};

PK_TEST_CLASS(TestSurveyView)
#include "tst_surveyview.moc"
