// The line writers and the Qt message handler of the console program.
#include "output.h"

#include <cstdio>

namespace pk::cli {

namespace {

void writeLine(std::FILE *stream, QByteArray bytes)
{
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString &text)
{
    writeLine(stdout, text.toUtf8());
}

void printErrorLine(const QString &text)
{
    writeLine(stderr, text.toUtf8());
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Not flushed: standard error is unbuffered.
    const QByteArray bytes = message.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace pk::cli
