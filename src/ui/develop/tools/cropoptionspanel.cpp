// The crop tool's options panel: its controls and their wiring to the tool.
#include "cropoptionspanel.h"

#include "croptool.h"

#include "ui/theme/icons.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QChildEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Lays the crop controls out in one column and turns user actions into calls on the tool. Control
// runs in a circle: a handler calls a tool operation, the tool changes its working crop, and the
// tool then calls sync, which copies the result back into the controls. No crop state is kept
// here, so what the controls show is right only after a sync. The event filter adds one piece of
// keyboard handling, for which it remembers whether a key closed the angle editor.
QLabel *rowLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("dim", true);
    label->setFixedWidth(84);
    return label;
}

// The new layout joins the column before it is returned. The column already belongs to the panel,
// so widgets added to the row later get the panel as their parent and are deleted with it.
QHBoxLayout *row(QVBoxLayout *column)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    column->addLayout(layout);
    return layout;
}

} // namespace

// Only builds and connects. The controls do not show the tool's state until the first sync, which
// optionsPanel requests once it has stored the pointer to the new panel.
CropOptionsPanel::CropOptionsPanel(CropTool *tool, QWidget *parent)
    : QWidget(parent)
    , m_tool(tool)
{
    setObjectName(QStringLiteral("develop.cropOptions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);

    // Aspect.
    QHBoxLayout *aspectRow = row(column);
    aspectRow->addWidget(rowLabel(CropTool::tr("Aspect")), 0);
    m_aspect = new QComboBox;
    m_aspect->setObjectName(QStringLiteral("develop.cropAspect"));
    // An item's position is the number handed to applyAspectPreset, which looks it up in a fresh
    // aspectPresets list. The items must therefore keep that list's order, with nothing inserted
    // between them.
    for (const CropTool::AspectPreset &preset : CropTool::aspectPresets())
        m_aspect->addItem(preset.text);
    aspectRow->addWidget(m_aspect, 1);
    m_lock = toolButton(QStringLiteral("unlock"), CropTool::tr("Lock the aspect ratio"));
    m_lock->setObjectName(QStringLiteral("develop.cropLock"));
    m_lock->setCheckable(true);
    aspectRow->addWidget(m_lock, 0);

    // Angle.
    QHBoxLayout *angleRow = row(column);
    m_angle = new SliderRow(CropTool::tr("Angle"));
    m_angle->setObjectName(QStringLiteral("develop.cropAngle"));
    // The same limit that setAngle clamps to, so the slider cannot offer an angle that the tool
    // would cut back.
    m_angle->setRange(-CropTool::kMaxAngle, CropTool::kMaxAngle);
    m_angle->setDecimals(2);
    m_angle->setStep(0.1);
    m_angle->setShowPlusSign(true);
    angleRow->addWidget(m_angle, 1);
    // Watched for its value editor; see eventFilter.
    m_angle->installEventFilter(this);
    m_level = toolButton(QStringLiteral("straighten"),
                         CropTool::tr("Level: draw a line along the horizon or a vertical"));
    m_level->setObjectName(QStringLiteral("develop.cropLevel"));
    m_level->setCheckable(true);
    angleRow->addWidget(m_level, 0);

    // Overlay.
    QHBoxLayout *guideRow = row(column);
    guideRow->addWidget(rowLabel(CropTool::tr("Overlay")), 0);
    m_guide = new QComboBox;
    m_guide->setObjectName(QStringLiteral("develop.cropGuide"));
    // The item index doubles as the Guide value, both in the handler below and in sync. This
    // relies on the values running from 0 without gaps and on None being the last one.
    for (int g = 0; g <= int(CropTool::Guide::None); ++g)
        m_guide->addItem(CropTool::guideName(CropTool::Guide(g)));
    guideRow->addWidget(m_guide, 1);

    m_constrain = new QCheckBox(CropTool::tr("Constrain to Image"));
    m_constrain->setObjectName(QStringLiteral("develop.cropConstrain"));
    column->addWidget(m_constrain);

    // Turns, flips, Reset and Done.
    QHBoxLayout *buttons = row(column);
    QToolButton *rotateLeft = toolButton(QStringLiteral("rotate-left"), CropTool::tr("Rotate 90\u00b0 left"));
    QToolButton *rotateRight = toolButton(QStringLiteral("rotate-right"), CropTool::tr("Rotate 90\u00b0 right"));
    QToolButton *flipH = toolButton(QStringLiteral("flip-h"), CropTool::tr("Flip horizontal"));
    QToolButton *flipV = toolButton(QStringLiteral("flip-v"), CropTool::tr("Flip vertical"));
    buttons->addWidget(rotateLeft, 0);
    buttons->addWidget(rotateRight, 0);
    buttons->addWidget(flipH, 0);
    buttons->addWidget(flipV, 0);
    buttons->addStretch(1);
    m_reset = new QPushButton(CropTool::tr("Reset"));
    m_reset->setObjectName(QStringLiteral("develop.cropReset"));
    buttons->addWidget(m_reset, 0);
    m_done = new QPushButton(CropTool::tr("Done"));
    m_done->setObjectName(QStringLiteral("develop.cropDone"));
    buttons->addWidget(m_done, 0);

    // User actions only: sync sets the controls without these signals.
    connect(m_aspect, &QComboBox::activated, this, [this](int index) {
        // The activated signal also comes when the entry already shown is picked again, so a
        // preset can be applied twice in a row and Custom can ask for a new ratio each time.
        if (m_tool)
            m_tool->applyAspectPreset(index);
    });
    // The button has already toggled when clicked arrives, so checked is the new state. A later
    // setChecked in sync does not emit clicked and cannot loop back here.
    connect(m_lock, &QToolButton::clicked, this, [this](bool checked) {
        if (m_tool)
            m_tool->setAspectLocked(checked);
    });
    connect(m_angle, &SliderRow::valueChanged, this, [this](double value) {
        if (m_tool)
            m_tool->setAngle(value);
    });
    connect(m_level, &QToolButton::clicked, this, [this](bool checked) {
        if (m_tool)
            m_tool->setLevelMode(checked);
    });
    connect(m_guide, &QComboBox::activated, this, [this](int index) {
        if (m_tool)
            m_tool->setGuide(CropTool::Guide(index));
    });
    connect(m_constrain, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_tool)
            m_tool->setConstrain(checked);
    });
    connect(rotateLeft, &QToolButton::clicked, this, [this] {
        if (m_tool)
            m_tool->rotate(false);
    });
    connect(rotateRight, &QToolButton::clicked, this, [this] {
        if (m_tool)
            m_tool->rotate(true);
    });
    connect(flipH, &QToolButton::clicked, this, [this] {
        if (m_tool)
            m_tool->flip(true);
    });
    connect(flipV, &QToolButton::clicked, this, [this] {
        if (m_tool)
            m_tool->flip(false);
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_tool)
            m_tool->reset();
    });
    // Commits before asking to be closed. The request goes out even when commit had nothing to
    // write, and the commit in deactivate then finds the crop unchanged and adds no second edit.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_tool)
            return;
        m_tool->commit();
        Q_EMIT m_tool->closeRequested();
    });
}

// The button is made without a parent and belongs to the caller until a layout takes it in.
QToolButton *CropOptionsPanel::toolButton(const QString &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(Icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    // Reachable with Tab, but a mouse click does not take the keyboard focus, so the view keeps
    // receiving keys after a turn or a flip.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Watches two objects: the angle row, for a new editor and for returning focus, and the editor
// itself, for the closing key. It only observes; the base call at the end lets each event go on to
// its receiver.
bool CropOptionsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_angle) {
        switch (event->type()) {
        case QEvent::ChildPolished: {
            // The row's value editor is polished as it is shown, after the
            // row installed its own filter on it: this one sees its keys first.
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child == m_angle->valueEditor()) {
                child->installEventFilter(this);
                // A new editor starts with a clean flag, so a key that closed an earlier one
                // cannot send the focus away when this one is left by other means.
                m_angleClosedByKey = false;
            }
            break;
        }
        case QEvent::FocusIn:
            // The row takes the focus back from an editor that Return or
            // Enter committed or Escape dropped: the tool takes Return as
            // "apply and close" and Escape as "cancel", and it has the keys
            // from here on.
            if (m_angleClosedByKey && static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason) {
                // Both conditions are needed: a mouse click or Tab into the row carries a
                // different focus reason and leaves the focus there. The flag is cleared first, so
                // one key press moves the focus at most once, even if no usable view is found.
                m_angleClosedByKey = false;
                ImageView *view = m_tool && m_tool->isActive() ? m_tool->view() : nullptr;
                if (view && view->isVisible() && view->isEnabled())
                    view->setFocus(Qt::OtherFocusReason);
            }
            break;
        default:
            break;
        }
    } else if (watched == m_angle->valueEditor() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only noted: the row's own filter closes the editor after this one.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            m_angleClosedByKey = true;
    }
    return QWidget::eventFilter(watched, event);
}

// Called by the tool after its state changes. The order of the lines does not matter, since each
// one reads the tool and none writes to it.
void CropOptionsPanel::sync()
{
    if (!m_tool)
        return;
    // Only the angle row needs a blocker, because its handler listens to valueChanged. The other
    // handlers listen to clicked and activated, which setChecked and setCurrentIndex do not emit.
    const QSignalBlocker blockAngle(m_angle);
    m_angle->setValue(m_tool->workingCrop().angle);
    const bool locked = m_tool->isAspectLocked();
    m_lock->setChecked(locked);
    m_lock->setIcon(Icons::icon(locked ? QStringLiteral("lock") : QStringLiteral("unlock")));
    m_level->setChecked(m_tool->isLevelMode());
    m_constrain->setChecked(m_tool->constrain());
    m_guide->setCurrentIndex(int(m_tool->guide()));
    m_aspect->setCurrentIndex(m_tool->aspectPreset());
}

} // namespace pk::ui
