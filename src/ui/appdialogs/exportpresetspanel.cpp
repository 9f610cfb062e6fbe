// The export dialog's presets panel: the list of export presets with their
// ticks, loading, adding, updating and removing presets, and the list of
// settings that one export run uses.
#include "ui/appdialogs/exportdialog.h"

#include "services/jsonpresetstore.h"
#include "services/namingtemplate.h"
#include "ui/theme/theme.h"
#include "ui/widgets/checkboxdelegate.h"

#include <QDir>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

using pk::services::ExportSettings;
using pk::services::Preset;

namespace {

// Only preset rows carry an id under this role. Group headers have none, so idOf returns an empty
// string for them and the ticks, the search and the selection pass over them.
constexpr int kIdRole = Qt::UserRole + 1;

// Accepts null because the list may have no current item.
QString idOf(const QListWidgetItem *item)
{
    return item ? item->data(kIdRole).toString() : QString();
}

} // namespace

QWidget *ExportDialog::buildPresets()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 8, 0);

    auto *title = new QLabel(tr("Presets"), panel);
    title->setFont(Theme::boldFont());
    layout->addWidget(title);

    m_presets = new QListWidget(panel);
    m_presets->setObjectName(QStringLiteral("export.presets"));
    // The same check box delegate that the import grid uses.
    m_presets->setItemDelegate(new CheckBoxDelegate(m_presets, CheckBoxDelegate::PartialMark::Empty));
    layout->addWidget(m_presets, 1);

    auto *hint = new QLabel(tr("Tick several presets to export them all in one pass."), panel);
    hint->setWordWrap(true);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, Theme::color(Theme::textDim));
    hint->setPalette(palette);
    // The application style sheet overrides palettes of labels; this hook
    // gives the same colour there.
    hint->setProperty("dim", true);
    layout->addWidget(hint);

    auto *add = new QPushButton(tr("Add..."), panel);
    add->setObjectName(QStringLiteral("export.addPreset"));
    add->setToolTip(tr("Save the settings on the right as a new preset"));
    m_updatePreset = new QPushButton(tr("Update"), panel);
    m_updatePreset->setObjectName(QStringLiteral("export.updatePreset"));
    m_updatePreset->setToolTip(tr("Replace the selected preset with the settings on the right"));
    m_removePreset = new QPushButton(tr("Remove"), panel);
    m_removePreset->setObjectName(QStringLiteral("export.removePreset"));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(add);
    buttons->addWidget(m_updatePreset);
    buttons->addWidget(m_removePreset);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &ExportDialog::askForPresetName);
    connect(m_updatePreset, &QPushButton::clicked, this, &ExportDialog::updatePreset);
    connect(m_removePreset, &QPushButton::clicked, this, &ExportDialog::removePreset);
    // Only the new row matters here. The call also arrives while the list is being rebuilt, and
    // selectPreset itself then holds back the loading.
    connect(m_presets, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { selectPreset(current); });
    // itemChanged reports any change of an item's data, not just its tick. Without the flag,
    // filling the list would refresh the summary several times per row.
    connect(m_presets, &QListWidget::itemChanged, this, [this] {
        if (!m_updating)
            updateSummary();
    });
    return panel;
}

void ExportDialog::populatePresets(const QString &selectId)
{
    // The ticks live only in the items, so they have to be read before clear deletes them. Ids
    // that the store no longer lists simply find no row again.
    const QStringList ticked = checkedPresetIds();
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_presets->clear();
    if (const pk::services::JsonPresetStore *store = exportStore()) {
        QString previousHeader;
        bool first = true;
        for (const Preset &preset : store->presets()) {
            const QString header = preset.builtin       ? tr("Built-in")
                                   : preset.group.isEmpty() ? tr("User Presets")
                                                            : preset.group;
            // A header is added whenever the label differs from the row before, so the grouping
            // relies on the store's order: groups A, A, B give two headers, while A, B, A would
            // give three.
            if (first || header != previousHeader) {
                auto *item = new QListWidgetItem(header, m_presets);
                // Without flags a header can be neither selected nor ticked.
                item->setFlags(Qt::NoItemFlags);
                item->setFont(Theme::smallFont());
                item->setForeground(Theme::color(Theme::textDim));
            }
            first = false;
            previousHeader = header;
            // Passing the list to the constructor inserts the row at once, so each setter below
            // already emits itemChanged. The updating flag has to be set by then.
            auto *item = new QListWidgetItem(preset.name, m_presets);
            item->setData(kIdRole, preset.id);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(ticked.contains(preset.id) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // An empty or unknown id makes no row current. Because the flag is still set, selecting the
    // row does not load its settings over those in the controls.
    if (QListWidgetItem *item = findPresetItem(selectId))
        m_presets->setCurrentItem(item);
    m_updating = wasUpdating;

    const pk::services::JsonPresetStore *store = exportStore();
    const QString current = selectedPresetId();
    // Set directly, since the old current row may be gone with no preset in its place. A default
    // Preset has an empty id and switches both buttons off.
    setPresetButtons(store && !current.isEmpty() ? store->preset(current) : Preset());
}

// Works from the rows alone and does not ask the store, so an id may belong to a preset that has
// since vanished. Users of the list have to look each one up.
QStringList ExportDialog::checkedPresetIds() const
{
    QStringList ids;
    for (int row = 0; row < m_presets->count(); ++row) {
        const QListWidgetItem *item = m_presets->item(row);
        const QString id = idOf(item);
        if (item->checkState() == Qt::Checked && !id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString ExportDialog::selectedPresetId() const
{
    return idOf(m_presets->currentItem());
}

QListWidgetItem *ExportDialog::findPresetItem(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    for (int row = 0; row < m_presets->count(); ++row) {
        if (idOf(m_presets->item(row)) == id)
            return m_presets->item(row);
    }
    return nullptr;
}

// An empty id stands for "no preset selected". Both that case and a built-in preset leave Update
// and Remove disabled.
void ExportDialog::setPresetButtons(const Preset &preset)
{
    const bool editable = !preset.id.isEmpty() && !preset.builtin;
    m_updatePreset->setEnabled(editable);
    m_removePreset->setEnabled(editable);
}

// Called for each change of the current row. The buttons are set before the updating check, so
// they follow the row even in a rebuild, while the settings are loaded only outside one.
void ExportDialog::selectPreset(QListWidgetItem *current)
{
    const QString id = idOf(current);
    const pk::services::JsonPresetStore *store = exportStore();
    const Preset preset = store && !id.isEmpty() ? store->preset(id) : Preset();
    setPresetButtons(preset);
    // Also stops for a header, for no row at all and for a preset that the store no longer knows,
    // so the controls keep their values.
    if (preset.id.isEmpty() || m_updating)
        return;
    ExportSettings s = ExportSettings::fromJson(preset.settings);
    // A preset that names no folder of its own keeps the one shown.
    if (s.destination == ExportSettings::DestinationFolder && s.folder.isEmpty())
        s.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    setSettings(s);
}

void ExportDialog::askForPresetName()
{
    bool accepted = false;
    const QString name = QInputDialog::getText(this, tr("New Export Preset"), tr("Preset name:"), QLineEdit::Normal,
                                               tr("My preset"), &accepted);
    // Cancelling and a name of blanks both end here without a message. Otherwise the name is
    // stored trimmed, so "  Web " becomes "Web".
    if (!accepted || name.trimmed().isEmpty())
        return;
    addPreset(name.trimmed());
}

// Stores what the controls show now, not what the selected preset holds. The new row becomes
// current without being loaded, as the controls already hold its settings.
QString ExportDialog::addPreset(const QString &name)
{
    pk::services::JsonPresetStore *store = exportStore();
    if (!store)
        return QString();
    const QString id = store->save(tr("User Presets"), name, settings().toJson());
    // An empty id is the store's refusal. The error text is read at once, before another store
    // call could replace it.
    if (id.isEmpty()) {
        showMessage(tr("The preset could not be saved: %1").arg(store->lastError()));
        return QString();
    }
    populatePresets(id);
    return id;
}

// Saves under the group and name the preset already has, so only its settings change.
bool ExportDialog::updatePreset()
{
    pk::services::JsonPresetStore *store = exportStore();
    const QString current = selectedPresetId();
    const Preset preset = store && !current.isEmpty() ? store->preset(current) : Preset();
    // Checked again although the button is disabled in these cases: the method is public, and the
    // preset may have left the store since the row was selected. A null store also ends here,
    // because the preset then stays empty, so the store can be used below.
    if (preset.id.isEmpty() || preset.builtin)
        return false;
    const QString id = store->save(preset.group, preset.name, settings().toJson());
    if (id.isEmpty()) {
        showMessage(tr("The preset could not be saved: %1").arg(store->lastError()));
        return false;
    }
    // Selects by the id that save returned, not by the one held before the save.
    populatePresets(id);
    return true;
}

bool ExportDialog::removePreset()
{
    pk::services::JsonPresetStore *store = exportStore();
    const QString current = selectedPresetId();
    const Preset preset = store && !current.isEmpty() ? store->preset(current) : Preset();
    // Covers a null store as well, which makes the call to remove below valid.
    if (preset.id.isEmpty() || preset.builtin)
        return false;
    if (!store->remove(preset.id)) {
        // The store's own message already says what could not be deleted.
        showMessage(store->lastError());
        return false;
    }
    // The removed row cannot be selected again, so no row is made current and both buttons go off.
    populatePresets(QString());
    return true;
}

// Turns the ticks into the runs of one batch, in list order. Ticked presets are read from the
// store, so edits in the controls reach them only through the location they borrow.
QList<ExportSettings> ExportDialog::exportSettingsList() const
{
    const ExportSettings base = settings();
    const QStringList ids = checkedPresetIds();
    QList<ExportSettings> list;
    if (const pk::services::JsonPresetStore *store = exportStore()) {
        for (const QString &id : ids) {
            const Preset preset = store->preset(id);
            // The preset vanished after it was ticked. It still counts in ids.size(), so with two
            // ticked and one gone the remaining preset still gets a subfolder of its own.
            if (preset.id.isEmpty())
                continue;
            ExportSettings s = ExportSettings::fromJson(preset.settings);
            // Applies only to a preset that asks for a folder but names none. The destination is
            // copied with the folder because the dialog may be set to another kind. Say "Web" has
            // no folder or subfolder and "Print" has its own folder: with both ticked, Web goes to
            // the dialog's folder in subfolder "Web" and Print stays unchanged; with Web alone, it
            // takes the dialog's subfolder.
            if (s.destination == ExportSettings::DestinationFolder && s.folder.isEmpty()) {
                s.destination = base.destination;
                s.folder = base.folder;
                // Several presets into one folder each get a subfolder of
                // their own, so their files cannot meet.
                if (s.subfolder.isEmpty())
                    s.subfolder = ids.size() < 2 ? base.subfolder
                                                 : pk::services::NamingTemplate::sanitizeFileName(preset.name);
            }
            list.append(s);
        }
    }
    // Reached with no ticks, without a store, or when every ticked preset has vanished. The result
    // therefore holds at least one entry.
    if (list.isEmpty())
        list.append(base);
    return list;
}

} // namespace pk::ui
