// search_photos and get_photo through the tool dispatch over a real catalog:
// paging and its note, the "detail" switch, search-object failures, and the detailed
// description of one photo with its develop settings.
#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/searchspec.h"
#include "organisefixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace pk::headless;
using pk::test::Answer;
namespace catalog = pk::catalog;

// The tests here share one catalog of 150 photos, built once in initTestCase(), and send it
// requests that search or describe photos. The one test that adds keywords builds its own small
// catalogs, because a tag left in the shared one would change what the other tests see.
class SessionSearchTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the setup, which is built from it, so that members destroyed in reverse
    // order also let the setup go first.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    std::unique_ptr<pk::test::SessionSetup> setup;

    Answer call(const QString &tool, const QString &arguments)
    {
        return pk::test::callTool(*setup, tool, arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        // 150 photos are more than one default page of 100 and less than two, so paging() can see
        // a full first page, a second page of 50 and offsets past the end. The totals written out
        // in the tests depend on this number.
        setup = std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("search"), 150);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
    }

    void cleanupTestCase()
    {
        // The setup goes before the environment it was constructed with; the reverse order would
        // leave it holding on to something already destroyed.
        setup.reset();
        environment.reset();
    }

    // Each row gives the JSON arguments and what must come back: the number of photos, the echoed
    // offset and the note. An empty note stands for an answer that has no "note" key.
    void paging_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("returned");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("note");
        // The number in the note is where the next page starts, the offset plus the photos
        // returned: offset 20 with limit 10 gives 30.
        const QString more = QStringLiteral("More photos match: ask again with \"offset\": %1.");
        QTest::newRow("no limit gives a page of 100") << "{}" << 100 << 0 << more.arg(100);
        // 100 + 50 reaches the total of 150, so nothing is left to ask for and the note is
        // dropped.
        QTest::newRow("the second page ends at the last match") << "{\"offset\": 100}" << 50 << 100 << QString();
        QTest::newRow("an offset at the total") << "{\"offset\": 150}" << 0 << 150 << QString();
        // An offset past the end is no error. The page is empty, and the offset comes back as
        // sent, 400, not cut down to the total of 150.
        QTest::newRow("an offset beyond the total") << "{\"offset\": 400}" << 0 << 400 << QString();
        // Limit 0 lifts the page size rather than asking for no photos, so all 150 come back where
        // a missing limit stops at 100.
        QTest::newRow("limit 0 returns every match") << "{\"limit\": 0}" << 150 << 0 << QString();
        QTest::newRow("limit 0 from an offset") << "{\"limit\": 0, \"offset\": 30}" << 120 << 30 << QString();
        QTest::newRow("a page in the middle") << "{\"limit\": 10, \"offset\": 20}" << 10 << 20 << more.arg(30);
        // The page is full, 50 of 50, yet has no note, since 100 + 50 is the total. A note decided
        // by a full page alone would fail this row.
        QTest::newRow("a page ending exactly at the last") << "{\"limit\": 50, \"offset\": 100}" << 50 << 100
                                                             << QString();
        QTest::newRow("detail false is the short form") << "{\"detail\": false, \"limit\": 5}" << 5 << 0 << more.arg(5);
    }

    void paging()
    {
        QFETCH(QString, arguments);
        QFETCH(int, returned);
        QFETCH(int, offset);
        QFETCH(QString, note);
        const Answer answer = call(QStringLiteral("search_photos"), arguments);
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // The total counts all matches and stays at 150 whatever the limit and offset, even for a
        // page that returns nothing.
        QCOMPARE(answer.data.value("total").toInt(), 150);
        QCOMPARE(answer.data.value("returned").toInt(), returned);
        QCOMPARE(answer.data.value("offset").toInt(), offset);
        QCOMPARE(answer.data.value("note").toString(), note);
        // A missing key also reads as an empty string, so the comparison above cannot tell a
        // missing note from an empty one. This check requires the key to be absent when there is
        // nothing more to fetch.
        QCOMPARE(answer.data.contains("note"), !note.isEmpty());
        const QJsonArray photos = answer.data.value("photos").toArray();
        // Compares the "returned" figure with the real length of the list. The loop below then
        // uses "camera" as the mark of the detailed form, which no row of this test asks for.
        QCOMPARE(photos.size(), returned);
        for (const QJsonValue &photo : photos)
            QVERIFY(!photo.toObject().contains("camera"));
    }

    // Checks a page against the catalog's own result for the same search, so that paging can
    // neither reorder photos nor skip or repeat one at a page border.
    void pagesFollowTheSearchOrder()
    {
        catalog::Query query;
        int limit = 0;
        int offset = 0;
        // An empty object gives the parser's default query, the same one the tool starts from when
        // only limit and offset are sent. The limit and offset filled in here are not used,
        // because the whole result is wanted.
        QVERIFY(parseSearch(QJsonObject(), *setup->catalog(), query, limit, offset, nullptr));
        const catalog::PhotoIds all = setup->catalog()->query(query);
        const Answer page = call(QStringLiteral("search_photos"), QStringLiteral("{\"limit\": 7, \"offset\": 11}"));
        QVERIFY2(!page.error, qPrintable(page.text));
        catalog::PhotoIds ids;
        for (const QJsonValue &photo : page.data.value("photos").toArray())
            ids.append(photo.toObject().value("id").toInteger());
        // Offset 11 and limit 7 must give the entries at indexes 11 to 17 of the full result, in
        // the same order.
        QCOMPARE(ids, all.mid(11, 7));
    }

    void filtersAndDetail()
    {
        // Ratings run 1, 2, 3, 4, 5, 0 over the photos: 25 of 150 have 5.
        const Answer answer =
            call(QStringLiteral("search_photos"), QStringLiteral("{\"rating\": {\">=\": 5}, \"detail\": true}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("total").toInt(), 25);
        // 25 matches fit in the default page of 100, so there is no next page to point to.
        QVERIFY(!answer.data.contains("note"));
        const QJsonArray photos = answer.data.value("photos").toArray();
        QCOMPARE(photos.size(), 25);
        for (const QJsonValue &photo : photos) {
            // 5 is the highest rating among these photos, so ">= 5" can only return photos rated
            // exactly 5.
            QCOMPARE(photo.toObject().value("rating").toInt(), 5);
            QVERIFY(photo.toObject().contains("camera"));
            QVERIFY(photo.toObject().contains("keywords"));
        }
    }

    // Each row holds a request that must fail and the full text of its message. The "detail" rows
    // show that no type but a JSON boolean will do: the text "true", the number 1 and null are all
    // refused, and null does not count as a missing key.
    void refusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        const QString detail = QStringLiteral("\"detail\" must be true or false.");
        QTest::newRow("detail as text") << "{\"detail\": \"true\"}" << detail;
        QTest::newRow("detail as a number") << "{\"detail\": 1}" << detail;
        QTest::newRow("detail null") << "{\"detail\": null}" << detail;
        // Both values are wrong, and a limit of -1 alone gets the parser's message in a later
        // test. The expected text here fixes which of the two is reported.
        QTest::newRow("detail is checked before the spec") << "{\"detail\": 1, \"limit\": -1}" << detail;
        QTest::newRow("an unknown key")
            << "{\"photos\": 1}"
            << QStringLiteral("Unknown key \"photos\" in search_photos. Accepted: %1.")
                   .arg(acceptedKeys(QStringLiteral("search_photos")).join(QLatin1String(", ")));
        // A keyword path with a blank level names no keyword; by its empty
        // last level it listed every photo with a keyword.
        const QString keywords = QStringLiteral("\"keywords\" must be a list of keyword names, e.g. [\"owl\"].");
        QTest::newRow("a keyword path whose last level is empty") << "{\"keywords\": \"nope|\"}" << keywords;
        QTest::newRow("a bar alone for keywords") << "{\"keywords\": \"|\"}" << keywords;
        QTest::newRow("two bars for keywords") << "{\"keywords\": \"||\"}" << keywords;
        // A level made of a blank alone counts as empty, just like one with nothing after the bar,
        // and being inside a list does not change that.
        QTest::newRow("a blank last level in a list") << "{\"keywords\": [\"a| \"]}" << keywords;
        QTest::newRow("a keyword path with an empty first level") << "{\"keywords\": \"|owl\"}" << keywords;
    }

    void refusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        const Answer answer = call(QStringLiteral("search_photos"), arguments);
        QVERIFY(answer.error);
        QCOMPARE(answer.text, message);
    }

    // These rows carry no message, because the test asks the parser for it. A change of wording in
    // the parser then needs no change here.
    void aBadSpecAnswersTheParsersMessage_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::newRow("a negative limit") << "{\"limit\": -1}";
        QTest::newRow("an unknown sort") << "{\"sort\": \"colour\"}";
        QTest::newRow("a rating as text") << "{\"rating\": \"3\"}";
        QTest::newRow("a folder not in the catalog") << "{\"source\": {\"folder\": \"/nowhere\"}}";
    }

    void aBadSpecAnswersTheParsersMessage()
    {
        QFETCH(QString, arguments);
        catalog::Query query;
        int limit = 0;
        int offset = 0;
        QString expected;
        // The parser is run directly on the same arguments and must refuse them. Its error text is
        // what the tool has to return unchanged, with nothing added in front or behind.
        QVERIFY(!parseSearch(pk::test::jsonObject(arguments), *setup->catalog(), query, limit, offset, &expected));
        const Answer answer = call(QStringLiteral("search_photos"), arguments);
        QVERIFY(answer.error);
        QCOMPARE(answer.text, expected);
    }

    // The expected column holds indexes into the photos of the test's own catalog, not ids.
    // "equals" must match none of the four, and "not_equals" must match all four, including the
    // one without keywords.
    void theEmptyKeywordNameNamesNoKeyword_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("keywords equals the empty text")
            << R"({"rules": [{"field": "keywords", "op": "equals", "value": ""}]})" << QList<int>{};
        QTest::newRow("keywords not_equals the empty text")
            << R"({"rules": [{"field": "keywords", "op": "not_equals", "value": ""}]})" << QList<int>{0, 1, 2, 3};
    }

    // No keyword is named by the empty text, nor has it as a synonym, with
    // or without synonyms of its own.
    void theEmptyKeywordNameNamesNoKeyword()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, expected);
        // The test function runs once per data row, so the counter is static to live on between
        // runs and give each row's setup a different name: emptykeyword1, then emptykeyword2.
        static int run = 0;
        pk::test::SessionSetup tagged(*environment, QStringLiteral("emptykeyword%1").arg(++run), 4);
        QVERIFY2(tagged.ok(), qPrintable(tagged.error));
        const catalog::PhotoIds &photos = tagged.photos;
        // Adds a keyword through the "keywords" tool and returns true when the tool reports no
        // error, so that QVERIFY can wrap the call.
        const auto tag = [&](const catalog::PhotoIds &ids, const char *keyword) {
            return !pk::test::callTool(tagged, QStringLiteral("keywords"),
                                       QStringLiteral("{\"action\": \"add\", \"photos\": %1, \"keywords\": [\"%2\"]}")
                                           .arg(pk::test::idList(ids), QLatin1String(keyword)))
                        .error;
        };
        // The four photos cover the different cases: 0 and 1 have a keyword below a parent, 2 has
        // one that gets a synonym further down, and 3 stays without any.
        QVERIFY(tag({photos.at(0), photos.at(1)}, "animal|owl"));
        QVERIFY(tag({photos.at(2)}, "night"));
        catalog::Catalog *library = tagged.catalog();
        const QList<catalog::KeywordRecord> found = library->searchKeywords(QStringLiteral("night"), 1);
        // Stops the test here if the keyword was not found, since first() on an empty list is not
        // allowed.
        QCOMPARE(found.size(), 1);
        QVERIFY(library->setKeywordSynonyms(found.first().id, {QStringLiteral("dark")}));

        // The filter is itself a JSON object and goes in unquoted. Limit 0 asks for all matches,
        // so paging has no part in the result.
        const Answer answer = pk::test::callTool(
            tagged, QStringLiteral("search_photos"), QStringLiteral("{\"filter\": %1, \"limit\": 0}").arg(filter));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        catalog::PhotoIds ids;
        for (const QJsonValue &photo : answer.data.value("photos").toArray())
            ids.append(photo.toObject().value("id").toInteger());
        // The search returns photos in its own sort order, while the wanted list is built by
        // rising index. Sorting by id makes the two comparable, provided the setup's ids rise with
        // the index.
        std::sort(ids.begin(), ids.end());
        catalog::PhotoIds wanted;
        for (const int index : std::as_const(expected))
            wanted.append(photos.at(index));
        QCOMPARE(ids, wanted);
    }

    void getPhotoDescribesOnePhotoInFull()
    {
        const catalog::PhotoId id = setup->photos.at(2);
        const Answer answer = call(QStringLiteral("get_photo"), QStringLiteral("{\"photo\": %1}").arg(id));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("id").toInteger(), id);
        QCOMPARE(answer.data.value("path").toString(), setup->photoPath(2));
        // A JPEG the catalog knows no capture time of.
        QVERIFY(answer.data.value("capture_time").isNull());
        QVERIFY(answer.data.value("develop_settings").toObject().contains("processVersion"));
        QCOMPARE(answer.data.value("history_steps").toInt(), 0);
        QVERIFY(answer.data.contains("camera"));
        // Parts that do not apply to the photo are left out altogether. "capture_time" is
        // different: isNull() is false for a missing key, so the check above requires it to be
        // present with the value null.
        QVERIFY(!answer.data.contains("gps"));
        QVERIFY(!answer.data.contains("virtual_copies"));
        QVERIFY(!answer.data.contains("stack"));
    }

    void getPhotoTakesAPathOrTheFirstOfASearch()
    {
        // The path is put into a QJsonObject and serialised, not pasted into a text, so that
        // characters JSON must escape cannot break the request.
        const Answer byPath =
            call(QStringLiteral("get_photo"), pk::test::compact(QJsonObject{{"photo", setup->photoPath(4)}}));
        QVERIFY2(!byPath.error, qPrintable(byPath.text));
        QCOMPARE(byPath.data.value("id").toInteger(), setup->photos.at(4));

        const Answer first = call(QStringLiteral("search_photos"), QStringLiteral("{\"rating\": 3, \"limit\": 1}"));
        // Several photos have rating 3, and get_photo must settle on one. It has to be the photo
        // that search_photos lists first for the same spec, so both tools must use the same order.
        const Answer bySearch = call(QStringLiteral("get_photo"), QStringLiteral("{\"photo\": {\"rating\": 3}}"));
        QVERIFY2(!bySearch.error, qPrintable(bySearch.text));
        QCOMPARE(bySearch.data.value("id"), first.data.value("photos").toArray().at(0).toObject().value("id"));
    }

    void getPhotoRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        // The message speaks of "photos" although this tool's own key is "photo". It is the same
        // text that Session::photosArgument() gives when neither key is present.
        QTest::newRow("no photo") << "{}"
                                  << "\"photos\" is required: an id, a path, a list of those, or a search spec such "
                                     "as {\"rating\": {\">=\": 4}}.";
        QTest::newRow("an unknown id") << "{\"photo\": 999999}" << "There is no photo with id 999999 in the catalog.";
        // The spec is valid, but no photo is rated above 5. An empty search result is an error for
        // get_photo, whereas search_photos answers with an empty list.
        QTest::newRow("a search that finds nothing") << "{\"photo\": {\"rating\": {\">\": 5}}}"
                                                     << "No photo matches the search.";
        QTest::newRow("photos is not its key") << "{\"photos\": 1}"
                                               << "Unknown key \"photos\" in get_photo. Accepted: photo.";
    }

    void getPhotoRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        const Answer answer = call(QStringLiteral("get_photo"), arguments);
        QVERIFY(answer.error);
        QCOMPARE(answer.text, message);
    }

    // Fixes the order of checks when no catalog is open: getPhoto() looks at the keys before the
    // catalog, searchPhotos() at the catalog before the keys.
    void withoutACatalogTheKeysComeFirstForGetPhoto()
    {
        // The session must outlive the server, which is given a pointer to it, so it is declared
        // first.
        Session session;
        McpServer server(&session);
        // The expected text comes from the session itself, so the test does not depend on its
        // wording.
        const QString noCatalog = session.requireCatalog().error;
        QCOMPARE(resultText(server.callTool(QStringLiteral("search_photos"), {})), noCatalog);
        QCOMPARE(resultText(server.callTool(QStringLiteral("get_photo"), pk::test::jsonObject("{\"photo\": 1}"))),
                 noCatalog);
        // The same wrong key goes to both methods here. getPhoto() complains about the key, while
        // searchPhotos() on the next call reports the missing catalog.
        QCOMPARE(session.getPhoto(pk::test::jsonObject("{\"photos\": 1}")).error,
                 QStringLiteral("Unknown key \"photos\" in get_photo. Accepted: photo."));
        QCOMPARE(session.searchPhotos(pk::test::jsonObject("{\"photos\": 1}")).error, noCatalog);
    }
};

PK_TEST_CLASS(SessionSearchTest)

#include "tst_session_search.moc"
