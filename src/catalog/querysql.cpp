// The query translation: sources, folder, keyword and collection clauses,
// nested groups with the depth limit, the sort order, and Catalog::query and
// Catalog::count, which run one statement each. Folder and keyword trees are
// walked inside SQLite; only collection sets are expanded before the
// statement is built (one small query per set), and the photos that text
// rules over keywords match are gathered before it (photoset.cpp).
#include "catalog/querysql.h"

#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
#include "catalog/collectionrecord.h"

#include <QSqlQuery>

namespace pk::catalog {

namespace {

QString nestedTooDeeply()
{
    return Catalog::tr("The filter is nested too deeply (does a smart collection refer to itself?).");
}

// Wraps every clause in parentheses and joins them with the separator.
SqlClause joinClauses(const QList<SqlClause> &clauses, QLatin1StringView separator)
{
    SqlClause joined;
    for (qsizetype i = 0; i < clauses.size(); ++i) {
        if (i > 0)
            joined.sql += separator;
        joined.sql += QLatin1Char('(') + clauses[i].sql + QLatin1Char(')');
        joined.values += clauses[i].values;
    }
    return joined;
}

QStringList sortExpressions(SortKey key, bool customOrderJoined)
{
    const QString id = QStringLiteral("p.id");
    const QString capture = QStringLiteral("p.capture_time");
    switch (key) {
    case SortKey::CaptureTime:
        return {capture, id};
    case SortKey::AddedOrder:
        return {id};
    case SortKey::EditTime:
        return {QStringLiteral("p.edit_time"), id};
    case SortKey::FileName:
        return {QStringLiteral("p.file_name"), id};
    case SortKey::Rating:
        return {QStringLiteral("p.rating"), capture, id};
    case SortKey::Pick:
        return {QStringLiteral("p.flag"), capture, id};
    case SortKey::Label:
        return {QStringLiteral("p.label"), capture, id};
    case SortKey::FileType:
        return {QStringLiteral("p.file_type"), capture, id};
    case SortKey::AspectRatio:
        return {QStringLiteral("(CAST(p.width AS REAL) / MAX(p.height, 1))"), capture, id};
    case SortKey::CustomOrder:
        if (customOrderJoined)
            return {QStringLiteral("cp.position"), id};
        return {capture, id};
    }
    // A key outside the table sorts as capture time.
    return {capture, id};
}

} // namespace

QueryBuilder::QueryBuilder(const CatalogPrivate *catalog)
    : d(catalog)
{
}

SqlClause QueryBuilder::fail(const QString &message)
{
    if (ok) {
        ok = false;
        error = message;
    }
    return {QStringLiteral("0"), {}};
}

SqlClause negateClause(const SqlClause &clause)
{
    return {QLatin1String("NOT (") + clause.sql + QLatin1Char(')'), clause.values};
}

QString orderByText(const QStringList &expressions, bool ascending)
{
    const QLatin1StringView direction = ascending ? QLatin1StringView(" ASC") : QLatin1StringView(" DESC");
    QString text;
    for (qsizetype i = 0; i < expressions.size(); ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        text += expressions[i] + direction;
    }
    return text;
}

SqlClause QueryBuilder::sourceClause(const Query &query, int depth)
{
    switch (query.kind) {
    case SourceKind::AllPhotos:
        return {QStringLiteral("1"), {}};
    case SourceKind::Folder:
        if (query.recursive && query.sort == SortKey::CaptureTime)
            return folderTreeInCaptureOrder(query.id);
        return folderClause(query.id, query.recursive);
    case SourceKind::Collection:
        return collectionClause(query.id, depth);
    case SourceKind::Keyword:
        return keywordClause(query.id, query.recursive);
    case SourceKind::PreviousImport:
        return {QStringLiteral("p.import_session != 0 AND "
                               "p.import_session = (SELECT MAX(import_session) FROM photos)"),
                {}};
    case SourceKind::Missing:
        return {QStringLiteral("p.missing != 0"), {}};
    case SourceKind::QuickCollection:
        return collectionClause(d->quickCollectionId, depth);
    }
    return fail(QStringLiteral("unknown source"));
}

SqlClause QueryBuilder::folderClause(qint64 folderId, bool withSubfolders)
{
    if (withSubfolders)
        return {QStringLiteral("p.folder_id IN (%1SELECT id FROM sub)").arg(subtreeWith(Tree::Folders)),
                {folderId}};
    return {QStringLiteral("p.folder_id = ?"), {folderId}};
}

// Looking the photos of a folder tree up by folder and then sorting them
// by capture time costs several times as much per photo as reading the
// capture-time index from end to end, which carries the folder and stack
// columns (format 103): the index is read when the tree holds at least a
// quarter of the catalog's folders (the whole catalog's tree, the usual
// view of the Library, included). The plus sign keeps SQLite from
// looking the photos up by folder; the photos selected are the same.
SqlClause QueryBuilder::folderTreeInCaptureOrder(qint64 folderId)
{
    if (!d->captureIndexCoversFolders || !ok)
        return folderClause(folderId, true);
    QSqlQuery sizes = d->newQuery();
    if (!d->runQuery(sizes,
                     subtreeWith(Tree::Folders)
                         + QStringLiteral("SELECT (SELECT COUNT(*) FROM sub), (SELECT COUNT(*) FROM folders)"),
                     {folderId})
        || !d->nextRow(sizes))
        return fail(d->lastError);
    const qint64 inTree = sizes.value(0).toLongLong();
    const qint64 all = sizes.value(1).toLongLong();
    if (inTree * 4 < all)
        return folderClause(folderId, true);
    return {QStringLiteral("+p.folder_id IN (%1SELECT id FROM sub)").arg(subtreeWith(Tree::Folders)), {folderId}};
}

SqlClause QueryBuilder::keywordClause(qint64 keywordId, bool withKeywordsBelow)
{
    if (withKeywordsBelow)
        return {QStringLiteral("p.id IN (SELECT photo_id FROM photo_keywords WHERE keyword_id IN "
                               "(%1SELECT id FROM sub))")
                    .arg(subtreeWith(Tree::Keywords)),
                {keywordId}};
    return {QStringLiteral("p.id IN (SELECT photo_id FROM photo_keywords WHERE keyword_id = ?)"),
            {keywordId}};
}

SqlClause QueryBuilder::collectionClause(CollectionId id, int depth)
{
    // After the first failure the result is discarded anyway; stopping here
    // keeps a smart collection that names itself in several rules from
    // expanding every branch down to the depth limit.
    if (!ok)
        return {QStringLiteral("0"), {}};
    if (depth > maxQueryDepth)
        return fail(nestedTooDeeply());
    const CollectionRecord collection = readCollection(*d, id);
    if (collection.id == 0)
        return fail(Catalog::tr("The collection does not exist."));
    switch (collection.kind) {
    case CollectionKind::Set: {
        // The set's plain collections become one membership test over all
        // their ids: SQLite then looks their photos up by id, where one IN
        // test a collection, joined by OR, makes it visit the photos once
        // for every collection.
        QSqlQuery children = d->newQuery();
        if (!d->runQuery(children,
                         QStringLiteral("SELECT id, kind FROM collections WHERE parent_id = ? ORDER BY id"),
                         {collection.id}))
            return fail(d->lastError);
        QVariantList plainIds;
        QList<qint64> others;
        while (d->nextRow(children)) {
            const auto kind = CollectionKind(children.value(1).toInt());
            if (kind == CollectionKind::Regular || kind == CollectionKind::Quick)
                plainIds.append(children.value(0).toLongLong());
            else
                others.append(children.value(0).toLongLong());
        }
        // The children sit one level deeper, folded into one test or not.
        if ((!plainIds.isEmpty() || !others.isEmpty()) && depth + 1 > maxQueryDepth)
            return fail(nestedTooDeeply());
        QList<SqlClause> clauses;
        if (!plainIds.isEmpty()) {
            clauses.append({QStringLiteral("p.id IN (SELECT photo_id FROM collection_photos "
                                           "WHERE collection_id IN (%1))")
                                .arg(placeholders(int(plainIds.size()))),
                            plainIds});
        }
        for (qint64 child : others)
            clauses.insert(rulesBeforeMembers ? clauses.size() - (plainIds.isEmpty() ? 0 : 1) : clauses.size(),
                           collectionClause(child, depth + 1));
        if (clauses.isEmpty())
            return {QStringLiteral("0"), {}};
        return joinClauses(clauses, QLatin1StringView(" OR "));
    }
    case CollectionKind::Regular:
    case CollectionKind::Quick:
        return {QStringLiteral("p.id IN (SELECT photo_id FROM collection_photos WHERE collection_id = ?)"),
                {collection.id}};
    case CollectionKind::Smart:
        // What is left of rules that could not be read would match more
        // photos than the collection was made for, often every photo.
        if (!collection.rulesReadable)
            return fail(Catalog::tr("The rules of the smart collection \"%1\" cannot be read.")
                            .arg(collection.name));
        return groupClause(collection.rules, depth + 1);
    }
    return fail(QStringLiteral("unknown collection kind"));
}

SqlClause QueryBuilder::groupClause(const RuleGroup &group, int depth)
{
    if (!ok)
        return {QStringLiteral("0"), {}};
    if (depth > maxQueryDepth)
        return fail(nestedTooDeeply());
    QList<SqlClause> members;
    members.reserve(group.rules.size() + group.groups.size());
    for (const Rule &rule : group.rules)
        members.append(ruleClause(rule, depth));
    for (const RuleGroup &sub : group.groups)
        members.append(groupClause(sub, depth + 1));
    if (members.isEmpty())
        return {QStringLiteral("1"), {}};
    const SqlClause joined = joinClauses(
        members, group.match == MatchMode::All ? QLatin1StringView(" AND ") : QLatin1StringView(" OR "));
    return group.match == MatchMode::None ? negateClause(joined) : joined;
}

QuerySql buildQuerySql(const Catalog &catalog, const Query &query, PhotoIdSets *gathered)
{
    return buildQuerySql(CatalogPrivate::get(&catalog), query, gathered);
}

QuerySql buildQuerySql(const CatalogPrivate *d, const Query &query, PhotoIdSets *gathered)
{
    d->lastError.clear();
    QuerySql result;
    result.from = QStringLiteral("photos p");
    QueryBuilder builder(d);
    if (gathered != nullptr && d->textIndex && registerPhotoSetFunction(d))
        builder.photoSets = gathered;

    // Custom order needs the positions of a plain collection (or the Quick
    // Collection); every other source sorts it by capture time.
    bool customOrderJoined = false;
    SqlClause source;
    if (query.sort == SortKey::CustomOrder
        && (query.kind == SourceKind::Collection || query.kind == SourceKind::QuickCollection)) {
        const CollectionId id =
            query.kind == SourceKind::Collection ? query.id : d->quickCollectionId;
        const CollectionRecord collection = readCollection(*d, id);
        if (collection.id != 0
            && (collection.kind == CollectionKind::Regular || collection.kind == CollectionKind::Quick)) {
            result.from += QLatin1String(" JOIN collection_photos cp ON cp.photo_id = p.id AND cp.collection_id = ?");
            result.fromValues.append(collection.id);
            source = {QStringLiteral("1"), {}};
            customOrderJoined = true;
        }
    }
    if (!customOrderJoined)
        source = builder.sourceClause(query, 0);
    const SqlClause filter = builder.groupClause(query.filter, 0);

    if (!builder.ok) {
        d->lastError = builder.error;
        return result;
    }
    result.where = QLatin1Char('(') + source.sql + QLatin1String(") AND (") + filter.sql + QLatin1Char(')');
    result.whereValues = source.values + filter.values;
    if (query.collapseStacks)
        result.where += QLatin1String(" AND (p.stack_id = 0 OR p.stack_position = 0)");
    result.orderBy = orderByText(sortExpressions(query.sort, customOrderJoined), query.ascending);
    result.ok = true;
    return result;
}

PhotoIds Catalog::query(const Query &query) const
{
    PhotoIds ids;
    PhotoIdSets sets;
    const QuerySql sql = buildQuerySql(d.get(), query, &sets);
    const ActivePhotoSets active(&sets);
    if (!sql.ok)
        return ids;
    // Read through SQLite directly: a row through the Qt driver costs
    // several times the statement's own work for it, which shows on lists
    // of tens of thousands of photos.
    forEachIdRow(d.get(),
                 QStringLiteral("SELECT p.id FROM %1 WHERE %2 ORDER BY %3").arg(sql.from, sql.where, sql.orderBy),
                 sql.fromValues + sql.whereValues, [&ids](qint64 id) { ids.append(id); });
    return ids;
}

PhotoIds Catalog::queryPage(const Query &query, int offset, int limit) const
{
    PhotoIds ids;
    PhotoIdSets sets;
    const QuerySql sql = buildQuerySql(d.get(), query, &sets);
    const ActivePhotoSets active(&sets);
    if (!sql.ok)
        return ids;
    // SQLite reads a negative LIMIT as no limit.
    forEachIdRow(d.get(),
                 QStringLiteral("SELECT p.id FROM %1 WHERE %2 ORDER BY %3 LIMIT ? OFFSET ?")
                     .arg(sql.from, sql.where, sql.orderBy),
                 sql.fromValues + sql.whereValues
                     + QVariantList{limit > 0 ? qint64(limit) : qint64(-1), qint64(qMax(offset, 0))},
                 [&ids](qint64 id) { ids.append(id); });
    return ids;
}

int Catalog::count(const Query &query) const
{
    Query counted = query;
    counted.sort = SortKey::CaptureTime;
    PhotoIdSets sets;
    const QuerySql sql = buildQuerySql(d.get(), counted, &sets);
    if (!sql.ok)
        return 0;
    const ActivePhotoSets active(&sets);
    return d->queryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(sql.from, sql.where),
                         sql.fromValues + sql.whereValues, 0)
        .toInt();
}

} // namespace pk::catalog
