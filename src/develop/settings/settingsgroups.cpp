// Labels and display order of the settings groups.
#include "develop/settings/settingsgroups.h"
#include "develop/settings/developtext.h"


namespace pk::develop {

// Ties each flag bit to a place in the display order and to a label. Both functions walk bits 0 to
// 15, so bit position, list index and label index are the same number. Adding or moving a group
// means changing the enum, both loops and the label table together.
QList<SettingsGroup> allSettingsGroups()
{
    QList<SettingsGroup> groups;
    for (int bit = 0; bit < 16; ++bit)
        groups.append(SettingsGroup(1 << bit));
    return groups;
}

QString settingsGroupName(int groups)
{
    static const char *const labels[16] = {
        QT_TRANSLATE_NOOP("pk::develop", "White Balance"),
        QT_TRANSLATE_NOOP("pk::develop", "Basic Tone"),
        QT_TRANSLATE_NOOP("pk::develop", "Presence"),
        QT_TRANSLATE_NOOP("pk::develop", "Tone Curve"),
        QT_TRANSLATE_NOOP("pk::develop", "Treatment & B&W Mix"),
        QT_TRANSLATE_NOOP("pk::develop", "HSL / Color"),
        QT_TRANSLATE_NOOP("pk::develop", "Color Grading"),
        QT_TRANSLATE_NOOP("pk::develop", "Sharpening"),
        QT_TRANSLATE_NOOP("pk::develop", "Noise Reduction"),
        QT_TRANSLATE_NOOP("pk::develop", "Lens Corrections"),
        QT_TRANSLATE_NOOP("pk::develop", "Transform"),
        QT_TRANSLATE_NOOP("pk::develop", "Crop"),
        QT_TRANSLATE_NOOP("pk::develop", "Effects"),
        QT_TRANSLATE_NOOP("pk::develop", "Calibration"),
        QT_TRANSLATE_NOOP("pk::develop", "Masks"),
        QT_TRANSLATE_NOOP("pk::develop", "Spot Removal"),
    };
    if (groups == kAllSettingsGroups)
        return DevelopText::tr("All Settings");
    for (int bit = 0; bit < 16; ++bit) {
        // The whole value must equal one bit: 0x0008 matches at bit 3 and gives "Tone Curve",
        // while 0 and 0x0003 match none and reach the empty return.
        if (groups == (1 << bit))
            return DevelopText::tr(labels[bit]);
    }
    return QString();
}

} // namespace pk::develop
