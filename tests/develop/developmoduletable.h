// The Develop module's action table as the tests expect it, in creation
// order. A row with an empty name stands for a separator.
#pragma once

namespace pk::test {

// Lists, as constant data, the actions and separators the Develop module is expected to offer,
// with their texts, shortcuts and places in the menus. A row is plain C strings without Qt types,
// so the table needs no setup at run time and can be walked with a simple loop. The position of a
// row carries meaning as well as its fields, because the table follows creation order.
struct ActionRow
{
    // The name by which ModuleFixture::action() looks an action up. A separator also leaves its
    // text and shortcuts empty but still fills in the menu it belongs to.
    const char *name;
    // A doubled ampersand is Qt's escape for a literal one, so "Crop && Straighten" reads "Crop &
    // Straighten" on screen. Some texts end in an ellipsis character, which is not Latin-1;
    // convert them as UTF-8.
    const char *text;
    // "+; =" therefore means two alternative shortcuts, plus and equals, and not a sequence of
    // keys. An empty text means no shortcut, as for develop.autoSync.
    const char *shortcuts; // portable texts joined by "; "
    const char *menu;
    // Empty when the entry sits directly in the menu. "Before / After" occurs under both Settings
    // and View, so a submenu is identified only together with its menu.
    const char *submenu;
};

// Rows of one menu stand together, and so do rows of one submenu. No shortcut occurs twice: when
// two enabled actions in the same window share one, Qt reports it as ambiguous and triggers
// neither, so a new row needs a free key. The digits are used up, 0 to 5 by the ratings and 6 to 9
// by the colour labels.
inline constexpr ActionRow kActionRows[] = {
    {"develop.newSnapshot", "New Snapshot", "Ctrl+N", "Develop", ""},
    {"develop.newPreset", "New Preset…", "Ctrl+Shift+N", "Develop", ""},
    {"", "", "", "Develop", ""},
    {"develop.autoTone", "Auto Tone", "Ctrl+U", "Develop", ""},
    {"develop.autoWhiteBalance", "Auto White Balance", "Ctrl+Shift+U", "Develop", ""},
    {"develop.convertBW", "Convert to Black && White", "V", "Develop", ""},
    {"", "", "", "Develop", ""},
    {"develop.nudgeUp", "Increase the Slider under the Pointer", "+; =", "Develop", ""},
    {"develop.nudgeDown", "Decrease the Slider under the Pointer", "-", "Develop", ""},
    {"develop.copySettings", "Copy Settings…", "Ctrl+Shift+C", "Settings", ""},
    {"develop.pasteSettings", "Paste Settings", "Ctrl+Shift+V", "Settings", ""},
    {"develop.pastePrevious", "Paste Settings from Previous", "Ctrl+Alt+V", "Settings", ""},
    {"develop.syncSettings", "Sync Settings…", "Ctrl+Shift+S", "Settings", ""},
    {"develop.autoSync", "Auto Sync", "", "Settings", ""},
    {"", "", "", "Settings", ""},
    {"develop.resetAll", "Reset All Settings", "Ctrl+Shift+R", "Settings", ""},
    {"", "", "", "Settings", ""},
    {"develop.copyBeforeToAfter", "Copy Before Settings to After", "Ctrl+Alt+Shift+Right", "Settings", "Before / After"},
    {"develop.copyAfterToBefore", "Copy After Settings to Before", "Ctrl+Alt+Shift+Left", "Settings", "Before / After"},
    {"develop.swapBeforeAfter", "Swap Before and After Settings", "Ctrl+Alt+Shift+Up", "Settings", "Before / After"},
    {"develop.toolCrop", "Crop && Straighten", "R", "Tools", ""},
    {"develop.toolSpot", "Spot Removal", "Q", "Tools", ""},
    {"develop.toolMasks", "Masks", "M", "Tools", ""},
    {"develop.maskLinear", "New Linear Gradient", "Shift+M", "Tools", ""},
    {"develop.maskRadial", "New Radial Gradient", "Ctrl+Shift+M", "Tools", ""},
    {"develop.toolBrush", "Brush", "K", "Tools", ""},
    {"develop.toolWhiteBalance", "White Balance Selector", "W", "Tools", ""},
    {"", "", "", "Tools", ""},
    {"develop.toolOverlay", "Cycle Tool Overlay", "O", "Tools", ""},
    {"develop.toolHide", "Hide Tool Overlays", "H", "Tools", ""},
    {"develop.spotVisualize", "Visualize Spots", "A", "Tools", ""},
    {"develop.brushSmaller", "Decrease Brush Size", "[", "Tools", ""},
    {"develop.brushLarger", "Increase Brush Size", "]", "Tools", ""},
    {"develop.brushFeatherLess", "Decrease Brush Feather", "Shift+[", "Tools", ""},
    {"develop.brushFeatherMore", "Increase Brush Feather", "Shift+]", "Tools", ""},
    {"develop.showClipping", "Show Clipping", "J", "View", ""},
    {"", "", "", "View", ""},
    {"develop.beforeAfter", "Before Only", "\\", "View", "Before / After"},
    {"develop.beforeAfterLeftRight", "Left / Right", "Y", "View", "Before / After"},
    {"develop.beforeAfterTopBottom", "Top / Bottom", "Alt+Y", "View", "Before / After"},
    {"develop.beforeAfterSplit", "Split Screen", "Shift+Y", "View", "Before / After"},
    {"", "", "", "View", ""},
    {"develop.zoomFit", "Zoom to Fit", "Ctrl+0", "View", ""},
    {"develop.zoomFill", "Zoom to Fill", "Ctrl+Shift+0", "View", ""},
    {"develop.zoom100", "Zoom 1:1", "Ctrl+Alt+0", "View", ""},
    {"develop.zoomIn", "Zoom In", "Ctrl+=", "View", ""},
    {"develop.zoomOut", "Zoom Out", "Ctrl+-", "View", ""},
    {"develop.toggleZoom", "Toggle Zoom", "Z", "View", ""},
    {"develop.nextPhoto", "Next Photo", "Ctrl+Right", "Photo", ""},
    {"develop.previousPhoto", "Previous Photo", "Ctrl+Left", "Photo", ""},
    {"", "", "", "Photo", ""},
    {"develop.virtualCopy", "Create Virtual Copy", "Ctrl+'", "Photo", ""},
    {"develop.rotateLeft", "Rotate Left", "Ctrl+[", "Photo", ""},
    {"develop.rotateRight", "Rotate Right", "Ctrl+]", "Photo", ""},
    {"", "", "", "Photo", ""},
    {"develop.setRating0", "None", "0", "Photo", "Set Rating"},
    {"develop.setRating1", "1 Star(s)", "1", "Photo", "Set Rating"},
    {"develop.setRating2", "2 Star(s)", "2", "Photo", "Set Rating"},
    {"develop.setRating3", "3 Star(s)", "3", "Photo", "Set Rating"},
    {"develop.setRating4", "4 Star(s)", "4", "Photo", "Set Rating"},
    {"develop.setRating5", "5 Star(s)", "5", "Photo", "Set Rating"},
    {"develop.flagPick", "Flagged", "P", "Photo", "Set Flag"},
    {"develop.flagNone", "Unflagged", "U", "Photo", "Set Flag"},
    {"develop.flagReject", "Rejected", "X", "Photo", "Set Flag"},
    {"develop.labelRed", "Red", "6", "Photo", "Set Colour Label"},
    {"develop.labelYellow", "Yellow", "7", "Photo", "Set Colour Label"},
    {"develop.labelGreen", "Green", "8", "Photo", "Set Colour Label"},
    {"develop.labelBlue", "Blue", "9", "Photo", "Set Colour Label"},
};

} // namespace pk::test
