// The metadata and keyword tools: set_metadata changes the catalog's fields
// of photos in one undo step, keywords lists and edits the keyword tree and
// its assignments, write_metadata pushes the catalog's metadata into the
// files (or, inside a batch, queues that until the batch is stored).
#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/photorecord.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/keygroups.h"
#include "headless/session/references.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/metadataservice.h"
#include "services/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace pk::headless {

using catalog::PhotoIds;

namespace {

// Caps only the "files" list in the answer of a write; the "written" count goes on past it, so 60
// files written give "written": 60 and 50 paths.
constexpr int kMaxListedFiles = 50;
// A capture-time shift beyond a century is no correction of a camera clock,
// and keeps every shifted time inside QDateTime's range.
constexpr qint64 kMaxShiftSeconds = qint64(100) * 36525 * 864;

// A list shorter than the cap comes back whole, since mid() stops at the end. The full number of
// photos has to be reported beside it, as setMetadata does with "changed".
QJsonArray firstIds(const PhotoIds &ids)
{
    return idsJson(ids.mid(0, kMaxListedIds));
}

// One catalog write of set_metadata, with the label that names it.
struct MetadataStep
{
    // Already translated; it becomes part of the undo text when it belongs to the only step.
    QString label;
    // Returns false when the catalog refuses the write; the caller then takes the reason from the
    // catalog's lastError().
    std::function<bool(catalog::Catalog &, const PhotoIds &)> write;
};

// Reads the metadata keys in their fixed order into steps; the first bad
// value gives its message and no steps.
bool readMetadataSteps(const QJsonObject &arguments, QList<MetadataStep> &steps, QString *error)
{
    // Returns false so that a bad value can be reported and the function left in one statement.
    // Steps read before that value stay in the list, so a caller has to go by the return value.
    const auto fail = [error](const QString &message) {
        *error = message;
        return false;
    };

    int rating = 0;
    if (!readInt(arguments, QStringLiteral("rating"), 0, 5, rating, error))
        return false;
    // 0 is a rating of its own, so the number cannot show whether the key was given; only the
    // presence of the key adds a step.
    if (arguments.contains(QLatin1String("rating"))) {
        steps.append({headlessText("Rating"),
                      [rating](catalog::Catalog &c, const PhotoIds &ids) { return c.setRating(ids, rating); }});
    }

    // Only a missing key is undefined. An explicit null counts as given and is refused below,
    // because it is no string.
    const QJsonValue flagValue = arguments.value(QLatin1String("flag"));
    if (!flagValue.isUndefined()) {
        static const QStringList words{QStringLiteral("pick"), QStringLiteral("unflagged"),
                                       QStringLiteral("rejected")};
        // A value that is no string and a word that is not listed both end as -1. The comparison
        // is exact: "Pick" or " pick" is refused, while "label" below is trimmed and lowercased
        // first.
        const int index = flagValue.isString() ? int(words.indexOf(flagValue.toString())) : -1;
        if (index < 0)
            return fail(headlessText("\"flag\" must be \"pick\", \"unflagged\" or \"rejected\"."));
        // Depends on the order of the words above: "pick" is index 0 and becomes 1, "unflagged" is
        // index 1 and becomes 0, "rejected" is index 2 and becomes -1.
        const int flag = index == 0 ? 1 : (index == 1 ? 0 : -1);
        steps.append({headlessText("Flag"),
                      [flag](catalog::Catalog &c, const PhotoIds &ids) { return c.setFlag(ids, flag); }});
    }

    const QJsonValue labelValue = arguments.value(QLatin1String("label"));
    if (!labelValue.isUndefined()) {
        static const QStringList words{QStringLiteral("red"),  QStringLiteral("yellow"), QStringLiteral("green"),
                                       QStringLiteral("blue"), QStringLiteral("purple"), QStringLiteral("none"),
                                       QString()};
        // For a value that is no string toString() gives an empty text, which the word list
        // accepts; the separate isString() test below is what refuses a number or null. " Purple "
        // passes as "purple".
        QString label = labelValue.toString().trimmed().toLower();
        if (!labelValue.isString() || !words.contains(label))
            return fail(headlessText(
                "\"label\" must be \"red\", \"yellow\", \"green\", \"blue\", \"purple\" or \"none\"."));
        // The catalog gets an empty label for "none", never the word itself.
        if (label == QLatin1String("none"))
            label.clear();
        steps.append({headlessText("Label"),
                      [label](catalog::Catalog &c, const PhotoIds &ids) { return c.setLabel(ids, label); }});
    }

    using TextWrite = bool (catalog::Catalog::*)(const PhotoIds &, const QString &);
    // The text fields differ only in key, label and setter, so one loop serves them through member
    // pointers. QT_TRANSLATE_NOOP merely marks the labels for translation; headlessText() looks
    // them up when the step is built. A new text field needs a row here and its key among the
    // accepted ones.
    const struct
    {
        const char *key;
        const char *label;
        TextWrite write;
    } texts[] = {
        {"title", QT_TRANSLATE_NOOP("pk::headless", "Title"), &catalog::Catalog::setTitle},
        {"caption", QT_TRANSLATE_NOOP("pk::headless", "Caption"), &catalog::Catalog::setCaption},
        {"copyright", QT_TRANSLATE_NOOP("pk::headless", "Copyright"), &catalog::Catalog::setCopyright},
        {"creator", QT_TRANSLATE_NOOP("pk::headless", "Creator"), &catalog::Catalog::setCreator},
    };
    for (const auto &text : texts) {
        const QString key = QLatin1String(text.key);
        QString value;
        // Runs before the presence test so that a value it refuses ends the reading; a key that is
        // absent passes and is skipped just after.
        if (!readText(arguments, key, value, error))
            return false;
        if (!arguments.contains(key))
            continue;
        // Copied out of the table because the table is gone when this function returns, while the
        // step runs later, inside setMetadata's edit. The lambdas here capture their values by
        // copy for the same reason.
        const TextWrite write = text.write;
        steps.append({headlessText(text.label), [write, value](catalog::Catalog &c, const PhotoIds &ids) {
                          return (c.*write)(ids, value);
                      }});
    }

    const QJsonValue timeValue = arguments.value(QLatin1String("capture_time"));
    if (!timeValue.isUndefined()) {
        // A value that is no string becomes an invalid time, so it shares the failure below with
        // unreadable text. "2026-05-17T10:30:00+02:00" ends up as 10:30 UTC, not 08:30, because
        // only date and time are taken from the parsed value.
        const QDateTime parsed = timeValue.isString()
                                     ? QDateTime::fromString(timeValue.toString().trimmed(), Qt::ISODateWithMs)
                                     : QDateTime();
        if (!parsed.isValid())
            return fail(headlessText("\"capture_time\" must be a date and time such as \"2026-05-17T10:30:00\"."));
        // The wall clock as written, marked as UTC; a written offset is
        // dropped, not applied, as for times read from files.
        const QDateTime time(parsed.date(), parsed.time(), QTimeZone::utc());
        steps.append({headlessText("Capture Time"),
                      [time](catalog::Catalog &c, const PhotoIds &ids) { return c.setCaptureTime(ids, time); }});
    }

    const QJsonValue shiftValue = arguments.value(QLatin1String("shift_capture_time"));
    if (!shiftValue.isUndefined()) {
        qint64 seconds = 0;
        const double number = shiftValue.toDouble();
        if (!shiftValue.isDouble() || number != std::floor(number)
            || !readWholeNumber(shiftValue, -kMaxShiftSeconds, kMaxShiftSeconds, seconds))
            return fail(
                headlessText("\"shift_capture_time\" must be a whole number of seconds (negative = earlier)."));
        // Appended after the "capture_time" step, and steps run in list order: with both keys
        // given, the time is set first and then shifted, so 10:30 with 3600 ends at 11:30.
        steps.append({headlessText("Capture Time"), [seconds](catalog::Catalog &c, const PhotoIds &ids) {
                          return c.shiftCaptureTime(ids, seconds);
                      }});
    }
    return true;
}

// A keyword list argument: one text or a list of texts, each trimmed;
// entries that are not text, and empty ones, are dropped.
QStringList keywordList(const QJsonValue &value)
{
    // A single value is wrapped into a list so that one loop handles both forms. A missing
    // argument becomes an entry that is no text and is dropped, which leaves the result empty. ["
    // owl ", 3] gives just "owl"; duplicates are kept.
    QJsonArray list;
    if (value.isArray())
        list = value.toArray();
    else
        list.append(value);
    QStringList keywords;
    for (const QJsonValue &entry : std::as_const(list)) {
        const QString text = entry.isString() ? entry.toString().trimmed() : QString();
        if (!text.isEmpty())
            keywords.append(text);
    }
    return keywords;
}

// A strict "less than", as sorting requires: "Owl" and "owl" are equal here, and the stable sort
// in keywordListJson then leaves them in the order the catalog gave.
bool lessIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Every keyword with its path, sorted by path ignoring case. Paths are
// built from one read of the keyword table: one query a keyword would make
// a list of 20,000 keywords slow.
QJsonArray keywordListJson(const catalog::Catalog &catalog)
{
    // The id table and the entries below hold pointers into this list, so it must stay unchanged
    // and alive until the JSON is built.
    const QList<catalog::KeywordRecord> keywords = catalog.keywords();
    QHash<qint64, const catalog::KeywordRecord *> byId;
    byId.reserve(keywords.size());
    for (const catalog::KeywordRecord &keyword : keywords)
        byId.insert(keyword.id, &keyword);

    // As deep as the catalog's own path reader goes, so that a damaged tree
    // with a cycle still ends.
    constexpr int kMaxDepth = 64;
    QHash<qint64, QString> paths;
    paths.reserve(keywords.size());
    // Climbs from the keyword to its root through parentId, where 0 means no parent, and puts each
    // name in front: "owl" under "animal" becomes "animal|owl".
    const auto pathOf = [&](const catalog::KeywordRecord &keyword) {
        QStringList names{keyword.name};
        qint64 parent = keyword.parentId;
        // The count starts at 1 because the keyword's own name is already in the list, so a path
        // has at most kMaxDepth names. A parent id that is not in the table also ends the climb,
        // and the path then starts at the last name found.
        for (int depth = 1; parent != 0 && depth < kMaxDepth; ++depth) {
            const auto found = byId.constFind(parent);
            if (found == byId.constEnd())
                break;
            names.prepend((*found)->name);
            parent = (*found)->parentId;
        }
        return names.join(QLatin1Char('|'));
    };

    struct Entry
    {
        QString path;
        const catalog::KeywordRecord *keyword;
    };
    // Each path is built once, before sorting; building it inside the comparison would repeat the
    // climb for every pair compared.
    QList<Entry> entries;
    entries.reserve(keywords.size());
    for (const catalog::KeywordRecord &keyword : keywords)
        entries.append({pathOf(keyword), &keyword});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return lessIgnoringCase(a.path, b.path); });

    QJsonArray list;
    for (const Entry &entry : std::as_const(entries)) {
        QJsonObject object{{QStringLiteral("id"), QJsonValue(entry.keyword->id)},
                           {QStringLiteral("keyword"), entry.path},
                           {QStringLiteral("photos"), entry.keyword->photoCount}};
        // Synonyms and "include_on_export" are written only where they differ from the usual case.
        // A reader has to take a missing "synonyms" as none and a missing "include_on_export" as
        // true.
        if (!entry.keyword->synonyms.isEmpty())
            object.insert(QStringLiteral("synonyms"), QJsonArray::fromStringList(entry.keyword->synonyms));
        if (!entry.keyword->includeOnExport)
            object.insert(QStringLiteral("include_on_export"), false);
        list.append(object);
    }
    return list;
}

// The file that receives a photo's metadata: the photo file for the types
// that carry it inside, else the sidecar beside it.
QString metadataFile(const catalog::PhotoRecord &record)
{
    // Works out the path from the record alone and does not look at the disk.
    const QString file = record.filePath();
    if (services::MetadataService::supportsEmbeddedXmp(record.fileType))
        return QDir::toNativeSeparators(file);
    // completeBaseName() cuts off only the last suffix, so "owl.night.cr2" gets "owl.night.xmp"
    // and keeps the inner dot.
    const QFileInfo info(file);
    return QDir::toNativeSeparators(info.path() + QLatin1Char('/') + info.completeBaseName()
                                    + QStringLiteral(".xmp"));
}

// The write itself: starts the metadata service, waits for its report and
// turns it into the tool's answer.
Session::Result writeMetadataNow(Session &session, const PhotoIds &ids)
{
    // Looked up here and not handed in, because a queued write runs later than the checks of
    // writeMetadata. Without a workspace the answer is the one requireCatalog() gives.
    services::Workspace *workspace = session.workspace();
    if (!workspace)
        return session.requireCatalog();
    services::MetadataService *service = workspace->metadataService();
    // A code other than 0 means that no task was started. This has to return before the wait
    // below, which needs the task id of a started write.
    const services::OpResult started = service->saveToFiles(ids);
    if (started.code != 0)
        return Session::Result::failure(orFallback(started.message, "The metadata could not be written."));
    services::MetadataReport report;
    QString error;
    if (!session.waitForReport(service, &services::MetadataService::writeFinished, started.taskId, &report, &error))
        return Session::Result::failure(error);

    // Virtual copies are reported done but share their master's file:
    // nothing was written for them.
    catalog::Catalog *catalog = workspace->catalog();
    // Counted from the photo records rather than from the size of report.photos, which also holds
    // virtual copies.
    qint64 written = 0;
    QJsonArray files;
    for (const catalog::PhotoRecord &record : catalog->photos(report.photos)) {
        // A masterId other than 0 marks a virtual copy.
        if (record.masterId != 0)
            continue;
        // Counted before the cap is tested, so the number stays exact when the list of files is
        // full.
        ++written;
        if (files.size() < kMaxListedFiles)
            files.append(metadataFile(record));
    }

    // Only a run that wrote nothing and has failures counts as failed. With some files written,
    // the failures are listed in a successful answer; a selection of virtual copies alone, without
    // failures, succeeds with "written": 0.
    if (written == 0 && !report.failures.isEmpty()) {
        QStringList problems;
        // A failure without a path gives its message alone, so that no text starts with a stray
        // colon.
        for (const services::PhotoFailure &failure : std::as_const(report.failures))
            problems.append(failure.path.isEmpty() ? failure.message
                                                   : QStringLiteral("%1: %2").arg(failure.path, failure.message));
        return Session::Result::failure(
            headlessText("Nothing was written. %1").arg(problems.join(QLatin1String("; "))));
    }

    Session::Result result;
    result.data.insert(QStringLiteral("written"), QJsonValue(written));
    result.data.insert(QStringLiteral("files"), files);
    // "failed" is present only when something failed, so a caller can test for the key itself.
    if (!report.failures.isEmpty()) {
        QJsonArray failed;
        for (const services::PhotoFailure &failure : std::as_const(report.failures)) {
            failed.append(QJsonObject{{QStringLiteral("photo"), QJsonValue(failure.photo)},
                                      {QStringLiteral("file_name"), failure.path},
                                      {QStringLiteral("reason"), failure.message}});
        }
        result.data.insert(QStringLiteral("failed"), failed);
    }
    if (report.cancelled)
        result.data.insert(QStringLiteral("cancelled"), true);
    result.data.insert(QStringLiteral("note"),
                       headlessText("Raw files get an .xmp sidecar beside them; JPEG, TIFF and PNG carry the metadata "
                                    "inside (pixels untouched). Virtual copies have no file and are skipped."));
    return result;
}

} // namespace

// Turns every argument into a step before an edit is opened, so a bad value is reported with the
// catalog untouched. All steps then run inside a single runEdit() call, which is what makes them
// one undo step.
Session::Result Session::setMetadata(const QJsonObject &arguments)
{
    PhotoIds ids;
    const Result opened = openPhotoTool(arguments, QStringLiteral("set_metadata"), &ids);
    if (!opened.ok())
        return opened;

    QString error;
    QList<MetadataStep> steps;
    if (!readMetadataSteps(arguments, steps, &error))
        return Result::failure(error);
    // Arguments that name photos but no field would otherwise open an edit that changes nothing.
    if (steps.isEmpty())
        return Result::failure(headlessText("Nothing to set. Give one or more of: %1.")
                                   .arg(metadataKeys().join(QLatin1String(", "))));

    // A lone rating gives "Set Rating"; a rating with a title gives "Set Metadata". The same text
    // is returned as "step", so the caller can recognise the entry.
    const QString undoText = steps.size() == 1 ? headlessText("Set %1").arg(steps.first().label)
                                               : headlessText("Set Metadata");
    catalog::Catalog *catalog = m_workspace->catalog();
    // The lambda refers to local variables, so it must run before this method returns; it cannot
    // be queued as it stands.
    Result result = runEdit(undoText, [&] {
        // The first refused write ends the loop, and its failure is handed to runEdit(); later
        // steps are not tried. lastError() is read at once, before another catalog call could
        // replace it.
        for (const MetadataStep &step : std::as_const(steps)) {
            if (!step.write(*catalog, ids))
                return Result::failure(orFallback(catalog->lastError(), "The catalog refused the change."));
        }
        return Result();
    });
    if (!result.ok())
        return result;
    // The number of photos addressed, whether or not their values were different before.
    result.data.insert(QStringLiteral("changed"), QJsonValue(qint64(ids.size())));
    result.data.insert(QStringLiteral("step"), undoText);
    result.data.insert(QStringLiteral("photos"), firstIds(ids));
    return result;
}

// Sends each action down its own branch: "list" only reads, "add", "set" and "remove" work on the
// keywords of chosen photos, and "create", "rename" and "delete" work on the tree. What changes
// the catalog goes through runEdit(), after the arguments have been checked.
Session::Result Session::keywords(const QJsonObject &arguments)
{
    // Must come first: the code below uses m_workspace without testing it.
    const Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = checkTool(arguments, QStringLiteral("keywords"));
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    // An empty action means the value was refused, with the message in error. An action added to
    // this list needs a branch of its own below, because whatever no branch catches ends in the
    // delete code.
    const QString action = readAction(arguments, QStringLiteral("list"),
                                      {QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("set"),
                                       QStringLiteral("remove"), QStringLiteral("create"), QStringLiteral("rename"),
                                       QStringLiteral("delete")},
                                      &error);
    if (action.isEmpty())
        return Result::failure(error);
    catalog::Catalog *catalog = m_workspace->catalog();

    // Returns without runEdit(), so listing leaves no undo step.
    if (action == QLatin1String("list")) {
        Result result;
        result.data.insert(QStringLiteral("keywords"), keywordListJson(*catalog));
        return result;
    }

    if (action == QLatin1String("add") || action == QLatin1String("set") || action == QLatin1String("remove")) {
        // An empty selection counts as an error here, not as an edit of no photos.
        const PhotoIds ids = photosArgument(arguments, &error);
        if (ids.isEmpty())
            return Result::failure(error);
        const QStringList keywords = keywordList(arguments.value(QLatin1String("keywords")));
        // "set" may go on with an empty list: replacing the keywords by nothing clears them. A
        // missing "keywords" key reads as an empty list as well, so it has the same effect with
        // "set".
        if (keywords.isEmpty() && action != QLatin1String("set"))
            return Result::failure(
                headlessText("\"keywords\" is required: a list such as [\"animal|owl\", \"night\"]."));

        QList<qint64> resolved;
        // Names are resolved before the edit is opened, so one unknown keyword fails the call
        // before another has been taken off. "add" and "set" skip this and pass the texts on to
        // assignKeywords().
        if (action == QLatin1String("remove")) {
            for (const QString &keyword : keywords) {
                const qint64 id = resolveKeyword(*catalog, QJsonValue(keyword), &error);
                if (id == 0)
                    return Result::failure(error);
                resolved.append(id);
            }
        }

        QString undoText;
        // Both branches fill this with a function that refers to ids, keywords and resolved by
        // reference; those live in the enclosing block and so outlast the runEdit() call.
        std::function<Result()> step;
        if (action == QLatin1String("remove")) {
            undoText = headlessText("Remove Keywords");
            step = [&] {
                for (const qint64 id : std::as_const(resolved)) {
                    if (!catalog->unassignKeyword(ids, id))
                        return Result::failure(orFallback(catalog->lastError(), "The keyword could not be removed."));
                }
                return Result();
            };
        } else {
            const bool replace = action == QLatin1String("set");
            undoText = replace ? headlessText("Set Keywords") : headlessText("Add Keywords");
            // replace is captured by copy because it belongs to this else block and is gone when
            // runEdit() calls the step; the other names live outside the block.
            step = [&, replace] {
                if (!services::MetadataService::assignKeywords(catalog, ids, keywords, replace))
                    return Result::failure(orFallback(catalog->lastError(), "The keywords could not be assigned."));
                return Result();
            };
        }
        Result result = runEdit(undoText, step);
        if (!result.ok())
            return result;
        result.data.insert(QStringLiteral("photos"), QJsonValue(qint64(ids.size())));
        result.data.insert(QStringLiteral("step"), undoText);
        // Read back after the edit, so it shows what the photo has now. With several photos there
        // is no single list to give, as each may hold different keywords.
        if (ids.size() == 1) {
            result.data.insert(QStringLiteral("keywords"),
                               QJsonArray::fromStringList(services::MetadataService::keywordsForFile(catalog, ids.first(), false)));
        }
        return result;
    }

    if (action == QLatin1String("create")) {
        const QJsonValue keywordValue = arguments.value(QLatin1String("keyword"));
        const QJsonValue nameValue = arguments.value(QLatin1String("name"));
        // "keyword" wins over "name" whenever it is a string, even a blank one, which is then
        // refused; "name" counts only if "keyword" is no string.
        const QString path =
            (keywordValue.isString() ? keywordValue.toString() : nameValue.isString() ? nameValue.toString() : QString())
                .trimmed();
        if (path.isEmpty())
            return Result::failure(headlessText("\"keyword\" is required: a name or a \"parent|child\" path."));
        // Declared outside the lambda to carry the new id out of the edit, since the step itself
        // returns only success or failure.
        qint64 id = 0;
        Result result = runEdit(headlessText("Create Keyword"), [&] {
            id = catalog->ensureKeywordPath(path);
            if (id == 0)
                return Result::failure(orFallback(catalog->lastError(), "The keyword could not be created."));
            return Result();
        });
        if (!result.ok())
            return result;
        result.data.insert(QStringLiteral("id"), QJsonValue(id));
        // Asked from the catalog instead of repeating the argument, so the answer shows the path
        // as stored.
        result.data.insert(QStringLiteral("keyword"), catalog->keywordPath(id));
        return result;
    }

    // rename and delete name an existing keyword.
    const qint64 id = resolveKeyword(*catalog, arguments.value(QLatin1String("keyword")), &error);
    if (id == 0)
        return Result::failure(error);

    if (action == QLatin1String("rename")) {
        // toString() gives an empty text for a value that is no string, so a number is refused
        // just like a missing name.
        const QString name = arguments.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty())
            return Result::failure(headlessText("\"name\" is required: the keyword's new name."));
        Result result = runEdit(headlessText("Rename Keyword"), [&] {
            if (!catalog->renameKeyword(id, name))
                return Result::failure(orFallback(catalog->lastError(), "The keyword could not be renamed."));
            return Result();
        });
        if (!result.ok())
            return result;
        result.data.insert(QStringLiteral("id"), QJsonValue(id));
        // Read after the edit, so the path already holds the new name.
        result.data.insert(QStringLiteral("keyword"), catalog->keywordPath(id));
        return result;
    }

    // The path and the number of photos have to be read before the deletion; afterwards the id no
    // longer leads to a keyword, and the answer could not say what was removed.
    const QString path = catalog->keywordPath(id);
    const int carried = catalog->keywordPhotoCount(id, true);
    Result result = runEdit(headlessText("Delete Keyword"), [&] {
        if (!catalog->deleteKeyword(id))
            return Result::failure(orFallback(catalog->lastError(), "The keyword could not be deleted."));
        return Result();
    });
    if (!result.ok())
        return result;
    result.data.insert(QStringLiteral("deleted"), path);
    result.data.insert(QStringLiteral("removed_from_photos"), carried);
    return result;
}

// Outside a batch the files are written before this returns, and the answer tells how it went.
// Inside a batch the answer only says that the write is queued; the counts and failures come from
// the later call.
Session::Result Session::writeMetadata(const QJsonObject &arguments)
{
    PhotoIds ids;
    const Result opened = openPhotoTool(arguments, QStringLiteral("write_metadata"), &ids);
    if (!opened.ok())
        return opened;

    if (!inBatch())
        return writeMetadataNow(*this, ids);
    // Runs after this method has returned, so ids is copied into the lambda. The session is held
    // by a plain pointer and has to outlive the queue.
    queueAfterCommit([this, ids] { return writeMetadataNow(*this, ids); });
    Result result;
    result.data.insert(QStringLiteral("queued"),
                       headlessText("metadata of %1 photo(s), after the batch's edits are stored").arg(ids.size()));
    return result;
}

} // namespace pk::headless
