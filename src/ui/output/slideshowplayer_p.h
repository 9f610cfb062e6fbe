// The slideshow player's private state, shared by its playback code and its
// controls (the bar, the mouse, the keys and the edits).
#pragma once

#include "ui/output/slidepainter.h"
#include "ui/output/slideshowplayer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace pk::services {
struct RenderResult;
}

namespace pk::ui {

class SlideshowPlayerPrivate
{
public:
    using PhotoId = pk::catalog::PhotoId;
    using State = SlideshowPlayer::State;

    // One slide: an empty slide (id 0) draws nothing.
    struct Slide
    {
        PhotoId id = 0;
        SlideContent content;
        int sequence = 0;
        qint64 startTime = 0;
        // The photo scaled (and cropped for zoom to fill) to the device
        // pixels of its place, and what it was made from.
        QImage prepared;
        qint64 preparedKey = 0;
    };

    explicit SlideshowPlayerPrivate(SlideshowPlayer *player);

    SlideshowPlayer *q;
    QPointer<pk::services::Workspace> workspace;
    QObject *context = nullptr;
    SlideshowOptions options;
    pk::services::SlideshowPlaylist *playlist = nullptr;
    State state = State::Idle;
    bool paused = false;
    qint64 pausedAt = 0;
    Slide current;
    Slide previous;
    bool fading = false;
    qint64 fadeStart = 0;
    qint64 fadeEnd = 0;
    qint64 screenStart = 0;
    int pendingStep = 0;
    PhotoId firstId = 0;
    int sequenceCounter = 0;
    int previewIndex = 0;
    int previewCount = 0;
    QHash<PhotoId, QImage> cache;
    QSet<PhotoId> requested;
    QString tagPrefix;
    QElapsedTimer elapsed;
    SlideshowPlayer::Clock clock;
    QTimer *tickTimer = nullptr;
    QTimer *hideTimer = nullptr;
    QTimer *reloadTimer = nullptr;
    QWidget *bar = nullptr;
    QString toastText;
    qint64 toastUntil = 0;
    QString message;
    double aspectRatio = 0.0;
    QImage fadeLayer;
    bool displayAwake = false;
    bool cursorHidden = false;
    std::unique_ptr<pk::platform::DisplayAwake> awake;

    qint64 now() const;
    bool running() const;
    qint64 fadeMs() const;
    qint64 slideMs() const;
    QRect stageRect() const;

    void tick();
    void showSlide(PhotoId id);
    void refreshSlideInfo(Slide &slide) const;
    void advance();
    void requestImage(PhotoId id, bool urgent);
    void onRenderFinished(const pk::services::RenderResult &result);
    void onThumbnail(PhotoId id, const QImage &image);
    void onPhotosChanged(const pk::catalog::PhotoIds &ids);
    void onPhotosRemoved(const pk::catalog::PhotoIds &ids);
    void pruneCache();
    void reload();
    void paintSlideAt(QPainter &painter, const QRectF &rect, Slide &slide, qint64 time, double devicePixelRatio);
    void paintToast(QPainter &painter, const QRectF &stage, qint64 time);
    void keepDisplayAwake(bool on);

    // The controls (slideshowcontrols.cpp).
    static QWidget *createControlBar(SlideshowPlayer *player);
    void updateControlBar();
    void positionControlBar();
    void showControls();
    void onHideTimer();
};

} // namespace pk::ui
