// Reading the arguments of import_photos: every check in a fixed order, the first failure
// reported, and the output written only once everything passed.
#include "headless/session/importspec.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "develop/settings/developsettings.h"
#include "headless/session/keygroups.h"
#include "headless/session/missingkeys.h"
#include "headless/session/pathkind.h"
#include "headless/session/references.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"

#include <QDir>
#include <QJsonArray>

namespace pk::headless {

namespace {

// One text stands for a list of one; any other type that is no list reads
// as an empty list.
QJsonArray textOrList(const QJsonValue &value)
{
    // "a.jpg" reads as ["a.jpg"]. An absent key also ends as an empty list, so a caller that must
    // tell the two apart tests for undefined first.
    if (value.isString())
        return QJsonArray{value};
    return value.toArray();
}

// The trimmed texts of a list of non-empty texts; false at the first
// element that is not such a text.
bool readTexts(const QJsonArray &list, QStringList &out)
{
    for (const QJsonValue &element : list) {
        // toString gives an empty text for a number or an object, so trimming is harmless and the
        // type test below refuses the element.
        const QString text = element.toString().trimmed();
        if (!element.isString() || text.isEmpty())
            return false;
        // Appends without clearing, so after a failure the list still holds the texts before the
        // bad one.
        out.append(text);
    }
    return true;
}

} // namespace

bool parseImportSpec(const QJsonObject &arguments, const catalog::Catalog &catalog, ImportSpec *spec,
                     QString *error)
{
    // Runs before any value is read, so a misspelled key is reported instead of silently having no
    // effect.
    const QString unknown = unknownKeyError(arguments, importKeys(), QStringLiteral("import_photos"));
    if (!unknown.isEmpty()) {
        setError(error, unknown);
        return false;
    }

    // Everything is gathered in this local and copied to the caller at the very end; that is what
    // leaves the caller's spec untouched on a failure.
    ImportSpec out;
    QStringList given;
    // An absent "paths" passes here as an empty list and is answered by the emptiness check after
    // the loop. This message is for a list with an element that is blank or no text.
    if (!readTexts(textOrList(arguments.value(QLatin1String("paths"))), given)) {
        setError(error, headlessText("\"paths\" must be a list of files and folders."));
        return false;
    }
    for (const QString &text : given) {
        // Before any look-up: a path with a NUL is no file name at all.
        if (holdsNul(text)) {
            setError(error, notAFileMessage(text, PathKind::NulInName));
            return false;
        }
        // The kind check, the messages and the stored path all use this one form.
        const QString path = absoluteCleanPath(text);
        const PathKind kind = pathKind(path);
        // Has to be handled here, because notAFileMessage gives an empty text for Missing.
        if (kind == PathKind::Missing) {
            setError(error, headlessText("\"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        // A folder, a file, and a pipe or a device (which the scan passes
        // over) are taken; a path that cannot be reached says why.
        if (kind == PathKind::LinkLoop || kind == PathKind::Denied) {
            setError(error, notAFileMessage(path, kind));
            return false;
        }
        // Order is kept and repeats are not removed: a folder named twice is listed twice.
        out.paths.append(path);
    }
    if (out.paths.isEmpty()) {
        setError(error, importPathsRequiredMessage());
        return false;
    }

    // The two choices are read as words, checked against their allowed words, and turned into the
    // options' numbers further down.
    QString mode = QStringLiteral("add");
    QString subfolder = QStringLiteral("by_date");
    services::ImportOptions &options = out.options;
    // Set before reading, so previews are built only when the arguments ask for them, whatever the
    // options start with.
    options.buildPreviews = false;
    int sequenceStart = options.sequenceStart;
    // The chain stops at the first reader that fails, so the order of the terms is the order in
    // which problems are reported. Each checkOneOf has to follow the readText that fills its word.
    // The texts go straight into the local options, which are dropped on failure.
    if (!readBool(arguments, QStringLiteral("recursive"), out.scan.recursive, error)
        || !readBool(arguments, QStringLiteral("pair_raw_jpeg"), out.scan.pairRawJpeg, error)
        || !readText(arguments, QStringLiteral("mode"), mode, error)
        || !checkOneOf(QStringLiteral("mode"), mode,
                       {QStringLiteral("add"), QStringLiteral("copy"), QStringLiteral("move")}, error)
        || !readText(arguments, QStringLiteral("destination"), options.destinationRoot, error)
        || !readText(arguments, QStringLiteral("subfolder"), subfolder, error)
        || !checkOneOf(QStringLiteral("subfolder"), subfolder,
                       {QStringLiteral("by_date"), QStringLiteral("none"), QStringLiteral("custom"),
                        QStringLiteral("keep_structure")},
                       error)
        || !readText(arguments, QStringLiteral("date_format"), options.dateFormat, error)
        || !readText(arguments, QStringLiteral("custom_subfolder"), options.customSubfolder, error)
        || !readText(arguments, QStringLiteral("backup_folder"), options.backupFolder, error)
        || !readText(arguments, QStringLiteral("rename_template"), options.renameTemplate, error)
        || !readInt(arguments, QStringLiteral("sequence_start"), 0, 999999999, sequenceStart, error)
        || !readText(arguments, QStringLiteral("custom_text"), options.customText, error)
        || !readText(arguments, QStringLiteral("copyright"), options.copyright, error)
        || !readText(arguments, QStringLiteral("creator"), options.creator, error)
        || !readBool(arguments, QStringLiteral("skip_duplicates"), options.skipDuplicates, error)
        || !readBool(arguments, QStringLiteral("use_sidecars"), options.useSidecars, error)
        || !readBool(arguments, QStringLiteral("build_previews"), options.buildPreviews, error))
        return false;
    options.sequenceStart = sequenceStart;
    // Set whatever "skip_duplicates" says; that argument goes into the import options, not the
    // scan.
    out.scan.findDuplicates = true;

    // "add" is 0, "copy" 1 and "move" 2. checkOneOf has refused other words, so the last branch
    // can only mean "add".
    options.mode = mode == QLatin1String("copy") ? 1 : mode == QLatin1String("move") ? 2 : 0;
    // The numbers are none 0, by_date 1, custom 2 and keep_structure 3; by_date is the branch left
    // over, again because the word was checked.
    options.subfolder = subfolder == QLatin1String("none")             ? 0
                        : subfolder == QLatin1String("custom")         ? 2
                        : subfolder == QLatin1String("keep_structure") ? 3
                                                                       : 1;
    // One argument drives both preview options, so they cannot differ after this.
    options.standardPreviews = options.buildPreviews;

    // Adding needs no destination; copying and moving do, and one made only of spaces counts as
    // absent.
    if (options.mode != 0 && options.destinationRoot.trimmed().isEmpty()) {
        setError(error, headlessText("\"destination\" is required to %1 photos: the folder to put them under.")
                            .arg(mode));
        return false;
    }
    // Made absolute in every mode when given. Unlike the source paths, it is not checked for
    // existence here.
    if (!options.destinationRoot.trimmed().isEmpty())
        options.destinationRoot = absoluteCleanPath(options.destinationRoot.trimmed());

    const QJsonValue develop = arguments.value(QLatin1String("develop_settings"));
    // Only an absent key skips this block; an explicit null is defined but no object, so it is
    // refused.
    if (!develop.isUndefined()) {
        if (!develop.isObject()) {
            setError(error, headlessText("\"develop_settings\" must be a develop settings object."));
            return false;
        }
        QStringList problems;
        // Parsed only to collect problems; the resulting settings are not used.
        const develop::DevelopSettings checked = develop::DevelopSettings::fromJson(develop.toObject(), &problems, false);
        Q_UNUSED(checked)
        if (!problems.isEmpty()) {
            // All the problems found go into this one message, separated by spaces.
            setError(error, headlessText("\"develop_settings\": ") + problems.join(QLatin1Char(' ')));
            return false;
        }
        // Keeps the object as given rather than the parsed settings, so a key it leaves out stays
        // left out.
        options.developPreset = develop.toObject();
    }

    const QJsonValue keywords = arguments.value(QLatin1String("keywords"));
    // A single text such as "trip" becomes a list of one keyword, and an empty list passes and
    // adds none.
    if (!keywords.isUndefined() && !readTexts(textOrList(keywords), options.keywords)) {
        setError(error, headlessText("\"keywords\" must be a list of keywords, e.g. [\"trip|norway\"]."));
        return false;
    }

    const QJsonValue collection = arguments.value(QLatin1String("collection"));
    if (!collection.isUndefined()) {
        QString failure;
        const catalog::CollectionId id = resolveCollection(catalog, collection, &failure);
        // An id of 0 means the reference was not resolved, and the reason is then in the failure
        // text.
        if (id == 0) {
            setError(error, failure);
            return false;
        }
        // Only these two kinds hold photos of their own.
        const catalog::CollectionKind kind = catalog.collection(id).kind;
        // Written as a list of allowed kinds, so a kind added later is refused until it is named
        // here.
        if (kind != catalog::CollectionKind::Regular && kind != catalog::CollectionKind::Quick) {
            setError(error, headlessText("Photos cannot be added to a collection set or a smart collection."));
            return false;
        }
        options.collection = id;
    }

    // With a null spec the call only checks the arguments.
    if (spec)
        *spec = out;
    return true;
}

} // namespace pk::headless
