// Helpers of the catalog tests that need a second process or a folder this
// process cannot write: a forked child that runs one catalog task on
// command, and a folder made read-only for the rest of the test.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pk::test {

// A forked child process that waits for commands. Fork it before this
// process opens the catalog the child will use: SQLite keeps per-file state
// for a whole process, which a child must not inherit for a file it opens.
// The child answers each command with one byte from its task and leaves with
// _exit, so none of the parent's objects are destroyed twice.
class ChildProcess
{
public:
    // task(command) runs in the child for each command byte and returns the
    // byte to answer; a task may also end the child itself.
    explicit ChildProcess(std::function<char(char)> task)
    {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            char command = 0;
            while (::read(toChild[0], &command, 1) == 1) {
                const char answer = task(command);
                if (::write(toParent[1], &answer, 1) != 1)
                    break;
            }
            // The parent went away without a command to close: end as a
            // crash would, without tidying up.
            ::_exit(3);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_commands = toChild[1];
        m_answers = toParent[0];
    }
    ~ChildProcess()
    {
        kill();
        if (m_commands >= 0)
            ::close(m_commands);
        if (m_answers >= 0)
            ::close(m_answers);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }

    // Sends a command and returns the child's answer; 0 when the child did
    // not answer within a minute or has ended.
    char send(char command)
    {
        if (m_pid <= 0 || ::write(m_commands, &command, 1) != 1)
            return 0;
        pollfd readable{m_answers, POLLIN, 0};
        if (::poll(&readable, 1, 60000) != 1)
            return 0;
        char answer = 0;
        return ::read(m_answers, &answer, 1) == 1 ? answer : 0;
    }

    // Waits for the child to end; its wait status, or -1.
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        const pid_t ended = ::waitpid(static_cast<pid_t>(m_pid), &status, 0);
        m_pid = 0;
        return ended > 0 ? status : -1;
    }

    // Ends the child as a crash would (SIGKILL) and reaps it.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        wait();
    }

private:
    qint64 m_pid = -1;
    int m_commands = -1;
    int m_answers = -1;
};

// Makes a folder read-only for this process until destroyed. An ordinary
// user loses write permission on it; the superuser, whom permissions do not
// stop, gets a read-only bind mount of it in a mount namespace of this
// process's own (so nothing outside the test sees it). When neither works,
// reason says why and the folder stays as it was.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        const QByteArray name = QFile::encodeName(folder);
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(name.constData(), 0555) == 0;
            if (!m_chmodded)
                m_reason = QStringLiteral("the folder's permissions could not be changed");
        } else if (!privateMounts()) {
            m_reason = QStringLiteral("running as root, and no mount namespace of its own could "
                                      "be made (unshare needs CAP_SYS_ADMIN)");
        } else if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_reason = QStringLiteral("running as root, and the folder could not be bind-mounted");
        } else {
            m_mounted = true;
            if (::mount(nullptr, name.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                        nullptr)
                != 0)
                m_reason = QStringLiteral("running as root, and the bind mount could not be made "
                                          "read-only");
        }
        // Only a folder that really refuses a new file counts.
        if (m_reason.isEmpty()) {
            QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                m_reason = QStringLiteral("the folder still accepts new files");
            }
        }
    }
    ~ReadOnlyFolder()
    {
        const QByteArray name = QFile::encodeName(m_folder);
        if (m_mounted)
            ::umount2(name.constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(name.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Empty when the folder is read-only now.
    QString reason() const { return m_reason; }

private:
    // A mount namespace for this thread, with mounts that do not propagate
    // back to the system's; made once.
    static bool privateMounts()
    {
        static const bool made = ::unshare(CLONE_NEWNS) == 0
                                 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return made;
    }

    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
    bool m_chmodded = false;
};

} // namespace pk::test
