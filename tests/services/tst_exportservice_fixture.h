// Helpers of the export service tests: a real catalog in a temporary folder
// with the task manager, render service and export service, photo files
// written on the spot (JPEG through Qt, DNG through the test writer), exports
// awaited through the service's signal, and exiftool as an independent
// reader of what was written.
#pragma once

#include "exiftool.h"
#include "filebytes.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "dngwriter.h"
#include "services/exportservice.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pk::test {

// The settings of these tests live in a folder of their own, never in the
// user's configuration. Call before the first QSettings is made.
inline void useTemporaryConfig()
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// The tags exiftool reads from an exported file, as exiftoolTags gives them.
inline QJsonObject exportTags(const QString &path, const QStringList &tags)
{
    return exiftoolTags(path, tags);
}

// A JPEG of that size: a smooth gradient, with noise of the given strength
// (0 to 255) when asked.
inline bool writeTestJpeg(const QString &path, int width, int height, int noise = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = noise > 0 ? int(random.bounded(noise)) - noise / 2 : 0;
            line[x] = qRgb(std::clamp(x * 255 / width + n, 0, 255), std::clamp(y * 255 / height + n, 0, 255),
                           std::clamp(128 + n, 0, 255));
        }
    }
    return image.save(path, "JPEG", 90);
}

inline bool writeTestDng(const QString &path)
{
    DngSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.fill([](int x, int y) { return std::array<double, 3>{0.2 + x / 128.0, 0.3, 0.2 + y / 96.0}; });
    return writeDng(path, spec);
}


inline bool writeBytesTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// File names of report entries, in report order.
inline QStringList entryNames(const QList<pk::services::ExportReport::FileEntry> &entries)
{
    QStringList names;
    for (const auto &e : entries)
        names.append(QFileInfo(e.path).fileName());
    return names;
}

inline QStringList failureReasons(const pk::services::ExportReport &report)
{
    QStringList reasons;
    for (const auto &f : report.failed)
        reasons.append(f.reason);
    return reasons;
}

struct ExportFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::TaskManager> tasks;
    std::unique_ptr<pk::services::RenderService> render;
    std::unique_ptr<pk::services::ExportService> service;

    ExportFixture()
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(QStringLiteral("test.pkcat")));
        if (!catalog)
            return;
        tasks = std::make_unique<pk::services::TaskManager>();
        render = std::make_unique<pk::services::RenderService>(catalog.get());
        service = std::make_unique<pk::services::ExportService>(catalog.get(), render.get(), tasks.get());
        // Two workers whatever the machine, so runs behave alike everywhere.
        service->setMachineFigures([] { return std::pair<int, quint64>(4, 8ull << 30); });
    }
    ~ExportFixture()
    {
        if (service)
            service->shutdown();
        service.reset();
        if (render)
            render->shutdown();
        render.reset();
        tasks.reset();
        catalog.reset();
    }
    bool ok() const { return catalog && service; }
    // A folder below the temporary folder, created.
    QString folder(const QString &name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString out() const { return folder(QStringLiteral("out")); }

    // A catalog photo of the file folder/fileName (not written here).
    pk::catalog::PhotoId addRecord(const QString &folderPath, const QString &fileName, int width = 64,
                                   int height = 48)
    {
        pk::catalog::PhotoRecord r;
        r.folderId = catalog->ensureFolder(folderPath);
        r.fileName = fileName;
        r.fileType = QFileInfo(fileName).suffix().toLower();
        r.isRaw = r.fileType == QLatin1StringView("dng") || r.fileType == QLatin1StringView("cr3");
        r.width = width;
        r.height = height;
        return catalog->addPhoto(r);
    }
    // A small JPEG written into a subfolder and added to the catalog.
    pk::catalog::PhotoId addJpeg(const QString &subfolder, const QString &fileName, int width = 64,
                                 int height = 48, int noise = 0)
    {
        const QString f = folder(subfolder);
        if (!writeTestJpeg(f + QLatin1Char('/') + fileName, width, height, noise))
            return 0;
        return addRecord(f, fileName, width, height);
    }
    pk::catalog::PhotoId addDng(const QString &subfolder, const QString &fileName)
    {
        const QString f = folder(subfolder);
        if (!writeTestDng(f + QLatin1Char('/') + fileName))
            return 0;
        return addRecord(f, fileName);
    }
    QString pathOf(pk::catalog::PhotoId id) const { return catalog->photo(id).filePath(); }

    // JPEG into the out folder under "{filename}".
    pk::services::ExportSettings jpegSettings() const
    {
        pk::services::ExportSettings s;
        s.folder = out();
        return s;
    }

    // Starts an export and waits for its report; an empty report when the
    // start is refused or no report comes.
    pk::services::ExportReport exportBatch(const pk::catalog::PhotoIds &ids,
                                           const QList<pk::services::ExportSettings> &settings,
                                           pk::services::OpResult *started = nullptr)
    {
        QSignalSpy spy(service.get(), &pk::services::ExportService::exportFinished);
        const pk::services::OpResult result = service->startBatch(ids, settings);
        if (started)
            *started = result;
        if (result.code != 0)
            return {};
        if (spy.isEmpty() && !spy.wait(kWaitMs))
            return {};
        return spy.takeFirst().at(0).value<pk::services::ExportReport>();
    }
    pk::services::ExportReport exportOne(const pk::catalog::PhotoIds &ids,
                                         const pk::services::ExportSettings &settings)
    {
        return exportBatch(ids, {settings});
    }
};

} // namespace pk::test
