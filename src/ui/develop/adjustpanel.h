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

#include <utility>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pk::ui {

class DevelopSession;
class PanelColumn;
class PanelSection;
class SegmentedControl;
class SliderRow;
class SwitchButton;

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

Q_SIGNALS:
    void toolRequested(const QString &id);
    void hslTargetRequested(bool on);
    void transformGesture(bool active);
    void detailPickRequested();
    void previousRequested();
    void resetAllRequested();
    void syncRequested();
    void autoSyncToggled(bool on);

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
};

} // namespace pk::ui
