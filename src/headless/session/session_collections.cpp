// The collections tool: lists the catalog's collections and creates, fills,
// empties, renames and deletes them, each change one undo step.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/references.h"
#include "headless/session/searchfilter.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/workspace.h"

namespace pk::headless {

using catalog::CollectionKind;
using catalog::CollectionRecord;

namespace {

// Compares as integers because a record may hold a number that matches no enumerator. Anything
// below Set falls under the first test, and whatever matches none of the tests ends as "quick".
QString kindWord(CollectionKind kind)
{
    // A stored kind outside the four takes the word of the nearest end.
    const int value = int(kind);
    if (value <= int(CollectionKind::Set))
        return QStringLiteral("set");
    if (value == int(CollectionKind::Regular))
        return QStringLiteral("regular");
    if (value == int(CollectionKind::Smart))
        return QStringLiteral("smart");
    return QStringLiteral("quick");
}

// Id, name, kind and rules come from the record as passed in, while the photo count and the
// parent's name are looked up in the catalog at the time of the call. A record read before an edit
// would therefore mix old and new values.
QJsonObject collectionJson(const catalog::Catalog &catalog, const CollectionRecord &record)
{
    QJsonObject json{{QStringLiteral("id"), QJsonValue(record.id)},
                     {QStringLiteral("name"), record.name},
                     {QStringLiteral("kind"), kindWord(record.kind)},
                     {QStringLiteral("photos"), catalog.collectionPhotoCount(record.id)}};
    // A parent id of 0 marks a top-level collection; it gets no "parent" key rather than an empty
    // one.
    if (record.parentId != 0)
        json.insert(QStringLiteral("parent"), catalog.collection(record.parentId).name);
    if (record.kind == CollectionKind::Smart)
        json.insert(QStringLiteral("rules"), record.rules.toJson());
    return json;
}

// Takes the id, not a record, so that the answer is read back from the catalog after the edit and
// shows the stored name and count.
Session::Result collectionResult(const catalog::Catalog &catalog, catalog::CollectionId id)
{
    Session::Result result;
    result.data = collectionJson(catalog, catalog.collection(id));
    return result;
}

} // namespace

// The shared checks come first, then "list" and the two create actions, which name no existing
// collection and return before "collection" is read. The other four actions share that look-up.
// Since readAction lets only the seven words through, whatever reaches the end is "rename".
Session::Result Session::collections(const QJsonObject &arguments)
{
    // Must precede any use of m_workspace, which may be null. The temporary catalog is refused
    // here too, so no collection is made in a catalog that is thrown away.
    const Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString tool = QStringLiteral("collections");
    // The accepted keys belong to the tool, not to one action: a key that only another action
    // reads passes this check.
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    const QString action =
        readAction(arguments, QStringLiteral("list"),
                   {QStringLiteral("list"), QStringLiteral("create"), QStringLiteral("create_smart"),
                    QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("delete"), QStringLiteral("rename")},
                   &error);
    // None of the allowed words is empty, so empty text can only mean that readAction refused the
    // value.
    if (action.isEmpty())
        return Result::failure(error);
    catalog::Catalog *catalog = m_workspace->catalog();

    if (action == QLatin1String("list")) {
        // Unlike the catalog summary, this list doesn't skip an empty Quick Collection; it appears
        // with "photos": 0.
        QJsonArray list;
        for (const CollectionRecord &record : catalog->collections())
            list.append(collectionJson(*catalog, record));
        Result result;
        result.data.insert(QStringLiteral("collections"), list);
        return result;
    }

    if (action == QLatin1String("create") || action == QLatin1String("create_smart")) {
        // A missing name, one that is not text and one of blanks only all become empty text here
        // and get the same message.
        const QString name = arguments.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty())
            return Result::failure(headlessText("\"name\" is required: the collection's name."));
        // 0 stands both for "top level" and for a failed look-up, so the presence of the key has
        // to be tested separately.
        catalog::CollectionId parent = 0;
        if (arguments.contains(QLatin1String("parent"))) {
            parent = resolveCollection(*catalog, arguments.value(QLatin1String("parent")), &error);
            if (parent == 0)
                return Result::failure(error);
            if (catalog->collection(parent).kind != CollectionKind::Set)
                return Result::failure(
                    headlessText("\"parent\" must be a collection set (create one with \"kind\": \"set\")."));
        }

        const bool smart = action == QLatin1String("create_smart");
        // Everything the edit needs is gathered and checked before runEdit starts, so a bad
        // argument returns without touching the catalog. For a smart collection `photos` stays
        // empty, which skips the adding step below.
        catalog::RuleGroup rules;
        int kind = int(CollectionKind::Regular);
        catalog::PhotoIds photos;
        if (smart) {
            const QJsonValue rulesValue = arguments.value(QLatin1String("rules"));
            if (!rulesValue.isObject() || rulesValue.toObject().isEmpty())
                return Result::failure(
                    headlessText("\"rules\" is required: a search spec without source / sort / paging, e.g. "
                                 "{\"rating\": {\">=\": 4}, \"keywords\": [\"owl\"]}."));
            if (!parseSearchFilter(rulesValue.toObject(), rules, &error))
                return Result::failure(error);
        } else {
            const QJsonValue kindValue = arguments.value(QLatin1String("kind"));
            const QString word = kindValue.isString() ? kindValue.toString() : QStringLiteral("regular");
            if (word == QLatin1String("set"))
                kind = int(CollectionKind::Set);
            else if (word != QLatin1String("regular"))
                return Result::failure(
                    headlessText("\"kind\" must be \"regular\" or \"set\" (create_smart makes smart collections)."));
            // Without the key an empty collection is made. With it, a selection that yields no
            // photo is an error, and nothing is created.
            if (arguments.contains(QLatin1String("photos"))) {
                if (kind == int(CollectionKind::Set))
                    return Result::failure(headlessText("A collection set holds collections, not photos."));
                photos = photosArgument(arguments, &error);
                if (photos.isEmpty())
                    return Result::failure(error);
            }
        }

        // Declared outside the step because a step hands back only a Result; the new id leaves
        // through the capture by reference.
        catalog::CollectionId made = 0;
        const Result edit = runEdit(headlessText("Create Collection"), [&] {
            made = smart ? catalog->createSmartCollection(name, rules, parent)
                         : catalog->createCollection(name, kind, parent);
            if (made == 0)
                return Result::failure(orFallback(catalog->lastError(), "The collection could not be created."));
            // A failure here comes after the collection was created. Returning it from the step
            // makes runEdit roll back the creation as well, so no half-filled collection remains.
            if (!photos.isEmpty() && !catalog->addToCollection(made, photos))
                return Result::failure(orFallback(catalog->lastError(), "The photos could not be added."));
            return Result();
        });
        if (!edit.ok())
            return edit;
        return collectionResult(*catalog, made);
    }

    const catalog::CollectionId id = resolveCollection(*catalog, arguments.value(QLatin1String("collection")), &error);
    if (id == 0)
        return Result::failure(error);
    // A copy from before the edit: "delete" still needs the name once the collection is gone.
    const CollectionRecord record = catalog->collection(id);

    if (action == QLatin1String("add") || action == QLatin1String("remove")) {
        // Regular collections and the Quick Collection pass; a smart collection gets its photos
        // from its rules, and a set holds collections.
        if (record.kind == CollectionKind::Smart || record.kind == CollectionKind::Set) {
            const QString what = record.kind == CollectionKind::Smart ? headlessText("smart collection")
                                                                      : headlessText("collection set");
            return Result::failure(
                headlessText("\"%1\" is a %2: its photos can't be chosen by hand.").arg(record.name, what));
        }
        const catalog::PhotoIds photos = photosArgument(arguments, &error);
        if (photos.isEmpty())
            return Result::failure(error);
        const bool add = action == QLatin1String("add");
        const Result edit =
            runEdit(add ? headlessText("Add to Collection") : headlessText("Remove from Collection"), [&] {
                const bool done = add ? catalog->addToCollection(id, photos) : catalog->removeFromCollection(id, photos);
                if (!done)
                    return Result::failure(orFallback(catalog->lastError(), "The collection could not be changed."));
                return Result();
            });
        if (!edit.ok())
            return edit;
        return collectionResult(*catalog, id);
    }

    if (action == QLatin1String("delete")) {
        const Result edit = runEdit(headlessText("Delete Collection"), [&] {
            if (!catalog->deleteCollection(id))
                return Result::failure(orFallback(catalog->lastError(),
                                                  "The collection could not be deleted (the Quick Collection never can)."));
            return Result();
        });
        if (!edit.ok())
            return edit;
        Result result;
        // Taken from the earlier copy, since the id no longer leads to a record.
        result.data.insert(QStringLiteral("deleted"), record.name);
        result.data.insert(QStringLiteral("note"), headlessText("The photos stay in the catalog."));
        return result;
    }

    // rename
    const QString name = arguments.value(QLatin1String("name")).toString().trimmed();
    // Checked after the look-up, so a call with both an unknown collection and no name reports the
    // collection first.
    if (name.isEmpty())
        return Result::failure(headlessText("\"name\" is required: the collection's new name."));
    const Result edit = runEdit(headlessText("Rename Collection"), [&] {
        if (!catalog->renameCollection(id, name))
            return Result::failure(orFallback(catalog->lastError(), "The collection could not be renamed."));
        return Result();
    });
    if (!edit.ok())
        return edit;
    // Read again by id, because `record` still carries the old name.
    return collectionResult(*catalog, id);
}

} // namespace pk::headless
