// Filter bar columns on a real catalog file: the plain columns with their
// values, labels, counts and order, keyword columns, date trees with the
// undated entry, queries that narrow or match nothing, and refused fields.
#include "catalog/catalog.h"
#include "catalog/filtervalues.h"
#include "catalog/query.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QLocale>
#include <QTest>

#include <limits>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;

namespace {

// All photos go into the one folder made here. The ids list holds what addVaried, and later the
// row fixture, put into it; photos added by a test through add() are not in it unless the test
// stores their ids itself.
struct ValuesFixture : CatalogFixture
{
    ValuesFixture() { folder = addFolder(QStringLiteral("/photos")); }

    // The record is taken by value because folder and file name are overwritten. The running
    // number keeps the names apart, so tests can add the same record twice.
    PhotoId add(PhotoRecord r)
    {
        r.folderId = folder;
        r.fileName = QStringLiteral("p%1.jpg").arg(counter++);
        return catalog->addPhoto(r);
    }
    // Three photos that differ in every plain column.
    void addVaried()
    {
        PhotoRecord a;
        a.rating = 5;
        a.flag = pk::catalog::Flag::Picked;
        a.label = QStringLiteral("Red");
        a.creator = QStringLiteral("Ann");
        a.fileType = QStringLiteral("cr2");
        a.isRaw = true;
        a.cameraModel = QStringLiteral("R5");
        a.lens = QStringLiteral("50mm");
        a.iso = 100;
        a.aperture = 1.8;
        a.exposureTime = 0.004;
        a.focalLength = 50;
        a.hasAdjustments = true;
        // Label and lens stay unset in this one, which gives those two columns their entry for an
        // empty value.
        PhotoRecord b;
        b.rating = 0;
        b.flag = pk::catalog::Flag::Unflagged;
        b.creator = QStringLiteral("bob");
        b.fileType = QStringLiteral("jpg");
        b.cameraModel = QStringLiteral("A7");
        b.iso = 3200;
        b.aperture = 2.8;
        // A time with no short decimal form, so that the stored value and its rounded label
        // differ.
        b.exposureTime = 1.0 / 3.0;
        b.focalLength = 35.5;
        PhotoRecord c;
        c.rating = 3;
        c.flag = pk::catalog::Flag::Rejected;
        c.label = QStringLiteral("Red");
        c.creator = QStringLiteral("Ann");
        c.fileType = QStringLiteral("jpg");
        c.cameraModel = QStringLiteral("X100");
        c.lens = QStringLiteral("23mm");
        // The same ISO as the first photo, so that column has an entry counting two photos.
        c.iso = 100;
        c.aperture = 16;
        c.exposureTime = 30;
        c.focalLength = 23;
        // A braced list is evaluated from left to right, so ids[0], ids[1] and ids[2] are a, b and
        // c, and their files are numbered in that order.
        ids = {add(a), add(b), add(c)};
    }

    qint64 folder = 0;
    int counter = 0;
    PhotoIds ids;
};

// "value|label|count" of each entry, children in brackets after their parent.
QStringList flatten(const QList<FilterValue> &values)
{
    QStringList lines;
    for (const FilterValue &v : values) {
        // A child list follows its parent as one bracketed string, so a year with months takes two
        // places in the result: "2023|2023|1" and then "[2023-12|...]". Comparing whole lists thus
        // checks nesting and order as well as the numbers.
        lines << QStringLiteral("%1|%2|%3").arg(v.value.toString(), v.label).arg(v.count);
        if (!v.children.isEmpty())
            lines << QStringLiteral("[") + flatten(v.children).join(QLatin1Char(' ')) + QStringLiteral("]");
    }
    return lines;
}

// flatten with each value's type, which a copy of the values must keep.
QStringList flattenTyped(const QList<FilterValue> &values)
{
    QStringList lines;
    for (const FilterValue &v : values) {
        // The type name stands before the value, so a number that turned into text of the same
        // spelling makes the comparison fail, where flatten() would not notice.
        lines << QStringLiteral("%1:%2|%3|%4")
                     .arg(QLatin1String(v.value.typeName()), v.value.toString(), v.label)
                     .arg(v.count);
        if (!v.children.isEmpty())
            lines << QStringLiteral("[") + flattenTyped(v.children).join(QLatin1Char(' ')) + QStringLiteral("]");
    }
    return lines;
}

// A selection as the filter bar makes it: one rule a value, any matching.
RuleGroup selectionOf(FilterField field, const QVariantList &values)
{
    // With no values the group has no rules, which is how the tests write a column in which
    // nothing is selected.
    RuleGroup group;
    group.match = MatchMode::Any;
    for (const QVariant &value : values)
        group.addRule(field, FilterOp::Equals, value);
    return group;
}

// A catalog for rows of columns: the varied photos, cameras named in
// different cases, capture times over two years (one photo without), a
// virtual copy, a stack and keywords, some on several photos.
struct RowFixture : ValuesFixture
{
    RowFixture()
    {
        // These three come first, as ids[0] to ids[2], and have no capture time. The loop below
        // adds ids[3] to ids[7], and the virtual copy makes nine photos in all; the counts of 9 in
        // the tests rest on this.
        addVaried();
        const QList<QDateTime> times{QDateTime(QDate(2023, 6, 3), QTime(9, 0), Qt::UTC),
                                     QDateTime(QDate(2023, 6, 3), QTime(10, 0), Qt::UTC),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 5), Qt::UTC),
                                     QDateTime(), QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC)};
        const char *const models[] = {"EOS R5", "eos r5", "R5", "A7", "Eos R5"};
        const char *const labels[] = {"Red", "red", "", "Blue", "Red"};
        for (int i = 0; i < 5; ++i) {
            PhotoRecord r;
            r.captureTime = times[i];
            r.cameraModel = QString::fromLatin1(models[i]);
            r.label = QString::fromLatin1(labels[i]);
            r.lens = i % 2 ? QStringLiteral("50mm") : QString();
            r.rating = i;
            // Runs through -1, 0, 1, -1, 0 for the five photos, so each stored flag state occurs.
            r.flag = pk::catalog::flagFromValue(i % 3 - 1);
            r.iso = 100 * (i + 1);
            r.hasAdjustments = i % 2 == 0;
            ids << add(r);
        }
        Catalog &c = *catalog;
        QVERIFY2(c.createVirtualCopy(ids[0], QStringLiteral("Copy 1")), qPrintable(c.lastError()));
        // The stack holds the three photos dated 2023-06-03 at 9:00, 2023-06-03 at 10:00 and
        // 2024-01-01. It spans two years, so collapsing stacks and selecting a year leave out
        // different photos.
        QVERIFY2(c.stackPhotos({ids[3], ids[4], ids[5]}), qPrintable(c.lastError()));
        // Each path makes two keywords, and the id returned is that of the last part. Only that
        // one is assigned to photos, so the parents "Places" and "People" must stay out of the
        // keyword column.
        beach = c.ensureKeywordPath(QStringLiteral("Places|Beach"));
        family = c.ensureKeywordPath(QStringLiteral("People|Family"));
        // Beach goes to four photos and Family to three, with ids[0] and ids[4] carrying both. So
        // the counts add up to 7 although only five photos have a keyword.
        QVERIFY(c.assignKeyword({ids[0], ids[3], ids[4], ids[6]}, beach));
        QVERIFY(c.assignKeyword({ids[0], ids[4], ids[7]}, family));
    }

    qint64 beach = 0;
    qint64 family = 0;
};

} // namespace

// Most tests put known photos into a fresh catalog and compare a column as flattened text, so a
// change in value, label, count or order shows up. The later ones hold filterColumnsValues(),
// which reads several columns in one call, against filterColumnValues(), which reads one, and the
// two must agree whichever way the row is read.
class FilterValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected entries read value, label, count for the photos of addVaried(). The field
    // travels as an int and is turned back into a FilterField by the test.
    void plainColumns_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("rating, ascending") << int(FilterField::Rating) << QStringList{"0|0|1", "3|3|1", "5|5|1"};
        // The values are the stored numbers, and they set the order: rejected, unflagged, picked.
        // The labels are worded for the user, so the state Picked reads "Pick".
        QTest::newRow("flag, by stored state")
            << int(FilterField::Flag) << QStringList{"-1|Rejected|1", "0|Unflagged|1", "1|Pick|1"};
        // Photos without a label get an entry of their own, with value and label both empty, ahead
        // of the named ones.
        QTest::newRow("label, empty first") << int(FilterField::Label) << QStringList{"||1", "Red|Red|2"};
        QTest::newRow("creator, case ignored in order") << int(FilterField::Creator) << QStringList{"Ann|Ann|2", "bob|bob|1"};
        QTest::newRow("file type") << int(FilterField::FileType) << QStringList{"cr2|cr2|1", "jpg|jpg|2"};
        QTest::newRow("is raw") << int(FilterField::IsRaw) << QStringList{"false|No|2", "true|Yes|1"};
        QTest::newRow("camera") << int(FilterField::Camera) << QStringList{"A7|A7|1", "R5|R5|1", "X100|X100|1"};
        QTest::newRow("lens") << int(FilterField::Lens) << QStringList{"||1", "23mm|23mm|1", "50mm|50mm|1"};
        QTest::newRow("iso") << int(FilterField::Iso) << QStringList{"100|100|2", "3200|3200|1"};
        QTest::newRow("aperture") << int(FilterField::Aperture) << QStringList{"1.8|1.8|1", "2.8|2.8|1", "16|16|1"};
        // The value keeps the whole double, 0.3333333333333333, and only the label is cut to
        // 0.333333. A filter made from the entry thus starts from the stored number and not from
        // its rounded form.
        QTest::newRow("exposure time, six significant digits")
            << int(FilterField::ExposureTime)
            << QStringList{"0.004|0.004|1", "0.3333333333333333|0.333333|1", "30|30|1"};
        QTest::newRow("focal length") << int(FilterField::FocalLength) << QStringList{"23|23|1", "35.5|35.5|1", "50|50|1"};
        QTest::newRow("has adjustments") << int(FilterField::HasAdjustments) << QStringList{"false|No|2", "true|Yes|1"};
        // Kinds that no photo has are left out; there is no "virtual_copy" entry with a count of
        // 0.
        QTest::newRow("kind without virtual copies") << int(FilterField::Kind) << QStringList{"original|Original|3"};
    }

    void plainColumns()
    {
        QFETCH(int, field);
        QFETCH(QStringList, expected);
        ValuesFixture f;
        f.addVaried();
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField(field))), expected);
        QCOMPARE(f.catalog->lastError(), QString());
    }

    // A rating of at least 3 keeps the photos rated 5 and 3, one picked and one rejected. The
    // unflagged photo drops out, and its entry goes with it.
    void queryNarrowsTheColumn()
    {
        ValuesFixture f;
        f.addVaried();
        Query picked;
        picked.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 3);
        QCOMPARE(flatten(f.catalog->filterColumnValues(picked, FilterField::Flag)),
                 (QStringList{"-1|Rejected|1", "1|Pick|1"}));
        // Custom order only has meaning inside a collection. The query checks that a column can be
        // read from a source sorted that way; the quick collection holds just the photo rated 0.
        Query customOrder;
        customOrder.kind = SourceKind::QuickCollection;
        customOrder.sort = SortKey::CustomOrder;
        QVERIFY(f.catalog->addToCollection(f.catalog->quickCollectionId(), {f.ids[1]}));
        QCOMPARE(flatten(f.catalog->filterColumnValues(customOrder, FilterField::Rating)), QStringList{"0|0|1"});
    }

    // A default record is unflagged. With the rejected state missing, the other two must keep
    // their places and counts.
    void flagsWithPicksAndUnflaggedOnly()
    {
        ValuesFixture f;
        PhotoRecord pick;
        pick.flag = pk::catalog::Flag::Picked;
        f.add(pick);
        f.add(PhotoRecord());
        f.add(pick);
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::Flag)),
                 (QStringList{"0|Unflagged|1", "1|Pick|2"}));
    }

    // The ratings go in out of order and 0 goes in twice, so neither the order of insertion nor a
    // single hit per rating could give the expected list.
    void everyRatingInOrder()
    {
        ValuesFixture f;
        for (int rating : {4, 0, 2, 5, 1, 3, 0}) {
            PhotoRecord r;
            r.rating = rating;
            f.add(r);
        }
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::Rating)),
                 (QStringList{"0|0|2", "1|1|1", "2|2|1", "3|3|1", "4|4|1", "5|5|1"}));
    }

    // Three spellings of one camera are grouped into an entry of 3, with "Z9" beside it. The label
    // is lowered before comparing because any of the three spellings may stand for the group.
    void cameraNamesDifferingInCaseShareAnEntry()
    {
        ValuesFixture f;
        for (const char *model : {"EOS R5", "eos r5", "Eos R5", "Z9"}) {
            PhotoRecord r;
            r.cameraModel = QString::fromLatin1(model);
            f.add(r);
        }
        const QList<FilterValue> values = f.catalog->filterColumnValues(Query(), FilterField::Camera);
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0].label.toLower(), QStringLiteral("eos r5"));
        QCOMPARE(values[0].count, 3);
        QCOMPARE(values[1].value.toString(), QStringLiteral("Z9"));
    }

    // The copy counts under its own kind and adds nothing to the originals: 3 and 1, four photos
    // in all.
    void virtualCopiesAreTheirOwnKind()
    {
        ValuesFixture f;
        f.addVaried();
        QVERIFY(f.catalog->createVirtualCopy(f.ids[0], QStringLiteral("Copy 1")));
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::Kind)),
                 (QStringList{"original|Original|3", "virtual_copy|Virtual Copy|1"}));
    }

    // Keywords are told apart by id and not by name: "Paris" under Places and "paris" under Texas
    // stay two entries although they differ only in case. Entries count direct assignments, so
    // Places has 1 and does not take in the two photos of the Paris below it. Texas and Unused are
    // on no photo and are not listed.
    void keywordColumn()
    {
        ValuesFixture f;
        f.addVaried();
        Catalog &c = *f.catalog;
        const qint64 places = c.createKeyword(QStringLiteral("Places"), 0);
        const qint64 parisFrance = c.createKeyword(QStringLiteral("Paris"), places);
        const qint64 texas = c.createKeyword(QStringLiteral("Texas"), places);
        const qint64 parisTexas = c.createKeyword(QStringLiteral("paris"), texas);
        const qint64 unused = c.createKeyword(QStringLiteral("Unused"), 0);
        QVERIFY(c.assignKeyword({f.ids[0], f.ids[1]}, parisFrance));
        QVERIFY(c.assignKeyword({f.ids[2]}, parisTexas));
        QVERIFY(c.assignKeyword({f.ids[1]}, places));
        QVERIFY(unused);
        QCOMPARE(flatten(c.filterColumnValues(Query(), FilterField::Keyword)),
                 (QStringList{QStringLiteral("%1|Paris|2").arg(parisFrance), QStringLiteral("%1|paris|1").arg(parisTexas),
                              QStringLiteral("%1|Places|1").arg(places)}));
        // Only the third photo has rating 3, and "paris" is the only keyword it carries.
        Query rated;
        rated.filter.addRule(FilterField::Rating, FilterOp::Equals, 3);
        QCOMPARE(flatten(c.filterColumnValues(rated, FilterField::Keyword)),
                 QStringList{QStringLiteral("%1|paris|1").arg(parisTexas)});
        // The value is the keyword's id as a 64-bit integer, not its name.
        QCOMPARE(c.filterColumnValues(rated, FilterField::Keyword).first().value.typeId(), QMetaType::LongLong);
    }

    void dateTree_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("capture date, the camera's clock") << int(FilterField::CaptureDate);
        QTest::newRow("import date, UTC days") << int(FilterField::ImportDate);
        QTest::newRow("edit date, UTC days") << int(FilterField::EditDate);
    }

    void dateTree()
    {
        QFETCH(int, field);
        ValuesFixture f;
        // Two of the times are 40 minutes apart across New Year, 23:30 on 2023-12-31 and 0:10 on
        // 2024-01-01. If days were cut by a local clock that differs from UTC by an hour or more,
        // one of them would move into the other's year. 8:00 and 23:59 on 2024-03-05 must share
        // one day.
        const QList<QDateTime> times{QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC),
                                     QDateTime(QDate(2023, 12, 31), QTime(23, 30), Qt::UTC),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 10), Qt::UTC),
                                     QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC),
                                     QDateTime(QDate(2024, 3, 17), QTime(12, 0), Qt::UTC)};
        PhotoIds ids;
        // The same time goes into all three date fields, so one expected tree serves every row of
        // the table.
        for (const QDateTime &time : times) {
            PhotoRecord r;
            r.captureTime = time;
            r.importTime = time;
            r.editTime = time;
            ids << f.add(r);
        }
        // Month labels come from the running locale, and so does the expected text, which lets the
        // test pass in any language.
        const QLocale locale;
        const auto month = [&](int m) { return locale.standaloneMonthName(m, QLocale::LongFormat); };
        // Values are date prefixes of growing length, such as "2024", "2024-03" and "2024-03-05",
        // while a day's label is the bare number without a leading zero. Each level adds up the
        // one below: March has 2 + 1 = 3 photos, and with the one in January 2024 has 4.
        const QStringList dated{"2023|2023|1",
                                QStringLiteral("[2023-12|%1|1 [2023-12-31|31|1]]").arg(month(12)),
                                "2024|2024|4",
                                QStringLiteral("[2024-01|%1|1 [2024-01-01|1|1] 2024-03|%2|3 [2024-03-05|5|2 2024-03-17|17|1]]")
                                    .arg(month(1), month(3))};
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField(field))), dated);

        // A photo without the time comes last as Unknown, with an empty value.
        const char *column = field == int(FilterField::CaptureDate) ? "capture_time"
                             : field == int(FilterField::ImportDate) ? "import_time"
                                                                     : "edit_time";
        RawDb raw(f.path);
        // A column name cannot be bound as a parameter, so it is put into the statement's text;
        // only the id is bound. ids[2] is the photo of 2024-01-01, which is why the 2024 entry
        // falls from 4 to 3 below.
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET %1 = NULL WHERE id = ?").arg(QLatin1String(column)), {ids[2]}));
        const QList<FilterValue> values = f.catalog->filterColumnValues(Query(), FilterField(field));
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.last().label, QStringLiteral("Unknown"));
        QCOMPARE(values.last().value.toString(), QString(""));
        // An invalid QVariant would also read as an empty string, so the type is checked to make
        // sure that the entry holds text.
        QCOMPARE(values.last().value.typeId(), QMetaType::QString);
        QCOMPARE(values.last().count, 1);
        QCOMPARE(values[1].count, 3);
    }

    void timesOutsideTheCalendarCountAsUnknown_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::newRow("largest 64-bit time") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest 64-bit time") << std::numeric_limits<qint64>::min();
        // 400 days before the first day of year 1: well inside 64 bits, but with no year the tree
        // could show.
        QTest::newRow("before year 1") << qint64(-62135596800000) - qint64(86400000) * 400;
    }

    // A photo with an ordinary time stands next to the odd one. The odd time must turn into one
    // Unknown entry without upsetting the dated tree, here a leap day.
    void timesOutsideTheCalendarCountAsUnknown()
    {
        QFETCH(qint64, stored);
        ValuesFixture f;
        PhotoRecord r;
        r.captureTime = QDateTime(QDate(2020, 2, 29), QTime(10, 0), Qt::UTC);
        f.add(r);
        const PhotoId odd = f.add(r);
        RawDb raw(f.path);
        // Written straight to the file, as the stored number has to arrive there unchanged and not
        // through a QDateTime.
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET capture_time = ? WHERE id = ?"), {stored, odd}));
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::CaptureDate)),
                 (QStringList{"2020|2020|1",
                              QStringLiteral("[2020-02|%1|1 [2020-02-29|29|1]]")
                                  .arg(QLocale().standaloneMonthName(2, QLocale::LongFormat)),
                              "|Unknown|1"}));
    }

    void queryWithoutPhotosGivesEmptyColumns_data()
    {
        QTest::addColumn<int>("field");
        // The fields that have a column, 18 in all. A field that gains one belongs here, in
        // everyField further down, and no longer in fieldsWithoutColumns_data().
        for (FilterField field : {FilterField::Keyword, FilterField::CaptureDate, FilterField::ImportDate,
                                  FilterField::EditDate, FilterField::Creator, FilterField::Rating, FilterField::Flag,
                                  FilterField::Label, FilterField::Kind, FilterField::FileType, FilterField::IsRaw,
                                  FilterField::Camera, FilterField::Lens, FilterField::Iso, FilterField::Aperture,
                                  FilterField::ExposureTime, FilterField::FocalLength, FilterField::HasAdjustments})
            QTest::newRow(qPrintable(filterFieldName(field))) << int(field);
    }

    // No rating is above 5, so the query matches nothing. That is an empty list with no error,
    // unlike a field without a column, which gives an empty list and a message.
    void queryWithoutPhotosGivesEmptyColumns()
    {
        QFETCH(int, field);
        ValuesFixture f;
        f.addVaried();
        Query none;
        none.filter.addRule(FilterField::Rating, FilterOp::Greater, 5);
        QVERIFY(f.catalog->filterColumnValues(none, FilterField(field)).isEmpty());
        QCOMPARE(f.catalog->lastError(), QString());
    }

    void fieldsWithoutColumns_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        const QString text = QStringLiteral("There are no filter column values for \"%1\".");
        for (FilterField field : {FilterField::AnyText, FilterField::FileName, FilterField::Title, FilterField::Caption,
                                  FilterField::Keywords, FilterField::Copyright, FilterField::HasGps,
                                  FilterField::Folder, FilterField::Collection, FilterField::Missing,
                                  FilterField::Aspect})
            QTest::newRow(qPrintable(filterFieldName(field))) << int(field) << text.arg(filterFieldName(field));
        // A number that is no field has an empty name, so the message quotes nothing between its
        // marks.
        QTest::newRow("value outside the fields") << 99 << text.arg(QString());
    }

    void fieldsWithoutColumns()
    {
        QFETCH(int, field);
        QFETCH(QString, message);
        ValuesFixture f;
        f.addVaried();
        QVERIFY(f.catalog->filterColumnValues(Query(), FilterField(field)).isEmpty());
        QCOMPARE(f.catalog->lastError(), message);
    }

    // Groups nested 20 deep are refused when the query is translated. The column read, like
    // query(), must then return empty, and lastError must say why.
    void failedTranslationGivesItsMessage()
    {
        ValuesFixture f;
        f.addVaried();
        Query deep;
        // The pointer follows the newest group downwards. Each list gets one append before the
        // pointer moves into it, so the element pointed at is not moved by a later one.
        RuleGroup *group = &deep.filter;
        for (int i = 0; i < 20; ++i) {
            group->groups.append(RuleGroup());
            group = &group->groups.last();
        }
        group->addRule(FilterField::Rating, FilterOp::Equals, 1);
        QVERIFY(f.catalog->filterColumnValues(deep, FilterField::Rating).isEmpty());
        QVERIFY(!f.catalog->lastError().isEmpty());
        QCOMPARE(f.catalog->query(deep), PhotoIds());
    }

    // A whole row of columns in one call gives, column by column, what one
    // call per column gives with the earlier selections added to the query.
    void aRowMatchesColumnByColumn_data()
    {
        // The entry at position i in selections belongs to the field at position i. The list may
        // be shorter than the fields; columns past its end have nothing selected.
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<QList<QVariantList>>("selections");
        QTest::addColumn<bool>("narrowed");

        const int date = int(FilterField::CaptureDate);
        const int camera = int(FilterField::Camera);
        const int lens = int(FilterField::Lens);
        const int label = int(FilterField::Label);
        const int keyword = int(FilterField::Keyword);
        const QList<int> defaults{date, camera, lens, label, keyword};
        QTest::newRow("default columns, nothing selected") << defaults << QList<QVariantList>() << false;
        QTest::newRow("a year narrows the columns to its right")
            << defaults << QList<QVariantList>{{QStringLiteral("2023")}} << false;
        QTest::newRow("a day and a camera in either case")
            << defaults << QList<QVariantList>{{QStringLiteral("2024-03-05"), QStringLiteral("2023-06")},
                                               {QStringLiteral("eos R5")}}
            << false;
        QTest::newRow("a selection in the last column changes nothing")
            << defaults << QList<QVariantList>{{}, {}, {}, {}, {QStringLiteral("1")}} << false;
        QTest::newRow("the empty label and a missing lens")
            << QList<int>{label, lens, camera} << QList<QVariantList>{{QString(), QStringLiteral("red")}, {QString()}}
            << false;
        QTest::newRow("keywords first") << QList<int>{keyword, camera, date} << QList<QVariantList>{{1}} << false;
        // The selection in the first camera column narrows the second, which then lists only A7,
        // while the first still lists all cameras.
        QTest::newRow("the same field twice")
            << QList<int>{camera, camera, label} << QList<QVariantList>{{QStringLiteral("A7")}} << false;
        // Flags are selected by name here, although the column's values are the numbers -1, 0 and
        // 1.
        QTest::newRow("numbers and states")
            << QList<int>{int(FilterField::Rating), int(FilterField::Flag), int(FilterField::Iso),
                          int(FilterField::HasAdjustments), int(FilterField::Kind)}
            << QList<QVariantList>{{3, 4}, {QStringLiteral("pick"), QStringLiteral("unflagged")}, {100}, {true}}
            << false;
        QTest::newRow("every other field")
            << QList<int>{int(FilterField::Creator), int(FilterField::FileType), int(FilterField::IsRaw),
                          int(FilterField::Aperture), int(FilterField::ExposureTime),
                          int(FilterField::FocalLength), int(FilterField::ImportDate), int(FilterField::EditDate)}
            << QList<QVariantList>{{QStringLiteral("ann")}, {QStringLiteral("JPG")}} << false;
        QList<int> everyField;
        for (FilterField field : {FilterField::CaptureDate, FilterField::ImportDate, FilterField::EditDate,
                                  FilterField::Creator, FilterField::Rating, FilterField::Flag, FilterField::Label,
                                  FilterField::Kind, FilterField::FileType, FilterField::IsRaw, FilterField::Camera,
                                  FilterField::Lens, FilterField::Iso, FilterField::Aperture,
                                  FilterField::ExposureTime, FilterField::FocalLength, FilterField::HasAdjustments,
                                  FilterField::Keyword})
            everyField << int(field);
        // The fifth list falls on Rating, the fifth of everyField, and the first on CaptureDate.
        // Columns between them see the years alone, those after Rating see both selections.
        QTest::newRow("wider than any filter bar")
            << everyField
            << QList<QVariantList>{{QStringLiteral("2023"), QStringLiteral("2024")}, {}, {}, {}, {1, 2, 3}} << false;
        QTest::newRow("wider than any filter bar over part of the catalog")
            << everyField
            << QList<QVariantList>{{QStringLiteral("2023"), QStringLiteral("2024")}, {}, {}, {}, {1, 2, 3}} << true;
        QTest::newRow("a narrowed query with stacks collapsed")
            << defaults << QList<QVariantList>{{}, {QStringLiteral("R5"), QStringLiteral("A7")}} << true;
    }

    // Builds the expected result the slow way: for each column it runs a single read and a count
    // on a query that has taken in the selections of the columns before it, and compares both with
    // the same place in the row.
    void aRowMatchesColumnByColumn()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QList<QVariantList>, selections);
        QFETCH(bool, narrowed);
        RowFixture f;
        Catalog &c = *f.catalog;

        Query base;
        if (narrowed) {
            // Leaves out the photo rated 5, and the collapsed stacks leave out more, so the row
            // covers only part of the catalog. The sort order must have no effect on values or
            // counts.
            base.filter.addRule(FilterField::Rating, FilterOp::LessOrEqual, 4);
            base.collapseStacks = true;
            base.sort = SortKey::FileName;
        }
        QList<FilterColumnRequest> row;
        for (int i = 0; i < fields.size(); ++i) {
            // The keyword selection names the first keyword made.
            QVariantList values = selections.value(i);
            // The id exists only once the fixture has been built, so the table cannot hold it.
            if (fields[i] == int(FilterField::Keyword) && !values.isEmpty())
                values = {f.beach};
            row.append({FilterField(fields[i]), selectionOf(FilterField(fields[i]), values)});
        }

        const QList<FilterColumnResult> together = filterColumnsValues(c, base, row);
        QCOMPARE(c.lastError(), QString());
        QCOMPARE(together.size(), row.size());
        Query limited = base;
        int nonEmpty = 0;
        for (int i = 0; i < row.size(); ++i) {
            const QList<FilterValue> alone = c.filterColumnValues(limited, row[i].field);
            QCOMPARE(c.lastError(), QString());
            // Which spelling stands for texts that differ only in case is
            // not fixed (GROUP BY shows whichever its sort keeps).
            QCOMPARE(flattenTyped(together[i].values).join(QLatin1Char('\n')).toLower(),
                     flattenTyped(alone).join(QLatin1Char('\n')).toLower());
            QCOMPARE(together[i].photoCount, c.count(limited));
            nonEmpty += together[i].values.isEmpty() ? 0 : 1;
            // The selection is added after its own column has been compared, as it applies only
            // from the next one on. Groups without rules are passed over, so the comparison does
            // not rest on how an empty group is read.
            if (!row[i].selection.rules.isEmpty())
                limited.filter.groups.append(row[i].selection);
        }
        // The comparison would hold for empty columns too; the fixture
        // gives every first column values.
        QVERIFY(!together.first().values.isEmpty());
        QVERIFY(nonEmpty >= 2);
        // The scratch table goes after each call: a second call reads the same.
        QCOMPARE(flattenTyped(filterColumnsValues(c, base, row).last().values), flattenTyped(together.last().values));
    }

    // A row over the whole catalog counts its leading columns from indexes;
    // the same photos reached through a source, a rule or an earlier
    // selection go through the photos table. Both give the same columns.
    void aRowOverEveryPhotoMatchesOtherWaysToTheSamePhotos_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the folder of every photo") << QStringLiteral("folder");
        QTest::newRow("a rule every photo passes") << QStringLiteral("rule");
        QTest::newRow("an empty group of no match") << QStringLiteral("group");
    }

    // The same nine photos are described by the plain query and by another one, and the columns of
    // both must agree whichever way they are counted.
    void aRowOverEveryPhotoMatchesOtherWaysToTheSamePhotos()
    {
        QFETCH(QString, way);
        RowFixture f;
        Catalog &c = *f.catalog;
        // A keyword on no photo, there to show that it is not listed.
        const qint64 unused = c.ensureKeywordPath(QStringLiteral("Places|Nowhere"));
        QVERIFY(unused != 0);

        Query other;
        if (way == QLatin1String("folder")) {
            other.kind = SourceKind::Folder;
            other.id = f.folder;
        } else if (way == QLatin1String("rule")) {
            other.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 0);
        } else {
            // A group that wants none of its parts to match, holding a rule that no photo meets
            // because ratings are not below 0. Every photo passes, but only after the rule has
            // been looked at.
            other.filter.match = MatchMode::None;
            other.filter.groups.append(RuleGroup());
            other.filter.groups.first().match = MatchMode::Any;
            other.filter.groups.first().addRule(FilterField::Rating, FilterOp::Less, 0);
        }
        // Makes sure the two queries do cover the same number of photos; the comparison below
        // would mean little otherwise.
        QCOMPARE(c.count(other), c.count(Query()));

        // The checks at the end go by position: 0 is the capture date and 4 the keywords.
        const QList<FilterField> fields{FilterField::CaptureDate, FilterField::Camera, FilterField::Lens,
                                        FilterField::Label,       FilterField::Keyword, FilterField::EditDate};
        QList<FilterColumnRequest> row;
        for (FilterField field : fields)
            row.append({field, RuleGroup()});
        const QList<FilterColumnResult> every = filterColumnsValues(c, Query(), row);
        QCOMPARE(c.lastError(), QString());
        const QList<FilterColumnResult> same = filterColumnsValues(c, other, row);
        QCOMPARE(c.lastError(), QString());
        QCOMPARE(every.size(), fields.size());
        QCOMPARE(same.size(), fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QCOMPARE(flattenTyped(every[i].values).join(QLatin1Char('\n')).toLower(),
                     flattenTyped(same[i].values).join(QLatin1Char('\n')).toLower());
            QCOMPARE(every[i].photoCount, 9);
            QCOMPARE(same[i].photoCount, 9);
        }
        // Only keywords that photos carry are listed: not the unused one,
        // nor the parents of the used ones.
        QCOMPARE(flatten(every[4].values), (QStringList{QStringLiteral("%1|Beach|4").arg(f.beach),
                                                        QStringLiteral("%1|Family|3").arg(f.family)}));
        QCOMPARE(flatten(every[0].values).size(), flatten(c.filterColumnValues(Query(), FilterField::CaptureDate)).size());
    }

    // A date column over every photo is counted day by day along its
    // index; the times no day holds (none, before year 1, too large for a
    // day number, fractions, text) are counted as the column alone counts
    // them. Each row stores odd times beside ordinary ones at the edges of
    // days, and the row must give what the column alone gives.
    void aDateColumnOverEveryPhotoMatchesTheColumnAlone_data()
    {
        const qint64 yearOne = -62135596800000;
        const qint64 day = 86400000;
        const qint64 largest = std::numeric_limits<qint64>::max();
        QTest::addColumn<QVariantList>("stored");
        QTest::newRow("ordinary days only") << QVariantList{};
        // Edges on both sides of zero. -1 is the last millisecond of 1969-12-31 and 0 the first of
        // 1970-01-01. A division that rounds towards zero gives day 0 for both, so times before
        // 1970 must be rounded down. The first two values share the first day of year 1, and the
        // third opens the next.
        QTest::newRow("the first and last millisecond of days")
            << QVariantList{yearOne, yearOne + day - 1, yearOne + day, qint64(-1), qint64(0), day - 1, day};
        QTest::newRow("no time") << QVariantList{QVariant(), QVariant()};
        QTest::newRow("before year 1") << QVariantList{yearOne - 1, yearOne - day * 400, QVariant(qint64(-1) * largest)};
        // yearOne is negative, so these sums do not overflow. Counting from year 1 means
        // subtracting yearOne: for largest + yearOne that gives exactly largest, the last result
        // to fit in 64 bits, and one more would overflow. The values lie on that limit and on both
        // sides of it.
        QTest::newRow("the largest times")
            << QVariantList{largest, largest - 1, largest + yearOne, largest + yearOne + 1, largest + yearOne - day};
        // Fractions fall between two whole milliseconds, -0.5 right at the edge of a day, and
        // 1e300 is far beyond a 64-bit integer.
        QTest::newRow("fractions") << QVariantList{1.5, -0.5, 1e300, -1e300};
        QTest::newRow("text") << QVariantList{QStringLiteral("noon"), QStringLiteral("12")};
    }

    // Each stored value goes onto a photo of its own, beside the nine of the fixture, and into
    // both capture_time and edit_time. The two date columns are then read in a row and alone.
    void aDateColumnOverEveryPhotoMatchesTheColumnAlone()
    {
        QFETCH(QVariantList, stored);
        RowFixture f;
        Catalog &c = *f.catalog;
        RawDb raw(f.path);
        for (const QVariant &time : stored) {
            PhotoRecord r;
            const PhotoId id = f.add(r);
            QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET capture_time = ?, edit_time = ? WHERE id = ?"),
                             {time, time, id}));
        }
        const int photos = c.count(Query());
        QCOMPARE(photos, 9 + int(stored.size()));
        for (FilterField field : {FilterField::CaptureDate, FilterField::EditDate}) {
            // The keyword column is there so that the date column is read as part of a row; its
            // photo count must include the odd photos too.
            const QList<FilterColumnResult> row =
                filterColumnsValues(c, Query(), {{field, RuleGroup()}, {FilterField::Keyword, RuleGroup()}});
            QCOMPARE(c.lastError(), QString());
            QCOMPARE(row.size(), 2);
            const QList<FilterValue> alone = c.filterColumnValues(Query(), field);
            QVERIFY(!alone.isEmpty());
            // Compared without lowering the text, because dates have no alternative spellings as
            // camera names do.
            QCOMPARE(flattenTyped(row[0].values), flattenTyped(alone));
            // Adds up the top level only, the years and Unknown, since the children repeat their
            // parent's photos. The sum must be the number of photos, so none is lost or counted
            // under two years.
            int counted = 0;
            for (const FilterValue &value : row[0].values)
                counted += value.count;
            QCOMPARE(counted, photos);
            QCOMPARE(row[0].photoCount, photos);
            QCOMPARE(row[1].photoCount, photos);
        }
    }

    // The photo count of a row over every photo is the catalog's, whichever
    // columns the row holds.
    void aRowOverEveryPhotoCountsEveryPhoto_data()
    {
        QTest::addColumn<QList<int>>("fields");
        QTest::newRow("keywords alone") << QList<int>{int(FilterField::Keyword)};
        QTest::newRow("two keyword columns") << QList<int>{int(FilterField::Keyword), int(FilterField::Keyword)};
        QTest::newRow("label then keywords") << QList<int>{int(FilterField::Label), int(FilterField::Keyword)};
        QTest::newRow("keywords then date") << QList<int>{int(FilterField::Keyword), int(FilterField::CaptureDate)};
        QTest::newRow("camera and lens") << QList<int>{int(FilterField::Camera), int(FilterField::Lens)};
        // This field gives no values, yet its entry in the result still reports nine photos.
        QTest::newRow("a field without a column first")
            << QList<int>{int(FilterField::AnyText), int(FilterField::Keyword)};
    }

    // The photo count cannot come from a keyword column's own entries: photos without keywords are
    // missing there, and those with two appear twice. It has to be 9 for every column in every
    // arrangement.
    void aRowOverEveryPhotoCountsEveryPhoto()
    {
        QFETCH(QList<int>, fields);
        RowFixture f;
        QList<FilterColumnRequest> row;
        for (int field : fields)
            row.append({FilterField(field), RuleGroup()});
        const QList<FilterColumnResult> result = filterColumnsValues(*f.catalog, Query(), row);
        QCOMPARE(result.size(), fields.size());
        for (const FilterColumnResult &column : result)
            QCOMPARE(column.photoCount, 9);
    }

    // Keyword counts over part of the catalog: each keyword counts only the
    // photos of the source that carry it, also when an earlier column's
    // selection or collapsed stacks leave out some of them.
    void aKeywordColumnOverPartOfTheCatalog_data()
    {
        QTest::addColumn<bool>("collapse");
        QTest::addColumn<bool>("selectYear");
        QTest::addColumn<int>("beachCount");
        QTest::addColumn<int>("familyCount");
        QTest::addColumn<int>("photoCount");
        // Beach: the first varied photo, the two photos of 2023-06-03 and
        // the undated one; Family: the first varied photo, the second photo
        // of 2023-06-03 and the one of 2024-03-05. The stack holds the two
        // photos of 2023-06-03 and the one of 2024-01-01, the first on top.
        QTest::newRow("every photo") << false << false << 4 << 3 << 9;
        // Two of the three stacked photos are hidden, so 9 becomes 7. One of them, the 10:00
        // photo, carries both keywords, so Beach goes from 4 to 3 and Family from 3 to 2.
        QTest::newRow("stacks collapsed") << true << false << 3 << 2 << 7;
        // The two photos of 2023 both carry Beach, and the later one Family.
        QTest::newRow("one year selected") << false << true << 2 << 1 << 2;
        // Of those two only the top of the stack remains, and it carries Beach alone.
        QTest::newRow("a year with stacks collapsed") << true << true << 1 << 0 << 1;
    }

    // The selection sits in the date column, so it limits the keyword column after it. The same
    // limit is then put into a plain query, and reading the keyword column alone must give the
    // same answer.
    void aKeywordColumnOverPartOfTheCatalog()
    {
        QFETCH(bool, collapse);
        QFETCH(bool, selectYear);
        QFETCH(int, beachCount);
        QFETCH(int, familyCount);
        QFETCH(int, photoCount);
        RowFixture f;
        Catalog &c = *f.catalog;
        Query base;
        base.collapseStacks = collapse;
        const QList<FilterColumnRequest> row{
            {FilterField::CaptureDate,
             selectYear ? selectionOf(FilterField::CaptureDate, {QStringLiteral("2023")}) : RuleGroup()},
            {FilterField::Keyword, RuleGroup()}};
        const QList<FilterColumnResult> result = filterColumnsValues(c, base, row);
        QCOMPARE(c.lastError(), QString());
        // A keyword that none of the remaining photos carry is left out and not shown with 0, so
        // it is added only when its count is above zero.
        QStringList expected;
        if (beachCount > 0)
            expected << QStringLiteral("%1|Beach|%2").arg(f.beach).arg(beachCount);
        if (familyCount > 0)
            expected << QStringLiteral("%1|Family|%2").arg(f.family).arg(familyCount);
        QCOMPARE(flatten(result[1].values), expected);
        QCOMPARE(result[1].photoCount, photoCount);

        Query limited = base;
        if (selectYear)
            limited.filter.groups.append(row[0].selection);
        QCOMPARE(flatten(c.filterColumnValues(limited, FilterField::Keyword)), expected);
        QCOMPARE(c.count(limited), photoCount);
    }

    // The columns over every photo are read at once on connections of
    // their own; with a batch open they are read one after another on the
    // catalog's connection. Both give the same values, counts and errors,
    // also when an earlier selection leaves later columns to the scratch
    // table.
    void aRowReadAtOnceMatchesOneColumnAfterAnother_data()
    {
        // The second value is the position of the column that carries a camera selection, or -1
        // for a row without one.
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<int>("selected");

        const int date = int(FilterField::CaptureDate);
        const int camera = int(FilterField::Camera);
        const int lens = int(FilterField::Lens);
        const int label = int(FilterField::Label);
        const int keyword = int(FilterField::Keyword);
        QTest::newRow("default columns and keywords") << QList<int>{date, camera, lens, label, keyword} << -1;
        QTest::newRow("keywords first, twice") << QList<int>{keyword, label, keyword, date} << -1;
        // Position 2 is the camera column, so label, date and camera cover every photo, while lens
        // and keywords see only the photos of the R5.
        QTest::newRow("a selection in the third column")
            << QList<int>{label, date, camera, lens, keyword} << 2;
        QTest::newRow("a field without a column among them")
            << QList<int>{camera, int(FilterField::Title), label, int(FilterField::EditDate)} << -1;
        QTest::newRow("unindexed fields")
            << QList<int>{int(FilterField::Rating), int(FilterField::ImportDate), int(FilterField::Kind),
                          int(FilterField::Creator), int(FilterField::Aperture)}
            << -1;
    }

    // The same row is read twice on unchanged data, and the open batch is the only difference. The
    // batch writes nothing and is aborted, so it just serves to switch the way of reading.
    void aRowReadAtOnceMatchesOneColumnAfterAnother()
    {
        QFETCH(QList<int>, fields);
        QFETCH(int, selected);
        RowFixture f;
        Catalog &c = *f.catalog;
        QList<FilterColumnRequest> row;
        for (int i = 0; i < fields.size(); ++i) {
            const FilterField field = FilterField(fields[i]);
            row.append({field, i == selected ? selectionOf(FilterField::Camera, {QStringLiteral("R5")}) : RuleGroup()});
        }

        const QList<FilterColumnResult> atOnce = filterColumnsValues(c, Query(), row);
        // Kept at once, because the calls that follow can change lastError. For the row with a
        // title column this is a message and not empty, and both ways must give the same one.
        const QString atOnceError = c.lastError();
        QVERIFY(c.beginBatch(QStringLiteral("Nothing")));
        const QList<FilterColumnResult> inTurn = filterColumnsValues(c, Query(), row);
        const QString inTurnError = c.lastError();
        c.abortBatch();

        QCOMPARE(atOnceError, inTurnError);
        QCOMPARE(atOnce.size(), row.size());
        QCOMPARE(inTurn.size(), row.size());
        int nonEmpty = 0;
        for (int i = 0; i < row.size(); ++i) {
            QCOMPARE(flattenTyped(atOnce[i].values), flattenTyped(inTurn[i].values));
            QCOMPARE(atOnce[i].photoCount, inTurn[i].photoCount);
            nonEmpty += atOnce[i].values.isEmpty() ? 0 : 1;
        }
        // Guards against two equally empty results. The row with the title column has four fields,
        // of which three can have values.
        QVERIFY(nonEmpty >= 3);
    }

    // Inside a batch the columns count what the batch has written so far,
    // which only the catalog's own connection sees before the commit.
    void aRowInsideABatchCountsItsChanges()
    {
        RowFixture f;
        Catalog &c = *f.catalog;
        // Made before the batch, so aborting takes back the assignment but not the keyword.
        // Afterwards it is a keyword on no photo and drops out of the column for that reason.
        const qint64 trip = c.ensureKeywordPath(QStringLiteral("Trip"));
        QVERIFY(trip != 0);
        const QList<FilterColumnRequest> row{{FilterField::CaptureDate, RuleGroup()},
                                             {FilterField::Camera, RuleGroup()},
                                             {FilterField::Label, RuleGroup()},
                                             {FilterField::Keyword, RuleGroup()}};
        QVERIFY(c.beginBatch(QStringLiteral("Mark")));
        QVERIFY(c.setLabel({f.ids[0], f.ids[1]}, QStringLiteral("Green")));
        QVERIFY(c.assignKeyword({f.ids[2]}, trip));
        const QList<FilterColumnResult> inside = filterColumnsValues(c, Query(), row);
        QCOMPARE(c.lastError(), QString());
        // Takes back the labels and the keyword assignment, so the second reading has to show the
        // state from before the batch.
        c.abortBatch();
        const QList<FilterColumnResult> after = filterColumnsValues(c, Query(), row);
        QCOMPARE(c.lastError(), QString());

        QVERIFY(flatten(inside[2].values).contains(QStringLiteral("Green|Green|2")));
        QVERIFY(flatten(inside[3].values).contains(QStringLiteral("%1|Trip|1").arg(trip)));
        QVERIFY(!flatten(after[2].values).join(QLatin1Char(' ')).contains(QStringLiteral("Green")));
        QVERIFY(!flatten(after[3].values).join(QLatin1Char(' ')).contains(QStringLiteral("Trip")));
    }

    // A column whose read fails ends the row there, as the first failure
    // of a row read one column after another does: the columns before it
    // keep their values, it and those after it are empty, every column
    // still counts the catalog's photos, and the failure is the lastError.
    void aFailingColumnEndsTheRow_data()
    {
        QTest::addColumn<QList<int>>("fields");
        // The position of the keyword column in each row, the one whose read is made to fail.
        QTest::addColumn<int>("failing");
        const int date = int(FilterField::CaptureDate);
        const int camera = int(FilterField::Camera);
        const int label = int(FilterField::Label);
        const int keyword = int(FilterField::Keyword);
        QTest::newRow("the first column") << QList<int>{keyword, date, camera, label} << 0;
        QTest::newRow("a middle column") << QList<int>{date, camera, keyword, label} << 2;
        QTest::newRow("the last column") << QList<int>{date, label, camera, keyword} << 3;
    }

    void aFailingColumnEndsTheRow()
    {
        QFETCH(QList<int>, fields);
        QFETCH(int, failing);
        RowFixture f;
        Catalog &c = *f.catalog;
        QList<FilterColumnRequest> row;
        for (int field : fields)
            row.append({FilterField(field), RuleGroup()});
        // Read while the table is still there, as the measure for the columns ahead of the failing
        // one.
        const QList<FilterColumnResult> whole = filterColumnsValues(c, Query(), row);
        QCOMPARE(c.lastError(), QString());
        {
            // Keyword assignments gone from under the catalog: the keyword
            // column's read fails, the others read as before.
            RawDb raw(f.path);
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE photo_keywords")));
        }

        // Run once without a batch, when the columns are read at once, and once inside one, when
        // they are read in turn. When read at once, columns behind the failing one may already
        // have values; the result must still show them empty.
        for (const bool inBatch : {false, true}) {
            if (inBatch)
                QVERIFY(c.beginBatch(QStringLiteral("Nothing")));
            const QList<FilterColumnResult> broken = filterColumnsValues(c, Query(), row);
            // Taken before the batch is aborted, as that call could replace the message.
            const QString error = c.lastError();
            if (inBatch)
                c.abortBatch();
            QVERIFY2(error.contains(QStringLiteral("photo_keywords")), qPrintable(error));
            QCOMPARE(broken.size(), row.size());
            for (int i = 0; i < row.size(); ++i) {
                if (i < failing) {
                    QVERIFY(!broken[i].values.isEmpty());
                    QCOMPARE(flattenTyped(broken[i].values), flattenTyped(whole[i].values));
                } else {
                    QVERIFY(broken[i].values.isEmpty());
                }
                QCOMPARE(broken[i].photoCount, 9);
            }
        }
    }

    // The keyword counts add up to 7, with two photos in both entries and four in neither. The
    // photo count must come from the photos themselves and be the same as for the rating column.
    void aRowCountsKeywordPhotosOnce()
    {
        RowFixture f;
        const QList<FilterColumnResult> row = filterColumnsValues(
            *f.catalog, Query(), {{FilterField::Keyword, RuleGroup()}, {FilterField::Rating, RuleGroup()}});
        QCOMPARE(flatten(row[0].values), (QStringList{QStringLiteral("%1|Beach|4").arg(f.beach),
                                                      QStringLiteral("%1|Family|3").arg(f.family)}));
        // Nine photos: three varied, five more and a virtual copy.
        QCOMPARE(row[0].photoCount, 9);
        QCOMPARE(row[1].photoCount, 9);
    }

    // A row with a selection normally uses a scratch table for the columns after it. The same row
    // must also work on a catalog opened only for reading, with equal values and counts and no
    // error.
    void aRowOnAReadOnlyCatalog()
    {
        RowFixture f;
        const QList<FilterColumnRequest> row{
            {FilterField::CaptureDate, selectionOf(FilterField::CaptureDate, {QStringLiteral("2023")})},
            {FilterField::Camera, RuleGroup()},
            {FilterField::Keyword, RuleGroup()}};
        const QList<FilterColumnResult> writable = filterColumnsValues(*f.catalog, Query(), row);
        // Closes the writable catalog before the file is opened again, so the reader is the only
        // one holding it. The path in the fixture stays usable.
        f.catalog.reset();
        QString error;
        const std::unique_ptr<Catalog> reader = Catalog::openReadOnly(f.path, &error);
        QVERIFY2(reader, qPrintable(error));
        const QList<FilterColumnResult> read = filterColumnsValues(*reader, Query(), row);
        QCOMPARE(reader->lastError(), QString());
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(flattenTyped(read[i].values), flattenTyped(writable[i].values));
            QCOMPARE(read[i].photoCount, writable[i].photoCount);
        }
        QVERIFY(!read[1].values.isEmpty());
    }

    // A field without a column in the middle of the row gives an empty entry and does not stop the
    // columns after it, whereas a read that fails ends the row.
    void aColumnWithoutValuesInARow()
    {
        RowFixture f;
        const QList<FilterColumnResult> row =
            filterColumnsValues(*f.catalog, Query(),
                                {{FilterField::Rating, RuleGroup()},
                                 {FilterField::Title, RuleGroup()},
                                 {FilterField::Flag, RuleGroup()}});
        QCOMPARE(row.size(), 3);
        QCOMPARE(flatten(row[0].values), flatten(f.catalog->filterColumnValues(Query(), FilterField::Rating)));
        QVERIFY(row[1].values.isEmpty());
        QCOMPARE(flatten(row[2].values), flatten(f.catalog->filterColumnValues(Query(), FilterField::Flag)));
        QVERIFY(!row[2].values.isEmpty());
        // Even a row made of just such a field has one result per request. This is also the last
        // call before the check, so the message comes from it.
        QCOMPARE(filterColumnsValues(*f.catalog, Query(), {{FilterField::Title, RuleGroup()}}).size(), 1);
        QCOMPARE(f.catalog->lastError(), QStringLiteral("There are no filter column values for \"title\"."));
    }

    // The selection on the flag column fails to translate. Rating and Flag do not depend on it and
    // keep their values; Camera comes after it, so it has no values and a photo count of 0.
    // Compare a failing read, where the count still stands.
    void aSelectionThatCannotBeTranslatedEmptiesTheColumnsAfterIt()
    {
        RowFixture f;
        RuleGroup deep;
        RuleGroup *group = &deep;
        for (int i = 0; i < 20; ++i) {
            group->groups.append(RuleGroup());
            group = &group->groups.last();
        }
        group->addRule(FilterField::Rating, FilterOp::Equals, 1);
        const QList<FilterColumnResult> row = filterColumnsValues(
            *f.catalog, Query(),
            {{FilterField::Rating, RuleGroup()}, {FilterField::Flag, deep}, {FilterField::Camera, RuleGroup()}});
        QVERIFY(!f.catalog->lastError().isEmpty());
        QCOMPARE(row.size(), 3);
        QVERIFY(!row[0].values.isEmpty());
        QVERIFY(!row[1].values.isEmpty());
        QVERIFY(row[2].values.isEmpty());
        QCOMPARE(row[2].photoCount, 0);

        // A query that cannot be translated empties every column.
        Query bad;
        // The same nested group as the query's own filter applies to every column, the first
        // included, so nothing can be read.
        bad.filter = deep;
        const QList<FilterColumnResult> none = filterColumnsValues(
            *f.catalog, bad, {{FilterField::Rating, RuleGroup()}, {FilterField::Flag, RuleGroup()}});
        QCOMPARE(none.size(), 2);
        QVERIFY(none[0].values.isEmpty() && none[1].values.isEmpty());
        QVERIFY(!f.catalog->lastError().isEmpty());
    }
};

PK_TEST_CLASS(FilterValuesTest)
#include "tst_filtervalues.moc"
