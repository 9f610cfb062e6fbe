// The photo being developed in the Develop module: it follows the workspace
// selection's active photo, sends the panels' and tools' edits to the develop
// controller, plans the output geometry and keeps a live rendering of the
// photo in the canvas's image views.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/photorecord.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "image/cancelflag.h"
#include "image/histogram.h"
#include "services/renderservice.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace pk::services {
class DevelopController;
class Workspace;
struct RenderResult;
} // namespace pk::services

namespace pk::ui {

class ImageView;
struct DevelopSessionPrivate;

// The latency figures of the live rendering. Zeroed when a workspace is
// attached. Latencies run from the first change a picture covers until that
// picture is in the after-view; a canvas render that fails sets the last
// latency to the time until its message took the picture's place.
struct RenderStats
{
    int rendersStarted = 0;
    int framesShown = 0;
    // Finished pictures left unshown because a newer one reached the view
    // first (their colour conversions run on two threads and can finish out
    // of order).
    int framesOvertaken = 0;
    int rendersDropped = 0;
    int renderRequests = 0;
    double lastLatencyMs = 0.0;
    double meanLatencyMs = 0.0;
    double maxLatencyMs = 0.0;
    double lastRenderMs = 0.0;
};

// One per Develop module, its child; the adjustment panel, the left panel,
// the canvas and the tools hold non-owning pointers to it and edit only
// through its edit calls.
//
// Lifecycle: every photo load, deactivation, workspace change, destruction of
// the workspace and destruction of the session moves the generation on. Work
// on the session's own pool (at most 2 threads) carries the generation of its
// start and its result is dropped on the GUI thread once the session has moved
// on; the work's cancel flag is set at that moment, and the pool is drained
// (without a time limit) before a workspace is let go and before the session
// is destroyed. Render-service jobs carry the tags "develop-canvas",
// "develop-detail" and "develop-before"; at most one canvas job is in flight,
// and changes made meanwhile are rendered next with the newest settings.
//
// A load emits photoChanged, settingsChanged, storedChanged,
// histogramChanged (all zero) and imageChanged, in that order.
//
// A canvas render that fails because the photo's file is gone (asked of
// FileOperations::markMissingIfGone, which marks the photo missing) empties
// both views, the pictures and the histogram, and the after-view's
// placeholder names the file; cached previews are not shown again until a
// render succeeds or another photo is loaded.
//
// The workspace is not owned and is read as none once destroyed; so are the
// two views. When the workspace is deleted without being let go first, the
// session drains its pool as soon as the develop controller goes, which the
// workspace deletes before its render service. GUI thread only, except decodeSource, which pool work may call.
class DevelopSession : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;
    using DevelopSettings = pk::develop::DevelopSettings;
    using Edit = std::function<void(DevelopSettings &)>;

    static constexpr int kRefineDelayMs = 150;

    explicit DevelopSession(QObject *parent = nullptr);
    ~DevelopSession() override;

    void setWorkspace(pk::services::Workspace *workspace);
    pk::services::Workspace *workspace() const;
    void setActive(bool active);
    bool isActive() const;
    void setView(ImageView *view);
    void setBeforeView(ImageView *view);
    ImageView *view() const;
    ImageView *beforeView() const;

    // Loads a photo; the current id again does nothing, an id the catalog
    // does not hold loads no photo (photoChanged with 0).
    void setPhoto(PhotoId id);
    PhotoId photo() const;
    const pk::catalog::PhotoRecord &record() const;
    const DevelopSettings &settings() const;
    // Takes the controller's settings for the current photo: a change emits
    // settingsChanged and renders again.
    void applySettings(const DevelopSettings &settings);
    void onStoredSettingsChanged(const PhotoIds &ids);

    // Edits; each does nothing, or returns false, without workspace,
    // controller or current photo.
    void setAutoSync(bool on);
    bool autoSync() const;
    void beginEdit();
    void applyLive(const Edit &change);
    bool commitEdit(const QString &label);
    void cancelEdit();
    bool applyEdit(const Edit &change, const QString &label);
    bool hasOpenEdit() const;
    // The current photo, then with auto sync the other selected photos in
    // selection order; empty without photo.
    PhotoIds targetIds() const;
    int selectionCount() const;
    DevelopSettings defaultSettings() const;

    // Geometry of the current photo.
    QSize sourceSize() const;
    pk::develop::GeometryPlan geometry() const;
    pk::develop::GeometryPlan geometryFor(const DevelopSettings &settings, bool uncropped) const;
    void setCropOverride(const std::optional<pk::develop::Crop> &crop);
    const std::optional<pk::develop::Crop> &cropOverride() const;
    void setUncropped(bool uncropped);
    bool uncropped() const;
    QSize outputSize() const;

    // What the decode of the file says; until a canvas render filled it,
    // the record's raw flag, 5500 K, tint 0 and scale 1.
    bool sourceIsRaw() const;
    double asShotTemperature() const;
    double asShotTint() const;
    double decodeScale() const;
    bool hasSourceInfo() const;

    // The standard decode of path through the render service's cache; a
    // default decode without render service. Callable from pool work, which
    // passes its cancel flag.
    pk::services::DecodedPhoto decodeSource(const QString &path, pk::image::CancelFlag cancel = nullptr) const;
    // The record's folder path and file name joined with one "/".
    QString sourcePath() const;
    pk::services::RenderService *renderService() const;
    pk::services::DevelopController *controller() const;
    // work runs on the session's pool with a flag that is set the moment the
    // session moves on; done follows on the GUI thread unless it has.
    void runInBackground(std::function<void(pk::image::CancelFlag)> work, std::function<void()> done);
    // The rendered picture's colour at a normalised point (without clipping
    // overlay); invalid without picture or outside [0, 1).
    QColor colorAt(QPointF point) const;

    // Live rendering.
    void scheduleRender();
    void setClipping(bool shadows, bool highlights);
    bool clipShadows() const;
    bool clipHighlights() const;
    void setMaskPreview(bool on);
    bool maskPreview() const;
    void setBeforeVisible(bool visible);
    bool isBeforeVisible() const;
    void viewSizeChanged();
    // Nothing pending, in flight or being presented, and the newest version
    // displayed.
    bool isSettled() const;
    qint64 version() const;
    qint64 displayedVersion() const;
    // The last canvas render without overlay, the last picture put into the
    // after-view (with overlay), the before picture.
    QImage image() const;
    QImage shownImage() const;
    QImage beforeImage() const;
    const pk::image::Histogram &histogram() const;
    const RenderStats &stats() const;
    // The target size of a view's renders: 1024 x 1024 without view or for a
    // view of 64 pixels or less, else its device-pixel size; at least 256 x 256.
    static QSize previewSize(const ImageView *view);
    // The timer that runs the refine pass 150 ms after the last change.
    const QTimer *refineTimer() const;

Q_SIGNALS:
    void workspaceChanged();
    void photoChanged(pk::catalog::PhotoId id);
    void settingsChanged(const pk::develop::DevelopSettings &settings);
    void storedChanged();
    void selectionChanged();
    void imageChanged();
    void beforeImageChanged();
    void histogramChanged(const pk::image::Histogram &histogram);
    void sourceInfoChanged();
    void statsChanged();
    void autoSyncChanged(bool on);

private:
    void onWorkspaceDestroyed();
    void onRenderFinished(const pk::services::RenderResult &result);
    void onRenderDropped(quint64 jobId, const QString &tag);
    void onPreviewReady(PhotoId id, const QImage &image, pk::services::PreviewSize size, bool preliminary);
    void startRender();
    void startLocalRender();
    void presentImage(const QImage &image, QSize size, QRectF region, qint64 version, bool detail,
                      QElapsedTimer latency);
    bool markIfFileGone();
    void showFileGone();
    void refineVisibleRegion();
    void renderBefore();
    void cancelRenders();
    void moveOn();
    void recomputeOutputSize();
    pk::services::RenderRequest makeRenderRequest() const;
    void loadPhoto(PhotoId id, bool force);

    std::unique_ptr<DevelopSessionPrivate> d;
    friend struct DevelopSessionPrivate;
};

} // namespace pk::ui
