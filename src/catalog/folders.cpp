// The folder tree and photo locations: folder rows linked to the row of
// their parent path, moving and removing folders, finding photos by path or
// content, moving photos with their virtual copies, and removing photos with
// every row that belongs to them. Paths are POSIX and case-sensitive.
#include "catalog/catalog_p.h"
#include "platform/pathcase.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <string_view>

namespace pk::catalog {

namespace {

// Columns are read by position, so each SELECT that feeds this must list id, parent_id, name,
// path, missing in that order. The photo counts are not part of the row; callers fill them in
// afterwards.
FolderRecord readFolder(const QSqlQuery &query)
{
    FolderRecord r;
    r.id = query.value(0).toLongLong();
    // A NULL parent becomes 0, the mark of a top-level folder that folders() and rootFolders()
    // test for.
    r.parentId = query.value(1).isNull() ? 0 : query.value(1).toLongLong();
    r.name = query.value(2).toString();
    r.path = query.value(3).toString();
    r.missing = query.value(4).toInt() != 0;
    return r;
}

bool isAbsoluteFolderPath(const QString &path)
{
    return !path.isEmpty() && !QDir::isRelativePath(path);
}

} // namespace

// Reads the rows first, then the number of photos directly in each folder, and adds each number to
// that folder and its ancestors. With 2 photos in /a and 3 in /a/b, /a ends with photoCount 2 and
// totalPhotoCount 5, /a/b with 3 and 3. If the second query cannot run, the folders come back
// without counts.
QList<FolderRecord> Catalog::folders() const
{
    QList<FolderRecord> result;
    // Folder id to position in result. Positions stay valid while the list grows, which pointers
    // to its elements would not.
    QHash<qint64, qsizetype> index;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT id, parent_id, name, path, missing FROM folders ORDER BY path")))
            return result;
        while (d->nextRow(query)) {
            result.append(readFolder(query));
            index.insert(result.last().id, result.size() - 1);
        }
    }
    QSqlQuery counts = d->newQuery();
    if (!d->runQuery(counts, QStringLiteral("SELECT folder_id, COUNT(*) FROM photos GROUP BY folder_id")))
        return result;
    while (d->nextRow(counts)) {
        const auto found = index.constFind(counts.value(0).toLongLong());
        if (found == index.cend())
            continue;
        const int n = counts.value(1).toInt();
        result[found.value()].photoCount = n;
        // Up the tree; the step bound guards against a cycle in a damaged file.
        qsizetype at = found.value();
        for (qsizetype steps = 0; steps <= result.size(); ++steps) {
            // The first step adds to the folder itself, so a total includes the folder's own
            // photos.
            result[at].totalPhotoCount += n;
            const auto parent = index.constFind(result[at].parentId);
            if (result[at].parentId == 0 || parent == index.cend())
                break;
            at = parent.value();
        }
    }
    return result;
}

// Filters the full listing, so the roots carry totals over their subtrees; the price is reading
// the whole tree.
QList<FolderRecord> Catalog::rootFolders() const
{
    QList<FolderRecord> roots;
    for (const FolderRecord &r : folders()) {
        if (r.parentId == 0)
            roots.append(r);
    }
    return roots;
}

// An unknown id or a failed query gives a default record, which removeFolder recognises by its id
// of 0.
FolderRecord Catalog::folder(qint64 id) const
{
    FolderRecord r;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT id, parent_id, name, path, missing FROM folders WHERE id = ?"),
                         {id})
            || !d->nextRow(query))
            return FolderRecord();
        r = readFolder(query);
    }
    r.photoCount = d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos WHERE folder_id = ?"), {id}, 0).toInt();
    // The tree is walked in SQL here, for one folder, where folders() adds up in memory. The
    // single bound id belongs to the part subtreeWith supplies, since the SELECT after it has no
    // placeholder.
    r.totalPhotoCount =
        d->queryValue(subtreeWith(Tree::Folders) + QStringLiteral("SELECT COUNT(*) FROM photos WHERE folder_id IN (SELECT id FROM sub)"),
                      {id}, 0)
            .toInt();
    return r;
}

bool Catalog::hasFolder(qint64 id) const
{
    return d->queryValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM folders WHERE id = ?)"), {id}, 0).toBool();
}

// Gives 0 when no row has the path, so 0 can stand for "no folder" throughout. The path is
// normalised first because the comparison in SQL is on the stored text.
qint64 Catalog::findFolder(const QString &path) const
{
    return d->queryValue(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {normalisePath(path)}, 0)
        .toLongLong();
}

// Expects a normalised path and a write already opened by the caller. If some ancestor has a row,
// the folders in between get rows too; if none has, the path becomes a top-level folder and no
// ancestor is added. With only /p stored, /p/2024/05 adds /p/2024 and then itself; with nothing
// stored, it adds just /p/2024/05 with a NULL parent. Returns 0 on failure.
qint64 CatalogPrivate::findOrCreateFolderRow(const QString &path)
{
    if (const qint64 id = queryValue(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {path}, 0).toLongLong())
        return id;
    // A typed null binds as SQL NULL; a plain 0 would be stored as a parent id instead.
    QVariant parentId(QMetaType::fromType<qint64>());
    const QString parent = parentPath(path);
    for (QString a = parent; !a.isEmpty(); a = parentPath(a)) {
        if (queryValue(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {a}, 0).toLongLong() != 0) {
            // Recurses on the direct parent, not on the ancestor found, so that gaps are filled
            // from the top down. The recursion ends at the latest at the ancestor that has a row.
            const qint64 id = findOrCreateFolderRow(parent);
            if (id == 0)
                return 0;
            parentId = id;
            break;
        }
    }
    QSqlQuery insert = newQuery();
    if (!runQuery(insert, QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(?, ?, ?)"),
                  {parentId, fileNameOf(path), path}))
        return 0;
    return insert.lastInsertId().toLongLong();
}

// Returns the id of the existing row, or adds one and puts older top-level folders that lie below
// it into its tree. If /p/2024/05 is a root and /p is added, /p/2024 is created and /p/2024/05
// moves under it. Returns 0 on failure.
qint64 Catalog::ensureFolder(const QString &path)
{
    const QString p = normalisePath(path);
    if (!isAbsoluteFolderPath(p)) {
        d->lastError = tr("\"%1\" is not an absolute folder path.").arg(path);
        return 0;
    }
    // A known folder is answered before a write is opened, so repeated calls neither write nor
    // report a folder change.
    if (const qint64 existing = findFolder(p))
        return existing;
    Write w(d.get(), QString());
    if (!w.active)
        return 0;
    const qint64 id = d->findOrCreateFolderRow(p);
    if (id == 0)
        return 0;
    // queryValue turns NULL into its default, so the parent link is tested in SQL.
    const bool topLevel =
        d->queryValue(QStringLiteral("SELECT parent_id IS NULL FROM folders WHERE id = ?"), {id}, 0).toInt() == 1;
    if (topLevel) {
        // The closing slash keeps /photos from claiming /photos2. The root "/" already ends in
        // one, and a second would match nothing.
        const QString prefix = p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
        // The roots are collected before any is relinked, because the loop below changes
        // parent_id, the very column this SELECT filters on.
        QList<std::pair<qint64, QString>> others;
        {
            QSqlQuery query = d->newQuery();
            if (!d->runQuery(query, QStringLiteral("SELECT id, path FROM folders WHERE parent_id IS NULL AND id != ?"),
                             {id}))
                return 0;
            while (d->nextRow(query))
                others.append({query.value(0).toLongLong(), query.value(1).toString()});
            // The loop ends both at the last row and on an error, so the error is checked
            // separately; a partial list would leave some roots unlinked.
            if (query.lastError().isValid())
                return 0;
        }
        for (const auto &[other, otherPath] : others) {
            if (!otherPath.startsWith(prefix, pk::platform::kPathCaseSensitivity))
                continue;
            // Creates the folders between the new row and the old root. The search for an ancestor
            // succeeds because the new row is already in the table.
            const qint64 parent = d->findOrCreateFolderRow(parentPath(otherPath));
            if (parent == 0
                || !d->exec(QStringLiteral("UPDATE folders SET parent_id = ? WHERE id = ?"), {parent, other}))
                return 0;
        }
    }
    w.foldersChanged = true;
    return w.commit() ? id : 0;
}

// Changes catalog rows only; nothing on disk is touched here. All paths of the subtree are set
// aside, then rewritten under the new path, and last the moved folder gets its new name and
// parent. Moving /a to /b/c turns /a/x into /b/c/x.
bool Catalog::moveFolder(qint64 id, const QString &newPath)
{
    const QString p = normalisePath(newPath);
    const QString old =
        d->queryValue(QStringLiteral("SELECT path FROM folders WHERE id = ?"), {id}, QString()).toString();
    if (old.isEmpty()) {
        d->lastError = tr("The folder is not in the catalog.");
        return false;
    }
    if (!isAbsoluteFolderPath(p)) {
        d->lastError = tr("\"%1\" is not an absolute folder path.").arg(newPath);
        return false;
    }
    const qint64 taken = findFolder(p);
    // The folder's own row may hold the path already. Such a move is allowed and still clears the
    // missing flags below.
    if (taken != 0 && taken != id) {
        d->lastError = tr("The catalog already has a folder at \"%1\".").arg(QDir::toNativeSeparators(p));
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    const QList<qint64> sub = d->subtree(Tree::Folders, id);
    const QString subList = joinIds(sub);
    QList<std::pair<qint64, QString>> rows;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT id, path FROM folders WHERE id IN (%1)").arg(subList)))
            return false;
        while (d->nextRow(query))
            rows.append({query.value(0).toLongLong(), query.value(1).toString()});
        if (query.lastError().isValid())
            return false;
    }
    // Every old path is freed first, so no step of the rewrite can collide
    // with the unique path of another row of the same subtree.
    for (const auto &row : rows) {
        // The leading control character keeps this text from equalling an absolute path, and the
        // row id keeps the texts distinct: folder 7 gets U+0001 followed by "moving/7". Without
        // this step, moving /a to /a/a would collide with an existing subfolder /a/a.
        const QString temporary = QString(QChar(1)).append(QStringLiteral("moving/%1").arg(row.first));
        if (!d->exec(QStringLiteral("UPDATE folders SET path = ? WHERE id = ?"), {temporary, row.first}))
            return false;
    }
    for (const auto &[rowId, rowPath] : rows) {
        QString target = p;
        if (rowId != id) {
            // Cuts the old path off the front and then the slash: with old path /a, /a/x/y leaves
            // "x/y". When the old path is "/", the slash is already gone with the prefix, hence
            // the loop that may run zero times.
            QString rest = rowPath.mid(old.size());
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            target = joinPath(p, rest);
        }
        // The missing flag is cleared for the whole subtree, on the caller's word that the folders
        // are at the new place; the disk is not consulted.
        if (!d->exec(QStringLiteral("UPDATE folders SET path = ?, missing = 0 WHERE id = ?"), {target, rowId}))
            return false;
    }
    // Stays NULL when no ancestor of the new path has a row, which makes the moved folder a
    // top-level one.
    QVariant parentId(QMetaType::fromType<qint64>());
    const QSet<qint64> inSub(sub.cbegin(), sub.cend());
    for (QString a = parentPath(p); !a.isEmpty(); a = parentPath(a)) {
        const qint64 found = d->queryValue(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {a}, 0).toLongLong();
        // A parent taken from the folder's own subtree would close a cycle. The look-up also has
        // to follow the rewrite: when /a moves to /a/b, the moved row no longer answers to /a.
        if (found != 0 && !inSub.contains(found)) {
            const qint64 parent = d->findOrCreateFolderRow(parentPath(p));
            if (parent == 0)
                return false;
            parentId = parent;
            break;
        }
    }
    // Only the moved folder needs this. The folders below it keep their names and their parent
    // ids, as just the front of their paths changed.
    if (!d->exec(QStringLiteral("UPDATE folders SET name = ?, parent_id = ? WHERE id = ?"),
                 {fileNameOf(p), parentId, id}))
        return false;
    // The photo rows are untouched, but a photo's full path comes from its folder's row, so each
    // photo in the subtree counts as changed.
    w.changed = d->queryIds(QStringLiteral("SELECT id FROM photos WHERE folder_id IN (%1)").arg(subList));
    w.what = Change::File;
    w.foldersChanged = true;
    return w.commit();
}

// Removes the folder with its subfolders, and only if none of them holds a photo. Virtual copies
// count as well, since the query does not filter on master_id.
bool Catalog::removeFolder(qint64 id)
{
    // The loop at the end walks this list backwards to delete children first, which relies on a
    // folder being listed before its subfolders.
    const QList<qint64> sub = d->subtree(Tree::Folders, id);
    if (folder(id).id == 0) {
        d->lastError = tr("The folder is not in the catalog.");
        return false;
    }
    const qint64 n = d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos WHERE folder_id IN (%1)").arg(joinIds(sub)),
                                   {}, 0)
                         .toLongLong();
    if (n >= 1) {
        d->lastError = tr("The folder still holds %1 in the catalog.").arg(photoCountTitle(n));
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    // The rows are deleted children first and recorded, so that an undo
    // brings the folders back parents first, before any photo that was
    // removed with them in the same step.
    for (auto it = sub.crbegin(); it != sub.crend(); ++it) {
        if (!d->captureDelete(w, QStringLiteral("folders"), QStringLiteral("id = ?"), {*it}))
            return false;
    }
    w.foldersChanged = true;
    return w.commit();
}

// Marks this one row; subfolders keep their own flags.
bool Catalog::setFolderMissing(qint64 id, bool missing)
{
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    if (!d->exec(QStringLiteral("UPDATE folders SET missing = ? WHERE id = ?"), {missing ? 1 : 0, id}))
        return false;
    w.foldersChanged = true;
    return w.commit();
}

// Virtual copies share folder and file name with their master, so the master_id test is what makes
// the answer the master. Gives 0 when nothing matches.
PhotoId Catalog::findByPath(const QString &filePath) const
{
    const QString p = normalisePath(filePath);
    const QString folderPath = parentPath(p);
    if (folderPath.isEmpty())
        return 0;
    return d->queryValue(QStringLiteral("SELECT p.id FROM photos p JOIN folders f ON f.id = p.folder_id "
                                        "WHERE f.path = ? AND p.file_name = ? AND p.master_id = 0"),
                         {folderPath, fileNameOf(p)}, 0)
        .toLongLong();
}

PhotoIds Catalog::findByFingerprint(const QString &fingerprint) const
{
    if (fingerprint.isEmpty())
        return {};
    return d->queryIds(QStringLiteral("SELECT id FROM photos WHERE fingerprint = ? AND master_id = 0 ORDER BY id"),
                       {fingerprint});
}

namespace {

// Values a batched look-up binds in one "IN" list: far below SQLite's limit
// on bound values, and a list is cheap to parse (rows of "VALUES" are not).
constexpr qsizetype kLookupValues = 500;
// With a collation that ignores case, a row could answer IMG.jpg to a question for img.jpg, and
// the hash look-up by the asked name would miss it.
static_assert(std::string_view(pk::platform::kPathCollation) == "BINARY",
              "batched path look-ups match answered names to asked ones exactly");

// Runs sql (a look-up answering (value, id) rows, with "%1" where the "IN"
// list goes and fixed values bound before the list) over the distinct
// values, kLookupValues at a time. The columns compared collate BINARY, so
// an answered value equals the asked one exactly. False when a statement
// fails.
bool lookUpValues(const CatalogPrivate *d, const QString &sql, const QVariantList &fixed,
                  const QStringList &values, QHash<QString, PhotoId> &found)
{
    // 1200 values run as 500, 500 and 200. An empty list runs no statement and succeeds.
    for (qsizetype start = 0; start < values.size(); start += kLookupValues) {
        const qsizetype end = std::min(values.size(), start + kLookupValues);
        // Values bind by position, so the fixed ones come first, matching placeholders that stand
        // before the list in sql.
        QVariantList bound = fixed;
        QString list = QStringLiteral("?");
        bound.append(values.at(start));
        for (qsizetype i = start + 1; i < end; ++i) {
            list += QStringLiteral(",?");
            bound.append(values.at(i));
        }
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, sql.arg(list), bound))
            return false;
        // Results pile up in found across the batches. After a failure it may hold those of
        // earlier batches, so callers discard it.
        while (d->nextRow(query))
            found.insert(query.value(0).toString(), query.value(1).toLongLong());
        if (query.lastError().isValid())
            return false;
    }
    return true;
}

} // namespace

// The answer runs parallel to the input: entry i belongs to path i and is 0 when no photo is
// found. A failed query gives an empty list instead, which differs in size from a list of zeros.
// Paths are grouped by folder so that each folder needs one statement per 500 names.
PhotoIds Catalog::findByPaths(const QStringList &filePaths) const
{
    // The names asked for in each folder, in the order the folders come.
    QStringList folders;
    QHash<QString, QStringList> names;
    // A path without a parent folder keeps its empty pair here, and the last loop leaves its id at
    // 0.
    QList<std::pair<QString, QString>> split(filePaths.size());
    for (qsizetype i = 0; i < filePaths.size(); ++i) {
        const QString p = normalisePath(filePaths.at(i));
        const QString folderPath = parentPath(p);
        if (folderPath.isEmpty())
            continue;
        split[i] = {folderPath, fileNameOf(p)};
        auto it = names.find(folderPath);
        if (it == names.end()) {
            folders.append(folderPath);
            it = names.insert(folderPath, {});
        }
        if (!it->contains(split.at(i).second))
            it->append(split.at(i).second);
    }
    // GROUP BY with MIN yields one row per name, the lowest id if several match, so the order of
    // rows cannot affect the result. The folder path is the fixed value bound before the list.
    const QString sql = QStringLiteral(
        "SELECT p.file_name, MIN(p.id) FROM folders f JOIN photos p ON p.folder_id = f.id "
        "WHERE f.path = ? AND p.master_id = 0 AND p.file_name IN (%1) GROUP BY p.file_name");
    QHash<QString, QHash<QString, PhotoId>> found;
    for (const QString &folder : std::as_const(folders)) {
        if (!lookUpValues(d.get(), sql, {folder}, names.value(folder), found[folder]))
            return {};
    }
    PhotoIds ids(filePaths.size(), 0);
    for (qsizetype i = 0; i < filePaths.size(); ++i) {
        if (!split.at(i).first.isEmpty())
            ids[i] = found.value(split.at(i).first).value(split.at(i).second, 0);
    }
    return ids;
}

// Answers in input order like findByPaths. If photo 4 has fingerprint "x", asking for "x", "", "x"
// gives 4, 0, 4: duplicates are looked up once, and empty ones not at all.
PhotoIds Catalog::findByFingerprints(const QStringList &fingerprints) const
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &fingerprint : fingerprints) {
        if (!fingerprint.isEmpty() && !seen.contains(fingerprint)) {
            seen.insert(fingerprint);
            distinct.append(fingerprint);
        }
    }
    QHash<QString, PhotoId> found;
    // Where several masters share a fingerprint, the lowest id is taken; findByFingerprint returns
    // them all.
    const QString sql = QStringLiteral("SELECT fingerprint, MIN(id) FROM photos "
                                       "WHERE master_id = 0 AND fingerprint IN (%1) GROUP BY fingerprint");
    if (!lookUpValues(d.get(), sql, {}, distinct, found))
        return {};
    PhotoIds ids(fingerprints.size(), 0);
    for (qsizetype i = 0; i < fingerprints.size(); ++i)
        ids[i] = found.value(fingerprints.at(i), 0);
    return ids;
}

// Updates the catalog rows of a master and all its virtual copies, whichever of them id names, so
// that the group keeps one folder and file name. The file itself is not moved here.
bool Catalog::movePhoto(PhotoId id, qint64 folderId, const QString &fileName)
{
    const PhotoRecord rec = photo(id);
    if (rec.id == 0) {
        d->lastError = tr("The photo is not in the catalog.");
        return false;
    }
    if (fileName.isEmpty()) {
        d->lastError = tr("A photo needs a file name.");
        return false;
    }
    // A masterId of 0 marks a master. For copy 12 of master 7 this gives 7, and the update below
    // covers both rows.
    const qint64 master = rec.masterId != 0 ? rec.masterId : rec.id;
    // Leaving out the master itself lets a photo be moved to the place it already has, or be given
    // a new name in its folder.
    if (d->queryValue(QStringLiteral("SELECT id FROM photos WHERE folder_id = ? AND file_name = ? AND master_id = 0 "
                                     "AND id != ?"),
                      {folderId, fileName, master}, 0)
            .toLongLong()
        != 0) {
        d->lastError = tr("The catalog already has a photo named \"%1\" in that folder.").arg(fileName);
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    const PhotoIds group =
        d->queryIds(QStringLiteral("SELECT id FROM photos WHERE id = ? OR master_id = ?"), {master, master});
    QList<qint64> stacks;
    // Stacks are left only when the folder changes; a plain rename keeps them. The ids must be
    // read before the update, which sets stack_id to 0.
    if (folderId != rec.folderId) {
        stacks = d->queryIds(QStringLiteral("SELECT DISTINCT stack_id FROM photos WHERE stack_id != 0 AND id IN (%1)")
                                 .arg(joinIds(group)));
    }
    // The type is the lower-case text after the last dot: IMG_1.CR3 gives "cr3", and a name
    // without a dot gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString type = dot >= 0 ? fileName.mid(dot + 1).toLower() : QStringLiteral("");
    const QString unstack = stacks.isEmpty() ? QString() : QStringLiteral(", stack_id = 0, stack_position = 0");
    if (!d->exec(QStringLiteral("UPDATE photos SET folder_id = ?, file_name = ?, file_type = ?, missing = 0%1 "
                                "WHERE id = ? OR master_id = ?")
                     .arg(unstack),
                 {folderId, fileName, emptyIfNull(type), master, master}))
        return false;
    PhotoIds changed = uniqueIds(group);
    if (!stacks.isEmpty()) {
        // The renumbering runs in a write of its own so that its records can be dropped without
        // touching those of w. It follows the update, when the moved photos have already left
        // their stacks.
        Write inner(d.get(), QString());
        if (!inner.active)
            return false;
        PhotoIds renumbered;
        if (!d->restack(inner, stacks, &renumbered))
            return false;
        // A move is bookkeeping: the renumbering is not an undo record.
        inner.changes.clear();
        if (!inner.commit())
            return false;
        // Photos that stayed behind may have a new stack position, so they are reported along with
        // the moved group.
        changed.append(renumbered);
    }
    w.changed = changed;
    w.what = stacks.isEmpty() ? ChangeFlags(Change::File) : (Change::File | Change::Stack);
    w.foldersChanged = true;
    return w.commit();
}

// Removing a master takes its virtual copies along, while a copy can go alone. With copies 12 and
// 13 of master 7, asking for 7 gives 7, 12 and 13; asking for 12 gives just 12.
PhotoIds Catalog::photosToRemove(const PhotoIds &ids) const
{
    PhotoIds collected;
    forEachIdChunk(uniqueIds(ids), [&](const QString &chunk) {
        collected.append(d->queryIds(
            QStringLiteral("SELECT id FROM photos WHERE id IN (%1) OR (master_id != 0 AND master_id IN (%1))").arg(chunk)));
        return true;
    });
    // A copy can be collected twice, by its own id in one chunk and through its master in another.
    return uniqueIds(collected);
}

// Works in a fixed order: note what the photos belong to, delete the dependent rows, delete the
// photos, then renumber the stacks they leave. An empty request succeeds without opening a write.
bool Catalog::removePhotos(const PhotoIds &ids)
{
    const PhotoIds targets = photosToRemove(ids);
    if (targets.isEmpty())
        return true;
    const QString text = targets.size() == 1 ? tr("Remove Photo from Catalog")
                                             : tr("Remove %1 from Catalog").arg(photoCountTitle(targets.size()));
    Write w(d.get(), text);
    if (!w.active)
        return false;
    // Collections, stacks and keyword use are known only from rows deleted below, so they are
    // gathered first.
    QSet<qint64> collections;
    QSet<qint64> stacks;
    bool keywords = false;
    forEachIdChunk(targets, [&](const QString &chunk) {
        for (qint64 c : d->queryIds(QStringLiteral("SELECT DISTINCT collection_id FROM collection_photos WHERE photo_id IN (%1)").arg(chunk)))
            collections.insert(c);
        for (qint64 s : d->queryIds(QStringLiteral("SELECT DISTINCT stack_id FROM photos WHERE stack_id != 0 AND id IN (%1)").arg(chunk)))
            stacks.insert(s);
        // One hit settles the question, so later chunks skip this query.
        if (!keywords)
            keywords = !d->queryIds(QStringLiteral("SELECT 1 FROM photo_keywords WHERE photo_id IN (%1) LIMIT 1").arg(chunk)).isEmpty();
        return true;
    });
    bool ok = true;
    // Rows that refer to a photo go before the photo itself. An undo runs the other way, so the
    // photos are back before the rows that need them.
    for (const char *table : {"photo_keywords", "collection_photos", "history", "snapshots", "photo_develop"}) {
        forEachIdChunk(targets, [&](const QString &chunk) {
            return d->captureDelete(w, QLatin1String(table), QStringLiteral("photo_id IN (%1)").arg(chunk));
        }, &ok);
        if (!ok)
            return false;
    }
    forEachIdChunk(targets, [&](const QString &chunk) {
        return d->captureDelete(w, QStringLiteral("photos"), QStringLiteral("id IN (%1)").arg(chunk));
    }, &ok);
    if (!ok)
        return false;
    // A QSet has no fixed order; sorting makes the stacks come in the same order each time.
    QList<qint64> stackList(stacks.cbegin(), stacks.cend());
    std::sort(stackList.begin(), stackList.end());
    PhotoIds renumbered;
    // Unlike in movePhoto, the renumbering goes through w itself, so its records stay in the same
    // undo step as the deletions.
    if (!d->restack(w, stackList, &renumbered))
        return false;
    QList<qint64> content(collections.cbegin(), collections.cend());
    std::sort(content.begin(), content.end());
    // This includes virtual copies the caller did not name.
    w.removed = targets;
    w.foldersChanged = true;
    w.keywordsChanged = keywords;
    w.contentChanged = content;
    // These are the photos that remain in the affected stacks; when none was renumbered, no change
    // is reported beside the removal.
    if (!renumbered.isEmpty()) {
        w.changed = renumbered;
        w.what = Change::Stack;
    }
    return w.commit();
}

// Adds a row stamped with the current time and returns its id, or 0 on failure. It opens no Write,
// so it tests for a read-only catalog itself.
qint64 Catalog::beginImportSession()
{
    if (d->readOnly) {
        d->lastError = tr("The catalog is open read-only.");
        return 0;
    }
    QSqlQuery insert = d->newQuery();
    if (!d->runQuery(insert, QStringLiteral("INSERT INTO import_sessions(started) VALUES(?)"),
                     {QDateTime::currentMSecsSinceEpoch()}))
        return 0;
    return insert.lastInsertId().toLongLong();
}

} // namespace pk::catalog
