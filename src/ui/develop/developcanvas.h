// The centre of the Develop module: the after and before views of the photo
// being developed, arranged by a view mode, with the alignment grid and the
// split before/after overlay on the after view.
#pragma once

#include "ui/widgets/imageviewoverlay.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace pk::ui {

class DevelopSession;
class ImageView;

// Grid lines over the picture, with cells close to square: `columns`
// columns and as many rows as fit the picture's aspect (at least 2). Lines
// lie on device-pixel centres. Paint only; takes no input.
class GridOverlay : public ImageViewOverlay
{
public:
    void paint(QPainter &painter, ImageView &view) override;
    // The number of rows for a display rectangle of that size.
    int rowsFor(const QSizeF &display) const;

    bool visible = false;
    int columns = 12;
};

// The before picture over the left (split 1) or upper (split 2) half of
// the after view, with a divider; nothing for split 0 or without a before
// picture. The scaled picture is kept as a pixmap per device size of the
// display rectangle, except above 16,000,000 device pixels, where it is drawn
// directly. A kept picture without transparency is reported as the opaque
// area, so the view does not draw its own picture under it. Paint only;
// takes no input.
class SplitOverlay : public ImageViewOverlay
{
public:
    static constexpr qint64 kMaxCachePixels = 16'000'000;

    void paint(QPainter &painter, ImageView &view) override;
    // Brings the kept picture up to date for the view's display size.
    QRectF opaqueArea(ImageView &view) override;
    // Stores the before picture and drops the cache.
    void setImage(const QImage &image);
    // How many times the before picture was scaled into the cache.
    int cacheBuilds() const { return m_cacheBuilds; }

    int split = 0;
    QImage image;
    QPixmap cache;
    QSizeF cacheSize;

private:
    // Where the before picture goes: the display rectangle with its top-left
    // corner on the device pixel the view puts its picture on, the half of it
    // the before picture shows in, and the view's ratio.
    struct Placement
    {
        QRectF picture;
        QRectF half;
        double ratio = 1.0;
    };
    // The placement for the view, with the kept picture scaled for it;
    // nothing when there is nothing to draw.
    std::optional<Placement> place(ImageView &view);

    int m_cacheBuilds = 0;
};

// Owns both views and hands them to the session (which renders into them);
// the session is not owned and must outlive the canvas. Resizes of either
// view reach the session's viewSizeChanged once, 120 ms after the last one.
// Destruction takes the grid and split overlays off the after view before the
// views go. GUI thread only.
class DevelopCanvas : public QWidget
{
    Q_OBJECT
public:
    enum Mode { After = 0, Before = 1, SideBySide = 2, TopBottom = 3, SplitLeftRight = 4, SplitTopBottom = 5 };
    Q_ENUM(Mode)
    // The mode a mode number names (the toolbar's buttons and the module's
    // setCanvasMode speak in numbers); numbers outside the enum give After.
    static constexpr Mode modeFromNumber(int number)
    {
        return number >= After && number <= SplitTopBottom ? Mode(number) : After;
    }

    static constexpr int kResizeDelayMs = 120;

    DevelopCanvas(DevelopSession *session, QWidget *parent = nullptr);
    ~DevelopCanvas() override;

    // Emits modeChanged unless mode is the current one.
    void setMode(Mode mode);
    Mode mode() const;
    ImageView *afterView() const;
    ImageView *beforeView() const;
    void setGridVisible(bool visible);
    bool isGridVisible() const;
    const GridOverlay &grid() const;
    const SplitOverlay &splitOverlay() const;
    const QTimer &resizeTimer() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void modeChanged(pk::ui::DevelopCanvas::Mode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DevelopSession *const m_session;
    QBoxLayout *m_layout = nullptr;
    ImageView *m_beforeView = nullptr;
    ImageView *m_afterView = nullptr;
    Mode m_mode = After;
    GridOverlay m_grid;
    SplitOverlay m_split;
    QTimer m_resizeTimer;
};

} // namespace pk::ui
