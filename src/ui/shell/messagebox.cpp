// The modal message box behind MainWindow::messageBox.
#include "ui/shell/messagebox.h"

#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace pk::ui {

int escapeIndex(const MessageBoxSpec &spec)
{
    // With three buttons and -1 this gives 2; with no buttons it gives -1, which callers must
    // bounds-check.
    return spec.escapeButton < 0 ? int(spec.buttons.size()) - 1 : spec.escapeButton;
}

int execMessageBox(QWidget *parent, const MessageBoxSpec &spec)
{
    QMessageBox box(QMessageBox::Icon(spec.icon), spec.title, spec.text, QMessageBox::NoButton, parent);
    box.setObjectName(spec.objectName);
    box.setInformativeText(spec.informativeText);
    const int escape = escapeIndex(spec);
    QList<QPushButton *> buttons;
    for (int i = 0; i < spec.buttons.size(); ++i) {
        // A lone button keeps the action role even though it is also the escape button.
        const bool rejects = i == escape && spec.buttons.size() > 1;
        buttons.append(box.addButton(spec.buttons.at(i), rejects ? QMessageBox::RejectRole
                                                                  : QMessageBox::ActionRole));
    }
    // An index out of range, such as a negative one, leaves the choice of default to Qt.
    if (spec.defaultButton >= 0 && spec.defaultButton < buttons.size())
        box.setDefaultButton(buttons.at(spec.defaultButton));
    if (escape >= 0 && escape < buttons.size())
        box.setEscapeButton(buttons.at(escape));
    box.exec();
    // The answer follows the order in the spec, not the order on screen, which the platform may
    // rearrange by role. When no listed button was clicked, indexOf gives -1 and the escape index
    // stands in.
    const int clicked = int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    return clicked >= 0 ? clicked : escape;
}

MessageBoxSpec warningBox(const QString &objectName, const QString &title, const QString &text,
                          const QString &informative)
{
    MessageBoxSpec spec;
    spec.objectName = objectName;
    spec.title = title;
    spec.text = text;
    spec.informativeText = informative;
    spec.buttons = {QCoreApplication::translate("pk::ui::MainWindow", "OK")};
    spec.icon = 2;
    return spec;
}

QString countText(int count, const QString &singular, const QString &plural)
{
    // Zero takes the plural too.
    if (count == 1)
        return singular;
    // arg fills %L1 with the locale's digit grouping and %1 without.
    return plural.arg(count, 0, 10);
}

} // namespace pk::ui
