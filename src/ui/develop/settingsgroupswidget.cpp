// The settings-group grid: boxes column by column, eight rows.
#include "settingsgroupswidget.h"

#include "develop/settings/settingsgroups.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

SettingsGroupsWidget::SettingsGroupsWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    const QList<pk::develop::SettingsGroup> all = pk::develop::allSettingsGroups();
    // Rounded up, so an odd count leaves the extra box in the first column: 16 groups give 8 rows,
    // and 15 would too.
    const int rows = (int(all.size()) + 1) / 2;
    for (int i = 0; i < all.size(); ++i) {
        const int flag = int(all.at(i));
        auto *box = new QCheckBox(escapeMnemonics(pk::develop::settingsGroupName(flag)), this);
        box->setObjectName(QStringLiteral("group.%1").arg(flag));
        // Checked before the signal is connected, so building the widget emits no groupsChanged.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { Q_EMIT groupsChanged(); });
        // Fills one column before the next: with 8 rows, index 9 lands in row 1 of column 1.
        grid->addWidget(box, i % rows, i / rows);
        m_boxes.insert(flag, box);
    }
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    auto *checkAll = new QPushButton(tr("Check All"), this);
    checkAll->setObjectName(QStringLiteral("checkAll"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press Check All
    // instead of OK.
    checkAll->setAutoDefault(false);
    auto *checkNone = new QPushButton(tr("Check None"), this);
    checkNone->setObjectName(QStringLiteral("checkNone"));
    checkNone->setAutoDefault(false);
    connect(checkAll, &QPushButton::clicked, this, [this] { setGroups(pk::develop::kAllSettingsGroups); });
    connect(checkNone, &QPushButton::clicked, this, [this] { setGroups(0); });
    buttons->addWidget(checkAll);
    buttons->addWidget(checkNone);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

int SettingsGroupsWidget::groups() const
{
    // The hash has no fixed order, which does not matter for an OR: boxes 1 and 4 give 5 either
    // way.
    int mask = 0;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.value()->isChecked())
            mask |= it.key();
    }
    return mask;
}

// A box already in the wanted state emits nothing, and mask bits without a box are ignored. A slot
// that calls `groups` during the loop sees a half-applied mask; only the last signal sees the
// final one.
void SettingsGroupsWidget::setGroups(int mask)
{
    // Each box that changes emits its own toggled signal, hence one
    // groupsChanged per changed box.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setChecked((mask & it.key()) == it.key());
}

} // namespace pk::ui
