// The backup prompt, laid out in code.
#include "ui/dialogs/backuppromptdialog.h"

#include "ui/dialogs/pathprompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

// Builds a form with an editable backup folder and two options, and leaves its answers in the
// widgets for the caller to read through the accessors once the dialog has closed. Both buttons
// only end the dialog with a result code; no backup work starts here. The folder is displayed with
// native separators but handed out with forward slashes, so each crossing between field and caller
// converts it.
BackupPromptDialog::BackupPromptDialog(const QString &catalogName, const QString &folder, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("backupPrompt"));
    setWindowTitle(tr("Back Up Catalog"));

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("A backup of the catalog \"%1\" is due. The backup is a dated copy of the "
                                "catalog file; your photos are not copied.")
                                 .arg(catalogName),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Backup folder:"), this));
    m_folder = new QLineEdit(folder, this);
    m_folder->setObjectName(QStringLiteral("backupFolder"));
    row->addWidget(m_folder, 1);
    auto *choose = new QPushButton(tr("Choose..."), this);
    connect(choose, &QPushButton::clicked, this, &BackupPromptDialog::chooseFolder);
    row->addWidget(choose);
    layout->addLayout(row);

    m_testIntegrity = new QCheckBox(tr("Test integrity before backing up"), this);
    m_testIntegrity->setObjectName(QStringLiteral("backupTestIntegrity"));
    m_testIntegrity->setChecked(true);
    layout->addWidget(m_testIntegrity);
    m_optimize = new QCheckBox(tr("Optimise the catalog after backing up"), this);
    m_optimize->setObjectName(QStringLiteral("backupOptimize"));
    layout->addWidget(m_optimize);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *backUp = buttons->addButton(tr("Back Up"), QDialogButtonBox::AcceptRole);
    backUp->setObjectName(QStringLiteral("backupNow"));
    // As the default button, this one also answers the Enter key, for instance while the folder is
    // being typed.
    backUp->setDefault(true);
    QPushButton *skip = buttons->addButton(tr("Skip This Time"), QDialogButtonBox::RejectRole);
    skip->setObjectName(QStringLiteral("backupSkip"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Comes last because the height hint depends on the widgets already in the layout; only the
    // width is a fixed choice.
    resize(520, sizeHint().height());
}

QString BackupPromptDialog::backupFolder() const
{
    // On Windows, " C:\Backups " comes back as "C:/Backups"; an empty or blank field gives an
    // empty string.
    return QDir::fromNativeSeparators(m_folder->text().trimmed());
}

bool BackupPromptDialog::testIntegrity() const
{
    return m_testIntegrity->isChecked();
}

bool BackupPromptDialog::optimizeAfterBackup() const
{
    return m_optimize->isChecked();
}

void BackupPromptDialog::chooseFolder()
{
    const QString chosen = askForPath(PathKind::Folder, this, tr("Backup Folder"), m_folder->text());
    // A cancelled chooser returns an empty path, and the folder already typed must then survive.
    if (!chosen.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(chosen));
}

} // namespace pk::ui
