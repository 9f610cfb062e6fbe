// The main window's application dialogs and export runs: the import,
// export, catalog settings and about dialogs through the installed runners,
// and every export path (the dialog, the previous settings, a preset) ending
// in runExport with its checks and its question about existing files.
#include "ui/shell/mainwindow.h"

#include "ui/dialogs/pathprompt.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/mainwindow_p.h"
#include "ui/shell/messagebox.h"

#include "services/exportservice.h"
#include "services/exportsettings.h"
#include "services/importservice.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"

#include <QDir>
#include <QStandardPaths>

namespace pk::ui {

namespace {

// The most paths the question about existing files lists. With 11 existing files it shows 8 and
// then "...".
constexpr int kShownConflicts = 8;

// A static inside a function is built at its first use, so runners can be installed or read at any
// point of the start without depending on the order in which globals are built.
AppDialogRunners &runners()
{
    static AppDialogRunners installed;
    return installed;
}

} // namespace

// Replaces the whole set, not single runners. The import, export, catalog settings and about
// dialogs test their runner before the call, so one left empty makes its dialog do nothing.
void setAppDialogRunners(const AppDialogRunners &installed)
{
    runners() = installed;
}

// The reference is to the live set, so a later setAppDialogRunners changes what its holder sees.
const AppDialogRunners &appDialogRunners()
{
    return runners();
}

// Gives the paths to the dialog as its starting choice and the chosen candidates to the import
// service. A result code of 0 means the import has started, not that it is done, which is why the
// toast speaks of importing.
void MainWindow::showImportDialog(const QStringList &paths)
{
    if (!d->workspace) {
        showToast(tr("Open a catalog before importing photos"));
        return;
    }
    if (!runners().runImport)
        return;
    ImportChoice start;
    start.paths = paths;
    const std::optional<ImportChoice> choice = runners().runImport(this, start);
    // The workspace is tested a second time because the catalog can go away while the dialog is
    // open. No choice means the dialog was left without one, and an empty candidate list leaves
    // nothing to import.
    if (!choice || !d->workspace || choice->candidates.isEmpty())
        return;
    // Both references point into choice, which has to live until importCandidates has returned.
    const QList<pk::services::ImportCandidate> &candidates = choice->candidates;
    const pk::services::ImportOptions &options = choice->options;
    const pk::services::OpResult result = d->workspace->importService()->importCandidates(candidates, options);
    if (result.code == 0) {
        switchModule(QStringLiteral("library"));
        showToast(countText(int(candidates.size()), tr("Importing 1 photo..."), tr("Importing %L1 photos...")));
        return;
    }
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("importFailed");
    spec.title = tr("Import");
    spec.text = tr("The import could not be started.");
    spec.informativeText = result.message;
    spec.buttons = {tr("OK")};
    spec.icon = 2;
    messageBox(spec);
}

// The selection that the dialog, the previous settings and a preset all start from. An empty
// selection shows a toast, a missing catalog doesn't; callers just test for an empty list and need
// no message of their own.
QList<qint64> MainWindow::photosToExport()
{
    if (!d->workspace)
        return {};
    const QList<qint64> ids = d->workspace->selectionModel()->selectedIds();
    if (ids.isEmpty())
        showToast(tr("Select the photos to export first"));
    return ids;
}

void MainWindow::showExportDialog()
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty() || !runners().runExport)
        return;
    ExportChoice start;
    start.ids = ids;
    const std::optional<ExportChoice> choice = runners().runExport(this, start);
    // The ids were taken before the dialog opened, so a selection changed in the meantime doesn't
    // alter what is exported. The catalog may have gone while the dialog ran, hence the test.
    if (choice && d->workspace)
        runExport(ids, choice->settings);
}

// True means that an export was started with the previous settings. Without such settings the
// dialog opens instead, and the result is false whatever the user does there.
bool MainWindow::exportWithPrevious()
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty())
        return false;
    if (pk::services::ExportService::hasPreviousSettings())
        return runExport(ids, {pk::services::ExportService::previousSettings()});
    showExportDialog();
    return false;
}

// Works on a copy of the preset's settings: the answer about the program and a folder filled in
// below hold for this run and aren't written back to the store.
bool MainWindow::exportWithPreset(const QString &presetId)
{
    const QList<qint64> ids = photosToExport();
    if (ids.isEmpty())
        return false;
    const pk::services::Preset preset = d->workspace->presetStore()->exportPresets()->preset(presetId);
    // An empty id in the returned preset marks an id the store doesn't have.
    if (preset.id.isEmpty())
        return false;
    pk::services::ExportSettings settings = pk::services::ExportSettings::fromJson(preset.settings);

    // A stored preset may start any program; the user confirms it first.
    if (settings.postAction == pk::services::ExportSettings::PostApplication) {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportPostApplication");
        spec.title = tr("Export");
        spec.text = tr("The preset \"%1\" opens the exported files in %2.")
                        .arg(preset.name, QDir::toNativeSeparators(settings.postApplication));
        spec.informativeText = tr("Only go on if you chose that program yourself.");
        spec.buttons = {tr("Export and Open"), tr("Export Only"), tr("Cancel")};
        spec.icon = 4;
        // The answer is the position in spec.buttons: 0 keeps the program, 1 exports without
        // opening it, and 2 or another value gives up the export.
        const int answer = messageBox(spec);
        if (answer == 1)
            settings.postAction = pk::services::ExportSettings::PostNone;
        else if (answer != 0)
            return false;
    }

    // A preset may aim at a folder without naming one. The folder of the previous settings is
    // tried first, and as that can be empty too, the user is asked next; an empty answer ends the
    // export.
    if (settings.destination == pk::services::ExportSettings::DestinationFolder && settings.folder.isEmpty()) {
        if (pk::services::ExportService::hasPreviousSettings())
            settings.folder = pk::services::ExportService::previousSettings().folder;
        if (settings.folder.isEmpty()) {
            settings.folder = askForPath(PathKind::Folder, this, tr("Export Folder"),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
            if (settings.folder.isEmpty())
                return false;
        }
    }
    // The braces make a list of one record, so runExport takes the single start and not the batch.
    return runExport(ids, {settings});
}

// Validates all records, then settles existing files, then starts, so a bad record or a cancelled
// question stops the export before anything is written. The list is taken by value because the
// answers are stored in its records. True means the service accepted the export, not that it has
// finished.
bool MainWindow::runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings)
{
    if (!d->workspace || ids.isEmpty() || settings.isEmpty())
        return false;
    pk::services::ExportService *service = d->workspace->exportService();
    if (!service)
        return false;

    QStringList problems;
    for (const pk::services::ExportSettings &record : std::as_const(settings)) {
        // A text that several records share is listed once: two records with the same problem give
        // one line.
        for (const QString &problem : record.validate()) {
            if (!problems.contains(problem))
                problems << problem;
        }
    }
    if (!problems.isEmpty()) {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportInvalid");
        spec.title = tr("Export");
        spec.text = tr("These export settings can't be used as they are.");
        spec.informativeText = problems.join(QLatin1Char('\n'));
        spec.buttons = {tr("OK")};
        spec.icon = 2;
        messageBox(spec);
        return false;
    }

    // After this loop no record is left at ConflictAsk, so the service has nothing to ask about.
    // With several records the question can come up once for each.
    for (pk::services::ExportSettings &record : settings) {
        if (record.conflict != pk::services::ExportSettings::ConflictAsk)
            continue;
        const QStringList existing = service->existingFiles(ids, record);
        if (existing.isEmpty()) {
            // Nothing is in the way now, but a file may still appear before the export writes; new
            // names then keep it from being overwritten.
            record.conflict = pk::services::ExportSettings::ConflictUnique;
            continue;
        }
        QStringList shown;
        for (int i = 0; i < std::min(int(existing.size()), kShownConflicts); ++i)
            shown << QDir::toNativeSeparators(existing.at(i));
        // Exactly 8 existing files are listed in full, without the dots.
        if (existing.size() > kShownConflicts)
            shown << QStringLiteral("...");
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("exportConflicts");
        spec.title = tr("Export");
        spec.text = countText(int(existing.size()), tr("1 file with the same name already exists in the destination."),
                              tr("%L1 files with the same name already exist in the destination."));
        spec.informativeText = shown.join(QLatin1Char('\n'));
        spec.buttons = {tr("Use New Names"), tr("Overwrite"), tr("Skip Those"), tr("Cancel")};
        // The default button is the answer that leaves the existing files alone, and Escape counts
        // as Cancel.
        spec.defaultButton = 0;
        spec.escapeButton = 3;
        spec.icon = 4;
        // The cases follow the order of spec.buttons, so the two have to change together. Cancel,
        // or a value outside the list, drops the whole export, including records already answered.
        switch (messageBox(spec)) {
        case 0: record.conflict = pk::services::ExportSettings::ConflictUnique; break;
        case 1: record.conflict = pk::services::ExportSettings::ConflictOverwrite; break;
        case 2: record.conflict = pk::services::ExportSettings::ConflictSkip; break;
        default: return false;
        }
    }

    // An empty list was refused at the top, so first() has a record to return.
    const pk::services::OpResult result =
        settings.size() == 1 ? service->start(ids, settings.first()) : service->startBatch(ids, settings);
    if (result.code == 0) {
        updateActionStates();
        return true;
    }
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("exportFailed");
    spec.title = tr("Export");
    spec.text = tr("The export could not be started.");
    spec.informativeText = result.message;
    spec.buttons = {tr("OK")};
    spec.icon = 2;
    messageBox(spec);
    return false;
}

void MainWindow::showCatalogSettings()
{
    if (!d->workspace) {
        showToast(tr("No catalog is open"));
        return;
    }
    if (runners().runCatalogSettings)
        runners().runCatalogSettings(this);
}

// Needs no open catalog, unlike the catalog settings, and does nothing when no runner is
// installed.
void MainWindow::showAbout()
{
    if (runners().runAbout)
        runners().runAbout(this);
}

} // namespace pk::ui
