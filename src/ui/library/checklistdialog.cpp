// The checklist dialog: a grid of check boxes with Check All and Check None.
#include "checklistdialog.h"

#include "dialogbuttons.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// More items than this are split into two columns.
constexpr int kOneColumnItems = 8;

} // namespace

// Lays out a wrapped text, a grid of check boxes and a bottom row of buttons, and reports the
// boxes' states as a list. The constructor appends the boxes to m_boxes in item order. The two
// bulk buttons and checkedItems() work on that same list, so index i stands for item i from the
// input to the result.
ChecklistDialog::ChecklistDialog(const QString &title, const QString &text, const QStringList &items,
                                 const QList<bool> &checked, const QString &okText, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    const int count = int(items.size());
    // Rounding up gives the first column the odd item: 9 items make 5 rows, so the columns hold 5
    // and 4. With no items rows is 0, but then the loop that divides by it does not run.
    const int rows = count <= kOneColumnItems ? count : (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        auto *box = new QCheckBox(escapeMnemonics(items.at(i)), this);
        box->setChecked(i < checked.size() ? checked.at(i) : true);
        // Fills column by column, not row by row: with 5 rows, index 6 lands in row 1 of the
        // second column.
        grid->addWidget(box, i % rows, i / rows);
        m_boxes.append(box);
    }
    layout->addLayout(grid);

    auto *bottom = new QHBoxLayout;
    auto *all = new QPushButton(tr("Check All"), this);
    all->setObjectName(QStringLiteral("checkAll"));
    auto *none = new QPushButton(tr("Check None"), this);
    none->setObjectName(QStringLiteral("checkNone"));
    connect(all, &QPushButton::clicked, this, [this] {
        for (QCheckBox *box : std::as_const(m_boxes))
            box->setChecked(true);
    });
    connect(none, &QPushButton::clicked, this, [this] {
        for (QCheckBox *box : std::as_const(m_boxes))
            box->setChecked(false);
    });
    bottom->addWidget(all);
    bottom->addWidget(none);
    bottom->addStretch(1);
    bottom->addWidget(makeButtonBox(this, okText));
    layout->addLayout(bottom);
}

QList<bool> ChecklistDialog::checkedItems() const
{
    QList<bool> states;
    states.reserve(m_boxes.size());
    for (const QCheckBox *box : m_boxes)
        states.append(box->isChecked());
    return states;
}

} // namespace pk::ui
