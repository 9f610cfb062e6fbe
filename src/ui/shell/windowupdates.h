// The window's side of updating: the checker and its automatic schedule, the
// status-bar indicator of an available update, the answer to a check the
// user asked for, and the download, digest check and hand-over of a package.
#pragma once

#include "update/updateinfo.h"

#include <QObject>
#include <QPointer>

class QPushButton;
class QStatusBar;

namespace pk::update {
class UpdateChecker;
class UpdateDownloader;
} // namespace pk::update

namespace pk::ui {

class MainWindow;

// The updates of one main window.
//
// GUI thread only. The window makes it at construction, before its status
// bar, and it lives as long as the window. The checker, the indicator, the
// downloader, the progress dialog and the installer it makes are children of
// the window, so they are found under it by object name; its own connections
// end with it. Every question and outcome is a message box through the
// window's messageBox, so an installed handler answers them. A failed
// automatic check only writes a log line; a failed check the user asked for,
// download or digest check is a warning box, and nothing is installed.
class WindowUpdates : public QObject
{
public:
    // Creates the checker on the feed of the window's "updateChannel"
    // preference, unless the environment fixes the feed for this run.
    explicit WindowUpdates(MainWindow &window);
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

    MainWindow &m_window;
    pk::update::UpdateChecker *m_checker = nullptr;
    QPushButton *m_indicator = nullptr;
    QPointer<pk::update::UpdateDownloader> m_downloader;
    bool m_automaticAllowed = false;
    bool m_manualCheckPending = false;
    // The last update a check announced; never cleared.
    pk::update::UpdateInfo m_pending;
};

} // namespace pk::ui
