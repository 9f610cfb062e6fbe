// The typed readers and checks behind every tool argument of the console
// program. Messages are built with one multi-argument arg() call each, so a
// key or word that itself holds "%1" is shown as given.
#include "headless/session/toolargs.h"

#include "headless/session/inputlimits.h"
#include "headless/session/keycase.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace pk::headless {

namespace {

// Both spellings mark an object that checkSizes measures as a whole, at whatever depth it turns
// up.
bool isSettingsKey(const QString &key)
{
    return key == QLatin1String("settings") || key == QLatin1String("develop_settings");
}

// The size checks of argumentSizeError for one value and everything inside
// it; `path` names the value in messages.
bool checkSizes(const QJsonValue &value, const QString &key, const QString &path, QString *error)
{
    switch (value.type()) {
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    case QJsonValue::String:
        if (value.toString().size() > kMaxTextLength)
            return fail(error, headlessText("\"%1\" is longer than the %2 characters a text may have.")
                                   .arg(path, QString::number(kMaxTextLength)));
        return true;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (key == QLatin1String("keywords") && array.size() > kMaxKeywordNames)
            return fail(error, headlessText("\"%1\" holds more than the %2 names a keyword list may have.")
                                   .arg(path, QString::number(kMaxKeywordNames)));
        // Elements inherit the list's key, so a list nested in "keywords" has the same limit and
        // an object inside a "settings" list is measured as settings. The path gains the index:
        // "operations" becomes "operations[2]".
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!checkSizes(array.at(i), key, path + QStringLiteral("[%1]").arg(i), error))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Measured as the text it stands for: the settings reader's cost
        // follows the number of values, which that text bounds.
        if (isSettingsKey(key)
            && QJsonDocument(object).toJson(QJsonDocument::Compact).size() > kMaxSettingsBytes)
            return fail(error,
                        headlessText("\"%1\" is larger than the %2 bytes of JSON develop settings may have.")
                            .arg(path, QString::number(kMaxSettingsBytes)));
        // Inside an object each value is judged by its own key, and the path grows by a dot and
        // that key. This also runs for settings that passed the whole-object check, since a single
        // text in them may still be too long.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!checkSizes(it.value(), it.key(), path + QLatin1Char('.') + it.key(), error))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

// Starts the recursion with each top-level key as both key and path, and stops at the first value
// that fails.
QString argumentSizeError(const QJsonObject &arguments)
{
    QString error;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!checkSizes(it.value(), it.key(), it.key(), &error))
            return error;
    }
    return QString();
}

QString unknownKeyError(const QJsonObject &object, const QStringList &accepted, const QString &where)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!accepted.contains(it.key(), Qt::CaseSensitive))
            return headlessText("Unknown key \"%1\" in %2. Accepted: %3.")
                .arg(it.key(), where, accepted.join(QLatin1String(", ")));
    }
    return QString();
}

bool readBool(const QJsonObject &object, const QString &key, bool &value, QString *error)
{
    const QJsonValue found = object.value(key);
    if (found.isUndefined())
        return true;
    // The type is tested first because toBool() would quietly turn any other type into false.
    if (!found.isBool()) {
        setError(error, headlessText("\"%1\" must be true or false.").arg(key));
        return false;
    }
    value = found.toBool();
    return true;
}

bool readInt(const QJsonObject &object, const QString &key, int minimum, int maximum, int &value,
             QString *error)
{
    // Only an absent key counts as undefined. Null is a value of the wrong type and is refused
    // below.
    const QJsonValue found = object.value(key);
    if (found.isUndefined())
        return true;
    const double number = found.toDouble();
    // Compared as doubles before any conversion: 1e300 must fail here, not
    // overflow an int cast.
    if (!found.isDouble() || number < double(minimum) || number > double(maximum) || number != std::floor(number)) {
        setError(error, headlessText("\"%1\" must be a whole number from %2 to %3.")
                            .arg(key, QString::number(minimum), QString::number(maximum)));
        return false;
    }
    // The number is whole and lies between two int bounds, so the cast loses nothing.
    value = int(number);
    return true;
}

bool readText(const QJsonObject &object, const QString &key, QString &value, QString *error)
{
    const QJsonValue found = object.value(key);
    if (found.isUndefined())
        return true;
    if (!found.isString()) {
        setError(error, headlessText("\"%1\" must be text.").arg(key));
        return false;
    }
    value = found.toString();
    return true;
}

bool readWholeNumber(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out)
{
    if (!value.isDouble())
        return false;
    // The fraction is dropped before the range test: 3.9 is read as 3, and -0.5 becomes zero and
    // so passes a minimum of 0.
    const double whole = std::trunc(value.toDouble());
    // Both bounds are clamped to 2^53 before they become doubles, where they are still exact. The
    // largest qint64 would round up to 2^63, and a number equal to that would pass the test and
    // overflow the cast.
    const double low = double(qMax(minimum, -kMaxWholeNumber));
    const double high = double(qMin(maximum, kMaxWholeNumber));
    // Written as a negated "inside the range" so that a NaN, for which both comparisons are false,
    // is refused.
    if (!(whole >= low && whole <= high))
        return false;
    out = qint64(whole);
    return true;
}

bool checkOneOf(const QString &key, const QString &word, const QStringList &allowed, QString *error)
{
    if (allowed.contains(word, Qt::CaseSensitive))
        return true;
    setError(error, headlessText("\"%1\": \"%2\" is not one of %3.").arg(key, word, allowed.join(QLatin1String(", "))));
    return false;
}

QString jsonTypeWord(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return headlessText("true / false");
    case QJsonValue::Double:
        return headlessText("a number");
    case QJsonValue::String:
        return headlessText("text");
    case QJsonValue::Array:
        return headlessText("a list");
    case QJsonValue::Object:
        return headlessText("an object");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return headlessText("a value");
}

// Walks the spec, not the reference, so keys the spec leaves out are not visited and keep whatever
// output already holds. Output is keyed in camelCase like the reference, while messages use the
// caller's snake_case spelling.
bool checkNested(const QJsonObject &spec, const QJsonObject &reference, const QString &where,
                 QJsonObject &output, QString *error)
{
    const QStringList accepted = snakeKeys(reference);
    for (auto it = spec.begin(); it != spec.end(); ++it) {
        const QString key = it.key();
        const QString camel = snakeToCamel(key);
        // The first test insists on the snake_case spelling; the second makes sure the converted
        // key exists in the reference, so that expected below is a real value.
        if (!accepted.contains(key, Qt::CaseSensitive) || !reference.contains(camel)) {
            setError(error, headlessText("Unknown key \"%1\" in %2. Accepted: %3.")
                                .arg(key, where, accepted.join(QLatin1String(", "))));
            return false;
        }
        const QJsonValue given = it.value();
        const QJsonValue expected = reference.value(camel);
        // Types must match exactly: null is refused where the reference holds a number. For a list
        // only the type is compared, not its elements.
        if (given.type() != expected.type()) {
            setError(error, headlessText("\"%1\" in %2 must be %3.").arg(key, where, jsonTypeWord(expected)));
            return false;
        }
        if (given.isObject()) {
            const QJsonObject sub = expected.toObject();
            // Starting from the reference's own object keeps nested keys the spec does not name.
            // With a reference of {"a": {"x": 1, "y": 2}}, the spec {"a": {"x": 5}} gives {"a":
            // {"x": 5, "y": 2}}. The nested call writes to this copy, and it reaches output only
            // when the whole object has passed.
            QJsonObject merged = sub;
            if (!checkNested(given.toObject(), sub, QLatin1Char('"') + key + QLatin1Char('"'), merged, error))
                return false;
            output.insert(camel, merged);
        } else {
            output.insert(camel, given);
        }
    }
    return true;
}

} // namespace pk::headless
