// The question asked at quit when the open catalog's backup is due.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace pk::ui {

// Collects the user's answer only; the main window makes the backup. exec
// returns Accepted for "Back Up", Rejected for "Skip This Time" or closing.
class BackupPromptDialog : public QDialog
{
    Q_OBJECT

public:
    // folder is shown as given (native separators).
    BackupPromptDialog(const QString &catalogName, const QString &folder, QWidget *parent = nullptr);

    // The typed folder, trimmed, with native separators made "/".
    QString backupFolder() const;
    bool testIntegrity() const;
    bool optimizeAfterBackup() const;

private:
    void chooseFolder();

    QLineEdit *m_folder = nullptr;
    QCheckBox *m_testIntegrity = nullptr;
    QCheckBox *m_optimize = nullptr;
};

} // namespace pk::ui
