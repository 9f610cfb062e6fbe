// The viewer's controls of a running slideshow: the bar of four buttons that
// shows over the stage when the mouse moves and hides itself (and the
// cursor) after a while, the keys, and the rating, flag and label edits of
// the photo on screen with their toasts.
#include "ui/output/slideshowplayer.h"
#include "ui/output/slideshowplayer_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace pk::ui {

namespace {

// Turns mouse and key input into slideshow commands and photo edits. Mouse moves and presses reach
// showControls, which brings back the cursor and the bar and starts the hide timer; onHideTimer
// later hides both, with cursorHidden remembering that the cursor is blank. The bar's buttons and
// the keys call the same player methods. The edit methods write to the workspace's catalog for the
// photo in d->current and answer with a toast.
constexpr int kIconSize = 22;
constexpr int kEditToastMs = 1600;

// The bar's translucent rounded background; the buttons do the rest.
class ControlBar : public QWidget
{
public:
    explicit ControlBar(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("slideshow.controlBar")); }
    ~ControlBar() override = default;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        QColor color = Theme::color(Theme::toastBackground);
        color.setAlpha(225);
        painter.setBrush(color);
        // Half the height as the radius rounds the ends into half circles.
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// The bar must already have its layout, since the button is added to it here. The object name is
// what setBarIcon looks the button up by. Without focus, a clicked button does not take the keys
// away from the player.
QToolButton *makeBarButton(QWidget *bar, const QString &name, const QString &toolTip)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("slideshow.bar") + name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolTip(toolTip);
    // The player hides its own cursor; the buttons keep theirs.
    button->setCursor(Qt::ArrowCursor);
    bar->layout()->addWidget(button);
    return button;
}

// The pixmap is made for the given pixel ratio, so it has to be set again when the ratio changes.
// A name without a button is ignored.
void setBarIcon(QWidget *bar, const QString &name, const QString &icon, double devicePixelRatio)
{
    if (auto *button = bar->findChild<QToolButton *>(QStringLiteral("slideshow.bar") + name))
        button->setIcon(
            QIcon(Icons::pixmap(icon, kIconSize, devicePixelRatio, Theme::color(Theme::toastText))));
}

// The number of a colour label, 1 red to 5 purple; 0 for none.
int labelNumber(const QString &label)
{
    static const QStringList names{QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green"),
                                   QStringLiteral("blue"), QStringLiteral("purple")};
    // indexOf gives -1 for an unknown name, which the added 1 turns into 0; "green" at index 2
    // gives 3.
    return int(names.indexOf(label)) + 1;
}

} // namespace

// The bar is a child of the player, which owns it, and starts hidden. The buttons have no icons
// until updateControlBar sets them, and the names used here must match the ones there.
QWidget *SlideshowPlayerPrivate::createControlBar(SlideshowPlayer *player)
{
    auto *bar = new ControlBar(player);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(8);
    QObject::connect(makeBarButton(bar, QStringLiteral("Previous"), SlideshowPlayer::tr("Previous slide (Left)")),
                     &QToolButton::clicked, player, &SlideshowPlayer::previous);
    QObject::connect(makeBarButton(bar, QStringLiteral("PlayPause"), SlideshowPlayer::tr("Pause or resume (Space)")),
                     &QToolButton::clicked, player, &SlideshowPlayer::togglePause);
    QObject::connect(makeBarButton(bar, QStringLiteral("Next"), SlideshowPlayer::tr("Next slide (Right)")),
                     &QToolButton::clicked, player, &SlideshowPlayer::next);
    QObject::connect(makeBarButton(bar, QStringLiteral("Exit"), SlideshowPlayer::tr("End the slideshow (Esc)")),
                     &QToolButton::clicked, player, &SlideshowPlayer::stop);
    bar->hide();
    return bar;
}

// The middle button shows what a click will do, not the present state: play while paused, pause
// while running. Call this after a change of paused, or the icon stays behind.
void SlideshowPlayerPrivate::updateControlBar()
{
    const double ratio = q->devicePixelRatioF();
    setBarIcon(bar, QStringLiteral("Previous"), QStringLiteral("previous"), ratio);
    setBarIcon(bar, QStringLiteral("PlayPause"), paused ? QStringLiteral("play") : QStringLiteral("pause"), ratio);
    setBarIcon(bar, QStringLiteral("Next"), QStringLiteral("next"), ratio);
    setBarIcon(bar, QStringLiteral("Exit"), QStringLiteral("close"), ratio);
    positionControlBar();
}

// Centres the bar near the bottom of the stage, after adjustSize has given it its final size. The
// gap below is a 24th of the stage height but at least 12: 45 pixels for a height of 1080, 12 for
// 240.
void SlideshowPlayerPrivate::positionControlBar()
{
    bar->adjustSize();
    const QRect stage = stageRect();
    const int x = stage.x() + stage.width() / 2 - bar->width() / 2;
    const int y = stage.y() + stage.height() - std::max(12, stage.height() / 24) - bar->height();
    bar->move(x, y);
}

// Every call starts the hide countdown afresh, so the bar stays while the mouse keeps moving. It
// is placed before it is shown, so it does not appear at an old position first.
void SlideshowPlayerPrivate::showControls()
{
    if (!running())
        return;
    if (cursorHidden) {
        q->unsetCursor();
        cursorHidden = false;
    }
    positionControlBar();
    bar->show();
    bar->raise();
    hideTimer->start();
}

void SlideshowPlayerPrivate::onHideTimer()
{
    // While the pointer rests on the bar the countdown just runs again, so the buttons do not
    // vanish under it.
    if (running() && bar->isVisible() && bar->underMouse()) {
        hideTimer->start();
        return;
    }
    bar->hide();
    // Once the show has ended the bar still goes away, but the cursor is left visible.
    if (running()) {
        q->setCursor(Qt::BlankCursor);
        cursorHidden = true;
    }
}

void SlideshowPlayer::mouseMoveEvent(QMouseEvent *event)
{
    d->showControls();
    QWidget::mouseMoveEvent(event);
}

void SlideshowPlayer::mousePressEvent(QMouseEvent *event)
{
    if (!isRunning()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click only wakes the controls; it never steps the show.
    d->showControls();
    event->accept();
}

// Keys held with Ctrl, Alt or Meta go to the base class and do not edit the photo. Shift is not in
// the mask, so a shifted digit still counts.
void SlideshowPlayer::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!isRunning() || (event->modifiers() & blocking)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Digits by the key code Qt reports, keypad included, whatever Shift does.
    const int key = event->key();
    // The digit codes are consecutive, so the difference is the rating: Key_3 gives 3 and Key_0
    // removes the rating.
    if (key >= Qt::Key_0 && key <= Qt::Key_5) {
        setRating(key - Qt::Key_0);
    } else if (key == Qt::Key_6) {
        setLabel(QStringLiteral("red"));
    } else if (key == Qt::Key_7) {
        setLabel(QStringLiteral("yellow"));
    } else if (key == Qt::Key_8) {
        setLabel(QStringLiteral("green"));
    } else if (key == Qt::Key_9) {
        setLabel(QStringLiteral("blue"));
    } else {
        switch (key) {
        case Qt::Key_Space:
            togglePause();
            break;
        case Qt::Key_P:
            setFlag(1);
            break;
        case Qt::Key_U:
            setFlag(0);
            break;
        case Qt::Key_X:
            setFlag(-1);
            break;
        case Qt::Key_Escape:
            stop();
            break;
        case Qt::Key_Left:
            previous();
            break;
        case Qt::Key_Right:
            next();
            break;
        // Returns before the accept below, so that a key the show does not use can travel on to
        // the parent widget.
        default:
            QWidget::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

// Does nothing, without a toast, when there is no workspace, no catalog or no current photo (id
// 0). setFlag and setLabel start with the same check.
void SlideshowPlayer::setRating(int rating)
{
    if (!d->workspace || !d->workspace->catalog() || d->current.id == 0)
        return;
    if (!d->workspace->catalog()->setRating({d->current.id}, rating)) {
        showToast(tr("The rating could not be changed"), kEditToastMs);
        return;
    }
    showToast(rating == 0 ? tr("Rating removed") : tr("Rating set to %1").arg(rating), kEditToastMs);
    // The stars can be part of the slide, so its information is read again and the slide
    // repainted. Flag and label are not drawn by paintSlide, and their methods end with the toast.
    d->refreshSlideInfo(d->current);
    update();
}

// Only the sign picks the toast: the keys send 1 for a pick, -1 for a reject and 0 to remove the
// flag.
void SlideshowPlayer::setFlag(int flag)
{
    if (!d->workspace || !d->workspace->catalog() || d->current.id == 0)
        return;
    if (!d->workspace->catalog()->setFlag({d->current.id}, flag)) {
        showToast(tr("The flag could not be changed"), kEditToastMs);
        return;
    }
    if (flag > 0)
        showToast(tr("Flagged as Pick"), kEditToastMs);
    else if (flag < 0)
        showToast(tr("Set as Rejected"), kEditToastMs);
    else
        showToast(tr("Flag removed"), kEditToastMs);
}

void SlideshowPlayer::setLabel(const QString &label)
{
    if (!d->workspace || !d->workspace->catalog() || d->current.id == 0)
        return;
    pk::catalog::Catalog *catalog = d->workspace->catalog();
    // Choosing the label the photo already has takes it off again. This must be read before the
    // write, which changes the stored label.
    const bool clear = catalog->photo(d->current.id).label == label;
    if (!catalog->setLabel({d->current.id}, clear ? QStringLiteral("") : label)) {
        showToast(tr("The label could not be changed"), kEditToastMs);
        return;
    }
    // The chosen label names the toast in both cases, since a removed label is the same as the
    // chosen one.
    const QString name = Theme::labelName(labelNumber(label));
    showToast(clear ? tr("%1 label removed").arg(name) : tr("Label set to %1").arg(name), kEditToastMs);
}

} // namespace pk::ui
