// The report dialog, laid out in code.
#include "ui/dialogs/reportdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pk::ui {

// Builds the whole dialog once from its arguments: the summary on top, one tree item per row in
// the order given, and the button box below. Nothing is kept in members, so later changes to the
// caller's list do not reach an open dialog.
ReportDialog::ReportDialog(const QString &title, const QString &summary, const QList<ReportRow> &rows,
                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    auto *summaryLabel = new QLabel(summary, this);
    summaryLabel->setObjectName(QStringLiteral("reportSummary"));
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);

    auto *list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("reportRows"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({tr("Photo"), tr("What went wrong")});
    for (const ReportRow &row : rows) {
        // Constructing the item with the list as parent appends it and hands over ownership, so no
        // separate add or delete is needed.
        auto *item = new QTreeWidgetItem(list, {row.first, row.second});
        // Long messages stay readable when the column is narrow.
        item->setToolTip(1, row.second);
    }
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(list, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected and never accepted for it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(640, 380);
}

} // namespace pk::ui
