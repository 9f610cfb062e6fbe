// Test and benchmark support for library queries: CatalogFiller writes
// folders, photos, keywords and collections straight into a catalog file, and
// generateLibrary builds a photographer's catalog of any size with it.
// Header-only, so that the catalog tests and the query benchmark share it
// without a library of their own; include it only where Qt Sql and the
// catalog are linked.
#pragma once

#include "catalog/catalog.h"
#include "catalog/query.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace pk::test {

// An open transaction on its own connection to a catalog file that no
// Catalog has open for writing. Rows are written as given, with no undo and
// no signals; every value is bound. The transaction commits when the filler
// is destroyed. Any failing statement makes ok() false and keeps its error.
class CatalogFiller
{
public:
    explicit CatalogFiller(const QString &path)
        : m_name(QStringLiteral("filler-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(path);
            m_ok = db.open();
            if (!m_ok)
                m_error = db.lastError().text();
        }
        exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    }

    ~CatalogFiller()
    {
        m_statements.clear();
        exec(m_ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    CatalogFiller(const CatalogFiller &) = delete;
    CatalogFiller &operator=(const CatalogFiller &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // Runs one statement with bound values; returns the last inserted rowid
    // (0 on failure). Statements are prepared once and reused.
    qint64 exec(const QString &sql, const QVariantList &values = {})
    {
        if (!m_ok && !sql.startsWith(QLatin1String("ROLLBACK")))
            return 0;
        std::unique_ptr<QSqlQuery> &query = m_statements[sql];
        if (!query) {
            query = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_name, false));
            if (!query->prepare(sql))
                return failed(*query);
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            query->bindValue(int(i), values[i]);
        if (!query->exec())
            return failed(*query);
        const qint64 id = query->lastInsertId().toLongLong();
        query->finish();
        return id;
    }

    qint64 folder(const QString &path, qint64 parent = 0)
    {
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return exec(QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(?, ?, ?)"),
                    {parent ? QVariant(parent) : QVariant(), name, path});
    }

    // One photo row: the given columns over a plain JPEG's defaults.
    qint64 photo(qint64 folder, const QVariantMap &columns = {})
    {
        QVariantMap row = columns;
        row.insert(QStringLiteral("folder_id"), folder);
        if (!row.contains(QStringLiteral("file_name")))
            row.insert(QStringLiteral("file_name"), QStringLiteral("IMG_%1.JPG").arg(++m_photoNumber));
        QStringList names = row.keys();
        QString marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        return exec(QStringLiteral("INSERT INTO photos(%1) VALUES(%2)").arg(names.join(QLatin1Char(',')), marks),
                    row.values());
    }

    qint64 keyword(const QString &name, qint64 parent = 0, const QString &synonyms = QString())
    {
        return exec(QStringLiteral("INSERT INTO keywords(parent_id, name, synonyms) VALUES(?, ?, ?)"),
                    {parent, name, synonyms.isNull() ? QStringLiteral("") : synonyms});
    }

    void tag(qint64 photo, qint64 keyword)
    {
        exec(QStringLiteral("INSERT INTO photo_keywords(photo_id, keyword_id) VALUES(?, ?)"), {photo, keyword});
    }

    // kind: 0 set, 1 collection, 2 smart collection, 3 Quick Collection.
    qint64 collection(const QString &name, int kind, qint64 parent = 0,
                      const QByteArray &rules = QByteArray())
    {
        return exec(QStringLiteral("INSERT INTO collections(parent_id, name, kind, rules) VALUES(?, ?, ?, ?)"),
                    {parent, name, kind, rules.isEmpty() ? QStringLiteral("") : QString::fromUtf8(rules)});
    }

    qint64 smartCollection(const QString &name, const catalog::RuleGroup &rules, qint64 parent = 0)
    {
        return collection(name, 2, parent, rules.toCompactJson());
    }

    void collect(qint64 collection, qint64 photo, int position)
    {
        exec(QStringLiteral("INSERT INTO collection_photos(collection_id, photo_id, position) VALUES(?, ?, ?)"),
             {collection, photo, position});
    }

    qint64 quickCollection()
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(QStringLiteral("SELECT id FROM collections WHERE kind = 3")) || !query.next())
            return 0;
        return query.value(0).toLongLong();
    }

private:
    qint64 failed(const QSqlQuery &query)
    {
        m_ok = false;
        m_error = query.lastError().text();
        return 0;
    }

    QString m_name;
    bool m_ok = false;
    QString m_error;
    int m_photoNumber = 0;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
};

// Milliseconds of a wall-clock reading counted as UTC, as capture times are stored.
inline qint64 wallClockMs(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch();
}

// What generateLibrary made, for tests and benchmarks to aim at.
struct GeneratedLibrary
{
    bool ok = false;
    QString error;
    int photos = 0; // rows of photos, virtual copies included
    int folders = 0;
    int keywords = 0;
    int keywordAssignments = 0;
    int stacks = 0;
    qint64 rootFolder = 0;
    qint64 topKeyword = 0;       // a top-level keyword with a subtree
    qint64 collectionSet = 0;    // a set of collections and a smart collection
    qint64 smartCollection = 0;  // rating 4 and up, picked
    qint64 regularCollection = 0;
    qint64 quickCollection = 0;
};

// Builds a catalog file at path (which must not exist) that looks like a
// photographer's: ten years of dated folders, spread capture times, ratings,
// flags, colour labels, a dozen cameras and lenses, a keyword tree of twenty
// keywords a hundred photos (with synonyms) and about two keywords a photo,
// stacks of bursts, virtual copies, collection sets, collections, smart
// collections and the Quick Collection. The same seed gives the same catalog.
// Day folders hold photosPerFolder photos each (400 unless told).
inline GeneratedLibrary generateLibrary(const QString &path, int photoCount, quint64 seed = 1,
                                        int photosPerFolder = 400)
{
    GeneratedLibrary result;
    {
        QString error;
        if (!catalog::Catalog::create(path, &error)) {
            result.error = error;
            return result;
        }
    }

    quint64 state = seed;
    auto next = [&state]() { // splitmix64
        quint64 z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    auto below = [&next](int n) { return int(next() % quint64(n)); };

    static const char *const makes[] = {"Canon", "Nikon", "Sony", "Fujifilm", "Olympus", "Panasonic"};
    static const char *const models[] = {"EOS R5",   "EOS 5D Mark IV", "Z 8",   "D850",  "ILCE-7RM4",
                                         "ILCE-6400", "X-T4",          "X100V", "E-M1",  "DC-G9",
                                         "EOS R6",    "Z 6II"};
    static const char *const lenses[] = {"RF24-70mm F2.8 L IS USM", "EF70-200mm f/2.8L IS III USM",
                                         "NIKKOR Z 24-120mm f/4 S", "AF-S NIKKOR 50mm f/1.8G",
                                         "FE 24-105mm F4 G OSS",    "FE 85mm F1.8",
                                         "XF23mmF2 R WR",           "XF56mmF1.2 R",
                                         "M.12-40mm F2.8",          "LEICA DG 12-60/F2.8-4.0",
                                         "RF100-500mm F4.5-7.1 L IS USM", ""};
    static const char *const labels[] = {"", "", "", "", "", "red", "yellow", "green", "blue", "purple"};
    static const char *const words[] = {
        "dog",    "cat",     "beach",  "mountain", "city",   "portrait", "sunset", "forest",
        "river",  "bridge",  "family", "wedding",  "winter", "summer",   "autumn", "spring",
        "bird",   "flower",  "car",    "train",    "night",  "street",   "lake",   "snow",
        "market", "concert", "garden", "harbour",  "desert", "castle",   "church", "museum"};
    constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));
    static const double apertures[] = {1.4, 1.8, 2.0, 2.8, 4.0, 5.6, 8.0, 11.0, 16.0};
    static const double exposures[] = {1.0 / 4000, 1.0 / 1000, 1.0 / 250, 1.0 / 125, 1.0 / 60, 1.0 / 15, 0.5, 2.0};
    static const int isos[] = {64, 100, 200, 400, 800, 1600, 3200, 6400, 12800};
    static const double focals[] = {14, 24, 35, 50, 70, 85, 105, 200, 400};

    CatalogFiller fill(path);
    if (!fill.ok()) {
        result.error = fill.error();
        return result;
    }

    // Keyword tree: top-level themes with children, twenty a hundred photos.
    const int keywordTotal = qMax(wordCount, photoCount / 5);
    QList<qint64> keywordIds;
    keywordIds.reserve(keywordTotal);
    for (int i = 0; i < keywordTotal; ++i) {
        const QString base = QString::fromLatin1(words[i % wordCount]);
        const qint64 parent = i < wordCount ? 0 : keywordIds[below(qMin(int(keywordIds.size()), 4 * wordCount))];
        const QString name = i < wordCount ? base : base + QLatin1Char(' ') + QString::number(i);
        const QString synonyms = i % 7 == 0 ? base + QStringLiteral("gy\n") + base + QLatin1Char('s') : QString();
        keywordIds.append(fill.keyword(name, parent, synonyms));
    }
    result.keywords = keywordTotal;
    result.topKeyword = keywordIds.value(0);

    // Folders: /photos/<year>/<year-month-day> with a few hundred photos each.
    result.rootFolder = fill.folder(QStringLiteral("/photos"));
    result.folders = 1;
    const int perFolder = qMax(photosPerFolder, 1);
    QHash<int, qint64> yearFolders;
    qint64 currentFolder = 0;
    qint64 session = 0;
    const qint64 firstDay = wallClockMs(2015, 1, 1, 0) / 86400000;
    const qint64 daySpan = 3650;
    qint64 day = firstDay;
    int stackNumber = 0;
    qint64 lastMaster = 0;
    QList<qint64> photoIds;
    photoIds.reserve(photoCount);

    const QString insert = QStringLiteral(
        "INSERT INTO photos(folder_id, file_name, file_size, file_modified, fingerprint, file_type, is_raw, "
        "width, height, orientation, capture_time, import_time, edit_time, camera_make, camera_model, lens, "
        "focal_length, aperture, exposure_time, iso, has_gps, gps_lat, gps_lon, rating, flag, label, title, "
        "caption, copyright, creator, has_adjustments, master_id, copy_name, stack_id, stack_position, "
        "missing, import_session) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

    int burstLeft = 0;
    int burstPosition = 0;
    for (int i = 0; i < photoCount; ++i) {
        if (i % perFolder == 0) {
            day = firstDay + qint64(i) * daySpan / qMax(photoCount, 1);
            const QDate date = QDate(1970, 1, 1).addDays(day);
            qint64 &yearFolder = yearFolders[date.year()];
            if (!yearFolder) {
                yearFolder = fill.folder(QStringLiteral("/photos/%1").arg(date.year()), result.rootFolder);
                ++result.folders;
            }
            currentFolder = fill.folder(QStringLiteral("/photos/%1/%2-%3")
                                            .arg(date.year())
                                            .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
                                            .arg(i / perFolder),
                                        yearFolder);
            ++result.folders;
            session = fill.exec(QStringLiteral("INSERT INTO import_sessions(started) VALUES(?)"),
                                {day * 86400000 + 30 * 86400000LL});
        }
        const int camera = below(12);
        const bool raw = below(10) < 6;
        const bool portrait = below(4) == 0;
        const bool square = below(100) == 0;
        const int width = square ? 4000 : portrait ? 4000 : 6000;
        const int height = square ? 4000 : portrait ? 6000 : 4000;
        const qint64 capture = below(100) == 0
            ? qint64(0)
            : day * 86400000 + qint64(i % perFolder) * 60000 + qint64(below(60000));
        const qint64 imported = (day + 30) * 86400000;
        const bool edited = below(10) < 3;
        const int r = below(100);
        const int rating = r < 50 ? 0 : r < 60 ? 1 : r < 70 ? 2 : r < 85 ? 3 : r < 95 ? 4 : 5;
        const int f = below(100);
        const int flag = f < 10 ? 1 : f < 15 ? -1 : 0;

        // Bursts become stacks; about one photo in twenty is stacked.
        qint64 stackId = 0;
        int stackPosition = 0;
        if (burstLeft == 0 && below(100) < 2) {
            burstLeft = 2 + below(4);
            burstPosition = 0;
            ++stackNumber;
        }
        if (burstLeft > 0) {
            stackId = stackNumber;
            stackPosition = burstPosition++;
            --burstLeft;
        }
        // About one photo in a hundred is a virtual copy of the master before it.
        const bool copy = lastMaster != 0 && stackId == 0 && below(100) == 0;

        const QString type = raw ? QStringLiteral("CR3") : QStringLiteral("JPG");
        const QString fileName = QStringLiteral("IMG_%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(type);
        const qint64 id = fill.exec(
            insert,
            {currentFolder, fileName, 20000000 + below(10000000), imported, QString::number(next(), 16), type,
             raw ? 1 : 0, width, height, portrait ? 6 : 1,
             capture ? QVariant(capture) : QVariant(), imported,
             edited ? QVariant(imported + qint64(below(1000)) * 86400000) : QVariant(),
             QString::fromLatin1(makes[camera / 2]), QString::fromLatin1(models[camera]),
             QString::fromLatin1(lenses[below(12)]), focals[below(9)], apertures[below(9)], exposures[below(8)],
             isos[below(9)], below(10) < 3 ? 1 : 0, 48.0 + below(1000) / 100.0, 2.0 + below(1000) / 100.0,
             rating, flag, QString::fromLatin1(labels[below(10)]),
             below(20) == 0 ? QStringLiteral("Title %1").arg(i) : QString(QLatin1String("")),
             below(20) == 0 ? QStringLiteral("A %1 by the %2").arg(QLatin1String(words[below(wordCount)]),
                                                                     QLatin1String(words[below(wordCount)]))
                            : QString(QLatin1String("")),
             QStringLiteral("(c) Studio"), QStringLiteral("A. Photographer"), edited ? 1 : 0,
             copy ? lastMaster : 0, copy ? QStringLiteral("Copy 1") : QString(QLatin1String("")), stackId,
             stackPosition, below(200) == 0 ? 1 : 0, session});
        if (!id)
            break;
        if (!copy)
            lastMaster = id;
        photoIds.append(id);

        // About two keywords a photo.
        const int tags = below(5);
        qint64 tagged[4] = {0, 0, 0, 0};
        for (int t = 0; t < tags; ++t) {
            const qint64 keyword = keywordIds[below(int(keywordIds.size()))];
            if (std::find(std::begin(tagged), std::end(tagged), keyword) != std::end(tagged))
                continue;
            tagged[t] = keyword;
            fill.tag(id, keyword);
            ++result.keywordAssignments;
        }
    }
    result.photos = int(photoIds.size());
    result.stacks = stackNumber;

    // Collections: a set of yearly collections with a smart collection inside,
    // more collections at the top, and the Quick Collection.
    result.collectionSet = fill.collection(QStringLiteral("Best of"), 0);
    for (int c = 0; c < 20 && !photoIds.isEmpty(); ++c) {
        const qint64 collection =
            fill.collection(QStringLiteral("Story %1").arg(c), 1, c < 5 ? result.collectionSet : 0);
        if (c == 0)
            result.regularCollection = collection;
        for (int p = 0; p < 200; ++p)
            fill.collect(collection, photoIds[(qint64(c) * 7919 + qint64(p) * 104729) % photoIds.size()], p);
    }
    catalog::RuleGroup best;
    best.addRule(catalog::FilterField::Rating, catalog::FilterOp::GreaterOrEqual, 4);
    best.addRule(catalog::FilterField::Flag, catalog::FilterOp::Equals, QStringLiteral("pick"));
    result.smartCollection = fill.smartCollection(QStringLiteral("Picked favourites"), best, result.collectionSet);
    catalog::RuleGroup recent;
    recent.addRule(catalog::FilterField::CaptureDate, catalog::FilterOp::GreaterOrEqual, QStringLiteral("2023"));
    recent.addRule(catalog::FilterField::AnyText, catalog::FilterOp::Contains, QStringLiteral("beach"));
    fill.smartCollection(QStringLiteral("Recent beaches"), recent);
    catalog::RuleGroup wide;
    wide.match = catalog::MatchMode::Any;
    wide.addRule(catalog::FilterField::FocalLength, catalog::FilterOp::LessOrEqual, 24);
    wide.addRule(catalog::FilterField::Aspect, catalog::FilterOp::Equals, QStringLiteral("landscape"));
    fill.smartCollection(QStringLiteral("Wide"), wide);
    result.quickCollection = fill.quickCollection();
    for (int p = 0; p < 100 && !photoIds.isEmpty(); ++p)
        fill.collect(result.quickCollection, photoIds[(qint64(p) * 4099) % photoIds.size()], p);

    result.ok = fill.ok();
    result.error = fill.error();
    return result;
}

} // namespace pk::test
