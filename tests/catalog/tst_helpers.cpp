// The catalog's helpers that need no connection: id chunks and lists, LIKE
// escaping, key texts, POSIX paths and stored times.
#include "catalog/helpers.h"
#include "testmain.h"

#include <QTest>
#include <QTimeZone>

using namespace pk::catalog;

// Compares the exact results of plain functions given literal input, so the slots share no state
// and need no catalog file. paths() runs once for each row that paths_data() adds.
class CatalogHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forEachIdChunkSplitsAndStops()
    {
        QList<qint64> ids;
        for (qint64 i = 1; i <= 1001; ++i)
            ids << i;
        QList<int> sizes;
        bool ok = false;
        // 1001 ids make two full chunks of 500 and one left over. Each chunk is comma-joined, so
        // its size is the comma count plus one.
        forEachIdChunk(ids, [&](const QString &chunk) {
            sizes << int(chunk.count(QLatin1Char(',')) + 1);
            return true;
        }, &ok);
        QCOMPARE(sizes, (QList<int>{500, 500, 1}));
        QVERIFY(ok);
        int calls = 0;
        // The callback returns true on call 1 and false on call 2, so the third chunk is not
        // visited and ok turns from true to false.
        forEachIdChunk(ids, [&](const QString &) { return ++calls < 2; }, &ok);
        QCOMPARE(calls, 2);
        QVERIFY(!ok);
        calls = 0;
        // No ids means no call, yet that counts as success; ok was false until here, so this call
        // must set it.
        forEachIdChunk({}, [&](const QString &) { return ++calls > 0; }, &ok);
        QCOMPARE(calls, 0);
        QVERIFY(ok);
    }

    void idAndTextHelpers()
    {
        // Ids below 1 are dropped and a repeat keeps its first place. joinIds() filters nothing,
        // so -2 stays.
        QCOMPARE(uniqueIds({3, 0, 3, -1, 2}), (QList<qint64>{3, 2}));
        QCOMPARE(joinIds({4, 10, -2}), QStringLiteral("4,10,-2"));
        QCOMPARE(likeEscape(QStringLiteral("50%_off\\x")), QStringLiteral("50\\%\\_off\\\\x"));
        // An empty and a null QString compare equal, so only isNull() tells them apart.
        QVERIFY(!emptyIfNull(QString()).isNull());
        QCOMPARE(placeholders(3), QStringLiteral("?,?,?"));
        QCOMPARE(whereForKeys({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a = ? AND b = ?"));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::newRow("root is its own name") << "/" << "/" << "" << "/";
        QTest::newRow("top folder") << "/photos" << "/photos" << "/" << "photos";
        QTest::newRow("blanks, dots, doubled and trailing slashes")
            << "  /home//me/../you/./Pics/ " << "/home/you/Pics" << "/home/you" << "Pics";
        QTest::newRow("relative name") << "photos" << "photos" << "" << "photos";
        QTest::newRow("backslash is a name character")
            << "/a/b\\c" << "/a/b\\c" << "/a" << "b\\c";
    }

    void paths()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalised);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QCOMPARE(normalisePath(input), normalised);
        QCOMPARE(parentPath(normalised), parent);
        QCOMPARE(fileNameOf(normalised), name);
    }

    void joinPathPutsOneSlash()
    {
        QCOMPARE(joinPath(QStringLiteral("/"), QStringLiteral("a")), QStringLiteral("/a"));
        QCOMPARE(joinPath(QStringLiteral("/p"), QStringLiteral("a")), QStringLiteral("/p/a"));
    }

    void timesAreUtc()
    {
        QCOMPARE(toDateTime(QVariant()), QDateTime());
        QCOMPARE(toDateTime(qint64(0)).toString(Qt::ISODate), QStringLiteral("1970-01-01T00:00:00Z"));
        QCOMPARE(toDateTime(qint64(0)).timeSpec(), Qt::UTC);
        QVERIFY(fromDateTime(QDateTime()).isNull());
        QVERIFY(fromWallClock(QDateTime()).isNull());
        const QDateTime tokyo(QDate(2024, 3, 1), QTime(10, 30), QTimeZone(9 * 3600));
        // fromWallClock() keeps the digits 10:30 and reads them as UTC, while fromDateTime() keeps
        // the instant, 01:30 UTC; the two differ by nine hours.
        QCOMPARE(fromWallClock(tokyo).toLongLong(),
                 QDateTime(QDate(2024, 3, 1), QTime(10, 30), QTimeZone::utc()).toMSecsSinceEpoch());
        QCOMPARE(fromDateTime(tokyo).toLongLong(), tokyo.toMSecsSinceEpoch());
    }
};

PK_TEST_CLASS(CatalogHelpersTest)
#include "tst_helpers.moc"
