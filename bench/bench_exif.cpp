// Speed of metadata reading at import: the EXIF of 1,000 JPEG files from the
// page cache (read, find the EXIF segment, walk it) on one thread, the walk
// of one EXIF block alone, and the parse of one sidecar's XMP packet, as
// import reads it and as a rewrite reads it whole.
#include "imageio/containers.h"
#include "imageio/filecontents.h"
#include "imageio/formats/exifreader.h"
#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/formats/xmppacket.h"
#include "imageio/imagemetadata.h"
#include "imageio/xmpmapping.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace pk::imageio;
using namespace pk::imageio::detail;

namespace {

// The number of files Fixture writes, and so the number of capture times that one pass over them
// must find.
constexpr int kFiles = 1000;

// An EXIF block like a camera's: main, EXIF and GPS directories.
QByteArray cameraExif(int index)
{
    // The three directories are filled by tag number and turned into one block at the end. The
    // index changes just two things: the seconds of one time and the last argument of
    // exifTiffBlock.
    ExifDirectories dirs;
    dirs.ifd0.setAscii(271, QStringLiteral("Maker"));
    dirs.ifd0.setAscii(272, QStringLiteral("Model 5 Mark II"));
    dirs.ifd0.setShort(274, 6);
    dirs.ifd0.setRational(282, 300);
    dirs.ifd0.setRational(283, 300);
    dirs.ifd0.setShort(296, 2);
    dirs.ifd0.setAscii(305, QStringLiteral("Firmware 1.2.3"));
    dirs.ifd0.setAscii(306, QStringLiteral("2024:05:06 07:08:09"));
    dirs.ifd0.setAscii(315, QStringLiteral("Photographer Name"));
    dirs.ifd0.setAscii(33432, QStringLiteral("Copyright Photographer"));
    dirs.exif.setRational(33434, 1.0 / 250);
    dirs.exif.setRational(33437, 5.6);
    dirs.exif.setShort(34850, 3);
    dirs.exif.setShort(34855, 400);
    dirs.exif.setBytes(36864, 7, "0232");
    // The remainder keeps the seconds within 00 to 59, padded to two digits, so any index from 0
    // up gives a well-formed time: 125 gives 05.
    dirs.exif.setAscii(36867, QStringLiteral("2024:05:06 07:08:%1").arg(index % 60, 2, 10, QLatin1Char('0')));
    dirs.exif.setAscii(36868, QStringLiteral("2024:05:06 07:08:09"));
    dirs.exif.setAscii(36881, QStringLiteral("+02:00"));
    dirs.exif.setSRational(37377, 7.97);
    dirs.exif.setRational(37378, 4.97);
    dirs.exif.setSRational(37380, -0.3333333);
    dirs.exif.setShort(37383, 5);
    dirs.exif.setShort(37385, 16);
    dirs.exif.setRational(37386, 85);
    dirs.exif.setAscii(37521, QStringLiteral("42"));
    dirs.exif.setShort(40961, 1);
    dirs.exif.setLong(40962, 6000);
    dirs.exif.setLong(40963, 4000);
    dirs.exif.setShort(41989, 85);
    dirs.exif.setAscii(42033, QStringLiteral("0123456789"));
    dirs.exif.setAscii(42036, QStringLiteral("85mm F1.8"));
    // The length is passed because the value holds zero bytes; without it the array would end at
    // the first of them, with two bytes instead of four.
    dirs.gps.setBytes(0, 1, QByteArray("\x02\x03\x00\x00", 4));
    dirs.gps.setAscii(1, QStringLiteral("N"));
    // Degrees, minutes and seconds, as EXIF keeps a position: 48 + 51 / 60 + 29.6 / 3600 is about
    // 48.858 north.
    dirs.gps.setRationals(2, {48, 51, 29.6});
    dirs.gps.setAscii(3, QStringLiteral("E"));
    dirs.gps.setRationals(4, {2, 17, 40.2});
    dirs.gps.setRational(6, 35);
    // Even and odd indexes pass different flags, so the files of Fixture are split 500 to 500,
    // while the block of BM_ParseExifBlock, made with index 1, passes false.
    return exifTiffBlock(dirs, index % 2 == 0);
}

// Encodes a small plain picture in memory. It only carries the EXIF block, so its few pixels keep
// the files small. The buffer writes straight into bytes, which therefore has to be declared
// before it.
QByteArray baseJpeg()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Writes the files into a temporary folder that is removed with the object, so the paths are good
// only while the Fixture lives.
struct Fixture
{
    QTemporaryDir dir;
    QStringList paths;

    Fixture()
    {
        // The picture is encoded once and reused; only the EXIF block put into it differs from
        // file to file.
        const QByteArray base = baseJpeg();
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray exif = cameraExif(i);
            QByteArray jpeg;
            writeJpegMetadata(base, &exif, nullptr, {}, {}, nullptr, jpeg);
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(jpeg);
            // The path is listed whether or not the write worked, so the list has kFiles entries
            // and a file without a readable capture time shows up in the benchmark's count.
            paths << path;
        }
    }
};

void BM_ExifOf1000JpegFiles(benchmark::State &state)
{
    // The library may call this function several times while it settles the number of iterations;
    // the static keeps the files from being written again each time.
    static Fixture fixture;
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString &path : std::as_const(fixture.paths)) {
            const FileContents file(path);
            ContainerMetadata container;
            sniffContainer(QByteArrayView(file.data, file.size), container);
            // A new object for each file, so that a capture time left from the previous one cannot
            // be counted again.
            ImageMetadata md;
            parseExif(container.exif, false, false, md);
            // Adds 1 for a valid time and 0 otherwise, which also gives the parse a result that is
            // used.
            found += md.captureTime.isValid();
        }
    }
    // Checked once after the loop, outside the timing. Three iterations, for example, must have
    // found 3,000 times.
    if (found != qint64(state.iterations()) * kFiles)
        state.SkipWithError("a file lost its capture time");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExifOf1000JpegFiles)->Unit(benchmark::kMillisecond);

void BM_ParseExifBlock(benchmark::State &state)
{
    // Built before the loop and held in memory, so neither file reading nor the search for the
    // segment is part of this figure.
    const QByteArray block = cameraExif(1);
    for (auto _ : state) {
        ImageMetadata md;
        parseExif(block, false, false, md);
        benchmark::DoNotOptimize(md.iso);
    }
    state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_ParseExifBlock);

// A sidecar as this program writes it for an edited, keyworded photo, with
// another program's 40-step edit history kept in it.
QByteArray sidecarPacket()
{
    ImageMetadata md;
    md.title = QStringLiteral("Harbour at dusk");
    md.description = QStringLiteral("Boats coming in before the storm");
    md.keywords = {QStringLiteral("Places|France|Brittany"), QStringLiteral("Sea"), QStringLiteral("Boats")};
    md.rating = 4;
    md.label = QStringLiteral("blue");
    md.hasGps = true;
    md.latitude = 48.38;
    md.longitude = -4.49;
    const QJsonObject settings {{QStringLiteral("processVersion"), 1}, {QStringLiteral("exposure"), 0.35},
                                {QStringLiteral("contrast"), 12}, {QStringLiteral("highlights"), -40}};
    // The program's own properties come first; the other program's history is then built by hand
    // as nodes and appended before the packet is serialized.
    XmpPacket packet = metadataToXmp(md, settings, false);
    const QString mm = QStringLiteral("http://ns.adobe.com/xap/1.0/mm/");
    const QString evt = QStringLiteral("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#");
    // Made with no items, yet it already has the Seq node as its first child, which the loop below
    // relies on.
    XmpNode history = makeArrayProperty(mm, QStringLiteral("History"), QStringLiteral("Seq"), {}, false);
    for (int i = 0; i < 40; ++i) {
        XmpNode step;
        step.namespaceUri = QString(xmpns::kRdf);
        step.name = QStringLiteral("li");
        // In RDF, parseType Resource lets the li element hold its properties directly, with no
        // Description element between, so the two children below can hang from the step itself.
        step.attributes.append({QString(xmpns::kRdf), QString(), QStringLiteral("parseType"), QStringLiteral("Resource")});
        step.children.append(makeSimpleProperty(evt, QStringLiteral("action"), QStringLiteral("saved")));
        step.children.append(makeSimpleProperty(evt, QStringLiteral("instanceID"), QStringLiteral("xmp.iid:%1").arg(i)));
        // Steps go into the Seq node, not into the History property around it, which gives the
        // nesting History, Seq, li.
        history.children[0].children.append(step);
    }
    packet.append(history);
    return serializeXmpPacket(packet, true);
}

void BM_ParseSidecarPacket(benchmark::State &state)
{
    const QByteArray text = sidecarPacket();
    // Chooses the parser for the whole run, 0 for parseXmpPacket and 1 for parseCompleteXmpPacket,
    // both on the same text so that the two figures compare directly.
    const bool whole = state.range(0) != 0;
    for (auto _ : state) {
        XmpPacket packet;
        if (!(whole ? parseCompleteXmpPacket(text, packet) : parseXmpPacket(text, packet)))
            state.SkipWithError("the packet did not parse");
        benchmark::DoNotOptimize(packet.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
// The argument's name shows in the report, as whole:0 and whole:1.
BENCHMARK(BM_ParseSidecarPacket)->ArgName("whole")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform plugin when it is
    // constructed. A platform already set in the environment is kept; otherwise no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed before the benchmark library sees the arguments, so Qt takes out the options it
    // knows first.
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
