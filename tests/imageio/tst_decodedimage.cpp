// The decode result's defaults and facts, and the photo and raw extension tests.
#include "imageio/decodedimage.h"
#include "imageio/extensions.h"
#include "testmain.h"

#include <QImageReader>
#include <QTest>

using namespace pk::imageio;

// Checks the decode result's plain data and the suffix lookups without decoding anything; the
// paths are only strings, and no file is created for them. Qt Test runs each slot by itself, and
// fileTests once per row of fileTests_data. The rows test single paths, while rawList and
// supportedOrder pin the lists' contents and order.
class DecodedImageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const DecodedImage d;
        // A fresh result has a null image and an empty error together, so an empty error alone
        // does not show that a decode took place.
        QVERIFY(d.image.isNull());
        QCOMPARE(d.raw, false);
        QCOMPARE(d.asShotTemperature, 5500.0);
        QCOMPARE(d.asShotTint, 0.0);
        QCOMPARE(d.scale, 1.0);
        QVERIFY(!d.fullSize.isValid());
        QVERIFY(d.error.isEmpty());

        const DecodeOptions o;
        // A default QSize is -1 by -1 and so invalid, which stands for no size limit.
        QVERIFY(!o.targetSize.isValid());
        QVERIFY(o.cancel == nullptr);
    }

    void facts()
    {
        DecodedImage d;
        // Each value differs from its default, so a field that facts() failed to carry over would
        // show.
        d.raw = true;
        d.asShotTemperature = 4150.0;
        d.asShotTint = -7.5;
        d.scale = 0.25;
        const pk::develop::SourceFacts f = d.facts();
        QCOMPARE(f.raw, true);
        QCOMPARE(f.asShotTemperature, 4150.0);
        QCOMPARE(f.asShotTint, -7.5);
        QCOMPARE(f.scale, 0.25);
    }

    void fileTests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("supported");

        QTest::newRow("photo.JPG is supported") << "/p/photo.JPG" << false << true;
        // The list holds "cr2" in lower case, so this row passes only if case is ignored.
        QTest::newRow("photo.CR2 is raw") << "/p/photo.CR2" << true << true;
        QTest::newRow("lower-case dng is raw") << "/p/a.dng" << true << true;
        QTest::newRow("gpr, the last raw entry") << "/p/a.gpr" << true << true;
        QTest::newRow("no suffix is neither") << "/p/photo" << false << false;
        QTest::newRow("a trailing dot is neither") << "/p/photo." << false << false;
        QTest::newRow("a text file is neither") << "/p/notes.txt" << false << false;
        QTest::newRow("an archive's last suffix counts") << "/p/a.tar.png" << false << true;
        QTest::newRow("a folder named like a raw file is judged by its own name")
            << "/p/x.nef/photo.txt" << false << false;
        QTest::newRow("a backslash is an ordinary character") << "/p/a\\b.tif" << false << true;
    }
    void fileTests()
    {
        QFETCH(QString, path);
        QFETCH(bool, raw);
        QFETCH(bool, supported);
        QCOMPARE(isRawFile(path), raw);
        QCOMPARE(isSupportedFile(path), supported);
    }

    void rawList()
    {
        const QStringList &raw = detail::rawExtensions();
        QCOMPARE(raw.size(), 27);
        QCOMPARE(raw.first(), QStringLiteral("cr2"));
        QCOMPARE(raw.last(), QStringLiteral("gpr"));
        // Counted from zero, so an entry inserted before "dng" breaks this as well as the count.
        QCOMPARE(raw.indexOf(QStringLiteral("dng")), 12);
    }

    void supportedOrder()
    {
        const QStringList all = supportedExtensions();
        const QStringList &images = detail::imageExtensions();
        const QStringList &raw = detail::rawExtensions();
        QCOMPARE(all, images + raw);
        // Checked outright because the comparison below would also pass with both lists empty.
        QVERIFY(images.contains(QStringLiteral("jpg")));
        QVERIFY(images.contains(QStringLiteral("png")));

        // Each candidate appears exactly when Qt's reader offers it.
        QStringList readable;
        for (const QByteArray &f : QImageReader::supportedImageFormats())
            readable << QString::fromLatin1(f).toLower();
        QStringList expected;
        // List comparison is ordered, so this sequence must match that of imageExtensions().
        for (const char *c : {"jpg", "jpeg", "png", "tif", "tiff", "webp", "bmp", "gif"})
            if (readable.contains(QLatin1String(c)))
                expected << QLatin1String(c);
        QCOMPARE(images, expected);
    }
};

PK_TEST_CLASS(DecodedImageTest)
#include "tst_decodedimage.moc"
