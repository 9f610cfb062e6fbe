// A catalog file damaged after a clean close: the first statement that finds
// the damage stops every later write, says so once and leaves the file to be
// checked at its next open.
#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
#include "catalog/filtervalues.h"
#include "catalog/keywordrecord.h"
#include "catalog/query.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using pk::catalog::Catalog;
using pk::catalog::CatalogPrivate;
using pk::test::RawDb;

namespace {

const QString kDamaged = QStringLiteral("The catalog is damaged. Restore a backup or check its integrity.");

// A cleanly closed catalog at path with count photos whose long captions
// spread the photos table over many pages.
void makeCatalog(const QString &path, int count)
{
    auto catalog = Catalog::create(path);
    QVERIFY(catalog);
    const qint64 folder = catalog->ensureFolder(QStringLiteral("/photos"));
    QVERIFY(folder > 0);
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        pk::catalog::PhotoRecord record;
        record.folderId = folder;
        record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        record.caption = QString(300, QLatin1Char('a' + i % 26));
        records.append(record);
    }
    QCOMPARE(catalog->addPhotos(records).size(), count);
}

// Overwrites one page of the file with zeros: its page type byte becomes
// invalid, which SQLite reports as a damaged file when it reaches the page.
void zeroPage(const QString &path, qint64 page, qint64 pageSize)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek((page - 1) * pageSize));
    QCOMPARE(file.write(QByteArray(static_cast<int>(pageSize), '\0')), pageSize);
}

// The page to damage: the root page of a table ("root"), or the last leaf
// below it ("last leaf", reached only after the other leaves in a scan by
// id).
qint64 pageToDamage(const QString &path, const QString &which, qint64 *pageSize,
                    const QString &table = QStringLiteral("photos"))
{
    RawDb raw(path);
    *pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 root =
        raw.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toLongLong();
    if (which == QLatin1String("root"))
        return root;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek((root - 1) * *pageSize))
        return 0;
    const QByteArray header = file.read(12);
    // 5: an interior table page, whose header ends with its right-most child.
    if (header.size() < 12 || header[0] != 5)
        return 0;
    return (qint64(uchar(header[8])) << 24) | (qint64(uchar(header[9])) << 16)
           | (qint64(uchar(header[10])) << 8) | qint64(uchar(header[11]));
}

} // namespace

class CatalogDamageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damageStopsWrites_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("read");
        QTest::newRow("root page found by a rating change") << "root" << "rating";
        QTest::newRow("root page found by reading photo records") << "root" << "records";
        QTest::newRow("last leaf found while stepping through rows") << "last leaf" << "scan";
    }

    void damageStopsWrites()
    {
        QFETCH(QString, page);
        QFETCH(QString, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Main.pkcat"));
        makeCatalog(path, 400);
        qint64 pageSize = 0;
        const qint64 damagedPage = pageToDamage(path, page, &pageSize);
        QVERIFY(damagedPage > 1);
        zeroPage(path, damagedPage, pageSize);

        // Closed cleanly, so the open runs no check and succeeds.
        QString error;
        auto catalog = Catalog::open(path, &error);
        QVERIFY2(catalog, qPrintable(error));
        QVERIFY(!catalog->wasUncleanShutdown());
        QSignalSpy found(catalog.get(), &Catalog::damageFound);

        if (read == QLatin1String("rating")) {
            QVERIFY(!catalog->setRating({1, 2, 3}, 4));
        } else if (read == QLatin1String("records")) {
            QVERIFY(catalog->photos({1, 2, 3}).isEmpty());
        } else {
            // Every row before the damaged leaf comes back; the damage is
            // met only when the scan reaches it.
            const QList<qint64> ids = CatalogPrivate::get(catalog.get())
                                          ->queryIds(QStringLiteral("SELECT id FROM photos ORDER BY id"));
            QVERIFY(!ids.isEmpty());
            QVERIFY(ids.size() < 400);
        }
        QCOMPARE(catalog->lastError(), kDamaged);

        // Writes to parts of the file that still read well are refused too.
        QCOMPARE(catalog->createKeyword(QStringLiteral("Trip"), 0), qint64(0));
        QCOMPARE(catalog->lastError(), kDamaged);
        QVERIFY(!catalog->setSetting(QStringLiteral("k"), 1));
        QCOMPARE(catalog->lastError(), kDamaged);
        QVERIFY(!catalog->optimise());
        QVERIFY(catalog->isDamaged());

        // Said once, however often the damage is met again.
        QVERIFY(found.wait(5000));
        catalog->photoCount();
        catalog->query(pk::catalog::Query());
        QCoreApplication::processEvents();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).at(0).toString(), kDamaged);

        // The integrity check it offers names the damage.
        QString details;
        QVERIFY(!catalog->checkIntegrity(&details));
        QVERIFY(!details.isEmpty());

        catalog.reset();
        {
            RawDb raw(path);
            QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM keywords")).toInt(), 0);
            QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 0);
            QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'clean_shutdown'"))
                         .toString(),
                     QStringLiteral("0"));
        }
        // So the next open for writing checks the file and refuses it.
        QVERIFY(!Catalog::open(path, &error));
        QVERIFY2(error.contains(QStringLiteral("was not closed properly and is damaged")),
                 qPrintable(error));
        auto reader = Catalog::openReadOnly(path, &error);
        QVERIFY2(reader, qPrintable(error));
    }

    // Rows are read one step at a time, so a damaged page met after the first
    // row is found by a later step, not by running the statement. Every read
    // and write that steps through rows notices it: a read returns what it
    // got, a write that needs the rows fails, and the catalog is damaged.
    void damageAfterTheFirstRowIsFound_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("call");
        QTest::newRow("photo records") << "photos" << "photos";
        QTest::newRow("rating of every photo") << "photos" << "rating";
        QTest::newRow("stack of every photo") << "photos" << "stack";
        QTest::newRow("keyword on every photo") << "photos" << "assign keyword";
        // The label column is read on a connection of its own, beside the
        // camera column on the catalog's.
        QTest::newRow("filter columns over every photo") << "photos" << "filter row";
        QTest::newRow("folder list") << "folders" << "folders";
        QTest::newRow("keyword list") << "keywords" << "keywords";
        QTest::newRow("history of a photo") << "history" << "history";
    }

    void damageAfterTheFirstRowIsFound()
    {
        QFETCH(QString, table);
        QFETCH(QString, call);
        constexpr int kRows = 300;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Main.pkcat"));
        makeCatalog(path, 400);
        qint64 keywordId = 0;
        {
            // Long texts spread each table over many pages.
            auto catalog = Catalog::open(path);
            QVERIFY(catalog);
            QVERIFY(catalog->beginBatch(QStringLiteral("fill")));
            for (int i = 0; i < kRows; ++i) {
                const QString text = QStringLiteral("%1 %2").arg(QString(300, QLatin1Char('a' + i % 26))).arg(i);
                if (table == QLatin1String("folders")) {
                    QVERIFY(catalog->ensureFolder(QStringLiteral("/") + text) > 0);
                } else if (table == QLatin1String("keywords")) {
                    QVERIFY(catalog->createKeyword(text, 0) > 0);
                } else if (table == QLatin1String("history")) {
                    QVERIFY(catalog->setDevelopSettings({1}, text.toUtf8(), QString::number(i), true,
                                                        QStringLiteral("Step %1").arg(i)));
                }
            }
            QVERIFY(catalog->endBatch());
            keywordId = catalog->createKeyword(QStringLiteral("Trip"), 0);
            QVERIFY(keywordId > 0);
        }
        qint64 pageSize = 0;
        const qint64 damagedPage = pageToDamage(path, QStringLiteral("last leaf"), &pageSize, table);
        QVERIFY(damagedPage > 1);
        zeroPage(path, damagedPage, pageSize);

        QString error;
        auto catalog = Catalog::open(path, &error);
        QVERIFY2(catalog, qPrintable(error));
        QSignalSpy found(catalog.get(), &Catalog::damageFound);
        QList<qint64> all;
        for (qint64 id = 1; id <= 400; ++id)
            all.append(id);

        // A read gives the rows before the damaged page: at least one, so
        // the damage was met while stepping.
        qsizetype rows = -1;
        qsizetype expected = kRows;
        if (call == QLatin1String("photos")) {
            rows = catalog->photos(all).size();
            expected = 400;
        } else if (call == QLatin1String("rating")) {
            QVERIFY(!catalog->setRating(all, 4));
        } else if (call == QLatin1String("stack")) {
            QCOMPARE(catalog->stackPhotos(all), qint64(0));
        } else if (call == QLatin1String("assign keyword")) {
            QVERIFY(!catalog->assignKeyword(all, keywordId));
        } else if (call == QLatin1String("filter row")) {
            using pk::catalog::FilterField;
            const QList<pk::catalog::FilterColumnResult> row = pk::catalog::filterColumnsValues(
                *catalog, pk::catalog::Query(),
                {{FilterField::Camera, pk::catalog::RuleGroup()}, {FilterField::Label, pk::catalog::RuleGroup()}});
            QCOMPARE(row.size(), 2);
            QVERIFY(!row[0].values.isEmpty());
            QVERIFY(row[1].values.isEmpty());
        } else if (call == QLatin1String("folders")) {
            // The fill's folders, "/" and "/photos".
            rows = catalog->folders().size();
            expected = kRows + 2;
        } else if (call == QLatin1String("keywords")) {
            rows = catalog->keywords().size();
            expected = kRows + 1;
        } else if (call == QLatin1String("history")) {
            rows = catalog->history(1).size();
        }
        if (rows >= 0) {
            QVERIFY2(rows > 0 && rows < expected, qPrintable(QString::number(rows)));
        }
        QCOMPARE(catalog->lastError(), kDamaged);
        QVERIFY(catalog->isDamaged());
        QVERIFY(found.wait(pk::test::kWaitMs));
        QCOMPARE(found.size(), 1);
        // Nothing more is written.
        QCOMPARE(catalog->createKeyword(QStringLiteral("Later"), 0), qint64(0));
        QCOMPARE(catalog->lastError(), kDamaged);
    }

    // No check runs at an ordinary open, and an intact catalog never reports
    // damage.
    void intactCatalogIsNotDamaged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Main.pkcat"));
        makeCatalog(path, 50);
        auto catalog = Catalog::open(path);
        QVERIFY(catalog);
        QSignalSpy found(catalog.get(), &Catalog::damageFound);
        QCOMPARE(catalog->query(pk::catalog::Query()).size(), 50);
        QVERIFY(catalog->setRating({1}, 2));
        // A failing statement that is no damage leaves the catalog writable.
        QVERIFY(!CatalogPrivate::get(catalog.get())->exec(QStringLiteral("SELECT nothing FROM nowhere")));
        QVERIFY(catalog->setRating({2}, 3));
        QCoreApplication::processEvents();
        QCOMPARE(found.size(), 0);
        QVERIFY(!catalog->isDamaged());
    }
};

PK_TEST_CLASS(CatalogDamageTest)
#include "tst_catalogdamage.moc"
