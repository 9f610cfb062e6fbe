// What every updater test needs: a private home with its cache and
// settings, the program's identity and version 1.0.0, the loopback server's
// authority trusted, and small helpers for feeds and packages.
#pragma once

#include "httpsserver.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "update/updateinfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace pk::test {

inline void prepareUpdateTests()
{
    prepareWindowTestEnvironment();
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("pelkamor.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    trustTestAuthority();
    qunsetenv("PELKAMOR_UPDATE_FEED");
    QSettings().clear();
}

inline QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A feed document for version with a package address and digest.
inline QByteArray feedJson(const QString &version, const QString &url, const QString &sha256, qint64 size = 0,
                           bool mandatory = false, const QString &notes = QString())
{
    QJsonObject object{{QStringLiteral("version"), version}, {QStringLiteral("url"), url},
                       {QStringLiteral("sha256"), sha256}, {QStringLiteral("mandatory"), mandatory},
                       {QStringLiteral("date"), QStringLiteral("2026-11-02T10:00:00Z")}};
    if (size > 0)
        object.insert(QStringLiteral("size"), size);
    if (!notes.isEmpty())
        object.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline HttpsTestServer::Response okResponse(const QByteArray &body)
{
    HttpsTestServer::Response response;
    response.body = body;
    return response;
}

// The names of the files in folder, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace pk::test
