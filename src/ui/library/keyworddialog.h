// The dialog that creates or edits a keyword, and the keyword values that
// the keyword prompts carry.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;

namespace pk::ui {

// One keyword's editable values.
struct KeywordFields
{
    QString name;
    QStringList synonyms;
    bool includeOnExport = true;
};

// Save is enabled exactly while the trimmed name is not empty. GUI thread
// only; run with exec and read result() when it returns Accepted.
class KeywordDialog : public QDialog
{
    Q_OBJECT

public:
    KeywordDialog(const QString &title, const KeywordFields &initial, QWidget *parent = nullptr);

    // The trimmed name; the synonyms split at commas, trimmed, blanks dropped.
    KeywordFields result() const;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_synonyms = nullptr;
    QCheckBox *m_export = nullptr;
};

} // namespace pk::ui
