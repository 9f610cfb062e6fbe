// The six preset stores of a workspace, below one root folder, with the
// built-in presets of the develop, export and file-name template stores.
#pragma once

#include "develop/settings/settingsgroups.h"
#include "services/jsonpresetstore.h"

#include <QObject>
#include <QString>

#include <memory>

namespace pk::develop {
struct DevelopSettings;
}

namespace pk::services {

class PresetStorePrivate;

// Owns one JsonPresetStore per kind, each a child object with its folder
// "<root>/<title>": develop ("Develop Presets", .pkpreset), export ("Export
// Presets", .pkexport), metadata ("Metadata Presets", .pkmeta), file-name
// templates ("Filename Templates", .pkname), watermarks ("Watermarks",
// .pkwatermark) and Library filters ("Filter Presets", .pkfilter). The stores
// hold no catalog data: every catalog shares them.
//
// Thread affinity: the thread that made it, as for its stores. The accessors
// never return null.
class PresetStore : public QObject
{
    Q_OBJECT

public:
    // An empty root stands for the writable application data location.
    explicit PresetStore(const QString &rootFolder = QString(), QObject *parent = nullptr);
    ~PresetStore() override;

    // The folder below which the stores (and the output modules' template
    // stores) keep their files.
    QString rootFolder() const;

    JsonPresetStore *developPresets() const;
    JsonPresetStore *exportPresets() const;
    JsonPresetStore *metadataPresets() const;
    JsonPresetStore *namingTemplates() const;
    JsonPresetStore *watermarks() const;
    JsonPresetStore *filterPresets() const;

    // Saves a develop preset holding every value of the chosen settings
    // groups of settings; its id, or empty with the develop store's lastError
    // saying why.
    QString createDevelopPreset(const QString &group, const QString &name,
                                const pk::develop::DevelopSettings &settings,
                                pk::develop::SettingsGroups groups);

private:
    std::unique_ptr<PresetStorePrivate> d;
};

} // namespace pk::services
