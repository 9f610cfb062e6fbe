// Panel section: layout, header input and painting, the reset glyph.
#include "ui/widgets/panelsection.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/panelsection_p.h"
#include "ui/widgets/switchbutton.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pk::ui {

// ---------------------------------------------------------------- header

PanelSectionHeader::PanelSectionHeader(PanelSection *section, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    // Focus comes by Tab only, so a click on the header toggles the section without taking the
    // keyboard focus from a field being edited.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(24);
    // Makes Qt repaint the header when the pointer enters or leaves, which paintEvent needs
    // because it picks the background from underMouse().
    setAttribute(Qt::WA_Hover, true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 4, 0);
    m_row->setSpacing(4);
    // The stretch must stay item 0 of the row: addHeaderWidget inserts at index 1 and counts on
    // it. It also pushes the row's widgets to the right, away from the painted title.
    m_row->addStretch();
    Theme::repaintOnChange(this);
}

void PanelSectionHeader::setTitle(const QString &title)
{
    m_title = title;
    // The title is painted rather than held by a label, so the accessible name is what gives it to
    // a screen reader.
    setAccessibleName(title);
    update();
}

void PanelSectionHeader::mousePressEvent(QMouseEvent *event)
{
    // A press only arms the header; the toggle waits for the release. Pressing another button
    // while the left one is held disarms it again.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// Qt sends press, release, double-click, release. Clearing the flag here makes the last release do
// nothing, so a double-click toggles once and not twice.
void PanelSectionHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair already toggled.
    m_pressed = false;
    event->accept();
}

void PanelSectionHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed widget also gets a release that happens outside it, so the position test lets
    // the user cancel by dragging off the header.
    if (event->button() == Qt::LeftButton && m_pressed
        && rect().contains(event->position().toPoint())) {
        m_pressed = false;
        if (event->modifiers() & Qt::AltModifier)
            Q_EMIT m_section->soloRequested();
        else
            m_section->toggle();
    }
    // This still touches the header after the signal handlers have run, so a handler of
    // soloRequested or toggled must not delete the section directly; deleteLater is the way.
    m_pressed = false;
    event->accept();
}

void PanelSectionHeader::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::AltModifier)
            Q_EMIT m_section->soloRequested();
        else
            m_section->toggle();
        event->accept();
        return;
    // Left and Right set a state instead of flipping it. Repeating the key is harmless, because
    // setCollapsed returns without a signal when nothing changes.
    case Qt::Key_Left:
        m_section->setCollapsed(true);
        event->accept();
        return;
    case Qt::Key_Right:
        m_section->setCollapsed(false);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PanelSectionHeader::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // The section emits the signal, not the header, so a slot that asks for its sender gets the
    // section. The position is global because a menu opens in screen coordinates.
    Q_EMIT m_section->headerContextMenuRequested(event->globalPos());
}

void PanelSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Theme::color(underMouse() ? Theme::hover : Theme::panelHeader));
    painter.fillRect(QRect(0, h - 1, w, 1), Theme::color(Theme::border));

    // isVisibleTo asks whether the switch would show along with the header, whatever the state of
    // the windows above. A hidden switch therefore never dims the title, even when it is
    // unchecked.
    const bool dimmed = m_section->m_switch->isVisibleTo(this) && !m_section->m_switch->isChecked();
    const QColor textColor = Theme::color(dimmed ? Theme::textDisabled : Theme::text);

    Icons::paint(&painter, QRectF(4, (h - 14) / 2, 14, 14),
                 m_section->isCollapsed() ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"),
                 Theme::color(Theme::textDim));

    const QFont font = Theme::boldFont();
    painter.setFont(font);
    painter.setPen(textColor);
    // The title starts after a 4-pixel margin, the 14-pixel chevron and a 4-pixel gap, and stops 4
    // pixels before the right edge: a header 200 wide gives x from 22 to 196.
    const QRect titleRect(22, 0, w - 26, h - 1);
    const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);

    if (hasFocus()) {
        QPen pen(Theme::color(Theme::accent), 1);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel pen on whole pixels. The bottom edge goes up one
        // more, so in a 24-pixel header the outline ends on row 22 and the border on row 23 stays
        // visible.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5));
    }
}

// ---------------------------------------------------------------- reset glyph

ResetGlyph::ResetGlyph(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    Theme::repaintOnChange(this);
}

QSize ResetGlyph::sizeHint() const
{
    // Room for the 16-pixel icon with 2 pixels on each side, the same 20 that paintEvent centres
    // by.
    return QSize(20, 20);
}

void ResetGlyph::fire()
{
    if (m_callback)
        m_callback();
}

// Press and release are taken without calling the base class, so the button never goes down by
// mouse and a single click emits no clicked signal.
void ResetGlyph::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ResetGlyph::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ResetGlyph::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        fire();
    event->accept();
}

// These keys act on the press and are kept from QAbstractButton, which would otherwise handle
// Space as a click of its own on release.
void ResetGlyph::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        fire();
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void ResetGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Centres the 20-pixel cell in the widget: at 30 pixels wide the shift is 5 and the icon spans
    // x 7 to 23.
    const QRectF iconRect = QRectF(2, 2, 16, 16).translated((width() - 20) / 2, (height() - 20) / 2);
    Theme::ColorRole role = Theme::textDim;
    if (!isEnabled())
        role = Theme::textDisabled;
    else if (underMouse() || hasFocus())
        role = Theme::textBright;
    Icons::paint(&painter, iconRect, QStringLiteral("reset"), Theme::color(role));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Theme::color(Theme::accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

// ---------------------------------------------------------------- section

PanelSection::PanelSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_stateKey(title)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The header comes first because the switch and the glyph are its children and go into its
    // row.
    m_header = new PanelSectionHeader(this, this);
    m_header->setTitle(title);
    m_layout->addWidget(m_header);

    m_switch = new SwitchButton(m_header);
    m_switch->setObjectName(QStringLiteral("enableSwitch"));
    m_switch->setToolTip(tr("Turn this panel's adjustments on or off"));
    m_switch->hide();
    m_header->rowLayout()->addWidget(m_switch);
    // clicked is used and not toggled, because setChecked emits only the latter. setSectionEnabled
    // can thus mirror a state without enabledChanged coming back to the caller. The repaint
    // updates the dimmed title.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_header->update();
        Q_EMIT enabledChanged(checked);
    });

    m_reset = new ResetGlyph(m_header);
    m_reset->setObjectName(QStringLiteral("resetGlyph"));
    // Must follow the creation of the glyph, whose pointer it uses unchecked.
    applyGlyphTexts();
    m_reset->setCallback([this] { Q_EMIT resetRequested(); });
    m_reset->hide();
    m_header->rowLayout()->addWidget(m_reset);

    // Maximum keeps the section from growing past its size hint, so spare height in a column goes
    // elsewhere and does not stretch the section.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

PanelSection::~PanelSection() = default;

bool PanelSection::focusNextPrevChild(bool next)
{
    // tabFromTextField gets the first try; a true result means the Tab is dealt with, and
    // otherwise Qt's usual focus order applies.
    if (tabFromTextField(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void PanelSection::applyGlyphTexts()
{
    m_reset->setToolTip(tr("Double-click to reset %1").arg(m_title));
    m_reset->setAccessibleName(tr("Reset %1").arg(m_title));
}

void PanelSection::setContent(QWidget *content)
{
    // Without this test, passing the current content again would delete the very widget about to
    // be inserted.
    if (content == m_content)
        return;
    // m_content is a QPointer, so content already destroyed elsewhere reads as null here and the
    // delete does nothing.
    delete m_content.data();
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    m_layout->addWidget(content);
    // setParent leaves a widget hidden, so visibility is set explicitly; content given to a
    // collapsed section stays hidden until it is expanded.
    content->setVisible(!m_collapsed);
}

void PanelSection::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    // The flag and the content's visibility change before the signal, so handlers already see the
    // new state.
    m_collapsed = collapsed;
    if (m_content)
        m_content->setVisible(!collapsed);
    m_header->update();
    updateGeometry();
    // The signal carries the opposite sense of the argument: setCollapsed(true) emits
    // toggled(false).
    Q_EMIT toggled(!collapsed);
}

void PanelSection::toggle()
{
    setCollapsed(!m_collapsed);
}

void PanelSection::setTitle(const QString &title)
{
    m_title = title;
    m_header->setTitle(title);
    applyGlyphTexts();
}

void PanelSection::setEnableSwitchVisible(bool visible)
{
    m_switch->setVisible(visible);
    // The title dims only beside a visible, unchecked switch, so showing or hiding the switch can
    // change its colour.
    m_header->update();
}

void PanelSection::setResetVisible(bool visible)
{
    m_reset->setVisible(visible);
}

void PanelSection::setSectionEnabled(bool enabled)
{
    // The adjustment panel passes every section's state after each change
    // of the settings; an unchanged state repaints nothing.
    if (enabled == m_switch->isChecked())
        return;
    m_switch->setChecked(enabled);
    m_header->update();
}

bool PanelSection::isSectionEnabled() const
{
    // The switch itself holds the state, and it counts even while the switch is hidden.
    return m_switch->isChecked();
}

void PanelSection::addHeaderWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->setParent(m_header);
    // Index 1 is just after the stretch, so a later widget lands left of an earlier one: adding A
    // and then B gives stretch, B, A, switch, glyph.
    m_header->rowLayout()->insertWidget(1, widget);
    widget->show();
}

} // namespace pk::ui
