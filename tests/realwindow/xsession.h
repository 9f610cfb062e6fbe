// A private X display with a window manager for the real-window tests.
#pragma once

#include <QByteArray>

namespace pk::test {

// Prepares the window test environment (temporary HOME and XDG folders, a
// time zone off UTC), starts Xvfb at 1920 x 1080 on a free display number
// and openbox on it, and points DISPLAY and QT_QPA_PLATFORM=xcb there. Call
// before the application object exists; a second call does nothing. Both
// programs end with this process.
void startXSession();

// ":N", empty before startXSession.
QByteArray xDisplay();

} // namespace pk::test

#define PK_REAL_WINDOW_SESSION                                                      \
    static const int pkRealWindowSession = [] {                                     \
        ::pk::test::startXSession();                                                \
        return 0;                                                                   \
    }();
