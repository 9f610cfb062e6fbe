// Test helper: small real image files (JPEG, PNG, TIFF, WebP) written by Qt,
// with an EXIF block or an XMP packet put in through the container writers.
#pragma once

#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffdirectory.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <utility>

namespace pk::test {

// A 24 x 16 gradient in sRGB (so that JPEG and PNG carry an ICC profile).
inline QImage xmpTestImage()
{
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Saves the test image in `format` ("jpg", "png", "tif", "webp") at path.
inline bool saveTestImage(const QString &path, const char *format)
{
    return xmpTestImage().save(path, format);
}

// An EXIF block with camera make and model, orientation and, when above 0,
// exposure time and f-number.
inline QByteArray exifBlock(const QString &make, const QString &model, int orientation,
    double exposureTime = 0.0, double fNumber = 0.0)
{
    pk::imageio::detail::ExifDirectories dirs;
    dirs.ifd0.setAscii(271, make);
    dirs.ifd0.setAscii(272, model);
    dirs.ifd0.setShort(274, quint16(orientation));
    if (exposureTime > 0.0)
        dirs.exif.setRational(33434, exposureTime);
    if (fNumber > 0.0)
        dirs.exif.setRational(33437, fNumber);
    return pk::imageio::detail::exifTiffBlock(dirs, true);
}

// The JPEG file at path rewritten with the given EXIF block and/or XMP
// packet (null keeps the file's own).
inline bool putJpegMetadata(const QString &path, const QByteArray *exif, const QByteArray *xmp,
    const QByteArray &extended = {}, const QByteArray &guid = {})
{
    QByteArray out;
    return pk::imageio::detail::writeJpegMetadata(
               readBytes(path), exif, xmp, extended, guid, nullptr, out)
        && writeBytes(path, out);
}

inline bool putPngMetadata(const QString &path, const QByteArray *exif, const QByteArray *xmp)
{
    QByteArray out;
    return pk::imageio::detail::writePngMetadata(readBytes(path), exif, xmp, nullptr, 0.0, out)
        && writeBytes(path, out);
}

// Another program's packet: a title and a 40-step edit history, with
// `inserted` placed inside the description just before the history.
inline QByteArray foreignHistoryPacket(const QByteArray &inserted = {})
{
    QByteArray history;
    for (int i = 0; i < 40; ++i)
        history += "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>"
                   "<stEvt:instanceID>xmp.iid:"
            + QByteArray::number(1000 + i)
            + "</stEvt:instanceID><stEvt:softwareAgent>Other Editor 7.1</stEvt:softwareAgent>"
              "</rdf:li>";
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:cam=\"http://example.com/cam/1.0/\" "
           "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
           "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\">"
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old</rdf:li></rdf:Alt></dc:title>"
        + inserted + "<xmpMM:History><rdf:Seq>" + history
        + "</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>"
          "<?xpacket end=\"w\"?>";
}

// Packets that a tolerant read accepts in part (a description has started
// when the trouble comes) but that cannot be read whole: each one a
// rewrite would shorten. `small` keeps to those that fit a JPEG segment.
inline QList<std::pair<const char *, QByteArray>> partlyReadablePackets(bool small)
{
    QList<std::pair<const char *, QByteArray>> rows;
    const QByteArray whole = foreignHistoryPacket();
    const std::pair<const char *, int> cuts[] = { { "cut at 30 %", 30 }, { "cut at 50 %", 50 },
        { "cut at 70 %", 70 }, { "cut at 95 %", 95 } };
    for (const auto &[name, percent] : cuts)
        rows.append({ name, whole.first(whole.size() * percent / 100) });
    rows.append({ "undeclared prefix before the history",
        foreignHistoryPacket("<zz:Note>x</zz:Note>") });
    rows.append({ "mismatched end tag before the history",
        foreignHistoryPacket("<dc:rights>x</dc:format>") });
    rows.append({ "raw ampersand before the history",
        foreignHistoryPacket("<dc:source>Fish & Chips</dc:source>") });
    rows.append({ "two packets", whole + foreignHistoryPacket("<cam:Second>2</cam:Second>") });
    // Nested entities: each expansion is small, together they pass Qt's
    // expansion limit.
    QByteArray entities = "<!DOCTYPE x:xmpmeta [<!ENTITY a \"" + QByteArray(1000, 'a') + "\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
    QByteArray withEntity = foreignHistoryPacket("<dc:source>&b;</dc:source>");
    withEntity.insert(withEntity.indexOf("<x:xmpmeta"), entities);
    rows.append({ "entity past the expansion limit", withEntity });
    QByteArray deep;
    for (int i = 0; i < 60; ++i)
        deep += "<cam:Level rdf:parseType=\"Resource\">";
    deep += "<cam:Bottom>60</cam:Bottom>";
    for (int i = 0; i < 60; ++i)
        deep += "</cam:Level>";
    rows.append({ "foreign property 60 levels deep", foreignHistoryPacket(deep) });
    if (!small) {
        QByteArray many = "<cam:Log><rdf:Bag>";
        for (int i = 0; i < 210000; ++i)
            many += "<rdf:li>x</rdf:li>";
        many += "</rdf:Bag></cam:Log>";
        rows.append({ "210,000 elements", foreignHistoryPacket(many) });
    }
    return rows;
}

} // namespace pk::test
