// A running slideshow keeps the display on: on a private message bus with a
// fake screen saver (in its own thread, as the real one lives in its own
// process), one show inhibits once and releases once with the cookie it got,
// also when it stops before the answer came and when the player is destroyed
// mid-show.
#include "slideshowfixture.h"

#include "platform/displayawake.h"
#include "privatesessionbus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

using namespace pk::test;
using pk::ui::SlideshowOptions;

namespace {

// The D-Bus calls are handled in the thread this object was moved to, while the test reads the
// counters straight from its own thread. So the lists and the count are touched under m_mutex, and
// hold is atomic. QDBusContext gives a slot the connection and message of the call it is serving,
// which a late answer needs.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // While this is true, Inhibit leaves its call unanswered until answerHeld runs. The test sets
    // it without the lock.
    std::atomic<bool> hold{false};

    int inhibits() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inhibits;
    }
    int waiting() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_held.size());
    }
    // Returns a copy in order of arrival, so a test can compare the whole list while the service
    // thread goes on appending to its own.
    QList<uint> uninhibited() const
    {
        QMutexLocker lock(&m_mutex);
        return m_uninhibited;
    }
    // With the count back at zero, the next cookie is 71 again, which lets each test name its
    // cookies outright.
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_inhibits = 0;
        m_uninhibited.clear();
        m_held.clear();
        hold = false;
    }

    // Invoked through a queued call, so that it runs in the service thread. The list is emptied
    // afterwards, so no call is answered twice.
    Q_INVOKABLE void answerHeld()
    {
        QMutexLocker lock(&m_mutex);
        for (const Held &held : std::as_const(m_held))
            held.bus.send(held.call.createReply(QVariant::fromValue(held.cookie)));
        m_held.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(application)
        Q_UNUSED(reason)
        QMutexLocker lock(&m_mutex);
        ++m_inhibits;
        // The first request gets 70 + 1 = 71 and the second 72. Different values, none of them 0,
        // show which grant a later release belongs to.
        const uint cookie = 70 + uint(m_inhibits);
        if (hold) {
            // A delayed reply tells Qt not to send the return value, so the 0 below never reaches
            // the caller. The cookie goes out with answerHeld instead.
            setDelayedReply(true);
            m_held.append({connection(), message(), cookie});
            return 0;
        }
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_uninhibited << cookie;
    }

private:
    // Everything needed to answer later. connection() and message() are valid only during the
    // call, so copies are kept.
    struct Held
    {
        QDBusConnection bus;
        QDBusMessage call;
        uint cookie;
    };
    // Mutable because the const getters lock it too.
    mutable QMutex m_mutex;
    int m_inhibits = 0;
    QList<uint> m_uninhibited;
    QList<Held> m_held;
};

} // namespace

class TestSlideshowAwake : public QObject
{
    Q_OBJECT

private:
    pk::test::PrivateSessionBus bus;
    QString address;
    QThread serviceThread;
    FakeScreenSaver *screenSaver = nullptr;
    int connections = 0;

    // connectToBus hands back the existing connection when a name is used twice. The counter gives
    // each player its own: pk-show-client-1, then pk-show-client-2.
    std::unique_ptr<pk::platform::DisplayAwake> awakeOnPrivateBus()
    {
        const QString name = QStringLiteral("pk-show-client-%1").arg(++connections);
        return std::make_unique<pk::platform::DisplayAwake>(QDBusConnection::connectToBus(address, name));
    }

private Q_SLOTS:
    // The order matters: the address exists once the bus has started, and the object is registered
    // before the service name, so a client that finds the name also finds the object.
    void initTestCase()
    {
        QString error;
        QVERIFY2(bus.start(&error), qPrintable(error));
        address = bus.address();

        screenSaver = new FakeScreenSaver;
        screenSaver->moveToThread(&serviceThread);
        serviceThread.start();
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("pk-show-service"));
        QVERIFY(service.isConnected());
        // ExportAllSlots publishes Inhibit and UnInhibit. answerHeld is invokable but not a slot,
        // so it stays off the bus.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void cleanupTestCase()
    {
        // The connection goes first, then the thread ends, and only then is the object deleted
        // from this thread, when no slot of it can still be running.
        QDBusConnection::disconnectFromBus(QStringLiteral("pk-show-service"));
        serviceThread.quit();
        serviceThread.wait();
        delete screenSaver;
        bus.stop();
    }
    void init() { screenSaver->reset(); }

    void oneShowInhibitsOnceAndReleasesWithTheCookie()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({QColor(255, 0, 0)});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        auto awake = awakeOnPrivateBus();
        // The player takes ownership in the next line, so this plain pointer is for looking only
        // and must not be used after the player is gone.
        const pk::platform::DisplayAwake *request = awake.get();
        player->setDisplayAwake(std::move(awake));
        QVERIFY(player->start(ids));
        QTRY_COMPARE(screenSaver->inhibits(), 1);
        // The grant has come back (a restart while it is still on its way
        // keeps the one request instead, which the next test covers).
        QTRY_VERIFY(request->isHeld());
        // Starting again stops the first show and starts the second.
        QVERIFY(player->start(ids));
        QTRY_COMPARE(screenSaver->uninhibited().size(), 1);
        QTRY_COMPARE(screenSaver->inhibits(), 2);
        player->stop();
        // The order shows that each show gave back its own cookie: 71 from the restart, 72 from
        // the stop.
        QTRY_COMPARE(screenSaver->uninhibited(), (QList<uint>{71, 72}));
        QCOMPARE(screenSaver->inhibits(), 2);
        // A second stop and the destructor release nothing more.
        player->stop();
        player.reset();
        QCOMPARE(screenSaver->uninhibited().size(), 2);
    }

    void aStopBeforeTheAnswerStillReleases()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({QColor(255, 0, 0)});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        player->setDisplayAwake(awakeOnPrivateBus());
        // Set before the start, so the request is already held back when it arrives.
        screenSaver->hold = true;
        QVERIFY(player->start(ids));
        QTRY_COMPARE(screenSaver->waiting(), 1);
        player->stop();
        // No cookie has been handed out yet, so there is nothing that could be released.
        QVERIFY(screenSaver->uninhibited().isEmpty());
        QMetaObject::invokeMethod(screenSaver, "answerHeld", Qt::QueuedConnection);
        // The release can follow only once the late answer has brought cookie 71, although the
        // show ended before that.
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{71});
    }

    void destroyingARunningPlayerReleasesWithoutFinished()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({QColor(255, 0, 0)});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        player->setDisplayAwake(awakeOnPrivateBus());
        QVERIFY(player->start(ids));
        // Waits for the request to arrive, not for its answer, which may still be on its way when
        // the player is destroyed.
        QTRY_COMPARE(screenSaver->inhibits(), 1);
        int finished = 0;
        connect(player.get(), &SlideshowPlayer::finished, this, [&] { ++finished; });
        player.reset();
        QTRY_COMPARE(screenSaver->uninhibited(), QList<uint>{71});
        // The release comes from the destruction itself; a running player that is destroyed does
        // not emit finished.
        QCOMPARE(finished, 0);
    }

    void withoutABusNothingHappens()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({QColor(255, 0, 0)});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        // Nothing listens at this path, so the connection is not connected. The show must still
        // start, run and finish once.
        player->setDisplayAwake(std::make_unique<pk::platform::DisplayAwake>(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("pk-no-bus"))));
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        QVERIFY(player->start(ids));
        QVERIFY(player->isRunning());
        player->stop();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(screenSaver->inhibits(), 0);
    }
};

// Q_OBJECT classes defined in a .cpp file need their moc output included at its end.
PK_TEST_CLASS(TestSlideshowAwake)
#include "tst_slideshowawake.moc"
