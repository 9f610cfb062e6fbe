// Line reads straight from the descriptor: stdio's fread would wait for a
// full buffer on a pipe, and getline keeps its largest buffer for good.
#include "platform/linereader.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pk::platform {

LineReader::LineReader(int descriptor)
    : m_descriptor(descriptor)
{
}

bool LineReader::readLine(QByteArray &line)
{
    return readLine(line, -1) == Status::Line;
}

LineReader::Status LineReader::readLine(QByteArray &line, qsizetype maxLength)
{
    line = QByteArray();
    bool started = false;
    // Once the line has passed the limit, the rest of it is only skipped.
    bool skipping = false;
    qsizetype length = 0;
    const auto take = [&](const char *begin, qsizetype count) {
        length += count;
        if (skipping)
            return;
        if (maxLength >= 0 && length > maxLength) {
            skipping = true;
            line = QByteArray();
            return;
        }
        line.append(begin, count);
    };
    const auto status = [&] {
        if (!started)
            return Status::End;
        return skipping ? Status::TooLong : Status::Line;
    };
    for (;;) {
        if (m_begin < m_end) {
            started = true;
            const char *begin = m_buffer + m_begin;
            const auto *feed = static_cast<const char *>(std::memchr(begin, '\n', size_t(m_end - m_begin)));
            if (feed) {
                take(begin, feed - begin);
                m_begin += (feed - begin) + 1;
                return status();
            }
            take(begin, m_end - m_begin);
            m_begin = m_end = 0;
        }
        if (m_finished)
            return status();
        const ssize_t got = ::read(m_descriptor, m_buffer, sizeof m_buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_finished = true;
            return status();
        }
        m_begin = 0;
        m_end = got;
    }
}

} // namespace pk::platform
