// Collection and keyword references resolved against a real catalog: ids,
// names in any case, paths, the Quick Collection's words, and the messages
// that tell an agent how to name the thing better.
#include "catalog/catalog.h"
#include "headless/session/references.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;

// Feeds JSON values to resolveCollection and resolveKeyword and compares both results: the
// returned id, with 0 for a failure, and the error text. One library is built before the first
// test and shared by the two tables, the huge-number test and resolvingCreatesNothing, which
// checks that lookups leave its counts alone. Tests that create or delete collections build a
// library of their own, because messages expected from the shared one list its collection names in
// full. Rows write ids as {name} placeholders, since the real ids are known only once the library
// is built.
class ReferencesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::HeadlessLibrary> library;

private Q_SLOTS:
    void initTestCase()
    {
        // QTest runs initTestCase before the other tests and skips them when it fails, so the
        // tests below dereference library without a check of their own.
        library = std::make_unique<pk::test::HeadlessLibrary>();
        QVERIFY2(library->ok(), qPrintable(library->error));
    }

    void collections_data()
    {
        // The value is JSON text once its placeholders are expanded. A name therefore carries its
        // own quotes, while a bare {collection Owls} turns into a number.
        QTest::addColumn<QString>("value");
        // The id's fixture name, or empty for a failure.
        QTest::addColumn<QString>("expected");
        // The message, with "{name}" standing for the fixture's ids.
        QTest::addColumn<QString>("message");

        QTest::newRow("a name") << R"("Owls")" << "collection Owls" << "";
        QTest::newRow("a name in other case, with blanks") << R"("  oWLs ")" << "collection Owls" << "";
        QTest::newRow("a collection set") << R"("travel")" << "collection Travel" << "";
        QTest::newRow("a smart collection") << R"("Picks")" << "collection Picks" << "";
        QTest::newRow("an id") << "{collection Owls}" << "collection Owls" << "";
        // The fraction is cut off: if Owls had id 12, the value 12.75 would still resolve to 12.
        QTest::newRow("the whole part of an id") << "{collection Owls}.75" << "collection Owls" << "";
        QTest::newRow("the Quick Collection by its name") << R"("quick collection")" << "collection Quick" << "";
        QTest::newRow("quick") << R"("quick")" << "collection Quick" << "";
        QTest::newRow("Quick_Collection") << R"(" Quick_Collection ")" << "collection Quick" << "";
        // The message quotes the text as it was given, best, not the stored Best. It offers ids
        // because the two candidates cannot be told apart by name.
        QTest::newRow("one name in two sets")
            << R"("best")" << ""
            << "2 collections are named \"best\"; use an id: {collection Travel/Best}, {collection Family/Best}.";
        // The list is alphabetical, includes sets and smart collections, and keeps both entries
        // called Best.
        QTest::newRow("no such name")
            << R"("Birds")" << ""
            << "There is no collection named \"Birds\". Collections: Best, Best, Family, Owls, Picks, "
               "Quick Collection, Travel.";
        QTest::newRow("a prefix is no name")
            << R"("Owl")" << ""
            << "There is no collection named \"Owl\". Collections: Best, Best, Family, Owls, Picks, "
               "Quick Collection, Travel.";
        QTest::newRow("an id that names no row") << "987654" << "" << "There is no collection with id 987654.";
        QTest::newRow("id 0") << "0" << "" << "There is no collection with id 0.";
        // The cut goes toward zero, so -3.5 is reported as -3; rounding down would give -4.
        QTest::newRow("a negative id") << "-3.5" << "" << "There is no collection with id -3.";
        // Expansion also happens inside the quotes, so the value is a string of digits. The JSON
        // type decides how it is read: digits in a string are looked up as a name, not as an id.
        QTest::newRow("an id as text is a name")
            << R"("{collection Owls}")" << ""
            << "There is no collection named \"{collection Owls}\". Collections: Best, Best, Family, Owls, Picks, "
               "Quick Collection, Travel.";
        // Text that is blank after trimming gets the same answer as a value of the wrong type,
        // rather than a report that no collection has an empty name.
        QTest::newRow("empty text") << R"("")" << "" << "Name the collection (its name or id).";
        QTest::newRow("blank text") << R"("   ")" << "" << "Name the collection (its name or id).";
        QTest::newRow("null") << "null" << "" << "Name the collection (its name or id).";
        QTest::newRow("true") << "true" << "" << "Name the collection (its name or id).";
        QTest::newRow("a list") << R"(["Owls"])" << "" << "Name the collection (its name or id).";
        QTest::newRow("absent") << "undefined" << "" << "Name the collection (its name or id).";
    }
    void collections()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        QString error;
        const qint64 id = resolveCollection(*library->catalog, pk::test::jsonValue(library->expand(value)), &error);
        QCOMPARE(id, expected.isEmpty() ? 0 : library->id(expected));
        // The ambiguous-name message contains ids, so it needs the same expansion as the value.
        // For a success the row's message is empty, which proves that nothing was written to
        // error.
        QCOMPARE(error, library->expand(message));
        // A caller may pass no error string, and the result must not depend on it.
        QCOMPARE(resolveCollection(*library->catalog, pk::test::jsonValue(library->expand(value)), nullptr), id);
    }

    void hugeIdsAreNotFoundWithoutUndefinedBehaviour_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        // This is one more than the largest qint64, so a plain cast of the double would be
        // undefined in C++. The next row fits into a qint64 and is exact as a double, so its
        // digits must come back unchanged.
        QTest::newRow("2^63") << 9223372036854775808.0;
        QTest::newRow("2^53 + 2") << 9007199254740994.0;
    }
    void hugeIdsAreNotFoundWithoutUndefinedBehaviour()
    {
        QFETCH(double, value);
        // Format 'f' with no decimals writes the number out in full, 301 digits for 1e300, where
        // the default format would give 1e+300. The last check of this test makes sure that the
        // expected text itself has no exponent.
        const QString whole = QString::number(value, 'f', 0);
        QString error;
        QCOMPARE(resolveCollection(*library->catalog, QJsonValue(value), &error), 0);
        QCOMPARE(error, "There is no collection with id " + whole + ".");
        QCOMPARE(resolveKeyword(*library->catalog, QJsonValue(value), &error), 0);
        QCOMPARE(error, "There is no keyword with id " + whole + ".");
        QVERIFY(!whole.contains(QLatin1Char('e')));
    }

    void aCollectionNamedQuickWinsOverTheQuickCollection()
    {
        pk::test::HeadlessLibrary own(false);
        QVERIFY2(own.ok(), qPrintable(own.error));
        QString error;
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(QStringLiteral("quick")), &error),
                 own.catalog->quickCollectionId());
        // Real names are tried before the special words, so the same input "quick" now has to give
        // a different id.
        const qint64 quick = own.catalog->createCollection(QStringLiteral("Quick"), 1, 0);
        QVERIFY(quick != 0);
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(QStringLiteral("quick")), &error), quick);
        // The new collection takes over its exact name and no more: quick_collection does not
        // equal Quick and still reaches the Quick Collection.
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(QStringLiteral("quick_collection")), &error),
                 own.catalog->quickCollectionId());
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(QStringLiteral("Nothing")), &error), 0);
        QCOMPARE(error, QStringLiteral("There is no collection named \"Nothing\". Collections: Quick, Quick Collection."));
    }

    void aDeletedCollectionsIdIsNotFound()
    {
        pk::test::HeadlessLibrary own(false);
        QVERIFY2(own.ok(), qPrintable(own.error));
        const qint64 gone = own.catalog->createCollection(QStringLiteral("Gone"), 1, 0);
        QVERIFY(own.catalog->deleteCollection(gone));
        QString error;
        // JSON numbers are doubles, so the id is converted first, which is exact up to 2^53.
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(double(gone)), &error), 0);
        QCOMPARE(error, QStringLiteral("There is no collection with id %1.").arg(gone));
        QCOMPARE(resolveCollection(*own.catalog, QJsonValue(QStringLiteral("Gone")), &error), 0);
        QCOMPARE(error, QStringLiteral("There is no collection named \"Gone\". Collections: Quick Collection."));
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");

        QTest::newRow("a name") << R"("owl")" << "keyword animals|birds|owl" << "";
        QTest::newRow("a name in capitals, with blanks") << R"(" OWL ")" << "keyword animals|birds|owl" << "";
        QTest::newRow("a top-level name") << R"("Animals")" << "keyword animals" << "";
        QTest::newRow("a path") << R"("animals|birds|owl")" << "keyword animals|birds|owl" << "";
        QTest::newRow("a path in other case") << R"(" Animals|Birds ")" << "keyword animals|birds" << "";
        // A full path is the way out of the ambiguity that the bare name Norway runs into below.
        QTest::newRow("a path picks one of two namesakes") << R"("trip|norway")" << "keyword trip|norway" << "";
        QTest::newRow("an id") << "{keyword places|norway}" << "keyword places|norway" << "";
        QTest::newRow("a name under two parents")
            << R"("Norway")" << "" << "Several keywords are named \"Norway\"; give the path: places|norway, trip|norway.";
        // A path has to start at the top level. The keyword is animals|birds|owl, so its tail
        // birds|owl matches nothing.
        QTest::newRow("a path with a level missing") << R"("birds|owl")" << ""
                                                     << "There is no keyword \"birds|owl\".";
        QTest::newRow("a path under another parent") << R"("places|owl")" << ""
                                                     << "There is no keyword \"places|owl\".";
        // Blanks are trimmed around the whole text but not around the bars, so "animals " is
        // compared with its blank and differs from animals.
        QTest::newRow("blanks inside a path count") << R"("animals | birds")" << ""
                                                    << "There is no keyword \"animals | birds\".";
        QTest::newRow("a trailing bar") << R"("owl|")" << "" << "There is no keyword \"owl|\".";
        QTest::newRow("a synonym is no name") << R"("strix")" << "" << "There is no keyword \"strix\".";
        QTest::newRow("a prefix is no name") << R"("ow")" << "" << "There is no keyword \"ow\".";
        QTest::newRow("an id that names no row") << "987654" << "" << "There is no keyword with id 987654.";
        QTest::newRow("id 0") << "0" << "" << "There is no keyword with id 0.";
        QTest::newRow("empty text") << R"("")" << "" << "Name the keyword (its name, \"parent|child\" path or id).";
        QTest::newRow("null") << "null" << "" << "Name the keyword (its name, \"parent|child\" path or id).";
        QTest::newRow("an object") << R"({"name":"owl"})" << ""
                                   << "Name the keyword (its name, \"parent|child\" path or id).";
    }
    void keywords()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        QString error;
        const qint64 id = resolveKeyword(*library->catalog, pk::test::jsonValue(library->expand(value)), &error);
        QCOMPARE(id, expected.isEmpty() ? 0 : library->id(expected));
        // No expansion is needed here, since even the ambiguous-name message names paths instead
        // of ids.
        QCOMPARE(error, message);
    }

    void resolvingCreatesNothing()
    {
        // Both lookups below fail, and the counts taken first show that an unknown name or path is
        // not added to the catalog on the way.
        const int keywords = int(library->catalog->keywords().size());
        const int collections = int(library->catalog->collections().size());
        resolveKeyword(*library->catalog, QJsonValue(QStringLiteral("new|path")), nullptr);
        resolveCollection(*library->catalog, QJsonValue(QStringLiteral("New")), nullptr);
        QCOMPARE(library->catalog->keywords().size(), keywords);
        QCOMPARE(library->catalog->collections().size(), collections);
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so the moc output must be included after it;
// without that the meta-object code would be undefined at link time.
PK_TEST_CLASS(ReferencesTest)
#include "tst_references.moc"
