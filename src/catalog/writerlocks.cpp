// Writer lock files: written through a temporary name and renamed, so a
// reader never sees half a file; read back line by line (process id, start
// time, host).
#include "catalog/writerlocks.h"

#include "platform/fileaccess.h"
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace pk::catalog::writerlocks {

namespace {

const QLatin1String kInfix("-writer-");

// A lock file's contents: "<pid>\n<start time>\n<host>\n".
QByteArray describe(const platform::ProcessIdentity &process)
{
    return QByteArray::number(process.pid) + '\n' + QByteArray::number(process.startTime) + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n';
}

// Whether the lock file at path belongs to a running process. A file that
// cannot be read or parsed counts as left behind.
bool belongsToRunningWriter(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(1024).split('\n');
    if (lines.size() < 3)
        return false;
    bool pidOk = false;
    bool startOk = false;
    platform::ProcessIdentity process;
    process.pid = lines[0].toLongLong(&pidOk);
    process.startTime = lines[1].toULongLong(&startOk);
    if (!pidOk || !startOk)
        return false;
    // A process on another machine sharing the folder cannot be asked: it is
    // taken to be running, so its catalog is never marked cleanly closed
    // under it.
    if (QString::fromUtf8(lines[2]) != QSysInfo::machineHostName())
        return true;
    return platform::isRunning(process);
}

} // namespace

QString create(const QString &catalogPath, QString *error)
{
    const QString path =
        catalogPath + kInfix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Written whole or not at all, with the system's reason on failure: an
    // empty file left by a full disk would read as a writer that never
    // closed.
    if (!platform::writeFileAtomically(path, describe(platform::currentProcess()), error))
        return QString();
    return path;
}

Survey survey(const QString &catalogPath, const QString &own)
{
    Survey result;
    const QFileInfo catalog(catalogPath);
    const QString prefix = catalog.fileName() + kInfix;
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QDir folder = catalog.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // Exactly prefix and a UUID: temporaries of a file being written
        // carry a further suffix and are not locks yet.
        if (!name.startsWith(prefix) || !uuid.match(name.mid(prefix.size())).hasMatch())
            continue;
        const QString path = folder.absoluteFilePath(name);
        if (path == own)
            continue;
        if (belongsToRunningWriter(path))
            ++result.running;
        else
            result.stale.append(path);
    }
    return result;
}

void remove(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

} // namespace pk::catalog::writerlocks
