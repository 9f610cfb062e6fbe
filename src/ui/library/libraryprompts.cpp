// The Library's questions to the user: the dialogs every prompt member
// starts as, and the questions built on them. Each question calls its member
// in LibraryPrompts, which tests and scripted runs replace.
#include "librarycore_p.h"

#include "ui/library/capturetimedialog.h"
#include "ui/library/checklistdialog.h"
#include "ui/library/createcollectiondialog.h"
#include "ui/library/keyworddialog.h"
#include "ui/library/smartcollectiondialog.h"

#include "develop/settings/settingsgroups.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>
#include <QUrl>

#include <cmath>

namespace pk::ui {

namespace {

// Develop-settings groups a settings copy leaves unticked at first.
constexpr int kUntickedGroups = 0x0400 | 0x0800 | 0x4000 | 0x8000;

// A question box with the accept button named for the question, and Cancel.
AskYesNo confirmBox(const QString &acceptLabel)
{
    // The label is captured by copy because the returned function is stored in LibraryPrompts and
    // runs long after this call has ended.
    return [acceptLabel](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QPushButton *accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(accept);
        box.exec();
        // Compares the clicked button, since the value exec returns is not meaningful for custom
        // buttons. Cancel and Escape both give false.
        return box.clickedButton() == accept;
    };
}

AskForm<Checklist> checklistBox(const QString &acceptLabel)
{
    // An empty optional means the user cancelled, which differs from accepting with every item
    // unticked.
    return [acceptLabel](QWidget *parent, const Checklist &start) -> std::optional<Checklist> {
        ChecklistDialog dialog(start.title, start.text, start.items, start.checked, acceptLabel, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // Starts from the question, so the title, text and items go back unchanged and only the
        // ticks are new.
        Checklist answer = start;
        answer.checked = dialog.checkedItems();
        return answer;
    };
}

AskForm<KeywordFields> keywordBox(const QString &title)
{
    return [title](QWidget *parent, const KeywordFields &start) -> std::optional<KeywordFields> {
        KeywordDialog dialog(title, start, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.result();
    };
}

} // namespace

// Gives the prompt members their real dialogs. Running it again would overwrite replacements set
// by a test. Some of the functions capture this to reach the window or the catalog when the
// question is asked, so they must not be called after this object is gone.
void LibraryCorePrivate::installDefaultPrompts()
{
    LibraryPrompts &p = prompts;
    // The answer is a number: 0 for the first button, 1 for the second, 2 for Cancel or a closed
    // box.
    p.removePhotos = [this](const MessageBoxSpec &spec) {
        QMessageBox box(QMessageBox::Question, spec.title, spec.text, QMessageBox::NoButton, window);
        box.setInformativeText(spec.informativeText);
        QPushButton *remove = box.addButton(spec.buttons.value(0), QMessageBox::AcceptRole);
        QPushButton *erase = box.addButton(spec.buttons.value(1), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        // Enter picks the first button, not the destructive one.
        box.setDefaultButton(remove);
        box.exec();
        if (box.clickedButton() == remove)
            return 0;
        if (box.clickedButton() == erase)
            return 1;
        return 2;
    };
    p.movePhotos = confirmBox(LibraryCore::tr("Move"));
    p.synchronizeFolder = confirmBox(LibraryCore::tr("Synchronise"));
    p.locatePhoto = pathPrompt(PathKind::OpenFile);
    p.readMetadata = confirmBox(LibraryCore::tr("Read"));
    p.captureTime = [](QWidget *parent, const CaptureTimeForm &start) -> std::optional<CaptureTimeForm> {
        CaptureTimeDialog dialog(start.reference, start.count, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const CaptureTimeChange change = dialog.result();
        // Copies the question so that reference and count survive. The values are passed on
        // unchecked; promptCaptureTime tests them.
        CaptureTimeForm answer = start;
        answer.mode = change.mode;
        answer.time = change.time;
        answer.hours = change.hours;
        return answer;
    };
    p.syncMetadata = checklistBox(LibraryCore::tr("Synchronise"));
    p.resetSettings = confirmBox(LibraryCore::tr("Reset"));
    p.copySettings = checklistBox(LibraryCore::tr("Copy"));
    p.syncSettings = checklistBox(LibraryCore::tr("Synchronise"));
    p.autoStackGap = [](QWidget *parent, const QString &title, const QString &label, int value, int minimum,
                        int maximum) -> std::optional<int> {
        // The number alone cannot tell a cancelled dialog from an accepted one, so this flag
        // decides.
        bool ok = false;
        const int chosen = QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, &ok);
        if (!ok)
            return std::nullopt;
        return chosen;
    };
    p.createFolder = runTextDialog;
    p.renameFolder = runTextDialog;
    p.findMissingFolder = pathPrompt(PathKind::Folder);
    p.removeFolder = confirmBox(LibraryCore::tr("Remove"));
    // fromLocalFile turns the path into a proper file URL, so a character such as # in a folder
    // name is not read as the start of a fragment.
    p.showInExplorer = [](const QString &folderPath) { QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath)); };
    p.createCollection = [](QWidget *parent, const NewCollectionForm &start) -> std::optional<NewCollectionForm> {
        // The first argument chooses the kind of dialog: false for a collection, true for a set as
        // in the next prompt.
        CreateCollectionDialog dialog(false, start.selectedCount, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        NewCollectionForm answer = start;
        answer.fields = dialog.result();
        return answer;
    };
    // The set's dialog has its own title and label.
    p.createCollectionSet = [](QWidget *parent, const QString &, const QString &,
                               const QString &) -> std::optional<QString> {
        CreateCollectionDialog dialog(true, 0, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.result().name;
    };
    // Editing shows the stored name and rules; creating starts the dialog empty.
    const auto smartCollectionBox = [this](const QString &title, bool edit) -> AskForm<SmartCollectionForm> {
        // The inner function copies title and edit, as the outer one is a local that ends with
        // installDefaultPrompts. The catalog is reached through this each time the dialog opens.
        return [this, title, edit](QWidget *parent,
                                   const SmartCollectionForm &start) -> std::optional<SmartCollectionForm> {
            SmartCollectionDialog dialog(catalogRef, title, parent);
            if (edit) {
                dialog.setName(start.name);
                dialog.setRules(start.rules, start.rulesReadable);
            }
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            SmartCollectionForm answer = start;
            answer.name = dialog.name();
            answer.rules = dialog.rules();
            // Lets the caller tell rules the user changed from rules that were merely shown and
            // accepted.
            answer.rulesEdited = dialog.rulesEdited();
            return answer;
        };
    };
    p.createSmartCollection = smartCollectionBox(LibraryCore::tr("Create Smart Collection"), false);
    p.editSmartCollection = smartCollectionBox(LibraryCore::tr("Edit Smart Collection"), true);
    p.renameCollection = runTextDialog;
    p.deleteCollection = confirmBox(LibraryCore::tr("Delete"));
    p.createKeyword = keywordBox(LibraryCore::tr("Create Keyword Tag"));
    p.editKeyword = keywordBox(LibraryCore::tr("Edit Keyword Tag"));
    p.deleteKeyword = confirmBox(LibraryCore::tr("Delete"));
    p.filterPresetName = runTextDialog;
    p.deleteFilterPreset = confirmBox(LibraryCore::tr("Delete"));
}

// Returns a reference, so a caller can replace a single member in place.
LibraryPrompts &LibraryCore::prompts()
{
    return d->prompts;
}

// Asks which groups of settings to use and returns true only if at least one was chosen. On cancel
// groups keeps its old value; on accepting with nothing ticked it is set to 0 and the result is
// still false.
bool LibraryCore::promptSettingsGroups(const AskForm<Checklist> &question, const QString &title, const QString &text,
                                       int &groups)
{
    const QList<pk::develop::SettingsGroup> all = pk::develop::allSettingsGroups();
    Checklist start;
    start.title = title;
    start.text = text;
    for (pk::develop::SettingsGroup group : all) {
        start.items << pk::develop::settingsGroupName(group);
        // A group whose bit is in the mask starts unticked, so 0x0400 does and 0x0001 would not.
        // Ticks and names are added together and share their index.
        start.checked << !(int(group) & kUntickedGroups);
    }
    // A prompt member left empty counts as cancelled.
    const std::optional<Checklist> answer = question ? question(d->window, start) : std::nullopt;
    if (!answer)
        return false;
    int chosen = 0;
    // Position i in the answer belongs to group i of the list. If a replaced prompt returns fewer
    // ticks, value(i) gives false for the rest. Ticks on 0x0400 and 0x0800 combine to 0x0C00.
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (answer->checked.value(i))
            chosen |= int(all[i]);
    }
    groups = chosen;
    return groups != 0;
}

} // namespace pk::ui

namespace pk::ui {

// The capture-time question. The answer's time is the camera's wall clock:
// whatever zone the text names, its date and time are kept and marked UTC,
// as the catalog stores capture times.
CaptureTimeAnswer LibraryCorePrivate::promptCaptureTime(const QDateTime &reference, int count) const
{
    // Returned untouched on cancel, so its defaults have to mean not accepted.
    CaptureTimeAnswer result;
    CaptureTimeForm start;
    start.reference = reference;
    start.count = count;
    const std::optional<CaptureTimeForm> answer = prompts.captureTime ? prompts.captureTime(window, start)
                                                                      : std::nullopt;
    if (!answer)
        return result;
    // Provisional: the check of the hours below takes it back for modes 1 and 2.
    result.accepted = true;
    result.mode = answer->mode;
    // A time of 14:30 at +02:00 becomes 14:30 UTC, not 12:30, because date and time are copied and
    // not converted. An invalid time leaves result.time at its default.
    if (answer->time.isValid())
        result.time = QDateTime(answer->time.date(), answer->time.time(), QTimeZone::utc());
    // Rounding to whole seconds needs a finite number that fits them.
    if (std::isfinite(answer->hours) && std::abs(answer->hours * 3600.0) < 9007199254740992.0)
        result.hours = answer->hours;
    else if (result.mode == 1 || result.mode == 2)
        result.accepted = false;
    // In modes other than 1 and 2 unusable hours do not reject the answer; result.hours just keeps
    // its default.
    return result;
}

} // namespace pk::ui
