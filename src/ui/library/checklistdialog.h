// A dialog of check boxes, one per item, for the Library's checklist prompt
// (for example the metadata fields to synchronise).
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;

namespace pk::ui {

// Up to 8 items stand in one column, more in two. Items without an initial
// state start checked. It may be accepted with nothing checked. GUI thread
// only; run with exec and read checkedItems() when it returns Accepted.
class ChecklistDialog : public QDialog
{
    Q_OBJECT

public:
    ChecklistDialog(const QString &title, const QString &text, const QStringList &items, const QList<bool> &checked,
                    const QString &okText, QWidget *parent = nullptr);

    // One state per item, in item order.
    QList<bool> checkedItems() const;

private:
    QList<QCheckBox *> m_boxes;
};

} // namespace pk::ui
