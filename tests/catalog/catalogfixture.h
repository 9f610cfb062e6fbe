// Helpers of the catalog tests: a catalog in a temporary folder, a second
// plain SQLite connection to inspect or damage its file, and a recorder of
// the catalog's signals in the order they came.
#pragma once

#include "catalog/catalog.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace pk::test {

// A plain connection to a catalog file, outside the Catalog class.
class RawDb
{
public:
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    // Runs a statement with bound values; false and lastError on failure.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.prepare(sql)) {
            m_error = query.lastError().text();
            return false;
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(static_cast<int>(i), values[i]);
        if (!query.exec()) {
            m_error = query.lastError().text();
            return false;
        }
        return true;
    }
    // Every row of a query, each as a list of its values.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {})
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(static_cast<int>(i), values[i]);
        if (!query.exec()) {
            m_error = query.lastError().text();
            return result;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            result.append(row);
        }
        return result;
    }
    QVariant value(const QString &sql, const QVariantList &values = {})
    {
        const QList<QVariantList> all = rows(sql, values);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

// Records the catalog's signals as text lines, in emission order:
// "removed 3,4", "added 5", "changed 1,2 flags 1", "folders", "keywords",
// "collections", "content 7".
class SignalLog : public QObject
{
public:
    explicit SignalLog(pk::catalog::Catalog *catalog)
    {
        using pk::catalog::Catalog;
        connect(catalog, &Catalog::photosRemoved, this,
                [this](const pk::catalog::PhotoIds &ids) { lines << QStringLiteral("removed ") + join(ids); });
        connect(catalog, &Catalog::photosAdded, this,
                [this](const pk::catalog::PhotoIds &ids) { lines << QStringLiteral("added ") + join(ids); });
        connect(catalog, &Catalog::photosChanged, this,
                [this](const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags what) {
                    lines << QStringLiteral("changed %1 flags %2").arg(join(ids)).arg(what.toInt());
                });
        connect(catalog, &Catalog::foldersChanged, this, [this] { lines << QStringLiteral("folders"); });
        connect(catalog, &Catalog::keywordsChanged, this, [this] { lines << QStringLiteral("keywords"); });
        connect(catalog, &Catalog::collectionsChanged, this,
                [this] { lines << QStringLiteral("collections"); });
        connect(catalog, &Catalog::collectionContentChanged, this,
                [this](pk::catalog::CollectionId id) { lines << QStringLiteral("content %1").arg(id); });
    }
    static QString join(const pk::catalog::PhotoIds &ids)
    {
        QStringList parts;
        for (qint64 id : ids)
            parts << QString::number(id);
        return parts.join(QLatin1Char(','));
    }
    QStringList take()
    {
        QStringList result = lines;
        lines.clear();
        return result;
    }
    QStringList lines;
};

// A new catalog in its own temporary folder.
struct CatalogFixture
{
    CatalogFixture()
    {
        path = dir.filePath(QStringLiteral("Main.pkcat"));
        QString error;
        catalog = pk::catalog::Catalog::create(path, &error);
        createError = error;
    }
    // Adds a folder row straight through SQL and returns its id.
    qint64 addFolder(const QString &folderPath)
    {
        RawDb raw(path);
        const qsizetype slash = folderPath.lastIndexOf(QLatin1Char('/'));
        raw.exec(QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(NULL, ?, ?)"),
                 {folderPath.mid(slash + 1), folderPath});
        return raw.value(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {folderPath}).toLongLong();
    }

    QTemporaryDir dir;
    QString path;
    QString createError;
    std::unique_ptr<pk::catalog::Catalog> catalog;
};

} // namespace pk::test
