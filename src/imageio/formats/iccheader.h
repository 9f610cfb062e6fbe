// The field of an ICC profile's 128-byte header that is read before the
// profile is handed to Little CMS: its data colour space.
#pragma once

#include "imageio/formats/bytereader.h"

#include <QByteArrayView>

namespace pk::imageio::detail {

// Signatures of the data colour space field.
inline constexpr quint32 kIccRgbSpace = 0x52474220;  // "RGB "
inline constexpr quint32 kIccGreySpace = 0x47524159; // "GRAY"

// The data colour space field (bytes 16 to 19, big-endian) as the number it
// holds, known signature or not; 0 for fewer than 128 bytes. The field may
// hold any 32 bits while Little CMS's enum type covers only the signatures it
// knows, so the value is read here and never kept in that type.
inline quint32 iccColourSpace(QByteArrayView icc)
{
    return icc.size() < 128 ? 0 : readU32BE(icc.data() + 16);
}

} // namespace pk::imageio::detail
