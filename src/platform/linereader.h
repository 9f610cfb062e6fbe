// Blocking line reads from a file descriptor, for the console program's
// standard-input reader thread.
#pragma once

#include <QByteArray>

namespace pk::platform {

// Reads lines from one descriptor (standard input by default) through a
// small buffer of its own. Not thread-safe: one thread reads. Lines may be
// of any length and hold any bytes, NUL included.
class LineReader
{
public:
    explicit LineReader(int descriptor = 0);

    // Blocks until a whole line has arrived and puts it, without its line
    // feed, in `line` (a fresh array, so a huge line's memory goes with
    // it). A last line without a line feed still counts. False at end of
    // input or on a read error, with `line` empty.
    bool readLine(QByteArray &line);

private:
    int m_descriptor;
    char m_buffer[65536];
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_finished = false;
};

} // namespace pk::platform
