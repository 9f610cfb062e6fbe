// exiftool as the tests' independent reader of metadata in files: what a
// writer under test put in a file is checked with another program's eyes.
#pragma once

#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace pk::test {

// The exiftool program, or empty when it is not installed.
inline QString exiftoolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// The tags exiftool reads from path, numbers unformatted, keyed "Group:Tag"
// (for example "XMP:Rating"); empty when exiftool fails.
inline QJsonObject exiftoolTags(const QString &path, const QStringList &tags)
{
    QStringList arguments{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G0")};
    for (const QString &tag : tags)
        arguments.append(QLatin1Char('-') + tag);
    arguments.append(path);
    QProcess process;
    process.start(exiftoolPath(), arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
        return {};
    const QJsonArray all = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

} // namespace pk::test
