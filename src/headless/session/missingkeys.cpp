// The tools' missing-key messages.
#include "headless/session/missingkeys.h"

#include "headless/session/translate_p.h"

namespace pk::headless {

QString photosRequiredMessage()
{
    // The adjacent literals join into one text before the call, so headlessText receives the whole
    // sentence.
    return headlessText("\"photos\" is required: an id, a path, a list of those, or a search spec "
                        "such as {\"rating\": {\">=\": 4}}.");
}

QString imageRequiredMessage()
{
    // Mentions image files because the tools that use it also take files outside the catalog.
    return headlessText("\"photo\" is required: a photo id, or the path of a photo or image file.");
}

QString catalogPathRequiredMessage()
{
    return headlessText("\"path\" is required: where to create the catalog, e.g. D:/Photos/Trip.pkcat.");
}

QString importPathsRequiredMessage()
{
    // parseImportSpec gives this for an absent "paths" and for an empty list alike.
    return headlessText("\"paths\" is required: the files and folders to import.");
}

QString settingsRequiredMessage()
{
    // The example spells "toneCurve" in camelCase on purpose: develop settings use their stored
    // key names, not the tools' snake_case.
    return headlessText("\"settings\" is required: a develop settings object such as "
                        "{\"exposure\": 0.3, \"toneCurve\": {\"lights\": 10}}.");
}

QString presetRequiredMessage()
{
    return headlessText("\"preset\" is required: a preset's name or id (list_presets shows them).");
}

QString fromRequiredMessage()
{
    return headlessText("\"from\" is required: the photo whose settings are copied.");
}

} // namespace pk::headless
