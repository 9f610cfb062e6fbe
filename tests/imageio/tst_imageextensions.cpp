// Which files count as photos, answered without asking Qt's plugins where
// the answer is known (raw files, formats Qt builds in, names that are no
// image extension): every answer is the one Qt's image reader gives.
#include "imageio/extensions.h"
#include "testmain.h"

#include <QImageReader>
#include <QTest>

class ImageExtensionsTest : public QObject
{
    Q_OBJECT

private:
    // The formats Qt's reader offers, lower case, asked of Qt here.
    static bool qtReads(const QString &suffix)
    {
        for (const QByteArray &format : QImageReader::supportedImageFormats()) {
            if (QString::fromLatin1(format).toLower() == suffix)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void answersAsQtsReader_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("candidate");
        // The image extensions a photo may have; Qt's reader decides.
        for (const char *suffix : {"jpg", "jpeg", "png", "tif", "tiff", "webp", "bmp", "gif"}) {
            QTest::addRow("%s", suffix) << QString::fromLatin1(suffix) << true;
            QTest::addRow("%s in capitals", suffix) << QString::fromLatin1(suffix).toUpper() << true;
        }
        // Formats Qt may read that are no photo extension here.
        for (const char *suffix : {"svg", "ico", "xpm", "ppm", "pgm", "tga", "icns", "txt"})
            QTest::addRow("%s is no photo", suffix) << QString::fromLatin1(suffix) << false;
    }

    void answersAsQtsReader()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, candidate);
        const bool expected = candidate && qtReads(suffix.toLower());
        QCOMPARE(pk::imageio::isSupportedFile(QStringLiteral("/photos/picture.") + suffix), expected);
        QVERIFY(!pk::imageio::isRawFile(QStringLiteral("/photos/picture.") + suffix));
        QCOMPARE(pk::imageio::supportedExtensions().contains(suffix.toLower()), expected);
    }

    // Qt builds PNG and BMP in; they count whatever the plugins hold.
    void builtInFormatsCount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "a.png";
        QTest::newRow("bmp in capitals") << "a.BMP";
    }

    void builtInFormatsCount()
    {
        QFETCH(QString, name);
        QVERIFY(pk::imageio::isSupportedFile(name));
    }

    void rawFilesCount()
    {
        for (const QString &suffix : pk::imageio::detail::rawExtensions()) {
            QVERIFY2(pk::imageio::isSupportedFile(QStringLiteral("x.") + suffix.toUpper()), qPrintable(suffix));
            QVERIFY(pk::imageio::isRawFile(QStringLiteral("x.") + suffix));
        }
    }
};

PK_TEST_CLASS(ImageExtensionsTest)
#include "tst_imageextensions.moc"
