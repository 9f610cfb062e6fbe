// The four-channel histogram that renders carry to the histogram displays.
#pragma once

#include <QtGlobal>

#include <array>

class QImage;

namespace pk::image {

// Red, green, blue and luma counts of 256 bins each of an 8-bit rendering,
// and the number of pixels counted. A plain value.
struct Histogram
{
    std::array<quint32, 256> red{};
    std::array<quint32, 256> green{};
    std::array<quint32, 256> blue{};
    std::array<quint32, 256> luma{};
    qint64 count = 0;
};

// The histogram of image (any format, converted to 8-bit RGB first); all
// zero for a null image. Runs on the calling thread.
Histogram histogram(const QImage &image);

} // namespace pk::image
