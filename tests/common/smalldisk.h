// A small file system of its own for tests of full disks: a tmpfs mounted
// over a folder while the object lives. Mounting needs the right to (root);
// where it is refused, mounted() is false and the test skips.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace pk::test {

class SmallDisk
{
public:
    // size as tmpfs takes it ("256k").
    SmallDisk(const QString &folder, const char *size)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

    // Takes every free byte with a file named ".filler", so that the next
    // write of any file fails with "No space left on device" (new, empty
    // files can still be made). True when the disk is full.
    bool fill() const
    {
        const QByteArray name = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (;;) {
            const ssize_t put = ::write(fd, block.constData(), size_t(block.size()));
            if (put > 0)
                continue;
            // Space for a last partial block may remain; a one-byte write
            // then fails only once nothing is left.
            if (put < 0 && errno == ENOSPC) {
                full = ::write(fd, block.constData(), 1) < 0 && errno == ENOSPC;
                if (!full)
                    continue;
            }
            break;
        }
        ::close(fd);
        return full;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace pk::test
