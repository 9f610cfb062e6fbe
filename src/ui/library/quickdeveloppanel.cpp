// The quick develop section: the preset and white-balance combos, the step
// table of the eight adjustments with their four buttons each, and the
// controller commands behind them.
#include "ui/library/quickdeveloppanel.h"

#include "ui/library/librarycore.h"

#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/widgets/uihelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace pk::ui {

namespace {

using pk::services::QuickSetting;

// One adjustment of the step table. The quick setting is the controller's
// number for it; the step texts name the steps in the tooltips.
struct StepRow
{
    const char *label;
    // Never translated: it goes into the buttons' object names, so lookups by name work in each
    // language. The Exposure row with the DownBig button gives "quickExposureDownBig".
    const char *name;
    QuickSetting setting;
    // Both steps are positive amounts in the unit of the quick setting; the direction comes from
    // the sign of the StepButton.
    double smallStep;
    double bigStep;
    // Null when the bare number reads well enough in the tooltip. Exposure needs words, since its
    // small step would otherwise appear as 0.333333.
    const char *smallText;
    const char *bigText;
};

// Table order is display order, one grid row per entry. The labels are only marked for translation
// here, in the context that panelText looks them up in; another context in the macro would leave
// them untranslated.
const StepRow kStepRows[] = {
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Exposure"), "Exposure", QuickSetting::Exposure,
     0.3333333333333333, 1.0, QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "1/3 stop"),
     QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "1 stop")},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Contrast"), "Contrast", QuickSetting::Contrast, 5, 20, nullptr,
     nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Highlights"), "Highlights", QuickSetting::Highlights, 5, 20,
     nullptr, nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Shadows"), "Shadows", QuickSetting::Shadows, 5, 20, nullptr,
     nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Whites"), "Whites", QuickSetting::Whites, 5, 20, nullptr,
     nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Blacks"), "Blacks", QuickSetting::Blacks, 5, 20, nullptr,
     nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Clarity"), "Clarity", QuickSetting::Clarity, 5, 20, nullptr,
     nullptr},
    {QT_TRANSLATE_NOOP("pk::ui::QuickDevelopPanel", "Vibrance"), "Vibrance", QuickSetting::Vibrance, 5, 20, nullptr,
     nullptr},
};

// The four buttons of a row, left to right: sign, big or small step.
struct StepButton
{
    QChar glyph;
    const char *direction;
    int sign;
    bool big;
};

// Table order is column order, from grid column 2 to 5. The delta sent is sign times step: DownBig
// on Contrast gives -1 * 20 = -20, Up on Exposure gives 1 * 0.333.
const StepButton kStepButtons[] = {
    {QChar(0x00AB), "DownBig", -1, true},
    {QChar(0x2039), "Down", -1, false},
    {QChar(0x203A), "Up", 1, false},
    {QChar(0x00BB), "UpBig", 1, true},
};

// Translates a marked table text when the panel is built. The tables are filled at program start,
// before a translator can be installed, so they can hold source texts only.
QString panelText(const char *text)
{
    return QCoreApplication::translate("pk::ui::QuickDevelopPanel", text);
}

constexpr int kStepButtonWidth = 34;
constexpr int kStepButtonHeight = 22;
// Grid rows 0 to 2 hold the preset, white balance and auto tone lines. The eight steps then take
// rows 3 to 10 and the reset button lands in row 11; a new line above the steps must raise this
// number.
constexpr int kFirstStepRow = 3;

} // namespace

// Builds the grid from top to bottom, then connects the controls to the core, and last fills them
// from its current state. The core is used without a null check and must outlive the panel's use
// of it.
QuickDevelopPanel::QuickDevelopPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // Column 1 takes the spare width. It stays empty in the step rows, so the labels keep to the
    // left edge and the buttons to the right.
    grid->setColumnStretch(1, 1);

    grid->addWidget(makeDimLabel(tr("Saved Preset"), this), 0, 0);
    m_presets = new QComboBox(this);
    m_presets->setObjectName(QStringLiteral("quickPreset"));
    // The width follows the minimum contents length instead of the longest entry, so a long preset
    // name cannot widen the panel.
    m_presets->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_presets->setMinimumContentsLength(10);
    m_presets->setMaxVisibleItems(24);
    grid->addWidget(m_presets, 0, 1, 1, 5);

    grid->addWidget(makeDimLabel(tr("White Balance"), this), 1, 0);
    m_whiteBalance = new QComboBox(this);
    m_whiteBalance->setObjectName(QStringLiteral("quickWhiteBalance"));
    using pk::develop::WhiteBalanceMode;
    // Each mode travels as the item's data, so the order can change without touching the lookups.
    // The first entry is the exception: syncWhiteBalance falls back to index 0, which has to stay
    // As Shot.
    const QList<QPair<QString, WhiteBalanceMode>> modes = {
        {tr("As Shot"), WhiteBalanceMode::AsShot},       {tr("Auto"), WhiteBalanceMode::Auto},
        {tr("Daylight"), WhiteBalanceMode::Daylight},    {tr("Cloudy"), WhiteBalanceMode::Cloudy},
        {tr("Shade"), WhiteBalanceMode::Shade},          {tr("Tungsten"), WhiteBalanceMode::Tungsten},
        {tr("Fluorescent"), WhiteBalanceMode::Fluorescent}, {tr("Flash"), WhiteBalanceMode::Flash},
        {tr("Custom"), WhiteBalanceMode::Custom},
    };
    for (const auto &[text, mode] : modes)
        m_whiteBalance->addItem(text, int(mode));
    grid->addWidget(m_whiteBalance, 1, 1, 1, 5);

    grid->addWidget(makeDimLabel(tr("Tone Control"), this), 2, 0);
    m_autoTone = new QPushButton(tr("Auto Tone"), this);
    m_autoTone->setObjectName(QStringLiteral("quickAutoTone"));
    grid->addWidget(m_autoTone, 2, 1, 1, 5);

    int row = kFirstStepRow;
    // Label in column 0, buttons from column 2 on. After the loop, row names the line below the
    // last step, where the reset button goes.
    for (const StepRow &step : kStepRows) {
        const QString label = panelText(step.label);
        grid->addWidget(makeDimLabel(label, this), row, 0);
        int column = 2;
        for (const StepButton &kind : kStepButtons) {
            const double amount = kind.big ? step.bigStep : step.smallStep;
            const char *stepText = kind.big ? step.bigText : step.smallText;
            // The amount carries no sign, because the tooltip says Increase or Decrease in words:
            // Contrast gives "Decrease Contrast by 20", Exposure "Increase Exposure by 1/3 stop".
            const QString amountText = stepText ? panelText(stepText) : QString::number(amount);
            auto *button = new QPushButton(QString(kind.glyph), this);
            button->setObjectName(QStringLiteral("quick%1%2").arg(QLatin1String(step.name), QLatin1String(kind.direction)));
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 13px; }"));
            button->setFixedSize(kStepButtonWidth, kStepButtonHeight);
            // A button held down emits clicked again and again, and each repeat sends one more
            // relative step to the core.
            button->setAutoRepeat(true);
            button->setToolTip(kind.sign < 0 ? tr("Decrease %1 by %2").arg(label, amountText)
                                             : tr("Increase %1 by %2").arg(label, amountText));
            // The lambda captures plain copies, since it runs long after the loop variables are
            // gone.
            const QuickSetting setting = step.setting;
            const double delta = kind.sign * amount;
            connect(button, &QPushButton::clicked, this, [this, setting, delta] { m_core->quickAdjust(setting, delta); });
            grid->addWidget(button, row, column++);
        }
        ++row;
    }

    m_resetAll = new QPushButton(tr("Reset All"), this);
    m_resetAll->setObjectName(QStringLiteral("quickResetAll"));
    m_resetAll->setToolTip(tr("Reset every develop setting of the selected photos"));
    grid->addWidget(m_resetAll, row, 2, 1, 4);

    // activated fires for a choice by the user only, so refilling the combo or setting its index
    // in code applies no preset.
    connect(m_presets, &QComboBox::activated, this, [this](int index) {
        const QString id = m_presets->itemData(index).toString();
        // The placeholder entry carries an empty id and applies nothing.
        if (!id.isEmpty())
            m_core->applyPreset(id);
        // Going back to the placeholder makes the combo act as a menu: it does not claim that the
        // photos still match a preset, and the same preset can be picked twice in a row.
        m_presets->setCurrentIndex(0);
    });
    connect(m_whiteBalance, &QComboBox::activated, this, [this](int index) {
        if (!m_updating)
            m_core->setWhiteBalance(pk::develop::WhiteBalanceMode(m_whiteBalance->itemData(index).toInt()));
    });
    connect(m_autoTone, &QPushButton::clicked, this, [this] { m_core->autoTone(); });
    connect(m_resetAll, &QPushButton::clicked, this, [this] { m_core->resetSettings(); });
    // A new context can bring another workspace, and with it another preset store and develop
    // controller, so both parts are read again.
    connect(m_core, &LibraryCore::contextChanged, this, [this] {
        reloadPresets();
        syncWhiteBalance();
    });
    connect(m_core, &LibraryCore::selectionChanged, this, &QuickDevelopPanel::syncWhiteBalance);
    connect(m_core, &LibraryCore::developChanged, this, &QuickDevelopPanel::syncWhiteBalance);

    // The signals report later changes only; the state at construction has to be read here.
    reloadPresets();
    syncWhiteBalance();
}

QuickDevelopPanel::~QuickDevelopPanel() = default;

// Starts from an empty combo on each call, so it can be repeated freely. The entries keep the
// store's order and carry the preset id that the activated handler passes on.
void QuickDevelopPanel::reloadPresets()
{
    m_presets->clear();
    // Added before the checks below, so that index 0 is the placeholder even when there is no
    // store to read.
    m_presets->addItem(tr("Choose a preset…"), QString());
    pk::services::Workspace *workspace = m_core->workspace();
    pk::services::PresetStore *store = workspace ? workspace->presetStore() : nullptr;
    pk::services::JsonPresetStore *develop = store ? store->developPresets() : nullptr;
    if (!develop)
        return;
    // Starting with an empty group means that ungrouped presets at the head get no separator. Only
    // neighbours are compared: the groups "", "A", "A", "B" give one separator before the first A
    // and one before B, while a group split in the store's order would be opened twice.
    QString group;
    for (const pk::services::Preset &preset : develop->presets()) {
        if (preset.group != group) {
            group = preset.group;
            m_presets->insertSeparator(m_presets->count());
        }
        const QString text = group.isEmpty()
            ? preset.name
            : QStringLiteral("%1  %2  %3").arg(group, QString(QChar(0x203A)), preset.name);
        m_presets->addItem(text, preset.id);
    }
}

// Reads the settings of the active photo alone, even when several are selected. It sends no
// command, so it can run on each selection or develop change without causing another one.
void QuickDevelopPanel::syncWhiteBalance()
{
    pk::services::Workspace *workspace = m_core->workspace();
    pk::services::DevelopController *develop = workspace ? workspace->developController() : nullptr;
    const pk::catalog::PhotoId active = m_core->activePhoto();
    // Photo 0 means that none is active. The combo keeps its last mode while the panel is
    // disabled.
    if (!develop || active == 0) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // Set around the index change so that the white balance handler cannot send the displayed mode
    // back as a command.
    m_updating = true;
    const int mode = int(develop->settings(active).whiteBalance);
    const int index = m_whiteBalance->findData(mode);
    m_whiteBalance->setCurrentIndex(index >= 0 ? index : 0);
    m_updating = false;
}

} // namespace pk::ui
