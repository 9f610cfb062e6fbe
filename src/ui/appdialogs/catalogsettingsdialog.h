// Facts about the open catalog and its four maintenance buttons.
#pragma once

#include <QDialog>

class QLabel;

namespace pk::services {
class Workspace;
}

namespace pk::ui {

// The workspace is not owned and must outlive the dialog. The buttons block
// the GUI thread under the wait cursor and report only in the result line.
// The catalog setting "shell/lastOptimize" holds the last successful
// optimisation as a UTC ISO date-time.
class CatalogSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CatalogSettingsDialog(pk::services::Workspace *workspace, QWidget *parent = nullptr);

private:
    void refresh();
    void checkIntegrity();
    void optimise();
    void backUpNow();
    void showFolder();

    pk::services::Workspace *m_workspace = nullptr;
    QLabel *m_path = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_previews = nullptr;
    QLabel *m_lastBackup = nullptr;
    QLabel *m_lastOptimize = nullptr;
    QLabel *m_result = nullptr;
};

} // namespace pk::ui
