// The themed check boxes of item views: how a partially checked item shows,
// a click on the drawn box toggling it in list and icon views, and a
// transparent view staying transparent around the box.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/checkboxdelegate.h"

#include <QApplication>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace pk::ui;
using PartialMark = CheckBoxDelegate::PartialMark;
// Shows real list and tree widgets that use the check box delegate, grabs them as images and
// judges the painting by counting pixels near the theme's colours. The theme is applied once
// before the tests, so the colours searched for are those the widgets were painted with. The click
// test finds the box by its accent fill instead of by a fixed place, then clicks its centre. This
// declaration lets the enum be a column of a test data table.
Q_DECLARE_METATYPE(pk::ui::CheckBoxDelegate::PartialMark)

namespace {

// The area is cut to the image first, so a row that reaches past the edge counts just the pixels
// that exist. With no overlap the cut rectangle is empty, the loops do not run and the result is
// 0.
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance)
{
    int n = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            n += pk::test::sameRgb(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    }
    return n;
}

// The bounding box of the pixels near a colour.
QRect boundsOf(const QImage &image, const QColor &color)
{
    // Starts null, and uniting a null rectangle with another gives the other, so the first match
    // sets the bounds. Matches at (3, 4) and (9, 12) give a box 7 wide and 9 high. Without a match
    // it stays invalid, which the caller has to check.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (pk::test::sameRgb(image.pixelColor(x, y), color, 2))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class TestCheckBoxDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void partiallyCheckedItems_data()
    {
        QTest::addColumn<PartialMark>("mark");
        QTest::addColumn<bool>("accentBar");
        QTest::newRow("a bar marks a keyword some photos carry") << PartialMark::Bar << true;
        QTest::newRow("an on-or-off list shows the empty box") << PartialMark::Empty << false;
    }

    void partiallyCheckedItems()
    {
        QFETCH(PartialMark, mark);
        QFETCH(bool, accentBar);
        QListWidget list;
        auto *delegate = new CheckBoxDelegate(&list, mark);
        QCOMPARE(delegate->partialMark(), mark);
        list.setItemDelegate(delegate);
        list.resize(200, 80);
        auto *item = new QListWidgetItem(QStringLiteral("Beach"), &list);
        // Without the selectable flag the row cannot be selected, so no selection colour gets into
        // the pixel counts.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::PartiallyChecked);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage image = list.viewport()->grab().toImage();
        const QRect row = list.visualItemRect(item);
        // Counting stops 30 pixels into the row, where the box is expected, so colours farther
        // right do not matter.
        const QRect front(row.left(), row.top(), 30, row.height());
        const QColor accent = Theme::color(Theme::accent);
        // The bar is two rows of seven accent pixels, the outline a ring.
        QCOMPARE(countNear(image, front, accent, 2) > 14, accentBar);
        // Asked of both marks: enough of the box must keep the input colour, so a box filled like
        // a checked one fails here even where the accent is wanted.
        QVERIFY(countNear(image, front, Theme::color(Theme::input), 2) > 40);
    }

    void aClickOnTheDrawnBoxToggles_data()
    {
        QTest::addColumn<bool>("iconMode");
        QTest::newRow("a list of presets") << false;
        QTest::newRow("a grid of photos with icons") << true;
    }

    void aClickOnTheDrawnBoxToggles()
    {
        QFETCH(bool, iconMode);
        QListWidget list;
        list.setItemDelegate(new CheckBoxDelegate(&list, PartialMark::Empty));
        // Icon mode lays the item out differently, which is why the box is looked up in the
        // grabbed image for both modes.
        if (iconMode) {
            list.setViewMode(QListView::IconMode);
            list.setIconSize(QSize(48, 48));
        }
        list.resize(240, 160);
        QPixmap picture(48, 48);
        picture.fill(Qt::darkGreen);
        auto *item = new QListWidgetItem(QIcon(picture), QStringLiteral("IMG_0001"), &list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Checked from the start, because the search for the box needs its accent fill. An
        // unchecked one would leave nothing to find.
        item->setCheckState(Qt::Checked);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // The accent fill is the box and nothing else.
        const QRect box = boundsOf(list.viewport()->grab().toImage(), Theme::color(Theme::accent));
        QVERIFY(box.isValid());
        // The size limit guards the search: accent painted anywhere else would stretch the bounds,
        // and their centre would no longer be the box.
        QVERIFY(box.width() <= 13 && box.height() <= 13);
        QVERIFY(list.visualItemRect(item).contains(box));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QCOMPARE(item->checkState(), Qt::Unchecked);
        // The same point is used again, since the box is now unchecked and could not be found by
        // its fill.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QCOMPARE(item->checkState(), Qt::Checked);
    }

    void aTransparentViewShowsItsParentAroundTheBox()
    {
        // The Library's side trees are transparent over the panel colour.
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, Theme::color(Theme::panel));
        panel.setPalette(palette);
        auto *layout = new QVBoxLayout(&panel);
        auto *tree = new QTreeWidget(&panel);
        tree->setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; }"));
        tree->setHeaderHidden(true);
        tree->setItemDelegateForColumn(0, new CheckBoxDelegate(tree));
        layout->addWidget(tree);
        auto *item = new QTreeWidgetItem(tree, {QStringLiteral("Alps")});
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(0, Qt::Checked);
        panel.resize(200, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        const QImage image = panel.grab().toImage();
        // The item's rectangle is in viewport coordinates but the image is of the whole panel.
        // Without the shift, the layout's margins would put the counted strip beside the row.
        const QRect row = tree->visualItemRect(item).translated(tree->viewport()->mapTo(&panel, QPoint()));
        const QRect front(row.left(), row.top(), 30, row.height());
        QVERIFY(countNear(image, front, Theme::color(Theme::accent), 2) > 60);
        // A checked box has no input colour, so none may show around it.
        QCOMPARE(countNear(image, front, Theme::color(Theme::input), 2), 0);
        // The panel colour must really be there: the zero count above would also hold if the view
        // painted some other background.
        QVERIFY(countNear(image, front, Theme::color(Theme::panel), 2) > 60);
    }
};

PK_TEST_CLASS(TestCheckBoxDelegate)
#include "tst_checkboxdelegate.moc"
