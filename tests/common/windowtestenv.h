// The environment of the window program's test areas: HOME and the XDG
// folders in a temporary folder, en_US as the default locale and a time zone
// other than UTC. An area installs it before its application object exists
// with PK_WINDOW_TEST_ENVIRONMENT in one of its files.
#pragma once

#include <QString>

namespace pk::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR (mode 0700) into one temporary folder that lives until the
// process ends, sets TZ to Asia/Kolkata and the default QLocale to en_US.
void prepareWindowTestEnvironment();

// The temporary folder that holds the test HOME (empty before preparation).
QString windowTestRoot();

} // namespace pk::test

#define PK_WINDOW_TEST_ENVIRONMENT                                                  \
    static const int pkWindowTestEnvironment = [] {                                 \
        ::pk::test::prepareWindowTestEnvironment();                                 \
        return 0;                                                                   \
    }();

class QImage;

namespace pk::test {

// Keeps a grab() image for reviewers as <ORLENTA_SCREENSHOT_DIR>/<group>/<name>.png
// when that variable is set; does nothing otherwise.
void keepScreenshot(const QImage &image, const QString &group, const QString &name);

} // namespace pk::test
