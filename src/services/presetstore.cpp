// The workspace's six preset stores and their built-in presets.
#include "services/presetstore.h"

#include "develop/settings/builtinpresets.h"
#include "develop/settings/developsettings.h"
#include "services/exportsettings.h"

#include <QStandardPaths>

namespace pk::services {

namespace {

// The built-in file-name templates: display name (translated in the
// PresetStore context) and pattern; the id is "builtin.naming." + pattern.
struct NamingRow
{
    // English source text. QT_TRANSLATE_NOOP merely marks it for the translation tools;
    // namingBuiltins looks up the translation at run time.
    const char *name;
    // Serves as content and as part of the id, so editing a pattern gives the preset a new id,
    // while editing its name does not.
    const char *pattern;
};

// The context string must match the class's full name, or PresetStore::tr would not find the
// translations.
const NamingRow kNamingTemplates[] = {
    {QT_TRANSLATE_NOOP("pk::services::PresetStore", "Filename"), "{filename}"},
    {QT_TRANSLATE_NOOP("pk::services::PresetStore", "Filename - Sequence"), "{filename}-{sequence:3}"},
    {QT_TRANSLATE_NOOP("pk::services::PresetStore", "Date - Filename"), "{date:yyyy-MM-dd}_{filename}"},
    {QT_TRANSLATE_NOOP("pk::services::PresetStore", "Date - Sequence"), "{date:yyyyMMdd}_{sequence:4}"},
    {QT_TRANSLATE_NOOP("pk::services::PresetStore", "Custom Name - Sequence"), "{custom}-{sequence:3}"},
};

// Takes ids, groups and names over from the develop table as they are, unlike the two functions
// below, which build their ids.
QList<Preset> developBuiltins()
{
    QList<Preset> presets;
    for (const pk::develop::BuiltinPreset &row : pk::develop::builtinPresets())
        presets.append(Preset{row.id, row.group, row.name, row.settings, true, false, QString()});
    return presets;
}

QList<Preset> exportBuiltins()
{
    QList<Preset> presets;
    const QString group = PresetStore::tr("Orlenta Presets");
    for (const auto &[name, settings] : ExportSettings::builtInPresets()) {
        // The id follows from the name: "Web Large" would become "builtin.export.web-large". Names
        // must therefore still differ once lower-cased and hyphenated.
        const QString key = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        presets.append(Preset{QStringLiteral("builtin.export.") + key, group, name, settings.toJson(), true,
                              false, QString()});
    }
    return presets;
}

// The second row, for example, becomes id "builtin.naming.{filename}-{sequence:3}" with the JSON
// object {"pattern": "{filename}-{sequence:3}"}.
QList<Preset> namingBuiltins()
{
    QList<Preset> presets;
    const QString group = PresetStore::tr("Orlenta Templates");
    for (const NamingRow &row : kNamingTemplates) {
        const QString pattern = QString::fromUtf8(row.pattern);
        presets.append(Preset{QStringLiteral("builtin.naming.") + pattern, group, PresetStore::tr(row.name),
                              QJsonObject{{QStringLiteral("pattern"), pattern}}, true, false, QString()});
    }
    return presets;
}

} // namespace

// The store pointers are plain because the PresetStore owns the objects as their QObject parent.
class PresetStorePrivate
{
public:
    QString root;
    JsonPresetStore *develop = nullptr;
    JsonPresetStore *exports = nullptr;
    JsonPresetStore *metadata = nullptr;
    JsonPresetStore *naming = nullptr;
    JsonPresetStore *watermarks = nullptr;
    JsonPresetStore *filters = nullptr;
};

// Settles the root, makes the six stores and then fills three of them. Translated group and
// template names are fixed at this moment, so translators must be installed earlier.
PresetStore::PresetStore(const QString &rootFolder, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<PresetStorePrivate>())
{
    d->root = rootFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                   : rootFolder;
    // The titles are folder names and stay untranslated, so the same folders are found in whatever
    // language the program runs. With root "/data" the first store works in "/data/Develop
    // Presets".
    const auto make = [this](const char *title, const char *suffix, const char *kind) {
        return new JsonPresetStore(d->root + QLatin1Char('/') + QLatin1String(title), QLatin1String(suffix),
                                   QLatin1String(kind), this);
    };
    d->develop = make("Develop Presets", "pkpreset", "develop");
    d->exports = make("Export Presets", "pkexport", "export");
    d->metadata = make("Metadata Presets", "pkmeta", "metadata");
    d->naming = make("Filename Templates", "pkname", "naming");
    d->watermarks = make("Watermarks", "pkwatermark", "watermark");
    d->filters = make("Filter Presets", "pkfilter", "filter");

    // The metadata, watermark and filter stores get no built-ins here.
    d->develop->setBuiltins(developBuiltins());
    d->exports->setBuiltins(exportBuiltins());
    d->naming->setBuiltins(namingBuiltins());
}

PresetStore::~PresetStore() = default;

QString PresetStore::rootFolder() const
{
    return d->root;
}

JsonPresetStore *PresetStore::developPresets() const
{
    return d->develop;
}

JsonPresetStore *PresetStore::exportPresets() const
{
    return d->exports;
}

JsonPresetStore *PresetStore::metadataPresets() const
{
    return d->metadata;
}

JsonPresetStore *PresetStore::namingTemplates() const
{
    return d->naming;
}

JsonPresetStore *PresetStore::watermarks() const
{
    return d->watermarks;
}

JsonPresetStore *PresetStore::filterPresets() const
{
    return d->filters;
}

// Reduces the settings to JSON for the chosen groups and leaves storing, the new id and error
// reporting to the develop store.
QString PresetStore::createDevelopPreset(const QString &group, const QString &name,
                                         const pk::develop::DevelopSettings &settings,
                                         pk::develop::SettingsGroups groups)
{
    return d->develop->save(group, name, settings.toSparseJson(groups));
}

} // namespace pk::services
