// Opening, closing and maintaining a catalog file: the format checks, the
// connection and its pragmas, clean-close bookkeeping, integrity check,
// backup, optimisation, the catalog's own settings and the query helpers.
#include "catalog/catalog.h"

#include "catalog/catalog_p.h"
#include "catalog/parallelreads_p.h"
#include "catalog/undostack.h"
#include "catalog/writerlocks.h"
#include "platform/fileaccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

#include <atomic>

namespace pk::catalog {

namespace {

std::atomic<quint64> connectionCounter{0};

const QByteArray &sqliteHeader()
{
    static const QByteArray header("SQLite format 3\0", 16);
    return header;
}

// SQLite's primary result codes for a file whose content is not a valid
// database (a damaged page, a file overwritten by something else).
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

QString damageMessage()
{
    return Catalog::tr("The catalog is damaged. Restore a backup or check its integrity.");
}

// An address that opens the file as immutable: SQLite then reads it without
// its "-wal" and "-shm" companions, which a read-only folder cannot hold.
QString immutableAddress(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
           + QLatin1String("?mode=ro&immutable=1");
}

} // namespace

CatalogPrivate::CatalogPrivate(Catalog *owner)
    : q(owner)
{
}

CatalogPrivate::~CatalogPrivate() = default;

Catalog::Catalog()
    : d(std::make_unique<CatalogPrivate>(this))
{
    qRegisterMetaType<PhotoIds>("pk::catalog::PhotoIds");
    qRegisterMetaType<ChangeFlags>("pk::catalog::ChangeFlags");
    qRegisterMetaType<CollectionId>("pk::catalog::CollectionId");
    d->undoStack = new UndoStack(this);
    CatalogPrivate *priv = d.get();
    d->undoStack->setApplyFunction(
        [priv](const Command &command, bool undo) { return priv->applyCommand(command, undo); });
}

Catalog::~Catalog()
{
    d->close();
}

std::unique_ptr<Catalog> Catalog::create(const QString &path, QString *error)
{
    std::unique_ptr<Catalog> catalog(new Catalog);
    if (catalog->d->open(path, OpenMode::Create, error))
        return catalog;
    const bool madeFile = catalog->d->connectionOpen;
    const QString file = catalog->d->path;
    catalog.reset();
    if (madeFile) {
        QFile::remove(file);
        QFile::remove(file + QLatin1String("-wal"));
        QFile::remove(file + QLatin1String("-shm"));
    }
    return nullptr;
}

std::unique_ptr<Catalog> Catalog::open(const QString &path, QString *error)
{
    std::unique_ptr<Catalog> catalog(new Catalog);
    if (catalog->d->open(path, OpenMode::Open, error))
        return catalog;
    // A failed open writes nothing into the file when it closes.
    catalog->d->catalogId.clear();
    return nullptr;
}

std::unique_ptr<Catalog> Catalog::openSecondary(const QString &path, QString *error)
{
    std::unique_ptr<Catalog> catalog(new Catalog);
    if (catalog->d->open(path, OpenMode::Secondary, error))
        return catalog;
    return nullptr;
}

std::unique_ptr<Catalog> Catalog::openReadOnly(const QString &path, QString *error)
{
    std::unique_ptr<Catalog> catalog(new Catalog);
    if (catalog->d->open(path, OpenMode::ReadOnly, error))
        return catalog;
    return nullptr;
}

bool CatalogPrivate::open(const QString &givenPath, OpenMode mode, QString *error)
{
    path = QFileInfo(givenPath).absoluteFilePath();
    readOnly = mode == OpenMode::ReadOnly;
    secondary = mode == OpenMode::Secondary;
    const QString nativePath = QDir::toNativeSeparators(path);

    auto fail = [&](const QString &message) {
        lastError = message;
        if (error)
            *error = message;
        return false;
    };
    const QString notACatalog =
        Catalog::tr("\"%1\" is not a Orlenta catalog, or it is damaged.").arg(nativePath);

    if (mode == OpenMode::Create) {
        if (QFileInfo::exists(path))
            return fail(Catalog::tr("A file named \"%1\" already exists.").arg(nativePath));
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            return fail(Catalog::tr("The folder \"%1\" could not be created.")
                            .arg(QDir::toNativeSeparators(folder)));
    } else {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            return fail(Catalog::tr("The catalog \"%1\" was not found.").arg(nativePath));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(Catalog::tr("The catalog \"%1\" could not be read: %2")
                            .arg(nativePath, file.errorString()));
        if (file.read(16) != sqliteHeader())
            return fail(notACatalog);
    }

    // SQLite keeps its write-ahead log and shared-memory files beside the
    // catalog, so a folder that cannot be written (a read-only mount, a
    // folder without write permission) allows reading only, and only when
    // no log is left there: the file is then read as immutable.
    const QString folder = QFileInfo(path).absolutePath();
    bool immutable = false;
    if (mode != OpenMode::Create && !platform::isFolderWritable(folder)) {
        if (!readOnly)
            return fail(Catalog::tr("The catalog \"%1\" cannot be opened for changes because its "
                                    "folder \"%2\" cannot be written. It can be opened read-only.")
                            .arg(nativePath, QDir::toNativeSeparators(folder)));
        immutable = !QFileInfo::exists(path + QLatin1String("-wal"));
    }

    connectionName = QStringLiteral("pkcat-%1-%2")
                         .arg(connectionCounter.fetch_add(1))
                         .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid() || !db.driver())
        return fail(Catalog::tr("The SQLite database driver is not available."));
    db.setDatabaseName(immutable ? immutableAddress(path) : path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (readOnly)
        options += QLatin1String(";QSQLITE_OPEN_READONLY");
    if (immutable)
        options += QLatin1String(";QSQLITE_OPEN_URI");
    db.setConnectOptions(options);
    if (!db.open())
        return fail(Catalog::tr("The catalog could not be opened: %1").arg(db.lastError().text()));
    connectionOpen = true;

    if (mode == OpenMode::Create) {
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return fail(Catalog::tr("The catalog could not be created: %1").arg(lastError));
    } else {
        QSqlQuery query = newQuery();
        if (!runQuery(query, QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"))
            || !nextRow(query))
            return fail(notACatalog);
        bool numeric = false;
        schemaVersion = query.value(0).toString().toInt(&numeric);
        query.finish();
        if (!numeric || schemaVersion < 100)
            return fail(notACatalog);
        if (schemaVersion >= 200 && !readOnly)
            return fail(Catalog::tr("This catalog was made by a newer version of Orlenta (catalog "
                                    "format %1.%2; this version writes %3.%4). It can be opened "
                                    "read-only, or update Orlenta to edit it.")
                            .arg(schemaVersion / 100)
                            .arg(schemaVersion % 100)
                            .arg(kCatalogFormat / 100)
                            .arg(kCatalogFormat % 100));
        const qint64 pageCount = queryValue(QStringLiteral("PRAGMA page_count"), {}, 0).toLongLong();
        const qint64 pageSize = queryValue(QStringLiteral("PRAGMA page_size"), {}, 0).toLongLong();
        const QFileInfo wal(path + QLatin1String("-wal"));
        if ((!wal.exists() || wal.size() == 0) && QFileInfo(path).size() < pageSize * pageCount)
            return fail(notACatalog);
        if (!readOnly && !secondary)
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }

    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    exec(QStringLiteral("PRAGMA cache_size=-65536"));

    QStringList staleWriters;
    if (mode == OpenMode::Create) {
        if (!createSchema())
            return fail(Catalog::tr("The catalog could not be created: %1").arg(lastError));
        if (!registerWriter(&staleWriters))
            return fail(Catalog::tr("The catalog cannot be written: %1").arg(lastError));
    } else if (mode == OpenMode::Open) {
        if (!registerWriter(&staleWriters))
            return fail(Catalog::tr("The catalog cannot be written: %1").arg(lastError));
        if (uncleanShutdown) {
            QString details;
            if (!checkIntegrity(&details))
                return fail(Catalog::tr("The catalog \"%1\" was not closed properly and is damaged "
                                        "(%2). Restore a backup, or open it read-only to recover "
                                        "what it holds.")
                                .arg(nativePath, details));
        }
        if (schemaVersion < kCatalogFormat && !migrate(schemaVersion))
            return fail(Catalog::tr("The catalog could not be updated to the current format: %1")
                            .arg(lastError));
    }

    catalogId = meta(QStringLiteral("catalog_id"));
    textIndex = queryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                          "AND name IN ('photos_text', 'keywords_text')"),
                           {}, 0)
                    .toInt()
                == 2;
    captureIndexCoversFolders =
        queryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                  "AND name = 'photos_capture' AND sql LIKE '%folder_id%stack_id%stack_position%'"),
                   {}, 0)
            .toInt()
        == 1;
    quickCollectionId =
        queryValue(QStringLiteral("SELECT id FROM collections WHERE kind = ?"), {3}, 0).toLongLong();
    if (catalogId.isEmpty())
        return fail(notACatalog);

    if (mode == OpenMode::Create || mode == OpenMode::Open) {
        // Rows written by a connection that does not keep the text indexes
        // (another program, a plain SQLite connection) are taken in now; a
        // failure leaves them listed, where searches still find them.
        if (textIndex && exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            if (!refreshTextIndexes() || !exec(QStringLiteral("COMMIT")))
                exec(QStringLiteral("ROLLBACK"));
        }
        if (!setMeta(QStringLiteral("clean_shutdown"), QStringLiteral("0")))
            return fail(Catalog::tr("The catalog cannot be written: %1").arg(lastError));
        // The writers that never closed have been answered for: the file
        // passed its check and is marked open again.
        writerlocks::remove(staleWriters);
    }
    lastError.clear();
    return true;
}

bool CatalogPrivate::registerWriter(QStringList *stale)
{
    // Deciding and taking the lock inside one write transaction orders this
    // against every other writer's open and close: a close either sees this
    // lock and leaves the mark "0", or has stored "1" before it is read.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const writerlocks::Survey others = writerlocks::survey(path, QString());
    // A lock file left behind is a writer that ended without closing. A "0"
    // with no writer running is one that left no lock file (or whose lock
    // file is gone).
    uncleanShutdown = !others.stale.isEmpty()
                      || (others.running == 0
                          && meta(QStringLiteral("clean_shutdown")) == QLatin1String("0"));
    QString lockError;
    writerLock = writerlocks::create(path, &lockError);
    if (writerLock.isEmpty()) {
        exec(QStringLiteral("ROLLBACK"));
        lastError = lockError;
        return false;
    }
    if (!exec(QStringLiteral("COMMIT"))) {
        const QString kept = lastError;
        exec(QStringLiteral("ROLLBACK"));
        lastError = kept;
        return false;
    }
    *stale = others.stale;
    return true;
}

void CatalogPrivate::unregisterWriter()
{
    if (writerLock.isEmpty())
        return;
    bool last = false;
    // A damaged file keeps its "0", so that its next open checks it.
    if (!damaged && !catalogId.isEmpty() && exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // Lock files left by writers that never closed count too: their
        // check is still owed to the next open.
        last = writerlocks::survey(path, writerLock).empty()
               && setMeta(QStringLiteral("clean_shutdown"), QStringLiteral("1"));
        writerlocks::remove({writerLock});
        if (!exec(QStringLiteral("COMMIT"))) {
            exec(QStringLiteral("ROLLBACK"));
            last = false;
        }
    }
    writerlocks::remove({writerLock});
    writerLock.clear();
    if (last)
        exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void CatalogPrivate::close()
{
    if (connectionName.isEmpty())
        return;
    batch.reset();
    readers.reset();
    if (connectionOpen) {
        unregisterWriter();
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
    connectionOpen = false;
}

QString Catalog::path() const
{
    return d->path;
}

QString Catalog::catalogId() const
{
    return d->catalogId;
}

QString Catalog::lastError() const
{
    return d->lastError;
}

bool Catalog::isReadOnly() const
{
    return d->readOnly;
}

UndoStack *Catalog::undoStack() const
{
    return d->undoStack;
}

bool Catalog::wasUncleanShutdown() const
{
    return d->uncleanShutdown;
}

bool Catalog::isDamaged() const
{
    return d->damaged;
}

bool Catalog::setWaitsForDisk(bool wait)
{
    return d->exec(wait ? QStringLiteral("PRAGMA synchronous=NORMAL") : QStringLiteral("PRAGMA synchronous=OFF"));
}

bool Catalog::waitsForDisk() const
{
    // 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA.
    return d->queryValue(QStringLiteral("PRAGMA synchronous"), {}, 0).toInt() > 0;
}

QString Catalog::previewsFolder() const
{
    const QFileInfo info(d->path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
           + QLatin1String(" Previews");
}

bool Catalog::checkIntegrity(QString *details)
{
    return d->checkIntegrity(details);
}

bool CatalogPrivate::checkIntegrity(QString *details)
{
    QStringList problems;
    QSqlQuery query = newQuery();
    if (!runQuery(query, QStringLiteral("PRAGMA integrity_check"))) {
        problems.append(lastError);
    } else {
        while (nextRow(query)) {
            const QString row = query.value(0).toString();
            if (row != QLatin1String("ok"))
                problems.append(row);
        }
    }
    query.finish();
    if (problems.isEmpty()) {
        if (!runQuery(query, QStringLiteral("PRAGMA foreign_key_check"))) {
            problems.append(lastError);
        } else {
            int broken = 0;
            while (nextRow(query))
                ++broken;
            if (broken > 0)
                problems.append(Catalog::tr("%n broken reference(s)", nullptr, broken));
        }
        query.finish();
    }
    const QString joined = problems.join(QLatin1String("; "));
    if (details)
        *details = joined;
    if (!problems.isEmpty()) {
        lastError = joined;
        return false;
    }
    return true;
}

QString Catalog::backup(const QString &folder)
{
    if (!d->openWrites.empty()) {
        d->lastError = tr("The catalog cannot be backed up while a batch of changes is open.");
        return QString();
    }
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        d->lastError = tr("The backup folder \"%1\" could not be created.")
                           .arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    const QFileInfo info(d->path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    // The copy is written under a part name and renamed only once complete,
    // so a backup cut short (killed, out of space) never leaves a broken file
    // under a backup's name. A name counts as taken when either form exists.
    const QLatin1String partSuffix(".pkpart");
    auto targetFor = [&](int n) {
        const QString name = n < 2 ? QStringLiteral("%1 %2.%3").arg(base, stamp, suffix)
                                   : QStringLiteral("%1 %2 (%3).%4").arg(base, stamp).arg(n).arg(suffix);
        return QFileInfo(dir.absoluteFilePath(name)).absoluteFilePath();
    };
    QString target = targetFor(1);
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + partSuffix); ++n)
        target = targetFor(n);
    const QString part = target + partSuffix;
    // The part name is bound, never spliced into the SQL text, so no folder
    // or file name can change what the statement does.
    if (d->exec(QStringLiteral("VACUUM INTO ?"), {QDir::toNativeSeparators(part)})) {
        // On the disk before it takes its name; QFile::rename never replaces
        // an existing file, so a name taken since the check above is kept.
        if (platform::syncFile(part) && QFile::rename(part, target))
            return target;
        d->lastError = tr("The backup \"%1\" could not be completed.")
                           .arg(QDir::toNativeSeparators(target));
    }
    const QString kept = d->lastError;
    QFile::remove(part);
    d->lastError = kept;
    return QString();
}

bool Catalog::optimise()
{
    if (d->readOnly) {
        d->lastError = tr("The catalog is open read-only.");
        return false;
    }
    if (d->refuseWhenDamaged())
        return false;
    if (!d->openWrites.empty()) {
        d->lastError = tr("The catalog cannot be optimised while a batch of changes is open.");
        return false;
    }
    if (!d->exec(QStringLiteral("VACUUM")))
        return false;
    return d->exec(QStringLiteral("ANALYZE"));
}

bool Catalog::setSetting(const QString &key, const QVariant &value)
{
    if (d->readOnly) {
        d->lastError = tr("The catalog is open read-only.");
        return false;
    }
    if (d->refuseWhenDamaged())
        return false;
    const QJsonArray wrapped{QJsonValue::fromVariant(value)};
    const QString text = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
    return d->exec(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {key, text});
}

QVariant Catalog::setting(const QString &key, const QVariant &defaultValue) const
{
    QSqlQuery query = d->newQuery();
    if (!d->runQuery(query, QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key})
        || !d->nextRow(query))
        return defaultValue;
    const QJsonDocument document = QJsonDocument::fromJson(query.value(0).toString().toUtf8());
    if (!document.isArray() || document.array().isEmpty())
        return defaultValue;
    return document.array().at(0).toVariant();
}

QString CatalogPrivate::meta(const QString &key) const
{
    return queryValue(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key}, QString())
        .toString();
}

bool CatalogPrivate::setMeta(const QString &key, const QString &value)
{
    return exec(QStringLiteral("INSERT INTO meta(key, value) VALUES(?, ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {key, emptyIfNull(value)});
}

QStringList CatalogPrivate::tableColumns(const QString &table) const
{
    const auto cached = columnCache.constFind(table);
    if (cached != columnCache.cend())
        return cached.value();
    QStringList columns;
    QSqlQuery query = newQuery();
    // The table name comes from the catalog's own code, never from input.
    if (runQuery(query, QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        while (nextRow(query))
            columns.append(query.value(1).toString());
    }
    columnCache.insert(table, columns);
    return columns;
}

QSqlQuery CatalogPrivate::newQuery() const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    return query;
}

void CatalogPrivate::setSqlError(const QSqlQuery &query) const
{
    noteSqlError(query.lastError());
}

void CatalogPrivate::noteSqlError(const QSqlError &error) const
{
    // The driver gives SQLite's result code as decimal text; only its low
    // byte, the primary code, matters here.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric || (code != kSqliteCorrupt && code != kSqliteNotADatabase)) {
        lastError = error.text();
        return;
    }
    noteDamage();
}

void CatalogPrivate::noteDamage() const
{
    lastError = damageMessage();
    if (damaged)
        return;
    damaged = true;
    // Queued: the statement that found the damage is still unwinding, and a
    // listener that checks the file must not run inside it.
    Catalog *catalog = q;
    QMetaObject::invokeMethod(
        catalog, [catalog, message = lastError] { Q_EMIT catalog->damageFound(message); },
        Qt::QueuedConnection);
}

bool CatalogPrivate::nextRow(QSqlQuery &query) const
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        noteSqlError(query.lastError());
    return false;
}

bool CatalogPrivate::refuseWhenDamaged() const
{
    if (!damaged)
        return false;
    lastError = damageMessage();
    return true;
}

bool CatalogPrivate::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = newQuery();
    if (values.isEmpty()) {
        if (!query.exec(sql)) {
            setSqlError(query);
            return false;
        }
        return true;
    }
    return runQuery(query, sql, values);
}

bool CatalogPrivate::runQuery(QSqlQuery &query, const QString &sql, const QVariantList &values) const
{
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        setSqlError(query);
        return false;
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    return execQuery(query);
}

bool CatalogPrivate::execQuery(QSqlQuery &query) const
{
    if (!query.exec()) {
        setSqlError(query);
        return false;
    }
    return true;
}

QList<qint64> CatalogPrivate::queryIds(const QString &sql, const QVariantList &values) const
{
    QList<qint64> ids;
    QSqlQuery query = newQuery();
    if (!runQuery(query, sql, values))
        return ids;
    while (nextRow(query))
        ids.append(query.value(0).toLongLong());
    return ids;
}

QVariant CatalogPrivate::queryValue(const QString &sql, const QVariantList &values,
                                    const QVariant &defaultValue) const
{
    QSqlQuery query = newQuery();
    if (!runQuery(query, sql, values) || !nextRow(query))
        return defaultValue;
    const QVariant value = query.value(0);
    return value.isNull() ? defaultValue : value;
}

} // namespace pk::catalog
