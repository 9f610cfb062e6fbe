// Damage injected into a verified copy, deterministically: the kernel holds
// the copy's read-back open (a fanotify permission event on the destination
// folder) until a listener thread has overwritten one byte in the middle of
// the finished ".pkpart" file. Needs CAP_SYS_ADMIN; active() says whether
// the listener could be set up.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pk::test {

// Answers every open in one folder; the first open of a ".pkpart" file that
// already has its full size gets one byte in its middle flipped before the
// open is allowed to proceed.
class MiddleCorrupter
{
public:
    MiddleCorrupter(const QString &folder, qint64 fullSize)
        : m_fullSize(fullSize)
    {
        m_fd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDWR | O_LARGEFILE);
        if (m_fd < 0)
            return;
        if (pipe(m_stop) != 0
            || fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                             QFile::encodeName(folder).constData())
                   != 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        m_thread = std::thread([this] { listen(); });
    }

    ~MiddleCorrupter()
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = write(m_stop[1], &byte, 1);
            m_thread.join();
        }
        if (m_fd >= 0)
            close(m_fd); // allows anything still waiting
        for (int end : m_stop) {
            if (end >= 0)
                close(end);
        }
    }

    MiddleCorrupter(const MiddleCorrupter &) = delete;
    MiddleCorrupter &operator=(const MiddleCorrupter &) = delete;

    bool active() const { return m_fd >= 0; }
    bool corrupted() const { return m_corrupted.load(); }

private:
    void listen()
    {
        alignas(fanotify_event_metadata) char buffer[8192];
        for (;;) {
            pollfd polled[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(polled, 2, -1) < 0 || (polled[1].revents & POLLIN))
                return;
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            ssize_t left = length;
            for (auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer); FAN_EVENT_OK(event, left);
                 event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                if (event->mask & FAN_OPEN_PERM)
                    inspect(event->fd);
                const fanotify_response response{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t answered = write(m_fd, &response, sizeof response);
                close(event->fd);
            }
        }
    }

    void inspect(int fd)
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            return;
        target[n] = 0;
        struct stat info;
        if (!QByteArray(target).endsWith(".pkpart") || fstat(fd, &info) != 0 || info.st_size != m_fullSize
            || m_corrupted.load())
            return;
        const off_t middle = off_t(m_fullSize / 2);
        char byte = 0;
        if (pread(fd, &byte, 1, middle) != 1)
            return;
        byte = char(byte ^ 0x5a);
        if (pwrite(fd, &byte, 1, middle) == 1 && fsync(fd) == 0)
            m_corrupted.store(true);
    }

    qint64 m_fullSize = 0;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_corrupted{false};
    std::thread m_thread;
};

} // namespace pk::test
