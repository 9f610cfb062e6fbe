// The new-preset dialog: name, group and the settings groups to store.
#include "newpresetdialog.h"

#include "settingsgroupswidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

namespace {
// Every group but Crop, Masks and Spot Removal: what a preset usually holds.
constexpr int kPresetDefaultGroups = 0x37FF;
} // namespace

NewPresetDialog::NewPresetDialog(const QStringList &groups, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("New Develop Preset"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("presetName"));
    m_name->setPlaceholderText(tr("Untitled Preset"));
    form->addRow(tr("Preset name"), m_name);

    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("presetGroup"));
    // Editable, so the user can type a group that does not exist yet.
    m_group->setEditable(true);
    m_group->addItems(groups);
    const QString userPresets = tr("User Presets");
    // The default group is added only when the caller's list lacks it, so it is not offered twice.
    // The match is exact: with "user presets" in the list, "User Presets" is still inserted.
    if (!groups.contains(userPresets, Qt::CaseSensitive))
        m_group->insertItem(0, userPresets);
    // Selects "User Presets" when it was inserted above; otherwise this is the caller's first
    // group, whatever its name.
    m_group->setCurrentIndex(0);
    form->addRow(tr("Group"), m_group);
    layout->addLayout(form);

    layout->addWidget(new QLabel(tr("Settings saved in the preset:"), this));
    m_groups = new SettingsGroupsWidget(this);
    // The widget starts with every box checked, so this call is what clears the three groups left
    // out of the mask.
    m_groups->setGroups(kPresetDefaultGroups);
    layout->addWidget(m_groups);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Create"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
}

QString NewPresetDialog::name() const
{
    // Trimming first makes a name of spaces only count as blank.
    const QString text = m_name->text().trimmed();
    return text.isEmpty() ? tr("Untitled Preset") : text;
}

QString NewPresetDialog::group() const
{
    // In an editable combo box this is the text in the edit field, so a typed group is returned
    // even though it is not in the list.
    const QString text = m_group->currentText().trimmed();
    return text.isEmpty() ? tr("User Presets") : text;
}

int NewPresetDialog::groups() const
{
    return m_groups->groups();
}

} // namespace pk::ui
