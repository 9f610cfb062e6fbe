// The template tree: rebuilding from the store, its fixed height, the current
// row and the context menu of user templates.
#include "ui/output/templatebrowser.h"

#include "services/jsonpresetstore.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/theme/theme.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

// Shows the store's templates as a two-level tree and turns clicks and menu choices into signals.
// rebuild makes a row for each distinct group and puts the template rows below, with the
// template's id and built-in flag in item data. Click, menu and current-row lookups read that data
// back, and an empty id marks a group row. As the tree has no scroll bars, fitHeight must run
// whenever the number of visible rows changes: after a rebuild and on each expand or collapse.
TemplateBrowser::TemplateBrowser(QWidget *parent)
    : QWidget(parent)
    , m_menuRunner(runPopupMenu)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("templateTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIndentation(12);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // fitHeight multiplies the height of the first row by the row count, which only works while
    // the rows are equally high.
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree);

    // This is the click signal, not the change of current row, so clicking the template that is
    // already current activates it again.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        const QString id = item ? item->data(0, IdRole).toString() : QString();
        if (!id.isEmpty())
            Q_EMIT templateActivated(id);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TemplateBrowser::showContextMenu);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &TemplateBrowser::fitHeight);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &TemplateBrowser::fitHeight);
    fitHeight();
}

// Nothing here listens to the store: after its presets change, rebuild has to be called. A null
// store empties the tree.
void TemplateBrowser::setStore(pk::services::JsonPresetStore *store)
{
    m_store = store;
    rebuild();
}

void TemplateBrowser::setMenuRunner(MenuRunner runner)
{
    m_menuRunner = runner ? std::move(runner) : MenuRunner(runPopupMenu);
}

QString TemplateBrowser::currentTemplate() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, IdRole).toString() : QString();
}

void TemplateBrowser::rebuild()
{
    // Read before clear() deletes the items; the last line of this method selects the same id
    // again if it still exists.
    const QString current = currentTemplate();
    {
        const QSignalBlocker blocker(m_tree);
        m_tree->clear();
        if (m_store) {
            QHash<QString, QTreeWidgetItem *> groupRows;
            const QFont groupFont = Theme::boldFont();
            for (const pk::services::Preset &preset : m_store->presets()) {
                // Looking up a new group inserts a null pointer, and assigning through the
                // reference fills that entry. Presets in groups A, B, A thus give two rows, A with
                // two templates and B with one.
                QTreeWidgetItem *&group = groupRows[preset.group];
                if (!group) {
                    group = new QTreeWidgetItem(m_tree, QStringList{preset.group});
                    group->setFont(0, groupFont);
                    // Enabled but not selectable: a group can be opened and closed, but not
                    // highlighted like a template.
                    group->setFlags(Qt::ItemIsEnabled);
                }
                auto *row = new QTreeWidgetItem(group, QStringList{preset.name});
                row->setData(0, IdRole, preset.id);
                row->setData(0, BuiltinRole, preset.builtin);
            }
        }
        m_tree->expandAll();
    }
    // While the blocker lived, no expand or collapse signal could reach fitHeight, so it is called
    // here by hand.
    fitHeight();
    setCurrentTemplate(current);
}

void TemplateBrowser::fitHeight()
{
    int rows = 0;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *group = m_tree->topLevelItem(i);
        rows += 1 + (group->isExpanded() ? group->childCount() : 0);
    }
    // An empty tree reports -1 as its row hint, so 22 is the lower limit. An open group of three
    // templates and a closed group make five rows: 5 * 22 + 4 = 114 pixels without a frame.
    const int rowHeight = std::max(m_tree->sizeHintForRow(0), 22);
    m_tree->setFixedHeight(rowHeight * std::max(rows, 1) + 2 * m_tree->frameWidth() + 4);
}

void TemplateBrowser::setCurrentTemplate(const QString &id)
{
    QTreeWidgetItem *target = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount() && !target && !id.isEmpty(); ++i) {
        QTreeWidgetItem *group = m_tree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (group->child(j)->data(0, IdRole).toString() == id) {
                target = group->child(j);
                break;
            }
        }
    }
    const QSignalBlocker blocker(m_tree);
    if (target) {
        m_tree->setCurrentItem(target);
    } else {
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
}

void TemplateBrowser::showContextMenu(const QPoint &point)
{
    const QTreeWidgetItem *item = m_tree->itemAt(point);
    if (!item)
        return;
    // The id is copied because the tree may be rebuilt while the menu is open; the item is not
    // touched after that.
    const QString id = item->data(0, IdRole).toString();
    if (id.isEmpty() || item->data(0, BuiltinRole).toBool())
        return;
    QMenu menu;
    QList<QAction *> entries;
    entries << menu.addAction(tr("Rename…")) << menu.addAction(tr("Update with Current Settings"));
    // The delete entry stands apart from the two that keep the template.
    menu.addSeparator();
    entries << menu.addAction(tr("Delete"));
    // The case numbers are positions in entries, which leaves out the separator. A dismissed menu
    // returns null, which is not in the list, so the index is -1 and nothing is emitted.
    switch (entries.indexOf(m_menuRunner(menu, m_tree->viewport()->mapToGlobal(point)))) {
    case 0:
        Q_EMIT renameRequested(id);
        break;
    case 1:
        Q_EMIT updateRequested(id);
        break;
    case 2:
        Q_EMIT deleteRequested(id);
        break;
    default:
        break;
    }
}

} // namespace pk::ui
