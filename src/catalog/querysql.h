// Turning a library query into one SQL statement over the photos table: the
// clause type, the builder that resolves sources, collections and rule groups
// with a depth limit, and the FROM, WHERE and ORDER BY texts it produces.
// Included only by catalog code.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/query.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pk::catalog {

class Catalog;
class CatalogPrivate;

// A boolean SQL expression over the photos row (aliased p) and the values of
// its "?" placeholders, in the order the placeholders appear. Clauses combine
// by text; their value lists are concatenated in the same order.
struct SqlClause
{
    QString sql;
    QVariantList values;
};

// One translated query. Values reach SQL only through the placeholders; the
// texts are built from fixed fragments and column names.
struct QuerySql
{
    bool ok = false;
    QString from;
    QVariantList fromValues;
    QString where;
    QVariantList whereValues;
    QString orderBy;
};

// The state of one translation; it lives for one call on the connection's
// thread and is never shared. The first failure's message is kept; a failed
// clause reads "0" and translation goes on, but its result is discarded.
class QueryBuilder
{
public:
    explicit QueryBuilder(const CatalogPrivate *d);

    bool ok = true;
    QString error;
    const CatalogPrivate *d = nullptr;
    // A set's clause tests its smart collections and inner sets before the
    // membership of its plain collections. The outcome is the same; a
    // statement that evaluates the clause for every photo (rather than
    // leading with the membership) then looks photos up in the membership
    // only when the rules did not already take them.
    bool rulesBeforeMembers = false;

    // Records a failure (only the first message stays) and returns "0".
    SqlClause fail(const QString &message);

    SqlClause sourceClause(const Query &query, int depth);
    SqlClause folderClause(qint64 folderId, bool withSubfolders);
    // A folder tree as the source of a list in capture-time order: read
    // through the capture-time index when the tree is large (see
    // querysql.cpp), else as folderClause.
    SqlClause folderTreeInCaptureOrder(qint64 folderId);
    SqlClause keywordClause(qint64 keywordId, bool withKeywordsBelow);
    SqlClause collectionClause(CollectionId id, int depth);
    SqlClause groupClause(const RuleGroup &group, int depth);

    // Rules (one condition each) at the depth of the group that holds them.
    SqlClause ruleClause(const Rule &rule, int depth);
    SqlClause textRule(const Rule &rule, const QStringList &columns, bool includeKeywords);
    SqlClause numberRule(const Rule &rule, const QString &column);
    SqlClause booleanRule(const Rule &rule, const QString &expression);
    SqlClause membershipRule(const Rule &rule, const SqlClause &clause);
    SqlClause dateRule(const Rule &rule, const QString &column, bool wallClock);
    SqlClause unsupportedRule(const Rule &rule);
};

// Groups and collections nested deeper than this are refused.
constexpr int maxQueryDepth = 12;

// "NOT (" + sql + ")" with the same values.
SqlClause negateClause(const SqlClause &clause);

// Each expression with " ASC" or " DESC", joined with ", ".
QString orderByText(const QStringList &expressions, bool ascending);

// Translates a query. Clears the catalog's last error first; a failed
// translation leaves its first message there and ok false.
QuerySql buildQuerySql(const CatalogPrivate *d, const Query &query);
// The same over a catalog's own connection: the statement Catalog::query runs.
QuerySql buildQuerySql(const Catalog &catalog, const Query &query);

} // namespace pk::catalog
