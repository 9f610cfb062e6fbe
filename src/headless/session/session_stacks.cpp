// The tools that change how photos are grouped or whether they are in the
// catalog: stack (stack, unstack, move to top, take out, auto-stack a
// folder), virtual_copy and remove_photos. Files on disk are never touched.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/developcontroller.h"
#include "services/fileoperations.h"
#include "services/workspace.h"

#include <cmath>

namespace pk::headless {

using catalog::PhotoIds;

namespace {

// Auto-stacking: the default gap and the accepted range, in seconds.
constexpr int kDefaultStackSeconds = 2;
// One day, 24 * 60 * 60 seconds. The refusal in stack() writes both ends of the range as plain
// text, so that message and its translations have to change together with this value.
constexpr int kMaxStackSeconds = 86400;

} // namespace

// Five actions share one tool. The checks run from cheap to specific: an open catalog, the keys,
// the action word, then what that action needs. "auto" works on a folder and returns before the
// "photos" argument is read; the other four need photo ids. Each change runs inside runEdit, whose
// lambda reports failure through the Result it returns and hands other values out through captured
// locals.
Session::Result Session::stack(const QJsonObject &arguments)
{
    const Result open = requireCatalog();
    if (!open.ok())
        return open;
    // One key list serves all five actions, so a key on it is accepted even when the chosen action
    // never reads it: "seconds" has no effect outside "auto".
    const QString unknown = checkTool(arguments, QStringLiteral("stack"));
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    const QString action = readAction(arguments, QStringLiteral("stack"),
                                      {QStringLiteral("stack"), QStringLiteral("unstack"), QStringLiteral("auto"),
                                       QStringLiteral("set_top"), QStringLiteral("remove")},
                                      &error);
    // An empty action is the sign of failure; the message is then in error.
    if (action.isEmpty())
        return Result::failure(error);
    catalog::Catalog *catalog = m_workspace->catalog();

    if (action == QLatin1String("auto")) {
        const QJsonValue folderValue = arguments.value(QLatin1String("folder"));
        // A missing folder, or one that is not text, becomes an empty path here, which skips the
        // lookup and gives id 0. A path the catalog does not hold ends at 0 too, so all these
        // cases share one refusal.
        const QString folder = folderValue.isString() ? absoluteCleanPath(folderValue.toString()) : QString();
        const qint64 folderId = folder.isEmpty() ? 0 : catalog->findFolder(folder);
        if (folderId == 0)
            return Result::failure(headlessText("\"folder\" is required for \"auto\": the path of a folder of the "
                                                "catalog (catalog_info lists them)."));
        int seconds = kDefaultStackSeconds;
        const QJsonValue secondsValue = arguments.value(QLatin1String("seconds"));
        if (!secondsValue.isUndefined()) {
            const double number = secondsValue.toDouble();
            if (!secondsValue.isDouble() || number != std::floor(number) || number < 1 || number > kMaxStackSeconds)
                return Result::failure(headlessText("\"seconds\" must be from 1 to 86400 (photos taken within this "
                                                    "time of the previous one share a stack)."));
            seconds = int(number);
        }
        // Declared outside the lambda because the reply needs the count after the edit has ended.
        int stacks = 0;
        Result result = runEdit(headlessText("Auto-Stack by Capture Time"), [&] {
            stacks = catalog->autoStackByCaptureTime(folderId, seconds);
            // Only a negative count means failure. Zero is a success that formed no stack, and the
            // reply then says 0.
            if (stacks < 0)
                return Result::failure(orFallback(catalog->lastError(), "The folder could not be stacked."));
            return Result();
        });
        if (!result.ok())
            return result;
        // The reply gives the cleaned folder path and the gap really used, so a caller that sent
        // no "seconds" sees the default of 2.
        result.data.insert(QStringLiteral("stacks"), stacks);
        result.data.insert(QStringLiteral("folder"), folder);
        result.data.insert(QStringLiteral("seconds"), seconds);
        return result;
    }

    // An empty list means the argument was refused, and error says why. From here on ids.first()
    // is valid.
    const PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);

    if (action == QLatin1String("stack")) {
        // Tested before runEdit, so a lone photo is refused without an edit being started.
        if (ids.size() < 2)
            return Result::failure(headlessText("A stack needs two or more photos (the first one goes on top)."));
        qint64 stackId = 0;
        Result result = runEdit(headlessText("Stack Photos"), [&] {
            stackId = catalog->stackPhotos(ids);
            if (stackId == 0)
                return Result::failure(orFallback(catalog->lastError(),
                                                  "The photos could not be stacked (they must be in one folder)."));
            return Result();
        });
        if (!result.ok())
            return result;
        result.data.insert(QStringLiteral("stack"), QJsonValue(stackId));
        result.data.insert(QStringLiteral("top"), QJsonValue(ids.first()));
        result.data.insert(QStringLiteral("members"), idsJson(ids));
        return result;
    }

    // The action picks a label and a call, and one runEdit below serves all three. The lambdas
    // capture by reference, which holds because change is called before ids and catalog go out of
    // scope.
    QString undoText;
    std::function<bool()> change;
    if (action == QLatin1String("unstack")) {
        undoText = headlessText("Unstack");
        change = [&] { return catalog->unstack(ids); };
    } else if (action == QLatin1String("set_top")) {
        undoText = headlessText("Move to Top of Stack");
        // Only the first id is passed on, since a stack has one top.
        change = [&] { return catalog->setStackTop(ids.first()); };
    } else {
        // This branch is "remove": it is the only one of the five words given to readAction that
        // is not handled above.
        undoText = headlessText("Remove from Stack");
        change = [&] { return catalog->removeFromStack(ids); };
    }
    Result result = runEdit(undoText, [&] {
        if (!change())
            return Result::failure(orFallback(catalog->lastError(), "The stack could not be changed."));
        return Result();
    });
    if (!result.ok())
        return result;
    result.data.insert(QStringLiteral("done"), undoText);
    // The list is cut to its first kMaxListedIds entries: of 250 ids the reply shows 200. The
    // change itself was given the full list.
    result.data.insert(QStringLiteral("photos"), idsJson(ids.mid(0, kMaxListedIds)));
    return result;
}

// Makes one copy per photo, all inside a single runEdit, and collects the reply entries as it
// goes. If one photo fails the lambda stops there, and the entries gathered so far are dropped
// with the failed call.
Session::Result Session::virtualCopy(const QJsonObject &arguments)
{
    PhotoIds ids;
    const Result opened = openPhotoTool(arguments, QStringLiteral("virtual_copy"), &ids);
    if (!opened.ok())
        return opened;
    // A missing name, or one that is not text, reads as empty here and is passed on as such.
    const QString name = arguments.value(QLatin1String("name")).toString().trimmed();

    const QString undoText =
        ids.size() == 1 ? headlessText("Create Virtual Copy") : headlessText("Create Virtual Copies");
    catalog::Catalog *catalog = m_workspace->catalog();
    services::DevelopController *develop = m_workspace->developController();
    QJsonArray copies;
    Result result = runEdit(undoText, [&] {
        for (const catalog::PhotoId photo : ids) {
            const catalog::PhotoId copy = develop->createVirtualCopy(photo, name);
            if (copy == 0) {
                // orFallback does not fit here: its fallback is a fixed text, and this one needs
                // the photo's id filled in.
                const QString message = catalog->lastError();
                return Result::failure(message.isEmpty()
                                           ? headlessText("A virtual copy of photo %1 could not be made.").arg(photo)
                                           : message);
            }
            // The copy's name is read back from the catalog, so the reply shows what was stored
            // and not what was asked for.
            copies.append(QJsonObject{{QStringLiteral("id"), QJsonValue(copy)},
                                      {QStringLiteral("of"), QJsonValue(photo)},
                                      {QStringLiteral("copy_name"), catalog->photo(copy).copyName}});
        }
        return Result();
    });
    if (!result.ok())
        return result;
    result.data.insert(QStringLiteral("copies"), copies);
    return result;
}

Session::Result Session::removePhotos(const QJsonObject &arguments)
{
    PhotoIds ids;
    const Result opened = openPhotoTool(arguments, QStringLiteral("remove_photos"), &ids);
    if (!opened.ok())
        return opened;

    catalog::Catalog *catalog = m_workspace->catalog();
    services::FileOperations *files = m_workspace->fileOperations();
    Result result = runEdit(headlessText("Remove Photos from Catalog"), [&] {
        if (!files->removeFromCatalog(ids))
            return Result::failure(orFallback(catalog->lastError(), "The photos could not be removed."));
        return Result();
    });
    if (!result.ok())
        return result;
    result.data.insert(QStringLiteral("removed"), QJsonValue(qint64(ids.size())));
    // Read after the edit has succeeded, so this is the number of photos left in the catalog.
    result.data.insert(QStringLiteral("catalog_photos"), catalog->photoCount());
    result.data.insert(QStringLiteral("note"), headlessText("Removed from the catalog only: the files on disk were not "
                                                            "touched. undo brings the photos back."));
    return result;
}

} // namespace pk::headless
