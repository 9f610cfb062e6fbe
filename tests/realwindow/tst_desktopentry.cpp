// The built window program on a real X display beside its desktop entry:
// desktops on X11 put a window with the launcher whose StartupWMClass names
// the window's WM class, so the entry must name the class the program's
// window really carries.
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The value of a key of the entry's [Desktop Entry] group; empty when absent.
QString entryValue(const QString &file, const QString &key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QString();
}

// The ids of the windows an xdotool search finds, one a line.
QStringList xdotoolSearch(const QStringList &arguments)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + arguments);
    if (!search.waitForFinished(pk::test::kWaitMs)) {
        search.kill();
        search.waitForFinished();
        return {};
    }
    return QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theEntryNamesTheWindowsClass()
    {
        const QString wmClass = entryValue(QStringLiteral(ORLENTA_DESKTOP_ENTRY), QStringLiteral("StartupWMClass"));
        QVERIFY2(!wmClass.isEmpty(), "the desktop entry has no StartupWMClass");

        // The program on a home of its own, so that it neither reads nor
        // writes this process's settings and catalogs.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const auto folder = [&home](const QString &name) {
            QDir().mkpath(home.filePath(name));
            return home.filePath(name);
        };
        environment.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
        const QString runtime = folder(QStringLiteral("runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ORLENTA_WINDOW_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted(pk::test::kWaitMs));
        const QString pid = QString::number(program.processId());

        const QStringList shown = xdotoolSearch({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), pid});
        const QStringList ofClass =
            xdotoolSearch({QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                           QStringLiteral("--class"),
                           QLatin1Char('^') + QRegularExpression::escape(wmClass) + QLatin1Char('$')});
        program.terminate();
        if (!program.waitForFinished(pk::test::kWaitMs))
            program.kill();

        QVERIFY2(!shown.isEmpty(), "the program showed no window");
        QCOMPARE(ofClass, shown);
    }
};

PK_TEST_CLASS(TestDesktopEntry)
#include "tst_desktopentry.moc"
