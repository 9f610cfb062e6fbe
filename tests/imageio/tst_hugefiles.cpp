// Metadata of files of gigabytes: a photo followed by a hole that makes it
// 2.5 GB long (a sparse file, which costs no disk) gives the embedded XMP
// reader and the metadata reader what the photo alone gives, while they read
// a few small blocks and the process's resident peak grows by far less than
// the file.
#include "dngwriter.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "imageio/filemetadata.h"
#include "imageio/formats/tiffxmp.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "imageio/xmpmapping.h"
#include "residentmemory.h"
#include "testmain.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using pk::imageio::ImageMetadata;

// Named, not anonymous: the area's files share one unit in unity builds,
// where tst_filereading and tst_xmpinfile have helpers of the same names.
namespace hugefiles {

constexpr qint64 kApparentSize = 2'500'000'000;
// What the reads may add to the resident set, whatever the file's size.
constexpr qint64 kResidentLimit = qint64(256) << 20;
constexpr qint64 kReadLimit = qint64(4) << 20;

// Bytes this process has read through read(2) and its kin so far.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

ImageMetadata sampleRecord()
{
    ImageMetadata m;
    m.title = QStringLiteral("Harbour");
    m.creator = QStringLiteral("Ana");
    m.keywords = {QStringLiteral("Places|Sea")};
    m.rating = 4;
    return m;
}

QJsonObject sampleSettings(qsizetype filler)
{
    QJsonObject settings{{QStringLiteral("processVersion"), 1}, {QStringLiteral("exposure"), 0.5}};
    if (filler > 0)
        settings.insert(QStringLiteral("z"), QString(filler, QLatin1Char('a')));
    return settings;
}

// A small photo of `format` carrying sampleRecord() and the develop
// settings in its XMP; a DNG gets its packet through tag 700.
QByteArray photoBytes(const QString &format, const QJsonObject &settings)
{
    if (format == QLatin1String("dng")) {
        pk::test::DngSpec spec;
        spec.width = 32;
        spec.height = 24;
        spec.fill([](int, int) { return std::array<double, 3>{0.3, 0.3, 0.3}; });
        const QByteArray xmp = pk::imageio::serializeXmpPacket(
            pk::imageio::metadataToXmp(sampleRecord(), settings, false), true);
        QByteArray out;
        return pk::imageio::detail::updateTiffXmp(pk::test::dngBytes(spec), xmp, out) ? out : QByteArray();
    }
    pk::image::ImageBuffer buffer(64, 48);
    for (int y = 0; y < 48; ++y) {
        float *row = buffer.row(y);
        for (int i = 0; i < 64 * 3; ++i)
            row[i] = float(i % 7) / 7.0f;
    }
    pk::imageio::EncodeOptions options;
    options.format = format;
    options.metadata = sampleRecord();
    options.developSettings = settings;
    return pk::imageio::encodeImage(buffer, options);
}

// What the two readers find in one file.
struct Found
{
    bool embedded = false;
    QString embeddedError;
    ImageMetadata embeddedRecord;
    QJsonObject embeddedSettings;
    ImageMetadata record;
    QJsonObject settings;
};

Found readBoth(const QString &path)
{
    Found f;
    f.embedded = pk::imageio::readEmbeddedXmp(path, &f.embeddedRecord, &f.embeddedSettings, &f.embeddedError);
    f.record = pk::imageio::readMetadata(path, &f.settings);
    return f;
}

} // namespace hugefiles

class TestHugeFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void metadataOfSparseFiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("filler");
        QTest::newRow("JPEG") << "jpg" << 0;
        QTest::newRow("JPEG with Extended XMP") << "jpg" << 70000;
        QTest::newRow("PNG") << "png" << 0;
        QTest::newRow("TIFF") << "tif" << 0;
        QTest::newRow("WebP") << "webp" << 0;
        QTest::newRow("DNG") << "dng" << 0;
    }
    void metadataOfSparseFiles()
    {
        QFETCH(QString, format);
        QFETCH(int, filler);
        const QJsonObject settings = hugefiles::sampleSettings(filler);
        const QByteArray bytes = hugefiles::photoBytes(format, settings);
        QVERIFY(!bytes.isEmpty());
        const QString path = m_dir.filePath(QStringLiteral("%1-%2.%3").arg(QTest::currentDataTag()).arg(filler).arg(format));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const hugefiles::Found small = hugefiles::readBoth(path);
        QVERIFY2(small.embedded, qPrintable(small.embeddedError));
        QCOMPARE(small.embeddedRecord.title, QStringLiteral("Harbour"));
        QCOMPARE(small.embeddedSettings, settings);
        QCOMPARE(small.record.title, QStringLiteral("Harbour"));
        QCOMPARE(small.settings, settings);

        QVERIFY(QFile::resize(path, hugefiles::kApparentSize));
        QVERIFY(pk::test::resetResidentPeak());
        const qint64 residentBefore = pk::test::statusBytes("VmRSS");
        const qint64 readBefore = hugefiles::bytesReadSoFar();
        QVERIFY(residentBefore > 0 && readBefore >= 0);
        const hugefiles::Found huge = hugefiles::readBoth(path);
        const qint64 grown = pk::test::statusBytes("VmHWM") - residentBefore;
        const qint64 read = hugefiles::bytesReadSoFar() - readBefore;

        QCOMPARE(huge.embedded, small.embedded);
        QCOMPARE(huge.embeddedRecord.title, small.embeddedRecord.title);
        QCOMPARE(huge.embeddedRecord.keywords, small.embeddedRecord.keywords);
        QCOMPARE(huge.embeddedSettings, small.embeddedSettings);
        QCOMPARE(huge.record.title, small.record.title);
        QCOMPARE(huge.record.creator, small.record.creator);
        QCOMPARE(huge.record.rating, small.record.rating);
        QCOMPARE(huge.record.width, small.record.width);
        QCOMPARE(huge.record.height, small.record.height);
        QCOMPARE(huge.record.make, small.record.make);
        QCOMPARE(huge.settings, small.settings);
        QVERIFY2(grown < hugefiles::kResidentLimit, qPrintable(QStringLiteral("resident peak grew by %1 MiB").arg(grown >> 20)));
        QVERIFY2(read < hugefiles::kReadLimit, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        QFile::remove(path);
    }
};

PK_TEST_CLASS(TestHugeFiles)
#include "tst_hugefiles.moc"
