// set_metadata and keywords through the tool dispatch over a real catalog:
// every metadata key's accepted and refused values, undo texts, the answer's
// id cap, the keyword actions and a write the catalog refuses.
#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "organisefixture.h"
#include "testmain.h"
#include "timezoneoverride.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include <optional>

using namespace pk::headless;
using pk::test::Answer;
namespace catalog = pk::catalog;

namespace {

// The refusal texts are compared whole with the tool's answer, so a change of wording in the tool
// has to be made here too. The keys stand in the same order as in the "Accepted:" list of the
// unknown key row, without "photos".
const char *const kNothingToSet = "Nothing to set. Give one or more of: rating, flag, label, title, caption, "
                                  "copyright, creator, capture_time, shift_capture_time.";
const char *const kRating = "\"rating\" must be a whole number from 0 to 5.";
const char *const kFlag = "\"flag\" must be \"pick\", \"unflagged\" or \"rejected\".";
const char *const kLabel = "\"label\" must be \"red\", \"yellow\", \"green\", \"blue\", \"purple\" or \"none\".";
const char *const kCaptureTime = "\"capture_time\" must be a date and time such as \"2026-05-17T10:30:00\".";
const char *const kShift = "\"shift_capture_time\" must be a whole number of seconds (negative = earlier).";
const char *const kKeywordsRequired = "\"keywords\" is required: a list such as [\"animal|owl\", \"night\"].";

// A wall clock on 17 May 2026 marked as UTC. The test rows depend on this date: the photos are
// seeded with utc(9, 0), and the expected capture times are worked out from it.
QDateTime utc(int hour, int minute)
{
    return QDateTime(QDate(2026, 5, 17), QTime(hour, minute), QTimeZone::utc());
}

} // namespace

// Runs JSON arguments through the tool dispatch and then checks three things against each other:
// the answer, the undo stack and the catalog itself. Each test, and each data row, builds its own
// catalog with newSetup, so undo counts and keyword counts start from a known state and no test
// relies on what another one left. The environment and the time zone are shared by the whole run.
class SessionMetadataTest : public QObject
{
    Q_OBJECT

private:
    // Set by initTestCase. newSetup dereferences it, so no catalog can be built before that has
    // run.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Optional so that the override starts in initTestCase and ends in cleanupTestCase rather than
    // lasting as long as the test object.
    std::optional<pk::test::TimeZoneOverride> zone;
    int made = 0;

    // Returns the setup even when building it failed; a caller has to check ok() before it touches
    // the catalog or the photos. The counter goes up before it is used, so the names run meta1,
    // meta2 and so on, and no two setups share one.
    std::unique_ptr<pk::test::SessionSetup> newSetup(int photos)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("meta%1").arg(++made), photos);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        // Capture times are wall clocks marked as UTC; a zone off UTC shows
        // any conversion that sneaks in.
        zone.emplace("Asia/Kolkata");
    }

    void cleanupTestCase()
    {
        // Torn down in the reverse order of initTestCase.
        zone.reset();
        environment.reset();
    }

    // "arguments" is a piece of a JSON object without braces, pasted in behind "photos". "step" is
    // both the answer's step and the undo text. "field" is the get_photo key to read back and
    // "value" its expected content as text, numbers included.
    void setMetadataValues_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("a lone rating") << "\"rating\": 3" << "Set Rating" << "rating" << "3";
        // A number without a fraction counts as whole however it is written; 3.5 is in the refusal
        // table.
        QTest::newRow("rating 3.0 is 3") << "\"rating\": 3.0" << "Set Rating" << "rating" << "3";
        QTest::newRow("pick") << "\"flag\": \"pick\"" << "Set Flag" << "flag" << "pick";
        QTest::newRow("rejected") << "\"flag\": \"rejected\"" << "Set Flag" << "flag" << "rejected";
        // Labels are trimmed and matched with case ignored. Flags are not: "PICK" and " pick" are
        // refused below.
        QTest::newRow("label Red with spaces") << "\"label\": \" Red \"" << "Set Label" << "label" << "red";
        // The photos are seeded with a blue label, so an empty value read back proves that the
        // label was cleared and not merely absent from the start.
        QTest::newRow("label none clears") << "\"label\": \"none\"" << "Set Label" << "label" << "";
        QTest::newRow("empty label clears") << "\"label\": \"\"" << "Set Label" << "label" << "";
        // Free text is stored as given, unlike labels and capture times, whose outer blanks are
        // dropped.
        QTest::newRow("title keeps its blanks") << "\"title\": \"  Owl  \"" << "Set Title" << "title" << "  Owl  ";
        QTest::newRow("empty title clears") << "\"title\": \"\"" << "Set Title" << "title" << "";
        QTest::newRow("caption") << "\"caption\": \"At dusk\"" << "Set Caption" << "caption" << "At dusk";
        QTest::newRow("copyright") << "\"copyright\": \"(c) Me\"" << "Set Copyright" << "copyright" << "(c) Me";
        QTest::newRow("creator") << "\"creator\": \"Me\"" << "Set Creator" << "creator" << "Me";
        // The clock reading stays 10:30. Converting the +02:00 offset to UTC would give 08:30
        // instead. The blanks around the text are accepted as well.
        QTest::newRow("an offset is dropped, not applied")
            << "\"capture_time\": \" 2026-05-17T10:30:00+02:00 \"" << "Set Capture Time" << "capture_time"
            << "2026-05-17T10:30:00";
        // The seeded 09:00:00 less 3600 seconds is 08:00:00.
        QTest::newRow("a shift alone") << "\"shift_capture_time\": -3600" << "Set Capture Time" << "capture_time"
                                       << "2026-05-17T08:00:00";
        // The new time is set first and then shifted, although the shift is written first:
        // 10:30:00 plus 60 seconds is 10:31:00. The other way round the time would overwrite the
        // shift and leave 10:30:00. Two keys also turn the step into the general "Set Metadata".
        QTest::newRow("time then shift, two labels")
            << "\"shift_capture_time\": 60, \"capture_time\": \"2026-05-17T10:30:00\"" << "Set Metadata"
            << "capture_time" << "2026-05-17T10:31:00";
        // Only the rating is read back here; the row is mainly about the step's name when two
        // different fields are set.
        QTest::newRow("two keys") << "\"rating\": 5, \"title\": \"T\"" << "Set Metadata" << "rating" << "5";
    }

    // Seeds two photos, makes one call and expects one undo step for it, then reads each photo
    // back through get_photo, so the stored value is checked by another tool than the one that
    // wrote it.
    void setMetadataValues()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, step);
        QFETCH(QString, field);
        QFETCH(QString, value);
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        // The seeds differ from what the rows ask for, so a call that did nothing would be
        // noticed. They are written before the undo steps are counted, which keeps any steps of
        // their own out of the comparison.
        QVERIFY(catalog->setCaptureTime(setup->photos, utc(9, 0)));
        QVERIFY(catalog->setLabel(setup->photos, QStringLiteral("blue")));
        QVERIFY(catalog->setTitle(setup->photos, QStringLiteral("old")));
        const int steps = catalog->undoStack()->count();

        // The two-argument arg() fills both places in one pass, so a percent sign in a row's text
        // could not be taken for a placeholder.
        const Answer answer = pk::test::callTool(
            *setup, QStringLiteral("set_metadata"),
            QStringLiteral("{\"photos\": %1, %2}").arg(pk::test::idList(setup->photos), arguments));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("step").toString(), step);
        QCOMPARE(answer.data.value("changed").toInt(), 2);
        QCOMPARE(pk::test::idsOf(answer.data.value("photos")), setup->photos);
        // One step for the whole call, whatever the number of photos or keys: a single undo takes
        // it back.
        QCOMPARE(catalog->undoStack()->count(), steps + 1);
        QCOMPARE(catalog->undoStack()->undoText(), step);

        for (const catalog::PhotoId id : setup->photos) {
            const Answer photo = pk::test::callTool(*setup, QStringLiteral("get_photo"),
                                                    QStringLiteral("{\"photo\": %1}").arg(id));
            QVERIFY2(!photo.error, qPrintable(photo.text));
            // Going through QVariant lets one text column serve numbers and strings: a JSON 3
            // becomes "3". A null or absent field becomes an empty string, which is what the
            // clearing rows expect.
            QCOMPARE(photo.data.value(field).toVariant().toString(), value);
        }
    }

    // Here the fragment brings its own leading comma, so that the row with nothing but photos can
    // be an empty string and still give valid JSON.
    void setMetadataRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("only photos") << "" << kNothingToSet;
        QTest::newRow("rating 3.5") << ", \"rating\": 3.5" << kRating;
        // -1 and 6 lie just outside the accepted 0 to 5.
        QTest::newRow("rating -1") << ", \"rating\": -1" << kRating;
        QTest::newRow("rating 6") << ", \"rating\": 6" << kRating;
        QTest::newRow("rating as text") << ", \"rating\": \"3\"" << kRating;
        // An explicit null is a wrong value, not the same as leaving the key out.
        QTest::newRow("rating null") << ", \"rating\": null" << kRating;
        QTest::newRow("a flag in capitals") << ", \"flag\": \"PICK\"" << kFlag;
        QTest::newRow("a flag with spaces") << ", \"flag\": \" pick\"" << kFlag;
        QTest::newRow("a flag as a number") << ", \"flag\": 1" << kFlag;
        QTest::newRow("an unknown label") << ", \"label\": \"orange\"" << kLabel;
        QTest::newRow("a label as a number") << ", \"label\": 1" << kLabel;
        QTest::newRow("a title as a number") << ", \"title\": 5" << "\"title\" must be text.";
        QTest::newRow("a creator as a list") << ", \"creator\": []" << "\"creator\" must be text.";
        QTest::newRow("a capture time that is no date") << ", \"capture_time\": \"last Tuesday\"" << kCaptureTime;
        // The digits read like a date, but a number is refused: the time must be text.
        QTest::newRow("a capture time as a number") << ", \"capture_time\": 20260517" << kCaptureTime;
        // 1e300 has no fraction, so a test for whole numbers alone would let it through; it is far
        // beyond what a 64-bit integer can hold.
        QTest::newRow("a shift of 1e300") << ", \"shift_capture_time\": 1e300" << kShift;
        QTest::newRow("a shift of 1.5") << ", \"shift_capture_time\": 1.5" << kShift;
        QTest::newRow("a shift as text") << ", \"shift_capture_time\": \"10\"" << kShift;
        // The rating is valid, the flag and the label are not. The answer names the flag, which
        // comes before the label in the key order, and the valid rating must not be written on the
        // way.
        QTest::newRow("the first bad value wins, nothing is written")
            << ", \"rating\": 4, \"flag\": \"Pick\", \"label\": \"orange\"" << kFlag;
        QTest::newRow("an unknown key") << ", \"stars\": 3"
                                        << "Unknown key \"stars\" in set_metadata. Accepted: photos, rating, flag, "
                                           "label, title, caption, copyright, creator, capture_time, "
                                           "shift_capture_time.";
    }

    // Expects the exact message, then an undo stack as long as before and an unchanged rating. The
    // record is read ahead of the call because the comparison needs the old value.
    void setMetadataRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const catalog::PhotoRecord before = setup->catalog()->photo(setup->photos.first());
        const int steps = setup->catalog()->undoStack()->count();
        // "photos" is a bare id here instead of a list, so these rows also rely on that form being
        // accepted: otherwise the message would be about the photos.
        const Answer answer = pk::test::callTool(
            *setup, QStringLiteral("set_metadata"),
            QStringLiteral("{\"photos\": %1%2}").arg(setup->photos.first()).arg(arguments));
        QVERIFY(answer.error);
        QCOMPARE(answer.text, message);
        QCOMPARE(setup->catalog()->undoStack()->count(), steps);
        QCOMPARE(setup->catalog()->photo(setup->photos.first()).rating, before.rating);
    }

    void anUnknownPhotoChangesNothing()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const catalog::PhotoId id = setup->photos.first();
        const int rating = setup->catalog()->photo(id).rating;
        // The known id stands first in the list. A tool that wrote photo by photo and stopped at
        // the unknown one would already have changed it.
        const Answer answer = pk::test::callTool(*setup, QStringLiteral("set_metadata"),
                                                 QStringLiteral("{\"photos\": [%1, 999999], \"rating\": 3}").arg(id));
        QVERIFY(answer.error);
        QCOMPARE(answer.text, QStringLiteral("There is no photo with id 999999 in the catalog."));
        QCOMPARE(setup->catalog()->photo(id).rating, rating);
        // Guards the check above: had the photo been rated 3 from the start, an unchanged rating
        // would prove nothing.
        QVERIFY(rating != 3);
    }

    // The cap applies to the ids listed in the answer, not to the work done: "changed" says 250,
    // the list holds the first 200 in the order asked for, and a catalog query confirms that the
    // 50 unlisted photos were rated too.
    void manyPhotosListTheFirst200()
    {
        auto setup = newSetup(250);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const Answer answer =
            pk::test::callTool(*setup, QStringLiteral("set_metadata"),
                               QStringLiteral("{\"photos\": %1, \"rating\": 2}").arg(pk::test::idList(setup->photos)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("changed").toInt(), 250);
        QCOMPARE(pk::test::idsOf(answer.data.value("photos")), setup->photos.mid(0, 200));
        catalog::Query query;
        query.filter.addRule(catalog::FilterField::Rating, catalog::FilterOp::Equals, 2);
        QCOMPARE(setup->catalog()->count(query), 250);
    }

    // Adding a "parent|child" path creates the parent as a keyword of its own but assigns only the
    // child. The second call then shows how the answer differs for several photos.
    void addCreatesBothLevels()
    {
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const catalog::PhotoId id = setup->photos.first();
        // "keywords" may be a single string as well as a list.
        const Answer answer = pk::test::callTool(
            *setup, QStringLiteral("keywords"),
            QStringLiteral("{\"action\": \"add\", \"photos\": %1, \"keywords\": \"animal|owl\"}").arg(id));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // QJsonObject keeps its keys sorted, so the compact text is stable. "photos" is a count
        // here, not a list of ids.
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"keywords\":[\"animal|owl\"],\"photos\":1,\"step\":\"Add Keywords\"}"));
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Add Keywords"));

        // Without an action the tool lists the keywords.
        const Answer list = pk::test::callTool(*setup, QStringLiteral("keywords"), QStringLiteral("{}"));
        QVERIFY2(!list.error, qPrintable(list.text));
        const QJsonArray keywords = list.data.value("keywords").toArray();
        QCOMPARE(keywords.size(), 2);
        QCOMPARE(keywords.at(0).toObject().value("keyword").toString(), QStringLiteral("animal"));
        // The counts are of direct assignments: the photo carries "animal|owl", so "animal" itself
        // shows 0.
        QCOMPARE(keywords.at(0).toObject().value("photos").toInt(), 0);
        QCOMPARE(keywords.at(1).toObject().value("keyword").toString(), QStringLiteral("animal|owl"));
        QCOMPARE(keywords.at(1).toObject().value("photos").toInt(), 1);

        // Several photos: no keyword list in the answer.
        const Answer both = pk::test::callTool(
            *setup, QStringLiteral("keywords"),
            QStringLiteral("{\"action\": \"add\", \"photos\": %1, \"keywords\": [\"night\", 5, \" \"]}")
                .arg(pk::test::idList(setup->photos)));
        QVERIFY2(!both.error, qPrintable(both.text));
        QCOMPARE(pk::test::compact(both.data), QStringLiteral("{\"photos\":2,\"step\":\"Add Keywords\"}"));
        // "animal", "animal|owl" and "night". The 5 and the blank in the list were passed over
        // without an error and made no keyword.
        QCOMPARE(setup->catalog()->keywordCount(), 3);
    }

    // "keywords" is raw JSON, except for the word "undefined", which tells keywordLists to leave
    // the key out. An empty message marks a row that must succeed.
    void keywordLists_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("message");
        QTest::newRow("add of an empty list") << "add" << "[]" << kKeywordsRequired;
        // Once the blank and the number are dropped nothing is left, which counts the same as an
        // empty list.
        QTest::newRow("add of blanks and numbers") << "add" << "[\" \", 3]" << kKeywordsRequired;
        QTest::newRow("add without keywords") << "add" << "undefined" << kKeywordsRequired;
        QTest::newRow("remove of an empty list") << "remove" << "[]" << kKeywordsRequired;
        // "night" is assigned and could be removed, yet the one unknown name refuses the whole
        // call.
        QTest::newRow("remove with an unknown keyword") << "remove" << "[\"night\", \"nope\"]"
                                                        << "There is no keyword \"nope\".";
        // For "set" an empty list has a meaning, no keywords at all, whereas "add" and "remove"
        // would have nothing to do.
        QTest::newRow("set of an empty list clears") << "set" << "[]" << "";
        QTest::newRow("remove of a known keyword") << "remove" << "\"night\"" << "";
    }

    // Starts from one photo with "night" and "animal|owl" assigned. A refused call must leave both
    // in place and add no undo step; an accepted one must add one step and answer with the
    // keywords that remain.
    void keywordLists()
    {
        QFETCH(QString, action);
        QFETCH(QString, keywords);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        const catalog::PhotoId id = setup->photos.first();
        const qint64 night = catalog->ensureKeywordPath(QStringLiteral("night"));
        const qint64 owl = catalog->ensureKeywordPath(QStringLiteral("animal|owl"));
        QVERIFY(catalog->assignKeywords({id}, {night, owl}));
        const int steps = catalog->undoStack()->count();

        QString arguments = QStringLiteral("{\"action\": \"%1\", \"photos\": %2").arg(action).arg(id);
        if (keywords != QLatin1String("undefined"))
            arguments += QStringLiteral(", \"keywords\": ") + keywords;
        arguments += QLatin1Char('}');
        const Answer answer = pk::test::callTool(*setup, QStringLiteral("keywords"), arguments);
        if (!message.isEmpty()) {
            QVERIFY(answer.error);
            QCOMPARE(answer.text, message);
            // The two are "night" and "owl"; the parent "animal" is not counted.
            QCOMPARE(catalog->keywordsForPhoto(id, false).size(), 2);
            QCOMPARE(catalog->undoStack()->count(), steps);
            return;
        }
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // "set" with an empty list leaves nothing, and removing "night" leaves the other keyword,
        // given as its full path.
        const QStringList left = action == QLatin1String("set") ? QStringList() : QStringList{"animal|owl"};
        QCOMPARE(answer.data.value("keywords").toVariant().toStringList(), left);
        QCOMPARE(catalog->undoStack()->count(), steps + 1);
        QCOMPARE(answer.data.value("step").toString(),
                 action == QLatin1String("set") ? QStringLiteral("Set Keywords") : QStringLiteral("Remove Keywords"));
    }

    // One catalog is carried through create, list, rename, delete and undo. The order matters:
    // later expectations use the ids and assignments made earlier, and the rename of "gull" comes
    // before the delete that the undo takes back.
    void keywordTree()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        const auto call = [&](const QString &arguments) {
            return pk::test::callTool(*setup, QStringLiteral("keywords"), arguments);
        };

        // "create" takes the new keyword under "name" as well as under "keyword", the key used in
        // the calls below.
        Answer answer = call(QStringLiteral("{\"action\": \"create\", \"name\": \"night\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 night = answer.data.value("id").toInteger();
        QCOMPARE(answer.data.value("keyword").toString(), QStringLiteral("night"));
        // A parent id of 0 marks a keyword at the top level.
        QCOMPARE(catalog->keyword(night).parentId, 0);
        QCOMPARE(catalog->undoStack()->undoText(), QStringLiteral("Create Keyword"));
        // Creating a keyword that exists is no error: the name is trimmed and the existing id
        // comes back.
        answer = call(QStringLiteral("{\"action\": \"create\", \"keyword\": \" night \"}"));
        QCOMPARE(answer.data.value("id").toInteger(), night);
        answer = call(QStringLiteral("{\"action\": \"create\", \"keyword\": \" \"}"));
        QCOMPARE(answer.text, QStringLiteral("\"keyword\" is required: a name or a \"parent|child\" path."));

        answer = call(QStringLiteral("{\"action\": \"create\", \"keyword\": \"Birds|owl\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 owl = answer.data.value("id").toInteger();
        // The answer carries the id of the last level only, so the id of "Birds" is taken from its
        // child's record.
        const qint64 birds = catalog->keyword(owl).parentId;
        const qint64 gull = catalog->ensureKeywordPath(QStringLiteral("Birds|gull"));
        QVERIFY(catalog->setKeywordSynonyms(owl, {QStringLiteral("strix")}));
        QVERIFY(catalog->setKeywordIncludeOnExport(gull, false));
        // Photo 0 gets owl and gull, photo 1 gull, photo 2 Birds itself. The list below must
        // therefore count 1 for Birds, 2 for gull and 1 for owl, and the delete must find three
        // photos.
        QVERIFY(catalog->assignKeyword({setup->photos.at(0)}, owl));
        QVERIFY(catalog->assignKeyword({setup->photos.at(0), setup->photos.at(1)}, gull));
        QVERIFY(catalog->assignKeyword({setup->photos.at(2)}, birds));

        // Sorted by path with case ignored; synonyms and the export switch
        // only where they say something.
        answer = call(QStringLiteral("{\"action\": \"list\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"keywords\":[{\"id\":%1,\"keyword\":\"Birds\",\"photos\":1},"
                                "{\"id\":%2,\"include_on_export\":false,\"keyword\":\"Birds|gull\",\"photos\":2},"
                                "{\"id\":%3,\"keyword\":\"Birds|owl\",\"photos\":1,\"synonyms\":[\"strix\"]},"
                                "{\"id\":%4,\"keyword\":\"night\",\"photos\":0}]}")
                     .arg(birds)
                     .arg(gull)
                     .arg(owl)
                     .arg(night));

        // The clash is with the sibling "Birds|owl", not with a name somewhere else in the tree.
        answer = call(QStringLiteral("{\"action\": \"rename\", \"keyword\": \"Birds|gull\", \"name\": \"owl\"}"));
        QVERIFY(answer.error);
        QCOMPARE(answer.text, QStringLiteral("A keyword named \"owl\" already exists there."));
        QCOMPARE(catalog->keyword(gull).name, QStringLiteral("gull"));
        answer = call(QStringLiteral("{\"action\": \"rename\", \"keyword\": \"gull\", \"name\": \" \"}"));
        QCOMPARE(answer.text, QStringLiteral("\"name\" is required: the keyword's new name."));
        // A bare "gull" finds "Birds|gull" without its path. The new name is trimmed, and a change
        // of case alone is not taken as a clash with the keyword's own old name.
        answer = call(QStringLiteral("{\"action\": \"rename\", \"keyword\": \"gull\", \"name\": \"Gull \"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(pk::test::compact(answer.data), QStringLiteral("{\"id\":%1,\"keyword\":\"Birds|Gull\"}").arg(gull));
        QCOMPARE(catalog->undoStack()->undoText(), QStringLiteral("Rename Keyword"));

        // Three photos carry Birds or a keyword below it.
        answer = call(QStringLiteral("{\"action\": \"delete\", \"keyword\": \"birds\"}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // "birds" matched "Birds" with case ignored. Photo 0 carried both owl and gull but counts
        // once, so the answer is 3, where adding up the list's counts would give 1 + 2 + 1 = 4.
        QCOMPARE(pk::test::compact(answer.data), QStringLiteral("{\"deleted\":\"Birds\",\"removed_from_photos\":3}"));
        // Deleting a parent takes its children along: only "night" is left of four. One undo
        // brings the three back.
        QCOMPARE(catalog->keywordCount(), 1);
        QCOMPARE(catalog->undoStack()->undoText(), QStringLiteral("Delete Keyword"));
        QVERIFY(catalog->undoStack()->undo());
        QCOMPARE(catalog->keywordCount(), 4);

        answer = call(QStringLiteral("{\"action\": \"delete\", \"keyword\": \"nope\"}"));
        QCOMPARE(answer.text, QStringLiteral("There is no keyword \"nope\"."));
        // Action words are matched exactly, so the capital letter is enough for a refusal.
        answer = call(QStringLiteral("{\"action\": \"Add\"}"));
        QCOMPARE(answer.text,
                 QStringLiteral("\"action\": \"Add\" is not one of list, add, set, remove, create, rename, delete."));
    }

    // With nothing to list the key is still there, holding an empty array.
    void anEmptyCatalogListsNoKeywords()
    {
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const Answer answer = pk::test::callTool(*setup, QStringLiteral("keywords"), QStringLiteral("{}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(pk::test::compact(answer.data), QStringLiteral("{\"keywords\":[]}"));
    }

    // Another connection holding the catalog's write lock: the assignment
    // is refused, answered as a failure, and nothing changes.
    void aRefusedAssignmentFails()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QString error;
        // A second connection to the same catalog file, so the lock it takes stands in the way of
        // the session's own connection.
        std::unique_ptr<catalog::Catalog> holder = catalog::Catalog::openSecondary(setup->catalogPath, &error);
        QVERIFY2(holder, qPrintable(error));
        // The open batch is what holds the write lock; it lasts until abortBatch.
        QVERIFY(holder->beginBatch(QStringLiteral("Hold")));
        const Answer answer = pk::test::callTool(
            *setup, QStringLiteral("keywords"),
            QStringLiteral("{\"action\": \"add\", \"photos\": %1, \"keywords\": [\"night\"]}").arg(setup->photos.first()));
        // Released before the checks, because a failing check leaves the method at once.
        holder->abortBatch();
        QVERIFY(answer.error);
        QVERIFY2(answer.text.contains(QLatin1String("locked")), qPrintable(answer.text));
        // The keyword itself must not remain either: creating "night" and assigning it fail
        // together.
        QCOMPARE(setup->catalog()->keywordCount(), 0);
        QVERIFY(setup->catalog()->keywordsForPhoto(setup->photos.first(), false).isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header; without it the class would lack its meta-object code at link time.
PK_TEST_CLASS(SessionMetadataTest)

#include "tst_session_metadata.moc"
