#include "ui/widgets/boxshrink.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pk::ui {

namespace {

// The source pixels one output index takes along an axis: one or two.
struct Taps
{
    std::array<int, 2> at{};
    int count = 0;
};

std::vector<Taps> axisTaps(int from, int to)
{
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const int begin = int(std::int64_t(i) * from / to);
        const int end = int(std::int64_t(i + 1) * from / to);
        const int length = end - begin;
        Taps &t = taps[std::size_t(i)];
        if (length <= 1)
            t = {{begin, begin}, 1};
        else if (length == 2)
            t = {{begin, begin + 1}, 2};
        else
            t = {{begin + length / 4, begin + (3 * length) / 4}, 2};
    }
    return taps;
}

} // namespace

QImage boxShrink(const QImage &image, const QSize &size)
{
    if (image.isNull())
        return image;
    if (size.isEmpty() || size.width() > image.width() || size.height() > image.height()
        || size == image.size())
        return image.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const bool opaque = !image.hasAlphaChannel();
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    QImage out(size, format);
    if (out.isNull())
        return out;

    const std::vector<Taps> xs = axisTaps(source.width(), size.width());
    const std::vector<Taps> ys = axisTaps(source.height(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        const Taps &ty = ys[std::size_t(y)];
        const auto *rows0 = reinterpret_cast<const QRgb *>(source.constScanLine(ty.at[0]));
        const auto *rows1 = reinterpret_cast<const QRgb *>(source.constScanLine(ty.at[1]));
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const Taps &tx = xs[std::size_t(x)];
            // The four taken pixels (repeats where an axis takes one), each
            // channel summed in its own 16-bit lane of a 64-bit word.
            const QRgb p[4] = {rows0[tx.at[0]], rows0[tx.at[1]], rows1[tx.at[0]], rows1[tx.at[1]]};
            std::uint64_t sum = 0;
            for (const QRgb q : p)
                sum += (std::uint64_t(q & 0xff00ff00u) << 24) | (q & 0x00ff00ffu);
            // Every pixel counts four times over the repeats, so the mean is
            // a quarter of the sum, rounded.
            sum += 0x0002000200020002ull;
            const QRgb rb = QRgb((sum >> 2) & 0x00ff00ffu);
            const QRgb ag = QRgb((sum >> 26) & 0xff00ff00u);
            target[x] = opaque ? (0xff000000u | ((ag | rb) & 0x00ffffffu)) : (ag | rb);
        }
    }
    return out;
}

} // namespace pk::ui
