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
    line = QByteArray();
    bool started = false;
    for (;;) {
        if (m_begin < m_end) {
            started = true;
            const char *begin = m_buffer + m_begin;
            const auto *feed = static_cast<const char *>(std::memchr(begin, '\n', size_t(m_end - m_begin)));
            if (feed) {
                line.append(begin, feed - begin);
                m_begin += (feed - begin) + 1;
                return true;
            }
            line.append(begin, m_end - m_begin);
            m_begin = m_end = 0;
        }
        if (m_finished)
            return started;
        const ssize_t got = ::read(m_descriptor, m_buffer, sizeof m_buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_finished = true;
            return started;
        }
        m_begin = 0;
        m_end = got;
    }
}

} // namespace pk::platform
