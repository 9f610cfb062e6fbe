// The environment of the shell tests: HOME, the XDG folders and the runtime
// folder inside one temporary folder, the application settings kept there,
// en_US as the locale and a time zone off UTC.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iterator>

namespace pk::test {

// Points the process at a throwaway home for as long as the object lives. The constructor saves
// the variables in kNames, redirects them into m_dir and then empties the application settings;
// the destructor empties the settings again and puts the variables back. Environment, application
// names and default locale are process-wide, so create it before code that reads them and don't
// let two lifetimes overlap. The names, settings path and locale stay set afterwards.
class ShellEnvironment
{
public:
    ShellEnvironment()
    {
        // Saved in kNames order, because the destructor pairs the two lists by index.
        for (const char *name : kNames)
            m_saved.append(qgetenv(name));
        QDir().mkpath(path(QStringLiteral("home/Pictures")));
        QDir().mkpath(path(QStringLiteral("runtime")));
        // The XDG rules want the runtime folder open to its owner alone, and QStandardPaths checks
        // for that.
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path(QStringLiteral("cache"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path(QStringLiteral("runtime"))));
        qputenv("TZ", "Asia/Kolkata");
        QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("pelkamor.com"));
        QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("config")));
        // Must follow the names and setPath, which decide the file a default QSettings opens.
        QSettings().clear();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~ShellEnvironment()
    {
        QSettings().clear();
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            // qgetenv gives a null array for an unset variable and an empty one for a variable set
            // to nothing, so each returns to its former state.
            if (m_saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], m_saved[i]);
        }
    }
    ShellEnvironment(const ShellEnvironment &) = delete;
    ShellEnvironment &operator=(const ShellEnvironment &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString settingsFile() const { return path(QStringLiteral("config/Pelkamor/Orlenta.conf")); }

private:
    static constexpr const char *kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                             "XDG_RUNTIME_DIR", "TZ"};
    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
};

} // namespace pk::test
