// The walk over a JPEG's marker segments as its two readers answer it: the
// check that the lengths a file declares stay inside it, which stops at the
// start of scan, and the check that a file is whole, which reads on to the
// end marker.
#include "testmain.h"

#include "imageio/decode_p.h"
#include "imageio/formats/containerbounds.h"
#include "imageio/formats/jpegmarkerwalk.h"

#include <QTest>

namespace {

const QByteArray kSoi("\xFF\xD8", 2);
const QByteArray kEoi("\xFF\xD9", 2);

// A marker segment with its length field and `payload` zero bytes.
QByteArray segment(uchar marker, int payload)
{
    // The length field counts its own two bytes but not the marker: a payload of 14 gives length
    // 16 and 18 bytes in all.
    const int length = payload + 2;
    QByteArray bytes;
    bytes.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF));
    return bytes + QByteArray(payload, '\0');
}

// Entropy-coded bytes with a stuffed zero and a restart marker in them.
const QByteArray kScanData("\x12\x34\xFF\x00\x56\xFF\xD3\x78", 8);

} // namespace

using pk::imageio::detail::JpegMarkerStop;
// Lets the enum be a column type of the walkStops table.
Q_DECLARE_METATYPE(JpegMarkerStop::Kind)

class TestJpegMarkerWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothReadersAnswer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("complete");
        const QByteArray app0 = segment(0xE0, 14);
        const QByteArray sos = segment(0xDA, 10);
        QTest::newRow("segments and the end marker") << kSoi + app0 + kEoi << true << true;
        // The length check has no declared length to object to and passes; the completeness check
        // needs a marker here and fails.
        QTest::newRow("a byte that is no marker after a segment")
            << kSoi + app0 + QByteArray("\x12\x34", 2) + kEoi << true << false;
        QTest::newRow("a byte that is no marker right after SOI") << kSoi + QByteArray("\x00\x12", 2) + kEoi << true
                                                                  << false;
        // A marker may be preceded by any number of FF bytes, so the walk skips to the last FF
        // before it reads the code.
        QTest::newRow("fill bytes FF FF before a marker")
            << kSoi + QByteArray("\xFF\xFF", 2) + app0 + kEoi << true << true;
        QTest::newRow("fill bytes run to the end") << kSoi + app0 + QByteArray("\xFF\xFF\xFF", 3) << true << false;
        QTest::newRow("a lone FF as the last byte") << kSoi + app0 + QByteArray("\xFF", 1) << true << false;
        // These markers have no length field. Reading one after FF D0 would take the next marker,
        // FF 01, as a length of 65,281 and run past the end.
        QTest::newRow("RSTn and TEM stand alone")
            << kSoi + QByteArray("\xFF\xD0\xFF\x01\xFF\xD7", 6) + app0 + kEoi << true << true;
        QTest::newRow("a second SOI stands alone") << kSoi + kSoi + app0 + kEoi << true << true;
        QTest::newRow("segments end without the end marker") << kSoi + app0 << true << false;
        // The image is whole once its end marker is found; what follows is not looked at.
        QTest::newRow("bytes after the end marker") << kSoi + app0 + kEoi + QByteArray(20, '\x7F') << true << true;
        // The scan data holds FF 00 and FF D3, and neither may be taken for the end of the scan.
        QTest::newRow("scan data up to the end marker") << kSoi + app0 + sos + kScanData + kEoi << true << true;
        QTest::newRow("fill bytes inside the scan data")
            << kSoi + sos + kScanData + QByteArray("\xFF\xFF", 2) + kEoi << true << true;
        QTest::newRow("two scans") << kSoi + sos + kScanData + sos + kScanData + kEoi << true << true;
        QTest::newRow("scan data without an end") << kSoi + app0 + sos + kScanData << true << false;
        QTest::newRow("scan data ending in FF") << kSoi + sos + kScanData + QByteArray("\xFF", 1) << true << false;
        // Length 1 is invalid, but it stands after the start of scan, where the length check has
        // already stopped. Only the completeness check reads on and meets it.
        QTest::newRow("a damaged segment after the scan")
            << kSoi + sos + kScanData + QByteArray("\xFF\xE1\x00\x01", 4) + kEoi << true << false;
        // The header of the scan is itself a segment with a length, so it is checked before the
        // walk stops: 0x40 claims 64 bytes where six are left.
        QTest::newRow("SOS whose length runs past the end")
            << kSoi + app0 + QByteArray("\xFF\xDA\x00\x40\x01\x02\x03\x04", 8) << false << false;
        QTest::newRow("a length cut after its first byte") << kSoi + app0 + QByteArray("\xFF\xE1\x00", 3) << false
                                                           << false;
        QTest::newRow("a marker with no length after it") << kSoi + app0 + QByteArray("\xFF\xE1", 2) << false
                                                          << false;
        // The field occupies two bytes that it counts itself, so 2 is the smallest valid length.
        QTest::newRow("a length below 2") << kSoi + QByteArray("\xFF\xE1\x00\x01", 4) + kEoi << false << false;
        QTest::newRow("a length past the end") << kSoi + QByteArray("\xFF\xE1\x10\x00\x01\x02", 6) + kEoi << false
                                               << false;
        // Length 4 covers the field and two payload bytes and ends with the file: the bound is
        // inclusive. The image is still incomplete for want of an end marker.
        QTest::newRow("a length to the last byte exactly") << kSoi + QByteArray("\xFF\xE1\x00\x04\x01\x02", 6) << true
                                                           << false;
    }
    void bothReadersAnswer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fits);
        QFETCH(bool, complete);
        QCOMPARE(pk::imageio::detail::declaredLengthsFit(bytes), fits);
        QCOMPARE(pk::imageio::detail::jpegComplete(bytes.constData(), bytes.size()), complete);
    }

    // Where the shared walk stops, from just after SOI.
    void walkStops_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<JpegMarkerStop::Kind>("kind");
        QTest::addColumn<int>("at");
        const QByteArray app0 = segment(0xE0, 14); // 18 bytes
        // Offsets count from the start of the file: two bytes of SOI and 18 of APP0 put the end
        // marker at 20.
        QTest::newRow("the end marker") << kSoi + app0 + kEoi << JpegMarkerStop::EndOfImage << 20;
        // The skipped bytes take offsets 2 to 5, so the stop is at the FF of the end marker
        // itself.
        QTest::newRow("the end marker after fill bytes and RSTn")
            << kSoi + QByteArray("\xFF\xFF\xFF\xD2", 4) + kEoi << JpegMarkerStop::EndOfImage << 6;
        // This stop is past the segment, where the scan data begins: 20 + 14 = 34.
        QTest::newRow("the start of scan, after its header")
            << kSoi + app0 + segment(0xDA, 10) + kScanData << JpegMarkerStop::StartOfScan << 34;
        QTest::newRow("a byte that is no marker") << kSoi + app0 + QByteArray("\x12", 1) << JpegMarkerStop::NotAMarker
                                                  << 20;
        QTest::newRow("nothing after the segments") << kSoi + app0 << JpegMarkerStop::DataEnds << 20;
        // The stop is at the last FF, at 21, and not at the end of the data, which is 22.
        QTest::newRow("a lone FF at the end") << kSoi + app0 + QByteArray("\xFF\xFF", 2) << JpegMarkerStop::DataEnds
                                              << 21;
        // A bad length is reported at the FF of its marker, not at the length field.
        QTest::newRow("a length cut") << kSoi + app0 + QByteArray("\xFF\xE1\x00", 3) << JpegMarkerStop::BadLength
                                      << 20;
        QTest::newRow("a length below 2") << kSoi + QByteArray("\xFF\xE1\x00\x00", 4) + kEoi
                                          << JpegMarkerStop::BadLength << 2;
    }
    void walkStops()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(JpegMarkerStop::Kind, kind);
        QFETCH(int, at);
        // The walk does not check SOI itself; the caller passes the offset behind it, here 2.
        const JpegMarkerStop stop = pk::imageio::detail::walkJpegMarkers(
            reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), 2);
        QCOMPARE(stop.kind, kind);
        QCOMPARE(stop.at, qint64(at));
    }
};

PK_TEST_CLASS(TestJpegMarkerWalk)
#include "tst_jpegmarkerwalk.moc"
