// The console program's writers: results go to standard output, one line
// each, diagnostics to standard error; every line is UTF-8 and flushed at
// once. Besides printLine, only the MCP transport's drain writes to
// standard output.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

namespace pk::cli {

// The console program's messages, translated in one context.
inline QString cliText(const char *text)
{
    return QCoreApplication::translate("pk::cli", text);
}

// Writes text and one line feed to standard output in one write, then
// flushes. Main thread only.
void printLine(const QString &text);

// The same on standard error.
void printErrorLine(const QString &text);

// The Qt message handler: debug and info messages are dropped; warnings and
// worse go to standard error as the message and a line feed in the local
// 8-bit encoding. Any thread may call it.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace pk::cli
