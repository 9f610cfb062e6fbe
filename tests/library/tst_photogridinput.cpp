// The photo grid's mouse, keyboard, context-menu and drag-and-drop handling,
// with QTest events over a real catalog, photo list model and selection.
#include "testmain.h"

#include "photogridfixture.h"

#include "ui/library/librarytexts.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"

#include <QMimeData>
#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::ui::PhotoGridView;
namespace Theme = pk::ui::Theme;

namespace {

// Every photo is a default GridPhoto, so the tests tell them apart only by their position in the
// fixture's ids, never by content.
QList<GridPhoto> gridPhotos(int n)
{
    return QList<GridPhoto>(n, GridPhoto());
}

// A shown view over the fixture with a viewport of w x h.
void showView(PhotoGridView &view, GridFixture &f, int w, int h)
{
    // The viewport is sized last, once the view is shown. That size decides how many columns fit,
    // and the positions the tests click depend on it.
    view.setModel(f.model.get());
    view.setSelectionModel(f.selection());
    view.show();
    pk::test::setViewportSize(&view, view.viewport(), w, h);
}

// Sends a key to the view and says whether the view took it.
bool sendKey(PhotoGridView &view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A new QKeyEvent starts out accepted, so false comes back only if the view ignores the key
    // explicitly or hands it to a base class that does. Delivery is synchronous, which is why an
    // event on the stack is enough.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

// A click in the middle of a row's thumbnail.
QPoint thumbCentre(PhotoGridView &view, int row)
{
    // The point goes straight to clicks on the viewport, so it relies on cellLayout giving
    // viewport coordinates.
    return view.cellLayout(row).thumbnailArea.center();
}

} // namespace

// Each test builds its own fixture and views, so no selection, scroll position or setting passes
// from one to the next. Slots ending in _data fill the table that QTest feeds, row by row, to the
// slot of the same name.
class TestPhotoGridInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clicksOnEmptySpace_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("cleared");
        // The values are wrapped in Qt::KeyboardModifiers because a bare Qt::ControlModifier is a
        // different type, and QTest checks each value against the type of its column.
        QTest::newRow("plain") << Qt::KeyboardModifiers() << true;
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    }
    void clicksOnEmptySpace()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, cleared);
        GridFixture f(gridPhotos(3), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 600, 500);
        f.selection()->setSelection({f.ids.at(0), f.ids.at(2)}, f.ids.at(2));
        const QPoint below(300, 400);
        // Guards the premise that the point lies below the last row. On a cell, a plain click
        // would select a photo and the count would be wrong for another reason.
        QCOMPARE(view.indexAt(below), -1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, below);
        QCOMPARE(f.selection()->count(), cleared ? 0 : 2);
    }

    void rightClicks()
    {
        GridFixture f(gridPhotos(4), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 800, 500);
        QSignalSpy menu(&view, &PhotoGridView::contextMenuRequested);
        // Row 0 is made active so that the later right-click on row 2 has an active photo to move
        // away from.
        f.selection()->setSelection({f.ids.at(0), f.ids.at(2)}, f.ids.at(0));

        // On empty space: the selection stays, the menu is asked for with id 0.
        const QPoint below(300, 400);
        // QTest sends only the press and release, so the context-menu event is delivered by hand
        // afterwards. The single request counted below shows that the button press alone does not
        // ask for a menu.
        QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, below);
        QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, below, view.viewport()->mapToGlobal(below));
        QCoreApplication::sendEvent(view.viewport(), &onEmpty);
        QCOMPARE(f.selection()->count(), 2);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).value<PhotoId>(), PhotoId(0));

        // On one photo of the selection: only the active photo moves.
        QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, thumbCentre(view, 2));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(0), f.ids.at(2)}));
        QCOMPARE(f.selection()->active(), f.ids.at(2));
        const QPoint on = thumbCentre(view, 2);
        QContextMenuEvent onPhoto(QContextMenuEvent::Mouse, on, view.viewport()->mapToGlobal(on));
        QCoreApplication::sendEvent(view.viewport(), &onPhoto);
        // The spy keeps every emission, so index 1 is the second request. The argument order is
        // the photo id, then the global position.
        QCOMPARE(menu.at(1).at(0).value<PhotoId>(), f.ids.at(2));

        // On an unselected photo: it alone.
        QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, thumbCentre(view, 1));
        // The earlier selection of rows 0 and 2 is replaced, not extended.
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(1)});

        // From the keyboard: the active photo's cell centre.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
        // The event itself carries (0, 0) for both positions. Getting the centre of row 1's cell
        // back proves that the view works the place out from the active photo and ignores the
        // event's coordinates.
        QCoreApplication::sendEvent(view.viewport(), &key);
        QCOMPARE(menu.at(2).at(0).value<PhotoId>(), f.ids.at(1));
        QCOMPARE(menu.at(2).at(1).toPoint(), view.viewport()->mapToGlobal(view.cellRect(1).center()));
    }

    // The steps form one sequence: each click starts from the selection and active photo left by
    // the one before, so they cannot be reordered or removed singly.
    void leftClicks()
    {
        GridFixture f(gridPhotos(6), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 600, 500);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, thumbCentre(view, 1));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(1)});
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, thumbCentre(view, 4));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(1), f.ids.at(4)}));
        // A plain click on a selected photo of several keeps them all.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, thumbCentre(view, 1));
        QCOMPARE(f.selection()->count(), 2);
        QCOMPARE(f.selection()->active(), f.ids.at(1));
        // Shift-click selects the run from the active photo.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, thumbCentre(view, 3));
        // The active photo was 1 and the click is on 3, giving 1, 2 and 3. Photo 4, added by the
        // Ctrl-click, drops out because the run replaces the selection.
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(1), f.ids.at(2), f.ids.at(3)}));
        QCOMPARE(f.selection()->active(), f.ids.at(3));
        // A plain click on an unselected photo selects it alone; double click activates.
        QSignalSpy activated(&view, &PhotoGridView::activated);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, thumbCentre(view, 5));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, thumbCentre(view, 5));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(5)});
        // mouseDClick also sends ordinary presses and releases, and a plain click came before it,
        // so a count of one shows that only the double-click itself activates.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).value<PhotoId>(), f.ids.at(5));
    }

    void starRow_data()
    {
        // Mode and style travel as int and are cast back in starRow. The hot column says whether a
        // click on the star positions must rate the photo or fall through to plain selection.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("hot");
        QTest::newRow("Standard") << int(PhotoGridView::Grid) << int(PhotoGridView::Standard) << true;
        QTest::newRow("Expanded") << int(PhotoGridView::Grid) << int(PhotoGridView::Expanded) << true;
        QTest::newRow("ThumbnailOnly") << int(PhotoGridView::Grid) << int(PhotoGridView::ThumbnailOnly) << false;
        QTest::newRow("Filmstrip") << int(PhotoGridView::Filmstrip) << int(PhotoGridView::Standard) << false;
    }
    void starRow()
    {
        QFETCH(int, mode);
        QFETCH(int, style);
        QFETCH(bool, hot);
        GridFixture f(gridPhotos(2), false);
        PhotoGridView view{PhotoGridView::Mode(mode)};
        view.setCellStyle(PhotoGridView::CellStyle(style));
        showView(view, f, 600, mode == PhotoGridView::Grid ? 400 : 120);
        QSignalSpy rating(&view, &PhotoGridView::ratingClicked);
        // Where the star row of a Standard grid cell is.
        PhotoGridView reference(PhotoGridView::Grid);
        // For the grid cases the reference has the same style and size as the view under test, so
        // its rectangles hold for both. For the filmstrip it is only a stand-by, since the strip's
        // own rectangle replaces the result further down.
        reference.setCellStyle(mode == PhotoGridView::Grid ? PhotoGridView::CellStyle(style) : PhotoGridView::Standard);
        showView(reference, f, 600, 400);
        const PhotoGridView::CellLayout layout = reference.cellLayout(1);
        // ThumbnailOnly has no star row and gives an empty rectangle here. The test then builds
        // the place where Standard would have its stars, to prove that clicks there are not taken
        // as ratings.
        QRect stars = layout.ratingRect;
        if (stars.isEmpty()) // ThumbnailOnly: where Standard has them
            stars = QRect(layout.cell.x() + 12, layout.cell.bottom() - 21, pk::ui::RatingEdit::starsWidth(12), 18);
        // starsWidth covers all five stars, so a fifth of it is the distance from one to the next.
        // A star size of 0 falls back to 12.
        const int w = pk::ui::RatingEdit::starsWidth(layout.starSize ? layout.starSize : 12) / 5;
        // The strip's stars are measured in the strip itself, with star size 9 for the step. The
        // rectangle must lie in row 1's cell, as the final check expects that photo to be
        // selected.
        if (mode == PhotoGridView::Filmstrip)
            stars = view.cellLayout(1).ratingRect;
        const int step = mode == PhotoGridView::Filmstrip ? pk::ui::RatingEdit::starsWidth(9) / 5 : w;
        QList<int> ratings;
        for (int star = 0; star < 5; ++star) {
            // Half a step is added to hit the middle of each star. With a step of 16 the offsets
            // would be 8, 24, 40, 56 and 72.
            const QPoint p(stars.x() + star * step + step / 2, stars.center().y());
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, p);
            if (hot)
                ratings << rating.takeLast().at(1).toInt();
        }
        if (hot) {
            // Star positions count from 0 but ratings from 1. takeLast empties the spy after each
            // click, so each of the five clicks must have emitted its own signal.
            QCOMPARE(ratings, (QList<int>{1, 2, 3, 4, 5}));
            // A click taken as a rating must not also select the photo.
            QCOMPARE(f.selection()->count(), 0);
        } else {
            QCOMPARE(rating.count(), 0);
            QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(1)});
        }
    }

    void flagLabelAndStack()
    {
        // 60 by 300 is an aspect ratio of 0.2, the value passed to fitRect below.
        GridPhoto narrow;
        narrow.width = 60;
        narrow.height = 300;
        GridFixture f(QList<GridPhoto>(3, narrow), false);
        // The photos are stacked before makeModel runs, and the view takes f.model only after
        // that. With the view set up first, it would be holding the earlier model.
        QVERIFY(f.space.catalog()->stackPhotos(f.ids) > 0);
        f.makeModel(false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 600, 400);
        // The row showing a stack count of 3 is searched for instead of assumed. If there is none,
        // -1 makes the next check fail before it can be used as an index.
        const int top = [&] {
            for (int row = 0; row < 3; ++row)
                if (f.model->data(f.model->index(row), pk::services::PhotoListModel::StackCountRole).toInt() == 3)
                    return row;
            return -1;
        }();
        QVERIFY(top >= 0);
        // The id is read from the model's own order, because top is a row of the model and not an
        // index into f.ids.
        const PhotoId id = f.model->ids().at(top);
        QSignalSpy flag(&view, &PhotoGridView::flagClicked);
        QSignalSpy label(&view, &PhotoGridView::labelClicked);
        QSignalSpy stack(&view, &PhotoGridView::stackBadgeClicked);
        // One layout serves all the clicks below, which holds only while the view is neither
        // resized nor scrolled.
        const PhotoGridView::CellLayout layout = view.cellLayout(top);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, layout.flagRect.center());
        QCOMPARE(flag.count(), 1);
        QCOMPARE(flag.at(0).at(0).value<PhotoId>(), id);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, layout.labelRect.center());
        QCOMPARE(label.count(), 1);
        // The label signal's second argument is a global position, so the expected point has to be
        // mapped from the viewport.
        QCOMPARE(label.at(0).at(1).toPoint(), view.viewport()->mapToGlobal(layout.labelRect.center()));
        // The badge is not painted on a thumbnail this narrow, but its place answers.
        const QRect fitted = PhotoGridView::fitRect(layout.thumbnailArea, 0.2);
        QVERIFY(fitted.width() <= 48);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(fitted.x() + 20, fitted.y() + 10));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.at(0).at(0).value<PhotoId>(), id);
        // None of the clicks on flag, label or badge has touched the selection.
        QCOMPARE(f.selection()->count(), 0);
        // With Ctrl held the hot areas give way to selection.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, layout.flagRect.center());
        QCOMPARE(flag.count(), 1);
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{id});
    }

    // Two positions matter here: the anchor, set by a plain click or plain key move, and the
    // active photo. Shift with a key moves the active photo and selects everything from the anchor
    // to it, while a Shift-click starts its run at the active photo.
    void keyboardRange()
    {
        GridFixture f(gridPhotos(10), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 1000, 600); // 5 columns
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, thumbCentre(view, 3));
        QVERIFY(sendKey(view, Qt::Key_Right, Qt::ShiftModifier));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(3), f.ids.at(4)}));
        QCOMPARE(f.selection()->active(), f.ids.at(4));
        QVERIFY(sendKey(view, Qt::Key_Right, Qt::ShiftModifier));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(3), f.ids.at(4), f.ids.at(5)}));

        // A Shift-click extends from the active photo and leaves the anchor on 3.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, thumbCentre(view, 7));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(5), f.ids.at(6), f.ids.at(7)}));
        QVERIFY(sendKey(view, Qt::Key_Left, Qt::ShiftModifier));
        // The active photo went from 7 to 6, and the range runs from anchor 3, not from 5 where
        // the Shift-click's run began. That gives 3 to 6.
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(3), f.ids.at(4), f.ids.at(5), f.ids.at(6)}));
        QCOMPARE(f.selection()->active(), f.ids.at(6));

        // A plain key move sets a new anchor.
        QVERIFY(sendKey(view, Qt::Key_Home));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(0)});
        QVERIFY(sendKey(view, Qt::Key_Down, Qt::ShiftModifier));
        // Home made 0 both anchor and active. Down moves by one row of five columns to 5, and 0 to
        // 5 is six photos.
        QCOMPARE(f.selection()->count(), 6);
        QCOMPARE(f.selection()->active(), f.ids.at(5));

        // An anchor no longer in the list: the range starts at the active photo.
        f.space.catalog()->removePhotos({f.ids.at(0)});
        // The rows change only with this refresh. Photo 5 now sits in row 4, so Right leads to row
        // 5, which holds photo 6. The indexes into f.ids keep their old meaning.
        f.model->refresh();
        QCOMPARE(f.model->rowCount(), 9);
        QVERIFY(sendKey(view, Qt::Key_Right, Qt::ShiftModifier));
        QCOMPARE(f.selection()->selectedIds(), (PhotoIds{f.ids.at(5), f.ids.at(6)}));
    }

    void keyboardMoves_data()
    {
        // Here from and to are rows, and a from of -1 means that no photo is active when the key
        // arrives.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // 5 columns, room for 3 whole rows.
        QTest::newRow("PageDown moves three rows") << 40 << 2 << int(Qt::Key_PageDown) << 17;
        // 8 + 15 = 23 lies past the last row index, 19, so the move stops there. PageUp from 8
        // would reach -7 and stops at 0.
        QTest::newRow("PageDown clamps to the last") << 20 << 8 << int(Qt::Key_PageDown) << 19;
        QTest::newRow("PageUp clamps to the first") << 20 << 8 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("Up in the first row stays") << 20 << 3 << int(Qt::Key_Up) << 3;
        QTest::newRow("Up") << 20 << 8 << int(Qt::Key_Up) << 3;
        // 8 + 5 = 13 does not exist among 12 photos. Unlike PageDown, Down then stays where it is
        // instead of going to the last photo.
        QTest::newRow("Down with nothing below stays") << 12 << 8 << int(Qt::Key_Down) << 8;
        QTest::newRow("Down") << 12 << 6 << int(Qt::Key_Down) << 11;
        QTest::newRow("End") << 12 << 0 << int(Qt::Key_End) << 11;
        QTest::newRow("Right at the end") << 12 << 11 << int(Qt::Key_Right) << 11;
        QTest::newRow("Left at the start") << 12 << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("nothing active") << 12 << -1 << int(Qt::Key_Right) << 0;
    }
    void keyboardMoves()
    {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        GridFixture f(gridPhotos(count), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 1000, 650);
        // All the targets in the table are worked out for five columns, so a changed cell size
        // should fail here first.
        QCOMPARE(view.layoutMetrics().columns, 5);
        if (from >= 0)
            f.selection()->select(f.ids.at(from));
        // The key must count as taken even when there is nowhere to go, as with Right on the last
        // photo.
        QVERIFY(sendKey(view, key));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(to)});
        // The target must be at least partly visible. Row index 17 is in the fourth line of cells
        // while only three fit whole, so the view has to follow the active photo.
        QVERIFY(view.cellRect(to).intersects(view.viewport()->rect()));
    }

    void keysLeftAlone()
    {
        GridFixture f(gridPhotos(6), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 600, 400);
        f.selection()->select(f.ids.at(2));
        QSignalSpy activated(&view, &PhotoGridView::activated);
        // Ctrl and Alt combinations must come back ignored, so that Qt can pass them on to a
        // parent widget.
        QVERIFY(!sendKey(view, Qt::Key_Right, Qt::ControlModifier));
        QVERIFY(!sendKey(view, Qt::Key_Right, Qt::AltModifier));
        QVERIFY(!sendKey(view, Qt::Key_Return, Qt::ControlModifier));
        QVERIFY(!sendKey(view, Qt::Key_A));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(2)});
        QCOMPARE(activated.count(), 0);
        QVERIFY(sendKey(view, Qt::Key_Return));
        QVERIFY(sendKey(view, Qt::Key_Enter));
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.at(0).at(0).value<PhotoId>(), f.ids.at(2));
        f.selection()->clear();
        // With no active photo Return is still accepted, but nothing is activated.
        QVERIFY(sendKey(view, Qt::Key_Return));
        QCOMPARE(activated.count(), 2);

        PhotoGridView strip(PhotoGridView::Filmstrip);
        // The strip shares the model and selection with the grid above. The selection was just
        // cleared, so a photo is selected again before the arrow keys are tried.
        showView(strip, f, 600, 100);
        f.selection()->select(f.ids.at(2));
        // In the strip Up and Down are refused outright, whereas the grid accepts Up even in its
        // first row, where it moves nothing.
        QVERIFY(!sendKey(strip, Qt::Key_Up));
        QVERIFY(!sendKey(strip, Qt::Key_Down));
        QVERIFY(sendKey(strip, Qt::Key_Right));
        QCOMPARE(f.selection()->selectedIds(), PhotoIds{f.ids.at(3)});
        // Without rows nothing is handled.
        PhotoGridView empty(PhotoGridView::Grid);
        // Only the selection is set, without a model. It still holds an active photo, so the
        // refusal comes from the missing rows.
        empty.setSelectionModel(f.selection());
        QVERIFY(!sendKey(empty, Qt::Key_Right));
    }

    void dragPayload()
    {
        GridFixture f(gridPhotos(12));
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 1000, 700);
        // The wait comes before the packages are built, since their pixmaps are compared by pixel
        // colour below.
        QVERIFY(f.waitForThumbnails(2, 9));
        // The ids are given as 5, 2, 9, but the payload is expected as 2, 5, 9, so it does not
        // follow the order of selecting.
        f.selection()->setSelection({f.ids.at(5), f.ids.at(2), f.ids.at(9)}, f.ids.at(5));
        const PhotoGridView::DragPackage many = view.dragPackage(5);
        const QByteArray expected = QByteArray::number(f.ids.at(2)) + ',' + QByteArray::number(f.ids.at(5)) + ','
                                    + QByteArray::number(f.ids.at(9));
        QVERIFY(many.mimeData);
        QCOMPARE(many.mimeData->data(QStringLiteral("application/x-pkor-photo-ids")), expected);
        QVERIFY(!many.pixmap.isNull());
        QVERIFY(many.pixmap.width() <= 96 && many.pixmap.height() <= 96);
        const QColor accent = Theme::color(Theme::accent);
        QCOMPARE(many.pixmap.toImage().pixelColor(8, 13).rgb(), accent.rgb());

        // Row 7 is outside the selection, so its package carries that photo alone and leaves the
        // three selected ones out.
        const PhotoGridView::DragPackage one = view.dragPackage(7);
        QCOMPARE(one.mimeData->data(QStringLiteral("application/x-pkor-photo-ids")), QByteArray::number(f.ids.at(7)));
        QVERIFY(!one.pixmap.isNull());
        const QImage single = one.pixmap.toImage();
        // On a single photo the pixel that showed the accent colour matches the middle of the
        // thumbnail to within 6, so nothing is painted over that corner.
        QVERIFY(pk::test::near(single.pixelColor(8, 13), single.pixelColor(single.rect().center()), 6));
        QVERIFY(single.pixelColor(8, 13).rgb() != accent.rgb());

        QVERIFY(view.dragPackage(-1).ids.isEmpty());
    }

    void dropAcceptance()
    {
        GridFixture f(gridPhotos(4), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 800, 400);
        QMimeData data;
        data.setData(QStringLiteral("application/x-pkor-photo-ids"), pk::ui::encodePhotoIds({f.ids.at(0)}));
        QMimeData text;
        // The text would read as a valid id, so its refusal shows that the MIME type decides and
        // not the content.
        text.setText(QStringLiteral("1"));
        PhotoGridView other(PhotoGridView::Grid);
        QVERIFY(!view.acceptsDrop(&data, &view)); // reordering is off
        view.setReorderEnabled(true);
        // Acceptance needs three things together: reordering switched on, the view itself as the
        // source, and the photo id format. The checks around this one take away one at a time.
        QVERIFY(view.acceptsDrop(&data, &view));
        QVERIFY(!view.acceptsDrop(&data, &other));
        QVERIFY(!view.acceptsDrop(&data, nullptr));
        QVERIFY(!view.acceptsDrop(&text, &view));

        // Synthetic events carry no source: foreign, refused, no indicator.
        const QPoint p = view.cellRect(1).center();
        QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(p, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QVERIFY(!move.isAccepted());
        QCOMPARE(view.dropRow(), -1);
        QSignalSpy reorder(&view, &PhotoGridView::reorderRequested);
        QDropEvent drop(QPointF(p), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(reorder.count(), 0);
    }

    void reorder()
    {
        GridFixture f(gridPhotos(5), false);
        PhotoGridView view(PhotoGridView::Grid);
        showView(view, f, 1000, 400);
        // Rows: C A B D E.
        const PhotoId c = f.ids.at(0), a = f.ids.at(1), b = f.ids.at(2), d = f.ids.at(3);
        QSignalSpy reorder(&view, &PhotoGridView::reorderRequested);
        const QRect cellA = view.cellRect(1);
        const QPoint leftOfA(cellA.x() + 10, cellA.center().y());
        // A drop index names a gap between photos, from 0 to the row count. The left part of cell
        // 1 and the right edge of cell 0 border the same gap, so both give 1.
        QCOMPARE(view.dropIndexAt(leftOfA), 1);
        QCOMPARE(view.dropIndexAt(QPoint(view.cellRect(0).right() - 5, cellA.center().y())), 1);
        view.requestReorder({a, b}, leftOfA);
        QCOMPARE(reorder.count(), 0); // reordering is off
        view.setReorderEnabled(true);
        view.requestReorder({a, b}, leftOfA);
        QCOMPARE(reorder.count(), 1);
        QCOMPARE(reorder.at(0).at(0).value<PhotoIds>(), (PhotoIds{a, b}));
        // Index 1 is A itself, which is being dragged, and so is B at 2. The signal must name a
        // photo that stays put, so it skips both and gives D.
        QCOMPARE(reorder.at(0).at(1).value<PhotoId>(), d);
        // After the last photo (empty space): before 0.
        const QPoint after(500, 350);
        // Five photos give 5 as the gap after the last one. No photo follows it, which the signal
        // expresses as id 0.
        QCOMPARE(view.dropIndexAt(after), 5);
        view.requestReorder({c}, after);
        QCOMPARE(reorder.at(1).at(1).value<PhotoId>(), PhotoId(0));
        // A payload with blanks, letters and zeros carries only its ids.
        const QByteArray payload = QByteArray::number(c) + ",,x,0";
        view.requestReorder(pk::ui::decodePhotoIds(payload), leftOfA);
        QCOMPARE(reorder.at(2).at(0).value<PhotoIds>(), PhotoIds{c});
        // The drop point is the same as before, but A is not among the dragged photos now, so it
        // is the one to insert before.
        QCOMPARE(reorder.at(2).at(1).value<PhotoId>(), a);
        // Ids the list does not hold ask for nothing.
        view.requestReorder({c + 1000}, leftOfA);
        // The count is still 3, so no signal went out for the unknown id.
        QCOMPARE(reorder.count(), 3);
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its .moc file included there, after the class
// is complete.
PK_TEST_CLASS(TestPhotoGridInput)
#include "tst_photogridinput.moc"
