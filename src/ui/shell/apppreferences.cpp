// Reading and writing the application preferences. Every key is read once,
// in the record's order, and mapped into its accepted range or set.
#include "ui/shell/apppreferences.h"

#include "services/externaleditor.h"

#include <QSettings>

#include <algorithm>

namespace pk::ui {

namespace {

QString startText(int start)
{
    // The default branch also takes numbers outside the enum: a catalogStart of 7 is written as
    // "last" and comes back as StartLast.
    switch (start) {
    case AppPreferences::StartPrompt:
        return QStringLiteral("prompt");
    case AppPreferences::StartSpecific:
        return QStringLiteral("specific");
    default:
        return QStringLiteral("last");
    }
}

int startFromText(const QString &text)
{
    // The match is exact and case-sensitive, so "Prompt", an empty text or an unknown word all
    // read as StartLast.
    if (text == QLatin1String("prompt"))
        return AppPreferences::StartPrompt;
    if (text == QLatin1String("specific"))
        return AppPreferences::StartSpecific;
    return AppPreferences::StartLast;
}

// The stored text when it is the one alternative, else the default.
QString oneOf(const QString &stored, const QString &alternative, const QString &fallback)
{
    // With the alternative "light" and the fallback "dark", a stored "light" is kept, while
    // "Light", "blue" and "dark" itself all give "dark".
    return stored == alternative ? alternative : fallback;
}

} // namespace

// Builds the record on the stack from one settings object. The three helpers below differ only in
// the type they convert to and in how they bring a value into range.
AppPreferences AppPreferences::load()
{
    AppPreferences p;
    // A second, untouched record supplies the fallbacks, so each default is stated once, in the
    // header's member initialisers.
    const AppPreferences defaults;
    QSettings s;
    const auto text = [&s](const char *key, const QString &fallback) {
        return s.value(QLatin1String(key), fallback).toString();
    };
    const auto number = [&s](const NumberPreference &row) {
        // The default stands in only for a missing key. For previews/standardSize a missing key
        // gives 2560, a stored 9000 gives 5120, and text that is no number converts to 0 and is
        // raised to 1024.
        return std::clamp(s.value(QLatin1String(row.key), row.defaultValue).toInt(), row.minimum, row.maximum);
    };
    const auto flag = [&s](const char *key, bool fallback) {
        return s.value(QLatin1String(key), fallback).toBool();
    };

    p.theme = oneOf(text("appearance/theme", defaults.theme), QStringLiteral("light"),
                    QStringLiteral("dark"));
    p.autoCheckUpdates = flag("updates/autoCheck", defaults.autoCheckUpdates);
    p.catalogStart = startFromText(text("catalog/start", QStringLiteral("last")));
    // Has no fallback: a missing key leaves the path empty. The text is taken as stored, without
    // checking that the catalog exists.
    p.catalogSpecific = s.value(QStringLiteral("catalog/specific")).toString();
    p.previewStandardSize = number(preferences::previewStandardSize);
    p.previewQuality = number(preferences::previewQuality);
    p.discardFullPreviewDays = number(preferences::discardFullPreviewDays);
    p.externalEditorPath = s.value(QStringLiteral("externalEditor/path")).toString();
    // Only a stored 8 gives 8. Every other value, such as 12 or text that is no number, gives 16.
    p.externalEditorBitDepth =
        s.value(QStringLiteral("externalEditor/bitDepth"), defaults.externalEditorBitDepth).toInt() == 8 ? 8 : 16;
    // Asked of the service because save also hands this value to the service, so the key's name
    // stays in one place.
    p.externalEditorColorSpace = pk::services::ExternalEditor::colorSpace();
    p.renderThreads = number(preferences::renderThreads);
    p.decodeCacheMb = number(preferences::decodeCacheMb);
    p.pairRawAndJpeg = flag("files/pairRawAndJpeg", defaults.pairRawAndJpeg);
    p.illegalCharacterReplacement =
        oneOf(text("files/illegalCharacterReplacement", defaults.illegalCharacterReplacement),
              QStringLiteral("_"), QStringLiteral("-"));
    p.panelFontSize = oneOf(text("interface/panelFontSize", defaults.panelFontSize),
                            QStringLiteral("small"), QStringLiteral("normal"));
    p.lightsOutDim = number(preferences::lightsOutDim);
    p.gridCellExtras = flag("interface/gridCellExtras", defaults.gridCellExtras);
    p.updateChannel = oneOf(text("updates/channel", defaults.updateChannel), QStringLiteral("beta"),
                            QStringLiteral("stable"));
    return p;
}

void AppPreferences::save() const
{
    // Settings objects of one thread share their store, so the editor's two
    // keys, which the external-editor service writes, keep the table's order.
    QSettings s;
    // Values go out as they stand, and a number outside its range is put right only by the next
    // load: a renderThreads of 100 is stored as 100 and read back as 64.
    s.setValue(QStringLiteral("appearance/theme"), theme);
    s.setValue(QStringLiteral("updates/autoCheck"), autoCheckUpdates);
    // Stored as a word, which startFromText turns back into the number; the two functions must
    // know the same words.
    s.setValue(QStringLiteral("catalog/start"), startText(catalogStart));
    s.setValue(QStringLiteral("catalog/specific"), catalogSpecific);
    // The key comes from the same row that load reads, so renaming it there changes both
    // directions together.
    s.setValue(QLatin1String(preferences::previewStandardSize.key), previewStandardSize);
    s.setValue(QLatin1String(preferences::previewQuality.key), previewQuality);
    s.setValue(QLatin1String(preferences::discardFullPreviewDays.key), discardFullPreviewDays);
    pk::services::ExternalEditor::setEditorPath(externalEditorPath);
    s.setValue(QStringLiteral("externalEditor/bitDepth"), externalEditorBitDepth);
    pk::services::ExternalEditor::setColorSpace(externalEditorColorSpace);
    s.setValue(QLatin1String(preferences::renderThreads.key), renderThreads);
    s.setValue(QLatin1String(preferences::decodeCacheMb.key), decodeCacheMb);
    s.setValue(QStringLiteral("files/pairRawAndJpeg"), pairRawAndJpeg);
    s.setValue(QStringLiteral("files/illegalCharacterReplacement"), illegalCharacterReplacement);
    s.setValue(QStringLiteral("interface/panelFontSize"), panelFontSize);
    s.setValue(QLatin1String(preferences::lightsOutDim.key), lightsOutDim);
    s.setValue(QStringLiteral("interface/gridCellExtras"), gridCellExtras);
    s.setValue(QStringLiteral("updates/channel"), updateChannel);
}

} // namespace pk::ui
