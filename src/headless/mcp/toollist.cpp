// The tool list of the MCP server: every tool's name, its description for
// the agent and the JSON schema of its argument object. The names, the keys
// and the required keys of each schema come from the one tool table; this
// file adds only the texts: the descriptions and the key documentation
// rows. None of these texts is translated: agents read them.
#include "headless/mcp/toollist.h"

#include "headless/mcp/batchsteps.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/tooltable.h"
#include "headless/session/acceptedkeys.h"

#include <QHash>
#include <QJsonArray>

namespace pk::headless {

namespace {

// The text an agent reads about a tool, looked up by the name of its row in
// the tool table; every row has one, and every text names a row.
struct ToolDoc
{
    // Has to equal the name of the tool's row in the tool table exactly, because toolDoc compares
    // case-sensitively. A mismatch raises no error: the tool would still be listed, but with an
    // empty description.
    const char *name;
    // Decoded as UTF-8 by toolDescription. The text of "batch" also goes through QString::arg, so
    // a percent sign followed by a digit would be taken as a placeholder there; the other texts
    // are passed on unchanged.
    const char *description;
};

// One text per tool, in the order of the tool table. The description of
// "batch" is a format: %1 becomes the batch step tools joined by ", ".
const ToolDoc toolDocs[] = {
    {"catalog_info",
     R"(The open catalog: file, number of photos, folders, collections, what undo / redo would do.)"},
    {"open_catalog",
     R"(Open a catalog (.pkcat), closing the current one. Without a path: the default catalog.)"},
    {"new_catalog",
     R"(Create a new, empty catalog and open it.)"},
    {"import_photos",
     R"(Bring photos into the catalog from files and folders. mode "add" records them where they are; "copy" / "move" put them under a destination first. Metadata, keywords and develop settings are read from the files and their .xmp sidecars. Returns the new photo ids, skipped duplicates and failures.)"},
    {"search_photos",
     R"(Find photos. The arguments are a search spec (all optional, combined with AND): where to look, text, rating, flag, label, keywords, camera, lens, dates, ISO, file type, edited..., then sort and paging. Returns the total and one entry per photo (id, path, capture time, rating, flag, label...).)"},
    {"get_photo",
     R"(Everything about one photo: file, size, capture data, camera / lens / exposure, rating, flag, label, title, caption, keywords, collections, virtual copies, stack, and its develop settings.)"},
    {"set_metadata",
     R"(Set rating, flag, colour label, title, caption, copyright, creator or capture time on photos (a list, or everything a search spec matches). One undo step.)"},
    {"keywords",
     R"(The keyword tree and keywords on photos: list, add / set / remove keywords on photos, create, rename, delete. Keywords are hierarchical: "animal|bird|owl".)"},
    {"collections",
     R"(Collections (albums that don't move files): list, create (regular or a set), create_smart (rules from a search spec), add / remove photos, rename, delete.)"},
    {"get_develop_settings",
     R"(A photo's develop settings as JSON (the same JSON set_develop_settings takes).)"},
    {"set_develop_settings",
     R"(Change develop settings of photos: the given partial JSON is merged onto each photo's current settings (or replaces them with "replace": true). Every key is validated; an unknown key or an out-of-range value is an error that lists what is accepted, and then nothing is changed. One undo step, one history step per photo.)"},
    {"auto_tone",
     R"(Set exposure, contrast, highlights, shadows, whites, blacks, vibrance and saturation from each photo's pixels (optionally the white balance too). Returns what it chose.)"},
    {"apply_preset",
     R"(Apply a develop preset (built-in or the user's) to photos.)"},
    {"list_presets",
     R"(The develop presets (default) or export presets, built-in and the user's.)"},
    {"copy_settings",
     R"(Copy develop settings from one photo to others, whole groups at a time (white balance, tone, colour, detail...).)"},
    {"history",
     R"(A photo's develop history and snapshots: list the steps, go back to one, list / create / apply / delete snapshots (named states).)"},
    {"render_image",
     R"(See a photo: a JPEG or PNG of it as developed with its stored settings - or with settings you are only trying (not stored) - at up to max_size pixels, optionally zoomed into a region, or "before" / "side_by_side" to compare with the starting point. Also returns the picture's size and histogram numbers (means, percentiles, clipped shadows / highlights) to judge exposure by.)"},
    {"histogram",
     R"(The numbers of a photo's histogram without the picture: mean luminance and RGB, percentiles, clipped shadows / highlights in percent, and binned luminance (optionally per channel).)"},
    {"export_photos",
     R"(Write developed copies of photos to disk as an export spec says (folder, naming, JPEG / PNG / TIFF / WebP or the original, quality, resize, sharpening, metadata policy, watermark), or with an export preset. Returns the files written and what failed.)"},
    {"virtual_copy",
     R"(Make virtual copies: second catalog entries of the same file that are developed independently.)"},
    {"stack",
     R"(Group photos into a stack (burst, bracket), dissolve stacks, or auto-stack a folder by capture time.)"},
    {"remove_photos",
     R"(Remove photos from the catalog. The files on disk are NOT touched (this server never deletes files); undo brings the photos back.)"},
    {"write_metadata",
     R"(Save the photos' metadata, keywords and develop settings to their files: an .xmp sidecar beside raw files, inside JPEG / TIFF / PNG.)"},
    {"undo",
     R"(Undo the last catalog edits.)"},
    {"redo",
     R"(Redo catalog edits that were undone.)"},
    {"batch",
     R"(Run several editing tool calls as ONE undo step; if one fails, none of them happened. Steps: %1. export_photos and write_metadata steps are checked at once and run after the edits are stored.)"},
};

// Each row holds a name, a JSON schema type and a description. The name is either a plain key,
// shared by the tools that accept it, or "tool.key", which replaces the plain row for that one
// tool. An empty type means the value may take several shapes, and the schema then names no type.
// For example "rating" has no type because a search takes 0..5 or a comparison object, while
// "set_metadata.rating" is an integer. A row has no effect until some tool accepts its key, and
// changing a plain row changes the schema of every tool that falls back to it.
const KeyDoc keyDocRows[] = {
    {"photos", "", R"(The photos: an id, a path, a list of ids / paths, or a search spec object such as {"rating": {">=": 4}}.)"},
    {"photo", "", R"(One photo: its id or its path.)"},
    {"render_image.photo", "", R"(A photo id or path; the path of an image file that is not in the catalog also works.)"},
    {"histogram.photo", "", R"(A photo id or path; the path of an image file that is not in the catalog also works.)"},
    {"path", "string", R"(Full path of the catalog file (.pkcat).)"},
    {"open_catalog.path", "string", R"(Full path of a .pkcat file. Omit to open the default catalog (the one used last).)"},
    {"detail", "boolean", R"(true: everything about each photo (camera, keywords, collections...). Default: a short line per photo.)"},
    {"source", "", R"(Where to look: "all" (default), "previous_import", "quick_collection", "missing", {"folder": path, "recursive": true}, {"collection": name}, {"keyword": name}.)"},
    {"text", "string", R"(Words that must all be in the file name, title, caption, keywords, camera or lens.)"},
    {"rating", "", R"(0..5 or a comparison: {">=": 3}, {"between": [3, 5]}.)"},
    {"set_metadata.rating", "integer", R"(0..5 stars.)"},
    {"iso", "", R"(A number or a comparison such as {">=": 1600}.)"},
    {"aperture", "", R"(f-number: a number or a comparison such as {"<=": 2.8}.)"},
    {"focal_length", "", R"(Millimetres: a number or a comparison.)"},
    {"exposure_time", "", R"(Seconds: a number or a comparison such as {">=": 1}.)"},
    {"flag", "string", R"("pick", "unflagged" or "rejected".)"},
    {"label", "string", R"("red", "yellow", "green", "blue", "purple" or "none".)"},
    {"keywords", "array", R"(Keyword names; a "parent|child" path names a keyword in the tree.)"},
    {"camera", "string", R"(Text contained in the camera model.)"},
    {"lens", "string", R"(Text contained in the lens name.)"},
    {"file_name", "string", R"(Text contained in the file name.)"},
    {"title", "string", R"(Text contained in the title.)"},
    {"caption", "string", R"(Text contained in the caption.)"},
    {"set_metadata.title", "string", R"(The title ("" clears it).)"},
    {"set_metadata.caption", "string", R"(The caption ("" clears it).)"},
    {"date", "", R"(Capture date: "2026", "2026-05", "2026-05-17", {"from": ..., "to": ...} or {"last_days": 30}.)"},
    {"file_type", "string", R"("raw", "rendered" (not raw) or an extension such as "jpg".)"},
    {"edited", "boolean", R"(Has develop adjustments.)"},
    {"kind", "string", R"("original" or "virtual_copy".)"},
    {"collections.kind", "string", R"(create: "regular" (default) or "set" (a folder of collections).)"},
    {"list_presets.kind", "string", R"("develop" (default) or "export".)"},
    {"missing", "boolean", R"(The file was not found on disk.)"},
    {"has_gps", "boolean", R"(Has a GPS position.)"},
    {"aspect", "string", R"("portrait", "landscape" or "square".)"},
    {"filter", "object", R"(Anything else in the catalog's own filter JSON: {"match", "rules": [{"field", "op", "value"}], "groups"}.)"},
    {"sort", "string", R"(capture_time (default), added_order, edit_time, file_name, rating, pick, label, file_type, aspect_ratio, custom_order.)"},
    {"ascending", "boolean", R"(Default true.)"},
    {"collapse_stacks", "boolean", R"(Only the top photo of each stack.)"},
    {"limit", "integer", R"(How many photos to list (default 100; 0 = all).)"},
    {"offset", "integer", R"(Skip this many (paging).)"},
    {"paths", "array", R"(Files and folders to import.)"},
    {"recursive", "boolean", R"(Look in sub-folders too (default true).)"},
    {"pair_raw_jpeg", "boolean", R"(A raw+JPEG pair is one photo (default true).)"},
    {"mode", "string", R"("add" (default: the photos stay where they are), "copy" or "move".)"},
    {"destination", "string", R"(copy / move: the folder to put the photos under.)"},
    {"subfolder", "string", R"(copy / move: "by_date" (default), "none", "custom" or "keep_structure".)"},
    {"date_format", "string", R"(by_date: Qt date format, "/" makes levels (default "yyyy/yyyy-MM-dd").)"},
    {"custom_subfolder", "string", R"(custom: the sub-folder's name.)"},
    {"backup_folder", "string", R"(copy / move: a second copy goes here.)"},
    {"rename_template", "string", R"(copy / move: naming template such as "{date:yyyyMMdd}_{sequence:4}"; empty keeps the names.)"},
    {"sequence_start", "integer", R"(First number of {sequence}.)"},
    {"custom_text", "string", R"(Text of the {custom} token.)"},
    {"develop_settings", "object", R"(Partial develop settings for photos that have none stored.)"},
    {"copyright", "string", R"(Copyright notice.)"},
    {"creator", "string", R"(Creator / photographer.)"},
    {"collection", "", R"(A collection: its name or id ("quick" is the Quick Collection).)"},
    {"skip_duplicates", "boolean", R"(Don't import photos the catalog already has (default true).)"},
    {"use_sidecars", "boolean", R"(Read .xmp files beside the photos, including develop settings (default true).)"},
    {"build_previews", "boolean", R"(Start building the application's previews afterwards (default false).)"},
    {"capture_time", "string", R"(The camera's wall clock, e.g. "2026-05-17T10:30:00".)"},
    {"shift_capture_time", "integer", R"(Seconds to add to each photo's capture time (negative = earlier).)"},
    {"keywords.action", "string", R"(list (default: the keyword tree), add | set | remove (photos + keywords), create (keyword), rename (keyword + name), delete (keyword).)"},
    {"keyword", "string", R"(A keyword: its name or "parent|child" path.)"},
    {"name", "string", R"(The name.)"},
    {"keywords.name", "string", R"(rename: the keyword's new name.)"},
    {"collections.action", "string", R"(list (default), create (name, optional kind / parent / photos), create_smart (name + rules), add | remove (collection + photos), rename (collection + name), delete (collection).)"},
    {"collections.name", "string", R"(create / create_smart: the collection's name; rename: its new name.)"},
    {"parent", "", R"(create: the collection set to put it in (name or id).)"},
    {"rules", "object", R"(create_smart: a search spec without source / sort / paging, e.g. {"rating": {">=": 4}, "keywords": ["owl"]}.)"},
    {"all", "boolean", R"(true: every value including defaults. Default: only what differs from the defaults.)"},
    {"settings", "object", R"(Develop settings JSON (see the server instructions), e.g. {"exposure": 0.35, "toneCurve": {"lights": 10}}.)"},
    {"render_image.settings", "object", R"(Develop settings to try: merged onto the stored settings for this picture only, not stored.)"},
    {"histogram.settings", "object", R"(Develop settings to try: merged onto the stored settings for this measurement only, not stored.)"},
    {"replace", "boolean", R"(true: the settings become exactly the given ones (everything else back to default). Default: merge.)"},
    {"set_develop_settings.name", "string", R"(Name of the history / undo step (default: describes the change, e.g. "Exposure +0.35").)"},
    {"white_balance", "boolean", R"(Also set the white balance automatically (default false).)"},
    {"preset", "string", R"(A preset's name or id (list_presets).)"},
    {"group", "string", R"(The preset group, when a name is used in several.)"},
    {"include_settings", "boolean", R"(Also list what each preset sets.)"},
    {"from", "", R"(The photo to copy from: id or path.)"},
    {"groups", "array", R"(Setting groups to copy: all, white_balance, basic_tone, presence, tone_curve, treatment, hsl, color_grading, sharpening, noise_reduction, lens_corrections, transform, crop, effects, calibration, masks, spots. Default: all but crop, masks and spots.)"},
    {"history.action", "string", R"(list (default: the steps, oldest first), go_to (step), snapshots, create_snapshot (name), apply_snapshot (snapshot), delete_snapshot (snapshot).)"},
    {"step", "integer", R"(A step id from the history list.)"},
    {"snapshot", "", R"(A snapshot: its id or name.)"},
    {"history.name", "string", R"(create_snapshot: the snapshot's name.)"},
    {"max_size", "integer", R"(Long edge of the picture in pixels, 64..4096 (default 1024). Never enlarged beyond the photo.)"},
    {"region", "array", R"([x, y, width, height] as fractions of the picture (0..1) to zoom in on, e.g. [0.4, 0.3, 0.2, 0.2].)"},
    {"format", "string", R"("jpeg" (default) or "png".)"},
    {"quality", "integer", R"(JPEG quality 1..100 (default 85).)"},
    {"before_after", "string", R"("after" (default: current settings), "before" (the starting point) or "side_by_side".)"},
    {"bins", "integer", R"(16 (default), 32, 64 or 256 luminance bins.)"},
    {"channels", "boolean", R"(Also the red, green and blue bins.)"},
    {"spec", "object", R"(An export spec (see the server instructions), e.g. {"folder": "D:/Out", "format": "jpeg", "quality": 85, "resize": "long_edge", "resize_long_edge": 2048, "sharpen_for": "screen"}. With a preset its keys override the preset.)"},
    {"export_photos.preset", "string", R"(An export preset's name or id (list_presets with kind "export"); give at least {"folder"} in spec.)"},
    {"presets", "array", R"(Several presets (names or export spec objects) in one pass: every photo is written once per preset.)"},
    {"virtual_copy.name", "string", R"(The copies' name (default "Copy N").)"},
    {"stack.action", "string", R"(stack (default: the photos, first one on top), unstack, auto (folder + seconds), set_top (one photo), remove (take the photos out of their stacks).)"},
    {"folder", "string", R"(auto: the path of a catalog folder.)"},
    {"seconds", "integer", R"(auto: photos taken within this many seconds of the previous one share a stack (default 2).)"},
    {"steps", "integer", R"(How many steps (default 1).)"},
    {"operations", "array", R"([{"tool": name, "arguments": {...}}, ...] run in order.)"},
    {"batch.name", "string", R"(The undo step's name (default "Batch").)"},
};

// Scans the table from the front and returns a pointer into it, so the result stays valid for the
// whole run and must not be freed. A name without a text gives null, which toolDescription turns
// into an empty string.
const ToolDoc *toolDoc(const QString &tool)
{
    for (const ToolDoc &doc : toolDocs) {
        if (tool == QLatin1String(doc.name))
            return &doc;
    }
    return nullptr;
}

// Row name to row index: the tool-specific row "tool.key" and the first
// plain row of each key.
const QHash<QString, int> &rowIndex()
{
    // Built on the first call and kept for the rest of the run; C++ guarantees that the
    // initialisation of a local static runs once, even with several threads. The index never needs
    // refreshing because the rows it numbers are constant.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> built;
        const std::span<const KeyDoc> rows = keyDocs();
        for (int i = 0; i < int(rows.size()); ++i) {
            const QString name = QLatin1String(rows[i].name);
            // QHash::insert would overwrite an existing entry, so without this test the last row
            // of a repeated name would win. With it a second row of the same name is ignored, and
            // an edit made there would not reach the schema.
            if (!built.contains(name))
                built.insert(name, i);
        }
        return built;
    }();
    return index;
}

} // namespace

// The view covers a static array, so it stays valid after the call. rowIndex numbers the rows in
// this same order, which is what lets propertySchema use an index from the hash directly on the
// span.
std::span<const KeyDoc> keyDocs()
{
    // The span takes its length from the array type, so a new row is picked up without a count to
    // update.
    return keyDocRows;
}

// Returns an empty string for a tool without a text. The step names in the "batch" description are
// fetched from batchSteps on each call rather than written into the table, so the text follows
// that list.
QString toolDescription(const QString &tool)
{
    const ToolDoc *doc = toolDoc(tool);
    if (!doc)
        return {};
    const QString description = QString::fromUtf8(doc->description);
    // The comparison keeps arg away from the other descriptions, which have no placeholder to
    // fill. With steps "a" and "b" the text would read "Steps: a, b."
    if (tool == QLatin1String("batch"))
        return description.arg(batchSteps().join(QLatin1String(", ")));
    return description;
}

// Copies the keys from the tool's row in their order there. callTool hands the same row to
// missingKeyError, so what the schema announces and what a call is checked against have one
// source. An unknown tool gives an empty list, the same answer as a tool that requires nothing.
QStringList requiredKeys(const QString &tool)
{
    QStringList keys;
    if (const ToolRow *row = findToolRow(tool)) {
        for (const RequiredKey &required : row->required)
            keys.append(QLatin1String(required.key));
    }
    return keys;
}

// Looks up the documentation row of one key as one tool sees it and turns it into a JSON schema.
// The tool-specific row is tried first, so a key can have a different type or text in one tool
// without affecting the others. The result is an empty object when neither row exists.
QJsonObject propertySchema(const QString &tool, const QString &key)
{
    const QHash<QString, int> &index = rowIndex();
    // The default of -1 is needed because 0 is a real row, the one of "photos". For set_metadata
    // and "rating" this finds "set_metadata.rating" and the type integer. For search_photos and
    // "rating" there is no "search_photos.rating", so the lookup gives -1 and the next step takes
    // the plain "rating" row.
    int row = index.value(tool + QLatin1Char('.') + key, -1);
    if (row < 0)
        row = index.value(key, -1);
    // An empty schema accepts any value, so a key without documentation is still listed by
    // inputSchema, just without a type or a description.
    if (row < 0)
        return {};
    const KeyDoc &doc = keyDocs()[row];
    const QString type = QLatin1String(doc.type);
    QJsonObject schema;
    // Leaving "type" out is how JSON schema allows several kinds of value. "photos" depends on it:
    // an id, a path, a list and a search spec object all have to pass.
    if (!type.isEmpty())
        schema.insert(QLatin1String("type"), type);
    // The table has no column for item types, so they are chosen here by key. A new array key gets
    // string items unless it is given a branch of its own. The test uses the bare key, so the
    // choice is the same for each tool that has the key.
    if (type == QLatin1String("array")) {
        // Presets are names or whole export spec objects, so their items
        // take any value.
        QJsonObject items;
        // The four fractions of a region, such as [0.4, 0.3, 0.2, 0.2], are numbers, so the string
        // default would make a validating client refuse them.
        if (key == QLatin1String("region"))
            items.insert(QLatin1String("type"), QLatin1String("number"));
        else if (key == QLatin1String("operations"))
            items.insert(QLatin1String("type"), QLatin1String("object"));
        else if (key != QLatin1String("presets"))
            items.insert(QLatin1String("type"), QLatin1String("string"));
        // Inserted even when `items` is empty, as it is for "presets": an empty item schema places
        // no limit on the entries.
        schema.insert(QLatin1String("items"), items);
    }
    // Descriptions are read as UTF-8, while names and types are read as Latin-1 and should
    // therefore stay plain ASCII.
    schema.insert(QLatin1String("description"), QString::fromUtf8(doc.description));
    return schema;
}

// Builds the schema of a tool's whole argument object, with one property for each accepted key.
// The order of the accepted keys does not show in the result because QJsonObject sorts its
// members; the order of `required` is kept, since it becomes an array. The caller supplies
// `required`, and it is not compared with the accepted keys here.
QJsonObject inputSchema(const QString &tool, const QStringList &required)
{
    QJsonObject properties;
    for (const QString &key : acceptedKeys(tool))
        properties.insert(key, propertySchema(tool, key));
    // Forbidding additional properties tells a client in advance what callTool enforces with
    // unknownKeyError: a misspelled key is an error and is not silently ignored.
    QJsonObject schema{
        {QLatin1String("type"), QLatin1String("object")},
        {QLatin1String("properties"), properties},
        {QLatin1String("additionalProperties"), false},
    };
    // Draft 4 of JSON Schema does not allow an empty "required" array, so a tool without required
    // keys gets no such member at all.
    if (!required.isEmpty())
        schema.insert(QLatin1String("required"), QJsonArray::fromStringList(required));
    return schema;
}

// Appends one entry to the caller's array without looking for an earlier one of the same name, so
// calling it twice for a tool lists the tool twice. The name also selects the accepted keys and
// the tool-specific rows, so it has to be the exact tool name; the description is taken as given.
void addToolDefinition(QJsonArray &tools, const QString &name, const QString &description,
                       const QStringList &required)
{
    // The member names are fixed by MCP, including the capital S in "inputSchema"; clients look
    // them up in exactly this spelling.
    tools.append(QJsonObject{
        {QLatin1String("name"), name},
        {QLatin1String("description"), description},
        {QLatin1String("inputSchema"), inputSchema(name, required)},
    });
}

// Reads nothing from the session, so the list is the same with or without an open catalog. It
// walks the tool table, not the description table: a new row there appears here by itself, and its
// texts have to be added above. The tools are held in an array, so they keep the table's order,
// unlike the members of each entry.
QJsonObject McpServer::toolList() const
{
    QJsonArray tools;
    for (const ToolRow &row : toolRows()) {
        const QString name = QLatin1String(row.name);
        addToolDefinition(tools, name, toolDescription(name), requiredKeys(name));
    }
    // The answer to "tools/list" has to be an object, so the array is wrapped. There is no
    // "nextCursor" member, which tells an MCP client that this one answer holds the complete list.
    return QJsonObject{{QLatin1String("tools"), tools}};
}

} // namespace pk::headless
