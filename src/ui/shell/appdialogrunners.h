// How the main window reaches the application dialogs (import, export,
// catalog settings, about), which live in a layer above the shell: that
// layer installs runners here, and the window asks them to run a dialog and
// hand back what an accepted dialog chose. Without runners the entry points
// give only the answers that need no dialog.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/exportsettings.h"
#include "services/importtypes.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace pk::ui {

class MainWindow;

struct AppDialogRunners
{
    // Runs the import dialog for the window's workspace with paths as the
    // chosen source (none when empty). True when it was accepted; then the
    // ticked candidates and the options are filled in.
    std::function<bool(MainWindow &window, const QStringList &paths, QList<pk::services::ImportCandidate> *candidates,
                       pk::services::ImportOptions *options)>
        runImport;
    // Runs the export dialog for the window's workspace and the photos. True
    // when it was accepted; then settings holds one record per ticked preset.
    std::function<bool(MainWindow &window, const pk::catalog::PhotoIds &ids,
                       QList<pk::services::ExportSettings> *settings)>
        runExport;
    std::function<void(MainWindow &window)> runCatalogSettings;
    std::function<void(MainWindow &window)> runAbout;
};

// GUI thread only; replaces every runner at once.
void setAppDialogRunners(const AppDialogRunners &runners);
const AppDialogRunners &appDialogRunners();

} // namespace pk::ui
