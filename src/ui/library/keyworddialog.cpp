// The keyword dialog: name, synonyms as one comma-separated line, and
// whether the keyword goes out with exported photos.
#include "keyworddialog.h"

#include "dialogbuttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

// Fills the fields from the initial values and reads them back in result(). Synonyms are edited as
// text, joined with a comma and a space on the way in and split at commas on the way out, so a
// single synonym cannot contain a comma.
KeywordDialog::KeywordDialog(const QString &title, const KeywordFields &initial, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(initial.name, this);
    m_name->setObjectName(QStringLiteral("keywordName"));
    m_name->setMinimumWidth(280);
    form->addRow(tr("Keyword name:"), m_name);
    m_synonyms = new QLineEdit(initial.synonyms.join(QStringLiteral(", ")), this);
    m_synonyms->setObjectName(QStringLiteral("keywordSynonyms"));
    m_synonyms->setPlaceholderText(tr("Separated by commas"));
    form->addRow(tr("Synonyms:"), m_synonyms);
    layout->addLayout(form);

    m_export = new QCheckBox(tr("Include on export"), this);
    m_export->setObjectName(QStringLiteral("keywordIncludeOnExport"));
    m_export->setChecked(initial.includeOnExport);
    layout->addWidget(m_export);

    QDialogButtonBox *buttons = makeButtonBox(this, tr("Save"));
    layout->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // textChanged reports only later edits, so the state for the initial name is set by hand. A
    // name of spaces counts as empty in both places.
    ok->setEnabled(!initial.name.trimmed().isEmpty());
    connect(m_name, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.trimmed().isEmpty()); });
}

KeywordFields KeywordDialog::result() const
{
    KeywordFields fields;
    fields.name = m_name->text().trimmed();
    const QStringList parts = m_synonyms->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // The split drops only parts of no length. For "cat, ,dog," it leaves "cat", a space and
        // "dog"; the space becomes empty here and is skipped.
        const QString synonym = part.trimmed();
        if (!synonym.isEmpty())
            fields.synonyms.append(synonym);
    }
    fields.includeOnExport = m_export->isChecked();
    return fields;
}

} // namespace pk::ui
