// The smart collection dialog: name field, scrolling rule tree and the
// count line under it.
#include "smartcollectiondialog.h"

#include "dialogbuttons.h"
#include "rulegroupwidget.h"

#include "catalog/catalog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pk::ui {

// Builds the widgets once, then lets the rule tree's change signal drive the rest. Slots run in
// the order they were connected, so each change marks the rules as edited before updateCount reads
// that mark. setRules works without the signal, so it resets both flags and recounts itself.
// name() and rules() read the widgets directly, which leaves no second copy of the state to keep
// in step.
SmartCollectionDialog::SmartCollectionDialog(pk::catalog::Catalog *catalog, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_catalog(catalog)
{
    setWindowTitle(title);
    resize(760, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("smartCollectionName"));
    m_name->setPlaceholderText(tr("Smart collection name"));
    form->addRow(tr("Name:"), m_name);
    layout->addLayout(form);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto *inner = new QWidget(scroll);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(8, 8, 8, 8);
    m_root = new RuleGroupWidget(catalog, 0, inner);
    innerLayout->addWidget(m_root);
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    m_unreadable = new QLabel(
        tr("The stored rules could not be read; they are kept as stored unless you change them."), this);
    m_unreadable->setObjectName(QStringLiteral("smartCollectionUnreadable"));
    m_unreadable->setWordWrap(true);
    m_unreadable->setVisible(false);
    layout->addWidget(m_unreadable);

    auto *bottom = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("smartCollectionCount"));
    bottom->addWidget(m_count, 1);
    QDialogButtonBox *buttons = makeButtonBox(this, tr("Save"));
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    QPushButton *save = buttons->button(QDialogButtonBox::Ok);
    save->setEnabled(false);
    connect(m_name, &QLineEdit::textChanged, save,
            [save](const QString &text) { save->setEnabled(!text.trimmed().isEmpty()); });

    // setGroup fires no change, so only the user's edits set the mark. It is
    // set before the count follows, which then counts the edited rules.
    connect(m_root, &RuleGroupWidget::changed, this, [this] {
        m_rulesEdited = true;
        m_unreadable->setVisible(false);
    });
    connect(m_root, &RuleGroupWidget::changed, this, &SmartCollectionDialog::updateCount);
    m_root->addRule(pk::catalog::Rule{pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 1});
    m_rulesEdited = false;
}

QString SmartCollectionDialog::name() const
{
    return m_name->text().trimmed();
}

// Goes through textChanged, so loading a name that is not blank also enables Save.
void SmartCollectionDialog::setName(const QString &name)
{
    m_name->setText(name);
}

// The flags must be set before updateCount, which chooses between counting and 0 by them. Clearing
// the edited mark here makes rulesEdited() speak only of what happens after this load.
void SmartCollectionDialog::setRules(const pk::catalog::RuleGroup &rules, bool readable)
{
    m_root->setGroup(rules);
    m_rulesReadable = readable;
    m_rulesEdited = false;
    m_unreadable->setVisible(!readable);
    updateCount();
}

pk::catalog::RuleGroup SmartCollectionDialog::rules() const
{
    return m_root->group();
}

// A null catalog, or one destroyed while the dialog is open, gives 0 because m_catalog is a
// QPointer. After setRules(rules, false) both flags are false and the query is skipped; the first
// edit sets m_rulesEdited and the next call counts.
void SmartCollectionDialog::updateCount()
{
    int count = 0;
    if (m_catalog && (m_rulesReadable || m_rulesEdited)) {
        pk::catalog::Query query;
        query.kind = pk::catalog::SourceKind::AllPhotos;
        query.id = 0;
        query.recursive = true;
        query.filter = m_root->group();
        query.sort = pk::catalog::SortKey::CaptureTime;
        query.ascending = true;
        query.collapseStacks = false;
        count = m_catalog->count(query);
    }
    // Only 1 takes the singular text; 0 reads "0 photos match these rules".
    m_count->setText(count == 1 ? tr("1 photo matches these rules") : tr("%1 photos match these rules").arg(count));
}

} // namespace pk::ui
