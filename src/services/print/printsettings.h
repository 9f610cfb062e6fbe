// The layout of a print: margins, the grid of cells, how photos sit in them,
// the text bands, colours, and the resolution, sharpening and colour profile
// of the output. A plain value with its JSON form, as print templates store it.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

namespace pk::services {

// All lengths are points (1/72 inch) on paper, text sizes included. Plain
// value, safe to copy between threads. fromJson never fails: it starts from
// the defaults, clamps every number to its range and ignores unknown keys;
// toJson writes every field, so reading what it wrote gives the same
// settings (colours lose their transparency).
struct PrintSettings
{
    enum Style : qint32 { SingleImage = 0, ContactSheet = 1 };

    Style style = SingleImage;
    double marginLeft = 36.0;
    double marginTop = 36.0;
    double marginRight = 36.0;
    double marginBottom = 36.0;
    int rows = 1;
    int columns = 1;
    double spacingH = 12.0;
    double spacingV = 12.0;
    bool autoCellSize = true;
    double cellWidth = 180.0;
    double cellHeight = 180.0;
    bool zoomToFill = false;
    bool rotateToFit = true;
    double photoBorder = 0.0;
    double strokeWidth = 0.0;
    QColor strokeColor = QColor(0, 0, 0);
    bool showCaption = false;
    QString captionTemplate = QStringLiteral("{filename}");
    double captionSize = 8.0;
    QString identityText;
    double identitySize = 14.0;
    bool identityAtTop = true;
    bool pageNumbers = false;
    bool cropMarks = false;
    QString fontFamily = QStringLiteral("Segoe UI");
    QColor textColor = QColor(0, 0, 0);
    QColor pageColor = QColor(255, 255, 255);
    // Dots per inch of photo renders, JPEG pages and PDF files.
    int resolution = 300;
    // pk::services::SharpenMedia and SharpenAmount.
    int sharpenMedia = 3;
    int sharpenAmount = 1;
    // Path of an ICC output profile; empty prints in sRGB.
    QString iccProfile;
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute.
    int renderingIntent = 0;

    static PrintSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

} // namespace pk::services
