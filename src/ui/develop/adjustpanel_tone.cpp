// The Tone Curve section of the adjustment panel: the curve editor in
// parametric or point mode, the point-curve presets and the region rows of
// the parametric curve. The mode is a view choice and never stored.
#include "ui/develop/adjustpanel.h"

#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/tonecurvewidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::ToneCurve;

void AdjustPanel::buildToneCurve()
{
    auto [section, layout] = addSection(QStringLiteral("tonecurve"));
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 4);
    m_curveMode = new SegmentedControl(content);
    m_curveMode->setObjectName(QStringLiteral("develop.curveMode"));
    m_curveMode->addSegment(tr("Parametric"), QString(), QString());
    m_curveMode->addSegment(tr("Point"), QString(), QString());
    // The handler for currentChanged is connected further down, so this first selection doesn't
    // reach it. The editor is therefore put into parametric mode explicitly below, and the region
    // rows start out visible.
    m_curveMode->setCurrentIndex(0);
    row->addWidget(m_curveMode);
    row->addStretch(1);
    m_curvePreset = new QComboBox(content);
    m_curvePreset->setObjectName(QStringLiteral("develop.curvePreset"));
    // Walks the preset numbers from CurveLinear to CurveCustom and keeps each as its entry's data,
    // so the later lookups go by preset number and not by position in the list.
    for (int preset = CurveLinear; preset <= CurveCustom; ++preset)
        m_curvePreset->addItem(curvePresetName(preset), preset);
    m_curvePreset->setToolTip(tr("Point curve"));
    row->addWidget(m_curvePreset);
    layout->addLayout(row);

    m_toneCurve = new ToneCurveWidget(content);
    m_toneCurve->setObjectName(QStringLiteral("develop.toneCurve"));
    m_toneCurve->setMode(ToneCurveWidget::Mode::Parametric);
    // The editor gets its parametric curve from this function: the input plus the curve's offset
    // there, held within 0..1. An input of 0.9 with an offset of 0.2 gives 1.0, not 1.1.
    m_toneCurve->setParametricFunction([](const ToneCurve &curve, double x) {
        return std::clamp(x + ToneCurve::parametricOffset(curve, x), 0.0, 1.0);
    });
    layout->addWidget(m_toneCurve);

    // The region rows share one container so that a mode change can hide or show them together.
    // Its layout must be a QVBoxLayout, since addGroup casts to that type.
    m_curveRegions = new QWidget(content);
    auto *regions = new QVBoxLayout(m_curveRegions);
    regions->setContentsMargins(0, 4, 0, 0);
    regions->setSpacing(0);
    addGroup(regions, QStringLiteral("tonecurve"), QStringLiteral("regions"));
    layout->addWidget(m_curveRegions);

    // Changing the mode touches only widgets and never the session, so it adds no edit. Index 0 is
    // the Parametric segment added first.
    connect(m_curveMode, &SegmentedControl::currentChanged, this, [this](int index) {
        m_toneCurve->setMode(index == 0 ? ToneCurveWidget::Mode::Parametric : ToneCurveWidget::Mode::Point);
        m_curveRegions->setVisible(index == 0);
        // Has the surrounding layout ask for the editor's size again after the change of mode.
        m_toneCurve->updateGeometry();
    });
    connect(m_toneCurve, &ToneCurveWidget::editingStarted, this, [this] { m_session->beginEdit(); });
    // Each change replaces the whole tone curve, the point and the parametric parts together,
    // inside the edit opened by editingStarted. editingFinished then commits the drag as one step.
    connect(m_toneCurve, &ToneCurveWidget::curveChanged, this, [this](const ToneCurve &curve) {
        m_session->applyLive([curve](DevelopSettings &s) { s.toneCurve = curve; });
    });
    connect(m_toneCurve, &ToneCurveWidget::editingFinished, this, [this] { m_session->commitEdit(QString()); });
    connect(m_curvePreset, &QComboBox::activated, this,
            [this](int index) { applyCurvePreset(m_curvePreset->itemData(index).toInt()); });
}

// Also selects the preset that matches the points. findData returns -1 for a number not in the
// list, which clears the selection. Setting the index from code doesn't emit activated, so no
// preset is applied from here.
void AdjustPanel::syncToneCurve(const DevelopSettings &settings)
{
    m_toneCurve->setCurve(settings.toneCurve);
    m_curvePreset->setCurrentIndex(m_curvePreset->findData(curvePresetOf(settings.toneCurve.rgb)));
}

void AdjustPanel::applyCurvePreset(int preset)
{
    // Custom names no points to apply, and without a photo there is nothing to edit. The box
    // already shows the user's choice by now, so the sync puts it back to the actual curve.
    if (preset == CurveCustom || m_session->photo() == 0) {
        syncToneCurve(m_session->settings());
        return;
    }
    // Any other number is taken as Strong Contrast, the label and the points alike.
    const int known = preset == CurveLinear || preset == CurveMediumContrast ? preset : int(CurveStrongContrast);
    const QList<QPointF> points = curvePresetPoints(known);
    const QString label = known == CurveLinear           ? tr("Point Curve: Linear")
                          : known == CurveMediumContrast ? tr("Point Curve: Medium Contrast")
                                                         : tr("Point Curve: Strong Contrast");
    // Only the rgb points are replaced; the other parts of the tone curve keep their values.
    m_session->applyEdit([points](DevelopSettings &s) { s.toneCurve.rgb = points; }, label);
    syncToneCurve(m_session->settings());
}

} // namespace pk::ui
