// LibRaw front end. LibRaw demosaics into 16-bit camera space (linear, camera
// white balance, unclipped highlights); one parallel pass then applies the
// camera matrix, a highlight roll-off and the flip into the working space,
// or, for a decode that is only to be shrunk, the same conversion feeds the
// shrink band by band.
#include "imageio/rawdecoder.h"

#include "image/cancelflag.h"
#include "image/parallelrows.h"
#include "imageio/decode_p.h"
#include "imageio/decodedimage.h"
#include "imageio/filecontents.h"
#include "imageio/formats/cancelcheck.h"
#include "imageio/formats/exifreader.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/imageiotext.h"
#include "imageio/imagemetadata.h"
#include "imageio/orientation.h"
#include "imageio/rawstreams_p.h"
#include "imageio/rawwhitebalance.h"
#include "platform/hugepages.h"

#include <QDateTime>
#include <QFile>
#include <QThreadPool>

#include <libraw/libraw.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>

namespace pk::imageio::detail {

namespace {

// The raw decodes running now in this process.
std::atomic<int> g_runningDecodes{0};

// LibRaw runs some steps with OpenMP. Its threads follow the decodes running
// at once so that they never multiply the application's own threads: a
// decode running alone (a person is waiting for it) uses every core, decodes
// side by side share them, at least one thread each. The share is set when
// the decode starts and again at every LibRaw progress step, so a decode
// gives up threads when others start and takes them back when they end.
// The OpenMP thread count is a per-thread setting: it is set on the decoding
// thread only and put back afterwards, so nothing else in the process is
// affected. The OpenMP runtime is looked up at run time (it is loaded with
// LibRaw when LibRaw was built with it), so no build dependency is added;
// without it there is nothing to set.
// The OpenMP runtime's thread-count setters, null without the runtime.
struct OpenMpFunctions
{
    void (*set)(int) = nullptr;
    int (*get)() = nullptr;
};

const OpenMpFunctions &openMpFunctions()
{
    static const OpenMpFunctions f = [] {
        OpenMpFunctions r;
        r.set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        r.get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
        return r;
    }();
    return f;
}

class SharedOpenMpThreads
{
public:
    SharedOpenMpThreads()
    {
        g_runningDecodes.fetch_add(1);
        const OpenMpFunctions &f = functions();
        if (f.set && f.get) {
            m_saved = f.get();
            apply();
        }
    }
    ~SharedOpenMpThreads()
    {
        if (m_saved > 0)
            functions().set(m_saved);
        g_runningDecodes.fetch_sub(1);
    }
    SharedOpenMpThreads(const SharedOpenMpThreads &) = delete;
    SharedOpenMpThreads &operator=(const SharedOpenMpThreads &) = delete;

    // Sets the calling thread's OpenMP thread count to this decode's share.
    void apply() const
    {
        if (m_saved > 0)
            functions().set(rawDecodeThreads(g_runningDecodes.load(), cores()));
    }

private:
    static const OpenMpFunctions &functions() { return openMpFunctions(); }
    // The cores the application's own threads use (the global pool's size,
    // which follows the process's CPU affinity).
    static int cores() { return QThreadPool::globalInstance()->maxThreadCount(); }

    int m_saved = 0;
};

// Holds the calling thread to one OpenMP thread for a short LibRaw job (a
// thumbnail), putting its setting back afterwards.
class OneOpenMpThread
{
public:
    OneOpenMpThread()
    {
        const OpenMpFunctions &f = openMpFunctions();
        if (f.set && f.get) {
            m_saved = f.get();
            f.set(1);
        }
    }
    ~OneOpenMpThread()
    {
        if (m_saved > 0)
            openMpFunctions().set(m_saved);
    }
    OneOpenMpThread(const OneOpenMpThread &) = delete;
    OneOpenMpThread &operator=(const OneOpenMpThread &) = delete;

private:
    int m_saved = 0;
};

// What LibRaw's progress handler needs: the cancel flag and the decode's
// thread share to renew.
struct ProgressContext
{
    pk::image::CancelFlag cancel = nullptr;
    const SharedOpenMpThreads *threads = nullptr;
};

int progressHandler(void *data, enum LibRaw_progress, int, int)
{
    const auto *context = static_cast<const ProgressContext *>(data);
    if (pk::image::isCancelled(context->cancel))
        return 1;
    context->threads->apply();
    return 0;
}

// The message for a failed LibRaw call; false when the call succeeded.
bool failed(int code, DecodedImage &result)
{
    if (code == LIBRAW_SUCCESS)
        return false;
    if (code == LIBRAW_CANCELLED_BY_CALLBACK)
        result.error = ImageIoText::tr("Cancelled.");
    else
        result.error = ImageIoText::tr("The raw file cannot be decoded: %1")
                           .arg(QString::fromLocal8Bit(libraw_strerror(code)));
    return true;
}

QString text(const char *field, size_t length)
{
    return decodeText(QByteArrayView(field, qsizetype(length)));
}

// The EXIF orientation found in the APP1 segment of a JPEG, or 0.
int jpegExifOrientation(const QByteArray &jpeg)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    qsizetype pos = 2;
    while (pos < 65536 && size - pos > 9) {
        if (p[pos] != 0xFF)
            break;
        const uchar marker = p[pos + 1];
        if (marker == 0xDA)
            break;
        const qsizetype length = (qsizetype(p[pos + 2]) << 8) | p[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            break;
        const char *payload = jpeg.constData() + pos + 4;
        if (marker == 0xE1 && length > 8 && std::equal(payload, payload + 6, "Exif\0\0")) {
            ImageMetadata scratch;
            parseExif(QByteArrayView(payload + 6, length - 8), false, false, scratch);
            return scratch.orientation;
        }
        pos += 2 + length;
    }
    return 0;
}

// Camera values after LibRaw to the working space, with highlight roll-off.
struct Conversion
{
    float m[3][4] = {};
    bool rollOff = false;
    float start[3] = {};
    float inverseRange[3] = {};
};

Conversion buildConversion(const libraw_data_t &data)
{
    Conversion c;
    const int colors = data.idata.colors;
    float smallest = 0;
    for (int k = 0; k < std::min(colors, 4); ++k) {
        const float p = data.color.pre_mul[k];
        if (p > 0 && (smallest == 0 || p < smallest))
            smallest = p;
    }
    double v = smallest > 0 ? 1.0 / smallest : 1.0;
    const float baseline = data.color.dng_levels.baseline_exposure;
    if (data.idata.dng_version != 0 && baseline > -100)
        v *= std::exp2(std::clamp(double(baseline), -4.0, 4.0));
    const float w = float(v / 65535.0);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 4; ++k) {
            if (colors == 1)
                c.m[r][k] = k == 0 ? w : 0.0f;
            else
                c.m[r][k] = k < colors ? w * data.color.rgb_cam[r][k] : 0.0f;
        }
    }
    if (colors == 3) {
        c.rollOff = true;
        for (int k = 0; k < 3; ++k) {
            const float clip = std::max(data.color.pre_mul[k], 0.0f) * 65535.0f;
            c.start[k] = 0.88f * clip;
            c.inverseRange[k] = 1.0f / std::max(0.1f * clip, 1.0f);
        }
    }
    return c;
}

// Where output row y of a flipped image starts in the source (row-major,
// `stride` values a row) and the step from one output column to the next.
struct SourceWalk
{
    std::ptrdiff_t index = 0;
    std::ptrdiff_t step = 1;
};

SourceWalk walkOf(int y, int flip, int width, int height, std::ptrdiff_t stride)
{
    SourceWalk w;
    if (flip & 4) {
        const std::ptrdiff_t column = (flip & 1) ? width - 1 - y : y;
        w.index = ((flip & 2) ? std::ptrdiff_t(height - 1) * stride : 0) + column;
        w.step = (flip & 2) ? -stride : stride;
    } else {
        const std::ptrdiff_t row = (flip & 2) ? height - 1 - y : y;
        w.index = row * stride + ((flip & 1) ? width - 1 : 0);
        w.step = (flip & 1) ? -1 : 1;
    }
    return w;
}

// Converts count pixels of LibRaw's processed image into working-space
// values at dst (three floats a pixel), starting at walk.index and moving by
// walk.step: the camera matrix after the highlight roll-off. The full decode
// and the shrunk one both convert through here, so their pixels agree bit
// for bit.
void convertRawRow(const Conversion &conversion, const ushort (*image)[4], SourceWalk walk, int count, float *dst)
{
    // A local copy: the stores through dst cannot alias it, so its values
    // stay in registers across the row.
    const Conversion cv = conversion;
    std::ptrdiff_t index = walk.index;
    for (int x = 0; x < count; ++x, index += walk.step, dst += 3) {
        const ushort *s = image[index];
        float r = s[0], g = s[1], b = s[2];
        const float g2 = s[3];
        if (cv.rollOff) {
            float t = std::max({0.0f, (r - cv.start[0]) * cv.inverseRange[0], (g - cv.start[1]) * cv.inverseRange[1],
                                (b - cv.start[2]) * cv.inverseRange[2]});
            if (t > 0) {
                t = std::min(t, 1.0f);
                t = t * t * (3.0f - 2.0f * t);
                const float m = std::max({r, g, b});
                r += (m - r) * t;
                g += (m - g) * t;
                b += (m - b) * t;
            }
        }
        for (int k = 0; k < 3; ++k)
            dst[k] = cv.m[k][0] * r + cv.m[k][1] * g + cv.m[k][2] * b + cv.m[k][3] * g2;
    }
}

// The grey levels of a one-colour sensor straight from the unpacked raw
// samples: black level subtracted, divided by the range up to the white
// level, times the DNG baseline exposure. Nothing LibRaw derives from the
// colour matrix is used: for one-channel files that derivation reads
// uninitialised values, so its results change from run to run. With `half`
// every 2 x 2 block of samples is averaged (edge blocks over what exists).
class MonochromeSource
{
public:
    MonochromeSource(const libraw_data_t &data, bool half)
        : m_sizes(data.sizes)
        , m_color(data.color)
        , m_raw(data.rawdata.raw_image)
        , m_pitch(std::ptrdiff_t(data.sizes.raw_pitch / 2))
        , m_half(half)
    {
        const int w = m_sizes.width;
        const int h = m_sizes.height;
        if (!m_raw || w < 1 || h < 1 || m_pitch < std::ptrdiff_t(m_sizes.left_margin) + w
            || int(m_sizes.raw_height) < int(m_sizes.top_margin) + h)
            return;
        m_patternRows = m_color.cblack[4];
        m_patternColumns = m_color.cblack[5];
        if (m_patternRows == 0 || m_patternColumns == 0
            || quint64(m_patternRows) * m_patternColumns > LIBRAW_CBLACK_SIZE - 6)
            m_patternRows = m_patternColumns = 0;
        m_black = float(m_color.black) + float(m_color.cblack[0]);
        const float range = float(m_color.maximum) - m_black;
        double gain = 1.0;
        const float baseline = m_color.dng_levels.baseline_exposure;
        if (data.idata.dng_version != 0 && baseline > -100)
            gain = std::exp2(std::clamp(double(baseline), -4.0, 4.0));
        m_scale = float(gain / (range >= 1.0f ? range : 65535.0f));
        width = half ? (w + 1) / 2 : w;
        height = half ? (h + 1) / 2 : h;
    }

    // Output size; 0 x 0 when the raw samples are not there.
    int width = 0;
    int height = 0;

    float at(int row, int column) const
    {
        if (!m_half)
            return sample(row, column);
        const int r0 = 2 * row;
        const int c0 = 2 * column;
        const int r1 = std::min(r0 + 1, int(m_sizes.height) - 1);
        const int c1 = std::min(c0 + 1, int(m_sizes.width) - 1);
        return 0.25f * (sample(r0, c0) + sample(r0, c1) + sample(r1, c0) + sample(r1, c1));
    }

private:
    float sample(int row, int column) const
    {
        float black = m_black;
        if (m_patternRows)
            black += float(m_color.cblack[6 + (unsigned(row) % m_patternRows) * m_patternColumns
                                           + unsigned(column) % m_patternColumns]);
        const ushort v = m_raw[std::ptrdiff_t(row + m_sizes.top_margin) * m_pitch + column + m_sizes.left_margin];
        return std::max(float(v) - black, 0.0f) * m_scale;
    }

    const libraw_image_sizes_t &m_sizes;
    const libraw_colordata_t &m_color;
    const ushort *m_raw;
    std::ptrdiff_t m_pitch;
    bool m_half;
    unsigned m_patternRows = 0;
    unsigned m_patternColumns = 0;
    float m_black = 0;
    float m_scale = 0;
};

} // namespace

int flipToOrientation(int flip)
{
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

namespace {

pk::image::ImageBuffer makeBuffer(int width, int height)
{
    try {
        return pk::image::ImageBuffer(width, height);
    } catch (const std::bad_alloc &) {
        return pk::image::ImageBuffer();
    }
}

// The rest of a decode of a one-colour raw after unpacking: grey levels from
// the raw samples, flipped into the output buffer (the early one when its
// size fits).
DecodedImage &convertMonochrome(const libraw_data_t &data, bool half, int flip,
                                std::future<pk::image::ImageBuffer> &early, const DecodeOptions &options,
                                DecodedImage &result)
{
    const MonochromeSource source(data, half);
    if (source.width < 1 || source.height < 1) {
        result.error = ImageIoText::tr("The raw file cannot be decoded: no image data.");
        return result;
    }
    const bool transposed = flip & 4;
    const int outWidth = transposed ? source.height : source.width;
    const int outHeight = transposed ? source.width : source.height;
    pk::image::ImageBuffer buffer = early.get();
    if (buffer.size() != QSize(outWidth, outHeight)) {
        buffer = pk::image::ImageBuffer();
        buffer = makeBuffer(outWidth, outHeight);
    }
    if (buffer.isNull()) {
        result.error = ImageIoText::tr("Not enough memory to decode the raw file.");
        return result;
    }
    float *out = buffer.data();
    const int width = source.width;
    const pk::image::CancelFlag cancel = options.cancel;
    pk::image::parallelForRows(outHeight, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            const SourceWalk walk = walkOf(y, flip, source.width, source.height, width);
            int row = int(walk.index / width);
            int column = int(walk.index % width);
            const int rowStep = transposed ? int(walk.step / width) : 0;
            const int columnStep = transposed ? 0 : int(walk.step);
            float *dst = out + std::ptrdiff_t(y) * outWidth * 3;
            for (int x = 0; x < outWidth; ++x, row += rowStep, column += columnStep, dst += 3)
                dst[0] = dst[1] = dst[2] = source.at(row, column);
        }
    });
    if (checkCancelled(options, result))
        return result;
    const QSize full(data.sizes.width, data.sizes.height);
    result.scale = double(source.width) / double(full.width());
    result.fullSize = transposed ? full.transposed() : full;
    result.image = buffer;
    return result;
}

// LibRaw's processing first copies the unpacked samples into a buffer of
// four 16-bit values a pixel (192 MB for 24 MP). Left to itself it takes
// that buffer zeroed from the C library, on ordinary pages, and faulting in
// a fresh block page by page costs more than the copy. When the buffer is
// already there, LibRaw resizes it in place and clears it, so it is made
// here, a little larger than needed (the resize then only trims it), and
// advised onto huge pages before anything touches it. It comes from malloc,
// as LibRaw's own would, and LibRaw frees it as its own. Only mosaic
// sensors get it: their copy is the one measured to keep the block.
void giveProcessedImageBlock(libraw_data_t &data, const QSize &processed)
{
    if (data.image || !data.idata.filters || processed.isEmpty())
        return;
    const std::size_t bytes = std::size_t(processed.width()) * std::size_t(processed.height()) * sizeof(*data.image);
    if (bytes < pk::platform::kHugePageSize)
        return;
    constexpr std::size_t kSlack = 64 * 1024;
    void *block = std::malloc(bytes + kSlack);
    if (!block)
        return;
    pk::platform::adviseHugePages(block, bytes + kSlack);
    data.image = static_cast<ushort(*)[4]>(block);
}

// The scale and full size of a decode whose processed image is iwidth x
// iheight: LibRaw's half size halves mosaic sensors only, so a processed
// image that is not about half the sensor is taken as the full size.
void setRawScale(DecodedImage &result, bool half, const libraw_image_sizes_t &sizes, int iwidth, int iheight,
                 bool transposed)
{
    QSize full(iwidth, iheight);
    if (half) {
        full = QSize(sizes.width, sizes.height);
        if (std::abs(sizes.width - 2 * iwidth) > 2 || std::abs(sizes.height - 2 * iheight) > 2)
            full = QSize(2 * iwidth, 2 * iheight);
    }
    result.scale = full.width() < 1 ? 1.0 : double(iwidth) / double(full.width());
    result.fullSize = transposed ? full.transposed() : full;
}

// What options.shrinkTo asks for a decode of size `decoded` with the facts
// in result, when that is smaller both ways; invalid otherwise.
QSize rawShrinkSize(const DecodeOptions &options, const QSize &decoded, const DecodedImage &result)
{
    if (!options.shrinkTo)
        return QSize();
    const QSize size = options.shrinkTo(decoded, result.facts());
    if (size.width() < 1 || size.height() < 1 || size.width() >= decoded.width() || size.height() >= decoded.height())
        return QSize();
    return size;
}

} // namespace

int rawDecodeThreads(int running, int cores)
{
    const int all = std::max(1, cores);
    if (running <= 1)
        return all;
    // Beside others, a decode takes one thread beyond its even share: its
    // demosaicing waits on memory often enough to leave that thread's core
    // idle otherwise. Past one decode a core, each keeps its one thread.
    const int share = all / running;
    return share < 1 ? 1 : std::min(all, share + 1);
}

int runningRawDecodes()
{
    return g_runningDecodes.load();
}

DecodedImage decodeRaw(const QString &path, const DecodeOptions &options)
{
    DecodedImage result;
    result.raw = true;
    // Before everything the decode allocates, so that the bytes go back only
    // once those are freed.
    GateHold hold(options.memory);
    QFile file;
    qint64 length = 0;
    QString openError;
    if (!openRegularFile(path, file, length, openError)) {
        result.error = cannotOpenMessage(path, openError);
        return result;
    }
    if (length <= 0) {
        result.error = ImageIoText::tr("%1 is empty.").arg(path);
        return result;
    }

    const SharedOpenMpThreads threads;
    ProgressContext progress{options.cancel, &threads};
    // LibRaw reads the file as it goes; the stream outlives it.
    FileStream stream(file.handle(), length);
    auto raw = std::make_unique<LibRaw>(0);
    raw->set_progress_handler(progressHandler, &progress);
    stream.adviseUnpackedSamples(&raw->imgdata);
    if (checkCancelled(options, result))
        return result;
    if (failed(raw->open_datastream(&stream), result))
        return result;

    libraw_data_t &data = raw->imgdata;
    const libraw_image_sizes_t &sizes = data.sizes;
    if (exceedsPixelCap(sizes.width, sizes.height) || exceedsPixelCap(sizes.raw_width, sizes.raw_height)) {
        result.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
        return result;
    }

    libraw_output_params_t &params = data.params;
    params.use_camera_wb = 1;
    params.use_auto_wb = 0;
    params.highlight = 1;
    params.output_color = 0;
    params.output_bps = 16;
    params.gamm[0] = 1.0;
    params.gamm[1] = 1.0;
    params.adjust_maximum_thr = 0.0f;
    params.no_auto_bright = 1;

    QSize target = options.targetSize;
    // Only sensors that half size halves are given a bound from their size:
    // the reduced decode's full size is then the size the bound came from.
    if (options.targetSizeFor && (data.idata.filters || data.idata.colors == 1)) {
        const bool turned = options.applyOrientation && (sizes.flip & 4);
        const QSize full(turned ? sizes.height : sizes.width, turned ? sizes.width : sizes.height);
        target = options.targetSizeFor(full);
    }
    if (target.isValid() && options.applyOrientation && (sizes.flip & 4))
        target.transpose();
    // The photo fitted into the bound (its aspect kept) is what the decode
    // must cover, not the bound itself: a 6000 x 4000 raw asked for within
    // 2560 x 2560 needs 2560 x 1706, which half size (3000 x 2000) covers.
    if (target.isValid() && !target.isEmpty() && sizes.width > 0 && sizes.height > 0)
        target = QSize(sizes.width, sizes.height).scaled(target, Qt::KeepAspectRatio);
    const bool half = target.isValid() && !target.isEmpty() && (sizes.width + 1) / 2 >= target.width()
        && (sizes.height + 1) / 2 >= target.height();
    if (half)
        params.half_size = 1;

    // Creating the output buffer touches every page of it, which costs far
    // more than the conversion itself; it runs on a helper thread while
    // LibRaw unpacks and processes on this one. LibRaw's half size halves
    // mosaic sensors only (rounding up); a camera whose processing gives
    // another size gets a new buffer below.
    const int flip = options.applyOrientation ? sizes.flip : 0;
    const bool transposed = flip & 4;
    const bool monochrome = data.idata.colors == 1;
    const int shrink = half && (data.idata.filters || monochrome) ? 1 : 0;
    const QSize processed((sizes.width + shrink) >> shrink, (sizes.height + shrink) >> shrink);
    // LibRaw's unpacked samples (one a pixel for mosaic and one-colour
    // sensors, four otherwise), its processed image (four a pixel) and the
    // working buffer (three floats a pixel).
    const qint64 rawSamples = qint64(sizes.raw_width) * sizes.raw_height * (data.idata.filters || monochrome ? 1 : 4);
    const qint64 outPixels = qint64(processed.width()) * processed.height();
    const qint64 working = rawSamples * 2 + outPixels * (monochrome ? 12 : 20);
    if (exceedsAvailableMemory(working)) {
        result.error = ImageIoText::tr("Not enough memory to decode %1.").arg(path);
        return result;
    }
    if (!hold.take(working)) {
        result.error = ImageIoText::tr("Cancelled.");
        return result;
    }
    const QSize planned = transposed ? processed.transposed() : processed;
    std::future<pk::image::ImageBuffer> early;
    const auto makeEarly = [&early, planned] {
        early = std::async(std::launch::async, makeBuffer, planned.width(), planned.height());
    };
    // A decode to be shrunk never needs the full-size buffer; whether it is
    // to be shrunk is known once the as-shot white balance is read.
    if (!options.shrinkTo)
        makeEarly();

    if (checkCancelled(options, result) || failed(raw->unpack(), result))
        return result;
    asShotWhiteBalance(*raw, &result.asShotTemperature, &result.asShotTint);
    if (options.shrinkTo) {
        setRawScale(result, half, sizes, processed.width(), processed.height(), transposed);
        if (monochrome || !rawShrinkSize(options, planned, result).isValid())
            makeEarly();
    }
    if (monochrome && data.rawdata.raw_image)
        return convertMonochrome(data, half, flip, early, options, result);
    giveProcessedImageBlock(data, processed);
    if (checkCancelled(options, result) || failed(raw->dcraw_process(), result)
        || checkCancelled(options, result))
        return result;

    const int iwidth = sizes.iwidth;
    const int iheight = sizes.iheight;
    if (!data.image || iwidth <= 0 || iheight <= 0 || data.idata.colors < 1) {
        result.error = ImageIoText::tr("The raw file cannot be decoded: no image data.");
        return result;
    }

    const Conversion conversion = buildConversion(data);
    const int outWidth = transposed ? iheight : iwidth;
    const int outHeight = transposed ? iwidth : iheight;
    const QSize decoded(outWidth, outHeight);
    setRawScale(result, half, sizes, iwidth, iheight, transposed);
    const QSize shrunk = rawShrinkSize(options, decoded, result);

    // Output row y walks the source along a straight line: its first pixel
    // and the step from one output column to the next follow from the flip.
    const ushort(*image)[4] = data.image;
    const std::ptrdiff_t stride = iwidth;
    const pk::image::CancelFlag cancel = options.cancel;
    pk::image::ImageBuffer buffer;
    if (shrunk.isValid()) {
        // Converted band by band straight into the shrink: the full-size
        // working image is never made.
        buffer = pk::image::ImageBuffer::shrunkFromRows(decoded, shrunk, [&](int first, int count) {
            if (pk::image::isCancelled(cancel))
                return pk::image::ImageBuffer();
            pk::image::ImageBuffer band = makeBuffer(outWidth, count);
            if (band.isNull())
                return band;
            float *const out = band.data();
            for (int y = 0; y < count; ++y)
                convertRawRow(conversion, image, walkOf(first + y, flip, iwidth, iheight, stride), outWidth,
                              out + std::ptrdiff_t(y) * outWidth * 3);
            return band;
        });
        if (checkCancelled(options, result))
            return result;
        result.shrunkFrom = decoded;
    } else {
        if (early.valid())
            buffer = early.get();
        if (buffer.size() != decoded) {
            buffer = pk::image::ImageBuffer();
            buffer = makeBuffer(outWidth, outHeight);
        }
        if (!buffer.isNull()) {
            float *const out = buffer.data();
            pk::image::parallelForRows(outHeight, [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    if (pk::image::isCancelled(cancel))
                        return;
                    convertRawRow(conversion, image, walkOf(y, flip, iwidth, iheight, stride), outWidth,
                                  out + std::ptrdiff_t(y) * outWidth * 3);
                }
            });
            if (checkCancelled(options, result))
                return result;
        }
    }
    if (buffer.isNull()) {
        result.error = ImageIoText::tr("Not enough memory to decode the raw file.");
        return result;
    }
    result.image = buffer;
    return result;
}

QImage rawThumbnail(const char *data, qint64 size)
{
    return rawThumbnail(data, size, nullptr, QSize());
}

QImage rawThumbnail(const char *data, qint64 size, const ByteLoader *loader, const QSize &bound)
{
    if (!data || size < 1)
        return QImage();
    OneOpenMpThread oneThread;
    ByteStream stream(data, size, loader);
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
        return QImage();
    // This LibRaw offers one thumbnail per file.
    if (raw->unpack_thumb() != LIBRAW_SUCCESS)
        return QImage();
    const libraw_thumbnail_t &thumb = raw->imgdata.thumbnail;
    if (!thumb.thumb)
        return QImage();
    QImage image;
    int orientation = 0;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
        const QByteArray jpeg = QByteArray::fromRawData(thumb.thumb, qsizetype(thumb.tlength));
        orientation = jpegExifOrientation(jpeg);
        if (orientation <= 1)
            orientation = flipToOrientation(raw->imgdata.sizes.flip);
        QSize storedBound = bound;
        if (storedBound.isValid() && orientation >= 5 && orientation <= 8)
            storedBound.transpose();
        image = decodeEmbeddedJpeg(jpeg, storedBound);
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        const qint64 needed = qint64(thumb.twidth) * thumb.theight * 3;
        if (thumb.tcolors == 3 && thumb.twidth > 0 && thumb.theight > 0 && qint64(thumb.tlength) >= needed)
            image = QImage(reinterpret_cast<const uchar *>(thumb.thumb), thumb.twidth, thumb.theight,
                           qsizetype(thumb.twidth) * 3, QImage::Format_RGB888)
                        .copy();
    }
    if (image.isNull())
        return QImage();
    if (orientation <= 1)
        orientation = flipToOrientation(raw->imgdata.sizes.flip);
    return orientedImage(image, orientation);
}

bool readRawMetadata(const char *data, qint64 size, ImageMetadata &record)
{
    return readRawMetadata(data, size, nullptr, record);
}

bool readRawMetadata(const char *data, qint64 size, const ByteLoader *loader, ImageMetadata &record)
{
    if (!data || size <= 0)
        return false;
    ByteStream stream(data, size, loader);
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
        return false;
    raw->adjust_sizes_info_only();
    const libraw_data_t &d = raw->imgdata;
    const libraw_image_sizes_t &sizes = d.sizes;
    if (sizes.iwidth != 0 && sizes.iheight != 0) {
        const bool swapped = sizes.flip & 4;
        record.width = swapped ? sizes.iheight : sizes.iwidth;
        record.height = swapped ? sizes.iwidth : sizes.iheight;
    }
    record.orientation = flipToOrientation(sizes.flip);

    auto fill = [](QString &field, const QString &value) {
        if (field.isEmpty())
            field = value;
    };
    fill(record.make, text(d.idata.make, sizeof d.idata.make));
    fill(record.model, text(d.idata.model, sizeof d.idata.model));
    fill(record.lens, text(d.lens.Lens, sizeof d.lens.Lens));
    fill(record.lens, text(d.lens.makernotes.Lens, sizeof d.lens.makernotes.Lens));
    fill(record.serialNumber, text(d.shootinginfo.BodySerial, sizeof d.shootinginfo.BodySerial));
    fill(record.creator, text(d.other.artist, sizeof d.other.artist));
    fill(record.description, text(d.other.desc, sizeof d.other.desc));

    auto fillNumber = [](double &field, double value) {
        if (!(field > 0) && value > 0)
            field = value;
    };
    fillNumber(record.iso, d.other.iso_speed);
    fillNumber(record.exposureTime, d.other.shutter);
    fillNumber(record.fNumber, d.other.aperture);
    fillNumber(record.focalLength, d.other.focal_len);
    if (!(record.focalLength35 > 0) && d.lens.FocalLengthIn35mmFormat != 0)
        record.focalLength35 = d.lens.FocalLengthIn35mmFormat;
    if (!record.captureTime.isValid() && d.other.timestamp > 0)
        record.captureTime = QDateTime::fromSecsSinceEpoch(qint64(d.other.timestamp));

    const libraw_gps_info_t &gps = d.other.parsed_gps;
    if (!record.hasGps && gps.gpsparsed && (gps.latref == 'N' || gps.latref == 'S')
        && (gps.longref == 'E' || gps.longref == 'W')) {
        const double latitude = double(gps.latitude[0]) + gps.latitude[1] / 60.0 + gps.latitude[2] / 3600.0;
        const double longitude = double(gps.longitude[0]) + gps.longitude[1] / 60.0 + gps.longitude[2] / 3600.0;
        if (std::isfinite(latitude) && std::isfinite(longitude) && latitude >= 0 && latitude <= 90
            && longitude >= 0 && longitude <= 180) {
            record.hasGps = true;
            record.latitude = gps.latref == 'S' ? -latitude : latitude;
            record.longitude = gps.longref == 'W' ? -longitude : longitude;
            const double altitude = std::isfinite(gps.altitude) ? double(gps.altitude) : 0.0;
            record.altitude = gps.altref == 1 ? -altitude : altitude;
        }
    }
    return true;
}

} // namespace pk::imageio::detail
