// Which XMP properties carry a photo's metadata and develop settings, in
// which form, and how a rewritten packet keeps the properties of other
// programs.
#pragma once

#include "imageio/formats/xmppacket.h"

#include <QDateTime>
#include <QJsonObject>

namespace pk::imageio {

struct ImageMetadata;

// The packet of a metadata record and develop-settings object. With
// `includeEmpty` the text properties are written even when empty, so that a
// cleared field replaces an old value inside a file.
XmpPacket metadataToXmp(
    const ImageMetadata &metadata, const QJsonObject &developSettings, bool includeEmpty);

// Overwrites the fields of `metadata` for which the packet holds a usable
// value and leaves the others as they were; sets `developSettings` to the
// packet's settings object or to an empty object. Either pointer may be null.
void xmpToMetadata(const XmpPacket &packet, ImageMetadata *metadata, QJsonObject *developSettings);

// Appends to `newPacket` every property of `oldPacket` that the system does
// not own and that `newPacket` does not hold yet, in the old order.
void mergeUnmanagedProperties(XmpPacket &newPacket, const XmpPacket &oldPacket);

// True for the properties the system owns (replaced or removed on a merge).
bool isManagedProperty(QStringView namespaceUri, QStringView name);

// An ISO 8601 date-time (milliseconds optional) or date (local midnight);
// invalid when no form matches.
QDateTime parseXmpDate(const QString &text);
// Parts split at "|", trimmed, empty parts dropped, joined with "|".
QString normalizeKeywordPath(const QString &text);
// One of the five label names in lower case, else the trimmed text.
QString normalizeColorLabel(const QString &text);

} // namespace pk::imageio
