// JPEG metadata segments: the scanner over fill bytes, standalone markers and
// damage; the writer's segment order, replacement rules and size limits; the
// reader's reassembly of ICC and Extended XMP chunks within their bounds; and
// Qt's decoder as the oracle that every written file keeps its pixels.
#include "imageio/formats/jpegsegments.h"

#include "jpegbytes.h"
#include "testmain.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QTest>

using namespace pk::imageio::detail;
using pk::test::exifSegment;
using pk::test::jpegSegment;

namespace {

// The signatures end in a zero byte that belongs to them, so the lengths 29 and 35 are given
// explicitly; without them the zero would be lost.
const QByteArray kXmpSig("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray kExtSig("http://ns.adobe.com/xmp/extension/\0", 35);

QByteArray be16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char((v >> 8) & 0xFF);
    b[1] = char(v & 0xFF);
    return b;
}

QByteArray be32(quint32 v)
{
    // Splits the value into halves of at most 0xFFFF, so each fits the int that be16 takes:
    // 130,001 becomes 00 01 FB D1.
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}

QByteArray xmpSegment(const QByteArray &packet)
{
    return jpegSegment(0xE1, kXmpSig + packet);
}

QByteArray iccSegment(int sequence, int count, const QByteArray &data)
{
    // The data starts at byte 14 of the payload: 12 bytes of signature, then the sequence number,
    // which counts from 1, and the number of chunks.
    return jpegSegment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(sequence) + char(count) + data);
}

// Builds one chunk with a header of 75 bytes: 35 of signature, 32 of GUID, 4 of full length and 4
// of offset. The GUID has to be 32 characters long, or the fields behind it shift. Nothing checks
// the numbers against the chunk, so tests can make them disagree.
QByteArray extendedSegment(const QByteArray &guid, quint32 full, quint32 offset,
                           const QByteArray &chunk)
{
    return jpegSegment(0xE1, kExtSig + guid + be32(full) + be32(offset) + chunk);
}

QImage testImage()
{
    // At 64 x 48 the products x * 4 and y * 5 stay at or below 252 and 235, so each pair is a
    // colour of its own and moved pixels would show.
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    return image;
}

// A JPEG as Qt writes it: SOI, APP0, then tables, frame and scan.
QByteArray qtJpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    testImage().save(&buffer, "JPEG", 90);
    return bytes;
}

// Qt's JPEG with `segments` standing between its APP0 and its tables.
QByteArray jpegWith(const QByteArray &segments)
{
    const QByteArray base = qtJpeg();
    QList<JpegSegment> list;
    qint64 sos = -1;
    // The place to insert is known only if the first segment is APP0. Otherwise the result is
    // empty.
    if (!scanJpegSegments(base, list, sos) || list.isEmpty() || list[0].kind != JpegSegment::App0)
        return {};
    return base.left(list[0].end) + segments + base.mid(list[0].end);
}

// Ignores whether the scan succeeded: a damaged file gives the kinds of the segments found before
// the damage.
QList<int> kindsOf(const QByteArray &file)
{
    QList<JpegSegment> list;
    qint64 sos = -1;
    scanJpegSegments(file, list, sos);
    QList<int> kinds;
    for (const JpegSegment &s : list)
        kinds.append(s.kind);
    return kinds;
}

QByteArray payload(const QByteArray &file, const JpegSegment &s)
{
    // Skips the two marker bytes and the two length bytes. s.end is one past the payload, and the
    // signature is still part of the result.
    return file.mid(s.begin + 4, s.end - s.begin - 4);
}

// The decoder's pixels of a JPEG, the oracle of every rewrite.
QImage decoded(const QByteArray &file)
{
    // One common pixel format, so that comparing two results compares colours and not the format
    // the decoder chose.
    QImage image = QImage::fromData(file, "JPEG").convertToFormat(QImage::Format_RGB32);
    // Pixels only: an embedded profile becomes the image's colour space.
    image.setColorSpace(QColorSpace());
    return image;
}

} // namespace

class JpegSegmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanner_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("segments");

        const QByteArray app0 = jpegSegment(0xE0, "JFIF");
        const QByteArray com = jpegSegment(0xFE, "comment");
        // A scan header of length 2, so with no content, is enough: the scanner stops at this
        // marker and does not look inside.
        const QByteArray sos = QByteArray("\xFF\xDA\x00\x02", 4) + "scan" + QByteArray("\xFF\xD9", 2);
        QTest::newRow("plain segments") << QByteArray("\xFF\xD8", 2) + app0 + com + sos << true << 2;
        // app0.mid(1) drops that segment's own FF, so three FF bytes stand before E0: two of fill
        // and the marker's own. Fill bytes are not counted as segments.
        QTest::newRow("fill bytes before markers")
            << QByteArray("\xFF\xD8\xFF\xFF\xFF", 5) + app0.mid(1) + QByteArray("\xFF\xFF", 2) + com
                   + sos
            << true << 2;
        QTest::newRow("RST0 and TEM between segments")
            << QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xD0\xFF\x01", 4) + com + sos
            << true << 2;
        // The comment segment after the end marker is not listed, so the count stays at 1.
        QTest::newRow("end of image before the scan")
            << QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xD9", 2) + com + sos << false << 1;
        QTest::newRow("file ends before the scan") << QByteArray("\xFF\xD8", 2) + app0 + com << false
                                                   << 2;
        // 0x4000 claims 16,384 bytes where two follow the length field. The damaged segment is not
        // listed; the one before it is.
        QTest::newRow("segment length past the end")
            << QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xFE\x40\x00xx", 6) << false << 1;
        QTest::newRow("segment length below 2")
            << QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xFE\x00\x01", 4) + sos << false
            << 1;
        QTest::newRow("garbage between segments")
            << QByteArray("\xFF\xD8", 2) + app0 + "x" + com + sos << false << 1;
        QTest::newRow("no SOI") << app0 + sos << false << 0;
        QTest::newRow("SOI only") << QByteArray("\xFF\xD8", 2) << false << 0;
        QTest::newRow("lone FF at the end") << QByteArray("\xFF\xD8\xFF", 3) << false << 0;
    }

    void scanner()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(int, segments);
        QList<JpegSegment> list;
        // Starts at 0 so that the -1 expected on failure has to be set by the scanner.
        qint64 sos = 0;
        QCOMPARE(scanJpegSegments(file, list, sos), ok);
        // Segments found before the damage stay in the list even on failure, which is why damaged
        // files can still be read for their metadata.
        QCOMPARE(list.size(), segments);
        if (ok) {
            QCOMPARE(uchar(file[sos]), uchar(0xFF));
            QCOMPARE(uchar(file[sos + 1]), uchar(0xDA));
        } else {
            QCOMPARE(sos, qint64(-1));
        }
    }

    void newSegmentsFollowApp0InFixedOrder()
    {
        // The input order is ICC, XMP, comment, EXIF, which differs from the order the writer
        // gives.
        const QByteArray input = jpegWith(iccSegment(1, 1, "oldicc") + xmpSegment("<old/>")
                                          + jpegSegment(0xFE, "note") + exifSegment("OLDEXIF"));
        QVERIFY(!input.isEmpty());
        // A minimal little-endian TIFF block: eight bytes of header with the directory at offset
        // 8, a directory of zero entries and a zero link to the next. The writer puts the EXIF
        // signature before it.
        const QByteArray newExif("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
        QByteArray out;
        // Only EXIF is given; the null pointers for XMP and ICC mean keep. Kept segments are still
        // moved into the order EXIF, XMP, ICC, and the comment comes after them.
        QVERIFY(writeJpegMetadata(input, &newExif, nullptr, {}, {}, nullptr, out));
        QList<JpegSegment> list;
        qint64 sos = -1;
        QVERIFY(scanJpegSegments(out, list, sos));
        QCOMPARE(list[0].kind, int(JpegSegment::App0));
        QCOMPARE(list[1].kind, int(JpegSegment::Exif));
        QCOMPARE(payload(out, list[1]), QByteArray("Exif\0\0", 6) + newExif);
        QCOMPARE(list[2].kind, int(JpegSegment::Xmp));
        QCOMPARE(list[3].kind, int(JpegSegment::Icc));
        QCOMPARE(payload(out, list[4]), QByteArray("note"));
        QVERIFY(!out.contains("OLDEXIF"));
        QCOMPARE(kindsOf(out).count(int(JpegSegment::Exif)), 1);
        QCOMPARE(decoded(out), decoded(input));
    }

    void nullPointersKeepEverything()
    {
        const QByteArray input = jpegWith(exifSegment("E1") + exifSegment("E2") + xmpSegment("<x/>")
                                          + extendedSegment(QByteArray(32, 'A'), 3, 0, "abc")
                                          + iccSegment(1, 1, "icc"));
        QByteArray out;
        QVERIFY(writeJpegMetadata(input, nullptr, nullptr, {}, {}, nullptr, out));
        // Holds to the byte because the input already stands in the writer's order. Even the
        // second EXIF segment stays when EXIF is not replaced.
        QCOMPARE(out, input);
    }

    void emptyArraysRemoveTheirKind()
    {
        // An APP1 segment with neither the EXIF nor an XMP signature. It shares their marker, so
        // the writer has to tell them apart by signature and keep this one.
        const QByteArray other = jpegSegment(0xE1, "OtherApp1 data");
        const QByteArray input = jpegWith(exifSegment("E1") + other + xmpSegment("<x/>")
                                          + extendedSegment(QByteArray(32, 'A'), 3, 0, "abc")
                                          + iccSegment(1, 1, "icc") + exifSegment("E2"));
        const QByteArray empty;
        QByteArray out;
        // A pointer to an empty array means remove, unlike a null pointer. With the XMP packet
        // removed, the extended text and GUID passed along are not written.
        QVERIFY(writeJpegMetadata(input, &empty, &empty, QByteArray("ignored"), QByteArray("G"),
                                  &empty, out));
        const QList<int> kinds = kindsOf(out);
        QCOMPARE(kinds.count(int(JpegSegment::Exif)), 0);
        QCOMPARE(kinds.count(int(JpegSegment::Xmp)), 0);
        QCOMPARE(kinds.count(int(JpegSegment::ExtendedXmp)), 0);
        QCOMPARE(kinds.count(int(JpegSegment::Icc)), 0);
        QVERIFY(out.contains(other));
        QCOMPARE(decoded(out), decoded(input));
    }

    void iccChunking_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunkSizes");
        // A segment length of at most 65,535 less its own two bytes and the 14 bytes of ICC header
        // leaves 65,519 for the profile.
        QTest::newRow("65,519 bytes make one chunk") << 65519 << QList<int>{65519};
        QTest::newRow("65,520 bytes make two chunks") << 65520 << QList<int>{65519, 1};
        // The size -1 makes the test take the profile from Qt and expect a single chunk of its
        // full size.
        QTest::newRow("a real sRGB profile") << -1 << QList<int>();
    }

    void iccChunking()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunkSizes);
        QByteArray profile;
        if (size < 0) {
            profile = QColorSpace(QColorSpace::SRgb).iccProfile();
            chunkSizes = {int(profile.size())};
        } else {
            // The values repeat with period 251, so chunks put together in the wrong order would
            // not give the same profile.
            profile.resize(size);
            for (int i = 0; i < size; ++i)
                profile[i] = char(i % 251);
        }
        const QByteArray input = jpegWith({});
        QByteArray out;
        QVERIFY(writeJpegMetadata(input, nullptr, nullptr, {}, {}, &profile, out));
        QList<JpegSegment> list;
        qint64 sos = -1;
        QVERIFY(scanJpegSegments(out, list, sos));
        QList<int> sizes;
        for (const JpegSegment &s : list) {
            if (s.kind != JpegSegment::Icc)
                continue;
            const QByteArray p = payload(out, s);
            // sizes does not hold this chunk yet, so its sequence number has to be one more than
            // the chunks seen so far.
            QCOMPARE(int(uchar(p[12])), sizes.size() + 1);
            QCOMPARE(int(uchar(p[13])), chunkSizes.size());
            sizes.append(int(p.size()) - 14);
        }
        QCOMPARE(sizes, chunkSizes);
        ContainerMetadata md;
        readJpegMetadata(out, md);
        QCOMPARE(md.icc, profile);
        QCOMPARE(decoded(out), decoded(input));
    }

    void extendedXmpChunks()
    {
        // The writer cuts the text every 65,000 bytes, so 130,001 bytes make three chunks, the
        // last with a single byte.
        QByteArray extended(130001, '\0');
        for (int i = 0; i < extended.size(); ++i)
            extended[i] = char('a' + i % 26);
        const QByteArray guid("0123456789ABCDEF0123456789ABCD"); // 30 characters
        // Names the GUID as it will stand in the file: the writer pads the 30 characters with
        // zeros to 32. The reader looks chunks up by this name, so the two have to agree.
        const QByteArray packet("<x:xmpmeta xmpNote:HasExtendedXMP=\"0123456789ABCDEF0123456789ABCD00\"/>");
        const QByteArray input = jpegWith({});
        QByteArray out;
        QVERIFY(writeJpegMetadata(input, nullptr, &packet, extended, guid, nullptr, out));
        QList<JpegSegment> list;
        qint64 sos = -1;
        QVERIFY(scanJpegSegments(out, list, sos));
        QList<quint32> offsets;
        for (const JpegSegment &s : list) {
            if (s.kind != JpegSegment::ExtendedXmp)
                continue;
            // The offsets follow the chunk header: GUID at 35, full length at 67, offset at 71,
            // text at 75. Each chunk repeats the full length of the whole text, not its own.
            const QByteArray p = payload(out, s);
            QCOMPARE(p.mid(35, 32), guid + "00");
            QCOMPARE(p.mid(67, 4), be32(130001));
            offsets.append(quint32(uchar(p[71]) << 24 | uchar(p[72]) << 16 | uchar(p[73]) << 8
                                   | uchar(p[74])));
        }
        QCOMPARE(offsets, (QList<quint32>{0, 65000, 130000}));
        ContainerMetadata md;
        readJpegMetadata(out, md);
        QCOMPARE(md.xmp, packet);
        QCOMPARE(md.extendedXmp.size(), 1);
        QCOMPARE(md.extendedXmp.value(guid + "00"), extended);
        QCOMPARE(decoded(out), decoded(input));
    }

    void sizeLimits_data()
    {
        QTest::addColumn<int>("exifSize");
        QTest::addColumn<int>("xmpSize");
        QTest::addColumn<int>("iccSize");
        QTest::addColumn<QString>("error");
        // With 29 bytes of signature and the two of the length field this makes 65,533, so the XMP
        // limit is two bytes below what a segment could hold.
        QTest::newRow("XMP of 65,502 bytes is accepted") << -1 << 65502 << -1 << QString();
        QTest::newRow("XMP of 65,503 bytes is refused")
            << -1 << 65503 << -1 << "The XMP packet is too large for a JPEG file.";
        // 65,527 bytes, six of signature and two of length make exactly 65,535, the largest value
        // of the length field.
        QTest::newRow("EXIF of 65,527 bytes is accepted") << 65527 << -1 << -1 << QString();
        QTest::newRow("EXIF of 65,528 bytes is refused")
            << 65528 << -1 << -1 << "The EXIF block is too large for a JPEG file.";
        // The chunk count is a single byte, so a profile has at most 255 chunks: 255 * 65,519 =
        // 16,707,345.
        QTest::newRow("ICC of 16,707,345 bytes is accepted") << -1 << -1 << 16707345 << QString();
        QTest::newRow("ICC of 16,707,346 bytes is refused")
            << -1 << -1 << 16707346 << "The colour profile is too large for a JPEG file.";
        // Both blocks are too large, and the message names only the first one checked.
        QTest::newRow("EXIF is checked before XMP")
            << 70000 << 70000 << -1 << "The EXIF block is too large for a JPEG file.";
    }

    void sizeLimits()
    {
        QFETCH(int, exifSize);
        QFETCH(int, xmpSize);
        QFETCH(int, iccSize);
        QFETCH(QString, error);
        // A size of -1 stands for a block that is not passed at all. The array made for it here is
        // empty and goes unused, since the call below passes a null pointer instead.
        const QByteArray exif(qMax(exifSize, 0), 'e');
        const QByteArray xmp(qMax(xmpSize, 0), 'x');
        const QByteArray icc(qMax(iccSize, 0), 'i');
        const QByteArray input = jpegWith({});
        QByteArray out("untouched");
        QString message;
        const bool ok = writeJpegMetadata(input, exifSize >= 0 ? &exif : nullptr,
                                          xmpSize >= 0 ? &xmp : nullptr, {}, {},
                                          iccSize >= 0 ? &icc : nullptr, out, &message);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(message, error);
        if (ok)
            QCOMPARE(decoded(out), decoded(input));
        else
            QCOMPARE(out, QByteArray("untouched"));
    }

    void damagedFilesAreRefusedButRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        // EXIF and XMP stand before each kind of damage, so the reader can reach both.
        const QByteArray head = QByteArray("\xFF\xD8", 2) + jpegSegment(0xE0, "JFIF")
                                + exifSegment(QByteArray("II*\0\x08\0\0\0\0\0", 10))
                                + xmpSegment("<kept/>");
        QTest::newRow("ends before the scan") << head;
        // mid(2) drops the SOI of the second image. A complete scan follows, but the end marker
        // before it has already closed the file.
        QTest::newRow("end of image first") << head + QByteArray("\xFF\xD9", 2) + qtJpeg().mid(2);
        // The length 0x1000 claims 4,096 bytes where four follow it.
        QTest::newRow("truncated segment") << head + QByteArray("\xFF\xE1\x10\x00Exif", 8);
    }

    void damagedFilesAreRefusedButRead()
    {
        QFETCH(QByteArray, file);
        const QByteArray exif("II*\0", 4);
        QByteArray out("untouched");
        QString message;
        // The writer needs the start of scan to know that it has seen all segments, so it refuses
        // these files, while the reader takes what comes before the damage.
        QVERIFY(!writeJpegMetadata(file, &exif, nullptr, {}, {}, nullptr, out, &message));
        QCOMPARE(message, QStringLiteral("The file is not a complete JPEG image."));
        QCOMPARE(out, QByteArray("untouched"));
        ContainerMetadata md;
        readJpegMetadata(file, md);
        QCOMPARE(md.xmp, QByteArray("<kept/>"));
        // The ten bytes are the TIFF block alone; the signature is not part of md.exif.
        QCOMPARE(md.exif.size(), 10);
    }

    void readerTakesTheFirstExifAndXmp()
    {
        const QByteArray file = jpegWith(exifSegment("FIRST") + exifSegment("SECOND")
                                         + xmpSegment("<one/>") + xmpSegment("<two/>"));
        ContainerMetadata md;
        readJpegMetadata(file, md);
        QCOMPARE(md.exif.toByteArray(), QByteArray("FIRST"));
        QCOMPARE(md.xmp, QByteArray("<one/>"));
        // The size comes from the frame header that Qt wrote for the 64 x 48 test image.
        QCOMPARE(QSize(int(md.width), int(md.height)), QSize(64, 48));
    }

    void iccChunksReassembleBySequence()
    {
        // The chunks are placed by sequence number and not by file order. The second chunk
        // numbered 1 is dropped in favour of the first, and number 4 of 3 is out of range and
        // ignored.
        const QByteArray file = jpegWith(iccSegment(3, 3, "C") + iccSegment(1, 3, "A")
                                         + iccSegment(2, 3, "B") + iccSegment(1, 3, "dup")
                                         + iccSegment(4, 3, QByteArray()));
        ContainerMetadata md;
        readJpegMetadata(file, md);
        QCOMPARE(md.icc, QByteArray("ABC"));
    }

    void sizeFromTheFirstFrameHeader()
    {
        // SOF2 (progressive) 300 x 200 before a SOF0 of another size.
        const QByteArray sof2 = jpegSegment(0xC2, QByteArray("\x08\x00\xC8\x01\x2C\x03", 6));
        // 16 high and 32 wide; it stands after the first frame header and must not replace its
        // size.
        const QByteArray sof0 = jpegSegment(0xC0, QByteArray("\x08\x00\x10\x00\x20\x03", 6));
        // C4 lies among the frame header codes but marks Huffman tables. Taken for a frame, these
        // bytes would give a size of 2,313 x 2,313.
        const QByteArray dht = jpegSegment(0xC4, QByteArray("\x08\x09\x09\x09\x09\x09", 6));
        const QByteArray file = QByteArray("\xFF\xD8", 2) + dht + sof2 + sof0
                                + QByteArray("\xFF\xDA\x00\x02", 4);
        ContainerMetadata md;
        readJpegMetadata(file, md);
        QCOMPARE(md.width, 300u);
        QCOMPARE(md.height, 200u);
    }

    void extendedXmpAssembly_data()
    {
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<QByteArray>("guid");
        QTest::addColumn<QByteArray>("expected"); // empty: nothing assembled

        const QByteArray a(32, 'A');
        const QByteArray b(32, 'B');
        const QByteArray mainA = xmpSegment("<x xmpNote:HasExtendedXMP=\"" + a + "\"/>");
        // The main packet may name the GUID as element text as well as in an attribute; the spaces
        // around it have to be trimmed before chunks are matched.
        const QByteArray mainAElement
            = xmpSegment("<x><xmpNote:HasExtendedXMP> " + a + " </xmpNote:HasExtendedXMP></x>");
        QTest::newRow("chunks in reverse order")
            << mainA + extendedSegment(a, 6, 3, "def") + extendedSegment(a, 6, 0, "abc") << a
            << QByteArray("abcdef");
        QTest::newRow("GUID named as an element")
            << mainAElement + extendedSegment(a, 3, 0, "abc") << a << QByteArray("abc");
        // The full length is 6 but only the bytes from 4 on arrive. The text keeps its full
        // length, with the first four bytes as spaces.
        QTest::newRow("gaps stay spaces") << mainA + extendedSegment(a, 6, 4, "ef") << a
                                          << QByteArray("    ef");
        QTest::newRow("other GUIDs are not assembled")
            << mainA + extendedSegment(b, 3, 0, "xyz") + extendedSegment(a, 3, 0, "abc") << a
            << QByteArray("abc");
        // With no main packet to name a GUID, the first one met in the file is chosen, here b, and
        // the chunks of a are left out.
        QTest::newRow("without a main packet the first GUID is assembled")
            << extendedSegment(b, 3, 0, "xyz") + extendedSegment(a, 3, 0, "abc") << b
            << QByteArray("xyz");
        // A main packet that names no GUID is different from having none: the chunks then belong
        // to nothing and are not used.
        QTest::newRow("main packet without a GUID assembles nothing")
            << xmpSegment("<x/>") + extendedSegment(a, 3, 0, "abc") << a << QByteArray();
        QTest::newRow("full length 0 is ignored") << mainA + extendedSegment(a, 0, 0, "") << a
                                                  << QByteArray();
        // 67,108,865 is one byte above 64 * 1024 * 1024, the largest full length that is accepted.
        QTest::newRow("full length above 64 MiB is ignored")
            << mainA + extendedSegment(a, 67108865, 0, "abc") << a << QByteArray();
        // Offset 2 plus three bytes ends at 5, past the full length of 4. The chunk is dropped
        // whole and not cut to fit.
        QTest::newRow("chunk past its full length is ignored")
            << mainA + extendedSegment(a, 4, 2, "abc") << a << QByteArray();
        // The first chunk settles the full length at 6. The one that claims 9 is dropped, and the
        // next one that says 6 still counts.
        QTest::newRow("chunks disagreeing with the first full length are ignored")
            << mainA + extendedSegment(a, 6, 0, "abc") + extendedSegment(a, 9, 3, "XYZ")
                   + extendedSegment(a, 6, 3, "def")
            << a << QByteArray("abcdef");
        QTest::newRow("payload shorter than the chunk header")
            << mainA + jpegSegment(0xE1, kExtSig + a + "\x00\x00") << a << QByteArray();
    }

    void extendedXmpAssembly()
    {
        QFETCH(QByteArray, segments);
        QFETCH(QByteArray, guid);
        QFETCH(QByteArray, expected);
        ContainerMetadata md;
        // The file is a temporary that ends with this statement, so md.exif, which points into the
        // file's bytes, must not be used after it.
        readJpegMetadata(jpegWith(segments), md);
        if (expected.isEmpty()) {
            QVERIFY(md.extendedXmp.isEmpty());
        } else {
            QCOMPARE(md.extendedXmp.size(), 1);
            QCOMPARE(md.extendedXmp.value(guid), expected);
        }
    }

    // Whether the file holds more of the named extension than was
    // assembled: a rewrite must not drop what the reader left out.
    void extendedXmpCompleteness_data()
    {
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<bool>("incomplete");

        const QByteArray a(32, 'A');
        const QByteArray b(32, 'B');
        const QByteArray mainA = xmpSegment("<x xmpNote:HasExtendedXMP=\"" + a + "\"/>");
        QTest::newRow("every chunk, in any order")
            << mainA + extendedSegment(a, 6, 3, "def") + extendedSegment(a, 6, 0, "abc") << false;
        // The chunks cover bytes 0 to 3 and 2 to 5. Coverage counts and not the sum of the sizes,
        // which is 8 for a text of 6.
        QTest::newRow("overlapping chunks cover it all")
            << mainA + extendedSegment(a, 6, 0, "abcd") + extendedSegment(a, 6, 2, "cdef") << false;
        // The file holds nothing of the named extension, so a rewrite has nothing to lose and the
        // flag stays false.
        QTest::newRow("no chunk of the named GUID") << mainA + extendedSegment(b, 3, 0, "xyz") << false;
        QTest::newRow("other GUIDs' bad chunks do not count")
            << mainA + extendedSegment(b, 67108865, 0, "xyz") + extendedSegment(a, 3, 0, "abc") << false;
        QTest::newRow("gap at the start") << mainA + extendedSegment(a, 6, 4, "ef") << true;
        // Bytes 3 to 5 of the nine are missing between the two chunks.
        QTest::newRow("gap inside the text")
            << mainA + extendedSegment(a, 9, 0, "abc") + extendedSegment(a, 9, 6, "ghi") << true;
        QTest::newRow("gap at the end") << mainA + extendedSegment(a, 6, 0, "abc") << true;
        // Nothing is assembled here, yet the flag is set, since the file does hold a chunk of the
        // named GUID. An empty md.extendedXmp alone does not tell these cases apart.
        QTest::newRow("every chunk rejected: above 64 MiB")
            << mainA + extendedSegment(a, 67108865, 0, "abc") << true;
        QTest::newRow("every chunk rejected: past its full length")
            << mainA + extendedSegment(a, 4, 2, "abc") << true;
        // The text comes out whole as "abcdef", but a chunk of the same GUID was dropped on the
        // way, and that is enough to set the flag.
        QTest::newRow("a chunk disagreeing with the first full length")
            << mainA + extendedSegment(a, 6, 0, "abc") + extendedSegment(a, 9, 3, "XYZ")
                   + extendedSegment(a, 6, 3, "def")
            << true;
    }

    void extendedXmpCompleteness()
    {
        QFETCH(QByteArray, segments);
        QFETCH(bool, incomplete);
        ContainerMetadata md;
        readJpegMetadata(jpegWith(segments), md);
        QCOMPARE(md.extendedXmpIncomplete, incomplete);
    }

    void claimedHugePacketsStayBounded()
    {
        // A few kilobytes of segments that each claim a 64 MiB packet under
        // different GUIDs: at most one packet of at most 64 MiB is assembled.
        QByteArray segments;
        // 67,108,864 is exactly the accepted maximum, so the limit on one packet does not reject
        // these chunks; only assembling a single GUID bounds the total.
        for (int i = 0; i < 40; ++i)
            segments += extendedSegment(QByteArray(32, char('a' + i % 26)),
                                        67108864u, quint32(i * 100), QByteArray(50, 'z'));
        for (const bool withMain : {false, true}) {
            const QByteArray file
                = jpegWith((withMain ? xmpSegment("<x HasExtendedXMP='" + QByteArray(32, 'Q') + "'/>")
                                     : QByteArray())
                           + segments);
            QVERIFY(file.size() < 8192);
            ContainerMetadata md;
            readJpegMetadata(file, md);
            qint64 total = 0;
            for (const QByteArray &data : std::as_const(md.extendedXmp))
                total += data.size();
            QVERIFY(md.extendedXmp.size() <= 1);
            QVERIFY(total <= 67108864);
            // Without a main packet the first GUID is assembled. With one that names a GUID of Q
            // characters, which no chunk has, nothing is.
            QCOMPARE(md.extendedXmp.isEmpty(), withMain);
        }
    }

    void photoshopIptc_data()
    {
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<QByteArray>("iptc");
        // One IPTC dataset: the tag marker 1C, record 2, dataset 5, a big-endian length of 3 and
        // the text.
        const QByteArray iptc("\x1c\x02\x05\x00\x03" "abc", 8);
        // Resource 0x03ED with a 3-byte name (4 with its length byte) and
        // 5 bytes of data (padded to 6), then the IPTC resource.
        const QByteArray first = QByteArray("8BIM\x03\xED\x03" "abc", 10) + be32(5) + "12345"
                                 + QByteArray(1, '\0');
        // The two zero bytes after the resource id are an empty name: its length byte and one byte
        // of padding to an even size.
        const QByteArray second = QByteArray("8BIM\x04\x04\x00\x00", 8) + be32(8) + iptc;
        QTest::newRow("after an odd name and odd data") << first + second << iptc;
        QTest::newRow("first block") << second << iptc;
        QTest::newRow("no IPTC resource") << first << QByteArray();
        QTest::newRow("not 8BIM") << QByteArray("XXXX") + second.mid(4) << QByteArray();
        // The resource claims 1,000 bytes where eight follow, so it is left out and not cut to
        // what is there.
        QTest::newRow("data size past the end")
            << QByteArray("8BIM\x04\x04\x00\x00", 8) + be32(1000) + iptc << QByteArray();
    }

    void photoshopIptc()
    {
        QFETCH(QByteArray, resources);
        QFETCH(QByteArray, iptc);
        // The resource search is checked on the bare block first and then through a whole file,
        // where the 14-byte signature has to be stripped before the search.
        QCOMPARE(findIptcResource(resources).toByteArray(), iptc);
        ContainerMetadata md;
        readJpegMetadata(jpegWith(jpegSegment(0xED, QByteArray("Photoshop 3.0\0", 14) + resources)), md);
        QCOMPARE(md.iptc, iptc);
    }

    void everyTruncationReadsSafely()
    {
        const QByteArray full = jpegWith(exifSegment("EXIF") + xmpSegment("<x HasExtendedXMP='"
                                                                          + QByteArray(32, 'G') + "'/>")
                                         + extendedSegment(QByteArray(32, 'G'), 10, 0, "0123456789")
                                         + iccSegment(1, 1, "icc")
                                         + jpegSegment(0xED, QByteArray("Photoshop 3.0\0", 14)));
        for (qsizetype n = 0; n < 400 && n < full.size(); ++n) {
            // Copies the first n bytes into an array of their own, so a read past the cut cannot
            // find the rest of the full file there.
            const QByteArray cut(full.constData(), n);
            ContainerMetadata md;
            readJpegMetadata(cut, md);
            // md.exif is a view into the file and not a copy. It has to be null or lie wholly
            // inside the cut, and the file's bytes have to outlive it.
            QVERIFY(md.exif.isNull() || (md.exif.data() >= cut.constData()
                                         && md.exif.data() + md.exif.size() <= cut.constData() + n));
        }
    }
};

PK_TEST_CLASS(JpegSegmentsTest)
#include "tst_jpegsegments.moc"
