// The tool base: attaching to and leaving the after view, and the mapping
// between widget pixels, output and source coordinates.
#include "developtool.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QLineF>

#include <algorithm>

namespace pk::ui {

// Ties a tool to at most one view at a time and converts points between widget, output and source
// coordinates. activate registers the tool as an overlay, and deactivate or the destructor takes
// it off. The conversions go through plan, which follows the session's crop override and uncropped
// state and plans again only when its key changes.
DevelopTool::DevelopTool(DevelopSession *session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
}

DevelopTool::~DevelopTool()
{
    // The view must not go on calling an overlay whose derived part is already destroyed.
    if (m_view)
        m_view->removeOverlay(this);
}

QWidget *DevelopTool::optionsPanel()
{
    return nullptr;
}

QString DevelopTool::hint() const
{
    return {};
}

void DevelopTool::activate(ImageView *view)
{
    // A repeated call for the same view would otherwise register the overlay again.
    if (m_active && m_view.data() == view)
        return;
    if (m_view)
        m_view->removeOverlay(this);
    m_view = view;
    m_active = true;
    if (m_view) {
        m_view->addOverlay(this);
        m_view->update();
    }
}

void DevelopTool::deactivate()
{
    if (m_view) {
        m_view->removeOverlay(this);
        m_view->unsetCursor();
        m_view->update();
    }
    // m_view is kept, so view() still returns it; m_active alone tells whether the tool is in use.
    m_active = false;
}

bool DevelopTool::command(const QString &)
{
    return false;
}

bool DevelopTool::isActive() const
{
    return m_active;
}

DevelopSession *DevelopTool::session() const
{
    return m_session;
}

ImageView *DevelopTool::view() const
{
    return m_view.data();
}

void DevelopTool::updateView()
{
    if (m_view)
        m_view->update();
}

QPointF DevelopTool::sourceToWidget(const QPointF &source) const
{
    // The empty point looks just like a real (0, 0), so callers that care have to check the view
    // and session themselves.
    if (!m_view || !m_session)
        return {};
    return m_view->imageToWidget(plan().sourceToOutput(source));
}

QPointF DevelopTool::widgetToSource(const QPointF &widget) const
{
    if (!m_view || !m_session)
        return {};
    return plan().outputToSource(m_view->widgetToImage(widget));
}

const pk::develop::GeometryPlan &DevelopTool::plan() const
{
    if (!m_session)
        return m_plan;
    const pk::develop::DevelopSettings &settings = m_session->settings();
    PlanKey key;
    key.source = m_session->sourceSize();
    // The override wins over the stored crop, so points match what is shown before a crop is
    // applied.
    key.crop = m_session->cropOverride().value_or(settings.crop);
    key.transform = settings.transform;
    key.distortion = settings.lens.distortion;
    key.uncropped = m_session->uncropped();
    // Whatever else planning comes to depend on has to enter both the key and planned, or a stale
    // plan is returned. The reference is to m_plan, whose content changes with the next planning.
    if (m_planKey == key)
        return m_plan;
    // Planned from those fields alone, so a change of anything else (a
    // brush stroke's dabs) neither plans again nor copies the masks.
    pk::develop::DevelopSettings planned;
    planned.crop = key.crop;
    planned.transform = key.transform;
    planned.lens.distortion = key.distortion;
    m_plan = pk::develop::planGeometry(key.source, planned, key.uncropped);
    m_planKey = key;
    return m_plan;
}

double DevelopTool::widgetRadius(const QPointF &sourceCentre, double radius) const
{
    if (!m_view || !m_session)
        return 0.0;
    const QSize size = m_session->sourceSize();
    const double m = std::max(size.width(), size.height());
    if (m <= 0.0 || size.width() <= 0 || size.height() <= 0)
        return 0.0;
    const QPointF centre = sourceToWidget(sourceCentre);
    // radius is a share of the longer source side. For 6000 x 4000, 0.1 means 600 pixels: 0.1
    // across but 0.15 down. The two widget lengths are averaged because the plan may scale the
    // directions differently.
    const QPointF across = sourceToWidget(sourceCentre + QPointF(m * radius / size.width(), 0.0));
    const QPointF down = sourceToWidget(sourceCentre + QPointF(0.0, m * radius / size.height()));
    return (QLineF(centre, across).length() + QLineF(centre, down).length()) / 2.0;
}

} // namespace pk::ui
