// The develop session's state, shared by its two source files.
#pragma once

#include "developsession.h"

#include "services/developcontroller.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/widgets/imageview.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

namespace pk::ui {

inline const QString kCanvasTag = QStringLiteral("develop-canvas");
inline const QString kDetailTag = QStringLiteral("develop-detail");
inline const QString kBeforeTag = QStringLiteral("develop-before");

struct DevelopSessionPrivate
{
    QPointer<pk::services::Workspace> workspace;
    bool attached = false;
    QPointer<pk::services::RenderService> renders;
    // The same render service for pool work, which may not read a QPointer.
    std::atomic<pk::services::RenderService *> renderRaw{nullptr};
    QPointer<pk::services::PreviewCache> previews;
    QPointer<pk::services::DevelopController> controller;
    QPointer<pk::services::SelectionModel> selection;
    QList<QMetaObject::Connection> connections;
    QPointer<ImageView> view;
    QPointer<ImageView> beforeView;

    bool active = false;
    pk::catalog::PhotoId photo = 0;
    pk::catalog::PhotoRecord record;
    pk::develop::DevelopSettings settings;
    bool sourceRaw = false;
    double asShotTemperature = 5500.0;
    double asShotTint = 0.0;
    double decodeScale = 1.0;
    bool sourceKnown = false;
    bool autoSync = false;
    bool uncropped = false;
    std::optional<pk::develop::Crop> cropOverride;
    bool clipShadows = false;
    bool clipHighlights = false;
    bool maskPreview = false;
    bool beforeVisible = false;
    qint64 generation = 1;
    // Set, and replaced by a fresh one, whenever the generation moves on;
    // pool work holds its own reference.
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);

    // Live rendering.
    qint64 version = 0;
    qint64 displayedVersion = 0;
    qint64 inFlightVersion = 0;
    qint64 detailVersion = 0;
    bool pending = false;
    quint64 canvasJob = 0;
    quint64 detailJob = 0;
    quint64 beforeJob = 0;
    bool localRender = false;
    qint64 presentSequence = 0;
    qint64 lastShownSequence = 0;
    int presentsInFlight = 0;
    QElapsedTimer latency;
    QElapsedTimer inFlightLatency;
    QElapsedTimer renderTimer;
    QImage resultImage;
    QSize resultSize;
    QSize requestedSize;
    QImage shownImage;
    // The shown image as rendered, before the clipping overlay.
    QImage shownPlain;
    bool imageShown = false;
    // The last canvas render found the photo's file gone; the after-view
    // says so until a render succeeds or another photo is loaded.
    bool fileGone = false;
    QImage beforeImage;
    QSize outputSize;
    pk::image::Histogram histogram;
    RenderStats stats;

    QThreadPool pool;
    QTimer refineTimer;

    void disconnectAll();
};

} // namespace pk::ui
