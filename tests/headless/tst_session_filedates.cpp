// Capture times in the files the session writes: write_metadata (a sidecar,
// or XMP inside JPEG, PNG and TIFF files) and export_photos (JPEG, TIFF, PNG,
// WebP) put the camera's digits there with no zone of their own, and keep an
// offset only where the photo's own metadata gave one. exiftool reads every
// date back, under a time zone far from UTC.
#include "organisefixture.h"
#include "testmain.h"
#include "timezoneoverride.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <optional>

using pk::test::Answer;

namespace {

const QString kCameraDigits = QStringLiteral("2024:05:17 14:03:22");

// Every date exiftool finds in the file and every offset tag, keyed
// "Group:Tag". The file system's dates and the colour profile's own date say
// nothing about the capture time and are left out.
QJsonObject fileDatesOf(const QString &path)
{
    QProcess process;
    process.start(pk::test::exiftoolPath(),
                  {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G0"), QStringLiteral("-time:all"),
                   QStringLiteral("-OffsetTime"), QStringLiteral("-OffsetTimeOriginal"),
                   QStringLiteral("-OffsetTimeDigitized"), QStringLiteral("-TimeZoneOffset"), path});
    if (!process.waitForFinished(pk::test::kWaitMs) || process.exitCode() != 0)
        return {};
    const QJsonArray all = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QJsonObject dates;
    const QJsonObject tags = all.isEmpty() ? QJsonObject() : all.first().toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key() == QLatin1String("SourceFile") || it.key().startsWith(QLatin1String("File:"))
            || it.key().startsWith(QLatin1String("ICC_Profile:")))
            continue;
        dates.insert(it.key(), it.value());
    }
    return dates;
}

} // namespace

class SessionFileDatesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    std::optional<pk::test::TimeZoneOverride> zone;
    int made = 0;

    // A photo of the kind `name` names whose EXIF says it was taken at
    // kCameraDigits, with the offset when one is given, imported into a new
    // session; the session's setup and the photo's id.
    std::unique_ptr<pk::test::SessionSetup> importShot(const QString &name, const QString &offset,
                                                      pk::catalog::PhotoId *id, QString *path)
    {
        const QString setupName = QStringLiteral("dates%1").arg(++made);
        auto setup = std::make_unique<pk::test::SessionSetup>(*environment, setupName, 0);
        if (!setup->ok())
            return setup;
        const QString folder = environment->path(setupName + QStringLiteral("/shots"));
        *path = folder + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder) || !pk::test::writePhotoFile(*path))
            return setup;
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                              QStringLiteral("-EXIF:DateTimeOriginal=") + kCameraDigits};
        if (!offset.isEmpty())
            arguments << QStringLiteral("-EXIF:OffsetTimeOriginal=") + offset;
        arguments << *path;
        QProcess process;
        process.start(pk::test::exiftoolPath(), arguments);
        if (!process.waitForFinished(pk::test::kWaitMs) || process.exitCode() != 0)
            return setup;
        const QJsonObject answer =
            pk::test::callTool(*setup, QStringLiteral("import_photos"),
                               QJsonDocument(QJsonObject{{QStringLiteral("paths"), QJsonArray{*path}}})
                                   .toJson(QJsonDocument::Compact))
                .data;
        const QJsonArray photos = answer.value(QLatin1String("photos")).toArray();
        if (photos.size() == 1)
            *id = photos.first().toInteger();
        return setup;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (pk::test::exiftoolPath().isEmpty())
            QFAIL("exiftool is not installed (scripts/install-deps.sh installs it)");
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        // A zone far from UTC shows any date written as an instant.
        zone.emplace("Asia/Kolkata");
    }

    void cleanupTestCase()
    {
        zone.reset();
        environment.reset();
    }

    void writtenDatesCarryTheCameraDigits_data()
    {
        QTest::addColumn<QString>("source");   // the photo's file name
        QTest::addColumn<QString>("format");   // empty: write_metadata; else the export format
        QTest::addColumn<QString>("written");  // suffix of the file that receives the dates
        QTest::addColumn<QString>("offset");   // the photo's own EXIF offset, if any
        const QStringList offsets{QString(), QStringLiteral("+02:00")};
        for (const QString &offset : offsets) {
            const QString tail = offset.isEmpty() ? QStringLiteral(", no offset") : QStringLiteral(", own offset");
            QTest::newRow(qPrintable(QStringLiteral("sidecar") + tail))
                << "shot.webp" << QString() << "xmp" << offset;
            QTest::newRow(qPrintable(QStringLiteral("inside a JPEG") + tail))
                << "shot.jpg" << QString() << "jpg" << offset;
            QTest::newRow(qPrintable(QStringLiteral("inside a PNG") + tail))
                << "shot.png" << QString() << "png" << offset;
            QTest::newRow(qPrintable(QStringLiteral("inside a TIFF") + tail))
                << "shot.tif" << QString() << "tif" << offset;
            QTest::newRow(qPrintable(QStringLiteral("export JPEG") + tail))
                << "shot.jpg" << "jpeg" << "jpg" << offset;
            QTest::newRow(qPrintable(QStringLiteral("export TIFF") + tail))
                << "shot.jpg" << "tiff" << "tif" << offset;
            QTest::newRow(qPrintable(QStringLiteral("export PNG") + tail))
                << "shot.jpg" << "png" << "png" << offset;
            QTest::newRow(qPrintable(QStringLiteral("export WebP") + tail))
                << "shot.jpg" << "webp" << "webp" << offset;
        }
    }
    void writtenDatesCarryTheCameraDigits()
    {
        QFETCH(QString, source);
        QFETCH(QString, format);
        QFETCH(QString, written);
        QFETCH(QString, offset);
        pk::catalog::PhotoId id = 0;
        QString path;
        auto setup = importShot(source, offset, &id, &path);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QVERIFY(id != 0);
        // Inside the program the capture time is the wall clock marked UTC.
        QCOMPARE(setup->catalog()->photo(id).captureTime,
                 QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22), Qt::UTC));
        Answer answer = pk::test::callTool(*setup, QStringLiteral("set_metadata"),
                                           QStringLiteral("{\"photos\": [%1], \"rating\": 3}").arg(id));
        QVERIFY2(!answer.error, qPrintable(answer.text));

        QString target;
        if (format.isEmpty()) {
            answer = pk::test::callTool(*setup, QStringLiteral("write_metadata"),
                                        QStringLiteral("{\"photos\": [%1]}").arg(id));
            QVERIFY2(!answer.error, qPrintable(answer.text));
            const QFileInfo info(path);
            target = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + written;
        } else {
            const QString out = QFileInfo(path).absolutePath() + QStringLiteral("/out");
            const QJsonObject arguments{
                {QStringLiteral("photos"), QJsonArray{id}},
                {QStringLiteral("spec"), QJsonObject{{QStringLiteral("folder"), out}, {QStringLiteral("format"), format}}}};
            answer = pk::test::callTool(*setup, QStringLiteral("export_photos"),
                                        QJsonDocument(arguments).toJson(QJsonDocument::Compact));
            QVERIFY2(!answer.error, qPrintable(answer.text));
            const QJsonArray files = answer.data.value(QLatin1String("exported")).toArray();
            QCOMPARE(files.size(), 1);
            target = files.first().toObject().value(QLatin1String("path")).toString();
            QCOMPARE(QFileInfo(target).suffix(), written);
        }
        QVERIFY2(QFileInfo(target).isFile(), qPrintable(target));

        const QJsonObject dates = fileDatesOf(target);
        // The rating proves the write reached the file; the XMP dates are
        // the ones this program wrote.
        QCOMPARE(pk::test::exiftoolTags(target, {QStringLiteral("XMP:Rating")}).value("XMP:Rating").toInt(), 3);
        QVERIFY2(dates.contains(QLatin1String("XMP:DateCreated")), qPrintable(QJsonDocument(dates).toJson()));
        QVERIFY2(dates.contains(QLatin1String("XMP:DateTimeOriginal")), qPrintable(QJsonDocument(dates).toJson()));
        if (written != QLatin1String("xmp"))
            QVERIFY2(dates.contains(QLatin1String("EXIF:DateTimeOriginal")), qPrintable(QJsonDocument(dates).toJson()));
        for (auto it = dates.begin(); it != dates.end(); ++it) {
            const QString value = it.value().toString();
            const QString where = it.key() + QStringLiteral(" = ") + value;
            if (it.key().contains(QLatin1String("Offset"))) {
                // Offset tags appear only with the photo's own offset.
                QVERIFY2(!offset.isEmpty(), qPrintable(where));
                QCOMPARE(value, offset);
                continue;
            }
            QVERIFY2(value.startsWith(kCameraDigits), qPrintable(where));
            const QString zoneText = value.mid(kCameraDigits.size());
            QVERIFY2(zoneText.isEmpty() || zoneText == offset, qPrintable(where));
        }
        // The XMP dates name the photo's own offset, and nothing else.
        QCOMPARE(dates.value(QLatin1String("XMP:DateCreated")).toString(), kCameraDigits + offset);
        QCOMPARE(dates.value(QLatin1String("XMP:DateTimeOriginal")).toString(), kCameraDigits + offset);
    }
};

PK_TEST_CLASS(SessionFileDatesTest)
#include "tst_session_filedates.moc"
