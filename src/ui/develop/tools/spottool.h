// The spot removal tool: heal or clone spots placed with a click (source
// found in the background) or a drag (source where the drag ends), moved by
// their circles, and an edge visualisation that makes dust easy to see.
#pragma once

#include "developtool.h"

#include "develop/settings/developsettings.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <functional>

class QCheckBox;

namespace pk::ui {

class SegmentedControl;
class SliderRow;

// Every change goes through the session as one history step ("Add Heal
// Spot", "Add Clone Spot", "Move Spot", "Remove Spot", "Remove All Spots",
// "Spot: Heal", "Spot: Clone", "Spot Size", "Spot Removal" for a slider drag
// on the selected spot). No spot is added once the photo holds kMaxSpots, the
// most the settings reader keeps.
//
// A click's source search and the visualisation run on the session's pool;
// their completions are dropped by the session when another photo was loaded
// meanwhile, so the job flags are cleared on photoChanged. At most one
// visualisation job runs; requests made during it collapse into one more run
// with the values of the moment it starts.
//
// spotsChanged follows an added, removed or moved spot and Reset; not a
// change of mode, size, feather or opacity. The options panel is made on the
// first optionsPanel call without a parent; whoever places it owns it, and an
// unplaced panel goes with the tool. GUI thread only, except
// visualizationImage.
class SpotTool : public DevelopTool
{
    Q_OBJECT
public:
    static constexpr int kMaxSpots = 1000;

    explicit SpotTool(DevelopSession *session, QObject *parent = nullptr);
    ~SpotTool() override;

    QString id() const override;
    QString title() const override;
    QWidget *optionsPanel() override;
    QString hint() const override;
    void activate(ImageView *view) override;
    void deactivate() override;
    bool command(const QString &name) override;

    void paint(QPainter &painter, ImageView &view) override;
    bool mousePress(QMouseEvent *event, ImageView &view) override;
    bool mouseMove(QMouseEvent *event, ImageView &view) override;
    bool mouseRelease(QMouseEvent *event, ImageView &view) override;
    bool hover(const QPointF &position, ImageView &view) override;
    bool keyPress(QKeyEvent *event, ImageView &view) override;
    bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor) override;

    // Adds a spot of the tool's size, feather, opacity and mode centred at
    // a widget point; its source is searched in the background and the spot
    // is committed when found (2.5 radii to the right when the file cannot be
    // decoded). Nothing without a photo or a view, or at the spot limit.
    void addSpotAt(const QPointF &widgetPoint);
    // Nothing without a valid selection.
    void removeSelected();
    // Nothing on a photo without spots.
    void removeAll();
    // The mode of the next spot, and of the selected one as a history step.
    void setMode(pk::develop::SpotMode mode);
    void setVisualize(bool on);
    // Clamped to 0..100.
    void setThreshold(double threshold);

    // The edge map shown by the visualisation: white where a pixel's luma
    // differs from the mean of its square neighbourhood (radius the longer
    // side / 160, at least 2) by at least (100 - threshold) x 0.24 + 1 grey
    // levels, black elsewhere; an RGB32 image of the input's size. A null
    // image for a null input. Pure; safe on any thread.
    static QImage visualizationImage(const QImage &image, double threshold);

    pk::develop::SpotMode mode() const { return m_mode; }
    double size() const { return m_size; }
    double feather() const { return m_feather; }
    double opacity() const { return m_opacity; }
    int selectedIndex() const { return m_selected; }
    bool isHidden() const { return m_hidden; }
    // What the left button is doing; dragState() gives its number.
    enum Drag { NoDrag = 0, NewSpot = 1, MovingCentre = 2, MovingSource = 3 };
    int dragState() const { return m_drag; }
    bool isVisualizing() const { return m_visualize; }
    double threshold() const { return m_threshold; }
    QImage visualization() const { return m_visualization; }
    bool isVisualizationBusy() const { return m_visualizationBusy; }
    bool isVisualizationPending() const { return m_visualizationPending; }
    // Visualisation jobs started since construction.
    int visualizationRuns() const { return m_visualizationRuns; }

Q_SIGNALS:
    void spotsChanged();

private:
    struct Mapper;

    void commitNewSpot(const pk::develop::Spot &spot);
    int hitTest(const Mapper &mapper, const QPointF &widgetPoint, bool *onSource) const;
    bool validSelection() const;
    bool atSpotLimit() const;
    void takeOverSpot(const pk::develop::Spot &spot);
    void syncPanel();
    void sliderGesture(SliderRow *slider, std::function<void(pk::develop::Spot &, double)> setter,
                       double *member);
    void refreshVisualization();
    void paintCircles(QPainter &painter, ImageView &view, const Mapper &mapper);

    // What the cached circle layer was drawn for; the layer is drawn again
    // when any of it differs or the settings changed.
    struct CirclesKey
    {
        int selected = -1;
        QRectF displayRect;
        QSize viewSize;
        double dpr = 0.0;
        QRgb guide = 0;
        QRgb accent = 0;
        bool operator==(const CirclesKey &) const = default;
    };

    pk::develop::SpotMode m_mode = pk::develop::SpotMode::Heal;
    double m_size = 15.0;
    double m_feather = 50.0;
    double m_opacity = 100.0;
    int m_selected = -1;
    bool m_hidden = false;
    bool m_visualize = false;
    double m_threshold = 50.0;
    QImage m_visualization;
    bool m_visualizationBusy = false;
    bool m_visualizationPending = false;
    int m_visualizationRuns = 0;
    Drag m_drag = NoDrag;
    bool m_moved = false;
    QPointF m_pressPoint;
    QPointF m_currentPoint;
    QPointF m_hoverPoint{-1.0, -1.0};
    QPointF m_grabOffset;

    // The spot circles drawn once into a transparent layer of the view's
    // device size: a hover repaints the brush circle over it without
    // stroking every spot again.
    QImage m_circles;
    QRectF m_circlesBounds;
    CirclesKey m_circlesKey;
    bool m_circlesDirty = true;

    QPointer<QWidget> m_panel;
    SegmentedControl *m_modeControl = nullptr;
    SliderRow *m_sizeSlider = nullptr;
    SliderRow *m_featherSlider = nullptr;
    SliderRow *m_opacitySlider = nullptr;
    QCheckBox *m_visualizeCheck = nullptr;
    SliderRow *m_thresholdSlider = nullptr;
};

} // namespace pk::ui
