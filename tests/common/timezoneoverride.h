// A scoped time zone for tests whose local times must not depend on the
// machine's zone: capture times, folder dates and the like.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace pk::test {

// Sets the TZ environment variable to `zone` for the object's lifetime and
// then restores the earlier value, or its absence. tzset() makes the C
// library's local-time functions follow each change at once.
class TimeZoneOverride
{
public:
    explicit TimeZoneOverride(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneOverride()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneOverride(const TimeZoneOverride &) = delete;
    TimeZoneOverride &operator=(const TimeZoneOverride &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace pk::test
