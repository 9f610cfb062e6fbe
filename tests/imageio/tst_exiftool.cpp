// Interoperability with a real peer: exiftool reads the XMP this system
// writes (sidecar, JPEG, PNG, TIFF), and this system reads the XMP exiftool
// writes into the same kinds of file. Skipped only when exiftool is absent.
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"

#include "testmain.h"
#include "tst_xmpfixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace pk::imageio;

namespace {

// Searches PATH afresh on each call and gives an empty string when the program is not found, which
// initTestCase() uses to decide on skipping.
QString exiftool()
{
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// Runs exiftool with the arguments; its standard output. `ok` tells
// whether it ran and succeeded.
QByteArray runExiftool(const QStringList &arguments, bool *ok = nullptr)
{
    // Cleared first, so that the early return below leaves it false and only a clean exit sets it
    // to true.
    if (ok)
        *ok = false;
    QProcess process;
    process.start(exiftool(), arguments);
    // waitForFinished() also gives false when the process could not start, so a missing program
    // and a run of over 60 seconds both end here. A crash or a non-zero exit code counts as
    // failure too. The caller then gets an empty array, with exiftool's own message in the test
    // log.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << "exiftool failed:" << process.readAllStandardError();
        return {};
    }
    if (ok)
        *ok = true;
    return process.readAllStandardOutput();
}

ImageMetadata peerRecord()
{
    ImageMetadata m;
    m.title = QStringLiteral("Harbour at dusk");
    m.description = QStringLiteral("Boats & \"lights\" <3");
    m.creator = QStringLiteral("Ann Lee");
    m.rights = QStringLiteral("\u00a9 2023 Ann Lee");
    m.rating = 4;
    m.label = QStringLiteral("red");
    m.keywords = { QStringLiteral("Sea"), QStringLiteral("Travel") };
    // QTimeZone takes seconds east of UTC: 7200 is two hours, which exiftool prints as +02:00.
    m.captureTime = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), QTimeZone(7200));
    m.hasGps = true;
    m.latitude = 48.8566;
    m.longitude = -2.3522;
    return m;
}

// A fresh file of the kind, or for "xmp" just the path of a sidecar to be.
QString prepare(const QTemporaryDir &dir, const QString &kind)
{
    // The kind serves both as the file's extension and, in upper or lower case as given, as the
    // format name for saveTestImage(). An empty result means that the image could not be saved, so
    // callers check it before going on.
    const QString path = dir.filePath(QStringLiteral("photo.") + kind);
    if (kind != QLatin1StringView("xmp")
        && !pk::test::saveTestImage(path, kind.toLatin1().constData()))
        return {};
    return path;
}

} // namespace

// The test functions share no state: each data row makes its own temporary folder, which goes away
// with the row, so rows can run alone or in any order.
class TestExiftool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip inside initTestCase() makes Qt Test skip every test function of the class, so the
        // others need not look for exiftool themselves.
        if (exiftool().isEmpty())
            QSKIP("exiftool is not installed (Debian package libimage-exiftool-perl); "
                  "the interoperability tests need it.");
    }

    // weReadWhatPeerWrites_data() calls this too, so a row added here is also run in the other
    // direction.
    void peerReadsWhatWeWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sidecar") << QStringLiteral("xmp");
        QTest::newRow("inside a JPEG") << QStringLiteral("jpg");
        QTest::newRow("inside a PNG") << QStringLiteral("png");
        QTest::newRow("inside a TIFF") << QStringLiteral("tif");
    }
    void peerReadsWhatWeWrite()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = prepare(dir, kind);
        QVERIFY(!path.isEmpty());
        const ImageMetadata m = peerRecord();
        QString error;
        // The sidecar does not exist yet and is created by this call, while the other kinds take
        // the metadata into the image that prepare() saved.
        const bool written = kind == QLatin1StringView("xmp")
            ? writeSidecar(path, m, QJsonObject(), &error)
            : writeMetadata(path, m, QJsonObject(), &error);
        QVERIFY2(written, qPrintable(error));

        // -j asks for JSON and -n for raw values, so that GPS positions come as signed decimal
        // degrees and not as text with degrees and a hemisphere. Naming the XMP group in each tag
        // keeps a copy of the value in EXIF from answering in its place.
        const QByteArray output = runExiftool({ QStringLiteral("-j"), QStringLiteral("-n"),
            QStringLiteral("-XMP-dc:Title"), QStringLiteral("-XMP-dc:Description"),
            QStringLiteral("-XMP-dc:Creator"), QStringLiteral("-XMP-dc:Rights"),
            QStringLiteral("-XMP-dc:Subject"), QStringLiteral("-XMP-xmp:Rating"),
            QStringLiteral("-XMP-xmp:Label"), QStringLiteral("-XMP-photoshop:DateCreated"),
            QStringLiteral("-XMP-exif:DateTimeOriginal"), QStringLiteral("-XMP-exif:GPSLatitude"),
            QStringLiteral("-XMP-exif:GPSLongitude"), path });
        // exiftool prints an array with one object per file. After a failed run the output is
        // empty, at(0) is undefined and toObject() gives an empty object, which the next check
        // catches.
        const QJsonObject tags = QJsonDocument::fromJson(output).array().at(0).toObject();
        QVERIFY2(!tags.isEmpty(), output.constData());
        QCOMPARE(tags.value(QStringLiteral("Title")).toString(), m.title);
        QCOMPARE(tags.value(QStringLiteral("Description")).toString(), m.description);
        QCOMPARE(tags.value(QStringLiteral("Creator")).toString(), m.creator);
        QCOMPARE(tags.value(QStringLiteral("Rights")).toString(), m.rights);
        QCOMPARE(tags.value(QStringLiteral("Subject")).toArray(),
            (QJsonArray { QStringLiteral("Sea"), QStringLiteral("Travel") }));
        QCOMPARE(tags.value(QStringLiteral("Rating")).toDouble(), 4.0);
        // The record holds "red" but the file holds "Red": the label's case changes on writing.
        // weReadWhatPeerWrites() checks the way back, from "Purple" to "purple".
        QCOMPARE(tags.value(QStringLiteral("Label")).toString(), QStringLiteral("Red"));
        QCOMPARE(tags.value(QStringLiteral("DateCreated")).toString(),
            QStringLiteral("2023:04:05 06:07:08+02:00"));
        QCOMPARE(tags.value(QStringLiteral("DateTimeOriginal")).toString(),
            QStringLiteral("2023:04:05 06:07:08+02:00"));
        // The position passes through a text form in the file, so it is compared within 1e-7
        // degrees, about a centimetre on the ground. For the longitude, -2.3522 + 2.3522 must come
        // out near zero.
        QVERIFY(qAbs(tags.value(QStringLiteral("GPSLatitude")).toDouble() - 48.8566) < 1e-7);
        QVERIFY(qAbs(tags.value(QStringLiteral("GPSLongitude")).toDouble() + 2.3522) < 1e-7);
    }

    // The program's capture times are wall clocks marked as UTC: files get
    // their digits with no zone, unless the file already gives an offset
    // for the same digits (in its XMP, or in a JPEG's EXIF), which is kept.
    void wallClockDatesNameOnlyTheFileOwnOffset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("own");      // "xmp", "exif" or empty: where the file's offset is
        QTest::addColumn<int>("second");       // of the time written; the file's own is 8
        QTest::addColumn<QString>("expected"); // exiftool's reading of XMP DateCreated
        const QStringList kinds{ QStringLiteral("xmp"), QStringLiteral("jpg"), QStringLiteral("png"),
            QStringLiteral("tif") };
        // Each kind gets three rows. With an XMP offset in the file, second 8 repeats the file's
        // digits and keeps +02:00, while second 9 differs from them and must be written with no
        // zone.
        for (const QString &kind : kinds) {
            QTest::addRow("%s, no offset in the file", qPrintable(kind))
                << kind << QString() << 8 << QStringLiteral("2023:04:05 06:07:08");
            QTest::addRow("%s, the file's XMP offset for the same digits", qPrintable(kind))
                << kind << QStringLiteral("xmp") << 8 << QStringLiteral("2023:04:05 06:07:08+02:00");
            QTest::addRow("%s, the file's XMP offset for other digits", qPrintable(kind))
                << kind << QStringLiteral("xmp") << 9 << QStringLiteral("2023:04:05 06:07:09");
        }
        QTest::newRow("jpg, the file's EXIF offset for the same digits")
            << QStringLiteral("jpg") << QStringLiteral("exif") << 8
            << QStringLiteral("2023:04:05 06:07:08+02:00");
        QTest::newRow("jpg, the file's EXIF offset for other digits")
            << QStringLiteral("jpg") << QStringLiteral("exif") << 9 << QStringLiteral("2023:04:05 06:07:09");
    }
    void wallClockDatesNameOnlyTheFileOwnOffset()
    {
        QFETCH(QString, kind);
        QFETCH(QString, own);
        QFETCH(int, second);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = prepare(dir, kind);
        QVERIFY(!path.isEmpty());
        const bool sidecar = kind == QLatin1StringView("xmp");
        QString error;
        // With `own` empty neither branch runs, and the file has no capture time before the write
        // under test.
        if (own == QLatin1StringView("xmp")) {
            // What another program wrote: a capture time with its offset.
            ImageMetadata first;
            first.captureTime = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), QTimeZone(7200));
            QVERIFY2(sidecar ? writeSidecar(path, first, QJsonObject(), &error)
                             : writeMetadata(path, first, QJsonObject(), &error),
                qPrintable(error));
        } else if (own == QLatin1StringView("exif")) {
            bool ran = false;
            // EXIF keeps the offset in a tag apart from the date, so both are set.
            // -overwrite_original stops exiftool from leaving a backup copy beside the photo.
            runExiftool({ QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                            QStringLiteral("-EXIF:DateTimeOriginal=2023:04:05 06:07:08"),
                            QStringLiteral("-EXIF:OffsetTimeOriginal=+02:00"), path },
                &ran);
            QVERIFY(ran);
        }

        ImageMetadata m;
        // Where the expected date equals the one already in the file, the date alone could not
        // show that the second write happened. The rating does, as no earlier step sets it.
        m.rating = 2;
        // UTC here only marks a wall clock, so the expected strings never end in Z or +00:00.
        m.captureTime = QDateTime(QDate(2023, 4, 5), QTime(6, 7, second), Qt::UTC);
        QVERIFY2(sidecar ? writeSidecar(path, m, QJsonObject(), &error)
                         : writeMetadata(path, m, QJsonObject(), &error),
            qPrintable(error));

        const QByteArray output = runExiftool({ QStringLiteral("-j"), QStringLiteral("-XMP:Rating"),
            QStringLiteral("-XMP-photoshop:DateCreated"), QStringLiteral("-XMP-exif:DateTimeOriginal"), path });
        const QJsonObject tags = QJsonDocument::fromJson(output).array().at(0).toObject();
        QCOMPARE(tags.value(QStringLiteral("Rating")).toInt(), 2);
        QCOMPARE(tags.value(QStringLiteral("DateCreated")).toString(), expected);
        QCOMPARE(tags.value(QStringLiteral("DateTimeOriginal")).toString(), expected);
    }

    void weReadWhatPeerWrites_data()
    {
        peerReadsWhatWeWrite_data();
        // WebP is tested for reading only; the rewrite at the end of the test leaves it out.
        QTest::newRow("inside a WebP") << QStringLiteral("webp");
    }
    void weReadWhatPeerWrites()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = prepare(dir, kind);
        QVERIFY(!path.isEmpty());
        bool ran = false;
        // For the sidecar row no file exists yet, and exiftool creates it. Giving a list tag twice
        // adds two entries, so the two creators are separate items in the file. QProcess passes
        // the arguments without a shell, so spaces and `&` need no quoting.
        runExiftool(
            { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                QStringLiteral("-XMP-dc:Title=Harbour at dusk"),
                QStringLiteral("-XMP-dc:Description=Boats & lights"),
                QStringLiteral("-XMP-dc:Creator=Ann Lee"),
                QStringLiteral("-XMP-dc:Creator=Bo Chen"),
                QStringLiteral("-XMP-dc:Rights=\u00a9 2023 Ann Lee"),
                QStringLiteral("-XMP-dc:Subject=Sea"), QStringLiteral("-XMP-dc:Subject=Travel"),
                QStringLiteral("-XMP-xmp:Rating=3"), QStringLiteral("-XMP-xmp:Label=Purple"),
                QStringLiteral("-XMP-photoshop:DateCreated=2023:04:05 06:07:08+02:00"),
                QStringLiteral("-XMP-exif:GPSLatitude=-33.8568"),
                QStringLiteral("-XMP-exif:GPSLongitude=151.2153"), path },
            &ran);
        QVERIFY(ran);

        ImageMetadata m;
        QString error;
        const bool read = kind == QLatin1StringView("xmp")
            ? readSidecar(path, &m, nullptr, &error)
            : readEmbeddedXmp(path, &m, nullptr, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(m.title, QStringLiteral("Harbour at dusk"));
        QCOMPARE(m.description, QStringLiteral("Boats & lights"));
        // The record has a single creator string, so the file's two entries come back joined by a
        // comma and a space.
        QCOMPARE(m.creator, QStringLiteral("Ann Lee, Bo Chen"));
        QCOMPARE(m.rights, QStringLiteral("\u00a9 2023 Ann Lee"));
        QCOMPARE(m.keywords, (QStringList { QStringLiteral("Sea"), QStringLiteral("Travel") }));
        QCOMPARE(m.rating, 3);
        QCOMPARE(m.label, QStringLiteral("purple"));
        // QDateTime compares moments in time: both sides stand for 04:07:08 UTC.
        QCOMPARE(m.captureTime, QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), QTimeZone(7200)));
        QVERIFY(m.hasGps);
        QVERIFY(qAbs(m.latitude + 33.8568) < 1e-7);
        QVERIFY(qAbs(m.longitude - 151.2153) < 1e-7);

        // And our rewrite of the peer's file keeps it readable for the peer.
        if (kind != QLatin1StringView("xmp") && kind != QLatin1StringView("webp")) {
            // The record just read is written back with only its title changed, so the new title
            // in exiftool's answer can come only from this write.
            m.title = QStringLiteral("Rewritten");
            QVERIFY2(writeMetadata(path, m, QJsonObject(), &error), qPrintable(error));
            const QByteArray again
                = runExiftool({ QStringLiteral("-j"), QStringLiteral("-XMP-dc:Title"), path });
            QCOMPARE(QJsonDocument::fromJson(again)
                         .array()
                         .at(0)
                         .toObject()
                         .value(QStringLiteral("Title"))
                         .toString(),
                QStringLiteral("Rewritten"));
        }
    }
};

// The class has Q_OBJECT inside a source file, so the moc output has to be included here, after
// the full class definition.
PK_TEST_CLASS(TestExiftool)
#include "tst_exiftool.moc"
