// The import run against the file system's hard cases, with real photos
// and a real catalog: moves across file systems (/dev/shm and disk), a copy
// damaged in its middle before it is verified, a source that cannot be
// deleted, and a destination that fills up mid-copy (a small tmpfs mounted
// by the test; skipped where mounting is not allowed).
#include "services/importservice.h"
#include "smalldisk.h"
#include "testmain.h"
#include "tst_copydamage.h"
#include "tst_importrun_fixture.h"

#include <QCryptographicHash>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pk::services;
using pk::test::ImportTree;
using pk::test::MiddleCorrupter;
using pk::test::SmallDisk;
using pk::test::wallClock;

namespace {

QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

bool sameDevice(const QString &a, const QString &b)
{
    struct stat x, y;
    return stat(QFile::encodeName(a).constData(), &x) == 0 && stat(QFile::encodeName(b).constData(), &y) == 0
           && x.st_dev == y.st_dev;
}

// A JPEG with pseudo-random bytes after its end, so that its copy spans
// several copy chunks.
QByteArray bigJpeg(int grey, qint64 padding)
{
    QByteArray bytes = pk::test::jpegWithDate(wallClock(2024, 5, 17, 10, 0), grey);
    quint32 state = 777u + quint32(grey);
    bytes.reserve(bytes.size() + padding);
    for (qint64 i = 0; i < padding; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// Sets or clears the immutable attribute, which stops even root from
// deleting the file; false where the file system has no such attribute.
bool setImmutable(const QString &path, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

} // namespace

class ImportRunDiskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Moving from /dev/shm to disk copies, verifies, then deletes the
    // sources (photo and sidecar).
    void moveAcrossFileSystems()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        QTemporaryDir shm(QStringLiteral("/dev/shm/pk-import-XXXXXX"));
        if (!shm.isValid())
            QSKIP("/dev/shm is not writable here");
        if (sameDevice(shm.path(), t.path(QString())))
            QSKIP("/dev/shm is on the same file system as the temporary folder here");
        const QString photo = shm.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::writeBytes(photo, bigJpeg(40, 3 * 1024 * 1024)));
        QVERIFY(pk::test::writeKeywordSidecar(shm.filePath(QStringLiteral("a.xmp")), {QStringLiteral("Shm")}));
        const QByteArray hash = sha1Of(photo);
        const auto candidates =
            ImportService::scanNow({shm.path()}, ScanOptions{}, t.catalog.get(), nullptr, {});
        ImportOptions o;
        o.mode = 2;
        o.subfolder = 0;
        o.destinationRoot = t.path(QStringLiteral("out"));
        const ImportReport r = t.run(candidates, o);
        QVERIFY2(r.failures.isEmpty(), qPrintable(pk::test::failureMessages(r).join('\n')));
        QCOMPARE(r.photos.size(), 1);
        QVERIFY(!QFileInfo::exists(photo));
        QVERIFY(!QFileInfo::exists(shm.filePath(QStringLiteral("a.xmp"))));
        QCOMPARE(sha1Of(t.path(QStringLiteral("out/a.jpg"))), hash);
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("out/a.xmp"))));
        QCOMPARE(t.keywordNames(r.photos.first()), QStringList{QStringLiteral("Shm")});
    }

    // A copy damaged in its middle before it is read back fails the
    // candidate: nothing is added, no copy stays and the source is kept.
    void damagedCopyKeepsSource()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        const QByteArray bytes = bigJpeg(60, 5 * 1024 * 1024 + 4321);
        const QString source = t.path(QStringLiteral("in/IMG_0001.jpg"));
        QVERIFY(pk::test::writeBytes(source, bytes));
        const QByteArray hash = sha1Of(source);
        const QString out = t.path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const auto candidates = t.scan({QStringLiteral("in")});
        MiddleCorrupter corrupter(out, bytes.size());
        if (!corrupter.active())
            QSKIP("fanotify permission events need CAP_SYS_ADMIN");
        ImportOptions o;
        o.mode = 2;
        o.subfolder = 0;
        o.destinationRoot = out;
        const ImportReport r = t.run(candidates, o);
        QVERIFY(corrupter.corrupted());
        QVERIFY(r.photos.isEmpty());
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().message,
                 QStringLiteral("The copy of IMG_0001.jpg does not match the original."));
        QCOMPARE(sha1Of(source), hash);
        QVERIFY(QDir(out).isEmpty());
        QCOMPARE(t.catalog->photoCount(), 0);
    }

    // A source that cannot be deleted even after being made writable stays
    // imported, with the failure naming it.
    void undeletableSourceIsReported()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        const QString source = t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0));
        QFile::setPermissions(source, QFileDevice::ReadOwner);
        const auto candidates = t.scan({QStringLiteral("in")});
        if (!setImmutable(source, true))
            QSKIP("the immutable attribute cannot be set here");
        ImportOptions o;
        o.mode = 2;
        o.subfolder = 0;
        o.destinationRoot = t.path(QStringLiteral("out"));
        const ImportReport r = t.run(candidates, o);
        setImmutable(source, false);
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().path, source);
        QCOMPARE(r.failures.first().message,
                 QStringLiteral("Imported, but the original could not be removed from its old place."));
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("out/a.jpg"))));
    }

    // A destination that fills up while a raw file's companion JPEG is
    // copied: that candidate's copies are removed and its sources kept; the
    // next candidate still fits and is moved.
    void fullDiskKeepsSources()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        const QString out = t.path(QStringLiteral("out"));
        SmallDisk disk(out, "256k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const QString raw = t.dng(QStringLiteral("in/IMG.DNG"), QStringLiteral("2024:05:17 10:00:00"));
        QVERIFY(!raw.isEmpty());
        const QString companion = t.path(QStringLiteral("in/IMG.JPG"));
        QVERIFY(pk::test::writeBytes(companion, bigJpeg(70, 1024 * 1024)));
        const QString small = t.jpeg(QStringLiteral("in/z.jpg"), wallClock(2024, 5, 18, 10, 0), 90);
        QList<ImportCandidate> candidates = t.scan({QStringLiteral("in")});
        QCOMPARE(candidates.size(), 2);
        std::sort(candidates.begin(), candidates.end(),
                  [](const ImportCandidate &a, const ImportCandidate &b) { return a.path < b.path; });
        ImportOptions o;
        o.mode = 2;
        o.subfolder = 0;
        o.destinationRoot = out;
        const ImportReport r = t.run(candidates, o);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().path, pk::services::cleanPath(raw));
        // The failure says why: the system's reason for the failed write.
        QVERIFY2(r.failures.first().message.endsWith(QStringLiteral(": No space left on device")),
                 qPrintable(r.failures.first().message));
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(t.catalog->photo(r.photos.first()).fileName, QStringLiteral("z.jpg"));
        QVERIFY(QFileInfo::exists(raw));
        QVERIFY(QFileInfo::exists(companion));
        QVERIFY(!QFileInfo::exists(small));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("z.jpg")});
    }
};

PK_TEST_CLASS(ImportRunDiskTest)

#include "tst_importrun_disk.moc"
