// The navigator: picture, visible-region frame, panning and zoom buttons.
#include "navigatorpanel.h"

#include "librarycore.h"
#include "photoimagehub.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pk::ui {

// Draws a small copy of the active photo with a frame around the part a linked ImageView shows,
// and turns clicks, drags and buttons into requests to that view. refresh() puts the newest
// picture into m_image on core and hub signals, and painting derives the rest: imageRect() places
// the picture, viewRect() lays the visible part over it, and centerOn() runs the same mapping
// backwards. The panel around it holds the zoom buttons, which emit zoomRequested() and do not
// zoom themselves. setImageView() links both classes to a view, and updateButtons() reads the
// check marks back from it.
NavigatorWidget::NavigatorWidget(LibraryCore *core, NavigatorPanel *parent)
    : QWidget(parent)
    , m_core(core)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth(), so the height follows the panel's width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Theme::repaintOnChange(this);
    if (!core)
        return;
    connect(core, &LibraryCore::activeChanged, this, &NavigatorWidget::refresh);
    connect(core, &LibraryCore::contextChanged, this, [this] {
        // refresh() keeps the old picture until a new one arrives, which must not happen across
        // catalogs, so the picture is dropped here first.
        m_image = QImage();
        m_photoId = 0;
        refresh();
    });
    if (PhotoImageHub *hub = core->imageHub()) {
        connect(hub, &PhotoImageHub::imageChanged, this, [this](PhotoId id) {
            if (id == m_photoId)
                refresh();
        });
    }
}

QSize NavigatorWidget::sizeHint() const
{
    return QSize(264, heightForWidth(264));
}

// The height is 0.62 of the width: 264 gives 163.68, rounded to 164.
int NavigatorWidget::heightForWidth(int width) const
{
    return int(std::lround(width * 0.62));
}

bool NavigatorWidget::hasHeightForWidth() const
{
    return true;
}

void NavigatorWidget::setImageView(ImageView *view)
{
    m_view = view;
}

// Runs for a new active photo and also when the hub has a newer picture of the same one. Without
// an active photo the picture is cleared and paintEvent() shows a text instead.
void NavigatorWidget::refresh()
{
    const PhotoId id = m_core ? m_core->activePhoto() : 0;
    if (id != m_photoId) {
        m_photoId = id;
        if (id == 0)
            m_image = QImage();
    }
    if (id != 0 && m_core->imageHub()) {
        const QImage picture = m_core->imageHub()->image(id, false);
        // Until the new photo's own picture arrives the previous one stays.
        if (!picture.isNull())
            m_image = picture;
    }
    // paintEvent() compares only the size of the scaled copy. A new picture of the same shape
    // would pass that test and the old one would stay on screen, so the copy is dropped here.
    m_scaledPixmap = QPixmap();
    update();
}

// Fits the picture, enlarged if need be, into the widget less a 4 pixel margin and centres it. In
// a widget of 264 by 164 the inner area is 256 by 156, and a 6000 by 4000 picture becomes 234 by
// 156 at x 15, y 4.
QRect NavigatorWidget::imageRect() const
{
    if (m_image.isNull())
        return QRect();
    const QRect inner = rect().adjusted(4, 4, -4, -4);
    if (inner.isEmpty())
        return QRect();
    const QSize size = m_image.size().scaled(inner.size(), Qt::KeepAspectRatio);
    return QRect(inner.left() + (inner.width() - size.width()) / 2,
                 inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
}

// visibleRect() gives fractions of the photo. With the picture 234 by 156 at 15, 4, a visible part
// of 0.25, 0.25, 0.5, 0.5 becomes a frame of 117 by 78 at 73.5, 43. The result is empty, and no
// frame is drawn, when the view is hidden, has no image or shows the whole photo.
QRectF NavigatorWidget::viewRect() const
{
    const QRect r = imageRect();
    if (r.isEmpty() || !m_view || !m_view->hasImage() || !m_view->isLargerThanView() || !m_view->isVisible())
        return QRectF();
    const QRectF visible = m_view->visibleRect();
    return QRectF(r.x() + r.width() * visible.x(), r.y() + r.height() * visible.y(), r.width() * visible.width(),
                  r.height() * visible.height());
}

// The reverse of viewRect(): on a picture 234 wide starting at 15, x 132 gives 0.5. Positions
// outside the picture are clamped to its nearest edge, so a drag may leave it. The check for an
// empty rectangle also prevents a division by zero.
void NavigatorWidget::centerOn(QPointF position)
{
    const QRect r = imageRect();
    if (!m_view || r.isEmpty())
        return;
    const double nx = std::clamp((position.x() - r.x()) / r.width(), 0.0, 1.0);
    const double ny = std::clamp((position.y() - r.y()) / r.height(), 0.0, 1.0);
    m_view->setCenter(QPointF(nx, ny));
}

void NavigatorWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        centerOn(event->position());
}

void NavigatorWidget::mouseMoveEvent(QMouseEvent *event)
{
    // In move events button() names no button, so the pressed ones are read from buttons().
    if (event->buttons() & Qt::LeftButton)
        centerOn(event->position());
}

void NavigatorWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::canvas));
    const QRect target = imageRect();
    if (target.isEmpty()) {
        painter.setPen(Theme::color(Theme::textDim));
        painter.setFont(Theme::smallFont());
        const bool catalog = m_core && m_core->catalog();
        painter.drawText(rect(), Qt::AlignCenter,
                         catalog ? NavigatorPanel::tr("No photo selected") : NavigatorPanel::tr("No catalog open"));
        return;
    }
    const double ratio = devicePixelRatioF();
    const QSize device(int(std::lround(target.width() * ratio)), int(std::lround(target.height() * ratio)));
    // The scaled copy is kept between paints and made again when the widget's size or the screen's
    // pixel ratio changes: 234 by 156 at a ratio of 1.5 needs 351 by 234 pixels. IgnoreAspectRatio
    // makes the copy exactly that size; otherwise rounding could make this test fail on each
    // paint.
    if (m_scaledPixmap.size() != device) {
        m_scaledPixmap = QPixmap::fromImage(
            m_image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Tells the painter that these are device pixels, so the copy covers the target rectangle
        // and not an area larger by the ratio.
        m_scaledPixmap.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(target.topLeft(), m_scaledPixmap);

    const QRectF frame = viewRect();
    if (frame.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A thin light line centred on a wider dark one reads on any photo.
    painter.setPen(QPen(Theme::color(Theme::gridBackground), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(frame);
    painter.setPen(QPen(Theme::color(Theme::textBright), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(frame);
}

namespace {

QToolButton *zoomButton(const QString &name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setText(text);
    button->setToolTip(tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

NavigatorPanel::NavigatorPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);
    m_navigator = new NavigatorWidget(core, this);
    layout->addWidget(m_navigator);

    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    row->addStretch();
    m_fitButton = zoomButton(QStringLiteral("navigatorFit"), tr("Fit"), tr("Fit the whole photo in the view"), this);
    m_fillButton = zoomButton(QStringLiteral("navigatorFill"), tr("Fill"), tr("Fill the view with the photo"), this);
    m_oneToOneButton = zoomButton(QStringLiteral("navigatorOneToOne"), QStringLiteral("1:1"), tr("Actual pixels"), this);
    m_ratioButton = zoomButton(QStringLiteral("navigatorMore"), QStringLiteral("2:1"),
                               tr("The zoom ratio chosen from the menu beside it"), this);
    auto *ratios = new QToolButton(this);
    ratios->setObjectName(QStringLiteral("navigatorRatios"));
    ratios->setAutoRaise(true);
    ratios->setIcon(Icons::icon(QStringLiteral("chevron-down")));
    ratios->setToolTip(tr("Other zoom ratios"));
    ratios->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton *button : {m_fitButton, m_fillButton, m_oneToOneButton, m_ratioButton, ratios})
        row->addWidget(button);
    layout->addLayout(row);

    // A click toggles the button by itself; its state is put back to what
    // the view shows once the request was handled, so a click that changes
    // no zoom (or has no view to change) leaves no stray check mark.
    const auto request = [this](int mode, double ratio) {
        Q_EMIT zoomRequested(mode, ratio);
        updateButtons();
    };
    // The mode is 0 for Fit, 1 for Fill and 2 for a given ratio. The first two send 0.0 in place
    // of a ratio.
    connect(m_fitButton, &QToolButton::clicked, this, [request] { request(0, 0.0); });
    connect(m_fillButton, &QToolButton::clicked, this, [request] { request(1, 0.0); });
    connect(m_oneToOneButton, &QToolButton::clicked, this, [request] { request(2, 1.0); });
    // Reads m_ratio at the time of the click, so the button follows the last choice from the menu.
    connect(m_ratioButton, &QToolButton::clicked, this, [this, request] { request(2, m_ratio); });

    auto *menu = new QMenu(ratios);
    for (const double value : menuRatios()) {
        const QString label = ImageView::zoomLabel(value);
        QAction *action = menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, value, label] {
            // Set before the signal goes out, because a zoom change can call updateButtons(),
            // which compares the view's ratio with m_ratio.
            m_ratio = value;
            m_ratioButton->setText(label);
            Q_EMIT zoomRequested(2, value);
        });
    }
    ratios->setMenu(menu);

    updateButtons();
}

// Leaves out 1:1, which has a button of its own.
QList<double> NavigatorPanel::menuRatios()
{
    return {1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 2.0, 3.0, 4.0, 8.0};
}

void NavigatorPanel::setImageView(ImageView *view)
{
    // The old view has connections to two receivers, the navigator and this panel, and both are
    // cut so that it no longer updates either.
    if (m_view) {
        disconnect(m_view, nullptr, m_navigator, nullptr);
        disconnect(m_view, nullptr, this, nullptr);
    }
    m_view = view;
    m_navigator->setImageView(view);
    if (view) {
        // QWidget::update() has several overloads; the empty qOverload picks the one without
        // parameters.
        connect(view, &ImageView::viewChanged, m_navigator, qOverload<>(&QWidget::update));
        connect(view, &ImageView::zoomChanged, this, &NavigatorPanel::updateButtons);
        connect(view, &ImageView::zoomModeChanged, this, &NavigatorPanel::updateButtons);
    }
    m_navigator->update();
    updateButtons();
}

// Without a view no button is checked. The ratio test allows one percent of m_ratio, 0.0025 at 1:4
// and 0.08 at 8:1, so that rounding in the view does not clear the mark. setChecked() does not
// emit clicked(), so no new zoom request starts from here.
void NavigatorPanel::updateButtons()
{
    const ImageView::ZoomMode mode = m_view ? m_view->zoomMode() : ImageView::Fit;
    const double r = m_view ? m_view->zoomRatio() : 0.0;
    const bool ratioMode = m_view && mode == ImageView::Ratio;
    m_fitButton->setChecked(m_view && mode == ImageView::Fit);
    m_fillButton->setChecked(m_view && mode == ImageView::Fill);
    m_oneToOneButton->setChecked(ratioMode && std::abs(r - 1.0) < 0.01);
    m_ratioButton->setChecked(ratioMode && std::abs(r - m_ratio) < m_ratio * 0.01);
}

} // namespace pk::ui
