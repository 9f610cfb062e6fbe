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

struct ValuesFixture : CatalogFixture
{
    ValuesFixture() { folder = addFolder(QStringLiteral("/photos")); }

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
        a.flag = 1;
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
        PhotoRecord b;
        b.rating = 0;
        b.flag = 0;
        b.creator = QStringLiteral("bob");
        b.fileType = QStringLiteral("jpg");
        b.cameraModel = QStringLiteral("A7");
        b.iso = 3200;
        b.aperture = 2.8;
        b.exposureTime = 1.0 / 3.0;
        b.focalLength = 35.5;
        PhotoRecord c;
        c.rating = 3;
        c.flag = -1;
        c.label = QStringLiteral("Red");
        c.creator = QStringLiteral("Ann");
        c.fileType = QStringLiteral("jpg");
        c.cameraModel = QStringLiteral("X100");
        c.lens = QStringLiteral("23mm");
        c.iso = 100;
        c.aperture = 16;
        c.exposureTime = 30;
        c.focalLength = 23;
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
        lines << QStringLiteral("%1|%2|%3").arg(v.value.toString(), v.label).arg(v.count);
        if (!v.children.isEmpty())
            lines << QStringLiteral("[") + flatten(v.children).join(QLatin1Char(' ')) + QStringLiteral("]");
    }
    return lines;
}

} // namespace

class FilterValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainColumns_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("rating, ascending") << int(FilterField::Rating) << QStringList{"0|0|1", "3|3|1", "5|5|1"};
        QTest::newRow("flag, by stored state")
            << int(FilterField::Flag) << QStringList{"-1|Rejected|1", "0|Unflagged|1", "1|Pick|1"};
        QTest::newRow("label, empty first") << int(FilterField::Label) << QStringList{"||1", "Red|Red|2"};
        QTest::newRow("creator, case ignored in order") << int(FilterField::Creator) << QStringList{"Ann|Ann|2", "bob|bob|1"};
        QTest::newRow("file type") << int(FilterField::FileType) << QStringList{"cr2|cr2|1", "jpg|jpg|2"};
        QTest::newRow("is raw") << int(FilterField::IsRaw) << QStringList{"false|No|2", "true|Yes|1"};
        QTest::newRow("camera") << int(FilterField::Camera) << QStringList{"A7|A7|1", "R5|R5|1", "X100|X100|1"};
        QTest::newRow("lens") << int(FilterField::Lens) << QStringList{"||1", "23mm|23mm|1", "50mm|50mm|1"};
        QTest::newRow("iso") << int(FilterField::Iso) << QStringList{"100|100|2", "3200|3200|1"};
        QTest::newRow("aperture") << int(FilterField::Aperture) << QStringList{"1.8|1.8|1", "2.8|2.8|1", "16|16|1"};
        QTest::newRow("exposure time, six significant digits")
            << int(FilterField::ExposureTime)
            << QStringList{"0.004|0.004|1", "0.3333333333333333|0.333333|1", "30|30|1"};
        QTest::newRow("focal length") << int(FilterField::FocalLength) << QStringList{"23|23|1", "35.5|35.5|1", "50|50|1"};
        QTest::newRow("has adjustments") << int(FilterField::HasAdjustments) << QStringList{"false|No|2", "true|Yes|1"};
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

    void queryNarrowsTheColumn()
    {
        ValuesFixture f;
        f.addVaried();
        Query picked;
        picked.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 3);
        QCOMPARE(flatten(f.catalog->filterColumnValues(picked, FilterField::Flag)),
                 (QStringList{"-1|Rejected|1", "1|Pick|1"}));
        Query customOrder;
        customOrder.kind = SourceKind::QuickCollection;
        customOrder.sort = SortKey::CustomOrder;
        QVERIFY(f.catalog->addToCollection(f.catalog->quickCollectionId(), {f.ids[1]}));
        QCOMPARE(flatten(f.catalog->filterColumnValues(customOrder, FilterField::Rating)), QStringList{"0|0|1"});
    }

    void flagsWithPicksAndUnflaggedOnly()
    {
        ValuesFixture f;
        PhotoRecord pick;
        pick.flag = 1;
        f.add(pick);
        f.add(PhotoRecord());
        f.add(pick);
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::Flag)),
                 (QStringList{"0|Unflagged|1", "1|Pick|2"}));
    }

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

    void virtualCopiesAreTheirOwnKind()
    {
        ValuesFixture f;
        f.addVaried();
        QVERIFY(f.catalog->createVirtualCopy(f.ids[0], QStringLiteral("Copy 1")));
        QCOMPARE(flatten(f.catalog->filterColumnValues(Query(), FilterField::Kind)),
                 (QStringList{"original|Original|3", "virtual_copy|Virtual Copy|1"}));
    }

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
        Query rated;
        rated.filter.addRule(FilterField::Rating, FilterOp::Equals, 3);
        QCOMPARE(flatten(c.filterColumnValues(rated, FilterField::Keyword)),
                 QStringList{QStringLiteral("%1|paris|1").arg(parisTexas)});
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
        const QList<QDateTime> times{QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC),
                                     QDateTime(QDate(2023, 12, 31), QTime(23, 30), Qt::UTC),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 10), Qt::UTC),
                                     QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC),
                                     QDateTime(QDate(2024, 3, 17), QTime(12, 0), Qt::UTC)};
        PhotoIds ids;
        for (const QDateTime &time : times) {
            PhotoRecord r;
            r.captureTime = time;
            r.importTime = time;
            r.editTime = time;
            ids << f.add(r);
        }
        const QLocale locale;
        const auto month = [&](int m) { return locale.standaloneMonthName(m, QLocale::LongFormat); };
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
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET %1 = NULL WHERE id = ?").arg(QLatin1String(column)), {ids[2]}));
        const QList<FilterValue> values = f.catalog->filterColumnValues(Query(), FilterField(field));
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.last().label, QStringLiteral("Unknown"));
        QCOMPARE(values.last().value.toString(), QString(""));
        QCOMPARE(values.last().value.typeId(), QMetaType::QString);
        QCOMPARE(values.last().count, 1);
        QCOMPARE(values[1].count, 3);
    }

    void timesOutsideTheCalendarCountAsUnknown_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::newRow("largest 64-bit time") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest 64-bit time") << std::numeric_limits<qint64>::min();
        QTest::newRow("before year 1") << qint64(-62135596800000) - qint64(86400000) * 400;
    }

    void timesOutsideTheCalendarCountAsUnknown()
    {
        QFETCH(qint64, stored);
        ValuesFixture f;
        PhotoRecord r;
        r.captureTime = QDateTime(QDate(2020, 2, 29), QTime(10, 0), Qt::UTC);
        f.add(r);
        const PhotoId odd = f.add(r);
        RawDb raw(f.path);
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
        for (FilterField field : {FilterField::Keyword, FilterField::CaptureDate, FilterField::ImportDate,
                                  FilterField::EditDate, FilterField::Creator, FilterField::Rating, FilterField::Flag,
                                  FilterField::Label, FilterField::Kind, FilterField::FileType, FilterField::IsRaw,
                                  FilterField::Camera, FilterField::Lens, FilterField::Iso, FilterField::Aperture,
                                  FilterField::ExposureTime, FilterField::FocalLength, FilterField::HasAdjustments})
            QTest::newRow(qPrintable(filterFieldName(field))) << int(field);
    }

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

    void failedTranslationGivesItsMessage()
    {
        ValuesFixture f;
        f.addVaried();
        Query deep;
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
};

PK_TEST_CLASS(FilterValuesTest)
#include "tst_filtervalues.moc"
