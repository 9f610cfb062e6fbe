// Colour management over Little CMS 2. Every lcms2 object is owned by a
// unique_ptr with its release function, so no path leaks one. Transforms are
// made with the no-cache flag, which lets row workers share one transform.
#include "imageio/colorspaces.h"

#include "image/parallelrows.h"
#include "image/srgb.h"
#include "imageio/formats/iccheader.h"

#include <QHash>
#include <QImage>
#include <QMutex>

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace pk::imageio {

namespace {

struct ProfileCloser
{
    void operator()(void *p) const { cmsCloseProfile(p); }
};
struct TransformDeleter
{
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
struct CurveDeleter
{
    void operator()(cmsToneCurve *c) const { cmsFreeToneCurve(c); }
};
struct MluDeleter
{
    void operator()(cmsMLU *m) const { cmsMLUfree(m); }
};

using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;
using Mlu = std::unique_ptr<cmsMLU, MluDeleter>;

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// The colour-space field of an open profile, for callers that hold only the
// handle, as a plain number. The field may hold any 32 bits, while lcms2's
// enum type only covers the signatures it knows, so the value is never kept
// in that type.
cmsUInt32Number colourSpaceOf(cmsHPROFILE profile)
{
    return static_cast<cmsUInt32Number>(cmsGetColorSpace(profile));
}

constexpr cmsUInt32Number kRgbSpace = cmsSigRgbData;
constexpr cmsUInt32Number kGreySpace = cmsSigGrayData;
static_assert(kRgbSpace == detail::kIccRgbSpace && kGreySpace == detail::kIccGreySpace);

// Linear light, sRGB primaries, D65: the space the whole pipeline works in.
Profile workingProfile()
{
    Curve linear(cmsBuildGamma(nullptr, 1.0));
    if (!linear)
        return nullptr;
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *curves[3] = {linear.get(), linear.get(), linear.get()};
    return Profile(cmsCreateRGBProfile(&kD65, &primaries, curves));
}

enum class CurveKind { Srgb, AdobeGamma, ProPhoto };

struct OutputProfile
{
    const char *key;
    const char *description;
    bool d50;
    cmsCIExyYTRIPLE primaries;
    CurveKind curve;
};

const OutputProfile kOutputProfiles[] = {
    {"srgb", "sRGB IEC61966-2.1 compatible", false,
     {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, CurveKind::Srgb},
    {"adobergb", "Adobe RGB (1998) compatible", false,
     {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, CurveKind::AdobeGamma},
    {"displayp3", "Display P3 compatible", false,
     {{0.68, 0.32, 1.0}, {0.265, 0.69, 1.0}, {0.15, 0.06, 1.0}}, CurveKind::Srgb},
    {"prophoto", "ProPhoto compatible", true,
     {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, CurveKind::ProPhoto},
};

Curve buildCurve(CurveKind kind)
{
    switch (kind) {
    case CurveKind::Srgb: {
        const cmsFloat64Number p[5] = {2.4, 0.9478672985781991, 0.05213270142180095,
                                       0.07739938080495357, 0.04045};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
    }
    case CurveKind::AdobeGamma:
        return Curve(cmsBuildGamma(nullptr, 563.0 / 256.0));
    case CurveKind::ProPhoto: {
        const cmsFloat64Number p[5] = {1.8, 1.0, 0.0, 0.0625, 0.031248};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
    }
    }
    return nullptr;
}

bool writeTextTag(cmsHPROFILE profile, cmsTagSignature tag, const char *text)
{
    Mlu mlu(cmsMLUalloc(nullptr, 1));
    if (!mlu || !cmsMLUsetASCII(mlu.get(), "en", "US", text))
        return false;
    return cmsWriteTag(profile, tag, mlu.get());
}

constexpr cmsUInt32Number kInputFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// Per-channel tables that stand in for a transform whose result is a sum of
// per-channel terms: any grey transform (one input channel), and RGB
// matrix-shaper transforms (curves, then a matrix). Entry v of table k holds
// the transform of the colour with channel k at level v and the others at 0;
// the sum of the three entries, less twice the transform of black, is the
// transform of the whole colour. A few colours are checked against the
// transform itself, so a profile that is not separable after all keeps the
// per-pixel transform. Saves lcms2's per-pixel float pipeline (power
// functions for every sample), which is an order of magnitude slower.
struct ChannelTables
{
    int channels = 0;
    std::vector<float> table; // channels tables of levels entries of 3 floats
};

bool buildChannelTables(void *transform, int channels, int levels, bool matrixShaper, ChannelTables *out)
{
    if (channels == 3 && !matrixShaper)
        return false;
    const float step = levels == 256 ? 1.0f / 255.0f : 1.0f / 65535.0f;
    std::vector<float> ramp(size_t(levels) * size_t(channels), 0.0f);
    std::vector<float> table(size_t(channels) * size_t(levels) * 3);
    for (int k = 0; k < channels; ++k) {
        for (int v = 0; v < levels; ++v)
            ramp[size_t(v) * size_t(channels) + size_t(k)] = float(v) * step;
        cmsDoTransform(transform, ramp.data(), table.data() + size_t(k) * size_t(levels) * 3, cmsUInt32Number(levels));
        for (int v = 0; v < levels; ++v)
            ramp[size_t(v) * size_t(channels) + size_t(k)] = 0.0f;
    }
    if (channels == 3) {
        float black[3];
        const float zero[3] = {0, 0, 0};
        cmsDoTransform(transform, zero, black, 1);
        // Fold the black terms into the first table: r + g + b - 2 black.
        for (int v = 0; v < levels; ++v)
            for (int c = 0; c < 3; ++c)
                table[size_t(v) * 3 + size_t(c)] -= 2.0f * black[c];
        const int samples[6][3] = {{51, 128, 204}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {13, 230, 77}};
        for (const auto &sample : samples) {
            float in[3], direct[3];
            int index[3];
            for (int c = 0; c < 3; ++c) {
                index[c] = levels == 256 ? sample[c] : sample[c] * 257;
                in[c] = float(index[c]) * step;
            }
            cmsDoTransform(transform, in, direct, 1);
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += table[(size_t(k) * size_t(levels) + size_t(index[k])) * 3 + size_t(c)];
                if (!(std::fabs(sum - direct[c]) <= 1e-4f))
                    return false;
            }
        }
    }
    out->channels = channels;
    out->table = std::move(table);
    return true;
}

} // namespace

QByteArray ColorSpaces::buildProfile(const QString &key)
{
    const OutputProfile *row = nullptr;
    for (const OutputProfile &candidate : kOutputProfiles)
        if (key == QLatin1String(candidate.key))
            row = &candidate;
    if (!row)
        return {};

    Profile profile;
    {
        Curve curve = buildCurve(row->curve);
        if (!curve)
            return {};
        cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
        const cmsCIExyY *white = row->d50 ? cmsD50_xyY() : &kD65;
        profile.reset(cmsCreateRGBProfile(white, &row->primaries, curves));
    }
    if (!profile)
        return {};
    writeTextTag(profile.get(), cmsSigProfileDescriptionTag, row->description);
    writeTextTag(profile.get(), cmsSigCopyrightTag, "No copyright, use freely");

    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128)
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    // The header's creation time is the only part that changes from run to
    // run; a fixed 2024-01-01 00:00:00 makes the bytes reproducible.
    static const char kFixedDate[12] = {0x07, char(0xE8), 0x00, 0x01, 0x00, 0x01,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 12; ++i)
        bytes[24 + i] = kFixedDate[i];
    return bytes;
}

QByteArray ColorSpaces::profileBytes(const QString &key)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    const QByteArray bytes = buildProfile(key);
    // Only the named spaces are kept: caching every unknown key asked for
    // would let the cache grow without bound.
    if (!bytes.isEmpty())
        cache.insert(key, bytes);
    return bytes;
}

ColorSpaces::ProfileHandle ColorSpaces::openProfile(const QByteArray &icc)
{
    if (icc.size() < 128)
        return nullptr;
    return cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

QString ColorSpaces::profileDescription(const QByteArray &icc)
{
    Profile profile(openProfile(icc));
    if (!profile)
        return {};
    wchar_t buffer[256] = {};
    // lcms2 takes the buffer size in bytes.
    if (cmsGetProfileInfo(profile.get(), cmsInfoDescription, "en", "US", buffer,
                          cmsUInt32Number(sizeof(buffer)))
        == 0)
        return {};
    buffer[255] = 0;
    return QString::fromWCharArray(buffer).trimmed();
}

bool ColorSpaces::matchesSrgb(ProfileHandle profile)
{
    if (!profile || colourSpaceOf(profile) != kRgbSpace)
        return false;
    Profile working = workingProfile();
    if (!working)
        return false;
    Transform transform(cmsCreateTransform(profile, TYPE_RGB_FLT, working.get(), TYPE_RGB_FLT,
                                           INTENT_RELATIVE_COLORIMETRIC, kInputFlags));
    if (!transform)
        return false;
    const float in[18] = {0.2f, 0.5f, 0.8f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.05f, 0.9f, 0.3f};
    float out[18] = {};
    cmsDoTransform(transform.get(), in, out, 6);
    for (int i = 0; i < 18; ++i) {
        const float expected = pk::image::srgbToLinear(in[i]);
        if (!(std::fabs(out[i] - expected) <= 0.002f))
            return false;
    }
    return true;
}

QImage ColorSpaces::prepareForTransform(const QImage &image, bool *deep)
{
    bool isDeep = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
    if (!image.hasAlphaChannel()) {
        if (deep)
            *deep = isDeep;
        return image;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
    QImage out(image.size(), QImage::Format_RGBX64);
    if (rgba.isNull() || out.isNull()) {
        if (deep)
            *deep = true;
        return QImage();
    }
    const int width = out.width();
    // Scan lines are taken from bits() once: scanLine() would try to detach
    // on every worker.
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    pk::image::parallelForRows(out.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto *src = reinterpret_cast<const quint16 *>(rgba.constScanLine(y));
            auto *dst = reinterpret_cast<quint16 *>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const quint32 a = src[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    dst[4 * x + c] = quint16((quint32(src[4 * x + c]) * a + 65535u * (65535u - a) + 32767u) / 65535u);
                dst[4 * x + 3] = 65535;
            }
        }
    });
    if (deep)
        *deep = true;
    return out;
}

pk::image::ImageBuffer ColorSpaces::toWorkingSpace(const QImage &image, const QByteArray &icc)
{
    using pk::image::ImageBuffer;
    if (image.isNull())
        return ImageBuffer();
    Profile profile(openProfile(icc));
    if (!profile)
        return ImageBuffer::fromQImage(image);
    // Read from the bytes the profile was opened from: no enum value of
    // Little CMS is ever held for a field it does not know.
    const quint32 space = detail::iccColourSpace(icc);
    const bool grey = space == kGreySpace;
    if ((space != kRgbSpace && !grey) || matchesSrgb(profile.get()))
        return ImageBuffer::fromQImage(image);
    Profile working = workingProfile();
    if (!working)
        return ImageBuffer::fromQImage(image);

    bool deep = false;
    QImage source = prepareForTransform(image, &deep);
    cmsUInt32Number inputFormat = TYPE_RGB_FLT;
    int channels = 3;
    if (grey) {
        source = source.convertToFormat(QImage::Format_Grayscale16);
        inputFormat = TYPE_GRAY_FLT;
        channels = 1;
    } else {
        source = source.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    }
    Transform transform(cmsCreateTransform(profile.get(), inputFormat, working.get(), TYPE_RGB_FLT,
                                           INTENT_RELATIVE_COLORIMETRIC, kInputFlags));
    if (!transform || source.isNull())
        return ImageBuffer::fromQImage(image);

    ImageBuffer buffer;
    try {
        buffer = ImageBuffer(source.width(), source.height());
    } catch (const std::bad_alloc &) {
        return ImageBuffer();
    }
    if (buffer.isNull())
        return ImageBuffer();

    const int width = source.width();
    const QImage::Format format = source.format();
    void *handle = transform.get();
    float *pixels = buffer.data();
    const int levels = format == QImage::Format_RGB888 ? 256 : 65536;
    ChannelTables tables;
    if (buildChannelTables(handle, channels, levels, cmsIsMatrixShaper(profile.get()), &tables)) {
        const float *t = tables.table.data();
        const size_t plane = size_t(levels) * 3;
        pk::image::parallelForRows(source.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const uchar *line = source.constScanLine(y);
                float *dst = pixels + std::ptrdiff_t(y) * width * 3;
                if (format == QImage::Format_Grayscale16) {
                    const auto *p = reinterpret_cast<const quint16 *>(line);
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c)
                            dst[3 * x + c] = t[size_t(p[x]) * 3 + size_t(c)];
                } else if (format == QImage::Format_RGBX64) {
                    const auto *p = reinterpret_cast<const quint16 *>(line);
                    for (int x = 0; x < width; ++x) {
                        const float *r = t + size_t(p[4 * x]) * 3;
                        const float *g = t + plane + size_t(p[4 * x + 1]) * 3;
                        const float *b = t + 2 * plane + size_t(p[4 * x + 2]) * 3;
                        for (int c = 0; c < 3; ++c)
                            dst[3 * x + c] = r[c] + g[c] + b[c];
                    }
                } else {
                    for (int x = 0; x < width; ++x) {
                        const float *r = t + size_t(line[3 * x]) * 3;
                        const float *g = t + plane + size_t(line[3 * x + 1]) * 3;
                        const float *b = t + 2 * plane + size_t(line[3 * x + 2]) * 3;
                        for (int c = 0; c < 3; ++c)
                            dst[3 * x + c] = r[c] + g[c] + b[c];
                    }
                }
            }
        });
        return buffer;
    }

    pk::image::parallelForRows(source.height(), [&](int begin, int end) {
        std::vector<float> scratch(size_t(width) * size_t(channels));
        for (int y = begin; y < end; ++y) {
            const uchar *line = source.constScanLine(y);
            float *s = scratch.data();
            if (format == QImage::Format_Grayscale16) {
                const auto *p = reinterpret_cast<const quint16 *>(line);
                for (int x = 0; x < width; ++x)
                    s[x] = float(p[x]) * (1.0f / 65535.0f);
            } else if (format == QImage::Format_RGBX64) {
                const auto *p = reinterpret_cast<const quint16 *>(line);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        s[3 * x + c] = float(p[4 * x + c]) * (1.0f / 65535.0f);
            } else {
                for (int x = 0; x < 3 * width; ++x)
                    s[x] = float(line[x]) * (1.0f / 255.0f);
            }
            cmsDoTransform(handle, s, pixels + std::ptrdiff_t(y) * width * 3, cmsUInt32Number(width));
        }
    });
    return buffer;
}

QImage ColorSpaces::convertForOutput(const pk::image::ImageBuffer &buffer, const QByteArray &icc,
                                     int bitDepth, int intent)
{
    if (buffer.isNull())
        return QImage();
    if (icc.isEmpty() || icc == profileBytes(QStringLiteral("srgb")))
        return bitDepth <= 8 ? buffer.toQImage() : buffer.toQImage16();
    Profile output(openProfile(icc));
    Profile working = workingProfile();
    if (!output || !working || detail::iccColourSpace(icc) != kRgbSpace)
        return QImage();
    if (intent < 0 || intent > 3)
        intent = INTENT_RELATIVE_COLORIMETRIC;
    const cmsUInt32Number flags = intent == INTENT_RELATIVE_COLORIMETRIC ? kInputFlags : cmsFLAGS_NOCACHE;
    const bool eight = bitDepth <= 8;
    Transform transform(cmsCreateTransform(working.get(), TYPE_RGB_FLT, output.get(),
                                           eight ? TYPE_RGB_8 : TYPE_RGBA_16, cmsUInt32Number(intent), flags));
    if (!transform)
        return QImage();
    QImage image(buffer.size(), eight ? QImage::Format_RGB888 : QImage::Format_RGBX64);
    if (image.isNull())
        return QImage();
    // The transform leaves the fourth 16-bit sample alone; white makes it 65535.
    image.fill(Qt::white);
    const int width = buffer.width();
    void *handle = transform.get();
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    pk::image::parallelForRows(buffer.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            cmsDoTransform(handle, buffer.constRow(y), bits + y * stride, cmsUInt32Number(width));
    });
    return image;
}

} // namespace pk::imageio
