// The main window's dialogs and prompts, and every export path (the dialog,
// the previous settings, a preset) ending in runExport with its checks and
// its question about existing files.
#include "ui/shell/windowdialogs.h"

#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/reportdialog.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/preferencesdialog.h"
#include "ui/shell/shortcuteditordialog.h"

#include "catalog/catalog.h"
#include "services/exportservice.h"
#include "services/exportsettings.h"
#include "services/importservice.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace pk::ui {

namespace {

constexpr int kShownConflicts = 8;

AppDialogRunners &runners()
{
    static AppDialogRunners installed;
    return installed;
}

} // namespace

void setAppDialogRunners(const AppDialogRunners &installed)
{
    runners() = installed;
}

const AppDialogRunners &appDialogRunners()
{
    return runners();
}

WindowDialogs::WindowDialogs(MainWindow &window)
    : m_window(window)
{
}

WindowDialogs::~WindowDialogs() = default;

int WindowDialogs::messageBox(const MessageBoxSpec &spec)
{
    if (m_messageBoxHandler)
        return m_messageBoxHandler(spec);
    return execMessageBox(&m_window, spec);
}

int WindowDialogs::execDialog(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (m_dialogHandler)
        return m_dialogHandler(dialog);
    return dialog->exec();
}

void WindowDialogs::openExternalUrl(const QUrl &url)
{
    if (m_urlHandler)
        m_urlHandler(url);
    else
        QDesktopServices::openUrl(url);
}

void WindowDialogs::setMessageBoxHandler(MainWindow::MessageBoxHandler handler)
{
    m_messageBoxHandler = std::move(handler);
}

void WindowDialogs::setDialogHandler(MainWindow::DialogHandler handler)
{
    m_dialogHandler = std::move(handler);
}

void WindowDialogs::setUrlHandler(MainWindow::UrlHandler handler)
{
    m_urlHandler = std::move(handler);
}

void WindowDialogs::showImportDialog(const QStringList &paths)
{
    if (!m_window.workspace()) {
        m_window.showToast(MainWindow::tr("Open a catalog before importing photos"));
        return;
    }
    if (!runners().runImport)
        return;
    ImportChoice start;
    start.paths = paths;
    const std::optional<ImportChoice> choice = runners().runImport(&m_window, start);
    if (!choice || !m_window.workspace() || choice->candidates.isEmpty())
        return;
    const QList<pk::services::ImportCandidate> &candidates = choice->candidates;
    const pk::services::ImportOptions &options = choice->options;
    const pk::services::OpResult result =
        m_window.workspace()->importService()->importCandidates(candidates, options);
    if (result.code == 0) {
        m_window.switchModule(QStringLiteral("library"));
        m_window.showToast(countText(int(candidates.size()), MainWindow::tr("Importing 1 photo..."),
                                     MainWindow::tr("Importing %L1 photos...")));
        return;
    }
    messageBox(warningBox(QStringLiteral("importFailed"), MainWindow::tr("Import"),
                          MainWindow::tr("The import could not be started."), result.message));
}

QList<qint64> WindowDialogs::photosToExport()
{
    pk::services::Workspace *workspace = m_window.workspace();
    if (!workspace)
        return {};
    const QList<qint64> ids = workspace->selectionModel()->selectedIds();
    if (ids.isEmpty())
        m_window.showToast(MainWindow::tr("Select the photos to export first"));
    return ids;
}

void WindowDialogs::showExportDialog()
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty() || !runners().runExport)
        return;
    ExportChoice start;
    start.ids = ids;
    const std::optional<ExportChoice> choice = runners().runExport(&m_window, start);
    if (choice && m_window.workspace())
        runExport(ids, choice->settings);
}

bool WindowDialogs::exportWithPrevious()
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty())
        return false;
    if (pk::services::ExportService::hasPreviousSettings())
        return runExport(ids, {pk::services::ExportService::previousSettings()});
    showExportDialog();
    return false;
}

bool WindowDialogs::exportWithPreset(const QString &presetId)
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty())
        return false;
    const pk::services::Preset preset = m_window.workspace()->presetStore()->exportPresets()->preset(presetId);
    if (preset.id.isEmpty())
        return false;
    pk::services::ExportSettings settings = pk::services::ExportSettings::fromJson(preset.settings);

    // A stored preset may start any program; the user confirms it first.
    if (settings.postAction == pk::services::ExportSettings::PostApplication) {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportPostApplication");
        spec.title = MainWindow::tr("Export");
        spec.text = MainWindow::tr("The preset \"%1\" opens the exported files in %2.")
                        .arg(preset.name, QDir::toNativeSeparators(settings.postApplication));
        spec.informativeText = MainWindow::tr("Only go on if you chose that program yourself.");
        spec.buttons = {MainWindow::tr("Export and Open"), MainWindow::tr("Export Only"), MainWindow::tr("Cancel")};
        spec.icon = 4;
        const int answer = messageBox(spec);
        if (answer == 1)
            settings.postAction = pk::services::ExportSettings::PostNone;
        else if (answer != 0)
            return false;
    }

    if (settings.destination == pk::services::ExportSettings::DestinationFolder && settings.folder.isEmpty()) {
        if (pk::services::ExportService::hasPreviousSettings())
            settings.folder = pk::services::ExportService::previousSettings().folder;
        if (settings.folder.isEmpty()) {
            settings.folder = askForPath(PathKind::Folder, &m_window, MainWindow::tr("Export Folder"),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
            if (settings.folder.isEmpty())
                return false;
        }
    }
    return runExport(ids, {settings});
}

bool WindowDialogs::runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings)
{
    pk::services::Workspace *workspace = m_window.workspace();
    if (!workspace || ids.isEmpty() || settings.isEmpty())
        return false;
    pk::services::ExportService *service = workspace->exportService();
    if (!service)
        return false;

    QStringList problems;
    for (const pk::services::ExportSettings &record : std::as_const(settings)) {
        for (const QString &problem : record.validate()) {
            if (!problems.contains(problem))
                problems << problem;
        }
    }
    if (!problems.isEmpty()) {
        messageBox(warningBox(QStringLiteral("exportInvalid"), MainWindow::tr("Export"),
                              MainWindow::tr("These export settings can't be used as they are."),
                              problems.join(QLatin1Char('\n'))));
        return false;
    }

    for (pk::services::ExportSettings &record : settings) {
        if (record.conflict != pk::services::ExportSettings::ConflictAsk)
            continue;
        const QStringList existing = service->existingFiles(ids, record);
        if (existing.isEmpty()) {
            record.conflict = pk::services::ExportSettings::ConflictUnique;
            continue;
        }
        QStringList shown;
        for (int i = 0; i < std::min(int(existing.size()), kShownConflicts); ++i)
            shown << QDir::toNativeSeparators(existing.at(i));
        if (existing.size() > kShownConflicts)
            shown << QStringLiteral("...");
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportConflicts");
        spec.title = MainWindow::tr("Export");
        spec.text = countText(int(existing.size()),
                              MainWindow::tr("1 file with the same name already exists in the destination."),
                              MainWindow::tr("%L1 files with the same name already exist in the destination."));
        spec.informativeText = shown.join(QLatin1Char('\n'));
        spec.buttons = {MainWindow::tr("Use New Names"), MainWindow::tr("Overwrite"), MainWindow::tr("Skip Those"),
                        MainWindow::tr("Cancel")};
        spec.defaultButton = 0;
        spec.escapeButton = 3;
        spec.icon = 4;
        switch (messageBox(spec)) {
        case 0: record.conflict = pk::services::ExportSettings::ConflictUnique; break;
        case 1: record.conflict = pk::services::ExportSettings::ConflictOverwrite; break;
        case 2: record.conflict = pk::services::ExportSettings::ConflictSkip; break;
        default: return false;
        }
    }

    const pk::services::OpResult result =
        settings.size() == 1 ? service->start(ids, settings.first()) : service->startBatch(ids, settings);
    if (result.code == 0) {
        m_window.updateActionStates();
        return true;
    }
    messageBox(warningBox(QStringLiteral("exportFailed"), MainWindow::tr("Export"),
                          MainWindow::tr("The export could not be started."), result.message));
    return false;
}

void WindowDialogs::showPreferences()
{
    PreferencesDialog dialog(m_window.preferences(), m_window.workspace(), &m_window);
    connect(&dialog, &PreferencesDialog::applied, this, [this, &dialog] {
        m_window.applyPreferences(dialog.preferences());
        pk::services::Workspace *workspace = m_window.workspace();
        if (workspace && !dialog.catalogOptions().applyTo(workspace))
            m_window.showToast(workspace->catalog()->lastError());
    });
    execDialog(&dialog);
}

void WindowDialogs::showCatalogSettings()
{
    if (!m_window.workspace()) {
        m_window.showToast(MainWindow::tr("No catalog is open"));
        return;
    }
    if (runners().runCatalogSettings)
        runners().runCatalogSettings(&m_window);
}

void WindowDialogs::showShortcutEditor()
{
    ShortcutEditorDialog dialog(m_window.shortcutRegistry(), &m_window);
    execDialog(&dialog);
}

void WindowDialogs::showAbout()
{
    if (runners().runAbout)
        runners().runAbout(&m_window);
}

void WindowDialogs::showExportReport(const pk::services::ExportReport &report)
{
    m_window.updateActionStates();
    QStringList parts{countText(int(report.exported.size()), MainWindow::tr("1 photo exported"),
                                MainWindow::tr("%L1 photos exported"))};
    if (!report.skippedExisting.isEmpty())
        parts << MainWindow::tr("%L1 skipped (already there)").arg(report.skippedExisting.size());
    if (report.cancelled)
        parts << MainWindow::tr("cancelled");
    if (!report.failed.isEmpty())
        parts << MainWindow::tr("%L1 could not be exported").arg(report.failed.size());
    if (report.failed.isEmpty()) {
        m_window.showToast(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ExportReport::Failure &failure : report.failed)
        rows.append({failure.fileName, failure.reason});
    ReportDialog dialog(MainWindow::tr("Export Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows,
                        &m_window);
    execDialog(&dialog);
}

void WindowDialogs::showImportReport(const pk::services::ImportReport &report)
{
    QStringList parts{countText(int(report.photos.size()), MainWindow::tr("1 photo imported"),
                                MainWindow::tr("%L1 photos imported"))};
    if (!report.duplicates.isEmpty())
        parts << countText(int(report.duplicates.size()), MainWindow::tr("1 duplicate skipped"),
                           MainWindow::tr("%L1 duplicates skipped"));
    if (report.cancelled)
        parts << MainWindow::tr("cancelled");
    if (!report.failures.isEmpty())
        parts << MainWindow::tr("%L1 could not be imported").arg(report.failures.size());
    if (report.failures.isEmpty()) {
        m_window.showToast(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ImportFailure &failure : report.failures)
        rows.append({QDir::toNativeSeparators(failure.path), failure.message});
    ReportDialog dialog(MainWindow::tr("Import Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows,
                        &m_window);
    execDialog(&dialog);
}

} // namespace pk::ui
