// The Library's questions to the user: one replaceable member per question,
// each of one of the shared question shapes. Every member starts as its
// dialog; tests and scripted runs replace it, so no modal dialog blocks them.
// To add a question, add a member here named after it and give it its dialog
// in LibraryCore's constructor.
#pragma once

#include "catalog/query.h"
#include "ui/dialogs/prompts.h"
#include "ui/library/createcollectiondialog.h"
#include "ui/library/keyworddialog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pk::ui {

// Items to tick: the texts shown, the items, and one state per item.
struct Checklist
{
    QString title;
    QString text;
    QStringList items;
    QList<bool> checked;
};

// The capture-time question: the reference photo's time and the number of
// photos it changes are shown; the answer's mode 0 sets the time, 1 shifts
// by hours, 2 corrects the time zone by hours.
struct CaptureTimeForm
{
    QDateTime reference;
    int count = 0;
    int mode = 0;
    QDateTime time;
    double hours = 0.0;
};

// A new collection: how many photos are selected, then the fields.
struct NewCollectionForm
{
    int selectedCount = 0;
    NewCollectionFields fields;
};

// A smart collection's name and rules. rulesReadable says the stored rules
// were read whole; rulesEdited that the answer changed them.
struct SmartCollectionForm
{
    QString name;
    pk::catalog::RuleGroup rules;
    bool rulesReadable = true;
    bool rulesEdited = false;
};

struct LibraryPrompts
{
    // Photos and their files. removePhotos offers the buttons "Remove from
    // Catalog" (0), "Delete from Disk" (1) and "Cancel" (2).
    AskChoice removePhotos;
    AskYesNo movePhotos;
    AskYesNo synchronizeFolder;
    AskPath locatePhoto;
    AskYesNo readMetadata;
    AskForm<CaptureTimeForm> captureTime;
    AskForm<Checklist> syncMetadata;
    // Develop settings.
    AskYesNo resetSettings;
    AskForm<Checklist> copySettings;
    AskForm<Checklist> syncSettings;
    // Stacks: the gap in seconds.
    AskNumber autoStackGap;
    // Folders.
    AskText createFolder;
    AskText renameFolder;
    AskPath findMissingFolder;
    AskYesNo removeFolder;
    // Opens a folder in the desktop's file manager. No question, but it
    // leaves the program, so tests replace it as well.
    std::function<void(const QString &folderPath)> showInExplorer;
    // Collections.
    AskForm<NewCollectionForm> createCollection;
    AskText createCollectionSet;
    AskForm<SmartCollectionForm> createSmartCollection;
    AskForm<SmartCollectionForm> editSmartCollection;
    AskText renameCollection;
    AskYesNo deleteCollection;
    // Keywords.
    AskForm<KeywordFields> createKeyword;
    AskForm<KeywordFields> editKeyword;
    AskYesNo deleteKeyword;
    // Filter presets.
    AskText filterPresetName;
    AskYesNo deleteFilterPreset;
};

} // namespace pk::ui
