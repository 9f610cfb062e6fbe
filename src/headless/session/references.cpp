// Resolving the collection and keyword references of tool arguments. Only
// catalog reads; a failed lookup says how to name the thing better.
#include "headless/session/references.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace pk::headless {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The number as the whole number it stands for, also when it is too large
// to be an id ("There is no collection with id 1e+300" would not read as one).
QString wholeNumberText(const QJsonValue &value)
{
    return QString::number(std::trunc(value.toDouble()), 'f', 0);
}

// Reads a numeric reference; 0 when the number can be no row id.
qint64 idOf(const QJsonValue &value)
{
    qint64 id = 0;
    return readWholeNumber(value, 1, kMaxWholeNumber, id) ? id : 0;
}

// Full "parent|child" paths of every keyword, built from one read of the
// keyword table instead of one query a keyword. Stops after as many levels
// as the catalog's own path reader, so a damaged tree with a cycle ends.
class KeywordPaths
{
public:
    explicit KeywordPaths(const QList<catalog::KeywordRecord> &keywords)
    {
        m_rows.reserve(keywords.size());
        for (const catalog::KeywordRecord &keyword : keywords)
            m_rows.insert(keyword.id, &keyword);
    }

    QString path(qint64 id) const
    {
        constexpr int kMaxDepth = 64;
        QStringList names;
        qint64 current = id;
        for (int level = 0; level < kMaxDepth && current != 0; ++level) {
            const catalog::KeywordRecord *row = m_rows.value(current);
            if (!row)
                break;
            names.prepend(row->name);
            current = row->parentId;
        }
        return names.join(QLatin1Char('|'));
    }

private:
    QHash<qint64, const catalog::KeywordRecord *> m_rows;
};

} // namespace

catalog::CollectionId resolveCollection(const catalog::Catalog &catalog, const QJsonValue &value, QString *error)
{
    if (value.isDouble()) {
        const qint64 id = idOf(value);
        if (id != 0 && catalog.collection(id).id == id)
            return id;
        setError(error, headlessText("There is no collection with id %1.").arg(wholeNumberText(value)));
        return 0;
    }
    const QString name = value.toString().trimmed();
    if (name.isEmpty()) {
        setError(error, headlessText("Name the collection (its name or id)."));
        return 0;
    }
    const QList<catalog::CollectionRecord> all = catalog.collections();
    QStringList matches;
    catalog::CollectionId match = 0;
    for (const catalog::CollectionRecord &collection : all) {
        if (sameName(collection.name, name)) {
            match = collection.id;
            matches.append(QString::number(collection.id));
        }
    }
    if (matches.size() == 1)
        return match;
    if (matches.size() > 1) {
        setError(error, headlessText("%1 collections are named \"%2\"; use an id: %3.")
                            .arg(QString::number(matches.size()), name, matches.join(QLatin1String(", "))));
        return 0;
    }
    if (sameName(name, QLatin1String("quick")) || sameName(name, QLatin1String("quick_collection"))) {
        const catalog::CollectionId quick = catalog.quickCollectionId();
        if (quick != 0)
            return quick;
    }
    QStringList names;
    names.reserve(all.size());
    for (const catalog::CollectionRecord &collection : all)
        names.append(collection.name);
    setError(error, headlessText("There is no collection named \"%1\". Collections: %2.")
                        .arg(name, names.isEmpty() ? headlessText("none") : names.join(QLatin1String(", "))));
    return 0;
}

qint64 resolveKeyword(const catalog::Catalog &catalog, const QJsonValue &value, QString *error)
{
    if (value.isDouble()) {
        const qint64 id = idOf(value);
        if (id != 0 && catalog.keyword(id).id == id)
            return id;
        setError(error, headlessText("There is no keyword with id %1.").arg(wholeNumberText(value)));
        return 0;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        setError(error, headlessText("Name the keyword (its name, \"parent|child\" path or id)."));
        return 0;
    }
    const QList<catalog::KeywordRecord> all = catalog.keywords();
    const KeywordPaths paths(all);
    if (text.contains(QLatin1Char('|'))) {
        for (const catalog::KeywordRecord &keyword : all) {
            if (sameName(paths.path(keyword.id), text))
                return keyword.id;
        }
    } else {
        QList<qint64> matches;
        for (const catalog::KeywordRecord &keyword : all) {
            if (sameName(keyword.name, text))
                matches.append(keyword.id);
        }
        if (matches.size() == 1)
            return matches.first();
        if (matches.size() > 1) {
            QStringList found;
            for (qint64 id : std::as_const(matches))
                found.append(paths.path(id));
            setError(error, headlessText("Several keywords are named \"%1\"; give the path: %2.")
                                .arg(text, found.join(QLatin1String(", "))));
            return 0;
        }
    }
    setError(error, headlessText("There is no keyword \"%1\".").arg(text));
    return 0;
}

} // namespace pk::headless
