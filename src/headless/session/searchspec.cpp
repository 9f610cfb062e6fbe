// Reading a search spec's source, sort and paging; the filter keys are
// handed to parseSearchFilter.
#include "headless/session/searchspec.h"

#include "catalog/catalog.h"
#include "headless/session/keygroups.h"
#include "headless/session/references.h"
#include "headless/session/searchfilter.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"

#include <QDir>
#include <QFileInfo>

namespace pk::headless {

using catalog::Query;
using catalog::SortKey;
using catalog::SourceKind;

namespace {

// The keys parseSearch reads itself; every other key is a filter key.
const QStringList &ownKeys()
{
    // parseSearch removes these keys before it hands the rest to parseSearchFilter, which refuses
    // keys it does not know. A new key read by parseSearch itself must therefore be listed here
    // too.
    static const QStringList keys{QStringLiteral("source"), QStringLiteral("sort"),
                                  QStringLiteral("ascending"), QStringLiteral("collapse_stacks"),
                                  QStringLiteral("limit"), QStringLiteral("offset")};
    return keys;
}

// Stores the folder's id and returns true, or lists the top folders in the message so that the
// caller can see what paths the catalog holds. Values that are not text end in the same message,
// with an empty name.
bool readFolderSource(const catalog::Catalog &catalog, const QJsonValue &value, qint64 &id, QString *error)
{
    const QString given = value.toString();
    // Blank text names no folder: made absolute it would silently stand
    // for the current directory.
    if (value.isString() && !given.trimmed().isEmpty()) {
        // Brings the text to one absolute form with forward slashes before the lookup: with /home
        // as the current directory, "a/../2026/" becomes "/home/2026".
        const QString path = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(given).absoluteFilePath()));
        id = catalog.findFolder(path);
        if (id != 0)
            return true;
    }
    QStringList tops;
    for (const catalog::FolderRecord &folder : catalog.rootFolders())
        tops.append(folder.path);
    // Both values go into one arg call, so a folder name that itself contains "%2" is not replaced
    // by the list.
    return fail(error, headlessText("The folder \"%1\" is not in the catalog. Its top folders: %2.")
                           .arg(given, tops.isEmpty() ? headlessText("none (import photos first)")
                                                      : tops.join(QLatin1String(", "))));
}

// Fills the query only after the named item has been found, and sets kind, id and recursive
// together, since the id has meaning only along with its kind.
bool readSourceObject(const catalog::Catalog &catalog, const QJsonObject &source, Query &query, QString *error)
{
    const QString unknown = unknownKeyError(source, searchSourceKeys(), QStringLiteral("\"source\""));
    if (!unknown.isEmpty())
        return fail(error, unknown);
    // Holds when the key is absent. It is read before the kind of source is known, so a bad
    // "recursive" is refused for a collection as well, although its value is not used there.
    bool recursive = true;
    if (!readBool(source, QStringLiteral("recursive"), recursive, error))
        return false;
    const bool hasFolder = source.contains(QLatin1String("folder"));
    const bool hasCollection = source.contains(QLatin1String("collection"));
    const bool hasKeyword = source.contains(QLatin1String("keyword"));
    // Counts presence, not value: {} or {"recursive": false} gives 0 and a folder with a keyword
    // gives 2, both refused. A key set to null counts as present and is left to its own lookup to
    // judge.
    if (int(hasFolder) + int(hasCollection) + int(hasKeyword) != 1)
        return fail(error, headlessText("\"source\" takes exactly one of folder, collection, keyword."));
    if (hasFolder) {
        qint64 id = 0;
        if (!readFolderSource(catalog, source.value(QLatin1String("folder")), id, error))
            return false;
        query.kind = SourceKind::Folder;
        query.id = id;
        query.recursive = recursive;
    } else if (hasCollection) {
        const qint64 id = resolveCollection(catalog, source.value(QLatin1String("collection")), error);
        // An id of 0 means the lookup failed; resolveCollection was given the error pointer, so no
        // message is added here.
        if (id == 0)
            return false;
        // Collections always include what their sets hold.
        query.kind = SourceKind::Collection;
        query.id = id;
        query.recursive = true;
    } else {
        const qint64 id = resolveKeyword(catalog, source.value(QLatin1String("keyword")), error);
        if (id == 0)
            return false;
        query.kind = SourceKind::Keyword;
        query.id = id;
        query.recursive = recursive;
    }
    return true;
}

bool readSource(const catalog::Catalog &catalog, const QJsonValue &value, Query &query, QString *error)
{
    // Leaves the source that a new Query starts with, which is all photos.
    if (value.isUndefined())
        return true;
    if (value.isObject())
        return readSourceObject(catalog, value.toObject(), query, error);
    if (!value.isString())
        return fail(error, headlessText("\"source\" must be \"all\", \"previous_import\", \"quick_collection\", "
                                        "\"missing\" or an object with folder / collection / keyword."));
    // Words are matched without regard to case or outer blanks, so " Missing " works; the refusal
    // below quotes the text as it was given.
    const QString word = value.toString().trimmed().toLower();
    if (word == QLatin1String("all") || word == QLatin1String("all_photos"))
        query.kind = SourceKind::AllPhotos;
    else if (word == QLatin1String("previous_import"))
        query.kind = SourceKind::PreviousImport;
    else if (word == QLatin1String("quick_collection"))
        query.kind = SourceKind::QuickCollection;
    else if (word == QLatin1String("missing"))
        query.kind = SourceKind::Missing;
    else
        return fail(error, headlessText("\"source\": \"%1\" is not one of all, previous_import, quick_collection, "
                                        "missing, or an object with folder / collection / keyword.")
                               .arg(value.toString()));
    // Sources named by a word have no item to point to, so the id is cleared.
    query.id = 0;
    query.recursive = true;
    return true;
}

// Matches the name exactly, without trimming or lower-casing, unlike the words of "source".
bool readSort(const QJsonValue &value, Query &query, QString *error)
{
    if (value.isUndefined())
        return true;
    const QString name = value.toString();
    QStringList names;
    // Walks the enum by number, which relies on CaptureTime being its first value, CustomOrder its
    // last and no gaps between them. A sort key added after CustomOrder would be neither accepted
    // nor listed in the message.
    for (int key = int(SortKey::CaptureTime); key <= int(SortKey::CustomOrder); ++key) {
        if (catalog::sortKeyName(SortKey(key)) == name) {
            query.sort = SortKey(key);
            return true;
        }
        names.append(catalog::sortKeyName(SortKey(key)));
    }
    return fail(error, headlessText("\"sort\": \"%1\" is not one of %2.").arg(name, names.join(QLatin1String(", "))));
}

} // namespace

bool parseSearch(const QJsonObject &spec, const catalog::Catalog &catalog, Query &query, int &limit, int &offset,
                 QString *error)
{
    // Looks at the whole spec first, so a misspelt key is reported before any folder, collection
    // or keyword is looked up.
    const QString unknown = unknownKeyError(spec, searchKeys(), QStringLiteral("the search spec"));
    if (!unknown.isEmpty())
        return fail(error, unknown);
    // Collects the result away from the caller's query, whose fields would otherwise be half
    // changed when a later step fails.
    Query parsed;
    if (!readSource(catalog, spec.value(QLatin1String("source")), parsed, error))
        return false;
    // Works on a copy, because the sort, direction and paging keys are still read from spec
    // afterwards.
    QJsonObject filterKeys = spec;
    for (const QString &key : ownKeys())
        filterKeys.remove(key);
    // The || chain stops at the first step that fails, so the stored message belongs to that step.
    // The booleans are read straight into the query, whose initial values stand when the keys are
    // absent.
    if (!parseSearchFilter(filterKeys, parsed.filter, error) || !readSort(spec.value(QLatin1String("sort")), parsed, error)
        || !readBool(spec, QStringLiteral("ascending"), parsed.ascending, error)
        || !readBool(spec, QStringLiteral("collapse_stacks"), parsed.collapseStacks, error))
        return false;
    // Zero is the value for an absent key: no limit and nothing skipped. The caller applies them
    // after running the query, offset first: in selectPhotos, limit 50 with offset 100 keeps
    // results 101 to 150.
    int newLimit = 0;
    int newOffset = 0;
    if (!readInt(spec, QStringLiteral("limit"), 0, kMaxSearchLimit, newLimit, error)
        || !readInt(spec, QStringLiteral("offset"), 0, kMaxSearchOffset, newOffset, error))
        return false;
    // Reached only when no step has failed, so the three outputs change together or not at all.
    query = parsed;
    limit = newLimit;
    offset = newOffset;
    return true;
}

} // namespace pk::headless
