// The drag payload of photo ids and the Library's small texts, in en_US.
#include "testmain.h"

#include "catalog/photorecord.h"
#include "ui/library/librarytexts.h"

using pk::catalog::PhotoIds;

// Compares the Library's text helpers with fixed expected values: ids read from and written to a
// comma-separated payload, counts with singular and plural, and shutter and exposure texts. A slot
// with a _data twin runs once per row and fetches the columns by name, while the other slots hold
// their cases inline. The expected strings use English words and a decimal point, so they hold
// only under an English locale. The slots share no state and can run in any order.
class TestLibraryTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<PhotoIds>("ids");
        QTest::newRow("blanks, letters and 0 are skipped, repeats kept")
            << QByteArray(" 12, ,abc,0,7,12") << PhotoIds{12, 7, 12};
        QTest::newRow("empty") << QByteArray() << PhotoIds{};
        QTest::newRow("commas only") << QByteArray(",,,") << PhotoIds{};
        QTest::newRow("a plus sign") << QByteArray("+5") << PhotoIds{5};
        QTest::newRow("hex is no decimal") << QByteArray("0x10") << PhotoIds{};
        QTest::newRow("a negative number with blanks") << QByteArray(" -3 ") << PhotoIds{-3};
        // The first number lies above 9223372036854775807, the top of a signed 64-bit id. Only
        // that piece is dropped; the 4 after it still arrives.
        QTest::newRow("20 digits overflow") << QByteArray("12345678901234567890,4") << PhotoIds{4};
        QTest::newRow("the largest id") << QByteArray("9223372036854775807") << PhotoIds{9223372036854775807LL};
    }
    void decode()
    {
        QFETCH(QByteArray, payload);
        QFETCH(PhotoIds, ids);
        QCOMPARE(pk::ui::decodePhotoIds(payload), ids);
    }

    void encode()
    {
        QCOMPARE(pk::ui::encodePhotoIds({5, 31}), QByteArray("5,31"));
        QCOMPARE(pk::ui::encodePhotoIds({}), QByteArray());
        QCOMPARE(pk::ui::encodePhotoIds({42}), QByteArray("42"));
        // 9000000000 does not fit in 32 bits and the 3 comes after a larger id, so the round trip
        // fails if ids are narrowed or sorted on the way.
        const PhotoIds ids{1, 9000000000LL, 3};
        QCOMPARE(pk::ui::decodePhotoIds(pk::ui::encodePhotoIds(ids)), ids);
    }

    void counts()
    {
        QCOMPARE(pk::ui::photoCountText(1), QStringLiteral("1 photo"));
        QCOMPARE(pk::ui::photoCountText(0), QStringLiteral("0 photos"));
        QCOMPARE(pk::ui::photoCountText(12), QStringLiteral("12 photos"));
        QCOMPARE(pk::ui::fileCountText(1), QStringLiteral("1 file"));
        QCOMPARE(pk::ui::fileCountText(3), QStringLiteral("3 files"));
    }

    void shutterSpeed_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1/250") << 0.004 << QStringLiteral("1/250 s");
        QTest::newRow("0.4") << 0.4 << QStringLiteral("0.4 s");
        // 1 / 0.3 is 3.33, which is written as the whole fraction 1/3. The rows for 0.4 and 0.5
        // stay decimal, so being under one second is not enough to make a fraction.
        QTest::newRow("0.3 is a third") << 0.3 << QStringLiteral("1/3 s");
        QTest::newRow("0.5") << 0.5 << QStringLiteral("0.5 s");
        QTest::newRow("30") << 30.0 << QStringLiteral("30 s");
        // 1 / 0.00025 is 4000, which en_US number formatting with grouping would turn into 4,000.
        QTest::newRow("1/4000 without grouping") << 0.00025 << QStringLiteral("1/4000 s");
        QTest::newRow("0") << 0.0 << QString();
        QTest::newRow("negative") << -1.0 << QString();
    }
    void shutterSpeed()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(pk::ui::shutterSpeedText(seconds), text);
    }

    void exposure_data()
    {
        QTest::addColumn<int>("iso");
        QTest::addColumn<double>("focal");
        QTest::addColumn<double>("aperture");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("text");
        const QString dot = QStringLiteral(" ") + QChar(0x00B7) + QStringLiteral(" ");
        QTest::newRow("every part") << 400 << 35.0 << 1.8 << 0.01
                                    << QStringLiteral("ISO 400") + dot + QStringLiteral("35 mm") + dot
                + QStringLiteral("f/1.8") + dot + QStringLiteral("1/100 s");
        QTest::newRow("aperture and time")
            << 0 << 0.0 << 11.0 << 2.0 << QStringLiteral("f/11") + dot + QStringLiteral("2 s");
        // A zero leaves out its part together with the separator, so a lone focal length has no
        // dots around it. The half millimetre is kept here, while 35.0 above reads as 35.
        QTest::newRow("a long focal length") << 0 << 105.5 << 0.0 << 0.0 << QStringLiteral("105.5 mm");
        QTest::newRow("nothing") << 0 << 0.0 << 0.0 << 0.0 << QString();
    }
    void exposure()
    {
        QFETCH(int, iso);
        QFETCH(double, focal);
        QFETCH(double, aperture);
        QFETCH(double, time);
        QFETCH(QString, text);
        pk::catalog::PhotoRecord photo;
        photo.iso = iso;
        photo.focalLength = focal;
        photo.aperture = aperture;
        photo.exposureTime = time;
        QCOMPARE(pk::ui::exposureText(photo), text);
    }
};

PK_TEST_CLASS(TestLibraryTexts)
#include "tst_librarytexts.moc"
