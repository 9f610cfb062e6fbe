// The list of photos that failed in an import or export run.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

namespace pk::ui {

// One row: the photo, then what went wrong with it.
using ReportRow = QPair<QString, QString>;

// The summary above a two-column list of the rows, in the given order, and a
// Close button that rejects.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    ReportDialog(const QString &title, const QString &summary, const QList<ReportRow> &rows,
                 QWidget *parent = nullptr);
};

} // namespace pk::ui
