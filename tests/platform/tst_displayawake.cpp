// Keeping the display on, on a private message bus: a fake screen saver and
// a fake desktop portal, each living in its own thread as the real ones live
// in their own processes, record what they were asked.
#include "platform/displayawake.h"
#include "privatesessionbus.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Plays the screen saver's side of the bus. Its slots run in the service thread while the test
// thread polls the getters, so every list and counter is touched under m_mutex. A call to Inhibit
// is either answered at once with a cookie or parked in m_held until answerHeld sends the reply.
// QDBusContext supplies the connection and message needed for that late reply.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // When set, Inhibit calls are answered only by answerHeld (or never).
    std::atomic<bool> hold{false};

    int inhibits() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inhibits;
    }
    // Tests poll this to know that an Inhibit has arrived and is still unanswered, which fixes the
    // moment at which they release or destroy the client object.
    int waiting() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_held.size());
    }
    // Returns a copy made under the lock, so the test can compare the list while the service
    // thread goes on appending.
    QList<uint> uninhibited() const
    {
        QMutexLocker lock(&m_mutex);
        return m_uninhibited;
    }
    QStringList applications() const
    {
        QMutexLocker lock(&m_mutex);
        return m_applications;
    }

    // Runs in the fake's thread: answers every held Inhibit.
    Q_INVOKABLE void answerHeld()
    {
        // The replies go out on the connection stored with each call, since the context of the
        // original call is gone by now. fromValue keeps the cookie an unsigned integer, the type
        // that Inhibit returns.
        QMutexLocker lock(&m_mutex);
        for (const Held &held : std::as_const(m_held))
            held.bus.send(held.call.createReply(QVariant::fromValue(held.cookie)));
        // Emptying the list keeps a second run from answering the same call twice.
        m_held.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason)
        QMutexLocker lock(&m_mutex);
        ++m_inhibits;
        m_applications << application;
        // The counter is raised first, so the first cookie is 40 + 1 = 41 and the second is 42.
        // Tests rely on these numbers to tell which request was undone.
        const uint cookie = 40 + uint(m_inhibits);
        if (hold) {
            // Tells Qt D-Bus not to send a reply when the slot returns, so the 0 returned below
            // never reaches the caller.
            setDelayedReply(true);
            // connection() and message() are only meaningful during the call, so both are stored
            // for the later reply.
            m_held.append({connection(), message(), cookie});
            return 0;
        }
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        // Every cookie is recorded as it comes, unknown or repeated ones too, so a double release
        // would show up as {41, 41}.
        m_uninhibited << cookie;
    }

private:
    // What a late answer needs: where to send it, which call it belongs to and the cookie promised
    // to that call.
    struct Held
    {
        QDBusConnection bus;
        QDBusMessage call;
        uint cookie;
    };
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    int m_inhibits = 0;
    QList<uint> m_uninhibited;
    QStringList m_applications;
    QList<Held> m_held;
};

// FakePortal hands out this path and serve registers the FakeRequest under it. The two must agree,
// or a Close would find no object.
const QString kRequestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t");

// Plays the portal, which answers with the path of a request object instead of a cookie. The
// inhibition is ended by calling Close on that object, so the release is seen by FakeRequest and
// not here.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    QList<uint> flags() const
    {
        QMutexLocker lock(&m_mutex);
        return m_flags;
    }

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options)
    {
        Q_UNUSED(window)
        Q_UNUSED(options)
        QMutexLocker lock(&m_mutex);
        m_flags << flags;
        return QDBusObjectPath(kRequestPath);
    }

private:
    mutable QMutex m_mutex;
    QList<uint> m_flags;
};

// Stands at kRequestPath and counts the Close calls. A count rather than a flag lets a test notice
// a second Close.
class FakeRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    int closed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closed;
    }

public Q_SLOTS:
    void Close()
    {
        QMutexLocker lock(&m_mutex);
        ++m_closed;
    }

private:
    mutable QMutex m_mutex;
    int m_closed = 0;
};

} // namespace

// The bus lives for the whole run, while the fakes and their thread's event loop are renewed for
// each test. The DisplayAwake under test stays in the test thread, and the QTRY macros keep that
// thread's events running while they wait for answers to cross the bus.
class TestDisplayAwake : public QObject
{
    Q_OBJECT

private:
    pk::test::PrivateSessionBus bus;
    QString address;
    QThread serviceThread;
    FakeScreenSaver *screenSaver = nullptr;
    FakePortal *portal = nullptr;
    FakeRequest *request = nullptr;
    // Never reset between tests. Qt keeps connections by name for the whole process, so a growing
    // number gives each call of serve a pair of unused names.
    int connections = 0;

    // A fresh pair of connections: the service side offers the named fakes,
    // the client side is what the code under test talks through.
    QDBusConnection serve(bool withScreenSaver, bool withPortal)
    {
        const QString name = QStringLiteral("pk-awake-service-%1").arg(++connections);
        QDBusConnection service = QDBusConnection::connectToBus(address, name);
        if (withScreenSaver) {
            // The object is registered before the service name is claimed, so whoever sees the
            // name also finds the object. Only slots are exported, which keeps answerHeld, a plain
            // invokable, off the bus.
            service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
                                   QDBusConnection::ExportAllSlots);
            service.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
        }
        if (withPortal) {
            service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                   QDBusConnection::ExportAllSlots);
            service.registerObject(kRequestPath, request, QDBusConnection::ExportAllSlots);
            service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        // Uses the number already raised above, so the first pair is pk-awake-service-1 and
        // pk-awake-client-1.
        return QDBusConnection::connectToBus(address, QStringLiteral("pk-awake-client-%1").arg(connections));
    }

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

    void init()
    {
        // The fakes get no parent because Qt refuses to move an object with a parent to another
        // thread. They are moved from the thread that made them, before the service thread starts.
        screenSaver = new FakeScreenSaver;
        portal = new FakePortal;
        request = new FakeRequest;
        screenSaver->moveToThread(&serviceThread);
        portal->moveToThread(&serviceThread);
        request->moveToThread(&serviceThread);
        serviceThread.start();
    }
    void cleanup()
    {
        // Goes through all numbers handed out so far; names closed after earlier tests are simply
        // no longer there. The connections go first, so no further calls are delivered to the
        // fakes.
        for (int i = 1; i <= connections; ++i) {
            QDBusConnection::disconnectFromBus(QStringLiteral("pk-awake-service-%1").arg(i));
            QDBusConnection::disconnectFromBus(QStringLiteral("pk-awake-client-%1").arg(i));
        }
        serviceThread.quit();
        // quit only asks the event loop to end. Waiting for the thread makes sure no slot is still
        // running when the fakes are deleted from this thread.
        serviceThread.wait();
        delete screenSaver;
        delete portal;
        delete request;
    }

    void withoutABusNothingHappens()
    {
        // No socket exists at this address, so the connection object is there but not connected.
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("pk-awake-none"));
        QVERIFY(!none.isConnected());
        {
            pk::platform::DisplayAwake awake(none);
            awake.acquire();
            // isAcquired tells what the caller wants and isHeld what a service has granted;
            // without a bus the first can be true and the second cannot.
            QVERIFY(awake.isAcquired());
            QVERIFY(!awake.isHeld());
            awake.release();
            QVERIFY(!awake.isAcquired());
            // Left acquired on purpose, so the destructor also runs with an open wish and no bus.
            awake.acquire();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-awake-none"));
    }

    void oneInhibitAndOneUnInhibitWithTheCookie()
    {
        pk::platform::DisplayAwake awake(serve(true, true));
        awake.acquire();
        QTRY_VERIFY(awake.isHeld());
        // Repeated calls must not reach the bus: a second acquire asks nothing new and a second
        // release gives nothing back, leaving one Inhibit and the list {41}.
        awake.acquire();
        QCOMPARE(screenSaver->inhibits(), 1);
        QVERIFY(!screenSaver->applications().first().isEmpty());
        awake.release();
        awake.release();
        QVERIFY(!awake.isHeld());
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{41});
        // The screen saver answered, so the portal was never asked.
        QVERIFY(portal->flags().isEmpty());

        // A second round asks again and releases its own cookie.
        awake.acquire();
        QTRY_VERIFY(awake.isHeld());
        awake.release();
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QTRY_COMPARE(screenSaver->uninhibited(), (QList<uint>{41, 42}));
        // Counts both rounds, so an Inhibit sent late by the repeated acquire of the first round
        // would show here as a third.
        QCOMPARE(screenSaver->inhibits(), 2);
    }

    void aReleaseBeforeTheAnswerUndoesItWhenItComes()
    {
        // Must be set before acquire, or the fake could answer at once and the release would no
        // longer fall between request and answer.
        screenSaver->hold = true;
        pk::platform::DisplayAwake awake(serve(true, false));
        awake.acquire();
        QTRY_COMPARE(screenSaver->waiting(), 1);
        awake.release();
        QVERIFY(!awake.isAcquired());
        // The client has no cookie yet, so there is nothing it could give back.
        QVERIFY(screenSaver->uninhibited().isEmpty());
        // Runs answerHeld in the fake's own thread and waits until it has returned. The client may
        // still have to process the reply, so the next check polls.
        QVERIFY(QMetaObject::invokeMethod(screenSaver, "answerHeld", Qt::BlockingQueuedConnection));
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{41});
        QVERIFY(!awake.isHeld());
        QCOMPARE(screenSaver->inhibits(), 1);
    }

    void releasedThenAskedAgainWhileAnsweringKeepsIt()
    {
        screenSaver->hold = true;
        pk::platform::DisplayAwake awake(serve(true, false));
        awake.acquire();
        QTRY_COMPARE(screenSaver->waiting(), 1);
        awake.release();
        // The first Inhibit is still unanswered, so its reply can serve the renewed wish: the
        // count stays 1 and cookie 41 is not returned until the last release.
        awake.acquire();
        QVERIFY(QMetaObject::invokeMethod(screenSaver, "answerHeld", Qt::BlockingQueuedConnection));
        QTRY_VERIFY(awake.isHeld());
        QCOMPARE(screenSaver->inhibits(), 1);
        QVERIFY(screenSaver->uninhibited().isEmpty());
        awake.release();
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{41});
    }

    void theDestructorReleases_data()
    {
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("held") << true;
        QTest::newRow("still asking") << false;
    }
    void theDestructorReleases()
    {
        QFETCH(bool, answeredFirst);
        screenSaver->hold = !answeredFirst;
        // Kept outside the inner scope, so the connection outlives the object and can still carry
        // its UnInhibit or receive the late reply.
        const QDBusConnection client = serve(true, false);
        {
            pk::platform::DisplayAwake awake(client);
            awake.acquire();
            if (answeredFirst)
                QTRY_VERIFY(awake.isHeld());
            else
                QTRY_COMPARE(screenSaver->waiting(), 1);
        }
        // The object was destroyed before it learned its cookie. Once the answer comes, 41 must
        // still be given back although the asker is gone.
        if (!answeredFirst) {
            QVERIFY(screenSaver->uninhibited().isEmpty());
            QVERIFY(QMetaObject::invokeMethod(screenSaver, "answerHeld", Qt::BlockingQueuedConnection));
        }
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{41});
    }

    void thePortalStandsInForAMissingScreenSaver()
    {
        // The screen saver's name is not on the bus, so the call to it fails and the portal is
        // asked instead.
        pk::platform::DisplayAwake awake(serve(false, true));
        awake.acquire();
        QTRY_VERIFY(awake.isHeld());
        // Comparing the whole list checks both the flags and that the portal was asked exactly
        // once.
        QCOMPARE(portal->flags(), QList<uint>{8});
        QCOMPARE(screenSaver->inhibits(), 0);
        awake.release();
        // The portal gave a request path and no cookie, so the release arrives as one Close on
        // that object.
        QTRY_COMPARE(request->closed(), 1);
        QVERIFY(!awake.isHeld());
    }

    void aServiceThatNeverAnswersBlocksNothing()
    {
        // answerHeld is not called in this test, so release and the destructor both have to finish
        // with the request still open.
        screenSaver->hold = true;
        {
            pk::platform::DisplayAwake awake(serve(true, false));
            awake.acquire();
            QTRY_COMPARE(screenSaver->waiting(), 1);
            awake.release();
            QVERIFY(!awake.isHeld());
        }
        // Checked after the object is gone: the destructor neither asks again nor returns a cookie
        // it was never given.
        QCOMPARE(screenSaver->inhibits(), 1);
        QVERIFY(screenSaver->uninhibited().isEmpty());
    }
};

PK_TEST_CLASS(TestDisplayAwake)
#include "tst_displayawake.moc"
