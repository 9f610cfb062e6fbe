// The instructions the MCP server sends with its "initialize" answer: what
// the server is for, the shape of the common arguments and the develop
// settings vocabulary. Agents read and compare these bytes, so every space
// and line break is part of the text and none of it is translated.
#include "headless/mcp/instructions.h"

#include "develop/settings/developsettings.h"

namespace pk::headless {

namespace {

// A raw string: quotes need no escaping, a backslash would be sent as it stands, and the text ends
// at the first closing bracket followed by TEXT and a quote. The blank line before that end is
// part of the text and separates it from the PHOTOS heading that follows. Limits and tool names
// are written out by hand, so a change to a tool has to be repeated here. The 4096 pixel limit of
// render_image, for instance, stands both here and in the RENDER part of argumentReference.
const char *const introduction = R"TEXT(Pelkamor Orlenta is a photo organiser and non-destructive raw developer. This server drives one Orlenta catalog without its window.
- A catalog (.pkcat) records photos where they are on disk - it never holds or changes the files. Start with open_catalog or new_catalog, bring photos in with import_photos (mode "add" leaves them in place), and find them with search_photos. catalog_info tells what is open.
- Photos are named by id, by path, or by a search spec, so most tools work on one photo or on thousands ("photos": {"rating": {">=": 4}}).
- Organise with set_metadata (rating, flag, label, title, caption...), keywords, collections, stack, virtual_copy.
- Develop with set_develop_settings: a partial settings JSON merged onto the photo's current settings (the vocabulary is below; unknown keys are errors that list the accepted ones). auto_tone, apply_preset and copy_settings are shortcuts. Developing is non-destructive: only settings are stored, per photo, with a history (history) - originals are never modified.
- LOOK at what you do: render_image returns the picture (up to 4096 px - it is for looking, export_photos is for output; optionally with settings you are only trying, a region to zoom in, or before / after side by side) plus histogram numbers; histogram returns the numbers alone. Judge exposure by them: "clipped" highlights / shadows in percent, percentiles and means on a 0..255 scale.
- Every editing call is one undo step (undo / redo), and a call that fails changes nothing. batch runs several editing calls as one step.
- export_photos writes developed copies (JPEG, PNG, TIFF, WebP) as an export spec says; write_metadata saves metadata and settings to XMP. remove_photos only removes from the catalog - this server never deletes files.

)TEXT";

// One block for each kind of argument, under a heading in capitals, with columns aligned by spaces
// that are sent as they are. Defaults and accepted values are plain text that nothing here checks
// against the code reading the arguments, so both must be changed together. Some lists appear more
// than once: the flags and labels stand under SEARCH SPEC and again under METADATA. The quality of
// 90 given here belongs to export_photos; render_image has its own default of 85 in
// imageresult.cpp. The closing blank line sets off the DEVELOP SETTINGS heading.
const char *const argumentReference = R"TEXT(PHOTOS (the "photos" argument of most tools; "photo" where one is meant)
  a photo id (number), the full path of a photo in the catalog, a list of ids / paths, or a search
  spec object - e.g. 12, [12, 13], "D:/Photos/2026/IMG_0042.CR3", {"rating": {">=": 4}}.

RENDER (render_image): for looking. max_size is the long edge, 64..4096.
  Full-size output is export_photos.

SEARCH SPEC (search_photos takes these keys directly; every key is optional and they combine with AND)
  source           "all" (default) | "previous_import" | "quick_collection" | "missing" |
                   {"folder": "D:/Photos/2026", "recursive": true} | {"collection": name or id} |
                   {"keyword": name or "parent|child" path, "recursive": true}
  text             words; every word must be in the file name, title, caption, keywords, camera or lens
  rating           0..5, or a comparison: {">=": 3}, {"<": 2}, {"between": [3, 5]}.
                   Comparison keys: "=", "!=", "<", "<=", ">", ">=", "between"
  iso, aperture (f-number), focal_length (mm), exposure_time (seconds)   a number or a comparison
  flag             "pick" | "unflagged" | "rejected"
  label            "red" | "yellow" | "green" | "blue" | "purple" | "none"
  keywords         ["owl", ...]: photos that carry every one (a keyword also matches its children)
  camera, lens     text contained in the camera model / lens name
  file_name, title, caption   text contained in that field
  date             capture date: "2026", "2026-05", "2026-05-17" (the whole year / month / day), or
                   {"from": "2026-05-01", "to": "2026-05-31"} (either end may be left out), {"on": "2026-05"},
                   {"last_days": 30}
  file_type        "raw" | "rendered" (not raw) | an extension such as "jpg", "dng", "tif"
  edited           true | false: has develop adjustments
  kind             "original" | "virtual_copy"
  missing          true | false: the file was not found on disk
  has_gps          true | false
  aspect           "portrait" | "landscape" | "square"
  filter           anything else, in the catalog's own filter JSON:
                   {"match": "all" | "any" | "none", "rules": [{"field": "creator", "op": "contains", "value": "Ann"}],
                   "groups": [nested filters]}. Fields: any_text file_name title caption keywords copyright creator
                   rating flag label kind file_type is_raw capture_date import_date edit_date camera lens iso aperture
                   exposure_time focal_length has_adjustments has_gps folder collection keyword missing aspect. Ops:
                   contains contains_all not_contains starts_with is_empty is_not_empty equals not_equals less
                   less_or_equal greater greater_or_equal between in_last_days
  sort             "capture_time" (default) | "added_order" | "edit_time" | "file_name" | "rating" | "pick" |
                   "label" | "file_type" | "aspect_ratio" | "custom_order" (a collection's own order)
  ascending        true (default) | false
  collapse_stacks  true: only the top photo of each stack
  limit, offset    paging (limit 0 = all; search_photos lists 100 unless told otherwise)

IMPORT (import_photos)
  paths            files and folders to look in (required)
  recursive        true (default): sub-folders too          pair_raw_jpeg  true (default): raw+JPEG is one photo
  mode             "add" (default: photos stay where they are) | "copy" | "move"
  destination      copy / move: the folder to put them under
  subfolder        copy / move: "by_date" (default) | "none" | "custom" | "keep_structure"
  date_format      by_date: Qt date format, "/" makes levels (default "yyyy/yyyy-MM-dd")
  custom_subfolder custom: its name                         backup_folder  copy / move: a second copy goes here
  rename_template  copy / move: a naming template (see name_template below); empty keeps the names
  sequence_start, custom_text   for the template's {sequence} and {custom}
  develop_settings partial develop settings given to photos that have none stored
  keywords         ["trip|norway", ...] added to every photo   copyright, creator   set when not empty
  collection       add the imported photos to this collection (name or id)
  skip_duplicates  true (default)       use_sidecars  true (default): read .xmp files beside the photos
  build_previews   false (default): start building the app's previews afterwards

EXPORT SPEC (export_photos "spec"; with "preset" the spec's keys override the preset)
  destination      "folder" (default) | "same_as_original"
  folder           the destination folder (required for "folder")      subfolder   created under it
  conflict         "unique" (default: name-2.jpg) | "overwrite" | "skip" | "ask" (acts as unique)
  add_to_catalog   true: the exported files join the catalog
  name_template    default "{filename}". Tokens: {filename} {ext} {sequence:N} {date:FORMAT} {title} {rating}
                   {camera} {width} {height} {custom} {folder} {copyname}
  sequence_start, custom_text
  format           "jpeg" (default) | "png" | "tiff" | "webp" | "original" (copies the file and its sidecar)
  quality          1..100, JPEG / WebP (default 90)         limit_file_size, limit_file_size_kb   JPEG
  bit_depth        8 | 16, PNG / TIFF                       tiff_compression  "none" | "lzw" | "zip"
  color_space      "srgb" (default) | "adobergb" | "displayp3" | "prophoto" | "custom" with icc_profile (a path)
  rendering_intent 0 perceptual | 1 relative colorimetric (default)
  resize           "none" (default) | "long_edge" | "short_edge" (both use resize_long_edge, pixels) |
                   "width_height" (fits inside resize_width x resize_height) | "megapixels" (resize_megapixels) |
                   "percentage" (resize_percent)
  dont_enlarge     true (default)                            dpi  the resolution tag (default 300)
  sharpen_for      "none" (default) | "screen" | "matte" | "glossy"    sharpen_amount  "low" | "standard" | "high"
  metadata         "all" (default) | "all_except_camera_and_location" | "copyright_only" | "none"
  remove_location  true: drop the GPS position               keywords_as_hierarchy  true: "parent|child" keywords
  watermark        {kind "none" | "text" | "image", text, font, bold, italic, color "#rrggbb", shadow, image (a path),
                   opacity 0..100, anchor "bottom_right" (top_left top top_right left center right bottom_left bottom
                   bottom_right), inset_x, inset_y (percent), size (percent of the width), rotation (degrees)}
  post_action      "none" (default) | "reveal" | "vantrel" | "application" with post_application (a program)

METADATA (set_metadata)
  rating 0..5   flag "pick" | "unflagged" | "rejected"   label "red" | "yellow" | "green" | "blue" | "purple" | "none"
  title, caption, copyright, creator   text ("" clears)
  capture_time "2026-05-17T10:30:00" (the camera's wall clock)   shift_capture_time  seconds to add (camera clock was off)

SETTING GROUPS (copy_settings "groups"; default: all but crop, masks and spots)
  all white_balance basic_tone presence tone_curve treatment hsl color_grading sharpening noise_reduction
  lens_corrections transform crop effects calibration masks spots

)TEXT";

} // namespace

// Joins the parts in a fixed order and adds no separators of its own: the gaps come from the blank
// line that ends each of the two literals, and the heading brings its own line feed. Removing one
// of those blank lines would run two parts together. The literals are decoded as UTF-8, so any
// character outside ASCII added to them must be saved in that encoding. The text is put together
// anew on each call and takes no input, so every client gets the same bytes from the same build.
QString serverInstructions()
{
    // The develop settings part is the settings module's own text, shared
    // with everything else that explains the settings JSON.
    return QString::fromUtf8(introduction) + QString::fromUtf8(argumentReference)
        + QStringLiteral("DEVELOP SETTINGS\n") + QString::fromUtf8(develop::settingsSchemaText);
}

} // namespace pk::headless
