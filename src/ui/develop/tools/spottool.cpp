// The spot tool's gestures, commands, keys and circles. The options panel
// and the visualisation live in spottool_panel.cpp.
#include "spottool.h"

#include "toolpaint.h"

#include "develop/pipeline/geometryplan.h"
#include "develop/stages/spots.h"
#include "services/renderservice.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Spot;
using pk::develop::SpotMode;

namespace {

// Turns mouse gestures, keys and named commands into edits of the session's spot list and draws
// the spots over the view. A press chooses the drag state, a move past the click distance opens a
// live edit when a circle is held, and the release commits that edit or makes a new spot.
// Positions are stored as fractions of the source picture, so a short-lived Mapper converts them
// to widget pixels for hit testing and painting. The circles are kept in an image layer that a
// photo or settings change and an activation mark as out of date.
constexpr double kClickDistance = 3.0;
// Sizes are thousandths of the picture's longer side: size 15 is a radius of 0.015, or 90 pixels
// on a side of 6000.
constexpr double kMinSize = 1.0;
constexpr double kMaxSize = 150.0;

// The inverse of size / 1000.0. A stored radius of 0.2 gives 200 and is cut to 150; only the
// tool's value is clamped, the spot keeps its radius.
double sizeOfRadius(double radius)
{
    return std::clamp(radius * 1000.0, kMinSize, kMaxSize);
}

} // namespace

// The framework's source-to-widget mappings with the geometry planned once:
// painting and hit testing map every spot, and planning per point would
// dominate a repaint with many spots.
struct SpotTool::Mapper
{
    const ImageView *view = nullptr;
    pk::develop::GeometryPlan plan;
    double width = 0.0;
    double height = 0.0;

    Mapper(const DevelopSession *session, const ImageView *v)
        : view(v)
    {
        if (!session)
            return;
        // The plan is a snapshot, so a Mapper is built per event or repaint and not kept: after a
        // crop it would still map with the old geometry.
        plan = session->geometry();
        const QSize size = session->sourceSize();
        width = size.width();
        height = size.height();
    }

    // Source fractions go through the plan to output fractions, then through the view to widget
    // pixels; toSource takes the same two steps backwards.
    QPointF toWidget(const QPointF &source) const
    {
        return view ? view->imageToWidget(plan.sourceToOutput(source)) : QPointF();
    }
    QPointF toSource(const QPointF &widget) const
    {
        return view ? plan.outputToSource(view->widgetToImage(widget)) : QPointF();
    }
    // The mean of the radius's horizontal and vertical arms on screen.
    double radius(const QPointF &centre, double r) const
    {
        // m * r is the radius in source pixels, and dividing by width or height turns it into a
        // fraction of that axis. For 6000 x 4000 and r = 0.015 that is 90 pixels, so 0.015 across
        // and 0.0225 down.
        const double m = std::max(width, height);
        if (!view || m <= 0.0 || width <= 0.0 || height <= 0.0)
            return 0.0;
        const QPointF c = toWidget(centre);
        const QPointF across = toWidget(centre + QPointF(m * r / width, 0.0));
        const QPointF down = toWidget(centre + QPointF(0.0, m * r / height));
        return (QLineF(c, across).length() + QLineF(c, down).length()) / 2.0;
    }
};

SpotTool::SpotTool(DevelopSession *session, QObject *parent)
    : DevelopTool(session, parent)
{
    if (!m_session)
        return;
    connect(m_session, &DevelopSession::photoChanged, this, [this] {
        m_circlesDirty = true;
        // The index and the drag refer to the previous photo's list and mean nothing in the new
        // one.
        m_selected = -1;
        m_drag = NoDrag;
        // A busy flag left set would block the map for good, because refreshVisualization would
        // only mark itself pending and no completion would follow.
        m_visualizationBusy = false;
        m_visualizationPending = false;
        syncPanel();
    });
    connect(m_session, &DevelopSession::settingsChanged, this, [this](const DevelopSettings &settings) {
        m_circlesDirty = true;
        // An edit that shortens the list, such as stepping back over an added spot, can leave the
        // index past its end.
        if (m_selected >= settings.spots.size())
            m_selected = -1;
        // An inactive tool leaves panel and view alone; activate() brings the panel up to date on
        // return.
        if (m_active) {
            syncPanel();
            updateView();
        }
    });
    // The edge map is made from the session's image, so a new image needs a new map.
    connect(m_session, &DevelopSession::imageChanged, this, [this] {
        if (m_active && m_visualize)
            refreshVisualization();
    });
}

SpotTool::~SpotTool()
{
    // m_panel is a QPointer and goes null if the panel's owner destroyed it first, so a dead
    // widget is not touched here.
    if (m_panel && !m_panel->parent())
        delete m_panel.data();
}

QString SpotTool::id() const
{
    return QStringLiteral("spot");
}

QString SpotTool::title() const
{
    return tr("Spot Removal");
}

QString SpotTool::hint() const
{
    if (m_visualize)
        return tr("Visualize Spots  \u00b7  click to heal, drag to pick the source");
    return tr("Click to heal, drag to pick the source  \u00b7  A visualize  \u00b7  H hide");
}

void SpotTool::activate(ImageView *view)
{
    DevelopTool::activate(view);
    m_hidden = false;
    // The crop tool may have changed the geometry while this tool was away.
    m_circlesDirty = true;
    syncPanel();
    if (m_view)
        m_view->setFocus();
}

void SpotTool::deactivate()
{
    // A move in progress is kept, named by the controller from the change.
    if ((m_drag == MovingCentre || m_drag == MovingSource) && m_session)
        m_session->commitEdit(QString());
    // A new-spot drag is simply dropped, since nothing of it reaches the settings before the
    // release.
    m_drag = NoDrag;
    // A job still running finds this flag false in its completion and discards its result.
    m_visualize = false;
    m_visualization = QImage();
    syncPanel();
    DevelopTool::deactivate();
}

// keyPress sends its letter and bracket keys here too, so both routes behave alike. False means
// the name is not one of this tool's.
bool SpotTool::command(const QString &name)
{
    if (name == QLatin1String("hide")) {
        m_hidden = !m_hidden;
        updateView();
        return true;
    }
    if (name == QLatin1String("visualize")) {
        setVisualize(!m_visualize);
        return true;
    }
    if (name == QLatin1String("sizeDown") || name == QLatin1String("sizeUp")) {
        // A tenth of the size, rounded, but at least 1: size 15 steps by 2 to 17 or 13, while size
        // 3 steps by 1 because its tenth would round to 0.
        const double step = std::max(std::round(m_size * 0.1), 1.0);
        const double size =
            std::clamp(name == QLatin1String("sizeUp") ? m_size + step : m_size - step, kMinSize, kMaxSize);
        if (validSelection() && m_session) {
            const int index = m_selected;
            const double radius = size / 1000.0;
            m_session->applyEdit(
                [index, radius](DevelopSettings &settings) {
                    // The index is tested against the list being edited, so one past its end
                    // changes nothing.
                    if (index < settings.spots.size())
                        settings.spots[index].radius = radius;
                },
                tr("Spot Size"));
        }
        // Without a selection this is the only effect and sets the size of the next spot; with
        // one, syncPanel reads the size back from the spot.
        m_size = size;
        syncPanel();
        updateView();
        return true;
    }
    return false;
}

// The guard for uses of m_selected, where -1 means no selection. True also implies a session,
// which removeSelected and setMode rely on when they use m_session without a test.
bool SpotTool::validSelection() const
{
    return m_session && m_selected >= 0 && m_selected < m_session->settings().spots.size();
}

// Also false without a session, so addSpotAt and commitNewSpot test the session themselves.
bool SpotTool::atSpotLimit() const
{
    return m_session && m_session->settings().spots.size() >= kMaxSpots;
}

// Copies the spot's values into the tool, so the panel shows them and the next new spot starts
// from them.
void SpotTool::takeOverSpot(const Spot &spot)
{
    m_mode = spot.mode;
    m_size = sizeOfRadius(spot.radius);
    m_feather = spot.feather;
    m_opacity = spot.opacity;
}

// Gives the index of the spot under a widget point, or -1. Within one spot the centre is tested
// before the source, so the centre wins where both circles overlap. onSource may be null;
// otherwise it is set on every path.
int SpotTool::hitTest(const Mapper &mapper, const QPointF &point, bool *onSource) const
{
    if (onSource)
        *onSource = false;
    if (!m_session || !mapper.view)
        return -1;
    const QList<Spot> &spots = m_session->settings().spots;
    // The last spot is drawn on top, so it is picked first.
    for (int i = int(spots.size()) - 1; i >= 0; --i) {
        const Spot &spot = spots.at(i);
        // At least 6 pixels of circle plus 3 of slack keep tiny spots easy to grab: a 2-pixel
        // circle is hit within 9 pixels, a 40-pixel one within 43.
        const double tolerance = std::max(mapper.radius(spot.center, spot.radius), 6.0) + 3.0;
        if (QLineF(point, mapper.toWidget(spot.center)).length() <= tolerance)
            return i;
        if (QLineF(point, mapper.toWidget(spot.source)).length() <= tolerance) {
            if (onSource)
                *onSource = true;
            return i;
        }
    }
    return -1;
}

bool SpotTool::mousePress(QMouseEvent *event, ImageView &view)
{
    if (event->button() != Qt::LeftButton || !m_session || m_session->photo() == 0)
        return false;
    m_moved = false;
    m_pressPoint = m_currentPoint = event->position();
    bool onSource = false;
    // Hidden circles cannot be grabbed, so while they are hidden a press starts a new spot
    // wherever it lands.
    const int hit = m_hidden ? -1 : hitTest(Mapper(m_session, &view), m_pressPoint, &onSource);
    if (hit >= 0) {
        m_selected = hit;
        const Spot spot = m_session->settings().spots.at(hit);
        takeOverSpot(spot);
        syncPanel();
        view.update();
        m_drag = onSource ? MovingSource : MovingCentre;
        // The way from the pointer to the circle's centre, added back on each move so the circle
        // does not jump to the pointer. A centre at (100, 50) grabbed at (104, 52) gives (-4, -2).
        m_grabOffset = sourceToWidget(onSource ? spot.source : spot.center) - m_pressPoint;
        return true;
    }
    m_selected = -1;
    // Nothing is created yet: whether this is a click or a drag is decided at the release from
    // m_moved.
    m_drag = NewSpot;
    syncPanel();
    view.update();
    return true;
}

bool SpotTool::mouseMove(QMouseEvent *event, ImageView &view)
{
    if (m_drag == NoDrag)
        return false;
    m_currentPoint = event->position();
    // m_moved stays set until the next press, so a drag that returns to its start does not become
    // a click, and beginEdit runs once per drag. A jitter of 2 pixels on a circle opens no edit at
    // all.
    if (!m_moved && QLineF(m_pressPoint, m_currentPoint).length() > kClickDistance) {
        m_moved = true;
        if ((m_drag == MovingCentre || m_drag == MovingSource) && m_session)
            m_session->beginEdit();
    }
    if (m_moved && (m_drag == MovingCentre || m_drag == MovingSource) && m_session) {
        const QPointF point = widgetToSource(m_grabOffset + m_currentPoint);
        const int index = m_selected;
        const bool centre = m_drag == MovingCentre;
        // The live edits between beginEdit and the commit, at release or in deactivate(), make the
        // whole drag one history step.
        m_session->applyLive([index, point, centre](DevelopSettings &settings) {
            if (index < 0 || index >= settings.spots.size())
                return;
            if (centre)
                settings.spots[index].center = point;
            else
                settings.spots[index].source = point;
        });
    }
    view.update();
    return true;
}

bool SpotTool::mouseRelease(QMouseEvent *event, ImageView &view)
{
    if (event->button() != Qt::LeftButton || m_drag == NoDrag)
        return false;
    const Drag state = m_drag;
    // Cleared before the branches below, so handlers that run during a commit already find no drag
    // in progress.
    m_drag = NoDrag;
    if (state == NewSpot && m_moved) {
        if (m_session && m_session->photo() != 0 && m_view) {
            Spot spot;
            spot.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            spot.mode = m_mode;
            // The drag starts on the blemish and ends on the source, so both points are known and
            // no search is needed.
            spot.center = widgetToSource(m_pressPoint);
            spot.source = widgetToSource(event->position());
            spot.radius = m_size / 1000.0;
            spot.feather = m_feather;
            spot.opacity = m_opacity;
            commitNewSpot(spot);
        }
    } else if (state == NewSpot) {
        addSpotAt(m_pressPoint);
    } else if (m_moved && m_session) {
        // Reached with a moved circle only. A click that merely selected one has opened no edit,
        // so there is none to commit.
        m_session->commitEdit(tr("Move Spot"));
        Q_EMIT spotsChanged();
    }
    view.update();
    return true;
}

bool SpotTool::hover(const QPointF &position, ImageView &view)
{
    // paint() draws the brush circle at this point.
    m_hoverPoint = position;
    view.update();
    return false;
}

bool SpotTool::keyPress(QKeyEvent *event, ImageView &)
{
    switch (event->key()) {
    case Qt::Key_A:
        return command(QStringLiteral("visualize"));
    case Qt::Key_H:
        return command(QStringLiteral("hide"));
    case Qt::Key_BracketLeft:
        return command(QStringLiteral("sizeDown"));
    case Qt::Key_BracketRight:
        return command(QStringLiteral("sizeUp"));
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT closeRequested();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        removeSelected();
        // True even when nothing is selected: the tool claims the key either way.
        return true;
    default:
        return false;
    }
}

bool SpotTool::cursorAt(const QPointF &position, ImageView &view, QCursor &cursor)
{
    // The same test as in mousePress, so the cursor tells whether a press would grab a circle or
    // start a new spot.
    const bool onSpot = !m_hidden && hitTest(Mapper(m_session, &view), position, nullptr) >= 0;
    cursor = QCursor(onSpot ? Qt::SizeAllCursor : Qt::CrossCursor);
    return true;
}

void SpotTool::addSpotAt(const QPointF &widgetPoint)
{
    if (!m_session || m_session->photo() == 0 || !m_view || atSpotLimit())
        return;
    // Filled in before the search starts, so mode or slider changes made meanwhile do not alter
    // this spot.
    Spot spot;
    spot.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    spot.mode = m_mode;
    spot.center = widgetToSource(widgetPoint);
    spot.radius = m_size / 1000.0;
    spot.feather = m_feather;
    spot.opacity = m_opacity;
    // The search replaces this value only after a successful decode. At size 15 it lies 2.5 x
    // 0.015 = 0.0375 to the right.
    spot.source = spot.center + QPointF(2.5 * spot.radius, 0.0);

    const QString path = m_session->sourcePath();
    // Carries the result from the worker to the completion. The worker gets copies of all it
    // needs, because the tool's members belong to the GUI thread.
    auto source = std::make_shared<QPointF>(spot.source);
    DevelopSession *session = m_session;
    // The session drains its pool before it goes, so the work may use it.
    m_session->runInBackground(
        [session, path, source, centre = spot.center, radius = spot.radius](pk::image::CancelFlag cancel) {
            const pk::services::DecodedPhoto decoded = session->decodeSource(path, cancel);
            if (decoded.error.isEmpty() && !decoded.image.isNull())
                *source = pk::develop::autoSpotSource(decoded.image, centre, radius);
        },
        [guard = QPointer<SpotTool>(this), source, spot]() mutable {
            // The tool may have been destroyed while the search ran.
            if (!guard)
                return;
            spot.source = *source;
            guard->commitNewSpot(spot);
        });
}

void SpotTool::commitNewSpot(const Spot &spot)
{
    // Several searches may finish after the limit was reached meanwhile.
    if (!m_session || atSpotLimit())
        return;
    const QString label = spot.mode == SpotMode::Clone ? tr("Add Clone Spot") : tr("Add Heal Spot");
    m_session->applyEdit(
        [spot](DevelopSettings &settings) {
            if (settings.spots.size() < kMaxSpots)
                settings.spots.append(spot);
        },
        label);
    const QList<Spot> &spots = m_session->settings().spots;
    // Searched by id from the end, where the spot was appended. If the edit did not add it, the
    // selection stays as it was.
    for (int i = int(spots.size()) - 1; i >= 0; --i) {
        if (spots.at(i).id == spot.id) {
            m_selected = i;
            break;
        }
    }
    syncPanel();
    Q_EMIT spotsChanged();
    updateView();
}

void SpotTool::removeSelected()
{
    if (!validSelection())
        return;
    const int index = m_selected;
    // Cleared before the edit: a settingsChanged raised by it would otherwise find the old index
    // on the following spot, and syncPanel would copy that spot's values into the tool.
    m_selected = -1;
    m_session->applyEdit(
        [index](DevelopSettings &settings) {
            if (index < settings.spots.size())
                settings.spots.removeAt(index);
        },
        tr("Remove Spot"));
    syncPanel();
    Q_EMIT spotsChanged();
    updateView();
}

void SpotTool::removeAll()
{
    if (!m_session || m_session->settings().spots.isEmpty())
        return;
    m_selected = -1;
    m_session->applyEdit([](DevelopSettings &settings) { settings.spots.clear(); }, tr("Remove All Spots"));
    Q_EMIT spotsChanged();
    updateView();
}

void SpotTool::setMode(SpotMode mode)
{
    m_mode = mode;
    if (validSelection()) {
        const int index = m_selected;
        m_session->applyEdit(
            [index, mode](DevelopSettings &settings) {
                if (index < settings.spots.size())
                    settings.spots[index].mode = mode;
            },
            mode == SpotMode::Clone ? tr("Spot: Clone") : tr("Spot: Heal"));
    }
    syncPanel();
}

void SpotTool::paint(QPainter &painter, ImageView &view)
{
    if (!view.hasImage() || !m_session)
        return;
    // Drawn first so the circles lie on top. The map is stretched over the picture's rectangle,
    // and the clip holds it inside the view when that rectangle is larger.
    if (m_visualize && !m_visualization.isNull()) {
        painter.save();
        painter.setClipRect(view.rect());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(view.displayRect(), m_visualization);
        painter.restore();
    }

    const Mapper mapper(m_session, &view);
    const QColor guide = toolpaint::guideColor();
    const QColor accent = toolpaint::accentColor();
    if (!m_hidden)
        paintCircles(painter, view, mapper);

    if (m_drag == NewSpot) {
        // The size is mapped at the press point, so the circle matches the spot to come; 3 pixels
        // is the least that stays visible when zoomed far out.
        const double d = std::max(mapper.radius(mapper.toSource(m_pressPoint), m_size / 1000.0), 3.0);
        toolpaint::drawOutlinedEllipse(painter, m_pressPoint, d, d, accent, false);
        if (m_moved) {
            toolpaint::drawOutlinedEllipse(painter, m_currentPoint, d, d, guide, true);
            toolpaint::drawOutlinedLine(painter, m_pressPoint, m_currentPoint, guide,
                                        view.effectiveDevicePixelRatio(), false);
        }
    } else if (m_drag == NoDrag && m_hoverPoint.x() >= 0.0 && view.rect().contains(m_hoverPoint.toPoint())
               && (m_hidden || hitTest(mapper, m_hoverPoint, nullptr) < 0)) {
        // Reached only where a press would start a new spot: no drag, the pointer inside the view,
        // and no grabbable circle under it. The initial hover point of -1 fails that test until
        // the first hover.
        const double d = std::max(mapper.radius(mapper.toSource(m_hoverPoint), m_size / 1000.0), 3.0);
        QColor brush = guide;
        brush.setAlpha(150);
        toolpaint::drawOutlinedEllipse(painter, m_hoverPoint, d, d, brush, false);
    }
}

// Draws the layer again only when needed, then copies the part that holds circles. The key does
// not cover the spots themselves, so a change to them must set m_circlesDirty or old circles stay
// on screen.
void SpotTool::paintCircles(QPainter &painter, ImageView &view, const Mapper &mapper)
{
    const double dpr = view.effectiveDevicePixelRatio();
    const QColor guide = toolpaint::guideColor();
    const QColor accent = toolpaint::accentColor();
    const CirclesKey key{m_selected, view.displayRect(), view.size(), dpr, guide.rgba(), accent.rgba()};
    if (m_circlesDirty || !(key == m_circlesKey) || m_circles.isNull()) {
        // Rounded up to whole device pixels: a width of 801 at ratio 1.25 is 1001.25 and takes
        // 1002.
        const QSize device(qMax(1, qCeil(view.width() * dpr)), qMax(1, qCeil(view.height() * dpr)));
        if (m_circles.size() != device)
            m_circles = QImage(device, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the layer's painter works in widget coordinates, the same ones the
        // mapper returns.
        m_circles.setDevicePixelRatio(dpr);
        // The buffer is reused while its size fits, so the previous circles have to be wiped.
        m_circles.fill(Qt::transparent);
        m_circlesBounds = QRectF();
        QPainter layer(&m_circles);
        layer.setRenderHint(QPainter::Antialiasing, true);
        const QRectF visible = QRectF(view.rect()).adjusted(-4, -4, 4, 4);
        const QList<Spot> &spots = m_session->settings().spots;
        for (int i = 0; i < spots.size(); ++i) {
            const Spot &spot = spots.at(i);
            const QPointF centre = mapper.toWidget(spot.center);
            const double c = std::max(mapper.radius(spot.center, spot.radius), 3.0);
            // The 3 extra pixels on each side leave room for the outline, which would otherwise be
            // cut off when only the bounds are copied.
            const QRectF circle(centre.x() - c - 3, centre.y() - c - 3, 2 * c + 6, 2 * c + 6);
            // The selected spot is drawn even when its centre is out of view, since its source or
            // the joining line may still be visible.
            if (i == m_selected) {
                const QPointF source = mapper.toWidget(spot.source);
                const QLineF join(source, centre);
                // The line runs from rim to rim: with c = 20 and centres 100 apart it is 60 long.
                // Circles that touch or overlap get none, which also keeps the division below away
                // from a zero length.
                if (join.length() > 2.0 * c) {
                    const QPointF unit = (centre - source) / join.length();
                    toolpaint::drawOutlinedLine(layer, source + unit * c, centre - unit * c, guide, dpr, false);
                }
                toolpaint::drawOutlinedEllipse(layer, source, c, c, guide, true);
                toolpaint::drawOutlinedEllipse(layer, centre, c, c, accent, false);
                // The united rectangle holds both circles and so the line between them as well.
                m_circlesBounds |= circle | circle.translated(source - centre);
            } else if (circle.intersects(visible)) {
                toolpaint::drawOutlinedEllipse(layer, centre, c, c, guide, false);
                m_circlesBounds |= circle;
            }
        }
        m_circlesKey = key;
        m_circlesDirty = false;
    }
    const QRectF bounds = m_circlesBounds.intersected(QRectF(view.rect())).toAlignedRect();
    // Only the occupied part is blended, not a layer the size of the view. The source rectangle is
    // in the image's own pixels: at ratio 2, bounds at (10, 10) of 50 x 50 read from (20, 20), 100
    // x 100.
    if (!bounds.isEmpty())
        painter.drawImage(bounds, m_circles,
                          QRectF(bounds.topLeft() * dpr, bounds.size() * dpr));
}

} // namespace pk::ui
