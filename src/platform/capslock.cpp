// Caps Lock from the kernel's LED class: every keyboard the kernel knows has
// an "inputN::capslock" LED whose brightness follows the lock.
#include "platform/capslock.h"

#include <QDir>
#include <QFile>

namespace pk::platform {

bool capsLockOn(const QString &ledsRoot)
{
    const QDir root(ledsRoot);
    const QStringList names = root.entryList({QStringLiteral("*::capslock")},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        QFile file(root.filePath(name + QStringLiteral("/brightness")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A brightness file holds one short number; read no more than that.
        bool ok = false;
        const int value = file.read(32).trimmed().toInt(&ok);
        if (ok && value > 0)
            return true;
    }
    return false;
}

bool capsLockOn()
{
    return capsLockOn(QStringLiteral("/sys/class/leds"));
}

} // namespace pk::platform
