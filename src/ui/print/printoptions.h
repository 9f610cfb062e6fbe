// The Print module's own options beside the print settings, where its pages
// go, and the JSON forms of both and of the paper (a page layout), as print
// templates and the stored module state hold them.
#pragma once

#include <QJsonObject>
#include <QPageLayout>
#include <QString>

namespace pk::ui {

// Where printing goes.
enum PrintTarget : int { Printer = 0, PdfFile = 1, JpegFiles = 2 };

// A plain value. Lengths are points. units is the ruler unit (0 inches,
// 1 centimetres, 2 millimetres, 3 points); the record alone defaults it to
// inches, the module sets it from the locale.
struct PrintOptions
{
    PrintTarget target = Printer;
    int jpegQuality = 92;
    bool customFileSize = false;
    double customWidth = 576.0;
    double customHeight = 720.0;
    bool repeatOne = false;
    bool keepSquare = false;
    int units = 0;
    bool showGuides = true;
    bool rulers = true;
    bool guideMargins = true;
    bool guideCells = true;
    bool guideDimensions = false;
    // Remembered while the stroke border, the identity plate or print
    // sharpening is off, so that turning it on again brings the value back.
    double strokeWidth = 1.0;
    QString identityText;
    int sharpenMedia = 3;
    // The contact-sheet grid restored when the style returns to it.
    int lastRows = 5;
    int lastColumns = 4;

    // Every field over defaults: missing keys and values of another JSON
    // type keep the default, numbers are clamped to their ranges; never fails.
    static PrintOptions fromJson(const QJsonObject &json, const PrintOptions &defaults);
    // All 18 keys.
    QJsonObject toJson() const;

    friend bool operator==(const PrintOptions &, const PrintOptions &) = default;
};

// The default paper of the default locale: A4 where it measures in the
// metric system, US Letter otherwise; portrait, zero margins, points,
// full-page mode.
QPageLayout defaultPageLayout();
// The ruler unit of the default locale: centimetres where metric, else inches.
int defaultUnits();

// {"id", "width", "height", "name", "landscape"}: the page size's id, its
// size in whole points without orientation, its name, and the orientation.
QJsonObject pageLayoutToJson(const QPageLayout &layout);
// The paper over a base layout: a standard id selects that size; id 31
// (custom) and ids outside Qt's range read "width" and "height", taken only
// when both lie in 1 to 14,400 points (else the base size stays); without
// "id" the base size stays. "landscape" sets the orientation when present.
// The result always has zero margins, points and full-page mode.
QPageLayout pageLayoutFromJson(const QJsonObject &json, const QPageLayout &base);

} // namespace pk::ui
