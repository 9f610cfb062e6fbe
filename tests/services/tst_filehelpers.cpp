// Canonical paths, verified copies and moves of files, and the relay of a
// background catalog connection's change signals.
#include "catalog/catalog.h"
#include "services/catalogrelay.h"
#include "services/filehelpers.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pk::services::Files;

namespace {

// Deterministic content of the given size (spans several copy chunks when
// large), different for different seeds.
QByteArray content(qint64 size, quint32 seed)
{
    // Left uninitialised because the loop sets every byte. A size of 0 skips the loop and gives an
    // empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        // A linear congruential generator in 32-bit arithmetic, where the overflow is intended:
        // unsigned numbers wrap around. The high byte is used because the low bits of such a
        // generator repeat after a short period, and copied chunks in the wrong order could then
        // go unnoticed.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Creates the missing parent folders, so tests can name nested paths directly. A short write
// counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so where a file has to be gone the
// tests ask QFileInfo::exists() instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// setFileTime() needs an open file. ReadWrite keeps the content, where WriteOnly alone would cut
// the file to nothing. The file must still be writable, so this has to come before any change to
// read-only.
bool setModifiedTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Goes through the file system's own encoding, so that std::filesystem and Qt mean the same file.
std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Makes a folder refuse deletions inside it for the lifetime of the object:
// by its permissions for an ordinary user, by the immutable attribute for
// root (whom permissions do not stop). active() is false when neither works.
class UndeletableFolder
{
public:
    // Deleting a file needs write permission on its folder, not on the file. An ordinary user
    // therefore loses only that permission, while reading and entering the folder still work. For
    // root chattr has to end with 0; a missing program or a file system without the attribute
    // gives another value and leaves the object inactive.
    explicit UndeletableFolder(const QString &folder)
        : m_folder(folder)
        , m_root(geteuid() == 0)
    {
        if (m_root)
            m_active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        else
            m_active = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Without this the temporary folder around it could not be removed at the end of the test.
    // Nothing is undone when the protection was never put in place.
    ~UndeletableFolder()
    {
        if (!m_active)
            return;
        if (m_root)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
        else
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner);
    }
    bool active() const { return m_active; }

private:
    QString m_folder;
    // Decided once at construction, so that the destructor undoes the same kind of protection that
    // was applied.
    bool m_root;
    bool m_active = false;
};

// A folder row through plain SQL, as the catalog's own tests add one.
qint64 addFolderRow(const QString &catalogPath, const QString &folderPath)
{
    // Qt keeps database connections in a list by name for the whole process. A new UUID keeps this
    // one apart from the catalog's connections.
    const QString name = QStringLiteral("relay-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qint64 id = 0;
    {
        // The inner block ends the lives of db and query before removeDatabase(), which must not
        // be called while objects still use the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogPath);
        if (db.open()) {
            QSqlQuery query(db);
            // A top-level folder has no parent. Its name is the last part of the path, "2024" for
            // /photos/2024. If opening or inserting fails, id stays 0, which the caller checks
            // for.
            query.prepare(QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(NULL, ?, ?)"));
            query.addBindValue(QFileInfo(folderPath).fileName());
            query.addBindValue(folderPath);
            if (query.exec())
                id = query.lastInsertId().toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return id;
}

} // namespace

// Every test works in a temporary folder of its own and calls the helpers directly; only the relay
// test needs a catalog. Failures are checked in three places: the return value, the exact message
// and the files left on disk, because a failed copy or move must lose nothing and leave nothing
// behind.
class FileHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("clean");
        // The result for a relative path depends on where the test is started, so the expected
        // value is built from the current folder.
        const QString cwd = QDir::currentPath();
        QTest::newRow("dot-dot and trailing slash") << "/photos/2024/../2025/" << "/photos/2025";
        QTest::newRow("doubled separators and dot") << "//photos//./raw//" << "/photos/raw";
        // Removing trailing slashes must stop at the root, which would otherwise become an empty
        // path.
        QTest::newRow("root stays root") << "/" << "/";
        QTest::newRow("relative resolves against the current folder") << "x/../y" << cwd + "/y";
        QTest::newRow("backslash is an ordinary character") << "/photos/a\\b" << "/photos/a\\b";
    }

    void cleanPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, clean);
        // The namespace is spelled out because the plain name would find this test slot. The same
        // goes for existingSidecar() and fingerprintHex() below.
        QCOMPARE(pk::services::cleanPath(path), clean);
    }

    void availableMemoryIsNotZero()
    {
        // The amount depends on the machine, so only a lower bound can be checked.
        QVERIFY(pk::services::availablePhysicalMemory() > 0);
    }

    void copyVerified_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty file") << qint64(0);
        QTest::newRow("small file") << qint64(1000);
        // 3158073 bytes. The number is odd, so it cannot be divided evenly into chunks of a power
        // of two, and the last read is a short one.
        QTest::newRow("several chunks with a partial last one") << qint64(3 * 1024 * 1024 + 12345);
    }

    // The copy arrives complete, writable, with the source's time, through a
    // temporary that does not stay behind; the source is untouched.
    void copyVerified()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("in/a.jpg"));
        const QString destination = dir.filePath(QStringLiteral("out/2024/05/a.jpg"));
        const QByteArray bytes = content(size, 7);
        QVERIFY(writeFile(source, bytes));
        // Whole seconds, so the comparison does not depend on how finely the file system stores
        // times.
        const QDateTime modified = QDateTime::fromString(QStringLiteral("2021-03-04T05:06:07Z"), Qt::ISODate);
        QVERIFY(setModifiedTime(source, modified));
        // Made read-only after the time has been set, which needs a writable file. The copy must
        // not inherit this, or it could not be edited later.
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        // The text is a marker: on success the helper has to leave the caller's error string
        // alone.
        QString error = QStringLiteral("untouched");
        QVERIFY(Files::copyVerified(source, destination, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(readFile(destination), bytes);
        QCOMPARE(readFile(source), bytes);
        const QFileInfo copy(destination);
        // QDateTime compares points in time, so the local time read from the file may be set
        // against the UTC value above.
        QCOMPARE(copy.lastModified(), modified);
        // The owner's right and the current user's right are separate flags in Qt, and both have
        // to be present on the copy.
        QVERIFY(copy.permissions() & QFileDevice::WriteOwner);
        QVERIFY(copy.permissions() & QFileDevice::WriteUser);
        QVERIFY(!(QFileInfo(source).permissions() & QFileDevice::WriteOwner));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
    }

    void staleTemporaryIsNoObstacle()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("a.jpg"));
        const QString destination = dir.filePath(QStringLiteral("out/a.jpg"));
        QVERIFY(writeFile(source, content(5000, 1)));
        // The leftover is longer than the new file, 90000 bytes against 5000. Writing over it
        // without cutting it first would leave 85000 old bytes at the end of the copy.
        QVERIFY(writeFile(destination + QStringLiteral(".pkpart"), content(90000, 2)));
        QVERIFY(Files::copyVerified(source, destination));
        QCOMPARE(readFile(destination), content(5000, 1));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
    }

    // "setup" names a branch of copyRefusals() that prepares the files. The message is a template,
    // since the paths are known only once the temporary folder exists.
    void copyRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // %S = the source, %D = the destination, %F = the destination's folder.
        QTest::newRow("missing source") << "missing" << "%S does not exist.";
        QTest::newRow("a folder as source") << "folderSource" << "%S does not exist.";
        QTest::newRow("existing destination") << "destinationExists" << "%D already exists.";
        // QFileInfo::exists() says no for a link whose target is missing, so this row needs a
        // check for the link itself.
        QTest::newRow("dangling link at the destination") << "danglingLink" << "%D already exists.";
        QTest::newRow("destination folder blocked by a file")
            << "folderIsFile" << "The folder %F could not be created.";
        // The system's reason follows the message.
        QTest::newRow("temporary name taken by a folder")
            << "temporaryIsFolder" << "%S could not be copied to %F: File exists";
    }

    void copyRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString source = dir.filePath(QStringLiteral("a.jpg"));
        QString destination = dir.filePath(QStringLiteral("out/b.jpg"));
        const QByteArray bytes = content(4096, 3);
        if (setup != QLatin1String("missing"))
            QVERIFY(writeFile(source, bytes));
        if (setup == QLatin1String("folderSource")) {
            source = dir.filePath(QStringLiteral("folder"));
            QVERIFY(QDir().mkpath(source));
        } else if (setup == QLatin1String("destinationExists")) {
            QVERIFY(writeFile(destination, "keep"));
        } else if (setup == QLatin1String("danglingLink")) {
            QVERIFY(QDir().mkpath(QFileInfo(destination).absolutePath()));
            // Nothing is ever created at the link's target, so a copy that wrote through the link
            // would show up as nowhere.jpg.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere.jpg")), destination));
        } else if (setup == QLatin1String("folderIsFile")) {
            QVERIFY(writeFile(dir.filePath(QStringLiteral("block")), "file"));
            // A regular file stands where a folder is needed, so block/sub cannot be created,
            // whatever the permissions are and for root as well.
            destination = dir.filePath(QStringLiteral("block/sub/b.jpg"));
        } else if (setup == QLatin1String("temporaryIsFolder")) {
            // The folder inside keeps the .pkpart folder from being empty, so it cannot be cleared
            // away by a plain remove.
            QVERIFY(QDir().mkpath(destination + QStringLiteral(".pkpart/inner")));
        }
        // Filled in after the setup, because some branches choose another source or destination.
        // For "folderIsFile" %F becomes the path of block/sub, the parent of the final
        // destination.
        message.replace(QLatin1String("%S"), source)
            .replace(QLatin1String("%D"), destination)
            .replace(QLatin1String("%F"), QFileInfo(destination).absolutePath());

        QString error;
        QVERIFY(!Files::copyVerified(source, destination, &error));
        QCOMPARE(error, message);
        if (setup == QLatin1String("destinationExists")) {
            // The existing file keeps its content, and the refusal comes without a part file
            // beside it.
            QCOMPARE(readFile(destination), QByteArray("keep"));
            QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
        } else if (setup == QLatin1String("danglingLink")) {
            // The link must survive as a link, neither replaced by the copy nor followed to its
            // target.
            QVERIFY(QFileInfo(destination).isSymLink());
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere.jpg"))));
        } else {
            QVERIFY(!QFileInfo::exists(destination));
        }
        if (QFileInfo(source).isFile())
            QCOMPARE(readFile(source), bytes);
        // The second call also meets the same obstacle, as the first refusal has not cleared it
        // away.
        QVERIFY(!Files::copyVerified(source, destination)); // a null error pointer is fine
    }

    void existingSidecar_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("sidecar");
        QTest::newRow("a.jpg with a.xmp beside it") << "a.jpg" << QStringList{"a.jpg", "a.xmp"} << "a.xmp";
        QTest::newRow("no sidecar") << "a.jpg" << QStringList{"a.jpg"} << "";
        QTest::newRow("complete base name keeps inner dots")
            << "a.b.cr2" << QStringList{"a.b.cr2", "a.b.xmp", "a.xmp"} << "a.b.xmp";
        QTest::newRow("a folder of that name is no sidecar") << "a.jpg" << QStringList{"a.jpg", "a.xmp/"} << "";
        // The name worked out for a.xmp is a.xmp itself. Without a special case the file would be
        // reported as its own companion.
        QTest::newRow("an xmp file is not its own sidecar") << "a.xmp" << QStringList{"a.xmp"} << "";
        QTest::newRow("case differs: another file on Linux") << "a.jpg" << QStringList{"a.jpg", "a.XMP"} << "";
    }

    void existingSidecar()
    {
        QFETCH(QString, photo);
        QFETCH(QStringList, files);
        QFETCH(QString, sidecar);
        QTemporaryDir dir;
        for (const QString &file : std::as_const(files)) {
            if (file.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(dir.filePath(file)));
            else
                QVERIFY(writeFile(dir.filePath(file), "x"));
        }
        // An empty name needs its own case, since filePath() would turn it into the path of the
        // folder.
        const QString expected = sidecar.isEmpty() ? QString() : dir.filePath(sidecar);
        QCOMPARE(pk::services::existingSidecar(dir.filePath(photo)), expected);
    }

    // The fingerprint as text: the same digits for equal content, none for a
    // file that cannot be read.
    void fingerprintHex()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.jpg"));
        const QString b = dir.filePath(QStringLiteral("b.jpg"));
        const QString c = dir.filePath(QStringLiteral("c.jpg"));
        // The first two files have the same bytes under different names, and the third has the
        // same size but other bytes. The fingerprint must therefore follow the content, not the
        // name or the size.
        QVERIFY(writeFile(a, content(200000, 8)));
        QVERIFY(writeFile(b, content(200000, 8)));
        QVERIFY(writeFile(c, content(200000, 9)));
        const QString hex = pk::services::fingerprintHex(a);
        // 40 lower-case hexadecimal digits stand for 20 bytes.
        QCOMPARE(hex.size(), 40);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(hex).hasMatch());
        QCOMPARE(pk::services::fingerprintHex(b), hex);
        QVERIFY(pk::services::fingerprintHex(c) != hex);
        QVERIFY(pk::services::fingerprintHex(dir.filePath(QStringLiteral("missing.jpg"))).isEmpty());
    }

    // Within one file system the file is renamed: the destination is the same
    // file (a hard link made beforehand still points at it), not a copy.
    void moveWithinOneVolumeRenames()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("a.jpg"));
        const QString link = dir.filePath(QStringLiteral("link.jpg"));
        // Neither sub nor sub/dir exists yet; moveFile() has to create them.
        const QString destination = dir.filePath(QStringLiteral("sub/dir/a.jpg"));
        QVERIFY(writeFile(source, content(70000, 4)));
        std::filesystem::create_hard_link(fsPath(source), fsPath(link));
        QVERIFY(Files::moveFile(source, destination));
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(readFile(destination), content(70000, 4));
        // equivalent() compares device and inode. A copy would have the same bytes but an inode of
        // its own, and would fail here.
        QVERIFY(std::filesystem::equivalent(fsPath(destination), fsPath(link)));
    }

    // Across file systems rename(2) refuses, and the verified copy is taken.
    void moveAcrossVolumesCopies()
    {
        QTemporaryDir dir;
        QTemporaryDir otherVolume(QStringLiteral("/dev/shm/orlenta-test-XXXXXX"));
        if (!otherVolume.isValid())
            QSKIP("no second file system at /dev/shm");
        // rename(2) works only within one file system, and st_dev tells two of them apart. If both
        // folders were on the same one, the move would be a plain rename and the test would prove
        // nothing about copying.
        struct stat a {};
        struct stat b {};
        if (stat(QFile::encodeName(dir.path()).constData(), &a) != 0
            || stat(QFile::encodeName(otherVolume.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("/dev/shm is on the same file system as the temporary folder");

        const QString source = otherVolume.filePath(QStringLiteral("a.dng"));
        const QString destination = dir.filePath(QStringLiteral("moved/a.dng"));
        // 2097153 bytes, one more than 2 MiB, so the copy ends with a very short chunk.
        const QByteArray bytes = content(2 * 1024 * 1024 + 1, 5);
        QVERIFY(writeFile(source, bytes));
        const QDateTime modified = QDateTime::fromString(QStringLiteral("2019-01-02T03:04:05Z"), Qt::ISODate);
        QVERIFY(setModifiedTime(source, modified));
        QString error;
        QVERIFY(Files::moveFile(source, destination, &error));
        QVERIFY(error.isEmpty());
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(readFile(destination), bytes);
        // A rename would keep the time by itself. The copy has to set it, or a moved photo would
        // look newly changed.
        QCOMPARE(QFileInfo(destination).lastModified(), modified);
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
    }

    void moveRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing destination") << "destinationExists" << "%D already exists.";
        QTest::newRow("missing source") << "missing" << "%S does not exist.";
        QTest::newRow("destination folder blocked by a file")
            << "folderIsFile" << "The folder %F could not be created.";
    }

    void moveRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("a.jpg"));
        QString destination = dir.filePath(QStringLiteral("b.jpg"));
        if (setup != QLatin1String("missing"))
            QVERIFY(writeFile(source, "photo"));
        if (setup == QLatin1String("destinationExists"))
            QVERIFY(writeFile(destination, "other"));
        if (setup == QLatin1String("folderIsFile")) {
            QVERIFY(writeFile(dir.filePath(QStringLiteral("block")), "file"));
            // The parent of the destination is a regular file, so the folder cannot be created.
            destination = dir.filePath(QStringLiteral("block/b.jpg"));
        }
        message.replace(QLatin1String("%S"), source)
            .replace(QLatin1String("%D"), destination)
            .replace(QLatin1String("%F"), QFileInfo(destination).absolutePath());
        QString error;
        QVERIFY(!Files::moveFile(source, destination, &error));
        QCOMPARE(error, message);
        // After a refused move the source is still there with its content, and so is the file that
        // was in the way.
        if (setup != QLatin1String("missing"))
            QCOMPARE(readFile(source), QByteArray("photo"));
        if (setup == QLatin1String("destinationExists"))
            QCOMPARE(readFile(destination), QByteArray("other"));
    }

    // A source that cannot leave its folder: the copy made at the
    // destination is removed again and the file stays only at its old place.
    void moveOfUndeletableSourceRemovesTheCopy()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        const QString source = folder + QStringLiteral("/a.jpg");
        const QString destination = dir.filePath(QStringLiteral("out/a.jpg"));
        QVERIFY(writeFile(source, content(10000, 6)));
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner));
        QString error;
        {
            // The folder refuses to give up its entry, so a rename fails even on the same file
            // system and the move turns to copying. The copy succeeds, removing the source does
            // not, and the copy has to go again. Otherwise the photo would exist twice. The block
            // lifts the protection before the results are checked.
            const UndeletableFolder lock(folder);
            if (!lock.active())
                QSKIP("this file system cannot protect a folder from deletions");
            QVERIFY(!Files::moveFile(source, destination, &error));
        }
        // The message names the removal as the step that failed, not the copy, which had worked.
        QCOMPARE(error, QStringLiteral("%1 could not be removed from its old place.").arg(source));
        QCOMPARE(readFile(source), content(10000, 6));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
    }

    // A copy or move onto a full disk fails with the system's reason in its
    // message, leaves no part file, and a move keeps its source.
    void fullDiskSaysWhy_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("verified copy") << false;
        QTest::newRow("move across file systems") << true;
    }
    void fullDiskSaysWhy()
    {
        QFETCH(bool, move);
        QTemporaryDir dir;
        const QString full = dir.filePath(QStringLiteral("full"));
        // Declared after dir and so destroyed before it, which ends the small disk before the
        // folder around it is deleted.
        const pk::test::SmallDisk disk(full, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        QVERIFY(disk.fill());
        const QString source = dir.filePath(QStringLiteral("a.jpg"));
        const QString destination = full + QStringLiteral("/a.jpg");
        // 100000 bytes are more than the whole 64 KiB disk, so the file could not fit even without
        // the filling.
        QVERIFY(writeFile(source, content(100000, 8)));
        QString error;
        QVERIFY(!(move ? Files::moveFile(source, destination, &error)
                       : Files::copyVerified(source, destination, &error)));
        // The message names the destination's folder, not the full path of the new file. Both
        // values go in with one arg() call, so a percent sign in the first path cannot be mistaken
        // for a place marker.
        QCOMPARE(error, QStringLiteral("%1 could not be copied to %2: No space left on device").arg(source, full));
        QCOMPARE(readFile(source), content(100000, 8));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));

        // The plain content copy names the reason too.
        QString reason;
        // copyContent() gives only the system's reason. The sentence with the two paths around it
        // belongs to the callers above.
        QVERIFY(!pk::services::copyContent(source, destination, &reason));
        QCOMPARE(reason, QStringLiteral("No space left on device"));
        QVERIFY(!QFileInfo::exists(destination));
    }

    // A source that is no regular file is never opened for a copy: a FIFO
    // would block the open, a device would never end.
    void copyContentRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }
    void copyContentRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.jpg"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), source));
        else
            QVERIFY(QDir().mkpath(source));
        const QString target = dir.filePath(QStringLiteral("target.jpg"));
        QString reason;
        // Starts as true, so the check below holds only if the worker has really stored a refusal.
        bool copied = true;
        // Runs in a thread of its own so that a blocked open can be noticed after 30 seconds
        // instead of hanging the whole test program. The lambda writes to local variables, so the
        // worker has to be finished before they are read.
        QThread *worker = QThread::create([&] { copied = pk::services::copyContent(source, target, &reason); });
        worker->start();
        if (!worker->wait(30000)) {
            // Release a reader blocked on the FIFO, then fail.
            const int writer = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
            worker->wait();
            if (writer >= 0)
                ::close(writer);
            delete worker;
            QFAIL("the copy blocked on its source");
        }
        delete worker;
        QVERIFY(!copied);
        QCOMPARE(reason, QStringLiteral("not a regular file"));
        QVERIFY(!QFileInfo::exists(target));
    }

    // Changes committed through a connection in a worker thread come out of
    // the main catalog, in the main thread, in order and with their arguments.
    void catalogSignalsAreRelayed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Relay.pkcat"));
        QString error;
        std::unique_ptr<pk::catalog::Catalog> main = pk::catalog::Catalog::create(path, &error);
        QVERIFY2(main, qPrintable(error));
        // A photo needs an existing folder, and the id is passed to the worker for its new record.
        const qint64 folder = addFolderRow(path, QStringLiteral("/photos/2024"));
        QVERIFY(folder > 0);

        QStringList seen;
        QList<QThread *> threads;
        using pk::catalog::Catalog;
        // Both handlers write to the same list, so it shows the order across the two signals as
        // well as their arguments.
        connect(main.get(), &Catalog::photosAdded, this, [&](const pk::catalog::PhotoIds &ids) {
            seen << QStringLiteral("added %1").arg(ids.value(0));
            threads << QThread::currentThread();
        });
        connect(main.get(), &Catalog::photosChanged, this,
                [&](const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags what) {
                    seen << QStringLiteral("changed %1 flags %2").arg(ids.value(0)).arg(what.toInt());
                    threads << QThread::currentThread();
                });

        qint64 added = 0;
        QString workerError;
        QThread *worker = QThread::create([&] {
            // A Qt SQL connection may be used only in the thread that created it, so the second
            // catalog is opened, used and destroyed inside the worker.
            std::unique_ptr<Catalog> background = Catalog::openSecondary(path, &workerError);
            if (!background)
                return;
            // Connected before the first change, since a signal sent earlier would be lost.
            pk::services::forwardCatalogSignals(background.get(), main.get());
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("IMG_0001.JPG");
            added = background->addPhoto(record);
            // Failures are written to workerError and checked in the main thread after the worker
            // has ended, because a test macro used here would only leave the lambda.
            if (added > 0 && !background->setRating({added}, 4))
                workerError = background->lastError();
        });
        worker->start();
        // wait() blocks the main thread without running its event loop, so relayed signals can
        // only queue up meanwhile. It also makes reading added and workerError afterwards safe
        // without a lock.
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY2(workerError.isEmpty(), qPrintable(workerError));
        QVERIFY(added > 0);
        QVERIFY(seen.isEmpty()); // nothing arrives outside the main thread's event loop

        // Polling runs the event loop, which now delivers the two queued signals.
        QTRY_COMPARE(seen.size(), 2);
        // The photo is added before it is rated, and the signals must keep that order. The second
        // must also carry its change flags unaltered, here the value 1.
        QCOMPARE(seen, (QStringList{QStringLiteral("added %1").arg(added),
                                    QStringLiteral("changed %1 flags 1").arg(added)}));
        for (QThread *thread : std::as_const(threads))
            QCOMPARE(thread, QThread::currentThread());
    }
};

PK_TEST_CLASS(FileHelpersTest)
#include "tst_filehelpers.moc"
