// The last five sections of the adjustment panel: Detail with its 1:1
// preview and pick button, Lens Corrections with Remove Chromatic Aberration,
// Transform with Constrain Crop, Effects with the vignette style, and
// Calibration. Mostly slider groups under caption rows.
#include "ui/develop/adjustpanel.h"

#include "ui/develop/detailpreview.h"
#include "ui/develop/developsession.h"
#include "ui/theme/icons.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::VignetteStyle;

// Each addGroup call adds the rows of sliderDefs() whose section and group both match, so the
// order inside a group comes from that table and the order of the groups from the calls here.
void AdjustPanel::buildDetail()
{
    const QString id = QStringLiteral("detail");
    auto [section, layout] = addSection(id);
    // The widget the layout is installed on becomes the parent of the controls created below, so
    // they belong to the section's content from the start.
    QWidget *content = layout->parentWidget();

    m_detailPreview = new DetailPreview(m_session, content);
    m_detailPreview->setObjectName(QStringLiteral("develop.detailPreview"));
    layout->addWidget(m_detailPreview);

    auto *pick = new QToolButton;
    pick->setObjectName(QStringLiteral("develop.detailPick"));
    pick->setIcon(Icons::icon(QStringLiteral("target")));
    pick->setIconSize(QSize(14, 14));
    pick->setAutoRaise(true);
    // The button keeps no pressed state: each click only emits detailPickRequested, and whoever
    // handles that signal has to run the pick.
    pick->setCheckable(false);
    pick->setToolTip(tr("Click, then click the picture to choose what the 1:1 preview shows"));
    section->addHeaderWidget(pick);
    connect(pick, &QToolButton::clicked, this, &AdjustPanel::detailPickRequested);

    layout->addWidget(captionRow(tr("Sharpening")));
    addGroup(layout, id, QStringLiteral("sharpening"));
    layout->addWidget(captionRow(tr("Noise Reduction")));
    addGroup(layout, id, QStringLiteral("noise"));
    // Colour noise gets a small gap in place of a caption, so it still reads as part of Noise
    // Reduction.
    layout->addSpacing(4);
    addGroup(layout, id, QStringLiteral("colornoise"));

    // This has to follow the sharpening group, because addSlider fills m_sliders as it creates the
    // rows. An id that isn't there yields null and the tooltip is skipped. The same id string
    // switches on the Alt mask preview in addSlider, so the two must stay equal.
    if (SliderRow *masking = m_sliders.value(QStringLiteral("detail.sharpenMasking")))
        masking->setToolTip(tr("Hold Alt while dragging to see what is sharpened (white)"));
}

void AdjustPanel::buildLens()
{
    const QString id = QStringLiteral("lens");
    auto [section, layout] = addSection(id);
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    m_removeCaCheck = new QCheckBox(tr("Remove Chromatic Aberration"), content);
    m_removeCaCheck->setObjectName(QStringLiteral("develop.removeCA"));
    layout->addWidget(m_removeCaCheck);
    layout->addSpacing(4);
    addGroup(layout, id, QStringLiteral("distortion"));
    layout->addWidget(captionRow(tr("Vignetting")));
    addGroup(layout, id, QStringLiteral("vignetting"));
    layout->addWidget(captionRow(tr("Defringe Purple")));
    addGroup(layout, id, QStringLiteral("defringePurple"));
    layout->addWidget(captionRow(tr("Defringe Green")));
    addGroup(layout, id, QStringLiteral("defringeGreen"));

    // clicked fires for the user's clicks but not for setChecked, so syncDetailSections can set
    // the box without starting another edit.
    connect(m_removeCaCheck, &QCheckBox::clicked, this, [this](bool on) {
        // The state is captured by value, so the edit function doesn't depend on the checkbox when
        // the session runs it.
        m_session->applyEdit([on](DevelopSettings &s) { s.lens.removeChromaticAberration = on; },
                             on ? tr("Remove Chromatic Aberration On") : tr("Remove Chromatic Aberration Off"));
        // Reading the settings back makes the box show what the session holds after the edit, even
        // where that differs from the click.
        syncDetailSections(m_session->settings());
    });
}

// The section id does more than choose the rows: addSlider compares it with "transform" and emits
// transformGesture(true) and (false) around each drag of these sliders.
void AdjustPanel::buildTransform()
{
    const QString id = QStringLiteral("transform");
    auto [section, layout] = addSection(id);
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    addGroup(layout, id, QStringLiteral("transform"));
    layout->addSpacing(4);
    m_constrainCropCheck = new QCheckBox(tr("Constrain Crop"), content);
    m_constrainCropCheck->setObjectName(QStringLiteral("develop.constrainCrop"));
    layout->addWidget(m_constrainCropCheck);

    // One click is one complete edit through applyEdit, unlike the sliders above, which open an
    // edit, apply live values and commit at the end.
    connect(m_constrainCropCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_session->applyEdit([on](DevelopSettings &s) { s.transform.constrainCrop = on; },
                             on ? tr("Constrain Crop On") : tr("Constrain Crop Off"));
        syncDetailSections(m_session->settings());
    });
}

void AdjustPanel::buildEffects()
{
    const QString id = QStringLiteral("effects");
    auto [section, layout] = addSection(id);
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    QWidget *caption = captionRow(tr("Post-Crop Vignetting"));
    // captionRow leaves 8 pixels above its text to part it from the group before. This caption
    // comes first in the section, so that space is removed.
    caption->layout()->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(caption);

    auto *styleRow = new QHBoxLayout;
    styleRow->setContentsMargins(0, 0, 0, 2);
    QLabel *styleLabel = makeDimLabel(tr("Style"), content);
    styleLabel->setFixedWidth(84);
    styleRow->addWidget(styleLabel);
    m_vignetteStyleBox = new QComboBox(content);
    m_vignetteStyleBox->setObjectName(QStringLiteral("develop.vignetteStyle"));
    // The order of the entries is part of the stored meaning: the index is cast straight to
    // VignetteStyle, and syncDetailSections casts back. Choosing Color Priority stores
    // VignetteStyle(1), so a reordered list would select other styles.
    m_vignetteStyleBox->addItems({tr("Highlight Priority"), tr("Color Priority"), tr("Paint Overlay")});
    styleRow->addWidget(m_vignetteStyleBox, 1);
    layout->addLayout(styleRow);

    addGroup(layout, id, QStringLiteral("vignette"));
    layout->addWidget(captionRow(tr("Grain")));
    addGroup(layout, id, QStringLiteral("grain"));

    // activated answers only to the user's choice, also when the current entry is chosen again.
    // setCurrentIndex in syncDetailSections doesn't trigger it.
    connect(m_vignetteStyleBox, &QComboBox::activated, this, [this](int index) {
        // An unchanged style stores nothing: the session skips equal settings.
        m_session->applyEdit([index](DevelopSettings &s) { s.effects.vignetteStyle = VignetteStyle(index); },
                             tr("Vignette Style: %1").arg(m_vignetteStyleBox->itemText(index)));
        syncDetailSections(m_session->settings());
    });
}

void AdjustPanel::buildCalibration()
{
    const QString id = QStringLiteral("calibration");
    auto [section, layout] = addSection(id);
    Q_UNUSED(section);

    QWidget *caption = captionRow(tr("Shadows"));
    // As the first caption of its section, this one also gives up its top margin.
    caption->layout()->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(caption);
    addGroup(layout, id, QStringLiteral("shadows"));
    layout->addWidget(captionRow(tr("Red Primary")));
    addGroup(layout, id, QStringLiteral("red"));
    layout->addWidget(captionRow(tr("Green Primary")));
    addGroup(layout, id, QStringLiteral("green"));
    layout->addWidget(captionRow(tr("Blue Primary")));
    addGroup(layout, id, QStringLiteral("blue"));
}

// Brings the three controls that aren't slider rows in line with the settings. They are used
// without a null check, so buildLens, buildTransform and buildEffects must have run before the
// first call.
void AdjustPanel::syncDetailSections(const DevelopSettings &settings)
{
    m_removeCaCheck->setChecked(settings.lens.removeChromaticAberration);
    m_constrainCropCheck->setChecked(settings.transform.constrainCrop);
    const int style = int(settings.effects.vignetteStyle);
    // A style number outside the three entries, such as 3, becomes -1, which leaves the box
    // without a selection instead of showing a wrong style.
    m_vignetteStyleBox->setCurrentIndex(style >= 0 && style <= 2 ? style : -1);
}

} // namespace pk::ui
