// A private user environment for tests that open workspaces or sessions.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <iterator>

namespace pk::test {

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into a temporary folder for
// the life of the object, and the application settings (native and INI) are
// kept there, so no test reads or writes the user's own configuration. The
// variables are restored when the object goes.
class UserEnvironment
{
public:
    UserEnvironment()
    {
        for (const char *name : kNames)
            saved.append(qgetenv(name));
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir().mkpath(home());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        QSettings().clear();
    }
    ~UserEnvironment()
    {
        QSettings().clear();
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            if (saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved[i]);
        }
    }
    UserEnvironment(const UserEnvironment &) = delete;
    UserEnvironment &operator=(const UserEnvironment &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString path(const QString &relative) const { return dir.filePath(relative); }

private:
    static constexpr const char *kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QTemporaryDir dir;
    QList<QByteArray> saved;
};

} // namespace pk::test
