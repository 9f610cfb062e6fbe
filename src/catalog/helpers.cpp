// Small shared helpers of the catalog: id lists in chunks, value conversions
// for the stored columns, LIKE escaping and POSIX path handling.
#include "catalog/helpers.h"

#include "catalog/catalog_p.h"

#include <QDir>
#include <QSet>
#include <QTimeZone>

namespace pk::catalog {

// Builds SQL fragments and converts values between Qt types and stored columns, holding no state,
// so the callers run the resulting text. An id list passes through uniqueIds, forEachIdChunk and
// joinIds to end up inside an IN (...) clause, while a tree root is bound to the single
// placeholder of subtreeWith, whose sub table starts with the root itself. Row keys go from
// keyColumns to whereForKeys for the text and keyValues for the values, and both must keep the
// same column order. The Command methods at the end gather the change lists of several commands
// into one.
QString subtreeWith(Tree tree)
{
    // Table names come from this switch only, never from a caller's text.
    const char *table = "folders";
    switch (tree) {
    case Tree::Collections: table = "collections"; break;
    case Tree::Keywords: table = "keywords"; break;
    case Tree::Folders: table = "folders"; break;
    }
    return QStringLiteral("WITH RECURSIVE sub(id) AS (VALUES(?) UNION SELECT t.id FROM %1 t JOIN sub ON "
                          "t.parent_id = sub.id) ")
        .arg(QLatin1String(table));
}

QList<qint64> CatalogPrivate::subtree(Tree tree, qint64 id) const
{
    return queryIds(subtreeWith(tree) + QStringLiteral("SELECT id FROM sub"), {id});
}

// Hands fn the ids as comma-separated text, one chunk per call: 1200 ids at the default size give
// calls with 500, 500 and 200. An empty list makes no call and leaves ok true.
void forEachIdChunk(const QList<qint64> &ids, const std::function<bool(const QString &)> &fn,
                    bool *ok, int chunkSize)
{
    if (ok)
        *ok = true;
    // A step of zero would keep the loop on the first chunk for good.
    if (chunkSize < 1)
        chunkSize = 500;
    for (qsizetype start = 0; start < ids.size(); start += chunkSize) {
        // The first false from fn ends the walk; what fn did for earlier chunks stands.
        if (!fn(joinIds(ids.mid(start, chunkSize)))) {
            if (ok)
                *ok = false;
            return;
        }
    }
}

// Ids are plain integers, so the text can go straight into a statement without quoting or binding.
QString joinIds(const QList<qint64> &ids)
{
    QString text;
    text.reserve(ids.size() * 8);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text;
}

// Keeps the first occurrence of each id in the given order and drops ids below 1: 5, 0, 5, 3
// becomes 5, 3.
QList<qint64> uniqueIds(const QList<qint64> &ids)
{
    QList<qint64> result;
    result.reserve(ids.size());
    QSet<qint64> seen;
    seen.reserve(ids.size());
    for (qint64 id : ids) {
        if (id < 1 || seen.contains(id))
            continue;
        seen.insert(id);
        result.append(id);
    }
    return result;
}

// The backslash is escaped as well as the two wildcards, so "50%" becomes "50\%". The statement
// must say ESCAPE '\' for this to work.
QString likeEscape(const QString &text)
{
    QString result;
    result.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

// Qt binds a null QString as SQL NULL, but an empty one as empty text.
QString emptyIfNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// NULL becomes an invalid QDateTime, while a stored 0 is a real time, the start of 1970 in UTC.
QDateTime toDateTime(const QVariant &stored)
{
    if (stored.isNull())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC);
}

// An invalid time becomes a null typed as qint64, which toDateTime turns back into an invalid one.
QVariant fromDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QVariant(QMetaType::fromType<qint64>());
    return time.toMSecsSinceEpoch();
}

QVariant fromWallClock(const QDateTime &time)
{
    if (!time.isValid())
        return QVariant(QMetaType::fromType<qint64>());
    // The camera's reading is kept as written: its date and time of day taken
    // as UTC, whatever zone the value came with.
    return QDateTime(time.date(), time.time(), QTimeZone::utc()).toMSecsSinceEpoch();
}

QVariant normaliseValue(const QVariant &value)
{
    // SQL NULL stays NULL; a text or blob that came back as a null Qt value
    // becomes an empty one, so replaying it never writes NULL into a NOT NULL
    // column.
    if (value.isNull())
        return value;
    // In Qt 6 QVariant::isNull does not look inside the held value, so a null QString or
    // QByteArray gets past the test above and is caught here by type.
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray().isNull() ? QVariant(QByteArray("")) : value;
    case QMetaType::QString:
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    default:
        return value;
    }
}

bool variantsEqual(const QVariant &a, const QVariant &b)
{
    if (a.isNull() && b.isNull())
        return true;
    // Settled before ==, so that NULL and a stored 0 or empty text count as different.
    if (a.isNull() != b.isNull())
        return false;
    return a == b;
}

// Blank text gives a null string, because cleanPath must not see it as a path. Otherwise doubled
// and trailing slashes go: "/a//b/" becomes "/a/b".
QString normalisePath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Covers a bare name, a path ending in a slash and "/" itself, none of which gets a parent.
    // The root must be caught here, before the slash == 0 case below, which turns "/a" into "/".
    if (slash < 0 || slash == path.size() - 1)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString fileNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1)
        return path;
    return path.mid(slash + 1);
}

QString joinPath(const QString &folder, const QString &name)
{
    // Keeps the root from giving "//name".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Link tables are keyed by a pair of ids; a table not named here is taken to have an id column.
QStringList keyColumns(const QString &table)
{
    if (table == QLatin1String("photo_keywords"))
        return {QStringLiteral("photo_id"), QStringLiteral("keyword_id")};
    if (table == QLatin1String("collection_photos"))
        return {QStringLiteral("collection_id"), QStringLiteral("photo_id")};
    if (table == QLatin1String("photo_develop"))
        return {QStringLiteral("photo_id")};
    return {QStringLiteral("id")};
}

QVariantList keyValues(const RowChange &change, const QVariantList &row)
{
    QVariantList result;
    result.reserve(change.keyColumns.size());
    for (const QString &key : change.keyColumns) {
        const qsizetype index = change.columns.indexOf(key);
        // A key column absent from the row yields a null, so the values still line up with the
        // placeholders of whereForKeys.
        result.append(index >= 0 && index < row.size() ? row[index] : QVariant());
    }
    return result;
}

QString whereForKeys(const QStringList &keyColumns)
{
    QStringList parts;
    parts.reserve(keyColumns.size());
    for (const QString &key : keyColumns)
        parts.append(key + QLatin1String(" = ?"));
    return parts.join(QLatin1String(" AND "));
}

QString placeholders(int n)
{
    if (n < 1)
        return QString();
    QString text = QStringLiteral("?");
    text.reserve(2 * n);
    for (int i = 1; i < n; ++i)
        text += QLatin1String(",?");
    return text;
}

namespace {
// Appends the ids not yet present, keeping the order of both lists: 3, 1 united with 1, 5 gives 3,
// 1, 5.
void uniteIds(QList<qint64> &into, const QList<qint64> &from)
{
    if (into.isEmpty()) {
        into = from;
        return;
    }
    QSet<qint64> present(into.cbegin(), into.cend());
    for (qint64 id : from) {
        if (!present.contains(id)) {
            present.insert(id);
            into.append(id);
        }
    }
}
} // namespace

// Lists are united and flags are or-ed, so nothing cancels out: an id added by one command and
// removed by the other stays in both lists.
void Command::mergeSummary(const Command &other)
{
    uniteIds(added, other.added);
    uniteIds(removed, other.removed);
    uniteIds(changed, other.changed);
    uniteIds(contentChanged, other.contentChanged);
    what |= other.what;
    foldersChanged = foldersChanged || other.foldersChanged;
    collectionsChanged = collectionsChanged || other.collectionsChanged;
    keywordsChanged = keywordsChanged || other.keywordsChanged;
}

// Copies the same fields that mergeSummary unites and leaves the rest at their defaults; a new
// summary field has to be added to both.
Command Command::summary() const
{
    Command copy;
    copy.added = added;
    copy.removed = removed;
    copy.changed = changed;
    copy.what = what;
    copy.foldersChanged = foldersChanged;
    copy.collectionsChanged = collectionsChanged;
    copy.keywordsChanged = keywordsChanged;
    copy.contentChanged = contentChanged;
    return copy;
}

} // namespace pk::catalog
