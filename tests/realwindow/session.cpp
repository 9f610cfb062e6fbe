// The real-window tests run on their own X display with a window manager,
// in the window program's test environment, both set up before the
// application object exists.
#include "xsession.h"

PK_REAL_WINDOW_SESSION
