// The left panel's construction, its lists and their refresh triggers.
// The preset and snapshot menus are in developleftpanel_menus.cpp.
#include "developleftpanel.h"

#include "developnavigator.h"
#include "developsession.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/toastoverlay.h"

#include <QDateTime>
#include <QEvent>
#include <QInputDialog>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

using pk::services::JsonPresetStore;
using pk::services::Preset;

namespace {

// Carries what a row stands for: the preset id in the tree, the snapshot or history step id in the
// lists. Group rows and placeholders leave it unset, and the click and hover handlers rely on that
// to tell them apart from real entries.
constexpr int kIdRole = Qt::UserRole;
constexpr int kBuiltinRole = Qt::UserRole + 1;

// The caller still has to pass the button to the section's addHeaderWidget; the parent alone does
// not place it in the header.
QToolButton *headerButton(const QString &iconName, const QString &toolTip, const QString &objectName,
                          QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(iconName));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(toolTip);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    // Reachable with the Tab key, while a mouse click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QFont boldFont()
{
    QFont font = Theme::font();
    font.setWeight(QFont::Bold);
    return font;
}

// Height that fits rows rows of the view, up to its maximum, plus its frame.
int fittedHeight(QAbstractItemView *view, int rowHeight, int rows, int maxRows)
{
    // Qt reports -1 for a row that does not exist, so an empty view falls back to a plausible row
    // height instead of collapsing.
    if (rowHeight <= 0)
        rowHeight = 22;
    // At least one row is reserved even for an empty view, and rows beyond maxRows are reached by
    // scrolling. Three rows of 20 pixels in a frameless view give 20 * 3 + 0 + 2 = 62.
    rows = std::clamp(rows, 1, maxRows);
    return rowHeight * rows + 2 * view->frameWidth() + 2;
}

// Row 0 is measured on behalf of all rows, so its text and font must be set before this is called.
void fitList(QListWidget *list, int maxRows)
{
    list->setFixedHeight(fittedHeight(list, list->sizeHintForRow(0), list->count(), maxRows));
}

// The placeholder has no id, so a click on it does nothing. Its cleared flags also let
// refreshSnapshots tell it from a real snapshot that happens to have the same name. The list owns
// the item from construction.
void addPlaceholder(QListWidget *list, const QString &text)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::NoItemFlags);
}

// The title is translated, whereas key is a fixed string, so the stored state does not depend on
// the interface language. Changing a key detaches the section from whatever was kept under the old
// one.
PanelSection *addSection(PanelColumn *column, const QString &title, const QString &key,
                         const QString &objectName, QWidget *content)
{
    auto *section = new PanelSection(title);
    section->setStateKey(key);
    section->setObjectName(objectName);
    section->setContent(content);
    column->addSection(section);
    return section;
}

} // namespace

// Builds the sections from top to bottom, connects the session's signals and then fills the lists
// once by hand, since the signals only report later changes. With a null session nothing is
// connected to it and the lists come up without entries.
LeftPanel::LeftPanel(DevelopSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("develop.leftPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_column = new PanelColumn(this);
    m_column->setObjectName(QStringLiteral("develop.leftColumn"));
    layout->addWidget(m_column);

    m_navigator = new NavigatorView(session, this);
    m_navigator->setObjectName(QStringLiteral("develop.navigator"));
    addSection(m_column, tr("Navigator"), QStringLiteral("navigator"), QStringLiteral("section.navigator"),
               m_navigator);

    m_presetTree = new QTreeWidget(this);
    m_presetTree->setObjectName(QStringLiteral("develop.presetTree"));
    m_presetTree->setHeaderHidden(true);
    m_presetTree->setIndentation(14);
    m_presetTree->setFrameShape(QFrame::NoFrame);
    // Qt emits itemEntered only while mouse tracking is on; without it, hovering over a preset
    // would start no preview.
    m_presetTree->setMouseTracking(true);
    m_presetTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click is a command here (apply a preset, open a group), so no row stays selected
    // afterwards.
    m_presetTree->setSelectionMode(QAbstractItemView::NoSelection);
    m_presetTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // that notices the pointer leaving has to sit there.
    m_presetTree->viewport()->installEventFilter(this);
    PanelSection *presets = addSection(m_column, tr("Presets"), QStringLiteral("presets"),
                                       QStringLiteral("section.presets"), m_presetTree);
    QToolButton *newPreset = headerButton(QStringLiteral("plus"), tr("Create Preset…"),
                                          QStringLiteral("develop.newPresetButton"), presets);
    connect(newPreset, &QToolButton::clicked, this, &LeftPanel::newPresetRequested);
    presets->addHeaderWidget(newPreset);
    connect(m_presetTree, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem *item) { onPresetEntered(item); });
    connect(m_presetTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { onPresetClicked(item); });
    // The tree has a fixed height that follows its visible rows, so opening or closing a group has
    // to fit it again.
    connect(m_presetTree, &QTreeWidget::itemExpanded, this, &LeftPanel::updateTreeHeight);
    connect(m_presetTree, &QTreeWidget::itemCollapsed, this, &LeftPanel::updateTreeHeight);
    connect(m_presetTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = buildPresetMenu(pos);
        // No menu is offered when buildPresetMenu returns null for this position.
        if (!menu)
            return;
        // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
        // closes. The position is in viewport coordinates, hence the mapping through the viewport.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_presetTree->viewport()->mapToGlobal(pos));
    });

    m_snapshotList = new QListWidget(this);
    m_snapshotList->setObjectName(QStringLiteral("develop.snapshotList"));
    m_snapshotList->setFrameShape(QFrame::NoFrame);
    m_snapshotList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_snapshotList->setSelectionMode(QAbstractItemView::NoSelection);
    PanelSection *snapshots = addSection(m_column, tr("Snapshots"), QStringLiteral("snapshots"),
                                         QStringLiteral("section.snapshots"), m_snapshotList);
    QToolButton *newSnapshot = headerButton(QStringLiteral("plus"), tr("New Snapshot"),
                                            QStringLiteral("develop.newSnapshotButton"), snapshots);
    // The empty name makes createSnapshot use the current date and time.
    connect(newSnapshot, &QToolButton::clicked, this, [this] { createSnapshot(QString()); });
    snapshots->addHeaderWidget(newSnapshot);
    connect(m_snapshotList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant id = item->data(kIdRole);
        if (id.isValid())
            applySnapshot(id.toLongLong());
    });
    connect(m_snapshotList, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = buildSnapshotMenu(pos);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_snapshotList->viewport()->mapToGlobal(pos));
    });

    m_historyList = new QListWidget(this);
    m_historyList->setObjectName(QStringLiteral("develop.historyList"));
    m_historyList->setFrameShape(QFrame::NoFrame);
    m_historyList->setSelectionMode(QAbstractItemView::NoSelection);
    PanelSection *history = addSection(m_column, tr("History"), QStringLiteral("history"),
                                       QStringLiteral("section.history"), m_historyList);
    QToolButton *clearHistory = headerButton(QStringLiteral("close"),
                                             tr("Clear the history of this photo (the settings stay)"),
                                             QStringLiteral("develop.clearHistoryButton"), history);
    connect(clearHistory, &QToolButton::clicked, this, [this] {
        pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
        // A photo id of 0 or less means that no photo is open.
        if (!controller || m_session->photo() <= 0)
            return;
        if (!controller->clearHistory(m_session->photo()))
            showWarning(catalogError());
        refreshHistory();
    });
    history->addHeaderWidget(clearHistory);
    connect(m_historyList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant id = item->data(kIdRole);
        pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
        // The placeholder row has no id and stops here, as does a click made without a photo.
        if (!id.isValid() || !controller || m_session->photo() <= 0)
            return;
        if (!controller->goToHistory(m_session->photo(), id.toLongLong()))
            showWarning(catalogError());
    });

    if (m_session) {
        connect(m_session, &DevelopSession::workspaceChanged, this, &LeftPanel::watchPresetStore);
        connect(m_session, &DevelopSession::photoChanged, this, [this] {
            // previewPreset skips an id it already shows. Forgetting it here lets the same preset
            // be previewed again on the new photo's settings.
            m_previewId.clear();
            refreshSnapshots();
            refreshHistory();
        });
        connect(m_session, &DevelopSession::storedChanged, this, [this] {
            refreshSnapshots();
            refreshHistory();
        });
    }
    // A panel made for a session that already has a workspace shows its presets
    // at once instead of waiting for the next workspace change.
    watchPresetStore();
    refreshSnapshots();
    refreshHistory();
}

LeftPanel::~LeftPanel() = default;

JsonPresetStore *LeftPanel::presetStore() const
{
    return m_store.data();
}

// Moves the panel from the old preset store to the current workspace's one and rebuilds the tree.
// Without a workspace or a store, m_store stays null and the tree ends up empty.
void LeftPanel::watchPresetStore()
{
    // Dropping the old connections first matters even when the store turns out to be the same one:
    // a second connection would rebuild the tree twice for each change.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = nullptr;
    pk::services::Workspace *workspace = m_session ? m_session->workspace() : nullptr;
    if (workspace && workspace->presetStore())
        m_store = workspace->presetStore()->developPresets();
    if (m_store)
        connect(m_store, &JsonPresetStore::changed, this, &LeftPanel::rebuildPresets);
    rebuildPresets();
}

// Replaces the whole tree but keeps the groups that were open. They are remembered by name because
// the items themselves are deleted, so a renamed group comes back closed.
void LeftPanel::rebuildPresets()
{
    QSet<QString> expanded;
    // Must be read before clear(). It separates a first fill from a tree whose groups the user has
    // all closed; both leave the expanded set empty, but only the first fill opens a group.
    const bool wasEmpty = m_presetTree->topLevelItemCount() == 0;
    for (int i = 0; i < m_presetTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = m_presetTree->topLevelItem(i);
        if (group->isExpanded())
            expanded.insert(group->text(0));
    }
    m_presetTree->clear();
    JsonPresetStore *store = presetStore();
    if (store && m_session && m_session->workspace()) {
        const QFont bold = boldFont();
        const QStringList groups = store->groups();
        QList<QTreeWidgetItem *> tops;
        tops.reserve(groups.size());
        for (const QString &name : groups) {
            // A group row gets no id, which is how a click knows to toggle it rather than apply
            // it.
            auto *group = new QTreeWidgetItem(QStringList{name});
            group->setFont(0, bold);
            const QList<Preset> presets = store->presetsInGroup(name);
            for (const Preset &preset : presets) {
                auto *child = new QTreeWidgetItem(group, QStringList{preset.name});
                child->setData(0, kIdRole, preset.id);
                child->setData(0, kBuiltinRole, preset.builtin);
            }
            tops << group;
        }
        m_presetTree->addTopLevelItems(tops);
        // Expansion is restored quietly; the height is fitted once below.
        const QSignalBlocker blocker(m_presetTree);
        // Expansion has no effect on an item outside a view, so this runs after addTopLevelItems.
        // For groups A, B and C, a first fill opens only A; a later rebuild with just B open opens
        // B again and leaves A closed.
        for (int i = 0; i < tops.size(); ++i) {
            const bool open = wasEmpty ? i == 0 : expanded.contains(tops.at(i)->text(0));
            tops.at(i)->setExpanded(open);
        }
    }
    updateTreeHeight();
}

// Counts one row per group plus the children of open groups: three groups, one of them open with
// five presets, make 3 + 5 = 8 rows. The height stops growing at 22 rows.
void LeftPanel::updateTreeHeight()
{
    int rows = 0;
    for (int i = 0; i < m_presetTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = m_presetTree->topLevelItem(i);
        rows += 1 + (group->isExpanded() ? group->childCount() : 0);
    }
    // An empty tree has no row to measure; the 0 makes fittedHeight use its fallback.
    int rowHeight = m_presetTree->topLevelItemCount() > 0
                        ? m_presetTree->sizeHintForRow(0)
                        : 0;
    m_presetTree->setFixedHeight(fittedHeight(m_presetTree, rowHeight, rows, 22));
}

void LeftPanel::refreshSnapshots()
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    const QList<pk::catalog::SnapshotRecord> snapshots = controller && m_session->photo() > 0
                                                             ? controller->snapshots(m_session->photo())
                                                             : QList<pk::catalog::SnapshotRecord>();
    // Used both to recognise the placeholder row and to create it, so the two texts cannot drift
    // apart.
    const QString placeholder = tr("No snapshots");
    // Every stored edit comes here, and an edit rarely touches a snapshot:
    // rows that already show these snapshots stay, left as a rebuild would
    // leave them (nothing current or selected, scrolled to the top), so the
    // edit does not make, measure and repaint the whole list again.
    bool same = m_snapshotList->count() == std::max<qsizetype>(snapshots.size(), 1);
    // The count check above makes the lookups by row valid: the list has one row per snapshot, or
    // a single row when there are none. The first row that differs ends the loop and leads to a
    // rebuild.
    for (int row = 0; same && row < m_snapshotList->count(); ++row) {
        const QListWidgetItem *item = m_snapshotList->item(row);
        if (snapshots.isEmpty())
            same = item->text() == placeholder && item->flags() == Qt::NoItemFlags && !item->data(kIdRole).isValid();
        else
            same = item->text() == snapshots.at(row).name && item->data(kIdRole) == QVariant(snapshots.at(row).id)
                   && item->flags() != Qt::NoItemFlags;
    }
    if (same) {
        m_snapshotList->setCurrentItem(nullptr);
        m_snapshotList->clearSelection();
        m_snapshotList->scrollToTop();
        fitList(m_snapshotList, 8);
        return;
    }

    m_snapshotList->clear();
    for (const pk::catalog::SnapshotRecord &snapshot : snapshots) {
        auto *item = new QListWidgetItem(snapshot.name, m_snapshotList);
        item->setData(kIdRole, snapshot.id);
    }
    if (m_snapshotList->count() == 0)
        addPlaceholder(m_snapshotList, placeholder);
    fitList(m_snapshotList, 8);
}

// Shows the steps newest first, although the controller's list is read as oldest first. Rows are
// added on top where possible; any other difference, such as fewer steps or a changed name,
// rebuilds the list.
void LeftPanel::refreshHistory()
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    const bool hasPhoto = controller && m_session->photo() > 0;
    const QList<pk::catalog::HistoryStep> steps =
        hasPhoto ? controller->history(m_session->photo()) : QList<pk::catalog::HistoryStep>();
    const QLocale locale;
    const auto toolTipOf = [&locale](const pk::catalog::HistoryStep &step) {
        return locale.toString(step.created.toLocalTime(), QLocale::ShortFormat);
    };
    // The tooltip is compared too, so a row whose formatted time would now read differently counts
    // as changed.
    const auto sameRow = [&toolTipOf](const QListWidgetItem *item, const pk::catalog::HistoryStep &step) {
        return item->data(kIdRole) == QVariant(step.id) && item->text() == step.stepName
               && item->toolTip() == toolTipOf(step);
    };

    // A new step only adds rows on top (the list is newest first): when the
    // rows shown are the oldest steps in order, the newer ones are inserted
    // above them instead of rebuilding the whole list after every edit.
    const int shown = m_historyList->count();
    // With 3 rows shown and 5 steps, added is 2: row 0 is compared with step 5 - 1 - 2 - 0 = 2 and
    // row 2 with step 0. A lone placeholder row has no id, so it never matches and the list is
    // rebuilt.
    const qsizetype added = steps.size() - shown;
    bool append = shown > 0 && added > 0;
    for (int row = 0; append && row < shown; ++row)
        append = sameRow(m_historyList->item(row), steps.at(steps.size() - 1 - added - row));
    if (append) {
        // Only the newest step is bold, so the row that was on top goes back to the list's own
        // font.
        m_historyList->item(0)->setData(Qt::FontRole, QVariant());
        // Goes from the older to the newer of the added steps, each inserted at row 0, so the
        // newest ends on top. In the example above step 3 goes in first, then step 4 above it.
        for (qsizetype i = 0; i < added; ++i) {
            const pk::catalog::HistoryStep &step = steps.at(steps.size() - added + i);
            auto *item = new QListWidgetItem(step.stepName);
            item->setData(kIdRole, step.id);
            item->setToolTip(toolTipOf(step));
            m_historyList->insertItem(0, item);
        }
        // The font is set before the height is fitted, because fitList measures this row.
        m_historyList->item(0)->setFont(boldFont());
        fitList(m_historyList, 14);
        return;
    }

    m_historyList->clear();
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        auto *item = new QListWidgetItem(it->stepName, m_historyList);
        item->setData(kIdRole, it->id);
        item->setToolTip(toolTipOf(*it));
    }
    if (m_historyList->count() > 0)
        m_historyList->item(0)->setFont(boldFont());
    // An open photo without steps says so; without a photo the placeholder row is blank.
    if (m_historyList->count() == 0)
        addPlaceholder(m_historyList, hasPhoto ? tr("No changes yet") : QString());
    fitList(m_historyList, 14);
}

// Returns the new snapshot's id, or 0 when no photo is open or the snapshot could not be added;
// the second case also shows a warning.
qint64 LeftPanel::createSnapshot(const QString &name)
{
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (!controller || m_session->photo() <= 0)
        return 0;
    // addSnapshot receives only a photo and a name, not the settings being edited, so an edit in
    // progress is committed first.
    if (m_session->hasOpenEdit())
        m_session->commitEdit(QString());
    QString text = name.trimmed();
    // A name made only of spaces counts as empty after trimming and gets the time stamp as well.
    if (text.isEmpty())
        text = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const qint64 id = controller->addSnapshot(m_session->photo(), text);
    if (id <= 0)
        showWarning(catalogError());
    refreshSnapshots();
    return id > 0 ? id : 0;
}

// Moving onto a group row ends the preview of the preset the pointer came from.
void LeftPanel::onPresetEntered(QTreeWidgetItem *item)
{
    const QString id = item ? item->data(0, kIdRole).toString() : QString();
    if (id.isEmpty())
        clearPresetPreview();
    else
        previewPreset(id);
}

void LeftPanel::onPresetClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString id = item->data(0, kIdRole).toString();
    if (id.isEmpty())
        item->setExpanded(!item->isExpanded());
    else
        applyPreset(id);
}

// Lays the preset over the session's current settings and hands the result to the navigator alone;
// the session and the stored photo stay as they are. Does nothing without a photo or when this
// preset is already shown.
void LeftPanel::previewPreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    if (!store || !m_session || !m_session->workspace() || m_session->photo() <= 0 || id == m_previewId)
        return;
    const Preset preset = store->preset(id);
    // An empty id in the returned preset means the store has no such preset.
    if (preset.id.isEmpty())
        return;
    m_previewId = id;
    const pk::develop::DevelopSettings settings =
        pk::develop::DevelopSettings::applyJson(m_session->settings(), preset.settings, nullptr, true);
    m_navigator->setPreview(settings, tr("Preview: %1").arg(preset.name));
}

void LeftPanel::clearPresetPreview()
{
    // Leaving the tree or crossing group rows calls this often; without a preview the navigator is
    // left alone.
    if (m_previewId.isEmpty())
        return;
    m_previewId.clear();
    m_navigator->setPreview(std::nullopt, QString());
}

// Applies the preset to all of the session's target photos, which may be more than the open one,
// yet an open photo is still required.
void LeftPanel::applyPreset(const QString &id)
{
    JsonPresetStore *store = presetStore();
    pk::services::DevelopController *controller = m_session ? m_session->controller() : nullptr;
    if (!store || !controller || !m_session->workspace() || m_session->photo() <= 0)
        return;
    const Preset preset = store->preset(id);
    if (preset.id.isEmpty())
        return;
    // Ends the hover preview before the real change. The pointer still rests on the clicked row,
    // so the preview does not return until it enters a row again.
    clearPresetPreview();
    // 0 also means that no photo changed, so a refusal cannot be told apart
    // here; the catalog reports it through its own error signal.
    controller->applyPartial(m_session->targetIds(), preset.settings, tr("Preset: %1").arg(preset.name),
                             nullptr, false);
}

// Only watches for the pointer leaving the presets, which itemEntered does not report; the event
// itself is passed on to the base class.
bool LeftPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_presetTree->viewport() && event->type() == QEvent::Leave)
        clearPresetPreview();
    return QWidget::eventFilter(watched, event);
}

void LeftPanel::showWarning(const QString &message)
{
    // catalogError gives an empty text when there is no catalog, so callers can pass its result on
    // without checking it.
    if (message.isEmpty())
        return;
    ToastOverlay::showMessage(window(), message, kToastMs, ToastOverlay::Warning);
}

QString LeftPanel::catalogError() const
{
    pk::services::Workspace *workspace = m_session ? m_session->workspace() : nullptr;
    return workspace && workspace->catalog() ? workspace->catalog()->lastError() : QString();
}

} // namespace pk::ui
