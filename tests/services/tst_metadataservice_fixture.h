// Helpers of the metadata service tests: a real catalog in a temporary
// folder with a task manager and the service, photo files written on the
// spot (JPEG, PNG, TIFF, WebP through Qt, DNG through the test writer), runs
// awaited through the service's signals, and exiftool as an independent
// reader of what was written.
#pragma once

#include "exiftool.h"
#include "filebytes.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "dngwriter.h"
#include "services/metadataservice.h"
#include "services/taskmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pk::test {

// Long enough for a run on a busy, sanitised build; runs finish far sooner.
constexpr int kRunTimeoutMs = 60000;

// Runs exiftool to change a file (the file is rewritten in place).
inline bool exiftoolWrite(const QString &path, const QStringList &assignments)
{
    QStringList arguments{QStringLiteral("-overwrite_original"), QStringLiteral("-q")};
    arguments.append(assignments);
    arguments.append(path);
    QProcess process;
    process.start(exiftoolPath(), arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// A small gradient picture of the given kind ("jpg", "png", "tif", "webp")
// or a DNG fixture ("dng").
inline bool writePhotoFile(const QString &path, const QString &kind)
{
    if (kind == QLatin1StringView("dng")) {
        DngSpec spec;
        spec.width = 32;
        spec.height = 24;
        spec.fill([](int x, int y) {
            return std::array<double, 3>{0.2 + x / 64.0, 0.3, 0.2 + y / 48.0};
        });
        return writeDng(path, spec);
    }
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    const QByteArray format = kind == QLatin1StringView("tif") ? QByteArray("tiff") : kind.toLatin1();
    return image.save(path, format.constData(), 90);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


struct MetadataFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::TaskManager> tasks;
    std::unique_ptr<pk::services::MetadataService> service;
    qint64 folderId = 0;

    MetadataFixture()
    {
        catalog = pk::catalog::Catalog::create(catalogPath());
        if (!catalog)
            return;
        QDir().mkpath(folder());
        folderId = catalog->ensureFolder(folder());
        tasks = std::make_unique<pk::services::TaskManager>();
        service = std::make_unique<pk::services::MetadataService>(catalog.get(), tasks.get());
    }
    ~MetadataFixture()
    {
        service.reset();
        tasks.reset();
        catalog.reset();
    }
    bool ok() const { return catalog && service && folderId != 0; }
    QString catalogPath() const { return dir.filePath(QStringLiteral("test.pkcat")); }
    QString folder() const { return dir.filePath(QStringLiteral("photos")); }
    QString path(const QString &fileName) const { return folder() + QLatin1Char('/') + fileName; }

    // A catalog photo of fileName (its file is not written here).
    pk::catalog::PhotoId addPhoto(const QString &fileName)
    {
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = fileName;
        r.fileType = QFileInfo(fileName).suffix().toLower();
        r.isRaw = r.fileType == QLatin1StringView("dng");
        r.width = 64;
        r.height = 48;
        return catalog->addPhoto(r);
    }
    // The file written and its photo added.
    pk::catalog::PhotoId addPhotoFile(const QString &fileName)
    {
        if (!writePhotoFile(path(fileName), QFileInfo(fileName).suffix().toLower()))
            return 0;
        return addPhoto(fileName);
    }

    pk::services::MetadataReport await(QSignalSpy &spy, const pk::services::OpResult &started)
    {
        if (started.code != 0)
            return {};
        if (spy.isEmpty() && !spy.wait(kRunTimeoutMs))
            return {};
        return spy.takeFirst().at(0).value<pk::services::MetadataReport>();
    }
    pk::services::MetadataReport read(const pk::catalog::PhotoIds &ids)
    {
        QSignalSpy spy(service.get(), &pk::services::MetadataService::readFinished);
        return await(spy, service->readFromFiles(ids));
    }
    pk::services::MetadataReport write(const pk::catalog::PhotoIds &ids)
    {
        QSignalSpy spy(service.get(), &pk::services::MetadataService::writeFinished);
        return await(spy, service->saveToFiles(ids));
    }

    // Direct keyword paths of the photo, sorted.
    QStringList keywordPaths(pk::catalog::PhotoId id) const
    {
        QStringList paths;
        for (const pk::catalog::KeywordRecord &k : catalog->keywordsForPhoto(id, false))
            paths.append(catalog->keywordPath(k.id));
        paths.sort();
        return paths;
    }
    bool setExposure(pk::catalog::PhotoId id, double exposure)
    {
        pk::develop::DevelopSettings s = pk::develop::DevelopSettings::defaults(
            catalog->photo(id).isRaw);
        s.exposure = exposure;
        return catalog->setDevelopSettings(
            {id}, QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact),
            QString::fromLatin1(s.hash()), true, QStringLiteral("Exposure"));
    }
    double storedExposure(pk::catalog::PhotoId id) const
    {
        const pk::catalog::PhotoRecord r = catalog->photo(id);
        return pk::develop::loadStoredSettings(r.developSettings, r.isRaw).exposure;
    }
};

} // namespace pk::test
