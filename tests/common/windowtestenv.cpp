/*
 * Gives the process a throwaway home, fixed locale and time zone, and saves screenshots on
 * request. Preparation creates each folder before its variable names it, all below one temporary
 * root. The stored root path also marks that preparation ran, so a second call changes nothing.
 * Saving screenshots uses none of that state, only its own environment variable.
 */
#include "windowtestenv.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace pk::test {

namespace {

QTemporaryDir *rootFolder()
{
    // Kept to the end of the process: the application object and its post
    // routines still use these folders after the tests ran.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pk-wintest-XXXXXX"));
    return &folder;
}

QString g_root;

} // namespace

QString windowTestRoot()
{
    return g_root;
}

void prepareWindowTestEnvironment()
{
    if (!g_root.isEmpty())
        return;
    QTemporaryDir *folder = rootFolder();
    if (!folder->isValid())
        qFatal("cannot make the test home folder");
    g_root = folder->path();
    const QDir root(g_root);
    const struct
    {
        const char *variable;
        const char *name;
    } places[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &place : places) {
        const QString path = root.filePath(QLatin1String(place.name));
        QDir().mkpath(path);
        qputenv(place.variable, QFile::encodeName(path));
    }
    // mkpath() leaves the mode to the umask; a runtime directory must be accessible to its owner
    // alone.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This zone is UTC+5:30 all year, so 20:00 UTC is 01:30 the next day and a mix-up shows.
    qputenv("TZ", "Asia/Kolkata");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace pk::test

#include <QImage>

namespace pk::test {

void keepScreenshot(const QImage &image, const QString &group, const QString &name)
{
    const QString root = qEnvironmentVariable("ORLENTA_SCREENSHOT_DIR");
    if (root.isEmpty())
        return;
    const QString folder = root + QLatin1Char('/') + group;
    // save() does not create folders, so the group's folder must exist first.
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

} // namespace pk::test
