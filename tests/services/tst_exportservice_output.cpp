// Export service: what the written files hold: pixel sizes, formats, bit
// depth, compression and profile, the JPEG byte limit and the metadata
// choices, read back by Qt's readers and by exiftool.
#include "imageio/colorspaces.h"
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QImageReader>
#include <QtTest>

using pk::catalog::PhotoId;
using pk::services::ExportReport;
using pk::services::ExportSettings;
using pk::test::ExportFixture;
using pk::test::exportTags;
using pk::test::failureReasons;

namespace {

// QImageReader takes the size from the file without handing back a decoded image. An unreadable
// file gives an invalid QSize, so the comparison in the caller fails.
QSize imageSize(const QString &path)
{
    QImageReader reader(path);
    return reader.size();
}

// The value of the first tag whose name (after the group) is name; an
// undefined value when exiftool reported none.
QJsonValue tagNamed(const QJsonObject &tags, const QString &name)
{
    // Keys have the form group, colon, tag, and section() from index 1 keeps what follows the
    // first colon: "EXIF:Make" becomes "Make". A key without a colon gives an empty string and
    // matches no real name. QJsonObject iterates in key order, so when two groups hold the same
    // tag the alphabetically first group wins.
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().section(QLatin1Char(':'), 1) == name)
            return it.value();
    }
    // Undefined keeps "no such tag" apart from an empty value, which the GPS check relies on. On
    // it toString() gives an empty string and toInt() gives 0.
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// Each test builds its own ExportFixture, adds one photo, exports it and inspects the written
// files, so no photo or output folder is handed from one test to the next. Qt Test runs a slot
// once for each row its _data partner adds.
class TestExportServiceOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so it takes effect before any fixture is
    // built.
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // One decode of a 24 MP photo serves both settings: the resized one is
    // written at exactly its size, the enlarged one is refused before any
    // memory is spent on it.
    void largePhotoResizedAndRefusedWhenHuge()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), 6000, 4000);
        QVERIFY(a != 0);
        ExportSettings web = f.jpegSettings();
        // 2048 on the long edge gives 4000 * 2048 / 6000 = 1365.33 on the short one, written as
        // 1365.
        web.resize = ExportSettings::ResizeLongEdge;
        web.resizeLongEdge = 2048;
        web.sharpenFor = pk::services::SharpenScreen;
        ExportSettings huge = f.jpegSettings();
        huge.resize = ExportSettings::ResizePercentage;
        huge.resizePercent = 1000.0;
        // With dontEnlarge set, an oversized request can fall back to the full size, as a row of
        // sizesAndFormats shows. Clearing it lets 1000 percent really ask for 60000 x 40000.
        huge.dontEnlarge = false;
        const ExportReport report = f.exportBatch({a}, {web, huge});
        // One photo with two settings gives two outcomes: one entry in exported and one in failed.
        // presetIndex is the position in the list passed to exportBatch, so web is 0 and huge is
        // 1.
        QCOMPARE(report.exported.size(), 1);
        QCOMPARE(report.exported.first().presetIndex, 0);
        QCOMPARE(imageSize(report.exported.first().path), QSize(2048, 1365));
        QCOMPARE(failureReasons(report), QStringList{QStringLiteral("The output size 60000 x 40000 is too large.")});
        QCOMPARE(report.failed.first().presetIndex, 1);
        QCOMPARE(report.failed.first().photo, a);
    }

    void sizesAndFormats_data()
    {
        // The enum values travel as int because QFETCH needs exactly the type the column was
        // declared with.
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("resize");
        QTest::addColumn<int>("longEdge");
        QTest::addColumn<bool>("dontEnlarge");
        QTest::addColumn<QByteArray>("readerFormat");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("jpeg at full size") << int(ExportSettings::Jpeg) << int(ExportSettings::ResizeNone) << 0 << true
                                           << QByteArray("jpeg") << QSize(300, 200);
        // 120 / 300 is a factor of 0.4, so the height of 200 becomes 80.
        QTest::newRow("png long edge 120") << int(ExportSettings::Png) << int(ExportSettings::ResizeLongEdge)
                                           << 120 << true << QByteArray("png") << QSize(120, 80);
        QTest::newRow("webp through Qt's plugin") << int(ExportSettings::Webp)
                                                  << int(ExportSettings::ResizeLongEdge) << 120 << true
                                                  << QByteArray("webp") << QSize(120, 80);
        // A factor of 1.5 gives 450 x 300, possible only because dontEnlarge is false here.
        QTest::newRow("enlarged to 450 long edge") << int(ExportSettings::Jpeg)
                                                   << int(ExportSettings::ResizeLongEdge) << 450 << false
                                                   << QByteArray("jpeg") << QSize(450, 300);
        // Asks for 1000 on a photo 300 wide; the flag holds the result at 300 x 200.
        QTest::newRow("dontEnlarge keeps full size") << int(ExportSettings::Tiff)
                                                     << int(ExportSettings::ResizeLongEdge) << 1000 << true
                                                     << QByteArray("tiff") << QSize(300, 200);
    }
    void sizesAndFormats()
    {
        QFETCH(int, format);
        QFETCH(int, resize);
        QFETCH(int, longEdge);
        QFETCH(bool, dontEnlarge);
        QFETCH(QByteArray, readerFormat);
        QFETCH(QSize, expected);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), 300, 200);
        ExportSettings s = f.jpegSettings();
        s.format = format;
        s.resize = resize;
        s.resizeLongEdge = longEdge;
        s.dontEnlarge = dontEnlarge;
        const ExportReport report = f.exportOne({a}, s);
        // Checked before first() is used below, and prints the service's own reasons when the
        // export failed.
        QVERIFY2(report.failed.isEmpty(), qPrintable(failureReasons(report).join(u'\n')));
        QCOMPARE(report.exported.size(), 1);
        QImageReader reader(report.exported.first().path);
        QCOMPARE(reader.format(), readerFormat);
        QCOMPARE(reader.size(), expected);
    }

    void dngIsDevelopedThroughTheRawDecoder()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addDng(QStringLiteral("raw"), QStringLiteral("IMG_1.dng"));
        QVERIFY(a != 0);
        ExportSettings s = f.jpegSettings();
        s.resize = ExportSettings::ResizeLongEdge;
        s.resizeLongEdge = 32;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY2(report.failed.isEmpty(), qPrintable(failureReasons(report).join(u'\n')));
        // The base name is kept and the extension follows the output format, not the source.
        QCOMPARE(pk::test::entryNames(report.exported), QStringList{QStringLiteral("IMG_1.jpg")});
        QCOMPARE(imageSize(report.exported.first().path), QSize(32, 24));
    }

    void sixteenBitTiffInProPhoto()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), 120, 80);
        ExportSettings s;
        for (const auto &preset : ExportSettings::builtInPresets()) {
            if (preset.first == QStringLiteral("16-bit TIFF"))
                s = preset.second;
        }
        // The preset is found by its display name. If no name matched, s would keep its default
        // values, and this check stops the test unless the default format is TIFF too.
        QCOMPARE(s.format, int(ExportSettings::Tiff));
        // These settings don't come from the fixture's jpegSettings(), so the output folder has to
        // be filled in here.
        s.folder = f.out();
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(pk::test::entryNames(report.exported), QStringList{QStringLiteral("IMG_1.tif")});
        const QJsonObject tags = exportTags(report.exported.first().path,
                                            {QStringLiteral("BitsPerSample"), QStringLiteral("Compression"),
                                             QStringLiteral("ProfileDescription")});
        // One number per channel: three channels of 16 bits.
        QCOMPARE(tagNamed(tags, QStringLiteral("BitsPerSample")).toString(), QStringLiteral("16 16 16"));
        QCOMPARE(tagNamed(tags, QStringLiteral("Compression")).toInt(), 8); // Adobe Deflate (ZIP)
        const QString expected = pk::imageio::ColorSpaces::profileDescription(
            pk::imageio::ColorSpaces::profileBytes(QStringLiteral("prophoto")));
        // A missing ProfileDescription tag reads as an empty string, so an empty expected text
        // would let the next comparison pass without any profile in the file.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(tagNamed(tags, QStringLiteral("ProfileDescription")).toString(), expected);
    }

    void byteLimitAppliesToJpegOnly_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("withinLimit");
        QTest::newRow("jpeg is held to the limit") << int(ExportSettings::Jpeg) << true;
        QTest::newRow("png ignores it") << int(ExportSettings::Png) << false;
        QTest::newRow("webp ignores it") << int(ExportSettings::Webp) << false;
    }
    void byteLimitAppliesToJpegOnly()
    {
        QFETCH(int, format);
        QFETCH(bool, withinLimit);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), 800, 600, 60);
        ExportSettings s = f.jpegSettings();
        s.format = format;
        // Top quality pushes the file size up, so the JPEG row has to be brought under the limit
        // by the export itself.
        s.quality = 100;
        s.limitFileSize = true;
        s.limitFileSizeKb = 60;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY2(report.failed.isEmpty(), qPrintable(failureReasons(report).join(u'\n')));
        QCOMPARE(report.exported.size(), 1);
        const qint64 size = QFileInfo(report.exported.first().path).size();
        // The limit counts 1024 bytes to the KB, here 61440 bytes. The PNG and WebP rows must come
        // out larger than that, so a smaller or plainer source photo could make them fail.
        QCOMPARE(size <= 60 * 1024, withinLimit);
    }

    void metadataChoices_data()
    {
        QTest::addColumn<int>("metadata");
        QTest::addColumn<bool>("removeLocation");
        QTest::addColumn<bool>("hasCamera");
        QTest::addColumn<bool>("hasLocation");
        QTest::addColumn<bool>("hasTitle");
        QTest::newRow("all") << int(ExportSettings::MetadataAll) << false << true << true << true;
        // Only the location goes; camera and title must survive.
        QTest::newRow("remove_location") << int(ExportSettings::MetadataAll) << true << true << false << true;
        QTest::newRow("copyright_only") << int(ExportSettings::MetadataCopyrightOnly) << false << false << false
                                        << false;
    }
    void metadataChoices()
    {
        QFETCH(int, metadata);
        QFETCH(bool, removeLocation);
        QFETCH(bool, hasCamera);
        QFETCH(bool, hasLocation);
        QFETCH(bool, hasTitle);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // The stored record is read, changed and written back whole, so the fields addJpeg filled
        // in are kept. The update has to come before the export.
        pk::catalog::PhotoRecord r = f.catalog->photo(a);
        r.cameraMake = QStringLiteral("Testmaker");
        r.cameraModel = QStringLiteral("Model 7");
        r.hasGps = true;
        r.gpsLat = 48.5;
        r.gpsLon = 9.25;
        r.title = QStringLiteral("Harbour");
        r.copyright = QStringLiteral("Jo Tester");
        QVERIFY(f.catalog->updatePhoto(r));
        ExportSettings s = f.jpegSettings();
        s.metadata = metadata;
        s.removeLocation = removeLocation;
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(report.exported.size(), 1);
        const QJsonObject tags = exportTags(
            report.exported.first().path,
            {QStringLiteral("Make"), QStringLiteral("Model"), QStringLiteral("GPSLatitude"), QStringLiteral("Title"),
             QStringLiteral("Copyright"), QStringLiteral("Rights")});
        // Without any tags, the rows that expect something to be absent would pass for the wrong
        // reason.
        QVERIFY(!tags.isEmpty());
        // The notice may sit under either tag name. A missing one adds an empty string, and
        // contains() copes with the name appearing twice.
        const QString copyright = tagNamed(tags, QStringLiteral("Copyright")).toString()
                                  + tagNamed(tags, QStringLiteral("Rights")).toString();
        QVERIFY2(copyright.contains(QStringLiteral("Jo Tester")), qPrintable(QJsonDocument(tags).toJson()));
        QCOMPARE(tagNamed(tags, QStringLiteral("Make")).toString() == QStringLiteral("Testmaker"), hasCamera);
        // Tests presence, not value, so any latitude left in the file fails the rows that expect
        // none.
        QCOMPARE(!tagNamed(tags, QStringLiteral("GPSLatitude")).isUndefined(), hasLocation);
        QCOMPARE(tagNamed(tags, QStringLiteral("Title")).toString() == QStringLiteral("Harbour"), hasTitle);
    }
};

PK_TEST_CLASS(TestExportServiceOutput)
#include "tst_exportservice_output.moc"
