// The collapsible sidebar: collapsing by strip click and keys, the content it
// owns, the strip along each side and the arrow it paints.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/collapsiblesidebar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>

using namespace pk::ui;

// Puts a sidebar at an edge of a small window and checks its strip by geometry, by mouse and key
// events and by the colour of single pixels. Host does the shared setup, and each test builds its
// own, so no collapsed state carries over. Tests that depend on focus first wait for the window to
// become active, as a widget in an inactive window does not get it. The arrow tests then move
// focus and hover off the strip, because both change its colours.
Q_DECLARE_METATYPE(pk::ui::CollapsibleSidebar::Side)

namespace {

// A sidebar beside a centre widget, as the main window places them.
struct Host
{
    // Declared first because the sidebar and the centre are built with its address as their
    // parent. It also deletes them, so the raw pointers below own nothing.
    QWidget window;
    CollapsibleSidebar *sidebar;
    QWidget *centre;
    // Created without a parent and handed over by setContent(). The sidebar deletes it when
    // another content is set, and this pointer then dangles.
    QWidget *content;
    explicit Host(CollapsibleSidebar::Side side)
        : sidebar(new CollapsibleSidebar(side, &window))
        , centre(new QWidget(&window))
        , content(new QWidget)
    {
        const bool vertical = side == CollapsibleSidebar::Top || side == CollapsibleSidebar::Bottom;
        auto *layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, &window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The order of adding decides the side: for left and top the sidebar goes in before the
        // centre, for right and bottom after it.
        const bool first = side == CollapsibleSidebar::Left || side == CollapsibleSidebar::Top;
        if (first)
            layout->addWidget(sidebar);
        // The stretch gives the spare room to the centre, also the room that becomes free when the
        // sidebar collapses.
        layout->addWidget(centre, 1);
        if (!first)
            layout->addWidget(sidebar);
        // Gives the open sidebar a size well above the strip's 10 pixels, so that collapsing shows
        // as a change.
        content->setMinimumSize(120, 80);
        sidebar->setContent(content);
        window.resize(400, 300);
        window.show();
        // Activation arrives later through the event loop, so a test that needs it waits for it
        // itself.
        window.activateWindow();
    }
};

// The arrow half of the strip holds the arrow colour at a point, the other
// half the background.
bool arrowPoints(const QImage &image, QPoint filled, QPoint empty, QColor arrow, QColor background)
{
    // Compared without tolerance, so both points must lie clear of the blended pixels at the
    // arrow's edges.
    return pk::test::sameRgb(image.pixelColor(filled), arrow, 0)
        && pk::test::sameRgb(image.pixelColor(empty), background, 0);
}

} // namespace

class TestCollapsibleSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void stripLiesAlongItsEdge_data()
    {
        QTest::addColumn<CollapsibleSidebar::Side>("side");
        QTest::newRow("left") << CollapsibleSidebar::Left;
        QTest::newRow("right") << CollapsibleSidebar::Right;
        QTest::newRow("top") << CollapsibleSidebar::Top;
        QTest::newRow("bottom") << CollapsibleSidebar::Bottom;
    }
    void stripLiesAlongItsEdge()
    {
        QFETCH(CollapsibleSidebar::Side, side);
        Host host(side);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QWidget *strip = host.sidebar->strip();
        const QRect bar = host.sidebar->rect();
        const QRect s = strip->geometry();
        // For left and right the strip's thickness is its width, for top and bottom its height.
        // The size checks below switch on this.
        const bool across = side == CollapsibleSidebar::Left || side == CollapsibleSidebar::Right;
        QCOMPARE(across ? s.width() : s.height(), 10);
        switch (side) {
        case CollapsibleSidebar::Left:
            QCOMPARE(s.left(), 0);
            QVERIFY(host.content->geometry().left() >= 10);
            break;
        case CollapsibleSidebar::Right:
            // QRect::right() is the last column inside, so equal values mean that the strip ends
            // on the sidebar's last pixel column.
            QCOMPARE(s.right(), bar.right());
            QVERIFY(host.content->geometry().right() < s.left());
            break;
        case CollapsibleSidebar::Top:
            QCOMPARE(s.top(), 0);
            break;
        case CollapsibleSidebar::Bottom:
            QCOMPARE(s.bottom(), bar.bottom());
            break;
        }
        QCOMPARE(strip->toolTip(), QStringLiteral("Hide or show this panel"));
        QCOMPARE(strip->accessibleName(), QStringLiteral("Hide or show panel"));

        host.sidebar->setCollapsed(true);
        // The new size comes with the next layout pass and has to be waited for. The maximum size
        // checked below is read without waiting.
        QTRY_COMPARE(across ? host.sidebar->width() : host.sidebar->height(), 10);
        QVERIFY(host.content->isHidden());
        QCOMPARE(across ? host.sidebar->maximumWidth() : host.sidebar->maximumHeight(), 10);
        host.sidebar->setCollapsed(false);
        // 16777215 is Qt's largest widget size, which means no limit: expanding must lift the
        // limit of 10 again, or the sidebar would stay narrow.
        QCOMPARE(across ? host.sidebar->maximumWidth() : host.sidebar->maximumHeight(), 16777215);
        QTRY_VERIFY(host.content->isVisible());
    }

    void clickAndKeysToggle()
    {
        Host host(CollapsibleSidebar::Right);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QSignalSpy collapsed(host.sidebar, &CollapsibleSidebar::collapsedChanged);
        QWidget *strip = host.sidebar->strip();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->rect().center());
        QCOMPARE(collapsed.count(), 1);
        QCOMPARE(collapsed.at(0).at(0).toBool(), true);
        QVERIFY(host.sidebar->isCollapsed());
        QTRY_COMPARE(host.sidebar->width(), 10);
        // Other buttons do nothing.
        QTest::mouseClick(strip, Qt::RightButton, {}, strip->rect().center());
        QCOMPARE(collapsed.count(), 1);

        strip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(strip->hasFocus());
        QTest::keyClick(strip, Qt::Key_Space);
        QCOMPARE(collapsed.count(), 2);
        QVERIFY(!host.sidebar->isCollapsed());
        // Return and Enter toggle once each: open to collapsed to open, which takes the count from
        // 2 to 4. The sidebar is therefore open when the unchanged value is set below.
        QTest::keyClick(strip, Qt::Key_Return);
        QTest::keyClick(strip, Qt::Key_Enter);
        QCOMPARE(collapsed.count(), 4);
        QTest::keyClick(strip, Qt::Key_A);
        QCOMPARE(collapsed.count(), 4);

        // The same value again: no signal.
        host.sidebar->setCollapsed(false);
        QCOMPARE(collapsed.count(), 4);
        host.sidebar->setCollapsed(true);
        // A real change made by code is announced just like one made by the user.
        QCOMPARE(collapsed.count(), 5);
    }

    void contentIsOwnedAndReplaced()
    {
        Host host(CollapsibleSidebar::Left);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // Turns null when the widget is deleted, which makes the deletion visible without touching
        // a dangling pointer.
        QPointer<QWidget> old = host.content;
        QCOMPARE(host.sidebar->content(), host.content);
        // Setting the current content again must not delete it, as replacing it blindly would.
        host.sidebar->setContent(host.content);
        QVERIFY(old);
        host.sidebar->setCollapsed(true);
        auto *next = new QWidget;
        host.sidebar->setContent(next);
        // No events run in between, so the old content has to be deleted within setContent() and
        // not by deleteLater().
        QVERIFY(old.isNull());
        QCOMPARE(next->parentWidget(), host.sidebar);
        // A content set while collapsed stays hidden until expanded.
        QVERIFY(next->isHidden());
        host.sidebar->setCollapsed(false);
        QTRY_VERIFY(next->isVisible());
        host.sidebar->setContent(nullptr);
        QCOMPARE(host.sidebar->content(), nullptr);
    }

    void arrowPointsTowardsTheEdgeWhileOpen()
    {
        Host host(CollapsibleSidebar::Right);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QWidget *strip = host.sidebar->strip();
        // Keep the focus and the pointer off the strip.
        host.centre->setFocusPolicy(Qt::StrongFocus);
        host.centre->setFocus();
        QTRY_VERIFY(!strip->hasFocus());
        // Sent straight to the strip, so the hover state is cleared wherever the real pointer
        // rests.
        QEvent away(QEvent::Leave);
        QApplication::sendEvent(strip, &away);
        const int cy = strip->height() / 2;
        // Right side, open: the tip at cx + 3 (x 8), the base at cx - 3 (x 2).
        const QPoint nearBase(2, cy - 3);
        // Three rows off the middle the triangle covers its base side but no longer its tip side.
        // Which of the two points is filled therefore tells the direction; on the middle row both
        // could be.
        const QPoint nearTip(7, cy - 3);
        const QColor dim = Theme::color(Theme::textDim);
        const QColor window = Theme::color(Theme::window);
        QImage image = strip->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("collapsiblesidebar"), QStringLiteral("right-open"));
        QVERIFY(arrowPoints(image, nearBase, nearTip, dim, window));

        host.sidebar->setCollapsed(true);
        image = strip->grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("collapsiblesidebar"), QStringLiteral("right-closed"));
        QCOMPARE(host.sidebar->maximumWidth(), 10);
        // Collapsed, it points left, away from the right edge.
        QVERIFY(arrowPoints(image, nearTip, nearBase, dim, window));

        // Hovered: hover background and a bright arrow.
        const QPointF inside = QRectF(strip->rect()).center();
        QEnterEvent enter(inside, inside, strip->mapToGlobal(inside));
        QApplication::sendEvent(strip, &enter);
        image = strip->grab().toImage();
        QVERIFY(arrowPoints(image, nearTip, nearBase, Theme::color(Theme::textBright), Theme::color(Theme::hover)));

        // Focused (mouse gone): a bright arrow and an accent outline.
        QEvent leave(QEvent::Leave);
        // Ends the hover first, so that the bright arrow below can come from the focus alone and
        // the background is the plain one again.
        QApplication::sendEvent(strip, &leave);
        strip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(strip->hasFocus());
        image = strip->grab().toImage();
        QVERIFY(pk::test::sameRgb(image.pixelColor(0, 0), Theme::color(Theme::accent), 0));
        // Two opposite corners are enough to touch all four sides of the outline.
        QVERIFY(pk::test::sameRgb(image.pixelColor(strip->width() - 1, strip->height() - 1), Theme::color(Theme::accent), 0));
        QVERIFY(arrowPoints(image, nearTip, nearBase, Theme::color(Theme::textBright), window));
    }

    void topArrowPointsUpWhileOpen()
    {
        Host host(CollapsibleSidebar::Top);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QWidget *strip = host.sidebar->strip();
        // The strip is first in the focus chain; keep the focus off it.
        host.centre->setFocusPolicy(Qt::StrongFocus);
        host.centre->setFocus();
        QTRY_VERIFY(!strip->hasFocus());
        // The pointer may rest where the new window appeared.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip, &leave);
        const int cx = strip->width() / 2;
        // Top, open: d = -1, tip at cy - 3 (y 2), base at cy + 3 (y 8).
        const QPoint nearBase(cx - 3, 7);
        const QPoint nearTip(cx - 3, 2);
        QImage image = strip->grab().toImage();
        QVERIFY(arrowPoints(image, nearBase, nearTip, Theme::color(Theme::textDim), Theme::color(Theme::window)));
        host.sidebar->setCollapsed(true);
        image = strip->grab().toImage();
        // Collapsed, the triangle points down: its base is now at the top, so the two points swap
        // roles.
        QVERIFY(arrowPoints(image, nearTip, nearBase, Theme::color(Theme::textDim), Theme::color(Theme::window)));
    }
};

PK_TEST_CLASS(TestCollapsibleSidebar)
#include "tst_collapsiblesidebar.moc"
