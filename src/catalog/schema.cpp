// The catalog file's schema: the ordered table of statements that creates a
// new file (format 100) and the migration steps up to the current format 103.
#include "catalog/catalog_p.h"
#include "platform/pathcase.h"

#include <QDateTime>
#include <QUuid>

namespace pk::catalog {

namespace {

// The searched text of photos and keywords: the columns the text rules read,
// copied into trigram indexes that hold no positions. A search asks an index
// for the rows holding every three-character piece of its text and tests
// those rows with the same comparisons as without the index.
//
// The tables' own triggers note the id of every inserted, updated and
// deleted row in the index's list of stale rows, whichever connection and
// whichever program version writes; the catalog brings the index up to date
// from that list when it commits (CatalogPrivate::refreshTextIndexes), in one
// statement for the whole transaction, and a search takes the listed rows
// as candidates too. An index written row by row from the triggers would
// be written out at every following statement of a transaction, which
// makes every inserted photo many times dearer.
QStringList textIndexStatements(const QString &index, const QString &table, const QStringList &columns)
{
    const QString list = columns.join(QLatin1String(", "));
    const QString stale = index + QLatin1String("_stale");
    auto note = [&](const QString &row) {
        return QStringLiteral("INSERT INTO %1(id) SELECT %2.id WHERE NOT EXISTS "
                              "(SELECT 1 FROM %1 WHERE id = %2.id);")
            .arg(stale, row);
    };
    // Each statement can run again over a file that has the tables already
    // (a file whose format number was set back): the index is filled anew.
    return {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize='trigram', detail=none)")
            .arg(index, list),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY)").arg(stale),
        QStringLiteral("DELETE FROM %1").arg(index),
        QStringLiteral("INSERT INTO %1(rowid, %2) SELECT id, %2 FROM %3").arg(index, list, table),
        QStringLiteral("DELETE FROM %1").arg(stale),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 BEGIN %3 END")
            .arg(index, table, note(QStringLiteral("new"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON %2 BEGIN %3 END")
            .arg(index, table, note(QStringLiteral("old"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE OF id, %2 ON %3 BEGIN %4 %5 END")
            .arg(index, list, table, note(QStringLiteral("old")), note(QStringLiteral("new"))),
    };
}

// Entries 0..29 create a file of format 100; entry 30 is the step to 101;
// entries 31..49 are the step to 102; entries 50 and 51 the step to 103.
const QStringList &schemaStatements()
{
    static const QStringList statements = [] {
        const QString pathCollation = QLatin1String(pk::platform::kPathCollation);
        QStringList list{
            // 0, 1
            QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID"),
            // 2, 3
            QStringLiteral("CREATE TABLE folders ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "parent_id INTEGER REFERENCES folders(id) ON DELETE CASCADE, "
                           "name TEXT NOT NULL, "
                           "path TEXT NOT NULL COLLATE %1 UNIQUE, "
                           "missing INTEGER NOT NULL DEFAULT 0)")
                .arg(pathCollation),
            QStringLiteral("CREATE INDEX folders_parent ON folders(parent_id)"),
            // 4
            QStringLiteral("CREATE TABLE import_sessions ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "started INTEGER NOT NULL)"),
            // 5
            QStringLiteral("CREATE TABLE photos ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "folder_id INTEGER NOT NULL REFERENCES folders(id), "
                           "file_name TEXT NOT NULL COLLATE %1, "
                           "file_size INTEGER NOT NULL DEFAULT 0, "
                           "file_modified INTEGER, "
                           "fingerprint TEXT NOT NULL DEFAULT '', "
                           "file_type TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "is_raw INTEGER NOT NULL DEFAULT 0, "
                           "sidecar_jpeg TEXT NOT NULL DEFAULT '', "
                           "width INTEGER NOT NULL DEFAULT 0, "
                           "height INTEGER NOT NULL DEFAULT 0, "
                           "orientation INTEGER NOT NULL DEFAULT 1, "
                           "capture_time INTEGER, "
                           "import_time INTEGER, "
                           "edit_time INTEGER, "
                           "camera_make TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "camera_model TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "lens TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "focal_length REAL NOT NULL DEFAULT 0, "
                           "aperture REAL NOT NULL DEFAULT 0, "
                           "exposure_time REAL NOT NULL DEFAULT 0, "
                           "iso INTEGER NOT NULL DEFAULT 0, "
                           "flash INTEGER NOT NULL DEFAULT 0, "
                           "has_gps INTEGER NOT NULL DEFAULT 0, "
                           "gps_lat REAL NOT NULL DEFAULT 0, "
                           "gps_lon REAL NOT NULL DEFAULT 0, "
                           "gps_alt REAL NOT NULL DEFAULT 0, "
                           "rating INTEGER NOT NULL DEFAULT 0, "
                           "flag INTEGER NOT NULL DEFAULT 0, "
                           "label TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "title TEXT NOT NULL DEFAULT '', "
                           "caption TEXT NOT NULL DEFAULT '', "
                           "copyright TEXT NOT NULL DEFAULT '', "
                           "creator TEXT NOT NULL DEFAULT '' COLLATE NOCASE, "
                           "settings_digest TEXT NOT NULL DEFAULT '', "
                           "has_adjustments INTEGER NOT NULL DEFAULT 0, "
                           "master_id INTEGER NOT NULL DEFAULT 0, "
                           "copy_name TEXT NOT NULL DEFAULT '', "
                           "stack_id INTEGER NOT NULL DEFAULT 0, "
                           "stack_position INTEGER NOT NULL DEFAULT 0, "
                           "missing INTEGER NOT NULL DEFAULT 0, "
                           "metadata_dirty INTEGER NOT NULL DEFAULT 0, "
                           "import_session INTEGER NOT NULL DEFAULT 0)")
                .arg(pathCollation),
            // 6..15
            QStringLiteral("CREATE INDEX photos_folder ON photos(folder_id, file_name)"),
            QStringLiteral("CREATE INDEX photos_capture ON photos(capture_time)"),
            QStringLiteral("CREATE INDEX photos_edit ON photos(edit_time)"),
            QStringLiteral("CREATE INDEX photos_fingerprint ON photos(fingerprint)"),
            QStringLiteral("CREATE INDEX photos_camera ON photos(camera_model)"),
            QStringLiteral("CREATE INDEX photos_lens ON photos(lens)"),
            QStringLiteral("CREATE INDEX photos_import ON photos(import_session)"),
            QStringLiteral("CREATE INDEX photos_master ON photos(master_id) WHERE master_id != 0"),
            QStringLiteral("CREATE INDEX photos_stack ON photos(stack_id, stack_position) "
                           "WHERE stack_id != 0"),
            QStringLiteral("CREATE INDEX photos_missing ON photos(missing) WHERE missing != 0"),
            // 16
            QStringLiteral("CREATE TABLE photo_develop ("
                           "photo_id INTEGER PRIMARY KEY REFERENCES photos(id) ON DELETE CASCADE, "
                           "settings BLOB NOT NULL)"),
            // 17, 18, 19
            QStringLiteral("CREATE TABLE keywords ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "parent_id INTEGER NOT NULL DEFAULT 0, "
                           "name TEXT NOT NULL COLLATE NOCASE, "
                           "synonyms TEXT NOT NULL DEFAULT '', "
                           "include_on_export INTEGER NOT NULL DEFAULT 1)"),
            QStringLiteral("CREATE UNIQUE INDEX keywords_sibling ON keywords(parent_id, name)"),
            QStringLiteral("CREATE INDEX keywords_name ON keywords(name)"),
            // 20, 21
            QStringLiteral("CREATE TABLE photo_keywords ("
                           "photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE, "
                           "keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE, "
                           "PRIMARY KEY(photo_id, keyword_id)) WITHOUT ROWID"),
            QStringLiteral("CREATE INDEX photo_keywords_keyword ON photo_keywords(keyword_id)"),
            // 22, 23
            QStringLiteral("CREATE TABLE collections ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "parent_id INTEGER NOT NULL DEFAULT 0, "
                           "name TEXT NOT NULL COLLATE NOCASE, "
                           "kind INTEGER NOT NULL DEFAULT 1, "
                           "rules TEXT NOT NULL DEFAULT '')"),
            QStringLiteral("CREATE UNIQUE INDEX collections_sibling ON collections(parent_id, name)"),
            // 24, 25
            QStringLiteral("CREATE TABLE collection_photos ("
                           "collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE, "
                           "photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE, "
                           "position INTEGER NOT NULL DEFAULT 0, "
                           "PRIMARY KEY(collection_id, photo_id)) WITHOUT ROWID"),
            QStringLiteral("CREATE INDEX collection_photos_photo ON collection_photos(photo_id)"),
            // 26, 27
            QStringLiteral("CREATE TABLE history ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE, "
                           "step_name TEXT NOT NULL DEFAULT '', "
                           "settings BLOB NOT NULL, "
                           "digest TEXT NOT NULL DEFAULT '', "
                           "created INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX history_photo ON history(photo_id)"),
            // 28, 29
            QStringLiteral("CREATE TABLE snapshots ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE, "
                           "name TEXT NOT NULL COLLATE NOCASE, "
                           "settings BLOB NOT NULL, "
                           "created INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX snapshots_photo ON snapshots(photo_id)"),
            // 30: the step from format 100 to 101
            QStringLiteral("CREATE TABLE IF NOT EXISTS presets_used ("
                           "photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE, "
                           "preset TEXT NOT NULL, "
                           "applied INTEGER NOT NULL, "
                           "PRIMARY KEY(photo_id, preset)) WITHOUT ROWID"),
        };
        // 31..38, 39..46: the step from format 101 to 102, the text indexes
        list += textIndexStatements(QStringLiteral("photos_text"), QStringLiteral("photos"),
                                    {QStringLiteral("file_name"), QStringLiteral("title"),
                                     QStringLiteral("caption"), QStringLiteral("camera_make"),
                                     QStringLiteral("camera_model"), QStringLiteral("lens")});
        list += textIndexStatements(QStringLiteral("keywords_text"), QStringLiteral("keywords"),
                                    {QStringLiteral("name"), QStringLiteral("synonyms")});
        // 47..49: the capture-time index carries the rating, so that a rating
        // filter in capture-time order reads that index alone; the rating
        // index counts a rating filter without reading the photos.
        list += QStringList{
            QStringLiteral("DROP INDEX IF EXISTS photos_capture"),
            QStringLiteral("CREATE INDEX photos_capture ON photos(capture_time, id, rating)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS photos_rating ON photos(rating)"),
        };
        // 50, 51: the capture-time index also carries the folder and the
        // stack columns, so that a folder tree with its stacks collapsed
        // (the Library's usual view) is listed in capture-time order from
        // that index alone, without reading every photo's row.
        list += QStringList{
            QStringLiteral("DROP INDEX IF EXISTS photos_capture"),
            QStringLiteral("CREATE INDEX photos_capture ON photos"
                           "(capture_time, id, rating, folder_id, stack_id, stack_position)"),
        };
        return list;
    }();
    return statements;
}

constexpr int kCreateCount = 30;

// The statements that lift a file from `from` to `from` + 1; empty when there
// is no such step.
QStringList migrationFrom(int from)
{
    if (from == 100)
        return {schemaStatements().at(30)};
    if (from == 101)
        return schemaStatements().mid(31, 19);
    if (from == 102)
        return schemaStatements().mid(50, 2);
    return {};
}

} // namespace

bool CatalogPrivate::createSchema()
{
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    for (int i = 0; ok && i < kCreateCount; ++i)
        ok = exec(schemaStatements().at(i));
    ok = ok && setMeta(QStringLiteral("schema_version"), QStringLiteral("100"));
    ok = ok && setMeta(QStringLiteral("catalog_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    ok = ok && setMeta(QStringLiteral("created"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    ok = ok && setMeta(QStringLiteral("clean_shutdown"), QStringLiteral("1"));
    ok = ok && exec(QStringLiteral("INSERT INTO collections(parent_id, name, kind) VALUES(0, ?, ?)"),
                    {QStringLiteral("Quick Collection"), 3});
    if (!ok) {
        const QString kept = lastError;
        exec(QStringLiteral("ROLLBACK"));
        lastError = kept;
        return false;
    }
    if (!exec(QStringLiteral("COMMIT")))
        return false;
    schemaVersion = 100;
    return migrate(100);
}

bool CatalogPrivate::migrate(int from)
{
    while (from < kCatalogFormat) {
        const QStringList statements = migrationFrom(from);
        if (statements.isEmpty()) {
            lastError = Catalog::tr("No migration from catalog format %1.").arg(from);
            return false;
        }
        if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        bool ok = true;
        for (const QString &statement : statements) {
            if (!(ok = exec(statement)))
                break;
        }
        ++from;
        ok = ok && setMeta(QStringLiteral("schema_version"), QString::number(from));
        if (!ok) {
            const QString kept = lastError;
            exec(QStringLiteral("ROLLBACK"));
            lastError = kept;
            return false;
        }
        if (!exec(QStringLiteral("COMMIT")))
            return false;
        schemaVersion = from;
    }
    columnCache.clear();
    return true;
}

} // namespace pk::catalog
