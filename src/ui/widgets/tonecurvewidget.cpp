// Geometry, editing, input and painting of the tone-curve widget.
#include "ui/widgets/tonecurvewidget.h"

#include "image/histogram.h"
#include "ui/theme/theme.h"
#include "ui/widgets/gesturetiming_p.h"
#include "ui/widgets/histogramwidget.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/tonecurvemath.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pk::ui {

namespace {

using pk::develop::ToneCurve;

// Closest two points may come in x, in levels.
constexpr double kPointSpacing = 0.01;
// How far outside the plot a dragged interior point is taken out.
constexpr double kTakeOutMargin = 30.0;
// Radius within which a press picks a point, in pixels.
constexpr double kPointHitRadius = 8.0;
// Region amounts and the full plot height of a region drag.
constexpr double kAmountLimit = 100.0;
// Lets the user shape a tone curve by dragging or keying points, splits and region amounts, and
// paints the result. Mouse and key handlers turn their input into new values for functions such as
// movePoint, setSplit and setAmount, which change the one stored curve and call report. report
// opens a gesture before its first change, so editingStarted, a run of curveChanged and
// editingFinished come in that order. Painting puts the curve and its handles over a cached image,
// so a change to what that image shows must set layerDirty.
constexpr double kRegionDragUnits = 200.0;

// Point coordinates are stored with four decimals: a key step of 1/255 up from 0.5 is kept as
// 0.5039.
double round4(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

// Clamps to 0..1; a value that is not a number stays one.
double clamp01(double value)
{
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

double clampAmount(double value)
{
    return std::clamp(value, -kAmountLimit, kAmountLimit);
}

// A stored value that is not a number counts as 0 when edited or shown, as
// rendering counts such an amount.
double orZero(double value)
{
    return std::isnan(value) ? 0.0 : value;
}

const QList<QPointF> &endPoints()
{
    static const QList<QPointF> points{QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    return points;
}

} // namespace

// Holds the curve together with the state of editing and painting it. selected is an index into
// currentPoints, with -1 for no selection; drag tells which of the dragged fields count.
struct ToneCurveWidget::Private
{
    enum class Drag { None, Point, Split, Region };

    explicit Private(ToneCurveWidget *owner)
        : q(owner)
    {
    }

    ToneCurveWidget *q;
    ToneCurve curve;
    pk::image::Histogram histogram;
    bool histogramShown = false;
    Mode mode = Mode::Point;
    Channel channel = Channel::Rgb;
    ParametricFunction function;
    SegmentedControl *selector = nullptr;
    Drag drag = Drag::None;
    int selected = -1;
    int draggedSplit = 0;
    Region draggedRegion = Region::None;
    Region hovered = Region::None;
    Region focused = Region::Lights;
    // True while the dragged point is out of the list; takenPoint then holds the place where it
    // goes back in.
    bool takenOut = false;
    QPointF takenPoint;
    QPointF pressPoint;
    // The way from the pointer to the centre of what was grabbed, added to later positions so that
    // the point or handle does not jump under the pointer.
    QPointF grabOffset;
    double regionValueAtPress = 0.0;
    bool gestureOpen = false;
    QTimer gestureTimer;
    // The plot's unchanging layers at device resolution (see paintEvent).
    QImage layer;
    bool layerDirty = true;

    QList<QPointF> &list()
    {
        switch (channel) {
        case Channel::Red:
            return curve.red;
        case Channel::Green:
            return curve.green;
        case Channel::Blue:
            return curve.blue;
        case Channel::Rgb:
            break;
        }
        return curve.rgb;
    }

    const QList<QPointF> &list() const { return const_cast<Private *>(this)->list(); }

    QList<QPointF> currentPoints() const { return list().size() >= 2 ? list() : endPoints(); }

    bool validSelection() const { return selected >= 0 && selected < currentPoints().size(); }

    // Needed before an index from currentPoints is used on list(), which is empty for the
    // identity. Where no edit follows, emptyIdentity takes the two points away again.
    void ensureEndPoints()
    {
        if (list().size() < 2)
            list() = endPoints();
    }

    // A list that is exactly the two end points means the identity and is
    // stored empty.
    void emptyIdentity()
    {
        if (list() == endPoints())
            list().clear();
    }

    // Call it after the change is stored, as the signal carries the curve. The gesture opens here
    // and not on the press, so a click that changes nothing emits nothing. The flag goes up before
    // the signal, so a slot that leads back here does not open the gesture twice.
    void report()
    {
        if (!gestureOpen) {
            gestureOpen = true;
            Q_EMIT q->editingStarted();
        }
        q->update();
        Q_EMIT q->curveChanged(curve);
    }

    // Also stops the key timer, so that an old timeout cannot cut a later gesture short. With no
    // gesture open it emits nothing, which lets callers run it both before and after an edit.
    void endGesture()
    {
        gestureTimer.stop();
        if (gestureOpen) {
            gestureOpen = false;
            Q_EMIT q->editingFinished();
        }
    }

    // Keeps the points in order and kPointSpacing apart by clamping x between the neighbours:
    // between points at 0.3 and 0.6, x stays within 0.31 to 0.59. An end point may move inward but
    // not beyond 0 or 1.
    void movePoint(int i, double x, double y)
    {
        ensureEndPoints();
        QList<QPointF> &points = list();
        if (i < 0 || i >= points.size())
            return;
        const double low = i > 0 ? points.at(i - 1).x() + kPointSpacing : 0.0;
        const double high = i < points.size() - 1 ? points.at(i + 1).x() - kPointSpacing : 1.0;
        // Where the neighbours leave no room, x stays as it is and y can still change; std::clamp
        // must not be called with low above high.
        const double newX = low <= high ? round4(std::clamp(x, low, high)) : points.at(i).x();
        const double newY = round4(std::clamp(y, 0.0, 1.0));
        if (points.at(i) == QPointF(newX, newY)) {
            // Nothing moved, but ensureEndPoints may have filled an empty list, so it is emptied
            // again.
            emptyIdentity();
            return;
        }
        points[i] = QPointF(newX, newY);
        emptyIdentity();
        report();
    }

    // The first and the last point cannot be removed, so the list keeps its two ends. The
    // selection is dropped before report, since the old index now names the next point.
    void deletePoint(int i)
    {
        QList<QPointF> &points = list();
        if (points.size() <= 2 || i <= 0 || i >= points.size() - 1)
            return;
        points.removeAt(i);
        selected = -1;
        emptyIdentity();
        report();
    }

    double split(int i) const
    {
        return i == 0 ? curve.shadowSplit : (i == 1 ? curve.midtoneSplit : curve.highlightSplit);
    }

    // Splits are in percent; a new value is held at least 5 away from its neighbours and within 5
    // to 95. With splits at 25, 50 and 75 the middle one can go from 30 to 70.
    void setSplit(int i, double value)
    {
        double low = 5.0;
        double high = 95.0;
        if (i == 0) {
            high = curve.midtoneSplit - 5.0;
        } else if (i == 1) {
            low = curve.shadowSplit + 5.0;
            high = curve.highlightSplit - 5.0;
        } else {
            low = curve.midtoneSplit + 5.0;
        }
        // Also refuses bounds that are not numbers.
        if (!(low <= high))
            return;
        const double v = std::clamp(std::round(value), low, high);
        double &stored = i == 0 ? curve.shadowSplit : (i == 1 ? curve.midtoneSplit : curve.highlightSplit);
        if (v == stored)
            return;
        stored = v;
        report();
    }

    double &amount(Region region)
    {
        switch (region) {
        case Region::Shadows:
            return curve.shadows;
        case Region::Darks:
            return curve.darks;
        case Region::Lights:
            return curve.lights;
        case Region::Highlights:
        case Region::None:
            break;
        }
        return curve.highlights;
    }

    double amountOf(Region region) const { return const_cast<Private *>(this)->amount(region); }

    void setAmount(Region region, double value)
    {
        double &stored = amount(region);
        if (value == stored)
            return;
        stored = value;
        report();
    }

    // A level exactly on a split belongs to the region above it: with splits at 25, 50 and 75,
    // level 0.25 is in Darks.
    Region regionAt(double level) const
    {
        if (level < curve.shadowSplit / 100.0)
            return Region::Shadows;
        if (level < curve.midtoneSplit / 100.0)
            return Region::Darks;
        if (level < curve.highlightSplit / 100.0)
            return Region::Lights;
        return Region::Highlights;
    }

    void setHovered(Region region)
    {
        if (region == hovered)
            return;
        hovered = region;
        q->update();
        Q_EMIT q->hoveredRegionChanged(region);
    }

    // In point mode the selector stands above the plot; 6 pixels over it and 4 under it make up
    // the 10.
    int plotTop() const
    {
        return mode == Mode::Point ? selector->sizeHint().height() + 10 : 6;
    }

    // The plot is a square, limited by the width less 6 pixels at each side and by the height less
    // 20 pixels below, which hold the split handles or the In/Out text. It does not go under 16
    // pixels, even if the widget is smaller. Level 1 lies at left() + width(), because
    // QRect::right() is one pixel short of that.
    QRect plot() const
    {
        const int top = plotTop();
        const int side = std::max(16, std::min(q->width() - 12, q->height() - top - 20));
        return QRect(6 + (q->width() - 12 - side) / 2, top, side, side);
    }

    // Level 0 is at the bottom, so y is turned over. In a 200-pixel plot with its corner at (6,
    // 6), level (0.25, 0.75) lands at (56, 56). toLevel goes the other way and clamps to 0..1.
    QPointF toWidget(const QPointF &level) const
    {
        const QRect r = plot();
        return QPointF(r.left() + r.width() * level.x(), r.top() + r.width() * (1.0 - level.y()));
    }

    QPointF toLevel(const QPointF &position) const
    {
        const QRect r = plot();
        return QPointF(clamp01((position.x() - r.left()) / r.width()),
                       clamp01(1.0 - (position.y() - r.top()) / r.width()));
    }

    bool inPlot(const QPointF &position, double grow) const
    {
        const QRect r = plot();
        return position.x() >= r.left() - grow && position.x() <= r.left() + r.width() + grow
            && position.y() >= r.top() - grow && position.y() <= r.top() + r.width() + grow;
    }

    // The 12-pixel box hangs 1 pixel below the plot, centred on its split; handleAt accepts 2
    // pixels more at the sides and 3 more above and below.
    QRectF handleRect(int i) const
    {
        const QRect r = plot();
        const double centre = r.left() + r.width() * split(i) / 100.0;
        return QRectF(centre - 6.0, r.top() + r.width() + 1.0, 12.0, 12.0);
    }

    // The handle whose hit area holds the position; of overlapping ones the
    // one with the nearest centre, the first on a tie. -1 for none.
    int handleAt(const QPointF &position) const
    {
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i) {
            const QRectF handle = handleRect(i);
            if (!handle.adjusted(-2.0, -3.0, 2.0, 3.0).contains(position))
                continue;
            const double distance = std::abs(handle.center().x() - position.x());
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The nearest current point within the hit radius; the later one on a tie.
    int pointAt(const QPointF &position) const
    {
        const QList<QPointF> points = currentPoints();
        int best = -1;
        double bestDistance = kPointHitRadius;
        for (int i = 0; i < points.size(); ++i) {
            const QPointF delta = toWidget(points.at(i)) - position;
            const double distance = std::hypot(delta.x(), delta.y());
            if (distance <= bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Runs again after a resize or a mode change. The selector gets 160 pixels, or its hint if
    // that is wider, cut to the widget's width less the margins but not below 40.
    void layoutSelector()
    {
        if (mode != Mode::Point) {
            selector->hide();
            return;
        }
        const QSize hint = selector->sizeHint();
        const int width = std::max(40, std::min(q->width() - 12, std::max(160, hint.width())));
        selector->setGeometry(6, 6, width, hint.height());
        selector->show();
    }

    // Takes the point under the pointer, or adds one on the curve at the pointer's x, and starts
    // dragging it. A press outside the plot and away from the points clears the selection.
    void pressPointMode(const QPointF &position)
    {
        int taken = pointAt(position);
        if (taken < 0 && inPlot(position, 1.0)) {
            ensureEndPoints();
            QList<QPointF> &points = list();
            const double x = round4(toLevel(position).x());
            const auto at = std::find_if(points.cbegin(), points.cend(),
                                         [x](const QPointF &p) { return !(p.x() < x); });
            // The first point not left of x marks the place where a new point keeps the list
            // sorted: between ends at 0 and 1, an x of 0.4 gives index 1.
            const int index = int(at - points.cbegin());
            const bool nearPrevious = index > 0 && x - points.at(index - 1).x() < kPointSpacing;
            const bool nearNext = index < points.size() && points.at(index).x() - x < kPointSpacing;
            if (nearPrevious || nearNext) {
                // Too close to add one: the near point is dragged instead.
                emptyIdentity();
                taken = nearPrevious ? index - 1 : index;
            } else {
                // The new point takes its y from the curve and not from the pointer, so adding it
                // does not pull the curve to the press position.
                const double y = round4(clamp01(pointCurveValue(points, x)));
                points.insert(index, QPointF(x, y));
                // Set before report, so a slot that asks for selectedPoint already gets the new
                // point.
                selected = index;
                taken = index;
                report();
            }
        }
        if (taken >= 0) {
            selected = taken;
            drag = Drag::Point;
            grabOffset = toWidget(currentPoints().at(taken)) - position;
        } else {
            selected = -1;
        }
    }

    // Moves the selected point, or takes an interior one out once the pointer is more than
    // kTakeOutMargin outside the plot. While the point is out, coming back within that margin puts
    // it in again and goes on moving it, all in the same gesture.
    void dragPoint(const QPointF &position)
    {
        const QRect r = plot();
        const bool outside = position.x() < r.left() - kTakeOutMargin
            || position.x() > r.left() + r.width() + kTakeOutMargin || position.y() < r.top() - kTakeOutMargin
            || position.y() > r.top() + r.width() + kTakeOutMargin;
        if (takenOut) {
            if (outside)
                return;
            // Taking the point out may have left the bare identity, which is stored empty, so the
            // two ends have to be back before the insertion.
            ensureEndPoints();
            QList<QPointF> &points = list();
            const double x = takenPoint.x();
            const auto at = std::find_if(points.cbegin(), points.cend(),
                                         [x](const QPointF &p) { return !(p.x() < x); });
            const int index = int(at - points.cbegin());
            points.insert(index, takenPoint);
            takenOut = false;
            selected = index;
            report();
        } else if (outside && selected > 0 && list().size() > 2 && selected < list().size() - 1) {
            takenPoint = list().takeAt(selected);
            takenOut = true;
            selected = -1;
            emptyIdentity();
            report();
            return;
        }
        const QPointF level = toLevel(position + grabOffset);
        movePoint(selected, level.x(), level.y());
    }

    void hoverParametric(const QPointF &position)
    {
        if (handleAt(position) >= 0) {
            q->setCursor(Qt::SizeHorCursor);
            setHovered(Region::None);
        } else if (inPlot(position, 0.0)) {
            q->setCursor(Qt::SizeVerCursor);
            setHovered(regionAt(toLevel(position).x()));
        } else {
            q->unsetCursor();
            setHovered(Region::None);
        }
    }

    bool keyPointMode(QKeyEvent *event);
    bool keyParametricMode(QKeyEvent *event);
    void insertInWidestGap();
    void paintStaticLayers(QPainter &painter, const QRect &r) const;
    void paintDiagonal(QPainter &painter, const QRect &r) const;
    void paintBackdrop(QPainter &painter, const QRect &r) const;
    void paintRegions(QPainter &painter, const QRect &r) const;
    void paintCurve(QPainter &painter, const QRect &r, const QColor &color) const;
    void paintHandlesOrPoints(QPainter &painter, const QRect &r, const QColor &color) const;
};

ToneCurveWidget::ToneCurveWidget(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and nothing would be highlighted
    // on hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Tone curve"));

    d->selector = new SegmentedControl(this);
    d->selector->addSegment(tr("RGB"), QString(), tr("Edit the curve of all channels"));
    d->selector->addSegment(tr("R"), QString(), tr("Red channel curve"));
    d->selector->addSegment(tr("G"), QString(), tr("Green channel curve"));
    d->selector->addSegment(tr("B"), QString(), tr("Blue channel curve"));
    d->selector->setAccessibleName(tr("Curve channel"));
    connect(d->selector, &SegmentedControl::currentChanged, this, [this](int index) {
        // A key gesture may still be waiting for its timer; it ends before the channel changes, so
        // that its edits all belong to one channel.
        d->endGesture();
        // The segment index is cast to Channel, so the segments must be added in the order of its
        // values.
        d->channel = Channel(std::clamp(index, 0, 3));
        d->layerDirty = true;
        d->selected = -1;
        update();
        Q_EMIT channelChanged(d->channel);
    });
    d->layoutSelector();

    // The timer serves key edits: each one restarts it, so a run of presses less than kGestureMs
    // apart forms one gesture.
    d->gestureTimer.setSingleShot(true);
    d->gestureTimer.setInterval(kGestureMs);
    connect(&d->gestureTimer, &QTimer::timeout, this, [this] { d->endGesture(); });
    Theme::repaintOnChange(this);
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] { d->layerDirty = true; });
}

// Defined here, where Private is a complete type, as std::unique_ptr needs for deleting it.
ToneCurveWidget::~ToneCurveWidget() = default;

// Takes a curve from outside and emits nothing. An equal curve returns early, which covers an
// owner that writes back what curveChanged sent.
void ToneCurveWidget::setCurve(const pk::develop::ToneCurve &curve)
{
    if (curve == d->curve)
        return;
    d->curve = curve;
    // During a drag the index is kept even if it no longer fits, and movePoint and dragPoint check
    // it before use; otherwise a selection beyond the new list is dropped.
    if (d->drag == Private::Drag::None && !d->validSelection())
        d->selected = -1;
    update();
}

pk::develop::ToneCurve ToneCurveWidget::curve() const
{
    return d->curve;
}

void ToneCurveWidget::setHistogram(const pk::image::Histogram &histogram)
{
    // The backdrop is kept in the cached layer: an equal histogram leaves
    // it, and the widget, as they are.
    if (d->histogramShown && sameHistogram(histogram, d->histogram))
        return;
    d->histogram = histogram;
    d->histogramShown = histogram.count != 0;
    d->layerDirty = true;
    update();
}

void ToneCurveWidget::clearHistogram()
{
    d->histogramShown = false;
    d->layerDirty = true;
    update();
}

bool ToneCurveWidget::isHistogramShown() const
{
    return d->histogramShown;
}

void ToneCurveWidget::setMode(Mode mode)
{
    if (mode == d->mode)
        return;
    d->endGesture();
    d->mode = mode;
    d->layerDirty = true;
    d->drag = Private::Drag::None;
    d->takenOut = false;
    d->selected = -1;
    d->setHovered(Region::None);
    // The mode has to be set by now: the selector's visibility and, through plotTop, the result of
    // heightForWidth both depend on it.
    d->layoutSelector();
    updateGeometry();
    update();
}

ToneCurveWidget::Mode ToneCurveWidget::mode() const
{
    return d->mode;
}

ToneCurveWidget::Channel ToneCurveWidget::channel() const
{
    return d->channel;
}

void ToneCurveWidget::setParametricFunction(ParametricFunction function)
{
    d->function = std::move(function);
    update();
}

int ToneCurveWidget::selectedPoint() const
{
    return d->selected;
}

ToneCurveWidget::Region ToneCurveWidget::hoveredRegion() const
{
    return d->hovered;
}

ToneCurveWidget::Region ToneCurveWidget::focusedRegion() const
{
    return d->focused;
}

// Gives the name with the amount as a whole number and a plus sign if positive: 12.4 in Lights
// reads "Lights +12" and -0.3 reads "Lights 0". None gives an empty string.
QString ToneCurveWidget::regionLabel(Region region, double amount)
{
    QString name;
    switch (region) {
    case Region::Shadows:
        name = tr("Shadows");
        break;
    case Region::Darks:
        name = tr("Darks");
        break;
    case Region::Lights:
        name = tr("Lights");
        break;
    case Region::Highlights:
        name = tr("Highlights");
        break;
    case Region::None:
        return QString();
    }
    // Adding 0 turns a rounded -0 into 0, which reads without a sign.
    const double value = std::round(orZero(amount)) + 0.0;
    return QStringLiteral("%1 %2%3").arg(name, value > 0.0 ? QStringLiteral("+") : QString(),
                                         QString::number(value, 'f', 0));
}

QRect ToneCurveWidget::plotRect() const
{
    return d->plot();
}

QRectF ToneCurveWidget::splitHandleRect(int split) const
{
    if (split < 0 || split > 2)
        return {};
    return d->handleRect(split);
}

bool ToneCurveWidget::hasHeightForWidth() const
{
    return true;
}

// The counterpart of plot(): at the height returned here the square fills the width. In parametric
// mode a width of 212 gives 6 + 200 + 20 = 226, from which plot() gets a side of 200 again.
int ToneCurveWidget::heightForWidth(int width) const
{
    return d->plotTop() + std::max(width - 12, 16) + 20;
}

QSize ToneCurveWidget::minimumSizeHint() const
{
    return QSize(140, heightForWidth(140));
}

void ToneCurveWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF position = event->position();
    // Ends a key gesture that is still waiting for its timer, so that the drag becomes a gesture
    // of its own.
    d->endGesture();
    d->pressPoint = position;
    d->takenOut = false;
    if (d->mode == Mode::Parametric) {
        const int handle = d->handleAt(position);
        if (handle >= 0) {
            d->drag = Private::Drag::Split;
            d->draggedSplit = handle;
            d->grabOffset = QPointF(d->handleRect(handle).center().x() - position.x(), 0.0);
        } else if (d->inPlot(position, 0.0)) {
            const Region region = d->regionAt(d->toLevel(position).x());
            d->drag = Private::Drag::Region;
            d->draggedRegion = region;
            d->focused = region;
            // The drag is measured from this value and the press position, not from step to step,
            // so rounding and clamping on the way do not add up.
            d->regionValueAtPress = orZero(d->amount(region));
            d->setHovered(region);
        }
    } else {
        d->pressPointMode(position);
    }
    update();
    event->accept();
}

void ToneCurveWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    const QRect r = d->plot();
    switch (d->drag) {
    case Private::Drag::Point:
        d->dragPoint(position);
        break;
    case Private::Drag::Split:
        d->setSplit(d->draggedSplit, (position.x() + d->grabOffset.x() - r.left()) / r.width() * 100.0);
        break;
    case Private::Drag::Region: {
        // Up is positive, and the full plot height is worth 200 units: in a 200-pixel plot, 15
        // pixels up from +10 give +25.
        const double units = (d->pressPoint.y() - position.y()) / r.width() * kRegionDragUnits;
        d->setAmount(d->draggedRegion, clampAmount(std::round(units + d->regionValueAtPress)));
        break;
    }
    case Private::Drag::None:
        if (d->mode == Mode::Point)
            setCursor(d->inPlot(position, 0.0) ? Qt::CrossCursor : Qt::ArrowCursor);
        else
            d->hoverParametric(position);
        break;
    }
    event->accept();
}

void ToneCurveWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->drag != Private::Drag::None) {
        if (d->takenOut) {
            // Released outside: the point stays deleted.
            d->takenOut = false;
            d->selected = -1;
        }
        d->drag = Private::Drag::None;
        d->draggedRegion = Region::None;
        // Comes after the drag state is cleared, so a slot of editingFinished finds the widget at
        // rest and may set a new curve.
        d->endGesture();
        update();
    }
    event->accept();
}

// Resets the split handle or removes the interior point under the pointer. Elsewhere the event
// counts as an ordinary press, so a quick second press can start a drag too.
void ToneCurveWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF position = event->position();
        if (d->mode == Mode::Parametric) {
            const int handle = d->handleAt(position);
            if (handle >= 0) {
                d->drag = Private::Drag::None;
                d->endGesture();
                // The targets are 25, 50 and 75, but the neighbours still set limits: with
                // shadowSplit at 48 the middle one stops at 53.
                d->setSplit(handle, 25.0 + 25.0 * handle);
                d->endGesture();
                update();
                event->accept();
                return;
            }
        } else {
            const int point = d->pointAt(position);
            if (point >= 0) {
                d->drag = Private::Drag::None;
                d->endGesture();
                d->deletePoint(point);
                d->endGesture();
                update();
                event->accept();
                return;
            }
        }
    }
    mousePressEvent(event);
}

void ToneCurveWidget::leaveEvent(QEvent *event)
{
    if (d->drag == Private::Drag::None)
        d->setHovered(Region::None);
    QWidget::leaveEvent(event);
}

// Adds a point in the middle of the widest gap, the first of equal ones, at the height the curve
// has there. From the identity this gives (0.5, 0.5) between the two ends. The insertion is a
// complete gesture.
void ToneCurveWidget::Private::insertInWidestGap()
{
    ensureEndPoints();
    QList<QPointF> &points = list();
    int widest = 0;
    double gap = -std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < points.size(); ++i) {
        const double g = points.at(i + 1).x() - points.at(i).x();
        if (g > gap) {
            gap = g;
            widest = i;
        }
    }
    // The middle of a gap under 0.02 would be closer than kPointSpacing to both neighbours.
    if (!(gap >= 2.0 * kPointSpacing)) {
        emptyIdentity();
        return;
    }
    const double x = round4((points.at(widest).x() + points.at(widest + 1).x()) / 2.0);
    const double y = round4(clamp01(pointCurveValue(points, x)));
    points.insert(widest + 1, QPointF(x, y));
    selected = widest + 1;
    report();
    endGesture();
}

// Returns false for keys the widget leaves to the default handling.
bool ToneCurveWidget::Private::keyPointMode(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // One step on the 0 to 255 scale of the In/Out text, or ten with Shift.
    const double step = (event->modifiers() & Qt::ShiftModifier ? 10.0 : 1.0) / 255.0;
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && ctrl) {
        endGesture();
        const int last = int(currentPoints().size()) - 1;
        // With nothing selected both keys pick the first point: -1 becomes -2 or 0, and clamping
        // turns either into 0.
        selected = std::clamp(selected + (key == Qt::Key_Left ? -1 : 1), 0, last);
        q->update();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QList<QPointF> points = currentPoints();
        if (!validSelection()) {
            selected = points.size() > 2 ? 1 : 0;
            q->update();
            return true;
        }
        QPointF target = points.at(selected);
        if (key == Qt::Key_Left)
            target.rx() -= step;
        else if (key == Qt::Key_Right)
            target.rx() += step;
        else if (key == Qt::Key_Up)
            target.ry() += step;
        else
            target.ry() -= step;
        movePoint(selected, target.x(), target.y());
        // movePoint opens the gesture only on a change; the timer then closes it when no further
        // key follows.
        if (gestureOpen)
            gestureTimer.start();
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (!validSelection())
            return false;
        // The deletion gets a gesture of its own. On an end point nothing is removed, but the key
        // still counts as handled.
        endGesture();
        deletePoint(selected);
        endGesture();
        return true;
    case Qt::Key_Insert:
        endGesture();
        insertInWidestGap();
        return true;
    default:
        return false;
    }
}

bool ToneCurveWidget::Private::keyParametricMode(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Relies on the four regions having consecutive values from Shadows to Highlights; the
        // focus stops at both ends instead of wrapping round.
        focused = Region(std::clamp(int(focused) + (key == Qt::Key_Left ? -1 : 1), int(Region::Shadows),
                                    int(Region::Highlights)));
        q->update();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const double step = event->modifiers() & Qt::ShiftModifier ? 10.0 : 1.0;
        const double value = orZero(amount(focused)) + (key == Qt::Key_Up ? step : -step);
        setAmount(focused, clampAmount(value));
        if (gestureOpen)
            gestureTimer.start();
        return true;
    }
    return false;
}

void ToneCurveWidget::keyPressEvent(QKeyEvent *event)
{
    const bool handled = d->mode == Mode::Point ? d->keyPointMode(event) : d->keyParametricMode(event);
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ToneCurveWidget::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void ToneCurveWidget::focusOutEvent(QFocusEvent *event)
{
    d->endGesture();
    update();
    QWidget::focusOutEvent(event);
}

void ToneCurveWidget::resizeEvent(QResizeEvent *event)
{
    d->layoutSelector();
    QWidget::resizeEvent(event);
}

void ToneCurveWidget::Private::paintBackdrop(QPainter &painter, const QRect &r) const
{
    const std::array<quint32, 256> *counts = &histogram.luma;
    if (mode == Mode::Point && channel == Channel::Red)
        counts = &histogram.red;
    else if (mode == Mode::Point && channel == Channel::Green)
        counts = &histogram.green;
    else if (mode == Mode::Point && channel == Channel::Blue)
        counts = &histogram.blue;
    // The end levels gather every clipped pixel; they would flatten the rest.
    const quint32 peak = std::max<quint32>(1, *std::max_element(counts->begin() + 1, counts->end() - 1));
    const double s = r.width();
    const double bottom = r.top() + s;
    QPainterPath path;
    path.moveTo(r.left(), bottom);
    for (int i = 0; i < 256; ++i) {
        // Level 0 or 255 may exceed the peak and is cut to 1: with a peak of 500, a count of 4000
        // is drawn as high as one of 500. The factor 0.9 leaves the top tenth of the plot free.
        const double height = std::min(double((*counts)[std::size_t(i)]) / peak, 1.0);
        path.lineTo(r.left() + s * i / 255.0, bottom - s * height * 0.9);
    }
    path.lineTo(r.left() + s, bottom);
    path.closeSubpath();
    QColor fill = Theme::color(Theme::textDim);
    fill.setAlpha(60);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, fill);
}

void ToneCurveWidget::Private::paintRegions(QPainter &painter, const QRect &r) const
{
    const double s = r.width();
    const bool dragging = drag == Drag::Region;
    // The dragged region comes first, then the hovered one; the focused one is shown only while
    // the widget has the keyboard focus.
    Region highlighted = dragging ? draggedRegion : hovered;
    if (highlighted == Region::None && q->hasFocus())
        highlighted = focused;
    if (highlighted != Region::None) {
        // The region's value serves as the index of its lower bound, so Shadows must be 0 and the
        // others must follow in order. With the splits at 25, 50 and 75, Darks spans 0.25 to 0.5.
        const double bounds[5] = {0.0, curve.shadowSplit / 100.0, curve.midtoneSplit / 100.0,
                                  curve.highlightSplit / 100.0, 1.0};
        const int i = int(highlighted);
        const double from = r.left() + s * bounds[i];
        const double to = r.left() + s * bounds[i + 1];
        const QRectF band = QRectF(from, r.top(), to - from, s).intersected(QRectF(r));
        // A curve set from outside may have splits that cross or are not numbers; the first test
        // then fails and no band is drawn.
        if (to > from && !band.isEmpty()) {
            QColor fill = Theme::color(Theme::accent);
            fill.setAlpha(dragging ? 60 : 36);
            painter.fillRect(band, fill);
        }
    }

    QColor gridColor = Theme::color(Theme::borderLight);
    gridColor.setAlpha(120);
    painter.setPen(QPen(gridColor, 1.0));
    for (int i = 0; i < 3; ++i) {
        const double x = std::round(r.left() + s * split(i) / 100.0);
        if (std::isfinite(x) && x >= r.left() && x <= r.left() + s)
            painter.drawLine(QPointF(x, r.top()), QPointF(x, r.top() + s - 1.0));
    }

    if (highlighted != Region::None) {
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textDim));
        painter.drawText(QRectF(r).adjusted(4.0, 2.0, -4.0, -2.0), Qt::AlignLeft | Qt::AlignTop,
                         ToneCurveWidget::regionLabel(highlighted, amountOf(highlighted)));
    }
}

void ToneCurveWidget::Private::paintCurve(QPainter &painter, const QRect &r, const QColor &color) const
{
    const double s = r.width();
    // One segment per device pixel of width: 200 pixels at a ratio of 1.5 give 300 segments and
    // 301 points.
    const int n = std::max(2, int(std::lround(s * q->devicePixelRatioF())));
    QPolygonF line(n + 1);
    if (mode == Mode::Parametric) {
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n;
            // A function set by the owner replaces the built-in curve. A result that is not a
            // number falls back to the diagonal, since clamp01 would let it through.
            double y = function ? function(curve, x) : parametricCurveValue(curve, x);
            if (std::isnan(y))
                y = x;
            line[i] = QPointF(r.left() + s * x, r.top() + s * (1.0 - clamp01(y)));
        }
    } else {
        const MonotoneCurve spline(currentPoints());
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n;
            double y = spline.value(x);
            if (std::isnan(y))
                y = x;
            line[i] = QPointF(r.left() + s * x, r.top() + s * (1.0 - clamp01(y)));
        }
    }
    painter.save();
    // The clip is one pixel larger on each side, so that the 1.5-pixel pen is not cut in half
    // where the curve runs along 0 or 1.
    painter.setClipRect(QRectF(r).adjusted(-1.0, -1.0, 1.0, 1.0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.restore();
}

void ToneCurveWidget::Private::paintHandlesOrPoints(QPainter &painter, const QRect &r, const QColor &color) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (mode == Mode::Parametric) {
        painter.setPen(QPen(Theme::color(Theme::border), 1.0));
        for (int i = 0; i < 3; ++i) {
            const QRectF handle = handleRect(i);
            if (!std::isfinite(handle.left()))
                continue;
            const QPointF triangle[3] = {QPointF(handle.center().x(), handle.top() + 1.0),
                                         QPointF(handle.left() + 1.0, handle.bottom() - 1.0),
                                         QPointF(handle.right() - 1.0, handle.bottom() - 1.0)};
            const bool dragged = drag == Drag::Split && draggedSplit == i;
            painter.setBrush(Theme::color(dragged ? Theme::textBright : Theme::sliderHandle));
            painter.drawPolygon(triangle, 3);
        }
        return;
    }
    const QList<QPointF> points = currentPoints();
    const QColor accent = Theme::color(Theme::accent);
    for (int i = 0; i < points.size(); ++i) {
        const QPointF at = toWidget(points.at(i));
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
            continue;
        const bool chosen = i == selected;
        painter.setPen(QPen(chosen ? accent : color, 1.5));
        painter.setBrush(chosen ? accent : Theme::color(Theme::input));
        painter.drawEllipse(at, 3.5, 3.5);
    }
    if (selected >= 0 && selected < points.size()) {
        const QPointF point = points.at(selected);
        // Levels are shown on the 0 to 255 scale, so a point at (0.5, 0.5) reads 128 for both In
        // and Out.
        const QString text = ToneCurveWidget::tr("In %1   Out %2")
                                 .arg(std::lround(255.0 * orZero(point.x())))
                                 .arg(std::lround(255.0 * orZero(point.y())));
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textDim));
        painter.drawText(QRectF(r.left(), r.top() + r.width() + 1.0, r.width(), 14.0),
                         Qt::AlignCenter | Qt::TextDontClip, text);
    }
}

// What is drawn here may depend on the histogram, mode, channel, plot size and theme alone; a
// selection or a split would go stale in the cached image.
void ToneCurveWidget::Private::paintStaticLayers(QPainter &painter, const QRect &r) const
{
    const double s = r.width();
    painter.fillRect(r, Theme::color(Theme::input));
    if (histogramShown)
        paintBackdrop(painter, r);

    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor gridColor = Theme::color(Theme::borderLight);
    gridColor.setAlpha(120);
    painter.setPen(QPen(gridColor, 1.0));
    for (int i = 1; i <= 3; ++i) {
        const int y = r.top() + int(std::lround(s * i / 4.0));
        painter.drawLine(r.left(), y, r.right(), y);
    }
    // In parametric mode the region band comes between the grid and the
    // diagonal, so only point mode keeps these in the cached layer.
    if (mode == Mode::Point) {
        for (int i = 1; i <= 3; ++i) {
            const int x = r.left() + int(std::lround(s * i / 4.0));
            painter.drawLine(x, r.top(), x, r.bottom());
        }
        paintDiagonal(painter, r);
    }
}

void ToneCurveWidget::Private::paintDiagonal(QPainter &painter, const QRect &r) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Theme::color(Theme::textDisabled), 1.0, Qt::DashLine));
    painter.drawLine(QPointF(r.left(), r.top() + r.width()), QPointF(r.left() + r.width(), r.top()));
}

void ToneCurveWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = d->plot();

    // The plot background, backdrop and grid change only with the histogram,
    // mode, channel, size and theme; they are kept as one image at the
    // resolution of the device painted on, and a repaint blits it.
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    // Painting may be redirected, as QWidget::render does, to a device with another ratio than the
    // widget's, so the ratio of the target counts.
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QSize deviceSize(int(std::lround(r.width() * ratio)), int(std::lround(r.height() * ratio)));
    if (d->layerDirty || d->layer.size() != deviceSize || d->layer.devicePixelRatio() != ratio) {
        d->layerDirty = false;
        d->layer = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        d->layer.setDevicePixelRatio(ratio);
        d->layer.fill(Qt::transparent);
        QPainter layerPainter(&d->layer);
        // The layers are drawn in widget coordinates, so the plot's corner is moved to the image's
        // origin. The image thus stays usable when the plot moves without changing its size.
        layerPainter.translate(-r.left(), -r.top());
        d->paintStaticLayers(layerPainter, r);
    }
    painter.drawImage(r.topLeft(), d->layer);

    // The order matters: the region band and the split lines go over the grid in the layer, and
    // the diagonal over them.
    if (d->mode == Mode::Parametric) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        d->paintRegions(painter, r);
        d->paintDiagonal(painter, r);
    }

    Theme::ColorRole curveRole = Theme::text;
    if (d->mode == Mode::Point && d->channel == Channel::Red)
        curveRole = Theme::histogramRed;
    else if (d->mode == Mode::Point && d->channel == Channel::Green)
        curveRole = Theme::histogramGreen;
    else if (d->mode == Mode::Point && d->channel == Channel::Blue)
        curveRole = Theme::histogramBlue;
    const QColor curveColor = Theme::color(curveRole);
    d->paintCurve(painter, r, curveColor);
    d->paintHandlesOrPoints(painter, r, curveColor);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1.0));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so shrinking
    // it by 1 keeps the frame inside the plot.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace pk::ui
