// The catalog file: its exact schema, creating and opening with every check
// and message, migration, clean-close bookkeeping, backup, optimisation and
// the catalog's own settings.
#include "catalog/catalog.h"
#include "catalog/querysql.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "childprocess.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>

#include <sys/resource.h>

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::catalog::Query;
using pk::catalog::QuerySql;
using pk::catalog::SourceKind;
using pk::test::CatalogFixture;
using pk::test::ChildProcess;
using pk::test::ReadOnlyFolder;
using pk::test::RawDb;

namespace {

// Reads a whole file and returns empty bytes when it cannot be opened. A missing file or a
// directory therefore reads as empty, so the before and after comparisons still work for those
// cases: both sides are empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or replaces its content, since WriteOnly truncates. The bytes are flushed when
// the QFile goes out of scope at the end, so the caller may open the path with SQLite straight
// after the call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A catalog file made and closed, then its stored format set by hand.
void makeCatalogWithFormat(const QString &path, int format)
{
    {
        // The inner scope destroys the catalog before the raw edit. The clean close writes
        // clean_shutdown = 1 and folds the log into the main file, so a test that starts from here
        // has a file that counts as properly closed.
        auto catalog = Catalog::create(path);
        QVERIFY(catalog);
    }
    RawDb raw(path);
    // Only the stored number changes. The tables stay as the current create makes them, so a file
    // set to 100 or 102 still has the newer tables and indexes, and a test that needs an older
    // layout must drop or replace them itself. The number is bound as text, as the other meta
    // values are compared.
    QVERIFY(raw.exec(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'schema_version'"),
                     {QString::number(format)}));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data partner once for each row that
// partner adds. Each test makes its files in a temporary folder of its own, so the tests share no
// state and can run in any order or alone.
class CatalogFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turns each sqlite_master entry into one line "type|name|table|sql" and compares the list
    // with the stored schema file. Any change to a CREATE statement, even in its spacing, needs
    // the same change in that file. Entries without SQL, such as automatic indexes, end in an
    // empty last field.
    void createdSchemaMatchesGolden()
    {
        CatalogFixture f;
        QVERIFY2(f.catalog, qPrintable(f.createError));
        RawDb raw(f.path);
        QStringList lines;
        // Ordering by rowid gives the order of creation, so moving a statement within the schema
        // also fails the test. The arg call with four strings fills the places in one pass, so a
        // percent sign inside the SQL text is not taken for a placeholder.
        for (const QVariantList &row : raw.rows(QStringLiteral(
                 "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid")))
            lines << QStringLiteral("%1|%2|%3|%4").arg(row[0].toString(), row[1].toString(),
                                                       row[2].toString(), row[3].toString());
        const QByteArray golden = readAll(QStringLiteral(ORLENTA_TEST_DATA_DIR "/catalog/schema.txt"));
        const QStringList expected =
            QString::fromUtf8(golden).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // QCOMPARE on two lists reports only the first difference, so the full actual schema is
        // printed first. That output shows what the stored file would have to hold after an
        // intended schema change.
        if (lines != expected)
            qWarning("%s", qPrintable(QStringLiteral("schema of a new catalog:\n") + lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines, expected);
    }

    void newCatalogStartsWithItsRows()
    {
        CatalogFixture f;
        QVERIFY(f.catalog);
        RawDb raw(f.path);
        // Sorting by key fixes the positions used below: catalog_id, clean_shutdown, created,
        // schema_version. A new meta key would change the count and may shift these indexes.
        const QList<QVariantList> meta =
            raw.rows(QStringLiteral("SELECT key, value FROM meta ORDER BY key"));
        QCOMPARE(meta.size(), 4);
        QCOMPARE(meta[0][0].toString(), QStringLiteral("catalog_id"));
        QCOMPARE(meta[0][1].toString().size(), 36);
        QCOMPARE(meta[0][1].toString(), f.catalog->catalogId());
        // The mark is 0 for as long as a catalog is open for writing and becomes 1 only on a clean
        // close. Read here beside the open catalog, it must be 0.
        QCOMPARE(meta[1], (QVariantList{QStringLiteral("clean_shutdown"), QStringLiteral("0")}));
        QCOMPARE(meta[2][0].toString(), QStringLiteral("created"));
        // The creation time is stored as milliseconds since the epoch, in text form. It may differ
        // from now by up to 60000 ms, one minute, so a slow machine does not fail the test.
        QVERIFY(qAbs(meta[2][1].toString().toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);
        // Formats are stored as one number, the hundreds being the major part: 103 is the format
        // that messages show as 1.3.
        QCOMPARE(meta[3], (QVariantList{QStringLiteral("schema_version"), QStringLiteral("103")}));
        const QList<QVariantList> collections =
            raw.rows(QStringLiteral("SELECT parent_id, name, kind, rules FROM collections"));
        QCOMPARE(collections.size(), 1);
        QCOMPARE(collections[0], (QVariantList{0, QStringLiteral("Quick Collection"), 3, QString("")}));
        QCOMPARE(f.catalog->lastError(), QString());
        QVERIFY(!f.catalog->wasUncleanShutdown());
        // The previews folder lies beside the catalog file and takes its base name, so Main.pkcat
        // gives "Main Previews".
        QCOMPARE(f.catalog->previewsFolder(), f.dir.path() + QStringLiteral("/Main Previews"));
    }

    // Names typed by users are unique among siblings ignoring ASCII case,
    // while folder paths and file names are case-sensitive as on Linux.
    void uniquenessFollowsCollations_data()
    {
        // Each row holds two complete INSERT statements and whether the second may follow the
        // first. The templates take the value list as %1, so the two statements of a row differ
        // only in the values under test.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("allowed");
        const QString kw = QStringLiteral("INSERT INTO keywords(parent_id, name) VALUES(%1)");
        QTest::newRow("keyword differing in case under one parent is refused")
            << kw.arg(QStringLiteral("0, 'Dog'")) << kw.arg(QStringLiteral("0, 'DOG'")) << false;
        // Parent 5 is no existing keyword. RawDb does not turn foreign keys on, so only the
        // uniqueness of parent and name together decides the outcome.
        QTest::newRow("same keyword under another parent is allowed")
            << kw.arg(QStringLiteral("0, 'Dog'")) << kw.arg(QStringLiteral("5, 'dog'")) << true;
        const QString co = QStringLiteral("INSERT INTO collections(parent_id, name) VALUES(%1)");
        QTest::newRow("collection differing in case under one parent is refused")
            << co.arg(QStringLiteral("0, 'Trips'")) << co.arg(QStringLiteral("0, 'trips'")) << false;
        const QString fo = QStringLiteral("INSERT INTO folders(name, path) VALUES(%1)");
        QTest::newRow("folder paths differing in case are two folders")
            << fo.arg(QStringLiteral("'a', '/photos/a'")) << fo.arg(QStringLiteral("'A', '/photos/A'"))
            << true;
        QTest::newRow("one folder path twice is refused")
            << fo.arg(QStringLiteral("'a', '/photos/a'")) << fo.arg(QStringLiteral("'a', '/photos/a'"))
            << false;
    }

    void uniquenessFollowsCollations()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, allowed);
        CatalogFixture f;
        RawDb raw(f.path);
        // The first insert has to succeed on its own. Otherwise a refusal of the second would say
        // nothing about the pair.
        QVERIFY(raw.exec(first));
        QCOMPARE(raw.exec(second), allowed);
    }

    // Checks both kinds of folder reference: a photo keeps its folder from being deleted, while a
    // subfolder is deleted along with its parent.
    void foreignKeysAreEnforced()
    {
        CatalogFixture f;
        const qint64 parent = f.addFolder(QStringLiteral("/p"));
        RawDb raw(f.path);
        // SQLite keeps this setting per connection and has it off by default, so the raw
        // connection must turn it on before the deletes below can be refused or cascade. It does
        // not reach the separate connection that addFolder opens.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(?, 'c', '/p/c')"),
                         {parent}));
        const qint64 other = f.addFolder(QStringLiteral("/q"));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(?, 'x.jpg')"), {other}));
        // Folder /q still holds x.jpg, so the delete must fail. The next delete, of /p, holds no
        // photo and goes through, taking /p/c with it.
        QVERIFY(!raw.exec(QStringLiteral("DELETE FROM folders WHERE id = ?"), {other}));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM folders WHERE id = ?"), {parent}));
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM folders WHERE path = '/p/c'")).toInt(), 0);
    }

    // A row names the kind of file to build and the expected message, where an empty message means
    // that the open must succeed. %1 is left in the text for the path, which is known only when
    // the test runs.
    void openRefusesBadFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString notCatalog = QStringLiteral("\"%1\" is not a Orlenta catalog, or it is damaged.");
        // This text has only a %2, and arg fills the lowest place number that is present, so
        // newer.arg("2.5") puts the format there. No %1 remains afterwards, which tells the test
        // that this message takes no path.
        const QString newer = QStringLiteral(
            "This catalog was made by a newer version of Orlenta (catalog format %2; this version "
            "writes 1.3). It can be opened read-only, or update Orlenta to edit it.");
        QTest::newRow("text file") << "text" << notCatalog;
        QTest::newRow("16-byte SQLite header only") << "header16" << notCatalog;
        QTest::newRow("truncated catalog") << "truncated" << notCatalog;
        QTest::newRow("foreign SQLite database") << "foreign" << notCatalog;
        QTest::newRow("format 99") << "99" << notCatalog;
        QTest::newRow("meta without catalog id") << "noid" << notCatalog;
        // 150 has the same hundreds digit as the current 103, so it opens for writing although its
        // number is higher. 205 and 250 have a 2 there and are refused.
        QTest::newRow("format 150 needs no migration") << "150" << QString();
        QTest::newRow("format 205 shows as 2.5") << "205" << newer.arg(QStringLiteral("2.5"));
        // The part after the hundreds is shown as a plain number without padding: 205 gives 2 and
        // 5, shown as 2.5, while 250 gives 2 and 50, shown as 2.50. The two rows keep these
        // formats apart in the message.
        QTest::newRow("format 250 shows as 2.50") << "250" << newer.arg(QStringLiteral("2.50"));
        QTest::newRow("directory at the path") << "directory"
                                               << QStringLiteral("The catalog \"%1\" was not found.");
        QTest::newRow("nothing at the path") << "absent"
                                             << QStringLiteral("The catalog \"%1\" was not found.");
    }

    // Builds the file its row asks for, tries to open it for writing and, where that is refused,
    // checks that the message is exact and that the attempt left no trace on the disk.
    void openRefusesBadFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Bad.pkcat"));
        if (kind == QLatin1String("text")) {
            writeFile(path, "These are the notes of a trip, not a catalog at all.\n");
        } else if (kind == QLatin1String("header16")) {
            // The explicit length keeps the zero byte that ends the header. Built from the literal
            // alone, the array would stop at that byte and hold 15 bytes instead of 16.
            writeFile(path, QByteArray("SQLite format 3\0", 16));
        } else if (kind == QLatin1String("truncated")) {
            makeCatalogWithFormat(path, 103);
            const QByteArray whole = readAll(path);
            // Makes sure that something is really cut off. In a file of 8192 bytes or less,
            // keeping the first 8192 would leave it whole and the case would test nothing.
            QVERIFY(whole.size() > 8192);
            writeFile(path, whole.left(8192));
        } else if (kind == QLatin1String("foreign")) {
            // A healthy SQLite file with a table of its own but no meta table. The connection
            // closes at the end of this branch, before the bytes are read for comparison.
            RawDb raw(path);
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE recipes (id INTEGER, name TEXT)")));
        } else if (kind == QLatin1String("noid")) {
            makeCatalogWithFormat(path, 103);
            RawDb raw(path);
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM meta WHERE key = 'catalog_id'")));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind != QLatin1String("absent")) {
            // The remaining kinds are format numbers, so "205" becomes a file of format 205. A new
            // kind that is a word needs a branch of its own above, or toInt would turn it into
            // format 0.
            makeCatalogWithFormat(path, kind.toInt());
        }
        const QByteArray before = readAll(path);
        QString error;
        auto catalog = Catalog::open(path, &error);
        if (message.isEmpty()) {
            QVERIFY2(catalog, qPrintable(error));
            // Closes the catalog first, so the number read next is what remains after a full open
            // and close. It must still be 150: opening does not set it back to 103.
            catalog.reset();
            RawDb raw(path);
            QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                     kind);
            return;
        }
        QVERIFY(!catalog);
        QCOMPARE(error, message.contains(QLatin1String("%1")) ? message.arg(native(path)) : message);
        // A refused open must not change a byte, so the check has to come before any write, the
        // clean-close mark included. Nor may a log file stay behind beside it.
        QCOMPARE(readAll(path), before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    }

    void readOnlyOpensEveryFormatFrom100_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("opens");
        QTest::newRow("99 is no catalog") << 99 << false;
        QTest::newRow("100 opens without migration") << 100 << true;
        QTest::newRow("250 opens") << 250 << true;
    }

    // Opens the file read-only, tries two writes and compares the bytes after closing. For format
    // 100 the unchanged bytes also show that a read-only open does not migrate, and for all rows
    // that it leaves the clean-close mark alone.
    void readOnlyOpensEveryFormatFrom100()
    {
        QFETCH(int, format);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        makeCatalogWithFormat(path, format);
        const QByteArray before = readAll(path);
        {
            auto catalog = Catalog::openReadOnly(path);
            QCOMPARE(bool(catalog), opens);
            if (catalog) {
                QVERIFY(catalog->isReadOnly());
                QVERIFY(!catalog->setSetting(QStringLiteral("k"), 1));
                QCOMPARE(catalog->lastError(), QStringLiteral("The catalog is open read-only."));
                // The catalog holds no photos, yet the error is the read-only one: the refusal
                // does not depend on whether photo 1 exists.
                QVERIFY(!catalog->setRating({1}, 3));
                QCOMPARE(catalog->lastError(), QStringLiteral("The catalog is open read-only."));
            }
        }
        // Compared only after the scope above has closed the catalog, so anything written on
        // closing would show up too.
        QCOMPARE(readAll(path), before);
    }

    void openMigratesFormat100Once()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        makeCatalogWithFormat(path, 100);
        {
            RawDb raw(path);
            // The helper's file already has this table. Dropping it gives the file a layout that
            // lacks what the migration adds, so its return below is the work of the open.
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE presets_used")));
        }
        {
            auto catalog = Catalog::open(path);
            QVERIFY(catalog);
        }
        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                 QStringLiteral("103"));
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'presets_used'")).toInt(), 1);
        // Joins the SQL of every schema entry into one value, so a single comparison notices any
        // table or index that the second open adds, drops or changes.
        const QVariant schemaBefore = raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"));
        {
            // The file now says 103, so this open has nothing to migrate and must leave the schema
            // text as it was.
            auto again = Catalog::open(path);
            QVERIFY(again);
        }
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")), schemaBefore);
    }

    // A file of format 102 gets the capture-time index that carries the
    // folder and stack columns when it is opened for writing, and the step
    // runs again over a file that has it already (its format number set
    // back). A folder tree with its stacks collapsed is then listed in
    // capture-time order from that index alone, without reading the photos'
    // rows, and lists the same photos.
    void openingFormat102ExtendsTheCaptureIndex()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        // Sets only the number. The index in the file is already the new one, so the statements
        // below first replace it with the shorter form that lacks the folder and stack columns.
        makeCatalogWithFormat(path, 102);
        {
            RawDb raw(path);
            // The new file has no folders or photos, so ids count from 1: folder 1 is /top and
            // folder 2 is /top/sub, and photos 1 to 4 are a, b, c and d. Photos 2 and 3 form stack
            // 1, with photo 2 in front at position 0. The query and the expected ids below rely on
            // this insert order.
            for (const char *statement :
                 {"DROP INDEX photos_capture", "CREATE INDEX photos_capture ON photos(capture_time, id, rating)",
                  "INSERT INTO folders(parent_id, name, path) VALUES(NULL, 'top', '/top')",
                  "INSERT INTO folders(parent_id, name, path) VALUES(1, 'sub', '/top/sub')",
                  "INSERT INTO photos(folder_id, file_name, capture_time) VALUES(1, 'a.jpg', 300)",
                  "INSERT INTO photos(folder_id, file_name, capture_time, stack_id, stack_position) "
                  "VALUES(2, 'b.jpg', 100, 1, 0)",
                  "INSERT INTO photos(folder_id, file_name, capture_time, stack_id, stack_position) "
                  "VALUES(2, 'c.jpg', 200, 1, 1)",
                  "INSERT INTO photos(folder_id, file_name, capture_time) VALUES(2, 'd.jpg', NULL)"})
                QVERIFY2(raw.exec(QString::fromLatin1(statement)), qPrintable(raw.error()));
        }
        Query tree;
        tree.kind = SourceKind::Folder;
        tree.id = 1;
        tree.collapseStacks = true;
        // The first round opens a file with the short index. The end of the round sets the number
        // back to 102, so the second runs the step over a file whose index is already extended.
        for (int round = 0; round < 2; ++round) {
            {
                auto catalog = Catalog::open(path);
                QVERIFY(catalog);
                // Oldest first, with a missing time before every other, as SQLite sorts NULL:
                // photo 4 (no time), photo 2 (100), photo 1 (300). Photo 3 (200) is left out
                // because it stands behind photo 2 in the collapsed stack. Photos 2 and 4 lie in
                // the subfolder, so the tree below folder 1 is included.
                QCOMPARE(catalog->query(tree), (PhotoIds{4, 2, 1}));
                const QuerySql sql = buildQuerySql(*catalog, tree);
                QVERIFY(sql.ok);
                RawDb raw(path);
                QStringList plan;
                // Asks SQLite how it would run the very SQL the catalog builds. The values of the
                // FROM part are bound before those of the WHERE part, because the placeholders
                // follow that order in the statement.
                for (const QVariantList &row :
                     raw.rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT p.id FROM %1 WHERE %2 ORDER BY %3")
                                  .arg(sql.from, sql.where, sql.orderBy),
                              sql.fromValues + sql.whereValues))
                    plan << row.value(3).toString();
                // The fourth column of each plan row is its description, and the list must contain
                // this text as a whole entry. "COVERING" is the point: every column the query
                // needs is in the index, so the rows of the photos table are not read.
                QVERIFY2(plan.contains(QStringLiteral("SCAN p USING COVERING INDEX photos_capture")),
                         qPrintable(plan.join(QLatin1Char('\n'))));
                // SQLite names a temporary B-tree in the plan when it has to sort or remove
                // duplicates in a separate step. Its absence shows that the rows leave the index
                // in the right order already.
                QVERIFY2(!plan.join(QLatin1Char('\n')).contains(QLatin1String("TEMP B-TREE")),
                         qPrintable(plan.join(QLatin1Char('\n'))));
            }
            RawDb raw(path);
            QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                     QStringLiteral("103"));
            // The stored text is compared exactly, so the index statement in the migration must
            // match this one in column order and spacing.
            QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'photos_capture'")).toString(),
                     QStringLiteral("CREATE INDEX photos_capture ON photos"
                                    "(capture_time, id, rating, folder_id, stack_id, stack_position)"));
            QVERIFY(raw.exec(QStringLiteral("UPDATE meta SET value = '102' WHERE key = 'schema_version'")));
        }
    }

    // A 100 file that already has the table: the IF NOT EXISTS step succeeds.
    void migrationToleratesExistingTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        // The helper lowers only the number and leaves presets_used in place, which is just the
        // state this test needs.
        makeCatalogWithFormat(path, 100);
        auto catalog = Catalog::open(path);
        QVERIFY2(catalog, qPrintable(catalog ? QString() : QStringLiteral("open failed")));
        // Reading a key that was not stored gives back the default passed in, which shows that the
        // migrated catalog answers queries.
        QCOMPARE(catalog->setting(QStringLiteral("x"), 7).toInt(), 7);
    }

    // The step to 101 fails (the name is taken by an index): the open is
    // refused with the reason and the file stays at format 100.
    void failedMigrationLeavesTheFileAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Old.pkcat"));
        makeCatalogWithFormat(path, 100);
        {
            RawDb raw(path);
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE presets_used")));
            // Tables and indexes share one set of names in SQLite. IF NOT EXISTS skips only a
            // table that is already there, so an index of this name makes the CREATE TABLE fail.
            QVERIFY(raw.exec(QStringLiteral("CREATE INDEX presets_used ON settings(value)")));
        }
        QString error;
        QVERIFY(!Catalog::open(path, &error));
        // Only the start of the message is fixed. The reason after it is checked just for the name
        // in the way, because its wording is SQLite's.
        QVERIFY2(error.startsWith(QStringLiteral("The catalog could not be updated to the current format: ")),
                 qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("presets_used")));
        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                 QStringLiteral("100"));
        // The mark is still 1, so the failed open did not leave the file looking as if it had
        // crashed, and the next open does not run the check for an unclean close.
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'clean_shutdown'")).toString(),
                 QStringLiteral("1"));
    }

    void noMigrationFromOtherFormats_data()
    {
        // Covers formats below and above the ones that migrate; 100 and 102 have tests of their
        // own above. A refused format and an accepted one are held to the same rule: neither
        // number nor schema may change.
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("opens");
        QTest::newRow("99 has no migration and is refused") << 99 << false;
        QTest::newRow("103 is current") << 103 << true;
        QTest::newRow("150 is newer and needs none") << 150 << true;
    }

    // Only format 100 is migrated: any other format is opened (or refused) as
    // it is, its tables and its format number left alone.
    void noMigrationFromOtherFormats()
    {
        QFETCH(int, format);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Other.pkcat"));
        makeCatalogWithFormat(path, format);
        QVariant schemaBefore;
        {
            RawDb raw(path);
            schemaBefore = raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"));
        }
        {
            QString error;
            auto catalog = Catalog::open(path, &error);
            // The catalog, if there is one, closes at the end of this scope, so the comparisons
            // below see the file after both opening and closing.
            QCOMPARE(bool(catalog), opens);
        }
        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
                 QString::number(format));
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")), schemaBefore);
    }

    void createRefusals()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("Existing.pkcat"));
        writeFile(existing, "keep me");
        QString error;
        QVERIFY(!Catalog::create(existing, &error));
        QCOMPARE(error, QStringLiteral("A file named \"%1\" already exists.").arg(native(existing)));
        // The content must survive the refused create, so create may not truncate or replace a
        // file it finds at the path.
        QCOMPARE(readAll(existing), QByteArray("keep me"));

        const QString folder = dir.filePath(QStringLiteral("Folder.pkcat"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!Catalog::create(folder, &error));
        // A folder at the path counts as taken as well and gets the message for a file.
        QCOMPARE(error, QStringLiteral("A file named \"%1\" already exists.").arg(native(folder)));

        // The kernel provides /proc, and no folder can be made in it, even by the superuser, so
        // this fails whoever runs the tests. The message names the parent folder, not the catalog
        // file.
        const QString impossible = QStringLiteral("/proc/pk-no-such-folder/Main.pkcat");
        QVERIFY(!Catalog::create(impossible, &error));
        QCOMPARE(error, QStringLiteral("The folder \"/proc/pk-no-such-folder\" could not be created."));
    }

    void createMakesTheFolderChain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/c/New.pkcat"));
        auto catalog = Catalog::create(path);
        QVERIFY(catalog);
        QCOMPARE(catalog->path(), path);
        QVERIFY(QFileInfo(path).isFile());
    }

    void closeMarksCleanAndTruncatesTheLog()
    {
        CatalogFixture f;
        QVERIFY(f.catalog);
        QVERIFY(f.catalog->setSetting(QStringLiteral("k"), QStringLiteral("v")));
        // Commits go to the -wal file first, so it must hold something now. Without this check the
        // test could pass without a log ever having been written.
        QVERIFY(QFileInfo(f.path + QStringLiteral("-wal")).size() > 0);
        f.catalog.reset();
        const QFileInfo wal(f.path + QStringLiteral("-wal"));
        // SQLite may delete the log when the last connection closes or leave it empty, and either
        // is accepted. This is checked before RawDb opens the file, since that connection could
        // make a log file of its own.
        QVERIFY(!wal.exists() || wal.size() == 0);
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'clean_shutdown'")).toString(),
                 QStringLiteral("1"));
    }

    // The fixture's catalog stays open throughout. If closing the second connection set the mark
    // to 1, a later crash of the main one would go unnoticed, so the mark must stay 0.
    void secondaryConnectionLeavesCleanMarkAlone()
    {
        CatalogFixture f;
        {
            auto second = Catalog::openSecondary(f.path);
            QVERIFY(second);
            QVERIFY(!second->isReadOnly());
            QVERIFY(second->setSetting(QStringLiteral("from"), QStringLiteral("worker")));
        }
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'clean_shutdown'")).toString(),
                 QStringLiteral("0"));
        // The main connection sees the value that the second one committed, without being opened
        // again.
        QCOMPARE(f.catalog->setting(QStringLiteral("from")).toString(), QStringLiteral("worker"));
    }

    // Background jobs write through their own connection on their own thread.
    void secondaryConnectionsOnOtherThreads()
    {
        CatalogFixture f;
        const qint64 folder = f.addFolder(QStringLiteral("/photos"));
        // Atomic because three threads may add to it at once. QVERIFY is not used inside the
        // threads: a worker that cannot open or add just leaves the count below 3, and the main
        // thread reports it.
        std::atomic<int> added{0};
        QList<QThread *> threads;
        for (int t = 0; t < 3; ++t) {
            // t is captured by value since the loop changes it while the threads run; the rest is
            // captured by reference and must outlive them. Each worker opens its connection inside
            // its own thread because Qt allows a database connection to be used only from the
            // thread that made it.
            threads << QThread::create([&, t] {
                auto worker = Catalog::openSecondary(f.path);
                if (!worker)
                    return;
                pk::catalog::PhotoRecord r;
                r.folderId = folder;
                r.fileName = QStringLiteral("worker%1.jpg").arg(t);
                if (worker->addPhoto(r) > 0)
                    ++added;
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // All three are waited for before the counts are read, for up to 30 seconds each.
            // SQLite lets one connection write at a time, so the workers may have to queue for
            // their inserts.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        QCOMPARE(added.load(), 3);
        QCOMPARE(f.catalog->photoCount(), 3);
    }

    void uncleanShutdown_data()
    {
        // An empty mark means that the row is deleted from meta. Only the exact text "0" starts
        // the check at the next open, so the other marks open without a report, even over a broken
        // reference.
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("reported");
        QTest::newRow("0 and intact: opens, reported") << "0" << false << true << true;
        QTest::newRow("0 and a broken reference: refused") << "0" << true << false << false;
        QTest::newRow("1 with a broken reference: not checked") << "1" << true << true << false;
        QTest::newRow("other text counts as clean") << "yes" << false << true << false;
        QTest::newRow("absent counts as clean") << "" << false << true << false;
    }

    void uncleanShutdown()
    {
        QFETCH(QString, mark);
        QFETCH(bool, damaged);
        QFETCH(bool, opens);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Crash.pkcat"));
        makeCatalogWithFormat(path, 103);
        {
            RawDb raw(path);
            if (mark.isEmpty())
                QVERIFY(raw.exec(QStringLiteral("DELETE FROM meta WHERE key = 'clean_shutdown'")));
            else
                QVERIFY(raw.exec(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'clean_shutdown'"), {mark}));
            // No folder has id 77. RawDb leaves foreign keys off, so the insert goes through and
            // makes exactly the one broken reference that the message counts.
            if (damaged)
                QVERIFY(raw.exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(77, 'x.jpg')")));
        }
        const QByteArray before = readAll(path);
        QString error;
        auto catalog = Catalog::open(path, &error);
        QCOMPARE(bool(catalog), opens);
        if (!opens) {
            QCOMPARE(error, QStringLiteral("The catalog \"%1\" was not closed properly and is damaged "
                                           "(1 broken reference(s)). Restore a backup, or open it "
                                           "read-only to recover what it holds.")
                                .arg(native(path)));
            // The refused open leaves the mark at 0 as well, so the next attempt to open for
            // writing checks the file again instead of letting it through.
            QCOMPARE(readAll(path), before);
            return;
        }
        QCOMPARE(catalog->wasUncleanShutdown(), reported);
    }

    void integrityCheckReportsBrokenReferences()
    {
        CatalogFixture f;
        // Starts with leftover text so that the comparison below proves that a passed check clears
        // it.
        QString details = QStringLiteral("stale");
        QVERIFY(f.catalog->checkIntegrity(&details));
        QCOMPARE(details, QString());
        {
            RawDb raw(f.path);
            // Folders 70 and 71 do not exist. Each photo row counts as one broken reference, which
            // gives the 2 in the message. The catalog is open meanwhile, so the check must see
            // rows that another connection wrote.
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(70, 'a.jpg')")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(71, 'b.jpg')")));
        }
        QVERIFY(!f.catalog->checkIntegrity(&details));
        QCOMPARE(details, QStringLiteral("2 broken reference(s)"));
        QCOMPARE(f.catalog->lastError(), details);
    }

    void backupNamesAndContent()
    {
        CatalogFixture f;
        const qint64 folder = f.addFolder(QStringLiteral("/photos"));
        pk::catalog::PhotoRecord record;
        record.folderId = folder;
        record.fileName = QStringLiteral("a.jpg");
        QVERIFY(f.catalog->addPhoto(record) > 0);

        // Names for this second and the next few are taken, so every backup
        // must count, whichever second it runs in.
        const QString target = f.dir.filePath(QStringLiteral("Backups/it's \"quoted\""));
        // The folder name has a space, an apostrophe and double quotes. The backup must treat them
        // as plain characters wherever it uses the path.
        QVERIFY(QDir().mkpath(target));
        const QDateTime now = QDateTime::currentDateTime();
        // Takes the plain name for ten seconds, from now to now plus 9. The expected " (2)" holds
        // while the backups start within that span.
        for (int s = 0; s < 10; ++s) {
            const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd HHmmss"));
            writeFile(target + QStringLiteral("/Main %1.pkcat").arg(stamp), "taken");
        }
        // The taken file counts as the first copy, so the first real backup gets number 2, hence
        // the names second and third.
        const QString second = f.catalog->backup(target);
        const QString third = f.catalog->backup(target);
        QVERIFY2(!second.isEmpty(), qPrintable(f.catalog->lastError()));
        QVERIFY(second.startsWith(target + QStringLiteral("/Main ")));
        QVERIFY(second.endsWith(QStringLiteral(" (2).pkcat")));
        // Within one second the third copy counts on; a second later it is
        // the first copy of its own stamp.
        const bool sameSecond = second.left(second.size() - 10) == third.left(third.size() - 10);
        // Both " (2).pkcat" and " (3).pkcat" are ten characters long. With those cut off, the
        // names end in their time stamps, and equal remainders mean that both backups ran within
        // one second.
        QVERIFY(third.endsWith(sameSecond ? QStringLiteral(" (3).pkcat") : QStringLiteral(" (2).pkcat")));
        // Removing " (2)" from the name gives the taken file of the same second. It must still
        // hold its old content, so the backup counted on instead of overwriting it.
        QCOMPARE(readAll(target + QStringLiteral("/") + QFileInfo(second).fileName().replace(QStringLiteral(" (2)"), QString())),
                 QByteArray("taken"));
        auto copy = Catalog::open(second);
        QVERIFY(copy);
        QCOMPARE(copy->photoCount(), 1);
        // The copy keeps the id of its source, so an id alone does not tell a backup from the
        // catalog it came from.
        QCOMPARE(copy->catalogId(), f.catalog->catalogId());
    }

    void backupRefusals()
    {
        CatalogFixture f;
        // /proc exists but takes no new files, so here the write fails rather than the making of
        // the folder. No file under the catalog's name may be left there.
        QVERIFY(f.catalog->backup(QStringLiteral("/proc")).isEmpty());
        QVERIFY(!f.catalog->lastError().isEmpty());
        QVERIFY(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("Main *")}).isEmpty());

        QVERIFY(f.catalog->backup(QStringLiteral("/proc/pk-none/b")).isEmpty());
        QCOMPARE(f.catalog->lastError(),
                 QStringLiteral("The backup folder \"/proc/pk-none/b\" could not be created."));

        // An open batch has changes that are not committed yet, so backup and optimise are both
        // refused until endBatch. After it, optimise works again.
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Batch")));
        QVERIFY(f.catalog->backup(f.dir.filePath(QStringLiteral("b"))).isEmpty());
        QCOMPARE(f.catalog->lastError(),
                 QStringLiteral("The catalog cannot be backed up while a batch of changes is open."));
        QVERIFY(!f.catalog->optimise());
        QCOMPARE(f.catalog->lastError(),
                 QStringLiteral("The catalog cannot be optimised while a batch of changes is open."));
        QVERIFY(f.catalog->endBatch());
        QVERIFY(f.catalog->optimise());
        // The refusal during the batch comes before the target folder is made, so the failed call
        // leaves no empty folder.
        QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("b"))));
    }

    void readOnlyCatalogBacksUp()
    {
        CatalogFixture f;
        // Closes the writing catalog first, so the reader is the only connection and the file is a
        // cleanly closed one.
        f.catalog.reset();
        auto reader = Catalog::openReadOnly(f.path);
        QVERIFY(reader);
        // The folder "ro" does not exist yet; backup makes it. Being read-only limits changes to
        // the catalog itself, not writing a copy elsewhere, while optimise would rewrite the file
        // and is refused.
        const QString written = reader->backup(f.dir.filePath(QStringLiteral("ro")));
        QVERIFY2(!written.isEmpty(), qPrintable(reader->lastError()));
        QVERIFY(!reader->optimise());
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
    }

    // A cleanly closed catalog in a folder that cannot be written: SQLite
    // cannot make its log files there, so it is read as it is.
    void catalogInReadOnlyFolder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("read-only open reads it") << "read-only";
        QTest::newRow("open for writing names the folder") << "open";
        QTest::newRow("secondary connection names the folder") << "secondary";
    }

    void catalogInReadOnlyFolder()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        // The catalog gets a folder of its own inside the temporary one, so that only this folder
        // becomes read-only and a backup can still be written beside it.
        const QString folder = dir.filePath(QStringLiteral("Shelf"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Main.pkcat");
        {
            auto catalog = Catalog::create(path);
            QVERIFY(catalog);
            pk::catalog::PhotoRecord record;
            record.folderId = catalog->ensureFolder(QStringLiteral("/photos"));
            record.fileName = QStringLiteral("a.jpg");
            QVERIFY(catalog->addPhoto(record) > 0);
        }
        // A condition for the rest: with no log file left over, the main file alone holds
        // everything, and reading it as it is misses nothing.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        const QByteArray before = readAll(path);
        // Declared after dir and so destroyed before it: the folder becomes writable again before
        // the temporary folder is removed. The catalogs opened below live in inner scopes and are
        // closed earlier still.
        ReadOnlyFolder readOnly(folder);
        // Some systems let neither way of write protection work, for example a container that runs
        // as root without the needed right. The test is then skipped, as its result would mean
        // nothing.
        if (!readOnly.reason().isEmpty())
            QSKIP(qPrintable(QStringLiteral("No read-only folder can be made here: ") + readOnly.reason()));

        QString error;
        if (mode == QLatin1String("read-only")) {
            auto catalog = Catalog::openReadOnly(path, &error);
            QVERIFY2(catalog, qPrintable(error));
            QCOMPARE(catalog->photoCount(), 1);
            QVERIFY(!catalog->setSetting(QStringLiteral("k"), 1));
            QCOMPARE(catalog->lastError(), QStringLiteral("The catalog is open read-only."));
            // A backup elsewhere still works from it.
            QVERIFY2(!catalog->backup(dir.filePath(QStringLiteral("Backups"))).isEmpty(),
                     qPrintable(catalog->lastError()));
        } else {
            // Both ways of opening for changes must fail with one and the same message, which
            // names the folder as the cause and points to the read-only open.
            auto catalog = mode == QLatin1String("open") ? Catalog::open(path, &error)
                                                         : Catalog::openSecondary(path, &error);
            QVERIFY(!catalog);
            QCOMPARE(error, QStringLiteral("The catalog \"%1\" cannot be opened for changes because "
                                           "its folder \"%2\" cannot be written. It can be opened "
                                           "read-only.")
                                .arg(native(path), native(folder)));
        }
        QCOMPARE(readAll(path), before);
        // Hidden files are listed too, so a log, lock or trial file left by any of the three ways
        // of opening would show.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Main.pkcat")});
    }

    // A backup cut short (here: the process is killed by the file-size limit
    // as the copy grows) leaves no file under a backup's name.
    void interruptedBackupLeavesNoBackupName()
    {
        CatalogFixture f;
        QVERIFY(f.catalog);
        // About 1 MiB of content, so the copy is cut well before its end.
        QVERIFY(f.catalog->setSetting(QStringLiteral("bulk"), QString(1 << 20, QLatin1Char('x'))));
        // Closed before the fork below, because the child opens this file itself and must not
        // inherit SQLite's state for it. The parent opens it again only after the child has ended.
        f.catalog.reset();
        const QString target = f.dir.filePath(QStringLiteral("Backups"));
        QVERIFY(QDir().mkpath(target));
        const QString path = f.path;
        // The lambda copies both paths, so the child does not depend on the fixture. Its answers
        // tell which step was reached: 'n' for a failed open, 'l' for a failed limit, 'b' for a
        // backup that ran to its end, which would mean that it was not cut.
        ChildProcess child([path, target](char) -> char {
            auto reader = Catalog::openReadOnly(path);
            if (!reader)
                return 'n';
            // 256 * 1024 is 262144 bytes, a quarter of the roughly 1 MiB the copy needs. A write
            // past the limit raises SIGXFSZ, which kills the process by default. The limit is set
            // in the child only, so the parent can still write a whole backup later.
            const rlimit limit{256 * 1024, 256 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 'l';
            reader->backup(target);
            return 'b';
        });
        QVERIFY(child.started());
        // The task ignores which command it gets. A child that dies closes its end of the pipe, so
        // send reads nothing and returns 0. That alone could also be a timeout, which is why the
        // wait status is checked next.
        QCOMPARE(child.send('b'), char(0));
        const int status = child.wait();
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the backup was not cut short");

        const QFileInfoList left = QDir(target).entryInfoList(QDir::Files);
        // Proves that the copy had begun. With an empty folder the loop below would pass without
        // having looked at a single file.
        QVERIFY2(!left.isEmpty() && left.first().size() > 0, "the cut backup wrote nothing");
        for (const QFileInfo &file : left)
            QVERIFY2(!file.fileName().endsWith(QStringLiteral(".pkcat")), qPrintable(file.fileName()));

        // The next backup is whole, beside what the cut one left.
        auto reader = Catalog::openReadOnly(f.path);
        QVERIFY(reader);
        const QString written = reader->backup(target);
        QVERIFY2(!written.isEmpty(), qPrintable(reader->lastError()));
        QVERIFY(written.endsWith(QStringLiteral(".pkcat")));
        auto copy = Catalog::openReadOnly(written);
        QVERIFY(copy);
        // The setting comes back with all 1048576 characters, so this copy goes past the point
        // where the other was cut.
        QCOMPARE(copy->setting(QStringLiteral("bulk")).toString().size(), 1 << 20);
    }

    void settingsRoundTrip_data()
    {
        // A value is stored as a JSON array with that value as its only element, so a list of 1
        // and "a" becomes an array within an array. The wrapping lets plain values such as true or
        // 5 form a complete JSON document.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text") << QVariant(QStringLiteral("weekly")) << "[\"weekly\"]";
        QTest::newRow("true") << QVariant(true) << "[true]";
        QTest::newRow("integer 5") << QVariant(5) << "[5]";
        QTest::newRow("double") << QVariant(2.5) << "[2.5]";
        QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a")}) << "[[1,\"a\"]]";
    }

    void settingsRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        CatalogFixture f;
        QVERIFY(f.catalog->setSetting(QStringLiteral("key"), value));
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM settings WHERE key = 'key'")).toString(), stored);
        // The default differs from every value in the rows, so a setting that could not be read
        // would show as "default".
        const QVariant back = f.catalog->setting(QStringLiteral("key"), QStringLiteral("default"));
        // A number read from JSON may come back in another numeric type, so the integer is
        // compared by value. 5 is the value of the only integer row; another such row would need
        // this line changed.
        if (value.typeId() == QMetaType::Int)
            QCOMPARE(back.toLongLong(), 5);
        // Both conversions run for each row: a list has no text form and a plain value no list
        // form, so the one that does not fit compares empty with empty and the other does the real
        // check.
        QCOMPARE(back.toString(), value.toString());
        QCOMPARE(back.toList(), value.toList());
    }

    void unreadableSettingsGiveTheDefault_data()
    {
        // These texts lack an array with a first element, the form in which settings are stored.
        // Even the bare 5 gives the default instead of being read as a number.
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty array") << "[]";
        QTest::newRow("object") << "{}";
        QTest::newRow("not JSON") << "weekly";
        QTest::newRow("bare number") << "5";
    }

    void unreadableSettingsGiveTheDefault()
    {
        QFETCH(QString, stored);
        CatalogFixture f;
        RawDb raw(f.path);
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO settings(key, value) VALUES('k', ?)"), {stored}));
        QCOMPARE(f.catalog->setting(QStringLiteral("k"), QStringLiteral("dflt")).toString(), QStringLiteral("dflt"));
        // A missing key gives the default in the same way as an unreadable one, so a caller cannot
        // tell the two apart.
        QCOMPARE(f.catalog->setting(QStringLiteral("absent"), 3).toInt(), 3);
    }

    // A setting written during a batch belongs to that batch: abortBatch takes it back, and the
    // read then falls through to the default 0 instead of the stored 1.
    void settingJoinsAnOpenWrite()
    {
        CatalogFixture f;
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(f.catalog->setSetting(QStringLiteral("k"), 1));
        f.catalog->abortBatch();
        QCOMPARE(f.catalog->setting(QStringLiteral("k"), 0).toInt(), 0);
    }

    // Undo and redo capture rows by the table's columns, read from the file:
    // every column of a snapshot row comes back exactly.
    void capturedRowsKeepEveryColumn()
    {
        CatalogFixture f;
        pk::catalog::PhotoRecord r;
        r.folderId = f.addFolder(QStringLiteral("/p"));
        r.fileName = QStringLiteral("a.jpg");
        const pk::catalog::PhotoId photo = f.catalog->addPhoto(r);
        QVERIFY(photo > 0);
        const qint64 id = f.catalog->createSnapshot(photo, QStringLiteral("s"), QByteArray("{\"a\":1}"));
        QVERIFY(id > 0);
        RawDb raw(f.path);
        const QString all = QStringLiteral("SELECT * FROM snapshots");
        const QList<QVariantList> stored = raw.rows(all);
        QCOMPARE(stored.size(), 1);
        // Fixes the number of columns in the snapshots table. A new column makes this fail and is
        // a reminder to check that undo carries it as well.
        QCOMPARE(stored.first().size(), 5);
        // Undo takes back the latest step, which is the snapshot and not the photo added before
        // it.
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(raw.rows(all).isEmpty());
        QVERIFY(f.catalog->undoStack()->redo());
        // The rows are compared with the id included, so redo must restore the old id and not hand
        // out a new one. The delete that follows relies on this, as it still uses the id from the
        // first creation.
        QCOMPARE(raw.rows(all), stored);
        QVERIFY(f.catalog->deleteSnapshot(id));
        // The other direction: undoing a delete must bring the row back from what was captured
        // before it was removed, again with every column as first stored.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(raw.rows(all), stored);
    }
};

PK_TEST_CLASS(CatalogFileTest)
#include "tst_catalogfile.moc"
