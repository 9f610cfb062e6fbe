// Keeping the display on while something is watched (a slideshow): the
// screen saver and the blanking of the screen are held off on the desktop's
// session bus.
#pragma once

#include <QDBusConnection>

#include <memory>

namespace pk::platform {

struct DisplayAwakeState;

// Asks the desktop not to blank the screen. acquire and release are each
// idempotent and never block: the request goes out with
// org.freedesktop.ScreenSaver.Inhibit and its cookie is kept for UnInhibit;
// when no screen saver service answers, the desktop portal's
// org.freedesktop.portal.Inhibit with the idle flag takes its place and its
// request is closed on release. A release that comes before the desktop has
// answered undoes the request as soon as the answer arrives, even when this
// object is gone by then. Without a bus nothing happens. The destructor
// releases. GUI thread only.
class DisplayAwake
{
public:
    // On the user's session bus.
    DisplayAwake();
    // On the given bus (a private bus in checks).
    explicit DisplayAwake(const QDBusConnection &bus);
    ~DisplayAwake();

    DisplayAwake(const DisplayAwake &) = delete;
    DisplayAwake &operator=(const DisplayAwake &) = delete;

    void acquire();
    void release();
    // Whether acquire is in force (asked for and not released), whatever the
    // desktop has answered so far.
    bool isAcquired() const;
    // Whether the desktop has granted the request and it is still held.
    bool isHeld() const;

private:
    std::shared_ptr<DisplayAwakeState> d;
};

} // namespace pk::platform
