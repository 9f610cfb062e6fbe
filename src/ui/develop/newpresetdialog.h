// Asks for the name, group and settings groups of a new develop preset. The
// dialog stores nothing; the caller creates the preset from its answers.
#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace pk::ui {

class SettingsGroupsWidget;

// GUI thread only. The caller runs it modally and reads `name`, `group` and
// `groups` only after acceptance. No validation: blanks fall back to
// "Untitled Preset" and "User Presets", and an empty mask is allowed.
class NewPresetDialog : public QDialog
{
    Q_OBJECT

public:
    // groups: the existing user preset groups to offer, in store order.
    explicit NewPresetDialog(const QStringList &groups, QWidget *parent = nullptr);

    QString name() const;
    QString group() const;
    int groups() const;

    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *groupCombo() const { return m_group; }
    SettingsGroupsWidget *groupsWidget() const { return m_groups; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

private:
    QLineEdit *m_name = nullptr;
    QComboBox *m_group = nullptr;
    SettingsGroupsWidget *m_groups = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace pk::ui
