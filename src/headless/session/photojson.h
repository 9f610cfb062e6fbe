// The JSON object in which the console program describes one photo: a short
// form for lists of search results and a detailed form for a single photo.
#pragma once

#include <QJsonObject>

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
} // namespace pk::catalog

namespace pk::headless {

// The photo `record` (as the catalog returned it) as JSON. The short form
// holds the file, size, capture time, rating, flag, label and the virtual
// copy and stack links; `detail` adds the texts, camera data, position,
// keywords, collections, copies, stack members and times. Keys present only
// under a condition are absent, never null, when it does not hold (except
// "capture_time", which is null when unknown). Only reads the catalog,
// whose thread must be the caller's; it cannot fail (a failed read leaves
// the list it would have filled empty).
QJsonObject photoJson(catalog::Catalog &catalog, const catalog::PhotoRecord &record, bool detail);

// The shutter text of an exposure time in seconds: "0.5 s", "30 s" from 0.3 s
// up, "1/250 s" below. For times above 0 only.
QString shutterText(double seconds);

} // namespace pk::headless
