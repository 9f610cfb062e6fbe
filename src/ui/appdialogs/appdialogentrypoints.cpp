// The application dialogs behind the main window's entry points.
#include "ui/appdialogs/appdialogentrypoints.h"

#include "ui/appdialogs/aboutdialog.h"
#include "ui/appdialogs/catalogsettingsdialog.h"
#include "ui/appdialogs/exportdialog.h"
#include "ui/appdialogs/importdialog.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/mainwindow.h"

namespace pk::ui {

void installAppDialogs()
{
    AppDialogRunners runners;
    runners.runImport = [](MainWindow &window, const QStringList &paths,
                           QList<pk::services::ImportCandidate> *candidates, pk::services::ImportOptions *options) {
        ImportDialog dialog(window.workspace(), &window);
        if (!paths.isEmpty())
            dialog.setChosenPaths(paths);
        // The catalog may have been closed while the dialog was open.
        if (window.execDialog(&dialog) != QDialog::Accepted || !window.workspace())
            return false;
        *candidates = dialog.checkedCandidates();
        *options = dialog.importOptions();
        return true;
    };
    runners.runExport = [](MainWindow &window, const pk::catalog::PhotoIds &ids,
                           QList<pk::services::ExportSettings> *settings) {
        ExportDialog dialog(window.workspace(), ids, &window);
        if (window.execDialog(&dialog) != QDialog::Accepted || !window.workspace())
            return false;
        *settings = dialog.exportSettingsList();
        return true;
    };
    runners.runCatalogSettings = [](MainWindow &window) {
        CatalogSettingsDialog dialog(window.workspace(), &window);
        window.execDialog(&dialog);
    };
    runners.runAbout = [](MainWindow &window) {
        AboutDialog dialog(&window);
        window.execDialog(&dialog);
    };
    setAppDialogRunners(runners);
}

} // namespace pk::ui
