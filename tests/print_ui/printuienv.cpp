// The output tests run in the window program's test environment (temporary
// HOME and XDG folders, en_US, a time zone other than UTC), set up before the
// application object exists.
#include "windowtestenv.h"

PK_WINDOW_TEST_ENVIRONMENT
