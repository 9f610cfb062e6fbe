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
#include "ui/shell/windowtext.h"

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

// Puts the window's questions to the user and turns the answers into imports, exports and reports
// on the open workspace, a borrowed pointer that may be null. The larger dialogs come from a
// process-wide set of runners installed from outside, and one whose runner is not set simply does
// not open. Message boxes, the dialogs built here and external links each pass through one
// function whose handler can replace the real thing. An export collects the selected ids, gathers
// settings, validates them, settles name conflicts and only then reaches the export service.
// Outcomes go back to the window as signals, while failures open a box or a report.
constexpr int kShownConflicts = 8;

AppDialogRunners &runners()
{
    // Built on first use, so it is ready even if another file's static initialisation calls in
    // early. The returned reference is to the one shared instance, which is how
    // setAppDialogRunners can assign through it.
    static AppDialogRunners installed;
    return installed;
}

} // namespace

// Replaces the whole set for every window in the process. A runner left empty in the new set
// switches its dialog off, even if an earlier set had it.
void setAppDialogRunners(const AppDialogRunners &installed)
{
    runners() = installed;
}

const AppDialogRunners &appDialogRunners()
{
    return runners();
}

WindowDialogs::WindowDialogs(QWidget &window, const AppPreferences &preferences, ShortcutRegistry &registry)
    : m_window(window)
    , m_preferences(preferences)
    , m_registry(registry)
{
}

WindowDialogs::~WindowDialogs() = default;

// Stores the pointer without taking ownership. Whoever owns the workspace must pass a new value
// before deleting the old one, since the methods here test only for null.
void WindowDialogs::setWorkspace(pk::services::Workspace *workspace)
{
    m_workspace = workspace;
}

// Returns the index of the chosen button in spec.buttons, which callers compare with literal
// numbers. Reordering a button list therefore means changing the code that reads the answer, and
// an installed handler has to return the same indexes.
int WindowDialogs::messageBox(const MessageBoxSpec &spec)
{
    if (m_messageBoxHandler)
        return m_messageBoxHandler(spec);
    return execMessageBox(&m_window, spec);
}

// Blocks until the dialog is closed or the handler returns, so callers may pass a dialog that
// lives on their own stack. A null dialog counts as rejected and never reaches the handler.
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

// Passing an empty handler brings the real message box back, because messageBox tests the handler
// on each call.
void WindowDialogs::setMessageBoxHandler(MessageBoxHandler handler)
{
    m_messageBoxHandler = std::move(handler);
}

void WindowDialogs::setDialogHandler(DialogHandler handler)
{
    m_dialogHandler = std::move(handler);
}

void WindowDialogs::setUrlHandler(UrlHandler handler)
{
    m_urlHandler = std::move(handler);
}

void WindowDialogs::showImportDialog(const QStringList &paths)
{
    if (!m_workspace) {
        Q_EMIT toastRequested(WindowText::tr("Open a catalog before importing photos"));
        return;
    }
    if (!runners().runImport)
        return;
    ImportChoice start;
    start.paths = paths;
    const std::optional<ImportChoice> choice = runners().runImport(&m_window, start);
    // The workspace is tested again because it can be released while the import dialog is up. A
    // cancelled dialog and one with no candidates both end here without a message.
    if (!choice || !m_workspace || choice->candidates.isEmpty())
        return;
    // These references point into choice, which stays alive until the function returns.
    const QList<pk::services::ImportCandidate> &candidates = choice->candidates;
    const pk::services::ImportOptions &options = choice->options;
    const pk::services::OpResult result =
        m_workspace->importService()->importCandidates(candidates, options);
    if (result.code == 0) {
        Q_EMIT moduleRequested(QStringLiteral("library"));
        Q_EMIT toastRequested(countText(int(candidates.size()), WindowText::tr("Importing 1 photo..."),
                                       WindowText::tr("Importing %L1 photos...")));
        return;
    }
    messageBox(warningBox(QStringLiteral("importFailed"), WindowText::tr("Import"),
                          WindowText::tr("The import could not be started."), result.message));
}

// An empty result means there is nothing to export and the caller should stop. With no workspace
// it is silent, with an empty selection it shows the toast, so callers add no message. A non-empty
// result also proves that a workspace is open, which exportWithPreset relies on.
QList<qint64> WindowDialogs::photosToExport()
{
    pk::services::Workspace *workspace = m_workspace;
    if (!workspace)
        return {};
    const QList<qint64> ids = workspace->selectionModel()->selectedIds();
    if (ids.isEmpty())
        Q_EMIT toastRequested(WindowText::tr("Select the photos to export first"));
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
    // The ids taken before the dialog opened are the ones exported, even if the selection has
    // changed since.
    if (choice && m_workspace)
        runExport(ids, choice->settings);
}

// True only when an export was started directly from the previous settings. Falling back to the
// dialog returns false even if the user then starts an export there.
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
    const pk::services::Preset preset = m_workspace->presetStore()->exportPresets()->preset(presetId);
    // An unknown preset id comes back as a preset with an empty id, and the call ends without a
    // message.
    if (preset.id.isEmpty())
        return false;
    // A local copy: the answers below alter this run only and are not written back to the preset.
    pk::services::ExportSettings settings = pk::services::ExportSettings::fromJson(preset.settings);

    // A stored preset may start any program; the user confirms it first.
    if (settings.postAction == pk::services::ExportSettings::PostApplication) {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportPostApplication");
        spec.title = WindowText::tr("Export");
        spec.text = WindowText::tr("The preset \"%1\" opens the exported files in %2.")
                        .arg(preset.name, QDir::toNativeSeparators(settings.postApplication));
        spec.informativeText = WindowText::tr("Only go on if you chose that program yourself.");
        spec.buttons = {WindowText::tr("Export and Open"), WindowText::tr("Export Only"), WindowText::tr("Cancel")};
        spec.icon = 4;
        const int answer = messageBox(spec);
        // Button 0 keeps the program, button 1 exports without opening it, and any other answer
        // cancels before anything has started.
        if (answer == 1)
            settings.postAction = pk::services::ExportSettings::PostNone;
        else if (answer != 0)
            return false;
    }

    // A preset may leave its folder open. The previous export's folder is tried first, then the
    // user is asked, starting in the pictures folder; leaving that prompt empty cancels the
    // export.
    if (settings.destination == pk::services::ExportSettings::DestinationFolder && settings.folder.isEmpty()) {
        if (pk::services::ExportService::hasPreviousSettings())
            settings.folder = pk::services::ExportService::previousSettings().folder;
        if (settings.folder.isEmpty()) {
            settings.folder = askForPath(PathKind::Folder, &m_window, WindowText::tr("Export Folder"),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
            if (settings.folder.isEmpty())
                return false;
        }
    }
    return runExport(ids, {settings});
}

// The settings are taken by value because the conflict answers are written into them. True means
// the service accepted the job, not that the files are written; the result arrives later through
// showExportReport.
bool WindowDialogs::runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings)
{
    pk::services::Workspace *workspace = m_workspace;
    if (!workspace || ids.isEmpty() || settings.isEmpty())
        return false;
    pk::services::ExportService *service = workspace->exportService();
    if (!service)
        return false;

    // Problems are gathered over all records before anything is shown, and each text is listed
    // once. Two records with the same fault give one line, not two.
    QStringList problems;
    for (const pk::services::ExportSettings &record : std::as_const(settings)) {
        for (const QString &problem : record.validate()) {
            if (!problems.contains(problem))
                problems << problem;
        }
    }
    if (!problems.isEmpty()) {
        messageBox(warningBox(QStringLiteral("exportInvalid"), WindowText::tr("Export"),
                              WindowText::tr("These export settings can't be used as they are."),
                              problems.join(QLatin1Char('\n'))));
        return false;
    }

    // Settles each record that still says ConflictAsk, so the service receives none with that
    // value. Each such record with existing files gets its own question, and cancelling any of
    // them drops the whole batch, because nothing is started until the loop is done.
    for (pk::services::ExportSettings &record : settings) {
        if (record.conflict != pk::services::ExportSettings::ConflictAsk)
            continue;
        const QStringList existing = service->existingFiles(ids, record);
        if (existing.isEmpty()) {
            // Nothing is in the way now, so there is no question to ask. ConflictUnique gives a
            // file that turns up later a new name instead of overwriting it.
            record.conflict = pk::services::ExportSettings::ConflictUnique;
            continue;
        }
        QStringList shown;
        for (int i = 0; i < std::min(int(existing.size()), kShownConflicts); ++i)
            shown << QDir::toNativeSeparators(existing.at(i));
        // With 10 existing files the box lists 8 paths and then "...", while its headline still
        // says 10. With exactly 8 all are listed and no dots follow.
        if (existing.size() > kShownConflicts)
            shown << QStringLiteral("...");
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportConflicts");
        spec.title = WindowText::tr("Export");
        spec.text = countText(int(existing.size()),
                              WindowText::tr("1 file with the same name already exists in the destination."),
                              WindowText::tr("%L1 files with the same name already exist in the destination."));
        spec.informativeText = shown.join(QLatin1Char('\n'));
        spec.buttons = {WindowText::tr("Use New Names"), WindowText::tr("Overwrite"), WindowText::tr("Skip Those"),
                        WindowText::tr("Cancel")};
        spec.defaultButton = 0;
        spec.escapeButton = 3;
        spec.icon = 4;
        // The cases follow the order of spec.buttons above. Escape gives 3, which lands in the
        // default branch together with any unexpected answer and cancels.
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
        Q_EMIT exportStateChanged();
        return true;
    }
    messageBox(warningBox(QStringLiteral("exportFailed"), WindowText::tr("Export"),
                          WindowText::tr("The export could not be started."), result.message));
    return false;
}

void WindowDialogs::showPreferences()
{
    PreferencesDialog dialog(m_preferences, m_workspace, &m_window);
    // Runs while the dialog is still open, so capturing it by reference is valid, and the
    // connection ends with the dialog. The workspace is read when the settings are applied, not
    // when the dialog opened. The preferences are announced first, then the catalog's own options
    // are applied, and a failure there shows the catalog's last error.
    connect(&dialog, &PreferencesDialog::applied, this, [this, &dialog] {
        Q_EMIT preferencesApplied(dialog.preferences());
        pk::services::Workspace *workspace = m_workspace;
        if (workspace && !dialog.catalogOptions().applyTo(workspace))
            Q_EMIT toastRequested(workspace->catalog()->lastError());
    });
    execDialog(&dialog);
}

void WindowDialogs::showCatalogSettings()
{
    if (!m_workspace) {
        Q_EMIT toastRequested(WindowText::tr("No catalog is open"));
        return;
    }
    if (runners().runCatalogSettings)
        runners().runCatalogSettings(&m_window);
}

void WindowDialogs::showShortcutEditor()
{
    ShortcutEditorDialog dialog(&m_registry, &m_window);
    execDialog(&dialog);
}

void WindowDialogs::showAbout()
{
    if (runners().runAbout)
        runners().runAbout(&m_window);
}

// Emits the state change first, as runExport does at the start, so listeners hear of both ends of
// an export. Without failures a toast is enough: 12 exported and 2 skipped gives "12 photos
// exported, 2 skipped (already there)". A single failure opens the report dialog instead, with the
// same summary above one row per failed file.
void WindowDialogs::showExportReport(const pk::services::ExportReport &report)
{
    Q_EMIT exportStateChanged();
    QStringList parts{countText(int(report.exported.size()), WindowText::tr("1 photo exported"),
                                WindowText::tr("%L1 photos exported"))};
    if (!report.skippedExisting.isEmpty())
        parts << WindowText::tr("%L1 skipped (already there)").arg(report.skippedExisting.size());
    if (report.cancelled)
        parts << WindowText::tr("cancelled");
    if (!report.failed.isEmpty())
        parts << WindowText::tr("%L1 could not be exported").arg(report.failed.size());
    if (report.failed.isEmpty()) {
        Q_EMIT toastRequested(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ExportReport::Failure &failure : report.failed)
        rows.append({failure.fileName, failure.reason});
    ReportDialog dialog(WindowText::tr("Export Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows,
                        &m_window);
    execDialog(&dialog);
}

// Follows the same pattern as the export report. Duplicates and a cancelled run only add to the
// summary; it takes a failure to open the dialog, whose rows show the full path and the reason.
void WindowDialogs::showImportReport(const pk::services::ImportReport &report)
{
    QStringList parts{countText(int(report.photos.size()), WindowText::tr("1 photo imported"),
                                WindowText::tr("%L1 photos imported"))};
    if (!report.duplicates.isEmpty())
        parts << countText(int(report.duplicates.size()), WindowText::tr("1 duplicate skipped"),
                           WindowText::tr("%L1 duplicates skipped"));
    if (report.cancelled)
        parts << WindowText::tr("cancelled");
    if (!report.failures.isEmpty())
        parts << WindowText::tr("%L1 could not be imported").arg(report.failures.size());
    if (report.failures.isEmpty()) {
        Q_EMIT toastRequested(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ImportFailure &failure : report.failures)
        rows.append({QDir::toNativeSeparators(failure.path), failure.message});
    ReportDialog dialog(WindowText::tr("Import Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows,
                        &m_window);
    execDialog(&dialog);
}

} // namespace pk::ui
