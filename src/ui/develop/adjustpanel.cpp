// The adjustment panel's frame: construction and layout, the sections with
// their enable switches and reset, the refresh from the session, the photo
// change, the tool strip, the bottom bar and the histogram hookup.
#include "ui/develop/adjustpanel.h"

#include "ui/develop/detailpreview.h"
#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/switchbutton.h"
#include "ui/widgets/colorwheelwidget.h"
#include "ui/widgets/tonecurvewidget.h"
#include "ui/widgets/uihelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;

// Mirrors the session's develop settings in the controls of one panel and sends edits back through
// the session. The session holds the truth: its settings signal leads to syncFromSettings(), which
// loads the sliders, curve, wheels and section switches, and a photo change first renews defaults
// and readouts. Switching a section off keeps a copy of the settings in a bounded stash keyed by
// photo and section, then writes neutral values; switching it on copies that section back. The
// stash and its order list must change together, through stash() and unstash().
AdjustPanel::AdjustPanel(DevelopSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_toolIds({QStringLiteral("crop"), QStringLiteral("spot"), QStringLiteral("mask"), QStringLiteral("wb")})
{
    setObjectName(QStringLiteral("develop.rightPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_column = new PanelColumn(this);
    m_column->setObjectName(QStringLiteral("develop.rightColumn"));
    layout->addWidget(m_column, 1);

    m_histogram = new HistogramWidget(nullptr);
    m_histogram->setObjectName(QStringLiteral("develop.histogram"));
    m_histogram->setZonesEnabled(true);
    m_column->addWidget(m_histogram);
    connect(m_histogram, &HistogramWidget::clippingOverlayToggled, this,
            [this](bool shadows, bool highlights) { m_session->setClipping(shadows, highlights); });
    connect(m_histogram, &HistogramWidget::zoneDragStarted, this, &AdjustPanel::onZoneDragStarted);
    connect(m_histogram, &HistogramWidget::zoneDragged, this, &AdjustPanel::onZoneDragged);
    connect(m_histogram, &HistogramWidget::zoneDragFinished, this, &AdjustPanel::onZoneDragFinished);

    buildToolArea();
    buildSections();
    buildBottomBar();

    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        const bool expanded = it.key() == QLatin1String("basic") || it.key() == QLatin1String("tonecurve");
        it.value()->setCollapsed(!expanded);
    }

    connect(m_session, &DevelopSession::settingsChanged, this, &AdjustPanel::syncFromSettings);
    connect(m_session, &DevelopSession::photoChanged, this, &AdjustPanel::onPhotoChanged);
    connect(m_session, &DevelopSession::sourceInfoChanged, this, [this] {
        configureWhiteBalance();
        syncFromSettings(m_session->settings());
    });
    connect(m_session, &DevelopSession::histogramChanged, this, &AdjustPanel::onHistogramChanged);
    connect(m_session, &DevelopSession::selectionChanged, this, &AdjustPanel::updateSyncControls);
    connect(m_session, &DevelopSession::autoSyncChanged, this, &AdjustPanel::updateSyncControls);

    onPhotoChanged();
}

AdjustPanel::~AdjustPanel()
{
    // The rows outlive this part of the panel while QWidget deletes its
    // children; their events must not reach a panel that is half gone.
    for (SliderRow *row : std::as_const(m_sliders))
        row->removeEventFilter(this);
}

// Makes the common frame of a section and hands back its empty layout for the caller to fill. An
// id without a definition serves as its own title and gets no enable switch. Each id may be added
// once: a second insert would replace the first in m_sections, and the earlier section would no
// longer be refreshed.
std::pair<PanelSection *, QVBoxLayout *> AdjustPanel::addSection(const QString &id)
{
    const SectionDef *def = findSectionDef(id);
    auto *section = new PanelSection(def ? def->title : id);
    // The saved layout names sections by id, so it survives a change of language.
    section->setStateKey(id);
    section->setObjectName(QStringLiteral("section.") + id);
    section->setResetVisible(true);
    section->setEnableSwitchVisible(def && def->hasEnableSwitch);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(0);
    section->setContent(content);
    m_column->addSection(section);
    m_sections.insert(id, section);
    connect(section, &PanelSection::resetRequested, this, [this, id] { resetSection(id); });
    connect(section, &PanelSection::enabledChanged, this, [this, id](bool on) { setSectionEnabled(id, on); });
    return {section, layout};
}

void AdjustPanel::buildToolArea()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("develop.toolArea"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    // The segments have to follow the order of m_toolIds, since clicks and setActiveTool()
    // translate by position: segment 1, with the heal icon, stands for "spot".
    m_toolStrip = new SegmentedControl(area);
    m_toolStrip->setObjectName(QStringLiteral("develop.toolStrip"));
    m_toolStrip->addSegment(QString(), QStringLiteral("crop"), tr("Crop & Straighten (R)"));
    m_toolStrip->addSegment(QString(), QStringLiteral("heal"), tr("Spot Removal (Q)"));
    m_toolStrip->addSegment(QString(), QStringLiteral("mask-brush"), tr("Masks (M)"));
    m_toolStrip->addSegment(QString(), QStringLiteral("eyedropper"), tr("White Balance Selector (W)"));
    m_toolStrip->setCurrentIndex(-1);
    row->addWidget(m_toolStrip);
    row->addSpacing(8);
    m_activeToolLabel = makeDimLabel(QString(), area);
    row->addWidget(m_activeToolLabel, 1);
    layout->addLayout(row);

    m_toolOptionsArea = new QWidget(area);
    auto *options = new QVBoxLayout(m_toolOptionsArea);
    options->setContentsMargins(0, 4, 0, 0);
    options->setSpacing(0);
    m_toolOptionsArea->hide();
    layout->addWidget(m_toolOptionsArea);

    connect(m_toolStrip, &SegmentedControl::segmentClicked, this, [this](int index) {
        if (index >= 0 && index < m_toolIds.size())
            Q_EMIT toolRequested(m_toolIds.at(index));
    });
    m_column->addWidget(area);
}

void AdjustPanel::buildSections()
{
    buildBasic();
    buildToneCurve();
    buildHsl();
    buildGrading();
    buildDetail();
    buildLens();
    buildTransform();
    buildEffects();
    buildCalibration();
}

void AdjustPanel::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("develop.bottomBar"));
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    m_syncRow = new QWidget(bar);
    auto *syncLayout = new QHBoxLayout(m_syncRow);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    syncLayout->setSpacing(4);
    m_syncButton = new QPushButton(tr("Sync…"), m_syncRow);
    m_syncButton->setObjectName(QStringLiteral("develop.syncButton"));
    m_syncButton->setToolTip(tr("Copy settings of this photo to the other selected photos"));
    syncLayout->addWidget(m_syncButton, 1);
    syncLayout->addWidget(makeDimLabel(tr("Auto Sync"), m_syncRow));
    m_autoSyncSwitch = new SwitchButton(m_syncRow);
    m_autoSyncSwitch->setObjectName(QStringLiteral("develop.autoSyncSwitch"));
    m_autoSyncSwitch->setToolTip(tr("Auto Sync: every change is applied to all selected photos"));
    syncLayout->addWidget(m_autoSyncSwitch);
    layout->addWidget(m_syncRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_previousButton = new QPushButton(tr("Previous"), bar);
    m_previousButton->setObjectName(QStringLiteral("develop.previousButton"));
    m_previousButton->setToolTip(tr("Apply the settings of the photo edited before this one"));
    buttons->addWidget(m_previousButton, 1);
    m_resetButton = new QPushButton(tr("Reset"), bar);
    m_resetButton->setObjectName(QStringLiteral("develop.resetButton"));
    m_resetButton->setToolTip(tr("Reset all develop settings of this photo"));
    buttons->addWidget(m_resetButton, 1);
    layout->addLayout(buttons);

    connect(m_previousButton, &QPushButton::clicked, this, &AdjustPanel::previousRequested);
    connect(m_resetButton, &QPushButton::clicked, this, &AdjustPanel::resetAllRequested);
    connect(m_syncButton, &QPushButton::clicked, this, &AdjustPanel::syncRequested);
    connect(m_autoSyncSwitch, &SwitchButton::toggled, this, &AdjustPanel::autoSyncToggled);

    // The bar goes into the panel's own layout below the column, so the constructor must have set
    // that layout first. Only the column has a stretch factor and takes the spare height.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(bar);
    updateSyncControls();
}

void AdjustPanel::updateSyncControls()
{
    m_syncRow->setVisible(m_session->selectionCount() > 1);
    {
        // Without the blocker, setChecked() would emit toggled, and autoSyncToggled would report a
        // refresh as if the user had clicked.
        const QSignalBlocker blocker(m_autoSyncSwitch);
        m_autoSyncSwitch->setChecked(m_session->autoSync());
    }
    const bool hasPhoto = m_session->photo() != 0;
    m_previousButton->setEnabled(hasPhoto);
    m_resetButton->setEnabled(hasPhoto);
}

void AdjustPanel::setActiveTool(const QString &id)
{
    // An id that is not in the list, such as an empty one, gives -1, which leaves no segment
    // selected; the label is then empty and the picker unchecked.
    m_toolStrip->setCurrentIndex(int(m_toolIds.indexOf(id)));
    QString text;
    if (id == QLatin1String("crop"))
        text = tr("Crop & Straighten");
    else if (id == QLatin1String("spot"))
        text = tr("Spot Removal");
    else if (id == QLatin1String("mask"))
        text = tr("Masks");
    else if (id == QLatin1String("wb"))
        text = tr("White Balance Selector");
    m_activeToolLabel->setText(text);
    m_whiteBalancePicker->setChecked(id == QLatin1String("wb"));
}

QString AdjustPanel::activeToolText() const
{
    return m_activeToolLabel->text();
}

// Shows one tool's options at a time; null removes them and hides the area. Passing the widget
// already shown changes nothing, which avoids a needless hide and show.
void AdjustPanel::setToolOptions(QWidget *widget)
{
    if (widget == m_toolOptionsWidget.data() && widget)
        return;
    if (m_toolOptionsWidget) {
        // The tool owns its options widget: take it out, never delete it.
        m_toolOptionsArea->layout()->removeWidget(m_toolOptionsWidget);
        // Taking a widget out of a layout does not change its parent, so without this it would
        // stay visible inside the area.
        m_toolOptionsWidget->hide();
    }
    m_toolOptionsWidget = widget;
    if (widget) {
        m_toolOptionsArea->layout()->addWidget(widget);
        widget->show();
    }
    m_toolOptionsArea->setVisible(widget != nullptr);
}

void AdjustPanel::onHistogramChanged(const pk::image::Histogram &histogram)
{
    if (histogram.count != 0) {
        m_histogram->setHistogram(histogram);
        m_toneCurve->setHistogram(histogram);
    } else {
        m_histogram->clear();
        m_toneCurve->clearHistogram();
    }
}

// Joins the exposure values that are known; a field of zero or less is left out. ISO 400, 50 mm,
// aperture 2.8 and 0.004 s give "ISO 400 · 50 mm · f/2.8 · 1/250 s", and a record with none of
// them gives an empty string.
QString AdjustPanel::exposureSummary(const pk::catalog::PhotoRecord &record)
{
    QStringList parts;
    if (record.iso > 0)
        parts << tr("ISO %1").arg(record.iso);
    if (record.focalLength > 0)
        parts << tr("%1 mm").arg(qRound(record.focalLength));
    if (record.aperture > 0)
        parts << tr("f/%1").arg(QString::number(record.aperture, 'g', 2));
    const double t = record.exposureTime;
    if (t > 0) {
        // From 0.4 s up the time is written as a decimal, since a rounded fraction gets coarse
        // there: 0.6 s would read 1/2 s. Below that, 0.3 s reads 1/3 s.
        if (t >= 0.4)
            parts << tr("%1 s").arg(QString::number(t, 'g', 2));
        else
            parts << tr("1/%1 s").arg(qRound64(1.0 / t));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

void AdjustPanel::onPhotoChanged()
{
    const bool hasPhoto = m_session->photo() != 0;
    configureWhiteBalance();
    m_histogram->setInfoText(hasPhoto ? exposureSummary(m_session->record()) : QString());
    m_histogram->clearReadout();
    if (!hasPhoto) {
        m_histogram->clear();
        m_toneCurve->clearHistogram();
    }
    const DevelopSettings defaults = m_session->defaultSettings();
    // The defaults are asked from the session again on each photo change and set before the values
    // are loaded. A definition without a row in m_sliders is skipped.
    for (const SliderDef &def : sliderDefs()) {
        if (SliderRow *row = m_sliders.value(def.id))
            row->setDefaultValue(def.get(defaults));
    }
    // Only the content is disabled. The header's switch and reset can still fire, so
    // setSectionEnabled() and resetSection() check for a photo themselves.
    for (PanelSection *section : std::as_const(m_sections)) {
        if (section->content())
            section->content()->setEnabled(hasPhoto);
    }
    updateSyncControls();
    syncFromSettings(m_session->settings());
}

void AdjustPanel::syncFromSettings(const DevelopSettings &settings)
{
    // Rows ignore a value equal to the one they show, so a refresh during
    // a drag costs little and never feeds back into the gesture.
    for (const SliderDef &def : sliderDefs()) {
        if (SliderRow *row = m_sliders.value(def.id))
            row->setValue(def.get(settings));
    }
    syncBasic(settings);
    syncToneCurve(settings);
    updateHslVisibility();
    for (const auto &[wheel, member] : std::as_const(m_wheelBindings))
        wheel->setWheel(settings.colorGrading.*member);
    syncDetailSections(settings);
    syncSectionSwitches(settings);
    if (m_detailPreview)
        m_detailPreview->scheduleRender();
}

// Photo 42 and section tonecurve give "42/tonecurve". With the photo in the key, a section can be
// off for one photo and on for another, and the state is found again on return to the photo.
QString AdjustPanel::stashKey(const QString &section) const
{
    return QStringLiteral("%1/%2").arg(m_session->photo()).arg(section);
}

// Takes any photo, not just the current one. The key format has to match stashKey().
bool AdjustPanel::hasStashEntry(pk::catalog::PhotoId photo, const QString &section) const
{
    return m_disabledStash.contains(QStringLiteral("%1/%2").arg(photo).arg(section));
}

// Files the full settings as the newest entry. Dropping an old entry first keeps the key from
// appearing twice in the order list. Beyond the limit the oldest go: with room for three, A, B, C
// and then D leaves B, C, D. A dropped section keeps its neutral values, but its switch shows on
// again and can no longer restore the old ones.
void AdjustPanel::stash(const QString &key, const DevelopSettings &settings)
{
    unstash(key);
    m_disabledStash.insert(key, settings);
    m_stashOrder.append(key);
    while (m_stashOrder.size() > kMaxStashEntries)
        m_disabledStash.remove(m_stashOrder.takeFirst());
}

void AdjustPanel::unstash(const QString &key)
{
    if (m_disabledStash.remove(key) > 0)
        m_stashOrder.removeOne(key);
}

// Works out each switch from the stash and the settings, not from the last click. A section shows
// as off only while it has an entry and its values are still neutral.
void AdjustPanel::syncSectionSwitches(const DevelopSettings &settings)
{
    const bool hasPhoto = m_session->photo() != 0;
    for (const SectionDef &def : sectionDefs()) {
        if (!def.hasEnableSwitch)
            continue;
        PanelSection *section = m_sections.value(def.id);
        if (!section)
            continue;
        bool on = true;
        if (hasPhoto && !m_disabledStash.isEmpty()) {
            const QString key = stashKey(def.id);
            if (m_disabledStash.contains(key)) {
                // Writing neutral values over a copy tells whether the section is neutral already:
                // if the copy stays equal, nothing in the section differs. Moving a slider of a
                // switched-off section makes them differ, so the entry goes and the switch returns
                // to on.
                DevelopSettings neutral = settings;
                def.copy(DevelopSettings(), neutral);
                if (neutral == settings)
                    on = false;
                else
                    unstash(key); // changed by other means since it was switched off
            }
        }
        section->setSectionEnabled(on);
    }
}

// Calls that match the present state return early: off when there is an entry, on when there is
// none.
void AdjustPanel::setSectionEnabled(const QString &id, bool on)
{
    // A section without a switch (Basic) is never switched off: nothing
    // would ever check or forget its stash entry.
    const SectionDef *def = findSectionDef(id);
    if (!def || !def->hasEnableSwitch)
        return;
    if (m_session->photo() == 0) {
        // The click flipped the switch; show the state that still holds.
        syncSectionSwitches(m_session->settings());
        return;
    }
    const QString key = stashKey(id);
    const DevelopSettings current = m_session->settings();
    if (!on) {
        if (m_disabledStash.contains(key))
            return;
        DevelopSettings after = current;
        // Neutral is a default-constructed DevelopSettings, not the session's defaults that
        // resetSection() uses.
        def->copy(DevelopSettings(), after);
        // The entry has to exist before the edit, because the refresh that follows would otherwise
        // find none and turn the switch back on.
        stash(key, current);
        // The section was neutral already, so there is nothing to write. The entry stays, and the
        // refresh shows the section as off.
        if (after == current) {
            syncFromSettings(current);
            return;
        }
        auto copy = def->copy;
        m_session->applyEdit([copy](DevelopSettings &s) { copy(DevelopSettings(), s); }, tr("Disable %1").arg(def->title));
        return;
    }
    if (!m_disabledStash.contains(key))
        return;
    // The copy is taken before unstash() deletes the entry. The entry must be gone before the
    // refresh below, which would show a section with neutral stashed values as off again.
    const DevelopSettings stashed = m_disabledStash.value(key);
    unstash(key);
    DevelopSettings after = current;
    // Only this section comes from the stash, so edits made elsewhere while it was off are kept.
    def->copy(stashed, after);
    if (after == current) {
        syncFromSettings(current);
        return;
    }
    auto copy = def->copy;
    m_session->applyEdit([copy, stashed](DevelopSettings &s) { copy(stashed, s); }, tr("Enable %1").arg(def->title));
}

// Puts one section back to the session's defaults and forgets its stash entry, so switching it on
// later cannot bring the old values back.
void AdjustPanel::resetSection(const QString &id)
{
    const SectionDef *def = findSectionDef(id);
    if (!def || m_session->photo() == 0)
        return;
    unstash(stashKey(id));
    const DevelopSettings defaults = m_session->defaultSettings();
    auto copy = def->copy;
    m_session->applyEdit([copy, defaults](DevelopSettings &s) { copy(defaults, s); }, tr("Reset %1").arg(def->title));
    // Covers a reset that changes no value: a switched-off section whose defaults are neutral
    // keeps its settings, but its switch must return to on.
    syncFromSettings(m_session->settings());
}

} // namespace pk::ui
