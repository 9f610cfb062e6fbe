// Runs the built orlenta-cli over real pipes: one run with all its input at
// once, or an MCP session that writes lines and reads replies one by one.
#pragma once

#include "permissionbits.h"
#include "testmain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace pk::test {

inline QString cliBinary()
{
    return QStringLiteral(ORLENTA_CLI_BINARY);
}

// Writes a small picture (a light square on green) in `format`, making its
// folder; true when the file was written.
inline bool writeImage(const QString &path, int width, int height, const char *format)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(30, 110, 70));
    painter.fillRect(QRect(width / 3, height / 3, width / 3, height / 3), QColor(240, 240, 200));
    painter.end();
    return image.save(path, format, 85);
}

// A process environment whose home, XDG folders and settings folder all lie
// below `root`, with a time zone other than UTC and no display or Qt
// platform chosen: the program has to pick its own.
inline QProcessEnvironment cliEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto folder = [&root](const QString &name) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    };
    env.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
    const QString runtime = folder(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("ORLENTA_CLI_SETTINGS_DIR"), folder(QStringLiteral("settings")));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kolkata"));
    return env;
}

struct CliRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    QList<QByteArray> outLines() const
    {
        QList<QByteArray> lines = out.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

// One whole run: `input` is written to standard input, which is then closed.
// A run that renders full-size photos may need more than the usual wait on a
// busy machine under the sanitizers: `waitMs` sets how long it may take.
// `inChild`, when given, runs in the child between fork and exec.
inline CliRun runCli(const QStringList &arguments, const QProcessEnvironment &env, const QByteArray &input = {},
                     const QString &workingDirectory = {}, int waitMs = kWaitMs,
                     const std::function<void()> &inChild = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (inChild)
        process.setChildProcessModifier(inChild);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(cliBinary(), arguments);
    CliRun run;
    if (!process.waitForStarted(kWaitMs))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(waitMs);
    run.crashed = process.exitStatus() != QProcess::NormalExit || process.state() != QProcess::NotRunning;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// runCli for a program that permission bits bind even when the tests run as
// root: it cannot read, search or write what their bits refuse it.
inline CliRun runCliBoundByPermissions(const QStringList &arguments, const QProcessEnvironment &env,
                                       const QByteArray &input = {})
{
    return runCli(arguments, env, input, {}, kWaitMs, &dropPermissionOverridesForExec);
}

// An `orlenta-cli mcp` process for a conversation: each reply is read as it
// comes.
class McpSession
{
public:
    McpSession(const QProcessEnvironment &env, const QStringList &extra = {})
    {
        m_process.setProcessEnvironment(env);
        m_process.start(cliBinary(), QStringList{QStringLiteral("mcp")} + extra);
        m_process.waitForStarted(kWaitMs);
    }

    ~McpSession()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    qint64 pid() const { return m_process.processId(); }

    void send(const QByteArray &bytes) { m_process.write(bytes); }

    // The next reply line without its line feed; empty when none came in time.
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kWaitMs))
                return {};
        }
        QByteArray line = m_process.readLine();
        line.chop(1);
        return line;
    }

    QJsonObject request(const QByteArray &line)
    {
        send(line + '\n');
        return QJsonDocument::fromJson(readLine()).object();
    }

    // Closes standard input and waits for the end: the exit code, -1 when
    // the process did not end normally in time.
    int finish()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    QByteArray remainingOutput() { return m_process.readAllStandardOutput(); }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

} // namespace pk::test
