// Lens corrections in one call share their sweeps over the rows: the same
// bits as the aberration correction, defringing and the lens vignette run
// one after the other, on a whole picture and on a part of one.
#include "develop/settings/developsettings.h"
#include "develop/stages/lenscorrections.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <cstring>
#include <limits>

using namespace pk::develop;
using namespace pk::develop::stages;
using pk::image::ImageBuffer;

namespace {

// A dark picture with purple and green blocks and white bars, so that
// fringes of both hues meet strong edges, and one pixel that is not a number.
ImageBuffer fringedPicture(int width, int height)
{
    ImageBuffer image = pk::test::edgedTexture(width, height);
    for (int y = 0; y < height; ++y) {
        float *p = image.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int cell = (x / 11 + y / 7) % 5;
            if (cell == 1) {
                p[0] = 0.7f;
                p[1] = 0.15f;
                p[2] = 0.9f;
            } else if (cell == 3) {
                p[0] = 0.2f;
                p[1] = 0.8f;
                p[2] = 0.25f;
            } else if (x % 17 == 0) {
                p[0] = p[1] = p[2] = 1.2f;
            }
        }
    }
    image.row(height / 2)[3 * (width / 3) + 1] = std::numeric_limits<float>::quiet_NaN();
    return image;
}

// Bit for bit, so that the pixel that is not a number compares too.
bool sameLensBits(const ImageBuffer &a, const ImageBuffer &b)
{
    return a.size() == b.size()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

LensCorrections lensWith(bool aberration, bool fringes, bool vignette)
{
    LensCorrections lens;
    lens.removeChromaticAberration = aberration;
    lens.defringePurpleAmount = fringes ? 12.0 : 0.0;
    lens.defringeGreenAmount = fringes ? 6.0 : 0.0;
    lens.vignetteAmount = vignette ? 35.0 : 0.0;
    return lens;
}

} // namespace

class TestLensSweeps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheStepsInTurn_data()
    {
        QTest::addColumn<bool>("aberration");
        QTest::addColumn<bool>("fringes");
        QTest::addColumn<bool>("vignette");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<bool>("onPart");
        QTest::newRow("all three on a part") << true << true << true << 1.0 << true;
        QTest::newRow("all three on a part, wider window") << true << true << true << 2.0 << true;
        QTest::newRow("all three on the whole") << true << true << true << 1.0 << false;
        QTest::newRow("aberration and fringes on a part") << true << true << false << 1.0 << true;
        QTest::newRow("aberration and vignette on a part") << true << false << true << 1.0 << true;
        QTest::newRow("aberration alone on a part") << true << false << false << 1.0 << true;
        QTest::newRow("fringes and vignette") << false << true << true << 1.0 << false;
        QTest::newRow("fringes alone") << false << true << false << 1.0 << false;
        QTest::newRow("vignette alone on a part") << false << false << true << 1.0 << true;
    }

    void sameAsTheStepsInTurn()
    {
        QFETCH(bool, aberration);
        QFETCH(bool, fringes);
        QFETCH(bool, vignette);
        QFETCH(double, radiusScale);
        QFETCH(bool, onPart);
        const LensCorrections lens = lensWith(aberration, fringes, vignette);
        const ImageBuffer picture = fringedPicture(203, 151);
        const LensPart part{QSize(640, 480), QPoint(211, 157), CaScales{0.0021, -0.0017}};
        const LensPart *partOrNone = onPart ? &part : nullptr;

        ImageBuffer expected = picture.copy(picture.rect());
        if (lens.removeChromaticAberration) {
            if (onPart)
                lens::resampleChromaticAberration(expected, part.scales, nullptr, &part);
            else
                lens::removeChromaticAberration(expected, nullptr);
        }
        lens::defringe(expected, lens, radiusScale, nullptr);
        lens::vignette(expected, lens, nullptr, partOrNone);
        // Each step changes the picture, so none of them can go missing.
        QVERIFY(!sameLensBits(expected, picture));

        ImageBuffer actual = picture.copy(picture.rect());
        applyLensCorrections(actual, lens, radiusScale, nullptr, partOrNone);
        QVERIFY(sameLensBits(actual, expected));
    }

    // On a part of a larger picture the stage keeps what it reads in windows
    // of rows that slide down in bands (a quarter of the rows, at least 16);
    // the steps in turn keep planes of the part's size. Parts at the edges
    // and in the middle of a tall picture, one band high, of whole and of
    // cut bands, under scales that make a band read rows far above or below
    // itself, and defringing windows taller than a band and than the part.
    void bandsMatchPlanesOnAPart_data()
    {
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("blue");
        QTest::addColumn<bool>("fringes");
        QTest::addColumn<bool>("vignette");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("small scales, middle") << 0.0021 << -0.0017 << true << true << 1.0 << 300 << 300;
        QTest::newRow("both scales above zero") << 0.004 << 0.003 << true << true << 1.0 << 300 << 300;
        QTest::newRow("both scales below zero") << -0.004 << -0.003 << true << true << 1.0 << 300 << 300;
        QTest::newRow("large scales either way") << 0.25 << -0.3 << true << true << 1.0 << 150 << 600;
        QTest::newRow("large scales above zero") << 0.4 << 0.3 << true << false << 1.0 << 150 << 600;
        QTest::newRow("large scales below zero") << -0.4 << -0.45 << true << false << 1.0 << 150 << 600;
        QTest::newRow("large scales, top edge") << 0.3 << -0.35 << true << true << 1.0 << 0 << 400;
        QTest::newRow("large scales, bottom edge") << -0.35 << 0.3 << true << true << 1.0 << 500 << 400;
        QTest::newRow("top edge") << 0.0021 << -0.0017 << true << true << 1.0 << 0 << 300;
        QTest::newRow("bottom edge") << 0.0021 << -0.0017 << true << true << 1.0 << 600 << 300;
        QTest::newRow("lower than a band") << 0.0021 << -0.0017 << true << true << 1.0 << 400 << 10;
        QTest::newRow("last band cut short") << 0.0021 << -0.0017 << true << true << 1.0 << 400 << 50;
        QTest::newRow("four whole bands") << 0.0021 << -0.0017 << true << true << 1.0 << 200 << 256;
        QTest::newRow("rows not a multiple of four") << -0.05 << 0.05 << true << true << 1.0 << 200 << 129;
        QTest::newRow("red alone") << 0.006 << 0.0 << true << true << 1.0 << 250 << 333;
        QTest::newRow("blue alone") << 0.0 << -0.2 << true << true << 1.0 << 250 << 333;
        QTest::newRow("fringes off") << 0.02 << -0.03 << false << true << 1.0 << 250 << 333;
        QTest::newRow("fringes and vignette, no aberration") << 0.0 << 0.0 << true << true << 1.0 << 250 << 333;
        QTest::newRow("fringes alone") << 0.0 << 0.0 << true << false << 1.0 << 100 << 700;
        QTest::newRow("fringe window wider than a band") << 0.01 << -0.01 << true << true << 30.0 << 100 << 500;
        QTest::newRow("fringe window taller than the part") << 0.01 << -0.01 << true << true << 100.0 << 100 << 200;
    }

    void bandsMatchPlanesOnAPart()
    {
        QFETCH(double, red);
        QFETCH(double, blue);
        QFETCH(bool, fringes);
        QFETCH(bool, vignette);
        QFETCH(double, radiusScale);
        QFETCH(int, top);
        QFETCH(int, height);
        const LensCorrections lens = lensWith(true, fringes, vignette);
        const LensPart part{QSize(260, 900), QPoint(40, top), CaScales{red, blue}};
        ImageBuffer picture = fringedPicture(150, height);
        // Not a number in red and in blue as well, which the aberration
        // correction reads.
        picture.row(height / 4)[3 * (150 / 2)] = std::numeric_limits<float>::quiet_NaN();
        picture.row(3 * height / 4)[3 * (150 / 5) + 2] = std::numeric_limits<float>::quiet_NaN();

        ImageBuffer expected = picture.copy(picture.rect());
        lens::resampleChromaticAberration(expected, part.scales, nullptr, &part, lens::Scratch::Planes);
        lens::defringe(expected, lens, radiusScale, nullptr, lens::Scratch::Planes);
        lens::vignette(expected, lens, nullptr, &part);
        QVERIFY(!sameLensBits(expected, picture));

        ImageBuffer actual = picture.copy(picture.rect());
        applyLensCorrections(actual, lens, radiusScale, nullptr, &part);
        QVERIFY(sameLensBits(actual, expected));
    }

    // Each step alone in bands, on the same part, gives its planes' bits.
    void bandsMatchPlanesStepByStep_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("radiusScale");
        QTest::addColumn<int>("height");
        QTest::newRow("small scale, narrow window") << 0.003 << 1.0 << 300;
        QTest::newRow("large scale below zero, wide window") << -0.3 << 20.0 << 600;
        QTest::newRow("large scale above zero, short part") << 0.3 << 2.0 << 70;
        QTest::newRow("one band") << 0.01 << 1.0 << 12;
    }

    void bandsMatchPlanesStepByStep()
    {
        QFETCH(double, scale);
        QFETCH(double, radiusScale);
        QFETCH(int, height);
        const LensCorrections lens = lensWith(true, true, false);
        const LensPart part{QSize(260, 900), QPoint(40, 150), CaScales{scale, -scale}};
        const ImageBuffer picture = fringedPicture(150, height);

        ImageBuffer planes = picture.copy(picture.rect());
        lens::resampleChromaticAberration(planes, part.scales, nullptr, &part, lens::Scratch::Planes);
        ImageBuffer bands = picture.copy(picture.rect());
        lens::resampleChromaticAberration(bands, part.scales, nullptr, &part, lens::Scratch::Bands);
        QVERIFY(!sameLensBits(planes, picture));
        QVERIFY(sameLensBits(bands, planes));

        const ImageBuffer resampled = planes.copy(planes.rect());
        lens::defringe(planes, lens, radiusScale, nullptr, lens::Scratch::Planes);
        lens::defringe(bands, lens, radiusScale, nullptr, lens::Scratch::Bands);
        QVERIFY(!sameLensBits(planes, resampled));
        QVERIFY(sameLensBits(bands, planes));
    }
};

PK_TEST_CLASS(TestLensSweeps)
#include "tst_lenssweeps.moc"
