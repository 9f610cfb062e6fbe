// Turning a library query into one SQL statement over the photos table: the
// clause type, the builder that resolves sources, collections and rule groups
// with a depth limit, and the FROM, WHERE and ORDER BY texts it produces.
// Included only by catalog code.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/photoset_p.h"
#include "catalog/query.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pk::catalog {

class Catalog;
class CatalogPrivate;
enum class TextMatchMode : int;
struct TextMatchParts;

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
    // Where text rules over keywords put the photos they match, gathered
    // before the statement runs (photoset_p.h); null when they stay
    // conditions inside the statement.
    PhotoIdSets *photoSets = nullptr;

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
    // One text against columns and keywords (textMatchClause, rulesql.h),
    // or, with photoSets, the photos it matches gathered into a set.
    SqlClause textMatch(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                        const QString &text);
    SqlClause gatheredTextMatch(const TextMatchParts &parts);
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
//
// With gathered, a text rule over keywords (any text, keywords) whose text
// the text indexes can narrow is looked up before the statement is built,
// and the statement tests the photos it found: by their ids when they are
// few, else through the sets appended to gathered, which must then be active
// (ActivePhotoSets) on this thread while the statement runs. The statement
// selects the same photos as without gathered.
QuerySql buildQuerySql(const CatalogPrivate *d, const Query &query, PhotoIdSets *gathered = nullptr);
// The same over a catalog's own connection: the statement Catalog::query runs.
QuerySql buildQuerySql(const Catalog &catalog, const Query &query, PhotoIdSets *gathered = nullptr);

} // namespace pk::catalog
