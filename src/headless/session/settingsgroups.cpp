// Settings group names as the console program's tools spell them.
#include "headless/session/settingsgroups.h"

#include "headless/session/translate_p.h"

#include <QJsonArray>

#include <array>

namespace pk::headless {

namespace {

// Ties a tool's word to its flag. Names must stay lower-case, because parseSettingsGroups
// lower-cases its input before an exact comparison.
struct GroupName
{
    const char *name;
    develop::SettingsGroup flag;
};

// Flag order: the order of every list and message.
constexpr std::array<GroupName, 16> kGroupNames = {{
    {"white_balance", develop::SettingsGroup::WhiteBalance},
    {"basic_tone", develop::SettingsGroup::BasicTone},
    {"presence", develop::SettingsGroup::Presence},
    {"tone_curve", develop::SettingsGroup::ToneCurve},
    {"treatment", develop::SettingsGroup::Treatment},
    {"hsl", develop::SettingsGroup::HslColor},
    {"color_grading", develop::SettingsGroup::ColorGrading},
    {"sharpening", develop::SettingsGroup::Sharpening},
    {"noise_reduction", develop::SettingsGroup::NoiseReduction},
    {"lens_corrections", develop::SettingsGroup::LensCorrections},
    {"transform", develop::SettingsGroup::Transform},
    {"crop", develop::SettingsGroup::Crop},
    {"effects", develop::SettingsGroup::Effects},
    {"calibration", develop::SettingsGroup::Calibration},
    {"masks", develop::SettingsGroup::Masks},
    {"spots", develop::SettingsGroup::SpotRemoval},
}};

} // namespace

// Built from the table, so a group added there also appears in the messages of
// parseSettingsGroups.
QStringList settingsGroupNames()
{
    QStringList names;
    names.reserve(qsizetype(kGroupNames.size()));
    for (const GroupName &group : kGroupNames)
        names.append(QLatin1String(group.name));
    return names;
}

bool parseSettingsGroups(const QJsonValue &value, develop::SettingsGroups &groups, QString *error)
{
    // The default 0x37FF is the low fourteen bits, 0x3FFF, without crop's 0x0800; masks and spots
    // are the two bits above those.
    if (value.isUndefined() || value.isNull()) {
        groups = develop::SettingsGroups::fromInt(kDefaultSettingsGroups);
        return true;
    }
    const QString names = settingsGroupNames().join(QLatin1String(", "));
    QJsonArray list;
    if (value.isString())
        list.append(value);
    else if (value.isArray())
        list = value.toArray();
    // Reached by an empty list as well as by a number, an object or true / false. An empty list is
    // refused and does not fall back to the default. An empty text is a list of one and fails
    // below as an unknown name.
    if (list.isEmpty()) {
        if (error)
            *error = headlessText("\"groups\" must be a list of: all, %1.").arg(names);
        return false;
    }
    // Gathered apart from groups, so a bad name late in the list leaves the caller's value as it
    // was.
    develop::SettingsGroups collected;
    for (const QJsonValue &element : std::as_const(list)) {
        // The text as given is kept for the message and only word is compared: " HSL " matches
        // "hsl". An element that is not text reads as empty and is refused.
        const QString given = element.toString();
        const QString word = given.trimmed().toLower();
        if (word == QLatin1String("all")) {
            collected |= develop::SettingsGroups::fromInt(develop::kAllSettingsGroups);
            // Goes on instead of returning, so ["all", "foo"] still fails on "foo".
            continue;
        }
        bool known = false;
        for (const GroupName &group : kGroupNames) {
            if (word == QLatin1String(group.name)) {
                collected |= group.flag;
                known = true;
                break;
            }
        }
        if (!known) {
            if (error)
                *error = headlessText("\"%1\" is not a settings group. Accepted: all, %2.").arg(given, names);
            return false;
        }
    }
    groups = collected;
    return true;
}

} // namespace pk::headless
