// The fixed key lists of the tools and specs, built once per process. The
// lists derived from stored JSON forms, and the named groups, are in
// keygroups_stored.cpp: these lists need nothing but Qt.
#include "headless/session/keygroups.h"

namespace pk::headless {

namespace {

QStringList latin1List(std::initializer_list<const char *> keys)
{
    QStringList list;
    list.reserve(qsizetype(keys.size()));
    // The literals are read as Latin-1, one byte per character, so a key added to these lists must
    // not be UTF-8 text outside ASCII.
    for (const char *key : keys)
        list.append(QLatin1String(key));
    return list;
}

} // namespace

const QStringList &searchFilterKeys()
{
    // searchKeys builds on this list, so a filter key added here becomes a search key as well.
    static const QStringList keys = latin1List({
        "text", "rating", "iso", "aperture", "focal_length", "exposure_time", "flag", "label",
        "keywords", "camera", "lens", "file_name", "title", "caption", "date", "file_type",
        "edited", "kind", "missing", "has_gps", "aspect", "filter",
    });
    return keys;
}

const QStringList &searchKeys()
{
    // The lambda runs once, on the first call, and places the filter keys between "source" and the
    // sorting and paging keys.
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("source")};
        list += searchFilterKeys();
        list += latin1List({"sort", "ascending", "collapse_stacks", "limit", "offset"});
        return list;
    }();
    return keys;
}

const QStringList &searchSourceKeys()
{
    // "keyword" here is a source and singular, while the filter list has "keywords"; the two are
    // separate keys.
    static const QStringList keys = latin1List({"folder", "collection", "keyword", "recursive"});
    return keys;
}

const QStringList &searchNumberKeys()
{
    // The operators are themselves JSON keys, as in {"rating": {">=": 4}}.
    static const QStringList keys = latin1List({"=", "!=", "<", "<=", ">", ">=", "between"});
    return keys;
}

const QStringList &searchDateKeys()
{
    static const QStringList keys = latin1List({"from", "to", "on", "last_days"});
    return keys;
}

const QStringList &importKeys()
{
    // parseImportSpec refuses any key outside this list before reading values, so an argument it
    // learns to read must be added here too.
    static const QStringList keys = latin1List({
        "paths", "recursive", "pair_raw_jpeg", "mode", "destination", "subfolder", "date_format",
        "custom_subfolder", "backup_folder", "rename_template", "sequence_start", "custom_text",
        "develop_settings", "keywords", "copyright", "creator", "collection", "skip_duplicates",
        "use_sidecars", "build_previews",
    });
    return keys;
}

const QStringList &metadataKeys()
{
    static const QStringList keys = latin1List({
        "rating", "flag", "label", "title", "caption", "copyright", "creator", "capture_time",
        "shift_capture_time",
    });
    return keys;
}

} // namespace pk::headless
