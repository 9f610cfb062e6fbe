// The right-hand panel of the Develop module: the histogram, the tool strip
// with the active tool's options, the adjustment sections in one scrolling
// column and a bottom bar with Sync, Auto Sync, Previous and Reset.
#pragma once

#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "ui/widgets/histogramwidget.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pk::ui {

class ColorWheelWidget;
class DetailPreview;
class DevelopSession;
class PanelColumn;
class PanelSection;
class SegmentedControl;
class SliderRow;
class SwitchButton;
class ToneCurveWidget;

// Mirrors the current photo and settings of one develop session and turns
// every user gesture into an edit call on it; it owns no develop data. A
// continuous control opens an edit when its gesture starts, applies every
// value live and commits once at its end with an empty label (the develop
// controller names the step); refreshing from settings never edits, since
// every control is set without signals. GUI thread only. The session is not
// owned and must outlive the panel.
//
// Switching a section off remembers the photo's settings under
// "<photo id>/<section id>" (at most kMaxStashEntries, the oldest dropped)
// and resets the section's fields to the plain defaults; switching it on
// copies them back. The entry is forgotten once the section is changed by
// other means (undo, a preset, a paste).
class AdjustPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxStashEntries = 256;

    explicit AdjustPanel(DevelopSession *session, QWidget *parent = nullptr);
    ~AdjustPanel() override;

    // Operations of the Develop module; none raises a signal of the panel.
    void setActiveTool(const QString &id);
    void setToolOptions(QWidget *widget);
    // Moves the slider under the pointer by steps of its step as one edit;
    // false when no row is hovered, without photo or for 0 steps.
    bool nudgeHovered(int steps);
    void setSectionEnabled(const QString &id, bool on);
    void resetSection(const QString &id);
    HistogramWidget *histogram() const { return m_histogram; }
    DetailPreview *detailPreview() const { return m_detailPreview; }
    void setHslTargetChecked(bool on);
    // The selected HSL tab: 0 Hue, 1 Saturation, 2 Luminance, 3 All.
    int hslTab() const { return m_hslTab; }

    // One-step edits of the current photo; nothing without photo, and
    // nothing stored when the result equals the settings before.
    void setTreatment(pk::develop::Treatment treatment);
    // Auto goes to the develop controller, which measures and stores the
    // white balance itself; every other mode is one step "White Balance: %1".
    void setWhiteBalanceMode(pk::develop::WhiteBalanceMode mode);
    // The develop controller's automatic tone and white balance on the
    // session's target photos; their result is not reported here.
    void autoTone();
    void autoWhiteBalance();
    // Replaces the master point curve by a preset's points; Custom does nothing.
    void applyCurvePreset(int preset);
    // Measures the black-and-white mix of the picture on the session's pool
    // and stores it as one step "Auto Black & White Mix" when the session
    // still shows the photo. A failure makes no edit and raises
    // toastRequested with the render service's message.
    void autoBlackAndWhite();

    // Read access for the module and the tests.
    QStringList toolIds() const { return m_toolIds; }
    SliderRow *slider(const QString &id) const { return m_sliders.value(id); }
    PanelSection *section(const QString &id) const { return m_sections.value(id); }
    QString hoveredSliderId() const { return m_hoveredSliderId; }
    QString activeToolText() const;
    int stashSize() const { return int(m_disabledStash.size()); }
    bool hasStashEntry(pk::catalog::PhotoId photo, const QString &section) const;

    // "ISO 100 · 35 mm · f/2.8 · 1/250 s": ISO, focal length, aperture and
    // exposure time, each only when positive; empty when none is.
    static QString exposureSummary(const pk::catalog::PhotoRecord &record);
    // "As Shot" ... "Flash" for the modes 0 to 7, "Custom" for any other.
    static QString whiteBalanceModeName(int mode);
    // The mix values of measured black-and-white weights: each rounded to
    // the nearest integer and limited to -100..100 (a NaN gives 0).
    static std::array<double, 8> mixFromWeights(const std::array<double, 8> &weights);

Q_SIGNALS:
    void toolRequested(const QString &id);
    void hslTargetRequested(bool on);
    void transformGesture(bool active);
    void detailPickRequested();
    void previousRequested();
    void resetAllRequested();
    void syncRequested();
    void autoSyncToggled(bool on);
    // A message for the user that the module shows as a toast.
    void toastRequested(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Frame.
    std::pair<PanelSection *, QVBoxLayout *> addSection(const QString &id);
    void buildToolArea();
    void buildBottomBar();
    void buildSections();
    void updateSyncControls();
    void onPhotoChanged();
    void onHistogramChanged(const pk::image::Histogram &histogram);
    void syncFromSettings(const pk::develop::DevelopSettings &settings);
    void syncSectionSwitches(const pk::develop::DevelopSettings &settings);
    QString stashKey(const QString &section) const;
    void stash(const QString &key, const pk::develop::DevelopSettings &settings);
    void unstash(const QString &key);

    // Basic section.
    void buildBasic();
    SliderRow *addWhiteBalanceRow(QVBoxLayout *layout, const QString &sliderId, const QString &label,
                                  bool temperature);
    void configureWhiteBalance();
    void editWhiteBalance(bool temperature, double value);
    void syncBasic(const pk::develop::DevelopSettings &settings);

    // Tone curve, HSL / Color and Color Grading.
    void buildToneCurve();
    void syncToneCurve(const pk::develop::DevelopSettings &settings);
    void buildHsl();
    void updateHslVisibility();
    void buildGrading();
    void bindWheel(ColorWheelWidget *widget, pk::develop::ColorWheel pk::develop::ColorGrading::*member);

    // Detail, Lens Corrections, Transform, Effects and Calibration.
    void buildDetail();
    void buildLens();
    void buildTransform();
    void buildEffects();
    void buildCalibration();
    void syncDetailSections(const pk::develop::DevelopSettings &settings);

    // Rows and gestures.
    void addGroup(QBoxLayout *layout, const QString &section, const QString &group);
    SliderRow *addSlider(QVBoxLayout *layout, const QString &sliderId);
    QWidget *captionRow(const QString &title, QWidget *trailing = nullptr);
    void onZoneDragStarted(HistogramWidget::Zone zone);
    void onZoneDragged(HistogramWidget::Zone zone, double delta);
    void onZoneDragFinished(HistogramWidget::Zone zone);

    DevelopSession *m_session;
    PanelColumn *m_column = nullptr;
    HistogramWidget *m_histogram = nullptr;
    SegmentedControl *m_toolStrip = nullptr;
    QStringList m_toolIds;
    QLabel *m_activeToolLabel = nullptr;
    QWidget *m_toolOptionsArea = nullptr;
    QPointer<QWidget> m_toolOptionsWidget;
    QHash<QString, SliderRow *> m_sliders;
    QHash<QString, PanelSection *> m_sections;
    QHash<QString, pk::develop::DevelopSettings> m_disabledStash;
    QStringList m_stashOrder; // oldest first
    QString m_hoveredSliderId;
    bool m_isRaw = false;
    pk::develop::DevelopSettings m_zoneDragStart;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_syncButton = nullptr;
    SwitchButton *m_autoSyncSwitch = nullptr;
    QWidget *m_syncRow = nullptr;

    // Basic.
    SegmentedControl *m_treatmentControl = nullptr;
    QComboBox *m_whiteBalanceBox = nullptr;
    QToolButton *m_whiteBalancePicker = nullptr;
    SliderRow *m_temperatureRow = nullptr;
    SliderRow *m_tintRow = nullptr;
    // Tone curve.
    SegmentedControl *m_curveMode = nullptr;
    QComboBox *m_curvePreset = nullptr;
    ToneCurveWidget *m_toneCurve = nullptr;
    QWidget *m_curveRegions = nullptr;
    // HSL / Color.
    QToolButton *m_hslTargetButton = nullptr;
    SegmentedControl *m_hslTabs = nullptr;
    int m_hslTab = 0;
    QPushButton *m_bwAutoButton = nullptr;
    QHash<QString, QWidget *> m_hslGroups;
    // Color Grading.
    SegmentedControl *m_gradingView = nullptr;
    QStackedWidget *m_gradingStack = nullptr;
    QHash<QString, ColorWheelWidget *> m_wheels;
    QList<std::pair<ColorWheelWidget *, pk::develop::ColorWheel pk::develop::ColorGrading::*>> m_wheelBindings;
    // Detail and the sections after it.
    DetailPreview *m_detailPreview = nullptr;
    QCheckBox *m_removeCaCheck = nullptr;
    QCheckBox *m_constrainCropCheck = nullptr;
    QComboBox *m_vignetteStyleBox = nullptr;
};

} // namespace pk::ui
