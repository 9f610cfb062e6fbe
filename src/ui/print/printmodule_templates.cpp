// The Print module's templates and state: the settings JSON, applying a
// template or a stored state, the seven built-in templates and the menu.
#include "ui/print/printmodule.h"

#include <QPrinter>

namespace pk::ui {

namespace {

using pk::services::PrintSettings;
using pk::services::Preset;

// The id is built from the untranslated key, as in "builtin.print.maximize", so it stays the same
// in every language. The preset carries no "options" entry, so applying it as a template leaves
// the user's print options alone.
Preset makeBuiltInTemplate(const QString &key, const QString &group, const QString &name,
                           const PrintSettings &settings, bool landscape)
{
    Preset preset;
    preset.id = QStringLiteral("builtin.print.") + key;
    preset.group = group;
    preset.name = name;
    preset.settings = {{QStringLiteral("settings"), settings.toJson()},
                       {QStringLiteral("page"), QJsonObject{{QStringLiteral("landscape"), landscape}}}};
    preset.builtin = true;
    return preset;
}

} // namespace

// Each template starts from a default PrintSettings and sets just what differs, so a changed
// default also changes the templates that don't set that field.
QList<pk::services::Preset> PrintModule::builtInTemplates() const
{
    const QString group = tr("Orlenta Templates");
    QList<Preset> list;

    PrintSettings maximize;
    maximize.marginLeft = maximize.marginTop = maximize.marginRight = maximize.marginBottom = 18;
    list << makeBuiltInTemplate(QStringLiteral("maximize"), group, tr("Maximize Size"), maximize, false);

    PrintSettings mat;
    mat.marginLeft = mat.marginTop = mat.marginRight = 90;
    // The bottom margin is 72 larger than the other three, which places the picture area above the
    // middle of the sheet.
    mat.marginBottom = 162;
    mat.rotateToFit = false;
    mat.strokeWidth = 0.5;
    list << makeBuiltInTemplate(QStringLiteral("fineArtMat"), group, tr("Fine Art Mat"), mat, false);

    PrintSettings fourBySix;
    fourBySix.style = PrintSettings::ContactSheet;
    fourBySix.rows = 2;
    fourBySix.columns = 1;
    fourBySix.autoCellSize = false;
    // 432 × 288 points are 6 × 4 inches at 72 points to the inch. Two rows with the gap of 18 need
    // a height of 2 × 288 + 18 = 594.
    fourBySix.cellWidth = 432;
    fourBySix.cellHeight = 288;
    fourBySix.spacingV = 18;
    fourBySix.zoomToFill = true;
    list << makeBuiltInTemplate(QStringLiteral("4x6"), group, tr("4 × 6 (2 per Page)"), fourBySix, false);

    PrintSettings twoByTwo;
    twoByTwo.style = PrintSettings::ContactSheet;
    twoByTwo.rows = 2;
    twoByTwo.columns = 2;
    twoByTwo.spacingH = twoByTwo.spacingV = 18;
    twoByTwo.zoomToFill = true;
    twoByTwo.rotateToFit = false;
    list << makeBuiltInTemplate(QStringLiteral("2x2"), group, tr("2 × 2 Cells"), twoByTwo, false);

    // Columns come first in each pair: {4, 5} gives the key "contact4x5", 20 cells and caption
    // size 8; {5, 8} gives 40 cells and size 7.
    for (const auto &[columns, rows] : {std::pair{4, 5}, std::pair{5, 8}}) {
        PrintSettings sheet;
        sheet.style = PrintSettings::ContactSheet;
        sheet.columns = columns;
        sheet.rows = rows;
        sheet.spacingH = sheet.spacingV = 9;
        sheet.rotateToFit = false;
        sheet.showCaption = true;
        sheet.captionSize = columns == 4 ? 8 : 7;
        list << makeBuiltInTemplate(QStringLiteral("contact%1x%2").arg(columns).arg(rows), group,
                                    tr("%1 × %2 Contact Sheet").arg(columns).arg(rows), sheet, false);
    }

    PrintSettings triptych;
    triptych.style = PrintSettings::ContactSheet;
    triptych.rows = 1;
    triptych.columns = 3;
    triptych.marginLeft = triptych.marginRight = 54;
    triptych.marginTop = triptych.marginBottom = 108;
    triptych.spacingH = 18;
    triptych.zoomToFill = true;
    triptych.rotateToFit = false;
    list << makeBuiltInTemplate(QStringLiteral("triptych"), group, tr("Triptych"), triptych, true);
    return list;
}

// Writes the same three keys that templateKeys lists and applySettingsJson reads; a new key has to
// be added in all three places.
QJsonObject PrintModule::settingsJson() const
{
    return {{QStringLiteral("settings"), m_settings.toJson()},
            {QStringLiteral("options"), m_options.toJson()},
            {QStringLiteral("page"), pageLayoutToJson(m_pageLayout)}};
}

QStringList PrintModule::templateKeys() const
{
    return {QStringLiteral("settings"), QStringLiteral("options"), QStringLiteral("page")};
}

// A part missing from a template keeps its current value, while one missing from a stored state
// goes back to its default. A "settings" object that is present replaces m_settings as a whole.
void PrintModule::applySettingsJson(const QJsonObject &json, bool asTemplate)
{
    const QJsonValue settings = json.value(QLatin1String("settings"));
    if (json.contains(QLatin1String("settings")))
        m_settings = PrintSettings::fromJson(settings.toObject());
    else if (!asTemplate)
        m_settings = PrintSettings();

    if (!asTemplate || json.contains(QLatin1String("options"))) {
        m_options = PrintOptions::fromJson(json.value(QLatin1String("options")).toObject(),
                                           asTemplate ? m_options : defaultOptions());
    }
    if (!asTemplate || json.contains(QLatin1String("page"))) {
        m_pageLayout = pageLayoutFromJson(json.value(QLatin1String("page")).toObject(),
                                          asTemplate ? m_pageLayout : defaultPageLayout());
        // No printer is created just for this; printer() applies m_pageLayout when it makes one.
        if (m_printer)
            m_printer->setPageLayout(m_pageLayout);
    }
    // Has to follow the loading of m_options, which would overwrite these values. After the 4 × 5
    // contact sheet, lastColumns is 4 and lastRows 5.
    if (m_settings.style == PrintSettings::ContactSheet) {
        m_options.lastRows = m_settings.rows;
        m_options.lastColumns = m_settings.columns;
    }
    // The new grid may give fewer pages, so the view returns to the first one before relayout. The
    // controls are synced last, once the new state is complete.
    m_currentPage = 0;
    relayout();
    syncControls();
}

QList<MenuContribution> PrintModule::menuContributions()
{
    return m_actions.contributions();
}

} // namespace pk::ui
