// The file-manager call on a private message bus: a fake file manager,
// living in its own thread as a real one lives in its own process, records
// what it was asked to show.
#include "platform/filemanager.h"
#include "privatesessionbus.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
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
