// The read-only photo tools: search_photos pages through a search, get_photo
// describes one photo in full. Neither writes, opens an edit or waits.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/photojson.h"
#include "headless/session/searchspec.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"
#include "services/developcontroller.h"
#include "services/workspace.h"

namespace pk::headless {

namespace {

// The page size of a search that names no "limit".
constexpr int kDefaultPage = 100;

} // namespace

// Checks the arguments, turns them into a catalog query, then asks for the total and for one page.
// A caller walks through a long result by repeating the call with the offset given in the note.
Session::Result Session::searchPhotos(const QJsonObject &arguments)
{
    const Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString tool = QStringLiteral("search_photos");
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);

    const QString detailKey = QStringLiteral("detail");
    bool detail = false;
    const QJsonValue detailValue = arguments.value(detailKey);
    // A missing "detail" means false; null, 0 or "true" are refused instead of being converted.
    if (!detailValue.isUndefined()) {
        if (!detailValue.isBool())
            return Result::failure(headlessText("\"detail\" must be true or false."));
        detail = detailValue.toBool();
    }

    // Works on a copy because the arguments are const, and takes out "detail", which shapes the
    // answer and is no part of the search.
    QJsonObject spec = arguments;
    spec.remove(detailKey);
    catalog::Catalog *catalog = m_workspace->catalog();
    catalog::Query query;
    int limit = 0;
    int offset = 0;
    QString error;
    if (!parseSearch(spec, *catalog, query, limit, offset, &error))
        return Result::failure(error);
    // Replaces whatever limit parseSearch() left when the key is absent; a limit the caller wrote
    // is kept.
    if (!spec.contains(QLatin1String("limit")))
        limit = kDefaultPage;

    // The count and the page itself, rather than every matching id: a page
    // of a 500,000-photo catalog then reads 100 ids, not all of them.
    const qint64 total = catalog->count(query);
    // An offset at or past the total gives an empty page without a second query. With 250 matches,
    // offset 200 and limit 100, the page holds the last 50.
    const catalog::PhotoIds page = offset < total ? catalog->queryPage(query, offset, limit) : catalog::PhotoIds();

    QJsonArray photos;
    for (const catalog::PhotoRecord &record : catalog->photos(page))
        photos.append(photoJson(*catalog, record, detail));

    Result result;
    result.data.insert(QStringLiteral("total"), QJsonValue(total));
    result.data.insert(QStringLiteral("returned"), QJsonValue(qint64(page.size())));
    result.data.insert(QStringLiteral("offset"), offset);
    result.data.insert(QStringLiteral("photos"), photos);
    // With 250 matches, offset 100 and 100 ids returned, next is 200 and the note names it; at 250
    // the note is left out. Added as qint64 so that a large offset cannot overflow an int.
    const qint64 next = qint64(offset) + page.size();
    if (next < total)
        result.data.insert(QStringLiteral("note"),
                           headlessText("More photos match: ask again with \"offset\": %1.").arg(next));
    return result;
}

// Builds on the detailed JSON that searchPhotos gives with "detail" set, and adds the develop
// settings and the length of the history.
Session::Result Session::getPhoto(const QJsonObject &arguments)
{
    const QString tool = QStringLiteral("get_photo");
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    // The selection needs the catalog before it reads "photo".
    const Result open = requireCatalog();
    if (!open.ok())
        return open;
    QString error;
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);

    catalog::Catalog *catalog = m_workspace->catalog();
    // Only the first photo is described, even if the selection yields more.
    const catalog::PhotoRecord record = catalog->photo(ids.first());
    QJsonObject json = photoJson(*catalog, record, true);
    json.insert(QStringLiteral("develop_settings"), m_workspace->developController()->settings(record.id).toJson());
    // Gives the number of history entries, not the entries themselves.
    json.insert(QStringLiteral("history_steps"), QJsonValue(qint64(catalog->history(record.id).size())));
    Result result;
    result.data = json;
    return result;
}

} // namespace pk::headless
