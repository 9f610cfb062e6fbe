// The record of what a photo file says about itself: pixel size and
// orientation, capture and camera data, GPS position, descriptive fields and
// the embedded colour profile. Filled by the EXIF, IPTC and XMP readers.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pk::imageio {

// A plain value. Zero, an empty text, an invalid time or hasGps false mean
// that the file does not give the value; readers only replace a field by a
// usable value. width and height are as stored, before orientation.
struct ImageMetadata
{
    int width = 0;
    int height = 0;
    int orientation = 1;
    QDateTime captureTime;
    QString make;
    QString model;
    QString lens;
    QString serialNumber;
    double focalLength = 0.0;
    double focalLength35 = 0.0;
    double fNumber = 0.0;
    double exposureTime = 0.0;
    double iso = 0.0;
    double exposureBias = 0.0;
    bool flashFired = false;
    bool hasGps = false;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    QString title;
    QString description;
    QString rights;
    QString creator;
    QStringList keywords;
    int rating = 0;
    QString label;
    QString iccDescription;
    QByteArray iccProfile;

    // The size as displayed: width and height swapped for orientations 5 to 8.
    QSize displaySize() const;
};

// Capture times are the camera's wall clock. A written date names a zone
// only when the time carries an offset from UTC other than zero, which only
// a photo's own metadata gives; a time marked as UTC or local is written as
// its digits alone, since nobody said in which zone the camera's clock ran.
bool capturedWithOffset(const QDateTime &time);

// `time` with the offset of `fromFile`, a date the photo's own metadata
// holds, when `time` names none and both have the same date and time of
// day; otherwise `time` unchanged. A file's offset is kept as it was read,
// never moved onto other digits.
QDateTime withOffsetOf(const QDateTime &time, const QDateTime &fromFile);

} // namespace pk::imageio
