// The develop-settings tools: reading a photo's settings, merging settings,
// presets and copied groups onto photos, automatic tone, and the preset list.
//
// The four changing tools plan one change a photo first and store the whole
// plan in one edit through applySettingsChanges, so a call is one undo step
// and a photo whose settings would not change gets no history step.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/changetitles.h"
#include "develop/settings/developsettings.h"
#include "develop/settings/settingsgroups.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/exportspec.h"
#include "headless/session/importexport.h"
#include "headless/session/missingkeys.h"
#include "headless/session/session.h"
#include "headless/session/settingsgroups.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/developcontroller.h"
#include "services/exportsettings.h"
#include "services/presetstore.h"
#include "services/renderservice.h"
#include "services/workspace.h"


namespace pk::headless {

using develop::DevelopSettings;

namespace {

// Limits only the entries that autoTone describes in "results", not the work done: with 25
// readable photos all 25 changes are planned and stored, and the first 20 are described.
constexpr int kMaxAutoResults = 20;

// One planned change of one photo.
struct SettingsChange
{
    catalog::PhotoId photo = 0;
    // Both sides hold complete settings, not just the changed values. applySettingsChanges
    // compares them to decide whether the photo needs storing at all, so a planner has to fill
    // both.
    DevelopSettings before;
    DevelopSettings after;
};

using SettingsChanges = QList<SettingsChange>;

// The photo's stored settings, as DevelopController::settings reads them,
// from a record already at hand (no second read a photo).
DevelopSettings storedSettings(const catalog::PhotoRecord &record)
{
    // The raw flag goes along with the stored text because the defaults depend on it, as the calls
    // to DevelopSettings::defaults and differsFromDefaults show.
    return develop::loadStoredSettings(record.developSettings, record.isRaw);
}

QString textArgument(const QJsonObject &arguments, const char *key)
{
    // A missing key and a value that is not text both give an empty string, so callers can't tell
    // them apart and only test for empty. A "name" of 5, for example, counts as no name.
    return arguments.value(QLatin1String(key)).toString();
}

// The storing step of the four changing tools: every change whose settings
// differ is stored for its photo with the undo text as its history step's
// name. Runs inside the caller's edit, which discards everything when a
// photo cannot be stored.
Session::Result applySettingsChanges(services::Workspace &workspace, const SettingsChanges &changes,
                                     const QString &undoText)
{
    // The plan is walked in order and stops at the first photo that can't be stored. The failure
    // result is what tells the surrounding runEdit that the photos stored before it must not stay,
    // so this function has to be called from inside an edit.
    services::DevelopController *controller = workspace.developController();
    catalog::PhotoIds changed;
    for (const SettingsChange &change : changes) {
        // This comparison keeps a photo without a real change out of both its history and the
        // "changed" count. With three planned photos of which one already has the settings, two
        // are stored and "changed" is 2.
        if (change.before == change.after)
            continue;
        // Photos are stored one by one because each has its own resulting settings. A return of 0
        // counts as a failure here, since the case of equal settings has been skipped above.
        if (controller->setSettings({change.photo}, change.after, undoText) == 0) {
            const QString error = workspace.catalog()->lastError();
            return Session::Result::failure(
                error.isEmpty() ? headlessText("The settings of photo %1 could not be stored.").arg(change.photo)
                                : error);
        }
        changed.append(change.photo);
    }

    Session::Result result;
    // This is the full number of stored photos, while the id list below stops at kMaxListedIds, so
    // the number can be larger than the list is long.
    result.data.insert(QLatin1String("changed"), changed.size());
    result.data.insert(QLatin1String("step"), undoText);
    result.data.insert(QLatin1String("photos"), idsJson(changed.mid(0, kMaxListedIds)));
    if (changed.isEmpty())
        result.data.insert(QLatin1String("note"),
                           headlessText("The photos already had these settings; nothing was changed."));
    // The test looks at the size of the plan, not at the stored photos: a call for one photo that
    // changed nothing still answers with that photo's settings. copySettings and autoTone take
    // this key out again.
    if (changes.size() == 1)
        result.data.insert(QLatin1String("settings"), changes.first().after.toJson());
    return result;
}

// The first check every changing tool makes: an open catalog and known keys.
Session::Result checkToolStart(const Session &session, const QJsonObject &arguments, const QString &tool)
{
    // The catalog comes first, so that without an open one the caller hears about that and not
    // about a misspelt key.
    Session::Result open = session.requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Session::Result::failure(unknown);
    // An empty result counts as success; callers go on when ok() is true and otherwise return the
    // failure unchanged.
    return Session::Result();
}

} // namespace

Session::Result Session::getDevelopSettings(const QJsonObject &arguments)
{
    const QString tool = QStringLiteral("get_develop_settings");
    const QString unknown = unknownKeyError(arguments, acceptedKeys(tool), tool);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    QString error;
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    // An empty list is how photosArgument reports a failure, with the reason left in the error
    // text. The other tools here rely on the same rule.
    if (ids.isEmpty())
        return Result::failure(error);

    // Only the first photo of the selection is answered; the others are left out without an error.
    const catalog::PhotoRecord record = m_workspace->catalog()->photo(ids.first());
    const DevelopSettings settings = m_workspace->developController()->settings(record.id);
    const bool all = arguments.value(QLatin1String("all")).toBool(false);

    Result result;
    result.data.insert(QLatin1String("photo"), record.id);
    result.data.insert(QLatin1String("file_name"), record.fileName);
    result.data.insert(QLatin1String("is_raw"), record.isRaw);
    result.data.insert(QLatin1String("has_adjustments"), develop::differsFromDefaults(settings, record.isRaw));
    // toSparseJson with all groups also writes the values that equal the defaults, while toJson
    // leaves those out. The note below is added only for the short form, so that a reader doesn't
    // take an absent key for an unknown one.
    result.data.insert(QLatin1String("settings"),
                       all ? settings.toSparseJson(develop::kAllSettingsGroups) : settings.toJson());
    if (!all)
        result.data.insert(QLatin1String("note"), headlessText("Only values that differ from the defaults are "
                                                               "listed (\"all\": true lists every value)."));
    return result;
}

// Works in three stages: check the arguments, plan one change a photo, store the plan in one edit.
// Everything that can be refused because of the arguments is refused before the edit begins.
Session::Result Session::setDevelopSettings(const QJsonObject &arguments)
{
    Result start = checkToolStart(*this, arguments, QStringLiteral("set_develop_settings"));
    if (!start.ok())
        return start;
    const QJsonValue settingsValue = arguments.value(QLatin1String("settings"));
    if (!settingsValue.isObject())
        return Result::failure(settingsRequiredMessage());
    // toBool would quietly read a text such as "true" as false and so merge where a replacement
    // was asked for; a value of the wrong type is refused instead. Leaving the key out means
    // merge.
    const QJsonValue replaceValue = arguments.value(QLatin1String("replace"));
    if (!replaceValue.isUndefined() && !replaceValue.isBool())
        return Result::failure(headlessText("\"replace\" must be true or false."));
    const QJsonObject patch = settingsValue.toObject();
    QStringList problems;
    // A trial run: the patch is applied to fresh settings and the result thrown away, just to
    // collect the problems. The calls in the loop below pass no problem list, so this is the one
    // place where a bad key or value gets reported, and it comes before a photo is touched.
    DevelopSettings::applyJson(DevelopSettings(), patch, &problems, false);
    if (!problems.isEmpty())
        return Result::failure(problems.join(QLatin1Char('\n')));

    QString error;
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);
    const bool replace = replaceValue.toBool(false);

    SettingsChanges changes;
    QString firstTitle;
    for (const catalog::PhotoRecord &record : m_workspace->catalog()->photos(ids)) {
        SettingsChange change;
        change.photo = record.id;
        change.before = storedSettings(record);
        // The base decides what happens to values the patch doesn't name. Take a photo with its
        // own tint and a patch that sets only the temperature: merging keeps the tint, replacing
        // puts it back to the default for a photo of that kind, raw or not.
        const DevelopSettings base = replace ? DevelopSettings::defaults(record.isRaw) : change.before;
        // The last argument has to match the one in the trial run above, so that the patch is read
        // here in the same way as it was checked.
        change.after = DevelopSettings::applyJson(base, patch, nullptr, false);
        // The title comes from the first photo whose change has one. A photo that gives an empty
        // title leaves the choice to the next, so an unchanged photo at the front need not decide
        // the name.
        if (firstTitle.isEmpty())
            firstTitle = develop::describeChange(change.before, change.after);
        changes.append(change);
    }
    // The undo text is chosen in this order: the caller's "name" if it isn't blank, then the title
    // found above, then a general text. It is never empty.
    QString undoText = textArgument(arguments, "name").trimmed();
    if (undoText.isEmpty())
        undoText = firstTitle.isEmpty() ? headlessText("Develop Settings") : firstTitle;
    // The lambda refers to local variables, so it has to run before this function returns. The
    // same holds for the other edits in these tools.
    return runEdit(undoText, [&] { return applySettingsChanges(*m_workspace, changes, undoText); });
}

Session::Result Session::applyPreset(const QJsonObject &arguments)
{
    Result start = checkToolStart(*this, arguments, QStringLiteral("apply_preset"));
    if (!start.ok())
        return start;
    const QString name = textArgument(arguments, "preset").trimmed();
    if (name.isEmpty())
        return Result::failure(presetRequiredMessage());
    // Without a "group" this is empty. The group narrows only the search by name in findPreset; an
    // id is matched without it.
    const QString group = textArgument(arguments, "group");
    QString error;
    const services::Preset preset =
        findPreset(*m_workspace->presetStore()->developPresets(), name, group, &error);
    // A preset with an empty id means not found, and findPreset has then written the reason into
    // the error text.
    if (preset.id.isEmpty())
        return Result::failure(error);
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);

    SettingsChanges changes;
    for (const catalog::PhotoRecord &record : m_workspace->catalog()->photos(ids)) {
        const DevelopSettings before = storedSettings(record);
        // The preset is laid over each photo's own settings, so photos that differed before can
        // still differ afterwards in values the preset doesn't name. No problem list is passed, so
        // nothing is reported about the preset's content.
        changes.append({record.id, before, DevelopSettings::applyJson(before, preset.settings, nullptr, true)});
    }
    // Uses the name of the preset found, not the caller's text, so a call by id still gives a
    // readable history step.
    const QString undoText = headlessText("Preset: %1").arg(preset.name);
    Result result = runEdit(undoText, [&] { return applySettingsChanges(*m_workspace, changes, undoText); });
    if (result.ok())
        result.data.insert(QLatin1String("preset"), QJsonObject{{QLatin1String("id"), preset.id},
                                                                {QLatin1String("name"), preset.name},
                                                                {QLatin1String("group"), preset.group}});
    return result;
}

Session::Result Session::copySettings(const QJsonObject &arguments)
{
    Result start = checkToolStart(*this, arguments, QStringLiteral("copy_settings"));
    if (!start.ok())
        return start;
    const QJsonValue fromValue = arguments.value(QLatin1String("from"));
    // Tested apart from the selection itself, so that a forgotten "from" gets its own message.
    if (fromValue.isUndefined())
        return Result::failure(fromRequiredMessage());
    QString error;
    const catalog::PhotoIds from = selectPhotos(fromValue, &error);
    if (from.isEmpty())
        return Result::failure(error);
    if (from.size() > 1)
        return Result::failure(headlessText("\"from\" must name one photo."));
    develop::SettingsGroups groups;
    if (!parseSettingsGroups(arguments.value(QLatin1String("groups")), groups, &error))
        return Result::failure(error);
    catalog::PhotoIds targets = photosArgument(arguments, &error);
    if (targets.isEmpty())
        return Result::failure(error);
    // The source photo may be part of the target selection and is dropped from it. With "from" 7,
    // the targets 7 and 9 become 9 alone, while 7 by itself leaves nothing and is refused below.
    targets.removeAll(from.first());
    if (targets.isEmpty())
        return Result::failure(headlessText("\"photos\" must name at least one photo other than \"from\"."));

    // Read once, before the edit. The sparse form also carries the values of the chosen groups
    // that equal the defaults, which toJson would leave out; without them a target would keep its
    // own adjustment where the source has none.
    const QJsonObject source = m_workspace->developController()->settings(from.first()).toSparseJson(groups);
    SettingsChanges changes;
    for (const catalog::PhotoRecord &record : m_workspace->catalog()->photos(targets)) {
        const DevelopSettings before = storedSettings(record);
        changes.append({record.id, before, DevelopSettings::applyJson(before, source, nullptr, true)});
    }
    const QString undoText = headlessText("Copy Settings");
    Result result = runEdit(undoText, [&] { return applySettingsChanges(*m_workspace, changes, undoText); });
    if (!result.ok())
        return result;
    QJsonArray labels;
    // Goes through the full list of groups, not the caller's, so the labels come in that list's
    // order and each group is named once, even if the request repeated it.
    for (const develop::SettingsGroup group : develop::allSettingsGroups()) {
        if (groups.testFlag(group))
            labels.append(develop::settingsGroupName(group));
    }
    // applySettingsChanges adds the settings when there is just one target; dropping them gives
    // the answer the same shape for one target and for many.
    result.data.remove(QLatin1String("settings"));
    result.data.insert(QLatin1String("groups"), labels);
    result.data.insert(QLatin1String("from"), from.first());
    return result;
}

Session::Result Session::autoTone(const QJsonObject &arguments)
{
    Result start = checkToolStart(*this, arguments, QStringLiteral("auto_tone"));
    if (!start.ok())
        return start;
    const QJsonValue whiteBalanceValue = arguments.value(QLatin1String("white_balance"));
    if (!whiteBalanceValue.isUndefined() && !whiteBalanceValue.isBool())
        return Result::failure(headlessText("\"white_balance\" must be true or false."));
    QString error;
    const catalog::PhotoIds ids = photosArgument(arguments, &error);
    if (ids.isEmpty())
        return Result::failure(error);
    const bool whiteBalance = whiteBalanceValue.toBool(false);

    services::RenderService *render = m_workspace->renderService();
    SettingsChanges changes;
    QJsonArray results;
    QStringList unreadable;
    for (const catalog::PhotoRecord &record : m_workspace->catalog()->photos(ids)) {
        SettingsChange change;
        change.photo = record.id;
        change.before = storedSettings(record);
        services::RenderRequest request;
        request.photo = record.id;
        // The analysis starts from the photo's stored settings, the same ones kept as "before".
        request.settings = change.before;
        request.allowPreliminary = false;

        // The readability check; the analyses below take this decode from
        // the cache, since they decode the same path at the same kind.
        const services::DecodedPhoto decoded =
            render->decode(record.filePath(), services::PreviewSize::Standard, QSize(), nullptr, true);
        // An error or an empty image both count as unreadable. Such a photo gets no planned change
        // and is named in the answer, while the other photos go on.
        if (!decoded.error.isEmpty() || decoded.image.isNull()) {
            unreadable.append(record.fileName);
            continue;
        }
        change.after = render->autoTone(request);
        if (whiteBalance) {
            // The estimate uses the same request as the tone, so it is based on the stored
            // settings and not on the new tone values. The mode is set together with the two
            // numbers, so that the stored settings say where they came from.
            const auto [temperature, tint] = render->estimateWhiteBalance(request);
            change.after.whiteBalance = develop::WhiteBalanceMode::Auto;
            change.after.temperature = temperature;
            change.after.tint = tint;
        }
        // The entries are written while planning, before anything is stored. A photo whose
        // settings stay the same is listed too, and if the edit fails the whole list is dropped.
        if (results.size() < kMaxAutoResults)
            results.append(QJsonObject{{QLatin1String("photo"), record.id},
                                       {QLatin1String("change"), develop::describeChange(change.before, change.after)},
                                       {QLatin1String("settings"), change.after.toJson()}});
        changes.append(change);
    }
    // The call fails only when no photo is left to change. If one of three photos can't be read,
    // the other two are stored and the third is listed under "unreadable".
    if (changes.isEmpty())
        return Result::failure(
            headlessText("The photo could not be read: %1.").arg(unreadable.join(QLatin1String(", "))));

    const QString undoText = whiteBalance ? headlessText("Auto Tone and White Balance") : headlessText("Auto Tone");
    Result result = runEdit(undoText, [&] { return applySettingsChanges(*m_workspace, changes, undoText); });
    if (!result.ok())
        return result;
    // The settings are already in "results", photo by photo, so the copy added for a single photo
    // would only repeat them.
    result.data.remove(QLatin1String("settings"));
    result.data.insert(QLatin1String("results"), results);
    if (!unreadable.isEmpty())
        result.data.insert(QLatin1String("unreadable"), QJsonArray::fromStringList(unreadable));
    return result;
}

Session::Result Session::listPresets(const QJsonObject &arguments)
{
    Result start = checkToolStart(*this, arguments, QStringLiteral("list_presets"));
    if (!start.ok())
        return start;
    const QJsonValue kindValue = arguments.value(QLatin1String("kind"));
    const QString kind = kindValue.isString() ? kindValue.toString() : QStringLiteral("develop");
    const bool exportKind = kind == QLatin1String("export");
    // The kind is compared exactly, letter case included, unlike the group below.
    if (!exportKind && kind != QLatin1String("develop"))
        return Result::failure(headlessText("\"kind\" must be \"develop\" or \"export\"."));
    const QString group = textArgument(arguments, "group");
    const bool withSettings = arguments.value(QLatin1String("include_settings")).toBool(false);

    const services::PresetStore *stores = m_workspace->presetStore();
    const services::JsonPresetStore *store = exportKind ? stores->exportPresets() : stores->developPresets();
    QJsonArray presets;
    for (const services::Preset &preset : store->presets()) {
        // An empty group lets every preset through; otherwise the whole group name has to match,
        // whatever its letter case.
        if (!group.isEmpty() && preset.group.compare(group, Qt::CaseInsensitive) != 0)
            continue;
        QJsonObject entry{{QLatin1String("id"), preset.id},
                          {QLatin1String("group"), preset.group},
                          {QLatin1String("name"), preset.name},
                          {QLatin1String("builtin"), preset.builtin}};
        if (withSettings) {
            // Export presets are shown as export specs, read through the
            // settings reader first so that every key is listed.
            entry.insert(QLatin1String("settings"),
                         exportKind ? exportPresetJson(services::ExportSettings::fromJson(preset.settings))
                                    : preset.settings);
        }
        presets.append(entry);
    }
    Result result;
    result.data.insert(QLatin1String("kind"), kind);
    result.data.insert(QLatin1String("presets"), presets);
    return result;
}

} // namespace pk::headless
