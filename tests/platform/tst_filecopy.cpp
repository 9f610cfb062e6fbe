// Copying a file's content between open descriptors: in the kernel where it
// can, through a buffer where it cannot, and never claiming a copy that did
// not happen.
#include "platform/fileaccess.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes that differ along the whole file, so a chunk copied twice or
// skipped shows.
QByteArray copyPayload(qint64 size)
{
    // The bytes may start uninitialized because the loop sets each of them; a size of 0 gives an
    // empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    // Any start but 0 would do: from 0 the shifts and XORs below would give 0 for ever. Being
    // fixed, it yields the same bytes on each run.
    quint32 state = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the lowest eight bits of the 32-bit state.
        bytes[i] = char(state);
    }
    return bytes;
}

// An open descriptor closed with the object.
class Descriptor
{
public:
    // The mode 0644 matters only when flags contain O_CREAT. A failed open leaves -1 in m_fd, so
    // users check fd() before relying on it.
    Descriptor(const QString &path, int flags)
        : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644))
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same number and close it a second time, perhaps after it had been
    // given to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps an unreadable file apart from an empty one, which matters for the row that
    // expects no bytes at all.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Each test prepares a source, opens both ends as raw descriptors and checks the count that
// copyFileData returns. Where a copy succeeds, the target is then read back by path and compared
// byte for byte.
class FileCopyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesWholeContent_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("startAt");
        QTest::addColumn<QString>("targetFolder");

        QTest::newRow("empty file") << qint64(0) << qint64(0) << QString();
        QTest::newRow("one byte") << qint64(1) << qint64(0) << QString();
        // 5 * 1024 * 1024 + 4321 = 5247201 bytes, so a remainder is left whether the copy goes by
        // pages or by megabytes.
        QTest::newRow("several megabytes, not a whole block") << qint64(5 * 1024 * 1024 + 4321) << qint64(0)
                                                              << QString();
        // Copying starts at byte 4097, so 100000 - 4097 = 95903 bytes are expected.
        QTest::newRow("from the current offset") << qint64(100000) << qint64(4097) << QString();
        QTest::newRow("onto another file system") << qint64(3 * 1024 * 1024 + 7) << qint64(0)
                                                  << QStringLiteral("/dev/shm");
    }

    void copiesWholeContent()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, startAt);
        QFETCH(QString, targetFolder);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Without a target folder the second one is made inside dir and so on the same file
        // system. It is declared after dir and therefore removed before it.
        QTemporaryDir other(targetFolder.isEmpty() ? dir.filePath(QStringLiteral("out-XXXXXX"))
                                                   : targetFolder + QStringLiteral("/pk-copy-XXXXXX"));
        if (!other.isValid())
            QSKIP("the target folder cannot be used here");
        const QByteArray bytes = copyPayload(size);
        const QString source = dir.filePath(QStringLiteral("source.raw"));
        {
            // The inner scope closes the file, so all bytes are written out before it is opened
            // again by descriptor.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), size);
        }
        const QString target = other.filePath(QStringLiteral("target.raw"));
        {
            Descriptor in(source, O_RDONLY);
            // O_EXCL makes the open fail if the target exists, so whatever is read back later came
            // from this copy.
            Descriptor out(target, O_WRONLY | O_CREAT | O_EXCL);
            QVERIFY(in.fd() >= 0 && out.fd() >= 0);
            // copyFileData takes no offset and goes on from where the descriptor stands, so the
            // start is set by moving it.
            QCOMPARE(::lseek(in.fd(), startAt, SEEK_SET), off_t(startAt));
            QCOMPARE(pk::platform::copyFileData(in.fd(), out.fd()), size - startAt);
        }
        QCOMPARE(readAll(target), bytes.mid(startAt));
    }

    // A generated file reports no size and gives the kernel copy nothing;
    // its content still arrives.
    void copiesGeneratedFile()
    {
        const QByteArray expected = readAll(QStringLiteral("/proc/version"));
        // With an empty expectation the comparisons below would hold without anything having been
        // copied.
        QVERIFY(!expected.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("version.txt"));
        {
            Descriptor in(QStringLiteral("/proc/version"), O_RDONLY);
            Descriptor out(target, O_WRONLY | O_CREAT | O_EXCL);
            QVERIFY(in.fd() >= 0 && out.fd() >= 0);
            QCOMPARE(pk::platform::copyFileData(in.fd(), out.fd()), qint64(expected.size()));
        }
        QCOMPARE(readAll(target), expected);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<bool>("fullDevice");
        QTest::addColumn<bool>("folderAsSource");
        QTest::addColumn<bool>("closedDescriptor");

        QTest::newRow("the target's device is full") << true << false << false;
        QTest::newRow("a folder is no file to read") << false << true << false;
        QTest::newRow("no descriptor") << false << false << true;
    }

    void failuresAreReported()
    {
        QFETCH(bool, fullDevice);
        QFETCH(bool, folderAsSource);
        QFETCH(bool, closedDescriptor);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("source.raw"));
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(copyPayload(2 * 1024 * 1024)) > 0);
        }
        // Opening a folder for reading works; it is reading bytes from it that fails, so the error
        // arises inside the copy.
        Descriptor in(folderAsSource ? dir.path() : source, folderAsSource ? O_RDONLY | O_DIRECTORY : O_RDONLY);
        // /dev/full can be opened for writing but answers every write with "no space left". It
        // already exists, so no creation flags are given.
        Descriptor out(fullDevice ? QStringLiteral("/dev/full") : dir.filePath(QStringLiteral("target.raw")),
                       fullDevice ? O_WRONLY : O_WRONLY | O_CREAT | O_EXCL);
        // Both opens succeed in every row, even the one that passes -1 later, so the failure
        // checked below can only come from the copy.
        QVERIFY(in.fd() >= 0 && out.fd() >= 0);
        // The result must be -1 and not 0, because 0 is the proper answer for an empty source.
        QCOMPARE(pk::platform::copyFileData(closedDescriptor ? -1 : in.fd(), out.fd()), qint64(-1));
    }
};

PK_TEST_CLASS(FileCopyTest)
#include "tst_filecopy.moc"
