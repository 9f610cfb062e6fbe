// The EXIF walk: the main directory chain with its EXIF, GPS and SubIFD
// directories, shared loop and count guards, capture time with sub-seconds
// and offsets, the APEX and ISO fallbacks, and preview and block locations.
#include "imageio/formats/exifreader.h"

#include "imageio/formats/tiffdirectory.h"
#include "imageio/imagemetadata.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace pk::imageio::detail {

namespace {

// A walk object opens the TIFF structure, follows the chain of directories from the first one and
// writes what it finds straight into the caller's metadata and block locations. Each directory is
// handled in two steps: its tags are collected, then the EXIF, GPS and SubIFD offsets among them
// are followed, SubIFDs by recursion. One set of visited offsets covers all these paths, so loops
// end and the total work is bounded. Date texts are only stored during the walk and become a
// capture time at the end, because their parts come from different directories.
constexpr int kMaxDirectories = 48;
// Limits the offsets taken from one SubIFD tag, whose count comes from the file and could be huge.
constexpr int kMaxSubIfds = 16;
// With both sides below 2^30 the area stays below 2^60 and fits a qint64, and each side fits an
// int.
constexpr qint64 kMaxDimension = qint64(1) << 30;

// Capture time from EXIF texts "YYYY:MM:DD HH:MM:SS", sub-seconds and an
// offset "+HH:MM" or "Z"; invalid when the date or time is not a real one.
QDateTime parseExifDate(const QString &dateText, const QString &subSecText,
                        const QString &offsetText)
{
    const QString date = dateText.trimmed();
    if (date.size() < 19)
        return {};
    // Fields are cut out at fixed positions and the separators are not compared, so
    // "2024-05-01T12:30:45" reads the same as the colon form. Text after the 19th character is
    // ignored.
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    int parts[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        parts[i] = QStringView(date).mid(starts[i], lengths[i]).toInt(&ok);
        if (!ok)
            return {};
    }
    int ms = 0;
    const QString sub = subSecText.trimmed();
    int digits = 0;
    // At most three digits count, so "1234" gives 123 ms. The test below 128 is needed because
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give nonsense.
    while (digits < sub.size() && digits < 3 && sub.at(digits).isDigit()
           && sub.at(digits).unicode() < 128) {
        ms = ms * 10 + (sub.at(digits).unicode() - '0');
        ++digits;
    }
    // The digits are a decimal fraction, so missing places are filled with zeros: "5" is 500 ms
    // and "05" is 50 ms.
    if (digits > 0)
        for (int i = digits; i < 3; ++i)
            ms *= 10;

    const QDate d(parts[0], parts[1], parts[2]);
    const QTime t(parts[3], parts[4], parts[5], ms);
    if (!d.isValid() || !t.isValid())
        return {};

    const QString offset = offsetText.trimmed();
    if (offset == QLatin1String("Z"))
        return QDateTime(d, t, Qt::UTC);
    // An offset that is absent, malformed or out of range does not reject the date; control falls
    // through to the local time reading below.
    if (offset.size() >= 6 && (offset.at(0) == u'+' || offset.at(0) == u'-')
        && offset.at(3) == u':') {
        bool okH = false, okM = false;
        const int hours = QStringView(offset).mid(1, 2).toInt(&okH);
        const int minutes = QStringView(offset).mid(4, 2).toInt(&okM);
        if (okH && okM && hours >= 0 && hours <= 14 && minutes >= 0 && minutes <= 59) {
            // The sign applies to hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60)
            // = -12600 seconds.
            const int seconds = (hours * 3600 + minutes * 60) * (offset.at(0) == u'-' ? -1 : 1);
            return QDateTime(d, t, QTimeZone(seconds));
        }
    }
    // A reading that the local zone skips (the hour its clocks move forward)
    // is still the camera's: its digits are kept, marked UTC as the program
    // keeps capture times, rather than lost.
    const QDateTime local(d, t, Qt::LocalTime);
    return local.isValid() ? local : QDateTime(d, t, Qt::UTC);
}

// One call's walk over a TIFF structure.
class ExifWalk
{
public:
    // Keeps references to `metadata` and `locations`, so both must outlive the walk. Neither is
    // reset here: a field the structure lacks keeps the caller's value.
    ExifWalk(QByteArrayView bytes, const ByteLoader *loader, bool readDimensions, bool preferLargest,
             ImageMetadata &metadata, TiffBlockLocations &locations)
        : m_view(openTiff(bytes, loader))
        , m_readDimensions(readDimensions)
        , m_preferLargest(preferLargest)
        , m_md(metadata)
        , m_loc(locations)
    {
    }

    void run()
    {
        if (!m_view.valid)
            return;
        qint64 offset = m_view.ifd0Offset;
        // The index counts main-chain directories only: 0 is the first and 1 the thumbnail
        // directory. An end marker of 0, a failed read, a repeated offset or a used-up limit all
        // make admit fail and end the chain.
        for (int index = 0; admit(offset); ++index)
            offset = readDirectoryAt(offset, index);

        QDateTime when = parseExifDate(m_dateOriginal, m_subSec, m_offset);
        // The fallback is the first directory's own date. It gets no sub-seconds or offset, since
        // the stored ones were read from the EXIF directory to go with the original date.
        if (!when.isValid())
            when = parseExifDate(m_dateTime, QString(), QString());
        if (when.isValid())
            m_md.captureTime = when;
    }

private:
    bool canVisit(qint64 offset) const
    {
        return offset > 0 && !m_visited.contains(offset) && m_visited.size() < kMaxDirectories;
    }

    // The visit test; marks and counts the directory when it passes.
    bool admit(qint64 offset)
    {
        if (!canVisit(offset))
            return false;
        m_visited.insert(offset);
        return true;
    }

    bool inData(qint64 offset, qint64 length) const
    {
        // Comparing with the space left avoids adding offset and length, which could overflow.
        // With size 100, offset 90 and length 20, the test is 20 <= 10 and fails.
        return offset >= 0 && length >= 0 && offset <= m_view.size
               && length <= m_view.size - offset;
    }

    void considerPreview(qint64 offset, qint64 length)
    {
        // The range test must come before the load, and the load before the bytes are read through
        // the pointer below.
        if (!inData(offset, length) || length < 2 || !ensureLoaded(m_view.loader, offset, 2))
            return;
        // FF D8 is the marker that starts a JPEG stream; a range that begins otherwise is not
        // taken as a preview.
        const auto *p = reinterpret_cast<const uchar *>(m_view.data + offset);
        if (p[0] != 0xFF || p[1] != 0xD8)
            return;
        // Strictly longer wins, so among equal lengths the first one found stays.
        if (length > m_loc.preview.length)
            m_loc.preview = {offset, length};
    }

    // Reads a directory of the main chain (index >= 0) or a SubIFD (index
    // -1) and returns its next-directory offset (0 for a SubIFD).
    qint64 readDirectoryAt(qint64 offset, int index)
    {
        QList<IfdEntryView> entries;
        qint64 next = 0;
        // A directory that cannot be read gives nothing, and its 0 also stops the main chain.
        if (!readDirectory(m_view, offset, entries, &next))
            return 0;
        const bool first = index == 0;

        quint32 width = 0, height = 0, compression = 0;
        quint32 stripOffset = 0, stripCount = 0, stripBytes = 0;
        quint32 jpegOffset = 0, jpegLength = 0;
        qint64 exifPointer = 0, gpsPointer = 0;
        QList<qint64> subIfds;

        for (const IfdEntryView &e : entries) {
            switch (e.tag) {
            case 256: width = unsignedValue(m_view, e); break;
            case 257: height = unsignedValue(m_view, e); break;
            case 259: compression = unsignedValue(m_view, e); break;
            case 273:
                stripOffset = unsignedValue(m_view, e);
                stripCount = e.count;
                break;
            case 279: stripBytes = unsignedValue(m_view, e); break;
            case 330:
                // Offsets are only gathered here and followed after this directory's own tags are
                // dealt with.
                for (quint32 i = 0; i < e.count && i < quint32(kMaxSubIfds); ++i)
                    subIfds.append(unsignedValue(m_view, e, i));
                break;
            case 513: jpegOffset = unsignedValue(m_view, e); break;
            case 514: jpegLength = unsignedValue(m_view, e); break;
            case 34665: exifPointer = unsignedValue(m_view, e); break;
            case 34853: gpsPointer = unsignedValue(m_view, e); break;
            default: break;
            }
            if (first)
                readFirstDirectoryTag(e);
        }

        if (m_readDimensions && width > 0 && height > 0 && width < kMaxDimension
            && height < kMaxDimension) {
            const qint64 area = qint64(width) * qint64(height);
            // Equal areas keep the earlier directory. The starting area of -1 lets the first
            // usable size through. Without m_preferLargest only index 0 counts, so a first
            // directory lacking a size leaves the metadata's size unchanged.
            if (m_preferLargest ? area > m_largestArea : first) {
                m_md.width = int(width);
                m_md.height = int(height);
                m_largestArea = area;
            }
        }

        if (jpegOffset != 0 && jpegLength != 0) {
            if (jpegLength > 3)
                considerPreview(jpegOffset, jpegLength);
            // The thumbnail is tied to the second directory of the main chain, while the preview
            // above may come from any directory. The same range can end up as both.
            if (index == 1 && inData(jpegOffset, jpegLength))
                m_loc.thumbnail = {qint64(jpegOffset), qint64(jpegLength)};
        }
        // Compression 6 and 7 are the two JPEG schemes of TIFF. Only a single strip is one
        // continuous stream; data split over several strips cannot be given as one range.
        if ((compression == 6 || compression == 7) && stripCount == 1 && stripOffset != 0
            && stripBytes > 3)
            considerPreview(stripOffset, stripBytes);

        // The first EXIF directory admitted is the only one read, whichever directory points to
        // it. admit stands last because it marks the offset and uses up one of the 48 visits,
        // which must not happen when the pointer is not followed. GPS works the same way.
        if (exifPointer > 0 && !m_exifRead && admit(exifPointer)) {
            m_exifRead = true;
            readExifDirectory(exifPointer);
        }
        if (gpsPointer > 0 && !m_gpsRead && admit(gpsPointer)) {
            m_gpsRead = true;
            readGpsDirectory(gpsPointer);
        }
        // Index -1 keeps a SubIFD from being treated as the first or the thumbnail directory.
        // SubIFDs may nest; admit bounds the depth of the recursion as well as the count.
        for (qint64 sub : subIfds)
            if (admit(sub))
                readDirectoryAt(sub, -1);

        return index >= 0 ? next : 0;
    }

    void readFirstDirectoryTag(const IfdEntryView &e)
    {
        // An empty text leaves the field as it was, so a blank tag does not wipe a value the
        // caller already had.
        auto setText = [&](QString &field) {
            const QString text = stringValue(m_view, e);
            if (!text.isEmpty())
                field = text;
        };
        switch (e.tag) {
        case 270: setText(m_md.description); break;
        case 271: setText(m_md.make); break;
        case 272: setText(m_md.model); break;
        case 274: {
            const quint32 o = unsignedValue(m_view, e);
            // TIFF defines orientations 1 to 8; other values leave the field alone.
            if (o >= 1 && o <= 8)
                m_md.orientation = int(o);
            break;
        }
        case 306: m_dateTime = stringValue(m_view, e); break;
        case 315: setText(m_md.creator); break;
        // Only the place of the block is noted here, without a range check; its content is not
        // parsed in this walk.
        case 700: m_loc.xmp = {e.valueOffset, e.byteLength}; break;
        case 18246: {
            // Type 3 is the 16-bit unsigned integer. A rating of 0 is stored, and values above 5
            // are ignored.
            if (e.type == 3) {
                const quint32 r = unsignedValue(m_view, e);
                if (r <= 5)
                    m_md.rating = int(r);
            }
            break;
        }
        case 33432: setText(m_md.rights); break;
        case 33723: m_loc.iptc = {e.valueOffset, e.byteLength}; break;
        case 34377: m_loc.photoshop = {e.valueOffset, e.byteLength}; break;
        case 34675: m_loc.icc = {e.valueOffset, e.byteLength}; break;
        default: break;
        }
    }

    void readExifDirectory(qint64 offset)
    {
        QList<IfdEntryView> entries;
        if (!readDirectory(m_view, offset, entries))
            return;
        bool haveTv = false, haveAv = false;
        double tv = 0.0, av = 0.0, fallbackIso = 0.0;
        for (const IfdEntryView &e : entries) {
            const double v = numericValue(m_view, e);
            switch (e.tag) {
            // Zero stands for an unknown value here and in the similar cases, so it neither
            // replaces a known one nor blocks the fallbacks after the loop.
            case 33434: if (v > 0) m_md.exposureTime = v; break;
            case 33437: if (v > 0) m_md.fNumber = v; break;
            case 34855: if (v > 0) m_md.iso = v; break;
            case 34865: case 34866: case 34867:
                // The first positive value among the three tags is kept, in the order of the
                // entries.
                if (fallbackIso <= 0 && v > 0)
                    fallbackIso = v;
                break;
            case 36867: m_dateOriginal = stringValue(m_view, e); break;
            case 36881: m_offset = stringValue(m_view, e); break;
            case 37377: haveTv = true; tv = v; break;
            case 37378: haveAv = true; av = v; break;
            case 37380: m_md.exposureBias = v; break;
            // Bit 0 alone tells whether the flash fired; the other bits describe its mode and
            // return light. 25 has the bit set, 16 does not.
            case 37385: m_md.flashFired = (unsignedValue(m_view, e) & 1u) != 0; break;
            case 37386: if (v > 0) m_md.focalLength = v; break;
            case 37521: m_subSec = stringValue(m_view, e); break;
            case 41989: if (v > 0) m_md.focalLength35 = v; break;
            case 42033: {
                const QString s = stringValue(m_view, e);
                if (!s.isEmpty())
                    m_md.serialNumber = s;
                break;
            }
            case 42036: {
                const QString s = stringValue(m_view, e);
                if (!s.isEmpty())
                    m_md.lens = s;
                break;
            }
            default: break;
            }
        }
        // The fallbacks wait until all entries are read, so a direct value wins whatever the tag
        // order. The APEX time value is a negative power of two: 8 gives 2^-8, or 1/256 s. The
        // limit of 40 keeps absurd values out.
        if (!(m_md.exposureTime > 0) && haveTv && std::fabs(tv) < 40)
            m_md.exposureTime = std::exp2(-tv);
        // The APEX aperture value is twice the base-2 logarithm of the f-number: 4 gives 2^2, or
        // f/4.
        if (!(m_md.fNumber > 0) && haveAv && av > 0 && av < 40)
            m_md.fNumber = std::exp2(av / 2);
        // The main ISO tag usually holds 16 bits and so stops at 65535. With 65535 there and
        // 102400 in a fallback tag, the result is 102400.
        if (fallbackIso > 0 && (!(m_md.iso > 0) || m_md.iso >= 65535))
            m_md.iso = fallbackIso;
    }

    double degrees(const IfdEntryView &e) const
    {
        // Parts are degrees, minutes and seconds, and missing ones count as nothing: 40, 30, 36
        // gives 40 + 0.5 + 0.01 = 40.51, and a single 40.51 gives the same.
        double value = numericValue(m_view, e, 0);
        if (e.count > 1)
            value += numericValue(m_view, e, 1) / 60.0;
        if (e.count > 2)
            value += numericValue(m_view, e, 2) / 3600.0;
        return value;
    }

    void readGpsDirectory(qint64 offset)
    {
        QList<IfdEntryView> entries;
        if (!readDirectory(m_view, offset, entries))
            return;
        // Hemisphere and sea-level marks are kept as flags and applied after the loop, so their
        // order relative to the numbers does not matter.
        bool south = false, west = false, below = false;
        bool haveLat = false, haveLon = false;
        double lat = 0, lon = 0, alt = 0;
        for (const IfdEntryView &e : entries) {
            const bool rational = (e.type == 5 || e.type == 10) && e.count >= 1;
            switch (e.tag) {
            case 1: south = stringValue(m_view, e).startsWith(u'S'); break;
            case 2: if (rational) { lat = degrees(e); haveLat = true; } break;
            case 3: west = stringValue(m_view, e).startsWith(u'W'); break;
            case 4: if (rational) { lon = degrees(e); haveLon = true; } break;
            case 5: below = numericValue(m_view, e) == 1.0; break;
            case 6: alt = numericValue(m_view, e); break;
            default: break;
            }
        }
        // The range is tested on the unsigned values, before the sign is applied. Both coordinates
        // are required; an altitude alone is dropped. A missing hemisphere mark means north or
        // east, and a missing altitude gives 0.
        if (haveLat && haveLon && lat >= 0 && lat <= 90 && lon >= 0 && lon <= 180) {
            m_md.hasGps = true;
            m_md.latitude = south ? -lat : lat;
            m_md.longitude = west ? -lon : lon;
            m_md.altitude = below ? -alt : alt;
        }
    }

    TiffView m_view;
    bool m_readDimensions;
    bool m_preferLargest;
    ImageMetadata &m_md;
    TiffBlockLocations &m_loc;
    // Offsets of all admitted directories of every kind; its size is also the count checked
    // against the limit.
    QSet<qint64> m_visited;
    qint64 m_largestArea = -1;
    bool m_exifRead = false;
    bool m_gpsRead = false;
    // Raw texts held until run() parses them, since the tags may arrive in any order.
    QString m_dateTime;
    QString m_dateOriginal;
    QString m_subSec;
    QString m_offset;
};

} // namespace

void parseExif(QByteArrayView tiff, bool readDimensions, bool preferLargestImage,
               ImageMetadata &metadata, TiffBlockLocations *locations)
{
    // A null loader stands for data that is already wholly in memory.
    parseExif(tiff, nullptr, readDimensions, preferLargestImage, metadata, locations);
}

void parseExif(QByteArrayView tiff, const ByteLoader *loader, bool readDimensions, bool preferLargestImage,
               ImageMetadata &metadata, TiffBlockLocations *locations)
{
    // Gives the walk something to write to when the caller wants no locations. It is declared
    // before the walk, which holds a reference to it.
    TiffBlockLocations scratch;
    ExifWalk walk(tiff, loader, readDimensions, preferLargestImage, metadata,
                  locations ? *locations : scratch);
    walk.run();
}

} // namespace pk::imageio::detail
