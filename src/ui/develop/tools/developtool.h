// The base of the interactive tools of the Develop canvas: a QObject that is
// at the same time an overlay of the canvas's after view.
#pragma once

#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "ui/widgets/imageviewoverlay.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace pk::ui {

class DevelopSession;
class ImageView;

// A tool draws on and takes input from the view it is activated on, and
// changes the photo only through the session's edit calls. The Develop module
// owns its tools and keeps at most one active; a tool never owns its view.
//
// activate puts the tool's overlay on the view once (activating on another
// view moves it); deactivate takes it off again, unsets the view's cursor and
// repaints. The view is watched: once it is destroyed, the coordinate
// functions return (0, 0), updateView does nothing and deactivate only clears
// the active flag. Destroying the tool takes its overlay off a live view.
// closeRequested asks the module to close the tool (done, applied or
// cancelled); the module switches with a queued connection, so the tool may
// emit it from inside its own event handling. GUI thread only.
class DevelopTool : public QObject, public ImageViewOverlay
{
    Q_OBJECT
public:
    DevelopTool(DevelopSession *session, QObject *parent = nullptr);
    ~DevelopTool() override;

    virtual QString id() const = 0;
    virtual QString title() const = 0;
    // The options widget, made on first call and kept by the tool; null for none.
    virtual QWidget *optionsPanel();
    virtual QString hint() const;
    virtual void activate(ImageView *view);
    virtual void deactivate();
    // True when the tool handled the named command.
    virtual bool command(const QString &name);

    bool isActive() const;
    DevelopSession *session() const;
    // The view the tool was last attached to; null once it is destroyed.
    ImageView *view() const;

Q_SIGNALS:
    void closeRequested();
    void hintChanged();

protected:
    void updateView();
    // Normalised source coordinates (the uncropped, unturned photo) to
    // widget pixels of the view and back, through the session's geometry.
    QPointF sourceToWidget(const QPointF &source) const;
    QPointF widgetToSource(const QPointF &widget) const;
    // The widget length of a radius given as a fraction of the photo's long
    // edge, around a source point: the mean of its horizontal and vertical
    // arms mapped through the geometry; 0 without a source size or a view.
    double widgetRadius(const QPointF &sourceCentre, double radius) const;
    // The session's current geometry, planned again only when what it is
    // planned from changed: the source size, the crop or its override, the
    // transform, the lens distortion and the uncropped flag. A repaint maps
    // a few hundred points, and planning each time would dominate it. The
    // plan maps points exactly as the session's geometry does; its settings
    // hold only the fields above. A default plan without session.
    const pk::develop::GeometryPlan &plan() const;

    DevelopSession *const m_session;
    QPointer<ImageView> m_view;
    bool m_active = false;

private:
    // What the cached plan was made from.
    struct PlanKey
    {
        QSize source;
        pk::develop::Crop crop;
        pk::develop::Transform transform;
        double distortion = 0.0;
        bool uncropped = false;
        friend bool operator==(const PlanKey &, const PlanKey &) = default;
    };
    mutable std::optional<PlanKey> m_planKey;
    mutable pk::develop::GeometryPlan m_plan;
};

} // namespace pk::ui
