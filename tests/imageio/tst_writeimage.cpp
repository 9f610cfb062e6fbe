// Writing image files: the file appears only whole, a failed write names the
// path and leaves an existing file as it was, and nothing is left behind.
#include "imageio/encode.h"

#include "image/imagebuffer.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"

#include "smalldisk.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace pk::imageio;
using pk::image::ImageBuffer;

namespace {

// Fills the three floats of each pixel from one running ramp, 0, 0.004 and so on up to 1.0, which
// starts again after 251 values. Neighbouring channels thus differ slightly, and two buffers of
// equal size are identical, which lets a test encode the same image twice.
ImageBuffer grey(int width, int height)
{
    ImageBuffer buffer(width, height);
    float *p = buffer.data();
    for (qint64 i = 0; i < buffer.pixelCount() * 3; ++i)
        p[i] = float(i % 251) / 250.0f;
    return buffer;
}

// A file that cannot be opened gives the same empty result as an empty file, so the tests compare
// against contents that are not empty.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held, and reports success only if the whole array was accepted.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Holds the process's file size limit low for its lifetime, with the
// signal that would otherwise end the process ignored: writes past the limit
// fail with EFBIG as they would on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal is ignored before the limit drops, so that no write can meet the lower limit
        // while the signal would still end the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        // Only the soft limit changes. The hard limit is carried over from the old values, because
        // a process without privileges could not raise it again afterwards.
        lower.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        // Undoes the constructor in reverse order: the old limit returns first, and only then the
        // old signal handler.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // The constructor has no return value, so a test has to ask here whether the limit took effect
    // before it relies on a write failing.
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class WriteImageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWholeFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "jpeg";
        QTest::newRow("PNG") << "png";
        QTest::newRow("TIFF") << "tiff";
        QTest::newRow("WebP") << "webp";
    }

    void writesWholeFile()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.") + format);
        // Something already stands at the path, so the test covers replacing a file and not just
        // creating one.
        QVERIFY(put(path, "an older file"));
        EncodeOptions options;
        options.format = format;
        QString error;
        QVERIFY2(writeImage(grey(50, 40), path, options, &error), qPrintable(error));
        // The file must hold exactly what encodeImage returns for the same pixels and options,
        // with no remains of the older contents.
        QCOMPARE(contents(path), encodeImage(grey(50, 40), options));
        QCOMPARE(QImage(path).size(), QSize(50, 40));
        // Catches a temporary file left beside the result after a successful write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.") + format});
    }

    void unwritablePaths_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("folder that does not exist") << "missing/out.jpg";
        // plain.txt is a regular file, so the path fails at its parent although that name exists.
        QTest::newRow("folder that is a file") << "plain.txt/out.jpg";
        QTest::newRow("path that is a folder") << "folder";
    }

    void unwritablePaths()
    {
        QFETCH(QString, relativePath);
        QTemporaryDir dir;
        QVERIFY(put(dir.filePath(QStringLiteral("plain.txt")), "text"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(relativePath);
        QString error;
        QVERIFY(!writeImage(grey(8, 8), path, EncodeOptions(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write %1: ").arg(path)), qPrintable(error));
        // The prefix alone would satisfy the check above; this one requires that a reason follows
        // it.
        QVERIFY(error.size() > QStringLiteral("Cannot write %1: ").arg(path).size());
        // The failed write may not damage what stood in its way, neither the file used as a folder
        // nor the folder used as a file.
        QCOMPARE(contents(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("text"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    }

    void failedEncodeWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.bmp"));
        QVERIFY(put(path, "keep me"));
        EncodeOptions options;
        options.format = QStringLiteral("bmp");
        QString error;
        QVERIFY(!writeImage(grey(8, 8), path, options, &error));
        // The failure comes from the encoder, so the message is its own and does not begin with
        // the path as write errors do.
        QCOMPARE(error, QStringLiteral("Unknown output format \"bmp\"."));
        QCOMPARE(contents(path), QByteArray("keep me"));
        // An empty image cannot be encoded either, and the caller may pass no error string. No
        // file may appear at the new path.
        QVERIFY(!writeImage(ImageBuffer(), dir.filePath(QStringLiteral("new.jpg")), EncodeOptions(), nullptr));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.jpg"))));
    }

    void fullDiskLeavesFileUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.tif"));
        QVERIFY(put(path, "the file before"));
        EncodeOptions options;
        options.format = QStringLiteral("tiff");
        options.tiffCompression = QStringLiteral("none");
        QString error;
        // Starts as true, so the check after the block can pass only if writeImage really returned
        // false.
        bool written = true;
        {
            // The block keeps the limit to this one write. It is lifted before the checks below
            // and before the second write, which needs the room. If a check inside the block
            // returns early, the destructor still restores the limit.
            FileSizeLimit limit(16384); // the uncompressed file is about 120 KB
            QVERIFY(limit.ok());
            written = writeImage(grey(200, 200), path, options, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write %1: ").arg(path)), qPrintable(error));
        // The system's reason, not a text the save file lost on the way.
        QCOMPARE(error, QStringLiteral("Cannot write %1: File too large").arg(path));
        QCOMPARE(contents(path), QByteArray("the file before"));
        // The partly written data must be gone as well, leaving only the original file in the
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.tif")});
        // With room again the same write succeeds.
        QVERIFY2(writeImage(grey(200, 200), path, options, &error), qPrintable(error));
        QCOMPARE(QImage(path).size(), QSize(200, 200));
    }

    // Every atomic write onto a full disk says so with the system's reason
    // and leaves the file it would replace as it was.
    void fullDiskSaysWhy_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("image") << "image";
        QTest::newRow("whole file") << "file";
        QTest::newRow("sidecar") << "sidecar";
    }
    // Runs three different writers against the same full disk and expects the same wording from
    // each, so the reason has to survive every path from the system call to the caller.
    void fullDiskSaysWhy()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        const QString full = dir.filePath(QStringLiteral("full"));
        // Declared after the temporary folder and therefore destroyed before it, so the disk goes
        // first and the folder beneath it afterwards.
        const pk::test::SmallDisk disk(full, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const QString path = full + (writer == QLatin1String("sidecar") ? QStringLiteral("/photo.xmp")
                                                                          : QStringLiteral("/out.png"));
        // The old file has to be written before the disk is filled, as there would be no room for
        // it later.
        QVERIFY(put(path, "the file before"));
        QVERIFY(disk.fill());
        QString error;
        bool written = true;
        if (writer == QLatin1String("image")) {
            EncodeOptions options;
            options.format = QStringLiteral("png");
            written = writeImage(grey(64, 64), path, options, &error);
        } else if (writer == QLatin1String("file")) {
            // 100,000 bytes exceed the whole 64k disk, so this write could not fit even if it were
            // empty.
            written = writeFileAtomically(path, QByteArray(100000, 'x'), &error);
        } else {
            ImageMetadata metadata;
            // Removing the old file below gives its space back. The 20,000 characters of title
            // make the sidecar too big for that small gap.
            metadata.title = QString(20000, QLatin1Char('t'));
            QFile::remove(path);
            written = writeSidecar(path, metadata, QJsonObject(), &error);
        }
        QVERIFY(!written);
        QCOMPARE(error, QStringLiteral("Cannot write %1: No space left on device").arg(path));
        // The sidecar starts without a file at its path and must leave none behind; the other
        // writers must leave just the file that was there.
        QCOMPARE(QDir(full).entryList(QDir::Files),
                 writer == QLatin1String("sidecar") ? QStringList() : QStringList{QFileInfo(path).fileName()});
        if (writer != QLatin1String("sidecar"))
            QCOMPARE(contents(path), QByteArray("the file before"));
    }
};

PK_TEST_CLASS(WriteImageTest)
#include "tst_writeimage.moc"
