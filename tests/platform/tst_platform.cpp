// Available memory and the user name, the two platform calls the services use.
#include "platform/memory.h"
#include "platform/username.h"
#include "testmain.h"

#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class EnvOverride
{
public:
    // The old state is read in the initializer list, before the body changes the variable. The
    // name is kept as a pointer, so it must outlive the object; a string literal does.
    EnvOverride(const char *name, const QByteArray &value, bool set)
        : m_name(name)
        , m_hadValue(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvOverride()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so
        // m_hadValue decides between restoring and unsetting.
        if (m_hadValue)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_hadValue;
    QByteArray m_old;
};

} // namespace

// Parsing is checked on fixed texts, while the live calls are checked against sysconf and the
// password database.
class PlatformTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void meminfoParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("bytes");
        // The value is in units of 1024 bytes: 8151870 kB gives 8347514880 bytes.
        QTest::newRow("kB line among others")
            << QByteArray("MemTotal:       16303740 kB\nMemFree:         1234 kB\n"
                          "MemAvailable:    8151870 kB\nBuffers: 1 kB\n")
            << quint64(8151870) * 1024;
        QTest::newRow("no unit means bytes") << QByteArray("MemAvailable: 4096\n") << quint64(4096);
        QTest::newRow("missing line") << QByteArray("MemTotal: 100 kB\nMemFree: 50 kB\n") << quint64(0);
        QTest::newRow("garbage value") << QByteArray("MemAvailable: lots kB\n") << quint64(0);
        QTest::newRow("unknown unit") << QByteArray("MemAvailable: 5 GB\n") << quint64(0);
        // The number is the largest a quint64 holds, so it can be read, but multiplying it by 1024
        // would overflow. The expected answer is 0, not a wrapped product.
        QTest::newRow("overflowing value")
            << QByteArray("MemAvailable: 18446744073709551615 kB\n") << quint64(0);
        QTest::newRow("empty text") << QByteArray() << quint64(0);
    }

    void meminfoParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint64, bytes);
        QCOMPARE(pk::platform::memAvailableFromMeminfo(text), bytes);
    }

    void availableMemoryIsPlausible()
    {
        const quint64 bytes = pk::platform::availableMemory();
        QVERIFY(bytes > 0);
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        // sysconf returns -1 for a value it cannot give, and the cast would turn that into a huge
        // number, so the bound is checked only when both are positive.
        if (pages > 0 && pageSize > 0)
            QVERIFY(bytes <= quint64(pages) * quint64(pageSize));
    }

    void userNameOrder_data()
    {
        QTest::addColumn<bool>("setUsername");
        QTest::addColumn<bool>("setUser");
        QTest::addColumn<QString>("expected");
        QTest::newRow("USERNAME wins over USER") << true << true << QStringLiteral("from-username");
        QTest::newRow("USER without USERNAME") << false << true << QStringLiteral("from-user");
        QTest::newRow("neither: the login name") << false << false << QString();
    }

    void userNameOrder()
    {
        QFETCH(bool, setUsername);
        QFETCH(bool, setUser);
        QFETCH(QString, expected);
        // Both overrides last until the function returns, also when a check fails early, so no
        // row's environment reaches the next.
        const EnvOverride username("USERNAME", "from-username", setUsername);
        const EnvOverride user("USER", "from-user", setUser);
        // An empty expectation stands for the login name, which is known only at run time. It is
        // copied at once because getpwuid returns storage that later calls may overwrite.
        if (expected.isEmpty()) {
            const passwd *entry = getpwuid(getuid());
            QVERIFY(entry && entry->pw_name);
            expected = QString::fromLocal8Bit(entry->pw_name);
        }
        QCOMPARE(pk::platform::userName(), expected);
    }
};

PK_TEST_CLASS(PlatformTest)
#include "tst_platform.moc"
