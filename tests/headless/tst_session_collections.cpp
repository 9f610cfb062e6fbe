// The collections tool through the dispatch over a real catalog: listing,
// creating (plain, sets, smart, with photos), filling, emptying, renaming
// and deleting, each one undo step, and every refusal leaving the catalog
// as it was.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "headless/session/searchfilter.h"
#include "organisefixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QTest>

using namespace pk::headless;
using pk::test::Answer;
namespace catalog = pk::catalog;

namespace {

// Shared by the three rows that give create_smart no usable rules: an empty object, no key at all,
// and a list. The test compares the whole text, so a change in the tool's wording must be repeated
// here.
const char *const kRules = "\"rules\" is required: a search spec without source / sort / paging, e.g. "
                           "{\"rating\": {\">=\": 4}, \"keywords\": [\"owl\"]}.";

} // namespace

// Each test function, and each data row of refusals, builds its own Library, so no test sees
// collections or undo steps left by another. Only the environment and the counter outlive a single
// test.
class SessionCollectionsTest : public QObject
{
    Q_OBJECT

private:
    // Every SessionSetup is built on this environment. The setups live in local Library objects,
    // so they are gone before cleanupTestCase releases it.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Raised before use, so the setups are named collections1, collections2 and so on, and no two
    // libraries in a run share a name.
    int made = 0;

    // Four photos (ratings 1 to 4) and the collections: set Travel
    // { regular Best }, regular Owls, smart Owls Smart (rating >= 4).
    struct Library
    {
        // Owns the session and makes Library move-only. The pointer from catalog() is borrowed
        // from it and must not outlive the Library.
        std::unique_ptr<pk::test::SessionSetup> setup;
        qint64 travel = 0;
        qint64 best = 0;
        qint64 owls = 0;
        qint64 smart = 0;

        // Takes the tool's arguments as JSON text and sends them through the tool call, so tests
        // see the same answer, error flag and message a client would.
        Answer call(const QString &arguments)
        {
            return pk::test::callTool(*setup, QStringLiteral("collections"), arguments);
        }
        catalog::Catalog *catalog() const { return setup->catalog(); }
        // Gives a run of photo ids as text to paste in as the value of "photos". Positions count
        // from 0: photos(2, 2) is the third and fourth photo, those rated 3 and 4.
        QString photos(int from, int count) const { return pk::test::idList(setup->photos.mid(from, count)); }
    };

    // Reports failure through setup->error instead of a QVERIFY, because those macros return
    // without a value and can't be used in a function that returns a Library. Callers therefore
    // check ok() before anything else.
    Library newLibrary()
    {
        Library library;
        library.setup =
            std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("collections%1").arg(++made), 4);
        // Leaves with all ids still 0, before the catalog is touched.
        if (!library.setup->ok())
            return library;
        catalog::Catalog *catalog = library.catalog();
        // Travel has to come first, since its id is the parent given to Best. A parent of 0 puts a
        // collection at the top level.
        library.travel = catalog->createCollection(QStringLiteral("Travel"), int(catalog::CollectionKind::Set), 0);
        library.best = catalog->createCollection(QStringLiteral("Best"), int(catalog::CollectionKind::Regular),
                                                 library.travel);
        library.owls = catalog->createCollection(QStringLiteral("Owls"), int(catalog::CollectionKind::Regular), 0);
        catalog::RuleGroup rules;
        // With ratings 1, 2, 3 and 4 this rule matches just the last photo, which is why the
        // listing shows one photo for Owls Smart.
        rules.addRule(catalog::FilterField::Rating, catalog::FilterOp::GreaterOrEqual, 4);
        library.smart = catalog->createSmartCollection(QStringLiteral("Owls Smart"), rules, 0);
        // An id of 0 means the collection was not created. The catalog's own error is kept so that
        // the caller's check can print it.
        if (library.smart == 0 || library.owls == 0 || library.best == 0)
            library.setup->error = catalog->lastError();
        return library;
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them all if it fails, so they can use the
    // environment without checking it again.
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void listShowsEveryCollection()
    {
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        // Filled through the catalog and not through the tool, so the listing is checked without
        // relying on the add action. Travel's expected count of 1 comes from this photo too: a set
        // counts what its children hold.
        QVERIFY(library.catalog()->addToCollection(library.best, {library.setup->photos.at(0)}));
        // Without an "action" the tool lists.
        const Answer answer = library.call(QStringLiteral("{}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QStringList lines;
        for (const QJsonValue &entry : answer.data.value("collections").toArray()) {
            QJsonObject object = entry.toObject();
            // Ids are handed out by the catalog, so they are dropped before the entries are
            // compared as text. QJsonObject keeps its keys sorted, which makes that text stable.
            object.remove(QStringLiteral("id"));
            lines.append(pk::test::compact(object));
        }
        // Ratings run 1, 2, 3, 4: one photo has at least 4 stars.
        QCOMPARE(lines, (QStringList{
                            "{\"kind\":\"regular\",\"name\":\"Best\",\"parent\":\"Travel\",\"photos\":1}",
                            "{\"kind\":\"regular\",\"name\":\"Owls\",\"photos\":0}",
                            "{\"kind\":\"smart\",\"name\":\"Owls Smart\",\"photos\":1,\"rules\":{\"match\":\"all\","
                            "\"rules\":[{\"field\":\"rating\",\"op\":\"greater_or_equal\",\"value\":4}]}}",
                            "{\"kind\":\"quick\",\"name\":\"Quick Collection\",\"photos\":0}",
                            "{\"kind\":\"set\",\"name\":\"Travel\",\"photos\":1}",
                        }));
    }

    void createWithPhotosIsOneUndoStep()
    {
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        catalog::UndoStack *undo = library.catalog()->undoStack();
        // Counted after the library is built, so only the tool call below can account for the
        // difference.
        const int steps = undo->count();
        const int collections = library.catalog()->collections().size();
        // The blanks around the name are there on purpose: the answer must carry the trimmed
        // "Trip".
        const Answer answer = library.call(
            QStringLiteral("{\"action\": \"create\", \"name\": \" Trip \", \"photos\": %1}").arg(library.photos(0, 3)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 id = answer.data.value("id").toInteger();
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"id\":%1,\"kind\":\"regular\",\"name\":\"Trip\",\"photos\":3}").arg(id));
        // Making the collection and putting three photos in it are two changes but must share one
        // step; otherwise the single undo below would leave an empty collection behind.
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Create Collection"));
        QVERIFY(undo->undo());
        QCOMPARE(library.catalog()->collections().size(), collections);
        // Looking up an id that no longer exists gives a record whose id is 0.
        QCOMPARE(library.catalog()->collection(id).id, 0);
    }

    void createInsideASet()
    {
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        Answer answer = library.call(QStringLiteral("{\"action\": \"create\", \"name\": \"Years\", \"kind\": \"set\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("kind").toString(), QStringLiteral("set"));
        // The parent is found by name regardless of case: "years" finds "Years", and the answer
        // gives the stored spelling.
        answer = library.call(QStringLiteral("{\"action\": \"create\", \"name\": \"2026\", \"parent\": \"years\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("parent").toString(), QStringLiteral("Years"));
        // Here the parent is given by id instead of by name. "kind" and "photos" don't apply to
        // create_smart and are ignored, not refused, even though "x" is no kind. Ratings 3 and 4
        // satisfy the rule, hence two photos.
        answer = library.call(QStringLiteral("{\"action\": \"create_smart\", \"name\": \"Good\", \"parent\": %1, "
                                             "\"rules\": {\"rating\": {\">=\": 3}}, \"kind\": \"x\", \"photos\": 1}")
                                  .arg(library.travel));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("kind").toString(), QStringLiteral("smart"));
        QCOMPARE(answer.data.value("parent").toString(), QStringLiteral("Travel"));
        QCOMPARE(answer.data.value("photos").toInt(), 2);
        QVERIFY(answer.data.contains("rules"));
    }

    // Each row holds the arguments and the exact message expected. Where a row says "photos": 1,
    // the 1 is a placeholder that refusals() replaces with a real photo id.
    void refusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        // Action names are case-sensitive, unlike collection names.
        QTest::newRow("a bad action") << "{\"action\": \"List\"}"
                                      << "\"action\": \"List\" is not one of list, create, create_smart, add, remove, "
                                         "delete, rename.";
        // A name of blanks counts as missing, because it is trimmed first.
        QTest::newRow("create without a name") << "{\"action\": \"create\", \"name\": \"  \"}"
                                               << "\"name\" is required: the collection's name.";
        QTest::newRow("a parent that is no set") << "{\"action\": \"create\", \"name\": \"x\", \"parent\": \"Owls\"}"
                                                 << "\"parent\" must be a collection set (create one with \"kind\": "
                                                    "\"set\").";
        QTest::newRow("a smart parent") << "{\"action\": \"create\", \"name\": \"x\", \"parent\": \"owls smart\"}"
                                        << "\"parent\" must be a collection set (create one with \"kind\": \"set\").";
        QTest::newRow("a parent that is not there")
            << "{\"action\": \"create\", \"name\": \"x\", \"parent\": \"Nope\"}"
            << "There is no collection named \"Nope\". Collections: Best, Owls, Owls Smart, Quick Collection, Travel.";
        // The photo is a real one once expanded, so the refusal comes from the kind and not from
        // an unknown id.
        QTest::newRow("a set with photos") << "{\"action\": \"create\", \"name\": \"x\", \"kind\": \"set\", \"photos\": 1}"
                                           << "A collection set holds collections, not photos.";
        QTest::newRow("kind smart") << "{\"action\": \"create\", \"name\": \"x\", \"kind\": \"smart\"}"
                                    << "\"kind\" must be \"regular\" or \"set\" (create_smart makes smart collections).";
        QTest::newRow("create_smart with empty rules") << "{\"action\": \"create_smart\", \"name\": \"x\", \"rules\": {}}"
                                                       << kRules;
        QTest::newRow("create_smart without rules") << "{\"action\": \"create_smart\", \"name\": \"x\"}" << kRules;
        QTest::newRow("create_smart with rules as a list")
            << "{\"action\": \"create_smart\", \"name\": \"x\", \"rules\": [1]}" << kRules;
        // Not the real message but a marker: refusals() swaps it for what the search filter itself
        // says about these rules.
        QTest::newRow("a sort key in the rules")
            << "{\"action\": \"create_smart\", \"name\": \"x\", \"rules\": {\"sort\": \"rating\"}}"
            << "MESSAGE OF THE FILTER";
        // The bar separates keyword levels, so "nope|" ends in an empty one. That refuses the
        // whole list, although "owl" alone would be fine.
        QTest::newRow("a keyword path whose last level is empty in the rules")
            << "{\"action\": \"create_smart\", \"name\": \"x\", \"rules\": {\"keywords\": [\"owl\", \"nope|\"]}}"
            << "\"keywords\" must be a list of keyword names, e.g. [\"owl\"].";
        // Sibling names clash regardless of case. The message quotes the name as asked for,
        // whereas the add and remove rows below quote the stored name.
        QTest::newRow("a name a sibling has") << "{\"action\": \"create\", \"name\": \"owls\"}"
                                              << "A collection named \"owls\" already exists there.";
        QTest::newRow("add on a smart collection") << "{\"action\": \"add\", \"collection\": \"Owls Smart\", \"photos\": 1}"
                                                   << "\"Owls Smart\" is a smart collection: its photos can't be "
                                                      "chosen by hand.";
        QTest::newRow("remove on a set") << "{\"action\": \"remove\", \"collection\": \"travel\", \"photos\": 1}"
                                         << "\"Travel\" is a collection set: its photos can't be chosen by hand.";
        QTest::newRow("add without photos") << "{\"action\": \"add\", \"collection\": \"Owls\"}"
                                            << "\"photos\" is required: an id, a path, a list of those, or a search "
                                               "spec such as {\"rating\": {\">=\": 4}}.";
        // "quick" reaches the Quick Collection here because no collection in this library has that
        // name.
        QTest::newRow("delete of the Quick Collection") << "{\"action\": \"delete\", \"collection\": \"quick\"}"
                                                        << "The Quick Collection cannot be deleted.";
        QTest::newRow("rename onto a sibling's name")
            << "{\"action\": \"rename\", \"collection\": \"Owls\", \"name\": \"Owls Smart\"}"
            << "A collection named \"Owls Smart\" already exists there.";
        QTest::newRow("rename without a name") << "{\"action\": \"rename\", \"collection\": \"Owls\"}"
                                               << "\"name\" is required: the collection's new name.";
        QTest::newRow("no collection named") << "{\"action\": \"delete\"}" << "Name the collection (its name or id).";
        // There is no action, so this would be a plain listing if the misspelt key were let
        // through.
        QTest::newRow("an unknown key") << "{\"photo\": 1}"
                                        << "Unknown key \"photo\" in collections. Accepted: action, collection, name, "
                                           "parent, kind, rules, photos.";
    }

    void refusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        // If the first photo's id were 7, "photos": 1 would become "photos": 7. The closing quote
        // in the pattern keeps the row with the misspelt "photo" untouched.
        const QString expanded = arguments.replace(QLatin1String("\"photos\": 1"),
                                                   QStringLiteral("\"photos\": %1").arg(library.setup->photos.first()));
        // Asking the filter for its message keeps this row right when the filter's wording
        // changes, and proves that the tool passes it on unaltered.
        if (message == QLatin1String("MESSAGE OF THE FILTER")) {
            catalog::RuleGroup group;
            QVERIFY(!parseSearchFilter(pk::test::jsonObject(expanded).value("rules").toObject(), group, &message));
        }
        // The full listing, ids included, serves as the snapshot that the refused call must not
        // alter.
        const QString before = pk::test::compact(library.call(QStringLiteral("{}")).data);
        const int steps = library.catalog()->undoStack()->count();
        const Answer answer = library.call(expanded);
        QVERIFY(answer.error);
        QCOMPARE(answer.text, message);
        QCOMPARE(pk::test::compact(library.call(QStringLiteral("{}")).data), before);
        // The listing alone would miss a step that was recorded without a visible change.
        QCOMPARE(library.catalog()->undoStack()->count(), steps);
    }

    // One library goes through all the steps in order, so the later counts and names depend on the
    // earlier calls.
    void addRemoveRenameDelete()
    {
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        catalog::UndoStack *undo = library.catalog()->undoStack();

        Answer answer = library.call(
            QStringLiteral("{\"action\": \"add\", \"collection\": \"owls\", \"photos\": %1}").arg(library.photos(0, 3)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"id\":%1,\"kind\":\"regular\",\"name\":\"Owls\",\"photos\":3}").arg(library.owls));
        QCOMPARE(undo->undoText(), QStringLiteral("Add to Collection"));

        // Names the collection by id and gives one photo instead of a list. Taking the second of
        // the three photos added above leaves 2.
        answer = library.call(QStringLiteral("{\"action\": \"remove\", \"collection\": %1, \"photos\": %2}")
                                  .arg(library.owls)
                                  .arg(library.setup->photos.at(1)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("photos").toInt(), 2);
        QCOMPARE(undo->undoText(), QStringLiteral("Remove from Collection"));

        answer = library.call(QStringLiteral("{\"action\": \"add\", \"collection\": \"quick\", \"photos\": %1}")
                                  .arg(library.photos(2, 2)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("kind").toString(), QStringLiteral("quick"));
        QCOMPARE(answer.data.value("photos").toInt(), 2);

        answer = library.call(QStringLiteral("{\"action\": \"rename\", \"collection\": \"Owls\", \"name\": \" Night Owls \"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("name").toString(), QStringLiteral("Night Owls"));
        QCOMPARE(undo->undoText(), QStringLiteral("Rename Collection"));

        // Deleting a set takes its children along: Best is gone as well, while all four photos
        // remain in the catalog.
        answer = library.call(QStringLiteral("{\"action\": \"delete\", \"collection\": \"Travel\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"deleted\":\"Travel\",\"note\":\"The photos stay in the catalog.\"}"));
        QCOMPARE(undo->undoText(), QStringLiteral("Delete Collection"));
        QCOMPARE(library.catalog()->collection(library.best).id, 0);
        QCOMPARE(library.catalog()->photoCount(), 4);
    }

    // "quick" is a short name for the Quick Collection only as long as no collection is really
    // called that. Once one is, the name leads to it, again regardless of case.
    void aCollectionNamedQuickWins()
    {
        Library library = newLibrary();
        QVERIFY2(library.setup->ok(), qPrintable(library.setup->error));
        Answer answer = library.call(QStringLiteral("{\"action\": \"create\", \"name\": \"quick\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 quick = answer.data.value("id").toInteger();
        answer = library.call(QStringLiteral("{\"action\": \"add\", \"collection\": \"Quick\", \"photos\": %1}")
                                  .arg(library.setup->photos.first()));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("id").toInteger(), quick);
        QCOMPARE(answer.data.value("kind").toString(), QStringLiteral("regular"));

        // Two collections of one name: the message lists their ids.
        answer = library.call(
            QStringLiteral("{\"action\": \"create\", \"name\": \"Best\", \"parent\": \"travel\"}"));
        // Refused because Travel already holds a Best. The same name at the top level is accepted
        // next, since names need only differ among siblings.
        QVERIFY(answer.error);
        answer = library.call(QStringLiteral("{\"action\": \"create\", \"name\": \"Best\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 second = answer.data.value("id").toInteger();
        answer = library.call(QStringLiteral("{\"action\": \"delete\", \"collection\": \"best\"}"));
        QVERIFY(answer.error);
        // An ambiguous name is refused, not settled by picking one. The ids are listed in
        // ascending order, so qMin and qMax build the text without assuming which collection got
        // the lower id.
        QCOMPARE(answer.text, QStringLiteral("2 collections are named \"best\"; use an id: %1, %2.")
                                  .arg(qMin(library.best, second))
                                  .arg(qMax(library.best, second)));
    }
};

// The moc output has to be included after this because a Q_OBJECT class is defined in a source
// file and not in a header.
PK_TEST_CLASS(SessionCollectionsTest)

#include "tst_session_collections.moc"
