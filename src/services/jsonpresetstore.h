// One folder of presets of one kind: a small JSON file per user preset, plus
// built-in presets that live only in memory, and the favourites of the kind.
#pragma once

#include "services/taskmanager.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pk::services {

// One preset, a plain value. id is "user:<group>/<name>" for a user preset
// and "builtin.<key>" for a built-in one; the empty preset (empty id) stands
// for "nothing matched". path is the file it was read from, empty for
// built-ins. settings belongs to the store's kind.
struct Preset
{
    QString id;
    QString group;
    QString name;
    QJsonObject settings;
    bool builtin = false;
    bool favorite = false;
    QString path;
};

class JsonPresetStorePrivate;

// The presets of one kind kept in one folder (files "<group>/<name>.<suffix>",
// indented JSON objects {"group", "name", "settings"}); any file with the
// suffix anywhere below the folder counts when reading.
//
// Thread affinity: the thread that made it; no locking. The folder is not
// watched: files changed by others appear at the next reload.
//
// Lists: presets() gives the built-ins in their given order, then the user
// presets sorted by group and name (letter case ignored). Favourites are the
// application setting "presets/favorites/<kind>" and apply to built-in and
// user presets alike.
//
// Signal: changed after every change of the lists or of a favourite flag
// (reload, setBuiltins, a setFavorite that changes something, and every
// successful save, remove, rename and import).
//
// Failures: an operation returns false or an empty id and leaves its
// translated message in lastError, the lists unchanged; exportPreset reports
// through its OpResult (code 2 and the message). Success leaves lastError as
// it was. A save never replaces the file of another preset: two names that
// make one file name are refused.
class JsonPresetStore : public QObject
{
    Q_OBJECT

public:
    // Reads the folder at once.
    JsonPresetStore(const QString &folder, const QString &suffix, const QString &kind,
                    QObject *parent = nullptr);
    ~JsonPresetStore() override;

    QString folder() const;
    QString suffix() const;
    QString kind() const;

    // Rereads every preset file below the folder; unreadable files, files
    // that are no JSON and JSON that is no object are skipped silently.
    void reload();

    QList<Preset> presets() const;
    // The preset with exactly this id, or the empty preset.
    Preset preset(const QString &id) const;
    // The first preset (in presets() order) with this name, letter case
    // ignored, and, when group is not empty, this group (case ignored).
    Preset findByName(const QString &name, const QString &group = QString()) const;
    QList<Preset> presetsInGroup(const QString &group) const;
    // The distinct groups in order of first appearance; "" counts as one.
    QStringList groups() const;

    QStringList favorites() const;
    // Marks or unmarks id; nothing (not even a signal) when it already is.
    // Always true.
    bool setFavorite(const QString &id, bool on);

    // Replaces the built-in list; each is marked builtin, and favourite when
    // its id is a stored favourite.
    void setBuiltins(const QList<Preset> &presets);

    // Writes a user preset (name and group trimmed) at filePath(group, name),
    // replacing the file of the same preset; returns its id, empty on failure.
    QString save(const QString &group, const QString &name, const QJsonObject &settings);
    // Deletes a user preset's file and its folder when that is left empty.
    bool remove(const QString &id);
    // Renames a user preset within its group; a favourite stays one.
    bool rename(const QString &id, const QString &newName);
    // Saves a preset file from anywhere into the store, under group when it
    // is not empty, else the file's own group, else "User Presets". Returns
    // the new id, empty on failure.
    QString importFile(const QString &path, const QString &group = QString());
    // Writes the preset (built-ins too) to path: code 0, or code 2 and the
    // message.
    OpResult exportPreset(const QString &id, const QString &path);

    // The file save would write for this group and name.
    QString filePath(const QString &group, const QString &name) const;
    static QString idFor(const QString &group, const QString &name);

    QString lastError() const;

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<JsonPresetStorePrivate> d;
};

} // namespace pk::services
