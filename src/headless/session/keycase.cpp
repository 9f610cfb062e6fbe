// Key spelling conversions between the stored camelCase JSON forms and the
// snake_case keys of the console program's tools.
#include "headless/session/keycase.h"

#include <QJsonValue>

namespace pk::headless {

QString camelToSnake(const QString &text)
{
    QString result;
    // Room for eight added underscores; a text with more capitals still works, as the string
    // grows.
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        // Each capital is split off on its own, so "fileURL" gives "file_u_r_l" and a leading
        // capital gives a leading "_".
        if (c.isUpper()) {
            result += QLatin1Char('_');
            result += c.toLower();
        } else {
            result += c;
        }
    }
    return result;
}

QString snakeToCamel(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool upperNext = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('_')) {
            // A run of underscores just sets the flag again, so it acts like one.
            upperNext = true;
            continue;
        }
        // Upper-casing leaves a digit as it is: "a_1" gives "a1", which camelToSnake does not turn
        // back.
        result += upperNext ? c.toUpper() : c;
        upperNext = false;
    }
    return result;
}

QStringList snakeKeys(const QJsonObject &object)
{
    QStringList keys;
    keys.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(camelToSnake(it.key()));
    return keys;
}

QJsonObject snakeCaseObject(const QJsonObject &object)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        // Only objects recurse; lists and plain values take the other branch unchanged.
        result.insert(camelToSnake(it.key()), value.isObject() ? QJsonValue(snakeCaseObject(value.toObject())) : value);
    }
    return result;
}

} // namespace pk::headless
