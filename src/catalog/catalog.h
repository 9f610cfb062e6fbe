// The catalog: one SQLite file that records photos, folders, stacks, virtual
// copies and develop data, with undoable writes and change signals.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace pk::catalog {

class CatalogPrivate;
class UndoStack;
// Collections and keywords (collectionrecord.h, keywordrecord.h).
struct CollectionRecord;
struct KeywordRecord;
// Filter column values (filtervalues.h).
struct FilterValue;

// One open connection to a catalog file. Instances come only from create,
// open and openSecondary; destroying one closes the connection (the last
// writer of all processes marks the file cleanly closed and truncates its
// WAL). Each connection open for writing keeps a lock file beside the
// catalog ("<file>-writer-<uuid>") while it is open. A Catalog and its
// connection belong to the thread that created them: every call, including
// destruction, must come from that thread; there are no locks.
//
// Failures: an operation returns false, 0, -1 or an empty value and leaves a
// translated message in lastError (a failing statement leaves the driver's
// text). A refusal is checked before anything is written.
//
// Signals: after each committed outermost write (or undo/redo), synchronously
// on the connection's thread, in this order and each only when it applies:
// photosRemoved, photosAdded, photosChanged (never with a removed id),
// foldersChanged, keywordsChanged, collectionsChanged, then
// collectionContentChanged once per collection. Writes inside a batch signal
// once, at endBatch. Nothing is signalled for a rolled-back write.
class Catalog : public QObject
{
    Q_OBJECT

public:
    ~Catalog() override;

    // A new catalog file at path; refuses an existing path. A failure after
    // SQLite made the file removes it and its "-wal" and "-shm" companions.
    static std::unique_ptr<Catalog> create(const QString &path, QString *error = nullptr);
    // An existing catalog for writing, migrated when older; after an unclean
    // close it is checked for damage first. Refused, naming the folder, when
    // the catalog's folder cannot be written.
    static std::unique_ptr<Catalog> open(const QString &path, QString *error = nullptr);
    // A second connection for a background job: no migration, no clean-close
    // bookkeeping.
    static std::unique_ptr<Catalog> openSecondary(const QString &path, QString *error = nullptr);
    // An existing catalog opened read-only (any format from 100 up); in a
    // folder that cannot be written it is read as an immutable file.
    static std::unique_ptr<Catalog> openReadOnly(const QString &path, QString *error = nullptr);

    QString path() const;
    QString catalogId() const;
    QString lastError() const;
    bool isReadOnly() const;
    UndoStack *undoStack() const;
    // True after an open for writing found that a writer had ended without
    // closing the file (its lock file left behind, or the clean mark "0"
    // with no writer running) and the integrity check passed.
    bool wasUncleanShutdown() const;
    // "<folder>/<complete base name> Previews" beside the catalog file.
    QString previewsFolder() const;
    // True once a statement found the file damaged (see damageFound).
    bool isDamaged() const;
    // Whether this connection's commits and checkpoints wait for the disk
    // (SQLite's synchronous=NORMAL, what every catalog opens with) or not at
    // all (OFF). Only a throw-away catalog, deleted when it closes, may stop
    // waiting: after a crash or power cut its file can be damaged.
    bool setWaitsForDisk(bool wait);
    bool waitsForDisk() const;

    // Maintenance.
    bool checkIntegrity(QString *details = nullptr);
    // A complete copy named "<base> yyyy-MM-dd HHmmss.<suffix>" (" (n)" added
    // when taken) inside folder; the path written, empty on failure. The copy
    // is written as "<name>.pkpart" and renamed when complete, so a backup
    // cut short never leaves a file under a backup's name.
    QString backup(const QString &folder);
    bool optimise();

    // The catalog's own settings (stored as one-element JSON arrays).
    bool setSetting(const QString &key, const QVariant &value);
    QVariant setting(const QString &key, const QVariant &defaultValue = QVariant()) const;

    // Batches: every write until endBatch nests in one transaction and
    // becomes one undo step with one set of signals.
    bool beginBatch(const QString &undoText);
    bool endBatch();
    // Rolls the open batch back: no undo step, no signal. Nothing without one.
    void abortBatch();
    bool isBatchOpen() const;

    // Photo records.
    PhotoRecord photo(PhotoId id) const;
    // In the order of ids, repeats kept; unknown ids skipped.
    QList<PhotoRecord> photos(const PhotoIds &ids) const;
    // Which of the ids name photos, in the order of ids, repeats and unknown
    // ids dropped; reads the ids alone, not the records.
    PhotoIds presentPhotos(const PhotoIds &ids) const;
    // The flag of each id that names a photo, as stored (see flagFromColumn);
    // unknown ids are absent. Reads the flag column alone, in one query per
    // few hundred ids.
    QHash<PhotoId, Flag> photoFlags(const PhotoIds &ids) const;
    int photoCount() const;

    // Adding and rewriting photos: bookkeeping writes, signalled, never undone.
    PhotoIds addPhotos(const QList<PhotoRecord> &records);
    PhotoId addPhoto(const PhotoRecord &record);
    bool updatePhoto(const PhotoRecord &record);
    bool updateFileInfo(PhotoId id, qint64 fileSize, const QDateTime &modified,
                        const QString &fingerprint);
    bool setMetadataDirty(const PhotoIds &ids, bool dirty);
    bool setMissing(const PhotoIds &ids, bool missing);

    // Undoable metadata changes, one step each.
    bool setCaption(const PhotoIds &ids, const QString &text);
    bool setTitle(const PhotoIds &ids, const QString &text);
    bool setCopyright(const PhotoIds &ids, const QString &text);
    bool setCreator(const PhotoIds &ids, const QString &text);
    bool setCaptureTime(const PhotoIds &ids, const QDateTime &time);
    bool setRating(const PhotoIds &ids, int rating);
    bool setFlag(const PhotoIds &ids, int flag);
    bool setLabel(const PhotoIds &ids, const QString &label);
    bool rotatePhotos(const PhotoIds &ids, Turn turn);
    bool shiftCaptureTime(const PhotoIds &ids, qint64 seconds);

    // Develop settings, history and snapshots. The blobs are stored as given.
    bool setDevelopSettings(const QList<qint64> &ids, const QByteArray &settings,
                            const QString &digest, bool hasAdjustments,
                            const QString &stepName);
    QList<HistoryStep> history(PhotoId photo) const;
    bool clearHistory(PhotoId photo);
    QList<SnapshotRecord> snapshots(PhotoId photo) const;
    qint64 createSnapshot(PhotoId photo, const QString &name, const QByteArray &settings);
    bool renameSnapshot(qint64 snapshot, const QString &name);
    bool deleteSnapshot(qint64 snapshot);

    // Folders: absolute POSIX paths, compared case-sensitively. Folder writes
    // are bookkeeping (signalled, not undone), except removeFolder, whose
    // deleted rows are recorded so that it joins the removal of its photos
    // in one undo step when both run in one batch or group.
    QList<FolderRecord> folders() const;
    // The top folders (no parent), in path order.
    QList<FolderRecord> rootFolders() const;
    FolderRecord folder(qint64 id) const;
    // Whether the folder row exists: one indexed look-up, without the photo
    // counts folder() adds.
    bool hasFolder(qint64 id) const;
    qint64 findFolder(const QString &path) const;
    qint64 ensureFolder(const QString &path);
    bool moveFolder(qint64 id, const QString &newPath);
    bool removeFolder(qint64 id);
    bool setFolderMissing(qint64 id, bool missing);

    // Photo locations.
    PhotoId findByPath(const QString &filePath) const;
    PhotoIds findByFingerprint(const QString &fingerprint) const;
    // The same look-ups for many files in a few statements: one id per
    // given path or fingerprint, in the given order; 0 where findByPath
    // finds nothing, or where findByFingerprint's list would be empty (else
    // its first, lowest id). An empty list also when a statement fails, with
    // lastError set.
    PhotoIds findByPaths(const QStringList &filePaths) const;
    PhotoIds findByFingerprints(const QStringList &fingerprints) const;
    bool movePhoto(PhotoId id, qint64 folderId, const QString &fileName);
    // The photos removePhotos takes out for these ids: each existing one and
    // the virtual copies of those that are masters, each once. Empty when
    // none exists, or when a read fails (lastError set).
    PhotoIds photosToRemove(const PhotoIds &ids) const;
    // Removes the photos (a master with its copies) and every row that
    // belongs to them, as one undo step; the files are untouched.
    bool removePhotos(const PhotoIds &ids);
    qint64 beginImportSession();

    // Stacks: photos of one folder under one stack number, in order; the
    // photo at position 0 is the top. Each write is one undo step.
    qint64 stackPhotos(const PhotoIds &ids);
    bool unstack(const PhotoIds &ids);
    bool removeFromStack(const PhotoIds &ids);
    bool setStackTop(PhotoId id);
    // The number of stacks made, -1 on failure.
    int autoStackByCaptureTime(qint64 folderId, int seconds);
    PhotoIds stackMembers(qint64 stackId) const;

    // Virtual copies: rows of their own that share their master's file.
    PhotoId createVirtualCopy(PhotoId id, const QString &name);
    PhotoIds virtualCopiesOf(PhotoId masterId) const;

    // Library queries (the ids in the query's order, and their number).
    PhotoIds query(const Query &query) const;
    int count(const Query &query) const;
    // One page of query's ids: those from `offset` on (0-based), at most
    // `limit` of them (every one when limit is 0), in the query's order, so
    // that a page of a large result is read without reading the rest.
    // Empty, with lastError set, when the query fails.
    PhotoIds queryPage(const Query &query, int offset, int limit) const;

    // Collections: sets, regular and smart collections and the Quick
    // Collection (records in collectionrecord.h). Changing operations check
    // first and write nothing on a refusal; each change is one undo step,
    // except setTargetCollection, which signals but is not undoable.
    QList<CollectionRecord> collections() const;
    CollectionRecord collection(CollectionId id) const;
    QList<CollectionId> collectionsForPhoto(PhotoId photo) const;
    CollectionId quickCollectionId() const;
    // The photos the collection shows in the Library (sets: all below them;
    // smart collections: what their rules select).
    int collectionPhotoCount(CollectionId id) const;
    // The stored target when it is a regular collection or the Quick
    // Collection, else the Quick Collection.
    CollectionId targetCollection() const;
    bool setTargetCollection(CollectionId id);
    CollectionId createCollection(const QString &name, int kind, CollectionId parentId);
    CollectionId createSmartCollection(const QString &name, const RuleGroup &rules,
                                       CollectionId parentId);
    bool renameCollection(CollectionId id, const QString &name);
    bool moveCollection(CollectionId id, CollectionId parentId);
    // Deletes the collection with every collection below it; the photos stay.
    bool deleteCollection(CollectionId id);
    bool setSmartCollectionRules(CollectionId id, const RuleGroup &rules);
    // Appends photos to the custom order; members and unknown ids are skipped.
    bool addToCollection(CollectionId id, const PhotoIds &photos);
    bool removeFromCollection(CollectionId id, const PhotoIds &photos);
    // Moves photos, in the given order, before the first photo at or after
    // `before` that is not moved (0, or none: to the end); positions become
    // 0..n-1.
    bool reorderCollection(CollectionId id, const PhotoIds &photos, PhotoId before);

    // Keywords: a tree of names that never contain "|", with synonyms and an
    // include-on-export switch (records in keywordrecord.h). Changing an
    // assignment marks the photo's metadata dirty.
    QList<KeywordRecord> keywords() const;
    // How many keywords there are, without reading them.
    int keywordCount() const;
    KeywordRecord keyword(qint64 id) const;
    // Names from the top level down joined with "|"; empty for an absent id.
    QString keywordPath(qint64 id) const;
    int keywordPhotoCount(qint64 id, bool withDescendants) const;
    QList<KeywordRecord> keywordsForPhoto(PhotoId photo, bool withAncestors) const;
    // keywordsForPhoto without ancestors for many photos in a few queries:
    // every id with at least one keyword is a key. When ancestors is not
    // null, every keyword above those keywords is added to it by id.
    QHash<PhotoId, QList<KeywordRecord>> keywordsForPhotos(const PhotoIds &photos,
                                                          QHash<qint64, KeywordRecord> *ancestors = nullptr) const;
    // Names and synonyms of the photo's included keywords and their
    // ancestors, each text once (case ignored), sorted ignoring case.
    QStringList exportKeywords(PhotoId photo) const;
    // exportKeywords of many photos in a few queries: every known id with at
    // least one export text is a key; the others are absent.
    QHash<PhotoId, QStringList> exportKeywords(const PhotoIds &photos) const;
    // Keywords whose name or a synonym starts with text (matched literally,
    // ASCII case ignored), most used first, at most limit.
    QList<KeywordRecord> searchKeywords(const QString &text, int limit) const;
    qint64 createKeyword(const QString &name, qint64 parentId);
    // Finds or creates every level of a "|"-joined path, in one undo step.
    qint64 ensureKeywordPath(const QString &path);
    bool renameKeyword(qint64 id, const QString &name);
    bool moveKeyword(qint64 id, qint64 parentId);
    // Deletes the keyword with its subtree and all their assignments.
    bool deleteKeyword(qint64 id);
    bool setKeywordSynonyms(qint64 id, const QStringList &synonyms);
    bool setKeywordIncludeOnExport(qint64 id, bool include);
    bool assignKeyword(const PhotoIds &photos, qint64 keywordId);
    bool assignKeywords(const PhotoIds &photos, const QList<qint64> &keywordIds);
    bool unassignKeyword(const PhotoIds &photos, qint64 keywordId);

    // The distinct values of one field over the photos a query yields, each
    // with a label and a photo count, in display order (dates as a tree of
    // years, months and days). Empty, with lastError set, for a field that
    // has no column, a query that cannot be translated or a failed statement.
    QList<FilterValue> filterColumnValues(const Query &query, FilterField field) const;

Q_SIGNALS:
    void photosAdded(const pk::catalog::PhotoIds &ids);
    void photosRemoved(const pk::catalog::PhotoIds &ids);
    void photosChanged(const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags what);
    void foldersChanged();
    void collectionsChanged();
    void collectionContentChanged(pk::catalog::CollectionId id);
    void keywordsChanged();
    // Once per connection, when a statement first reports a damaged file
    // (SQLITE_CORRUPT or SQLITE_NOTADB). Queued to the connection's thread,
    // so a listener may run checkIntegrity from it. From then on every write
    // is refused with message as lastError, and the close leaves the file
    // marked as not closed properly, so the next open checks it. Reads go on.
    void damageFound(const QString &message);

private:
    Catalog();
    friend class CatalogPrivate;
    std::unique_ptr<CatalogPrivate> d;
};

} // namespace pk::catalog
