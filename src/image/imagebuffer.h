// The pixel container of the pipeline and of image decoding and encoding:
// an implicitly shared image of 32-bit float linear-light RGB values, with
// conversions to and from QImage and an area-averaging resampler.
#pragma once

#include "image/pixelallocator.h"

#include <QRect>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QImage;

namespace pk::image {

// An implicitly shared, copy-on-write image of width x height pixels of three
// floats (red, green, blue), rows top to bottom with no padding. Values are
// linear light in the working space and are never clamped, except when they
// are encoded to 8 or 16 bits.
//
// Copies share one record through an atomic reference count, so buffers may
// be copied and released on any thread. Writers go through data() or row(),
// which detach first: a shared record is never changed under another holder.
// A buffer that is being written must not be read by another thread at the
// same time. Failure and cancellation in the pipeline and the decoders are
// signalled by a null buffer. A moved-from buffer holds no record: it reports
// 0 x 0 and isNull, and may only be assigned to or destroyed.
class ImageBuffer
{
public:
    // The shared record. pixels holds exactly width * height * 3 values.
    struct Data
    {
        std::atomic<int> ref{1};
        int width = 0;
        int height = 0;
        FloatVector pixels;
    };

    // A 0 x 0 buffer.
    ImageBuffer();
    // A buffer of that size with every value 0; 0 x 0 unless both sides are
    // greater than 0. Throws std::bad_alloc when the pixels cannot be held.
    ImageBuffer(int width, int height);
    ImageBuffer(const ImageBuffer &other) noexcept;
    ImageBuffer(ImageBuffer &&other) noexcept;
    ImageBuffer &operator=(const ImageBuffer &other) noexcept;
    ImageBuffer &operator=(ImageBuffer &&other) noexcept;
    ~ImageBuffer();

    // Makes the record private to this buffer (copying it when shared) and
    // returns it.
    Data *detach();

    bool isNull() const { return !d || d->width <= 0 || d->height <= 0; }
    int width() const { return d ? d->width : 0; }
    int height() const { return d ? d->height : 0; }
    QSize size() const { return QSize(width(), height()); }
    QRect rect() const { return QRect(0, 0, width(), height()); }
    qint64 pixelCount() const { return qint64(width()) * qint64(height()); }

    // Writable pointers; both detach first. y must lie in 0..height - 1.
    float *data();
    float *row(int y);
    // Read-only pointers; never detach. y must lie in 0..height - 1.
    const float *constData() const { return d ? d->pixels.data() : nullptr; }
    const float *constRow(int y) const
    {
        return constData() + std::ptrdiff_t(y) * std::ptrdiff_t(d->width) * 3;
    }

    // The part of the image inside rect (clipped to the image); a 0 x 0
    // buffer when nothing of it lies inside.
    ImageBuffer copy(const QRect &rect) const;
    // One bilinear sample at (x, y) in pixel units, pixel centres at +0.5,
    // clamped to the edge; 0, 0, 0 for a null buffer.
    std::array<float, 3> sample(double x, double y) const;
    // The image resampled to exactly width x height: area averaging when
    // shrinking, linear interpolation when enlarging. Shares the source when
    // the size is unchanged; a 0 x 0 buffer for a null source or a side < 1.
    ImageBuffer scaled(int width, int height) const;
    // The image shrunk to fit inside bound, keeping its aspect ratio. Never
    // enlarges: shares the source when it already fits or bound is empty.
    ImageBuffer scaledToFit(const QSize &bound) const;

    // The rows first .. first + count - 1 of an image that is never held
    // whole, as a buffer of its width x count; a null buffer to give up.
    using RowSource = std::function<ImageBuffer(int first, int count)>;
    // scaled(size) of an image of sourceSize given band by band by rows, bit
    // for bit, without the whole image in memory: rows is called from
    // several threads at once, for bands that may share a row. Only for a
    // shrink in both directions: null otherwise, and when rows gives up or
    // gives a band of another size.
    static ImageBuffer shrunkFromRows(const QSize &sourceSize, const QSize &size, const RowSource &rows);

    // Writes row y of an image that is never held whole, its width x 3
    // floats, to out; false to give up.
    using RowWriter = std::function<bool(int y, float *out)>;
    // scaled(size) of an image of sourceSize given one row at a time, bit
    // for bit, like shrunkFromRows but without bands: each worker writes a
    // row into a row of its own and shrinks it across at once, while the
    // row is still in cache, and writes a row that two neighbouring output
    // rows share only once for both. rows is called from several threads at
    // once. Only for a shrink in both directions: null otherwise, and when
    // rows gives up.
    static ImageBuffer shrunkFromEachRow(const QSize &sourceSize, const QSize &size, const RowWriter &rows);

    // A buffer from any image, its values taken as sRGB-encoded; transparent
    // pixels are composited over white. A null image gives a 0 x 0 buffer.
    static ImageBuffer fromQImage(const QImage &image);
    // sRGB-encoded QImage::Format_RGB888; a null QImage for a null buffer.
    QImage toQImage() const;
    // sRGB-encoded QImage::Format_RGBX64; a null QImage for a null buffer.
    QImage toQImage16() const;

private:
    // A buffer of that size whose values are left unset, for the conversions
    // and resamplers here that write every value anyway: zeroing hundreds of
    // megabytes first would cost a whole extra pass over memory. Throws
    // std::bad_alloc like the public constructor.
    static ImageBuffer unfilled(int width, int height);

    void release() noexcept;

    Data *d = nullptr;
};

} // namespace pk::image
