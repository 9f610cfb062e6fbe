// The Keyboard Shortcuts dialog.
#include "ui/shell/shortcuteditordialog.h"

#include "ui/shell/shortcutregistry.h"
#include "ui/theme/theme.h"
#include "ui/widgets/searchfield.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Lets the user edit a copy of all shortcuts and hands the copy to the registry when OK is
// pressed. The constructor copies the live shortcuts into m_pending; the tree, the conflict checks
// and the messages work on that copy, so Cancel has nothing to undo. Assign, Remove and Default go
// through tryAssign, which keeps two commands with overlapping scopes from holding the same key,
// while Reset All writes the defaults straight into the copy. applyChanges then clears the changed
// commands, sets their new keys and saves once.
constexpr int kIdRole = Qt::UserRole + 1;
// The search field waits this long after typing, so the tree is not filtered on every keystroke.
constexpr int kDebounceMs = 80;
const QString kPathSeparator = QStringLiteral(" > ");

// A key editor that keeps one key combination: the key editor of this Qt
// version has no maximum length, so a second combination ends the edit with
// the first one kept.
class SingleKeyEdit : public QKeySequenceEdit
{
public:
    using QKeySequenceEdit::QKeySequenceEdit;

protected:
    // The base class records the key first and the result is trimmed afterwards: Ctrl+K followed
    // by Ctrl+C leaves Ctrl+K.
    void keyPressEvent(QKeyEvent *event) override
    {
        QKeySequenceEdit::keyPressEvent(event);
        const QKeySequence sequence = keySequence();
        if (sequence.count() > 1) {
            // Setting the sequence also ends the running edit.
            setKeySequence(QKeySequence(sequence[0]));
            // setKeySequence() does not send this signal itself, so listeners are told here that
            // the edit is over.
            Q_EMIT editingFinished();
        }
    }
};

QString nativeText(const QList<QKeySequence> &sequences)
{
    QStringList texts;
    for (const QKeySequence &sequence : sequences)
        texts << sequence.toString(QKeySequence::NativeText);
    return texts.join(QStringLiteral(", "));
}

} // namespace

ShortcutEditorDialog::ShortcutEditorDialog(ShortcutRegistry *registry, QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("shortcutEditorDialog"));
    setWindowTitle(tr("Keyboard Shortcuts"));
    // A command without an action still gets an entry, with an empty list, because tryAssign
    // refuses ids that m_pending does not know.
    if (m_registry) {
        for (const ShortcutRegistry::Entry &entry : m_registry->entries())
            m_pending.insert(entry.id, entry.action ? entry.action->shortcuts() : QList<QKeySequence>());
    }

    auto *layout = new QVBoxLayout(this);
    m_search = new SearchField(this);
    m_search->setObjectName(QStringLiteral("shortcuts.search"));
    m_search->setSearchPlaceholder(tr("Search commands and shortcuts"));
    m_search->setDebounceInterval(kDebounceMs);
    layout->addWidget(m_search);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("shortcuts.tree"));
    m_tree->setHeaderLabels({tr("Command"), tr("Shortcut"), tr("Active in")});
    m_tree->setRootIsDecorated(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree, 1);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Shortcut:"), this));
    m_edit = new SingleKeyEdit(this);
    m_edit->setObjectName(QStringLiteral("shortcuts.edit"));
    m_edit->setClearButtonEnabled(true);
    row->addWidget(m_edit, 1);
    m_assign = new QPushButton(tr("Assign"), this);
    m_assign->setObjectName(QStringLiteral("shortcuts.assign"));
    m_reassign = new QPushButton(tr("Reassign"), this);
    m_reassign->setObjectName(QStringLiteral("shortcuts.reassign"));
    m_reassign->setToolTip(tr("Take the shortcut away from the command that has it now"));
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("shortcuts.clear"));
    m_default = new QPushButton(tr("Default"), this);
    m_default->setObjectName(QStringLiteral("shortcuts.reset"));
    for (QPushButton *button : {m_assign, m_reassign, m_remove, m_default}) {
        // Push buttons in a dialog would otherwise compete for the Enter key, and Enter in the
        // search field could press one of them.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("shortcuts.message"));
    m_message->setWordWrap(true);
    // Room for two lines from the start, so the layout does not jump when a longer message
    // appears.
    m_message->setMinimumHeight(2 * QFontMetrics(font()).lineSpacing());
    layout->addWidget(m_message);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *resetAllButton = buttons->addButton(tr("Reset All to Defaults"), QDialogButtonBox::ResetRole);
    // A button with the reset role triggers neither accepted nor rejected, so it gets a connection
    // of its own below.
    resetAllButton->setObjectName(QStringLiteral("shortcuts.resetAll"));
    resetAllButton->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(m_search, &SearchField::searchChanged, this, [this](const QString &text) { applyFilter(text); });
    // Both signals are needed: the current item can change without the selection changing, and the
    // other way round. Running syncSelection twice does no harm.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ShortcutEditorDialog::syncSelection);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &ShortcutEditorDialog::syncSelection);
    connect(m_assign, &QPushButton::clicked, this, [this] { assignCurrent(false); });
    connect(m_reassign, &QPushButton::clicked, this, [this] { assignCurrent(true); });
    connect(m_remove, &QPushButton::clicked, this, &ShortcutEditorDialog::removeCurrent);
    connect(m_default, &QPushButton::clicked, this, &ShortcutEditorDialog::defaultCurrent);
    connect(resetAllButton, &QPushButton::clicked, this, &ShortcutEditorDialog::resetAll);
    // The changes are written before accept(), so the registry is up to date when the dialog
    // reports that it was accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        applyChanges();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes after all controls are created, since filling the tree reads m_pending and may already
    // send the signals connected above.
    populate();
    syncSelection();
    resize(760, 600);
}

ShortcutEditorDialog::~ShortcutEditorDialog() = default;

// Builds a two-level tree from the menu paths. "&File > Export > &Photo" loses its ampersands, is
// cut at position 4, and becomes the row "Export > Photo" in the group "File".
void ShortcutEditorDialog::populate()
{
    m_tree->clear();
    m_rows.clear();
    if (!m_registry)
        return;
    QHash<QString, QTreeWidgetItem *> groups;
    QList<QTreeWidgetItem *> topLevel;
    const QFont bold = Theme::boldFont();
    for (const ShortcutRegistry::Entry &entry : m_registry->entries()) {
        QString path = entry.menuPath;
        path.remove(QLatin1Char('&'));
        const int cut = path.indexOf(kPathSeparator);
        // A path without a separator becomes a group of its own with one row of the same name.
        const QString groupKey = cut < 0 ? path : path.left(cut);
        QTreeWidgetItem *group = groups.value(groupKey);
        if (!group) {
            group = new QTreeWidgetItem({groupKey});
            // A heading cannot be selected. It also carries no id, so currentId() is empty for it
            // and the editing controls stay disabled.
            group->setFlags(Qt::ItemIsEnabled);
            group->setFont(0, bold);
            groups.insert(groupKey, group);
            // The hash has no order of its own; this list keeps the groups in the order in which
            // the registry first names them.
            topLevel << group;
        }
        auto *item = new QTreeWidgetItem(group);
        item->setText(0, cut < 0 ? path : path.mid(cut + kPathSeparator.size()));
        item->setData(0, kIdRole, entry.id);
        item->setToolTip(0, entry.id);
        const QString scope = entry.scope;
        // Only the first letter is raised for display: "develop" is shown as "Develop".
        item->setText(2, scope.isEmpty() ? tr("Everywhere") : scope.left(1).toUpper() + scope.mid(1));
        m_rows.insert(entry.id, item);
    }
    m_tree->addTopLevelItems(topLevel);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        refreshRow(it.key());
    m_tree->expandAll();
    QHeaderView *header = m_tree->header();
    // The command column takes up the spare width, so the last column must not stretch as well.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

QList<QKeySequence> ShortcutEditorDialog::defaultsOf(const QString &id) const
{
    const ShortcutRegistry::Entry *entry = m_registry ? m_registry->find(id) : nullptr;
    return entry ? entry->defaults : QList<QKeySequence>();
}

// Shows the pending keys, in italics when they differ from the defaults. The lists are compared in
// order, so the same keys in another order count as changed.
void ShortcutEditorDialog::refreshRow(const QString &id)
{
    QTreeWidgetItem *item = m_rows.value(id);
    if (!item)
        return;
    const QList<QKeySequence> pending = m_pending.value(id);
    item->setText(1, nativeText(pending));
    QFont font = Theme::font();
    font.setItalic(pending != defaultsOf(id));
    item->setFont(1, font);
}

// Gives the full menu path for messages, or the bare id when the registry does not know the
// command.
QString ShortcutEditorDialog::commandName(const QString &id) const
{
    const ShortcutRegistry::Entry *entry = m_registry ? m_registry->find(id) : nullptr;
    if (!entry)
        return id;
    QString path = entry->menuPath;
    return path.remove(QLatin1Char('&'));
}

QList<QKeySequence> ShortcutEditorDialog::pendingShortcuts(const QString &id) const
{
    return m_pending.value(id);
}

// Returns the first other command that holds the key and whose scope overlaps, or an empty string.
// It looks at the pending keys, not the live ones, so a key taken from a command in this dialog is
// free for another one at once.
QString ShortcutEditorDialog::pendingConflict(const QString &id, const QKeySequence &sequence) const
{
    const ShortcutRegistry::Entry *own = m_registry ? m_registry->find(id) : nullptr;
    if (sequence.isEmpty() || !own)
        return QString();
    for (const ShortcutRegistry::Entry &entry : m_registry->entries()) {
        if (entry.id == id || !ShortcutRegistry::scopesOverlap(entry.scope, own->scope))
            continue;
        if (m_pending.value(entry.id).contains(sequence))
            return entry.id;
    }
    return QString();
}

// Replaces all pending keys of a command, so a command that had two keys keeps only those passed
// in. Without reassign the first conflict ends the call with nothing changed; with it every holder
// loses the key. An empty list cannot conflict and always clears.
bool ShortcutEditorDialog::tryAssign(const QString &id, const QList<QKeySequence> &sequences, bool reassign)
{
    if (!m_pending.contains(id))
        return false;
    for (const QKeySequence &sequence : sequences) {
        // One key can have several holders, for instance two commands whose scopes do not overlap
        // each other but both overlap this one. Each round takes the key from one holder, so the
        // loop comes to an end.
        for (QString holder = pendingConflict(id, sequence); !holder.isEmpty();
             holder = pendingConflict(id, sequence)) {
            if (!reassign) {
                m_message->setText(tr("%1 is already the shortcut of \"%2\". Choose Reassign to move it here, "
                                      "or pick another key.")
                                       .arg(sequence.toString(QKeySequence::NativeText), commandName(holder)));
                // Reassign becomes available only here, after a refusal that named the command
                // about to lose its key.
                m_reassign->setEnabled(true);
                return false;
            }
            m_pending[holder].removeAll(sequence);
            refreshRow(holder);
        }
    }
    m_pending.insert(id, sequences);
    refreshRow(id);
    m_reassign->setEnabled(false);
    if (sequences.isEmpty())
        m_message->setText(tr("\"%1\" has no shortcut now.").arg(commandName(id)));
    else
        m_message->setText(tr("%1 now runs \"%2\".").arg(nativeText(sequences), commandName(id)));
    return true;
}

QString ShortcutEditorDialog::currentId() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, kIdRole).toString() : QString();
}

// An empty key editor counts as a request for no shortcut, so Assign then does the same as Remove.
void ShortcutEditorDialog::assignCurrent(bool reassign)
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const QKeySequence sequence = m_edit->keySequence();
    tryAssign(id, sequence.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{sequence}, reassign);
}

void ShortcutEditorDialog::removeCurrent()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    tryAssign(id, {}, false);
    m_edit->clear();
}

// Passes reassign as true, so a default key now held by another command moves back without a
// question. The editor then shows the first key, as it can hold only one.
void ShortcutEditorDialog::defaultCurrent()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    tryAssign(id, defaultsOf(id), true);
    const QList<QKeySequence> pending = m_pending.value(id);
    m_edit->setKeySequence(pending.isEmpty() ? QKeySequence() : pending.first());
}

// Writes all defaults without a conflict check, and only into the pending copy; Cancel still drops
// them.
void ShortcutEditorDialog::resetAll()
{
    if (m_registry) {
        for (const ShortcutRegistry::Entry &entry : m_registry->entries())
            m_pending.insert(entry.id, entry.defaults);
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        refreshRow(it.key());
    m_message->setText(tr("All shortcuts are back to their defaults."));
    m_reassign->setEnabled(false);
    syncSelection();
}

// Brings the editor in line with the current row. Reassign is switched off because an earlier
// refusal concerned another row or another key. For a heading the id is empty, no pending list is
// found, and the editor is emptied.
void ShortcutEditorDialog::syncSelection()
{
    const QString id = currentId();
    const bool command = !id.isEmpty();
    for (QWidget *widget : std::initializer_list<QWidget *>{m_edit, m_assign, m_remove, m_default})
        widget->setEnabled(command);
    m_reassign->setEnabled(false);
    const QList<QKeySequence> pending = m_pending.value(id);
    m_edit->setKeySequence(pending.isEmpty() ? QKeySequence() : pending.first());
}

// A match in the group's name shows all its rows; otherwise each row is judged by its command text
// and its pending keys. Searching for "file" keeps the whole File group, while "ctrl+e" keeps the
// rows whose key text contains it. A group with no row left is hidden too.
void ShortcutEditorDialog::applyFilter(const QString &text)
{
    const QString needle = text.trimmed();
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        const bool groupMatches = group->text(0).contains(needle, Qt::CaseInsensitive);
        bool anyShown = false;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *item = group->child(c);
            const bool shown = needle.isEmpty() || groupMatches || item->text(0).contains(needle, Qt::CaseInsensitive)
                || item->text(1).contains(needle, Qt::CaseInsensitive);
            item->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        group->setHidden(!anyShown);
    }
}

// Touches only commands whose live keys differ from the pending ones. If two commands swap Ctrl+1
// and Ctrl+2, the first loop empties both and the second gives each its new key, so neither finds
// its key still in use.
void ShortcutEditorDialog::applyChanges()
{
    if (!m_registry)
        return;
    // Asks the action each time instead of remembering a list, because the second loop has to see
    // what the first one cleared.
    const auto liveShortcuts = [this](const QString &id) {
        const ShortcutRegistry::Entry *entry = m_registry->find(id);
        return entry && entry->action ? entry->action->shortcuts() : QList<QKeySequence>();
    };
    // Clearing every changed command first lets two commands swap keys.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (liveShortcuts(it.key()) != it.value())
            m_registry->assign(it.key(), QKeySequence(), true);
    }
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const QString &id = it.key();
        const QList<QKeySequence> &pending = it.value();
        // Skips untouched commands and also those meant to have no key, which the first loop has
        // already dealt with.
        if (liveShortcuts(id) == pending)
            continue;
        // Keys that equal the defaults go back through the registry's reset instead of being
        // assigned one by one.
        if (pending == defaultsOf(id)) {
            m_registry->resetToDefaults(id);
        } else if (!pending.isEmpty() && m_registry->assign(id, pending.first(), true) && pending.size() > 1) {
            // A list that kept more than one key after another command took one.
            m_registry->find(id)->action->setShortcuts(pending);
        }
    }
    // Saves once after both loops, so the cleared state in between is not written by this call.
    m_registry->save();
}

} // namespace pk::ui
