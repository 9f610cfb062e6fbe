// The two spellings of keys: stored JSON forms use camelCase, the console
// program's tools accept and show snake_case.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pk::headless {

// Every upper-case letter becomes "_" and its lower-case form:
// "limitFileSizeKb" gives "limit_file_size_kb", "insetX" gives "inset_x".
QString camelToSnake(const QString &text);

// Every "_" is dropped and the next character that is no "_" upper-cased:
// "limit_file_size_kb" gives "limitFileSizeKb", "a__b" gives "aB", a
// trailing "_" vanishes.
QString snakeToCamel(const QString &text);

// The object's keys in snake_case, in the object's key order.
QStringList snakeKeys(const QJsonObject &object);

// A copy with every key in snake_case, nested objects converted the same
// way; lists are copied as they are (objects inside them keep their keys).
QJsonObject snakeCaseObject(const QJsonObject &object);

} // namespace pk::headless
