// The filter keys of a search spec ("rating": {">=": 4}, "date": "2026-05",
// "keywords": ["owl"] ...) turned into rules of the catalog's filter language.
#pragma once

#include "catalog/query.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pk::headless {

// Checks the 22 filter keys of `object` (any other key, "source" and
// "sort" included, fails with the unknown-key message naming "the search
// spec") and translates them, in a fixed order, into rules of one group
// whose match mode is all; a raw "filter" object becomes one nested group.
// Nothing is looked up in a catalog: a keyword that does not exist makes a
// search find nothing rather than fail. True writes the whole group; false
// leaves `group` untouched and stores the message of the first failing key
// (in processing order) through `error` when it is not null.
bool parseSearchFilter(const QJsonObject &object, catalog::RuleGroup &group, QString *error);

// True when the trimmed text is "YYYY", "YYYY-MM", "YYYY-MM-DD", or a day
// followed by a time of day with optional seconds, fraction and zone; a
// value that is not text never matches.
bool isDateText(const QJsonValue &value);

// The refusal of the first text key ("text", "camera", "lens", "file_name",
// "title", "caption", in processing order) whose value is text that is
// blank once trimmed; empty when there is none. A search reads blank text as
// no condition; a photo selection refuses it with this message, because an
// empty text would name every photo to an operation that was asked for some.
QString blankTextError(const QJsonObject &object);

// The rule adders parseSearchFilter is made of. Each works on `group`: it
// returns true adding nothing when `key` is absent, true after adding its
// rules, and false with its key's message otherwise (rules it added before
// failing stay in `group`, which callers then discard).

// Text keys: `field` `op` the trimmed text; blank text adds nothing.
bool addTextRule(const QJsonObject &object, const QString &key, catalog::FilterField field,
                 catalog::FilterOp op, catalog::RuleGroup &group, QString *error);
// A number (equals) or an object of comparisons {"=", "!=", "<", "<=", ">",
// ">=", "between": [a, b]}, one rule an entry.
bool addNumberRule(const QJsonObject &object, const QString &key, catalog::FilterField field,
                   catalog::RuleGroup &group, QString *error);
// Text that is one of `words` once trimmed and lower-cased: `field` equals
// the lower-case word.
bool addEnumRule(const QJsonObject &object, const QString &key, catalog::FilterField field,
                 const QStringList &words, catalog::RuleGroup &group, QString *error);
// True or false: `field` equals it.
bool addBoolRule(const QJsonObject &object, const QString &key, catalog::FilterField field,
                 catalog::RuleGroup &group, QString *error);
// The "date" key: a date text, or an object with "from", "to", "on" and
// "last_days".
bool addDateRule(const QJsonObject &object, catalog::RuleGroup &group, QString *error);

} // namespace pk::headless
