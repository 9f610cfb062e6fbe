// Asks only for settings groups, with a caller-given title, explanation and
// button text (copy and synchronize settings).
#pragma once

#include <QDialog>

class QDialogButtonBox;

namespace pk::ui {

class SettingsGroupsWidget;

// GUI thread only. The caller presets the groups through `groupsWidget`,
// runs the dialog modally and reads the mask back on acceptance. OK is
// disabled while no group is checked.
class SettingsGroupsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsGroupsDialog(const QString &title, const QString &text, const QString &okText,
                         QWidget *parent = nullptr);

    SettingsGroupsWidget *groupsWidget() const { return m_groups; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

private:
    SettingsGroupsWidget *m_groups = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace pk::ui
