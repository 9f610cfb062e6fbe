// Colour management: the named output profiles and their cache, conversion of
// images with embedded profiles into the working space, and output through
// ICC profiles. Qt's own QColorSpace serves as an independent reference.
#include "image/imagebuffer.h"
#include "image/srgb.h"
#include "imageio/colorspaces.h"
#include "imageio/formats/iccheader.h"
#include "testmain.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QImage>
#include <QTest>
#include <QThread>

#include <lcms2.h>

#include <cmath>

using pk::image::ImageBuffer;
using pk::imageio::ColorSpaces;

namespace {

// Takes over the profile and closes it whether or not saving worked, so callers must not use the
// handle afterwards. A null profile or a failed size query gives an empty array.
QByteArray saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // With a null buffer the call only reports the size needed; the second call writes the bytes.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(qsizetype(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// A grey profile with a pure gamma 2.2 and a D65 white.
QByteArray greyProfile()
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    // The profile is saved and closed inside saveProfile, so the curve can be freed straight
    // after.
    const QByteArray bytes = saveProfile(cmsCreateGrayProfile(&d65, curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// A CMYK output-class profile without transform tables: enough for its colour
// space to be read.
QByteArray cmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    return saveProfile(profile);
}

// An RGB display profile that describes itself by an AToB0 table (curves
// and a matrix in a pipeline) rather than by matrix and curve tags.
QByteArray tableProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // A version 4 profile stores the pipeline in the newer table type, which can hold curves and a
    // matrix without a sampled grid.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels. The stage makes its own copies, so the original is
    // freed once, at the end.
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    // Rows give X, Y and Z, columns the shares of red, green and blue. Full white (1, 1, 1)
    // therefore comes out as 0.46, 0.49, 0.44.
    const double toXyz[9] = {0.2, 0.17, 0.09, 0.1, 0.35, 0.04, 0.01, 0.05, 0.38};
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, toXyz, nullptr));
    // Null curves mean identity. The stage changes no value, but the table type expects curves on
    // both sides of a matrix, so the pipeline needs it to be storable.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Writing the tag copied the pipeline, so this one is still owned here and has to be freed.
    cmsPipelineFree(lut);
    cmsFreeToneCurve(gamma);
    return saveProfile(profile);
}

// The patches cover the three primaries, a grey, two mixed colours, white and black. All of them
// are sRGB colours, which lets the round trip through wider spaces expect them back unclipped.
QImage patchImage(QImage::Format format = QImage::Format_RGB888)
{
    QImage image(4, 2, format);
    const QColor colours[8] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                               QColor(128, 128, 128), QColor(51, 128, 204), QColor(13, 230, 77),
                               QColor(255, 255, 255), QColor(0, 0, 0)};
    // Fills row by row: i = 5 goes to column 1 of row 1.
    for (int i = 0; i < 8; ++i)
        image.setPixelColor(i % 4, i / 4, colours[i]);
    return image;
}

// Compares without a tolerance, for cases where the pixels must come out exactly as if no profile
// had been given. The sizes are compared first because the loop reads both buffers with the count
// of the first.
bool sameBuffers(const ImageBuffer &a, const ImageBuffer &b)
{
    if (a.size() != b.size())
        return false;
    const qint64 n = a.pixelCount() * 3;
    for (qint64 i = 0; i < n; ++i)
        if (a.constData()[i] != b.constData()[i])
            return false;
    return true;
}

// Gives Qt's counterpart of a named profile. Any key it does not list falls through to sRGB, so a
// new key in the tests needs a branch here, or it would be compared with the wrong space.
QColorSpace qtSpace(const QString &key)
{
    if (key == QLatin1String("adobergb"))
        return QColorSpace(QColorSpace::AdobeRgb);
    if (key == QLatin1String("displayp3"))
        return QColorSpace(QColorSpace::DisplayP3);
    if (key == QLatin1String("prophoto"))
        return QColorSpace(QColorSpace::ProPhotoRgb);
    return QColorSpace(QColorSpace::SRgb);
}

} // namespace

// Two strengths of check are used: exact equality where the result must match the plain sRGB path,
// and a tolerance where colours really pass through a transform. Profiles are made in memory, so
// no test depends on a file.
class TestColorSpaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedProfiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("isSrgb");
        QTest::newRow("srgb") << "srgb" << "sRGB IEC61966-2.1 compatible" << true;
        QTest::newRow("adobergb") << "adobergb" << "Adobe RGB (1998) compatible" << false;
        QTest::newRow("displayp3") << "displayp3" << "Display P3 compatible" << false;
        QTest::newRow("prophoto") << "prophoto" << "ProPhoto compatible" << false;
    }
    void namedProfiles()
    {
        QFETCH(QString, key);
        QFETCH(QString, description);
        QFETCH(bool, isSrgb);
        const QByteArray bytes = ColorSpaces::profileBytes(key);
        // An ICC header takes 128 bytes, so anything shorter cannot be a profile.
        QVERIFY(bytes.size() >= 128);
        // Asking again must give the same bytes, and so must a fresh build on the next line, which
        // ties the cached copy to what buildProfile makes.
        QCOMPARE(ColorSpaces::profileBytes(key), bytes);
        QCOMPARE(ColorSpaces::buildProfile(key), bytes);
        // Bytes 24 to 35 of the header hold the creation time as six big-endian 16-bit numbers. A
        // fixed value there is what makes separate builds identical.
        QCOMPARE(bytes.mid(24, 12), QByteArray::fromHex("07e800010001000000000000"));
        QCOMPARE(ColorSpaces::profileDescription(bytes), description);
        // The handle is a Little CMS profile behind a void pointer; the caller owns it and closes
        // it with cmsCloseProfile.
        void *profile = ColorSpaces::openProfile(bytes);
        QVERIFY(profile);
        QCOMPARE(ColorSpaces::matchesSrgb(profile), isSrgb);
        cmsCloseProfile(profile);
    }

    // The header's creation time would change the bytes from second to
    // second; two builds a second apart must still agree.
    void profileBytesDoNotDependOnTime()
    {
        const QByteArray first = ColorSpaces::buildProfile(QStringLiteral("adobergb"));
        // Longer than the one-second resolution of the header's time, so a build that used the
        // clock would differ. buildProfile is called on both sides because profileBytes could
        // answer from its cache.
        QThread::msleep(1100);
        QCOMPARE(ColorSpaces::buildProfile(QStringLiteral("adobergb")), first);
    }

    void unknownKeys_data()
    {
        QTest::addColumn<QString>("key");
        // Keys are matched exactly: neither letter case nor surrounding spaces are forgiven.
        QTest::newRow("key in capitals") << "sRGB";
        QTest::newRow("empty key") << "";
        QTest::newRow("unknown space") << "lab";
        QTest::newRow("trailing space") << "srgb ";
    }
    void unknownKeys()
    {
        QFETCH(QString, key);
        QVERIFY(ColorSpaces::profileBytes(key).isEmpty());
        // The repeated lookup makes sure that the first failure left nothing behind that a later
        // call would return.
        QVERIFY(ColorSpaces::profileBytes(key).isEmpty());
        QVERIFY(ColorSpaces::buildProfile(key).isEmpty());
    }

    void unreadableProfiles_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::newRow("no profile") << QByteArray();
        QTest::newRow("100 arbitrary bytes") << QByteArray(100, 'x');
        QByteArray garbage(600, '\0');
        // A fixed sequence beginning 11, 84, 157, so every run sees the same bytes. At 600 bytes
        // it is longer than a header, so its length alone does not rule it out.
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 73 + 11) & 0xFF);
        QTest::newRow("600 bytes of garbage") << garbage;
        // One byte short of a complete header.
        QTest::newRow("truncated adobergb") << ColorSpaces::profileBytes("adobergb").left(127);
        // Holds the whole header and the tag count, but the tag table breaks off inside its first
        // entry.
        QTest::newRow("header of adobergb only") << ColorSpaces::profileBytes("adobergb").left(140);
    }
    // Profiles that cannot be read mean sRGB: the pixels convert exactly as
    // without a profile, and they have no description.
    void unreadableProfiles()
    {
        QFETCH(QByteArray, icc);
        QVERIFY(ColorSpaces::profileDescription(icc).isEmpty());
        const QImage image = patchImage();
        QVERIFY(sameBuffers(ColorSpaces::toWorkingSpace(image, icc), ImageBuffer::fromQImage(image)));
    }

    void srgbEquivalentProfileSkipsTransform_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::newRow("own srgb profile") << ColorSpaces::profileBytes("srgb");
        // This profile was written by Qt, so its equivalence to sRGB has to be recognised without
        // relying on the bytes of the application's own profile.
        QTest::newRow("Qt's srgb profile") << QColorSpace(QColorSpace::SRgb).iccProfile();
    }
    void srgbEquivalentProfileSkipsTransform()
    {
        QFETCH(QByteArray, icc);
        const QImage image = patchImage();
        // Exact equality is the point: a trip through a transform could change the last bits of
        // the floats.
        QVERIFY(sameBuffers(ColorSpaces::toWorkingSpace(image, icc), ImageBuffer::fromQImage(image)));
    }

    void nullImage()
    {
        QVERIFY(ColorSpaces::toWorkingSpace(QImage(), ColorSpaces::profileBytes("adobergb")).isNull());
        // An empty buffer must give a null image on both output routes: without a profile, and
        // with one that needs a transform.
        QVERIFY(ColorSpaces::convertForOutput(ImageBuffer(), QByteArray(), 8, 1).isNull());
        QVERIFY(ColorSpaces::convertForOutput(ImageBuffer(), ColorSpaces::profileBytes("adobergb"), 16, 1).isNull());
    }

    void throughProfile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("deep");
        QTest::newRow("adobergb, 8 bits") << "adobergb" << false;
        QTest::newRow("adobergb, 16 bits") << "adobergb" << true;
        QTest::newRow("displayp3, 8 bits") << "displayp3" << false;
        QTest::newRow("displayp3, 16 bits") << "displayp3" << true;
    }
    // Colours inside sRGB's gamut land where Qt's own colour transform puts
    // them in linear sRGB.
    void throughProfile()
    {
        QFETCH(QString, key);
        QFETCH(bool, deep);
        // The four-channel 16-bit format or the packed 8-bit one; the source depth decides which
        // input path the conversion takes.
        QImage image(3, 1, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
        // A grey and two muted colours, which stay inside sRGB when read as either of the wider
        // spaces, so no clipping can blur the comparison.
        const QColor colours[3] = {QColor(128, 128, 128), QColor(90, 140, 160), QColor(180, 150, 120)};
        for (int i = 0; i < 3; ++i)
            image.setPixelColor(i, 0, colours[i]);
        const ImageBuffer buffer = ColorSpaces::toWorkingSpace(image, ColorSpaces::profileBytes(key));
        // Checked before any pixel is read: a null result would leave no row to point into.
        QCOMPARE(buffer.size(), QSize(3, 1));
        // The reference goes to linear sRGB because the working buffer holds linear values with
        // the sRGB primaries.
        const QColorTransform reference =
            qtSpace(key).transformationToColorSpace(QColorSpace(QColorSpace::SRgbLinear));
        for (int i = 0; i < 3; ++i) {
            const QColor expected = reference.map(colours[i]);
            const float *p = buffer.constRow(0) + 3 * i;
            // The tolerance of 0.004 is about one 8-bit step, 1 / 255.
            QVERIFY2(std::fabs(p[0] - expected.redF()) < 0.004 && std::fabs(p[1] - expected.greenF()) < 0.004
                         && std::fabs(p[2] - expected.blueF()) < 0.004,
                     qPrintable(QStringLiteral("pixel %1: %2 %3 %4, expected %5 %6 %7")
                                    .arg(i).arg(p[0]).arg(p[1]).arg(p[2])
                                    .arg(expected.redF()).arg(expected.greenF()).arg(expected.blueF())));
        }
        // Adobe RGB's green lies outside sRGB: it must come out unclipped.
        if (key == QLatin1String("adobergb")) {
            QImage green(1, 1, QImage::Format_RGB888);
            green.setPixelColor(0, 0, QColor(0, 255, 0));
            const ImageBuffer g = ColorSpaces::toWorkingSpace(green, ColorSpaces::profileBytes(key));
            // Clipping would turn the red of this colour into 0; a value below -0.1 shows that the
            // negative part survives.
            QVERIFY(g.constData()[0] < -0.1f);
            QVERIFY(g.constData()[1] > 0.99f);
        }
    }

    // Every pixel equals lcms2's own transform of it, for 8- and 16-bit
    // input (whatever shortcut the conversion takes).
    void matchesDirectTransform_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("deep");
        QTest::newRow("adobergb, 8 bits") << "adobergb" << false;
        QTest::newRow("prophoto, 16 bits") << "prophoto" << true;
        QTest::newRow("displayp3, 16 bits") << "displayp3" << true;
        QTest::newRow("table profile, 8 bits") << "table" << false;
        QTest::newRow("table profile, 16 bits") << "table" << true;
    }
    void matchesDirectTransform()
    {
        QFETCH(QString, key);
        QFETCH(bool, deep);
        QImage image(61, 37, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
        // A fixed seed makes the picture the same in every run. The multiplication wraps as
        // unsigned arithmetic does, and the upper 16 bits are used because the low bits of such a
        // generator repeat after short periods.
        quint32 state = 12345;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 16;
        };
        // The order in which the three next() calls are evaluated is not fixed by the language.
        // That does no harm, as the expected values are later computed from the colours read back
        // from the image.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromRgba64(quint16(next()), quint16(next()), quint16(next())));
        const QByteArray icc = key == QLatin1String("table") ? tableProfile() : ColorSpaces::profileBytes(key);
        // An empty or short profile would be read as sRGB, and the comparison would then fail for
        // a misleading reason.
        QVERIFY(icc.size() >= 128);
        const ImageBuffer buffer = ColorSpaces::toWorkingSpace(image, icc);
        QCOMPARE(buffer.size(), image.size());

        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        // The sRGB primaries, combined below with a D65 white and a gamma of 1.0, rebuild the
        // linear working space independently of the code under test.
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve *curves[3] = {linear, linear, linear};
        cmsHPROFILE working = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsFreeToneCurve(linear);
        cmsHPROFILE input = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        // Intent and black-point compensation must agree with what toWorkingSpace uses, or the
        // results would differ for reasons other than its shortcuts. Float samples on both sides
        // let values outside 0 to 1 through.
        cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_FLT, working, TYPE_RGB_FLT,
                                                     INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
        QVERIFY(transform);
        float worst = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgba64 c = image.pixelColor(x, y).rgba64();
                // The input is taken at the depth the image stores: n / 65535 for 16 bits, n / 255
                // for 8 bits. Using 16-bit precision for the 8-bit image would ignore the rounding
                // that happened in setPixelColor.
                const float in[3] = {deep ? c.red() / 65535.0f : c.red8() / 255.0f,
                                     deep ? c.green() / 65535.0f : c.green8() / 255.0f,
                                     deep ? c.blue() / 65535.0f : c.blue8() / 255.0f};
                float out[3];
                cmsDoTransform(transform, in, out, 1);
                const float *p = buffer.constRow(y) + 3 * x;
                // Only the largest difference over all channels is kept, so a single check after
                // the loop covers the whole image.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(p[k] - out[k]));
            }
        }
        // The handles are released before the final check, because a failing QVERIFY2 returns from
        // the function at once.
        cmsDeleteTransform(transform);
        cmsCloseProfile(input);
        cmsCloseProfile(working);
        QVERIFY2(worst < 2e-5f, qPrintable(QString::number(worst)));
    }

    // Pixels with alpha are composited over white before the profile applies:
    // a fully transparent pixel is white, a half transparent black is mid grey.
    void transparentPixelsOverWhite()
    {
        QImage image(2, 1, QImage::Format_ARGB32);
        // The hidden red must leave no trace: with alpha 0 only the white background counts.
        image.setPixel(0, 0, qRgba(255, 0, 0, 0));
        image.setPixel(1, 0, qRgba(0, 0, 0, 128));
        const ImageBuffer buffer = ColorSpaces::toWorkingSpace(image, ColorSpaces::profileBytes("adobergb"));
        QCOMPARE(buffer.size(), QSize(2, 1));
        const float *p = buffer.constRow(0);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(p[c] - 1.0f) < 0.002f, qPrintable(QString::number(p[c])));
        // 127/255 of white remains; in Adobe RGB's gamma 2.2 that is about 0.216.
        const float expected = std::pow(32767.0f / 65535.0f, 563.0f / 256.0f);
        // The expected value works out at about 0.218, while 127 / 255 gives about 0.216; the
        // tolerance of 0.003 covers that difference.
        for (int c = 3; c < 6; ++c)
            QVERIFY2(std::fabs(p[c] - expected) < 0.003f, qPrintable(QString::number(p[c])));
    }

    void prepareForTransform()
    {
        // Starts as true so that the false checked below must have been written by the call; the
        // second call then has to turn it back to true.
        bool deep = true;
        const QImage opaque = patchImage();
        // An opaque image comes back with the same content, ready for the transform.
        QCOMPARE(ColorSpaces::prepareForTransform(opaque, &deep), opaque);
        QVERIFY(!deep);
        QImage alpha(1, 1, QImage::Format_RGBA64);
        alpha.setPixelColor(0, 0, QColor::fromRgba64(65535, 0, 0, 0));
        const QImage composited = ColorSpaces::prepareForTransform(alpha, &deep);
        QVERIFY(deep);
        QCOMPARE(composited.format(), QImage::Format_RGBX64);
        // The red was fully transparent, so the composited pixel is pure white, with the fourth
        // sample at its maximum.
        QCOMPARE(composited.pixelColor(0, 0).rgba64(), QRgba64::fromRgba64(65535, 65535, 65535, 65535));
    }

    void greyProfile()
    {
        QImage image(2, 1, QImage::Format_Grayscale8);
        image.setPixel(0, 0, qRgb(128, 128, 128));
        image.setPixel(1, 0, qRgb(255, 255, 255));
        // The leading :: is needed because inside the class the plain name means this test
        // function, not the helper that builds the profile.
        const ImageBuffer buffer = ColorSpaces::toWorkingSpace(image, ::greyProfile());
        QCOMPARE(buffer.size(), QSize(2, 1));
        // Grey 128 becomes (128 / 255)^2.2, about 0.22, and must arrive equally in all three
        // channels.
        const float expected = std::pow(128.0f / 255.0f, 2.2f);
        const float *p = buffer.constRow(0);
        for (int c = 0; c < 3; ++c) {
            QVERIFY2(std::fabs(p[c] - expected) < 0.004f, qPrintable(QString::number(p[c])));
            QVERIFY2(std::fabs(p[3 + c] - 1.0f) < 0.004f, qPrintable(QString::number(p[3 + c])));
        }
    }

    void cmykProfileIsIgnored()
    {
        const QByteArray icc = cmykProfile();
        // Makes sure that the profile was really built and has a full header; otherwise the test
        // would only repeat the case of an unreadable one.
        QVERIFY(icc.size() >= 128);
        const QImage image = patchImage();
        QVERIFY(sameBuffers(ColorSpaces::toWorkingSpace(image, icc), ImageBuffer::fromQImage(image)));
    }

    // The colour-space field of a profile header may hold any value; a value
    // that is no known signature (above all one outside the range of lcms2's
    // enum type) takes the path of any other unusable space: the pixels are
    // read as sRGB, and no output transform is made.
    void unknownColourSpaceField_data()
    {
        QTest::addColumn<quint32>("signature");
        QTest::newRow("all bits set") << quint32(0xFFFFFFFF);
        QTest::newRow("top bit set") << quint32(0x80000001);
        QTest::newRow("unknown letters") << quint32(0x5A5A5A5A);
    }
    void unknownColourSpaceField()
    {
        QFETCH(quint32, signature);
        QByteArray icc = ColorSpaces::profileBytes("adobergb");
        QVERIFY(icc.size() >= 128);
        // Overwrites bytes 16 to 19, the colour-space field, with the highest byte first:
        // 0x80000001 is written as 80 00 00 01. The rest of the profile stays valid, so only this
        // field can cause the outcome.
        for (int i = 0; i < 4; ++i)
            icc[16 + i] = char((signature >> (24 - 8 * i)) & 0xFF);
        // The field is taken as the number it holds, never as one of the
        // signatures Little CMS's enum knows.
        QCOMPARE(pk::imageio::detail::iccColourSpace(icc), signature);
        const QImage image = patchImage();
        QVERIFY(sameBuffers(ColorSpaces::toWorkingSpace(image, icc), ImageBuffer::fromQImage(image)));
        const ImageBuffer buffer = ImageBuffer::fromQImage(image);
        // Input and output differ here: an unusable profile on the way in falls back to sRGB, but
        // on the way out it gives a null image, so no file can carry a profile that its pixels do
        // not follow.
        QVERIFY(ColorSpaces::convertForOutput(buffer, icc, 8, 1).isNull());
        void *profile = ColorSpaces::openProfile(icc);
        // Little CMS may accept or refuse such a header, and either is fine. If it opens, the
        // profile must not pass for sRGB, and it has to be closed here.
        if (profile) {
            QVERIFY(!ColorSpaces::matchesSrgb(profile));
            cmsCloseProfile(profile);
        }
    }

    void colourSpaceField_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::addColumn<quint32>("field");
        QTest::newRow("rgb profile") << ColorSpaces::profileBytes("srgb") << quint32(0x52474220);
        // Uses the static wrapper, since the plain name greyProfile would find the test function
        // of the class, which returns nothing.
        QTest::newRow("grey profile") << greyProfileBytes() << quint32(0x47524159);
        QTest::newRow("cmyk profile") << cmykProfile() << quint32(0x434D594B);
        // With 127 bytes the field itself is present, yet the answer is 0: a header that is not
        // complete is not read at all.
        QTest::newRow("shorter than a header") << ColorSpaces::profileBytes("srgb").first(127) << quint32(0);
    }
    void colourSpaceField()
    {
        QFETCH(QByteArray, icc);
        QFETCH(quint32, field);
        QCOMPARE(pk::imageio::detail::iccColourSpace(icc), field);
    }

    void outputFastPath_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::addColumn<int>("bits");
        QTest::newRow("no profile, 8 bits") << QByteArray() << 8;
        QTest::newRow("no profile, 16 bits") << QByteArray() << 16;
        QTest::newRow("srgb profile, 8 bits") << ColorSpaces::profileBytes("srgb") << 8;
        QTest::newRow("srgb profile, 16 bits") << ColorSpaces::profileBytes("srgb") << 16;
    }
    void outputFastPath()
    {
        QFETCH(QByteArray, icc);
        QFETCH(int, bits);
        const ImageBuffer buffer = ImageBuffer::fromQImage(patchImage());
        const QImage out = ColorSpaces::convertForOutput(buffer, icc, bits, 1);
        // The result must equal the buffer's own conversion exactly, which holds for an empty
        // profile and for one equivalent to sRGB alike.
        QCOMPARE(out, bits <= 8 ? buffer.toQImage() : buffer.toQImage16());
    }

    void outputNeedsRgbProfile_data()
    {
        QTest::addColumn<QByteArray>("icc");
        QTest::newRow("grey profile") << greyProfileBytes();
        QTest::newRow("cmyk profile") << cmykProfile();
        // Long enough to contain a header, so it is refused for its content and not for its
        // length.
        QTest::newRow("garbage") << QByteArray(300, 'g');
    }
    void outputNeedsRgbProfile()
    {
        QFETCH(QByteArray, icc);
        const ImageBuffer buffer = ImageBuffer::fromQImage(patchImage());
        QVERIFY(ColorSpaces::convertForOutput(buffer, icc, 8, 1).isNull());
        QVERIFY(ColorSpaces::convertForOutput(buffer, icc, 16, 1).isNull());
    }

    // Out to a profile and back in again gives the colours back; 16-bit
    // output has its fourth sample at 65535 everywhere.
    void outputRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("bits");
        QTest::addColumn<float>("tolerance");
        // The 8-bit row needs the wider tolerance: half a step of 1 / 255 near white, multiplied
        // by the curve's slope of about 2.2, is already some 0.0043 in linear light.
        QTest::newRow("adobergb, 8 bits") << "adobergb" << 8 << 0.01f;
        QTest::newRow("adobergb, 16 bits") << "adobergb" << 16 << 0.001f;
        QTest::newRow("prophoto, 16 bits") << "prophoto" << 16 << 0.001f;
    }
    void outputRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(int, bits);
        QFETCH(float, tolerance);
        const ImageBuffer buffer = ImageBuffer::fromQImage(patchImage());
        const QByteArray icc = ColorSpaces::profileBytes(key);
        const QImage out = ColorSpaces::convertForOutput(buffer, icc, bits, 1);
        QCOMPARE(out.format(), bits <= 8 ? QImage::Format_RGB888 : QImage::Format_RGBX64);
        QCOMPARE(out.size(), buffer.size());
        if (bits > 8) {
            for (int y = 0; y < out.height(); ++y) {
                // Each pixel has four 16-bit samples, so the fourth one of pixel x is at 4 * x +
                // 3.
                const auto *p = reinterpret_cast<const quint16 *>(out.constScanLine(y));
                for (int x = 0; x < out.width(); ++x)
                    QCOMPARE(p[4 * x + 3], quint16(65535));
            }
        }
        // The image is read back with the profile it was written for; any other would shift the
        // colours.
        const ImageBuffer back = ColorSpaces::toWorkingSpace(out, icc);
        QCOMPARE(back.size(), buffer.size());
        for (qint64 i = 0; i < buffer.pixelCount() * 3; ++i)
            QVERIFY2(std::fabs(back.constData()[i] - buffer.constData()[i]) < tolerance,
                     qPrintable(QStringLiteral("value %1: %2 against %3")
                                    .arg(i).arg(back.constData()[i]).arg(buffer.constData()[i])));
    }

    void unknownIntentIsRelativeColorimetric()
    {
        const ImageBuffer buffer = ImageBuffer::fromQImage(patchImage());
        const QByteArray icc = ColorSpaces::profileBytes("prophoto");
        const QImage relative = ColorSpaces::convertForOutput(buffer, icc, 16, 1);
        // Two null images compare equal, so without this check the comparisons below would also
        // pass if every conversion failed.
        QVERIFY(!relative.isNull());
        // Neither 7 nor -1 is one of the four ICC intents, numbered 0 to 3; both must behave like
        // 1, relative colorimetric.
        QCOMPARE(ColorSpaces::convertForOutput(buffer, icc, 16, 7), relative);
        QCOMPARE(ColorSpaces::convertForOutput(buffer, icc, 16, -1), relative);
        // Perceptual is a different intent; on a matrix profile it differs
        // from relative colorimetric only by black-point compensation, so
        // the result must at least be produced.
        QVERIFY(!ColorSpaces::convertForOutput(buffer, icc, 16, 0).isNull());
    }

private:
    // Gives the row functions a name for the file-level helper that the test function greyProfile
    // does not hide.
    static QByteArray greyProfileBytes() { return ::greyProfile(); }
};

PK_TEST_CLASS(TestColorSpaces)
#include "tst_colorspaces.moc"
