// The X display of the real-window tests: an Xvfb server on a free display
// number and the openbox window manager on it, started before the
// application object connects and stopped when the process ends. Both are
// children that the kernel ends with this process, so a crash or an abort
// leaves neither behind.
#include "xsession.h"

#include "windowtestenv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pk::test {

namespace {

pid_t g_server = 0;
pid_t g_manager = 0;
QByteArray g_display;

// Starts a child that dies with this process; keepFd stays open across exec.
pid_t spawn(const QList<QByteArray> &arguments, int keepFd = -1)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd)
            close(fd);
    }
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
}

void stopSession()
{
    stop(g_manager);
    stop(g_server);
}

// The line Xvfb writes to the -displayfd pipe once it accepts clients.
QByteArray readDisplayNumber(int fd, int timeoutMs)
{
    QByteArray number;
    pollfd watch{fd, POLLIN, 0};
    while (!number.endsWith('\n')) {
        if (poll(&watch, 1, timeoutMs) <= 0)
            return {};
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return {};
        number.append(c);
    }
    return number.trimmed();
}

} // namespace

QByteArray xDisplay()
{
    return g_display;
}

void startXSession()
{
    if (!g_display.isEmpty())
        return;
    prepareWindowTestEnvironment();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        qFatal("real-window tests: no pipe");
    g_server = spawn({"Xvfb", "-displayfd", QByteArray::number(pipeFds[1]), "-screen", "0", "1920x1080x24",
                      "-nolisten", "tcp", "-noreset"},
                     pipeFds[1]);
    close(pipeFds[1]);
    const QByteArray number = readDisplayNumber(pipeFds[0], 30000);
    close(pipeFds[0]);
    if (number.isEmpty()) {
        stopSession();
        qFatal("real-window tests: Xvfb did not start (is the xvfb package installed?)");
    }
    std::atexit(stopSession);
    g_display = ':' + number;
    qputenv("DISPLAY", g_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop session: the window program must find no file manager and
    // no portal, as on a bare X display.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    // openbox runs its start-up command once it manages the screen; the
    // marker file it writes says so.
    const QString marker = windowTestRoot() + QStringLiteral("/openbox-ready");
    QFile::remove(marker);
    g_manager = spawn({"openbox", "--sm-disable", "--startup", "touch " + QFile::encodeName(marker)});
    for (int waited = 0; !QFile::exists(marker); waited += 20) {
        int status = 0;
        if (waited > 30000 || waitpid(g_manager, &status, WNOHANG) == g_manager) {
            stopSession();
            qFatal("real-window tests: openbox did not start (is the openbox package installed?)");
        }
        const timespec step{0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

} // namespace pk::test
