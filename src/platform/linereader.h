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

    enum class Status {
        Line,    // `line` holds the next line
        TooLong, // the next line was longer than the limit and was skipped
        End,     // end of input or a read error
    };
    // As readLine, but a line of more than `maxLength` bytes (its line feed
    // not counted) is never held whole: it is read on and dropped up to its
    // line feed, and TooLong is returned with `line` empty. The next call
    // reads the line after it.
    Status readLine(QByteArray &line, qsizetype maxLength);

private:
    int m_descriptor;
    char m_buffer[65536];
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_finished = false;
};

} // namespace pk::platform
