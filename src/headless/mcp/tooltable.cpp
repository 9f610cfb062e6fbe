// The tool table's rows, and the readers that other files know by their own
// names: acceptedKeys and toolNames (declared with the session's key checks)
// and batchSteps (declared with the batch tool).
#include "headless/mcp/tooltable.h"

#include "headless/mcp/batchsteps.h"
#include "headless/mcp/batchtool.h"
#include "headless/mcp/imageresult.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/keygroups.h"
#include "headless/session/missingkeys.h"
#include "headless/session/session.h"
#include "headless/session/translate_p.h"

#include <QHash>

#include <initializer_list>

namespace pk::headless {

namespace {

// Builds the tool table once and answers lookups against it. buildRows joins each name with its
// keys, required keys, batch use and handler; toolRows holds that list for the life of the
// process, and toolIndex maps names to positions in it. findToolRow goes through the index, while
// toolNames and batchSteps walk the rows, so row order shows in their results. The small handler
// templates adapt session methods of differing signatures to the one handler type and turn their
// outcomes into tool results.
QStringList keyList(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *key : list)
        out.append(QLatin1String(key));
    return out;
}

// The tools that are one session method taking the arguments as they are.
template <Session::Result (Session::*Method)(const QJsonObject &)>
ToolResult sessionTool(McpServer &, Session &session, const QJsonObject &arguments)
{
    // The method is a template argument, not a captured value, so each instantiation is a plain
    // function whose address fits ToolHandler.
    return toolResult((session.*Method)(arguments));
}

ToolResult catalogInfoTool(McpServer &, Session &session, const QJsonObject &)
{
    // catalogInfo takes no arguments, so the object is dropped here.
    return toolResult(session.catalogInfo());
}

// open_catalog and new_catalog take their path as text.
template <Session::Result (Session::*Method)(const QString &)>
ToolResult catalogFileTool(McpServer &, Session &session, const QJsonObject &arguments)
{
    const QJsonValue path = arguments.value(QLatin1String("path"));
    // A missing path passes and reaches the method as empty text, which matters for open_catalog
    // because its row requires no key. JSON null is neither undefined nor a string, so it is
    // refused here along with numbers and objects.
    if (!path.isUndefined() && !path.isString())
        return textResult(headlessText("\"path\" must be text."), true);
    return toolResult((session.*Method)(path.toString()));
}

ToolResult renderImageTool(McpServer &, Session &session, const QJsonObject &arguments)
{
    // The arguments are used twice: first to render, then to build the result from the outcome.
    return renderedImageResult(session.renderImage(arguments), arguments);
}

QList<ToolRow> buildRows()
{
    using S = Session;
    constexpr BatchUse no = BatchUse::Refused;
    constexpr BatchUse edit = BatchUse::Edit;
    constexpr BatchUse fileWork = BatchUse::FileWork;
    // missingKeyError recognises the photo selection by the function photosRequiredMessage, not by
    // the key's name. A new row that selects photos must use this same function to have its
    // message come last; `image` uses another one, so it counts as an ordinary key.
    const RequiredKey photos{"photos", photosRequiredMessage};
    const RequiredKey photo{"photo", photosRequiredMessage};
    const RequiredKey image{"photo", imageRequiredMessage};
    // Each row gives name, keys, required keys, batch use and handler, in the field order of
    // ToolRow. Where key lists are added together, the order of the sum is the order of the
    // accepted keys, so set_metadata names "photos" before the metadata keys.
    return {
        {"catalog_info", {}, {}, no, catalogInfoTool},
        {"open_catalog", keyList({"path"}), {}, no, catalogFileTool<&S::openCatalog>},
        {"new_catalog", keyList({"path"}), {{"path", catalogPathRequiredMessage}}, no, catalogFileTool<&S::newCatalog>},
        {"import_photos", importKeys(), {{"paths", importPathsRequiredMessage}}, no, sessionTool<&S::importPhotos>},
        {"search_photos", searchKeys() + keyList({"detail"}), {}, no, sessionTool<&S::searchPhotos>},
        {"get_photo", keyList({"photo"}), {photo}, no, sessionTool<&S::getPhoto>},
        {"set_metadata", keyList({"photos"}) + metadataKeys(), {photos}, edit, sessionTool<&S::setMetadata>},
        {"keywords", keyList({"action", "photos", "keywords", "keyword", "name"}), {}, edit, sessionTool<&S::keywords>},
        {"collections", keyList({"action", "collection", "name", "parent", "kind", "rules", "photos"}), {}, edit,
         sessionTool<&S::collections>},
        {"get_develop_settings", keyList({"photo", "all"}), {photo}, no, sessionTool<&S::getDevelopSettings>},
        {"set_develop_settings", keyList({"photos", "settings", "replace", "name"}),
         {photos, {"settings", settingsRequiredMessage}}, edit, sessionTool<&S::setDevelopSettings>},
        {"auto_tone", keyList({"photos", "white_balance"}), {photos}, edit, sessionTool<&S::autoTone>},
        {"apply_preset", keyList({"photos", "preset", "group"}), {photos, {"preset", presetRequiredMessage}}, edit,
         sessionTool<&S::applyPreset>},
        {"list_presets", keyList({"kind", "group", "include_settings"}), {}, no, sessionTool<&S::listPresets>},
        {"copy_settings", keyList({"from", "photos", "groups"}), {{"from", fromRequiredMessage}, photos}, edit,
         sessionTool<&S::copySettings>},
        {"history", keyList({"photo", "action", "step", "snapshot", "name"}), {photo}, edit, sessionTool<&S::history>},
        {"render_image", keyList({"photo", "settings", "max_size", "region", "format", "quality", "before_after"}),
         {image}, no, renderImageTool},
        {"histogram", keyList({"photo", "settings", "bins", "channels"}), {image}, no, sessionTool<&S::histogram>},
        {"export_photos", keyList({"photos", "spec", "preset", "presets"}), {photos}, fileWork,
         sessionTool<&S::exportPhotos>},
        {"virtual_copy", keyList({"photos", "name"}), {photos}, edit, sessionTool<&S::virtualCopy>},
        {"stack", keyList({"action", "photos", "folder", "seconds"}), {}, edit, sessionTool<&S::stack>},
        {"remove_photos", keyList({"photos"}), {photos}, edit, sessionTool<&S::removePhotos>},
        {"write_metadata", keyList({"photos"}), {photos}, fileWork, sessionTool<&S::writeMetadata>},
        {"undo", keyList({"steps"}), {}, no, sessionTool<&S::undo>},
        {"redo", keyList({"steps"}), {}, no, sessionTool<&S::redo>},
        {"batch", keyList({"operations", "name"}), {{"operations", operationsRequiredMessage}}, no, runBatchTool},
    };
}

const QHash<QString, qsizetype> &toolIndex()
{
    // Positions are stored, not pointers. Calling toolRows() inside the initialiser makes sure the
    // list is built before the index, and the positions stay right because the list never changes.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> built;
        const QList<ToolRow> &rows = toolRows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            built.insert(QLatin1String(rows.at(i).name), i);
        return built;
    }();
    return index;
}

} // namespace

const QList<ToolRow> &toolRows()
{
    static const QList<ToolRow> rows = buildRows();
    return rows;
}

const ToolRow *findToolRow(const QString &name)
{
    // The default of -1 marks an unknown name, since 0 is the valid position of the first row. The
    // returned pointer leads into the static list, so callers must not delete it.
    const qsizetype i = toolIndex().value(name, -1);
    return i < 0 ? nullptr : &toolRows().at(i);
}

QString missingKeyError(const ToolRow &row, const QJsonObject &arguments)
{
    // Every tool selects its photos after it has read its other arguments,
    // so of several missing keys the photo selection's is named last, as
    // the tool itself would.
    const auto firstMissing = [&](bool selection) {
        for (const RequiredKey &required : row.required) {
            // The comparison sorts keys into two passes. For set_develop_settings with no
            // arguments, the first pass skips "photos" and returns the message for "settings";
            // with only "settings" given it finds nothing, and the second pass returns the message
            // for "photos".
            if ((required.missing == photosRequiredMessage) == selection
                && !arguments.contains(QLatin1String(required.key)))
                return required.missing();
        }
        return QString();
    };
    const QString other = firstMissing(false);
    // Empty text means nothing is missing, so every message function in the table has to return
    // non-empty text.
    return other.isEmpty() ? firstMissing(true) : other;
}

QStringList acceptedKeys(const QString &tool)
{
    const ToolRow *row = findToolRow(tool);
    // An unknown tool and a tool without arguments both give an empty list; use findToolRow to
    // tell them apart.
    return row ? row->keys : QStringList();
}

const QStringList &toolNames()
{
    // Built on the first call and returned by reference, so repeated calls copy nothing.
    static const QStringList names = [] {
        QStringList built;
        for (const ToolRow &row : toolRows())
            built.append(QLatin1String(row.name));
        return built;
    }();
    return names;
}

QStringList batchSteps()
{
    // The editing steps in table order, then the steps that write files,
    // which run after the batch's edits are stored.
    QStringList edits;
    QStringList fileWork;
    for (const ToolRow &row : toolRows()) {
        // Refused rows match neither branch and are left out. Splitting the rows moves
        // export_photos and write_metadata to the end, although virtual_copy, stack and
        // remove_photos come after export_photos in the table.
        if (row.batch == BatchUse::Edit)
            edits.append(QLatin1String(row.name));
        else if (row.batch == BatchUse::FileWork)
            fileWork.append(QLatin1String(row.name));
    }
    return edits + fileWork;
}

} // namespace pk::headless
