// The widget that plays a slideshow: embedded in the Slideshow module as its
// preview, or as a full-screen window of its own. It follows its own
// playlist, fetches each photo from the render service at the size of its
// stage, animates cross-fades, pan and zoom and the blank opening and closing
// screens on a clock of its own, and lets the viewer step, pause and rate.
#pragma once

#include "catalog/catalogtypes.h"
#include "ui/output/slideshowoptions.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace pk::platform {
class DisplayAwake;
}
namespace pk::services {
class SlideshowPlaylist;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class SlideshowPlayerPrivate;

// One player. GUI thread only. It owns its playlist, its timers and its
// control bar; it never owns the workspace, which it watches through a
// guarded pointer, and it connects to the workspace's services through one
// context object that is replaced with every workspace, so results of an
// old workspace never arrive.
//
// States: idle (nothing, or the message), preview (a still photo), and the
// running states waiting (for the first image), opening screen, playing and
// closing screen. Mouse, keys and the tick act only while a show runs; in
// idle and preview, presses and keys go on to the parent widgets.
//
// Signals: finished whenever a running show ends (stop, last slide, last
// photo removed, a new start, the window closed; never from the
// destructor); slideChanged when a photo becomes the current slide, with its
// playlist position; pausedChanged after every change of the paused flag.
//
// Failures: without a workspace no images are asked for and no texts read,
// so a started show waits on the backdrop; a render that fails shows the
// slide's overlays on the backdrop; catalog edits that fail show a toast.
class SlideshowPlayer : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    enum class State : int { Idle = 0, Preview = 1, Waiting = 2, OpeningScreen = 3, Playing = 4, ClosingScreen = 5 };

    explicit SlideshowPlayer(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Withdraws the keep-display-on request; emits nothing.
    ~SlideshowPlayer() override;

    void setWorkspace(pk::services::Workspace *workspace);
    pk::services::Workspace *workspace() const;
    // Equal options (durations compared with a relative tolerance) change nothing.
    void setOptions(const SlideshowOptions &options);
    const SlideshowOptions &options() const;
    // Width over height of the stage; 0.05 or less makes the stage the whole widget.
    void setAspectRatio(double ratio);
    double aspectRatio() const;
    // A still photo with its 0-based slide number and count; id 0 clears.
    // Ignored while a show runs.
    void setPreviewPhoto(PhotoId id, int index, int count);
    // Shown centred when there is no slide.
    void setMessage(const QString &message);

    // Starts a show of the photos at startId (the first photo of the play
    // order when startId is not among them). A running show is stopped
    // first. False, and nothing changes, for an empty list.
    bool start(const PhotoIds &photos, PhotoId startId = 0);
    // Ends a running show; does nothing otherwise.
    void stop();
    void setPaused(bool paused);
    void togglePause();
    // One slide forward or back; only while slides play.
    void next();
    void previous();
    // Cancels the render jobs of photos asked for and not yet received, and
    // forgets every request.
    void cancelPendingRenders();
    bool isRunning() const;
    bool isPaused() const;
    State state() const;
    void showToast(const QString &text, int milliseconds);

    // The viewer's edits of the photo on screen, confirmed by a toast; they
    // need a workspace with a catalog and a slide with a photo.
    void setRating(int rating);
    void setFlag(int flag);
    // Sets the label, or clears it when the photo already has exactly it.
    void setLabel(const QString &label);

    // What the player shows now: the photo of the current slide (0 for
    // none) and the toast text (empty when none is up).
    PhotoId currentPhoto() const;
    QString toastText() const;
    // The prefix of this player's render tags, "slideshow/<address in hex>/".
    QString tagPrefix() const;
    // The photos whose images are held, in no particular order.
    PhotoIds cachedPhotos() const;
    // The playlist the show follows.
    pk::services::SlideshowPlaylist *playlist() const;
    // Where the slides are drawn within the widget.
    QRect stageRect() const;
    // Draws the current frame into the stage rectangle of any painter.
    void renderFrame(QPainter &painter, const QRectF &stage, double devicePixelRatio);

    // Replaces the clock (a monotonic timer by default), so that time can be
    // stepped by hand. A null function brings the default back.
    void setClock(Clock clock);
    qint64 now() const;
    // Replaces the keep-display-on helper (the session bus's by default).
    void setDisplayAwake(std::unique_ptr<pk::platform::DisplayAwake> awake);

Q_SIGNALS:
    void finished();
    void slideChanged(pk::catalog::PhotoId id, int position);
    void pausedChanged(bool paused);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<SlideshowPlayerPrivate> d;
    friend class SlideshowPlayerPrivate;
};

} // namespace pk::ui
