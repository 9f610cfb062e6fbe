// How the main window reaches the application dialogs (import, export,
// catalog settings, about), which live in a layer above the shell: that
// layer installs runners here, and the window asks them to run a dialog and
// hand back what an accepted dialog chose. Without runners the entry points
// give only the answers that need no dialog.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/exportsettings.h"
#include "services/importtypes.h"
#include "ui/dialogs/prompts.h"

#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

namespace pk::ui {

// The import dialog's form: it starts with the chosen source paths (none
// when empty) and answers with the ticked candidates and the options.
struct ImportChoice
{
    QStringList paths;
    QList<pk::services::ImportCandidate> candidates;
    pk::services::ImportOptions options;
};

// The export dialog's form: it starts with the photos and answers with one
// record per ticked preset.
struct ExportChoice
{
    pk::catalog::PhotoIds ids;
    QList<pk::services::ExportSettings> settings;
};

// Every runner is given the main window as its parent and works on that
// window's workspace.
struct AppDialogRunners
{
    AskForm<ImportChoice> runImport;
    AskForm<ExportChoice> runExport;
    // These two ask nothing: they show their dialog until it is closed.
    std::function<void(QWidget *window)> runCatalogSettings;
    std::function<void(QWidget *window)> runAbout;
};

// GUI thread only; replaces every runner at once.
void setAppDialogRunners(const AppDialogRunners &runners);
const AppDialogRunners &appDialogRunners();

} // namespace pk::ui
