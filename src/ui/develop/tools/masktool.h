// The mask tool: local adjustments built from linear gradients, radial
// gradients and brush strokes, drawn on the after view and kept in the
// photo's develop settings.
#pragma once

#include "developtool.h"

#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <functional>

class QCheckBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pk::ui {

// The tool holds only a selection, the drawing mode and the brush options;
// the masks themselves live in the session's current settings and are read
// from there every time (a gesture keeps one snapshot from its press). Every
// change is an edit function handed to the session: one-step edits with their
// history labels, and gestures as live steps committed once at the release.
//
// Invariants: the selected mask is -1 or a valid index of the current masks;
// the selected component is -1 (the mask as a whole) or a valid index of
// that mask's components. Edit functions check their indexes against the
// settings they receive, so an edit that arrives after the masks changed
// (an undo, another photo) changes nothing and records no step.
//
// The tool never writes past the caps of the settings reader: no mask beyond
// kMaxMasks, no component beyond kMaxComponents in a mask, no dab beyond
// kMaxDabs in a component; the gesture or edit that would pass one changes
// nothing.
//
// selectionChanged follows every change of the selection made by the tool;
// overlayChanged follows a change of the overlay's visibility or image.
// GUI thread only.
class SliderRow;
class ColorSwatch;

// The coverage layer of a mask over the frame the geometry shows, at most
// bound pixels on its longer side: premultiplied ARGB in colour with an alpha
// of 0.55 at full coverage, each pixel taking the nearest coverage sample of
// its source point (transparent outside the picture). The mask is drawn as
// if enabled. source, when not null, is the auto-mask source at the raster
// size. A null image for an empty source size or a failed rasterisation.
// Safe on a pool thread.
QImage rasterizeOverlay(const pk::develop::Mask &mask, const pk::develop::GeometryPlan &geometry, QSize sourceSize,
                        QColor colour, int bound, const pk::image::ImageBuffer *source);

class MaskTool : public DevelopTool
{
    Q_OBJECT
public:
    static constexpr int kMaxMasks = 100;
    static constexpr int kMaxComponents = 50;
    static constexpr int kMaxDabs = 100000;

    // Drawing modes; the stored shape is one less (linear 0, radial 1, brush 2).
    enum DrawingMode { NoDrawing = 0, DrawLinear = 1, DrawRadial = 2, DrawBrush = 3 };
    // What the current press does.
    enum DragKind {
        NoDrag = 0,
        NewLinear = 1,
        NewRadial = 2,
        BrushStroke = 3,
        MoveMask = 4,
        LinearStart = 5,
        LinearEnd = 6,
        RadialXAxis = 7,
        RadialYAxis = 8,
        PinPressed = 9,
    };

    explicit MaskTool(DevelopSession *session, QObject *parent = nullptr);
    ~MaskTool() override;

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

    // Enters a drawing mode (1 linear, 2 radial, 3 brush); the next drawn
    // component starts a new mask when newMask is set or no mask is
    // selected, and otherwise joins the selected mask with the combine
    // (0 add, 1 subtract, 2 intersect).
    void startNewShape(int shape, bool newMask, int combine);
    // Selects a mask and one of its components (-1: the mask as a whole);
    // indexes out of range are normalised to -1.
    void setSelection(int mask, int component);

    // One-step edits on the selection; each does nothing without one.
    void deleteSelected();
    void duplicateSelected();
    void invertSelected();
    void renameMask(int mask, const QString &name);
    void setMaskEnabled(int mask, bool enabled);
    void resetAdjustments();
    // Stores the option for new brush components and, when the current
    // component is a brush, switches its auto mask as one step.
    void setAutoMask(bool on);

    void setBrushSize(double size);
    void setBrushFeather(double feather);
    void setBrushFlow(double flow);
    void setOverlayVisible(bool visible);

    // The selected component, or the selected mask's first one when the
    // mask is selected as a whole; null without one. Points into the
    // session's current settings: valid until they change.
    const pk::develop::MaskComponent *currentComponent() const;

    int selectedMask() const;
    int selectedComponent() const;
    int drawingMode() const;
    bool startsNewMask() const;
    int combine() const;
    double brushSize() const;
    double brushFeather() const;
    double brushFlow() const;
    double brushDensity() const;
    bool autoMask() const;
    bool isOverlayVisible() const;
    QImage overlayImage() const;
    bool isOverlayBusy() const;
    bool isOverlayPending() const;
    // How many layer jobs the tool has started.
    int overlayJobs() const;
    // The guides, handles and pins are drawn once into an image at the
    // painter's device resolution and blitted on later repaints until
    // anything they are drawn from changes (on by default). Off, they are
    // drawn straight onto the view's painter on every repaint.
    void setGuideCaching(bool on);
    bool guideCaching() const;
    // How often that image has been drawn.
    int guideCacheBuilds() const;
    // The longer side of the layer for a view: 0.6 of the view's longer
    // side within 256..900; 640 without a view.
    static int overlayBound(const ImageView *view);
    int dragKind() const;
    QPointF hoverPoint() const;
    // How often the mask tree has been rebuilt.
    int treeBuilds() const;
    // What the tree shows, as one string: per mask its id, name and switch,
    // then shape, combine and inversion of each component. The tree is built
    // again only when this changes.
    QString treeSignature() const;

    // Where a mask's pin sits, in normalised source coordinates: from its
    // first component, the middle of a linear gradient, the centre of a
    // radial one, the first dab of a brush; (0.5, 0.5) otherwise.
    static QPointF pinPosition(const pk::develop::Mask &mask);

Q_SIGNALS:
    void selectionChanged();
    void overlayChanged();

private:
    using DevelopSettings = pk::develop::DevelopSettings;
    using MaskComponent = pk::develop::MaskComponent;

    // Selection and edits (masktool.cpp).
    void insertComponent(DevelopSettings &settings, const MaskComponent &component) const;
    // Whether a drawn component may still be added under the caps.
    bool canInsertComponent(const DevelopSettings &settings) const;
    bool addsNewMask(const DevelopSettings &settings) const;
    void afterSelectionEdit();
    void stepSize(int direction);
    void onPhotoChanged();
    void onSettingsChanged(const DevelopSettings &settings);

    // Gestures (masktool_gestures.cpp).
    int handleAt(const QPointF &widgetPoint) const;
    int pinAt(const QPointF &widgetPoint) const;
    QPointF radialHandlePoint(const MaskComponent &component, bool xAxis, double sign) const;
    void startStroke(bool erase);
    void addDabs(const QPointF &from, const QPointF &to, bool erase, bool first);
    void applyDrag(const QPointF &pointer, Qt::KeyboardModifiers modifiers);

    // Coverage overlay (masktool_overlay.cpp).
    void refreshOverlay();
    void overlayFinished(const QImage &image);
    void paintCoverage(QPainter &painter, ImageView &view);

    // Everything the guides, handles and pins of one repaint are drawn from,
    // in widget pixels: two repaints with equal scenes draw the same pixels.
    struct GuideScene
    {
        QRectF viewRect;
        double dpr = 1.0;
        QColor guide;
        QColor shadow;
        QColor accent;
        // -1 without guides, else the current component's shape.
        int shape = -1;
        // The ends of a linear gradient.
        QPointF a;
        QPointF b;
        // The outlines of a radial gradient; inner is empty without feather.
        QPolygonF outer;
        QPolygonF inner;
        QList<QPointF> handles;
        QList<bool> activeHandles;
        QList<QPointF> pins;
        int selectedPin = -1;
        bool operator==(const GuideScene &) const = default;
    };
    // The drawn guides of the last repaint (masktool_guides.cpp): a
    // transparent premultiplied image of the view at the painter's device
    // scale, and the device pixels it holds anything in.
    struct GuideCache
    {
        QImage image;
        QRegion drawn;
        GuideScene scene;
        double scale = 0.0;
        int hints = 0;
        bool valid = false;
    };
    GuideScene guideScene(const ImageView &view) const;
    static void drawGuides(QPainter &painter, const GuideScene &scene);
    // Blits the guides from the cache, drawing it first when the scene or
    // the painter's device scale changed; false when the painter cannot
    // take a pixel-aligned blit, and the guides are to be drawn directly.
    bool paintCachedGuides(QPainter &painter, const GuideScene &scene);

    // Options panel (maskoptionspanel.cpp) and mask tree (masktree.cpp).
    void shapeMenu(QToolButton *button, int combine);
    void chooseShape(int shape, bool newMask, int combine);
    void connectEdit(SliderRow *row, const std::function<void(DevelopSettings &, double)> &set, const QString &label);
    void syncOptions();
    void rebuildTree();
    void onCurrentItemChanged(QTreeWidgetItem *current);
    void onItemChanged(QTreeWidgetItem *item);

    int m_selectedMask = -1;
    int m_selectedComponent = -1;
    int m_drawingMode = NoDrawing;
    bool m_newMask = true;
    int m_combine = 0;
    double m_brushSize = 10.0;
    double m_brushFeather = 50.0;
    double m_brushFlow = 100.0;
    double m_brushDensity = 100.0;
    bool m_autoMask = false;
    bool m_overlayVisible = true;
    QImage m_overlayImage;
    QImage m_scaledOverlay;
    qint64 m_scaledOverlayKey = 0;
    // The device pixels of the scaled layer with any coverage; blending the
    // fully transparent rest would leave the picture as it is.
    QRect m_scaledOverlayBounds;
    bool m_overlayBusy = false;
    bool m_overlayPending = false;
    int m_overlayJobs = 0;
    bool m_guideCaching = true;
    GuideCache m_guideCache;
    int m_guideCacheBuilds = 0;

    // Gesture state.
    int m_dragKind = NoDrag;
    bool m_started = false;
    bool m_editOpen = false;
    bool m_gestureNewMask = false;
    QPointF m_pressPoint;
    QPointF m_lastDabPoint;
    QPointF m_hoverPoint{-1.0, -1.0};
    DevelopSettings m_snapshot;
    int m_strokeMask = -1;
    int m_strokeComponent = -1;
    QString m_label;

    // Panel state; the controls live as long as the panel.
    QPointer<QWidget> m_panel;
    QPointer<QTreeWidget> m_tree;
    QString m_treeSignature;
    bool m_updatingTree = false;
    int m_treeBuilds = 0;
    QWidget *m_brushGroup = nullptr;
    QWidget *m_adjustGroup = nullptr;
    SliderRow *m_sizeRow = nullptr;
    SliderRow *m_featherRow = nullptr;
    SliderRow *m_flowRow = nullptr;
    SliderRow *m_densityRow = nullptr;
    SliderRow *m_radialFeatherRow = nullptr;
    SliderRow *m_amountRow = nullptr;
    QCheckBox *m_autoMaskBox = nullptr;
    QCheckBox *m_overlayBox = nullptr;
    ColorSwatch *m_swatch = nullptr;
    QList<SliderRow *> m_adjustRows;
};

} // namespace pk::ui
