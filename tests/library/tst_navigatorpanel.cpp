// The navigator panel and its picture over a real workspace, with the
// Library controller's image hub and an image view shown offscreen.
#include "testmain.h"

#include "photogridfixture.h"

#include "ui/library/librarycore.h"
#include "ui/library/navigatorpanel.h"
#include "ui/library/photoimagehub.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"

#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

using pk::catalog::PhotoId;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::viewContext;
using pk::ui::ImageView;
using pk::ui::LibraryCore;
using pk::ui::NavigatorPanel;
using pk::ui::NavigatorWidget;

namespace {

// The navigator as painted, one image pixel per logical pixel.
QImage grabbed(QWidget *widget)
{
    // Converted to the format that expectedPlaceholder paints in, because two QImages of different
    // formats do not compare equal.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether some pixel of the column x between y0 and y1 has colour c.
bool columnHas(const QImage &image, int x, int y0, int y1, const QColor &c)
{
    // Both ends are included and the colour has to match exactly. With y1 below y0 the loop does
    // not run and the answer is false.
    for (int y = y0; y <= y1; ++y)
        if (image.pixelColor(x, y).rgb() == c.rgb())
            return true;
    return false;
}

} // namespace

// Tests the navigator panel from both sides: its zoom buttons ask for a zoom and show the view's
// state, and its picture follows the active photo, marks the visible region and pans the view.
// useFixture builds catalog, core and panel; useView adds an image view and plays the module that
// answers zoom requests. Tests that look at the picture call showPicture, because it arrives later
// than the selection. Painting is checked on grabbed pixels, geometry against the view's own
// visible region.
class TestNavigatorPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<NavigatorPanel> panel;
    // The panel gets a plain pointer to this through setImageView. It stays empty in tests that do
    // not call useView.
    std::unique_ptr<ImageView> view;

    // Row 0 is a 3:2 landscape photo and row 1 a 2:3 portrait one, so a test can tell the pictures
    // apart by shape. With false the core gets no context, which is how the "No catalog open"
    // state arises.
    void useFixture(bool withCatalog = true)
    {
        GridPhoto landscape;
        landscape.width = 600;
        landscape.height = 400;
        GridPhoto portrait;
        portrait.width = 400;
        portrait.height = 600;
        fixture = std::make_unique<GridFixture>(QList<GridPhoto>{landscape, portrait});
        core = std::make_unique<LibraryCore>();
        if (withCatalog)
            core->setContext(viewContext(*fixture));
        panel = std::make_unique<NavigatorPanel>(core.get());
        panel->resize(300, 240);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    // A 6000 x 4000 photo in a 400 x 300 view, with the module's answer to
    // the panel's zoom requests.
    void useView()
    {
        view = std::make_unique<ImageView>();
        // Fixes the pixel ratio at 1, so the zoom results do not depend on the screen the tests
        // run on.
        view->setDevicePixelRatioOverride(1.0);
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // The small picture stands for a photo of 6000 x 4000; the full size is passed separately
        // so that no image that large has to be allocated.
        view->setImage(picture, QSize(6000, 4000));
        // The panel merely emits the request, so without this connection a click would not move
        // the view. Having the view as context object ends the connection when the view is
        // destroyed.
        connect(panel.get(), &NavigatorPanel::zoomRequested, view.get(), [this](int mode, double ratio) {
            if (mode == ImageView::Ratio)
                view->setZoomRatio(ratio);
            else
                view->setZoomMode(ImageView::ZoomMode(mode));
        });
        panel->setImageView(view.get());
    }
    // Gives null for an unknown name, and most callers use the result unchecked.
    QToolButton *button(const char *name) const
    {
        return panel->findChild<QToolButton *>(QLatin1String(name));
    }
    NavigatorWidget *navigator() const { return panel->navigator(); }
    // Shows the first photo and waits until its picture is in the navigator.
    void showPicture()
    {
        // The selection takes effect at once, the thumbnail comes later. Both waits matter:
        // geometry tests divide by the size of imageRect, which is empty until there is a picture.
        fixture->selection()->setSelection({fixture->ids.at(0)}, fixture->ids.at(0));
        QTRY_VERIFY(!navigator()->image().isNull());
        QTRY_VERIFY(!navigator()->imageRect().isEmpty());
    }
    // The placeholder as the navigator draws it.
    QImage expectedPlaceholder(const QString &text) const
    {
        // Repeats the navigator's drawing with the same theme colours and font. The comparison is
        // pixel for pixel, so a change to how the placeholder is painted has to be made here too.
        QImage image(navigator()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), pk::ui::Theme::color(pk::ui::Theme::canvas));
        painter.setPen(pk::ui::Theme::color(pk::ui::Theme::textDim));
        painter.setFont(pk::ui::Theme::smallFont());
        painter.drawText(image.rect(), Qt::AlignCenter, text);
        return image;
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void cleanup()
    {
        // The panel goes first because it refers to the view and the core. The fixture goes last
        // because the core's context was made from it.
        panel.reset();
        view.reset();
        core.reset();
        fixture.reset();
    }

    void sizes()
    {
        useFixture();
        // Both expected heights agree with 0.62 of the width: 300 gives 186, and 264 gives 163.68,
        // rounded to 164.
        QCOMPARE(navigator()->heightForWidth(300), 186);
        QVERIFY(navigator()->hasHeightForWidth());
        QCOMPARE(navigator()->sizeHint(), QSize(264, 164));
        QVERIFY(navigator()->sizePolicy().hasHeightForWidth());
        QCOMPARE(navigator()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // Fixed vertically, so that a layout takes the height from the width and does not stretch
        // the navigator.
        QCOMPARE(navigator()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    // mode is the number the signal carries: 0 for fit, 1 for fill, 2 for a ratio. The ratio is
    // 0.0 where the mode has no use for one.
    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("ratio");
        QTest::newRow("fit") << "navigatorFit" << "Fit" << "Fit the whole photo in the view" << 0 << 0.0;
        QTest::newRow("fill") << "navigatorFill" << "Fill" << "Fill the view with the photo" << 1 << 0.0;
        // Uses mode 2 as well, with the ratio 1.0, so it is the ratio that tells this button from
        // the one beside the menu.
        QTest::newRow("1:1") << "navigatorOneToOne" << "1:1" << "Actual pixels" << 2 << 1.0;
        QTest::newRow("ratio") << "navigatorMore" << "2:1" << "The zoom ratio chosen from the menu beside it" << 2
                               << 2.0;
    }
    // Runs without an image view to separate the request from the state: a click has to emit one
    // signal, but there is no view whose zoom a button could show.
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QFETCH(int, mode);
        QFETCH(double, ratio);
        useFixture();
        QToolButton *b = panel->findChild<QToolButton *>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        QCOMPARE(b->toolTip(), tip);
        QVERIFY(b->isCheckable());
        QVERIFY(b->autoRaise());
        // Without a view the button still asks, and nothing is checked.
        QSignalSpy requests(panel.get(), &NavigatorPanel::zoomRequested);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toInt(), mode);
        QCOMPARE(requests.at(0).at(1).toDouble(), ratio);
        // A checkable button checks itself when clicked, so finding it unchecked shows that the
        // panel put the state back.
        for (const char *other : {"navigatorFit", "navigatorFill", "navigatorOneToOne", "navigatorMore"})
            QVERIFY2(!button(other)->isChecked(), other);
    }

    // Picking a ratio from the menu does three things: it relabels the button beside it, becomes
    // the ratio that button applies from then on, and sends the request at once.
    void ratioMenu()
    {
        useFixture();
        useView();
        QToolButton *ratios = button("navigatorRatios");
        QVERIFY(ratios);
        QVERIFY(!ratios->isCheckable());
        QCOMPARE(ratios->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(ratios->toolTip(), QStringLiteral("Other zoom ratios"));
        QVERIFY(ratios->menu());
        QStringList labels;
        for (QAction *action : ratios->menu()->actions())
            labels << action->text();
        // The order matters as well as the texts, since the next step picks an entry by its index.
        QCOMPARE(labels, (QStringList{"1:4", "1:3", "1:2", "67%", "2:1", "3:1", "4:1", "8:1"}));

        QSignalSpy requests(panel.get(), &NavigatorPanel::zoomRequested);
        // Index 3 is "67%".
        ratios->menu()->actions().at(3)->trigger();
        QCOMPARE(button("navigatorMore")->text(), QStringLiteral("67%"));
        // The label is rounded but the value is not: 0.67 would fail this comparison.
        QCOMPARE(panel->ratio(), 2.0 / 3.0);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toInt(), 2);
        QCOMPARE(requests.at(0).at(1).toDouble(), 2.0 / 3.0);
        // The view took the ratio and reported it: the button is checked.
        QVERIFY(button("navigatorMore")->isChecked());
        QVERIFY(!button("navigatorFit")->isChecked());

        // The ratio button now applies 2/3.
        view->setZoomMode(ImageView::Fit);
        // Leaving the ratio unchecks the button, but its text and ratio stay, which the click
        // below depends on.
        QVERIFY(!button("navigatorMore")->isChecked());
        QTest::mouseClick(button("navigatorMore"), Qt::LeftButton);
        // The button began at 2:1, so 2/3 here shows that the menu choice was remembered.
        QCOMPARE(requests.last().at(1).toDouble(), 2.0 / 3.0);
        QCOMPARE(view->zoomRatio(), 2.0 / 3.0);
        QVERIFY(button("navigatorMore")->isChecked());
    }

    // A ratio button counts as hit when the view is close enough: 0.005 or 0.01 away is accepted,
    // 0.02 or 0.03 is not. An empty name means that no button may be checked.
    void checkedStatesFollowTheView_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("checked");
        QTest::newRow("fit") << 0 << 0.0 << "navigatorFit";
        QTest::newRow("fill") << 1 << 0.0 << "navigatorFill";
        QTest::newRow("1.005 is 1:1") << 2 << 1.005 << "navigatorOneToOne";
        QTest::newRow("1.02 is nothing") << 2 << 1.02 << "";
        QTest::newRow("2.01 is the ratio") << 2 << 2.01 << "navigatorMore";
        QTest::newRow("2.03 is nothing") << 2 << 2.03 << "";
    }
    void checkedStatesFollowTheView()
    {
        QFETCH(int, mode);
        QFETCH(double, ratio);
        QFETCH(QString, checked);
        useFixture();
        useView();
        // 3.0 matches none of the four buttons, as the one beside the menu starts at 2:1. Each row
        // therefore begins unchecked and has a real change to follow, the fit row included.
        view->setZoomRatio(3.0);
        if (mode == ImageView::Ratio)
            view->setZoomRatio(ratio);
        else
            view->setZoomMode(ImageView::ZoomMode(mode));
        // Compares all four, so a second button left checked fails too. With an empty name the
        // right side is false for every button.
        for (const char *name : {"navigatorFit", "navigatorFill", "navigatorOneToOne", "navigatorMore"})
            QCOMPARE(button(name)->isChecked(), checked == QLatin1String(name));

        // A click that changes nothing leaves the state as the view shows it.
        if (!checked.isEmpty()) {
            // Clicking a checked button would uncheck it by itself, and a view that is already
            // there may have nothing new to report. The panel has to set the state again.
            QTest::mouseClick(panel->findChild<QToolButton *>(checked), Qt::LeftButton);
            QVERIFY(panel->findChild<QToolButton *>(checked)->isChecked());
        }
        // Without the view nothing is checked.
        view.reset();
        // Called after the view has been destroyed, so the panel must know that its view is gone
        // and not go by the last zoom it saw.
        panel->updateButtons();
        for (const char *name : {"navigatorFit", "navigatorFill", "navigatorOneToOne", "navigatorMore"})
            QVERIFY(!button(name)->isChecked());
    }

    void placeholder_data()
    {
        QTest::addColumn<bool>("withCatalog");
        QTest::addColumn<QString>("text");
        QTest::newRow("catalog open") << true << "No photo selected";
        QTest::newRow("no catalog") << false << "No catalog open";
    }
    // No photo is selected in either row, so the navigator has no picture and paints its text
    // instead.
    void placeholder()
    {
        QFETCH(bool, withCatalog);
        QFETCH(QString, text);
        useFixture(withCatalog);
        QVERIFY(navigator()->imageRect().isEmpty());
        QCOMPARE(grabbed(navigator()), expectedPlaceholder(text));
        // Guards the comparison above: if the two texts painted alike, for instance with a font
        // that draws nothing, a match would prove nothing.
        QVERIFY(grabbed(navigator()) != expectedPlaceholder(withCatalog ? "No catalog open" : "No photo selected"));
    }

    // Walks the navigator through landscape photo, portrait photo, no photo and no catalog in one
    // run, so each state also has to clear what the one before left behind.
    void followsTheActivePhoto()
    {
        useFixture();
        pk::ui::PhotoImageHub *hub = core->imageHub();
        showPicture();
        QCOMPARE(navigator()->photo(), fixture->ids.at(0));
        // The picture is what the hub holds, drawn 3:2 in the middle.
        QCOMPARE(navigator()->image().cacheKey(), hub->image(fixture->ids.at(0), false).cacheKey());
        const QRect r = navigator()->imageRect();
        // The picture keeps a margin of 4 pixels on every side.
        const QRect inner = navigator()->rect().adjusted(4, 4, -4, -4);
        QVERIFY(inner.contains(r));
        // 600 / 400 = 1.5. The rectangle has whole pixels, so a small deviation from the exact
        // shape is allowed.
        QVERIFY(std::abs(r.width() / double(r.height()) - 1.5) < 0.02);
        QVERIFY(std::abs(r.center().x() - inner.center().x()) <= 1);
        QVERIFY(std::abs(r.center().y() - inner.center().y()) <= 1);
        // The navigator never asks for a standard preview.
        QVERIFY(!hub->hasPreview(fixture->ids.at(0)));
        const QImage painted = grabbed(navigator());
        QVERIFY(pk::test::near(painted.pixelColor(r.center()), pk::test::kThumbnailColor));

        // The portrait photo: its own picture, taller than wide.
        fixture->selection()->setSelection({fixture->ids.at(1)}, fixture->ids.at(1));
        // The photo id changes together with the selection, while its picture may still be on the
        // way; hence no retry here but one on the next line.
        QCOMPARE(navigator()->photo(), fixture->ids.at(1));
        QTRY_VERIFY(navigator()->imageRect().height() > navigator()->imageRect().width());

        // No active photo: the picture goes.
        fixture->selection()->clear();
        // Checked without a retry: the old picture has to go at once when there is no active
        // photo.
        QVERIFY(navigator()->image().isNull());
        QCOMPARE(grabbed(navigator()), expectedPlaceholder("No photo selected"));

        // Another context empties it.
        fixture->selection()->setSelection({fixture->ids.at(0)}, fixture->ids.at(0));
        QTRY_VERIFY(!navigator()->image().isNull());
        // An empty context has no catalog, so the photo id falls back to 0 and the text changes
        // from "No photo selected" to "No catalog open".
        core->setContext(pk::ui::ModuleContext());
        QVERIFY(navigator()->image().isNull());
        QCOMPARE(navigator()->photo(), PhotoId(0));
        QCOMPARE(grabbed(navigator()), expectedPlaceholder("No catalog open"));
    }

    void frameShowsTheVisibleRegion()
    {
        useFixture();
        useView();
        showPicture();
        QVERIFY(view->zoomMode() == ImageView::Fit);
        // In Fit the whole photo is visible, so there is no part to mark. The pixel check below
        // confirms that no line is painted either.
        QVERIFY(navigator()->viewRect().isEmpty());
        const QColor bright = pk::ui::Theme::color(pk::ui::Theme::textBright);
        QVERIFY(!pk::test::anyPixelNear(grabbed(navigator()), navigator()->rect(), bright, 0));

        view->setZoomRatio(2.0);
        // Off the middle and different in x and y, so swapped axes or a frame that stays centred
        // would be noticed.
        view->setCenter(QPointF(0.3, 0.6));
        const QRect r = navigator()->imageRect();
        const QRectF visible = view->visibleRect();
        const QRectF frame = navigator()->viewRect();
        QVERIFY(!frame.isEmpty());
        // visibleRect is in fractions of the photo and is scaled to the drawn picture. With the
        // picture at x = 10 and 270 wide, a visible x of 0.25 gives 10 + 67.5 = 77.5.
        QVERIFY(std::abs(frame.x() - (r.x() + r.width() * visible.x())) < 1e-6);
        QVERIFY(std::abs(frame.width() - r.width() * visible.width()) < 1e-6);
        QVERIFY(std::abs(frame.y() - (r.y() + r.height() * visible.y())) < 1e-6);
        QVERIFY(std::abs(frame.height() - r.height() * visible.height()) < 1e-6);
        // The light line lies on the frame's left and right edges, and
        // nowhere in the middle of the frame.
        const QImage painted = grabbed(navigator());
        // One pixel inside the top and bottom edges, so the frame's horizontal lines have less
        // chance of standing in for the vertical ones.
        const int y0 = int(frame.top()) + 1;
        const int y1 = int(frame.bottom()) - 1;
        const int left = int(std::lround(frame.left()));
        const int right = int(std::lround(frame.right()));
        // The frame lies at fractions of a pixel, so its line may be painted one column to either
        // side of the rounded edge.
        QVERIFY(columnHas(painted, left, y0, y1, bright) || columnHas(painted, left - 1, y0, y1, bright)
                || columnHas(painted, left + 1, y0, y1, bright));
        QVERIFY(columnHas(painted, right, y0, y1, bright) || columnHas(painted, right - 1, y0, y1, bright)
                || columnHas(painted, right + 1, y0, y1, bright));
        // Starts and ends further in, because the centre column crosses the frame's top and bottom
        // lines.
        QVERIFY(!columnHas(painted, int(frame.center().x()), y0 + 2, y1 - 2, bright));
        const QColor dark = pk::ui::Theme::color(pk::ui::Theme::gridBackground);
        // A dark line goes with the light one, which keeps the frame visible on bright pictures
        // too. The strip is 5 pixels wide, centred on the left edge.
        QVERIFY(pk::test::anyPixelNear(painted, QRect(left - 2, y0, 5, y1 - y0), dark, 0));

        // A hidden view draws no frame.
        view->hide();
        QVERIFY(navigator()->viewRect().isEmpty());
    }

    // The left button moves the view's centre to the point under the mouse, by click or by drag.
    // Hovering and the right button must leave it alone.
    void clickAndDragPan()
    {
        useFixture();
        useView();
        showPicture();
        view->setZoomRatio(2.0);
        const QRect r = navigator()->imageRect();
        // Rounded to whole pixels, so the expected centre is worked out again from this point and
        // not from 0.4 and 0.45.
        const QPoint inside(r.x() + int(r.width() * 0.4), r.y() + int(r.height() * 0.45));
        QTest::mouseClick(navigator(), Qt::LeftButton, Qt::NoModifier, inside);
        QVERIFY(std::abs(view->center().x() - (inside.x() - r.x()) / double(r.width())) < 1e-6);
        QVERIFY(std::abs(view->center().y() - (inside.y() - r.y()) / double(r.height())) < 1e-6);

        // Press, then drag far beyond the right and bottom edges: the
        // centre is pinned to the picture's corner, the view's edge.
        const QPoint start(r.center());
        QMouseEvent press(QEvent::MouseButtonPress, start, navigator()->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(navigator(), &press);
        const QPoint beyond(r.right() + 80, r.bottom() + 80);
        // A move has no button of its own but reports the left one as held. That held state is
        // what sets this drag apart from the hover event further down.
        QMouseEvent move(QEvent::MouseMove, beyond, navigator()->mapToGlobal(beyond), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(navigator(), &move);
        const QRectF visible = view->visibleRect();
        // The fractions end at 1.0: the visible region stops at the photo's edge although the
        // mouse went 80 pixels beyond it.
        QVERIFY(std::abs(visible.right() - 1.0) < 1e-6);
        QVERIFY(std::abs(visible.bottom() - 1.0) < 1e-6);

        // Hovering without the button does not pan.
        const QPointF before = view->center();
        // Near the top left corner, while the drag left the view at the bottom right, so an
        // unwanted pan would show clearly. No release was sent in between, so the event's own
        // button state has to decide.
        const QPoint hover(r.x() + 2, r.y() + 2);
        QMouseEvent plain(QEvent::MouseMove, hover, navigator()->mapToGlobal(hover), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(navigator(), &plain);
        QCOMPARE(view->center(), before);
        // Nor does the right button.
        QTest::mouseClick(navigator(), Qt::RightButton, Qt::NoModifier, hover);
        QCOMPARE(view->center(), before);
    }

    // Setting another view has to cut the tie to the first, which is still alive and still changes
    // its zoom here.
    void aNewViewReplacesTheOld()
    {
        useFixture();
        useView();
        ImageView other;
        other.resize(200, 200);
        panel->setImageView(&other);
        QCOMPARE(navigator()->imageView(), &other);
        // The old view's zoom no longer reaches the buttons.
        view->setZoomRatio(1.0);
        QVERIFY(!button("navigatorOneToOne")->isChecked());
        // The new view has not been zoomed, so the buttons show its initial Fit.
        QVERIFY(button("navigatorFit")->isChecked());
        // Lets go of the view on the stack before it is destroyed at the end of the test, and
        // shows that null is accepted and clears the buttons.
        panel->setImageView(nullptr);
        QVERIFY(!button("navigatorFit")->isChecked());
        QCOMPARE(navigator()->imageView(), nullptr);
    }
};

PK_TEST_CLASS(TestNavigatorPanel)
#include "tst_navigatorpanel.moc"
