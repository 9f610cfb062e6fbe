// Sidecar files: their names, the written bytes, reading them back, keeping
// other programs' properties over a rewrite, and refusing to replace a
// sidecar that cannot be read.
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"
#include "imageio/xmpmapping.h"

#include "testmain.h"
#include "tst_xmpfixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace pk::imageio;

namespace {

// The packet mixes what a rewrite replaces or removes (title, keywords, rating, develop settings)
// with what it must keep (the creation date and the cam properties). It also covers three ways of
// storing a property: as an attribute, as an element and as a structure with fields.
const QByteArray kForeignSidecar
    = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:cam=\"http://example.com/cam/1.0/\" "
      "xmlns:pkor=\"http://ns.pelkamor.com/orlenta/1.0/\" "
      "xmp:CreateDate=\"2021-06-07T08:09:10\" cam:Shots=\"12\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old title</rdf:li></rdf:Alt></dc:title>"
      "<dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>"
      "<xmp:Rating>5</xmp:Rating>"
      "<pkor:ProcessVersion>1</pkor:ProcessVersion>"
      "<pkor:DevelopSettings>{\"exposure\":2}</pkor:DevelopSettings>"
      "<cam:Lens rdf:parseType=\"Resource\"><cam:Name>Wide</cam:Name></cam:Lens>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";

} // namespace

// The tests go from the sidecar's name to its exact bytes, then to merging with an existing file
// and to the failures. The main rule is that writeSidecar updates what is already there and
// refuses, leaving the file as it was, when it cannot read all of it.
class TestSidecar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sidecarPaths_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("sidecar");
        QTest::newRow("bare file name")
            << QStringLiteral("photo.jpg") << QStringLiteral("photo.xmp");
        QTest::newRow("dot folder kept")
            << QStringLiteral("./photo.jpg") << QStringLiteral("./photo.xmp");
        QTest::newRow("file in the root")
            << QStringLiteral("/photo.jpg") << QStringLiteral("/photo.xmp");
        // The suffix is replaced whatever it is, so IMG_0001.JPG would lead to the same sidecar as
        // the raw file.
        QTest::newRow("raw and jpeg share one sidecar")
            << QStringLiteral("/shoot/IMG_0001.CR2") << QStringLiteral("/shoot/IMG_0001.xmp");
        // Only the part after the last dot is replaced; a name without a dot, as in the next row,
        // gets .xmp appended.
        QTest::newRow("sidecar of archive.tar.gz")
            << QStringLiteral("/a/archive.tar.gz") << QStringLiteral("/a/archive.tar.xmp");
        QTest::newRow("name without suffix")
            << QStringLiteral("/a/b/README") << QStringLiteral("/a/b/README.xmp");
        // The path is changed as text only and is not resolved against the current folder.
        QTest::newRow("relative folder not made absolute")
            << QStringLiteral("pics/x.png") << QStringLiteral("pics/x.xmp");
        // The C++ literal holds a single backslash. Only the slash separates folders, so the
        // backslash must survive.
        QTest::newRow("backslash is part of the name")
            << QStringLiteral("/a/b\\c.jpg") << QStringLiteral("/a/b\\c.xmp");
    }
    void sidecarPaths()
    {
        QFETCH(QString, photo);
        QFETCH(QString, sidecar);
        QCOMPARE(sidecarPath(photo), sidecar);
    }

    // The comparison is byte for byte, so a change in the writer's indentation, property order or
    // namespaces fails here until the stored file is updated as well.
    void writtenSidecarIsTheGoldenText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(writeSidecar(path, ImageMetadata(), QJsonObject()));
        QCOMPARE(pk::test::readBytes(path),
            pk::test::readBytes(QStringLiteral(ORLENTA_TEST_DATA_DIR "/xmp/sidecar-minimal.xmp")));
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        ImageMetadata m;
        m.title = QStringLiteral("Sea");
        // A keyword with | describes a path through a hierarchy. It must come back as one entry
        // and in its place, without Places, France or Paris turning up as extra keywords.
        m.keywords = { QStringLiteral("Places|France|Paris"), QStringLiteral("Travel") };
        m.rating = 3;
        m.label = QStringLiteral("green");
        // QDateTime compares points in time, so the UTC offset has to survive the round trip. If
        // it were dropped, the time would be read as local and differ wherever local time is not
        // UTC.
        m.captureTime = QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const QJsonObject settings { { QStringLiteral("processVersion"), 1 },
            { QStringLiteral("exposure"), 0.25 } };
        QString error;
        QVERIFY2(writeSidecar(path, m, settings, &error), qPrintable(error));
        ImageMetadata read;
        QJsonObject readSettings;
        QVERIFY2(readSidecar(path, &read, &readSettings, &error), qPrintable(error));
        QCOMPARE(read.title, m.title);
        QCOMPARE(read.keywords, m.keywords);
        QCOMPARE(read.rating, 3);
        QCOMPARE(read.label, m.label);
        QCOMPARE(read.captureTime, m.captureTime);
        QCOMPARE(readSettings, settings);
        // Either half alone.
        QVERIFY(readSidecar(path, nullptr, &readSettings));
        QCOMPARE(readSettings, settings);
        // A fresh record is used, so the title cannot be left over from the first read.
        ImageMetadata only;
        QVERIFY(readSidecar(path, &only, nullptr));
        QCOMPARE(only.title, m.title);
    }

    void rewriteKeepsForeignProperties()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(pk::test::writeBytes(path, kForeignSidecar));
        // The title, the settings and the capture time are left unset on purpose, to see what the
        // rewrite does with the old values.
        ImageMetadata m;
        m.keywords = { QStringLiteral("new") };
        m.rating = 2;
        QVERIFY(writeSidecar(path, m, QJsonObject()));

        // The packet itself is parsed here, because the cam properties have to be looked up by
        // namespace and name.
        XmpPacket packet;
        QVERIFY(parseXmpPacket(pk::test::readBytes(path), packet));
        const QString cam = QStringLiteral("http://example.com/cam/1.0/");
        QVERIFY(findProperty(packet, cam, u"Shots"));
        const XmpNode *lens = findProperty(packet, cam, u"Lens");
        QVERIFY(lens);
        QString name;
        // The name lies inside the Lens structure, so finding it shows that nested content is kept
        // too, not just the top-level property.
        QVERIFY(findField(*lens, cam, u"Name", name));
        QCOMPARE(name, QStringLiteral("Wide"));
        // An unset capture time leaves the old date in place, unlike the empty title, which
        // removes the old one.
        QCOMPARE(findProperty(packet, QString(xmpns::kXmp), u"CreateDate")->value,
            QStringLiteral("2021-06-07T08:09:10"));
        // The emptied title and the settings disappear; keywords and rating are replaced.
        QVERIFY(!findProperty(packet, QString(xmpns::kDc), u"title"));
        QVERIFY(!findProperty(packet, QString(xmpns::kPkor), u"DevelopSettings"));
        QVERIFY(!findProperty(packet, QString(xmpns::kPkor), u"ProcessVersion"));
        ImageMetadata read;
        // The stale entry shows that readSidecar replaces the whole settings object: a sidecar
        // without settings must leave it empty, not as it was.
        QJsonObject settings { { QStringLiteral("stale"), 1 } };
        QVERIFY(readSidecar(path, &read, &settings));
        QCOMPARE(read.keywords, QStringList { QStringLiteral("new") });
        QCOMPARE(read.rating, 2);
        QVERIFY(read.title.isEmpty());
        QVERIFY(settings.isEmpty());
        // The capture time comes from the kept xmp:CreateDate.
        QCOMPARE(read.captureTime, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    }

    void unreadableSidecarIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("malformed XML") << QByteArray("<x:xmpmeta><rdf:RDF><rdf:Description>");
        // This content is well-formed XML but holds no rdf:Description, so being parseable is not
        // enough for an update.
        QTest::newRow("no description") << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
        // The explicit length of 10 keeps the two zero bytes at the end.
        QTest::newRow("binary junk") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
    }
    void unreadableSidecarIsNotReplaced()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(pk::test::writeBytes(path, content));
        ImageMetadata m;
        m.title = QStringLiteral("new");
        QString error;
        QVERIFY(!writeSidecar(path, m, QJsonObject(), &error));
        // The message has two parts: writeSidecar puts "Cannot update", the path and a colon in
        // front of the reason the packet was refused. readSidecar below reports the reason alone.
        QVERIFY2(error.startsWith(
                     QStringLiteral("Cannot update ") + path + QStringLiteral(": The XMP packet ")),
            qPrintable(error));
        // A refused write must not have touched the file, so the old content is compared in full.
        QCOMPARE(pk::test::readBytes(path), content);
        QVERIFY(!readSidecar(path, &m, nullptr, &error));
        QVERIFY(error.startsWith(QStringLiteral("The XMP packet ")));
    }

    // A sidecar read only in part would lose the rest on a rewrite: the
    // write is refused and the file stays byte for byte, while reading it
    // for display still gives what it can.
    void partlyReadableSidecarIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows come from the shared fixtures. The test expects the title "Old" from each of
        // them, so a packet added there needs that title too.
        for (const auto &[name, content] : pk::test::partlyReadablePackets(false))
            QTest::newRow(name) << content;
    }
    void partlyReadableSidecarIsNotReplaced()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(pk::test::writeBytes(path, content));
        ImageMetadata m;
        m.title = QStringLiteral("new");
        m.rating = 4;
        QString error;
        // Writing demands a complete parse while readSidecar accepts a partial one, so the same
        // file fails here and is read successfully further down.
        QVERIFY(!writeSidecar(path, m, QJsonObject(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot update ") + path
                     + QStringLiteral(": The XMP packet ")),
            qPrintable(error));
        QCOMPARE(pk::test::readBytes(path), content);
        ImageMetadata read;
        QVERIFY2(readSidecar(path, &read, nullptr, &error), qPrintable(error));
        QCOMPARE(read.title, QStringLiteral("Old"));
    }

    // This is the counterpart to the test above: a large foreign packet that can be read in full
    // must be accepted for rewriting. The strict parser then reads the result, and all 40 history
    // entries must still be there.
    void wholeForeignSidecarKeepsItsHistory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(pk::test::writeBytes(path, pk::test::foreignHistoryPacket()));
        ImageMetadata m;
        m.title = QStringLiteral("new");
        QString error;
        QVERIFY2(writeSidecar(path, m, QJsonObject(), &error), qPrintable(error));
        XmpPacket packet;
        QVERIFY(parseCompleteXmpPacket(pk::test::readBytes(path), packet, &error));
        const XmpNode *history
            = findProperty(packet, QStringLiteral("http://ns.adobe.com/xap/1.0/mm/"), u"History");
        QVERIFY(history);
        QCOMPARE(propertyItems(*history).size(), 40);
    }

    // A file of zero bytes has nothing to lose, so it is replaced like a missing sidecar instead
    // of being refused like a malformed one.
    void emptyOldSidecarIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xmp"));
        QVERIFY(pk::test::writeBytes(path, QByteArray()));
        QVERIFY(writeSidecar(path, ImageMetadata(), QJsonObject()));
        // With both outputs null the call only tells whether the file can be read and parsed.
        QVERIFY(readSidecar(path, nullptr, nullptr));
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.xmp"));
        QString error;
        QVERIFY(!readSidecar(missing, nullptr, nullptr, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open ") + missing + QStringLiteral(": ")),
            qPrintable(error));

        // A folder where the file should go: the write fails and says why.
        const QString folder = dir.filePath(QStringLiteral("taken.xmp"));
        // A folder already has the target name, so no file can be put in its place.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!writeFileAtomically(folder, "x", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + folder + QStringLiteral(": ")),
            qPrintable(error));
        // Missing parent folders are not created. The message says "Cannot write" and not "Cannot
        // update", since there is no old sidecar to merge with.
        const QString noFolder = dir.filePath(QStringLiteral("no/such/a.xmp"));
        QVERIFY(!writeSidecar(noFolder, ImageMetadata(), QJsonObject(), &error));
        QVERIFY(error.startsWith(QStringLiteral("Cannot write ")));
        QVERIFY(!QFileInfo::exists(noFolder));
    }

    void atomicWriteReplacesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        // The second content is shorter than the first on purpose: writing over the old bytes
        // without cutting the file would leave 995 of the 1000 letters behind "short".
        QVERIFY(writeFileAtomically(path, QByteArray(1000, 'a')));
        QVERIFY(writeFileAtomically(path, "short"));
        QCOMPARE(pk::test::readBytes(path), QByteArray("short"));
        QByteArray bytes;
        QVERIFY(readWholeFile(path, bytes));
        QCOMPARE(bytes, QByteArray("short"));
        // No temporary files are left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("f.bin") });
    }
};

PK_TEST_CLASS(TestSidecar)
#include "tst_sidecar.moc"
