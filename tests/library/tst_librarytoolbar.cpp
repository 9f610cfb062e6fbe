// The Library toolbar over a real workspace and controller: view modes and
// the size-or-zoom stack, sort choices, zoom steps of a real image view, the
// thumbnail-size guard, the collapse of groups on a narrow toolbar, the photo
// count, and photo marks that follow the active photo while acting on the
// whole selection.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "services/developcontroller.h"
#include "ui/library/librarytoolbar.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::ui::ImageView;
using pk::ui::LibraryCore;
using pk::ui::LibraryToolbar;
using pk::ui::ViewMode;

namespace {

// Exercises a LibraryToolbar the way the application would, with a LibraryCore beneath it and a
// test workspace supplying catalog and selection. Most tests build a ToolbarFixture, look up child
// controls by object name, then either act on a control and read the core, query or catalog, or
// change those and read the control. The name lookup ends the run with qFatal when a child is
// missing, so callers use the result without a null check. Tests that check visibility show the
// toolbar first, and the fixed 1400 pixel width gives its groups room.
template <typename T>
T *toolbarChild(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Returns the rows in display order, so comparing the whole list checks the order as well as the
// content.
QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A controller over a workspace with the five standard photos, and its toolbar.
struct ToolbarFixture
{
    explicit ToolbarFixture(const QList<pk::test::TestPhoto> &photos = pk::test::fivePhotos())
        : ws(photos)
    {
        // The context is set before the toolbar is built, so the toolbar starts out with a
        // catalog. withoutACatalogTheToolbarIsDisabled covers the opposite order.
        core.setContext(ws.context());
        toolbar = std::make_unique<LibraryToolbar>(&core);
    }

    // The order of these members matters: they are destroyed from last to first, so the toolbar
    // goes before the core it points to, and the core goes before the workspace its context came
    // from.
    LibraryWorkspace ws;
    LibraryCore core;
    std::unique_ptr<LibraryToolbar> toolbar;
};

} // namespace

class TestLibraryToolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so it has run before any
    // fixture is built.
    void init() { pk::test::useTestSettings(); }

    void controlsCarryTheirNames()
    {
        ToolbarFixture f;
        QCOMPARE(f.toolbar->objectName(), QStringLiteral("libraryToolbar"));
        for (const char *name : {"libraryViewModes", "librarySort", "librarySortDirection", "toolbarFlags",
                                 "toolbarRating", "toolbarLabel", "toolbarRotateLeft", "toolbarRotateRight",
                                 "libraryPhotoCount", "libraryThumbnailSize", "libraryZoom"})
            QVERIFY2(f.toolbar->findChild<QWidget *>(QLatin1String(name)), name);
        QCOMPARE(toolbarChild<pk::ui::SegmentedControl>(f.toolbar.get(), "libraryViewModes")->count(), 4);
        auto *slider = toolbarChild<QSlider>(f.toolbar.get(), "libraryThumbnailSize");
        QCOMPARE(slider->minimum(), 96);
        QCOMPARE(slider->maximum(), 420);
        QCOMPARE(slider->pageStep(), 24);
        QCOMPARE(slider->singleStep(), 8);
        // Later tests address these rows by index: Fill is 1, 1:16 is 2, 1:3 is 5, 1:2 is 6 and
        // 1:1 is 8. Adding or moving a row means updating those numbers too.
        QCOMPARE(comboItems(toolbarChild<QComboBox>(f.toolbar.get(), "libraryZoom")),
                 (QStringList{"Fit", "Fill", "1:16", "1:8", "1:4", "1:3", "1:2", ImageView::zoomLabel(2.0 / 3.0),
                              "1:1", "2:1", "3:1", "4:1", "8:1"}));

        QStringList labels;
        QList<int> keys;
        for (const auto &[key, label] : LibraryToolbar::sortFields()) {
            keys << key;
            labels << label;
        }
        // The keys are what LibraryQuery::setSort takes and sort() returns: 4 shows as Rating and
        // 9 as Custom Order in the tests below.
        QCOMPARE(keys, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(labels, (QStringList{"Capture Time", "Added Order", "Edit Time", "File Name", "Rating", "Pick",
                                      "Label", "File Type", "Aspect Ratio", "Custom Order"}));
    }

    void viewModesChooseTheSizeOrZoomPage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("sliderShown");
        QTest::addColumn<bool>("zoomShown");
        QTest::newRow("grid shows the slider") << int(ViewMode::Grid) << true << false;
        QTest::newRow("loupe shows the zoom box") << int(ViewMode::Loupe) << false << true;
        QTest::newRow("compare shows the zoom box") << int(ViewMode::Compare) << false << true;
        QTest::newRow("survey hides both") << int(ViewMode::Survey) << false << false;
    }

    void viewModesChooseTheSizeOrZoomPage()
    {
        QFETCH(int, mode);
        QFETCH(bool, sliderShown);
        QFETCH(bool, zoomShown);
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        // isVisible() is true only when every ancestor is shown too, so the toolbar has to be on
        // screen before the slider and the zoom box are compared.
        QVERIFY(QTest::qWaitForWindowExposed(f.toolbar.get()));
        // Start from another mode so that the change is seen.
        f.core.setViewMode(mode == int(ViewMode::Survey) ? ViewMode::Grid : ViewMode::Survey);
        f.core.setViewMode(ViewMode(mode));
        QCOMPARE(toolbarChild<QSlider>(f.toolbar.get(), "libraryThumbnailSize")->isVisible(), sliderShown);
        QCOMPARE(toolbarChild<QComboBox>(f.toolbar.get(), "libraryZoom")->isVisible(), zoomShown);
        // The segments count from 0 in the order of the ViewMode values, so the mode number
        // doubles as the expected index.
        QCOMPARE(toolbarChild<pk::ui::SegmentedControl>(f.toolbar.get(), "libraryViewModes")->currentIndex(), mode);
    }

    void choosingAViewModeSetsTheControllers()
    {
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        auto *modes = toolbarChild<pk::ui::SegmentedControl>(f.toolbar.get(), "libraryViewModes");
        QSignalSpy spy(&f.core, &LibraryCore::viewModeChanged);
        // Segment 3 is the last of the four. The single signal checked below shows that updating
        // the toolbar after the change does not set the mode a second time.
        QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(3).center());
        QCOMPARE(f.core.viewMode(), ViewMode::Survey);
        QCOMPARE(spy.count(), 1);
    }

    void customOrderOnlyWhereTheSourceHasOne()
    {
        ToolbarFixture f;
        auto *sort = toolbarChild<QComboBox>(f.toolbar.get(), "librarySort");
        QVERIFY(!comboItems(sort).contains(QStringLiteral("Custom Order")));

        // A collection has a custom order and a folder has none, so the test moves from one to the
        // other and watches the row come and go.
        const pk::catalog::CollectionId story = f.ws.catalog()->createCollection(QStringLiteral("Story"), 1, 0);
        QVERIFY(story != 0);
        QVERIFY(f.ws.catalog()->addToCollection(story, f.ws.ids));
        f.core.showCollection(story);
        QVERIFY(comboItems(sort).contains(QStringLiteral("Custom Order")));
        f.core.query()->setSort(9, true);
        QCOMPARE(sort->currentText(), QStringLiteral("Custom Order"));

        f.core.showQuickCollection();
        QVERIFY(comboItems(sort).contains(QStringLiteral("Custom Order")));

        f.core.showFolder(f.ws.folderId);
        // The query keeps sort 9 although the folder has no such order. The box has lost that row
        // and shows Capture Time instead, so its text and the stored sort differ here on purpose.
        QCOMPARE(f.core.query()->sort(), 9);
        QVERIFY(!comboItems(sort).contains(QStringLiteral("Custom Order")));
        QCOMPARE(sort->currentText(), QStringLiteral("Capture Time"));
    }

    void sortChoicesGoToTheQuery()
    {
        ToolbarFixture f;
        f.toolbar->show();
        auto *sort = toolbarChild<QComboBox>(f.toolbar.get(), "librarySort");
        auto *direction = toolbarChild<QToolButton>(f.toolbar.get(), "librarySortDirection");
        QCOMPARE(direction->toolTip(), QStringLiteral("Ascending - click for descending"));

        sort->setFocus();
        // A key press counts as a choice by the user, moving the box from row 0 to row 1, whereas
        // setting the index from code would not be one.
        QTest::keyClick(sort, Qt::Key_Down);
        QCOMPARE(f.core.query()->sort(), 1);
        QVERIFY(f.core.query()->ascending());

        QTest::mouseClick(direction, Qt::LeftButton);
        QCOMPARE(f.core.query()->sort(), 1);
        QVERIFY(!f.core.query()->ascending());
        QCOMPARE(direction->toolTip(), QStringLiteral("Descending - click for ascending"));

        // A sort set elsewhere is mirrored without writing back.
        QSignalSpy changed(f.core.query(), &pk::ui::LibraryQuery::changed);
        // Field and direction both change here, from 1 descending to 4 ascending, and the query
        // must still report them as a single change.
        f.core.query()->setSort(4, true);
        QCOMPARE(sort->currentText(), QStringLiteral("Rating"));
        QCOMPARE(changed.count(), 1);
    }

    void zoomBoxFollowsTheViewWithinOnePercent_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("index");
        QTest::newRow("fit") << int(ImageView::Fit) << 0.0 << QStringLiteral("Fit") << 0;
        QTest::newRow("fill") << int(ImageView::Fill) << 0.0 << QStringLiteral("Fill") << 1;
        // 0.505 / 0.5 is 1.01, right at the edge of the one percent allowed, and must still count
        // as the 1:2 step.
        QTest::newRow("0.505 is the 1:2 step") << int(ImageView::Ratio) << 0.505 << QStringLiteral("1:2") << 6;
        QTest::newRow("1:1") << int(ImageView::Ratio) << 1.0 << QStringLiteral("1:1") << 8;
        // The nearest step is 2/3, and 0.7 is about five percent above it. With no match the box
        // shows no row: index -1 and an empty text.
        QTest::newRow("0.7 matches no step") << int(ImageView::Ratio) << 0.7 << QString() << -1;
    }

    void zoomBoxFollowsTheViewWithinOnePercent()
    {
        QFETCH(int, mode);
        QFETCH(double, ratio);
        QFETCH(QString, shown);
        QFETCH(int, index);
        ToolbarFixture f;
        ImageView view;
        // The view, the pixels and the stated full size are all 4:3, so the scale cannot be relied
        // on to tell Fit from Fill; the box has to go by the zoom mode.
        view.resize(400, 300);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        view.setImage(image, QSize(4000, 3000));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        f.toolbar->setImageView(&view);
        // From a ratio that no row of the table uses, so every row changes the view.
        view.setZoomRatio(0.3);
        if (mode == int(ImageView::Ratio))
            view.setZoomRatio(ratio);
        else
            view.setZoomMode(ImageView::ZoomMode(mode));
        auto *zoom = toolbarChild<QComboBox>(f.toolbar.get(), "libraryZoom");
        QCOMPARE(zoom->currentIndex(), index);
        QCOMPARE(zoom->currentText(), shown);
    }

    void zoomChoicesLeaveAsRequests()
    {
        ToolbarFixture f;
        f.core.setViewMode(ViewMode::Loupe);
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        auto *zoom = toolbarChild<QComboBox>(f.toolbar.get(), "libraryZoom");
        QSignalSpy spy(f.toolbar.get(), &LibraryToolbar::zoomRequested);
        zoom->setFocus();
        // Moving the index from code must not send a request. Only the key press after it does,
        // which is why the spy counts one signal: row 5 goes to row 6, 1:2, with ratio 0.5.
        zoom->setCurrentIndex(5); // 1:3
        QTest::keyClick(zoom, Qt::Key_Down);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<ImageView::ZoomMode>(), ImageView::Ratio);
        QCOMPARE(spy.at(0).at(1).toDouble(), 0.5);
        // From 1:16 the key goes up to Fill, which is a mode of its own, so only the mode of this
        // request is compared.
        zoom->setCurrentIndex(2);
        QTest::keyClick(zoom, Qt::Key_Up);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<ImageView::ZoomMode>(), ImageView::Fill);
    }

    void aDestroyedImageViewIsForgotten()
    {
        ToolbarFixture f;
        auto *zoom = toolbarChild<QComboBox>(f.toolbar.get(), "libraryZoom");
        {
            // The inner scope destroys this view while the toolbar is still following it.
            ImageView view;
            view.setZoomMode(ImageView::Fill);
            f.toolbar->setImageView(&view);
            // The box takes over the zoom as soon as a view is set, without waiting for the view
            // to change.
            QCOMPARE(zoom->currentIndex(), 1);
        }
        // The guarded pointer is null now: nothing to follow, nothing breaks.
        f.toolbar->setImageView(nullptr);
        // With no view to follow, the box keeps the last zoom it showed instead of resetting.
        QCOMPARE(zoom->currentIndex(), 1);
        ImageView other;
        other.setZoomMode(ImageView::Fit);
        f.toolbar->setImageView(&other);
        QCOMPARE(zoom->currentIndex(), 0);
    }

    void thumbnailSizeFromCodeIsSilentAndDragsEmitEveryValue()
    {
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.toolbar.get()));
        auto *slider = toolbarChild<QSlider>(f.toolbar.get(), "libraryThumbnailSize");
        QSignalSpy sizes(f.toolbar.get(), &LibraryToolbar::thumbnailSizeChanged);
        f.toolbar->setThumbnailSize(200);
        QCOMPARE(slider->value(), 200);
        // A size out of range is clamped to the slider's maximum of 420.
        f.toolbar->setThumbnailSize(999);
        QCOMPARE(slider->value(), 420);
        // Back to the minimum, so the drag below starts at the left end and has the whole range
        // ahead of it.
        f.toolbar->setThumbnailSize(96);
        QCOMPARE(sizes.count(), 0);

        // The slider's own signal is the reference: the toolbar has to pass on each of its values
        // in the same order, without merging any.
        QSignalSpy values(slider, &QSlider::valueChanged);
        // QSlider::initStyleOption is protected, so the option is filled by hand. The style needs
        // range, position and orientation to work out where the handle is.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderHandle;
        const QRect handle
            = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        QPoint at = handle.center();
        // The press has to land on the handle, since a press on the groove would not start a drag.
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        for (int step = 0; step < 6; ++step) {
            at.rx() += 10;
            // The event is built by hand so that it carries the left button as held down. The
            // button argument itself is NoButton, because a move is not caused by a button.
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        // Six moves of 10 pixels cover 60 in all. How many distinct values that gives depends on
        // the slider's width and style, so only a lower bound is checked.
        QVERIFY(values.count() >= 3);
        QCOMPARE(sizes.count(), values.count());
        for (int i = 0; i < values.count(); ++i)
            QCOMPARE(sizes.at(i).at(0).toInt(), values.at(i).at(0).toInt());
        QVERIFY(slider->value() > 96);
    }

    void narrowingHidesGroupsInOrderAndWideningBringsThemBack()
    {
        ToolbarFixture f;
        LibraryToolbar *bar = f.toolbar.get();
        // Inside a host, as in the window: a toolbar of its own would be a
        // window, which its layout keeps at least as wide as its minimum.
        QWidget host;
        host.resize(3100, 100);
        bar->setParent(&host);
        const int height = bar->sizeHint().height();
        bar->resize(3000, height);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // This small minimum is what lets the toolbar become narrower than its visible controls
        // need, and so makes the collapse possible.
        QCOMPARE(bar->minimumSizeHint().width(), 160);

        auto *count = toolbarChild<QLabel>(bar, "libraryPhotoCount");
        auto *rotate = toolbarChild<QToolButton>(bar, "toolbarRotateLeft");
        auto *rotateRight = toolbarChild<QToolButton>(bar, "toolbarRotateRight");
        auto *label = toolbarChild<QWidget>(bar, "toolbarLabel");
        // The caption is looked up by its text among all labels of the toolbar.
        QLabel *sortCaption = nullptr;
        for (QLabel *caption : bar->findChildren<QLabel *>()) {
            if (caption->text() == QLatin1String("Sort"))
                sortCaption = caption;
        }
        QVERIFY(sortCaption);
        const QList<QWidget *> always{toolbarChild<QWidget>(bar, "libraryViewModes"), toolbarChild<QWidget>(bar, "librarySort"),
                                      toolbarChild<QWidget>(bar, "librarySortDirection"),
                                      toolbarChild<QWidget>(bar, "toolbarFlags"), toolbarChild<QWidget>(bar, "toolbarRating")};
        // The flags stand for the count, the rotate pair, the sort caption and the label picker,
        // in the order in which they collapse. The rotate buttons count as one group, shown only
        // if both are.
        auto shown = [&] {
            return QList<bool>{!count->isHidden(), !rotate->isHidden() && !rotateRight->isHidden(),
                               !sortCaption->isHidden(), !label->isHidden()};
        };
        QCOMPARE(shown(), (QList<bool>{true, true, true, true}));

        // Each step: the width that still fits the current widgets, then one
        // pixel less, which hides the next group.
        QList<int> fits;
        // Each row is the state after one more group has gone, so the false values grow from the
        // left.
        const QList<QList<bool>> expected{{false, true, true, true},
                                          {false, false, true, true},
                                          {false, false, false, true},
                                          {false, false, false, false}};
        for (const QList<bool> &state : expected) {
            // A layout leaves hidden widgets out of its minimum, so this width has to be read
            // again on each pass and shrinks as groups disappear.
            const int fit = bar->layout()->minimumSize().width();
            fits << fit;
            bar->resize(fit, height);
            // At the exact fit, the state of the previous pass must still hold. The list already
            // includes the current width, hence the minus 2: on the second pass its size is 2 and
            // expected[0] applies, with only the count hidden.
            QCOMPARE(shown(), fits.size() == 1 ? (QList<bool>{true, true, true, true}) : expected[fits.size() - 2]);
            bar->resize(fit - 1, height);
            QCOMPARE(shown(), state);
            for (QWidget *widget : always)
                QVERIFY(!widget->isHidden());
        }
        // Nothing more hides below that.
        bar->resize(160, height);
        QCOMPARE(shown(), expected.last());
        for (QWidget *widget : always)
            QVERIFY(!widget->isHidden());

        // Widening brings the groups back in reverse order.
        for (qsizetype i = fits.size() - 1; i >= 0; --i) {
            // The same widths are used in both directions, so a group must return at exactly the
            // width where it last fitted. For i = 3 that is expected[2], where the label picker is
            // back; for i = 0 everything is.
            bar->resize(fits[i], height);
            QCOMPARE(shown(), i == 0 ? (QList<bool>{true, true, true, true}) : expected[i - 1]);
        }
        // The host would delete the toolbar as its child, and the fixture's unique_ptr would then
        // delete it again. Taking it out of the host leaves the fixture as the only owner.
        bar->setParent(nullptr);
    }

    void countShowsPhotosAndTheSelection()
    {
        QList<pk::test::TestPhoto> photos;
        for (int i = 0; i < 12; ++i)
            photos << pk::test::TestPhoto{QStringLiteral("p%1.jpg").arg(i), QString(), 0, 0, i};
        ToolbarFixture f(photos);
        auto *count = toolbarChild<QLabel>(f.toolbar.get(), "libraryPhotoCount");
        QCOMPARE(count->text(), QStringLiteral("12 photos"));
        // Three of the twelve are selected. The total stays in the text and the selected part is
        // appended, to vanish again when the selection is cleared.
        f.ws.selection()->setSelection(f.ws.ids.mid(0, 3), f.ws.ids[0]);
        QCOMPARE(count->text(), QStringLiteral("12 photos  /  3 selected"));
        f.ws.selection()->clear();
        QCOMPARE(count->text(), QStringLiteral("12 photos"));
    }

    void aFlagChosenOnTheToolbarFlagsTheWholeSelection()
    {
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.toolbar.get()));
        // b.jpg: rating 2, unflagged, no label.
        f.ws.selection()->setSelection(f.ws.ids, f.ws.ids[1]);
        auto *flags = toolbarChild<pk::ui::FlagButtons>(f.toolbar.get(), "toolbarFlags");
        auto *rating = toolbarChild<pk::ui::RatingEdit>(f.toolbar.get(), "toolbarRating");
        auto *label = toolbarChild<pk::ui::ColorLabelPicker>(f.toolbar.get(), "toolbarLabel");
        QVERIFY(flags->isEnabled());
        QCOMPARE(rating->rating(), 2);
        QCOMPARE(flags->flag(), pk::ui::Flag::Unflagged);

        // Button 0 is the pick flag, stored as 1 in the catalog. The click must reach all selected
        // photos, not just the active b.jpg.
        QTest::mouseClick(flags, Qt::LeftButton, {}, flags->buttonRect(0).center());
        for (pk::catalog::PhotoId id : f.ws.ids)
            QCOMPARE(flagValue(f.ws.catalog()->photo(id).flag), 1);
        // The catalog is compared at once, but the buttons get time to catch up through the event
        // loop.
        QTRY_COMPARE(flags->flag(), pk::ui::Flag::Picked);
        QCOMPARE(rating->rating(), 2);

        // Another photo becomes active: the controls show its marks.
        f.ws.selection()->setActive(f.ws.ids[2]);
        // The whole selection was flagged above, so the new active photo shows Picked along with
        // its own rating and label, both 3.
        QCOMPARE(rating->rating(), 3);
        QCOMPARE(label->label(), 3);
        QCOMPARE(flags->flag(), pk::ui::Flag::Picked);
    }

    void ratingAndLabelGoToEveryTarget()
    {
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.toolbar.get()));
        const PhotoIds two{f.ws.ids[0], f.ws.ids[3]};
        f.ws.selection()->setSelection(two, f.ws.ids[0]);
        auto *rating = toolbarChild<pk::ui::RatingEdit>(f.toolbar.get(), "toolbarRating");
        auto *label = toolbarChild<pk::ui::ColorLabelPicker>(f.toolbar.get(), "toolbarLabel");
        // Stars and swatches are numbered by the value they set: star 4 gives rating 4 and swatch
        // 4 gives label 4, stored as "blue". Segments and flag buttons count from 0 instead.
        QTest::mouseClick(rating, Qt::LeftButton, {}, rating->starRect(4).center());
        QTest::mouseClick(label, Qt::LeftButton, {}, label->swatchRect(4).center());
        for (pk::catalog::PhotoId id : two) {
            QCOMPARE(f.ws.catalog()->photo(id).rating, 4);
            QCOMPARE(f.ws.catalog()->photo(id).label, QStringLiteral("blue"));
        }
        // This photo lies between the two targets but is not selected, so it keeps its rating of
        // 2.
        QCOMPARE(f.ws.catalog()->photo(f.ws.ids[1]).rating, 2);
        QCOMPARE(label->label(), 4);
        QCOMPARE(rating->rating(), 4);
    }

    // The buttons turn the targets through the develop settings, one
    // history step each.
    void rotateButtonsTurnTheTargets()
    {
        ToolbarFixture f;
        f.toolbar->resize(1400, f.toolbar->sizeHint().height());
        f.toolbar->show();
        f.ws.selection()->setSelection({f.ws.ids[0]}, f.ws.ids[0]);
        pk::services::DevelopController *develop = f.ws.workspace->developController();
        QTest::mouseClick(toolbarChild<QToolButton>(f.toolbar.get(), "toolbarRotateRight"), Qt::LeftButton);
        QCOMPARE(develop->history(f.ws.ids[0]).last().stepName, QStringLiteral("Rotate Right"));
        // Turning back is recorded as a new step of its own, so the last entry becomes Rotate
        // Left.
        QTest::mouseClick(toolbarChild<QToolButton>(f.toolbar.get(), "toolbarRotateLeft"), Qt::LeftButton);
        QCOMPARE(develop->history(f.ws.ids[0]).last().stepName, QStringLiteral("Rotate Left"));
        // The second photo is outside the selection and must get no history at all.
        QVERIFY(develop->history(f.ws.ids[1]).isEmpty());
    }

    void withoutAnActivePhotoTheMarksAreDisabledAndEmpty()
    {
        ToolbarFixture f;
        f.ws.selection()->clear();
        QVERIFY(!toolbarChild<QWidget>(f.toolbar.get(), "toolbarFlags")->isEnabled());
        QVERIFY(!toolbarChild<QWidget>(f.toolbar.get(), "toolbarRating")->isEnabled());
        QVERIFY(!toolbarChild<QWidget>(f.toolbar.get(), "toolbarLabel")->isEnabled());
        // The rating falls back to 0, so the stars of the photo that was active before do not
        // linger.
        QCOMPARE(toolbarChild<pk::ui::RatingEdit>(f.toolbar.get(), "toolbarRating")->rating(), 0);
    }

    void withoutACatalogTheToolbarIsDisabled()
    {
        // This core never had a context, so the toolbar has to be built without a catalog. Its
        // sort controls still show their defaults, while the count stays empty.
        LibraryCore core;
        LibraryToolbar toolbar(&core);
        QVERIFY(!toolbar.isEnabled());
        QCOMPARE(toolbarChild<QLabel>(&toolbar, "libraryPhotoCount")->text(), QString());
        QCOMPARE(toolbarChild<QComboBox>(&toolbar, "librarySort")->currentText(), QStringLiteral("Capture Time"));
        QCOMPARE(toolbarChild<QToolButton>(&toolbar, "librarySortDirection")->toolTip(),
                 QStringLiteral("Ascending - click for descending"));

        // A catalog closed under the toolbar: the empty context disables it again.
        LibraryWorkspace ws(pk::test::fivePhotos());
        // The toolbar already exists at this point, so it has to react to the change of context
        // and enable itself.
        core.setContext(ws.context());
        QVERIFY(toolbar.isEnabled());
        QCOMPARE(toolbarChild<QLabel>(&toolbar, "libraryPhotoCount")->text(), QStringLiteral("5 photos"));
        // The workspace is declared after the core and is therefore destroyed first. The empty
        // context also makes the core let go of it before that happens.
        core.setContext(pk::ui::ModuleContext());
        QVERIFY(!toolbar.isEnabled());
        QCOMPARE(toolbarChild<QLabel>(&toolbar, "libraryPhotoCount")->text(), QString());
    }
};

PK_TEST_CLASS(TestLibraryToolbar)
#include "tst_librarytoolbar.moc"
