// The tools' accepted-key table, built once per process.
#include "headless/session/acceptedkeys.h"

#include "headless/session/keygroups.h"

#include <QHash>
#include <QList>
#include <utility>

namespace pk::headless {

namespace {

// Keeps the tool names and their accepted keys in two forms filled from one list of rows: an
// ordered list for toolNames and a hash for acceptedKeys. toolTable builds both on its first call,
// and the two public functions only read from it.
struct ToolTable
{
    QStringList names;
    QHash<QString, QStringList> keys;
};

// The static is initialised once, even when several threads call at the same time, and is const
// afterwards, so references into it stay valid.
const ToolTable &toolTable()
{
    static const ToolTable table = [] {
        // Turns literals into a QStringList, so a row can be added to shared groups such as
        // searchKeys() with a plain +.
        const auto keys = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *key : list)
                out.append(QLatin1String(key));
            return out;
        };
        // A list of pairs, because a QHash would lose the row order that the names must keep.
        const QList<std::pair<const char *, QStringList>> rows = {
            {"catalog_info", {}},
            {"open_catalog", keys({"path"})},
            {"new_catalog", keys({"path"})},
            {"import_photos", importKeys()},
            {"search_photos", searchKeys() + keys({"detail"})},
            {"get_photo", keys({"photo"})},
            {"set_metadata", keys({"photos"}) + metadataKeys()},
            {"keywords", keys({"action", "photos", "keywords", "keyword", "name"})},
            {"collections", keys({"action", "collection", "name", "parent", "kind", "rules", "photos"})},
            {"get_develop_settings", keys({"photo", "all"})},
            {"set_develop_settings", keys({"photos", "settings", "replace", "name"})},
            {"auto_tone", keys({"photos", "white_balance"})},
            {"apply_preset", keys({"photos", "preset", "group"})},
            {"list_presets", keys({"kind", "group", "include_settings"})},
            {"copy_settings", keys({"from", "photos", "groups"})},
            {"history", keys({"photo", "action", "step", "snapshot", "name"})},
            {"render_image",
             keys({"photo", "settings", "max_size", "region", "format", "quality", "before_after"})},
            {"histogram", keys({"photo", "settings", "bins", "channels"})},
            {"export_photos", keys({"photos", "spec", "preset", "presets"})},
            {"virtual_copy", keys({"photos", "name"})},
            {"stack", keys({"action", "photos", "folder", "seconds"})},
            {"remove_photos", keys({"photos"})},
            {"write_metadata", keys({"photos"})},
            {"undo", keys({"steps"})},
            {"redo", keys({"steps"})},
            {"batch", keys({"operations", "name"})},
        };
        ToolTable built;
        for (const auto &[name, accepted] : rows) {
            built.names.append(QLatin1String(name));
            // Names must be unique: a repeated one would be listed twice above, while the hash
            // would keep only the later row's keys.
            built.keys.insert(QLatin1String(name), accepted);
        }
        return built;
    }();
    return table;
}

} // namespace

QStringList acceptedKeys(const QString &tool)
{
    // A name the hash does not hold gives a default-constructed, empty list.
    return toolTable().keys.value(tool);
}

const QStringList &toolNames()
{
    return toolTable().names;
}

} // namespace pk::headless
