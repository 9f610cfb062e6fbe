// The window program's application-wide preferences: one value record, read
// from and written to the application's settings store.
#pragma once

#include <QString>

namespace pk::ui {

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
    int previewStandardSize = 2560;
    int previewQuality = 85;
    int discardFullPreviewDays = 30;
    QString externalEditorPath;
    int externalEditorBitDepth = 16;
    QString externalEditorColorSpace = QStringLiteral("prophoto");
    int renderThreads = 0;
    int decodeCacheMb = 1536;
    bool pairRawAndJpeg = true;
    QString illegalCharacterReplacement = QStringLiteral("-");
    QString panelFontSize = QStringLiteral("normal");
    int lightsOutDim = 80;
    bool gridCellExtras = true;
    QString updateChannel = QStringLiteral("stable");

    static AppPreferences load();
    void save() const;
};

} // namespace pk::ui
