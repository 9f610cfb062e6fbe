// The shared float RGB buffer: reference counting, copy on write, the 8- and
// 16-bit conversions and the separable resampler. Every pixel loop runs on
// rows through parallelForRows, with tables and row pointers fetched before
// the rows start (QImage::scanLine may detach, so it is never called inside).
#include "image/imagebuffer.h"

#include "image/areashrink.h"
#include "image/bilinear.h"
#include "image/parallelrows.h"
#include "image/rgb32image.h"
#include "image/srgb.h"
#include "image/srgbrow.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pk::image {

namespace {

using Data = ImageBuffer::Data;

std::size_t valueCount(int width, int height)
{
    return std::size_t(width) * std::size_t(height) * 3;
}

using Taps = detail::ShrinkTaps;
using detail::shrinkTaps;

// Centre-aligned linear interpolation positions for enlarging (s <= 1).
struct Lerp
{
    std::vector<int> i0;
    std::vector<int> i1;
    std::vector<float> f;
};

Lerp lerpTaps(int count, int n, double s)
{
    Lerp l;
    l.i0.resize(std::size_t(n));
    l.i1.resize(std::size_t(n));
    l.f.resize(std::size_t(n));
    for (int j = 0; j < n; ++j) {
        const double x = std::clamp((j + 0.5) * s - 0.5, 0.0, double(count - 1));
        const int i0 = int(x);
        l.i0[std::size_t(j)] = i0;
        l.i1[std::size_t(j)] = std::min(count - 1, i0 + 1);
        l.f[std::size_t(j)] = float(x - i0);
    }
    return l;
}

// The whole-image resampler, which renders use, runs the widest kernels the
// processor has; they do the portable kernels' double operations in the
// same order, so every render's pixels are the same on every processor.
// inputCount: the pixels in row, which the vector kernels never read past.
inline void shrinkRow(const Taps &taps, int n, int inputCount, const float *row, float *o)
{
    detail::shrinkKernels().shrinkRow(taps, n, inputCount, row, o);
}

inline void accumulateRow(double *acc, const float *row, double weight, std::ptrdiff_t count)
{
    detail::shrinkKernels().accumulateRow(acc, row, weight, count);
}

inline void normaliseRow(const double *acc, double sum, float *out, std::ptrdiff_t count)
{
    detail::shrinkKernels().normaliseRow(acc, sum, out, count);
}

// Horizontal pass: every source row from src (width count) to dst (width n).
void resampleRows(const ImageBuffer &src, ImageBuffer &dst)
{
    const int count = src.width();
    const int n = dst.width();
    const double s = double(count) / double(n);
    float *const out = dst.data();
    const float *const in = src.constData();
    const std::ptrdiff_t inStride = std::ptrdiff_t(count) * 3;
    const std::ptrdiff_t outStride = std::ptrdiff_t(n) * 3;
    if (s > 1.0) {
        const Taps taps = shrinkTaps(count, n, s);
        parallelForRows(src.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                shrinkRow(taps, n, count, in + y * inStride, out + y * outStride);
        });
    } else {
        const Lerp l = lerpTaps(count, n, s);
        parallelForRows(src.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float *row = in + y * inStride;
                float *o = out + y * outStride;
                for (int j = 0; j < n; ++j) {
                    const std::size_t js = std::size_t(j);
                    const float *a = row + std::ptrdiff_t(l.i0[js]) * 3;
                    const float *b = row + std::ptrdiff_t(l.i1[js]) * 3;
                    const float f = l.f[js];
                    for (int c = 0; c < 3; ++c)
                        o[j * 3 + c] = a[c] + (b[c] - a[c]) * f;
                }
            }
        });
    }
}

// Vertical pass from src (height count) to dst (height n), same width. It
// walks whole rows rather than columns, which reads memory in order; every
// value is still summed over its input rows in increasing order, so the
// result equals a column-by-column pass bit for bit.
void resampleColumns(const ImageBuffer &src, ImageBuffer &dst)
{
    const int count = src.height();
    const int n = dst.height();
    const double s = double(count) / double(n);
    const std::ptrdiff_t stride = std::ptrdiff_t(src.width()) * 3;
    float *const out = dst.data();
    const float *const in = src.constData();
    if (s > 1.0) {
        const Taps taps = shrinkTaps(count, n, s);
        parallelForRows(n, [&](int begin, int end) {
            std::vector<double> acc(static_cast<std::size_t>(stride));
            for (int j = begin; j < end; ++j) {
                const std::size_t js = std::size_t(j);
                std::fill(acc.begin(), acc.end(), 0.0);
                const double *w = taps.weights.data() + taps.offset[js];
                for (int k = 0; k < taps.count[js]; ++k)
                    accumulateRow(acc.data(), in + std::ptrdiff_t(taps.first[js] + k) * stride, w[k], stride);
                normaliseRow(acc.data(), taps.sums[js], out + std::ptrdiff_t(j) * stride, stride);
            }
        });
    } else {
        const Lerp l = lerpTaps(count, n, s);
        parallelForRows(n, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                const std::size_t js = std::size_t(j);
                const float *a = in + std::ptrdiff_t(l.i0[js]) * stride;
                const float *b = in + std::ptrdiff_t(l.i1[js]) * stride;
                const float f = l.f[js];
                float *o = out + std::ptrdiff_t(j) * stride;
                for (std::ptrdiff_t i = 0; i < stride; ++i)
                    o[i] = a[i] + (b[i] - a[i]) * f;
            }
        });
    }
}

// Both passes of a shrink in both directions at once. Each output row sums
// the horizontally shrunk copies of its own input rows, made one at a time
// in a row buffer of the worker, so the whole-height intermediate image of
// the two-pass form (four times the result for a 4x shrink) is never
// allocated or faulted in. The shrunk rows and the sums over them are
// computed exactly as in the two passes, so the result is the same bit for
// bit. An input row that two neighbouring output rows share (the last row of
// one span is the first of the next unless the span ends on a whole row) is
// shrunk once and kept for the next output row of the same worker; only the
// first output row of each worker's range shrinks it again.
//
// rowAt(y, scratch) gives input row y of source: a pointer into an image
// held whole, or scratch (scratchValues floats of the worker's own) once it
// has written the row there; null to give up. False when it gave up.
template <typename RowAt>
bool shrinkRowsOnce(const QSize &source, ImageBuffer &dst, const detail::ShrinkKernels &kernels,
                    std::ptrdiff_t scratchValues, const RowAt &rowAt)
{
    const int n = dst.width();
    const int outRows = dst.height();
    const int inputWidth = source.width();
    const Taps across = shrinkTaps(inputWidth, n, double(inputWidth) / double(n));
    const Taps down = shrinkTaps(source.height(), outRows, double(source.height()) / double(outRows));
    const std::ptrdiff_t stride = std::ptrdiff_t(n) * 3;
    float *const out = dst.data();
    std::atomic<bool> failed{false};
    parallelForRows(outRows, [&](int begin, int end) {
        std::vector<float> scratch(static_cast<std::size_t>(scratchValues));
        std::vector<double> acc(static_cast<std::size_t>(stride));
        std::vector<float> fresh(static_cast<std::size_t>(stride));
        std::vector<float> kept(static_cast<std::size_t>(stride));
        int keptRow = -1;
        for (int j = begin; j < end && !failed.load(std::memory_order_relaxed); ++j) {
            const std::size_t js = std::size_t(j);
            std::fill(acc.begin(), acc.end(), 0.0);
            const double *w = down.weights.data() + down.offset[js];
            const int count = down.count[js];
            bool lastFresh = false;
            for (int k = 0; k < count; ++k) {
                const int inputRow = down.first[js] + k;
                const float *h = kept.data();
                lastFresh = inputRow != keptRow;
                if (lastFresh) {
                    const float *const input = rowAt(inputRow, scratch.data());
                    if (!input) {
                        failed.store(true);
                        return;
                    }
                    kernels.shrinkRow(across, n, inputWidth, input, fresh.data());
                    h = fresh.data();
                }
                kernels.accumulateRow(acc.data(), h, w[k], stride);
            }
            // The span's last input row may open the next span.
            if (count > 0 && lastFresh) {
                kept.swap(fresh);
                keptRow = down.first[js] + count - 1;
            }
            kernels.normaliseRow(acc.data(), down.sums[js], out + std::ptrdiff_t(j) * stride, stride);
        }
    });
    return !failed.load();
}

// The whole-image shrink in both directions, with the widest kernels.
void shrinkBoth(const ImageBuffer &src, ImageBuffer &dst)
{
    const std::ptrdiff_t inStride = std::ptrdiff_t(src.width()) * 3;
    const float *const in = src.constData();
    shrinkRowsOnce(src.size(), dst, detail::shrinkKernels(), 0,
                   [in, inStride](int y, float *) { return in + std::ptrdiff_t(y) * inStride; });
}

// The output rows of one band of shrunkFromRows: as many as keep the band's
// input rows below the pixel allocator's large blocks, at least one. A
// band's buffer is then ordinary heap memory that the next band reuses warm;
// a large block would be another size for the block pool among the render's
// planes, and would keep coming back from the kernel freshly zeroed.
int shrinkBandRows(int sourceWidth, double rowsPerOutput)
{
    const double rowBytes = double(sourceWidth) * 3.0 * sizeof(float);
    const double inputRows = std::floor(double(kLargeBlockBytes - 1) / rowBytes);
    // A band of n outputs reads at most n * rowsPerOutput + 2 rows.
    return std::max(1, int(std::floor((inputRows - 2.0) / rowsPerOutput)));
}

// shrinkBoth over an image given band by band: each worker asks for the
// input rows of a few output rows at a time and sums them exactly as
// shrinkBoth sums the rows of the whole image, so the result is the same
// bit for bit. False when a band could not be had.
bool shrinkBands(const QSize &source, ImageBuffer &dst, const ImageBuffer::RowSource &rows)
{
    const int n = dst.width();
    const int outRows = dst.height();
    const Taps across = shrinkTaps(source.width(), n, double(source.width()) / double(n));
    const Taps down = shrinkTaps(source.height(), outRows, double(source.height()) / double(outRows));
    const std::ptrdiff_t inStride = std::ptrdiff_t(source.width()) * 3;
    const std::ptrdiff_t stride = std::ptrdiff_t(n) * 3;
    float *const out = dst.data();
    const int bandRows = shrinkBandRows(source.width(), double(source.height()) / double(outRows));
    std::atomic<bool> failed{false};
    parallelForRows(outRows, [&](int begin, int end) {
        std::vector<double> acc(static_cast<std::size_t>(stride));
        std::vector<float> h(static_cast<std::size_t>(stride));
        for (int b = begin; b < end && !failed.load(std::memory_order_relaxed); b += bandRows) {
            const int bandEnd = std::min(end, b + bandRows);
            // The input rows under output rows b .. bandEnd - 1.
            int first = source.height();
            int last = 0;
            for (int j = b; j < bandEnd; ++j) {
                const std::size_t js = std::size_t(j);
                if (down.count[js] > 0) {
                    first = std::min(first, down.first[js]);
                    last = std::max(last, down.first[js] + down.count[js]);
                }
            }
            ImageBuffer band;
            if (last > first) {
                band = rows(first, last - first);
                if (band.width() != source.width() || band.height() != last - first) {
                    failed.store(true);
                    return;
                }
            }
            const float *const in = band.constData();
            for (int j = b; j < bandEnd; ++j) {
                const std::size_t js = std::size_t(j);
                std::fill(acc.begin(), acc.end(), 0.0);
                const double *w = down.weights.data() + down.offset[js];
                for (int k = 0; k < down.count[js]; ++k) {
                    shrinkRow(across, n, source.width(), in + std::ptrdiff_t(down.first[js] + k - first) * inStride,
                              h.data());
                    accumulateRow(acc.data(), h.data(), w[k], stride);
                }
                normaliseRow(acc.data(), down.sums[js], out + std::ptrdiff_t(j) * stride, stride);
            }
        }
    });
    return !failed.load();
}

// shrinkBoth over an image given row by row, with the widest kernels the
// processor has (they give the portable kernels' bits). False when
// a row could not be had.
bool shrinkEachRow(const QSize &source, ImageBuffer &dst, const ImageBuffer::RowWriter &rows)
{
    return shrinkRowsOnce(source, dst, detail::shrinkKernels(), std::ptrdiff_t(source.width()) * 3,
                          [&rows](int y, float *scratch) -> const float * {
                              return rows(y, scratch) ? scratch : nullptr;
                          });
}

// The pixel block behind an image made by newImage, freed by QImage's cleanup
// hook when the last copy of that image goes away.
struct ImageBlock
{
    uchar *data = nullptr;
    std::size_t bytes = 0;
    bool *released = nullptr; // set while the constructor may still fail
};

void releaseImageBlock(void *info)
{
    auto *block = static_cast<ImageBlock *>(info);
    PixelAllocator<uchar>().deallocate(block->data, block->bytes);
    if (block->released)
        *block->released = true;
    delete block;
}

// An uninitialised image whose pixels come from the pixel allocator, so a
// large one lies on huge pages: QImage's own allocation is faulted in 4 KiB
// at a time, which costs more than filling it. Rows are padded to 32 bits as
// QImage pads its own. A null image when the size is invalid.
QImage newImage(int width, int height, QImage::Format format, int bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const qsizetype bytesPerLine = (qsizetype(width) * bitsPerPixel + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    auto *block = new ImageBlock;
    block->bytes = bytes;
    try {
        block->data = PixelAllocator<uchar>().allocate(bytes);
    } catch (const std::bad_alloc &) {
        delete block;
        return QImage();
    }
    bool released = false;
    block->released = &released;
    QImage image(block->data, width, height, bytesPerLine, format, releaseImageBlock, block);
    if (image.isNull()) {
        // Qt refused the block; free it unless its hook already did.
        if (!released)
            releaseImageBlock(block);
        return QImage();
    }
    block->released = nullptr;
    return image;
}

} // namespace

ImageBuffer::ImageBuffer()
    : d(new Data)
{
}

ImageBuffer::ImageBuffer(int width, int height)
{
    auto data = std::make_unique<Data>();
    if (width > 0 && height > 0) {
        data->pixels.resize(valueCount(width, height));
        data->width = width;
        data->height = height;
        float *const p = data->pixels.data();
        const std::size_t rowValues = std::size_t(width) * 3;
        parallelForRows(height, [&](int begin, int end) {
            std::fill(p + std::size_t(begin) * rowValues, p + std::size_t(end) * rowValues, 0.0f);
        });
    }
    d = data.release();
}

ImageBuffer ImageBuffer::unfilled(int width, int height)
{
    ImageBuffer buffer;
    if (width > 0 && height > 0) {
        // The allocator leaves new floats uninitialised.
        buffer.d->pixels.resize(valueCount(width, height));
        buffer.d->width = width;
        buffer.d->height = height;
    }
    return buffer;
}

ImageBuffer::ImageBuffer(const ImageBuffer &other) noexcept
    : d(other.d)
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

ImageBuffer::ImageBuffer(ImageBuffer &&other) noexcept
    : d(other.d)
{
    other.d = nullptr;
}

ImageBuffer &ImageBuffer::operator=(const ImageBuffer &other) noexcept
{
    if (other.d == d)
        return *this;
    if (other.d)
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
    release();
    d = other.d;
    return *this;
}

ImageBuffer &ImageBuffer::operator=(ImageBuffer &&other) noexcept
{
    if (this == &other)
        return *this;
    release();
    d = other.d;
    other.d = nullptr;
    return *this;
}

ImageBuffer::~ImageBuffer()
{
    release();
}

void ImageBuffer::release() noexcept
{
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete d;
    d = nullptr;
}

ImageBuffer::Data *ImageBuffer::detach()
{
    if (!d || d->ref.load(std::memory_order_acquire) == 1)
        return d;
    auto copy = std::make_unique<Data>();
    copy->width = d->width;
    copy->height = d->height;
    copy->pixels.resize(d->pixels.size());
    if (d->width > 0 && d->height > 0) {
        float *const dst = copy->pixels.data();
        const float *const src = d->pixels.data();
        const std::size_t rowValues = std::size_t(d->width) * 3;
        parallelForRows(d->height, [&](int begin, int end) {
            std::memcpy(dst + std::size_t(begin) * rowValues, src + std::size_t(begin) * rowValues,
                        std::size_t(end - begin) * rowValues * sizeof(float));
        });
    }
    release();
    d = copy.release();
    return d;
}

float *ImageBuffer::data()
{
    Data *data = detach();
    return data ? data->pixels.data() : nullptr;
}

float *ImageBuffer::row(int y)
{
    return data() + std::ptrdiff_t(y) * std::ptrdiff_t(width()) * 3;
}

ImageBuffer ImageBuffer::copy(const QRect &area) const
{
    const QRect r = area.intersected(rect());
    if (r.isEmpty())
        return ImageBuffer();
    // Every value is copied over, so the buffer is not zeroed first; the rows
    // are spread over the pool because a region's part of a full-size photo
    // is tens of megabytes, whose pages one thread would fault in alone.
    ImageBuffer out = unfilled(r.width(), r.height());
    float *dst = out.data();
    const std::size_t runValues = std::size_t(r.width()) * 3;
    parallelForRows(r.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float *src = constRow(r.y() + y) + std::ptrdiff_t(r.x()) * 3;
            std::memcpy(dst + std::ptrdiff_t(y) * std::ptrdiff_t(runValues), src, runValues * sizeof(float));
        }
    });
    return out;
}

std::array<float, 3> ImageBuffer::sample(double x, double y) const
{
    if (isNull())
        return {0.0f, 0.0f, 0.0f};
    return bilinearAt(constData(), d->width, d->height, x, y);
}

ImageBuffer ImageBuffer::scaled(int w, int h) const
{
    if (isNull() || w < 1 || h < 1)
        return ImageBuffer();
    if (w == width() && h == height())
        return *this;
    if (w < width() && h < height()) {
        ImageBuffer result = unfilled(w, h);
        shrinkBoth(*this, result);
        return result;
    }
    ImageBuffer horizontal = unfilled(w, height());
    resampleRows(*this, horizontal);
    ImageBuffer result = unfilled(w, h);
    resampleColumns(horizontal, result);
    return result;
}

ImageBuffer ImageBuffer::shrunkFromRows(const QSize &sourceSize, const QSize &size, const RowSource &rows)
{
    if (size.width() < 1 || size.height() < 1 || size.width() >= sourceSize.width()
        || size.height() >= sourceSize.height() || !rows)
        return ImageBuffer();
    ImageBuffer result = unfilled(size.width(), size.height());
    if (!shrinkBands(sourceSize, result, rows))
        return ImageBuffer();
    return result;
}

ImageBuffer ImageBuffer::shrunkFromEachRow(const QSize &sourceSize, const QSize &size, const RowWriter &rows)
{
    if (size.width() < 1 || size.height() < 1 || size.width() >= sourceSize.width()
        || size.height() >= sourceSize.height() || !rows)
        return ImageBuffer();
    ImageBuffer result = unfilled(size.width(), size.height());
    if (!shrinkEachRow(sourceSize, result, rows))
        return ImageBuffer();
    return result;
}

ImageBuffer ImageBuffer::scaledToFit(const QSize &bound) const
{
    if (isNull() || !bound.isValid() || bound.isEmpty()
        || (bound.width() >= width() && bound.height() >= height()))
        return *this;
    const QSize s = size().scaled(bound, Qt::KeepAspectRatio);
    return scaled(std::max(1, s.width()), std::max(1, s.height()));
}

ImageBuffer ImageBuffer::fromQImage(const QImage &image)
{
    if (image.isNull())
        return ImageBuffer();
    // Every branch below writes every value.
    ImageBuffer out = unfilled(image.width(), image.height());
    const SrgbTables &tables = srgbTables();
    const int w = out.width();
    float *const dst = out.data();
    const std::ptrdiff_t outStride = std::ptrdiff_t(w) * 3;

    const bool deep = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
    if (deep) {
        const float *const decode = tables.decode16.data();
        if (image.hasAlphaChannel()) {
            // Composite over white: premultiplied value + (65535 - alpha). The
            // premultiplied value never exceeds alpha, so the sum fits.
            const QImage src = image.convertToFormat(QImage::Format_RGBA64_Premultiplied);
            const uchar *const bits = src.constBits();
            const qsizetype bpl = src.bytesPerLine();
            parallelForRows(out.height(), [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    const auto *p = reinterpret_cast<const quint16 *>(bits + y * bpl);
                    float *o = dst + y * outStride;
                    for (int x = 0; x < w; ++x, p += 4, o += 3) {
                        const unsigned white = 65535u - p[3];
                        o[0] = decode[std::min(65535u, p[0] + white)];
                        o[1] = decode[std::min(65535u, p[1] + white)];
                        o[2] = decode[std::min(65535u, p[2] + white)];
                    }
                }
            });
        } else {
            const QImage src = image.convertToFormat(QImage::Format_RGBX64);
            const uchar *const bits = src.constBits();
            const qsizetype bpl = src.bytesPerLine();
            parallelForRows(out.height(), [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    const auto *p = reinterpret_cast<const quint16 *>(bits + y * bpl);
                    float *o = dst + y * outStride;
                    for (int x = 0; x < w; ++x, p += 4, o += 3) {
                        o[0] = decode[p[0]];
                        o[1] = decode[p[1]];
                        o[2] = decode[p[2]];
                    }
                }
            });
        }
        return out;
    }

    const float *const decode = tables.decode8.data();
    if (image.hasAlphaChannel()) {
        const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const uchar *const bits = src.constBits();
        const qsizetype bpl = src.bytesPerLine();
        parallelForRows(out.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const auto *p = reinterpret_cast<const quint32 *>(bits + y * bpl);
                float *o = dst + y * outStride;
                for (int x = 0; x < w; ++x, o += 3) {
                    const quint32 argb = p[x];
                    const unsigned white = 255u - (argb >> 24);
                    o[0] = decode[std::min(255u, ((argb >> 16) & 0xffu) + white)];
                    o[1] = decode[std::min(255u, ((argb >> 8) & 0xffu) + white)];
                    o[2] = decode[std::min(255u, (argb & 0xffu) + white)];
                }
            }
        });
        return out;
    }

    if (image.format() == QImage::Format_RGB32) {
        // Qt's JPEG reader hands colour photos over in this format: read the
        // words directly instead of converting the whole picture to packed
        // bytes first. The top byte is padding.
        const uchar *const bits = image.constBits();
        const qsizetype bpl = image.bytesPerLine();
        parallelForRows(out.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const auto *p = reinterpret_cast<const quint32 *>(bits + y * bpl);
                float *o = dst + y * outStride;
                for (int x = 0; x < w; ++x, o += 3) {
                    const quint32 rgb = p[x];
                    o[0] = decode[(rgb >> 16) & 0xffu];
                    o[1] = decode[(rgb >> 8) & 0xffu];
                    o[2] = decode[rgb & 0xffu];
                }
            }
        });
        return out;
    }

    const QImage src = image.convertToFormat(QImage::Format_RGB888);
    const uchar *const bits = src.constBits();
    const qsizetype bpl = src.bytesPerLine();
    parallelForRows(out.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar *p = bits + y * bpl;
            float *o = dst + y * outStride;
            for (std::ptrdiff_t i = 0; i < outStride; ++i)
                o[i] = decode[p[i]];
        }
    });
    return out;
}

QImage ImageBuffer::toQImage() const
{
    if (isNull())
        return QImage();
    QImage image = newImage(width(), height(), QImage::Format_RGB888, 24);
    if (image.isNull())
        return QImage();
    const SrgbTables *const tables = &srgbTables();
    const detail::EncodeSrgb8Row encodeRow = detail::encodeSrgb8Row();
    uchar *const bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const float *const src = constData();
    const std::ptrdiff_t stride = std::ptrdiff_t(width()) * 3;
    parallelForRows(height(), [=](int begin, int end) {
        for (int y = begin; y < end; ++y)
            encodeRow(src + y * stride, bits + y * bpl, stride, *tables);
    });
    return image;
}

QImage toRgb32Image(const ImageBuffer &buffer)
{
    if (buffer.isNull())
        return QImage();
    QImage image = newImage(buffer.width(), buffer.height(), QImage::Format_RGB32, 32);
    if (image.isNull())
        return QImage();
    const SrgbTables *const tables = &srgbTables();
    uchar *const bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const float *const src = buffer.constData();
    const int w = buffer.width();
    // Copied into locals, like the 24-bit conversion (the pixel stores may
    // alias the closure's int).
    parallelForRows(buffer.height(), [=](int begin, int end) {
        const SrgbTables &t = *tables;
        const int n = w;
        for (int y = begin; y < end; ++y) {
            const float *p = src + std::ptrdiff_t(y) * n * 3;
            auto *o = reinterpret_cast<quint32 *>(bits + y * bpl);
            for (int x = 0; x < n; ++x, p += 3)
                o[x] = 0xff000000u | (quint32(encodeSrgb8(p[0], t)) << 16) | (quint32(encodeSrgb8(p[1], t)) << 8)
                    | quint32(encodeSrgb8(p[2], t));
        }
    });
    return image;
}

QImage ImageBuffer::toQImage16() const
{
    if (isNull())
        return QImage();
    QImage image = newImage(width(), height(), QImage::Format_RGBX64, 64);
    if (image.isNull())
        return QImage();
    const SrgbEncode16Tables &tables = srgbEncode16Tables();
    const float *const threshold = tables.threshold.data();
    const std::uint16_t *const start = tables.start.data();
    uchar *const bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const float *const src = constData();
    const int w = width();
    const std::ptrdiff_t stride = std::ptrdiff_t(w) * 3;
    // Captured by value, like the 8-bit conversion: the stores may alias, so
    // values read through references would be reloaded for every sample.
    parallelForRows(height(), [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float *p = src + y * stride;
            auto *o = reinterpret_cast<quint16 *>(bits + y * bpl);
            for (int x = 0; x < w; ++x, p += 3, o += 4) {
                o[0] = encodeSrgb16(p[0], threshold, start);
                o[1] = encodeSrgb16(p[1], threshold, start);
                o[2] = encodeSrgb16(p[2], threshold, start);
                o[3] = 65535;
            }
        }
    });
    return image;
}

} // namespace pk::image
