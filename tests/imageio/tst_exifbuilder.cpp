// The EXIF directories of exported files: which entries a record gives, the
// sensitivity beyond 65,535, capture time with sub-seconds and offset, the
// GPS position, and the resolution-only form of exports without metadata.
#include "imageio/formats/exifbuilder.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"

#include <QTest>
#include <QTimeZone>
#include <QtEndian>

using namespace pk::imageio;
using namespace pk::imageio::detail;

namespace {

// The tag numbers in ascending order, so a comparison does not depend on the order in which the
// builder added its entries. A tag entered twice stays in the list twice and fails the comparison.
QList<int> tagsOf(const Ifd &ifd)
{
    QList<int> tags;
    for (const IfdEntry &e : ifd.entries)
        tags.append(e.tag);
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Every value of a SHORT, LONG, BYTE or UNDEFINED entry; -1 when missing.
QList<qint64> numbers(const Ifd &ifd, quint16 tag)
{
    const IfdEntry *e = ifd.find(tag);
    // The values read below are unsigned, so -1 cannot be mistaken for one. The data rows use it
    // to say that a tag must not be written.
    if (!e)
        return {-1};
    QList<qint64> out;
    // Widths of 2 and 4 bytes are decoded as little-endian numbers, and other types give one byte
    // per step. This matches only directories built as little-endian, as build() asks for.
    const int size = tiffTypeSize(e->type);
    for (quint32 i = 0; i < e->count; ++i) {
        const char *p = e->value.constData() + i * size;
        out.append(size == 2 ? qFromLittleEndian<quint16>(p) : size == 4 ? qFromLittleEndian<quint32>(p) : uchar(*p));
    }
    return out;
}

// The first value of an entry. -1 stands for a missing tag and also for an entry with a count of
// 0, where numbers() returns an empty list.
qint64 number(const Ifd &ifd, quint16 tag)
{
    return numbers(ifd, tag).value(0, -1);
}

// Rationals as "n/d" texts.
QStringList rationals(const Ifd &ifd, quint16 tag)
{
    const IfdEntry *e = ifd.find(tag);
    if (!e)
        return {};
    QStringList out;
    for (quint32 i = 0; i < e->count; ++i) {
        // A rational takes 8 bytes: a 4-byte numerator followed by a 4-byte denominator.
        const char *p = e->value.constData() + 8 * i;
        // Type 10 is the signed rational, used for values such as the exposure bias. Read as
        // unsigned, the numerator of -7/10 would come out as 4294967289.
        const qint64 n = e->type == 10 ? qint64(qFromLittleEndian<qint32>(p)) : qint64(qFromLittleEndian<quint32>(p));
        out.append(QStringLiteral("%1/%2").arg(n).arg(qFromLittleEndian<quint32>(p + 4)));
    }
    return out;
}

// The raw value bytes with any terminating NUL still in place, so the tests can check that it is
// written. A missing tag gives an empty array, which differs from an empty text stored as a single
// NUL.
QByteArray ascii(const Ifd &ifd, quint16 tag)
{
    const IfdEntry *e = ifd.find(tag);
    return e ? e->value : QByteArray();
}

// The common call of the tests: 640 x 480 pixels, colour space tag 1 and little-endian values. The
// byte order must stay little-endian because the readers above decode nothing else.
ExifDirectories build(const ImageMetadata &m, double dpi = 300.0, bool resolutionOnly = false)
{
    return buildExifDirectories(m, QSize(640, 480), dpi, true, resolutionOnly, true);
}

} // namespace

// Each test fills a record, builds the directories from it and reads single tags back with the
// helpers above. Qt Test pairs a slot with the one of the same name ending in _data and runs the
// test once per row.
class ExifBuilderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The ifd0 column leaves out tag 271, which the test adds itself where the record's maker is
    // expected.
    void resolution_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("resolutionOnly");
        QTest::addColumn<QList<int>>("ifd0");
        QTest::addColumn<bool>("othersEmpty");
        // Tags 282, 283 and 296 come and go together: a unit without a resolution would mean
        // nothing. Orientation and software do not depend on the resolution and stay.
        QTest::newRow("no resolution tags at 0 dpi") << 0.0 << false << QList<int>{274, 305} << false;
        QTest::newRow("300 dpi") << 300.0 << false << QList<int>{274, 282, 283, 296, 305} << false;
        QTest::newRow("resolution only at 72 dpi") << 72.0 << true << QList<int>{282, 283, 296} << true;
        QTest::newRow("resolution only at 0 dpi is empty") << 0.0 << true << QList<int>{} << true;
    }

    void resolution()
    {
        QFETCH(double, dpi);
        QFETCH(bool, resolutionOnly);
        QFETCH(QList<int>, ifd0);
        QFETCH(bool, othersEmpty);
        ImageMetadata m;
        m.make = QStringLiteral("Maker"); // not written when resolution only
        // Position and sensitivity are set so that the GPS and EXIF directories would have
        // content. Finding them empty then proves that the resolution-only form drops them.
        m.hasGps = true;
        m.iso = 200;
        const ExifDirectories dirs = build(m, dpi, resolutionOnly);
        // tagsOf() sorts, so 271 has to go in at its sorted place: {274, 305} becomes {271, 274,
        // 305}.
        QList<int> expected = ifd0;
        if (!resolutionOnly)
            expected.insert(std::lower_bound(expected.begin(), expected.end(), 271), 271);
        QCOMPARE(tagsOf(dirs.ifd0), expected);
        QCOMPARE(dirs.exif.isEmpty(), othersEmpty);
        QCOMPARE(dirs.gps.isEmpty(), othersEmpty);
        if (dpi > 0) {
            // The double prints without decimals here, so 300.0 gives "300/1". Both axes must
            // carry it, and unit 2 means inches.
            const QString r = QStringLiteral("%1/1").arg(dpi);
            QCOMPARE(rationals(dirs.ifd0, 282), QStringList{r});
            QCOMPARE(rationals(dirs.ifd0, 283), QStringList{r});
            QCOMPARE(number(dirs.ifd0, 296), 2);
        }
    }

    // An empty record shows which entries are written whatever the picture's metadata holds.
    void fixedEntries()
    {
        const ExifDirectories dirs = build(ImageMetadata());
        // The text has 16 characters, and the length of 17 keeps its NUL in the expected bytes.
        // Without an explicit length the array would end before the NUL.
        QCOMPARE(ascii(dirs.ifd0, 305), QByteArray("Pelkamor Orlenta\0", 17));
        QCOMPARE(dirs.ifd0.find(305)->count, 17u);
        QCOMPARE(number(dirs.ifd0, 274), 1);
        // The version is four bare characters without a NUL, unlike the text entries.
        QCOMPARE(ascii(dirs.exif, 36864), QByteArray("0232"));
        QCOMPARE(number(dirs.exif, 40961), 1);
        QCOMPARE(number(dirs.exif, 40962), 640);
        QCOMPARE(number(dirs.exif, 40963), 480);
        // The full list also proves that unset fields such as exposure, sensitivity and capture
        // time leave no entries behind.
        QCOMPARE(tagsOf(dirs.exif), (QList<int>{36864, 40961, 40962, 40963}));
        QVERIFY(dirs.gps.isEmpty());
        // With false as the fourth argument the colour space is written as 65535, which EXIF
        // defines as uncalibrated, instead of 1 for sRGB.
        const ExifDirectories wide = buildExifDirectories(ImageMetadata(), QSize(10, 10), 0, false, false, true);
        QCOMPARE(number(wide.exif, 40961), 65535);
    }

    // Only the order flags and the start of the finished block are checked, since the value
    // readers above cannot decode big-endian entries. A TIFF header starts with "II" for
    // little-endian and "MM" for big-endian.
    void byteOrderOfAllDirectories()
    {
        ImageMetadata m;
        m.hasGps = true;
        for (bool le : {true, false}) {
            const ExifDirectories dirs = buildExifDirectories(m, QSize(1, 1), 72, true, false, le);
            QCOMPARE(dirs.ifd0.littleEndian, le);
            QCOMPARE(dirs.exif.littleEndian, le);
            QCOMPARE(dirs.gps.littleEndian, le);
            QCOMPARE(exifBlock(m, QSize(1, 1), 72, true, le).left(2), QByteArray(le ? "II" : "MM"));
        }
    }

    void descriptiveEntries()
    {
        ImageMetadata m;
        m.description = QStringLiteral("Caf\u00e9 by the sea");
        m.make = QStringLiteral("Maker");
        m.model = QStringLiteral("Model X");
        m.creator = QStringLiteral("Ann Lee");
        m.rights = QStringLiteral("\u00a9 Ann Lee");
        // Title, keywords and label are set only to show that they add nothing to the first
        // directory; the full tag list below would contain any extra entry.
        m.title = QStringLiteral("Title goes to XMP only");
        m.keywords = {QStringLiteral("Sea")};
        m.label = QStringLiteral("red");
        m.serialNumber = QStringLiteral("123");
        m.lens = QStringLiteral("50mm");
        m.focalLength = 35.5;
        m.focalLength35 = 52.6;
        const ExifDirectories dirs = build(m);
        // The accented letter takes two bytes in UTF-8, so this fails if the text is stored as
        // Latin-1 or reduced to ASCII.
        QCOMPARE(ascii(dirs.ifd0, 270), QStringLiteral("Caf\u00e9 by the sea").toUtf8() + '\0');
        // The length counts the NUL that ends the literal: 5 letters plus 1.
        QCOMPARE(ascii(dirs.ifd0, 271), QByteArray("Maker", 6));
        QCOMPARE(ascii(dirs.ifd0, 272), QByteArray("Model X", 8));
        QCOMPARE(ascii(dirs.ifd0, 315), QByteArray("Ann Lee", 8));
        QCOMPARE(ascii(dirs.ifd0, 33432), QStringLiteral("\u00a9 Ann Lee").toUtf8() + '\0');
        QCOMPARE(tagsOf(dirs.ifd0), (QList<int>{270, 271, 272, 274, 282, 283, 296, 305, 315, 33432}));
        QCOMPARE(ascii(dirs.exif, 42033), QByteArray("123", 4));
        QCOMPARE(ascii(dirs.exif, 42036), QByteArray("50mm", 5));
        // The fraction is expected in lowest terms: 35.5 is 71/2, not 355/10.
        QCOMPARE(rationals(dirs.exif, 37386), QStringList{QStringLiteral("71/2")});
        // This tag holds a whole number, and 52.6 must be rounded to 53, not cut to 52.
        QCOMPARE(number(dirs.exif, 41989), 53);
    }

    void rating_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<qint64>("written");
        // The two -1 values differ in meaning: the first is the record's rating for a rejected
        // picture, the second says that the tag is missing.
        QTest::newRow("rejected writes none") << -1 << qint64(-1);
        QTest::newRow("unrated writes none") << 0 << qint64(-1);
        QTest::newRow("one star") << 1 << qint64(1);
        QTest::newRow("five stars") << 5 << qint64(5);
        // A rating above five is dropped, not lowered to 5.
        QTest::newRow("out of range writes none") << 6 << qint64(-1);
    }

    void rating()
    {
        QFETCH(int, rating);
        QFETCH(qint64, written);
        ImageMetadata m;
        m.rating = rating;
        QCOMPARE(number(build(m).ifd0, 18246), written);
    }

    // Tag 34855 is a SHORT and ends at 65535. From that value on it stays at 65535, 34864 is
    // written as 2, and 34866 carries the real number. Below it, 34855 stands alone.
    void sensitivity_data()
    {
        QTest::addColumn<double>("iso");
        QTest::addColumn<qint64>("photographic");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<qint64>("index");
        QTest::newRow("ISO 100 fits the short tag") << 100.0 << qint64(100) << qint64(-1) << qint64(-1);
        QTest::newRow("ISO 102,400 goes to the exposure index") << 102400.0 << qint64(65535) << qint64(2) << qint64(102400);
        QTest::newRow("ISO 65,535 writes all three") << 65535.0 << qint64(65535) << qint64(2) << qint64(65535);
        // Rounding has to come before the comparison with the limit. The unrounded 65534.6 is
        // still below 65535 and would leave out the two other tags.
        QTest::newRow("ISO 65,534.6 rounds up to the limit") << 65534.6 << qint64(65535) << qint64(2) << qint64(65535);
        // 1e12 does not fit a 32-bit LONG, whose largest value is 4294967295, so the index stops
        // at 4000000000.
        QTest::newRow("huge ISO is capped") << 1e12 << qint64(65535) << qint64(2) << qint64(4000000000LL);
        QTest::newRow("no ISO") << 0.0 << qint64(-1) << qint64(-1) << qint64(-1);
    }

    void sensitivity()
    {
        QFETCH(double, iso);
        QFETCH(qint64, photographic);
        QFETCH(qint64, type);
        QFETCH(qint64, index);
        ImageMetadata m;
        m.iso = iso;
        const ExifDirectories dirs = build(m);
        QCOMPARE(number(dirs.exif, 34855), photographic);
        QCOMPARE(number(dirs.exif, 34864), type);
        QCOMPARE(number(dirs.exif, 34866), index);
    }

    // An exposure time tells whether a zero bias or an unfired flash is a fact or just unknown.
    // With one, both are written even when zero; without one, only a bias other than 0 or a fired
    // flash is.
    void exposureBiasAndFlash_data()
    {
        QTest::addColumn<double>("exposureTime");
        QTest::addColumn<double>("bias");
        QTest::addColumn<bool>("flash");
        QTest::addColumn<QStringList>("biasWritten");
        QTest::addColumn<qint64>("flashWritten");
        QTest::newRow("exposure data writes bias 0 and no flash")
            << 0.004 << 0.0 << false << QStringList{"0/1"} << qint64(0);
        QTest::newRow("exposure data with flash") << 0.004 << -0.7 << true << QStringList{"-7/10"} << qint64(1);
        QTest::newRow("scan without exposure data writes neither")
            << 0.0 << 0.0 << false << QStringList{} << qint64(-1);
        // The two tags are decided separately: a bias does not bring a flash entry with it, nor
        // the other way round in the next row.
        QTest::newRow("scan with a bias writes it") << 0.0 << 1.5 << false << QStringList{"3/2"} << qint64(-1);
        QTest::newRow("scan with flash writes it") << 0.0 << 0.0 << true << QStringList{} << qint64(1);
    }

    void exposureBiasAndFlash()
    {
        QFETCH(double, exposureTime);
        QFETCH(double, bias);
        QFETCH(bool, flash);
        QFETCH(QStringList, biasWritten);
        QFETCH(qint64, flashWritten);
        ImageMetadata m;
        m.exposureTime = exposureTime;
        m.exposureBias = bias;
        m.flashFired = flash;
        const ExifDirectories dirs = build(m);
        QCOMPARE(rationals(dirs.exif, 37380), biasWritten);
        QCOMPARE(number(dirs.exif, 37385), flashWritten);
        // 0.004 s is 4/1000, which reduces to 1/250.
        if (exposureTime > 0)
            QCOMPARE(rationals(dirs.exif, 33434), QStringList{QStringLiteral("1/250")});
    }

    void captureTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("subSec");
        QTest::addColumn<QByteArray>("offset");
        const QDate d(2021, 7, 4);
        // Sub-second digits are read as a decimal fraction, so 70 ms must be written "070"; "70"
        // would mean 700 ms. The zone is given in seconds: 7200 is +02:00.
        QTest::newRow("milliseconds and a positive offset")
            << QDateTime(d, QTime(9, 30, 15, 70), QTimeZone(7200)) << QByteArray("2021:07:04 09:30:15")
            << QByteArray("070") << QByteArray("+02:00");
        QTest::newRow("local time writes no offset")
            << QDateTime(d, QTime(9, 30, 15, 70), Qt::LocalTime) << QByteArray("2021:07:04 09:30:15")
            << QByteArray("070") << QByteArray();
        // A wall clock marked as UTC, as the program keeps capture times,
        // names no zone.
        QTest::newRow("whole seconds write no sub-seconds, UTC writes no offset")
            << QDateTime(d, QTime(9, 30, 15), Qt::UTC) << QByteArray("2021:07:04 09:30:15") << QByteArray()
            << QByteArray();
        // A fixed offset of 0 seconds is treated like UTC, so "+00:00" is not expected.
        QTest::newRow("a zero offset writes no offset")
            << QDateTime(d, QTime(9, 30, 15), QTimeZone(0)) << QByteArray("2021:07:04 09:30:15") << QByteArray()
            << QByteArray();
        // The year 987 is padded to four digits to keep the fixed layout of the text. The offset
        // is -34200 s, which checks the sign together with a part hour.
        QTest::newRow("negative half-hour offset")
            << QDateTime(QDate(987, 1, 2), QTime(3, 4, 5, 999), QTimeZone(-(9 * 3600 + 1800)))
            << QByteArray("0987:01:02 03:04:05") << QByteArray("999") << QByteArray("-09:30");
        QTest::newRow("no capture time") << QDateTime() << QByteArray() << QByteArray() << QByteArray();
    }

    void captureTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, subSec);
        QFETCH(QByteArray, offset);
        ImageMetadata m;
        m.captureTime = time;
        const ExifDirectories dirs = build(m);
        // Adds the NUL only to a text that is expected. An empty expectation must stay empty,
        // because ascii() returns that for a missing tag.
        const auto withNul = [](const QByteArray &b) { return b.isEmpty() ? b : b + '\0'; };
        QCOMPARE(ascii(dirs.exif, 36867), withNul(text));
        // The original and the digitized time both get the capture time.
        QCOMPARE(ascii(dirs.exif, 36868), withNul(text));
        QCOMPARE(ascii(dirs.exif, 37521), withNul(subSec));
        QCOMPARE(ascii(dirs.exif, 36881), withNul(offset));
    }

    // In altRef, 0 means above sea level, 1 below it, and -1 that the tag is missing. An empty
    // altText likewise expects no altitude.
    void gps_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<QByteArray>("latRef");
        QTest::addColumn<QByteArray>("lonRef");
        QTest::addColumn<qint64>("altRef");
        QTest::addColumn<QString>("altText");
        // The sign goes into the reference and the rational holds the magnitude: -12.5 gives
        // reference 1 and 25/2.
        QTest::newRow("south, west, below sea level")
            << -33.8568 << -151.2153 << -12.5 << QByteArray("S") << QByteArray("W") << qint64(1) << "25/2";
        QTest::newRow("north, east, above sea level")
            << 48.8566 << 2.3522 << 35.0 << QByteArray("N") << QByteArray("E") << qint64(0) << "35/1";
        // Altitude 0 is the record's "no altitude": no tag says sea level.
        QTest::newRow("equator and meridian, no altitude")
            << 0.0 << 0.0 << 0.0 << QByteArray("N") << QByteArray("E") << qint64(-1) << QString();
        QTest::newRow("position without altitude")
            << 48.8566 << 2.3522 << 0.0 << QByteArray("N") << QByteArray("E") << qint64(-1) << QString();
        // NaN compares unequal to 0, so a plain test for a non-zero altitude would let it through.
        QTest::newRow("altitude not a number")
            << 48.8566 << 2.3522 << qQNaN() << QByteArray("N") << QByteArray("E") << qint64(-1) << QString();
    }

    void gps()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, altitude);
        QFETCH(QByteArray, latRef);
        QFETCH(QByteArray, lonRef);
        QFETCH(qint64, altRef);
        QFETCH(QString, altText);
        ImageMetadata m;
        m.hasGps = true;
        m.latitude = latitude;
        m.longitude = longitude;
        m.altitude = altitude;
        const ExifDirectories dirs = build(m);
        QCOMPARE(numbers(dirs.gps, 0), (QList<qint64>{2, 3, 0, 0}));
        QCOMPARE(ascii(dirs.gps, 1), latRef + '\0');
        QCOMPARE(ascii(dirs.gps, 3), lonRef + '\0');
        QCOMPARE(number(dirs.gps, 5), altRef);
        QCOMPARE(rationals(dirs.gps, 6), altText.isEmpty() ? QStringList() : QStringList{altText});
        // Tag 2 is the latitude and tag 4 the longitude, each stored as degrees, minutes and
        // seconds.
        for (const auto &[tag, value] : {std::pair<quint16, double>{2, latitude}, {4, longitude}}) {
            const QStringList dms = rationals(dirs.gps, tag);
            QCOMPARE(dms.size(), 3);
            double back = 0;
            double scale = 1;
            for (const QString &r : dms) {
                const QStringList nd = r.split(QLatin1Char('/'));
                // Adds the parts up again as degrees: scale is 1 for degrees, 60 for minutes and
                // 3600 for seconds.
                back += nd[0].toDouble() / nd[1].toDouble() / scale;
                scale *= 60;
            }
            // The sign is in the reference tag, so the magnitudes are compared. 1e-8 degrees is
            // about a millimetre on the ground, which whole seconds could not reach.
            QVERIFY2(std::fabs(back - std::fabs(value)) < 1e-8, qPrintable(dms.join(QLatin1Char(' '))));
        }
        // The sum above would also accept an uneven split, so one row checks the parts: 0.8568 x
        // 60 = 51.408 minutes, and 0.408 x 60 = 24.48 seconds.
        if (latitude == -33.8568) {
            const QStringList dms = rationals(dirs.gps, 2);
            QCOMPARE(dms[0], QStringLiteral("33/1"));
            QCOMPARE(dms[1], QStringLiteral("51/1"));
            const QStringList s = dms[2].split(QLatin1Char('/'));
            QVERIFY(std::fabs(s[0].toDouble() / s[1].toDouble() - 24.48) < 1e-6);
        }
    }

    // hasGps alone decides: 0/0 is a real place, so the coordinates cannot show whether a position
    // is known.
    void noGpsWithoutPosition()
    {
        ImageMetadata m;
        m.latitude = 10; // no hasGps: not a position
        QVERIFY(build(m).gps.isEmpty());
    }
};

PK_TEST_CLASS(ExifBuilderTest)
#include "tst_exifbuilder.moc"
