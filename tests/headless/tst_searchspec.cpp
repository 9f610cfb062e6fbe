// Search specs against a real catalog: the query each spec becomes, the
// photos that query finds, the one message each fault gives, and that a
// failed parse writes nothing.
#include "catalog/catalog.h"
#include "headless/session/searchspec.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QDir>
#include <QTest>

using namespace pk::headless;
using pk::catalog::Query;
using pk::catalog::SourceKind;

namespace {

// The ids a tool hands on: the first `offset` dropped, then at most `limit`
// kept when limit is above 0.
pk::catalog::PhotoIds page(const pk::catalog::PhotoIds &ids, int limit, int offset)
{
    // An offset past the end is brought back to the list's size, so the rest is empty: with five
    // ids, offset 9 becomes 5 and nothing is left. The named qsizetype lets an int and the list's
    // size be compared as one type.
    const pk::catalog::PhotoIds rest = ids.mid(qMin<qsizetype>(offset, ids.size()));
    // A limit of 0 means no limit, not an empty page. With five ids, limit 2 and offset 2 give the
    // third and the fourth.
    return limit > 0 ? rest.mid(0, limit) : rest;
}

// Joins the names in the order the catalog returns the records, so a comparison with the result
// checks the sort order as well as which photos were found. No ids give an empty string, which is
// what the rows that expect nothing hold.
QString fileNames(const pk::catalog::Catalog &catalog, const pk::catalog::PhotoIds &ids)
{
    QStringList names;
    for (const pk::catalog::PhotoRecord &photo : catalog.photos(ids))
        names.append(photo.fileName);
    return names.join(QLatin1String(", "));
}

// A query that differs from every default, to see that a failure keeps it.
Query sentinelQuery()
{
    Query query;
    query.kind = SourceKind::Missing;
    query.id = 99;
    query.recursive = false;
    query.sort = pk::catalog::SortKey::Label;
    query.ascending = false;
    query.collapseStacks = true;
    // One rule is enough to tell a filter that was kept from one that was reset, because the
    // default filter has no rules.
    query.filter.addRule(pk::catalog::FilterField::Title, pk::catalog::FilterOp::IsEmpty);
    return query;
}

// The fault messages are compared whole, so the order and the punctuation count as much as the
// names. A key added to or moved in the parser's list has to be changed here too. Each piece ends
// in its own blank because adjacent literals join with nothing between them.
const QString kAllSearchKeys = QStringLiteral(
    "source, text, rating, iso, aperture, focal_length, exposure_time, flag, label, keywords, camera, lens, "
    "file_name, title, caption, date, file_type, edited, kind, missing, has_gps, aspect, filter, sort, ascending, "
    "collapse_stacks, limit, offset");
// Also compared word for word inside messages. The spelling is the one a spec has to use, since
// sort names are matched exactly.
const QString kSortNames = QStringLiteral(
    "capture_time, added_order, edit_time, file_name, rating, pick, label, file_type, aspect_ratio, custom_order");

} // namespace

// Runs the parser over tables of specs, once for specs that parse, once for specs that fail and
// once for the photos the parsed query finds. These share one library and only parse and query it.
// The tests that need other folders build a library of their own, so the shared ids and photo
// count stay valid for every row.
class SearchSpecTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::HeadlessLibrary> library;

private Q_SLOTS:
    void initTestCase()
    {
        library = std::make_unique<pk::test::HeadlessLibrary>();
        // A failure here stops the run: Qt Test calls no test function after a failed
        // initTestCase, so the others can use the library without checking it again.
        QVERIFY2(library->ok(), qPrintable(library->error));
    }

    void queries_data()
    {
        // A spec may hold placeholders such as {folder trip}, which are not JSON until expand()
        // has put the id in. It is therefore expanded as text first and parsed afterwards.
        QTest::addColumn<QString>("spec");
        // Query JSON, with "{name}" standing for the fixture's ids.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("offset");

        // The test starts from a query that has no default values, so this row shows that an empty
        // spec sets every default itself and does not merely leave the query alone.
        QTest::newRow("an empty search object: the defaults")
            << "{}"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"kind":"all_photos"}})"
            << 0 << 0;
        QTest::newRow("source text, trimmed and lower-cased")
            << R"({"source":" Missing "})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"kind":"missing"}})"
            << 0 << 0;
        QTest::newRow("all")
            << R"({"source":"ALL"})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"kind":"all_photos"}})"
            << 0 << 0;
        // Both numbers are the largest accepted, so the bounds are inclusive. The fault table has
        // the next number above each of them, 1000001 and 100000001.
        QTest::newRow("previous import, sorted, paged")
            << R"({"source":"previous_import","sort":"file_name","ascending":false,"collapse_stacks":true,)"
               R"("limit":1000000,"offset":100000000})"
            << R"({"ascending":false,"collapse_stacks":true,"filter":{"match":"all","rules":[]},)"
               R"("sort":"file_name","source":{"kind":"previous_import"}})"
            << 1000000 << 100000000;
        // JSON has one number type, so 10.0 is the whole number 10 and passes. The fault table has
        // 3.5 as the number that is not whole.
        QTest::newRow("quick collection, limit 10.0")
            << R"({"source":"quick_collection","limit":10.0,"sort":"custom_order"})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"custom_order","source":{"kind":"quick_collection"}})"
            << 10 << 0;
        // The path is cleaned before the lookup: "." goes, "2026/.." cancels itself and the last
        // slash is dropped, which leaves /photos/2026/trip. The false value of recursive appears
        // in the JSON, while the default true is left out.
        QTest::newRow("a folder with a trailing slash and dot parts")
            << R"({"source":{"folder":"/photos/./2026/../2026/trip/","recursive":false}})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"id":{folder trip},"kind":"folder","recursive":false}})"
            << 0 << 0;
        // The spec asks for recursive false, yet the expected source has no such key, just as for
        // the default. The name is also matched without regard to case: "owls" finds Owls.
        QTest::newRow("a collection is always recursive")
            << R"({"source":{"collection":"owls","recursive":false}})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"id":{collection Owls},"kind":"collection"}})"
            << 0 << 0;
        QTest::newRow("a keyword without child keywords")
            << R"({"source":{"keyword":"animals|birds","recursive":false}})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"id":{keyword animals|birds},"kind":"keyword","recursive":false}})"
            << 0 << 0;
        // The placeholder stands without quotes, so after expansion the keyword is a number and is
        // looked up as an id. In quotes it would be looked up as a name.
        QTest::newRow("a keyword by id")
            << R"({"source":{"keyword":{keyword animals|birds|owl}}})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[]},)"
               R"("sort":"capture_time","source":{"id":{keyword animals|birds|owl},"kind":"keyword"}})"
            << 0 << 0;
        // The rules come out with rating first although QJsonObject keeps its keys sorted, date
        // before rating. The order is thus the parser's own, the one in kAllSearchKeys, and not
        // that of the object. The date stays the text "2026" under an equals rule.
        QTest::newRow("filters beside source, sort and paging")
            << R"({"source":"all","rating":{">=":4},"date":"2026","sort":"rating","limit":5})"
            << R"({"ascending":true,"collapse_stacks":false,"filter":{"match":"all","rules":[)"
               R"({"field":"rating","op":"greater_or_equal","value":4},)"
               R"({"field":"capture_date","op":"equals","value":"2026"}]},)"
               R"("sort":"rating","source":{"kind":"all_photos"}})"
            << 5 << 0;
    }
    void queries()
    {
        QFETCH(QString, spec);
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(int, offset);
        // Any field the parser fails to write keeps its sentinel value and shows up in the JSON
        // comparison below. The two numbers start at -1 for the same reason: 0 is a valid result
        // and would hide a missing write.
        Query parsed = sentinelQuery();
        int parsedLimit = -1;
        int parsedOffset = -1;
        QString error;
        QVERIFY2(parseSearch(pk::test::jsonObject(library->expand(spec)), *library->catalog, parsed, parsedLimit,
                             parsedOffset, &error),
                 qPrintable(error));
        // The comparison is textual, so the rows write the keys in alphabetical order, as
        // QJsonObject does. The expected text is expanded too, which puts the same ids on both
        // sides.
        QCOMPARE(pk::test::compact(parsed.toJson()), library->expand(query));
        QCOMPARE(parsedLimit, limit);
        QCOMPARE(parsedOffset, offset);
        QCOMPARE(error, QString());
    }

    void faults_data()
    {
        // Several rows hold two faults at once to pin down which check comes first, because only
        // one message is given. Changing the order of the checks in the parser changes these
        // results.
        QTest::addColumn<QString>("spec");
        // The message, with "{name}" standing for the fixture's ids.
        QTest::addColumn<QString>("message");

        // Used for values of the wrong type. Null belongs here as well: a source that is given as
        // null is a fault, whereas a source left out means all photos.
        const QString sourceMustBe = QStringLiteral(
            "\"source\" must be \"all\", \"previous_import\", \"quick_collection\", \"missing\" or an object with "
            "folder / collection / keyword.");
        const QString exactlyOne = QStringLiteral("\"source\" takes exactly one of folder, collection, keyword.");
        QTest::newRow("an unknown key") << R"({"sortby":"rating"})"
                                        << "Unknown key \"sortby\" in the search spec. Accepted: " + kAllSearchKeys + ".";
        QTest::newRow("detail is the tool's key, not the spec's")
            << R"({"detail":true})" << "Unknown key \"detail\" in the search spec. Accepted: " + kAllSearchKeys + ".";
        QTest::newRow("a source word that is none")
            << R"({"source":"recent"})"
            << "\"source\": \"recent\" is not one of all, previous_import, quick_collection, missing, or an object "
               "with folder / collection / keyword.";
        // The word is trimmed and lower-cased for the match only. The message quotes the text as
        // it came, blanks and capital included.
        QTest::newRow("the word is shown as given")
            << R"({"source":" Recent "})"
            << "\"source\": \" Recent \" is not one of all, previous_import, quick_collection, missing, or an object "
               "with folder / collection / keyword.";
        QTest::newRow("source null") << R"({"source":null})" << sourceMustBe;
        QTest::newRow("source 3") << R"({"source":3})" << sourceMustBe;
        QTest::newRow("source list") << R"({"source":["all"]})" << sourceMustBe;
        QTest::newRow("an empty source object") << R"({"source":{}})" << exactlyOne;
        QTest::newRow("recursive alone") << R"({"source":{"recursive":true}})" << exactlyOne;
        QTest::newRow("a folder and a keyword") << R"({"source":{"folder":"/photos","keyword":"owl"}})" << exactlyOne;
        QTest::newRow("an unknown source key comes first")
            << R"({"source":{"folder":"/photos","depth":2}})"
            << "Unknown key \"depth\" in \"source\". Accepted: folder, collection, keyword, recursive.";
        // Both values are bad. The message must be about recursive, so its type is checked before
        // the catalog is asked for the folder.
        QTest::newRow("recursive is read before the folder is looked up")
            << R"({"source":{"recursive":"yes","folder":"/nowhere"}})" << "\"recursive\" must be true or false.";
        QTest::newRow("a folder that is not in the catalog")
            << R"({"source":{"folder":"/photos/2027"}})"
            << "The folder \"/photos/2027\" is not in the catalog. Its top folders: /archive, /photos.";
        QTest::newRow("folder paths are compared case-sensitively")
            << R"({"source":{"folder":"/Photos"}})"
            << "The folder \"/Photos\" is not in the catalog. Its top folders: /archive, /photos.";
        // Made absolute, an empty path would turn into the current directory. The message has to
        // show the empty text instead.
        QTest::newRow("an empty folder is not the current directory")
            << R"({"source":{"folder":""}})"
            << "The folder \"\" is not in the catalog. Its top folders: /archive, /photos.";
        // Folders are named by path only, unlike collections and keywords, which also take an id.
        // A number reads as empty text, hence the empty quotes in the message even though the id
        // belongs to a real folder.
        QTest::newRow("a folder number")
            << R"({"source":{"folder":{folder photos}}})"
            << "The folder \"\" is not in the catalog. Its top folders: /archive, /photos.";
        // The ids in the message are placeholders as well, filled in by expand() before the
        // comparison. Their order counts: Travel's collection comes before Family's.
        QTest::newRow("an ambiguous collection")
            << R"({"source":{"collection":"Best"}})"
            << "2 collections are named \"Best\"; use an id: {collection Travel/Best}, {collection Family/Best}.";
        QTest::newRow("a collection id that does not exist")
            << R"({"source":{"collection":123456}})" << "There is no collection with id 123456.";
        QTest::newRow("a keyword under two parents")
            << R"({"source":{"keyword":"Norway"}})"
            << "Several keywords are named \"Norway\"; give the path: places|norway, trip|norway.";
        QTest::newRow("a keyword that does not exist") << R"({"source":{"keyword":"owls"}})"
                                                       << "There is no keyword \"owls\".";
        // The source resolves before the rating fails, so this row catches a parser that writes
        // the source into the caller's query too early. The braces in the message hold no fixture
        // name and have to come through expand() unchanged.
        QTest::newRow("a filter fault after a good source")
            << R"({"source":{"collection":"Owls"},"rating":"high"})"
            << "\"rating\" must be a number or a comparison such as {\">=\": 3} or {\"between\": [3, 5]}.";
        QTest::newRow("a filter fault before a sort fault")
            << R"({"sort":"nope","flag":"picked"})" << "\"flag\" must be one of pick, unflagged, rejected.";
        QTest::newRow("sort names are case-sensitive")
            << R"({"sort":"Rating"})" << "\"sort\": \"Rating\" is not one of " + kSortNames + ".";
        QTest::newRow("sort names are not trimmed")
            << R"({"sort":"rating "})" << "\"sort\": \"rating \" is not one of " + kSortNames + ".";
        // A value that is not text reads as an empty string, so the message shows empty quotes for
        // a number and, in the next row, for null.
        QTest::newRow("a sort number") << R"({"sort":4})" << "\"sort\": \"\" is not one of " + kSortNames + ".";
        QTest::newRow("sort null") << R"({"sort":null})" << "\"sort\": \"\" is not one of " + kSortNames + ".";
        QTest::newRow("ascending null") << R"({"ascending":null})" << "\"ascending\" must be true or false.";
        QTest::newRow("ascending as text") << R"({"ascending":"true"})" << "\"ascending\" must be true or false.";
        QTest::newRow("collapse_stacks 1") << R"({"collapse_stacks":1})" << "\"collapse_stacks\" must be true or false.";
        QTest::newRow("limit above a million")
            << R"({"limit":1000001})" << "\"limit\" must be a whole number from 0 to 1000000.";
        QTest::newRow("limit 3.5") << R"({"limit":3.5})" << "\"limit\" must be a whole number from 0 to 1000000.";
        // Far beyond what an int can hold. The range has to be checked while the value is still a
        // double, because converting a double that does not fit into an int is undefined in C++.
        QTest::newRow("limit 1e300") << R"({"limit":1e300})" << "\"limit\" must be a whole number from 0 to 1000000.";
        QTest::newRow("limit null") << R"({"limit":null})" << "\"limit\" must be a whole number from 0 to 1000000.";
        QTest::newRow("offset beyond a hundred million")
            << R"({"offset":100000001})" << "\"offset\" must be a whole number from 0 to 100000000.";
        QTest::newRow("offset -1e300") << R"({"offset":-1e300})"
                                       << "\"offset\" must be a whole number from 0 to 100000000.";
    }
    void faults()
    {
        QFETCH(QString, spec);
        QFETCH(QString, message);
        Query query = sentinelQuery();
        // Neither number is one a spec could produce, and they differ from each other, so a write
        // to either of them, or a swap of the two, is noticed below.
        int limit = -1;
        int offset = -2;
        QString error;
        QVERIFY(!parseSearch(pk::test::jsonObject(library->expand(spec)), *library->catalog, query, limit, offset,
                             &error));
        QCOMPARE(error, library->expand(message));
        // Compared with a freshly made sentinel through its JSON, which covers the source, the
        // sort and the filter in one step.
        QCOMPARE(pk::test::compact(query.toJson()), pk::test::compact(sentinelQuery().toJson()));
        QCOMPARE(limit, -1);
        QCOMPARE(offset, -2);
    }

    void aFolderInAnEmptyCatalog()
    {
        // Built with false, the library starts without the fixture's folders, which is what the
        // word "none" in the message depends on.
        pk::test::HeadlessLibrary empty(false);
        QVERIFY2(empty.ok(), qPrintable(empty.error));
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        QVERIFY(!parseSearch(pk::test::jsonObject(R"({"source":{"folder":"/nowhere"}})"), *empty.catalog, query,
                             limit, offset, &error));
        QCOMPARE(error, QStringLiteral("The folder \"/nowhere\" is not in the catalog. Its top folders: none "
                                       "(import photos first)."));
    }

    void aRelativeFolderIsTakenFromTheCurrentDirectory()
    {
        pk::test::HeadlessLibrary local(false);
        QVERIFY2(local.ok(), qPrintable(local.error));
        // The path is freed of symbolic links because the current directory is read back that way.
        // If the temporary directory were reached through a link, the folder stored in the catalog
        // and the one the parser works out would otherwise differ.
        const QString root = QDir(local.dir.path()).canonicalPath();
        QVERIFY(QDir(root).mkpath(QStringLiteral("shots/day1")));
        const qint64 day1 = local.catalog->ensureFolder(root + QStringLiteral("/shots/day1"));
        QVERIFY(day1 != 0);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root + QStringLiteral("/shots")));
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        // From inside shots, "./day1/" becomes the root followed by /shots/day1, the folder
        // registered above. The outcome is kept in a variable and not checked at once, since a
        // failing check returns from the function and would skip the line that restores the
        // directory.
        const bool ok = parseSearch(pk::test::jsonObject(R"({"source":{"folder":"./day1/"}})"), *local.catalog, query,
                                    limit, offset, &error);
        QDir::setCurrent(previous);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(query.kind, SourceKind::Folder);
        QCOMPARE(query.id, day1);
    }

    void photosFound_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("found");

        // This is the order the other rows rely on, oldest first. Every row lists its photos in
        // this sequence unless it asks for another.
        QTest::newRow("every photo by capture time")
            << "{}" << "quote.jpg, 50%_off.jpg, IMG_2.dng, IMGX1.jpg, IMG_1.jpg";
        // In an SQL LIKE pattern the underscore stands for any one character, so an unescaped
        // search would find IMGX1.jpg too.
        QTest::newRow("underscore in a file name is no wildcard") << R"({"file_name":"IMG_1"})" << "IMG_1.jpg";
        QTest::newRow("percent and underscore matched literally") << R"({"file_name":"50%_"})" << "50%_off.jpg";
        QTest::newRow("SQL in a title is text")
            << "{\"title\":\"Robert'); DROP TABLE photos;--\"}" << "quote.jpg";
        // There are two layers of escapes here, one for C++ and one for JSON. The text searched
        // for is 100%_"sure", with double quotes. The next row has single quotes in their place
        // and finds nothing, without an error.
        QTest::newRow("quotes and wildcards in a caption") << "{\"caption\":\"100%_\\\"sure\\\"\"}" << "quote.jpg";
        QTest::newRow("a quote that matches nothing") << "{\"caption\":\"100%_'sure'\"}" << "";
        QTest::newRow("text looks in titles") << R"({"text":"owl DUSK"})" << "IMG_1.jpg";
        QTest::newRow("a keyword by synonym") << R"({"keywords":"strix"})" << "IMG_1.jpg";
        QTest::newRow("a parent keyword finds its children's photos") << R"({"keywords":["Birds"]})" << "IMG_1.jpg";
        QTest::newRow("a keyword path names its last keyword") << R"({"keywords":"places|norway"})" << "IMG_2.dng";
        // As a filter, an unknown keyword is no fault and simply matches no photo. As a source it
        // is refused, as the fault table shows.
        QTest::newRow("a keyword that does not exist finds nothing") << R"({"keywords":"penguin"})" << "";
        QTest::newRow("a month") << R"({"date":"2026-05"})" << "IMGX1.jpg, IMG_1.jpg";
        QTest::newRow("from and to include both ends")
            << R"({"date":{"from":"2025-12-24","to":"2026-05-02"}})" << "IMG_2.dng, IMGX1.jpg";
        QTest::newRow("rating and flag") << R"({"rating":{">=":4},"flag":"pick"})" << "IMG_1.jpg";
        // The ends may come in either order, so [4,3] means 3 to 4. IMG_1.jpg stays out because it
        // is rated 5.
        QTest::newRow("rating between, either order") << R"({"rating":{"between":[4,3]}})"
                                                      << "IMG_2.dng, IMGX1.jpg";
        QTest::newRow("a label in any case") << R"({"label":"RED"})" << "IMG_1.jpg";
        QTest::newRow("raw") << R"({"file_type":"raw"})" << "IMG_2.dng";
        QTest::newRow("an extension") << R"({"file_type":".DNG"})" << "IMG_2.dng";
        QTest::newRow("portrait") << R"({"aspect":"portrait"})" << "IMG_2.dng";
        // Two operators in one object must both hold, and both are strict here: above 200 and
        // below 3200.
        QTest::newRow("iso") << R"({"iso":{">":200,"<":3200}})" << "IMG_1.jpg";
        QTest::newRow("a folder and its subfolders") << R"({"source":{"folder":"/photos"}})"
                                                     << "IMG_2.dng, IMGX1.jpg, IMG_1.jpg";
        // Empty because the photos lie in folders below /photos and none directly in it. The row
        // before finds three with the subfolders included.
        QTest::newRow("a folder without subfolders") << R"({"source":{"folder":"/photos","recursive":false}})" << "";
        QTest::newRow("a keyword and its children") << R"({"source":{"keyword":"animals"}})" << "IMG_1.jpg";
        QTest::newRow("a keyword alone") << R"({"source":{"keyword":"animals","recursive":false}})" << "";
        QTest::newRow("a collection set") << R"({"source":{"collection":"Travel"}})" << "IMG_2.dng, IMG_1.jpg";
        QTest::newRow("a smart collection by id") << R"({"source":{"collection":{collection Picks}}})" << "IMG_1.jpg";
        QTest::newRow("quick names the Quick Collection") << R"({"source":{"collection":"quick"}})" << "IMG_2.dng";
        QTest::newRow("the quick collection source") << R"({"source":"quick_collection"})" << "IMG_2.dng";
        // Newest first the order is IMG_1, IMGX1, IMG_2, 50%_off, quote. Dropping two and keeping
        // two leaves the third and the fourth.
        QTest::newRow("newest first, second page of two")
            << R"({"ascending":false,"limit":2,"offset":2})" << "IMG_2.dng, 50%_off.jpg";
        QTest::newRow("an offset beyond the end") << R"({"offset":9})" << "";
        QTest::newRow("a nested raw filter")
            << R"({"filter":{"match":"any","rules":[{"field":"rating","op":"equals","value":5},)"
               R"({"field":"file_name","op":"starts_with","value":"50"}]}})"
            << "50%_off.jpg, IMG_1.jpg";
    }
    void photosFound()
    {
        QFETCH(QString, spec);
        QFETCH(QString, found);
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        QVERIFY2(parseSearch(pk::test::jsonObject(library->expand(spec)), *library->catalog, query, limit, offset,
                             &error),
                 qPrintable(error));
        // The limit and the offset are no part of the query, so the catalog returns every match
        // and page() cuts the list afterwards.
        const pk::catalog::PhotoIds ids = library->catalog->query(query);
        // A query that fails also returns an empty list. Without this check, a row that expects no
        // photos would pass on an error.
        QCOMPARE(library->catalog->lastError(), QString());
        QCOMPARE(fileNames(*library->catalog, page(ids, limit, offset)), found);
        // The count shows that running the search changed nothing, which matters most for the
        // title that holds a DROP TABLE statement.
        QCOMPARE(library->catalog->photoCount(), 5);
    }

    void aHundredLevelsDeepFilterIsRefusedWhenRun()
    {
        // This innermost group is the first level. The loop wraps it 99 times, which makes 100
        // nested groups.
        QJsonObject group = pk::test::jsonObject(R"({"rules":[{"field":"rating","op":"equals","value":5}]})");
        for (int level = 1; level < 100; ++level)
            group = QJsonObject{{QStringLiteral("groups"), QJsonArray{group}}};
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        QVERIFY2(parseSearch(QJsonObject{{QStringLiteral("filter"), group}}, *library->catalog, query, limit, offset,
                             &error),
                 qPrintable(error));
        // The parser accepts the nesting, and the catalog refuses it only when the query runs,
        // with an empty result and an error. That error is left in the shared catalog.
        // photosFound, which wants none, is declared earlier, and Qt Test runs the functions in
        // the order of declaration.
        QVERIFY(library->catalog->query(query).isEmpty());
        QCOMPARE(library->catalog->lastError(),
                 QStringLiteral("The filter is nested too deeply (does a smart collection refer to itself?)."));
    }

    void noErrorPointerIsNeeded()
    {
        Query query;
        int limit = 0;
        int offset = 0;
        // A fault is the case that matters, since this is where the parser has a message to write
        // and no place to put it. It still has to report the failure through its return value.
        QVERIFY(!parseSearch(pk::test::jsonObject(R"({"source":{"collection":"Best"}})"), *library->catalog, query,
                             limit, offset, nullptr));
        QVERIFY(parseSearch(pk::test::jsonObject(R"({"limit":3})"), *library->catalog, query, limit, offset, nullptr));
        QCOMPARE(limit, 3);
    }
};

PK_TEST_CLASS(SearchSpecTest)
#include "tst_searchspec.moc"
