// The import-options JSON and the stored form of import preset names.
#include "ui/appdialogs/importoptions.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace pk::ui {

namespace {

// Maps import options to JSON and back, and import preset names to settings keys and back. Reading
// goes through small helpers that check a value's type before using it, so a damaged or partial
// object still gives usable options. Mode and subfolder are small integers in memory but words in
// the JSON, so both directions have to agree on the spelling. The preset functions are an inverse
// pair: a name passed through the encoder and then the decoder comes back unchanged. Nothing here
// keeps state between calls.
QString stringOr(const QJsonObject &object, QLatin1String key, const QString &fallback = QString())
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Takes only a real JSON boolean; a number such as 1 or a string such as "true" gives the fallback
// instead of being converted.
bool boolOr(const QJsonObject &object, QLatin1String key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// A stored id: only a finite number whose whole part JSON can carry exactly;
// converting anything larger to a 64-bit integer is undefined.
qint64 idOr(const QJsonObject &object, QLatin1String key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    // Truncation comes before the range test, so 12.9 gives 12 and -0.5 gives 0.
    const double whole = std::trunc(value.toDouble());
    constexpr double kLimit = 9007199254740992.0; // 2^53
    // NaN compares false against both limits, so only the finite test keeps it away from the
    // integer conversion. Exactly 2^53 is still accepted.
    if (!std::isfinite(whole) || whole > kLimit || whole < -kLimit)
        return fallback;
    return qint64(whole);
}

} // namespace

pk::services::ImportOptions importOptionsFromJson(const QJsonObject &object)
{
    pk::services::ImportOptions options;
    // An empty object returns the options exactly as constructed; the fallbacks written out below
    // apply only once at least one key is present.
    if (object.isEmpty())
        return options;

    const QString mode = stringOr(object, QLatin1String("mode"));
    // "add" has no test of its own: it reaches 0 the same way as a missing or unknown word.
    options.mode = mode == QLatin1String("copy") ? 1 : mode == QLatin1String("move") ? 2 : 0;
    options.destinationRoot = stringOr(object, QLatin1String("destination_root"));
    // "by_date" is not compared by name. It falls to the last branch, so it shares 1 with missing
    // and unrecognised words.
    const QString subfolder = stringOr(object, QLatin1String("subfolder"));
    if (subfolder == QLatin1String("none"))
        options.subfolder = 0;
    else if (subfolder == QLatin1String("custom"))
        options.subfolder = 2;
    else if (subfolder == QLatin1String("keep_structure"))
        options.subfolder = 3;
    else
        options.subfolder = 1;
    // The fallback is the value the options were constructed with. A stored empty string is still
    // a string, so it replaces that value.
    options.dateFormat = stringOr(object, QLatin1String("date_format"), options.dateFormat);
    options.customSubfolder = stringOr(object, QLatin1String("custom_subfolder"));
    options.renameTemplate = stringOr(object, QLatin1String("rename_template"));
    options.customText = stringOr(object, QLatin1String("custom_text"));
    options.backupFolder = stringOr(object, QLatin1String("backup_folder"));
    options.copyright = stringOr(object, QLatin1String("copyright"));
    options.creator = stringOr(object, QLatin1String("creator"));
    // toInt keeps the default for a fraction, a number outside int and any
    // other type.
    options.sequenceStart = object.value(QLatin1String("sequence_start")).toInt(options.sequenceStart);
    const QJsonValue develop = object.value(QLatin1String("develop_preset"));
    options.developPreset = develop.isObject() ? develop.toObject() : QJsonObject();
    const QJsonValue keywords = object.value(QLatin1String("keywords"));
    if (keywords.isArray()) {
        const QJsonArray array = keywords.toArray();
        options.keywords.reserve(array.size());
        // An entry that is not a string becomes an empty keyword rather than being dropped, so the
        // list keeps its length and positions: ["a", 5, "b"] gives "a", "", "b".
        for (const QJsonValue &keyword : array)
            options.keywords.append(keyword.isString() ? keyword.toString() : QString());
    }
    options.collection = idOr(object, QLatin1String("collection"), 0);
    options.skipDuplicates = boolOr(object, QLatin1String("skip_duplicates"), true);
    options.useSidecars = boolOr(object, QLatin1String("use_sidecars"), true);
    options.buildPreviews = boolOr(object, QLatin1String("build_previews"), true);
    options.standardPreviews = boolOr(object, QLatin1String("standard_previews"), true);
    return options;
}

QJsonObject importOptionsToJson(const pk::services::ImportOptions &options)
{
    QJsonObject object;
    // These words must match the ones the reader compares, since an unknown word would come back
    // as 0.
    object.insert(QLatin1String("mode"), options.mode == 0   ? QStringLiteral("add")
                                         : options.mode == 1 ? QStringLiteral("copy")
                                                             : QStringLiteral("move"));
    object.insert(QLatin1String("destination_root"), options.destinationRoot);
    QString subfolder;
    switch (options.subfolder) {
    case 0:
        subfolder = QStringLiteral("none");
        break;
    case 2:
        subfolder = QStringLiteral("custom");
        break;
    case 3:
        subfolder = QStringLiteral("keep_structure");
        break;
    // Covers 1 and any number without a case of its own, which mirrors the reader's last branch.
    default:
        subfolder = QStringLiteral("by_date");
        break;
    }
    object.insert(QLatin1String("subfolder"), subfolder);
    object.insert(QLatin1String("date_format"), options.dateFormat);
    object.insert(QLatin1String("custom_subfolder"), options.customSubfolder);
    object.insert(QLatin1String("rename_template"), options.renameTemplate);
    object.insert(QLatin1String("sequence_start"), options.sequenceStart);
    object.insert(QLatin1String("custom_text"), options.customText);
    object.insert(QLatin1String("backup_folder"), options.backupFolder);
    object.insert(QLatin1String("develop_preset"), options.developPreset);
    object.insert(QLatin1String("keywords"), QJsonArray::fromStringList(options.keywords));
    object.insert(QLatin1String("copyright"), options.copyright);
    object.insert(QLatin1String("creator"), options.creator);
    // A double holds whole numbers within +-2^53 exactly, the same range the reader accepts, so
    // such ids survive the round trip.
    object.insert(QLatin1String("collection"), double(options.collection));
    object.insert(QLatin1String("skip_duplicates"), options.skipDuplicates);
    object.insert(QLatin1String("use_sidecars"), options.useSidecars);
    object.insert(QLatin1String("build_previews"), options.buildPreviews);
    object.insert(QLatin1String("standard_previews"), options.standardPreviews);
    return object;
}

// Works in one pass over the name, so a "%" added by an escape is never escaped again. "%" itself
// has to be escaped, or a preset really named "a%2Fb" would decode to "a/b"; it is stored as
// "a%252Fb".
QString importPresetKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            key += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            key += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            key += QLatin1String("%5C");
        else
            key += c;
    }
    return key;
}

QString importPresetName(const QString &key)
{
    QString name;
    name.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Near the end of the key this view is shorter than three characters and matches none of
        // the sequences, so a trailing "%" is copied as it is.
        const QStringView rest = QStringView(key).mid(i, 3);
        // The comparison ignores case, so "%2f" decodes like "%2F".
        if (rest.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
            name += QLatin1Char('%');
            // Skips the two digits; the loop's own step passes the "%". Decoded text is never
            // examined again, so "%252F" gives "%2F" and not "/".
            i += 2;
        } else if (rest.compare(QLatin1String("%2F"), Qt::CaseInsensitive) == 0) {
            name += QLatin1Char('/');
            i += 2;
        } else if (rest.compare(QLatin1String("%5C"), Qt::CaseInsensitive) == 0) {
            name += QLatin1Char('\\');
            i += 2;
        } else {
            name += key.at(i);
        }
    }
    return name;
}

} // namespace pk::ui
