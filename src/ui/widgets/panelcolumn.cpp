// Panel column: registration, the solo rule, the header menu, saved state and
// the minimum-width follow-up.
#include "ui/widgets/panelcolumn.h"

#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/panelsection_p.h"

#include <QBoxLayout>
#include <QDataStream>
#include <QEvent>
#include <QIODevice>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace pk::ui {

namespace {

// The scroll area's widget, painted in the panel colour.
class ColumnBody : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at every paint, so a repaint is enough to show a changed theme.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(Theme::panel));
    }
};

constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 480;

} // namespace

PanelColumn::PanelColumn(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Content wider than the viewport could not be scrolled to, which is why eventFilter() raises
    // the minimum width to fit the body.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_body = new ColumnBody;
    Theme::repaintOnChange(m_body);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // This stretch stays the last layout item and pushes the sections to the top. insertSection()
    // and addWidget() rely on it when they insert at count() - 1.
    m_layout->addStretch();
    setWidget(m_body);
    m_body->installEventFilter(this);
}

// The destroyed handler set up in insertSection() edits m_sections, so it too must be cut before
// that list goes.
PanelColumn::~PanelColumn()
{
    // The body and the sections in it go after this object's members; no
    // signal of theirs may reach the column from now on.
    for (PanelSection *section : std::as_const(m_sections))
        disconnect(section, nullptr, this, nullptr);
    m_sections.clear();
    if (m_body)
        m_body->removeEventFilter(this);
}

void PanelColumn::addSection(PanelSection *section)
{
    insertSection(int(m_sections.size()), section);
}

void PanelColumn::insertSection(int index, PanelSection *section)
{
    // A section already listed is refused, since a second pass would connect its signals twice.
    if (!section || m_sections.contains(section))
        return;
    index = std::clamp(index, 0, int(m_sections.size()));
    m_sections.insert(index, section);
    // The layout holds the sections in list order (plus any plain widgets);
    // the new one goes right before the section that now follows it.
    int layoutIndex = m_layout->count() - 1; // before the trailing stretch
    // With the layout A, plain widget, B, stretch, inserting at index 1 makes the list A, new, B.
    // B sits at layout position 2, so the new section lands between the plain widget and B. At the
    // end of the list, position 3 before the stretch is used.
    if (index + 1 < m_sections.size()) {
        const int next = m_layout->indexOf(m_sections.at(index + 1));
        if (next >= 0)
            layoutIndex = next;
    }
    m_layout->insertWidget(layoutIndex, section);

    // Each lambda carries its section, so the handlers do not depend on sender().
    connect(section, &PanelSection::toggled, this,
            [this, section](bool expanded) { onSectionToggled(section, expanded); });
    connect(section, &PanelSection::soloRequested, this, [this, section] { soloSection(section); });
    connect(section, &PanelSection::headerContextMenuRequested, this,
            [this, section](const QPoint &globalPos) { runSoloMenu(section, globalPos); });
    // Only the pointer's value is used: the section is half destroyed here.
    connect(section, &QObject::destroyed, this, [this, section] { m_sections.removeAll(section); });
}

// A plain widget never enters m_sections, so the solo rule, the menu and the saved state pass over
// it.
void PanelColumn::addWidget(QWidget *widget)
{
    if (!widget)
        return;
    m_layout->insertWidget(m_layout->count() - 1, widget);
}

void PanelColumn::onSectionToggled(PanelSection *section, bool expanded)
{
    // Toggles that arrive while the column itself sets the sections are ignored. Otherwise each
    // could start another solo pass or report a half-finished state.
    if (m_restoring)
        return;
    // soloSection() emits stateChanged() itself, so one user action is reported once.
    if (expanded && m_solo)
        soloSection(section);
    else
        Q_EMIT stateChanged();
}

// Leaves m_solo alone: a soloRequested signal closes the other sections once without turning the
// mode on.
void PanelColumn::soloSection(PanelSection *section)
{
    if (!section)
        return;
    // The old value is put back rather than false, so a call made inside a larger batch neither
    // ends that batch nor signals before it is done.
    const bool wasRestoring = m_restoring;
    m_restoring = true;
    for (PanelSection *each : std::as_const(m_sections))
        each->setCollapsed(each != section);
    m_restoring = wasRestoring;
    if (m_sections.contains(section))
        ensureWidgetVisible(section->header(), 0, 0);
    if (!m_restoring)
        Q_EMIT stateChanged();
}

void PanelColumn::showSoloMenu(const QPoint &globalPos)
{
    // The cast gives null when no section sent the signal; runSoloMenu() accepts that and treats
    // it as no open sender.
    runSoloMenu(qobject_cast<PanelSection *>(sender()), globalPos);
}

void PanelColumn::runSoloMenu(PanelSection *sender, const QPoint &globalPos)
{
    QMenu menu(this);
    QAction *solo = menu.addAction(tr("Solo Mode"));
    solo->setCheckable(true);
    solo->setChecked(m_solo);
    menu.addSeparator();
    QAction *expandAll = menu.addAction(tr("Expand All"));
    // Opening everything would break the rule of one open section.
    expandAll->setEnabled(!m_solo);
    QAction *collapseAll = menu.addAction(tr("Collapse All"));

    // A triggered action counts even when the menu was closed another way.
    QAction *chosen = nullptr;
    for (QAction *action : {solo, expandAll, collapseAll})
        connect(action, &QAction::triggered, &menu, [&chosen, action] { chosen = action; });
    QPointer<PanelColumn> alive(this);
    QAction *result = menu.exec(globalPos);
    if (!alive)
        return;
    if (!chosen)
        chosen = result;
    // m_solo is tested again because it can have changed since the menu was built.
    if (!chosen || (chosen == expandAll && m_solo))
        return;

    if (chosen == solo) {
        // The section may have gone while the menu was open, so the list is searched for the
        // pointer before isCollapsed() is called on it.
        const bool senderExpanded = sender && m_sections.contains(sender) && !sender->isCollapsed();
        // The open section whose header was clicked stays open, even if another open one stands
        // above it.
        if (!m_solo && senderExpanded) {
            m_solo = true;
            soloSection(sender);
            Q_EMIT soloModeChanged(true);
            return;
        }
        m_solo = !m_solo;
        if (m_solo) {
            // Without an open sender the topmost open section wins: with A closed and B and C
            // open, B stays and C closes.
            auto firstOpen = std::find_if(m_sections.cbegin(), m_sections.cend(),
                                          [](PanelSection *s) { return !s->isCollapsed(); });
            // With everything closed the mode goes on and no section is opened.
            if (firstOpen == m_sections.cend()) {
                Q_EMIT soloModeChanged(true);
                Q_EMIT stateChanged();
                return;
            }
            soloSection(*firstOpen);
        }
        Q_EMIT soloModeChanged(m_solo);
        Q_EMIT stateChanged();
        return;
    }

    const bool collapse = chosen == collapseAll;
    // Holds back the single toggles, so the whole batch ends in one stateChanged().
    m_restoring = true;
    const QList<PanelSection *> sections = m_sections;
    for (PanelSection *each : sections)
        each->setCollapsed(collapse);
    m_restoring = false;
    Q_EMIT stateChanged();
}

QByteArray PanelColumn::saveState() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so that the encoding does not vary with the Qt release;
    // restoreState() must set the same one and read the fields in this order.
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(kStateMagic) << m_solo << qint32(m_sections.size());
    for (const PanelSection *section : m_sections)
        out << section->stateKey() << section->isCollapsed();
    out << qint32(verticalScrollBar()->value());
    return bytes;
}

// Everything up to the last section entry is read before anything is applied, so a false return
// leaves the column as it was.
bool PanelColumn::restoreState(const QByteArray &state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    bool solo = false;
    qint32 count = 0;
    in >> magic >> solo >> count;
    // The unsigned cast lets one test refuse negative counts too: -1 becomes 4294967295. It must
    // come before reserve() uses the count.
    if (in.status() != QDataStream::Ok || magic != kStateMagic
        || quint32(count) > quint32(kMaxSections))
        return false;

    QList<std::pair<QString, bool>> entries;
    entries.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        QString key;
        bool collapsed = false;
        in >> key >> collapsed;
        if (in.status() != QDataStream::Ok)
            return false;
        entries.append({key, collapsed});
    }
    qint32 scroll = 0;
    in >> scroll;

    m_restoring = true;
    for (const auto &[key, collapsed] : std::as_const(entries)) {
        // Entries are matched by key, not position. Unknown keys are skipped, and sections without
        // an entry keep their state.
        for (PanelSection *section : std::as_const(m_sections)) {
            if (section->stateKey() == key) {
                section->setCollapsed(collapsed);
                break;
            }
        }
    }
    m_restoring = false;

    // Only the mode is switched; the sections stay as the entries set them, with no solo pass.
    if (solo != m_solo) {
        m_solo = solo;
        Q_EMIT soloModeChanged(m_solo);
    }
    // A state that ends before the scroll value still counts as restored; the scroll position is
    // then left alone.
    if (in.status() == QDataStream::Ok)
        verticalScrollBar()->setValue(scroll);
    return true;
}

QSize PanelColumn::sizeHint() const
{
    return QSize(280, 600);
}

QSize PanelColumn::minimumSizeHint() const
{
    return QSize(220, 120);
}

bool PanelColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        // The scroll bar's width is always included, so its appearing does not squeeze the body.
        // With a frame of 0 and a bar of 14, a body needing 250 gives 264, one needing 100 gives
        // 220, and one needing 500 gives 480.
        const int wanted = std::clamp(m_body->minimumSizeHint().width() + 2 * frameWidth()
                                          + verticalScrollBar()->sizeHint().width(),
                                      kMinWidth, kMaxWidth);
        if (wanted != minimumWidth())
            setMinimumWidth(wanted);
    }
    // The event is passed on, not consumed, because QScrollArea watches its widget through this
    // same filter.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace pk::ui
