// Runs the built window program in the test's environment and collects what
// it wrote.
#pragma once

#include "testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace pk::test {

struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray standardError;
    qint64 elapsedMs = 0;
};

inline ProgramRun runWindowProgram(const QStringList &arguments, const QString &workingFolder = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    QElapsedTimer timer;
    timer.start();
    // The event loop runs while waiting, so a listener in this process
    // answers the program as a running instance would.
    QSignalSpy done(&process, &QProcess::finished);
    process.start(QStringLiteral(ORLENTA_WINDOW_PROGRAM), arguments);
    ProgramRun run;
    run.finished = done.wait(kWaitMs);
    run.elapsedMs = timer.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = process.readAllStandardError();
    return run;
}

} // namespace pk::test
