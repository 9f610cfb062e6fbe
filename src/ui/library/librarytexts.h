// The Library's shared small texts and its drag payload of photo ids.
#pragma once

#include "catalog/catalogtypes.h"

#include <QByteArray>
#include <QString>

namespace pk::catalog {
struct PhotoRecord;
}

namespace pk::ui {

// The payload of "application/x-pkor-photo-ids": decimal ids joined by ",".
QByteArray encodePhotoIds(const pk::catalog::PhotoIds &ids);
// Reads that payload: parts trimmed, kept when they are base-10 numbers
// other than 0, in order, repeats kept.
pk::catalog::PhotoIds decodePhotoIds(const QByteArray &payload);

// "1 photo" / "%1 photos", "1 file" / "%1 files".
QString photoCountText(int n);
QString fileCountText(int n);
// "1/250 s" below 0.4 s, "0.5 s" from there, empty for 0 or less.
QString shutterSpeedText(double seconds);
// ISO, focal length, aperture and shutter speed, those above 0, joined by
// " · ".
QString exposureText(const pk::catalog::PhotoRecord &photo);

} // namespace pk::ui
