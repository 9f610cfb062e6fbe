// Reading, writing and listing the preset files of one store, and its
// favourites in the application settings.
#include "services/jsonpresetstore.h"

#include "platform/fileaccess.h"
#include "services/namingtemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace pk::services {

namespace {

// A preset file is a few hundred bytes; anything far larger is no preset and
// is not read into memory (a path from a tool argument could name any file).
constexpr qint64 kMaxPresetFileBytes = 16 * 1024 * 1024;

QString favoritesKey(const QString &kind)
{
    return QStringLiteral("presets/favorites/") + kind;
}

// The JSON object held by a regular file, or nothing (not readable, too
// large, not JSON or not an object).
std::optional<QJsonObject> readObject(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxPresetFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

class JsonPresetStorePrivate
{
public:
    QString folder;
    QString suffix;
    QString kind;
    QList<Preset> builtins;
    QList<Preset> userPresets;
    QString lastError;

    // The store folder as an absolute, clean path: the base of the groups
    // that are read from subfolders.
    QString absoluteFolder() const { return QDir::cleanPath(QDir(folder).absolutePath()); }

    // A user preset from one file's object, with the reading defaults: the
    // file's base name for a missing name, its folder below the store for a
    // missing group, an empty object for missing settings.
    Preset presetFromFile(const QJsonObject &object, const QString &path) const
    {
        const QFileInfo info(path);
        Preset preset;
        const QJsonValue name = object.value(QStringLiteral("name"));
        preset.name = name.isString() ? name.toString() : info.completeBaseName();
        const QJsonValue group = object.value(QStringLiteral("group"));
        if (group.isString()) {
            preset.group = group.toString();
        } else {
            const QString relative = QDir(absoluteFolder()).relativeFilePath(info.absolutePath());
            preset.group = relative == QLatin1String(".") ? QString() : relative;
        }
        preset.settings = object.value(QStringLiteral("settings")).toObject();
        preset.path = path;
        preset.id = JsonPresetStore::idFor(preset.group, preset.name);
        return preset;
    }

    // Writes {"group", "name", "settings"} whole, making the folder first:
    // an existing file is replaced only by a complete new one. False with
    // lastError set, holding the system's reason, on failure.
    bool writeFile(const QString &path, const QString &group, const QString &name,
                   const QJsonObject &settings, QByteArray *written = nullptr)
    {
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir)) {
            lastError = JsonPresetStore::tr("The folder %1 could not be created.")
                            .arg(QDir::toNativeSeparators(dir));
            return false;
        }
        QJsonObject object;
        object.insert(QStringLiteral("group"), group);
        object.insert(QStringLiteral("name"), name);
        object.insert(QStringLiteral("settings"), settings);
        const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

        QString reason;
        if (!pk::platform::writeFileAtomically(path, bytes, &reason)) {
            lastError = JsonPresetStore::tr("%1 could not be written: %2")
                            .arg(QDir::toNativeSeparators(path), reason);
            return false;
        }
        if (written)
            *written = bytes;
        return true;
    }

    // Refuses a target file that holds a preset other than ownId, so that
    // two names that make one file name never replace each other. False
    // with lastError set when refused.
    bool targetFree(const QString &path, const QString &ownId)
    {
        if (!QFileInfo::exists(path))
            return true;
        const std::optional<QJsonObject> object = readObject(path);
        if (!object)
            return true;
        const Preset other = presetFromFile(*object, path);
        if (other.id == ownId)
            return true;
        lastError = JsonPresetStore::tr("%1 is already used by the preset \"%2\".")
                        .arg(QFileInfo(path).fileName(), other.name);
        return false;
    }
};

JsonPresetStore::JsonPresetStore(const QString &folder, const QString &suffix, const QString &kind,
                                 QObject *parent)
    : QObject(parent)
    , d(std::make_unique<JsonPresetStorePrivate>())
{
    d->folder = folder;
    d->suffix = suffix;
    d->kind = kind;
    reload();
}

JsonPresetStore::~JsonPresetStore() = default;

QString JsonPresetStore::folder() const
{
    return d->folder;
}

QString JsonPresetStore::suffix() const
{
    return d->suffix;
}

QString JsonPresetStore::kind() const
{
    return d->kind;
}

void JsonPresetStore::reload()
{
    d->userPresets.clear();
    const QStringList favourites = favorites();

    // QDir::Files without QDir::System lists regular files only, so a FIFO or
    // device below the folder cannot block the walk; name filters ignore
    // letter case and hidden files are left out.
    QDirIterator it(d->absoluteFolder(), {QStringLiteral("*.") + d->suffix}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<QJsonObject> object = readObject(path);
        if (!object)
            continue;
        Preset preset = d->presetFromFile(*object, path);
        preset.favorite = favourites.contains(preset.id);
        d->userPresets.append(preset);
    }
    std::stable_sort(d->userPresets.begin(), d->userPresets.end(), [](const Preset &a, const Preset &b) {
        const int byGroup = a.group.compare(b.group, Qt::CaseInsensitive);
        if (byGroup != 0)
            return byGroup < 0;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    Q_EMIT changed();
}

QList<Preset> JsonPresetStore::presets() const
{
    return d->builtins + d->userPresets;
}

Preset JsonPresetStore::preset(const QString &id) const
{
    for (const QList<Preset> *list : {&d->builtins, &d->userPresets}) {
        for (const Preset &preset : *list) {
            if (preset.id == id)
                return preset;
        }
    }
    return Preset();
}

Preset JsonPresetStore::findByName(const QString &name, const QString &group) const
{
    for (const QList<Preset> *list : {&d->builtins, &d->userPresets}) {
        for (const Preset &preset : *list) {
            if (preset.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!group.isEmpty() && preset.group.compare(group, Qt::CaseInsensitive) != 0)
                continue;
            return preset;
        }
    }
    return Preset();
}

QList<Preset> JsonPresetStore::presetsInGroup(const QString &group) const
{
    QList<Preset> result;
    for (const Preset &preset : presets()) {
        if (preset.group == group)
            result.append(preset);
    }
    return result;
}

QStringList JsonPresetStore::groups() const
{
    QStringList result;
    for (const Preset &preset : presets()) {
        if (!result.contains(preset.group))
            result.append(preset.group);
    }
    return result;
}

QStringList JsonPresetStore::favorites() const
{
    return QSettings().value(favoritesKey(d->kind)).toStringList();
}

bool JsonPresetStore::setFavorite(const QString &id, bool on)
{
    QStringList favourites = favorites();
    if (favourites.contains(id) == on)
        return true;
    if (on)
        favourites.append(id);
    else
        favourites.removeAll(id);
    QSettings().setValue(favoritesKey(d->kind), favourites);
    for (QList<Preset> *list : {&d->builtins, &d->userPresets}) {
        for (Preset &preset : *list) {
            if (preset.id == id)
                preset.favorite = on;
        }
    }
    Q_EMIT changed();
    return true;
}

void JsonPresetStore::setBuiltins(const QList<Preset> &presets)
{
    const QStringList favourites = favorites();
    d->builtins = presets;
    for (Preset &preset : d->builtins) {
        preset.builtin = true;
        preset.favorite = favourites.contains(preset.id);
    }
    Q_EMIT changed();
}

QString JsonPresetStore::save(const QString &group, const QString &name, const QJsonObject &settings)
{
    const QString cleanName = name.trimmed();
    if (cleanName.isEmpty()) {
        d->lastError = tr("A preset needs a name.");
        return QString();
    }
    const QString cleanGroup = group.trimmed();
    const QString id = idFor(cleanGroup, cleanName);
    const QString path = filePath(cleanGroup, cleanName);
    if (!d->targetFree(path, id) || !d->writeFile(path, cleanGroup, cleanName, settings))
        return QString();
    reload();
    return id;
}

bool JsonPresetStore::remove(const QString &id)
{
    const Preset found = preset(id);
    if (found.id.isEmpty()) {
        d->lastError = tr("No such preset.");
        return false;
    }
    if (found.builtin) {
        d->lastError = tr("Built-in presets cannot be deleted.");
        return false;
    }
    if (!QFile::remove(found.path)) {
        d->lastError = tr("%1 could not be deleted.").arg(QDir::toNativeSeparators(found.path));
        return false;
    }
    // rmdir removes only an empty folder; a later save makes it again.
    QDir().rmdir(QFileInfo(found.path).absolutePath());
    reload();
    return true;
}

bool JsonPresetStore::rename(const QString &id, const QString &newName)
{
    const Preset found = preset(id);
    if (found.id.isEmpty()) {
        d->lastError = tr("No such preset.");
        return false;
    }
    if (found.builtin) {
        d->lastError = tr("Built-in presets cannot be renamed.");
        return false;
    }
    const QString cleanName = newName.trimmed();
    if (cleanName.isEmpty()) {
        d->lastError = tr("A preset needs a name.");
        return false;
    }
    const QString newId = idFor(found.group, cleanName);
    if (!preset(newId).id.isEmpty()) {
        d->lastError = tr("A preset named \"%1\" already exists in this group.").arg(cleanName);
        return false;
    }

    const QString target = filePath(found.group, cleanName);
    const QString oldCanonical = QFileInfo(found.path).canonicalFilePath();
    bool sameFile = !oldCanonical.isEmpty() && QFileInfo(target).canonicalFilePath() == oldCanonical;
    if (!sameFile && !d->targetFree(target, found.id))
        return false;
    QByteArray written;
    if (!d->writeFile(target, found.group, cleanName, found.settings, &written))
        return false;
    // A name that differs only in letter case (on a file system that ignores
    // it) or that sanitises to the old file name writes the old file itself:
    // when the old path now reads back what was just written it is that
    // file, and deleting it would lose the preset.
    if (!sameFile) {
        QFile old(found.path);
        sameFile = old.open(QIODevice::ReadOnly) && old.readAll() == written;
    }
    if (!sameFile)
        QFile::remove(found.path);
    if (found.favorite) {
        setFavorite(found.id, false);
        setFavorite(newId, true);
    }
    reload();
    return true;
}

QString JsonPresetStore::importFile(const QString &path, const QString &group)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kMaxPresetFileBytes || !file.open(QIODevice::ReadOnly)) {
        d->lastError = tr("%1 could not be read.").arg(path);
        return QString();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject object = doc.object();
    if (!doc.isObject() || !object.value(QStringLiteral("settings")).isObject()) {
        d->lastError = tr("%1 is not a preset file.").arg(info.fileName());
        return QString();
    }
    const QJsonValue storedName = object.value(QStringLiteral("name"));
    const QString name = storedName.isString() ? storedName.toString() : info.completeBaseName();
    QString targetGroup = group;
    if (targetGroup.trimmed().isEmpty()) {
        const QJsonValue storedGroup = object.value(QStringLiteral("group"));
        targetGroup = storedGroup.isString() ? storedGroup.toString() : tr("User Presets");
    }
    return save(targetGroup, name, object.value(QStringLiteral("settings")).toObject());
}

OpResult JsonPresetStore::exportPreset(const QString &id, const QString &path)
{
    const Preset found = preset(id);
    if (found.id.isEmpty())
        return OpResult{2, 0, tr("No such preset.")};
    if (!d->writeFile(path, found.group, found.name, found.settings))
        return OpResult{2, 0, d->lastError};
    return OpResult{};
}

QString JsonPresetStore::filePath(const QString &group, const QString &name) const
{
    QString path = d->folder;
    if (!group.isEmpty())
        path += QLatin1Char('/') + NamingTemplate::sanitizeFileName(group);
    return path + QLatin1Char('/') + NamingTemplate::sanitizeFileName(name) + QLatin1Char('.') + d->suffix;
}

QString JsonPresetStore::idFor(const QString &group, const QString &name)
{
    return QStringLiteral("user:") + group + QLatin1Char('/') + name;
}

QString JsonPresetStore::lastError() const
{
    return d->lastError;
}

} // namespace pk::services
