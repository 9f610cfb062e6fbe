// orlenta-cli: Pelkamor Orlenta without its window. Sets up a windowless Qt
// application, reads the command line and runs exactly one command over one
// headless session; the exit code is the command's.
#include "commandline.h"
#include "output.h"

#include "headless/mcp/mcpserver.h"
#include "headless/session/session.h"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

const char *const kVersion = "1.0.0";

// Help and version, given the arguments after the program name: the exit
// code, or -1 when they ask for neither.
int helpOrVersion(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    if (arguments.isEmpty() || first == QLatin1String("help") || first == QLatin1String("--help")
        || first == QLatin1String("-h")) {
        pk::cli::printLine(pk::cli::printUsage());
        return arguments.isEmpty() ? 2 : 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("version")) {
        pk::cli::printLine(QStringLiteral("orlenta-cli ") + QLatin1String(kVersion));
        return 0;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything else, so that messages from building the application
    // object already reach standard error, and only from warnings up.
    qInstallMessageHandler(pk::cli::messageHandler);
    // Help and version are answered before the application object exists:
    // they need none of it, and building it (platform plugin, fonts) takes
    // most of a --version run. Qt strips none of these words.
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    if (const int exitCode = helpOrVersion(rawArguments); exitCode >= 0)
        return exitCode;

    // The program never shows a window; a stale or unreachable display would
    // otherwise abort it at start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // run and mcp get a GUI application object without a window: watermark
    // text and fonts of an export need one. render only develops and writes
    // pixels, so it gets the core object: no platform plugin is loaded at
    // start and no font configuration is read at exit, a good part of a
    // one-picture run.
    const bool renderCommand = rawArguments.value(0) == QLatin1String("render");
    std::unique_ptr<QCoreApplication> app = renderCommand
        ? std::make_unique<QCoreApplication>(argc, argv)
        : std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor LLC"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("pelkamor.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta CLI"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
    if (!renderCommand)
        QGuiApplication::setQuitOnLastWindowClosed(false);

    const QString settingsDir = qEnvironmentVariable("ORLENTA_CLI_SETTINGS_DIR");
    if (!settingsDir.isEmpty()) {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
        QStandardPaths::setTestModeEnabled(true);
    }

    // Qt has taken its own options (such as -platform) out of these; what
    // is left may again be empty or ask for help.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (const int exitCode = helpOrVersion(arguments); exitCode >= 0)
        return exitCode;
    const QString command = arguments.takeFirst();
    if (command != QLatin1String("run") && command != QLatin1String("render") && command != QLatin1String("mcp")) {
        pk::cli::printErrorLine(
            pk::cli::cliText("Unknown command '%1'.\n\n%2").arg(command, pk::cli::printUsage()));
        return 2;
    }

    // Destroyed in reverse order: the server, then the session (closing its
    // catalog), then the application object.
    pk::headless::Session session;
    pk::headless::McpServer server(&session);
    if (command == QLatin1String("run"))
        return pk::cli::runScript(arguments, session, server);
    if (command == QLatin1String("render"))
        return pk::cli::runRender(arguments, session);
    return pk::cli::runMcp(arguments, session, server);
}
