// The EXIF walk: main-chain and SubIFD guards, pixel sizes, first-directory
// fields, exposure data with its APEX and ISO fallbacks, capture time, GPS,
// preview and block locations.
#include "imageio/formats/exifreader.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"
#include "timezoneoverride.h"
#include "tst_tiffbuilder.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace pk::imageio;
using namespace pk::imageio::detail;
using pk::test::fakeJpeg;
using pk::test::TiffLayout;

namespace {

// Starts from default-constructed metadata, so a field the block doesn't supply comes back with
// its default. Tests that need to see an existing value kept call parseExif() themselves with a
// prefilled object.
ImageMetadata parse(const QByteArray &tiff, bool readDimensions = true, bool preferLargest = false,
                    TiffBlockLocations *locations = nullptr)
{
    ImageMetadata md;
    parseExif(tiff, readDimensions, preferLargest, md, locations);
    return md;
}

// IFD0 holds nothing but orientation 1, so exposure values a test reads back can only come from
// the entries the callback puts into the EXIF directory.
ExifDirectories withExif(const std::function<void(Ifd &)> &fill)
{
    ExifDirectories dirs;
    dirs.ifd0.setShort(274, 1);
    fill(dirs.exif);
    return dirs;
}

} // namespace

// Qt Test runs a slot such as gps() once for each row of the slot with the same name plus _data,
// and QFETCH picks the columns by name and type. A renamed column or a changed type therefore has
// to be changed in both slots. The input blocks are built in memory, so no image files are needed.
class ExifReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstDirectoryFields_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little-endian block") << true;
        QTest::newRow("big-endian block") << false;
    }

    void firstDirectoryFields()
    {
        QFETCH(bool, littleEndian);
        ExifDirectories dirs;
        // The row's flag goes to the directory here and to the block builder below, so one test
        // body covers both byte orders with the same expected values.
        dirs.ifd0.littleEndian = littleEndian;
        dirs.ifd0.setAscii(270, QStringLiteral("Harbour at dawn"));
        dirs.ifd0.setAscii(271, QStringLiteral("Maker"));
        dirs.ifd0.setAscii(272, QStringLiteral("Model X"));
        dirs.ifd0.setShort(274, 6);
        dirs.ifd0.setAscii(315, QStringLiteral("Ann Smith"));
        // The rating is stored as SHORT on purpose; orientationAndRatingRules() shows that the
        // same tag stored as LONG is ignored.
        dirs.ifd0.setShort(18246, 4);
        dirs.ifd0.setAscii(33432, QStringLiteral("(c) Ann"));
        dirs.ifd0.setLong(256, 4000);
        dirs.ifd0.setLong(257, 3000);
        const ImageMetadata md = parse(exifTiffBlock(dirs, littleEndian));
        QCOMPARE(md.description, QStringLiteral("Harbour at dawn"));
        QCOMPARE(md.make, QStringLiteral("Maker"));
        QCOMPARE(md.model, QStringLiteral("Model X"));
        QCOMPARE(md.orientation, 6);
        QCOMPARE(md.creator, QStringLiteral("Ann Smith"));
        QCOMPARE(md.rating, 4);
        QCOMPARE(md.rights, QStringLiteral("(c) Ann"));
        QCOMPARE(md.width, 4000);
        QCOMPARE(md.height, 3000);
    }

    void embeddedBlockKeepsTheContainerSize()
    {
        ExifDirectories dirs;
        dirs.ifd0.setLong(256, 4000);
        dirs.ifd0.setLong(257, 3000);
        ImageMetadata md;
        // The size an outer container has already reported. It differs from the 4000 x 3000 in the
        // block, so an overwrite would show.
        md.width = 640;
        md.height = 480;
        // The first false turns off reading of dimensions, which is what protects 640 x 480. With
        // true, as in firstDirectoryFields(), the block's own size is taken.
        parseExif(exifTiffBlock(dirs, true), false, false, md, nullptr);
        QCOMPARE(md.width, 640);
        QCOMPARE(md.height, 480);
    }

    void orientationAndRatingRules_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("ratingAsLong");
        QTest::addColumn<int>("expectedOrientation");
        QTest::addColumn<int>("expectedRating");
        QTest::newRow("orientation 8 and rating 5 taken") << 8 << 5 << false << 8 << 5;
        // The expected 3 is the value captured before the parse, not a default: an orientation
        // outside 1 to 8 leaves the field as it was.
        QTest::newRow("orientation 9 ignored") << 9 << 2 << false << 3 << 2;
        QTest::newRow("orientation 0 ignored") << 0 << 2 << false << 3 << 2;
        QTest::newRow("rating 6 ignored") << 2 << 6 << false << 2 << -1;
        // The value 3 is within range, so only the field type can be the reason for refusing it.
        QTest::newRow("rating of type LONG ignored") << 2 << 3 << true << 2 << -1;
        // 0 is a real rating here and has to replace the -1 set beforehand, so a reader can't
        // treat 0 as "no rating".
        QTest::newRow("rating 0 taken") << 2 << 0 << false << 2 << 0;
    }

    void orientationAndRatingRules()
    {
        QFETCH(int, orientation);
        QFETCH(int, rating);
        QFETCH(bool, ratingAsLong);
        QFETCH(int, expectedOrientation);
        QFETCH(int, expectedRating);
        ExifDirectories dirs;
        dirs.ifd0.setShort(274, quint16(orientation));
        if (ratingAsLong)
            dirs.ifd0.setLong(18246, quint32(rating));
        else
            dirs.ifd0.setShort(18246, quint16(rating));
        ImageMetadata md;
        // Start values that reveal whether a field was written. 3 is an orientation no row stores,
        // and -1 lies outside the rating range, so "ignored" can be told from "taken".
        md.orientation = 3;
        md.rating = -1;
        parseExif(exifTiffBlock(dirs, true), false, false, md, nullptr);
        QCOMPARE(md.orientation, expectedOrientation);
        QCOMPARE(md.rating, expectedRating);
    }

    void exposureFields()
    {
        const ExifDirectories dirs = withExif([](Ifd &exif) {
            exif.setRational(33434, 0.004);
            exif.setRational(33437, 2.8);
            exif.setShort(34855, 800);
            exif.setSRational(37380, -0.7);
            // 0x19 is binary 11001. In the EXIF flash field the lowest bit says whether the flash
            // fired and the higher bits carry other details, so the value has to be masked, not
            // compared with 1.
            exif.setShort(37385, 0x19);
            exif.setRational(37386, 35.5);
            exif.setShort(41989, 50);
            exif.setAscii(42033, QStringLiteral("SN-123"));
            exif.setAscii(42036, QStringLiteral("50mm F1.8"));
        });
        // Built big-endian, while most other tests here build little-endian blocks, so the
        // rational and SHORT values of the EXIF directory are covered in this byte order too.
        const ImageMetadata md = parse(exifTiffBlock(dirs, false));
        // QCOMPARE on doubles allows only a tiny relative difference, so the numerator and
        // denominator in the block must reproduce 0.004 almost exactly.
        QCOMPARE(md.exposureTime, 0.004);
        QCOMPARE(md.fNumber, 2.8);
        QCOMPARE(md.iso, 800.0);
        QCOMPARE(md.exposureBias, -0.7);
        QVERIFY(md.flashFired);
        QCOMPARE(md.focalLength, 35.5);
        QCOMPARE(md.focalLength35, 50.0);
        QCOMPARE(md.serialNumber, QStringLiteral("SN-123"));
        QCOMPARE(md.lens, QStringLiteral("50mm F1.8"));
    }

    // APEX values are logarithmic: the exposure time is 2^-Tv seconds and the f-number is
    // 2^(Av/2). A 0 in the exposureTime or fNumber column means that the direct field is left out
    // of the block.
    void apexFallbacks_data()
    {
        QTest::addColumn<double>("exposureTime");
        QTest::addColumn<double>("tv");
        QTest::addColumn<double>("fNumber");
        QTest::addColumn<double>("av");
        QTest::addColumn<double>("expectedTime");
        QTest::addColumn<double>("expectedF");
        // 2^-6.643856 is about 0.01, and 2^(4/2) is 4.
        QTest::newRow("Tv 6.643856 gives 1/100 s, Av 4 gives f/4")
            << 0.0 << 6.643856 << 0.0 << 4.0 << 0.01 << 4.0;
        QTest::newRow("real values win over APEX") << 0.5 << 6.643856 << 8.0 << 4.0 << 0.5 << 8.0;
        // Converted, Av 45 would be 2^22.5, an f-number of about 5.9 million. The expected 0 means
        // the field stays unset.
        QTest::newRow("Tv of 40 or more is ignored") << 0.0 << 41.0 << 0.0 << 45.0 << 0.0 << 0.0;
        // 2^3 is 8 seconds. Av 0 would convert to f/1, but the expected f-number is 0, so an Av of
        // 0 counts as absent.
        QTest::newRow("negative Tv gives long exposures") << 0.0 << -3.0 << 0.0 << 0.0 << 8.0 << 0.0;
    }

    void apexFallbacks()
    {
        QFETCH(double, exposureTime);
        QFETCH(double, tv);
        QFETCH(double, fNumber);
        QFETCH(double, av);
        QFETCH(double, expectedTime);
        QFETCH(double, expectedF);
        const ExifDirectories dirs = withExif([&](Ifd &exif) {
            // Leaving the tag out, rather than writing 0, gives the reader a block in which the
            // direct value is really missing. The two APEX tags below are written for each row, so
            // rows with a direct value also test which one has priority.
            if (exposureTime > 0)
                exif.setRational(33434, exposureTime);
            if (fNumber > 0)
                exif.setRational(33437, fNumber);
            // Tv is signed because exposures longer than one second have a negative Tv, as in the
            // row with -3.
            exif.setSRational(37377, tv);
            exif.setRational(37378, av);
        });
        const ImageMetadata md = parse(exifTiffBlock(dirs, true));
        // An absolute tolerance is used because Tv is given to six decimals and 2^-Tv is therefore
        // only close to 0.01. QCOMPARE would be too strict for that.
        QVERIFY2(std::fabs(md.exposureTime - expectedTime) < 1e-5,
                 qPrintable(QString::number(md.exposureTime)));
        QVERIFY2(std::fabs(md.fNumber - expectedF) < 1e-5, qPrintable(QString::number(md.fNumber)));
    }

    void isoFallbacks_data()
    {
        QTest::addColumn<int>("iso");
        QTest::addColumn<quint16>("fallbackTag");
        QTest::addColumn<quint32>("fallback");
        QTest::addColumn<double>("expected");
        // 65535 is the largest number a SHORT can hold, so a camera set to ISO 102400 can't store
        // it in the ISO tag. The reader takes 65535 as "at least this much" and looks at the LONG
        // fields.
        QTest::newRow("saturated ISO uses RecommendedExposureIndex 102400")
            << 65535 << quint16(34866) << 102400u << 102400.0;
        // A plausible ISO isn't replaced, even when another sensitivity field disagrees with it.
        QTest::newRow("ISO 100 stays with RecommendedExposureIndex 200")
            << 100 << quint16(34866) << 200u << 100.0;
        QTest::newRow("missing ISO uses StandardOutputSensitivity")
            << 0 << quint16(34865) << 400u << 400.0;
        QTest::newRow("missing ISO uses ISOSpeed") << 0 << quint16(34867) << 3200u << 3200.0;
        // The fallback tag is present but holds 0, which must not replace 65535: a saturated
        // reading still says more than none.
        QTest::newRow("saturated ISO without fallback stays") << 65535 << quint16(34866) << 0u
                                                              << 65535.0;
    }

    void isoFallbacks()
    {
        QFETCH(int, iso);
        QFETCH(quint16, fallbackTag);
        QFETCH(quint32, fallback);
        QFETCH(double, expected);
        const ExifDirectories dirs = withExif([&](Ifd &exif) {
            // An iso of 0 means the tag is missing altogether, which is a different case from a
            // saturated 65535.
            if (iso > 0)
                exif.setShort(34855, quint16(iso));
            exif.setLong(fallbackTag, fallback);
        });
        QCOMPARE(parse(exifTiffBlock(dirs, true)).iso, expected);
    }

    void captureTime_data()
    {
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("subSec");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2021, 7, 4);
        // The digits are a decimal fraction of a second, so "07" is 0.07 s or 70 ms, not 7 ms.
        // 7200 is two hours in seconds.
        QTest::newRow("sub-seconds 07 and offset +02:00")
            << QString() << "2021:07:04 09:30:15" << "07" << "+02:00"
            << QDateTime(day, QTime(9, 30, 15, 70), QTimeZone(7200));
        // The minus sign applies to the minutes as well: -(5 x 3600 + 30 x 60) is -19800 seconds.
        QTest::newRow("offset -05:30") << QString() << "2021:07:04 09:30:15" << "" << "-05:30"
                                       << QDateTime(day, QTime(9, 30, 15), QTimeZone(-19800));
        QTest::newRow("offset Z is UTC") << QString() << "2021:07:04 09:30:15" << "" << "Z"
                                         << QDateTime(day, QTime(9, 30, 15), Qt::UTC);
        // An offset out of range costs only the offset. The date and time are kept and read as
        // local time, as if no offset had been stored.
        QTest::newRow("offset +15:00 gives local time")
            << QString() << "2021:07:04 09:30:15" << "" << "+15:00"
            << QDateTime(day, QTime(9, 30, 15), Qt::LocalTime);
        QTest::newRow("sub-second 5 is 500 ms") << QString() << "2021:07:04 09:30:15" << "5" << ""
                                                << QDateTime(day, QTime(9, 30, 15, 500), Qt::LocalTime);
        // Surrounding blanks are trimmed before the digits are read, and digits after the third
        // are cut off: 0.1234 s becomes 123 ms.
        QTest::newRow("sub-second 1234 is 123 ms")
            << QString() << "2021:07:04 09:30:15" << " 1234 " << ""
            << QDateTime(day, QTime(9, 30, 15, 123), Qt::LocalTime);
        QTest::newRow("all-zero original falls back to DateTime")
            << "2020:01:01 00:00:00" << "0000:00:00 00:00:00" << "" << ""
            << QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
        // The sub-second and offset tags used here belong to the original time. When that is empty
        // and DateTime steps in, applying them would mix data of two different moments.
        QTest::newRow("DateTime takes no sub-seconds or offset")
            << "2020:01:01 10:00:00" << "" << "25" << "+01:00"
            << QDateTime(QDate(2020, 1, 1), QTime(10, 0), Qt::LocalTime);
        // The DateTime column is empty too, so nothing can stand in for the impossible date and
        // the result has to be invalid. The text must not roll over to 2 March.
        QTest::newRow("30 February is no date") << QString() << "2021:02:30 10:00:00" << "" << ""
                                                << QDateTime();
        QTest::newRow("short text is no date") << QString() << "2021:07:04 09:30" << "" << ""
                                               << QDateTime();
        // Only the positions of the digits matter, so a text in ISO style with dashes and a T
        // gives the same result as one with colons and a blank.
        QTest::newRow("other separators are accepted")
            << QString() << "2021-07-04T09:30:15" << "" << ""
            << QDateTime(day, QTime(9, 30, 15), Qt::LocalTime);
    }

    void captureTime()
    {
        QFETCH(QString, dateTime);
        QFETCH(QString, original);
        QFETCH(QString, subSec);
        QFETCH(QString, offset);
        QFETCH(QDateTime, expected);
        ExifDirectories dirs;
        dirs.ifd0.setAscii(306, dateTime);
        dirs.exif.setAscii(36867, original);
        dirs.exif.setAscii(37521, subSec);
        dirs.exif.setAscii(36881, offset);
        // An entry that doesn't depend on the row, so the EXIF directory has a real field even
        // when the row leaves its three texts empty.
        dirs.exif.setShort(34855, 100);
        const ImageMetadata md = parse(exifTiffBlock(dirs, true));
        QCOMPARE(md.captureTime.isValid(), expected.isValid());
        if (expected.isValid()) {
            // Equality of QDateTime compares moments only: 09:30 at +02:00 equals 07:30 UTC. The
            // time spec, the offset and the clock time are therefore compared on their own, or a
            // converted result would pass.
            QCOMPARE(md.captureTime, expected);
            QCOMPARE(md.captureTime.timeSpec(), expected.timeSpec());
            QCOMPARE(md.captureTime.offsetFromUtc(), expected.offsetFromUtc());
            QCOMPARE(md.captureTime.time(), expected.time());
        }
    }

    // Under a zone with daylight saving time, a reading of the hour its
    // clocks skip keeps its digits instead of falling back or being lost.
    void skippedLocalHourKeepsItsDigits()
    {
        // Must be in place before the parse, since local times are resolved in the zone that is
        // current at that moment.
        const pk::test::TimeZoneOverride zone("Europe/Berlin");
        ExifDirectories dirs;
        // A decoy: if the skipped hour were taken for an invalid date, the reader would fall back
        // to this time and the date check below would show 2020.
        dirs.ifd0.setAscii(306, QStringLiteral("2020:01:01 10:00:00"));
        // On this date Berlin's clocks jump from 02:00 to 03:00, so 02:30:15 doesn't exist there
        // as a local time.
        dirs.exif.setAscii(36867, QStringLiteral("2024:03:31 02:30:15"));
        dirs.exif.setShort(34855, 100);
        const ImageMetadata md = parse(exifTiffBlock(dirs, true));
        QVERIFY(md.captureTime.isValid());
        QCOMPARE(md.captureTime.date(), QDate(2024, 3, 31));
        QCOMPARE(md.captureTime.time(), QTime(2, 30, 15));
    }

    void gps_data()
    {
        QTest::addColumn<QString>("latRef");
        QTest::addColumn<QList<double>>("lat");
        QTest::addColumn<QString>("lonRef");
        QTest::addColumn<QList<double>>("lon");
        QTest::addColumn<bool>("lonAsShort");
        QTest::addColumn<int>("altRef");
        QTest::addColumn<double>("alt");
        QTest::addColumn<bool>("hasGps");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("altitude");
        // 48 + 30/60 + 36/3600 is 48.51. The longitude has only two parts, and the missing seconds
        // count as 0: 2 + 15/60 is 2.25.
        QTest::newRow("north east with minutes and seconds")
            << "N" << QList<double>{48, 30, 36} << "E" << QList<double>{2, 15} << false << 0 << 35.0
            << true << 48.51 << 2.25 << 35.0;
        // Coordinates are stored without a sign, and S and W make them negative. An altRef of -1
        // means the block gets neither altitude entry, so the altitude stays 0.
        QTest::newRow("south west negated") << "S" << QList<double>{33.5} << "W"
                                            << QList<double>{70.25} << false << -1 << 0.0 << true
                                            << -33.5 << -70.25 << 0.0;
        QTest::newRow("altitude reference 1 is below sea level")
            << "N" << QList<double>{10} << "E" << QList<double>{20} << false << 1 << 12.5 << true
            << 10.0 << 20.0 << -12.5;
        QTest::newRow("latitude 91 is refused") << "N" << QList<double>{91} << "E"
                                                << QList<double>{20} << false << -1 << 0.0 << false
                                                << 0.0 << 0.0 << 0.0;
        // Coordinates have to be rationals. The number 20 would be a valid longitude, so the type
        // alone causes the refusal.
        QTest::newRow("longitude of type SHORT is refused")
            << "N" << QList<double>{10} << "E" << QList<double>{20} << true << -1 << 0.0 << false
            << 0.0 << 0.0 << 0.0;
        // One bad coordinate discards the pair: the latitude 10 is valid, yet it also stays 0, so
        // no half position is reported.
        QTest::newRow("longitude 181 is refused") << "N" << QList<double>{10} << "E"
                                                  << QList<double>{181} << false << -1 << 0.0
                                                  << false << 0.0 << 0.0 << 0.0;
    }

    void gps()
    {
        QFETCH(QString, latRef);
        QFETCH(QList<double>, lat);
        QFETCH(QString, lonRef);
        QFETCH(QList<double>, lon);
        QFETCH(bool, lonAsShort);
        QFETCH(int, altRef);
        QFETCH(double, alt);
        QFETCH(bool, hasGps);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, altitude);
        ExifDirectories dirs;
        dirs.ifd0.setShort(274, 1);
        dirs.gps.setAscii(1, latRef);
        dirs.gps.setRationals(2, lat);
        dirs.gps.setAscii(3, lonRef);
        if (lonAsShort)
            dirs.gps.setShort(4, quint16(lon.value(0)));
        else
            dirs.gps.setRationals(4, lon);
        // The reference and the altitude are written together or not at all. The reference is a
        // single byte that gives the sign: 0 leaves 35 positive, 1 turns 12.5 into -12.5.
        if (altRef >= 0) {
            dirs.gps.setBytes(5, 1, QByteArray(1, char(altRef)));
            dirs.gps.setRational(6, alt);
        }
        const ImageMetadata md = parse(exifTiffBlock(dirs, true));
        QCOMPARE(md.hasGps, hasGps);
        // Degrees are summed from divided parts and the expected value can be 0, so an absolute
        // tolerance fits better than QCOMPARE's relative one.
        QVERIFY(std::fabs(md.latitude - latitude) < 1e-9);
        QVERIFY(std::fabs(md.longitude - longitude) < 1e-9);
        QCOMPARE(md.altitude, altitude);
    }

    void selfLoopReadsOnce()
    {
        TiffLayout t;
        t.dirs.resize(1);
        t.dirs[0].setAscii(271, QStringLiteral("Loop"));
        // The entries of next are directory indexes, so 0 makes the only directory its own
        // successor. A reader that followed the chain without a guard would not return from
        // parse().
        t.next = {0};
        const ImageMetadata md = parse(t.build());
        QCOMPARE(md.make, QStringLiteral("Loop"));
    }

    void chainStopsAfter48Directories()
    {
        // Directory i carries a JPEG of 100 + i bytes; the longest one seen
        // tells how far the walk went.
        TiffLayout t;
        for (int i = 0; i < 60; ++i) {
            pk::imageio::detail::Ifd d;
            // 0 is a placeholder: where the JPEG lies isn't known until the layout is computed,
            // and link then writes the real offset.
            d.setLong(513, 0);
            d.setLong(514, quint32(100 + i));
            t.dirs.append(d);
            // Each directory points to the one after it, and -1 ends the chain after directory 59.
            t.next.append(i + 1 < 60 ? i + 1 : -1);
            t.blobs.append(fakeJpeg(100 + i));
        }
        // link receives the computed positions of directories and blobs and patches them into the
        // entries. It may change values only; adding entries or lengthening a list here would no
        // longer fit the positions it was given.
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &,
                    const QList<qint64> &blobs) {
            for (int i = 0; i < dirs.size(); ++i)
                dirs[i].setLong(513, quint32(blobs[i]));
        };
        TiffBlockLocations loc;
        parse(t.build(), true, false, &loc);
        // The 48th directory has index 47 and so a JPEG of 147 bytes. One more step would report
        // 148, one fewer 146.
        QCOMPARE(loc.preview.length, qint64(100 + 47));
    }

    void subIfdListFollowsFirst16_data()
    {
        QTest::addColumn<bool>("preferLargest");
        QTest::addColumn<int>("width");
        // SubIFD i is 1000 + i - 1 wide, so the 16th gives 1015. If all 20 were read, the result
        // would be 1019.
        QTest::newRow("largest of the first 16 SubIFDs") << true << 1015;
        QTest::newRow("first directory's size without preference") << false << 256;
    }

    void subIfdListFollowsFirst16()
    {
        QFETCH(bool, preferLargest);
        QFETCH(int, width);
        TiffLayout t;
        t.dirs.resize(21);
        t.dirs[0].setLong(256, 256);
        t.dirs[0].setLong(257, 171);
        // Twenty zeros hold the place for the offsets that link fills in, so the list already has
        // its final length when positions are assigned.
        t.dirs[0].setLongs(330, QList<quint32>(20, 0));
        for (int i = 1; i <= 20; ++i) {
            // Widths rise with the index at a fixed height, so the largest image is also the last
            // SubIFD that was followed. Even the smallest, 1000 x 100, has more pixels than the
            // 256 x 171 of IFD0.
            t.dirs[i].setLong(256, quint32(1000 + i - 1));
            t.dirs[i].setLong(257, 100);
        }
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &offsets,
                    const QList<qint64> &) {
            QList<quint32> subs;
            for (int i = 1; i <= 20; ++i)
                subs.append(quint32(offsets[i]));
            dirs[0].setLongs(330, subs);
        };
        const ImageMetadata md = parse(t.build(), true, preferLargest);
        QCOMPARE(md.width, width);
    }

    void dngThumbnailAndFullImage_data()
    {
        QTest::addColumn<bool>("preferLargest");
        QTest::addColumn<QSize>("size");
        QTest::newRow("largest image preferred") << true << QSize(6000, 4000);
        QTest::newRow("first directory") << false << QSize(256, 171);
    }

    void dngThumbnailAndFullImage()
    {
        QFETCH(bool, preferLargest);
        QFETCH(QSize, size);
        TiffLayout t;
        t.dirs.resize(2);
        t.dirs[0].setLong(256, 256);
        t.dirs[0].setLong(257, 171);
        t.dirs[0].setLong(330, 0);
        t.dirs[1].setLong(256, 6000);
        t.dirs[1].setLong(257, 4000);
        // The full-size image hangs off IFD0 as a SubIFD, as in DNG files, where the first
        // directory often describes only a thumbnail. Without the preference, the first size found
        // stays.
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &offsets,
                    const QList<qint64> &) { dirs[0].setLong(330, quint32(offsets[1])); };
        const ImageMetadata md = parse(t.build(), true, preferLargest);
        QCOMPARE(QSize(md.width, md.height), size);
    }

    void exifDirectoryIsReadOnce()
    {
        // IFD0 points at EXIF A (f/2.8); its SubIFD points at EXIF B (f/5.6).
        TiffLayout t;
        t.dirs.resize(4);
        t.dirs[0].setLong(34665, 0);
        t.dirs[0].setLong(330, 0);
        t.dirs[1].setRational(33437, 2.8);
        t.dirs[2].setLong(34665, 0);
        t.dirs[3].setRational(33437, 5.6);
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &o,
                    const QList<qint64> &) {
            // Both EXIF pointers are valid and lead to different directories, so the f-number
            // tells which one was used: 5.6 would mean the SubIFD's pointer was followed after the
            // one in IFD0.
            dirs[0].setLong(34665, quint32(o[1]));
            dirs[0].setLong(330, quint32(o[2]));
            dirs[2].setLong(34665, quint32(o[3]));
        };
        QCOMPARE(parse(t.build()).fNumber, 2.8);
    }

    void blockLocations()
    {
        TiffLayout t;
        t.dirs.resize(2);
        Ifd &ifd0 = t.dirs[0];
        ifd0.setBytes(700, 1, QByteArray("<x:xmpmeta/>"));
        // The length 7 has to be given because the data contains a zero byte. Without it,
        // QByteArray would stop there and keep just three bytes.
        ifd0.setBytes(33723, 7, QByteArray("\x1c\x02\x05\x00\x02Hi", 7));
        ifd0.setBytes(34377, 1, QByteArray("8BIM-resources"));
        ifd0.setBytes(34675, 7, QByteArray(128, 'p'));
        // A JPEG strip of 300 bytes makes IFD0 a preview as well.
        ifd0.setShort(259, 7);
        // In a directory with JPEG compression, the strip offset and strip byte count locate the
        // JPEG, the way tags 513 and 514 do in the second directory.
        ifd0.setLong(273, 0);
        ifd0.setLong(279, 300);
        t.dirs[1].setLong(513, 0);
        t.dirs[1].setLong(514, 200);
        t.next = {1, -1};
        t.blobs = {fakeJpeg(300), fakeJpeg(200)};
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &,
                    const QList<qint64> &b) {
            dirs[0].setLong(273, quint32(b[0]));
            dirs[1].setLong(513, quint32(b[1]));
        };
        const QByteArray tiff = t.build();
        TiffBlockLocations loc;
        parse(tiff, true, false, &loc);
        // Ranges are checked by cutting them out of the block, so the test doesn't depend on where
        // the builder happens to place the data.
        QCOMPARE(tiff.mid(loc.xmp.offset, loc.xmp.length), QByteArray("<x:xmpmeta/>"));
        QCOMPARE(tiff.mid(loc.iptc.offset, loc.iptc.length), QByteArray("\x1c\x02\x05\x00\x02Hi", 7));
        QCOMPARE(tiff.mid(loc.photoshop.offset, loc.photoshop.length), QByteArray("8BIM-resources"));
        QCOMPARE(loc.icc.length, qint64(128));
        // Both JPEGs are preview candidates and the longer one, 300 bytes, wins. The thumbnail is
        // chosen separately and comes from the second directory, although its JPEG is shorter.
        QCOMPARE(tiff.mid(loc.thumbnail.offset, loc.thumbnail.length), fakeJpeg(200));
        QCOMPARE(tiff.mid(loc.preview.offset, loc.preview.length), fakeJpeg(300));
    }

    void previewCandidates_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("chosen"); // blob index, -1 for none
        QTest::newRow("longer JPEG wins") << fakeJpeg(100) << fakeJpeg(150) << 1;
        // A later candidate has to be strictly longer to replace an earlier one. The two blobs are
        // compared by content in previewCandidates(), so this row records the rule more than it
        // can tell them apart.
        QTest::newRow("equal lengths keep the first") << fakeJpeg(120) << fakeJpeg(120) << 0;
        // The first blob is ten times as long, so it would win if length were compared before the
        // JPEG start bytes were checked.
        QTest::newRow("data without FF D8 is no preview")
            << QByteArray(500, 'x') << fakeJpeg(50) << 1;
        QTest::newRow("no JPEG at all") << QByteArray(500, 'x') << QByteArray(40, 'y') << -1;
    }

    void previewCandidates()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, chosen);
        TiffLayout t;
        t.dirs.resize(2);
        for (int i = 0; i < 2; ++i) {
            t.dirs[i].setLong(513, 0);
            t.dirs[i].setLong(514, quint32(i == 0 ? first.size() : second.size()));
        }
        t.next = {1, -1};
        t.blobs = {first, second};
        t.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &,
                    const QList<qint64> &b) {
            dirs[0].setLong(513, quint32(b[0]));
            dirs[1].setLong(513, quint32(b[1]));
        };
        const QByteArray tiff = t.build();
        TiffBlockLocations loc;
        parse(tiff, true, false, &loc);
        // Without a usable JPEG the range stays empty. A length of 0 is how callers see that there
        // is no preview.
        if (chosen < 0) {
            QCOMPARE(loc.preview.length, qint64(0));
        } else {
            QCOMPARE(tiff.mid(loc.preview.offset, loc.preview.length), t.blobs[chosen]);
        }
    }

    void thumbnailOutsideTheDataIsNotRecorded()
    {
        TiffLayout t;
        t.dirs.resize(2);
        t.dirs[1].setLong(513, 40);
        // The offset 40 alone may be plausible, but 40 + 100000 lies far past the end of this
        // small block, so the check has to cover offset plus length.
        t.dirs[1].setLong(514, 100000);
        t.next = {1, -1};
        TiffBlockLocations loc;
        // A marker value: finding 7 afterwards proves that the field was left alone, not merely
        // reset to an empty range.
        loc.thumbnail = {7, 7};
        parse(t.build(), true, false, &loc);
        QCOMPARE(loc.thumbnail.offset, qint64(7));
        QCOMPARE(loc.preview.length, qint64(0));
    }
};

PK_TEST_CLASS(ExifReaderTest)
#include "tst_exifreader.moc"
