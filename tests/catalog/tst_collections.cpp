// Collections on a real catalog file: the tree of sets, regular and smart
// collections with its refusals, members and their custom order, undo of
// whole subtrees, the signals each write raises and the target collection.
#include "catalog/catalog.h"
#include "catalog/collectioncounts.h"
#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QSet>
#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

// Tests what the catalog does when collections are created, renamed, moved, deleted, filled,
// reordered and counted. Each test builds its own fixture, so ids, undo steps and signals start
// afresh. The usual path is to set up rows, note the tree, members or step count, attach a signal
// log, make one call, and then compare the stored rows, the undo text and the signals, often
// followed by an undo that must bring the noted state back. The log has to be attached after the
// setup, or the setup's own signals would be counted. Data rows name collections by words, which
// the test body turns into ids.
struct CollectionsFixture : CatalogFixture
{
    CollectionsFixture() { folder = addFolder(QStringLiteral("/photos")); }

    // Adds n photos to the fixture's folder in one call and returns their ids, which the tests
    // then index as p[0], p[1] and so on. The counter runs on across calls, so a second call gives
    // new file names instead of repeating p0.jpg in the same folder.
    PhotoIds add(int n)
    {
        QList<PhotoRecord> records;
        for (int i = 0; i < n; ++i) {
            PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(counter++);
            records << r;
        }
        return catalog->addPhotos(records);
    }
    // "photo:position" of every member, in custom order.
    QStringList members(CollectionId id)
    {
        // Read straight from the table rather than through the catalog, so a mistake in the
        // catalog's own reading cannot hide one in its writing. The photo id in the ordering
        // settles equal positions, which keeps the result stable.
        RawDb raw(path);
        QStringList result;
        for (const QVariantList &row :
             raw.rows(QStringLiteral("SELECT photo_id, position FROM collection_photos "
                                     "WHERE collection_id = ? ORDER BY position, photo_id"),
                      {id}))
            result << QStringLiteral("%1:%2").arg(row[0].toLongLong()).arg(row[1].toLongLong());
        return result;
    }
    // Every collection row as "id parent name kind", ordered by id.
    QStringList tree()
    {
        // Since the ids are part of each line, comparing two trees after an undo demands that
        // collections come back under their old ids, parents, names and kinds, not merely as equal
        // copies.
        RawDb raw(path);
        QStringList result;
        for (const QVariantList &row :
             raw.rows(QStringLiteral("SELECT id, parent_id, name, kind FROM collections ORDER BY id")))
            result << QStringLiteral("%1 %2 %3 %4")
                          .arg(row[0].toLongLong())
                          .arg(row[1].toLongLong())
                          .arg(row[2].toString())
                          .arg(row[3].toInt());
        return result;
    }
    // Compared before and after a call: one more means the write was recorded as a single step,
    // and no change means that nothing was recorded.
    int steps() const { return catalog->undoStack()->count(); }
    QString undoText() const { return catalog->undoStack()->undoText(); }

    qint64 folder = 0;
    // Makes every file name that add() builds within one fixture different from the others.
    int counter = 0;
};

// Ids of photos named by index into p ("0,2"), or literal ids in brackets
// ("[0]", "[-3]", "[999]").
PhotoIds pick(const PhotoIds &p, const QString &spec)
{
    PhotoIds ids;
    // Without this return, splitting an empty text would give one empty part, whose toInt() is 0,
    // and the result would hold p[0] instead of nothing.
    if (spec.isEmpty())
        return ids;
    for (const QString &part : spec.split(QLatin1Char(','))) {
        // Bracketed parts are taken literally: "[-3]" has four characters, so mid(1, 2) leaves
        // "-3". This lets a row pass ids that belong to no photo. A part without brackets must be
        // a valid index into p, as there is no range check.
        if (part.startsWith(QLatin1Char('[')))
            ids << part.mid(1, part.size() - 2).toLongLong();
        else
            ids << p[part.toInt()];
    }
    return ids;
}

} // namespace

class CollectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickCollectionIsListedAmongOthers()
    {
        CollectionsFixture f;
        const CollectionId zebra = f.catalog->createCollection(QStringLiteral("zebra"), 1, 0);
        const CollectionId apple = f.catalog->createCollection(QStringLiteral("Apple"), 0, 0);
        QVERIFY(zebra && apple);
        QStringList names;
        for (const CollectionRecord &r : f.catalog->collections())
            names << r.name;
        QCOMPARE(names, (QStringList{"Apple", "Quick Collection", "zebra"}));
        QCOMPARE(f.catalog->collection(f.catalog->quickCollectionId()).kind, CollectionKind::Quick);
        // An id without a row gives the default record, recognised by id 0, and not an error the
        // caller has to handle.
        QCOMPARE(f.catalog->collection(999).id, 0);
    }

    // An empty message marks a row that must succeed, and then the undo column holds the expected
    // step name. The parent is a word because the real ids exist only once create() has built its
    // fixture.
    void create_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("undo");

        // The step name depends on the kind: 0 gives "Collection Set", 1 gives "Collection" and 2
        // gives "Smart Collection". It quotes the trimmed name.
        QTest::newRow("set at the top, name trimmed")
            << "  Trips " << 0 << "none" << "" << "Create Collection Set \"Trips\"";
        QTest::newRow("regular inside a set") << "Beach" << 1 << "set" << "" << "Create Collection \"Beach\"";
        QTest::newRow("smart inside a set") << "Best" << 2 << "set" << "" << "Create Smart Collection \"Best\"";
        // Names must be unique only among collections with the same parent. "Taken" exists at the
        // top level, so using it inside the set is fine.
        QTest::newRow("same name as a collection under another parent")
            << "Taken" << 1 << "set" << "" << "Create Collection \"Taken\"";
        // Consists of blanks and a tab, so nothing is left after trimming and it is refused just
        // like the empty name.
        QTest::newRow("blank name") << " \t " << 1 << "none" << "A collection needs a name." << "";
        QTest::newRow("empty name") << "" << 0 << "none" << "A collection needs a name." << "";
        QTest::newRow("a second Quick Collection")
            << "Quick 2" << 3 << "none" << "A catalog has exactly one Quick Collection." << "";
        QTest::newRow("parent that does not exist")
            << "x" << 1 << "absent" << "The collection set does not exist." << "";
        QTest::newRow("parent id below 1") << "x" << 1 << "negative" << "The collection set does not exist." << "";
        QTest::newRow("parent is a regular collection")
            << "x" << 1 << "regular" << "Collections can only be put inside a collection set." << "";
        QTest::newRow("parent is a smart collection")
            << "x" << 0 << "smart" << "Collections can only be put inside a collection set." << "";
        QTest::newRow("parent is the Quick Collection")
            << "x" << 1 << "quick" << "Collections can only be put inside a collection set." << "";
        // The check ignores letter case, so "TAKEN" clashes with "Taken". The message repeats the
        // name as the caller wrote it, not as it is stored.
        QTest::newRow("name differing only in case")
            << "TAKEN" << 1 << "none" << "A collection named \"TAKEN\" already exists there." << "";
        // The Quick Collection takes part in the check as a top-level neighbour, although the
        // catalog made it by itself.
        QTest::newRow("quick collection's name in other case")
            << "quick collection" << 1 << "none"
            << "A collection named \"quick collection\" already exists there." << "";
    }

    void create()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, parent);
        QFETCH(QString, message);
        QFETCH(QString, undo);
        CollectionsFixture f;
        const CollectionId set = f.catalog->createCollection(QStringLiteral("Set"), 0, 0);
        // Serves two purposes: the regular collection that cannot act as a parent, and the
        // existing name for the clash rows.
        const CollectionId regular = f.catalog->createCollection(QStringLiteral("Taken"), 1, 0);
        const CollectionId smart = f.catalog->createSmartCollection(QStringLiteral("Smart"), RuleGroup(), 0);
        QVERIFY(set && regular && smart);
        // The key "none" maps to 0, the top level. 999 is an id that no row has, and -1 is below
        // the range of valid ids; both must give the same message.
        const QHash<QString, CollectionId> parents{{"none", 0},      {"set", set},
                                                   {"regular", regular}, {"smart", smart},
                                                   {"quick", f.catalog->quickCollectionId()},
                                                   {"absent", 999},   {"negative", -1}};
        const QStringList before = f.tree();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        const CollectionId id = f.catalog->createCollection(name, kind, parents.value(parent));
        // A refused call must leave no trace: it returns 0, sets the message, and leaves the
        // table, the undo stack and the signals as they were.
        if (!message.isEmpty()) {
            QCOMPARE(id, 0);
            QCOMPARE(f.catalog->lastError(), message);
            QCOMPARE(f.tree(), before);
            QCOMPARE(f.steps(), steps);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        QVERIFY(id > 0);
        const CollectionRecord record = f.catalog->collection(id);
        QCOMPARE(record.name, name.trimmed());
        QCOMPARE(int(record.kind), kind);
        QCOMPARE(record.parentId, parents.value(parent));
        QCOMPARE(f.undoText(), undo);
        // take() also empties the log, so the check after the undo sees only the signal that the
        // undo itself raised.
        QCOMPARE(log.take(), QStringList{"collections"});
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.tree(), before);
        QCOMPARE(log.take(), QStringList{"collections"});
        QVERIFY(f.catalog->undoStack()->redo());
        // Looks the collection up by the id from before the undo, so redo has to insert the row
        // under that same id.
        QCOMPARE(f.catalog->collection(id).name, name.trimmed());
    }

    // A smart collection can be made in two ways, by kind 2 alone or together with rules. Both
    // must store text that reads back as a group.
    void storedRulesText_data()
    {
        QTest::addColumn<bool>("smartByKind");
        QTest::newRow("smart collection made by kind has an empty group") << true;
        QTest::newRow("smart collection made with rules keeps them") << false;
    }

    void storedRulesText()
    {
        QFETCH(bool, smartByKind);
        CollectionsFixture f;
        RuleGroup rules;
        // In the by-kind case the group stays as constructed, so the same comparisons below hold
        // for both rows without a second branch.
        if (!smartByKind) {
            rules.match = MatchMode::Any;
            rules.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 3);
        }
        const CollectionId id = smartByKind
                                    ? f.catalog->createCollection(QStringLiteral("s"), 2, 0)
                                    : f.catalog->createSmartCollection(QStringLiteral("s"), rules, 0);
        const CollectionId regular = f.catalog->createCollection(QStringLiteral("r"), 1, 0);
        RawDb raw(f.path);
        // Compares the stored text itself. A smart collection made by kind holds the text of an
        // empty group, unlike the regular one checked next, which has no rules text at all.
        QCOMPARE(raw.value(QStringLiteral("SELECT rules FROM collections WHERE id = ?"), {id}).toString(),
                 QString::fromUtf8(rules.toCompactJson()));
        QCOMPARE(raw.value(QStringLiteral("SELECT rules FROM collections WHERE id = ?"), {regular}).toString(),
                 QString(""));
        QVERIFY(f.catalog->collection(id).rules == rules);
    }

    void editSmartCollection()
    {
        CollectionsFixture f;
        RuleGroup rules;
        rules.addRule(FilterField::Rating, FilterOp::Equals, 5);
        const CollectionId smart = f.catalog->createSmartCollection(QStringLiteral("Fives"), rules, 0);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        // Setting the rules that are already stored succeeds but counts as no change, so there is
        // neither an undo step nor a signal.
        QVERIFY(f.catalog->setSmartCollectionRules(smart, rules));
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());

        RuleGroup fours;
        fours.addRule(FilterField::Rating, FilterOp::Equals, 4);
        QVERIFY(f.catalog->setSmartCollectionRules(smart, fours));
        QCOMPARE(f.undoText(), QStringLiteral("Edit Smart Collection \"Fives\""));
        // A real edit raises two signals in this order: the list of collections changed, and the
        // content of this collection changed, because other photos may match now. Undo has to
        // raise the same pair.
        QCOMPARE(log.take(), (QStringList{"collections", QStringLiteral("content %1").arg(smart)}));
        QVERIFY(f.catalog->collection(smart).rules == fours);
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(f.catalog->collection(smart).rules == rules);
        QCOMPARE(log.take(), (QStringList{"collections", QStringLiteral("content %1").arg(smart)}));
    }

    // In contrast to rename and delete, a missing collection gets no message of its own here; all
    // five rows expect the same text.
    void editSmartCollectionRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("regular collection") << "regular";
        QTest::newRow("collection set") << "set";
        QTest::newRow("Quick Collection") << "quick";
        QTest::newRow("absent id") << "absent";
        QTest::newRow("id 0") << "zero";
    }

    void editSmartCollectionRefusals()
    {
        QFETCH(QString, which);
        CollectionsFixture f;
        const QHash<QString, CollectionId> ids{
            {"regular", f.catalog->createCollection(QStringLiteral("r"), 1, 0)},
            {"set", f.catalog->createCollection(QStringLiteral("s"), 0, 0)},
            {"quick", f.catalog->quickCollectionId()},
            {"absent", 999},
            {"zero", 0}};
        RuleGroup rules;
        rules.addRule(FilterField::Flag, FilterOp::Equals, 1);
        QVERIFY(!f.catalog->setSmartCollectionRules(ids.value(which), rules));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The collection is not a smart collection."));
    }

    // The stored column is the name that must be read back after the call, whether it worked or
    // not. It is empty for ids without a row, since the default record has no name. The step
    // column tells whether anything was written.
    void rename_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("step");

        QTest::newRow("new name, trimmed") << "a" << " Alps " << "" << "Alps" << true;
        // The clash check has to leave out the collection being renamed; otherwise "BEACH" would
        // collide with its own stored "Beach".
        QTest::newRow("own name in other letter case") << "a" << "BEACH" << "" << "BEACH" << true;
        QTest::newRow("own name exactly writes nothing") << "a" << "Beach" << "" << "Beach" << false;
        // The name is trimmed before it is compared with the stored one, so "  Beach " is no
        // change and must add no undo step.
        QTest::newRow("own name with blanks around writes nothing") << "a" << "  Beach " << "" << "Beach" << false;
        QTest::newRow("sibling's name in other case")
            << "a" << "city" << "A collection named \"city\" already exists there." << "Beach" << false;
        // "Inner" exists only inside the set, and Beach lies at the top level, so the two do not
        // meet.
        QTest::newRow("name of a collection elsewhere") << "a" << "Inner" << "" << "Inner" << true;
        QTest::newRow("blank name") << "a" << "   " << "A collection needs a name." << "Beach" << false;
        QTest::newRow("Quick Collection")
            << "quick" << "Mine" << "The Quick Collection cannot be renamed." << "Quick Collection" << false;
        QTest::newRow("absent id") << "absent" << "x" << "The collection does not exist." << "" << false;
        QTest::newRow("id below 1") << "negative" << "x" << "The collection does not exist." << "" << false;
    }

    void rename()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, step);
        CollectionsFixture f;
        const CollectionId set = f.catalog->createCollection(QStringLiteral("Set"), 0, 0);
        const CollectionId beach = f.catalog->createCollection(QStringLiteral("Beach"), 1, 0);
        // This and the next collection exist only as names to run into: City shares Beach's
        // parent, Inner does not.
        QVERIFY(f.catalog->createCollection(QStringLiteral("City"), 1, 0));
        QVERIFY(f.catalog->createCollection(QStringLiteral("Inner"), 1, set));
        const QHash<QString, CollectionId> ids{
            {"a", beach}, {"quick", f.catalog->quickCollectionId()}, {"absent", 999}, {"negative", -4}};
        const CollectionId id = ids.value(which);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QCOMPARE(f.catalog->renameCollection(id, name), message.isEmpty());
        // The message is looked at only after a refusal. The rows that succeed say nothing about
        // what lastError() holds.
        if (!message.isEmpty())
            QCOMPARE(f.catalog->lastError(), message);
        QCOMPARE(f.catalog->collection(id).name, stored);
        QCOMPARE(f.steps(), steps + (step ? 1 : 0));
        QCOMPARE(log.lines, step ? QStringList{"collections"} : QStringList());
        if (step) {
            // The step is named after the old name, so a rename to "Alps" still reads "Beach" in
            // the undo text.
            QCOMPARE(f.undoText(), QStringLiteral("Rename Collection \"Beach\""));
            QVERIFY(f.catalog->undoStack()->undo());
            QCOMPARE(f.catalog->collection(id).name, QStringLiteral("Beach"));
        }
    }

    // The words refer to the tree built in move(): Outer holds Inner and Leaf, Inner holds
    // Deepest, and Loose, Smart and a second "leaf" lie at the top. A row with an empty message
    // but no step is a move that succeeds without writing.
    void move_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("step");

        QTest::newRow("collection into a set") << "loose" << "outer" << "" << true;
        QTest::newRow("set with its subtree to the top") << "inner" << "top" << "" << true;
        // Moving to the present parent is accepted and does nothing. It must not be refused
        // because the collection's own name is already taken there.
        QTest::newRow("to the parent it already has") << "inner" << "outer" << "" << false;
        QTest::newRow("set into itself") << "outer" << "outer" << "A collection set cannot be moved into itself." << false;
        QTest::newRow("set into its child") << "outer" << "inner" << "A collection set cannot be moved into itself." << false;
        // Looking at the direct parent of the target is not enough: Deepest lies below Inner,
        // which lies below Outer. Accepting the move would cut the three off from the top in a
        // ring.
        QTest::newRow("set into its grandchild")
            << "outer" << "deepest" << "A collection set cannot be moved into itself." << false;
        // The target is the collection itself, but as it is no set, the message about the kind of
        // the target is expected, not the one about moving into itself.
        QTest::newRow("regular collection as its own parent")
            << "loose" << "loose" << "Collections can only be put inside a collection set." << false;
        QTest::newRow("into a regular collection")
            << "inner" << "leaf" << "Collections can only be put inside a collection set." << false;
        QTest::newRow("into a smart collection")
            << "loose" << "smart" << "Collections can only be put inside a collection set." << false;
        QTest::newRow("into the Quick Collection")
            << "loose" << "quick" << "Collections can only be put inside a collection set." << false;
        QTest::newRow("into an absent set") << "loose" << "absent" << "The collection set does not exist." << false;
        QTest::newRow("into a parent id below 1") << "loose" << "negative" << "The collection set does not exist." << false;
        // The moved collection is called "leaf" and Outer already holds "Leaf". The message quotes
        // the name of the one being moved.
        QTest::newRow("name taken in the target set, other case")
            << "clash" << "outer" << "A collection named \"leaf\" already exists there." << false;
        QTest::newRow("Quick Collection") << "quick" << "outer" << "The Quick Collection cannot be moved." << false;
        QTest::newRow("absent collection") << "absent" << "top" << "The collection does not exist." << false;
    }

    void move()
    {
        QFETCH(QString, moved);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(bool, step);
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        QHash<QString, CollectionId> ids{{"top", 0}, {"quick", c.quickCollectionId()}, {"absent", 999}, {"negative", -2}};
        // The order of these lines matters. Each parent is read from the table, and a key that is
        // not there yet would give 0 and silently put the child at the top level.
        ids["outer"] = c.createCollection(QStringLiteral("Outer"), 0, 0);
        ids["inner"] = c.createCollection(QStringLiteral("Inner"), 0, ids["outer"]);
        ids["deepest"] = c.createCollection(QStringLiteral("Deepest"), 0, ids["inner"]);
        ids["leaf"] = c.createCollection(QStringLiteral("Leaf"), 1, ids["outer"]);
        ids["loose"] = c.createCollection(QStringLiteral("Loose"), 1, 0);
        ids["smart"] = c.createSmartCollection(QStringLiteral("Smart"), RuleGroup(), 0);
        ids["clash"] = c.createCollection(QStringLiteral("leaf"), 1, 0);
        const QStringList before = f.tree();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QCOMPARE(c.moveCollection(ids.value(moved), ids.value(target)), message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(c.lastError(), message);
        QCOMPARE(f.steps(), steps + (step ? 1 : 0));
        // Covers both refusals and moves that change nothing; in either case the tree and the log
        // must be untouched.
        if (!step) {
            QCOMPARE(f.tree(), before);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        QCOMPARE(c.collection(ids.value(moved)).parentId, ids.value(target));
        // The name can be read after the move because moving changes only the parent.
        QCOMPARE(f.undoText(), QStringLiteral("Move Collection \"%1\"").arg(c.collection(ids.value(moved)).name));
        QCOMPARE(log.take(), QStringList{"collections"});
        QVERIFY(c.undoStack()->undo());
        QCOMPARE(f.tree(), before);
    }

    void deleteSetRestoresSubtreeOnUndo()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(4);
        const CollectionId outer = c.createCollection(QStringLiteral("Outer"), 0, 0);
        const CollectionId inner = c.createCollection(QStringLiteral("Inner"), 0, outer);
        const CollectionId a = c.createCollection(QStringLiteral("A"), 1, inner);
        const CollectionId b = c.createCollection(QStringLiteral("B"), 1, outer);
        const CollectionId kept = c.createCollection(QStringLiteral("Kept"), 1, 0);
        // Added against the order of the ids, so A holds p[2] at 0 and p[0] at 1. An undo that
        // restored the members by id would be noticed.
        QVERIFY(c.addToCollection(a, {p[2], p[0]}));
        QVERIFY(c.addToCollection(b, {p[1], p[3]}));
        QVERIFY(c.addToCollection(kept, {p[0]}));
        // Leaves B with p[3] alone at position 1. The undo must bring back position 1 and not
        // number the members anew from 0.
        QVERIFY(c.removeFromCollection(b, {p[1]}));
        const QStringList treeBefore = f.tree();
        const QStringList membersA = f.members(a);
        const QStringList membersB = f.members(b);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QVERIFY(c.deleteCollection(outer));
        QCOMPARE(f.undoText(), QStringLiteral("Delete Collection \"Outer\""));
        // Four collections and their members go in a single step, so one undo is enough to bring
        // back all of them.
        QCOMPARE(f.steps(), steps + 1);
        // Deleting reports only that the list changed; no content signal follows for the
        // collections that are gone.
        QCOMPARE(log.take(), QStringList{"collections"});
        for (CollectionId gone : {outer, inner, a, b})
            QCOMPARE(c.collection(gone).id, 0);
        QVERIFY(f.members(a).isEmpty());
        QVERIFY(f.members(b).isEmpty());
        // p[0] was also a member of A. Losing that membership must not touch its place in a
        // collection outside the deleted set.
        QCOMPARE(f.members(kept), QStringList{QStringLiteral("%1:0").arg(p[0])});
        // Only memberships are deleted; the four photos themselves stay in the catalog.
        QCOMPARE(c.photoCount(), 4);

        QVERIFY(c.undoStack()->undo());
        QCOMPARE(f.tree(), treeBefore);
        QCOMPARE(f.members(a), membersA);
        QCOMPARE(f.members(b), membersB);
        QCOMPARE(log.take(), QStringList{"collections"});
        QVERIFY(c.undoStack()->redo());
        // Inner was never named in the call, so this shows that redo removes the whole subtree
        // again and not just its root.
        QCOMPARE(c.collection(inner).id, 0);
    }

    // Id 0 stands for the top level where a parent is asked for, but it is no collection and
    // cannot be deleted.
    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("Quick Collection") << "quick" << "The Quick Collection cannot be deleted.";
        QTest::newRow("absent id") << "absent" << "The collection does not exist.";
        QTest::newRow("id 0") << "zero" << "The collection does not exist.";
    }

    void deleteRefusals()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        CollectionsFixture f;
        const CollectionId id = which == QLatin1String("quick") ? f.catalog->quickCollectionId()
                                : which == QLatin1String("absent") ? 999 : 0;
        const QStringList before = f.tree();
        QVERIFY(!f.catalog->deleteCollection(id));
        QCOMPARE(f.catalog->lastError(), message);
        QCOMPARE(f.tree(), before);
    }

    // The first and second columns are photo lists in the form pick() reads. Expected members are
    // written as "index:position", with the index pointing into the photos of the test, not at
    // their ids.
    void addPhotos_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("undo");

        // Photo 2 takes position 0 and photo 0 position 1; the second mention of photo 2 is
        // dropped. The step therefore speaks of 2 photos although three ids were passed.
        QTest::newRow("repeats keep the first place")
            << false << "" << "2,0,2" << "2:0 0:1" << "Add 2 Photos to Collection \"Trip\"";
        // The undo text has its own wording for the Quick Collection, without quotes, and uses the
        // singular for one photo.
        QTest::newRow("one photo into the Quick Collection")
            << true << "" << "1" << "1:0" << "Add 1 Photo to Quick Collection";
        // Photo 0 is a member already, and 999, 0 and -1 are no photos. Only photo 3 is new, and
        // it gets position 1; the skipped ids use up no positions.
        QTest::newRow("members, non-photos and ids below 1 are skipped")
            << false << "0" << "0,[999],[0],[-1],3" << "0:0 3:1" << "Add 1 Photo to Collection \"Trip\"";
        QTest::newRow("positions continue after the last one")
            << false << "0,1" << "2,3" << "0:0 1:1 2:2 3:3" << "Add 2 Photos to Collection \"Trip\"";
    }

    void addPhotos()
    {
        QFETCH(bool, quick);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        QFETCH(QString, undo);
        CollectionsFixture f;
        const PhotoIds p = f.add(4);
        const CollectionId id = quick ? f.catalog->quickCollectionId()
                                      : f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        // In rows with an empty first list this call adds nothing and must still succeed.
        QVERIFY(f.catalog->addToCollection(id, pick(p, first)));
        const QStringList before = f.members(id);
        SignalLog log(f.catalog.get());

        QVERIFY(f.catalog->addToCollection(id, pick(p, second)));
        // Turns each expected entry from an index into the real photo id, so "2:0" becomes the id
        // of p[2] followed by position 0.
        QStringList wanted;
        for (const QString &entry : expected.split(QLatin1Char(' '))) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            wanted << QStringLiteral("%1:%2").arg(p[parts[0].toInt()]).arg(parts[1]);
        }
        QCOMPARE(f.members(id), wanted);
        QCOMPARE(f.undoText(), undo);
        // Adding photos raises only the content signal. The list signal belongs to changes of the
        // collections themselves.
        QCOMPARE(log.take(), QStringList{QStringLiteral("content %1").arg(id)});
        QCOMPARE(f.catalog->collection(id).photoCount, wanted.size());
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.members(id), before);
    }

    // A list without one new photo is not an error: the call returns true and leaves no step that
    // a user could undo without seeing an effect.
    void addingNothingNewWritesNothing()
    {
        CollectionsFixture f;
        const PhotoIds p = f.add(2);
        const CollectionId id = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(f.catalog->addToCollection(id, p));
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        // Two members in reverse order, then 0, a negative id and an id without a photo. Passing
        // members again must not reorder them either, as that would add a step.
        QVERIFY(f.catalog->addToCollection(id, {p[1], p[0], 0, -7, 12345}));
        QVERIFY(f.catalog->addToCollection(id, {}));
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());
    }

    // After the removal the members sit at positions 1 and 2. Taking the number of members as the
    // next position would give 2 and clash with p[2]; the highest position plus one gives 3.
    void addAfterRemovalTakesMaxPlusOne()
    {
        CollectionsFixture f;
        const PhotoIds p = f.add(4);
        const CollectionId id = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(f.catalog->addToCollection(id, {p[0], p[1], p[2]}));
        QVERIFY(f.catalog->removeFromCollection(id, {p[0]}));
        QVERIFY(f.catalog->addToCollection(id, {p[3]}));
        QCOMPARE(f.members(id), (QStringList{QStringLiteral("%1:1").arg(p[1]), QStringLiteral("%1:2").arg(p[2]),
                                             QStringLiteral("%1:3").arg(p[3])}));
    }

    // Sets and smart collections hold no photos of their own, so both get the same message, while
    // an id without a collection gets a different one.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("collection set") << "set" << "Photos cannot be added to a collection set or a smart collection.";
        QTest::newRow("smart collection") << "smart" << "Photos cannot be added to a collection set or a smart collection.";
        QTest::newRow("absent id") << "absent" << "The collection does not exist.";
        QTest::newRow("id below 1") << "negative" << "The collection does not exist.";
    }

    void addRefusals()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        CollectionsFixture f;
        const PhotoIds p = f.add(1);
        const QHash<QString, CollectionId> ids{
            {"set", f.catalog->createCollection(QStringLiteral("s"), 0, 0)},
            {"smart", f.catalog->createSmartCollection(QStringLiteral("m"), RuleGroup(), 0)},
            {"absent", 999},
            {"negative", -1}};
        QVERIFY(!f.catalog->addToCollection(ids.value(which), p));
        QCOMPARE(f.catalog->lastError(), message);
        RawDb raw(f.path);
        // Counts the whole table, so a row written under any collection id would be noticed.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM collection_photos")).toInt(), 0);
    }

    void removePhotos_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("undo");
        // The repeat of photo 0 and the literal id 0 do not count, hence 2 photos. The remaining
        // ones keep positions 1 and 3; removal does not close the gaps.
        QTest::newRow("two of four, gaps stay")
            << false << "0,2,[0],0" << "1:1 3:3" << "Remove 2 Photos from Collection \"Trip\"";
        QTest::newRow("one from the Quick Collection")
            << true << "3,[999]" << "0:0 1:1 2:2" << "Remove 1 Photo from Quick Collection";
    }

    void removePhotos()
    {
        QFETCH(bool, quick);
        QFETCH(QString, removed);
        QFETCH(QString, remaining);
        QFETCH(QString, undo);
        CollectionsFixture f;
        // One photo more than is added, so the total of 5 checked later covers both members and a
        // photo that never was one.
        const PhotoIds p = f.add(5);
        const CollectionId id = quick ? f.catalog->quickCollectionId()
                                      : f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(f.catalog->addToCollection(id, {p[0], p[1], p[2], p[3]}));
        const QStringList before = f.members(id);
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->removeFromCollection(id, pick(p, removed)));
        QStringList wanted;
        for (const QString &entry : remaining.split(QLatin1Char(' '))) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            wanted << QStringLiteral("%1:%2").arg(p[parts[0].toInt()]).arg(parts[1]);
        }
        QCOMPARE(f.members(id), wanted);
        QCOMPARE(f.undoText(), undo);
        QCOMPARE(log.take(), QStringList{QStringLiteral("content %1").arg(id)});
        // Removing from a collection must not remove the photos from the catalog.
        QCOMPARE(f.catalog->photoCount(), 5);
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.members(id), before);
    }

    // Removing is more lenient than adding: a collection set is accepted and simply has nothing to
    // remove. Only an id without a collection is refused.
    void removeWithoutMembersWritesNothing()
    {
        CollectionsFixture f;
        const PhotoIds p = f.add(2);
        const CollectionId set = f.catalog->createCollection(QStringLiteral("s"), 0, 0);
        const CollectionId trip = f.catalog->createCollection(QStringLiteral("t"), 1, 0);
        QVERIFY(f.catalog->addToCollection(trip, {p[0]}));
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->removeFromCollection(set, p));
        QVERIFY(f.catalog->removeFromCollection(trip, {p[1], 0}));
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());
        QVERIFY(!f.catalog->removeFromCollection(999, p));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The collection does not exist."));
    }

    void reorder_data()
    {
        // Members a, b, c, d at positions 0..3 unless "gaps" is set (0, 2, 5, 9).
        QTest::addColumn<QString>("moving");
        // An empty text means moving to the end. In the expected column an empty text means that
        // nothing is written, and the last column is the number of photos in the undo text, not
        // the number of rows changed.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("gaps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("moved");

        // Taking out d leaves a, b, c; putting it back ahead of b gives a, d, b, c. Three rows
        // change, but the step speaks of the one photo that was moved.
        QTest::newRow("d before b") << "d" << "b" << false << "adbc" << 1;
        QTest::newRow("a before b changes nothing") << "a" << "b" << false << "" << 0;
        // The moved photos land in the order in which the caller lists them, so c precedes a
        // although a came first before.
        QTest::newRow("c, a to the end in the caller's order") << "ca" << "" << false << "bdca" << 2;
        // b cannot mark the place because it moves itself, so the next member that stays, c, takes
        // over. With a and c staying, d and b go in ahead of c.
        QTest::newRow("before a member that moves: before the next that stays") << "db" << "b" << false << "adbc" << 2;
        // d moves and nothing after it stays, so both go to the end. That gives a, b, c, d again,
        // so nothing is written.
        QTest::newRow("before a moved member with none after: to the end") << "cd" << "d" << false << "" << 0;
        QTest::newRow("before a photo that is not a member: to the end") << "a" << "x" << false << "bcda" << 1;
        // The order remains a, b, c, d, but the positions 0, 2, 5, 9 become 0, 1, 2, 3. That is a
        // change to the rows and therefore needs an undo step.
        QTest::newRow("unchanged order still closes gaps") << "a" << "b" << true << "abcd" << 1;
        // Only d is a member, and its second mention is dropped, so the undo text counts one
        // photo.
        QTest::newRow("non-members and repeats among the moved are ignored") << "dxd" << "a" << false << "dabc" << 1;
        QTest::newRow("no member among the moved") << "x" << "a" << false << "" << 0;
    }

    void reorder()
    {
        QFETCH(QString, moving);
        QFETCH(QString, before);
        QFETCH(bool, gaps);
        QFETCH(QString, expected);
        QFETCH(int, moved);
        CollectionsFixture f;
        const PhotoIds p = f.add(5);
        const CollectionId id = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(f.catalog->addToCollection(id, {p[0], p[1], p[2], p[3]}));
        if (gaps) {
            // Written past the catalog, as its own methods would add undo steps. It has to happen
            // before the members and the step count are noted.
            RawDb raw(f.path);
            const int positions[4] = {0, 2, 5, 9};
            for (int i = 0; i < 4; ++i)
                QVERIFY(raw.exec(QStringLiteral("UPDATE collection_photos SET position = ? WHERE photo_id = ?"),
                                 {positions[i], p[i]}));
        }
        // Letters a..d name the members, x the photo outside the collection.
        const auto idOf = [&](QChar letter) { return letter == QLatin1Char('x') ? p[4] : p[letter.unicode() - 'a']; };
        PhotoIds ids;
        for (QChar letter : moving)
            ids << idOf(letter);
        // 0 is the value for "to the end". An x gives a real photo id that is no member, which
        // must lead to the same place.
        const PhotoId beforeId = before.isEmpty() ? 0 : idOf(before[0]);
        const QStringList original = f.members(id);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QVERIFY(f.catalog->reorderCollection(id, ids, beforeId));
        if (expected.isEmpty()) {
            QCOMPARE(f.members(id), original);
            QCOMPARE(f.steps(), steps);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        // Whatever the positions were before, a written order is numbered from 0 without gaps, so
        // the index in the text is also the position.
        QStringList wanted;
        for (qsizetype i = 0; i < expected.size(); ++i)
            wanted << QStringLiteral("%1:%2").arg(idOf(expected[i])).arg(i);
        QCOMPARE(f.members(id), wanted);
        QCOMPARE(f.steps(), steps + 1);
        QCOMPARE(f.undoText(), QStringLiteral("Reorder %1").arg(moved == 1 ? QStringLiteral("1 Photo")
                                                                            : QStringLiteral("%1 Photos").arg(moved)));
        QCOMPARE(log.take(), QStringList{QStringLiteral("content %1").arg(id)});
        QVERIFY(f.catalog->undoStack()->undo());
        // Undo restores the old positions themselves: in the row with gaps they must be 0, 2, 5, 9
        // again, not just the old order.
        QCOMPARE(f.members(id), original);
    }

    void reorderWritesOnlyChangedRows()
    {
        CollectionsFixture f;
        // Six photos at positions 0 to 5. Moving p[4] gives p[0], p[4], p[1], p[2], p[3], p[5], so
        // p[4] goes from 4 to 1 and the three after it each move up by one.
        const PhotoIds p = f.add(6);
        const CollectionId id = f.catalog->quickCollectionId();
        QVERIFY(f.catalog->addToCollection(id, p));
        // Moving the fifth before the second changes four rows; the first and
        // last keep their positions and are not recorded.
        QVERIFY(f.catalog->reorderCollection(id, {p[4]}, p[1]));
        QCOMPARE(f.undoText(), QStringLiteral("Reorder 1 Photo"));
        RawDb raw(f.path);
        // A mark on a row the reorder did not touch. If the step had recorded p[0] too, the undo
        // would overwrite the 77 with 0.
        QVERIFY(raw.exec(QStringLiteral("UPDATE collection_photos SET position = 77 WHERE photo_id = ?"), {p[0]}));
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(raw.value(QStringLiteral("SELECT position FROM collection_photos WHERE photo_id = ?"), {p[0]}).toInt(), 77);
        QCOMPARE(raw.value(QStringLiteral("SELECT position FROM collection_photos WHERE photo_id = ?"), {p[4]}).toInt(), 4);
    }

    // The rule is stated in one message for all rows, so a missing collection is reported the same
    // way as one of the wrong kind.
    void reorderRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("collection set") << "set";
        QTest::newRow("smart collection") << "smart";
        QTest::newRow("absent id") << "absent";
        QTest::newRow("id 0") << "zero";
    }

    void reorderRefusals()
    {
        QFETCH(QString, which);
        CollectionsFixture f;
        const PhotoIds p = f.add(2);
        const QHash<QString, CollectionId> ids{
            {"set", f.catalog->createCollection(QStringLiteral("s"), 0, 0)},
            {"smart", f.catalog->createSmartCollection(QStringLiteral("m"), RuleGroup(), 0)},
            {"absent", 999},
            {"zero", 0}};
        QVERIFY(!f.catalog->reorderCollection(ids.value(which), p, 0));
        QCOMPARE(f.catalog->lastError(),
                 QStringLiteral("Only a regular collection or the Quick Collection has a custom order."));
    }

    // The stored column says what is in the meta table. Anything that does not lead to an existing
    // regular collection or the Quick Collection must fall back to the Quick Collection instead of
    // failing.
    void targetCollection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no key") << "-" << "quick";
        QTest::newRow("regular collection") << "regular" << "regular";
        QTest::newRow("Quick Collection") << "quick" << "quick";
        QTest::newRow("a collection set") << "set" << "quick";
        QTest::newRow("a smart collection") << "smart" << "quick";
        QTest::newRow("a deleted collection") << "deleted" << "quick";
        QTest::newRow("not a number") << "text" << "quick";
        QTest::newRow("zero") << "zero" << "quick";
    }

    void targetCollection()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        QHash<QString, QString> texts{{"quick", QString::number(c.quickCollectionId())}, {"text", "twelve"}, {"zero", "0"}};
        QHash<QString, CollectionId> ids{{"quick", c.quickCollectionId()}};
        ids["regular"] = c.createCollection(QStringLiteral("r"), 1, 0);
        ids["set"] = c.createCollection(QStringLiteral("s"), 0, 0);
        ids["smart"] = c.createSmartCollection(QStringLiteral("m"), RuleGroup(), 0);
        ids["deleted"] = c.createCollection(QStringLiteral("d"), 1, 0);
        // Its id is kept and stored below, so the setting holds a well-formed number that no
        // longer has a collection.
        QVERIFY(c.deleteCollection(ids["deleted"]));
        for (const char *key : {"regular", "set", "smart", "deleted"})
            texts[key] = QString::number(ids[key]);
        if (stored != QLatin1String("-")) {
            RawDb raw(f.path);
            // Written directly because setTargetCollection() refuses most of these values; the
            // test is about reading a setting that has become unusable.
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES('target_collection', ?)"),
                             {texts.value(stored)}));
        }
        QCOMPARE(c.targetCollection(), ids.value(expected));
    }

    void setTargetCollection()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const CollectionId trip = c.createCollection(QStringLiteral("Trip"), 1, 0);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        QVERIFY(c.setTargetCollection(trip));
        QCOMPARE(c.targetCollection(), trip);
        // Choosing the target is reported as a change of the list but is no undoable step: the
        // undo text still names the creation of the collection.
        QCOMPARE(log.take(), QStringList{"collections"});
        QCOMPARE(f.steps(), steps);
        QCOMPARE(f.undoText(), QStringLiteral("Create Collection \"Trip\""));

        QVERIFY(c.deleteCollection(trip));
        // With its collection gone, the target falls back to the Quick Collection. After the undo
        // it is Trip again without being set a second time.
        QCOMPARE(c.targetCollection(), c.quickCollectionId());
        QVERIFY(c.undoStack()->undo());
        QCOMPARE(c.targetCollection(), trip);

        const CollectionId set = c.createCollection(QStringLiteral("Set"), 0, 0);
        const CollectionId smart = c.createSmartCollection(QStringLiteral("Smart"), RuleGroup(), 0);
        // The two numbers are converted so that all entries of the list have one type, which the
        // loop over a braced list needs. After each refusal the earlier target must still be in
        // force.
        for (CollectionId refused : {set, smart, CollectionId(999), CollectionId(0)}) {
            QVERIFY(!c.setTargetCollection(refused));
            QCOMPARE(c.lastError(),
                     QStringLiteral("Only a regular collection or the Quick Collection can be the target collection."));
            QCOMPARE(c.targetCollection(), trip);
        }
    }

    void photoCountAndMembership()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(5);
        const CollectionId set = c.createCollection(QStringLiteral("Set"), 0, 0);
        const CollectionId a = c.createCollection(QStringLiteral("A"), 1, set);
        const CollectionId b = c.createCollection(QStringLiteral("B"), 1, set);
        // A and B share p[1]. The set above them must count it once: p[0], p[1] and p[2] make 3,
        // not 4.
        QVERIFY(c.addToCollection(a, {p[0], p[1]}));
        QVERIFY(c.addToCollection(b, {p[1], p[2]}));
        QVERIFY(c.addToCollection(c.quickCollectionId(), {p[1]}));
        QVERIFY(c.setRating({p[3], p[4]}, 5));
        RuleGroup rules;
        rules.addRule(FilterField::Rating, FilterOp::Equals, 5);
        const CollectionId smart = c.createSmartCollection(QStringLiteral("Fives"), rules, 0);

        QCOMPARE(c.collectionPhotoCount(a), 2);
        QCOMPARE(c.collectionPhotoCount(set), 3);
        QCOMPARE(c.collectionPhotoCount(smart), 2);
        QCOMPARE(c.collectionPhotoCount(c.quickCollectionId()), 1);
        // The record's own count covers only direct member rows, which a set has none of.
        // collectionPhotoCount() is the one that looks below the set and evaluates the rules.
        QCOMPARE(c.collection(set).photoCount, 0);
        // The Quick Collection leads the list, followed by A and B. The set that holds them is not
        // listed, since the photo is no direct member of it.
        QCOMPARE(c.collectionsForPhoto(p[1]), (QList<CollectionId>{c.quickCollectionId(), a, b}));
        QVERIFY(c.collectionsForPhoto(p[4]).isEmpty());
    }

    void photoCountOfChainsDeeperThanTheLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("counted");
        QTest::newRow("sets five deep are counted") << 5 << true;
        // The limit on nesting lies somewhere between these two depths; the test pins only that
        // five levels work and twenty do not.
        QTest::newRow("sets twenty deep are refused") << 20 << false;
    }

    void photoCountOfChainsDeeperThanTheLimit()
    {
        QFETCH(int, depth);
        QFETCH(bool, counted);
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(2);
        CollectionId top = 0;
        CollectionId parent = 0;
        // Each set becomes the parent of the next one, and the first is kept as the root to be
        // counted. Creating a deep chain is allowed; only counting it is limited.
        for (int i = 0; i < depth; ++i) {
            parent = c.createCollection(QStringLiteral("Level %1").arg(i), 0, parent);
            QVERIFY(parent);
            if (i == 0)
                top = parent;
        }
        const CollectionId leaf = c.createCollection(QStringLiteral("Leaf"), 1, parent);
        QVERIFY(c.addToCollection(leaf, p));
        // The leaf needs no walk down the tree, so it is counted at either depth.
        QCOMPARE(c.collectionPhotoCount(leaf), 2);
        // A refused count gives 0, the same as an empty set. The caller has to look at lastError()
        // to tell them apart, which the next line checks in both directions.
        QCOMPARE(c.collectionPhotoCount(top), counted ? 2 : 0);
        QCOMPARE(c.lastError().isEmpty(), counted);
    }

    void smartCollectionReferringToItselfCountsNothing()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        f.add(2);
        // The collection has to exist before a rule can name its id, so it starts with an empty
        // group, which matches every photo and counts 2.
        const CollectionId smart = c.createSmartCollection(QStringLiteral("Loop"), RuleGroup(), 0);
        QCOMPARE(c.collectionPhotoCount(smart), 2);
        RuleGroup rules;
        rules.addRule(FilterField::Collection, FilterOp::Equals, smart);
        // Storing the rule that refers to itself is accepted; the circle is noticed only when the
        // photos are counted, which then gives 0 and an error.
        QVERIFY(c.setSmartCollectionRules(smart, rules));
        QCOMPARE(c.collectionPhotoCount(smart), 0);
        QVERIFY(!c.lastError().isEmpty());
    }

    // Counting many collections at once gives each the count it has alone:
    // sets of plain collections, sets holding smart collections at any
    // depth, smart collections by rating, by a set's membership and by
    // themselves, the Quick Collection and ids that do not exist.
    void photoCountsTogether()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(8);
        // The fives are p[3], p[4] and p[5], the only four is p[6]. The totals further down rest
        // on these and on the members added next.
        QVERIFY(c.setRating({p[3], p[4], p[5]}, 5));
        QVERIFY(c.setRating({p[6]}, 4));
        const CollectionId plainSet = c.createCollection(QStringLiteral("Plain"), 0, 0);
        const CollectionId a = c.createCollection(QStringLiteral("A"), 1, plainSet);
        const CollectionId b = c.createCollection(QStringLiteral("B"), 1, plainSet);
        // A and B overlap in p[1], so the set holds p[0] to p[3], which is 4 photos out of 5
        // memberships.
        QVERIFY(c.addToCollection(a, {p[0], p[1]}));
        QVERIFY(c.addToCollection(b, {p[1], p[2], p[3]}));
        QVERIFY(c.addToCollection(c.quickCollectionId(), {p[7]}));

        RuleGroup fives;
        fives.addRule(FilterField::Rating, FilterOp::Equals, 5);
        RuleGroup fours;
        fours.addRule(FilterField::Rating, FilterOp::Equals, 4);
        const CollectionId mixed = c.createCollection(QStringLiteral("Mixed"), 0, 0);
        const CollectionId inMixed = c.createCollection(QStringLiteral("In mixed"), 1, mixed);
        // p[3] is also one of the fives, so it reaches Mixed in two ways and must be counted once.
        QVERIFY(c.addToCollection(inMixed, {p[0], p[3]}));
        const CollectionId smartFives = c.createSmartCollection(QStringLiteral("Fives"), fives, mixed);
        const CollectionId inner = c.createCollection(QStringLiteral("Inner"), 0, mixed);
        const CollectionId smartFours = c.createSmartCollection(QStringLiteral("Fours"), fours, inner);
        const CollectionId outer = c.createCollection(QStringLiteral("Outer"), 0, 0);
        // Here the smart collection is two levels down and Outer has no regular collection at all,
        // so its count of 1 comes from the rules alone.
        const CollectionId deepInner = c.createCollection(QStringLiteral("Deep"), 0, outer);
        const CollectionId deepSmart = c.createSmartCollection(QStringLiteral("Deep fours"), fours, deepInner);
        const CollectionId emptySet = c.createCollection(QStringLiteral("Empty"), 0, 0);

        RuleGroup inPlain;
        // The rule names a set, which has no member rows of its own, so matching has to consider
        // the collections inside it.
        inPlain.addRule(FilterField::Collection, FilterOp::Equals, plainSet);
        const CollectionId byMembership = c.createSmartCollection(QStringLiteral("In plain"), inPlain, 0);
        const CollectionId everything = c.createSmartCollection(QStringLiteral("All"), RuleGroup(), 0);
        const CollectionId loop = c.createSmartCollection(QStringLiteral("Loop"), RuleGroup(), 0);
        RuleGroup itself;
        itself.addRule(FilterField::Collection, FilterOp::Equals, loop);
        QVERIFY(c.setSmartCollectionRules(loop, itself));

        // Contains A twice and an id without a collection, to show that neither disturbs the
        // others. The self-referring collection is left for a separate call, so that the error
        // checked next can only come from the missing one.
        const QList<CollectionId> ids{plainSet, a,           mixed,     smartFives, inner,       smartFours,
                                      outer,    deepInner,   deepSmart, emptySet,   byMembership, everything,
                                      c.quickCollectionId(), 987654,    a};
        const QHash<CollectionId, int> together = collectionPhotoCounts(c, ids);
        // The id without a collection counts nothing and says why.
        QCOMPARE(c.lastError(), QStringLiteral("The collection does not exist."));
        // One entry for each distinct id: the 15 listed ids give 14 entries, including one for the
        // id without a collection.
        QCOMPARE(together.size(), int(QSet<CollectionId>(ids.cbegin(), ids.cend()).size()));
        // The fallback -1 keeps a missing entry from passing as a count of 0.
        for (CollectionId id : ids)
            QCOMPARE(together.value(id, -1), c.collectionPhotoCount(id));
        // p[0] and p[3] from the regular collection, p[3] to p[5] from the fives and p[6] from the
        // fours one level deeper make 5 different photos.
        QCOMPARE(together.value(mixed), 5);
        QCOMPARE(together.value(plainSet), 4);
        QCOMPARE(together.value(outer), 1);
        QCOMPARE(together.value(everything), 8);

        // A smart collection that names itself cannot be counted; the others still are.
        const QHash<CollectionId, int> looped = collectionPhotoCounts(c, {smartFives, loop, plainSet});
        // One collection that cannot be counted gets 0 and leaves an error, but it must not spoil
        // the other two counts of the same call.
        QCOMPARE(looped.value(loop, -1), 0);
        QVERIFY(!c.lastError().isEmpty());
        QCOMPARE(looped.value(smartFives), 3);
        QCOMPARE(looped.value(plainSet), 4);
        QVERIFY(collectionPhotoCounts(c, {}).isEmpty());
    }

    // A catalog whose photo ids spread far is counted in id ranges at the
    // same time: photos on either side of each range's end are each counted
    // once, and rows a batch has not committed yet count as they do for a
    // single collection's count.
    void photoCountsOverSpreadIds_data()
    {
        // Inside a batch the ratings and most collections are not committed when the counting
        // starts, so a count that saw only committed rows would come out too low.
        QTest::addColumn<bool>("inBatch");
        QTest::newRow("committed") << false;
        QTest::newRow("inside a batch") << true;
    }
    void photoCountsOverSpreadIds()
    {
        QFETCH(bool, inBatch);
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        // Every first id of a pair sits at the end of a quarter of the span.
        PhotoIds p;
        // SQLite keeps the last id given out for an AUTOINCREMENT table in sqlite_sequence, so
        // storing next - 1 makes next the id of the following photo. On the first pass there may
        // be no row to update yet, but a fresh table starts at 1 anyway.
        for (qint64 next : {qint64(1), qint64(100000), qint64(200000), qint64(300000), qint64(399999)}) {
            {
                RawDb raw(f.path);
                QVERIFY(raw.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'photos'"),
                                 {next - 1}));
            }
            // One photo for id 1 and two for each other start: 1 + 4 * 2 gives the nine ids
            // compared below.
            p += f.add(next == 1 ? 1 : 2);
        }
        // The ids span 1 to 400000, so a quarter is 100000 wide and the pairs 100000/100001,
        // 200000/200001 and 300000/300001 straddle the borders. The test means nothing if the ids
        // come out otherwise, hence the check.
        QCOMPARE(p, (PhotoIds{1, 100000, 100001, 200000, 200001, 300000, 300001, 399999, 400000}));
        const CollectionId plain = c.createCollection(QStringLiteral("Plain"), 1, 0);
        // Written before the batch begins, so the batch row mixes committed memberships with ones
        // that are not yet committed.
        QVERIFY(c.addToCollection(plain, {p[1], p[2], p[8]}));
        RuleGroup fives;
        fives.addRule(FilterField::Rating, FilterOp::Equals, 5);
        if (inBatch)
            QVERIFY(c.beginBatch(QStringLiteral("Rate")));
        // Seven of the nine photos. p[4] and p[7] are left out, and they are what the collection
        // with the "not equals" rule must find.
        QVERIFY(c.setRating({p[0], p[1], p[2], p[3], p[5], p[6], p[8]}, 5));
        const CollectionId mixed = c.createCollection(QStringLiteral("Mixed"), 0, 0);
        const CollectionId inMixed = c.createCollection(QStringLiteral("In mixed"), 1, mixed);
        // p[5] is a five as well, so the set gets 7 photos from the rules and only 2 new ones from
        // here, 9 in all.
        QVERIFY(c.addToCollection(inMixed, {p[4], p[5], p[7]}));
        const CollectionId smartFives = c.createSmartCollection(QStringLiteral("Fives"), fives, mixed);
        const CollectionId everything = c.createSmartCollection(QStringLiteral("All"), RuleGroup(), 0);
        RuleGroup notFives;
        notFives.addRule(FilterField::Rating, FilterOp::NotEquals, 5);
        const CollectionId others = c.createSmartCollection(QStringLiteral("Others"), notFives, 0);

        const QList<CollectionId> ids{mixed, smartFives, everything, others, plain};
        const QHash<CollectionId, int> together = collectionPhotoCounts(c, ids);
        // Read before the single counts below, so it speaks only for the combined call.
        QCOMPARE(c.lastError(), QString());
        QCOMPARE(together.value(smartFives), 7);
        QCOMPARE(together.value(everything), 9);
        QCOMPARE(together.value(others), 2);
        // The fives and the members p[4] and p[7] that are not fives.
        QCOMPARE(together.value(mixed), 9);
        QCOMPARE(together.value(plain), 3);
        for (CollectionId id : ids)
            QCOMPARE(together.value(id, -1), c.collectionPhotoCount(id));
        // The batch stays open until all counts are compared; ending it earlier would turn this
        // row into the committed case.
        if (inBatch)
            QVERIFY(c.endBatch());
    }

    void readOnlyCatalogRefusesWrites()
    {
        CollectionsFixture f;
        const CollectionId trip = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        const PhotoIds p = f.add(1);
        // Closes the writing catalog first, so the reader is the only one that has the file open.
        f.catalog.reset();
        auto reader = Catalog::openReadOnly(f.path);
        QVERIFY(reader);
        QCOMPARE(reader->createCollection(QStringLiteral("New"), 1, 0), 0);
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        QVERIFY(!reader->addToCollection(trip, p));
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        QVERIFY(!reader->setTargetCollection(trip));
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        // Reading still works on this catalog, and the count of 0 shows that the refused add
        // stored nothing.
        QCOMPARE(reader->collection(trip).photoCount, 0);
    }

    // The trigger lets positions 0 and 1 through and stops the third row. RAISE(ABORT) takes back
    // only the statement that failed, so an empty collection afterwards shows that the whole add
    // is one transaction that gets rolled back.
    void failingStatementRollsBackTheWholeAdd()
    {
        CollectionsFixture f;
        const PhotoIds p = f.add(3);
        const CollectionId trip = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        {
            RawDb raw(f.path);
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuse_third BEFORE INSERT ON collection_photos "
                                            "WHEN NEW.position = 2 BEGIN SELECT RAISE(ABORT, 'third row refused'); END")));
        }
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        QVERIFY(!f.catalog->addToCollection(trip, p));
        // The driver's text must reach the caller, here the wording from the trigger.
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("third row refused")));
        QVERIFY(f.members(trip).isEmpty());
        // The step may be recorded and the signals raised only after the write has succeeded, or
        // undo would try to take back rows that are not there.
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());
    }

    void batchJoinsOneUndoStep()
    {
        CollectionsFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(2);
        QVERIFY(c.beginBatch(QStringLiteral("Make Trip")));
        const CollectionId trip = c.createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(trip);
        QVERIFY(c.addToCollection(trip, p));
        // Attached after both writes but still sees their signals, which shows that they are held
        // back until the batch ends.
        SignalLog log(f.catalog.get());
        QVERIFY(c.endBatch());
        // The signals of both calls arrive together, the list first and then the content of the
        // new collection.
        QCOMPARE(log.take(), (QStringList{"collections", QStringLiteral("content %1").arg(trip)}));
        QCOMPARE(f.undoText(), QStringLiteral("Make Trip"));
        // One undo takes back the collection and its members, as the batch joined them under the
        // name given at its start.
        QVERIFY(c.undoStack()->undo());
        QCOMPARE(c.collection(trip).id, 0);
        RawDb raw(f.path);
        // Checked in the table itself, since member rows of a collection that no longer exists
        // would not show through the catalog.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM collection_photos")).toInt(), 0);
    }
};

PK_TEST_CLASS(CollectionsTest)
#include "tst_collections.moc"
