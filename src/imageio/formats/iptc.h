// Reading IPTC-IIM records (title, caption, copyright, creators, keywords).
#pragma once

#include <QByteArrayView>

namespace pk::imageio {
struct ImageMetadata;
}

namespace pk::imageio::detail {

// Fills title, description, rights, creator and keywords from the datasets of
// record 2 it finds; keywords lose their duplicates. Never fails: damaged
// bytes give the datasets before the damage.
void readIptc(QByteArrayView bytes, ImageMetadata &metadata);

} // namespace pk::imageio::detail
