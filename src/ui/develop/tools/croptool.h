// The crop and straighten tool: a crop rectangle with handles and composition
// guides over the whole, uncropped frame, straightening by angle, by a drag
// around the crop or by a level line, quarter turns and flips.
#pragma once

#include "developtool.h"

#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "ui/dialogs/prompts.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pk::ui {

class CropOptionsPanel;

// While active, the session plans and renders the uncropped frame
// (setUncropped) with the tool's working crop as its crop override, so turns,
// flips and the angle show at once; the rectangle lives in normalised
// coordinates of that frame and is drawn over it. Nothing reaches the photo's
// settings until the crop is applied (Enter, Done, a double click inside the
// crop, or leaving the tool): commit writes one history step "Crop" when the
// assembled crop differs from the one last read or written, and nothing
// otherwise. Esc throws the working crop away (the stored one is read again)
// and asks to close.
//
// The stored crop is read again when the session loads another photo, and
// when the settings change from outside (undo, presets, paste) so that their
// crop no longer matches the one last read or written; a drag in progress
// then ends. Without a photo, presses are not taken and commit writes
// nothing. GUI thread only.
class CropTool : public DevelopTool
{
    Q_OBJECT
public:
    enum class Handle {
        None = -1,
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7,
        Move = 8,
        Rotate = 9
    };
    Q_ENUM(Handle)
    enum class Guide { Thirds = 0, Diagonal = 1, GoldenRatio = 2, Grid = 3, None = 4 };
    Q_ENUM(Guide)

    // One row of the options panel's aspect list. Positive ratios are the
    // long side over the short side; -1 is the whole picture, -2 the crop
    // last read or written, -3 asks the user.
    struct AspectPreset
    {
        QString text;
        double ratio = 0.0;
    };
    static constexpr int kCustomPreset = 9;
    static QList<AspectPreset> aspectPresets();

    // Asks for the custom ratio's text; the default runs the standard text
    // dialog, tests replace it.
    using TextPrompt = AskText;

    static constexpr double kMinSide = 0.03;
    static constexpr double kCornerReach = 12.0;
    static constexpr double kEdgeReach = 9.0;
    static constexpr double kMaxAngle = 45.0;
    static constexpr int kBisectionSteps = 24;

    explicit CropTool(DevelopSession *session, QObject *parent = nullptr);
    ~CropTool() override;

    QString id() const override;
    QString title() const override;
    // The panel is made without parent on the first call and kept under a
    // guarded pointer; the Develop module places it. One nobody has taken is
    // deleted with the tool.
    QWidget *optionsPanel() override;
    QString hint() const override;
    void activate(ImageView *view) override;
    void deactivate() override;
    // "overlay" steps the guide, "swap" swaps the aspect; other names are not handled.
    bool command(const QString &name) override;

    void paint(QPainter &painter, ImageView &view) override;
    bool mousePress(QMouseEvent *event, ImageView &view) override;
    bool mouseMove(QMouseEvent *event, ImageView &view) override;
    bool mouseRelease(QMouseEvent *event, ImageView &view) override;
    bool keyPress(QKeyEvent *event, ImageView &view) override;
    bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor) override;

    // Writes the working crop as one step "Crop"; false without photo, when
    // nothing changed or when the session could not write it.
    bool commit();
    void rotate(bool clockwise);
    void flip(bool horizontal);
    // Clamped to +-45 degrees; a positive angle turns the picture clockwise.
    void setAngle(double angle);
    // A ratio of 0 or less frees the aspect and leaves the rectangle.
    void setAspect(double ratio, bool lock);
    void swapAspect();
    void reset();

    // What the options panel's controls do; each does nothing when the value
    // is already in force.
    void setAspectLocked(bool locked);
    void setLevelMode(bool on);
    void setGuide(Guide guide);
    void setConstrain(bool on);
    // The aspect list's choice; an index outside the list is ignored.
    void applyAspectPreset(int index);
    void setTextPrompt(TextPrompt prompt);
    // Reads "w : h", "w x h" or "w / h" (C locale numbers); the ratio, or
    // nothing unless both numbers are finite and positive and their ratio
    // lies between 1:100 and 100:1.
    static std::optional<double> parseRatio(const QString &text);

    // State.
    const pk::develop::Crop &workingCrop() const { return m_crop; }
    const pk::develop::Crop &committedCrop() const { return m_committed; }
    QRectF rect() const { return m_rect; }
    bool isCropEnabled() const { return m_enabled; }
    bool constrain() const { return m_constrain; }
    double aspect() const { return m_aspect; }
    bool isAspectLocked() const { return m_aspectLocked; }
    int aspectPreset() const { return m_aspectPreset; }
    Guide guide() const { return m_guide; }
    bool isLevelMode() const { return m_levelMode; }
    bool isLevelDrawing() const { return m_levelDrawing; }
    Handle dragHandle() const { return m_dragHandle; }
    static QString guideName(Guide guide);

    // The crop to store: the working orientation, flips and angle, the
    // rectangle when enabled (else 0, 0, 1, 1), the aspect when locked (else 0).
    pk::develop::Crop currentCrop() const;
    // A stored crop brought into the form currentCrop gives.
    static pk::develop::Crop normalised(const pk::develop::Crop &crop);

    // Geometry, in the normalised uncropped frame of the working crop.
    pk::develop::GeometryPlan workingPlan() const;
    // The plan's transformed size, 3 x 2 when it is empty.
    QSizeF transformedSize() const;
    // The rectangle's pixel aspect; 1 without height.
    double rectAspect() const;
    // Whether every corner of r lies inside the picture's outline, or within
    // max(0.75, 0.0006 x the longer side) pixels of it.
    bool isInsideImage(const QRectF &r) const;
    // Under constrain: candidate kept inside the frame, then the largest step
    // from fallback towards it that stays inside the picture, or the largest
    // crop of its aspect about its centre.
    QRectF constrainRect(const QRectF &fallback, const QRectF &candidate) const;
    // r resized by a handle moved by delta (normalised), with the aspect lock.
    QRectF resizeRect(Handle handle, const QRectF &r, const QPointF &delta) const;
    Handle hitTest(const QPointF &widgetPos) const;
    QPointF handlePos(Handle handle) const;
    // The angle that makes a line drawn in widget pixels level (or plumb).
    double levelAngle(const QPointF &p1, const QPointF &p2) const;

Q_SIGNALS:
    void cropChanged();

private:
    friend class CropOptionsPanel;

    struct PlanCache;

    void loadFromSettings();
    void updateOverride();
    void syncPanel();
    void fitRect();
    // updateOverride, syncPanel, cropChanged and a repaint.
    void finishChange();
    void reloadAndSync();
    void onSettingsChanged(const pk::develop::DevelopSettings &settings);
    const PlanCache &planCache() const;
    QRectF widgetRect() const;

    pk::develop::Crop m_crop;
    pk::develop::Crop m_committed;
    QRectF m_rect{0.0, 0.0, 1.0, 1.0};
    bool m_enabled = false;
    bool m_constrain = true;
    double m_aspect = 0.0;
    bool m_aspectLocked = false;
    int m_aspectPreset = 0;
    Guide m_guide = Guide::Thirds;
    bool m_levelMode = false;
    bool m_levelDrawing = false;
    QPointF m_levelStart;
    QPointF m_levelEnd;
    bool m_committing = false;
    Handle m_dragHandle = Handle::None;
    QPointF m_pressPos;
    QRectF m_rectAtPress;
    double m_angleAtPress = 0.0;
    double m_pointerAngleAtPress = 0.0;
    bool m_clickCandidate = false;
    qint64 m_lastClickMs = 0;
    QPointer<CropOptionsPanel> m_panel;
    TextPrompt m_prompt;

    // The working plan and its outline are kept while the session's settings
    // and the working orientation, flips and angle stay the same: a drag step
    // tests many rectangles against one outline.
    struct PlanCache
    {
        bool valid = false;
        quint64 settingsSerial = 0;
        QSize sourceSize;
        int orientation = 0;
        bool flipHorizontal = false;
        bool flipVertical = false;
        double angle = 0.0;
        pk::develop::GeometryPlan plan;
        QSizeF size;
        QPolygonF outline;
    };
    mutable PlanCache m_cache;
    quint64 m_settingsSerial = 0;
};

} // namespace pk::ui
