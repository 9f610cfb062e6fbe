// Small helpers the session's tool files share: error reporting through an
// optional out-parameter, translated fallbacks and the argument-key check.
#pragma once

#include "headless/session/acceptedkeys.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"

#include <QJsonObject>
#include <QString>

namespace pk::headless {

// How many photo ids a tool's reply lists at most; the count is always whole.
inline constexpr int kMaxListedIds = 200;

// Stores message in *error when the caller asked for one.
inline void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// setError, then false: for checks that return whether they passed.
inline bool fail(QString *error, const QString &message)
{
    setError(error, message);
    return false;
}

// text, or the translated fallback when text is empty.
inline QString orFallback(const QString &text, const char *fallback)
{
    return text.isEmpty() ? headlessText(fallback) : text;
}

// The refusal of a key that tool does not accept, or an empty string.
inline QString checkTool(const QJsonObject &arguments, const QString &tool)
{
    return unknownKeyError(arguments, acceptedKeys(tool), tool);
}

} // namespace pk::headless
