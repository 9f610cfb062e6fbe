// The file-manager hand-off: the freedesktop interface first, the folder
// opened by the desktop's URL handler as the fallback.
#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace pk::platform {

namespace {

// A file manager started by the bus for this call takes a moment; one that
// hangs must not hold the window longer than this.
constexpr int kCallTimeoutMs = 5000;

// A launcher that finds no program for folders exits at once; one that is
// still running after this long runs the program that shows the folder (some
// launchers stay until it closes), so it counts as shown.
constexpr int kLauncherSettleMs = 5000;

QUrl folderUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

// The desktop's launcher for files and folders where one is on the search
// path. Qt starts the same program for QDesktopServices::openUrl, but detached,
// so its answer that nothing can open a folder is lost.
QString folderLauncher()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return {};
#endif
}

} // namespace

bool showItemsOnBus(const QDBusConnection &bus, const QString &path)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool showInFileManager(const QString &path)
{
    if (showItemsOnBus(QDBusConnection::sessionBus(), path))
        return true;
    return QDesktopServices::openUrl(folderUrl(path));
}

void showInFileManager(const QString &path, QObject *context, std::function<void(bool shown)> done)
{
    if (showItemsOnBus(QDBusConnection::sessionBus(), path)) {
        done(true);
        return;
    }
    const QString launcher = folderLauncher();
    if (launcher.isEmpty()) {
        done(QDesktopServices::openUrl(folderUrl(path)));
        return;
    }

    // The process is nobody's child: a launcher still running when the
    // window goes is left alone rather than killed with the file manager
    // it may have started. It deletes itself once it ends.
    auto *process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({folderUrl(path).toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto answer = [guard = QPointer<QObject>(context), done = std::move(done),
                   answered = std::make_shared<bool>(false)](bool shown) {
        if (*answered)
            return;
        *answered = true;
        if (guard)
            done(shown);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    QTimer::singleShot(kLauncherSettleMs, process, [answer] { answer(true); });
    process->start();
}

} // namespace pk::platform
