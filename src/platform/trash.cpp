// The trash through Qt, which implements the freedesktop trash specification
// (files plus info entries, the home trash or the volume's own trash). Qt 6.4
// has one way of failing that it reports as success: when the trash folder
// cannot be made (its place is taken by a plain file, say), it makes "files"
// and "info" below the current working folder and moves the file there. The
// file is then out of the person's sight and out of any trash, so that case
// is undone here and reported as the failure it is.
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pk::platform {

namespace {

// True when folder is the "files" folder of a trash: the home trash
// ("<data home>/Trash"), a volume's ".Trash-<uid>" or ".Trash/<uid>".
bool isTrashFilesFolder(const QDir &folder)
{
    if (folder.dirName() != QLatin1String("files"))
        return false;
    QDir trash = folder;
    if (!trash.cdUp())
        return false;
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")))
        return true;
    QDir volumeTrash = trash;
    return volumeTrash.cdUp() && volumeTrash.dirName() == QLatin1String(".Trash");
}

// Removes folder when it is empty; a folder the move made and left behind.
void removeIfEmpty(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        dir.rmdir(folder);
}

} // namespace

bool moveToTrash(const QString &path)
{
    // Qt makes the home trash with a plain mkdir below the data folder, which
    // a new account may not have yet.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome);
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    const QFileInfo moved(inTrash);
    if (!inTrash.isEmpty() && isTrashFilesFolder(moved.absoluteDir()))
        return true;

    // Qt put the file somewhere that is no trash: put it back and take away
    // the info entry and the folders it made for it.
    if (!inTrash.isEmpty() && moved.exists()) {
        if (!QFile::rename(moved.absoluteFilePath(), path))
            return false; // Left where Qt put it: at least never lost.
        const QString files = moved.absolutePath();
        const QString info = QFileInfo(files).absolutePath() + QLatin1String("/info");
        QFile::remove(info + QLatin1Char('/') + moved.fileName() + QLatin1String(".trashinfo"));
        removeIfEmpty(files);
        removeIfEmpty(info);
    }
    return false;
}

} // namespace pk::platform
