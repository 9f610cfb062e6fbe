// The volumes offered as import sources: which mounts are left out, which
// count as removable (by mount point and by a fake sysfs tree), and a real
// loop-mounted card image under /media (only as root with loop devices).
#include "platform/volumes.h"
#include "services/importservice.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <unistd.h>

using namespace pk::services;

namespace {

// True only when the program started, ended by itself within 60 seconds and returned 0. A program
// that cannot be started, a crash and a timeout all give false, so callers need no separate
// checks.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A small ext2 image mounted through a loop device, unmounted and its
// mount point removed again when the object goes.
class LoopMount
{
public:
    // Works through image, file system, folder and mount in turn, and returns at the first step
    // that fails. Nothing is thrown, so the caller has to ask mounted() before using the mount
    // point.
    LoopMount(const QString &image, const QString &mountPoint)
        : m_mountPoint(mountPoint)
    {
        // Gives the empty file its full size of 8 * 1024 * 1024 = 8388608 bytes first, because
        // mkfs.ext2 takes the size of the file system from the file it is given.
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 * 1024 * 1024))
            return;
        file.close();
        // With a list of folders given, findExecutable searches those instead of PATH, which often
        // lacks the sbin folders for ordinary users.
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext2"),
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        // -F makes mkfs.ext2 accept a plain file where it expects a block device, and -q keeps the
        // test output short. No label is passed, so the volume stays unlabelled.
        if (mkfs.isEmpty() || !run(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), image}))
            return;
        if (!QDir().mkpath(mountPoint))
            return;
        // Set before the mount is tried, so the destructor also removes the folder when mounting
        // fails.
        m_madeDir = true;
        m_mounted = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    }
    // Unmounts before removing the folder, since a folder in use as a mount point cannot be
    // removed. rmdir takes only an empty folder, so a failed umount does not delete what is on the
    // image.
    ~LoopMount()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_mountPoint});
        if (m_madeDir)
            QDir().rmdir(m_mountPoint);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_mountPoint;
    bool m_madeDir = false;
    bool m_mounted = false;
};

// Finds a volume by exact comparison of its root path, or returns null. The pointer leads into the
// caller's list, so that list must outlive it and stay unchanged; do not pass a temporary.
const ImportVolume *volumeAt(const QList<ImportVolume> &volumes, const QString &root)
{
    for (const ImportVolume &v : volumes) {
        if (v.rootPath == root)
            return &v;
    }
    return nullptr;
}

} // namespace

class ImportVolumesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a mount point with a file system type, as either can decide. "/" is a system
    // mount as overlay but not as ext4, and /media/ram is one because of tmpfs although /media
    // itself is allowed.
    void systemMounts_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("system");
        QTest::newRow("tmpfs anywhere") << QStringLiteral("/media/ram") << QByteArray("tmpfs") << true;
        QTest::newRow("devtmpfs") << QStringLiteral("/dev") << QByteArray("devtmpfs") << true;
        QTest::newRow("proc") << QStringLiteral("/proc") << QByteArray("proc") << true;
        QTest::newRow("sysfs") << QStringLiteral("/sys") << QByteArray("sysfs") << true;
        QTest::newRow("squashfs snap") << QStringLiteral("/snap/core/1") << QByteArray("squashfs") << true;
        QTest::newRow("overlay root") << QStringLiteral("/") << QByteArray("overlay") << true;
        QTest::newRow("ext4 under /boot") << QStringLiteral("/boot") << QByteArray("ext4") << true;
        QTest::newRow("vfat under /boot/efi") << QStringLiteral("/boot/efi") << QByteArray("vfat") << true;
        QTest::newRow("ext4 under /run") << QStringLiteral("/run/user/1000/doc") << QByteArray("ext4") << true;
        // The exception to the rule for /run: desktop systems mount cards below /run/media, so
        // this one must stay on offer while /run/user/1000/doc does not.
        QTest::newRow("vfat under /run/media") << QStringLiteral("/run/media/ann/CARD") << QByteArray("vfat") << false;
        QTest::newRow("ext4 root") << QStringLiteral("/") << QByteArray("ext4") << false;
        QTest::newRow("ext4 /home") << QStringLiteral("/home") << QByteArray("ext4") << false;
        QTest::newRow("exfat under /media") << QStringLiteral("/media/ann/CARD") << QByteArray("exfat") << false;
        // A bare prefix test for "/boot" would also match "/bootleg"; the match has to end at a
        // path separator.
        QTest::newRow("a folder named like /boot") << QStringLiteral("/bootleg") << QByteArray("ext4") << false;
    }

    void systemMounts()
    {
        QFETCH(QString, root);
        QFETCH(QByteArray, type);
        QFETCH(bool, system);
        QCOMPARE(pk::platform::isSystemMount(root, type), system);
    }

    // A fake sysfs: disk sdy (removable) with partition sdy1, disk sdx
    // (fixed) with partition sdx1, linked from class/block as the kernel does.
    void removable_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("removable");
        // The first three rows use sdx1, which sits on the fixed disk, so a true result can come
        // only from the mount point.
        QTest::newRow("under /media") << QStringLiteral("/media/ann/CARD") << QByteArray("/dev/sdx1") << true;
        QTest::newRow("under /run/media") << QStringLiteral("/run/media/ann/CARD") << QByteArray("/dev/sdx1") << true;
        QTest::newRow("under /mnt") << QStringLiteral("/mnt/card") << QByteArray("/dev/sdx1") << true;
        // From here the mount point says nothing and the device decides. sdy1 has no removable
        // file of its own in the fake tree, so the answer has to come from sdy, whose file holds
        // 1.
        QTest::newRow("partition of a removable disk") << QStringLiteral("/data") << QByteArray("/dev/sdy1") << true;
        QTest::newRow("whole removable disk") << QStringLiteral("/data") << QByteArray("/dev/sdy") << true;
        QTest::newRow("partition of a fixed disk") << QStringLiteral("/data") << QByteArray("/dev/sdx1") << false;
        QTest::newRow("unknown device") << QStringLiteral("/data") << QByteArray("/dev/sdq9") << false;
        QTest::newRow("network share") << QStringLiteral("/data") << QByteArray("server:/photos") << false;
        QTest::newRow("a folder named like /media") << QStringLiteral("/mediastore") << QByteArray("/dev/sdx1") << false;
    }

    void removable()
    {
        QFETCH(QString, root);
        QFETCH(QByteArray, device);
        QFETCH(bool, removable);
        QTemporaryDir sys;
        const QString devices = sys.filePath(QStringLiteral("devices/pci0/block"));
        for (const auto &[disk, flag] : {std::pair{QStringLiteral("sdy"), "1\n"}, std::pair{QStringLiteral("sdx"), "0\n"}}) {
            // Creates disk and partition folder in one go, the partition nested inside its disk.
            // This must precede the writes below, because QFile does not create missing folders.
            QVERIFY(QDir().mkpath(devices + "/" + disk + "/" + disk + "1"));
            QFile f(devices + "/" + disk + "/removable");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(flag);
            f.close();
            QFile partition(devices + "/" + disk + "/" + disk + "1/partition");
            QVERIFY(partition.open(QIODevice::WriteOnly));
            partition.write("1\n");
            partition.close();
            QVERIFY(QDir().mkpath(sys.filePath(QStringLiteral("class/block"))));
            // class/block is flat: sdy and sdy1 lie side by side as links. Only the link target,
            // devices/pci0/block/sdy/sdy1, shows which disk a partition belongs to.
            QVERIFY(QFile::link(devices + "/" + disk, sys.filePath(QStringLiteral("class/block/")) + disk));
            QVERIFY(QFile::link(devices + "/" + disk + "/" + disk + "1", sys.filePath(QStringLiteral("class/block/")) + disk + "1"));
        }
        // The third argument replaces the real sysfs root, so the disks of the machine running the
        // test have no influence.
        QCOMPARE(pk::platform::isRemovableVolume(root, device, sys.path()), removable);
    }

    // What this machine has mounted: no pseudo, system or boot mounts, and
    // every entry complete.
    void listsNoSystemMounts()
    {
        const QList<ImportVolume> volumes = ImportService::listVolumes();
        static const QByteArray excluded[] = {"tmpfs", "devtmpfs", "proc", "sysfs", "squashfs", "overlay"};
        for (const ImportVolume &v : volumes) {
            // The type is asked from Qt again for the listed root, so the check does not depend on
            // what the volume entry says about itself.
            const QByteArray type = QStorageInfo(v.rootPath).fileSystemType();
            for (const QByteArray &bad : excluded)
                QVERIFY2(type != bad, qPrintable(v.rootPath));
            // /run is absent here because volumes below /run/media may be listed.
            for (const char *prefix : {"/proc", "/sys", "/dev", "/boot", "/snap"}) {
                const QString p = QString::fromLatin1(prefix);
                QVERIFY2(v.rootPath != p && !v.rootPath.startsWith(p + "/"), qPrintable(v.rootPath));
            }
            QVERIFY(!v.name.isEmpty());
            QVERIFY(v.bytesTotal >= v.bytesAvailable);
            // cleanPath matters for the root volume: "/" + "/DCIM" gives "//DCIM", which becomes
            // "/DCIM".
            QVERIFY(v.dcimPath.isEmpty() || v.dcimPath == QDir::cleanPath(v.rootPath + QStringLiteral("/DCIM")));
        }
        // The machine's own tmpfs mounts, when it has any, are left out.
        for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
            if (info.fileSystemType() == "tmpfs")
                QVERIFY2(!volumeAt(volumes, info.rootPath()), qPrintable(info.rootPath()));
        }
    }

    // A card image mounted under /media is removable and its DCIM folder is
    // found; the same kind of image mounted elsewhere is not removable.
    void loopMountedCardUnderMedia()
    {
        if (geteuid() != 0)
            QSKIP("mounting a card image needs root");
        if (!QFile::exists(QStringLiteral("/dev/loop-control")) && !QFile::exists(QStringLiteral("/dev/loop0")))
            QSKIP("no loop devices");
        QTemporaryDir work;
        // Id128 gives plain hex digits without braces or dashes. Twelve of them make the folder
        // under /media unique, so that an existing folder or another run is not hit.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString cardPoint = QStringLiteral("/media/pk-card-") + tag;
        const QString diskPoint = work.filePath(QStringLiteral("disk"));
        // Declared after the temporary folder and therefore destroyed before it: the images are
        // unmounted before the folder that holds them is deleted. Keep this order.
        LoopMount card(work.filePath(QStringLiteral("card.img")), cardPoint);
        if (!card.mounted())
            QSKIP("no loop device could be mounted");
        LoopMount disk(work.filePath(QStringLiteral("disk.img")), diskPoint);
        // Has to follow the mount, so that the folders land on the card image. Made earlier, they
        // would lie in the mount point below and be hidden by the mount.
        QVERIFY(QDir().mkpath(cardPoint + QStringLiteral("/DCIM/100CANON")));
        if (disk.mounted())
            QVERIFY(QDir().mkpath(diskPoint + QStringLiteral("/DCIM")));

        // Listed once, after both mounts and their folders exist. The pointers v and d below lead
        // into this list.
        const QList<ImportVolume> volumes = ImportService::listVolumes();
        const ImportVolume *v = volumeAt(volumes, cardPoint);
        QVERIFY(v);
        QVERIFY(v->removable);
        QCOMPARE(v->dcimPath, cardPoint + QStringLiteral("/DCIM"));
        QVERIFY(v->dcimPath.endsWith(QLatin1String("/DCIM")));
        QCOMPARE(v->name, cardPoint); // an unlabelled volume is named by its root
        QVERIFY(v->bytesTotal > 0);
        // The second mount is optional: without it the card checks above still count, and only the
        // comparison with a volume outside /media is dropped.
        if (disk.mounted()) {
            const ImportVolume *d = volumeAt(volumes, diskPoint);
            QVERIFY(d);
            QVERIFY(!d->removable);
            QCOMPARE(d->dcimPath, diskPoint + QStringLiteral("/DCIM"));
        }
    }
};

PK_TEST_CLASS(ImportVolumesTest)

#include "tst_importscan_volumes.moc"
