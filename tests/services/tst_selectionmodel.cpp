// Selection order, the active photo, range and step selection, pruning, and
// the signals each change emits.
#include "services/selectionmodel.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::SelectionModel;

namespace {

// Records the model's signals as text: "selection", "active 5", "changed".
class SelectionLog : public QObject
{
public:
    // The model has to be set up before the log is made, or the signals of the set-up would be
    // recorded too. The log is declared after the model in the tests, so it goes first and its
    // connections end with it.
    explicit SelectionLog(SelectionModel *model)
    {
        connect(model, &SelectionModel::selectionChanged, this, [this] { log << QStringLiteral("selection"); });
        connect(model, &SelectionModel::activeChanged, this,
                [this](PhotoId id) { log << QStringLiteral("active %1").arg(id); });
        connect(model, &SelectionModel::changed, this, [this] { log << QStringLiteral("changed"); });
    }
    // Kept in the order of emission, so comparing the list checks which signals came, how often
    // and in what order.
    QStringList log;
};

// A model holding ids with active, built without looking at its signals.
void prepare(SelectionModel &model, const PhotoIds &ids, PhotoId active)
{
    // The ids must hold no 0 and no repeats, and active must be one of them, or 0 for an empty
    // list. Otherwise setSelection changes them and the checks below fail: {5, 7, 5} would come
    // back as {5, 7}.
    model.setSelection(ids, active);
    // A failed check here marks the test as failed but returns only from this helper; the calling
    // test goes on.
    QCOMPARE(model.selectedIds(), ids);
    QCOMPARE(model.active(), active);
}

} // namespace

// Most tests come in pairs: a _data function lists start states and expected results, and the
// function of the same name runs once per row on a new model, so no state passes between rows.
// Where signals are compared, the expected order is selection, then active, then changed, with the
// first two present only if that part really changed.
class SelectionModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first two columns are the state before the call, the next two its arguments, and the
    // last three the expected outcome.
    void setSelection_data()
    {
        QTest::addColumn<PhotoIds>("before");
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<PhotoIds>("ids");
        QTest::addColumn<PhotoId>("activeAsked");
        QTest::addColumn<PhotoIds>("selected");
        QTest::addColumn<PhotoId>("active");
        QTest::addColumn<QStringList>("signals");

        // From {5, 0, 7, 5} the 0 and the second 5 go, which leaves {5, 7}. The photo asked for,
        // 9, isn't among them, so 5 becomes active, and as the active photo was 0 before, that is
        // signalled as well.
        QTest::newRow("zeros and repeats drop out, unknown active falls to the first")
            << PhotoIds{} << PhotoId(0) << PhotoIds{5, 0, 7, 5} << PhotoId(9) << PhotoIds{5, 7}
            << PhotoId(5) << QStringList{"selection", "active 5", "changed"};
        // Order is part of the selection, so a new order counts as a change. The active photo is
        // still 5, so no active signal comes.
        QTest::newRow("same ids in another order")
            << PhotoIds{5, 7} << PhotoId(5) << PhotoIds{7, 5} << PhotoId(5) << PhotoIds{7, 5}
            << PhotoId(5) << QStringList{"selection", "changed"};
        // A call that changes nothing must stay silent, without even the general changed signal.
        QTest::newRow("same list and active: nothing")
            << PhotoIds{5, 7} << PhotoId(5) << PhotoIds{5, 7} << PhotoId(5) << PhotoIds{5, 7}
            << PhotoId(5) << QStringList{};
        // The list is the same, so the selection signal is left out and listeners to it have
        // nothing to redo.
        QTest::newRow("only the active photo moves")
            << PhotoIds{5, 7} << PhotoId(5) << PhotoIds{5, 7} << PhotoId(7) << PhotoIds{5, 7}
            << PhotoId(7) << QStringList{"active 7", "changed"};
        // Both zeros drop out and leave an empty list. The 7 asked for can't stay active without
        // being selected, so active falls to 0.
        QTest::newRow("emptied: active becomes 0")
            << PhotoIds{5, 7} << PhotoId(7) << PhotoIds{0, 0} << PhotoId(7) << PhotoIds{}
            << PhotoId(0) << QStringList{"selection", "active 0", "changed"};
    }

    void setSelection()
    {
        QFETCH(PhotoIds, before);
        QFETCH(PhotoId, beforeActive);
        QFETCH(PhotoIds, ids);
        QFETCH(PhotoId, activeAsked);
        QFETCH(PhotoIds, selected);
        QFETCH(PhotoId, active);
        // The name "signals" needs a build with QT_NO_KEYWORDS; with Qt's keyword macros on, it
        // would be replaced by an access specifier.
        QFETCH(QStringList, signals);

        SelectionModel model;
        prepare(model, before, beforeActive);
        SelectionLog log(&model);
        model.setSelection(ids, activeAsked);
        QCOMPARE(model.selectedIds(), selected);
        QCOMPARE(model.active(), active);
        QCOMPARE(model.count(), int(selected.size()));
        QCOMPARE(log.log, signals);
        // Membership is asked for separately from the list, so the two views of the selection are
        // checked against each other.
        for (PhotoId id : selected)
            QVERIFY(model.isSelected(id));
        // 0 stands for "no photo" and must not count as selected, even in the rows that pass it
        // in.
        QVERIFY(!model.isSelected(0));
    }

    void toggle_data()
    {
        QTest::addColumn<PhotoIds>("before");
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<PhotoId>("id");
        QTest::addColumn<PhotoIds>("selected");
        QTest::addColumn<PhotoId>("active");

        // The active photo stood at index 1. Once 7 is gone, index 1 holds 9, which becomes
        // active.
        QTest::newRow("active in the middle: the next one takes over")
            << PhotoIds{3, 7, 9} << PhotoId(7) << PhotoId(7) << PhotoIds{3, 9} << PhotoId(9);
        // Index 2 no longer exists after the removal, so the choice falls back to the new last
        // index, 1, which holds 9.
        QTest::newRow("active at the end: the new last one takes over")
            << PhotoIds{3, 9, 7} << PhotoId(7) << PhotoId(7) << PhotoIds{3, 9} << PhotoId(9);
        // Removing 3 moves 7 from index 1 to index 0. The active photo is followed by its id, not
        // by its position.
        QTest::newRow("inactive one leaves, active stays")
            << PhotoIds{3, 7, 9} << PhotoId(7) << PhotoId(3) << PhotoIds{7, 9} << PhotoId(7);
        QTest::newRow("the only one: empty")
            << PhotoIds{7} << PhotoId(7) << PhotoId(7) << PhotoIds{} << PhotoId(0);
        // The new photo goes to the end whatever its id, so 4 comes after 9, and it takes over as
        // active from 3.
        QTest::newRow("unselected joins at the end, active")
            << PhotoIds{3, 9} << PhotoId(3) << PhotoId(4) << PhotoIds{3, 9, 4} << PhotoId(4);
        QTest::newRow("0 does nothing")
            << PhotoIds{3, 9} << PhotoId(3) << PhotoId(0) << PhotoIds{3, 9} << PhotoId(3);
    }

    void toggle()
    {
        QFETCH(PhotoIds, before);
        QFETCH(PhotoId, beforeActive);
        QFETCH(PhotoId, id);
        QFETCH(PhotoIds, selected);
        QFETCH(PhotoId, active);
        SelectionModel model;
        prepare(model, before, beforeActive);
        model.toggle(id);
        QCOMPARE(model.selectedIds(), selected);
        QCOMPARE(model.active(), active);
    }

    // The first column names the method to call. Methods that take a single photo get it as the
    // first entry of the argument list.
    void simpleChanges_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<PhotoIds>("argument");
        QTest::addColumn<PhotoIds>("selected");
        QTest::addColumn<PhotoId>("active");
        QTest::addColumn<QStringList>("signals");

        // The model starts as [3, 7, 9] with 7 active.
        QTest::newRow("clear") << "clear" << PhotoIds{} << PhotoIds{} << PhotoId(0)
                               << QStringList{"selection", "active 0", "changed"};
        // 9 was already selected, yet the others leave and the active photo moves from 7 to 9, so
        // both parts are signalled.
        QTest::newRow("select collapses onto one") << "select" << PhotoIds{9} << PhotoIds{9} << PhotoId(9)
                                                   << QStringList{"selection", "active 9", "changed"};
        QTest::newRow("select 0 clears") << "select" << PhotoIds{0} << PhotoIds{} << PhotoId(0)
                                         << QStringList{"selection", "active 0", "changed"};
        // 7 stays active although 1 now stands first. The first entry is the fallback for an
        // active photo that isn't listed.
        QTest::newRow("selectAll keeps the active photo when listed")
            << "selectAll" << PhotoIds{1, 7, 2} << PhotoIds{1, 7, 2} << PhotoId(7)
            << QStringList{"selection", "changed"};
        QTest::newRow("selectAll without the active photo: first becomes active")
            << "selectAll" << PhotoIds{1, 2} << PhotoIds{1, 2} << PhotoId(1)
            << QStringList{"selection", "active 1", "changed"};
        // The list stays {3, 7, 9}, so the selection signal is missing from the expected ones.
        QTest::newRow("setActive of a selected photo moves only the active one")
            << "setActive" << PhotoIds{3} << PhotoIds{3, 7, 9} << PhotoId(3)
            << QStringList{"active 3", "changed"};
        // The active photo has to be part of the selection, so 4 replaces the whole list instead
        // of becoming active beside it.
        QTest::newRow("setActive of an unselected photo selects it alone")
            << "setActive" << PhotoIds{4} << PhotoIds{4} << PhotoId(4)
            << QStringList{"selection", "active 4", "changed"};
        QTest::newRow("setActive 0 does nothing")
            << "setActive" << PhotoIds{0} << PhotoIds{3, 7, 9} << PhotoId(7) << QStringList{};
    }

    void simpleChanges()
    {
        QFETCH(QString, call);
        QFETCH(PhotoIds, argument);
        QFETCH(PhotoIds, selected);
        QFETCH(PhotoId, active);
        QFETCH(QStringList, signals);
        SelectionModel model;
        prepare(model, {3, 7, 9}, 7);
        SelectionLog log(&model);
        // A new row must use one of these four names, as another name would call nothing. Rows for
        // select and setActive need at least one id, because first() must not be used on an empty
        // list; clear ignores the argument.
        if (call == QLatin1String("clear"))
            model.clear();
        else if (call == QLatin1String("select"))
            model.select(argument.first());
        else if (call == QLatin1String("selectAll"))
            model.selectAll(argument);
        else if (call == QLatin1String("setActive"))
            model.setActive(argument.first());
        QCOMPARE(model.selectedIds(), selected);
        QCOMPARE(model.active(), active);
        QCOMPARE(log.log, signals);
    }

    // The rows share the display order 1 to 5, which the test passes in. A range runs from the
    // active photo to the given id, both included.
    void selectRange_data()
    {
        QTest::addColumn<PhotoIds>("before");
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<PhotoId>("id");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<PhotoIds>("selected");
        QTest::addColumn<PhotoId>("active");

        QTest::newRow("forward from the active photo")
            << PhotoIds{2} << PhotoId(2) << PhotoId(4) << false << PhotoIds{2, 3, 4} << PhotoId(4);
        // The range is stored in display order, 2, 3, 4, even when it is drawn backward; the photo
        // asked for, 2, becomes active.
        QTest::newRow("backward from the active photo")
            << PhotoIds{4} << PhotoId(4) << PhotoId(2) << false << PhotoIds{2, 3, 4} << PhotoId(2);
        // The range from 3 to 5 is 3, 4, 5. The old selection {5} stays in front and 5 isn't added
        // twice, which gives {5, 3, 4}.
        QTest::newRow("extend keeps the selection in front")
            << PhotoIds{5} << PhotoId(5) << PhotoId(3) << true << PhotoIds{5, 3, 4} << PhotoId(3);
        QTest::newRow("no active photo: the range is id alone")
            << PhotoIds{} << PhotoId(0) << PhotoId(3) << false << PhotoIds{3} << PhotoId(3);
        // 8 has no place in the order, so there is no start for a range. Extending still keeps 8
        // and adds 3 behind it.
        QTest::newRow("active photo outside the order: the range is id alone")
            << PhotoIds{8} << PhotoId(8) << PhotoId(3) << true << PhotoIds{8, 3} << PhotoId(3);
        // Neither the selection nor the active photo may move to an id that the order doesn't
        // hold.
        QTest::newRow("id outside the order changes nothing")
            << PhotoIds{2} << PhotoId(2) << PhotoId(9) << false << PhotoIds{2} << PhotoId(2);
    }

    void selectRange()
    {
        QFETCH(PhotoIds, before);
        QFETCH(PhotoId, beforeActive);
        QFETCH(PhotoId, id);
        QFETCH(bool, extend);
        QFETCH(PhotoIds, selected);
        QFETCH(PhotoId, active);
        SelectionModel model;
        prepare(model, before, beforeActive);
        model.selectRange({1, 2, 3, 4, 5}, id, extend);
        QCOMPARE(model.selectedIds(), selected);
        QCOMPARE(model.active(), active);
    }

    // The step starts from the active photo's place in the given order, not from the selection.
    // The return value is the photo stepped to, or 0 if there was no step.
    void stepInOrder_data()
    {
        QTest::addColumn<PhotoIds>("before");
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<PhotoIds>("order");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<PhotoId>("returned");
        QTest::addColumn<PhotoIds>("selected");

        QTest::newRow("next collapses onto the following photo")
            << PhotoIds{1, 2} << PhotoId(2) << PhotoIds{1, 2, 3} << true << PhotoId(3) << PhotoIds{3};
        // There is no wrap to the first photo, and a step that fails doesn't collapse the
        // selection either: {1, 3} stays.
        QTest::newRow("next at the last photo: 0, unchanged")
            << PhotoIds{1, 3} << PhotoId(3) << PhotoIds{1, 2, 3} << true << PhotoId(0) << PhotoIds{1, 3};
        QTest::newRow("next with the active photo outside the order: the first")
            << PhotoIds{8} << PhotoId(8) << PhotoIds{1, 2, 3} << true << PhotoId(1) << PhotoIds{1};
        // An empty order gives nothing to step to, so even a selected photo outside it is left
        // alone.
        QTest::newRow("next on an empty order: 0")
            << PhotoIds{8} << PhotoId(8) << PhotoIds{} << true << PhotoId(0) << PhotoIds{8};
        QTest::newRow("previous steps back")
            << PhotoIds{3} << PhotoId(3) << PhotoIds{1, 2, 3} << false << PhotoId(2) << PhotoIds{2};
        QTest::newRow("previous at the first photo: 0, unchanged")
            << PhotoIds{1} << PhotoId(1) << PhotoIds{1, 2, 3} << false << PhotoId(0) << PhotoIds{1};
        // Without a starting place both directions begin at the first photo, so "previous" doesn't
        // jump to the end.
        QTest::newRow("previous with nothing active: the first, not the last")
            << PhotoIds{} << PhotoId(0) << PhotoIds{1, 2, 3} << false << PhotoId(1) << PhotoIds{1};
    }

    void stepInOrder()
    {
        QFETCH(PhotoIds, before);
        QFETCH(PhotoId, beforeActive);
        QFETCH(PhotoIds, order);
        QFETCH(bool, forward);
        QFETCH(PhotoId, returned);
        QFETCH(PhotoIds, selected);
        SelectionModel model;
        prepare(model, before, beforeActive);
        // The conditional makes one call per row, so the state checked below is the result of a
        // single step.
        QCOMPARE(forward ? model.selectNext(order) : model.selectPrevious(order), returned);
        QCOMPARE(model.selectedIds(), selected);
    }

    // Unlike the steps through an order, these move the active photo inside the selection and
    // leave the selection as it is.
    void activateWithinSelection_data()
    {
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<PhotoId>("returned");
        QTest::addColumn<PhotoId>("active");

        // Selection order [9, 3, 7], not display order.
        QTest::newRow("next follows selection order") << PhotoId(9) << true << PhotoId(3) << PhotoId(3);
        // The 0 reports that there was no move; the active photo itself stays 7 and doesn't become
        // 0.
        QTest::newRow("next at the last: 0, no wrap") << PhotoId(7) << true << PhotoId(0) << PhotoId(7);
        QTest::newRow("previous steps back") << PhotoId(7) << false << PhotoId(3) << PhotoId(3);
        QTest::newRow("previous at the first: 0") << PhotoId(9) << false << PhotoId(0) << PhotoId(9);
    }

    void activateWithinSelection()
    {
        QFETCH(PhotoId, beforeActive);
        QFETCH(bool, forward);
        QFETCH(PhotoId, returned);
        QFETCH(PhotoId, active);
        SelectionModel model;
        prepare(model, {9, 3, 7}, beforeActive);
        QCOMPARE(forward ? model.activateNext() : model.activatePrevious(), returned);
        QCOMPARE(model.active(), active);
        // The inner parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        QCOMPARE(model.selectedIds(), (PhotoIds{9, 3, 7}));
    }

    // No signals may come either, since nothing changed.
    void activateOnEmptySelection()
    {
        SelectionModel model;
        SelectionLog log(&model);
        QCOMPARE(model.activateNext(), PhotoId(0));
        QCOMPARE(model.activatePrevious(), PhotoId(0));
        QVERIFY(log.log.isEmpty());
    }

    // Prune takes the listed ids out and retain takes out those not listed; "retain" picks the
    // call. The rule for a new active photo is the same for both.
    void pruneAndRetain_data()
    {
        QTest::addColumn<PhotoIds>("before");
        QTest::addColumn<PhotoId>("beforeActive");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<PhotoIds>("ids");
        QTest::addColumn<PhotoIds>("selected");
        QTest::addColumn<PhotoId>("active");

        QTest::newRow("prune the active middle photo: the next one")
            << PhotoIds{3, 7, 9} << PhotoId(7) << false << PhotoIds{7} << PhotoIds{3, 9} << PhotoId(9);
        QTest::newRow("prune the active last photo: the new last one")
            << PhotoIds{3, 9, 7} << PhotoId(7) << false << PhotoIds{7} << PhotoIds{3, 9} << PhotoId(9);
        // The next photo, 8, is leaving as well, so the choice has to skip it and land on 9. The
        // ids are given as {8, 7}, so the result can't rest on their being in selection order.
        QTest::newRow("prune the active and its follower: the one after both")
            << PhotoIds{3, 7, 8, 9} << PhotoId(7) << false << PhotoIds{8, 7} << PhotoIds{3, 9} << PhotoId(9);
        QTest::newRow("prune an inactive photo: active stays")
            << PhotoIds{3, 7, 9} << PhotoId(9) << false << PhotoIds{3} << PhotoIds{7, 9} << PhotoId(9);
        QTest::newRow("prune everything: empty")
            << PhotoIds{3, 7, 9} << PhotoId(7) << false << PhotoIds{9, 7, 3} << PhotoIds{} << PhotoId(0);
        // The list asks for {9, 3}, but the result keeps the model's own order, {3, 9}. As 7 isn't
        // listed it goes, and its follower 9 becomes active.
        QTest::newRow("retain keeps listed ids in selection order")
            << PhotoIds{3, 7, 9} << PhotoId(7) << true << PhotoIds{9, 3} << PhotoIds{3, 9} << PhotoId(9);
        // An empty list means "keep nothing", not "no filter".
        QTest::newRow("retain an empty list: empty")
            << PhotoIds{3, 7, 9} << PhotoId(7) << true << PhotoIds{} << PhotoIds{} << PhotoId(0);
    }

    void pruneAndRetain()
    {
        QFETCH(PhotoIds, before);
        QFETCH(PhotoId, beforeActive);
        QFETCH(bool, retain);
        QFETCH(PhotoIds, ids);
        QFETCH(PhotoIds, selected);
        QFETCH(PhotoId, active);
        SelectionModel model;
        prepare(model, before, beforeActive);
        if (retain)
            model.retain(ids);
        else
            model.prune(ids);
        QCOMPARE(model.selectedIds(), selected);
        QCOMPARE(model.active(), active);
    }

    void pruneOfUnselectedIdsEmitsNothing()
    {
        SelectionModel model;
        prepare(model, {3, 7}, 7);
        SelectionLog log(&model);
        // Three calls that take nothing out: ids that aren't selected, an empty list, and a retain
        // list that covers the whole selection. The extra 11 in that list must not be added.
        model.prune({1, 2});
        model.remove({});
        model.retain({3, 7, 11});
        QVERIFY(log.log.isEmpty());
        // A removal that does apply shows that remove works, so the silence above came from the
        // arguments.
        model.remove({3});
        QCOMPARE(model.selectedIds(), (PhotoIds{7}));
    }

    // With false the result is the active photo alone, with true the whole selection in selection
    // order. When nothing is selected both are empty lists, not a list holding 0.
    void targets()
    {
        SelectionModel model;
        QVERIFY(model.targets(false).isEmpty());
        QVERIFY(model.targets(true).isEmpty());
        prepare(model, {9, 3, 7}, 3);
        QCOMPARE(model.targets(false), (PhotoIds{3}));
        QCOMPARE(model.targets(true), (PhotoIds{9, 3, 7}));
    }
};

PK_TEST_CLASS(SelectionModelTest)
#include "tst_selectionmodel.moc"
