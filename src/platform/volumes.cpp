// Volumes from QStorageInfo (which reads /proc/self/mountinfo), with the
// system mounts left out and removable media recognised by where they are
// mounted or by the kernel's removable flag. Camera cards in an internal
// reader report 0 in sysfs but are mounted under /media, so both rules are
// needed.
#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace pk::platform {

namespace {

// path is prefix itself or lies below it.
bool isUnder(const QString &path, const QString &prefix)
{
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

} // namespace

bool isSystemMount(const QString &rootPath, const QByteArray &fileSystemType)
{
    static const QByteArray pseudo[] = {
        "tmpfs",   "devtmpfs", "ramfs",     "proc",       "sysfs",  "squashfs", "overlay",
        "devpts",  "cgroup",   "cgroup2",   "securityfs", "pstore", "debugfs",  "tracefs",
        "configfs", "mqueue",  "hugetlbfs", "autofs",     "bpf",    "fusectl",  "binfmt_misc",
        "efivarfs", "nsfs",    "rpc_pipefs"};
    for (const QByteArray &type : pseudo) {
        if (fileSystemType == type)
            return true;
    }
    static const QString systemRoots[] = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                          QStringLiteral("/dev"),  QStringLiteral("/snap"),
                                          QStringLiteral("/boot")};
    for (const QString &root : systemRoots) {
        if (isUnder(rootPath, root))
            return true;
    }
    return isUnder(rootPath, QStringLiteral("/run")) && !isUnder(rootPath, QStringLiteral("/run/media"));
}

bool isRemovableVolume(const QString &rootPath, const QByteArray &device, const QString &sysfsRoot)
{
    for (const char *prefix : {"/media", "/run/media", "/mnt"}) {
        const QString p = QString::fromLatin1(prefix);
        if (rootPath.startsWith(p + QLatin1Char('/')))
            return true;
    }
    if (!device.startsWith("/dev/"))
        return false;
    // /dev/disk/by-label/... and /dev/mapper/... are links to the kernel's name.
    const QString devicePath = QFile::decodeName(device);
    const QString resolved = QFileInfo(devicePath).canonicalFilePath();
    const QString kernelName = QFileInfo(resolved.isEmpty() ? devicePath : resolved).fileName();
    if (kernelName.isEmpty())
        return false;
    const QString blockDir = sysfsRoot + QStringLiteral("/class/block/") + kernelName;
    QString flagPath = blockDir + QStringLiteral("/removable");
    if (QFileInfo::exists(blockDir + QStringLiteral("/partition"))) {
        // A partition's entry links into its disk's folder; the flag is the disk's.
        const QString real = QFileInfo(blockDir).canonicalFilePath();
        if (real.isEmpty())
            return false;
        flagPath = QFileInfo(real).absolutePath() + QStringLiteral("/removable");
    }
    QFile flag(flagPath);
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    return flag.read(16).trimmed() == "1";
}

QList<MountedVolume> mountedVolumes()
{
    QList<MountedVolume> result;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : volumes) {
        if (!info.isValid() || !info.isReady())
            continue;
        if (isSystemMount(info.rootPath(), info.fileSystemType()))
            continue;
        MountedVolume v;
        v.rootPath = info.rootPath();
        v.name = info.name();
        v.device = info.device();
        v.fileSystemType = info.fileSystemType();
        v.bytesTotal = info.bytesTotal();
        v.bytesAvailable = info.bytesAvailable();
        v.removable = isRemovableVolume(v.rootPath, v.device);
        result.append(v);
    }
    return result;
}

} // namespace pk::platform
