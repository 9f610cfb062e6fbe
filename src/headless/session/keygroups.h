// The fixed key lists of the console program's tools and specs, and the
// named key groups from which the tools' accepted-key lists are built.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace pk::headless {

// Each list is built once, on first use (thread-safe static
// initialisation), and the same list object is returned on every call. The
// order of a list is the order in which messages name its keys.

// "source", the 22 filter keys, "sort", "ascending", "collapse_stacks",
// "limit", "offset": the 28 keys of a search spec.
const QStringList &searchKeys();
// The 22 filter keys of a search spec, in the order messages list them:
// "text", "rating", "iso" ... "aspect", "filter".
const QStringList &searchFilterKeys();
// "folder", "collection", "keyword", "recursive".
const QStringList &searchSourceKeys();
// "=", "!=", "<", "<=", ">", ">=", "between".
const QStringList &searchNumberKeys();
// "from", "to", "on", "last_days".
const QStringList &searchDateKeys();
// The import spec's keys.
const QStringList &importKeys();
// snake_case keys of a default export settings object's JSON, in that
// object's (sorted) key order: the 33 keys an export spec may name.
const QStringList &exportKeys();
// snake_case keys of a default watermark's JSON, in its key order: the 14
// keys of an export spec's "watermark" object.
const QStringList &watermarkKeys();
// The photo fields set_metadata changes: "rating" ... "shift_capture_time".
const QStringList &metadataKeys();

// Group name to key list: "search", "search.source", "search.number",
// "search.date", "import", "export", "export.watermark", "metadata" and
// "groups" ("all" and the sixteen settings group names). A new map on each
// call over the shared lists; an unknown name gives an empty list through
// value().
QMap<QString, QStringList> keyGroups();

} // namespace pk::headless
