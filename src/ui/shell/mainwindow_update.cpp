// The window side of updating: the feed and the automatic schedule, the
// outcome of a check (the status-bar indicator after an automatic check, a
// message after one the user asked for), the download with its progress
// dialog, the digest check and the hand-over of the verified package. Here
// the package is never run: it is shown in the file manager and the window
// stays open.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"
#include "ui/shell/messagebox.h"

#include "platform/updatepackage.h"
#include "update/updatechecker.h"
#include "update/updatedownloader.h"
#include "update/updateinstaller.h"
#include "ui/widgets/uihelpers.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

namespace pk::ui {

namespace {

// In milliseconds; the status bar clears the message by itself after this time, whether or not the
// check has ended.
constexpr int kCheckingMessageMs = 3000;

// Fills only the fields the updater uses and leaves the default and escape buttons as the spec
// sets them. The order of buttons matters, because messageBox answers with an index into this
// list.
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

// These must equal the values of QMessageBox::Icon, since execMessageBox casts the number straight
// to that enum.
constexpr int kInformation = 1;
constexpr int kWarning = 2;
constexpr int kQuestion = 4;

// The feed the channel preference names, unless the environment fixes the
// feed for this run.
void chooseFeed(pk::update::UpdateChecker *checker, const QString &channel, bool always)
{
    // With the variable set, neither startup nor a change of preferences touches the checker's
    // feed.
    if (!qEnvironmentVariableIsEmpty("PELKAMOR_UPDATE_FEED"))
        return;
    // Every channel text other than "beta" counts as stable. Without always, stable sets nothing
    // and the checker keeps the feed it started with; with always, the stable feed is set
    // explicitly, which is what brings a running window back from beta.
    const bool beta = channel == QLatin1String("beta");
    if (beta || always)
        checker->setFeed(pk::update::feedForChannel(beta ? pk::update::Channel::Beta : pk::update::Channel::Stable));
}

// Closes a progress dialog that has done its work. Closing a progress dialog
// emits its canceled signal, which would discard the download, so that
// connection goes first.
void finishProgress(QProgressDialog *dialog)
{
    if (!dialog)
        return;
    QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
    dialog->close();
    dialog->deleteLater();
}

} // namespace

// Both automatic and manual checks end in these three handlers. They tell the two apart by
// manualUpdateCheckPending, which checkForUpdatesNow sets and the first result to arrive clears.
void MainWindow::createUpdateChecker()
{
    auto *checker = new pk::update::UpdateChecker(this);
    d->updateChecker = checker;
    chooseFeed(checker, d->preferences.updateChannel, false);

    connect(checker, &pk::update::UpdateChecker::updateAvailable, this, [this](const pk::update::UpdateInfo &info) {
        // Stored before the branch, so a later click on the indicator can open the prompt again
        // without another check.
        d->pendingUpdate = info;
        if (d->manualUpdateCheckPending) {
            // Cleared before the prompt opens: the prompt is modal and still runs events, and a
            // result arriving meanwhile must not pass for the answer to a manual check.
            d->manualUpdateCheckPending = false;
            showUpdatePrompt(info);
            return;
        }
        const QString indicator = tr("Update available: %1").arg(info.version);
        // Only the visible text is escaped, so an ampersand is not read as a shortcut mark; the
        // accessible name below takes the plain string.
        d->updateIndicator->setText(escapeMnemonics(indicator));
        d->updateIndicator->setToolTip(
            tr("Orlenta %1 is available. Click to see what's new and update.").arg(info.version));
        d->updateIndicator->setAccessibleName(indicator);
        d->updateIndicator->show();
    });
    connect(checker, &pk::update::UpdateChecker::upToDate, this, [this] {
        if (!d->manualUpdateCheckPending)
            return;
        d->manualUpdateCheckPending = false;
        messageBox(box(QStringLiteral("updateUpToDate"), tr("Check for Updates"),
                       tr("You're up to date. Orlenta %1 is the latest version.")
                           .arg(QCoreApplication::applicationVersion()),
                       QString(), {tr("OK")}, kInformation));
    });
    connect(checker, &pk::update::UpdateChecker::updateCheckFailed, this, [this](const QString &error) {
        // A background failure goes to the log alone, so working offline does not interrupt the
        // user.
        if (!d->manualUpdateCheckPending) {
            qInfo("Background update check failed: %s", qUtf8Printable(error));
            return;
        }
        d->manualUpdateCheckPending = false;
        messageBox(box(QStringLiteral("updateCheckFailed"), tr("Check for Updates"),
                       tr("Couldn't contact the update server. Please try again later."), error, {tr("OK")},
                       kWarning));
    });
}

// Needs the checker, so createUpdateChecker must have run first.
void MainWindow::applyUpdatePreferences()
{
    chooseFeed(d->updateChecker, d->preferences.updateChannel, true);
    refreshUpdateSchedule();
}

void MainWindow::onUpdateIndicatorClicked()
{
    // An empty version means that no check has found an update yet.
    if (!d->pendingUpdate.version.isEmpty())
        showUpdatePrompt(d->pendingUpdate);
}

// Keeps a permission for this window, separate from the user's stored autoCheck setting;
// refreshUpdateSchedule passes both to makeSchedule.
void MainWindow::setAutomaticUpdateChecks(bool allowed)
{
    d->automaticUpdateChecksAllowed = allowed;
    refreshUpdateSchedule();
}

void MainWindow::refreshUpdateSchedule()
{
    // A missing key counts as true, so automatic checks are on until the user turns them off.
    const bool autoCheck = QSettings().value(QStringLiteral("updates/autoCheck"), true).toBool();
    const pk::update::UpdateSchedule wanted = pk::update::makeSchedule(d->automaticUpdateChecksAllowed, autoCheck);
    // A schedule that already runs keeps its timing.
    if (d->updateChecker->isScheduled() != wanted.enabled)
        d->updateChecker->setSchedule(wanted);
}

void MainWindow::checkForUpdatesNow()
{
    // Set before checkNow, because the result handlers read it; set afterwards, a result delivered
    // during the call would be treated as a background one.
    d->manualUpdateCheckPending = true;
    statusBar()->showMessage(tr("Checking for updates..."), kCheckingMessageMs);
    d->updateChecker->checkNow();
}

void MainWindow::showUpdatePrompt(const pk::update::UpdateInfo &info)
{
    // A mandatory update changes the wording only; the same two buttons are offered.
    const QString text = info.mandatory ? tr("Orlenta %1 is available. This update is required.").arg(info.version)
                                        : tr("Orlenta %1 is available.").arg(info.version);
    const int answer = messageBox(box(QStringLiteral("updatePrompt"), tr("Update Available"), text, info.notes,
                                      {tr("Download and Install"), tr("Later")}, kInformation));
    // Index 0 is "Download and Install". With any other answer the indicator is left as it is, so
    // the update stays within reach if it was showing.
    if (answer != 0)
        return;
    d->updateIndicator->hide();
    downloadAndInstallUpdate(info);
}

// Sets up one download with its own dialog and connects every outcome before starting it. Success
// leads through verify to offerUpdateInstall; failure and cancelling end here.
void MainWindow::downloadAndInstallUpdate(const pk::update::UpdateInfo &info)
{
    // Only one download is kept at a time. A downloader stays around after its work is done and is
    // replaced here, when the next one begins.
    if (d->downloader) {
        d->downloader->cancel();
        d->downloader->deleteLater();
    }
    auto *downloader = new pk::update::UpdateDownloader(this);
    d->downloader = downloader;

    // The dialog deletes itself through deleteLater, so the handlers hold a QPointer, which turns
    // null at that moment instead of dangling.
    QPointer<QProgressDialog> dialog =
        new QProgressDialog(tr("Downloading Orlenta %1...").arg(info.version), tr("Cancel"), 0, 100, this);
    dialog->setObjectName(QStringLiteral("updateDownload"));
    dialog->setWindowTitle(tr("Downloading Update"));
    dialog->setWindowModality(Qt::WindowModal);
    // Left on, these two would reset and hide the dialog as soon as the value reached 100, before
    // the outcome is known. finishProgress closes it instead.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shows the dialog without Qt's usual delay for short operations.
    dialog->setMinimumDuration(0);
    dialog->setValue(0);

    connect(dialog, &QProgressDialog::canceled, downloader, [downloader, dialog] {
        downloader->cancel();
        if (dialog)
            dialog->deleteLater();
    });
    connect(downloader, &pk::update::UpdateDownloader::downloadProgress, dialog,
            [dialog](qint64 received, qint64 total) {
                // An unknown or zero size would divide by zero below; the range 0 to 0 makes the
                // bar a busy indicator instead.
                if (total < 1) {
                    dialog->setRange(0, 0);
                    return;
                }
                dialog->setRange(0, 100);
                // Multiplying first keeps the fraction: 3 of 8 bytes gives 300 / 8 = 37, while 3 /
                // 8 * 100 would give 0.
                dialog->setValue(int(received * 100 / total));
            });
    connect(downloader, &pk::update::UpdateDownloader::downloadFailed, this, [this, dialog](const QString &error) {
        // The progress dialog goes first, so it does not stay open beside the message.
        finishProgress(dialog);
        messageBox(box(QStringLiteral("updateDownloadFailed"), tr("Update"), tr("The update could not be downloaded."),
                       error, {tr("OK")}, kWarning));
    });
    // info is captured by value, because the download ends long after this function and its
    // reference argument are gone.
    connect(downloader, &pk::update::UpdateDownloader::downloadComplete, this,
            [this, dialog, info, downloader](const QString &filePath) {
                finishProgress(dialog);
                // The digest is checked before anything is offered; on a mismatch the download is
                // cancelled and filePath is passed to nobody.
                if (!downloader->verify()) {
                    messageBox(box(QStringLiteral("updateVerificationFailed"), tr("Update"),
                                   tr("The downloaded update failed its integrity check and will not be installed."),
                                   QString(), {tr("OK")}, kWarning));
                    downloader->cancel();
                    return;
                }
                offerUpdateInstall(info, filePath);
            });
    // Started last, so no signal can come before its handler is connected.
    downloader->start(info);
}

void MainWindow::offerUpdateInstall(const pk::update::UpdateInfo &info, const QString &filePath)
{
    // This one constant chooses the text, the first button and whether the window closes, which
    // keeps the three in agreement.
    constexpr bool runsInstaller = pk::platform::kRunsUpdateInstaller;
    const QString informative =
        runsInstaller ? tr("Install it now? Orlenta will close so the installer can run.")
                      : tr("Orlenta does not install updates on this system. Install the package with your "
                           "system's package manager, then start Orlenta again.");
    const QStringList buttons = runsInstaller ? QStringList{tr("Install Now"), tr("Not Now")}
                                              : QStringList{tr("Show Package"), tr("Not Now")};
    const int answer =
        messageBox(box(QStringLiteral("updateInstall"), tr("Install Update"),
                       tr("Orlenta %1 has been downloaded and verified.").arg(info.version), informative, buttons,
                       kQuestion));
    if (answer != 0)
        return;
    // Where the system's installer runs, the program must be out of its way.
    if (runsInstaller && !close())
        return;

    auto *installer = new pk::update::UpdateInstaller(this);
    // Connected before install, so a failure reported during that call still reaches the user. The
    // advice to start again is added only where the window has just been closed.
    connect(installer, &pk::update::UpdateInstaller::launchFailed, this, [this, runsInstaller](const QString &reason) {
        const QString informative =
            runsInstaller ? reason + QStringLiteral("\n\n") + tr("Start Orlenta again to keep working.") : reason;
        messageBox(box(QStringLiteral("updateInstallFailed"), tr("Update"), tr("The installer could not be started."),
                       informative, {tr("OK")}, kWarning));
    });
    // The expected digest goes along with the path, so the installer has what it needs to check
    // the file itself.
    installer->install(filePath, info.sha256, true);
    installer->deleteLater();
}

} // namespace pk::ui
