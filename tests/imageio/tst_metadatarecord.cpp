// The metadata record's defaults and displayed size, whole-file reading and
// the decode cancel check.
#include "imageio/decodedimage.h"
#include "imageio/filecontents.h"
#include "imageio/formats/cancelcheck.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace pk::imageio;
using namespace pk::imageio::detail;

// Exercises small pieces a decode depends on without decoding a picture: a freshly built metadata
// record, the swap of width and height for turned pictures, loading a file by its path, and the
// check that ends a decode early. Every slot builds its own record, temporary folder or flag, so
// nothing passes between slots and their order does not matter. Slots with a _data partner run
// once per row and fetch the row's columns by name, so the names in both must match.
class MetadataRecordTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRecordIsEmpty()
    {
        const ImageMetadata md;
        QCOMPARE(md.orientation, 1);
        QCOMPARE(md.width, 0);
        QCOMPARE(md.height, 0);
        QVERIFY(!md.captureTime.isValid());
        QVERIFY(md.make.isEmpty() && md.model.isEmpty() && md.lens.isEmpty());
        QVERIFY(md.serialNumber.isEmpty());
        // Zeros add up to exactly 0.0, so one comparison covers four defaults, and a single
        // non-zero one would change the sum.
        QCOMPARE(md.focalLength + md.focalLength35 + md.fNumber + md.exposureTime, 0.0);
        QCOMPARE(md.iso + md.exposureBias + md.latitude + md.longitude + md.altitude, 0.0);
        QVERIFY(!md.flashFired);
        QVERIFY(!md.hasGps);
        QVERIFY(md.title.isEmpty() && md.description.isEmpty() && md.rights.isEmpty());
        QVERIFY(md.creator.isEmpty() && md.keywords.isEmpty() && md.label.isEmpty());
        QCOMPARE(md.rating, 0);
        QVERIFY(md.iccDescription.isEmpty() && md.iccProfile.isEmpty());
    }

    void displaySize_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("orientation 1 keeps the size") << 1 << QSize(4000, 3000);
        QTest::newRow("orientation 4 keeps the size") << 4 << QSize(4000, 3000);
        QTest::newRow("orientation 5 swaps") << 5 << QSize(3000, 4000);
        QTest::newRow("orientation 6 swaps") << 6 << QSize(3000, 4000);
        QTest::newRow("orientation 8 swaps") << 8 << QSize(3000, 4000);
        // Only 5 to 8 exchange the sides. 9 and 0 lie just outside the EXIF range of 1 to 8 and
        // must behave like 1, giving 4000 x 3000.
        QTest::newRow("orientation 9 keeps the size") << 9 << QSize(4000, 3000);
        QTest::newRow("orientation 0 keeps the size") << 0 << QSize(4000, 3000);
    }

    void displaySize()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        ImageMetadata md;
        md.width = 4000;
        md.height = 3000;
        md.orientation = orientation;
        QCOMPARE(md.displaySize(), size);
    }

    void mappedFileReadsTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.bin"));
        QByteArray content(70000, '\0');
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so
        // shifted or missing bytes show up; index 37 gives 259, stored as 3.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes QFile's write buffer; without it the read by path below could see fewer
        // than 70000 bytes.
        f.close();
        const FileContents mapped(path);
        QVERIFY(mapped.opened);
        QVERIFY(mapped.errorText.isEmpty());
        QCOMPARE(mapped.size, qint64(content.size()));
        QCOMPARE(QByteArray(mapped.data, mapped.size), content);
    }

    void mappedFileOfAnEmptyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const FileContents mapped(path);
        QVERIFY(mapped.opened);
        QVERIFY(mapped.errorText.isEmpty());
        // Null data does not by itself mean failure: an empty file gives null data and size 0 as a
        // missing one does, and only opened and errorText tell them apart.
        QVERIFY(mapped.data == nullptr);
        QCOMPARE(mapped.size, qint64(0));
    }

    void mappedFileThatCannotBeOpened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing.jpg"));
        // The wording of the error depends on the system, so a plain QFile fails on the same path
        // first and supplies the text to compare with.
        QFile probe(path);
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        const FileContents mapped(path);
        QVERIFY(!mapped.opened);
        QCOMPARE(mapped.errorText, probe.errorString());
        QVERIFY(mapped.data == nullptr);
        QCOMPARE(mapped.size, qint64(0));
    }

    void cancelCheck_data()
    {
        QTest::addColumn<int>("flag"); // -1 no flag, 0 clear, 1 set
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("no cancel flag") << -1 << false;
        QTest::newRow("flag clear") << 0 << false;
        QTest::newRow("flag set") << 1 << true;
    }

    void cancelCheck()
    {
        QFETCH(int, flag);
        QFETCH(bool, cancelled);
        std::atomic<bool> cancel(flag == 1);
        DecodeOptions options;
        // With -1 the pointer keeps its default, which must count as not cancelled. The options
        // hold only the address, so the atomic has to outlive them.
        if (flag >= 0)
            options.cancel = &cancel;
        DecodedImage result;
        // The call both answers and fills in result.error, so it must come before the comparison
        // of the text; when not cancelled it leaves the error empty.
        QCOMPARE(checkCancelled(options, result), cancelled);
        QCOMPARE(result.error, cancelled ? QStringLiteral("Cancelled.") : QString());
    }
};

PK_TEST_CLASS(MetadataRecordTest)
#include "tst_metadatarecord.moc"
