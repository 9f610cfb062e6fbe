// Helpers of the organising-tool tests: tool calls with their answer read
// back as JSON, real photo files (JPEG, PNG, WebP through Qt, DNG through the
// test writer) brought into a session's catalog by the import service, and
// exiftool as an independent reader of what was written into files.
#pragma once

#include "catalog/catalog.h"
#include "dngwriter.h"
#include "exiftool.h"
#include "headless/mcp/toolresult.h"
#include "services/importservice.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace pk::test {

// A tool's answer: the error flag, the text and, for a success, its data.
struct Answer
{
    bool error = false;
    QString text;
    QJsonObject data;
};

inline Answer answerOf(const pk::headless::ToolResult &result)
{
    Answer answer;
    answer.error = pk::headless::isToolError(result);
    answer.text = pk::headless::resultText(result);
    if (!answer.error)
        answer.data = QJsonDocument::fromJson(answer.text.toUtf8()).object();
    return answer;
}

inline Answer callTool(SessionSetup &setup, const QString &tool, const QString &arguments)
{
    return answerOf(setup.call(tool, arguments));
}

// The ids of a JSON list of numbers.
inline pk::catalog::PhotoIds idsOf(const QJsonValue &value)
{
    pk::catalog::PhotoIds ids;
    for (const QJsonValue &id : value.toArray())
        ids.append(id.toInteger());
    return ids;
}

// "[1,2,3]" for the ids, to splice into argument texts.
inline QString idList(const pk::catalog::PhotoIds &ids)
{
    QStringList texts;
    for (const pk::catalog::PhotoId id : ids)
        texts.append(QString::number(id));
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A small gradient picture of the kind its suffix names (jpg, png, webp) or
// a DNG fixture (dng).
inline bool writePhotoFile(const QString &path)
{
    const QString kind = QFileInfo(path).suffix().toLower();
    if (kind == QLatin1String("dng")) {
        DngSpec spec;
        spec.width = 32;
        spec.height = 24;
        spec.fill([](int x, int y) { return std::array<double, 3>{0.2 + x / 64.0, 0.3, 0.2 + y / 48.0}; });
        return writeDng(path, spec);
    }
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    return image.save(path, kind.toLatin1().constData(), 90);
}

// Writes the files into `folder` and imports them in place into the
// session's catalog through the import service; their ids in the order
// given, or an empty list when a file could not be written or imported.
inline pk::catalog::PhotoIds importFiles(SessionSetup &setup, const QString &folder, const QStringList &fileNames)
{
    if (!QDir().mkpath(folder))
        return {};
    QStringList paths;
    for (const QString &name : fileNames) {
        paths.append(folder + QLatin1Char('/') + name);
        if (!writePhotoFile(paths.last()))
            return {};
    }
    pk::catalog::Catalog &catalog = *setup.catalog();
    pk::services::ScanOptions scan;
    scan.pairRawJpeg = false;
    const QList<pk::services::ImportCandidate> candidates =
        pk::services::ImportService::scanNow(paths, scan, &catalog, nullptr, {});
    pk::services::ImportOptions options;
    options.mode = 0;
    options.buildPreviews = false;
    // The pictures are alike; each file is still a photo of its own.
    options.skipDuplicates = false;
    pk::services::ImportService::importNow(catalog, candidates, options, nullptr, {}, {});
    pk::catalog::PhotoIds ids;
    for (const QString &path : std::as_const(paths)) {
        const pk::catalog::PhotoId id = catalog.findByPath(path);
        if (id == 0)
            return {};
        ids.append(id);
    }
    return ids;
}

} // namespace pk::test
