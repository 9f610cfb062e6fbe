// The preview cache against a real catalog file, real JPEG photos and the
// real render service: file names, lookup order, damaged and unwritable
// preview trees, invalidation, shutdown and the file tree's maintenance.

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "dngwriter.h"
#include "filebytes.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::test::writeBytes;

namespace {

// A catalog in a temporary folder whose photos are JPEG files beside it.
struct CacheFixture
{
    // Members are destroyed in reverse order, so the folder is declared first and disappears last,
    // after the catalog and the cache that work with files in it.
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<RenderService> renderer;
    // The cache is given the address of this manager, so it must stay declared before the cache in
    // order to outlive it.
    TaskManager tasks;
    std::unique_ptr<PreviewCache> cache;
    qint64 folder = 0;

    // blockPreviews: a regular file stands where the previews folder would be.
    explicit CacheFixture(bool blockPreviews = false)
    {
        // When the catalog cannot be created, the renderer and the cache stay null as well. This
        // is why tests check f.catalog before they use anything else.
        catalog = Catalog::create(dir.filePath(QStringLiteral("test.pkcat")));
        if (!catalog)
            return;
        // Photo records refer to their folder by id. Registering the temporary folder here lets
        // the records made by addRecord() lead to the files that addJpeg() writes.
        folder = catalog->ensureFolder(dir.path());
        // The blocking file is written before the cache is made, so the cache meets it from its
        // first moment. No folder can be created at a path that a regular file occupies.
        if (blockPreviews) {
            QFile blocker(catalog->previewsFolder());
            if (blocker.open(QIODevice::WriteOnly))
                blocker.write("not a folder");
        }
        renderer = std::make_unique<RenderService>(catalog.get());
        cache = std::make_unique<PreviewCache>(catalog.get(), renderer.get(), &tasks);
    }

    // The cache is stopped before the renderer because its jobs use the renderer. Some tests have
    // shut the cache down themselves by then, so shutdown() has to accept a second call. Both
    // pointers are null when the catalog could not be created.
    ~CacheFixture()
    {
        if (cache)
            cache->shutdown();
        if (renderer)
            renderer->shutdown();
    }

    // Writes a photo in one flat colour and then its record, and returns 0 if the picture cannot
    // be written. The adjusted flag matters for the signal counts in the tests: an adjusted photo
    // announces its thumbnail twice, an unadjusted one once.
    PhotoId addJpeg(const QString &name, const QSize &size = QSize(640, 480), const QString &digest = QString(),
                    bool adjusted = false)
    {
        QImage image(size, QImage::Format_RGB32);
        // This blue is what a render of the photo looks like. missingPhotoWhoseFileIsBackIsRead()
        // compares against the same values, so the two places must change together.
        image.fill(QColor(30, 90, 200));
        if (!image.save(dir.filePath(name), "JPG", 90))
            return 0;
        return addRecord(name, digest, adjusted);
    }

    // Adds the record without looking at the disk, so a test can describe a photo whose file does
    // not exist or holds no picture. An empty digest stands for a photo that was never developed.
    PhotoId addRecord(const QString &name, const QString &digest = QString(), bool adjusted = false)
    {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = name;
        r.fileType = QStringLiteral("JPG");
        r.settingsDigest = digest;
        r.hasAdjustments = adjusted;
        return catalog->addPhoto(r);
    }

    QString root() const { return catalog->previewsFolder(); }

    // Where the file for id, key and size letter must lie, worked out here
    // independently of the cache.
    QString expectedPath(PhotoId id, const QString &key, char letter) const
    {
        // The hash is taken over the id written as decimal text, and its first four hex digits
        // name two folder levels. The SHA-1 of "1" starts with 356a, so the thumbnail of photo 1
        // with key "k" lies at 35/6a/1_k_t.jpg.
        const QString hex = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(id), QCryptographicHash::Sha1).toHex());
        return root() + "/" + hex.left(2) + "/" + hex.mid(2, 2) + "/" + QString::number(id) + "_" + key + "_"
            + QLatin1Char(letter) + ".jpg";
    }

    // Every .jpg under the temporary folder that is not a photo beside the catalog.
    QStringList writtenJpegs() const
    {
        // Photos lie directly in the temporary folder and previews in subfolders, so the parent
        // folder of a file tells the two apart. Searching the whole temporary folder also finds a
        // preview that was written outside the previews tree.
        QStringList found;
        QDirIterator it(dir.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().absolutePath() != QDir(dir.path()).absolutePath())
                found << path;
        }
        return found;
    }
};

bool writeFilledJpeg(const QString &path, const QSize &size, const QColor &colour)
{
    // The two hash folders do not exist until something is stored there, and QImage::save does not
    // create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPG", 90);
}

// Whether two colours differ by at most tolerance in each channel.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    // JPEG is lossy, so a decoded colour is seldom exactly the one that was painted. With a
    // tolerance of 16, a red of 44 passes for 30 because the difference is 14, while 47 does not
    // because it is 17.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Requests return at once and results arrive as signals through the event loop, which the QTRY
// macros keep running while they wait. In previewReady, argument 0 is the photo, 1 the image and 3
// is true for a preliminary picture. previewFailed carries the photo and then the error text.
class TestPreviewCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNamesStayInTheTree_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("key");
        // A null digest has no characters to build a key from, so a fixed word takes its place and
        // the file name keeps its three parts.
        QTest::newRow("never developed is default") << QString() << "default";
        // The digest has 44 characters, four of them hyphens, which leaves exactly 40. Order and
        // letter case are kept.
        QTest::newRow("hyphens dropped and cut to 40")
            << "0123456789-abcdef-0123456789-ABCDEF-01234567" << "0123456789abcdef0123456789ABCDEF01234567";
        QTest::newRow("parent step cannot escape") << "../x" << "x";
        QTest::newRow("slashes only is default") << "/../../" << "default";
        // Of 1501 characters only the last one may stay in a file name. Dropping has to come
        // before shortening: the first 40 characters are all dots and slashes, so cutting first
        // would leave nothing and give "default".
        QTest::newRow("very long with separators")
            << QString("../").repeated(500) + "e" << "e";
        QTest::newRow("non-ASCII letters dropped") << QString::fromUtf8("äbc") << "bc";
    }

    void fileNamesStayInTheTree()
    {
        QFETCH(QString, digest);
        QFETCH(QString, key);
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), digest, true);
        QVERIFY(id > 0);
        // The spy is attached before the request so that no signal can be missed.
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        // A null image means that nothing is in memory yet and the picture will follow by signal.
        QVERIFY(f.cache->requestThumbnail(id).isNull());
        // An adjusted photo shows its embedded picture first, then the render.
        QTRY_COMPARE(ready.count(), 2);
        QCOMPARE(f.cache->rootFolder(), f.root());
        // Comparing the complete list shows that the thumbnail has the expected name and also that
        // no second file was written, neither for the preliminary picture nor outside the tree.
        QCOMPARE(f.writtenJpegs(), QStringList{f.expectedPath(id, key, 't')});
        QVERIFY(f.cache->hasPreviewFile(id, PreviewSize::Thumbnail));
        QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Standard));
    }

    void thumbnailComesFromMemoryThenDiskThenRender()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        // The two photos have different digests and only the first gets a file in the tree, so one
        // request can be answered from disk while the other has to go through the renderer.
        const PhotoId onDisk = f.addJpeg("disk.jpg", QSize(640, 480), "k1", true);
        const PhotoId rendered = f.addJpeg("render.jpg", QSize(640, 480), "k2", true);
        // A distinct picture in the tree must win over rendering the photo.
        QVERIFY(writeFilledJpeg(f.expectedPath(onDisk, "k1", 't'), QSize(100, 50), Qt::red));
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        QVERIFY(f.cache->requestThumbnail(onDisk).isNull());
        QVERIFY(f.cache->requestThumbnail(rendered).isNull());
        // One from the file; the embedded picture and the render for the other.
        QTRY_COMPARE(ready.count(), 3);
        // A thumbnail of the 640 by 480 photo would have the shape 4:3, so 100 by 50 can only come
        // from the file placed in the tree.
        QCOMPARE(f.cache->cachedThumbnail(onDisk).size(), QSize(100, 50));
        const QImage made = f.cache->cachedThumbnail(rendered);
        QVERIFY(!made.isNull());
        // The longer edge of a thumbnail is 320, so this photo becomes 320 by 240.
        QCOMPARE(std::max(made.width(), made.height()), 320);
        QVERIFY(QFileInfo::exists(f.expectedPath(rendered, "k2", 't')));
        // From memory now: at once, and no new job.
        QCOMPARE(f.cache->requestThumbnail(onDisk).size(), QSize(100, 50));
        QCOMPARE(ready.count(), 3);
    }

    void thumbnailIsMadeFromTheStandardPreviewFile()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        // The stored standard preview has the shape 2:1 and the photo 4:3. A thumbnail of 320 by
        // 160 was therefore scaled from the stored file, while one made from the photo would be
        // 320 by 240.
        QVERIFY(writeFilledJpeg(f.expectedPath(id, "k", 's'), QSize(1000, 500), Qt::green));
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        f.cache->requestThumbnail(id);
        // One signal is enough although the photo is adjusted: the stored standard preview already
        // shows the adjustments, so no embedded picture comes first.
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(f.cache->cachedThumbnail(id).size(), QSize(320, 160));
        // The thumbnail made this way is also written to the tree, so the next lookup finds it
        // without the standard preview.
        QCOMPARE(QImage(f.expectedPath(id, "k", 't')).size(), QSize(320, 160));
    }

    void readingAnOldFileMarksItUsed()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        const QString path = f.expectedPath(id, "k", 's');
        QVERIFY(writeFilledJpeg(path, QSize(200, 100), Qt::magenta));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Three days is older than the two-day limit used at the end. Without the read in between,
        // the expiry would delete this file.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(f.cache->hasPreviewFile(id, PreviewSize::Standard));
        // An id that is not in the catalog has no digest to build a file name from, and the answer
        // is simply false.
        QVERIFY(!f.cache->hasPreviewFile(9999, PreviewSize::Standard));
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        f.cache->requestPreview(id, PreviewSize::Standard);
        QTRY_COMPARE(previews.count(), 1);
        // The size of the planted file proves that the preview was read from disk. A new render
        // would have replaced the file and made it recent for another reason.
        QCOMPARE(previews.at(0).at(1).value<QImage>().size(), QSize(200, 100));
        // Used just now, so a two-day expiry keeps it.
        QCOMPARE(f.cache->expire(PreviewSize::Standard, 2), 0);
        QVERIFY(QFileInfo::exists(path));
    }

    void requestingTwiceStartsOneJob()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        // Not adjusted: its embedded picture is the final thumbnail, one signal.
        const PhotoId plain = f.addJpeg("a.jpg", QSize(640, 480), "k", false);
        // The same digest on all photos does no harm, because the file name starts with the photo
        // id.
        const PhotoId id = f.addJpeg("b.jpg", QSize(640, 480), "k", true);
        const PhotoId other = f.addJpeg("c.jpg", QSize(640, 480), "k", true);
        QSignalSpy thumbs(f.cache.get(), &PreviewCache::thumbnailReady);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        // Both calls return null because the first job cannot deliver before the event loop runs.
        // The second call must join the running job and not start another.
        QVERIFY(f.cache->requestThumbnail(plain).isNull());
        QVERIFY(f.cache->requestThumbnail(plain).isNull());
        f.cache->requestPreview(id, PreviewSize::Standard);
        f.cache->requestPreview(id, PreviewSize::Standard);
        QTRY_COMPARE(previews.count(), 1);
        QTRY_VERIFY(!f.cache->cachedThumbnail(plain).isNull());
        // Later round trips through both pools; a duplicate would have come by now.
        f.cache->requestPreview(other, PreviewSize::Standard);
        QTRY_COMPARE(previews.count(), 2);
        // Still null although the standard preview of this photo has arrived: its thumbnail is not
        // handed out from memory at this point, so the request really makes a trip through the
        // thumbnail jobs.
        QVERIFY(f.cache->requestThumbnail(other).isNull());
        QTRY_VERIFY(!f.cache->cachedThumbnail(other).isNull());
        QCOMPARE(previews.at(0).at(0).value<PhotoId>(), id);
        QCOMPARE(previews.at(0).at(3).toBool(), false);
        int forPlain = 0;
        // The spy also records the thumbnails of the other photos, so only the signals that carry
        // this id are counted.
        for (const auto &args : thumbs)
            forPlain += args.at(0).value<PhotoId>() == plain ? 1 : 0;
        QCOMPARE(forPlain, 1);
    }

    void rawPhotoShowsItsEmbeddedPictureFirst()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        pk::test::DngSpec spec;
        spec.width = 256;
        spec.height = 192;
        spec.fill([](int, int) { return std::array<double, 3>{0.3, 0.3, 0.3}; });
        // The embedded picture differs from the raw data in size, 160 by 120 against 256 by 192,
        // so the test can tell from the size alone which of the two a signal delivered.
        QImage embedded(160, 120, QImage::Format_RGB32);
        embedded.fill(Qt::yellow);
        QBuffer jpeg;
        QVERIFY(jpeg.open(QIODevice::WriteOnly));
        QVERIFY(embedded.save(&jpeg, "JPG", 90));
        spec.previewJpeg = jpeg.data();
        spec.previewWidth = 160;
        spec.previewHeight = 120;
        QVERIFY(pk::test::writeDng(f.dir.filePath("raw.dng"), spec));
        PhotoRecord r;
        r.folderId = f.folder;
        r.fileName = QStringLiteral("raw.dng");
        r.fileType = QStringLiteral("DNG");
        // The record has to say that the file is raw. addRecord() leaves that flag alone and
        // always writes the type JPG, so this record is filled in by hand.
        r.isRaw = true;
        r.settingsDigest = QStringLiteral("k");
        const PhotoId id = f.catalog->addPhoto(r);
        QVERIFY(id > 0);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        f.cache->requestPreview(id, PreviewSize::Standard);
        // Waiting for a last signal that is not preliminary, and not for a count, lets the checks
        // below state exactly how many signals came before it.
        QTRY_VERIFY(!previews.isEmpty() && !previews.last().at(3).toBool());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(previews.count(), 2);
        QCOMPARE(previews.at(0).at(3).toBool(), true);
        QCOMPARE(previews.at(0).at(1).value<QImage>().size(), QSize(160, 120));
        // The render is fitted into a square of 2560, which also enlarges small pictures: 256 by
        // 192 times ten gives 2560 by 1920.
        QCOMPARE(previews.at(1).at(1).value<QImage>().size(), QSize(256, 192).scaled(2560, 2560, Qt::KeepAspectRatio));
        // The standard preview left a thumbnail behind.
        QVERIFY(f.cache->hasPreviewFile(id, PreviewSize::Standard));
        QVERIFY(f.cache->hasPreviewFile(id, PreviewSize::Thumbnail));
    }

    void damagedCachedFileIsDeletedAndRebuilt_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("garbage thumbnail") << int(PreviewSize::Thumbnail);
        QTest::newRow("garbage standard preview") << int(PreviewSize::Standard);
        QTest::newRow("garbage full preview") << int(PreviewSize::Full);
    }

    void damagedCachedFileIsDeletedAndRebuilt()
    {
        QFETCH(int, size);
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        // The size is used as an index into the letters, so this relies on the enum values 0 for
        // Thumbnail, 1 for Standard and 2 for Full. Reordering the enum breaks this line and the
        // others like it.
        const char letter = "tsf"[size];
        const QString path = f.expectedPath(id, "k", letter);
        // The bytes begin with the JPEG start marker, so a look at the beginning of the file would
        // accept it. Only a real attempt to decode it shows the damage.
        QVERIFY(writeBytes(path, QByteArray("\xff\xd8 this is not a picture", 24)));
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        f.cache->requestPreview(id, PreviewSize(size));
        // Adding both counts ends the wait on either outcome, so a failure is reported at once by
        // the next line and not after a timeout.
        QTRY_COMPARE(previews.count() + failed.count(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!previews.at(0).at(1).value<QImage>().isNull());
        // The damaged file has been replaced under the same name, since the path now decodes as a
        // picture.
        QVERIFY(!QImage(path).isNull());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown photo id") << "unknown" << "The photo is not in the catalog.";
        // An empty message in a row means that the wording is left open and only some error text
        // is required.
        QTest::newRow("missing file") << "missing" << QString();
        QTest::newRow("corrupt image bytes") << "corrupt" << QString();
    }

    void failuresAreReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CacheFixture f;
        QVERIFY(f.catalog);
        // The catalog is new and holds no photo with this id, so the value serves as the unknown
        // photo unless one of the branches below replaces it.
        PhotoId id = 9999;
        if (kind == "missing") {
            id = f.addRecord("gone.jpg", "k", true);
        } else if (kind == "corrupt") {
            // The file has the first marks of a JPEG but no picture, so it can be opened and fails
            // only when it is decoded. The missing file fails earlier, when it is opened.
            QVERIFY(writeBytes(f.dir.filePath("bad.jpg"), QByteArray("\xff\xd8\xff\xe0 rubbish", 13)));
            id = f.addRecord("bad.jpg", "k", true);
        }
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        f.cache->requestPreview(id, PreviewSize::Standard);
        // An unknown photo is refused inside the call itself, before the event loop has run. The
        // other kinds fail in a job, and their signal arrives later.
        if (kind == "unknown")
            QCOMPARE(failed.count(), 1); // at once, on the caller's thread
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<PhotoId>(), id);
        const QString error = failed.at(0).at(1).toString();
        QVERIFY(!error.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(error, message);
        // A failed photo must give neither a picture nor a file. A stored file would be taken for
        // a finished preview the next time.
        QCOMPARE(previews.count(), 0);
        QVERIFY(f.writtenJpegs().isEmpty());
        // The thumbnail job reports the same failure and keeps nothing.
        if (kind != "unknown") {
            QVERIFY(f.cache->requestThumbnail(id).isNull());
            QTRY_COMPARE(failed.count(), 2);
            QVERIFY(f.cache->cachedThumbnail(id).isNull());
        }
    }

    void unwritablePreviewFolderStillDelivers()
    {
        CacheFixture f(true);
        QVERIFY(f.catalog);
        // Checks the setup: had making the cache replaced the blocking file with a folder, the
        // rest of the test would prove nothing.
        QVERIFY(QFileInfo(f.root()).isFile());
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy thumbs(f.cache.get(), &PreviewCache::thumbnailReady);
        f.cache->requestPreview(id, PreviewSize::Standard);
        f.cache->requestThumbnail(id);
        QTRY_COMPARE(previews.count(), 1);
        // The embedded picture, then the render (and maybe the preview's refresh).
        QTRY_VERIFY(thumbs.count() >= 2);
        // The pictures reach memory and the caller even though storing them failed, so a write
        // error costs only the reuse of the file.
        QVERIFY(!f.cache->cachedThumbnail(id).isNull());
        QVERIFY(!previews.at(0).at(1).value<QImage>().isNull());
        QVERIFY(QFileInfo(f.root()).isFile());
        QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Standard));
        // Zero days would match every stored file. With no folder to walk, the result is a count
        // of 0 and not an error, and the same goes for the orphans.
        QCOMPARE(f.cache->expire(PreviewSize::Standard, 0), 0);
        QCOMPARE(f.cache->pruneOrphans(), 0);
    }

    // A full disk under the previews folder: the preview still arrives, and
    // no empty or cut-off file is left under a preview's name, where it would
    // pass for a made preview.
    void fullDiskLeavesNoBrokenFile()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        // The disk is declared after the fixture and so is destroyed before it, ahead of the
        // cache's shutdown and the removal of the temporary folder.
        const pk::test::SmallDisk disk(f.root(), "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const PhotoId built = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        const PhotoId asked = f.addJpeg("b.jpg", QSize(640, 480), "k", true);
        // The disk is filled before any preview is made, so the first attempt to store one already
        // finds no room.
        QVERIFY(disk.fill());

        QSignalSpy finished(&f.tasks, &TaskManager::taskFinished);
        // One photo goes through a batch task and the other through a direct request, so both ways
        // of storing a preview meet the full disk.
        QCOMPARE(f.cache->buildPreviews({built}, PreviewSize::Standard).code, 0);
        QTRY_COMPARE(finished.count(), 1);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        f.cache->requestPreview(asked, PreviewSize::Standard);
        // The final preview, after any preliminary one, comes once it was saved.
        QTRY_VERIFY(!previews.isEmpty() && !previews.last().at(3).toBool());
        QVERIFY(!previews.last().at(1).value<QImage>().isNull());

        // The lookup by size and the search of the whole folder complement each other: the first
        // shows that no name counts as a stored preview, the second that no other .jpg remains.
        for (const PhotoId id : {built, asked}) {
            QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Standard));
            QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Thumbnail));
        }
        QCOMPARE(f.writtenJpegs(), QStringList());
    }

    void catalogChangesInvalidate_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("filesDeleted");
        QTest::newRow("file change deletes files") << "file" << true;
        QTest::newRow("develop change keeps old files") << "develop" << false;
    }

    void catalogChangesInvalidate()
    {
        QFETCH(QString, change);
        QFETCH(bool, filesDeleted);
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        QSignalSpy thumbs(f.cache.get(), &PreviewCache::thumbnailReady);
        QSignalSpy invalidated(f.cache.get(), &PreviewCache::thumbnailsInvalidated);
        f.cache->requestThumbnail(id);
        // The embedded picture and the render have both arrived, so no signal from this first
        // request can mix with the counts after the change.
        QTRY_COMPARE(thumbs.count(), 2);
        const QString oldFile = f.expectedPath(id, "k", 't');
        QVERIFY(QFileInfo::exists(oldFile));
        // The digest decides the file name. A changed photo file keeps the digest "k", so the old
        // thumbnail would be found again and has to be deleted. A develop change moves the digest
        // to "k2", so the old file no longer matches and may stay.
        if (change == "file")
            QVERIFY(f.catalog->updateFileInfo(id, 1234, QDateTime::currentDateTimeUtc(), QString(40, 'a')));
        else
            QVERIFY(f.catalog->setDevelopSettings({id}, QByteArray("{\"exposure\":1}"), "k2", true, "Exposure"));
        // The count is compared without waiting, so the invalidation has to happen while the
        // catalog call is still running.
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(invalidated.at(0).at(0).value<PhotoIds>(), PhotoIds{id});
        QVERIFY(f.cache->cachedThumbnail(id).isNull());
        QCOMPARE(QFileInfo::exists(oldFile), !filesDeleted);
        // Asked again, the thumbnail is made anew.
        QVERIFY(f.cache->requestThumbnail(id).isNull());
        // Two signals came before the change and two more come after it, again the embedded
        // picture and the render.
        QTRY_COMPARE(thumbs.count(), 4);
        const QString key = change == "file" ? "k" : "k2";
        QVERIFY(QFileInfo::exists(f.expectedPath(id, key, 't')));
    }

    // A photo whose file went away keeps its stored pictures when it is
    // marked missing, and a cache made later (the next start) shows them in
    // place of the file: the last thumbnail of any settings, the standard
    // preview when one was stored.
    void missingPhotoKeepsItsPictures_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("edited");
        QTest::newRow("its thumbnail") << "thumbnail" << false;
        QTest::newRow("its thumbnail, edited after it went missing") << "thumbnail" << true;
        QTest::newRow("only its standard preview") << "standard" << false;
    }
    void missingPhotoKeepsItsPictures()
    {
        QFETCH(QString, stored);
        QFETCH(bool, edited);
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        // The file is planted under the digest "k" that the photo has now. In the edited row the
        // digest moves on to "k2", so that row can only succeed if the cache also looks for
        // thumbnails stored under other digests.
        const QString file = stored == "thumbnail" ? f.expectedPath(id, "k", 't') : f.expectedPath(id, "k", 's');
        QVERIFY(writeFilledJpeg(file, stored == "thumbnail" ? QSize(320, 240) : QSize(640, 480), Qt::red));
        QSignalSpy invalidated(f.cache.get(), &PreviewCache::thumbnailsInvalidated);
        // The photo file is really deleted, not just marked, so a picture that appears later
        // cannot have been read from it.
        QVERIFY(QFile::remove(f.dir.filePath("a.jpg")));
        QVERIFY(f.catalog->setMissing({id}, true));
        // Finding the file gone changed no file: what was stored stays.
        QVERIFY(QFileInfo::exists(file));
        // Marking a photo as missing must not announce an invalidation, or views would drop a
        // picture that is still the best one available.
        QCOMPARE(invalidated.count(), 0);
        if (edited)
            QVERIFY(f.catalog->setDevelopSettings({id}, QByteArray("{\"exposure\":1}"), "k2", true, "Exposure"));

        // The old cache is stopped first and then replaced. The new one starts with empty memory,
        // so whatever it shows must come from disk.
        f.cache->shutdown();
        f.cache = std::make_unique<PreviewCache>(f.catalog.get(), f.renderer.get(), &f.tasks);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QVERIFY(f.cache->requestThumbnail(id).isNull());
        QTRY_VERIFY(!f.cache->cachedThumbnail(id).isNull());
        const QImage thumbnail = f.cache->cachedThumbnail(id);
        // The stored thumbnail is already 320 wide. When only the standard preview of 640 by 480
        // exists, it has to be scaled down to reach the same edge.
        QCOMPARE(std::max(thumbnail.width(), thumbnail.height()), 320);
        // The planted file is red and the photo was blue, so the colour tells where the picture
        // came from.
        QVERIFY(near(thumbnail.pixelColor(thumbnail.rect().center()), Qt::red, 16));
        QCOMPARE(failed.count(), 0);

        // The loupe's standard preview: the stored one, else a failure.
        f.cache->requestPreview(id, PreviewSize::Standard);
        QTRY_COMPARE(previews.count() + failed.count(), 1);
        // A stored thumbnail is not enlarged to stand in for a standard preview. Only the row with
        // a stored standard preview gets a picture here, the others get a failure.
        QCOMPARE(previews.count(), stored == "standard" ? 1 : 0);
        QVERIFY(QFileInfo::exists(file));
    }

    // Once the file is back a photo marked missing shows the file, not the
    // picture stored from before, and the cache says that it read it.
    void missingPhotoWhoseFileIsBackIsRead_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("thumbnail") << int(PreviewSize::Thumbnail);
        QTest::newRow("standard preview") << int(PreviewSize::Standard);
    }
    void missingPhotoWhoseFileIsBackIsRead()
    {
        QFETCH(int, size);
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        // A red picture is stored under exactly the name the cache would look up, so an ordinary
        // lookup would return it. The blue photo can only win because the missing mark makes the
        // cache check the file first.
        QVERIFY(writeFilledJpeg(f.expectedPath(id, "k", "tsf"[size]), QSize(320, 240), Qt::red));
        QVERIFY(f.catalog->setMissing({id}, true));
        QSignalSpy read(f.cache.get(), &PreviewCache::missingFileRead);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QImage shown;
        if (PreviewSize(size) == PreviewSize::Thumbnail) {
            QVERIFY(f.cache->requestThumbnail(id).isNull());
            QTRY_VERIFY(!f.cache->cachedThumbnail(id).isNull());
            shown = f.cache->cachedThumbnail(id);
        } else {
            f.cache->requestPreview(id, PreviewSize::Standard);
            QTRY_COMPARE(previews.count(), 1);
            shown = previews.at(0).at(1).value<QImage>();
        }
        // Blue within the tolerance means that the photo was read, and red would mean that the
        // stored picture was used.
        QVERIFY(near(shown.pixelColor(shown.rect().center()), QColor(30, 90, 200), 16));
        // The signal arrives through the event loop and must come once for the photo, which lets a
        // listener clear the missing mark.
        QTRY_COMPARE(read.count(), 1);
        QCOMPARE(read.at(0).at(0).value<PhotoId>(), id);
    }

    void staleResultIsDropped()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        const PhotoId other = f.addJpeg("b.jpg", QSize(640, 480), "k", true);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        f.cache->requestPreview(id, PreviewSize::Standard);
        // Results reach this thread only through its event loop, so the job
        // above is stale whatever it has done by now.
        f.cache->invalidate({id}, false);
        f.cache->requestPreview(other, PreviewSize::Standard);
        // The standard request and the full one after it are round trips behind the stale job.
        // They give its result time to arrive, so its absence below is more than a matter of
        // checking too early.
        QTRY_COMPARE(previews.count(), 1);
        f.cache->requestPreview(other, PreviewSize::Full);
        QTRY_COMPARE(previews.count(), 2);
        for (const auto &args : previews)
            QCOMPARE(args.at(0).value<PhotoId>(), other);
        // A stale job is dropped silently. Reporting it as a failure would show an error for a
        // photo that has nothing wrong with it.
        QCOMPARE(failed.count(), 0);
    }

    void changedFileLeavesNoPictureFromRunningWork()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        QSignalSpy finished(&f.tasks, &TaskManager::taskFinished);
        // The test does not return to the event loop between this call and the catalog change, so
        // the task cannot have been reported as finished when the file changes.
        QCOMPARE(f.cache->buildPreviews({id}, PreviewSize::Standard).code, 0);
        // The file changes while its pictures are being made from the old one.
        QVERIFY(f.catalog->updateFileInfo(id, 99, QDateTime::currentDateTimeUtc(), QString(40, 'b')));
        // The digest is still "k" after the change, so a picture made from the old file would have
        // the name of a current one and be shown for the new file. The checks wait for the end of
        // the task because a late write would also count.
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!QFileInfo::exists(f.expectedPath(id, "k", 's')));
        QVERIFY(!QFileInfo::exists(f.expectedPath(id, "k", 't')));
    }

    void photoRemovalDropsMemory()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
        QSignalSpy thumbs(f.cache.get(), &PreviewCache::thumbnailReady);
        f.cache->requestThumbnail(id);
        QTRY_COMPARE(thumbs.count(), 2);
        QVERIFY(f.catalog->removePhotos({id}));
        QVERIFY(f.cache->cachedThumbnail(id).isNull());
        // Removing a photo clears its picture from memory only. Its files stay on disk until
        // pruneOrphans() finds that their id is no longer in the catalog, and the returned number
        // is the number of files deleted.
        QVERIFY(QFileInfo::exists(f.expectedPath(id, "k", 't')));
        QCOMPARE(f.cache->pruneOrphans(), 1);
        QVERIFY(!QFileInfo::exists(f.expectedPath(id, "k", 't')));
    }

    void nothingAfterShutdown()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        PhotoIds ids;
        for (int i = 0; i < 6; ++i)
            ids << f.addJpeg(QString("p%1.jpg").arg(i), QSize(640, 480), "k", true);
        QSignalSpy thumbs(f.cache.get(), &PreviewCache::thumbnailReady);
        // The first photo is finished before the shutdown, so memory holds a picture that
        // shutdown() has to drop. The other five are still in work when it is called.
        f.cache->requestThumbnail(ids[0]);
        QTRY_COMPARE(thumbs.count(), 2);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        QSignalSpy failed(f.cache.get(), &PreviewCache::previewFailed);
        for (PhotoId id : ids.mid(1)) {
            f.cache->requestThumbnail(id);
            f.cache->requestPreview(id, PreviewSize::Standard);
        }
        f.cache->shutdown();
        // Results that were already queued for this thread would be delivered now. Running the
        // events shows that none of them leads to a signal after the shutdown.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(thumbs.count(), 2);
        QCOMPARE(previews.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(f.cache->cachedThumbnail(ids[0]).isNull());
        QVERIFY(f.cache->requestThumbnail(ids[0]).isNull());
        // Before the shutdown an unknown id fails at once, as failuresAreReported() checks.
        // Afterwards even this request stays silent.
        f.cache->requestPreview(9999, PreviewSize::Standard);
        QCOMPARE(failed.count(), 0);
        const OpResult refused = f.cache->buildPreviews(ids, PreviewSize::Standard);
        // After the shutdown a batch is refused with the same code 2 as a cache that was made
        // without a catalog.
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.message, QString("No catalog is open."));
    }

    void expireDeletesBySize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("expected");
        QTest::newRow("full, 0 days: every full file") << int(PreviewSize::Full) << 0 << 2;
        QTest::newRow("thumbnails, 0 days") << int(PreviewSize::Thumbnail) << 0 << 1;
        QTest::newRow("standard, 5 days: only the old one") << int(PreviewSize::Standard) << 5 << 1;
    }

    void expireDeletesBySize()
    {
        QFETCH(int, size);
        QFETCH(int, days);
        QFETCH(int, expected);
        CacheFixture f;
        QVERIFY(f.catalog);
        const QString r = f.root();
        // One byte is enough because expiry goes by file name and age and does not decode the
        // picture. The folders are made up as well and do not have to match the hash of the id.
        QVERIFY(writeBytes(r + "/aa/bb/1_k_f.jpg", "x"));
        QVERIFY(writeBytes(r + "/cc/dd/2_k_f.jpg", "x"));
        QVERIFY(writeBytes(r + "/aa/bb/1_k_t.jpg", "x"));
        QVERIFY(writeBytes(r + "/aa/bb/1_k_s.jpg", "x"));
        QVERIFY(writeBytes(r + "/cc/dd/2_k_s.jpg", "x"));
        QFile old(r + "/cc/dd/2_k_s.jpg");
        QVERIFY(old.open(QIODevice::ReadWrite));
        // Ten days is past the limit of five, while the other standard file was written just now.
        // In that row one file goes and one stays.
        QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-10), QFileDevice::FileModificationTime));
        old.close();
        QCOMPARE(f.cache->expire(PreviewSize(size), days), expected);
        const char letter = "tsf"[size];
        int left = 0;
        QDirIterator it(r, {QString("*_%1.jpg").arg(QLatin1Char(letter))}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++left;
        }
        // The setup wrote one thumbnail and two files of each other size. Counting what is left on
        // disk checks the returned number against what was really deleted: for standard previews
        // at five days, 2 minus 1 leaves 1.
        const int before = size == int(PreviewSize::Thumbnail) ? 1 : 2;
        QCOMPARE(left, before - expected);
    }

    void pruneOrphansKeepsCurrentFiles()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const PhotoId five = f.addJpeg("a.jpg", QSize(64, 48), "new", true);
        // The catalog has a single photo, so an id 100 higher belongs to none.
        const PhotoId gone = five + 100;
        const QString r = f.root();
        const QString stale = f.expectedPath(five, "old", 't');
        const QString current = f.expectedPath(five, "new", 't');
        const QString orphan = f.expectedPath(gone, "abc", 's');
        QVERIFY(writeBytes(stale, "x"));
        QVERIFY(writeBytes(current, "x"));
        QVERIFY(writeBytes(orphan, "x"));
        // Neither this name nor "x_old_t.jpg" below starts with a photo id, so neither counts as a
        // preview. Such files must be left alone, because they may belong to someone else.
        QVERIFY(writeBytes(r + "/notes.jpg", "x"));
        QVERIFY(writeBytes(r + "/aa/x_old_t.jpg", "x"));
        // The two are the file of the known photo under an old digest and the file of the unknown
        // photo. The file with the current digest stays, although its content is no picture.
        QCOMPARE(f.cache->pruneOrphans(), 2);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(!QFileInfo::exists(orphan));
        QVERIFY(QFileInfo::exists(current));
        QVERIFY(QFileInfo::exists(r + "/notes.jpg"));
        QVERIFY(QFileInfo::exists(r + "/aa/x_old_t.jpg"));
    }

    void standardSizeBoundsPreviews_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("edge");
        // Values below 320 are raised to 320, which is also the edge of a thumbnail, so a standard
        // preview is not smaller than the thumbnail made from it.
        QTest::newRow("100 gives 320") << 100 << 320;
        QTest::newRow("500 stays 500") << 500 << 500;
    }

    void standardSizeBoundsPreviews()
    {
        QFETCH(int, asked);
        QFETCH(int, edge);
        CacheFixture f;
        QVERIFY(f.catalog);
        // The photo is larger than both limits, so the setting and not the photo decides the size.
        // With 500 the preview becomes 500 by 250.
        const PhotoId id = f.addJpeg("a.jpg", QSize(1200, 600), "k", true);
        f.cache->setStandardSize(asked);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        f.cache->requestPreview(id, PreviewSize::Standard);
        QTRY_COMPARE(previews.count(), 1);
        const QImage image = previews.at(0).at(1).value<QImage>();
        QCOMPARE(std::max(image.width(), image.height()), edge);
    }

    void jpegQualityIsClamped()
    {
        // The same picture written at a clamped quality has the same bytes as
        // one written at the clamp's bound.
        auto fileSizeAt = [](int quality) {
            // Each call has a fixture of its own. In a shared one the second request would find
            // the file from the first and never use the new quality.
            CacheFixture f;
            const PhotoId id = f.addJpeg("a.jpg", QSize(640, 480), "k", true);
            f.cache->setJpegQuality(quality);
            QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
            f.cache->requestPreview(id, PreviewSize::Standard);
            // The QTRY macros return without a value when they fail, which does not compile in a
            // lambda that returns a number. The wait is written out and a timeout gives -1.
            if (!QTest::qWaitFor([&] { return previews.count() == 1; }, pk::test::kWaitMs))
                return qint64(-1);
            return QFileInfo(f.expectedPath(id, "k", 's')).size();
        };
        const qint64 at30 = fileSizeAt(30);
        QVERIFY(at30 > 0);
        // A quality of 10 is raised to 30, and further down 120 is lowered to 100.
        QCOMPARE(fileSizeAt(10), at30);
        const qint64 at100 = fileSizeAt(100);
        QCOMPARE(fileSizeAt(120), at100);
        // Shows that the quality reaches the file at all. If it were ignored, all sizes would be
        // equal and the comparisons above would pass without proving anything.
        QVERIFY(at100 != at30);
    }

    void buildPreviewsMakesMissingFiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("standardMade");
        QTest::newRow("thumbnails only") << int(PreviewSize::Thumbnail) << false;
        QTest::newRow("standard previews and thumbnails") << int(PreviewSize::Standard) << true;
        // A batch does not make full previews. Asking for them gives standard previews and
        // thumbnails, and the last check of the test confirms that no full file appears.
        QTest::newRow("full asks for standard") << int(PreviewSize::Full) << true;
    }

    void buildPreviewsMakesMissingFiles()
    {
        QFETCH(int, size);
        QFETCH(bool, standardMade);
        CacheFixture f;
        QVERIFY(f.catalog);
        PhotoIds ids;
        for (int i = 0; i < 3; ++i)
            ids << f.addJpeg(QString("p%1.jpg").arg(i), QSize(640, 480), "k", true);
        QSignalSpy finished(&f.tasks, &TaskManager::taskFinished);
        // The unknown id is skipped and must not turn the task into a failure, since the state is
        // expected to be Succeeded.
        const OpResult started = f.cache->buildPreviews(ids + PhotoIds{9999}, PreviewSize(size));
        QCOMPARE(started.code, 0);
        QVERIFY(started.taskId != 0);
        QTRY_COMPARE(finished.count(), 1);
        const TaskInfo info = finished.at(0).at(0).value<TaskInfo>();
        QCOMPARE(info.id, started.taskId);
        QCOMPARE(info.state, TaskState::Succeeded);
        for (PhotoId id : ids) {
            QVERIFY(f.cache->hasPreviewFile(id, PreviewSize::Thumbnail));
            // Thumbnails are made for every size asked for, while the standard file depends on the
            // row. Asking for thumbnails only must not pay for the larger pictures.
            QCOMPARE(f.cache->hasPreviewFile(id, PreviewSize::Standard), standardMade);
            QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Full));
        }
    }

    void buildPreviewsEndsCancelled_data()
    {
        QTest::addColumn<bool>("viaShutdown");
        QTest::newRow("task cancelled") << false;
        QTest::newRow("cache shut down") << true;
    }

    void buildPreviewsEndsCancelled()
    {
        QFETCH(bool, viaShutdown);
        CacheFixture f;
        QVERIFY(f.catalog);
        PhotoIds ids;
        for (int i = 0; i < 6; ++i)
            ids << f.addJpeg(QString("p%1.jpg").arg(i), QSize(640, 480), "k", true);
        QSignalSpy finished(&f.tasks, &TaskManager::taskFinished);
        const OpResult started = f.cache->buildPreviews(ids, PreviewSize::Standard);
        QVERIFY(started.taskId != 0);
        // Either way the batch is stopped directly after it was started, before the event loop has
        // run again.
        if (viaShutdown)
            f.cache->shutdown();
        else
            f.tasks.requestCancel(started.taskId);
        // The task has to report its end even when the cache is shut down under it. Otherwise it
        // would stay in the task list as running, which the last check rules out.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<TaskInfo>().state, TaskState::Cancelled);
        // Far fewer than all six were made.
        int made = 0;
        for (PhotoId id : ids)
            made += QFileInfo::exists(f.expectedPath(id, "k", 's')) ? 1 : 0;
        QVERIFY(made < ids.size());
        QCOMPARE(f.tasks.runningCount(), 0);
    }

    // The grid's cells on screen come first: a batch of previews started
    // while their thumbnails are still to be made waits for them, so it
    // never keeps the cores from what is shown.
    void onScreenThumbnailsComeBeforeBatchPreviews()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        PhotoIds shown;
        for (int i = 0; i < 48; ++i) {
            // Grain makes every thumbnail a real decode of a large file.
            QImage image(1600, 1200, QImage::Format_RGB32);
            // The seed depends on the index, so the pictures differ from one another but are the
            // same in each run.
            quint32 state = 17u + quint32(i);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // The unsigned product wraps at 32 bits, which is well defined and part of
                    // this kind of generator. The pixel takes its red and green from the upper
                    // bits, which vary better than the lower ones.
                    state = state * 1664525u + 1013904223u;
                    line[x] = qRgb(int(state >> 24), int((state >> 16) & 0xffu), 120);
                }
            }
            const QString name = QStringLiteral("shown%1.jpg").arg(i);
            QVERIFY(image.save(f.dir.filePath(name), "JPG", 95));
            // The record has no digest and no adjustments. Its file is therefore named with
            // "default", and each photo announces its thumbnail once.
            shown << f.addRecord(name);
        }
        PhotoIds batch;
        // The batch photos are tiny, so their previews would be done long before the large
        // thumbnails if the batch did not wait.
        for (int i = 0; i < 4; ++i)
            batch << f.addJpeg(QStringLiteral("batch%1.jpg").arg(i), QSize(160, 120));
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        QSignalSpy finished(&f.tasks, &TaskManager::taskFinished);
        // All thumbnails are requested before the batch starts, so they are already queued when
        // its first preview comes up.
        for (PhotoId id : shown)
            QVERIFY(f.cache->requestThumbnail(id).isNull());
        QCOMPARE(f.cache->buildPreviews(batch, PreviewSize::Standard).code, 0);
        // The usual waiting time may be too short for decoding 48 large pictures on a slow
        // machine, so this wait and the next allow two minutes.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 120000);
        QCOMPARE(finished.at(0).at(0).value<TaskInfo>().state, TaskState::Succeeded);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), int(shown.size()), 120000);

        // Starting from the smallest value lets the first file set the time. After the loop this
        // is the moment at which the last thumbnail was written.
        qint64 lastThumbnail = std::numeric_limits<qint64>::min();
        for (PhotoId id : shown) {
            const QFileInfo file(f.expectedPath(id, QStringLiteral("default"), 't'));
            QVERIFY2(file.exists(), qPrintable(file.filePath()));
            lastThumbnail = std::max(lastThumbnail, file.lastModified().toMSecsSinceEpoch());
        }
        for (PhotoId id : batch) {
            const QFileInfo file(f.expectedPath(id, QStringLiteral("default"), 's'));
            QVERIFY2(file.exists(), qPrintable(file.filePath()));
            const qint64 written = file.lastModified().toMSecsSinceEpoch();
            // Equal times are accepted because file times are compared in milliseconds, and a
            // preview may follow the last thumbnail within the same one. On failure the message
            // gives the gap, for example 40 when the preview was written 40 ms too early.
            QVERIFY2(written >= lastThumbnail, qPrintable(QStringLiteral("standard preview of photo %1 written %2 ms "
                                                                         "before the last thumbnail on screen")
                                                              .arg(id)
                                                              .arg(lastThumbnail - written)));
        }
    }

    void buildPreviewsWithNothingToDo()
    {
        CacheFixture f;
        QVERIFY(f.catalog);
        const OpResult none = f.cache->buildPreviews({9998, 9999}, PreviewSize::Standard);
        QCOMPARE(none.code, 0);
        // When none of the ids is in the catalog the call still succeeds, but no task is started.
        // A caller must check for the task id 0 before it waits for a task to finish.
        QCOMPARE(none.taskId, quint64(0));
        // A cache without a catalog must still be usable: batches are refused with code 2, the
        // root folder is empty and a thumbnail request returns a null image.
        PreviewCache noCatalog(nullptr, f.renderer.get(), &f.tasks);
        QCOMPARE(noCatalog.buildPreviews({1}, PreviewSize::Standard).code, 2);
        QVERIFY(noCatalog.rootFolder().isEmpty());
        QVERIFY(noCatalog.requestThumbnail(PhotoId(1)).isNull());
    }
};

// As in any .cpp file that declares a Q_OBJECT class, the moc output is included below the class
// it belongs to.
PK_TEST_CLASS(TestPreviewCache)
#include "tst_previewcache.moc"
