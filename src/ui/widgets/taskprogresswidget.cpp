// Summary, popup rows and progress bars of the task indicator.
#include "ui/widgets/taskprogresswidget.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pk::ui {

// Keeps a summary and a popup with one row per task in step with the same list. The constructor
// builds the lasting widgets; after that addTask, removeTask and clearTasks change m_rows and
// m_order, rebuild the popup's rows and refresh the summary, while updateTask looks up a row's bar
// and detail label by object name and changes them in place. m_order supplies the order that the
// hash m_rows lacks, so both must hold the same ids. A cancel click only emits cancelRequested;
// the row stays until removeTask or clearTasks is called.
TaskProgressWidget::TaskProgressWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);

    m_tasksButton = new QToolButton(this);
    m_tasksButton->setIcon(Icons::icon(QStringLiteral("tasks")));
    m_tasksButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tasksButton->setAutoRaise(true);
    m_tasksButton->setAccessibleName(tr("Background tasks"));
    connect(m_tasksButton, &QToolButton::clicked, this, &TaskProgressWidget::togglePopup);
    layout->addWidget(m_tasksButton);

    m_summaryBar = new QProgressBar(this);
    m_summaryBar->setTextVisible(false);
    m_summaryBar->setFixedSize(110, 8);
    layout->addWidget(m_summaryBar);

    m_cancelButton = new QToolButton(this);
    m_cancelButton->setIcon(Icons::icon(QStringLiteral("close")));
    m_cancelButton->setIconSize(QSize(12, 12));
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setToolTip(tr("Cancel this task"));
    m_cancelButton->setAccessibleName(tr("Cancel task"));
    // The summary stands for a single task only while exactly one is listed, so the count is
    // checked again at the click.
    connect(m_cancelButton, &QToolButton::clicked, this, [this] {
        if (m_order.size() == 1)
            Q_EMIT cancelRequested(m_order.first());
    });
    layout->addWidget(m_cancelButton);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popupLayout = new QVBoxLayout(m_popup);
    m_popupLayout->setContentsMargins(8, 8, 8, 8);
    m_popupLayout->setSpacing(8);

    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Comes last because with no task listed it hides m_popup, which must exist by then.
    refreshSummary();
}

void TaskProgressWidget::setBarProgress(QProgressBar *bar, double value)
{
    // updateTask passes the result of findChild straight in, and that is null when no bar has the
    // name.
    if (!bar)
        return;
    if (value < 0) {
        bar->setRange(0, 0);
        return;
    }
    // Setting the range again ends the busy mode. With 1000 steps a value of 0.4256 becomes 426.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(value * 1000.0)));
}

void TaskProgressWidget::addTask(const QString &id, const QString &title, bool cancellable)
{
    if (id.isEmpty())
        return;
    if (!m_rows.contains(id)) {
        m_order.append(id);
        // A fresh row starts with progress -1, so its bar shows busy until the first updateTask.
        m_rows.insert(id, TaskRow{});
    }
    TaskRow &row = m_rows[id];
    row.title = title;
    row.cancellable = cancellable;
    // Title and cancel button are set only while a row is built, so a known id needs the rebuild
    // too.
    rebuildPopup();
    refreshSummary();
}

void TaskProgressWidget::updateTask(const QString &id, double progress, const QString &detail)
{
    const auto found = m_rows.find(id);
    if (found == m_rows.end())
        return;
    // Clamped before it is stored, since refreshSummary adds these values up: 1.7 becomes 1.0, and
    // -0.3 becomes -1.0.
    found->progress = progress < 0 ? -1.0 : progress > 1 ? 1.0 : progress;
    found->detail = detail;
    // Progress updates touch the popup row in place; rebuilding it at every
    // step would make the popup flicker.
    setBarProgress(m_popup->findChild<QProgressBar *>(QStringLiteral("bar:") + id), found->progress);
    if (auto *label = m_popup->findChild<QLabel *>(QStringLiteral("detail:") + id))
        label->setText(detail);
    refreshSummary();
}

void TaskProgressWidget::removeTask(const QString &id)
{
    if (!m_rows.remove(id))
        return;
    m_order.removeAll(id);
    rebuildPopup();
    refreshSummary();
}

void TaskProgressWidget::clearTasks()
{
    m_rows.clear();
    m_order.clear();
    rebuildPopup();
    refreshSummary();
}

void TaskProgressWidget::refreshSummary()
{
    const int n = int(m_order.size());
    setVisible(n > 0);
    if (n == 0) {
        // The popup is a window of its own and does not disappear along with this widget.
        m_popup->hide();
        return;
    }
    const QString label = n == 1 ? m_rows.value(m_order.first()).title
                                 : tr("%n tasks\u2026", nullptr, n);
    m_tasksButton->setText(QFontMetrics(Theme::font()).elidedText(label, Qt::ElideRight, 220));
    if (n == 1) {
        const TaskRow &row = m_rows[m_order.first()];
        setBarProgress(m_summaryBar, row.progress);
        m_cancelButton->setVisible(row.cancellable);
        m_tasksButton->setToolTip(row.detail.isEmpty() ? row.title
                                                       : tr("%1 - %2").arg(row.title, row.detail));
        return;
    }
    int known = 0;
    double sum = 0.0;
    // Tasks at 0.5, 1.0 and -1 give a sum of 1.5 over three tasks, so the bar stands at half. Only
    // when no task has a known progress does the bar turn busy.
    for (const TaskRow &row : std::as_const(m_rows)) {
        if (row.progress >= 0) {
            ++known;
            sum += row.progress;
        }
    }
    // Indeterminate tasks count as not started in the average.
    setBarProgress(m_summaryBar, known == 0 ? -1.0 : sum / n);
    m_cancelButton->setVisible(false);
    m_tasksButton->setToolTip(tr("Show all background tasks"));
}

void TaskProgressWidget::rebuildPopup()
{
    while (QLayoutItem *item = m_popupLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Taken out of the popup at once, because deletion comes later: until then updateTask
            // could find the old bar or label under the same name as the new one. Deletion is
            // deferred since a cancel click inside this very row may have led here.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it leaves its widget alone.
        delete item;
    }
    for (const QString &id : std::as_const(m_order)) {
        const TaskRow &task = m_rows[id];
        auto *row = new QWidget(m_popup);
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);

        auto *first = new QHBoxLayout;
        first->setSpacing(4);
        first->addWidget(new ElidedLabel(task.title, row), 1);
        auto *detail = new QLabel(task.detail, row);
        // updateTask finds the label by this name, and the bar by its own; the prefixes must match
        // there.
        detail->setObjectName(QStringLiteral("detail:") + id);
        detail->setProperty("dim", true);
        first->addWidget(detail, 0);
        lines->addLayout(first);

        auto *second = new QHBoxLayout;
        second->setSpacing(4);
        auto *bar = new QProgressBar(row);
        bar->setObjectName(QStringLiteral("bar:") + id);
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        setBarProgress(bar, task.progress);
        second->addWidget(bar, 1);
        auto *cancel = new QToolButton(row);
        cancel->setObjectName(QStringLiteral("cancel:") + id);
        cancel->setIcon(Icons::icon(QStringLiteral("close")));
        cancel->setIconSize(QSize(12, 12));
        cancel->setAutoRaise(true);
        cancel->setToolTip(tr("Cancel %1").arg(task.title));
        cancel->setAccessibleName(tr("Cancel %1").arg(task.title));
        cancel->setVisible(task.cancellable);
        // Captures a copy of the id, because the loop's reference points into m_order, which can
        // change while the button lives.
        connect(cancel, &QToolButton::clicked, this, [this, id] { Q_EMIT cancelRequested(id); });
        second->addWidget(cancel, 0);
        lines->addLayout(second);

        m_popupLayout->addWidget(row);
    }
    // A hidden popup is left as it is, since togglePopup sizes it before showing it.
    if (m_popup->isVisible())
        m_popup->adjustSize();
}

void TaskProgressWidget::togglePopup()
{
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    if (m_order.isEmpty())
        return;
    m_popup->setMinimumWidth(300);
    // Polished first, so that the style's frame is in the size the popup is
    // placed with and it does not grow once shown.
    m_popup->ensurePolished();
    m_popup->adjustSize();
    // Lines up the right edges and leaves 2 pixels above this widget. With the top right corner at
    // (900, 700) and a popup of 300 by 120, it goes to (600, 578). The popup's size must be
    // settled before this.
    const QPoint g = mapToGlobal(QPoint(width(), 0));
    m_popup->move(g.x() - m_popup->width(), g.y() - m_popup->height() - 2);
    m_popup->show();
}

} // namespace pk::ui
