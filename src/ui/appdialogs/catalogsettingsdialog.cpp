// The catalog settings dialog: facts, integrity check, optimisation, backup.
#include "ui/appdialogs/catalogsettingsdialog.h"

#include "catalog/catalog.h"
#include "catalog/query.h"
#include "services/previewcache.h"
#include "services/workspace.h"
#include "ui/widgets/uihelpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Shows facts about the open catalog and runs its maintenance tasks directly on the GUI thread.
// The constructor builds the labels and buttons and ends with refresh(), which reads each fact
// again from the workspace, the catalog and the file on disk. Optimising and backing up do their
// work under a WaitCursor, then call refresh() and only then write the result line, while the
// integrity check changes no fact and writes the result line alone. The key below links
// optimise(), which stores the time, with refresh(), which shows it.
const QString kLastOptimizeKey = QStringLiteral("shell/lastOptimize");

// The label is made without a parent; adding it to the form gives it one. Its text can be selected
// so that a path can be copied out of the dialog.
QLabel *factLabel(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A new QFileInfo for each call reads the size from disk again, so optimise() can compare two
// readings of the same path. A file that does not exist gives 0.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// Restores the cursor however the block is left.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Override cursors form a stack, and a copy would pop it twice, taking away a cursor that
    // another caller had set.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

CatalogSettingsDialog::CatalogSettingsDialog(pk::services::Workspace *workspace, QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("catalogSettingsDialog"));
    setWindowTitle(tr("Catalog Settings"));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(16);
    m_path = factLabel(QStringLiteral("catalogPath"));
    m_size = factLabel(QStringLiteral("catalogSize"));
    m_counts = factLabel(QStringLiteral("catalogCounts"));
    m_previews = factLabel(QStringLiteral("catalogPreviews"));
    m_lastBackup = factLabel(QStringLiteral("catalogLastBackup"));
    m_lastOptimize = factLabel(QStringLiteral("catalogLastOptimize"));
    form->addRow(tr("Location:"), m_path);
    form->addRow(tr("File size:"), m_size);
    form->addRow(tr("Photos:"), m_counts);
    form->addRow(tr("Preview cache:"), m_previews);
    form->addRow(tr("Last backup:"), m_lastBackup);
    form->addRow(tr("Last optimised:"), m_lastOptimize);
    layout->addLayout(form);

    auto *buttonRow = new QHBoxLayout;
    auto *check = new QPushButton(tr("Check Integrity"));
    check->setObjectName(QStringLiteral("catalogCheckIntegrity"));
    auto *optimize = new QPushButton(tr("Optimise"));
    optimize->setObjectName(QStringLiteral("catalogOptimize"));
    auto *backup = new QPushButton(tr("Back Up Now"));
    backup->setObjectName(QStringLiteral("catalogBackupNow"));
    auto *show = new QPushButton(tr("Show in File Manager"));
    show->setObjectName(QStringLiteral("catalogShowFolder"));
    buttonRow->addWidget(check);
    buttonRow->addWidget(optimize);
    buttonRow->addWidget(backup);
    buttonRow->addStretch(1);
    buttonRow->addWidget(show);
    layout->addLayout(buttonRow);

    m_result = new QLabel;
    m_result->setObjectName(QStringLiteral("catalogResult"));
    m_result->setWordWrap(true);
    // Room for two lines is kept from the start, so a short result does not move the rows above it
    // when it appears.
    m_result->setMinimumHeight(2 * fontMetrics().lineSpacing());
    layout->addWidget(m_result);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so the button box reports it as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(check, &QPushButton::clicked, this, &CatalogSettingsDialog::checkIntegrity);
    connect(optimize, &QPushButton::clicked, this, &CatalogSettingsDialog::optimise);
    connect(backup, &QPushButton::clicked, this, &CatalogSettingsDialog::backUpNow);
    connect(show, &QPushButton::clicked, this, &CatalogSettingsDialog::showFolder);

    resize(600, 360);
    refresh();
}

// Needs a workspace with an open catalog, since both are used without a check; only the preview
// cache may be null, which shows as "-". The result line is left alone, so callers can set it
// afterwards.
void CatalogSettingsDialog::refresh()
{
    const QLocale locale;
    const QString path = m_workspace->catalogPath();
    m_path->setText(QDir::toNativeSeparators(path));
    m_size->setText(formatDataSize(fileSize(path)));

    pk::catalog::Catalog *catalog = m_workspace->catalog();
    pk::catalog::Query missing;
    missing.kind = pk::catalog::SourceKind::Missing;
    // %L1 and %L2 write the numbers with the locale's digit grouping, so 12345 reads 12,345 in
    // English.
    m_counts->setText(tr("%L1 photos · %L2 missing").arg(catalog->photoCount()).arg(catalog->count(missing)));

    const QDateTime lastBackup = m_workspace->lastBackup();
    m_lastBackup->setText(lastBackup.isValid()
                              ? locale.toString(lastBackup.toLocalTime(), QLocale::ShortFormat)
                              : tr("Never"));
    // The stored text ends in Z and so is read back as UTC before it is turned into local time. An
    // absent or unreadable value gives an invalid date, which shows as "Never".
    const QDateTime lastOptimize =
        QDateTime::fromString(catalog->setting(kLastOptimizeKey).toString(), Qt::ISODate);
    m_lastOptimize->setText(lastOptimize.isValid()
                                ? locale.toString(lastOptimize.toLocalTime(), QLocale::ShortFormat)
                                : tr("Never"));

    pk::services::PreviewCache *previews = m_workspace->previewCache();
    m_previews->setText(previews ? QDir::toNativeSeparators(previews->rootFolder()) : tr("-"));
}

void CatalogSettingsDialog::checkIntegrity()
{
    QString details;
    bool passed = false;
    {
        WaitCursor wait;
        passed = m_workspace->checkIntegrity(&details);
    }
    m_result->setText(passed ? tr("The catalog passed the integrity check.")
                             : tr("The integrity check found problems. Restore a backup of the "
                                  "catalog.\n%1")
                                   .arg(details));
}

// Measures the file before and after the work, and reports both sizes only on success.
void CatalogSettingsDialog::optimise()
{
    const QString path = m_workspace->catalogPath();
    const qint64 before = fileSize(path);
    bool done = false;
    {
        WaitCursor wait;
        done = m_workspace->optimiseCatalog();
    }
    if (done) {
        // Written only on success and before refresh(), so that the "Last optimised" row already
        // shows the new time.
        m_workspace->catalog()->setSetting(
            kLastOptimizeKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    }
    refresh();
    const qint64 after = fileSize(path);
    m_result->setText(done ? tr("The catalog was optimised (%1 before, %2 now).")
                                 .arg(formatDataSize(before), formatDataSize(after))
                           : tr("The catalog could not be optimised. Background tasks may still "
                                "be using it; try again when they are done."));
}

// An empty path from backupNow() counts as failure, and the message then names the backup folder
// instead of a file. The refresh comes first so that the "Last backup" row agrees with the result
// line.
void CatalogSettingsDialog::backUpNow()
{
    QString written;
    {
        WaitCursor wait;
        written = m_workspace->backupNow();
    }
    refresh();
    m_result->setText(written.isEmpty()
                          ? tr("The backup could not be written to %1.")
                                .arg(QDir::toNativeSeparators(m_workspace->backupFolder()))
                          : tr("Backed up to %1").arg(QDir::toNativeSeparators(written)));
}

// Opens the folder and not the catalog file, which the desktop would try to launch: for
// /data/cat/a.db it opens /data/cat.
void CatalogSettingsDialog::showFolder()
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(m_workspace->catalogPath()).absolutePath()));
}

} // namespace pk::ui
