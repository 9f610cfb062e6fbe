// Helpers of the headless tests: JSON from literal text, and a small real
// catalog with folders, photos, collections of every kind and a keyword tree
// with synonyms, made through the catalog's own interface.
#pragma once

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "catalog/query.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace pk::test {

// The JSON value a literal text stands for; "undefined" (which no JSON
// text can spell) stands for an absent value.
inline QJsonValue jsonValue(const QString &text)
{
    if (text == QLatin1String("undefined"))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
    return document.array().at(0);
}

inline QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QString compact(const catalog::RuleGroup &group)
{
    return compact(group.toJson());
}

// A catalog file in its own temporary folder, holding:
//   folders  /photos (top), /photos/2026, /photos/2026/trip, /archive (top)
//   photos   IMG_1.jpg, IMGX1.jpg, IMG_2.dng, quote.jpg (title and caption
//            with quotes, SQL and LIKE wildcards), 50%_off.jpg
//   keywords animals|birds|owl (synonyms "strix", "hibou"),
//            places|norway, trip|norway
//   collections  set Travel { Best, smart Picks (flag pick) },
//                set Family { Best }, Owls (top), the Quick Collection
// Ids are kept by name in `ids` ("folder trip", "photo IMG_1.jpg",
// "keyword owl", "collection Owls", "collection Travel/Best" ...).
struct HeadlessLibrary
{
    QTemporaryDir dir;
    std::unique_ptr<catalog::Catalog> catalog;
    QMap<QString, qint64> ids;
    QString error;

    // An empty catalog when `fill` is false.
    explicit HeadlessLibrary(bool fill = true)
    {
        catalog = catalog::Catalog::create(dir.filePath(QStringLiteral("Library.pkcat")), &error);
        if (catalog && fill)
            build();
    }

    qint64 id(const QString &name) const { return ids.value(name); }

    // The text with every "{name}" of `ids` replaced by that id, so data
    // rows can name rows whose ids the catalog chose.
    QString expand(QString text) const
    {
        for (auto it = ids.begin(); it != ids.end(); ++it)
            text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), QString::number(it.value()));
        return text;
    }

    bool ok() const { return catalog && error.isEmpty(); }

private:
    void check(qint64 value, const QString &what)
    {
        if (value == 0 && error.isEmpty())
            error = what + QStringLiteral(": ") + catalog->lastError();
    }

    qint64 folder(const QString &name, const QString &path)
    {
        const qint64 id = catalog->ensureFolder(path);
        check(id, path);
        ids.insert(QStringLiteral("folder ") + name, id);
        return id;
    }

    qint64 photo(qint64 folder, const QString &fileName, void (*edit)(catalog::PhotoRecord &))
    {
        catalog::PhotoRecord record;
        record.folderId = folder;
        record.fileName = fileName;
        record.fileType = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
        record.width = 6000;
        record.height = 4000;
        record.importTime = QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());
        edit(record);
        const qint64 id = catalog->addPhoto(record);
        check(id, fileName);
        ids.insert(QStringLiteral("photo ") + fileName, id);
        return id;
    }

    qint64 keyword(const QString &path, const QStringList &synonyms = {})
    {
        const qint64 id = catalog->ensureKeywordPath(path);
        check(id, path);
        if (!synonyms.isEmpty() && !catalog->setKeywordSynonyms(id, synonyms))
            check(0, path);
        ids.insert(QStringLiteral("keyword ") + path, id);
        return id;
    }

    qint64 collection(const QString &name, int kind, qint64 parent, const QString &key)
    {
        const qint64 id = catalog->createCollection(name, kind, parent);
        check(id, name);
        ids.insert(QStringLiteral("collection ") + key, id);
        return id;
    }

    void build()
    {
        folder(QStringLiteral("photos"), QStringLiteral("/photos"));
        folder(QStringLiteral("2026"), QStringLiteral("/photos/2026"));
        const qint64 trip = folder(QStringLiteral("trip"), QStringLiteral("/photos/2026/trip"));
        const qint64 archive = folder(QStringLiteral("archive"), QStringLiteral("/archive"));

        const qint64 img1 = photo(trip, QStringLiteral("IMG_1.jpg"), [](catalog::PhotoRecord &r) {
            r.rating = 5;
            r.flag = pk::catalog::Flag::Picked;
            r.label = QStringLiteral("Red");
            r.title = QStringLiteral("Owl at dusk");
            r.cameraModel = QStringLiteral("X-T4");
            r.iso = 800;
            r.captureTime = QDateTime(QDate(2026, 5, 17), QTime(10, 30), QTimeZone::utc());
        });
        photo(trip, QStringLiteral("IMGX1.jpg"), [](catalog::PhotoRecord &r) {
            r.rating = 3;
            r.iso = 200;
            r.captureTime = QDateTime(QDate(2026, 5, 2), QTime(8, 0), QTimeZone::utc());
        });
        const qint64 raw = photo(trip, QStringLiteral("IMG_2.dng"), [](catalog::PhotoRecord &r) {
            r.isRaw = true;
            r.rating = 4;
            r.flag = pk::catalog::Flag::Rejected;
            r.width = 4000;
            r.height = 6000;
            r.iso = 3200;
            r.captureTime = QDateTime(QDate(2025, 12, 24), QTime(18, 0), QTimeZone::utc());
        });
        photo(archive, QStringLiteral("quote.jpg"), [](catalog::PhotoRecord &r) {
            r.title = QStringLiteral("Robert'); DROP TABLE photos;--");
            r.caption = QStringLiteral("100%_\"sure\"");
            r.captureTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
        });
        photo(archive, QStringLiteral("50%_off.jpg"), [](catalog::PhotoRecord &r) {
            r.captureTime = QDateTime(QDate(2024, 2, 1), QTime(0, 0), QTimeZone::utc());
        });

        keyword(QStringLiteral("animals"));
        keyword(QStringLiteral("animals|birds"));
        const qint64 owl = keyword(QStringLiteral("animals|birds|owl"), {QStringLiteral("strix"), QStringLiteral("hibou")});
        keyword(QStringLiteral("places|norway"));
        const qint64 tripNorway = keyword(QStringLiteral("trip|norway"));
        if (!catalog->assignKeyword({img1}, owl) || !catalog->assignKeyword({raw}, tripNorway))
            check(0, QStringLiteral("assign"));

        const qint64 travel = collection(QStringLiteral("Travel"), int(catalog::CollectionKind::Set), 0,
                                         QStringLiteral("Travel"));
        const qint64 best = collection(QStringLiteral("Best"), int(catalog::CollectionKind::Regular), travel,
                                       QStringLiteral("Travel/Best"));
        catalog::RuleGroup picks;
        picks.addRule(catalog::FilterField::Flag, catalog::FilterOp::Equals, QStringLiteral("pick"));
        const qint64 smart = catalog->createSmartCollection(QStringLiteral("Picks"), picks, travel);
        check(smart, QStringLiteral("Picks"));
        ids.insert(QStringLiteral("collection Picks"), smart);
        const qint64 family = collection(QStringLiteral("Family"), int(catalog::CollectionKind::Set), 0,
                                         QStringLiteral("Family"));
        collection(QStringLiteral("Best"), int(catalog::CollectionKind::Regular), family, QStringLiteral("Family/Best"));
        const qint64 owls = collection(QStringLiteral("Owls"), int(catalog::CollectionKind::Regular), 0,
                                       QStringLiteral("Owls"));
        ids.insert(QStringLiteral("collection Quick"), catalog->quickCollectionId());
        if (!catalog->addToCollection(best, {img1, raw}) || !catalog->addToCollection(owls, {img1})
            || !catalog->addToCollection(catalog->quickCollectionId(), {raw}))
            check(0, QStringLiteral("collect"));
    }
};

} // namespace pk::test
