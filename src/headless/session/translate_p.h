// The translation context of the headless session's messages.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace pk::headless {

// Messages of the tool-argument checks, translated in one context so that
// the console program's catalog of texts groups them.
inline QString headlessText(const char *text)
{
    return QCoreApplication::translate("pk::headless", text);
}

} // namespace pk::headless
