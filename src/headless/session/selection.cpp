// Photo selection: the one way every tool names photos, by id, by file
// path, by a list of those or by a search spec object.
//
// A list is checked against the catalog in one read of all its ids rather
// than one read an element, so that a list of 10,000 ids resolves at the
// speed of one query; elements are still judged one by one in list order,
// and the first bad one decides the message.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/missingkeys.h"
#include "headless/session/searchfilter.h"
#include "headless/session/searchspec.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace pk::headless {

namespace {

// What an element of a selection says about itself, before the catalog is
// asked.
enum class Naming {
    Id,        // an id: a number, or text that is a decimal 64-bit integer
    HugeId,    // a number no id can be (1e300): never in the catalog
    Path,      // other text
    Unusable,  // true, false, null, a list or an object
};

struct Element
{
    Naming naming = Naming::Unusable;
    catalog::PhotoId id = 0;
    QString text; // the id as written for HugeId, the trimmed text for Path
};

bool isDecimalInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype first = text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-') ? 1 : 0;
    if (first == text.size())
        return false;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (!text.at(i).isDigit() || text.at(i).unicode() > 0x7f)
            return false;
    }
    return true;
}

Element readElement(const QJsonValue &value)
{
    Element element;
    if (value.isDouble()) {
        if (readWholeNumber(value, -kMaxWholeNumber, kMaxWholeNumber, element.id)) {
            element.naming = Naming::Id;
        } else {
            element.naming = Naming::HugeId;
            element.text = QString::number(std::trunc(value.toDouble()), 'f', 0);
        }
        return element;
    }
    if (value.isString()) {
        element.text = value.toString().trimmed();
        bool ok = false;
        const qint64 id = isDecimalInteger(element.text) ? element.text.toLongLong(&ok, 10) : 0;
        if (ok) {
            element.naming = Naming::Id;
            element.id = id;
        } else {
            element.naming = Naming::Path;
        }
    }
    return element;
}

QString noSuchId(const QString &id)
{
    return headlessText("There is no photo with id %1 in the catalog.").arg(id);
}

} // namespace

Session::Result Session::openPhotoTool(const QJsonObject &arguments, const QString &tool, catalog::PhotoIds *ids)
{
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    *ids = photosArgument(arguments, &error);
    if (ids->isEmpty())
        return Result::failure(error);
    return Result();
}

catalog::PhotoIds Session::photosArgument(const QJsonObject &arguments, QString *error)
{
    QJsonValue value = arguments.value(QLatin1String("photos"));
    if (value.isUndefined())
        value = arguments.value(QLatin1String("photo"));
    if (value.isUndefined() || value.isNull()) {
        setError(error, photosRequiredMessage());
        return {};
    }
    return selectPhotos(value, error);
}

catalog::PhotoIds Session::selectPhotos(const QJsonValue &value, QString *error)
{
    const Result open = requireCatalog();
    if (!open.ok()) {
        setError(error, open.error);
        return {};
    }
    const catalog::Catalog &catalog = *m_workspace->catalog();

    if (value.isObject()) {
        catalog::Query query;
        int limit = 0;
        int offset = 0;
        if (!parseSearch(value.toObject(), catalog, query, limit, offset, error))
            return {};
        const QString blank = blankTextError(value.toObject());
        if (!blank.isEmpty()) {
            setError(error, blank);
            return {};
        }
        catalog::PhotoIds ids = catalog.query(query);
        if (offset > 0)
            ids.remove(0, qMin<qsizetype>(offset, ids.size()));
        if (limit > 0 && ids.size() > limit)
            ids.resize(limit);
        if (ids.isEmpty())
            setError(error, headlessText("No photo matches the search."));
        return ids;
    }

    QJsonArray list;
    if (value.isArray())
        list = value.toArray();
    else
        list.append(value);

    QList<Element> elements;
    elements.reserve(list.size());
    catalog::PhotoIds asked;
    for (const QJsonValue &item : std::as_const(list)) {
        elements.append(readElement(item));
        if (elements.last().naming == Naming::Id)
            asked.append(elements.last().id);
    }
    QSet<catalog::PhotoId> known;
    if (asked.size() > 1) {
        known.reserve(asked.size());
        for (const catalog::PhotoId id : catalog.presentPhotos(asked))
            known.insert(id);
    }

    catalog::PhotoIds result;
    QSet<catalog::PhotoId> taken;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const Element &element = elements.at(i);
        catalog::PhotoId id = 0;
        if (element.naming == Naming::Id && asked.size() > 1) {
            if (!known.contains(element.id)) {
                setError(error, noSuchId(QString::number(element.id)));
                return {};
            }
            id = element.id;
        } else {
            id = resolvePhoto(list.at(i), error);
            if (id == 0)
                return {};
        }
        if (!taken.contains(id)) {
            taken.insert(id);
            result.append(id);
        }
    }
    if (result.isEmpty())
        setError(error, headlessText("No photo was named."));
    return result;
}

catalog::PhotoId Session::resolvePhoto(const QJsonValue &value, QString *error)
{
    const catalog::Catalog &catalog = *m_workspace->catalog();
    const Element element = readElement(value);
    switch (element.naming) {
    case Naming::Id:
        if (catalog.photo(element.id).id != 0)
            return element.id;
        setError(error, noSuchId(QString::number(element.id)));
        return 0;
    case Naming::HugeId:
        setError(error, noSuchId(element.text));
        return 0;
    case Naming::Path: {
        const QString path = absoluteCleanPath(element.text);
        if (const catalog::PhotoId found = catalog.findByPath(path))
            return found;
        if (QFileInfo::exists(path))
            setError(error, headlessText("%1 is not in the catalog. Import it first (import_photos).")
                                .arg(QDir::toNativeSeparators(path)));
        else
            setError(error, headlessText("\"%1\" is neither a photo id nor the path of a photo in the catalog.")
                                .arg(value.toString()));
        return 0;
    }
    case Naming::Unusable:
        break;
    }
    setError(error, headlessText("A photo is named by its id, its path, or a search spec object."));
    return 0;
}

} // namespace pk::headless
