// Spot removal (clone and heal with the harmonic boundary model) and the
// automatic choice of a spot source.
#include "develop/settings/developsettings.h"
#include "develop/stages/spots.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::deepCopy;
using pk::test::sameValues;

namespace {

// Every pixel distinct: red follows x, green follows y, blue is noise.
ImageBuffer patternImage(int width, int height)
{
    ImageBuffer image(width, height);
    float *px = image.data();
    QRandomGenerator rng(17);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float *p = px + (y * width + x) * 3;
            p[0] = float(x) / width;
            p[1] = float(y) / height;
            p[2] = float(rng.generateDouble());
        }
    return image;
}

Spot spot(SpotMode mode, QPointF centre, QPointF source, double radius, double feather = 0.0, double opacity = 100.0)
{
    Spot s;
    s.mode = mode;
    s.center = centre;
    s.source = source;
    s.radius = radius;
    s.feather = feather;
    s.opacity = opacity;
    return s;
}

const float *pixel(const ImageBuffer &image, int x, int y)
{
    return image.constRow(y) + 3 * x;
}

} // namespace

class SpotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void degenerateSpotsChangeNothing_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("radius 0") << 0.0 << 100.0 << QPointF(0.5, 0.5);
        QTest::newRow("opacity 0") << 0.05 << 0.0 << QPointF(0.5, 0.5);
        QTest::newRow("box outside the image") << 0.05 << 100.0 << QPointF(3.0, 0.5);
        QTest::newRow("NaN radius") << double(NAN) << 100.0 << QPointF(0.5, 0.5);
        QTest::newRow("NaN centre") << 0.05 << 100.0 << QPointF(double(NAN), 0.5);
    }
    void degenerateSpotsChangeNothing()
    {
        QFETCH(double, radius);
        QFETCH(double, opacity);
        QFETCH(QPointF, centre);
        ImageBuffer image = patternImage(80, 60);
        const ImageBuffer before = deepCopy(image);
        for (SpotMode mode : {SpotMode::Clone, SpotMode::Heal})
            applySpots(image, {spot(mode, centre, QPointF(0.2, 0.2), radius, 0.0, opacity)}, nullptr);
        QVERIFY(sameValues(image, before));
    }

    void sourceEqualToTargetChangesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("feather");
        QTest::newRow("clone") << int(SpotMode::Clone) << 30.0;
        QTest::newRow("heal") << int(SpotMode::Heal) << 30.0;
        QTest::newRow("heal with a hard edge") << int(SpotMode::Heal) << 0.0;
    }
    void sourceEqualToTargetChangesNothing()
    {
        QFETCH(int, mode);
        QFETCH(double, feather);
        ImageBuffer image = patternImage(90, 70);
        const ImageBuffer before = deepCopy(image);
        applySpots(image, {spot(SpotMode(mode), QPointF(0.41, 0.52), QPointF(0.41, 0.52), 0.1, feather)}, nullptr);
        QVERIFY(sameValues(image, before));
    }

    void cloneHardEdge()
    {
        // 100 x 100, radius 0.1 (10 px), feather 0, source 20 px to the right
        // (a whole-pixel shift, so samples are exact pixels).
        ImageBuffer image = patternImage(100, 100);
        const ImageBuffer before = deepCopy(image);
        applySpots(image, {spot(SpotMode::Clone, QPointF(0.4, 0.5), QPointF(0.6, 0.5), 0.1)}, nullptr);
        for (int x : {40, 45, 31}) {
            const float *p = pixel(image, x, 50);
            const float *s = pixel(before, x + 20, 50);
            QCOMPARE(p[0], s[0]);
            QCOMPARE(p[2], s[2]);
        }
        // Outside R + 0.5 nothing changes; inside the 1-pixel rim it blends.
        QCOMPARE(pixel(image, 51, 50)[2], pixel(before, 51, 50)[2]);
        QCOMPARE(pixel(image, 40, 39)[2], pixel(before, 40, 39)[2]);
        // The rim runs from 9.5 to 10.5 px; pixel (46, 57) has its centre at
        // offset (6.5, 7.5), about 9.92 px out.
        const double d = std::hypot(6.5, 7.5) - 9.5;
        const float a = 1.0f - float((3.0 - 2.0 * d) * d * d);
        const float *rim = pixel(image, 46, 57);
        const float *src = pixel(before, 66, 57);
        const float *own = pixel(before, 46, 57);
        QVERIFY(a > 0.1f && a < 0.9f);
        QVERIFY(std::abs(rim[2] - (own[2] + (src[2] - own[2]) * a)) < 1e-5f);
    }

    void featherAndOpacity()
    {
        ImageBuffer flat(60, 60);
        float *px = flat.data();
        for (int i = 0; i < 3600; ++i) {
            const bool right = (i % 60) >= 30;
            for (int c = 0; c < 3; ++c)
                px[3 * i + c] = right ? 1.0f : 0.0f;
        }
        // Copy white onto black with feather 100: full only at the centre,
        // fading to nothing at R.
        ImageBuffer soft = deepCopy(flat);
        applySpots(soft, {spot(SpotMode::Clone, QPointF(0.25, 0.5), QPointF(0.75, 0.5), 0.15, 100.0)}, nullptr);
        float previous = 1.0f;
        for (int x = 15; x < 25; ++x) {
            const float v = pixel(soft, x, 30)[0];
            QVERIFY(v <= previous);
            previous = v;
        }
        // The centre pixel sits half a pixel off the centre in x and y.
        const double t = std::hypot(0.5, 0.5) / 9.0;
        QVERIFY(std::abs(pixel(soft, 15, 30)[0] - (1.0 - (3.0 - 2.0 * t) * t * t)) < 1e-5);
        QCOMPARE(pixel(soft, 24, 30)[0], 0.0f);
        // Opacity 40 with a hard edge: 40 % of the way.
        ImageBuffer faint = deepCopy(flat);
        applySpots(faint, {spot(SpotMode::Clone, QPointF(0.25, 0.5), QPointF(0.75, 0.5), 0.15, 0.0, 40.0)}, nullptr);
        QVERIFY(std::abs(pixel(faint, 15, 30)[0] - 0.4f) < 1e-6f);
    }

    void healTakesTheTargetColour()
    {
        // Flat blue-ish copied onto flat red-ish: the mean correction makes
        // the whole patch the target colour.
        ImageBuffer image(120, 80);
        float *px = image.data();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                float *p = px + (y * 120 + x) * 3;
                const bool left = x < 60;
                p[0] = left ? 0.7f : 0.1f;
                p[1] = 0.3f;
                p[2] = left ? 0.1f : 0.6f;
            }
        applySpots(image, {spot(SpotMode::Heal, QPointF(0.25, 0.5), QPointF(0.75, 0.5), 0.08, 20.0)}, nullptr);
        for (int x : {22, 30, 36}) {
            const float *p = pixel(image, x, 40);
            QVERIFY2(std::abs(p[0] - 0.7f) < 1e-5f && std::abs(p[2] - 0.1f) < 1e-5f,
                     qPrintable(QStringLiteral("%1 %2").arg(p[0]).arg(p[2])));
        }
    }

    void healMatchesAGradientRim()
    {
        // Target on a horizontal ramp, source on a flat area with texture:
        // the healed patch follows the ramp at the rim (harmonic interpolation
        // of a linear boundary difference is that same linear function).
        const int w = 200;
        const int h = 100;
        ImageBuffer image(w, h);
        float *px = image.data();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float *p = px + (y * w + x) * 3;
                const float v = x < 100 ? 0.2f + 0.004f * x : 0.5f;
                p[0] = p[1] = p[2] = v;
            }
        applySpots(image, {spot(SpotMode::Heal, QPointF(0.25, 0.5), QPointF(0.75, 0.5), 0.05, 0.0)}, nullptr);
        for (int x : {45, 50, 55}) {
            const float expected = 0.2f + 0.004f * (x + 0.5f) - 0.002f;
            QVERIFY2(std::abs(pixel(image, x, 50)[0] - expected) < 2e-3f,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(x).arg(pixel(image, x, 50)[0]).arg(expected)));
        }
    }

    void harmonicCount_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("harmonics");
        QTest::newRow("radius 2.5 uses 16 samples") << 2.5 << 7;
        QTest::newRow("radius 10 uses 30 samples") << 10.0 << 14;
        QTest::newRow("radius 50 is capped at 128") << 50.0 << 63;
    }
    void harmonicCount()
    {
        QFETCH(double, radius);
        QFETCH(int, harmonics);
        const ImageBuffer image = patternImage(200, 200);
        const auto model = pk::develop::stages::buildHealModel(image.constData(), 200, 200, 100, 100, 60, 60, radius);
        QCOMPARE(int(model.coefficients[0].size()), harmonics);
        QCOMPARE(model.inverseRadius, 1.0 / radius);
    }

    void spotsAtTheEdges()
    {
        ImageBuffer image = patternImage(50, 40);
        const ImageBuffer before = deepCopy(image);
        applySpots(image,
                   {spot(SpotMode::Heal, QPointF(0.0, 0.0), QPointF(0.98, 0.98), 0.2),
                    spot(SpotMode::Clone, QPointF(1.02, 0.5), QPointF(-0.5, 0.5), 0.1),
                    spot(SpotMode::Heal, QPointF(0.5, 1.0), QPointF(0.5, 1.5), 0.3, 50.0)},
                   nullptr);
        QVERIFY(!sameValues(image, before));
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            QVERIFY(std::isfinite(image.constData()[i]));
    }

    void secondSpotCopiesTheRepair()
    {
        // Spot 1 paints white over the black centre; spot 2 copies from there.
        ImageBuffer image(100, 40);
        float *px = image.data();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * 100 + x) * 3 + c] = x >= 80 ? 1.0f : 0.0f;
        applySpots(image,
                   {spot(SpotMode::Clone, QPointF(0.5, 0.5), QPointF(0.9, 0.5), 0.1),
                    spot(SpotMode::Clone, QPointF(0.2, 0.5), QPointF(0.5, 0.5), 0.05)},
                   nullptr);
        QCOMPARE(pixel(image, 50, 20)[0], 1.0f);
        QCOMPARE(pixel(image, 20, 20)[0], 1.0f);
    }

    // On the part that spotsReadRect asks for, the spots give the wanted
    // pixels as they give them on the whole picture, and only the spots that
    // matter grow what is read.
    void partEqualsThatPartOfTheWhole_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("mustRead");
        QTest::addColumn<QRect>("neednotRead");
        QTest::newRow("middle") << QRect(90, 70, 30, 25) << QRect(40, 40, 2, 2) << QRect(200, 10, 5, 5);
        QTest::newRow("top-left corner") << QRect(0, 0, 20, 20) << QRect() << QRect(90, 70, 5, 5);
        QTest::newRow("right edge") << QRect(215, 100, 25, 40) << QRect(239, 120, 1, 1) << QRect(40, 40, 5, 5);
    }
    void partEqualsThatPartOfTheWhole()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, mustRead);
        QFETCH(QRect, neednotRead);
        const ImageBuffer image = patternImage(240, 160);
        // A clone in the top-left whose target is the source of a heal in
        // the middle (the heal reads what the clone changed), a heal at the
        // right edge from beyond the picture and a clone far up right.
        const QList<Spot> spots = {
            spot(SpotMode::Clone, QPointF(0.17, 0.25), QPointF(0.1, 0.6), 0.03, 30.0),
            spot(SpotMode::Heal, QPointF(0.44, 0.5), QPointF(0.17, 0.25), 0.04, 40.0),
            spot(SpotMode::Heal, QPointF(0.97, 0.75), QPointF(1.3, 0.75), 0.03, 20.0, 70.0),
            spot(SpotMode::Clone, QPointF(0.85, 0.08), QPointF(0.7, 0.08), 0.02),
        };
        ImageBuffer whole = deepCopy(image);
        applySpots(whole, spots, nullptr);
        const QRect read = spotsReadRect(spots, image.size(), wanted);
        QVERIFY(read.contains(wanted));
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(read));
        if (!mustRead.isNull())
            QVERIFY(read.contains(mustRead));
        QVERIFY(!read.intersects(neednotRead));
        ImageBuffer part = image.copy(read);
        applySpots(part, spots, nullptr, image.size(), read.topLeft());
        QVERIFY(sameValues(part.copy(wanted.translated(-read.topLeft())), whole.copy(wanted)));
        // Where spots reach the wanted pixels, they changed something there.
        if (!mustRead.isNull())
            QVERIFY(!sameValues(whole.copy(wanted), image.copy(wanted)));
        else
            QCOMPARE(read, wanted);
    }

    void cancelledBeforeTheFirstSpot()
    {
        std::atomic<bool> cancel{true};
        ImageBuffer image = patternImage(40, 40);
        const ImageBuffer before = deepCopy(image);
        applySpots(image, {spot(SpotMode::Clone, QPointF(0.5, 0.5), QPointF(0.2, 0.2), 0.1)}, &cancel);
        QVERIFY(sameValues(image, before));
    }

    void autoSourceOnAUniformImage()
    {
        ImageBuffer image(200, 100);
        float *px = image.data();
        std::fill(px, px + 200 * 100 * 3, 0.4f);
        // R = 4 px, D0 = max(10, 9) = 10: the first candidate, to the right.
        const QPointF source = autoSpotSource(image, QPointF(0.25, 0.5), 0.02);
        QVERIFY(std::abs(source.x() - 0.3) < 1e-9);
        QVERIFY(std::abs(source.y() - 0.5) < 1e-9);
        QCOMPARE(autoSpotSource(ImageBuffer(), QPointF(0.3, 0.7), 0.02), QPointF(0.3, 0.7));
    }

    void autoSourceFindsTheMatchingSide()
    {
        // Values follow y everywhere, but from x = 128 on they are shifted:
        // only the candidate to the left matches the target's rings.
        ImageBuffer image(400, 200);
        float *px = image.data();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(y * 400 + x) * 3 + c] = float(y) / 200.0f + (x >= 128 ? 0.5f : 0.0f);
        const QPointF source = autoSpotSource(image, QPointF(0.3, 0.5), 0.01);
        QVERIFY2(std::abs(source.x() - 110.0 / 400.0) < 1e-9 && std::abs(source.y() - 0.5) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2").arg(source.x()).arg(source.y())));
    }

    void autoSourceFallsBackToTheOppositeEdge()
    {
        ImageBuffer image(10, 10);
        const QPointF right = autoSpotSource(image, QPointF(0.95, 0.5), 1.0);
        QCOMPARE(right, QPointF(0.05, 0.5));
        const QPointF left = autoSpotSource(image, QPointF(0.1, 0.99), 1.0);
        QCOMPARE(left, QPointF(0.95, 0.95));
    }
};

PK_TEST_CLASS(SpotsTest)
#include "tst_spots.moc"
