// The flow layout: rows, wrapping, hidden items, the stretched last item and
// its size answers, on real widgets.
#include "testmain.h"

#include "ui/theme/theme.h"
#include "ui/widgets/flowlayout.h"

#include <QApplication>
#include <QWidget>

using namespace pk::ui;

namespace {

// A widget that asks for a fixed hint and a smaller minimum.
class Box : public QWidget
{
public:
    Box(QSize hint, QSize minimum, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
        , m_minimum(minimum)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimum; }

private:
    QSize m_hint;
    QSize m_minimum;
};

struct FlowHost
{
    QWidget window;
    FlowLayout *flow;
    QList<Box *> boxes;
    explicit FlowHost(int count, QSize hint = QSize(30, 10), QSize minimum = QSize(12, 8))
        : flow(new FlowLayout(&window, 3, 4, 3))
    {
        for (int i = 0; i < count; ++i) {
            boxes << new Box(hint, minimum, &window);
            flow->addWidget(boxes.last());
        }
    }
    void showAt(int width)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        flow->setGeometry(QRect(0, 0, width, 200));
    }
};

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void wrapsIntoRows()
    {
        FlowHost host(3);
        host.showAt(80);
        // Working area x 3..76: two boxes fit (3 + 30 + 4 + 30 = 67), the third wraps.
        QCOMPARE(host.boxes[0]->geometry(), QRect(3, 3, 30, 10));
        QCOMPARE(host.boxes[1]->geometry(), QRect(37, 3, 30, 10));
        QCOMPARE(host.boxes[2]->geometry(), QRect(3, 16, 30, 10));
        QCOMPARE(host.flow->heightForWidth(80), 16 + 10 + 3);
        QVERIFY(host.flow->hasHeightForWidth());
        QCOMPARE(host.flow->expandingDirections(), Qt::Orientations());
        // A wider area takes all three in one row; an item may end exactly at the edge.
        QCOMPARE(host.flow->heightForWidth(3 + 30 + 4 + 30 + 4 + 30 + 3), 3 + 10 + 3);
        QCOMPARE(host.flow->heightForWidth(3 + 30 + 4 + 30 + 4 + 30 + 2), 3 + 10 + 3 + 10 + 3);
    }

    void narrowerThanOneItem()
    {
        FlowHost host(2);
        host.showAt(20);
        // Each item gets the whole working width and a row of its own.
        QCOMPARE(host.boxes[0]->geometry(), QRect(3, 3, 14, 10));
        QCOMPARE(host.boxes[1]->geometry(), QRect(3, 16, 14, 10));
        // Even a zero-width area keeps items one pixel wide.
        QCOMPARE(host.flow->heightForWidth(6), 3 + 10 + 3 + 10 + 3);
    }

    void hiddenWidgetsTakeNoSpace()
    {
        FlowHost host(3);
        host.boxes[1]->hide();
        host.showAt(80);
        QCOMPARE(host.boxes[0]->geometry(), QRect(3, 3, 30, 10));
        QCOMPARE(host.boxes[2]->geometry(), QRect(37, 3, 30, 10));
        QCOMPARE(host.flow->heightForWidth(80), 3 + 10 + 3);
    }

    void stretchedLastItemFillsItsRow()
    {
        FlowHost host(3);
        host.flow->setStretchLast(true);
        QVERIFY(host.flow->stretchLast());
        host.showAt(120);
        // The last item starts from its minimum width (12) and its hint's height.
        QCOMPARE(host.boxes[2]->geometry(), QRect(71, 3, 120 - 3 - 71, 10));
        host.flow->setGeometry(QRect(0, 0, 80, 200));
        // 71 + 12 passes the right edge (76): the last item wraps and fills the new row.
        QCOMPARE(host.boxes[2]->geometry(), QRect(3, 16, 74, 10));
    }

    void sizesAndItems()
    {
        FlowHost host(2, QSize(30, 10), QSize(12, 8));
        host.boxes << new Box(QSize(20, 25), QSize(18, 22), &host.window);
        host.flow->addWidget(host.boxes.last());
        // The largest minimum width and height (not the hints), plus the margins.
        QCOMPARE(host.flow->minimumSize(), QSize(18 + 6, 22 + 6));
        // A hidden widget's item reports an empty minimum.
        host.boxes.last()->hide();
        QCOMPARE(host.flow->minimumSize(), QSize(12 + 6, 8 + 6));
        QCOMPARE(host.flow->sizeHint(), host.flow->minimumSize());
        QCOMPARE(host.flow->count(), 3);
        QVERIFY(host.flow->itemAt(3) == nullptr);
        QVERIFY(host.flow->itemAt(-1) == nullptr);
        QVERIFY(host.flow->takeAt(5) == nullptr);
        QCOMPARE(host.flow->count(), 3);
        QLayoutItem *taken = host.flow->takeAt(0);
        QVERIFY(taken && taken->widget() == host.boxes[0]);
        delete taken;
        QCOMPARE(host.flow->count(), 2);
        QCOMPARE(host.flow->itemAt(0)->widget(), host.boxes[1]);
    }
};

PK_TEST_CLASS(TestFlowLayout)
#include "tst_flowlayout.moc"
