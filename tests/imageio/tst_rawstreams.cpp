// The byte sources LibRaw reads raw files through. The windowed file reader
// answers, call for call, what the memory view of the same bytes answers:
// across its window edges, for reads straight into their target, at and
// past the end. A file that shrinks under it only ends early. A raw file
// spanning many windows decodes to exactly the values it holds.
#include "dngwriter.h"
#include "image/imagebuffer.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "imageio/rawstreams_p.h"
#include "mappingflags.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <libraw/libraw.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

using pk::imageio::detail::ByteStream;
using pk::imageio::detail::FileStream;

namespace {

constexpr qint64 kStreamFixtureSize = 3 * 1024 * 1024 + 1000;

// Binary bytes with short text lines and numbers every 40,961 bytes, so
// that gets and scanf_one find something.
QByteArray streamFixtureBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    static const char text[] = " 1234 56.5\nline two\n";
    for (qint64 at = 100; at + qint64(sizeof text) < size; at += 40961)
        std::memcpy(bytes.data() + at, text, sizeof text - 1);
    return bytes;
}

// One call made on both streams: its kind and two arguments.
//   r size count   read        s offset whence   seek
//   c              get_char    g length          gets
//   d              scanf_one "%d"                f   scanf_one "%f"
//   e              eof         t                 tell
struct StreamCall
{
    char kind = 'e';
    qint64 a = 0;
    qint64 b = 0;
};

// "r:1:20 s:-5:2 c*3": calls separated by spaces, arguments by ':', and a
// trailing "*n" repeating the call n times.
QList<StreamCall> parseStreamCalls(const QString &text)
{
    QList<StreamCall> calls;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString call = word;
        int repeat = 1;
        const qsizetype star = call.indexOf(QLatin1Char('*'));
        if (star > 0) {
            repeat = call.mid(star + 1).toInt();
            call.truncate(star);
        }
        const QStringList parts = call.split(QLatin1Char(':'));
        StreamCall c;
        c.kind = parts.value(0).at(0).toLatin1();
        c.a = parts.value(1).toLongLong();
        c.b = parts.value(2).toLongLong();
        for (int i = 0; i < repeat; ++i)
            calls.append(c);
    }
    return calls;
}

// Calls of every kind at positions where the file reader changes course:
// its window edges, the large-read limit and the end of the file.
QList<StreamCall> randomStreamCalls(quint32 seed, int count, qint64 size)
{
    QRandomGenerator random(seed);
    const qint64 marks[] = {0,
                            FileStream::kSmallWindow,
                            FileStream::kLargeWindow,
                            FileStream::kSmallWindow + FileStream::kLargeWindow,
                            size / 2,
                            size};
    QList<StreamCall> calls;
    for (int i = 0; i < count; ++i) {
        StreamCall c;
        switch (random.bounded(10)) {
        case 0:
        case 1:
        case 2: {
            c.kind = 'r';
            const qint64 sizes[] = {1, 2, 4, 3};
            c.a = sizes[random.bounded(4)];
            const int scale = random.bounded(100);
            c.b = scale < 70 ? random.bounded(64) : scale < 95 ? random.bounded(20000)
                                                              : random.bounded(int(FileStream::kLargeWindow)) * 2 / c.a;
            break;
        }
        case 3:
        case 4:
            c.kind = 's';
            c.b = random.bounded(3);
            if (c.b == 0)
                c.a = marks[random.bounded(6)] + random.bounded(41) - 20;
            else if (c.b == 1)
                c.a = random.bounded(200001) - 100000;
            else
                c.a = -random.bounded(3000);
            break;
        case 5:
        case 6:
            c.kind = 'c';
            break;
        case 7:
            c.kind = 'g';
            c.a = random.bounded(80);
            break;
        case 8:
            c.kind = random.bounded(2) ? 'd' : 'f';
            break;
        default:
            c.kind = random.bounded(2) ? 'e' : 't';
            break;
        }
        calls.append(c);
    }
    return calls;
}

// Makes the call on the stream and describes what it answered (the return
// value, the bytes read, the position after it).
QByteArray makeStreamCall(LibRaw_abstract_datastream &stream, const StreamCall &call)
{
    QByteArray answer;
    switch (call.kind) {
    case 'r': {
        QByteArray target(qsizetype(call.a * call.b), '\xAA');
        const int got = stream.read(target.data(), size_t(call.a), size_t(call.b));
        answer = "read " + QByteArray::number(got) + ' ' + target;
        break;
    }
    case 's':
        answer = "seek " + QByteArray::number(stream.seek(call.a, int(call.b)));
        break;
    case 'c':
        answer = "char " + QByteArray::number(stream.get_char());
        break;
    case 'g': {
        char target[128];
        std::memset(target, '\x55', sizeof target);
        const char *line = stream.gets(target, int(call.a));
        answer = "gets " + QByteArray(line ? "line " : "null ") + QByteArray(target, sizeof target);
        break;
    }
    case 'd': {
        int value = -7;
        const int got = stream.scanf_one("%d", &value);
        answer = "scanf %d " + QByteArray::number(got) + ' ' + QByteArray::number(value);
        break;
    }
    case 'f': {
        float value = -7.0f;
        const int got = stream.scanf_one("%f", &value);
        answer = "scanf %f " + QByteArray::number(got) + ' ' + QByteArray::number(double(value), 'g', 9);
        break;
    }
    case 'e':
        answer = "eof " + QByteArray::number(stream.eof());
        break;
    default:
        answer = "tell";
        break;
    }
    return answer + " at " + QByteArray::number(qint64(stream.tell()));
}

double streamGreyOf(int x, int y)
{
    return 0.05 + 0.6 * double((x * 7 + y * 13) % 101) / 100.0;
}

// A DNG whose grey level changes from pixel to pixel, large enough to span
// several of the file reader's windows: three samples a pixel, or a mosaic
// whose 2 x 2 blocks hold one grey each, so that a half-size decode gives
// one grey a block.
pk::test::DngSpec streamGreyDng(pk::test::DngSpec::Layout layout, int width, int height)
{
    pk::test::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.layout = layout;
    const bool blocks = layout == pk::test::DngSpec::Layout::Cfa;
    spec.fill([blocks](int x, int y) {
        const double g = blocks ? streamGreyOf(x / 2, y / 2) : streamGreyOf(x, y);
        return std::array<double, 3>{g, g, g};
    });
    return spec;
}

} // namespace

class RawStreamsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_bytes;
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bytes = streamFixtureBytes(kStreamFixtureSize);
        m_path = m_dir.filePath(QStringLiteral("stream.bin"));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(m_bytes), qint64(m_bytes.size()));
    }

    void answersAsTheMemoryView_data()
    {
        QTest::addColumn<QString>("calls");
        QTest::addColumn<quint32>("seed");
        const QString end = QString::number(kStreamFixtureSize);
        QTest::newRow("headers here and there") << "r:1:16 s:1000000:0 r:4:10 s:-8:1 r:2:100 c c s:8:0 r:2:1 t"
                                                << 0u;
        QTest::newRow("across the small window's edge") << "s:65530:0 c r:1:20 c r:1:65536 c" << 0u;
        QTest::newRow("reading through in order") << "s:3:0 r:2:6000*300 c" << 0u;
        QTest::newRow("a large read goes straight into its target") << "s:10:0 r:1:2097152 c t" << 0u;
        QTest::newRow("a large read starting inside the window") << "c r:1:1500000 c r:4:300000 c" << 0u;
        QTest::newRow("a large read up to the end and past it")
            << "s:1000:0 r:1:" + end + " e c r:1:1 g:10 d f" << 0u;
        QTest::newRow("a read past the end gives what is left, counted in elements")
            << "s:-5:2 r:3:5 e t s:-4:2 r:2:2 e" << 0u;
        QTest::newRow("seeks are clamped and an unknown whence refused")
            << "s:-10:0 t s:9223372036854775807:1 t s:100:2 t c s:5:7 t s:-1:3 t" << 0u;
        QTest::newRow("gets stops after a newline and at its length")
            << "s:100:0 g:8 g:100 g:1 g:0 s:40961:1 g:128 s:-3:2 g:50" << 0u;
        QTest::newRow("scanf_one reads a number and skips past it")
            << "s:100:0 d f t s:100:0 f d s:101:0 d d d s:-2:2 d" << 0u;
        QTest::newRow("empty reads") << "r:0:5 r:4:0 t" << 0u;
        for (quint32 seed : {1u, 2u, 3u, 4u})
            QTest::addRow("random calls, seed %u", seed) << QString() << seed;
    }

    void answersAsTheMemoryView()
    {
        QFETCH(QString, calls);
        QFETCH(quint32, seed);
        const QList<StreamCall> list =
            seed == 0 ? parseStreamCalls(calls) : randomStreamCalls(seed, 3000, kStreamFixtureSize);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        FileStream reader(file.handle(), kStreamFixtureSize);
        ByteStream view(m_bytes.constData(), m_bytes.size(), nullptr);
        QCOMPARE(reader.valid(), 1);
        QCOMPARE(qint64(reader.size()), qint64(view.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QByteArray expected = makeStreamCall(view, list.at(i));
            const QByteArray got = makeStreamCall(reader, list.at(i));
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("call %1 (%2): %3 instead of %4")
                                     .arg(i)
                                     .arg(QLatin1Char(list.at(i).kind))
                                     .arg(QString::fromLatin1(got.left(60).toHex()),
                                          QString::fromLatin1(expected.left(60).toHex()))));
        }
    }

    void nothingToReadIsNotValid()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(FileStream(file.handle(), 0).valid(), 0);
        QCOMPARE(FileStream(-1, 100).valid(), 0);
    }

    // The file loses its second half after the stream was made: reads there
    // end early with what could be read, and nothing faults.
    void aFileThatShrinksEndsEarly()
    {
        const QString path = m_dir.filePath(QStringLiteral("shrinking.bin"));
        const qint64 size = 2 * FileStream::kLargeWindow;
        const QByteArray bytes = m_bytes.left(size);
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), size);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        FileStream stream(file.handle(), size);
        char head[100];
        QCOMPARE(stream.read(head, 1, sizeof head), 100);
        QCOMPARE(QByteArray(head, sizeof head), bytes.left(100));

        const qint64 kept = FileStream::kLargeWindow + 10;
        QCOMPARE(::ftruncate(file.handle(), off_t(kept)), 0);
        QCOMPARE(qint64(stream.size()), size);

        // A small read across the new end, in elements begun.
        QCOMPARE(stream.seek(FileStream::kLargeWindow, SEEK_SET), 0);
        QByteArray tail(100, '\0');
        QCOMPARE(stream.read(tail.data(), 4, 25), 3);
        QCOMPARE(tail.left(10), bytes.mid(FileStream::kLargeWindow, 10));
        QCOMPARE(qint64(stream.tell()), kept);
        QCOMPARE(stream.get_char(), -1);
        QCOMPARE(qint64(stream.tell()), kept);
        char line[16];
        QVERIFY(stream.gets(line, sizeof line) == nullptr);
        int number = 0;
        QCOMPARE(stream.scanf_one("%d", &number), 0);

        // A large read from the start stops where the file now ends.
        QCOMPARE(stream.seek(0, SEEK_SET), 0);
        QByteArray whole(size, '\0');
        QCOMPARE(stream.read(whole.data(), 1, size_t(size)), int(kept));
        QCOMPARE(whole.left(kept), bytes.left(kept));
        QCOMPARE(qint64(stream.tell()), kept);
    }

    // Every sample of a raw file spanning several windows reaches the
    // decoded picture in its place: each pixel keeps the grey level it was
    // written with, relative to the others.
    void aLargeRawFileDecodesWhole_data()
    {
        QTest::addColumn<bool>("mosaic");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("three samples a pixel, full size") << false << QSize() << QSize(1200, 900);
        QTest::newRow("a mosaic at half size") << true << QSize(600, 450) << QSize(600, 450);
    }

    void aLargeRawFileDecodesWhole()
    {
        QFETCH(bool, mosaic);
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        const QString path = m_dir.filePath(mosaic ? QStringLiteral("mosaic.dng") : QStringLiteral("linear.dng"));
        const auto layout = mosaic ? pk::test::DngSpec::Layout::Cfa : pk::test::DngSpec::Layout::Linear;
        QVERIFY(pk::test::writeDng(path, streamGreyDng(layout, 1200, 900)));
        QVERIFY(QFileInfo(path).size() > 2 * FileStream::kLargeWindow);

        pk::imageio::DecodeOptions options;
        options.targetSize = target;
        const pk::imageio::DecodedImage result = pk::imageio::decode(path, options);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.image.size(), decoded);
        const double scale = double(result.image.constRow(0)[1]) / streamGreyOf(0, 0);
        QVERIFY(scale > 0);
        int wrong = 0;
        for (int y = 0; y < decoded.height(); ++y) {
            const float *row = result.image.constRow(y);
            for (int x = 0; x < decoded.width(); ++x) {
                const double expected = streamGreyOf(x, y) * scale;
                if (std::fabs(row[3 * x + 1] - expected) > 0.002 * expected && wrong++ < 5)
                    qWarning("pixel (%d, %d): %g instead of %g", x, y, double(row[3 * x + 1]), expected);
            }
        }
        QCOMPARE(wrong, 0);
    }

    // The buffer LibRaw unpacks a mosaic's samples into comes from malloc on
    // ordinary pages; the file stream advises it onto huge pages when LibRaw
    // seeks to the image data, before the first sample is written.
    void unpackedSamplesAreAdvisedOntoHugePages()
    {
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
        const QString path = m_dir.filePath(QStringLiteral("advised.dng"));
        const int width = 2400;
        const int height = 1600;
        QVERIFY(pk::test::writeDng(path, streamGreyDng(pk::test::DngSpec::Layout::Cfa, width, height)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        FileStream stream(file.handle(), file.size());
        auto raw = std::make_unique<LibRaw>(0);
        stream.adviseUnpackedSamples(&raw->imgdata);
        QCOMPARE(raw->open_datastream(&stream), int(LIBRAW_SUCCESS));
        QCOMPARE(raw->unpack(), int(LIBRAW_SUCCESS));
        const auto *samples = static_cast<const char *>(raw->imgdata.rawdata.raw_alloc);
        QVERIFY(samples);
        QCOMPARE(static_cast<const void *>(raw->imgdata.rawdata.raw_image), static_cast<const void *>(samples));
        // Every sample is there, on the advised pages.
        QCOMPARE(raw->imgdata.sizes.raw_width, ushort(width));
        const std::size_t bytes = std::size_t(width) * height * sizeof(ushort);
        for (const std::size_t at : {bytes / 4, bytes / 2, bytes * 3 / 4}) {
            const QByteArray flags = pk::test::mappingFlags(samples + at);
            QVERIFY2(!flags.isEmpty(), "the mapping's flags cannot be read");
            QVERIFY2(flags.contains(" hg"), flags.constData());
        }
    }
};

PK_TEST_CLASS(RawStreamsTest)
#include "tst_rawstreams.moc"
