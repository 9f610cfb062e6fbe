// The file-manager call on a private message bus: a fake file manager,
// living in its own thread as a real one lives in its own process, records
// what it was asked to show.
#include "platform/filemanager.h"
#include "privatesessionbus.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        QMutexLocker lock(&m_mutex);
        m_shown << uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

// Takes the file manager's name and the call, but never answers it, as a
// file manager that hangs.
class SilentFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    int calls() const { return m_calls.loadAcquire(); }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(uris)
        Q_UNUSED(startupId)
        setDelayedReply(true);
        m_calls.fetchAndAddRelease(1);
    }

private:
    QAtomicInt m_calls;
};

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

private:
    pk::test::PrivateSessionBus bus;
    QString address;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(bus.start(&error), qPrintable(error));
        address = bus.address();
    }
    void cleanupTestCase()
    {
        bus.stop();
    }

    void aFileManagerOnTheBusShowsTheFile()
    {
        QThread thread;
        FakeFileManager manager;
        manager.moveToThread(&thread);
        thread.start();
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("pk-fm-service"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("pk-fm-client"));
        QVERIFY(pk::platform::showItemsOnBus(client, QStringLiteral("/tmp/a folder/Orlenta-1.1.0.deb")));
        QCOMPARE(manager.shown(), QStringList{QStringLiteral("file:///tmp/a%20folder/Orlenta-1.1.0.deb")});

        // Without a file manager on the bus the call reports failure.
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QVERIFY(!pk::platform::showItemsOnBus(client, QStringLiteral("/tmp/x.deb")));
        QCOMPARE(manager.shown().size(), 1);

        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-client"));
        thread.quit();
        thread.wait();
    }

    // A bus on which no one owns the file manager's name and no service
    // can be started for it: the bus refuses the call, which is a failure.
    void noFileManagerOnTheBusFails()
    {
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("pk-fm-nobody"));
        QVERIFY(client.isConnected());
        QVERIFY(!client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(!client.interface()->activatableServiceNames().value().contains(
            QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(!pk::platform::showItemsOnBus(client, QStringLiteral("/tmp/x.deb")));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-nobody"));
    }

    // A bus that knows a file manager service but cannot start it (its
    // program is gone): the bus's start error is a failure, not a success.
    void aFileManagerThatCannotStartFails()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("dbus-1/services"))));
        QFile service(data.filePath(QStringLiteral("dbus-1/services/org.freedesktop.FileManager1.service")));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + QFile::encodeName(data.path())
                      + "/no-such-file-manager\n");
        service.close();
        pk::test::PrivateSessionBus activating;
        {
            const ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(data.path()));
            QString error;
            QVERIFY2(activating.start(&error), qPrintable(error));
        }
        QDBusConnection client = QDBusConnection::connectToBus(activating.address(), QStringLiteral("pk-fm-activate"));
        QVERIFY(client.isConnected());
        QVERIFY(client.interface()->activatableServiceNames().value().contains(
            QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(!pk::platform::showItemsOnBus(client, QStringLiteral("/tmp/x.deb")));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-activate"));
        activating.stop();
    }

    // A file manager that takes the call and never answers: no answer is a
    // failure once the call's time is up, never a success.
    void aFileManagerThatNeverAnswersFails()
    {
        QThread thread;
        SilentFileManager manager;
        manager.moveToThread(&thread);
        thread.start();
        const auto stopThread = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("pk-fm-silent"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("pk-fm-waiting"));
        QVERIFY(!pk::platform::showItemsOnBus(client, QStringLiteral("/tmp/x.deb")));
        QCOMPARE(manager.calls(), 1);
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-silent"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-waiting"));
    }

    void noBusNoCall()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                   QStringLiteral("pk-fm-none"));
        QVERIFY(!none.isConnected());
        QVERIFY(!pk::platform::showItemsOnBus(none, QStringLiteral("/tmp/x.deb")));
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-fm-none"));
    }
};

PK_TEST_CLASS(TestFileManager)
#include "tst_filemanager.moc"
