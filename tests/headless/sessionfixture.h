// Helpers of the session tests: a private home for the application settings,
// the recent-catalog list and the default catalog, a session over a real
// catalog file with photos, and the tool calls the tests make through the
// MCP server's dispatch.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "headlessfixture.h"
#include "services/workspace.h"
#include "userenvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pk::headless {

// Counts the post-commit actions still queued, to show that a batch left
// none behind.
struct SessionTestAccess
{
    static int queued(const Session &session) { return int(session.m_afterCommit.size()); }
};

} // namespace pk::headless

namespace pk::test {

// The user environment these tests run in.
using SessionEnvironment = UserEnvironment;

// What every catalog tool answers while no catalog is open.
inline const char *const kNoCatalog = "No catalog is open. Call open_catalog (the path of a .pkcat file; no path opens "
                                      "the default catalog) or new_catalog first.";

// The data object of a successful text result.
inline QJsonObject dataOf(const pk::headless::ToolResult &result)
{
    return QJsonDocument::fromJson(pk::headless::resultText(result).toUtf8()).object();
}

// The answer of a tool that succeeded, as an object; an empty object (and a
// failed check) when it failed.
inline QJsonObject checkedDataOf(const pk::headless::ToolResult &result)
{
    if (pk::headless::isToolError(result)) {
        qWarning("tool failed: %s", qPrintable(pk::headless::resultText(result)));
        return {};
    }
    return QJsonDocument::fromJson(pk::headless::resultText(result).toUtf8()).object();
}

inline QStringList storedRecentCatalogs()
{
    return QSettings().value(QStringLiteral("catalogs/recent")).toStringList();
}

// A session and its dispatcher over a new catalog file in the environment's
// folder "<name>/Library.pkcat", holding `photos` photos in the folder
// "<name>/pictures" named IMG_<n>.jpg (the files themselves are not made;
// without photos there is no folder either).
struct SessionSetup
{
    pk::headless::Session session;
    pk::headless::McpServer server{&session};
    QString folder;
    QString catalogPath;
    pk::catalog::PhotoIds photos;
    QString error;

    SessionSetup(const SessionEnvironment &environment, const QString &name, int photoCount,
                 int waitTimeoutMs = 1800000)
        : session(waitTimeoutMs)
    {
        folder = environment.path(name);
        catalogPath = folder + QStringLiteral("/Library.pkcat");
        const pk::headless::Session::Result made = session.newCatalog(catalogPath);
        if (!made.ok()) {
            error = made.error;
            return;
        }
        if (photoCount == 0)
            return;
        pk::catalog::Catalog *catalog = session.workspace()->catalog();
        const qint64 pictures = catalog->ensureFolder(folder + QStringLiteral("/pictures"));
        for (int i = 1; i <= photoCount; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = pictures;
            record.fileName = QStringLiteral("IMG_%1.jpg").arg(i);
            record.fileType = QStringLiteral("JPG");
            record.width = 600;
            record.height = 400;
            record.rating = i % 6;
            const pk::catalog::PhotoId id = catalog->addPhoto(record);
            if (id == 0) {
                error = catalog->lastError();
                return;
            }
            photos.append(id);
        }
    }

    bool ok() const { return error.isEmpty(); }
    pk::catalog::Catalog *catalog() const { return session.workspace()->catalog(); }
    QString photoPath(int index) const
    {
        return folder + QStringLiteral("/pictures/IMG_%1.jpg").arg(index + 1);
    }

    // The tool's result: its text and whether it is an error.
    pk::headless::ToolResult call(const QString &tool, const QString &arguments = QStringLiteral("{}"))
    {
        return server.callTool(tool, jsonObject(arguments));
    }
};

} // namespace pk::test
