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
};

PK_TEST_CLASS(TestLensSweeps)
#include "tst_lenssweeps.moc"
