// A grid of one check box per settings group, with Check All and Check None.
// Used wherever the user picks which groups of develop settings an operation
// covers: new presets, copy and sync.
#pragma once

#include <QHash>
#include <QWidget>

class QCheckBox;

namespace pk::ui {

// GUI thread only. A set of groups travels as an int mask of the sixteen
// settings-group flags (0xFFFF is all). `groupsChanged` is emitted once for
// every box whose checked state changes, whoever changed it.
class SettingsGroupsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsGroupsWidget(QWidget *parent = nullptr);

    // The mask of the checked boxes; 0 when none is checked.
    int groups() const;
    // Checks each box exactly when all bits of its flag are in the mask.
    void setGroups(int mask);

    QCheckBox *box(int flag) const { return m_boxes.value(flag); }

Q_SIGNALS:
    void groupsChanged();

private:
    QHash<int, QCheckBox *> m_boxes;
};

} // namespace pk::ui
