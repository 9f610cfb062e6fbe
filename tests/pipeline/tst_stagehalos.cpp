// The halos of the neighbourhood stages: each stage run on a part of a
// picture that reaches its halo beyond the pixels wanted, laid on its grid,
// gives those pixels as it gives them on the whole picture. The picture is
// noise at every pixel, so a halo one reduced block short shows at once.
#include "develop/pipeline/render.h"
#include "develop/pipeline/stagetable.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// Values in 0.02..0.98 from a hash of the position and channel, over a
// gradient, so that every neighbourhood holds detail and no two blocks
// average alike.
ImageBuffer noiseImage(int width, int height)
{
    ImageBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        float *p = image.row(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u
                    ^ std::uint32_t(c + 1) * 83492791u;
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                const float n = float(h & 0xffffu) / 65535.0f;
                p[x * 3 + c] = 0.02f + 0.5f * n + 0.46f * float(x + y) / float(width + height);
            }
        }
    }
    return image;
}

DevelopSettings haloSettings()
{
    DevelopSettings s = DevelopSettings::defaults(true);
    s.detail.luminanceNoise = 40.0;
    s.detail.colorNoise = 40.0;
    s.detail.sharpenAmount = 80.0;
    s.highlights = -50.0;
    s.shadows = 40.0;
    s.texture = 30.0;
    s.clarity = 40.0;
    s.dehaze = 30.0;
    return s;
}

const StageRow *rowNamed(const char *name)
{
    for (const StageRow &row : stageTable()) {
        if (std::strcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// The largest difference of any sample of `part` (whose top-left lies at
// offset in the whole) from the same sample of whole, inside wanted.
float largestDifference(const ImageBuffer &whole, const ImageBuffer &part, const QPoint &offset,
                        const QRect &wanted)
{
    float largest = 0.0f;
    for (int y = wanted.top(); y <= wanted.bottom(); ++y) {
        const float *w = whole.constRow(y);
        const float *p = part.constRow(y - offset.y());
        for (int x = wanted.left(); x <= wanted.right(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const float a = w[x * 3 + c];
                const float b = p[(x - offset.x()) * 3 + c];
                if (!std::isfinite(a) || !std::isfinite(b))
                    return INFINITY;
                largest = std::max(largest, std::abs(a - b));
            }
        }
    }
    return largest;
}

} // namespace

class TestStageHalos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stageOnItsHaloGivesTheWholePicturesPixels_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QRect>("wanted");
        for (const char *stage : {"noiseReduction", "highlightsShadows", "localContrast", "dehaze", "sharpen"}) {
            for (double scale : {1.0, 0.7, 0.35}) {
                for (bool fast : {false, true}) {
                    // Off the grid on both sides, and one pixel wide.
                    QTest::addRow("%s, radius scale %g%s, off the grid", stage, scale, fast ? ", fast" : "")
                        << QString::fromLatin1(stage) << scale << fast << QRect(217, 143, 61, 37);
                    QTest::addRow("%s, radius scale %g%s, one column", stage, scale, fast ? ", fast" : "")
                        << QString::fromLatin1(stage) << scale << fast << QRect(244, 131, 1, 50);
                }
            }
        }
    }

    void stageOnItsHaloGivesTheWholePicturesPixels()
    {
        QFETCH(QString, stage);
        QFETCH(double, scale);
        QFETCH(bool, fast);
        QFETCH(QRect, wanted);
        static const ImageBuffer image = noiseImage(480, 320);
        const DevelopSettings settings = haloSettings();
        const SourceFacts facts{true, 5500.0, 0.0, scale};
        const StageRow *row = rowNamed(qPrintable(stage));
        QVERIFY(row && row->halo);

        StageContext context(settings, facts);
        context.radiusScale = scale;
        context.fast = fast;
        // The light a part takes from the whole picture.
        context.dehazeLight = 0.8f;
        const StageHalo halo = row->halo(context);
        QVERIFY(halo.radius > 0 && halo.grid >= 1);

        const QRect bounds(QPoint(0, 0), image.size());
        QRect part = wanted.adjusted(-halo.radius, -halo.radius, halo.radius, halo.radius) & bounds;
        part.setLeft(part.left() / halo.grid * halo.grid);
        part.setTop(part.top() / halo.grid * halo.grid);
        // The part must leave picture out on every side to test anything.
        QVERIFY2(part.left() > 0 && part.top() > 0 && part.right() < bounds.right()
                     && part.bottom() < bounds.bottom(),
                 qPrintable(QStringLiteral("halo %1").arg(halo.radius)));

        ImageBuffer whole = pk::test::deepCopy(image);
        QVERIFY(row->run(whole, context));
        ImageBuffer piece = image.copy(part);
        QVERIFY(row->run(piece, context));
        const ImageBuffer untouched = image.copy(part);
        // The stage did change the pixels: a stage left off proves nothing.
        QVERIFY(largestDifference(whole, untouched, part.topLeft(), wanted) > 1e-3f);
        // Only the order of sums in the box passes may differ.
        const float difference = largestDifference(whole, piece, part.topLeft(), wanted);
        QVERIFY2(difference <= 2e-5f, qPrintable(QString::number(double(difference))));
    }
};

PK_TEST_CLASS(TestStageHalos)
#include "tst_stagehalos.moc"
