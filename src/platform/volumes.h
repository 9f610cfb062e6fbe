// The mounted volumes a person could import photos from, and whether each
// is removable, from Linux's mount table and sysfs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pk::platform {

// One mounted file system as the system lists it.
struct MountedVolume
{
    QString rootPath;
    // The volume label; may be empty.
    QString name;
    QByteArray device;
    QByteArray fileSystemType;
    qint64 bytesTotal = 0;
    qint64 bytesAvailable = 0;
    bool removable = false;
};

// The mounted volumes that are valid and ready, in the order the system
// lists them, without pseudo and system mounts (isSystemMount). Reads the
// mount table on every call; never fails (an unreadable table gives none).
QList<MountedVolume> mountedVolumes();

// True for mounts that hold no photos of the user's: the pseudo and memory
// file systems (tmpfs, devtmpfs, proc, sysfs, squashfs, overlay and their
// kin) and mount points under /proc, /sys, /dev, /snap, /boot, and /run
// other than /run/media.
bool isSystemMount(const QString &rootPath, const QByteArray &fileSystemType);

// True for a mount point under /media, /run/media or /mnt (where desktops
// and people mount cards and sticks), or when the sysfs "removable" flag of
// the block device (of its whole disk, for a partition) is 1. sysfsRoot is
// where sysfs is mounted; tests hand in a fake tree.
bool isRemovableVolume(const QString &rootPath, const QByteArray &device,
                       const QString &sysfsRoot = QStringLiteral("/sys"));

} // namespace pk::platform
