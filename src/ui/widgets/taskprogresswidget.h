// The status bar's indicator of background tasks: a button naming the running
// task (or how many run), a thin progress bar, a cancel button, and a popup
// with one row per task.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace pk::ui {

// Knows tasks only as rows keyed by a text id and never talks to a task
// manager: the owner feeds it (addTask, updateTask, removeTask, clearTasks)
// and answers cancelRequested. Hidden while no task is listed. The popup's
// rows carry the object names "bar:<id>", "detail:<id>" and "cancel:<id>".
// GUI thread only.
class TaskProgressWidget : public QWidget
{
    Q_OBJECT
public:
    struct TaskRow
    {
        QString title;
        QString detail;
        double progress = -1.0;
        bool cancellable = true;
    };

    explicit TaskProgressWidget(QWidget *parent = nullptr);

    // A new id is appended to the list; a known one keeps its place, progress
    // and detail and takes the new title and cancellable flag. Empty ids are ignored.
    void addTask(const QString &id, const QString &title, bool cancellable);
    // Progress below 0 is indeterminate (-1), above 1 is 1. Unknown ids are ignored.
    void updateTask(const QString &id, double progress, const QString &detail);
    void removeTask(const QString &id);
    void clearTasks();

    // A value below 0 shows the busy indicator; otherwise 0 to 1000.
    static void setBarProgress(QProgressBar *bar, double value);

Q_SIGNALS:
    // The user asked to cancel the task; the widget changes nothing itself.
    void cancelRequested(const QString &id);

private:
    void refreshSummary();
    void rebuildPopup();
    void togglePopup();

    QHash<QString, TaskRow> m_rows;
    QStringList m_order;
    QToolButton *m_tasksButton = nullptr;
    QProgressBar *m_summaryBar = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QFrame *m_popup = nullptr;
    QVBoxLayout *m_popupLayout = nullptr;
};

} // namespace pk::ui
