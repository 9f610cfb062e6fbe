// The create-collection dialog: a name and, for a collection, whether the
// selected photos go in and whether it becomes the target collection.
#include "createcollectiondialog.h"

#include "dialogbuttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

// The constructor builds the form and result() reads it back, with the widgets themselves as the
// only state in between. The collectionSet flag decides the wording and whether the two check
// boxes exist at all, which is why result() tests their pointers before asking for their state.
CreateCollectionDialog::CreateCollectionDialog(bool collectionSet, int selectedCount, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(collectionSet ? tr("Create Collection Set") : tr("Create Collection"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("collectionName"));
    m_name->setMinimumWidth(280);
    m_name->setPlaceholderText(collectionSet ? tr("Collection set name") : tr("Collection name"));
    form->addRow(tr("Name:"), m_name);
    layout->addLayout(form);

    if (!collectionSet) {
        m_include = new QCheckBox(tr("Include the selected photos (%1)").arg(selectedCount), this);
        m_include->setObjectName(QStringLiteral("collectionIncludeSelected"));
        // With no photos selected the box is unchecked and also disabled, so the user cannot tick
        // it and includeSelected stays false; with 3 selected it starts ticked and can be cleared.
        m_include->setChecked(selectedCount > 0);
        m_include->setEnabled(selectedCount > 0);
        layout->addWidget(m_include);
        m_target = new QCheckBox(tr("Set as target collection"), this);
        m_target->setObjectName(QStringLiteral("collectionSetAsTarget"));
        layout->addWidget(m_target);
    }

    QDialogButtonBox *buttons = makeButtonBox(this, tr("Create"));
    layout->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // The field starts empty and textChanged fires only on a change, so without this call the
    // button would be enabled until the first keystroke.
    ok->setEnabled(false);
    connect(m_name, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.trimmed().isEmpty()); });
}

NewCollectionFields CreateCollectionDialog::result() const
{
    NewCollectionFields fields;
    fields.name = m_name->text().trimmed();
    fields.includeSelected = m_include && m_include->isChecked();
    fields.setAsTarget = m_target && m_target->isChecked();
    return fields;
}

} // namespace pk::ui
