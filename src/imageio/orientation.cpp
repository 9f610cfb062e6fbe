// EXIF orientations applied to QImage values (through Qt's transforms) and to
// ImageBuffer values (an index remap, rows filled in parallel).
#include "imageio/orientation.h"

#include "image/parallelrows.h"

#include <QImage>
#include <QTransform>

#include <new>

namespace pk::imageio::detail {

using pk::image::ImageBuffer;

QImage orientedImage(const QImage &image, int orientation)
{
    if (image.isNull())
        return image;
    const auto rotated = [&](qreal angle) {
        return image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
    };
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return rotated(90).mirrored(true, false);
    case 6:
        return rotated(90);
    case 7:
        return rotated(90).mirrored(false, true);
    case 8:
        return rotated(270);
    default:
        return image.copy();
    }
}

ImageBuffer orientedBuffer(const ImageBuffer &buffer, int orientation)
{
    if (buffer.isNull() || orientation < 2 || orientation > 8)
        return buffer;
    const int W = buffer.width();
    const int H = buffer.height();
    const bool swap = orientation >= 5;
    const int outW = swap ? H : W;
    const int outH = swap ? W : H;
    ImageBuffer out;
    try {
        out = ImageBuffer(outW, outH);
    } catch (const std::bad_alloc &) {
        return ImageBuffer();
    }
    float *const dst = out.data();
    const float *const src = buffer.constData();
    const std::ptrdiff_t srcStride = std::ptrdiff_t(W) * 3;
    const std::ptrdiff_t dstStride = std::ptrdiff_t(outW) * 3;

    // Output (row i, column j) reads source (row sr, column sc) with
    // sr = rowBase + rowStepI * i + rowStepJ * j and likewise for sc.
    int rowBase = 0, rowI = 0, rowJ = 0, colBase = 0, colI = 0, colJ = 0;
    switch (orientation) {
    case 2: rowI = 1; colBase = W - 1; colJ = -1; break;
    case 3: rowBase = H - 1; rowI = -1; colBase = W - 1; colJ = -1; break;
    case 4: rowBase = H - 1; rowI = -1; colJ = 1; break;
    case 5: rowJ = 1; colI = 1; break;
    case 6: rowBase = H - 1; rowJ = -1; colI = 1; break;
    case 7: rowBase = H - 1; rowJ = -1; colBase = W - 1; colI = -1; break;
    case 8: rowJ = 1; colBase = W - 1; colI = -1; break;
    default: break;
    }
    // Offset of output (i, j) in the source, in floats, as a linear function.
    const std::ptrdiff_t stepJ = rowJ * srcStride + std::ptrdiff_t(colJ) * 3;
    pk::image::parallelForRows(outH, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::ptrdiff_t rowStart = std::ptrdiff_t(rowBase + rowI * i) * srcStride
                                            + std::ptrdiff_t(colBase + colI * i) * 3;
            const float *s = src + rowStart;
            float *o = dst + std::ptrdiff_t(i) * dstStride;
            for (int j = 0; j < outW; ++j, o += 3, s += stepJ) {
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
            }
        }
    });
    return out;
}

} // namespace pk::imageio::detail
