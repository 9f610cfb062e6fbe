// The dialog that names a new collection or collection set.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pk::ui {

// What the create-collection dialog collected.
struct NewCollectionFields
{
    QString name; // trimmed
    bool includeSelected = false;
    bool setAsTarget = false;
};

// Create stays disabled while the trimmed name is empty. A set has neither
// check box and its result carries false for both. GUI thread only; run with
// exec and read result() when it returns Accepted.
class CreateCollectionDialog : public QDialog
{
    Q_OBJECT

public:
    CreateCollectionDialog(bool collectionSet, int selectedCount, QWidget *parent = nullptr);

    NewCollectionFields result() const;

private:
    QLineEdit *m_name = nullptr;
    QCheckBox *m_include = nullptr; // null for a set
    QCheckBox *m_target = nullptr;  // null for a set
};

} // namespace pk::ui
