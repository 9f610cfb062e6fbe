// Fills a catalog file with many top-level keywords at once, for the tests of
// panels that must stay responsive while they show tens of thousands of rows.
#pragma once

#include "catalog/catalogtypes.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace pk::test {

// Stores count top-level keywords "Many 00000", "Many 00001", ... in the
// catalog file over a plain SQLite connection of its own, in one
// transaction, each assigned to the photo.
inline bool insertManyKeywords(const QString &catalogPath, pk::catalog::PhotoId photo, int count)
{
    const QString name = QStringLiteral("many-keywords");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogPath);
        if (db.open() && db.transaction()) {
            QSqlQuery keyword(db);
            QSqlQuery assign(db);
            ok = keyword.prepare(QStringLiteral("INSERT INTO keywords(parent_id, name) VALUES(0, ?)"))
                && assign.prepare(QStringLiteral("INSERT INTO photo_keywords(photo_id, keyword_id) VALUES(?, ?)"));
            for (int i = 0; ok && i < count; ++i) {
                keyword.addBindValue(QStringLiteral("Many %1").arg(i, 5, 10, QLatin1Char('0')));
                ok = keyword.exec();
                assign.addBindValue(photo);
                assign.addBindValue(keyword.lastInsertId());
                ok = ok && assign.exec();
            }
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Whether a panel filled its rows between turns of the event loop: at least
// one turn saw some but not all of total rows, and the panel said it was busy
// at every such turn. seen and busy hold one entry a turn.
inline bool filledBetweenTurns(const QList<int> &seen, const QList<bool> &busy, qsizetype total)
{
    bool partial = false;
    for (qsizetype i = 0; i < seen.size(); ++i) {
        if (seen[i] > 0 && seen[i] < total) {
            if (!busy.value(i))
                return false;
            partial = true;
        }
    }
    return partial;
}

} // namespace pk::test
