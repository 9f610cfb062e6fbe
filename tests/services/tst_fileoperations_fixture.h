// Helpers of the file operation tests: a real catalog with the service over
// folders on a chosen file system (disk or tmpfs), photo files written on the
// spot, files that refuse to move (the immutable attribute for root, folder
// permissions otherwise), a private home and trash, and runs awaited through
// the service's signal.
#pragma once

#include "filebytes.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "services/filehelpers.h"
#include "services/fileoperations.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace pk::test {

// Where a test's files live: "disk" below the system's temporary folder,
// "tmpfs" below /dev/shm.
inline QString fileSystemRoot(const QString &kind)
{
    return kind == QLatin1StringView("tmpfs") ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// A temporary folder on the chosen file system.
inline std::unique_ptr<QTemporaryDir> temporaryFolderOn(const QString &kind)
{
    return std::make_unique<QTemporaryDir>(fileSystemRoot(kind) + QStringLiteral("/pk-fileops-XXXXXX"));
}



inline bool writeJpeg(const QString &path, const QSize &size = QSize(64, 48), const QColor &colour = Qt::darkCyan)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPG", 90);
}

// Makes a file or folder refuse renames and deletions (of itself, and for a
// folder of what is in it) for the lifetime of the object.
class Locked
{
public:
    explicit Locked(const QString &path)
        : m_path(path)
        , m_root(geteuid() == 0)
    {
        if (m_root) {
            m_active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        } else {
            m_old = QFile::permissions(path);
            // Without write permission on the folder nothing in it can be
            // renamed; a file is locked through its folder.
            const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
            m_folder = folder;
            m_folderOld = QFile::permissions(folder);
            m_active = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    ~Locked() { release(); }
    void release()
    {
        if (!m_active)
            return;
        m_active = false;
        if (m_root)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_folder, m_folderOld);
    }
    bool active() const { return m_active; }

private:
    QString m_path;
    QString m_folder;
    bool m_root;
    bool m_active = false;
    QFileDevice::Permissions m_old;
    QFileDevice::Permissions m_folderOld;
};

// Sets an environment variable for the lifetime of the object.
class EnvironmentValue
{
public:
    EnvironmentValue(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A catalog file with a task manager and the file operations, its photos in
// folders below root.
struct FileOpsFixture
{
    std::unique_ptr<QTemporaryDir> temp;
    QString root;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::TaskManager> tasks;
    std::unique_ptr<pk::services::FileOperations> ops;

    explicit FileOpsFixture(const QString &kind = QStringLiteral("disk"))
        : temp(temporaryFolderOn(kind))
    {
        if (!temp->isValid())
            return;
        root = temp->path();
        catalog = pk::catalog::Catalog::create(root + QStringLiteral("/test.pkcat"));
        tasks = std::make_unique<pk::services::TaskManager>();
        if (catalog)
            ops = std::make_unique<pk::services::FileOperations>(catalog.get(), tasks.get());
    }

    ~FileOpsFixture()
    {
        if (ops)
            ops->shutdown();
        ops.reset();
        catalog.reset();
    }

    bool valid() const { return ops != nullptr; }

    QString path(const QString &relative) const { return root + QLatin1Char('/') + relative; }

    // Writes a small JPEG at folder/name below root (with a sidecar and a
    // companion JPEG when named) and adds it to the catalog.
    pk::catalog::PhotoId addPhoto(const QString &folder, const QString &name, bool sidecar = false,
                                  const QString &companion = QString())
    {
        const QString dir = path(folder);
        const QString file = dir + QLatin1Char('/') + name;
        if (!writeJpeg(file))
            return 0;
        if (sidecar
            && !writeBytes(dir + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".xmp"),
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n"))
            return 0;
        if (!companion.isEmpty() && !writeJpeg(dir + QLatin1Char('/') + companion, QSize(32, 24), Qt::red))
            return 0;
        pk::catalog::PhotoRecord record;
        record.folderId = catalog->ensureFolder(dir);
        record.fileName = name;
        record.fileType = QFileInfo(name).suffix().toLower();
        record.isRaw = record.fileType != QLatin1StringView("jpg");
        record.sidecarJpeg = companion;
        record.fileSize = QFileInfo(file).size();
        return catalog->addPhoto(record);
    }

    QString filePathOf(pk::catalog::PhotoId id) const { return catalog->photo(id).filePath(); }

    // Waits for the next finished signal and returns its report.
    pk::services::FileOpReport waitForReport(QSignalSpy &spy) const
    {
        if (spy.isEmpty() && !spy.wait(kWaitMs))
            return {};
        return spy.takeFirst().at(0).value<pk::services::FileOpReport>();
    }
};

// The messages of a report's failures, in order.
inline QStringList failureMessages(const pk::services::FileOpReport &report)
{
    QStringList messages;
    for (const pk::services::PhotoFailure &failure : report.failures)
        messages.append(failure.message);
    return messages;
}

} // namespace pk::test
