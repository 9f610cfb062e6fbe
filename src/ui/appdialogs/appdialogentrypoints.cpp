// The application dialogs behind the main window's entry points.
#include "ui/appdialogs/appdialogentrypoints.h"

#include "ui/appdialogs/aboutdialog.h"
#include "ui/appdialogs/catalogsettingsdialog.h"
#include "ui/appdialogs/exportdialog.h"
#include "ui/appdialogs/importdialog.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/mainwindow.h"

namespace pk::ui {

// Fills an AppDialogRunners with four lambdas and hands it to setAppDialogRunners, which makes the
// dialogs reachable from the main window. Each lambda casts its parent to MainWindow, does nothing
// for any other parent, and runs a dialog from the stack through the window's execDialog. Import
// and export return the starting choice with the user's answers written into it, or nullopt when
// there is nothing to carry out.
void installAppDialogs()
{
    AppDialogRunners runners;
    runners.runImport = [](QWidget *parent, const ImportChoice &start) -> std::optional<ImportChoice> {
        auto *window = qobject_cast<MainWindow *>(parent);
        if (!window)
            return std::nullopt;
        ImportDialog dialog(window->workspace(), window);
        if (!start.paths.isEmpty())
            dialog.setChosenPaths(start.paths);
        // The catalog may have been closed while the dialog was open.
        if (window->execDialog(&dialog) != QDialog::Accepted || !window->workspace())
            return std::nullopt;
        // Starting from a copy keeps whatever the caller put in start; only the candidates and the
        // options are replaced.
        ImportChoice choice = start;
        choice.candidates = dialog.checkedCandidates();
        choice.options = dialog.importOptions();
        return choice;
    };
    runners.runExport = [](QWidget *parent, const ExportChoice &start) -> std::optional<ExportChoice> {
        auto *window = qobject_cast<MainWindow *>(parent);
        if (!window)
            return std::nullopt;
        ExportDialog dialog(window->workspace(), start.ids, window);
        // The workspace is asked for again after the dialog has closed, because its event loop may
        // have let the catalog go.
        if (window->execDialog(&dialog) != QDialog::Accepted || !window->workspace())
            return std::nullopt;
        ExportChoice choice = start;
        choice.settings = dialog.exportSettingsList();
        return choice;
    };
    runners.runCatalogSettings = [](QWidget *parent) {
        if (auto *window = qobject_cast<MainWindow *>(parent)) {
            CatalogSettingsDialog dialog(window->workspace(), window);
            window->execDialog(&dialog);
        }
    };
    runners.runAbout = [](QWidget *parent) {
        if (auto *window = qobject_cast<MainWindow *>(parent)) {
            AboutDialog dialog(window);
            window->execDialog(&dialog);
        }
    };
    setAppDialogRunners(runners);
}

} // namespace pk::ui
