// The source panels' tree: its fitted height, row look-ups and counts, the
// row payload, and drags of photos and rows with their origins, signals and
// drop highlight, driven through the drag functions and real drag events.
#include "testmain.h"
#include "windowtestenv.h"

#include "ui/library/photogridview.h"
#include "ui/library/sourcetree.h"
#include "ui/theme/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

using pk::catalog::PhotoIds;
using pk::ui::SourceTree;

namespace {

// A null parent makes a top row. The item's constructor appends it and hands it to the tree or
// parent, so callers do not delete it. The id goes into column 0 under Qt::UserRole, where the
// look-ups and the row payload expect it.
QTreeWidgetItem *addRow(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &name, qint64 id)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setText(0, name);
    item->setData(0, Qt::UserRole, id);
    return item;
}

// The payload is passed as raw bytes so that tests can also send malformed id lists. The caller
// owns the result and has to keep it alive through the calls that use it.
std::unique_ptr<QMimeData> photoData(const QByteArray &payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(pk::ui::PhotoGridView::kPhotoIdsMimeType), payload);
    return data;
}

// Same as photoData, but in the row format, which the tree judges by stricter origin rules.
std::unique_ptr<QMimeData> rowData(const QByteArray &payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(SourceTree::kSourceRowMimeType), payload);
    return data;
}

// A tree with three top rows (ids 1, 2, 3), shown, wide enough to hold them.
struct ShownTree
{
    ShownTree()
    {
        // Only the width matters here, as fitHeightToContents below replaces the height of 100.
        tree.resize(240, 100);
        first = addRow(tree, nullptr, QStringLiteral("One"), 1);
        second = addRow(tree, nullptr, QStringLiteral("Two"), 2);
        third = addRow(tree, nullptr, QStringLiteral("Three"), 3);
        tree.fitHeightToContents();
        tree.show();
        // This only warns because a failed QVERIFY would return from the constructor alone and the
        // test would carry on regardless.
        if (!QTest::qWaitForWindowExposed(&tree))
            qWarning("the tree was not exposed");
    }

    // The point is in viewport coordinates, which is what dragMoveTo and dropAt take.
    QPoint centreOf(QTreeWidgetItem *item) const { return tree.visualItemRect(item).center(); }
    // A point of the viewport below the last row.
    QPoint emptyArea() const { return QPoint(20, tree.visualItemRect(third).bottom() + 2); }

    SourceTree tree;
    // Never shown: it serves only as the source pointer of a drag.
    QWidget grid; // a widget of this program that photos are dragged from
    // The tree owns these three items. After a test deletes one or clears the tree, its pointer
    // dangles, and emptyArea can no longer be used once the third is gone.
    QTreeWidgetItem *first = nullptr;
    QTreeWidgetItem *second = nullptr;
    QTreeWidgetItem *third = nullptr;
};

// QColor::rgb() reports full opacity on both sides, so only red, green and blue are compared.
bool isAccent(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).rgb() == pk::ui::Theme::color(pk::ui::Theme::accent).rgb();
}

// Counts over the whole image, so a test can show that nothing is painted outside the places it
// samples.
int accentPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += isAccent(image, x, y) ? 1 : 0;
    }
    return n;
}

} // namespace

// Most drag tests call the tree's drag functions directly because they can name a source there. An
// event built by hand has none, so the real events here can only test refusal.
class TestSourceTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction()
    {
        SourceTree tree;
        QCOMPARE(tree.columnCount(), 2);
        QVERIFY(tree.isHeaderHidden());
        QCOMPARE(tree.indentation(), 14);
        QCOMPARE(tree.selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(tree.contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(tree.iconSize(), QSize(16, 16));
        QCOMPARE(tree.dragDropMode(), QAbstractItemView::DropOnly);
        QVERIFY(!tree.dragEnabled());
        QVERIFY(tree.acceptDrops());
        // A fixed vertical policy keeps a layout from stretching the tree beyond its fitted
        // height.
        QCOMPARE(tree.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(tree.maximumFitHeight(), 360);
        // An empty tree is one minimum row plus 2.
        QCOMPARE(tree.fittedHeight(), 24);
        QCOMPARE(tree.height(), 24);
        QCOMPARE(tree.sizeHint(), QSize(200, 24));
        QCOMPARE(tree.minimumSizeHint(), QSize(80, 24));

        // Row dragging only adds or removes the drag half. Drops have to keep working in both
        // states, hence DropOnly and not NoDragDrop when it is off.
        tree.setRowDragEnabled(true);
        QVERIFY(tree.dragEnabled());
        QCOMPARE(tree.dragDropMode(), QAbstractItemView::DragDrop);
        tree.setRowDragEnabled(false);
        QVERIFY(!tree.dragEnabled());
        QCOMPARE(tree.dragDropMode(), QAbstractItemView::DropOnly);
    }

    void fittedHeight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowHint");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("height");
        // The height is rows times the row height, at least 22 each, plus 2, and then limited by
        // the cap. Here 20 * 22 + 2 = 442 is cut to 360.
        QTest::newRow("20 rows of 20 pixels capped at 360") << 20 << 20 << 360 << 360;
        QTest::newRow("20 rows of 20 pixels under a cap of 500") << 20 << 20 << 500 << 442;
        // The hint of 20 is raised to the minimum of 22: 3 * 22 + 2 = 68.
        QTest::newRow("3 rows of 20 pixels count as 22") << 3 << 20 << 360 << 68;
        // A hint above the minimum is used as it is: 2 * 30 + 2 = 62.
        QTest::newRow("2 rows of 30 pixels") << 2 << 30 << 360 << 62;
        QTest::newRow("one row") << 1 << 26 << 420 << 28;
    }
    void fittedHeight()
    {
        QFETCH(int, rows);
        QFETCH(int, rowHint);
        QFETCH(int, cap);
        QFETCH(int, height);
        SourceTree tree;
        // The cap is set before the fit, so the one call to fitHeightToContents already works with
        // it.
        tree.setMaximumFitHeight(cap);
        for (int i = 0; i < rows; ++i)
            addRow(tree, nullptr, QStringLiteral("Row"), i)->setSizeHint(0, QSize(40, rowHint));
        tree.fitHeightToContents();
        // The computed height, the widget's real height and the size hint have to agree, or a
        // layout would give the tree a different height from the one it fitted.
        QCOMPARE(tree.fittedHeight(), height);
        QCOMPARE(tree.height(), height);
        QCOMPARE(tree.sizeHint().height(), height);
    }

    void expandingAndCollapsingRefits()
    {
        SourceTree tree;
        QTreeWidgetItem *parent = addRow(tree, nullptr, QStringLiteral("Parent"), 1);
        QTreeWidgetItem *child = addRow(tree, parent, QStringLiteral("Child"), 2);
        addRow(tree, child, QStringLiteral("Grandchild"), 3);
        addRow(tree, parent, QStringLiteral("Second child"), 4);
        QTreeWidgetItem *hidden = addRow(tree, parent, QStringLiteral("Hidden"), 5);
        addRow(tree, hidden, QStringLiteral("Below hidden"), 6);
        addRow(tree, nullptr, QStringLiteral("Other"), 7);
        // The row that gets hidden is expanded as well. Its child would be counted if the count
        // looked only at expansion and not at hiding.
        for (QTreeWidgetItem *item : {parent, child, hidden})
            item->setExpanded(true);
        hidden->setHidden(true);
        tree.fitHeightToContents(); // hiding is no expansion: the panel refits

        // Parent, child, grandchild, second child and the other row; the
        // hidden row and its child never count.
        QCOMPARE(SourceTree::visibleRowCount(tree.invisibleRootItem()), 5);
        // The count covers the rows below the given item and not the item itself: child,
        // grandchild and second child.
        QCOMPARE(SourceTree::visibleRowCount(parent), 3);
        QCOMPARE(SourceTree::visibleRowCount(nullptr), 0);
        // The row height depends on the font and style, so it is measured here, with the same
        // minimum of 22 that the fit uses.
        const int rowHeight = qMax(tree.sizeHintForRow(0), 22);
        QCOMPARE(tree.fittedHeight(), 5 * rowHeight + 2);

        // From here on no explicit fit is called: collapsing and expanding have to refit the tree
        // by themselves. Only the parent and the other row remain.
        tree.collapseItem(parent);
        QCOMPARE(SourceTree::visibleRowCount(tree.invisibleRootItem()), 2);
        QCOMPARE(tree.fittedHeight(), 2 * rowHeight + 2);
        tree.expandItem(parent);
        // The child kept its expanded state while its parent was collapsed, so the grandchild
        // returns too and the count is 5 again.
        QCOMPARE(tree.fittedHeight(), 5 * rowHeight + 2);
    }

    void lookUps()
    {
        SourceTree tree;
        QTreeWidgetItem *a = addRow(tree, nullptr, QStringLiteral("A"), 10);
        // The ids include a negative one and one beyond 32 bits, so a look-up that narrows ids or
        // treats negative ones as missing fails here.
        QTreeWidgetItem *b = addRow(tree, a, QStringLiteral("B"), -4);
        QTreeWidgetItem *c = addRow(tree, b, QStringLiteral("C"), 5000000000LL);
        QTreeWidgetItem *again = addRow(tree, nullptr, QStringLiteral("Again"), 10);
        a->setExpanded(true);
        c->setExpanded(false);
        // B is still collapsed, so its id is absent although it has a child.
        QCOMPARE(SourceTree::expandedIds(&tree), QSet<qint64>({10}));
        b->setExpanded(true);
        QCOMPARE(SourceTree::expandedIds(&tree), QSet<qint64>({10, -4}));
        QCOMPARE(SourceTree::expandedIds(nullptr), QSet<qint64>());

        // Two rows share the id 10. The search visits a row before its children and before later
        // siblings, so A is found ahead of the last row.
        QCOMPARE(SourceTree::findItem(&tree, 10), a); // the first in pre-order
        QVERIFY(SourceTree::findItem(&tree, 10) != again);
        QCOMPARE(SourceTree::findItem(&tree, -4), b);
        QCOMPARE(SourceTree::findItem(&tree, 5000000000LL), c);
        // An unknown id gives null, and so does a null tree.
        QCOMPARE(SourceTree::findItem(&tree, 11), nullptr);
        QCOMPARE(SourceTree::findItem(nullptr, 10), nullptr);
    }

    void countColumn()
    {
        SourceTree tree;
        QTreeWidgetItem *row = addRow(tree, nullptr, QStringLiteral("Row"), 1);
        SourceTree::setCount(row, 12345);
        // The number is written as plain digits, without a group separator.
        QCOMPARE(row->text(1), QStringLiteral("12345"));
        QCOMPARE(row->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(row->foreground(1).color(), pk::ui::Theme::color(pk::ui::Theme::textDim));
        SourceTree::setCount(row, 0);
        // Zero is shown as a number and does not leave the cell blank.
        QCOMPARE(row->text(1), QStringLiteral("0"));
        SourceTree::setCount(nullptr, 3); // nothing to set
    }

    void rowPayload_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("id");
        QTest::newRow("digits") << QByteArray("42") << qint64(42);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-5);
        QTest::newRow("beyond 32 bits") << QByteArray("9000000000") << qint64(9000000000LL);
        // Zero stands for a payload that cannot be read, so a real row with id 0 could not be told
        // apart from a failed one.
        QTest::newRow("not a number") << QByteArray("abc") << qint64(0);
        // The whole payload has to be a number; reading just the leading digits would give 12.
        QTest::newRow("digits then letters") << QByteArray("12x") << qint64(0);
        // Only decimal is accepted. A parser that detects the base by prefix would return 16.
        QTest::newRow("hexadecimal") << QByteArray("0x10") << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0);
    }
    void rowPayload()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, id);
        QCOMPARE(SourceTree::rowFromPayload(payload), id);
        // Writing the id back has to give the same bytes. Unreadable payloads are left out because
        // they all become 0 and their text cannot be recovered.
        if (id != 0)
            QCOMPARE(SourceTree::rowPayload(id), payload);
    }

    void rowsLeaveAsPayload()
    {
        SourceTree tree;
        QTreeWidgetItem *a = addRow(tree, nullptr, QStringLiteral("A"), -17);
        QTreeWidgetItem *b = addRow(tree, nullptr, QStringLiteral("B"), 4);
        // Only the tree's own format is offered, not the generic item format that QTreeWidget
        // supplies by default.
        QCOMPARE(tree.mimeTypes(), QStringList{QStringLiteral("application/x-pkor-source-row")});
        // With no items there is no data object, and Qt starts no drag when it gets null.
        QCOMPARE(tree.mimeData({}), nullptr);
        // The caller owns the returned data, so it is held in a unique_ptr.
        std::unique_ptr<QMimeData> data(tree.mimeData({a, b}));
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList{QStringLiteral("application/x-pkor-source-row")});
        // Two rows go in but only the first one's id comes out; the payload holds a single row.
        QCOMPARE(data->data(QStringLiteral("application/x-pkor-source-row")), QByteArray("-17"));
    }

    void origins_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("accepted");
        const QString photos = QStringLiteral("photos");
        const QString row = QStringLiteral("row");
        // Photos may come from any widget of the program, this tree included. Rows may only come
        // from this tree or its viewport, since a row id from another tree could name something
        // else here.
        QTest::newRow("photos from a widget of this program") << photos << QStringLiteral("widget") << true;
        QTest::newRow("photos from this tree") << photos << QStringLiteral("self") << true;
        QTest::newRow("photos without source") << photos << QStringLiteral("none") << false;
        // A non-null source is not enough: it has to be a widget.
        QTest::newRow("photos from an object that is no widget") << photos << QStringLiteral("object") << false;
        QTest::newRow("a row of this tree") << row << QStringLiteral("self") << true;
        QTest::newRow("a row of this tree's viewport") << row << QStringLiteral("viewport") << true;
        QTest::newRow("a row of another tree") << row << QStringLiteral("other tree") << false;
        QTest::newRow("a row without source") << row << QStringLiteral("none") << false;
        // The right source does not help an unknown format, so both have to fit.
        QTest::newRow("text from this tree") << QStringLiteral("text") << QStringLiteral("self") << false;
    }
    void origins()
    {
        QFETCH(QString, format);
        QFETCH(QString, source);
        QFETCH(bool, accepted);
        ShownTree shown;
        SourceTree other;
        QObject object;
        std::unique_ptr<QMimeData> data;
        if (format == QLatin1String("photos")) {
            data = photoData("1,2");
        } else if (format == QLatin1String("row")) {
            data = rowData("2");
        } else {
            data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("2"));
        }
        // Stays null for the source "none", which is also what Qt reports for a drag from another
        // program.
        QObject *from = nullptr;
        if (source == QLatin1String("widget"))
            from = &shown.grid;
        else if (source == QLatin1String("self"))
            from = &shown.tree;
        else if (source == QLatin1String("viewport"))
            from = shown.tree.viewport();
        else if (source == QLatin1String("object"))
            from = &object;
        else if (source == QLatin1String("other tree"))
            from = &other;

        QSignalSpy photos(&shown.tree, &SourceTree::photosDropped);
        QSignalSpy rows(&shown.tree, &SourceTree::rowDropped);
        // The four drag functions have to give the same verdict for the same data and source.
        // Otherwise the cursor could promise a drop that is then refused.
        QCOMPARE(shown.tree.acceptsDrag(data.get(), from), accepted);
        QCOMPARE(shown.tree.dragEnterWith(data.get(), from), accepted);
        QCOMPARE(shown.tree.dragMoveTo(data.get(), from, shown.centreOf(shown.second)), accepted);
        // A refused move marks no row.
        QCOMPARE(shown.tree.dropTarget(), accepted ? shown.second : nullptr);
        QCOMPARE(shown.tree.dropAt(data.get(), from, shown.centreOf(shown.second)), accepted);
        // The drop itself has to clear the mark, as no leave call follows it.
        QCOMPARE(shown.tree.dropTarget(), nullptr);
        // The two signals are added up because an accepted drop emits exactly one of them,
        // whichever format it carried.
        QCOMPARE(photos.count() + rows.count(), accepted ? 1 : 0);
    }

    void photosDropOnRows()
    {
        ShownTree shown;
        QSignalSpy photos(&shown.tree, &SourceTree::photosDropped);
        QSignalSpy rows(&shown.tree, &SourceTree::rowDropped);
        // The blank entry, the letter and the zero are skipped and the rest keep their order, so
        // 12 and 7 arrive.
        auto data = photoData("12, ,x,0,7");

        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.grid, shown.centreOf(shown.third)));
        QCOMPARE(shown.tree.dropTarget(), shown.third);
        QVERIFY(shown.tree.dropAt(data.get(), &shown.grid, shown.centreOf(shown.third)));
        QCOMPARE(photos.count(), 1);
        QCOMPARE(photos.at(0).at(0).value<QTreeWidgetItem *>(), shown.third);
        QCOMPARE(photos.at(0).at(1).value<PhotoIds>(), PhotoIds({12, 7}));

        // A payload without one valid id still reaches the row's panel.
        auto empty = photoData("x,0");
        QVERIFY(shown.tree.dropAt(empty.get(), &shown.grid, shown.centreOf(shown.first)));
        QCOMPARE(photos.count(), 2);
        QCOMPARE(photos.at(1).at(1).value<PhotoIds>(), PhotoIds());

        // Over the empty area photos are refused and no row is marked; a
        // drop there anyway emits nothing.
        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.grid, shown.centreOf(shown.first)));
        QVERIFY(!shown.tree.dragMoveTo(data.get(), &shown.grid, shown.emptyArea()));
        QCOMPARE(shown.tree.dropTarget(), nullptr);
        // The return value is left unchecked on purpose of the signal counts below, which have to
        // stay as they were.
        shown.tree.dropAt(data.get(), &shown.grid, shown.emptyArea());
        QCOMPARE(photos.count(), 2);
        QCOMPARE(rows.count(), 0);
    }

    void photoFormatWinsOverRows()
    {
        ShownTree shown;
        QSignalSpy photos(&shown.tree, &SourceTree::photosDropped);
        QSignalSpy rows(&shown.tree, &SourceTree::rowDropped);
        // Both formats are present and the source is the tree itself, so either one alone would be
        // accepted. The single photo signal shows which is looked at first.
        auto data = photoData("3");
        data->setData(QString::fromLatin1(SourceTree::kSourceRowMimeType), "2");
        QVERIFY(shown.tree.dropAt(data.get(), &shown.tree, shown.centreOf(shown.first)));
        QCOMPARE(photos.count(), 1);
        QCOMPARE(rows.count(), 0);
    }

    void rowDrops_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("onRow");
        QTest::newRow("a row on a row") << QByteArray("3") << qint64(3) << true;
        // Unlike photos, a row may be dropped on the empty area. The signal then carries a null
        // target item.
        QTest::newRow("a row on the empty area") << QByteArray("2") << qint64(2) << false;
        QTest::newRow("a payload that is no number") << QByteArray("abc") << qint64(0) << true;
        QTest::newRow("a negative payload") << QByteArray("-5") << qint64(-5) << false;
    }
    void rowDrops()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, id);
        QFETCH(bool, onRow);
        ShownTree shown;
        QSignalSpy rows(&shown.tree, &SourceTree::rowDropped);
        auto data = rowData(payload);
        const QPoint at = onRow ? shown.centreOf(shown.first) : shown.emptyArea();
        // The payload's text plays no part in acceptance: "abc" is accepted here as well and
        // reaches the receiver as id 0, which has to handle it.
        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.tree, at));
        QCOMPARE(shown.tree.dropTarget(), onRow ? shown.first : nullptr);
        QVERIFY(shown.tree.dropAt(data.get(), &shown.tree, at));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.at(0).at(0).toLongLong(), id);
        // The target is the item under the pointer, or null below the last row.
        QCOMPARE(rows.at(0).at(1).value<QTreeWidgetItem *>(), onRow ? shown.first : nullptr);
    }

    // Events from outside any drag have no source: they count as foreign.
    void eventsWithoutSourceAreRefused_data()
    {
        QTest::addColumn<bool>("photos");
        QTest::newRow("photos") << true;
        QTest::newRow("a row") << false;
    }
    void eventsWithoutSourceAreRefused()
    {
        QFETCH(bool, photos);
        ShownTree shown;
        QSignalSpy photoDrops(&shown.tree, &SourceTree::photosDropped);
        QSignalSpy rowDrops(&shown.tree, &SourceTree::rowDropped);
        auto data = photos ? photoData("1,2") : rowData("1");
        const QPoint at = shown.centreOf(shown.first);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // The events go to the viewport because that is the widget under the pointer in a scroll
        // area, which passes them on to the tree's own handlers.
        QCoreApplication::sendEvent(shown.tree.viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown.tree.viewport(), &move);
        QVERIFY(!move.isAccepted());
        // The refused move must not leave a row marked either.
        QCOMPARE(shown.tree.dropTarget(), nullptr);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown.tree.viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(photoDrops.count() + rowDrops.count(), 0);
    }

    void dropHighlight()
    {
        ShownTree shown;
        auto data = photoData("1");
        QImage before = shown.tree.viewport()->grab().toImage();
        // The plain tree must hold no accent pixel at all, or the exact count further down would
        // include pixels that are not part of the frame.
        QCOMPARE(accentPixels(before), 0);

        // The mark is set without a drop, so it is still there when the viewport is grabbed.
        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.grid, shown.centreOf(shown.second)));
        const QImage marked = shown.tree.viewport()->grab().toImage();
        pk::test::keepScreenshot(marked, QStringLiteral("sourcetree"), QStringLiteral("drop-highlight"));
        const QRect row = shown.tree.visualItemRect(shown.second);
        const int right = shown.tree.viewport()->width() - 1;
        const int middle = row.center().y();
        // The frame runs along the row's top and bottom from the viewport's
        // left edge to its right edge, one pixel wide.
        QVERIFY(isAccent(marked, 0, middle));
        QVERIFY(isAccent(marked, right, middle));
        QVERIFY(isAccent(marked, right / 2, row.top()));
        QVERIFY(isAccent(marked, right / 2, row.bottom()));
        // The neighbours just inside and just outside the lines must be free of the accent, which
        // pins the frame to one pixel and to this row.
        QVERIFY(!isAccent(marked, 1, middle));
        QVERIFY(!isAccent(marked, right / 2, row.top() - 1));
        QVERIFY(!isAccent(marked, right / 2, row.bottom() + 1));
        QVERIFY(!isAccent(marked, right / 2, row.top() + 1));
        // Two full-width lines plus two sides, each shortened by the two corner pixels the lines
        // already cover. A viewport 200 wide with a row 20 high gives 2 * 200 + 2 * 18 = 436.
        const int frame = 2 * (right + 1) + 2 * (row.height() - 2);
        QCOMPARE(accentPixels(marked), frame);

        // Leaving has to clear the target and also repaint, so both the pointer and the pixels are
        // checked.
        shown.tree.dragLeft();
        QCOMPARE(shown.tree.dropTarget(), nullptr);
        QCOMPARE(accentPixels(shown.tree.viewport()->grab().toImage()), 0);
    }

    void rebuildDuringDragForgetsTheHighlight()
    {
        ShownTree shown;
        auto data = photoData("1");
        QTreeWidgetItem *child = addRow(shown.tree, shown.first, QStringLiteral("Child"), 11);
        // A row under a collapsed parent has an empty visual rectangle, so without this
        // centreOf(child) would not point at the child.
        shown.tree.expandItem(shown.first);

        // Another row goes: the highlight stays.
        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.grid, shown.centreOf(child)));
        // Deleting an item takes it out of the tree. The mark may only go when the marked row
        // itself is lost.
        delete shown.third;
        QCOMPARE(shown.tree.dropTarget(), child);
        // The highlighted row's parent goes: so does the highlight.
        delete shown.first;
        // The child was deleted along with its parent, so a target kept here would be a dangling
        // pointer.
        QCOMPARE(shown.tree.dropTarget(), nullptr);

        // Clearing the whole tree while a row is marked.
        QVERIFY(shown.tree.dragMoveTo(data.get(), &shown.grid, shown.centreOf(shown.second)));
        QCOMPARE(shown.tree.dropTarget(), shown.second);
        shown.tree.clear();
        QCOMPARE(shown.tree.dropTarget(), nullptr);
        // Painting after the clear would reach the deleted row if the tree still held on to it.
        QCOMPARE(accentPixels(shown.tree.viewport()->grab().toImage()), 0);
    }
};

PK_TEST_CLASS(TestSourceTree)
#include "tst_sourcetree.moc"
