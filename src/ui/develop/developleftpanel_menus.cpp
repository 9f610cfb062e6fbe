// The left panel's preset and snapshot menus and the actions behind them.
// Questions go through the panel's prompt functions.
#include "developleftpanel.h"

#include "developsession.h"

#include "catalog/photorecord.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"

#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

namespace pk::ui {

using pk::services::JsonPresetStore;
using pk::services::Preset;

namespace {

// Every group but Crop, Masks and Spot Removal: crops and local work belong
// to one photo, not to a look.
constexpr int kPresetGroups = 0x37FF;

// Shared by export and import, so both dialogs offer the same extension that exportPreset()
// appends to its proposed name. LeftPanel::tr() is named in full because a free function has no
// translation context of its own.
QString presetFilter()
{
    return LeftPanel::tr("Develop presets (*.pkpreset)");
}

// An installed prompt wins; an empty function falls back to the modal text dialog. The result
// keeps two cases apart for the callers: no value means there was no answer, while a blank string
// is an answer that they reject themselves.
std::optional<QString> askText(const LeftPanel::TextPrompt &prompt, QWidget *parent, const QString &title,
                               const QString &label, const QString &text)
{
    return prompt ? prompt(parent, title, label, text) : runTextDialog(parent, title, label, text);
}

} // namespace

// Returns null while there is no preset store, so the caller has to check, whereas
// buildSnapshotMenu() returns a menu in every case. A position without an item, or an item without
// an id, still gives a menu, reduced to Import and Create Preset.
QMenu *LeftPanel::buildPresetMenu(const QPoint &pos)
{
    JsonPresetStore *store = presetStore();
    if (!store)
        return nullptr;
    QTreeWidgetItem *item = m_presetTree->itemAt(pos);
    const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
    // The preset is read from the store instead of being pieced together from the tree item. A
    // result with an empty id drops the entries that need a preset.
    const Preset preset = id.isEmpty() ? Preset() : store->preset(id);
    // The panel is the parent, so a menu the caller has not deleted by then goes with the panel.
    auto *menu = new QMenu(this);
    if (!preset.id.isEmpty()) {
        // The actions run after this function has returned, so each lambda captures its own copy
        // of the id.
        const QString presetId = preset.id;
        menu->addAction(tr("Apply"), this, [this, presetId] { applyPreset(presetId); });
        menu->addSeparator();
        QAction *rename = menu->addAction(tr("Rename…"), this, [this, presetId] { renamePreset(presetId); });
        rename->setEnabled(!preset.builtin);
        QAction *update = menu->addAction(tr("Update with Current Settings"), this,
                                          [this, presetId] { updatePreset(presetId); });
        // Updating takes its values from the session, so it also needs an open photo. Apply and
        // Export stay enabled for built-in presets because neither changes the preset.
        update->setEnabled(!preset.builtin && m_session && m_session->photo() > 0);
        QAction *remove = menu->addAction(tr("Delete"), this, [this, presetId] { deletePreset(presetId); });
        remove->setEnabled(!preset.builtin);
        menu->addSeparator();
        menu->addAction(tr("Export…"), this, [this, presetId] { exportPreset(presetId); });
    }
    menu->addAction(tr("Import…"), this, &LeftPanel::importPresets);
    // The panel only passes the request on; DevelopModule answers the signal by triggering its
    // develop.newPreset action.
    menu->addAction(tr("Create Preset…"), this, &LeftPanel::newPresetRequested);
    return menu;
}

// The checks repeat those of the menu because the store is asked again when the action runs, and
// the preset may have gone since the menu was built. A cancelled or blank answer leaves the name
// as it was.
void LeftPanel::renamePreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    if (!store)
        return;
    const Preset preset = store->preset(id);
    if (preset.id.isEmpty() || preset.builtin)
        return;
    const std::optional<QString> answer = askText(m_textPrompt, this, tr("Rename Preset"), tr("Name"), preset.name);
    if (!answer || answer->trimmed().isEmpty())
        return;
    if (!store->rename(id, answer->trimmed()))
        showWarning(store->lastError());
}

void LeftPanel::updatePreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    if (!store || !m_session || m_session->photo() <= 0)
        return;
    const Preset preset = store->preset(id);
    if (preset.id.isEmpty() || preset.builtin)
        return;
    // Saving goes by group and name, not by id, so the values are stored under the names the
    // preset already has. An empty returned id is the refusal. The fixed group mask keeps the
    // crop, masks and spots of the open photo out of the preset.
    if (store->save(preset.group, preset.name, m_session->settings().toSparseJson(kPresetGroups)).isEmpty())
        showWarning(store->lastError());
}

void LeftPanel::deletePreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    if (!store)
        return;
    const Preset preset = store->preset(id);
    // Built-in presets stop here as well as in the menu, before any question is asked.
    if (preset.id.isEmpty() || preset.builtin)
        return;
    const QString title = tr("Delete Preset");
    const QString text = tr("Delete the preset “%1”? Its file is removed from the presets folder.").arg(preset.name);
    const bool yes = m_questionPrompt ? m_questionPrompt(this, title, text) : runYesNoDialog(this, title, text);
    if (!yes)
        return;
    if (!store->remove(id))
        showWarning(store->lastError());
}

// Built-in presets can be exported too, hence no check of the builtin flag as in the other
// actions. An empty path means no file was chosen and ends the export silently.
void LeftPanel::exportPreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    if (!store)
        return;
    const Preset preset = store->preset(id);
    const QString title = tr("Export Preset");
    const QString proposed = preset.name + QStringLiteral(".pkpreset");
    const QString path = m_savePrompt ? m_savePrompt(this, title, proposed, presetFilter())
                                      : askForPath(PathKind::SaveFile, this, title, proposed, presetFilter());
    if (path.isEmpty())
        return;
    const pk::services::OpResult result = store->exportPreset(id, path);
    // Code 0 is success. The message in the result is preferred, and the store's last error stands
    // in when the result carries none.
    if (result.code != 0)
        showWarning(result.message.isEmpty() ? store->lastError() : result.message);
}

void LeftPanel::importPresets()
{
    JsonPresetStore *store = presetStore();
    if (!store)
        return;
    const QString title = tr("Import Presets");
    const QStringList paths = m_openPrompt ? m_openPrompt(this, title, QString(), presetFilter())
                                           : askForPaths(this, title, QString(), presetFilter());
    QStringList refused;
    for (const QString &path : paths) {
        // lastError() is read right after each refusal, since the next import may replace it. One
        // refused file does not stop the rest: with three files and the second refused, the first
        // and third are still imported.
        if (store->importFile(path).isEmpty())
            refused << store->lastError();
    }
    // Refusals without a text would show as blank lines in the joined message, so they are dropped
    // before the toast is built.
    refused.removeAll(QString());
    if (!refused.isEmpty())
        showWarning(refused.join(QLatin1Char('\n')));
}

QMenu *LeftPanel::buildSnapshotMenu(const QPoint &pos)
{
    QListWidgetItem *item = m_snapshotList->itemAt(pos);
    auto *menu = new QMenu(this);
    // Validity is what marks a snapshot entry: an item carrying no data, like a position without
    // an item, gets the menu with New Snapshot alone.
    const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
    if (id.isValid()) {
        const qint64 snapshot = id.toLongLong();
        const QString name = item->text();
        menu->addAction(tr("Apply"), this, [this, snapshot] { applySnapshot(snapshot); });
        menu->addAction(tr("Rename…"), this, [this, snapshot, name] { renameSnapshot(snapshot, name); });
        menu->addAction(tr("Update with Current Settings"), this, [this, snapshot] { updateSnapshot(snapshot); });
        menu->addAction(tr("Delete"), this, [this, snapshot] { deleteSnapshot(snapshot); });
        menu->addSeparator();
    }
    menu->addAction(tr("New Snapshot"), this, [this] { createSnapshot(QString()); });
    return menu;
}

// The snapshot list itself does not change here, so there is no refreshSnapshots() as in the other
// snapshot actions.
void LeftPanel::applySnapshot(qint64 id)
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (!controller || m_session->photo() <= 0)
        return;
    if (!controller->applySnapshot(m_session->photo(), id))
        showWarning(catalogError());
}

void LeftPanel::renameSnapshot(qint64 id, const QString &current)
{
    const std::optional<QString> answer = askText(m_textPrompt, this, tr("Rename Snapshot"), tr("Name"), current);
    if (!answer)
        return;
    // Looked up after the prompt has closed, because a dialog runs its own event loop and the
    // session may have another controller by then.
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (controller && !answer->trimmed().isEmpty() && !controller->renameSnapshot(id, answer->trimmed()))
        showWarning(catalogError());
    // Runs after a refusal or a blank answer too, so the list shows the names the catalog really
    // holds.
    refreshSnapshots();
}

// Replaces the snapshot by a new one of the same name, so its id changes. Ids captured before the
// update, for instance by an open menu, no longer find it.
void LeftPanel::updateSnapshot(qint64 id)
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (!controller || m_session->photo() <= 0)
        return;
    const QList<pk::catalog::SnapshotRecord> snapshots = controller->snapshots(m_session->photo());
    const auto it = std::find_if(snapshots.cbegin(), snapshots.cend(),
                                 [id](const pk::catalog::SnapshotRecord &s) { return s.id == id; });
    // The snapshot is gone from the photo, so there is no name to carry over; the list is brought
    // up to date instead.
    if (it == snapshots.cend()) {
        refreshSnapshots();
        return;
    }
    // The new snapshot is stored first and the old one deleted only after
    // that succeeded, so a refused store loses nothing.
    const qint64 created = controller->addSnapshot(m_session->photo(), it->name);
    // With snapshot 7 replaced by a new 9, a refused add leaves 7 alone in the list, and a refused
    // delete leaves both 7 and 9 under the same name. Either way the catalog's message is shown.
    if (created <= 0)
        showWarning(catalogError());
    else if (!controller->deleteSnapshot(id))
        showWarning(catalogError());
    refreshSnapshots();
}

// Asks no question first, unlike deletePreset(), and needs no open photo because the snapshot id
// is enough.
void LeftPanel::deleteSnapshot(qint64 id)
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (!controller)
        return;
    if (!controller->deleteSnapshot(id))
        showWarning(catalogError());
    refreshSnapshots();
}

} // namespace pk::ui
