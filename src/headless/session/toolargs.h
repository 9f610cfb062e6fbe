// The checks every tool of the console program runs on its JSON arguments:
// the unknown-key check, typed readers, word lists, type words and the check
// of a nested spec against a stored JSON form.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace pk::headless {

// Argument conventions: keys are matched case-sensitively; a key that is not
// in the object keeps the caller's default, while a key present with JSON
// null is a wrong value. Every check stops at its first failure and reports
// one message; on failure the readers leave their output untouched and store
// the message through `error` when it is not null (on success `error` is not
// touched). Nothing here keeps state; every function is safe on any thread.

// The largest magnitude readWholeNumber accepts: beyond 2^53 a double no
// longer holds every whole number, and a cast to qint64 of a larger value
// would be undefined.
inline constexpr qint64 kMaxWholeNumber = qint64(1) << 53;

// "Unknown key "k" in where. Accepted: a, b, c." for the first key, in the
// object's own (sorted) key order, that `accepted` does not hold; an empty
// text when every key is accepted.
QString unknownKeyError(const QJsonObject &object, const QStringList &accepted, const QString &where);

// The size limits of inputlimits.h over a tool call's arguments, checked
// before any of them is parsed: every text, at any depth, within
// kMaxTextLength; every "keywords" list within kMaxKeywordNames names;
// every "settings" or "develop_settings" object within kMaxSettingsBytes of
// compact JSON. The message for the first value over its limit (in key
// order, depth first), naming it by its path ("photos.text",
// "operations[2].arguments.title"); an empty text when all fit.
QString argumentSizeError(const QJsonObject &arguments);

// True when `key` is absent (value untouched) or true/false (value set).
// Null and the texts "true" / "false" fail.
bool readBool(const QJsonObject &object, const QString &key, bool &value, QString *error);

// True when `key` is absent or a JSON number equal to its own floor within
// minimum..maximum (so 3 and 3.0 pass, 3.5, "3" and 1e300 fail).
bool readInt(const QJsonObject &object, const QString &key, int minimum, int maximum, int &value,
             QString *error);

// True when `key` is absent or text; an empty text is accepted and stored,
// nothing is trimmed.
bool readText(const QJsonObject &object, const QString &key, QString &value, QString *error);

// Ids and counts that need 64 bits: true when `value` is a JSON number whose
// whole part (the fraction dropped) lies within minimum..maximum and within
// plus or minus kMaxWholeNumber; `out` then takes that whole part. Callers
// give their own message on false: the key's, or for an id its not-found one.
bool readWholeNumber(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out);

// True when `allowed` holds `word` exactly; otherwise "k": "word" is not one
// of a, b, c. Callers that accept any case trim and lower-case first.
bool checkOneOf(const QString &key, const QString &word, const QStringList &allowed, QString *error);

// The word a message uses for a value's type: "true / false", "a number",
// "text", "a list", "an object", or "a value" for null and undefined.
QString jsonTypeWord(const QJsonValue &value);

// Checks a snake_case spec against a camelCase reference object (a stored
// JSON form whose values give the accepted types) and merges it into
// `output`: keys the spec names take the spec's value, nested objects are
// checked and merged key by key, lists are taken whole. Top-level callers
// pass the reference as the output so unnamed keys keep its values. Range
// and vocabulary checks are the caller's. On failure `output` may already
// hold some merged keys: callers discard it.
bool checkNested(const QJsonObject &spec, const QJsonObject &reference, const QString &where,
                 QJsonObject &output, QString *error);

} // namespace pk::headless
