// The four-lane helpers' moves between interleaved RGB pixels and one lane
// set a channel.
#include "develop/stages/lanes.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace pk::develop::stages;

namespace {

// A float whose bits say where it came from: pixel, channel and the case's
// tag, some as quiet NaNs with that payload, so that a lane moved to the
// wrong place or a value rewritten on the way shows in the bits.
float marked(int pixel, int channel, int tag, bool asNaN)
{
    const std::uint32_t id = std::uint32_t(tag * 16 + pixel * 4 + channel + 1);
    const std::uint32_t bits = asNaN ? 0x7fc00000u | id : 0x3f800000u | (id << 8);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

class LanesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
#if defined(__SSE2__)
    void interleavedPixels_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("nans");
        QTest::newRow("pixels at the start of a buffer") << 0 << false;
        QTest::newRow("pixels one float past a vector edge") << 1 << false;
        QTest::newRow("pixels three floats past a vector edge") << 3 << false;
        QTest::newRow("NaN payloads travel unchanged") << 2 << true;
    }

    void interleavedPixels()
    {
        QFETCH(int, offset);
        QFETCH(bool, nans);
        alignas(16) float buffer[20];
        for (float &f : buffer)
            f = -0.0f;
        float *px = buffer + offset;
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 3; ++c)
                px[3 * p + c] = marked(p, c, offset, nans && (p + c) % 2 == 0);

        const RgbLanes in = loadRgbLanes(px);
        float channels[3][4];
        storeLanes(channels[0], in.r);
        storeLanes(channels[1], in.g);
        storeLanes(channels[2], in.b);
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 4; ++p)
                QCOMPARE(bitsOf(channels[c][p]), bitsOf(marked(p, c, offset, nans && (p + c) % 2 == 0)));

        // Written back with the channels rotated, so that a store which
        // left a pixel as it was would be seen.
        storeRgbLanes(px, in.g, in.b, in.r);
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 3; ++c) {
                const int from = (c + 1) % 3;
                QCOMPARE(bitsOf(px[3 * p + c]), bitsOf(marked(p, from, offset, nans && (p + from) % 2 == 0)));
            }
        // Nothing outside the twelve floats is touched.
        for (int i = 0; i < 20; ++i)
            if (i < offset || i >= offset + 12)
                QCOMPARE(bitsOf(buffer[i]), bitsOf(-0.0f));
    }
#endif
};

PK_TEST_CLASS(LanesTest)
#include "tst_lanes.moc"
