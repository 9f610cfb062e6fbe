// One complete export configuration and its JSON form, which export presets,
// the remembered previous export and the console's tools store and exchange.
#pragma once

#include "services/outputsharpening.h"
#include "services/watermark.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pk::services {

// Where exported files go, how they are named and encoded, how they are
// resized, sharpened and watermarked, which metadata they carry and what
// happens afterwards. A plain copyable value.
//
// Enumerated fields are ints with fixed name tables (the JSON form is the
// name); a number outside a table is kept as it is and written as the
// table's first name. fromJson never fails: it starts from the defaults,
// clamps numbers into their ranges, keeps the default for values of the
// wrong type, and reports unknown keys and unknown names only to a caller
// that passes a message list. Messages are translated in this class's
// context.
class ExportSettings
{
    Q_DECLARE_TR_FUNCTIONS(pk::services::ExportSettings)

public:
    enum Destination : int { DestinationFolder = 0, SameAsOriginal = 1 };
    enum Conflict : int { ConflictAsk = 0, ConflictUnique = 1, ConflictOverwrite = 2, ConflictSkip = 3 };
    enum Format : int { Jpeg = 0, Png = 1, Tiff = 2, Webp = 3, Original = 4 };
    enum Resize : int {
        ResizeNone = 0,
        ResizeLongEdge = 1,
        ResizeShortEdge = 2,
        ResizeWidthHeight = 3,
        ResizeMegapixels = 4,
        ResizePercentage = 5,
    };
    enum Metadata : int {
        MetadataAll = 0,
        MetadataAllExceptCameraAndLocation = 1,
        MetadataCopyrightOnly = 2,
        MetadataNone = 3,
    };
    enum PostAction : int { PostNone = 0, PostReveal = 1, PostVantrel = 2, PostApplication = 3 };

    int destination = DestinationFolder;
    QString folder;
    QString subfolder;              // below the destination, parts separated by '/'
    int conflict = ConflictUnique;
    bool addToCatalog = false;
    QString nameTemplate = QStringLiteral("{filename}");
    int sequenceStart = 1;          // 0 ... 999,999,999
    QString customText;
    int format = Jpeg;
    int quality = 90;               // 1 ... 100
    bool limitFileSize = false;
    int limitFileSizeKb = 1000;     // 10 ... 1,000,000
    int bitDepth = 8;               // 8 or 16
    QString tiffCompression = QStringLiteral("lzw"); // "none", "lzw" or "zip"
    QString colorSpace = QStringLiteral("srgb");     // srgb, adobergb, displayp3, prophoto or custom
    QString iccProfile;             // used with "custom"
    int renderingIntent = 1;        // 0 perceptual ... 3 absolute colorimetric
    int resize = ResizeNone;
    int resizeLongEdge = 2048;      // 1 ... 100,000; also the short edge's length
    int resizeWidth = 1920;         // 1 ... 100,000
    int resizeHeight = 1080;        // 1 ... 100,000
    double resizeMegapixels = 12.0; // 0.01 ... 1000
    double resizePercent = 50.0;    // 1 ... 1000
    bool dontEnlarge = true;
    double dpi = 300.0;             // 1 ... 10,000
    int sharpenFor = SharpenNone;
    int sharpenAmount = SharpenStandard;
    int metadata = MetadataAll;
    bool removeLocation = false;
    bool keywordsAsHierarchy = false;
    Watermark watermark;
    int postAction = PostNone;
    QString postApplication;

    // Name tables, in number order.
    static const QStringList &destinationNames();
    static const QStringList &conflictNames();
    static const QStringList &formatNames();
    static const QStringList &resizeNames();
    static const QStringList &sharpenForNames();
    static const QStringList &sharpenAmountNames();
    static const QStringList &metadataNames();
    static const QStringList &postActionNames();
    // The JSON keys, sorted: the keys fromJson accepts.
    static const QStringList &acceptedKeys();

    // Never fails; problems are appended to *messages when it is not null:
    // unknown keys first (in key order), then unknown names in field order.
    static ExportSettings fromJson(const QJsonObject &object, QStringList *messages = nullptr);
    // All 33 keys.
    QJsonObject toJson() const;

    // The problems that keep these settings from being used, in a fixed
    // order; empty when they can be used.
    QStringList validate() const;
    // The same, and in *keys the stored key of the setting each problem is
    // about ("folder", "nameTemplate", "iccProfile", "postApplication"), one
    // for each problem in the same order.
    QStringList validate(QStringList *keys) const;

    // The output file's extension without a dot; the original's suffix for
    // an export in the original format.
    QString fileExtension(const QString &originalSuffix) const;

    // The output pixel size of a source of that size, each side at least 1;
    // an empty source is returned unchanged.
    QSize outputSize(const QSize &source) const;

    // The built-in configurations as (translated display name, settings).
    static QList<QPair<QString, ExportSettings>> builtInPresets();
};

} // namespace pk::services
