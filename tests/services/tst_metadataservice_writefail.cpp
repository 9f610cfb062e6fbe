// Write runs that meet bad files: a vanished file, a damaged JPEG, a file
// that cannot be replaced and a sidecar that cannot be parsed each fail
// their own photo with a message, leave the file as it was, and let the run
// go on with the next photo.
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"

#include "smalldisk.h"
#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::MetadataReport;
using pk::services::MetadataService;
using pk::services::TaskInfo;
using pk::services::TaskState;
using pk::test::MetadataFixture;

namespace {

// Makes a file unwritable for this process while it lives: read-only
// permissions, and for a process that permissions do not stop (root) the
// file system's immutable attribute as well.
class ReadOnlyFile
{
public:
    // Drops write permission first and asks the kernel afterwards whether that was enough. An
    // ordinary user gets a refusal from access() and m_immutable stays false; root still gets 0,
    // so the immutable attribute is tried as well. Where that fails too, holds() returns false and
    // the test has to skip.
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
            m_immutable = setImmutable(true);
    }
    ~ReadOnlyFile()
    {
        // The attribute has to go before the permissions change, because Linux refuses chmod on an
        // immutable file. It is cleared only if this object set it.
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Asks the kernel again instead of trusting the constructor's steps, so it covers both ways of
    // locking and the case where neither worked.
    bool holds() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }

private:
    bool setImmutable(bool on)
    {
        // Opening for reading is enough for the flag calls, and it still works once the file is
        // read-only or immutable, which the destructor depends on.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first so that switching one bit keeps the others. A file
        // system without these flags fails here, and the set call is then left out.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    bool m_immutable = false;
};

} // namespace

// Every test sets a title so that the catalogue holds a change to write, runs f.write, and then
// checks the report and the bytes on disk. Qt Test calls a slot ending in _data to build the rows,
// then runs the slot of the same name once per row.
class TestMetadataServiceWriteFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A write onto a full disk fails with the system's reason, whether it
    // goes into the photo or into its sidecar, and leaves the file as it was.
    void fullDiskSaysWhy_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("written");
        QTest::newRow("into a JPEG") << QStringLiteral("photo.jpg") << QStringLiteral("photo.jpg");
        // The title of a raw file goes into photo.xmp beside it, so the error must name that path
        // and not photo.dng. For the JPEG both columns are the same file.
        QTest::newRow("into a raw file's sidecar") << QStringLiteral("photo.dng") << QStringLiteral("photo.xmp");
    }
    void fullDiskSaysWhy()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, written);
        MetadataFixture f;
        QVERIFY(f.ok());
        // The small disk is mounted over the fixture's folder before any photo is added. Mounted
        // later, it would hide the photo file beneath it.
        const pk::test::SmallDisk disk(f.folder(), "512k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const PhotoId id = f.addPhotoFile(fileName);
        QVERIFY(id != 0);
        const QByteArray before = pk::test::fileBytes(f.path(fileName));
        // Filled after the photo is in place, since the photo itself needs room. From here on a
        // write into the folder finds no space.
        QVERIFY(disk.fill());
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("Title")));

        const MetadataReport report = f.write({id});
        QVERIFY(report.photos.isEmpty());
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().message,
                 QStringLiteral("Cannot write %1: No space left on device").arg(f.path(written)));
        QCOMPARE(pk::test::fileBytes(f.path(fileName)), before);
        // Holds for both rows: the JPEG must not fall back to a sidecar, and the raw file must not
        // leave an empty or half-written one.
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("photo.xmp"))));
        // The photo stays marked as changed, so the title that did not reach the disk is still
        // known to be unwritten.
        QVERIFY(f.catalog->photo(id).metadataDirty);
    }

    void vanishedAndDamagedFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("vanished file") << QStringLiteral("gone.jpg") << QByteArray()
                                       << QStringLiteral("The file is missing.");
        // The writer's own message: only its presence is fixed here.
        QTest::newRow("damaged JPEG") << QStringLiteral("bad.jpg") << QByteArray("\xff\xd8\xff garbage", 12)
                                      << QString();
    }
    void vanishedAndDamagedFiles()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        MetadataFixture f;
        QVERIFY(f.ok());
        // The bad photo comes first in the run, so the success of good.jpg shows that the failure
        // did not end the loop.
        const PhotoId bad = f.addPhoto(fileName);
        const PhotoId good = f.addPhotoFile(QStringLiteral("good.jpg"));
        const QString path = f.path(fileName);
        if (!content.isEmpty())
            QVERIFY(pk::test::writeBytes(path, content));
        QVERIFY(f.catalog->setTitle({bad, good}, QStringLiteral("Title")));
        // The spy must exist before the run starts, or a signal sent during f.write would be
        // missed. Since wait() reacts only to a new signal, the code below checks for one already
        // recorded before it waits.
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);

        const MetadataReport report = f.write({bad, good});
        QCOMPARE(report.photos, PhotoIds{good});
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().photo, bad);
        QCOMPARE(report.failures.first().path, fileName);
        if (message.isEmpty())
            QVERIFY(!report.failures.first().message.isEmpty());
        else
            QCOMPARE(report.failures.first().message, message);
        // For the vanished row both sides are empty, so this also shows that the run did not
        // create gone.jpg.
        QCOMPARE(pk::test::fileBytes(path), content);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("bad.xmp"))));
        QVERIFY(f.catalog->photo(bad).metadataDirty);
        // Something was written: the run succeeded despite the failure.
        if (finished.isEmpty())
            QVERIFY(finished.wait(pk::test::kRunTimeoutMs));
        QCOMPARE(finished.first().at(0).value<TaskInfo>().state, TaskState::Succeeded);
    }

    void readOnlyFile()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("locked.jpg"));
        const QString path = f.path(QStringLiteral("locked.jpg"));
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("Title")));
        const QByteArray before = pk::test::fileBytes(path);
        // Taken after the original bytes are read and declared after the fixture, so it is
        // destroyed first and the file is writable again when the fixture goes.
        ReadOnlyFile lock(path);
        if (!lock.holds())
            QSKIP("this process can write any file here");
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);

        const MetadataReport report = f.write({id});
        QCOMPARE(report.photos, PhotoIds{});
        QCOMPARE(report.failures.size(), 1);
        // The writer's message, as it gives it for the same file.
        QString expected;
        // Calls the writer directly while the lock still holds, so this second attempt fails for
        // the same reason. Comparing the two messages avoids fixing the system's wording in the
        // test.
        QVERIFY(!pk::imageio::writeMetadata(path, MetadataService::metadataForPhoto(f.catalog->photo(id), {}),
                                            {}, &expected));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(report.failures.first().message, expected);
        QCOMPARE(pk::test::fileBytes(path), before);
        // Nothing written and something failed: the run failed.
        if (finished.isEmpty())
            QVERIFY(finished.wait(pk::test::kRunTimeoutMs));
        QCOMPARE(finished.first().at(0).value<TaskInfo>().state, TaskState::Failed);
    }

    void unparsableSidecarIsKept_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("sidecar");
        QTest::newRow("raw with a broken packet")
            << QStringLiteral("a.dng")
            << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><broken");
        // The length is given because the text ends in control bytes: 15 characters and 2 bytes
        // make 17, without the terminating zero.
        QTest::newRow("WebP with text that is no XML")
            << QStringLiteral("a.webp") << QByteArray("not xml at all \x01\x02", 17);
    }
    void unparsableSidecarIsKept()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, sidecar);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(fileName);
        QVERIFY(id != 0);
        const QString sidecarPath = pk::imageio::sidecarPath(f.path(fileName));
        // The sidecar is in place before the run, which therefore has to deal with existing
        // content instead of creating a new file.
        QVERIFY(pk::test::writeBytes(sidecarPath, sidecar));
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("Title")));

        const MetadataReport report = f.write({id});
        QCOMPARE(report.photos, PhotoIds{});
        QCOMPARE(report.failures.size(), 1);
        // Only the file name is looked for, so the wording of the message may change as long as it
        // tells the user which sidecar is broken.
        QVERIFY2(report.failures.first().message.contains(QFileInfo(sidecarPath).fileName()),
                 qPrintable(report.failures.first().message));
        // Overwriting the sidecar would lose whatever its text still holds, so a failed parse must
        // leave it byte for byte as it was.
        QCOMPARE(pk::test::fileBytes(sidecarPath), sidecar);
        QVERIFY(f.catalog->photo(id).metadataDirty);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
PK_TEST_CLASS(TestMetadataServiceWriteFailures)
#include "tst_metadataservice_writefail.moc"
