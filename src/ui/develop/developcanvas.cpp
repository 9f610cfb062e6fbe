// The develop canvas: view modes, the resize debounce, the grid and the
// split before/after overlay.
#include "developcanvas.h"

#include "ui/develop/developsession.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/rowbands.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pk::ui {

namespace {

double ratioOf(const ImageView &view)
{
    const double d = view.effectiveDevicePixelRatio();
    return d > 0.0 ? d : 1.0;
}

bool showsImage(const ImageView &view)
{
    const QSize size = view.fullSize();
    return view.hasImage() && size.isValid() && !size.isEmpty();
}

double onDevicePixel(double v, double d)
{
    return (std::floor(v * d) + 0.5) / d;
}

} // namespace

// Grid --------------------------------------------------------------------------

int GridOverlay::rowsFor(const QSizeF &display) const
{
    return std::max(2, int(std::lround(display.height() * columns / std::max(display.width(), 1.0))));
}

void GridOverlay::paint(QPainter &painter, ImageView &view)
{
    if (!visible || columns < 1 || !showsImage(view))
        return;
    const QRectF r = view.displayRect();
    const double d = ratioOf(view);
    QColor color = Theme::color(Theme::textBright);
    color.setAlpha(110);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    const int rows = rowsFor(r.size());
    // The columns run the picture's whole height: drawn in bands of rows,
    // their translucent lines blend on this thread (as the split's divider).
    const double margin = 1.0 + 2.0 / d;
    drawInRowBands(painter, r.adjusted(-margin, -margin, margin, margin), [&] {
        for (int i = 1; i < columns; ++i) {
            const double x = onDevicePixel(r.left() + r.width() * i / columns, d);
            painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
        for (int j = 1; j < rows; ++j) {
            const double y = onDevicePixel(r.top() + r.height() * j / rows, d);
            painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        }
    });
}

// Split ---------------------------------------------------------------------------

void SplitOverlay::setImage(const QImage &before)
{
    image = before;
    cache = QPixmap();
    cacheSize = QSizeF();
}

std::optional<SplitOverlay::Placement> SplitOverlay::place(ImageView &view)
{
    if (split == 0 || image.isNull() || !showsImage(view))
        return std::nullopt;
    const double d = ratioOf(view);
    // The view puts its picture's top-left corner on a whole device pixel;
    // the before picture goes to the same pixel, so that both halves line up
    // and the cache is copied row by row instead of resampled at an offset.
    QRectF r = view.displayRect();
    r.moveTopLeft(QPointF(std::round(r.left() * d) / d, std::round(r.top() * d) / d));
    const QSizeF target(std::max(1.0, double(std::lround(r.width() * d))),
                        std::max(1.0, double(std::lround(r.height() * d))));
    if (cache.isNull() || cacheSize != target) {
        if (target.width() * target.height() > double(kMaxCachePixels)) {
            cache = QPixmap();
        } else {
            // The ratio goes on the scaled image first: set on the pixmap, it
            // would detach it and copy every pixel once more.
            QImage scaled = image.scaled(target.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(d);
            cache = QPixmap::fromImage(std::move(scaled));
            ++m_cacheBuilds;
        }
        cacheSize = target;
    }
    QRectF half = r;
    if (split == 1)
        half.setWidth(std::round(r.width() / 2.0));
    else
        half.setHeight(std::round(r.height() / 2.0));
    return Placement{r, half, d};
}

QRectF SplitOverlay::opaqueArea(ImageView &view)
{
    const std::optional<Placement> at = place(view);
    // A picture drawn directly, or one with transparency, covers nothing for sure.
    if (!at || cache.isNull() || cache.hasAlphaChannel())
        return {};
    const QRectF kept(at->picture.topLeft(), QSizeF(cache.size()) / at->ratio);
    return at->half.intersected(QRectF(view.rect())).intersected(kept);
}

void SplitOverlay::paint(QPainter &painter, ImageView &view)
{
    const std::optional<Placement> at = place(view);
    if (!at)
        return;
    const QRectF &r = at->picture;
    const QRectF &half = at->half;
    const double d = at->ratio;
    painter.save();
    painter.setClipRect(half.intersected(QRectF(view.rect())));
    if (!cache.isNull()) {
        // The kept picture is copied onto device pixels: the painter's
        // smoothing would only send every pixel through a slower blend.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        drawDevicePixels(painter, r.topLeft(), cache, cache.rect(), d);
    } else {
        painter.drawImage(r, image);
    }
    painter.restore();
    QColor color = Theme::color(Theme::textBright);
    color.setAlpha(235);
    const QPointF from = split == 1 ? half.topRight() : half.bottomLeft();
    const QPointF to = half.bottomRight();
    // The divider runs the picture's whole height: drawn in bands of rows, its
    // translucent strokes blend on this thread instead of waking the raster
    // engine's workers for a few pixels a row. The area holds the wide shadow
    // stroke with its square caps and the snap to device pixels.
    const double margin = 2.0 + 2.0 / d;
    drawInRowBands(painter, QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin),
                   [&] { toolpaint::drawOutlinedLine(painter, from, to, color, d, false); });
}

// Canvas ---------------------------------------------------------------------------

DevelopCanvas::DevelopCanvas(DevelopSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    qRegisterMetaType<pk::ui::DevelopCanvas::Mode>();
    setObjectName(QStringLiteral("develop.canvas"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);

    m_beforeView = new ImageView(this);
    m_beforeView->setObjectName(QStringLiteral("develop.beforeView"));
    m_beforeView->setInfoLines({tr("Before")});
    m_beforeView->hide();

    m_afterView = new ImageView(this);
    m_afterView->setObjectName(QStringLiteral("develop.afterView"));
    m_afterView->setPlaceholderText(tr("No photo selected"));
    m_beforeView->setPlaceholderText(QString());

    m_layout->addWidget(m_beforeView, 1);
    m_layout->addWidget(m_afterView, 1);

    m_afterView->addOverlay(&m_grid);
    m_afterView->addOverlay(&m_split);

    if (m_session) {
        m_session->setView(m_afterView);
        m_session->setBeforeView(m_beforeView);
    }

    m_resizeTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay is a lower bound.
    m_resizeTimer.setTimerType(Qt::PreciseTimer);
    m_resizeTimer.setInterval(kResizeDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, [this] {
        if (m_session)
            m_session->viewSizeChanged();
    });

    m_beforeView->installEventFilter(this);
    m_afterView->installEventFilter(this);

    if (m_session) {
        connect(m_session, &DevelopSession::beforeImageChanged, this, [this] {
            m_split.setImage(m_session->beforeImage());
            m_afterView->update();
        });
        connect(m_session, &DevelopSession::photoChanged, this, [this] {
            m_split.setImage(QImage());
            m_afterView->setPlaceholderText(m_session->workspace() ? tr("No photo selected")
                                                                   : tr("No catalog is open"));
        });
    }
    Theme::repaintOnChange(this);
}

DevelopCanvas::~DevelopCanvas()
{
    m_beforeView->removeEventFilter(this);
    m_afterView->removeEventFilter(this);
    m_afterView->removeOverlay(&m_split);
    m_afterView->removeOverlay(&m_grid);
}

void DevelopCanvas::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_layout->setDirection(mode == TopBottom ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_beforeView->setVisible(mode == Before || mode == SideBySide || mode == TopBottom);
    m_afterView->setVisible(mode != Before);
    m_afterView->setInfoLines(mode == After ? QStringList() : QStringList{tr("After")});
    if (mode == SideBySide || mode == TopBottom)
        m_afterView->syncWith(m_beforeView);
    else
        m_afterView->unlink();
    m_split.split = mode == SplitLeftRight ? 1 : mode == SplitTopBottom ? 2 : 0;
    m_split.setImage(m_session ? m_session->beforeImage() : QImage());
    if (m_session)
        m_session->setBeforeVisible(mode != After);
    m_afterView->update();
    Q_EMIT modeChanged(mode);
}

DevelopCanvas::Mode DevelopCanvas::mode() const
{
    return m_mode;
}

ImageView *DevelopCanvas::afterView() const
{
    return m_afterView;
}

ImageView *DevelopCanvas::beforeView() const
{
    return m_beforeView;
}

void DevelopCanvas::setGridVisible(bool visible)
{
    m_grid.visible = visible;
    m_afterView->update();
}

bool DevelopCanvas::isGridVisible() const
{
    return m_grid.visible;
}

const GridOverlay &DevelopCanvas::grid() const
{
    return m_grid;
}

const SplitOverlay &DevelopCanvas::splitOverlay() const
{
    return m_split;
}

const QTimer &DevelopCanvas::resizeTimer() const
{
    return m_resizeTimer;
}

bool DevelopCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && (watched == m_afterView || watched == m_beforeView))
        m_resizeTimer.start();
    return QWidget::eventFilter(watched, event);
}

void DevelopCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::border));
}

} // namespace pk::ui
