// A second screen for the offscreen platform, connected and disconnected at
// run time, for the tests of what follows the screens.
#pragma once

#include "testmain.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QScreen>
#include <QSignalSpy>
#include <QSize>

#include <algorithm>

#include <dlfcn.h>

namespace pk::test {

// The offscreen platform's configuration, read and changed at run time
// through its native interface. That interface is a class of Qt's private
// API, so its integration lookup is found in the object's virtual table at
// the slot that holds the base class's own lookup in the base's table; both
// are exported by Qt Gui. The configuration the test started with comes back
// when the object goes.
class OffscreenScreens
{
public:
    OffscreenScreens()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        m_get = reinterpret_cast<Get>(integrationResource("configuration"));
        m_set = reinterpret_cast<Set>(integrationResource("setConfiguration"));
        if (m_get && m_set)
            m_initial = m_get(QGuiApplication::platformNativeInterface());
    }
    ~OffscreenScreens()
    {
        if (isAvailable())
            m_set(m_initial, QGuiApplication::platformNativeInterface());
    }
    OffscreenScreens(const OffscreenScreens &) = delete;
    OffscreenScreens &operator=(const OffscreenScreens &) = delete;

    bool isAvailable() const { return m_get && m_set && m_initial.contains(QStringLiteral("screens")); }

    // Connects a screen to the right of the others: its size in the
    // platform's pixels, the pixel ratio the platform gives, and its logical
    // resolution (192 asks Qt to scale by 2, as a desktop set to 200 % does).
    // The new screen, or null.
    QScreen *add(const QString &name, const QSize &size, double dpr = 1.0, int logicalDpi = 96)
    {
        QJsonObject configuration = m_get(QGuiApplication::platformNativeInterface());
        QJsonArray screens = configuration.value(QStringLiteral("screens")).toArray();
        int right = 0;
        for (const QJsonValue &screen : std::as_const(screens))
            right = std::max(right, screen[QStringLiteral("x")].toInt() + screen[QStringLiteral("width")].toInt());
        screens.append(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("x"), right},
                                   {QStringLiteral("y"), 0},
                                   {QStringLiteral("width"), size.width()},
                                   {QStringLiteral("height"), size.height()},
                                   {QStringLiteral("logicalDpi"), logicalDpi},
                                   {QStringLiteral("logicalBaseDpi"), 96},
                                   {QStringLiteral("dpr"), dpr}});
        configuration.insert(QStringLiteral("screens"), screens);
        QSignalSpy added(qApp, &QGuiApplication::screenAdded);
        m_set(configuration, QGuiApplication::platformNativeInterface());
        if (added.isEmpty() && !added.wait(pk::test::kWaitMs))
            return nullptr;
        return added.first().first().value<QScreen *>();
    }

    // Disconnects the screen of that name; false when none went.
    bool remove(const QString &name)
    {
        QJsonObject configuration = m_get(QGuiApplication::platformNativeInterface());
        QJsonArray screens;
        for (const QJsonValue &screen : configuration.value(QStringLiteral("screens")).toArray()) {
            if (screen[QStringLiteral("name")].toString() != name)
                screens.append(screen);
        }
        configuration.insert(QStringLiteral("screens"), screens);
        QSignalSpy removed(qApp, &QGuiApplication::screenRemoved);
        m_set(configuration, QGuiApplication::platformNativeInterface());
        return !removed.isEmpty() || removed.wait(pk::test::kWaitMs);
    }

private:
    using Get = QJsonObject (*)(QPlatformNativeInterface *);
    using Set = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    using Lookup = void *(*)(QPlatformNativeInterface *, const QByteArray &);

    static void *integrationResource(const QByteArray &resource)
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        void *baseLookup =
            dlsym(RTLD_DEFAULT, "_ZN24QPlatformNativeInterface28nativeResourceForIntegrationERK10QByteArray");
        auto *baseTable = static_cast<void *const *>(dlsym(RTLD_DEFAULT, "_ZTV24QPlatformNativeInterface"));
        if (!native || !baseLookup || !baseTable)
            return nullptr;
        // A virtual table's symbol starts with the offset to the top and the
        // type information; the function slots follow.
        baseTable += 2;
        void *const *table = *reinterpret_cast<void *const *const *>(native);
        for (int slot = 0; slot < 40; ++slot) {
            if (baseTable[slot] == baseLookup)
                return reinterpret_cast<Lookup>(table[slot])(native, resource);
        }
        return nullptr;
    }

    Get m_get = nullptr;
    Set m_set = nullptr;
    QJsonObject m_initial;
};

} // namespace pk::test

// Skips the test on other platforms; on the offscreen platform the screens
// must be reachable.
#define PK_REQUIRE_SCREENS(screens)                                                                      \
    do {                                                                                                  \
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))                              \
            QSKIP("screens are changed at run time on the offscreen platform only");                     \
        QVERIFY2((screens).isAvailable(), "the offscreen platform's configuration could not be reached"); \
    } while (false)
