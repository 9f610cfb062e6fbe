// The watermark anchor picker: cells, hit test, keys and painting.
#include "testmain.h"

#include "ui/appdialogs/anchorgrid.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

using namespace pk::ui;

namespace {
// Drives an AnchorGrid with synthetic mouse and key events and compares its anchor, its onChanged
// calls and its rendered pixels with fixed expectations. The click and key tests are table-driven:
// the _data slot fills rows, and the slot of the same name runs once per row on a new grid.
// Painting is judged by sampling single points of a grabbed image against theme colours, so the
// theme is applied once before the tests run.
QColor pixelAt(const QImage &image, const QPoint &point)
{
    return image.pixelColor(point);
}
} // namespace

class TestAnchorGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void geometry()
    {
        AnchorGrid grid;
        QCOMPARE(grid.size(), QSize(96, 66));
        QCOMPARE(grid.anchor, 8);
        QCOMPARE(AnchorGrid::cellRect(0), QRect(0, 0, 30, 20));
        // Cells are 30 by 20 with gaps of 3, numbered row by row. Cell 5 is column 2 of row 1, so
        // x = 2 * 33 = 66 and y = 1 * 23 = 23; three cells and two gaps give the 96 by 66 size.
        QCOMPARE(AnchorGrid::cellRect(5), QRect(66, 23, 30, 20));
        QCOMPARE(AnchorGrid::cellRect(8), QRect(66, 46, 30, 20));
    }

    void clicks_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("calls");
        QTest::newRow("centre cell") << QPoint(48, 33) << 4 << 1;
        QTest::newRow("top left cell") << QPoint(5, 5) << 0 << 1;
        // Cell 0 ends at x 29 and cell 1 starts at x 33, so x 32 lies in the gap but still hits
        // cell 1: the hit area reaches one pixel past the painted cell. The middle pixel of a gap,
        // such as x 31, hits nothing.
        QTest::newRow("grown edge of cell 1") << QPoint(32, 10) << 1 << 1;
        QTest::newRow("gap x 31") << QPoint(31, 10) << 8 << 0;
        QTest::newRow("gap x 64") << QPoint(64, 10) << 8 << 0;
        QTest::newRow("gap y 21") << QPoint(10, 21) << 8 << 0;
        QTest::newRow("gap y 44") << QPoint(80, 44) << 8 << 0;
        // The new grid already has anchor 8, so this click lands on a cell but must not report a
        // change.
        QTest::newRow("selected cell again") << QPoint(80, 55) << 8 << 0;
    }

    void clicks()
    {
        QFETCH(QPoint, at);
        QFETCH(int, anchor);
        QFETCH(int, calls);
        AnchorGrid grid;
        int called = 0;
        grid.onChanged = [&called] { ++called; };
        grid.show();
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(grid.anchor, anchor);
        QCOMPARE(called, calls);
    }

    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("calls");
        // The edge rows prove that the keys do not wrap: 5 + 1 would be cell 6 in the next row,
        // and 7 + 3 = 10 would lie outside the grid.
        QTest::newRow("right in right column") << 5 << int(Qt::Key_Right) << 5 << 0;
        QTest::newRow("down in bottom row") << 7 << int(Qt::Key_Down) << 7 << 0;
        QTest::newRow("left in left column") << 3 << int(Qt::Key_Left) << 3 << 0;
        QTest::newRow("up in top row") << 1 << int(Qt::Key_Up) << 1 << 0;
        QTest::newRow("left") << 8 << int(Qt::Key_Left) << 7 << 1;
        QTest::newRow("up") << 8 << int(Qt::Key_Up) << 5 << 1;
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1 << 1;
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << 3 << 1;
    }

    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, anchor);
        QFETCH(int, calls);
        AnchorGrid grid;
        grid.anchor = start;
        int called = 0;
        grid.onChanged = [&called] { ++called; };
        // The event goes straight to the widget, so the test needs neither a shown window nor
        // keyboard focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&grid, &press);
        // The key must be accepted even in the edge rows, where the anchor stays put; an ignored
        // key event would travel on to the parent widget.
        QVERIFY(press.isAccepted());
        QCOMPARE(grid.anchor, anchor);
        QCOMPARE(called, calls);
    }

    void settingFromCodeCallsNothing()
    {
        AnchorGrid grid;
        int called = 0;
        grid.onChanged = [&called] { ++called; };
        grid.anchor = 2;
        grid.update();
        QCOMPARE(called, 0);
        const QImage image = grid.grab().toImage();
        QCOMPARE(pixelAt(image, AnchorGrid::cellRect(2).center()), Theme::color(Theme::accent));
    }

    void painting()
    {
        QWidget window;
        auto *grid = new AnchorGrid(&window);
        grid->setFocusPolicy(Qt::StrongFocus);
        grid->anchor = 4;
        auto *other = new QLineEdit(&window);
        other->move(0, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Focus is parked in the line edit so that the first image shows the grid without it.
        // Focus changes arrive through the event loop, hence the retrying check.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        const QColor accent = Theme::color(Theme::accent);
        const QColor input = Theme::color(Theme::input);
        const QColor edge = Theme::color(Theme::borderLight);
        const QRect centre = AnchorGrid::cellRect(4);
        const QRect corner = AnchorGrid::cellRect(0);
        // Both edge points lie on a cell's left border at half height, so they sample the outline
        // while the centre points sample the fill.
        const QPoint otherEdge(corner.left(), corner.center().y());
        const QPoint centreEdge(centre.left(), centre.center().y());

        QImage image = grid->grab().toImage();
        QCOMPARE(pixelAt(image, centre.center()), accent);
        QCOMPARE(pixelAt(image, centreEdge), accent);
        QCOMPARE(pixelAt(image, corner.center()), input);
        QCOMPARE(pixelAt(image, otherEdge), edge);

        window.activateWindow();
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        image = grid->grab().toImage();
        // Focus recolours the outline of an unselected cell and leaves its fill alone.
        QCOMPARE(pixelAt(image, otherEdge), accent);
        QCOMPARE(pixelAt(image, corner.center()), input);

        other->setFocus();
        QTRY_VERIFY(!grid->hasFocus());
        image = grid->grab().toImage();
        QCOMPARE(pixelAt(image, otherEdge), edge);

        grid->setEnabled(false);
        image = grid->grab().toImage();
        // 40 % of the fill over the window's own background.
        const QColor under = window.palette().color(QPalette::Window);
        const QColor dim = pixelAt(image, centre.center());
        // One colour channel at 40 % opacity: a fill of 200 over a background of 100 gives 80 + 60
        // = 140. The checks allow a difference of 2 per channel for rounding.
        const auto mixed = [](int fill, int back) { return qRound(0.4 * fill + 0.6 * back); };
        QVERIFY2(qAbs(dim.red() - mixed(accent.red(), under.red())) <= 2
                     && qAbs(dim.green() - mixed(accent.green(), under.green())) <= 2
                     && qAbs(dim.blue() - mixed(accent.blue(), under.blue())) <= 2,
                 qPrintable(dim.name() + QStringLiteral(" ") + under.name()));
    }
};

PK_TEST_CLASS(TestAnchorGrid)
#include "tst_anchorgrid.moc"
