// A verified copy whose written file is damaged in its middle before it is
// read back: the damage is found, nothing takes the destination's name and
// the source stays.
#include "services/filehelpers.h"
#include "testmain.h"
#include "tst_copydamage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using pk::services::Files;
using pk::test::MiddleCorrupter;

namespace {

// The seed is fixed, so the source file has the same bytes on every run; the state wraps at 32
// bits and its top byte is used.
QByteArray payload(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345u;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// SHA-1 from Qt, so the check on the source does not lean on the project's own checksum. The
// result is empty when the file cannot be opened.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}


} // namespace

class CopyCorruptionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damagedCopyIsRefused_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("otherFileSystem");

        QTest::newRow("copy within one folder tree") << false << false;
        QTest::newRow("move across file systems keeps the source") << true << true;
    }

    void damagedCopyIsRefused()
    {
        QFETCH(bool, move);
        QFETCH(bool, otherFileSystem);

        QTemporaryDir sourceDir;
        QVERIFY(sourceDir.isValid());
        // A plain rename cannot cross file systems, so the move row has to write a copy that can
        // be damaged. The copy row puts its target inside the source folder, and the target,
        // declared later, is removed first.
        QTemporaryDir targetDir(otherFileSystem ? QStringLiteral("/dev/shm/pk-corrupt-XXXXXX")
                                                : sourceDir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(targetDir.isValid());
        // Equal device numbers mean that both folders share a file system. The move could then be
        // done without a copy, so the row is skipped.
        if (otherFileSystem) {
            struct stat a, b;
            QVERIFY(stat(QFile::encodeName(sourceDir.path()).constData(), &a) == 0);
            QVERIFY(stat(QFile::encodeName(targetDir.path()).constData(), &b) == 0);
            if (a.st_dev == b.st_dev)
                QSKIP("/dev/shm is on the same file system as the temporary folder here");
        }

        // Several copy chunks, so the damaged byte lies in a middle chunk.
        const QByteArray bytes = payload(5 * 1024 * 1024 + 4321);
        const QString source = sourceDir.filePath(QStringLiteral("IMG_0001.CR3"));
        {
            // The block closes the file, so buffered bytes are written out before the source is
            // hashed.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        const QByteArray sourceHash = fileHash(source);
        const QString destination = targetDir.filePath(QStringLiteral("IMG_0001.CR3"));

        // Has to listen before the copy starts. It recognises the finished part file by its full
        // size, here 5247201 bytes, and flips bits of the byte at offset 2623600. The source
        // folder itself is not watched.
        MiddleCorrupter corrupter(targetDir.path(), bytes.size());
        if (!corrupter.active())
            QSKIP("fanotify permission events need CAP_SYS_ADMIN");

        QString error;
        const bool done = move ? Files::moveFile(source, destination, &error)
                               : Files::copyVerified(source, destination, &error);
        // Checked first: without it, a copy that failed for another reason could look like damage
        // that was found.
        QVERIFY(corrupter.corrupted());
        QVERIFY(!done);
        QCOMPARE(error, QStringLiteral("The copy of IMG_0001.CR3 does not match the original."));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral(".pkpart")));
        QCOMPARE(fileHash(source), sourceHash);
    }
};

PK_TEST_CLASS(CopyCorruptionTest)
#include "tst_copycorruption.moc"
