// The window program's application-wide preferences: one value record, read
// from and written to the application's settings store.
#pragma once

#include <QString>

#include <array>

namespace pk::ui {

// One whole-number preference: its key in the settings store, its default,
// and the range load forces it into and the preferences dialog offers.
struct NumberPreference
{
    const char *key;
    int defaultValue;
    int minimum;
    int maximum;
};

// The whole-number preferences, declared once; AppPreferences' defaults,
// load and the dialog's spin boxes and slider all read these rows.
namespace preferences {
inline constexpr NumberPreference previewStandardSize {"previews/standardSize", 2560, 1024, 5120};
inline constexpr NumberPreference previewQuality {"previews/quality", 85, 40, 100};
inline constexpr NumberPreference discardFullPreviewDays {"previews/discardFullDays", 30, 0, 3650};
inline constexpr NumberPreference renderThreads {"performance/renderThreads", 0, 0, 64};
inline constexpr NumberPreference decodeCacheMb {"performance/decodeCacheMb", 1536, 256, 65536};
inline constexpr NumberPreference lightsOutDim {"interface/lightsOutDim", 80, 30, 95};
// Every row above, in the record's order.
inline constexpr std::array<const NumberPreference *, 6> numbers {
    &previewStandardSize, &previewQuality, &discardFullPreviewDays, &renderThreads, &decodeCacheMb, &lightsOutDim};
} // namespace preferences

// Appearance, update checks, the start-up catalog, previews, the external
// editor, performance, files and interface details.
//
// A plain value, copied freely. load never fails: a missing key reads as its
// default and every value is forced into its accepted range or set, so the
// rest of the program never sees an out-of-range preference. save writes
// every key without clamping and reports nothing. Both use QSettings with no
// arguments (organisation "Pelkamor", application "Orlenta").
struct AppPreferences
{
    enum CatalogStart : int { StartLast = 0, StartPrompt = 1, StartSpecific = 2 };

    QString theme = QStringLiteral("dark");
    bool autoCheckUpdates = true;
    int catalogStart = StartLast;
    QString catalogSpecific;
    int previewStandardSize = preferences::previewStandardSize.defaultValue;
    int previewQuality = preferences::previewQuality.defaultValue;
    int discardFullPreviewDays = preferences::discardFullPreviewDays.defaultValue;
    QString externalEditorPath;
    int externalEditorBitDepth = 16;
    QString externalEditorColorSpace = QStringLiteral("prophoto");
    int renderThreads = preferences::renderThreads.defaultValue;
    int decodeCacheMb = preferences::decodeCacheMb.defaultValue;
    bool pairRawAndJpeg = true;
    QString illegalCharacterReplacement = QStringLiteral("-");
    QString panelFontSize = QStringLiteral("normal");
    int lightsOutDim = preferences::lightsOutDim.defaultValue;
    bool gridCellExtras = true;
    QString updateChannel = QStringLiteral("stable");

    static AppPreferences load();
    void save() const;
};

} // namespace pk::ui
