// The few shapes of question a window component asks. Each component keeps
// one replaceable member of one of these types per question, whose default
// opens the dialog; tests and scripted runs replace it, so no modal dialog
// blocks them. A new question picks the shape that fits rather than a new
// function type.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace pk::ui {

// One line of text: (parent, title, label, starting text) -> the answer, or
// nothing when cancelled.
using AskText = std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                                     const QString &label, const QString &text)>;

// A whole number in a range: (parent, title, label, starting value, minimum,
// maximum) -> the number, nothing when cancelled.
using AskNumber = std::function<std::optional<int>(QWidget *parent, const QString &title, const QString &label,
                                                   int value, int minimum, int maximum)>;

// A yes/no question: (parent, title, text) -> true for yes.
using AskYesNo = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;

// A choice among named buttons, as a message box asks it: every button named
// by its own label, left to right. escapeButton -1 means the last button.
// icon is a QMessageBox icon: 1 information, 2 warning, 4 question.
struct MessageBoxSpec
{
    QString objectName;
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    int defaultButton = 0;
    int escapeButton = -1;
    int icon = 1;
};

// A choice: the spec -> the index of the chosen button (the escape index when
// the question was closed another way).
using AskChoice = std::function<int(const MessageBoxSpec &spec)>;

// One file or folder: (parent, title, starting path, filter) -> the path, empty
// when cancelled.
using AskPath = std::function<QString(QWidget *parent, const QString &title, const QString &start,
                                      const QString &filter)>;

// Files to open: (parent, title, starting folder, filter) -> the paths, empty
// when cancelled.
using AskPaths = std::function<QStringList(QWidget *parent, const QString &title, const QString &start,
                                           const QString &filter)>;

// A colour: (parent, starting colour, title) -> the colour, invalid when
// cancelled.
using AskColor = std::function<QColor(QWidget *parent, const QColor &start, const QString &title)>;

// A whole dialog the caller made and filled: runs it -> its result code
// (QDialog::Accepted or Rejected).
using RunDialog = std::function<int(QDialog *dialog)>;

// A form that asks several things at once: (parent, the fields as the form
// starts) -> the fields as answered, nothing when cancelled. Fields is a plain
// struct declared beside the form's dialog; what the form only shows (a
// title, a count) travels in it as well.
template <typename Fields>
using AskForm = std::function<std::optional<Fields>(QWidget *parent, const Fields &start)>;

// Pops up a filled menu at a global position -> the triggered action, null
// when the menu was closed without a choice.
using RunMenu = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;

} // namespace pk::ui
