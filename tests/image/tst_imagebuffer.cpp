// Sharing, conversions, resampling, sampling and copying of ImageBuffer.
#include "image/imagebuffer.h"
#include "image/rgb32image.h"
#include "image/srgb.h"
#include "testmain.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using pk::image::ImageBuffer;

namespace {

// A buffer of width x height whose values are given row by row (3 a pixel).
ImageBuffer bufferOf(int width, int height, const QList<float> &values)
{
    ImageBuffer b(width, height);
    float *p = b.data();
    for (qsizetype i = 0; i < values.size(); ++i)
        p[i] = values[i];
    return b;
}

// A buffer whose every channel of every pixel holds value.
ImageBuffer filled(int width, int height, float value)
{
    ImageBuffer b(width, height);
    float *p = b.data();
    std::fill(p, p + b.pixelCount() * 3, value);
    return b;
}

// One grey channel per pixel (all three channels equal), for line examples.
ImageBuffer greyLine(const QList<float> &values, bool vertical)
{
    const int n = int(values.size());
    ImageBuffer b(vertical ? 1 : n, vertical ? n : 1);
    float *p = b.data();
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            p[i * 3 + c] = values[i];
    return b;
}

float nan() { return std::numeric_limits<float>::quiet_NaN(); }
float inf() { return std::numeric_limits<float>::infinity(); }

qint64 availableMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// A buffer of size filled with a repeatable noise from seed: values spread
// evenly over [offset, offset + span).
ImageBuffer noisyBuffer(const QSize &size, std::uint32_t seed, float span, float offset)
{
    ImageBuffer b(size.width(), size.height());
    float *p = b.data();
    std::uint32_t state = seed;
    for (qint64 i = 0; i < b.pixelCount() * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = float(state >> 8) / float(1u << 24) * span + offset;
    }
    return b;
}

// Whether two buffers have the same size and every value the same bits.
bool sameImageBits(const ImageBuffer &a, const ImageBuffer &b)
{
    return a.size() == b.size()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

// The source and target sizes that every form of the shrink in both
// directions must get right: spans that share their boundary rows, over
// many workers' ranges, or not; uneven factors; a single pixel. For tables
// of a source and a target column.
void addShrinkBothWaysSizes()
{
    QTest::newRow("about 2.93x, the 24 MP export's factor") << QSize(601, 1200) << QSize(205, 409);
    QTest::newRow("uneven factors") << QSize(1001, 777) << QSize(333, 251);
    QTest::newRow("just under 2x, every span shares a row") << QSize(97, 999) << QSize(49, 500);
    QTest::newRow("exact 3x, no span shares a row") << QSize(90, 600) << QSize(30, 200);
    QTest::newRow("to a single pixel") << QSize(37, 23) << QSize(1, 1);
}

// addShrinkBothWaysSizes and the sizes a shrink from rows handed out must
// also get right: a row read for nearly every output row, a single row.
void addShrinkFromRowsSizes()
{
    addShrinkBothWaysSizes();
    QTest::newRow("barely smaller") << QSize(50, 400) << QSize(49, 399);
    QTest::newRow("to a single row") << QSize(64, 300) << QSize(20, 1);
}

// Targets for an 80 x 60 source that are no shrink in both directions;
// harmless is the second column's value under which the rows themselves
// would let the shrink run.
void addNoShrinkBothWaysTargets(int harmless)
{
    QTest::newRow("same width") << QSize(80, 20) << harmless;
    QTest::newRow("taller") << QSize(40, 90) << harmless;
    QTest::newRow("empty") << QSize(0, 10) << harmless;
}

// Whether every row was read once, or twice where two ranges share it.
bool eachReadOnceOrTwice(const std::vector<std::atomic<int>> &reads)
{
    return std::all_of(reads.begin(), reads.end(), [](const std::atomic<int> &n) {
        return n.load() >= 1 && n.load() <= 2;
    });
}

} // namespace

class ImageBufferTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");

        QTest::newRow("0 x 5 is empty") << 0 << 5 << QSize(0, 0);
        QTest::newRow("-1 x 5 is empty") << -1 << 5 << QSize(0, 0);
        QTest::newRow("5 x 0 is empty") << 5 << 0 << QSize(0, 0);
        QTest::newRow("5 x -7 is empty") << 5 << -7 << QSize(0, 0);
        QTest::newRow("2 x 3 holds 18 zeros") << 2 << 3 << QSize(2, 3);
    }
    void construction()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        const ImageBuffer b(width, height);
        QCOMPARE(b.size(), size);
        QCOMPARE(b.isNull(), size.isEmpty());
        QCOMPARE(b.pixelCount(), qint64(size.width()) * size.height());
        QCOMPARE(b.rect(), QRect(QPoint(0, 0), size));
        for (qint64 i = 0; i < b.pixelCount() * 3; ++i)
            QCOMPARE(b.constData()[i], 0.0f);
        QVERIFY(ImageBuffer().isNull());
        QCOMPARE(ImageBuffer().size(), QSize(0, 0));
    }

    void copyOnWrite()
    {
        ImageBuffer source = filled(4, 3, 0.25f);
        ImageBuffer copy = source;
        QCOMPARE(copy.constData(), source.constData()); // shared until written
        copy.data()[0] = 9.0f;
        QVERIFY(copy.constData() != source.constData());
        QCOMPARE(source.constData()[0], 0.25f);
        QCOMPARE(copy.constData()[0], 9.0f);
        QCOMPARE(copy.constData()[1], 0.25f);

        // Writing through row() detaches too.
        ImageBuffer third = source;
        third.row(2)[0] = 5.0f;
        QCOMPARE(source.constRow(2)[0], 0.25f);
        QCOMPARE(third.constRow(2)[0], 5.0f);

        // The only holder writes in place.
        const float *before = source.constData();
        source.data()[0] = 1.0f;
        QCOMPARE(source.constData(), before);
    }

    void assignmentAndMove()
    {
        ImageBuffer a = filled(2, 2, 1.0f);
        ImageBuffer b = filled(3, 1, 2.0f);
        b = a;
        QCOMPARE(b.constData(), a.constData());
        b = b; // assigning the shared record changes nothing
        QCOMPARE(b.size(), QSize(2, 2));

        ImageBuffer moved = std::move(a);
        QVERIFY(a.isNull()); // NOLINT: the moved-from state is part of the contract
        QCOMPARE(a.size(), QSize(0, 0));
        QCOMPARE(a.pixelCount(), qint64(0));
        QCOMPARE(moved.constData(), b.constData());

        ImageBuffer copyOfMoved = a; // copying a moved-from buffer is harmless
        QVERIFY(copyOfMoved.isNull());
        a = filled(1, 1, 3.0f); // and it can be assigned to again
        QCOMPARE(a.constData()[2], 3.0f);

        ImageBuffer target = filled(5, 5, 0.0f);
        target = std::move(moved);
        QCOMPARE(target.size(), QSize(2, 2));
        QVERIFY(moved.isNull());
    }

    // Copies taken and dropped on many threads leave the count where it was:
    // afterwards the one remaining holder writes without copying.
    void referenceCountAcrossThreads()
    {
        ImageBuffer source = filled(16, 16, 0.5f);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&source] {
                for (int i = 0; i < 20000; ++i) {
                    ImageBuffer copy = source;
                    ImageBuffer other;
                    other = copy;
                    ImageBuffer moved = std::move(copy);
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        const float *before = source.constData();
        source.data()[0] = 2.0f;
        QCOMPARE(source.constData(), before);
    }

    void toQImage8_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("encoded");

        QTest::newRow("-0.5 is 0") << -0.5f << 0;
        QTest::newRow("NaN is 0") << nan() << 0;
        QTest::newRow("-inf is 0") << -inf() << 0;
        QTest::newRow("0 is 0") << 0.0f << 0;
        QTest::newRow("1 is 255") << 1.0f << 255;
        QTest::newRow("7 is 255") << 7.0f << 255;
        QTest::newRow("+inf is 255") << inf() << 255;
        QTest::newRow("0.01 is computed exactly: 25") << 0.01f << 25;
        QTest::newRow("0.5 comes from the table: 188") << 0.5f << 188;
        QTest::newRow("0.999 rounds into the last entry") << 0.999f << 255;
        QTest::newRow("0.02 is the first table value")
            << 0.02f << int(pk::image::srgbTables().encode8[82]);
    }
    void toQImage8()
    {
        QFETCH(float, value);
        QFETCH(int, encoded);
        // The value in each channel of a pixel; its neighbours hold others,
        // so a channel mix-up shows.
        const ImageBuffer b = bufferOf(2, 1, {value, 0.5f, 1.0f, 0.0f, value, value});
        const QImage image = b.toQImage();
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(2, 1));
        const uchar *p = image.constScanLine(0);
        QCOMPARE(int(p[0]), encoded);
        QCOMPARE(int(p[1]), 188);
        QCOMPARE(int(p[2]), 255);
        QCOMPARE(int(p[3]), 0);
        QCOMPARE(int(p[4]), encoded);
        QCOMPARE(int(p[5]), encoded);
    }

    void toQImage16_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("encoded");

        QTest::newRow("negative is 0") << -0.25f << 0;
        QTest::newRow("NaN is 0") << nan() << 0;
        QTest::newRow("1 is 65535") << 1.0f << 65535;
        QTest::newRow("+inf is 65535") << inf() << 65535;
        QTest::newRow("0.5 is computed")
            << 0.5f << int(std::lround(pk::image::linearToSrgb(0.5f) * 65535.0f));
        QTest::newRow("tiny values keep precision")
            << 0.0001f << int(std::lround(pk::image::linearToSrgb(0.0001f) * 65535.0f));
    }
    void toQImage16()
    {
        QFETCH(float, value);
        QFETCH(int, encoded);
        const ImageBuffer b = bufferOf(3, 2, {value, 0, 1, 1, value, 0, 0, 0, value,
                                              value, value, value, 0, 0, 0, 1, 1, 1});
        const QImage image = b.toQImage16();
        QCOMPARE(image.format(), QImage::Format_RGBX64);
        QCOMPARE(image.size(), QSize(3, 2));
        const auto *row0 = reinterpret_cast<const quint16 *>(image.constScanLine(0));
        const auto *row1 = reinterpret_cast<const quint16 *>(image.constScanLine(1));
        QCOMPARE(int(row0[0]), encoded);
        QCOMPARE(int(row0[2]), 65535);
        QCOMPARE(int(row0[5]), encoded);
        QCOMPARE(int(row0[10]), encoded);
        QCOMPARE(int(row1[0]), encoded);
        QCOMPARE(int(row1[8]), 65535);
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(int(row0[x * 4 + 3]), 65535);
            QCOMPARE(int(row1[x * 4 + 3]), 65535);
        }
    }

    // The table lookup gives the same codes as lround(linearToSrgb(x) *
    // 65535) computed per sample: on a generated image holding every code's
    // threshold, the float just below it, a dense sweep of (0, 1) and values
    // outside it, spread over many rows so the parallel rows are exercised.
    void toQImage16MatchesPerSampleEncoding()
    {
        const auto &tables = pk::image::srgbEncode16Tables();
        std::vector<float> values;
        for (int k = 1; k < 65536; ++k) {
            const float t = tables.threshold[std::size_t(k)];
            values.push_back(t);
            values.push_back(std::nextafter(t, 0.0f));
        }
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        for (std::uint32_t bits = 1; bits < one; bits += 4099)
            values.push_back(std::bit_cast<float>(bits));
        for (float v : {0.0f, -0.0f, -1e-7f, -2.0f, 1.0f, 1.5f, nan(), inf(), -inf(),
                        std::nextafter(1.0f, 0.0f), 0.0031308f, std::nextafter(0.0031308f, 1.0f)})
            values.push_back(v);
        const int width = 997;
        const int height = int((values.size() + 2) / 3 + width - 1) / width;
        ImageBuffer buffer(width, height);
        float *p = buffer.data();
        const std::size_t total = std::size_t(width) * std::size_t(height) * 3;
        for (std::size_t i = 0; i < total; ++i)
            p[i] = i < values.size() ? values[i] : 0.5f;
        const QImage image = buffer.toQImage16();
        QCOMPARE(image.format(), QImage::Format_RGBX64);
        int mismatches = 0;
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const float v = p[(std::size_t(y) * width + x) * 3 + c];
                    long expected = 0;
                    if (v >= 1.0f)
                        expected = 65535;
                    else if (v > 0.0f)
                        expected = std::lround(pk::image::linearToSrgb(v) * 65535.0f);
                    if (row[4 * x + c] != expected && ++mismatches <= 5)
                        qWarning("value %.9g: %d, expected %ld", double(v), int(row[4 * x + c]),
                                 expected);
                }
                QCOMPARE(int(row[4 * x + 3]), 65535);
            }
        }
        QCOMPARE(mismatches, 0);
    }

    void nullConversions()
    {
        QVERIFY(ImageBuffer().toQImage().isNull());
        QVERIFY(ImageBuffer().toQImage16().isNull());
        QVERIFY(ImageBuffer(0, 4).toQImage().isNull());
        const ImageBuffer fromNull = ImageBuffer::fromQImage(QImage());
        QVERIFY(fromNull.isNull());
        QCOMPARE(fromNull.size(), QSize(0, 0));
    }

    // The converted image owns its pixels: it outlives the buffer, its rows
    // have QImage's usual padding, and writing to a copy leaves it alone.
    void convertedImagesOwnTheirPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("sixteenBit");
        QTest::newRow("small 8-bit, odd width") << 5 << 3 << false;
        QTest::newRow("large 8-bit (huge-page block)") << 1001 << 800 << false;
        QTest::newRow("small 16-bit") << 5 << 3 << true;
        QTest::newRow("large 16-bit (huge-page block)") << 700 << 500 << true;
    }
    void convertedImagesOwnTheirPixels()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, sixteenBit);
        QImage image;
        {
            ImageBuffer buffer(width, height);
            float *p = buffer.data();
            for (qint64 i = 0; i < buffer.pixelCount() * 3; ++i)
                p[i] = (i % 3) == 0 ? 1.0f : 0.0f;
            image = sixteenBit ? buffer.toQImage16() : buffer.toQImage();
        }
        QCOMPARE(image.size(), QSize(width, height));
        QCOMPARE(image.bytesPerLine(), QImage(width, height, image.format()).bytesPerLine());
        QImage copy = image;
        copy.setPixelColor(width - 1, height - 1, Qt::blue);
        QCOMPARE(copy.pixelColor(width - 1, height - 1), QColor(Qt::blue));
        for (const QPoint at : {QPoint(0, 0), QPoint(width - 1, height - 1)})
            QCOMPARE(image.pixelColor(at).rgb(), qRgb(255, 0, 0));
    }

    void fromQImage_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QList<float>>("rgb");

        const auto &t = pk::image::srgbTables();
        QImage rgb888(1, 1, QImage::Format_RGB888);
        rgb888.setPixel(0, 0, qRgb(10, 128, 250));
        QTest::newRow("8-bit RGB through the 256 table")
            << rgb888 << QList<float>{t.decode8[10], t.decode8[128], t.decode8[250]};

        QImage argbClear(1, 1, QImage::Format_ARGB32);
        argbClear.setPixel(0, 0, qRgba(0, 0, 0, 0));
        QTest::newRow("8-bit alpha 0 is white") << argbClear << QList<float>{1, 1, 1};

        QImage argbHalf(1, 1, QImage::Format_ARGB32_Premultiplied);
        argbHalf.setPixel(0, 0, qRgba(100, 0, 128, 128)); // premultiplied values
        QTest::newRow("8-bit half alpha composites over white")
            << argbHalf << QList<float>{t.decode8[227], t.decode8[127], t.decode8[255]};

        QImage rgba64Clear(1, 1, QImage::Format_RGBA64);
        rgba64Clear.setPixelColor(0, 0, QColor::fromRgba64(0, 0, 0, 0));
        QTest::newRow("16-bit alpha 0 is white") << rgba64Clear << QList<float>{1, 1, 1};

        QImage rgbx64(1, 1, QImage::Format_RGBX64);
        rgbx64.setPixelColor(0, 0, QColor::fromRgba64(1000, 30000, 65535, 65535));
        QTest::newRow("16-bit RGB through the 65536 table")
            << rgbx64 << QList<float>{t.decode16[1000], t.decode16[30000], 1.0f};

        QImage grey16(1, 1, QImage::Format_Grayscale16);
        reinterpret_cast<quint16 *>(grey16.scanLine(0))[0] = 1000;
        QTest::newRow("Grayscale16 takes the 16-bit path")
            << grey16 << QList<float>{t.decode16[1000], t.decode16[1000], t.decode16[1000]};

        QImage grey8(1, 1, QImage::Format_Grayscale8);
        grey8.scanLine(0)[0] = 77;
        QTest::newRow("Grayscale8 takes the 8-bit path")
            << grey8 << QList<float>{t.decode8[77], t.decode8[77], t.decode8[77]};

        QImage rgb32(1, 1, QImage::Format_RGB32);
        rgb32.setPixel(0, 0, qRgb(255, 0, 64));
        QTest::newRow("RGB32 has no alpha")
            << rgb32 << QList<float>{1.0f, 0.0f, t.decode8[64]};
    }
    void fromQImage()
    {
        QFETCH(QImage, image);
        QFETCH(QList<float>, rgb);
        const ImageBuffer b = ImageBuffer::fromQImage(image);
        QCOMPARE(b.size(), image.size());
        for (int c = 0; c < 3; ++c)
            QCOMPARE(b.constData()[c], rgb[c]);
    }

    // Every 8-bit value survives decoding and encoding again, in rows long
    // enough to run on several threads.
    void eightBitRoundTrip()
    {
        QImage image(256, 64, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            uchar *p = image.scanLine(y);
            for (int x = 0; x < 256; ++x) {
                p[x * 3 + 0] = uchar(x);
                p[x * 3 + 1] = uchar(255 - x);
                p[x * 3 + 2] = uchar((x + y) & 255);
            }
        }
        const QImage back = ImageBuffer::fromQImage(image).toQImage();
        QCOMPARE(back.size(), image.size());
        for (int y = 0; y < image.height(); ++y)
            QVERIFY2(memcmp(back.constScanLine(y), image.constScanLine(y), 256 * 3) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }

    // The 32-bit picture holds, pixel for pixel, the colours of the packed
    // 24-bit export, and is opaque.
    void rgb32ImageMatchesPackedBytes()
    {
        ImageBuffer buffer(257, 41);
        float *v = buffer.data();
        const qsizetype count = qsizetype(buffer.width()) * buffer.height() * 3;
        for (qsizetype i = 0; i < count; ++i)
            v[i] = float((i * 37) % 1200) / 1000.0f - 0.1f; // below 0 and above 1 too
        const QImage packed = buffer.toQImage();
        const QImage words = pk::image::toRgb32Image(buffer);
        QCOMPARE(words.format(), QImage::Format_RGB32);
        QCOMPARE(words.size(), packed.size());
        for (int y = 0; y < words.height(); ++y) {
            const uchar *p = packed.constScanLine(y);
            const auto *w = reinterpret_cast<const quint32 *>(words.constScanLine(y));
            for (int x = 0; x < words.width(); ++x) {
                const quint32 expected = qRgb(p[x * 3], p[x * 3 + 1], p[x * 3 + 2]);
                if (w[x] != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
            }
        }
        QVERIFY(pk::image::toRgb32Image(ImageBuffer()).isNull());
    }

    // A 32-bit opaque picture, read word by word, gives exactly what the
    // same picture in packed bytes gives, whatever its padding byte holds.
    void rgb32MatchesPackedBytes()
    {
        QImage packed(301, 67, QImage::Format_RGB888);
        for (int y = 0; y < packed.height(); ++y) {
            uchar *p = packed.scanLine(y);
            for (int x = 0; x < packed.width(); ++x) {
                p[x * 3 + 0] = uchar(x * 7 + y);
                p[x * 3 + 1] = uchar(255 - x);
                p[x * 3 + 2] = uchar(x * y);
            }
        }
        QImage words = packed.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(words.format(), QImage::Format_RGB32);
        // Padding other than 0xff must not leak into the colours.
        auto *first = reinterpret_cast<quint32 *>(words.scanLine(3));
        first[5] &= 0x00ffffffu;
        const ImageBuffer fromWords = ImageBuffer::fromQImage(words);
        const ImageBuffer fromBytes = ImageBuffer::fromQImage(packed);
        QCOMPARE(fromWords.size(), fromBytes.size());
        const qsizetype count = qsizetype(fromBytes.width()) * fromBytes.height() * 3;
        QVERIFY(memcmp(fromWords.constData(), fromBytes.constData(), size_t(count) * sizeof(float)) == 0);
    }

    void scaledLines_data()
    {
        QTest::addColumn<QList<float>>("input");
        QTest::addColumn<int>("outputCount");
        QTest::addColumn<QList<float>>("expected");

        QTest::newRow("4 to 2 averages pairs")
            << QList<float>{0, 1, 2, 3} << 2 << QList<float>{0.5f, 2.5f};
        const float a = 0.2f, b = 0.9f, c = 0.4f;
        QTest::newRow("3 to 2 weighs the shared middle by half")
            << QList<float>{a, b, c} << 2
            << QList<float>{float((a + 0.5 * b) / 1.5), float((0.5 * b + c) / 1.5)};
        QTest::newRow("2 to 4 interpolates from centres")
            << QList<float>{a, b} << 4
            << QList<float>{a, a + 0.25f * (b - a), a + 0.75f * (b - a), b};
        QTest::newRow("5 to 1 is the mean")
            << QList<float>{1, 2, 3, 4, 10} << 1 << QList<float>{4.0f};
        QTest::newRow("1 to 3 repeats the value")
            << QList<float>{0.7f} << 3 << QList<float>{0.7f, 0.7f, 0.7f};
        QTest::newRow("negative and large values are kept")
            << QList<float>{-2, 6} << 1 << QList<float>{2.0f};
    }
    void scaledLines()
    {
        QFETCH(QList<float>, input);
        QFETCH(int, outputCount);
        QFETCH(QList<float>, expected);
        for (const bool vertical : {false, true}) {
            const ImageBuffer line = greyLine(input, vertical);
            const ImageBuffer out = vertical ? line.scaled(1, outputCount)
                                             : line.scaled(outputCount, 1);
            QCOMPARE(out.pixelCount(), qint64(outputCount));
            for (int i = 0; i < outputCount; ++i)
                for (int c = 0; c < 3; ++c)
                    QVERIFY2(qAbs(out.constData()[i * 3 + c] - expected[i]) < 1e-6f,
                             qPrintable(QStringLiteral("%1 sample %2: %3, expected %4")
                                            .arg(vertical ? "vertical" : "horizontal")
                                            .arg(i)
                                            .arg(out.constData()[i * 3 + c])
                                            .arg(expected[i])));
        }
    }

    // A row shrink gives, bit for bit, each channel's sum written out: the
    // input samples its span overlaps, each by its overlap in double, added
    // in order (a sample that only touches the span adds 0 times itself),
    // divided by the total weight. Colours differ by channel so that a
    // channel summed in the wrong lane shows.
    void shrunkRowsMatchTheirSums_data()
    {
        QTest::addColumn<int>("inputWidth");
        QTest::addColumn<int>("outputWidth");

        QTest::newRow("6000 to 2048, the export's shrink") << 6000 << 2048;
        QTest::newRow("7 to 3, uneven spans") << 7 << 3;
        QTest::newRow("1000 to 999, one or two samples a span") << 1000 << 999;
        QTest::newRow("4097 to 1, the whole row") << 4097 << 1;
    }
    void shrunkRowsMatchTheirSums()
    {
        QFETCH(int, inputWidth);
        QFETCH(int, outputWidth);
        constexpr int kRows = 3;
        ImageBuffer source(inputWidth, kRows);
        quint32 noise = 5;
        for (int y = 0; y < kRows; ++y) {
            float *row = source.row(y);
            for (int i = 0; i < inputWidth * 3; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const float n = float(int(noise >> 8) - (1 << 23)) / float(1 << 20);
                row[i] = i % 3 == 0 ? n : i % 3 == 1 ? n * 1e-3f + 0.5f : n * 37.0f;
            }
        }
        const ImageBuffer out = source.scaled(outputWidth, kRows);
        QCOMPARE(out.width(), outputWidth);
        const double s = double(inputWidth) / double(outputWidth);
        for (int y = 0; y < kRows; ++y) {
            const float *in = source.constRow(y);
            const float *got = out.constRow(y);
            for (int j = 0; j < outputWidth; ++j) {
                const double start = j * s;
                const double end = (j + 1) * s;
                double sums[3] = {0.0, 0.0, 0.0};
                double total = 0.0;
                for (int t = int(std::floor(start)); t < std::min(inputWidth, int(std::ceil(end))); ++t) {
                    double w = std::min(end, double(t + 1)) - std::max(start, double(t));
                    w = w > 0.0 ? w : 0.0;
                    total += w;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += w * in[t * 3 + c];
                }
                for (int c = 0; c < 3; ++c) {
                    const float expected = total > 0.0 ? float(sums[c] / total) : 0.0f;
                    QVERIFY2(std::bit_cast<quint32>(got[j * 3 + c]) == std::bit_cast<quint32>(expected),
                             qPrintable(QStringLiteral("row %1 output %2 channel %3: %4, expected %5")
                                            .arg(y)
                                            .arg(j)
                                            .arg(c)
                                            .arg(double(got[j * 3 + c]), 0, 'g', 9)
                                            .arg(double(expected), 0, 'g', 9)));
                }
            }
        }
    }

    // Non-finite values stay where they are: they spoil only the outputs
    // whose span covers them.
    void scaledNonFinite_data()
    {
        QTest::addColumn<QList<float>>("input");
        QTest::addColumn<int>("outputCount");
        QTest::addColumn<int>("spoiled");
        QTest::addColumn<float>("clean");

        QTest::newRow("NaN in the first pair") << QList<float>{0, nan(), 2, 3} << 2 << 0 << 2.5f;
        QTest::newRow("infinity in the second pair") << QList<float>{0, 1, inf(), 3} << 2 << 1 << 0.5f;
        QTest::newRow("enlarging next to NaN") << QList<float>{nan(), 1} << 4 << 0 << 1.0f;
    }
    void scaledNonFinite()
    {
        QFETCH(QList<float>, input);
        QFETCH(int, outputCount);
        QFETCH(int, spoiled);
        QFETCH(float, clean);
        for (const bool vertical : {false, true}) {
            const ImageBuffer line = greyLine(input, vertical);
            const ImageBuffer out = vertical ? line.scaled(1, outputCount) : line.scaled(outputCount, 1);
            QVERIFY(!std::isfinite(out.constData()[spoiled * 3]));
            QCOMPARE(out.constData()[(outputCount - 1 - spoiled) * 3], clean);
        }
    }

    void scaledSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("result");

        QTest::newRow("0 x 10 gives a null buffer") << QSize(8, 8) << QSize(0, 10) << QSize(0, 0);
        QTest::newRow("negative width gives a null buffer") << QSize(8, 8) << QSize(-3, 10) << QSize(0, 0);
        QTest::newRow("null source gives a null buffer") << QSize(0, 0) << QSize(5, 5) << QSize(0, 0);
        QTest::newRow("shrink one side, enlarge the other") << QSize(100, 7) << QSize(33, 50) << QSize(33, 50);
        QTest::newRow("odd reduction 1001 x 777 to 10 x 3") << QSize(1001, 777) << QSize(10, 3) << QSize(10, 3);
    }
    // A constant image stays that constant at every size and in both modes.
    void scaledSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, requested);
        QFETCH(QSize, result);
        const ImageBuffer b = filled(source.width(), source.height(), 0.3f);
        const ImageBuffer out = b.scaled(requested.width(), requested.height());
        QCOMPARE(out.size(), result);
        for (qint64 i = 0; i < out.pixelCount() * 3; ++i)
            QVERIFY(qAbs(out.constData()[i] - 0.3f) < 1e-6f);
    }

    // Shrinking both sides in one call gives, bit for bit, what shrinking
    // one side at a time gives (the two-pass form the one call replaces).
    void shrinkBothWaysMatchesOneWayAtATime_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        addShrinkBothWaysSizes();
        QTest::newRow("exact 4x, like a preview") << QSize(240, 160) << QSize(60, 40);
        QTest::newRow("barely smaller") << QSize(50, 40) << QSize(49, 39);
    }
    void shrinkBothWaysMatchesOneWayAtATime()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const ImageBuffer b = noisyBuffer(source, 12345u, 2.0f, -0.25f);
        const ImageBuffer together = b.scaled(target.width(), target.height());
        const ImageBuffer apart =
            b.scaled(target.width(), source.height()).scaled(target.width(), target.height());
        QCOMPARE(together.size(), target);
        QCOMPARE(apart.size(), target);
        QVERIFY(sameImageBits(together, apart));
    }

    // A shrink made from bands of rows handed out one at a time equals the
    // shrink of the whole image bit for bit, reading every row it needs and
    // no row twice more than the spans' shared rows ask for.
    void shrunkFromRowsMatchesScaled_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        addShrinkFromRowsSizes();
        // Rows wide enough that a band holds a few output rows, or one.
        QTest::newRow("wide, a few output rows a band") << QSize(12000, 90) << QSize(4001, 29);
        QTest::newRow("very wide, one output row a band") << QSize(30000, 40) << QSize(9001, 13);
    }
    void shrunkFromRowsMatchesScaled()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const ImageBuffer b = noisyBuffer(source, 777u, 3.0f, -0.5f);
        std::vector<std::atomic<int>> reads(std::size_t(source.height()));
        const ImageBuffer banded =
            ImageBuffer::shrunkFromRows(source, target, [&](int first, int count) {
                for (int y = first; y < first + count; ++y)
                    reads[std::size_t(y)].fetch_add(1);
                return b.copy(QRect(0, first, source.width(), count));
            });
        const ImageBuffer whole = b.scaled(target.width(), target.height());
        QCOMPARE(banded.size(), target);
        QVERIFY(sameImageBits(banded, whole));
        // Every row lies under some output row; a row is read again only
        // where two bands' spans share it.
        QVERIFY(eachReadOnceOrTwice(reads));
    }

    // Sizes that are no shrink in both directions, and bands that are
    // refused or of the wrong size, give a null buffer.
    void shrunkFromRowsRefuses_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("band"); // 0 right, 1 null, 2 one row short, 3 one column short
        addNoShrinkBothWaysTargets(0);
        QTest::newRow("a band refused") << QSize(40, 20) << 1;
        QTest::newRow("a band a row short") << QSize(40, 20) << 2;
        QTest::newRow("a band a column short") << QSize(40, 20) << 3;
    }
    void shrunkFromRowsRefuses()
    {
        QFETCH(QSize, target);
        QFETCH(int, band);
        const ImageBuffer b = filled(80, 60, 0.5f);
        const ImageBuffer out = ImageBuffer::shrunkFromRows(b.size(), target, [&](int first, int count) {
            switch (band) {
            case 1:
                return ImageBuffer();
            case 2:
                return b.copy(QRect(0, first, 80, count - 1));
            case 3:
                return b.copy(QRect(0, first, 79, count));
            default:
                return b.copy(QRect(0, first, 80, count));
            }
        });
        QVERIFY(out.isNull());
    }

    // A shrink made from rows written one at a time equals the shrink of
    // the whole image bit for bit, writing every row it needs, and a row
    // again only where a worker's range starts on a row that the range
    // before it also read.
    void shrunkFromEachRowMatchesScaled_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        addShrinkFromRowsSizes();
        QTest::newRow("two pixels wide to one") << QSize(2, 9) << QSize(1, 4);
        QTest::newRow("wide") << QSize(12000, 90) << QSize(4001, 29);
    }
    void shrunkFromEachRowMatchesScaled()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const ImageBuffer b = noisyBuffer(source, 778u, 3.0f, -0.5f);
        const std::size_t rowValues = std::size_t(source.width()) * 3;
        std::vector<std::atomic<int>> writes(std::size_t(source.height()));
        const ImageBuffer rowByRow = ImageBuffer::shrunkFromEachRow(source, target, [&](int y, float *out) {
            writes[std::size_t(y)].fetch_add(1);
            std::memcpy(out, b.constRow(y), rowValues * sizeof(float));
            return true;
        });
        const ImageBuffer whole = b.scaled(target.width(), target.height());
        QCOMPARE(rowByRow.size(), target);
        QVERIFY(sameImageBits(rowByRow, whole));
        QVERIFY(eachReadOnceOrTwice(writes));
    }

    // Sizes that are no shrink in both directions, and a row that is
    // refused, give a null buffer.
    void shrunkFromEachRowRefuses_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("refusedRow"); // -1: none
        addNoShrinkBothWaysTargets(-1);
        QTest::newRow("the first row refused") << QSize(40, 20) << 0;
        QTest::newRow("the last row refused") << QSize(40, 20) << 59;
    }
    void shrunkFromEachRowRefuses()
    {
        QFETCH(QSize, target);
        QFETCH(int, refusedRow);
        const ImageBuffer b = filled(80, 60, 0.5f);
        const ImageBuffer out = ImageBuffer::shrunkFromEachRow(b.size(), target, [&](int y, float *row) {
            std::memcpy(row, b.constRow(y), std::size_t(b.width()) * 3 * sizeof(float));
            return y != refusedRow;
        });
        QVERIFY(out.isNull());
    }

    void scaledSameSizeShares()
    {
        const ImageBuffer b = filled(6, 4, 0.1f);
        const ImageBuffer same = b.scaled(6, 4);
        QCOMPARE(same.constData(), b.constData());
    }

    // A two-dimensional shrink equals the area mean of each block.
    void scaledBlocks()
    {
        ImageBuffer b(4, 4);
        float *p = b.data();
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                p[i * 3 + c] = float(i * (c + 1));
        const ImageBuffer out = b.scaled(2, 2);
        // Block means of 0 1 4 5, 2 3 6 7, 8 9 12 13, 10 11 14 15.
        const float means[4] = {2.5f, 4.5f, 10.5f, 12.5f};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(out.constData()[i * 3 + c], means[i] * float(c + 1));
    }

    void scaledToFit_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("result");
        QTest::addColumn<bool>("shared");

        QTest::newRow("4000 x 3000 into 1000 x 1000 is 1000 x 750")
            << QSize(4000, 3000) << QSize(1000, 1000) << QSize(1000, 750) << false;
        QTest::newRow("into 5000 x 5000 is the source itself")
            << QSize(4000, 3000) << QSize(5000, 5000) << QSize(4000, 3000) << true;
        QTest::newRow("an empty bound returns the source")
            << QSize(40, 30) << QSize(0, 10) << QSize(40, 30) << true;
        QTest::newRow("an invalid bound returns the source")
            << QSize(40, 30) << QSize(-1, -1) << QSize(40, 30) << true;
        QTest::newRow("a sliver keeps at least one row")
            << QSize(1000, 1) << QSize(10, 10) << QSize(10, 1) << false;
        QTest::newRow("only one side too large still shrinks")
            << QSize(300, 100) << QSize(150, 1000) << QSize(150, 50) << false;
    }
    void scaledToFit()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, bound);
        QFETCH(QSize, result);
        QFETCH(bool, shared);
        const ImageBuffer b(source.width(), source.height());
        const ImageBuffer out = b.scaledToFit(bound);
        QCOMPARE(out.size(), result);
        QCOMPARE(out.constData() == b.constData(), shared);
    }

    void sample_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<float>("red");

        // Red channel of a 2 x 2 image: 0 1 / 2 3.
        QTest::newRow("(0.5, 0.5) is pixel 0, 0") << 0.5 << 0.5 << 0.0f;
        QTest::newRow("(0, 0) clamps to pixel 0, 0") << 0.0 << 0.0 << 0.0f;
        QTest::newRow("(1.5, 1.5) is pixel 1, 1") << 1.5 << 1.5 << 3.0f;
        QTest::newRow("the centre is the mean") << 1.0 << 1.0 << 1.5f;
        QTest::newRow("between columns") << 1.0 << 0.5 << 0.5f;
        QTest::newRow("between rows") << 0.5 << 1.0 << 1.0f;
        QTest::newRow("far right and below gives the corner") << 100.0 << 100.0 << 3.0f;
        QTest::newRow("far left gives the left edge") << -50.0 << 1.5 << 2.0f;
        QTest::newRow("NaN clamps to the first pixel")
            << std::numeric_limits<double>::quiet_NaN() << 0.5 << 0.0f;
        QTest::newRow("infinity clamps to the edge")
            << std::numeric_limits<double>::infinity() << 0.5 << 1.0f;
    }
    void sample()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(float, red);
        const ImageBuffer b = bufferOf(2, 2, {0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23});
        const std::array<float, 3> s = b.sample(x, y);
        QCOMPARE(s[0], red);
        QCOMPARE(s[1], red + 10.0f);
        QCOMPARE(s[2], red + 20.0f);
    }

    void sampleNull()
    {
        const std::array<float, 3> s = ImageBuffer().sample(0.5, 0.5);
        QCOMPARE(s, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    }

    void copy_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("inside");

        QTest::newRow("a rectangle inside") << QRect(1, 1, 2, 2) << QRect(1, 1, 2, 2);
        QTest::newRow("the whole image") << QRect(0, 0, 4, 3) << QRect(0, 0, 4, 3);
        QTest::newRow("partly outside is clipped") << QRect(-2, 2, 4, 5) << QRect(0, 2, 2, 1);
        QTest::newRow("wholly outside is null") << QRect(10, 10, 3, 3) << QRect();
        QTest::newRow("an empty rectangle is null") << QRect(1, 1, 0, 2) << QRect();
    }
    void copy()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, inside);
        ImageBuffer b(4, 3);
        float *p = b.data();
        for (int i = 0; i < 12 * 3; ++i)
            p[i] = float(i);
        const ImageBuffer part = b.copy(rect);
        QCOMPARE(part.size(), inside.size());
        QCOMPARE(part.isNull(), inside.isEmpty());
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(part.constRow(y)[x * 3 + c],
                             b.constRow(inside.y() + y)[(inside.x() + x) * 3 + c]);
    }

    // A buffer of more than 2^31 bytes: offsets of late rows and the
    // operations that reach them must not wrap in 32 bits.
    void beyondTwoGigabytes()
    {
        const int width = 46000;
        const int height = 3900; // 179.4 million pixels, 2.15 GB of floats
        if (availableMemory() < qint64(8) << 30)
            QSKIP("needs 8 GiB of free memory");
        ImageBuffer b(width, height);
        QCOMPARE(b.pixelCount(), qint64(width) * height);
        QCOMPARE(b.constRow(height - 1) - b.constData(), std::ptrdiff_t(height - 1) * width * 3);
        float *last = b.row(height - 1) + std::ptrdiff_t(width - 1) * 3;
        last[0] = 0.5f;
        last[1] = 0.25f;
        QCOMPARE(b.sample(width - 0.5, height - 0.5)[0], 0.5f);
        const ImageBuffer corner = b.copy(QRect(width - 2, height - 1, 2, 1));
        QCOMPARE(corner.constData()[3], 0.5f);
        QCOMPARE(corner.constData()[4], 0.25f);
    }
};

PK_TEST_CLASS(ImageBufferTest)
#include "tst_imagebuffer.moc"
