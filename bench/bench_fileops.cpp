// Speed of the file operations and the editor hand-off's reload:
// - the search for missing files over a catalog of 100,000 photos whose files
//   are all present (warm: the second and later runs), beside a plain loop
//   that checks the same 100,000 paths as the yardstick;
// - moving 1,000 photos to another folder of the same volume, catalog steps
//   included, beside renaming the same files with rename(2) as the yardstick;
// - the reload after an editor saved a watched 24-megapixel JPEG (file
//   facts, fingerprint, cache eviction, preview invalidation), beside reading
//   the file whole once as the yardstick.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/externaleditor.h"
#include "services/fileoperations.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::services::FileOperations;
using pk::services::TaskManager;

constexpr int kCatalogPhotos = 100000;
constexpr int kFolders = 100;
constexpr int kMovedPhotos = 1000;

// Waits for the file operations' next finished signal.
void waitForFinished(FileOperations *ops, quint64 started)
{
    if (started == 0)
        return;
    QEventLoop loop;
    const auto connection = QObject::connect(ops, &FileOperations::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
}

// 100,000 empty files in 100 folders, each a photo of the catalog.
struct LargeCatalog
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<FileOperations> ops;
    QStringList paths;

    LargeCatalog()
    {
        catalog = Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        QList<PhotoRecord> records;
        records.reserve(kCatalogPhotos);
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = dir.filePath(QStringLiteral("photos/%1").arg(f, 3, 10, QLatin1Char('0')));
            QDir().mkpath(folder);
            const qint64 folderId = catalog->ensureFolder(folder);
            for (int i = 0; i < kCatalogPhotos / kFolders; ++i) {
                const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
                const QString path = folder + QLatin1Char('/') + name;
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    qFatal("cannot write %s", qPrintable(path));
                paths.append(path);
                PhotoRecord r;
                r.folderId = folderId;
                r.fileName = name;
                r.fileType = QStringLiteral("jpg");
                records.append(r);
            }
        }
        catalog->addPhotos(records);
        tasks = std::make_unique<TaskManager>();
        ops = std::make_unique<FileOperations>(catalog.get(), tasks.get());
    }
};

LargeCatalog &largeCatalog()
{
    static LargeCatalog instance;
    return instance;
}

// Yardstick: the same 100,000 paths checked in a plain loop.
void BM_CheckPathsYardstick(benchmark::State &state)
{
    LargeCatalog &lib = largeCatalog();
    for (auto _ : state) {
        int present = 0;
        for (const QString &path : std::as_const(lib.paths))
            present += QFileInfo(path).isFile() ? 1 : 0;
        benchmark::DoNotOptimize(present);
    }
}
BENCHMARK(BM_CheckPathsYardstick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole catalog searched for missing files, folder marks included.
void BM_FindMissing(benchmark::State &state)
{
    LargeCatalog &lib = largeCatalog();
    waitForFinished(lib.ops.get(), lib.ops->findMissing({}).taskId); // warm up
    for (auto _ : state)
        waitForFinished(lib.ops.get(), lib.ops->findMissing({}).taskId);
}
BENCHMARK(BM_FindMissing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 1,000 small photo files in one folder of one volume.
struct MoveLibrary
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<FileOperations> ops;
    PhotoIds ids;
    QStringList names;
    QString folders[2];

    MoveLibrary()
    {
        folders[0] = dir.filePath(QStringLiteral("a"));
        folders[1] = dir.filePath(QStringLiteral("b"));
        QDir().mkpath(folders[0]);
        QDir().mkpath(folders[1]);
        catalog = Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        const qint64 folderId = catalog->ensureFolder(folders[0]);
        catalog->ensureFolder(folders[1]);
        const QByteArray bytes(64 * 1024, 'x');
        QList<PhotoRecord> records;
        for (int i = 0; i < kMovedPhotos; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(folders[0] + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(name));
            names.append(name);
            PhotoRecord r;
            r.folderId = folderId;
            r.fileName = name;
            r.fileType = QStringLiteral("jpg");
            records.append(r);
        }
        ids = catalog->addPhotos(records);
        tasks = std::make_unique<TaskManager>();
        ops = std::make_unique<FileOperations>(catalog.get(), tasks.get());
    }
};

MoveLibrary &moveLibrary()
{
    static MoveLibrary instance;
    return instance;
}

// Yardstick: the 1,000 files renamed into the other folder and back, halved.
void BM_RenameFilesYardstick(benchmark::State &state)
{
    MoveLibrary &lib = moveLibrary();
    int side = 0;
    for (auto _ : state) {
        for (const QString &name : std::as_const(lib.names)) {
            const QByteArray from = QFile::encodeName(lib.folders[side] + QLatin1Char('/') + name);
            const QByteArray to = QFile::encodeName(lib.folders[1 - side] + QLatin1Char('/') + name);
            if (std::rename(from.constData(), to.constData()) != 0)
                state.SkipWithError("rename failed");
        }
        side = 1 - side;
    }
    // Back where the move benchmark expects them.
    if (side == 1) {
        for (const QString &name : std::as_const(lib.names))
            std::rename(QFile::encodeName(lib.folders[1] + QLatin1Char('/') + name).constData(),
                        QFile::encodeName(lib.folders[0] + QLatin1Char('/') + name).constData());
    }
}
BENCHMARK(BM_RenameFilesYardstick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// 1,000 photos moved to the other folder: files, then one catalog step each.
void BM_MovePhotos(benchmark::State &state)
{
    MoveLibrary &lib = moveLibrary();
    int side = 1;
    for (auto _ : state) {
        waitForFinished(lib.ops.get(), lib.ops->movePhotos(lib.ids, lib.folders[side]).taskId);
        side = 1 - side;
    }
    if (lib.catalog->photo(lib.ids.first()).folderPath != lib.folders[0])
        waitForFinished(lib.ops.get(), lib.ops->movePhotos(lib.ids, lib.folders[0]).taskId);
}
BENCHMARK(BM_MovePhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// A 6000 x 4000 JPEG handed to a stand-in editor and watched.
struct EditedPhoto
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<pk::services::RenderService> renderer;
    std::unique_ptr<pk::services::PreviewCache> previews;
    std::unique_ptr<pk::services::ExternalEditor> editor;
    QString path;
    pk::catalog::PhotoId id = 0;

    EditedPhoto()
    {
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x / 16) & 255, (y / 12) & 255, (x + y) & 255);
        }
        if (!image.save(path, "JPG", 92))
            qFatal("cannot write %s", qPrintable(path));
        catalog = Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        PhotoRecord r;
        r.folderId = catalog->ensureFolder(dir.path());
        r.fileName = QStringLiteral("photo.jpg");
        r.fileType = QStringLiteral("jpg");
        r.width = 6000;
        r.height = 4000;
        id = catalog->addPhoto(r);
        tasks = std::make_unique<TaskManager>();
        renderer = std::make_unique<pk::services::RenderService>(catalog.get());
        previews = std::make_unique<pk::services::PreviewCache>(catalog.get(), renderer.get(), tasks.get());
        editor = std::make_unique<pk::services::ExternalEditor>(catalog.get(), renderer.get(), previews.get(),
                                                                tasks.get());
        editor->setLocator([] { return QStringLiteral("/bin/true"); });
        editor->setLauncher([](const QString &, const QStringList &) { return true; });
        pk::services::EditInOptions options;
        options.mode = 1;
        QEventLoop loop;
        QObject::connect(editor.get(), &pk::services::ExternalEditor::editFinished, &loop, &QEventLoop::quit);
        if (editor->editIn(id, options).code == 0)
            loop.exec();
    }
    ~EditedPhoto()
    {
        editor->shutdown();
        previews->shutdown();
        renderer->shutdown();
    }
};

EditedPhoto &editedPhoto()
{
    static EditedPhoto instance;
    return instance;
}

// Yardstick: the saved file read whole once.
void BM_ReadSavedFileYardstick(benchmark::State &state)
{
    EditedPhoto &photo = editedPhoto();
    for (auto _ : state) {
        QFile file(photo.path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(BM_ReadSavedFileYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reload of the watched file after a save (its timer's delay left out).
void BM_ReloadAfterSave(benchmark::State &state)
{
    EditedPhoto &photo = editedPhoto();
    int reloads = 0;
    const auto connection = QObject::connect(photo.editor.get(), &pk::services::ExternalEditor::editedFileChanged,
                                             photo.editor.get(), [&reloads] { ++reloads; });
    for (auto _ : state) {
        photo.editor->onFileChanged(photo.path);
        photo.editor->reloadChangedFiles();
    }
    QObject::disconnect(connection);
    if (reloads != int(state.iterations()))
        state.SkipWithError("the file was not reloaded");
}
BENCHMARK(BM_ReloadAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
