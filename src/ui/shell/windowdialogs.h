// The main window's dialogs and prompts: the one entry point of every message
// box, modal dialog and external address with their replaceable handlers,
// the application dialogs, the reports of finished imports and exports, and
// every export path ending in one checked export run.
#pragma once

#include "ui/shell/mainwindow.h"

#include <QObject>

namespace pk::ui {

// The dialogs of one main window.
//
// GUI thread only. The window makes it at construction and it lives as long
// as the window; every dialog has the window as parent. While a handler is
// installed, messageBox, execDialog and openExternalUrl hand their work to
// it and show nothing, so nothing modal blocks a test or a caller that
// installs them. The import, export, catalog settings and about dialogs run
// through the installed application dialog runners; without a runner they
// do nothing. An entry point that needs an open catalog shows a toast and
// does nothing without one.
class WindowDialogs : public QObject
{
public:
    explicit WindowDialogs(MainWindow &window);
    ~WindowDialogs() override;

    // The index of the button pressed (the escape button's when closed).
    int messageBox(const MessageBoxSpec &spec);
    // The dialog's result; QDialog::Rejected for a null dialog.
    int execDialog(QDialog *dialog);
    void openExternalUrl(const QUrl &url);
    void setMessageBoxHandler(MainWindow::MessageBoxHandler handler);
    void setDialogHandler(MainWindow::DialogHandler handler);
    void setUrlHandler(MainWindow::UrlHandler handler);

    // Imports what the import dialog picks (starting from those paths) and
    // switches to the library; a failure to start is a warning box.
    void showImportDialog(const QStringList &paths);
    void showExportDialog();
    // Applies the dialog's preferences and catalog options each time it
    // applies them; a catalog option that cannot be stored is a toast.
    void showPreferences();
    void showCatalogSettings();
    void showShortcutEditor();
    void showAbout();
    // A toast with the counts; with failures, the report dialog listing
    // them.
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
    // files per "ask" record and starts the export; true when it started.
    bool runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings);

private:
    MainWindow &m_window;
    MainWindow::MessageBoxHandler m_messageBoxHandler;
    MainWindow::DialogHandler m_dialogHandler;
    MainWindow::UrlHandler m_urlHandler;
};

} // namespace pk::ui
