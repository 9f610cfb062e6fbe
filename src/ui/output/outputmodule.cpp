// The output module base: its left column, the module interface, the
// context change, the photo source and the module's state in the catalog.
#include "ui/output/outputmodule.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/output/templatebrowser.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace pk::ui {

namespace {

// Keeps an output module's photos, templates and settings in step with the current catalog.
// setContext loads them anew, and its connections hang on m_contextGuard, so deleting that object
// ends them together. Selection, list and flag changes only start a zero-delay timer, which turns
// a burst of signals into one refreshPhotos call. Settings changes mark the state dirty and
// restart the 400 ms save timer; deactivate and setContext save without waiting for it.
constexpr int kSaveDelayMs = 400;

} // namespace

// The left column is built without a parent, so the module owns it until a window takes it over.
// The actions and the column's named widgets use the module's id as a prefix, which keeps them
// apart from those of other modules.
OutputModule::OutputModule(const QString &id, const QString &title, const QString &templatesTitle,
                           const QString &fileSuffix, QObject *parent)
    : ModuleBase(id, title, parent)
    , m_actions(this, id + QLatin1Char('.'))
    , m_contextGuard(new QObject(this))
    , m_templatesTitle(templatesTitle)
    , m_fileSuffix(fileSuffix)
{
    Theme::ensureResources();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &OutputModule::saveState);
    m_refreshTimer.setSingleShot(true);
    // With an interval of zero the timer fires once control is back in the event loop, after the
    // signals of the current change have been delivered.
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &OutputModule::refreshPhotos);
    // An empty function installs the text dialog, so askName always has something to call.
    setPromptText({});

    m_leftColumn = new PanelColumn();
    m_leftColumn->setObjectName(id + QStringLiteral(".leftPanel"));
    auto *section = new PanelSection(tr("Template Browser"));
    section->setStateKey(QStringLiteral("templates"));
    m_templateBrowser = new TemplateBrowser();
    section->setContent(m_templateBrowser);
    auto *newButton = new QToolButton();
    newButton->setObjectName(id + QStringLiteral(".newTemplateButton"));
    newButton->setIcon(Icons::icon(QStringLiteral("plus")));
    newButton->setAutoRaise(true);
    newButton->setToolTip(tr("Save the current settings as a new template"));
    section->addHeaderWidget(newButton);
    connect(newButton, &QToolButton::clicked, this, &OutputModule::newTemplate);
    m_leftColumn->addSection(section);
    finishPanelColumn(m_leftColumn);

    connect(m_templateBrowser, &TemplateBrowser::templateActivated, this, &OutputModule::applyTemplate);
    connect(m_templateBrowser, &TemplateBrowser::updateRequested, this, &OutputModule::updateTemplate);
    connect(m_templateBrowser, &TemplateBrowser::deleteRequested, this, &OutputModule::deleteTemplate);
    connect(m_templateBrowser, &TemplateBrowser::renameRequested, this, &OutputModule::askRename);
}

OutputModule::~OutputModule()
{
    // The window adopts the column when it shows the module; one it never
    // took is still ours.
    if (m_leftColumn && !m_leftColumn->parent())
        delete m_leftColumn.data();
}

// Ends the ties to the context without saving; a pending state has to be written before. A second
// call does nothing, as both pointers are null by then.
void OutputModule::releaseContext()
{
    // The store is a child of the guard, so the browser has to let go of it before the guard is
    // deleted.
    if (m_templateBrowser)
        m_templateBrowser->setStore(nullptr);
    m_templateStore = nullptr;
    delete m_contextGuard;
    m_contextGuard = nullptr;
}

void OutputModule::setPromptText(PromptText prompt)
{
    if (prompt) {
        m_promptText = std::move(prompt);
        return;
    }
    m_promptText = runTextDialog;
}

QString OutputModule::askName(const QString &title, const QString &text) const
{
    // A cancelled prompt and a name of blanks alone both come back as an empty string, so callers
    // have one case to test.
    return m_promptText(context().window, title, tr("Template name:"), text).value_or(QString()).trimmed();
}

QWidget *OutputModule::leftPanel()
{
    return m_leftColumn.data();
}

bool OutputModule::wantsFilmstrip() const
{
    return true;
}

QList<MenuContribution> OutputModule::menuContributions()
{
    return m_actions.contributions();
}

void OutputModule::activate()
{
    m_active = true;
    // Brings the photo list up to date before the hook runs, so onActivate can rely on it.
    refreshPhotos();
    onActivate();
}

void OutputModule::deactivate()
{
    m_active = false;
    // The hook runs before the save, so settings it changes are still written.
    onDeactivate();
    saveState();
}

void OutputModule::onActivate()
{
}

void OutputModule::onDeactivate()
{
}

// Moves the module to another context in a fixed order: save, cut the old ties, store the new
// context, connect, then restore the saved state. A context without a workspace goes the same way
// and ends with default settings and no photos.
void OutputModule::setContext(const ModuleContext &context)
{
    // The catalog being left receives its pending state first.
    saveState();
    m_saveTimer.stop();
    // A refresh still waiting from the old context is dropped, as the photo list is worked out
    // anew below.
    m_refreshTimer.stop();

    if (m_templateBrowser)
        m_templateBrowser->setStore(nullptr);
    // Deleting the guard removes the old connections and destroys the old template store, which is
    // its child.
    delete m_contextGuard;
    m_contextGuard = new QObject(this);
    m_templateStore = nullptr;
    m_photos.clear();
    m_currentTemplateId.clear();

    ModuleBase::setContext(context);
    m_workspace = context.workspace;

    QJsonObject state;
    if (pk::services::Workspace *workspace = m_workspace.data()) {
        const QString root = workspace->presetStore() ? workspace->presetStore()->rootFolder() : QString();
        if (!root.isEmpty()) {
            m_templateStore = new pk::services::JsonPresetStore(root + QLatin1Char('/') + m_templatesTitle,
                                                                m_fileSuffix, id(), m_contextGuard);
            // Done before the changed signal is connected, so filling in the built-in templates
            // cannot trigger a reselection.
            m_templateStore->setBuiltins(builtInTemplates());
            connect(m_templateStore, &pk::services::JsonPresetStore::changed, m_contextGuard,
                    [this] { reselectCurrentTemplate(); });
        }
        if (pk::catalog::Catalog *catalog = workspace->catalog()) {
            const QByteArray text = catalog->setting(id() + QStringLiteral("/state")).toString().toUtf8();
            const QJsonDocument document = QJsonDocument::fromJson(text);
            // A missing or unreadable setting leaves the object empty, and the module then starts
            // from its defaults.
            if (document.isObject())
                state = document.object();
            connect(catalog, &pk::catalog::Catalog::photosChanged, m_contextGuard,
                    [this](const pk::catalog::PhotoIds &, pk::catalog::ChangeFlags flags) {
                        // Flags decide the photos only for the flagged source; for the other
                        // sources a metadata change cannot alter the list.
                        if (m_photoSource == PickedPhotos && flags.testFlag(pk::catalog::Change::Metadata))
                            m_refreshTimer.start();
                    });
        }
        if (pk::services::SelectionModel *selection = workspace->selectionModel()) {
            connect(selection, &pk::services::SelectionModel::selectionChanged, m_contextGuard,
                    [this] { m_refreshTimer.start(); });
        }
        if (pk::services::PhotoListModel *list = context.photoList) {
            const auto later = [this] { m_refreshTimer.start(); };
            connect(list, &pk::services::PhotoListModel::queryRefreshed, m_contextGuard, later);
            connect(list, &pk::services::PhotoListModel::countChanged, m_contextGuard, later);
            connect(list, &QAbstractItemModel::modelReset, m_contextGuard, later);
            connect(list, &QAbstractItemModel::rowsInserted, m_contextGuard, later);
            connect(list, &QAbstractItemModel::rowsRemoved, m_contextGuard, later);
            // Only the base class's context is replaced here. Going through this class's
            // setContext would save and reload everything, while the rest of the context is still
            // valid. From then on photosFor works from the selection alone.
            connect(list, &QObject::destroyed, m_contextGuard, [this] {
                ModuleContext without = this->context();
                without.photoList = nullptr;
                ModuleBase::setContext(without);
            });
        }
    }

    if (m_templateBrowser)
        m_templateBrowser->setStore(m_templateStore);

    // While this is set, markStateDirty does nothing, so values being restored do not count as
    // changes by the user.
    m_restoring = true;
    // A missing value counts as 0, and a number outside the known sources is moved to the nearest
    // one.
    m_photoSource = std::clamp(state.value(QStringLiteral("use")).toInt(0), int(SelectedPhotos), int(PickedPhotos));
    if (m_sourceCombo) {
        // Without the blocker the new index would reach setSource as if the user had picked it.
        const QSignalBlocker blocker(m_sourceCombo.data());
        m_sourceCombo->setCurrentIndex(m_photoSource);
        m_sourceCombo->setEnabled(!m_workspace.isNull());
    }
    applySettingsJson(state, false);
    m_currentTemplateId = state.value(QStringLiteral("template")).toString();
    // The saved template may have been deleted since, in which case none is current.
    if (m_templateStore && m_templateStore->preset(m_currentTemplateId).id.isEmpty())
        m_currentTemplateId.clear();
    if (m_templateBrowser)
        m_templateBrowser->setCurrentTemplate(m_currentTemplateId);
    // Set directly and not through refreshPhotos, since the full refresh that follows makes a
    // separate photoListChanged needless.
    m_photos = photosFor(this->context(), m_photoSource);
    refresh();
    m_restoring = false;
    m_stateDirty = false;
}

// Works from its arguments alone. Without a photo list the selection stands in for the filmstrip,
// and without a workspace the result is empty.
QList<pk::catalog::PhotoId> OutputModule::photosFor(const ModuleContext &context, int source)
{
    pk::services::Workspace *workspace = context.workspace;
    if (!workspace)
        return {};
    pk::services::SelectionModel *selection = workspace->selectionModel();
    const pk::catalog::PhotoIds selected = selection ? selection->selectedIds() : pk::catalog::PhotoIds();
    const pk::catalog::PhotoIds filmstrip = context.photoList ? context.photoList->ids() : selected;

    switch (source) {
    case FilmstripPhotos:
        return filmstrip;
    case PickedPhotos: {
        pk::catalog::Catalog *catalog = workspace->catalog();
        if (!catalog)
            return {};
        // The flags alone, in the filmstrip's order; ids the catalog no longer
        // holds are left out.
        const QHash<pk::catalog::PhotoId, Flag> flags = catalog->photoFlags(filmstrip);
        QList<pk::catalog::PhotoId> picked;
        for (const pk::catalog::PhotoId id : filmstrip) {
            if (flags.value(id, Flag::Unflagged) == Flag::Picked)
                picked << id;
        }
        return picked;
    }
    default:
        break;
    }
    // One selected photo counts as no choice, so the whole filmstrip is used.
    if (selected.size() < 2)
        return filmstrip;
    if (!context.photoList)
        return selected;
    // A hash set keeps this linear for large filmstrips and selections.
    const QSet<pk::catalog::PhotoId> wanted(selected.cbegin(), selected.cend());
    QList<pk::catalog::PhotoId> result;
    // Walking the filmstrip gives its order, not that of the selection: with 1, 2, 3, 4 in the
    // filmstrip and 4, 2 selected, the result is 2, 4.
    for (const pk::catalog::PhotoId id : filmstrip) {
        if (wanted.contains(id))
            result << id;
    }
    // When none of the selected photos is in the filmstrip, the selection is used in its own
    // order.
    return result.isEmpty() ? selected : result;
}

void OutputModule::refreshPhotos()
{
    // A direct call does the work of a waiting timer, so that one is cancelled.
    m_refreshTimer.stop();
    QList<pk::catalog::PhotoId> fresh = photosFor(context(), m_photoSource);
    // The comparison includes the order, so a re-sorted filmstrip counts as a change, while a
    // signal that leaves the same photos in place costs no rebuild.
    if (fresh == m_photos)
        return;
    m_photos = std::move(fresh);
    photoListChanged();
}

// Serves both the combo box and calls from code. The combo is set before the early return so that
// it agrees even if the source is unchanged, and the blocker keeps it from calling back in here.
void OutputModule::setSource(int source)
{
    if (m_sourceCombo) {
        const QSignalBlocker blocker(m_sourceCombo.data());
        m_sourceCombo->setCurrentIndex(source);
    }
    if (source == m_photoSource)
        return;
    m_photoSource = source;
    markStateDirty();
    refreshPhotos();
}

void OutputModule::markStateDirty()
{
    if (m_restoring)
        return;
    m_stateDirty = true;
    // Starting a running timer begins its delay again, so a series of quick changes is written
    // once, 400 ms after the last.
    m_saveTimer.start();
}

void OutputModule::saveState()
{
    m_saveTimer.stop();
    // Without a catalog the dirty mark stays set, as nothing has been written.
    if (!m_stateDirty || !m_workspace || !m_workspace->catalog())
        return;
    m_stateDirty = false;
    QJsonObject json = settingsJson();
    // Inserted after the module's own settings, so these two keys win if settingsJson uses the
    // same names.
    json.insert(QStringLiteral("template"), m_currentTemplateId);
    json.insert(QStringLiteral("use"), m_photoSource);
    // A read-only catalog refuses the write; the state then lives until the
    // module is left, as there is nowhere else to keep it.
    m_workspace->catalog()->setSetting(id() + QStringLiteral("/state"),
                                       QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

QComboBox *OutputModule::createSourceCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(id() + QStringLiteral(".use"));
    // The index is used directly as the source number, so the items must stay in the order of the
    // source values.
    combo->addItems({tr("Selected Photos"), tr("All Filmstrip Photos"), tr("Flagged Photos")});
    combo->setToolTip(tr("Which photos are used: the selected ones (all of the filmstrip while fewer than two "
                         "are selected), every photo of the filmstrip, or the flagged ones"));
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(m_photoSource);
    }
    combo->setEnabled(!m_workspace.isNull());
    connect(combo, &QComboBox::currentIndexChanged, this, &OutputModule::setSource);
    // Kept so that setContext and setSource can update the box; after a second call only the newer
    // box is kept in step.
    m_sourceCombo = combo;
    return combo;
}

void OutputModule::addLeftPanelWidget(QWidget *widget)
{
    if (m_leftColumn)
        m_leftColumn->addWidget(widget);
}

QAction *OutputModule::createAction(const QString &name, const QString &text, const QKeySequence &shortcut)
{
    return m_actions.add(name, text).keys(QList<QKeySequence>{shortcut});
}

} // namespace pk::ui
