// The settings-group dialog of the copy and sync commands.
#include "settingsgroupsdialog.h"

#include "settingsgroupswidget.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

SettingsGroupsDialog::SettingsGroupsDialog(const QString &title, const QString &text,
                                           const QString &okText, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    // Without a text no label is created, so the layout keeps no blank row above the boxes.
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The boxes start out checked, which matches an OK button that starts enabled; the lambda
    // below runs only when a box changes.
    m_groups = new SettingsGroupsWidget(this);
    layout->addWidget(m_groups);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Held in a local pointer so that the lambda below can capture it. The button belongs to the
    // button box, a child of this dialog.
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setText(okText);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    // An empty choice would be an operation that does nothing.
    connect(m_groups, &SettingsGroupsWidget::groupsChanged, this,
            [this, ok] { ok->setEnabled(m_groups->groups() != 0); });
}

} // namespace pk::ui
