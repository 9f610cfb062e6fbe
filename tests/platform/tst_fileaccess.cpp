// Opening only regular files (a FIFO, a device or a folder is refused at once,
// never waited on) and flushing files and folders to the disk, with the
// system's reason when it fails.
#include "platform/fileaccess.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pk::platform::RegularFile;

// Checks openRegularFile, syncFolder and syncDescriptor against real file system objects. One
// temporary folder serves all rows and tests, so each row makes its object under a name of its
// own.
class FileAccessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void opensOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        // Set only when something exists at the path but is of another kind. A missing path fails
        // too, yet with this flag false and the system's message as the error.
        QTest::addColumn<bool>("notRegular");
        QTest::addColumn<QString>("error");
        QTest::newRow("regular file") << "file" << true << false << QString();
        QTest::newRow("link to a regular file") << "link" << true << false << QString();
        QTest::newRow("FIFO with no writer") << "fifo" << false << true << "not a regular file";
        QTest::newRow("character device") << "device" << false << true << "not a regular file";
        QTest::newRow("folder") << "folder" << false << true << "not a regular file";
        QTest::newRow("nothing there") << "missing" << false << false << "No such file or directory";
    }
    void opensOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QFETCH(bool, notRegular);
        QFETCH(QString, error);
        // Every kind gets the same suffix, so "fifo.jpg" or "folder.jpg" tells nothing by its
        // name. For "missing" no branch below creates anything.
        const QString path = m_dir.filePath(kind + QStringLiteral(".jpg"));
        const QByteArray content("twelve bytes");
        if (kind == QLatin1String("file") || kind == QLatin1String("link")) {
            const QString target = m_dir.filePath(kind + QStringLiteral("-target"));
            // For the link row the content goes into "link-target", and path then becomes a
            // symbolic link to it.
            QFile file(kind == QLatin1String("file") ? path : target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
            // Closing writes out the buffered bytes, so the size and content are complete before
            // the file is opened again.
            file.close();
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // A link to an existing device is used because making a device node needs special
            // rights. It also shows that the kind is judged after following links.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir.path()).mkdir(kind + QStringLiteral(".jpg")));
        }

        // A blocking open of the FIFO would wait for a writer for good: the
        // guard opens the writer's end, and the test fails instead of hanging.
        std::future<RegularFile> opening = std::async(std::launch::async, [path] {
            // The launch policy gives the open a thread of its own, which lets this thread limit
            // the wait. The path is captured by value.
            return pk::platform::openRegularFile(path);
        });
        if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // O_NONBLOCK makes this open return at once even if no reader is there. It must come
            // before the wait, since only a writer frees a blocked reader. The wait is needed too:
            // the future's destructor would otherwise wait for the thread anyway.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            opening.wait();
            if (writer >= 0)
                ::close(writer);
            QFAIL("the open blocked");
        }
        const RegularFile opened = opening.get();
        QCOMPARE(opened.descriptor >= 0, opens);
        QCOMPARE(opened.notRegular, notRegular);
        QCOMPARE(opened.error, error);
        // On success the caller owns the descriptor, so the test closes it itself.
        if (opens) {
            QCOMPARE(opened.size, qint64(content.size()));
            // Larger than the 12 bytes of content, so reading too much would show in the count.
            char bytes[32] = {};
            QCOMPARE(::read(opened.descriptor, bytes, sizeof bytes), ssize_t(content.size()));
            QCOMPARE(QByteArray(bytes, content.size()), content);
            // Reads block again like those of any descriptor.
            QCOMPARE(::fcntl(opened.descriptor, F_GETFL) & O_NONBLOCK, 0);
            // With this flag the descriptor is not passed on to programs the process starts.
            QVERIFY(::fcntl(opened.descriptor, F_GETFD) & FD_CLOEXEC);
            ::close(opened.descriptor);
        }
    }

    void flushesFoldersAndFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("flushed");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder") << "folder" << true << QString();
        QTest::newRow("folder that is not there") << "missing" << false << "No such file or directory";
        QTest::newRow("a file, not a folder") << "file" << false << "Not a directory";
        QTest::newRow("no path") << "empty" << false << "No such file or directory";
    }
    void flushesFoldersAndFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, flushed);
        QFETCH(QString, error);
        QString path;
        if (kind == QLatin1String("folder")) {
            path = m_dir.filePath(QStringLiteral("flushed"));
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("missing")) {
            // Neither "gone" nor "deeper" exists. The row "no path" matches none of the branches
            // and leaves path empty.
            path = m_dir.filePath(QStringLiteral("gone/deeper"));
        } else if (kind == QLatin1String("file")) {
            path = m_dir.filePath(QStringLiteral("plain.txt"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The preset text shows whether reason was written: success must leave it alone, failure
        // must replace it with the system's message.
        QString reason = QStringLiteral("untouched");
        QCOMPARE(pk::platform::syncFolder(path, &reason), flushed);
        QCOMPARE(reason, flushed ? QStringLiteral("untouched") : error);
        // The reason is optional, and leaving it out must not change the result.
        QCOMPARE(pk::platform::syncFolder(path), flushed);
    }

    void flushesDescriptors()
    {
        const QString path = m_dir.filePath(QStringLiteral("written.bin"));
        QFile file(path);
        // Unbuffered, because syncDescriptor sees only the descriptor. Bytes still in QFile's own
        // buffer would not be part of the flush.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(file.write(QByteArray(4096, 'x')), qint64(4096));
        QString reason;
        QVERIFY(pk::platform::syncDescriptor(file.handle(), &reason));
        QVERIFY(reason.isEmpty());
        file.close();

        // No open file has descriptor -1, so the system refuses it. The reason was still empty
        // until here, so the text must come from this call.
        QVERIFY(!pk::platform::syncDescriptor(-1, &reason));
        QCOMPARE(reason, QStringLiteral("Bad file descriptor"));
        // A descriptor of a device whose writes cannot be flushed.
        int pipeEnds[2] = {-1, -1};
        QCOMPARE(::pipe(pipeEnds), 0);
        // The pipe is open and valid, but it has no storage behind it, so the system rejects the
        // flush itself with another error than for -1.
        QVERIFY(!pk::platform::syncDescriptor(pipeEnds[1], &reason));
        QCOMPARE(reason, QStringLiteral("Invalid argument"));
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
};

PK_TEST_CLASS(FileAccessTest)
#include "tst_fileaccess.moc"
