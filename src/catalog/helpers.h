// Small shared helpers of the catalog that need no connection: id lists in
// chunks, value conversions for the stored columns, LIKE escaping, POSIX
// paths and the texts of key conditions. Included only by catalog code.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace pk::catalog {

// Id lists and values.
void forEachIdChunk(const QList<qint64> &ids, const std::function<bool(const QString &)> &fn,
                    bool *ok = nullptr, int chunkSize = 500);
QString joinIds(const QList<qint64> &ids);
QList<qint64> uniqueIds(const QList<qint64> &ids);
QString likeEscape(const QString &text);
QString emptyIfNull(const QString &text);
QDateTime toDateTime(const QVariant &stored);
QVariant fromDateTime(const QDateTime &time);
QVariant fromWallClock(const QDateTime &time);
// A stored value as it must be replayed: null texts and blobs become empty.
QVariant normaliseValue(const QVariant &value);
bool variantsEqual(const QVariant &a, const QVariant &b);

// POSIX paths: "/" is the only separator.
QString normalisePath(const QString &path);
QString parentPath(const QString &path);
QString fileNameOf(const QString &path);
QString joinPath(const QString &folder, const QString &name);

// The key columns of a table, "a = ? AND b = ?" for them, and "?,?,?".
QStringList keyColumns(const QString &table);
QString whereForKeys(const QStringList &keyColumns);
QString placeholders(int n);

} // namespace pk::catalog
