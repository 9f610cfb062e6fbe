// The window's side of updating. Here the package is never run where the
// system's package manager installs updates: it is shown in the file manager
// and the window stays open.
#include "ui/shell/windowupdates.h"

#include "ui/shell/apppreferences.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowtext.h"

#include "platform/updatepackage.h"
#include "update/updatechecker.h"
#include "update/updatedownloader.h"
#include "update/updateinstaller.h"
#include "ui/widgets/uihelpers.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

namespace pk::ui {

namespace {

// Turns the update checker's three outcomes into message boxes or a status-bar button, and carries
// an accepted update through download, digest check and installation. One flag,
// m_manualCheckPending, decides how an outcome is told: checkForUpdatesNow raises it, and the
// first outcome to arrive lowers it and gets a box, while other outcomes stay quiet. m_pending
// holds the update a check announced, so that a later click on the button can open the prompt
// again. From the prompt on, a step starts the next one only when the answer is button 0.
// addIndicator has to run before an automatic check finds an update, or that find is stored
// without being shown.
constexpr int kCheckingMessageMs = 3000;

// The order of the buttons carries meaning: callers compare the answer of messageBox with 0, so
// the button that goes ahead must stand first in the list.
MessageBoxSpec box(const QString &objectName, const QString &title, const QString &text, const QString &informative,
                   const QStringList &buttons, int icon)
{
    MessageBoxSpec spec;
    spec.objectName = objectName;
    spec.title = title;
    spec.text = text;
    spec.informativeText = informative;
    spec.buttons = buttons;
    spec.icon = icon;
    return spec;
}

// These numbers equal the Information, Warning and Question values of QMessageBox::Icon; the spec
// carries the icon as a plain int.
constexpr int kInformation = 1;
constexpr int kWarning = 2;
constexpr int kQuestion = 4;

// The feed the channel preference names, unless the environment fixes the
// feed for this run.
void chooseFeed(pk::update::UpdateChecker *checker, const QString &channel, bool always)
{
    // Unset and empty count the same here. With any other value the checker keeps the feed it was
    // made with, even when the channel preference changes later.
    if (!qEnvironmentVariableIsEmpty("PELKAMOR_UPDATE_FEED"))
        return;
    // Only the exact lower-case word selects beta; an empty or unknown channel falls back to
    // stable.
    const bool beta = channel == QLatin1String("beta");
    // At construction "always" is false, so a stable channel leaves the checker's initial feed
    // alone. applyPreferences passes true, because going back from beta to stable has to replace
    // the beta feed explicitly.
    if (beta || always)
        checker->setFeed(pk::update::feedForChannel(beta ? pk::update::Channel::Beta : pk::update::Channel::Stable));
}

// Closes a progress dialog that has done its work. Closing a progress dialog
// emits its canceled signal, which would discard the download, so that
// connection goes first.
void finishProgress(QProgressDialog *dialog)
{
    // Callers pass a QPointer, which has become null if the dialog was already destroyed, for
    // example after a cancel.
    if (!dialog)
        return;
    QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
    dialog->close();
    dialog->deleteLater();
}

} // namespace

WindowUpdates::WindowUpdates(QMainWindow &window, const AppPreferences &preferences, WindowDialogs &dialogs)
    : m_window(window)
    , m_preferences(preferences)
    , m_dialogs(dialogs)
{
    m_checker = new pk::update::UpdateChecker(&window);
    chooseFeed(m_checker, preferences.updateChannel, false);

    connect(m_checker, &pk::update::UpdateChecker::updateAvailable, this, [this](const pk::update::UpdateInfo &info) {
        // Stored before the branch, so the update can still be reached from the indicator when a
        // manual prompt is answered with Later.
        m_pending = info;
        if (m_manualCheckPending) {
            // Lowered before the prompt opens, so an outcome that arrives while the box waits for
            // its answer is not taken for a second manual one.
            m_manualCheckPending = false;
            showUpdatePrompt(info);
            return;
        }
        if (!m_indicator)
            return;
        const QString indicator = WindowText::tr("Update available: %1").arg(info.version);
        // A push button reads "&" as a shortcut mark, so its text goes through escapeMnemonics,
        // while the accessible name takes the plain wording.
        m_indicator->setText(escapeMnemonics(indicator));
        m_indicator->setToolTip(
            WindowText::tr("Orlenta %1 is available. Click to see what's new and update.").arg(info.version));
        m_indicator->setAccessibleName(indicator);
        m_indicator->show();
    });
    connect(m_checker, &pk::update::UpdateChecker::upToDate, this, [this] {
        if (!m_manualCheckPending)
            return;
        m_manualCheckPending = false;
        m_dialogs.messageBox(box(QStringLiteral("updateUpToDate"), WindowText::tr("Check for Updates"),
                                 WindowText::tr("You're up to date. Orlenta %1 is the latest version.")
                                     .arg(QCoreApplication::applicationVersion()),
                                 QString(), {WindowText::tr("OK")}, kInformation));
    });
    connect(m_checker, &pk::update::UpdateChecker::updateCheckFailed, this, [this](const QString &error) {
        if (!m_manualCheckPending) {
            qInfo("Background update check failed: %s", qUtf8Printable(error));
            return;
        }
        m_manualCheckPending = false;
        m_dialogs.messageBox(box(QStringLiteral("updateCheckFailed"), WindowText::tr("Check for Updates"),
                                 WindowText::tr("Couldn't contact the update server. Please try again later."),
                                 error, {WindowText::tr("OK")}, kWarning));
    });
}

WindowUpdates::~WindowUpdates() = default;

void WindowUpdates::addIndicator(QStatusBar *bar)
{
    m_indicator = new QPushButton(bar);
    m_indicator->setObjectName(QStringLiteral("updateIndicator"));
    m_indicator->setFlat(true);
    m_indicator->setCursor(Qt::PointingHandCursor);
    // Hidden explicitly before it joins the bar: a child that was not hidden this way would appear
    // together with its parent. As a permanent widget it is not covered by temporary messages such
    // as the one checkForUpdatesNow shows.
    m_indicator->hide();
    bar->addPermanentWidget(m_indicator);
    connect(m_indicator, &QPushButton::clicked, this, [this] {
        // An empty version means that no check has announced an update yet, so there is nothing to
        // prompt for.
        if (!m_pending.version.isEmpty())
            showUpdatePrompt(m_pending);
    });
}

void WindowUpdates::applyPreferences()
{
    // The feed comes first, so that a schedule started by the refresh already works with the new
    // channel.
    chooseFeed(m_checker, m_preferences.updateChannel, true);
    refreshUpdateSchedule();
}

void WindowUpdates::setAutomaticUpdateChecks(bool allowed)
{
    m_automaticAllowed = allowed;
    refreshUpdateSchedule();
}

void WindowUpdates::refreshUpdateSchedule()
{
    // A missing key counts as on, so automatic checks are wanted until the user turns them off;
    // m_automaticAllowed, false at first, still has its say.
    const bool autoCheck = QSettings().value(QStringLiteral("updates/autoCheck"), true).toBool();
    const pk::update::UpdateSchedule wanted = pk::update::makeSchedule(m_automaticAllowed, autoCheck);
    // A schedule that already runs keeps its timing.
    if (m_checker->isScheduled() != wanted.enabled)
        m_checker->setSchedule(wanted);
}

void WindowUpdates::checkForUpdatesNow()
{
    // Raised before checkNow, so an outcome delivered during that call is already shown as a
    // manual one. The flag is not tied to a particular check: the next outcome of any check
    // answers the user.
    m_manualCheckPending = true;
    m_window.statusBar()->showMessage(WindowText::tr("Checking for updates..."), kCheckingMessageMs);
    m_checker->checkNow();
}

void WindowUpdates::showUpdatePrompt(const pk::update::UpdateInfo &info)
{
    // A mandatory update changes only this sentence; the Later button is offered all the same.
    const QString text = info.mandatory
                             ? WindowText::tr("Orlenta %1 is available. This update is required.").arg(info.version)
                             : WindowText::tr("Orlenta %1 is available.").arg(info.version);
    const int answer =
        m_dialogs.messageBox(box(QStringLiteral("updatePrompt"), WindowText::tr("Update Available"), text, info.notes,
                                 {WindowText::tr("Download and Install"), WindowText::tr("Later")}, kInformation));
    if (answer != 0)
        return;
    if (m_indicator)
        m_indicator->hide();
    downloadAndInstallUpdate(info);
}

void WindowUpdates::downloadAndInstallUpdate(const pk::update::UpdateInfo &info)
{
    // A downloader is not deleted when it finishes or fails. It stays a child of the window until
    // the next download replaces it here, and the QPointer is null if it went away earlier.
    if (m_downloader) {
        m_downloader->cancel();
        m_downloader->deleteLater();
    }
    auto *downloader = new pk::update::UpdateDownloader(&m_window);
    m_downloader = downloader;

    QPointer<QProgressDialog> dialog =
        new QProgressDialog(WindowText::tr("Downloading Orlenta %1...").arg(info.version), WindowText::tr("Cancel"),
                            0, 100, &m_window);
    dialog->setObjectName(QStringLiteral("updateDownload"));
    dialog->setWindowTitle(WindowText::tr("Downloading Update"));
    dialog->setWindowModality(Qt::WindowModal);
    // By default the dialog resets and hides itself on reaching its maximum. With both switched
    // off it stays up at 100 until finishProgress closes it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // With no minimum duration the dialog appears as soon as a value is set, so the setValue(0)
    // below brings it up before the first bytes arrive.
    dialog->setMinimumDuration(0);
    dialog->setValue(0);

    connect(dialog, &QProgressDialog::canceled, downloader, [downloader, dialog] {
        downloader->cancel();
        if (dialog)
            dialog->deleteLater();
    });
    connect(downloader, &pk::update::UpdateDownloader::downloadProgress, dialog,
            [dialog](qint64 received, qint64 total) {
                // A total below 1 means the size is not known. The range 0 to 0 turns the bar into
                // a busy indicator, and the normal range is set again once a total arrives.
                if (total < 1) {
                    dialog->setRange(0, 0);
                    return;
                }
                dialog->setRange(0, 100);
                // Multiplying first keeps the fraction: 1,500,000 of 6,000,000 bytes gives
                // 150,000,000 / 6,000,000 = 25, where dividing first would give 0. On a modal
                // dialog setValue also processes events, so nothing that uses the dialog follows
                // it.
                dialog->setValue(int(received * 100 / total));
            });
    connect(downloader, &pk::update::UpdateDownloader::downloadFailed, this, [this, dialog](const QString &error) {
        // The progress dialog is closed before the warning opens, so two modal windows do not
        // compete.
        finishProgress(dialog);
        m_dialogs.messageBox(box(QStringLiteral("updateDownloadFailed"), WindowText::tr("Update"),
                                 WindowText::tr("The update could not be downloaded."), error, {WindowText::tr("OK")},
                                 kWarning));
    });
    connect(downloader, &pk::update::UpdateDownloader::downloadComplete, this,
            [this, dialog, info, downloader](const QString &filePath) {
                finishProgress(dialog);
                if (!downloader->verify()) {
                    m_dialogs.messageBox(box(
                        QStringLiteral("updateVerificationFailed"), WindowText::tr("Update"),
                        WindowText::tr("The downloaded update failed its integrity check and will not be installed."),
                        QString(), {WindowText::tr("OK")}, kWarning));
                    downloader->cancel();
                    return;
                }
                offerUpdateInstall(info, filePath);
            });
    downloader->start(info);
}

void WindowUpdates::offerUpdateInstall(const pk::update::UpdateInfo &info, const QString &filePath)
{
    constexpr bool runsInstaller = pk::platform::kRunsUpdateInstaller;
    const QString informative =
        runsInstaller ? WindowText::tr("Install it now? Orlenta will close so the installer can run.")
                      : WindowText::tr("Orlenta does not install updates on this system. Install the package with "
                                       "your system's package manager, then start Orlenta again.");
    // Both systems put the button that goes ahead at index 0, so one test of the answer serves
    // both.
    const QStringList buttons = runsInstaller
                                    ? QStringList{WindowText::tr("Install Now"), WindowText::tr("Not Now")}
                                    : QStringList{WindowText::tr("Show Package"), WindowText::tr("Not Now")};
    const int answer = m_dialogs.messageBox(
        box(QStringLiteral("updateInstall"), WindowText::tr("Install Update"),
            WindowText::tr("Orlenta %1 has been downloaded and verified.").arg(info.version), informative, buttons,
            kQuestion));
    if (answer != 0)
        return;
    // Where the system's installer runs, the program must be out of its way.
    if (runsInstaller && !m_window.close())
        return;

    auto *installer = new pk::update::UpdateInstaller(&m_window);
    // Connected before install, so a failure reported during that call is heard. The installer is
    // handed to deleteLater right after install returns and does not outlive the event loop's next
    // turn, so a later failure would not reach this box.
    connect(installer, &pk::update::UpdateInstaller::launchFailed, this, [this, runsInstaller](const QString &reason) {
        const QString informative =
            runsInstaller ? reason + QStringLiteral("\n\n") + WindowText::tr("Start Orlenta again to keep working.")
                          : reason;
        m_dialogs.messageBox(box(QStringLiteral("updateInstallFailed"), WindowText::tr("Update"),
                                 WindowText::tr("The installer could not be started."), informative,
                                 {WindowText::tr("OK")}, kWarning));
    });
    installer->install(filePath, info.sha256, true);
    installer->deleteLater();
}

} // namespace pk::ui
