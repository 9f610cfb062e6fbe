// The display kept on through the desktop's session bus. Every call is
// asynchronous; the state lives in a shared record so that an answer that
// arrives after the owner is gone can still undo its request.
#include "platform/displayawake.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace pk::platform {

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");

// The portal's flag for "the session must not go idle".
constexpr uint kPortalIdleFlag = 8;
// A desktop that does not answer must not keep a request in flight forever.
constexpr int kCallTimeoutMs = 5000;

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Pelkamor Orlenta") : name;
}

QString reasonText()
{
    return QStringLiteral("Showing photos");
}

} // namespace

struct DisplayAwakeState
{
    enum class Stage { Idle, Asking, Held };
    enum class Via { ScreenSaver, Portal };

    explicit DisplayAwakeState(const QDBusConnection &connection) : bus(connection) {}

    QDBusConnection bus;
    bool wanted = false;
    Stage stage = Stage::Idle;
    Via via = Via::ScreenSaver;
    uint cookie = 0;
    QString handle;
};

namespace {

using State = std::shared_ptr<DisplayAwakeState>;

// Undoes a granted request without waiting for an answer.
void sendRelease(const State &state)
{
    if (state->via == DisplayAwakeState::Via::ScreenSaver) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("UnInhibit"));
        call << state->cookie;
        state->bus.send(call);
    } else {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kPortalService, state->handle, kPortalRequest, QStringLiteral("Close"));
        state->bus.send(call);
    }
    state->stage = DisplayAwakeState::Stage::Idle;
    state->cookie = 0;
    state->handle.clear();
}

void ask(const State &state, DisplayAwakeState::Via via);

void takeReply(const State &state, DisplayAwakeState::Via via, const QDBusPendingCall &call)
{
    state->stage = DisplayAwakeState::Stage::Idle;
    if (call.isError()) {
        // No screen saver service on this bus: the desktop portal may still
        // be able to hold the session awake.
        if (via == DisplayAwakeState::Via::ScreenSaver && state->wanted
            && call.error().type() == QDBusError::ServiceUnknown)
            ask(state, DisplayAwakeState::Via::Portal);
        return;
    }
    state->via = via;
    if (via == DisplayAwakeState::Via::ScreenSaver) {
        const QDBusPendingReply<uint> reply = call;
        state->cookie = reply.value();
    } else {
        const QDBusPendingReply<QDBusObjectPath> reply = call;
        state->handle = reply.value().path();
    }
    state->stage = DisplayAwakeState::Stage::Held;
    // Released while the desktop was still answering.
    if (!state->wanted)
        sendRelease(state);
}

void ask(const State &state, DisplayAwakeState::Via via)
{
    QDBusMessage call;
    if (via == DisplayAwakeState::Via::ScreenSaver) {
        call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                              QStringLiteral("Inhibit"));
        call << applicationName() << reasonText();
    } else {
        call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibit, QStringLiteral("Inhibit"));
        call << QString() << kPortalIdleFlag << QVariantMap{{QStringLiteral("reason"), reasonText()}};
    }
    state->stage = DisplayAwakeState::Stage::Asking;
    // The watcher belongs to the application, not to the owner of the
    // request: the answer must be handled even after the owner is gone.
    auto *watcher = new QDBusPendingCallWatcher(state->bus.asyncCall(call, kCallTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state, via](QDBusPendingCallWatcher *done) {
                         takeReply(state, via, *done);
                         done->deleteLater();
                     });
}

} // namespace

DisplayAwake::DisplayAwake() : DisplayAwake(QDBusConnection::sessionBus())
{
}

DisplayAwake::DisplayAwake(const QDBusConnection &bus) : d(std::make_shared<DisplayAwakeState>(bus))
{
}

DisplayAwake::~DisplayAwake()
{
    release();
}

void DisplayAwake::acquire()
{
    if (d->wanted)
        return;
    d->wanted = true;
    if (d->stage == DisplayAwakeState::Stage::Idle && d->bus.isConnected())
        ask(d, DisplayAwakeState::Via::ScreenSaver);
}

void DisplayAwake::release()
{
    if (!d->wanted)
        return;
    d->wanted = false;
    // A request still in flight is undone when its answer comes.
    if (d->stage == DisplayAwakeState::Stage::Held)
        sendRelease(d);
}

bool DisplayAwake::isAcquired() const
{
    return d->wanted;
}

bool DisplayAwake::isHeld() const
{
    return d->stage == DisplayAwakeState::Stage::Held;
}

} // namespace pk::platform
