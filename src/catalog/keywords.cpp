// The keyword tree and its assignments: reading keywords, paths, counts and
// export texts, prefix search for completion, creating, renaming, moving and
// deleting keywords, and assigning them to photos.
#include "catalog/catalog.h"

#include "catalog/catalog_p.h"
#include "catalog/organise_p.h"
#include "catalog/parallelreads_p.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace pk::catalog {

namespace {

// keywordPath walks up at most this many levels, so that a damaged tree
// (a parent chain that loops) still ends.
constexpr int kMaxPathDepth = 64;

// Joins and splits keyword paths; validKeywordName refuses it inside a name, so a path splits back
// into the same names.
const QLatin1Char kPathSeparator('|');

// A subquery tied to the outer row, so the statement around it must call the keywords table k. It
// counts direct assignments, not those of keywords further down.
QString countColumn()
{
    return QStringLiteral("(SELECT COUNT(*) FROM photo_keywords pk WHERE pk.keyword_id = k.id)");
}

// The statement must select keywordColumns() first, and with withCount the photo count right after
// them, at index 5. A statement that fails gives an empty list, and a read that breaks off gives
// the rows read so far.
QList<KeywordRecord> readKeywords(const CatalogPrivate *d, const QString &sql, const QVariantList &values,
                                  bool withCount)
{
    QList<KeywordRecord> records;
    QSqlQuery query = d->newQuery();
    if (!d->runQuery(query, sql, values))
        return records;
    while (d->nextRow(query)) {
        KeywordRecord record = keywordFromQuery(query);
        if (withCount)
            record.photoCount = query.value(5).toInt();
        records.append(std::move(record));
    }
    return records;
}

// The fallback 0 can stand for "no row" because 0 is not a keyword's id; it marks the top level.
bool keywordExists(const CatalogPrivate *d, qint64 id)
{
    return d->queryValue(QStringLiteral("SELECT id FROM keywords WHERE id = ?"), {id}, 0).toLongLong() != 0;
}

// Expects text already trimmed, otherwise a name of blanks would pass.
bool validKeywordName(const QString &trimmed)
{
    return !trimmed.isEmpty() && !trimmed.contains(kPathSeparator);
}

// Returns the id of the keyword with this name directly under parentId, 0 being the top level, or
// 0 when there is none.
qint64 siblingNamed(const CatalogPrivate *d, qint64 parentId, const QString &name)
{
    return d->queryValue(QStringLiteral("SELECT id FROM keywords WHERE parent_id = ? AND name = ?"),
                         {parentId, name}, 0)
        .toLongLong();
}

// The checks and the insert that creating a keyword and creating the levels
// of a path share; runs inside the caller's open Write.
qint64 insertKeyword(CatalogPrivate *d, Write &w, const QString &name, qint64 parentId)
{
    const QString trimmed = name.trimmed();
    if (!validKeywordName(trimmed)) {
        d->lastError = Catalog::tr("\"%1\" is not a valid keyword name.").arg(name);
        return 0;
    }
    // The top level has no row of its own, so parent 0 skips the lookup.
    if (parentId != 0 && !keywordExists(d, parentId)) {
        d->lastError = Catalog::tr("The parent keyword does not exist.");
        return 0;
    }
    // Names are unique among siblings only; the same name may stand under different parents.
    // ensureKeywordPath relies on this to find one keyword per level.
    if (siblingNamed(d, parentId, trimmed) != 0) {
        d->lastError = Catalog::tr("A keyword named \"%1\" already exists there.").arg(trimmed);
        return 0;
    }
    qint64 id = 0;
    if (!d->captureInsert(w, QStringLiteral("keywords"),
                          {{QStringLiteral("parent_id"), parentId}, {QStringLiteral("name"), trimmed}}, &id))
        return 0;
    w.keywordsChanged = true;
    return id;
}

// Case folded character by character, no locale rules: the one comparison
// behind both the duplicate test and the order of exportKeywords.
bool lessIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Adds a keyword's name and synonyms to a photo's export texts, each text
// once with case ignored; nothing when the keyword is not exported.
void addExportTexts(QStringList &texts, const KeywordRecord &record)
{
    if (!record.includeOnExport)
        return;
    // Compares with each text already kept, so the first spelling wins: after "Cat", a later "cat"
    // is dropped.
    const auto add = [&texts](const QString &text) {
        for (const QString &kept : std::as_const(texts)) {
            if (QString::compare(kept, text, Qt::CaseInsensitive) == 0)
                return;
        }
        texts.append(text);
    };
    add(record.name);
    for (const QString &synonym : record.synonyms)
        add(synonym);
}

} // namespace

// The order is a contract with keywordFromQuery, which reads by index 0 to 4. Statements that add
// a column of their own put it after these and read it at index 5.
QString keywordColumns()
{
    return QStringLiteral("k.id, k.parent_id, k.name, k.synonyms, k.include_on_export");
}

KeywordRecord keywordFromQuery(const QSqlQuery &query)
{
    KeywordRecord record;
    record.id = query.value(0).toLongLong();
    record.parentId = query.value(1).toLongLong();
    record.name = query.value(2).toString();
    // Synonyms are stored as one text with a newline between them. Skipping empty parts makes an
    // empty text an empty list instead of a list with one empty synonym.
    record.synonyms = query.value(3).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    record.includeOnExport = query.value(4).toLongLong() != 0;
    return record;
}

QList<KeywordRecord> Catalog::keywords() const
{
    // The records and the photo counts of every keyword are two reads at
    // once, each on a connection of its own: one pass over the keyword
    // assignments counts them all, where a count per keyword looks each one
    // up apart.
    QList<KeywordRecord> records;
    // The two jobs fill records and counts by reference, one variable each, so they share no data;
    // the results are combined only after runReadsAtOnce has returned.
    QHash<qint64, int> counts;
    const QList<ReadJob> jobs{
        {[&records](const CatalogPrivate *connection) {
             records = readKeywords(connection,
                                    QStringLiteral("SELECT %1 FROM keywords k ORDER BY k.name, k.id")
                                        .arg(keywordColumns()),
                                    {}, false);
             // A failed read leaves what it read, as every keyword read does.
             return true;
         },
         true},
        {[&counts](const CatalogPrivate *connection) {
             QSqlQuery query = connection->newQuery();
             if (!connection->runQuery(query, QStringLiteral("SELECT keyword_id, COUNT(*) FROM photo_keywords "
                                                             "GROUP BY keyword_id")))
                 return false;
             while (connection->nextRow(query))
                 counts.insert(query.value(0).toLongLong(), query.value(1).toInt());
             // The end of the rows and a read error both stop the loop, so the query's error tells
             // them apart; partial counts would look like real ones.
             return !query.lastError().isValid();
         },
         false},
    };
    const QList<ReadOutcome> outcomes = runReadsAtOnce(d.get(), jobs);
    // One failed job discards both results, since records without their counts would show 0
    // photos.
    for (const ReadOutcome &outcome : outcomes) {
        if (!outcome.ok) {
            d->lastError = outcome.error;
            return {};
        }
    }
    // A keyword without assignments has no row in the grouped count, and the hash gives 0 for it.
    for (KeywordRecord &record : records)
        record.photoCount = counts.value(record.id);
    return records;
}

int Catalog::keywordCount() const
{
    return d->queryValue(QStringLiteral("SELECT COUNT(*) FROM keywords"), {}, 0).toInt();
}

// With no row, value(0) of the empty list gives the default record, whose id 0 the editing methods
// test for "does not exist".
KeywordRecord Catalog::keyword(qint64 id) const
{
    return readKeywords(d.get(),
                        QStringLiteral("SELECT %1, %2 FROM keywords k WHERE k.id = ?")
                            .arg(keywordColumns(), countColumn()),
                        {id}, true)
        .value(0);
}

// Climbs from the keyword to the top with one query per level, putting each name in front. If 7 is
// "Cat" under 3, and 3 is "Animals" under 0, the result is "Animals|Cat". An unknown id gives an
// empty path, and a failed read ends the climb with the names found so far.
QString Catalog::keywordPath(qint64 id) const
{
    QStringList names;
    qint64 current = id;
    for (int level = 0; level < kMaxPathDepth && current != 0; ++level) {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT name, parent_id FROM keywords WHERE id = ?"), {current})
            || !d->nextRow(query))
            break;
        names.prepend(query.value(0).toString());
        current = query.value(1).toLongLong();
    }
    return names.join(kPathSeparator);
}

int Catalog::keywordPhotoCount(qint64 id, bool withDescendants) const
{
    if (!withDescendants)
        return d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photo_keywords WHERE keyword_id = ?"), {id}, 0)
            .toInt();
    // The sub table includes the keyword itself. DISTINCT counts a photo once when it carries
    // several keywords of the subtree, such as both "Animals" and "Cat".
    return d->queryValue(subtreeWith(Tree::Keywords)
                             + QStringLiteral("SELECT COUNT(DISTINCT photo_id) FROM photo_keywords "
                                              "WHERE keyword_id IN (SELECT id FROM sub)"),
                         {id}, 0)
        .toInt();
}

QList<KeywordRecord> Catalog::keywordsForPhoto(PhotoId photo, bool withAncestors) const
{
    if (!withAncestors)
        return readKeywords(d.get(),
                            QStringLiteral("SELECT %1 FROM keywords k JOIN photo_keywords pk "
                                           "ON pk.keyword_id = k.id WHERE pk.photo_id = ? "
                                           "ORDER BY k.name, k.id")
                                .arg(keywordColumns()),
                            {photo}, false);
    // Starts from the assigned keywords and adds parents until the top level. UNION drops ids
    // already found, so a shared ancestor is listed once and a looping parent chain still ends.
    // The result does not tell assigned keywords from ancestors.
    return readKeywords(d.get(),
                        QStringLiteral("WITH RECURSIVE up(id) AS (SELECT keyword_id FROM photo_keywords "
                                       "WHERE photo_id = ? UNION SELECT k.parent_id FROM keywords k "
                                       "JOIN up ON k.id = up.id WHERE k.parent_id != 0) "
                                       "SELECT %1 FROM keywords k WHERE k.id IN (SELECT id FROM up) "
                                       "ORDER BY k.name, k.id")
                            .arg(keywordColumns()),
                        {photo}, false);
}

QHash<PhotoId, QList<KeywordRecord>> Catalog::keywordsForPhotos(const PhotoIds &photos,
                                                               QHash<qint64, KeywordRecord> *ancestors) const
{
    // Two statements a chunk of photos: the assigned keywords in the order
    // keywordsForPhoto gives them, then every keyword above them.
    QHash<PhotoId, QList<KeywordRecord>> result;
    // The ids must be unique: a photo repeated in two chunks would have its keywords appended
    // twice. If a statement fails, the walk stops and the photos of earlier chunks stay in the
    // result.
    forEachIdChunk(uniqueIds(photos), [&](const QString &chunk) {
        QSqlQuery query = d->newQuery();
        const QString sql = QStringLiteral("SELECT %1, pk.photo_id FROM keywords k JOIN photo_keywords pk "
                                           "ON pk.keyword_id = k.id WHERE pk.photo_id IN (%2) "
                                           "ORDER BY pk.photo_id, k.name, k.id")
                                .arg(keywordColumns(), chunk);
        if (!d->runQuery(query, sql, {}))
            return false;
        // Photos without keywords produce no row and so have no entry in the result.
        while (d->nextRow(query))
            result[query.value(5).toLongLong()].append(keywordFromQuery(query));
        // Callers that pass no hash are spared the second statement. A given hash is added to, not
        // cleared.
        if (!ancestors)
            return true;
        QSqlQuery above = d->newQuery();
        // Starts from the parents, unlike the walk in keywordsForPhoto, so an assigned keyword
        // appears here only if it also stands above another assigned one. UNION visits each id
        // once per chunk.
        const QString upSql =
            QStringLiteral("WITH RECURSIVE up(id) AS (SELECT k.parent_id FROM keywords k JOIN photo_keywords pk "
                           "ON pk.keyword_id = k.id WHERE pk.photo_id IN (%2) AND k.parent_id != 0 "
                           "UNION SELECT k.parent_id FROM keywords k JOIN up ON k.id = up.id "
                           "WHERE k.parent_id != 0) "
                           "SELECT %1 FROM keywords k WHERE k.id IN (SELECT id FROM up)")
                .arg(keywordColumns(), chunk);
        if (!d->runQuery(above, upSql, {}))
            return false;
        while (d->nextRow(above)) {
            KeywordRecord record = keywordFromQuery(above);
            ancestors->insert(record.id, std::move(record));
        }
        return true;
    });
    return result;
}

QStringList Catalog::exportKeywords(PhotoId photo) const
{
    QStringList texts;
    for (const KeywordRecord &record : keywordsForPhoto(photo, true))
        addExportTexts(texts, record);
    // addExportTexts has already removed texts that differ only in case, so no two compare as
    // equal and the order is fully determined. Sorting must come after it, because the name order
    // of the records decides which spelling is kept.
    std::sort(texts.begin(), texts.end(), lessIgnoringCase);
    return texts;
}

QHash<PhotoId, QStringList> Catalog::exportKeywords(const PhotoIds &photos) const
{
    // The same walk up the tree as keywordsForPhoto, for a chunk of photos
    // at once; each photo's keywords come in the same name order, so the
    // texts kept and their order match exportKeywords of one photo.
    QHash<PhotoId, QStringList> result;
    // Unique ids keep each photo within one chunk, so its texts are gathered in a single pass in
    // name order.
    forEachIdChunk(uniqueIds(photos), [&](const QString &chunk) {
        QSqlQuery query = d->newQuery();
        // Each row of up carries its photo, so an ancestor shared by two photos is found for both.
        // With the id alone, the climb would lose track of which photo it belongs to.
        const QString sql =
            QStringLiteral("WITH RECURSIVE up(photo_id, id) AS (SELECT photo_id, keyword_id FROM photo_keywords "
                           "WHERE photo_id IN (%2) UNION SELECT up.photo_id, k.parent_id FROM keywords k "
                           "JOIN up ON k.id = up.id WHERE k.parent_id != 0) "
                           "SELECT %1, up.photo_id FROM keywords k JOIN up ON k.id = up.id "
                           "ORDER BY up.photo_id, k.name, k.id")
                .arg(keywordColumns(), chunk);
        if (!d->runQuery(query, sql, {}))
            return false;
        // Indexing the hash creates the photo's entry even when the keyword is not exported and
        // adds no text.
        while (d->nextRow(query))
            addExportTexts(result[query.value(5).toLongLong()], keywordFromQuery(query));
        return true;
    });
    // Removes the entries left empty that way, so a photo without export texts is absent from the
    // result. erase returns the next position, hence no increment on that path.
    for (auto it = result.begin(); it != result.end();) {
        if (it->isEmpty()) {
            it = result.erase(it);
            continue;
        }
        std::sort(it->begin(), it->end(), lessIgnoringCase);
        ++it;
    }
    return result;
}

// Finds keywords whose name or one of whose synonyms begins with the text, the most used first.
// Blank text or a limit below 1 gives no hits, as a bare "%" would match every keyword.
QList<KeywordRecord> Catalog::searchKeywords(const QString &text, int limit) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || limit < 1)
        return {};
    // Typed wildcards must count as plain characters: "a_b" becomes "a\_b", which matches only a
    // real underscore.
    const QString escaped = likeEscape(trimmed);
    // The newline put before the synonyms marks the start of each one; a
    // keyword without synonyms skips that match, which halves a full scan.
    const QString namePattern = escaped + QLatin1Char('%');
    // Synonyms "Kitty" and "Red panda" are compared as "\nKitty\nRed panda", so "red p" is found
    // after the second newline, while "panda" is not, since no newline comes directly before it.
    const QString synonymPattern = QStringLiteral("%\n") + escaped + QLatin1Char('%');
    return readKeywords(d.get(),
                        QStringLiteral("SELECT %1, %2 AS n FROM keywords k WHERE k.name LIKE ? ESCAPE '\\' "
                                       "OR (k.synonyms != '' AND (char(10) || k.synonyms) LIKE ? ESCAPE '\\') "
                                       "ORDER BY n DESC, k.name, k.id LIMIT ?")
                            .arg(keywordColumns(), countColumn()),
                        {namePattern, synonymPattern, limit}, true);
}

// A failed check leaves before commit, and the new id is handed out only once the commit has
// succeeded.
qint64 Catalog::createKeyword(const QString &name, qint64 parentId)
{
    Write w(d.get(), tr("Create Keyword \"%1\"").arg(name.trimmed()));
    if (!w.active)
        return 0;
    const qint64 id = insertKeyword(d.get(), w, name, parentId);
    if (id == 0)
        return 0;
    return w.commit() ? id : 0;
}

// Returns the id of the last level, creating the levels that are missing. Blank levels are
// dropped, so "Animals| |Cat" is read as "Animals|Cat".
qint64 Catalog::ensureKeywordPath(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(kPathSeparator)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (parts.isEmpty()) {
        d->lastError = tr("The keyword path is empty.");
        return 0;
    }
    // Opened at the first missing level only, so a path that exists in full is answered by reads
    // alone.
    std::unique_ptr<Write> w;
    qint64 parent = 0;
    for (const QString &part : std::as_const(parts)) {
        // Once a level has been created here, nothing can exist below it, so the lookup is skipped
        // for the rest of the path. With "Animals" present and "Cat|Tabby" missing, two lookups
        // are made and two keywords inserted.
        const qint64 found = w ? 0 : siblingNamed(d.get(), parent, part);
        if (found != 0) {
            parent = found;
            continue;
        }
        if (!w) {
            w = std::make_unique<Write>(d.get(), tr("Create Keyword \"%1\"").arg(parts.last()));
            if (!w->active)
                return 0;
        }
        // All new levels share one Write. If one fails, the method returns before the commit
        // instead of committing half a path.
        parent = insertKeyword(d.get(), *w, part, parent);
        if (parent == 0)
            return 0;
    }
    if (w && !w->commit())
        return 0;
    return parent;
}

bool Catalog::renameKeyword(qint64 id, const QString &name)
{
    const QString trimmed = name.trimmed();
    const KeywordRecord record = keyword(id);
    if (record.id == 0) {
        d->lastError = tr("The keyword does not exist.");
        return false;
    }
    if (!validKeywordName(trimmed)) {
        d->lastError = tr("\"%1\" is not a valid keyword name.").arg(name);
        return false;
    }
    // An unchanged name is a success that needs no Write.
    if (trimmed == record.name)
        return true;
    // Leaves the keyword itself out, unlike siblingNamed, so it cannot be reported as its own
    // duplicate if the column treats the old and new spelling as equal.
    if (d->queryValue(QStringLiteral("SELECT id FROM keywords WHERE parent_id = ? AND name = ? AND id != ?"),
                      {record.parentId, trimmed, id}, 0)
            .toLongLong()
        != 0) {
        d->lastError = tr("A keyword named \"%1\" already exists there.").arg(trimmed);
        return false;
    }
    Write w(d.get(), tr("Rename Keyword \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    // The nested lists run in parallel: the key, old value and new value of one row, with one
    // column in each. The old value comes from the record read before the Write was opened.
    if (!d->recordUpdate(w, QStringLiteral("keywords"), {QStringLiteral("name")}, {{id}}, {{record.name}},
                         {{trimmed}}))
        return false;
    w.keywordsChanged = true;
    return w.commit();
}

bool Catalog::moveKeyword(qint64 id, qint64 parentId)
{
    const KeywordRecord record = keyword(id);
    if (record.id == 0) {
        d->lastError = tr("The keyword does not exist.");
        return false;
    }
    // Besides saving a write, this keeps the sibling test below from finding the keyword itself
    // under its present parent.
    if (parentId == record.parentId)
        return true;
    if (parentId != 0 && !keywordExists(d.get(), parentId)) {
        d->lastError = tr("The parent keyword does not exist.");
        return false;
    }
    // The subtree contains the keyword and everything below it. If 8 lies under 5, moving 5 to 5
    // or to 8 is refused, because either would make a loop cut off from the top level. Parent 0 is
    // not in the list, so a move to the top passes.
    if (d->subtree(Tree::Keywords, id).contains(parentId)) {
        d->lastError = tr("A keyword cannot be moved into itself.");
        return false;
    }
    if (siblingNamed(d.get(), parentId, record.name) != 0) {
        d->lastError = tr("A keyword named \"%1\" already exists there.").arg(record.name);
        return false;
    }
    Write w(d.get(), tr("Move Keyword \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    if (!d->recordUpdate(w, QStringLiteral("keywords"), {QStringLiteral("parent_id")}, {{id}},
                         {{record.parentId}}, {{parentId}}))
        return false;
    w.keywordsChanged = true;
    return w.commit();
}

// Deletes the keyword with everything below it, along with the assignments of all those keywords.
bool Catalog::deleteKeyword(qint64 id)
{
    const KeywordRecord record = keyword(id);
    if (record.id == 0) {
        d->lastError = tr("The keyword does not exist.");
        return false;
    }
    const QList<qint64> subtree = d->subtree(Tree::Keywords, id);
    // The subtree holds at least the keyword's own id, so an empty list means the read failed.
    if (subtree.isEmpty())
        return false;
    const QString list = joinIds(subtree);
    // Must be read before the deletion, since the rows that tell which photos carried the keywords
    // are then gone.
    const PhotoIds affected =
        d->queryIds(QStringLiteral("SELECT DISTINCT photo_id FROM photo_keywords WHERE keyword_id IN (%1)")
                        .arg(list));
    Write w(d.get(), tr("Delete Keyword \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    // Assignments go before the keywords they refer to, and the first failing step stops the chain
    // ahead of the commit.
    if (!d->captureDelete(w, QStringLiteral("photo_keywords"), QStringLiteral("keyword_id IN (%1)").arg(list))
        || !d->captureDelete(w, QStringLiteral("keywords"), QStringLiteral("id IN (%1)").arg(list))
        || !d->markMetadataDirty(w, affected))
        return false;
    w.keywordsChanged = true;
    // Deleting keywords that no photo carries changes the tree but reports no photo as changed.
    if (!affected.isEmpty()) {
        w.changed = affected;
        w.what = Change::Keywords;
    }
    return w.commit();
}

// Replaces the whole list; the new synonyms are not added to the old ones.
bool Catalog::setKeywordSynonyms(qint64 id, const QStringList &synonyms)
{
    const KeywordRecord record = keyword(id);
    if (record.id == 0) {
        d->lastError = tr("The keyword does not exist.");
        return false;
    }
    QStringList cleaned;
    for (const QString &synonym : synonyms) {
        const QString trimmed = synonym.trimmed();
        // Newline separates the stored synonyms, so one containing it would come back as two. Such
        // entries and blank ones are skipped without an error.
        if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('\n')))
            continue;
        // Repeats are found with case ignored and the first spelling stays: "Kitty", "kitty ",
        // "Puss" is stored as "Kitty", "Puss".
        const bool repeated = std::any_of(cleaned.cbegin(), cleaned.cend(), [&trimmed](const QString &kept) {
            return QString::compare(kept, trimmed, Qt::CaseInsensitive) == 0;
        });
        if (!repeated)
            cleaned.append(trimmed);
    }
    // Compares order and case too, so reordering the synonyms counts as an edit.
    if (cleaned == record.synonyms)
        return true;
    Write w(d.get(), tr("Edit Keyword \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    // Joining an empty list gives a null string, which would be bound as NULL. Both sides are made
    // empty text instead, the form searchKeywords tests for with synonyms != ''.
    const QString oldText = emptyIfNull(record.synonyms.join(QLatin1Char('\n')));
    const QString newText = emptyIfNull(cleaned.join(QLatin1Char('\n')));
    if (!d->recordUpdate(w, QStringLiteral("keywords"), {QStringLiteral("synonyms")}, {{id}}, {{oldText}},
                         {{newText}}))
        return false;
    w.keywordsChanged = true;
    return w.commit();
}

bool Catalog::setKeywordIncludeOnExport(qint64 id, bool include)
{
    const KeywordRecord record = keyword(id);
    if (record.id == 0) {
        d->lastError = tr("The keyword does not exist.");
        return false;
    }
    if (record.includeOnExport == include)
        return true;
    Write w(d.get(), tr("Edit Keyword \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    // Stored as 1 or 0; keywordFromQuery takes any value other than 0 as true.
    if (!d->recordUpdate(w, QStringLiteral("keywords"), {QStringLiteral("include_on_export")}, {{id}},
                         {{record.includeOnExport ? 1 : 0}}, {{include ? 1 : 0}}))
        return false;
    w.keywordsChanged = true;
    return w.commit();
}

bool Catalog::assignKeyword(const PhotoIds &photos, qint64 keywordId)
{
    return assignKeywords(photos, {keywordId});
}

// Gives every listed keyword to every listed photo in one Write, adding only the missing pairs.
// Photos that are not in the catalog are left out, whereas a missing keyword refuses the whole
// call.
bool Catalog::assignKeywords(const PhotoIds &photos, const QList<qint64> &keywordIds)
{
    bool ok = true;
    const PhotoIds targets = existingPhotos(d.get(), uniqueIds(photos), &ok);
    // Tells a failed read from a list in which no photo exists; the latter is a success with
    // nothing to do.
    if (!ok)
        return false;
    const QList<qint64> keywordList = uniqueIds(keywordIds);
    if (targets.isEmpty() || keywordList.isEmpty())
        return true;
    QString firstName;
    // All keywords are checked before the Write opens, so an unknown id late in the list is found
    // before anything is inserted. The first name is kept for the title used with a single
    // keyword.
    for (qint64 keywordId : keywordList) {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT name FROM keywords WHERE id = ?"), {keywordId}))
            return false;
        if (!d->nextRow(query)) {
            d->lastError = tr("The keyword does not exist.");
            return false;
        }
        if (keywordId == keywordList.first())
            firstName = query.value(0).toString();
    }
    const QString count = photoCountTitle(targets.size());
    Write w(d.get(), keywordList.size() == 1 ? tr("Assign Keyword \"%1\" to %2").arg(firstName, count)
                                             : tr("Assign Keywords to %1").arg(count));
    if (!w.active)
        return false;
    // Collects the photos that get at least one new keyword. With photos 1, 2, 3, keyword A on 1
    // and keyword B on 1 and 2, the new rows are A for 2 and 3 and B for 3, and this set ends up
    // as 2 and 3.
    QSet<qint64> gaining;
    for (qint64 keywordId : keywordList) {
        const PhotoIds carrying = linkedPhotos(d.get(), PhotoLink::Keyword, keywordId, targets, &ok);
        if (!ok)
            return false;
        const QSet<qint64> has(carrying.cbegin(), carrying.cend());
        QList<QVariantList> rows;
        rows.reserve(targets.size() - has.size());
        for (qint64 photo : targets) {
            // The pair of photo and keyword is the table's key, so an existing link must not be
            // inserted again.
            if (has.contains(photo))
                continue;
            rows.append(QVariantList{photo, keywordId});
            gaining.insert(photo);
        }
        if (!d->insertRows(w, QStringLiteral("photo_keywords"), rows))
            return false;
    }
    // A QSet has no dependable order, so the list is rebuilt by walking targets, which keeps the
    // caller's photo order.
    PhotoIds gained;
    gained.reserve(gaining.size());
    for (qint64 photo : targets) {
        if (gaining.contains(photo))
            gained.append(photo);
    }
    if (!d->markMetadataDirty(w, gained))
        return false;
    // If each photo already had all the keywords, no change is reported.
    if (!gained.isEmpty()) {
        w.changed = gained;
        w.what = Change::Keywords;
        w.keywordsChanged = true;
    }
    return w.commit();
}

bool Catalog::unassignKeyword(const PhotoIds &photos, qint64 keywordId)
{
    // The name serves the title only. An unknown keyword is not an error here: without assignments
    // it ends at the empty list below and returns true.
    const QString name =
        d->queryValue(QStringLiteral("SELECT name FROM keywords WHERE id = ?"), {keywordId}, QString()).toString();
    bool ok = true;
    // Narrows the photos to those that carry the keyword, so the count in the title, the photos
    // marked dirty and the reported changes all cover real removals only.
    const PhotoIds carrying = linkedPhotos(d.get(), PhotoLink::Keyword, keywordId, uniqueIds(photos), &ok);
    if (!ok)
        return false;
    if (carrying.isEmpty())
        return true;
    Write w(d.get(), tr("Remove Keyword \"%1\" from %2").arg(name, photoCountTitle(carrying.size())));
    if (!w.active)
        return false;
    if (!unlinkPhotos(d.get(), w, PhotoLink::Keyword, keywordId, carrying)
        || !d->markMetadataDirty(w, carrying))
        return false;
    w.changed = carrying;
    w.what = Change::Keywords;
    w.keywordsChanged = true;
    return w.commit();
}

} // namespace pk::catalog
