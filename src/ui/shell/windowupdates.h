// The window's side of updating: the checker and its automatic schedule, the
// status-bar indicator of an available update, the answer to a check the
// user asked for, and the download, digest check and hand-over of a package.
#pragma once

#include "update/updateinfo.h"

#include <QObject>
#include <QPointer>

class QMainWindow;
class QPushButton;
class QStatusBar;

namespace pk::update {
class UpdateChecker;
class UpdateDownloader;
} // namespace pk::update

namespace pk::ui {

struct AppPreferences;
class WindowDialogs;

// The updates of one main window.
//
// GUI thread only. It stands on the dialogs' part: it is given the window
// (whose status bar shows its messages and which it closes for an installer
// that needs the program gone), the window's preferences (their update
// channel) and the dialogs. The window makes it at construction, before its
// status bar, and it lives as long as the window. The checker, the indicator,
// the downloader, the progress dialog and the installer it makes are children
// of the window, so they are found under it by object name; its own
// connections end with it. Every question and outcome is a message box through
// the dialogs' messageBox, so an installed handler answers them. It signals
// nothing: no other part follows it. A failed automatic check only writes a
// log line; a failed check the user asked for, download or digest check is a
// warning box, and nothing is installed.
class WindowUpdates : public QObject
{
public:
    // Creates the checker on the feed of the "updateChannel" preference,
    // unless the environment fixes the feed for this run.
    WindowUpdates(QMainWindow &window, const AppPreferences &preferences, WindowDialogs &dialogs);
    ~WindowUpdates() override;

    // Adds the hidden indicator "updateIndicator" to the bar; clicking it
    // shows the prompt for the last update a check announced.
    void addIndicator(QStatusBar *bar);

    // Allows (or forbids) the automatic schedule and refreshes it.
    void setAutomaticUpdateChecks(bool allowed);
    // Follows "updates/autoCheck"; a schedule that already runs keeps its
    // timing.
    void refreshUpdateSchedule();
    // Follows changed preferences: the feed of the channel, then the schedule.
    void applyPreferences();
    // A check whose outcome is always shown, up to date or failed included.
    void checkForUpdatesNow();
    // Asks whether to download the update; on yes hides the indicator and
    // downloads it.
    void showUpdatePrompt(const pk::update::UpdateInfo &info);
    // Downloads with a progress dialog (a running download is dropped
    // first), checks the digest and offers the package.
    void downloadAndInstallUpdate(const pk::update::UpdateInfo &info);

private:
    void offerUpdateInstall(const pk::update::UpdateInfo &info, const QString &filePath);

    QMainWindow &m_window;
    const AppPreferences &m_preferences;
    WindowDialogs &m_dialogs;
    pk::update::UpdateChecker *m_checker = nullptr;
    QPushButton *m_indicator = nullptr;
    QPointer<pk::update::UpdateDownloader> m_downloader;
    bool m_automaticAllowed = false;
    bool m_manualCheckPending = false;
    // The last update a check announced; never cleared.
    pk::update::UpdateInfo m_pending;
};

} // namespace pk::ui
