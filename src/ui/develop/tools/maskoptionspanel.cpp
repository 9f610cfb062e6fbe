// The mask tool's options panel: new-mask buttons, the mask tree, the
// component buttons with their shape menus, the overlay switch, the brush
// options, the radial feather and the mask's amount and adjustments.
//
// The panel follows the tool through syncOptions, which sets rows without
// signals and check boxes that react to clicks only, so following the tool
// never starts an edit; each slider drag is one history step.
#include "masktool.h"
#include "maskindex_p.h"

#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/theme/icons.h"
#include "ui/widgets/colorswatch.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Mask;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

// Builds the mask tool's controls once and keeps them showing the tool's state. Sliders that
// change the photo go through connectEdit to the session's begin, live and commit calls, while
// buttons call the tool's own methods. In the other direction syncOptions reads the session's
// settings and the tool's fields and writes them to the widgets. The slider edits look up the
// selected mask when they run, so a row is wired once and serves whichever mask is selected.
QToolButton *iconButton(const QString &objectName, const QString &icon, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The row is filled before the caller connects to it, so its starting value reaches no handler and
// opens no edit. The range comes first, so that the default and the value are set against the
// final limits.
SliderRow *sliderRow(const QString &label, const QString &objectName, double minimum, double maximum,
                     double defaultValue, QWidget *parent)
{
    auto *row = new SliderRow(label, parent);
    row->setObjectName(objectName);
    row->setRange(minimum, maximum);
    row->setDefaultValue(defaultValue);
    row->setValue(defaultValue);
    return row;
}

QLabel *dimLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("dim", true);
    return label;
}

} // namespace

// Stores its arguments as they come, without the clamping that startNewShape does, so callers must
// pass one of the Draw constants and a combine number from 0 to 2. The fields are set before
// syncOptions because that decides from the drawing mode which rows to show.
void MaskTool::chooseShape(int shape, bool newMask, int combine)
{
    m_newMask = newMask;
    m_drawingMode = shape;
    m_combine = combine;
    syncOptions();
    Q_EMIT hintChanged();
    // The click left the focus outside the view; the tool's keys, such as the brackets and Escape,
    // are handled as key presses of the view.
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    updateView();
}

void MaskTool::shapeMenu(QToolButton *button, int combine)
{
    // The button is the menu's parent, so the menu is destroyed with it.
    auto *menu = new QMenu(button);
    const struct
    {
        const char *icon;
        QString text;
        int shape;
    } shapes[] = {{"mask-linear", tr("Linear Gradient"), DrawLinear},
                  {"mask-radial", tr("Radial Gradient"), DrawRadial},
                  {"mask-brush", tr("Brush"), DrawBrush}};
    for (const auto &entry : shapes) {
        QAction *action = menu->addAction(Icons::icon(QString::fromLatin1(entry.icon)), entry.text);
        const int shape = entry.shape;
        // The selection is tested when the entry is picked, not when the menu is built: without a
        // selected mask the shape starts a new one, otherwise it joins the selected mask with this
        // button's combine number.
        connect(action, &QAction::triggered, this,
                [this, shape, combine] { chooseShape(shape, m_selectedMask < 0, combine); });
    }
    button->setMenu(menu);
    // A click opens the menu at once, since the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
}

// Brackets a slider gesture: the start opens an edit, each value is applied live and the end
// commits under the label. However many values a drag sends, there is one commit. The setter
// receives the settings being edited and must check its own indices, because the selection may be
// empty or out of range.
void MaskTool::connectEdit(SliderRow *row, const std::function<void(DevelopSettings &, double)> &set,
                           const QString &label)
{
    connect(row, &SliderRow::editingStarted, this, [this] {
        if (m_session)
            m_session->beginEdit();
    });
    connect(row, &SliderRow::valueChanged, this, [this, set](double value) {
        // The setter and value are captured by copy, because the caller's function object may be a
        // temporary that is gone when the slider moves.
        if (m_session)
            m_session->applyLive([set, value](DevelopSettings &s) { set(s, value); });
    });
    connect(row, &SliderRow::editingFinished, this, [this, label] {
        if (m_session)
            m_session->commitEdit(label);
    });
}

QWidget *MaskTool::optionsPanel()
{
    if (m_panel)
        return m_panel.data();
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("develop.maskOptions"));
    // From here on syncOptions no longer returns early, and it uses the rows without null tests.
    // Nothing before the calls at the end of this method may therefore trigger it.
    m_panel = panel;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);

    // New masks.
    auto *newRow = new QHBoxLayout;
    newRow->addWidget(dimLabel(tr("New mask"), panel));
    newRow->addStretch(1);
    const struct
    {
        const char *name;
        const char *icon;
        QString text;
        int shape;
    } newButtons[] = {{"develop.maskNewLinear", "mask-linear", tr("Linear Gradient"), DrawLinear},
                      {"develop.maskNewRadial", "mask-radial", tr("Radial Gradient"), DrawRadial},
                      {"develop.maskNewBrush", "mask-brush", tr("Brush"), DrawBrush}};
    for (const auto &entry : newButtons) {
        QToolButton *button = iconButton(QString::fromLatin1(entry.name), QString::fromLatin1(entry.icon), entry.text, panel);
        // Icon-only style does not draw the text, but the button still carries it, for instance as
        // its name for assistive technology.
        button->setText(entry.text);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const int shape = entry.shape;
        // The combine number has no effect here, as insertComponent makes the first component of a
        // new mask an Add.
        connect(button, &QToolButton::clicked, this, [this, shape] { chooseShape(shape, true, 0); });
        newRow->addWidget(button);
    }
    layout->addLayout(newRow);

    // The tree of masks and components.
    auto *tree = new QTreeWidget(panel);
    tree->setObjectName(QStringLiteral("develop.maskList"));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(14);
    tree->setFixedHeight(112);
    // A double click or the platform's edit key opens the editor of an editable item, and the
    // changed text then arrives through itemChanged.
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { onCurrentItemChanged(current); });
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { onItemChanged(item); });
    m_tree = tree;
    layout->addWidget(tree);

    // Components of the selected mask.
    auto *componentRow = new QHBoxLayout;
    componentRow->setSpacing(2);
    // insertComponent casts the combine number to MaskCombine, so 0, 1 and 2 have to match that
    // enum's values.
    const struct
    {
        const char *name;
        QString text;
        int combine;
    } combineButtons[] = {{"develop.maskAdd", tr("Add"), 0},
                          {"develop.maskSubtract", tr("Subtract"), 1},
                          {"develop.maskIntersect", tr("Intersect"), 2}};
    for (const auto &entry : combineButtons) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(entry.text);
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolTip(tr("%1 a component to the selected mask").arg(entry.text));
        shapeMenu(button, entry.combine);
        componentRow->addWidget(button);
    }
    componentRow->addStretch(1);
    QToolButton *invert = iconButton(QStringLiteral("develop.maskInvert"), QStringLiteral("before-after"), tr("Invert"), panel);
    connect(invert, &QToolButton::clicked, this, [this] { invertSelected(); });
    QToolButton *duplicate = iconButton(QStringLiteral("develop.maskDuplicate"), QStringLiteral("copy"), tr("Duplicate"), panel);
    connect(duplicate, &QToolButton::clicked, this, [this] { duplicateSelected(); });
    QToolButton *remove = iconButton(QStringLiteral("develop.maskDelete"), QStringLiteral("trash"), tr("Delete"), panel);
    connect(remove, &QToolButton::clicked, this, [this] { deleteSelected(); });
    componentRow->addWidget(invert);
    componentRow->addWidget(duplicate);
    componentRow->addWidget(remove);
    layout->addLayout(componentRow);

    m_overlayBox = new QCheckBox(tr("Show Overlay"), panel);
    m_overlayBox->setObjectName(QStringLiteral("develop.maskOverlay"));
    connect(m_overlayBox, &QCheckBox::clicked, this, [this](bool on) { setOverlayVisible(on); });
    layout->addWidget(m_overlayBox);

    // Brush options.
    m_brushGroup = new QWidget(panel);
    auto *brushLayout = new QVBoxLayout(m_brushGroup);
    brushLayout->setContentsMargins(0, 0, 0, 0);
    brushLayout->setSpacing(0);
    m_sizeRow = sliderRow(tr("Size"), QStringLiteral("develop.brushSize"), 1, 100, 10, m_brushGroup);
    connect(m_sizeRow, &SliderRow::valueChanged, this, [this](double v) { setBrushSize(v); });
    m_featherRow = sliderRow(tr("Feather"), QStringLiteral("develop.brushFeather"), 0, 100, 50, m_brushGroup);
    connect(m_featherRow, &SliderRow::valueChanged, this, [this](double v) { setBrushFeather(v); });
    m_flowRow = sliderRow(tr("Flow"), QStringLiteral("develop.brushFlow"), 1, 100, 100, m_brushGroup);
    connect(m_flowRow, &SliderRow::valueChanged, this, [this](double v) { setBrushFlow(v); });
    m_densityRow = sliderRow(tr("Density"), QStringLiteral("develop.brushDensity"), 0, 100, 100, m_brushGroup);
    // The tool keeps its own density for strokes still to come, while the edit below changes the
    // selected brush. Qt calls slots in the order they were connected, so this has to stay first:
    // syncOptions writes m_brushDensity back to the row, and with the old number still stored the
    // slider would jump back during the drag.
    connect(m_densityRow, &SliderRow::valueChanged, this, [this](double v) { m_brushDensity = v; });
    connectEdit(
        m_densityRow,
        [this](DevelopSettings &s, double v) {
            const int mask = m_selectedMask;
            // With the whole mask selected the index is -1, and the first component is meant, as
            // in currentComponent.
            const int component = m_selectedComponent >= 0 ? m_selectedComponent : 0;
            // The brush rows also show while a brush is about to be drawn, when the selected
            // component may be a gradient. The shape test keeps the density out of it, and the
            // size test covers a mask without components.
            if (validMask(s, mask) && component < s.masks.at(mask).components.size()
                && s.masks.at(mask).components.at(component).shape == MaskShape::Brush)
                s.masks[mask].components[component].density = v;
        },
        tr("Brush Density"));
    m_autoMaskBox = new QCheckBox(tr("Auto Mask"), m_brushGroup);
    m_autoMaskBox->setObjectName(QStringLiteral("develop.brushAutoMask"));
    m_autoMaskBox->setToolTip(tr("Keep each dab to colours like the one under its centre"));
    connect(m_autoMaskBox, &QCheckBox::clicked, this, [this](bool on) { setAutoMask(on); });
    // The casts give the list one element type; with slider rows and a check box mixed, the
    // compiler could not deduce it.
    for (QWidget *w : {static_cast<QWidget *>(m_sizeRow), static_cast<QWidget *>(m_featherRow),
                       static_cast<QWidget *>(m_flowRow), static_cast<QWidget *>(m_densityRow),
                       static_cast<QWidget *>(m_autoMaskBox)})
        brushLayout->addWidget(w);
    layout->addWidget(m_brushGroup);

    m_radialFeatherRow = sliderRow(tr("Feather"), QStringLiteral("develop.radialFeather"), 0, 100, 50, panel);
    connectEdit(
        m_radialFeatherRow,
        [this](DevelopSettings &s, double v) {
            const int mask = m_selectedMask;
            const int component = m_selectedComponent >= 0 ? m_selectedComponent : 0;
            // No shape test is needed as long as syncOptions shows this row just for a radial
            // component outside the drawing modes.
            if (validMask(s, mask) && component < s.masks.at(mask).components.size())
                s.masks[mask].components[component].feather = v;
        },
        tr("Radial Gradient Feather"));
    layout->addWidget(m_radialFeatherRow);

    // The mask's amount and adjustments.
    m_adjustGroup = new QWidget(panel);
    auto *adjustLayout = new QVBoxLayout(m_adjustGroup);
    adjustLayout->setContentsMargins(0, 4, 0, 0);
    adjustLayout->setSpacing(0);
    m_amountRow = sliderRow(tr("Amount"), QStringLiteral("slider.mask.amount"), 0, 100, 100, m_adjustGroup);
    connectEdit(
        m_amountRow,
        [this](DevelopSettings &s, double v) {
            if (validMask(s, m_selectedMask))
                s.masks[m_selectedMask].amount = v;
        },
        tr("Mask Amount"));
    adjustLayout->addWidget(m_amountRow);
    adjustLayout->addSpacing(4);
    // syncOptions pairs these rows with maskSliderDefs by position, so the list has to start empty
    // and take exactly one row per definition, in the same order.
    m_adjustRows.clear();
    for (const MaskSliderDef &def : maskSliderDefs()) {
        // The swatch row goes directly above the hue slider. It is created nowhere else, and
        // syncOptions uses it without a null test, so the definitions must contain this key.
        if (def.key == QLatin1String("mask.colorHue")) {
            adjustLayout->addSpacing(4);
            auto *colorRow = new QHBoxLayout;
            colorRow->addWidget(dimLabel(tr("Color"), m_adjustGroup));
            colorRow->addStretch(1);
            m_swatch = new ColorSwatch(QColor(), m_adjustGroup);
            m_swatch->setObjectName(QStringLiteral("develop.maskColor"));
            // The swatch only displays the colour; the sliders below it change it.
            m_swatch->setEnabled(false);
            colorRow->addWidget(m_swatch);
            adjustLayout->addLayout(colorRow);
        }
        SliderRow *row = sliderRow(def.label, QStringLiteral("slider.") + def.key, def.min, def.max, 0, m_adjustGroup);
        row->setDecimals(def.decimals);
        row->setStep(def.step);
        row->setShowPlusSign(def.showPlusSign);
        if (def.gradient == TemperatureGradient)
            row->setGradient(SliderRow::temperatureStops());
        else if (def.gradient == TintGradient)
            row->setGradient(SliderRow::tintStops());
        else if (def.gradient == HueCircleGradient)
            row->setGradient(SliderRow::hueStops());
        const auto amount = def.amount;
        connectEdit(
            row,
            [this, amount](DevelopSettings &s, double v) {
                // The definition names its field by a pointer to member, so this one setter serves
                // all the adjustment rows. A definition with a null pointer changes nothing, and
                // syncOptions shows it as 0.
                if (validMask(s, m_selectedMask) && amount)
                    s.masks[m_selectedMask].adjust.*amount = v;
            },
            tr("Mask %1").arg(def.label));
        m_adjustRows << row;
        adjustLayout->addWidget(row);
    }
    layout->addWidget(m_adjustGroup);

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addStretch(1);
    auto *reset = new QPushButton(tr("Reset"), panel);
    reset->setObjectName(QStringLiteral("develop.maskReset"));
    reset->setToolTip(tr("Reset the adjustments of the selected mask"));
    connect(reset, &QPushButton::clicked, this, [this] { resetAdjustments(); });
    auto *done = new QPushButton(tr("Done"), panel);
    done->setObjectName(QStringLiteral("develop.maskDone"));
    connect(done, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    bottomRow->addWidget(reset);
    bottomRow->addWidget(done);
    layout->addLayout(bottomRow);

    // The panel may be made while masks already exist and one is selected, so it is filled from
    // the current state before it is handed out.
    rebuildTree();
    syncOptions();
    return panel;
}

// Writes the state to the widgets in one direction, except that a selected brush also hands its
// density and auto mask to the tool. It does nothing before the panel exists, so the setters and
// session handlers can call it at any time.
void MaskTool::syncOptions()
{
    if (!m_panel || !m_session)
        return;
    const Mask *mask = validMask(m_session->settings(), m_selectedMask) ? &m_session->settings().masks.at(m_selectedMask)
                                                                       : nullptr;
    const MaskComponent *current = currentComponent();
    const bool brush = current && current->shape == MaskShape::Brush;
    const bool radial = current && current->shape == MaskShape::Radial;
    // A drawing mode outranks the selection: while a linear gradient is being placed, the brush
    // options stay hidden even if a brush is selected.
    m_brushGroup->setVisible(m_drawingMode == DrawBrush || (m_drawingMode == NoDrawing && brush));
    const bool radialShown = m_drawingMode == NoDrawing && radial;
    m_radialFeatherRow->setVisible(radialShown);
    m_adjustGroup->setEnabled(mask != nullptr);
    for (const char *name : {"develop.maskAdd", "develop.maskSubtract", "develop.maskIntersect", "develop.maskInvert",
                             "develop.maskDuplicate", "develop.maskDelete"}) {
        // These buttons are not kept as members but found by object name, so a name changed in
        // optionsPanel has to change here too, or the button keeps its old state without any
        // error.
        if (auto *button = m_panel->findChild<QToolButton *>(QString::fromLatin1(name)))
            button->setEnabled(mask != nullptr);
    }
    m_overlayBox->setChecked(m_overlayVisible);
    m_sizeRow->setValue(m_brushSize);
    m_featherRow->setValue(m_brushFeather);
    m_flowRow->setValue(m_brushFlow);
    // Takes over the selected brush's values, so the rows describe that component. While a new
    // brush is being drawn the tool's own values stand, because they belong to the next stroke
    // rather than to the selection.
    if (brush && m_drawingMode != DrawBrush) {
        m_brushDensity = current->density;
        m_autoMask = current->autoMask;
    }
    m_densityRow->setValue(m_brushDensity);
    m_autoMaskBox->setChecked(m_autoMask);
    if (radialShown)
        m_radialFeatherRow->setValue(current->feather);
    // Without a mask the rows show neutral values: full amount here and 0 for the adjustments
    // below.
    m_amountRow->setValue(mask ? mask->amount : 100.0);
    const auto &defs = maskSliderDefs();
    for (int i = 0; i < m_adjustRows.size() && i < defs.size(); ++i)
        m_adjustRows.at(i)->setValue(mask && defs.at(i).amount ? mask->adjust.*(defs.at(i).amount) : 0.0);
    QColor swatch;
    // At zero saturation the colour stays invalid, which stands for no tint. Otherwise a hue of
    // 210 and a saturation of 40 become 0.583 and 0.4 at full brightness, and a hue of 360 wraps
    // to 0.
    if (mask && mask->adjust.colorSaturation > 0.0) {
        swatch = QColor::fromHsvF(float(std::fmod(mask->adjust.colorHue, 360.0) / 360.0),
                                  float(std::clamp(mask->adjust.colorSaturation / 100.0, 0.0, 1.0)), 1.0f, 1.0f);
    }
    m_swatch->setColor(swatch);
}

} // namespace pk::ui
