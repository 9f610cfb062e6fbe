// What a render of a photo is asked for and what comes back: the values that
// every issuer of pictures hands to the render service and gets in return.
#pragma once

#include "catalog/catalogtypes.h"
#include "develop/settings/developsettings.h"
#include "image/histogram.h"

#include <QImage>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace pk::services {

// How large and how exact a render is; also names the three kinds of cached
// preview files (letters t, s and f in their file names).
//   Thumbnail: small and fast, 320 x 320 when no size is given; the decode
//              is not cached and detail stages are skipped.
//   Standard:  rendered from a decode whose long edge is at most 2560
//              pixels; the decode is cached.
//   Full:      rendered from the full-resolution decode, which is cached;
//              no fast stage variants.
enum class PreviewSize : int { Thumbnail = 0, Standard = 1, Full = 2 };

// One picture asked of the render service. A plain value.
//
// photo 0 means none; then filePath and settings must be given. An empty
// filePath or absent settings are completed from the catalog record of
// photo (stored settings, else defaults). A request with a non-empty tag
// supersedes the older one of the same tag; among queued requests a higher
// priority starts earlier.
//
// The issuers' streams: "library-histogram", "library-detail-<view>",
// "develop-canvas", "develop-before", "develop-detail",
// "develop-detailpreview", "develop-navigator", "print-preview/<photo>",
// the slideshow player's prefix + photo id, and the preview cache's untagged
// synchronous builds.
struct RenderRequest
{
    pk::catalog::PhotoId photo = 0;
    QString filePath;
    std::optional<pk::develop::DevelopSettings> settings;
    // The whole developed photo is scaled to fit; invalid or empty = no bound.
    QSize targetSize;
    // Normalised part of the developed photo to produce; null = all of it.
    QRectF region;
    PreviewSize previewSize = PreviewSize::Standard;
    // Render the whole frame, ignoring the crop rectangle.
    bool uncropped = false;
    int priority = 1;
    QString tag;
    bool withHistogram = true;
    // Raw files: a quick picture from the embedded preview may come first.
    bool allowPreliminary = true;
    // Keep the decode in the decode cache (Standard and Full only).
    bool cacheDecode = true;
    // Read the file within the shared read budget (readbudget.h): its decode
    // waits while the reads in flight hold the budget, and gives up when the
    // render is cancelled. The preview cache's builds.
    bool sharesReadBudget = false;
};

// One picture delivered by the render service. A plain value; valid when it
// carries an image and no error.
struct RenderResult
{
    // What request returned; 0 for synchronous renders.
    quint64 jobId = 0;
    QString tag;
    pk::catalog::PhotoId photo = 0;
    // The developed picture, 8-bit RGB.
    QImage image;
    // The developed photo's full-resolution size with these settings (after
    // crop, rotation and transform), for zoom ratios.
    QSize outputSize;
    // The normalised region rendered; (0, 0, 1, 1) for the whole photo.
    QRectF region;
    pk::image::Histogram histogram;
    // Made from the camera's embedded preview with default settings and the
    // photo's crop, not from the decoded file.
    bool fromEmbeddedPreview = false;
    // A quick picture before the final one of the same job.
    bool preliminary = false;
    // Why no picture was made; empty on success.
    QString error;

    bool isValid() const { return error.isEmpty() && !image.isNull(); }
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::PreviewSize)
Q_DECLARE_METATYPE(pk::services::RenderResult)
