// Shared setting of the workspace tests: a temporary home with its own
// configuration, data and Pictures folders and application settings, real
// catalog files inside it, and access to the workspace's private constructor
// for catalogs opened in other ways.
#pragma once

#include "filebytes.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/workspace.h"
#include "userenvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace pk::services {

// Builds a workspace over a catalog that create and open would not give,
// such as one opened read-only.
struct WorkspaceTestAccess
{
    static std::unique_ptr<Workspace> adopt(std::unique_ptr<pk::catalog::Catalog> catalog)
    {
        return std::unique_ptr<Workspace>(new Workspace(std::move(catalog)));
    }
};

} // namespace pk::services

namespace pk::test {

// The user environment these tests run in.
using WorkspaceEnvironment = UserEnvironment;



// Adds count photos (records only) in one folder of the catalog.
inline pk::catalog::PhotoIds addPhotos(pk::catalog::Catalog *catalog, int count)
{
    const qint64 folder = catalog->ensureFolder(QFileInfo(catalog->path()).absolutePath() + QStringLiteral("/photos"));
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        pk::catalog::PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("IMG_%1.jpg").arg(i);
        r.fileType = QStringLiteral("jpg");
        r.width = 64;
        r.height = 48;
        records.append(r);
    }
    return catalog->addPhotos(records);
}

// Runs one statement on a closed catalog file through a connection of its own.
inline bool execOnFile(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("workspace-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace pk::test
