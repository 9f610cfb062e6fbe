// The messages the tools give for a key they require and did not get, each
// written once: the tool's own reader answers it, and the tool table's check
// before a call runs answers the same text.
#pragma once

#include <QString>

namespace pk::headless {

// "photos" of the tools that change photos, and "photo" of get_photo,
// get_develop_settings and history (photo selection).
QString photosRequiredMessage();
// "photo" of render_image and histogram, which also take loose files.
QString imageRequiredMessage();
// "path" of new_catalog.
QString catalogPathRequiredMessage();
// "paths" of import_photos.
QString importPathsRequiredMessage();
// "settings" of set_develop_settings.
QString settingsRequiredMessage();
// "preset" of apply_preset.
QString presetRequiredMessage();
// "from" of copy_settings.
QString fromRequiredMessage();

} // namespace pk::headless
