// The private half of the catalog: the connection state, the Write
// transaction with its captured row changes, and the query helpers that every
// catalog area shares. Included only by catalog code.
#pragma once

#include "catalog/catalog.h"
#include "catalog/helpers.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace pk::catalog {

class ReaderPool;
class Write;

// The format this version creates and migrates older files to (schema.cpp).
constexpr int kCatalogFormat = 103;

// The trees of a catalog: tables whose rows name their parent in parent_id.
enum class Tree { Collections, Keywords, Folders };

// "WITH RECURSIVE sub(id) AS (...) ": the row whose id is bound first and every
// row below it in the tree. The statement that follows reads the ids from sub.
QString subtreeWith(Tree tree);

// Rows of one table captured by one kind of change, sharing one column list.
struct RowChange
{
    enum Kind { Insert = 0, Delete = 1, Update = 2 };

    int kind = Insert;
    QString table;
    // Insert and Delete: every column of the table; Update: the updated ones.
    QStringList columns;
    QStringList keyColumns;
    QList<QVariantList> keys;
    QList<QVariantList> before;
    QList<QVariantList> after;
};

// One undoable step: the captured row changes and the change summary from
// which the signals are derived.
struct Command
{
    QString text;
    QList<RowChange> changes;
    PhotoIds added;
    PhotoIds removed;
    PhotoIds changed;
    ChangeFlags what;
    bool foldersChanged = false;
    bool collectionsChanged = false;
    bool keywordsChanged = false;
    QList<CollectionId> contentChanged;

    // Unites another summary into this one (ids appended when new, flags or-ed).
    void mergeSummary(const Command &other);
    // A copy of the summary fields only.
    Command summary() const;
};

// An open transaction on one connection: BEGIN IMMEDIATE when outermost, a
// savepoint when nested. Commit hands the changes to the enclosing Write, or
// (outermost) to the undo stack and the signals. Destroyed uncommitted, it
// rolls back its own work and keeps lastError. Writes end in reverse order.
class Write : public Command
{
public:
    Write(CatalogPrivate *d, const QString &undoText);
    ~Write();
    Write(const Write &) = delete;
    Write &operator=(const Write &) = delete;

    bool commit();

    CatalogPrivate *d = nullptr;
    bool active = false;
    bool committed = false;
    int depth = 0;
};

// How a replay of a Command ended: applied, refused before it started (the
// history stays), or failed while running (the history is dropped).
enum class ApplyResult { Applied, Refused, Failed };

// The state of one Catalog's connection and the operations that every
// catalog area shares. Owned by its Catalog and used only on its thread; a
// failing helper leaves the SQL error text in lastError and returns false,
// an empty list or the given default.
class CatalogPrivate
{
public:
    explicit CatalogPrivate(Catalog *q);
    ~CatalogPrivate();
    // The private half of a catalog, for the catalog's own code.
    static CatalogPrivate *get(Catalog *catalog) { return catalog->d.get(); }
    static const CatalogPrivate *get(const Catalog *catalog) { return catalog->d.get(); }

    Catalog *q = nullptr;
    QString connectionName;
    QString path;
    QString catalogId;
    int schemaVersion = 0;
    // The file has the trigram indexes of the searched photo and keyword
    // text (format 102 on; a file of an older format opened without
    // migration has none, and its text rules read the tables alone).
    bool textIndex = false;
    // The capture-time index carries the folder and stack columns (format
    // 103 on), so that a large folder tree is listed from it alone.
    bool captureIndexCoversFolders = false;
    bool readOnly = false;
    bool secondary = false;
    bool uncleanShutdown = false;
    bool connectionOpen = false;
    mutable QString lastError;
    UndoStack *undoStack = nullptr;
    std::vector<Write *> openWrites;
    std::unique_ptr<Write> batch;
    qint64 quickCollectionId = 0;
    mutable QHash<QString, QStringList> columnCache;
    // The connection handle, kept to avoid a registry lookup per statement.
    QSqlDatabase db;
    // The reader threads that count independent reads at once
    // (parallelreads_p.h), made at the first such read, ended at close.
    mutable std::unique_ptr<ReaderPool> readers;
    // This connection's writer lock file (writerlocks.h); empty when none.
    QString writerLock;
    // Set once a statement reported a damaged file: writes are refused from
    // then on and the close leaves the file marked as not closed properly.
    mutable bool damaged = false;

    // Life of the connection.
    bool open(const QString &path, OpenMode mode, QString *error);
    void close();
    bool checkIntegrity(QString *details);
    // Counts this connection among the writers and decides uncleanShutdown
    // (stale holds the lock files of writers that never closed); false with
    // lastError when the lock cannot be taken or written.
    bool registerWriter(QStringList *stale);
    // Stores the clean mark when this is the last writer, then drops the lock.
    void unregisterWriter();
    QString meta(const QString &key) const;
    bool setMeta(const QString &key, const QString &value);
    QStringList tableColumns(const QString &table) const;

    // Schema creation and migration.
    bool createSchema();
    bool migrate(int from);
    // Inside an open transaction: brings the text indexes up to date with
    // the rows listed stale since the last time (textindex.cpp). True when
    // the catalog has none; false with lastError when a statement failed,
    // after which the transaction is to be rolled back.
    bool refreshTextIndexes();

    // Query helpers: every value bound by position.
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    bool runQuery(QSqlQuery &query, const QString &sql, const QVariantList &values = {}) const;
    bool execQuery(QSqlQuery &query) const;
    QList<qint64> queryIds(const QString &sql, const QVariantList &values = {}) const;
    QVariant queryValue(const QString &sql, const QVariantList &values,
                        const QVariant &defaultValue = QVariant()) const;
    QSqlQuery newQuery() const;
    void setSqlError(const QSqlQuery &query) const;
    // Steps to the next row; false at the end or on an error, which is
    // noted like a failed statement (a damaged file is found while stepping
    // as often as while executing).
    bool nextRow(QSqlQuery &query) const;
    // Notes a statement's error: a damaged file (SQLITE_CORRUPT or
    // SQLITE_NOTADB) marks the catalog damaged; lastError gets the text.
    void noteSqlError(const QSqlError &error) const;
    // Marks the catalog damaged as a damaged file found by a statement
    // does: lastError gets the damage message, damageFound is queued once.
    void noteDamage() const;
    // Refuses a write on a damaged catalog, with the damage message.
    bool refuseWhenDamaged() const;

    // Capture operations: change rows and record them into w.
    bool captureInsert(Write &w, const QString &table, const QVariantMap &values,
                       qint64 *newId = nullptr);
    bool insertRows(Write &w, const QString &table, const QList<QVariantList> &rows);
    bool captureDelete(Write &w, const QString &table, const QString &where,
                       const QVariantList &values = {});
    bool recordUpdate(Write &w, const QString &table, const QStringList &columns,
                      const QList<QVariantList> &keys, const QList<QVariantList> &before,
                      const QList<QVariantList> &after);
    bool applyRowChange(const RowChange &change, bool undo);
    ApplyResult applyCommand(const Command &command, bool undo);
    void notify(Command summary, bool undo);

    // Photo rows.
    QList<PhotoRecord> selectPhotos(const QString &condition, const QVariantList &binds) const;
    using RowChangeFunction =
        std::function<void(PhotoId id, const QVariantList &current, QVariantList &next)>;
    bool updatePhotoColumns(Write &w, const PhotoIds &ids, const QStringList &columns,
                            const RowChangeFunction &change, PhotoIds *changed = nullptr);
    bool markMetadataDirty(Write &w, const PhotoIds &ids);
    bool setPhotoColumn(const PhotoIds &ids, const QString &column, const QVariant &value,
                        const QString &undoText);

    // The row itself first, then every row below it in the tree.
    QList<qint64> subtree(Tree tree, qint64 id) const;

    // Folders.
    qint64 findOrCreateFolderRow(const QString &path);

    // Stacks: renumbers the given stacks without gaps, ending those left
    // with fewer than two members; runs inside w.
    bool restack(Write &w, const QList<qint64> &stackIds, QList<qint64> *renumbered);
};

// Takes photos out of their stacks (wholeStacks: every member of the stacks
// they are in) as one undo step with undoText.
bool clearStacks(CatalogPrivate *d, const QList<qint64> &ids, bool wholeStacks,
                 const QString &undoText);

// Capture and replay building blocks (the key texts are in helpers.h).
QVariantList keyValues(const RowChange &change, const QVariantList &row);

// The shared mapping between PhotoRecord and the photos columns, all three
// read from one table of columns.
const QStringList &photoColumns();
QVariantList photoValues(const PhotoRecord &record, qint64 defaultImportTime);
PhotoRecord readPhotoRecord(const QSqlQuery &query);

} // namespace pk::catalog
