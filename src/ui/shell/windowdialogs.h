// The main window's dialogs and prompts: the one entry point of every message
// box, modal dialog and external address with their replaceable handlers,
// the application dialogs, the reports of finished imports and exports, and
// every export path ending in one checked export run.
#pragma once

#include "ui/dialogs/prompts.h"
#include "ui/shell/apppreferences.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QDialog;
class QUrl;
class QWidget;

namespace pk::services {
class ExportSettings;
class Workspace;
struct ExportReport;
struct ImportReport;
} // namespace pk::services

namespace pk::ui {

class ShortcutRegistry;

// The dialogs of one main window.
//
// GUI thread only. The bottom of the window's parts: it is given the window
// (the parent of every dialog), the window's preferences (read when the
// preferences dialog opens) and the shortcut registry, and relies on no other
// part. The open catalog's part hands it the workspace with setWorkspace
// whenever that changes. What the rest of the window must do it asks for by
// signals: toastRequested, moduleRequested, preferencesApplied and
// exportStateChanged, each emitted synchronously at the point where the work
// needs it done. While a handler is installed, messageBox, execDialog and
// openExternalUrl hand their work to it and show nothing, so nothing modal
// blocks a test or a caller that installs them. The import, export, catalog
// settings and about dialogs run through the installed application dialog
// runners; without a runner they do nothing. An entry point that needs an open
// catalog shows a toast and does nothing without one.
class WindowDialogs : public QObject
{
    Q_OBJECT

public:
    using MessageBoxHandler = AskChoice;
    using DialogHandler = RunDialog;
    using UrlHandler = std::function<void(const QUrl &)>;

    WindowDialogs(QWidget &window, const AppPreferences &preferences, ShortcutRegistry &registry);
    ~WindowDialogs() override;

    // The open catalog's workspace, null when none is open.
    void setWorkspace(pk::services::Workspace *workspace);

    // The index of the button pressed (the escape button's when closed).
    int messageBox(const MessageBoxSpec &spec);
    // The dialog's result; QDialog::Rejected for a null dialog.
    int execDialog(QDialog *dialog);
    void openExternalUrl(const QUrl &url);
    void setMessageBoxHandler(MessageBoxHandler handler);
    void setDialogHandler(DialogHandler handler);
    void setUrlHandler(UrlHandler handler);

    // Imports what the import dialog picks (starting from those paths) and
    // asks for the library (moduleRequested "library"), then for the toast
    // counting the photos; a failure to start is a warning box.
    void showImportDialog(const QStringList &paths);
    void showExportDialog();
    // Each time the dialog applies, hands its preferences on
    // (preferencesApplied) and applies its catalog options to the open
    // catalog; a catalog option that cannot be stored is a toast.
    void showPreferences();
    void showCatalogSettings();
    void showShortcutEditor();
    void showAbout();
    // A toast with the counts; with failures, the report dialog listing
    // them. An export's report emits exportStateChanged first.
    void showExportReport(const pk::services::ExportReport &report);
    void showImportReport(const pk::services::ImportReport &report);

    // The selected photos; without any, also the toast asking for some.
    QList<qint64> photosToExport();
    // With the previous settings when there are some, else through the
    // export dialog (then false).
    bool exportWithPrevious();
    // With a stored preset: one that opens another program asks first, and
    // one without a folder takes the previous folder or asks for one. False
    // when the preset is unknown, the user declined or the run did not start.
    bool exportWithPreset(const QString &presetId);
    // Validates (invalid settings are a warning box), asks about existing
    // files per "ask" record and starts the export; true when it started,
    // and then exportStateChanged has been emitted.
    bool runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings);

Q_SIGNALS:
    void toastRequested(const QString &text);
    // The window is asked to switch to the module with that id.
    void moduleRequested(const QString &id);
    // The preferences dialog applied these preferences.
    void preferencesApplied(const pk::ui::AppPreferences &preferences);
    // An export started or reported back: what depends on the previous
    // export settings may have changed.
    void exportStateChanged();

private:
    QWidget &m_window;
    const AppPreferences &m_preferences;
    ShortcutRegistry &m_registry;
    pk::services::Workspace *m_workspace = nullptr;
    MessageBoxHandler m_messageBoxHandler;
    DialogHandler m_dialogHandler;
    UrlHandler m_urlHandler;
};

} // namespace pk::ui
