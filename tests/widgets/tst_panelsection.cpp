// The panel section: collapsing, header mouse and keys, the enable switch,
// the reset glyph and the header's painting.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/panelsection_p.h"
#include "ui/widgets/switchbutton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>

using namespace pk::ui;

namespace {

// A shown section with a content label, at a usable width.
struct Shown
{
    // The label starts without a parent and passes to the section in setContent, which makes it a
    // child and deletes it when it is replaced. The QPointer turns null at that moment, so a test
    // can tell a deleted label from a hidden one.
    PanelSection section{QStringLiteral("Basic")};
    QPointer<QLabel> label = new QLabel(QStringLiteral("content"));
    Shown()
    {
        section.setContent(label);
        section.resize(260, section.sizeHint().height());
        section.show();
        // Waiting for exposure gives the tests a real window, so isVisible() on the children,
        // mouse positions and grabbed images reflect a shown section and not one still waiting for
        // its first show.
        QVERIFY(QTest::qWaitForWindowExposed(&section));
    }
    QWidget *header() const { return section.header(); }
    QPoint headerCentre() const { return header()->rect().center(); }
};

// Looks the button up by object name, below the header and including hidden children, so it also
// works while the glyph is not shown. The name must match the one the widget sets: on a mismatch
// findChild returns null, and the callers use the result unchecked.
QAbstractButton *glyphOf(PanelSection &section)
{
    return section.header()->findChild<QAbstractButton *>(QStringLiteral("resetGlyph"));
}

// Finds the enable switch in the same way. The tests need the button itself to click it, because
// setSectionEnabled changes the state without a signal.
SwitchButton *switchOf(PanelSection &section)
{
    return section.header()->findChild<SwitchButton *>(QStringLiteral("enableSwitch"));
}

// The title's area of the header (right of the chevron).
QRect titleArea(const QWidget *header)
{
    // Leaves 22 pixels on the left, 4 on the right and the bottom row, which is the border line. A
    // header 260 wide and 24 high gives x 22 to 255 and y 0 to 22, so the chevron and the border
    // cannot be mistaken for title ink.
    return QRect(22, 0, header->width() - 26, header->height() - 1);
}

} // namespace

// Each test builds its own section, so the applied theme is the one thing they share. Signals are
// counted with spies from a known state, and painting is checked by grabbing the header and
// looking for theme colours in it.
class TestPanelSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test. The colour checks compare pixels with
    // Theme::color, so the theme must be applied before a section is painted.
    void initTestCase() { Theme::apply(*qApp, false); }

    // The constructor's string serves as both title and state key, and the two part ways
    // afterwards: setTitle changes the title and the texts derived from it but leaves the key, so
    // a renamed section keeps its identity.
    void startsExpandedWithKeyAsTitle()
    {
        PanelSection section(QStringLiteral("Tone"));
        QVERIFY(!section.isCollapsed());
        QCOMPARE(section.stateKey(), QStringLiteral("Tone"));
        QCOMPARE(section.header()->height(), 24);
        QCOMPARE(section.header()->accessibleName(), QStringLiteral("Tone"));
        QVERIFY(section.isSectionEnabled());
        // The section is not shown here, so isVisible() would be false for its children whatever
        // their own state. isVisibleTo tells whether the child would appear once the section does,
        // which makes the check meaningful.
        QVERIFY(!switchOf(section)->isVisibleTo(&section));
        QVERIFY(!glyphOf(section)->isVisibleTo(&section));
        QCOMPARE(glyphOf(section)->toolTip(), QStringLiteral("Double-click to reset Tone"));
        // After this call the key is still "Tone", while the header's accessible name becomes
        // "Colour" and the glyph's becomes "Reset Colour".
        section.setTitle(QStringLiteral("Colour"));
        QCOMPARE(section.stateKey(), QStringLiteral("Tone"));
        QCOMPARE(section.title(), QStringLiteral("Colour"));
        QCOMPARE(section.header()->accessibleName(), QStringLiteral("Colour"));
        QCOMPARE(glyphOf(section)->accessibleName(), QStringLiteral("Reset Colour"));
        section.setStateKey(QStringLiteral("tone"));
        QCOMPARE(section.stateKey(), QStringLiteral("tone"));
    }

    // A call that matches the present state is silent, so the expected counts are 0 for expanding
    // an expanded section, 1 after collapsing, still 1 after collapsing again and 2 after
    // toggle().
    void setCollapsedSignalsOnlyChanges()
    {
        Shown s;
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        s.section.setCollapsed(false);
        QCOMPARE(toggled.count(), 0);
        s.section.setCollapsed(true);
        QCOMPARE(toggled.count(), 1);
        // The signal carries the expanded state, the opposite of setCollapsed's argument:
        // collapsing reports false and expanding reports true.
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        QVERIFY(!s.label->isVisible());
        QCOMPARE(s.section.header()->height(), 24);
        s.section.setCollapsed(true);
        QCOMPARE(toggled.count(), 1);
        s.section.toggle();
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(toggled.at(1).at(0).toBool(), true);
        QVERIFY(s.label->isVisible());
    }

    // The section owns its content. Replacing it or passing null deletes the old widget within the
    // call, as the QPointers are null straight afterwards without the event loop having run.
    void contentReplacedAndDeleted()
    {
        Shown s;
        // Collapsing first shows that new content takes on the section's state: it stays hidden
        // when set and appears when the section expands.
        s.section.setCollapsed(true);
        auto *next = new QLabel(QStringLiteral("next"));
        s.section.setContent(next);
        QVERIFY(s.label.isNull());
        QCOMPARE(s.section.content(), next);
        QCOMPARE(next->parentWidget(), &s.section);
        QVERIFY(!next->isVisible());
        s.section.setCollapsed(false);
        QVERIFY(next->isVisible());
        QPointer<QLabel> guard(next);
        s.section.setContent(nullptr);
        QVERIFY(guard.isNull());
        QCOMPARE(s.section.content(), nullptr);
        // A content deleted from outside is not deleted again.
        auto *outside = new QLabel;
        s.section.setContent(outside);
        delete outside;
        // The section has to notice the deletion and drop its pointer. If it kept the stale one,
        // the setContent call that follows would delete the same widget a second time.
        QCOMPARE(s.section.content(), nullptr);
        s.section.setContent(new QLabel);
    }

    // A double-click must count as one toggle. The first click here collapses the section for a
    // count of 1, the click that opens the double-click expands it for 2, and the double-click
    // event itself adds nothing, which leaves the section expanded.
    void clickAndDoubleClickToggleOnce()
    {
        Shown s;
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        QTest::mouseClick(s.header(), Qt::LeftButton, {}, s.headerCentre());
        QCOMPARE(toggled.count(), 1);
        QVERIFY(s.section.isCollapsed());
        // A real double-click: press, release, double-click, release.
        QTest::mouseClick(s.header(), Qt::LeftButton, {}, s.headerCentre());
        QTest::mouseDClick(s.header(), Qt::LeftButton, {}, s.headerCentre());
        QCOMPARE(toggled.count(), 2);
        QVERIFY(!s.section.isCollapsed());
        // The right button does nothing.
        QTest::mouseClick(s.header(), Qt::RightButton, {}, s.headerCentre());
        QCOMPARE(toggled.count(), 2);
    }

    // The toggle belongs to the release, and only if that lands on the header. Dragging off before
    // letting go therefore cancels the click, as it does with an ordinary button.
    void pressLeaveReleaseDoesNotToggle()
    {
        Shown s;
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        QTest::mousePress(s.header(), Qt::LeftButton, {}, s.headerCentre());
        // Ten pixels below the header's height and halfway across, so the vertical distance alone
        // puts the point outside.
        const QPoint outside(s.header()->width() / 2, s.header()->height() + 10);
        QTest::mouseMove(s.header(), outside);
        QTest::mouseRelease(s.header(), Qt::LeftButton, {}, outside);
        QCOMPARE(toggled.count(), 0);
    }

    // With Alt held a click asks for solo in place of toggling. The section just emits the request
    // and leaves its own collapsed state alone, so whoever receives the signal has to act on it.
    void altClickAsksForSolo()
    {
        Shown s;
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        QSignalSpy solo(&s.section, &PanelSection::soloRequested);
        QTest::mouseClick(s.header(), Qt::LeftButton, Qt::AltModifier, s.headerCentre());
        QCOMPARE(solo.count(), 1);
        QCOMPARE(toggled.count(), 0);
    }

    // Space, Return and Enter flip the state, while Left can only collapse and Right can only
    // expand, so an arrow pointing to the state already reached counts 0 toggles. In the Alt rows
    // endCollapsed equals startCollapsed, because those keys then ask for solo and leave the
    // section as it was.
    void headerKeys_data()
    {
        QTest::addColumn<bool>("startCollapsed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("endCollapsed");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<int>("solos");
        QTest::newRow("space") << false << int(Qt::Key_Space) << false << true << 1 << 0;
        // This row starts collapsed while the space and enter rows start expanded, so the table
        // covers flipping in both directions.
        QTest::newRow("return") << true << int(Qt::Key_Return) << false << false << 1 << 0;
        QTest::newRow("enter") << false << int(Qt::Key_Enter) << false << true << 1 << 0;
        QTest::newRow("left collapses") << false << int(Qt::Key_Left) << false << true << 1 << 0;
        QTest::newRow("left when collapsed") << true << int(Qt::Key_Left) << false << true << 0 << 0;
        QTest::newRow("right expands") << true << int(Qt::Key_Right) << false << false << 1 << 0;
        QTest::newRow("right when expanded") << false << int(Qt::Key_Right) << false << false << 0 << 0;
        QTest::newRow("alt space") << false << int(Qt::Key_Space) << true << false << 0 << 1;
        QTest::newRow("alt return") << true << int(Qt::Key_Return) << true << true << 0 << 1;
        QTest::newRow("alt enter") << false << int(Qt::Key_Enter) << true << false << 0 << 1;
        QTest::newRow("other key") << false << int(Qt::Key_A) << false << false << 0 << 0;
    }

    void headerKeys()
    {
        QFETCH(bool, startCollapsed);
        QFETCH(int, key);
        QFETCH(bool, alt);
        QFETCH(bool, endCollapsed);
        QFETCH(int, toggles);
        QFETCH(int, solos);
        Shown s;
        s.section.setCollapsed(startCollapsed);
        s.header()->setFocus();
        // The spies come after setCollapsed because that call emits toggled itself when a row
        // starts collapsed. Created earlier, they would count 1 for "left when collapsed", where 0
        // is expected.
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        QSignalSpy solo(&s.section, &PanelSection::soloRequested);
        QTest::keyClick(s.header(), Qt::Key(key), alt ? Qt::AltModifier : Qt::NoModifier);
        QCOMPARE(s.section.isCollapsed(), endCollapsed);
        QCOMPARE(toggled.count(), toggles);
        QCOMPARE(solo.count(), solos);
    }

    // The signal hands on the global position, which a receiver can use directly to open a menu.
    // The event must also end up accepted, since Qt offers an ignored context menu event to the
    // parent widgets.
    void contextMenuRequestCarriesGlobalPosition()
    {
        Shown s;
        QSignalSpy menu(&s.section, &PanelSection::headerContextMenuRequested);
        const QPoint local(30, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, s.header()->mapToGlobal(local));
        QApplication::sendEvent(s.header(), &event);
        QVERIFY(event.isAccepted());
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).toPoint(), s.header()->mapToGlobal(local));
    }

    // The title is dimmed when the state is off and the switch is visible, both together. The
    // signal reports clicks on the switch, while setSectionEnabled stays silent so that code
    // mirroring a setting does not trigger itself.
    void switchDimsTitleAndSignalsOnClick()
    {
        Shown s;
        s.section.setEnableSwitchVisible(true);
        QSignalSpy enabled(&s.section, &PanelSection::enabledChanged);
        const QColor text = Theme::color(Theme::text);
        const QColor disabled = Theme::color(Theme::textDisabled);
        QImage image = s.header()->grab().toImage();
        QVERIFY(pk::test::holdsColor(image, text, titleArea(s.header())));

        s.section.setSectionEnabled(false);
        QCOMPARE(enabled.count(), 0);
        QVERIFY(!s.section.isSectionEnabled());
        image = s.header()->grab().toImage();
        QVERIFY(pk::test::holdsColor(image, disabled, titleArea(s.header())));
        // Finding the disabled colour is not enough, as the normal text colour might still be
        // there too. This second check makes sure the title was recoloured and not merely painted
        // over in part.
        QVERIFY(!pk::test::holdsColor(image, text, titleArea(s.header()), 128, 1));

        SwitchButton *button = switchOf(s.section);
        QVERIFY(button->isVisible());
        // The state was switched off in code just before, so the click turns it on and the signal
        // carries true.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.at(0).at(0).toBool(), true);
        QVERIFY(s.section.isSectionEnabled());

        // With the switch hidden an unchecked state does not dim the title.
        s.section.setSectionEnabled(false);
        s.section.setEnableSwitchVisible(false);
        image = s.header()->grab().toImage();
        QVERIFY(pk::test::holdsColor(image, text, titleArea(s.header())));
        // Still 1 from the click: neither switching the state off in code nor hiding the switch
        // has emitted.
        QCOMPARE(enabled.count(), 1);
    }

    void unchangedSwitchStateRepaintsNothing()
    {
        Shown s;
        // A hidden switch keeps the title undimmed, so it has to be visible for a change of state
        // to need a repaint.
        s.section.setEnableSwitchVisible(true);
        pk::test::PaintTally tally(s.header());
        // Drops the paints counted so far, so the zero expected below speaks for the two setter
        // calls alone.
        tally.reset();
        // The adjustment panel passes every section's state after each change
        // of the settings: the same state again asks for no paint.
        s.section.setSectionEnabled(true);
        s.section.setSectionEnabled(true);
        // QWidget::update() merely schedules a paint. Without the flush the count would be read
        // before a needless repaint had arrived, and the check would pass for the wrong reason.
        pk::test::PaintTally::flush();
        QCOMPARE(tally.count(), 0);
        s.section.setSectionEnabled(false);
        pk::test::PaintTally::flush();
        QVERIFY(tally.count() > 0);
        QVERIFY(!s.section.isSectionEnabled());
        QVERIFY(pk::test::holdsColor(s.header()->grab().toImage(), Theme::color(Theme::textDisabled),
                                     titleArea(s.header())));
        // One change may cause more than one paint, so the next check compares with the count
        // reached here and does not assume a fixed number.
        const int seen = tally.count();
        s.section.setSectionEnabled(false);
        pk::test::PaintTally::flush();
        QCOMPARE(tally.count(), seen);
    }

    // A single click on the glyph does nothing, which guards against resetting by accident, while
    // a double-click or Return on the focused glyph resets once.
    void resetGlyphNeedsDoubleClick()
    {
        Shown s;
        s.section.setResetVisible(true);
        QAbstractButton *glyph = glyphOf(s.section);
        QVERIFY(glyph->isVisible());
        QCOMPARE(glyph->sizeHint(), QSize(20, 20));
        QSignalSpy reset(&s.section, &PanelSection::resetRequested);
        QSignalSpy toggled(&s.section, &PanelSection::toggled);
        const QPoint centre = glyph->rect().center();
        QTest::mouseClick(glyph, Qt::LeftButton, {}, centre);
        QCOMPARE(reset.count(), 0);
        QTest::mouseClick(glyph, Qt::LeftButton, {}, centre);
        QTest::mouseDClick(glyph, Qt::LeftButton, {}, centre);
        QCOMPARE(reset.count(), 1);
        glyph->setFocus();
        QTest::keyClick(glyph, Qt::Key_Return);
        QCOMPARE(reset.count(), 2);
        // The glyph sits inside the header, and Qt passes ignored mouse and key events on to the
        // parent. A count of 0 shows that none of the clicks or keys above reached the header and
        // toggled the section.
        QCOMPARE(toggled.count(), 0);
        // The glyph paints its icon.
        QVERIFY(pk::test::holdsColor(glyph->grab().toImage(), Theme::color(Theme::textBright)));
    }

    // A null widget is accepted and ignored. A real one becomes a child of the header and is
    // placed to the left of the switch.
    void headerWidgetGoesBeforeSwitch()
    {
        Shown s;
        s.section.setEnableSwitchVisible(true);
        s.section.addHeaderWidget(nullptr);
        auto *extra = new QLabel(QStringLiteral("x"));
        s.section.addHeaderWidget(extra);
        QCOMPARE(extra->parentWidget(), s.header());
        // The header is already shown, so the new child may become visible and get its place only
        // once the event loop has run. Both checks therefore retry.
        QTRY_VERIFY(extra->isVisible());
        QTRY_VERIFY(extra->geometry().right() < switchOf(s.section)->geometry().left());
    }

    void longTitleIsElidedAtTheRight()
    {
        // The title is 33 characters repeated 6 times, 198 in all, far too long for the 174 pixels
        // the title area has in a header 200 wide.
        const QString title = QStringLiteral("Lens corrections and perspective ").repeated(6);
        PanelSection section(title);
        section.resize(200, section.sizeHint().height());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QWidget *header = section.header();
        const QRect area = titleArea(header);
        // The expected text is elided here with the bold theme font and the title area's width.
        // Both must match what the header uses to paint, or the ink would end somewhere else.
        const QFontMetrics metrics(Theme::boldFont());
        const QString shown = metrics.elidedText(title, Qt::ElideRight, area.width());
        // Confirms that the title really is shortened. If it fitted, the pixel checks below would
        // say nothing about eliding.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The title's ink ends where the elided text ends, well inside the header.
        const QImage image = header->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor text = Theme::color(Theme::text);
        // The scan keeps the rightmost column holding the title colour. It skips the chevron's
        // columns and the bottom border, and allows a difference of 40 for smoothed edges. If
        // nothing matches, right stays -1 and fails the first check below.
        int right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height() - 1; ++y)
                if (x >= area.left() && pk::test::sameRgb(image.pixelColor(x, y), text, 40))
                    right = std::max(right, x);
        const int end = area.left() + metrics.horizontalAdvance(shown);
        // The ellipsis' ink may stop short of its advance, so the last ink can lie anywhere within
        // that glyph. With a shown text 170 wide, end is 22 + 170 = 192, and an ellipsis 12 wide
        // allows columns 179 to 193.
        QVERIFY2(right > end - metrics.horizontalAdvance(QChar(0x2026)) - 2, qPrintable(QString::number(right)));
        QVERIFY2(right <= end + 1, qPrintable(QString::number(right)));
        QVERIFY(right <= area.right());
    }

    void chevronAndHoverPaint()
    {
        Shown s;
        const QImage image = s.header()->grab().toImage();
        // Header background, bottom border line, chevron in textDim.
        const auto background = s.header()->underMouse() ? Theme::hover : Theme::panelHeader;
        // Two pixels from the right edge and two rows down lies past the title area and below the
        // top row, which turns to the accent colour with focus.
        QVERIFY(pk::test::sameRgb(image.pixelColor(s.header()->width() - 2, 2),
                                  Theme::color(background)));
        QTest::mouseMove(s.header(), s.headerCentre());
        QTRY_VERIFY(s.header()->underMouse());
        QVERIFY(pk::test::sameRgb(s.header()->grab().toImage().pixelColor(s.header()->width() - 2, 2),
                                  Theme::color(Theme::hover)));
        QVERIFY(pk::test::sameRgb(image.pixelColor(10, s.header()->height() - 1),
                                  Theme::color(Theme::border)));
        // The square covers x 4 to 17, which ends before the title starts at 22, so a match comes
        // from the chevron.
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim), QRect(4, 5, 14, 14)));
        s.header()->setFocus();
        QTRY_VERIFY(s.header()->hasFocus());
        const QImage focused = s.header()->grab().toImage();
        QVERIFY(pk::test::sameRgb(focused.pixelColor(s.header()->width() / 2, 0),
                                  Theme::color(Theme::accent)));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so moc's output has
// to be included here, after the class.
PK_TEST_CLASS(TestPanelSection)
#include "tst_panelsection.moc"
