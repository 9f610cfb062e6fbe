// Filter rules on a real catalog file: every field with the ops it accepts,
// literal matching of LIKE wildcards and quotes, keyword names and synonyms,
// date periods on the capture clock, and the message of every refusal.
#include "catalog/catalog.h"
#include "catalog/rulesql.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace pk::catalog;
using pk::test::CatalogFiller;
using pk::test::wallClockMs;

namespace {

// Row ids that the database hands out while the catalog is filled. Photos need no such fields,
// since a fresh catalog numbers them 1 to 12 in the order they are added, and the rows below use
// those numbers directly.
struct RuleFixture
{
    qint64 folderR = 0, folderS = 0, folderT = 0;
    qint64 dog = 0, pet = 0, trip = 0;
};

// Filled by initTestCase(). Qt Test runs a _data function just before its test, after
// initTestCase(), so stateRules_data() and refusals_data() copy real ids into their rules and not
// the zeros set here.
RuleFixture rf;

// Both ends are included: range(5, 7) gives 5, 6, 7. The ascending order matters, because the
// results are compared as lists.
PhotoIds range(int first, int last)
{
    PhotoIds ids;
    for (int i = first; i <= last; ++i)
        ids.append(i);
    return ids;
}

// The complement within the 12 photos of the fixture: allBut({2}) gives 1, 3, 4 and so on up to
// 12. The 12 is fixed here and in several rows and checks, so adding a photo to initTestCase()
// means changing them all.
PhotoIds allBut(std::initializer_list<int> left)
{
    PhotoIds ids;
    for (int i = 1; i <= 12; ++i) {
        if (std::find(left.begin(), left.end(), i) == left.end())
            ids.append(i);
    }
    return ids;
}

// Leaving out the value gives an invalid QVariant, which stands for "no value". IsEmpty and
// IsNotEmpty need none, the yes/no fields read it as true, and number and date rules refuse it.
Rule rule(FilterField field, FilterOp op, const QVariant &value = QVariant())
{
    return Rule{field, op, value};
}

} // namespace

// All tests share one catalog that initTestCase() builds once and that the tests then only query,
// so they do not depend on each other's order. Each table of rows feeds a slot that runs one rule
// per row: check() handles the rules that must work, refusals() the ones that must fail.
class RulesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first: the catalog file has to be closed before
    // the temporary directory is removed.
    std::unique_ptr<Catalog> m_catalog;

    // Runs one rule alone in a filter group. Sorting by the order of adding makes the result
    // ascending by id, so it can be compared with the expected list directly. A refused rule gives
    // an empty list too, so callers must also look at lastError() to tell "no match" from
    // "failed".
    PhotoIds run(const Rule &r)
    {
        Query query;
        query.sort = SortKey::AddedOrder;
        query.filter.rules.append(r);
        return m_catalog->query(query);
    }

private Q_SLOTS:
    // Builds the 12 photos that every expected list refers to. If a check fails here, Qt Test runs
    // none of the test functions, so no row is judged against a half-filled catalog.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("rules.pkcat"));
        QVERIFY(Catalog::create(path));
        // Import times are set relative to this moment because InLastDays counts back from the
        // current time. Photo 1 is 35 hours old and photo 2 is 37, one on each side of the 36-hour
        // limit tested later, with an hour to spare for a slow run.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 hour = 3600000;
        {
            // The filler lives only in this block, so it is gone before Catalog::open() below
            // opens the same file.
            CatalogFiller f(path);
            rf.folderR = f.folder(QStringLiteral("/r"));
            // A folder below /r, so that a rule on /r can show that it reaches photo 2 through the
            // tree.
            rf.folderS = f.folder(QStringLiteral("/r/s"), rf.folderR);
            rf.folderT = f.folder(QStringLiteral("/t"));
            // Takes the columns by value, because the defaults are added to this copy before the
            // row is written.
            auto photo = [&](qint64 folder, QVariantMap columns) {
                // Adds a column only when the photo does not name it. An explicit 0 is therefore
                // kept: photo 4 stays 0 by 0 and does not become 600 by 400.
                auto fallback = [&](const char *key, const QVariant &value) {
                    if (!columns.contains(QLatin1String(key)))
                        columns.insert(QString::fromLatin1(key), value);
                };
                fallback("file_type", QStringLiteral("JPG"));
                // With these sizes photos 5 to 12 are landscape, which the aspect rows count on.
                fallback("width", 600);
                fallback("height", 400);
                return f.photo(folder, columns);
            };
            // The title "50%" is paired with "500" on photo 2: a search for "50%" with the percent
            // sign left as a wildcard would find both. The capture time is the very first instant
            // of July 2023, to test the inclusive start of a period.
            photo(rf.folderR, {{"file_name", "dog_1.jpg"}, {"title", "50%"}, {"camera_make", "Canon"},
                               {"camera_model", "EOS R5"}, {"lens", "RF50mm F1.8"}, {"rating", 1},
                               {"flag", 1}, {"label", "Red"}, {"capture_time", wallClockMs(2023, 7, 1, 0)},
                               {"import_time", now - 35 * hour}, {"width", 6000}, {"height", 4000},
                               {"iso", 100}, {"aperture", 1.8}, {"exposure_time", 0.004},
                               {"focal_length", 50}, {"has_gps", 1}});
            // The last millisecond of July 2023: 23:59 plus 59999 ms is 23:59:59.999. It must
            // still count as July, while photo 3, one millisecond later, must not.
            photo(rf.folderS,
                  {{"file_name", "IMG_2.CR3"}, {"title", "500"}, {"is_raw", 1}, {"file_type", "CR3"},
                   {"camera_model", "Z 8"}, {"rating", 3}, {"flag", -1},
                   {"capture_time", wallClockMs(2023, 7, 31, 23, 59) + 59999},
                   {"import_time", now - 37 * hour}, {"width", 4000}, {"height", 6000}, {"iso", 3200},
                   {"aperture", 4.0}, {"exposure_time", 1.0 / 60}, {"focal_length", 200},
                   {"has_adjustments", 1},
                   {"edit_time", QDateTime(QDate(2024, 5, 5), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch()},
                   {"missing", 1}});
            // Holds the underscore and the backslash, the other two characters with a meaning in
            // an escaped LIKE pattern. The master_id makes it the only virtual copy, and its equal
            // sides make it square.
            photo(rf.folderT, {{"file_name", "IMG_3.JPG"}, {"title", "a_b"}, {"caption", "back\\slash"},
                               {"rating", 5}, {"capture_time", wallClockMs(2023, 8, 1, 0)}, {"width", 500},
                               {"height", 500}, {"copyright", "(c) Ann"}, {"creator", "Ann"}, {"iso", 800},
                               {"master_id", 1},
                               {"edit_time", QDateTime(QDate(2023, 6, 1), QTime(10, 0), QTimeZone::utc())
                                                 .toMSecsSinceEpoch()}});
            // The title would end a string literal and start a new statement if it were pasted
            // into SQL. The capture time of 23:30 on the last day of June would slip into another
            // day or month if it were shifted by a time zone.
            photo(rf.folderT, {{"file_name", "IMG_4.JPG"}, {"title", "'; DROP TABLE photos;--"},
                               {"caption", "Caption with dog inside"}, {"rating", 4},
                               {"capture_time", wallClockMs(2022, 6, 30, 23, 30)}, {"width", 0},
                               {"height", 0}, {"lens", "EF 70-200"}});
            photo(rf.folderT, {{"file_name", "IMG_5.JPG"}, {"rating", 2},
                               {"capture_time", wallClockMs(2024, 1, 1)}});
            // Photos 6 to 11 have a file name and, further down, a keyword, but no title, rating
            // or times. They show how each rule treats missing values.
            for (int i = 6; i <= 11; ++i)
                photo(rf.folderT, {{"file_name", QStringLiteral("IMG_%1.JPG").arg(i)}});
            // With no file name, no other text and no keyword, photo 12 is the one match for "any
            // text is empty". Its default file type of JPG does not count as text there.
            photo(rf.folderT, {{"file_name", ""}});

            rf.dog = f.keyword(QStringLiteral("Dog"));
            // Synonyms are stored in one text, one per line. "doggy" starts with "dog" but does
            // not equal it, so this keyword separates the contains and starts-with rules from
            // equals.
            rf.pet = f.keyword(QStringLiteral("pet"), 0, QStringLiteral("doggy\ncanine"));
            f.tag(5, rf.dog);
            f.tag(6, rf.pet);
            // The name "Puppy" holds no "dog", so text rules can reach photo 7 only through the
            // parent keyword Dog.
            f.tag(7, f.keyword(QStringLiteral("Puppy"), rf.dog));
            // Contains "dog" but does not start with it, so photo 8 is found by contains alone.
            f.tag(8, f.keyword(QStringLiteral("hotdog")));
            // The synonym "dogs" starts with "dog" without being equal to it.
            f.tag(9, f.keyword(QStringLiteral("hound"), 0, QStringLiteral("dogs")));
            // "DOG" is the second synonym line, in capitals. A match on it proves that lines after
            // the first are compared as whole lines and that case is ignored.
            f.tag(10, f.keyword(QStringLiteral("hund"), 0, QStringLiteral("chien\nDOG")));
            // Below "pet", so photo 11 matches whatever matches pet or one of its synonyms.
            f.tag(11, f.keyword(QStringLiteral("pupper"), rf.pet));
            rf.trip = f.collection(QStringLiteral("Trip"), 1);
            f.collect(rf.trip, 1, 0);
            f.collect(rf.trip, 2, 1);
            // Checked once after all the inserts, and inside the block because the filler and its
            // error text end with it.
            QVERIFY2(f.ok(), qPrintable(f.error()));
        }
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
        // Every later expectation assumes exactly 12 photos, so a wrong fixture stops the run
        // here.
        QCOMPARE(m_catalog->count(Query()), 12);
    }

    // Closes the catalog while the temporary directory still exists.
    void cleanupTestCase() { m_catalog.reset(); }

    // Each row holds a rule and the photos it must select, in ascending order. Many rows are
    // chosen so that a wrong reading, such as a wildcard left unescaped, would give a visibly
    // different list.
    void textRules_data()
    {
        QTest::addColumn<Rule>("r");
        QTest::addColumn<PhotoIds>("expected");

        using F = FilterField;
        using O = FilterOp;
        QTest::newRow("percent sign matches itself")
            << rule(F::Title, O::Contains, QStringLiteral("50%")) << PhotoIds{1};
        // As a wildcard it would match all 12 photos; taken literally it is found only in "50%".
        QTest::newRow("lone percent sign") << rule(F::Title, O::Contains, QStringLiteral("%")) << PhotoIds{1};
        // As a wildcard it stands for any one character and would match all four photos that have
        // a title.
        QTest::newRow("underscore matches itself") << rule(F::Title, O::Contains, QStringLiteral("_"))
                                                   << PhotoIds{3};
        // The backslash is the escape character of the LIKE patterns, so it has to be escaped
        // itself to be found.
        QTest::newRow("backslash matches itself")
            << rule(F::Caption, O::Contains, QStringLiteral("\\")) << PhotoIds{3};
        QTest::newRow("quote and comment text match literally")
            << rule(F::Title, O::Equals, QStringLiteral("'; DROP TABLE photos;--")) << PhotoIds{4};
        QTest::newRow("quote inside contains") << rule(F::Title, O::Contains, QStringLiteral("';"))
                                               << PhotoIds{4};
        QTest::newRow("starts with") << rule(F::Title, O::StartsWith, QStringLiteral("5")) << PhotoIds{1, 2};
        QTest::newRow("starts with a wildcard character")
            << rule(F::Title, O::StartsWith, QStringLiteral("_")) << PhotoIds{};
        // Photos 5 to 12 have no title and must be kept. A comparison with NULL is neither true
        // nor false in SQL and would silently drop them.
        QTest::newRow("not contains keeps empty titles")
            << rule(F::Title, O::NotContains, QStringLiteral("50%")) << range(2, 12);
        QTest::newRow("equals ignores ASCII case") << rule(F::Title, O::Equals, QStringLiteral("A_B"))
                                                   << PhotoIds{3};
        // Read as a pattern, "a%" would find "a_b" on photo 3; equality finds nothing.
        QTest::newRow("equals is not a pattern") << rule(F::Title, O::Equals, QStringLiteral("a%"))
                                                 << PhotoIds{};
        // The null QString counts as the empty text, which is what the eight photos without a
        // title have.
        QTest::newRow("equals the empty text") << rule(F::Title, O::Equals, QString()) << range(5, 12);
        QTest::newRow("not equals") << rule(F::Title, O::NotEquals, QStringLiteral("500")) << allBut({2});
        // An empty search text sets no condition. That holds for the negated form below as well:
        // NotContains with nothing also keeps all photos, so it is not simply the opposite of
        // Contains here.
        QTest::newRow("contains nothing matches all") << rule(F::Title, O::Contains, QString()) << range(1, 12);
        QTest::newRow("not contains nothing matches all")
            << rule(F::Title, O::NotContains, QString()) << range(1, 12);
        QTest::newRow("starts with nothing matches all")
            << rule(F::Title, O::StartsWith, QString()) << range(1, 12);
        // The text is split at white space into "50" and "%". The first word fits photos 1 and 2,
        // the second only photo 1, and both are required.
        QTest::newRow("contains all words, spaces around and between")
            << rule(F::Title, O::ContainsAll, QStringLiteral("  50   % ")) << PhotoIds{1};
        // The order of the words does not matter: the caption reads "Caption with dog inside".
        QTest::newRow("contains all needs every word")
            << rule(F::Caption, O::ContainsAll, QStringLiteral("dog caption")) << PhotoIds{4};
        // No words are left after splitting, so there is no condition to fail.
        QTest::newRow("contains all of white space only matches all")
            << rule(F::Caption, O::ContainsAll, QStringLiteral(" \t ")) << range(1, 12);
        QTest::newRow("file name is empty") << rule(F::FileName, O::IsEmpty) << PhotoIds{12};
        QTest::newRow("file name contains") << rule(F::FileName, O::Contains, QStringLiteral("DOG_"))
                                            << PhotoIds{1};
        QTest::newRow("caption is not empty") << rule(F::Caption, O::IsNotEmpty) << PhotoIds{3, 4};
        QTest::newRow("copyright") << rule(F::Copyright, O::Contains, QStringLiteral("ann")) << PhotoIds{3};
        QTest::newRow("creator") << rule(F::Creator, O::Equals, QStringLiteral("ANN")) << PhotoIds{3};
        QTest::newRow("camera is the model") << rule(F::Camera, O::Contains, QStringLiteral("eos"))
                                             << PhotoIds{1};
        // Photo 1 has the make Canon, yet the camera field looks only at the model. The make is
        // reached through any text, as a later row shows.
        QTest::newRow("camera is not the make") << rule(F::Camera, O::Contains, QStringLiteral("canon"))
                                                << PhotoIds{};
        QTest::newRow("camera equals") << rule(F::Camera, O::Equals, QStringLiteral("z 8")) << PhotoIds{2};
        QTest::newRow("lens starts with") << rule(F::Lens, O::StartsWith, QStringLiteral("rf")) << PhotoIds{1};
        QTest::newRow("lens is empty") << rule(F::Lens, O::IsEmpty) << allBut({1, 4});
        QTest::newRow("label equals") << rule(F::Label, O::Equals, QStringLiteral("red")) << PhotoIds{1};
        QTest::newRow("label is empty") << rule(F::Label, O::IsEmpty) << range(2, 12);
        QTest::newRow("file type") << rule(F::FileType, O::Equals, QStringLiteral("cr3")) << PhotoIds{2};
        QTest::newRow("file type not equals") << rule(F::FileType, O::NotEquals, QStringLiteral("cr3"))
                                              << allBut({2});

        // Photo 1 matches by its file name, 4 by its caption, 5, 8, 9 and 10 by the keyword's own
        // name or synonym, 6 by "doggy", and 7 and 11 because the keyword above theirs matches.
        // Photos 2, 3 and 12 hold "dog" nowhere.
        QTest::newRow("any text: columns, keyword names, synonyms and the keywords below")
            << rule(F::AnyText, O::Contains, QStringLiteral("dog")) << PhotoIds{1, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("any text: make") << rule(F::AnyText, O::Contains, QStringLiteral("canon"))
                                        << PhotoIds{1};
        QTest::newRow("any text: lens") << rule(F::AnyText, O::StartsWith, QStringLiteral("EF 7"))
                                        << PhotoIds{4};
        QTest::newRow("any text is not empty: a column or a keyword") << rule(F::AnyText, O::IsNotEmpty)
                                                                      << range(1, 11);
        QTest::newRow("any text is empty") << rule(F::AnyText, O::IsEmpty) << PhotoIds{12};
        QTest::newRow("keywords contains") << rule(F::Keywords, O::Contains, QStringLiteral("dog"))
                                           << range(5, 11);
        // Photo 5 has the keyword Dog, 7 one below it, and 10 the synonym line "DOG". The words
        // "doggy", "hotdog" and "dogs" only contain the text, so 6, 8 and 9 stay out.
        QTest::newRow("keywords equals: whole name or whole synonym line, any ASCII case")
            << rule(F::Keywords, O::Equals, QStringLiteral("dog")) << PhotoIds{5, 7, 10};
        // Photo 6 carries pet itself, and photo 11 a keyword below pet, so a match by synonym also
        // passes down the tree.
        QTest::newRow("keywords equals a synonym") << rule(F::Keywords, O::Equals, QStringLiteral("canine"))
                                                   << PhotoIds{6, 11};
        // Everything with "dog" at the start of a name or a synonym line, plus the keywords below.
        // Photo 8 is left out, since "hotdog" has it at the end.
        QTest::newRow("keywords starts with: name or a synonym line")
            << rule(F::Keywords, O::StartsWith, QStringLiteral("dog")) << PhotoIds{5, 6, 7, 9, 10, 11};
        // The exact complement of the equals row, so photos without any keyword are included.
        QTest::newRow("keywords not equals") << rule(F::Keywords, O::NotEquals, QStringLiteral("dog"))
                                             << allBut({5, 7, 10});
        QTest::newRow("keywords is empty") << rule(F::Keywords, O::IsEmpty) << PhotoIds{1, 2, 3, 4, 12};
        QTest::newRow("keywords is not empty") << rule(F::Keywords, O::IsNotEmpty) << range(5, 11);
        QTest::newRow("keywords with a wildcard character")
            << rule(F::Keywords, O::Contains, QStringLiteral("_")) << PhotoIds{};
        // Both words are synonyms of the keyword "hund", each on its own line.
        QTest::newRow("keywords contains all") << rule(F::Keywords, O::ContainsAll, QStringLiteral("chien dog"))
                                               << PhotoIds{10};
    }

    // Qt Test pairs this slot with textRules_data() by name, and check() fetches the current row.
    // The two names must change together.
    void textRules() { check(); }

    // Numbers may come as integers, fractions or text, and a range as a list of two values in
    // either order.
    void numberRules_data()
    {
        QTest::addColumn<Rule>("r");
        QTest::addColumn<PhotoIds>("expected");

        using F = FilterField;
        using O = FilterOp;
        QTest::newRow("rating equals") << rule(F::Rating, O::Equals, 3) << PhotoIds{2};
        // The bounds are sorted first: 5 and 3 become 3 to 5 with both ends included, which gives
        // ratings 3, 5 and 4 on photos 2, 3 and 4.
        QTest::newRow("rating between, bounds in either order")
            << rule(F::Rating, O::Between, QVariantList{5, 3}) << PhotoIds{2, 3, 4};
        QTest::newRow("rating between equal bounds") << rule(F::Rating, O::Between, QVariantList{2, 2})
                                                     << PhotoIds{5};
        QTest::newRow("rating as text") << rule(F::Rating, O::GreaterOrEqual, QStringLiteral("4"))
                                        << PhotoIds{3, 4};
        // Photos without a rating count as 0, so "less than 1" finds 6 to 12.
        QTest::newRow("rating less") << rule(F::Rating, O::Less, 1) << range(6, 12);
        QTest::newRow("rating less or equal") << rule(F::Rating, O::LessOrEqual, 1) << allBut({2, 3, 4, 5});
        QTest::newRow("rating greater") << rule(F::Rating, O::Greater, 4) << PhotoIds{3};
        QTest::newRow("rating not equals") << rule(F::Rating, O::NotEquals, 0) << range(1, 5);
        // 800 and 3200 pass. Photo 1 has 100, and the photos without an ISO value do not match.
        QTest::newRow("iso greater") << rule(F::Iso, O::Greater, 799) << PhotoIds{2, 3};
        QTest::newRow("aperture") << rule(F::Aperture, O::GreaterOrEqual, 4) << PhotoIds{2};
        // 0.004 lies inside the range, while the 1/60 of photo 2 is about 0.0167 and lies above
        // it.
        QTest::newRow("exposure time between fractions")
            << rule(F::ExposureTime, O::Between, QVariantList{0.001, 0.01}) << PhotoIds{1};
        QTest::newRow("focal length") << rule(F::FocalLength, O::Equals, 200) << PhotoIds{2};
    }

    void numberRules() { check(); }

    // Reads the ids in rf, so the fixture must be filled before these rows are made.
    void stateRules_data()
    {
        QTest::addColumn<Rule>("r");
        QTest::addColumn<PhotoIds>("expected");

        using F = FilterField;
        using O = FilterOp;
        // Words are trimmed and compared without regard to case. The rows that follow give the
        // same state as a number, as text and as other accepted words.
        QTest::newRow("flag word in any case with spaces") << rule(F::Flag, O::Equals, QStringLiteral(" Pick "))
                                                           << PhotoIds{1};
        QTest::newRow("flag number 1 is the same rule") << rule(F::Flag, O::Equals, 1) << PhotoIds{1};
        QTest::newRow("flag number as text") << rule(F::Flag, O::Equals, QStringLiteral("1")) << PhotoIds{1};
        QTest::newRow("flag picked") << rule(F::Flag, O::Equals, QStringLiteral("picked")) << PhotoIds{1};
        QTest::newRow("flag flagged") << rule(F::Flag, O::Equals, QStringLiteral("flagged")) << PhotoIds{1};
        QTest::newRow("flag rejected") << rule(F::Flag, O::Equals, QStringLiteral("REJECTED")) << PhotoIds{2};
        QTest::newRow("flag reject") << rule(F::Flag, O::Equals, QStringLiteral("reject")) << PhotoIds{2};
        // A double is accepted for a flag as long as it is a whole number naming a known state.
        QTest::newRow("flag -1 as a fraction-free double") << rule(F::Flag, O::Equals, -1.0) << PhotoIds{2};
        QTest::newRow("flag none") << rule(F::Flag, O::Equals, QStringLiteral("none")) << range(3, 12);
        QTest::newRow("flag not unflagged") << rule(F::Flag, O::NotEquals, QStringLiteral("unflagged"))
                                            << PhotoIds{1, 2};
        // "original" and "master" name the same kind: every photo without a master_id, so all but
        // photo 3.
        QTest::newRow("kind original") << rule(F::Kind, O::Equals, QStringLiteral("original")) << allBut({3});
        QTest::newRow("kind master") << rule(F::Kind, O::Equals, QStringLiteral("Master")) << allBut({3});
        QTest::newRow("kind not copy selects masters") << rule(F::Kind, O::NotEquals, QStringLiteral("copy"))
                                                       << allBut({3});
        QTest::newRow("kind virtual copy") << rule(F::Kind, O::Equals, QStringLiteral("virtual_copy"))
                                           << PhotoIds{3};
        // Square means equal sides, and 0 equals 0, so photo 4 with no known size falls in here
        // next to the 500 by 500 photo.
        QTest::newRow("aspect square includes 0 by 0")
            << rule(F::Aspect, O::Equals, QStringLiteral("square")) << PhotoIds{3, 4};
        QTest::newRow("aspect portrait") << rule(F::Aspect, O::Equals, QStringLiteral(" PORTRAIT"))
                                         << PhotoIds{2};
        QTest::newRow("aspect landscape") << rule(F::Aspect, O::Equals, QStringLiteral("landscape"))
                                          << allBut({2, 3, 4});
        QTest::newRow("aspect not landscape") << rule(F::Aspect, O::NotEquals, QStringLiteral("landscape"))
                                              << PhotoIds{2, 3, 4};
        // For a yes/no field a missing value means true.
        QTest::newRow("is raw without a value") << rule(F::IsRaw, O::Equals) << PhotoIds{2};
        QTest::newRow("is raw equals false") << rule(F::IsRaw, O::Equals, false) << allBut({2});
        // The text "false" must be read as the value false and not as true for being a text that
        // is not empty.
        QTest::newRow("is raw equals the text false") << rule(F::IsRaw, O::Equals, QStringLiteral("false"))
                                                      << allBut({2});
        QTest::newRow("is raw not equals true") << rule(F::IsRaw, O::NotEquals, true) << allBut({2});
        // Not equal to false is the same as true, so the negation has to be applied to the value
        // given and not just to the field.
        QTest::newRow("is raw not equals false") << rule(F::IsRaw, O::NotEquals, false) << PhotoIds{2};
        QTest::newRow("has gps") << rule(F::HasGps, O::Equals, true) << PhotoIds{1};
        QTest::newRow("has adjustments") << rule(F::HasAdjustments, O::Equals) << PhotoIds{2};
        QTest::newRow("missing") << rule(F::Missing, O::Equals) << PhotoIds{2};
        // Photo 2 lies in /r/s and is found through its parent. The next row shows that the
        // reverse does not hold: /r/s does not bring in photo 1.
        QTest::newRow("folder includes the folders below") << rule(F::Folder, O::Equals, rf.folderR)
                                                           << PhotoIds{1, 2};
        QTest::newRow("folder as text") << rule(F::Folder, O::Equals, QString::number(rf.folderS))
                                        << PhotoIds{2};
        QTest::newRow("not in folder") << rule(F::Folder, O::NotEquals, rf.folderR) << range(3, 12);
        // No folder has the id 0, so nothing matches. The keyword field differs: there 0 means any
        // keyword at all.
        QTest::newRow("folder 0 selects none") << rule(F::Folder, O::Equals, 0) << PhotoIds{};
        // Pasted into SQL, this text would select every photo. Read as a number it fails as a
        // whole and becomes 0.
        QTest::newRow("folder that is no number reads as 0")
            << rule(F::Folder, O::Equals, QStringLiteral("1 OR 1=1")) << PhotoIds{};
        QTest::newRow("folder that is not a finite number reads as 0")
            << rule(F::Folder, O::Equals, std::numeric_limits<double>::quiet_NaN()) << PhotoIds{};
        // Goes by id and tree, not by text: photo 10 has "DOG" as a synonym of another keyword and
        // is not selected.
        QTest::newRow("keyword includes the keywords below") << rule(F::Keyword, O::Equals, rf.dog)
                                                             << PhotoIds{5, 7};
        QTest::newRow("keyword 0: any keyword") << rule(F::Keyword, O::Equals, 0) << range(5, 11);
        QTest::newRow("keyword not equals") << rule(F::Keyword, O::NotEquals, rf.pet) << allBut({6, 11});
        QTest::newRow("collection") << rule(F::Collection, O::Equals, rf.trip) << PhotoIds{1, 2};
        // An id given as a double is accepted, and NotEquals keeps the photos that are in no
        // collection.
        QTest::newRow("not in collection") << rule(F::Collection, O::NotEquals, double(rf.trip))
                                           << range(3, 12);
    }

    void stateRules() { check(); }

    // A date value stands for a period from its start up to, but not including, its end. Less
    // compares with the start, LessOrEqual and Greater with the end, GreaterOrEqual with the
    // start, and Equals asks for a time inside.
    void dateRules_data()
    {
        QTest::addColumn<Rule>("r");
        QTest::addColumn<PhotoIds>("expected");

        using F = FilterField;
        using O = FilterOp;
        const QString y2023 = QStringLiteral("2023");
        // July runs from 1 July 00:00 up to, but not including, 1 August 00:00. Photos 1 and 2 sit
        // on its first and last millisecond, and photo 3 sits on the excluded end.
        QTest::newRow("month by the capture clock") << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-07"))
                                                    << PhotoIds{1, 2};
        QTest::newRow("month of one digit") << rule(F::CaptureDate, O::Equals, QStringLiteral(" 2023-7 "))
                                            << PhotoIds{1, 2};
        QTest::newRow("year") << rule(F::CaptureDate, O::Equals, y2023) << PhotoIds{1, 2, 3};
        QTest::newRow("last day of a month") << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-07-31"))
                                             << PhotoIds{2};
        // 23:30 is read from the camera's clock and must not move to 1 July in any time zone the
        // test runs in.
        QTest::newRow("late evening stays on its day")
            << rule(F::CaptureDate, O::Equals, QStringLiteral("2022-06-30")) << PhotoIds{4};
        QTest::newRow("leap day without photos") << rule(F::CaptureDate, O::Equals, QStringLiteral("2024-02-29"))
                                                 << PhotoIds{};
        QTest::newRow("before a year") << rule(F::CaptureDate, O::Less, y2023) << PhotoIds{4};
        QTest::newRow("up to the end of a year") << rule(F::CaptureDate, O::LessOrEqual, y2023)
                                                 << PhotoIds{1, 2, 3, 4};
        // "After 2023" begins where the year ends, so photo 3 of August 2023 is out and photo 5 of
        // 1 January 2024 is in.
        QTest::newRow("after a year") << rule(F::CaptureDate, O::Greater, y2023) << PhotoIds{5};
        QTest::newRow("from a month on") << rule(F::CaptureDate, O::GreaterOrEqual, QStringLiteral("2023-08"))
                                         << PhotoIds{3, 5};
        // NotEquals also takes the photos with no capture time, 6 to 12, beside photos 4 and 5.
        QTest::newRow("not in a year includes photos without a time")
            << rule(F::CaptureDate, O::NotEquals, y2023) << allBut({1, 2, 3});
        // Runs from the start of the earlier period to the end of the later one, whichever is
        // given first: here from the start of 2022 to the end of 2024.
        QTest::newRow("between years in either order")
            << rule(F::CaptureDate, O::Between, QVariantList{QStringLiteral("2024"), QStringLiteral("2022")})
            << PhotoIds{1, 2, 3, 4, 5};
        // The two periods overlap and end at the same instant. The range must take the earlier
        // start, 1 July; starting at the first value given would lose photo 1.
        QTest::newRow("between a day and its month")
            << rule(F::CaptureDate, O::Between, QVariantList{QStringLiteral("2023-07-31"), QStringLiteral("2023-07")})
            << PhotoIds{1, 2};
        QTest::newRow("is empty") << rule(F::CaptureDate, O::IsEmpty) << range(6, 12);
        QTest::newRow("is not empty") << rule(F::CaptureDate, O::IsNotEmpty) << range(1, 5);
        // A text with a time of day names one millisecond, not a whole day.
        QTest::newRow("an instant on the capture clock")
            << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-07-01T00:00:00")) << PhotoIds{1};
        QTest::newRow("an instant with milliseconds")
            << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-07-31T23:59:59.999")) << PhotoIds{2};
        QTest::newRow("a date value") << rule(F::CaptureDate, O::Equals, QDate(2023, 8, 1)) << PhotoIds{3};
        // Built in the local zone of the machine. Its clock reading is used as it stands, so the
        // row gives the same result in every zone.
        QTest::newRow("a local date-time value counts by its clock")
            << rule(F::CaptureDate, O::Equals, QDateTime(QDate(2022, 6, 30), QTime(23, 30))) << PhotoIds{4};
        // 100000 days is more than 270 years, enough for every capture time in the fixture. Photos
        // without one still do not match.
        QTest::newRow("in the last days, on the capture clock")
            << rule(F::CaptureDate, O::InLastDays, 100000) << range(1, 5);
        // 1.5 days are 36 hours: the import of 35 hours ago is in, the one of 37 hours ago is out.
        QTest::newRow("imports of the last 36 hours") << rule(F::ImportDate, O::InLastDays, 1.5) << PhotoIds{1};
        QTest::newRow("imports of the last two days") << rule(F::ImportDate, O::InLastDays, QStringLiteral("2"))
                                                      << PhotoIds{1, 2};
        // The start of the span would lie far outside a 64-bit count of milliseconds. It has to be
        // limited and not overflow, so that all photos with an import time match, which are only 1
        // and 2.
        QTest::newRow("a span beyond the range of times")
            << rule(F::ImportDate, O::InLastDays, 1e300) << PhotoIds{1, 2};
        QTest::newRow("edit date not equals includes photos never edited")
            << rule(F::EditDate, O::NotEquals, QStringLiteral("2024")) << allBut({2});
        // Photo 3 was edited in 2023. Photos never edited have no time to compare and stay out,
        // unlike in the NotEquals row above.
        QTest::newRow("edit date before a year") << rule(F::EditDate, O::Less, QStringLiteral("2024"))
                                                 << PhotoIds{3};
        // Edit times are instants, so their day is the UTC day and not one on a capture clock.
        QTest::newRow("edit date UTC day") << rule(F::EditDate, O::Equals, QStringLiteral("2024-05-05"))
                                           << PhotoIds{2};
    }

    void dateRules() { check(); }

    // Each rule must fail with exactly this message. The texts hold the stored names of field and
    // op, such as "in_last_days", so renaming one of them shows up here.
    void refusals_data()
    {
        QTest::addColumn<Rule>("r");
        QTest::addColumn<QString>("message");

        using F = FilterField;
        using O = FilterOp;
        // Both names go into a single arg() call, so a percent sign in the first could not be
        // taken for the place of the second.
        auto unsupported = [](const char *field, const char *op) {
            return QStringLiteral("The filter rule \"%1 %2\" is not supported.")
                .arg(QLatin1String(field), QLatin1String(op));
        };
        QTest::newRow("rating contains") << rule(F::Rating, O::Contains, 3) << unsupported("rating", "contains");
        QTest::newRow("iso in the last days") << rule(F::Iso, O::InLastDays, 3)
                                              << unsupported("iso", "in_last_days");
        QTest::newRow("title greater") << rule(F::Title, O::Greater, QStringLiteral("a"))
                                       << unsupported("title", "greater");
        QTest::newRow("keywords between") << rule(F::Keywords, O::Between, QVariantList{1, 2})
                                          << unsupported("keywords", "between");
        QTest::newRow("is raw contains") << rule(F::IsRaw, O::Contains) << unsupported("is_raw", "contains");
        QTest::newRow("folder less") << rule(F::Folder, O::Less, rf.folderR) << unsupported("folder", "less");
        // The value is a valid aspect, so the only thing left to refuse is the op.
        QTest::newRow("aspect is empty") << rule(F::Aspect, O::IsEmpty, QStringLiteral("square"))
                                         << unsupported("aspect", "is_empty");
        // The date can be read, so the complaint is about the op. With an unreadable date the same
        // op gives the date message, as a row further down shows.
        QTest::newRow("capture date contains a year")
            << rule(F::CaptureDate, O::Contains, QStringLiteral("2023")) << unsupported("capture_date", "contains");
        // Cast from a number outside the known fields; the message then has an empty name. If the
        // enum ever grows to include this number, the row would test a real field and must move
        // on. The same goes for the op in the next row.
        QTest::newRow("field outside the table") << rule(FilterField(29), O::Equals, 1) << unsupported("", "equals");
        QTest::newRow("op outside the table") << rule(F::Title, FilterOp(14), QStringLiteral("x"))
                                              << unsupported("title", "");
        // The text must be a number as a whole; the leading 3 is not enough.
        QTest::newRow("rating value with a quote") << rule(F::Rating, O::Equals, QStringLiteral("3'"))
                                                   << QStringLiteral("\"rating\" needs a number.");
        QTest::newRow("rating needs a number") << rule(F::Rating, O::Equals, QStringLiteral("high"))
                                               << QStringLiteral("\"rating\" needs a number.");
        // A missing value is not taken as 0, which would turn the rule into one that quietly
        // matches nothing or everything.
        QTest::newRow("iso without a value") << rule(F::Iso, O::Less)
                                             << QStringLiteral("\"iso\" needs a number.");
        // A range needs a list of exactly two numbers. The rows cover one element, three elements,
        // a word among them and a text that only looks like a list.
        QTest::newRow("one-element range") << rule(F::Rating, O::Between, QVariantList{3})
                                           << QStringLiteral("\"rating between\" needs two numbers.");
        QTest::newRow("three-element range") << rule(F::Aperture, O::Between, QVariantList{1, 2, 3})
                                             << QStringLiteral("\"aperture between\" needs two numbers.");
        QTest::newRow("range with a word") << rule(F::Rating, O::Between, QVariantList{QStringLiteral("a"), 3})
                                           << QStringLiteral("\"rating between\" needs two numbers.");
        QTest::newRow("range that is no list") << rule(F::Rating, O::Between, QStringLiteral("3,5"))
                                               << QStringLiteral("\"rating between\" needs two numbers.");
        QTest::newRow("month 13") << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-13"))
                                  << QStringLiteral("\"capture_date\" needs a date.");
        // Right in shape but not in the calendar, so checking the digits alone would not do.
        QTest::newRow("February 30") << rule(F::CaptureDate, O::Equals, QStringLiteral("2023-02-30"))
                                     << QStringLiteral("\"capture_date\" needs a date.");
        QTest::newRow("February 29 of a common year")
            << rule(F::ImportDate, O::Less, QStringLiteral("2023-02-29")) << QStringLiteral("\"import_date\" needs a date.");
        // Four digits, but the calendar of QDate has no year 0.
        QTest::newRow("year 0") << rule(F::EditDate, O::Greater, QStringLiteral("0000"))
                                << QStringLiteral("\"edit_date\" needs a date.");
        QTest::newRow("empty date") << rule(F::CaptureDate, O::Equals, QString())
                                    << QStringLiteral("\"capture_date\" needs a date.");
        // Begins with a valid year. The whole text has to be a date, so the rest makes it fail.
        QTest::newRow("date text that is SQL")
            << rule(F::CaptureDate, O::Equals, QStringLiteral("2023' OR 1=1 --"))
            << QStringLiteral("\"capture_date\" needs a date.");
        // The value is read before the op is checked, so with both wrong the date message wins.
        QTest::newRow("unreadable date before the op is looked at")
            << rule(F::CaptureDate, O::Contains, QStringLiteral("soon")) << QStringLiteral("\"capture_date\" needs a date.");
        QTest::newRow("date between one element")
            << rule(F::CaptureDate, O::Between, QVariantList{QStringLiteral("2023")})
            << QStringLiteral("\"capture_date\" needs a date.");
        // Both ends are checked; a good first one does not hide a bad second.
        QTest::newRow("date between with a bad month")
            << rule(F::CaptureDate, O::Between, QVariantList{QStringLiteral("2023"), QStringLiteral("2023-13")})
            << QStringLiteral("\"capture_date\" needs a date.");
        QTest::newRow("negative days") << rule(F::ImportDate, O::InLastDays, -1)
                                       << QStringLiteral("\"import_date in the last\" needs a number of days.");
        QTest::newRow("days that are no number") << rule(F::EditDate, O::InLastDays, QStringLiteral("soon"))
                                                 << QStringLiteral("\"edit_date in the last\" needs a number of days.");
        QTest::newRow("days without a value") << rule(F::CaptureDate, O::InLastDays)
                                              << QStringLiteral("\"capture_date in the last\" needs a number of days.");
        // A list has no text; read as the empty text it matched every photo.
        QTest::newRow("title contains a list")
            << rule(F::Title, O::Contains, QVariantList{QStringLiteral("a")}) << QStringLiteral("\"title\" needs text.");
        // An empty list is refused like a filled one and is not treated as an empty search text,
        // which would match all photos.
        QTest::newRow("any text contains a list of nothing")
            << rule(F::AnyText, O::Contains, QVariantList{}) << QStringLiteral("\"any_text\" needs text.");
        QTest::newRow("caption does not contain a list")
            << rule(F::Caption, O::NotContains, QVariantList{QStringLiteral("a"), 1})
            << QStringLiteral("\"caption\" needs text.");
        QTest::newRow("keywords contain all of a list")
            << rule(F::Keywords, O::ContainsAll, QVariantList{QStringLiteral("dog")})
            << QStringLiteral("\"keywords\" needs text.");
        QTest::newRow("label equals a list") << rule(F::Label, O::Equals, QVariantList{QStringLiteral("red")})
                                             << QStringLiteral("\"label\" needs text.");
        QTest::newRow("camera starts with a list")
            << rule(F::Camera, O::StartsWith, QVariantList{}) << QStringLiteral("\"camera\" needs text.");
        // Infinity is refused, while the finite 1e300 in the date rows is accepted and limited.
        QTest::newRow("days that are not finite")
            << rule(F::ImportDate, O::InLastDays, std::numeric_limits<double>::infinity())
            << QStringLiteral("\"import_date in the last\" needs a number of days.");
        QTest::newRow("flag 2") << rule(F::Flag, O::Equals, 2) << QStringLiteral("\"2\" is not a flag state.");
        QTest::newRow("flag word") << rule(F::Flag, O::Equals, QStringLiteral("maybe"))
                                   << QStringLiteral("\"maybe\" is not a flag state.");
        // The message quotes the value as text, and "inf" is the text a QVariant gives for
        // infinity.
        QTest::newRow("flag that is not finite") << rule(F::Flag, O::Equals, std::numeric_limits<double>::infinity())
                                                 << QStringLiteral("\"inf\" is not a flag state.");
        // As with dates, the value is judged first. The next row has a good value, so there the op
        // is reported.
        QTest::newRow("bad flag before the op is looked at")
            << rule(F::Flag, O::Contains, QStringLiteral("maybe")) << QStringLiteral("\"maybe\" is not a flag state.");
        QTest::newRow("flag with a good value and a bad op") << rule(F::Flag, O::Contains, QStringLiteral("pick"))
                                                             << unsupported("flag", "contains");
        QTest::newRow("kind") << rule(F::Kind, O::Equals, QStringLiteral("clone"))
                              << QStringLiteral("\"clone\" is not a kind of photo.");
        QTest::newRow("aspect") << rule(F::Aspect, O::Equals, QStringLiteral("round"))
                                << QStringLiteral("\"round\" is not an aspect.");
        // An unknown collection is an error, whereas a folder id that matches nothing just gives
        // an empty result.
        QTest::newRow("collection that does not exist") << rule(F::Collection, O::Equals, 99999)
                                                        << QStringLiteral("The collection does not exist.");
        QTest::newRow("missing collection before the op is looked at")
            << rule(F::Collection, O::Contains, 99999) << QStringLiteral("The collection does not exist.");
    }

    // Checks the refusal through both query() and count().
    void refusals()
    {
        QFETCH(Rule, r);
        QFETCH(QString, message);
        QCOMPARE(run(r), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), message);
        Query query;
        // In a none group a bad rule that was merely skipped or taken as false would select all 12
        // photos. The count has to be 0, with the same message.
        query.filter.match = MatchMode::None;
        query.filter.rules.append(r);
        QCOMPARE(m_catalog->count(query), 0);
        QCOMPARE(m_catalog->lastError(), message);
    }

    // Values are data, never SQL: each one is matched literally by every text
    // field and op, no statement fails, and the table stays intact.
    void valuesAreMatchedLiterally_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<PhotoIds>("anyTextContains"); // photos holding the value somewhere

        QTest::newRow("statement terminator and comment")
            << QStringLiteral("'; DROP TABLE photos;--") << PhotoIds{4};
        QTest::newRow("percent sign") << QStringLiteral("%") << PhotoIds{1};
        // Photo 1 has it in "dog_1.jpg", 2 to 11 in their IMG_ names; only photo 12, with its
        // empty name, has none.
        QTest::newRow("underscore, which every IMG_ file name holds") << QStringLiteral("_") << range(1, 11);
        QTest::newRow("backslash") << QStringLiteral("\\") << PhotoIds{3};
        // A question mark marks a bound value in SQL, so one inside the text must not be counted
        // as another place to fill.
        QTest::newRow("placeholder mark") << QStringLiteral("?") << PhotoIds{};
        QTest::newRow("closing quote and tautology") << QStringLiteral("\") OR 1=1 --") << PhotoIds{};
        QTest::newRow("quoted tautology") << QStringLiteral("%' OR '1'='1") << PhotoIds{};
    }

    void valuesAreMatchedLiterally()
    {
        QFETCH(QString, value);
        QFETCH(PhotoIds, anyTextContains);
        // Runs 24 queries per row: four fields, each with six ops.
        for (FilterField field : {FilterField::AnyText, FilterField::Keywords, FilterField::Title,
                                  FilterField::Label}) {
            for (FilterOp op : {FilterOp::Contains, FilterOp::ContainsAll, FilterOp::NotContains,
                                FilterOp::StartsWith, FilterOp::Equals, FilterOp::NotEquals}) {
                const PhotoIds ids = run(rule(field, op, value));
                // Must be empty after each query, so a query that works also has to clear the
                // message left by an earlier refused one.
                QVERIFY2(m_catalog->lastError().isEmpty(), qPrintable(m_catalog->lastError()));
                // ContainsAll splits some of these values into words, but for the values chosen
                // here it selects the same photos as Contains.
                if (field == FilterField::AnyText && (op == FilterOp::Contains || op == FilterOp::ContainsAll))
                    QCOMPARE(ids, anyTextContains);
                // Contains and NotContains must share out the 12 photos with none lost and none
                // counted twice.
                if (field == FilterField::AnyText && op == FilterOp::NotContains)
                    QCOMPARE(ids.size(), 12 - anyTextContains.size());
                // No keyword or label in the fixture contains any of these values, so the negated
                // ops select all photos and the others none. Title is left out because photos 1, 3
                // and 4 have such characters in theirs.
                if (field != FilterField::AnyText && field != FilterField::Title)
                    QCOMPARE(ids.size(), (op == FilterOp::NotContains || op == FilterOp::NotEquals) ? 12 : 0);
            }
        }
        // Shows that no value was run as a statement that removed the table or its rows.
        QCOMPARE(m_catalog->count(Query()), 12);
    }

    // Checks parseDateRange() without a catalog. Start and end are milliseconds since 1970 in UTC,
    // and the end is the first millisecond after the period. With wallClock set, the clock reading
    // counts as if it were UTC.
    void dateRanges_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("wallClock");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");

        const qint64 day = 86400000;
        const qint64 jan2023 = 1672531200000;
        QTest::newRow("year") << QVariant(QStringLiteral("2023")) << true << true << jan2023 << qint64(1704067200000);
        // The end is the first instant of the year 10000, which could not itself be written as a
        // four-digit year.
        QTest::newRow("year 9999") << QVariant(QStringLiteral("9999")) << false << true << qint64(253370764800000)
                                   << qint64(253402300800000);
        // 2024 is a leap year, so the period is 29 days long.
        QTest::newRow("month of February in a leap year")
            << QVariant(QStringLiteral("2024-2")) << false << true << qint64(1706745600000)
            << qint64(1706745600000 + 29 * day);
        // The month after December lies in the next year, so the end must be 1 January 2024 and
        // not a month 13.
        QTest::newRow("December ends at the new year") << QVariant(QStringLiteral("2023-12")) << false << true
                                                       << qint64(1701388800000) << qint64(1704067200000);
        QTest::newRow("day") << QVariant(QStringLiteral("2023-01-01")) << false << true << jan2023 << jan2023 + day;
        QTest::newRow("before the epoch") << QVariant(QStringLiteral("1969-12-31")) << false << true << -day
                                          << qint64(0);
        // The fraction .5 is 500 ms, which gives 1500 after the start of the day, and an instant
        // ends one millisecond later.
        QTest::newRow("instant in UTC, instant reading")
            << QVariant(QStringLiteral("2023-01-01T00:00:01.5Z")) << false << true << jan2023 + 1500 << jan2023 + 1501;
        // The clock shows 10:00, so the offset is ignored and the start is 10 hours into the day.
        // The next row reads the same text as an instant: 10:00 at +02:00 is 08:00 UTC.
        QTest::newRow("instant with an offset, clock reading")
            << QVariant(QStringLiteral("2023-01-01T10:00:00+02:00")) << true << true << jan2023 + 10 * 3600000
            << jan2023 + 10 * 3600000 + 1;
        QTest::newRow("instant with an offset, instant reading")
            << QVariant(QStringLiteral("2023-01-01T10:00:00+02:00")) << false << true << jan2023 + 8 * 3600000
            << jan2023 + 8 * 3600000 + 1;
        QTest::newRow("date value") << QVariant(QDate(2023, 1, 1)) << true << true << jan2023 << jan2023 + day;
        // A date-time is one instant even at midnight, whereas the plain date above covers the
        // whole day.
        QTest::newRow("UTC date-time value") << QVariant(QDateTime(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc()))
                                             << false << true << jan2023 << jan2023 + 1;
        QTest::newRow("month 0") << QVariant(QStringLiteral("2023-00")) << false << false << qint64(0) << qint64(0);
        QTest::newRow("month 13") << QVariant(QStringLiteral("2023-13")) << false << false << qint64(0) << qint64(0);
        QTest::newRow("February 30") << QVariant(QStringLiteral("2023-02-30")) << false << false << qint64(0)
                                     << qint64(0);
        // Extra digits are refused, not cut off: "20231" is not 2023, and "2023-012" is not
        // December.
        QTest::newRow("five-digit year") << QVariant(QStringLiteral("20231")) << false << false << qint64(0)
                                         << qint64(0);
        QTest::newRow("three-digit month") << QVariant(QStringLiteral("2023-012")) << false << false << qint64(0)
                                           << qint64(0);
        QTest::newRow("invalid date value") << QVariant(QDate()) << false << false << qint64(0) << qint64(0);
        QTest::newRow("invalid date-time value") << QVariant(QDateTime()) << false << false << qint64(0)
                                                 << qint64(0);
        // A plain number is not a date, even when it looks like a year.
        QTest::newRow("number") << QVariant(2023.5) << false << false << qint64(0) << qint64(0);
        QTest::newRow("no value") << QVariant() << false << false << qint64(0) << qint64(0);
    }

    void dateRanges()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, wallClock);
        QFETCH(bool, ok);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        qint64 gotStart = 0;
        qint64 gotEnd = 0;
        QCOMPARE(parseDateRange(value, wallClock, &gotStart, &gotEnd), ok);
        // For a refused value only the return value counts; start and end are not looked at.
        if (ok) {
            QCOMPARE(gotStart, start);
            QCOMPARE(gotEnd, end);
        }
    }

    void dayStarts()
    {
        QCOMPARE(utcDayStart(QDate(1970, 1, 1)), qint64(0));
        // 11017 days after 1970, times 86400000 ms. The date lies just after 29 February 2000, so
        // a wrong leap rule for century years would be off by a day.
        QCOMPARE(utcDayStart(QDate(2000, 3, 1)), qint64(951868800000));
        // Far beyond the millisecond range the result saturates.
        QCOMPARE(utcDayStart(QDate(300000000, 1, 1)), std::numeric_limits<qint64>::max());
        // About 300 million years are some 9.47e18 ms, beyond the 9.22e18 that a qint64 can hold.
        // Both directions must stop at the limit and not wrap round to the other sign.
        QCOMPARE(utcDayStart(QDate(-300000000, 1, 1)), std::numeric_limits<qint64>::min());
    }

    // Pins the exact SQL and the bound values for the text "a%b" in each mode. The percent sign
    // shows where a value is escaped and where it is not.
    void textMatchText_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");

        // The recursive part starts with the matching keywords and adds their children level by
        // level. UNION drops ids already found, so the search ends even if the parents form a
        // loop. The line feeds put around the synonyms give the first and last line the same
        // borders as those between.
        const QString keywords = QStringLiteral(
            "p.id IN (SELECT pk.photo_id FROM photo_keywords pk WHERE pk.keyword_id IN "
            "(WITH RECURSIVE hit(id) AS (SELECT id FROM keywords WHERE name LIKE ? ESCAPE '\\' "
            "OR (char(10) || synonyms || char(10)) LIKE ? ESCAPE '\\' "
            "UNION SELECT k.id FROM keywords k JOIN hit ON k.parent_id = hit.id) SELECT id FROM hit))");
        // Four values for four marks, in order: title, lens, keyword name, synonyms. The percent
        // sign inside the text is escaped and the outer two are wildcards.
        QTest::newRow("contains")
            << int(TextMatchMode::Contains)
            << QStringLiteral("p.title LIKE ? ESCAPE '\\' OR p.lens LIKE ? ESCAPE '\\' OR ") + keywords
            << QVariantList{QStringLiteral("%a\\%b%"), QStringLiteral("%a\\%b%"), QStringLiteral("%a\\%b%"),
                            QStringLiteral("%a\\%b%")};
        // The name pattern has no leading wildcard. The synonym pattern needs one, but follows it
        // with a line feed, so the text must stand at the start of a line.
        QTest::newRow("prefix")
            << int(TextMatchMode::Prefix)
            << QStringLiteral("p.title LIKE ? ESCAPE '\\' OR p.lens LIKE ? ESCAPE '\\' OR ") + keywords
            << QVariantList{QStringLiteral("a\\%b%"), QStringLiteral("a\\%b%"), QStringLiteral("a\\%b%"),
                            QStringLiteral("%\na\\%b%")};
        // The columns are compared with "=", so their values stay unescaped. Keywords still go
        // through LIKE and need the escape, and the synonym pattern has a line feed on both sides
        // to demand a whole line.
        QTest::newRow("exact")
            << int(TextMatchMode::Exact)
            << QStringLiteral("p.title = ? COLLATE NOCASE OR p.lens = ? COLLATE NOCASE OR ") + keywords
            << QVariantList{QStringLiteral("a%b"), QStringLiteral("a%b"), QStringLiteral("a\\%b"),
                            QStringLiteral("%\na\\%b\n%")};
    }

    void textMatchText()
    {
        QFETCH(int, mode);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        const SqlClause clause = textMatchClause({QStringLiteral("p.title"), QStringLiteral("p.lens")}, true,
                                                 TextMatchMode(mode), QStringLiteral("a%b"));
        QCOMPARE(clause.sql, sql);
        QCOMPARE(clause.values, values);
        // Values are bound by position, so one mark too many or too few would shift all that
        // follow.
        QCOMPARE(clause.sql.count(QLatin1Char('?')), clause.values.size());
    }

private:
    // The body shared by the rule tests. It is not a slot, or Qt Test would run it as a test of
    // its own without any rows. QFETCH reads the row of the slot that is running.
    void check()
    {
        QFETCH(Rule, r);
        QFETCH(PhotoIds, expected);
        QCOMPARE(run(r), expected);
        // An empty list is the right answer in some rows, so only the error text shows that the
        // query really ran.
        QVERIFY2(m_catalog->lastError().isEmpty(), qPrintable(m_catalog->lastError()));
        // The same rule in a none group selects the others, unless the rule's
        // column is NULL for them (photos without a time drop out of both).
        Query none;
        none.sort = SortKey::AddedOrder;
        none.filter.match = MatchMode::None;
        none.filter.rules.append(r);
        const PhotoIds others = m_catalog->query(none);
        // A photo must never be selected by a rule and by its negation at once.
        for (PhotoId id : expected)
            QVERIFY(!others.contains(id));
        // At most 12 and not exactly 12, because photos with a NULL column may be in neither list.
        QVERIFY(others.size() + expected.size() <= 12);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the class.
PK_TEST_CLASS(RulesTest)
#include "tst_rules.moc"
