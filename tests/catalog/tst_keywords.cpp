// The keyword tree on a real catalog file: names, paths, moves and deletes
// with their refusals, synonyms and the export switch, assignments that mark
// photos dirty, counts, the export list and prefix search.
#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

// A catalog with one folder, plus readers that look at the tables through RawDb instead of the
// catalog's own methods. A test can thus compare what was stored with what the catalog reports,
// and take a list before a change to compare it with the state after undo.
struct KeywordFixture : CatalogFixture
{
    KeywordFixture() { folder = addFolder(QStringLiteral("/photos")); }

    // The counter runs on between calls, so file names stay unique in the one folder even when a
    // test adds photos twice. Tests index the returned ids by position.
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
    // Every keyword row as "id parent name", ordered by id.
    QStringList tree()
    {
        RawDb raw(path);
        QStringList result;
        // The id is part of each text, so an undo passes the comparison only if it brings rows
        // back under their old ids. A NULL parent_id turns into 0 here, the same value the catalog
        // takes for the top level.
        for (const QVariantList &row : raw.rows(QStringLiteral("SELECT id, parent_id, name FROM keywords ORDER BY id")))
            result << QStringLiteral("%1 %2 %3").arg(row[0].toLongLong()).arg(row[1].toLongLong()).arg(row[2].toString());
        return result;
    }
    // Every assignment as "photo:keyword".
    QStringList assignments()
    {
        RawDb raw(path);
        QStringList result;
        for (const QVariantList &row :
             raw.rows(QStringLiteral("SELECT photo_id, keyword_id FROM photo_keywords ORDER BY photo_id, keyword_id")))
            result << QStringLiteral("%1:%2").arg(row[0].toLongLong()).arg(row[1].toLongLong());
        return result;
    }
    // The photos whose metadata_dirty mark is set.
    PhotoIds dirty()
    {
        RawDb raw(path);
        PhotoIds ids;
        for (const QVariantList &row : raw.rows(QStringLiteral("SELECT id FROM photos WHERE metadata_dirty != 0 ORDER BY id")))
            ids << row[0].toLongLong();
        return ids;
    }
    // Assigning a keyword marks photos dirty, so tests call this after their setup; marks seen
    // later then come from the call under test. It writes the column directly and so adds no step
    // to the catalog's undo stack.
    void clearDirty()
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("UPDATE photos SET metadata_dirty = 0"));
    }
    // Tests read this before and after a call: a difference of one means the call recorded an undo
    // step, no difference that it wrote nothing undoable.
    int steps() const { return catalog->undoStack()->count(); }
    QString undoText() const { return catalog->undoStack()->undoText(); }

    qint64 folder = 0;
    int counter = 0;
};

QStringList names(const QList<KeywordRecord> &records)
{
    QStringList result;
    for (const KeywordRecord &r : records)
        result << r.name;
    return result;
}

} // namespace

// Each test builds its own KeywordFixture, so no rows or undo steps pass from one to the next. The
// usual course is to set up keywords, note the tree and the step count, attach a SignalLog, make
// one call, and then check rows, undo text and signals before undoing. An empty message column in
// the data tables means that the call should succeed.
class KeywordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void create_data()
    {
        // Ids exist only once a fixture is built, so the parent column holds a word that create()
        // turns into an id.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("message");

        QTest::newRow("top level, trimmed") << "  Animals " << "none" << "";
        QTest::newRow("below a keyword") << "Dogs" << "places" << "";
        // Names have to be unique among siblings only: "Places" below "Places" is accepted, while
        // "PLACES" beside it at the top level is refused further down.
        QTest::newRow("sibling name under another parent") << "Places" << "places" << "";
        // The message quotes the name as given, with its outer blanks, not the trimmed form.
        QTest::newRow("name with a bar") << " Cats|Dogs " << "none" << "\" Cats|Dogs \" is not a valid keyword name.";
        QTest::newRow("only a bar") << "|" << "none" << "\"|\" is not a valid keyword name.";
        QTest::newRow("blank name") << "  \t" << "none" << "\"  \t\" is not a valid keyword name.";
        QTest::newRow("absent parent") << "x" << "absent" << "The parent keyword does not exist.";
        QTest::newRow("parent id below 1") << "x" << "negative" << "The parent keyword does not exist.";
        QTest::newRow("name differing only in case")
            << "PLACES" << "none" << "A keyword named \"PLACES\" already exists there.";
    }

    void create()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, message);
        KeywordFixture f;
        const qint64 places = f.catalog->createKeyword(QStringLiteral("Places"), 0);
        QVERIFY(places);
        // 999 stands for an id that no keyword has; the fixture creates far too few to reach it.
        const QHash<QString, qint64> parents{{"none", 0}, {"places", places}, {"absent", 999}, {"negative", -3}};
        const QStringList before = f.tree();
        const int steps = f.steps();
        // The log is attached after "Places" is created, so the signal of that setup step is not
        // in it.
        SignalLog log(f.catalog.get());

        const qint64 id = f.catalog->createKeyword(name, parents.value(parent));
        if (!message.isEmpty()) {
            // A refusal has to leave no trace: id 0, the same rows, no undo step and no signal.
            QCOMPARE(id, 0);
            QCOMPARE(f.catalog->lastError(), message);
            QCOMPARE(f.tree(), before);
            QCOMPARE(f.steps(), steps);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        const KeywordRecord record = f.catalog->keyword(id);
        QCOMPARE(record.name, name.trimmed());
        QCOMPARE(record.parentId, parents.value(parent));
        QVERIFY(record.includeOnExport);
        QVERIFY(record.synonyms.isEmpty());
        QCOMPARE(f.undoText(), QStringLiteral("Create Keyword \"%1\"").arg(name.trimmed()));
        QCOMPARE(log.take(), QStringList{"keywords"});
        // One undo must take the new row away again and leave exactly the rows seen before the
        // call.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.tree(), before);
    }

    void ensureKeywordPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<int>("created");
        QTest::addColumn<QString>("undo");

        QTest::newRow("every level exists") << "Places|Europe" << "Places|Europe" << 0 << "";
        QTest::newRow("matching ignores case and keeps the stored form")
            << "places|EUROPE" << "Places|Europe" << 0 << "";
        // Two keywords are created but the undo text names only the last one, since the whole path
        // is a single step.
        QTest::newRow("last two of three levels missing")
            << "Places|Asia|Japan" << "Places|Asia|Japan" << 2 << "Create Keyword \"Japan\"";
        // Splitting at the bars gives seven parts, of which four are blank. That leaves Places,
        // Europe and the trimmed France; the first two exist, so one keyword is created.
        QTest::newRow("blank parts are skipped")
            << " |Places|| \t |Europe| France |" << "Places|Europe|France" << 1 << "Create Keyword \"France\"";
        QTest::newRow("a new top level") << "Events" << "Events" << 1 << "Create Keyword \"Events\"";
    }

    void ensureKeywordPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expectedPath);
        QFETCH(int, created);
        QFETCH(QString, undo);
        KeywordFixture f;
        const qint64 places = f.catalog->createKeyword(QStringLiteral("Places"), 0);
        QVERIFY(f.catalog->createKeyword(QStringLiteral("Europe"), places));
        const QStringList before = f.tree();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        const qint64 id = f.catalog->ensureKeywordPath(path);
        QVERIFY(id > 0);
        QCOMPARE(f.catalog->keywordPath(id), expectedPath);
        QCOMPARE(f.tree().size(), before.size() + created);
        // A path found in full is a plain lookup: it returns the id of the last level without
        // recording a step or sending a signal.
        if (created == 0) {
            QCOMPARE(f.steps(), steps);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        // However many levels were missing, there is one step and one signal, so a single undo
        // removes all the new levels together.
        QCOMPARE(f.steps(), steps + 1);
        QCOMPARE(f.undoText(), undo);
        QCOMPARE(log.take(), QStringList{"keywords"});
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.tree(), before);
    }

    void emptyPathIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        // Every part between the bars is blank, so once blanks are skipped nothing remains, just
        // as with the empty text.
        QTest::newRow("separators and blanks") << " | |\t||";
    }

    void emptyPathIsRefused()
    {
        QFETCH(QString, path);
        KeywordFixture f;
        QCOMPARE(f.catalog->ensureKeywordPath(path), 0);
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The keyword path is empty."));
        QVERIFY(f.tree().isEmpty());
    }

    void keywordPath_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("levels");
        QTest::newRow("top level: its name alone") << 1 << 1;
        QTest::newRow("three levels") << 3 << 3;
        QTest::newRow("64 levels in full") << 64 << 64;
        // Keywords k0 to k69 form the chain. The 64 levels nearest the asked keyword are k6 to
        // k69, so the top six are cut off.
        QTest::newRow("a deeper chain gives its lowest 64 levels") << 70 << 64;
    }

    void keywordPath()
    {
        QFETCH(int, depth);
        QFETCH(int, levels);
        KeywordFixture f;
        qint64 parent = 0;
        QStringList all;
        for (int i = 0; i < depth; ++i) {
            all << QStringLiteral("k%1").arg(i);
            // The result becomes the parent of the next round, which turns the loop into one
            // straight chain and leaves the deepest id in parent.
            parent = f.catalog->createKeyword(all.last(), parent);
            QVERIFY(parent);
        }
        // mid() starts at depth - levels: 70 - 64 = 6 for the deep row, and 0 for the others,
        // which keeps the full list.
        QCOMPARE(f.catalog->keywordPath(parent), all.mid(depth - levels).join(QLatin1Char('|')));
    }

    void keywordPathEdges()
    {
        KeywordFixture f;
        QCOMPARE(f.catalog->keywordPath(0), QString());
        QCOMPARE(f.catalog->keywordPath(999), QString());
        const qint64 a = f.catalog->createKeyword(QStringLiteral("a"), 0);
        const qint64 b = f.catalog->createKeyword(QStringLiteral("b"), a);
        // A parent chain that loops (only a damaged file holds one) still ends.
        RawDb raw(f.path);
        // Now a is below b and b below a, so a walk upwards never meets parent 0. Only the
        // 64-level limit ends it, which is why the path has exactly 64 parts. The loop is written
        // through RawDb because moveKeyword() refuses to build one.
        QVERIFY(raw.exec(QStringLiteral("UPDATE keywords SET parent_id = ? WHERE id = ?"), {b, a}));
        QCOMPARE(f.catalog->keywordPath(b).split(QLatin1Char('|')).size(), 64);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("step");

        QTest::newRow("new name, trimmed") << "dogs" << " Hounds " << "" << "Hounds" << true;
        // The clash check has to leave out the keyword itself; otherwise "DOGS" would collide with
        // its own stored "Dogs".
        QTest::newRow("own name in other case") << "dogs" << "DOGS" << "" << "DOGS" << true;
        // The name is trimmed before it is compared with the stored one, so " Dogs" equals "Dogs"
        // and the call succeeds without a step.
        QTest::newRow("own name exactly writes nothing") << "dogs" << " Dogs" << "" << "Dogs" << false;
        QTest::newRow("sibling's name in other case")
            << "dogs" << "cats" << "A keyword named \"cats\" already exists there." << "Dogs" << false;
        // "Animals" is the name of the parent at the top level, not of a sibling below it, so it
        // is free here.
        QTest::newRow("a name used under another parent") << "dogs" << "Animals" << "" << "Animals" << true;
        QTest::newRow("name with a bar") << "dogs" << "a|b" << "\"a|b\" is not a valid keyword name." << "Dogs" << false;
        QTest::newRow("blank name") << "dogs" << "   " << "\"   \" is not a valid keyword name." << "Dogs" << false;
        // keyword() gives a record with an empty name for an id without a row, hence the empty
        // stored column.
        QTest::newRow("absent keyword") << "absent" << "x" << "The keyword does not exist." << "" << false;
        QTest::newRow("id 0") << "zero" << "x" << "The keyword does not exist." << "" << false;
    }

    void rename()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, step);
        KeywordFixture f;
        const qint64 animals = f.catalog->createKeyword(QStringLiteral("Animals"), 0);
        const qint64 dogs = f.catalog->createKeyword(QStringLiteral("Dogs"), animals);
        QVERIFY(f.catalog->createKeyword(QStringLiteral("Cats"), animals));
        // The row's word picks the id: the real one for "dogs", an unused one for "absent", and 0
        // for the rest.
        const qint64 id = which == QLatin1String("dogs") ? dogs : which == QLatin1String("absent") ? 999 : 0;
        const PhotoIds p = f.add(1);
        // A photo carries the keyword and its mark is then cleared, so that the dirty() check
        // below has something to catch: renaming a keyword must not mark the photos that carry it.
        QVERIFY(f.catalog->assignKeyword(p, dogs));
        f.clearDirty();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QCOMPARE(f.catalog->renameKeyword(id, name), message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(f.catalog->lastError(), message);
        QCOMPARE(f.catalog->keyword(id).name, stored);
        QCOMPARE(f.steps(), steps + (step ? 1 : 0));
        QCOMPARE(log.lines, step ? QStringList{"keywords"} : QStringList());
        QVERIFY(f.dirty().isEmpty());
        if (step) {
            // The step is named after the old name, not the one just given.
            QCOMPARE(f.undoText(), QStringLiteral("Rename Keyword \"Dogs\""));
            QVERIFY(f.catalog->undoStack()->undo());
            QCOMPARE(f.catalog->keyword(id).name, QStringLiteral("Dogs"));
        }
    }

    void move_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("step");

        QTest::newRow("below another keyword") << "plants" << "animals" << "" << true;
        QTest::newRow("with its subtree to the top") << "dogs" << "top" << "" << true;
        // Moving a keyword to the parent it already has succeeds but writes nothing, so neither a
        // step nor a signal is expected.
        QTest::newRow("to the parent it has") << "dogs" << "animals" << "" << false;
        QTest::newRow("into itself") << "animals" << "animals" << "A keyword cannot be moved into itself." << false;
        QTest::newRow("into its child") << "animals" << "dogs" << "A keyword cannot be moved into itself." << false;
        // "Puppies" is two levels below "Animals", so comparing only the target or its direct
        // parent with the moved keyword would not be enough; the check must follow the chain
        // upwards.
        QTest::newRow("into its grandchild") << "animals" << "puppies" << "A keyword cannot be moved into itself." << false;
        QTest::newRow("absent parent") << "plants" << "absent" << "The parent keyword does not exist." << false;
        QTest::newRow("parent id below 1") << "plants" << "negative" << "The parent keyword does not exist." << false;
        // "clash" is a keyword named "dogs" below "Plants". Below "Animals" it would meet "Dogs",
        // which is the same name once case is ignored.
        QTest::newRow("name taken there, other case")
            << "clash" << "animals" << "A keyword named \"dogs\" already exists there." << false;
        QTest::newRow("absent keyword") << "absent" << "top" << "The keyword does not exist." << false;
    }

    void move()
    {
        QFETCH(QString, moved);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(bool, step);
        KeywordFixture f;
        Catalog &c = *f.catalog;
        // Words for ids without a row are set here; the real ids are added as the keywords are
        // created. The parents have to be created first, since each child needs its parent's id.
        QHash<QString, qint64> ids{{"top", 0}, {"absent", 999}, {"negative", -1}};
        ids["animals"] = c.createKeyword(QStringLiteral("Animals"), 0);
        ids["dogs"] = c.createKeyword(QStringLiteral("Dogs"), ids["animals"]);
        ids["puppies"] = c.createKeyword(QStringLiteral("Puppies"), ids["dogs"]);
        ids["plants"] = c.createKeyword(QStringLiteral("Plants"), 0);
        ids["clash"] = c.createKeyword(QStringLiteral("dogs"), ids["plants"]);
        const QStringList before = f.tree();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        QCOMPARE(c.moveKeyword(ids.value(moved), ids.value(target)), message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(c.lastError(), message);
        QCOMPARE(f.steps(), steps + (step ? 1 : 0));
        // This branch serves both the refusals and the accepted move that changes nothing, since
        // both must leave rows and signals alone.
        if (!step) {
            QCOMPARE(f.tree(), before);
            QCOMPARE(log.lines, QStringList());
            return;
        }
        QCOMPARE(c.keyword(ids.value(moved)).parentId, ids.value(target));
        QCOMPARE(f.undoText(), QStringLiteral("Move Keyword \"%1\"").arg(c.keyword(ids.value(moved)).name));
        QCOMPARE(log.take(), QStringList{"keywords"});
        QVERIFY(c.undoStack()->undo());
        // The list covers every keyword, so this also shows that the children of the moved keyword
        // kept their place below it.
        QCOMPARE(f.tree(), before);
    }

    void deleteRestoresSubtreeAndAssignmentsOnUndo()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(4);
        const qint64 animals = c.createKeyword(QStringLiteral("Animals"), 0);
        const qint64 dogs = c.createKeyword(QStringLiteral("Dogs"), animals);
        const qint64 puppies = c.createKeyword(QStringLiteral("Puppies"), dogs);
        const qint64 plants = c.createKeyword(QStringLiteral("Plants"), 0);
        QVERIFY(c.assignKeyword({p[0]}, animals));
        // p[0] now carries two keywords of the subtree, and p[1] is named first here. Even so, the
        // report after the delete must list each photo once, in ascending order.
        QVERIFY(c.assignKeyword({p[1], p[0]}, puppies));
        // "Plants" lies outside the deleted subtree; it and its photo show that the delete reaches
        // no further.
        QVERIFY(c.assignKeyword({p[3]}, plants));
        f.clearDirty();
        RawDb raw(f.path);
        // p[1] was already dirty before; undo must give back both states.
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET metadata_dirty = 1 WHERE id = ?"), {p[1]}));
        const QStringList treeBefore = f.tree();
        const QStringList assignedBefore = f.assignments();
        SignalLog log(f.catalog.get());

        QVERIFY(c.deleteKeyword(animals));
        QCOMPARE(f.undoText(), QStringLiteral("Delete Keyword \"Animals\""));
        // Deleting the top keyword takes "Dogs" and "Puppies" with it, so "Plants" is the only row
        // left.
        QCOMPARE(f.tree(), QStringList{QStringLiteral("%1 0 Plants").arg(plants)});
        QCOMPARE(f.assignments(), QStringList{QStringLiteral("%1:%2").arg(p[3]).arg(plants)});
        // Photos that lose a keyword become dirty, through "Animals" itself or through one below
        // it. p[2] carried none and p[3] keeps its own, so neither is marked.
        QCOMPARE(f.dirty(), (PhotoIds{p[0], p[1]}));
        QCOMPARE(log.take(), (QStringList{QStringLiteral("changed %1,%2 flags 4").arg(p[0]).arg(p[1]), "keywords"}));
        QCOMPARE(c.photoCount(), 4);

        QVERIFY(c.undoStack()->undo());
        QCOMPARE(f.tree(), treeBefore);
        QCOMPARE(f.assignments(), assignedBefore);
        // The marks return to what they were for each photo: p[0] is unmarked again while p[1]
        // stays dirty. Clearing the marks of all affected photos would fail here.
        QCOMPARE(f.dirty(), PhotoIds{p[1]});
        QCOMPARE(c.keywordPath(puppies), QStringLiteral("Animals|Dogs|Puppies"));
        QVERIFY(c.undoStack()->redo());
        // An id of 0 in the record means there is no such keyword, so redo has removed the child
        // along with its parent again.
        QCOMPARE(c.keyword(dogs).id, 0);
    }

    void deleteWithoutAssignmentsReportsNoPhotos()
    {
        KeywordFixture f;
        const qint64 lone = f.catalog->createKeyword(QStringLiteral("Lone"), 0);
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->deleteKeyword(lone));
        // With no photo carrying the keyword there must be no "changed" line at all, not one with
        // an empty id list.
        QCOMPARE(log.take(), QStringList{"keywords"});
        // The second delete meets an id that is already gone and is refused, unlike
        // unassignKeyword(), which accepts an absent keyword.
        QVERIFY(!f.catalog->deleteKeyword(lone));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The keyword does not exist."));
        QVERIFY(!f.catalog->deleteKeyword(0));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The keyword does not exist."));
    }

    void synonyms_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("step");
        QTest::newRow("trimmed, blanks dropped") << QStringList{" pup ", "", "  ", "hound"} << QStringList{"pup", "hound"} << true;
        // Repeats are found without regard to case and the first spelling wins, so "PUP" and "pup"
        // give way to "Pup".
        QTest::newRow("case repeats keep the first") << QStringList{"Pup", "PUP", "pup"} << QStringList{"Pup"} << true;
        // Synonyms are stored as one text with a newline between them. A synonym holding a newline
        // would come back as two, so it is left out.
        QTest::newRow("a text with a newline is dropped") << QStringList{"a\nb", "c"} << QStringList{"c"} << true;
        // Trimming gives canine, Canis, canine, and dropping the repeat gives the list already
        // stored. The comparison has to use the cleaned list for this call to write nothing.
        QTest::newRow("cleans to the stored list") << QStringList{" canine", "Canis ", "canine"} << QStringList{"canine", "Canis"} << false;
        QTest::newRow("cleared") << QStringList{} << QStringList{} << true;
    }

    void synonyms()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, stored);
        QFETCH(bool, step);
        KeywordFixture f;
        const qint64 dogs = f.catalog->createKeyword(QStringLiteral("Dogs"), 0);
        // This first list is what each row starts from and what the undo at the end has to bring
        // back.
        QVERIFY(f.catalog->setKeywordSynonyms(dogs, {QStringLiteral("canine"), QStringLiteral("Canis")}));
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->setKeywordSynonyms(dogs, given));
        QCOMPARE(f.catalog->keyword(dogs).synonyms, stored);
        QCOMPARE(f.steps(), steps + (step ? 1 : 0));
        QCOMPARE(log.lines, step ? QStringList{"keywords"} : QStringList());
        RawDb raw(f.path);
        // Reading the column directly pins the stored form: newlines between the synonyms, and an
        // empty text for a cleared list.
        QCOMPARE(raw.value(QStringLiteral("SELECT synonyms FROM keywords WHERE id = ?"), {dogs}).toString(),
                 stored.join(QLatin1Char('\n')));
        if (step) {
            QCOMPARE(f.undoText(), QStringLiteral("Edit Keyword \"Dogs\""));
            QVERIFY(f.catalog->undoStack()->undo());
            QCOMPARE(f.catalog->keyword(dogs).synonyms, (QStringList{"canine", "Canis"}));
        }
    }

    void includeOnExport()
    {
        KeywordFixture f;
        const qint64 dogs = f.catalog->createKeyword(QStringLiteral("Dogs"), 0);
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        // A new keyword is included already, so setting true again succeeds without adding a step.
        QVERIFY(f.catalog->setKeywordIncludeOnExport(dogs, true));
        QCOMPARE(f.steps(), steps);
        QVERIFY(f.catalog->setKeywordIncludeOnExport(dogs, false));
        QVERIFY(!f.catalog->keyword(dogs).includeOnExport);
        QCOMPARE(f.undoText(), QStringLiteral("Edit Keyword \"Dogs\""));
        // The log holds the signals of both calls above; the single entry shows that the first one
        // sent none.
        QCOMPARE(log.take(), QStringList{"keywords"});
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(f.catalog->keyword(dogs).includeOnExport);
        QVERIFY(!f.catalog->setKeywordIncludeOnExport(999, false));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The keyword does not exist."));
        QVERIFY(!f.catalog->setKeywordSynonyms(-1, {QStringLiteral("x")}));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The keyword does not exist."));
    }

    void assign_data()
    {
        // Photos 0..3; photo 0 already carries "a". Keywords a, b.
        QTest::addColumn<QString>("photos");
        // Both lists are comma-separated words that assign() resolves. For photos a digit is an
        // index into the added ones, x an unknown id, z is 0 and n a negative id.
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("gained");
        QTest::addColumn<QString>("undo");

        // The undo text counts the three photos asked for, while the signal and the dirty marks
        // cover only the two that gained the keyword.
        QTest::newRow("one keyword, photo already carrying it not reported")
            << "0,1,2" << "a" << "1,2" << "Assign Keyword \"a\" to 3 Photos";
        QTest::newRow("several keywords") << "1" << "a,b" << "1" << "Assign Keywords to 1 Photo";
        // Without the repeat, 999, 0 and -5, one photo is left. The keywords a, 0, a come down to
        // one as well, which selects the wording with the keyword's name instead of "Keywords".
        QTest::newRow("repeats, 0 and unknown photos dropped from the count")
            << "1,1,x,z,n" << "a,0,a" << "1" << "Assign Keyword \"a\" to 1 Photo";
        // Photo 0 has "a" already, yet gaining "b" alone is enough to mark and report it.
        QTest::newRow("photo carrying one of two gains the other")
            << "0" << "a,b" << "0" << "Assign Keywords to 1 Photo";
    }

    void assign()
    {
        QFETCH(QString, photos);
        QFETCH(QString, keywords);
        QFETCH(QString, gained);
        QFETCH(QString, undo);
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(4);
        const QHash<QString, qint64> k{{"a", c.createKeyword(QStringLiteral("a"), 0)},
                                       {"b", c.createKeyword(QStringLiteral("b"), 0)},
                                       {"0", 0}};
        // This existing assignment is the one that must neither be reported as gained nor be lost
        // on undo. Clearing the marks afterwards keeps it out of the dirty() check.
        QVERIFY(c.assignKeyword({p[0]}, k["a"]));
        f.clearDirty();
        const auto photoIds = [&](const QString &list) {
            PhotoIds ids;
            for (const QString &s : list.split(QLatin1Char(',')))
                ids << (s == QLatin1String("x") ? 999 : s == QLatin1String("z") ? 0 : s == QLatin1String("n") ? -5 : p[s.toInt()]);
            return ids;
        };
        QList<qint64> keywordIds;
        for (const QString &s : keywords.split(QLatin1Char(',')))
            keywordIds << k.value(s);
        const QStringList assignedBefore = f.assignments();
        SignalLog log(f.catalog.get());

        QVERIFY(c.assignKeywords(photoIds(photos), keywordIds));
        // The gained column uses the same notation, in ascending order, because dirty() returns
        // ids sorted and the signal text is compared as a whole.
        const PhotoIds expectedGain = photoIds(gained);
        QCOMPARE(f.dirty(), expectedGain);
        QCOMPARE(log.take(), (QStringList{QStringLiteral("changed %1 flags 4").arg(SignalLog::join(expectedGain)), "keywords"}));
        QCOMPARE(f.undoText(), undo);
        for (PhotoId photo : photoIds(photos)) {
            // The ids behind x, z and n have no photo row, so no assignment can exist for them.
            if (photo < 1 || photo == 999)
                continue;
            for (qint64 keyword : keywordIds) {
                if (keyword)
                    QVERIFY(f.assignments().contains(QStringLiteral("%1:%2").arg(photo).arg(keyword)));
            }
        }
        QVERIFY(c.undoStack()->undo());
        // Undo removes only what the call added: photo 0 still has "a" from the setup.
        QCOMPARE(f.assignments(), assignedBefore);
        QVERIFY(f.dirty().isEmpty());
    }

    void assignWritesNothingWhenNothingIsGained()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(2);
        const qint64 a = c.createKeyword(QStringLiteral("a"), 0);
        QVERIFY(c.assignKeyword(p, a));
        f.clearDirty();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());
        // Four ways to gain nothing: photos that carry the keyword already, no photos, no valid
        // keyword ids, and no existing photos. Each one succeeds, and the checks below cover them
        // all together.
        QVERIFY(c.assignKeyword(p, a));
        QVERIFY(c.assignKeywords({}, {a}));
        QVERIFY(c.assignKeywords(p, {0, -1}));
        QVERIFY(c.assignKeywords({999, 0}, {a}));
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());
        QVERIFY(f.dirty().isEmpty());
    }

    void assignWithAnAbsentKeywordAssignsNothing()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(2);
        const qint64 a = c.createKeyword(QStringLiteral("a"), 0);
        const int steps = f.steps();
        // The valid keyword comes first in the list, yet it is not assigned either. An unknown
        // positive id refuses the whole call, whereas ids below 1 are merely skipped.
        QVERIFY(!c.assignKeywords(p, {a, 999}));
        QCOMPARE(c.lastError(), QStringLiteral("The keyword does not exist."));
        QVERIFY(f.assignments().isEmpty());
        QVERIFY(f.dirty().isEmpty());
        QCOMPARE(f.steps(), steps);
    }

    void unassign()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(3);
        const qint64 a = c.createKeyword(QStringLiteral("Dogs"), 0);
        QVERIFY(c.assignKeyword({p[0], p[1]}, a));
        f.clearDirty();
        const int steps = f.steps();
        SignalLog log(f.catalog.get());

        // Removing what is not there succeeds silently: a photo without the keyword, an unknown
        // keyword, and id 0. Assigning keyword 999 is refused, so the two directions differ.
        QVERIFY(c.unassignKeyword({p[2]}, a));
        QVERIFY(c.unassignKeyword(p, 999));
        QVERIFY(c.unassignKeyword(p, 0));
        QCOMPARE(f.steps(), steps);
        QCOMPARE(log.lines, QStringList());

        // p[2] does not carry the keyword, p[1] is given twice and 0 is no photo, which leaves one
        // removal. The undo text counts only photos that lose the keyword, while the text for
        // assigning also counts those that had it already.
        QVERIFY(c.unassignKeyword({p[2], p[1], p[1], 0}, a));
        QCOMPARE(f.undoText(), QStringLiteral("Remove Keyword \"Dogs\" from 1 Photo"));
        QCOMPARE(f.assignments(), QStringList{QStringLiteral("%1:%2").arg(p[0]).arg(a)});
        QCOMPARE(f.dirty(), PhotoIds{p[1]});
        QCOMPARE(log.take(), (QStringList{QStringLiteral("changed %1 flags 4").arg(p[1]), "keywords"}));
        QVERIFY(c.undoStack()->undo());
        QCOMPARE(f.assignments().size(), 2);
        // p[1] was unmarked before the removal, so undo has to clear its mark as well as restore
        // the assignment.
        QVERIFY(f.dirty().isEmpty());
    }

    void countsAndPhotoKeywords()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(3);
        const qint64 places = c.createKeyword(QStringLiteral("Places"), 0);
        const qint64 europe = c.createKeyword(QStringLiteral("Europe"), places);
        const qint64 france = c.createKeyword(QStringLiteral("France"), europe);
        const qint64 italy = c.createKeyword(QStringLiteral("Italy"), europe);
        const qint64 dogs = c.createKeyword(QStringLiteral("dogs"), 0);
        QVERIFY(c.assignKeyword({p[0], p[1]}, france));
        QVERIFY(c.assignKeyword({p[0]}, italy));
        QVERIFY(c.assignKeyword({p[2]}, dogs));

        QCOMPARE(c.keywordPhotoCount(france, false), 2);
        QCOMPARE(c.keywordPhotoCount(europe, false), 0);
        // Below "Places", p[0] is reached through France and Italy and p[1] through France. Photos
        // are counted, not assignments, so the result is 2 and not 3.
        QCOMPARE(c.keywordPhotoCount(places, true), 2);
        QCOMPARE(c.keywordPhotoCount(999, true), 0);
        QCOMPARE(c.keyword(italy).photoCount, 1);
        // The order ignores case: "dogs" comes first, though a plain byte comparison would put the
        // lower-case name last.
        QCOMPARE(names(c.keywords()), (QStringList{"dogs", "Europe", "France", "Italy", "Places"}));
        QCOMPARE(c.keywords().at(2).photoCount, 2);
        // Every keyword of the list carries its own count, those of no photo 0.
        for (const KeywordRecord &keyword : c.keywords())
            QCOMPARE(keyword.photoCount, c.keywordPhotoCount(keyword.id, false));

        QCOMPARE(names(c.keywordsForPhoto(p[0], false)), (QStringList{"France", "Italy"}));
        // With true, the keywords above the assigned ones join the list. Europe is above both
        // France and Italy but appears once.
        QCOMPARE(names(c.keywordsForPhoto(p[0], true)), (QStringList{"Europe", "France", "Italy", "Places"}));
        // The first record is Europe. It is listed because of its children, but its own count
        // stays 0, since no photo carries it directly.
        QCOMPARE(c.keywordsForPhoto(p[0], true).at(0).photoCount, 0);
        QVERIFY(c.keywordsForPhoto(999, true).isEmpty());
        QCOMPARE(c.keyword(999).id, 0);
        // The record for an absent keyword still has the switch on, so callers have to test the id
        // to know whether the keyword exists.
        QVERIFY(c.keyword(999).includeOnExport);
    }

    // The list's counts follow every assignment, one the list read before
    // it or one a batch has not committed yet.
    void listCountsFollowAssignments_data()
    {
        QTest::addColumn<bool>("inBatch");
        QTest::newRow("committed, after an earlier list") << false;
        QTest::newRow("inside a batch") << true;
    }
    void listCountsFollowAssignments()
    {
        QFETCH(bool, inBatch);
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(4);
        const qint64 beach = c.createKeyword(QStringLiteral("beach"), 0);
        const qint64 sand = c.createKeyword(QStringLiteral("Sand"), beach);
        const qint64 alone = c.createKeyword(QStringLiteral("alone"), 0);
        QVERIFY(c.assignKeyword({p[0]}, beach));
        // Each call reads the list anew, so the comparisons below see whatever the catalog reports
        // at that moment.
        const auto counts = [&c] {
            QStringList result;
            for (const KeywordRecord &keyword : c.keywords())
                result << QStringLiteral("%1 %2").arg(keyword.name).arg(keyword.photoCount);
            return result;
        };
        // This early read matters: if the catalog kept these counts, the next comparison would
        // show the outdated numbers.
        QCOMPARE(counts(), (QStringList{"alone 0", "beach 1", "Sand 0"}));
        if (inBatch)
            QVERIFY(c.beginBatch(QStringLiteral("Tag")));
        QVERIFY(c.assignKeyword({p[1], p[2], p[3]}, beach));
        QVERIFY(c.assignKeyword({p[2], p[3]}, sand));
        // "beach" had one photo and gains three, which gives 4. In the batch row this is read
        // before endBatch(), so pending assignments must count too.
        QCOMPARE(counts(), (QStringList{"alone 0", "beach 4", "Sand 2"}));
        QCOMPARE(c.keywords().at(2).id, sand);
        if (inBatch)
            QVERIFY(c.endBatch());
        // Both rows are outside a batch from here on. Taking p[0] away brings "beach" from 4 to 3,
        // and giving it to "alone" raises that from 0 to 1.
        QVERIFY(c.unassignKeyword({p[0]}, beach));
        QVERIFY(c.assignKeyword({p[0]}, alone));
        QCOMPARE(counts(), (QStringList{"alone 1", "beach 3", "Sand 2"}));
    }

    void exportKeywords()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(1);
        const qint64 animals = c.createKeyword(QStringLiteral("animals"), 0);
        const qint64 dogs = c.createKeyword(QStringLiteral("Dogs"), animals);
        const qint64 hidden = c.createKeyword(QStringLiteral("Private"), animals);
        const qint64 zoo = c.createKeyword(QStringLiteral("Zoo"), 0);
        // "ZOO" equals the keyword "Zoo" once case is ignored, so the export list may keep only
        // one of them.
        QVERIFY(c.setKeywordSynonyms(dogs, {QStringLiteral("Canine"), QStringLiteral("ZOO")}));
        QVERIFY(c.setKeywordSynonyms(hidden, {QStringLiteral("secret")}));
        // Switching the keyword off must drop its synonym too, so neither "Private" nor "secret"
        // may appear in the result.
        QVERIFY(c.setKeywordIncludeOnExport(hidden, false));
        // "animals" is not assigned itself; it reaches the export list as the keyword above
        // "Dogs".
        QVERIFY(c.assignKeywords(p, {dogs, hidden, zoo}));
        // Records in name order: animals, Dogs (Canine, ZOO), Private (out),
        // Zoo, which was met first as the synonym "ZOO".
        QCOMPARE(c.exportKeywords(p[0]), (QStringList{"animals", "Canine", "Dogs", "ZOO"}));
        QVERIFY(c.exportKeywords(999).isEmpty());
    }

    void exportKeywordsOfManyPhotos()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        // More photos than one query reads, so that the chunks join.
        const PhotoIds p = f.add(520);
        const qint64 animals = c.createKeyword(QStringLiteral("animals"), 0);
        const qint64 dogs = c.createKeyword(QStringLiteral("Dogs"), animals);
        const qint64 hidden = c.createKeyword(QStringLiteral("Private"), 0);
        const qint64 zoo = c.createKeyword(QStringLiteral("Zoo"), 0);
        const qint64 cats = c.createKeyword(QStringLiteral("cats"), animals);
        QVERIFY(c.setKeywordSynonyms(dogs, {QStringLiteral("Canine"), QStringLiteral("ZOO")}));
        QVERIFY(c.setKeywordIncludeOnExport(hidden, false));
        QVERIFY(c.assignKeywords({p[0], p[519]}, {dogs, zoo}));
        QVERIFY(c.assignKeywords({p[1]}, {hidden}));
        // p[519] now carries Dogs, Zoo and cats. Dogs and cats both bring in "animals", which must
        // still appear once in its list.
        QVERIFY(c.assignKeywords({p[2], p[519]}, {cats}));
        QVERIFY(c.assignKeywords({p[3]}, {zoo}));

        // p[0] is asked for twice and 999 is no photo. p[1] has only the keyword that is switched
        // off and p[4] has none, which leaves four photos with texts.
        const QHash<PhotoId, QStringList> texts = c.exportKeywords(PhotoIds{p[0], p[1], p[2], p[3], p[4], p[519],
                                                                            p[0], 999});
        // Each photo's texts are those of the one-photo read; photos without
        // an export text and unknown ids are absent.
        QCOMPARE(texts.size(), 4);
        for (const PhotoId id : {p[0], p[2], p[3], p[519]})
            QCOMPARE(texts.value(id), c.exportKeywords(id));
        QCOMPARE(texts.value(p[0]), (QStringList{"animals", "Canine", "Dogs", "ZOO"}));
        QCOMPARE(texts.value(p[2]), (QStringList{"animals", "cats"}));
        QCOMPARE(texts.value(p[519]), (QStringList{"animals", "Canine", "cats", "Dogs", "ZOO"}));
        QVERIFY(!texts.contains(p[1]));
        QVERIFY(!texts.contains(p[4]));
        QVERIFY(!texts.contains(999));
        QVERIFY(c.exportKeywords(PhotoIds{}).isEmpty());
    }

    void keywordsOfManyPhotos()
    {
        KeywordFixture f;
        Catalog &c = *f.catalog;
        // More photos than one statement reads, so that the chunks join.
        const PhotoIds p = f.add(520);
        const qint64 animals = c.createKeyword(QStringLiteral("animals"), 0);
        const qint64 dogs = c.createKeyword(QStringLiteral("Dogs"), animals);
        const qint64 terriers = c.createKeyword(QStringLiteral("Terriers"), dogs);
        const qint64 zoo = c.createKeyword(QStringLiteral("Zoo"), 0);
        const qint64 unused = c.createKeyword(QStringLiteral("Unused"), animals);
        QVERIFY(animals && dogs && terriers && zoo && unused);
        QVERIFY(c.setKeywordSynonyms(terriers, {QStringLiteral("Ratters")}));
        // With the switch turned off on a keyword that is only an ancestor, the checks on above
        // can tell a record that was really read from a default one, where the switch is on.
        QVERIFY(c.setKeywordIncludeOnExport(dogs, false));
        // "Terriers" is two levels deep, so the call must also return Dogs and animals through
        // above. "Zoo" has nothing above it.
        QVERIFY(c.assignKeywords({p[0], p[519]}, {zoo, terriers}));
        QVERIFY(c.assignKeywords({p[1]}, {animals}));

        QHash<qint64, KeywordRecord> above;
        const auto found = c.keywordsForPhotos(PhotoIds{p[0], p[1], p[2], p[519], p[0], 999}, &above);
        // Each photo's records are those of the one-photo read, in its order;
        // photos without keywords and unknown ids are absent.
        QCOMPARE(found.size(), 3);
        for (const PhotoId id : {p[0], p[1], p[519]}) {
            const QList<KeywordRecord> single = c.keywordsForPhoto(id, false);
            const QList<KeywordRecord> bulk = found.value(id);
            // A failed QCOMPARE leaves the test function, so the loop below indexes both lists
            // only when they are equally long.
            QCOMPARE(bulk.size(), single.size());
            // The fields are compared one by one, and photoCount is left out: the test asks
            // nothing of the counts in the bulk records.
            for (qsizetype i = 0; i < bulk.size(); ++i) {
                QCOMPARE(bulk[i].id, single[i].id);
                QCOMPARE(bulk[i].parentId, single[i].parentId);
                QCOMPARE(bulk[i].name, single[i].name);
                QCOMPARE(bulk[i].synonyms, single[i].synonyms);
                QCOMPARE(bulk[i].includeOnExport, single[i].includeOnExport);
            }
        }
        QCOMPARE(found.value(p[519]).size(), 2);
        QCOMPARE(found.value(p[519]).at(0).name, QStringLiteral("Terriers"));
        QCOMPARE(found.value(p[519]).at(1).name, QStringLiteral("Zoo"));
        // Only the keywords above assigned ones, each once.
        QCOMPARE(above.size(), 2);
        QCOMPARE(above.value(dogs).parentId, animals);
        QVERIFY(!above.value(dogs).includeOnExport);
        QCOMPARE(above.value(animals).name, QStringLiteral("animals"));
        QVERIFY(!above.contains(unused));
        QVERIFY(c.keywordsForPhotos(PhotoIds{}).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty text") << "" << 10 << QStringList{};
        QTest::newRow("blank text") << "   " << 10 << QStringList{};
        QTest::newRow("limit 0") << "d" << 0 << QStringList{};
        QTest::newRow("negative limit") << "d" << -1 << QStringList{};
        // Three photos carry Dogs, one carries deer and none Ducks, so the order comes from use
        // and not from the alphabet, which would put deer first.
        QTest::newRow("prefix, most used first, case ignored") << "D" << 10 << QStringList{"Dogs", "deer", "Ducks"};
        QTest::newRow("at most limit") << "d" << 2 << QStringList{"Dogs", "deer"};
        QTest::newRow("text trimmed") << "  duc " << 10 << QStringList{"Ducks"};
        // "hound" is the second synonym, so in the stored text it starts after a newline. The
        // match must accept that position as well as the start of the text.
        QTest::newRow("start of a later synonym") << "hou" << 10 << QStringList{"Dogs"};
        QTest::newRow("start of the first synonym") << "can" << 10 << QStringList{"Dogs"};
        QTest::newRow("middle of a synonym does not match") << "ound" << 10 << QStringList{};
        QTest::newRow("middle of a name does not match") << "ogs" << 10 << QStringList{};
        // If the percent sign worked as a LIKE wildcard, "1000 cotton" would match too. Likewise
        // "axb" is there to match "a_b" if the underscore were one.
        QTest::newRow("percent sign matched literally") << "100%" << 10 << QStringList{"100% cotton"};
        QTest::newRow("percent sign alone is no wildcard") << "%" << 10 << QStringList{};
        QTest::newRow("underscore matched literally") << "a_b" << 10 << QStringList{"a_b"};
        QTest::newRow("backslash matched literally") << "c\\d" << 10 << QStringList{"c\\d"};
        QTest::newRow("quote is only text") << "it's" << 10 << QStringList{"it's"};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        KeywordFixture f;
        Catalog &c = *f.catalog;
        const PhotoIds p = f.add(3);
        const qint64 dogs = c.createKeyword(QStringLiteral("Dogs"), 0);
        const qint64 deer = c.createKeyword(QStringLiteral("deer"), 0);
        QVERIFY(c.createKeyword(QStringLiteral("Ducks"), 0));
        QVERIFY(c.setKeywordSynonyms(dogs, {QStringLiteral("canine"), QStringLiteral("hound")}));
        // These names pair each special character with a neighbour that only a wildcard would
        // find, or contain characters that need escaping or binding. None starts with d, so the
        // ranking rows stay clear of them.
        for (const char *name : {"100% cotton", "1000 cotton", "a_b", "axb", "c\\d", "it's"})
            QVERIFY(c.createKeyword(QString::fromUtf8(name), 0));
        QVERIFY(c.assignKeyword(p, dogs));
        QVERIFY(c.assignKeyword({p[0]}, deer));

        const QList<KeywordRecord> found = c.searchKeywords(text, limit);
        QCOMPARE(names(found), expected);
        // Only rows that find Dogs first check more: the record has to carry its count and the
        // full synonym list, whichever text it was found by.
        if (!found.isEmpty() && found.first().id == dogs) {
            QCOMPARE(found.first().photoCount, 3);
            QCOMPARE(found.first().synonyms, (QStringList{"canine", "hound"}));
        }
    }

    void readOnlyRefusesBeforeNameChecks()
    {
        KeywordFixture f;
        const qint64 a = f.catalog->createKeyword(QStringLiteral("a"), 0);
        const PhotoIds p = f.add(1);
        // The writing catalog is closed before the same file is opened again; f.path stays valid
        // because it belongs to the fixture.
        f.catalog.reset();
        auto reader = Catalog::openReadOnly(f.path);
        QVERIFY(reader);
        // The name is invalid as well, but the read-only message has to win, so that check runs
        // before any look at the name.
        QCOMPARE(reader->createKeyword(QStringLiteral("bad|name"), 0), 0);
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        QCOMPARE(reader->ensureKeywordPath(QStringLiteral("x|y")), 0);
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        QVERIFY(!reader->assignKeyword(p, a));
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
        // Resolving a path that exists needs no write, so it works even here, and "A" finds "a"
        // because case is ignored. The refusal applies only when a level would have to be created.
        QCOMPARE(reader->ensureKeywordPath(QStringLiteral("A")), a);
    }

    void failedLevelRollsBackThePath()
    {
        KeywordFixture f;
        {
            // The inner block ends the life of this RawDb before the catalog writes to the same
            // file.
            RawDb raw(f.path);
            // Only an insert named "Leaf" is stopped, so "Top" and "Middle" go in first and the
            // failure comes at the last level.
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuse_leaf BEFORE INSERT ON keywords WHEN NEW.name = 'Leaf' "
                                            "BEGIN SELECT RAISE(ABORT, 'leaf refused'); END")));
        }
        SignalLog log(f.catalog.get());
        QCOMPARE(f.catalog->ensureKeywordPath(QStringLiteral("Top|Middle|Leaf")), 0);
        // The database's own message has to reach lastError(), not just a general failure text.
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("leaf refused")));
        // The two levels already inserted must be gone as well: the path is created as a whole or
        // not at all.
        QVERIFY(f.tree().isEmpty());
        // The count can be compared with 0 directly because the fixture's own folder leaves no
        // step on the stack.
        QCOMPARE(f.steps(), 0);
        QCOMPARE(log.lines, QStringList());
    }
};

PK_TEST_CLASS(KeywordsTest)
#include "tst_keywords.moc"
